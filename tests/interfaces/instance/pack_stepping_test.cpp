// The battery pack on the co-simulation roads: 30 s of constant inputs (every balancing command
// at +1 or -1, the charger's limit 50 A) with the shipped run settings, integrated by the runtime
// with the variable-step integrator at several communication steps and with fixed Runge-Kutta
// steps. The sampled measurements make a time event every second, which a communication step
// that does not divide 1 s meets just beyond its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "interfaces/instance/instance.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "tests/interfaces/instance/support/record_spy.h"
#include "tests/model/support/pack_fixture.h"
#include "tests/support/capture_sink.h"
#include "tests/support/results_reader.h"

namespace {

namespace pack = zyr::test::pack;

constexpr double kEnd = 30.0;

struct Outcome {
    std::vector<double> start;  // states of charge of cells 1 to 8 at 0 s, %
    std::vector<double> soc;    // at 30 s
    // The outputs (pack current, eight cell voltages, housing temperature) at the communication
    // times that fall on whole seconds, by second.
    std::map<int, std::vector<double>> outputs;
    std::vector<zyr::test::WrittenRecord> records;
};

class PackStepping : public ::testing::Test {
protected:
    // The shipped settings: print interval 1 s; variable step with maximum step 1 s and
    // tolerance 1e-5, or fourth-order Runge-Kutta steps of 0.05 s.
    Outcome Run(double communicationStep, bool fixedStep)
    {
        Outcome outcome;
        ZYRSystem* s = pack::SetUp();
        if (!s) {
            ADD_FAILURE() << "the pack does not set up";
            return outcome;
        }
        EXPECT_EQ(ZYRSetFinalTime(s, kEnd), 0);
        if (fixedStep)
            EXPECT_EQ(ZYRSetFixedStepOptions(s, 0.0, 0, 0, 4, 0.05, 1.0), 0);
        else
            EXPECT_EQ(ZYRSetVariableStepOptions(s, 0.0, 1.0, 1.0, 1e-5, 0, 2, 0, 0, ZYR_RUNTYPE_DYNAMIC, 0), 0);
        EXPECT_EQ(fixedStep ? ZYRInitialize(s) : zyr::apps::InitializeVariableStepRun(s), 0);
        {
            zyr::test::RecordSpy spy(s);
            const double in[10] = {-1, 1, -1, 1, -1, 1, 1, -1, 50, 50};
            double out[10] = {};
            EXPECT_EQ(ZYROutputsAtStart(s, in, out), 0);
            for (int j = 1; j <= 8; ++j) outcome.start.push_back(s->WorkingArea[pack::SlotOf("ESSBATCA01", j, "soc")]);
            double t = 0;
            for (long k = 1; t < kEnd; ++k) {
                t = std::fmin(static_cast<double>(k) * communicationStep, kEnd);
                if (ZYRDoStep(s, 1, t, in, out) != 0 || s->currentTime != t) {
                    ADD_FAILURE() << "the step to " << t << " failed";
                    break;
                }
                if (t == std::floor(t)) outcome.outputs[static_cast<int>(t)].assign(out, out + 10);
            }
            for (int j = 1; j <= 8; ++j) outcome.soc.push_back(s->WorkingArea[pack::SlotOf("ESSBATCA01", j, "soc")]);
            outcome.records = spy.written();
        }
        EXPECT_EQ(ZYRTerminate(s), 0);
        EXPECT_EQ(ZYRFree(&s), 0);
        return outcome;
    }

    pack::PackDir dir_;
    zyr::test::ScopedCapture capture_;
};

// One record per print time from 0 to 30 s, none past the communication time of the step that
// wrote it or the final time.
void ExpectRecordsOnce(const std::vector<zyr::test::WrittenRecord>& records)
{
    ASSERT_EQ(records.size(), 31u);
    for (size_t j = 0; j < records.size(); ++j) {
        EXPECT_NEAR(records[j].time, static_cast<double>(j), 1e-9) << j;
        EXPECT_LE(records[j].time, records[j].communicationTime) << j;
        EXPECT_LE(records[j].time, kEnd) << j;
    }
    EXPECT_EQ(records.back().time, kEnd);
}

TEST_F(PackStepping, EveryCommunicationStepGivesTheStatesOfChargeOfTheFixedStepRoad)
{
    const Outcome reference = Run(1.0, true);
    ASSERT_EQ(reference.soc.size(), 8u);
    ExpectRecordsOnce(reference.records);
    // The fixed-step road itself does not depend on the communication step.
    const Outcome fixedShort = Run(0.1, true);
    ASSERT_EQ(fixedShort.soc.size(), 8u);
    ExpectRecordsOnce(fixedShort.records);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(fixedShort.soc[j], reference.soc[j], 1e-9) << "cell " << j + 1;
    // In 30 s the states of charge move by a few hundredths of a percent, far more than the
    // agreement asked of the roads.
    for (int j = 0; j < 8; ++j) EXPECT_GT(std::fabs(reference.soc[j] - reference.start[j]), 0.02) << "cell " << j + 1;

    for (const double step : {1.0, 0.1, 0.01, 0.37}) {
        SCOPED_TRACE(testing::Message() << "communication step " << step);
        const Outcome variable = Run(step, false);
        ASSERT_EQ(variable.soc.size(), 8u);
        for (int j = 0; j < 8; ++j) EXPECT_NEAR(variable.soc[j], reference.soc[j], 1e-6) << "cell " << j + 1;
        ExpectRecordsOnce(variable.records);
        // At a communication time that is a sample time the measurements hold the sample taken
        // there, as on the fixed-step road: a sampled value differs from that road's by at most
        // its resolution (10 mA, 1 mV).
        EXPECT_TRUE(variable.outputs.count(30));
        for (const auto& [second, out] : variable.outputs) {
            SCOPED_TRACE(testing::Message() << "at " << second << " s");
            const std::vector<double>& expected = reference.outputs.at(second);
            EXPECT_NEAR(out[0], expected[0], 0.01 + 1e-9);
            for (int j = 1; j <= 8; ++j) EXPECT_NEAR(out[j], expected[j], 0.001 + 1e-9) << "U" << j;
            EXPECT_NEAR(out[9], expected[9], 1e-6);
        }
    }
}

// Two instances stepped in turn share the process-wide tables of splines, string functions,
// response surfaces and random generators (the measurement noise). Both agree with a single run,
// and the end of the first leaves the second's entries intact: after it, the second goes on as a
// single run does, to the bit.
TEST_F(PackStepping, TheEndOfOneInstanceLeavesAnotherRunning)
{
    const double in[10] = {-1, 1, -1, 1, -1, 1, 1, -1, 50, 50};
    const auto start = [&](ZYRSystem*& s) {
        s = pack::SetUp();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(ZYRSetFinalTime(s, 4.0), 0);
        ASSERT_EQ(ZYRSetFixedStepOptions(s, 0.0, 0, 0, 4, 0.05, 0.0), 0);  // results off
        ASSERT_EQ(ZYRInitialize(s), 0);
        double out[10] = {};
        ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0);
    };
    const auto step = [&](ZYRSystem* s, double t, double* out) { ASSERT_EQ(ZYRDoStep(s, 1, t, in, out), 0) << t; };

    double single[10] = {};
    ZYRSystem* a = nullptr;
    start(a);
    double atTwo[10] = {};
    for (const double t : {1.0, 2.0, 3.0, 4.0}) {
        step(a, t, single);
        if (t == 2.0) std::copy(single, single + 10, atTwo);
    }
    EXPECT_EQ(ZYRTerminate(a), 0);
    EXPECT_EQ(ZYRFree(&a), 0);

    ZYRSystem* b = nullptr;
    start(a);
    start(b);
    double outA[10] = {}, outB[10] = {};
    for (const double t : {1.0, 2.0}) {
        step(a, t, outA);
        step(b, t, outB);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(outA[i], atTwo[i]) << "first instance, output " << i;
        EXPECT_EQ(outB[i], atTwo[i]) << "second instance, output " << i;
    }
    EXPECT_EQ(ZYRTerminate(a), 0);
    EXPECT_EQ(ZYRFree(&a), 0);
    for (const double t : {3.0, 4.0}) step(b, t, outB);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(outB[i], single[i]) << "output " << i;
    EXPECT_EQ(capture_.all(stderr).find("invalid"), std::string::npos) << capture_.all(stderr);
    EXPECT_EQ(ZYRTerminate(b), 0);
    EXPECT_EQ(ZYRFree(&b), 0);
}

// The duty cycle's clock (a reset integrator) starts at 120 s: its trigger's rising edge resets it
// to 0, in the evaluation that takes the edge its rate is 0, and it then counts at 1/s. The
// current measurement samples the pack current every second. On the fixed-step roads the events
// due at a step's end are taken once, from the step's result, whatever the communication step
// (one that does not end at 120 s included): the clock reads exactly the seconds since 120 (as
// the variable-step road and the host's fixed-step solvers give), and each sample holds the
// current of the step that took it.
TEST_F(PackStepping, FixedStepEventsAreTakenFromTheStepsResult)
{
    constexpr double kUntil = 126.0;
    struct Road {
        int adamsBashforth, order;
    };
    for (const Road road : {Road{0, 4}, Road{0, 3}, Road{0, 2}, Road{0, 1}, Road{1, 4}, Road{1, 3}, Road{1, 2}}) {
        for (const double communicationStep : {1.0, 7.0}) {
            SCOPED_TRACE(testing::Message() << (road.adamsBashforth ? "AB" : "RK") << road.order
                                            << ", communication step " << communicationStep);
            ZYRSystem* s = pack::SetUp();
            ASSERT_NE(s, nullptr);
            const int clock = pack::SlotOf("RIN00", 1, "output");
            const int sample = pack::SlotOf("ZOH00", 1, "output");
            const int sampled = pack::SlotOf("EBCT10", 1, "vsig");
            EXPECT_EQ(ZYRSetFinalTime(s, kUntil), 0);
            EXPECT_EQ(ZYRSetFixedStepOptions(s, 0.0, 0, road.adamsBashforth, road.order, 0.05, 0.0), 0);
            EXPECT_EQ(ZYRInitialize(s), 0);
            const double in[10] = {-1, 1, -1, 1, -1, 1, 1, -1, 50, 50};
            double out[10] = {};
            EXPECT_EQ(ZYROutputsAtStart(s, in, out), 0);
            int samplesSeen = 0;
            for (double t = 0; t < kUntil;) {
                t = std::fmin(t + communicationStep, kUntil);
                ASSERT_EQ(ZYRDoStep(s, 1, t, in, out), 0) << t;
                // A communication time on a whole second is a sample time: the sample is the
                // current there, not that of a stage's state.
                if (t == std::floor(t)) {
                    EXPECT_EQ(s->WorkingArea[sample], s->WorkingArea[sampled]) << "at " << t << " s";
                    ++samplesSeen;
                }
                if (t <= 120.0) {
                    EXPECT_EQ(s->WorkingArea[clock], 0.0) << "at " << t << " s";
                }
            }
            EXPECT_GT(samplesSeen, 15);
            // The clock's rate is 0 or 1: every road integrates it exactly (to the rounding of
            // the sums), Adams-Bashforth too, whose history starts again where the count starts.
            EXPECT_NEAR(s->WorkingArea[clock], kUntil - 120.0, 1e-9);
            EXPECT_EQ(ZYRTerminate(s), 0);
            EXPECT_EQ(ZYRFree(&s), 0);
        }
    }
}

// The monitor names each of the pack's samples (a time event every second) once, on the line of
// the restart at its time, whatever the communication step: with steps of 0.3 s a step beyond a
// communication time sees the next sample before the run reaches it, and the sample's line came
// at that communication time and again at every one after it.
TEST_F(PackStepping, MonitorNamesEachSampleOnceAtItsTime)
{
    const double in[10] = {-1, 1, -1, 1, -1, 1, 1, -1, 50, 50};
    const double end = 4.0;
    std::vector<std::string> named;
    for (int k = 1; k <= static_cast<int>(end); ++k)
        named.push_back("SIGRAND0 instance 2 discontinuity at Time = " + std::to_string(k));
    for (const double step : {0.3, 1.0, 0.7, 4.0}) {
        SCOPED_TRACE(testing::Message() << "communication step " << step);
        ZYRSystem* s = pack::SetUp();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(ZYRSetFinalTime(s, end), 0);
        ASSERT_EQ(ZYRSetVariableStepOptions(s, 0.0, 1.0, 1.0, 1e-5, 0, 0, 1, 0, ZYR_RUNTYPE_DYNAMIC, 0), 0);
        ASSERT_EQ(zyr::apps::InitializeVariableStepRun(s), 0);
        double out[10] = {};
        capture_.clear();
        ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0);
        double t = 0;
        for (long k = 1; t < end; ++k) {
            t = std::fmin(static_cast<double>(k) * step, end);
            ASSERT_EQ(ZYRDoStep(s, 1, t, in, out), 0) << t;
        }
        std::vector<std::string> lines;
        std::istringstream printed(capture_.all(stdout));
        for (std::string line; std::getline(printed, line);)
            if (line.find("discontinuity") != std::string::npos) lines.push_back(line);
        EXPECT_EQ(lines, named);
        EXPECT_EQ(GetNumDiscontinuities(s), static_cast<int64_t>(named.size()));
        EXPECT_EQ(ZYRTerminate(s), 0);
        EXPECT_EQ(ZYRFree(&s), 0);
    }
}

// The start a variable-step host may take, set-up and then ZYRReinitialize (whose first step
// starts the integrator), runs the pack with the run type of its run parameters: it stopped in
// the model's initialisation (-2, "A call has been made to the function initnec ..."), as nothing
// had set the run type that the initialisation asks. Over 60 s of constant inputs, in steps of
// 1 s, it gives the states and outputs of the start through the variable-step parameters and
// ZYROutputsAtStart, and of the block's order (the run type set first), to the bit; and the
// same results records (the reinitialised start wrote none).
TEST_F(PackStepping, ReinitialisedInstanceStartsTheIntegratorAtItsFirstStep)
{
    enum Road { kVariableStepStart, kRunTypeSetFirst, kReinitialiseAlone };
    const double in[10] = {-1, 1, -1, 1, -1, 1, 1, -1, 50, 50};
    std::vector<double> recordTimes;
    const auto run = [&](Road road) {
        std::vector<std::vector<double>> seconds;
        recordTimes.clear();
        // (The run directory is the current one; an earlier run's results are not this one's.)
        std::remove("Marrowfen_ZYR2SL_.results");
        ZYRSystem* s = pack::SetUp();
        if (!s) {
            ADD_FAILURE() << "the pack does not set up";
            return seconds;
        }
        double out[10] = {};
        if (road == kVariableStepStart) {
            EXPECT_EQ(zyr::apps::InitializeVariableStepRun(s), 0);
            EXPECT_EQ(ZYROutputsAtStart(s, in, out), 0);
        } else {
            if (road == kRunTypeSetFirst) {
                SetCurrentSystem(s);
                SetRunType(ZYR_RUN_DYNAMIC);
            }
            EXPECT_EQ(ZYRReinitialize(s, 0), 0) << capture_.all(stderr);
        }
        EXPECT_EQ(ZYRGetState(s), ZYR_STATE_RUNNING);
        for (int k = 1; k <= 60 && ZYRGetState(s) == ZYR_STATE_RUNNING; ++k) {
            if (ZYRDoStep(s, 1, k, in, out) != 0) {
                ADD_FAILURE() << "the step to " << k << " s failed";
                break;
            }
            std::vector<double> values(s->states, s->states + s->explicitStates);
            values.insert(values.end(), out, out + 10);
            seconds.push_back(values);
        }
        ZYRTerminate(s);
        EXPECT_EQ(ZYRFree(&s), 0);
        const zyr::test::ResultsContent results = zyr::test::ReadResultsFile(
            "Marrowfen_ZYR2SL_.results", zyr::model::BatteryPackDescriptor().description->workingVariables);
        EXPECT_TRUE(results.ok) << results.problem;
        for (const auto& record : results.records) recordTimes.push_back(record[0]);
        return seconds;
    };
    const auto reference = run(kVariableStepStart);
    ASSERT_EQ(reference.size(), 60u);
    const std::vector<double> referenceTimes = recordTimes;
    // A record at the start and at every print time (1 s).
    ASSERT_EQ(referenceTimes.size(), 61u);
    for (size_t k = 0; k < referenceTimes.size(); ++k) EXPECT_EQ(referenceTimes[k], static_cast<double>(k));
    // The states move over the minute (a check that cannot pass on a pack at rest).
    EXPECT_NE(reference.front(), reference.back());
    for (const Road road : {kRunTypeSetFirst, kReinitialiseAlone}) {
        SCOPED_TRACE(road == kRunTypeSetFirst ? "run type set first" : "reinitialised alone");
        capture_.clear();
        const auto seconds = run(road);
        ASSERT_EQ(seconds.size(), reference.size());
        for (size_t k = 0; k < seconds.size(); ++k) ASSERT_EQ(seconds[k], reference[k]) << "at " << k + 1 << " s";
        EXPECT_EQ(recordTimes, referenceTimes);
    }
}

}  // namespace
