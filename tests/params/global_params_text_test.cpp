// The choice between the global-parameter files when one of them is there but cannot be read: a
// directory, a named pipe or a file the user may not read is named with the reason, never taken
// for a missing file nor read as a file with bad content, and a pipe never holds the reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

}  // namespace
