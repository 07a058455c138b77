// Edge cases of the LSODA driver and step: illegal input, repeated calls at tout, the capped
// weights of the first six steps after a start or restart, zero-derivative marks, non-finite
// derivatives, the maximum step, whole-model against column Jacobians, time events and
// discontinuities, smooth events, and a heat equation solved dense and sparse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "solvers/lsoda/lsoda.h"
#include "tests/solvers/lsoda/lsoda_harness.h"
#include "tests/support/capture_sink.h"

namespace {

using zyr::test::LsodaHarness;

void Decay(double, const double* y, double* f, int*)
{
    f[0] = -y[0];
    f[1] = -2.0 * y[1];
}

// One call of lsoda with the harness's records.
int Call(LsodaHarness& h, std::vector<double>& y, double& t, double& tout, int istate, int* flag = nullptr)
{
    int localFlag = 1;
    int smooth = 0;
    double restart = 0;
    LsodaCall call{y.data(), &t, &tout, tout, &istate, flag ? flag : &localFlag, &smooth, &restart};
    lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
    return istate;
}

TEST(LsodaDriver, IllegalInputReturnsMinusThreeAndTheFifthRepeatStillFails)
{
    LsodaHarness h(2, Decay);
    std::vector<double> y = {1, 1};
    double t = 0, tout = 1;
    EXPECT_EQ(Call(h, y, t, tout, 7), -3);
    h.rtol_[0] = -1;
    EXPECT_EQ(Call(h, y, t, tout, 1), -3);
    h.rtol_[0] = NAN;  // a tolerance that is not a number is refused like a negative one
    EXPECT_EQ(Call(h, y, t, tout, 1), -3);
    h.rtol_[0] = 1e-6;
    h.atol_[1] = NAN;
    EXPECT_EQ(Call(h, y, t, tout, 1), -3);
    EXPECT_EQ(Call(h, y, t, tout, 1), -3);
    EXPECT_EQ(h.common_.illin, 5);
    EXPECT_EQ(Call(h, y, t, tout, 1), -3);  // "Apparent infinite loop": a failure, not a success
    h.problem_.itol = 5;
    EXPECT_EQ(Call(h, y, t, tout, 1), -3);
}

TEST(LsodaDriver, AFirstStepAwayFromToutIsRefusedAndYKept)
{
    // A caller's first step from 0 towards tout = 1 that is negative or not a number is refused
    // (istate -3) with y as it was; a positive one, or 0 (chosen by the integrator), integrates
    // y' = (-y1, -2 y2) to (e^-1, e^-2).
    struct Case {
        double h0;
        int istate;
    };
    const Case cases[] = {{-1e-3, -3}, {NAN, -3}, {-INFINITY, -3}, {1e-3, 2}, {0.0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h0);
        LsodaHarness h(2, Decay);
        h.SetTolerances(1e-8, 1e-10);
        h.problem_.initialStep = c.h0;
        zyr::test::ScopedCapture capture;
        std::vector<double> y = {1, 1};
        double t = 0, tout = 1;
        ASSERT_EQ(Call(h, y, t, tout, 1), c.istate);
        if (c.istate < 0) {
            EXPECT_EQ(y, (std::vector<double>{1, 1}));
            EXPECT_EQ(t, 0.0);
            EXPECT_NE(capture.all(stderr).find("behind"), std::string::npos);
        } else {
            EXPECT_NEAR(y[0], std::exp(-1.0), 1e-6);
            EXPECT_NEAR(y[1], std::exp(-2.0), 1e-6);
        }
    }
}

TEST(LsodaDriver, AContinuationBehindTheLastStepIsRefused)
{
    // After reaching t = 5 a continuation call may ask for a time inside the last step (served
    // from the history) but not one before it, which would be extrapolated far off.
    LsodaHarness h(2, Decay);
    h.SetTolerances(1e-8, 1e-10);
    zyr::test::ScopedCapture capture;
    std::vector<double> y = {1, 1};
    double t = 0, tout = 5;
    ASSERT_EQ(Call(h, y, t, tout, 1), 2);
    ASSERT_GT(h.common_.hu, 0.0);
    const double tn = h.common_.tn;
    const double inside = tn - 0.5 * h.common_.hu;
    tout = inside;
    ASSERT_EQ(Call(h, y, t, tout, 2), 2);
    EXPECT_NEAR(y[0], std::exp(-inside), 1e-6);
    const std::vector<double> kept = y;
    tout = 2.0;
    ASSERT_LT(tout, tn - h.common_.hu);
    EXPECT_EQ(Call(h, y, t, tout, 2), -3);
    EXPECT_EQ(y, kept);
    EXPECT_NE(capture.all(stderr).find("tout=2"), std::string::npos);
}

TEST(LsodaDriver, ZeroErrorWeightStopsTheRun)
{
    // Both tolerances 0 are legal input, but a state of 0 then has no error weight.
    LsodaHarness h(2, Decay);
    h.SetTolerances(0.0, 0.0);
    zyr::test::ScopedCapture capture;
    std::vector<double> y = {0, 1};
    double t = 0, tout = 1;
    EXPECT_THROW(Call(h, y, t, tout, 1), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("Illegal value of ewt(0)"), std::string::npos);
}

TEST(LsodaDriver, RepeatedStartAtToutIsSilentFourTimesThenFails)
{
    LsodaHarness h(2, Decay);
    std::vector<double> y = {1, 1};
    double t = 1, tout = 1;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Call(h, y, t, tout, 1), 1);
    EXPECT_EQ(Call(h, y, t, tout, 1), -3);
}

TEST(LsodaStep, ZeroDerivativeMarksKeepTheState)
{
    // State 1 has derivative exactly 0 until t = 0.5, then 1: it keeps its value exactly up to
    // there, and then follows the derivative.
    LsodaHarness h(2, [](double t, const double* y, double* f, int*) {
        f[0] = -y[0];
        f[1] = t < 0.5 ? 0.0 : 1.0;
    });
    std::vector<double> y = {1, 3.25};
    ASSERT_EQ(h.Run(y, 0.0, 0.4, 0.1), 2);
    EXPECT_EQ(y[1], 3.25);
    ASSERT_EQ(h.Run(y, 0.4, 1.0, 0.1), 2);
    EXPECT_NEAR(y[1], 3.75, 1e-4);
    EXPECT_NEAR(y[0], std::exp(-1.0), 1e-4);
}

TEST(LsodaStep, NanDerivativeCutsTheStepAndPersistentNansEndTheRun)
{
    struct Case {
        const char* name;
        double nanFrom;  // derivative is NaN for t above this
        int istate;
    };
    for (const Case c : {Case{"NaN beyond t = 0.3 for ever", 0.3, -5}}) {
        SCOPED_TRACE(c.name);
        zyr::test::ScopedCapture sink;
        LsodaHarness h(2, [&c](double t, const double* y, double* f, int*) {
            f[0] = t > c.nanFrom ? NAN : -y[0];
            f[1] = -y[1];
        });
        std::vector<double> y = {1, 1};
        EXPECT_EQ(h.Run(y, 0.0, 1.0, 1.0), c.istate);
        EXPECT_LE(h.Steps() > 0 ? y[0] : 0.0, 1.0);
    }
    // A NaN at one point only: the step is retried smaller and the run goes on.
    int nans = 0;
    LsodaHarness h(2, [&nans](double t, const double* y, double* f, int*) {
        f[0] = -y[0];
        f[1] = -y[1];
        if (t > 0.2 && nans < 1) {
            f[0] = NAN;
            ++nans;
        }
    });
    std::vector<double> y = {1, 1};
    EXPECT_EQ(h.Run(y, 0.0, 1.0, 1.0), 2);
    EXPECT_EQ(nans, 1);
    EXPECT_NEAR(y[0], std::exp(-1.0), 1e-4);
}

TEST(LsodaStep, MaximumStepPreventsTheSwitchToBdf)
{
    // A stiff linear problem: with hmax small the step is always at hmax and no BDF step is taken.
    auto rhs = [](double, const double* y, double* f, int*) {
        f[0] = -1000.0 * (y[0] - std::cos(y[1]));
        f[1] = 1.0;
    };
    LsodaHarness free(2, rhs);
    std::vector<double> y = {0, 0};
    ASSERT_EQ(free.Run(y, 0.0, 10.0, 10.0), 2);
    EXPECT_GT(free.BdfSteps(), 0);
    LsodaHarness capped(2, rhs);
    capped.problem_.hmax = 1e-4;  // h lambda = 0.1: Adams is stable at hmax
    y = {0, 0};
    ASSERT_EQ(capped.Run(y, 0.0, 0.2, 0.2), 2);
    EXPECT_EQ(capped.BdfSteps(), 0);
    EXPECT_LE(capped.hmaxUsed_, 1e-4 * (1 + 1e-12));
}

TEST(LsodaStep, ColumnEvaluatorsFromFourStatesWholeModelBelow)
{
    for (int n : {3, 4}) {
        SCOPED_TRACE(n);
        static int columnCalls;
        columnCalls = 0;
        LsodaHarness h(n, [n](double, const double* y, double* f, int*) {
            for (int i = 0; i < n; ++i) f[i] = -std::pow(10.0, i) * y[i];
        });
        h.system_->jacobianColumn = [](ZYRSystem*, double, double* y, double* column, void*, int j) {
            ++columnCalls;
            column[j] = -std::pow(10.0, j) * y[j];
            return 0;
        };
        std::vector<double> y(n, 1.0);
        ASSERT_EQ(h.Run(y, 0.0, 20.0, 20.0), 2);
        EXPECT_GT(h.BdfSteps(), 0);
        if (n == 3)
            EXPECT_EQ(columnCalls, 0);
        else
            EXPECT_GT(columnCalls, 0);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i], std::exp(-20.0 * std::pow(10.0, i)), 1e-5);
    }
}

// What each accepted step saw at its check evaluation (flag 2): the segment of the run (0 from
// the start, k after the k-th restart), the time, the step size and the reciprocal error weight
// of state 0 that the step was taken with, and state 0 at the step's end.
struct CheckedStep {
    int segment;
    double t, h, ewt, y;
};

void RecordCheck(std::vector<CheckedStep>& steps, int segment, double t, double y)
{
    const LsodaHarness& h = *LsodaHarness::current_;
    steps.push_back({segment, t, h.common_.h, h.vectors_.ewt[0], y});
}

TEST(LsodaStep, TheFirstSixStepsAfterAStartUseTolerancesCappedAt1e10)
{
    // y' = -y, y(0) = 1 at rtol = atol = 1e-2, towards tout = 10. The first-step estimate takes
    // the capped weight 1 / (1e-10 + 1e-10 |y0|) = 5e9: h0 = 1 / sqrt(1e-3 (5e9)^2 + 1 /
    // (1e-3 10^2)) = 6.32e-9 (with the weight 1 / (0.01 + 0.01) = 50 it would be 0.283).
    std::vector<CheckedStep> steps;
    LsodaHarness h(1, [&steps](double t, const double* y, double* f, int* flag) {
        if (*flag == 2) RecordCheck(steps, 0, t, y[0]);
        f[0] = -y[0];
    });
    h.SetTolerances(1e-2, 1e-2);
    std::vector<double> y = {1};
    double t = 0, tout = 10;
    ASSERT_EQ(Call(h, y, t, tout, 1), kLsodaContinue);
    EXPECT_NEAR(h.common_.h0, 6.3246e-9, 1e-12);
    ASSERT_GT(steps.size(), 7u);
    EXPECT_EQ(steps[0].h, h.common_.h0);
    // Each step's weight comes from the state at its start (the previous step's end).
    double yStart = 1.0;
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k + 1);
        const double tol = k < 6 ? 1e-10 : 1e-2;
        EXPECT_NEAR(steps[k].ewt, 1.0 / (tol + tol * yStart), 1e-12 * steps[k].ewt);
        yStart = steps[k].y;
    }
    // The capped steps are accurate to the capped tolerance, far below the caller's.
    EXPECT_NEAR(steps[5].y, std::exp(-steps[5].t), 1e-9);
    EXPECT_NEAR(y[0], std::exp(-10.0), 1e-2);
}

TEST(LsodaStep, AStepThatNoLongerMovesTEndsTheRunWithAStatusAndAMessage)
{
    // y' = y^2, y(0) = 1 grows without bound as t -> 1 (y = 1 / (1 - t)): the steps shrink
    // below the resolution of t there. The run ends with its status and message within a bounded
    // number of steps (the right-hand side refuses to go on beyond a million evaluations, so the
    // test cannot hang).
    long evaluations = 0;
    LsodaHarness h(1, [&evaluations](double, const double* y, double* f, int*) {
        if (++evaluations > 1000000) throw std::runtime_error("the run does not end");
        f[0] = y[0] * y[0];
    });
    h.SetTolerances(1e-8, 1e-8);
    zyr::test::ScopedCapture capture;
    std::vector<double> y = {1.0};
    double t = 0, tout = 2;
    EXPECT_EQ(Call(h, y, t, tout, 1), kLsodaStepBelowResolution);
    EXPECT_LT(h.Steps(), 5000);
    EXPECT_GT(t, 1.0 - 1e-5);
    EXPECT_LT(t, 1.0);
    EXPECT_GT(y[0], 1e12);  // the state at t, not a later one
    EXPECT_EQ(h.common_.tn, t);
    EXPECT_NE(capture.all(stderr).find("no longer changes t"), std::string::npos);
}

TEST(LsodaStep, AFewStepsBelowTheResolutionOfTAreTolerated)
{
    // A first step of 1e-20 at t = 1 (half a unit in the last place is 1.1e-16) grows within a
    // few steps; the run goes on to the right answer.
    LsodaHarness h(2, Decay);
    h.SetTolerances(1e-8, 1e-8);
    h.problem_.initialStep = 1e-20;
    std::vector<double> y = {1, 1};
    double t = 1, tout = 2;
    ASSERT_EQ(Call(h, y, t, tout, 1), kLsodaContinue);
    EXPECT_NEAR(y[0], std::exp(-1.0), 1e-6);
    EXPECT_NEAR(y[1], std::exp(-2.0), 1e-6);
}

// The evaluation protocol of a model: the flag selects the discontinuity mode (0 free, 1 locked,
// 2 locked and reporting) and a reporting evaluation hands back the result state.
template <class Body>
void Protocol(double t, int* flag, Body body)
{
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    body();
    if (*flag == 2) *flag = GetDisconState();
}

TEST(LsodaDiscontinuity, TimeEventRestartsJustAboveItAndOutputsBeforeIt)
{
    // y' = 1 before the timer's event at t = 0.35, y' = -1 after it.
    static int passed;
    passed = 0;
    LsodaHarness h(2, [](double t, const double*, double* f, int* flag) {
        Protocol(t, flag, [&] {
            const double te = 0.35;
            if (GetDisconMode() == DISCON_MODE_FREE && t >= te) passed = 1;
            if (!passed) ScheduleTimeDiscon(&te);
            f[0] = passed ? -1.0 : 1.0;
            f[1] = 0.0;
        });
    });
    std::vector<double> y = {0, 0};
    ASSERT_EQ(h.Run(y, 0.0, 1.0, 0.1), 2);
    EXPECT_EQ(h.restarts, 1);
    EXPECT_EQ(passed, 1);
    EXPECT_NEAR(y[0], 0.35 - 0.65, 1e-6);
    // Every output time from 0.1 to 1 is made once, in order: those the step across the event
    // passed by the integrator's output callback, the others at the integrator's returns.
    std::vector<double> made = h.outputCalls;
    made.insert(made.end(), h.outputs.begin(), h.outputs.end());
    ASSERT_EQ(made.size(), 10u);
    for (size_t k = 0; k < made.size(); ++k) EXPECT_NEAR(made[k], 0.1 * static_cast<double>(k + 1), 1e-12);
}

TEST(LsodaDiscontinuity, ARestartAfterALocatedEventTakesSixCappedStepsAgain)
{
    // y' = 1 before the timer's event at t = 0.35, y' = -1 after it, at rtol = atol = 1e-3: the
    // run restarts just above 0.35. Each segment's first six steps use the weights of tolerances
    // 1e-10 (1 / (1e-10 (1 + |y|)) >= 5e9 for |y| <= 1), the later ones those of 1e-3 (at most
    // 1 / 1e-3); the first step after the restart is of the capped estimate's size, 1 /
    // sqrt(1e-3 (1 / 1.35e-10)^2) = 4.3e-9, not 0.025.
    static int segment;
    segment = 0;
    static int passed;
    passed = 0;
    static std::vector<CheckedStep> steps;
    steps.clear();
    LsodaHarness h(1, [](double t, const double* y, double* f, int* flag) {
        if (*flag == 0) ++segment;  // the kernel's free evaluation at a restart
        if (*flag == 2) RecordCheck(steps, segment, t, y[0]);
        Protocol(t, flag, [&] {
            const double te = 0.35;
            if (GetDisconMode() == DISCON_MODE_FREE && t >= te) passed = 1;
            if (!passed) ScheduleTimeDiscon(&te);
            f[0] = passed ? -1.0 : 1.0;
        });
    });
    h.SetTolerances(1e-3, 1e-3);
    std::vector<double> y = {0};
    ASSERT_EQ(h.Run(y, 0.0, 1.0, 1.0), kLsodaContinue);
    ASSERT_EQ(h.restarts, 1);
    EXPECT_NEAR(y[0], 0.35 - 0.65, 1e-6);
    int stepInSegment = 0;
    int lastSegment = -1;
    int uncappedAfterRestart = 0;
    for (const CheckedStep& s : steps) {
        stepInSegment = s.segment == lastSegment ? stepInSegment + 1 : 1;
        lastSegment = s.segment;
        SCOPED_TRACE(testing::Message() << "segment " << s.segment << " step " << stepInSegment << " t " << s.t);
        if (stepInSegment <= 6) {
            EXPECT_GE(s.ewt, 5e9 * (1 - 1e-9));
        } else {
            EXPECT_LE(s.ewt, 1e3);
            if (s.segment == 1) ++uncappedAfterRestart;
        }
        if (s.segment == 1 && stepInSegment == 1) {
            EXPECT_GT(s.t, 0.35);
            EXPECT_NEAR(s.h, 4.3e-9, 0.1e-9);
        }
    }
    EXPECT_EQ(lastSegment, 1);
    EXPECT_GT(uncappedAfterRestart, 0);
}

TEST(LsodaDiscontinuity, ReportedSwitchIsLocatedByBisection)
{
    // The branch changes where y crosses 0.5 (y = t before): y' = 1 below, 2 above.
    static int branch;
    branch = 0;
    static double lastRestart;
    lastRestart = -1;
    LsodaHarness h(1, [](double t, const double* y, double* f, int* flag) {
        Protocol(t, flag, [&] {
            const int fresh = y[0] > 0.5 ? 1 : 0;
            if (GetDisconMode() == DISCON_MODE_FREE) {
                if (fresh != branch) lastRestart = t;
                branch = fresh;
            } else if (fresh != branch) {
                const int changed = 1;
                FlagDiscon(&changed);
            }
            f[0] = branch ? 2.0 : 1.0;
        });
    });
    std::vector<double> y = {0};
    ASSERT_EQ(h.Run(y, 0.0, 1.0, 1.0), 2);
    EXPECT_EQ(h.restarts, 1);
    EXPECT_NEAR(lastRestart, 0.5, 1e-12);
    EXPECT_NEAR(y[0], 0.5 + 2 * 0.5, 1e-6);
}

// A step that begins with new inputs (istate 3, jstart -1) and ends at a reported discontinuity
// leaves jstart at -1, so that the next step (a continuation without a restart) forms a new
// iteration matrix.
TEST(LsodaDiscontinuity, AnExitAtADiscontinuityLeavesTheStartModeToTheNextStep)
{
    static bool report;
    report = false;
    // y0' = -1000 (y0 - y1), y1' = 0: once y0 has settled on y1 the steps are long BDF steps
    // whose error estimates stay far below the tolerances, so that nothing but jstart asks the
    // step after the exit for a new matrix.
    LsodaHarness h(2, [](double, const double* y, double* f, int* flag) {
        f[0] = -1000.0 * (y[0] - y[1]);
        f[1] = 0.0;
        if (report && *flag == 2) *flag = DISCON_AT_POINT;
    });
    std::vector<double> y = {0, 1};
    double t = 0.0;
    double tout = 1.0;
    ASSERT_EQ(Call(h, y, t, tout, 1), kLsodaContinue);
    ASSERT_EQ(h.common_.meth, 2);
    ASSERT_GT(h.common_.miter, 0);

    report = true;
    tout = h.common_.tn + 10.0 * h.common_.h;  // beyond the history: a step is taken
    int flag = 1;
    ASSERT_EQ(Call(h, y, t, tout, 3, &flag), kLsodaContinue);
    ASSERT_EQ(flag, DISCON_AT_POINT);
    EXPECT_EQ(h.common_.jstart, -1);

    // The next step forms its iteration matrix (nslp is the step count when it was formed).
    report = false;
    const int before = h.common_.nst;
    tout = h.common_.tn + 1e-9 * h.common_.h;
    flag = 1;
    ASSERT_EQ(Call(h, y, t, tout, 2, &flag), kLsodaContinue);
    ASSERT_EQ(h.common_.nst, before + 1);
    EXPECT_EQ(h.common_.nslp, before);
}

TEST(LsodaSamples, SamplesInsideAStepAreTakenAtTheirTimesFromTheInterpolant)
{
    // A sampler holds x at every multiple of 0.3; x' = -x does not depend on the held value.
    struct Sample {
        double t, held;
    };
    static std::vector<Sample> samples;
    static double last;
    samples.clear();
    last = 0.0;
    LsodaHarness h(1, [](double t, const double* y, double* f, int* flag) {
        Protocol(t, flag, [&] {
            double next = last + 0.3;
            if (RequestSampleTime(&next)) {
                samples.push_back({t, y[0]});
                last = next;
            }
            f[0] = -y[0];
        });
    });
    h.SetTolerances(1e-9, 1e-9);
    std::vector<double> y = {1.0};
    ASSERT_EQ(h.Run(y, 0.0, 1.0, 1.0), 2);
    ASSERT_EQ(samples.size(), 3u);
    for (size_t k = 0; k < samples.size(); ++k) {
        EXPECT_DOUBLE_EQ(samples[k].t, 0.3 * static_cast<double>(k + 1));
        EXPECT_NEAR(samples[k].held, std::exp(-samples[k].t), 1e-7);
    }
    EXPECT_EQ(h.restarts, 0);
}

TEST(LsodaSamples, ACallTakesTheSamplesUpToItsEndAndTheNextCallTheRest)
{
    // x' = -x, a sampler every 0.01 s, no maximum step: the step that crosses the end of the call
    // to 1 reaches far past it (the samples up to 1.0581 were taken by that call). After the
    // call, the samples up to 1 are taken and none after; the next call, continuing the step
    // (istate 2) or starting afresh at 1 (istate 1), takes the rest; each once, at its time,
    // holding e^-t.
    static std::vector<std::pair<double, double>> samples;
    const zyr::test::Rhs rhs = [](double t, const double* y, double* f, int* flag) {
        Protocol(t, flag, [&] {
            const double next = 0.01 * static_cast<double>(samples.size() + 1);
            if (RequestSampleTime(&next)) samples.push_back({t, y[0]});
            f[0] = -y[0];
        });
    };
    const auto due = [](double end) {
        size_t k = 0;
        while (0.01 * static_cast<double>(k + 1) <= end) ++k;
        return k;
    };
    for (const int secondIstate : {2, 1}) {
        SCOPED_TRACE(testing::Message() << "second call with istate " << secondIstate);
        samples.clear();
        LsodaHarness h(1, rhs);
        h.SetTolerances(1e-9, 1e-9);
        std::vector<double> y = {1.0};
        double t = 0.0, tout = 1.0;
        ASSERT_EQ(Call(h, y, t, tout, 1), kLsodaContinue);
        ASSERT_EQ(t, 1.0);
        EXPECT_GT(h.common_.tn, 1.01);  // the step crossed samples after the call's end
        EXPECT_EQ(samples.size(), due(1.0));
        tout = 2.0;
        ASSERT_EQ(Call(h, y, t, tout, secondIstate), kLsodaContinue);
        ASSERT_EQ(t, 2.0);
        EXPECT_EQ(samples.size(), due(2.0));
        for (size_t k = 0; k < samples.size(); ++k) {
            EXPECT_EQ(samples[k].first, 0.01 * static_cast<double>(k + 1)) << k;
            EXPECT_NEAR(samples[k].second, std::exp(-samples[k].first), 1e-7) << samples[k].first;
        }
    }
}

TEST(LsodaSamples, APrintTimeAtTheSampleIsWrittenAfterTheSampleAtNegativeTimes)
{
    // A sampler takes one sample at ts, a print time; x' = -x. The print time equal to the sample
    // is not written by the sample's replay of the step but after it, once, whatever the sign of
    // ts (a margin taken as ts * (1 - 1e-12) lies above a negative ts).
    struct Case {
        double t0, ts, comm;
    };
    static double sampleTime;
    static size_t outputsAtSample;
    for (const Case c : {Case{0.0, 1.0, 0.5}, Case{-2.0, -1.0, 0.5}, Case{-60.0, -50.0, 5.0}}) {
        SCOPED_TRACE(c.ts);
        sampleTime = c.ts;
        outputsAtSample = 0;
        static bool taken;
        taken = false;
        LsodaHarness h(1, [](double t, const double* y, double* f, int* flag) {
            Protocol(t, flag, [&] {
                if (!taken) {
                    double next = sampleTime;
                    if (RequestSampleTime(&next)) {
                        taken = true;
                        outputsAtSample = LsodaHarness::current_->outputCalls.size();
                    }
                }
                f[0] = -y[0];
            });
        });
        h.SetTolerances(1e-9, 1e-9);
        std::vector<double> y = {1.0};
        ASSERT_EQ(h.Run(y, c.t0, c.ts + 2.0 * c.comm, c.comm), 2);
        ASSERT_TRUE(taken);
        // written in the replay of the step only before the sample, and once in all
        const std::vector<double>& replay = h.outputCalls;
        for (size_t i = 0; i < outputsAtSample; ++i) EXPECT_LT(replay[i], c.ts) << i;
        const auto count =
            std::count(replay.begin(), replay.end(), c.ts) + std::count(h.outputs.begin(), h.outputs.end(), c.ts);
        EXPECT_EQ(count, 1);
    }
}

TEST(LsodaSamples, EveryPrintTimeIsWrittenOnceWhenSamplesFallInsideItsStep)
{
    // A sampler asks for a sample every 1e-4, so that every step holds samples after the print
    // times it crosses; x' = -x. Print times every 0.1 from 0.05 with tFinal = 1, the caller
    // writing the print time each call returns at unless its record is written already, as the
    // run layer does. The last print time, 0.95, has no successor within tFinal: the replay of
    // its step writes it before the sample and leaves it the output time of the call.
    // Together the records are the ten print times, each once.
    static double last;
    last = 0.0;
    LsodaHarness h(1, [](double t, const double* y, double* f, int* flag) {
        Protocol(t, flag, [&] {
            double next = last + 1e-4;
            if (RequestSampleTime(&next)) last = next;
            f[0] = -y[0];
        });
    });
    h.SetTolerances(1e-8, 1e-8);
    h.problem_.comm = 0.1;
    h.problem_.tcrit = 1.0;
    std::vector<double> y = {1.0};
    double t = 0.0, next = 0.05;
    int istate = 1;
    std::vector<double> records;
    for (int calls = 0; next < 1.0 && calls < 100; ++calls) {
        int flag = 1, smooth = 0;
        double restart = 0.0;
        LsodaCall call{y.data(), &t, &next, 1.0, &istate, &flag, &smooth, &restart};
        lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
        ASSERT_EQ(istate, 2);
        ASSERT_EQ(t, next);
        EXPECT_NEAR(y[0], std::exp(-t), 1e-6);
        if (h.outputCalls.empty() || h.outputCalls.back() != t) records.push_back(t);
        next += 0.1;
    }
    EXPECT_GT(last, 0.95);
    records.insert(records.end(), h.outputCalls.begin(), h.outputCalls.end());
    std::sort(records.begin(), records.end());
    ASSERT_EQ(records.size(), 10u);
    for (size_t k = 0; k < records.size(); ++k) EXPECT_NEAR(records[k], 0.05 + 0.1 * static_cast<double>(k), 1e-12);
}

TEST(LsodaSamples, ASampleTimeRequestedOverAndOverStopsTheRun)
{
    // The sampler asks for t = 0.3 again after taking it: the step would be replayed for ever.
    LsodaHarness h(1, [](double t, const double* y, double* f, int* flag) {
        Protocol(t, flag, [&] {
            const double ts = 0.3;
            RequestSampleTime(&ts);
            f[0] = -y[0];
        });
    });
    zyr::test::ScopedCapture capture;
    std::vector<double> y = {1.0};
    EXPECT_THROW(h.Run(y, 0.0, 1.0, 1.0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("was requested again"), std::string::npos);
}

TEST(LsodaDriver, IntervalBelowTheResolutionOfTheTimeStopsTheRun)
{
    LsodaHarness h(2, Decay);
    zyr::test::ScopedCapture capture;
    h.problem_.comm = 1e-17;  // below half a unit in the last place of 1.0
    std::vector<double> y = {1, 1};
    double t = 1.0, tout = 1.0 + 2.220446049250313e-16;
    EXPECT_THROW(Call(h, y, t, tout, 1), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("below the resolution"), std::string::npos);
}

TEST(LsodaDriver, AnIntervalFarBelowOneIsIntegratedToItsEnd)
{
    // y' = -k y from y(0) = 1 to tout: y(tout) = exp(-k tout). The first step is estimated from
    // the square of the interval, which is no double below about 1e-154, and whether a step has
    // reached tout was decided from the product of two small numbers, which rounds to 0 below
    // about 1e-162.
    struct Case {
        double tout;
        double k;
        double expected;
    };
    const Case cases[] = {
        {1.0, 0.5, std::exp(-0.5)},
        {1e-150, 1.0, 1.0},
        {1e-155, 1.0, 1.0},
        {1e-200, 1.0, 1.0},
        {1e-300, 1.0, 1.0},
        {1e-150, 5e149, std::exp(-0.5)},
        {1e-155, 1e155, std::exp(-1.0)},
        {1e-200, 5e199, std::exp(-0.5)},
        {1e-300, 5e299, std::exp(-0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tout " << c.tout << ", k " << c.k);
        const double k = c.k;
        LsodaHarness h(1, [k](double, const double* y, double* f, int*) { f[0] = -k * y[0]; });
        std::vector<double> y = {1.0};
        double t = 0.0, tout = c.tout;
        EXPECT_EQ(Call(h, y, t, tout, 1), 2);
        EXPECT_EQ(t, c.tout);
        EXPECT_NEAR(y[0], c.expected, 1e-4);
    }
}

TEST(LsodaDiscontinuity, SmoothEventReturnsAtTheTargetWithoutARestart)
{
    LsodaHarness h(1, [](double t, const double*, double* f, int* flag) {
        Protocol(t, flag, [&] {
            const double te = 0.4;
            ScheduleSmoothTimeDiscon(&te);
            f[0] = 1.0;
        });
    });
    const int sharp = 0;
    SetSmoothAsSharp(&sharp);
    std::vector<double> y = {0};
    double t = 0, tout = 1.0;
    int istate = 1, flag = 1, smooth = 0;
    double restart = 0;
    LsodaCall call{y.data(), &t, &tout, 0.7, &istate, &flag, &smooth, &restart};
    lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
    EXPECT_EQ(istate, 2);
    EXPECT_EQ(flag, DISCON_AT_POINT);
    EXPECT_EQ(smooth, 1);
    EXPECT_EQ(t, 0.7);                 // at the caller's target
    EXPECT_EQ(restart, h.common_.tn);  // the caller continues from the step's end
    EXPECT_GT(restart, 0.4);
    EXPECT_NEAR(y[0], 0.7, 1e-9);
}

TEST(LsodaDiscontinuity, TwentyConsecutiveRestartsStopTheRun)
{
    // A discontinuity reported in the first step after every restart.
    LsodaHarness h(1, [](double t, const double*, double* f, int* flag) {
        Protocol(t, flag, [&] {
            const int changed = 1;
            if (*flag == 2) FlagDiscon(&changed);
            f[0] = 1.0;
        });
    });
    zyr::test::ScopedCapture capture;
    std::vector<double> y = {0};
    EXPECT_THROW(h.Run(y, 0.0, 1.0, 1.0), zyr::runtime::SimulationExit);
    EXPECT_EQ(h.restarts, 19);
    EXPECT_EQ(h.system_->forcedStateUpdate, 1);  // from the 6th restart on
    EXPECT_NE(capture.all(stderr).find("There have been 20 consecutive restarts."), std::string::npos);
}

TEST(LsodaStep, RecurringNanEveryStepIsAPanicAbort)
{
    // Once a step has ended beyond t = 0.5, the first corrector evaluation of every step is not a
    // number; the retry succeeds. Twenty such close panic failures end the run with istate -8
    // (before the steps, a tenth of the last each time, fall below the resolution of t).
    static bool armed;
    armed = false;
    LsodaHarness h(1, [](double t, const double* y, double* f, int* flag) {
        f[0] = -y[0];
        if (*flag == 2) armed = t > 0.5;
        if (*flag == 1 && armed) {
            f[0] = NAN;
            armed = false;
        }
    });
    zyr::test::ScopedCapture capture;
    std::vector<double> y = {1};
    EXPECT_EQ(h.Run(y, 0.0, 10.0, 10.0), -8);
    EXPECT_NE(capture.all(stderr).find("problem with panic step reductions"), std::string::npos);
}

TEST(LsodaHeat, DenseAndSparseTakeTheSameStepsToTheClosedForm)
{
    // u' = D2 u on 60 interior points with zero ends; u0 = the first sine mode, an eigenvector:
    // u(t) = exp(lambda t) u0 with lambda = -4 / dx^2 sin^2(pi dx / 2).
    constexpr int n = 60;
    const double dx = 1.0 / (n + 1);
    auto rhs = [dx](double, const double* u, double* f, int*) {
        for (int i = 0; i < n; ++i) {
            const double left = i > 0 ? u[i - 1] : 0.0;
            const double right = i < n - 1 ? u[i + 1] : 0.0;
            f[i] = (left - 2 * u[i] + right) / (dx * dx);
        }
    };
    const double lambda = -4.0 / (dx * dx) * std::pow(std::sin(std::numbers::pi * dx / 2), 2);
    std::vector<double> u0(n);
    for (int i = 0; i < n; ++i) u0[i] = std::sin(std::numbers::pi * (i + 1) * dx);
    const double tend = 0.1;
    std::vector<double> dense = u0, sparse = u0;
    LsodaHarness hd(n, rhs, false);
    hd.SetTolerances(1e-8, 1e-8);
    ASSERT_EQ(hd.Run(dense, 0.0, tend, tend), 2);
    LsodaHarness hs(n, rhs, true);
    hs.SetTolerances(1e-8, 1e-8);
    ASSERT_EQ(hs.Run(sparse, 0.0, tend, tend), 2);
    EXPECT_EQ(hd.Steps(), hs.Steps());
    EXPECT_GT(hd.BdfSteps(), 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(sparse[i], dense[i], 1e-10 * std::fabs(dense[i]) + 1e-300);
        EXPECT_NEAR(dense[i], std::exp(lambda * tend) * u0[i], 1e-5 * u0[i]);
    }
}

}  // namespace
