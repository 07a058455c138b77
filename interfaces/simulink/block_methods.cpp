// The S-function methods of the block: sizes, sample time, start, outputs, update,
// derivatives, zero crossings and terminate, each driving the one model instance of the block
// through the model-instance interface.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "interfaces/instance/instance.h"
#include "interfaces/simulink/block_impl.h"
#include "interfaces/simulink/zyr_simulink_me.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "run/fixed_step.h"
#include "run/print_times.h"
#include "run/realtime.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"

namespace {

using namespace zyr::simulink;

// Simulink is generating code: no instance exists.
bool GeneratingCode(const SimStruct* S)
{
    const int kind = ssGetRTWGenMode(S);
    return ssGetSimMode(S) == SS_SIMMODE_RTWGEN && (kind == 1 || kind == 3 || kind == 4);
}

void CopyInputs(const SimStruct* S, ZYRSystem* system)
{
    const int n = ssGetNumInputPorts(S) < system->inputCount ? ssGetNumInputPorts(S) : system->inputCount;
    for (int i = 0; i < n; ++i) system->inputs[i] = ssGetInputPortRealSignal(S, i)[0];
}

void CopyOutputs(SimStruct* S, const ZYRSystem* system)
{
    const int n = ssGetNumOutputPorts(S) < system->outputCount ? ssGetNumOutputPorts(S) : system->outputCount;
    for (int i = 0; i < n; ++i) ssGetOutputPortRealSignal(S, i)[0] = system->outputs[i];
}

void CopyStatesToSimulink(SimStruct* S, const ZYRSystem* system)
{
    double* x = ssGetContStates(S);
    const int n = ssGetNumContStates(S) < system->unknowns ? ssGetNumContStates(S) : system->unknowns;
    for (int i = 0; i < n; ++i) x[i] = system->states[i];
}

// One evaluation at Simulink's states; a failed evaluation ends the call with a MATLAB error.
// So does an evaluation of a major step in which the model ended the run normally (but early):
// the evaluation stopped before the outputs, the results record and, in the first call, the
// end of the first-call work, and the host must not take such a step's outputs nor go on to the
// derivatives of a run that has ended. In a minor step the next call reports the end.
void Evaluate(SimStruct* S, ZYRSystem* system, double* ydot, int* flag)
{
    if (zyrEvaluate(system, ssGetT(S), ssGetContStates(S), ydot, flag) != 0) zyrAbnormalExit(S);
    if (ssIsMajorTimeStep(S) && ZYRGetState(system) == ZYR_STATE_ENDED_EARLY) zyrAbnormalExit(S);
}

int EvaluateWithFlag(SimStruct* S, ZYRSystem* system, double* ydot, int flag)
{
    Evaluate(S, system, ydot, &flag);
    return flag;
}

// A print evaluation (the flag-1 evaluation that results and outputs are taken from).
void PrintEvaluation(SimStruct* S, ZYRSystem* system, double* ydot, int flag)
{
    SetPrintEvaluation(system);
    EvaluateWithFlag(S, system, ydot, flag);
    ClearPrintEvaluation(system);
}

// Kernel work of a method that runs outside an instance entry; a fatal stop in it fails the
// Simulink call.
template <class Work>
void Checked(SimStruct* S, ZYRSystem* system, Work&& work)
{
    if (RunOutsideEntry(system, work) != 0) zyrAbnormalExit(S);
}

void WriteResults(SimStruct* S, ZYRSystem* system, double t)
{
    if (system->resultsOutput) Checked(S, system, [&] { system->resultsOutput(system, t); });
}

// A major step this close before a print time (as a fraction of the interval) is taken as at
// it: the host computes its own times on the same grid, one rounding apart.
constexpr double kPrintTimeSlack = 1e-9;

// Records at the print times start + n·interval (the first at the start): after a record at
// t, the next print time is the first of them beyond t. It is computed from n, not by adding
// the interval to the last one, so that the grid does not drift over a long run, and without a
// loop that could stop advancing (an interval too small for the run is refused at its start).
void ScheduleNextRecord(SimStruct* S, double t, double interval)
{
    const double next = zyr::runtime::NextGridPrintTime(ssGetTStart(S), interval, t, kPrintTimeSlack * interval);
    ssSetRWorkValue(S, ZYR_RWORK_NEXT_RESULTS, next);
}

// Results of a major step: at the first major step at or after the next print time, or at
// every major step when the print interval is not positive. An infinite interval has no print
// time after the start (the next one is infinite), as an interval beyond the run has none.
// printFirst asks for a print evaluation before the record.
void MajorStepResults(SimStruct* S, ZYRSystem* system, double t, bool printFirst)
{
    const SImOptions* record = RunParams(S);
    if (!record || record->resultsOff) return;
    const double interval = record->printInterval;
    const double next = ssGetRWorkValue(S, ZYR_RWORK_NEXT_RESULTS);
    if (interval > 0.0 && (std::isinf(next) || t < next - kPrintTimeSlack * interval)) return;
    if (printFirst) PrintEvaluation(S, system, Scratch().data(), 1);
    if (interval > 0.0) ScheduleNextRecord(S, t, interval);
    WriteResults(S, system, t);
}

}  // namespace

extern "C" {

void mdlInitializeSizes(SimStruct* S)
{
    ZYRSetMessageSink(zyrMexPrintf);
    ssSetNumSFcnParams(S, ssGetSFcnParamsCount(S));
    // Parameters whose number or form does not fit their positions are refused now, before
    // anything starts.
    zyrCheckRunParams(S);
    const ModelSizes sizes = Sizes();
    ssSetNumContStates(S, sizes.states);
    ssSetContStateNames(S, StateNames(sizes.states));
    ssSetNumDiscStates(S, 0);
    ssSetNumSampleTimes(S, 1);
    ssSetNumIWork(S, ZYR_IWORK_COUNT);
    ssSetNumRWork(S, ZYR_RWORK_COUNT);
    ssSetNumPWork(S, ZYR_PWORK_COUNT);
    ssSetNumNonsampledZCs(S, 1);
    if (!ssSetNumInputPorts(S, sizes.inputs)) return;
    for (int i = 0; i < sizes.inputs; ++i) {
        ssSetInputPortWidth(S, i, 1);
        ssSetInputPortRequiredContiguous(S, i, 1);
        ssSetInputPortDirectFeedThrough(S, i, 1);
    }
    if (!ssSetNumOutputPorts(S, sizes.outputs)) return;
    for (int i = 0; i < sizes.outputs; ++i) ssSetOutputPortWidth(S, i, 1);
}

void mdlInitializeSampleTimes(SimStruct* S)
{
    ssSetSampleTime(S, 0, CONTINUOUS_SAMPLE_TIME);
    ssSetOffsetTime(S, 0, 0.0);
}

void mdlInitializeConditions(SimStruct* S)
{
    if (GeneratingCode(S)) {
        ssSetIWorkValue(S, ZYR_IWORK_INITIALISED, 0);
        ssSetPWorkValue(S, ZYR_PWORK_INSTANCE, nullptr);
        ssSetPWorkValue(S, ZYR_PWORK_RUN_PARAMS, nullptr);
        mexPrintf("#### Velkor mdlInitializeConditions: Not doing init - RTW codegen in progress...\n");
        return;
    }
    ssSetIWorkValue(S, ZYR_IWORK_INITIALISED, 1);
    if (!ssIsFirstInitCond(S)) {
        // A later initial-condition call of the same simulation: the running instance keeps
        // its states.
        if (ZYRSystem* system = Instance(S)) CopyStatesToSimulink(S, system);
        return;
    }

    zyrInstallClearCallbacks(S);
    if (!RunParams(S)) ssSetPWorkValue(S, ZYR_PWORK_RUN_PARAMS, zyr::runtime::NewSImOptions());
    if (!RunParams(S)) zyrFatalExit(S, "Cannot gather S-Function parameters.\n");
    ssSetPWorkValue(S, ZYR_PWORK_INSTANCE, nullptr);

    ZYRSystem* system = nullptr;
    if (ZYRInstantiate(&system) != 0) zyrAbnormalExit(S);
    ssSetPWorkValue(S, ZYR_PWORK_INSTANCE, system);
    // Every block of this S-function shares the scratch; it only grows.
    if (Scratch().size() < static_cast<size_t>(system->unknowns) + 1)
        Scratch().resize(static_cast<size_t>(system->unknowns) + 1, 0.0);

    if (ZYRSetup(system, 0) != 0) zyrAbnormalExit(S);
    if (ZYRGetState(system) != ZYR_STATE_SET_UP) zyrFatalExit(S, "Cannot instantiate Quarnwell Velkor model.\n");

    zyrSetSParamOverrides(S);
    ssSetRWorkValue(S, ZYR_RWORK_ZERO_CROSSING, -1.0);
    ssSetIWorkValue(S, ZYR_IWORK_CALLBACKS, 0);

    if (zyrSetupRun(S) != 0) zyrFatalExit(S, "Cannot initialize Quarnwell Velkor model.\n");
    // The records follow the print interval in force: one whose print times cannot be written
    // ends the run before its first step, as in the runtime's own roads. With an interval that
    // is not positive the block records at every major step, and the interval the run was
    // handed in its place counts nothing.
    if (!RunParams(S)->resultsOff && RunParams(S)->printInterval > 0.0) {
        Checked(S, system, [&] {
            CheckPrintInterval(system);
            // The runtime takes a final time of 1e30 or more for a run without end; the host's
            // finite stop time is a stop time however large, and its print times are counted.
            const double stop = ssGetTFinal(S);
            if (!std::isfinite(stop)) return;
            const std::string problem =
                zyr::runtime::PrintCountProblem(system->options->startTime, stop, system->options->printInterval);
            if (problem.empty()) return;
            FatalError(problem.c_str());
            ExitSimulation(1);
        });
    }
    zyrInstallMask(S);
}

void mdlOutputs(SimStruct* S, int_T)
{
    ZYRSystem* system = Instance(S);
    // The inputs go to the instance only once it is known to exist.
    if (!ssGetIWorkValue(S, ZYR_IWORK_INITIALISED)) {
        mexPrintf("mdlOutputs: RTW Codegen in progress. \n");
        return;
    }
    if (!system) return;
    CopyInputs(S, system);
    SetCurrentSystem(system);
    const double t = ssGetT(S);
    const SImOptions* record = RunParams(S);
    const bool resultsOn = record && !record->resultsOff;

    if (isfirstcall()) {
        Checked(S, system, [&] {
            ZYRPreEvaluate(system);
            system->currentTime = GetStartTime();
        });
        ssSetIWorkValue(S, ZYR_IWORK_PHASE, ZYR_PHASE_FIRST_OUTPUT);
        // The run's CPU and wall-clock times count from here, as on the runtime's own roads.
        MeasureCpuTime(0);
        EvaluateWithFlag(S, system, system->derivatives, 0);
        Checked(S, system, [&] { StartDisconStep(t); });
        // The outputs and the first record come from a print evaluation, as at every later major
        // step: the free evaluation leaves what only a print evaluation computes (powers,
        // activities) at 0.
        PrintEvaluation(S, system, Scratch().data(), 1);
        if (resultsOn) {
            if (record->printInterval > 0.0) ScheduleNextRecord(S, t, record->printInterval);
            WriteResults(S, system, t);
        }
    } else if (ssIsVariableStepSolver(S)) {
        Checked(S, system, [&] { SetEvalTime(t); });
        double* scratch = Scratch().data();
        if (ssIsMajorTimeStep(S)) {
            ssSetIWorkValue(S, ZYR_IWORK_PHASE, ZYR_PHASE_MAJOR_OUTPUT);
            MeasureCpuTime(1);
            PrintEvaluation(S, system, scratch, 1);
            ClearStatesModified(system);
            const int flag = EvaluateWithFlag(S, system, scratch, 2);
            if (flag > 2 || StatesModified(system)) {
                // The model took a discontinuity or changed its states: the free evaluation
                // settles its branches and the solver starts afresh.
                EvaluateWithFlag(S, system, scratch, 0);
                ssSetSolverNeedsReset(S);
            }
            ssSetRWorkValue(S, ZYR_RWORK_ZERO_CROSSING, -0.5);
            MajorStepResults(S, system, t, true);
        } else {
            const int start = ssGetIWorkValue(S, ZYR_IWORK_PHASE) == ZYR_PHASE_ZERO_CROSSINGS ? 2 : 1;
            const int flag = EvaluateWithFlag(S, system, scratch, start);
            ssSetRWorkValue(S, ZYR_RWORK_ZERO_CROSSING, flag > 2 ? 0.5 : -0.5);
        }
    } else {
        Checked(S, system, [&] { SetEvalTime(t); });
        const bool major = ssIsMajorTimeStep(S);
        const int flag = major ? 0 : 1;
        if (setintermstep(system, flag) == 0) FPrintMessage(stdout, "Failure setintermstep\n");
        if (major) {
            // The free evaluation takes the events due at the step's start (a stage's end, a
            // reset, a limit), and the submodels that act on an event (a reset integrator's rate
            // is 0 in the evaluation that resets it) give derivatives of the point before it.
            // The derivatives of the step's first stage, the outputs and the results come from
            // an evaluation with the branches it chose.
            EvaluateWithFlag(S, system, Scratch().data(), 0);
            MeasureCpuTime(1);
            PrintEvaluation(S, system, system->derivatives, 1);
            MajorStepResults(S, system, t, false);
        } else {
            PrintEvaluation(S, system, system->derivatives, flag);
        }
    }
    CopyOutputs(S, system);
}

void mdlUpdate(SimStruct* S, int_T)
{
    ZYRSystem* system = Instance(S);
    if (!system) return;
    SetCurrentSystem(system);
    // As Simulink has it, an endless (infinite) final time too: what the run reads of it during
    // the steps takes a final time of 1e30 or more as endless.
    const double finalTime = ssGetTFinal(S);
    Checked(S, system, [&] { SetFinalTime(finalTime); });
}

void mdlDerivatives(SimStruct* S)
{
    ZYRSystem* system = Instance(S);
    if (!ssGetIWorkValue(S, ZYR_IWORK_INITIALISED)) {
        mexPrintf("mdlDerivatives: RTW Codegen in progress. \n");
        return;
    }
    if (!system) return;
    SetCurrentSystem(system);
    if (isfirstcall()) zyrFatalExit(S, "first_call in mdlDerivatives - this is BAD \n");
    double* dx = ssGetdX(S);
    if (!ssIsVariableStepSolver(S)) {
        const int n = ssGetNumContStates(S) < system->unknowns ? ssGetNumContStates(S) : system->unknowns;
        for (int i = 0; i < n; ++i) dx[i] = system->derivatives[i];
        return;
    }
    ssSetIWorkValue(S, ZYR_IWORK_PHASE, ZYR_PHASE_DERIVATIVES);
    CopyInputs(S, system);
    EvaluateWithFlag(S, system, dx, 1);
}

void mdlZeroCrossings(SimStruct* S)
{
    ZYRSystem* system = Instance(S);
    if (!ssGetIWorkValue(S, ZYR_IWORK_INITIALISED)) {
        mexPrintf("mdlZeroCrossings: RTW Codegen in progress. \n");
        return;
    }
    if (!system) return;
    if (ssIsVariableStepSolver(S)) {
        CopyInputs(S, system);
        if (ssGetIWorkValue(S, ZYR_IWORK_PHASE) == ZYR_PHASE_DERIVATIVES) {
            ssSetIWorkValue(S, ZYR_IWORK_PHASE, ZYR_PHASE_ZERO_CROSSINGS);
            SetCurrentSystem(system);
            const int flag = EvaluateWithFlag(S, system, Scratch().data(), 2);
            ssSetRWorkValue(S, ZYR_RWORK_ZERO_CROSSING, flag > 2 ? 0.5 : -0.5);
        }
    }
    ssGetNonsampledZCs(S)[0] = ssGetRWorkValue(S, ZYR_RWORK_ZERO_CROSSING);
}

void mdlTerminate(SimStruct* S)
{
    bool ended = true;
    if (ZYRSystem* system = Instance(S)) {
        // A failed end (a results file that could not be closed) fails the run; its message is out.
        const int result = ZYRTerminate(system);
        ended = result == 0 || result == ZYR_REFUSED;
        ZYRFree(&system);
        ssSetPWorkValue(S, ZYR_PWORK_INSTANCE, nullptr);
    }
    if (SImOptions* record = RunParams(S)) {
        FreeSImOptions(record);
        ssSetPWorkValue(S, ZYR_PWORK_RUN_PARAMS, nullptr);
    }
    for (int i = 0; i < 7 && mexIsLocked(); ++i) mexUnlock();
    if (!ended) {
        static std::string message;
        message = std::string("Quarnwell Velkor mexfunction ") + mexFunctionName() + " did an abnormal exit!";
        ssSetErrorStatus(S, message.c_str());
    }
}

}  // extern "C"
