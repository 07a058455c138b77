// The grid of print times: the intervals a run refuses, the next print time after a record
// (also where the grid can no longer be told apart from the time), and the refusal at the
// start of a run.
#include "run/print_times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <string>

#include "core/exit_trap.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::NextFixedStepRecordTime;
using zyr::runtime::NextGridPrintTime;
using zyr::runtime::PrintIntervalProblem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PrintTimes, IntervalsARunRefuses)
{
    struct Case {
        double start, finalTime, interval;
        const char* problem;  // empty: accepted
    };
    const Case cases[] = {
        {0, 5, 1e-300,
         "The print interval 1e-300 s gives 5e+300 print times from 0 s to 5 s; more than 1e8 are refused: the "
         "interval must be at least 5e-08 s."},
        {0, 5, 1e-17,
         "The print interval 1e-17 s gives 5e+17 print times from 0 s to 5 s; more than 1e8 are refused: the "
         "interval must be at least 5e-08 s."},
        {0, 5, 4.99e-8,
         "The print interval 4.99e-08 s gives 100200400 print times from 0 s to 5 s; more than 1e8 are refused: the "
         "interval must be at least 5e-08 s."},
        // Whole counts, told apart from the limit; numbers as given.
        {0, 1e7, 0.09999999,
         "The print interval 0.09999999 s gives 100000010 print times from 0 s to 1e+07 s; more than 1e8 are "
         "refused: the interval must be at least 0.1 s."},
        {0, 1e8 + 0.5, 1,
         "The print interval 1 s gives 100000001 print times from 0 s to 100000000.5 s; more than 1e8 are refused: "
         "the interval must be at least 1.000000005 s."},
        {0, 5, 5e-8, ""},  // exactly 1e8 print times
        {0, 3600, 1, ""},
        {0, 600, 0.07, ""},
        {0, 5, kNaN, "The print interval is not a number."},
        // No grid: every step, or the host's default.
        {0, 5, 0, ""},
        {0, 5, -1, ""},
        {0, 5, kInf, ""},  // the start alone
        // A run without end cannot count its print times; each must still differ from the start.
        {0, 1e200, 0.1, ""},
        {0, 1e30, 0.1, ""},
        {0, kInf, 1e-300, ""},
        {1e20, kInf, 1e-3, "The print interval 0.001 s is too small to tell print times apart at 1e+20 s."},
        // Few print times, but they round to the same time.
        {1e20, 1e20 + 1e5, 1e-3,
         "The print interval 0.001 s is too small to tell print times apart at 1.000000000000001e+20 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.finalTime) + " " + std::to_string(c.interval));
        EXPECT_EQ(PrintIntervalProblem(c.start, c.finalTime, c.interval), c.problem);
    }
}

// The reference counts grid times up from the first one, as a loop that is safe while n stays
// small against 2^53.
double CountedNextPrintTime(double start, double interval, double t, double slack)
{
    double n = 1;
    while (start + n * interval <= t + slack) n += 1;
    return start + n * interval;
}

TEST(PrintTimes, NextGridTimeIsTheFirstAfterTheRecord)
{
    for (const double start : {0.0, -3.0, 12.5}) {
        for (const double interval : {1.0, 0.1, 0.07, 0.013, 1e-6}) {
            const double slack = 1e-9 * interval;
            for (const double steps : {0.0, 0.5, 1.0, 7.0, 7.0000000001, 6.9999999999, 1000.3, 1e5}) {
                const double t = start + steps * interval;
                SCOPED_TRACE(std::to_string(start) + " " + std::to_string(interval) + " " + std::to_string(steps));
                EXPECT_EQ(NextGridPrintTime(start, interval, t, slack), CountedNextPrintTime(start, interval, t, slack));
            }
        }
    }
    // Before the start the first print time after it follows.
    EXPECT_EQ(NextGridPrintTime(0, 1, -5, 1e-9), 1.0);
}

// Where start + n · interval rounds to the same double for consecutive n, a counting loop
// would never end; the next time is still later than t.
TEST(PrintTimes, NextGridTimeMovesOnWhereTheGridIsTooFine)
{
    for (const double t : {1e17, 4.5e15, 1e300}) {
        const double next = NextGridPrintTime(0, 1, t, 1e-9);
        EXPECT_GT(next, t);
        EXPECT_LE(next, t + 64 * std::fabs(t) * std::numeric_limits<double>::epsilon());
    }
    const double next = NextGridPrintTime(5, 1e-300, 5, 1e-309);
    EXPECT_EQ(next, std::nextafter(5.0, 6.0));
}

TEST(PrintTimes, FixedStepRecordTimesStayOnTheGridAndEndAtTheFinalTime)
{
    // A record at a step just past print time 3 (steps of 0.07 reach 3.01): the next is 4.
    EXPECT_EQ(NextFixedStepRecordTime(0, 1, 3.01, 600), 4.0);
    // A step 1e-11 intervals before a print time records it; the next is the one after.
    EXPECT_EQ(NextFixedStepRecordTime(0, 1, 4 - 1e-11, 600), 5.0);
    EXPECT_EQ(NextFixedStepRecordTime(0, 1, 599.97, 600), 600.0);
    EXPECT_EQ(NextFixedStepRecordTime(0, 1, 599.5, 599.7), 599.7);
    // No grid: the record time itself, so every step records.
    EXPECT_EQ(NextFixedStepRecordTime(0, 0, 3.5, 600), 3.5);
    // At 1.7e9 s doubles lie 2.4e-7 s apart, far more than 1e-10 intervals of 1 ms: a step that
    // a sum of steps put one spacing before print time 9 records it, and the next is print time
    // 10, not print time 9 a second time.
    const double start = 1.7e9;
    const double nine = start + 0.009;
    const double spacing = std::nextafter(nine, 2e9) - nine;
    EXPECT_EQ(NextFixedStepRecordTime(start, 0.001, nine - spacing, 2e9), start + 0.010);
    EXPECT_EQ(NextFixedStepRecordTime(start, 0.001, nine, 2e9), start + 0.010);
    // The rounding slack stays far below the interval, where the interval is a few spacings.
    EXPECT_EQ(NextFixedStepRecordTime(start, 8 * spacing, start + 2 * spacing, 2e9), start + 8 * spacing);
}

// Once the final time is reached (a host that steps past it), the next record time goes on on
// the grid from the final time (the start's where the final time lies on it); it stayed at the
// final time, so that every fixed step after it recorded.
TEST(PrintTimes, FixedStepRecordTimesPastTheFinalTimeStayOnTheGrid)
{
    struct Case {
        double start, interval, t, finalTime, next;
    };
    const Case cases[] = {
        {0, 0.1, 1.0, 1.0, 1.1},       {0, 0.1, 1.01, 1.0, 1.1},          {0, 0.1, 1.1, 1.0, 1.2},
        {0, 1, 600, 600, 601},         {0, 1, 600 - 1e-11, 600, 601},     {0, 0.25, 0.95, 0.95, 1.2},
        {-3, 0.5, 7.25, 2, 7.5},         {0, 0.1, 1.0, 0.95, 1.05},       {1.7e9, 0.001, 1.7e9 + 2, 1.7e9 + 2, 1.7e9 + 2.001},
        {0, 0.1, 0.95, 1.0, 1.0},      {0, 1, 599.5, 599.7, 599.7},       {0, 0.1, 2.0, 1e200, 2.1},
        // An interval beyond the run: the final time after the start, then none.
        {0, INFINITY, 0, 1, 1},        {0, 5, 0, 1, 1},                   {0, 5, 1, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "record at " << c.t << ", final time " << c.finalTime);
        EXPECT_NEAR(NextFixedStepRecordTime(c.start, c.interval, c.t, c.finalTime), c.next,
                    1e-9 * std::fmin(c.interval, 1.0) + 4 * std::numeric_limits<double>::epsilon() * std::fabs(c.next));
    }
}

// The run adopts its print interval when it derives its communication interval: one that is
// refused stops it with status 1 and the message.
TEST(PrintTimes, RunStartRefusesAnIntervalItCannotWrite)
{
    zyr::test::CurrentSystem system;
    SImOptions* o = system->options;
    o->startTime = 0;
    o->finalTime = 5;
    o->printInterval = 1e-300;
    zyr::test::ScopedCapture capture;
    try {
        UpdateCommInterval(system.get());
        ADD_FAILURE() << "the interval was taken";
    } catch (const zyr::runtime::SimulationExit& exit) {
        EXPECT_EQ(exit.status(), 1);
    }
    EXPECT_NE(capture.all(stderr).find("The print interval 1e-300 s gives 5e+300 print times from 0 s to 5 s"),
              std::string::npos)
        << capture.all();
    o->printInterval = 0.5;
    UpdateCommInterval(system.get());
    EXPECT_NEAR(system->commInterval, 0.5, 1e-12);
}

}  // namespace
