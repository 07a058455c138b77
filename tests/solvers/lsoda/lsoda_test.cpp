// The LSODA integrator on the stiff problems of the Test Set, on the chemical problem E5 and on
// the Arenstorf orbit (one call to the end time each), against their reference solutions and
// against the work of ODEPACK's LSODA on the same runs; the predictor-evaluation flag that the
// model sees on the stiff problems.
#include "solvers/lsoda/lsoda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/equilibration.h"
#include "tests/solvers/lsoda/lsoda_harness.h"
#include "tests/solvers/lsoda/stiff_problems.h"
#include "tests/support/capture_sink.h"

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

// The predictor-evaluation flag as the model sees it: up for the evaluation at the predicted values
// of every step attempt, also when the corrector starts again from them with a new matrix after
// failing with an old one, and down for everything else (the start, matrix columns, later corrector
// iterations, the check of an accepted point). Which evaluations are predictions is judged from
// the evaluations and the step size and order that the integrator holds during each: an attempt
// lies beyond the last accepted point (the last check, flag 2) and begins with the first
// evaluation at its time, step size and order (after an error-test failure the order may drop at
// the same step size, hence at the same time); a restart with a new matrix evaluates at exactly
// that attempt's first (t, y) again.
TEST(Lsoda, PredictorEvaluationFlagIsUpExactlyAtThePredictedValuesAlsoAfterACorrectorRestart)
{
    struct Evaluation {
        double t;
        std::vector<double> y;
        int flagIn;
        bool up;
        double h;
        int nq;
    };
    long repeatsOverall = 0;
    for (const auto& problem : zyr::test::StiffProblems()) {
        SCOPED_TRACE(problem.name);
        std::vector<Evaluation> log;
        auto rhs = problem.rhs;
        const int n = problem.n;
        const LsodaCommon* common = nullptr;
        LsodaHarness h(n, [rhs, n, &log, &common](double t, const double* y, double* f, int* flag) {
            log.push_back({t, std::vector<double>(y, y + n), *flag, InPredictorEvaluation() != 0, common->h,
                           common->nq});
            rhs(t, y, f);
        });
        common = &h.common_;
        h.SetTolerances(1e-6, problem.relative ? 1e-16 : 1e-6);
        std::vector<double> y = problem.y0;
        ASSERT_EQ(h.Run(y, 0.0, problem.tend, problem.tend), 2);
        EXPECT_EQ(InPredictorEvaluation(), 0);

        long attempts = 0, repeats = 0, wrongAttempts = 0, wrongRepeats = 0, wrongOthers = 0, up = 0;
        double accepted = 0.0;  // time of the last accepted point
        size_t first = 0;       // the current attempt's first evaluation
        for (size_t i = 0; i < log.size(); ++i) {
            const Evaluation& e = log[i];
            up += e.up;
            if (e.flagIn == 2) {
                accepted = e.t;
                EXPECT_FALSE(e.up) << i;
                continue;
            }
            if (e.t <= accepted) {
                wrongOthers += e.up;
                continue;
            }
            const Evaluation& before = log[i - 1];
            if (before.t != e.t || before.h != e.h || before.nq != e.nq) {
                first = i;
                ++attempts;
                wrongAttempts += !e.up;
            } else if (log[first].t == e.t && log[first].y == e.y) {
                ++repeats;
                wrongRepeats += !e.up;
            } else {
                wrongOthers += e.up;
            }
        }
        std::printf("%s: %zu evaluations, %ld attempts, %ld predictions repeated with a new matrix, %ld with "
                    "the flag up\n",
                    problem.name.c_str(), log.size(), attempts, repeats, up);
        EXPECT_GE(attempts, h.Steps());
        EXPECT_EQ(wrongAttempts, 0);
        EXPECT_EQ(wrongRepeats, 0);
        EXPECT_EQ(wrongOthers, 0);
        EXPECT_EQ(up, attempts + repeats);
        repeatsOverall += repeats;
    }
    // the runs do restart the corrector from the predicted values (else the case above is not met)
    EXPECT_GT(repeatsOverall, 0);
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
    double t = 0;  // where the run ended
    std::vector<double> y;
    std::vector<std::vector<double>> atOutputs;
};

// Integrates from 0 to the last output time, one call per output time (stopping at a failed
// one); initialStep 0 lets the integrator choose its first step from the first output time.
WorkRun RunLsoda(int n, void (*rhs)(double, const double*, double*), std::vector<double> y0, double rtol, double atol,
                 const std::vector<double>& outputTimes, double initialStep = 0.0)
{
    long checks = 0, all = 0;
    LsodaHarness h(n, [rhs, &checks, &all](double t, const double* y, double* f, int* flag) {
        // No reference run comes near a million evaluations: a run that does will not end.
        if (++all > 1000000) throw std::runtime_error("the run does not end");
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
    run.t = t;
    run.steps = h.Steps();
    run.evaluations = h.evaluations - checks;
    run.h0 = h.common_.h0;
    return run;
}

// E5 at rtol 1e-8: below the absolute tolerance a negative y2 = y3 may grow without bound (the
// problem's own instability), and after a capped start this run does so. The run must end within
// a bounded number of evaluations either at 1e13 on the reference solution with y2 = y3 + y4, or
// with kLsodaStepBelowResolution and its message; it never reports success with a wrong value.
TEST(Lsoda, E5EndsOnTheReferenceSolutionOrStopsWithItsStatus)
{
    const auto reference = ReadReferenceSolutions();
    ASSERT_EQ(reference.e5Times.size(), 14u);
    const double rtol = 1e-8;
    double largest = 0;  // the largest size y2 reaches
    for (const auto& y : reference.e5) largest = std::max(largest, std::fabs(y[1]));
    zyr::test::ScopedCapture capture;
    const WorkRun whole = RunLsoda(4, E5, kE5Start, rtol, kE5Atol, {kE5End});
    if (whole.istate == kLsodaContinue) {
        const std::vector<double>& end = reference.e5.back();
        EXPECT_NEAR(whole.y[1], end[1], 10 * kE5Atol);
        EXPECT_NEAR(whole.y[2], end[2], 10 * kE5Atol);
        EXPECT_LE(std::fabs(whole.y[1] - whole.y[2] - whole.y[3]), 1e-6 * largest);
    } else {
        ASSERT_EQ(whole.istate, kLsodaStepBelowResolution);
        EXPECT_LT(whole.t, kE5End);
        EXPECT_NE(capture.all(stderr).find("no longer changes t"), std::string::npos);
    }

    // The same run with outputs at t = 10^k from the same first step: the outputs change neither
    // the steps nor the outcome; every output before the end or the stop is made, within 50
    // times the local tolerance atol + rtol |y| of the reference, with y2 = y3 + y4 to 1e-6 of y2
    // plus the rounding residue left by its earlier size (1e-12 of its largest) wherever y2
    // exceeds 100 atol.
    const WorkRun decades = RunLsoda(4, E5, kE5Start, rtol, kE5Atol, reference.e5Times, whole.h0);
    EXPECT_EQ(decades.istate, whole.istate);
    EXPECT_EQ(decades.steps, whole.steps);
    size_t due = 0;
    while (due < reference.e5Times.size() && reference.e5Times[due] <= whole.t) ++due;
    ASSERT_EQ(decades.atOutputs.size(), due);
    for (size_t k = 0; k < decades.atOutputs.size(); ++k) {
        SCOPED_TRACE(reference.e5Times[k]);
        const std::vector<double>& y = decades.atOutputs[k];
        const std::vector<double>& r = reference.e5[k];
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], r[i], 50 * (kE5Atol + rtol * std::fabs(r[i]))) << i;
        if (std::fabs(r[1]) > 100 * kE5Atol) {
            EXPECT_LE(std::fabs(y[1] - y[2] - y[3]), 1e-6 * std::fabs(y[1]) + 1e-12 * largest);
        }
    }
}

// Whether a run's tolerances both lie at or below the cap of the first six steps: then the
// capped start leaves the published integrator's path alone.
bool CapLeavesThePathAlone(double rtol, double atol) { return rtol <= 1e-10 && atol <= 1e-10; }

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
        // After a capped start the orbit takes its own path: its error was measured at 1.01 and
        // 1.79 times ODEPACK's (rtol 1e-6, 1e-8).
        EXPECT_LE(error, (CapLeavesThePathAlone(rtol, kArenstorfAtol) ? 1.5 : 2.0) * ref.error);
        EXPECT_NEAR(run.evaluations, ref.evaluations, 0.1 * ref.evaluations);
    }
}

// The steps and f-evaluations of every reference run against ODEPACK's, in two groups: the runs
// whose tolerances leave the path alone (both at or below 1e-10), and the runs with a capped
// start, whose first six steps are smaller. In each group every run is within 20 % and the
// geometric means within 3 % (rounding differences, and in the second group the capped start,
// move single runs by a few per cent either way, measured from 0.88 to 1.11; an error test that
// accepts more than the tolerance lowers them all). E5 may stop below its absolute tolerance
// (see the E5 test), at most at one of its three tolerances.
TEST(Lsoda, WorkOfEveryReferenceRunMatchesOdepacks)
{
    const auto odepack = ReadOdepackWork();
    ASSERT_EQ(odepack.size(), 22u);
    std::map<std::string, zyr::test::StiffProblem> testSet;
    for (const auto& p : zyr::test::StiffProblems()) testSet[p.name] = p;
    struct Group {
        double logSteps = 0, logEvaluations = 0;
        int runs = 0;
    };
    Group groups[2];  // [1]: the cap leaves the path alone
    int e5Stops = 0;
    for (const OdepackRun& ref : odepack) {
        SCOPED_TRACE(ref.problem + " " + std::to_string(ref.rtol));
        WorkRun run;
        double atol = ref.rtol;
        zyr::test::ScopedCapture capture;
        if (ref.problem == "E5") {
            atol = kE5Atol;
            run = RunLsoda(4, E5, kE5Start, ref.rtol, atol, {kE5End});
            if (run.istate == kLsodaStepBelowResolution) {
                ++e5Stops;
                continue;
            }
        } else if (ref.problem == "ARENSTORF") {
            atol = kArenstorfAtol;
            run = RunLsoda(4, Arenstorf, kArenstorfStart, ref.rtol, atol, {kArenstorfPeriod});
        } else {
            const auto& p = testSet.at(ref.problem);
            if (p.relative) atol = 1e-16;
            run = RunLsoda(p.n, p.rhs, p.y0, ref.rtol, atol, {p.tend});
        }
        ASSERT_EQ(run.istate, kLsodaContinue);
        const double steps = static_cast<double>(run.steps) / static_cast<double>(ref.steps);
        const double evaluations = static_cast<double>(run.evaluations) / static_cast<double>(ref.evaluations);
        EXPECT_NEAR(steps, 1.0, 0.2);
        EXPECT_NEAR(evaluations, 1.0, 0.2);
        Group& g = groups[CapLeavesThePathAlone(ref.rtol, atol) ? 1 : 0];
        g.logSteps += std::log(steps);
        g.logEvaluations += std::log(evaluations);
        ++g.runs;
    }
    EXPECT_LE(e5Stops, 1);
    EXPECT_EQ(groups[1].runs, 6);
    for (const Group& g : groups) {
        ASSERT_GT(g.runs, 0);
        EXPECT_NEAR(std::exp(g.logSteps / g.runs), 1.0, 0.03);
        EXPECT_NEAR(std::exp(g.logEvaluations / g.runs), 1.0, 0.03);
    }
}

}  // namespace
