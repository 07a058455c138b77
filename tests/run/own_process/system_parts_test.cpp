// A program of its own: no test before these has made a system or installed anything, so what
// they check holds for the first system a program makes. A system made on its own, without a
// model (InstantiateSystem, CreateSystem), carries every part of the run as a model's system does:
// both options records, the real-time clock, the run statistics, the linear-analysis state and
// the results callbacks; and FreeStandaloneSystem and DeleteSystem release them all (the
// sanitizer build reports what they leave).
#include <gtest/gtest.h>

#include "core/zyr_system.h"
#include "linear_analysis/ala.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"

namespace {

// The run's parts of a record as they are when it is made, and in use through the run's routines.
void ExpectRunParts(ZYRSystem* s)
{
    ASSERT_NE(s->options, nullptr);
    ASSERT_NE(s->masterOptions, nullptr);
    EXPECT_NE(s->options, s->masterOptions);
    // The options start zero-filled but for the final time and the maximum step.
    EXPECT_EQ(s->options->finalTime, 1e30);
    EXPECT_EQ(s->options->maximumStep, 1e30);
    EXPECT_EQ(s->masterOptions->finalTime, 1e30);
    EXPECT_EQ(s->options->tolerance, 0.0);
    ASSERT_NE(s->realTimeClock, nullptr);
    ASSERT_NE(s->statistics, nullptr);
    EXPECT_EQ(s->statistics->functionEvaluations, 0);
    EXPECT_EQ(s->statistics->minimumStep, 1e30);
    EXPECT_EQ(s->statistics->maximumStep, -1e30);
    ASSERT_NE(s->alaState, nullptr);
    EXPECT_EQ(s->alaState->on, 0);
    EXPECT_NE(s->resultsStreamFactory, nullptr);
    EXPECT_NE(s->outputAfterStep, nullptr);
    EXPECT_NE(s->resultsOutput, nullptr);
    EXPECT_NE(s->resultsHeader, nullptr);
    EXPECT_NE(s->closeResults, nullptr);
    EXPECT_NE(s->slaveResultsOutput, nullptr);
    EXPECT_NE(s->slaveResultsFlush, nullptr);

    // The routines of the run reach them through the current system.
    SetCurrentSystem(s);
    SetStartTime(2.5);
    SetFinalTime(7.0);
    EXPECT_EQ(GetStartTime(), 2.5);
    EXPECT_EQ(s->options->finalTime, 7.0);
    CountFunctionEval(s);
    CountFunctionEval(s);
    EXPECT_EQ(GetNumFunctionEvals(s), 2);
    SetCurrentSystem(nullptr);

    // A reset returns the options to zeros, as it does for a model's system.
    ResetSystem(s);
    EXPECT_EQ(s->options->finalTime, 0.0);
    EXPECT_EQ(s->options->startTime, 0.0);
    EXPECT_EQ(s->masterOptions->maximumStep, 0.0);
}

// An explicit system (13 doubles of solver work per unknown) and an implicit one (unknowns + 21
// ints) alike.
TEST(SystemMadeOnItsOwn, InstantiateSystemCarriesTheRunParts)
{
    for (const int unknowns : {3, 5}) {
        SCOPED_TRACE(unknowns);
        ZYRSystem* s = InstantiateSystem(3, 8, unknowns, 1);
        ASSERT_NE(s, nullptr);
        ExpectRunParts(s);
        FreeStandaloneSystem(s);
    }
}

TEST(SystemMadeOnItsOwn, CreateSystemCarriesTheRunParts)
{
    ZYRSystem* s = nullptr;
    ASSERT_EQ(CreateSystem(&s, 4, 12, 4, 2), 0);
    ASSERT_NE(s, nullptr);
    ExpectRunParts(s);
    DeleteSystem(&s);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
