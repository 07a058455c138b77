// The evaluation wrapper and the error weights of the LSODA integrator: the state-modification
// check (locked-state mode) locates switches and time events as the run without it does and adds
// only the detection of states the model changes; the capped weights of the first steps after a
// start keep an absolute error test on a large state possible.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/discontinuity.h"
#include "solvers/lsoda/lsoda.h"
#include "tests/solvers/lsoda/lsoda_harness.h"
#include "tests/support/capture_sink.h"

namespace {

using zyr::test::LsodaHarness;

// A model of three states in the manner of a generated one (branches kept in its own store,
// reported under locked reporting; a timer passed by a free evaluation; states written back only
// by a free evaluation):
//   y0' = 1 while y0 <= 0.5, then 2 (a switch at t = 0.5);
//   y1' = 1 before the timer's event at 0.35, then -1;
//   y2' = 1, and a free evaluation that finds y2 >= 0.7 resets it to 0 (a state the model changes).
struct SwitchTimerReset {
    int branch = 0;
    int passed = 0;
    double switchedAt = -1.0;  // time of the free evaluation that moved the branch
    double passedAt = -1.0;    // time of the free evaluation that passed the timer
    std::vector<double> resets;
};

SwitchTimerReset& Model()
{
    static SwitchTimerReset m;
    return m;
}

void Evaluate(double t, const double* y, double* f, int* flag)
{
    SwitchTimerReset& m = Model();
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    const bool free = GetDisconMode() == DISCON_MODE_FREE;
    const int fresh = y[0] > 0.5 ? 1 : 0;
    if (free) {
        if (fresh != m.branch) m.switchedAt = t;
        m.branch = fresh;
    } else if (fresh != m.branch) {
        const int changed = 1;
        FlagDiscon(&changed);
    }
    const double te = 0.35;
    if (free && t >= te && !m.passed) {
        m.passed = 1;
        m.passedAt = t;
    }
    if (!m.passed) ScheduleTimeDiscon(&te);
    f[0] = m.branch ? 2.0 : 1.0;
    f[1] = m.passed ? -1.0 : 1.0;
    f[2] = 1.0;
    if (*flag == 2) *flag = GetDisconState();
    if (*flag == 0 && y[2] >= 0.7) {
        // as the kernel's write-back of a state a submodel changed
        const_cast<double*>(y)[2] = 0.0;
        LsodaHarness::current_->system_->statesModified = 1;
        m.resets.push_back(t);
    }
}

struct CheckRun {
    int istate;
    int restarts;
    std::vector<double> y;
    SwitchTimerReset model;
};

CheckRun RunWithCheck(int lockmode)
{
    Model() = SwitchTimerReset{};
    LsodaHarness h(3, Evaluate);
    h.SetTolerances(1e-8, 1e-8);
    h.problem_.lockmode = lockmode;
    std::vector<double> y = {0.0, 0.0, 0.0};
    const int istate = h.Run(y, 0.0, 1.0, 0.1);
    return {istate, h.restarts, y, Model()};
}

TEST(LsodaStateCheck, LocatesSwitchesAndTimeEventsAsWithoutTheCheckAndAddsTheChangedStates)
{
    zyr::test::ScopedCapture capture;
    const CheckRun off = RunWithCheck(0);
    const CheckRun on = RunWithCheck(1);
    for (const CheckRun* run : {&off, &on}) {
        SCOPED_TRACE(run == &off ? "check off" : "check on");
        ASSERT_EQ(run->istate, kLsodaContinue) << capture.all();
        // The timer is passed at the restart just above 0.35 and the switch moves at the restart
        // where y0 crosses 0.5 (at t = 0.5), both located.
        EXPECT_NEAR(run->model.passedAt, 0.35, 1e-12);
        EXPECT_NEAR(run->model.switchedAt, 0.5, 1e-9);
        // Closed forms: y0 = 0.5 + 2 (t - 0.5), y1 = 0.35 - (t - 0.35) at t = 1.
        EXPECT_NEAR(run->y[0], 1.5, 1e-8);
        EXPECT_NEAR(run->y[1], -0.3, 1e-8);
    }
    // Without the check the model changes y2 only at a restart, and none finds it at 0.7 or more.
    EXPECT_EQ(off.restarts, 2);
    EXPECT_TRUE(off.model.resets.empty());
    EXPECT_NEAR(off.y[2], 1.0, 1e-8);
    // With it the first check that finds y2 at 0.7 or more is a discontinuity: the restart there
    // resets y2, and y2 runs from 0 again up to t = 1.
    // (The check's own free evaluation on the copy of the states finds it too.)
    EXPECT_EQ(on.restarts, 3);
    ASSERT_FALSE(on.model.resets.empty());
    for (const double t : on.model.resets) {
        EXPECT_GE(t, 0.7 - 1e-9);
        EXPECT_LT(t, 1.0);
    }
    EXPECT_NEAR(on.y[2], 1.0 - on.model.resets.back(), 1e-8);
}

// Absolute error test (rtol 0) on large states: the capped weights of the first steps stay at
// 1e-10 |y| at least, so the accuracy check accepts them, and the run meets the closed form.
TEST(LsodaWeights, AnAbsoluteErrorTestOnALargeStateRunsToTheClosedForm)
{
    struct Case {
        double y0, atol;
    };
    for (const Case c : {Case{1e5, 1e-3}, Case{-3e8, 1.0}, Case{1e12, 10.0}, Case{4e3, 1e-6}}) {
        SCOPED_TRACE(c.y0);
        std::vector<double> weights, starts;
        LsodaHarness h(1, [&](double, const double* y, double* f, int* flag) {
            if (*flag == 2) {
                weights.push_back(LsodaHarness::current_->vectors_.ewt[0]);
                starts.push_back(y[0]);
            }
            f[0] = -1e-3 * y[0];
        });
        h.SetTolerances(0.0, c.atol);
        std::vector<double> y = {c.y0};
        double t = 0.0, tout = 10.0;
        int istate = 1, flag = 1, smooth = 0;
        double restart = 0.0;
        LsodaCall call{y.data(), &t, &tout, tout, &istate, &flag, &smooth, &restart};
        lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
        ASSERT_EQ(istate, kLsodaContinue);
        EXPECT_NEAR(y[0], c.y0 * std::exp(-0.01), 10.0 * c.atol);
        // The first six steps: 1 / max(1e-10, min(atol, 1e-10 |y|)) from the state at the step's
        // start; later steps 1 / atol.
        ASSERT_GT(weights.size(), 7u);
        double yStart = c.y0;
        for (size_t k = 0; k < weights.size(); ++k) {
            SCOPED_TRACE(k);
            const double w = k < 6 ? std::fmax(1e-10, std::fmin(c.atol, 1e-10 * std::fabs(yStart))) : c.atol;
            EXPECT_NEAR(weights[k], 1.0 / w, 1e-12 / w);
            yStart = starts[k];
        }
    }
}

// The limit never loosens a tolerance: an absolute tolerance the state cannot be held to in a
// double is still refused, and small states keep the limit of 1e-10.
TEST(LsodaWeights, TheLimitKeepsTheCallersTighterWeightsAndSmallStates)
{
    std::vector<double> ewt(4);
    const std::vector<double> rtol = {0.0, 0.0, 1e-12, 1e-2};
    const std::vector<double> atol = {1e-12, 1e-3, 1e-3, 1e-2};
    const std::vector<double> y = {1e5, 0.5, 1e6, 1e6};
    ewset(4, rtol.data(), atol.data(), y.data(), ewt.data(), 1, 0.0);
    EXPECT_DOUBLE_EQ(1.0 / ewt[0], 1e-12);                // the caller's own, tighter than 1e-10 |y|
    EXPECT_DOUBLE_EQ(1.0 / ewt[1], 1e-10);                // a small state: the absolute limit
    EXPECT_DOUBLE_EQ(1.0 / ewt[2], 1e-10 * 1e6);          // rtol below the limit: 1e-10 |y|
    EXPECT_DOUBLE_EQ(1.0 / ewt[3], 1e-10 + 1e-10 * 1e6);  // both limited, as before
    zyr::test::ScopedCapture capture;
    LsodaHarness h(1, [](double, const double* yy, double* f, int*) { f[0] = -1e-3 * yy[0]; });
    h.SetTolerances(0.0, 1e-12);
    std::vector<double> state = {1e5};
    double t = 0.0, tout = 10.0;
    int istate = 1, flag = 1, smooth = 0;
    double restart = 0.0;
    LsodaCall call{state.data(), &t, &tout, tout, &istate, &flag, &smooth, &restart};
    lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
    EXPECT_EQ(istate, kLsodaIllegalInput);
    EXPECT_NE(capture.all(stderr).find("too much accuracy"), std::string::npos);
}

// A long step across a time event: the output times before the event that the call makes itself
// are its first output time plus whole intervals (one product each), not sums of the interval
// that drift off that grid.
TEST(LsodaOutputTimes, OutputsInsideACallStayOnItsGrid)
{
    static int passed;
    passed = 0;
    LsodaHarness h(1, [](double t, const double*, double* f, int* flag) {
        SetEvalTime(t);
        const int mode = *flag;
        SetDisconModeAndState(&mode);
        const double te = 5.05;
        if (GetDisconMode() == DISCON_MODE_FREE && t >= te) passed = 1;
        if (!passed) ScheduleTimeDiscon(&te);
        f[0] = 0.0;
        if (*flag == 2) *flag = GetDisconState();
    });
    h.problem_.comm = 0.1;
    h.problem_.tcrit = 100.0;
    std::vector<double> y = {1.0};
    double t = 0.0, tout = 0.1;
    int istate = 1, flag = 1, smooth = 0;
    double restart = 0.0;
    LsodaCall call{y.data(), &t, &tout, 100.0, &istate, &flag, &smooth, &restart};
    // Calls at the print times k 0.1 (as a caller's grid gives them) until one ends at the event.
    double first = 0.0;
    size_t before = 0;
    for (int k = 1; k < 60 && flag != DISCON_AT_POINT; ++k) {
        tout = first = k * 0.1;
        before = h.outputCalls.size();
        flag = 1;
        lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
        ASSERT_EQ(istate, kLsodaContinue);
        istate = 2;
    }
    ASSERT_EQ(flag, DISCON_AT_POINT);
    EXPECT_NEAR(t, 5.05, 1e-12);
    // That call's long step made the outputs from its first output time up to 5.0 itself.
    const std::vector<double> made(h.outputCalls.begin() + static_cast<long>(before), h.outputCalls.end());
    ASSERT_GE(made.size(), 10u);
    EXPECT_NEAR(made.back(), 5.0, 1e-12);
    for (size_t j = 0; j < made.size(); ++j) EXPECT_EQ(made[j], first + static_cast<double>(j) * 0.1) << j;
}

// Times and first steps that are not finite are refused (istate -3) with y as it was: NaN and
// inf would never be reached or would step to NaN.
TEST(LsodaInput, TimesAndFirstStepsThatAreNotFiniteAreRefused)
{
    struct Case {
        double t, tout, h0;
    };
    const double inf = INFINITY, nan = NAN;
    for (const Case c :
         {Case{nan, 1.0, 0.0}, Case{0.0, nan, 0.0}, Case{0.0, inf, 0.0}, Case{-inf, 1.0, 0.0}, Case{0.0, 1.0, inf}}) {
        SCOPED_TRACE(std::to_string(c.t) + " " + std::to_string(c.tout) + " " + std::to_string(c.h0));
        zyr::test::ScopedCapture capture;
        long evaluations = 0;
        LsodaHarness h(1, [&evaluations](double, const double* y, double* f, int*) {
            ++evaluations;
            f[0] = -y[0];
        });
        h.problem_.initialStep = c.h0;
        std::vector<double> y = {1.0};
        double t = c.t, tout = c.tout;
        int istate = 1, flag = 1, smooth = 0;
        double restart = 0.0;
        LsodaCall call{y.data(), &t, &tout, 1.0, &istate, &flag, &smooth, &restart};
        lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
        EXPECT_EQ(istate, kLsodaIllegalInput);
        EXPECT_EQ(y[0], 1.0);
        EXPECT_EQ(evaluations, 0);
        EXPECT_NE(capture.all(stderr).find("must be finite"), std::string::npos) << capture.all(stderr);
    }
}

}  // namespace
