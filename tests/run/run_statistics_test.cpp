/*
 * Tests the run statistics held by the current system: their start values, the function and
 * Jacobian evaluation counters, the step counts per Adams and BDF order, and the recorded step
 * sizes with their base-10 logarithms. Each test builds its own CurrentSystem fixture and reads
 * results only through the public getters. Some tests first write the raw counters, either through
 * the pointers GetStatisticsCounters returns or directly into the statistics struct.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "run/run_statistics.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

TEST(RunStatisticsTest, StartValuesAndCounters)
{
    CurrentSystem s;
    RunStatistics* r = s->statistics;
    ASSERT_NE(r, nullptr);
    // The minimum starts at 1e30 and the maximum at -1e30, so the first real step replaces both.
    EXPECT_EQ(r->minimumStep, 1e30);
    EXPECT_EQ(r->maximumStep, -1e30);
    CountFunctionEval(s.get());
    CountFunctionEval(s.get());
    CountJacobianEval(s.get());
    EXPECT_EQ(GetNumFunctionEvals(s.get()), 2);
    EXPECT_EQ(GetNumJacobianEvals(s.get()), 1);
    int64_t *disc, *adams, *bdf;
    double *maxStep, *minStep;
    // The pointers point into the live statistics, so the writes below are what the getters then
    // report.
    GetStatisticsCounters(s.get(), &disc, &adams, &bdf, &maxStep, &minStep);
    *disc = 4;
    adams[0] = 3;
    adams[11] = 2;
    bdf[4] = 5;
    *maxStep = 0.5;
    *minStep = 1e-3;
    EXPECT_EQ(GetNumDiscontinuities(s.get()), 4);
    // 10 is Adams 3 + 2 plus BDF 5; the 4 discontinuities are not steps.
    EXPECT_EQ(GetNumSteps(s.get()), 10);
    double a[12], b[5];
    GetAdamsStepCounts(s.get(), a);
    GetBDFStepCounts(s.get(), b);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[11], 2);
    EXPECT_EQ(b[4], 5);
    ResetRunStatistics(s.get());
    EXPECT_EQ(GetNumSteps(s.get()), 0);
    // Reset zeroes the counts and puts the maximum back to its -1e30 start value.
    EXPECT_EQ(r->maximumStep, -1e30);
}

TEST(RunStatisticsTest, AdamsCountsNotInUse)
{
    CurrentSystem s;
    RunStatistics* r = s->statistics;
    // A first Adams count of -1 takes every Adams count out: the step total is only BDF 2 + 3 = 5,
    // and the 100 stored at index 3 is reported as 0.
    r->adamsSteps[0] = -1;
    r->adamsSteps[3] = 100;
    r->bdfSteps[0] = 2;
    r->bdfSteps[1] = 3;
    EXPECT_EQ(GetNumSteps(s.get()), 5);
    double a[12];
    GetAdamsStepCounts(s.get(), a);
    for (double v : a) EXPECT_EQ(v, 0.0);
}

TEST(RunStatisticsTest, RecordedSteps)
{
    CurrentSystem s;
    // Before any step is recorded, the log getters give 0.
    EXPECT_EQ(GetLogLastStep(s.get()), 0.0);
    EXPECT_EQ(GetLogMinStep(s.get()), 0.0);
    EXPECT_EQ(GetLogMaxStep(s.get()), 0.0);
    // After 0.1, 0.01 and 1.0, the last step is 1.0, the largest is 1.0 and the smallest is 0.01,
    // so their log10 values are 0, 0 and -2.
    for (double h : {0.1, 0.01, 1.0}) RecordStepSize(s.get(), h);
    EXPECT_EQ(s->statistics->lastRecordedStep, 1.0);
    EXPECT_EQ(s->statistics->largestRecordedStep, 1.0);
    EXPECT_EQ(s->statistics->smallestRecordedStep, 0.01);
    EXPECT_EQ(GetLogMinStep(s.get()), -2.0);
    EXPECT_EQ(GetLogMaxStep(s.get()), 0.0);
    EXPECT_EQ(GetLogLastStep(s.get()), 0.0);
    RecordStepSize(s.get(), 1e-3);
    EXPECT_DOUBLE_EQ(GetLogLastStep(s.get()), -3.0);
}

// Steps that are not finite numbers (NaN, either infinity), wherever they come in a run of
// recorded steps, change nothing: the last, largest and smallest steps are those of the finite
// steps, as listed by hand.
TEST(RunStatisticsTest, StepsThatAreNotNumbersAreNotRecorded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> steps;
        double last, largest, smallest;
    };
    const Case cases[] = {
        {{nan, 0.1, 0.01, 1.0}, 1.0, 1.0, 0.01},
        {{0.1, nan, 0.01, 1.0}, 1.0, 1.0, 0.01},
        {{0.1, 0.01, 1.0, nan}, 1.0, 1.0, 0.01},
        {{inf, 0.5, -inf, 0.25}, 0.25, 0.5, 0.25},
        {{0.5, nan, inf, -inf, nan}, 0.5, 0.5, 0.5},
        {{nan, nan}, 0.0, 0.0, 0.0},
        {{1e-12, nan, 1e12}, 1e12, 1e12, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.steps));
        CurrentSystem s;
        for (double h : c.steps) RecordStepSize(s.get(), h);
        EXPECT_EQ(s->statistics->lastRecordedStep, c.last);
        EXPECT_EQ(s->statistics->largestRecordedStep, c.largest);
        EXPECT_EQ(s->statistics->smallestRecordedStep, c.smallest);
        // When no finite positive step was recorded, as in the all-NaN case, the log getters give
        // 0 instead of a logarithm.
        EXPECT_EQ(GetLogMaxStep(s.get()), c.largest > 0 ? std::log10(c.largest) : 0.0);
        EXPECT_EQ(GetLogMinStep(s.get()), c.smallest > 0 ? std::log10(c.smallest) : 0.0);
    }
}

}  // namespace
