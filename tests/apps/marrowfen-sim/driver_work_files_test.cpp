// The driver's files in its work directory at the edges: the copy of the shipped data into the
// default out/ when files cannot grow, a work directory renamed while a run goes on, and one so
// deep that the paths of its files pass the system's limit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_limit.h"
#include "tests/support/road_work.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

using zyr::test::FileLimit;
using zyr::test::ReadFileText;
using zyr::test::Spawned;
using zyr::test::RoadWork;
using zyr::test::TempDir;

// The regular files below `dir` by their path relative to it, and their bytes.
std::map<std::string, std::string> Tree(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (fs::is_regular_file(fs::symlink_status(entry.path())))
            files[entry.path().lexically_relative(dir).string()] = ReadFileText(entry.path());
    }
    return files;
}

// When files cannot grow past 2 KB, the driver's copy of the shipped data into a new out/ fails
// (2 with the cause, or killed by SIGXFSZ) and leaves each file of out/ whole or absent; the next
// run succeeds and out/ then holds the shipped files, each equal to its original, and nothing
// else.
TEST(DriverWorkFiles, CopyIntoTheDefaultWorkDirectoryIsWholeOrAbsent)
{
    const auto shipped = Tree(fs::path(ZYR_SOURCE_DIR) / "data");
    ASSERT_GT(shipped.size(), 10u);
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "writes fail" : "killed by SIGXFSZ");
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path scratch = dir / "spawn";
        fs::create_directory(scratch);
        const std::vector<std::string> args = {"--block", ZYR_TEST_BLOCK, "--stop-time", "0.1"};
        zyr::test::Started limited;
        {
            const FileLimit limit(2048, ignored);
            ASSERT_TRUE(limit.ok());
            limited = zyr::test::StartProgram(ZYR_DRIVER, args, dir.fsPath(), scratch);
        }
        const Spawned failed = zyr::test::FinishProgram(limited);
        if (ignored) {
            EXPECT_EQ(failed.status, 2) << failed.err;
            EXPECT_NE(failed.err.find("File too large"), std::string::npos) << failed.err;
        } else {
            EXPECT_EQ(failed.signal, SIGXFSZ) << failed.err;
        }
        for (const auto& [name, text] : Tree(dir / "out")) {
            // What a killed copy leaves beside the files: its lock and its temporary file.
            const std::string base = fs::path(name).filename().string();
            if (!ignored && (base == ".marrowfen-sim.run" || base.find(".tmp-") != std::string::npos)) continue;
            ASSERT_EQ(shipped.count(name), 1u) << name;
            EXPECT_TRUE(text == shipped.at(name)) << name << ": " << text.size() << " bytes";
        }

        const Spawned next = zyr::test::Spawn(ZYR_DRIVER, args, dir.fsPath(), scratch);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(Tree(dir / "out") == shipped);
    }
}

// A run whose work directory is renamed while it goes on works through its handle on the
// directory: stopped by SIGTERM, it puts the earlier outputs back in the renamed directory;
// killed outright, the next run there puts them back; neither leaves a kept, temporary or
// journal file.
TEST_F(RoadWork, WorkDirectoryRenamedDuringTheRun)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        const zyr::test::Started run = StartLongRun();
        ASSERT_GT(run.pid, 0);
        const bool written = PartialOutputsWritten(run.pid);
        const fs::path moved = dir_.fsPath() / "moved";
        if (written) fs::rename(work_, moved);
        kill(run.pid, written ? signal : SIGKILL);
        const Spawned ended = zyr::test::FinishProgram(run);
        ASSERT_TRUE(written);
        if (signal == SIGKILL) {
            const Spawned next = zyr::test::Spawn(
                ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--workdir", moved.string(), "--stop-time", "1", "--input", "u1=-2"},
                dir_.fsPath(), scratch_);
            EXPECT_EQ(next.status, 1) << next.err;
            EXPECT_NE(next.err.find("put back the earlier results file " + (moved / "road_model_.results").string()),
                      std::string::npos)
                << next.err;
        } else {
            EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
            EXPECT_TRUE(ended.err.ends_with("the earlier output CSV and results files are as they were, this run's removed\n"))
                << ended.err;
        }
        EXPECT_TRUE(zyr::test::Snapshot(moved) == before_);
        fs::rename(moved, work_);
    }
}

// Sets an environment variable while it lives: programs started meanwhile get it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* earlier = getenv(name)) earlier_ = earlier;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (earlier_) {
            setenv(name_, earlier_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> earlier_;
};

// An error when the results file is closed (EIO, from a library loaded beside the program) fails
// the run of either program with 1, naming the file and the cause, and the earlier outputs stay.
TEST_F(RoadWork, ResultsFileThatCannotBeClosedFailsTheRun)
{
    const zyr::test::WorkProgram cosim{"marrowfen-cosim", ZYR_COSIM_APP};
    for (const zyr::test::WorkProgram& program : {zyr::test::Driver(), cosim}) {
        SCOPED_TRACE(program.name);
        Spawned run;
        {
            const char* sanitizer = getenv("ASAN_OPTIONS");
            // A sanitizer's runtime would otherwise insist on being loaded first.
            const ScopedVariable order("ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") +
                                                           ":verify_asan_link_order=0");
            const ScopedVariable preload("LD_PRELOAD", ZYR_CLOSE_FAULT);
            const ScopedVariable fails("ZYR_TEST_CLOSE_FAILS", "/road_model_.results");
            run = RunShort(program);
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("road_model_.results': Input/output error; its last records may be lost\n"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(zyr::test::Snapshot(work_) == before_);
    }
}

// The files of the directory open on `dir`, read through it (their paths may be too long to be
// named whole).
std::map<std::string, std::string> FilesAt(int dir)
{
    std::map<std::string, std::string> files;
    const int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = listing >= 0 ? fdopendir(listing) : nullptr;
    if (stream == nullptr) return files;
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text;
        char buffer[65536];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        if (fd >= 0) close(fd);
        files[name] = text;
    }
    closedir(stream);
    return files;
}

// A work directory so deep that the paths of its results file and kept name pass the system's
// limit (the directory itself can still be named): a run stopped by SIGTERM keeps the earlier
// results, as in any other directory.
TEST_F(RoadWork, DeepWorkDirectoryKeepsTheEarlierResults)
{
    // The road run's files with their earlier results, moved to the end of a chain of folders.
    fs::path deep = dir_.fsPath();
    while (deep.string().size() + 1 + 255 < 4076) {
        deep /= std::string(250, 'd');
        fs::create_directory(deep);
    }
    const std::size_t last = 4076 - deep.string().size() - 1;
    ASSERT_LE(last, 255u);
    deep /= std::string(last, 'w');
    ASSERT_EQ(deep.string().size(), 4076u);
    const fs::path csv = dir_.fsPath() / "deep.csv";
    fs::remove(work_ / "run.csv");
    fs::rename(work_, deep);
    const int handle = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    const auto before = FilesAt(handle);
    ASSERT_EQ(before.count("road_model_.results"), 1u);

    const zyr::test::Started run = zyr::test::StartProgram(
        ZYR_DRIVER,
        {"--block", ZYR_ROAD_BLOCK, "--workdir", deep.string(), "--stop-time", "1e5", "--output", csv.string(),
         "--max-step", "1e-3", "--param", "[1 10]", "--output-interval", "1"},
        dir_.fsPath(), scratch_);
    ASSERT_GT(run.pid, 0);
    // Until the earlier results are aside and the run has written rows (a bound that only ends a
    // run that went wrong).
    const std::string kept = "road_model_.results.kept-" + std::to_string(run.pid);
    bool written = false;
    for (int i = 0; i < 30000 && !written; ++i) {
        struct stat info {};
        const std::string temporary = zyr::test::FileStartingWith(dir_.fsPath(), ".deep.csv.tmp-");
        written = fstatat(handle, kept.c_str(), &info, 0) == 0 && !temporary.empty() &&
                  fs::file_size(dir_.fsPath() / temporary) > 0;
        if (!written) usleep(10000);
    }
    kill(run.pid, written ? SIGTERM : SIGKILL);
    const Spawned ended = zyr::test::FinishProgram(run);
    EXPECT_TRUE(written) << ended.err;
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
    EXPECT_TRUE(FilesAt(handle) == before);
    close(handle);
    // The chain is removed from its end: its paths are too long for a removal in one call.
    for (fs::path at = deep; at != dir_.fsPath(); at = at.parent_path()) {
        const int parent = open(at.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int inside = openat(parent, at.filename().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const auto& [name, text] : FilesAt(inside)) unlinkat(inside, name.c_str(), 0);
        close(inside);
        unlinkat(parent, at.filename().c_str(), AT_REMOVEDIR);
        close(parent);
    }
}

}  // namespace
}  // namespace zyr::apps
