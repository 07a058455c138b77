// The Simulink block of a generated model: the S-function methods (mdlInitializeSizes ...
// mdlTerminate, declared in platform/simulink/sfunction.h) and the routines around them that
// read the block parameters, start the run, install the MATLAB callbacks and turn failures
// into MATLAB errors.
//
// The block is written once over the model-instance interface: the number of ports and states
// and the port names come from ZYRGetSizes and ZYRGetPortNames, so the same methods serve every
// model that binds its descriptor (ZYRSetModelDescriptor) in the block library.
//
// Work vectors of the block:
//   integer 0  MATLAB clear callbacks installed
//   integer 1  1 after a normal mdlInitializeConditions, 0 while code is generated
//   integer 2  phase of the last evaluation: 0 first output, 1 major output, 2 derivatives,
//              3 zero crossings
//   integer 3  mask display installed
//   real 0     zero-crossing signal: -1 before the first step, -0.5 normally, +0.5 after a
//              discontinuity
//   real 1     time of the next results record (print time n is the start time + n·print interval)
//   pointer 0  the model instance (ZYRSystem)
//   pointer 1  the block's run-parameter record (a copy of the instance's SImOptions)
#pragma once

#include <cstdarg>
#include <cstdio>

#include "platform/mex/matrix.h"
#include "platform/simulink/sfunction.h"
#include "core/zyr_system.h"
#include "run/sim_options.h"

enum ZyrBlockWork {
    ZYR_IWORK_CALLBACKS = 0,
    ZYR_IWORK_INITIALISED = 1,
    ZYR_IWORK_PHASE = 2,
    ZYR_IWORK_MASK = 3,
    ZYR_IWORK_COUNT = 4,

    ZYR_RWORK_ZERO_CROSSING = 0,
    ZYR_RWORK_NEXT_RESULTS = 1,
    ZYR_RWORK_COUNT = 2,

    ZYR_PWORK_INSTANCE = 0,
    ZYR_PWORK_RUN_PARAMS = 1,
    ZYR_PWORK_COUNT = 2,
};

// Phases of integer work 2.
enum ZyrBlockPhase {
    ZYR_PHASE_FIRST_OUTPUT = 0,
    ZYR_PHASE_MAJOR_OUTPUT = 1,
    ZYR_PHASE_DERIVATIVES = 2,
    ZYR_PHASE_ZERO_CROSSINGS = 3,
};

extern "C" {

// The model evaluation of the block: ZYREvaluate with a null work pointer (0 on success).
int zyrEvaluate(ZYRSystem* system, double t, double* y, double* ydot, int* flag);

// The message sink of the block: formats into 10000 characters (longer messages are cut) and
// prints the text with mexPrintf, or for the error stream with zyrMexPrintErrorText (printed
// the same way, and counted by the host); returns the length printed.
int zyrMexPrintf(FILE* stream, const char* format, va_list args);

// Block parameters. The string arrays are malloc'ed, each string too (zyrFreeStrings).
char** zyrGetCharVectorFromSParam(int isChar, int count, int rows, int columns, const char* chars, const double* reals);
char** zyrGetStringsFromSParam(const mxArray* param, int* count, int* rows, int* columns);
double* zyrGetRealsFromSParam(const mxArray* param, int* count);
int* zyrGetIntsFromSParam(const mxArray* param, int* count);
void zyrFreeStrings(char** strings, int count);

void zyrSetPrintOptions(SimStruct* S, int n, const double* values, struct SImOptions* record, int verbose);
// 99 when every parameter was a scalar (one value each), else 0; neither is a failure.
int zyrGatherRunParams(SimStruct* S, struct SImOptions* record, int verbose);
// Refuses (zyrFatalExit) parameters of a number or form that do not fit their positions, so
// that the block refuses them while it is sized, before anything starts: a first parameter
// that zyrSetPrintOptions would refuse or that is not numbers, more than 7 parameters, names
// that are neither texts nor character codes, values of the wrong kind, and names and values
// whose counts differ (also names whose values are missing). The message names the position
// (parameter 1 is the first the host passes) and the form it needs.
void zyrCheckRunParams(SimStruct* S);
void zyrSetSParamOverrides(SimStruct* S);

// Start-up of the run from Simulink's settings: 0 on success, else the code of ZYRReinitialize or ZYR_TRAPPED.
int zyrSetupRun(SimStruct* S);

// MATLAB callbacks on the block.
void zyrInstallMask(SimStruct* S);
void zyrInstallClearCallbacks(SimStruct* S);

// Error exits: unlock the MEX file and raise a MATLAB error. They do not return.
[[noreturn]] void zyrAbnormalExit(SimStruct* S);
[[noreturn]] void zyrFatalExit(SimStruct* S, const char* message);

}  // extern "C"
