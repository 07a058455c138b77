// The four flashes of a test's state, each from empty caches as a first call: road 0 the plain
// (p, h) flash, 1 its _jac form, 2 the plain (p, s) flash, 3 its _jac form.
#pragma once

#include <cmath>

#include "properties/two_phase/tpf_solvers.h"
#include "tests/support/system_fixture.h"

namespace zyr::test {

struct FlashedState {
    double v, t;
};

inline FlashedState FlashByRoad(CurrentSystem& sys, int road, double p, double h, double s, int n)
{
    double cache[4] = {0, 0, 0, 0}, start[2] = {0, 0}, v = NAN, t = NAN;
    int status[2] = {0, 0};
    sys->firstCall = 1;
    switch (road) {
    case 0: tpf_flash_ph_(&p, &h, &v, &t, cache, &n); break;
    case 1: tpf_flash_ph_jac_(&p, &h, &v, &t, cache, start, &n, status); break;
    case 2: tpf_flash_ps_(&p, &s, &v, &t, cache, &n); break;
    default: tpf_flash_ps_jac_(&p, &s, &v, &t, cache, start, &n, status); break;
    }
    return {v, t};
}

}  // namespace zyr::test
