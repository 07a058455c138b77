// Loading a database fluid by one equation for a test, and setting the discontinuity mode its
// calls run in.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace zyr::test
