// The result codes that the runtime and the model-instance interface return. Routines that
// return one of these give 0 (ZYR_OK) on success; each prototype says so in one line.
#pragma once

extern "C" {

enum ZYRResultCode {
    ZYR_OK = 0,
    ZYR_REFUSED = -1,              // the operation is not allowed in the instance's state
    ZYR_TRAPPED = -2,              // a fatal stop inside the entry; the status is in exitCode
    ZYR_BAD_VALUE = -100,          // a missing argument, or an expression that cannot be evaluated
    ZYR_READ_FAILED = -102,        // a file of the run could not be read
    ZYR_PARAMETERS_FAILED = -200,  // a parameter could not be defined, set or evaluated
    ZYR_UNKNOWN_FLAG = -300,
    ZYR_NO_MEMORY = -401,
    ZYR_SYSTEM_NO_MEMORY = -402,  // the system record or one of its parts could not be allocated
    ZYR_NO_RUN_PARAMETERS = -500,
    ZYR_START_FAILED = -600,
    ZYR_STEP_FAILED = -700,
    ZYR_UNUSABLE = -10000,  // the instance can no longer be used
};

}  // extern "C"
