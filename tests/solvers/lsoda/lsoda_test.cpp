// The LSODA integrator on the stiff problems of the Test Set, on the chemical problem E5 and on
// the Arenstorf orbit (one call to the end time each), against their reference solutions and
// against the work of ODEPACK's LSODA on the same runs.
#include "solvers/lsoda/lsoda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/solvers/lsoda/lsoda_harness.h"
#include "tests/solvers/lsoda/stiff_problems.h"

namespace {

using zyr::test::LsodaHarness;

struct OdepackFigures {
    long steps, evaluations, jacobians;
    double error;
};

std::map<std::string, OdepackFigures> ReadOdepack()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/odepack_stiff.txt");
    std::map<std::string, OdepackFigures> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string name, tol;
        OdepackFigures f{};
        s >> name >> tol >> f.steps >> f.evaluations >> f.jacobians >> f.error;
        out[name + " " + tol] = f;
    }
    return out;
}

TEST(Lsoda, StiffTestSetProblemsReachTheirReferenceSolutions)
{
    const auto odepack = ReadOdepack();
    ASSERT_EQ(odepack.size(), 8u);
    struct Tolerance {
        double tol;
        const char* key;
        double bound;
    };
    for (const Tolerance tol : {Tolerance{1e-6, "1e-06", 5e-5}, Tolerance{1e-8, "1e-08", 1e-6}}) {
        for (const auto& problem : zyr::test::StiffProblems()) {
            SCOPED_TRACE(problem.name + " " + tol.key);
            auto rhs = problem.rhs;
            LsodaHarness h(problem.n, [rhs](double t, const double* y, double* f, int*) { rhs(t, y, f); });
            h.SetTolerances(tol.tol, problem.relative ? 1e-16 : tol.tol);
            std::vector<double> y = problem.y0;
            const int istate = h.Run(y, 0.0, problem.tend, problem.tend);
            ASSERT_EQ(istate, 2);
            EXPECT_EQ(h.calls, 1);
            const double error = zyr::test::LargestRelativeError(y, problem.reference);
            EXPECT_LT(error, tol.bound);
            // The work stays of the published integrator's order (its figures counted without the
            // check evaluation of every accepted step).
            const auto& ref = odepack.at(problem.name + " " + tol.key);
            EXPECT_LT(h.Steps(), 2 * ref.steps);
            EXPECT_GT(h.BdfSteps(), 0);
            EXPECT_EQ(h.AdamsSteps() + h.BdfSteps(), h.Steps());
        }
    }
}

// The chemical problem E5 (Hairer and Wanner): y2 = y3 + y4 for all t; the solution falls to
// about 1e-22 at t = 1e13.
void E5(double, const double* y, double* f)
{
    const double A = 7.89e-10, B = 1.1e7, C = 1.13e3, M = 1e6;
    f[0] = -A * y[0] - B * y[0] * y[2];
    f[1] = A * y[0] - M * C * y[1] * y[2];
    f[3] = B * y[0] * y[2] - C * y[3];
    f[2] = f[1] - f[3];
}
const std::vector<double> kE5Start = {1.76e-3, 0.0, 0.0, 0.0};
constexpr double kE5End = 1e13;
constexpr double kE5Atol = 1e-20;

// The Arenstorf orbit: periodic with period kArenstorfPeriod.
void Arenstorf(double, const double* y, double* f)
{
    const double mu = 0.012277471, mup = 1 - mu;
    const double d1 = std::pow((y[0] + mu) * (y[0] + mu) + y[1] * y[1], 1.5);
    const double d2 = std::pow((y[0] - mup) * (y[0] - mup) + y[1] * y[1], 1.5);
    f[0] = y[2];
    f[1] = y[3];
    f[2] = y[0] + 2 * y[3] - mup * (y[0] + mu) / d1 - mu * (y[0] - mup) / d2;
    f[3] = y[1] - 2 * y[2] - mup * y[1] / d1 - mu * y[1] / d2;
}
const std::vector<double> kArenstorfStart = {0.994, 0.0, 0.0, -2.00158510637908};
constexpr double kArenstorfPeriod = 17.0652165601579625;
constexpr double kArenstorfAtol = 1e-12;

// The reference runs of ODEPACK's LSODA, keyed "<problem> <rtol>" (tools/make_lsoda_work_reference.py).
struct OdepackRun {
    std::string problem;
    double rtol;
    long steps, evaluations, jacobians;
    double error;
};

std::vector<OdepackRun> ReadOdepackWork()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/odepack_lsoda_work.txt");
    std::vector<OdepackRun> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        OdepackRun r;
        s >> r.problem >> r.rtol >> r.steps >> r.evaluations >> r.jacobians >> r.error;
        out.push_back(r);
    }
    return out;
}

const OdepackRun& FindRun(const std::vector<OdepackRun>& runs, const std::string& problem, double rtol)
{
    for (const auto& r : runs)
        if (r.problem == problem && r.rtol == rtol) return r;
    throw std::runtime_error("no reference run " + problem);
}

// Reference solutions: E5 at t = 10^k (k = 0 .. 13) and the Arenstorf orbit after one period.
struct ReferenceSolutions {
    std::vector<double> e5Times;
    std::vector<std::vector<double>> e5;
    std::vector<double> arenstorf;
};

ReferenceSolutions ReadReferenceSolutions()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/e5_arenstorf_solutions.txt");
    ReferenceSolutions out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string kind;
        double t;
        std::vector<double> y(4);
        s >> kind >> t >> y[0] >> y[1] >> y[2] >> y[3];
        if (kind == "e5") {
            out.e5Times.push_back(t);
            out.e5.push_back(y);
        } else {
            out.arenstorf = y;
        }
    }
    return out;
}

// One run of LSODA from 0 with the f-evaluations counted as the published code counts them
// (without the check evaluation of every accepted step).
struct WorkRun {
    int istate = 0;
    long steps = 0, evaluations = 0;
    double h0 = 0;
    std::vector<double> y;
    std::vector<std::vector<double>> atOutputs;
};

// Integrates from 0 to the last output time, one call per output time; initialStep 0 lets the
// integrator choose its first step from the first output time.
WorkRun RunLsoda(int n, void (*rhs)(double, const double*, double*), std::vector<double> y0, double rtol, double atol,
                 const std::vector<double>& outputTimes, double initialStep = 0.0)
{
    long checks = 0;
    LsodaHarness h(n, [rhs, &checks](double t, const double* y, double* f, int* flag) {
        if (*flag == 2) ++checks;
        rhs(t, y, f);
    });
    h.SetTolerances(rtol, atol);
    h.problem_.initialStep = initialStep;
    WorkRun run;
    run.y = std::move(y0);
    double t = 0.0;
    int istate = 1;
    for (double tout : outputTimes) {
        int flag = 1, smooth = 0;
        double restart = 0;
        LsodaCall call{run.y.data(), &t, &tout, tout, &istate, &flag, &smooth, &restart};
        lsoda(&h.problem_, &h.vectors_, &h.counters_, &call, &h.common_);
        if (istate != kLsodaContinue || flag != 1) break;
        run.atOutputs.push_back(run.y);
    }
    run.istate = istate;
    run.steps = h.Steps();
    run.evaluations = h.evaluations - checks;
    run.h0 = h.common_.h0;
    return run;
}

TEST(Lsoda, E5RunsToItsEndWithTheWorkOfOdepackAndStaysOnTheReferenceSolution)
{
    const auto odepack = ReadOdepackWork();
    const auto reference = ReadReferenceSolutions();
    ASSERT_EQ(reference.e5Times.size(), 14u);
    const double rtol = 1e-8;
    // One call over [0, 1e13]: the solution's tail (about 1e-22) lies below the absolute
    // tolerance, where a negative y2 = y3 would grow without bound; the run must end, in the
    // published integrator's number of steps, near the reference.
    const WorkRun whole = RunLsoda(4, E5, kE5Start, rtol, kE5Atol, {kE5End});
    ASSERT_EQ(whole.istate, kLsodaContinue);
    const OdepackRun& ref = FindRun(odepack, "E5", rtol);
    EXPECT_LE(whole.steps, 2 * ref.steps);
    EXPECT_LE(whole.evaluations, 2 * ref.evaluations);
    const std::vector<double>& end = reference.e5.back();
    EXPECT_NEAR(whole.y[1], end[1], 10 * kE5Atol);
    EXPECT_NEAR(whole.y[2], end[2], 10 * kE5Atol);
    // y2 = y3 + y4 to 1e-6 of the size y2 reaches (its largest reference value).
    double largest = 0;
    for (const auto& y : reference.e5) largest = std::max(largest, std::fabs(y[1]));
    EXPECT_LE(std::fabs(whole.y[1] - whole.y[2] - whole.y[3]), 1e-6 * largest);

    // The same run with outputs at t = 10^k from the same first step: the outputs do not change
    // the steps, the global error stays within 50 times the local tolerance atol + rtol |y|, and
    // y2 = y3 + y4 to 1e-6 wherever y2 exceeds 100 atol.
    const WorkRun decades = RunLsoda(4, E5, kE5Start, rtol, kE5Atol, reference.e5Times, whole.h0);
    ASSERT_EQ(decades.istate, kLsodaContinue);
    ASSERT_EQ(decades.atOutputs.size(), reference.e5Times.size());
    EXPECT_EQ(decades.steps, whole.steps);
    for (size_t k = 0; k < reference.e5Times.size(); ++k) {
        SCOPED_TRACE(reference.e5Times[k]);
        const std::vector<double>& y = decades.atOutputs[k];
        const std::vector<double>& r = reference.e5[k];
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], r[i], 50 * (kE5Atol + rtol * std::fabs(r[i]))) << i;
        if (std::fabs(r[1]) > 100 * kE5Atol) {
            EXPECT_LE(std::fabs(y[1] - y[2] - y[3]), 1e-6 * std::fabs(y[1]));
        }
    }
}

TEST(Lsoda, ArenstorfOrbitClosesAsWellAsWithOdepack)
{
    const auto odepack = ReadOdepackWork();
    const auto reference = ReadReferenceSolutions();
    ASSERT_EQ(reference.arenstorf.size(), 4u);
    for (double rtol : {1e-6, 1e-8, 1e-10}) {
        SCOPED_TRACE(rtol);
        const WorkRun run = RunLsoda(4, Arenstorf, kArenstorfStart, rtol, kArenstorfAtol, {kArenstorfPeriod});
        ASSERT_EQ(run.istate, kLsodaContinue);
        double error = 0;
        for (int i = 0; i < 4; ++i) error = std::max(error, std::fabs(run.y[i] - reference.arenstorf[i]));
        const OdepackRun& ref = FindRun(odepack, "ARENSTORF", rtol);
        EXPECT_LE(error, 1.5 * ref.error);
        EXPECT_NEAR(run.evaluations, ref.evaluations, 0.1 * ref.evaluations);
    }
}

// The steps and f-evaluations of every reference run against ODEPACK's: each within 20 %, and
// their geometric means within 3 % (rounding differences move single runs by a few per cent
// either way; an error test that accepts more than the tolerance lowers them all).
TEST(Lsoda, WorkOfEveryReferenceRunMatchesOdepacks)
{
    const auto odepack = ReadOdepackWork();
    ASSERT_EQ(odepack.size(), 22u);
    std::map<std::string, zyr::test::StiffProblem> testSet;
    for (const auto& p : zyr::test::StiffProblems()) testSet[p.name] = p;
    double logSteps = 0, logEvaluations = 0;
    for (const OdepackRun& ref : odepack) {
        SCOPED_TRACE(ref.problem + " " + std::to_string(ref.rtol));
        WorkRun run;
        if (ref.problem == "E5") {
            run = RunLsoda(4, E5, kE5Start, ref.rtol, kE5Atol, {kE5End});
        } else if (ref.problem == "ARENSTORF") {
            run = RunLsoda(4, Arenstorf, kArenstorfStart, ref.rtol, kArenstorfAtol, {kArenstorfPeriod});
        } else {
            const auto& p = testSet.at(ref.problem);
            run = RunLsoda(p.n, p.rhs, p.y0, ref.rtol, p.relative ? 1e-16 : ref.rtol, {p.tend});
        }
        ASSERT_EQ(run.istate, kLsodaContinue);
        const double steps = static_cast<double>(run.steps) / static_cast<double>(ref.steps);
        const double evaluations = static_cast<double>(run.evaluations) / static_cast<double>(ref.evaluations);
        EXPECT_NEAR(steps, 1.0, 0.2);
        EXPECT_NEAR(evaluations, 1.0, 0.2);
        logSteps += std::log(steps);
        logEvaluations += std::log(evaluations);
    }
    const double n = static_cast<double>(odepack.size());
    EXPECT_NEAR(std::exp(logSteps / n), 1.0, 0.03);
    EXPECT_NEAR(std::exp(logEvaluations / n), 1.0, 0.03);
}

}  // namespace
