// Co-simulation stepping: the host sets the inputs and asks for the outputs at a later
// communication time; the runtime advances the model there in whole fixed steps or with the
// variable-step integrator, writing results at print times.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "interfaces/instance/instance.h"
#include "interfaces/instance/instance_start.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "run/fixed_step.h"
#include "run/lsoda_run.h"
#include "run/print_times.h"
#include "run/realtime.h"
#include "run/results_file.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "run/time_polynomials.h"

namespace {

using zyr::instance::Guarded;
using zyr::instance::RunTrapped;
using zyr::runtime::NextFixedStepRecordTime;

// The evaluation of the point the run has reached (zyr::runtime::EvaluateFixedStepPoint: the
// events due there taken, then the derivatives with the branches chosen), as a print evaluation
// with the run's CPU and wall-clock times measured for it (the run statistics block reports them).
void EvaluateReached(ZYRSystem* system, bool print)
{
    if (print) MeasureCpuTime(1);
    if (system->options->adamsBashforth == 1)
        zyr::runtime::EvaluateAdamsBashforthPoint(system, system->explicitStates, system->currentTime, system->states,
                                                  system->explicitSolverWork, print);
    else
        zyr::runtime::EvaluateFixedStepPoint(system, system->currentTime, system->states,
                                             system->explicitSolverWork, print);
}

bool ResultsOn(const ZYRSystem* system) { return system->results && !system->results->noResults; }

// Holds a stop request made before a step aside while the step runs, and joins it with any made
// meanwhile at the end, however the step ends.
class StopRequestAside {
public:
    explicit StopRequestAside(ZYRSystem* system) : system_(system), before_(system->stopRequest)
    {
        system_->stopRequest = 0;
    }
    ~StopRequestAside() { system_->stopRequest |= before_; }
    StopRequestAside(const StopRequestAside&) = delete;
    StopRequestAside& operator=(const StopRequestAside&) = delete;

private:
    ZYRSystem* system_;
    int before_;
};

// Whether the arrays of a and b doubles share an element.
bool Overlap(const double* a, int na, const double* b, int nb)
{
    if (!a || !b || na <= 0 || nb <= 0) return false;
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + static_cast<std::uintptr_t>(nb) * sizeof(double) &&
           y < x + static_cast<std::uintptr_t>(na) * sizeof(double);
}

}  // namespace

extern "C" {

void ZYRFixedStepAdvance(ZYRSystem* system, double t)
{
    const SImOptions* o = system->options;
    const bool first = system->firstCall;
    if (first) {
        MeasureCpuTime(0);
        EvaluateReached(system, true);
        if (system->resultsOutput) system->resultsOutput(system, system->currentTime);
        if (system->results) system->results->lastOutputTime = system->currentTime;
    }
    const double d = t - system->currentTime;
    if (!(d > 0)) return;  // also a time that is not a number
    const double h0 = o->fixedStep;
    long steps = 1;
    double h = d;
    if (h0 > 0) {
        // Refused: so many steps would not end in any time a host waits (a hang), and a count
        // beyond the range of long would overflow its conversion.
        if (!(d / h0 <= 1e15)) {
            FatalError("ZYROutputs> the communication step needs more fixed steps than can be counted\n");
            ExitSimulation(1);
        }
        // The two times are doubles: their difference may miss the whole steps it stands for
        // by up to half a spacing of each (at 1e9 s 0.1 % of a step of 1e-4 s), and a difference
        // that only this rounding keeps from a whole number of steps is that number of steps.
        const double rounding =
            0.5 * std::numeric_limits<double>::epsilon() * (std::fabs(t) + std::fabs(system->currentTime));
        steps = static_cast<long>(std::ceil(d / h0));
        h = d / static_cast<double>(steps);
        if (std::fabs(h - h0) > 0.001 * h0 + rounding / static_cast<double>(steps)) {
            const long m = static_cast<long>(std::floor(d / h0));
            if (m > 0) {
                h = d / static_cast<double>(m);
                steps = m;
            } else if (t < o->finalTime) {
                return;
            }
            // The request for the final time takes the remainder shorter than a step as one step,
            // so that the run reaches its stop time and records it.
        }
    }
    // The derivative at the current point is evaluated again with the inputs and parameters the
    // host has set since the last step; the first stage would otherwise use the old ones.
    if (!first) EvaluateReached(system, false);
    // Records on the grid of print times from the start: after a record, the first print time
    // after it (so a step that does not divide the print interval does not stretch it).
    const double printStep = o->printInterval;
    const bool printing = ResultsOn(system);
    const double start = GetStartTime();
    double nextPrint = printing ? NextFixedStepRecordTime(start, printStep, system->results->lastOutputTime, o->finalTime)
                                : 0.0;
    // The times of the steps are t0 + i h, not sums of h, which drift.
    const double t0 = system->currentTime;
    long i = 0;
    for (; i < steps && !system->stopRequest; ++i) {
        if (o->adamsBashforth == 1)
            AdamsBashforthStep(system, system->explicitStates, static_cast<unsigned>(o->fixedStepOrder),
                               &system->currentTime, h, system->states, system->explicitSolverWork);
        else
            RungeKuttaStep(system, system->explicitStates, o->fixedStepOrder, &system->currentTime, h, system->states,
                           system->explicitSolverWork);
        // The last step ends at the communication time itself, so that its evaluation and a
        // record written there belong to t and not to a time just past it.
        system->currentTime = i == steps - 1 ? t : t0 + static_cast<double>(i + 1) * h;
        // A step less than 1e-10 intervals before a print time records it; before a final time
        // nearer the start than one interval (an interval beyond the run, or an infinite one),
        // less than 1e-10 of the run, not every step. At large times a step that only the
        // rounding of the times puts before its print time records it too.
        const double slack = std::fmax(1e-10 * std::fmin(printStep, nextPrint - start),
                                       zyr::runtime::TimeRoundingSlack(start, nextPrint, printStep));
        const bool due =
            printing && (system->currentTime >= nextPrint || nextPrint - system->currentTime < slack);
        // The events and samples due at the step's end are taken here, from the step's result.
        EvaluateReached(system, due);
        if (due) {
            if (system->resultsOutput) system->resultsOutput(system, system->currentTime);
            nextPrint = NextFixedStepRecordTime(start, printStep, system->currentTime, o->finalTime);
        }
    }
    // A stop request that ended the steps early leaves the time where the states are.
    if (i == steps) system->currentTime = t;
}

int ZYROutputs(ZYRSystem* system, double t, int n, double* out)
{
    char text[160];
    if (n != system->outputCount) {
        snprintf(text, sizeof text, "ZYROutputs> Expected %d outputs but got %d\n", system->outputCount, n);
        FatalError(text);
        ExitSimulation(1);
    }
    // A variable-step run that ZYRReinitialize started again starts at its first step, as the
    // variable-step start does: its results, locks and continuation first, then the integrator.
    if (!isfixedstep() && zyr::instance::VariableStepStartPending(system) &&
        !zyr::instance::StartReinitializedRun(system)) {
        FatalError("IntegrateStep failed");
        ExitSimulation(1);
    }
    // A stabilizing-only run is a variable-step one with the stabilizing start and without the
    // dynamic run, whatever else its word asks (held inputs, the full-model Jacobian).
    const int runType = system->options->runType;
    constexpr int kRunKind = ZYR_RUNTYPE_STABILIZING | ZYR_RUNTYPE_DYNAMIC | ZYR_RUNTYPE_FIXED_STEP;
    if ((runType & kRunKind) == ZYR_RUNTYPE_STABILIZING) {
        // A stabilizing-only run does not advance. Deliberately its outputs at the equilibrium
        // (the states the start found, with the inputs the host has set) rather than none: left
        // alone, the host's array held what it held before, reported as a successful step's.
        int flag = 1;
        system->modelEvaluate(system, system->currentTime, system->states, system->derivatives, nullptr, &flag);
        if (n > 0) memcpy(out, system->outputs, static_cast<size_t>(n) * sizeof(double));
        return 1;
    }
    if (t < system->currentTime) {
        FatalError("trying to integrate backwards\n");
        ExitSimulation(1);
    }
    // A time that is not a finite number is refused on every road: one step of infinite length
    // leaves NaN states and outputs, and a step to NaN would be reported as done.
    if (!std::isfinite(t)) {
        snprintf(text, sizeof text, "ZYROutputs> the communication time %g is not a finite number\n", t);
        FatalError(text);
        ExitSimulation(1);
    }
    system->requestedTime = t;
    if (isfixedstep()) {
        ZYRFixedStepAdvance(system, t);
    } else {
        double reached = t;
        if (!zyr::runtime::IntegrateStepTo(system, system->currentTime, t, &reached)) {
            FatalError("IntegrateStep failed");
            ExitSimulation(1);
        }
        system->currentTime = reached;
        // The integrator's last evaluation lies at one of its stages: the outputs are brought to
        // the states where the stop ended the step.
        if (reached < t) {
            // Only a stop ends the step early; one of the 1-D flow coupling stops the instance as
            // the host's own request does, so the step reports that it did not reach t.
            system->stopRequest = 1;
            int flag = 1;
            system->modelEvaluate(system, reached, system->states, system->derivatives, nullptr, &flag);
        }
    }
    if (n > 0) memcpy(out, system->outputs, static_cast<size_t>(n) * sizeof(double));
    return 1;
}

int ZYRDoStep(ZYRSystem* system, int inputsFirst, double t, const double* inputs, double* outputs)
{
    return Guarded(system, "ZYRDoStep", [&]() -> int {
        SetCurrentSystem(system);
        if (ZYRCheckOperation(system, ZYR_OP_DO_STEP) != 0) return ZYR_REFUSED;
        return RunTrapped(system, ZYR_OP_DO_STEP, "ZYRDoStep", [&]() -> int {
            const int n = system->inputCount;
            // A stop requested before the step (in the initialised state or between two steps)
            // takes effect at its end: the step still reaches t, so that the time and the states
            // agree. One requested while the step runs (a signal) ends it where it is.
            StopRequestAside aside(system);
            if (inputsFirst) {
                if (!ZYRInputs(system, n, inputs) || !ZYROutputs(system, t, system->outputCount, outputs))
                    return ZYR_STEP_FAILED;
            } else {
                // The inputs are read before the outputs are written: the host may pass one array
                // for both.
                const double* next = inputs;
                std::vector<double> kept;
                if (Overlap(inputs, n, outputs, system->outputCount)) {
                    kept.assign(inputs, inputs + n);
                    next = kept.data();
                }
                CompareInputValues(system->inputs, next, n, system->coSimSteps, &system->inputsChanged);
                if (!ZYROutputs(system, t, system->outputCount, outputs) || !ZYRInputs(system, n, next))
                    return ZYR_STEP_FAILED;
            }
            // A stop that ended the step before t: the step failed to reach t, and the instance
            // stops at the time it reached.
            if (system->stopRequest && system->currentTime < t) return ZYR_STEP_FAILED;
            ++system->coSimSteps;
            SetTimePolynomialsOrigin(system->inputPolynomials, t);
            return 0;
        });
    });
}

void ZYRInitializeConditions(void*)
{
    FatalError("ZYRInitializeConditions> Should never be called for real-time simulation\n");
    ExitSimulation(1);
}

}  // extern "C"
