// ddassl on the test set's problems against their published reference solutions, Robertson's DAE
// in one call to its end against the reference made offline, the banded and sparse paths against
// the dense one on a heat equation with a closed-form solution, and a process that integrates
// several problems in turn.
#include "solvers/dassl/dassl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/solvers/dassl/dassl_harness.h"
#include "tests/solvers/support/robertson_reference.h"

namespace zyr::test {
namespace {

std::vector<double> Decades(double from, double to)
{
    std::vector<double> out;
    for (double t = from; t <= to * 1.0000001; t *= 10.0) out.push_back(t);
    return out;
}

struct Outcome {
    int idid;
    double scd;
    int64_t steps;
    long residuals;
    std::vector<double> y;
};

Outcome Solve(const dae::Problem& p, double rtol, double atol, const std::vector<double>& atolVector = {})
{
    DasslHarness h(p.n, Plain(p.residual));
    h.SetTolerances(rtol, atol);
    if (!atolVector.empty()) h.atol = atolVector;
    std::vector<double> y = p.y0;
    std::vector<double> yp = p.yp0;
    const std::vector<double> outputs = p.tend > 1e3 ? Decades(1e-6, p.tend) : std::vector<double>{p.tend};
    const int idid = h.Run(y, yp, p.t0, outputs);
    return {idid, dae::Scd(y, p.reference), h.TotalSteps(), h.residuals, y};
}

TEST(Dassl, TestSetProblemsReachTheirDigits)
{
    struct Case {
        dae::Problem problem;
        std::vector<double> atol;
        double minScd;
        bool gains;  // whether 1e-10 must beat 1e-8 by half a digit
    };
    const Case cases[] = {
        {dae::Robertson(), {1e-14, 1e-20, 1e-14}, 4.0, false},
        {dae::Chemakzo(), {}, 5.0, true},
        {dae::Transamp(), {}, 3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem.name);
        const Outcome loose = Solve(c.problem, 1e-8, 1e-8, c.atol);
        EXPECT_EQ(loose.idid, 3);
        EXPECT_GE(loose.scd, c.minScd);
        // tighter tolerances gain digits
        const Outcome tight = Solve(c.problem, 1e-10, 1e-10, c.atol);
        EXPECT_EQ(tight.idid, 3);
        EXPECT_GE(tight.scd, c.minScd);
        if (c.gains) {
            EXPECT_GT(tight.scd, loose.scd + 0.5);
        }
    }
}

TEST(Dassl, RobertsonDaeInOneCallToItsEnd)
{
    // From the consistent start to t = 1e11 in one call with atol = rtol (1e-4, 1e-10, 1e-4):
    // the first steps (about 1e-15) are far below 4 uround tout, and a corrector failure there
    // must shrink the step rather than end the run. Digits against the reference solution, at
    // least those the tolerances ask for. DASSL on its own: a singular finite-difference matrix
    // is rebuilt from its own central differences, not from the linear analysis that the run
    // layer installs. (The two rebuilt matrices agree to 3e-7 and lie as close to the closed-form
    // Jacobian, yet the step sequence, and with it the digits reached at 1e-8, move by more than
    // a digit between them: the digits say nothing about the rebuild.)
    const dae::ReferencePoint end = dae::RobertsonReference().back();
    ASSERT_EQ(end.t, 1e11);
    for (double rtol : {1e-6, 1e-8, 1e-10}) {
        SCOPED_TRACE(rtol);
        const dae::Problem p = dae::Robertson();
        DasslHarness h(3, Plain(p.residual));
        SetDaeServices(nullptr);
        h.rtol.assign(3, rtol);
        h.atol = {1e-4 * rtol, 1e-10 * rtol, 1e-4 * rtol};
        std::vector<double> y = p.y0, yp = p.yp0;
        double t = 0.0;
        ASSERT_EQ(h.Call(y, yp, t, end.t), DASSL_AT_TOUT);
        EXPECT_EQ(t, end.t);
        EXPECT_GE(dae::Scd(y, end.y), dae::ToleranceDigits(rtol, h.atol, end.y));
    }
}

TEST(Dassl, OneProcessRepeatsTheSameIntegration)
{
    const Outcome first = Solve(dae::Robertson(), 1e-8, 1e-8, {1e-14, 1e-20, 1e-14});
    const Outcome other = Solve(dae::Transamp(), 1e-6, 1e-6);
    const Outcome again = Solve(dae::Robertson(), 1e-8, 1e-8, {1e-14, 1e-20, 1e-14});
    EXPECT_EQ(other.idid, 3);
    EXPECT_EQ(first.steps, again.steps);
    EXPECT_EQ(first.residuals, again.residuals);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(first.y[i], again.y[i]) << i;
}

TEST(Dassl, BandedAndSparseMatchDenseOnTheHeatEquation)
{
    struct Case {
        int n;
        bool sparse;
        bool banded;
    };
    for (const Case c : {Case{20, false, true}, Case{60, true, false}}) {
        SCOPED_TRACE(c.n);
        const dae::Problem p = dae::Heat(c.n, 0.1);
        DasslHarness dense(p.n, Plain(p.residual));
        DasslHarness other(p.n, Plain(p.residual), c.sparse, c.banded ? 1 : -1, c.banded ? 1 : -1);
        std::vector<double> yd = p.y0, ypd = p.yp0, yo = p.y0, ypo = p.yp0;
        for (DasslHarness* h : {&dense, &other}) h->SetTolerances(1e-7, 1e-9);
        ASSERT_EQ(dense.Run(yd, ypd, 0.0, {0.1}), 3);
        ASSERT_EQ(other.Run(yo, ypo, 0.0, {0.1}), 3);
        for (int i = 0; i < p.n; ++i) {
            EXPECT_NEAR(yd[i], p.reference[i], 1e-5 * std::fabs(p.reference[i]) + 1e-8) << i;
            EXPECT_NEAR(yo[i], yd[i], 1e-6 * std::fabs(p.reference[i]) + 1e-9) << i;
        }
        if (c.banded) {
            // a banded matrix costs ml + mu + 1 = 3 residuals, a dense one n
            const long denseExtra = dense.residuals - dense.iwork[11] - dense.checks;
            const long bandedExtra = other.residuals - other.iwork[11] - other.checks;
            EXPECT_EQ(denseExtra, static_cast<long>(dense.iwork[12]) * p.n);
            EXPECT_EQ(bandedExtra, static_cast<long>(other.iwork[12]) * 3);
        }
    }
}

}  // namespace
}  // namespace zyr::test
