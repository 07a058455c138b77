// The engine's solvers on y' = -y, y(0) = 1 (the test block's first state), against the
// closed form exp(-t).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/support/test_block_run.h"

namespace zyr::platform::testing {
namespace {

// With exponent q = 1 the block integrates y' = -y (y = exp(-t)); with q = 2 it integrates
// y' = -y^2 (y = 1 / (1 + t)). The ball starts at 1000 m so that it does not bounce.
double FinalError(const SolverSettings& settings, int q = 1)
{
    const BlockRun run = RunTestBlock({q == 1 ? "[-1 1000 0.8 1]" : "[-1 1000 0.8 2]"}, settings);
    EXPECT_TRUE(run.result.ok) << run.result.error;
    if (run.outputs.empty()) return NAN;
    const double t = run.outputs.back().t;
    EXPECT_DOUBLE_EQ(t, settings.stop_time);
    return std::fabs(run.outputs.back().y - (q == 1 ? std::exp(-t) : 1.0 / (1.0 + t)));
}

// Halving the step divides the global error by 2^p: measured order log2(e(h) / e(h/2)).
// On y' = -y the stability function of ode8 matches exp(z) so closely beyond z^8 (its
// z^9 coefficient is off by 4e-9) that the linear problem shows order 9 to 10 at every
// step above rounding; the nonlinear y' = -y^2 shows the order of every method.
TEST(SolverOrder, FixedStepSolversReachTheirOrder)
{
    struct Case {
        const char* solver;
        int order;
        int q;          // 1: y' = -y, 2: y' = -y^2
        double h;       // in the asymptotic range, errors well above rounding at h/2
        double excess;  // how far above the order the linear problem may measure
    };
    const Case cases[] = {
        {"ode1", 1, 1, 0.05, 0.3}, {"ode2", 2, 1, 0.05, 0.3}, {"ode3", 3, 1, 0.1, 0.3},    {"ode4", 4, 1, 0.1, 0.3},
        {"ode5", 5, 1, 0.2, 0.3},  {"ode8", 8, 1, 0.5, 2.5},  {"ode1", 1, 2, 0.05, 0.3},   {"ode2", 2, 2, 0.05, 0.3},
        {"ode3", 3, 2, 0.1, 0.3},  {"ode4", 4, 2, 0.1, 0.3},  {"ode5", 5, 2, 0.025, 0.35}, {"ode8", 8, 2, 0.2, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.solver) + (c.q == 1 ? " on y' = -y" : " on y' = -y^2"));
        std::vector<double> errors;
        for (double h : {c.h, c.h / 2}) {
            SolverSettings settings;
            settings.solver = c.solver;
            settings.stop_time = 2.0;
            settings.fixed_step = h;
            errors.push_back(FinalError(settings, c.q));
        }
        for (std::size_t i = 0; i + 1 < errors.size(); ++i) {
            const double measured = std::log2(errors[i] / errors[i + 1]);
            EXPECT_GT(measured, c.order - 0.3) << "errors " << errors[i] << " and " << errors[i + 1];
            EXPECT_LT(measured, c.order + c.excess) << "errors " << errors[i] << " and " << errors[i + 1];
        }
    }
}

// The adaptive solvers keep the global error near the requested tolerance, and a tighter
// tolerance gives a smaller error.
TEST(SolverOrder, VariableStepSolversFollowTheTolerance)
{
    for (const char* solver : {"ode45", "ode23"}) {
        SCOPED_TRACE(solver);
        double previous = INFINITY;
        for (double rtol : {1e-3, 1e-5, 1e-7}) {
            SolverSettings settings;
            settings.solver = solver;
            settings.stop_time = 5.0;
            settings.max_step = 5.0;
            settings.reltol = rtol;
            settings.abstol = rtol * 1e-3;
            const double error = FinalError(settings);
            EXPECT_LT(error, 10.0 * rtol) << "rtol " << rtol;
            EXPECT_LT(error, 0.5 * previous) << "rtol " << rtol;
            previous = error;
        }
    }
}

// Step counts of the adaptive pairs scale as tol^(-1/p): a hundredfold tighter tolerance
// takes about 100^(1/5) = 2.5 times the steps for ode45 and 100^(1/3) = 4.6 for ode23.
TEST(SolverOrder, VariableStepCountsScaleWithTheOrder)
{
    struct Case {
        const char* solver;
        double order;
    };
    for (const Case c : {Case{"ode45", 5.0}, Case{"ode23", 3.0}}) {
        SCOPED_TRACE(c.solver);
        std::vector<double> steps;
        for (double rtol : {1e-6, 1e-8}) {
            SolverSettings settings;
            settings.solver = c.solver;
            settings.stop_time = 10.0;
            settings.max_step = 10.0;
            settings.reltol = rtol;
            settings.abstol = rtol * 1e-3;
            const BlockRun run = RunTestBlock({"[-1 1000 0.8]"}, settings);
            ASSERT_TRUE(run.result.ok);
            steps.push_back(static_cast<double>(run.result.stats.major_steps));
        }
        const double expected = std::pow(100.0, 1.0 / c.order);
        EXPECT_NEAR(steps[1] / steps[0], expected, 0.3 * expected) << steps[0] << " -> " << steps[1];
    }
}

}  // namespace
}  // namespace zyr::platform::testing
