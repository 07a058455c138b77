// The SimStruct: the record through which the host's S-function engine and a block's
// methods talk, and the ss... accessors a block uses.
//
// The engine owns the record and every array it points to. The block sets its sizes in
// mdlInitializeSizes; the engine then allocates the ports, states, work vectors and
// zero-crossing signals (work vectors start at zero) before mdlInitializeSampleTimes.
// The accessors are inline so that a block needs no symbol of the engine.
#pragma once

#include <cstdint>

#include "platform/mex/mex.h"

typedef double real_T;
typedef double time_T;
typedef int int_T;
typedef unsigned int uint_T;
typedef bool boolean_T;
typedef char char_T;
typedef std::int32_t int32_T;
typedef std::uint32_t uint32_T;
typedef unsigned char byte_T;
typedef const real_T* const* InputRealPtrsType;

#define CONTINUOUS_SAMPLE_TIME 0.0
#define INHERITED_SAMPLE_TIME (-1.0)
#define FIXED_IN_MINOR_STEP_OFFSET 1.0
#define DYNAMICALLY_SIZED (-1)

// Most ports a block may declare in one direction; asking for more is refused.
#define ZYR_SS_MAX_PORTS 256

// Simulation modes (ssGetSimMode) and code-generation kinds (ssGetRTWGenMode).
#define SS_SIMMODE_NORMAL 0
#define SS_SIMMODE_SIZES_CALL_ONLY 1
#define SS_SIMMODE_RTWGEN 2
#define SS_SIMMODE_EXTERNAL 3

// Block options (ssSetOptions); the engine records them and always calls mdlTerminate.
#define SS_OPTION_EXCEPTION_FREE_CODE 0x1u
#define SS_OPTION_RUNTIME_EXCEPTION_FREE_CODE 0x2u
#define SS_OPTION_DISALLOW_CONSTANT_SAMPLE_TIME 0x4u
#define SS_OPTION_CALL_TERMINATE_ON_EXIT 0x8u
#define SS_OPTION_WORKS_WITH_CODE_REUSE 0x10u

typedef struct ZyrSSPort {
    int_T width;
    int_T directFeedThrough;
    int_T requiredContiguous;
    real_T* signal;             // width values, contiguous
    const real_T** signalPtrs;  // width pointers into signal (input ports only)
} ZyrSSPort;

typedef struct SimStruct_tag {
    // Identity of the block.
    const char_T* path;       // "<model>/<block>"
    const char_T* modelName;  // the S-function's name

    // Block parameters: as many as were given to the block, and as many as it declares.
    int_T numSFcnParamsGiven;
    int_T numSFcnParams;
    const mxArray* const* sfcnParams;

    // Sizes declared in mdlInitializeSizes.
    int_T numContStates;
    int_T numDiscStates;
    int_T numSampleTimes;
    int_T numRWork;
    int_T numIWork;
    int_T numPWork;
    int_T numModes;
    int_T numNonsampledZCs;
    int_T numInputPorts;
    int_T numOutputPorts;
    ZyrSSPort inputPorts[ZYR_SS_MAX_PORTS];
    ZyrSSPort outputPorts[ZYR_SS_MAX_PORTS];
    uint_T options;

    // Arrays the engine allocates from the sizes.
    real_T* contStates;
    real_T* dX;
    real_T* discStates;
    real_T* nonsampledZCs;
    real_T* rwork;
    int_T* iwork;
    void** pwork;
    int_T* modes;
    time_T* sampleTimes;
    time_T* offsetTimes;

    // Simulation time and solver.
    time_T t;
    time_T tStart;
    time_T tFinal;
    int_T majorTimeStep;
    int_T variableStepSolver;
    const char_T* solverName;
    time_T fixedStepSize;
    int_T solverNeedsReset;
    int_T simMode;
    int_T rtwGenMode;
    int_T firstInitCond;

    // Error reported by the last method (a text that outlives the call), or null.
    const char_T* errorStatus;

    // Names of the continuous states for the host's messages (the block's texts, which outlive
    // the simulation), or null when the block names none.
    const char_T* const* contStateNames;
} SimStruct;

// Identity.
inline const char_T* ssGetPath(const SimStruct* S) { return S->path; }
inline const char_T* ssGetModelName(const SimStruct* S) { return S->modelName; }

// Block parameters.
inline int_T ssGetSFcnParamsCount(const SimStruct* S) { return S->numSFcnParamsGiven; }
inline int_T ssGetNumSFcnParams(const SimStruct* S) { return S->numSFcnParams; }
inline void ssSetNumSFcnParams(SimStruct* S, int_T n) { S->numSFcnParams = n; }
inline const mxArray* ssGetSFcnParam(const SimStruct* S, int_T index)
{
    return index >= 0 && index < S->numSFcnParamsGiven ? S->sfcnParams[index] : nullptr;
}

// Sizes.
inline void ssSetNumContStates(SimStruct* S, int_T n) { S->numContStates = n; }
inline int_T ssGetNumContStates(const SimStruct* S) { return S->numContStates; }
inline void ssSetNumDiscStates(SimStruct* S, int_T n) { S->numDiscStates = n; }
inline int_T ssGetNumDiscStates(const SimStruct* S) { return S->numDiscStates; }
inline void ssSetNumSampleTimes(SimStruct* S, int_T n) { S->numSampleTimes = n; }
inline int_T ssGetNumSampleTimes(const SimStruct* S) { return S->numSampleTimes; }
inline void ssSetNumRWork(SimStruct* S, int_T n) { S->numRWork = n; }
inline int_T ssGetNumRWork(const SimStruct* S) { return S->numRWork; }
inline void ssSetNumIWork(SimStruct* S, int_T n) { S->numIWork = n; }
inline int_T ssGetNumIWork(const SimStruct* S) { return S->numIWork; }
inline void ssSetNumPWork(SimStruct* S, int_T n) { S->numPWork = n; }
inline int_T ssGetNumPWork(const SimStruct* S) { return S->numPWork; }
inline void ssSetNumModes(SimStruct* S, int_T n) { S->numModes = n; }
inline int_T ssGetNumModes(const SimStruct* S) { return S->numModes; }
inline void ssSetNumNonsampledZCs(SimStruct* S, int_T n) { S->numNonsampledZCs = n; }
inline int_T ssGetNumNonsampledZCs(const SimStruct* S) { return S->numNonsampledZCs; }
inline void ssSetOptions(SimStruct* S, uint_T options) { S->options = options; }
inline uint_T ssGetOptions(const SimStruct* S) { return S->options; }

// Ports. ssSetNumInputPorts and ssSetNumOutputPorts answer false (and change nothing)
// when the host refuses the count.
inline boolean_T ssSetNumInputPorts(SimStruct* S, int_T n)
{
    if (n < 0 || n > ZYR_SS_MAX_PORTS) return false;
    S->numInputPorts = n;
    return true;
}
inline boolean_T ssSetNumOutputPorts(SimStruct* S, int_T n)
{
    if (n < 0 || n > ZYR_SS_MAX_PORTS) return false;
    S->numOutputPorts = n;
    return true;
}
inline int_T ssGetNumInputPorts(const SimStruct* S) { return S->numInputPorts; }
inline int_T ssGetNumOutputPorts(const SimStruct* S) { return S->numOutputPorts; }
inline void ssSetInputPortWidth(SimStruct* S, int_T port, int_T width) { S->inputPorts[port].width = width; }
inline int_T ssGetInputPortWidth(const SimStruct* S, int_T port) { return S->inputPorts[port].width; }
inline void ssSetInputPortDirectFeedThrough(SimStruct* S, int_T port, int_T on)
{
    S->inputPorts[port].directFeedThrough = on;
}
inline int_T ssGetInputPortDirectFeedThrough(const SimStruct* S, int_T port)
{
    return S->inputPorts[port].directFeedThrough;
}
inline void ssSetInputPortRequiredContiguous(SimStruct* S, int_T port, int_T on)
{
    S->inputPorts[port].requiredContiguous = on;
}
inline int_T ssGetInputPortRequiredContiguous(const SimStruct* S, int_T port)
{
    return S->inputPorts[port].requiredContiguous;
}
inline void ssSetOutputPortWidth(SimStruct* S, int_T port, int_T width) { S->outputPorts[port].width = width; }
inline int_T ssGetOutputPortWidth(const SimStruct* S, int_T port) { return S->outputPorts[port].width; }
// The host always keeps an input port's values contiguous.
inline const real_T* ssGetInputPortRealSignal(const SimStruct* S, int_T port) { return S->inputPorts[port].signal; }
inline InputRealPtrsType ssGetInputPortRealSignalPtrs(const SimStruct* S, int_T port)
{
    return S->inputPorts[port].signalPtrs;
}
inline real_T* ssGetOutputPortRealSignal(const SimStruct* S, int_T port) { return S->outputPorts[port].signal; }

// States, derivatives and zero-crossing signals.
inline real_T* ssGetContStates(const SimStruct* S) { return S->contStates; }
inline real_T* ssGetdX(const SimStruct* S) { return S->dX; }
inline real_T* ssGetDiscStates(const SimStruct* S) { return S->discStates; }
inline real_T* ssGetNonsampledZCs(const SimStruct* S) { return S->nonsampledZCs; }
inline int_T* ssGetModeVector(const SimStruct* S) { return S->modes; }

// Work vectors.
inline real_T* ssGetRWork(const SimStruct* S) { return S->rwork; }
inline int_T* ssGetIWork(const SimStruct* S) { return S->iwork; }
inline void** ssGetPWork(const SimStruct* S) { return S->pwork; }
inline real_T ssGetRWorkValue(const SimStruct* S, int_T i) { return S->rwork[i]; }
inline void ssSetRWorkValue(SimStruct* S, int_T i, real_T v) { S->rwork[i] = v; }
inline int_T ssGetIWorkValue(const SimStruct* S, int_T i) { return S->iwork[i]; }
inline void ssSetIWorkValue(SimStruct* S, int_T i, int_T v) { S->iwork[i] = v; }
inline void* ssGetPWorkValue(const SimStruct* S, int_T i) { return S->pwork[i]; }
inline void ssSetPWorkValue(SimStruct* S, int_T i, void* v) { S->pwork[i] = v; }

// Sample times.
inline void ssSetSampleTime(SimStruct* S, int_T i, time_T period) { S->sampleTimes[i] = period; }
inline time_T ssGetSampleTime(const SimStruct* S, int_T i) { return S->sampleTimes[i]; }
inline void ssSetOffsetTime(SimStruct* S, int_T i, time_T offset) { S->offsetTimes[i] = offset; }
inline time_T ssGetOffsetTime(const SimStruct* S, int_T i) { return S->offsetTimes[i]; }

// Time and solver.
inline time_T ssGetT(const SimStruct* S) { return S->t; }
inline time_T ssGetTStart(const SimStruct* S) { return S->tStart; }
inline time_T ssGetTFinal(const SimStruct* S) { return S->tFinal; }
inline boolean_T ssIsMajorTimeStep(const SimStruct* S) { return S->majorTimeStep != 0; }
inline boolean_T ssIsMinorTimeStep(const SimStruct* S) { return S->majorTimeStep == 0; }
inline boolean_T ssIsVariableStepSolver(const SimStruct* S) { return S->variableStepSolver != 0; }
inline const char_T* ssGetSolverName(const SimStruct* S) { return S->solverName; }
inline time_T ssGetFixedStepSize(const SimStruct* S) { return S->fixedStepSize; }
// Asks the solver to drop its history (for example after the block changed its states).
inline void ssSetSolverNeedsReset(SimStruct* S) { S->solverNeedsReset = 1; }
inline int_T ssGetSimMode(const SimStruct* S) { return S->simMode; }
inline int_T ssGetRTWGenMode(const SimStruct* S) { return S->rtwGenMode; }
inline boolean_T ssIsFirstInitCond(const SimStruct* S) { return S->firstInitCond != 0; }

// Errors and output.
inline void ssSetContStateNames(SimStruct* S, const char_T* const* names) { S->contStateNames = names; }
inline const char_T* const* ssGetContStateNames(const SimStruct* S) { return S->contStateNames; }
inline void ssSetErrorStatus(SimStruct* S, const char_T* message) { S->errorStatus = message; }
inline const char_T* ssGetErrorStatus(const SimStruct* S) { return S->errorStatus; }
#define ssPrintf mexPrintf
#define ssWarning(S, message) mexWarnMsgTxt(message)
