// The model-instance road over the small road model: instantiate, set up, initialise,
// evaluate, set and read values, terminate and free, in allowed and refused orders.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "interfaces/instance/instance.h"
#include "core/discontinuity.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "params/initial_state.h"
#include "run/fixed_step.h"
#include "run/sim_options.h"
#include "tests/interfaces/instance/support/road_fixture.h"

namespace {

namespace road = zyr::test::road;
using zyr::test::ScopedCapture;

// Banner texts that the library prints as a lifecycle moves between states. The tests compare
// captured stdout against kInitDone, kStarted and kTerminated exactly, and look for kInitFailed
// and kFailed inside stderr, so any change of wording in the library must be made here too.
const char* const kInitDone = "Quarnwell Velkor model: initialization done.\n";
const char* const kStarted = "Quarnwell Velkor model: simulation started.\n";
const char* const kTerminated = "Quarnwell Velkor model: simulation terminated.\n";
const char* const kInitFailed = "Quarnwell Velkor model: initialization failed.\n";
const char* const kFailed = "Quarnwell Velkor model: simulation failed.\n";

// The Simulink block asks for a dynamic run before it initialises through ZYRReinitialize.
int Reinitialize(ZYRSystem* s)
{
    // Only an instance in the set-up state is made current and switched to a dynamic run. In any
    // other state the call goes straight to ZYRReinitialize, so the scripts can check that a
    // second "reinit" while running is refused (-1) and leaves the state as it was.
    if (ZYRGetState(s) == ZYR_STATE_SET_UP) {
        SetCurrentSystem(s);
        SetRunType(ZYR_RUN_DYNAMIC);
    }
    return ZYRReinitialize(s, 0);
}

// Substring test for captured streams, where the expected text can have other output around it.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Road, SimulinkRoadFromInstantiationToFree)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSetModelDescriptor(&road::Descriptor());
    ZYRSystem* s = nullptr;
    // Three unknowns are the three states x, p and q, which is why every derivative buffer in this
    // file has three entries.
    ASSERT_EQ(ZYRInstantiate(&s), 0);
    EXPECT_EQ(capture.all(stdout),
              "Instantiating a system with 3 unknowns.\nQuarnwell Velkor version: 2020.1 (road test build).\n");
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_INSTANTIATED);
    EXPECT_EQ(GetCurrentSystem(), s);
    EXPECT_STREQ(s->fileNames->inputDirectory, ".");
    EXPECT_STREQ(s->fileNames->outputDirectory, ".");
    EXPECT_STREQ(s->fileNames->systemName, "road_model_");
    // The only fixed-list entry is the working-area slot of the constant c, so the list holds slot
    // numbers, not variable-table entries.
    EXPECT_EQ(s->fixedListCount, 1);  // the constant variable
    EXPECT_EQ(s->fixedList[0], road::kC);
    // Both directories default to "." after instantiation and must point at the work directory
    // before set-up, which reads the run files from there.
    ASSERT_EQ(ZYRSetInputDir(s, dir.path().c_str()), 0);
    ASSERT_EQ(ZYRSetOutputDir(s, dir.path().c_str()), 0);

    // Set-up without loading parameters still reads the run-parameter file: step 0.01 and run type
    // 104 come from it.
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_SET_UP);
    EXPECT_EQ(s->options->fixedStep, 0.01);
    EXPECT_EQ(s->options->runType, 104);

    // Cleared so that only the initialisation's own messages are compared.
    capture.clear();
    const int initialisations = road::counters().initializations;
    // On this road one call both initialises and starts: the state goes straight to running, and
    // the model's initialisation counter rises by exactly one.
    ASSERT_EQ(Reinitialize(s), 0);
    EXPECT_EQ(capture.all(stdout), std::string(kInitDone) + kStarted);
    EXPECT_EQ(capture.all(stderr), "");
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_RUNNING);
    EXPECT_EQ(road::counters().initializations, initialisations + 1);

    // Parameters from the parameter file, evaluated over the global-parameter file.
    const int reals[] = {road::iK, road::iW, road::iX, road::iC, road::iTevent};
    // iX and iTevent are read in the same call but their values are not checked here.
    double realValues[5] = {};
    ASSERT_EQ(ZYRGetRealValues(s, 5, reals, realValues), 0);
    EXPECT_EQ(realValues[0], 1.0);  // kk * 2 with kk = 0.5
    EXPECT_DOUBLE_EQ(realValues[1], 6.283185307179586);
    EXPECT_EQ(realValues[3], 2.0);
    const int ints[] = {road::iMode, road::iGain};
    int intValues[2] = {};
    ASSERT_EQ(ZYRGetIntValues(s, 2, ints, intValues), 0);
    // The integer mode is read from 2.9 and comes out as 2.
    EXPECT_EQ(intValues[0], 2);  // 2.9
    EXPECT_EQ(intValues[1], 3);  // the integer global parameter NN
    const int texts[] = {road::iLabel, road::iFile};
    char* textValues[2] = {};
    ASSERT_EQ(ZYRGetTextValues(s, 2, texts, textValues), 0);
    // The label is built from the global text parameter DIR; HostSettingsBeforeInitialisation sets
    // DIR to /host and gets /host/label.txt.
    EXPECT_STREQ(textValues[0], "/data/label.txt");
    EXPECT_STREQ(textValues[1], "plain.txt");
    // Start values went to the states, fixed variables and working area.
    EXPECT_EQ(s->states[0], 1.0);
    EXPECT_EQ(s->states[1], 1.0);
    EXPECT_EQ(s->fixedVariables[0], 0.5);
    EXPECT_EQ(s->fixedVariables[1], 3.0);
    EXPECT_EQ(s->WorkingArea[road::kC], 2.0);
    EXPECT_EQ(s->currentTime, 0.0);

    // A free evaluation mirrors the tunable parameters and gives derivatives and outputs.
    s->inputs[0] = 0.5;
    double ydot[3] = {};
    int flag = 0;
    ASSERT_EQ(ZYREvaluate(s, 0.0, s->states, ydot, nullptr, &flag), 0);
    EXPECT_EQ(ydot[0], -0.5);
    EXPECT_EQ(ydot[1], 0.0);
    EXPECT_DOUBLE_EQ(ydot[2], -6.283185307179586);
    EXPECT_EQ(s->outputs[0], 2.0);  // x c
    EXPECT_EQ(s->outputs[1], 3.0);  // switch on: gain
    // The working-area copy of the tunable threshold, refreshed by free evaluations; it is 0.5
    // here and 0.1 after the set below.
    EXPECT_EQ(s->WorkingArea[road::kThreshold0GEN], 0.5);

    // Reporting evaluations: before tevent the event is only announced, past it the time event
    // is reported; a branch change reports a discontinuity to be located.
    flag = 2;
    // Flag 2 asks the evaluation to report. The call overwrites the flag with its finding, so it
    // is set to 2 again before every reporting call.
    ASSERT_EQ(ZYREvaluate(s, 0.1, s->states, ydot, nullptr, &flag), 0);
    EXPECT_EQ(flag, DISCON_NONE);
    // A state vector with x = 0.25 on the other side of the 0.5 threshold from the instance's own
    // x = 1, which gives the branch change reported next.
    double y[3] = {0.25, 1.0, 0.0};
    flag = 2;
    ASSERT_EQ(ZYREvaluate(s, 0.2, y, ydot, nullptr, &flag), 0);
    EXPECT_EQ(flag, DISCON_LOCATE);
    EXPECT_EQ(s->outputs[1], 3.0);  // the branch stays locked until a free evaluation
    flag = 2;
    ASSERT_EQ(ZYREvaluate(s, 0.3, s->states, ydot, nullptr, &flag), 0);
    EXPECT_EQ(flag, DISCON_TIME_EVENT);
    EXPECT_EQ(GetTimeDiscon(), 0.25);
    // Flag 0 makes a free evaluation, which releases the locked branch: with x = 0.25 the switch
    // output drops to 0.
    flag = 0;
    ASSERT_EQ(ZYREvaluate(s, 0.3, y, ydot, nullptr, &flag), 0);
    EXPECT_EQ(s->outputs[1], 0.0);
    flag = 2;
    ASSERT_EQ(ZYREvaluate(s, 0.35, y, ydot, nullptr, &flag), 0);
    EXPECT_EQ(flag, DISCON_NONE);  // the event has passed

    // Tunable values may change while running; others only before initialisation.
    const int threshold[] = {road::iThreshold};
    const double newThreshold[] = {0.1};
    // Clears the input-change marker first, so the check after the set sees only what this set
    // raised.
    ClearInputChangeDiscon();
    EXPECT_EQ(ZYRSetRealValues(s, 1, threshold, newThreshold), 0);
    EXPECT_EQ(IsInputChangeDiscon(), 1);
    flag = 0;
    // With the threshold lowered to 0.1, the same x = 0.25 gives the gain of 3 again, and the
    // working-area copy follows the new value.
    ASSERT_EQ(ZYREvaluate(s, 0.3, y, ydot, nullptr, &flag), 0);
    EXPECT_EQ(s->WorkingArea[road::kThreshold0GEN], 0.1);
    EXPECT_EQ(s->outputs[1], 3.0);
    const int k[] = {road::iK};
    const double newK[] = {5.0};
    // iK is not tunable, so once running it is refused, as is a new final time.
    EXPECT_EQ(ZYRSetRealValues(s, 1, k, newK), ZYR_REFUSED);
    EXPECT_EQ(ZYRSetFinalTime(s, 2.0), ZYR_REFUSED);

    capture.clear();
    // Termination counts one model termination, prints only the termination banner and empties the
    // model's first pointer store.
    const int terminations = road::counters().terminations;
    ASSERT_EQ(ZYRTerminate(s), 0);
    EXPECT_EQ(capture.all(stdout), kTerminated);
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_TERMINATED);
    EXPECT_EQ(road::counters().terminations, terminations + 1);
    EXPECT_EQ(s->modelParams->PtrStores[0], nullptr);
    // Freeing nulls the caller's pointer and clears the current system; freeing a null pointer
    // again returns 0.
    ASSERT_EQ(ZYRFree(&s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(GetCurrentSystem(), nullptr);
    EXPECT_EQ(ZYRFree(&s), 0);  // nothing to free
}

// One step of a state-machine script: an operation, its result and the state after it.
struct Step {
    // Operation name, one of those Perform knows.
    const char* operation;
    int result;
    // The ZYRGetState value expected after the operation, or kGone when the operation must have
    // freed the instance.
    unsigned state;
};

// Runs one named operation on s and returns the entry point's code. Takes the pointer by reference
// so "free" can null it. The tunable target is the threshold and the fixed one is k, both set to
// 0.7.
int Perform(ZYRSystem*& s, const std::string& op)
{
    double in[2] = {0, 0}, out[2] = {};
    double ydot[3] = {};
    int flag = 0;
    const int tunable[] = {road::iThreshold}, fixed[] = {road::iK};
    const double value[] = {0.7};
    if (op == "setup") return ZYRSetup(s, 0);
    if (op == "setup+load") return ZYRSetup(s, 1);
    if (op == "init") return ZYRInitialize(s);
    if (op == "host-init") return zyr::apps::InitializeVariableStepRun(s);
    if (op == "reinit") return Reinitialize(s);
    if (op == "start") return ZYROutputsAtStart(s, in, out);
    // The second input at -1 makes the start end the run normally and at -2 stops it fatally (see
    // the "early end" and "fatal stop" scripts). out[0] is preset to 42 so a write to the outputs
    // would be noticed.
    if (op == "start-end" || op == "start-fatal") {
        in[1] = op == "start-fatal" ? -2.0 : -1.0;
        out[0] = 42.0;
        const int r = ZYROutputsAtStart(s, in, out);
        // The evaluation stopped before the outputs: none are written.
        EXPECT_EQ(out[0], 42.0);
        return r;
    }
    if (op == "eval") return ZYREvaluate(s, 0.0, s->states, ydot, nullptr, &flag);
    // The second input is set directly on the instance and reset to 0 afterwards, so later
    // evaluations in the same script run normally.
    if (op == "eval-fatal" || op == "eval-end") {
        s->inputs[1] = op == "eval-fatal" ? -2.0 : -1.0;
        const int r = ZYREvaluate(s, 0.0, s->states, ydot, nullptr, &flag);
        s->inputs[1] = 0.0;
        return r;
    }
    if (op == "terminate") return ZYRTerminate(s);
    if (op == "free") return ZYRFree(&s);
    if (op == "setfinal") return ZYRSetFinalTime(s, 3.0);
    if (op == "settunable") return ZYRSetRealValues(s, 1, tunable, value);
    if (op == "setfixed") return ZYRSetRealValues(s, 1, fixed, value);
    if (op == "stop") return ZYRRequestStop(s);
    if (op == "names") return ZYRSetSystemName(s, "road_model_", nullptr);
    // An unknown name fails the test and returns 0, which any step that does not expect 0 then
    // reports as well.
    ADD_FAILURE() << "unknown operation " << op;
    return 0;
}

// A named scenario: prepare alters the work directory before instantiation, then the steps run in
// order on one instance.
struct Script {
    const char* name;
    std::function<void(road::WorkDir&)> prepare;
    std::vector<Step> steps;
    // Each text must appear somewhere in stderr. An empty list means stderr must be empty.
    std::vector<const char*> errors;  // texts expected on the error stream
};

// Not a state value. A step expecting it checks that the pointer was nulled instead of querying a
// freed instance.
constexpr unsigned kGone = 0xffffffffu;  // the instance was freed

TEST(Road, StateMachineOrders)
{
    auto none = [](road::WorkDir&) {};
    // The codes as the scripts use them: 0x1 after instantiation, 0x2 set up, 0x4 initialised on
    // the co-simulation road, 0x8 running, 0x80 ended early, 0x20 terminated, 0x40000000 error and
    // 0x80000000 unusable. In every script a -1 result leaves the state unchanged.
    const Script scripts[] = {
        {"free right after instantiation", none, {{"free", 0, kGone}}, {}},
        {"Simulink order with refusals",
         none,
         {{"init", -1, 0x1},      {"eval", -1, 0x1},       {"setup", 0, 0x2},     {"setup", -1, 0x2},
          {"names", -1, 0x2},     {"eval", -1, 0x2},       {"free", -1, 0x2},     {"setfinal", 0, 0x2},
          {"setfixed", 0, 0x2},   {"reinit", 0, 0x8},      {"setfinal", -1, 0x8}, {"setfixed", -1, 0x8},
          {"settunable", 0, 0x8}, {"stop", 0, 0x8},        {"eval", 0, 0x8},      {"init", -1, 0x8},
          {"start", -1, 0x8},     {"reinit", -1, 0x8},     {"free", -1, 0x8},     {"terminate", 0, 0x20},
          {"eval", -1, 0x20},     {"terminate", -1, 0x20}, {"stop", -1, 0x20},    {"free", 0, kGone}},
         {}},
        {"co-simulation order",
         none,
         {{"setup+load", 0, 0x2},
          {"init", 0, 0x4},
          {"eval", -1, 0x4},
          {"settunable", 0, 0x4},
          {"setfixed", -1, 0x4},
          {"start", 0, 0x8},
          {"start", -1, 0x8},
          {"eval", 0, 0x8},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {}},
        {"terminate after set-up", none, {{"setup", 0, 0x2}, {"terminate", 0, 0x20}, {"free", 0, kGone}}, {}},
        {"no run-parameter file",
         [](road::WorkDir& d) { d.remove("road_model_.sim"); },
         {{"setup", ZYR_UNUSABLE, 0x80000000u},
          {"init", -1, 0x80000000u},
          {"terminate", -1, 0x80000000u},
          {"free", 0, kGone}},
         {"Unable to open file "}},
        // ZYRInitialize starts fixed-step runs only; a host starts a variable-step run itself.
        {"variable-step run refused by the initialisation",
         [](road::WorkDir& d) { d.replaceLine("road_model_.sim", 1, "0 2 0 0 8 0 0 0 0 0"); },
         {{"setup", 0, 0x2},
          {"init", ZYR_START_FAILED, 0x40000000u},
          {"start", -1, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {"It is not possible to use a variable step solver\nfor this interface.\n", kInitFailed}},
        {"variable-step run started by the host",
         [](road::WorkDir& d) { d.replaceLine("road_model_.sim", 1, "0 2 0 0 8 0 0 0 0 0"); },
         {{"setup", 0, 0x2},
          {"host-init", 0, 0x4},
          {"host-init", -1, 0x4},
          {"start", 0, 0x8},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {}},
        {"stabilizing variable-step run",
         [](road::WorkDir& d) { d.replaceLine("road_model_.sim", 1, "0 2 0 0 12 0 0 0 0 0"); },
         // the lock file holds p, so q' = -w p has no steady state: the start finds none and the
         // run fails there (it went on from the failed point)
         {{"setup", 0, 0x2},
          {"host-init", 0, 0x4},
          {"start", ZYR_START_FAILED, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {"No good solution obtained for stabilizing/consistent starting values run.\n",
          "The stabilizing start found no steady state"}},
        // The model ends the run normally in the first evaluation of the start: the run has ended
        // early, on either road; a fatal stop there fails it.
        {"early end at a fixed-step start",
         none,
         {{"setup+load", 0, 0x2},
          {"init", 0, 0x4},
          {"start-end", 0, 0x80},
          {"eval", -1, 0x80},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {}},
        {"early end at a variable-step start",
         [](road::WorkDir& d) { d.replaceLine("road_model_.sim", 1, "0 2 0 0 8 0 0 0 0 0"); },
         {{"setup", 0, 0x2},
          {"host-init", 0, 0x4},
          {"start-end", 0, 0x80},
          {"start", -1, 0x80},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {}},
        {"fatal stop at the start",
         none,
         {{"setup+load", 0, 0x2},
          {"init", 0, 0x4},
          {"start-fatal", ZYR_TRAPPED, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {"\nFatal error in DECAY0 instance 1.\n", kFailed}},
        {"fatal stop in an evaluation",
         none,
         {{"setup", 0, 0x2},
          {"reinit", 0, 0x8},
          {"eval-fatal", ZYR_TRAPPED, 0x40000000u},
          {"eval", -1, 0x40000000u},
          {"settunable", -1, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {"\nFatal error in DECAY0 instance 1.\n", kFailed}},
        {"early end in an evaluation",
         none,
         {{"setup", 0, 0x2},
          {"reinit", 0, 0x8},
          {"eval-end", 0, 0x80},
          {"eval", -1, 0x80},
          {"settunable", 0, 0x80},
          {"stop", -1, 0x80},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {}},
        {"unreadable parameter value",
         [](road::WorkDir& d) { d.replaceLine("road_model_.data", road::iW, "2*"); },
         {{"setup", 0, 0x2},
          {"reinit", ZYR_PARAMETERS_FAILED, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {"Check parameters of OSC0 instance 1.\n", kInitFailed}},
        // The set-up loads the parameters when asked and says what is wrong with them, but does not
        // depend on them: the initialisation loads them again and fails.
        {"set-up that cannot load its parameters",
         [](road::WorkDir& d) { d.replaceLine("road_model_.data", road::iW, "2*"); },
         {{"setup+load", 0, 0x2},
          {"init", ZYR_START_FAILED, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {"Check parameters of OSC0 instance 1.\n", kInitFailed}},
        {"set-up with a parameter file cut short",
         [](road::WorkDir& d) { d.write("road_model_.data", "kk*2\n1\n6.283185307179586\n"); },
         {{"setup+load", 0, 0x2},
          {"init", ZYR_START_FAILED, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {kInitFailed}},
        {"short parameter file",
         [](road::WorkDir& d) { d.write("road_model_.data", "1\n2\n"); },
         {{"setup", 0, 0x2},
          {"reinit", ZYR_PARAMETERS_FAILED, 0x40000000u},
          {"terminate", 0, 0x20},
          {"free", 0, kGone}},
         {kInitFailed}},
        {"fatal stop in the initialisation sequence",
         [](road::WorkDir& d) { d.replaceLine("road_model_.data", road::iW, "-1"); },
         {{"setup", 0, 0x2}, {"reinit", ZYR_TRAPPED, 0x40000000u}, {"terminate", 0, 0x20}, {"free", 0, kGone}},
         {"\nFatal error in OSC0 instance 1.\nTerminating the program.\n", kInitFailed}},
        {"missing global-parameter file",
         [](road::WorkDir& d) { d.remove("road_model_.gp"); },
         {{"setup", 0, 0x2}, {"init", ZYR_START_FAILED, 0x40000000u}, {"terminate", 0, 0x20}, {"free", 0, kGone}},
         {"Failed to read global parameters", kInitFailed}},
    };
    // Each script gets a fresh work directory and capture, so files changed and text printed by
    // one script cannot reach the next.
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        road::WorkDir dir;
        // Runs before instantiation, so missing or rewritten run files are already in place when
        // set-up reads them.
        script.prepare(dir);
        ScopedCapture capture;
        ZYRSystem* s = road::Instantiate(dir);
        ASSERT_NE(s, nullptr);
        for (const Step& step : script.steps) {
            SCOPED_TRACE(step.operation);
            EXPECT_EQ(Perform(s, step.operation), step.result);
            // A freed instance cannot be queried, so only the nulled pointer is checked.
            if (step.state == kGone) {
                EXPECT_EQ(s, nullptr);
            } else {
                EXPECT_EQ(ZYRGetState(s), step.state);
            }
        }
        const std::string errors = capture.all(stderr);
        for (const char* e : script.errors) EXPECT_TRUE(Contains(errors, e)) << errors;
        // Scripts that expect no errors require a silent error stream, so an unexpected warning
        // fails them.
        if (script.errors.empty()) {
            EXPECT_EQ(errors, "");
        }
        // Every script ends with a free, but a failed step can leave the instance alive; it is
        // freed here so that no instance outlives its script.
        if (s) ZYRFree(&s);
    }
}

// A missing run-parameter file makes the set-up unusable, and the only output is the reader's
// message naming the file.
TEST(Road, UnusableSetUpPrintsNoStateMessage)
{
    road::WorkDir dir;
    dir.remove("road_model_.sim");
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    capture.clear();
    EXPECT_EQ(ZYRSetup(s, 0), ZYR_UNUSABLE);
    // Only the reader's reason, on the error stream.
    const std::string printed = capture.all();
    // The message names an absolute path, beginning with "/" and ending with the run-parameter
    // file's name.
    EXPECT_EQ(printed.rfind("Unable to open file /", 0), 0u) << printed;
    EXPECT_TRUE(printed.ends_with("/road_model_.sim\n")) << printed;
    // The whole capture equals the stderr part, so nothing went to stdout.
    EXPECT_EQ(capture.all(stderr), printed);
    // An unusable instance can be freed directly, without terminating first.
    EXPECT_EQ(ZYRFree(&s), 0);
}

TEST(Road, InstantiateRefusesAnExistingInstance)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ZYRSystem* again = s;
    capture.clear();
    // A non-null pointer is refused and left as it was; no second instance is made.
    EXPECT_EQ(ZYRInstantiate(&again), ZYR_REFUSED);
    EXPECT_EQ(again, s);
    EXPECT_EQ(capture.all(), "");  // nothing was created
    ZYRFree(&s);
    // With the descriptor cleared, instantiation is refused even for a null pointer, and the
    // pointer stays null.
    ZYRSetModelDescriptor(nullptr);
    ZYRSystem* none = nullptr;
    EXPECT_EQ(ZYRInstantiate(&none), ZYR_REFUSED);
    EXPECT_EQ(none, nullptr);
}

TEST(Road, SetValueRequestProblemEndsTheInitialisation)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    // A request by variable name, applied during initialisation: the state p takes 0.25 instead of
    // its start value 1.
    AddSetValueRequest(s, "OSC0.p", 0.25, 0, "start the oscillator lower");
    ASSERT_EQ(Reinitialize(s), 0);
    EXPECT_EQ(s->states[1], 0.25);  // the registered state took the request
    ASSERT_EQ(ZYRTerminate(s), 0);
    ASSERT_EQ(ZYRFree(&s), 0);

    s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    // A request for a name the model does not have, with mode 2, traps the initialisation and puts
    // the instance in the error state.
    AddSetValueRequest(s, "nothing", 1.0, 2, "must match");
    EXPECT_EQ(Reinitialize(s), ZYR_TRAPPED);
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_ERROR);
    EXPECT_TRUE(
        Contains(capture.all(stderr), "Error encountered while processing set value requests.\nTerminating.\n"));
    ASSERT_EQ(ZYRTerminate(s), 0);
    ASSERT_EQ(ZYRFree(&s), 0);
}

// A stop requested in the set-up state is acted on at the next step: the initialisation still
// reads the whole global-parameter file (kk = 0.75, so the parameter k = kk*2 is 1.5) and
// succeeds, and the first step then stops the run, on the block's road and on the co-simulation's
// (where the step still reaches its time, in its ten steps, and the run stops there).
TEST(Road, StopRequestedInTheSetUpWaitsForTheNextStep)
{
    // The parameter builder writes one XML global-parameter entry, so this test supplies its own
    // global parameters with kk = 0.75.
    road::WorkDir dir;
    const auto parameter = [](int type, const char* name, const char* value) {
        return std::string("<PARAMETER EVAL_ORDER=\"-1\"><TYPE>") + std::to_string(type) + "</TYPE><VARNAME>" + name +
               "</VARNAME><VALUE>" + value + "</VALUE></PARAMETER>\n";
    };
    dir.write("road_model_.zyrgp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_PARAMS_LIST>\n" +
                                       parameter(2, "NN", "3") + parameter(1, "kk", "0.75") +
                                       parameter(3, "DIR", "/data") + "</GLOBAL_PARAMS_LIST>\n");
    const int index[] = {road::iK};
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "block" : "co-simulation");
        ScopedCapture capture;
        ZYRSystem* s = road::Instantiate(dir);
        ASSERT_EQ(ZYRSetup(s, 0), 0);
        if (!block) {
            // Step 0.1 and print interval 0.1 with order 4, so reaching t = 1 later takes exactly
            // ten steps.
            ASSERT_EQ(ZYRSetFixedStepOptions(s, 0.0, 0, 0, 4, 0.1, 0.1), 0);
        }
        // Accepted in the set-up state; the flag stays set through the initialisation, as checked
        // below.
        ASSERT_EQ(ZYRRequestStop(s), 0);
        if (block) {
            ASSERT_EQ(Reinitialize(s), 0);
        } else {
            ASSERT_EQ(ZYRInitialize(s), 0);
            double in[2] = {0, 0}, out[2] = {};
            ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0);
        }
        EXPECT_EQ(ZYRGetState(s), ZYR_STATE_RUNNING);
        EXPECT_EQ(capture.all(stderr), "");
        double k = 0;
        // k = kk*2 = 1.5, which shows that the whole global-parameter file was read despite the
        // stop.
        EXPECT_EQ(ZYRGetRealValues(s, 1, index, &k), 0);
        EXPECT_EQ(k, 1.5);
        EXPECT_EQ(s->stopRequest, 1);
        if (!block) {
            double in[2] = {0, 0}, out[2] = {};
            // The step is not cut short: it completes ten steps to t = 1.0, and only then does the
            // state become stopped.
            EXPECT_EQ(ZYRDoStep(s, 1, 1.0, in, out), 0);
            EXPECT_EQ(s->fixedStep->stepCount, 10);
            EXPECT_EQ(s->currentTime, 1.0);
            EXPECT_EQ(ZYRGetState(s), ZYR_STATE_STOPPED);
        }
        ASSERT_EQ(ZYRTerminate(s), 0);
        ASSERT_EQ(ZYRFree(&s), 0);
    }
}

TEST(Road, AlternateDataIsReadAndRemoved)
{
    road::WorkDir dir;
    std::string data = road::ReadText(dir.file("road_model_.data"));
    // Replaces the first line of the copied parameter file, which holds k, with 0.75.
    data.replace(0, data.find('\n'), "0.75");  // k in the alternate data
    dir.write("road_model_.data.rld", data);
    // The global parameters of the variant come from the copy with the same extension.
    dir.write("road_model_.gp.rld", road::ReadText(dir.file("road_model_.gp")));
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    SetCurrentSystem(s);
    // Works on the current system, which is why the instance is made current first.
    SetRldData();
    ASSERT_EQ(Reinitialize(s), 0);
    double k = 0;
    const int index[] = {road::iK};
    EXPECT_EQ(ZYRGetRealValues(s, 1, index, &k), 0);
    EXPECT_EQ(k, 0.75);
    // The initialisation consumes the alternate data: the marker is cleared and the .rld file is
    // deleted, while the normal parameter file stays.
    EXPECT_EQ(IsRldData(), 0);
    EXPECT_FALSE(std::ifstream(dir.file("road_model_.data.rld")).good());
    EXPECT_TRUE(std::ifstream(dir.file("road_model_.data")).good());
    ZYRTerminate(s);
    ZYRFree(&s);
}

TEST(Road, PreEvaluationRunsTwoPasses)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    const int on = 1;
    // Pre-evaluation and the run type are set directly before ZYRReinitialize is called with 1,
    // instead of going through the Reinitialize helper.
    SetPreEvaluation(&on);
    SetRunType(ZYR_RUN_DYNAMIC);
    const int before = road::counters().preEvaluationPasses;
    // Two extra model passes are counted; afterwards the pass counter is back at 0 and the
    // first-call marker is set.
    ASSERT_EQ(ZYRReinitialize(s, 1), 0);
    EXPECT_EQ(road::counters().preEvaluationPasses, before + 2);
    EXPECT_EQ(s->evalPass, 0);
    EXPECT_EQ(s->firstCall, 1);
    ZYRTerminate(s);
    ZYRFree(&s);
}

TEST(Road, HostSettingsBeforeInitialisation)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    // A global parameter set by the host wins over the file.
    const char* realNames[] = {"kk"};
    const double kk[] = {2.0};
    // Host global parameters are set before initialisation: kk = 2 gives k = kk*2 = 4 below.
    EXPECT_EQ(ZYRSetGlobalRealParams(s, 1, realNames, kk), 0);
    const char* textNames[] = {"DIR"};
    const char* dirValue[] = {"/host"};
    EXPECT_EQ(ZYRSetGlobalTextParams(s, 1, textNames, dirValue), 0);
    // A value set by the host survives the reading of the parameter file.
    const int mode[] = {road::iMode};
    const int modeValue[] = {7};
    // The values set by the host for mode and the file text replace what the parameter file holds.
    EXPECT_EQ(ZYRSetIntValues(s, 1, mode, modeValue), 0);
    const int label[] = {road::iFile};
    const char* labelValue[] = {"host.txt"};
    EXPECT_EQ(ZYRSetTextValues(s, 1, label, labelValue), 0);
    ASSERT_EQ(Reinitialize(s), 0);
    double k = 0;
    const int kIndex[] = {road::iK};
    EXPECT_EQ(ZYRGetRealValues(s, 1, kIndex, &k), 0);
    EXPECT_EQ(k, 4.0);
    int m = 0;
    EXPECT_EQ(ZYRGetIntValues(s, 1, mode, &m), 0);
    EXPECT_EQ(m, 7);
    char* texts[1] = {};
    EXPECT_EQ(ZYRGetTextValues(s, 1, label, texts), 0);
    EXPECT_STREQ(texts[0], "host.txt");
    const int labelIndex[] = {road::iLabel};
    EXPECT_EQ(ZYRGetTextValues(s, 1, labelIndex, texts), 0);
    // The label follows the host's DIR, not the file's.
    EXPECT_STREQ(texts[0], "/host/label.txt");
    double back = 0;
    EXPECT_EQ(ZYRGetGlobalRealParams(s, 1, realNames, &back), 0);
    EXPECT_EQ(back, 2.0);
    const char* unknown[] = {"nothere"};
    EXPECT_EQ(ZYRGetGlobalRealParams(s, 1, unknown, &back), ZYR_PARAMETERS_FAILED);
    // Global parameters can only be set before initialisation; once running the call is refused.
    EXPECT_EQ(ZYRSetGlobalRealParams(s, 1, realNames, kk), ZYR_REFUSED);  // only before initialisation
    // Reads stop at the first bad index; earlier entries are filled.
    const int mixed[] = {road::iK, 999};
    double two[2] = {};
    // 999 is a bad index, so the call returns an error, but the k value before it is already
    // filled.
    EXPECT_EQ(ZYRGetRealValues(s, 2, mixed, two), MODEL_PARAMS_BAD_INDEX);
    EXPECT_EQ(two[0], 4.0);
    ZYRTerminate(s);
    ZYRFree(&s);
}

TEST(Road, RunSettingEntries)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    // Run settings are refused before set-up, because the options are made there.
    EXPECT_EQ(ZYRSetFinalTime(s, 2.0), ZYR_REFUSED);  // before set-up
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    // The variable-step options turn the results file off, clear the fixed-step bit and set the
    // maximum step and the discontinuity and print-interval flags.
    EXPECT_EQ(ZYRSetVariableStepOptions(s, 0.0, -0.01, 0.1, 1e-5, 0, 0, 1, 0, 8, 1), 0);
    EXPECT_EQ(s->options->resultsOff, 1);
    EXPECT_EQ(s->options->printInterval, 0.01);
    EXPECT_EQ(s->options->runType & ZYR_RUNTYPE_FIXED_STEP, 0);
    EXPECT_EQ(s->options->maximumStep, 0.1);
    EXPECT_EQ(s->options->outputAtDiscontinuities, 1);
    EXPECT_EQ(s->options->maxStepWithinPrintInterval, 1);
    // Flag number 3 is unknown to both flag setters.
    EXPECT_EQ(ZYRSetRunParamFlag(s, 3, 1), ZYR_UNKNOWN_FLAG);
    EXPECT_EQ(ZYRSetSolverOptionFlag(s, 3, 1), ZYR_UNKNOWN_FLAG);
    // The fixed-step options set start 0.5, step 0.02, order 3, Adams-Bashforth and print interval
    // 0.2; they set both the fixed-step and continuation bits and turn results back on.
    EXPECT_EQ(ZYRSetFixedStepOptions(s, 0.5, 1, 1, 3, 0.02, 0.2), 0);
    EXPECT_EQ(s->options->startTime, 0.5);
    EXPECT_EQ(s->options->resultsOff, 0);
    EXPECT_EQ(s->options->printInterval, 0.2);
    EXPECT_EQ(s->options->fixedStep, 0.02);
    EXPECT_EQ(s->options->fixedStepOrder, 3);
    EXPECT_EQ(s->options->adamsBashforth, 1);
    EXPECT_NE(s->options->runType & ZYR_RUNTYPE_FIXED_STEP, 0);
    EXPECT_NE(s->options->runType & ZYR_RUNTYPE_CONTINUATION, 0);
    EXPECT_EQ(ZYRSetResultsOutput(s, 0), 0);
    EXPECT_EQ(s->options->resultsOff, 1);
    // Reading the run and integration parameters back gives the values just set.
    ZYRRunParams run{};
    EXPECT_EQ(ZYRGetRunParams(s, &run), 0);
    EXPECT_EQ(run.startTime, 0.5);
    ZYRIntegrationParams integration{};
    EXPECT_EQ(ZYRGetIntegrationParams(s, &integration), 0);
    EXPECT_EQ(integration.fixed, 1);
    EXPECT_EQ(integration.order, 3);
    // A stop request is accepted in set-up without changing the state.
    EXPECT_EQ(ZYRRequestStop(s), 0);
    EXPECT_EQ(s->stopRequest, 1);
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_SET_UP);
    // Free is refused in the set-up state and the pointer stays; terminating first makes the free
    // succeed.
    ZYRFree(&s);  // refused in the set-up state
    EXPECT_NE(s, nullptr);
    ZYRTerminate(s);
    EXPECT_EQ(ZYRFree(&s), 0);
}

TEST(Road, ModelFacts)
{
    ZYRSetModelDescriptor(nullptr);
    int a = -1, b = -1, c = -1, d = -1;
    // Sizes need a descriptor but no instance; without a descriptor the call is refused and
    // returns early.
    EXPECT_EQ(ZYRGetSizes(&a, &b, &c, &d), ZYR_REFUSED);
    ZYRSetModelDescriptor(&road::Descriptor());
    EXPECT_EQ(ZYRGetSizes(&a, &b, &c, &d), 0);  // no instance needed
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, 0);
    const char* const* in = nullptr;
    const char* const* out = nullptr;
    EXPECT_EQ(ZYRGetPortNames(&in, &out), 0);
    // Each port-name list has two names followed by a null entry.
    EXPECT_STREQ(in[1], "u1");
    EXPECT_STREQ(out[1], "switch");
    EXPECT_EQ(in[2], nullptr);
    int count = 0;
    EXPECT_EQ(ZYRGetNumVariables(&count), 0);
    EXPECT_EQ(count, road::kEntries);
    EXPECT_EQ(ZYRGetBuildVersion(), 20200100);
    EXPECT_STREQ(ZYRGetBuildLabel(), "road test build");

    const int indexes[] = {road::iMode, road::iLabel, road::iX, 3000};
    int kinds[4] = {-1, -1, -1, -1};
    // 3000 is not a valid index, so the call fails there: the first three kinds are filled and
    // kinds[3] keeps its -1 preset.
    EXPECT_EQ(ZYRGetVariableKind(4, indexes, kinds), MODEL_PARAMS_BAD_INDEX);
    EXPECT_EQ(kinds[0], 0);
    EXPECT_EQ(kinds[1], 2);
    EXPECT_EQ(kinds[2], 1);
    EXPECT_EQ(kinds[3], -1);

    // Maps working-area slots back to variable-table entries.
    const int ids[] = {road::kGain0GEN, road::kC, road::kX};
    int found[3] = {}, foundKinds[3] = {};
    EXPECT_EQ(ZYRGetVariableIndex(3, ids, found, foundKinds), 0);
    EXPECT_EQ(found[0], road::iGain0GEN);
    EXPECT_EQ(found[1], road::iC);
    EXPECT_EQ(found[2], road::iX);
    EXPECT_EQ(foundKinds[0], 1);
    // kU1, an input slot, has no table entry and is refused like the out-of-range -1 and 5000.
    for (int bad : {static_cast<int>(road::kU1), -1, 5000}) {
        const int id[] = {bad};
        EXPECT_EQ(ZYRGetVariableIndex(1, id, found, foundKinds), MODEL_PARAMS_BAD_INDEX) << bad;
    }
}

TEST(Road, RepeatedLifecyclesInOneProcess)
{
    // Every lifecycle releases what it made; the sanitizer build checks that nothing leaks.
    for (int run = 0; run < 3; ++run) {
        road::WorkDir dir;
        ScopedCapture capture;
        ZYRSystem* s = road::Instantiate(dir);
        // Alternates between roads: odd runs load parameters at set-up and go through
        // ZYRInitialize and the start outputs, even runs use the block's Reinitialize.
        ASSERT_EQ(ZYRSetup(s, run % 2), 0);
        ASSERT_EQ(run % 2 ? ZYRInitialize(s) : Reinitialize(s), 0);
        double ydot[3];
        int flag = 0;
        if (run % 2) {
            double in[2] = {0, 0}, out[2];
            ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0);
        }
        ASSERT_EQ(ZYREvaluate(s, 0.0, s->states, ydot, nullptr, &flag), 0);
        ASSERT_EQ(ZYRTerminate(s), 0);
        ASSERT_EQ(ZYRFree(&s), 0);
        EXPECT_EQ(capture.all(stderr), "");
    }
}

// Each stabilizing start of a process holds the states its own lock file names, whatever an
// earlier start of a model of the same size held (the second took the first one's locks). Two
// instances in turn, each the steady state of x' = -k x, p' = w q, q' = -w p with its locks: a
// locked x keeps its start value 1; a free one goes to 0, as p and q do.
TEST(Road, EveryStabilizingStartHoldsItsOwnLocks)
{
    // x is the expected steady value of x in each case.
    struct Case {
        const char* lock;
        double x;  // the steady state (p = q = 0 in each)
    };
    // The third case repeats the first after a case with nothing locked, so it fails if locks from
    // an earlier start were reused.
    const Case cases[] = {{"1 0 0", 1.0}, {"0 0 0", 0.0}, {"1 0 0", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        road::WorkDir dir;
        // Each case writes its own run type and lock file before instantiating; a tolerance of
        // 1e-4 allows for the iterative start.
        dir.replaceLine("road_model_.sim", 1, "0 2 0 0 4 0 0 0 0 0");
        dir.write("road_model_.lock", std::string(c.lock) + "\n");
        ScopedCapture capture;
        ZYRSystem* s = road::Instantiate(dir);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(ZYRSetup(s, 0), 0);
        ASSERT_EQ(zyr::apps::InitializeVariableStepRun(s), 0) << capture.all(stderr);
        double in[2] = {0, 0}, out[2] = {};
        ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0) << capture.all(stderr);
        EXPECT_NEAR(s->states[road::kX], c.x, 1e-4);
        EXPECT_NEAR(s->states[road::kP], 0.0, 1e-4);
        EXPECT_NEAR(s->states[road::kQ], 0.0, 1e-4);
        ZYRTerminate(s);
        ZYRFree(&s);
    }
}

}  // namespace
