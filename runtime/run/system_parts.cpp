#include "runtime/run/system_parts.h"

#include <cstdlib>

#include "linear_analysis/ala.h"
#include "numerics/expressions/expression_handles.h"
#include "runtime/run/fixed_step.h"
#include "runtime/run/realtime.h"
#include "runtime/run/results_file.h"
#include "runtime/run/run_statistics.h"
#include "runtime/run/sim_options.h"
#include "solvers/sparse/ilu_precond.h"

// The run's sub-records of a system, created after the core's own (file names, global
// parameters, run flags, discontinuity record and log): options, the real-time clock, the run
// statistics and the linear-analysis state; then the results callbacks.

namespace {

int CreateRunParts(ZYRSystem* s)
{
    s->options = zyr::runtime::NewSImOptions();
    s->masterOptions = zyr::runtime::NewSImOptions();
    if (!s->options || !s->masterOptions) return 1;
    s->realTimeClock = zyr::runtime::NewRealTimeClock();
    s->statistics = CreateRunStatistics();
    if (!s->realTimeClock || !s->statistics) return 1;
    s->recordStepSize = RecordStepSize;
    // Like the system constructor, the linear-analysis state is kept unchecked: a missing one
    // reads as an analysis that is switched off.
    s->alaState = ALA_Create();
    InstallResultsCallbacks(s);
    return 0;
}

void ResetRunParts(ZYRSystem* s)
{
    ResetSImOptions(s->options);
    ResetSImOptions(s->masterOptions);
    ResetRealTimeClock(0, s->realTimeClock);
}

void FreeRunParts(ZYRSystem* s)
{
    FreeSImOptions(s->options);
    s->options = nullptr;
    FreeSImOptions(s->masterOptions);
    s->masterOptions = nullptr;
    // The registered expressions are emptied at the end of each run; the table record itself
    // lives in the registry slot until the system goes.
    DeleteBinaryTreeList(s);
    FreeRunStatistics(s->statistics);
    s->statistics = nullptr;
    s->recordStepSize = nullptr;
    FreeRealTimeClock(s->realTimeClock);
    s->realTimeClock = nullptr;
    FreeResultsStream(s->results);
    s->results = nullptr;
    FreeFixedStepState(s);
    ALA_Free(s->alaState);
    s->alaState = nullptr;
}

}  // namespace

namespace zyr::runtime {

void InstallSystemParts()
{
    static const SystemPartsHooks hooks = {CreateRunParts, ResetRunParts, FreeRunParts};
    SetSystemPartsHooks(&hooks);
    zyr::solvers::SetPreconditionerJacobianCounter(CountJacobianEval);
}

}  // namespace zyr::runtime
