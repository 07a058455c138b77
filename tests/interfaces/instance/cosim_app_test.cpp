// The co-simulation host end to end: the road model's variable-step and fixed-step runs to the
// stop time with their CSV and run statistics, the closed form at communication steps that do not
// divide the model's event times, its inputs CSV; the battery pack (the default model) at several
// communication steps against the fixed-step road and against marrowfen-sim on the same work
// directory and inputs; and the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/instance/battery_pack_descriptor.h"
#include "tests/interfaces/instance/support/road_fixture.h"
#include "tests/support/results_reader.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace {

namespace road = zyr::test::road;
using zyr::test::Spawn;

TEST(CosimApp, RunsTheModelToTheStopTimeWithEachSolver)
{
    struct Case {
        std::vector<std::string> solver;
        double tolerance;
    };
    const Case cases[] = {
        {{"--solver", "lsoda", "--tolerance", "1e-8"}, 1e-6},
        {{"--solver", "rk", "--order", "4", "--fixed-step", "0.01"}, 1e-6},
        {{"--solver", "ab", "--order", "2", "--fixed-step", "0.001"}, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solver[1]);
        road::WorkDir dir;
        std::vector<std::string> args = {"--model",     "road", "--workdir", dir.path(), "--stop-time",      "1",
                                         "--comm-step", "0.1",  "--stats",   "--output", dir.file("out.csv")};
        args.insert(args.end(), c.solver.begin(), c.solver.end());
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Run statistics"), std::string::npos);
        if (c.solver[1] == "lsoda") {
            EXPECT_NE(run.out.find("Number of Adams steps order"), std::string::npos);
        }
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("out.csv")), &header);
        EXPECT_EQ(header, "time,y0,switch");
        ASSERT_EQ(rows.size(), 11u);
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(rows[k][0], 0.1 * static_cast<double>(k), 1e-12);
            EXPECT_NEAR(rows[k][1], 2 * std::exp(-rows[k][0]), c.tolerance) << rows[k][0];
        }
    }
}

// Communication steps that do not divide the model's event times (the timer at 0.25, the
// switch's crossing at ln 2) end on y0 = 2 e^-t all the same; the results file holds each print
// time once, in order, up to the stop time.
TEST(CosimApp, RoadEndsOnTheClosedFormForAnyCommunicationStep)
{
    for (const char* step : {"0.013", "0.1", "0.0037"}) {
        SCOPED_TRACE(step);
        road::WorkDir dir;
        const auto run = Spawn(ZYR_COSIM_APP,
                               {"--model", "road", "--workdir", dir.path(), "--solver", "lsoda", "--comm-step", step,
                                "--stop-time", "3", "--output", dir.file("o.csv")},
                               dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()[0], 3.0);
        EXPECT_NEAR(rows.back()[1], 2 * std::exp(-3.0), 1e-6);
        const auto results = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), 31u);
        for (size_t j = 0; j < results.records.size(); ++j) {
            const double t = results.records[j][0];
            EXPECT_NEAR(t, 0.1 * static_cast<double>(j), 1e-12);
            EXPECT_LE(t, 3.0);
            EXPECT_NEAR(results.records[j][1 + road::kX], std::exp(-t), 1e-7) << t;
        }
        EXPECT_EQ(results.records.back()[0], 3.0);
    }
}

// An inputs CSV drives the model: u0 steps from 0 to 1 at 1 s, so x = e^-t up to 1 s and then
// x = 1 + (e^-1 - 1) e^-(t-1).
TEST(CosimApp, InputsFileDrivesTheModel)
{
    road::WorkDir dir;
    dir.write("inputs.csv", "time,u0\n0,0\n1,0\n1,1\n5,1\n");
    const auto run = Spawn(ZYR_COSIM_APP,
                           {"--model", "road", "--workdir", dir.path(), "--comm-step", "0.1", "--stop-time", "3",
                            "--tolerance", "1e-8", "--inputs", dir.file("inputs.csv"), "--output", dir.file("o.csv")},
                           dir.path(), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string header;
    const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
    ASSERT_EQ(rows.size(), 31u);
    for (const auto& row : rows) {
        const double t = row[0];
        const double x = t <= 1 ? std::exp(-t) : 1 + (std::exp(-1.0) - 1) * std::exp(-(t - 1));
        EXPECT_NEAR(row[1], 2 * x, 1e-6) << t;
    }
}

// A run directory made by the program itself (out/ below where it starts, with the shipped
// files): the battery pack.
struct PackRun {
    zyr::test::TempDir dir{"cosim_pack"};
    int status = -1;
    std::string err;
    std::vector<std::vector<double>> records;  // the results file: time, then every working slot

    explicit PackRun(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"--stop-time", "30"};
        args.insert(args.end(), options.begin(), options.end());
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), dir.path());
        status = run.status;
        err = run.err;
        const int slots = zyr::model::BatteryPackDescriptor().description->workingVariables;
        const auto results = zyr::test::ReadResultsFile(dir.file("out/Marrowfen_ZYR2SL_.results"), slots);
        if (results.ok) records = results.records;
    }
    // The state of charge of cell j (1 to 8) in the last record, %.
    double soc(int j) const { return records.back()[1 + 891 + 71 * (j - 1)]; }
};

const std::vector<std::string> kConstantInputs = {
    "--input", "command_cell1=-1", "--input", "command_cell2=1",  "--input", "command_cell3=-1",
    "--input", "command_cell4=1",  "--input", "command_cell5=-1", "--input", "command_cell6=1",
    "--input", "command_cell7=1",  "--input", "command_cell8=-1", "--input", "Ich_max=50"};

TEST(CosimApp, PackGivesTheStatesOfChargeOfTheFixedStepRoadAtEveryCommunicationStep)
{
    std::vector<std::string> fixedOptions = {"--solver", "rk", "--comm-step", "1"};
    fixedOptions.insert(fixedOptions.end(), kConstantInputs.begin(), kConstantInputs.end());
    const PackRun reference(fixedOptions);
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.records.size(), 31u);
    for (const char* step : {"1", "0.1", "0.01"}) {
        SCOPED_TRACE(step);
        std::vector<std::string> options = {"--comm-step", step};
        options.insert(options.end(), kConstantInputs.begin(), kConstantInputs.end());
        const PackRun run(options);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.records.size(), 31u);
        for (size_t j = 0; j < run.records.size(); ++j) {
            EXPECT_NEAR(run.records[j][0], static_cast<double>(j), 1e-9);
            EXPECT_LE(run.records[j][0], 30.0);
        }
        EXPECT_EQ(run.records.back()[0], 30.0);
        for (int j = 1; j <= 8; ++j) EXPECT_NEAR(run.soc(j), reference.soc(j), 1e-6) << "cell " << j;
    }
}

// The two roads on one work directory and one inputs CSV (the shipped scenario, 120 s with a
// command switched off at 50 s), both with tight tolerances: the host's ode45 in marrowfen-sim
// and the runtime's integrator in marrowfen-cosim give the same outputs every second. The
// sampled measurements may differ by their resolution (10 mA, 1 mV) where a value lies at a
// rounding boundary. At the input's step itself the co-simulation still shows the outputs of
// the step it ends, which held the inputs of its start.
TEST(CosimApp, PackAgreesWithTheHostsRoad)
{
    zyr::test::TempDir dir("cosim_roads");
    ASSERT_TRUE(dir.ok());
    const std::string scenario = std::string(ZYR_SOURCE_DIR) + "/data/Marrowfen_ZYR2SL_.scenario.csv";
    const auto sim = Spawn(ZYR_DRIVER,
                           {"--stop-time", "120", "--inputs", scenario, "--output", dir.file("sim.csv"),
                            "--output-interval", "1", "--reltol", "1e-7", "--abstol", "1e-9"},
                           dir.path(), dir.path());
    ASSERT_EQ(sim.status, 0) << sim.err;
    const auto cosim =
        Spawn(ZYR_COSIM_APP,
              {"--stop-time", "120", "--inputs", scenario, "--output", dir.file("cosim.csv"), "--tolerance", "1e-8"},
              dir.path(), dir.path());
    ASSERT_EQ(cosim.status, 0) << cosim.err;

    std::string simHeader, cosimHeader;
    const auto simRows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("sim.csv")), &simHeader);
    const auto cosimRows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("cosim.csv")), &cosimHeader);
    EXPECT_EQ(cosimHeader, "time,I,U1,U2,U3,U4,U5,U6,U7,U8,T");
    EXPECT_EQ(cosimHeader, simHeader);
    ASSERT_EQ(cosimRows.size(), 121u);
    std::map<double, std::vector<double>> simAt;
    for (const auto& row : simRows) simAt[row[0]] = row;
    std::set<double> inputSteps;
    std::string previous;
    std::istringstream lines(zyr::test::ReadFileText(scenario));
    for (std::string line; std::getline(lines, line);) {
        const std::string time = line.substr(0, line.find(','));
        if (time == previous) inputSteps.insert(std::stod(time));
        previous = time;
    }
    ASSERT_EQ(inputSteps.count(50.0), 1u);
    for (const auto& row : cosimRows) {
        const double t = row[0];
        if (inputSteps.count(t)) continue;
        SCOPED_TRACE(testing::Message() << "at " << t << " s");
        ASSERT_EQ(simAt.count(t), 1u);
        const std::vector<double>& expected = simAt[t];
        ASSERT_EQ(row.size(), expected.size());
        EXPECT_NEAR(row[1], expected[1], 0.01 + 1e-9);
        for (size_t j = 2; j <= 9; ++j) EXPECT_NEAR(row[j], expected[j], 0.001 + 1e-9) << "U" << j - 1;
        EXPECT_NEAR(row[10], expected[10], 1e-6);
    }
}

TEST(CosimApp, UsageErrorsExitWithTwo)
{
    struct Case {
        std::vector<std::string> args;
        const char* inputs;  // text of an inputs CSV given as --inputs, or null
    };
    const Case cases[] = {
        {{"--solver", "euler"}, nullptr},
        {{"--comm-step", "0"}, nullptr},
        {{"--order", "7"}, nullptr},
        {{"--model", "bus"}, nullptr},
        {{"--input", "nothing=1"}, nullptr},
        {{"--model", "road", "--input", "command_cell1=1"}, nullptr},
        {{"--stop-time"}, nullptr},
        {{"--tolerance", "nan"}, nullptr},
        {{"--inputs", "missing.csv"}, nullptr},
        {{"--model", "road"}, "time,u0,u9\n0,1,1\n"},
        {{"--model", "road", "--input", "u0=1"}, "time,u0\n0,1\n"},
        {{"--model", "road"}, "time,u0\n0,x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << " "
                                        << (c.inputs ? c.inputs : ""));
        road::WorkDir dir;
        std::vector<std::string> all = {"--workdir", dir.path(), "--stop-time", "0.1"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        if (c.inputs) {
            dir.write("inputs.csv", c.inputs);
            all.insert(all.end(), {"--inputs", dir.file("inputs.csv")});
        }
        const auto run = Spawn(ZYR_COSIM_APP, all, dir.path(), dir.path());
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_FALSE(run.err.empty());
    }
}

// The road model's u1 = -1 ends the run normally, also in the first evaluations of the start,
// with each solver: exit 0 and a line on standard error that says where, and no row of outputs
// the model did not compute (the step that ended holds none). A step to -1 later ends the rows
// at the communication time before it, on the closed form y0 = 2 e^-t; u1 = -2 fails the run.
TEST(CosimApp, ModelEndsTheRunNormallyFromTheStartOrLater)
{
    struct Case {
        const char* solver;
        const char* inputs;  // the inputs file, or null for u1 = -1 (or -2) throughout
        int status;
    };
    const char* const later = "time,u1\n0,0\n0.45,0\n0.45,-1\n";
    const Case cases[] = {{"lsoda", nullptr, 0}, {"rk", nullptr, 0}, {"ab", nullptr, 0},
                          {"lsoda", later, 0},   {"rk", later, 0},   {"lsoda", nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.solver << (c.inputs ? " later" : " from the start") << " " << c.status);
        road::WorkDir dir;
        std::vector<std::string> args = {"--model",     "road",   "--workdir",   dir.path(),
                                         "--stop-time", "1",      "--comm-step", "0.1",
                                         "--solver",    c.solver, "--output",    dir.file("o.csv")};
        if (std::string(c.solver) == "rk") args.insert(args.end(), {"--order", "4", "--fixed-step", "0.01"});
        if (c.inputs) {
            dir.write("inputs.csv", c.inputs);
            args.insert(args.end(), {"--inputs", dir.file("inputs.csv")});
        } else {
            args.insert(args.end(), {"--input", c.status == 0 ? "u1=-1" : "u1=-2"});
        }
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), dir.path());
        ASSERT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find("Fatal error in DECAY0 instance 1."), std::string::npos) << run.err;
            continue;
        }
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
        EXPECT_EQ(header, "time,y0,switch");
        if (!c.inputs) {
            EXPECT_EQ(run.err,
                      "marrowfen-cosim: the model terminated the run normally (but early) at its start (t = 0)\n");
            EXPECT_TRUE(rows.empty());
            continue;
        }
        // The step from 0.4 holds u1 = 0 and ends at 0.5; the step from 0.5 holds -1 and ends.
        EXPECT_EQ(run.err,
                  "marrowfen-cosim: the model terminated the run normally (but early) in the step from t = "
                  "0.5 to 0.60000000000000009\n");
        ASSERT_EQ(rows.size(), 6u);
        for (const auto& row : rows) EXPECT_NEAR(row[1], 2 * std::exp(-row[0]), 1e-6) << row[0];
        EXPECT_NEAR(rows.back()[0], 0.5, 1e-12);
    }
}

}  // namespace
