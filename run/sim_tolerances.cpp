#include "run/sim_tolerances.h"

#include <cmath>

#include "core/messages.h"
#include "core/numeric_routines.h"
#include "run/print_times.h"
#include "run/sim_options.h"

namespace {

SImOptions* CurrentOptions()
{
    ZYRSystem* s = GetCurrentSystem();
    return s ? s->options : nullptr;
}

// The (absolute, relative) pair of an error type; false for types other than 0, 1 and 2.
bool PairOf(int errorType, double tolerance, double* absolute, double* relative)
{
    switch (errorType) {
    case 0:
        *absolute = tolerance;
        *relative = tolerance;
        return true;
    case 1:
        *absolute = 1e-16;
        *relative = tolerance;
        return true;
    case 2:
        *absolute = tolerance;
        *relative = 0.0;
        return true;
    default: return false;
    }
}

}  // namespace

extern "C" {

void SetInitialTimeStep(double h)
{
    FPrintMessage(stdout, "Setting time stepping initial value to %g...\n", h);
    if (ZYRSystem* s = GetCurrentSystem()) s->timeSteppingInitial = h;
}

double GetInitialTimeStep(ZYRSystem* system) { return system ? system->timeSteppingInitial : 0.0; }

// The state's index is checked against the number of unknowns of the current system itself, so
// that systems of different sizes in one process are each checked against their own size.
void SetErrorTestMode(const double* stateValue, unsigned int mode)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s) {
        FPrintMessage(stderr, "no structure to record error tst. Exiting ! \n");
        ExitSimulation(1);
    }
    int index = GetStateIndex(stateValue);
    if (index < 0 || index >= s->unknowns || !s->absTolerances || !s->relTolerances) {
        FPrintMessage(stderr, "Unable to locate given variable in state array\n");
        FPrintMessage(stderr, "while trying to enforce error test mode.\n");
        ExitSimulation(1);
    }
    if (mode > 2) {
        FPrintMessage(stderr, "Trying to enforce invalid mode for error test and var. rank %d.\n", index);
        FPrintMessage(stderr, "Valid values are 0:mixed, 1:relative, 2:absolute.\n");
        ExitSimulation(1);
    }
    double tolerance = s->options ? s->options->tolerance : 0.0;
    PairOf(static_cast<int>(mode), tolerance, &s->absTolerances[index], &s->relTolerances[index]);
}

void GetStateTolerances(ZYRSystem* system, double* absolute, double* relative, int n)
{
    if (!system || !system->options || !absolute || !relative) return;
    const SImOptions* o = system->options;
    for (int i = 0; i < n; ++i) {
        if (system->absTolerances && system->relTolerances && i < system->unknowns) {
            double a = system->absTolerances[i], r = system->relTolerances[i];
            bool overridden = a >= r ? a > 0.0 : r > 0.0;
            if (overridden) {
                absolute[i] = a;
                relative[i] = r;
                continue;
            }
        }
        PairOf(o->errorType, o->tolerance, &absolute[i], &relative[i]);
    }
}

void GetDefaultTolerances(ZYRSystem* system, double* absolute, double* relative, double* maximumStep)
{
    if (!system || !system->options) return;
    const SImOptions* o = system->options;
    double a, r;
    if (PairOf(o->errorType, o->tolerance, &a, &r)) {
        if (absolute) *absolute = a;
        if (relative) *relative = r;
    }
    if (maximumStep && o->maximumStep < *maximumStep) *maximumStep = o->maximumStep;
}

void setintol(const double* tolerance, const unsigned int* errorType)
{
    // NaN is refused as a tolerance <= 0 is: stored, it would fail every error test of the run.
    if (!(*tolerance > 0.0)) {
        FPrintMessage(stderr, "Invalid value for error tolerance in setintol\n");
        return;
    }
    if (*errorType > 2) {
        FPrintMessage(stderr, "Invalid value error test in setintol\n");
        return;
    }
    if (SImOptions* o = CurrentOptions()) {
        o->tolerance = *tolerance;
        o->errorType = static_cast<int>(*errorType);
    }
}

int setmaxstep(const double* h)
{
    if (!(*h > 0.0)) {
        FPrintMessage(stderr, "Invalid value for maximum time step in setmaxstep\n");
        return -1;
    }
    SImOptions* o = CurrentOptions();
    if (o && *h < o->maximumStep) {
        o->maximumStep = *h;
        return 1;
    }
    return 0;
}

void SetCommInterval(double interval)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s) return;
    s->commInterval = interval * (1.0 + 10.0 * MachineEpsilon());
    s->commIntervalChanged = 1;
}

void UpdateCommInterval(ZYRSystem* system)
{
    if (!system || !system->options) return;
    // Every run road adopts its print interval here: one whose print times cannot be written
    // ends the run before its first step.
    CheckPrintInterval(system);
    system->commInterval = system->options->printInterval * (1.0 + 10.0 * MachineEpsilon());
}

double GetCommInterval(void)
{
    ZYRSystem* s = GetCurrentSystem();
    return s ? s->commInterval : 0.0;
}

void AdjustNextPrintTime(ZYRSystem* system, double t, double* interval, double* nextPrintTime, double tolerance)
{
    *interval = GetCommInterval();
    // A NaN interval stops the run as one <= 0 does: no print time can be placed with it. (A NaN
    // print time fails the comparison below and is left alone.)
    if (!(*interval > 0.0)) {
        FPrintMessage(stderr, "\nIllegal communication interval detected (%g).\n", *interval);
        FPrintMessage(stderr, "Value should be positive.\n");
        ExitSimulation(1);
    }
    if (!system || !system->commIntervalChanged || !(*nextPrintTime - t > *interval)) return;
    // Moves the print time back one interval at a time; a print time very many intervals away is
    // first brought near in one jump, so that the loop stays short.
    double excess = *nextPrintTime - t - (*interval + tolerance);
    if (excess > 0.0) {
        double k = std::ceil(excess / *interval);
        if (k > 64.0) *nextPrintTime -= (k - 1.0) * *interval;
        for (int i = 0; i < 256 && *nextPrintTime - t > *interval + tolerance; ++i) *nextPrintTime -= *interval;
    }
    system->commIntervalChanged = 0;
}

double GetStartTime(void)
{
    SImOptions* o = CurrentOptions();
    return o ? o->startTime : 0.0;
}

void SetStartTime(double t)
{
    if (SImOptions* o = CurrentOptions()) o->startTime = t;
}

double GetFinalTime(void)
{
    SImOptions* o = CurrentOptions();
    return o ? o->finalTime : 0.0;
}

void SetFinalTime(double t)
{
    if (SImOptions* o = CurrentOptions()) o->finalTime = t;
}

double GetPrintInterval(ZYRSystem* system) { return system && system->options ? system->options->printInterval : 0.0; }

}  // extern "C"
