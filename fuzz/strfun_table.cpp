// Fuzzes the string-function objects over table files: arbitrary file contents become a
// constant, linear or cubic N-dimensional spline, a multiple spline or a response surface
// through strinitu, which is then evaluated with derivatives at a few points and released.
// Bad tables must be refused with a message, never crash or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/process_system.h"
#include "fuzz/scratch_files.h"
#include "numerics/strfun/string_functions.h"
#include "numerics/tables/table_readers.h"
#include "core/at_end.h"
#include "core/exit_trap.h"

namespace {

ZYRSystem* System()
{
    static ZYRSystem* system = [] {
        ZYRSystem* s = zyr::fuzz::ProcessSystem();
        const int off = 0;
        rtablesetcache(&off);  // every input is read from its file, not from a kept copy
        return s;
    }();
    return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    SetCurrentSystem(System());
    const zyr::fuzz::InputFile path(data + 1, size - 1, "strfun.data");
    char x[] = "x", y[] = "y", z[] = "z";
    char* tokens[3] = {x, y, z};
    int count = 3, arguments = -1, interpolation = 1 + data[0] % 3, discontinuity = (data[0] >> 2) & 1;
    int codes[16], modes[16];
    double values[16];
    for (int i = 0; i < 16; ++i) {
        codes[i] = 1 + ((data[0] >> 3) + i) % 4;
        modes[i] = 1 + ((data[0] >> 5) + i) % 2;
        values[i] = 0.5 * i;
    }
    std::string name = path.path();
    try {
        int h = strinitu(name.data(), &arguments, tokens, &count, &interpolation, codes, modes, values, &discontinuity,
                         nullptr);
        if (h >= 0) {
            const double points[4][3] = {{0.0, 0.0, 0.0}, {0.5, -1.0, 2.0}, {1e6, -1e6, 3.5}, {-0.25, 0.75, 1e-9}};
            for (const auto& p : points) {
                double args[3] = {p[0], p[1], p[2]}, out[4] = {0, 0, 0, 0};
                streval(&h, args, out);
                for (int k = 1; k <= 3; ++k) strevald(&h, &k, args, out);
                int pair[2] = {1, 2};
                strevald2(&h, pair, args, out);
            }
            zyrstrfree(&h);
        }
    } catch (const zyr::runtime::SimulationExit&) {
    }
    ZyrcallAtEnd(0);
    return 0;
}
