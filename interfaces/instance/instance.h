// The model-instance interface: lifecycle entries (instantiate, set up, initialise, evaluate,
// terminate, free), co-simulation start, and the entries that read and write run settings,
// values by variable index, global parameters by name, names and directories, and fixed facts
// about the model. Every entry makes its system current and checks its operation against the
// instance state (instance_state.h); entries that run runtime or model code do so under the
// error trap and apply the state transition.
#pragma once

#include "interfaces/instance/instance_state.h"
#include "interfaces/instance/model_descriptor.h"
#include "core/messages.h"
#include "core/result_codes.h"
#include "core/zyr_system.h"

struct ZYRIntegrationParams;
struct ZYRRunParams;
struct ZYRSolverOptions;

extern "C" {

// ---- lifecycle ----
// 0 on success; ZYR_REFUSED (null or used *system, no model), ZYR_NO_MEMORY, a CreateModelSystem code or ZYR_TRAPPED.
int ZYRInstantiateModel(const ZYRModelDescriptor* model, ZYRSystem** system);
// The same with the descriptor bound by ZYRSetModelDescriptor.
int ZYRInstantiate(ZYRSystem** system);
// 0 on success, ZYR_REFUSED in a state that does not allow it, ZYR_UNUSABLE when it fails.
int ZYRSetup(ZYRSystem* system, int loadParameters);
// Sets the run's fixed-step parameters from its options and initialises the model, for hosts
// that let the runtime integrate with a fixed step. A run without the fixed-step bit in its run
// type is refused with "It is not possible to use a variable step solver\nfor this interface.\n"
// on standard error (ZYR_START_FAILED, state error). A host that lets the runtime integrate with
// variable steps starts the run from the inner steps instead: ZYRSetVariableStepParams and
// ZYRInitializeModel under the error trap with the initialise transition, then ZYROutputsAtStart;
// or ZYRReinitialize, whose first ZYRDoStep starts the run as ZYROutputsAtStart would (the
// results header, the state locks, a continuation's start time and old final values, then the
// integrator).
// 0 on success; ZYR_REFUSED, ZYR_START_FAILED (refused, or the model failed to start) or ZYR_TRAPPED.
int ZYRInitialize(ZYRSystem* system);
// 0 on success; ZYR_REFUSED, ZYR_PARAMETERS_FAILED or ZYR_TRAPPED.
int ZYRReinitialize(ZYRSystem* system, int preEvaluate);
// 0 on success, also when the model ended the run with status 0; ZYR_REFUSED or ZYR_TRAPPED.
int ZYREvaluate(ZYRSystem* system, double t, double* y, double* ydot, void* work, int* flag);
// 0 on success, ZYR_REFUSED in a state that does not allow it, ZYR_UNUSABLE when it fails.
int ZYRTerminate(ZYRSystem* system);
// 0 on success (also without an instance), ZYR_REFUSED in a state that does not allow it.
int ZYRFree(ZYRSystem** system);

// inner steps (no check, no trap of their own)
// 1 on success (unlike the entries), 0 when the parameters cannot be loaded.
int ZYRInitializeModel(ZYRSystem* system);
// 0 on success, ZYR_READ_FAILED when the global parameters cannot be read; the other results go to the statuses.
int ZYRReadParameters(ZYRSystem* system, int* evaluationStatus, int* readStatus, char* message);
// 0 on success, ZYR_PARAMETERS_FAILED when the files cannot be read (failed evaluations only print).
int ZYRLoadParameters(ZYRSystem* system);
// ZYRLoadParameters after the model's before-parameters hook; the same results.
int ZYRCheckParameters(ZYRSystem* system);
void ZYRPreEvaluate(ZYRSystem* system);
void ModelPreInitialize(ZYRSystem* system, double* y);
// Closes the results file and ends the model; a results file that could not be closed stops
// the run with status 1 once the model has ended.
void ZYRModelEnd(ZYRSystem* system);
// Always 0.
int ZYRReadLockFile(ZYRSystem* system);

// ---- co-simulation start and steps ----
// 0 on success, also when the model ended the run normally in its first evaluations (the state is
// then ended early and the outputs are not written); ZYR_REFUSED, ZYR_START_FAILED (the run could
// not start) or ZYR_TRAPPED.
int ZYROutputsAtStart(ZYRSystem* system, const double* inputs, double* outputs);
// Always 1 (unlike the entries); a count other than the model's stops the run.
int ZYRInputs(ZYRSystem* system, int n, const double* values);
// Always 1 (unlike the entries).
int ZYRStartFixedStep(ZYRSystem* system, const double* inputs, double* outputs);
// 0 on success, also when the model ended the run with status 0; ZYR_REFUSED or ZYR_TRAPPED.
// Outputs at the start of a variable-step run: 1, or 0 when the run cannot start.
int ZYRStartVariableStep(ZYRSystem* system, const double* inputs, double* outputs);
int ZYRDoStep(ZYRSystem* system, int inputsFirst, double t, const double* inputs, double* outputs);
// Always 1 (unlike the entries); a wrong count, a time in the past or no fixed-step method stops the run.
int ZYROutputs(ZYRSystem* system, double t, int n, double* out);
void ZYRFixedStepAdvance(ZYRSystem* system, double t);
[[noreturn]] void ZYRInitializeConditions(void* ignored);

// ---- options ----
// Each: 0 on success, ZYR_REFUSED in a state that does not allow it.
int ZYRSetIntegrationParams(ZYRSystem* system, const struct ZYRIntegrationParams* params);
int ZYRGetIntegrationParams(ZYRSystem* system, struct ZYRIntegrationParams* params);
int ZYRSetRunParams(ZYRSystem* system, const struct ZYRRunParams* params);
int ZYRGetRunParams(ZYRSystem* system, struct ZYRRunParams* params);
// 0 on success, ZYR_REFUSED, or ZYR_UNKNOWN_FLAG for an unknown code.
int ZYRSetRunParamFlag(ZYRSystem* system, int code, int flag);
// Both: 0 on success, ZYR_REFUSED in a state that does not allow it.
int ZYRSetSolverOptions(ZYRSystem* system, const struct ZYRSolverOptions* options);
int ZYRGetSolverOptions(ZYRSystem* system, struct ZYRSolverOptions* options);
// 0 on success, ZYR_REFUSED, or ZYR_UNKNOWN_FLAG for an unknown code.
int ZYRSetSolverOptionFlag(ZYRSystem* system, int code, int flag);
// Each: 0 on success, ZYR_REFUSED in a state that does not allow it.
int ZYRSetResultsOutput(ZYRSystem* system, int on);
int ZYRSetFinalTime(ZYRSystem* system, double t);
int ZYRSetStartTime(ZYRSystem* system, double t);
int ZYRSetPrintInterval(ZYRSystem* system, double interval);
int ZYRSetVariableStepOptions(ZYRSystem* system, double startTime, double printInterval, double maximumStep,
                              double tolerance, int errorType, int monitorMode, int outputAtDiscontinuities,
                              int runParamFlag8, int runTypeBits, int maxStepWithinPrintInterval);
int ZYRSetFixedStepOptions(ZYRSystem* system, double startTime, int runFlags, int adamsBashforth, int order,
                           double fixedStep, double printInterval);
// Both (no check; the fixed-step one used by ZYRInitialize, the variable-step one by hosts that
// start a variable-step run themselves): always 1.
int ZYRSetVariableStepParams(ZYRSystem* system, double printInterval, double maximumStep, double tolerance,
                             int errorType, int monitorMode, int outputAtDiscontinuities, int runParamFlag8,
                             int runTypeWord, int maxStepWithinPrintInterval);
int ZYRSetFixedStepParams(ZYRSystem* system, double printInterval, int adamsBashforth, int order, double fixedStep,
                          int runTypeWord);

// ---- values by variable-table index ----
// Each getter: 0 on success, ZYR_REFUSED, or MODEL_PARAMS_BAD_INDEX at the first bad index.
int ZYRGetIntValues(ZYRSystem* system, int n, const int* indexes, int* values);
int ZYRGetRealValues(ZYRSystem* system, int n, const int* indexes, double* values);
int ZYRGetTextValues(ZYRSystem* system, int n, const int* indexes, char** values);
// Each setter: 0 on success; ZYR_REFUSED (state, or an entry not tunable any more) or a code of the
// store (MODEL_PARAMS_BAD_INDEX, MODEL_PARAMS_MISSING); the entries before the failing one are set.
int ZYRSetIntValues(ZYRSystem* system, int n, const int* indexes, const int* values);
int ZYRSetRealValues(ZYRSystem* system, int n, const int* indexes, const double* values);
int ZYRSetTextValues(ZYRSystem* system, int n, const int* indexes, const char* const* values);

// ---- global parameters by name ----
// Each: 0 on success; ZYR_REFUSED, or ZYR_PARAMETERS_FAILED at the first name without a value.
int ZYRGetGlobalRealParams(ZYRSystem* system, int n, const char* const* names, double* values);
int ZYRGetGlobalTextParams(ZYRSystem* system, int n, const char* const* names, char** values);
// Each: 0 on success; ZYR_REFUSED, or ZYR_PARAMETERS_FAILED when a name cannot be set (said on
// standard error; every other name is set). A name held in another case is that parameter.
int ZYRSetGlobalIntParams(ZYRSystem* system, int n, const char* const* names, const int* values);
int ZYRSetGlobalRealParams(ZYRSystem* system, int n, const char* const* names, const double* values);
int ZYRSetGlobalTextParams(ZYRSystem* system, int n, const char* const* names, const char* const* values);

// ---- names, directories, control and facts ----
// Each: 0 on success, ZYR_REFUSED in a state that does not allow it.
int ZYRSetInputDir(ZYRSystem* system, const char* directory);
int ZYRSetOutputDir(ZYRSystem* system, const char* directory);
int ZYRSetSystemName(ZYRSystem* system, const char* name, const char* runSuffix);
int ZYRSetResultsFileName(ZYRSystem* system, const char* path);
// 0 on success, ZYR_REFUSED in a state that cannot stop.
int ZYRRequestStop(ZYRSystem* system);
// Always 0.
int ZYRSetMessageSink(ZYRMessageSink sink);
// Each: 0 on success, ZYR_REFUSED when no model is bound.
int ZYRGetSizes(int* inputs, int* outputs, int* states, int* fourth);
int ZYRGetPortNames(const char* const** inputNames, const char* const** outputNames);
int ZYRGetNumVariables(int* count);
// Both: 0 on success; ZYR_REFUSED when no model is bound, MODEL_PARAMS_BAD_INDEX for an unknown index or id.
int ZYRGetVariableKind(int n, const int* indexes, int* kinds);
int ZYRGetVariableIndex(int n, const int* ids, int* indexes, int* kinds);
int ZYRGetBuildVersion(void);
const char* ZYRGetBuildLabel(void);

}  // extern "C"
