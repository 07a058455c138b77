// The methods a block defines and the method codes with which the host calls them
// through the block's mexFunction (see sfunction_glue.cpp).
//
// The host calls mexFunction with two right-hand arguments: a double scalar holding the
// method code and a uint64 scalar holding the address of the block's SimStruct.
#pragma once

#include "platform/simulink/simstruc.h"

enum ZyrSFunctionMethod {
    ZYR_SFCN_INITIALIZE_SIZES = 0,
    ZYR_SFCN_INITIALIZE_SAMPLE_TIMES = 1,
    ZYR_SFCN_INITIALIZE_CONDITIONS = 2,
    ZYR_SFCN_OUTPUTS = 3,
    ZYR_SFCN_UPDATE = 4,
    ZYR_SFCN_DERIVATIVES = 5,
    ZYR_SFCN_ZERO_CROSSINGS = 6,
    ZYR_SFCN_TERMINATE = 7
};

extern "C" {
void mdlInitializeSizes(SimStruct* S);
void mdlInitializeSampleTimes(SimStruct* S);
void mdlInitializeConditions(SimStruct* S);
void mdlOutputs(SimStruct* S, int_T tid);
void mdlUpdate(SimStruct* S, int_T tid);
void mdlDerivatives(SimStruct* S);
void mdlZeroCrossings(SimStruct* S);
void mdlTerminate(SimStruct* S);
}
