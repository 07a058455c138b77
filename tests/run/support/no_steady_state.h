// y0' = 1 beside the algebraic y1 = 2 y0: a residual with no steady state, whose stabilizing start
// must fail the run. Used by the tests of both DAE run drivers.
#pragma once

#include "core/zyr_system.h"

namespace zyr::test {

inline int NoSteadyStateResidual(ZYRSystem* s, double, double* y, double* yp, double* d, int*)
{
    s->firstCall = 0;
    d[0] = 1.0 - yp[0];
    d[1] = y[1] - 2.0 * y[0];
    return 0;
}

}  // namespace zyr::test
