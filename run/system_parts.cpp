#include "run/system_parts.h"

#include <cstdlib>

#include "linear_analysis/ala.h"
#include "linear_analysis/implicit_jacobian_file.h"
#include "linear_analysis/iteration_matrix.h"
#include "linear_analysis/jacobian_file.h"
#include "linear_analysis/la_listed_times.h"
#include "numerics/expressions/expression_handles.h"
#include "core/run_services.h"
#include "params/state_locks.h"
#include "run/fixed_step.h"
#include "run/perf_log.h"
#include "run/realtime.h"
#include "run/results_file.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "solvers/dassl/dassl.h"

// The run's sub-records of a system, created after the core's own (file names, global
// parameters, run flags, discontinuity record and log): options, the real-time clock, the run
// statistics and the linear-analysis state; then the results callbacks.

namespace {

int OutputOptions(ZYRSystem* s) { return s->options ? s->options->outputOptions : 0; }

void Report(ZYRSystem* s, ZYRRunReport* r)
{
    r->cpuTime = GetCpuTime();
    r->elapsedTime = GetElapsedTime();
    if (!s->statistics) return;
    r->functionEvaluations = static_cast<double>(GetNumFunctionEvals(s));
    r->jacobianEvaluations = static_cast<double>(GetNumJacobianEvals(s));
    r->discontinuities = static_cast<double>(GetNumDiscontinuities(s));
    r->steps = static_cast<double>(GetNumSteps(s));
    GetAdamsStepCounts(s, r->adams);
    GetBDFStepCounts(s, r->bdf);
    r->logLastStep = GetLogLastStep(s);
    r->logMinStep = GetLogMinStep(s);
    r->logMaxStep = GetLogMaxStep(s);
}

// What the run lends to the submodels and libraries below it.
const ZYRRunServices kRunServices = {OutputOptions, GetStartTime, setmaxstep, Report, SetErrorTestMode};
// What the integrators reach of this layer and the linear analysis through the system record.
const IntegratorServices kIntegratorServices = {
    CountJacobianEval, RealTimeWait,  WritePerfStepControl, WritePerfDiscon, GetInitialTimeStep, ALA_IsActive,
    ALA_AtEachStep,    ALA_CheckStep, ALA_IsTimeDue,        ALA_GetNextTime, ALA_AdvanceTime,    ALA_GetEndTime,
    ALA_DoJob,         ALA_Rollback,  LAIsActive,           LANextTime,      WriteJacobianFile,
};

int CreateRunParts(ZYRSystem* s)
{
    s->options = zyr::runtime::NewSImOptions();
    s->masterOptions = zyr::runtime::NewSImOptions();
    if (!s->options || !s->masterOptions) return 1;
    s->realTimeClock = zyr::runtime::NewRealTimeClockFor(s);
    s->statistics = CreateRunStatistics();
    if (!s->realTimeClock || !s->statistics) return 1;
    s->recordStepSize = RecordStepSize;
    s->runServices = &kRunServices;
    s->integratorServices = &kIntegratorServices;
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
    s->runServices = nullptr;
    s->integratorServices = nullptr;
    FreeRealTimeClock(s->realTimeClock);
    s->realTimeClock = nullptr;
    FreeResultsStream(s->results);
    s->results = nullptr;
    FreeFixedStepState(s);
    ALA_Free(s->alaState);
    s->alaState = nullptr;
}

// What the DAE routines (the consistent start, its rank analysis, DASSL and DASKR) take from the
// run layer, the parameter stores and the linear analysis, whichever integrator runs first.
void InstallDaeServices()
{
    DaeServices services{};
    services.commInterval = GetCommInterval;
    services.printStateTitle = PrintStateTitle;
    services.isStateLocked = IsStateLocked;
    services.makeIterationMatrix = MakeIterationMatrix;
    services.writeImplicitJacobianFile = [](ZYRSystem* s, int n, double t, double* y, double* yp) {
        WriteImplicitJacobianFile(s, n, t, y, yp);
    };
    services.doSparseColumnOps = DoSparseColumnOps;
    services.linearizeLockedSystem = LinearizeLockedSystem;
    SetDaeServices(&services);
}

}  // namespace

namespace zyr::runtime {

void InstallSystemParts()
{
    static const SystemPartsHooks hooks = {CreateRunParts, ResetRunParts, FreeRunParts};
    SetSystemPartsHooks(&hooks);
    InstallDaeServices();
}

}  // namespace zyr::runtime

// Every system of a program that holds the run layer carries the run's parts, whichever road
// makes the first one (InstantiateSystem, CreateSystem or CreateModelSystem): they are installed
// as the program starts. The build asks every program that links the run layer for this symbol,
// so the file is linked in even where nothing else of it is called.
extern "C" const int zyrRunSystemPartsInstalled = [] {
    zyr::runtime::InstallSystemParts();
    return 1;
}();
