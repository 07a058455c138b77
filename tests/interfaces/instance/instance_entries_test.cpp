// The lifecycle entries when something goes wrong inside them: a stop inside an end-of-run
// callback, exceptions of every kind from the model or the host's message sink, and a failed
// second parameter loading of the alternate data variant; and the start of a run reinitialised
// for a variable-step host against the variable-step start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "interfaces/instance/instance.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "tests/interfaces/instance/support/road_fixture.h"
#include "tests/support/results_reader.h"

namespace {

namespace road = zyr::test::road;
using zyr::test::ScopedCapture;

const char* const kInitFailed = "Quarnwell Velkor model: initialization failed.\n";
const char* const kFailed = "Quarnwell Velkor model: simulation failed.\n";

// A running instance of the road model, started as the Simulink block starts it.
ZYRSystem* StartRoad(const road::WorkDir& dir)
{
    ZYRSystem* s = road::Instantiate(dir);
    if (!s) return nullptr;
    EXPECT_EQ(ZYRSetup(s, 0), 0);
    SetCurrentSystem(s);
    SetRunType(ZYR_RUN_DYNAMIC);
    EXPECT_EQ(ZYRReinitialize(s, 0), 0);
    return s;
}

// ---- a stop inside an end-of-run callback ----

std::vector<int> g_ran;
void Count(int, int tag) { g_ran.push_back(tag); }
void StopWithError(int, int tag)
{
    g_ran.push_back(tag);
    ExitSimulation(1);
}

TEST(InstanceEntries, StopInsideAnEndOfRunCallbackRunsEveryCallbackOnce)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = StartRoad(dir);
    ASSERT_NE(s, nullptr);
    // Run order at the end: free the pointer, 2, the stop (3), 1.
    int restored = 0;
    InstallAtEndForSystem(s, Count, 1);
    InstallAtEndForSystem(s, StopWithError, 3);
    InstallAtEndForSystem(s, Count, 2);
    ResetIntAtEnd(&restored, 11);
    InstallAtEndDataForSystem(s, FreePointerAtEnd, malloc(48));
    restored = -1;
    g_ran.clear();
    capture.clear();
    EXPECT_EQ(ZYRTerminate(s), ZYR_UNUSABLE);  // a failed terminate leaves only free
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_UNUSABLE);
    // Entering the unusable state prints no state message.
    EXPECT_EQ(capture.all(stdout).find("Quarnwell Velkor model:"), std::string::npos) << capture.all(stdout);
    EXPECT_EQ(capture.all(stderr).find("Quarnwell Velkor model:"), std::string::npos) << capture.all(stderr);
    EXPECT_EQ(s->exitCode, 1);
    EXPECT_EQ(g_ran, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(restored, 11);
    // Free runs nothing a second time: the pointer is not freed twice (the allocator and the
    // sanitizer build would abort), and what set-up registered is released (no leak).
    EXPECT_EQ(ZYRFree(&s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(g_ran, (std::vector<int>{2, 3, 1}));
}

// ---- exceptions of other kinds ----

enum class Throw { kNothing, kNoMemory, kRuntimeError, kInteger };
enum class Where { kNowhere, kInitialize, kEvaluate, kTerminate };
Throw g_throw = Throw::kNothing;
Where g_where = Where::kNowhere;

void ThrowIfAsked(Where here)
{
    if (here != g_where) return;
    switch (g_throw) {
    case Throw::kNothing: return;
    case Throw::kNoMemory: throw std::bad_alloc();
    case Throw::kRuntimeError: throw std::runtime_error("table index out of range");
    case Throw::kInteger: throw 42;
    }
}

void ThrowingInitialize(ZYRSystem* system, double* y)
{
    road::ModelInitialize(system, y);
    ThrowIfAsked(Where::kInitialize);
}

int ThrowingEvaluate(ZYRSystem* system, double t, double* y, double* yp, void* work, int* flag)
{
    ThrowIfAsked(Where::kEvaluate);
    return road::EvaluateSlot(system, t, y, yp, work, flag);
}

void ThrowingTerminate(ZYRSystem* system)
{
    road::ModelTerminate(system);  // the end sequence has released its record before the throw
    ThrowIfAsked(Where::kTerminate);
}

const ZYRModelDescriptor& ThrowingDescriptor()
{
    static const ZYRModelDescriptor model = [] {
        ZYRModelDescriptor m = road::Descriptor();
        m.evaluate = ThrowingEvaluate;
        m.initialize = ThrowingInitialize;
        m.terminate = ThrowingTerminate;
        return m;
    }();
    return model;
}

struct ExceptionCase {
    const char* name;
    Where where;
    Throw what;
    const char* entry;         // the entry whose work throws
    int result;                // its result
    unsigned int state;        // the state after it
    const char* message;       // the entry's message on standard error
    const char* stateMessage;  // the state message that follows, if any
};

TEST(InstanceEntries, ExceptionsFromInsideAnEntryBecomeResultCodes)
{
    const ExceptionCase cases[] = {
        {"no memory while initialising", Where::kInitialize, Throw::kNoMemory, "ZYRReinitialize", ZYR_TRAPPED,
         ZYR_STATE_ERROR, "ZYRReinitialize: out of memory\n", kInitFailed},
        {"runtime error while initialising", Where::kInitialize, Throw::kRuntimeError, "ZYRReinitialize", ZYR_TRAPPED,
         ZYR_STATE_ERROR, "ZYRReinitialize: unexpected error: table index out of range\n", kInitFailed},
        {"no memory in an evaluation", Where::kEvaluate, Throw::kNoMemory, "ZYREvaluate", ZYR_TRAPPED, ZYR_STATE_ERROR,
         "ZYREvaluate: out of memory\n", kFailed},
        {"runtime error in an evaluation", Where::kEvaluate, Throw::kRuntimeError, "ZYREvaluate", ZYR_TRAPPED,
         ZYR_STATE_ERROR, "ZYREvaluate: unexpected error: table index out of range\n", kFailed},
        // Exit code 1, so not mistaken for an early normal end of the step.
        {"foreign exception in a step", Where::kEvaluate, Throw::kInteger, "ZYRDoStep", ZYR_TRAPPED, ZYR_STATE_ERROR,
         "ZYRDoStep: unexpected error of unknown kind\n", kFailed},
        {"no memory in the end sequence", Where::kTerminate, Throw::kNoMemory, "ZYRTerminate", ZYR_UNUSABLE,
         ZYR_STATE_UNUSABLE, "ZYRTerminate: out of memory\n", nullptr},
    };
    for (const ExceptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        road::WorkDir dir;
        ScopedCapture capture;
        ZYRSystem* s = nullptr;
        g_where = Where::kNowhere;
        ASSERT_EQ(ZYRInstantiateModel(&ThrowingDescriptor(), &s), 0);
        ASSERT_EQ(ZYRSetInputDir(s, dir.path().c_str()), 0);
        ASSERT_EQ(ZYRSetOutputDir(s, dir.path().c_str()), 0);
        const std::string entry = c.entry;
        if (entry == "ZYRDoStep") {
            ASSERT_EQ(ZYRSetup(s, 1), 0);
            ASSERT_EQ(ZYRSetFixedStepOptions(s, 0.0, 0, 0, 4, 0.1, 0.1), 0);
            ASSERT_EQ(ZYRInitialize(s), 0);
            double in[2] = {0, 0}, out[2];
            ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0);
        } else {
            ASSERT_EQ(ZYRSetup(s, 0), 0);
            SetCurrentSystem(s);
            SetRunType(ZYR_RUN_DYNAMIC);
            if (entry != "ZYRReinitialize") {
                ASSERT_EQ(ZYRReinitialize(s, 0), 0);
            }
        }
        capture.clear();
        g_where = c.where;
        g_throw = c.what;
        int result = 0;
        double ydot[3];
        int flag = 0;
        double in[2] = {0, 0}, out[2];
        if (entry == "ZYRReinitialize") result = ZYRReinitialize(s, 0);
        if (entry == "ZYREvaluate") result = ZYREvaluate(s, 0.0, s->states, ydot, nullptr, &flag);
        if (entry == "ZYRDoStep") result = ZYRDoStep(s, 1, 0.5, in, out);
        if (entry == "ZYRTerminate") result = ZYRTerminate(s);
        g_where = Where::kNowhere;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ZYRGetState(s), c.state);
        EXPECT_EQ(s->exitCode, 1);
        EXPECT_EQ(capture.all(stderr), std::string(c.message) + (c.stateMessage ? c.stateMessage : ""));
        if (entry != "ZYRTerminate") {
            EXPECT_EQ(ZYRTerminate(s), 0);
        }
        EXPECT_EQ(ZYRFree(&s), 0);
    }
}

// A host's message sink that throws on one message (a C++ host whose logging runs out of
// memory, say) and keeps the others.
struct ThrowingSink {
    static inline const char* prefix = nullptr;
    static inline Throw what = Throw::kNothing;
    static int Sink(FILE* stream, const char* format, va_list args)
    {
        if (prefix && strncmp(format, prefix, strlen(prefix)) == 0) {
            if (what == Throw::kNoMemory) throw std::bad_alloc();
            throw std::runtime_error("host log full");
        }
        return zyr::test::CaptureSink(stream, format, args);
    }
};

TEST(InstanceEntries, InstantiateGivesTheMemoryCodeAndLeavesNothingBehind)
{
    struct Case {
        const char* prefix;
        Throw what;
        int result;
        const char* message;
    } const cases[] = {
        {"Instantiating a system", Throw::kNoMemory, ZYR_SYSTEM_NO_MEMORY, ""},
        {"Quarnwell Velkor version", Throw::kNoMemory, ZYR_SYSTEM_NO_MEMORY, ""},
        {"Quarnwell Velkor version", Throw::kRuntimeError, ZYR_TRAPPED,
         "ZYRInstantiate: unexpected error: host log full\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + (c.what == Throw::kNoMemory ? ", no memory" : ", runtime error"));
        ScopedCapture capture;
        ThrowingSink::prefix = c.prefix;
        ThrowingSink::what = c.what;
        SetMessageSink(ThrowingSink::Sink);
        ZYRSystem* s = nullptr;
        const int result = ZYRInstantiateModel(&road::Descriptor(), &s);
        SetMessageSink(zyr::test::CaptureSink);
        ThrowingSink::prefix = nullptr;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(s, nullptr);  // the sanitizer build checks that the store and system are gone
        EXPECT_EQ(GetCurrentSystem(), nullptr);
        EXPECT_EQ(capture.all(stderr), c.message);
    }
}

// ---- the alternate data variant at the block's start ----

// A model whose pre-initialisation moves the first state away from its start value, so that
// a later copy of the initial values shows.
void MovingPreInitialize(ZYRSystem*, double* y) { y[0] = -1.0; }

const ZYRModelDescriptor& MovingDescriptor()
{
    static const ZYRModelDescriptor model = [] {
        ZYRModelDescriptor m = road::Descriptor();
        m.preInitialize = MovingPreInitialize;
        return m;
    }();
    return model;
}

TEST(InstanceEntries, FailedSecondLoadingStillCopiesAndRemovesTheAlternateFiles)
{
    road::WorkDir dir;
    // The alternate data: k = 0.75, x starts at 5, w from a global parameter that only the
    // host defines. The first loading finds it; the second, after the global parameters were
    // cleared and read again from the file, does not and fails.
    road::WriteText(dir.file("road_model_.data.rld"), [&] {
        std::string data = road::ReadText(dir.file("road_model_.data"));
        const size_t third = data.find('\n', data.find('\n', data.find('\n') + 1) + 1);
        return "0.75\n5\nhostw\n" + data.substr(third + 1);
    }());
    dir.write("road_model_.gp.rld", road::ReadText(dir.file("road_model_.gp")));
    ScopedCapture capture;
    ZYRSetModelDescriptor(&MovingDescriptor());
    ZYRSystem* s = nullptr;
    ASSERT_EQ(ZYRInstantiate(&s), 0);
    ASSERT_EQ(ZYRSetInputDir(s, dir.path().c_str()), 0);
    ASSERT_EQ(ZYRSetOutputDir(s, dir.path().c_str()), 0);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    const char* names[] = {"hostw"};
    const double values[] = {3.0};
    ASSERT_EQ(ZYRSetGlobalRealParams(s, 1, names, values), 0);
    SetCurrentSystem(s);
    SetRldData();
    SetRunType(ZYR_RUN_DYNAMIC);
    capture.clear();
    // The second loading's result is not used: the start goes on.
    EXPECT_EQ(ZYRReinitialize(s, 0), 0);
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_RUNNING);
    EXPECT_NE(capture.all(stderr).find("hostw"), std::string::npos) << capture.all(stderr);
    // The initial values were copied after the second loading: x is back at its start 5.
    EXPECT_EQ(s->states[0], 5.0);
    // And the variant's files are gone.
    EXPECT_EQ(IsRldData(), 0);
    EXPECT_FALSE(std::ifstream(dir.file("road_model_.data.rld")).good());
    EXPECT_TRUE(std::ifstream(dir.file("road_model_.data")).good());
    EXPECT_EQ(ZYRTerminate(s), 0);
    EXPECT_EQ(ZYRFree(&s), 0);
}

// ---- the start of a reinitialised variable-step run ----

enum class StartWay { kVariableStep, kReinitialised };

// Sets up the road model in `dir` and starts it on `road`: the variable-step start (the host's
// initialisation and ZYROutputsAtStart) or ZYRReinitialize, whose first step starts the run.
ZYRSystem* StartOn(StartWay way, const road::WorkDir& dir, const double* in, double* out)
{
    ZYRSystem* s = road::Instantiate(dir);
    if (!s) return nullptr;
    EXPECT_EQ(ZYRSetup(s, 1), 0);
    if (way == StartWay::kVariableStep) {
        EXPECT_EQ(zyr::apps::InitializeVariableStepRun(s), 0);
        EXPECT_EQ(ZYROutputsAtStart(s, in, out), 0);
    } else {
        EXPECT_EQ(ZYRReinitialize(s, 0), 0);
    }
    return s;
}

// A reinitialised run starts at its first step as the variable-step start starts it: its results
// (a dynamic run), the state locks (x locked through a stabilizing start), a continuation of an
// earlier run's results and a start from its final values. Both roads write the same records, on
// the closed form x = e^-(t + shift), and end at its value. The reinitialised road wrote no
// results, drove the locked x to 1e-6 in the stabilizing start, started the continuation at 0
// from the initial values (its records lost) and the run from old final values from x = 1.
TEST(InstanceEntries, ReinitialisedRunStartsAsTheVariableStepStart)
{
    struct Case {
        const char* name;
        int word;           // the run type of the .sim
        const char* lock;   // the lock file's line
        bool earlierRun;    // an earlier run to 1 s leaves its results and final values
        double first, end;  // the host's first and last communication times, 0.1 apart
        double shift;       // x = e^-(t + shift)
        size_t earlierRecords;
    };
    const Case cases[] = {
        {"dynamic", 8, "0 0 0", false, 0.1, 1.0, 0.0, 0},
        {"stabilizing start with x locked", 12, "1 0 0", false, 0.1, 1.0, 0.0, 0},
        {"continuation", 9, "0 0 0", true, 1.1, 2.0, 0.0, 11},
        {"old final values", 10, "0 0 0", true, 0.1, 2.0, 1.0, 0},
    };
    const double in[2] = {0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<double>> byRoad[2];
        double finalX[2] = {};
        for (const StartWay way : {StartWay::kVariableStep, StartWay::kReinitialised}) {
            SCOPED_TRACE(way == StartWay::kVariableStep ? "variable-step start" : "reinitialised");
            ScopedCapture capture;
            road::WorkDir dir;
            dir.write("road_model_.lock", std::string(c.lock) + "\n");
            double out[2] = {};
            if (c.earlierRun) {
                dir.replaceLine("road_model_.sim", 0, "0 1 0.1 0.1 1e-8 0.01 4 0");
                dir.replaceLine("road_model_.sim", 1, "0 2 0 0 8 0 0 0 0 0");
                ZYRSystem* s = StartOn(StartWay::kVariableStep, dir, in, out);
                ASSERT_NE(s, nullptr);
                for (int k = 1; k <= 10; ++k) ASSERT_EQ(ZYRDoStep(s, 1, 0.1 * k, in, out), 0) << capture.all();
                ASSERT_EQ(ZYRTerminate(s), 0);
                ASSERT_EQ(ZYRFree(&s), 0);
            }
            dir.replaceLine("road_model_.sim", 0, "0 " + std::to_string(c.end) + " 0.1 0.1 1e-8 0.01 4 0");
            dir.replaceLine("road_model_.sim", 1, "0 2 0 0 " + std::to_string(c.word) + " 0 0 0 0 0");
            ZYRSystem* s = StartOn(way, dir, in, out);
            ASSERT_NE(s, nullptr);
            const int steps = static_cast<int>(std::lround((c.end - c.first) / 0.1)) + 1;
            for (int k = 0; k < steps; ++k) {
                const double t = c.first + 0.1 * k;
                ASSERT_EQ(ZYRDoStep(s, 1, t, in, out), 0) << t << capture.all();
                EXPECT_NEAR(s->states[road::kX], std::exp(-(t + c.shift)), 1e-6) << t;
            }
            finalX[static_cast<int>(way)] = s->states[road::kX];
            ASSERT_EQ(ZYRTerminate(s), 0);
            ASSERT_EQ(ZYRFree(&s), 0);
            const zyr::test::ResultsContent r = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
            ASSERT_TRUE(r.ok) << r.problem;
            byRoad[static_cast<int>(way)] = r.records;
            ASSERT_GE(r.records.size(), c.earlierRecords + 1);
            // The earlier run's records first, then this run's, on to the last communication time.
            EXPECT_NEAR(r.records.back()[0], c.end, 1e-12);
            for (size_t j = 0; j < r.records.size(); ++j) {
                const double t = r.records[j][0];
                const double shift = j < c.earlierRecords ? 0.0 : c.shift;
                EXPECT_NEAR(r.records[j][1 + road::kX], std::exp(-(t + shift)), 1e-6) << t;
                if (j > 0) {
                    EXPECT_GE(t, r.records[j - 1][0]);
                }
            }
        }
        EXPECT_NEAR(finalX[1], finalX[0], 1e-8);
        ASSERT_EQ(byRoad[1].size(), byRoad[0].size());
        for (size_t j = 0; j < byRoad[0].size(); ++j) EXPECT_NEAR(byRoad[1][j][0], byRoad[0][j][0], 1e-12) << j;
    }
}

// A stabilizing-only run (the stabilizing start without the dynamic run, whatever else its word
// asks: held inputs 16, the full-model Jacobian 256) does not advance at a step: the step returns
// the outputs at the states the start left (y0 = x c; the switch's gain above its threshold, else
// 0), on both starts, whatever the host's array held; it left the host's fill there (NaN for
// 2.36e-6), and with 16 or 256 in the word it integrated the run as a dynamic one (x(0.5) =
// e^-0.5 from the initial values).
TEST(InstanceEntries, StabilizingOnlyStepReturnsTheOutputsAtTheEquilibrium)
{
    const double in[2] = {0, 0};
    for (const int word : {4, 4 + 16, 4 + 256}) {
        for (const StartWay way : {StartWay::kVariableStep, StartWay::kReinitialised}) {
            for (const double fill : {std::numeric_limits<double>::quiet_NaN(), 5.0}) {
                SCOPED_TRACE(testing::Message()
                             << "run type " << word << ", "
                             << (way == StartWay::kVariableStep ? "variable-step start" : "reinitialised")
                             << ", the host's array holding " << fill);
                ScopedCapture capture;
                road::WorkDir dir;
                dir.replaceLine("road_model_.sim", 1, "0 2 0 0 " + std::to_string(word) + " 0 0 0 0 0");
                // Every state free: the steady state is x = p = q = 0 (the test data's lock of p
                // leaves q' = -w p constant, a run with no steady state, which fails at its start).
                dir.write("road_model_.lock", "0 0 0\n");
                double out[2] = {fill, fill};
                ZYRSystem* s = StartOn(way, dir, in, out);
                ASSERT_NE(s, nullptr);
                double started = std::numeric_limits<double>::quiet_NaN();
                for (const double t : {0.5, 1.0}) {
                    out[0] = out[1] = fill;
                    ASSERT_EQ(ZYRDoStep(s, 1, t, in, out), 0) << capture.all();
                    EXPECT_EQ(s->currentTime, 0.0);
                    const double x = s->states[road::kX];
                    // The states stay where the start left them.
                    if (t == 0.5) started = x;
                    EXPECT_EQ(x, started);
                    // ... at the steady state, whichever start of the process this is.
                    for (const int k : {road::kX, road::kP, road::kQ}) EXPECT_NEAR(s->states[k], 0.0, 1e-12) << k;
                    const double* w = s->WorkingArea;
                    EXPECT_EQ(out[0], 2.0 * x);  // y0 = x c, c = 2
                    EXPECT_EQ(out[1], x > w[road::kThreshold0GEN] ? w[road::kGain0GEN] : 0.0);
                    EXPECT_GT(w[road::kGain0GEN], 0.0);
                }
                ZYRTerminate(s);
                ASSERT_EQ(ZYRFree(&s), 0);
                // The results hold the start's record alone.
                const zyr::test::ResultsContent r =
                    zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
                ASSERT_TRUE(r.ok) << r.problem;
                ASSERT_EQ(r.records.size(), 1u);
                EXPECT_EQ(r.records[0][0], 0.0);
            }
        }
    }
}

}  // namespace
