// The print times of a run: the grid start + n * interval (n = 0, 1, ...) on which results
// records are written, and the intervals whose grid a run cannot use.
#pragma once

#include <string>

#include "core/zyr_system.h"

namespace zyr::runtime {

// The most print times a run may have, as for the host's output times.
constexpr double kMaxPrintTimes = 1e8;

// A final time at or beyond this stands for a run without end: the options start with 1e30
// before a final time is set, and the block sets 1e200 for an infinite stop time.
constexpr double kEndlessFinalTime = 1e30;

// Empty when the print interval gives a grid that a run from start to finalTime can write:
// a positive interval with at most kMaxPrintTimes print times, each of which differs in time
// from the one before. An interval that is not positive (no grid: every step, or the default
// of the host) and an infinite one (the start alone) are accepted. Otherwise one line (without
// a newline) that says why the interval is refused and what it needs.
std::string PrintIntervalProblem(double start, double finalTime, double interval);

// PrintIntervalProblem for a final time that is a stop time, however large: a host's finite stop
// time of 1e30 or more is no run without end.
std::string PrintCountProblem(double start, double finalTime, double interval);

// How far a time computed from the times a and b and a step (a start plus a multiple of the step)
// may lie, by rounding alone, from the time it stands for: a few spacings of doubles at a and b,
// and at most 1e-3 step, so that it never joins two times a step apart. Large absolute times (a
// start in seconds since an epoch) have a spacing far above any fixed fraction of a small step.
double TimeRoundingSlack(double a, double b, double step);

// The first print time start + n * interval (n >= 1) after t + slack. n is computed from t,
// not counted up, so that no loop hangs where n + 1 rounds to n; where the grid cannot be told
// apart from t any more (interval below the resolution of t), the next double after t + slack.
double NextGridPrintTime(double start, double interval, double t, double slack);

// The next print time of a fixed-step road after a record at t: the first grid time after
// t + 1e-10 intervals, or after t + its TimeRoundingSlack where that is larger (a step that close
// before a print time records it), at most the final time while that lies ahead of t (once it is
// reached, the grid from the final time). Without a positive interval, t itself: every step records.
double NextFixedStepRecordTime(double start, double interval, double t, double finalTime);

}  // namespace zyr::runtime

extern "C" {

// Stops the run with status 1 (message through FatalError) when the system's print interval
// is refused by PrintIntervalProblem for its start and final time.
void CheckPrintInterval(ZYRSystem* system);

}  // extern "C"
