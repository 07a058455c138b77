// The corrector routines of DASKR called directly with their published argument lists: one
// backward Euler step of y' = -D y by the direct (DNEDD) and the Krylov (DNEDK) nonlinear solver
// against its closed form, the refusal of the other method's systems (NTYPE, IDID -15), and the
// iteration matrix of DMATD solved by DSLVD against the hand-inverted matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/solvers/support/dae_edge_inputs.h"

namespace zyr::test {
namespace {

constexpr double kUround = 0x1p-52;

// y1' = -y1, y2' = -2 y2, as the residual F = y' + D y.
void Decay12(double, const double* y, const double* yp, double* d, int*)
{
    d[0] = yp[0] + y[0];
    d[1] = yp[1] + 2.0 * y[1];
}

// The arrays of one nonlinear-solver call for the first step (order 1, step h) from y = (1, 2).
struct CorrectorCall {
    static constexpr int n = 2;
    static constexpr double h = 0.1;
    DaskrHarness harness{n, Decay12};
    std::vector<double> y = std::vector<double>(n), yp = std::vector<double>(n), wt, phi, gamma, savr, delta, e, wm,
                        rpar = std::vector<double>(4, 0.0);
    std::vector<int> iwm = std::vector<int>(200, 0), ipar = std::vector<int>(30, 0);
    double x = h, hv = h, cj = 1.0 / h, cjold = 0.0, cjlast = 1.0 / h, s = 100.0, uround = kUround, epli = 0.05,
           sqrtn = std::sqrt(2.0), rsqrtn = 1.0 / std::sqrt(2.0), epcon = 0.33;
    int neq = n, jstart = 0, idid = 1, jcalc = -1, jflg = 0, kp1 = 2, nonneg = 0, iernls = 99;

    explicit CorrectorCall(bool krylov)
    {
        const double y0[n] = {1.0, 2.0}, yp0[n] = {-1.0, -4.0};
        phi.assign(6 * n, 0.0);
        for (int i = 0; i < n; ++i) {
            phi[i] = y0[i];
            phi[n + i] = h * yp0[i];
            wt.push_back(1.0 / (1e-6 * std::fabs(y0[i]) + 1e-6));
        }
        gamma = {0.0, 1.0 / h, 0.0, 0.0, 0.0, 0.0};
        savr.assign(n, 0.0);
        delta.assign(n, 0.0);
        e.assign(n, 0.0);
        iwm[29] = 41;  // pivots, or the preconditioner's integer work, from IWM(41)
        if (krylov) {
            iwm[3] = 3;
            iwm[23] = 2;  // MAXL
            iwm[24] = 2;  // KMP
            iwm[25] = 5;  // NRMAX
            // V, R, HES, Q, DL, Z, then the preconditioner's work
            const int lenwm = n * 2 + (n + 1) + 3 * 2 + 2 * 2 + n + n;
            iwm[28] = lenwm + 1;
            wm.assign(lenwm + 20, 0.0);
        } else {
            iwm[3] = 2;  // dense, finite differences
            wm.assign(n * n, 0.0);
        }
    }

    void Call(DaskrNlsFunc nls, int ntype)
    {
        nls(harness.system(), &x, y.data(), yp.data(), &neq, nullptr, DJPSOL, &hv, wt.data(), &jstart, &idid,
            rpar.data(), ipar.data(), phi.data(), gamma.data(), savr.data(), delta.data(), e.data(), wm.data(),
            iwm.data(), &cj, &cjold, &cjlast, &s, &uround, &epli, &sqrtn, &rsqrtn, &epcon, &jcalc, &jflg, &kp1,
            &nonneg, &ntype, &iernls);
    }
};

TEST(DaskrCorrector, OneBackwardEulerStepByEitherNonlinearSolver)
{
    // Backward Euler from (1, 2) with h = 0.1: y = (1/1.1, 2/1.2), y' = (y - y0)/h, and the
    // accumulated correction E = y minus the prediction y0 + h y0'.
    const double want[2] = {1.0 / 1.1, 2.0 / 1.2};
    const double predicted[2] = {0.9, 1.6};
    struct Case {
        const char* name;
        DaskrNlsFunc nls;
        int ntype;
    };
    for (const Case& c : {Case{"direct", DNEDD, 0}, Case{"Krylov", DNEDK, 1}}) {
        CorrectorCall call(c.ntype == 1);
        call.Call(c.nls, c.ntype);
        ASSERT_EQ(call.iernls, 0) << c.name;
        EXPECT_EQ(call.idid, 1) << c.name;
        EXPECT_EQ(call.jcalc, 1) << c.name;
        for (int i = 0; i < 2; ++i) {
            // within the corrector's tolerance (weights of 1e-6 (|y| + 1))
            EXPECT_NEAR(call.y[i], want[i], 1e-7) << c.name << " " << i;
            EXPECT_NEAR(call.yp[i], (want[i] - call.phi[i]) / CorrectorCall::h, 1e-6) << c.name << " " << i;
            EXPECT_NEAR(call.e[i], want[i] - predicted[i], 1e-7) << c.name << " " << i;
        }
        EXPECT_GT(call.iwm[11], 0) << c.name;  // residual evaluations counted in IWM(12)
        EXPECT_GT(call.iwm[18], 0) << c.name;  // nonlinear iterations in IWM(19)
        if (c.ntype == 0) {
            EXPECT_EQ(call.iwm[12], 1) << c.name;  // one matrix
        } else {
            EXPECT_EQ(call.iwm[12], 0) << c.name;  // no preconditioner set-up (JFLG 0) ...
            EXPECT_GT(call.iwm[20], 0) << c.name;  // ... but solves, which leave vectors as they are
            EXPECT_GT(call.iwm[19], 0) << c.name;  // linear iterations
        }
    }
}

TEST(DaskrCorrector, TheOtherMethodsSystemsEndWithIdidMinus15)
{
    struct Case {
        const char* name;
        DaskrNlsFunc nls;
        int ntype;
    };
    for (const Case& c : {Case{"direct given a Krylov system", DNEDD, 1}, Case{"Krylov given a direct system", DNEDK, 0},
                          Case{"direct given type 2", DNEDD, 2}}) {
        CorrectorCall call(c.nls == DNEDK);
        const long before = call.harness.residuals;
        call.Call(c.nls, c.ntype);
        EXPECT_EQ(call.iernls, -1) << c.name;
        EXPECT_EQ(call.idid, -15) << c.name;
        EXPECT_EQ(call.harness.residuals, before) << c.name;  // nothing evaluated
        EXPECT_EQ(call.y, std::vector<double>(2, 0.0)) << c.name;
    }
}

TEST(DaskrDirect, MatrixOfDmatdSolvedByDslvd)
{
    // F1 = y1' + 2 y1 - y2, F2 = y1 + y2: with CJ = 3 the iteration matrix is [[5, -1], [1, 1]],
    // whose inverse is [[1, 1], [-1, 5]] / 6, so the solution for (6, 0) is (1, -1). Dense by
    // finite differences (type 2) and dense from the user's Jacobian (type 1).
    DaskrHarness h(2, [](double, const double* y, const double* yp, double* d, int*) {
        d[0] = yp[0] + 2.0 * y[0] - y[1];
        d[1] = y[0] + y[1];
    });
    for (int mtype : {2, 1}) {
        int neq = 2, ier = -1, ires = -1;
        double x = 0.0, cj = 3.0, hh = 0.01, uround = kUround;
        std::vector<double> y = {0.3, 0.7}, yp = {0.1, -0.2}, delta(2), e(2), wt = {1e4, 1e4}, wm(4, 0.0),
                            rpar(4, 0.0);
        std::vector<int> iwm(60, 0), ipar(30, 0);
        iwm[3] = mtype;
        iwm[29] = 41;
        int flag = 1;
        double t = x;
        h.system()->residual(h.system(), t, y.data(), yp.data(), delta.data(), &flag);
        DaskrJacFunc jac = [](double*, double*, double*, double* pd, double* cjp, double*, int*) {
            pd[0] = 2.0 + *cjp;  // by columns
            pd[1] = 1.0;
            pd[2] = -1.0;
            pd[3] = 1.0;
        };
        DMATD(h.system(), &neq, &x, y.data(), yp.data(), delta.data(), &cj, &hh, &ier, wt.data(), e.data(), wm.data(),
              iwm.data(), &ires, &uround, mtype == 1 ? jac : nullptr, rpar.data(), ipar.data());
        ASSERT_EQ(ier, 0) << mtype;
        EXPECT_EQ(ires, 0) << mtype;
        EXPECT_EQ(y, (std::vector<double>{0.3, 0.7})) << mtype;  // restored
        std::vector<double> b = {6.0, 0.0};
        DSLVD(&neq, b.data(), wm.data(), iwm.data());
        EXPECT_NEAR(b[0], 1.0, 1e-7) << mtype;
        EXPECT_NEAR(b[1], -1.0, 1e-7) << mtype;
    }
}

// A difference increment lost in an order-1 row (see ExpectLostIncrementSolved): the dense and
// banded matrices came out singular (IDID -8 at t = 0 from ATOL 1e-9, or later with the row
// grouped); the Krylov road's preconditioner missed the entry alike (IDID -6 at ATOL 1e-12). The
// preconditioner drops nothing here: with a drop tolerance the incomplete factors may drop that
// entry on their own (beside the order-1 terms, scaled by the unknowns' weights, it is 1e-6 of
// its row), which is the factorisation's choice, not the Jacobian's.
TEST(DaskrDirect, AnIncrementLostInAnOrderOneRowLeavesTheMatrixRegular)
{
    for (const Method m : {Method::kDense, Method::kBanded, Method::kKrylov}) {
        SCOPED_TRACE(m == Method::kDense ? "dense" : m == Method::kBanded ? "banded" : "Krylov");
        ExpectLostIncrementSolved(
            [m](const auto& residual, double atol, std::vector<double>& y, std::vector<double>& yp, double& t) {
                DaskrHarness h(5, residual, m, 4, 4);
                h.rpar[0] = 0.0;  // the preconditioner's drop tolerance
                h.SetTolerances(1e-6, atol);
                return h.Call(y, yp, t, 1.0);
            });
    }
}

// An unknown decaying within its step of 0 under a square root (see ExpectDecayedRootSolved): the
// dense and banded refits' error-weight step took y5 below 0, where the column is NaN (IDID -7
// near t = 4).
TEST(DaskrDirect, AnUnknownNearZeroIsNotSteppedAcrossIt)
{
    for (const Method m : {Method::kDense, Method::kBanded}) {
        SCOPED_TRACE(m == Method::kDense ? "dense" : "banded");
        ExpectDecayedRootSolved(
            [m](const auto& residual, double atol, std::vector<double>& y, std::vector<double>& yp, double& t) {
                DaskrHarness h(7, residual, m, 6, 6);
                h.SetTolerances(1e-6, atol);
                int idid = h.Call(y, yp, t, 10.0);
                for (int calls = 1; idid == -1 && calls < 50; ++calls) {
                    h.info[0] = 1;
                    idid = h.Call(y, yp, t, 10.0);
                }
                return idid;
            });
    }
}

}  // namespace
}  // namespace zyr::test
