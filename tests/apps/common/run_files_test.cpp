// The recovery of a killed run's results file that is a symbolic link: the journal's entries are
// followed while the link still leads where the run found it to lead, the link stays a link, and
// a journal of the earlier layout (the link itself held aside) is put in order too.
#include "apps/common/run_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "apps/common/output_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"
#include "tests/support/unprivileged.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;
using zyr::test::TempDir;

// The regular files of a directory and their bytes.
std::map<std::string, std::string> Files(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (fs::is_regular_file(fs::symlink_status(entry.path())))
            files[entry.path().filename().string()] = zyr::test::ReadFileText(entry.path());
    return files;
}

TEST(RunJournal, KilledRunsResultsThroughALinkArePutInOrder)
{
    struct Case {
        const char* what;
        // The link m.results leads to `link_to` in the other folder; with `link_aside` the earlier
        // layout's journal held the link itself aside as m.results.kept-4242, and the run wrote a
        // regular m.results.
        std::string link_to;
        bool link_aside;
        std::map<std::string, std::string> before;  // the other folder's files
        std::string journal;                        // after the run's description; @ is the other folder
        std::map<std::string, std::string> after;
    };
    const Case cases[] = {
        {"earlier layout: the link held aside",
         "r.results",
         true,
         {{"r.results", "earlier"}},
         "held $/m.results\nas $/m.results.kept-4242\n",
         {{"r.results", "earlier"}}},
        {"the file the link names held aside",
         "r.results",
         false,
         {{"r.results", "partial"}, {"r.results.kept-4242", "earlier"}},
         "linked $/m.results\nthrough @/r.results\nkept-as @/r.results.kept-4242\n",
         {{"r.results", "earlier"}}},
        {"past the commit point",
         "r.results",
         false,
         {{"r.results", "new"}, {"r.results.kept-4242", "earlier"}},
         "linked $/m.results\nthrough @/r.results\nkept-as @/r.results.kept-4242\ncommitting\n",
         {{"r.results", "new"}}},
        {"no earlier file",
         "r.results",
         false,
         {{"r.results", "partial"}},
         "linked $/m.results\nthrough @/r.results\nkept-as \n",
         {}},
        {"the link leads elsewhere now",
         "other.results",
         false,
         {{"r.results", "precious"}, {"r.results.kept-4242", "earlier"}, {"other.results", "other"}},
         "linked $/m.results\nthrough @/r.results\nkept-as @/r.results.kept-4242\n",
         {{"r.results", "precious"}, {"r.results.kept-4242", "earlier"}, {"other.results", "other"}}},
        {"a kept name the run does not give",
         "r.results",
         false,
         {{"r.results", "partial"}, {"precious", "earlier"}},
         "linked $/m.results\nthrough @/r.results\nkept-as @/precious\n",
         {{"r.results", "partial"}, {"precious", "earlier"}}},
        {"an entry cut off",
         "r.results",
         false,
         {{"r.results", "partial"}, {"r.results.kept-4242", "earlier"}},
         "linked $/m.results\nthrough @/r.results\nkept-as @/r.results.kept-4242",
         {{"r.results", "partial"}, {"r.results.kept-4242", "earlier"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path work = dir / "work";
        const fs::path other = dir / "other";
        fs::create_directories(work);
        fs::create_directories(other);
        for (const auto& [name, text] : c.before) zyr::test::WriteFileText(other / name, text);
        const fs::path link_target = fs::path("../other") / c.link_to;
        if (c.link_aside) {
            fs::create_symlink(link_target, work / "m.results.kept-4242");
            zyr::test::WriteFileText(work / "m.results", "partial");
        } else {
            fs::create_symlink(link_target, work / "m.results");
        }
        std::string journal = c.journal;
        // The paths as a run writes them: the link's target read from the link's folder.
        for (std::size_t at; (at = journal.find('$')) != std::string::npos;) journal.replace(at, 1, work.string());
        for (std::size_t at; (at = journal.find('@')) != std::string::npos;)
            journal.replace(at, 1, (work / "../other").string());
        zyr::test::WriteFileText(work / kRunJournalName,
                                 "marrowfen-sim run\npid 4242\nstarted now\ncommand marrowfen-sim\n" + journal);

        std::ostringstream report;
        {
            const RunJournal lock(work, "marrowfen-sim", "marrowfen-sim", report);
        }
        EXPECT_TRUE(fs::is_symlink(work / "m.results")) << report.str();
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(work / "m.results", error), link_target);
        EXPECT_EQ(Files(other), c.after) << report.str();
        EXPECT_TRUE(Files(work).empty()) << report.str();
        EXPECT_FALSE(fs::exists(fs::symlink_status(work / "m.results.kept-4242")));
    }
}

// A run whose results file cannot be held is refused before anything moves; the results files of
// other models, wherever the directory lists them, stay as they were when the guard ends.
TEST(ResultsGuard, RefusedResultsFileLeavesEveryFileAsItWas)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = dir / "work";
    fs::create_directories(work);
    std::map<std::string, std::string> companions;
    for (int i = 0; i < 8; ++i) companions["c" + std::to_string(i) + ".results"] = "earlier " + std::to_string(i);
    for (const auto& [name, text] : companions) zyr::test::WriteFileText(work / name, text);
    ASSERT_EQ(mkfifo((work / "m.results").c_str(), 0600), 0);
    std::ostringstream report;
    {
        RunJournal lock(work, "marrowfen-sim", "marrowfen-sim", report);
        ResultsGuard guard(work, lock);
        EXPECT_THROW(guard.Hold("m.results"), std::runtime_error);
        EXPECT_EQ(Files(work).size(), companions.size() + 1);  // the lock file too
    }
    EXPECT_EQ(Files(work), companions);
    struct stat info {};
    EXPECT_TRUE(lstat((work / "m.results").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

// Runs `work` in a child process that ends without any destructor (as a run killed outright
// does), with files limited to `file_limit` bytes (SIGXFSZ ignored, so that a write beyond the
// limit fails as on a full disk) when that is not negative; the child's exit status, or -1.
int InChild(const std::function<int()>& work, long file_limit = -1)
{
    const pid_t child = fork();
    if (child == 0) {
        if (file_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
        }
        int status = 98;
        try {
            status = work();
        } catch (...) {
            status = 97;
        }
        _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A process that has ended (its number is not used again within the test).
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// A run killed while its work directory was renamed: the journal names its files from the work
// directory, so the next run in the renamed directory puts the earlier results and output back
// and leaves no kept, temporary or journal file.
TEST(RunJournal, KilledRunInARenamedWorkDirectoryIsPutInOrder)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = dir / "work";
    fs::create_directories(work);
    const std::map<std::string, std::string> before = {
        {"m.results", "earlier results"}, {"other.results", "other earlier"}, {"run.csv", "earlier csv"}};
    for (const auto& [name, text] : before) zyr::test::WriteFileText(work / name, text);
    const int status = InChild([&] {
        std::ostringstream report;
        auto* journal = new RunJournal(work, "marrowfen-sim", "marrowfen-sim", report);
        auto* csv = new OutputFile(work / "run.csv");
        journal->NoteOutput(csv->Target(), csv->Temporary());
        auto* guard = new ResultsGuard(work, *journal);
        guard->Hold("m.results");
        zyr::test::WriteFileText(work / "m.results", "partial results");
        csv->Stream() << "partial csv" << std::flush;
        return csv->Stream() ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(Files(work) == before);
    const fs::path moved = dir / "moved";
    fs::rename(work, moved);
    std::ostringstream report;
    {
        const RunJournal lock(moved, "marrowfen-sim", "marrowfen-sim", report);
        EXPECT_NE(report.str().find("put back the earlier results file " + (moved / "m.results").string()),
                  std::string::npos)
            << report.str();
    }
    EXPECT_EQ(Files(moved), before) << report.str();
}

// The results guard and the output work through the work directory's handle: when the directory
// is renamed during the run, a failed run puts the earlier files back and a good one replaces
// them, in the renamed directory, and neither leaves a kept, temporary or journal file.
TEST(ResultsGuard, WorkDirectoryRenamedDuringTheRun)
{
    for (const bool good : {false, true}) {
        SCOPED_TRACE(good ? "a good run" : "a failed run");
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path work = dir / "work";
        const fs::path moved = dir / "moved";
        fs::create_directories(work);
        const std::map<std::string, std::string> before = {{"m.results", "earlier results"}, {"run.csv", "earlier csv"}};
        for (const auto& [name, text] : before) zyr::test::WriteFileText(work / name, text);
        std::ostringstream report;
        std::vector<std::string> problems;
        std::string committed = "not committed";
        {
            RunJournal journal(work, "marrowfen-sim", "marrowfen-sim", report);
            OutputFile csv(work / "run.csv");
            journal.NoteOutput(csv.Target(), csv.Temporary());
            ResultsGuard guard(work, journal);
            guard.Hold("m.results");
            csv.Stream() << "new csv";
            fs::rename(work, moved);
            zyr::test::WriteFileText(moved / "m.results", "new results");
            if (good) {
                journal.NoteCommitting();
                committed = csv.Commit();
                problems = guard.Succeeded();
            } else {
                problems = guard.Restore();
            }
        }
        EXPECT_TRUE(problems.empty()) << problems.front();
        const std::map<std::string, std::string> after =
            good ? std::map<std::string, std::string>{{"m.results", "new results"}, {"run.csv", "new csv"}} : before;
        if (good) {
            EXPECT_EQ(committed, "");
        }
        EXPECT_EQ(Files(moved), after);
    }
}

// A results file whose kept name would be longer than a file name may be refuses the run before
// anything moves, naming the file; one whose kept name fits is held and put back.
TEST(ResultsGuard, KeptNameThatCannotBeMadeRefusesTheRun)
{
    struct Case {
        std::size_t stem;  // bytes before ".results"
        bool refused;
    };
    for (const Case c : {Case{247, true}, Case{235, false}}) {
        SCOPED_TRACE(c.stem);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string name = std::string(c.stem, 'r') + ".results";
        const std::map<std::string, std::string> before = {{name, "earlier"}, {"m.results", "earlier m"}};
        for (const auto& [file, text] : before) zyr::test::WriteFileText(dir / file, text);
        std::ostringstream report;
        {
            RunJournal journal(dir.fsPath(), "marrowfen-sim", "marrowfen-sim", report);
            ResultsGuard guard(dir.fsPath(), journal);
            try {
                guard.Hold("m.results");
                EXPECT_FALSE(c.refused);
                EXPECT_FALSE(fs::exists(dir / name));
            } catch (const std::runtime_error& error) {
                EXPECT_TRUE(c.refused) << error.what();
                EXPECT_EQ(std::string(error.what()).rfind("Cannot keep the earlier results file " + (dir / name).string() +
                                                              ": its name is too long to be kept aside as ",
                                                          0),
                          0u)
                    << error.what();
                EXPECT_EQ(Files(dir.fsPath()).count("m.results"), 1u);
            }
        }
        EXPECT_EQ(Files(dir.fsPath()), before);
    }
}

// A kept earlier results file that cannot be removed after a good run is named with what to
// expect; the next run removes kept files of runs that have ended (or puts one back whose
// results file is gone) and says so, and leaves those of a running process alone.
TEST(ResultsGuard, KeptFilesThatStayAreNamedAndRemovedByTheNextRun)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = dir.fsPath();
    zyr::test::WriteFileText(work / "m.results", "earlier");
    std::vector<std::string> problems;
    std::ostringstream report;
    const fs::path kept = work / ("m.results.kept-" + std::to_string(getpid()));
    {
        RunJournal journal(work, "marrowfen-sim", "marrowfen-sim", report);
        ResultsGuard guard(work, journal);
        guard.Hold("m.results");
        // What stands in the way of the removal: a directory that is not empty.
        fs::remove(kept);
        fs::create_directories(kept / "inside");
        zyr::test::WriteFileText(work / "m.results", "new");
        problems = guard.Succeeded();
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("cannot remove the earlier results file kept aside as " + kept.string() + ": ", 0), 0u)
        << problems[0];
    EXPECT_TRUE(problems[0].ends_with("; the next run in the work directory removes it")) << problems[0];
    fs::remove_all(kept);

    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(getppid());
    zyr::test::WriteFileText(work / ("m.results.kept-" + ended), "earlier m");
    zyr::test::WriteFileText(work / ("n.results.kept-" + ended), "earlier n");
    zyr::test::WriteFileText(work / ("o.results.kept-" + running), "earlier o");
    zyr::test::WriteFileText(work / "o.results", "o of a run that goes on");
    report.str("");
    { const RunJournal next(work, "marrowfen-sim", "marrowfen-sim", report); }
    const std::map<std::string, std::string> after = {{"m.results", "new"},
                                                      {"n.results", "earlier n"},
                                                      {"o.results", "o of a run that goes on"},
                                                      {"o.results.kept-" + running, "earlier o"}};
    EXPECT_EQ(Files(work), after) << report.str();
    const std::string by = " by the run of process " + ended + ", which has ended\n";
    EXPECT_NE(report.str().find("marrowfen-sim: removed " + (work / ("m.results.kept-" + ended)).string() +
                                ", earlier results kept aside" + by),
              std::string::npos)
        << report.str();
    EXPECT_NE(report.str().find("marrowfen-sim: put back the earlier results file " + (work / "n.results").string() +
                                " kept aside" + by),
              std::string::npos)
        << report.str();
}

// A journal that cannot be written (no room left) is refused and not left behind.
TEST(RunJournal, JournalThatCannotBeWrittenIsNotLeftBehind)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const int status = InChild(
        [&] {
            std::ostringstream report;
            try {
                const RunJournal journal(dir.fsPath(), "marrowfen-sim", "marrowfen-sim", report);
            } catch (const std::runtime_error& error) {
                return std::string(error.what()).rfind("Cannot write " + (dir / kRunJournalName).string() + ": ", 0) == 0
                           ? 0
                           : 2;
            }
            return 1;
        },
        0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(dir / kRunJournalName));
}

// A run killed at any stage before it holds the earlier results aside (right after taking the
// lock; with its output's temporary file made, as while it waits for the reader of an output pipe;
// while it wrote the list of the files it holds, or having listed them but moved none yet) moved no
// results file: the next run in the
// directory leaves every results file as it is, byte for byte, and removes only what the killed run
// made. A run killed while it writes puts the earlier files back, as ever.
TEST(RunJournal, KilledRunLeavesTheResultsFilesItNeverMoved)
{
    const std::map<std::string, std::string> before = {
        {"m.results", "earlier m"}, {"other.results", "earlier other"}, {"run.csv", "earlier csv"}};
    enum Stage { kLocked, kOutputOpen, kListing, kListed, kWriting };
    for (const Stage stage : {kLocked, kOutputOpen, kListing, kListed, kWriting}) {
        SCOPED_TRACE(stage);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path work = dir / "work";
        fs::create_directories(work);
        for (const auto& [name, text] : before) zyr::test::WriteFileText(work / name, text);
        if (stage == kListing) {
            // Killed while it wrote the list of the files it holds: the list is cut off.
            zyr::test::WriteFileText(work / kRunJournalName,
                                     "marrowfen-sim run\npid 4242\nstarted now\ncommand marrowfen-sim\n"
                                     "held m.results\nas m.results.kept-4242\nheld other.res");
        } else if (stage == kListed) {
            // Killed between listing the files to hold and moving the first.
            zyr::test::WriteFileText(work / kRunJournalName,
                                     "marrowfen-sim run\npid 4242\nstarted now\ncommand marrowfen-sim\n"
                                     "held m.results\nas m.results.kept-4242\nheld other.results\nas "
                                     "other.results.kept-4242\nholding\n");
        } else {
            const int status = InChild([&] {
                std::ostringstream report;
                auto* journal = new RunJournal(work, "marrowfen-sim", "marrowfen-sim", report);
                if (stage == kLocked) return 0;
                auto* csv = new OutputFile(work / "run.csv");
                journal->NoteOutput(csv->Target(), csv->Temporary());
                if (stage == kOutputOpen) return 0;
                auto* guard = new ResultsGuard(work, *journal);
                guard->Hold("m.results");
                zyr::test::WriteFileText(work / "m.results", "partial results");
                zyr::test::WriteFileText(work / "new.results", "partial results of a submodel");
                csv->Stream() << "partial csv" << std::flush;
                return csv->Stream() ? 0 : 1;
            });
            ASSERT_EQ(status, 0);
        }
        ASSERT_TRUE(fs::exists(work / kRunJournalName));
        std::ostringstream report;
        {
            const RunJournal lock(work, "marrowfen-sim", "marrowfen-sim", report);
        }
        EXPECT_EQ(Files(work), before) << report.str();
        const bool removed =
            report.str().find("removed the unfinished results file " + (work / "m.results").string() + "\n") !=
            std::string::npos;
        EXPECT_EQ(removed, stage == kWriting) << report.str();
        if (stage != kWriting) {
            EXPECT_EQ(report.str().find("results file"), std::string::npos) << report.str();
        }
    }
}

// An earlier results file that the run replaces and that its owner made read-only is one the user
// does not want replaced (directly or through a link): a run that wrote one in its place is
// refused with the message of a read-only output file, and its earlier bytes and mode come back;
// a run that writes no results file (its results switched off) leaves it as it was. A writable
// one, or a read-only results file of another model (only held aside and put back), is held and
// replaced as ever. Run as an unprivileged user, whom file modes bind.
TEST(ResultsGuard, ReadOnlyResultsFileIsRefusedWhenTheRunWritesIt)
{
    struct Case {
        const char* what;
        bool readOnly;        // the file the run's results name finally denotes
        bool link;            // m.results is a link to r.results
        const char* written;  // the results name the run writes
        bool refused;         // when the run writes it
    };
    const Case cases[] = {
        {"read-only", true, false, "m.results", true},
        {"read-only through a link", true, true, "m.results", true},
        {"writable", false, false, "m.results", false},
        {"writable through a link", false, true, "m.results", false},
        {"read-only, of another model", true, false, "n.results", false},
    };
    for (const Case& c : cases) {
        for (const bool writes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (writes ? ", a run that writes its results" : ", results off"));
            TempDir dir;
            ASSERT_TRUE(dir.ok());
            const fs::path work = dir / "work";
            fs::create_directories(work);
            const fs::path file = work / (c.link ? "r.results" : "m.results");
            zyr::test::WriteFileText(file, "earlier");
            zyr::test::WriteFileText(work / "other.results", "other");
            if (c.link) fs::create_symlink("r.results", work / "m.results");
            for (const fs::path& folder : {dir.fsPath(), work}) fs::permissions(folder, fs::perms::all);
            const fs::perms mode = c.readOnly ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                              : fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::others_read | fs::perms::others_write |
                                                    fs::perms::group_read | fs::perms::group_write;
            fs::permissions(file, mode);
            fs::permissions(work / "other.results", fs::perms::all);
            const auto before = Files(work);
            const std::optional<std::string> said = zyr::test::InUnprivilegedChild([&] {
                std::ostringstream report;
                RunJournal lock(work, "marrowfen-sim", "marrowfen-sim", report);
                ResultsGuard guard(work, lock);
                guard.Hold(c.written);
                if (fs::exists(fs::symlink_status(file))) return std::string("not held");
                if (writes) zyr::test::WriteFileText(work / c.written, "this run");
                const std::string refusal = guard.ReadOnlyReplaced();
                const std::vector<std::string> problems = refusal.empty() ? guard.Succeeded() : guard.Restore();
                if (!problems.empty()) return problems.front();
                return refusal.empty() ? std::string("replaced") : refusal;
            });
            ASSERT_TRUE(said.has_value());
            const bool refused = writes && c.refused;
            const std::string shown = (work / "m.results").string();
            EXPECT_EQ(*said, refused ? "Cannot write " + shown + ": Permission denied" : "replaced");
            if (!writes || refused) {
                EXPECT_EQ(Files(work), before);
                EXPECT_EQ(fs::status(file).permissions(), mode);
            } else {
                EXPECT_EQ(zyr::test::ReadFileText(work / c.written), "this run");
            }
            EXPECT_EQ(fs::is_symlink(work / "m.results"), c.link);
        }
    }
}

}  // namespace
}  // namespace zyr::apps
