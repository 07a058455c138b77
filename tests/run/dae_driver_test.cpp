// The DAE run drivers on a small implicit model: y0' = -y0 with a switch to y0' = -2 y0 where y0
// falls below 0.5 (a state event, reported at checks), y1 = 2 y0 as an algebraic equation. Both
// integrators (DASSL, and DASKR with the iterative choice): outputs at print times, the restart
// at the event, everystep outputs, interval ends off the print grid, the slave's snapshot, the
// fallback for one unknown, the release of the record with the system, and the Jacobian file of a
// stabilizing start at a listed time. On the 2-D heat equation with an algebraic boundary, the
// iterative road (DASKR's Krylov method) against the direct road and the closed-form solution.
#include "run/dae_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <string>
#include <vector>

#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "run/cfd1d_coupling.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "tests/run/support/driver_options.h"
#include "tests/run/support/heat2d_model.h"
#include "tests/run/support/listed_analysis.h"
#include "tests/run/support/no_steady_state.h"
#include "tests/run/support/sampled_ramp.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

struct Model {
    bool passed = false;
    double switchTime = 0.0;  // > 0: the rate switches at this time instead of where y0 < 0.5
    std::vector<double> outputs;
    std::vector<double> outputY;
};

Model& M()
{
    static Model m;
    return m;
}

int Residual(ZYRSystem* s, double t, double* y, double* yp, double* d, int* flag)
{
    s->firstCall = 0;
    const bool reached = M().switchTime > 0.0 ? t >= M().switchTime : y[0] < 0.5;
    if (*flag == 0 && reached) M().passed = true;
    const double rate = M().passed ? 2.0 : 1.0;
    d[0] = -rate * y[0] - yp[0];
    if (s->unknowns > 1) d[1] = y[1] - 2.0 * y[0];
    if (*flag == 2 && !M().passed && reached) *flag = 3;
    return 0;
}

int RecordOutput(ZYRSystem* s, double t, double* y, double*, int*)
{
    M().outputs.push_back(t);
    M().outputY.push_back(y[0]);
    s->lastOutputTime = t;
    return 0;
}

double Exact(double t)
{
    const double ts = std::log(2.0);
    return t <= ts ? std::exp(-t) : 0.5 * std::exp(-2.0 * (t - ts));
}

// Every output lies at a print time of 0, 0.25, ..., 1 with the value of the solution there, and
// each print time is written once (repeats at the start only: the consistent start writes its own).
void ExpectRecordsAtThePrintTimes(const std::function<double(double)>& solution)
{
    const std::vector<double> expected = {0.0, 0.25, 0.5, 0.75, 1.0};
    std::vector<double> distinct;
    for (size_t k = 0; k < M().outputs.size(); ++k) {
        const double t = M().outputs[k];
        EXPECT_NEAR(M().outputY[k], solution(t), 1e-6) << t;
        if (distinct.empty() || t != distinct.back()) {
            distinct.push_back(t);
        } else {
            EXPECT_EQ(t, expected.front()) << "a print time written twice";
        }
    }
    ASSERT_EQ(distinct.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(distinct[k], expected[k], 1e-12) << k;
}

class DaeDriverRun : public ::testing::TestWithParam<int> {
protected:
    DaeDriverRun() : system_(2, 4, 0)
    {
        ZYRSystem* s = system_.get();
        s->WorkingArea = work_.data();  // the model's working area
        s->residual = Residual;
        s->residualColumn = nullptr;
        s->outputAfterStep = RecordOutput;
        zyr::test::SetDriverTestOptions(s);
        SetIterativeMethod(GetParam());
        M() = Model{};
        y_ = {1.0, 2.0};
        yp_ = {-1.0, -2.0};
    }
    ~DaeDriverRun() override { SetIterativeMethod(0); }
    ZYRSystem* s() { return system_.get(); }

    int Step(double t, double tout, int everystep = 0)
    {
        double comm = 0.25;
        return DIntegrateStep(s(), 1, t, tout, &comm, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, everystep, 0, 0, 0, 0, 2,
                              0, 0, algebraic_, nullptr);
    }

    std::vector<double> work_ = std::vector<double>(4, 0.0);  // outlives the system
    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
    std::vector<double> y_, yp_;
    int algebraic_[2] = {0, 1};  // y1 is algebraic
};

TEST_P(DaeDriverRun, OutputsAtPrintTimesAndRestartAtTheEvent)
{
    ASSERT_EQ(
        DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 1);
    // Interval ends off the print grid: 0.4 and 0.9.
    ASSERT_EQ(Step(0.0, 0.4), 1) << capture_.all();
    ASSERT_EQ(Step(0.4, 0.9), 1);
    ASSERT_EQ(Step(0.9, 1.5), 1);  // a final time below tout: the run stops at the final time
    EXPECT_TRUE(M().passed);
    EXPECT_EQ(IsIterativeMethod(), GetParam());  // two unknowns keep the iterative choice
    EXPECT_EQ(GetNumDiscontinuities(s()), 1);
    EXPECT_NEAR(y_[0], Exact(1.0), 1e-6);
    EXPECT_NEAR(y_[1], 2.0 * y_[0], 1e-9);
    // Every output lies at a print time, each print time is written (the consistent start
    // writes its own output at the start as well), none at the interval ends 0.4 and 0.9.
    ExpectRecordsAtThePrintTimes(Exact);
    EXPECT_EQ(capture_.all(stderr).find("Did not complete"), std::string::npos);
}

TEST_P(DaeDriverRun, EverystepWritesTheLastPointBeforeTheEvent)
{
    ASSERT_EQ(
        DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 1);
    ASSERT_EQ(Step(0.0, 1.0, 1), 1);
    // Outputs at the last point before the event and at the restart just after it (adjacent
    // doubles), near ln 2 to the accuracy with which y crosses 0.5.
    bool pair = false;
    for (size_t k = 1; k < M().outputs.size(); ++k) {
        const double a = M().outputs[k - 1], b = M().outputs[k];
        if (b == std::nextafter(a, 2.0) && std::fabs(a - std::log(2.0)) < 1e-6) {
            pair = true;
            EXPECT_NEAR(M().outputY[k - 1], 0.5, 1e-7);
        }
    }
    EXPECT_TRUE(pair);
    EXPECT_GT(M().outputs.size(), 7u);
    EXPECT_NEAR(y_[0], Exact(1.0), 1e-6);
}

TEST_P(DaeDriverRun, SlaveUpdateSavesTheNextOutputTime)
{
    ASSERT_EQ(
        DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 1);
    ASSERT_EQ(Step(0.0, 0.3), 1);
    const double next = GetDAENextOutputTime(s());
    EXPECT_NEAR(next, 0.5, 1e-12);
    SetSlaveMode(1);
    RequestCfd1dUpdate();
    ASSERT_EQ(Step(0.3, 0.6), 1);
    SetSlaveMode(0);
    EXPECT_FALSE(Cfd1dUpdateRequested());
    SetDAENextOutputTime(s(), 7.0);
    const double t = RestoreSnapshotDae(s());
    EXPECT_DOUBLE_EQ(t, 0.3);
    EXPECT_DOUBLE_EQ(GetDAENextOutputTime(s()), next);
}

// Restoring without a saved snapshot restores nothing: the next output time stays, and the
// following step writes only the print times still to come, in order.
TEST_P(DaeDriverRun, RestoreWithoutASnapshotLeavesTheOutputTimeAlone)
{
    ASSERT_EQ(
        DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 1);
    ASSERT_EQ(Step(0.0, 0.35), 1);
    ASSERT_EQ(s()->snapshot, nullptr);
    const double next = GetDAENextOutputTime(s());
    EXPECT_NEAR(next, 0.5, 1e-12);
    const size_t written = M().outputs.size();
    EXPECT_EQ(RestoreSnapshotDae(s()), 1e-30);
    EXPECT_EQ(GetDAENextOutputTime(s()), next);
    ASSERT_EQ(Step(0.35, 1.0), 1);
    std::vector<double> later(M().outputs.begin() + static_cast<long>(written), M().outputs.end());
    ASSERT_FALSE(later.empty());
    for (size_t k = 0; k < later.size(); ++k) {
        EXPECT_GT(later[k], 0.35) << k;
        if (k > 0) {
            EXPECT_GE(later[k], later[k - 1]) << k;
        }
    }
    EXPECT_NEAR(later.back(), 1.0, 1e-12);
    EXPECT_NEAR(y_[0], Exact(1.0), 1e-6);
}

// A stabilizing run whose start is a listed analysis time writes the implicit Jacobian file at
// the consistent start (the rate already switched to 2 keeps the model linear there).
TEST_P(DaeDriverRun, StabilizingStartWritesTheJacobianFileAtAListedTime)
{
    zyr::test::ListedAnalysis analysis(s(), 0.0, 2, 4);
    ASSERT_EQ(LAIsActive(), 1);
    SetRunType(ZYR_RUN_STABILIZING | ZYR_RUN_DYNAMIC);
    M().passed = true;
    ASSERT_EQ(
        DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 1);
    analysis.ExpectReducedPair(0, 2.0, 0.0);
    SetRunType(ZYR_RUNTYPE_DYNAMIC);
}

// y0' = 1 beside the algebraic y1 = 2 y0: no steady state. The stabilizing start fails the run
// (DIntegrate returns 0 with the message) and writes no record (it warned and went on, writing
// the failed point).
TEST_P(DaeDriverRun, AStabilizingStartWithoutASteadyStateFailsTheRunAndWritesNothing)
{
    s()->residual = zyr::test::NoSteadyStateResidual;
    SetRunType(ZYR_RUN_STABILIZING | ZYR_RUN_DYNAMIC);
    EXPECT_EQ(
        DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 0);
    EXPECT_TRUE(M().outputs.empty());
    EXPECT_NE(capture_.all(stderr).find("The stabilizing start found no steady state"), std::string::npos)
        << capture_.all(stderr);
    SetRunType(ZYR_RUNTYPE_DYNAMIC);
}

// The rate switches from 1 to 2 at ts, located at the end of the interval 0 -> 0.5 or a few
// units in the last place before it (closer than the smallest step the integrators can take).
// The run 0 -> 0.5 -> 1 restarts there: y0(t) = exp(-t) up to ts and exp(-ts) exp(-2 (t - ts))
// after, y1 = 2 y0, every print time written once with the exact value.
TEST_P(DaeDriverRun, ADiscontinuityAtOrJustBeforeTheIntervalEndIsRestartedFrom)
{
    for (const double ts : {0.5, 0.5 - 3 * 0x1p-54, 0.5 - 0x1p-54}) {
        SCOPED_TRACE(ts);
        M() = Model{};
        M().switchTime = ts;
        y_ = {1.0, 2.0};
        yp_ = {-1.0, -2.0};
        const auto exact = [ts](double t) {
            return t <= ts ? std::exp(-t) : std::exp(-ts) * std::exp(-2.0 * (t - ts));
        };
        ASSERT_EQ(
            DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_),
            1);
        ASSERT_EQ(Step(0.0, 0.5), 1) << capture_.all();
        EXPECT_NEAR(y_[0], std::exp(-0.5), 1e-6);
        ASSERT_EQ(Step(0.5, 1.0), 1) << capture_.all();
        EXPECT_TRUE(M().passed);
        EXPECT_NEAR(y_[0], exact(1.0), 1e-6);
        EXPECT_NEAR(y_[1], 2.0 * y_[0], 1e-9);
        ExpectRecordsAtThePrintTimes(exact);
        EXPECT_EQ(capture_.all(stderr).find("Did not complete"), std::string::npos) << capture_.all(stderr);
        FreeDAESolver(s());
    }
}

// A print time set back to the current time just after a run (a caller restoring its output
// grid) is written there, and the run goes on from it to the next interval end; the iterative
// road, whose integrator refuses a first output time equal to t, as the direct one. Two starts:
// a run begun at t = 1, and a run from 0 whose rate switches at 1 (restarted there).
TEST_P(DaeDriverRun, ANextOutputTimeSetToTheCurrentTimeIsWrittenAndTheRunGoesOn)
{
    struct Case {
        double start, switchTime;
        double (*solution)(double);
    } cases[] = {{1.0, 10.0, [](double t) { return std::exp(-(t - 1.0)); }},
                 {0.0, 1.0, [](double t) { return t <= 1.0 ? std::exp(-t) : std::exp(-1.0 - 2.0 * (t - 1.0)); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        M() = Model{};
        M().switchTime = c.switchTime;
        FreeDAESolver(s());
        s()->options->startTime = c.start;
        s()->options->finalTime = 2.0;
        y_ = {c.solution(c.start), 2.0 * c.solution(c.start)};
        yp_ = {-y_[0], -y_[1]};
        ASSERT_EQ(DIntegrate(s(), 1, c.start, 2.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             algebraic_),
                  1);
        if (c.start < 1.0) {
            ASSERT_EQ(Step(c.start, 1.0), 1) << capture_.all();
        }
        SetDAENextOutputTime(s(), 1.0);
        const size_t before = M().outputs.size();
        ASSERT_EQ(Step(1.0, 2.0), 1) << capture_.all();
        EXPECT_NEAR(y_[0], c.solution(2.0), 1e-6);
        EXPECT_NEAR(y_[1], 2.0 * y_[0], 1e-9);
        // Records at 1 (the print time set) and at 1.25 ... 2, each once with the solution there.
        std::vector<double> distinct;
        for (size_t k = before; k < M().outputs.size(); ++k) {
            const double t = M().outputs[k];
            EXPECT_NEAR(M().outputY[k], c.solution(t), 1e-6) << t;
            EXPECT_TRUE(distinct.empty() || t != distinct.back()) << "a print time written twice: " << t;
            if (distinct.empty() || t != distinct.back()) distinct.push_back(t);
        }
        const std::vector<double> expected = {1.0, 1.25, 1.5, 1.75, 2.0};
        ASSERT_EQ(distinct.size(), expected.size()) << capture_.all();
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(distinct[k], expected[k], 1e-12) << k;
        EXPECT_EQ(capture_.all(stderr).find("Did not complete"), std::string::npos) << capture_.all(stderr);
    }
}

// The print times lie on the grid k h, h the communication interval of 0.1 (one product each), not at sums of 0.1 that drift from
// it (0.1 added eight times is 0.7999999999999999), across the restart at ln 2; the final time
// 1.5 closes the run.
TEST_P(DaeDriverRun, PrintTimesAreOnTheGridWithoutDrift)
{
    s()->options->printInterval = 0.1;
    s()->options->finalTime = 1.5;
    ASSERT_EQ(
        DIntegrate(s(), 1, 0.0, 1.5, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 1);
    double comm = 0.1;
    ASSERT_EQ(DIntegrateStep(s(), 1, 0.0, 1.5, &comm, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0,
                             algebraic_, nullptr),
              1)
        << capture_.all();
    const double h = GetCommInterval();  // the print interval, widened by ten units of rounding
    std::vector<double> distinct;
    for (size_t k = 0; k < M().outputs.size(); ++k) {
        const double t = M().outputs[k];
        EXPECT_NEAR(M().outputY[k], Exact(t), 1e-6) << t;
        if (distinct.empty() || t != distinct.back()) {
            distinct.push_back(t);
        } else {
            EXPECT_EQ(t, 0.0) << "a print time written twice";  // the start's own records only
        }
    }
    ASSERT_EQ(distinct.size(), 16u);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(distinct[static_cast<size_t>(k)], k * h) << k;
    EXPECT_EQ(distinct.back(), 1.5);
}

// A sample inside an integrator step, on a print time or just before one, with steps that span
// several print times: the print times before the sample are written inside the step, and the
// driver goes on from the print time the integrator left due. Each print time 0, 0.1, ..., 3 is
// written once, in increasing time, with y = t (the record at the print time after the sample was
// written twice: the driver's next print time trailed the integrator's by the ones written in the
// step, was clamped up to t and written again there). Calls over the whole run, and calls of 0.35
// whose ends lie off the grid and just after the sample.
TEST_P(DaeDriverRun, EachPrintTimeIsWrittenOnceAroundASampleInsideAStep)
{
    struct Case {
        double sampleTime;
        std::vector<double> callEnds;
    };
    const Case cases[] = {
        {2.55, {3.0}},
        {2.6, {3.0}},
        {2.6 - 1e-7, {3.0}},
        {1.05, {3.0}},
        {2.55, {0.35, 0.7, 1.05, 1.4, 1.75, 2.1, 2.45, 2.56, 3.0}},
        {1.05, {0.35, 0.7, 1.06, 1.4, 1.75, 2.1, 2.45, 2.8, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::setprecision(10) << "sample at " << c.sampleTime << ", " << c.callEnds.size() << " calls");
        M() = Model{};
        zyr::test::Ramp() = zyr::test::SampledRamp{};
        zyr::test::Ramp().sampleTime = c.sampleTime;
        FreeDAESolver(s());
        s()->residual = zyr::test::RampResidual;
        s()->options->printInterval = 0.1;
        s()->options->finalTime = 3.0;
        y_ = {0.0, 0.0};
        yp_ = {1.0, 1.0};
        ASSERT_EQ(
            DIntegrate(s(), 1, 0.0, 3.0, 0.0, y_.data(), yp_.data(), 10.0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_),
            1)
            << capture_.all();
        // The start's records (the consistent start writes its own besides the driver's) all lie at 0.
        const size_t start = M().outputs.size();
        ASSERT_GE(start, 1u);
        for (size_t k = 0; k < start; ++k) EXPECT_EQ(M().outputs[k], 0.0);
        double t = 0.0;
        for (const double end : c.callEnds) {
            double comm = 0.1;
            ASSERT_EQ(DIntegrateStep(s(), 1, t, end, &comm, y_.data(), yp_.data(), 10.0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                     0, 0, algebraic_, nullptr),
                      1)
                << capture_.all();
            t = end;
        }
        EXPECT_NEAR(y_[0], 3.0, 1e-9);
        // The sample was taken, once, at its time.
        ASSERT_EQ(zyr::test::Ramp().taken.size(), 1u);
        EXPECT_EQ(zyr::test::Ramp().taken[0], c.sampleTime);
        // The calls write 0.1, 0.2, ..., 3, each once.
        const std::vector<double> times(M().outputs.begin() + static_cast<std::ptrdiff_t>(start), M().outputs.end());
        std::string written;
        for (const double time : times) written += std::to_string(time) + " ";
        EXPECT_EQ(times.size(), 30u) << written;
        for (size_t k = 0; k < std::min<size_t>(times.size(), 30); ++k) {
            EXPECT_NEAR(times[k], 0.1 * static_cast<double>(k + 1), 1e-12) << k;
            if (k > 0) {
                EXPECT_GT(times[k], times[k - 1]) << k;
            }
            EXPECT_NEAR(M().outputY[start + k], times[k], 1e-9) << times[k];
        }
        EXPECT_EQ(capture_.all(stderr).find("Did not complete"), std::string::npos) << capture_.all(stderr);
    }
}

// y0' = -y0 up to a time event (a timer's, passed by the free evaluation at or after it), then
// y0' = -2 y0; y1 = 2 y0.
int TimedResidual(ZYRSystem* s, double t, double* y, double* yp, double* d, int* flag)
{
    s->firstCall = 0;
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    if (GetDisconMode() == DISCON_MODE_FREE && t >= M().switchTime) M().passed = true;
    if (!M().passed) ScheduleTimeDiscon(&M().switchTime);
    const double rate = M().passed ? 2.0 : 1.0;
    d[0] = -rate * y[0] - yp[0];
    d[1] = y[1] - 2.0 * y[0];
    if (*flag == 2) *flag = GetDisconState();
    return 0;
}

// Time events at an interval's end and inside an interval, print intervals that are not binary
// fractions, records at every return (everystep) or at print times only, both integrators: the
// records come in time order, each with the solution at its time. The direct road used to deliver
// an event at an interval's end on the next call with the time of the point before it reset to 0,
// and wrote that record at t = 0, after the one at the event, with the last step's polynomial far
// outside its step (1.000068 for e^-0.5).
TEST_P(DaeDriverRun, RecordsAroundATimeEventComeInTimeOrderWithTheSolution)
{
    struct Case {
        double eventTime;
        std::vector<double> callEnds;
    };
    const Case cases[] = {
        {0.5, {0.5, 1.0}}, {0.5, {0.3, 0.5, 0.8, 1.0}}, {0.3, {0.3, 0.6, 1.0}}, {0.37, {0.5, 1.0}}, {0.37, {1.0}},
    };
    s()->residual = TimedResidual;
    for (const double p : {0.1, 0.3, 0.25, 0.01}) {
        for (const Case& c : cases) {
            for (const int everystep : {1, 0}) {
                SCOPED_TRACE(::testing::Message() << "print interval " << p << ", event at " << c.eventTime << ", "
                                                  << c.callEnds.size() << " calls, everystep " << everystep);
                M() = Model{};
                M().switchTime = c.eventTime;
                FreeDAESolver(s());
                s()->options->printInterval = p;
                y_ = {1.0, 2.0};
                yp_ = {-1.0, -2.0};
                const auto exact = [te = c.eventTime](double t) {
                    return t <= te ? std::exp(-t) : std::exp(-te) * std::exp(-2.0 * (t - te));
                };
                ASSERT_EQ(DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     algebraic_),
                          1);
                double t = 0.0;
                for (const double end : c.callEnds) {
                    ASSERT_EQ(Step(t, end, everystep), 1) << capture_.all();
                    t = end;
                }
                EXPECT_TRUE(M().passed);
                EXPECT_NEAR(y_[0], exact(1.0), 1e-6);
                const std::vector<double>& times = M().outputs;
                ASSERT_FALSE(times.empty());
                for (size_t k = 0; k < times.size(); ++k) {
                    if (k > 0) {
                        EXPECT_GE(times[k], times[k - 1]) << k << " " << std::setprecision(17) << times[k];
                    }
                    EXPECT_NEAR(M().outputY[k], exact(times[k]), 1e-6) << std::setprecision(17) << times[k];
                }
                EXPECT_NEAR(times.back(), 1.0, 1e-12);
                EXPECT_EQ(capture_.all(stderr).find("Did not complete"), std::string::npos) << capture_.all(stderr);
            }
        }
    }
}

// A time event at te switches y0' = -y0 to -2 y0 and the algebraic y1 = 2 y0 to 3 y0 (a jump
// the model shows in its residual alone: it keeps nothing in the working area). The restart took
// the point as consistent because no working-area variable moved, and the records after the event
// kept the stale y1: 1.5576 at 0.25000000000000006 for 3 e^-0.25 = 2.3364 with te 0.25; with the
// algebraic flags not given and te 0.3 the iterative road failed ("Did not complete"). Every record
// holds y1 = c y0 of its side of the event and y(1) = e^-te e^(-2 (1 - te)) (1, 3); te on a print
// time and off it, with the flags given and not.
TEST_P(DaeDriverRun, AnAlgebraicJumpAtATimeEventIsMadeConsistent)
{
    static std::vector<double> records;  // t, y0, y1 of each output
    static double te = 0.0;
    static bool passed = false;
    s()->residual = [](ZYRSystem* sys, double t, double* y, double* yp, double* d, int* flag) {
        sys->firstCall = 0;
        SetEvalTime(t);
        const int mode = *flag;
        SetDisconModeAndState(&mode);
        if (GetDisconMode() == DISCON_MODE_FREE && t >= te) passed = true;
        if (!passed) ScheduleTimeDiscon(&te);
        d[0] = -(passed ? 2.0 : 1.0) * y[0] - yp[0];
        d[1] = y[1] - (passed ? 3.0 : 2.0) * y[0];
        if (*flag == 2) *flag = GetDisconState();
        return 0;
    };
    s()->outputAfterStep = [](ZYRSystem* sys, double t, double* y, double*, int*) {
        records.insert(records.end(), {t, y[0], y[1]});
        sys->lastOutputTime = t;
        return 0;
    };
    for (const double event : {0.25, 0.5, 0.3}) {
        for (const bool flagsGiven : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "te " << event << (flagsGiven ? "" : ", no algebraic flags"));
            records.clear();
            te = event;
            passed = false;
            FreeDAESolver(s());
            s()->options->printInterval = 0.25;
            y_ = {1.0, 2.0};
            yp_ = {-1.0, -2.0};
            int* flags = flagsGiven ? algebraic_ : nullptr;
            ASSERT_EQ(
                DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, flags),
                1);
            double comm = 0.25;
            ASSERT_EQ(DIntegrateStep(s(), 1, 0.0, 1.0, &comm, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                     0, 0, flags, nullptr),
                      1)
                << capture_.all();
            const auto exact = [](double t) { return t <= te ? std::exp(-t) : std::exp(-te - 2.0 * (t - te)); };
            ASSERT_GE(records.size(), 15u);
            for (size_t k = 0; k < records.size(); k += 3) {
                const double t = records[k];
                // the record at te itself is the one before the event, the restart's just after it
                const bool after = t > te || (t == te && k > 0 && records[k - 3] == te);
                EXPECT_NEAR(records[k + 1], exact(t), 1e-6) << std::setprecision(17) << t;
                EXPECT_NEAR(records[k + 2], (after ? 3.0 : 2.0) * records[k + 1], 1e-5) << std::setprecision(17) << t;
            }
            EXPECT_NEAR(records[records.size() - 3], 1.0, 1e-12);
            EXPECT_NEAR(y_[0], exact(1.0), 1e-6);
            EXPECT_NEAR(y_[1], 3.0 * exact(1.0), 1e-5);
            EXPECT_EQ(capture_.all(stderr).find("Did not complete"), std::string::npos) << capture_.all(stderr);
        }
    }
}

// Times that are not finite (or a span beyond the largest double) are refused with a message and y
// untouched: a NaN fails every test
// of the loop, which ended at once and reported success for a run never made.
TEST_P(DaeDriverRun, TimesThatAreNotFiniteAreRefused)
{
    struct Case {
        double t, tout;
    };
    for (const Case c :
         {Case{NAN, 1.0}, Case{0.0, NAN}, Case{0.0, INFINITY}, Case{-INFINITY, 1.0}, Case{-1e308, 1e308}}) {
        SCOPED_TRACE(std::to_string(c.t) + " " + std::to_string(c.tout));
        EXPECT_EQ(DIntegrate(s(), 1, c.t, c.tout, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             algebraic_),
                  0);
        EXPECT_EQ(y_, (std::vector<double>{1.0, 2.0}));
    }
    EXPECT_NE(capture_.all(stderr).find("DIntegrate> the span from t=nan to tout=1 must be finite."), std::string::npos)
        << capture_.all(stderr);
    ASSERT_EQ(
        DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_), 1);
    const std::vector<double> start = y_;
    for (const Case c : {Case{NAN, 1.0}, Case{0.0, NAN}}) {
        SCOPED_TRACE(std::to_string(c.t) + " " + std::to_string(c.tout));
        EXPECT_EQ(Step(c.t, c.tout), 0);
        EXPECT_EQ(y_, start);
    }
    EXPECT_NE(capture_.all(stderr).find("DIntegrateStep> the times t=0 and tout=nan must be numbers."),
              std::string::npos);
    ASSERT_EQ(Step(0.0, 1.0), 1);
    EXPECT_NEAR(y_[0], Exact(1.0), 1e-6);
}

// A host that steps in communication steps of the print interval and ends the run after the
// seventh, before the final time: every print time it reached has a record at its time with
// e^-t. The grid's print times k h (1 + 10 eps) lie a few doubles past the host's k h, so the
// driver's step ended at the host's time and left the print time to a next step that never came.
TEST_P(DaeDriverRun, EveryPrintTimeTheHostReachedIsRecorded)
{
    for (const double p : {0.1, 0.3, 0.25, 0.01, 7.0}) {
        SCOPED_TRACE(testing::Message() << "interval " << p);
        M() = Model{};
        M().switchTime = 1e300;  // no discontinuity
        y_ = {1.0, 2.0};
        yp_ = {-1.0, -2.0};
        s()->options->printInterval = p;
        s()->options->finalTime = 12.0 * p;
        ASSERT_EQ(DIntegrate(s(), 1, 0.0, 12.0 * p, 0.0, y_.data(), yp_.data(), p, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             algebraic_),
                  1);
        double t = 0.0;
        for (int k = 1; k <= 7; ++k) {
            double comm = p;
            const double next = k * p;
            ASSERT_EQ(DIntegrateStep(s(), 1, t, next, &comm, y_.data(), yp_.data(), p, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                     0, 0, algebraic_, nullptr),
                      1)
                << capture_.all();
            t = next;
        }
        for (size_t k = 0; k < M().outputs.size(); ++k) {
            EXPECT_LE(M().outputs[k], t * (1.0 + 1e-12));
            EXPECT_NEAR(M().outputY[k], std::exp(-M().outputs[k]), 1e-5) << M().outputs[k];
        }
        for (int k = 0; k <= 7; ++k) {
            bool found = false;
            for (const double rec : M().outputs) found = found || std::fabs(rec - k * p) <= 1e-9 * p;
            EXPECT_TRUE(found) << "print time " << k * p;
        }
    }
}

// y0' = 1 (y0 = t), a sampler that holds y0 at its time events k * 0.25 (a timer of the model:
// the free evaluation at or after an event passes it), and the algebraic y1 = the held sample.
struct SamplerRecord {
    double t, held, y1;
};
struct Sampler {
    std::vector<double> events;
    size_t passed = 0;
    double held = 0.0;
    std::vector<SamplerRecord> records;
};
Sampler& TheSampler()
{
    static Sampler s;
    return s;
}

int SamplerResidual(ZYRSystem* s, double t, double* y, double* yp, double* d, int* flag)
{
    s->firstCall = 0;
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    Sampler& m = TheSampler();
    if (GetDisconMode() == DISCON_MODE_FREE)
        for (; m.passed < m.events.size() && t >= m.events[m.passed]; ++m.passed) m.held = y[0];
    if (m.passed < m.events.size()) ScheduleTimeDiscon(&m.events[m.passed]);
    d[0] = 1.0 - yp[0];
    d[1] = y[1] - m.held;
    if (*flag == 2) *flag = GetDisconState();
    return 0;
}

int RecordSampler(ZYRSystem* s, double t, double* y, double*, int*)
{
    TheSampler().records.push_back({t, TheSampler().held, y[1]});
    s->lastOutputTime = t;
    return 0;
}

// A host that steps the driver in communication steps equal to the print interval 0.25 (and,
// beside it, steps ending at 0.3, 0.6, 0.9 and 1, and 0.125): the record at each print time holds
// the sample due at its own time, k * 0.25, and the algebraic y1 consistent with it. At a
// requested time the record was written after a locked evaluation only, which had not passed the
// time event there: the records at 0.25, 0.5 and 0.75 held the samples 0, 0.25 and 0.5.
TEST_P(DaeDriverRun, TheRecordAtARequestedTimeHoldsTheSamplesDueThere)
{
    const std::vector<std::vector<double>> hosts = {
        {0.25, 0.5, 0.75, 1.0},
        {0.3, 0.6, 0.9, 1.0},
        {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0},
        {0.25, 0.6, 0.75, 1.0},
    };
    for (const std::vector<double>& host : hosts) {
        SCOPED_TRACE(::testing::Message() << host.size() << " host steps, the first to " << host[0]);
        TheSampler() = Sampler{};
        TheSampler().events = {0.25, 0.5, 0.75, 1.0};
        FreeDAESolver(s());
        s()->residual = SamplerResidual;
        s()->outputAfterStep = RecordSampler;
        s()->options->printInterval = 0.25;
        s()->options->finalTime = 1.0;
        y_ = {0.0, 0.0};
        yp_ = {1.0, 0.0};
        ASSERT_EQ(
            DIntegrate(s(), 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 10.0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, algebraic_),
            1)
            << capture_.all();
        double t = 0.0;
        for (const double end : host) {
            double comm = 0.25;
            ASSERT_EQ(DIntegrateStep(s(), 1, t, end, &comm, y_.data(), yp_.data(), 10.0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                     0, 0, algebraic_, nullptr),
                      1)
                << capture_.all();
            t = end;
        }
        EXPECT_NEAR(y_[0], 1.0, 1e-9);
        EXPECT_NEAR(y_[1], 1.0, 1e-9);
        // Every record holds the sample of the last event at or before its time (y0 = t there),
        // and y1 equal to it.
        for (const SamplerRecord& r : TheSampler().records) {
            const double due = std::floor(r.t / 0.25 + 1e-9) * 0.25;
            EXPECT_NEAR(r.held, due, 1e-9) << "record at " << r.t;
            EXPECT_NEAR(r.y1, r.held, 1e-9) << "record at " << r.t;
        }
        for (int k = 0; k <= 4; ++k) {
            bool found = false;
            for (const SamplerRecord& r : TheSampler().records) found = found || std::fabs(r.t - 0.25 * k) <= 1e-9;
            EXPECT_TRUE(found) << "print time " << 0.25 * k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Integrators, DaeDriverRun, ::testing::Values(0, 1));

// y0' = -y0 and, for the further unknowns of a run of g_size, y_i = (i + 1) y0 (algebraic).
// A dynamic run of the system's residual from 0 to finalTime at the tolerance 1e-8 (without
// column evaluator), its records into M(); work is the model's working area.
void SetUpRun(ZYRSystem* s, double* work, ResidualFunc residual, double finalTime, double printInterval,
              double maximumStep)
{
    s->WorkingArea = work;
    s->residual = residual;
    s->residualColumn = nullptr;
    s->outputAfterStep = RecordOutput;
    s->options->finalTime = finalTime;
    s->options->printInterval = printInterval;
    s->options->maximumStep = maximumStep;
    s->options->tolerance = 1e-8;
    SetRunType(ZYR_RUNTYPE_DYNAMIC);
}

int g_size = 2;

int SizedResidual(ZYRSystem* s, double, double* y, double* yp, double* d, int*)
{
    s->firstCall = 0;
    d[0] = -y[0] - yp[0];
    for (int i = 1; i < g_size; ++i) d[i] = y[i] - (i + 1) * y[0];
    return 0;
}

// Runs of different sizes, one after the other, on one system: each gets arrays and a matrix of
// its own size (the sanitizer build checks that nothing is read or written past them), and a
// step asked with another size than the run's is refused.
TEST(DaeDriver, RunsOfAnotherSizeOnOneSystemGetArraysOfTheirSize)
{
    for (const bool iterative : {false, true}) {
        for (const std::vector<int>& sizes :
             {std::vector<int>{2, 3}, std::vector<int>{3, 2}, std::vector<int>{3, 1, 3}}) {
            SCOPED_TRACE(iterative ? "iterative" : "direct");
            std::vector<double> work(4, 0.0);  // outlives the system
            zyr::test::CurrentSystem system(3, 4, 0);
            zyr::test::ScopedCapture capture;
            ZYRSystem* s = system.get();
            SetUpRun(s, work.data(), SizedResidual, 1.0, 0.5, 0.1);
            for (const int n : sizes) {
                SCOPED_TRACE(n);
                SetIterativeMethod(iterative ? 1 : 0);
                g_size = n;
                std::vector<double> y(static_cast<size_t>(n)), yp(static_cast<size_t>(n));
                std::vector<int> algebraic(static_cast<size_t>(n), 1);
                algebraic[0] = 0;
                for (int i = 0; i < n; ++i) {
                    y[static_cast<size_t>(i)] = i + 1.0;
                    yp[static_cast<size_t>(i)] = -(i + 1.0);
                }
                ASSERT_EQ(DIntegrate(s, 1, 0.0, 1.0, 0.0, y.data(), yp.data(), 0.1, n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     algebraic.data()),
                          1);
                double comm = 0.5;
                // another size than the run's: refused, nothing touched
                const int other = n + 1;
                std::vector<double> y2(static_cast<size_t>(other), 7.0), yp2(static_cast<size_t>(other), 7.0);
                EXPECT_EQ(DIntegrateStep(s, 1, 0.0, 1.0, &comm, y2.data(), yp2.data(), 0.1, other, 0, 0, 0, 0, 0, 0, 0,
                                         0, 2, 0, 0, nullptr, nullptr),
                          0);
                EXPECT_NE(capture.all(stderr).find(std::to_string(other) + " unknowns for a run started with " +
                                                   std::to_string(n)),
                          std::string::npos);
                EXPECT_EQ(y2, std::vector<double>(static_cast<size_t>(other), 7.0));
                ASSERT_EQ(DIntegrateStep(s, 1, 0.0, 1.0, &comm, y.data(), yp.data(), 0.1, n, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                         0, 0, algebraic.data(), nullptr),
                          1)
                    << capture.all();
                EXPECT_NEAR(y[0], std::exp(-1.0), 1e-6);
                for (int i = 1; i < n; ++i) EXPECT_NEAR(y[static_cast<size_t>(i)], (i + 1) * y[0], 1e-9) << i;
            }
            SetIterativeMethod(0);
        }
    }
}

// Small DAEs of three unknowns, each residual written out with its consistent start.
struct SmallDae {
    const char* name;
    std::function<void(const double* y, const double* yp, double* d)> residual;
    std::vector<double> y0;
};
const SmallDae* g_dae = nullptr;

int SmallDaeResidual(ZYRSystem* s, double, double* y, double* yp, double* d, int*)
{
    s->firstCall = 0;
    g_dae->residual(y, yp, d);
    return 0;
}

// The consistent start of a run keeps the derivatives that make the residual vanish: F(t0, y, y')
// = 0 within the tolerance for every member of a family of small DAEs (algebraic unknowns at 0 and
// away from it, derivatives with a coefficient other than 1, derivatives that multiply each other's
// unknowns), over spans from 1e-3 to 1e3, on both roads. The derivative solve that ends a first
// start used to put the derivatives of one implicit Euler step of a thousandth of the span in
// place of those: y1' = 1.51515 (F1 = -0.242) for 2 in the second case with span 100, y2' =
// 3.30579 for 4 in the first.
TEST(DaeDriver, TheConsistentStartLeavesTheResidualAtZero)
{
    const SmallDae cases[] = {
        {"y0' = -y0, 0 = y1 - y0^2, y2' = y1",
         [](const double* y, const double* yp, double* d) {
             d[0] = -y[0] - yp[0];
             d[1] = y[1] - y[0] * y[0];
             d[2] = y[1] - yp[2];
         },
         {2.0, 0.0, 5.0}},
        {"0 = -y0 - y0', 0 = 0.5 y1' + y1 - y0, 0 = y2 - y0 - y1",
         [](const double* y, const double* yp, double* d) {
             d[0] = -y[0] - yp[0];
             d[1] = 0.5 * yp[1] + y[1] - y[0];
             d[2] = y[2] - y[0] - y[1];
         },
         {1.0, 0.0, 0.0}},
        {"(1 + y1^2) y0' + y0 = 0, 0 = y1 - sin y0, 3 y2' = y0 y1 - y2",
         [](const double* y, const double* yp, double* d) {
             d[0] = (1.0 + y[1] * y[1]) * yp[0] + y[0];
             d[1] = y[1] - std::sin(y[0]);
             d[2] = y[0] * y[1] - y[2] - 3.0 * yp[2];
         },
         {1.0, 0.0, -2.0}},
        {"y0' = y1 - y0, 0 = y0 + y1 + y2 - 3, 2 y2' = -y2 + y0",
         [](const double* y, const double* yp, double* d) {
             d[0] = y[1] - y[0] - yp[0];
             d[1] = y[0] + y[1] + y[2] - 3.0;
             d[2] = -y[2] + y[0] - 2.0 * yp[2];
         },
         {0.5, 0.0, 4.0}},
    };
    for (const bool iterative : {false, true}) {
        for (const SmallDae& c : cases) {
            for (const double span : {1e-3, 1e-1, 1.0, 100.0, 1e3}) {
                SCOPED_TRACE(::testing::Message()
                             << (iterative ? "iterative" : "direct") << ", " << c.name << ", span " << span);
                g_dae = &c;
                std::vector<double> work(4, 0.0);  // outlives the system
                zyr::test::CurrentSystem system(3, 4, 0);
                zyr::test::ScopedCapture capture;
                ZYRSystem* s = system.get();
                SetUpRun(s, work.data(), SmallDaeResidual, span, span, span);
                SetIterativeMethod(iterative ? 1 : 0);
                std::vector<double> y = c.y0, yp(3, 0.0);
                ASSERT_EQ(DIntegrate(s, 0, 0.0, span, 0.0, y.data(), yp.data(), span, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     nullptr),
                          1)
                    << capture.all();
                SetIterativeMethod(0);
                double d[3];
                c.residual(y.data(), yp.data(), d);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(d[i], 0.0, 1e-7 * (1.0 + std::fabs(y[static_cast<size_t>(i)])))
                        << "equation " << i << " at y = (" << y[0] << ", " << y[1] << ", " << y[2] << "), y' = ("
                        << yp[0] << ", " << yp[1] << ", " << yp[2] << ")";
                // the states of the differential unknowns are kept
                EXPECT_EQ(y[0], c.y0[0]);
            }
        }
    }
}

// Sizes the direct method's work lengths (40 + 9 n + n^2) cannot hold in an int, and sizes below
// one, are refused with a message before anything is made for them.
TEST(DaeDriver, SizesWhoseWorkLengthsAnIntCannotHoldAreRefused)
{
    struct Case {
        int n;
        const char* text;
    } cases[] = {{46337, "its work arrays would be longer than the largest array length"},
                 {INT_MAX, "its work arrays would be longer than the largest array length"},
                 {0, "it needs at least one equation"},
                 {-5, "it needs at least one equation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        zyr::test::CurrentSystem system(1, 4, 0);
        zyr::test::ScopedCapture capture;
        ZYRSystem* s = system.get();
        double y[1] = {1.0}, yp[1] = {-1.0};
        int status = -1;
        try {
            DIntegrate(s, 1, 0.0, 1.0, 0.0, y, yp, 0.1, c.n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        } catch (const zyr::runtime::SimulationExit& stop) {
            status = stop.status();
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(capture.all(stderr),
                  "The direct DAE solver cannot work on " + std::to_string(c.n) + " equations: " + c.text + ".\n");
        EXPECT_EQ(GetDAESolver(s), nullptr);
        int lrw = 0, liw = 0;
        status = -1;
        try {
            DaeDirectWorkLengths(c.n, &lrw, &liw);
        } catch (const zyr::runtime::SimulationExit& stop) {
            status = stop.status();
        }
        EXPECT_EQ(status, 1);
    }
    // The largest size that fits, and a small one: the lengths the direct method asks for.
    struct Fit {
        int n, lrw, liw;
    } fits[] = {{46336, 2147441960, 46376}, {3, 76, 43}};
    for (const Fit& f : fits) {
        int lrw = 0, liw = 0;
        DaeDirectWorkLengths(f.n, &lrw, &liw);
        EXPECT_EQ(lrw, f.lrw) << f.n;
        EXPECT_EQ(liw, f.liw) << f.n;
    }
}

// The iterative road of DIntegrate and DIntegrateStep (DASKR's Krylov method) against the direct
// road and the closed form, on the 2-D heat equation with an algebraic boundary.
TEST(DaeDriver, IterativeRoadAgreesWithTheDirectRoadOnTheHeatEquation)
{
    const double tend = 0.1;
    zyr::test::ExpectRoadsAgree(tend, 1e-6, [tend](zyr::test::Heat2dModel& model) {
        ZYRSystem* s = model.get();
        const int n = model.problem.n;
        int* algebraic = model.problem.algebraic.data();
        if (DIntegrate(s, 0, 0.0, tend, 0.0, model.y.data(), model.yp.data(), tend, n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       algebraic) != 1)
            return 0;
        double comm = tend / 2.0;
        return DIntegrateStep(s, 0, 0.0, tend, &comm, model.y.data(), model.yp.data(), tend, n, 0, 0, 0, 0, 0, 0, 0, 0,
                              2, 0, 0, algebraic, nullptr);
    });
}

TEST(DaeDriver, RecordAccessorsFallbackAndRelease)
{
    std::vector<double> work(4, 0.0);  // outlives the system
    zyr::test::CurrentSystem system(1, 4, 0);
    zyr::test::ScopedCapture capture;
    ZYRSystem* s = system.get();
    EXPECT_EQ(GetDAENextOutputTime(s), 1e-30);
    EXPECT_EQ(DAEDriverFlag(), 1);
    // without a record: a clear error
    double y[1] = {1.0}, yp[1] = {-1.0}, comm = 0.1;
    EXPECT_EQ(DIntegrateStep(s, 0, 0.0, 1.0, &comm, y, yp, 0.1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr),
              0);
    EXPECT_NE(capture.all(stderr).find("no DAE run"), std::string::npos);
    // one unknown with the iterative choice falls back to the direct method
    s->WorkingArea = work.data();
    s->residual = Residual;
    s->outputAfterStep = RecordOutput;
    s->options->finalTime = 1.0;
    s->options->printInterval = 0.5;
    s->options->tolerance = 1e-8;
    SetRunType(ZYR_RUNTYPE_DYNAMIC);
    SetIterativeMethod(1);
    M() = Model{};
    ASSERT_EQ(DIntegrate(s, 1, 0.0, 1.0, 0.0, y, yp, 0.1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(IsIterativeMethod(), 0);
    EXPECT_NE(capture.all(stderr).find("Iterative methods can only be used with more than 2 state variables"),
              std::string::npos);
    ASSERT_NE(GetDAESolver(s), nullptr);
    EXPECT_EQ(s->solverRunKind, ZYR_SOLVER_RUN_DAE);
    FreeDAESolver(s);
    EXPECT_EQ(GetDAESolver(s), nullptr);
    EXPECT_EQ(s->solverRunKind, ZYR_SOLVER_RUN_NONE);
    // released with the system: made again and left to DeleteSystem (the sanitizer build checks)
    ASSERT_EQ(DIntegrate(s, 1, 0.0, 1.0, 0.0, y, yp, 0.1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 1);
}

}  // namespace
