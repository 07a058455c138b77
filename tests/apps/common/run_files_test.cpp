// The recovery of a killed run's results file that is a symbolic link: the journal's entries are
// followed while the link still leads where the run found it to lead, the link stays a link, and
// a journal of the earlier layout (the link itself held aside) is put in order too.
#include "apps/common/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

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

}  // namespace
}  // namespace zyr::apps
