// Pacing a run against the wall clock, and the CPU and elapsed time of a run.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/zyr_system.h"

extern "C" {

struct RealTimeClock {
    int64_t now;          // last clock reading, 100-ns units
    int64_t start;        // reading at StartRealTimeClock
    int64_t lastReading;  // copy of the last reading
    int mode;             // 1: wait for the wall clock; otherwise measure only
    int enabled;          // 1 once SetRealTimeMode has been called
    double factor;        // wall-clock seconds per simulated second (fixed-step pacing)
    double fixedStepTime;
    double lastWait;
    double lastElapsed;
};

struct RealTimeClock* CreateRealTimeClock(ZYRSystem* system);
void ResetRealTimeClock(int status, void* clock);
void FreeRealTimeClock(struct RealTimeClock* clock);
void SetRealTimeMode(int mode, double factor);
void StartRealTimeClock(void);
double RealTimeElapsed(void);
void RealTimeWait(double t);
void RealTimeWaitFixedStep(double* elapsed, double* wait);
double GetRealTimeStatus(double* elapsed, double* wait);

double MeasureCpuTime(int mode);
void PrintCpuTime(double seconds);
double GetCpuTime(void);
double GetElapsedTime(void);
double GetWallClockSeconds(void);

}  // extern "C"

namespace zyr::runtime {
// What the fixed-step pacing keeps of the simulated time it paces: the evaluation time of the
// first point it paced and of the latest, and the paced time at the first (all zero, with
// `paced` 0, until a point is paced; zeroed with the clock).
struct FixedStepPacing {
    int paced;
    double firstTime;
    double latestTime;
    double firstPacedTime;
};
FixedStepPacing* FixedStepPacingOf(RealTimeClock* clock);
// A zeroed clock record, or null when memory runs out (no stop).
RealTimeClock* NewRealTimeClock();
// The same, with its reset registered at the end of the system's run as CreateRealTimeClock does
// (a stop of its own when the registration runs out of memory).
RealTimeClock* NewRealTimeClockFor(ZYRSystem* system);
// A wait of the given seconds as a request for nanosleep, in whole milliseconds as the pacing
// has always slept: false (no wait, request zeroed) for a NaN, a negative wait or one below a
// millisecond; a wait beyond the largest time_t (inf too) is the largest request, where the
// conversion to an integer would overflow.
bool WaitRequest(double seconds, timespec* request);
// Sleeps for WaitRequest(seconds), on through interruptions by signals.
void SleepSeconds(double seconds);
}  // namespace zyr::runtime
