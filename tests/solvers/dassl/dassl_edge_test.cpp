// ddassl's input checks, its returns (tout = t, tout behind t, stop request, discontinuities
// before and beyond tout, time events, restarts), its stop when the corrector fails down to the
// smallest step, the corrector's convergence test, the exclusion flags and tight corrector
// weights, DoColumnOps, the pseudo-time diagonal with its frozen unknowns, and the in-step samples
// (outputs, the once-per-process late-discontinuity warning, the interval check).
#include <gtest/gtest.h>

#include <climits>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "numerics/linalg/matrix_arithmetic.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl.h"
#include "solvers/lu.h"
#include "tests/solvers/dassl/dassl_harness.h"
#include "tests/solvers/support/dae_edge_inputs.h"
#include "tests/solvers/support/short_interval.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {
namespace {

using zyr::runtime::SimulationExit;

// y1' = -y1, y2' = -2 y2 from (1, 1).
void Decay(double, const double* y, const double* yp, double* d, int*)
{
    d[0] = -y[0] - yp[0];
    d[1] = -2.0 * y[1] - yp[1];
}

struct DecayRun {
    DecayRun() : h(2, Decay) { h.SetTolerances(1e-6, 1e-8); }
    DasslHarness h;
    std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
    double t = 0.0;
};

TEST(DasslInput, IllegalInputsAreRefusedThenStopTheRun)
{
    struct Case {
        const char* name;
        void (*prepare)(DecayRun&);
        const char* message;
    };
    const Case cases[] = {
        // an option outside 0 and 1 is refused without a message of its own
        {"info out of range", [](DecayRun& r) { r.h.info[1] = 2; }, nullptr},
        {"info out of range, last option", [](DecayRun& r) { r.h.info[10] = -1; }, nullptr},
        {"maximum order", [](DecayRun& r) { r.h.info[8] = 1, r.h.iwork[2] = 6; }, "Illegal value of maximum order 6"},
        {"lower band", [](DecayRun& r) { r.h.info[5] = 1, r.h.iwork[0] = 2; },
         "The value of ml=2 should be between 0 and 1 inclusive"},
        {"real storage", [](DecayRun& r) { r.h.rwork.resize(40); }, "Not enough real storage space"},
        {"integer storage", [](DecayRun& r) { r.h.iwork.resize(21); }, "Not enough integer storage space"},
        {"hmax", [](DecayRun& r) { r.h.info[6] = 1, r.h.rwork[1] = -1.0; }, "The value of hmax (-1) is -ve"},
        {"rtol", [](DecayRun& r) { r.h.rtol[1] = -1e-6; }, "Value of rtol -ve"},
        {"atol", [](DecayRun& r) { r.h.atol[0] = -1e-6; }, "Value of atol -ve"},
        {"both zero", [](DecayRun& r) { r.h.rtol[0] = r.h.atol[0] = 0.0; }, "Values of rtol and atol zero"},
        {"not-a-number weight", [](DecayRun& r) { r.y[1] = std::nan(""); }, "Some value of the wt array is zero"},
        {"first step", [](DecayRun& r) { r.h.info[7] = 1, r.h.rwork[2] = 0.0; }, "The value of info[7]=1 and ho=0"},
        {"tstop", [](DecayRun& r) { r.h.info[3] = 1, r.h.rwork[0] = -1.0; },
         "The value of info[3]=1 and tstop=-1 is less than t=0"},
        // integration runs forward only, whether the first step is the solver's or the caller's
        {"tout behind t", [](DecayRun& r) { r.t = 3.0; }, "The value of tout=1 is less than t=3"},
        {"tout behind t, first step given", [](DecayRun& r) { r.t = 3.0, r.h.info[7] = 1, r.h.rwork[2] = 0.01; },
         "The value of tout=1 is less than t=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        DecayRun r;
        c.prepare(r);
        int n = 2;
        double tout = 1.0;
        int lrw = static_cast<int>(r.h.rwork.size());
        int liw = static_cast<int>(r.h.iwork.size());
        int idid = 0;
        auto call = [&] {
            ddassl(r.h.system(), r.h.matrix(), &n, &r.t, r.y.data(), r.yp.data(), &tout, r.h.info.data(),
                   r.h.rtol.data(), r.h.atol.data(), &idid, r.h.rwork.data(), &lrw, r.h.iwork.data(), &liw, &r.h.hmin,
                   &r.h.hmax, r.h.orders, r.h.exclusion.data(), &r.h.tleft, r.h.yleft.data(), r.h.ypleft.data());
        };
        const std::vector<double> y0 = r.y;
        const double t0 = r.t;
        call();
        EXPECT_EQ(idid, DASSL_ILLEGAL_INPUT);
        EXPECT_EQ(r.h.info[0], -1);
        EXPECT_EQ(r.t, t0);
        if (!std::isnan(y0[1])) {
            EXPECT_EQ(r.y, y0);
        }
        if (c.message) {
            EXPECT_NE(capture.all(stderr).find(c.message), std::string::npos) << capture.all(stderr);
        } else {
            EXPECT_EQ(capture.all(), "");
        }
        EXPECT_EQ(r.h.residuals, 0);
        // calling again without resetting info[0] stops the run
        EXPECT_THROW(call(), SimulationExit);
        EXPECT_NE(capture.all(stderr).find("The last step terminated with idid = -33"), std::string::npos);
    }
}

TEST(DasslInput, FirstCallChecksComeInTheirOrder)
{
    // Two faults at once: the first check in order decides the message. The options come before
    // neq; the tolerances and the weights before a tout behind t.
    struct Case {
        const char* name;
        int neq;
        void (*prepare)(DecayRun&);
        const char* message;  // null: no message
        const char* absent;
    };
    const Case cases[] = {
        {"option and neq", 0, [](DecayRun& r) { r.h.info[2] = 3; }, nullptr, "Illegal value of neq"},
        {"rtol and tout behind t", 2, [](DecayRun& r) { r.t = 3.0, r.h.rtol[0] = -1.0; }, "Value of rtol -ve",
         "less than t"},
        {"weight and tout behind t", 2, [](DecayRun& r) { r.t = 3.0, r.y[0] = std::nan(""); },
         "Some value of the wt array is zero", "less than t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        DecayRun r;
        c.prepare(r);
        int n = c.neq;
        double tout = 1.0;
        int lrw = static_cast<int>(r.h.rwork.size());
        int liw = static_cast<int>(r.h.iwork.size());
        int idid = 0;
        ddassl(r.h.system(), r.h.matrix(), &n, &r.t, r.y.data(), r.yp.data(), &tout, r.h.info.data(), r.h.rtol.data(),
               r.h.atol.data(), &idid, r.h.rwork.data(), &lrw, r.h.iwork.data(), &liw, &r.h.hmin, &r.h.hmax,
               r.h.orders, r.h.exclusion.data(), &r.h.tleft, r.h.yleft.data(), r.h.ypleft.data());
        EXPECT_EQ(idid, DASSL_ILLEGAL_INPUT);
        const std::string text = capture.all(stderr);
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else {
            EXPECT_EQ(capture.all(), "");
        }
        EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
}

TEST(DasslInput, NonFiniteTimesAndFirstStepsAreRefusedWithYUntouched)
{
    zyr::test::ExpectNonFiniteTimesAndFirstStepsRefused<DasslHarness>();
}

TEST(DasslReturns, IntervalsReachingTheLargestDoubleAreIntegrated)
{
    zyr::test::ExpectIntervalsReachingTheLargestDoubleIntegrated<DasslHarness>();
}

// One pass of the in-step sample handling over a step ending at tend (the step's base too), with
// the sample at ts and the next print time *tprint, on two unknowns of zero history; *tprint is
// the print time it leaves due.
void SamplesInStep(DasslHarness& h, double tend, double ts, double* tprint)
{
    int n = 2, kold = 1;
    std::vector<double> phi(12, 0.0), psi(6, 0.5), yw(2), ypw(2), delta(2);
    double tbase = tend;
    h.system()->discon->earliestSampleTime = ts;
    DAESamplesInStep(h.system(), &tbase, &tend, &n, &kold, yw.data(), ypw.data(), delta.data(), phi.data(), psi.data(),
                     tprint);
}

TEST(StepSamples, NoSampleInAStepEndingAtInfinityEndsThePass)
{
    // A step whose end is infinite and no sample asked for: the sample time stays infinite,
    // which is no sample, so the pass ends; it used to count as a sample inside the step and
    // replay it for ever. A finite sample inside such a step is taken once.
    for (const double sample : {std::numeric_limits<double>::infinity(), 0.25}) {
        SCOPED_TRACE(sample);
        std::vector<std::pair<double, int>> evaluations;
        DasslHarness h(2, [&evaluations](double t, const double*, const double*, double* d, int* flag) {
            evaluations.emplace_back(t, *flag);
            if (evaluations.size() > 10) throw std::runtime_error("the pass does not end");
            d[0] = d[1] = 0.0;
        });
        int n = 2, kold = 1;
        std::vector<double> phi(12, 0.0), psi(6, 0.5), yw(2), ypw(2), delta(2);
        double tbase = 0.5, tend = std::numeric_limits<double>::infinity(), tprint = 1.0;
        h.system()->discon->earliestSampleTime = sample;
        EXPECT_NO_THROW(DAESamplesInStep(h.system(), &tbase, &tend, &n, &kold, yw.data(), ypw.data(), delta.data(),
                                         phi.data(), psi.data(), &tprint));
        EXPECT_EQ(evaluations.size(), std::isfinite(sample) ? 2u : 0u);
    }
}

TEST(DasslInput, ANeqTheWorkArraysCannotHoldIsRefusedBeforeAnythingIsAllocated)
{
    // A large neq with the work arrays of a 2-equation system: refused for its storage, where the
    // process-wide vectors of 8 neq doubles (some 137 GB for INT_MAX) were allocated first. The
    // 2-equation system then starts as usual.
    ScopedCapture capture;
    DecayRun r;
    for (const int neq : {INT_MAX, 100000000}) {
        SCOPED_TRACE(neq);
        int n = neq, idid = 0;
        double tout = 1.0;
        int lrw = static_cast<int>(r.h.rwork.size());
        int liw = static_cast<int>(r.h.iwork.size());
        r.h.info[0] = 0;
        EXPECT_NO_THROW(ddassl(r.h.system(), r.h.matrix(), &n, &r.t, r.y.data(), r.yp.data(), &tout, r.h.info.data(),
                               r.h.rtol.data(), r.h.atol.data(), &idid, r.h.rwork.data(), &lrw, r.h.iwork.data(), &liw,
                               &r.h.hmin, &r.h.hmax, r.h.orders, r.h.exclusion.data(), &r.h.tleft, r.h.yleft.data(),
                               r.h.ypleft.data()));
        EXPECT_EQ(idid, DASSL_ILLEGAL_INPUT);
        EXPECT_NE(capture.all(stderr).find("Not enough real storage space"), std::string::npos);
    }
    r.h.info[0] = 0;
    EXPECT_EQ(r.h.Call(r.y, r.yp, r.t, 1.0), DASSL_AT_TOUT);
    EXPECT_NEAR(r.y[0], std::exp(-1.0), 1e-5);
}

TEST(DasslInput, UserJacobianStopsTheRunWithoutAMessage)
{
    // info[4] = 1 asks for a user Jacobian, dense (matrix type 1) or banded (4): the first
    // iteration matrix stops the run, and nothing is printed before the stop.
    for (const bool banded : {false, true}) {
        SCOPED_TRACE(banded);
        ScopedCapture capture;
        DecayRun r;
        r.h.info[4] = 1;
        if (banded) r.h.info[5] = 1;
        EXPECT_THROW(r.h.Call(r.y, r.yp, r.t, 1.0), SimulationExit);
        EXPECT_EQ(r.h.iwork[3], banded ? 4 : 1);
        EXPECT_EQ(capture.all(), "");
    }
}

TEST(DasslReturns, ToutEqualToTReturnsAtOnce)
{
    DecayRun r;
    EXPECT_EQ(r.h.Call(r.y, r.yp, r.t, 0.0), DASSL_AT_TOUT);
    EXPECT_EQ(r.h.residuals, 0);
    EXPECT_EQ(r.t, 0.0);
}

TEST(DasslReturns, AnIntervalTooShortToStepReturnsTheStartingStateThere)
{
    for (const ShortIntervalCase& c : ShortIntervalCases()) {
        SCOPED_TRACE(c.name);
        DasslHarness h(1, [](double, const double* y, const double* yp, double* d, int*) { d[0] = -y[0] - yp[0]; });
        ExpectShortIntervalReturnsTheStart(h, c);
    }
}

TEST(DasslReturns, ReturnsAtToutAndAfterEveryStepMatchTheClosedForm)
{
    for (int everyStep : {0, 1}) {
        DecayRun r;
        r.h.info[2] = everyStep;
        int returns = 0;
        while (r.t < 2.0) {
            ASSERT_GT(r.h.Call(r.y, r.yp, r.t, 2.0), 0);
            ++returns;
        }
        EXPECT_EQ(r.t, 2.0);
        EXPECT_NEAR(r.y[0], std::exp(-2.0), 2e-5);
        EXPECT_NEAR(r.y[1], std::exp(-4.0), 2e-5);
        EXPECT_NEAR(r.yp[1], -2.0 * std::exp(-4.0), 1e-4);
        if (everyStep)
            EXPECT_EQ(returns, r.h.Steps());
        else
            EXPECT_EQ(returns, 1);
    }
}

TEST(DasslReturns, ToutBehindTIsRefusedNotIntegrated)
{
    // y' = -y from y(1) = 1 towards 0: the backward value would be e, a forward step from 1
    // gives nonsense; the call is refused without an evaluation, on the first call and on a
    // continuation alike.
    ScopedCapture capture;
    DasslHarness h(1, [](double, const double* y, const double* yp, double* d, int*) { d[0] = -y[0] - yp[0]; });
    std::vector<double> y{1.0}, yp{-1.0};
    double t = 1.0;
    EXPECT_EQ(h.Call(y, yp, t, 0.0), DASSL_ILLEGAL_INPUT);
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(h.residuals, 0);
    EXPECT_NE(capture.all(stderr).find("The value of tout=0 is less than t=1"), std::string::npos);

    h.info[0] = 0;
    ASSERT_EQ(h.Call(y, yp, t, 2.0), DASSL_AT_TOUT);
    EXPECT_NEAR(y[0], std::exp(-1.0), 1e-5);
    capture.clear();
    const long before = h.residuals;
    EXPECT_EQ(h.Call(y, yp, t, 1.5), DASSL_ILLEGAL_INPUT);
    EXPECT_EQ(t, 2.0);
    EXPECT_EQ(h.residuals, before);
    EXPECT_NE(capture.all(stderr).find("The value of tout=1.5 is less than t=2"), std::string::npos);
}

TEST(DasslReturns, StopRequestEndsTheCall)
{
    DasslHarness* self = nullptr;
    DasslHarness h(2, [&self](double t, const double* y, const double* yp, double* d, int* flag) {
        Decay(t, y, yp, d, flag);
        if (t > 0.3) self->system()->stopRequest = 1;
    });
    self = &h;
    std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
    double t = 0.0;
    const int idid = h.Call(y, yp, t, 10.0);
    EXPECT_GE(idid, 0);
    EXPECT_EQ(h.info[0], -1);
    EXPECT_GT(t, 0.3);
    EXPECT_LT(t, 10.0);
}

// A decay whose check evaluations report a discontinuity (with the given flag) from td on.
DaeResidual ReportingDecay(double td, int answer)
{
    return [td, answer](double t, const double* y, const double* yp, double* d, int* flag) {
        Decay(t, y, yp, d, flag);
        if (*flag == 2 && t > td) *flag = answer;
    };
}

TEST(DasslInput, IntegerWorkHoldsTheLengthOfTheIterationMatrix)
{
    // lenpd: neq^2 for a dense matrix, (2 ml + mu + 1) neq for a banded one.
    struct Case {
        int n, ml, mu;
        int lenpd;
    };
    for (const Case c : {Case{2, -1, -1, 4}, Case{3, -1, -1, 9}, Case{4, 1, 0, 12}, Case{5, 1, 2, 25}}) {
        SCOPED_TRACE(c.n * 100 + c.ml * 10 + c.mu);
        const int n = c.n;
        DasslHarness h(
            n,
            [n](double, const double* y, const double* yp, double* d, int*) {
                for (int i = 0; i < n; ++i) d[i] = -y[i] - yp[i];
            },
            false, c.ml, c.mu);
        std::vector<double> y(c.n, 0.0), yp(c.n, 0.0);
        y[0] = 1.0;
        yp[0] = -1.0;
        double t = 0.0;
        ASSERT_EQ(h.Call(y, yp, t, 0.5), DASSL_AT_TOUT);
        EXPECT_EQ(h.iwork[15], c.lenpd);
        EXPECT_NEAR(y[0], std::exp(-0.5), 1e-4);
    }
}

TEST(DasslDiscontinuity, RestartCountsLastForTheProcess)
{
    // The count of steps since the last restart lives for the process: the first step of a
    // second run (after the first one ended) is already checked with flag 2, where the first step
    // of the process's first run takes the answer of its last corrector evaluation.
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        DasslHarness h(2, Decay);
        std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
        ASSERT_EQ(h.Run(y, yp, 0.0, {1.0}), DASSL_AT_TOUT);
        ZyrcallAtEnd(0);  // the first run ends
        if (fresh) solvers::dassl::ResetProcessStateForTesting();
        y = {1.0, 1.0};
        yp = {-1.0, -2.0};
        h.info[0] = 0;
        h.info[2] = 1;  // back after one step
        const long checks = h.checks;
        double t = 0.0;
        ASSERT_EQ(h.Call(y, yp, t, 1.0), DASSL_STEP);
        EXPECT_EQ(h.checks - checks, fresh ? 0 : 1);
    }
}

TEST(DasslDiscontinuity, MidStepDiscontinuityIsBracketedByAdjacentDoubles)
{
    // 7 (a flag without a rule of its own) is located like 3
    for (int answer : {3, 7}) {
        SCOPED_TRACE(answer);
        const double td = 0.3141592653589793;
        DasslHarness h(2, ReportingDecay(td, answer));
        std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
        double t = 0.0;
        int idid = 0;
        while ((idid = h.Call(y, yp, t, 1.0)) == DASSL_AT_TOUT && t < 1.0) {
        }
        ASSERT_EQ(idid, DASSL_DISCONTINUITY);
        EXPECT_LE(h.tleft, td);
        EXPECT_GT(t, td);
        EXPECT_EQ(std::nextafter(h.tleft, 1.0), t);
        EXPECT_NEAR(h.yleft[0], std::exp(-h.tleft), 1e-5);
        EXPECT_NEAR(y[1], std::exp(-2.0 * t), 1e-5);
    }
}

TEST(DasslDiscontinuity, NoDiscontinuityFlagsDoNotRestart)
{
    // 5, the linearization marker, means none
    DasslHarness h(2, ReportingDecay(0.1, 5));
    std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
    EXPECT_EQ(h.Run(y, yp, 0.0, {1.0}), DASSL_AT_TOUT);
    EXPECT_EQ(h.restarts, 0);
}

TEST(DasslDiscontinuity, BeyondToutIsReturnedByTheNextCallAtOnce)
{
    const double td = 0.5 + 1e-9;
    DasslHarness h(2, ReportingDecay(td, 3));
    std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
    double t = 0.0;
    ASSERT_EQ(h.Call(y, yp, t, 0.5), DASSL_AT_TOUT);
    EXPECT_EQ(t, 0.5);
    EXPECT_NEAR(y[0], std::exp(-0.5), 1e-5);
    const long before = h.residuals;
    ASSERT_EQ(h.Call(y, yp, t, 1.0), DASSL_DISCONTINUITY);
    EXPECT_EQ(h.residuals, before);  // no step: the located point is served from the history
    EXPECT_GT(t, td);
    EXPECT_EQ(std::nextafter(h.tleft, 1.0), t);
}

TEST(DasslDiscontinuity, TimeEventGivesTheEventTimeAndTheNextDouble)
{
    const double te = 0.25;
    DasslHarness* self = nullptr;
    DasslHarness h(2, [&self, te](double t, const double* y, const double* yp, double* d, int* flag) {
        Decay(t, y, yp, d, flag);
        if (*flag == 2 && t > te) {
            self->system()->discon->sharpPending = 1;
            self->system()->discon->sharpTime = te;
            *flag = DISCON_TIME_EVENT;
        }
    });
    self = &h;
    std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
    double t = 0.0;
    int idid = 0;
    while ((idid = h.Call(y, yp, t, 1.0)) == DASSL_AT_TOUT && t < 1.0) {
    }
    ASSERT_EQ(idid, DASSL_DISCONTINUITY);
    EXPECT_EQ(h.tleft, te);
    EXPECT_EQ(t, std::nextafter(te, 1.0));
}

TEST(DasslDiscontinuity, TwentyConsecutiveRestartsStopTheRun)
{
    ScopedCapture capture;
    DasslHarness h(2, ReportingDecay(-1.0, 3));
    std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
    EXPECT_THROW(h.Run(y, yp, 0.0, {1.0}), SimulationExit);
    EXPECT_EQ(h.restarts, 19);
    EXPECT_NE(capture.all(stderr).find("There have been 20 consecutive restarts."), std::string::npos);
}

TEST(DasslFailures, ResidualWithoutASolutionStopsAtTheSmallestStep)
{
    // From t = 0.5 on the residual is no number, or has no real solution (y^2 + 1 = 0): the
    // corrector fails at every step size, the step shrinks to the smallest one at t = 0.5 and
    // the call stops there with the corrector's status (a residual that is no number is a
    // corrector failure too, not an invalid weight), the state of the last accepted point and
    // the corrector's message, instead of taking steps that no longer move t.
    struct Case {
        const char* name;
        double (*beyond)(double y, double yp);
        int idid;
        const char* message;
    };
    const Case cases[] = {
        {"not a number", [](double, double) { return std::nan(""); }, DASSL_CORRECTOR_FAILED,
         "the corrector has failed to converge repeatedly"},
        {"no real solution", [](double y, double) { return y * y + 1.0; }, DASSL_CORRECTOR_FAILED,
         "the corrector has failed to converge repeatedly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        DasslHarness h(1, [&c](double t, const double* y, const double* yp, double* d, int*) {
            d[0] = t > 0.5 ? c.beyond(y[0], yp[0]) : -y[0] - yp[0];
        });
        std::vector<double> y{1.0}, yp{-1.0};
        double t = 0.0;
        EXPECT_EQ(h.Call(y, yp, t, 1.0), c.idid);
        EXPECT_LT(h.Steps(), 1000);
        EXPECT_LT(h.residuals, 2000);
        EXPECT_LE(t, 0.5);
        EXPECT_GT(t, 0.5 - 1e-6);
        EXPECT_NEAR(y[0], std::exp(-t), 1e-5);
        EXPECT_EQ(h.info[0], -1);
        EXPECT_NE(capture.all(stderr).find(c.message), std::string::npos) << capture.all(stderr);
        EXPECT_EQ(capture.all(stderr).find("invalid number"), std::string::npos) << capture.all(stderr);
    }
}

TEST(DasslFailures, AFailedFirstStepGivesBackTheStartingDerivatives)
{
    // y' = -y from t = 1, y = e^-1, y' = -e^-1; beyond t = 1 the residual fails every attempt of
    // the first step: no number (-7), a matrix of zeros (-8), or no number with a stop request
    // (the call ends after the first failed attempt). y and y' come back as they were at t = 1.
    struct Case {
        const char* name;
        int beyond;  // 0 no number, 1 zero residual, 2 no number and a stop request
        bool stops;
        int idid;
    };
    const Case cases[] = {
        {"corrector failure", 0, false, DASSL_CORRECTOR_FAILED},
        {"singular matrix", 1, false, DASSL_SINGULAR},
        {"stop request after a failed attempt", 2, true, 0},
    };
    const double y0 = std::exp(-1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        DasslHarness* self = nullptr;
        DasslHarness h(1, [&c, &self](double t, const double* y, const double* yp, double* d, int*) {
            if (t <= 1.0) {
                d[0] = -y[0] - yp[0];
                return;
            }
            if (c.beyond == 2) self->system()->stopRequest = 1;
            d[0] = c.beyond == 1 ? 0.0 : std::nan("");
        });
        self = &h;
        std::vector<double> y{y0}, yp{-y0};
        double t = 1.0;
        const int idid = h.Call(y, yp, t, 2.0);
        if (c.stops) {
            EXPECT_EQ(h.system()->stopRequest, 1);
        } else {
            EXPECT_EQ(idid, c.idid);
        }
        EXPECT_EQ(h.info[0], -1);
        EXPECT_EQ(t, 1.0);
        EXPECT_DOUBLE_EQ(y[0], y0);
        EXPECT_DOUBLE_EQ(yp[0], -y0);
    }
}

TEST(DasslCorrector, AlgebraicUnknownIsHeldToTheConvergenceTest)
{
    // y1' = 1 and 0 = y2 - beta y2 - sin(y1), so y2 = sin(t) / (1 - beta) exactly at every step
    // (y1 = t is integrated without error and y2 has no derivative of its own): the only error
    // of y2 at an accepted point is what the corrector left. The model's Jacobian column leaves
    // out the beta y2 term (it holds that term at its unperturbed value, as a column evaluator
    // that skips a weak dependency does), so the Newton iteration converges linearly at the
    // rate beta. The convergence test stops when its estimate rate / (1 - rate) |correction| of
    // what is left is 0.33 in the weighted RMS norm, so no component may be left further than
    // 0.33 sqrt(2) of its weight from the solution. A test that ignored the rate (stopping on a
    // correction of 0.33) would leave up to rate / (1 - rate) times as much, 2.3 times here.
    const double beta = 0.7;
    for (double tol : {1e-6, 1e-8}) {
        SCOPED_TRACE(tol);
        double held = 0.0;
        DasslHarness h(2, [beta, &held](double, const double* y, const double* yp, double* d, int*) {
            if (!isjacperturbation()) held = y[1];
            d[0] = 1.0 - yp[0];
            d[1] = y[1] - beta * held - std::sin(y[0]);
        });
        h.SetTolerances(tol, tol);
        std::vector<double> y{0.0, 0.0}, yp{1.0, 1.0 / (1.0 - beta)};
        double t = 0.0;
        h.info[2] = 1;  // return at every accepted step
        double worst = 0.0;
        while (t < 10.0) {
            ASSERT_GT(h.Call(y, yp, t, 10.0), 0);
            const double weight = tol * std::fabs(y[1]) + tol;
            worst = std::fmax(worst, std::fabs(y[1] - std::sin(t) / (1.0 - beta)) / weight);
        }
        EXPECT_LE(worst, 0.33 * std::sqrt(2.0) * 1.1);
    }
}

TEST(DasslWeights, ExcludedComponentsDoNotChooseTheSteps)
{
    // the same first component with a tame or a fast-oscillating second one; the second one still
    // takes part in the corrector's convergence test, so only the step choice is compared
    auto run = [](double amplitude, int excluded) {
        DasslHarness h(2, [amplitude](double t, const double* y, const double* yp, double* d, int*) {
            d[0] = -y[0] - yp[0];
            d[1] = amplitude * std::sin(300.0 * t) - y[1] - yp[1];
        });
        h.exclusion = {0, excluded};
        std::vector<double> y{1.0, 0.0}, yp{-1.0, 0.0};
        EXPECT_EQ(h.Run(y, yp, 0.0, {3.0}), DASSL_AT_TOUT);
        EXPECT_NEAR(y[0], std::exp(-3.0), 1e-4);
        return h.Steps();
    };
    const int tame = run(0.0, 1);
    const int wildExcluded = run(1e3, 1);
    const int wildCounted = run(1e3, 0);
    EXPECT_LT(wildExcluded, 1.5 * tame);
    EXPECT_GT(wildCounted, 4 * wildExcluded);
}

TEST(DasslWeights, LooseToleranceStillConvergesToTheTightLevel)
{
    // Robertson's conservation law holds to the corrector's 1e-5 level, not the loose 1e-3
    DasslHarness h(3, Plain(dae::RobertsonResidual));
    h.SetTolerances(1e-3, 1e-3);
    std::vector<double> y{1.0, 0.0, 0.0}, yp{-0.04, 0.04, 0.0};
    h.info[2] = 1;
    double t = 0.0;
    double worst = 0.0;
    while (t < 100.0) {
        ASSERT_GT(h.Call(y, yp, t, 100.0), 0);
        worst = std::fmax(worst, std::fabs(y[0] + y[1] + y[2] - 1.0));
    }
    EXPECT_LT(worst, 1e-5);
}

TEST(ColumnOps, RankOfSmallMatrices)
{
    CurrentSystem system;
    SparseMatrix* m = GetSparseMatrixPtr(3, 3, 0);
    ZeroSparseMatrix(m);
    EXPECT_EQ(DoColumnOps(m), 0);
    // a permutation matrix
    ZeroSparseMatrix(m);
    SetMatrixElement(m, 0, 2, 1.0);
    SetMatrixElement(m, 1, 0, 1.0);
    SetMatrixElement(m, 2, 1, 1.0);
    EXPECT_EQ(DoColumnOps(m), 3);
    // an all-zero middle column is moved last
    ZeroSparseMatrix(m);
    SetMatrixElement(m, 0, 0, 2.0);
    SetMatrixElement(m, 1, 2, 1.0);
    SetMatrixElement(m, 2, 2, 3.0);
    SetMatrixElement(m, 2, 0, 1.0);
    EXPECT_EQ(DoColumnOps(m), 2);
    EXPECT_EQ(m->pivot[2], 1);
    // the sparse matrix without a linear-analysis rank: ranked as dense
    SparseMatrix* s = GetSparseMatrixPtr(3, 3, 1);
    ZeroSparseMatrix(s);
    SetMatrixElement(s, 0, 0, 1.0);
    SetMatrixElement(s, 1, 0, 1.0);
    SetMatrixElement(s, 1, 1, 1.0);
    EXPECT_EQ(DoColumnOps(s), 2);
    FreeSparseMatrix(s);
    FreeSparseMatrix(m);
}

TEST(DasslSupport, SignTransferAndControllingComponent)
{
    struct Case {
        double a, b, expected;
    };
    // Fortran's SIGN: a negative zero counts as positive
    for (const Case c : {Case{2.0, -0.0, 2.0}, Case{-2.0, 0.0, 2.0}, Case{2.0, -1e-300, -2.0}, Case{-3.0, 5.0, 3.0}}) {
        double a = c.a, b = c.b;
        EXPECT_EQ(signtransfer(&a, &b), c.expected) << c.a << " " << c.b;
    }
    int n = 3, index = 0;
    double a[3] = {1.0, -4.0, 2.0}, w[3] = {1.0, 0.5, 1.0};
    StepControllingComponent(&n, a, w, &index);
    EXPECT_EQ(index, 2);  // |-4 * 0.5| = 2 ties with |2 * 1|: the first wins
    double zero[3] = {0.0, 0.0, 0.0};
    StepControllingComponent(&n, zero, w, &index);
    EXPECT_EQ(index, 1);
}

TEST(PseudoTime, FrozenUnknownGetsAUnitColumnNotAnInfiniteDiagonal)
{
    CurrentSystem system;
    SparseMatrix* m = GetSparseMatrixPtr(2, 2, 0);
    ZeroSparseMatrix(m);
    SetMatrixElement(m, 0, 0, 4.0);  // column 1 is zero
    int status[2] = {0, 3};
    double d[2] = {0, 0};
    AddPseudoTimeDiagonal(2, status, 0.5, d, m);
    EXPECT_EQ(d[0], 0.5);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(GetMatrixElement(m, 0, 0), 6.0);
    EXPECT_EQ(GetMatrixElement(m, 1, 1), 1.0);
    EXPECT_EQ(GetMatrixElement(m, 0, 1), 0.0);
    double rcond = 0.0, work[2];
    int info = 0;
    lucond(m->dense, 2, m->pivot, &rcond, work, &info);
    EXPECT_EQ(info, 0);
    EXPECT_GT(rcond, 0.1);
    FreeSparseMatrix(m);
}

TEST(PseudoTime, FrozenUnknownGetsNoCorrection)
{
    // Status {3, 0}, column 0 all zero, M(0,1) = 2, M(1,1) = 3, dt = 1: unknown 0 is frozen and
    // unknown 1 alone solves (3 + 1/dt) x1 = b1, so b = (0, 1) gives x = (0, 1/4).
    CurrentSystem system;
    for (int sparse : {0, 1}) {
        SCOPED_TRACE(sparse);
        SparseMatrix* m = GetSparseMatrixPtr(2, 2, sparse);
        ZeroSparseMatrix(m);
        SetMatrixElement(m, 0, 1, 2.0);
        SetMatrixElement(m, 1, 1, 3.0);
        int status[2] = {3, 0};
        double d[2] = {0, 0};
        AddPseudoTimeDiagonal(2, status, 1.0, d, m);
        EXPECT_EQ(d[0], 0.0);
        EXPECT_EQ(d[1], 1.0);
        EXPECT_EQ(GetMatrixElement(m, 0, 0), 1.0);
        EXPECT_EQ(GetMatrixElement(m, 0, 1), 0.0);
        EXPECT_EQ(GetMatrixElement(m, 1, 0), 0.0);
        EXPECT_EQ(GetMatrixElement(m, 1, 1), 4.0);
        int n = 2, info = 0;
        std::vector<int> iwork(21, 0);
        iwork[3] = 2;
        std::vector<double> rwork(40, 0.0);
        if (sparse)
            SparseLUFactor(m, &info);
        else
            lufact(m->dense, &n, m->pivot, &info);
        ASSERT_EQ(info, 0);
        double b[2] = {0.0, 1.0};
        ddaslv(m, &n, b, iwork.data(), rwork.data());
        EXPECT_EQ(b[0], 0.0);
        EXPECT_EQ(b[1], 0.25);
        FreeSparseMatrix(m);
    }
}

double TenthInterval() { return 0.1; }

std::vector<double>& OutputTimes()
{
    static std::vector<double> times;
    return times;
}

int RecordOutput(ZYRSystem*, double t, double*, double*, int*)
{
    OutputTimes().push_back(t);
    return 0;
}

TEST(StepSamples, OutputsBeforeTheSampleAndOneLateWarningPerProcess)
{
    solvers::dassl::ResetLateDisconCountForTesting();
    ScopedCapture capture;
    DaeServices services{};
    services.commInterval = TenthInterval;
    // Two runs, each on a system of its own that ends (at-end registry and all) before the next
    // starts, and each with two late discontinuities.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::pair<double, int>> evaluations;
        DasslHarness h(2, [&evaluations](double t, const double*, const double*, double* d, int* flag) {
            evaluations.emplace_back(t, *flag);
            d[0] = d[1] = 0.0;
            if (*flag == 2) *flag = 3;  // a discontinuity shows at the end only after the sample
        });
        SetDaeServices(&services);  // after the harness, whose system fixture installs the run's
        h.system()->outputAfterStep = RecordOutput;
        OutputTimes().clear();
        int n = 2, kold = 1;
        std::vector<double> phi(12, 0.0), psi(6, 0.5), yw(2), ypw(2), delta(2);
        phi[0] = 1.0;
        phi[1] = 2.0;
        for (int pass = 0; pass < 2; ++pass) {
            double tbase = 0.5, tend = 0.5, tprint = 0.1 + pass;
            h.system()->discon->earliestSampleTime = 0.35;
            evaluations.clear();
            DAESamplesInStep(h.system(), &tbase, &tend, &n, &kold, yw.data(), ypw.data(), delta.data(), phi.data(),
                             psi.data(), &tprint);
            ASSERT_EQ(evaluations.size(), 2u);
            EXPECT_EQ(evaluations[0], std::make_pair(0.35, 1));
            EXPECT_EQ(evaluations[1], std::make_pair(0.5, 2));
            EXPECT_EQ(yw[1], 2.0);
        }
        ASSERT_EQ(OutputTimes().size(), 3u);
        EXPECT_NEAR(OutputTimes()[2], 0.3, 1e-15);
        if (run == 0) {
            const std::string text = capture.all(stderr);
            EXPECT_NE(text.find("Be careful!\nA discontinuity has been registered too late.\n"
                                "No discontinuities were registered in the step\n"
                                "but one was registered after a sample was taken\nat time 0.35\n"
                                "This message will only be printed once.\n"),
                      std::string::npos)
                << text;
        }
    }
    SetDaeServices(nullptr);
    // every late discontinuity is counted; only the first of the process is told
    EXPECT_EQ(solvers::dassl::LateDisconCount(), 4);
    const std::string text = capture.all(stderr);
    EXPECT_EQ(text.find("Be careful!"), text.rfind("Be careful!")) << text;
}

// An analysis grid from t0 = 1e7 with a step of 1e-10, below the resolution of the time there
// (1e7 + 1e-10 == 1e7): advancing it leaves its time where it is.
struct StuckGrid {
    static double& Next()
    {
        static double next;
        return next;
    }
    static std::vector<double>& Jobs()
    {
        static std::vector<double> jobs;
        return jobs;
    }
    static int Active() { return 1; }
    static int Due(double t) { return t >= Next() ? 1 : 0; }
    static double GetNext() { return Next(); }
    static double Advance() { return Next() += 1e-10; }
    static double End() { return 2e7; }
    static void Job(int, ZYRSystem*, int, double t, double*, double*) { Jobs().push_back(t); }
    static IntegratorServices Services()
    {
        IntegratorServices s{};
        s.alaIsActive = Active;
        s.alaIsTimeDue = Due;
        s.alaGetNextTime = GetNext;
        s.alaAdvanceTime = Advance;
        s.alaGetEndTime = End;
        s.alaDoJob = Job;
        return s;
    }
};

TEST(StepAnalysisJobs, AGridThatStopsMovingEndsTheScheduledJobs)
{
    // The jobs below the end of each step, and those below a sample inside a step: one job at
    // the grid time, then the loop ends, where it would take a job at the same time for ever.
    const IntegratorServices services = StuckGrid::Services();
    {
        DasslHarness h(2, Decay);
        h.system()->integratorServices = &services;
        StuckGrid::Next() = 1e7 + 1e-10;
        ASSERT_EQ(StuckGrid::Next(), 1e7);
        StuckGrid::Jobs().clear();
        std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
        ASSERT_EQ(h.Run(y, yp, 1e7, {1e7 + 1.0}), DASSL_AT_TOUT);
        EXPECT_NEAR(y[0], std::exp(-1.0), 1e-4);
        ASSERT_FALSE(StuckGrid::Jobs().empty());
        // one job per accepted step at most, each at the grid time
        EXPECT_LE(static_cast<long>(StuckGrid::Jobs().size()), h.TotalSteps());
        for (double t : StuckGrid::Jobs()) EXPECT_EQ(t, 1e7);
    }
    {
        DasslHarness h(2, [](double, const double*, const double*, double* d, int*) { d[0] = d[1] = 0.0; });
        h.system()->integratorServices = &services;
        StuckGrid::Next() = 1e7;
        StuckGrid::Jobs().clear();
        double tprint = 1e7 + 1.0;
        SamplesInStep(h, 1e7 + 0.5, 1e7 + 0.25, &tprint);
        EXPECT_EQ(StuckGrid::Jobs(), std::vector<double>{1e7});
    }
}

TEST(StepSamples, APrintTimeAtANegativeSampleIsNotWrittenBeforeIt)
{
    // Print times every 0.1 from tprint; the sample at ts. The outputs before the sample stop
    // short of a print time equal to it (below it by less than a relative 1e-12), whatever the
    // sign of ts: that one is written after the sample.
    struct Case {
        double ts, tprint;
        std::vector<double> written;
    };
    const Case cases[] = {{-1.0, -1.0, {}},   {-1.0, -1.2, {-1.2, -1.1}},
                          {-50.0, -50.0, {}}, {-50.0 * (1.0 - 5e-13), -50.0, {}},
                          {1.0, 1.0, {}},     {1.0, 0.8, {0.8, 0.9}}};
    DaeServices services{};
    services.commInterval = TenthInterval;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ts);
        DasslHarness h(2, [](double, const double*, const double*, double* d, int*) { d[0] = d[1] = 0.0; });
        SetDaeServices(&services);
        h.system()->outputAfterStep = RecordOutput;
        OutputTimes().clear();
        double tprint = c.tprint;
        SamplesInStep(h, c.ts + 0.5, c.ts, &tprint);
        ASSERT_EQ(OutputTimes().size(), c.written.size());
        for (size_t i = 0; i < c.written.size(); ++i) EXPECT_NEAR(OutputTimes()[i], c.written[i], 1e-12);
        EXPECT_GE(tprint, c.ts * (c.ts < 0 ? 1.0 + 1e-12 : 1.0 - 1e-12));
    }
    SetDaeServices(nullptr);
}

TEST(StepSamples, ManyPrintTimesInOneStepLieOnTheGrid)
{
    // Print times every 0.1 from the first one due, all before one sample in one long step: each
    // is origin + k 0.1 (one product), so the multiples of 0.5 come out as the exact decimals,
    // where adding 0.1 again and again gives 1.5000000000000002 for 1.5 from 0.
    struct Case {
        double origin, ts;
        int count;  // print times written before the sample
    };
    const Case cases[] = {{0.0, 3.05, 31}, {-1.5, 1.55, 31}, {1000.0, 1002.05, 21}};
    DaeServices services{};
    services.commInterval = TenthInterval;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        DasslHarness h(2, [](double, const double*, const double*, double* d, int*) { d[0] = d[1] = 0.0; });
        SetDaeServices(&services);
        h.system()->outputAfterStep = RecordOutput;
        OutputTimes().clear();
        double tprint = c.origin;
        SamplesInStep(h, c.ts + 0.5, c.ts, &tprint);
        ASSERT_EQ(OutputTimes().size(), static_cast<size_t>(c.count));
        for (int k = 0; k < c.count; ++k) EXPECT_EQ(OutputTimes()[k], c.origin + k * 0.1) << k;
        // every fifth print time is an exact decimal, a multiple of 0.5 from the origin
        for (int k = 0; k < c.count; k += 5) EXPECT_EQ(OutputTimes()[k], c.origin + 0.5 * (k / 5)) << k;
        // the print time left due is the next one on the grid
        EXPECT_EQ(tprint, c.origin + c.count * 0.1);
    }
    SetDaeServices(nullptr);
}

double TinyInterval() { return 1e-10; }

TEST(StepSamples, APrintGridThatStopsMovingIsWrittenOnceAndTheSampleTaken)
{
    // Print times from 1e7 every 1e-10, below the resolution of the time there (1e7 + 1e-10 ==
    // 1e7), and a sample at 1e7 + 1: the pass writes the print time once and takes the sample,
    // where it would write 1e7 for ever.
    ASSERT_EQ(1e7 + 1e-10, 1e7);
    DaeServices services{};
    services.commInterval = TinyInterval;
    std::vector<std::pair<double, int>> evaluations;
    DasslHarness h(2, [&evaluations](double t, const double*, const double*, double* d, int* flag) {
        evaluations.emplace_back(t, *flag);
        d[0] = d[1] = 0.0;
    });
    SetDaeServices(&services);
    h.system()->outputAfterStep = RecordOutput;
    OutputTimes().clear();
    double tprint = 1e7;
    SamplesInStep(h, 1e7 + 2.0, 1e7 + 1.0, &tprint);
    SetDaeServices(nullptr);
    EXPECT_EQ(OutputTimes(), std::vector<double>{1e7});
    ASSERT_EQ(evaluations.size(), 2u);
    EXPECT_EQ(evaluations[0], std::make_pair(1e7 + 1.0, 1));
    EXPECT_EQ(evaluations[1], std::make_pair(1e7 + 2.0, 2));
}

struct HeldSample {
    double t, held;
};

std::vector<HeldSample>& HeldSamples()
{
    static std::vector<HeldSample> samples;
    return samples;
}

// y' = -y with a sampler that holds y at every multiple of 0.3 (the discontinuity protocol of a
// model: the evaluation time, the mode from the flag, the check's answer from the record).
void SampledDecay(double t, const double* y, const double* yp, double* d, int* flag)
{
    static double last = 0.0;
    if (HeldSamples().empty()) last = 0.0;
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    double next = last + 0.3;
    if (RequestSampleTime(&next)) {
        HeldSamples().push_back({t, y[0]});
        last = next;
    }
    d[0] = -y[0] - yp[0];
    if (*flag == 2) *flag = GetDisconState();
}

TEST(StepSamples, DirectCallWithoutAPositiveIntervalTakesItsSamplesWithoutOutputs)
{
    // A direct ddassl call whose run has no positive communication interval (none at all, 0 as
    // on a system that no run driver started, or a negative one): the samples that the model
    // requests inside the steps are taken at their times from the interpolant, y = exp(-t), and
    // nothing is written before them, since there is no print grid to write on.
    struct Case {
        const char* name;
        bool services;
        double interval;
    };
    const Case cases[] = {{"no services", false, 0.0}, {"interval 0", true, 0.0}, {"negative interval", true, -0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        HeldSamples().clear();
        DasslHarness h(1, SampledDecay);
        if (!c.services) SetDaeServices(nullptr);
        h.system()->commInterval = c.interval;
        h.system()->outputAfterStep = RecordOutput;
        OutputTimes().clear();
        h.SetTolerances(1e-9, 1e-9);
        h.info[3] = 1;  // no step beyond tout: the samples are those of [0, 1]
        h.rwork[0] = 1.0;
        std::vector<double> y{1.0}, yp{-1.0};
        double t = 0.0;
        EXPECT_EQ(h.Call(y, yp, t, 1.0), DASSL_AT_TOUT) << capture.all(stderr);
        ASSERT_EQ(HeldSamples().size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(HeldSamples()[k].t, 0.3 * static_cast<double>(k + 1));
            EXPECT_NEAR(HeldSamples()[k].held, std::exp(-HeldSamples()[k].t), 1e-6);
        }
        EXPECT_TRUE(OutputTimes().empty());
        EXPECT_NEAR(y[0], std::exp(-1.0), 1e-6);
    }
}

// A difference increment lost in an order-1 row (see ExpectLostIncrementSolved), on the dense,
// sparse and banded matrices: the banded road stopped with IDID -8 from ATOL 1e-8; the dense and
// sparse roads, which rebuild a singular matrix, must go on solving it.
TEST(DasslJacobian, AnIncrementLostInAnOrderOneRowLeavesTheMatrixRegular)
{
    for (const int road : {0, 1, 2}) {
        SCOPED_TRACE(road == 0 ? "dense" : road == 1 ? "sparse" : "banded");
        zyr::test::ExpectLostIncrementSolved(
            [road](const auto& residual, double atol, std::vector<double>& y, std::vector<double>& yp, double& t) {
                DasslHarness h(5, residual, road == 1, road == 2 ? 4 : -1, road == 2 ? 4 : -1);
                h.SetTolerances(1e-6, atol);
                return h.Call(y, yp, t, 1.0);
            });
    }
}

// An unknown decaying within its step of 0 under a square root (see ExpectDecayedRootSolved), on
// the dense, sparse and banded matrices, the first two with the linear analysis' rebuild of a
// singular matrix (the run layer's) and with the integrator's own: the banded refit's error-weight
// step and the rebuilds' central differences took y5 below 0 (NaN columns, IDID -7 or -8 near t = 4).
TEST(DasslJacobian, AnUnknownNearZeroIsNotSteppedAcrossIt)
{
    for (const int road : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(road == 0   ? "dense"
                     : road == 1 ? "sparse"
                     : road == 2 ? "banded"
                     : road == 3 ? "dense, own rebuild"
                                 : "sparse, own rebuild");
        zyr::test::ExpectDecayedRootSolved(
            [road](const auto& residual, double atol, std::vector<double>& y, std::vector<double>& yp, double& t) {
                const bool sparse = road == 1 || road == 4;
                DasslHarness h(7, residual, sparse, road == 2 ? 6 : -1, road == 2 ? 6 : -1);
                const DaeServices none{};
                if (road >= 3) SetDaeServices(&none);
                h.SetTolerances(1e-6, atol);
                int idid = h.Call(y, yp, t, 10.0);
                for (int calls = 1; idid == -1 && calls < 50; ++calls) {
                    h.info[0] = 1;
                    idid = h.Call(y, yp, t, 10.0);
                }
                if (road >= 3) SetDaeServices(nullptr);
                return idid;
            });
    }
}

}  // namespace
}  // namespace zyr::test
