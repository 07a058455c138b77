// Fuzzes the response-surface file reader, and builds and evaluates the surfaces it reads.
#include <vector>

#include "fuzz/table_fuzz_support.h"
#include "numerics/tables/response_surface.h"
#include "numerics/tables/rsm_files.h"
#include "core/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input becomes the file named rsm in the process's private folder, removed when the input
    // ends.
    const zyr::fuzz::InputFile path(data, size, "rsm");
    zyr::fuzz::FuzzRun run;
    try {
        int k = 0, m = 1, type = -1;
        char **factors = nullptr, **responses = nullptr, **unused = nullptr, **values = nullptr;
        double*** matrices = nullptr;
        if (!rsmread(path.c_str(), &k, &m, &factors, &responses, &matrices, &unused, &values, &type)) return 0;
        // u counts the entries of unused before its first null, and unused and values are later
        // freed with u + 1 entries.
        int u = 0;
        while (unused && unused[u]) ++u;
        // Every response has a matrix only when the file gave one per response.
        bool complete = true;
        // One null matrix makes complete false for good, so a surface is built only from a full
        // set.
        for (int i = 0; i < m; ++i) complete = complete && matrices[i];
        if (complete) {
            int h = CreateRsmSpace(&type, &k, &m, matrices, factors, responses);
            if (h >= 0) {
                std::vector<double> x(static_cast<size_t>(k) + 1, 0.5);
                // For k = 2 and m = 3, out holds 3 × (3 + 2 + 1) = 18 doubles.
                std::vector<double> out(static_cast<size_t>(m) * (static_cast<size_t>(k) * (k + 1) / 2 + k + 1));
                // axes picks the first and the last factor, which are the same one when k is 1.
                int all = -1, axis = 1, axes[2] = {1, k};
                rsmeval(&h, &all, x.data(), out.data());
                rsmevald(&h, &all, &axis, x.data(), out.data());
                rsmevald2(&h, &all, axes, x.data(), out.data());
                rsmevalalld(&h, &all, x.data(), out.data());
                rsmevalalld2(&h, &all, x.data(), out.data());
                rsmfree(&h);
            }
        }
        // Reached whether or not a surface was built, so all that rsmread handed out is released.
        FreeRsmMatrices(&type, &k, &m, matrices);
        FreeStringList(factors, k);
        FreeStringList(responses, m);
        FreeStringList(unused, u + 1);
        FreeStringList(values, u + 1);
    } catch (const zyr::runtime::SimulationExit&) {
    }
    return 0;
}
