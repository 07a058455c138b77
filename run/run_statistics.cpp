#include "run/run_statistics.h"

#include <cmath>
#include <cstdlib>

namespace {

void StartValues(RunStatistics* r)
{
    *r = RunStatistics{};
    r->minimumStep = 1e30;
    r->maximumStep = -1e30;
}

bool AdamsInUse(const RunStatistics* r) { return r->adamsSteps[0] != -1; }

double Log10OrZero(double h) { return h > 0.0 ? std::log10(h) : 0.0; }

}  // namespace

extern "C" {

// The record starts with the start values (not zero-filled), so that a run in which no
// variable-step integrator recorded a step is recognised as such by the summary.
RunStatistics* CreateRunStatistics(void)
{
    auto* r = static_cast<RunStatistics*>(malloc(sizeof(RunStatistics)));
    if (r) StartValues(r);
    return r;
}

void FreeRunStatistics(RunStatistics* statistics) { free(statistics); }

void ResetRunStatistics(ZYRSystem* system)
{
    if (system && system->statistics) StartValues(system->statistics);
}

void CountFunctionEval(ZYRSystem* system)
{
    if (system && system->statistics) ++system->statistics->functionEvaluations;
}

void CountJacobianEval(ZYRSystem* system)
{
    if (system && system->statistics) ++system->statistics->jacobianEvaluations;
}

void CountFixedStep(ZYRSystem* system)
{
    if (system && system->statistics) ++system->statistics->fixedSteps;
}

void ResetFixedStepCount(ZYRSystem* system)
{
    if (system && system->statistics) system->statistics->fixedSteps = 0;
}

void GetStatisticsCounters(ZYRSystem* system, int64_t** discontinuities, int64_t** adams, int64_t** bdf,
                           double** maximumStep, double** minimumStep)
{
    RunStatistics* r = system ? system->statistics : nullptr;
    if (discontinuities) *discontinuities = r ? &r->discontinuities : nullptr;
    if (adams) *adams = r ? r->adamsSteps : nullptr;
    if (bdf) *bdf = r ? r->bdfSteps : nullptr;
    if (maximumStep) *maximumStep = r ? &r->maximumStep : nullptr;
    if (minimumStep) *minimumStep = r ? &r->minimumStep : nullptr;
}

void RecordStepSize(ZYRSystem* system, double h)
{
    if (!system || !system->statistics) return;
    // A step that is not a finite number measures nothing; kept as the largest or the smallest,
    // a NaN would also fail every later comparison and stay there for good.
    if (!std::isfinite(h)) return;
    RunStatistics* r = system->statistics;
    r->lastRecordedStep = h;
    if (r->largestRecordedStep == 0.0 || h > r->largestRecordedStep) r->largestRecordedStep = h;
    if (r->smallestRecordedStep == 0.0 || h < r->smallestRecordedStep) r->smallestRecordedStep = h;
}

int64_t GetNumFunctionEvals(ZYRSystem* system)
{
    return system && system->statistics ? system->statistics->functionEvaluations : 0;
}

int64_t GetNumJacobianEvals(ZYRSystem* system)
{
    return system && system->statistics ? system->statistics->jacobianEvaluations : 0;
}

int64_t GetNumDiscontinuities(ZYRSystem* system)
{
    return system && system->statistics ? system->statistics->discontinuities : 0;
}

int64_t GetNumSteps(ZYRSystem* system)
{
    if (!system || !system->statistics) return 0;
    const RunStatistics* r = system->statistics;
    int64_t n = r->fixedSteps;
    for (int64_t c : r->bdfSteps) n += c;
    if (AdamsInUse(r))
        for (int64_t c : r->adamsSteps) n += c;
    return n;
}

void GetAdamsStepCounts(ZYRSystem* system, double out[ZYR_ADAMS_ORDERS])
{
    const RunStatistics* r = system ? system->statistics : nullptr;
    for (int i = 0; i < ZYR_ADAMS_ORDERS; ++i)
        out[i] = (r && AdamsInUse(r)) ? static_cast<double>(r->adamsSteps[i]) : 0.0;
}

void GetBDFStepCounts(ZYRSystem* system, double out[ZYR_BDF_ORDERS])
{
    const RunStatistics* r = system ? system->statistics : nullptr;
    for (int i = 0; i < ZYR_BDF_ORDERS; ++i) out[i] = r ? static_cast<double>(r->bdfSteps[i]) : 0.0;
}

double GetLogLastStep(ZYRSystem* system)
{
    if (!system || !system->statistics) return 0.0;
    // As for the smallest and largest steps, a step that is not positive has no logarithm (a
    // negative one would give NaN): 0.
    return Log10OrZero(system->statistics->lastRecordedStep);
}

double GetLogMinStep(ZYRSystem* system)
{
    return system && system->statistics ? Log10OrZero(system->statistics->smallestRecordedStep) : 0.0;
}

double GetLogMaxStep(ZYRSystem* system)
{
    return system && system->statistics ? Log10OrZero(system->statistics->largestRecordedStep) : 0.0;
}

}  // extern "C"
