// A solid definition under test, for the tests of the thermal network submodels.
#pragma once

#include "submodels/thermal/network/th_network.h"
#include "tests/submodels/support/harness.h"

namespace zyr::test {

// A solid definition: real (Tmin, Tmax, rho, cp, k, 6 boundary values), integer (index,
// material, definition, spline options), texts.
struct Definition {
    Slices s{11, 7, 5, 1, 1};
    Definition(int index, int material, int definition, double rho = 2700, double cp = 900, double k = 200)
    {
        s.realPar[0] = -50;
        s.realPar[1] = 400;
        s.realPar[2] = rho;
        s.realPar[3] = cp;
        s.realPar[4] = k;
        s.intPar = {index, material, definition, 1, 1, 1, 1};
    }
    void init(SubmodelHarness& h) { thsd00in_(&h.instance, s.rp(), s.ip(), s.tp(), s.rs(), s.is()); }
};

}  // namespace zyr::test
