// The co-simulation host end to end: the road model's variable-step and fixed-step runs to the
// stop time with their CSV and run statistics, the closed form at communication steps that do not
// divide the model's event times, its inputs CSV; the battery pack (the default model) at several
// communication steps against the fixed-step road and against marrowfen-sim on the same work
// directory and inputs; the usage errors; values that are not finite; and, with marrowfen-sim, the
// work directory's lock, the kept outputs of a failed, refused or stopped run and the recovery of
// a killed one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/instance/battery_pack_descriptor.h"
#include "model/generated/battery_pack_model.h"
#include "tests/interfaces/instance/support/road_fixture.h"
#include "tests/support/results_reader.h"
#include "tests/support/road_work.h"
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
        const char* steps;  // the count of steps the statistics give; null: lsoda's own
    };
    const Case cases[] = {
        {{"--solver", "lsoda", "--tolerance", "1e-8"}, 1e-6, nullptr},
        {{"--solver", "rk", "--order", "4", "--fixed-step", "0.01"}, 1e-6, "100"},
        {{"--solver", "ab", "--order", "2", "--fixed-step", "0.001"}, 1e-4, "1000"},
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
        // The fixed-step schemes' steps are counted as the variable-step integrator's are.
        const std::string total = "Total number of successful steps   ";
        const size_t at = run.out.find(total);
        ASSERT_NE(at, std::string::npos) << run.out;
        const std::string count = run.out.substr(at + total.size(), run.out.find('\n', at) - at - total.size());
        if (c.steps)
            EXPECT_EQ(count, c.steps);
        else
            EXPECT_GT(std::stol(count), 10);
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

// A start time in seconds since an epoch: a row at every start + k step and a record at every
// print time, where the spacing of doubles (2.4e-7 s at 1.7e9 s, 1.2e-4 s at 1e12 s) is far above
// a fixed fraction of the step and a fixed fraction of the stop time swallows whole steps.
TEST(CosimApp, LargeAbsoluteTimesKeepEveryRowAndRecord)
{
    struct Case {
        const char* sim;  // the first line of road_model_.sim: start, stop, print interval, ...
        std::vector<std::string> solver;
        double start, step;
        size_t rows;
        double tolerance;  // of y0 against the closed form (RK4 in steps of 0.5 s is off by 6e-4)
    };
    const Case cases[] = {
        {"1.7e9 1700000000.01 0.001 0.1 1e-6 0.001 4 0", {"--solver", "rk", "--fixed-step", "0.001"}, 1.7e9, 0.001, 11,
         1e-5},
        {"1.7e9 1700000000.01 0.001 0.1 1e-6 0.001 4 0", {"--solver", "lsoda"}, 1.7e9, 0.001, 11, 1e-5},
        {"1e12 1000000000010 0.5 0.1 1e-6 0.5 4 0", {"--solver", "rk", "--fixed-step", "0.5"}, 1e12, 0.5, 21, 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sim) + " " + c.solver[1]);
        road::WorkDir dir;
        dir.write("road_model_.sim", std::string(c.sim) + "\n0 2 0 0 104 0 0 0 0 0\n");
        std::vector<std::string> args = {"--model", "road", "--workdir", dir.path(), "--output", dir.file("o.csv")};
        args.insert(args.end(), c.solver.begin(), c.solver.end());
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const double stop = c.start + static_cast<double>(c.rows - 1) * c.step;
        const double spacing = std::nextafter(stop, 2 * stop) - stop;
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
        ASSERT_EQ(rows.size(), c.rows);
        for (size_t k = 0; k < rows.size(); ++k) {
            const double t = c.start + static_cast<double>(k) * c.step;
            EXPECT_NEAR(rows[k][0], t, spacing) << k;
            EXPECT_NEAR(rows[k][1], 2 * std::exp(-(rows[k][0] - c.start)), c.tolerance) << k;
        }
        const auto results = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), c.rows);
        for (size_t k = 0; k < results.records.size(); ++k)
            EXPECT_NEAR(results.records[k][0], c.start + static_cast<double>(k) * c.step, spacing) << k;
        EXPECT_EQ(results.records.back()[0], rows.back()[0]);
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

// The default hour with the shipped scenario: one record per print time (0, 1, ..., 3600 s), also
// where a discontinuity of the duty cycle lies just before a communication time (1320 s), whose
// restart once left the integrator a step too short to take and wrote a record at the
// communication time besides the one of its print time.
TEST(CosimApp, DefaultHourWithTheScenarioHoldsOneRecordPerPrintTime)
{
    const std::string scenario = std::string(ZYR_SOURCE_DIR) + "/data/Marrowfen_ZYR2SL_.scenario.csv";
    for (const char* step : {"1", "0.5"}) {
        SCOPED_TRACE(step);
        const PackRun run({"--stop-time", "3600", "--comm-step", step, "--inputs", scenario});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.records.size(), 3601u);
        for (size_t j = 0; j < run.records.size(); ++j)
            ASSERT_NEAR(run.records[j][0], static_cast<double>(j), 1e-9) << "record " << j;
        EXPECT_EQ(run.records.back()[0], 3600.0);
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

// Global parameters that make the air impossible (ambient air at or below absolute zero, a
// negative fan or ambient air speed) stop both programs at start-up with the convection
// instance's parameter and value, instead of running into a derivative that is not finite or a
// corrector that fails.
TEST(CosimApp, AirThatCannotBeStopsBothProgramsAtStartUp)
{
    struct Case {
        const char* name;
        const char* value;
        const char* said;
    };
    const Case cases[] = {
        {"T_AMB", "-300",
         "temperature of the fluid [degC] (value = -3.000000e+02) is not in range [-273.1 .. 1e+05]\n\nFatal error "
         "in THGCV0 instance 1.\n"},
        {"T_AMB", "-273.15",
         "temperature of the fluid [degC] (value = -2.731500e+02) is not in range [-273.1 .. 1e+05]\n\nFatal error "
         "in THGCV0 instance 1.\n"},
        {"V_FAN", "-3",
         "velocity of the fluid [m/s] (value = -3.000000e+00) is not in range [0 .. 1e+09]\n\nFatal error in THGCV2 "
         "instance 1.\n"},
        {"V_AMB", "-1",
         "velocity of the fluid [m/s] (value = -1.000000e+00) is not in range [0 .. 1e+09]\n\nFatal error in THGCV0 "
         "instance 1.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        zyr::test::TempDir dir("cosim_air");
        ASSERT_TRUE(dir.ok());
        const std::filesystem::path work = std::filesystem::path(dir.path()) / "work";
        std::filesystem::copy(std::filesystem::path(ZYR_SOURCE_DIR) / "data", work,
                              std::filesystem::copy_options::recursive);
        const std::filesystem::path gp = work / "Marrowfen_ZYR2SL_.zyrgp";
        std::string text = zyr::test::ReadFileText(gp.string());
        const size_t named = text.find("<VARNAME>" + std::string(c.name) + "</VARNAME>");
        ASSERT_NE(named, std::string::npos);
        const size_t open = text.find("<VALUE>", named) + 7, close = text.find("</VALUE>", open);
        text.replace(open, close - open, c.value);
        std::ofstream(gp) << text;
        for (const char* program : {ZYR_DRIVER, ZYR_COSIM_APP}) {
            SCOPED_TRACE(program);
            const auto run = Spawn(program, {"--workdir", work.string(), "--stop-time", "10"}, dir.path(), dir.path());
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("not finite"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("converge"), std::string::npos) << run.err;
        }
    }
}

// Usage errors end with 2 and change nothing in the work directory. A wrong command line gives
// one line and a pointer to the help; what is found later (against the model or its run files)
// one line.
TEST(CosimApp, UsageErrorsExitWithTwo)
{
    const std::string help = "Try 'marrowfen-cosim --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        const char* inputs;   // text of an inputs CSV given as --inputs, or null
        std::string message;  // the whole of standard error, or its start when `whole` is false
        bool whole;
    };
    const Case cases[] = {
        {{"--solver", "euler"}, nullptr, "unknown solver 'euler'; choose lsoda, rk or ab\n" + help, true},
        {{"--comm-step", "0"}, nullptr, "--comm-step must be above 0\n" + help, true},
        {{"--order", "7"}, nullptr, "option --order needs an order from 1 to 4, not '7'\n" + help, true},
        {{"--model", "bus"}, nullptr, "unknown model 'bus'; choose pack or road\n" + help, true},
        {{"--stop-time"}, nullptr, "option --stop-time needs a value\n" + help, true},
        {{"--tolerance", "nan"}, nullptr, "option --tolerance needs a number, not 'nan'\n" + help, true},
        {{"--tolerance", "inf"}, nullptr, "option --tolerance needs a finite number, not 'inf'\n" + help, true},
        {{"--stop-time", "1e400"},
         nullptr,
         "option --stop-time: the number '1e400' is out of the range of doubles\n" + help,
         true},
        {{"--model", "road", "--input", "u0=[1 2]"}, nullptr, "--input 'u0=[1 2]': input 'u0' needs 1 number\n", true},
        {{"--output", ""}, nullptr, "option --output needs a path, not an empty text\n" + help, true},
        {{"--tolerance", "10"}, nullptr, "--tolerance must lie between 0 and 1\n" + help, true},
        // Below 100 times the unit roundoff lsoda's first step fails ("too much accuracy").
        {{"--tolerance", "1e-14"}, nullptr, "--tolerance 1e-14 is below 2.23e-14, the smallest the run takes\n" + help,
         true},
        {{"--bogus"}, nullptr, "unknown option '--bogus'\n" + help, true},
        {{"--stats=1"}, nullptr, "option --stats takes no value\n" + help, true},
        {{"--input", "u0"}, nullptr, "--input 'u0' needs the form PORT=VALUE\n" + help, true},
        // Options that the chosen solver would not use.
        {{"--solver", "rk", "--tolerance", "1e-6"},
         nullptr,
         "--tolerance is for the variable-step solver (lsoda); solver rk takes --fixed-step and --order\n" + help,
         true},
        {{"--solver", "ab", "--max-step", "1"},
         nullptr,
         "--max-step is for the variable-step solver (lsoda); solver ab takes --fixed-step and --order\n" + help,
         true},
        {{"--solver", "lsoda", "--fixed-step", "0.1"},
         nullptr,
         "--fixed-step is for the fixed-step solvers (rk, ab); solver lsoda takes --tolerance and --max-step\n" + help,
         true},
        {{"--order", "2"},
         nullptr,
         "--order is for the fixed-step solvers (rk, ab); solver lsoda takes --tolerance and --max-step\n" + help,
         true},
        // Against the run files (the road model starts at 0) and the model.
        {{"--model", "road", "--stop-time", "0"},
         nullptr,
         "The stop time 0 must be later than the start time 0 (road_model_.sim).\n",
         true},
        {{"--model", "road", "--stop-time", "-1"},
         nullptr,
         "The stop time -1 must be later than the start time 0 (road_model_.sim).\n",
         true},
        {{"--model", "road", "--comm-step", "1e-10"},
         nullptr,
         "The communication step 1e-10 would take 1e+09 steps to the stop time; at most 1e+08 are allowed.\n",
         true},
        {{"--model", "road", "--solver", "rk", "--fixed-step", "1e-11"},
         nullptr,
         "The fixed step 1e-11 would take 1e+10 steps to the stop time; at most 1e+09 are allowed.\n",
         true},
        {{"--input", "nothing=1"}, nullptr, "the model has no input 'nothing'; its inputs are command_cell1, ", false},
        // A communication step that is not a whole number of fixed steps: longer fixed steps, ones
        // that do not divide it, also the .sim file's (0.01 for the road model).
        {{"--model", "road", "--solver", "rk", "--fixed-step", "0.05", "--comm-step", "0.01"},
         nullptr,
         "The communication step 0.01 is not a whole number of fixed steps of 0.05; the largest fixed step that "
         "fits it is 0.01.\n",
         true},
        {{"--model", "road", "--solver", "ab", "--fixed-step", "0.02", "--comm-step", "0.03"},
         nullptr,
         "The communication step 0.03 is not a whole number of fixed steps of 0.02; the largest fixed step that "
         "fits it is 0.015.\n",
         true},
        {{"--model", "road", "--solver", "rk", "--fixed-step", "0.03", "--comm-step", "0.1"},
         nullptr,
         "The communication step 0.1 is not a whole number of fixed steps of 0.03; the largest fixed step that "
         "fits it is 0.025.\n",
         true},
        {{"--model", "road", "--solver", "ab", "--fixed-step", "0.04", "--comm-step", "0.1"},
         nullptr,
         "The communication step 0.1 is not a whole number of fixed steps of 0.04; the largest fixed step that "
         "fits it is 0.03333333333333333.\n",
         true},
        {{"--model", "road", "--solver", "rk", "--comm-step", "0.015"},
         nullptr,
         "The communication step 0.015 is not a whole number of fixed steps of 0.01; the largest fixed step that "
         "fits it is 0.0075. (the fixed step of road_model_.sim)\n",
         true},
        // The driver's rule for a step that cannot advance the time or takes too many steps.
        {{"--model", "road", "--max-step", "1e-300"},
         nullptr,
         "The maximum step 1e-300 would take 1e+299 steps to the stop time; at most 1e+09 are allowed.\n",
         true},
        {{"--model", "road", "--max-step", "1e-9", "--stop-time", "3600"},
         nullptr,
         "The maximum step 1e-09 would take 3.6e+12 steps to the stop time; at most 1e+09 are allowed.\n",
         true},
        {{"--model", "road", "--stop-time", "1e300"},
         nullptr,
         "The communication step 0.1 would take 1e+301 steps to the stop time; at most 1e+08 are allowed. "
         "(road_model_.sim)\n",
         true},
        {{"--model", "road", "--input", "command_cell1=1"},
         nullptr,
         "the model has no input 'command_cell1'; its inputs are u0, u1\n",
         true},
        {{"--model", "road", "--input", "u0=1", "--input", "1=2"}, nullptr, "--input: input '1' is already set\n", true},
        {{"--inputs", "missing.csv"}, nullptr, "Cannot read the inputs file", false},
        {{"--model", "road"}, "time,u0,u9\n0,1,1\n", "--inputs: the model has no input 'u9'; its inputs are u0, u1\n",
         true},
        {{"--model", "road", "--input", "u0=1"},
         "time,u0\n0,1\n",
         "--inputs: input 'u0' is also set by --input or another column\n",
         true},
        {{"--model", "road"}, "time,u0\n0,x\n", "/inputs.csv:2: 'x' is not a finite number\n", false},
        {{"--workdir", "no-such-dir"}, nullptr, "/no-such-dir does not exist\n", false},
        {{"--model", "road", "--output", "road_model_.results"},
         nullptr,
         "/road_model_.results' names a file of the run in the work directory; choose another name\n",
         false},
        // A work directory where the lock file cannot be made, as in a read-only one.
        {{"--model", "road"}, nullptr, "Cannot create ", false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += arg + " ";
        SCOPED_TRACE(shown + (c.inputs ? c.inputs : ""));
        road::WorkDir dir;
        zyr::test::TempDir scratch("cosim_usage");
        ASSERT_TRUE(scratch.ok());
        std::vector<std::string> all = {"--workdir", dir.path(), "--stop-time", "0.1"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        if (c.inputs) {
            dir.write("inputs.csv", c.inputs);
            all.insert(all.end(), {"--inputs", dir.file("inputs.csv")});
        }
        // The lock file cannot be made where a directory has its name, as in a read-only directory.
        if (c.message.rfind("Cannot create ", 0) == 0) std::filesystem::create_directory(dir.file(".marrowfen-sim.run"));
        const auto before = zyr::test::Snapshot(dir.path());
        const auto run = Spawn(ZYR_COSIM_APP, all, dir.path(), scratch.path());
        EXPECT_EQ(run.status, 2) << run.err;
        if (c.whole) {
            EXPECT_EQ(run.err, "marrowfen-cosim: " + c.message);
        } else if (c.message.front() == '/') {
            // A message that names a path in the test's directory: its start and its end.
            EXPECT_EQ(run.err.rfind("marrowfen-cosim: ", 0), 0u) << run.err;
            EXPECT_TRUE(run.err.ends_with(c.message)) << run.err;
        } else {
            EXPECT_EQ(run.err.rfind("marrowfen-cosim: " + c.message, 0), 0u) << run.err;
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.whole && c.message.ends_with(help) ? 2 : 1)
            << run.err;
        EXPECT_TRUE(zyr::test::Snapshot(dir.path()) == before);
    }
}

// Values of the .sim file that the options would refuse are refused as the options refuse them,
// with 2 and the file named, before the model starts: a maximum step that cannot advance the time
// (the run would stay at t = 0 for ever), a tolerance out of (0, 1) (0 would fail the first step),
// an order of a fixed-step solver out of 1 to 4 (shown as the file gives it, not as the int it
// is truncated to), an infinite fixed step of either sign (no step taken: the rows would stay at
// the start values with status 0), a print interval of 0 as the communication step (a step that
// cannot advance the time, as --comm-step 0 is), a tolerance below the smallest lsoda takes (it
// failed at its first step) and an infinite final time without --stop-time.
TEST(CosimApp, SimFileValuesThatTheOptionsRefuseAreRefused)
{
    struct Case {
        const char* sim;  // the first line of road_model_.sim
        const char* solver;
        std::string message;
    };
    const Case cases[] = {
        {"0 1 0.1 1e-300 1e-6 0.01 4 0", "lsoda",
         "The maximum step 1e-300 would take 1e+300 steps to the stop time; at most 1e+09 are allowed. "
         "(road_model_.sim)\n"},
        {"0 1 0.1 1e-10 1e-6 0.01 4 0", "lsoda",
         "The maximum step 1e-10 would take 1e+10 steps to the stop time; at most 1e+09 are allowed. "
         "(road_model_.sim)\n"},
        {"0 1 0.1 0.1 5 0.01 4 0", "lsoda", "the tolerance 5 of road_model_.sim (real 5) must lie between 0 and 1\n"},
        {"0 1 0.1 0.1 0 0.01 4 0", "lsoda", "the tolerance 0 of road_model_.sim (real 5) must lie between 0 and 1\n"},
        {"0 1 0.1 0.1 1e-6 0.01 9 0", "rk", "the order 9 of road_model_.sim (real 7) must be from 1 to 4\n"},
        {"0 1 0.1 0.1 1e-6 0.01 0 0", "ab", "the order 0 of road_model_.sim (real 7) must be from 1 to 4\n"},
        {"0 1 0.1 0.1 1e-6 0.01 1e300 0", "rk", "the order 1e+300 of road_model_.sim (real 7) must be from 1 to 4\n"},
        {"0 1 0.1 0.1 1e-6 0.01 -7.5 0", "ab", "the order -7.5 of road_model_.sim (real 7) must be from 1 to 4\n"},
        {"0 1 0.1 0.1 1e-6 inf 4 0", "rk", "the fixed step inf of road_model_.sim (real 6) must be a finite number\n"},
        {"0 1 0.1 0.1 1e-6 Infinity 4 0", "ab",
         "the fixed step inf of road_model_.sim (real 6) must be a finite number\n"},
        {"0 1 0.1 0.1 1e-6 -inf 4 0", "rk", "the fixed step -inf of road_model_.sim (real 6) must be a finite number\n"},
        {"0 1 0.1 0.1 1e-14 0.01 4 0", "lsoda",
         "the tolerance 1e-14 of road_model_.sim (real 5) must be at least 2.23e-14, the smallest the run takes\n"},
        // Without --stop-time an infinite final time leaves the run without end.
        {"0 inf 0.1 0.1 1e-6 0.01 4 0", "lsoda",
         "the final time inf of road_model_.sim (real 2) gives the run no end: give a stop time (--stop-time)\n"},
        {"0 1 0 0.1 1e-6 0.01 4 0", "rk",
         "the print interval 0 of road_model_.sim (real 3) must be above 0 as the communication step (or give "
         "--comm-step)\n"},
        {"0 1 0 0.1 1e-6 0.01 4 0", "lsoda",
         "the print interval 0 of road_model_.sim (real 3) must be above 0 as the communication step (or give "
         "--comm-step)\n"},
        {"0 1 0.1 0.1 1e-6 0.03 4 0", "rk",
         "The communication step 0.1 is not a whole number of fixed steps of 0.03; the largest fixed step that fits "
         "it is 0.025. (both of road_model_.sim)\n"},
        {"0 1 0.01 0.1 1e-6 0.05 4 0", "ab",
         "The communication step 0.01 is not a whole number of fixed steps of 0.05; the largest fixed step that fits "
         "it is 0.01. (both of road_model_.sim)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        road::WorkDir dir;
        dir.write("road_model_.sim", std::string(c.sim) + "\n0 2 0 0 104 0 0 0 0 0\n");
        const auto before = zyr::test::Snapshot(dir.path());
        zyr::test::TempDir scratch("cosim_sim");
        ASSERT_TRUE(scratch.ok());
        const zyr::test::Started started =
            zyr::test::StartProgram(ZYR_COSIM_APP, {"--model", "road", "--workdir", dir.path(), "--solver", c.solver},
                                    dir.path(), scratch.path());
        // Without the check the first case runs for ever: the bound ends it.
        const auto run = zyr::test::FinishWithin(started, 120);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "marrowfen-cosim: " + c.message);
        EXPECT_TRUE(zyr::test::Snapshot(dir.path()) == before);
    }
}

// The run-parameter file is read whatever its print interval and error type; each road then does
// with them what it can. The block records at every major step where the interval is not positive
// and takes no tolerance from the file; the co-simulation host's lsoda takes its tolerances from
// the error type and refuses one that leaves them unset, naming the file, the field and the value
// (rk takes none); an interval that is not positive turns its results off with --comm-step and is
// refused as its communication step. A number missing from the file is refused on every road.
TEST(CosimApp, EachRoadUsesWhatItCanOfTheRunParameterFile)
{
    const std::string reals = "0 1 0.1 0.1 1e-6 0.01 4 0\n";
    const std::string negativeInterval = "0 1 -1 0.1 1e-6 0.01 4 0\n";
    const std::string integers = "0 2 0 0 104 0 0 0 0 0\n";
    const std::string errorType5 = "5 2 0 0 104 0 0 0 0 0\n";
    const std::vector<std::string> block = {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--solver", "ode4",
                                            "--fixed-step", "0.1"};
    const std::vector<std::string> cosim = {"--model", "road", "--stop-time", "1"};
    const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        const char* name;
        std::string program;
        std::string sim;
        std::vector<std::string> args;
        int status;
        std::string err;  // the end of standard error
        size_t records;   // of the results file; 0: none written
    };
    const std::string abnormal = "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!\n";
    const Case cases[] = {
        // Every major step of ode4 at 0.1 s is recorded: 0, 0.1, ..., 1.
        {"block, print interval -1", ZYR_DRIVER, negativeInterval + integers, block, 0, "", 11},
        {"block, error type 5", ZYR_DRIVER, reals + errorType5, block, 0, "", 11},
        {"lsoda, error type 5", ZYR_COSIM_APP, reals + errorType5, with(cosim, {"--solver", "lsoda"}), 2,
         "marrowfen-cosim: the error type 5 of road_model_.sim (integer 1) must be 0 (mixed), 1 (relative) or 2 "
         "(absolute) for solver lsoda\n",
         0},
        {"rk, error type 5", ZYR_COSIM_APP, reals + errorType5, with(cosim, {"--solver", "rk"}), 0, "", 11},
        {"lsoda, print interval -1 with a communication step", ZYR_COSIM_APP, negativeInterval + integers,
         with(cosim, {"--comm-step", "0.1"}), 0,
         "marrowfen-cosim: the print interval -1 of road_model_.sim (real 3) turns the results off: this run writes "
         "no results file (an earlier one, if any, is left as it was)\n",
         0},
        {"lsoda, print interval -1 as the communication step", ZYR_COSIM_APP, negativeInterval + integers, cosim, 2,
         "marrowfen-cosim: the print interval -1 of road_model_.sim (real 3) must be above 0 as the communication "
         "step (or give --comm-step)\n",
         0},
        {"block, a number missing", ZYR_DRIVER, reals + "0 2 0 0 104 0 0 0 0\n", block, 1,
         "Unable to read file ./road_model_.sim\n" + abnormal, 0},
        {"lsoda, a number missing", ZYR_COSIM_APP, reals + "0 2 0 0 104 0 0 0 0\n", cosim, 1,
         "Unable to read file ./road_model_.sim\nmarrowfen-cosim: set-up failed (-10000)\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        road::WorkDir dir;
        dir.write("road_model_.sim", c.sim);
        const auto run = Spawn(c.program, with({"--workdir", dir.path()}, c.args), dir.path(), dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
        if (c.records == 0) {
            EXPECT_FALSE(std::ifstream(dir.file("road_model_.results")).good());
            continue;
        }
        const auto results = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), c.records);
        for (size_t k = 0; k < results.records.size(); ++k)
            EXPECT_NEAR(results.records[k][0], 0.1 * static_cast<double>(k), 1e-12) << k;
    }
}

// The .sim run-type word (integer 5) means one thing on every solver: honoured, or refused with
// status 2 naming it before anything is written (the work directory, with the results of an
// earlier run to 0.5 s, stays byte for byte). A continuation would start afresh and replace the
// results it continues, a start from old final values would start from the initial ones, a word
// without the dynamic run has nothing to step; the stabilizing start is lsoda's. Honoured: the
// stabilizing start finds the road's equilibrium x = 0 (y0 = 0 at every row), the full-model
// Jacobian (256) and the held inputs (16) leave the road on y0 = 2 e^-t.
TEST(CosimApp, RunTypeWordMeansTheSameOnEverySolver)
{
    const std::string continuation =
        "asks for a continuation run (1), which marrowfen-cosim does not make: it would start afresh and replace the "
        "results of the run it continues";
    const std::string oldValues =
        "asks to start from the final values of an earlier run (2), which marrowfen-cosim does not read: it would "
        "start from the initial values";
    const std::string notDynamic =
        "must ask for a dynamic run (8, with or without the stabilizing start 4): the model is stepped in time";
    const std::string stabilizing =
        "asks for a stabilizing start (4), which needs solver lsoda: the fixed-step solvers start from the initial "
        "values";
    struct Case {
        const char* solver;
        int word;
        std::string refusal;  // empty: the run goes
        bool equilibrium;     // else y0 = 2 e^-t
        bool locked = false;  // p held (the test data's lock): q' = -w p, no steady state
    };
    const Case cases[] = {
        {"lsoda", 105, continuation, false}, {"rk", 105, continuation, false},   {"ab", 9, continuation, false},
        {"lsoda", 106, oldValues, false},    {"rk", 106, oldValues, false},      {"ab", 11, continuation, false},
        {"lsoda", 0, notDynamic, false},     {"rk", 16, notDynamic, false},      {"lsoda", 16, notDynamic, false},
        {"ab", 4, notDynamic, false},        {"lsoda", 20, notDynamic, false},   {"rk", 12, stabilizing, false},
        {"ab", 28, stabilizing, false},      {"lsoda", 12, "", true},            {"lsoda", 28, "", true},
        {"lsoda", 264, "", false},           {"lsoda", 24, "", false},           {"rk", 24, "", false},
        {"ab", 280, "", false},              {"lsoda", 12, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.solver << " word " << c.word);
        road::WorkDir dir;
        std::vector<std::string> args = {"--model", "road", "--workdir", dir.path(), "--solver", c.solver};
        if (std::string(c.solver) != "lsoda") args.insert(args.end(), {"--fixed-step", "0.001"});
        std::vector<std::string> first = args;
        first.insert(first.end(), {"--stop-time", "0.5"});
        ASSERT_EQ(Spawn(ZYR_COSIM_APP, first, dir.path(), dir.path()).status, 0);
        dir.replaceLine("road_model_.sim", 1, "0 2 0 0 " + std::to_string(c.word) + " 0 0 0 0 0");
        // the states free: the steady state x = p = q = 0 exists
        if (!c.locked) dir.write("road_model_.lock", "0 0 0\n");
        const auto before = zyr::test::Snapshot(dir.path());
        args.insert(args.end(), {"--stop-time", "1", "--comm-step", "0.1", "--output", dir.file("o.csv")});
        zyr::test::TempDir scratch("cosim_word");
        ASSERT_TRUE(scratch.ok());
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), scratch.path());
        if (!c.refusal.empty()) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "marrowfen-cosim: the run-type word " + std::to_string(c.word) +
                                   " of road_model_.sim (integer 5) " + c.refusal + "\n");
            EXPECT_TRUE(zyr::test::Snapshot(dir.path()) == before);
            continue;
        }
        if (c.locked) {
            // no steady state: the run fails at its start, and no output is written
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("The stabilizing start found no steady state"), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(dir.file("o.csv")));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
        ASSERT_EQ(rows.size(), 11u);
        for (const auto& row : rows) {
            EXPECT_NEAR(row[1], c.equilibrium ? 0.0 : 2 * std::exp(-row[0]), 1e-5) << row[0];
        }
        const auto results = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), 11u);
        EXPECT_EQ(results.records.front()[0], 0.0);
    }
}

// Every integer of the .sim file means one thing on every solver: honoured, or refused with
// status 2 naming the file, the field and the value before anything is written (the work
// directory, with the results of an earlier run, stays byte for byte). Output at discontinuities
// (3) records the road's events, which lsoda locates: the timer's 0.25 s and the switch where
// x = e^-t falls to its threshold 0.5, at ln 2 (closed form); rk and ab, which do not locate them,
// refuse it (they recorded the print times alone, with status 0). The state-modification check
// (8) costs lsoda evaluations and is refused by rk and ab (it changed nothing there). The monitor
// mode (2) prints "Time = t" at every record on every solver (none printed it). The integers that
// nothing reads (4, 10), the output options (9), which the road model does not read, and the
// stabilizing options (7), which act in a stabilizing start only, leave every row as it was.
TEST(CosimApp, EveryIntegerOfTheRunParameterFileMeansTheSameOnEverySolver)
{
    const std::string reals = "0 1 0.1 0.1 1e-6 0.01 4 0\n";
    const auto integers = [](int field, int value) {
        int v[10] = {0, 2, 0, 0, 104, 0, 0, 0, 0, 0};
        v[field - 1] = value;
        std::string line;
        for (int k = 0; k < 10; ++k) line += (k ? " " : "") + std::to_string(v[k]);
        return line + "\n";
    };
    const std::string discontinuities =
        "needs solver lsoda: the fixed-step solvers do not locate the discontinuities, so they cannot record them";
    const std::string check =
        "needs solver lsoda: only its derivative evaluations check that the model leaves the states as they were";
    struct Run {
        int status = 0;
        std::string err, out;
        std::vector<double> recordTimes;
        std::vector<std::vector<double>> rows;
        long evaluations = 0;
    };
    const auto run = [&](const char* solver, const std::string& sim, bool snapshot) {
        Run result;
        road::WorkDir dir;
        std::vector<std::string> args = {"--model", "road", "--workdir", dir.path(), "--solver", solver};
        EXPECT_EQ(Spawn(ZYR_COSIM_APP, args, dir.path(), dir.path()).status, 0) << solver;
        dir.write("road_model_.sim", sim);
        const auto before = zyr::test::Snapshot(dir.path());
        zyr::test::TempDir scratch("cosim_integers");
        args.insert(args.end(), {"--stats", "--output", scratch.file("o.csv")});
        const auto spawned = Spawn(ZYR_COSIM_APP, args, dir.path(), scratch.path());
        result.status = spawned.status;
        result.err = spawned.err;
        result.out = spawned.out;
        if (result.status != 0) {
            if (snapshot) {
                EXPECT_TRUE(zyr::test::Snapshot(dir.path()) == before);
            }
            return result;
        }
        std::string header;
        result.rows = zyr::test::ReadCsv(zyr::test::ReadFileText(scratch.file("o.csv")), &header);
        const auto results = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
        EXPECT_TRUE(results.ok) << results.problem;
        for (const auto& record : results.records) result.recordTimes.push_back(record[0]);
        const std::string total = "Number of function evaluations";
        const size_t at = spawned.out.find(total);
        EXPECT_NE(at, std::string::npos) << spawned.out;
        if (at != std::string::npos) result.evaluations = std::stol(spawned.out.substr(at + total.size()));
        return result;
    };
    std::map<std::string, Run> plain;
    for (const char* solver : {"lsoda", "rk", "ab"}) {
        SCOPED_TRACE(solver);
        plain[solver] = run(solver, reals + integers(3, 0), false);
        ASSERT_EQ(plain[solver].status, 0) << plain[solver].err;
        ASSERT_EQ(plain[solver].recordTimes.size(), 11u);
        EXPECT_EQ(plain[solver].out.find("Time ="), std::string::npos);
    }
    for (const char* solver : {"lsoda", "rk", "ab"}) {
        SCOPED_TRACE(solver);
        const bool lsoda = std::string(solver) == "lsoda";
        // Output at discontinuities.
        Run r = run(solver, reals + integers(3, 1), true);
        if (lsoda) {
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<double> events;
            for (double t : r.recordTimes)
                if (std::fabs(t - 0.1 * std::round(t / 0.1)) > 1e-9) events.push_back(t);
            ASSERT_EQ(events.size(), 4u);  // each event recorded before and after it is taken
            EXPECT_NEAR(events[0], 0.25, 1e-12);
            EXPECT_NEAR(events[1], 0.25, 1e-12);
            EXPECT_NEAR(events[2], std::log(2.0), 1e-8);
            EXPECT_NEAR(events[3], std::log(2.0), 1e-8);
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "marrowfen-cosim: the output at discontinuities 1 of road_model_.sim (integer 3) " +
                                 discontinuities + "\n");
        }
        // The state-modification check.
        r = run(solver, reals + integers(8, 1), true);
        if (lsoda) {
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_GT(r.evaluations, plain[solver].evaluations);
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err,
                      "marrowfen-cosim: the state-modification check 1 of road_model_.sim (integer 8) " + check + "\n");
        }
        // The monitor mode: a line at every record, the start's included.
        r = run(solver, reals + integers(2, 0), false);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expected;
        for (double t : r.recordTimes) {
            char line[64];
            std::snprintf(line, sizeof line, "Time = %g\n", t);
            expected += line;
        }
        std::string printed;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("Time = ")) printed += line + "\n";
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(r.recordTimes.size(), 11u);
        // Settings that change no row on this model.
        for (const auto& [field, value] : {std::pair{4, 1}, {7, 3}, {9, 7}, {10, 1}}) {
            SCOPED_TRACE(field);
            r = run(solver, reals + integers(field, value), false);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.rows, plain[solver].rows);
            EXPECT_EQ(r.recordTimes, plain[solver].recordTimes);
        }
    }
}

// Held inputs (16) freeze the pack's time at the start on every solver: with the shipped scenario
// lsoda's measured current follows the fixed-step road's (it was the unheld run's, -20.53 A at
// 149 s for -0.23 A); without the bit both roads differ from the held run by amps.
TEST(CosimApp, HeldInputsAreHeldOnEverySolver)
{
    const std::string scenario = std::string(ZYR_SOURCE_DIR) + "/data/Marrowfen_ZYR2SL_.scenario.csv";
    std::map<std::string, std::vector<std::vector<double>>> rows;
    for (const char* word : {"24", "8"}) {
        for (const char* solver : {"rk", "lsoda", "ab"}) {
            const std::string key = std::string(solver) + " " + word;
            SCOPED_TRACE(key);
            zyr::test::TempDir dir("cosim_hold");
            ASSERT_TRUE(dir.ok());
            std::filesystem::create_directory(dir.file("out"));
            zyr::test::WriteText(dir.file("out/Marrowfen_ZYR2SL_.sim"),
                                 std::string("0.0 3600.0 1.0 1.0 1.0e-5 0.05 4 0.0\n0 2 0 0 ") + word + " 0 0 0 2 0\n");
            const auto run = Spawn(ZYR_COSIM_APP,
                                   {"--solver", solver, "--stop-time", "150", "--inputs", scenario, "--output",
                                    dir.file("o.csv")},
                                   dir.path(), dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
            std::string header;
            rows[key] = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
            ASSERT_EQ(rows[key].size(), 151u);
        }
    }
    double unheld = 0;
    for (const char* solver : {"lsoda", "ab"}) {
        for (size_t k = 0; k < 151; ++k) {
            // The measured current's resolution is 10 mA.
            EXPECT_NEAR(rows[std::string(solver) + " 24"][k][1], rows["rk 24"][k][1], 0.011) << solver << " at " << k;
            unheld = std::max(unheld, std::fabs(rows[std::string(solver) + " 8"][k][1] - rows["rk 24"][k][1]));
        }
    }
    EXPECT_GT(unheld, 1.0);
}

// Integer 6 keeps every step within the print interval on every solver: lsoda lowers its maximum
// step to the print interval 0.01 (its steps grew to 0.033 with the file's maximum step 0.1), rk
// and ab refuse a fixed step longer than it, naming the setting, and take one that fits.
TEST(CosimApp, MaximumStepWithinThePrintIntervalHoldsOnEverySolver)
{
    struct Case {
        const char* solver;
        const char* step;  // --fixed-step of rk and ab
        int status;
    };
    const Case cases[] = {{"lsoda", nullptr, 0}, {"rk", "0.01", 0}, {"ab", "0.005", 0}, {"rk", "0.02", 2},
                          {"ab", "0.05", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.solver << " " << (c.step ? c.step : ""));
        road::WorkDir dir;
        dir.write("road_model_.sim", "0 1 0.01 0.1 1e-6 0.01 4 0\n0 2 0 0 8 1 0 0 0 0\n");
        std::vector<std::string> args = {"--model", "road",   "--workdir", dir.path(), "--stop-time",
                                         "1",       "--stats", "--solver", c.solver,   "--comm-step", "0.1"};
        if (c.step) args.insert(args.end(), {"--fixed-step", c.step});
        const auto before = zyr::test::Snapshot(dir.path());
        zyr::test::TempDir scratch("cosim_within");
        ASSERT_TRUE(scratch.ok());
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), scratch.path());
        ASSERT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.err, std::string("marrowfen-cosim: the fixed step ") + c.step +
                                   " is longer than the print interval 0.01, within which the maximum step within "
                                   "print interval (integer 6 = 1) of road_model_.sim keeps every step\n");
            EXPECT_TRUE(zyr::test::Snapshot(dir.path()) == before);
            continue;
        }
        if (c.step) {
            // The fixed steps given, 1 / step of them.
            const std::string total = "Total number of successful steps   ";
            const size_t at = run.out.find(total);
            ASSERT_NE(at, std::string::npos) << run.out;
            EXPECT_EQ(std::stol(run.out.substr(at + total.size())), std::lround(1 / std::stod(c.step)));
            continue;
        }
        const std::string largest = "Maximum integration step used      ";
        const size_t at = run.out.find(largest);
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_LE(std::stod(run.out.substr(at + largest.size())), 0.01 * (1 + 1e-9));
    }
}

// The stop time's record holds what the outputs at the stop time hold: the pack's sampled
// measurements are taken at the stop time before its record is written, on lsoda as on rk (the
// record at 10 s held the 9 s sample's current, 0.05 A for the 0.06 A of the row at 10 s).
TEST(CosimApp, StopTimeRecordHoldsTheOutputsOfTheStopTime)
{
    const ZYRModelDescriptor& pack = zyr::model::BatteryPackDescriptor();
    // The slots of the outputs: the evaluation copies output k from slot ModelIndexMaps[152 + k].
    const int32_t* outputSlots = zyr::model::ModelIndexMaps + 152;
    ASSERT_EQ(outputSlots[0], 442);  // the measured current I
    for (const char* solver : {"lsoda", "rk"}) {
        for (const char* stop : {"10", "7", "12.5"}) {
            for (const char* comm : {"1", "0.5"}) {
                SCOPED_TRACE(testing::Message() << solver << " to " << stop << " in steps of " << comm);
                zyr::test::TempDir dir("cosim_stop");
                ASSERT_TRUE(dir.ok());
                const auto run = Spawn(ZYR_COSIM_APP,
                                       {"--solver", solver, "--stop-time", stop, "--comm-step", comm, "--output",
                                        dir.file("o.csv")},
                                       dir.path(), dir.path());
                ASSERT_EQ(run.status, 0) << run.err;
                std::string header;
                const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
                const auto results = zyr::test::ReadResultsFile(dir.file("out/Marrowfen_ZYR2SL_.results"),
                                                                pack.description->workingVariables);
                ASSERT_TRUE(results.ok) << results.problem;
                ASSERT_FALSE(rows.empty());
                const auto& last = results.records.back();
                ASSERT_EQ(last[0], std::stod(stop));
                ASSERT_EQ(rows.back()[0], std::stod(stop));
                for (int k = 0; k < 10; ++k)
                    EXPECT_EQ(last[1 + outputSlots[k]], rows.back()[1 + k])
                        << pack.outputPortNames[k];
            }
        }
    }
}

// A parameter file cut short does not fail the set-up, which loads the parameters and says what
// is wrong with them: the initialisation loads them again and fails, and the host names it.
TEST(CosimApp, ParametersThatCannotBeLoadedFailTheInitialisation)
{
    for (const char* solver : {"lsoda", "rk"}) {
        SCOPED_TRACE(solver);
        road::WorkDir dir;
        dir.write("road_model_.data", "kk*2\n1\n6.283185307179586\n");
        const auto run = Spawn(ZYR_COSIM_APP,
                               {"--model", "road", "--workdir", dir.path(), "--solver", solver, "--stop-time", "1"},
                               dir.path(), dir.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("marrowfen-cosim: initialisation failed (-600)\n")) << run.err;
        EXPECT_EQ(run.err.find("set-up failed"), std::string::npos) << run.err;
    }
}

// The warning of a tolerance below the resolution of the run's times names the largest time of
// the run, whose spacing of doubles limits it (2^-41 s at 3610 s, over steps of 0.1 s), with no
// advice where the start is already 0; from 1.7e9 s the start time, and the advice of a start
// nearer 0.
TEST(CosimApp, TimeResolutionWarningNamesTheLargestTime)
{
    struct Case {
        const char* sim;  // the first line of road_model_.sim
        std::vector<std::string> args;
        std::string warning;
    };
    const Case cases[] = {
        {"0 1 0.1 0.1 1e-6 0.01 4 0",
         {"--stop-time", "3610", "--tolerance", "1e-12"},
         "\nWarning: the tolerance 1e-12 cannot be met at the time 3610 s: times there are resolved to 4.54747e-13 s "
         "only, and with steps of at most 0.1 s the results may be off by about 4.54747e-12.\n"},
        {"1.7e9 1700000000.01 0.001 0.1 1e-6 0.001 4 0",
         {"--tolerance", "1e-10"},
         "\nWarning: the tolerance 1e-10 cannot be met from the start time 1.7e+09 s: times there are resolved to "
         "2.38419e-07 s only, and with steps of at most 0.001 s the results may be off by about 0.000238419. A start "
         "time nearer 0 keeps the resolution.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        road::WorkDir dir;
        dir.write("road_model_.sim", std::string(c.sim) + "\n0 2 0 0 104 0 0 0 0 0\n");
        std::vector<std::string> args = {"--model", "road", "--workdir", dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    }
}

// A print interval of 0 with --comm-step turns the results off, for every solver alike (lsoda
// failed with a communication interval of 0, rk and ab wrote nothing and said nothing): the run
// steps at the communication step, writes no results file and says so, naming the file's field.
TEST(CosimApp, PrintIntervalZeroTurnsTheResultsOffForEverySolver)
{
    for (const char* solver : {"lsoda", "rk", "ab"}) {
        SCOPED_TRACE(solver);
        road::WorkDir dir;
        dir.write("road_model_.sim", "0 1 0 0.1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 0\n");
        const auto run = Spawn(ZYR_COSIM_APP,
                               {"--model", "road", "--workdir", dir.path(), "--solver", solver, "--comm-step", "0.1",
                                "--output", dir.file("o.csv")},
                               dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err,
                  "marrowfen-cosim: the print interval 0 of road_model_.sim (real 3) turns the results off: this run "
                  "writes no results file (an earlier one, if any, is left as it was)\n");
        EXPECT_FALSE(std::ifstream(dir.file("road_model_.results")).good());
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
        ASSERT_EQ(rows.size(), 11u);
        EXPECT_EQ(rows.back()[0], 1.0);
        EXPECT_NEAR(rows.back()[1], 2 * std::exp(-1.0), 1e-4);
    }
}

// The interface advances a fixed-step run in whole steps only, so that rows at communication times
// between whole fixed steps would hold the model of an earlier time: a communication step that is
// not a whole number of fixed steps is refused (above and on the pack below, whose .sim file's step
// is 0.05). Whole numbers of fixed steps, also where the decimal quotient is not exactly one
// (0.03 / 0.01, 0.3 / 0.1), run with every row on y0 = 2 e^-t at its own time.
TEST(CosimApp, FixedStepRowsHoldTheModelAtTheirCommunicationTimes)
{
    for (const char* solver : {"rk", "ab"}) {
        SCOPED_TRACE(solver);
        const PackRun pack({"--solver", solver, "--comm-step", "0.01"});
        EXPECT_EQ(pack.status, 2);
        EXPECT_EQ(pack.err,
                  "marrowfen-cosim: The communication step 0.01 is not a whole number of fixed steps of 0.05; the "
                  "largest fixed step that fits it is 0.01. (the fixed step of Marrowfen_ZYR2SL_.sim)\n");
        EXPECT_TRUE(pack.records.empty());
    }
    // Adams-Bashforth starts with lower orders: its first step of h is Euler's, 2 (1 - h) against
    // 2 e^-h, h^2 off.
    struct Case {
        const char* solver;
        const char* fixedStep;
        const char* commStep;
        double tolerance;
    };
    const Case cases[] = {{"rk", "0.01", "0.01", 1e-6},   {"ab", "0.01", "0.01", 2e-4}, {"rk", "0.0025", "0.01", 1e-6},
                          {"ab", "0.0025", "0.01", 2e-5}, {"rk", "0.01", "0.03", 1e-6}, {"rk", "0.1", "0.3", 1e-5},
                          {"ab", "0.001", "0.003", 1e-5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.solver << " " << c.fixedStep << " " << c.commStep);
        road::WorkDir dir;
        const auto run =
            Spawn(ZYR_COSIM_APP,
                  {"--model", "road", "--workdir", dir.path(), "--stop-time", "0.9", "--solver", c.solver, "--order",
                   "4", "--fixed-step", c.fixedStep, "--comm-step", c.commStep, "--output", dir.file("o.csv")},
                  dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
        const double comm = std::strtod(c.commStep, nullptr);
        ASSERT_EQ(rows.size(), static_cast<size_t>(std::lround(0.9 / comm)) + 1);
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(rows[k][0], comm * static_cast<double>(k), 1e-12);
            EXPECT_NEAR(rows[k][1], 2 * std::exp(-rows[k][0]), c.tolerance) << rows[k][0];
        }
        if (std::string(c.commStep) == "0.01") {
            EXPECT_NEAR(rows[1][1], 1.9801, 0.002);
        }
    }
}

// A stop time far below 1 (the square of 1e-155 is no double any more) runs with LSODA to the
// closed form, y0 = 2 e^-t = 2, on the road model and on the pack.
TEST(CosimApp, TinyStopTimeRunsToTheStopTime)
{
    for (const char* stop : {"1e-155", "1e-200", "1e-300"}) {
        SCOPED_TRACE(stop);
        road::WorkDir dir;
        const auto run =
            Spawn(ZYR_COSIM_APP,
                  {"--model", "road", "--workdir", dir.path(), "--stop-time", stop, "--output", dir.file("o.csv")},
                  dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("o.csv")), &header);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][0], std::strtod(stop, nullptr));
        EXPECT_EQ(rows[1][1], 2.0);
    }
    const PackRun pack({"--stop-time", "1e-155"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    ASSERT_EQ(pack.records.size(), 2u);
    EXPECT_EQ(pack.records.back()[0], 1e-155);
    for (int j = 1; j <= 8; ++j) EXPECT_EQ(pack.soc(j), pack.records.front()[1 + 891 + 71 * (j - 1)]) << "cell " << j;
}

// The road model on u0 = 1e308: x = u0 + (1 - u0) e^-t stays finite, but y0 = 2x exceeds the
// largest double once 1 - e^-t > DBL_MAX / 2e308 (t = 2.289 s); the run ends with 1 at the first
// communication time after that, naming the output.
TEST(CosimApp, OutputThatIsNotFiniteEndsTheRunWithOne)
{
    road::WorkDir dir;
    const auto run = Spawn(ZYR_COSIM_APP,
                           {"--model", "road", "--workdir", dir.path(), "--input", "u0=1e308", "--stop-time", "5",
                            "--comm-step", "0.1", "--output", dir.file("o.csv")},
                           dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string prefix = "marrowfen-cosim: output 1 (y0) is not finite (inf) at t = ";
    ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    const double crossing = -std::log(1.0 - DBL_MAX / 2.0 / 1e308);
    const double expected = std::ceil(crossing / 0.1) * 0.1;
    EXPECT_NEAR(std::strtod(run.err.c_str() + prefix.size(), nullptr), expected, 1e-9) << run.err;
    // A failed run leaves no output and no results file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("road_model_.results")));
}

// Explicit Euler (order 1) with a step of 3 s on the road model's oscillator p' = w q, q' = -w p
// (w = 2 pi, p(0) = 1, q(0) = 0) multiplies its amplitude by sqrt(1 + (3w)^2) = 18.88 a step: the
// amplitude passes the largest double at step 242 (t = 726 s), and a state or its derivative (w q)
// is not finite within a step of that.
TEST(CosimApp, StateThatIsNotFiniteEndsTheRunWithOne)
{
    road::WorkDir dir;
    const auto run = Spawn(ZYR_COSIM_APP,
                           {"--model", "road", "--workdir", dir.path(), "--solver", "rk", "--order", "1",
                            "--fixed-step", "3", "--comm-step", "3", "--stop-time", "3000"},
                           dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    const double growth = std::log(std::sqrt(1.0 + std::pow(3.0 * 2.0 * M_PI, 2.0)));
    const double overflow = 3.0 * std::ceil(std::log(DBL_MAX) / growth);
    ASSERT_EQ(overflow, 726.0);
    const auto at = run.err.find(" is not finite (");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string what = run.err.substr(0, at);
    EXPECT_TRUE(what == "marrowfen-cosim: state 2 (OSC0 1 p, working variable 1)" ||
                what == "marrowfen-cosim: state 3 (OSC0 1 q, working variable 2)" ||
                what == "marrowfen-cosim: the derivative of state 2 (OSC0 1 p, working variable 1)" ||
                what == "marrowfen-cosim: the derivative of state 3 (OSC0 1 q, working variable 2)")
        << run.err;
    const auto time = run.err.find(" at t = ", at);
    ASSERT_NE(time, std::string::npos) << run.err;
    const double t = std::strtod(run.err.c_str() + time + 8, nullptr);
    EXPECT_GE(t, overflow - 3.0) << run.err;
    EXPECT_LE(t, overflow + 3.0) << run.err;
}

// ---- The work directory shared with marrowfen-sim: its lock, signals and kept outputs.

using zyr::test::Snapshot;
using zyr::test::WorkProgram;

WorkProgram Cosim() { return {"marrowfen-cosim", ZYR_COSIM_APP}; }

class CosimWork : public zyr::test::RoadWork {};

// A refused (2) or failed (1) run leaves the earlier output CSV and results file byte for byte.
TEST_F(CosimWork, RefusedOrFailedRunKeepsTheEarlierOutputs)
{
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"--input", "nothing=1"}, 2},  // found once the model is instantiated
        {{"--stop-time", "0"}, 2},      // found once the .sim file is read
        {{"--input", "u1=-2"}, 1},      // the model's fatal error
        {{"--input", "u0=1e308", "--stop-time", "5"}, 1},
    };
    for (const auto& [options, status] : cases) {
        SCOPED_TRACE(options[1]);
        const zyr::test::Spawned run = RunShort(Cosim(), options);
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_TRUE(Snapshot(work_) == before_);
    }
}

// SIGINT, SIGTERM, SIGHUP and SIGPIPE stop a running co-simulation between two steps with 128 +
// the signal and put the earlier outputs back.
TEST_F(CosimWork, SignalPutsTheEarlierOutputsBack) { CheckSignalsPutTheEarlierOutputsBack(Cosim()); }
TEST_F(CosimWork, SignalAtStartStopsTheRun) { CheckSignalAtStartStopsTheRun(Cosim()); }

TEST_F(CosimWork, OutputIsWrittenThroughLinksIntoPipesAndDevices)
{
    CheckOutputTargets(ZYR_COSIM_APP, {"--model", "road", "--workdir", work_.string(), "--stop-time", "1"});
}

// A signal also stops a communication step under way: here the run's only step, from 0 to 1e9 s
// (10^9 steps of the .sim file's maximum step of 1 s, the most a run may take: minutes of
// integration), with records every 1e4 s that show it under way. Were the signal
// acted on only after the step, the bound would end the program with SIGKILL.
TEST_F(CosimWork, SignalStopsTheStepUnderWay)
{
    std::ofstream(work_ / "road_model_.sim") << "0 1 1e4 1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 0\n";
    const auto before = Snapshot(work_);
    const zyr::test::Started run = zyr::test::StartProgram(
        ZYR_COSIM_APP,
        {"--model", "road", "--workdir", work_.string(), "--stop-time", "1e9", "--comm-step", "1e9", "--output", Csv()},
        dir_.fsPath(), scratch_);
    ASSERT_GT(run.pid, 0);
    // Under way: records past the first few in this run's results file (the earlier one is aside).
    bool underWay = false;
    for (int i = 0; i < 30000 && !underWay; ++i) {
        std::error_code error;
        underWay = std::filesystem::file_size(work_ / "road_model_.results", error) > 4096 && !error &&
                   !zyr::test::FileStartingWith(work_, "road_model_.results.kept-").empty();
        if (!underWay) usleep(10000);
    }
    kill(run.pid, underWay ? SIGINT : SIGKILL);
    const zyr::test::Spawned ended = zyr::test::FinishWithin(run, 120);
    ASSERT_TRUE(underWay);
    EXPECT_EQ(ended.signal, 0) << "the step went on after the signal";
    EXPECT_EQ(ended.status, 130) << ended.err;
    EXPECT_EQ(ended.err.rfind("marrowfen-cosim: stopped by SIGINT at t = 0;", 0), 0u) << ended.err;
    EXPECT_TRUE(Snapshot(work_) == before);
}

// A results file that is a link is written through it, and kept through it on every other end;
// the killed run is put in order by a run of either program.
TEST_F(CosimWork, ResultsFileIsWrittenThroughItsLink)
{
    CheckResultsWrittenThroughLink(Cosim(), zyr::test::Driver(),
                                   {{{"--input", "nothing=1"}, 2}, {{"--input", "u1=-2"}, 1}});
    CheckResultsWrittenThroughLink(zyr::test::Driver(), Cosim(), {{{"--input", "u1=-2"}, 1}});
}

TEST_F(CosimWork, ResultsFileThatIsNoRegularFileIsRefusedOthersStay) { CheckResultsFilesThatAreNoRegularFile(Cosim()); }

// Of two runs in one work directory, of either program in either order, the second is refused
// with 2 and names the first, whose files it leaves as they were.
TEST_F(CosimWork, SecondRunOfEitherProgramIsRefusedWhileTheFirstGoesOn)
{
    const std::pair<WorkProgram, WorkProgram> pairs[] = {
        {zyr::test::Driver(), Cosim()},
        {Cosim(), zyr::test::Driver()},
        {Cosim(), Cosim()},
    };
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first.name + " then " + second.name);
        CheckSecondRunIsRefused(first, second);
    }
}

// A run killed outright is put in order by the next run of either program.
TEST_F(CosimWork, KilledRunIsPutInOrderByTheNextRunOfEitherProgram)
{
    const std::pair<WorkProgram, WorkProgram> pairs[] = {
        {Cosim(), zyr::test::Driver()},
        {zyr::test::Driver(), Cosim()},
        {Cosim(), Cosim()},
    };
    for (const auto& [killed, next] : pairs) {
        SCOPED_TRACE(killed.name + " then " + next.name);
        CheckKilledRunIsPutInOrder(killed, next);
    }
}

// A run of either program killed while it waits for the reader of its output pipe leaves the
// earlier results files to the next run of either program as they were.
TEST_F(CosimWork, KilledWhileWaitingForItsOutputPipeLeavesTheResults)
{
    const std::pair<WorkProgram, WorkProgram> pairs[] = {
        {Cosim(), Cosim()},
        {Cosim(), zyr::test::Driver()},
        {zyr::test::Driver(), Cosim()},
    };
    for (const auto& [killed, next] : pairs) {
        SCOPED_TRACE(killed.name + " then " + next.name);
        CheckKilledWhileWaitingForItsOutputPipe(killed, next);
    }
}

// An earlier results file that its user cannot write (made read-only) is one the user does not
// want replaced, as a read-only --output is: a run that writes its results is refused with 2, the
// file named, its CSV not written and every file kept byte for byte; a run whose .sim print
// interval of 0 switches the results off (as the README promises) leaves it and ends normally.
TEST(CosimApp, ReadOnlyResultsFileIsRefusedOnlyByARunThatWritesIt)
{
    namespace fs = std::filesystem;
    zyr::test::TempDir dir("cosim_read_only");
    const fs::path work = zyr::test::UserRoadWorkdir(dir);
    const fs::path scratch = dir.fsPath() / "spawn";
    const fs::path sim = work / "road_model_.sim";
    const std::string simText = zyr::test::ReadFileText(sim);
    ASSERT_EQ(simText.rfind("0 1 0.1 ", 0), 0u) << simText;
    const std::vector<std::string> args = {"--model", "road", "--workdir", work.string(), "--stop-time", "1",
                                           "--comm-step", "0.1"};
    const zyr::test::Spawned first = zyr::test::SpawnAsUser(ZYR_COSIM_APP, args, dir.fsPath(), scratch);
    ASSERT_EQ(first.status, 0) << first.err;
    const fs::path results = work / "road_model_.results";
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(results, readOnly);
    for (const bool writesResults : {true, false}) {
        SCOPED_TRACE(writesResults ? "print interval 0.1" : "print interval 0");
        zyr::test::WriteText(sim, writesResults ? simText : "0 1 0 " + simText.substr(8));
        const auto before = zyr::test::Snapshot(work);
        const fs::path csv = scratch / "run.csv";
        std::vector<std::string> again = args;
        again.insert(again.end(), {"--output", csv.string()});
        const zyr::test::Spawned run = zyr::test::SpawnAsUser(ZYR_COSIM_APP, again, dir.fsPath(), scratch);
        zyr::test::CheckReadOnlyResultsKept(run, "marrowfen-cosim", writesResults, work, results, before, readOnly, csv,
                                            scratch);
    }
}

// An --output that is, where its links lead, a file the run reads or writes (a table, the units
// file or material data of the shipped pack's work directory, the results and its companions) is
// refused by both programs before anything starts: status 2, the file named, the work directory
// byte for byte as it was.
TEST(CosimApp, OutputThatIsAFileOfTheRunIsRefusedByBothPrograms)
{
    zyr::test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path work = dir / "work";
    const std::filesystem::path scratch = dir / "spawn";
    std::filesystem::create_directory(scratch);
    std::filesystem::copy(std::filesystem::path(ZYR_SOURCE_DIR) / "data", work,
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_symlink(work / "cell_r1.tab", dir / "link.csv");
    const auto before = zyr::test::Snapshot(work);
    const std::string read = "names a file the run reads ('";
    const std::string of_run = "names a file of the run in the work directory";
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {work / "cell_r0.tab", read + "cell_r0.tab', named in Marrowfen_ZYR2SL_.zyrgp)"},
        {work / "cell_ocv.tab", read + "cell_ocv.tab', named in Marrowfen_ZYR2SL_.zyrgp)"},
        {work / "pack_duty_cycle.tab", read + "pack_duty_cycle.tab', named in Marrowfen_ZYR2SL_.zyrgp)"},
        {work / "." / "cell_c1.tab", read + "cell_c1.tab', named in Marrowfen_ZYR2SL_.zyrgp)"},
        {dir / "link.csv", "(a link to '" + (work / "cell_r1.tab").string() + "') " + read +
                               "cell_r1.tab', named in Marrowfen_ZYR2SL_.zyrgp)"},
        {work / "ZYR.units", of_run},
        {work / "al6063_t5.data", of_run},
        {work / "Marrowfen_ZYR2SL_.results", of_run},
        {work / "Marrowfen_ZYR2SL_.provenance.md", of_run},
    };
    for (const auto& [program, name] :
         {std::pair<std::string, std::string>{ZYR_DRIVER, "marrowfen-sim"}, {ZYR_COSIM_APP, "marrowfen-cosim"}}) {
        for (const auto& [output, refusal] : cases) {
            SCOPED_TRACE(name + " --output " + output.string());
            const zyr::test::Spawned run =
                Spawn(program, {"--workdir", work.string(), "--stop-time", "5", "--output", output.string()},
                      dir.fsPath(), scratch);
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_EQ(run.err, name + ": --output '" + output.string() + "' " + refusal + "; choose another name\n");
            EXPECT_TRUE(zyr::test::Snapshot(work) == before);
            EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
        }
    }
}

// The road model's u1 = -1 ends the run normally, also in the first evaluations of the start,
// with each solver: exit 0 and a line on standard error that says where, and no row of outputs
// the model did not compute (the step that ended holds none). A step to -1 later ends the rows
// at the communication time before it, on the closed form y0 = 2 e^-t; u1 = -2 fails the run, and
// the last line names the step that failed.
TEST(CosimApp, ModelEndsTheRunNormallyFromTheStartOrLater)
{
    struct Case {
        const char* solver;
        const char* inputs;  // the inputs file, or null for u1 = -1 (or -2) throughout
        int status;
    };
    const char* const later = "time,u1\n0,0\n0.45,0\n0.45,-1\n";
    const char* const laterFatal = "time,u1\n0,0\n0.45,0\n0.45,-2\n";
    const Case cases[] = {{"lsoda", nullptr, 0}, {"rk", nullptr, 0}, {"ab", nullptr, 0},       {"lsoda", later, 0},
                          {"rk", later, 0},      {"lsoda", nullptr, 1}, {"lsoda", laterFatal, 1}};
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
            // The last line names the step that failed: the one from 0.5, the first to hold -2.
            if (c.inputs) {
                EXPECT_TRUE(run.err.ends_with(
                    "\nmarrowfen-cosim: the communication step from t = 0.5 to 0.60000000000000009 failed (-2)\n"))
                    << run.err;
            }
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
        // Every print time the run reached has its record, the last row's too (on lsoda it
        // waited for the step that the model ended).
        const auto results = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(results.records[k][0], rows[k][0], 1e-12) << k;
            EXPECT_NEAR(results.records[k][1 + road::kY0], rows[k][1], 1e-12) << k;
        }
    }
}

}  // namespace

namespace {

// ---- One reading of the command line and of the inputs file for both programs.

// The two programs read the same text the same way: numbers with their range checked as in the run
// files (an overflow, an underflow below the normal doubles, NaN, a hexadecimal number are
// refused; --stop-time 1e400 is no endless run), paths that are not empty, ports and inputs-file
// columns that name an element ("u0(1)"); a finite stop time counts the .sim file's print times
// however large it is. A refused run leaves the work directory as it was.
TEST_F(CosimWork, BothProgramsReadTheCommandLineAlike)
{
    struct Case {
        std::vector<std::string> options;
        const char* inputs;  // the text of an inputs file given as --inputs, or null
        int sim;             // the exit status of each program
        int cosim;
        std::string message;  // a part of standard error of both (of a refused run)
    };
    const Case cases[] = {
        {{"--stop-time", "1e400", "--max-step", "10"}, nullptr, 2, 2, "the number '1e400' is out of the range"},
        {{"--stop-time", "nan"}, nullptr, 2, 2, "option --stop-time needs a number, not 'nan'"},
        {{"--stop-time", "1e30"}, nullptr, 1, 2, "1e+31 "},
        {{"--stop-time", "1e300", "--max-step", "1e299"}, nullptr, 1, 2, "1e+301 "},
        {{"--output", ""}, nullptr, 2, 2, "option --output needs a path, not an empty text"},
        {{"--workdir", ""}, nullptr, 2, 2, "option --workdir needs a path, not an empty text"},
        {{"--input", "u0=1e-400"}, nullptr, 2, 2, "the number '1e-400' is out of the range of doubles"},
        {{"--input", "u0=-1e400"}, nullptr, 2, 2, "the number '-1e400' is out of the range of doubles"},
        // Columns count the argument as quoted, PORT= included.
        {{"--input", "u0=0x1p3"}, nullptr, 2, 2, "--input 'u0=0x1p3': column 5: malformed number"},
        {{"--input", "u0=1e400"}, nullptr, 2, 2, "--input 'u0=1e400': column 4: the number '1e400' is out"},
        {{"--input", "u0="}, nullptr, 2, 2, "--input 'u0=': the value is missing; write one number after '='"},
        // Lines of an inputs file that end in a carriage return alone, or in both.
        {{}, "time,u0\r0,1\r1,2\r", 0, 0, ""},
        {{}, "time,u0\r\n0,1\r\n1,2\r\n", 0, 0, ""},
        {{}, "time,u0\r0,1\r1,x\r", 2, 2, "inputs.csv:3: 'x' is not a finite number"},
        {{"--input", "u0=2.5e-308"}, nullptr, 0, 0, ""},
        {{"--input", "u0=[0.5]"}, nullptr, 0, 0, ""},
        {{}, "time,u0(1)\n0,1\n", 0, 0, ""},
        {{}, "time,1\n0,1\n", 0, 0, ""},
        {{}, "time,u0(2)\n0,1\n", 2, 2, "column 'u0(2)' is beyond the port's width of 1"},
        {{}, "time,u0\n0,1e-400\n", 2, 2, "inputs.csv:2: '1e-400' is out of the range of doubles"},
    };
    for (const Case& c : cases) {
        for (const WorkProgram& program : {zyr::test::Driver(), Cosim()}) {
            std::string shown = program.name;
            for (const std::string& option : c.options) shown += " " + option;
            SCOPED_TRACE(shown + (c.inputs ? std::string(" inputs ") + c.inputs : std::string()));
            std::vector<std::string> options = c.options;
            if (c.inputs) {
                std::ofstream(dir_.fsPath() / "inputs.csv", std::ios::binary) << c.inputs;
                options.insert(options.end(), {"--inputs", (dir_.fsPath() / "inputs.csv").string()});
            }
            const auto before = Snapshot(work_);
            const zyr::test::Spawned run = RunShort(program, options);
            const int expected = program.name == "marrowfen-sim" ? c.sim : c.cosim;
            EXPECT_EQ(run.status, expected) << run.err;
            if (expected == 0) continue;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_TRUE(Snapshot(work_) == before);
        }
    }
}

// A work directory whose name holds a backslash serves both programs: the run files are read
// from it and the results file is written into it (the runtime reads a backslash of a directory
// it is given as '/', which would name "w/ork" instead).
TEST_F(CosimWork, WorkDirectoryWithABackslashServesBothPrograms)
{
    const std::filesystem::path back = dir_.fsPath() / "w\\ork";
    std::filesystem::create_directory(back);
    for (const char* name : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
        std::filesystem::copy_file(work_ / name, back / name);
    for (const WorkProgram& program : {zyr::test::Driver(), Cosim()}) {
        SCOPED_TRACE(program.name);
        std::filesystem::remove(back / "road_model_.results");
        std::vector<std::string> args = ModelOptions(program);
        args.insert(args.end(),
                    {"--workdir", back.string(), "--stop-time", "1", "--output", (back / "run.csv").string()});
        const zyr::test::Spawned run = zyr::test::Spawn(program.path, args, dir_.fsPath(), scratch_);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(back / "run.csv"), &header);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()[0], 1.0);
        EXPECT_NEAR(rows.back()[1], 2 * std::exp(-1.0), 1e-3);
        const auto results = zyr::test::ReadResultsFile((back / "road_model_.results").string(), road::kSlots);
        ASSERT_TRUE(results.ok) << results.problem;
        EXPECT_EQ(results.records.back()[0], 1.0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.fsPath() / "w"));
}

// An inputs file is read within bounds, so that a device or a runaway file is refused before
// memory runs out: /dev/zero (one line without end) and a line of more than 1 MiB, with the file
// and the line; a directory is said to be one.
TEST_F(CosimWork, InputsFileIsReadWithinBounds)
{
    const std::filesystem::path longLine = dir_.fsPath() / "long.csv";
    std::ofstream(longLine, std::ios::binary) << "time,u0\n0,1\n1," + std::string((1 << 20) + 1, '1') + "\n";
    const std::filesystem::path folder = dir_.fsPath() / "folder.csv";
    std::filesystem::create_directory(folder);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "/dev/zero:1: the line is longer than 1048576 bytes, the most a line of an inputs file may hold\n"},
        {longLine.string(),
         longLine.string() + ":3: the line is longer than 1048576 bytes, the most a line of an inputs file may hold\n"},
        {folder.string(), "the inputs file " + folder.string() + " is a directory\n"},
    };
    for (const auto& [inputs, message] : cases) {
        for (const WorkProgram& program : {zyr::test::Driver(), Cosim()}) {
            SCOPED_TRACE(program.name + " " + inputs);
            std::vector<std::string> args = ModelOptions(program);
            args.insert(args.end(), {"--workdir", work_.string(), "--inputs", inputs});
            const zyr::test::Started started = zyr::test::StartProgram(program.path, args, dir_.fsPath(), scratch_);
            // The reading without a bound grows until memory runs out; the bound of the test ends it.
            const zyr::test::Spawned run = zyr::test::FinishWithin(started, 120);
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_EQ(run.err, program.name + ": " + message);
            EXPECT_TRUE(Snapshot(work_) == before_);
        }
    }
}

// Whether process `pid` holds `path` open, waiting up to about 30 s (a bound for a loaded machine).
bool HoldsOpen(pid_t pid, const std::filesystem::path& path)
{
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 3000; ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
        }
        usleep(10000);
    }
    return false;
}

// A named pipe as --inputs: the program waits for its writer, then for its data. SIGINT, SIGTERM
// and SIGHUP end either wait with 128 + the signal and the work directory as it was. A program
// that waited in open() would never hold the pipe open (and, were it let past open() by a writer,
// would wait in a read that no signal ends).
TEST_F(CosimWork, SignalEndsTheWaitForANamedPipeOfInputs)
{
    const std::filesystem::path pipe = dir_.fsPath() / "inputs.fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        int signal;
        const char* name;
        bool writer;  // a writer holds the pipe open, silent
    };
    const Case cases[] = {{SIGTERM, "SIGTERM", false}, {SIGINT, "SIGINT", true}, {SIGHUP, "SIGHUP", false},
                          {SIGTERM, "SIGTERM", true}};
    for (const Case& c : cases) {
        for (const WorkProgram& program : {zyr::test::Driver(), Cosim()}) {
            SCOPED_TRACE(program.name + " " + c.name + (c.writer ? " with a writer" : " without a writer"));
            std::vector<std::string> args = ModelOptions(program);
            args.insert(args.end(), {"--workdir", work_.string(), "--inputs", pipe.string(), "--output", Csv()});
            const zyr::test::Started started = zyr::test::StartProgram(program.path, args, dir_.fsPath(), scratch_);
            ASSERT_GT(started.pid, 0);
            const bool opened = HoldsOpen(started.pid, pipe);
            const int writer = opened && c.writer ? open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            kill(started.pid, opened ? c.signal : SIGKILL);
            const zyr::test::Spawned ended = zyr::test::FinishWithin(started, 30);
            if (writer >= 0) close(writer);
            ASSERT_TRUE(opened) << "the program does not hold the pipe open: it waits in open()";
            EXPECT_EQ(ended.signal, 0);
            EXPECT_EQ(ended.status, 128 + c.signal) << ended.err;
            EXPECT_EQ(ended.err, program.name + ": stopped by " + c.name +
                                     " while reading the inputs file; the earlier output CSV and results files are "
                                     "as they were, this run's removed\n");
            EXPECT_TRUE(Snapshot(work_) == before_);
        }
    }
}

}  // namespace
