#include "core/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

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

}  // namespace
