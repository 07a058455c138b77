// MEX calls of the host: output, errors, MATLAB commands, name and lock of the MEX file.
#include "platform/mex/mex.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/mex/mex_host.h"

namespace zyr::mex {
namespace {

// Process-wide settings that the extern "C" calls below read and that the setters in zyr::mex
// write; one instance serves every MEX call.
struct HostState {
    EvalStringHandler eval_handler;
    PrintObserver print_observer;
    std::string function_name;
    int lock_count = 0;
};

// A function-local static is built on first use, so a C call that runs before any setter still
// finds a default state: no handler, no observer, an empty name and no locks.
HostState& State()
{
    static HostState state;
    return state;
}

// Measures first on a copy of the list, because one pass of vsnprintf uses up a va_list, then
// formats into length + 1 bytes to leave room for the NUL. For example, "%d" with 42 gives length
// 2, a 3-byte buffer and "42". A zero or negative length gives an empty string.
std::string FormatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

MexError::MexError(const std::string& message) : std::runtime_error(message) {}
MexError::~MexError() = default;

void SetEvalStringHandler(EvalStringHandler handler) { State().eval_handler = std::move(handler); }
void SetPrintObserver(PrintObserver observer) { State().print_observer = std::move(observer); }
void SetFunctionName(const std::string& name) { State().function_name = name; }
int LockCount() { return State().lock_count; }
void ResetLocks() { State().lock_count = 0; }

}  // namespace zyr::mex

extern "C" {

int mexPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const zyr::mex::PrintObserver& observer = zyr::mex::State().print_observer;
    int length = 0;
    // With an observer the text is formatted once, so stdout and the observer get the same string.
    // Without one, vprintf writes directly and its own count is returned.
    if (observer) {
        const std::string text = zyr::mex::FormatV(format, args);
        length = static_cast<int>(text.size());
        std::fwrite(text.data(), 1, text.size(), stdout);
        observer(text, zyr::mex::PrintKind::kOutput);
    } else {
        length = std::vprintf(format, args);
    }
    va_end(args);
    std::fflush(stdout);
    return length;
}

int zyrMexPrintErrorText(const char* text)
{
    // A null text prints as empty. The text is written and flushed before the observer sees it.
    const std::string printed = text == nullptr ? "" : text;
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    std::fflush(stdout);
    const zyr::mex::PrintObserver& observer = zyr::mex::State().print_observer;
    if (observer) observer(printed, zyr::mex::PrintKind::kErrorText);
    return static_cast<int>(printed.size());
}

void mexErrMsgTxt(const char* message) { throw zyr::mex::MexError(message == nullptr ? "" : message); }

// The identifier is ignored. The message is formatted, and va_end runs, before the throw leaves
// the function.
void mexErrMsgIdAndTxt(const char* /*identifier*/, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = zyr::mex::FormatV(format, args);
    va_end(args);
    throw zyr::mex::MexError(message);
}

void mexWarnMsgTxt(const char* message)
{
    std::fprintf(stderr, "Warning: %s\n", message == nullptr ? "" : message);
    std::fflush(stderr);
    const zyr::mex::PrintObserver& observer = zyr::mex::State().print_observer;
    if (observer) observer(message == nullptr ? "" : message, zyr::mex::PrintKind::kWarning);
}

int mexEvalString(const char* command)
{
    auto& handler = zyr::mex::State().eval_handler;
    // Answers 1 when no handler is set or the command is null; otherwise it returns whatever the
    // handler returns.
    if (!handler || command == nullptr) return 1;
    return handler(command);
}

// The pointer stays valid until the next SetFunctionName replaces the string.
const char* mexFunctionName(void) { return zyr::mex::State().function_name.c_str(); }
bool mexIsLocked(void) { return zyr::mex::State().lock_count > 0; }
void mexLock(void) { ++zyr::mex::State().lock_count; }

void mexUnlock(void)
{
    // An unlock with no lock is ignored, so the count never drops below zero.
    if (zyr::mex::State().lock_count > 0) --zyr::mex::State().lock_count;
}

}  // extern "C"
