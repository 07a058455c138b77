/*
 * Tests the run services, which read and change the current system's options and statistics: the
 * start time, the output options, a setter for the maximum step and a run report. With no current
 * system each service gives a neutral answer, and the report comes back zeroed.
 */
#include <gtest/gtest.h>

#include "core/run_services.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

TEST(RunServices, ReachTheRunThroughTheSystemRecord)
{
    CurrentSystem s;
    s->options->startTime = 2.5;
    s->options->outputOptions = 5;
    s->options->maximumStep = 1.0;
    EXPECT_EQ(ZyrRunStartTime(), 2.5);
    EXPECT_EQ(ZyrRunOutputOptions(), 5);

    const double lower = 0.25, higher = 4.0, zero = 0.0;
    // ZyrRunSetMaxStep only ever lowers the limit. It returns 1 when it changed the step, 0 when
    // the value is not smaller, and -1 with a message for zero.
    EXPECT_EQ(ZyrRunSetMaxStep(&lower), 1);
    EXPECT_EQ(s->options->maximumStep, 0.25);
    EXPECT_EQ(ZyrRunSetMaxStep(&higher), 0);
    ScopedCapture capture;
    EXPECT_EQ(ZyrRunSetMaxStep(&zero), -1);
    EXPECT_EQ(capture.all(stderr), "Invalid value for maximum time step in setmaxstep\n");
}

TEST(RunServices, ReportCarriesTheStatistics)
{
    CurrentSystem s;
    RunStatistics* r = s->statistics;
    r->functionEvaluations = 12;
    r->jacobianEvaluations = 3;
    r->discontinuities = 2;
    for (int i = 0; i < ZYR_ADAMS_ORDERS; ++i) r->adamsSteps[i] = i + 1;
    for (int i = 0; i < ZYR_BDF_ORDERS; ++i) r->bdfSteps[i] = 10 * (i + 1);
    // Recording steps of 0.01 and 0.1 gives base-10 logs of -2 and -1 as the report's minimum and
    // maximum. The last step recorded is 0.1.
    RecordStepSize(s.get(), 0.01);
    RecordStepSize(s.get(), 0.1);
    ZYRRunReport report;
    ZyrRunReportOf(&report);
    EXPECT_EQ(report.functionEvaluations, 12.0);
    EXPECT_EQ(report.jacobianEvaluations, 3.0);
    EXPECT_EQ(report.discontinuities, 2.0);
    // steps is the sum of all Adams and BDF counts: 1 to 12 summed gives 78, and 10, 20, 30, 40
    // and 50 give 150.
    EXPECT_EQ(report.steps, 78.0 + 150.0);
    EXPECT_EQ(report.adams[11], 12.0);
    EXPECT_EQ(report.bdf[4], 50.0);
    EXPECT_DOUBLE_EQ(report.logLastStep, -1.0);
    EXPECT_DOUBLE_EQ(report.logMinStep, -2.0);
    EXPECT_DOUBLE_EQ(report.logMaxStep, -1.0);
}

TEST(RunServices, NeutralWithoutTheRunLayer)
{
    SetCurrentSystem(nullptr);
    const double h = 0.5;
    EXPECT_EQ(ZyrRunStartTime(), 0.0);
    EXPECT_EQ(ZyrRunOutputOptions(), 0);
    EXPECT_EQ(ZyrRunSetMaxStep(&h), 0);
    ZYRRunReport report;
    // cpuTime is preset to 7, so the test shows the report is overwritten with zeros rather than
    // left as it was.
    report.cpuTime = 7.0;
    ZyrRunReportOf(&report);
    EXPECT_EQ(report.cpuTime, 0.0);
    EXPECT_EQ(report.steps, 0.0);
}

}  // namespace
