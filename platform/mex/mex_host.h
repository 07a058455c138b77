// The host's side of the MEX calls: the error that mexErrMsgTxt raises, the handler of
// mexEvalString, and the name and lock count of the loaded MEX file.
//
// These settings are process-wide, as they are for a real host: one MEX library is
// called at a time from one thread.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace zyr::mex {

// Raised by mexErrMsgTxt; the engine that called the MEX file catches it.
class MexError : public std::runtime_error {
public:
    explicit MexError(const std::string& message);
    ~MexError() override;
};

// Receives every mexEvalString command; its result is the call's result. Without a
// handler mexEvalString answers 1 (the command could not be run).
using EvalStringHandler = std::function<int(const char* command)>;
void SetEvalStringHandler(EvalStringHandler handler);

// Where a text of the block went: printed with mexPrintf for the block's output stream or
// with zyrMexPrintErrorText for its error stream (both to standard output), or a warning
// raised with mexWarnMsgTxt (to standard error).
enum class PrintKind { kOutput, kErrorText, kWarning };

// Sees every text mexPrintf and zyrMexPrintErrorText print (after formatting), besides its
// going to standard output, and every mexWarnMsgTxt message (without its "Warning: ").
using PrintObserver = std::function<void(const std::string& text, PrintKind kind)>;
void SetPrintObserver(PrintObserver observer);

void SetFunctionName(const std::string& name);
int LockCount();
// Forgets every lock, as unloading the MEX file does.
void ResetLocks();

}  // namespace zyr::mex
