// The driver end to end on the road block (named with --block; the default block is the battery
// pack's): the shipped run files copied to out/, the block's messages, the output CSV and the results file, read back by
// marrowfen-results; failures that leave the driver with the block's error and a non-zero
// exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/interfaces/simulink/support/block_harness.h"
#include "tests/support/results_reader.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace {

using namespace zyr::test::block;
using zyr::test::ReadCsv;
using zyr::test::Spawn;
using zyr::test::Spawned;

using zyr::test::TempDir;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(BlockDriver, DefaultRunSimulatesTheShippedBlock)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Spawned run = Spawn(ZYR_DRIVER,
                              {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--reltol", "1e-8", "--abstol", "1e-10",
                               "--output", "out/run.csv"},
                              dir.path(), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out,
                         "Quarnwell Velkor model: initialization done.\n"
                         "Quarnwell Velkor model: simulation started.\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "Quarnwell Velkor model: simulation terminated.\n")) << run.out;
    EXPECT_EQ(run.err, "");
    for (const char* shipped : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
        EXPECT_TRUE(fs::exists(dir / "out" / shipped)) << shipped;

    std::string header;
    const auto rows = ReadCsv(ReadText(dir / "out" / "run.csv"), &header);
    EXPECT_EQ(header, "time,y0,switch");
    ASSERT_GE(rows.size(), 20u);
    EXPECT_EQ(rows.back()[0], 1.0);
    for (const auto& row : rows) EXPECT_NEAR(row[1], 2.0 * std::exp(-row[0]), 1e-6);

    // marrowfen-results reads the run's results file back.
    const fs::path results = dir / "out" / "road_model_.results";
    const zyr::test::ResultsContent content = zyr::test::ReadResultsFile(results.string(), 12);
    ASSERT_TRUE(content.ok) << content.problem;
    const Spawned read = Spawn(ZYR_RESULTS_APP, {results.string(), "--var", "0", "--var", "9"}, dir.path(), dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    const auto records = ReadCsv(read.out, &header);
    EXPECT_EQ(header, "time,w[0],w[9]");
    ASSERT_EQ(records.size(), content.records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        EXPECT_EQ(records[r][0], content.records[r][0]);
        EXPECT_EQ(records[r][1], content.records[r][1]);
        EXPECT_EQ(records[r][2], content.records[r][10]);
        EXPECT_NEAR(records[r][2], 2.0 * std::exp(-records[r][0]), 1e-6);
    }
}

TEST(BlockDriver, MissingRunParameterFileIsAnAbnormalExit)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    fs::create_directory(dir / "empty");
    const Spawned run =
        Spawn(ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--workdir", (dir / "empty").string()}, dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    // The block's messages of the failing call say which file is missing.
    EXPECT_TRUE(
        run.err.ends_with("Unable to open file ./road_model_.sim\n"
                          "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!\n"))
        << run.err;
}

TEST(BlockDriver, FatalErrorInsideTheBlockFailsTheRun)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Spawned run = Spawn(ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--stop-time", "0.5", "--input", "u1=-2"},
                              dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.err.ends_with("\nFatal error in DECAY0 instance 1.\nQuarnwell Velkor model: simulation failed.\n"
                          "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.out, "Fatal error in DECAY0 instance 1.")) << run.out;
    EXPECT_TRUE(Contains(run.out, "Quarnwell Velkor model: simulation terminated.\n")) << run.out;
}

// The files of a directory (not its subdirectories) and their bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadText(entry.path());
    return files;
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Bad input to the driver and to marrowfen-results, each after a good run has left its outputs
// in out/ (run.csv, road_model_.results) and their CSV (road_model_.results.csv): the exit
// status, the text on standard error, and out/ afterwards, byte for byte as before the case
// apart from what the case itself changed there. A refused or failed run never touches the
// earlier outputs.
TEST(BlockDriver, BadInputLeavesTheEarlierOutputsAndSaysWhy)
{
    enum Match { kExact, kStartsWith, kEndsWith, kContains };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const fs::path& out, const fs::path& cwd)> prepare;
        int status;
        Match match;
        std::string err;
        bool program_is_results = false;
    };
    const std::string abnormal = "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!\n";
    const std::string not_initialised =
        "In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error\n"
        "Cannot initialize Quarnwell Velkor model.\n, EXIT\n";
    // One line per value of the shipped parameter file.
    const std::string shipped_data = ReadText(fs::path(ZYR_SOURCE_DIR) / "data" / "road_model_.data");
    const auto data_lines = std::count(shipped_data.begin(), shipped_data.end(), '\n');
    const auto nothing = [](const fs::path&, const fs::path&) {};
    // Long, and yet within the longest line of an inputs file (1 MiB).
    const std::string long_field(1000000, 'x');
    const std::string long_line((1 << 20) + 1, '1');
    const std::vector<Case> cases = {
        // Ports and widths, named and numbered, constant and from a file.
        {"unknown port name",
         {"--input", "zz=1"},
         nothing,
         2,
         kExact,
         "marrowfen-sim: --input: the block has no input port 'zz'; its input ports are 1 (u0), 2 (u1)\n"},
        {"unknown port number",
         {"--input", "3=1"},
         nothing,
         2,
         kExact,
         "marrowfen-sim: --input: the block has no input port '3'; its input ports are 1, 2\n"},
        {"wrong width",
         {"--input", "u0=[1 2]"},
         nothing,
         2,
         kExact,
         "marrowfen-sim: --input 'u0=[1 2]': input port 'u0' needs 1 number\n"},
        {"port set twice",
         {"--input", "u0=1", "--input", "1=2"},
         nothing,
         2,
         kExact,
         "marrowfen-sim: --input '1=2': input port '1' is already set\n"},
        {"not PORT=VALUE",
         {"--input", "u0"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: --input 'u0' needs the form PORT=VALUE\n"},
        {"inputs file with an unknown port",
         {"--inputs", "in.csv"},
         [](const fs::path&, const fs::path& cwd) { Write(cwd / "in.csv", "time,zz\n0,1\n"); },
         2,
         kExact,
         "marrowfen-sim: --inputs: the block has no input port 'zz'; its input ports are 1 (u0), 2 (u1)\n"},
        {"inputs file repeating a port",
         {"--inputs", "in.csv"},
         [](const fs::path&, const fs::path& cwd) { Write(cwd / "in.csv", "time,u0,u0\n0,1,1\n"); },
         2,
         kExact,
         "marrowfen-sim: --inputs: column 'u0' repeats an input\n"},
        {"inputs file beyond a port's width",
         {"--inputs", "in.csv"},
         [](const fs::path&, const fs::path& cwd) { Write(cwd / "in.csv", "time,u0(2)\n0,1\n"); },
         2,
         kExact,
         "marrowfen-sim: --inputs: column 'u0(2)' is beyond the port's width of 1\n"},
        {"inputs file with a huge bad field",
         {"--inputs", "in.csv"},
         [&](const fs::path&, const fs::path& cwd) { Write(cwd / "in.csv", "time,u0\n0," + long_field + "\n"); },
         2,
         kEndsWith,
         "in.csv:2: '" + std::string(80, 'x') + "...' (1000000 characters) is not a finite number\n"},
        {"inputs file with a hexadecimal number",
         {"--inputs", "in.csv"},
         [](const fs::path&, const fs::path& cwd) { Write(cwd / "in.csv", "time,u0\n0,1\n1,0x10\n"); },
         2,
         kEndsWith,
         "in.csv:3: '0x10' is not a decimal number\n"},
        {"inputs file with a NUL byte",
         {"--inputs", "in.csv"},
         [](const fs::path&, const fs::path& cwd) { Write(cwd / "in.csv", std::string("time,u0\n0,1\0x9\n", 15)); },
         2,
         kEndsWith,
         "in.csv:2: '1\\x00x9' is not a finite number\n"},
        {"inputs file with a line beyond the bound",
         {"--inputs", "in.csv"},
         [&](const fs::path&, const fs::path& cwd) { Write(cwd / "in.csv", "time,u0\n0,1\n1," + long_line + "\n"); },
         2,
         kEndsWith,
         "in.csv:3: the line is longer than 1048576 bytes, the most a line of an inputs file may hold\n"},
        // Outputs that are files of the run.
        {"output naming the data file",
         {"--output", "out/road_model_.data"},
         nothing,
         2,
         kEndsWith,
         "out/road_model_.data' names a file of the run in the work directory; choose another name\n"},
        {"output naming the results file",
         {"--output", "out/road_model_.results"},
         nothing,
         2,
         kEndsWith,
         "out/road_model_.results' names a file of the run in the work directory; choose another name\n"},
        {"output into a missing directory",
         {"--output", "nowhere/run.csv"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: Cannot write "},
        // Steps that cannot advance the time, runaway counts, options of the other solver kind.
        {"stop time below the normal doubles",
         {"--stop-time", "5e-324"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: option --stop-time: the number '5e-324' is out of the range of doubles"},
        {"tiny fixed step",
         {"--solver", "ode4", "--fixed-step", "1e-300"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: The fixed step size 1e-300 would take 1e+300 steps to the stop time; at most 1e+09 are "
         "allowed.\n"},
        {"tiny maximum step",
         {"--max-step", "1e-12"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: The maximum step size 1e-12 would take 1e+12 steps to the stop time"},
        {"tiny output interval",
         {"--output-interval", "1e-300"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: The run would have 1e+300 output times (output interval 1e-300); at most 1e+08 are "
         "allowed.\n"},
        {"fixed step with ode45",
         {"--fixed-step", "0.1"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: --fixed-step is for the fixed-step solvers (ode1 to ode8); solver ode45 takes"},
        {"tolerance with ode4",
         {"--solver", "ode4", "--reltol", "1e-4"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: --reltol, --abstol and --max-step are for the variable-step solvers"},
        // Runs that fail inside the block: its explanation repeated on standard error.
        {"fatal error in the model",
         {"--stop-time", "0.5", "--input", "u1=-2"},
         nothing,
         1,
         kEndsWith,
         "\nFatal error in DECAY0 instance 1.\nQuarnwell Velkor model: simulation failed.\n" + abnormal},
        {"run-parameter file out of range",
         {},
         [](const fs::path& out, const fs::path&) {
             Write(out / "road_model_.sim", "0 1 0.1 0.1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 99999999999999999999\n");
         },
         1,
         kEndsWith,
         "Unable to read file ./road_model_.sim, line 2: integer 10 (99999999999999999999) is out of range\n" + abnormal},
        {"run-parameter file of 64 MiB of digits",
         {},
         [](const fs::path& out, const fs::path&) {
             Write(out / "road_model_.sim",
                   std::string(64 << 20, '7') + "\n1 0.1 0.1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 0\n");
         },
         1,
         kContains,
         "Unable to read file ./road_model_.sim, line 1: real 1 (7777777777777777777777777777777777777777...) is out of "
         "range\n"},
        {"run-parameter file with a word that is no number",
         {},
         [](const fs::path& out, const fs::path&) {
             Write(out / "road_model_.sim", "0 1 tenth 0.1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 0\n");
         },
         1,
         kEndsWith,
         "Unable to read file ./road_model_.sim, line 1: real 3 (tenth) is not a number\n" + abnormal},
        // Parameter files that the initialisation cannot use: the file and line are named.
        {"parameter file cut short",
         {},
         [](const fs::path& out, const fs::path&) { Write(out / "road_model_.data", "kk*2\n1\n6.283185307179586\n"); },
         1,
         kEndsWith,
         "The parameter file ./road_model_.data ends after line 3; the model reads " + std::to_string(data_lines) +
             " lines, one value each.\nQuarnwell Velkor model: initialization failed.\n" + not_initialised},
        {"parameter file with a value that cannot be used",
         {},
         [](const fs::path& out, const fs::path&) {
             Write(out / "road_model_.data",
                   "kk*2\n2*\n" + ReadText(fs::path(ZYR_SOURCE_DIR) / "data" / "road_model_.data").substr(7));
         },
         1,
         kContains,
         "The parameter file ./road_model_.data, line 2: cannot use the value '2*'.\n"
         "Quarnwell Velkor model: initialization failed.\n" +
             not_initialised},
        {"no parameter file",
         {"--workdir", "out"},
         [](const fs::path& out, const fs::path&) { fs::remove(out / "road_model_.data"); },
         1,
         kEndsWith,
         "Cannot open the parameter file ./road_model_.data: No such file or directory.\n"
         "Quarnwell Velkor model: initialization failed.\n" +
             not_initialised},
        // Block parameters the block refuses while it is sized: a usage error.
        {"three single-value parameters",
         {"--param", "1", "--param", "0.1", "--param", "30"},
         nothing,
         2,
         kEndsWith,
         "Quarnwell Velkor model exchange blocks need at most 2 arguments , EXIT\n"
         "marrowfen-sim: the block refused its parameters (its parameter N is the N-th --param: 1 '1', 2 '0.1', "
         "3 '30')\n"},
        {"results switch neither 0 nor 1",
         {"--param", "[2 0.1]"},
         nothing,
         2,
         kEndsWith,
         "S-function arg 2 (outoff) must be 0 or 1, is now 2, EXIT\nmarrowfen-sim: the block refused its "
         "parameters (its parameter N is the N-th --param: 1 '[2 0.1]')\n"},
        // Names without their values, or values of the wrong form or count.
        {"two names and one value",
         {"--param", "[1 1]", "--param", "{'kk','NN'}", "--param", "30"},
         nothing,
         2,
         kEndsWith,
         "S-function parameter 3 must be the values of the real global parameters named by parameter 2, one number "
         "per name; it is 1 number for 2 names, EXIT\nmarrowfen-sim: the block refused its parameters (its parameter "
         "N is the N-th --param: 1 '[1 1]', 2 '{'kk','NN'}', 3 '30')\n"},
        {"names where [w T] belongs",
         {"--param", "{'kk'}", "--param", "0.8"},
         nothing,
         2,
         kEndsWith,
         "S-function parameter 1 must be [w T]: results written (w = 1) or not (w = 0) and the print interval T in s; "
         "it is a text, EXIT\nmarrowfen-sim: the block refused its parameters (its parameter N is the N-th --param: 1 "
         "'{'kk'}', 2 '0.8')\n"},
        {"names without values",
         {"--param", "[1 0.1]", "--param", "{'kk'}"},
         nothing,
         2,
         kEndsWith,
         "S-function parameter 3 must be the values of the real global parameters named by parameter 2, one number "
         "per name; it is missing, EXIT\nmarrowfen-sim: the block refused its parameters (its parameter N is the N-th "
         "--param: 1 '[1 0.1]', 2 '{'kk'}')\n"},
        {"a text where numbers belong",
         {"--param", "[1 0.1]", "--param", "{'NN'}", "--param", "'3'"},
         nothing,
         2,
         kContains,
         "\nS-function parameter 3 must be the values of the real global parameters named by parameter 2, one number "
         "per name; it is a text, EXIT\n"},
        {"input that is not finite",
         {"--input", "u0=inf"},
         nothing,
         2,
         kStartsWith,
         "marrowfen-sim: --input 'u0=inf': the value must be finite, not 'inf'\n"},
        {"work directory that is a file",
         {"--workdir", "out/run.csv"},
         nothing,
         2,
         kEndsWith,
         "/out/run.csv is not a directory\n"},
        {"no run-parameter file",
         {"--workdir", "out"},
         [](const fs::path& out, const fs::path&) { fs::remove(out / "road_model_.sim"); },
         1,
         kEndsWith,
         "Unable to open file ./road_model_.sim\n" + abnormal},
        // marrowfen-results keeps its earlier CSV when the results file is missing or is the output.
        {"results reader on a missing file",
         {"out/missing.results", "--output", "out/road_model_.results.csv"},
         nothing,
         1,
         kStartsWith,
         "marrowfen-results: cannot open out/missing.results",
         true},
        {"results reader writing over its input",
         {"out/road_model_.results", "--output", "out/road_model_.results"},
         nothing,
         2,
         kExact,
         "marrowfen-results: --output names the results file itself\n",
         true},
    };

    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    const Spawned good = Spawn(ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--output", "out/run.csv"},
                               dir.path(), scratch);
    ASSERT_EQ(good.status, 0) << good.err;
    const Spawned csv = Spawn(ZYR_RESULTS_APP, {"out/road_model_.results", "--output", "out/road_model_.results.csv"},
                              dir.path(), scratch);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const fs::path out = dir / "out";
    const auto before = Snapshot(out);
    ASSERT_EQ(before.count("run.csv"), 1u);
    ASSERT_EQ(before.count("road_model_.results"), 1u);
    ASSERT_EQ(before.count("road_model_.results.csv"), 1u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(out, dir.path());
        const auto prepared = Snapshot(out);
        std::vector<std::string> args = c.args;
        if (!c.program_is_results) {
            args.insert(args.begin(), {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1"});
            if (std::find(args.begin(), args.end(), "--output") == args.end())
                args.insert(args.end(), {"--output", "out/run.csv"});
        }
        const Spawned run = Spawn(c.program_is_results ? ZYR_RESULTS_APP : ZYR_DRIVER, args, dir.path(), scratch);
        EXPECT_EQ(run.status, c.status) << run.err;
        switch (c.match) {
        case kExact: EXPECT_EQ(run.err, c.err); break;
        case kStartsWith: EXPECT_TRUE(run.err.starts_with(c.err)) << run.err.substr(0, 400); break;
        case kEndsWith: EXPECT_TRUE(run.err.ends_with(c.err)) << run.err.substr(0, 400); break;
        case kContains: EXPECT_TRUE(Contains(run.err, c.err)) << run.err.substr(0, 400); break;
        }
        EXPECT_LT(run.err.size(), 4096u);
        // Byte for byte what the case left before the program ran; no temporary file stays.
        EXPECT_TRUE(Snapshot(out) == prepared);
        // Put back what the case changed.
        for (const auto& [name, text] : before) Write(out / name, text);
        fs::remove(dir / "in.csv");
    }
}

// The default work directory gets the shipped files it lacks; a file the user changed there
// stays, even when the shipped one is newer.
TEST(BlockDriver, DefaultWorkDirectoryKeepsEditedFiles)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    fs::create_directory(dir / "out");
    const std::string edited = "0 0.5 0.1 0.1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 0\n";
    Write(dir / "out" / "road_model_.sim", edited);
    fs::last_write_time(dir / "out" / "road_model_.sim",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 3650));
    const Spawned run = Spawn(ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--output", "out/run.csv"},
                              dir.path(), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "out" / "road_model_.sim"), edited);
    EXPECT_TRUE(fs::exists(dir / "out" / "road_model_.data"));
}

// An integer global parameter is held as evaluated and truncated toward zero where the parameter
// file wants an integer: NN = 3.7 (-3.7) in road_model_.gp gives the switch the gain 3 (-3) and a
// run that ends normally with nothing on standard error. A value that no int holds fails the run,
// and the message names the line of the parameter file and the parameter with its file and line.
TEST(BlockDriver, IntegerGlobalParametersAreTruncatedWhereTheModelWantsAnInteger)
{
    struct Case {
        const char* nn;
        int status;
        double gain;
    };
    for (const Case& c : {Case{"3.7", 0, 3}, Case{"-3.7", 0, -3}, Case{"1e10", 1, 0}}) {
        SCOPED_TRACE(c.nn);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        fs::create_directory(dir / "out");
        Write(dir / "out" / "road_model_.gp",
              std::string("# integer parameters\nNN Gain_count ") + c.nn +
                  " 0 10 3\n# real parameters\nkk Decay_rate 0.5 0 10 0.5 1/s\n# text parameters\n"
                  "DIR Data_directory /data /data\n");
        const Spawned run = Spawn(ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--stop-time", "0.2", "--output", "out/run.csv"},
                                  dir.path(), dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_TRUE(Contains(run.err, "The parameter file ./road_model_.data, line 9: cannot use the value 'NN': "
                                          "its value 1e+10 is beyond the range of int (-2147483648 to 2147483647); "
                                          "the global parameter NN of the global-parameter file ./road_model_.gp, "
                                          "line 2, has the value 1e+10.\n"))
                << run.err;
            continue;
        }
        EXPECT_EQ(run.err, "");
        std::string header;
        const auto rows = ReadCsv(ReadText(dir / "out" / "run.csv"), &header);
        EXPECT_EQ(header, "time,y0,switch");
        // x = exp(-t) stays above the threshold 0.5 up to 0.2 s: the switch gives its gain.
        ASSERT_GE(rows.size(), 2u);
        for (const auto& row : rows) EXPECT_EQ(row[2], c.gain) << row[0];
    }
}

// A value that gives a number that is not finite fails the run instead of running the model on an
// infinity: a value of road_model_.data written so, a global parameter of road_model_.gp, or a
// finite global parameter of the block's parameters that a value of the parameter file makes
// infinite (k = 2·kk). The message names the line and the parameter.
TEST(BlockDriver, AValueThatIsNotFiniteFailsTheRun)
{
    struct Case {
        const char* label;
        const char* file;  // written into out/ with `text` in place of its line `line`
        int line;
        const char* text;
        std::vector<std::string> params;
        std::string said;
    };
    const Case cases[] = {
        {"data", "road_model_.data", 3, "1e308*10", {},
         "The parameter file ./road_model_.data, line 3: cannot use the value '1e308*10': its value inf is not a "
         "finite number.\n"},
        {"global parameter", "road_model_.gp", 4, "kk Decay_rate exp(1000) 0 10 0.5 1/s", {},
         "The parameter file ./road_model_.data, line 1: cannot use the value 'kk*2', because the global parameter kk "
         "of the global-parameter file ./road_model_.gp, line 4, has the value 'exp(1000)', which cannot be used.\n"},
        {"block parameter", nullptr, 0, nullptr, {"[1 0.1]", "{'kk'}", "1e308"},
         "The parameter file ./road_model_.data, line 1: cannot use the value 'kk*2': its value inf is not a finite "
         "number; the global parameter kk, set by the block's parameters, has the value 1e+308.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        fs::create_directory(dir / "out");
        if (c.file) {
            std::istringstream shipped(ReadText(fs::path(ZYR_SOURCE_DIR) / "data" / c.file));
            std::string text, line;
            for (int n = 1; std::getline(shipped, line); ++n) text += (n == c.line ? c.text : line) + "\n";
            Write(dir / "out" / c.file, text);
        }
        std::vector<std::string> args = {"--block", ZYR_ROAD_BLOCK, "--stop-time", "0.2"};
        for (const std::string& p : c.params) args.insert(args.end(), {"--param", p});
        const Spawned run = Spawn(ZYR_DRIVER, args, dir.path(), dir.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
    }
}

// An empty parameter 1, as written to reach later ones, switches the results off: the earlier
// results file stays as it was, and a warning on standard error says so; the overrides still
// take effect (kk = 0.8: y0 = 2 exp(-1.6 t)). So does a lone 0 written for the same end; a w of 0
// with its interval asks for no results in so many words and says nothing.
TEST(BlockDriver, EmptyFirstParameterSaysTheEarlierResultsStay)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    const std::vector<std::string> base = {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--output", "out/run.csv"};
    const Spawned first = Spawn(ZYR_DRIVER, base, dir.path(), scratch);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string earlier = ReadText(dir / "out" / "road_model_.results");
    ASSERT_FALSE(earlier.empty());
    const auto warningFor = [](const std::string& what) {
        return "Quarnwell Velkor> S-function parameter 1 is " + what +
               ", which switches the results off: no results file is written, and an earlier ./road_model_.results "
               "is left as it was ([1 T] writes the results every T s, e.g. [1 0.1])";
    };
    for (const char* empty : {"[]", "[ ]", "{}", "''", "0", "[0 0.1]"}) {
        SCOPED_TRACE(empty);
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--param", empty, "--param", "{'kk'}", "--param", "0.8"});
        const Spawned run = Spawn(ZYR_DRIVER, args, dir.path(), scratch);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadText(dir / "out" / "road_model_.results"), earlier);
        if (std::string(empty) == "[0 0.1]") {
            EXPECT_EQ(run.err, "");
        } else {
            const std::string warning = warningFor(std::string(empty) == "0" ? "0" : "empty");
            EXPECT_EQ(run.err, "Warning: " + warning + "\nmarrowfen-sim: the block warned in 1 method call; the first, at "
                               "t = 0: " + warning + "\n");
        }
        std::string header;
        const auto rows = ReadCsv(ReadText(dir / "out" / "run.csv"), &header);
        ASSERT_FALSE(rows.empty());
        EXPECT_NEAR(rows.back()[1], 2.0 * std::exp(-1.6 * rows.back()[0]), 1e-3);
    }
    // Parameter 1 as "[1 0.1]" keeps the results while the later pair is reached.
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--param", "[1 0.1]", "--param", "{'kk'}", "--param", "0.8"});
    const Spawned kept = Spawn(ZYR_DRIVER, args, dir.path(), scratch);
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    const zyr::test::ResultsContent content =
        zyr::test::ReadResultsFile((dir / "out" / "road_model_.results").string(), 12);
    ASSERT_TRUE(content.ok) << content.problem;
    ASSERT_EQ(content.records.size(), 11u);
    EXPECT_NEAR(content.records.back()[1 + 9], 2.0 * std::exp(-1.6 * content.records.back()[0]), 1e-6);
}

// A normal early end is a finished run: exit 0, the block's message on standard error, and
// the outputs of the run replace the earlier ones.
TEST(BlockDriver, NormalEarlyEndIsASuccess)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    ASSERT_EQ(Spawn(ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--output", "out/run.csv"}, dir.path(),
                    scratch)
                  .status,
              0);
    const std::string earlier = ReadText(dir / "out" / "run.csv");
    // A UTF-8 byte-order mark and a quoted header, as spreadsheets write them.
    Write(dir / "in.csv", "\xEF\xBB\xBF\"time\",\"u1\"\r\n0,0\r\n0.5,0\r\n0.5,-1\r\n");
    const Spawned run = Spawn(
        ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--inputs", "in.csv", "--output", "out/run.csv"},
        dir.path(), scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Quarnwell Velkor mexfunction road_model_ terminated normally (but early)\n");
    std::string header;
    const auto rows = ReadCsv(ReadText(dir / "out" / "run.csv"), &header);
    EXPECT_NE(ReadText(dir / "out" / "run.csv"), earlier);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.back()[0], 0.4);
    EXPECT_LT(rows.back()[0], 0.6);
}

// A global parameter that the block parameters set but the global-parameter file does not have
// (a misspelt name) changes nothing of the model: a warning on standard error names it and the
// file's parameters of its kind, and the count of the block's warnings ends standard error. A
// name the file has is set without a word.
TEST(BlockDriver, GlobalParameterMissingFromTheFileIsWarnedOf)
{
    struct Case {
        std::vector<std::string> params;
        double k;  // the decay rate the run shows: 2·kk
        std::string err;
    };
    const std::string warning = "Quarnwell Velkor> the block parameters set the global parameter ";
    const std::string count = "marrowfen-sim: the block warned in 1 method call; the first, at t = 0: ";
    const std::string kkk =
        warning + "'kkk', which the global-parameter file does not have as a number; its numeric parameters are: NN, kk";
    const std::string k =
        warning + "'k', which the global-parameter file does not have as a number; its numeric parameters are: NN, kk";
    const Case cases[] = {
        // Names are found without regard to case, as the model's expressions find them.
        {{"[1 0.1]", "{'KK'}", "0.8"}, 1.6, ""},
        {{"[1 0.1]", "{'kkk'}", "0.8"}, 1.0, "Warning: " + kkk + "\n" + count + kkk + "\n"},
        {{"[1 0.1]", "{'kk';'k'}", "[0.8; 3]", "{'NN'}", "2", "{'folder'}", "'/elsewhere'"},
         1.6,
         "Warning: " + k + "\nWarning: " + warning +
             "'folder', which the global-parameter file does not have as a text; its text parameters are: DIR\n" +
             count + k + "\n"},
    };
    TempDir dir;
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params[1]);
        std::vector<std::string> args = {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1", "--output", "out/run.csv"};
        for (const std::string& param : c.params) args.insert(args.end(), {"--param", param});
        const Spawned run = Spawn(ZYR_DRIVER, args, dir.path(), scratch);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.err);
        std::string header;
        const auto rows = ReadCsv(ReadText(dir / "out" / "run.csv"), &header);
        ASSERT_FALSE(rows.empty());
        EXPECT_NEAR(rows.back()[1], 2.0 * std::exp(-c.k * rows.back()[0]), 1e-3);
    }
}

// The README's example of the block parameters, as written there: kk = 0.8 makes the decay rate
// k = 2·kk = 1.6 1/s, so y0 = 2 exp(-1.6 t); the same run with the parameter file's kk = 0.5
// decays at 1 1/s.
TEST(BlockDriver, ReadmeParameterExampleTakesEffect)
{
    const std::pair<std::vector<std::string>, double> cases[] = {
        {{"--param", "[1 0.1]", "--param", "{'kk'}", "--param", "0.8"}, 1.6},
        {{"--param", "[1 0.1]"}, 1.0},
    };
    TempDir dir;
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    for (const auto& [params, k] : cases) {
        SCOPED_TRACE(k);
        std::vector<std::string> args = {"--block",  ZYR_ROAD_BLOCK, "--stop-time", "2",     "--reltol", "1e-9",
                                         "--abstol", "1e-11",        "--output",    "out/run.csv"};
        args.insert(args.end(), params.begin(), params.end());
        const Spawned run = Spawn(ZYR_DRIVER, args, dir.path(), scratch);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string header;
        const auto rows = ReadCsv(ReadText(dir / "out" / "run.csv"), &header);
        ASSERT_GE(rows.size(), 20u);
        EXPECT_EQ(rows.back()[0], 2.0);
        for (const auto& row : rows) EXPECT_NEAR(row[1], 2.0 * std::exp(-k * row[0]), 1e-7) << row[0];
    }
}

// The results file holds a record at the first major step at or after each print time
// n·interval, n counted from the start: over 10,000 steps of 0.01 s (ode4) and over output times
// of 0.1 s (ode45), every record lies on the grid n·0.1 (to a rounding) and none is missing, also
// at the stop time.
TEST(BlockDriver, ResultsRecordsStayOnThePrintGrid)
{
    const std::vector<std::vector<std::string>> runs = {
        {"--solver", "ode4", "--fixed-step", "0.01"},
        {"--output-interval", "0.1", "--max-step", "0.1"},
    };
    TempDir dir;
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    for (const auto& options : runs) {
        SCOPED_TRACE(options.front());
        std::vector<std::string> args = {"--block", ZYR_ROAD_BLOCK, "--stop-time", "100", "--param", "[1 0.1]"};
        args.insert(args.end(), options.begin(), options.end());
        const Spawned run = Spawn(ZYR_DRIVER, args, dir.path(), scratch);
        ASSERT_EQ(run.status, 0) << run.err;
        const zyr::test::ResultsContent results =
            zyr::test::ReadResultsFile((dir / "out" / "road_model_.results").string(), 12);
        ASSERT_TRUE(results.ok) << results.problem;
        ASSERT_EQ(results.records.size(), 1001u);
        for (std::size_t n = 0; n < results.records.size(); ++n)
            ASSERT_NEAR(results.records[n][0], 0.1 * static_cast<double>(n), 1e-9) << n;
    }
}

}  // namespace
