// Opening a table file: a table named in a parameter file that is a directory or a named pipe
// fails its reading at once with a message that says what it is (a pipe is not waited on), as a
// missing table does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

#include "numerics/tables/table_file_services.h"
#include "numerics/tables/table_readers.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(TableFileOpening, ADirectoryOrAPipeFailsTheReadingSayingWhatItIs)
{
    zyr::test::TempDir dir("zyr_tables");
    ASSERT_TRUE(dir.ok());
    zyr::test::CurrentSystem system;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string said;  // before the reader's own line
    };
    const Case cases[] = {
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, ": it is a directory"},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         ": it is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path table = dir / "curve.tab";
        fs::remove_all(table);
        c.make(table);
        zyr::test::ScopedCapture capture;
        int n = 0;
        double* x = nullptr;
        double* y = nullptr;
        rtable1d(table.c_str(), &n, &x, &y);
        EXPECT_EQ(n, -1);
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(y, nullptr);
        free(x);
        free(y);
        EXPECT_EQ(capture.all(stderr), "\nFile '" + table.string() + "' cannot be read" + c.said + ".\n" +
                                           "\nImpossible to open file '" + table.string() + "'.\n");
    }
    // A regular file is opened as before.
    std::ofstream(dir / "plain.tab") << "# Table format: 1D\n0 1\n1 2\n";
    FILE* plain = OpenTableFile((dir / "plain.tab").c_str(), "r");
    ASSERT_NE(plain, nullptr);
    fclose(plain);
}

// The published argument list: the open file, the reals and their count, the integers and
// their count, nothing more.
static_assert(std::is_same_v<decltype(&ReadTableNumbers), int (*)(FILE*, double*, int, int*, int)>);

TEST(TableNumbers, RealsThenIntegersInFreeFormat)
{
    zyr::test::TempDir dir("zyr_tables");
    ASSERT_TRUE(dir.ok());
    zyr::test::CurrentSystem system;
    zyr::test::ScopedCapture capture;
    const fs::path path = dir / "numbers";
    std::ofstream(path) << "  1.5\n\n -2e3   7\n 8 # comment\n";
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    double reals[2] = {0, 0};
    int ints[2] = {0, 0};
    EXPECT_EQ(ReadTableNumbers(f, reals, 2, ints, 2), 1);
    EXPECT_EQ(reals[0], 1.5);
    EXPECT_EQ(reals[1], -2000.0);
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], 8);
    // The '#' is no number: the reading stops before it.
    EXPECT_EQ(ReadTableNumbers(f, reals, 1, nullptr, 0), 0);
    char word[16] = "";
    ASSERT_EQ(fscanf(f, "%15s", word), 1);
    EXPECT_STREQ(word, "#");
    fclose(f);

    // An integer wanted where the file holds a real.
    std::ofstream(path) << "1 2.5\n";
    f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadTableNumbers(f, nullptr, 0, ints, 2), 0);
    EXPECT_EQ(ints[0], 1);
    fclose(f);
    EXPECT_EQ(capture.all(), "");

    // A real beyond the range of doubles stops the run, naming its line.
    std::ofstream(path) << "1\n1e999\n";
    f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_THROW(ReadTableNumbers(f, reals, 2, nullptr, 0), zyr::runtime::SimulationExit);
    fclose(f);
    EXPECT_NE(capture.all(stderr).find("The number '1e999' on line 2 "), std::string::npos) << capture.all();
}

}  // namespace
