// The shipped road block loaded as a MEX file and simulated by the S-function engine: the
// switch's crossing located where the closed form puts it, the zero-crossing signal, results
// records at the print interval or none at all, fixed-step runs, fatal and early ends that
// still terminate, and repeated runs in one process.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/simulink/block_library.h"
#include "platform/simulink/engine.h"
#include "tests/interfaces/simulink/support/block_harness.h"
#include "tests/support/results_reader.h"

namespace {

using namespace zyr::test::block;
namespace fs = std::filesystem;
using zyr::platform::BlockLibrary;
using zyr::platform::EngineHooks;
using zyr::platform::RunResult;
using zyr::platform::SolverSettings;

// Working variables of the road model, as saved in its results file.
constexpr int kWorking = 12;

struct Output {
    double t;
    double y0;
    double sw;
};

struct EngineRun {
    RunResult result;
    std::vector<Output> outputs;       // every major step
    std::vector<double> zeroCrossing;  // the signal after each mdlZeroCrossings, repeats dropped
    std::string out;                   // standard output of the run
};

// Runs the road block in the work directory; u1(t) drives the road model's early and fatal ends.
EngineRun RunRoadBlock(const RunDir& dir, const std::vector<std::string>& params, const SolverSettings& settings,
                       double (*u1)(double) = nullptr)
{
    EngineRun run;
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> arrays;
    for (const auto& p : params) {
        owned.push_back(MakeParam(p));
        arrays.push_back(owned.back().get());
    }
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    zyr::mex::SetEvalStringHandler([](const char*) { return 0; });
    {
        BlockLibrary block(ZYR_ROAD_BLOCK);
        EngineHooks hooks;
        bool afterZeroCrossings = false;
        hooks.before_call = [&](const zyr::platform::MethodCall& call, const SimStruct& S) {
            if (afterZeroCrossings) {
                const double signal = S.nonsampledZCs[0];
                if (run.zeroCrossing.empty() || run.zeroCrossing.back() != signal) run.zeroCrossing.push_back(signal);
            }
            afterZeroCrossings = call.method == ZYR_SFCN_ZERO_CROSSINGS;
        };
        hooks.set_inputs = [&](double t, SimStruct& S) {
            S.inputPorts[0].signal[0] = 0.0;
            S.inputPorts[1].signal[0] = u1 ? u1(t) : 0.0;
        };
        hooks.on_output = [&](const SimStruct& S) {
            run.outputs.push_back({S.t, S.outputPorts[0].signal[0], S.outputPorts[1].signal[0]});
        };
        testing::internal::CaptureStdout();
        run.result = zyr::platform::RunSimulation(block, arrays, settings, hooks);
        run.out = testing::internal::GetCapturedStdout();
    }
    zyr::mex::SetEvalStringHandler(nullptr);
    fs::current_path(cwd);
    return run;
}

SolverSettings Tight(const char* solver = "ode45")
{
    SolverSettings s;
    s.solver = solver;
    s.stop_time = 1.0;
    s.reltol = 1e-9;
    s.abstol = 1e-12;
    s.max_step = 0.02;
    return s;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// x' = -x from x(0) = 1 falls below the switch's threshold 0.5 at t = ln 2; the time event of
// the road model's timer lies at 0.25.
TEST(BlockEngine, SwitchCrossingLocatedAtTheClosedFormTime)
{
    RunDir dir;
    const EngineRun run = RunRoadBlock(dir, {}, Tight());
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_EQ(run.result.stats.zero_crossings, 2);
    EXPECT_GE(run.result.stats.solver_resets, 2);
    double first_off = -1.0;
    for (const Output& o : run.outputs) {
        EXPECT_NEAR(o.y0, 2.0 * std::exp(-o.t), 1e-8) << o.t;
        if (first_off < 0.0 && o.sw == 0.0) first_off = o.t;
        EXPECT_EQ(o.sw, o.t < std::log(2.0) - 1e-9 ? 3.0 : 0.0) << o.t;
    }
    EXPECT_NEAR(first_off, std::log(2.0), 1e-9);
    bool at_event = false;
    for (const Output& o : run.outputs) at_event = at_event || std::fabs(o.t - 0.25) < 1e-9;
    EXPECT_TRUE(at_event);
    // -1 before the first step, then -0.5, +0.5 where a discontinuity is reported (also at
    // the trial times of the crossing search beyond it) and -0.5 once it is taken.
    ASSERT_GE(run.zeroCrossing.size(), 4u);
    EXPECT_EQ(std::vector<double>(run.zeroCrossing.begin(), run.zeroCrossing.begin() + 4),
              (std::vector<double>{-1.0, -0.5, 0.5, -0.5}));
    EXPECT_EQ(run.zeroCrossing.back(), -0.5);
    for (std::size_t i = 1; i < run.zeroCrossing.size(); ++i) EXPECT_EQ(std::fabs(run.zeroCrossing[i]), 0.5);
    EXPECT_TRUE(Contains(run.out,
                         "Quarnwell Velkor model: initialization done.\n"
                         "Quarnwell Velkor model: simulation started.\n"));
    EXPECT_TRUE(Contains(run.out, "Quarnwell Velkor model: simulation terminated.\n"));
}

// A record is written at the first major step at or after each print time n·interval (a step
// within 1e-9 of an interval before it counts as at it); the run-parameter file's interval
// (0.1) holds without parameters. A parameter 1 without an interval, or with one that is not
// positive, records at every major step.
TEST(BlockEngine, ResultsRecordsFollowThePrintInterval)
{
    const std::pair<std::vector<std::string>, double> cases[] = {
        {{}, 0.1}, {{"[1 0.05]"}, 0.05}, {{"[1 -1]"}, 0.0}, {{"[1]"}, 0.0}, {{"[1 0]"}, 0.0}};
    for (const char* solver : {"ode45", "ode4"}) {
        for (const auto& [params, interval] : cases) {
            SCOPED_TRACE(std::string(solver) + " " + (params.empty() ? "" : params[0]));
            RunDir dir;
            SolverSettings settings = Tight(solver);
            settings.fixed_step = 0.01;
            const EngineRun run = RunRoadBlock(dir, params, settings);
            ASSERT_TRUE(run.result.ok) << run.result.error;
            const zyr::test::ResultsContent results =
                zyr::test::ReadResultsFile((dir / "road_model_.results").string(), kWorking);
            ASSERT_TRUE(results.ok) << results.problem;
            // For each print time, the first major step at or after it, each step once.
            std::vector<double> expected;
            for (const Output& o : run.outputs) {
                if (interval > 0.0) break;
                if (expected.empty() || o.t != expected.back()) expected.push_back(o.t);
            }
            for (int n = 0; interval > 0.0 && n * interval <= run.outputs.back().t + 1e-9 * interval; ++n) {
                for (const Output& o : run.outputs) {
                    if (o.t < n * interval - 1e-9 * interval) continue;
                    if (expected.empty() || o.t != expected.back()) expected.push_back(o.t);
                    break;
                }
            }
            std::vector<double> written;
            for (const auto& record : results.records) written.push_back(record[0]);
            EXPECT_EQ(written, expected);
            ASSERT_FALSE(results.records.empty());
            // The record holds the working area: x in slot 0, y0 in slot 9.
            for (const auto& record : results.records) EXPECT_NEAR(record[1 + 9], 2.0 * std::exp(-record[0]), 1e-7);
        }
    }
}

TEST(BlockEngine, ResultsOffWritesNoResultsFile)
{
    for (const char* solver : {"ode45", "ode4"}) {
        SCOPED_TRACE(solver);
        RunDir dir;
        const EngineRun run = RunRoadBlock(dir, {"[0 0.01]"}, Tight(solver));
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_FALSE(fs::exists(dir / "road_model_.results"));
    }
}

TEST(BlockEngine, FixedStepRunMatchesTheClosedForm)
{
    RunDir dir;
    SolverSettings settings = Tight("ode4");
    settings.fixed_step = 0.01;
    const EngineRun run = RunRoadBlock(dir, {}, settings);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    ASSERT_EQ(run.outputs.size(), 101u);
    for (const Output& o : run.outputs) {
        EXPECT_NEAR(o.y0, 2.0 * std::exp(-o.t), 1e-9) << o.t;
        // The fixed-step major output evaluates with free branch choice: the switch follows x.
        EXPECT_EQ(o.sw, 2.0 * std::exp(-o.t) > 1.0 + 1e-12 ? 3.0 : 0.0) << o.t;
    }
}

double FatalAfterHalf(double t) { return t > 0.5 ? -2.0 : 0.0; }
double EndAfterHalf(double t) { return t > 0.5 ? -1.0 : 0.0; }

// A failure inside the block ends the run with the block's MATLAB error; the engine's terminate
// still ends and frees the instance (the sanitizer build checks that nothing leaks).
TEST(BlockEngine, FatalAndEarlyEndsTerminateTheInstance)
{
    const std::pair<double (*)(double), std::string> cases[] = {
        {FatalAfterHalf, "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!"},
        {EndAfterHalf, "Quarnwell Velkor mexfunction road_model_ terminated normally (but early)"},
    };
    for (const char* solver : {"ode45", "ode2"}) {
        for (const auto& [u1, message] : cases) {
            SCOPED_TRACE(std::string(solver) + ": " + message);
            RunDir dir;
            const EngineRun run = RunRoadBlock(dir, {}, Tight(solver), u1);
            EXPECT_FALSE(run.result.ok);
            EXPECT_EQ(run.result.error, message);
            EXPECT_GT(run.result.end_time, 0.5);
            EXPECT_LT(run.result.end_time, 0.6);
            if (u1 == FatalAfterHalf) {
                EXPECT_TRUE(Contains(run.out,
                                     "\nFatal error in DECAY0 instance 1.\n"
                                     "Quarnwell Velkor model: simulation failed.\n"))
                    << run.out;
            }
            EXPECT_TRUE(Contains(run.out, "Quarnwell Velkor model: simulation terminated.\n")) << run.out;
            // The records up to the failure are in the closed file.
            const zyr::test::ResultsContent results =
                zyr::test::ReadResultsFile((dir / "road_model_.results").string(), kWorking);
            ASSERT_TRUE(results.ok) << results.problem;
            EXPECT_GE(results.records.size(), 5u);
        }
    }
}

// Process-wide state of the block is emptied at the end of a run: a second run in the same
// process, with the library loaded again, gives the same outputs.
TEST(BlockEngine, SecondRunInOneProcessRepeatsTheFirst)
{
    RunDir dir;
    const EngineRun first = RunRoadBlock(dir, {"[1 0.05]"}, Tight());
    const EngineRun second = RunRoadBlock(dir, {"[1 0.05]"}, Tight());
    ASSERT_TRUE(first.result.ok && second.result.ok);
    ASSERT_EQ(first.outputs.size(), second.outputs.size());
    for (std::size_t i = 0; i < first.outputs.size(); ++i) {
        EXPECT_EQ(first.outputs[i].t, second.outputs[i].t);
        EXPECT_EQ(first.outputs[i].y0, second.outputs[i].y0);
        EXPECT_EQ(first.outputs[i].sw, second.outputs[i].sw);
    }
}

}  // namespace
