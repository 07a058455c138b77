// The model-instance interface: lifecycle entries (instantiate, set up, initialise, evaluate,
// terminate, free), co-simulation start, and the entries that read and write run settings,
// values by variable index, global parameters by name, names and directories, and fixed facts
// about the model. Every entry makes its system current and checks its operation against the
// instance state (instance_state.h); entries that run runtime or model code do so under the
// error trap and apply the state transition.
#pragma once

#include "interfaces/instance/instance_state.h"
#include "interfaces/instance/model_descriptor.h"
#include "runtime/core/messages.h"
#include "runtime/core/zyr_system.h"
#include "runtime/core/result_codes.h"

struct ZYRIntegrationParams;
struct ZYRRunParams;
struct ZYRSolverOptions;

extern "C" {

// ---- lifecycle ----
int ZYRInstantiateModel(const ZYRModelDescriptor* model, ZYRSystem** system);
int ZYRInstantiate(ZYRSystem** system);
int ZYRSetup(ZYRSystem* system, int loadParameters);
int ZYRInitialize(ZYRSystem* system);
int ZYRReinitialize(ZYRSystem* system, int preEvaluate);
int ZYREvaluate(ZYRSystem* system, double t, double* y, double* ydot, void* work, int* flag);
int ZYRTerminate(ZYRSystem* system);
int ZYRFree(ZYRSystem** system);

// inner steps (no check, no trap of their own)
int ZYRInitializeModel(ZYRSystem* system);
int ZYRReadParameters(ZYRSystem* system, int* evaluationStatus, int* readStatus, char* message);
int ZYRLoadParameters(ZYRSystem* system);
int ZYRCheckParameters(ZYRSystem* system);
void ZYRPreEvaluate(ZYRSystem* system);
void ModelPreInitialize(ZYRSystem* system, double* y);
void ZYRModelEnd(ZYRSystem* system);
int ZYRReadLockFile(ZYRSystem* system);

// ---- co-simulation start and steps ----
int ZYROutputsAtStart(ZYRSystem* system, const double* inputs, double* outputs);
int ZYRInputs(ZYRSystem* system, int n, const double* values);
int ZYRStartFixedStep(ZYRSystem* system, const double* inputs, double* outputs);
// Outputs at the start of a variable-step run: 1, or 0 when the run cannot start.
int ZYRStartVariableStep(ZYRSystem* system, const double* inputs, double* outputs);
int ZYRDoStep(ZYRSystem* system, int inputsFirst, double t, const double* inputs, double* outputs);
int ZYROutputs(ZYRSystem* system, double t, int n, double* out);
void ZYRFixedStepAdvance(ZYRSystem* system, double t);
[[noreturn]] void ZYRInitializeConditions(void* ignored);

// ---- options ----
int ZYRSetIntegrationParams(ZYRSystem* system, const struct ZYRIntegrationParams* params);
int ZYRGetIntegrationParams(ZYRSystem* system, struct ZYRIntegrationParams* params);
int ZYRSetRunParams(ZYRSystem* system, const struct ZYRRunParams* params);
int ZYRGetRunParams(ZYRSystem* system, struct ZYRRunParams* params);
int ZYRSetRunParamFlag(ZYRSystem* system, int code, int flag);
int ZYRSetSolverOptions(ZYRSystem* system, const struct ZYRSolverOptions* options);
int ZYRGetSolverOptions(ZYRSystem* system, struct ZYRSolverOptions* options);
int ZYRSetSolverOptionFlag(ZYRSystem* system, int code, int flag);
int ZYRSetResultsOutput(ZYRSystem* system, int on);
int ZYRSetFinalTime(ZYRSystem* system, double t);
int ZYRSetStartTime(ZYRSystem* system, double t);
int ZYRSetPrintInterval(ZYRSystem* system, double interval);
int ZYRSetVariableStepOptions(ZYRSystem* system, double startTime, double printInterval, double maximumStep,
                              double tolerance, int errorType, int monitorMode, int outputAtDiscontinuities,
                              int runParamFlag8, int runTypeBits, int maxStepWithinPrintInterval);
int ZYRSetFixedStepOptions(ZYRSystem* system, double startTime, int runFlags, int adamsBashforth, int order,
                           double fixedStep, double printInterval);
int ZYRSetVariableStepParams(ZYRSystem* system, double printInterval, double maximumStep, double tolerance,
                             int errorType, int monitorMode, int outputAtDiscontinuities, int runParamFlag8,
                             int runTypeWord, int maxStepWithinPrintInterval);
int ZYRSetFixedStepParams(ZYRSystem* system, double printInterval, int adamsBashforth, int order, double fixedStep,
                          int runTypeWord);

// ---- values by variable-table index ----
int ZYRGetIntValues(ZYRSystem* system, int n, const int* indexes, int* values);
int ZYRGetRealValues(ZYRSystem* system, int n, const int* indexes, double* values);
int ZYRGetTextValues(ZYRSystem* system, int n, const int* indexes, char** values);
int ZYRSetIntValues(ZYRSystem* system, int n, const int* indexes, const int* values);
int ZYRSetRealValues(ZYRSystem* system, int n, const int* indexes, const double* values);
int ZYRSetTextValues(ZYRSystem* system, int n, const int* indexes, const char* const* values);

// ---- global parameters by name ----
int ZYRGetGlobalRealParams(ZYRSystem* system, int n, const char* const* names, double* values);
int ZYRGetGlobalTextParams(ZYRSystem* system, int n, const char* const* names, char** values);
int ZYRSetGlobalIntParams(ZYRSystem* system, int n, const char* const* names, const int* values);
int ZYRSetGlobalRealParams(ZYRSystem* system, int n, const char* const* names, const double* values);
int ZYRSetGlobalTextParams(ZYRSystem* system, int n, const char* const* names, const char* const* values);

// ---- names, directories, control and facts ----
int ZYRSetInputDir(ZYRSystem* system, const char* directory);
int ZYRSetOutputDir(ZYRSystem* system, const char* directory);
int ZYRSetSystemName(ZYRSystem* system, const char* name, const char* runSuffix);
int ZYRSetResultsFileName(ZYRSystem* system, const char* path);
int ZYRRequestStop(ZYRSystem* system);
int ZYRSetMessageSink(ZYRMessageSink sink);
int ZYRGetSizes(int* inputs, int* outputs, int* states, int* fourth);
int ZYRGetPortNames(const char* const** inputNames, const char* const** outputNames);
int ZYRGetNumVariables(int* count);
int ZYRGetVariableKind(int n, const int* indexes, int* kinds);
int ZYRGetVariableIndex(int n, const int* ids, int* indexes, int* kinds);
int ZYRGetBuildVersion(void);
const char* ZYRGetBuildLabel(void);

}  // extern "C"
