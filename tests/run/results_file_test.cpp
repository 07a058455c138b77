// The results file core: selection files, header and records, the size guard and the reading
// of old results, checked with the independent reader of tests/support.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/exit_trap.h"
#include "run/results_file.h"
#include "tests/support/capture_sink.h"
#include "tests/support/results_reader.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::runtime::OldResultsRun;

// Writes in binary mode so every byte lands unchanged, including the NUL byte of one selection
// case below. The temporary stream is flushed and closed at the end of the statement, before any
// reader opens the file.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test its own ResultsStream for n variables and frees it when the scope ends. Copies
// are deleted, so only one owner ever frees the stream. s is null when CreateResultsStream refuses
// n, as the length test below shows.
struct Stream {
    explicit Stream(int n) : s(CreateResultsStream(n)) {}
    ~Stream() { FreeResultsStream(s); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ResultsStream* s;
};

// Writes records at the given times; the working area holds t * 10 + i at variable i.
void WriteRun(ResultsStream* s, const std::string& path, int n, const std::vector<double>& times)
{
    // The file and its header come first: the record writes below go through the descriptor that
    // this call leaves open in the stream.
    zyr::runtime::CreateResultsFileAndHeader(s, path.c_str(), n);
    // Variable i at time t holds t * 10 + i, so a record names its own time and variable. For
    // example, t = 0.5 and n = 4 give 5, 6, 7, 8.
    std::vector<double> w(static_cast<size_t>(n));
    for (double t : times) {
        for (int i = 0; i < n; ++i) w[static_cast<size_t>(i)] = t * 10 + i;
        EXPECT_EQ(zyr::runtime::WriteRecordToFile(s, path.c_str(), t, w.data(), n), 0);
    }
}

struct SelectionCase {
    const char* name;
    const char* file;  // null: no selection file
    int n;
    std::vector<int32_t> indices;  // empty with header N = n
    int expectedHeaderN;
};

TEST(ResultsCore, FilesWithAndWithoutSelection)
{
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string dir = temp.path();
    // A line is one variable's however long it is.
    const std::string longFirstLine = "1" + std::string(3000, ' ') + "\n0\n1\n";
    const SelectionCase cases[] = {
        {"no selection", nullptr, 4, {}, 4},
        {"a first line of 3001 characters", longFirstLine.c_str(), 4, {0, 2}, -2},
        {"0 and 2", "1\n0\n1\n0\n", 4, {0, 2}, -2},
        {"every line 1", "1\n1\n1\n1\n", 4, {}, 4},
        {"longer than n", "0\n1\n0\n0\n1\n1\n1\n1\n", 4, {1}, -1},
        {"short, garbage and negative", "x\n-3\n", 4, {1}, -1},
        {"first integer of the line", "7 0\n0 1\n  0\n1trailing\n", 4, {0, 3}, -2},
        {"none selected", "0\n0\n", 3, {}, 0},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ssf = dir + "/m.ssf";
        std::remove(ssf.c_str());
        if (c.file) WriteText(ssf, c.file);
        Stream stream(c.n);
        const int count = zyr::runtime::ReadSelectionFile(stream.s, ssf.c_str(), c.n);
        // A count equal to n saves every variable, so only a smaller count is a selection.
        const bool selected = count < c.n;
        EXPECT_EQ(count, selected ? static_cast<int>(c.indices.size()) : c.n);
        // The header is two int32 values, plus one int32 index for each selected variable. For "0
        // and 2" that is 8 + 4 * 2 = 16 bytes.
        EXPECT_EQ(stream.s->headerSize, selected ? 8 + 4 * count : 8);
        const std::string path = dir + "/m.results";
        WriteRun(stream.s, path, c.n, {0.0, 0.5, 1.0});
        const zyr::test::ResultsContent r = zyr::test::ReadResultsFile(path, c.n);
        ASSERT_TRUE(r.ok) << r.problem;
        EXPECT_EQ(r.recordCount, 3);
        EXPECT_EQ(r.header, c.expectedHeaderN);
        EXPECT_EQ(r.indices, c.indices);
        ASSERT_EQ(r.records.size(), 3u);
        const std::vector<double> times = {0.0, 0.5, 1.0};
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(r.records[j][0], times[j]);
            // m is the number of values a record holds after its time. With a selection, value v
            // belongs to variable indices[v], not to variable v.
            const size_t m = r.records[j].size() - 1;
            for (size_t v = 0; v < m; ++v) {
                const int variable = selected ? c.indices[v] : static_cast<int>(v);
                EXPECT_EQ(r.records[j][v + 1], times[j] * 10 + variable);
            }
        }
        // A file with a selection ends with one full record at the last time, 1.0, holding all n
        // variables: 10, 11, 12, 13 for n = 4.
        if (selected) {
            ASSERT_EQ(r.trailing.size(), static_cast<size_t>(c.n + 1));
            EXPECT_EQ(r.trailing[0], 1.0);
            for (int i = 0; i < c.n; ++i) EXPECT_EQ(r.trailing[static_cast<size_t>(i + 1)], 10.0 + i);
        }
    }
}

// A selection file that cannot be read as one, or a line whose integer is beyond the range of
// int, stops the run with a message that names the file (and the line): it would otherwise save
// every variable, none, or variables the user did not select.
TEST(ResultsCore, SelectionFilesThatCannotBeReadStopTheRun)
{
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string ssf = temp.file("m.ssf");
    // Each case builds its bad file with make and names the exact message it expects on stderr.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string message;
    };
    // The two integer cases sit just past the int32 limits on each side. The directory and
    // named-pipe cases are refused by their file type, with no line read.
    const Case cases[] = {
        {"2^32", [&] { WriteText(ssf, "1\n4294967296\n1\n"); },
         "The selection file " + ssf + ", line 2: the integer 4294967296 is out of range.\n"},
        {"below the range of int", [&] { WriteText(ssf, "0\n0\n  -2147483649 1\n"); },
         "The selection file " + ssf + ", line 3: the integer -2147483649 is out of range.\n"},
        {"a directory", [&] { std::filesystem::create_directory(ssf); },
         "The selection file " + ssf + " cannot be read: it is a directory.\n"},
        {"a named pipe without a writer", [&] { ASSERT_EQ(mkfifo(ssf.c_str(), 0600), 0); },
         "The selection file " + ssf + " cannot be read: it is a named pipe, not a regular file.\n"},
        // a line that holds a NUL byte (read as a C string, "<NUL>1" was no flag, unsaid)
        {"a NUL byte", [&] { WriteText(ssf, std::string("1\n") + '\0' + "1\n1\n"); },
         "Line 2 of file '" + ssf + "' holds a NUL byte (character code 0), which no line of a text file may hold.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all rather than remove, because the previous case may have left a directory at
        // this path.
        std::filesystem::remove_all(ssf);
        c.make();
        Stream stream(4);
        zyr::test::ScopedCapture capture;
        // -1 stays only if no SimulationExit reaches the catch. Each case here expects status 1.
        int status = -1;
        try {
            zyr::runtime::ReadSelectionFile(stream.s, ssf.c_str(), 4);
        } catch (const zyr::runtime::SimulationExit& stop) {
            status = stop.status();
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(capture.all(stderr), c.message);
    }
    // The largest and smallest ints are read.
    std::filesystem::remove_all(ssf);
    // INT_MAX and INT_MIN are both nonzero, so both select their variables and the trailing 0 does
    // not: the count is 2.
    WriteText(ssf, "2147483647\n-2147483648\n0\n");
    Stream stream(3);
    EXPECT_EQ(zyr::runtime::ReadSelectionFile(stream.s, ssf.c_str(), 3), 2);
}

// The results file is its owner's alone (0600) under any umask that allows that much (here set
// for the test and put back after it).
TEST(ResultsCore, FileIsTheOwnersAlone)
{
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string path = temp.file("m.results");
    // Each umask, from none to one that takes every group and other bit, must still give mode
    // 0600.
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0600}, {077, 0600}, {000, 0600}}) {
        SCOPED_TRACE(mask);
        std::remove(path.c_str());
        // The umask is set before the file is created and restored right after the run, so later
        // tests create files under the old mask.
        const mode_t before = umask(mask);
        Stream stream(2);
        // A null path means no selection. Every stream here reads its selection before its header
        // is written.
        zyr::runtime::ReadSelectionFile(stream.s, nullptr, 2);
        WriteRun(stream.s, path, 2, {0.0});
        umask(before);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Only the permission bits are compared; the file-type bits of st_mode are masked off.
        EXPECT_EQ(st.st_mode & 0777, mode);
    }
}

TEST(ResultsCore, ExactSizesOfTheDocumentedLayouts)
{
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string dir = temp.path();
    const std::string path = dir + "/m.results";
    {
        Stream stream(4);
        zyr::runtime::ReadSelectionFile(stream.s, nullptr, 4);
        WriteRun(stream.s, path, 4, {0, 1, 2});
        struct stat st;
        stat(path.c_str(), &st);
        // An 8-byte header, then 3 records of time plus 4 variables: 3 * 5 * 8 = 120 bytes, 128 in
        // all.
        EXPECT_EQ(st.st_size, 8 + 3 * 5 * 8);
    }
    {
        WriteText(dir + "/m.ssf", "1\n0\n1\n0\n");
        Stream stream(4);
        zyr::runtime::ReadSelectionFile(stream.s, (dir + "/m.ssf").c_str(), 4);
        WriteRun(stream.s, path, 4, {0, 1});
        struct stat st;
        stat(path.c_str(), &st);
        // A 16-byte header (two counts and the indices 0 and 2), then 2 records of time plus 2
        // selected variables (48 bytes), then the trailing full record of 5 doubles (40 bytes):
        // 104 in all.
        EXPECT_EQ(st.st_size, 16 + 2 * 3 * 8 + 5 * 8);
    }
}

// Writes an old run and returns its path; the selection of the writing run is `ssf`.
std::string OldRun(const std::string& dir, const char* ssf, int n, const std::vector<double>& times)
{
    // Removing old.ssf makes the writing run save every variable, since a missing selection file
    // selects all. The same path is read either way.
    if (ssf)
        WriteText(dir + "/old.ssf", ssf);
    else
        std::remove((dir + "/old.ssf").c_str());
    Stream stream(n);
    zyr::runtime::ReadSelectionFile(stream.s, (dir + "/old.ssf").c_str(), n);
    const std::string path = dir + "/old.results";
    WriteRun(stream.s, path, n, times);
    return path;
}

TEST(ResultsCore, ContinuationReadsTheLastStateAndAppends)
{
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string dir = temp.path();
    for (const char* ssf : {static_cast<const char*>(nullptr), "1\n0\n1\n0\n"}) {
        SCOPED_TRACE(ssf ? "selection" : "all");
        const std::string path = OldRun(dir, ssf, 4, {0, 1, 2});
        Stream stream(4);
        // The present run reads the same selection as the run that wrote the file, so the
        // continuation accepts the file.
        const int count = zyr::runtime::ReadSelectionFile(stream.s, (dir + "/old.ssf").c_str(), 4);
        std::vector<double> w(4, -1.0);
        double restart = 0;
        zyr::test::ScopedCapture capture;
        zyr::test::CurrentSystem system;
        // The fields are the path, n, whether this is a continuation, whether results are saved,
        // and the final time. These meanings follow from how the next test uses them.
        const OldResultsRun run{path.c_str(), 4, true, true, 10.0};
        // The return of 1 means old values were read: the restart time is the last record's time,
        // 2, and the working area gets its values 20 to 23. With a selection, those come from the
        // trailing full record.
        EXPECT_EQ(zyr::runtime::ReadOldResultsFile(stream.s, run, w.data(), &restart), 1);
        EXPECT_EQ(restart, 2.0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w[static_cast<size_t>(i)], 20.0 + i);
        EXPECT_EQ(stream.s->recordCount, 3);
        // Only the counted records add to doublesWritten, not the trailing one. With the selection
        // that is 3 * 3 = 9; without it, 3 * 5 = 15.
        EXPECT_EQ(stream.s->doublesWritten, 3 * (count + 1));
        ASSERT_GE(stream.s->file, 0);  // stays open for appending
        for (int i = 0; i < 4; ++i) w[static_cast<size_t>(i)] = 30.0 + i;
        // The new record at 3.0 is appended after the three old ones. The reader then finds four
        // records, still in time order.
        zyr::runtime::WriteRecordToFile(stream.s, path.c_str(), 3.0, w.data(), 4);
        const zyr::test::ResultsContent r = zyr::test::ReadResultsFile(path, 4);
        ASSERT_TRUE(r.ok) << r.problem;
        ASSERT_EQ(r.records.size(), 4u);
        EXPECT_EQ(r.records[3][0], 3.0);
        EXPECT_EQ(r.records[2][0], 2.0);
        EXPECT_EQ(capture.all(), "");
    }
}

TEST(ResultsCore, OldFinalValuesAndEmptyInterval)
{
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string dir = temp.path();
    // The old file holds times 0 and 5 for two variables; its last record is 50, 51.
    const std::string path = OldRun(dir, nullptr, 2, {0, 5});
    zyr::test::CurrentSystem system;
    {
        Stream stream(2);
        zyr::runtime::ReadSelectionFile(stream.s, nullptr, 2);
        std::vector<double> w(2, 0.0);
        double restart = -7;
        const OldResultsRun run{path.c_str(), 2, false, true, 1.0};
        EXPECT_EQ(zyr::runtime::ReadOldResultsFile(stream.s, run, w.data(), &restart), 1);
        // Not a continuation: the old values are taken, but the restart time keeps its -7.
        EXPECT_EQ(restart, -7);  // only a continuation takes the time
        EXPECT_EQ(w[1], 51.0);
        EXPECT_EQ(stream.s->file, -1);  // closed
        // No records are counted here, because the file was closed rather than kept open for
        // appending.
        EXPECT_EQ(stream.s->recordCount, 0);
    }
    {
        Stream stream(2);
        zyr::runtime::ReadSelectionFile(stream.s, nullptr, 2);
        std::vector<double> w(2, 0.0);
        double restart = 0;
        zyr::test::ScopedCapture capture;
        // A continuation with results off, whose final time of 5 equals the last old time of 5.
        // The run goes on with a warning instead of stopping.
        const OldResultsRun run{path.c_str(), 2, true, false, 5.0};
        EXPECT_EQ(zyr::runtime::ReadOldResultsFile(stream.s, run, w.data(), &restart), 1);
        EXPECT_EQ(capture.all(stderr),
                  "\nWarning: continuation run with empty time interval\nstart time = 5 s\nfinal time = 5 s\n");
        EXPECT_EQ(stream.s->file, -1);  // results off: closed
    }
}

// Old files that are absent, truncated or lie about their counts.
struct BadOldCase {
    // The case name appears only in the trace.
    const char* name;
    std::vector<unsigned char> bytes;  // the whole old file; empty = no file
    const char* ssf;                   // the present selection
    // -1 also means no SimulationExit was thrown; that applies only to the absent file.
    int expectedStatus;                // -1: returns 0, 1: the run stops
    const char* message;
};

// Builds a file image from raw int32 values followed by raw doubles, in this machine's byte order.
// Header and record fields can then be set to any value, including counts the writer would never
// produce.
std::vector<unsigned char> Bytes(std::initializer_list<int32_t> ints, std::initializer_list<double> doubles = {})
{
    std::vector<unsigned char> b;
    for (int32_t v : ints) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        b.insert(b.end(), p, p + 4);
    }
    for (double v : doubles) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        b.insert(b.end(), p, p + 8);
    }
    return b;
}

TEST(ResultsCore, BadOldFiles)
{
    // The message that names the file depends on the temporary path, so this sentinel is compared
    // by pointer below and the real text is built there.
    static const char kCut[] = "<cut>";  // the message that names the file, made below
    const char* changed = "\nNumber of variables to be saved has changed,\ncannot perform continuation run.\n";
    const char* different =
        "\nVariables to be saved are not the same as in the\nprevious run: cannot perform continuation run.\n";
    // In "truncated record", a count of 2 needs 2 * 3 = 6 doubles and only 5 follow. In "truncated
    // trailing record", one selected record of 2 doubles is followed by only 2 of the 3 doubles
    // the trailing full record needs. In "other selection", the old file saved variable 1 while
    // the present selection is variable 0.
    const BadOldCase cases[] = {
        {"absent", {}, nullptr, -1, ""},
        {"empty", {0x00}, nullptr, 1, changed},
        {"no records", Bytes({0, 2}), nullptr, 1, changed},
        {"negative count", Bytes({-5, 2}), nullptr, 1, changed},
        {"other variable count", Bytes({1, 3}, {0, 1, 2, 3}), nullptr, 1, changed},
        {"selection against all", Bytes({1, -1, 0}, {0, 1}), nullptr, 1, changed},
        {"most negative count", Bytes({1, INT32_MIN}), "1\n0\n", 1, changed},
        {"other selection", Bytes({1, -1, 1}, {0, 1, 0, 1, 2}), "1\n0\n", 1, different},
        {"index outside", Bytes({1, -1, 900}, {0, 1, 0, 1, 2}), "1\n0\n", 1, different},
        // A file that ends before the record its count names stops the continuation (taken for
        // a missing file, it would be recreated empty); the message names the file.
        {"truncated record", Bytes({2, 2}, {0, 1, 2, 3, 4}), nullptr, 1, kCut},
        {"count larger than the file", Bytes({1000000, 2}, {0, 1, 2}), nullptr, 1, kCut},
        {"huge count", Bytes({INT32_MAX, 2}, {0, 1, 2}), nullptr, 1, kCut},
        {"truncated trailing record", Bytes({1, -1, 0}, {0, 1, 0, 1}), "1\n0\n", 1, kCut},
        {"truncated index list", Bytes({1, -1}), "1\n0\n", 1, kCut},
    };
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string dir = temp.path();
    const std::string path = dir + "/bad.results";
    for (const BadOldCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        // An empty byte list writes no file at all, which is the absent case.
        if (!c.bytes.empty()) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        if (c.ssf) WriteText(dir + "/bad.ssf", c.ssf);
        Stream stream(2);
        // The temporary string lives until the end of this statement, so its c_str stays valid for
        // the call.
        zyr::runtime::ReadSelectionFile(stream.s, c.ssf ? (dir + "/bad.ssf").c_str() : nullptr, 2);
        zyr::test::CurrentSystem system;
        std::vector<double> w = {-1.0, -2.0};
        double restart = -3;
        zyr::test::ScopedCapture capture;
        int status = -1;
        try {
            const OldResultsRun run{path.c_str(), 2, true, true, 10.0};
            // The expected 0 is checked only when the call returns, which is the absent case;
            // every other case stops the run.
            EXPECT_EQ(zyr::runtime::ReadOldResultsFile(stream.s, run, w.data(), &restart), 0);
        } catch (const zyr::runtime::SimulationExit& stop) {
            status = stop.status();
        }
        EXPECT_EQ(status, c.expectedStatus);
        if (c.message == kCut)
            EXPECT_EQ(capture.all(stderr),
                      "\nThe results file " + path + " ends before its last record,\ncannot perform continuation run.\n");
        else
            EXPECT_EQ(capture.all(stderr), c.message);
        // Nothing of a bad file reaches the working area.
        EXPECT_EQ(w[0], -1.0);
        EXPECT_EQ(w[1], -2.0);
        EXPECT_EQ(restart, -3);
        // After each bad file, the stream is left without an open descriptor.
        EXPECT_EQ(stream.s->file, -1);
    }
}

// The stream's buffers hold 2 n + 2 and 10 n + 10 doubles, indexed with ints: a count whose
// 10 n + 10 passes INT_MAX (n above 214748363) is refused with a message before anything is
// allocated.
TEST(ResultsCore, StreamLengthsBeyondAnIntAreRefused)
{
    zyr::test::ScopedCapture capture;
    // 214748364 is the smallest refused count: 10 * 214748364 + 10 = 2147483650 passes INT_MAX,
    // while 214748363 gives 2147483640, which fits.
    for (int n : {214748364, 1073741823, 2147483647}) {
        Stream stream(n);
        EXPECT_EQ(stream.s, nullptr) << n;
    }
    EXPECT_EQ(capture.all(stderr),
              "\nThe results of 214748364 variables are refused: their buffers cannot be indexed with an int.\n"
              "\nThe results of 1073741823 variables are refused: their buffers cannot be indexed with an int.\n"
              "\nThe results of 2147483647 variables are refused: their buffers cannot be indexed with an int.\n");
    Stream small(3);
    ASSERT_NE(small.s, nullptr);
    // 10 * 3 + 10 = 40 doubles for the slave buffer of three variables.
    EXPECT_EQ(small.s->slaveCapacity, 40);
    EXPECT_EQ(small.s->variableCount, 3);
}

TEST(ResultsCore, SizeGuardCountsInSixtyFourBits)
{
    zyr::test::TempDir temp("road_results");
    ASSERT_TRUE(temp.ok());
    const std::string dir = temp.path();
    const std::string path = dir + "/big.results";
    zyr::test::CurrentSystem system;
    Stream stream(4);
    zyr::runtime::ReadSelectionFile(stream.s, nullptr, 4);
    zyr::runtime::CreateResultsFileAndHeader(stream.s, path.c_str(), 4);
    const double w[4] = {1, 2, 3, 4};
    // Just below the limit the record is written (at an offset near 2 GB, a sparse file).
    stream.s->doublesWritten = (zyr::runtime::kResultsFileLimit - 8) / 8 - 5 - 5 - 4 - 1;
    zyr::test::ScopedCapture capture;
    EXPECT_EQ(zyr::runtime::WriteRecordToFile(stream.s, path.c_str(), 0.5, w, 4), 0);
    EXPECT_EQ(capture.all(), "");
    // The next one would cross it: the sum exceeds 2^31, which 32-bit arithmetic would wrap.
    EXPECT_EQ(zyr::runtime::WriteRecordToFile(stream.s, path.c_str(), 1.0, w, 4), 1);
    EXPECT_EQ(capture.all(stderr),
              "The result file has reached the 2 Gigabytes limit\nand simulation results are no longer being "
              "stored.\nTo avoid this problem, reduce the number of saved variables\nor increase the print "
              "interval.\n\n");
    // Once the limit is reached, the file is closed, and only the first record counts.
    EXPECT_EQ(stream.s->file, -1);
    EXPECT_EQ(stream.s->recordCount, 1);
    // Removed at once, because the record near the 2 GB offset makes the file large.
    std::remove(path.c_str());
}

TEST(ResultsCore, UnwritablePathIsFatal)
{
    zyr::test::CurrentSystem system;
    Stream stream(2);
    zyr::runtime::ReadSelectionFile(stream.s, nullptr, 2);
    zyr::test::ScopedCapture capture;
    // A path whose directory does not exist cannot be opened, and that stops the run.
    EXPECT_THROW(zyr::runtime::CreateResultsFileAndHeader(stream.s, "/nonexistent/dir/x.results", 2),
                 zyr::runtime::SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Cannot open results file '/nonexistent/dir/x.results'\n");
}

TEST(ResultsCore, WriteFailuresNameTheFileAndTheCause)
{
    // /dev/full opens for writing and fails every write, as a full disk does.
    const int probe = open("/dev/full", O_RDWR);
    // Without /dev/full, the write failures cannot be produced here, so the test is skipped.
    if (probe < 0) GTEST_SKIP() << "no /dev/full here";
    close(probe);
    zyr::test::CurrentSystem system;
    Stream stream(2);
    zyr::runtime::ReadSelectionFile(stream.s, nullptr, 2);
    zyr::test::ScopedCapture capture;
    // The header quotes the path with apostrophes.
    EXPECT_THROW(zyr::runtime::CreateResultsFileAndHeader(stream.s, "/dev/full", 2), zyr::runtime::SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Cannot write to file '/dev/full': No space left on device\n");
    // A record opens the quote with a backquote.
    capture.clear();
    // The failed header write leaves the descriptor open, so a record write can be tried on it
    // next.
    ASSERT_GE(stream.s->file, 0);
    const double w[2] = {1, 2};
    EXPECT_THROW(zyr::runtime::WriteRecordToFile(stream.s, "/dev/full", 0.5, w, 2), zyr::runtime::SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Cannot write to file `/dev/full': No space left on device\n");
}

}  // namespace
