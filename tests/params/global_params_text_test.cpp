// The choice between the global-parameter files when one of them is there but cannot be read: a
// directory, a named pipe or a file the user may not read is named with the reason, never taken
// for a missing file nor read as a file with bad content, and a pipe never holds the reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "params/global_params_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// The problem ReadGlobalParamFiles reports for the system "road_model_" of the directory, with
// its result; the records read are released.
std::pair<int, std::string> Read(const std::string& dir)
{
    GPParameterList list{};
    std::string problem;
    const int rc = zyr::runtime::ReadGlobalParamFiles("road_model", dir.c_str(), "", &list, &problem);
    GPParameterListFreeItems(&list);
    free(list.items);
    return {rc, problem};
}

const char kTextFile[] = "# integer parameters\n# real parameters\nkk 1 2 m\n# text parameters\n";

TEST(GlobalParamChoice, AFileThatIsThereButCannotBeReadIsNamedWithTheReason)
{
    struct Case {
        const char* name;
        const char* file;  // the file made unreadable
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const auto directory = [](const fs::path& p) { fs::create_directory(p); };
    const auto pipe = [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); };
    const Case cases[] = {
        {"a directory as the XML file", "road_model_.zyrgp", directory, "it is a directory"},
        {"a named pipe as the XML file", "road_model_.zyrgp", pipe, "it is a named pipe, not a regular file"},
        {"a directory as the text file", "road_model_.gp", directory, "it is a directory"},
        {"a named pipe as the scoped text file", "road_model_.gp2", pipe, "it is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zyr::test::TempDir dir("zyr_gp");
        ASSERT_TRUE(dir.ok());
        // A readable text file beside it: the one that cannot be read is still the one named.
        if (std::string(c.file) != "road_model_.gp") std::ofstream(dir / "road_model_.gp") << kTextFile;
        c.make(dir / c.file);
        const auto [rc, problem] = Read(dir.path());
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(problem, "The global-parameter file " + dir.file(c.file) + " cannot be read: " + c.reason + ".");
    }
}

// A file of mode 000 cannot be read by its owner unless the owner is root, whom file modes do not
// bind: as root the reading runs in a child process that has given up root's rights.
TEST(GlobalParamChoice, AFileTheUserMayNotReadSaysSo)
{
    zyr::test::TempDir dir("zyr_gp");
    ASSERT_TRUE(dir.ok());
    std::ofstream(dir / "road_model_.zyrgp") << "<?xml version=\"1.0\"?>\n<GLOBALPARAMETERS/>\n";
    ASSERT_EQ(chmod(dir.file("road_model_.zyrgp").c_str(), 0), 0);
    const std::string expected =
        "The global-parameter file " + dir.file("road_model_.zyrgp") + " cannot be read: Permission denied.";
    // The unprivileged child must be able to reach the file.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const auto said = zyr::test::InUnprivilegedChild([&] {
        const auto [rc, problem] = Read(dir.path());
        return std::to_string(rc) + "|" + problem;
    });
    if (!said) GTEST_SKIP() << "this system lets no process give up root's rights";
    EXPECT_EQ(*said, "-1|" + expected);
}

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<none>";
}

std::vector<std::string> NamesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The values of X (global) and S (scoped) that GPReadParameters gives for m_ in dir, "-1" when it
// fails.
std::string ReadPair(const std::string& dir)
{
    GPParameterList list{};
    std::string read = std::to_string(GPReadParameters("m", dir.c_str(), "", &list));
    for (unsigned i = 0; i < list.count; ++i) read += std::string(" ") + list.items[i]->VARNAME + "=" + list.items[i]->VALUE;
    GPParameterListFreeItems(&list);
    free(list.items);
    return read;
}

// GPWriteParameters of X = x and S = s (scoped) over the text files m_.gp and m_.gp2 of dir.
int WritePair(const std::string& dir, const char* x, const char* s)
{
    GPParameterList list{};
    GPParameterListAdd(&list, GPParameterNewReal("X", "X", x, "m", "0", "10", "1", nullptr, nullptr));
    GPParameterListAdd(&list, GPParameterNewText("S", "S", s, "x", "2", "a.S"));
    const int rc = GPWriteParameters("m", dir.c_str(), "", &list);
    GPParameterListFreeItems(&list);
    free(list.items);
    return rc;
}

const char kGlobal[] = "# integer parameters\n# real parameters\nX X 1 0 10 1 m  \n# text parameters\n";
const char kScoped[] =
    "# integer parameters\n# real parameters\n# text parameters\nS S 5 x Param_Id=2 Data_Path=a.S\n";

// The pair of text files is replaced together or not at all: a .gp2 that cannot be written (read
// only, a link to a full device, a rename refused in a sticky folder), or a .gp whose earlier text
// cannot be read back to put it back, leaves both files as they were, and no other file; writable
// ones, or none, take both new texts. The cases that need file modes to bind run as the user
// nobody.
TEST(GlobalParamChoice, ThePairOfTextFilesIsReplacedTogetherOrNotAtAll)
{
    struct Case {
        const char* label;
        bool global;  // a m_.gp before
        bool scoped;  // a m_.gp2 before
        std::function<void(const zyr::test::TempDir&)> make;
        bool unprivileged;  // written by the user nobody
        int rc;
    };
    const auto mode = [](const char* name, mode_t m) {
        return [=](const zyr::test::TempDir& d) { ASSERT_EQ(chmod(d.file(name).c_str(), m), 0); };
    };
    const auto toFull = [](const zyr::test::TempDir& d) {
        fs::remove(d / "m_.gp2");
        fs::create_symlink("/dev/full", d / "m_.gp2");
    };
    // In a sticky folder only the owner of a file (or of the folder) may rename onto it: m_.gp is
    // the writer's, m_.gp2 root's (writable by all), so the second rename is the one refused.
    const auto sticky = [](const zyr::test::TempDir& d) {
        ASSERT_EQ(chmod(d.path().c_str(), 01777), 0);
        ASSERT_EQ(chmod(d.file("m_.gp2").c_str(), 0666), 0);
        if (fs::exists(d / "m_.gp")) {
            ASSERT_EQ(chown(d.file("m_.gp").c_str(), 65534, 65534), 0);
        }
    };
    const auto nothing = [](const zyr::test::TempDir&) {};
    // Two names of one file: the second would be linked to the first by the name given.
    const auto link = [](const char* from, std::string to) {
        return [=](const zyr::test::TempDir& d) {
            fs::remove(d / from);
            fs::create_symlink(to.empty() ? (d / (std::string(from) == "m_.gp2" ? "m_.gp" : "m_.gp2")).string() : to,
                               d / from);
        };
    };
    const auto viaFolderLink = [](const zyr::test::TempDir& d) {
        fs::create_directory_symlink(".", d / "here");
        fs::remove(d / "m_.gp2");
        fs::create_symlink("here/m_.gp", d / "m_.gp2");
    };
    const auto hardLink = [](const zyr::test::TempDir& d) {
        fs::remove(d / "m_.gp2");
        fs::create_hard_link(d / "m_.gp", d / "m_.gp2");
    };
    const Case cases[] = {
        {"both writable", true, true, nothing, false, 0},
        {"no files before", false, false, nothing, false, 0},
        {"no .gp2 before", true, false, nothing, false, 0},
        {"a .gp2 linked to /dev/full", true, true, toFull, false, -1},
        {"a read-only .gp2", true, true, mode("m_.gp2", 0444), true, -1},
        {"a .gp the writer may write but not read", true, true, mode("m_.gp", 0222), true, -1},
        {"the rename of .gp2 refused", true, true, sticky, true, -1},
        {"the rename of .gp2 refused, no .gp before", false, true, sticky, true, -1},
        {"a .gp2 that is a link to the .gp", true, true, link("m_.gp2", "m_.gp"), false, -1},
        {"a .gp that is a link to the .gp2", true, true, link("m_.gp", "m_.gp2"), false, -1},
        {"a .gp2 linked to the .gp by its absolute path", true, true, link("m_.gp2", ""), false, -1},
        {"a .gp2 linked to the .gp through a linked folder", true, true, viaFolderLink, false, -1},
        {"a .gp2 linked to the .gp that is not there yet", false, true, link("m_.gp2", "m_.gp"), false, -1},
        {"a .gp2 that is a second name (hard link) of the .gp", true, true, hardLink, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.unprivileged && geteuid() != 0 && std::string(c.label).find("rename") != std::string::npos) {
            // A file of another owner is made by root only.
            continue;
        }
        zyr::test::TempDir dir("zyr_gp");
        ASSERT_TRUE(dir.ok());
        if (c.global) std::ofstream(dir / "m_.gp") << kGlobal;
        if (c.scoped) std::ofstream(dir / "m_.gp2") << kScoped;
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        for (const char* name : {"m_.gp", "m_.gp2"})
            if (fs::is_regular_file(dir / name)) {
                ASSERT_EQ(chmod(dir.file(name).c_str(), 0666), 0);
            }
        c.make(dir);
        const std::vector<std::string> namesBefore = NamesIn(dir.fsPath());
        const std::string globalBefore = Contents(dir / "m_.gp");
        const std::string scopedBefore = fs::is_regular_file(dir / "m_.gp2") ? Contents(dir / "m_.gp2") : "<none>";
        const bool linksBefore[] = {fs::is_symlink(dir / "m_.gp"), fs::is_symlink(dir / "m_.gp2")};
        int rc = -2;
        if (c.unprivileged) {
            const auto said = zyr::test::InUnprivilegedChild([&] { return std::to_string(WritePair(dir.path(), "2", "6")); });
            if (!said) GTEST_SKIP() << "this system lets no process give up root's rights";
            rc = std::stoi(*said);
        } else {
            rc = WritePair(dir.path(), "2", "6");
        }
        EXPECT_EQ(rc, c.rc);
        const std::vector<std::string> written = {"m_.gp", "m_.gp2"};
        EXPECT_EQ(NamesIn(dir.fsPath()), c.rc == 0 ? written : namesBefore);
        if (c.rc == 0) {
            EXPECT_EQ(ReadPair(dir.path()), "0 X=2 S=6");
            continue;
        }
        EXPECT_EQ(Contents(dir / "m_.gp"), globalBefore);
        EXPECT_EQ(fs::is_symlink(dir / "m_.gp"), linksBefore[0]);
        EXPECT_EQ(fs::is_symlink(dir / "m_.gp2"), linksBefore[1]);
        if (fs::is_regular_file(dir / "m_.gp2")) {
            EXPECT_EQ(Contents(dir / "m_.gp2"), scopedBefore);
        }
    }
}

// An XML file that the readers would take but cannot read (mode 000) refuses the writer as it
// refuses the readers: no text files written beside it. A readable one is written; none, the text
// files.
TEST(GlobalParamChoice, AnXmlFileTheReadersCannotReadRefusesTheWriter)
{
    struct Case {
        const char* label;
        bool xml;
        mode_t mode;
        int rc;
        std::vector<std::string> names;
        std::string read;
    };
    const Case cases[] = {
        {"an unreadable XML file", true, 0, -1, {"m_.zyrgp"}, "-1"},
        {"a readable XML file", true, 0666, 0, {"m_.zyrgp"}, "0 X=2 S=6"},
        {"no XML file", false, 0, 0, {"m_.gp", "m_.gp2"}, "0 X=2 S=6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zyr::test::TempDir dir("zyr_gp");
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        std::string before;
        if (c.xml) {
            std::ofstream(dir / "m_.zyrgp") << "<?xml version=\"1.0\"?>\n<GLOBALPARAMETERS/>\n";
            ASSERT_EQ(chmod(dir.file("m_.zyrgp").c_str(), c.mode), 0);
            before = Contents(dir / "m_.zyrgp");
        }
        const auto said = zyr::test::InUnprivilegedChild([&] {
            const int rc = WritePair(dir.path(), "2", "6");
            return std::to_string(rc) + "|" + ReadPair(dir.path());
        });
        if (!said) GTEST_SKIP() << "this system lets no process give up root's rights";
        EXPECT_EQ(*said, std::to_string(c.rc) + "|" + c.read);
        EXPECT_EQ(NamesIn(dir.fsPath()), c.names);
        if (c.rc != 0) {
            EXPECT_EQ(Contents(dir / "m_.zyrgp"), before);
        }
    }
}

}  // namespace
