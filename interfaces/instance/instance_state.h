// The state machine of a model instance and the entry protocol of the model-instance interface.
//
// Every entry makes its system current and asks ZYRCheckOperation whether its operation is
// allowed. Entries that run runtime or model code then run their work under the error trap
// (RunTrapped): a fatal stop ends in ZYRErrorExit, which stores the exit status and throws;
// the entry's result becomes ZYR_TRAPPED, and ZYRSetState applies the transition and prints the state
// messages. Any other exception is caught there too, and every entry as a whole runs inside
// Guarded, so that nothing thrown below reaches the host.
#pragma once

#include "core/exit_trap.h"
#include "core/result_codes.h"
#include "core/zyr_system.h"

extern "C" {

enum ZYRInstanceStateBits : unsigned int {
    ZYR_STATE_CREATED = 0x0,
    ZYR_STATE_INSTANTIATED = 0x1,
    ZYR_STATE_SET_UP = 0x2,
    ZYR_STATE_INITIALISED = 0x4,
    ZYR_STATE_RUNNING = 0x8,
    ZYR_STATE_STOPPED = 0x10,
    ZYR_STATE_TERMINATED = 0x20,
    ZYR_STATE_STEPPING = 0x40,
    ZYR_STATE_ENDED_EARLY = 0x80,
    ZYR_STATE_ERROR = 0x40000000,
    ZYR_STATE_UNUSABLE = 0x80000000,
};

enum ZYROperation {
    ZYR_OP_INSTANTIATE = 0,
    ZYR_OP_FREE = 1,
    ZYR_OP_SETUP = 2,
    ZYR_OP_INITIALISE = 3,
    ZYR_OP_TERMINATE = 4,
    ZYR_OP_DO_STEP = 5,
    ZYR_OP_NONE = 6,
    ZYR_OP_SET_INTEGRATION_PARAMS = 7,
    ZYR_OP_GET_INTEGRATION_PARAMS = 8,
    ZYR_OP_SET_RUN_OPTIONS = 9,
    ZYR_OP_GET_RUN_OPTIONS = 10,
    ZYR_OP_SET_BEFORE_INIT = 11,
    ZYR_OP_SET_VALUES = 12,
    ZYR_OP_GET_VALUES = 13,
    ZYR_OP_ALWAYS = 14,
    ZYR_OP_REQUEST_STOP = 15,
    ZYR_OP_SET_NAMES = 16,
    ZYR_OP_OUTPUTS_AT_START = 17,
    ZYR_OP_EVALUATE = 18,
};

// 0 when the operation is allowed in the instance's state, else ZYR_REFUSED.
int ZYRCheckOperation(ZYRSystem* system, int operation);
// The entry's result (0 for an early end with status 0); ZYR_UNUSABLE when left unusable, ZYR_REFUSED without one.
int ZYRSetState(ZYRSystem* system, int operation, int result);
[[noreturn]] void ZYRErrorExit(ZYRSystem* system, int status);
unsigned int ZYRGetState(const ZYRSystem* system);

}  // extern "C"

namespace zyr::instance {

// The result of an entry whose work ended in an exception; call it only inside a catch block.
// A fatal stop gives -2 and leaves its status as the exit code. Memory exhaustion gives
// `memoryCode` (-2 for entries without a memory code of their own); any other exception gives
// -2. Both set the exit code to 1 (an error); a result of -2 comes with a message on standard
// error that names the entry.
int ResultOfEntryException(ZYRSystem* system, const char* entry, int memoryCode = ZYR_TRAPPED) noexcept;

// Runs the work of an entry under the error trap and applies the entry's state transition.
// The work returns the entry's own result; a fatal stop or any other exception inside it
// gives ZYR_TRAPPED (see ResultOfEntryException).
template <class Work>
int RunTrapped(ZYRSystem* system, int operation, const char* entry, Work&& work)
{
    int result;
    try {
        result = work();
    } catch (...) {
        result = ResultOfEntryException(system, entry);
    }
    return ZYRSetState(system, operation, result);
}

// The outer guard of an entry: no exception crosses the C interface into the host, also none
// from the state transition or from a settings entry that takes no trap.
template <class Body>
int Guarded(ZYRSystem* system, const char* entry, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return ResultOfEntryException(system, entry);
    }
}

}  // namespace zyr::instance
