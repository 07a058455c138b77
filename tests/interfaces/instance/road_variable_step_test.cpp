// The variable-step co-simulation road over the road model: the start, steps to communication
// times with the integrator, the switch's crossing and the timer's event located, outputs written
// once, and the refusals of a start that cannot run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "interfaces/instance/instance.h"
#include "core/discon_log.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "run/lsoda_run.h"
#include "run/run_statistics.h"
#include "tests/interfaces/instance/support/record_spy.h"
#include "tests/interfaces/instance/support/road_fixture.h"
#include "tests/support/results_reader.h"

namespace {

namespace road = zyr::test::road;

class VariableStep : public ::testing::Test {
protected:
    // Print interval 0.1, maximum step 0.1, tolerance 1e-8 (mixed), dynamic run; x = exp(-t)
    // crosses the switch's threshold 0.5 at ln 2 and the timer's event is at 0.25.
    int Start(double maximumStep = 0.1, int outputAtDiscontinuities = 1)
    {
        s_ = road::Instantiate(dir_);
        EXPECT_EQ(ZYRSetup(s_, 1), 0);
        EXPECT_EQ(ZYRSetVariableStepOptions(s_, 0.0, 0.1, maximumStep, 1e-8, 0, 2, outputAtDiscontinuities, 0, 8, 0),
                  0);
        EXPECT_EQ(zyr::apps::InitializeVariableStepRun(s_), 0);
        return ZYROutputsAtStart(s_, in_, out_);
    }
    void TearDown() override
    {
        if (!s_) return;
        ZYRTerminate(s_);
        EXPECT_EQ(ZYRFree(&s_), 0);
    }
    std::vector<std::vector<double>> Records()
    {
        const zyr::test::ResultsContent r = zyr::test::ReadResultsFile(dir_.file("road_model_.results"), road::kSlots);
        EXPECT_TRUE(r.ok) << r.problem;
        return r.records;
    }

    road::WorkDir dir_;
    zyr::test::ScopedCapture capture_;
    ZYRSystem* s_ = nullptr;
    double in_[2] = {0, 0};
    double out_[2] = {};
};

TEST_F(VariableStep, StepsLocateTheCrossingAndTheTimeEvent)
{
    // With outputs at discontinuities: a record at the located crossing, one at the event time
    // and one at the restart just above it.
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(ZYRGetState(s_), ZYR_STATE_RUNNING);
    for (int k = 1; k <= 10; ++k) ASSERT_EQ(ZYRDoStep(s_, 1, 0.1 * k, in_, out_), 0) << k;
    EXPECT_EQ(s_->currentTime, 1.0);
    EXPECT_NEAR(out_[0], 2 * std::exp(-1.0), 1e-6);  // y0 = x c
    EXPECT_EQ(out_[1], 0.0);                         // below the threshold: the switch is off
    ASSERT_EQ(ZYRTerminate(s_), 0);
    const auto records = Records();
    ASSERT_FALSE(records.empty());
    bool crossing = false, event = false, afterEvent = false;
    for (const auto& r : records) {
        const double t = r[0];
        if (std::fabs(t - std::log(2.0)) < 1e-6) crossing = true;
        if (t == 0.25) event = true;
        if (t == NextAfter(0.25, 1.0)) afterEvent = true;
        EXPECT_NEAR(r[1 + road::kX], std::exp(-t), 1e-6) << t;
    }
    EXPECT_TRUE(crossing);
    EXPECT_TRUE(event);
    EXPECT_TRUE(afterEvent);
}

TEST_F(VariableStep, EachPrintTimeIsWrittenOnce)
{
    ASSERT_EQ(Start(0.1, 0), 0);
    for (int k = 1; k <= 10; ++k) ASSERT_EQ(ZYRDoStep(s_, 1, 0.1 * k, in_, out_), 0) << k;
    ASSERT_EQ(ZYRTerminate(s_), 0);
    const auto records = Records();
    ASSERT_EQ(records.size(), 11u);
    for (size_t j = 0; j < records.size(); ++j) {
        EXPECT_NEAR(records[j][0], 0.1 * static_cast<double>(j), 1e-12);
        EXPECT_NEAR(records[j][1 + road::kX], std::exp(-records[j][0]), 1e-6);
    }
}

TEST_F(VariableStep, OneLongStepWritesThePrintTimesOfManyShortOnes)
{
    std::vector<double> shortTimes;
    ASSERT_EQ(Start(0.1, 0), 0);
    for (int k = 1; k <= 10; ++k) ASSERT_EQ(ZYRDoStep(s_, 1, 0.1 * k, in_, out_), 0);
    const double xShort = s_->states[road::kX];
    ZYRTerminate(s_);
    for (const auto& r : Records()) shortTimes.push_back(r[0]);
    ZYRFree(&s_);

    ASSERT_EQ(Start(0.1, 0), 0);
    ASSERT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), 0);
    EXPECT_NEAR(s_->states[road::kX], xShort, 1e-7);
    ZYRTerminate(s_);
    std::vector<double> longTimes;
    for (const auto& r : Records()) longTimes.push_back(r[0]);
    ASSERT_EQ(longTimes.size(), shortTimes.size());
    for (size_t j = 0; j < longTimes.size(); ++j) EXPECT_NEAR(longTimes[j], shortTimes[j], 1e-12);
}

// A communication step that does not divide the event times: the timer's event at 0.25 and the
// switch's crossing at ln 2 lie a little beyond some communication time, where the integrator's
// last step finds them. After every step the states and outputs belong to the communication
// time, the run ends on the closed form x = e^-t, and no record lies past the step's
// communication time or the final time.
TEST_F(VariableStep, AnyCommunicationStepFollowsTheClosedForm)
{
    struct Case {
        double step;
        double maximumStep;
        int outputAtDiscontinuities;
        bool results;
        double end;  // 0.69: the crossing lies just beyond the final time
    };
    const Case cases[] = {{0.013, 0.1, 0, true, 3.0},  {0.1, 0.1, 0, true, 3.0},  {0.0037, 0.1, 0, true, 3.0},
                          {0.37, 0.1, 0, true, 3.0},   {0.37, 1.0, 0, true, 3.0}, {0.013, 0.1, 1, true, 3.0},
                          {0.013, 0.1, 0, false, 3.0}, {0.1, 0.1, 1, true, 0.69}, {0.1, 0.1, 0, true, 0.69}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", maximum step " << c.maximumStep
                                        << ", outputs at discontinuities " << c.outputAtDiscontinuities << ", results "
                                        << c.results << ", end " << c.end);
        const double end = c.end;
        s_ = road::Instantiate(dir_);
        ASSERT_EQ(ZYRSetup(s_, 1), 0);
        ASSERT_EQ(ZYRSetFinalTime(s_, end), 0);
        ASSERT_EQ(
            ZYRSetVariableStepOptions(s_, 0.0, 0.1, c.maximumStep, 1e-8, 0, 2, c.outputAtDiscontinuities, 0, 8, 0), 0);
        ASSERT_EQ(ZYRSetResultsOutput(s_, c.results ? 1 : 0), 0);
        ASSERT_EQ(zyr::apps::InitializeVariableStepRun(s_), 0);
        zyr::test::RecordSpy spy(s_);
        ASSERT_EQ(ZYROutputsAtStart(s_, in_, out_), 0);
        double t = 0;
        double worst = 0;
        for (long k = 1; t < end; ++k) {
            t = std::fmin(static_cast<double>(k) * c.step, end);
            ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << t;
            ASSERT_EQ(s_->currentTime, t);
            // y0 = c x with c = 2, evaluated at the states of the communication time.
            ASSERT_NEAR(out_[0], 2 * s_->states[road::kX], 1e-14) << t;
            worst = std::fmax(worst, std::fabs(s_->states[road::kX] - std::exp(-t)));
        }
        EXPECT_LT(worst, 1e-7);
        EXPECT_NEAR(out_[0], 2 * std::exp(-end), 1e-6);
        ASSERT_EQ(ZYRTerminate(s_), 0);

        const auto& written = spy.written();
        if (c.results) {
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(written.front().time, 0.0);
            EXPECT_EQ(written.back().time, end);
        } else {
            EXPECT_TRUE(written.empty());
        }
        int finals = 0;
        for (size_t j = 0; j < written.size(); ++j) {
            const zyr::test::WrittenRecord& w = written[j];
            EXPECT_LE(w.time, w.communicationTime) << j;
            EXPECT_LE(w.time, end) << j;
            if (w.time == end) ++finals;
            // Without the records of discontinuities, the print times follow one another.
            if (j > 0 && !c.outputAtDiscontinuities) {
                EXPECT_GT(w.time, written[j - 1].time) << j;
            }
        }
        if (c.results && !c.outputAtDiscontinuities) {
            EXPECT_EQ(finals, 1);
            const auto records = Records();
            EXPECT_EQ(records.size(), written.size());
            for (const auto& r : records) EXPECT_NEAR(r[1 + road::kX], std::exp(-r[0]), 1e-7) << r[0];
        }
        ZYRFree(&s_);
    }
}

// The monitor names each located discontinuity once, on the line of the restart at its own time:
// the timer's event at 0.25 (its parameter) and the switch's crossing of 1/2 by x = e^-t at ln 2.
// A restart at a communication time after them named the last one again (the timer's at 0.3,
// 0.4, 0.5, 0.6, the switch's at 0.7, 0.8, 0.9 with steps of 0.1), and the discontinuity log
// counted it again. Communication steps that meet the event at a communication time (0.25, 0.05)
// or not; one step over the whole run; the monitor off (mode 2) prints none; without records at
// discontinuities the restarts print nothing and log and count each discontinuity once all the
// same.
TEST_F(VariableStep, MonitorNamesEachDiscontinuityOnceAtItsOwnTime)
{
    char crossing[80];
    snprintf(crossing, sizeof crossing, "SWITCH0 instance 1 discontinuity at Time = %g", std::log(2.0));
    const std::vector<std::string> named = {"TIMER0 instance 1 discontinuity at Time = 0.25", crossing};
    for (const double comm : {0.1, 0.3, 0.25, 0.05, 1.0}) {
        for (const int monitorMode : {0, 2}) {
            for (const int atDiscontinuities : {1, 0}) {
                SCOPED_TRACE(testing::Message() << "communication step " << comm << ", monitor mode " << monitorMode
                                                << ", records at discontinuities " << atDiscontinuities);
                s_ = road::Instantiate(dir_);
                ASSERT_EQ(ZYRSetup(s_, 1), 0);
                ASSERT_EQ(ZYRSetFinalTime(s_, 1.0), 0);
                ASSERT_EQ(
                    ZYRSetVariableStepOptions(s_, 0.0, 0.1, 0.1, 1e-8, 0, monitorMode, atDiscontinuities, 0, 8, 0), 0);
                ASSERT_EQ(zyr::apps::InitializeVariableStepRun(s_), 0);
                DISCLOG_SetParam(1);
                InitDiscLog(s_->disconLog, 0);
                capture_.clear();
                ASSERT_EQ(ZYROutputsAtStart(s_, in_, out_), 0);
                double t = 0;
                for (long k = 1; t < 1.0; ++k) {
                    t = std::fmin(static_cast<double>(k) * comm, 1.0);
                    ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << t;
                }
                EXPECT_NEAR(s_->states[road::kX], std::exp(-1.0), 1e-7);
                std::vector<std::string> lines;
                std::istringstream printed(capture_.all(stdout));
                for (std::string line; std::getline(printed, line);)
                    if (line.find("discontinuity") != std::string::npos) lines.push_back(line);
                EXPECT_EQ(lines, monitorMode == 0 && atDiscontinuities ? named : std::vector<std::string>{});
                const DISCLOG* log = s_->disconLog;
                ASSERT_EQ(log->count, 2);
                EXPECT_STREQ(log->sorted[0]->name, "SWITCH0");
                EXPECT_STREQ(log->sorted[1]->name, "TIMER0");
                for (int i = 0; i < 2; ++i) EXPECT_EQ(log->sorted[i]->count, 1) << log->sorted[i]->name;
                // The run statistics count the two as well (they counted every call's restart).
                EXPECT_EQ(GetNumDiscontinuities(s_), 2);
                ASSERT_EQ(ZYRTerminate(s_), 0);
                ZYRFree(&s_);
            }
        }
    }
}

// A discontinuity that lies within the rounding of a communication time just after it has its
// restart at that time; where the model does not take it there, the next step finds it again at
// its own time. It was named twice on the monitor and counted twice (3 for the model's 2): the
// timer's event at 0.8 or 0.9 under a host that adds 0.1 to its time (7.999999999999999 and
// 8.999999999999999 tenths), and the switch's crossing with a communication time 0 to 3 doubles
// before the time at which a run located it.
TEST_F(VariableStep, ADiscontinuityJustAfterACommunicationTimeIsNamedAndCountedOnce)
{
    // The crossing's located time, from a run that steps over it.
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(ZYRDoStep(s_, 1, 0.5, in_, out_), 0);
    ASSERT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), 0);
    ASSERT_EQ(ZYRTerminate(s_), 0);
    double crossing = 0.0;
    for (const auto& r : Records())
        if (std::fabs(r[0] - std::log(2.0)) < 1e-6) crossing = r[0];
    ASSERT_NE(crossing, 0.0);
    ZYRFree(&s_);

    struct Case {
        const char* eventTime;      // the timer's, line 12 of the parameter file
        std::vector<double> times;  // the host's communication times
    };
    std::vector<Case> cases;
    for (const char* eventTime : {"0.8", "0.9"}) {
        Case c{eventTime, {}};
        double t = 0.0;
        for (int k = 1; k <= 10; ++k) c.times.push_back(t += 0.1);
        c.times.back() = 1.0;
        cases.push_back(c);
    }
    for (int below = 0; below <= 3; ++below) {
        double t = crossing;
        for (int k = 0; k < below; ++k) t = std::nextafter(t, 0.0);
        cases.push_back({"0.25", {0.5, t, 1.0}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event at " << c.eventTime << ", communication times up to "
                                        << testing::PrintToString(c.times));
        dir_.replaceLine("road_model_.data", 11, c.eventTime);
        s_ = road::Instantiate(dir_);
        ASSERT_EQ(ZYRSetup(s_, 1), 0);
        ASSERT_EQ(ZYRSetFinalTime(s_, 1.0), 0);
        ASSERT_EQ(ZYRSetVariableStepOptions(s_, 0.0, 0.1, 0.1, 1e-8, 0, 0, 1, 0, 8, 0), 0);
        ASSERT_EQ(zyr::apps::InitializeVariableStepRun(s_), 0);
        DISCLOG_SetParam(1);
        InitDiscLog(s_->disconLog, 0);
        capture_.clear();
        ASSERT_EQ(ZYROutputsAtStart(s_, in_, out_), 0);
        for (const double t : c.times) ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << t;
        EXPECT_NEAR(s_->states[road::kX], std::exp(-1.0), 1e-7);
        int timer = 0, crossingLines = 0;
        std::istringstream printed(capture_.all(stdout));
        for (std::string line; std::getline(printed, line);) {
            if (line.rfind("TIMER0 instance 1 discontinuity at Time = ", 0) == 0) ++timer;
            if (line.rfind("SWITCH0 instance 1 discontinuity at Time = ", 0) == 0) ++crossingLines;
        }
        EXPECT_EQ(timer, 1);
        EXPECT_EQ(crossingLines, 1);
        const DISCLOG* log = s_->disconLog;
        ASSERT_EQ(log->count, 2);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(log->sorted[i]->count, 1) << log->sorted[i]->name;
        EXPECT_EQ(GetNumDiscontinuities(s_), 2);
        ASSERT_EQ(ZYRTerminate(s_), 0);
        ZYRFree(&s_);
    }
}

TEST_F(VariableStep, RunStatisticsCountStepsByMethod)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), 0);
    double adams[ZYR_ADAMS_ORDERS], bdf[ZYR_BDF_ORDERS];
    GetAdamsStepCounts(s_, adams);
    GetBDFStepCounts(s_, bdf);
    double total = 0;
    for (double a : adams) total += a;
    for (double b : bdf) total += b;
    EXPECT_GT(total, 10);
    EXPECT_EQ(static_cast<int64_t>(total), GetNumSteps(s_));
    EXPECT_GT(GetNumFunctionEvals(s_), GetNumSteps(s_));
}

TEST_F(VariableStep, StartsThatCannotRunAreRefused)
{
    struct Case {
        const char* name;
        double maximumStep;
    };
    for (const Case c : {Case{"zero maximum step", 0.0}, Case{"maximum step not a number", NAN}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Start(c.maximumStep), ZYR_START_FAILED);
        EXPECT_NE(capture_.all(stderr).find("maximum step"), std::string::npos);
        ZYRTerminate(s_);
        ZYRFree(&s_);
    }
}

TEST_F(VariableStep, ReinitialisedRunStartsAtTheFirstStepAndNanTimesAreRefused)
{
    // The block's order: set-up, options, reinitialisation (straight to running, no start), then
    // steps: the first step starts the run itself from the start time.
    s_ = road::Instantiate(dir_);
    ASSERT_EQ(ZYRSetup(s_, 1), 0);
    ASSERT_EQ(ZYRSetVariableStepOptions(s_, 0.0, 0.1, 0.1, 1e-8, 0, 2, 0, 0, 8, 0), 0);
    ASSERT_EQ(ZYRReinitialize(s_, 0), 0);
    ASSERT_EQ(ZYRGetState(s_), ZYR_STATE_RUNNING);
    ASSERT_EQ(ZYRDoStep(s_, 1, 0.5, in_, out_), 0) << capture_.all();
    EXPECT_EQ(s_->currentTime, 0.5);
    EXPECT_NEAR(s_->states[road::kX], std::exp(-0.5), 1e-6);
    capture_.clear();
    EXPECT_EQ(ZYRDoStep(s_, 1, NAN, in_, out_), ZYR_TRAPPED);
    EXPECT_NE(capture_.all(stderr).find("the communication time nan is not a finite number"), std::string::npos)
        << capture_.all(stderr);
    EXPECT_EQ(s_->currentTime, 0.5);
    EXPECT_NEAR(s_->states[road::kX], std::exp(-0.5), 1e-6);
}

// Set-up then ZYRReinitialize with nothing else: the run type comes from the run parameters
// before the model's initialisation, and the first step starts the integrator (x(1) = e^-1). A
// run type set before (as the block sets a dynamic run) is kept, whatever the run parameters say.
TEST_F(VariableStep, ReinitialisationTakesTheRunTypeOfTheRunParametersUnlessOneIsSet)
{
    struct Case {
        const char* runType;  // the run-type word of the run-parameter file
        bool setFirst;        // a dynamic run set before the reinitialisation
        int stabilizing;      // the run that follows
    };
    const Case cases[] = {{"104", false, 0}, {"8", false, 0}, {"12", false, 1}, {"12", true, 0}, {"104", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "run type " << c.runType << (c.setFirst ? ", dynamic set first" : ""));
        dir_.replaceLine("road_model_.sim", 1, std::string("0 2 0 0 ") + c.runType + " 0 0 0 0 0");
        s_ = road::Instantiate(dir_);
        ASSERT_EQ(ZYRSetup(s_, 1), 0);
        if (c.setFirst) SetRunType(ZYR_RUN_DYNAMIC);
        ASSERT_EQ(ZYRReinitialize(s_, 0), 0) << capture_.all(stderr);
        ASSERT_EQ(ZYRGetState(s_), ZYR_STATE_RUNNING);
        EXPECT_EQ(isstabrun(), c.stabilizing);
        EXPECT_EQ(isdynrun(), 1);
        if (!c.stabilizing) {
            ASSERT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), 0) << capture_.all(stderr);
            EXPECT_NEAR(s_->states[road::kX], std::exp(-1.0), 1e-6);
        }
        ZYRTerminate(s_);
        ASSERT_EQ(ZYRFree(&s_), 0);
    }
    // Run parameters that ask neither a dynamic nor a stabilizing run stop the reinitialisation
    // with the run type's message (the first step stopped on it, or the model's initialisation
    // on a predicate asked too early).
    dir_.replaceLine("road_model_.sim", 1, "0 2 0 0 32 0 0 0 0 0");
    s_ = road::Instantiate(dir_);
    ASSERT_EQ(ZYRSetup(s_, 1), 0);
    capture_.clear();
    EXPECT_EQ(ZYRReinitialize(s_, 0), ZYR_TRAPPED);
    EXPECT_NE(capture_.all(stderr).find("The runtype option is not valid"), std::string::npos) << capture_.all(stderr);
    EXPECT_EQ(ZYRGetState(s_), ZYR_STATE_ERROR);
}

// A host that steps past the run's final time (1 s here) is taken there, as on the fixed-step
// road: the states follow x = e^-t, and the final time's record is written once. Also a step
// that ends just past the final time and one that starts there.
TEST_F(VariableStep, StepsPastTheFinalTimeReachTheirTime)
{
    struct Case {
        std::vector<double> times;
    };
    const Case cases[] = {
        {{1.0, 1.1}},
        {{1.0, 1.0 + 1e-11, 1.5}},
        {{0.9, 1.35, 2.0}},
        {{2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last time " << c.times.back());
        ASSERT_EQ(Start(0.1, 0), 0);
        for (const double t : c.times) {
            ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << t << capture_.all();
            EXPECT_EQ(s_->currentTime, t);
            EXPECT_NEAR(s_->states[road::kX], std::exp(-t), 1e-6) << t;
        }
        ASSERT_EQ(ZYRTerminate(s_), 0);
        const auto records = Records();
        int atFinalTime = 0;
        for (const auto& r : records) {
            atFinalTime += r[0] == 1.0;
            EXPECT_LE(r[0], c.times.back() + 1e-12);
            EXPECT_NEAR(r[1 + road::kX], std::exp(-r[0]), 1e-6) << r[0];
        }
        EXPECT_EQ(atFinalTime, 1);
        EXPECT_LT(records.size(), 40u);
        ZYRFree(&s_);
    }
}

// A host that steps past the final time to 2 s: on every road the records lie on the print grid
// up to the final time, then on the grid from the final time (the same one where the final time
// lies on it), each print time once, on x = e^-t. The fixed-step road wrote a record at every
// fixed step after the final time (100 for the 10 due at steps of 0.01).
TEST_F(VariableStep, StepsPastTheFinalTimeRecordOnThePrintGridOnEveryRoad)
{
    enum Road { kLsoda, kRungeKutta, kAdamsBashforth };
    struct Case {
        Road road;
        double fixedStep;
        double finalTime;
        std::vector<double> times;
    };
    const Case cases[] = {
        {kRungeKutta, 0.01, 1.0, {0.5, 1.0, 1.5, 2.0}}, {kAdamsBashforth, 0.01, 1.0, {0.5, 1.0, 1.5, 2.0}},
        {kLsoda, 0.0, 1.0, {0.5, 1.0, 1.5, 2.0}},       {kRungeKutta, 0.05, 1.0, {2.0}},
        {kRungeKutta, 0.05, 1.0, {0.7, 1.3, 2.0}},      {kAdamsBashforth, 0.01, 1.0, {1.05, 2.0}},
        {kLsoda, 0.0, 1.0, {1.05, 2.0}},                {kRungeKutta, 0.01, 0.95, {0.5, 1.0, 1.5, 2.0}},
        {kAdamsBashforth, 0.01, 0.95, {1.0, 2.0}},      {kLsoda, 0.0, 0.95, {0.5, 1.0, 1.5, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.road == kLsoda ? "lsoda" : c.road == kRungeKutta ? "rk" : "ab")
                                        << ", step " << c.fixedStep << ", final time " << c.finalTime
                                        << ", first time " << c.times.front());
        std::vector<double> expected;
        for (int k = 0; 0.1 * k < c.finalTime - 1e-9; ++k) expected.push_back(0.1 * k);
        for (int k = 0; c.finalTime + 0.1 * k <= c.times.back() + 1e-9; ++k) expected.push_back(c.finalTime + 0.1 * k);
        s_ = road::Instantiate(dir_);
        ASSERT_EQ(ZYRSetup(s_, 1), 0);
        ASSERT_EQ(ZYRSetFinalTime(s_, c.finalTime), 0);
        if (c.road == kLsoda) {
            ASSERT_EQ(ZYRSetVariableStepOptions(s_, 0.0, 0.1, 0.1, 1e-8, 0, 2, 0, 0, 8, 0), 0);
            ASSERT_EQ(zyr::apps::InitializeVariableStepRun(s_), 0);
        } else {
            ASSERT_EQ(ZYRSetFixedStepOptions(s_, 0.0, 0, c.road == kAdamsBashforth ? 1 : 0, 4, c.fixedStep, 0.1), 0);
            ASSERT_EQ(ZYRInitialize(s_), 0);
        }
        ASSERT_EQ(ZYROutputsAtStart(s_, in_, out_), 0);
        for (const double t : c.times) ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << t;
        ASSERT_EQ(ZYRTerminate(s_), 0);
        const auto records = Records();
        ASSERT_EQ(records.size(), expected.size());
        for (size_t j = 0; j < records.size(); ++j) {
            EXPECT_NEAR(records[j][0], expected[j], 1e-9) << j;
            // (Adams-Bashforth starts at the first order: about h^2 / 2 in its first step.)
            EXPECT_NEAR(records[j][1 + road::kX], std::exp(-records[j][0]), c.road == kAdamsBashforth ? 1e-4 : 1e-6)
                << records[j][0];
        }
        ZYRFree(&s_);
    }
}

// A host that ends the run before the final time: every communication time it reached has its
// print time's record on both roads, the last one included (it waited for a step that never came
// on the variable-step road), each on x = e^-(t - start), for communication steps of one, two and
// a half print intervals and start times from 0 to seconds since an epoch.
TEST_F(VariableStep, HostThatEndsBeforeTheFinalTimeKeepsTheLastPrintTime)
{
    for (const double start : {0.0, -3.0, 1e4, 1.7e9}) {
        for (const bool variableStep : {true, false}) {
            for (const double comm : {0.1, 0.2, 0.05}) {
                SCOPED_TRACE(testing::Message() << (variableStep ? "variable step" : "fixed step") << ", step " << comm
                                                << ", start " << start);
                s_ = road::Instantiate(dir_);
                ASSERT_EQ(ZYRSetup(s_, 1), 0);
                ASSERT_EQ(ZYRSetFinalTime(s_, start + 2.0), 0);
                if (variableStep) {
                    ASSERT_EQ(ZYRSetVariableStepOptions(s_, start, 0.1, 0.1, 1e-8, 0, 2, 0, 0, 8, 0), 0);
                    ASSERT_EQ(zyr::apps::InitializeVariableStepRun(s_), 0);
                } else {
                    ASSERT_EQ(ZYRSetFixedStepOptions(s_, start, 0, 0, 4, 0.01, 0.1), 0);
                    ASSERT_EQ(ZYRInitialize(s_), 0);
                }
                ASSERT_EQ(ZYROutputsAtStart(s_, in_, out_), 0);
                const int steps = static_cast<int>(std::lround(0.6 / comm));
                for (int k = 1; k <= steps; ++k) ASSERT_EQ(ZYRDoStep(s_, 1, start + comm * k, in_, out_), 0) << k;
                ASSERT_EQ(ZYRTerminate(s_), 0);
                const auto records = Records();
                ASSERT_EQ(records.size(), 7u);
                // The times at 1.7e9 s are resolved to 2.4e-7 s, and the states to about that over
                // the step (the run warns of it).
                const double spacing = std::nextafter(std::fabs(start) + 1, INFINITY) - (std::fabs(start) + 1);
                for (size_t j = 0; j < records.size(); ++j) {
                    const double since = records[j][0] - start;
                    EXPECT_NEAR(since, 0.1 * static_cast<double>(j), 1e-12 + 4 * spacing);
                    EXPECT_NEAR(records[j][1 + road::kX], std::exp(-since), 1e-6 + spacing / 0.01);
                }
                ZYRFree(&s_);
            }
        }
    }
}

}  // namespace
