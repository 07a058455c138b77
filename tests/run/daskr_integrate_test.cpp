// DaskrIntegrate on a small implicit model (y0' = -y0, switching to -2 y0 where y0 falls below
// 0.5; y1 = 2 y0 algebraic), by DASSL and by DASKR: outputs at the communication times with the
// end time kept clear of a sliver interval, outputs around the discontinuity, the refusal of a
// communication interval that is not positive, repeated calls of different sizes, and the
// Jacobian file at a listed start time. On the 2-D heat equation with an algebraic boundary, the
// iterative road (DASKR's Krylov method) against the direct road and the closed-form solution.
#include "run/daskr_integrate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "tests/run/support/heat2d_model.h"
#include "tests/run/support/listed_analysis.h"
#include "tests/run/support/sampled_ramp.h"
#include "tests/run/support/no_steady_state.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

bool g_passed = false;
std::vector<double> g_outputs;

int Residual(ZYRSystem* s, double, double* y, double* yp, double* d, int* flag)
{
    s->firstCall = 0;
    if (*flag == 0 && y[0] < 0.5) g_passed = true;
    d[0] = -(g_passed ? 2.0 : 1.0) * y[0] - yp[0];
    for (int i = 1; i < s->unknowns; ++i) d[i] = y[i] - 2.0 * y[0];
    if (*flag == 2 && !g_passed && y[0] < 0.5) *flag = 3;
    return 0;
}

std::vector<double> g_outputY;  // y0 at each output

int RecordOutput(ZYRSystem* s, double t, double* y, double*, int*)
{
    g_outputs.push_back(t);
    g_outputY.push_back(y ? y[0] : NAN);
    s->lastOutputTime = t;
    return 0;
}

double Exact(double t)
{
    const double ts = std::log(2.0);
    return t <= ts ? std::exp(-t) : 0.5 * std::exp(-2.0 * (t - ts));
}

// The records written after the start's (which all lie at 0: the consistent start may write its
// own besides the driver's), where they begin, and their times as text for messages.
struct Records {
    size_t start = 0;
    std::vector<double> times;
    std::string text;
};

Records RecordsAfterTheStart()
{
    Records r;
    while (r.start < g_outputs.size() && g_outputs[r.start] == 0.0) ++r.start;
    r.times.assign(g_outputs.begin() + static_cast<std::ptrdiff_t>(r.start), g_outputs.end());
    std::ostringstream text;
    text << std::setprecision(17);
    for (const double t : r.times) text << t << " ";
    r.text = text.str();
    return r;
}

class DaskrIntegrateRun : public ::testing::TestWithParam<int> {
protected:
    void Prepare(int n, double interval)
    {
        system_.reset();
        system_ = std::make_unique<zyr::test::CurrentSystem>(n, 4, 0);
        ZYRSystem* s = system_->get();
        s->WorkingArea = work_.data();
        s->residual = Residual;
        s->residualColumn = nullptr;
        s->outputAfterStep = RecordOutput;
        s->options->finalTime = 1.0;
        s->options->printInterval = interval;
        s->options->maximumStep = 0.1;
        s->options->tolerance = 1e-8;
        UpdateCommInterval(s);
        SetRunType(ZYR_RUNTYPE_DYNAMIC);
        SetIterativeMethod(GetParam());
        g_passed = false;
        g_outputs.clear();
        g_outputY.clear();
        y_.assign(n, 2.0);
        y_[0] = 1.0;
        yp_.assign(n, -2.0);
        yp_[0] = -1.0;
        rtol_.assign(n, 1e-8);
        atol_.assign(n, 1e-8);
        flags_.assign(n, 1);  // the unknowns after the first are algebraic
        flags_[0] = 0;
    }
    ~DaskrIntegrateRun() override { SetIterativeMethod(0); }
    int Run(double tend, int atDiscontinuity = 0)
    {
        ZYRSystem* s = system_->get();
        const int n = s->unknowns;
        return DaskrIntegrate(s, 1, 0.0, tend, 0.0, y_.data(), yp_.data(), 0.1, n, nullptr, 2.220446049250313e-16,
                              rtol_.data(), atol_.data(), atDiscontinuity, 0, 0, 0, 0, 2, 0, flags_.data());
    }

    std::vector<double> work_ = std::vector<double>(4, 0.0);  // outlives the system
    std::unique_ptr<zyr::test::CurrentSystem> system_;
    zyr::test::ScopedCapture capture_;
    std::vector<double> y_, yp_, rtol_, atol_;
    std::vector<int> flags_;
};

// y0' = 1 beside the algebraic y1 = 2 y0: no steady state. The stabilizing start fails the run
// (0, with the message) and writes no record (it warned and went on from the failed point).
TEST_P(DaskrIntegrateRun, AStabilizingStartWithoutASteadyStateFailsTheRunAndWritesNothing)
{
    Prepare(2, 0.25);
    system_->get()->residual = zyr::test::NoSteadyStateResidual;
    SetRunType(ZYR_RUNTYPE_STABILIZING | ZYR_RUNTYPE_DYNAMIC);
    EXPECT_EQ(Run(1.0), 0);
    EXPECT_TRUE(g_outputs.empty());
    EXPECT_NE(capture_.all(stderr).find("The stabilizing start found no steady state"), std::string::npos)
        << capture_.all(stderr);
    SetRunType(ZYR_RUNTYPE_DYNAMIC);
}

TEST_P(DaskrIntegrateRun, OutputsAtCommunicationTimesAndTheEnd)
{
    // 0.3 apart up to 0.9; the end 1.0 is a full interval's tenth away, so 0.9 stays; with an end
    // 1e-5 intervals past a print time, that print time becomes the end.
    Prepare(2, 0.3);
    ASSERT_EQ(Run(1.0), 1);
    EXPECT_NEAR(y_[0], Exact(1.0), 1e-6);
    EXPECT_NEAR(y_[1], 2.0 * y_[0], 1e-9);
    std::vector<double> distinct;
    for (double t : g_outputs)
        if (distinct.empty() || t != distinct.back()) distinct.push_back(t);
    const std::vector<double> expected = {0.0, 0.3, 0.6, 0.9, 1.0};
    ASSERT_EQ(distinct.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(distinct[k], expected[k], 1e-12) << k;

    Prepare(2, 0.25);
    ASSERT_EQ(Run(1.0 + 0.25e-5), 1);
    distinct.clear();
    for (double t : g_outputs)
        if (distinct.empty() || t != distinct.back()) distinct.push_back(t);
    EXPECT_NEAR(distinct.back(), 1.0 + 0.25e-5, 1e-12);
    EXPECT_LT(distinct[distinct.size() - 2], 0.76);  // no output at 1.0 itself
}

TEST_P(DaskrIntegrateRun, OutputsAroundTheDiscontinuity)
{
    Prepare(3, 0.25);
    ASSERT_EQ(Run(1.0, 1), 1);
    bool pair = false;
    for (size_t k = 1; k < g_outputs.size(); ++k)
        if (g_outputs[k] == std::nextafter(g_outputs[k - 1], 2.0) && std::fabs(g_outputs[k] - std::log(2.0)) < 1e-6)
            pair = true;
    EXPECT_TRUE(pair);
    EXPECT_NEAR(y_[0], Exact(1.0), 1e-6);
    // The Krylov method's inexact linear solves hold the algebraic equation to the integration
    // tolerance (1e-8), the direct method's to its rounding.
    EXPECT_NEAR(y_[2], 2.0 * y_[0], GetParam() ? 1e-8 : 1e-9);
}

// A state event where y0 falls below 0.5 switches y0' = -y0 to -2 y0 and the algebraic y1 = 2 y0
// to 3 y0, a jump the model shows in its residual alone (it keeps nothing in the working area):
// the restart took the point as consistent because no working-area variable moved, and every
// record after the event kept y1 = 2 y0. Each record holds y1 = c y0 of its side of the event,
// with the state flags given and not.
TEST_P(DaskrIntegrateRun, AnAlgebraicJumpAtAStateEventIsMadeConsistent)
{
    static std::vector<double> records;  // t, y0, y1 of each output
    for (const bool flagsGiven : {true, false}) {
        SCOPED_TRACE(flagsGiven ? "state flags given" : "no state flags");
        Prepare(2, 0.25);
        records.clear();
        ZYRSystem* s = system_->get();
        s->residual = [](ZYRSystem* sys, double, double* y, double* yp, double* d, int* flag) {
            sys->firstCall = 0;
            if (*flag == 0 && y[0] < 0.5) g_passed = true;
            d[0] = -(g_passed ? 2.0 : 1.0) * y[0] - yp[0];
            d[1] = y[1] - (g_passed ? 3.0 : 2.0) * y[0];
            if (*flag == 2 && !g_passed && y[0] < 0.5) *flag = 3;
            return 0;
        };
        s->outputAfterStep = [](ZYRSystem* sys, double t, double* y, double*, int*) {
            records.insert(records.end(), {t, y[0], y[1]});
            sys->lastOutputTime = t;
            return 0;
        };
        ASSERT_EQ(DaskrIntegrate(s, 1, 0.0, 1.0, 0.0, y_.data(), yp_.data(), 0.1, 2, nullptr, 2.220446049250313e-16,
                                 rtol_.data(), atol_.data(), 1, 0, 0, 0, 0, 2, 0, flagsGiven ? flags_.data() : nullptr),
                  1)
            << capture_.all();
        const double ts = std::log(2.0);
        ASSERT_GE(records.size(), 15u);
        int atEvent = 0;  // the records at the event: the one before it, then the restart's after it
        bool after = false;
        for (size_t k = 0; k < records.size(); k += 3) {
            const double t = records[k];
            if (std::fabs(t - ts) < 1e-6) ++atEvent;
            after = t > ts + 1e-6 || atEvent > 1;
            EXPECT_NEAR(records[k + 1], Exact(t), 1e-6) << std::setprecision(17) << t;
            EXPECT_NEAR(records[k + 2], (after ? 3.0 : 2.0) * records[k + 1], 1e-6) << std::setprecision(17) << t;
        }
        EXPECT_EQ(atEvent, 2);
        EXPECT_NEAR(y_[1], 3.0 * Exact(1.0), 1e-6);
    }
}

TEST_P(DaskrIntegrateRun, NonPositiveCommunicationIntervalIsRefused)
{
    Prepare(2, 0.25);
    system_->get()->commInterval = 0.0;
    EXPECT_EQ(Run(1.0), 0);
    EXPECT_NE(capture_.all(stderr).find("communication interval 0 is not positive"), std::string::npos);
}

// A run that starts at a listed analysis time writes the implicit Jacobian file there, once.
TEST_P(DaskrIntegrateRun, JacobianFileAtAListedStartTime)
{
    Prepare(2, 0.25);
    zyr::test::ListedAnalysis analysis(system_->get(), 0.0, 2, 4);
    ASSERT_EQ(LAIsActive(), 1);
    ASSERT_EQ(Run(0.5), 1);
    analysis.ExpectReducedPair(0, 1.0, 0.0);
    EXPECT_TRUE(analysis.JacobianLines(1).empty());
}

// The outputs lie on the grid k h, h the communication interval of 0.1 (one product each), not at sums of 0.1 that drift from it
// (0.1 added eight times is 0.7999999999999999); the end 1.5 closes the run.
TEST_P(DaskrIntegrateRun, OutputTimesAreOnTheGridWithoutDrift)
{
    Prepare(2, 0.1);
    ASSERT_EQ(Run(1.5), 1) << capture_.all();
    const double h = GetCommInterval();  // the print interval, widened by ten units of rounding
    std::vector<double> distinct;
    for (double t : g_outputs)
        if (distinct.empty() || t != distinct.back()) distinct.push_back(t);
    ASSERT_EQ(distinct.size(), 16u);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(distinct[static_cast<size_t>(k)], k * h) << k;
    EXPECT_EQ(distinct.back(), 1.5);
    EXPECT_NEAR(y_[0], Exact(1.5), 1e-6);
}

// A start or end that is not finite (or a span beyond the largest double) is refused with a message and y untouched: a NaN end failed
// every test of the loop and reported success for a run never made.
TEST_P(DaskrIntegrateRun, TimesThatAreNotFiniteAreRefused)
{
    struct Case {
        double t0, tend;
    };
    for (const Case c :
         {Case{0.0, NAN}, Case{0.0, INFINITY}, Case{NAN, 1.0}, Case{-INFINITY, 1.0}, Case{-1e308, 1e308}}) {
        SCOPED_TRACE(std::to_string(c.t0) + " " + std::to_string(c.tend));
        Prepare(2, 0.25);
        ZYRSystem* s = system_->get();
        EXPECT_EQ(DaskrIntegrate(s, 1, c.t0, c.tend, 0.0, y_.data(), yp_.data(), 0.1, 2, nullptr, 2.220446049250313e-16,
                                 rtol_.data(), atol_.data(), 0, 0, 0, 0, 0, 2, 0, flags_.data()),
                  0);
        EXPECT_EQ(y_, (std::vector<double>{1.0, 2.0}));
        EXPECT_TRUE(g_outputs.empty());
        EXPECT_NE(capture_.all(stderr).find("must be finite"), std::string::npos);
    }
}

// The ramp y = t (tests/run/support/sampled_ramp.h) run to 3 with print interval 0.1 and steps
// up to 10, a sample past the end, just past it, inside the run and at the end. The integrator
// stops at the end: no step passes it, so a sample after it is not taken (it was: the step past
// 3 took the sample at 3.05, wrote 3 inside the step and moved the output time to 3.1, and the
// run returned y = 3.1 with a record at 3.1). The end stays the stop time after a restart at a
// time event (1.55, or 2.95 in the last steps). Each print time 0.1, ..., 3 is written once, in
// increasing time, with y = t, and the run returns y = 3.
TEST_P(DaskrIntegrateRun, RunStopsAtItsEndWithASampleAfterIt)
{
    struct Case {
        double sampleTime;
        bool taken;
        double restartTime;
    };
    const Case cases[] = {{3.05, false, INFINITY}, {3.0 + 1e-9, false, INFINITY}, {2.55, true, INFINITY},
                          {3.0, true, INFINITY},   {3.05, false, 1.55},           {3.0 + 1e-9, false, 2.95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::setprecision(17) << "sample at " << c.sampleTime << ", restart at " << c.restartTime);
        Prepare(2, 0.1);
        ZYRSystem* s = system_->get();
        s->residual = zyr::test::RampResidual;
        s->options->finalTime = 3.0;
        zyr::test::Ramp() = zyr::test::SampledRamp{};
        zyr::test::Ramp().sampleTime = c.sampleTime;
        zyr::test::Ramp().restartTime = c.restartTime;
        y_ = {0.0, 0.0};
        yp_ = {1.0, 1.0};
        ASSERT_EQ(DaskrIntegrate(s, 1, 0.0, 3.0, 0.0, y_.data(), yp_.data(), 10.0, 2, nullptr, 2.220446049250313e-16,
                                 rtol_.data(), atol_.data(), 0, 0, 0, 0, 0, 2, 0, flags_.data()),
                  1)
            << capture_.all();
        EXPECT_NEAR(y_[0], 3.0, 1e-9);
        EXPECT_NEAR(y_[1], 3.0, 1e-9);
        if (std::isfinite(c.restartTime)) {
            EXPECT_GE(zyr::test::Ramp().freeEvaluationsAtRestart, 1);
        }
        if (c.taken) {
            ASSERT_EQ(zyr::test::Ramp().taken.size(), 1u);
            EXPECT_EQ(zyr::test::Ramp().taken[0], c.sampleTime);
        } else {
            EXPECT_TRUE(zyr::test::Ramp().taken.empty()) << zyr::test::Ramp().taken[0];
        }
        // The start's records (the consistent start may write its own besides the driver's) lie at 0.
        const Records records = RecordsAfterTheStart();
        const size_t start = records.start;
        const std::vector<double>& times = records.times;
        ASSERT_GE(start, 1u);
        for (const double time : times) EXPECT_LE(time, 3.0) << records.text;
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.back(), 3.0) << records.text;
        EXPECT_NEAR(g_outputY.back(), 3.0, 1e-9);
        EXPECT_EQ(times.size(), 30u) << records.text;
        for (size_t k = 0; k < std::min<size_t>(times.size(), 30); ++k) {
            EXPECT_NEAR(times[k], 0.1 * static_cast<double>(k + 1), 1e-12) << k;
            if (k > 0) {
                EXPECT_GT(times[k], times[k - 1]) << k;
            }
            EXPECT_NEAR(g_outputY[start + k], times[k], 1e-9) << times[k];
        }
        EXPECT_EQ(capture_.all(stderr).find("Did not complete"), std::string::npos) << capture_.all(stderr);
    }
}

// An end a hundred-thousandth of an interval after the print time 3 (tend = 3 + 1e-6) replaces
// that print time, with or without a sample in the last steps: the records are 0.1, ..., 2.9 and
// the end, each once, with y = t. A sample inside a step before 3 moved the output time on to 3
// itself, past the driver's clamp, and the run wrote a record at 3 and another at the end.
TEST_P(DaskrIntegrateRun, AnEndJustAfterAPrintTimeReplacesItAroundASample)
{
    const double tend = 3.0 + 1e-6;
    for (const double sampleTime : {2.95, 2.999, 2.85}) {
        SCOPED_TRACE(::testing::Message() << "sample at " << sampleTime);
        Prepare(2, 0.1);
        ZYRSystem* s = system_->get();
        s->residual = zyr::test::RampResidual;
        s->options->finalTime = tend;
        zyr::test::Ramp() = zyr::test::SampledRamp{};
        zyr::test::Ramp().sampleTime = sampleTime;
        y_ = {0.0, 0.0};
        yp_ = {1.0, 1.0};
        ASSERT_EQ(DaskrIntegrate(s, 1, 0.0, tend, 0.0, y_.data(), yp_.data(), 10.0, 2, nullptr, 2.220446049250313e-16,
                                 rtol_.data(), atol_.data(), 0, 0, 0, 0, 0, 2, 0, flags_.data()),
                  1)
            << capture_.all();
        EXPECT_NEAR(y_[0], tend, 1e-9);
        ASSERT_EQ(zyr::test::Ramp().taken.size(), 1u);
        EXPECT_EQ(zyr::test::Ramp().taken[0], sampleTime);
        const Records records = RecordsAfterTheStart();
        const size_t start = records.start;
        const std::vector<double>& times = records.times;
        ASSERT_GE(start, 1u);
        EXPECT_EQ(times.size(), 30u) << records.text;
        ASSERT_FALSE(times.empty());
        for (size_t k = 0; k < std::min<size_t>(times.size() - 1, 29); ++k) {
            EXPECT_NEAR(times[k], 0.1 * static_cast<double>(k + 1), 1e-12) << k;
            EXPECT_NEAR(g_outputY[start + k], times[k], 1e-9) << times[k];
        }
        EXPECT_EQ(times.back(), tend) << records.text;
        EXPECT_NEAR(g_outputY.back(), tend, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Integrators, DaskrIntegrateRun, ::testing::Values(0, 1));

// The iterative road of DaskrIntegrate (DASKR's Krylov method) against the direct road and the
// closed form, on the 2-D heat equation with an algebraic boundary.
TEST(DaskrIntegrate, IterativeRoadAgreesWithTheDirectRoadOnTheHeatEquation)
{
    const double tend = 0.1, tolerance = 1e-6;
    zyr::test::ExpectRoadsAgree(tend, tolerance, [tend, tolerance](zyr::test::Heat2dModel& model) {
        ZYRSystem* s = model.get();
        UpdateCommInterval(s);
        const int n = model.problem.n;
        std::vector<double> rtol(n, tolerance), atol(n, tolerance);
        return DaskrIntegrate(s, 0, 0.0, tend, 0.0, model.y.data(), model.yp.data(), tend, n, nullptr,
                              2.220446049250313e-16, rtol.data(), atol.data(), 0, 0, 0, 0, 0, 2, 0,
                              model.problem.algebraic.data());
    });
}

// A size whose direct work lengths (40 + 9 n + n^2) an int cannot hold, or below one, is refused
// with a message before anything is allocated, on the direct road and on the iterative road's
// fallback to it for one unknown.
TEST(DaskrIntegrate, SizesWhoseDirectWorkLengthsAnIntCannotHoldAreRefused)
{
    struct Case {
        int n;
        int iterative;
        const char* text;
    } cases[] = {{46337, 0, "its work arrays would be longer than the largest array length"},
                 {INT_MAX, 0, "its work arrays would be longer than the largest array length"},
                 {0, 0, "it needs at least one equation"},
                 {-1, 1, "it needs at least one equation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        zyr::test::CurrentSystem system(1, 4, 0);
        zyr::test::ScopedCapture capture;
        SetIterativeMethod(c.iterative);
        int status = -1;
        try {
            DaskrIntegrate(system.get(), 1, 0.0, 1.0, 0.0, nullptr, nullptr, 0.1, c.n, nullptr, 2.220446049250313e-16,
                           nullptr, nullptr, 0, 0, 0, 0, 0, 2, 0, nullptr);
        } catch (const zyr::runtime::SimulationExit& stop) {
            status = stop.status();
        }
        SetIterativeMethod(0);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(capture.all(stderr),
                  "The direct DAE solver cannot work on " + std::to_string(c.n) + " equations: " + c.text + ".\n");
    }
    // The iterative road refuses its own sizes before it allocates the vectors of n.
    zyr::test::CurrentSystem system(1, 4, 0);
    zyr::test::ScopedCapture capture;
    SetIterativeMethod(1);
    int status = -1;
    try {
        DaskrIntegrate(system.get(), 1, 0.0, 1.0, 0.0, nullptr, nullptr, 0.1, INT_MAX, nullptr, 2.220446049250313e-16,
                       nullptr, nullptr, 0, 0, 0, 0, 0, 2, 0, nullptr);
    } catch (const zyr::runtime::SimulationExit& stop) {
        status = stop.status();
    }
    SetIterativeMethod(0);
    EXPECT_EQ(status, 1);
    EXPECT_NE(capture.all(stderr).find("The iterative DAE solver cannot work on 2147483647 equations"),
              std::string::npos)
        << capture.all(stderr);
}

}  // namespace
