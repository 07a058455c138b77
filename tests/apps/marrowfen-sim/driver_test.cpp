// The marrowfen-sim driver end to end: spawned as a program with an argument vector, and
// called in-process through its main routine.
#include "apps/marrowfen-sim/driver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apps/marrowfen-sim/port_names.h"
#include "platform/params/input_table.h"
#include "platform/simulink/solver_settings.h"
#include "tests/support/road_work.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

using zyr::test::TempDir;

// The test's directory as a path.
fs::path Root(const TempDir& dir) { return dir.path(); }

using zyr::test::ReadCsv;
using zyr::test::ReadFileText;
using zyr::test::Spawned;

// Starts the driver from an argument vector (no shell) in directory cwd.
Spawned SpawnDriver(const std::vector<std::string>& args, const TempDir& dir, const fs::path& cwd)
{
    return zyr::test::Spawn(ZYR_DRIVER, args, cwd, Root(dir));
}

int CallDriver(std::vector<std::string> args)
{
    args.insert(args.begin(), "marrowfen-sim");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return RunMarrowfenSim(static_cast<int>(args.size()), argv.data());
}

TEST(Driver, SpawnedRunWritesTheOutputCsv)
{
    TempDir dir;
    const Spawned run = SpawnDriver(
        {"--workdir", Root(dir).string(), "--block", ZYR_TEST_BLOCK, "--stop-time", "2", "--param", "[-1 1000 0.8]",
         "--input", "u=0.5", "--input", "2=3", "--reltol", "1e-8", "--abstol", "1e-10", "--output", "result.csv"},
        dir, Root(dir));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("zyr_test_sfunction: started marrowfen_sim/zyr_test_sfunction with solver ode45"),
              std::string::npos);
    EXPECT_NE(run.out.find("zyr_test_sfunction: terminated after 0 bounces"), std::string::npos);
    std::string header;
    const auto rows = ReadCsv(ReadFileText(Root(dir) / "result.csv"), &header);
    EXPECT_EQ(header, "time,y,ball(1),ball(2),bounces,ky");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front()[0], 0.0);
    EXPECT_EQ(rows.front()[1], 1.0);
    EXPECT_EQ(rows.back()[0], 2.0);
    double previous = -1.0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 6u);
        EXPECT_GT(row[0], previous);  // one row per major step, in time order
        previous = row[0];
        // y' = -y + 0.5: y = 0.5 + 0.5 exp(-t); the ball falls freely from 1000 m.
        EXPECT_NEAR(row[1], 0.5 + 0.5 * std::exp(-row[0]), 1e-8);
        EXPECT_NEAR(row[2], 1000.0 - 0.5 * 9.81 * row[0] * row[0], 1e-8);
        EXPECT_DOUBLE_EQ(row[5], 3.0 * row[1]);
    }
}

TEST(Driver, BlockErrorGivesItsTextOnStandardErrorAndTerminates)
{
    TempDir dir;
    const Spawned run = SpawnDriver({"--workdir", Root(dir).string(), "--block", ZYR_TEST_BLOCK, "--param",
                                     "[-1 10 0.8]", "--param", "'errmsg'", "--param", "0.5", "--output", "result.csv"},
                                    dir, Root(dir));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zyr_test_sfunction: mexErrMsgTxt in mdlOutputs\n");
    EXPECT_NE(run.out.find("zyr_test_sfunction: terminated after 0 bounces"), std::string::npos);
    // A failed run writes no output file, and leaves no temporary file beside it.
    for (const auto& entry : fs::directory_iterator(Root(dir))) {
        EXPECT_EQ(entry.path().filename().string().find("result.csv"), std::string::npos) << entry.path();
    }
}

TEST(Driver, VerboseShowsTheMatlabCommands)
{
    TempDir dir;
    const Spawned run =
        SpawnDriver({"--workdir", Root(dir).string(), "--block", ZYR_TEST_BLOCK, "--stop-time", "0.1", "--verbose"},
                    dir, Root(dir));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("MATLAB> set_param('marrowfen_sim/zyr_test_sfunction', 'MaskDisplay', "
                           "'port_label(''input'',1,''u'');"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Simulation finished at t = 0.1"), std::string::npos);
}

TEST(Driver, DefaultWorkDirectoryIsOutAndZyrIsSet)
{
    TempDir dir;
    // The output path is relative to where the driver starts, and may point into out/.
    const Spawned run =
        SpawnDriver({"--block", ZYR_TEST_BLOCK, "--stop-time", "0.1", "--output", "out/run.csv"}, dir, Root(dir));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_directory(Root(dir) / "out"));
    EXPECT_EQ(ReadFileText(Root(dir) / "out" / "run.csv").rfind("time,y,ball(1),ball(2),bounces,ky\n0,1,10,0,0,", 0),
              0u);
    EXPECT_NE(run.out.find("zyr_test_sfunction: ZYR=" ZYR_SOURCE_DIR "/data in " + (Root(dir) / "out").string()),
              std::string::npos)
        << run.out;
}

// A wrong command line gets one line that says what is wrong and one that points to --help; a
// request that cannot be met (a file, a directory, a block) gets the one line only.
TEST(Driver, WrongCommandLinesExitWithStatus2)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string try_help = "Try 'marrowfen-sim --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the first line, whole or its start
        bool command_line;    // followed by the --help line
    };
    const std::vector<Case> cases = {
        {{"--solver", "ode7"},
         "marrowfen-sim: Unknown solver 'ode7'; choose one of ode45, ode23, ode1, ode2, ode3, ode4, ode5, ode8.\n",
         true},
        {{"--stop-time", "soon"}, "marrowfen-sim: option --stop-time needs a number, not 'soon'\n", true},
        {{"--fixed-step", "0"}, "marrowfen-sim: --fixed-step must be above 0\n", true},
        {{"--bogus"}, "marrowfen-sim: unknown option '--bogus'\n", true},
        {{"--param"}, "marrowfen-sim: option --param needs a value\n", true},
        {{"--param", "[1 2"}, "marrowfen-sim: --param 1 '[1 2': column 5: matrix without its closing ]\n", true},
        {{"--input", "u=nan"}, "marrowfen-sim: --input 'u=nan': the value must be finite, not 'nan'\n", true},
        {{"--input", "u=[-inf]"}, "marrowfen-sim: --input 'u=[-inf]': the value must be finite, not '[-inf]'\n", true},
        {{"--verbose=yes"}, "marrowfen-sim: option --verbose takes no value\n", true},
        // Numbers out of the range of doubles are refused as in the run files; inf asks for an
        // endless stop time, NaN is no value.
        {{"--stop-time", "1e400", "--max-step", "10"},
         "marrowfen-sim: option --stop-time: the number '1e400' is out of the range of doubles (write inf for an "
         "endless value)\n",
         true},
        {{"--max-step", "inf"}, "marrowfen-sim: option --max-step needs a finite number, not 'inf'\n", true},
        {{"--reltol", "0x1p-3"}, "marrowfen-sim: option --reltol needs a number, not '0x1p-3'\n", true},
        {{"--param", "[1 1]", "--param", "{'T_AMB'}", "--param", "1e400"},
         "marrowfen-sim: --param 3 '1e400': column 1: the number '1e400' is out of the range of doubles\n",
         true},
        {{"--param", "[1 -1e-400]"},
         "marrowfen-sim: --param 1 '[1 -1e-400]': column 4: the number '-1e-400' is out of the range of doubles\n",
         true},
        {{"--param", "[1 NaN]"}, "marrowfen-sim: --param 1 '[1 NaN]': NaN is not a value a parameter can take\n", true},
        // Columns of an --input count the argument as the message quotes it, PORT= included.
        {{"--input", "u=1e-400"},
         "marrowfen-sim: --input 'u=1e-400': column 3: the number '1e-400' is out of the range of doubles\n",
         true},
        {{"--input", "u0=1e400"},
         "marrowfen-sim: --input 'u0=1e400': column 4: the number '1e400' is out of the range of doubles\n",
         true},
        {{"--input", "u0=0x10"}, "marrowfen-sim: --input 'u0=0x10': column 5: malformed number\n", true},
        {{"--input", "u0=[1 2"}, "marrowfen-sim: --input 'u0=[1 2': column 8: matrix without its closing ]\n", true},
        {{"--input", "u0="},
         "marrowfen-sim: --input 'u0=': the value is missing; write one number after '=', or a vector of numbers "
         "([1 2 3]) for a port of several elements\n",
         true},
        {{"--input", "u0= "},
         "marrowfen-sim: --input 'u0= ': the value is missing; write one number after '=', or a vector of numbers "
         "([1 2 3]) for a port of several elements\n",
         true},
        {{"--output", ""}, "marrowfen-sim: option --output needs a path, not an empty text\n", true},
        // A fixed-step solver writes outputs at its steps only.
        {{"--solver", "ode4", "--fixed-step", "0.05", "--output-interval", "0.01"},
         "marrowfen-sim: --output-interval 0.01 is shorter than the fixed step 0.05 of ode4, which writes outputs at "
         "its steps only; choose an interval of at least the step or a shorter --fixed-step\n",
         true},
        // Numbers with the digits that tell them apart.
        {{"--solver", "ode4", "--fixed-step", "0.1", "--output-interval", "0.09999999"},
         "marrowfen-sim: --output-interval 0.09999999 is shorter than the fixed step 0.1 of ode4, which writes "
         "outputs at its steps only; choose an interval of at least the step or a shorter --fixed-step\n",
         true},
        {{"--stop-time", "1", "--output-interval", "1e-8"},
         "marrowfen-sim: The run would have 100000001 output times (output interval 1e-08); at most 1e+08 are "
         "allowed.\n",
         true},
        {{"--solver", "ode1", "--stop-time", "5", "--output-interval", "0.05"},
         "marrowfen-sim: --output-interval 0.05 is shorter than the fixed step 0.1 (stop time / 50) of ode1, which "
         "writes outputs at its steps only; choose an interval of at least the step or a shorter --fixed-step\n",
         true},
        {{"--inputs="}, "marrowfen-sim: option --inputs needs a path, not an empty text\n", true},
        {{"--block", "missing.mexa64"}, "marrowfen-sim: Cannot load block", false},
        {{"--workdir", "no-such-dir"}, "marrowfen-sim: The work directory", false},
        {{"--inputs", "none.csv"}, "marrowfen-sim: Cannot read the inputs file", false},
        {{"--workdir", "plain.txt"},
         "marrowfen-sim: The work directory " + Root(dir).string() + "/plain.txt is not a directory\n",
         false},
    };
    std::ofstream(Root(dir) / "plain.txt") << "not a directory\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args.back() : ""));
        std::vector<std::string> full;
        if (c.args.front() != "--workdir") full = {"--workdir", Root(dir).string()};
        full.insert(full.end(), c.args.begin(), c.args.end());
        const Spawned run = SpawnDriver(full, dir, Root(dir));
        EXPECT_EQ(run.status, 2);
        if (c.command_line) {
            EXPECT_EQ(run.err, c.message + try_help);
        } else {
            EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_EQ(run.out, "");
    }
    const Spawned help = SpawnDriver({"--help"}, dir, Root(dir));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: marrowfen-sim [options]", 0), 0u);
    EXPECT_EQ(help.err, "");
}

// A work directory holding the shipped run files.
fs::path ShippedWorkdir(const TempDir& dir, const std::string& name)
{
    const fs::path work = Root(dir) / name;
    fs::create_directory(work);
    for (const auto& entry : fs::directory_iterator(fs::path(ZYR_SOURCE_DIR) / "data"))
        fs::copy(entry.path(), work / entry.path().filename(), fs::copy_options::recursive);
    return work;
}

// The shipped block's model prints its warnings (here: operating limits of the cells exceeded
// by an unstable fixed-step run) among its messages on standard output; the driver ends the
// run with their count and the first of them on standard error. A run within the limits says
// nothing there.
TEST(Driver, BlockWarningsAreCountedOnStandardError)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = ShippedWorkdir(dir, "work");
    const std::string scenario = (work / "Marrowfen_ZYR2SL_.scenario.csv").string();
    const Spawned unstable = SpawnDriver({"--workdir", work.string(), "--stop-time", "130", "--inputs", scenario,
                                          "--solver", "ode3", "--fixed-step", "0.5", "--param", "[0 1]"},
                                         dir, Root(dir));
    ASSERT_EQ(unstable.status, 0) << unstable.err;
    const std::string start = "marrowfen-sim: the block warned in ";
    ASSERT_EQ(unstable.err.rfind(start, 0), 0u) << unstable.err;
    EXPECT_EQ(std::count(unstable.err.begin(), unstable.err.end(), '\n'), 1) << unstable.err;
    const std::string first =
        " method calls (its messages went to standard output); the first, at t = 127: low current limit was "
        "exceeded high voltage limit was exceeded in ESSBATCA01 instance 1 at time = 127 s\n";
    ASSERT_TRUE(unstable.err.ends_with(first)) << unstable.err;
    // At least one warned call, and no more than the warnings on standard output.
    const long count = std::stol(unstable.err.substr(start.size()));
    long printed = 0;
    for (std::size_t at = unstable.out.find("limit was exceeded"); at != std::string::npos;
         at = unstable.out.find("limit was exceeded", at + 1))
        ++printed;
    EXPECT_GE(count, 1);
    EXPECT_LE(count, printed);
    EXPECT_NE(unstable.out.find("\nhigh voltage limit was exceeded\nin ESSBATCA01 instance 1 at time = 127 s\n"),
              std::string::npos);

    const Spawned clean = SpawnDriver(
        {"--workdir", work.string(), "--stop-time", "130", "--inputs", scenario, "--param", "[0 1]"}, dir, Root(dir));
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(clean.out.find("limit was exceeded"), std::string::npos);
}

// ode4 with its default step of 72 s (stop time / 50) on the hour: the run fails where the
// derivatives stop being finite, at 396 s with the scenario's inputs and at 252 s without them;
// the count of the warnings before comes just before the error, which ends standard error.
TEST(Driver, FailedRunCountsTheWarningsBeforeItsError)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = ShippedWorkdir(dir, "work");
    struct Case {
        bool inputs;
        const char* stop;
    };
    for (const Case c : {Case{true, "396"}, Case{false, "252"}}) {
        SCOPED_TRACE(c.stop);
        std::vector<std::string> args = {"--workdir", work.string(), "--stop-time", "3600", "--solver", "ode4",
                                         "--param",   "[0 1]"};
        if (c.inputs) args.insert(args.end(), {"--inputs", (work / "Marrowfen_ZYR2SL_.scenario.csv").string()});
        const Spawned run = SpawnDriver(args, dir, Root(dir));
        EXPECT_EQ(run.status, 1);
        // The state is named by the model's name table (the temperature t1 of THC000 2, fin A).
        const std::string error = "Derivative of state 2 (THC000 2 t1) of S-function 'Marrowfen_ZYR2SL_' at time " +
                                  std::string(c.stop) +
                                  " is not finite. Solver ode4 takes fixed steps of 72 (stop time / 50); a smaller step "
                                  "(--fixed-step) may avoid this.\n";
        ASSERT_TRUE(run.err.ends_with(error)) << run.err;
        const std::string before = run.err.substr(0, run.err.size() - error.size());
        const std::size_t line = before.rfind('\n', before.size() - 2);
        const std::string count = before.substr(line == std::string::npos ? 0 : line + 1);
        EXPECT_TRUE(count.starts_with("marrowfen-sim: the block warned in ")) << run.err;
        EXPECT_NE(count.find(" method call"), std::string::npos) << count;
        EXPECT_NE(count.find("limit was exceeded"), std::string::npos) << count;
    }
}

// The README's example of the global-parameter overrides of the shipped block, with results
// off: the housing (the last output, T) warms from 25 °C toward air of 30 °C, stays at 30 °C when
// it starts there too (two names, two values), and stays at 25 °C without the parameters (the
// pack without inputs makes almost no heat).
TEST(Driver, GlobalParameterOverridesOfTheShippedBlockTakeEffect)
{
    struct Case {
        std::vector<std::string> params;
        double low, high;  // bounds of T over the run
        double end_low;    // T at the end at least
    };
    const Case cases[] = {
        {{"[0 1]", "{'T_AMB'}", "30"}, 25.0, 30.0, 26.0},
        {{"[0 1]", "{'T_AMB','T_INIT'}", "[30 30]"}, 29.9, 30.1, 29.9},
        {{"[0 1]"}, 24.9, 25.1, 24.9},
    };
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = ShippedWorkdir(dir, "work");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.size());
        std::vector<std::string> args = {"--workdir", work.string(), "--stop-time", "600", "--output", "run.csv"};
        for (const std::string& param : c.params) args.insert(args.end(), {"--param", param});
        const Spawned run = SpawnDriver(args, dir, Root(dir));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string header;
        const auto rows = ReadCsv(ReadFileText(Root(dir) / "run.csv"), &header);
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(header.ends_with(",T")) << header;
        for (const auto& row : rows) {
            EXPECT_GE(row.back(), c.low - 1e-9) << row[0];
            EXPECT_LE(row.back(), c.high) << row[0];
        }
        EXPECT_GE(rows.back().back(), c.end_low);
    }
}

// An --input names one element of a port as a column of --inputs names it, PORT(e), by the
// port's name or number: y' = -y + 0.5 from y(0) = 1 gives y = 0.5 + 0.5 exp(-t), and ky = 3 y.
TEST(Driver, InputOfOneElementIsNamedAsItsColumn)
{
    TempDir dir;
    const Spawned run = SpawnDriver({"--workdir", Root(dir).string(), "--block", ZYR_TEST_BLOCK, "--stop-time", "1",
                                     "--param", "[-1 1000 0.8]", "--input", "u(1)=0.5", "--input", "2(1)=3",
                                     "--reltol", "1e-8", "--abstol", "1e-10", "--output", "result.csv"},
                                    dir, Root(dir));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string header;
    const auto rows = ReadCsv(ReadFileText(Root(dir) / "result.csv"), &header);
    ASSERT_GE(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_NEAR(row[1], 0.5 + 0.5 * std::exp(-row[0]), 1e-8);
        EXPECT_DOUBLE_EQ(row[5], 3.0 * row[1]);
    }

    std::ofstream(Root(dir) / "inputs.csv") << "time,u\n0,1\n";
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--input", "u(2)=1"}, "marrowfen-sim: --input 'u(2)=1': element 2 is beyond the width of 1 of input port 'u'\n"},
        {{"--input", "2(2)=1"}, "marrowfen-sim: --input '2(2)=1': element 2 is beyond the width of 1 of input port '2'\n"},
        {{"--input", "u(1)=[1 2]"}, "marrowfen-sim: --input 'u(1)=[1 2]': element 1 of input port 'u' needs 1 number\n"},
        {{"--input", "u(1)=1", "--input", "u=2"}, "marrowfen-sim: --input 'u=2': input port 'u' is already set\n"},
        {{"--input", "u(1)=1", "--inputs", "inputs.csv"}, "marrowfen-sim: --inputs: input port 'u' is also set by --input\n"},
        {{"--input", "v(1)=1"},
         "marrowfen-sim: --input: the block has no input port 'v(1)'; its input ports are 1 (u), 2 (k)\n"},
    };
    for (const auto& [args, message] : refused) {
        SCOPED_TRACE(args[1]);
        std::vector<std::string> full = {"--workdir", Root(dir).string(), "--block", ZYR_TEST_BLOCK, "--param",
                                         "[-1 1000 0.8]"};
        full.insert(full.end(), args.begin(), args.end());
        const Spawned bad = SpawnDriver(full, dir, Root(dir));
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.err, message);
    }
}

// In-process: an input time series (u = t) under a fixed-step solver, with outputs at an
// interval. y' = -y + t from y(0) = 1 gives y = t - 1 + 2 exp(-t).
TEST(Driver, InputTimeSeriesAndOutputInterval)
{
    TempDir dir;
    {
        std::ofstream csv(dir.file("inputs.csv"));
        csv << "time,u\n0,0\n10,10\n";
    }
    const fs::path cwd = fs::current_path();
    const int status = CallDriver({"--workdir",         Root(dir).string(),
                                   "--block",           ZYR_TEST_BLOCK,
                                   "--solver",          "ode4",
                                   "--fixed-step",      "0.01",
                                   "--stop-time",       "1",
                                   "--output-interval", "0.25",
                                   "--inputs",          dir.file("inputs.csv"),
                                   "--input",           "k=2",
                                   "--output",          dir.file("result.csv"),
                                   "--param",           "[-1 1000 0.8]"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fs::current_path(), cwd);  // the driver returns to where it started
    std::string header;
    const auto rows = ReadCsv(ReadFileText(Root(dir) / "result.csv"), &header);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double t = 0.25 * static_cast<double>(i);
        EXPECT_NEAR(rows[i][0], t, 1e-12);
        EXPECT_NEAR(rows[i][1], t - 1.0 + 2.0 * std::exp(-t), 1e-9);
        EXPECT_DOUBLE_EQ(rows[i][5], 2.0 * rows[i][1]);
    }
}

// The road block's y0 at the stop time, run by the driver with the given solver (fixed-step
// ones at 0.1) and options in a fresh directory; an option "inputs:TEXT" stands for an inputs
// file of that text. NaN when the run failed.
double RoadY0AtStop(const std::string& solver, const std::vector<std::string>& options, std::string* err)
{
    TempDir dir;
    // The default work directory, out/, gets the road block's run files.
    std::vector<std::string> args = {"--block", ZYR_ROAD_BLOCK, "--solver", solver, "--output",
                                     (Root(dir) / "run.csv").string()};
    if (!platform::IsVariableStepSolver(solver)) args.insert(args.end(), {"--fixed-step", "0.1"});
    args.insert(args.end(), options.begin(), options.end());
    for (std::string& arg : args) {
        if (arg.rfind("inputs:", 0) != 0) continue;
        const fs::path csv = Root(dir) / "inputs.csv";
        std::ofstream(csv) << arg.substr(7);
        arg = csv.string();
    }
    const Spawned run = SpawnDriver(args, dir, Root(dir));
    *err = run.err;
    if (run.status != 0) return NAN;
    std::string header;
    const auto rows = ReadCsv(ReadFileText(Root(dir) / "run.csv"), &header);
    if (rows.empty() || rows.back().size() < 2) return NAN;
    return rows.back()[1];
}

// A step of an input, written as two rows of one time, is a breakpoint: every stage of the step
// that ends on it integrates with the value before it, and the value after it holds from there
// on. On the road block (x' = -x + u0, x(0) = 1, y0 = 2x):
// - a step at the stop time changes nothing before it: y0(5) is that of the run without it (a
//   last stage that saw the new value made ode4's y0(5) 13 times the exact 2e^-5);
// - a step of u0 from 0 to 5 at 5 gives y0(10) = 2(5 + (e^-5 - 5)e^-5), within the method's
//   error, taken as its error on the same transient without a jump (u0 = 5 from the start:
//   y0(5) = 2(5 - 4e^-5)) with a margin;
// - a jump to 1000 no longer drives the tightly controlled variable-step solvers to the smallest
//   step before it.
TEST(Driver, InputStepsAreBreakpointsOfEverySolver)
{
    const std::string atStop = "inputs:time,u0\n0,0\n5,0\n5,5\n";
    const std::string inside = "inputs:time,u0\n0,0\n5,0\n5,5\n10,5\n";
    const double transient = 2.0 * (5.0 - 4.0 * std::exp(-5.0));
    const double exact = 2.0 * (5.0 + (std::exp(-5.0) - 5.0) * std::exp(-5.0));
    for (const char* solver : {"ode1", "ode2", "ode3", "ode4", "ode5", "ode8", "ode45", "ode23"}) {
        SCOPED_TRACE(solver);
        std::string err;
        const double plain = RoadY0AtStop(solver, {"--stop-time", "5"}, &err);
        ASSERT_TRUE(std::isfinite(plain)) << err;
        EXPECT_EQ(RoadY0AtStop(solver, {"--stop-time", "5", "--inputs", atStop}, &err), plain) << err;

        const double error = std::fabs(RoadY0AtStop(solver, {"--stop-time", "5", "--input", "u0=5"}, &err) - transient);
        ASSERT_TRUE(std::isfinite(error)) << err;
        const double y0 = RoadY0AtStop(solver, {"--stop-time", "10", "--inputs", inside}, &err);
        EXPECT_NEAR(y0, exact, 2.0 * error + 1e-12) << err << " (the error without a jump is " << error << ")";
    }
    for (const char* solver : {"ode45", "ode23"}) {
        for (const char* stop : {"5", "10"}) {
            SCOPED_TRACE(std::string(solver) + " to " + stop);
            std::string err;
            const double y0 = RoadY0AtStop(solver,
                                           {"--stop-time", stop, "--reltol", "1e-10", "--abstol", "1e-12", "--inputs",
                                            "inputs:time,u0\n0,0\n5,0\n5,1000\n10,1000\n"},
                                           &err);
            EXPECT_TRUE(std::isfinite(y0)) << err;
            const double x = std::string(stop) == "5" ? std::exp(-5.0)
                                                        : 1000.0 + (std::exp(-5.0) - 1000.0) * std::exp(-5.0);
            EXPECT_NEAR(y0, 2.0 * x, 1e-7 * 2.0 * x);
        }
    }
}

// A port name is known once the block has installed its mask: a wrong one is a usage error
// that ends the run with a terminate.
TEST(Driver, UnknownInputPortIsAUsageError)
{
    TempDir dir;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = CallDriver({"--workdir", Root(dir).string(), "--block", ZYR_TEST_BLOCK, "--input", "SoC=1"});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "marrowfen-sim: --input: the block has no input port 'SoC'; its input ports are 1 (u), 2 (k)\n");
    EXPECT_NE(out.find("terminated after 0 bounces"), std::string::npos);
}

// ---- Signals and the lock of a work directory, on the road block (it writes a results file).

using zyr::test::RoadWork;

// SIGINT, SIGTERM, SIGHUP and SIGPIPE stop a running driver with 128 + the signal and put the
// earlier outputs back.
TEST_F(RoadWork, SignalPutsTheEarlierOutputsBack) { CheckSignalsPutTheEarlierOutputsBack(zyr::test::Driver()); }
TEST_F(RoadWork, SignalAtStartStopsTheRun) { CheckSignalAtStartStopsTheRun(zyr::test::Driver()); }

using zyr::test::SpawnAsUser;
using zyr::test::UserRoadWorkdir;

// An existing --output that its user cannot write (made read-only) is a usage error, as the
// help says: the run is refused with 2 before anything moves, and the file keeps its bytes.
TEST(Driver, ReadOnlyOutputIsRefusedBeforeTheRun)
{
    TempDir dir;
    const fs::path work = UserRoadWorkdir(dir);
    const fs::path scratch = dir.fsPath() / "spawn";
    const fs::path csv = work / "run.csv";
    zyr::test::WriteText(csv, "earlier\n");
    // The earlier CSV is read-only.
    fs::permissions(csv, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = zyr::test::Snapshot(work);

    const Spawned run = SpawnAsUser(ZYR_DRIVER,
        {"--block", ZYR_ROAD_BLOCK, "--workdir", work.string(), "--stop-time", "1", "--output", csv.string()},
        dir.fsPath(), scratch);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "marrowfen-sim: Cannot write " + csv.string() + ": Permission denied\n");
    EXPECT_TRUE(zyr::test::Snapshot(work) == before);
    EXPECT_EQ(fs::status(csv).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// An earlier results file that its user cannot write (made read-only) is one the user does not
// want replaced, as a read-only --output is: a run that would write it is refused with 2, the file
// named, its CSV not written and every file kept byte for byte; a run with the results switched
// off (as the README promises) leaves it as it was and ends normally with its CSV.
TEST(Driver, ReadOnlyResultsFileIsRefusedOnlyByARunThatWritesIt)
{
    TempDir dir;
    const fs::path work = UserRoadWorkdir(dir);
    const fs::path scratch = dir.fsPath() / "spawn";
    const std::vector<std::string> args = {"--block", ZYR_ROAD_BLOCK, "--workdir", work.string(), "--stop-time", "1"};
    const Spawned first = SpawnAsUser(ZYR_DRIVER, args, dir.fsPath(), scratch);
    ASSERT_EQ(first.status, 0) << first.err;
    const fs::path results = work / "road_model_.results";
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(results, readOnly);
    const auto before = zyr::test::Snapshot(work);
    ASSERT_EQ(before.count("road_model_.results"), 1u);

    struct Case {
        std::vector<std::string> params;
        bool writesResults;
    };
    const Case cases[] = {
        {{}, true},
        {{"[1 0.5]"}, true},
        {{"[]"}, false},
        {{"[0 1]"}, false},
        {{"0.5"}, false},
    };
    for (const Case& c : cases) {
        const fs::path csv = scratch / "run.csv";
        std::vector<std::string> again = args;
        again.insert(again.end(), {"--output", csv.string()});
        for (const std::string& param : c.params) again.insert(again.end(), {"--param", param});
        SCOPED_TRACE(c.params.empty() ? std::string("no --param") : c.params.front());
        const Spawned run = SpawnAsUser(ZYR_DRIVER, again, dir.fsPath(), scratch);
        zyr::test::CheckReadOnlyResultsKept(run, "marrowfen-sim", c.writesResults, work, results, before, readOnly, csv,
                                            scratch);
    }
}

TEST_F(RoadWork, OutputIsWrittenThroughLinksIntoPipesAndDevices)
{
    CheckOutputTargets(ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--workdir", work_.string(), "--stop-time", "1"});
}

TEST_F(RoadWork, ReaderOfStandardOutputThatWentAwayStopsTheRun) { CheckBrokenPipeStopsTheRun(zyr::test::Driver()); }

// A run killed outright is put in order by the next run in the directory.
TEST_F(RoadWork, KilledRunIsPutInOrderByTheNextRun)
{
    CheckKilledRunIsPutInOrder(zyr::test::Driver(), zyr::test::Driver());
}

// A run killed while it waits for the reader of its output pipe leaves the earlier results files
// to the next run as they were.
TEST_F(RoadWork, KilledWhileWaitingForItsOutputPipeLeavesTheResults)
{
    CheckKilledWhileWaitingForItsOutputPipe(zyr::test::Driver(), zyr::test::Driver());
}

// A results file that is a link is written through it, and kept through it on every other end.
TEST_F(RoadWork, ResultsFileIsWrittenThroughItsLink)
{
    CheckResultsWrittenThroughLink(zyr::test::Driver(), zyr::test::Driver(), {{{"--input", "u1=-2"}, 1}});
}

TEST_F(RoadWork, ResultsFileThatIsNoRegularFileIsRefusedOthersStay)
{
    CheckResultsFilesThatAreNoRegularFile(zyr::test::Driver());
}

// A second run in a directory where a run is going is refused with 2 and names the running one.
TEST_F(RoadWork, SecondRunIsRefusedWhileTheFirstGoesOn)
{
    CheckSecondRunIsRefused(zyr::test::Driver(), zyr::test::Driver());
}

// The road model's u1 = -1 ends the run normally, also in the first outputs call, where the
// first-call work is cut short: exit 0 with the block's message, and no row of outputs the
// evaluation did not compute. A step to -1 later ends the rows at the last step reached, on
// the closed form y0 = 2 e^-t; u1 = -2 fails the run.
TEST_F(RoadWork, ModelEndsTheRunNormallyFromTheStartOrLater)
{
    std::ofstream(work_ / "in.csv") << "time,u1\n0,0\n0.45,0\n0.45,-1\n";
    struct Case {
        const char* solver;
        std::vector<std::string> inputs;
        int status;
        bool rows;  // whether rows of outputs are written before the end
    };
    const std::vector<std::string> fromStart = {"--input", "u1=-1"};
    const std::vector<std::string> later = {"--inputs", (work_ / "in.csv").string()};
    const std::vector<std::string> fatal = {"--input", "u1=-2"};
    const Case cases[] = {{"ode45", fromStart, 0, false},
                          {"ode4", fromStart, 0, false},
                          {"ode45", later, 0, true},
                          {"ode4", later, 0, true},
                          {"ode45", fatal, 1, false}};
    const std::string early = "Quarnwell Velkor mexfunction road_model_ terminated normally (but early)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.solver) + " " + c.inputs[1]);
        std::vector<std::string> args = {"--block", ZYR_ROAD_BLOCK, "--workdir", work_.string(), "--stop-time",
                                         "1",       "--solver",     c.solver,    "--output",     Csv()};
        if (std::string(c.solver) == "ode4") args.insert(args.end(), {"--fixed-step", "0.01"});
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const zyr::test::Spawned run = zyr::test::Spawn(ZYR_DRIVER, args, Root(dir_), scratch_);
        ASSERT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find("Quarnwell Velkor mexfunction road_model_ did an abnormal exit!"), std::string::npos)
                << run.err;
            continue;
        }
        EXPECT_EQ(run.err, early);
        std::string header;
        const auto rows = ReadCsv(ReadFileText(Csv()), &header);
        EXPECT_EQ(header, "time,y0,switch");
        if (!c.rows) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_GE(rows.size(), 2u);
        const auto& last = rows.back();
        EXPECT_GT(last[0], 0.3);
        EXPECT_LE(last[0], 0.45);
        EXPECT_NEAR(last[1], 2 * std::exp(-last[0]), 1e-5);
        EXPECT_LT(last[1], rows[rows.size() - 2][1]);
    }
}

TEST(InputTable, InterpolatesLinearlyAndHoldsTheEnds)
{
    const platform::InputTable table =
        platform::InputTable::Parse("time, a, b\n0, 0, 5\n1, 10, 5\n1, 20, 6\n3, 0, 6\n", "test");
    EXPECT_EQ(table.Columns(), (std::vector<std::string>{"a", "b"}));
    const std::pair<double, double> expected[] = {{-1.0, 0.0}, {0.0, 0.0}, {0.5, 5.0}, {1.0, 20.0},
                                                  {2.0, 10.0}, {3.0, 0.0}, {9.0, 0.0}};
    for (const auto& [t, a] : expected) EXPECT_DOUBLE_EQ(table.Value(0, t), a) << t;
    EXPECT_DOUBLE_EQ(table.Value(1, 0.99), 5.0);
    EXPECT_DOUBLE_EQ(table.Value(1, 2.0), 6.0);

    // Extreme but finite rows interpolate to finite values.
    const platform::InputTable wide = platform::InputTable::Parse("time,a\n-1e308,1e308\n1e308,-1e308\n", "wide");
    EXPECT_DOUBLE_EQ(wide.Value(0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(wide.Value(0, 5e307), -5e307);
    // Small normal values and a zero with a large exponent are values like any other.
    const platform::InputTable small = platform::InputTable::Parse("time,a\n0,1e-300\n1,0e-999\n", "small");
    EXPECT_EQ(small.Value(0, 0.0), 1e-300);
    EXPECT_EQ(small.Value(0, 1.0), 0.0);

    const std::pair<std::string, std::string> bad[] = {
        {"", "test: no header line"},
        {"time,a\n", "test: no rows of values"},
        {"when,a\n0,1\n", "test:1: the first column must be named time"},
        {"time,a\n0,1,2\n", "test:2: expected 2 values, found 3"},
        {"time,a\n0,x\n", "test:2: 'x' is not a finite number"},
        // Numbers beyond the doubles, or not zero and below the normal ones; inf and nan.
        {"time,a\n0,1\n1,1e400\n", "test:3: '1e400' is out of the range of doubles"},
        {"time,a\n0,1\n-1e400,1\n", "test:3: '-1e400' is out of the range of doubles"},
        {"time,a\n0,1\n1,1e-400\n", "test:3: '1e-400' is out of the range of doubles"},
        {"time,a\n0,1\n1,-3e-310\n", "test:3: '-3e-310' is out of the range of doubles"},
        {"time,a\n0,1\n1,inf\n", "test:3: 'inf' is not a finite number"},
        {"time,a\n0,1\n1,nan\n", "test:3: 'nan' is not a finite number"},
        // Decimal numbers only, as on the command line and in the run files.
        {"time,a\n0,1\n1,0x10\n", "test:3: '0x10' is not a decimal number"},
        {"time,a\n0x1p-2,1\n", "test:2: '0x1p-2' is not a decimal number"},
        {"time,a\n0,1\n1,.\n", "test:3: '.' is not a finite number"},
        // Control characters are shown as escapes, a NUL byte among them.
        {std::string("time,a\n0,1\0\x01\t2\n", 15), "test:2: '1\\x00\\x01\\x092' is not a finite number"},
        {"time,a\n1,0\n0,1\n", "test:3: times must not decrease"},
        {"\"time,a\n0,1\n", "test:1: a quoted field has no closing quote, or text follows it"},
        {"\"time\"x,a\n0,1\n", "test:1: a quoted field has no closing quote, or text follows it"},
        // A bad field is quoted with at most 80 of its characters.
        {"time,a\n0," + std::string(1000, 'y') + "\n",
         "test:2: '" + std::string(80, 'y') + "...' (1000 characters) is not a finite number"},
    };
    for (const auto& [text, message] : bad) {
        try {
            platform::InputTable::Parse(text, "test");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// Rows of one time make a jump: from the time on the last row's value holds (also at the first
// time), and the value as the time rises to it is the first row's. The jumps are the times at
// which some column's value changes.
TEST(InputTable, JumpsTakeTheLastRowAndTheValueBeforeTheFirst)
{
    const platform::InputTable table = platform::InputTable::Parse(
        "time,a,b\n0,1,0\n0,2,0\n1,4,0\n2,4,0\n2,4,0\n3,6,7\n3,0,7\n3,5,8\n4,5,8\n4,5,9\n", "jumps");
    EXPECT_EQ(table.Jumps(), (std::vector<double>{0.0, 3.0, 4.0}));
    const struct {
        double t, value, before;
    } a[] = {{-1.0, 1.0, 1.0}, {0.0, 2.0, 1.0}, {0.5, 3.0, 3.0}, {2.0, 4.0, 4.0},
             {2.5, 5.0, 5.0},  {3.0, 5.0, 6.0}, {3.5, 5.0, 5.0}, {9.0, 5.0, 5.0}};
    for (const auto& row : a) {
        EXPECT_DOUBLE_EQ(table.Value(0, row.t), row.value) << row.t;
        EXPECT_DOUBLE_EQ(table.ValueBefore(0, row.t), row.before) << row.t;
    }
    EXPECT_DOUBLE_EQ(table.Value(1, 4.0), 9.0);
    EXPECT_DOUBLE_EQ(table.ValueBefore(1, 4.0), 8.0);
    EXPECT_DOUBLE_EQ(table.ValueBefore(1, 5.0), 9.0);
    EXPECT_TRUE(platform::InputTable::Parse("time,a\n0,1\n1,1\n1,1\n", "flat").Jumps().empty());
}

// Spreadsheets start a UTF-8 file with a byte-order mark and quote their fields ("" is a
// quote inside one); blanks around fields and CR line ends are dropped.
TEST(InputTable, ReadsWhatSpreadsheetsWrite)
{
    const platform::InputTable table = platform::InputTable::Parse(
        "\xEF\xBB\xBF\"time\", \"a,b\" ,\"say \"\"hi\"\"\",c\r\n\"0\",1,2,3\r\n1, 3 ,\"4\",5\r\n", "sheet");
    EXPECT_EQ(table.Columns(), (std::vector<std::string>{"a,b", "say \"hi\"", "c"}));
    EXPECT_DOUBLE_EQ(table.Value(0, 0.5), 2.0);
    EXPECT_DOUBLE_EQ(table.Value(1, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(table.Value(2, 0.0), 3.0);
}

// Lines end in LF, CR LF, CR CR LF or a CR alone (as some editors and older spreadsheets write
// them), also mixed in one text; each ending counts one line in the messages.
TEST(InputTable, LinesEndInLineFeedCarriageReturnOrBoth)
{
    for (const std::string end : {"\n", "\r\n", "\r\r\n", "\r"}) {
        SCOPED_TRACE(platform::QuoteField(end));
        const platform::InputTable table =
            platform::InputTable::Parse("time,a" + end + "0,1" + end + end + "2,5" + end, "ends");
        EXPECT_EQ(table.Columns(), (std::vector<std::string>{"a"}));
        EXPECT_DOUBLE_EQ(table.Value(0, 1.0), 3.0);
        try {
            platform::InputTable::Parse("time,a" + end + "0,1" + end + end + "1,x" + end, "ends");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "ends:4: 'x' is not a finite number");
        }
    }
    const platform::InputTable mixed = platform::InputTable::Parse("time,a\r0,0\n1,2\r\r\n2,4\r\r", "mixed");
    EXPECT_DOUBLE_EQ(mixed.Value(0, 1.5), 3.0);
    EXPECT_DOUBLE_EQ(mixed.Value(0, 9.0), 4.0);
    // The lines of a text one by one: carriage returns run into the line feed or the end of the
    // text with it; two lone ones leave an empty line between.
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } split[] = {{"a\r\r\nb", {"a", "b"}},       {"a\r\r\r\nb\r\r", {"a", "b"}}, {"a\r\rb", {"a", "", "b"}},
                 {"a\n\r\nb", {"a", "", "b"}},   {"\r\n", {""}},                    {"a\rb\r\n", {"a", "b"}}};
    for (const auto& c : split) {
        std::vector<std::string> lines;
        std::string line;
        const std::string text = c.text;
        for (std::size_t pos = 0; platform::NextLine(text, &pos, &line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << platform::QuoteField(text);
    }
}

// A large inputs file takes seconds to parse: the caller's poll is asked along the way, so that
// a signal can end the reading, and a poll that throws ends it there.
TEST(InputTable, LargeTextAsksItsPollAndEndsWhenItThrows)
{
    std::string text = "time,a\n";
    for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "," + std::to_string(2 * i) + "\n";
    int polls = 0;
    const platform::InputTable whole = platform::InputTable::Parse(text, "large", [&] { ++polls; });
    EXPECT_DOUBLE_EQ(whole.Value(0, 19999.0), 39998.0);
    EXPECT_GE(polls, 4);  // 20001 lines

    struct Stop {};
    int asked = 0;
    EXPECT_THROW(platform::InputTable::Parse(text, "large",
                                             [&] {
                                                 if (++asked == 2) throw Stop{};
                                             }),
                 Stop);
    EXPECT_EQ(asked, 2);
}

TEST(PortNames, ReadFromTheMaskDisplayCommand)
{
    const PortNames names = ReadPortLabels(
        {"set_param('m/b', 'MaskDisplay', 'port_label(''output'',1,''I''); port_label(''input'',10,''Ich_max'');"
         " port_label(''input'',2,''it''''s''); disp(''x'')')",
         "set_param('m/b', 'InitFcn', 'clear b')"});
    EXPECT_EQ(names.outputs, (std::map<int, std::string>{{1, "I"}}));
    EXPECT_EQ(names.inputs, (std::map<int, std::string>{{2, "it's"}, {10, "Ich_max"}}));
}

}  // namespace
}  // namespace zyr::apps
