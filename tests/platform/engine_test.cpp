// The engine's method order, errors and terminate, solver resets and zero crossings,
// checked through the test block loaded from its shared library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/support/test_block_run.h"

namespace zyr::platform::testing {
namespace {

std::string Describe(const RecordedCall& call)
{
    std::string text = MethodName(call.method);
    if (call.method == ZYR_SFCN_OUTPUTS || call.method == ZYR_SFCN_UPDATE) text += call.major ? "(major)" : "(minor)";
    return text;
}

std::vector<std::string> Names(const std::vector<RecordedCall>& calls, std::size_t first, std::size_t count)
{
    std::vector<std::string> names;
    for (std::size_t i = first; i < first + count && i < calls.size(); ++i) names.push_back(Describe(calls[i]));
    return names;
}

int CountOf(const std::vector<RecordedCall>& calls, ZyrSFunctionMethod method)
{
    int n = 0;
    for (const auto& call : calls) n += call.method == method;
    return n;
}

SolverSettings Settings(const std::string& solver, double stop)
{
    SolverSettings settings;
    settings.solver = solver;
    settings.stop_time = stop;
    return settings;
}

TEST(EngineOrder, VariableStepStartMajorStepAndTerminate)
{
    SolverSettings settings = Settings("ode45", 0.2);
    settings.initial_step = 0.1;
    settings.max_step = 0.1;
    const BlockRun run = RunTestBlock({"[-1 1000 0.8]"}, settings);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    const std::vector<std::string> start = {
        "sizes", "sampletimes", "initconditions",
        // first major step at t = 0
        "outputs(major)", "update(major)", "zerocrossings", "derivatives",
        // stages 2 to 7 of the Dormand-Prince step
        "outputs(minor)", "derivatives", "outputs(minor)", "derivatives", "outputs(minor)", "derivatives",
        "outputs(minor)", "derivatives", "outputs(minor)", "derivatives", "outputs(minor)", "derivatives",
        // end of the step
        "outputs(minor)", "zerocrossings",
        // next major step: the last stage's derivative is reused
        "outputs(major)", "update(major)", "zerocrossings", "outputs(minor)", "derivatives"};
    EXPECT_EQ(Names(run.calls, 0, start.size()), start);
    const std::vector<std::string> end = {"outputs(minor)", "zerocrossings", "outputs(major)", "update(major)",
                                          "terminate"};
    EXPECT_EQ(Names(run.calls, run.calls.size() - end.size(), end.size()), end);
    EXPECT_DOUBLE_EQ(run.calls[run.calls.size() - 2].t, 0.2);

    // Stage times of the first step are the Dormand-Prince nodes.
    const double nodes[] = {0.2, 0.3, 0.8, 8.0 / 9.0, 1.0, 1.0};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(run.calls[7 + 2 * i].t, 0.1 * nodes[i]) << i;
    EXPECT_EQ(run.solver_seen, "ode45");
    EXPECT_TRUE(run.variable_step_seen);
    EXPECT_EQ(run.fixed_step_seen, 0.0);
}

// Every stage of a fixed-step solver calls mdlOutputs (minor) at the stage's time and
// states, then mdlDerivatives at the same time and states; zero crossings are never asked.
TEST(EngineOrder, FixedStepStagesCallOutputsBeforeDerivatives)
{
    struct Case {
        const char* solver;
        int stages;
    };
    for (const Case c :
         {Case{"ode1", 1}, Case{"ode2", 2}, Case{"ode3", 3}, Case{"ode4", 4}, Case{"ode5", 6}, Case{"ode8", 13}}) {
        SCOPED_TRACE(c.solver);
        SolverSettings settings = Settings(c.solver, 0.3);
        settings.fixed_step = 0.1;
        const BlockRun run = RunTestBlock({"[-1 1000 0.8]"}, settings);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(run.solver_seen, c.solver);
        EXPECT_FALSE(run.variable_step_seen);
        EXPECT_EQ(run.fixed_step_seen, 0.1);
        EXPECT_EQ(CountOf(run.calls, ZYR_SFCN_ZERO_CROSSINGS), 0);
        EXPECT_EQ(CountOf(run.calls, ZYR_SFCN_DERIVATIVES), 3 * c.stages);
        EXPECT_EQ(CountOf(run.calls, ZYR_SFCN_OUTPUTS), 4 + 3 * (c.stages - 1));

        for (std::size_t i = 3; i < run.calls.size(); ++i) {
            const RecordedCall& call = run.calls[i];
            if (call.method != ZYR_SFCN_DERIVATIVES) continue;
            // The call before is the stage's minor outputs or, for the first stage, the
            // major step's update at the same time and states.
            const RecordedCall& before = run.calls[i - 1];
            EXPECT_TRUE((before.method == ZYR_SFCN_OUTPUTS && !before.major) ||
                        (before.method == ZYR_SFCN_UPDATE && before.major))
                << "call " << i << " follows " << Describe(before);
            EXPECT_EQ(before.t, call.t);
            EXPECT_EQ(before.x, call.x);
        }
        // Major steps on the grid 0, 0.1, 0.2, 0.3.
        ASSERT_EQ(run.outputs.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(run.outputs[static_cast<std::size_t>(i)].t, 0.1 * i, 1e-15);
    }
}

TEST(EngineOrder, VariableStepDerivativesFollowMinorOutputsAtTheSameStates)
{
    const BlockRun run = RunTestBlock({"[-1 10 0.8]"}, Settings("ode23", 3.0));
    ASSERT_TRUE(run.result.ok) << run.result.error;
    for (std::size_t i = 3; i < run.calls.size(); ++i) {
        const RecordedCall& call = run.calls[i];
        if (call.method != ZYR_SFCN_DERIVATIVES) continue;
        const RecordedCall& before = run.calls[i - 1];
        if (before.method == ZYR_SFCN_ZERO_CROSSINGS) {
            // First stage of a step that has no reusable derivative: after the major step.
            EXPECT_TRUE(run.calls[i - 2].method == ZYR_SFCN_UPDATE && run.calls[i - 2].major);
        } else {
            EXPECT_EQ(before.method, ZYR_SFCN_OUTPUTS);
            EXPECT_FALSE(before.major);
        }
        EXPECT_EQ(before.t, call.t);
        EXPECT_EQ(before.x, call.x);
    }
}

// The errors a block can raise end the run with the block's text, and mdlTerminate still
// runs (the block frees its pointer work there; the sanitizer build reports a leak if not).
TEST(EngineErrors, BlockErrorsEndTheRunWithTerminate)
{
    struct Case {
        const char* mode;
        const char* solver;
        const char* text;
        ZyrSFunctionMethod failing;
    };
    const Case cases[] = {
        {"'status'", "ode45", "zyr_test_sfunction: error status at t = 0.5", ZYR_SFCN_OUTPUTS},
        {"'errmsg'", "ode45", "zyr_test_sfunction: mexErrMsgTxt in mdlOutputs", ZYR_SFCN_OUTPUTS},
        {"'deriv_errmsg'", "ode23", "zyr_test_sfunction: mexErrMsgTxt in mdlDerivatives", ZYR_SFCN_DERIVATIVES},
        {"'deriv_errmsg'", "ode4", "zyr_test_sfunction: mexErrMsgTxt in mdlDerivatives", ZYR_SFCN_DERIVATIVES},
        {"'init_errmsg'", "ode45", "zyr_test_sfunction: failure in mdlInitializeConditions",
         ZYR_SFCN_INITIALIZE_CONDITIONS},
        {"'throw'", "ode45", "S-function 'zyr_test_sfunction' ended a call with an unknown exception.",
         ZYR_SFCN_OUTPUTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.solver);
        SolverSettings settings = Settings(c.solver, 2.0);
        settings.fixed_step = 0.25;
        settings.output_interval = 0.25;  // a major step at 0.5
        const BlockRun run = RunTestBlock({"[-1 10 0.8]", c.mode, "0.5"}, settings);
        EXPECT_FALSE(run.result.ok);
        EXPECT_EQ(run.result.error, c.text);
        ASSERT_GE(run.calls.size(), 2u);
        EXPECT_EQ(run.calls.back().method, ZYR_SFCN_TERMINATE);
        EXPECT_EQ(CountOf(run.calls, ZYR_SFCN_TERMINATE), 1);
        EXPECT_EQ(run.calls[run.calls.size() - 2].method, c.failing);
        // The result names the failing call by its number: the one before the terminate.
        EXPECT_EQ(run.result.failed_call, static_cast<long>(run.calls.size()) - 1);
        if (c.failing != ZYR_SFCN_INITIALIZE_CONDITIONS) {
            EXPECT_GE(run.calls[run.calls.size() - 2].t, 0.5);
            EXPECT_LT(run.result.end_time, 2.0);
        }
    }
}

// y' = -sqrt(y) + u from y(0) = 1 with u = 0.1 (block parameter q = 0.5): a first step of 3
// carries a stage of either pair below y = 0, where the derivative is not finite. The step is
// rejected and retried smaller, and the run follows the exact solution, which with s = sqrt(y)
// satisfies t = 2 (s0 - s) + 2 u ln((s0 - u) / (s - u)).
TEST(EngineErrors, NonFiniteTrialStagesAreRejectedAndRetried)
{
    const double u = 0.1;
    const auto exact = [u](double t) {
        double lo = u, hi = 1.0;  // s falls from 1 towards u
        for (int i = 0; i < 200; ++i) {
            const double s = 0.5 * (lo + hi);
            const double ts = 2.0 * (1.0 - s) + 2.0 * u * std::log((1.0 - u) / (s - u));
            (ts > t ? lo : hi) = s;
        }
        const double s = 0.5 * (lo + hi);
        return s * s;
    };
    for (const char* solver : {"ode45", "ode23"}) {
        SCOPED_TRACE(solver);
        SolverSettings settings = Settings(solver, 3.0);
        settings.initial_step = 3.0;
        settings.max_step = 3.0;
        settings.reltol = 1e-8;
        settings.abstol = 1e-10;
        const BlockRun run = RunTestBlock({"[-1 1000 0.8 0.5]"}, settings, u);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_GE(run.result.stats.rejected_steps, 1);
        // Some stage was evaluated below y = 0; no major step was.
        bool negative_stage = false;
        for (const auto& call : run.calls) {
            if (call.method == ZYR_SFCN_DERIVATIVES && !call.x.empty() && call.x[0] < 0.0) negative_stage = true;
        }
        EXPECT_TRUE(negative_stage);
        for (const auto& out : run.outputs) {
            EXPECT_GT(out.y, 0.0) << out.t;
            EXPECT_NEAR(out.y, exact(out.t), 1e-6) << out.t;
        }
        EXPECT_EQ(run.outputs.back().t, 3.0);
    }
}

// Derivatives that are not finite end the run where no step avoids them: at a point the solver
// has accepted ('negate' turns y negative at the major step at 0.5 and asks for a reset, so the
// derivative there is taken afresh), when the retried step would fall below the smallest step
// ('nan' makes the derivative of state 3 NaN from 0.5 on, so every step that reaches 0.5 fails),
// and under a fixed-step solver, whose message names the step past the start.
TEST(EngineErrors, NonFiniteDerivativesThatNoStepAvoidsStopTheRun)
{
    struct Case {
        const char* solver;
        const char* mode;
        double fixed_step;
        double stop;
        std::string text;  // empty: the 'nan' case of the variable-step solvers, checked below
    };
    const std::string nan_text = "Derivative of state 3 of S-function 'zyr_test_sfunction' at time 0.5 is not finite.";
    const std::vector<Case> cases = {
        {"ode45", "'negate'", 0.0, 2.0,
         "Derivative of state 1 of S-function 'zyr_test_sfunction' at time 0.5 is not finite."},
        {"ode23", "'negate'", 0.0, 2.0,
         "Derivative of state 1 of S-function 'zyr_test_sfunction' at time 0.5 is not finite."},
        {"ode45", "'nan'", 0.0, 2.0, ""},
        {"ode23", "'nan'", 0.0, 2.0, ""},
        {"ode4", "'nan'", 0.25, 2.0,
         nan_text + " Solver ode4 takes fixed steps of 0.25; a smaller step (--fixed-step) may avoid this."},
        {"ode1", "'nan'", 0.0, 2.5,
         nan_text + " Solver ode1 takes fixed steps of 0.05 (stop time / 50); a smaller step (--fixed-step) may "
                    "avoid this."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.solver) + " " + c.mode);
        SolverSettings settings = Settings(c.solver, c.stop);
        settings.fixed_step = c.fixed_step;
        if (IsVariableStepSolver(c.solver)) settings.output_interval = 0.25;  // a major step at 0.5
        const BlockRun run = RunTestBlock({"[-1 10 0.8 0.5]", c.mode, "0.5"}, settings);
        EXPECT_FALSE(run.result.ok);
        ASSERT_GE(run.calls.size(), 2u);
        EXPECT_EQ(run.calls.back().method, ZYR_SFCN_TERMINATE);
        // The failing call is the derivatives call before the terminate.
        const RecordedCall& failing = run.calls[run.calls.size() - 2];
        EXPECT_EQ(failing.method, ZYR_SFCN_DERIVATIVES);
        EXPECT_EQ(run.result.failed_call, static_cast<long>(run.calls.size()) - 1);
        if (!c.text.empty()) {
            EXPECT_EQ(run.result.error, c.text);
            EXPECT_EQ(failing.t, 0.5);
            continue;
        }
        // Steps towards 0.5 are rejected until the next one would be below the smallest step;
        // the message names the stage that failed, at or just after 0.5.
        char time[32];
        std::snprintf(time, sizeof time, "%.17g", failing.t);
        EXPECT_EQ(run.result.error, std::string("Derivative of state 3 of S-function 'zyr_test_sfunction' at time ") +
                                        time + " is not finite.");
        EXPECT_GE(failing.t, 0.5);
        EXPECT_LT(failing.t, 0.5 + 1e-12);
        EXPECT_GT(run.result.end_time, 0.5 - 1e-12);
        EXPECT_GE(run.result.stats.rejected_steps, 10);
    }
    // At the start no smaller step helps: the fixed-step message names no step then.
    SolverSettings settings = Settings("ode4", 2.0);
    const BlockRun at_start = RunTestBlock({"[-1 10 0.8]", "'nan'", "0"}, settings);
    EXPECT_EQ(at_start.result.error,
              "Derivative of state 3 of S-function 'zyr_test_sfunction' at time 0 is not finite.");
}

TEST(EngineErrors, FailuresBeforeTheBlockIsSizedSkipTerminate)
{
    const BlockRun not_numeric = RunTestBlock({"'text'"}, Settings("ode45", 1.0));
    EXPECT_FALSE(not_numeric.result.ok);
    EXPECT_EQ(not_numeric.result.error, "zyr_test_sfunction: parameter 1 must be numeric");
    EXPECT_EQ(Names(not_numeric.calls, 0, 9), std::vector<std::string>{"sizes"});
    EXPECT_EQ(not_numeric.result.failed_call, 1);

    const BlockRun too_many = RunTestBlock({"[-1 10 0.8]", "'none'", "0", "1"}, Settings("ode45", 1.0));
    EXPECT_FALSE(too_many.result.ok);
    EXPECT_EQ(too_many.result.error, "S-function 'zyr_test_sfunction' expects 3 parameters, but 4 were given.");
    EXPECT_EQ(too_many.result.failed_call, 0);  // the engine's finding, not a failing call
    EXPECT_EQ(Names(too_many.calls, 0, 9), std::vector<std::string>{"sizes"});
}

TEST(EngineErrors, InvalidSettingsAreRefusedBeforeTheBlockIsCalled)
{
    struct Case {
        SolverSettings settings;
        const char* text;
    };
    std::vector<Case> cases(6);
    cases[0].settings.solver = "ode7";
    cases[0].text = "Unknown solver 'ode7'; choose one of ode45, ode23, ode1, ode2, ode3, ode4, ode5, ode8.";
    cases[1].settings.stop_time = 0.0;
    cases[1].text = "The stop time must be later than the start time.";
    cases[2].settings.reltol = 0.0;
    cases[2].text = "The relative tolerance must lie between 0 and 1.";
    cases[3].settings.abstol = -1.0;
    cases[3].text = "The absolute tolerance must be a finite number above 0.";
    cases[4].settings.stop_time = INFINITY;
    cases[4].text = "An infinite stop time needs a maximum step size.";
    cases[5].settings.max_step = NAN;
    cases[5].text = "The maximum step size must be a finite number of at least 0.";
    for (const Case& c : cases) {
        const BlockRun run = RunTestBlock({}, c.settings);
        EXPECT_FALSE(run.result.ok);
        EXPECT_EQ(run.result.error, c.text);
        EXPECT_TRUE(run.calls.empty());
    }
}

// A step that cannot advance the time would repeat the same time for ever, and a huge count
// of steps or output times would run for ever: both are refused before the block is called.
// The spacing of doubles is 2 between 2^53 and 2^54, and the smallest double is 2^-1074.
TEST(EngineErrors, StepsThatCannotAdvanceAndRunawayCountsAreRefused)
{
    const double big = 9007199254740992.0;  // 2^53
    struct Case {
        std::string solver;
        double start, stop, fixed, max, interval;
        std::string text;  // empty: the run goes ahead
    };
    const std::vector<Case> cases = {
        {"ode45", 0.0, 5e-324, 0, 0, 0,
         "The maximum step size (stop time / 50) 0 cannot advance the time: it must be above 4.94066e-324, the "
         "spacing of numbers at time 4.94066e-324."},
        {"ode4", 0.0, 5e-324, 0, 0, 0,
         "The fixed step size (stop time / 50) 0 cannot advance the time: it must be above 4.94066e-324, the "
         "spacing of numbers at time 4.94066e-324."},
        {"ode4", big, big + 64.0, 2.0, 0, 0,
         "The fixed step size 2 cannot advance the time: it must be above 2, the spacing of numbers at time "
         "9.0072e+15."},
        {"ode4", big, big + 64.0, 4.0, 0, 0, ""},
        {"ode23", -big - 64.0, -big, 0, 2.0, 0,
         "The maximum step size 2 cannot advance the time: it must be above 2, the spacing of numbers at time "
         "9.0072e+15."},
        {"ode1", 0.0, 10.0, 1e-9, 0, 0,
         "The fixed step size 1e-09 would take 1e+10 steps to the stop time; at most 1e+09 are allowed."},
        {"ode45", 0.0, 1e3, 0, 1e-7, 0,
         "The maximum step size 1e-07 would take 1e+10 steps to the stop time; at most 1e+09 are allowed."},
        {"ode1", 0.0, 1.0, 1e-8, 0, 0,
         "The run would have 100000001 output times (fixed step size 1e-08); at most 1e+08 are allowed."},
        {"ode45", 0.0, 1.0, 0, 0, 1e-8,
         "The run would have 100000001 output times (output interval 1e-08); at most 1e+08 are allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solver + " to " + std::to_string(c.stop));
        SolverSettings settings = Settings(c.solver, c.stop);
        settings.start_time = c.start;
        settings.fixed_step = c.fixed;
        settings.max_step = c.max;
        settings.output_interval = c.interval;
        if (c.text.empty()) {
            EXPECT_EQ(platform::ValidateSettings(settings), "");
            continue;
        }
        const BlockRun run = RunTestBlock({}, settings);
        EXPECT_FALSE(run.result.ok);
        EXPECT_EQ(run.result.error, c.text);
        EXPECT_TRUE(run.calls.empty());
    }
}

// The ball falls from 10 m and bounces with restitution 0.8: the crossings are at
// t1 = sqrt(2 h / g) and t2 = t1 + 2 * 0.8 * g * t1 / g. A major step is taken at each
// crossing, where the block reverses the ball.
TEST(EngineZeroCrossings, KnownCrossingTimesAreLocated)
{
    const double g = 9.81;
    const double t1 = std::sqrt(2.0 * 10.0 / g);
    const double t2 = t1 + 2.0 * 0.8 * t1;
    for (const char* solver : {"ode45", "ode23"}) {
        SCOPED_TRACE(solver);
        const BlockRun run = RunTestBlock({"[-1 10 0.8]"}, Settings(solver, 4.0));
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(run.result.stats.zero_crossings, 2);
        std::vector<double> bounce_times;
        double previous = 0.0;
        for (const auto& out : run.outputs) {
            if (out.bounces != previous) bounce_times.push_back(out.t);
            previous = out.bounces;
        }
        ASSERT_EQ(bounce_times.size(), 2u);
        EXPECT_NEAR(bounce_times[0], t1, 1e-9);
        EXPECT_NEAR(bounce_times[1], t2, 1e-8);
        // The major step at the crossing is the first one past it.
        for (const auto& out : run.outputs) {
            if (out.t < bounce_times[0]) {
                EXPECT_GT(out.p, 0.0);
            }
        }
    }
}

// A crossing of a smooth, non-polynomial signal is located on the dense output: y = exp(-t)
// reaches 0.5 at ln 2. The time is off by about twice the state error (|y'| = 0.5), a few
// times the tolerance; a linear interpolation between the ends of the steps taken here
// (0.05 to 0.5) would miss it by 1e-4 to 1e-2.
TEST(EngineZeroCrossings, CrossingsAreLocatedOnTheDenseOutput)
{
    for (const char* solver : {"ode45", "ode23"}) {
        SCOPED_TRACE(solver);
        SolverSettings settings = Settings(solver, 2.0);
        settings.max_step = 2.0;
        settings.reltol = 1e-6;
        settings.abstol = 1e-9;
        const BlockRun run = RunTestBlock({"[-1 1000 0.8]", "'zc_y'"}, settings);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(run.result.stats.zero_crossings, 1);
        // The major step at the crossing is the first with y at or below 0.5.
        const RecordedOutput* first_below = nullptr;
        for (const auto& out : run.outputs) {
            if (out.y <= 0.5) {
                first_below = &out;
                break;
            }
        }
        ASSERT_NE(first_below, nullptr);
        EXPECT_NEAR(first_below->t, std::log(2.0), 5e-6);
        EXPECT_NEAR(first_below->y, 0.5, 5e-6);
    }
}

// A sampled signal inside the block crosses at its sample instants. Each instant is located:
// the sample is taken at the first major step at or after it, no more than the location
// tolerance later. Instants that keep the period of the two before them are bracketed at once
// and, since the step size carries over the reset at each sample, reached in a few steps: a
// step start, a step end and a few trial times. Instants that break the period (the
// alternating schedule) are searched for over the step.
TEST(EngineZeroCrossings, SampleInstantsAreLocatedAndPeriodicOnesBracketedAtOnce)
{
    struct Case {
        const char* mode;
        std::vector<double> instants;
    };
    const Case cases[] = {
        {"'sample'", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"'sample_alternating'", {1.25, 2, 3.25, 4, 5.25, 6, 7.25, 8, 9.25}},
    };
    for (const Case& c : cases) {
        for (const char* solver : {"ode45", "ode23"}) {
            SCOPED_TRACE(std::string(c.mode) + " " + solver);
            SolverSettings settings = Settings(solver, 9.5);
            settings.max_step = 2.0;
            const BlockRun run = RunTestBlock({"[-1 1000 0.8]", c.mode, "1"}, settings);
            ASSERT_TRUE(run.result.ok) << run.result.error;
            EXPECT_EQ(run.result.stats.zero_crossings, static_cast<long>(c.instants.size()));
            // Sample times: the major steps where the count rises.
            std::vector<double> taken;
            double previous = 0.0;
            for (const auto& out : run.outputs) {
                if (out.bounces != previous) taken.push_back(out.t);
                previous = out.bounces;
            }
            ASSERT_EQ(taken.size(), c.instants.size());
            for (std::size_t i = 0; i < taken.size(); ++i) {
                EXPECT_GE(taken[i], c.instants[i]) << i;
                // The location tolerance: 64 eps max(1, |t|).
                EXPECT_LE(taken[i] - c.instants[i],
                          64.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, c.instants[i]))
                    << i;
            }
            // Zero-crossing calls between the major step before an instant and the one there.
            std::vector<int> per_instant;
            int count = 0;
            std::size_t next = 0;
            for (const auto& call : run.calls) {
                if (call.method == ZYR_SFCN_ZERO_CROSSINGS) ++count;
                if (call.method == ZYR_SFCN_OUTPUTS && call.major) {
                    if (next < c.instants.size() && call.t >= c.instants[next]) {
                        per_instant.push_back(count);
                        ++next;
                    }
                    count = 0;
                }
            }
            ASSERT_EQ(per_instant.size(), c.instants.size());
            for (std::size_t i = 0; i < per_instant.size(); ++i) {
                if (std::string(c.mode) == "'sample'" && i >= 2)
                    EXPECT_LE(per_instant[i], 8) << i;
                else
                    EXPECT_GE(per_instant[i], 30) << i;
            }
        }
    }
}

// The block adds 1 to y at t = 1 (a major step there, from the output interval). With the
// reset request the solver restarts from the new state; without it the derivative kept
// from the step before is stale and the solution after the jump is off.
TEST(EngineReset, SolverResetDropsTheSolverHistory)
{
    const double exact = std::exp(-3.0) + std::exp(-2.0);
    double error_with_reset = 0.0;
    double error_without = 0.0;
    for (const char* mode : {"'jump'", "'jump_no_reset'"}) {
        SolverSettings settings = Settings("ode45", 3.0);
        settings.output_interval = 0.5;
        settings.max_step = 3.0;
        settings.reltol = 1e-6;
        settings.abstol = 1e-9;
        const BlockRun run = RunTestBlock({"[-1 1000 0.8]", mode, "1"}, settings);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        ASSERT_FALSE(run.outputs.empty());
        EXPECT_EQ(run.outputs.back().t, 3.0);
        const double error = std::fabs(run.outputs.back().y - exact);
        if (std::string(mode) == "'jump'") {
            EXPECT_EQ(run.result.stats.solver_resets, 1);
            error_with_reset = error;
        } else {
            EXPECT_EQ(run.result.stats.solver_resets, 0);
            error_without = error;
        }
    }
    EXPECT_LT(error_with_reset, 1e-6);
    EXPECT_GT(error_without, 100.0 * error_with_reset);
}

// Fixed-step runs see the reset too (they keep no history), and the state change holds.
TEST(EngineReset, FixedStepRunKeepsTheBlocksStateChange)
{
    SolverSettings settings = Settings("ode4", 3.0);
    settings.fixed_step = 0.01;
    const BlockRun run = RunTestBlock({"[-1 1000 0.8]", "'jump'", "1"}, settings);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_EQ(run.result.stats.solver_resets, 1);
    EXPECT_NEAR(run.outputs.back().y, std::exp(-3.0) + std::exp(-2.0), 1e-8);
}

TEST(EngineOutputs, OutputIntervalTakesMajorStepsAtItsMultiplesAndTheStopTime)
{
    SolverSettings settings = Settings("ode45", 1.1);
    settings.output_interval = 0.25;
    const BlockRun run = RunTestBlock({"[-1 1000 0.8]"}, settings, 0.0, 2.0);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    const std::vector<double> expected = {0.0, 0.25, 0.5, 0.75, 1.0, 1.1};
    ASSERT_EQ(run.outputs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(run.outputs[i].t, expected[i], 1e-12);
        EXPECT_DOUBLE_EQ(run.outputs[i].ky, 2.0 * run.outputs[i].y);  // direct feedthrough of input k
    }
}

TEST(EngineOutputs, VariableStepsStayWithinTheMaximumStep)
{
    for (double stop : {1.05, 1.0, 0.95}) {
        SolverSettings settings = Settings("ode45", stop);
        settings.max_step = 0.1;
        const BlockRun run = RunTestBlock({"[-1 1000 0.8]"}, settings);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        ASSERT_GE(run.outputs.size(), 10u);
        for (std::size_t i = 1; i < run.outputs.size(); ++i) {
            EXPECT_LE(run.outputs[i].t - run.outputs[i - 1].t, 0.1 * (1 + 1e-12)) << stop << " step " << i;
        }
        EXPECT_EQ(run.outputs.back().t, stop);
    }
}

// y' = -1000 y over 2 s at a loose tolerance: the step size is held by the stability of the
// explicit pairs, not by the error of the smooth solution. The step-size control settles at
// that limit; rejected steps stay a small part of the steps, and the solution stays accurate.
TEST(EngineOutputs, StabilityLimitedStepsAreRarelyRejected)
{
    for (const char* solver : {"ode45", "ode23"}) {
        SCOPED_TRACE(solver);
        SolverSettings settings = Settings(solver, 2.0);
        settings.max_step = 2.0;
        settings.reltol = 1e-3;
        const BlockRun run = RunTestBlock({"[-1000 1000 0.8]"}, settings, 1.0);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_GT(run.result.stats.major_steps, 200);
        EXPECT_LT(run.result.stats.rejected_steps, run.result.stats.major_steps / 10) << run.result.stats.major_steps;
        // y' = -1000 y + 1 from 1: y = 0.001 + 0.999 exp(-1000 t).
        EXPECT_NEAR(run.outputs.back().y, 0.001, 1e-5);
    }
}

TEST(EngineInputs, InputsReachTheDerivatives)
{
    // y' = -y + u with u = 0.5 from y(0) = 1: y(t) = 0.5 + 0.5 exp(-t).
    SolverSettings settings = Settings("ode45", 2.0);
    settings.reltol = 1e-8;
    settings.abstol = 1e-10;
    const BlockRun run = RunTestBlock({"[-1 1000 0.8]"}, settings, 0.5, 1.0);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_NEAR(run.outputs.back().y, 0.5 + 0.5 * std::exp(-2.0), 1e-8);
}

// An input that jumps from 0 to 1 at 0.3 (y' = -y + u): a breakpoint. Every solver takes a major
// step at exactly 0.3 (the fixed steps of 0.1, whose third would end at 0.30000000000000004,
// end on it) with the state of the run that stops there without a jump: no stage before it saw
// the value after the jump. The value after it holds from that major step on, and the
// variable-step solvers start again there with derivatives at the new value.
TEST(EngineInputs, AnInputsJumpIsABreakpoint)
{
    const double jump = 0.3;
    for (const char* solver : {"ode1", "ode2", "ode3", "ode4", "ode5", "ode8", "ode45", "ode23"}) {
        SCOPED_TRACE(solver);
        SolverSettings settings = Settings(solver, 1.0);
        if (IsVariableStepSolver(solver)) {
            settings.max_step = 0.02;
        } else {
            settings.fixed_step = 0.1;
        }
        struct Seen {
            double t;
            double u;
        };
        std::vector<Seen> derivatives;
        const auto steps = [&](EngineHooks& hooks) {
            hooks.set_inputs = [&](double t, SimStruct& S) { S.inputPorts[0].signal[0] = t >= jump ? 1.0 : 0.0; };
            hooks.set_inputs_before = [&](double t, SimStruct& S) { S.inputPorts[0].signal[0] = t > jump ? 1.0 : 0.0; };
            hooks.next_input_jump = [&](double t) { return t < jump ? jump : std::numeric_limits<double>::infinity(); };
            const auto record = hooks.before_call;
            hooks.before_call = [&, record](const MethodCall& call, const SimStruct& S) {
                record(call, S);
                if (call.method == ZYR_SFCN_DERIVATIVES) derivatives.push_back({call.t, S.inputPorts[0].signal[0]});
            };
        };
        const BlockRun run = RunTestBlock({"[-1 1000 0.8]"}, settings, 0.0, 1.0, steps);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        SolverSettings before = settings;
        before.stop_time = jump;
        const BlockRun plain = RunTestBlock({"[-1 1000 0.8]"}, before);
        ASSERT_TRUE(plain.result.ok) << plain.result.error;

        const auto at = std::find_if(run.outputs.begin(), run.outputs.end(), [&](const auto& o) { return o.t >= jump; });
        ASSERT_NE(at, run.outputs.end());
        EXPECT_EQ(at->t, jump);
        EXPECT_EQ(at->y, plain.outputs.back().y);
        for (const Seen& seen : derivatives) {
            if (seen.t != jump) {
                EXPECT_EQ(seen.u, seen.t > jump ? 1.0 : 0.0) << seen.t;
            }
        }
        // The first stage of the step that starts at the jump takes the value after it.
        const auto first = std::find_if(derivatives.begin(), derivatives.end(),
                                        [&](const Seen& seen) { return seen.t == jump && seen.u == 1.0; });
        EXPECT_NE(first, derivatives.end());
        // y = 1 + (e^-0.3 - 1) e^-(t - 0.3) after the jump.
        const double exact = 1.0 + (std::exp(-jump) - 1.0) * std::exp(-(1.0 - jump));
        EXPECT_NEAR(run.outputs.back().y, exact, std::string(solver) == "ode1" ? 2e-2 : 1e-3);
    }
}

TEST(EngineRuns, RepeatedRunsInOneProcessStartClean)
{
    const BlockRun first = RunTestBlock({"[-1 10 0.8]"}, Settings("ode45", 2.0));
    const BlockRun second = RunTestBlock({"[-1 10 0.8]"}, Settings("ode45", 2.0));
    ASSERT_TRUE(first.result.ok && second.result.ok);
    ASSERT_EQ(first.outputs.size(), second.outputs.size());
    for (std::size_t i = 0; i < first.outputs.size(); ++i) {
        EXPECT_EQ(first.outputs[i].t, second.outputs[i].t);
        EXPECT_EQ(first.outputs[i].p, second.outputs[i].p);
        EXPECT_EQ(first.outputs[i].bounces, second.outputs[i].bounces);
    }
    // Work vectors start at zero: the bounce counter of the second run starts again.
    EXPECT_EQ(second.outputs.front().bounces, 0.0);
    EXPECT_EQ(second.outputs.back().bounces, 1.0);
}

}  // namespace
}  // namespace zyr::platform::testing
