// The shipped model's input files spoiled one at a time, run through the driver's main routine
// in this process: the run fails with 1 and its error names the file and the line at fault. In
// this process the block is loaded and unloaded as by the program, so the sanitizer build also
// finds what the failing start leaves allocated inside the block.
#include <gtest/gtest.h>

#include <array>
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

// A copy of the shipped data as a work directory in the test's own folder.
fs::path CopyOfShippedData(const zyr::test::TempDir& dir)
{
    const fs::path work = dir / "work";
    fs::copy(fs::path(ZYR_SOURCE_DIR) / "data", work, fs::copy_options::recursive);
    return work;
}

// Runs a block (the shipped one by default) on the work directory until the stop time; its standard
// error into *err and, where asked, its standard output into *out.
int RunOn(const fs::path& work, std::string* err, const std::string& blockName = "Marrowfen_ZYR2SL_.mexa64",
          const char* stopTime = "5", std::string* out = nullptr)
{
    // The blocks are built beside the program.
    const std::string block = (fs::path(ZYR_DRIVER).parent_path() / blockName).string();
    std::vector<std::string> args = {"marrowfen-sim", "--block", block, "--workdir", work.string(), "--stop-time", stopTime};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = RunMarrowfenSim(static_cast<int>(args.size()), argv.data());
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    *err = testing::internal::GetCapturedStderr();
    return status;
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
        const fs::path work = CopyOfShippedData(dir);
        ASSERT_TRUE(Edit(work / c.file, c.from, c.to));
        std::string err;
        EXPECT_EQ(RunOn(work, &err), kExitFailed) << err;
        for (const std::string& text : c.said) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    }
}

// Table and material data whose words are only partly numbers, or cut by a row commented out,
// fail the run naming the file, the line and the word; a comment after the last row runs. Data
// files that are empty, sizes of 0 and a data folder that is not there are named with what is
// wrong.
TEST(DriverInputFiles, DataFilesAreReadWholeOrRefusedWithTheirFault)
{
    struct Case {
        const char* name;
        const char* file;
        const char* from;  // null: the whole file
        const char* to;
        const char* zyr;  // the data folder's variable, null: as the run finds it
        int status;
        std::vector<std::string> said;
    };
    const auto word = [](const char* w) {
        return "The word '" + std::string(w) + "' on line 25 of file 'cell_ocv.tab' is not a number";
    };
    const Case cases[] = {
        {"decimal comma", "cell_ocv.tab", "\n50 3.7078\n", "\n50 3,7078\n", nullptr, kExitFailed,
         {"\nCannot read file 'cell_ocv.tab'.\n", word("3,7078")}},
        {"letters after the number", "cell_ocv.tab", "\n50 3.7078\n", "\n50 3.7078abc\n", nullptr, kExitFailed,
         {word("3.7078abc")}},
        {"letters", "cell_ocv.tab", "\n50 3.7078\n", "\n50 abc\n", nullptr, kExitFailed, {word("abc")}},
        {"row commented out", "cell_ocv.tab", "\n50 3.7078\n", "\n# 50 3.7078\n", nullptr, kExitFailed,
         {word("#") + ", and numbers follow it"}},
        {"comment after the last row", "cell_ocv.tab", "\n100 4.1929\n", "\n100 4.1929\n# end of the table, 2020\n",
         nullptr, kExitRan, {}},
        {"density with a decimal comma", "al6063_t5.data", "\n2700\n", "\n2,7e3\n", nullptr, kExitFailed,
         {"The word '2,7e3' on line 4 of file 'al6063_t5.data' is not a number, and numbers follow it"}},
        {"density with letters after it", "al6063_t5.data", "\n2700\n", "\n2700abc\n", nullptr, kExitFailed,
         {"The word '2700abc' on line 4 of file 'al6063_t5.data' is not a number, and numbers follow it"}},
        {"empty material data", "al6063_t5.data", nullptr, "", nullptr, kExitFailed,
         {"Only 0 data read from file 'al6063_t5.data'\n", "Fatal error in THSD00 instance 2"}},
        {"table sizes of 0", "cell_r0.tab", "\n10 7\n", "\n0 0\n", nullptr, kExitFailed,
         {"\nThe number of points for axis 1 is negative.\nThe number of points of axis 1 in file 'cell_r0.tab' is 0: "
          "every axis needs at least 1 point.\n"}},
        {"data folder empty", nullptr, nullptr, nullptr, "", kExitFailed,
         {"\nImpossible to open file '$ZYR/libth/", "The environment variable ZYR names the data folder",
          "it is empty now.\n"}},
        {"data folder missing", nullptr, nullptr, nullptr, "/nonexistent/zyr-data", kExitFailed,
         {"\nImpossible to open file '$ZYR/libth/",
          "The environment variable ZYR names the data folder (the units file ZYR.units and the material data of "
          "libth/data); it holds '/nonexistent/zyr-data' now, which is no folder.\n"}},
    };
    const char* before = std::getenv("ZYR");
    const std::string kept = before ? before : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zyr::test::TempDir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path work = CopyOfShippedData(dir);
        if (c.file && c.from) {
            ASSERT_TRUE(Edit(work / c.file, c.from, c.to));
        } else if (c.file) {
            zyr::test::WriteFileText(work / c.file, c.to);
        }
        if (c.zyr) setenv("ZYR", c.zyr, 1);
        std::string err;
        const int status = RunOn(work, &err);
        if (before)
            setenv("ZYR", kept.c_str(), 1);
        else
            unsetenv("ZYR");
        EXPECT_EQ(status, c.status) << err;
        for (const std::string& text : c.said) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    }
}

// The text global parameters of the shipped files reach the model as values: an empty one makes
// its references empty (the pack reads cell_ocv.tab), another its own (cell_ocv_v1.tab); a text
// that refers, through others, to one whose expansion is refused fails the run, naming it, at
// the parameter-file value that uses it.
TEST(DriverInputFiles, GlobalTextsReachTheModelAsValuesOrFailTheRun)
{
    std::string doubling;
    for (int i = 1; i <= 24; ++i)
        doubling +=
            "t" + std::to_string(i) + " T ${t" + std::to_string(i - 1) + "}${t" + std::to_string(i - 1) + "} x  \n";
    const std::string suffix =
        "\t<PARAMETER EVAL_ORDER=\"0\">\n\t\t<TYPE>3</TYPE>\n\t\t<VARNAME>TABLE_SUFFIX</VARNAME>\n";
    struct Case {
        const char* name;
        const char* block;
        std::vector<std::array<std::string, 3>> edits;  // file, from, to
        int status;
        std::string said;  // on standard output for a run, else on standard error
    };
    const auto ocv = [&](const std::string& value) {
        return std::vector<std::array<std::string, 3>>{
            {"Marrowfen_ZYR2SL_.zyrgp", "<VALUE>cell_ocv.tab</VALUE>", "<VALUE>cell_ocv${TABLE_SUFFIX}.tab</VALUE>"},
            {"Marrowfen_ZYR2SL_.zyrgp", "<GLOBAL_PARAMS_LIST>\n",
             "<GLOBAL_PARAMS_LIST>\n" + suffix + "\t\t<VALUE>" + value + "</VALUE>\n\t</PARAMETER>\n"}};
    };
    const Case cases[] = {
        {"an empty suffix", "Marrowfen_ZYR2SL_.mexa64", ocv(""), kExitRan, "from file cell_ocv.tab :"},
        {"the suffix _v1", "Marrowfen_ZYR2SL_.mexa64", ocv("_v1"), kExitRan, "from file cell_ocv_v1.tab :"},
        {"a text refers to a refused one",
         "road_model_.mexa64",
         {{"road_model_.gp", "# text parameters\n", "# text parameters\nt0 T x x  \n" + doubling},
          {"road_model_.data", "  ${DIR}/label.txt  ", "${t24}/label.txt"}},
         kExitFailed,
         "The text '${t24}/label.txt' cannot be expanded: it refers to the text global parameter t24, whose value "
         "was refused.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zyr::test::TempDir dir;
        ASSERT_TRUE(dir.ok());
        const fs::path work = CopyOfShippedData(dir);
        for (const auto& [file, from, to] : c.edits) ASSERT_TRUE(Edit(work / file, from, to)) << file << ": " << from;
        fs::copy_file(work / "cell_ocv.tab", work / "cell_ocv_v1.tab");
        std::string out, err;
        const int status = RunOn(work, &err, c.block, "0.2", &out);
        EXPECT_EQ(status, c.status) << err;
        EXPECT_NE((c.status == kExitRan ? out : err).find(c.said), std::string::npos) << out << err;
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
