// y0' = 1 and y1 = y0 (algebraic), so y = t, with one sample requested at a time of its own (the
// discontinuity protocol of a model: evaluation time, mode from the flag, the check's answer from
// the record). A sample inside an integrator step is taken there, and the step writes the print
// times before it itself. A time event at restartTime, when one is set, makes the integrator stop
// and restart there without changing the solution. Used by the tests of both DAE run drivers.
#pragma once

#include <cmath>
#include <vector>

#include "core/discontinuity.h"
#include "core/zyr_system.h"

namespace zyr::test {

struct SampledRamp {
    double sampleTime = 0.0;
    std::vector<double> taken;  // times at which the sample was taken
    double restartTime = INFINITY;
    int freeEvaluationsAtRestart = 0;  // evaluations in free mode (a consistent start) there
};

inline SampledRamp& Ramp()
{
    static SampledRamp r;
    return r;
}

inline int RampResidual(ZYRSystem* s, double t, double* y, double* yp, double* d, int* flag)
{
    s->firstCall = 0;
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    if (Ramp().taken.empty() && RequestSampleTime(&Ramp().sampleTime)) Ramp().taken.push_back(t);
    if (std::isfinite(Ramp().restartTime)) {
        ScheduleTimeDiscon(&Ramp().restartTime);
        // the integrator restarts just after the event (within the time's rounding)
        if (mode == 0 && t >= Ramp().restartTime && t - Ramp().restartTime < 1e-12) ++Ramp().freeEvaluationsAtRestart;
    }
    d[0] = 1.0 - yp[0];
    d[1] = y[1] - y[0];
    if (*flag == 2) *flag = GetDisconState();
    return 0;
}

}  // namespace zyr::test
