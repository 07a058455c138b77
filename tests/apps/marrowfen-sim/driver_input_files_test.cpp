// The shipped model's input files spoiled one at a time, run through the driver's main routine
// in this process: the run fails with 1 and its error names the file and the line at fault. In
// this process the block is loaded and unloaded as by the program, so the sanitizer build also
// finds what the failing start leaves allocated inside the block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/marrowfen-sim/driver.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

// Replaces the one occurrence of `from` in the file by `to`; false when it is not there once.
bool Edit(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = zyr::test::ReadFileText(file);
    const std::size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return false;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return true;
}

TEST(DriverInputFiles, AValueThatCannotBeUsedIsNamedWithItsFileAndLine)
{
    struct Case {
        const char* name;
        const char* file;  // in the work directory
        const char* from;
        const char* to;
        std::vector<std::string> said;  // each on standard error
    };
    const Case cases[] = {
        {"global parameter out of range",
         "Marrowfen_ZYR2SL_.zyrgp",
         "<VARNAME>T_AMB</VARNAME>\n\t\t<TITLE>ambient air temperature</TITLE>\n\t\t<VALUE>25</VALUE>",
         "<VARNAME>T_AMB</VARNAME>\n\t\t<TITLE>ambient air temperature</TITLE>\n\t\t<VALUE>1e400</VALUE>",
         {"The global parameter T_AMB of the global-parameter file ./Marrowfen_ZYR2SL_.zyrgp, line 18, has the "
          "value '1e400', which cannot be used.\n",
          "The parameter file ./Marrowfen_ZYR2SL_.data, line 561: cannot use the value 'T_AMB', because the global "
          "parameter T_AMB of the global-parameter file ./Marrowfen_ZYR2SL_.zyrgp, line 18, has the value '1e400', "
          "which cannot be used.\n"}},
        {"table of an unknown format",
         "cell_r0.tab",
         "# Table format: 2D",
         "# Table format: 7Q",
         {"\nCheck header of file 'cell_r0.tab'.\nThe format line of file 'cell_r0.tab' (line 1) names no known "
          "table format.\nThe header of file 'cell_r0.tab' is refused at line 5: # axis2_unit = degC\n",
          "\nError in strinit(u): unable to determine table format.\nThe file is 'cell_r0.tab'.\n"}},
        {"table axis of an unknown unit",
         "cell_r0.tab",
         "# axis2_unit = degC",
         "# axis2_unit = xyzC",
         {"\nUnable to convert axis 2 values from 'xyzC' to 'degC'\nThe unit 'xyzC' is given in file 'cell_r0.tab', "
          "line 5.\n"}},
        {"run-parameter integer written as a real",
         "Marrowfen_ZYR2SL_.sim",
         "\n0 2 0 0 8",
         "\n0 1e400 0 0 8",
         {"Unable to read file ./Marrowfen_ZYR2SL_.sim, line 2: integer 2 (1e400) is not written as an integer and "
          "is out of range\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zyr::test::TempDir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path work = dir / "work";
        fs::copy(fs::path(ZYR_SOURCE_DIR) / "data", work, fs::copy_options::recursive);
        ASSERT_TRUE(Edit(work / c.file, c.from, c.to));
        // The shipped block, built beside the program.
        const std::string block = (fs::path(ZYR_DRIVER).parent_path() / "Marrowfen_ZYR2SL_.mexa64").string();
        std::vector<std::string> args = {"marrowfen-sim", "--block", block, "--workdir", work.string(),
                                         "--stop-time",   "5"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int status = RunMarrowfenSim(static_cast<int>(args.size()), argv.data());
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, kExitFailed) << err;
        for (const std::string& text : c.said) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    }
}

// A block library cut short, as by an interrupted copy or download, is refused with 2 and a
// reason before it is loaded: the loader would map the missing pages and the driver would die of
// SIGBUS without a word.
TEST(DriverInputFiles, ABlockLibraryCutShortIsRefused)
{
    const std::string whole = zyr::test::ReadFileText(ZYR_ROAD_BLOCK);
    ASSERT_GT(whole.size(), 100000u);
    zyr::test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = dir / "work";
    fs::create_directories(work);
    const fs::path cut = dir / "t.mexa64";
    std::ofstream(cut, std::ios::binary).write(whole.data(), 100000);
    const zyr::test::Spawned run = zyr::test::SpawnWithin(
        ZYR_DRIVER, {"--block", cut.string(), "--workdir", work.string(), "--stop-time", "1"}, dir.path(), dir.path(), 120);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, kExitUsageError) << run.err;
    EXPECT_EQ(run.err.rfind("marrowfen-sim: Cannot load block " + cut.string() + ": the file holds 100000 bytes, less than ", 0), 0u)
        << run.err;
    EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
}  // namespace zyr::apps
