// marrowfen-results: results files of every layout printed as CSV, a selection written by the
// block read back, files or command lines it refuses, and outputs it cannot write or writes
// through links, into a pipe or a device.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/marrowfen-results/results_csv.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/interfaces/simulink/support/block_harness.h"
#include "tests/support/road_work.h"

namespace {

using namespace zyr::test::block;

// Bytes of a results file, written field by field.
class Bytes {
public:
    Bytes& i32(int32_t v) { return put(&v, 4); }
    Bytes& f64(double v) { return put(&v, 8); }
    void write(const fs::path& path) const
    {
        std::ofstream(path, std::ios::binary).write(data_.data(), static_cast<std::streamsize>(data_.size()));
    }

private:
    Bytes& put(const void* p, size_t n)
    {
        data_.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string data_;
};

struct Result {
    int status;
    std::string csv;
    std::string err;
};

Result RunReader(const RunDir& dir, std::vector<std::string> args)
{
    const std::string csv = (dir / "out.csv").string();
    // The output first, so that the arguments of a case may end with "--" and a name.
    args.insert(args.begin(), {"marrowfen-results", "--output", csv});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::remove(csv.c_str());
    testing::internal::CaptureStderr();
    const int status = zyr::apps::RunMarrowfenResults(static_cast<int>(args.size()), argv.data());
    return {status, ReadText(csv), testing::internal::GetCapturedStderr()};
}

TEST(BlockResultsReader, EveryLayoutPrintsAsCsv)
{
    RunDir dir;
    const std::string file = (dir / "r.results").string();
    // All of n = 2 working variables.
    Bytes().i32(2).i32(2).f64(0).f64(1.5).f64(-2).f64(0.1).f64(1.25).f64(1e-300).write(file);
    Result r = RunReader(dir, {file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.csv, "time,w[0],w[1]\n0,1.5,-2\n0.10000000000000001,1.25,1e-300\n");
    r = RunReader(dir, {file, "--var", "1"});
    EXPECT_EQ(r.csv, "time,w[1]\n0,-2\n0.10000000000000001,1e-300\n");

    // A selection of 2 of n = 3, with the trailing full record.
    Bytes().i32(1).i32(-2).i32(0).i32(2).f64(0.5).f64(7).f64(9).f64(0.5).f64(7).f64(8).f64(9).write(file);
    r = RunReader(dir, {file});
    EXPECT_EQ(r.csv, "time,w[0],w[2]\n0.5,7,9\n");
    r = RunReader(dir, {"--var=2", file});
    EXPECT_EQ(r.csv, "time,w[2]\n0.5,9\n");

    // A selection of none, and a model without working variables: the time alone.
    Bytes().i32(1).i32(0).f64(0.5).f64(0.5).f64(3).write(file);
    EXPECT_EQ(RunReader(dir, {file}).csv, "time\n0.5\n");
    Bytes().i32(2).i32(0).f64(0.5).f64(0.75).write(file);
    EXPECT_EQ(RunReader(dir, {file}).csv, "time\n0.5\n0.75\n");
    // A selection header before its first record.
    Bytes().i32(0).i32(-1).i32(4).write(file);
    EXPECT_EQ(RunReader(dir, {file}).csv, "time,w[4]\n");
}

TEST(BlockResultsReader, DamagedFilesAndWrongCommandLinesAreRefused)
{
    RunDir dir;
    const std::string file = (dir / "r.results").string();
    const std::pair<Bytes, std::string> damaged[] = {
        {Bytes().i32(1), "the file is shorter than its header"},
        {Bytes().i32(-1).i32(2), "the record count -1 is negative"},
        {Bytes().i32(3).i32(2).f64(0).f64(1).f64(2), "the file is shorter than its 3 records"},
        {Bytes().i32(1).i32(-1).i32(0).f64(0).f64(1), "the trailing full record is missing"},
        {Bytes().i32(0).i32(-2).i32(3).i32(1), "saved variable 2 has the index 1, out of order"},
        {Bytes().i32(0).i32(-1).i32(5).f64(0).f64(1), "saved variable 1 has the index 5, out of order or beyond"},
        {Bytes().i32(0).i32(-2147483647), "the file is shorter than its 0 records"},
        {Bytes().i32(2147483647).i32(2147483647), "the file is shorter than its 2147483647 records"},
        // No record of so many values fits in a results file (2^31 bytes), even with none written.
        {Bytes().i32(0).i32(2147483647),
         "the variable count 2147483647 cannot be right: the header and one record of 1 + 2147483647 values take "
         "17179869192 bytes, more than a results file holds (2147483648 bytes)\n"},
        {Bytes().i32(0).i32(268435455),
         "the variable count 268435455 cannot be right: the header and one record of 1 + 268435455 values take "
         "2147483656 bytes, more than a results file holds (2147483648 bytes)\n"},
        // A file whose length does not fit its header: a record more than it counts (as a run
        // leaves it between writing a record and counting it), trailing bytes, a changed count
        // of variables. The message says what the header says and what the file holds.
        {Bytes().i32(1).i32(1).f64(0).f64(1).f64(9),
         "the file is longer than its 1 records: the header says 1 records of 1 + 1 values (24 bytes with the "
         "header), the file holds 32 bytes, 8 bytes more\n"},
        {Bytes().i32(1).i32(1).f64(0).f64(1).f64(0.1).f64(2),
         "the file is longer than its 1 records: the header says 1 records of 1 + 1 values (24 bytes with the "
         "header), the file holds 40 bytes, 1 whole record more\n"},
        {Bytes().i32(1).i32(1).f64(0).f64(1).f64(0.1).f64(2).f64(0.2).f64(3).f64(4),
         "the file is longer than its 1 records: the header says 1 records of 1 + 1 values (24 bytes with the "
         "header), the file holds 64 bytes, 2 whole records and 8 bytes more\n"},
        {Bytes().i32(2).i32(2).f64(0).f64(1).f64(2).f64(3).f64(0.1).f64(4).f64(5).f64(6),
         "the file is longer than its 2 records: the header says 2 records of 1 + 2 values (56 bytes with the "
         "header), the file holds 72 bytes, 16 bytes more (2 records of 1 + 3 values would fill it)\n"},
        {Bytes().i32(2).i32(2).f64(0).f64(1).f64(0.1).f64(2),
         "the file is shorter than its 2 records: the header says 2 records of 1 + 2 values (56 bytes with the "
         "header), the file holds 40 bytes"},
        // With a selection: the full record at the end must repeat the last record counted.
        {Bytes().i32(1).i32(-1).i32(0).f64(0).f64(5).f64(0.1).f64(6).f64(0.1).f64(6).f64(7),
         "the file does not match its header: the header says 1 records of 1 + 1 values and a full record of the "
         "last at the end, but the 68-byte file ends with a record that does not repeat the last one (its time is "
         "0.10000000000000001, the last record's 0)\n"},
        {Bytes().i32(1).i32(-1).i32(1).f64(0).f64(5).f64(0).f64(5).f64(7),
         "the file does not match its header: the header says 1 records of 1 + 1 values"},
        {Bytes().i32(0).i32(-1).i32(0).f64(0).f64(5).f64(0).f64(5).f64(7),
         "the file is longer than its 0 records: the header says 0 records of 1 + 1 values (12 bytes with the "
         "header), the file holds 52 bytes"},
        {Bytes().i32(1).i32(0).f64(0.5).f64(0.75), "the file does not match its header: the header says 1 records"},
        // A count that cannot be right for the file: the full record of a selection of none with
        // the time alone (a selection saves fewer than all); a file of 1 record of 1 + 3 values
        // whose count was set to -1; files of 2 records of 1 + 2 values and of 1 + 0 values whose
        // count was set to 0 (their values would be read as times that go back).
        {Bytes().i32(1).i32(0).f64(0.5).f64(0.5),
         "the trailing full record holds 0 values after the time, but a selection of 0 working variables leaves "
         "out at least one"},
        {Bytes().i32(2).i32(-1).i32(0).f64(0).f64(1).f64(0.5).f64(2).f64(0.5).f64(2),
         "the trailing full record holds 1 values after the time, but a selection of 1 working variables"},
        {Bytes().i32(1).i32(-1).f64(0).f64(1).f64(2).f64(3),
         "the variable count -1 cannot be right for the file's 40 bytes"},
        {Bytes().i32(2).i32(0).f64(1).f64(0.5).f64(0.5).f64(2).f64(3).f64(4),
         "the header says that the 2 records hold the time alone (variable count 0), but record 2 would hold the "
         "time 0.5 after 1"},
        {Bytes().i32(3).i32(0).f64(0).f64(0.25).f64(-1),
         "the header says that the 3 records hold the time alone (variable count 0), but record 3 would hold the "
         "time -1 after 0.25"},
    };
    for (const auto& [bytes, message] : damaged) {
        SCOPED_TRACE(message);
        bytes.write(file);
        const Result r = RunReader(dir, {file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("marrowfen-results: " + file + ": " + message, 0), 0u) << r.err;
    }
    Bytes().i32(1).i32(1).f64(0).f64(1).write(file);
    Result r = RunReader(dir, {file, "--var", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marrowfen-results: " + file + ": working variable 3 is not saved in the file\n");
    r = RunReader(dir, {(dir / "none.results").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marrowfen-results: cannot open " + (dir / "none.results").string() + "\n");

    // After "--" an argument that starts with '-' is the results file.
    r = RunReader(dir, {"--", "-none.results"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marrowfen-results: cannot open -none.results\n");
    Bytes().i32(1).i32(1).f64(0).f64(1).write(file);
    r = RunReader(dir, {"--var", "0", "--", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.csv, "time,w[0]\n0,1\n");

    // A wrong command line: one line, then where the help is.
    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{}, "marrowfen-results: no results file given"},
        {{file, "--var", "-1"}, "marrowfen-results: --var needs a working-variable index (0, 1, ...), not '-1'"},
        {{file, "--bogus"}, "marrowfen-results: unknown option '--bogus'"},
        {{file, file}, "marrowfen-results: only one results file, not also '" + file + "'"},
        {{file, "--output", ""}, "marrowfen-results: option --output needs a path, not an empty text"},
        {{"--output=", file}, "marrowfen-results: option --output needs a path, not an empty text"},
        {{"--", file, "--", "-x"}, "marrowfen-results: only one results file, not also '--'"},
    };
    for (const auto& [args, message] : usage) {
        SCOPED_TRACE(message);
        const Result u = RunReader(dir, args);
        EXPECT_EQ(u.status, 2);
        EXPECT_EQ(u.err, message + "\nTry 'marrowfen-results --help' for more information.\n");
    }
}

// A results file is read at the positions of its records: a directory and a named pipe are refused
// at once with 1 and what they are. A program that opened the pipe as a file would wait for a
// writer, deaf to signals, until the bound of the test killed it.
TEST(BlockResultsReader, DirectoryOrNamedPipeIsRefusedAtOnce)
{
    RunDir dir;
    const std::filesystem::path folder = dir / "folder.results";
    std::filesystem::create_directory(folder);
    const std::filesystem::path pipe = dir / "pipe.results";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {folder, folder.string() + " is a directory, not a results file\n"},
        {pipe, pipe.string() + " is not a regular file: a results file is read at the positions of its records\n"},
    };
    zyr::test::TempDir scratch("results_reader");
    ASSERT_TRUE(scratch.ok());
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.string());
        const auto started = zyr::test::StartProgram(ZYR_RESULTS_APP, {path.string()}, scratch.fsPath(), scratch.fsPath());
        const zyr::test::Spawned run = zyr::test::FinishWithin(started, 30);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "marrowfen-results: " + message);
        EXPECT_EQ(run.out, "");
    }
}

// A CSV that standard output cannot take fails the program: a full device (1), a pipe whose
// reader went away (SIGPIPE, which stops it as the other signals do: 141), standard output
// closed (1).
TEST(BlockResultsReader, StandardOutputThatCannotTakeTheCsvFailsTheProgram)
{
    RunDir dir;
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    const std::string file = (dir / "r.results").string();
    Bytes().i32(2).i32(2).f64(0).f64(1.5).f64(-2).f64(0.1).f64(1.25).f64(1e-300).write(file);
    struct Case {
        const char* name;
        std::function<int()> open;  // the program's standard output, or zyr::test::kClosedOutput
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"full device", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }, 1,
         "marrowfen-results: cannot write the CSV to standard output: No space left on device\n"},
        {"pipe without a reader",
         [] {
             int ends[2] = {-1, -1};
             if (pipe2(ends, O_CLOEXEC) != 0) return -1;
             close(ends[0]);
             return ends[1];
         },
         141, "marrowfen-results: stopped by SIGPIPE\n"},
        {"closed", [] { return zyr::test::kClosedOutput; }, 1,
         "marrowfen-results: cannot write the CSV to standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int output = c.open();
        ASSERT_TRUE(output >= 0 || output == zyr::test::kClosedOutput);
        const zyr::test::Started started =
            zyr::test::StartProgram(ZYR_RESULTS_APP, {file, "--var", "1"}, dir.path(), scratch, "", output);
        if (output >= 0) close(output);
        const zyr::test::Spawned ended = zyr::test::FinishProgram(started);
        EXPECT_EQ(ended.signal, 0);
        EXPECT_EQ(ended.status, c.status) << ended.err;
        EXPECT_EQ(ended.err, c.err);
    }
}

// A signal stops the program also while it names the columns of a header of many variables
// (here the most that a results file can hold one record of: 268435454).
TEST(BlockResultsReader, SignalStopsTheColumnNames)
{
    RunDir dir;
    const fs::path scratch = dir / "spawn";
    fs::create_directory(scratch);
    const std::string file = (dir / "r.results").string();
    Bytes().i32(0).i32(268435454).write(file);
    // Started with the signal blocked until the program handles signals: it is not lost.
    const zyr::test::Started started =
        zyr::test::StartProgram(ZYR_RESULTS_APP, {file, "--output", "/dev/null"}, dir.path(), scratch, "", -1, true);
    ASSERT_GT(started.pid, 0);
    kill(started.pid, SIGTERM);
    const zyr::test::Spawned ended = zyr::test::FinishWithin(started, 120);
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 128 + SIGTERM);
    EXPECT_EQ(ended.err, "marrowfen-results: stopped by SIGTERM\n");
}

class ResultsWork : public zyr::test::RoadWork {};

TEST_F(ResultsWork, OutputIsWrittenThroughLinksIntoPipesAndDevices)
{
    CheckOutputTargets(ZYR_RESULTS_APP, {(work_ / "road_model_.results").string()});
}

// A saved-variable selection (.ssf) makes the block write x and y0 only; the reader prints them.
TEST(BlockResultsReader, SelectionWrittenByTheBlockReadsBack)
{
    Harness h({"[1 0.1]"});
    h.dir.write("road_model_.ssf", "1\n0\n0\n0\n0\n0\n0\n0\n0\n1\n0\n0\n");
    testing::internal::CaptureStdout();
    h.Start();
    h.Outputs(0.0, true);
    for (double t : {0.05, 0.1, 0.2}) {
        h.x[0] = std::exp(-t);
        h.Derivatives();
        h.Outputs(t, true);
    }
    h.Terminate();
    testing::internal::GetCapturedStdout();
    const Result r = RunReader(h.dir, {(h.dir / "road_model_.results").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "time,w[0],w[9]\n0,1,2\n0.10000000000000001,%.17g,%.17g\n0.20000000000000001,%.17g,%.17g\n",
                  std::exp(-0.1), 2.0 * std::exp(-0.1), std::exp(-0.2), 2.0 * std::exp(-0.2));
    EXPECT_EQ(r.csv, expected);
}

}  // namespace
