// DASKR's step: discontinuities reported at checks of accepted points are located to adjacent
// doubles, held back beyond TOUT and delivered once, time events are returned just above their
// time, every evaluation inside iterations carries the iteration flag, and consecutive restarts
// are counted to their limit.
#include <gtest/gtest.h>

#include <cmath>

#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "solvers/dassl/dassl.h"
#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {
namespace {

constexpr double kTe = 0.3;

// y' = 1 before the switch, 2 after it; a check past kTe reports `answer` until a free
// evaluation (flag 0, the drivers' restart) past kTe switches the branch.
struct Switch {
    int answer = 3;
    bool passed = false;
    DaskrResidualFn Fn()
    {
        return [this](double t, const double* y, const double* yp, double* d, int* flag) {
            if (*flag == 0 && t > kTe) passed = true;
            d[0] = (passed ? 2.0 : 1.0) - yp[0];
            d[1] = y[1] - y[0];  // an algebraic copy
            if (*flag == 2 && !passed && t > kTe) *flag = answer;
        };
    }
};

TEST(DaskrStep, ReportedDiscontinuityIsLocatedToAdjacentDoubles)
{
    // 3 and any other unknown answer (7) are located by bisection; 4 is taken at the point.
    for (int answer : {3, 7}) {
        Switch sw;
        sw.answer = answer;
        DaskrHarness h(2, sw.Fn());
        std::vector<double> y = {0.0, 0.0}, yp = {1.0, 1.0};
        double t = 0.0;
        int id = 0;
        while ((id = h.Call(y, yp, t, 1.0)) == 1) {
        }
        ASSERT_EQ(id, 4) << answer;
        EXPECT_LE(h.tleft, kTe);
        EXPECT_GT(t, kTe);
        EXPECT_EQ(t, std::nextafter(h.tleft, 1.0)) << answer;
        EXPECT_NEAR(h.yleft[0], h.tleft, 1e-10);
        EXPECT_NEAR(h.ypleft[0], 1.0, 1e-8);
    }
}

TEST(DaskrStep, DiscontinuityBeyondToutIsHeldBackAndDeliveredOnce)
{
    Switch sw;
    DaskrHarness h(2, sw.Fn());
    h.rwork[1] = 0.05;  // HMAX: the step that finds it ends well before 1
    h.info[6] = 1;
    std::vector<double> y = {0.0, 0.0}, yp = {1.0, 1.0};
    double t = 0.0;
    double tout = std::nextafter(kTe, 0.0) - 1e-9;
    int id = 0;
    while ((id = h.Call(y, yp, t, tout)) == 1) {
    }
    // the step that found it reaches past kTe, the call returns at TOUT
    ASSERT_EQ(id, 3);
    EXPECT_EQ(t, tout);
    EXPECT_GT(h.rwork[3], kTe);  // TN
    const int steps = h.Steps();
    ASSERT_EQ(h.Call(y, yp, t, 1.0), 4);  // at once
    EXPECT_EQ(h.Steps(), steps);
    EXPECT_GT(t, kTe);
    EXPECT_LE(h.tleft, kTe);
    EXPECT_EQ(t, std::nextafter(h.tleft, 1.0));
    EXPECT_NEAR(h.yleft[0], h.tleft, 1e-9);
    // A caller that continues (INFO(1) = 1) does not get the same discontinuity again.
    sw.passed = true;
    h.info[0] = 1;
    ASSERT_EQ(h.Call(y, yp, t, 1.0), 3);
    EXPECT_EQ(t, 1.0);
}

TEST(DaskrStep, TimeEventIsReturnedJustAboveItsTime)
{
    static bool passed;
    passed = false;
    DaskrHarness h(1, [](double t, const double*, const double* yp, double* d, int* flag) {
        const double te = 0.35;
        SetEvalTime(t);
        const int mode = *flag;
        SetDisconModeAndState(&mode);
        if (GetDisconMode() == DISCON_MODE_FREE && t >= te) passed = true;
        if (!passed) ScheduleTimeDiscon(&te);
        d[0] = (passed ? -1.0 : 1.0) - yp[0];
        if (*flag == 2) *flag = GetDisconState();
    });
    std::vector<double> y = {0.0}, yp = {1.0};
    ASSERT_EQ(h.Run(y, yp, 0.0, {1.0}), 3);
    ASSERT_EQ(h.restarts, 1);
    EXPECT_EQ(h.tleft, 0.35);
    EXPECT_EQ(h.restartTimes[0], std::nextafter(0.35, 1.0));
    EXPECT_NEAR(y[0], 0.35 - 0.65, 1e-8);
}

TEST(DaskrStep, IterationEvaluationsCarryTheIterationFlag)
{
    // After a located discontinuity the model's last answer is 3; the residuals of the next
    // iterations (banded matrix, Krylov products, initial conditions) must still say 1.
    for (Method m : {Method::kBanded, Method::kKrylov}) {
        Switch sw;
        DaskrHarness h(2, sw.Fn(), m, 1, 1);
        std::vector<double> y = {0.0, 0.0}, yp = {1.0, 1.0};
        ASSERT_EQ(h.Run(y, yp, 0.0, {1.0}), 3) << static_cast<int>(m);
        EXPECT_EQ(h.restarts, 1);
        for (int f : h.flagsSeen) EXPECT_TRUE(f == 0 || f == 1 || f == 2) << f;
        EXPECT_NEAR(y[0], kTe + 2.0 * (1.0 - kTe), 1e-6);
    }
}

TEST(DaskrStep, TwentyConsecutiveRestartsStopTheRun)
{
    // A model that reports a discontinuity at every check: each restart is followed by one
    // unchecked step and one checked step.
    DaskrHarness h(1, [](double, const double*, const double* yp, double* d, int* flag) {
        d[0] = 1.0 - yp[0];
        if (*flag == 2) *flag = 4;
    });
    std::vector<double> y = {0.0}, yp = {1.0};
    ScopedCapture capture;
    EXPECT_THROW(h.Run(y, yp, 0.0, {1.0}), zyr::runtime::SimulationExit);
    EXPECT_EQ(h.restarts, 19);
    EXPECT_NE(capture.all().find("There have been 20 consecutive restarts."), std::string::npos);
    EXPECT_EQ(h.system()->forcedStateUpdate, 1);
}

// One step of DDSTP called directly with its published argument list on the arrays that a first
// DASKR call left (the positions of the driver's layout: DELTA from RWORK(61), E, WT, PHI, then
// the matrix), with the weights and smallest step the driver computes before a step.
struct DirectStep {
    static constexpr int n = 2;
    DaskrHarness h{n, [](double, const double* y, const double* yp, double* d, int*) {
                       d[0] = yp[0] + y[0];
                       d[1] = yp[1] + 2.0 * y[1];
                   }};
    double tn = 0.0, tout = 1.0, tdisc = 1e30;
    int idid = 0;

    DirectStep()
    {
        std::vector<double> y = {1.0, 2.0}, yp = {-1.0, -4.0};
        double t = 0.0;
        h.info[2] = 1;  // return after every step
        EXPECT_EQ(h.Call(y, yp, t, tout), 1);
        tn = t;
    }

    void Step(DaskrNlsFunc nls, int ntype, std::vector<double>& y, std::vector<double>& yp)
    {
        double* rw = h.rwork.data();
        int* iw = h.iwork.data();
        double* delta = rw + 60;
        double* e = delta + n;
        double* wt = e + n;
        double* phi = wt + n;
        double* wm = phi + 6 * n;
        int neq = n, iwt = 0, ier = 0;
        DDAWTS(&neq, &iwt, h.rtol.data(), h.atol.data(), phi, wt);
        DINVWT(&neq, wt, &ier);
        double hmin = DaeSmallestStep(rw[8], tn, tout, rw[52]);
        double hh = rw[2];
        int jstart = h.info[0], jflg = 0, nonneg = 0;
        DDSTP(h.system(), &tn, y.data(), yp.data(), &neq, nullptr, DJPSOL, &hh, wt, wt, &jstart, &idid, h.rpar.data(),
              h.ipar.data(), phi, delta, delta, e, wm, iw, rw + 20, rw + 26, rw + 32, rw + 38, rw + 44, rw + 4, rw + 5,
              rw + 6, rw + 7, &hmin, rw + 8, rw + 9, rw + 10, rw + 11, rw + 12, iw + 5, iw + 4, &jflg, iw + 6, iw + 7,
              iw + 8, &nonneg, &ntype, nls, &tdisc, &h.hmin, &h.hmax, h.orders, &tout, &h.tleft, h.yleft.data(),
              h.ypleft.data());
    }
};

TEST(DaskrStep, DdstpCalledDirectlyTakesTheDriversStep)
{
    // The second step by the driver, and by DDSTP called directly: the same point to the bit.
    DirectStep byDriver, direct;
    std::vector<double> y = {0.0, 0.0}, yp = {0.0, 0.0};
    double t = byDriver.tn;
    ASSERT_EQ(byDriver.h.Call(y, yp, t, byDriver.tout), 1);
    std::vector<double> y2(2), yp2(2);
    direct.Step(DNEDD, 0, y2, yp2);
    EXPECT_EQ(direct.idid, 1);
    EXPECT_EQ(direct.tn, t);
    EXPECT_EQ(y2, y);
    EXPECT_EQ(yp2, yp);
    EXPECT_EQ(direct.h.iwork[10], byDriver.h.iwork[10]);  // NST
    EXPECT_NEAR(y2[0], std::exp(-t), 1e-5);
    EXPECT_NEAR(y2[1], 2.0 * std::exp(-2.0 * t), 1e-5);

    // The direct nonlinear solver handed the Krylov method's systems (NTYPE 1): the step gives up
    // at once with IDID -15, at the last accepted point.
    DirectStep refused;
    const double before = refused.tn;
    refused.Step(DNEDD, 1, y2, yp2);
    EXPECT_EQ(refused.idid, -15);
    EXPECT_EQ(refused.tn, before);
    EXPECT_NEAR(y2[0], std::exp(-before), 1e-5);
}

TEST(DaskrStep, FailedFirstStepGivesBackTheStartingPoint)
{
    // F = 2 - y' up to t = 0 and NaN beyond: every try of the first step fails, and the call gives
    // up with Y and Y' interpolated at T with the order of the step (1): Y = PHI(1) = 1 and
    // Y' = PHI(2)/PSI(1) = 2, the values it started from.
    DaskrHarness h(1, [](double t, const double*, const double* yp, double* d, int*) {
        d[0] = t > 0.0 ? std::nan("") : 2.0 - yp[0];
    });
    std::vector<double> y = {1.0}, yp = {2.0};
    double t = 0.0;
    ScopedCapture capture;
    EXPECT_LT(h.Call(y, yp, t, 1.0), 0);
    EXPECT_EQ(h.info[0], -1);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(yp[0], 2.0);
}

TEST(DaskrStep, BisectionLeavesTheEvaluationTimeAlone)
{
    // The bisection evaluates the model at its trial points without setting the evaluation time
    // (which would also clear the scheduled-event marks): every check of an accepted or trial
    // point sees the time that was set before the call.
    Switch sw;
    DaskrResidualFn inner = sw.Fn();
    std::vector<double> seen;
    int trials = 0;
    DaskrHarness h(2, [&](double t, const double* y, const double* yp, double* d, int* flag) {
        if (*flag == 2) {
            seen.push_back(GetEvalTime());
            if (t > 0.0 && t < 1.0 && std::fabs(t - kTe) < 0.1) ++trials;
        }
        inner(t, y, yp, d, flag);
    });
    SetEvalTime(-7.0);
    std::vector<double> y = {0.0, 0.0}, yp = {1.0, 1.0};
    double t = 0.0;
    int id = 0;
    while ((id = h.Call(y, yp, t, 1.0)) == 1) {
    }
    ASSERT_EQ(id, 4);
    EXPECT_GT(trials, 10);  // the bisection ran
    for (double e : seen) EXPECT_EQ(e, -7.0);
}

// A state event in either direction of time: y' = -r y with r = 1 until y passes 1.5, then 2 (the
// check reports 3 there, the drivers' restart switches r), y1 = 2 y0 algebraic, from y(0) = 1 to
// TOUT = -1 and, mirrored, y' = r y to TOUT = 1. Backwards the bisection stopped before its first
// trial (its end test took XOLD > X for an empty bracket) and returned the step's ends as the
// event (tleft -0.4014, restart -0.4669, y(-1) = 4.6324 for 4.926037). The event lies at
// -+ln 1.5 and y(+-1) = 1.5 e^(2 (1 - ln 1.5)); each road, RTOL 1e-6 and 1e-8.
TEST(DaskrStep, AStateEventIsLocatedInEitherDirectionOfTime)
{
    const double te = std::log(1.5);
    const double yend = 1.5 * std::exp(2.0 * (1.0 - te));
    for (const double dir : {-1.0, 1.0})
        for (const Method m : {Method::kDense, Method::kBanded, Method::kKrylov})
            for (const double tol : {1e-6, 1e-8}) {
                SCOPED_TRACE(testing::Message()
                             << "direction " << dir << ", road " << static_cast<int>(m) << ", tolerance " << tol);
                bool passed = false;
                DaskrHarness h(
                    2,
                    [&passed, dir](double, const double* y, const double* yp, double* d, int* flag) {
                        const bool beyond = y[0] > 1.5;
                        if (*flag == 0 && beyond) passed = true;
                        d[0] = dir * (passed ? 2.0 : 1.0) * y[0] - yp[0];
                        d[1] = y[1] - 2.0 * y[0];
                        if (*flag == 2 && !passed && beyond) *flag = 3;
                    },
                    m, 1, 1);
                h.SetTolerances(tol, tol);
                std::vector<double> y{1.0, 2.0}, yp{dir, 2.0 * dir};
                double t = 0.0;
                int events = 0;
                double tleft = 0.0, restart = 0.0;
                for (int call = 0; call < 20; ++call) {
                    const int id = h.Call(y, yp, t, dir);
                    if (id != 4) break;
                    ++events;
                    tleft = h.tleft;
                    restart = t;
                    int flag = 0;
                    std::vector<double> d(2);
                    h.system()->residual(h.system(), t, y.data(), yp.data(), d.data(), &flag);
                    h.info[0] = 0;
                }
                EXPECT_EQ(h.idid, 3);
                EXPECT_EQ(t, dir);
                EXPECT_EQ(events, 1);
                EXPECT_NEAR(tleft, dir * te, 1e-5);
                EXPECT_NEAR(restart, dir * te, 1e-5);
                EXPECT_LE(std::fabs(restart - tleft), 1e-9);
                EXPECT_NEAR(y[0], yend, 1e-4 * yend);
                EXPECT_NEAR(y[1], 2.0 * yend, 2e-4 * yend);
            }
}

}  // namespace
}  // namespace zyr::test
