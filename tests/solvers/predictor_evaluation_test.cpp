// The predictor-evaluation flag of the DAE integrators, as the residual sees it: ddassl and DASKR
// (direct and Krylov method) raise it for their evaluation at the predicted values of each step
// attempt and for nothing else (matrix columns, preconditioner and Krylov products, later corrector
// iterations, checks of accepted points, the initial-condition calculation); myaini raises it for
// the first evaluation of its Newton iteration only. After every call the flag is down.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/run_flags.h"
#include "solvers/dassl/dassl.h"
#include "solvers/equilibration.h"
#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/solvers/dassl/dassl_harness.h"

namespace zyr::test {
namespace {

// One residual evaluation: where it was made, the flag the solver passed in, and whether the
// predictor-evaluation flag was up during it.
struct Evaluation {
    double t;
    std::vector<double> y, yp;
    int flagIn;
    bool up;
};

// A residual that records every evaluation before it evaluates f.
DaeResidual Recording(dae::ResidualFn f, int n, std::vector<Evaluation>& log)
{
    return [f, n, &log](double t, const double* y, const double* yp, double* d, int* flag) {
        log.push_back({t, std::vector<double>(y, y + n), std::vector<double>(yp, yp + n), *flag,
                       InPredictorEvaluation() != 0});
        f(t, y, yp, d);
    };
}

// Which evaluations are at the predicted values of a step, judged from the evaluations alone. A
// step attempt lies beyond the start time t0 (evaluations at t0 belong to the initial-condition
// calculation or serve the start time from a step's history) and begins with the first evaluation
// at its time: an attempt after a failure has a
// smaller step, hence another time, and the next step's attempt a later one. When the corrector
// fails with an old matrix, a new one is formed and the same values are predicted again at the
// same time: that evaluation repeats the attempt's first exactly. Checks of an accepted point
// (flag 2) are never predictions, nor the evaluations of a linearization (flag 5): a difference
// column near 0 samples the unperturbed point too, at the predicted values.
struct Predictions {
    std::vector<bool> at;  // per evaluation
    long attempts = 0;     // first evaluations of step attempts
    long repeats = 0;      // predictions made again at the same time with a new matrix
};

Predictions Classify(const std::vector<Evaluation>& log, double t0)
{
    Predictions p;
    p.at.assign(log.size(), false);
    size_t first = 0;  // the attempt's first evaluation
    for (size_t i = 0; i < log.size(); ++i) {
        const Evaluation& e = log[i];
        if (e.t == t0 || e.flagIn == 2 || e.flagIn == 5) continue;
        if (i == 0 || log[i - 1].t != e.t) {
            p.at[i] = true;
            ++p.attempts;
            first = i;
        } else if (p.at[first] && log[first].t == e.t && log[first].y == e.y && log[first].yp == e.yp) {
            p.at[i] = true;
            ++p.repeats;
        }
    }
    return p;
}

struct SolverStats {
    int idid;
    long steps, errorTestFailures, convergenceFailures;
};

enum class Solver { kDassl, kDaskrDirect, kDaskrKrylov };

struct SolverCase {
    const char* name;
    Solver solver;
    bool initialConditions;  // DASKR's own calculation of y' from y' = 0 first
};

constexpr double kEnd = 1e4;

// Robertson from t = 0 to kEnd, rtol 1e-6, atol 1e-10, in one call (after the initial-condition
// calculation when the case asks for it).
SolverStats Integrate(const SolverCase& c, DaeResidual residual, std::vector<double>& y, std::vector<double>& yp)
{
    double t = 0.0;
    if (c.solver == Solver::kDassl) {
        DasslHarness h(3, std::move(residual));
        h.rtol.assign(3, 1e-6);
        h.atol.assign(3, 1e-10);
        const int idid = h.Call(y, yp, t, kEnd);
        return {idid, h.iwork[10], h.iwork[13], h.iwork[14]};
    }
    DaskrHarness h(3, std::move(residual), c.solver == Solver::kDaskrDirect ? Method::kDense : Method::kKrylov, 2, 2);
    h.rtol.assign(3, 1e-6);
    h.atol.assign(3, 1e-10);
    if (c.initialConditions) {
        // The calculation alone first (INFO(14) = 1), then a new start from its result, whose
        // counters count the integration alone (the calculation's retries count as convergence
        // failures).
        h.info[10] = 1;
        h.info[13] = 1;
        h.iwork[40] = 1;
        h.iwork[41] = 1;
        h.iwork[42] = -1;  // y3 algebraic
        const int idid = h.Call(y, yp, t, kEnd);
        if (idid != DASKR_DISCONTINUITY) return {idid, 0, 0, 0};
        h.info[0] = 0;
        h.info[10] = 0;
        h.info[13] = 0;
    }
    const int idid = h.Call(y, yp, t, kEnd);
    return {idid, h.iwork[10], h.iwork[13], h.iwork[14]};
}

TEST(PredictorEvaluation, UpExactlyForTheEvaluationAtThePredictedValuesOfEachStepAttempt)
{
    const SolverCase cases[] = {
        {"ddassl", Solver::kDassl, false},
        {"DASKR direct", Solver::kDaskrDirect, false},
        {"DASKR Krylov", Solver::kDaskrKrylov, false},
        {"DASKR direct, initial conditions", Solver::kDaskrDirect, true},
        {"DASKR Krylov, initial conditions", Solver::kDaskrKrylov, true},
    };
    for (const SolverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const dae::Problem p = dae::Robertson();
        std::vector<double> y = p.y0, yp = p.yp0;
        if (c.initialConditions) yp.assign(3, 0.0);
        std::vector<Evaluation> log;
        const SolverStats s = Integrate(c, Recording(p.residual, 3, log), y, yp);
        ASSERT_EQ(s.idid, 3);
        EXPECT_EQ(InPredictorEvaluation(), 0);
        EXPECT_NEAR(y[0] + y[1] + y[2], 1.0, 1e-6);

        const Predictions pred = Classify(log, 0.0);
        long up = 0, wrong = 0, firstWrong = -1, atStart = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            up += log[i].up;
            atStart += log[i].t == 0.0;
            if (log[i].up != pred.at[i]) {
                ++wrong;
                if (firstWrong < 0) firstWrong = static_cast<long>(i);
            }
        }
        std::printf("%s: %zu evaluations, %ld with the flag up (%ld attempts = %ld steps + %ld error-test + %ld "
                    "convergence failures, %ld repeated with a new matrix), %ld at the start\n",
                    c.name, log.size(), up, pred.attempts, s.steps, s.errorTestFailures, s.convergenceFailures,
                    pred.repeats, atStart);
        EXPECT_EQ(wrong, 0) << "first evaluation with the flag wrong: " << firstWrong;
        EXPECT_EQ(pred.attempts, s.steps + s.errorTestFailures + s.convergenceFailures);
        EXPECT_EQ(up, pred.attempts + pred.repeats);
        // there are evaluations other than predictions, and with the initial conditions also
        // some at the start, all with the flag down
        EXPECT_GT(static_cast<long>(log.size()), 2 * up);
        if (c.initialConditions) {
            EXPECT_GT(atStart, 2);
        }
    }
}

TEST(PredictorEvaluation, MyainiRaisesItForTheFirstEvaluationOfItsNewtonIteration)
{
    // CHEMAKZO's derivatives from y' = 0 (a first run). Before the Newton iteration: one
    // evaluation with flag 0 and the rank analysis's linearization (one evaluation with flag 1,
    // then central differences with flag 5). The Newton iteration, its matrix columns, its later
    // pseudo-steps and the derivative solve evaluate with flag 1 outside a linearization; the
    // first of those, at the starting values, is the only one with the flag up.
    const dae::Problem p = dae::Chemakzo();
    std::vector<Evaluation> log;
    DasslHarness h(6, Recording(p.residual, 6, log));
    DaeServices services{};
    services.isStateLocked = [](int) { return 0; };
    SetDaeServices(&services);
    SetRunType(ZYR_RUN_DYNAMIC);
    h.SetTolerances(1e-8, 1e-8);
    std::vector<double> y = p.y0, yp(6, 0.0);
    const int result = h.Start(5, y, yp, 0.0, 1e-3, 0, {0, 0, 0, 0, 0, 1});
    SetDaeServices(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(InPredictorEvaluation(), 0);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(yp[i], p.yp0[i], 1e-10) << i;

    std::vector<size_t> up, newton;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].up) up.push_back(i);
        const bool linearization = i + 1 < log.size() && log[i + 1].flagIn == 5;
        if (log[i].flagIn == 1 && !linearization) newton.push_back(i);
    }
    std::printf("myaini: %zu evaluations, %zu of them with flag 1 outside a linearization, the flag up in %zu\n",
                log.size(), newton.size(), up.size());
    ASSERT_GE(newton.size(), 2u);
    EXPECT_GT(newton[0], 2u);  // after the flag-0 evaluation and a linearization
    EXPECT_EQ(up, std::vector<size_t>{newton[0]});
    EXPECT_EQ(log[newton[0]].y, p.y0);
}

}  // namespace
}  // namespace zyr::test
