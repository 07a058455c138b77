// Loading a database fluid by one equation for a test (or every one in turn), and setting the
// discontinuity mode its calls run in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "tests/support/system_fixture.h"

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

// Calls fn(sys, entry, fluid, name) for every single-constituent fluid and equation code the
// database loads, each in a system of its own (name: "index code c"); returns how many.
template <class Fn>
int ForEveryPureFluid(Fn fn)
{
    const int codes[] = {1, 3, 5, 19634, 35794, 44257, 77777};
    int loaded = 0;
    for (int index = 0; index < 49; ++index)
        for (int code : codes) {
            if (zyr::properties::TpfFindEosRow(index, code) < 0) continue;
            CurrentSystem sys;
            int n = 0, idx = index;
            double w = 1.0;
            if (tpf_load_fluid(index, code, 1, &idx, &w, 1, 1, &n) != 0) continue;
            tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
            if (f->n_comp > 1) continue;
            ++loaded;
            fn(sys, n, f, std::to_string(index) + " code " + std::to_string(code));
        }
    return loaded;
}

}  // namespace zyr::test
