// The fixed-step driver: print times adapted to the step, and a complete loop from t to tout.
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/run_flags.h"
#include "run/fixed_step.h"
#include "run/print_times.h"
#include "run/realtime.h"
#include "run/sim_tolerances.h"

namespace {

void EvaluateAt(ZYRSystem* system, double t, double* y, double* k, int* flag)
{
    if (system->modelEvaluate) system->modelEvaluate(system, t, y, k, nullptr, flag);
}

}  // namespace

extern "C" {

double FixedStepCommInterval(double h, double previous)
{
    const double c = GetCommInterval();
    if (c == previous) return c;
    const double q = c / h;
    const double f = std::floor(q);
    if (q - f > 0.999999) return c * 0.99999999;
    if (q - f > 1e-6) return std::ceil(q) * h;
    return c;
}

double NextFixedStepPrintTime(double* intervalOut, double t, double finalTime, double previous, double h)
{
    const double interval = FixedStepCommInterval(h, previous);
    if (intervalOut) *intervalOut = interval;
    return std::min(finalTime, t + interval);
}

int FixedStepIntegrate(ZYRSystem* system, int n, double t, double tout, double interval, double* y, double* k,
                       int family, int order, double h)
{
    MeasureCpuTime(0);
    // The caller's interval is replaced by the system's communication interval below, and a step
    // that is not positive gives way to the fixed time step of the run flags. What is left and
    // could never advance the loop is refused: no positive communication interval, or no positive
    // step at all.
    if (!(GetCommInterval() > 0) || (!(h > 0) && !(getfixedtimestep() > 0))) {
        FPrintMessage(stderr,
                      "\nFixed step integration: the step (%g) and the communication interval (%g)\n"
                      "must be positive.\n",
                      h, GetCommInterval());
        ExitSimulation(1);
    }
    if (h > interval) {
        FixedStepWarning(h, interval);
    } else {
        const double q = interval / h;
        const double f = std::floor(q);
        if (q - f > 0.999999)
            interval = q * h * 0.99999999;
        else if (q - f > 1e-6)
            FixedStepWarning(h, interval);
    }
    if (!isconrun() && system->resultsOutput) system->resultsOutput(system, t);
    interval = FixedStepCommInterval(h, interval);
    double nextPrint = std::min(tout, t + interval);
    double step = h;
    int flag = 0;
    while (t <= tout && (tout - t) / interval > 1e-10 && !system->stopRequest) {
        const double fixed = getfixedtimestep();
        if (fixed > 0) step = fixed;
        const double before = t;
        if (family == 1)
            AdamsBashforthStep(system, n, static_cast<unsigned>(order), &t, step, y, k);
        else
            RungeKuttaStep(system, n, order, &t, step, y, k);
        // A step below the resolution of the time leaves t where it was: the loop would never end.
        if (!(t > before)) {
            FPrintMessage(stderr, "\nFixed step integration: the step %g does not advance the time %.17g.\n", step,
                          before);
            ExitSimulation(1);
        }
        if ((nextPrint - t) / interval >= 1e-10) {
            EvaluateAt(system, t, y, k, &flag);
            continue;
        }
        MeasureCpuTime(1);
        SetPrintEvaluation(system);
        EvaluateAt(system, t, y, k, &flag);
        ClearPrintEvaluation(system);
        if (system->resultsOutput) system->resultsOutput(system, t);
        interval = FixedStepCommInterval(step, interval);
        // On by whole intervals to the first print time 1e-10 intervals or more after t, counted
        // rather than stepped, so that an interval below the resolution of t cannot stall here.
        nextPrint = zyr::runtime::NextFixedStepRecordTime(nextPrint, interval, t, tout);
    }
    return 1;
}

}  // extern "C"
