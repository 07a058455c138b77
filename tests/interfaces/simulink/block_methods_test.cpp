// The block methods called one by one on a hand-driven SimStruct, over the road model: sizes,
// start, the second initial-condition call, the outputs of variable- and fixed-step solvers,
// the zero-crossing signal around a discontinuity, early and fatal ends, code generation, the
// MATLAB commands and the message sink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <ctime>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "apps/marrowfen-sim/port_names.h"
#include "core/run_flags.h"
#include "run/realtime.h"
#include "run/sim_options.h"
#include "tests/interfaces/simulink/support/block_harness.h"
#include "tests/support/results_reader.h"

namespace {

using namespace zyr::test::block;
namespace road = zyr::test::road;

const char* const kInitDone = "Quarnwell Velkor model: initialization done.\n";
const char* const kStarted = "Quarnwell Velkor model: simulation started.\n";
const char* const kTerminated = "Quarnwell Velkor model: simulation terminated.\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(BlockMethods, SizesComeFromTheModel)
{
    Harness h({"[1 0.1]", "['kk']", "[2]"});
    h.Size();
    EXPECT_EQ(h.S.numSFcnParams, 3);
    EXPECT_EQ(h.S.numContStates, 3);
    EXPECT_EQ(h.S.numDiscStates, 0);
    EXPECT_EQ(h.S.numSampleTimes, 1);
    EXPECT_EQ(h.S.numIWork, 4);
    EXPECT_EQ(h.S.numRWork, 2);
    EXPECT_EQ(h.S.numPWork, 2);
    EXPECT_EQ(h.S.numNonsampledZCs, 1);
    ASSERT_EQ(h.S.numInputPorts, 2);
    ASSERT_EQ(h.S.numOutputPorts, 2);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(h.S.inputPorts[p].width, 1);
        EXPECT_EQ(h.S.inputPorts[p].directFeedThrough, 1);
        EXPECT_EQ(h.S.inputPorts[p].requiredContiguous, 1);
        EXPECT_EQ(h.S.outputPorts[p].width, 1);
    }
    EXPECT_EQ(h.sampleTimes[0], CONTINUOUS_SAMPLE_TIME);
    EXPECT_EQ(h.offsetTimes[0], 0.0);
}

TEST(BlockMethods, StartAndSecondInitialConditionCall)
{
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, std::string(kInitDone) + kStarted)) << out;
    ZYRSystem* system = h.instance();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(ZYRGetState(system), ZYR_STATE_RUNNING);
    EXPECT_EQ(h.x, (std::vector<double>{1.0, 1.0, 0.0}));  // x, p, q from the parameter file
    EXPECT_EQ(h.rwork[ZYR_RWORK_ZERO_CROSSING], -1.0);
    EXPECT_EQ(h.iwork[ZYR_IWORK_INITIALISED], 1);
    EXPECT_EQ(h.iwork[ZYR_IWORK_MASK], 1);
    EXPECT_EQ(h.commands.size(), 3u);  // InitFcn, StopFcn, mask

    // A later initial-condition call copies the instance's states back and creates nothing.
    const int initialisations = road::counters().initializations;
    h.x = {7.0, 8.0, 9.0};
    mdlInitializeConditions(&h.S);
    EXPECT_EQ(h.instance(), system);
    EXPECT_EQ(h.x, (std::vector<double>{1.0, 1.0, 0.0}));
    EXPECT_EQ(road::counters().initializations, initialisations);
    EXPECT_EQ(h.commands.size(), 3u);

    testing::internal::CaptureStdout();
    h.Terminate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kTerminated);
    EXPECT_EQ(h.instance(), nullptr);
    EXPECT_EQ(h.record(), nullptr);
}

TEST(BlockMethods, DerivativesBeforeAnyOutputStopWithTheFirstCallMessage)
{
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    const std::string error = ErrorOf([&] { h.Derivatives(); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error,
              "In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error\n"
              "first_call in mdlDerivatives - this is BAD \n, EXIT\n");
}

TEST(BlockMethods, VariableStepOutputsAndDerivatives)
{
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    h.inputs = {0.5, 0.0};
    h.Outputs(0.0, true);  // the first call: a free evaluation into the instance
    EXPECT_EQ(h.iwork[ZYR_IWORK_PHASE], ZYR_PHASE_FIRST_OUTPUT);
    EXPECT_EQ(h.outputs, (std::vector<double>{2.0, 3.0}));  // y0 = x c, switch = gain (x > 0.5)
    ZYRSystem* system = h.instance();
    EXPECT_EQ(system->inputs[0], 0.5);
    EXPECT_EQ(system->derivatives[0], -0.5);  // -k x + u0

    h.Derivatives();
    EXPECT_EQ(h.iwork[ZYR_IWORK_PHASE], ZYR_PHASE_DERIVATIVES);
    EXPECT_DOUBLE_EQ(h.dx[0], -0.5);
    EXPECT_DOUBLE_EQ(h.dx[1], 0.0);
    EXPECT_DOUBLE_EQ(h.dx[2], -2.0 * M_PI);

    // Minor-step outputs leave the instance's derivatives alone.
    h.x = {0.8, 0.0, 1.0};
    h.Outputs(0.1, false);
    EXPECT_DOUBLE_EQ(h.outputs[0], 1.6);
    EXPECT_EQ(system->derivatives[0], -0.5);
    testing::internal::GetCapturedStdout();
}

// Spends CPU time until the process has used `seconds` more of it (no measure of speed: the
// loop ends on the CPU time used, however loaded the machine).
void SpendCpuTime(double seconds)
{
    const std::clock_t start = std::clock();
    volatile double sink = 0;
    while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < seconds) sink = sink + std::sqrt(sink + 1.0);
}

// The first call writes its record and outputs after a print evaluation, as every major step
// does, and starts the run's CPU and wall-clock times, which each major step measures (the run
// statistics report them), with either kind of solver.
TEST(BlockMethods, FirstRecordFollowsAPrintEvaluationAndMajorStepsMeasureTheRunTimes)
{
    for (bool variableStep : {true, false}) {
        SCOPED_TRACE(variableStep ? "ode45" : "ode4");
        HarnessSettings settings;
        settings.variableStep = variableStep;
        settings.solver = variableStep ? "ode45" : "ode4";
        settings.fixedStep = variableStep ? 0.0 : 0.1;
        Harness h({}, settings);
        testing::internal::CaptureStdout();
        h.Start();
        // Times left by an earlier measurement.
        MeasureCpuTime(0);
        SpendCpuTime(0.02);
        ASSERT_GT(MeasureCpuTime(1), 0.0);
        const int before = road::counters().printEvaluations;
        h.Outputs(0.0, true);
        EXPECT_EQ(road::counters().printEvaluations, before + 1);
        EXPECT_EQ(GetCpuTime(), 0.0);
        EXPECT_EQ(GetElapsedTime(), 0.0);
        SpendCpuTime(0.02);
        h.Derivatives();
        h.Outputs(0.1, true);
        EXPECT_GE(GetCpuTime(), 0.01);
        EXPECT_GE(GetElapsedTime(), 0.01);
        h.Terminate();
        testing::internal::GetCapturedStdout();
    }
}

// mdlUpdate passes Simulink's final time on as it is, an endless (infinite) one too; the start
// took 1e200 for it. Later steps of an endless run go on with finite outputs, derivatives and
// records on the print grid.
TEST(BlockMethods, UpdatePassesTheFinalTimeOn)
{
    HarnessSettings settings;
    settings.tFinal = std::numeric_limits<double>::infinity();
    Harness h({"[1 0.1]"}, settings);
    testing::internal::CaptureStdout();
    h.Start();
    ZYRSystem* system = h.instance();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->options->finalTime, 1e200);
    h.Outputs(0.0, true);
    mdlUpdate(&h.S, 0);
    EXPECT_EQ(system->options->finalTime, std::numeric_limits<double>::infinity());
    // x' = -x from x(0) = 1, stepped by hand along the closed form.
    for (int n = 1; n <= 5; ++n) {
        const double t = 0.1 * n;
        h.x[0] = std::exp(-t);
        h.Outputs(t, true);
        mdlUpdate(&h.S, 0);
        h.Derivatives();
        EXPECT_DOUBLE_EQ(h.outputs[0], 2.0 * std::exp(-t)) << t;
        EXPECT_DOUBLE_EQ(h.dx[0], -std::exp(-t)) << t;
        EXPECT_NEAR(h.rwork[ZYR_RWORK_NEXT_RESULTS], t + 0.1, 1e-12) << t;
    }
    h.S.tFinal = 3.0;
    mdlUpdate(&h.S, 0);
    EXPECT_EQ(system->options->finalTime, 3.0);
    h.Terminate();
    testing::internal::GetCapturedStdout();
    const zyr::test::ResultsContent results =
        zyr::test::ReadResultsFile((h.dir / "road_model_.results").string(), 12);
    ASSERT_TRUE(results.ok) << results.problem;
    ASSERT_EQ(results.records.size(), 6u);
    for (std::size_t r = 0; r < results.records.size(); ++r) {
        EXPECT_NEAR(results.records[r][0], 0.1 * static_cast<double>(r), 1e-12);
        EXPECT_DOUBLE_EQ(results.records[r][1 + 9], 2.0 * std::exp(-results.records[r][0]));
    }
}

// A parameter 1 whose interval is not positive records at every major step: the 0.1 s the run
// is handed in its place is no grid, so a final time at which that grid would count more than
// 10^8 print times starts, and each major step gets its record; the interval 0.1 given as such
// is refused at the start.
TEST(BlockMethods, RecordsAtEveryMajorStepCountNoPrintGrid)
{
    for (const char* first : {"[1 0]", "[1 -1]", "[1]", "[1 0.1]"}) {
        SCOPED_TRACE(first);
        HarnessSettings settings;
        settings.tFinal = 2e7;
        Harness h({first}, settings);
        testing::internal::CaptureStdout();
        if (std::string(first) == "[1 0.1]") {
            const std::string error = ErrorOf([&] { h.Start(); });
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(Contains(error, "The print interval 0.1 s gives 200000000 print times")) << error;
            continue;
        }
        h.Start();
        const double times[] = {0.0, 0.013, 0.02, 7.5, 1e6, 2e7};
        for (double t : times) {
            h.x[0] = std::exp(-t);
            h.Outputs(t, true);
            mdlUpdate(&h.S, 0);
        }
        h.Terminate();
        testing::internal::GetCapturedStdout();
        const zyr::test::ResultsContent results =
            zyr::test::ReadResultsFile((h.dir / "road_model_.results").string(), 12);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), std::size(times));
        for (std::size_t r = 0; r < results.records.size(); ++r) EXPECT_EQ(results.records[r][0], times[r]);
    }
}

// The zero-crossing signal: -1 until the first step, -0.5 normally, +0.5 once the locked
// evaluation of mdlZeroCrossings reports the switch's discontinuity, -0.5 again after the
// major output that takes it.
TEST(BlockMethods, ZeroCrossingSignalAroundADiscontinuity)
{
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    std::vector<double> signal;
    const auto sample = [&] {
        h.ZeroCrossings();
        signal.push_back(h.zc[0]);
    };
    h.Outputs(0.0, true);
    sample();  // no derivatives since the last output: the kept value
    h.Derivatives();
    h.Outputs(0.05, false);
    sample();  // derivatives came last: a locked evaluation, nothing to report
    EXPECT_EQ(h.iwork[ZYR_IWORK_PHASE], ZYR_PHASE_ZERO_CROSSINGS);

    h.x[0] = 0.4;  // below the switch's threshold of 0.5; the branch is locked on "above"
    h.Derivatives();
    h.Outputs(0.1, false);
    EXPECT_EQ(h.outputs[1], 3.0);  // locked branch
    sample();
    h.S.solverNeedsReset = 0;
    h.Outputs(0.1, true);  // the major output takes the discontinuity and resets the solver
    EXPECT_EQ(h.S.solverNeedsReset, 1);
    EXPECT_EQ(h.outputs[1], 0.0);
    sample();
    EXPECT_EQ(signal, (std::vector<double>{-1.0, -0.5, 0.5, -0.5}));

    // A minor output after a zero-crossing evaluation evaluates with reporting and sets the
    // signal itself.
    h.Derivatives();
    h.ZeroCrossings();
    h.x[0] = 0.6;
    h.Outputs(0.2, false);
    EXPECT_EQ(h.rwork[ZYR_RWORK_ZERO_CROSSING], 0.5);
    testing::internal::GetCapturedStdout();
}

TEST(BlockMethods, FixedStepOutputsComputeTheDerivativesAndDerivativesCopyThem)
{
    HarnessSettings fixed;
    fixed.variableStep = false;
    fixed.solver = "ode4";
    fixed.fixedStep = 0.01;
    Harness h({}, fixed);
    testing::internal::CaptureStdout();
    h.Start();
    ZYRSystem* system = h.instance();
    EXPECT_EQ(system->runFlags->fixedStepMethod, 304);
    EXPECT_EQ(system->runFlags->fixedTimeStep, 0.01);
    h.Outputs(0.0, true);
    h.x = {0.25, 0.0, 1.0};
    h.Outputs(0.005, false);  // a stage: derivatives at the stage's states
    const int evaluations = road::counters().evaluations;
    h.Derivatives();
    EXPECT_EQ(road::counters().evaluations, evaluations);  // no evaluation of its own
    EXPECT_EQ(h.dx, (std::vector<double>{-0.25, 2.0 * M_PI, 0.0}));
    EXPECT_EQ(h.S.solverNeedsReset, 0);
    testing::internal::GetCapturedStdout();
}

TEST(BlockMethods, FixedStepMethodFromTheSolverName)
{
    const std::pair<const char*, int> cases[] = {{"ode1", 301}, {"ode2", 302}, {"ode3", 303},   {"ode4", 304},
                                                 {"ode5", 305}, {"ode8", 308}, {"ode14x", 300}, {nullptr, 300}};
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name ? name : "(none)");
        HarnessSettings fixed;
        fixed.variableStep = false;
        fixed.solver = name;
        fixed.fixedStep = 0.02;
        Harness h({}, fixed);
        testing::internal::CaptureStdout();
        h.Start();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(h.instance()->runFlags->fixedStepMethod, code);
    }
    // Variable-step solvers keep the variable-step method.
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.instance()->runFlags->fixedStepMethod, 0);
}

TEST(BlockMethods, EarlyEndDuringAnEvaluation)
{
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    h.Outputs(0.0, true);
    h.Derivatives();
    h.inputs[1] = -1.0;  // the road model ends the run normally
    EXPECT_EQ(ErrorOf([&] { h.Outputs(0.1, false); }), "");
    EXPECT_EQ(ZYRGetState(h.instance()), ZYR_STATE_ENDED_EARLY);
    EXPECT_EQ(ErrorOf([&] { h.Derivatives(); }),
              "Quarnwell Velkor mexfunction road_model_ terminated normally (but early)");
    h.Terminate();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, kTerminated)) << out;
}

TEST(BlockMethods, FatalErrorDuringAnEvaluation)
{
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    h.Outputs(0.0, true);
    h.inputs[1] = -2.0;  // the road model stops with a fatal error
    mexLock();
    mexLock();
    EXPECT_EQ(ErrorOf([&] { h.Derivatives(); }), "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!");
    EXPECT_FALSE(mexIsLocked());
    EXPECT_EQ(ZYRGetState(h.instance()), ZYR_STATE_ERROR);
    h.Terminate();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, "\nFatal error in DECAY0 instance 1.\nQuarnwell Velkor model: simulation failed.\n"))
        << out;
    EXPECT_TRUE(Contains(out, kTerminated)) << out;
}

// The fatal exit keeps the message as given, its line ends and blanks too, and unlocks the library.
TEST(BlockMethods, FatalExitRaisesTheMessageAsGiven)
{
    Harness h;
    const struct {
        const char* message;
        const char* ending;
    } cases[] = {
        {"Something went wrong.\n", "\nSomething went wrong.\n, EXIT\n"},
        {"two blanks  ", "\ntwo blanks  , EXIT\n"},
        {"no line end", "\nno line end, EXIT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        mexLock();
        EXPECT_EQ(ErrorOf([&] { zyrFatalExit(&h.S, c.message); }),
                  std::string("In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error") + c.ending);
        EXPECT_FALSE(mexIsLocked());
    }
}

TEST(BlockMethods, MissingRunParameterFileIsAnAbnormalExit)
{
    Harness h;
    std::filesystem::remove(h.dir / "road_model_.sim");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ErrorOf([&] { h.Start(); }), "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!");
    EXPECT_EQ(ZYRGetState(h.instance()), ZYR_STATE_UNUSABLE);
    h.Terminate();  // frees the unusable instance
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.instance(), nullptr);
}

// The results header is written by the block itself, outside an instance entry: its fatal
// stop fails the start with the block's error instead of escaping into the host.
TEST(BlockMethods, ResultsFileThatCannotBeCreatedFailsTheStart)
{
    Harness h;
    std::filesystem::create_directory(h.dir / "road_model_.results");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ErrorOf([&] { h.Start(); }),
              "In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error\n"
              "Cannot initialize Quarnwell Velkor model.\n, EXIT\n");
    EXPECT_EQ(ZYRGetState(h.instance()), ZYR_STATE_ERROR);
    h.Terminate();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, "Cannot open results file './road_model_.results'")) << out;
    EXPECT_TRUE(Contains(out, "Quarnwell Velkor model: simulation failed.\n")) << out;
    EXPECT_TRUE(Contains(out, kTerminated)) << out;
    EXPECT_EQ(h.instance(), nullptr);
}

// Two blocks of the S-function in one simulation: each evaluates its own instance, and one may
// end while the other goes on.
TEST(BlockMethods, TwoBlocksRunSideBySide)
{
    Harness first;
    testing::internal::CaptureStdout();
    first.Start();
    Harness second({"[1 0.1]", "['kk']", "[1.5]"});  // k = 3
    second.Start();
    for (Harness* h : {&first, &second}) h->Outputs(0.0, true);
    first.x[0] = 0.5;
    second.x[0] = 0.25;
    for (Harness* h : {&first, &second}) {
        h->Derivatives();
        h->Outputs(0.1, false);
        h->ZeroCrossings();
    }
    EXPECT_EQ(first.dx[0], -0.5);
    EXPECT_EQ(second.dx[0], -0.75);
    first.Terminate();
    second.x[0] = 0.125;
    second.Derivatives();
    second.Outputs(0.2, true);
    second.ZeroCrossings();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(second.dx[0], -0.375);
    EXPECT_EQ(second.outputs[0], 0.25);
    EXPECT_EQ(ZYRGetState(second.instance()), ZYR_STATE_RUNNING);
}

TEST(BlockMethods, CodeGenerationCreatesNothing)
{
    Harness h;
    h.S.simMode = SS_SIMMODE_RTWGEN;
    h.S.rtwGenMode = 3;
    testing::internal::CaptureStdout();
    h.Start();
    h.inputs = {5.0, 6.0};
    h.Outputs(0.0, true);
    h.Derivatives();
    h.ZeroCrossings();
    h.Terminate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "#### Velkor mdlInitializeConditions: Not doing init - RTW codegen in progress...\n"
              "mdlOutputs: RTW Codegen in progress. \n"
              "mdlDerivatives: RTW Codegen in progress. \n"
              "mdlZeroCrossings: RTW Codegen in progress. \n");
    EXPECT_EQ(h.instance(), nullptr);
    EXPECT_TRUE(h.commands.empty());
}

// The string literals of a MATLAB command, and the text outside them with each literal
// replaced by a '$'. Inside a literal, two quotes stand for one.
struct Lexed {
    std::string outside;
    std::vector<std::string> literals;
};
Lexed LexMatlab(const std::string& command)
{
    Lexed lexed;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] != '\'') {
            lexed.outside += command[i];
            continue;
        }
        std::string literal;
        for (++i; i < command.size(); ++i) {
            if (command[i] == '\'') {
                if (i + 1 < command.size() && command[i + 1] == '\'') {
                    literal += '\'';
                    ++i;
                } else {
                    break;
                }
            } else {
                literal += command[i];
            }
        }
        EXPECT_LT(i, command.size()) << "unterminated literal in " << command;
        lexed.literals.push_back(literal);
        lexed.outside += '$';
    }
    return lexed;
}

TEST(BlockMethods, MaskAndClearCallbacks)
{
    Harness h;
    testing::internal::CaptureStdout();
    h.Start();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(h.commands.size(), 3u);
    EXPECT_EQ(h.commands[0], "set_param(['model/road_model_'], 'InitFcn', 'clear road_model_')");
    EXPECT_EQ(h.commands[1], "set_param(['model/road_model_'], 'StopFcn', 'clear road_model_')");
    EXPECT_EQ(h.commands[2],
              "set_param(['model/road_model_'], 'MaskDisplay', "
              "'port_label(''output'',1,''y0'');port_label(''output'',2,''switch'');"
              "port_label(''input'',1,''u0'');port_label(''input'',2,''u1'');"
              "disp(''Quarnwell Velkor:\\n road_model_'')')");
    // Once per simulation.
    zyrInstallMask(&h.S);
    EXPECT_EQ(h.commands.size(), 3u);
}

// Quotes, a newline and a comma in the block's path stay inside the path's literal: the
// commands keep their shape and the path reads back unchanged.
TEST(BlockMethods, PathWithQuotesKeepsTheCommandsIntact)
{
    HarnessSettings settings;
    settings.path = "it's/a 'b', c\nd";
    Harness h({}, settings);
    testing::internal::CaptureStdout();
    h.Start();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(h.commands.size(), 3u);
    const Lexed init = LexMatlab(h.commands[0]);
    EXPECT_EQ(init.outside, "set_param([$ char(10) $], $, $)");
    EXPECT_EQ(init.literals, (std::vector<std::string>{"it's/a 'b', c", "d", "InitFcn", "clear road_model_"}));
    const Lexed mask = LexMatlab(h.commands[2]);
    EXPECT_EQ(mask.outside, "set_param([$ char(10) $], $, $)");
    ASSERT_EQ(mask.literals.size(), 4u);
    EXPECT_EQ(mask.literals[0] + "\n" + mask.literals[1], settings.path);
    const Lexed display = LexMatlab(mask.literals[3]);
    EXPECT_EQ(display.outside, "port_label($,1,$);port_label($,2,$);port_label($,1,$);port_label($,2,$);disp($)");
    EXPECT_EQ(display.literals.back(), "Quarnwell Velkor:\\n road_model_");
    const zyr::apps::PortNames names = zyr::apps::ReadPortLabels(h.commands);
    EXPECT_EQ(names.inputs, (std::map<int, std::string>{{1, "u0"}, {2, "u1"}}));
    EXPECT_EQ(names.outputs, (std::map<int, std::string>{{1, "y0"}, {2, "switch"}}));
}

TEST(BlockMethods, FailedMatlabCommandsPrintTheirLinesAndTheRunGoesOn)
{
    Harness h;
    h.evalResult = 1;
    testing::internal::CaptureStdout();
    h.Start();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out,
                         "** Failed to install a InitFcn callback with set_param(['model/road_model_'], 'InitFcn', "
                         "'clear road_model_')\n** Suggest that you do a 'clear road_model_' manually after each "
                         "simulation\n** Failed to install a StopFcn callback with"))
        << out;
    EXPECT_TRUE(Contains(out, "** Failed to install a Mask with set_param(['model/road_model_'], 'MaskDisplay', "))
        << out;
    EXPECT_EQ(ZYRGetState(h.instance()), ZYR_STATE_RUNNING);
}

int SinkPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = zyrMexPrintf(stdout, format, args);
    va_end(args);
    return n;
}

// The sink prints the formatted text as it is (a '%' in it is not a format again) and cuts
// messages beyond 10000 characters.
TEST(BlockMethods, MessageSinkPrintsTheTextAndCutsLongMessages)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(SinkPrint("%s %d", "100%s", 7), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%s 7");

    const std::string long_text(12000, 'a');
    testing::internal::CaptureStdout();
    EXPECT_EQ(SinkPrint("%s", long_text.c_str()), 10000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(10000, 'a'));
}

}  // namespace
