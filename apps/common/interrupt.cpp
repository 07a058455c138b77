// The recording signal handler of InterruptScope.
#include "apps/common/interrupt.h"

#include <signal.h>

#include <csignal>
#include <iterator>
#include <type_traits>
#include <string>

namespace zyr::apps {
namespace {

// The signals a user or a session manager sends to stop a program, and the one a pipe sends
// when its reader has gone (`... | head`): without a handler it would end the program at once,
// with its files half moved.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr std::size_t kSignalCount = std::size(kInterruptSignals);

volatile std::sig_atomic_t g_pending = 0;

// The stop request that a signal raises besides (InterruptForward), or null. The flag is an int,
// which is the signal-safe atomic type here.
static_assert(std::is_same_v<std::sig_atomic_t, int>);
volatile std::sig_atomic_t* volatile g_forward = nullptr;

// Runs in the signal's context: stores of a lock-free atomic type, nothing else.
extern "C" void RecordInterrupt(int signal)
{
    if (g_pending == 0) g_pending = signal;
    if (volatile std::sig_atomic_t* flag = g_forward) *flag = 1;
}

struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount] = {};
sigset_t g_previous_mask;
bool g_mask_changed = false;

}  // namespace

InterruptScope::InterruptScope()
{
    g_pending = 0;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        const int signal = kInterruptSignals[i];
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        if (signal == SIGHUP && current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RecordInterrupt;
        sigemptyset(&action.sa_mask);
        // Interrupted reads and writes resume: the program stops only where it checks.
        action.sa_flags = SA_RESTART;
        g_installed[i] = sigaction(signal, &action, &g_previous[i]) == 0;
    }
    // A program started with these signals blocked (a starter that cannot hand it a default or
    // ignored action without a moment in which a signal would be discarded) gets the ones that
    // came meanwhile now, recorded by the handler; blocked for good they would never be seen.
    sigset_t unblock;
    sigemptyset(&unblock);
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (g_installed[i]) sigaddset(&unblock, kInterruptSignals[i]);
    g_mask_changed = pthread_sigmask(SIG_UNBLOCK, &unblock, &g_previous_mask) == 0;
}

InterruptScope::~InterruptScope()
{
    if (g_mask_changed) pthread_sigmask(SIG_SETMASK, &g_previous_mask, nullptr);
    g_mask_changed = false;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (g_installed[i]) sigaction(kInterruptSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}

InterruptForward::InterruptForward(int* flag)
{
    g_forward = flag;
    // A signal that came before is forwarded too.
    if (g_pending != 0 && flag) *g_forward = 1;
}

InterruptForward::~InterruptForward() { g_forward = nullptr; }

int PendingInterrupt() { return g_pending; }

std::string SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "signal " + std::to_string(signal);
    }
}

}  // namespace zyr::apps
