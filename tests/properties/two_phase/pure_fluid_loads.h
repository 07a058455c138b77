// Loading a database fluid by one equation for a test, and setting the discontinuity mode its
// calls run in.
#pragma once

#include <gtest/gtest.h>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"

namespace zyr::test {

// The entry of database fluid `index` loaded with equation code `code` (a failure is a test
// failure).
inline int LoadPureFluid(int index, int code)
{
    int entry = 0, idx = index;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, code, 1, &idx, &w, 1, 1, &entry), 0) << index << " code " << code;
    return entry;
}

inline void SetDisconMode(int mode) { SetDisconModeAndState(&mode); }

// Calls fn(entry, fluid, code) for every database fluid loaded with every equation code its
// block lists; a code that does not load (no equation row) is skipped.
template <class Fn>
void ForEachFluidAndCode(Fn fn)
{
    for (int index = 0; index < TPF_FLUID_COUNT; ++index) {
        const auto& block = zyr::properties::tables::kBlocks[index];
        const int n_eos = static_cast<int>(block[0][0]);
        for (int r = 2; r < 2 + n_eos; ++r) {
            const int code = static_cast<int>(block[r][0]);
            int entry = 0, idx = index;
            double w = 1.0;
            if (code == 0 || tpf_load_fluid(index, code, 1, &idx, &w, 1, 1, &entry) != 0) continue;
            fn(entry, tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry), code);
        }
    }
}

}  // namespace zyr::test
