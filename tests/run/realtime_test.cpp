#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/at_end.h"
#include "run/realtime.h"
#include "run/sim_options.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

TEST(CpuTimeTest, PrintedTexts)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {3725.5, "\nTotal CPU time: 3725.5 seconds (1 hours 2 min 5.5 seconds).\n"},
        {59, "\nTotal CPU time: 59 seconds.\n"},
        {60, "\nTotal CPU time: 60 seconds.\n"},
        {61.25, "\nTotal CPU time: 61.25 seconds (1 min 1.25 seconds).\n"},
        {3600, "\nTotal CPU time: 3600 seconds (60 min 0 seconds).\n"},
        // Beyond 2^31 hours, and times without parts.
        {1e13, "\nTotal CPU time: 1e+13 seconds (2777777777 hours 46 min 40 seconds).\n"},
        {std::numeric_limits<double>::infinity(), "\nTotal CPU time: inf seconds.\n"},
        {std::numeric_limits<double>::quiet_NaN(), "\nTotal CPU time: nan seconds.\n"},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        PrintCpuTime(c.seconds);
        EXPECT_EQ(capture.all(stdout), c.text);
        EXPECT_EQ(capture.all(stderr), "");
    }
}

TEST(CpuTimeTest, MeasuresProcessTime)
{
    MeasureCpuTime(0);
    EXPECT_EQ(GetCpuTime(), 0.0);
    EXPECT_EQ(GetElapsedTime(), 0.0);
    volatile double sink = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) sink = sink + std::sqrt(sink + 1.0);
    double cpu = MeasureCpuTime(1);
    EXPECT_GT(cpu, 0.0);
    EXPECT_EQ(GetCpuTime(), cpu);
    EXPECT_GE(GetElapsedTime(), 0.05);
    ScopedCapture capture;
    MeasureCpuTime(2);
    EXPECT_EQ(capture.all(stdout).rfind("\nTotal CPU time: ", 0), 0u);
    EXPECT_GT(GetWallClockSeconds(), 0.0);
}

TEST(RealTimeTest, MeasureModeNeverWaits)
{
    CurrentSystem s;
    SetRealTimeMode(0, 1.0);
    StartRealTimeClock();
    auto before = std::chrono::steady_clock::now();
    RealTimeWait(5.0);
    // Waiting would take 5 s; a loaded machine may delay the call, but not by seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_GE(s->realTimeClock->lastElapsed, 0.0);
    EXPECT_EQ(s->realTimeClock->lastWait, 0.0);
    double elapsed = -1, wait = -1;
    EXPECT_EQ(GetRealTimeStatus(&elapsed, &wait), 0.0);
    EXPECT_GE(elapsed, 0.0);
    EXPECT_EQ(wait, 0.0);
}

TEST(RealTimeTest, WaitModeSleepsUntilTheSimulatedTime)
{
    CurrentSystem s;
    s->options->finalTime = 10.0;
    SetRealTimeMode(1, 1.0);
    StartRealTimeClock();
    RealTimeWait(0.05);
    // However late the call comes, the run does not go on before the simulated time: the wait
    // is what was left of the 50 ms when the call came.
    EXPECT_GE(RealTimeElapsed(), 0.049);
    EXPECT_LE(s->realTimeClock->lastWait, 0.05);
    EXPECT_NEAR(s->realTimeClock->lastWait + s->realTimeClock->lastElapsed, 0.05, 1e-9);
    // the final time bounds the wait
    s->options->finalTime = 0.0;
    auto before = std::chrono::steady_clock::now();
    RealTimeWait(100.0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));  // not 100 s
    EXPECT_LT(s->realTimeClock->lastWait, 0.0);
}

// The simulated time is paced from the run's start: at 0.05 s after the start the wait is what
// is left of 50 ms, whatever the start time (at 1000 s it was 1000 s), and the final time still
// bounds it.
TEST(RealTimeTest, RunThatDoesNotStartAtZeroWaitsFromItsStart)
{
    // Small starts first: counted from 0, the run from 1e9 s would wait for ever.
    for (const double start : {-1e6, -3.5, 0.0, 0.5, 2.0, 1000.0, 1e9}) {
        if (start > 2.0 && HasFailure()) break;
        SCOPED_TRACE(start);
        CurrentSystem s;
        s->options->startTime = start;
        s->options->finalTime = start + 1000.0;
        SetRealTimeMode(1, 1.0);
        StartRealTimeClock();
        const auto before = std::chrono::steady_clock::now();
        RealTimeWait(start + 0.05);
        // Not about 1000 s (nor a wait for a time before the start): a loaded machine may
        // delay the call, but not by minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
        EXPECT_GE(RealTimeElapsed(), 0.049);
        // What was left of the 50 ms when the call came: wait + elapsed is the simulated time
        // since the start (to the rounding of the start's spacing).
        const double rounding = 4 * std::fabs(start) * std::numeric_limits<double>::epsilon();
        EXPECT_LE(s->realTimeClock->lastWait, 0.05 + rounding);
        EXPECT_NEAR(s->realTimeClock->lastWait + s->realTimeClock->lastElapsed, 0.05, 1e-9 + rounding);
        // The final time bounds the wait: a time past it waits for the final time only.
        s->options->finalTime = start;
        RealTimeWait(start + 100.0);
        EXPECT_LT(s->realTimeClock->lastWait, 0.0);
    }
}

// A start that is not finite gives nothing to pace by: the call returns at once instead of
// sleeping for ever (a start of -inf made every wait infinite), whatever the time asked.
TEST(RealTimeTest, StartThatIsNotFiniteDoesNotWait)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double start : {nan, inf, -inf}) {
        for (const double t : {0.05, 1000.0, -5.0}) {
            SCOPED_TRACE(testing::Message() << "start " << start << " t " << t);
            CurrentSystem s;
            s->options->startTime = start;
            s->options->finalTime = 2000.0;
            SetRealTimeMode(1, 1.0);
            StartRealTimeClock();
            const auto before = std::chrono::steady_clock::now();
            RealTimeWait(t);
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
            EXPECT_FALSE(s->realTimeClock->lastWait > 0.0) << s->realTimeClock->lastWait;
        }
    }
}

TEST(RealTimeTest, WaitsBecomeSleepRequestsWithoutOverflow)
{
    // Whole milliseconds as the pacing sleeps; a wait beyond the largest time_t (9.22e18 s) is
    // the largest request; NaN, negative and sub-millisecond waits are none. 9.3e15 s is 9.3e18
    // ms, beyond a long: the millisecond count overflowed its conversion, as 1e300 and inf did.
    constexpr time_t kMax = std::numeric_limits<time_t>::max();
    struct Case {
        double seconds;
        bool waits;
        time_t sec;
        long nsec;
    };
    const Case cases[] = {
        {0.0, false, 0, 0},
        {1.5, true, 1, 500000000L},
        {0.0015, true, 0, 1000000L},
        {1e-10, false, 0, 0},
        {9.3e15, true, 9300000000000000LL, 0},
        {1e300, true, kMax, 999999999L},
        {std::numeric_limits<double>::infinity(), true, kMax, 999999999L},
        {std::nan(""), false, 0, 0},
        {-2.5, false, 0, 0},
        {-std::numeric_limits<double>::infinity(), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        timespec request{7, 7};
        EXPECT_EQ(zyr::runtime::WaitRequest(c.seconds, &request), c.waits);
        EXPECT_EQ(request.tv_sec, c.sec);
        EXPECT_EQ(request.tv_nsec, c.nsec);
    }
}

TEST(RealTimeTest, ClockIsZeroedAtTheEndOfTheRun)
{
    CurrentSystem s;
    EXPECT_EQ(CreateRealTimeClock(s.get()), s->realTimeClock);
    SetRealTimeMode(1, 2.0);
    EXPECT_EQ(s->realTimeClock->enabled, 1);
    ZyrcallAtEnd(0);
    EXPECT_EQ(s->realTimeClock->enabled, 0);
    EXPECT_EQ(s->realTimeClock->factor, 0.0);
    // a second run registers the reset again
    SetRealTimeMode(0, 3.0);
    ZyrcallAtEnd(0);
    EXPECT_EQ(s->realTimeClock->factor, 0.0);
    // disabled pacing does nothing
    RealTimeWait(1.0);
    EXPECT_EQ(s->realTimeClock->lastElapsed, 0.0);
}

// The clock's reset is registered when the clock is made: a clock that a run used without
// SetRealTimeMode or StartRealTimeClock (read, or set by a host through the record) is zeroed at
// the run's end all the same. Both ways of making it: with the system, and CreateRealTimeClock on
// a system whose clock was freed.
TEST(RealTimeTest, AClockUsedWithoutTheModeIsZeroedAtTheEnd)
{
    for (const bool recreated : {false, true}) {
        SCOPED_TRACE(recreated ? "CreateRealTimeClock" : "made with the system");
        CurrentSystem s;
        if (recreated) {
            ZyrcallAtEnd(0);  // the end of a first run empties the registry
            FreeRealTimeClock(s->realTimeClock);
            s->realTimeClock = nullptr;
            ASSERT_NE(CreateRealTimeClock(s.get()), nullptr);
        }
        RealTimeClock* clock = s->realTimeClock;
        ASSERT_NE(clock, nullptr);
        RealTimeElapsed();
        clock->factor = 2.0;
        clock->lastWait = 0.25;
        clock->fixedStepTime = 0.5;
        EXPECT_NE(clock->lastReading, 0);
        ZyrcallAtEnd(0);
        EXPECT_EQ(clock->factor, 0.0);
        EXPECT_EQ(clock->lastWait, 0.0);
        EXPECT_EQ(clock->fixedStepTime, 0.0);
        EXPECT_EQ(clock->lastReading, 0);
        EXPECT_EQ(clock->now, 0);
    }
}

}  // namespace

#include "core/run_flags.h"
#include "params/model_params.h"
#include "run/fixed_step.h"
#include "tests/support/test_model/road_model.h"

namespace {

TEST(RealTimeTest, FixedStepPacing)
{
    CurrentSystem s;
    InitFixedStepState(s.get());
    SetRunType(8);
    SetFixedStepMethod(204);
    setfixedtimestep(0.03);
    double elapsed = -1, wait = -1;
    RealTimeWaitFixedStep(&elapsed, &wait);  // not enabled: nothing
    EXPECT_EQ(elapsed, -1);
    SetRealTimeMode(1, 1.0);
    StartRealTimeClock();
    RealTimeWaitFixedStep(&elapsed, &wait);
    // The wait is what was left of the step's 30 ms when the call came (none when the call came
    // late, as it may on a loaded machine).
    EXPECT_GE(elapsed, 0.0);
    EXPECT_NEAR(wait, std::max(0.03 - elapsed, 0.0), 1e-12);
    EXPECT_EQ(s->realTimeClock->fixedStepTime, 0.03);
    EXPECT_GE(RealTimeElapsed(), 0.029);
    // an intermediate stage keeps the caller's wait and the accumulated time
    setintermstep(s.get(), 1);
    wait = -2.0;
    RealTimeWaitFixedStep(&elapsed, &wait);
    EXPECT_EQ(wait, 0.0);  // negative waits come back as 0
    EXPECT_EQ(s->realTimeClock->fixedStepTime, 0.03);
    setintermstep(s.get(), 0);
    // measure mode: elapsed only
    SetRealTimeMode(0, 1.0);
    wait = 7;
    RealTimeWaitFixedStep(&elapsed, &wait);
    EXPECT_EQ(wait, 7);
    FreeFixedStepState(s.get());
}

// The fixed-step pacing counts the steps from the start too: a run from 1000 s with steps of
// 0.05 s waits what is left of 50 ms after its first step, as the variable-step pacing does.
TEST(RealTimeTest, FixedStepPacingOfARunThatDoesNotStartAtZero)
{
    CurrentSystem s;
    InitFixedStepState(s.get());
    s->options->startTime = 1000.0;
    s->options->finalTime = 2000.0;
    SetRunType(8);
    SetFixedStepMethod(204);
    setfixedtimestep(0.05);
    SetRealTimeMode(1, 1.0);
    StartRealTimeClock();
    double elapsed = -1, wait = -1;
    RealTimeWaitFixedStep(&elapsed, &wait);
    EXPECT_GE(elapsed, 0.0);
    EXPECT_NEAR(wait, std::max(0.05 - elapsed, 0.0), 1e-12);
    EXPECT_GE(RealTimeElapsed(), 0.049);
    FreeFixedStepState(s.get());
}

// The paced time follows the simulated time on every road of FixedStepIntegrate, however often
// a road evaluates a point: at each evaluation that is not a stage it is one step ahead of the
// simulated time since the first point. Runge-Kutta of orders 1 to 4 (both coefficient sets),
// Adams-Bashforth of orders 1 to 4 with an input switched on by a time event at 0.6 s, where the
// rate changes and the history restarts; starts at 0 s and 1000 s; steps of 0.125 s over 2 s,
// the last one cut short where the step does not divide the run. A step was added at every
// evaluation: the run from 0 to 2 s was paced to 4.25 s on Runge-Kutta and 6.5 s on AB4. The
// factor is so small that no evaluation waits.
struct PacedPoint {
    double t;
    double paced;
};
std::vector<PacedPoint> g_pacedPoints;
double g_switchOn = 0.0;
int g_switched = 0;

int PacedSwitchedDecay(ZYRSystem* s, double t, double* y, double* ydot, void*, int* flag)
{
    s->firstCall = 0;
    SetEvalTime(t);  // as every evaluation frame does
    if (*flag == DISCON_MODE_FREE) g_switched = t >= g_switchOn ? 1 : 0;
    ydot[0] = -y[0] + g_switched;
    double elapsed = 0.0, wait = 0.0;
    RealTimeWaitFixedStep(&elapsed, &wait);
    if (!isintermstep()) g_pacedPoints.push_back({t, s->realTimeClock->fixedStepTime});
    return 0;
}

TEST(RealTimeTest, FixedStepPacingFollowsTheSimulatedTimeOnEveryRoad)
{
    struct Road {
        int family;  // 0 Runge-Kutta, 1 Adams-Bashforth
        int order;
        int variant;
    };
    std::vector<Road> roads;
    for (int order = 1; order <= 4; ++order) {
        roads.push_back({0, order, 0});
        roads.push_back({0, order, 1});
        roads.push_back({1, order, 0});
    }
    const double h = 0.125;
    for (const double start : {0.0, 1000.0}) {
        for (const double length : {2.0, 1.95}) {
            for (const Road& road : roads) {
                SCOPED_TRACE(testing::Message()
                             << (road.family ? "Adams-Bashforth " : "Runge-Kutta ") << road.order << " variant "
                             << road.variant << ", start " << start << ", length " << length);
                CurrentSystem s;
                s->modelEvaluate = PacedSwitchedDecay;
                s->options->startTime = start;
                s->options->finalTime = start + length;
                s->options->printInterval = 0.5;
                UpdateCommInterval(s.get());
                SetRunType(8);
                InitFixedStepState(s.get());
                SetRKVariant(road.variant);
                SetFixedStepMethod((road.family ? 100 : 200) + road.order);
                setfixedtimestep(h);
                SetRealTimeMode(1, 1e-9);
                StartRealTimeClock();
                g_pacedPoints.clear();
                g_switchOn = start + 0.6;
                g_switched = 0;
                double y[1] = {1.0};
                double k[5] = {};
                FixedStepIntegrate(s.get(), 1, start, start + length, 0.5, y, k, road.family, road.order, h);
                ASSERT_FALSE(g_pacedPoints.empty());
                double worst = 0.0, worstAt = start;
                for (const PacedPoint& p : g_pacedPoints) {
                    const double off = std::fabs(p.paced - ((p.t - start) + h));
                    if (!(off <= worst)) worst = off, worstAt = p.t;
                }
                EXPECT_LT(worst, 1e-9) << "at " << worstAt << "; paced to " << g_pacedPoints.back().paced;
                EXPECT_EQ(g_pacedPoints.back().t, start + length);
                // The input switched on: the run reached the closed form's neighbourhood there.
                EXPECT_NEAR(y[0], 1.0 - (1.0 - std::exp(-0.6)) * std::exp(-(length - 0.6)), 0.1);
                FreeFixedStepState(s.get());
            }
        }
    }
}

}  // namespace
