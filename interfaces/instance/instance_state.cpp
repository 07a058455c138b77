#include "interfaces/instance/instance_state.h"

#include <new>
#include <string>

#include "core/messages.h"

namespace {

constexpr unsigned int kLive =
    ZYR_STATE_SET_UP | ZYR_STATE_INITIALISED | ZYR_STATE_RUNNING | ZYR_STATE_STOPPED | ZYR_STATE_ENDED_EARLY;
constexpr unsigned int kReadable = kLive | ZYR_STATE_ERROR;
constexpr unsigned int kFreeable = ZYR_STATE_INSTANTIATED | ZYR_STATE_TERMINATED | ZYR_STATE_UNUSABLE;
constexpr unsigned int kStoppable =
    ZYR_STATE_INSTANTIATED | ZYR_STATE_SET_UP | ZYR_STATE_INITIALISED | ZYR_STATE_RUNNING;
// States after which a failure is a failed simulation rather than a failed initialisation.
constexpr unsigned int kSimulating =
    ZYR_STATE_INITIALISED | ZYR_STATE_RUNNING | ZYR_STATE_STOPPED | ZYR_STATE_ENDED_EARLY;

bool Allowed(unsigned int state, int operation)
{
    switch (operation) {
    case ZYR_OP_FREE: return state & kFreeable;
    case ZYR_OP_SETUP:
    case ZYR_OP_SET_NAMES: return state & ZYR_STATE_INSTANTIATED;
    case ZYR_OP_INITIALISE:
    case ZYR_OP_SET_INTEGRATION_PARAMS:
    case ZYR_OP_SET_RUN_OPTIONS:
    case ZYR_OP_SET_BEFORE_INIT: return state == ZYR_STATE_SET_UP;
    case ZYR_OP_TERMINATE:
    case ZYR_OP_GET_INTEGRATION_PARAMS:
    case ZYR_OP_GET_RUN_OPTIONS:
    case ZYR_OP_GET_VALUES: return state & kReadable;
    case ZYR_OP_DO_STEP:
    case ZYR_OP_EVALUATE: return state & ZYR_STATE_RUNNING;
    case ZYR_OP_SET_VALUES: return state & kLive;
    case ZYR_OP_ALWAYS: return true;
    case ZYR_OP_REQUEST_STOP: return state & kStoppable;
    case ZYR_OP_OUTPUTS_AT_START: return state & ZYR_STATE_INITIALISED;
    default: return false;  // instantiate is not checked here; 6 and codes above 18 never
    }
}

void PrintTransition(unsigned int oldState, unsigned int newState)
{
    if (newState == oldState) return;
    if (!(newState & (ZYR_STATE_ERROR | ZYR_STATE_UNUSABLE))) {
        if (newState & ZYR_STATE_INITIALISED)
            FPrintMessage(stdout, "Quarnwell Velkor model: initialization done.\n");
        else if (newState & ZYR_STATE_TERMINATED)
            FPrintMessage(stdout, "Quarnwell Velkor model: simulation terminated.\n");
        else if ((newState & ZYR_STATE_RUNNING) && (oldState & ZYR_STATE_INITIALISED))
            FPrintMessage(stdout, "Quarnwell Velkor model: simulation started.\n");
    } else if (oldState & kSimulating) {
        FPrintMessage(stderr, "Quarnwell Velkor model: simulation failed.\n");
    } else if (oldState & ZYR_STATE_SET_UP) {
        FPrintMessage(stderr, "Quarnwell Velkor model: initialization failed.\n");
    }
}

void Store(ZYRSystem* system, unsigned int newState)
{
    // A state message that cannot be printed (a host sink that throws) is lost; the state
    // machine still moves on.
    try {
        PrintTransition(system->InstanceState, newState);
    } catch (...) {
    }
    system->InstanceState = newState;
}

}  // namespace

extern "C" {

int ZYRCheckOperation(ZYRSystem* system, int operation)
{
    if (!system) return operation == ZYR_OP_ALWAYS ? 0 : -1;
    if (!Allowed(system->InstanceState, operation)) return -1;
    if (operation == ZYR_OP_DO_STEP) system->InstanceState |= ZYR_STATE_STEPPING;
    return 0;
}

int ZYRSetState(ZYRSystem* system, int operation, int result)
{
    if (!system) return -1;
    const unsigned int old = system->InstanceState;
    unsigned int next = old;
    switch (operation) {
    case ZYR_OP_INSTANTIATE: next = result == 0 ? ZYR_STATE_INSTANTIATED : ZYR_STATE_UNUSABLE; break;
    case ZYR_OP_SETUP: next = result == 0 ? ZYR_STATE_SET_UP : ZYR_STATE_UNUSABLE; break;
    case ZYR_OP_INITIALISE: next = result == 0 ? ZYR_STATE_INITIALISED : ZYR_STATE_ERROR; break;
    case ZYR_OP_TERMINATE:
        // A failed terminate passes through the terminated state on its way to the unusable one,
        // silently: the run did not terminate, and from there the unusable state prints nothing.
        if (result != 0) system->InstanceState = ZYR_STATE_TERMINATED;
        next = result == 0 ? ZYR_STATE_TERMINATED : ZYR_STATE_UNUSABLE;
        break;
    case ZYR_OP_DO_STEP:
        // A step that a stop request ended before its time has not reached it (its result says
        // so), but the run has stopped as asked, not failed.
        if (result == 0 || (result == ZYR_STEP_FAILED && system->stopRequest)) {
            if (system->stopRequest) {
                system->stopRequest = 0;
                next = ZYR_STATE_STOPPED;
            }
        } else if (result == ZYR_TRAPPED && system->exitCode == 0) {
            system->stopRequest = 0;
            next = ZYR_STATE_ENDED_EARLY;
            result = 0;
        } else {
            next = ZYR_STATE_ERROR;
        }
        next &= ~static_cast<unsigned int>(ZYR_STATE_STEPPING);
        break;
    // The model may end the run normally in the first evaluations of the start as in any later
    // one: the run has ended early then, it has not failed.
    case ZYR_OP_OUTPUTS_AT_START:
    case ZYR_OP_EVALUATE:
        if (result == ZYR_TRAPPED && system->exitCode == 0) {
            next = ZYR_STATE_ENDED_EARLY;
            result = 0;
        } else if (result != 0) {
            next = ZYR_STATE_ERROR;
        } else if (operation == ZYR_OP_OUTPUTS_AT_START) {
            next = ZYR_STATE_RUNNING;
        }
        break;
    default: break;
    }
    Store(system, next);
    return system->InstanceState == ZYR_STATE_UNUSABLE ? ZYR_UNUSABLE : result;
}

void ZYRErrorExit(ZYRSystem* system, int status)
{
    if (system) system->exitCode = status;
    throw zyr::runtime::SimulationExit(status);
}

unsigned int ZYRGetState(const ZYRSystem* system) { return system ? system->InstanceState : 0; }

}  // extern "C"

namespace zyr::instance {

int ResultOfEntryException(ZYRSystem* system, const char* entry, int memoryCode) noexcept
{
    int result = ZYR_TRAPPED;
    const char* reason = nullptr;
    std::string what;
    try {
        throw;
    } catch (const zyr::runtime::SimulationExit& stop) {
        // The stop has printed its own message; its status is the exit code.
        if (system) system->exitCode = stop.status();
        return ZYR_TRAPPED;
    } catch (const std::bad_alloc&) {
        result = memoryCode;
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = "unexpected error: ";
        try {
            what = e.what();
        } catch (...) {
        }
    } catch (...) {
        reason = "unexpected error of unknown kind";
    }
    if (system) system->exitCode = 1;
    // A memory code of the entry speaks for itself; -2 is explained.
    if (result != ZYR_TRAPPED) return result;
    try {
        FPrintMessage(stderr, "%s: %s%s\n", entry ? entry : "ZYR", reason, what.c_str());
    } catch (...) {
        // Nothing more can be said without memory or with a sink that throws.
    }
    return result;
}

}  // namespace zyr::instance
