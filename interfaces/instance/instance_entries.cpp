// Lifecycle entries of the model-instance interface: instantiate, set up, initialise,
// evaluate, terminate and free, with their inner steps, and the co-simulation start.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/instance/instance.h"
#include "interfaces/instance/instance_start.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/global_params.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "params/global_params_read.h"
#include "params/initial_state.h"
#include "params/model_params.h"
#include "params/parameter_file.h"
#include "params/state_locks.h"
#include "run/fixed_step.h"
#include "run/lsoda_run.h"
#include "run/model_system.h"
#include "run/realtime.h"
#include "run/results_file.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"

namespace {

using zyr::instance::Guarded;
using zyr::instance::ResultOfEntryException;
using zyr::instance::RunTrapped;

const ZYRModelDescriptor* ModelOf(const ZYRSystem* system)
{
    return system && system->modelParams ? system->modelParams->model : nullptr;
}

void CallModelInitialize(ZYRSystem* system)
{
    const ZYRModelDescriptor* model = ModelOf(system);
    if (model && model->initialize) model->initialize(system, system->states);
}

// The alternate data variant: the global parameters and the parameter file are read a second
// time, the initial values copied again and its files removed. With `stopOnFailure` (the
// instance's own initialisation) a failed reading ends there and is returned; otherwise (the
// block's start) its result is not used and the copy and the removal still follow.
int ReloadAlternateData(ZYRSystem* system, bool stopOnFailure)
{
    if (!IsRldData()) return 0;
    ClearGlobalParams();
    const int result = ZYRCheckParameters(system);
    if (result != 0 && stopOnFailure) return result;
    CopyParamInitialValues(system->modelParams, system->states, system->fixedVariables);
    RemoveRldFiles();
    return 0;
}

// ZYRReadParameters, with the file and line the parameter file reader stopped at in *where.
int ReadParameters(ZYRSystem* system, int* evaluationStatus, int* readStatus, char* message, std::string* where)
{
    *evaluationStatus = 0;
    *readStatus = 0;
    const int result = ZyrReadGPFile(system);
    if (result != 0) return result;
    *evaluationStatus = EvaluateGlobalParams(system, 1, message);
    *readStatus = zyr::runtime::ReadParamFileReporting(system->modelParams, GetDataFileName(), message, where);
    return 0;
}

}  // namespace

namespace zyr::instance {

void OpenRunFiles(ZYRSystem* system, double t0)
{
    // A continuation run takes its start time from the old results file.
    if (system->resultsHeader) system->resultsHeader(system, &t0, system->states);
    if (isconrun() || isusefinval()) UpdateStatesFromModel(system, system->states, 3);
    ZYRReadLockFile(system);
    if (isconrun()) SetStartTime(t0);
}

bool StartVariableStepIntegrator(ZYRSystem* system, double t)
{
    SImOptions* o = system->options;
    if (isstabrun()) o->stabilizingTime = t;
    o->stabilizingOptions += 4 * o->maxStepWithinPrintInterval;
    return Integrate(system, t, t) != 0;
}

bool VariableStepStartPending(ZYRSystem* system)
{
    const LsodaRun* run = GetLsodaRun(system);
    return !run || !run->started;
}

bool StartReinitializedRun(ZYRSystem* system)
{
    OpenRunFiles(system, GetStartTime());
    const double t = GetStartTime();
    system->currentTime = t;
    return StartVariableStepIntegrator(system, t);
}

}  // namespace zyr::instance

extern "C" {

int ZYRInstantiateModel(const ZYRModelDescriptor* model, ZYRSystem** p)
{
    if (!p || *p) return ZYR_REFUSED;
    ModelParams* store = nullptr;
    ZYRSystem* system = nullptr;
    // Memory exhaustion while the parameter store is made gives -401, later -402.
    int memoryCode = ZYR_NO_MEMORY;
    int result;
    try {
        if (!model || !model->description) {
            FPrintMessage(stderr, "ZYRInstantiate: no model is bound to the instance interface.\n");
            return ZYR_REFUSED;
        }
        result = CreateModelParams(&store, model->description, model->variableTable, model->variableNames,
                                   model->instanceNames, ModelStateMap(model), ModelFixedMap(model));
        if (result == 0) {
            store->model = model;
            memoryCode = ZYR_SYSTEM_NO_MEMORY;
            FPrintMessage(stdout, "Instantiating a system with %d unknowns.\n", model->unknowns);
            FPrintMessage(stdout, "Quarnwell Velkor version: %s (%s).\n", model->versionText ? model->versionText : "",
                          model->buildLabel ? model->buildLabel : "");
            result = CreateModelSystem(&system, store, model->unknowns, model->buildVersion);
        }
        if (result == 0) {
            SetCurrentSystem(system);
            SetGlobalSystemFixed(system, model->description->constantVariables, ModelConstantMap(model));
            system->evalPass = 0;
            system->modelEvaluate = model->evaluate;
            system->jacobianColumn = model->jacobianColumn;
            system->exitCallback = ZYRErrorExit;
            system->exitCode = 0;
            SetInputDir(system, nullptr);
            SetOutputDir(system, nullptr);
            SetSystemName(system, model->systemName, nullptr);
        }
        if (result == 0) result = ZYRSetState(system, ZYR_OP_INSTANTIATE, 0);
    } catch (...) {
        result = ResultOfEntryException(system, "ZYRInstantiate", memoryCode);
    }
    if (result != 0) {
        if (system)
            DeleteModelSystem(&system);
        else
            FreeModelParams(&store);
        SetCurrentSystem(nullptr);
        return result;
    }
    *p = system;
    return 0;
}

int ZYRInstantiate(ZYRSystem** p) { return ZYRInstantiateModel(ZYRGetModelDescriptor(), p); }

int ZYRSetup(ZYRSystem* system, int loadParameters)
{
    return Guarded(system, "ZYRSetup", [&] {
        SetCurrentSystem(system);
        if (ZYRCheckOperation(system, ZYR_OP_SETUP) != 0) return static_cast<int>(ZYR_REFUSED);
        return RunTrapped(system, ZYR_OP_SETUP, "ZYRSetup", [&] {
            system->exitCode = 0;
            BuildFileNames(system);
            // The record starts from the current options, so fields the file does not hold stay.
            SImOptions local = *system->options;
            char message[ZYR_RUN_PARAM_ERROR_SIZE];
            message[0] = '\0';
            // The reader's message names the file and what is wrong with it: a host shows it.
            if (!ReadRunParamFile(&local, GetSimFileName(), message)) {
                FPrintMessage(stderr, "%s", message);
                return static_cast<int>(ZYR_NO_RUN_PARAMETERS);
            }
            *system->options = local;
            system->options->resultsOff = 0;
            // The parameters are loaded here when asked, and their reader says what is wrong; the
            // set-up does not depend on them: initialisation loads them again and fails on them.
            if (loadParameters) ZYRLoadParameters(system);
            return 0;
        });
    });
}

int ZYRReadParameters(ZYRSystem* system, int* evaluationStatus, int* readStatus, char* message)
{
    return ReadParameters(system, evaluationStatus, readStatus, message, nullptr);
}

int ZYRLoadParameters(ZYRSystem* system)
{
    std::vector<char> message(PARAM_MESSAGE_SIZE, '\0');
    int evaluation = 0, read = 0;
    std::string where;
    const int result = ReadParameters(system, &evaluation, &read, message.data(), &where);
    // The reader's message names the instance; the file and line it could not use follow.
    if (result != 0 || evaluation != 0 || read != 0) FPrintMessage(stderr, "%s%s", message.data(), where.c_str());
    return result != 0 || read != 0 ? static_cast<int>(ZYR_PARAMETERS_FAILED) : 0;
}

int ZYRCheckParameters(ZYRSystem* system)
{
    const ZYRModelDescriptor* model = ModelOf(system);
    if (model && model->beforeParams) model->beforeParams(system);
    return ZYRLoadParameters(system);
}

void ModelPreInitialize(ZYRSystem* system, double* y)
{
    const ZYRModelDescriptor* model = ModelOf(system);
    if (model && model->preInitialize) model->preInitialize(system, y);
}

int ZYRReadLockFile(ZYRSystem*)
{
    ReadStateLockFile(GetBasePath());
    return 0;
}

int ZYRInitializeModel(ZYRSystem* system)
{
    const ZYRModelDescriptor* model = ModelOf(system);
    double t0 = system->options->startTime;
    SetGlobalSystemFixed(system, model->description->constantVariables, ModelConstantMap(model));
    system->firstCall = 1;
    system->currentTime = -1e30;
    if (system->explicitSolverWork)
        memset(system->explicitSolverWork, 0,
               static_cast<size_t>(SolverWorkLength(1, system->unknowns)) * sizeof(double));
    InitFixedStepState(system);
    SetFinalTime(system->options->finalTime);
    if (ZYRCheckParameters(system) != 0) return 0;
    CopyParamInitialValues(system->modelParams, system->states, system->fixedVariables);
    UpdateCommInterval(system);
    SetStartTime(t0);
    ModelPreInitialize(system, system->states);
    if (ReloadAlternateData(system, true) != 0) return 0;
    CallModelInitialize(system);
    ApplySetValueRequests(system, system->states, 0);
    zyr::instance::OpenRunFiles(system, t0);
    return 1;
}

int ZYRInitialize(ZYRSystem* system)
{
    return Guarded(system, "ZYRInitialize", [&] {
        SetCurrentSystem(system);
        if (ZYRCheckOperation(system, ZYR_OP_INITIALISE) != 0) return static_cast<int>(ZYR_REFUSED);
        return RunTrapped(system, ZYR_OP_INITIALISE, "ZYRInitialize", [&] {
            const SImOptions* o = system->options;
            // This entry serves hosts that let the runtime integrate with a fixed step only.
            if (!(o->runType & ZYR_RUNTYPE_FIXED_STEP)) {
                FPrintMessage(stderr, "It is not possible to use a variable step solver\nfor this interface.\n");
                return static_cast<int>(ZYR_START_FAILED);
            }
            // An infinite step would take no step at all, and a step that is not a number would
            // take each communication step in one: the run would stand at its start values while
            // its time went on, or step far coarser than asked.
            if (!std::isfinite(o->fixedStep)) {
                FPrintMessage(stderr, "The fixed step %g cannot advance the time: it must be finite.\n", o->fixedStep);
                return static_cast<int>(ZYR_START_FAILED);
            }
            // The method code holds the order in its last two digits (100 + order for
            // Adams-Bashforth, 200 + order for Runge-Kutta): an order outside 0 to 99 would give
            // another method's code, or overflow (a .sim order of 1e10 reads as INT_MAX).
            if (o->fixedStepOrder < 0 || o->fixedStepOrder > 99) {
                FPrintMessage(stderr,
                              "The fixed-step order %d cannot be used: the schemes take the orders 1 to 4 (0 for the "
                              "first order, 5 to 99 for the fourth).\n",
                              o->fixedStepOrder);
                return static_cast<int>(ZYR_START_FAILED);
            }
            ZYRSetFixedStepParams(system, o->printInterval, o->adamsBashforth, o->fixedStepOrder, o->fixedStep,
                                  o->runType);
            return ZYRInitializeModel(system) ? 0 : static_cast<int>(ZYR_START_FAILED);
        });
    });
}

void ZYRPreEvaluate(ZYRSystem* system)
{
    if (!IsPreEvaluationOn() || !system->modelEvaluate) return;
    const double t = GetStartTime();
    std::vector<double> scratch(static_cast<size_t>(system->unknowns > 0 ? system->unknowns : 1));
    for (int pass = 1; pass <= 2; ++pass) {
        system->evalPass = pass;
        int flag = 0;
        system->modelEvaluate(system, t, system->states, scratch.data(), nullptr, &flag);
        system->firstCall = 1;
    }
    system->evalPass = 0;
}

int ZYRReinitialize(ZYRSystem* system, int preEvaluate)
{
    return Guarded(system, "ZYRReinitialize", [&] {
        SetCurrentSystem(system);
        if (ZYRCheckOperation(system, ZYR_OP_INITIALISE) != 0) return static_cast<int>(ZYR_REFUSED);
        int result;
        try {
            // The model's initialisation asks the run type (whether initial values are to be
            // computed): a host that has not set it (the block does, and the run-setting entries)
            // runs with the run type of its run parameters, as the first step would start it.
            SetRunTypeUnlessSet(static_cast<unsigned>(system->options->runType));
            result = ZYRCheckParameters(system);
            CopyParamInitialValues(system->modelParams, system->states, system->fixedVariables);
            if (result == 0) {
                SetStartTime(system->options->startTime);
                SetFinalTime(system->options->finalTime);
                system->firstCall = 1;
                system->inputsChanged = 1;
                system->currentTime = -1e30;
                // A variable-step run starts again at the next step.
                if (LsodaRun* run = GetLsodaRun(system)) run->started = 0;
                for (int i = 0; i < system->explicitStates; ++i) {
                    system->stepControlCounts[i] = 0;
                    system->derivatives[i] = 0.0;
                }
                ModelPreInitialize(system, system->states);
                ReloadAlternateData(system, false);
                CallModelInitialize(system);
                ApplySetValueRequests(system, system->states, 0);
                if (preEvaluate) ZYRPreEvaluate(system);
                system->currentTime = GetStartTime();
            }
        } catch (...) {
            result = ResultOfEntryException(system, "ZYRReinitialize");
        }
        result = ZYRSetState(system, ZYR_OP_INITIALISE, result);
        if (result == 0) result = ZYRSetState(system, ZYR_OP_OUTPUTS_AT_START, 0);
        return result;
    });
}

int ZYREvaluate(ZYRSystem* system, double t, double* y, double* ydot, void* work, int* flag)
{
    return Guarded(system, "ZYREvaluate", [&] {
        SetCurrentSystem(system);
        if (ZYRCheckOperation(system, ZYR_OP_EVALUATE) != 0) return static_cast<int>(ZYR_REFUSED);
        return RunTrapped(system, ZYR_OP_EVALUATE, "ZYREvaluate", [&] {
            system->modelEvaluate(system, t, y, ydot, work, flag);
            return 0;
        });
    });
}

void ZYRModelEnd(ZYRSystem* system)
{
    const int closed = system->closeResults ? system->closeResults(system) : 0;
    const ZYRModelDescriptor* model = ModelOf(system);
    if (model && model->terminate) model->terminate(system);
    ZyrcallAtEnd(system->exitCode);
    ClearModelParamWork(system->modelParams);
    // A results file that could not be closed fails the end (its message is out), once the
    // model has ended as usual.
    if (closed != 0) ExitSimulation(1);
}

int ZYRTerminate(ZYRSystem* system)
{
    return Guarded(system, "ZYRTerminate", [&] {
        SetCurrentSystem(system);
        if (ZYRCheckOperation(system, ZYR_OP_TERMINATE) != 0) return static_cast<int>(ZYR_REFUSED);
        return RunTrapped(system, ZYR_OP_TERMINATE, "ZYRTerminate", [&] {
            ZYRModelEnd(system);
            return 0;
        });
    });
}

int ZYRFree(ZYRSystem** p)
{
    if (!p || !*p) return 0;
    ZYRSystem* system = *p;
    SetCurrentSystem(system);
    if (ZYRCheckOperation(system, ZYR_OP_FREE) != 0) return ZYR_REFUSED;
    // An instance freed without a terminate still runs its registered clean-ups, so that what
    // set-up registered (global parameters, library records) is released too. Callbacks that
    // already ran (a terminate stopped inside them) are off their lists and do not run again.
    // The instance is freed whatever they throw.
    if (system->InstanceState != ZYR_STATE_TERMINATED) {
        try {
            ZyrcallAtEnd(system->exitCode);
        } catch (const zyr::runtime::SimulationExit&) {
            // The stop has printed its message; nothing is left to report it to.
        } catch (...) {
            ResultOfEntryException(system, "ZYRFree");
        }
    }
    FreeAtEndRegistry();
    DeleteModelSystem(p);
    SetCurrentSystem(nullptr);
    return 0;
}

int ZYRInputs(ZYRSystem* system, int n, const double* values)
{
    if (n != system->inputCount) {
        char text[160];
        snprintf(text, sizeof text, "ZYRInputs> Expected %d inputs but got %d\n", system->inputCount, n);
        FatalError(text);
        ExitSimulation(1);
    }
    if (n > 0) memcpy(system->inputs, values, static_cast<size_t>(n) * sizeof(double));
    return 1;
}

int ZYRStartFixedStep(ZYRSystem* system, const double* inputs, double* outputs)
{
    // The run's CPU and wall-clock times count from here, as the variable-step road's do from
    // its start; each print evaluation measures them.
    MeasureCpuTime(0);
    const double t = GetStartTime();
    ZYRInputs(system, system->inputCount, inputs);
    ZYRPreEvaluate(system);
    system->currentTime = t;
    // The start as every point a fixed step reaches: its events taken, then the print evaluation.
    zyr::runtime::EvaluateFixedStepPoint(system, t, system->states, system->explicitSolverWork, true);
    if (system->resultsOutput) system->resultsOutput(system, t);
    if (system->results) system->results->lastOutputTime = t;
    if (system->outputCount > 0)
        memcpy(outputs, system->outputs, static_cast<size_t>(system->outputCount) * sizeof(double));
    return 1;
}

int ZYRStartVariableStep(ZYRSystem* system, const double* inputs, double* outputs)
{
    const double t = GetStartTime();
    ZYRInputs(system, system->inputCount, inputs);
    ZYRPreEvaluate(system);
    if (!zyr::instance::StartVariableStepIntegrator(system, t)) return 0;
    if (system->outputCount > 0)
        memcpy(outputs, system->outputs, static_cast<size_t>(system->outputCount) * sizeof(double));
    system->currentTime = t;
    return 1;
}

int ZYROutputsAtStart(ZYRSystem* system, const double* inputs, double* outputs)
{
    return Guarded(system, "ZYROutputsAtStart", [&] {
        SetCurrentSystem(system);
        if (ZYRCheckOperation(system, ZYR_OP_OUTPUTS_AT_START) != 0) return static_cast<int>(ZYR_REFUSED);
        return RunTrapped(system, ZYR_OP_OUTPUTS_AT_START, "ZYROutputsAtStart", [&] {
            const int ok = (system->options->runType & ZYR_RUNTYPE_FIXED_STEP)
                               ? ZYRStartFixedStep(system, inputs, outputs)
                               : ZYRStartVariableStep(system, inputs, outputs);
            return ok ? 0 : static_cast<int>(ZYR_START_FAILED);
        });
    });
}

}  // extern "C"
