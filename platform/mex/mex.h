// The MEX calls a block makes of its host: printing, errors, MATLAB commands, the
// MEX file's name and its lock.
#pragma once

#include "platform/mex/matrix.h"

// Version of the calling convention between the host and a MEX file built against these
// headers; a MEX file reports it through mexfilerequiredapiversion.
#define ZYR_MEX_API_VERSION 0x5A590001u

extern "C" {

// Prints to standard output; returns the number of characters printed.
int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the current MEX call with an error carrying the text (never returns): the host
// catches it as zyr::mex::MexError.
[[noreturn]] void mexErrMsgTxt(const char* message);
[[noreturn]] void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Prints "Warning: <text>" on standard error.
void mexWarnMsgTxt(const char* message);
// This host's one addition to the MEX calls: prints the text as mexPrintf("%s", text) does,
// and tells the host that the block meant it for its error stream (the block's warnings and
// the explanations of its errors), which the host counts. Returns the number of characters.
int zyrMexPrintErrorText(const char* text);
// Hands a MATLAB command to the host's handler; 0 when the host accepted it.
int mexEvalString(const char* command);
// Name of the MEX file being called (its file name without the extension).
const char* mexFunctionName(void);
bool mexIsLocked(void);
void mexLock(void);
void mexUnlock(void);

// Entry points every MEX file exports.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void mexfilerequiredapiversion(unsigned int* built_by_release, unsigned int* target_api_version);

}  // extern "C"
