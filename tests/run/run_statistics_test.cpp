#include <gtest/gtest.h>

#include <cmath>

#include "run/run_statistics.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

TEST(RunStatisticsTest, StartValuesAndCounters)
{
    CurrentSystem s;
    RunStatistics* r = s->statistics;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->minimumStep, 1e30);
    EXPECT_EQ(r->maximumStep, -1e30);
    CountFunctionEval(s.get());
    CountFunctionEval(s.get());
    CountJacobianEval(s.get());
    EXPECT_EQ(GetNumFunctionEvals(s.get()), 2);
    EXPECT_EQ(GetNumJacobianEvals(s.get()), 1);
    int64_t *disc, *adams, *bdf;
    double *maxStep, *minStep;
    GetStatisticsCounters(s.get(), &disc, &adams, &bdf, &maxStep, &minStep);
    *disc = 4;
    adams[0] = 3;
    adams[11] = 2;
    bdf[4] = 5;
    *maxStep = 0.5;
    *minStep = 1e-3;
    EXPECT_EQ(GetNumDiscontinuities(s.get()), 4);
    EXPECT_EQ(GetNumSteps(s.get()), 10);
    double a[12], b[5];
    GetAdamsStepCounts(s.get(), a);
    GetBDFStepCounts(s.get(), b);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[11], 2);
    EXPECT_EQ(b[4], 5);
    ResetRunStatistics(s.get());
    EXPECT_EQ(GetNumSteps(s.get()), 0);
    EXPECT_EQ(r->maximumStep, -1e30);
}

TEST(RunStatisticsTest, AdamsCountsNotInUse)
{
    CurrentSystem s;
    RunStatistics* r = s->statistics;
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
    EXPECT_EQ(GetLogLastStep(s.get()), 0.0);
    EXPECT_EQ(GetLogMinStep(s.get()), 0.0);
    EXPECT_EQ(GetLogMaxStep(s.get()), 0.0);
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

}  // namespace
