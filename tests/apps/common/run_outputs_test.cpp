// The check of an output path against the files a run reads or writes: the run files of the work
// directory by name, the inputs of the command line, the files the model's parameter files name
// (as the runtime finds them) and the product data of $ZYR, also where a link leads to one. The
// check of the work directory's run files, through both programs.
#include "apps/common/run_outputs.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

using zyr::test::TempDir;

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sets ZYR while it lives and puts the earlier value back.
class ZyrVariable {
public:
    explicit ZyrVariable(const fs::path& value)
    {
        if (const char* earlier = getenv("ZYR")) earlier_ = earlier;
        setenv("ZYR", value.c_str(), 1);
    }
    ~ZyrVariable()
    {
        if (earlier_) {
            setenv("ZYR", earlier_->c_str(), 1);
        } else {
            unsetenv("ZYR");
        }
    }
    ZyrVariable(const ZyrVariable&) = delete;
    ZyrVariable& operator=(const ZyrVariable&) = delete;

private:
    std::optional<std::string> earlier_;
};

TEST(CheckOutputPath, RefusesEveryFileTheRunReadsOrWrites)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = dir / "work";
    const fs::path zyr = dir / "product";
    const fs::path outside = dir / "outside";
    // The model m_ names its tables in its global-parameter file (a path with '\', a name with a
    // blank, one in the product data) and in its parameter file (an absolute path).
    Write(work / "m_.zyrgp",
          "<GLOBAL_PARAMS_LIST>\n\t<PARAMETER>\n\t\t<VALUE>tables\\lookup.tab</VALUE>\n\t</PARAMETER>\n"
          "\t<PARAMETER>\n\t\t<VALUE>my table.tab</VALUE>\n\t</PARAMETER>\n"
          "\t<PARAMETER>\n\t\t<VALUE>$ZYR/extra.tab</VALUE>\n\t</PARAMETER>\n</GLOBAL_PARAMS_LIST>\n");
    Write(work / "m_.data", "3\n" + (outside / "absolute.tab").string() + "\n0.5\n");
    for (const fs::path& file : {work / "tables" / "lookup.tab", work / "my table.tab", zyr / "extra.tab",
                                 outside / "absolute.tab", zyr / "ZYR.units", zyr / "libth" / "data" / "steel.data",
                                 work / "o.csv", work / "lookup.tab", outside / "input.csv"}) {
        Write(file, "x\n");
    }
    fs::create_symlink(work / "tables" / "lookup.tab", outside / "link.csv");
    const ZyrVariable variable(zyr);

    struct Case {
        fs::path output;
        std::string refusal;  // the end of the message, empty when the output is accepted
    };
    const std::string tail = "; choose another name";
    const Case cases[] = {
        {work / "tables" / "lookup.tab", "names a file the run reads ('tables\\lookup.tab', named in m_.zyrgp)"},
        {work / "my table.tab", "names a file the run reads ('my table.tab', named in m_.zyrgp)"},
        {zyr / "extra.tab", "names a file the run reads ('$ZYR/extra.tab', named in m_.zyrgp)"},
        {outside / "absolute.tab",
         "names a file the run reads ('" + (outside / "absolute.tab").string() + "', named in m_.data)"},
        {outside / "link.csv", "(a link to '" + (work / "tables" / "lookup.tab").string() +
                                   "') names a file the run reads ('tables\\lookup.tab', named in m_.zyrgp)"},
        {zyr / "ZYR.units", "names the units file of the run"},
        {zyr / "libth" / "data" / "steel.data", "names material data of the run (in " + (zyr / "libth").string() + ")"},
        {zyr / "libth" / "data" / "new.data", "names material data of the run (in " + (zyr / "libth").string() + ")"},
        {work / "m_.results", "names a file of the run in the work directory"},
        {work / "m_.provenance.md", "names a file of the run in the work directory"},
        {work / "ZYR.units", "names a file of the run in the work directory"},
        {work / "other_.err", "names a file of the run in the work directory"},
        {outside / "input.csv", "names an input of the run"},
        // Not files of the run: an earlier output, a new file, a namesake in another folder.
        {work / "o.csv", ""},
        {work / "new.csv", ""},
        {work / "lookup.tab", ""},
        {outside / "run.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        try {
            CheckOutputPath(c.output, work, "m_", {outside / "input.csv"});
            EXPECT_EQ(c.refusal, "") << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind("--output '" + c.output.string() + "' ", 0), 0u) << text;
            EXPECT_FALSE(c.refusal.empty()) << text;
            EXPECT_TRUE(text.ends_with(" " + c.refusal + tail)) << text;
        }
    }
}

// The regular files of a directory (not below it) and their bytes, and the names of the rest.
std::map<std::string, std::string> Listing(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        files[name] = entry.is_regular_file() ? zyr::test::ReadFileText(entry.path()) : "(not a regular file)";
    }
    return files;
}

// A directory or a named pipe in place of a run file of the work directory ends both programs at
// once with status 2, naming the file and what it is, before anything moves: the earlier outputs
// stay as they were and neither a temporary nor the journal is left. A pipe would otherwise hold
// the run for good (its reading waits for a writer, and the wait outlasts SIGINT and SIGTERM),
// a directory would be read as a file that ends at once, and a directory as the selection file
// would save no variable, unsaid. The bound of the wait only ends a program that hangs.
TEST(CheckRunFiles, APipeOrADirectoryInPlaceOfARunFileIsRefusedBeforeAnythingMoves)
{
    struct Program {
        const char* path;
        std::vector<std::string> args;  // after --workdir and --output
    };
    const Program programs[] = {
        {ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--stop-time", "1"}},
        {ZYR_COSIM_APP, {"--model", "road", "--stop-time", "1"}},
    };
    struct Case {
        const char* file;
        bool pipe;
        const char* reason;
    };
    const Case cases[] = {
        {"road_model_.sim", true, "it is a named pipe, not a regular file"},
        {"road_model_.data", false, "it is a directory"},
        {"road_model_.ssf", false, "it is a directory"},
        {"road_model_.gp", true, "it is a named pipe, not a regular file"},
        {"road_model_.lock", true, "it is a named pipe, not a regular file"},
        {"road_model_.zyrgp", false, "it is a directory"},
        {"road_model_.state", true, "it is a named pipe, not a regular file"},
    };
    for (const Program& program : programs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program.path) + " with " + c.file);
            TempDir dir("run_files");
            ASSERT_TRUE(dir.ok());
            const fs::path work = dir / "work";
            const fs::path outputs = dir / "outputs";
            fs::create_directories(outputs);
            fs::create_directories(work);
            for (const auto& entry : fs::directory_iterator(fs::path(ZYR_SOURCE_DIR) / "data")) {
                if (entry.path().filename().string().rfind("road_model_.", 0) == 0)
                    fs::copy_file(entry.path(), work / entry.path().filename());
            }
            Write(work / "road_model_.results", "earlier results");
            Write(outputs / "run.csv", "earlier rows\n");
            const fs::path spoiled = work / c.file;
            fs::remove(spoiled);
            if (c.pipe)
                ASSERT_EQ(mkfifo(spoiled.c_str(), 0600), 0);
            else
                fs::create_directory(spoiled);
            const auto work_before = Listing(work);
            const auto outputs_before = Listing(outputs);
            std::vector<std::string> args = {"--workdir", work.string(), "--output", (outputs / "run.csv").string()};
            args.insert(args.end(), program.args.begin(), program.args.end());
            const zyr::test::Spawned run = zyr::test::SpawnWithin(program.path, args, dir.path(), dir.path(), 120);
            EXPECT_EQ(run.signal, 0) << "the program did not end";
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_NE(run.err.find("The run file " + spoiled.string() + " cannot be read: " + c.reason),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(Listing(work), work_before);
            EXPECT_EQ(Listing(outputs), outputs_before);
        }
    }
}

}  // namespace
}  // namespace zyr::apps
