// Fuzzes the state-space-file reader.
#include <cstdlib>

#include "fuzz/table_fuzz_support.h"
#include "numerics/tables/rsm_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zyr::fuzz::InputFile path(data, size, "ssp");
    {
        // The inner block ends the run before the input file is removed.
        zyr::fuzz::FuzzRun run;
        int n = 0, m = 0, p = 0;
        double *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *x = nullptr;
        try {
            zyrreadssp(path.c_str(), &n, &m, &p, &a, &b, &c, &d, &x);
        } catch (const zyr::runtime::SimulationExit&) {
        }
        // All five arrays are freed, also after a stop, and free does nothing with those still
        // null.
        for (double* q : {a, b, c, d, x}) free(q);
    }
    return 0;
}
