// Fuzzes the bounded data-file readers: comment skipping and bounded integers and reals read
// in turn from arbitrary text. Bad data must end in the run's fatal stop, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/process_system.h"
#include "numerics/tables/data_readers.h"
#include "core/at_end.h"
#include "core/exit_trap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetCurrentSystem(zyr::fuzz::ProcessSystem());
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    try {
        for (int i = 0; i < 64; ++i) {
            skipcomment(f);
            if (std::feof(f)) break;
            if (i % 2 == 0)
                readboundedint(f, -1000000, 1000000, "fuzz.data");
            else
                readboundeddouble(f, -1e30, 1e30, "fuzz.data");
        }
    } catch (const zyr::runtime::SimulationExit&) {
    }
    std::fclose(f);
    return 0;
}
