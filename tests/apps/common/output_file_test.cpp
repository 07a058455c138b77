// Output files written to what the user names: the file a chain of symbolic links leads to (the
// links stay), a named pipe and devices written directly, a loop of links refused, and a named
// pipe without a reader given up when a signal came.
#include "apps/common/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "apps/common/interrupt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

using zyr::test::ReadFileText;
using zyr::test::TempDir;

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names in a directory that look like an output's temporary file.
std::string Temporaries(const fs::path& dir)
{
    std::string found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) found += name + " ";
    }
    return found;
}

TEST(OutputFile, LinksAreWrittenThroughAndStay)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> make;  // makes dir/out.csv and what it leads to
        const char* file;                               // the file that gets the text, in dir
    };
    const Case cases[] = {
        {"relative link into another directory",
         [](const fs::path& d) { fs::create_symlink("real/data.csv", d / "out.csv"); }, "real/data.csv"},
        {"absolute link", [](const fs::path& d) { fs::create_symlink(d / "real" / "data.csv", d / "out.csv"); },
         "real/data.csv"},
        {"chain of two links",
         [](const fs::path& d) {
             fs::create_symlink("data.csv", d / "real" / "middle.csv");
             fs::create_symlink("real/middle.csv", d / "out.csv");
         },
         "real/data.csv"},
        {"link through a linked directory",
         [](const fs::path& d) {
             fs::create_directory_symlink("real", d / "alias");
             fs::create_symlink("alias/data.csv", d / "out.csv");
         },
         "real/data.csv"},
        {"link that points to no file yet",
         [](const fs::path& d) { fs::create_symlink("real/new.csv", d / "out.csv"); }, "real/new.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        fs::create_directory(dir / "real");
        Write(dir / "real" / "data.csv", "earlier\n");
        fs::permissions(dir / "real" / "data.csv", fs::perms::owner_read | fs::perms::owner_write);
        c.make(dir.fsPath());
        const fs::path link_target = fs::read_symlink(dir / "out.csv");
        {
            OutputFile output(dir / "out.csv");
            // The temporary file is beside the file that gets the text (a linked directory may
            // lead there).
            EXPECT_TRUE(fs::equivalent(output.Temporary().parent_path(), (dir / c.file).parent_path()));
            output.Stream() << "time,y\n0,1\n";
            EXPECT_EQ(output.Commit(), "");
        }
        EXPECT_TRUE(fs::is_symlink(dir / "out.csv"));
        EXPECT_EQ(fs::read_symlink(dir / "out.csv"), link_target);
        EXPECT_EQ(ReadFileText(dir / c.file), "time,y\n0,1\n");
        if (std::string(c.file) == "real/data.csv") {
            EXPECT_EQ(fs::status(dir / c.file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_EQ(Temporaries(dir.fsPath()) + Temporaries(dir / "real"), "");
    }
}

// A discarded output (a failed run) leaves the file a link leads to as it was, and no temporary.
TEST(OutputFile, DiscardedOutputLeavesTheLinkedFileAsItWas)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    fs::create_directory(dir / "real");
    Write(dir / "real" / "data.csv", "earlier\n");
    fs::create_symlink("real/data.csv", dir / "out.csv");
    {
        OutputFile output(dir / "out.csv");
        EXPECT_EQ(output.Temporary().parent_path(), dir / "real");
        output.Stream() << "partial";
    }
    EXPECT_EQ(ReadFileText(dir / "real" / "data.csv"), "earlier\n");
    EXPECT_TRUE(fs::is_symlink(dir / "out.csv"));
    EXPECT_EQ(Temporaries(dir / "real"), "");
}

// A named pipe gets the text as it is written, more than the pipe holds at once, while its reader
// reads; it stays a pipe.
TEST(OutputFile, NamedPipeIsWrittenDirectly)
{
    // The record of signals starts empty, whatever ran before in this process.
    InterruptScope interrupts;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path pipe = dir / "pipe.csv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened without waiting for a writer, so that nothing here can wait for ever.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string text;
    for (int row = 0; text.size() < (1u << 20); ++row) text += std::to_string(row) + ",0.5,0.25\n";
    std::string received;
    std::atomic<bool> committed{false};
    std::thread drain([&] {
        char buffer[8192];
        for (;;) {
            const bool last = committed.load();
            pollfd ready{reader, POLLIN, 0};
            poll(&ready, 1, 10);
            ssize_t n = 0;
            while ((n = read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
            if (last) break;
        }
    });
    std::string problem = "not committed";
    {
        OutputFile output(pipe);
        EXPECT_TRUE(output.Temporary().empty());
        output.Stream() << text;
        problem = output.Commit();
    }
    committed = true;
    drain.join();
    close(reader);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
    struct stat info {};
    EXPECT_TRUE(lstat(pipe.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

// Devices, reached only through the test's own links: /dev/null takes the text, /dev/full fails
// the output with its cause; both stay the devices they were.
TEST(OutputFile, DevicesAreWrittenDirectly)
{
    struct Case {
        const char* device;
        const char* problem;  // the end of what Commit returns
    };
    for (const Case& c : {Case{"/dev/null", ""}, Case{"/dev/full", "failed: No space left on device"}}) {
        SCOPED_TRACE(c.device);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        struct stat before {};
        ASSERT_EQ(stat(c.device, &before), 0);
        ASSERT_TRUE(S_ISCHR(before.st_mode));
        fs::create_symlink(c.device, dir / "out.csv");
        std::string problem;
        {
            OutputFile output(dir / "out.csv");
            EXPECT_TRUE(output.Temporary().empty());
            output.Stream() << std::string(100000, 'x');
            problem = output.Commit();
        }
        EXPECT_TRUE(problem.ends_with(c.problem)) << problem;
        EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
        struct stat after {};
        EXPECT_TRUE(stat(c.device, &after) == 0 && S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev);
        EXPECT_EQ(fs::read_symlink(dir / "out.csv"), c.device);
        EXPECT_EQ(Temporaries(dir.fsPath()), "");
    }
}

TEST(OutputFile, LoopOfLinksIsRefused)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    fs::create_symlink("b.csv", dir / "a.csv");
    fs::create_symlink("a.csv", dir / "b.csv");
    try {
        OutputFile output(dir / "a.csv");
        ADD_FAILURE() << "a loop of links was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write " + (dir / "a.csv").string() + ": Too many levels of symbolic links");
    }
    EXPECT_EQ(Temporaries(dir.fsPath()), "");
}

// A named pipe that nobody reads is waited for only until a signal comes: the output is then
// failed and says why. (The signal is here before the wait; were it not looked at, the wait
// would not end.)
TEST(OutputFile, WaitForAReaderEndsWithASignal)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path pipe = dir / "pipe.csv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    InterruptScope interrupts;
    raise(SIGTERM);
    ASSERT_EQ(PendingInterrupt(), SIGTERM);
    OutputFile output(pipe);
    output.Stream() << "time\n";
    EXPECT_FALSE(output.Stream());
    EXPECT_EQ(output.Commit(), "writing " + pipe.string() + " failed: stopped by SIGTERM");
}

// A target whose name is as long as a file name may be (and near it) is written: the temporary
// file's name is made to fit, and is one the journal's recovery takes for the target's.
TEST(OutputFile, LongestTargetNamesAreWritten)
{
    for (const std::size_t length : {243u, 244u, 254u, 255u}) {
        SCOPED_TRACE(length);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string name = std::string(length - 4, 'n') + ".csv";
        OutputFile output(dir / name);
        output.Stream() << "time\n0\n";
        const std::string temporary = output.Temporary().filename().string();
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_TRUE(IsTemporaryName(temporary, name)) << temporary;
        EXPECT_EQ(output.Commit(), "");
        EXPECT_EQ(ReadFileText(dir / name), "time\n0\n");
        EXPECT_EQ(Temporaries(dir.fsPath()), "");
    }
}

// The output's directory renamed while the output is written: the output is completed (or
// discarded) where the directory now is, and no temporary file stays there.
TEST(OutputFile, DirectoryRenamedWhileWritten)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "discarded");
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        fs::create_directory(dir / "work");
        Write(dir / "work" / "out.csv", "earlier\n");
        OutputFile output(dir / "work" / "out.csv");
        output.Stream() << "new\n";
        fs::rename(dir / "work", dir / "moved");
        if (commit) {
            EXPECT_EQ(output.Commit(), "");
        } else {
            output.Discard();
        }
        EXPECT_EQ(ReadFileText(dir / "moved" / "out.csv"), commit ? "new\n" : "earlier\n");
        EXPECT_EQ(Temporaries(dir / "moved"), "");
    }
}

}  // namespace
}  // namespace zyr::apps
