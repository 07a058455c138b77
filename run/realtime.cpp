#include "run/realtime.h"

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "core/at_end.h"
#include "core/messages.h"
#include "run/sim_options.h"

namespace {

// The record carries private words after the fields that realtime.h declares: whether its
// reset is registered for the end of the current run, and the points the fixed-step pacing has
// paced.
struct ClockWithRegistration {
    RealTimeClock clock;
    int resetRegistered;
    zyr::runtime::FixedStepPacing pacing;
};

ClockWithRegistration* Outer(RealTimeClock* clock) { return reinterpret_cast<ClockWithRegistration*>(clock); }

RealTimeClock* CurrentClock()
{
    ZYRSystem* s = GetCurrentSystem();
    return s ? s->realTimeClock : nullptr;
}

// The clock is zeroed at the end of the run in which it was made, and of every later run in
// which it was used (the at-end registry is emptied at each end).
void RegisterResetFor(ZYRSystem* system, RealTimeClock* clock)
{
    ClockWithRegistration* outer = Outer(clock);
    if (outer->resetRegistered || !system) return;
    outer->resetRegistered = 1;
    InstallAtEndDataForSystem(system, ResetRealTimeClock, clock);
}

void RegisterReset(RealTimeClock* clock) { RegisterResetFor(GetCurrentSystem(), clock); }

// Elapsed wall-clock time from the monotonic clock, in 100-ns units. The monotonic clock does
// not jump when the system time is set, so pacing and elapsed times stay right.
int64_t ClockReading()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

int64_t MillisecondTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Kernel and user time of the process in 100-ns units.
bool ProcessTimes(int64_t* kernel, int64_t* user)
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
    *kernel = static_cast<int64_t>(usage.ru_stime.tv_sec) * 10000000 + usage.ru_stime.tv_usec * 10;
    *user = static_cast<int64_t>(usage.ru_utime.tv_sec) * 10000000 + usage.ru_utime.tv_usec * 10;
    return true;
}

struct CpuTimes {
    int64_t startTicks = 0;
    bool haveProcess = false;
    int64_t startKernel = 0;
    int64_t startUser = 0;
    double cpu = 0.0;
    double elapsed = 0.0;
};

CpuTimes g_cpu;

}  // namespace

namespace zyr::runtime {

RealTimeClock* NewRealTimeClock()
{
    auto* outer = static_cast<ClockWithRegistration*>(calloc(1, sizeof(ClockWithRegistration)));
    return outer ? &outer->clock : nullptr;
}

FixedStepPacing* FixedStepPacingOf(RealTimeClock* clock) { return &Outer(clock)->pacing; }

RealTimeClock* NewRealTimeClockFor(ZYRSystem* system)
{
    RealTimeClock* clock = NewRealTimeClock();
    if (clock) RegisterResetFor(system, clock);
    return clock;
}

bool WaitRequest(double seconds, timespec* request)
{
    *request = timespec{};
    if (!(seconds > 0.0)) return false;
    // 2^63 as a double: the first whole number of seconds that a 64-bit time_t cannot hold.
    constexpr double kBeyondTimeT = 0x1p63;
    static_assert(sizeof(time_t) == 8, "a 64-bit time_t");
    const double whole = std::floor(seconds);
    if (whole >= kBeyondTimeT) {
        request->tv_sec = std::numeric_limits<time_t>::max();
        request->tv_nsec = 999999999L;
        return true;
    }
    const double ms = std::floor(1000.0 * (seconds - whole));
    request->tv_sec = static_cast<time_t>(whole);
    request->tv_nsec = static_cast<long>(ms) * 1000000L;
    return request->tv_sec > 0 || request->tv_nsec > 0;
}

void SleepSeconds(double seconds)
{
    timespec request{};
    if (!WaitRequest(seconds, &request)) return;
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

}  // namespace zyr::runtime

extern "C" {

RealTimeClock* CreateRealTimeClock(ZYRSystem* system)
{
    if (system && system->realTimeClock) {
        *Outer(system->realTimeClock) = ClockWithRegistration{};
        RegisterResetFor(system, system->realTimeClock);
        return system->realTimeClock;
    }
    RealTimeClock* clock = zyr::runtime::NewRealTimeClock();
    if (!clock) FatalAllocError("CreateRealTimeClock");
    RegisterResetFor(system, clock);
    if (system) system->realTimeClock = clock;
    return clock;
}

void ResetRealTimeClock(int, void* clock)
{
    if (clock) *Outer(static_cast<RealTimeClock*>(clock)) = ClockWithRegistration{};
}

void FreeRealTimeClock(RealTimeClock* clock) { free(Outer(clock)); }

void SetRealTimeMode(int mode, double factor)
{
    RealTimeClock* c = CurrentClock();
    if (!c) return;
    RegisterReset(c);
    c->mode = mode;
    c->factor = factor;
    c->enabled = 1;
}

void StartRealTimeClock(void)
{
    RealTimeClock* c = CurrentClock();
    if (!c) return;
    RegisterReset(c);
    c->now = ClockReading();
    c->start = c->now;
    c->lastReading = c->now;
}

double RealTimeElapsed(void)
{
    RealTimeClock* c = CurrentClock();
    if (!c) return 0.0;
    c->now = ClockReading();
    c->lastReading = c->now;
    return static_cast<double>(c->now - c->start) * 1e-7;
}

void RealTimeWait(double t)
{
    ZYRSystem* s = GetCurrentSystem();
    RealTimeClock* c = CurrentClock();
    if (!c || !c->enabled) return;
    double elapsed = RealTimeElapsed();
    c->lastElapsed = elapsed;
    if (c->mode != 1) return;
    double target = t;
    double start = 0.0;
    if (s->options) {
        if (s->options->finalTime < target) target = s->options->finalTime;
        start = s->options->startTime;
    }
    // The wall clock started with the run, so the simulated time is counted from the run's
    // start, not from 0: a run from 1000 s waits 0.05 s at 1000.05 s, not 1000 s.
    // A start that is not finite gives no simulated time to pace by: no wait (from -inf the
    // wait would be endless).
    double wait = std::isfinite(start) ? (target - start) - elapsed : 0.0;
    c->lastWait = wait;
    zyr::runtime::SleepSeconds(wait);
}

double GetRealTimeStatus(double* elapsed, double* wait)
{
    RealTimeClock* c = CurrentClock();
    double e = RealTimeElapsed();
    double w = (c && c->lastWait > 0.0) ? c->lastWait : 0.0;
    if (elapsed) *elapsed = e;
    if (wait) *wait = w;
    return w;
}

double MeasureCpuTime(int mode)
{
    if (mode == 0) {
        g_cpu.startTicks = MillisecondTicks();
        g_cpu.haveProcess = ProcessTimes(&g_cpu.startKernel, &g_cpu.startUser);
        g_cpu.cpu = 0.0;
        g_cpu.elapsed = 0.0;
        return 0.0;
    }
    int64_t kernel = 0, user = 0;
    if (g_cpu.haveProcess && ProcessTimes(&kernel, &user))
        g_cpu.cpu = static_cast<double>((kernel - g_cpu.startKernel) + (user - g_cpu.startUser)) / 1e7;
    else
        g_cpu.cpu = 0.0;
    g_cpu.elapsed = static_cast<double>(MillisecondTicks() - g_cpu.startTicks) / 1000.0;
    if (mode == 2) PrintCpuTime(g_cpu.cpu);
    return g_cpu.cpu;
}

void PrintCpuTime(double s)
{
    char buffer[256];
    snprintf(buffer, sizeof buffer, "\nTotal CPU time: %g seconds", s);
    std::string text = buffer;
    // The hours and minutes are whole doubles printed without decimals: an int overflows beyond
    // 2^31 hours. An infinite time has no parts.
    if (s > 3600.0 && std::isfinite(s)) {
        const double h = std::floor(s / 3600.0);
        const double m = std::floor((s - 3600.0 * h) / 60.0);
        snprintf(buffer, sizeof buffer, " (%.0f hours %.0f min %g seconds)", h, m, s - 3600.0 * h - 60.0 * m);
        text += buffer;
    } else if (s > 60.0 && std::isfinite(s)) {
        const double m = std::floor(s / 60.0);
        snprintf(buffer, sizeof buffer, " (%.0f min %g seconds)", m, s - 60.0 * m);
        text += buffer;
    }
    FPrintMessage(stdout, "%s.\n", text.c_str());
}

double GetCpuTime(void) { return g_cpu.cpu; }
double GetElapsedTime(void) { return g_cpu.elapsed; }
double GetWallClockSeconds(void) { return static_cast<double>(MillisecondTicks()) * 0.001; }

}  // extern "C"
