// marrowfen-results: results files of every layout printed as CSV, a selection written by the
// block read back, and files or command lines it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "apps/marrowfen-results/results_csv.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/interfaces/simulink/support/block_harness.h"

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
    args.insert(args.begin(), "marrowfen-results");
    args.push_back("--output");
    args.push_back(csv);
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

    // A wrong command line: one line, then where the help is.
    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{}, "marrowfen-results: no results file given"},
        {{file, "--var", "-1"}, "marrowfen-results: --var needs a working-variable index (0, 1, ...), not '-1'"},
        {{file, "--bogus"}, "marrowfen-results: unknown option '--bogus'"},
        {{file, file}, "marrowfen-results: only one results file, not also '" + file + "'"},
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
