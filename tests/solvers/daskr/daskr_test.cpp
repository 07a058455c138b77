// DASKR's direct method on the test-set problems, checked against their published reference
// solutions, Robertson's DAE in one call to its end against the reference made offline, and the
// heat equation against its closed-form semi-discrete solution.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/exit_trap.h"
#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/solvers/support/dae_edge_inputs.h"
#include "tests/solvers/support/short_interval.h"
#include "tests/solvers/support/robertson_reference.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {
namespace {

struct ScdCase {
    dae::Problem (*make)();
    double minScd;
    std::vector<double> atol;  // empty: 1e-8
};

// Output times at every decade from first to last (Robertson's long interval).
std::vector<double> Decades(double first, double last)
{
    std::vector<double> out;
    for (double t = first; t < last; t *= 10.0) out.push_back(t);
    out.push_back(last);
    return out;
}

TEST(DaskrDirect, ReachesTheReferenceSolutionsOfTheTestSet)
{
    const ScdCase cases[] = {
        {dae::Chemakzo, 6.0, {}}, {dae::Robertson, 5.0, {1e-14, 1e-20, 1e-8}}, {dae::Transamp, 4.0, {}}};
    for (const ScdCase& cs : cases) {
        dae::Problem p = cs.make();
        DaskrHarness h(p.n, PlainResidual(p.residual));
        h.SetTolerances(1e-8, 1e-8);
        if (!cs.atol.empty()) h.atol = cs.atol;
        h.info[1] = 1;
        std::vector<double> y = p.y0, yp = p.yp0;
        const int id = h.Run(y, yp, p.t0, p.tend > 1e3 ? Decades(1e-6, p.tend) : std::vector<double>{p.tend});
        ASSERT_GT(id, 0) << p.name;
        const double scd = dae::Scd(y, p.reference);
        RecordProperty(std::string("scd_") + p.name, std::to_string(scd));
        std::printf("%s: scd %.2f, %d steps, %d residuals, %d matrices, %d etf, %d ncf, %d nni\n", p.name, scd,
                    h.Steps(), h.iwork[11], h.iwork[12], h.iwork[13], h.iwork[14], h.iwork[18]);
        EXPECT_GE(scd, cs.minScd) << p.name;
        EXPECT_EQ(h.TotalSteps(), h.Steps()) << p.name;
    }
}

TEST(DaskrDirect, RobertsonDaeInOneCallToItsEnd)
{
    // Robertson with the conservation law as its third equation, from the consistent start to
    // t = 1e11 in one call, atol = rtol (1e-4, 1e-10, 1e-4). At the start y3 = 0 and its weight
    // is atol3, so the published increment sqrt(uround) atol3 of its matrix column vanishes
    // beside y1 = 1 in the conservation law; and the first step (about 1e-16) lies far below
    // 4 uround tout. Both used to stop the run at once with a singular matrix. The run must reach
    // the end with the digits its tolerances ask for (y1 = 2.1e-8 at the end is held to
    // atol1 = 1e-4 rtol, which limits every code that meets its tolerances), measured against
    // the reference solution; with the dense and with the banded matrix (a full band).
    const dae::ReferencePoint end = dae::RobertsonReference().back();
    ASSERT_EQ(end.t, 1e11);
    for (Method m : {Method::kDense, Method::kBanded})
        for (double rtol : {1e-6, 1e-8, 1e-10}) {
            SCOPED_TRACE(rtol);
            SCOPED_TRACE(m == Method::kDense ? "dense" : "banded");
            const dae::Problem p = dae::Robertson();
            DaskrHarness h(3, PlainResidual(p.residual), m, 2, 2);
            h.info[1] = 1;
            h.rtol.assign(3, rtol);
            h.atol = {1e-4 * rtol, 1e-10 * rtol, 1e-4 * rtol};
            std::vector<double> y = p.y0, yp = p.yp0;
            double t = 0.0;
            ASSERT_EQ(h.Call(y, yp, t, end.t), DASKR_AT_TOUT);
            EXPECT_EQ(t, end.t);
            const double digits = dae::Scd(y, end.y);
            const double asked = dae::ToleranceDigits(rtol, h.atol, end.y);
            std::printf("rtol %g: %.2f digits (%.2f asked), %d steps, %d residuals\n", rtol, digits, asked, h.Steps(),
                        h.iwork[11]);
            EXPECT_GE(digits, asked);
            EXPECT_LE(std::fabs(y[0] + y[1] + y[2] - 1.0), h.atol[2]);
        }
}

TEST(DaskrDirect, BandedMatrixAgreesWithTheExactHeatSolution)
{
    dae::Problem p = dae::Heat(20, 0.1);
    for (Method m : {Method::kDense, Method::kBanded}) {
        dae::HeatPoints() = 20;
        DaskrHarness h(p.n, PlainResidual(p.residual), m, 1, 1);
        h.SetTolerances(1e-8, 1e-10);
        std::vector<double> y = p.y0, yp = p.yp0;
        ASSERT_GT(h.Run(y, yp, 0.0, {p.tend}), 0);
        for (int i = 0; i < p.n; ++i) EXPECT_NEAR(y[i], p.reference[i], 1e-6) << i;
    }
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

void Decay2(double, const double* y, const double* yp, double* d, int*)
{
    d[0] = -y[0] - yp[0];
    d[1] = y[1] - y[0];
}

TEST(DaskrDriver, FirstCallInputChecks)
{
    struct Case {
        const char* name;
        std::function<void(DaskrHarness&, std::vector<double>& y, double& tout, int& neq, int& lrw, int& liw, int& nrt)>
            set;
        const char* message;  // null: refused without a message
        Method method = Method::kDense;
    };
    const Case cases[] = {
        {"INFO(2) out of range", [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) { h.info[1] = 2; },
         nullptr},
        {"INFO(18) out of range", [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) { h.info[17] = 3; },
         nullptr},
        {"neq", [](DaskrHarness&, auto&, double&, int& neq, int&, int&, int&) { neq = 0; }, "Illegal value of neq 0"},
        {"maximum order",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[8] = 1;
             h.iwork[2] = 6;
         },
         "Illegal value of maximum order 6"},
        {"MAXL",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[12] = 1;
             h.iwork[23] = 0;
         },
         "Illegal max. number (=0) of iteration in the Krylov", Method::kKrylov},
        {"KMP",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[12] = 1;
             h.iwork[23] = 2;
             h.iwork[24] = 3;
         },
         "Illegal number of vectors for orthogonalization (=3)", Method::kKrylov},
        {"NRMAX",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[12] = 1;
             h.iwork[23] = 2;
             h.iwork[24] = 2;
             h.iwork[25] = -1;
         },
         "This value should be nonnegative.", Method::kKrylov},
        {"EPLI",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[12] = 1;
             h.iwork[23] = 2;
             h.iwork[24] = 2;
             h.iwork[25] = 1;
             h.rwork[9] = 1.0;
         },
         "Illegal convergence test constant (=1)", Method::kKrylov},
        {"preconditioner parameters",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) { h.ipar[4] = 7; },
         "Illegal preconditioner parameters", Method::kKrylov},
        {"IC controls",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[10] = 1;
             h.info[16] = 1;
             h.iwork[31] = h.iwork[32] = h.iwork[33] = 1;
             h.iwork[34] = 2;
             h.rwork[14] = 0.01;
             h.iwork[40] = 1;
             h.iwork[41] = -1;
         },
         "One of the input for info[17]=1 is illegal."},
        {"ml", [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[5] = 1;
             h.iwork[0] = 2;
         },
         "The value of ml=2 should be between 0 and 1 inclusive"},
        {"real storage", [](DaskrHarness&, auto&, double&, int&, int& lrw, int&, int&) { lrw = 60; },
         "Not enough real storage space"},
        {"integer storage", [](DaskrHarness&, auto&, double&, int&, int&, int& liw, int&) { liw = 41; },
         "Not enough integer storage space"},
        {"constraint code",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[9] = 1;
             h.iwork[40] = 3;
         },
         "Illegal iwork value with info[10] different from 0."},
        {"constraint broken",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[9] = 1;
             h.iwork[40] = 0;
             h.iwork[41] = -2;  // y[1] = 1 must be < 0
         },
         "Y[2] and iwork[42] are inconsistent."},
        {"ID vector",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[15] = 1;
             h.iwork[40] = 1;
             h.iwork[41] = 0;
         },
         "Illegal iwork value with info[11] different from 0."},
        {"user Jacobian missing", [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) { h.info[4] = 1; },
         "A routine that the options call for (JAC, PSOL or RT) is missing."},
        {"root functions missing", [](DaskrHarness&, auto&, double&, int&, int&, int&, int& nrt) { nrt = 1; },
         "A routine that the options call for (JAC, PSOL or RT) is missing."},
        {"tout equal t", [](DaskrHarness&, auto&, double& tout, int&, int&, int&, int&) { tout = 1.0; },
         "The values of tout and t are equal (1)"},
        {"nrt", [](DaskrHarness&, auto&, double&, int&, int&, int&, int& nrt) { nrt = -1; },
         "Illegal number of constraints functions (=-1)."},
        {"hmax",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[6] = 1;
             h.rwork[1] = 0.0;
         },
         "The value of hmax (0) is -ve"},
        {"rtol", [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) { h.rtol[0] = -1.0; },
         "Value of some rtol component -ve"},
        {"atol", [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) { h.atol[0] = -1.0; },
         "Value of some atol component -ve"},
        {"zero tolerances",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.rtol.assign(2, 0.0);
             h.atol.assign(2, 0.0);
         },
         "Values of all rtol and atol components are zero"},
        {"zero weight",
         [](DaskrHarness& h, auto& y, double&, int&, int&, int&, int&) {
             h.info[1] = 1;
             h.rtol = {1e-6, 0.0};
             h.atol = {1e-6, 0.0};
             y[1] = 0.0;
         },
         "Some element of the wt array is zero"},
        {"h0 zero",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[7] = 1;
             h.rwork[2] = 0.0;
         },
         "The value of info[7]=1 and ho=0"},
        {"tstop behind t",
         [](DaskrHarness& h, auto&, double&, int&, int&, int&, int&) {
             h.info[3] = 1;
             h.rwork[0] = -1.0;
         },
         "The value of info[3]=1 and tstop=-1 is less than t=1"},
    };
    for (const Case& c : cases) {
        DaskrHarness h(2, Decay2, c.method, 1, 1);
        std::vector<double> y = {1.0, 1.0}, yp = {-1.0, -1.0};
        double t = 1.0, tout = 2.0;
        int neq = 2, lrw = static_cast<int>(h.rwork.size()), liw = static_cast<int>(h.iwork.size()), nrt = 0;
        c.set(h, y, tout, neq, lrw, liw, nrt);
        ScopedCapture capture;
        DASKR(h.system(), &neq, &t, y.data(), yp.data(), &tout, h.info.data(), h.rtol.data(), h.atol.data(), &h.idid,
              h.rwork.data(), &lrw, h.iwork.data(), &liw, h.rpar.data(), h.ipar.data(), nullptr, DJPSOL, nullptr, &nrt,
              h.jroot.data(), &h.hmin, &h.hmax, h.orders, &h.tleft, h.yleft.data(), h.ypleft.data());
        EXPECT_EQ(h.idid, -33) << c.name;
        EXPECT_EQ(h.info[0], -1) << c.name;
        if (c.message) {
            EXPECT_NE(capture.all().find(c.message), std::string::npos) << c.name << ": " << capture.all();
        } else {
            EXPECT_EQ(capture.all(), "") << c.name;
        }
    }
}

TEST(DaskrDriver, NonFiniteTimesAndFirstStepsAreRefusedWithYUntouched)
{
    zyr::test::ExpectNonFiniteTimesAndFirstStepsRefused<DaskrHarness>();
}

TEST(DaskrDriver, IntervalsReachingTheLargestDoubleAreIntegrated)
{
    zyr::test::ExpectIntervalsReachingTheLargestDoubleIntegrated<DaskrHarness>();
}

TEST(DaskrDriver, ContinuationRulesAndStatistics)
{
    DaskrHarness h(2, Decay2);
    std::vector<double> y = {1.0, 1.0}, yp = {-1.0, -1.0};
    double t = 0.0;
    ASSERT_EQ(h.Call(y, yp, t, 0.5), 3);
    const int steps = h.Steps();
    const double hmin = h.hmin, hmax = h.hmax;
    EXPECT_EQ(h.TotalSteps(), steps);
    EXPECT_LE(hmin, hmax);
    // TOUT equal to T: IDID 3 at once
    ASSERT_EQ(h.Call(y, yp, t, 0.5), 3);
    EXPECT_EQ(h.Steps(), steps);
    // statistics keep their extremes and grow by one per accepted step
    ASSERT_EQ(h.Call(y, yp, t, 2.0), 3);
    EXPECT_EQ(h.TotalSteps(), h.Steps());
    EXPECT_LE(h.hmin, hmin);
    EXPECT_GE(h.hmax, hmax);
    EXPECT_NEAR(y[0], std::exp(-2.0), 1e-5);
    // a negative tolerance is refused on a continuation too
    h.rtol[0] = -1.0;
    ScopedCapture capture;
    EXPECT_EQ(h.Call(y, yp, t, 3.0), -33);
    EXPECT_NE(capture.all().find("Value of some rtol component -ve"), std::string::npos);
    // a further call without resetting INFO(1) stops the run
    EXPECT_THROW(h.Call(y, yp, t, 3.0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all().find("The last step terminated with idid = -33"), std::string::npos);
}

TEST(DaskrDriver, OneStepReturnsKeepTheStepThatPassesTstop)
{
    // With INFO(3) = 1 and INFO(4) = 1 a call returns at TN after each step before H is cut to
    // TSTOP - TN: RWORK(3) keeps the step that would pass TSTOP, and the next call cuts it and
    // ends exactly at TSTOP.
    auto ramp = [](double, const double*, const double* yp, double* d, int*) { d[0] = 1.0 - yp[0]; };
    DaskrHarness h(1, ramp);
    h.info[2] = 1;
    h.info[3] = 1;
    const double tstop = 1.0;
    h.rwork[0] = tstop;
    std::vector<double> y = {0.0}, yp = {1.0};
    double t = 0.0;
    int id = 0, passing = 0, calls = 0;
    while ((id = h.Call(y, yp, t, tstop)) == 1 && ++calls < 1000) {
        EXPECT_EQ(t, h.rwork[3]);  // T = TN
        if (h.rwork[3] + h.rwork[2] > tstop) ++passing;
    }
    ASSERT_EQ(id, 3);  // TOUT, here equal to TSTOP, is tested first
    EXPECT_EQ(t, tstop);
    EXPECT_NEAR(y[0], tstop, 1e-12);
    EXPECT_GT(passing, 0);
}

TEST(DaskrDriver, AStepCutToTstopStillReturnsAtTheToutItPasses)
{
    // y' = -y with TSTOP given and outputs at TSTOP j / 8: every call returns at its TOUT (IDID 3)
    // with y = exp(-TOUT), also when the step that ends at TSTOP passes it; the last ends at TSTOP.
    for (const double tstop : {1.77, 0.93, 3.3, 10.0}) {
        SCOPED_TRACE(tstop);
        DaskrHarness h(1, [](double, const double* y, const double* yp, double* d, int*) { d[0] = -y[0] - yp[0]; });
        h.SetTolerances(1e-2, 1e-2);  // long steps: the one cut to end at TSTOP passes several TOUTs
        h.info[3] = 1;
        h.rwork[0] = tstop;
        std::vector<double> y = {1.0}, yp = {-1.0};
        double t = 0.0;
        for (int j = 1; j <= 8; ++j) {
            const double tout = tstop * j / 8;
            const int id = h.Call(y, yp, t, tout);
            if (j < 8) {
                ASSERT_EQ(id, 3) << "output " << j;
            } else {
                ASSERT_TRUE(id == 2 || id == 3) << id;
            }
            EXPECT_EQ(t, tout);
            EXPECT_NEAR(y[0], std::exp(-tout), 0.02);  // twice the tolerances
        }
    }
}

TEST(DaskrDriver, AnIntervalTooShortToStepReturnsTheStartingStateThere)
{
    for (const ShortIntervalCase& c : ShortIntervalCases()) {
        SCOPED_TRACE(c.name);
        DaskrHarness h(1, [](double, const double* y, const double* yp, double* d, int*) { d[0] = -y[0] - yp[0]; });
        ScopedCapture capture;
        ExpectShortIntervalReturnsTheStart(h, c);
        EXPECT_EQ(capture.all(), "");
    }
}

TEST(DaskrDriver, StepLimitPerCallIsTheOneItsMessageNames)
{
    // 500000 steps in one call end it with IDID -1; the caller may simply call again.
    DaskrHarness h(1, [](double, const double*, const double* yp, double* d, int*) { d[0] = 1.0 - yp[0]; });
    h.info[6] = 1;
    h.rwork[1] = 1e-6;  // HMAX: 1e6 steps to reach 1
    std::vector<double> y = {0.0}, yp = {1.0};
    double t = 0.0;
    ScopedCapture capture;
    ASSERT_EQ(h.Call(y, yp, t, 1.0), -1);
    EXPECT_EQ(h.Steps(), 500000);
    EXPECT_NE(capture.all().find("500000 steps taken without reaching 1"), std::string::npos);
    EXPECT_NEAR(t, 0.5, 1e-6);
    EXPECT_NEAR(y[0], t, 1e-9);
    h.info[0] = 1;
    ASSERT_EQ(h.Call(y, yp, t, 0.6), 3);
    EXPECT_NEAR(y[0], 0.6, 1e-9);
}

}  // namespace
}  // namespace zyr::test
