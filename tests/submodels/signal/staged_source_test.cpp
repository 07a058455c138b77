#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::RunSetup;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

struct Stage {
    double from, to, duration;
};

struct Staged {
    Slices s{25, 2, 0, 11, 3};
    double output = -99.0;

    Staged(double t0, const std::vector<Stage>& stages, int cyclic)
    {
        s.realPar[0] = t0;
        for (size_t k = 1; k <= stages.size(); ++k) {
            s.realPar[3 * k - 2] = stages[k - 1].from;
            s.realPar[3 * k - 1] = stages[k - 1].to;
            s.realPar[3 * k] = stages[k - 1].duration;
        }
        s.intPar = {static_cast<int>(stages.size()), cyclic};
    }
    bool init(SubmodelHarness& h)
    {
        return h.init([&] { ud00in_(&h.instance, s.rp(), s.ip(), s.rs(), s.is()); });
    }
    int eval(SubmodelHarness& h, int flag, double t)
    {
        h.time = t;
        return h.eval(flag, "UD00",
                      [&](int* cell) { ud00_(&h.instance, &output, s.rp(), s.ip(), s.rs(), s.is(), cell, &h.time); });
    }
};

TEST(Ud00, OneStageThenTheLastValueWithOneWarning)
{
    SubmodelHarness h;
    Staged u(1.0, {{0.0, 10.0, 2.0}}, 1);
    ASSERT_TRUE(u.init(h));
    const struct {
        double t, output;
    } cases[] = {{0.0, 0.0}, {0.5, 0.0}, {2.0, 5.0}, {3.0, 10.0}, {4.0, 10.0}, {10.0, 10.0}};
    for (const auto& c : cases) {
        u.eval(h, 0, c.t);
        EXPECT_EQ(u.output, c.output) << c.t;
    }
    EXPECT_EQ(h.errors(),
              "\nEntering into stage 2 which has not been defined (t=3s).\nThe stages are set for time up to "
              "3s.\nOutput value will remain constant to 10.\nWarning in UD00 instance 1\n");
}

// A last stage that lasts for ever: the cycle never comes round, and the cyclic source gives
// what the source that is not cyclic gives, the stage's start value (0 * (b - a) added).
TEST(Ud00, CyclicStageOfInfiniteDurationHoldsItsStartValue)
{
    for (int cyclic : {1, 2}) {
        for (double t0 : {0.0, -5.0}) {
            SCOPED_TRACE(testing::Message() << "cyclic " << cyclic << " t0 " << t0);
            SubmodelHarness h;
            Staged u(t0, {{3.0, 7.0, HUGE_VAL}}, cyclic);
            ASSERT_TRUE(u.init(h));
            for (double t : {0.0, 5.0, 1e6}) {
                u.eval(h, 0, t);
                EXPECT_EQ(u.output, 3.0) << t;
            }
            // a first stage of 2 s, then one for ever: 5 at 1 s, 7 for ever after 2 s
            SubmodelHarness h2;
            Staged v(0.0, {{4.0, 6.0, 2.0}, {7.0, 9.0, HUGE_VAL}}, cyclic);
            ASSERT_TRUE(v.init(h2));
            v.eval(h2, 0, 1.0);
            EXPECT_EQ(v.output, 5.0);
            v.eval(h2, 0, 50.0);
            EXPECT_EQ(v.output, 7.0);
        }
    }
}

TEST(Ud00, EightStagesGiveNoWarningPastTheLast)
{
    SubmodelHarness h;
    std::vector<Stage> stages(8, Stage{1.0, 2.0, 0.5});
    Staged u(0.0, stages, 1);
    ASSERT_TRUE(u.init(h));
    u.eval(h, 0, 100.0);
    EXPECT_EQ(u.output, 2.0);
    EXPECT_EQ(h.errors(), "");
}

// The stage ends are time events of a run: a held stage past its end makes the integrator stop
// there, and every free evaluation gives the piecewise-linear value.
TEST(Ud00, StageEndsAreTimeEvents)
{
    SubmodelHarness h;
    Staged u(0.0, {{0.0, 1.0, 0.25}, {1.0, -1.0, 0.5}, {-1.0, 0.0, 0.25}}, 1);
    ASSERT_TRUE(u.init(h));
    auto shape = [](double t) {
        if (t < 0.25) return 4.0 * t;
        if (t < 0.75) return 1.0 - 4.0 * (t - 0.25);
        if (t < 1.0) return -1.0 + 4.0 * (t - 0.75);
        return 0.0;
    };
    double x = 0.0, dx = 0.0;
    auto evaluate = [&](int flag) {
        dx = 0.0;
        const int r = u.eval(h, flag, h.time);
        if (flag == 0) {
            EXPECT_NEAR(u.output, shape(h.time), 1e-12) << h.time;
        }
        return r;
    };
    const double end = 1.4;
    ASSERT_TRUE(h.integrate({&x}, {&dx}, evaluate, end, 0.2));
    EXPECT_EQ(h.events, (std::vector<double>{0.25, 0.75, 1.0}));
}

// Under a fixed-step host (step times n h) every step that lands on a stage end is in the next
// stage: a sawtooth of stages 0 -> 1 over 0.1 s and 5 -> 6 over 0.2 s under steps of 0.1 gives 0,
// 5, 5.5 over and over for 2000 cycles; the stage ends are T_k + m P, not the durations added up.
// The same stages, not cyclic, under steps of 0.1 s: 0.3 is reached by the third step.
TEST(Ud00, FixedStepsThatLandOnStageEndsEnterTheNextStage)
{
    {
        zyr::test::RunSetup setup;
        setup.fixedStepMethod = 4;
        SubmodelHarness h(setup);
        Staged u(0.0, {{0.0, 1.0, 0.1}, {5.0, 6.0, 0.2}}, 2);
        ASSERT_TRUE(u.init(h));
        const double expected[3] = {0.0, 5.0, 5.5};
        for (int n = 0; n <= 6000; ++n) {
            u.eval(h, 0, n * 0.1);
            ASSERT_NEAR(u.output, expected[n % 3], 1e-9) << "step " << n;
        }
    }
    {
        SubmodelHarness h;
        Staged u(0.0, {{0.0, 1.0, 0.1}, {2.0, 3.0, 0.1}, {4.0, 5.0, 0.1}, {6.0, 7.0, 0.3}}, 1);
        ASSERT_TRUE(u.init(h));
        const double expected[] = {0.0, 2.0, 4.0, 6.0};
        for (int n = 0; n < 4; ++n) {
            u.eval(h, 0, n * 0.1);  // 0.30000000000000004 for the end 0.1 + 0.1 + 0.1
            EXPECT_NEAR(u.output, expected[n], 1e-9) << "step " << n;
        }
        u.eval(h, 0, 0.3);  // a rounding step short of the third stage's end: the fourth stage
        EXPECT_NEAR(u.output, 6.0, 1e-9);
    }
}

TEST(Ud00, CyclicFromTheStartWrapsAfterThePeriod)
{
    SubmodelHarness h;
    Staged u(0.0, {{0.0, 1.0, 1.0}, {1.0, 0.0, 1.0}}, 2);
    ASSERT_TRUE(u.init(h));
    EXPECT_EQ(u.s.intStore[0], 1);
    EXPECT_EQ(u.s.realStore[10], 1.0);
    auto triangle = [](double t) {
        const double tau = std::fmod(t, 2.0);
        return tau < 1.0 ? tau : 2.0 - tau;
    };
    double x = 0.0, dx = 0.0;
    auto evaluate = [&](int flag) {
        dx = 0.0;
        const int r = u.eval(h, flag, h.time);
        if (flag == 0) {
            EXPECT_NEAR(u.output, triangle(h.time), 1e-12) << h.time;
        }
        return r;
    };
    ASSERT_TRUE(h.integrate({&x}, {&dx}, evaluate, 4.5, 0.3));
    ASSERT_EQ(h.events.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(h.events[k], k + 1.0, 1e-12);
}

// The cyclic source always gives the stage active at the time asked, whatever lies between:
// a start after t0, a continuation's first evaluation, a free evaluation after several ends.
TEST(Ud00, CyclicStageAtAnyTime)
{
    const std::vector<Stage> stages = {{0.0, 1.0, 1.0}, {1.0, 0.0, 1.0}};
    {
        RunSetup setup;
        setup.startTime = 3.5;
        SubmodelHarness h(setup);
        Staged u(0.0, stages, 2);
        ASSERT_TRUE(u.init(h));
        EXPECT_EQ(u.s.intStore[0], 2);
        EXPECT_EQ(u.s.realStore[10], 4.0);
        u.eval(h, 0, 3.5);
        EXPECT_EQ(u.output, 0.5);
    }
    {
        RunSetup setup;
        setup.startTime = 1.0;
        SubmodelHarness h(setup);
        Staged u(2.5, stages, 2);
        ASSERT_TRUE(u.init(h));
        EXPECT_EQ(u.s.intStore[0], 0);
        EXPECT_EQ(u.s.realStore[10], 2.5);
        u.eval(h, 0, 2.0);
        EXPECT_EQ(u.output, 0.0);
        u.eval(h, 0, 3.0);
        EXPECT_EQ(u.output, 0.5);
    }
    for (double t : {7.25, 6.0, 6.999999999999999}) {
        RunSetup setup;
        setup.runType = ZYR_RUN_CONTINUATION | ZYR_RUN_DYNAMIC;
        setup.startTime = t;
        SubmodelHarness h(setup);
        Staged u(0.0, stages, 2);
        ASSERT_TRUE(u.init(h));
        u.eval(h, 1, t);
        const double tau = std::fmod(t, 2.0);
        EXPECT_NEAR(u.output, tau < 1.0 ? tau : 2.0 - tau, 1e-12) << t;
        EXPECT_GT(u.s.realStore[10], t);
        EXPECT_LE(u.s.realStore[10], t + 1.0);
    }
    {
        SubmodelHarness h;
        Staged u(0.0, stages, 2);
        ASSERT_TRUE(u.init(h));
        u.eval(h, 0, 0.1);
        u.eval(h, 0, 2.6);  // three stage ends passed since the last free evaluation
        EXPECT_NEAR(u.output, 0.6, 1e-12);
        EXPECT_EQ(u.s.realStore[10], 3.0);
        u.eval(h, 0, 1000.5);  // far ahead: whole cycles are skipped
        EXPECT_NEAR(u.output, 0.5, 1e-12);
    }
}

// Continuation runs that start on a cycle boundary where the wrap into one cycle rounds to T_N or
// just below T_0: the source starts the first stage of the next cycle.
TEST(Ud00, ContinuationOnACycleBoundaryUnderRounding)
{
    const struct {
        double t0;
        std::vector<Stage> stages;
        double t;
    } cases[] = {
        {0.1, {{3.0, 1.0, 0.05}, {1.0, 2.0, 0.3}, {2.0, 0.0, 0.3}}, 25.45},
        {0.7, {{3.0, 1.0, 0.05}, {1.0, 0.0, 0.7}}, 11.2},
    };
    for (const auto& c : cases) {
        RunSetup setup;
        setup.runType = ZYR_RUN_CONTINUATION | ZYR_RUN_DYNAMIC;
        setup.startTime = c.t;
        SubmodelHarness h(setup);
        Staged u(c.t0, c.stages, 2);
        ASSERT_TRUE(u.init(h));
        u.eval(h, 1, c.t);
        EXPECT_EQ(u.s.intStore[0], 1) << c.t;
        EXPECT_NEAR(u.output, 3.0, 1e-9) << c.t;
        EXPECT_GT(u.s.realStore[10], c.t);
        EXPECT_LE(u.s.realStore[10], c.t + 0.05 + 1e-9);
    }
}

// The integral over [from, to] of the staged profile, piece by piece in closed form (each piece a
// straight line: its trapezoid is exact): a_1 before t0, the stages one after the other (from t0
// again every period when cyclic), b_N after the last when not cyclic.
double ProfileIntegral(double t0, const std::vector<Stage>& stages, bool cyclic, double from, double to)
{
    auto piece = [&](double start, double end, double a, double b) {
        const double lo = std::max(start, from), hi = std::min(end, to);
        if (!(lo < hi)) return 0.0;
        auto at = [&](double t) { return a == b ? a : a + (t - start) / (end - start) * (b - a); };
        return 0.5 * (at(lo) + at(hi)) * (hi - lo);
    };
    double sum = piece(-HUGE_VAL, t0, stages.front().from, stages.front().from);
    double start = t0;
    for (int cycle = 0; start < to; ++cycle) {
        for (const Stage& st : stages) {
            sum += piece(start, start + st.duration, st.from, st.to);
            start += st.duration;
        }
        if (!cyclic) break;
    }
    if (!cyclic) sum += piece(start, HUGE_VAL, stages.back().to, stages.back().to);
    return sum;
}

// A cyclic source whose t0 lies after the run's start enters its first stage at t0 on a fixed-step
// host that cuts its steps at time events: the integral of the output is the profile's (the step
// after t0 held a_1, 10 for 10.245 and 1.9375 for 2). Its neighbours keep theirs: t0 at the start,
// a run that starts after t0, the same stages not cyclic. Each case under two step sizes, one of
// them not landing on t0.
TEST(Ud00, IntegralOfTheOutputIsTheProfilesOnEveryStart)
{
    const std::vector<Stage> ramps = {{0.0, 1.0, 1.0}, {1.0, 1.0, 2.0}, {1.0, -1.0, 1.0}};
    const std::vector<Stage> triangle = {{0.0, 1.0, 2.0}, {1.0, 0.0, 2.0}};
    const struct {
        double t0;
        const std::vector<Stage>* stages;
        int cyclic;
        double start, stop;
    } cases[] = {
        {0.3, &ramps, 2, 0.0, 17.0},       {100.0, &triangle, 2, 0.0, 104.0}, {2.9, &ramps, 2, 1.0, 23.3},
        {1e3, &triangle, 2, 999.0, 1009.0}, {0.0, &ramps, 2, 0.0, 17.0},       {5.0, &triangle, 2, 5.0, 14.0},
        {-1.3, &ramps, 2, 0.0, 17.0},      {0.3, &ramps, 1, 0.0, 17.0},       {100.0, &triangle, 1, 0.0, 104.0},
        {2.9, &ramps, 1, 1.0, 8.0},
    };
    for (const auto& c : cases)
        for (double h : {0.7, 0.5}) {
            SCOPED_TRACE(testing::Message() << "t0 " << c.t0 << " cyclic " << c.cyclic << " from " << c.start << " h "
                                            << h);
            RunSetup setup;
            setup.startTime = c.start;
            SubmodelHarness harness(setup);
            Staged u(c.t0, *c.stages, c.cyclic);
            ASSERT_TRUE(u.init(harness));
            double x = 0.0, dx = 0.0;
            auto evaluate = [&](int flag) {
                const int r = u.eval(harness, flag, harness.time);
                dx = u.output;
                return r;
            };
            ASSERT_TRUE(harness.integrate({&x}, {&dx}, evaluate, c.stop, h));
            EXPECT_NEAR(x, ProfileIntegral(c.t0, *c.stages, c.cyclic == 2, c.start, c.stop), 1e-9);
        }
}

// Evaluation by evaluation: a free evaluation at t0 gives a_1 and enters the first stage, so the
// locked evaluations that follow within the step give the stage's ramp (they gave a_1), and a free
// evaluation a rounding step short of t0 (a host step landing on it) does the same.
TEST(Ud00, CyclicSourceEntersItsFirstStageAtAFreeEvaluationAtT0)
{
    const std::vector<Stage> stages = {{2.0, 6.0, 2.0}, {6.0, 2.0, 2.0}};
    // the free evaluation at t0, or at 0.3 for the t0 0.1 + 0.2 (0.30000000000000004)
    const double starts[][2] = {{100.0, 100.0}, {7.5, 7.5}, {0.1 + 0.2, 0.3}};
    for (const auto& start : starts)
        for (int locked : {1, 2}) {
            const double t0 = start[0];
            SCOPED_TRACE(testing::Message() << "t0 " << t0 << " locked flag " << locked);
            SubmodelHarness h;
            Staged u(t0, stages, 2);
            ASSERT_TRUE(u.init(h));
            u.eval(h, 0, 0.0);
            EXPECT_EQ(u.output, 2.0);
            u.eval(h, locked, t0 * (1.0 - 1e-3));
            EXPECT_EQ(u.output, 2.0);
            u.eval(h, 0, start[1]);
            EXPECT_EQ(u.output, 2.0);
            EXPECT_EQ(u.s.intStore[0], 1);
            for (double dt : {0.25, 0.5, 1.0}) {
                u.eval(h, locked, t0 + dt);
                EXPECT_NEAR(u.output, 2.0 + 2.0 * dt, 1e-9) << dt;
            }
            u.eval(h, 0, t0 + 3.0);
            EXPECT_NEAR(u.output, 4.0, 1e-9);
            u.eval(h, 0, t0 + 5.0);  // the second cycle
            EXPECT_NEAR(u.output, 4.0, 1e-9);
        }
}

TEST(Ud00, InitialiserFaults)
{
    struct Case {
        std::vector<Stage> stages;
        int count, cyclic;
        std::string errors;
    };
    const Case cases[] = {
        {{{0, 1, 1.0}, {1, 2, 0.0}, {2, 3, -1.0}}, 3, 1, "Stage 2 has duration 0\nThis is not possible"},
        {{{0, 1, 1.0}, {1, 2, 1e-20}}, 2, 1, "Stage 2 has duration 1e-20\nThis is not possible"},
        {std::vector<Stage>(8, Stage{0, 1, 1.0}), 9, 3,
         "\nnumber of stages must be in range [1..8].\n\ncyclic must be in range [1..2].\n"},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        h.instance = 4;
        Staged u(5.0, c.stages, c.cyclic);
        u.s.intPar[0] = c.count;
        EXPECT_FALSE(u.init(h));
        EXPECT_EQ(h.errors(), c.errors + FatalLines("UD00", 4));
    }
}

}  // namespace
