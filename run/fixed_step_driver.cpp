// The fixed-step driver: print times adapted to the step, and a complete loop from t to tout.
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/run_flags.h"
#include "run/fixed_step.h"
#include "run/print_times.h"
#include "run/realtime.h"
#include "run/sim_tolerances.h"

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
    // What is left of the run and of a print interval is measured against the step where the
    // interval is longer: an interval beyond the run (1e12, or infinite) would end the loop before
    // its first step and take every step for a print time.
    const auto scale = [&] { return step > 0 && step < interval ? step : interval; };
    // The step times are base + i * step, counted from the start or the last change of the
    // step, and the print times lie on the grid gridStart + j * interval: sums of the step or the
    // interval drift (at 1e9 s each sum of 1e-4 rounds 0.06 % up).
    double base = t;
    double stepsFromBase = 0;
    double gridStart = t;
    // A time this close before a print time or tout is at it: 1e-10 of the step or interval, or
    // the rounding of the times where that is more (a few spacings of the doubles at large
    // times), but never a quarter step.
    const auto slack = [&](double due) {
        const double rounding = zyr::runtime::TimeRoundingSlack(gridStart, due, interval);
        return std::fmax(1e-10 * scale(), step > 0 ? std::fmin(rounding, 0.25 * step) : 0.0);
    };
    const auto EvaluatePoint = [&](bool print) {
        if (family == 1)
            zyr::runtime::EvaluateAdamsBashforthPoint(system, n, t, y, k, print);
        else
            zyr::runtime::EvaluateFixedStepPoint(system, t, y, k, print);
    };
    while (t <= tout && tout - t > slack(tout) && !system->stopRequest) {
        const double fixed = getfixedtimestep();
        if (fixed > 0 && fixed != step) {
            step = fixed;
            base = t;
            stepsFromBase = 0;
        }
        const double before = t;
        // A step that would end beyond tout is cut to end at tout: a full one would return the
        // states, and write a record, at a time after the end of the run.
        const double end = base + (stepsFromBase + 1) * step;
        const bool last = end > tout && end - tout > slack(tout);
        const double length = last ? tout - t : step;
        if (family == 1)
            zyr::runtime::AdamsBashforthAdvance(system, n, static_cast<unsigned>(order), &t, step, length, y, k);
        else
            RungeKuttaStep(system, n, order, &t, length, y, k);
        stepsFromBase += 1;
        t = last ? tout : base + stepsFromBase * step;
        // A step below the resolution of the time leaves t where it was: the loop would never end.
        if (!(t > before)) {
            FPrintMessage(stderr, "\nFixed step integration: the step %g does not advance the time %.17g.\n", step,
                          before);
            ExitSimulation(1);
        }
        // The events and samples due at the step's end are taken here, from the step's result;
        // the derivative that starts the next step comes from the branches chosen there.
        if (nextPrint - t >= slack(nextPrint)) {
            EvaluatePoint(false);
            continue;
        }
        MeasureCpuTime(1);
        EvaluatePoint(true);
        if (system->resultsOutput) system->resultsOutput(system, t);
        // A new interval starts its grid at the print time just reached.
        const double adapted = FixedStepCommInterval(step, interval);
        if (adapted != interval) gridStart = nextPrint;
        interval = adapted;
        // On by whole intervals to the first print time 1e-10 intervals or more after t, counted
        // rather than stepped, so that an interval below the resolution of t cannot stall here.
        nextPrint = zyr::runtime::NextFixedStepRecordTime(gridStart, interval, t, tout);
    }
    return 1;
}

}  // extern "C"
