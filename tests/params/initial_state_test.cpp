// Initial-state register, set-value requests, their report and the int multimap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/registry.h"
#include "params/initial_state.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// Runs an application and returns the exit status, or -1 when the run went on.
int Apply(ZYRSystem* s, int mode)
{
    // ApplySetValueRequests ends a run by throwing SimulationExit, so catching it here lets each
    // test read the exit status instead of the throw ending the test binary.
    try {
        ApplySetValueRequests(s, s->states, mode);
    } catch (const zyr::runtime::SimulationExit& stop) {
        return stop.status();
    }
    // The error paths below end with status 0, so -1 is the marker that tells a run that went on
    // apart from one that was terminated.
    return -1;
}

TEST(InitialState, NothingRegisteredDoesNothing)
{
    CurrentSystem system(3, 4, 0);
    ScopedCapture capture;
    // Even in verbose mode 1, an empty register with no requests prints nothing at all, not even
    // the report frames.
    EXPECT_EQ(Apply(system.get(), 1), -1);
    EXPECT_EQ(capture.all(), "");
}

TEST(InitialState, QuietApplicationReplacesTheValue)
{
    CurrentSystem system(3, 4, 0);
    system->states[1] = 5.0;
    // On success the registration returns the free text it was given; the refusal test further
    // down shows that an address outside the state vector returns null instead.
    EXPECT_STREQ(RegisterInitialState(nullptr, "T", &system->states[1], 0, "cell temperature"), "cell temperature");
    // Flag 3 sets both request bits, which demand a match and a single target; with exactly one
    // state under "T" neither condition fails.
    AddSetValueRequest(nullptr, "T", 20.0, 3, "request");
    ScopedCapture capture;
    // In quiet mode 0, a successful application writes nothing to either stream.
    EXPECT_EQ(Apply(system.get(), 0), -1);
    EXPECT_EQ(system->states[1], 20.0);
    EXPECT_EQ(capture.all(), "");
    // A re-initialisation applies the requests again.
    system->states[1] = 5.0;
    EXPECT_EQ(Apply(system.get(), 0), -1);
    EXPECT_EQ(system->states[1], 20.0);
}

TEST(InitialState, VerboseReportOfASingleRequest)
{
    CurrentSystem system(3, 4, 0);
    system->states[0] = 1.0;
    system->states[2] = 4.0;
    RegisterInitialState(nullptr, "A", &system->states[0], 0, "a state");
    // B is registered but never requested, so it goes to the second block of the report rather
    // than to the replacement block.
    RegisterInitialState(nullptr, "B", &system->states[2], 0, "b state");
    AddSetValueRequest(nullptr, "A", 2.5, 0, "set a");
    ScopedCapture capture;
    EXPECT_EQ(Apply(system.get(), 1), -1);
    // The report pairs each replaced state's old value and registration text with the request's
    // value and text, separated by "->". It then lists untouched registrations. Values print with
    // six decimals.
    EXPECT_EQ(capture.all(stdout),
              "==================================\n"
              "succesfully applied set requests\n"
              "original initial values visible in VELKor\n"
              "->\n"
              "have been replaced with new initial values\n"
              "[LABEL] = value   freeText\n"
              "----------------------------------\n"
              "[A] = 1.000000   a state\n"
              "->\n"
              "[A] = 2.500000   set a\n"
              "==================================\n"
              "==================================\n"
              "registered variables that were not the target\n"
              "of a set request (this is probably normal)\n"
              "[B] = 4.000000   b state\n"
              "==================================\n");
    EXPECT_EQ(capture.all(stderr), "");
}

TEST(InitialState, TwoRequestsForOneStateEndTheRun)
{
    CurrentSystem system(3, 4, 0);
    system->states[0] = 1.0;
    // Here the registration carries flag 1 instead of 0; the test below shows that two requests
    // for one state end the run either way.
    RegisterInitialState(nullptr, "A", &system->states[0], 1, "a state");
    AddSetValueRequest(nullptr, "A", 2.0, 0, "first");
    AddSetValueRequest(nullptr, "A", 3.0, 0, "second");
    ScopedCapture capture;
    EXPECT_EQ(Apply(system.get(), 0), 0);  // quiet mode: the report is printed verbosely anyway
    // Both requests were written in order, so the last one wins: 1.0 becomes 2.0 and then 3.0.
    EXPECT_EQ(system->states[0], 3.0);
    const std::string out = capture.all(stdout);
    // The multiple-affectation block gives the original value once, then every request in the
    // order added, then the value that remained.
    EXPECT_NE(out.find("xxxxxx erroneous multiple affectations xxxxxx\n[A] = 1.000000   a state\n->\n"
                       "[A] = 2.000000   first\n[A] = 3.000000   second\nfinal value 3.000000\n"),
              std::string::npos)
        << out;
    // The run ends with status 0 even though it failed; stderr carries the summary and the
    // termination notice.
    EXPECT_EQ(capture.all(stderr),
              "problems were found while overwriting some initial states,\nsee log window for details.\n"
              "Error encountered while processing set value requests.\nTerminating.\n");
}

// A state registered twice under one label receives a single request once: one request is no
// multiple affectation, so the run goes on, quietly or with the verbose report of one request.
TEST(InitialState, OneRequestForAStateRegisteredTwiceIsOneRequest)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CurrentSystem system(3, 4, 0);
        system->states[0] = 1.0;
        // Same address, same label, different free texts: both registrations are kept and both
        // appear in the verbose report.
        RegisterInitialState(nullptr, "A", &system->states[0], 1, "first registration");
        RegisterInitialState(nullptr, "A", &system->states[0], 1, "second registration");
        AddSetValueRequest(nullptr, "A", 2.5, 0, "set a");
        ScopedCapture capture;
        EXPECT_EQ(Apply(system.get(), mode), -1);
        EXPECT_EQ(system->states[0], 2.5);
        EXPECT_EQ(capture.all(stderr), "");
        // In verbose mode both registrations are listed before the arrow, while the single request
        // appears once after it.
        EXPECT_EQ(capture.all(stdout), mode == 0 ? ""
                                                 : "==================================\n"
                                                   "succesfully applied set requests\n"
                                                   "original initial values visible in VELKor\n"
                                                   "->\n"
                                                   "have been replaced with new initial values\n"
                                                   "[LABEL] = value   freeText\n"
                                                   "----------------------------------\n"
                                                   "[A] = 1.000000   first registration\n"
                                                   "[A] = 1.000000   second registration\n"
                                                   "->\n"
                                                   "[A] = 2.500000   set a\n"
                                                   "==================================\n");
    }
}

TEST(InitialState, RequestFlags)
{
    {
        CurrentSystem system(3, 4, 0);
        // Flag 0 with no registered label.
        AddSetValueRequest(nullptr, "none", 1.0, 0, "ignored");
        ScopedCapture capture;
        EXPECT_EQ(Apply(system.get(), 0), -1);  // no bit 1: silently ignored
        EXPECT_EQ(capture.all(), "");
    }
    {
        CurrentSystem system(3, 4, 0);
        // Flag 2 makes a missing target an error: the run ends with status 0 and the request is
        // listed under "no target found".
        AddSetValueRequest(nullptr, "none", 1.0, 2, "must match");
        ScopedCapture capture;
        EXPECT_EQ(Apply(system.get(), 0), 0);
        EXPECT_NE(capture.all(stdout).find("no target found (error)\n[none] = 1.000000   must match\n"),
                  std::string::npos);
    }
    {
        CurrentSystem system(3, 4, 0);
        RegisterInitialState(nullptr, "T", &system->states[0], 0, "first T");
        RegisterInitialState(nullptr, "T", &system->states[1], 0, "second T");
        // Flag 1 requires a single target, and two states are registered under "T".
        AddSetValueRequest(nullptr, "T", 9.0, 1, "one target only");
        ScopedCapture capture;
        EXPECT_EQ(Apply(system.get(), 0), 0);
        // Both matched states are still written before the error ends the run.
        EXPECT_EQ(system->states[0], 9.0);
        EXPECT_EQ(system->states[1], 9.0);
        // The error block names the request, then the free text of each registration it matched.
        EXPECT_NE(capture.all(stdout).find(
                      "multiple targets matched (error)\n[T] = 9.000000   one target only\nfirst T\nsecond T\n"),
                  std::string::npos);
    }
}

// The verbose report lists the requests that matched several states before those that matched
// none, whatever the order of the requests.
TEST(InitialState, VerboseReportListsMultipleTargetsBeforeMissingOnes)
{
    CurrentSystem system(3, 4, 0);
    system->states[0] = 1.0;
    system->states[1] = 2.0;
    RegisterInitialState(nullptr, "T", &system->states[0], 0, "first T");
    RegisterInitialState(nullptr, "T", &system->states[1], 0, "second T");
    // This request comes first but is reported last, because the missing-target entries follow the
    // multiple-target ones.
    AddSetValueRequest(nullptr, "none1", 1.0, 2, "must match 1");
    AddSetValueRequest(nullptr, "T", 9.0, 1, "one target only");
    // Flag 3 includes the must-match bit, so this missing label is an error just as flag 2 is.
    AddSetValueRequest(nullptr, "none2", 3.0, 3, "must match 2");
    ScopedCapture capture;
    EXPECT_EQ(Apply(system.get(), 1), 0);
    // Each of the two "T" states gets its own replacement block. The block of untouched
    // registrations is absent here because every registered state was targeted.
    EXPECT_EQ(capture.all(stdout),
              "==================================\n"
              "succesfully applied set requests\n"
              "original initial values visible in VELKor\n"
              "->\n"
              "have been replaced with new initial values\n"
              "[LABEL] = value   freeText\n"
              "----------------------------------\n"
              "[T] = 1.000000   first T\n"
              "->\n"
              "[T] = 9.000000   one target only\n"
              "----------------------------------\n"
              "[T] = 2.000000   second T\n"
              "->\n"
              "[T] = 9.000000   one target only\n"
              "==================================\n"
              "multiple targets matched (error)\n"
              "[T] = 9.000000   one target only\n"
              "first T\n"
              "second T\n"
              "no target found (error)\n"
              "[none1] = 1.000000   must match 1\n"
              "no target found (error)\n"
              "[none2] = 3.000000   must match 2\n");
    EXPECT_EQ(capture.all(stderr),
              "problems were found while overwriting some initial states,\nsee log window for details.\n"
              "Error encountered while processing set value requests.\nTerminating.\n");
}

// These globals record what Callback saw. gtest runs all tests in one process, so each test that
// uses them clears them first.
std::vector<std::vector<double>> g_calls;
std::vector<int> g_arguments;

// Callback signature: an int argument, five opaque pointers and an array holding the values of the
// registered addresses.
void Callback(int argument, void* p1, void*, void*, void*, void* p5, double* values)
{
    g_arguments.push_back(argument);
    // The first pointer is passed through unchanged from the registration, and the fifth one was
    // registered as null.
    EXPECT_EQ(p1, &g_calls);
    EXPECT_EQ(p5, nullptr);
    // values[i] holds the value at call time of the i-th address given at registration; only the
    // first two are read.
    g_calls.push_back({values[0], values[1]});
}

TEST(InitialState, CallbacksFireForEffectiveLabels)
{
    CurrentSystem system(3, 4, 0);
    g_calls.clear();
    g_arguments.clear();
    system->states[2] = 7.0;
    RegisterInitialState(nullptr, "A", &system->states[0], 0, "a");
    double* vars[] = {&system->states[0], &system->states[2], nullptr};
    const char* unmatched[] = {"B", nullptr};
    const char* second[] = {"B", "A", nullptr};
    // No state is registered under "B", so this request matches nothing; flag 0 lets it pass
    // silently.
    AddSetValueRequest(nullptr, "B", 1.0, 0, "nothing registered under B");
    AddSetValueRequest(nullptr, "A", 4.0, 0, "a");
    // This callback's only label, "B", matched no state, so it must not fire.
    RegisterSetValueCallback(nullptr, unmatched, Callback, 1, &g_calls, nullptr, nullptr, nullptr, nullptr, vars, "u");
    // Its list contains "A", which was applied, so it fires once despite also listing the
    // unmatched "B".
    RegisterSetValueCallback(nullptr, second, Callback, 2, &g_calls, nullptr, nullptr, nullptr, nullptr, vars, "s");
    // A null label list gives the callback nothing to match, so it never fires.
    RegisterSetValueCallback(nullptr, nullptr, Callback, 3, &g_calls, nullptr, nullptr, nullptr, nullptr, vars, "n");
    ScopedCapture capture;
    EXPECT_EQ(Apply(system.get(), 0), -1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_arguments[0], 2);
    // 4.0 shows that the request was applied before the callback ran; 7.0 is states[2] as set
    // above.
    EXPECT_EQ(g_calls[0], (std::vector<double>{4.0, 7.0}));
}

// A callback that registers further states and a callback: the report lists the new states
// with their values as they stand, and the new callback does not fire in this pass.
void RegisteringCallback(int, void* system, void*, void*, void*, void*, double*)
{
    auto* s = static_cast<ZYRSystem*>(system);
    // The same address is registered forty times under one label; the test expects forty report
    // lines, so every repeated registration is kept.
    for (int k = 0; k < 40; ++k) RegisterInitialState(nullptr, "late", &s->states[2], 0, "late state");
    // The marker 9 records that this callback ran.
    g_arguments.push_back(9);
    RegisterSetValueCallback(nullptr, nullptr, Callback, 8, &g_calls, nullptr, nullptr, nullptr, nullptr, nullptr,
                             "late callback");
}

TEST(InitialState, ACallbackMayRegisterStatesAndCallbacks)
{
    CurrentSystem system(3, 4, 0);
    g_calls.clear();
    g_arguments.clear();
    system->states[2] = 6.0;
    RegisterInitialState(nullptr, "A", &system->states[0], 0, "a");
    const char* labels[] = {"A", nullptr};
    double* vars[] = {&system->states[0], nullptr};
    // The system pointer is passed as the first opaque argument so that the callback can reach the
    // state vector.
    RegisterSetValueCallback(nullptr, labels, RegisteringCallback, 1, system.get(), nullptr, nullptr, nullptr, nullptr,
                             vars, "registers");
    AddSetValueRequest(nullptr, "A", 4.0, 0, "a");
    ScopedCapture capture;
    EXPECT_EQ(Apply(system.get(), 1), -1);
    EXPECT_EQ(g_arguments, (std::vector<int>{9}));
    const std::string out = capture.all(stdout);
    size_t lines = 0;
    // The search restarts one character after each hit, so it counts every occurrence of the line;
    // 6.000000 is states[2] as set above.
    for (size_t at = out.find("[late] = 6.000000   late state\n"); at != std::string::npos;
         at = out.find("[late] = 6.000000   late state\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 40u) << out;
}

TEST(InitialState, AddressesOutsideTheStateVectorAreRefused)
{
    CurrentSystem system(3, 4, 0);
    double elsewhere = 1.0;
    ScopedCapture capture;
    // A refused registration returns null in place of the free text.
    EXPECT_EQ(RegisterInitialState(nullptr, "X", &elsewhere, 0, "outside"), nullptr);
    // The vector built here has three states, so states + 3 is the first address past it.
    EXPECT_EQ(RegisterInitialState(nullptr, "X", system->states + 3, 0, "one past the end"), nullptr);
    double* vars[] = {&system->states[0], &elsewhere, nullptr};
    // One outside address in the list makes the whole callback registration fail.
    EXPECT_EQ(RegisterSetValueCallback(nullptr, nullptr, Callback, 0, nullptr, nullptr, nullptr, nullptr, nullptr, vars,
                                       "cb"),
              nullptr);
    // Each refusal is reported on stderr.
    EXPECT_NE(capture.all(stderr).find("is not an element of the state vector"), std::string::npos);
    // "X" was never registered and flag 0 tolerates that, so the application goes on.
    AddSetValueRequest(nullptr, "X", 5.0, 0, "request");
    EXPECT_EQ(Apply(system.get(), 0), -1);
    EXPECT_EQ(elsewhere, 1.0);  // nothing written through a refused address
}

TEST(InitialState, RegisterIsReleasedAtTheEndOfTheRun)
{
    CurrentSystem system(3, 4, 0);
    RegisterInitialState(nullptr, "A", &system->states[0], 0, "a");
    // The register lives in a registry slot found by its property name.
    const int slot = ZyrGetPropertyIndex("INITIAL_STATE_REGISTER");
    EXPECT_NE((*system->registrySlots)[slot], nullptr);
    // The end-of-run handler frees the register and clears its slot.
    ZyrcallAtEnd(0);
    EXPECT_EQ((*system->registrySlots)[slot], nullptr);
    FreeInitialStateRegister();  // an empty slot is ignored
}

TEST(Multimap, KeysAndValuesInInsertionOrder)
{
    struct multimapIntInt map;
    multimapIntIntInit(&map);
    // Keys keep the order in which they first appear, so 5 comes before 3 even though 3 is
    // smaller.
    multimapIntInt(&map, 5, 50);
    multimapIntInt(&map, 3, 30);
    multimapIntInt(&map, 5, 51);
    multimapIntInt(&map, 5, 52);
    EXPECT_EQ(multimapIntIntNumKeys(&map), 2);
    EXPECT_EQ(multimapIntIntNumEntries(&map), 4);
    // FindKey returns the key's position in that order, so 3 is at 1; it returns -1 for an absent
    // key.
    EXPECT_EQ(multimapIntIntFindKey(&map, 3), 1);
    EXPECT_EQ(multimapIntIntFindKey(&map, 4), -1);
    int count = 0, values[4] = {};
    // Get writes the key's values in insertion order, so the caller's array must hold the key's
    // full count.
    multimapIntIntGet(&map, 5, &count, values);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(values[0], 50);
    EXPECT_EQ(values[2], 52);
    EXPECT_EQ(multimapIntIntCount(&map, 7), 0);
    int keys[2] = {};
    multimapIntIntKeys(&map, &count, keys);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(keys[0], 5);
    EXPECT_EQ(keys[1], 3);
    // Freeing leaves the map empty and still queryable.
    multimapIntIntFree(&map);
    EXPECT_EQ(multimapIntIntNumKeys(&map), 0);
}

TEST(Multimap, BrokenLinkStopsTheRun)
{
    // A current system is needed because the failure path ends the run with SimulationExit.
    CurrentSystem system(1, 1, 0);
    struct multimapIntInt map;
    multimapIntIntInit(&map);
    multimapIntInt(&map, 1, 10);
    multimapIntInt(&map, 1, 11);
    map.nextEntry[1] = 0;  // the last entry of key 1 no longer ends its list
    ScopedCapture capture;
    // Adding a value walks the key's chain to its end, finds the broken termination and stops the
    // run.
    EXPECT_THROW(multimapIntInt(&map, 1, 12), zyr::runtime::SimulationExit);
    EXPECT_EQ(capture.all(stderr), "in multimapIntInt,\nend of list not properly terminated.\nTerminating program\n");
    multimapIntIntFree(&map);
}

}  // namespace
