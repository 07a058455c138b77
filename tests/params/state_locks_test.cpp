// State locks read from "<base>.lock", and the lock queries.
#include <gtest/gtest.h>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/exit_trap.h"
#include "params/state_locks.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct LockCase {
    std::string text;
    int expected[3];
    const char* error;  // expected error-stream text
};

TEST(StateLocks, FileContents)
{
    const LockCase cases[] = {
        {"1 0 1", {1, 0, 1}, ""},
        {"1\n0\n", {1, 0, 0}, "Cannot read file %s.\nWill assume explicit states 3 to 3 are unlocked.\n"},
        {"0 1 1 1 1 1", {0, 1, 1}, ""},  // more numbers than states: the first ones count
        {"", {0, 0, 0}, "Cannot read file %s.\nWill assume explicit states 1 to 3 are unlocked.\n"},
        {"1 x 1", {1, 0, 0}, "Cannot read file %s.\nWill assume explicit states 2 to 3 are unlocked.\n"},
        {"\x01\xff garbage", {0, 0, 0}, "Cannot read file %s.\nWill assume explicit states 1 to 3 are unlocked.\n"},
        // a number beyond int is no lock flag (a "%d" read wrapped 4294967297 to 1)
        {"1 4294967297 1", {1, 0, 0}, "Cannot read file %s.\nWill assume explicit states 2 to 3 are unlocked.\n"},
        // a line that holds a NUL byte is refused, named with its file and line (the NUL ended the
        // reading without a word of it, or, after the last value, was not seen)
        {std::string("1\n0") + '\0' + " 1\n", {1, 0, 0},
         "Line 2 of file '%s' holds a NUL byte (character code 0), which no line of a text file may hold.\n"
         "Will assume explicit states 2 to 3 are unlocked.\n"},
        {std::string("1 0 1") + '\0' + "\n", {0, 0, 0},
         "Line 1 of file '%s' holds a NUL byte (character code 0), which no line of a text file may hold.\n"
         "Will assume explicit states 1 to 3 are unlocked.\n"},
    };
    zyr::test::TempDir dir("road_locks");
    ASSERT_TRUE(dir.ok());
    const std::string base = dir.file("model");
    for (const LockCase& c : cases) {
        zyr::test::CurrentSystem system(3, 4, 0);
        for (int i = 0; i < 3; ++i) system->lockFlags[i] = 7;  // all replaced or cleared
        WriteFile(base + ".lock", c.text);
        zyr::test::ScopedCapture capture;
        ReadStateLockFile(base.c_str());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(system->lockFlags[i], c.expected[i]) << c.text << " state " << i;
        char expected[512];
        snprintf(expected, sizeof expected, c.error, (base + ".lock").c_str());
        EXPECT_EQ(capture.all(stderr), expected) << c.text;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(IsStateLocked(i), c.expected[i]);
    }
    std::remove((base + ".lock").c_str());
}

TEST(StateLocks, MissingFileKeepsTheLocks)
{
    zyr::test::CurrentSystem system(2, 4, 0);
    system->lockFlags[1] = 1;
    zyr::test::ScopedCapture capture;
    ReadStateLockFile("/nonexistent/dir/model");
    EXPECT_EQ(capture.all(stderr), "Unable to open file /nonexistent/dir/model.lock\n");
    EXPECT_EQ(system->lockFlags[1], 1);
}

// A named pipe in place of the file is not waited on: it is named as such and the states stay
// unlocked as for a missing file.
TEST(StateLocks, APipeIsNamedAndNotWaitedOn)
{
    zyr::test::TempDir dir("road_locks");
    ASSERT_TRUE(dir.ok());
    const std::string base = dir.file("model");
    ASSERT_EQ(mkfifo((base + ".lock").c_str(), 0600), 0);
    zyr::test::CurrentSystem system(2, 4, 0);
    system->lockFlags[1] = 1;
    zyr::test::ScopedCapture capture;
    ReadStateLockFile(base.c_str());
    EXPECT_EQ(capture.all(stderr), "Unable to open file " + base + ".lock: it is a named pipe, not a regular file\n");
    EXPECT_EQ(system->lockFlags[1], 1);
}

TEST(StateLocks, LongBasePathIsOpenedWhole)
{
    zyr::test::TempDir dir("road_locks");
    ASSERT_TRUE(dir.ok());
    std::string deep = dir.path();
    // Nest directories until the path is longer than 600 characters.
    while (deep.size() < 600) {
        deep += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700) == 0 || errno == EEXIST, true);
    }
    const std::string longBase = deep + "/model";
    WriteFile(longBase + ".lock", "1 1");
    zyr::test::CurrentSystem system(2, 4, 0);
    zyr::test::ScopedCapture capture;
    ReadStateLockFile(longBase.c_str());
    EXPECT_EQ(system->lockFlags[0], 1);
    EXPECT_EQ(system->lockFlags[1], 1);
    EXPECT_EQ(capture.all(stderr), "");
}

TEST(StateLocks, QueriesOutsideTheStatesStopTheRun)
{
    zyr::test::CurrentSystem system(3, 4, 0);
    struct {
        int index;
        const char* text;
    } cases[] = {
        {-1,
         "Fatal error in IsStateLocked.\nRequest for status of explicit state number 0.\nTerminating the "
         "simulation.\n\n"},
        {3,
         "Fatal error in IsStateLocked.\nRequest for status of explicit state number 4 but there are 3 "
         "explicit states.\nTerminating the simulation.\n\n"},
        // The ends of int: the number printed is index + 1 without overflow.
        {INT_MAX,
         "Fatal error in IsStateLocked.\nRequest for status of explicit state number 2147483648 but there are 3 "
         "explicit states.\nTerminating the simulation.\n\n"},
        {INT_MIN,
         "Fatal error in IsStateLocked.\nRequest for status of explicit state number -2147483647.\nTerminating "
         "the simulation.\n\n"},
    };
    for (const auto& c : cases) {
        zyr::test::ScopedCapture capture;
        try {
            IsStateLocked(c.index);
            ADD_FAILURE() << "no stop";
        } catch (const zyr::runtime::SimulationExit& stop) {
            EXPECT_EQ(stop.status(), 1);
        }
        EXPECT_EQ(capture.all(stderr), c.text);
    }
}

TEST(StateLocks, SetStateLocks)
{
    zyr::test::CurrentSystem system(3, 4, 0);
    const int flags[4] = {1, 0, 1, 1};
    EXPECT_EQ(SetStateLocks(system.get(), 2, flags), 1);  // too few
    EXPECT_EQ(system->lockFlags[0], 0);
    EXPECT_EQ(SetStateLocks(system.get(), 3, nullptr), 1);
    EXPECT_EQ(SetStateLocks(system.get(), 4, flags), 0);
    EXPECT_EQ(system->lockFlags[0], 1);
    EXPECT_EQ(system->lockFlags[2], 1);
    EXPECT_EQ(SetStateLocks(nullptr, 4, flags), 1);
}

}  // namespace
