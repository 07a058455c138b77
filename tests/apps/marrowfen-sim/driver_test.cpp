// The marrowfen-sim driver end to end: spawned as a program with an argument vector, and
// called in-process through its main routine.
#include "apps/marrowfen-sim/driver.h"

#include <gtest/gtest.h>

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
        {{"--block", "missing.mexa64"}, "marrowfen-sim: Cannot load block", false},
        {{"--workdir", "no-such-dir"}, "marrowfen-sim: The work directory", false},
        {{"--inputs", "none.csv"}, "marrowfen-sim: Cannot read the inputs file", false},
        {{"--workdir", "plain.txt"},
         "marrowfen-sim: The work directory " + Root(dir).string() + "/plain.txt is not a directory\n",
         false},
    };
    std::ofstream(Root(dir) / "plain.txt") << "not a directory\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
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
        " method calls (its messages went to standard output); the first, at t = 126.5: high voltage limit was "
        "exceeded in ESSBATCA01 instance 1 at time = 126.5 s\n";
    ASSERT_TRUE(unstable.err.ends_with(first)) << unstable.err;
    // At least one warned call, and no more than the warnings on standard output.
    const long count = std::stol(unstable.err.substr(start.size()));
    long printed = 0;
    for (std::size_t at = unstable.out.find("limit was exceeded"); at != std::string::npos;
         at = unstable.out.find("limit was exceeded", at + 1))
        ++printed;
    EXPECT_GE(count, 1);
    EXPECT_LE(count, printed);
    EXPECT_NE(unstable.out.find("\nhigh voltage limit was exceeded\nin ESSBATCA01 instance 1 at time = 126.5 s\n"),
              std::string::npos);

    const Spawned clean = SpawnDriver(
        {"--workdir", work.string(), "--stop-time", "130", "--inputs", scenario, "--param", "[0 1]"}, dir, Root(dir));
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(clean.out.find("limit was exceeded"), std::string::npos);
}

// ode4 with its default step of 72 s (stop time / 50) on the hour: the run fails where the
// derivatives stop being finite, at 432 s with the scenario's inputs and at 288 s without them;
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
    for (const Case c : {Case{true, "432"}, Case{false, "288"}}) {
        SCOPED_TRACE(c.stop);
        std::vector<std::string> args = {"--workdir", work.string(), "--stop-time", "3600", "--solver", "ode4",
                                         "--param",   "[0 1]"};
        if (c.inputs) args.insert(args.end(), {"--inputs", (work / "Marrowfen_ZYR2SL_.scenario.csv").string()});
        const Spawned run = SpawnDriver(args, dir, Root(dir));
        EXPECT_EQ(run.status, 1);
        const std::string error = "Derivative of state 2 of S-function 'Marrowfen_ZYR2SL_' at time " +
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

// The files of a directory (not its subdirectories) and their bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFileText(entry.path());
    return files;
}

// The name of the first file in dir whose name starts with prefix, or "".
std::string FileStartingWith(const fs::path& dir, const std::string& prefix)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) return name;
    }
    return {};
}

// A work directory with the road block's run files and the outputs of a finished run in it
// (run.csv and road_model_.results), and a scratch directory for the programs' texts.
class RoadWork : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        work_ = Root(dir_) / "work";
        scratch_ = Root(dir_) / "spawn";
        fs::create_directory(work_);
        fs::create_directory(scratch_);
        for (const char* name : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
            fs::copy_file(fs::path(ZYR_SOURCE_DIR) / "data" / name, work_ / name);
        const zyr::test::Spawned earlier = zyr::test::Spawn(
            ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--workdir", work_.string(), "--stop-time", "1", "--output", Csv()},
            Root(dir_), scratch_);
        ASSERT_EQ(earlier.status, 0) << earlier.err;
        before_ = Snapshot(work_);
        ASSERT_EQ(before_.count("run.csv"), 1u);
        ASSERT_EQ(before_.count("road_model_.results"), 1u);
    }

    std::string Csv() const { return (work_ / "run.csv").string(); }

    // A run of 10^8 steps (minutes) that a test stops: outputs every simulated second, results
    // every 10 s.
    zyr::test::Started StartLongRun(const std::string& name = "")
    {
        return zyr::test::StartProgram(
            ZYR_DRIVER,
            {"--block", ZYR_ROAD_BLOCK, "--workdir", work_.string(), "--stop-time", "1e5", "--max-step", "1e-3",
             "--param", "[1 10]", "--output-interval", "1", "--output", Csv()},
            Root(dir_), scratch_, name);
    }

    // Waits until the running driver has written rows to the temporary file of its output CSV:
    // it has then held the earlier results file aside and has partial outputs of its own. The
    // bound only ends a run that went wrong.
    ::testing::AssertionResult PartialOutputsWritten(pid_t pid)
    {
        const std::string kept = "road_model_.results.kept-" + std::to_string(pid);
        for (int i = 0; i < 30000; ++i) {
            const std::string temporary = FileStartingWith(work_, ".run.csv.tmp-");
            std::error_code error;
            if (!temporary.empty() && fs::file_size(work_ / temporary, error) > 0 && !error &&
                fs::exists(work_ / kept) && fs::exists(work_ / "road_model_.results")) {
                return ::testing::AssertionSuccess();
            }
            usleep(10000);
        }
        return ::testing::AssertionFailure() << "the run wrote no output; files: " << Snapshot(work_).size();
    }

    TempDir dir_;
    fs::path work_;
    fs::path scratch_;
    std::map<std::string, std::string> before_;
};

// SIGINT, SIGTERM and SIGHUP stop a running driver with 128 + the signal: the earlier output CSV
// and results file are back byte for byte, and no temporary file, kept file or lock remains.
TEST_F(RoadWork, SignalPutsTheEarlierOutputsBack)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const zyr::test::Started run = StartLongRun();
        ASSERT_GT(run.pid, 0);
        const bool written = PartialOutputsWritten(run.pid);
        kill(run.pid, written ? signal : SIGKILL);
        const zyr::test::Spawned ended = zyr::test::FinishProgram(run);
        ASSERT_TRUE(written);
        EXPECT_EQ(ended.status, 128 + signal) << ended.err;
        const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        EXPECT_EQ(ended.err.rfind("marrowfen-sim: stopped by " + name + " at t = ", 0), 0u) << ended.err;
        EXPECT_TRUE(
            ended.err.ends_with("; the earlier output CSV and results files are as they were, this run's removed\n"))
            << ended.err;
        EXPECT_NE(ended.out.find("Quarnwell Velkor model: simulation terminated."), std::string::npos);
        EXPECT_TRUE(Snapshot(work_) == before_);
    }
}

// A run killed outright leaves its lock file (with the journal), the earlier results file held
// aside, its partial results and the temporary CSV; the next run in the directory finds the lock
// free, puts the earlier files back, removes the rest and says so.
TEST_F(RoadWork, KilledRunIsPutInOrderByTheNextRun)
{
    const zyr::test::Started run = StartLongRun();
    ASSERT_GT(run.pid, 0);
    const bool written = PartialOutputsWritten(run.pid);
    kill(run.pid, SIGKILL);
    const zyr::test::Spawned killed = zyr::test::FinishProgram(run);
    ASSERT_TRUE(written);
    ASSERT_EQ(killed.signal, SIGKILL);
    const std::string temporary = FileStartingWith(work_, ".run.csv.tmp-");
    ASSERT_FALSE(temporary.empty());
    EXPECT_TRUE(fs::exists(work_ / ".marrowfen-sim.run"));
    EXPECT_TRUE(fs::exists(work_ / ("road_model_.results.kept-" + std::to_string(run.pid))));
    EXPECT_FALSE(Snapshot(work_) == before_);

    // The next run fails in the block (u1 = -2), after the clean-up: what is left is the earlier
    // outputs.
    const zyr::test::Spawned next = zyr::test::Spawn(ZYR_DRIVER,
                                                     {"--block", ZYR_ROAD_BLOCK, "--workdir", work_.string(),
                                                      "--stop-time", "0.5", "--input", "u1=-2", "--output", Csv()},
                                                     Root(dir_), scratch_);
    EXPECT_EQ(next.status, 1);
    const std::string results = (work_ / "road_model_.results").string();
    EXPECT_EQ(next.err.rfind("marrowfen-sim: the run of process " + std::to_string(run.pid) + ", started ", 0), 0u)
        << next.err;
    EXPECT_NE(next.err.find(" in " + work_.string() +
                            " ended without putting its files in order:\n"
                            "marrowfen-sim:   removed the unfinished output " +
                            (work_ / temporary).string() + "\n"),
              std::string::npos)
        << next.err;
    EXPECT_NE(next.err.find("marrowfen-sim:   removed the unfinished results file " + results +
                            "\n"
                            "marrowfen-sim:   put back the earlier results file " +
                            results + "\n"),
              std::string::npos)
        << next.err;
    EXPECT_TRUE(Snapshot(work_) == before_);
}

// A second run in a directory where a run is going is refused with 2 and names the running one;
// it changes nothing of the first run's files, which goes on and ends as it would.
TEST_F(RoadWork, SecondRunIsRefusedWhileTheFirstGoesOn)
{
    const zyr::test::Started first = StartLongRun("first-");
    ASSERT_GT(first.pid, 0);
    const bool written = PartialOutputsWritten(first.pid);
    // Held still, so that its files can be compared before and after the second run.
    kill(first.pid, written ? SIGSTOP : SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(first.pid, &status, WUNTRACED), first.pid);
    ASSERT_TRUE(written);
    ASSERT_TRUE(WIFSTOPPED(status));
    const auto during = Snapshot(work_);

    const zyr::test::Spawned second = zyr::test::Spawn(
        ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--workdir", work_.string(), "--stop-time", "1", "--output", Csv()},
        Root(dir_), scratch_);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err.rfind("marrowfen-sim: the work directory " + work_.string() +
                                   " is in use by the run of process " + std::to_string(first.pid) + ", started ",
                               0),
              0u)
        << second.err;
    EXPECT_NE(
        second.err.find("(marrowfen-sim --block " ZYR_ROAD_BLOCK " --workdir " + work_.string() + " --stop-time 1e5 "),
        std::string::npos)
        << second.err;
    EXPECT_TRUE(second.err.ends_with("; wait for it to end or choose another work directory (--workdir)\n"));
    EXPECT_TRUE(Snapshot(work_) == during);

    kill(first.pid, SIGCONT);
    kill(first.pid, SIGTERM);
    const zyr::test::Spawned ended = zyr::test::FinishProgram(first);
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
    EXPECT_TRUE(Snapshot(work_) == before_);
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

    const std::pair<std::string, std::string> bad[] = {
        {"", "test: no header line"},
        {"time,a\n", "test: no rows of values"},
        {"when,a\n0,1\n", "test:1: the first column must be named time"},
        {"time,a\n0,1,2\n", "test:2: expected 2 values, found 3"},
        {"time,a\n0,x\n", "test:2: 'x' is not a finite number"},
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
