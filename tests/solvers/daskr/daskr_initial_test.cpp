// DASKR's initial-condition calculation on CHEMAKZO started from y6 = 0 and y' = 0: the algebraic
// unknown must satisfy its equation y6 = Ks y1 y4 and the derivatives the kinetics at y0, by the
// direct and the Krylov method; the line-search options and the printing levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {
namespace {

constexpr double kKs = 115.83;

struct IcOutcome {
    int idid;
    std::vector<double> y, yp;
    std::string messages;
};

// One call from t = 0 towards 1 with the harness as set: its outcome and messages.
IcOutcome CallOnce(DaskrHarness& h, std::vector<double> y, std::vector<double> yp)
{
    double t = 0.0;
    ScopedCapture capture;
    IcOutcome out;
    out.idid = h.Call(y, yp, t, 1.0);
    out.y = y;
    out.yp = yp;
    out.messages = capture.all();
    return out;
}

IcOutcome Consistent(Method m, int lsoff = -1, int printing = 0)
{
    dae::Problem p = dae::Chemakzo();
    DaskrHarness h(p.n, PlainResidual(p.residual), m, 5, 5);
    h.SetTolerances(1e-8, 1e-8);
    h.info[10] = 1;  // algebraic Y and differential Y' from differential Y
    h.info[13] = 1;  // return after the calculation
    h.info[17] = printing;
    for (int i = 0; i < 6; ++i) h.iwork[40 + i] = i < 5 ? 1 : -1;
    if (lsoff >= 0) {
        h.info[16] = 1;
        h.iwork[31] = 5;
        h.iwork[32] = 6;
        h.iwork[33] = 5;
        h.iwork[34] = lsoff;
        h.rwork[13] = std::pow(2.220446049250313e-16, 0.6667);
        h.rwork[14] = 0.01;
    }
    std::vector<double> y = p.y0;
    y[5] = 0.0;
    return CallOnce(h, y, std::vector<double>(6, 0.0));
}

TEST(DaskrInitialConditions, ChemakzoBecomesConsistent)
{
    const dae::Problem p = dae::Chemakzo();
    for (Method m : {Method::kDense, Method::kKrylov}) {
        const IcOutcome r = Consistent(m);
        ASSERT_EQ(r.idid, 4) << static_cast<int>(m);
        // differential unknowns untouched
        for (int i = 0; i < 5; ++i) EXPECT_EQ(r.y[i], p.y0[i]) << i;
        // The equilibrium and the kinetics at y0, to the last Newton step's bound EPCONI = 0.0033
        // in the weighted norm: 0.0033 wt for y6, 0.0033 wt / h0 for the derivatives (h0 = 1e-3).
        const double wt6 = 1e-8 * r.y[5] + 1e-8;
        EXPECT_NEAR(r.y[5], kKs * r.y[0] * r.y[3], 0.0033 * wt6 * std::sqrt(6.0));
        for (int i = 0; i < 5; ++i) {
            const double wt = 1e-8 * std::fabs(p.y0[i]) + 1e-8;
            EXPECT_NEAR(r.yp[i], p.yp0[i], 0.0033 * wt * 1e3 * std::sqrt(6.0)) << i;
        }
    }
}

TEST(DaskrInitialConditions, LineSearchOptionsAndPrintingLevels)
{
    struct Case {
        int lsoff;
        int printing;
        const char* expected;  // a text that must appear, or null for none at all
    };
    const Case cases[] = {
        {0, 0, nullptr}, {0, 1, "Leaving Linesearch algorithm"}, {0, 2, "Min. Lambda="}, {1, 2, "PNRM="}};
    for (const Case& c : cases) {
        const IcOutcome r = Consistent(Method::kDense, c.lsoff, c.printing);
        ASSERT_EQ(r.idid, 4) << c.lsoff << c.printing;
        EXPECT_NEAR(r.y[5], kKs * r.y[0] * r.y[3], 1e-9);
        if (!c.expected) {
            EXPECT_EQ(r.messages, "");
        } else {
            EXPECT_NE(r.messages.find(c.expected), std::string::npos) << c.lsoff << c.printing;
        }
        if (c.lsoff == 1) {
            EXPECT_EQ(r.messages.find("Min. Lambda="), std::string::npos);
        }
        if (c.printing == 1) {
            EXPECT_EQ(r.messages.find("PNRM="), std::string::npos);
        }
    }
}

// y0' = c y0 with y0 = 0, and the algebraic y1 = 2. At the first step size h0 = 1/c the
// preconditioner's row of y0, c - 1/h0, is exactly zero: the set-up fails without asking to stop
// (its row scaling meets the zero row). The retry at h0/10 has the row 9c, and the calculation
// ends with y1 = 2 and y0' = 0.
TEST(DaskrInitialConditions, KrylovSetUpThatCanBeRetriedIsRetriedWithASmallerStep)
{
    constexpr double kC = 8.0;
    DaskrHarness h(2,
                   [](double, const double* y, const double* yp, double* d, int*) {
                       d[0] = yp[0] - kC * y[0];
                       d[1] = y[1] - 2.0;
                   },
                   Method::kKrylov, 1, 1);
    h.SetTolerances(1e-8, 1e-8);
    h.info[10] = 1;  // algebraic Y and differential Y' from differential Y
    h.info[13] = 1;  // return after the calculation
    h.info[7] = 1;   // the first step size from RWORK(3)
    h.rwork[2] = 1.0 / kC;
    h.iwork[40] = 1;
    h.iwork[41] = -1;
    std::vector<double> y{0.0, 0.5}, yp{0.0, 0.0};
    double t = 0.0;
    ScopedCapture capture;
    ASSERT_EQ(h.Call(y, yp, t, 1.0), 4) << capture.all();
    EXPECT_EQ(h.iwork[14], 1);  // one failed try (IWORK(15))
    EXPECT_GE(h.iwork[12], 2);  // the failed set-up and at least one that worked (IWORK(13))
    EXPECT_EQ(y[0], 0.0);
    EXPECT_NEAR(y[1], 2.0, 1e-7);
    EXPECT_EQ(yp[0], 0.0);
}

TEST(DaskrInitialConditions, YFromGivenDerivativesWithoutAlgebraicComponents)
{
    // INFO(11) = 2: Y from Y' = 0 for F = (y1' + y1 - 1, y2' + 2 y2 - 4), all components
    // differential; the consistent Y is (1, 2), by the direct and the Krylov method.
    for (const Method m : {Method::kDense, Method::kKrylov}) {
        SCOPED_TRACE(m == Method::kDense ? "dense" : "Krylov");
        DaskrHarness h(2,
                       [](double, const double* y, const double* yp, double* d, int*) {
                           d[0] = yp[0] + y[0] - 1.0;
                           d[1] = yp[1] + 2.0 * y[1] - 4.0;
                       },
                       m, 1, 1);
        h.SetTolerances(1e-8, 1e-8);
        h.info[10] = 2;
        h.info[13] = 1;
        std::vector<double> y{0.0, 0.0}, yp{0.0, 0.0};
        double t = 0.0;
        ScopedCapture capture;
        ASSERT_EQ(h.Call(y, yp, t, 1.0), 4) << capture.all();
        EXPECT_NEAR(y[0], 1.0, 1e-7);
        EXPECT_NEAR(y[1], 2.0, 1e-7);
        EXPECT_EQ(yp[0], 0.0);
        EXPECT_EQ(yp[1], 0.0);
    }
}

// INFO(11) = 2 from Y = 0 (the unknowns at 0, whose difference steps sqrt(uround) ATOL were lost
// beside the order-1 terms of the residual, so the preconditioner's columns came out empty and
// the Krylov road ended with IDID -12) and from Y away from 0, by the direct and the Krylov road,
// tolerances 1e-6 to 1e-10: F = (y1' + y1 - 1, y2' + 2 y2 - 4) with Y' = (0.5, 1) gives
// Y = (0.5, 1.5), the cubic y1' + y1^3 - 8 with Y' = 0 from either side gives 2 (closed forms).
TEST(DaskrInitialConditions, YFromGivenDerivativesFromZeroByBothRoads)
{
    struct Case {
        const char* name;
        int n;
        DaskrResidualFn f;
        std::vector<double> yp, want;
        std::vector<std::vector<double>> starts;
    };
    const Case cases[] = {
        {"linear", 2,
         [](double, const double* y, const double* yp, double* d, int*) {
             d[0] = yp[0] + y[0] - 1.0;
             d[1] = yp[1] + 2.0 * y[1] - 4.0;
         },
         {0.5, 1.0}, {0.5, 1.5}, {{0.0, 0.0}, {0.4, 2.0}}},
        {"cubic", 1,
         [](double, const double* y, const double* yp, double* d, int*) { d[0] = yp[0] + y[0] * y[0] * y[0] - 8.0; },
         {0.0}, {2.0}, {{1.9}, {3.0}}},
    };
    for (const Case& k : cases)
        for (const Method m : {Method::kDense, Method::kKrylov})
            for (double tol : {1e-6, 1e-8, 1e-9, 1e-10})
                for (const std::vector<double>& start : k.starts) {
                    SCOPED_TRACE(std::string(k.name) + (m == Method::kDense ? " dense" : " Krylov") + " tol " +
                                 std::to_string(tol) + " from " + std::to_string(start[0]));
                    DaskrHarness h(k.n, k.f, m, 1, 1);
                    h.SetTolerances(tol, tol);
                    h.info[10] = 2;
                    h.info[13] = 1;
                    const IcOutcome out = CallOnce(h, start, k.yp);
                    ASSERT_EQ(out.idid, 4) << out.messages;
                    for (int i = 0; i < k.n; ++i) {
                        EXPECT_NEAR(out.y[i], k.want[i], 100 * tol * (1 + k.want[i])) << i;
                        EXPECT_EQ(out.yp[i], k.yp[i]) << i;
                    }
                }
}

// The algebraic F1 = sqrt(y1) - 0.1 beside y2' = -y2: INFO(11) = 1 from y = (y1, 1), y' = 0,
// returning after the calculation.
IcOutcome SqrtIc(Method m, int band, double y1)
{
    DaskrHarness h(2,
                   [](double, const double* y, const double* yp, double* d, int*) {
                       d[0] = std::sqrt(y[0]) - 0.1;
                       d[1] = yp[1] + y[1];
                   },
                   m, band, band);
    h.SetTolerances(1e-8, 1e-8);
    h.info[10] = 1;
    h.info[13] = 1;
    h.iwork[40] = -1;
    h.iwork[41] = 1;
    return CallOnce(h, {y1, 1.0}, {0.0, 0.0});
}

TEST(DaskrInitialConditions, TrialsOutsideTheResidualsDomainAreNotTaken)
{
    // From y1 = 1 the full Newton step lands on y1 = -0.8, where the residual is no number; the
    // line search must halve it, and the calculation ends at y1 = 0.01, by the direct and the
    // Krylov method.
    for (const Method m : {Method::kDense, Method::kKrylov}) {
        SCOPED_TRACE(m == Method::kDense ? "dense" : "Krylov");
        const IcOutcome out = SqrtIc(m, 1, 1.0);
        ASSERT_EQ(out.idid, 4) << out.messages;
        EXPECT_NEAR(out.y[0], 0.01, 1e-8);
        EXPECT_NEAR(out.yp[1], -1.0, 1e-7);
    }
}

TEST(DaskrInitialConditions, ResidualsThatAreNoNumberFailTheCalculation)
{
    // From y1 = -1 the residual is no number at the start, and so is the Newton step (banded,
    // ML = MU = 0): IDID -12 with its message, not a success and not a search that never ends.
    struct Case {
        const char* name;
        Method method;
        int band;  // ML = MU
    };
    const Case cases[] = {{"dense", Method::kDense, 0}, {"banded", Method::kBanded, 0}, {"Krylov", Method::kKrylov, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IcOutcome out = SqrtIc(c.method, c.band, -1.0);
        EXPECT_EQ(out.idid, -12);
        EXPECT_NE(out.messages.find("initial"), std::string::npos) << out.messages;
    }
}

TEST(DaskrInitialConditions, IntegratesOnFromTheConsistentPoint)
{
    // Without INFO(14) the calculation is followed by the integration to the reference.
    dae::Problem p = dae::Chemakzo();
    DaskrHarness h(p.n, PlainResidual(p.residual));
    h.SetTolerances(1e-8, 1e-8);
    h.info[10] = 1;
    for (int i = 0; i < 6; ++i) h.iwork[40 + i] = i < 5 ? 1 : -1;
    std::vector<double> y = p.y0, yp(6, 0.0);
    y[5] = 0.0;
    ASSERT_GT(h.Run(y, yp, 0.0, {p.tend}), 0);
    EXPECT_GE(dae::Scd(y, p.reference), 6.0);
}

TEST(DaskrInitialConditions, NewIterateAndConstraintTestCalledDirectly)
{
    // DYYPNW along P = (1, 2, 4) with length RL = 0.5 and CJ = 10: with ICOPT = 1 the
    // differential components (ID +1) keep Y and move Y' by RL CJ P, the algebraic one (ID -1)
    // moves Y by RL P; with ICOPT = 2 every Y moves and Y' stays.
    int neq = 3, ids[3] = {1, -1, 1};
    double y[3] = {1.0, 2.0, 3.0}, yp[3] = {0.5, 0.0, -1.0}, p[3] = {1.0, 2.0, 4.0}, cj = 10.0, rl = 0.5;
    double ynew[3], ypnew[3];
    int icopt = 1;
    DYYPNW(&neq, y, yp, &cj, &rl, p, &icopt, ids, ynew, ypnew);
    EXPECT_EQ(std::vector<double>(ynew, ynew + 3), (std::vector<double>{1.0, 1.0, 3.0}));
    EXPECT_EQ(std::vector<double>(ypnew, ypnew + 3), (std::vector<double>{-4.5, 0.0, -21.0}));
    icopt = 2;
    DYYPNW(&neq, y, yp, &cj, &rl, p, &icopt, ids, ynew, ypnew);
    EXPECT_EQ(std::vector<double>(ynew, ynew + 3), (std::vector<double>{0.5, 1.0, 1.0}));
    EXPECT_EQ(std::vector<double>(ypnew, ypnew + 3), (std::vector<double>{0.5, 0.0, -1.0}));

    // DCNSTR from Y = (1, 2, -1) with RLX = 0.4 and TAU = 1.
    struct Case {
        const char* name;
        int codes[3];
        double ynew[3];
        int iret, ivar;
        double tau;
    };
    const Case cases[] = {
        // code 2 (positive) broken by a zero: TAU 0.6, the component
        {"positive broken", {2, 0, 0}, {0.0, 2.0, -1.0}, 1, 1, 0.6},
        // code -1 (not positive) broken at the third: the first violation ends the test at once
        {"not positive broken", {0, 0, -1}, {1.0, 2.0, 0.5}, 1, 3, 0.6},
        // no violation, but Y1 changes by 50 % >= RLX: TAU 0.9 * 0.4 / 0.5
        {"too large a change", {2, 1, -2}, {1.5, 2.0, -1.1}, 1, 1, 0.72},
        // changes of 20 % and 10 % are below RLX: nothing
        {"within bounds", {2, 1, -2}, {1.2, 0.0, -0.9}, 0, 1, 1.0},
    };
    for (const Case& c : cases) {
        double yc[3] = {1.0, 2.0, -1.0}, yn[3] = {c.ynew[0], c.ynew[1], c.ynew[2]}, tau = 1.0, rlx = 0.4;
        int codes[3] = {c.codes[0], c.codes[1], c.codes[2]}, iret = -1, ivar = -1;
        DCNSTR(&neq, yc, yn, codes, &tau, &rlx, &iret, &ivar);
        EXPECT_EQ(iret, c.iret) << c.name;
        EXPECT_EQ(ivar, c.ivar) << c.name;
        EXPECT_NEAR(tau, c.tau, 1e-15) << c.name;
    }
}

TEST(DaskrInitialConditions, DirectNewtonRoutinesCalledDirectly)
{
    // Y from Y' (ICOPT = 2, CJ = 0) for F1 = y1' + 2 y1 + y2 - 4, F2 = y1 - y2 with y' = (1, 0):
    // the solution is y = (1, 1), and from y = (0, 0) the matrix dF/dy = [[2, 1], [1, -1]] gives
    // the Newton step J^-1 F = (-1, -1), of weighted norm 1 with unit weights.
    DaskrHarness h(2, [](double, const double* y, const double* yp, double* d, int*) {
        d[0] = yp[0] + 2.0 * y[0] + y[1] - 4.0;
        d[1] = y[0] - y[1];
    });
    int neq = 2, ier = -1, ires = -1, icopt = 2, icnflg = 0, ids[2] = {1, 1}, icnstr[2] = {0, 0};
    double x = 0.0, cj = 0.0, hh = 0.01, uround = 0x1p-52, tscale = 0.0, stptol = std::pow(uround, 0.6667);
    std::vector<double> y = {0.0, 0.0}, yp = {1.0, 0.0}, delta(2), e(2), wt = {1.0, 1.0}, wm(4, 0.0), rpar(4, 0.0),
                        ynew(2), ypnew(2);
    std::vector<int> iwm(60, 0), ipar(30, 0);
    iwm[3] = 2;    // dense finite-difference matrix
    iwm[29] = 41;  // pivots
    int flag = 1;
    h.system()->residual(h.system(), x, y.data(), yp.data(), delta.data(), &flag);
    DMATD(h.system(), &neq, &x, y.data(), yp.data(), delta.data(), &cj, &hh, &ier, wt.data(), e.data(), wm.data(),
          iwm.data(), &ires, &uround, nullptr, rpar.data(), ipar.data());
    ASSERT_EQ(ier, 0);

    // DFNRMD: R = J^-1 F at y and its norm.
    std::vector<double> r(2);
    double fnorm = -1.0;
    DFNRMD(h.system(), &neq, y.data(), &x, yp.data(), r.data(), &cj, &tscale, wt.data(), &ires, &fnorm, wm.data(),
           iwm.data(), rpar.data(), ipar.data());
    EXPECT_EQ(ires, 0);
    EXPECT_NEAR(r[0], -1.0, 1e-7);
    EXPECT_NEAR(r[1], -1.0, 1e-7);
    EXPECT_NEAR(fnorm, 1.0, 1e-7);

    // DLINSD along P = R: the full step lands on the solution, where the norm is 0.
    std::vector<double> p = r, yl = y, ypl = yp;
    double pnrm = fnorm, fnrm = fnorm, rlx = 0.4;
    int lsoff = 0, iret = -1;
    DLINSD(h.system(), &neq, yl.data(), &x, ypl.data(), &cj, &tscale, p.data(), &pnrm, wt.data(), &lsoff, &stptol,
           &iret, &ires, wm.data(), iwm.data(), &fnrm, &icopt, ids, e.data(), ynew.data(), ypnew.data(), &icnflg,
           icnstr, &rlx, rpar.data(), ipar.data());
    EXPECT_EQ(iret, 0);
    EXPECT_NEAR(yl[0], 1.0, 1e-7);
    EXPECT_NEAR(yl[1], 1.0, 1e-7);
    EXPECT_EQ(ypl, yp);
    EXPECT_LT(fnrm, 1e-6);

    // DNSID from y = (0, 0) with DELTA = F: converged at the solution.
    std::vector<double> yn = y;
    h.system()->residual(h.system(), x, yn.data(), yp.data(), delta.data(), &flag);
    double epcon = 0.01 * 0.33, ratemx = 0.8;
    int maxit = 5, iernew = -9;
    DNSID(h.system(), &x, yn.data(), yp.data(), &neq, &icopt, ids, wt.data(), rpar.data(), ipar.data(), delta.data(),
          e.data(), ynew.data(), ypnew.data(), wm.data(), iwm.data(), &cj, &tscale, &epcon, &ratemx, &maxit, &stptol,
          &icnflg, icnstr, &iernew);
    EXPECT_EQ(iernew, 0);
    EXPECT_NEAR(yn[0], 1.0, 1e-7);
    EXPECT_NEAR(yn[1], 1.0, 1e-7);
}

void IdentityPsol(int*, double*, double*, double*, double*, double*, double*, double*, double*, int*, double*, double*,
                  int* ier, double*, int*)
{
    *ier = 0;
}

void FailingPsol(int*, double*, double*, double*, double*, double*, double*, double*, double*, int*, double*, double*,
                 int* ier, double*, int*)
{
    *ier = 1;
}

TEST(DaskrInitialConditions, KrylovLineSearchCountsEveryPreconditionerSolve)
{
    // The norm at the first trial point of the line search calls PSOL once, and the solve is
    // counted in IWORK(21) whether it succeeds (the full step is taken, with LSOFF = 1) or fails
    // (the search ends with IRET 2).
    DaskrHarness h(2, [](double, const double* y, const double* yp, double* d, int*) {
        d[0] = yp[0] + 2.0 * y[0] + y[1] - 4.0;
        d[1] = y[0] - y[1];
    });
    for (bool fails : {false, true}) {
        int neq = 2, icopt = 2, icnflg = 0, ids[2] = {1, 1}, icnstr[2] = {0, 0}, lsoff = 1, iret = -1, ires = -1;
        double x = 0.0, cj = 0.0, tscale = 0.0, sqrtn = std::sqrt(2.0), rsqrtn = 1.0 / std::sqrt(2.0), stptol = 1e-10,
               rhok = 0.0, eplin = 0.05 * 0.33, rlx = 0.4, pnrm = 1.0, fnrm = 1.0;
        std::vector<double> y = {0.0, 0.0}, yp = {1.0, 0.0}, savr(2), p = {-1.0, -1.0}, wt = {1.0, 1.0}, r(2), ynew(2),
                            ypnew(2), pwk(2), wp(1), wm(1), rpar(4, 0.0);
        std::vector<int> iwp(1), iwm(60, 0), ipar(30, 0);
        DLINSK(h.system(), &neq, y.data(), &x, yp.data(), savr.data(), &cj, &tscale, p.data(), &pnrm, wt.data(), &sqrtn,
               &rsqrtn, &lsoff, &stptol, &iret, &ires, fails ? FailingPsol : IdentityPsol, wm.data(), iwm.data(), &rhok,
               &fnrm, &icopt, ids, wp.data(), iwp.data(), r.data(), &eplin, ynew.data(), ypnew.data(), pwk.data(),
               &icnflg, icnstr, &rlx, rpar.data(), ipar.data());
        EXPECT_EQ(iret, fails ? 2 : 0) << fails;
        EXPECT_EQ(iwm[11], 1) << fails;  // IWORK(12): one residual
        EXPECT_EQ(iwm[20], 1) << fails;  // IWORK(21): one preconditioner solve
        if (!fails) {
            EXPECT_EQ(y, (std::vector<double>{1.0, 1.0}));  // y - P, the solution
            EXPECT_EQ(fnrm, 0.0);
        }
    }
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

TEST(DaskrInitialConditions, AnIntervalTooWideToScaleTheCalculationIsRefused)
{
    // y1' = -y1, y2' = -2 y2, all differential: INFO(11) = 1 computes Y' = (-1, -6) at Y = (1, 3)
    // with its norms scaled by |TOUT - T| / H. Where that ratio is beyond the largest double (the
    // width of ends of opposite signs near it overflows to inf, or a span far beyond the first
    // step), the call is refused with Y and Y' as given: it gave -12, or on the Krylov road
    // success (4) with Y' left at its wrong start. A span the scale holds gives the derivatives.
    struct Case {
        double t0, tout;
        bool refused;
    };
    const Case cases[] = {{-1e308, 1e308, true}, {1e308, -1e308, true}, {-DBL_MAX, DBL_MAX, true},
                          {0.0, DBL_MAX, true},  {1e6, 1e6 + 1.0, false}};
    for (const Case& c : cases) {
        for (Method m : {Method::kDense, Method::kKrylov}) {
            SCOPED_TRACE(testing::Message() << c.t0 << " to " << c.tout << ", method " << static_cast<int>(m));
            DaskrHarness h(
                2,
                [](double, const double* y, const double* yp, double* d, int*) {
                    d[0] = -y[0] - yp[0];
                    d[1] = -2.0 * y[1] - yp[1];
                },
                m, 1, 1);
            h.SetTolerances(1e-8, 1e-8);
            h.info[10] = 1;  // Y' from Y
            h.info[13] = 1;  // return after the calculation
            for (int i = 0; i < 2; ++i) h.iwork[40 + i] = 1;  // both differential
            std::vector<double> y{1.0, 3.0}, yp{-0.5, -3.0};
            double t = c.t0;
            ScopedCapture capture;
            const int idid = h.Call(y, yp, t, c.tout);
            if (c.refused) {
                EXPECT_EQ(idid, -33);
                EXPECT_EQ(h.info[0], -1);
                EXPECT_EQ(t, c.t0);
                EXPECT_EQ(y, (std::vector<double>{1.0, 3.0}));
                EXPECT_EQ(yp, (std::vector<double>{-0.5, -3.0}));
                EXPECT_NE(capture.all(stderr).find("too wide to scale the calculation of the initial derivatives"),
                          std::string::npos)
                    << capture.all();
            } else {
                EXPECT_EQ(idid, 4);
                EXPECT_NEAR(yp[0], -1.0, 1e-6);
                EXPECT_NEAR(yp[1], -6.0, 1e-6);
            }
        }
    }
}

}  // namespace
}  // namespace zyr::test
