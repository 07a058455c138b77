#include <gtest/gtest.h>

#include <cmath>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;
using zyr::test::WarningLines;

// One RIN00 instance: parameters (gain, upper, lower; limit output, reset event, value after
// reset), its state and fixed variables.
struct Integrator {
    Slices s{3, 3, 0, 2, 2};
    double output = 0.0, derivative = 0.0, trigger = 0.0, input = 0.0;
    double outlim = 0, event = 0, resetValue = 0, k = 0, smax = 0, smin = 0;

    Integrator(double gain, double upper, double lower, int limits, int resetEvent, int afterReset, double start)
    {
        s.realPar = {gain, upper, lower};
        s.intPar = {limits, resetEvent, afterReset};
        output = start;
    }
    bool init(SubmodelHarness& h)
    {
        return h.init([&] {
            rin00in_(&h.instance, s.rp(), s.ip(), s.rs(), s.is(), &output, &outlim, &event, &resetValue, &k, &smax,
                     &smin);
        });
    }
    int eval(SubmodelHarness& h, int flag)
    {
        return h.eval(flag, "RIN00", [&](int* cell) {
            rin00_(&h.instance, &output, &derivative, &trigger, &input, &outlim, &event, &resetValue, &k, &smax, &smin,
                   s.rp(), s.ip(), s.rs(), s.is(), cell);
        });
    }
};

TEST(Rin00, RampIsGainTimesInputTimesTime)
{
    SubmodelHarness h;
    Integrator r(2.0, 0.0, 0.0, 1, 1, 1, 0.25);
    ASSERT_TRUE(r.init(h));
    r.input = 0.5;
    ASSERT_TRUE(h.integrate(
        {&r.output}, {&r.derivative}, [&](int flag) { return r.eval(h, flag); }, 1.0, 0.1));
    EXPECT_NEAR(r.output, 0.25 + 2.0 * 0.5 * 1.0, 1e-12);
    EXPECT_TRUE(h.discontinuities.empty());
}

TEST(Rin00, UpperLimitHeldAndReleased)
{
    SubmodelHarness h;
    Integrator r(1.0, 1.0, 0.0, 2, 1, 1, 1.0);
    ASSERT_TRUE(r.init(h));
    r.input = 2.0;
    EXPECT_EQ(r.eval(h, 0), 0);
    EXPECT_EQ(r.derivative, 0.0);
    EXPECT_EQ(r.s.intStore[1], 1);
    r.input = -1.0;
    EXPECT_EQ(r.eval(h, 1), 1);
    EXPECT_EQ(r.derivative, 0.0);
    EXPECT_EQ(r.eval(h, 2), 3);
    EXPECT_EQ(r.eval(h, 0), 0);
    EXPECT_EQ(r.s.intStore[1], 0);
    EXPECT_EQ(r.derivative, -1.0);
}

// The ramp from 0 reaches the upper limit 1 at t = 0.5: the locked stages report it, the step is
// cut down to the crossing, and the free evaluation after it clamps the state.
TEST(Rin00, RampStopsAtTheLimitWhereTheIntegratorLocatesIt)
{
    SubmodelHarness h;
    Integrator r(1.0, 1.0, -1.0, 2, 1, 1, 0.0);
    ASSERT_TRUE(r.init(h));
    r.input = 2.0;
    ASSERT_TRUE(h.integrate(
        {&r.output}, {&r.derivative}, [&](int flag) { return r.eval(h, flag); }, 1.0, 0.1));
    ASSERT_FALSE(h.discontinuities.empty());
    EXPECT_NEAR(h.discontinuities.front(), 0.5, 1e-9);
    EXPECT_EQ(r.output, 1.0);
    EXPECT_EQ(r.s.intStore[1], 1);
}

// Reset event 1 (trigger rising through 0.5) with the initial value after the reset: the output
// returns to its start value where the trigger rises, then ramps on.
TEST(Rin00, ResetToTheInitialValueWhereTheTriggerRises)
{
    SubmodelHarness h;
    Integrator r(1.0, 0.0, 0.0, 1, 1, 2, 0.2);
    ASSERT_TRUE(r.init(h));
    EXPECT_EQ(r.s.realStore, (std::vector<double>{0.2, 0.2}));
    r.input = 1.0;
    std::vector<std::pair<double, double>> free;  // (time, output) after each free evaluation
    auto evaluate = [&](int flag) {
        r.trigger = h.time >= 0.3 ? 1.0 : 0.0;
        const int result = r.eval(h, flag);
        if (flag == 0) free.emplace_back(h.time, r.output);
        return result;
    };
    ASSERT_TRUE(h.integrate({&r.output}, {&r.derivative}, evaluate, 1.0, 0.1));
    ASSERT_FALSE(h.discontinuities.empty());
    const double reset = h.discontinuities.front();
    EXPECT_NEAR(reset, 0.3, 1e-9);
    for (const auto& [t, out] : free) {
        if (t < reset) {
            EXPECT_NEAR(out, 0.2 + t, 1e-12) << t;
        } else if (t == reset) {
            EXPECT_EQ(out, 0.2);
        } else {
            EXPECT_LT(out, 0.2 + (t - reset) + 1e-12) << t;  // ramping again from the reset value
        }
    }
    EXPECT_NEAR(free.back().second - free[free.size() - 2].second, free.back().first - free[free.size() - 2].first,
                1e-12);
}

TEST(Rin00, InitialiserCorrectsTheStartValueOrStops)
{
    struct Case {
        double upper, lower, start;
        int limits, event, after;
        bool ok;
        double startAfter;
        std::string errors;
    };
    const Case cases[] = {
        {1.0, 0.0, 2.0, 2, 1, 1, true, 1.0,
         "\nThe initial value (2.000000) is greater than the upper limit (1.000000).\nReset initial value to "
         "1.000000." +
             WarningLines("RIN00", 1)},
        {1.0, 0.0, -2.0, 2, 1, 2, true, 0.0,
         "\nThe initial value (-2.000000) is lower than the lower limit (0.000000).\nReset initial value to 0.000000." +
             WarningLines("RIN00", 1)},
        {0.0, 0.0, 0.0, 2, 1, 1, false, 0.0,
         "\nThe upper limit (0.000000) must be greater than the lower limit (0.000000)." + FatalLines("RIN00", 1)},
        // a limit that is not a number holds nothing: refused like crossed limits
        {std::nan(""), 0.0, 0.5, 2, 1, 1, false, 0.5,
         "\nThe upper limit (nan) must be greater than the lower limit (0.000000)." + FatalLines("RIN00", 1)},
        {1.0, std::nan(""), 0.5, 2, 1, 1, false, 0.5,
         "\nThe upper limit (1.000000) must be greater than the lower limit (nan)." + FatalLines("RIN00", 1)},
        {0.0, 0.0, 5.0, 3, 5, 0, false, 5.0,
         "\nlimit output must be in range [1..2].\n\nreset event must be in range [1..4].\n"
         "\nvalue after reset must be in range [1..2].\n" +
             FatalLines("RIN00", 1)},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        Integrator r(1.0, c.upper, c.lower, c.limits, c.event, c.after, c.start);
        EXPECT_EQ(r.init(h), c.ok);
        EXPECT_EQ(h.errors(), c.errors);
        EXPECT_EQ(r.output, c.startAfter);
        if (c.ok) {
            EXPECT_EQ(r.s.realStore[0], c.after == 1 ? 0.0 : c.startAfter);
            EXPECT_EQ(r.s.realStore[1], c.startAfter);
            EXPECT_EQ(r.smax, c.upper);
            EXPECT_EQ(r.outlim, 2.0);
        }
    }
}

// Tuned fixed variables: limits that are not numbers stop the run at a free evaluation, and an
// event number that is not 1 to 4 (NaN, or past the int range) resets nothing.
TEST(Rin00, TunedLimitsAndEventsThatAreNotUsable)
{
    {
        SubmodelHarness h;
        Integrator r(1.0, 1.0, 0.0, 2, 1, 1, 0.5);
        ASSERT_TRUE(r.init(h));
        r.smax = std::nan("");
        EXPECT_EQ(r.eval(h, 0), -1);
        EXPECT_EQ(h.errors(),
                  "\nThe upper limit (nan) must be greater than the lower limit (0.000000)." + FatalLines("RIN00", 1));
    }
    for (double event : {std::nan(""), 1e10, -1e10}) {
        SubmodelHarness h;
        Integrator r(2.0, 1.0, 0.0, 1, 1, 1, 0.5);
        ASSERT_TRUE(r.init(h));
        r.event = event;
        r.input = 1.0;
        r.trigger = 1.0;
        EXPECT_EQ(r.eval(h, 0), 0) << event;
        EXPECT_EQ(r.output, 0.5) << event;
        EXPECT_EQ(r.derivative, 2.0) << event;
    }
}

}  // namespace
