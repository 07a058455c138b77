#include "core/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using zyr::runtime::ReplaceFileWith;

std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whatever way a write fails (the writer says so, or throws), the earlier file stays as it was,
// with nothing beside it; a write that succeeds replaces the file under its name, through a
// symbolic link (which stays a link), with the permissions the file had.
TEST(FileReplaceTest, TheEarlierFileStaysUnlessTheWholeTextWasWritten)
{
    zyr::test::TempDir dir("zyr_replace");
    const fs::path file = dir.fsPath() / "f.txt";
    const fs::path link = dir.fsPath() / "link.txt";
    std::ofstream(file) << "earlier\n";
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    fs::create_symlink("f.txt", link);
    const auto names = Names(dir.fsPath());
    for (const fs::path& name : {file, link}) {
        SCOPED_TRACE(name.string());
        EXPECT_FALSE(ReplaceFileWith(name.string(), [](FILE* f) {
            fputs("half", f);
            return false;
        }));
        EXPECT_THROW(ReplaceFileWith(name.string(),
                                     [](FILE* f) -> bool {
                                         fputs("half", f);
                                         throw std::runtime_error("stop");
                                     }),
                     std::runtime_error);
        EXPECT_EQ(Read(file), "earlier\n");
        EXPECT_EQ(Names(dir.fsPath()), names);
    }
    EXPECT_TRUE(ReplaceFileWith(link.string(), [](FILE* f) { return fputs("new\n", f) >= 0; }));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(file), "new\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write |
                                                                  fs::perms::group_read);
    EXPECT_EQ(Names(dir.fsPath()), names);
    // A new file, and a name in a directory that does not exist.
    EXPECT_TRUE(ReplaceFileWith((dir.fsPath() / "g.txt").string(), [](FILE* f) { return fputs("g", f) >= 0; }));
    EXPECT_EQ(Read(dir.fsPath() / "g.txt"), "g");
    EXPECT_FALSE(ReplaceFileWith((dir.fsPath() / "no" / "h.txt").string(), [](FILE*) { return true; }));
}

// What a directory holds, name by name in order: a link as "name->target", a file as
// "name=text(mode)", each followed by a blank.
std::string Describe(const fs::path& dir)
{
    std::string said;
    for (const std::string& name : Names(dir)) {
        const fs::path path = dir / name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            said += name + "->" + fs::read_symlink(path).string() + " ";
            continue;
        }
        char mode[8];
        snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 07777));
        said += name + "=" + Read(path) + "(" + mode + ") ";
    }
    return said;
}

void Make(const fs::path& path, const char* text, mode_t mode)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// The one replace-when-complete routine of the programs' output files and the global-parameter
// writers, over what a name may denote, as a user whom file modes bind (not root): a regular file
// is replaced and keeps its permissions; a file its owner made read-only is refused and kept; a
// link to a file, and a dangling link, stay links and the file they point to gets the text (made
// where a dangling one points); a name of 255 bytes (the longest a file name may be) is written;
// a name in a folder that does not exist, or a link into one, is refused. No temporary file stays.
TEST(FileReplaceTest, EveryKindOfTargetFollowsTheOutputFileRules)
{
    zyr::test::TempDir dir("zyr_replace");
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string longest = std::string(251, 'n') + ".txt";
    struct Case {
        const char* label;
        std::string name;                          // written, in the case's own directory
        std::function<void(const fs::path&)> make;  // what is there before, in that directory
        bool ok;
        std::string after;  // Describe of the directory after the write
    };
    const Case cases[] = {
        {"a regular file", "f.txt", [](const fs::path& d) { Make(d / "f.txt", "earlier", 0640); }, true,
         "f.txt=new(640) "},
        {"a read-only file in a writable folder", "f.txt", [](const fs::path& d) { Make(d / "f.txt", "earlier", 0444); },
         false, "f.txt=earlier(444) "},
        {"a dangling link", "l.txt", [](const fs::path& d) { fs::create_symlink("t.txt", d / "l.txt"); }, true,
         "l.txt->t.txt t.txt=new(644) "},
        {"a link to a file", "l.txt",
         [](const fs::path& d) {
             Make(d / "t.txt", "earlier", 0600);
             fs::create_symlink("t.txt", d / "l.txt");
         },
         true, "l.txt->t.txt t.txt=new(600) "},
        {"a name of 255 bytes", longest, [&](const fs::path& d) { Make(d / longest, "earlier", 0640); }, true,
         longest + "=new(640) "},
        {"a new name of 255 bytes", longest, [](const fs::path&) {}, true, longest + "=new(644) "},
        {"a missing folder", "no/f.txt", [](const fs::path&) {}, false, ""},
        {"a dangling link into a missing folder", "l.txt",
         [](const fs::path& d) { fs::create_symlink("no/t.txt", d / "l.txt"); }, false, "l.txt->no/t.txt "},
    };
    const auto said = zyr::test::InUnprivilegedChild([&] {
        umask(022);
        std::string all;
        int k = 0;
        for (const Case& c : cases) {
            const fs::path d = dir.fsPath() / std::to_string(k++);
            fs::create_directory(d);
            c.make(d);
            const bool ok = ReplaceFileWith((d / c.name).string(), [](FILE* f) { return fputs("new", f) >= 0; });
            all += std::string(c.label) + ": " + (ok ? "1 " : "0 ") + Describe(d) + "\n";
        }
        return all;
    });
    if (!said) GTEST_SKIP() << "this system lets no process give up root's rights";
    std::string expected;
    for (const Case& c : cases) expected += std::string(c.label) + ": " + (c.ok ? "1 " : "0 ") + c.after + "\n";
    EXPECT_EQ(*said, expected);
}

// Files replaced together must be distinct files: two names of one file (the same name twice, a
// symbolic link to the other, directly or through a linked folder) cannot hold both texts, and are
// refused with the file as it was; two distinct files, or two names (hard links) that each get a
// file of their own, take their texts.
TEST(FileReplaceTest, FilesReplacedTogetherAreDistinctFiles)
{
    struct Case {
        const char* label;
        const char* second;  // the name the second text goes to
        std::function<void(const fs::path&)> make;
        bool ok;
    };
    const auto nothing = [](const fs::path&) {};
    const Case cases[] = {
        {"two files", "b.txt", nothing, true},
        {"the same name twice", "a.txt", nothing, false},
        {"the same file by another path", "./sub/../a.txt", [](const fs::path& d) { fs::create_directory(d / "sub"); },
         false},
        {"a link to the first", "l.txt", [](const fs::path& d) { fs::create_symlink("a.txt", d / "l.txt"); }, false},
        {"a link through a linked folder", "l.txt",
         [](const fs::path& d) {
             fs::create_directory_symlink(".", d / "here");
             fs::create_symlink("here/a.txt", d / "l.txt");
         },
         false},
        {"a hard link to the first", "h.txt", [](const fs::path& d) { fs::create_hard_link(d / "a.txt", d / "h.txt"); },
         true},
    };
    zyr::test::TempDir dir("zyr_replace_together");
    ASSERT_TRUE(dir.ok());
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path d = dir.fsPath() / std::to_string(k++);
        fs::create_directory(d);
        {
            std::ofstream(d / "a.txt") << "earlier";
        }
        c.make(d);
        const std::vector<std::string> before = Names(d);
        const bool ok = zyr::runtime::ReplaceFilesTogether(
            {{(d / "a.txt").string(), "first"}, {(d / c.second).string(), "second"}});
        EXPECT_EQ(ok, c.ok);
        // Nothing beside the files: no temporary file left, no name added but a new second file.
        std::vector<std::string> expected = before;
        if (c.ok && std::find(expected.begin(), expected.end(), c.second) == expected.end()) {
            expected.push_back(c.second);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(Names(d), expected);
        EXPECT_EQ(Read(d / "a.txt"), c.ok ? "first" : "earlier");
        if (c.ok) {
            EXPECT_EQ(Read(d / c.second), "second");
        }
    }
}

}  // namespace
