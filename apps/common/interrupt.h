// Stopping a program cleanly on SIGINT, SIGTERM, SIGHUP and SIGPIPE (a reader of its output
// that went away). The handler only records the first signal that arrived (an async-signal-safe
// store); the program asks for it where it can stop with its files in order, puts them back and
// ends with 128 + the signal number.
#pragma once

#include <string>

namespace zyr::apps {

// Installs the recording handler for the four signals while it lives, and restores the
// earlier actions when it ends. A SIGHUP that the program's parent ignores (nohup) stays
// ignored; SIGPIPE is recorded even when it was ignored, so that a pipe's reader that went away
// stops the program the same way. The signals it handles are unblocked while it lives, so that
// one that arrived while a starter kept them blocked is recorded at once. The record starts
// empty, but for such a signal.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

// While it lives, a signal that a scope records also raises *flag (the stop request of a running
// system, which the runtime's integration loops check at every step, or the interrupt of the
// global-parameter readers while it reads its files), so that a run stops within its current step or reading, however long, and
// not only when it is over. One at a time.
class InterruptForward {
public:
    explicit InterruptForward(int* flag);
    ~InterruptForward();
    InterruptForward(const InterruptForward&) = delete;
    InterruptForward& operator=(const InterruptForward&) = delete;
};

// The first of the signals that arrived while a scope was installed, or 0.
int PendingInterrupt();

// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE", or "signal N".
std::string SignalName(int signal);

}  // namespace zyr::apps
