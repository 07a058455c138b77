// Print times end to end, in both hosts: a print interval whose records could not be told
// apart in time, or one that is not a number, ends the run at once with status 1
// and a message (marrowfen-sim through the block, marrowfen-cosim through the runtime, for the
// pack and the road model); and the fixed-step co-simulation records each print time of the
// grid once, whatever the communication step, the stop time included.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/instance/battery_pack_descriptor.h"
#include "tests/support/results_reader.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_model/road_model.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;

// A bound for a run that ends in well under a second; only a hang reaches it.
constexpr int kBoundSeconds = 300;

// The .sim files of the two models with another print interval (the third real).
std::string PackSim(const std::string& interval)
{
    return "0.0 3600.0 " + interval + " 1.0 1.0e-5 0.05 4 0.0\n0 2 0 0 8 0 0 0 2 0\n";
}
std::string RoadSim(const std::string& interval) { return "0 1 " + interval + " 0.1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 0\n"; }

// A run in a directory of its own whose out/ (the programs' default work directory, which
// receives the shipped files it lacks) holds the given .sim file.
struct IntervalRun {
    zyr::test::TempDir dir{"print_interval"};
    zyr::test::Spawned result;

    IntervalRun(const std::string& program, const std::string& simName, const std::string& simText,
                const std::vector<std::string>& args)
    {
        fs::create_directory(fs::path(dir.path()) / "out");
        std::ofstream(dir.file("out/" + simName)) << simText;
        result = zyr::test::SpawnWithin(program, args, dir.path(), dir.path(), kBoundSeconds);
    }
    // Bytes of the results file, 0 without one.
    std::uintmax_t resultsSize(const std::string& name) const
    {
        std::error_code error;
        const auto size = fs::file_size(dir.file("out/" + name), error);
        return error ? 0 : size;
    }
};

TEST(PrintTimesApps, IntervalsThatCannotBeWrittenEndTheRunAtOnce)
{
    const std::string pack = "Marrowfen_ZYR2SL_.sim";
    const std::string road = "road_model_.sim";
    struct Case {
        const char* name;
        std::string program;
        std::string simName;
        std::string simText;
        std::vector<std::string> args;
        std::string message;  // a part of standard error
        int status = 1;       // 2: the block refuses its parameters before anything starts
    };
    const std::string tooMany = "print times from 0 s to 5 s; more than 1e8 are refused";
    const Case cases[] = {
        {"block, parameter", ZYR_DRIVER, pack, PackSim("1.0"), {"--stop-time", "5", "--param", "[1 1e-300]"},
         "The print interval 1e-300 s gives 5e+300 " + tooMany, 2},
        {"block, parameter 1e-17", ZYR_DRIVER, pack, PackSim("1.0"), {"--stop-time", "5", "--param", "[1 1e-17]"},
         "The print interval 1e-17 s gives 5e+17 " + tooMany, 2},
        {"block, .sim 1e-17", ZYR_DRIVER, pack, PackSim("1e-17"), {"--stop-time", "5"},
         "The print interval 1e-17 s gives 5e+17 " + tooMany},
        {"block, .sim 1e-300", ZYR_DRIVER, pack, PackSim("1e-300"), {"--stop-time", "5"},
         "The print interval 1e-300 s gives 5e+300 " + tooMany},
        {"block, .sim nan", ZYR_DRIVER, pack, PackSim("nan"), {"--stop-time", "5"},
         "real 3 (nan) is not a number"},
        {"runtime, pack 1e-300", ZYR_COSIM_APP, pack, PackSim("1e-300"), {"--stop-time", "5", "--comm-step", "1"},
         "The print interval 1e-300 s gives 5e+300 " + tooMany},
        {"runtime, pack 1e-17 fixed step", ZYR_COSIM_APP, pack, PackSim("1e-17"),
         {"--stop-time", "5", "--comm-step", "1", "--solver", "rk"}, "The print interval 1e-17 s gives 5e+17 " + tooMany},
        {"runtime, road 1e-300", ZYR_COSIM_APP, road, RoadSim("1e-300"),
         {"--model", "road", "--stop-time", "5", "--comm-step", "1"}, "The print interval 1e-300 s gives 5e+300 " + tooMany},
        {"runtime, road nan", ZYR_COSIM_APP, road, RoadSim("NaN"), {"--model", "road", "--stop-time", "5"},
         "real 3 (NaN) is not a number"},
        // A finite stop time is a stop time, however large: its print times are counted (the
        // runtime takes a final time of 1e30 or more for a run without end).
        {"block, stop time 1e30", ZYR_DRIVER, pack, PackSim("1.0"), {"--stop-time", "1e30"},
         "The print interval 1 s gives 1e+30 print times from 0 s to 1e+30 s; more than 1e8 are refused"},
        {"block, stop time 1e300", ZYR_DRIVER, pack, PackSim("1.0"), {"--stop-time", "1e300", "--max-step", "1e298"},
         "The print interval 1 s gives 1e+300 print times from 0 s to 1e+300 s; more than 1e8 are refused"},
        {"runtime, road stop time 1e30", ZYR_COSIM_APP, road, RoadSim("0.1"),
         {"--model", "road", "--stop-time", "1e30", "--comm-step", "1e25"},
         "The print interval 0.1 s gives 1e+31 print times from 0 s to 1e+30 s; more than 1e8 are refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntervalRun run(c.program, c.simName, c.simText, c.args);
        EXPECT_EQ(run.result.signal, 0) << "still running after " << kBoundSeconds << " s";
        EXPECT_EQ(run.result.status, c.status) << run.result.err;
        EXPECT_NE(run.result.err.find(c.message), std::string::npos) << run.result.err;
        // At most the header of a results file: no record was written.
        const std::string results = c.simName == road ? "road_model_.results" : "Marrowfen_ZYR2SL_.results";
        EXPECT_LE(run.resultsSize(results), 8u);
    }
}

// An infinite print interval has the start as its one print time, as an interval beyond the run
// (1e308) has: a record at the start and, in the co-simulation, one at the stop time; not one at
// every step. Through the block's parameter and through the .sim file, in both
// hosts.
TEST(PrintTimesApps, InfiniteIntervalRecordsTheStartAlone)
{
    struct Case {
        const char* name;
        bool roadModel;  // else the pack
        std::string program;
        std::string simText;
        std::vector<std::string> args;
        size_t records;  // in the results file; the first at the start, a second at the stop time
    };
    const std::vector<std::string> oneSecond = {"--max-step", "0.013", "--stop-time", "1"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), oneSecond.begin(), oneSecond.end());
        return args;
    };
    const std::vector<std::string> roadArgs = {"--model", "road", "--comm-step", "0.1", "--stop-time", "1"};
    std::vector<std::string> roadFixedStep = roadArgs;
    roadFixedStep.insert(roadFixedStep.end(), {"--solver", "rk"});
    const Case cases[] = {
        {"block, parameter inf", false, ZYR_DRIVER, PackSim("1.0"), with({"--param", "[1 inf]"}), 1},
        {"block, parameter 1e308", false, ZYR_DRIVER, PackSim("1.0"), with({"--param", "[1 1e308]"}), 1},
        {"block, .sim inf", false, ZYR_DRIVER, PackSim("inf"), with({}), 1},
        {"block, .sim inf, fixed step", false, ZYR_DRIVER, PackSim("inf"),
         {"--solver", "ode4", "--fixed-step", "0.013", "--stop-time", "1"}, 1},
        {"runtime, road inf", true, ZYR_COSIM_APP, RoadSim("inf"), roadArgs, 2},
        {"runtime, road inf, fixed step", true, ZYR_COSIM_APP, RoadSim("inf"), roadFixedStep, 2},
        // The interval as the communication step: one step to the stop time on every solver (rk
        // and ab took an infinite step for no whole number of fixed steps).
        {"runtime, road inf as the step", true, ZYR_COSIM_APP, RoadSim("inf"), {"--model", "road", "--stop-time", "1"},
         2},
        {"runtime, road inf as the step, rk", true, ZYR_COSIM_APP, RoadSim("inf"),
         {"--model", "road", "--stop-time", "1", "--solver", "rk"}, 2},
        {"runtime, road inf as the step, ab", true, ZYR_COSIM_APP, RoadSim("inf"),
         {"--model", "road", "--stop-time", "1", "--solver", "ab", "--fixed-step", "0.001"}, 2},
        // The pack's sampled measurements make a time event at the stop time.
        {"runtime, pack inf", false, ZYR_COSIM_APP, PackSim("inf"), {"--comm-step", "0.5", "--stop-time", "1"}, 2},
        {"runtime, pack inf, one step", false, ZYR_COSIM_APP, PackSim("inf"), {"--comm-step", "1", "--stop-time", "1"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = c.roadModel ? "road_model_" : "Marrowfen_ZYR2SL_";
        const IntervalRun run(c.program, model + ".sim", c.simText, c.args);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        const int slots =
            c.roadModel ? zyr::test::road::kSlots : zyr::model::BatteryPackDescriptor().description->workingVariables;
        const auto results = zyr::test::ReadResultsFile(run.dir.file("out/" + model + ".results"), slots);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), c.records);
        EXPECT_EQ(results.records.front()[0], 0.0);
        if (c.records == 2) {
            EXPECT_EQ(results.records.back()[0], 1.0);
        }
        // The road's y0 = 2 e^-t at the stop time.
        if (c.roadModel) {
            EXPECT_NEAR(results.records.back()[1 + zyr::test::road::kY0], 2 * std::exp(-1.0), 1e-5);
        }
    }
}

// A .sim fixed step of 0 is one fixed step per communication step: with an infinite print
// interval as the communication step, one step to the stop time, as an interval beyond the stop
// time gives (the run was refused, naming a fixed step of inf that the file does not hold). Road:
// y0' = -y0, y0(0) = 2; one step of 1 s of RK4 gives 2 (1 - 1 + 1/2 - 1/6 + 1/24) = 0.75.
TEST(PrintTimesApps, InfiniteIntervalWithFixedStepZeroIsOneStepToTheStopTime)
{
    for (const char* interval : {"inf", "5"}) {
        SCOPED_TRACE(interval);
        const std::string sim = std::string("0 1 ") + interval + " 0.1 1e-6 0 4 0\n0 2 0 0 104 0 0 0 0 0\n";
        const IntervalRun run(ZYR_COSIM_APP, "road_model_.sim", sim,
                              {"--model", "road", "--stop-time", "1", "--solver", "rk"});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        const auto results =
            zyr::test::ReadResultsFile(run.dir.file("out/road_model_.results"), zyr::test::road::kSlots);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), 2u);
        EXPECT_EQ(results.records.front()[0], 0.0);
        EXPECT_EQ(results.records.back()[0], 1.0);
        EXPECT_NEAR(results.records.back()[1 + zyr::test::road::kY0], 0.75, 1e-12);
    }
}

// The variable-step co-simulation of the pack writes each print time once and a last record at
// the stop time itself, also when the last print time lies just before it (4.9 before 5) and the
// sampled measurements make a time event at the stop time.
TEST(PrintTimesApps, VariableStepCosimulationEndsWithARecordAtTheStopTime)
{
    const int slots = zyr::model::BatteryPackDescriptor().description->workingVariables;
    struct Case {
        const char* interval;
        double printStep;
        const char* stop;
        double stopTime;
        const char* commStep;
    };
    const Case cases[] = {
        {"0.7", 0.7, "5", 5.0, "0.5"},
        {"0.7", 0.7, "5", 5.0, "0.25"},
        {"0.7", 0.7, "5", 5.0, "1"},
        {"0.4", 0.4, "12", 12.0, "1"},
        {"0.4", 0.4, "12", 12.0, "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "print " << c.interval << ", stop " << c.stop << ", comm " << c.commStep);
        const IntervalRun run(ZYR_COSIM_APP, "Marrowfen_ZYR2SL_.sim", PackSim(c.interval),
                              {"--stop-time", c.stop, "--comm-step", c.commStep});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        const auto results = zyr::test::ReadResultsFile(run.dir.file("out/Marrowfen_ZYR2SL_.results"), slots);
        ASSERT_TRUE(results.ok) << results.problem;
        // The print times k p before the stop time, then the stop time.
        std::vector<double> expected;
        for (int k = 0; k * c.printStep < c.stopTime - 1e-6; ++k) expected.push_back(k * c.printStep);
        expected.push_back(c.stopTime);
        ASSERT_EQ(results.records.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(results.records[k][0], expected[k], 1e-9) << k;
        EXPECT_EQ(results.records.back()[0], c.stopTime);
    }
}

// The fixed-step co-simulation of the pack for 600 s (print interval 1 s): one record at the
// first step at or after each print time n, the stop time's at 600 itself, for communication
// steps that do not divide the interval (0.07 in fixed steps of 0.035; 0.013 in one step) and for
// one that does not divide into it either way (0.3, in the .sim file's steps of 0.05).
TEST(PrintTimesApps, FixedStepCosimulationRecordsEachPrintTimeOfTheGrid)
{
    const int slots = zyr::model::BatteryPackDescriptor().description->workingVariables;
    struct Case {
        const char* commStep;
        const char* fixedStep;  // null: the .sim file's
        double lateBy;          // the longest step of the run: how far after its print time a record may lie
    };
    for (const Case& c : {Case{"0.07", "0.035", 0.035}, Case{"0.013", "0.013", 0.013}, Case{"0.3", nullptr, 1e-9}}) {
        SCOPED_TRACE(c.commStep);
        zyr::test::TempDir dir("grid_records");
        ASSERT_TRUE(dir.ok());
        std::vector<std::string> args = {"--stop-time", "600", "--solver", "rk", "--comm-step", c.commStep};
        if (c.fixedStep) args.insert(args.end(), {"--fixed-step", c.fixedStep});
        const auto run = zyr::test::SpawnWithin(ZYR_COSIM_APP, args, dir.path(), dir.path(), kBoundSeconds);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto results = zyr::test::ReadResultsFile(dir.file("out/Marrowfen_ZYR2SL_.results"), slots);
        ASSERT_TRUE(results.ok);
        ASSERT_EQ(results.records.size(), 601u);
        for (size_t n = 0; n < results.records.size(); ++n) {
            const double t = results.records[n][0];
            const double printTime = static_cast<double>(n);
            EXPECT_GE(t, printTime - 1e-9) << n;
            EXPECT_LE(t, printTime + c.lateBy + 1e-9) << n;
        }
        EXPECT_EQ(results.records.back()[0], 600.0);
    }
}

}  // namespace
