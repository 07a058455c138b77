#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/zyr_system.h"
#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::RunSetup;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

// The zero-order hold over a run: samples at offset + k period, the held value between them.
void Staircase(double offset, double firstSample)
{
    SubmodelHarness h;
    Slices s(2);
    s.realPar = {0.1, offset};
    double output = -1.0, tnext = 0.0, input = 0.0, x = 0.0, dx = 0.0;
    ASSERT_TRUE(h.init([&] { zoh00in_(&h.instance, s.rp(), &output); }));
    std::vector<std::pair<double, double>> held;  // (time, output) at free evaluations
    auto evaluate = [&](int flag) {
        input = 10.0 * h.time;
        const int r = h.eval(flag, "ZOH00",
                             [&](int* cell) { zoh00_(&h.instance, &output, &input, &tnext, s.rp(), cell, &h.time); });
        dx = 0.0;
        if (flag == 0) held.emplace_back(h.time, output);
        return r;
    };
    ASSERT_TRUE(h.integrate({&x}, {&dx}, evaluate, 1.0, 0.03));
    // Every sample time is an event of the run; the first is the first regular sample.
    ASSERT_FALSE(h.events.empty());
    EXPECT_NEAR(h.events[0], firstSample, 1e-12);
    for (size_t k = 0; k < h.events.size(); ++k) EXPECT_NEAR(h.events[k], firstSample + 0.1 * k, 1e-12);
    // At each free evaluation the output is the input at the last sample time (the start first).
    for (const auto& [t, out] : held) {
        double last = 0.0;
        for (double e : h.events)
            if (e <= t) last = e;
        EXPECT_NEAR(out, 10.0 * last, 1e-9) << t;
    }
}

TEST(Zoh00, SamplesAtTheStartAndEveryPeriod) { Staircase(0.0, 0.1); }

TEST(Zoh00, OffsetGivesTheFirstRegularSample) { Staircase(0.05, 0.05); }

// Under a fixed-step host whose step times are start + n h, a step that lands on a sample time
// takes the sample: the sample times are start + offset + k period, not the period added k times
// (0.1 added 15 times is 1.5000000000000002, past the step at 1.5), and a step a rounding step
// short of a sample time built from another period (15 * 0.1 against 5 * 0.3) still takes it.
TEST(Zoh00, FixedStepsThatLandOnSampleTimesTakeTheSamples)
{
    struct Case {
        double start, step, period, offset;
        int every, first;  // a sample at every `every`-th step from step `first`
    };
    const Case cases[] = {
        {0.0, 0.1, 0.1, 0.0, 1, 0}, {0.0, 0.05, 0.1, 0.0, 2, 0}, {0.0, 0.1, 0.3, 0.0, 3, 0},
        {2.0, 0.1, 0.1, 0.0, 1, 0}, {0.0, 0.1, 0.2, 0.3, 2, 3}, {0.0, 0.3, 0.1, 0.0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " period " << c.period << " start " << c.start);
        RunSetup setup;
        setup.startTime = c.start;
        setup.fixedStepMethod = 4;
        SubmodelHarness h(setup);
        Slices s(2);
        s.realPar = {c.period, c.offset};
        double output = -1.0, tnext = 0.0, input = 0.0;
        ASSERT_TRUE(h.init([&] { zoh00in_(&h.instance, s.rp(), &output); }));
        double held = 0.0;
        for (int n = 0; n <= 400; ++n) {
            h.time = c.start + n * c.step;
            input = 1000.0 + n;  // the step number, seen through the hold
            h.eval(0, "ZOH00", [&](int* cell) { zoh00_(&h.instance, &output, &input, &tnext, s.rp(), cell, &h.time); });
            if (n == 0 || (n >= c.first && (n - c.first) % c.every == 0)) held = input;
            ASSERT_EQ(output, held) << "step " << n << " at " << h.time;
        }
    }
}

TEST(Zoh00, InitialiserChecksAndTheMaximumStep)
{
    struct Case {
        double period, offset;
        int fixedStep;
        bool ok;
        std::string errors, notes;
        double maximumStep;
    };
    const Case cases[] = {
        {-0.1, -1.0, 0, false, "Sample period (-1.000000e-01) cannot be negative." + FatalLines("ZOH00", 3), "", 10.0},
        {0.1, -1.0, 0, false, "Negative offset (-1.000000e+00) not allowed." + FatalLines("ZOH00", 3), "", 10.0},
        {0.2, 0.0, 0, true, "", "\nZOH00 instance 3 reduced the maximum time step to 0.2s.\n", 0.2},
        {20.0, 0.0, 0, true, "", "", 10.0},
        {0.0, 0.0, 0, true, "Invalid value for maximum time step in setmaxstep\n", "", 10.0},
        {0.2, 0.0, 101, true, "", "", 10.0},
    };
    for (const Case& c : cases) {
        RunSetup setup;
        setup.fixedStepMethod = c.fixedStep;
        setup.maximumStep = 10.0;
        SubmodelHarness h(setup);
        h.instance = 3;
        Slices s(2);
        s.realPar = {c.period, c.offset};
        double output;
        EXPECT_EQ(h.init([&] { zoh00in_(&h.instance, s.rp(), &output); }), c.ok);
        EXPECT_EQ(h.errors(), c.errors) << c.period;
        EXPECT_EQ(h.notes(), c.notes) << c.period;
        EXPECT_EQ(h.system()->options->maximumStep, c.maximumStep) << c.period;
    }
}

// The cases of the sample and hold in their order of precedence.
TEST(SampleHold, CasesByRunState)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        unsigned runType;
        bool firstCall;
        int evalPass, flag;
        double offset, t, tnext;
        int result;
        double output, tnextAfter;
        int evaluationResult;
    };
    const double p = 0.1;
    const Case cases[] = {
        {"first, free", 8, true, 0, 0, 0.0, 1.0, 5.0, 1, 7.0, 1.0 + p, 0},
        {"first, offset", 8, true, 0, 0, 0.05, 1.0, 5.0, 1, 7.0, 1.05, 0},
        {"first, reporting: scheduled", 8, true, 0, 2, 0.0, 1.0, 5.0, 1, 7.0, 1.0 + p, 2},
        {"pre-evaluation", 8, true, 1, 0, 0.0, 1.0, 5.0, 0, 7.0, 5.0, 0},
        {"stabilizing, offset inside", 4, true, 0, 0, 0.05, 1.0, 5.0, 0, 7.0, 1.0 + 0.05 - p, 0},
        {"stabilizing, offset beyond", 4, true, 0, 0, 0.3, 1.0, 5.0, 0, 7.0, 1.3, 0},
        {"stabilizing, no offset", 4, true, 0, 0, 0.0, 1.0, 5.0, 0, 7.0, 1.0, 0},
        {"old final values", 2 | 8, true, 0, 0, 0.0, 1.0, 5.0, 1, 7.0, 1.0 + p, 0},
        {"later, stabilizing", 4, false, 0, 0, 0.0, 1.0, 5.0, 0, 7.0, 5.0, 0},
        {"later, locked past the sample", 8, false, 0, 2, 0.0, 1.0, 0.95, 0, -1.0, 0.95, 6},
        {"later, locked silently", 8, false, 0, 1, 0.0, 1.0, 0.95, 0, -1.0, 0.95, 1},
        {"later, free past the sample", 8, false, 0, 0, 0.0, 1.0, 0.95, 1, 7.0, 0.95 + p, 0},
        {"later, free before the sample", 8, false, 0, 0, 0.0, 1.0, 1.5, 0, -1.0, 1.5, 0},
        {"later, time not a number", 8, false, 0, 0, 0.0, nan, 1.5, 0, -1.0, 1.5, 0},
    };
    for (const Case& c : cases) {
        RunSetup setup;
        setup.runType = c.runType;
        SubmodelHarness h(setup);
        h.system()->firstCall = c.firstCall ? 1 : 0;
        h.system()->evalPass = c.evalPass;
        h.time = c.t;
        StartDisconStep(0.5);
        double input = 7.0, output = -1.0, period = p, offset = c.offset, tnext = c.tnext, t = c.t;
        int result = -9;
        const int evaluation =
            h.eval(c.flag, "ZOH00", [&](int*) { result = samplehold_(&input, &period, &offset, &t, &tnext, &output); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(output, c.output) << c.name;
        EXPECT_DOUBLE_EQ(tnext, c.tnextAfter) << c.name;
        EXPECT_EQ(evaluation, c.evaluationResult) << c.name;
    }
}

TEST(SampleHold, ValueFormReturnsTheOutput)
{
    SubmodelHarness h;
    double input = 3.0, output = 0.0, period = 1.0, offset = 0.0, t = 0.0, tnext = 0.0;
    double v = 0.0;
    h.eval(0, "ZOH00", [&](int*) { v = sampleholdval_(&input, &period, &offset, &t, &tnext, &output); });
    EXPECT_EQ(v, 3.0);
    EXPECT_EQ(output, 3.0);
}

}  // namespace
