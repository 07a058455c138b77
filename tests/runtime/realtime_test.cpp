/*
 * Tests the runtime's numeric and timing helpers. NextAfter is checked against std::nextafter,
 * except that equal arguments step upward. The file also checks integer and guarded powers,
 * CPU-time measurement and its printed total, and real-time pacing of a system's clock. Pacing
 * runs in measure mode (0) or wait mode (1), for variable and fixed steps. The pacing tests use a
 * CurrentSystem whose realTimeClock records the last elapsed time and wait; ZyrcallAtEnd clears
 * the pacing settings. FindModelVariable finds a variable only while a model parameter store is
 * attached to the system.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "runtime/at_end.h"
#include "runtime/realtime.h"
#include "runtime/sim_options.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// NextAfter(a, b) steps toward b, and upward when b equals a.
double Reference(double a, double b)
{
    return std::nextafter(a, b == a ? std::numeric_limits<double>::infinity() : b);
}

TEST(NextAfterTest, DocumentedValues)
{
    const double e = std::ldexp(1.0, -52);
    EXPECT_EQ(NextAfter(1, 2), 1 + e);
    // Just below 1 the spacing of doubles is e / 2.
    EXPECT_EQ(NextAfter(1, 0), 1 - e / 2);
    EXPECT_EQ(NextAfter(-1, -2), -(1 + e));
    // Equal arguments step upward, which for -1 is toward zero.
    EXPECT_EQ(NextAfter(-1, -1), -(1 - e / 2));
    EXPECT_EQ(NextAfter(0, 1), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(NextAfter(0, -1), -std::numeric_limits<double>::denorm_min());
    // Zero toward zero steps up to the smallest subnormal.
    EXPECT_EQ(NextAfter(0, 0), std::numeric_limits<double>::denorm_min());
}

TEST(NextAfterTest, AgreesWithTheLibraryEverywhere)
{
    const double max = std::numeric_limits<double>::max();
    const double dmin = std::numeric_limits<double>::denorm_min();
    const double nmin = std::numeric_limits<double>::min();
    // These values sit at the edges of the normal, subnormal and largest ranges, where the spacing
    // of doubles changes.
    const double special[] = {1.0, 2.0, 0.5, 3.0, 1e-300, nmin, 2 * nmin, nmin / 2, dmin, 2 * dmin, 1e300,
                              max, max / 2, std::nextafter(max, 0.0), 1.0 / 3.0, 1e-310, 4503599627370496.0};
    for (double x : special)
        for (double sign : {1.0, -1.0}) {
            double a = sign * x;
            // Each value goes toward itself, past itself on both sides, toward zero, toward its
            // half and toward both infinities.
            for (double b : {a, 2 * a + 1, -2 * a - 1, 0.0, a * 0.5, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
                EXPECT_EQ(NextAfter(a, b), Reference(a, b)) << a << " toward " << b;
        }
    // The fixed seed makes any failure repeat.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(-2.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    for (int i = 0; i < 20000; ++i) {
        double a = std::ldexp(mantissa(random), exponent(random));
        double b = std::ldexp(mantissa(random), exponent(random));
        // A mantissa near 2 with exponent 1023 overflows to infinity, so such values are skipped.
        if (std::isinf(a)) continue;
        ASSERT_EQ(NextAfter(a, b), Reference(a, b)) << a << " toward " << b;
        ASSERT_EQ(NextAfter(a, a), Reference(a, a)) << a;
    }
}

TEST(NextAfterTest, InfinitiesAndNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    // An infinity stepped toward a finite value becomes the largest finite double.
    EXPECT_EQ(NextAfter(inf, 0.0), std::numeric_limits<double>::max());
    EXPECT_EQ(NextAfter(-inf, 0.0), -std::numeric_limits<double>::max());
    EXPECT_EQ(NextAfter(inf, inf), inf);
    EXPECT_TRUE(std::isnan(NextAfter(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(NextAfter(1.0, std::nan(""))));
}

TEST(SmallNumericsTest, Powers)
{
    struct Case {
        double x;
        int n;
        double expected;
    };
    // The cases include negative exponents, a zero exponent on any base, and int's minimum
    // exponent on base 1.
    const Case cases[] = {{2, 10, 1024}, {2, -3, 0.125}, {0, 0, 1}, {-7.5, 0, 1}, {3, 1, 3}, {3, 5, 243},
                          {-2, 7, -128}, {1.5, 13, std::pow(1.5, 13)}, {2, -1074, std::ldexp(1.0, -1074)},
                          {1.0, std::numeric_limits<int>::min(), 1.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(IntPower(&c.x, &c.n), c.expected) << c.x << "^" << c.n;

    double zero = 0, two = 2, m = -1, half = 0.5;
    EXPECT_EQ(SafePow(&zero, &two), 0.0);
    EXPECT_EQ(SafePow(&zero, &zero), 1.0);
    EXPECT_EQ(SafePow(&two, &half), std::sqrt(2.0));
    // Zero raised to a negative power gives infinity.
    EXPECT_TRUE(std::isinf(SafePow(&zero, &m)));
    EXPECT_EQ(MachineEpsilon(), std::numeric_limits<double>::epsilon());
}

TEST(CpuTimeTest, PrintedTexts)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // A breakdown follows only above 60 seconds, and hours only above 3600: 3725.5 is 3600 + 120 +
    // 5.5.
    const Case cases[] = {
        {3725.5, "\nTotal CPU time: 3725.5 seconds (1 hours 2 min 5.5 seconds).\n"},
        {59, "\nTotal CPU time: 59 seconds.\n"},
        {60, "\nTotal CPU time: 60 seconds.\n"},
        {61.25, "\nTotal CPU time: 61.25 seconds (1 min 1.25 seconds).\n"},
        {3600, "\nTotal CPU time: 3600 seconds (60 min 0 seconds).\n"},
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
    // Argument 0 zeroes the CPU and elapsed readings, 1 reads them and 2 prints the total.
    MeasureCpuTime(0);
    EXPECT_EQ(GetCpuTime(), 0.0);
    EXPECT_EQ(GetElapsedTime(), 0.0);
    volatile double sink = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) sink = sink + std::sqrt(sink + 1.0);
    double cpu = MeasureCpuTime(1);
    EXPECT_GT(cpu, 0.0);
    EXPECT_EQ(GetCpuTime(), cpu);
    // The 60 ms of work leaves room below it for timer granularity.
    EXPECT_GE(GetElapsedTime(), 0.05);
    ScopedCapture capture;
    MeasureCpuTime(2);
    // rfind with position 0 checks that the output starts with the prefix.
    EXPECT_EQ(capture.all(stdout).rfind("\nTotal CPU time: ", 0), 0u);
    EXPECT_GT(GetWallClockSeconds(), 0.0);
}

TEST(RealTimeTest, MeasureModeNeverWaits)
{
    CurrentSystem s;
    SetRealTimeMode(0, 1.0);
    StartRealTimeClock();
    auto before = std::chrono::steady_clock::now();
    // Measure mode returns at once even though the simulated time is 5 seconds ahead.
    RealTimeWait(5.0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_GE(s->realTimeClock->lastElapsed, 0.0);
    EXPECT_EQ(s->realTimeClock->lastWait, 0.0);
    double elapsed = -1, wait = -1;
    // In measure mode the status is 0 and the wait is 0.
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
    // With factor 1 this sleeps until about 0.05 s of wall time have passed.
    RealTimeWait(0.05);
    EXPECT_GE(RealTimeElapsed(), 0.049);
    EXPECT_GT(s->realTimeClock->lastWait, 0.0);
    // the final time bounds the wait
    s->options->finalTime = 0.0;
    auto before = std::chrono::steady_clock::now();
    // The simulated time 100 lies beyond the final time 0, so the call does not sleep and the
    // recorded wait is negative.
    RealTimeWait(100.0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_LT(s->realTimeClock->lastWait, 0.0);
}

TEST(RealTimeTest, ClockIsZeroedAtTheEndOfTheRun)
{
    CurrentSystem s;
    // CreateRealTimeClock returns the clock the system points to.
    EXPECT_EQ(CreateRealTimeClock(s.get()), s->realTimeClock);
    SetRealTimeMode(1, 2.0);
    EXPECT_EQ(s->realTimeClock->enabled, 1);
    // The end of the run disables pacing and zeroes the factor.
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

}  // namespace

#include "runtime/fixed_step.h"
#include "runtime/model_params.h"
#include "runtime/run_flags.h"
#include "tests/support/test_model/road_model.h"

namespace {

TEST(RealTimeTest, FixedStepPacing)
{
    CurrentSystem s;
    InitFixedStepState(s.get());
    SetRunType(8);
    SetFixedStepMethod(204);
    // The paced step is 0.03 seconds.
    setfixedtimestep(0.03);
    double elapsed = -1, wait = -1;
    RealTimeWaitFixedStep(&elapsed, &wait);  // not enabled: nothing
    EXPECT_EQ(elapsed, -1);
    SetRealTimeMode(1, 1.0);
    StartRealTimeClock();
    // The first step waits more than 0 and at most 0.03 s, and the clock's fixedStepTime grows by
    // the step.
    RealTimeWaitFixedStep(&elapsed, &wait);
    EXPECT_GE(elapsed, 0.0);
    EXPECT_GT(wait, 0.0);
    EXPECT_LE(wait, 0.03);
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
    // Measure mode leaves the caller's wait untouched.
    EXPECT_EQ(wait, 7);
    FreeFixedStepState(s.get());
}

TEST(SmallNumericsTest, FindModelVariable)
{
    namespace road = zyr::test::road;
    CurrentSystem s;
    EXPECT_EQ(FindModelVariable("SWITCH0", 1, "gain0GEN"), -1);  // no model
    ModelParams* store = nullptr;
    ASSERT_EQ(CreateModelParams(&store, &road::kDescription, road::kVariables, road::kNames, road::kInstanceNames,
                                road::kIndexMaps, road::kIndexMaps + 8),
              0);
    s->modelParams = store;
    // With the road model's store attached, the name is found at that model's index.
    EXPECT_EQ(FindModelVariable("SWITCH0", 1, "gain0GEN"), road::kGain0GEN);
    EXPECT_EQ(FindModelVariable("SWITCH0", 2, "gain0GEN"), -1);
    // The store is detached before it is freed, so the system never points to freed memory.
    s->modelParams = nullptr;
    FreeModelParams(&store);
}

}  // namespace
