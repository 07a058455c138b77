#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

class DisconTest : public ::testing::Test {
protected:
    DisconState* d() { return system_->discon; }
    void Mode(int mode, int state = DISCON_NONE)
    {
        d()->mode = mode;
        d()->resultState = state;
    }
    // Runs one step's evaluation in reporting mode at time t, with the step starting at t0.
    void ReportingAt(double t0, double t)
    {
        StartDisconStep(t0);
        SetEvalTime(t);
        Mode(DISCON_MODE_REPORTING);
    }
    CurrentSystem system_;
};

TEST_F(DisconTest, StartValuesAndResetAtEnd)
{
    ASSERT_NE(d(), nullptr);
    EXPECT_EQ(d()->smoothAsSharp, 1);
    EXPECT_EQ(d()->smoothEnabled, 1);
    EXPECT_EQ(d()->firstRequest, 1);
    for (int k = 0; k < DISCON_RING_SIZE; ++k) EXPECT_EQ(d()->messageSlots[k], k);
    Mode(2, 6);
    d()->smoothAsSharp = 0;
    RecordDisconMessage(0, "THC000", 1);
    ZyrcallAtEnd(0);  // the record registered its own reset with the system's at-end registry
    EXPECT_EQ(d()->mode, 0);
    EXPECT_EQ(d()->resultState, 0);
    EXPECT_EQ(d()->smoothAsSharp, 1);
    EXPECT_EQ(d()->messageCount, 0);
}

TEST_F(DisconTest, FlaggingRules)
{
    struct Case {
        int mode, state, changed, atPoint;
        int flagDiscon, withKind;  // result state after FlagDiscon / FlagDisconWithKind
    };
    const Case cases[] = {
        {2, 2, 1, 0, 3, 3}, {2, 2, 1, 1, 3, 4}, {2, 4, 1, 0, 3, 3}, {2, 4, 1, 1, 3, 4}, {2, 2, 0, 1, 2, 2},
        {2, 6, 1, 0, 6, 6}, {0, 2, 1, 0, 2, 2}, {1, 2, 1, 1, 2, 2}, {5, 2, 1, 0, 2, 2},
    };
    for (const Case& c : cases) {
        Mode(c.mode, c.state);
        FlagDiscon(&c.changed);
        EXPECT_EQ(d()->resultState, c.flagDiscon) << "FlagDiscon mode " << c.mode << " state " << c.state;
        Mode(c.mode, c.state);
        FlagDisconWithKind(&c.changed, &c.atPoint);
        EXPECT_EQ(d()->resultState, c.withKind) << "WithKind mode " << c.mode << " state " << c.state;
    }
    // at-point then a located change in the same submodel: 4 becomes 3
    Mode(2);
    int one = 1, zero = 0;
    FlagDisconWithKind(&one, &one);
    FlagDiscon(&one);
    EXPECT_EQ(d()->resultState, 3);
    // the local variant ignores the mode and only upgrades 2
    for (int mode : {0, 1, 2}) {
        Mode(mode);
        int state = 2;
        FlagDisconLocal(&state, &one, &one);
        EXPECT_EQ(state, 4);
        FlagDisconLocal(&state, &one, &zero);
        EXPECT_EQ(state, 4);
    }
}

TEST_F(DisconTest, LockedIntChoice)
{
    int stored = 0, fresh = 5;
    Mode(0);
    EXPECT_EQ(LockedIntChoice(&fresh, &stored), 5);
    EXPECT_EQ(stored, 5);
    fresh = 7;
    Mode(1);
    EXPECT_EQ(LockedIntChoice(&fresh, &stored), 5);
    EXPECT_EQ(d()->resultState, 2);
    Mode(2);
    EXPECT_EQ(LockedIntChoice(&fresh, &stored), 5);
    EXPECT_EQ(d()->resultState, 3);
    EXPECT_EQ(stored, 5);
}

TEST_F(DisconTest, SharpTimeEvents)
{
    system_->requestedTime = 10.0;
    ReportingAt(1.0, 2.0);
    EXPECT_EQ(GetNextEventTime(), 10.0);
    double t = 1.0;  // at the step start: ignored
    ScheduleTimeDiscon(&t);
    EXPECT_EQ(d()->resultState, 2);
    t = 3.0;  // in the future: lowers the next event time only
    ScheduleTimeDiscon(&t);
    EXPECT_EQ(d()->resultState, 2);
    EXPECT_EQ(GetNextEventTime(), 3.0);
    EXPECT_EQ(GetStepsToTimeEvent(2.0, 0.5), 2.0);
    EXPECT_EQ(GetStepsToTimeEvent(3.0, 0.5), 0.0);
    t = 2.0;  // at the evaluation time: a time event
    ScheduleTimeDiscon(&t);
    EXPECT_EQ(d()->resultState, 6);
    EXPECT_EQ(GetTimeDiscon(), 2.0);
    t = 1.5;
    ScheduleTimeDiscon(&t);
    EXPECT_EQ(GetTimeDiscon(), 1.5);
    t = 1.8;  // later than the pending one: kept
    ScheduleTimeDiscon(&t);
    EXPECT_EQ(GetTimeDiscon(), 1.5);
    SetEvalTime(2.0);  // a new evaluation forgets pending events
    ScopedCapture capture;
    EXPECT_THROW(GetTimeDiscon(), SimulationExit);
    EXPECT_EQ(capture.all(stderr),
              "Utility GetTimeDiscon reports the following error:\n"
              "Request for time of discontinuity when none has been reported.\n"
              "This error is fatal.\n");
    Mode(1);  // outside mode 2 nothing is scheduled
    t = 1.5;
    ScheduleTimeDiscon(&t);
    EXPECT_EQ(d()->sharpPending, 0);
}

TEST_F(DisconTest, SmoothTimeEvents)
{
    ReportingAt(0.0, 1.0);
    double t = 0.5;
    ScheduleSmoothTimeDiscon(&t);  // smooth as sharp by default
    EXPECT_EQ(d()->resultState, 6);
    EXPECT_EQ(d()->sharpPending, 1);

    int off = 0;
    SetSmoothAsSharp(&off);
    ReportingAt(0.0, 1.0);
    t = 0.5;
    ScheduleTimeDiscon(&t);
    ScheduleSmoothTimeDiscon(&t);  // same time as the sharp one: the sharp one stays
    EXPECT_EQ(d()->sharpPending, 1);
    EXPECT_EQ(d()->smoothPending, 0);
    t = 0.4;
    ScheduleSmoothTimeDiscon(&t);  // earlier: takes its place
    EXPECT_EQ(d()->smoothPending, 1);
    EXPECT_EQ(d()->sharpPending, 0);
    EXPECT_EQ(d()->resultState, 8);
    EXPECT_EQ(GetTimeSmoothDiscon(), 0.4);
    EXPECT_EQ(IsSmoothEventInInterval(0.3, 0.4), 1);
    EXPECT_EQ(IsSmoothEventInInterval(0.41, 1.0), 0);
    t = 0.4;
    ScheduleTimeDiscon(&t);  // sharp at the same time replaces the smooth one
    EXPECT_EQ(d()->sharpPending, 1);
    EXPECT_EQ(d()->smoothPending, 0);
    EXPECT_EQ(d()->resultState, 6);

    ReportingAt(0.0, 1.0);
    DisableSmoothDiscon();
    t = 0.3;
    ScheduleSmoothTimeDiscon(&t);
    EXPECT_EQ(d()->smoothPending, 0);
    EXPECT_EQ(d()->resultState, 2);
}

TEST_F(DisconTest, SampleTimeSearch)
{
    double t = 0.7;
    system_->firstCall = 1;
    EXPECT_EQ(RequestSampleTime(&t), 1);
    system_->firstCall = 0;
    SetEvalTime(0.5);
    EXPECT_EQ(GetTimeEventTime(), std::numeric_limits<double>::infinity());
    StartTimeEventSearch();
    Mode(2);
    EXPECT_EQ(RequestSampleTime(&t), 0);
    t = 0.6;
    RequestSampleTime(&t);
    t = 0.9;
    RequestSampleTime(&t);
    SetEvalTime(0.55);  // the search keeps the earliest time across evaluations
    EXPECT_EQ(GetTimeEventTime(), 0.6);
    EXPECT_EQ(IsTimeEventInInterval(0.5, 0.6), 1);
    EXPECT_EQ(IsTimeEventInInterval(0.61, 1.0), 0);
    t = 0.55;
    EXPECT_EQ(RequestSampleTime(&t), 1);  // a sample exactly at the evaluation time
    StopTimeEventSearch();
    EXPECT_EQ(IsTimeEventSearch(), 0);
    EXPECT_EQ(GetTimeEventTime(), std::numeric_limits<double>::infinity());
}

TEST_F(DisconTest, InputChangeSchedulesAnEventJustAfterTheStepStart)
{
    SetRunType(ZYR_RUN_DYNAMIC);
    ReportingAt(1.0, 2.0);
    ScheduleInputChangeDiscon();  // no input change: nothing
    EXPECT_EQ(d()->resultState, 2);
    SetInputChangeDiscon();
    Mode(1);
    ScheduleInputChangeDiscon();  // outside mode 2: nothing
    EXPECT_EQ(d()->sharpPending, 0);
    Mode(2);
    ScheduleInputChangeDiscon();
    EXPECT_EQ(d()->resultState, 6);
    EXPECT_EQ(GetTimeDiscon(), std::nextafter(1.0, 3.0));
    EXPECT_EQ(IsInputChangeDiscon(), 1);

    SetRunType(ZYR_RUN_STABILIZING);  // a stabilizing run drops the mark instead
    ReportingAt(1.0, 2.0);
    ScheduleInputChangeDiscon();
    EXPECT_EQ(IsInputChangeDiscon(), 0);
    EXPECT_EQ(d()->resultState, 2);
}

TEST_F(DisconTest, CompareInputValues)
{
    double previous[] = {1.0, 2.0};
    double fresh[] = {1.0, 2.0 + 1e-17};
    int changed = 7;
    CompareInputValues(fresh, previous, 2, 1, &changed);
    EXPECT_EQ(changed, 7);
    CompareInputValues(fresh, previous, 2, 2, &changed);
    EXPECT_EQ(changed, 0);
    fresh[0] = 1.5;
    CompareInputValues(fresh, previous, 2, 3, &changed);
    EXPECT_EQ(changed, 1);
    fresh[0] = std::nan("");
    CompareInputValues(fresh, previous, 2, 3, &changed);
    EXPECT_EQ(changed, 1);
    // Inputs held at an infinity do not change; one that reaches or leaves it does.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double previous, fresh;
        int changed;
    };
    const Case cases[] = {{inf, inf, 0}, {-inf, -inf, 0}, {inf, -inf, 1},
                          {1.0, inf, 1}, {inf, 1.0, 1},   {-1.7e308, 1.7e308, 1}};
    for (const Case& c : cases) {
        const double held[] = {2.0, c.previous}, now[] = {2.0, c.fresh};
        changed = 7;
        CompareInputValues(now, held, 2, 3, &changed);
        EXPECT_EQ(changed, c.changed) << c.previous << " -> " << c.fresh;
    }
}

// One evaluation: each submodel flag is written into the mode and state, then checked and merged.
int Evaluate(ZYRSystem* s, int start, const std::vector<int>& reports)
{
    int flag = start, reductionSeen = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        int submodelFlag = start;
        SetDisconModeAndState(&submodelFlag);
        submodelFlag = reports[i];
        CheckSubmodelDisconFlag(s, &flag, &submodelFlag, &start, "SUB", static_cast<int>(i), &reductionSeen);
        if (!reductionSeen) {
            EXPECT_EQ(submodelFlag, start);
        }
    }
    return flag;
}

TEST_F(DisconTest, MergingSubmodelReports)
{
    struct Case {
        std::vector<int> reports;
        int merged;
    };
    const Case cases[] = {
        {{2, 2}, 2}, {{3, 4}, 3}, {{4, 3}, 3}, {{4}, 4}, {{5, 4}, 5}, {{3, 5}, 3}, {{7}, 2}, {{7, 3}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(Evaluate(system_.get(), 2, c.reports), c.merged) << c.reports.size();

    // time events need a pending event for the message time
    ReportingAt(0.0, 1.0);
    double t = 0.5;
    ScheduleTimeDiscon(&t);
    EXPECT_EQ(Evaluate(system_.get(), 2, {6, 3}), 6);
    EXPECT_EQ(Evaluate(system_.get(), 2, {6, 5}), 5);
    EXPECT_EQ(Evaluate(system_.get(), 2, {3, 6}), 6);
    // the message of a time event carries the event time moved two doubles down
    double expected = std::nextafter(std::nextafter(0.5, -2.0), -2.0);
    EXPECT_EQ(d()->messageTimes[d()->messageCount - 1], expected);
}

TEST_F(DisconTest, InvalidSubmodelFlagStops)
{
    ScopedCapture capture;
    int start = 2, flag = 2, seen = 0;
    for (int bad : {9, 1}) {
        capture.clear();
        int submodel = bad;
        EXPECT_THROW(CheckSubmodelDisconFlag(system_.get(), &flag, &submodel, &start, "X", 1, &seen), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "Submodel has set discontinuity flag to incorrect value " + std::to_string(bad) +
                                           "\nOld value was 2\nTerminating program\n\n");
    }
}

TEST_F(DisconTest, StepReductionRequests)
{
    SetEvalTime(1.0);
    RequestStepReduction();
    RequestStepReduction();
    EXPECT_EQ(GetStepReductionCount(), 1);
    SetEvalTime(2.0);
    RequestStepReduction();
    EXPECT_EQ(GetStepReductionCount(), 2);
    // the first submodel after the request records one kind-1 message; no report is merged after it
    EXPECT_EQ(Evaluate(system_.get(), 2, {3, 3}), 2);
    EXPECT_EQ(d()->messageCount, 1);
    EXPECT_EQ(d()->messageKinds[d()->messageSlots[0]], 1);
    EXPECT_EQ(TestStepReductionRequest(), 1);
    EXPECT_EQ(TestStepReductionRequest(), 0);
}

TEST_F(DisconTest, DisconAwareFunctions)
{
    double a = 1, b = 2;
    int branch = 9;
    Mode(0);
    EXPECT_EQ(DisconMin(&a, &b, &branch), 1);
    EXPECT_EQ(branch, 0);
    EXPECT_EQ(DisconMin(&b, &b, &branch), 2);
    EXPECT_EQ(branch, 1);
    EXPECT_EQ(DisconMax(&a, &b, &branch), 2);
    EXPECT_EQ(branch, -1);
    EXPECT_EQ(DisconMax(&b, &a, &branch), 2);
    EXPECT_EQ(branch, 0);
    double x = -1;
    EXPECT_EQ(DisconAbs(&x, &branch), 1);
    EXPECT_EQ(branch, -1);

    // locked and reporting: the stored branch holds and a change is flagged
    Mode(2);
    branch = 1;
    EXPECT_EQ(DisconAbs(&x, &branch), -1);
    EXPECT_EQ(d()->resultState, 3);
    Mode(2);
    branch = 0;  // min chose a, now a > b
    EXPECT_EQ(DisconMin(&b, &a, &branch), 2);
    EXPECT_EQ(d()->resultState, 3);
    Mode(1);
    branch = -1;  // max chose b, now a > b, but silently locked
    EXPECT_EQ(DisconMax(&b, &a, &branch), 1);
    EXPECT_EQ(d()->resultState, 2);

    double eps = 0.1;
    for (double v : {0.5, -0.5, 0.1, -0.1}) {
        double y = v;
        EXPECT_EQ(SmoothAbs(&y, &eps), std::fabs(v));
    }
    x = 0.05;
    EXPECT_DOUBLE_EQ(SmoothAbs(&x, &eps), 0.05 * 0.05 / 0.2 + 0.05);
    // x^2 / (2 eps) + eps / 2 in bands of subnormal width (1 / (2 eps) overflows there) and with a
    // negative eps, whose band is |eps| wide: finite, not negative, the closed form's value.
    struct Case {
        double x, eps, expected;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Case cases[] = {{0.0, tiny, 0.0},        // eps / 2 = 2.47e-324 rounds to even, 0
                          {tiny, 2 * tiny, tiny},  // 1/4 + 1 of the smallest subnormal, rounded to 1
                          {1e-310, 1e-309, 5.05e-310},
                          {-1e-310, 1e-309, 5.05e-310},
                          {-0.5, -1.0, 0.625},
                          {0.5, -1.0, 0.625},
                          {-2.0, -1.0, 2.0}};
    for (const Case& c : cases) {
        double v = c.x, e = c.eps;
        const double r = SmoothAbs(&v, &e);
        EXPECT_TRUE(std::isfinite(r) && r >= 0.0) << c.x << " " << c.eps << ": " << r;
        EXPECT_NEAR(r, c.expected, 2 * tiny + 1e-15 * c.expected) << c.x << " " << c.eps;
    }
}

// The smooth absolute value over a family: bands of both signs and of every scale from
// subnormal to near the largest double, points inside and outside them; checked against
// x^2 / (2 |eps|) + |eps| / 2 (inside) and |x| (outside) in long double, whose range holds the
// squares. Inside the band the value is never below |x| nor above |eps|.
TEST(SmoothAbsTest, FollowsTheClosedFormOverEveryScaleAndBothSignsOfTheBand)
{
    std::mt19937_64 rng(93023);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-310.0, 308.25);
    for (int i = 0; i < 6000; ++i) {
        double eps = std::pow(10.0, exponent(rng));
        if (!std::isfinite(eps)) eps = std::numeric_limits<double>::max();
        if (i % 2) eps = -eps;
        const double u = unit(rng), max = std::numeric_limits<double>::max();
        const double x = std::fabs(u) * 1.5 > max / std::fabs(eps) ? std::copysign(max, u) : std::fabs(eps) * (1.5 * u);
        const long double X = x, E = std::fabs(static_cast<long double>(eps));
        const long double expected = std::fabs(X) >= E ? std::fabs(X) : X * X / (2 * E) + E / 2;
        const double r = SmoothAbs(&x, &eps);
        ASSERT_TRUE(std::isfinite(r)) << x << " " << eps;
        EXPECT_NEAR(static_cast<long double>(r), expected,
                    1e-15L * expected + std::numeric_limits<double>::denorm_min())
            << x << " " << eps;
        EXPECT_GE(r, std::fabs(x)) << x << " " << eps;
    }
    // The case that showed the fault: 2 eps overflows (was 8.5e307, below |x|).
    const double x = 1.5e308, eps = 1.7e308;
    EXPECT_NEAR(SmoothAbs(&x, &eps), 1.5e308 * (1.5 / 1.7) / 2 + 0.85e308, 1e293);
}

TEST_F(DisconTest, RingKeepsTheLastTwentyOldestFirst)
{
    ScopedCapture capture;
    for (int i = 0; i < 25; ++i) {
        TruncateDisconMessages(i);
        RecordDisconMessage(0, "THC000", i);
    }
    PrintDisconMessages(0);
    std::string expected = "The last 20 discontinuity messages were:\n\n";
    for (int i = 5; i < 25; ++i)
        expected += "   THC000 instance " + std::to_string(i) + " discontinuity at  " + std::to_string(i) + " s\n";
    expected += "\n\nYour system may not have an equilibrium state.\n\n";
    EXPECT_EQ(capture.all(stderr), expected);
}

TEST_F(DisconTest, TruncateAndCountRestoreDroppedMessages)
{
    for (double t : {1.0, 2.0, 3.0}) {
        TruncateDisconMessages(t);
        RecordDisconMessage(0, "A", static_cast<int>(t));
    }
    TruncateDisconMessages(2.0);
    EXPECT_EQ(GetDisconMessageCount(), 1);
    CountDisconMessage();
    EXPECT_EQ(GetDisconMessageCount(), 2);
    EXPECT_EQ(d()->messageTimes[1], 2.0);
    CountDisconMessage();
    EXPECT_EQ(d()->messageTimes[2], 3.0);

    SuppressDisconMessages();
    TruncateDisconMessages(0.5);
    EXPECT_EQ(GetDisconMessageTime(), 0.5);
    EXPECT_EQ(GetDisconMessageCount(), 3);
    AllowDisconMessages();
}

TEST_F(DisconTest, MessageTextsAndAdvice)
{
    ScopedCapture capture;
    PrintDisconMessages(1);
    EXPECT_TRUE(capture.messages().empty());  // an empty ring prints nothing, not even advice

    TruncateDisconMessages(0.25);
    RecordDisconMessage(1, "ESSBATCA01", 3);
    RecordDisconMessage(2, "DYNAMIC_INPUT_CHANGE", 0);
    RecordDisconMessage(3, "none", 0);
    std::string longName(100, 'L');
    RecordDisconMessage(0, longName.c_str(), 2);
    PrintDisconMessages(1);
    std::string all = capture.all(stderr);
    EXPECT_NE(all.find("   ESSBATCA01 instance 3 request for panic step reduction at  0.25 s\n"), std::string::npos);
    EXPECT_NE(all.find("   User triggered discontinuity at  0.25 s\n"), std::string::npos);
    EXPECT_NE(all.find("   Discontinuity in unknown submodel  0.25 s\n"), std::string::npos);
    EXPECT_NE(all.find(std::string(62, 'L') + " instance 2"), std::string::npos);
    EXPECT_NE(all.find("There is probably an error in your model.\n\n"), std::string::npos);
    EXPECT_NE(all.find("      with a REDUCED tolerance.\n\n"), std::string::npos);
    EXPECT_EQ(all.find("equilibrium"), std::string::npos);

    capture.clear();
    PrintLastDisconMessage(stdout);
    EXPECT_EQ(capture.all(stdout), std::string(62, 'L') + " instance 2 discontinuity at ");

    d()->messageKinds[d()->messageSlots[0]] = 9;
    capture.clear();
    EXPECT_THROW(PrintDisconMessages(0), SimulationExit);
    EXPECT_EQ(capture.all(stderr),
              "The last 4 discontinuity messages were:\n\n"
              "error in discontinuities handling, the disc. type is unknown \n"
              "Terminating the program\n\n");
}

// A position is formatted only where the ring holds a message: from the oldest (0) to the newest
// (count - 1); every other one, including the rest of a full ring's slots, is refused with empty
// texts, and the message positions are untouched.
TEST_F(DisconTest, FormatRefusesPositionsWithoutAMessage)
{
    char text[DISCON_TEXT_SIZE], name[DISCON_NAME_SIZE];
    int kind = 7, instance = 7;
    EXPECT_EQ(FormatDisconMessage(0, text, &kind, name, &instance), 1);  // empty ring
    TruncateDisconMessages(1.0);
    RecordDisconMessage(0, "THC000", 4);
    for (int position : {-1, 1, 19, 20, 25, INT_MIN, INT_MAX}) {
        std::snprintf(text, sizeof text, "old");
        EXPECT_EQ(FormatDisconMessage(position, text, &kind, name, &instance), 1) << position;
        EXPECT_STREQ(text, "") << position;
        EXPECT_STREQ(name, "") << position;
        EXPECT_EQ(kind, -1) << position;
    }
    EXPECT_EQ(FormatDisconMessage(0, text, &kind, name, &instance), 0);
    EXPECT_STREQ(text, "THC000 instance 4 discontinuity at ");
    EXPECT_STREQ(name, "THC000");
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(instance, 4);
    for (int i = 0; i < 30; ++i) RecordDisconMessage(0, "THC001", i);
    EXPECT_EQ(FormatDisconMessage(19, text, &kind, name, &instance), 0);
    EXPECT_EQ(instance, 29);
    EXPECT_EQ(FormatDisconMessage(20, text, &kind, name, &instance), 1);
}

TEST_F(DisconTest, DiscontinuityLogSortsAndCounts)
{
    EXPECT_EQ(IsDiscLogOn(), 0);
    DISCLOG_SetParam(1);
    InitDiscLog(system_->disconLog, 0);
    EXPECT_EQ(system_->disconLog->capacity, 20);
    AddDiscLogEntry(0, "B", 1);
    AddDiscLogEntry(0, "A", 2);
    AddDiscLogEntry(0, "A", 1);
    AddDiscLogEntry(2, "A", 2);
    AddDiscLogEntry(1, "C", 1);  // only kinds 0 and 2 are logged
    DISCLOG* log = system_->disconLog;
    ASSERT_EQ(log->count, 3);
    EXPECT_STREQ(log->sorted[0]->name, "A");
    EXPECT_EQ(log->sorted[0]->instance, 1);
    EXPECT_EQ(log->sorted[1]->instance, 2);
    EXPECT_EQ(log->sorted[1]->count, 2);
    EXPECT_STREQ(log->sorted[2]->name, "B");
    for (int i = 0; i < 45; ++i) AddDiscLogEntry(0, "M", i);  // grows past its capacity
    EXPECT_EQ(system_->disconLog->count, 48);
    EXPECT_EQ(system_->disconLog->sorted[47]->instance, 44);

    // a kind-2 message is logged as the model's input change
    RecordDisconMessage(2, "DYNAMIC_INPUT_CHANGE", 0);
    LogLastDisconMessage();
    ASSERT_EQ(system_->disconLog->count, 49);
    EXPECT_STREQ(system_->disconLog->sorted[48]->name, "MODEL_INPUT_CHANGE");  // "M" sorts before it
    EXPECT_EQ(system_->disconLog->sorted[48]->kind, 2);

    ClearDiscLog(system_->disconLog);
    EXPECT_EQ(system_->disconLog->count, 0);
    FreeDiscLog();
    EXPECT_EQ(system_->disconLog, nullptr);
    EXPECT_EQ(IsDiscLogOn(), 0);
    AddDiscLogEntry(0, "A", 1);  // no log any more: nothing is touched
    LogLastDisconMessage();
}

TEST_F(DisconTest, UninitialisedLogGrowsOnFirstEntryAndBadModeStops)
{
    DISCLOG_SetParam(1);
    AddDiscLogEntry(0, "A", 1);
    EXPECT_EQ(system_->disconLog->count, 1);
    ScopedCapture capture;
    EXPECT_THROW(DISCLOG_SetParam(3), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Invalid value for discontinuity logging mode in DISCLOG_SetParam\n");
    EXPECT_EQ(IsDiscLogOn(), 0);
}

// Without a current system (before any instance exists, after one is freed) every service answers
// as at the start of a run and drops what it is told; none reads through a missing system.
TEST(DisconWithoutSystem, ServicesAnswerAsAtTheStartOfARun)
{
    ScopedCapture capture;
    SetCurrentSystem(nullptr);
    const int one = 1;
    const double t = 2.0;
    FlagDiscon(&one);
    FlagDisconWithKind(&one, &one);
    SetDisconModeAndState(&one);
    SetEvalTime(5.0);
    StartDisconStep(1.0);
    ScheduleTimeDiscon(&t);
    SetInputChangeDiscon();
    RequestStepReduction();
    SuppressDisconMessages();
    RecordDisconMessage(0, "THC000", 3);
    TruncateDisconMessages(1.0);
    CountDisconMessage();
    LogLastDisconMessage();
    AddDiscLogEntry(0, "THC000", 3);
    DISCLOG_SetParam(1);
    PrintLastDisconMessage(stdout);
    PrintDisconMessages(1);
    int* mode = nullptr;
    int* state = nullptr;
    GetDisconFlagPointers(&mode, &state);
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(state, nullptr);
    const auto Real = [](double value) { return value; };
    struct Answer {
        const char* service;
        double value;
        double expected;
    };
    const Answer answers[] = {
        {"GetDisconMode", Real(GetDisconMode()), DISCON_MODE_FREE},
        {"GetDisconState", Real(GetDisconState()), 0},  // the start value of a new system
        {"GetEvalTime", GetEvalTime(), 0.0},
        {"GetStepStartTime", GetStepStartTime(), 0.0},
        {"GetSmoothAsSharp", Real(GetSmoothAsSharp()), 1},
        {"IsInputChangeDiscon", Real(IsInputChangeDiscon()), 0},
        {"TestStepReductionRequest", Real(TestStepReductionRequest()), 0},
        {"GetStepReductionCount", Real(GetStepReductionCount()), 0},
        {"IsTimeEventSearch", Real(IsTimeEventSearch()), 0},
        {"RequestSampleTime", Real(RequestSampleTime(&t)), 0},
        {"GetDisconMessageCount", Real(GetDisconMessageCount()), 0},
        {"IsDiscLogOn", Real(IsDiscLogOn()), 0},
        {"mode pointer", Real(*mode), DISCON_MODE_FREE},
    };
    for (const Answer& a : answers) EXPECT_EQ(a.value, a.expected) << a.service;
    EXPECT_TRUE(capture.messages().empty());
    // A refused setting is still refused.
    EXPECT_THROW(DISCLOG_SetParam(2), SimulationExit);
}

}  // namespace
