// Fuzzes every table-file reader (0D, 1D, N-D, 2D, 3D, T1D, T3D, XY, multi-line), the token
// reader and the file classifier on one input, with unit conversion of values and axes.
#include <cstdlib>

#include "fuzz/table_fuzz_support.h"
#include "numerics/tables/table_readers.h"
#include "core/strings.h"

namespace {

void FreeAll(std::initializer_list<void*> pointers)
{
    for (void* p : pointers) free(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zyr::fuzz::InputFile path(data, size, "table");
    const char* name = path.c_str();
    // The caller's unit list has an entry per axis (per column for XY): room for every column
    // an input can hold, the first few naming units.
    static char* units[1 << 16] = {
        const_cast<char*>("Pa"),   const_cast<char*>("degC"), const_cast<char*>("K is_difference"),
        const_cast<char*>("barA"), const_cast<char*>("null"), const_cast<char*>("kPa")};
    if (size > sizeof units / sizeof units[0]) return 0;
    // Each reading is its own run, so that no reader is served the copy another one kept.
    for (int reader = 0; reader < 10; ++reader) {
        zyr::fuzz::FuzzRun run;
        try {
            int n = 0, nx = 0, ny = 0, nz = 0, dims = 0, parts = 0;
            int *sizes = nullptr, *points = nullptr, *slices = nullptr;
            double *x = nullptr, *y = nullptr, *z = nullptr, *v = nullptr;
            switch (reader) {
            case 0:
                rtable0du(name, &n, &v, units);
                FreeAll({v});
                break;
            case 1:
                rtable1du(name, &n, &x, &y, units);
                FreeAll({x, y});
                break;
            case 2:
                rtablendu(name, &dims, &sizes, &x, &v, units);
                FreeAll({sizes, x, v});
                break;
            case 3:
                rtable2du(name, &nx, &ny, &x, &y, &v, units);
                FreeAll({x, y, v});
                rtable3du(name, &nx, &ny, &nz, &x, &y, &z, &v, units);
                FreeAll({x, y, z, v});
                break;
            case 4:
                rtablet1du(name, &points, &x, &y, &v, units);
                FreeAll({points, x, y, v});
                break;
            case 5:
                rtablet3du(name, &parts, &points, &slices, &x, &y, &z, &v, units);
                FreeAll({points, slices, x, y, z, v});
                break;
            case 6:
                rtablexy(name, &nx, &ny, &v, ";,", units);
                FreeAll({v});
                break;
            case 7: {
                const int drop = 1;
                char** lines = rtableml(name, &n, &drop, 1);
                FreeStringList(lines, n);
                break;
            }
            case 8: {
                char** tokens = nullptr;
                rtabletokens(name, &tokens, &n);
                FreeStringList(tokens, n);
                break;
            }
            case 9:
                rtablefiletype(name);
                dims = 4;
                rtablendu(name, &dims, &sizes, &x, &v, nullptr);
                FreeAll({sizes, x, v});
                break;
            }
        } catch (const zyr::runtime::SimulationExit&) {
        }
    }
    return 0;
}
