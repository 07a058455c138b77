// The driver end to end on its default block (the road block): the shipped run files copied to
// out/, the block's messages, the output CSV and the results file, read back by
// marrowfen-results; failures that leave the driver with the block's error and a non-zero
// exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/interfaces/simulink/support/block_harness.h"
#include "tests/support/results_reader.h"
#include "tests/support/spawn.h"
#include "tests/support/text_files.h"

namespace {

using namespace zyr::test::block;
using zyr::test::ReadCsv;
using zyr::test::Spawn;
using zyr::test::Spawned;

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zyr-block-driver-XXXXXX").string();
        // Without a directory of its own the test must not run: removing a shared one would
        // delete other programs' files.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(BlockDriver, DefaultRunSimulatesTheShippedBlock)
{
    TempDir dir;
    const Spawned run = Spawn(ZYR_DRIVER, {"--stop-time", "1", "--reltol", "1e-8", "--abstol", "1e-10",
                                           "--output", "out/run.csv"},
                              dir.path(), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "Quarnwell Velkor model: initialization done.\n"
                                  "Quarnwell Velkor model: simulation started.\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "Quarnwell Velkor model: simulation terminated.\n")) << run.out;
    EXPECT_EQ(run.err, "");
    for (const char* shipped : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
        EXPECT_TRUE(fs::exists(dir / "out" / shipped)) << shipped;

    std::string header;
    const auto rows = ReadCsv(ReadText(dir / "out" / "run.csv"), &header);
    EXPECT_EQ(header, "time,y0,switch");
    ASSERT_GE(rows.size(), 20u);
    EXPECT_EQ(rows.back()[0], 1.0);
    for (const auto& row : rows) EXPECT_NEAR(row[1], 2.0 * std::exp(-row[0]), 1e-6);

    // marrowfen-results reads the run's results file back.
    const fs::path results = dir / "out" / "road_model_.results";
    const zyr::test::ResultsContent content = zyr::test::ReadResultsFile(results.string(), 12);
    ASSERT_TRUE(content.ok) << content.problem;
    const Spawned read = Spawn(ZYR_RESULTS_APP, {results.string(), "--var", "0", "--var", "9"}, dir.path(),
                               dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    const auto records = ReadCsv(read.out, &header);
    EXPECT_EQ(header, "time,w[0],w[9]");
    ASSERT_EQ(records.size(), content.records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        EXPECT_EQ(records[r][0], content.records[r][0]);
        EXPECT_EQ(records[r][1], content.records[r][1]);
        EXPECT_EQ(records[r][2], content.records[r][10]);
        EXPECT_NEAR(records[r][2], 2.0 * std::exp(-records[r][0]), 1e-6);
    }
}

TEST(BlockDriver, MissingRunParameterFileIsAnAbnormalExit)
{
    TempDir dir;
    fs::create_directory(dir / "empty");
    const Spawned run = Spawn(ZYR_DRIVER, {"--workdir", (dir / "empty").string()}, dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    // The block's messages of the failing call say which file is missing.
    EXPECT_TRUE(run.err.ends_with("Unable to open file ./road_model_.sim\n"
                                  "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!\n"))
        << run.err;
}

TEST(BlockDriver, FatalErrorInsideTheBlockFailsTheRun)
{
    TempDir dir;
    const Spawned run = Spawn(ZYR_DRIVER, {"--stop-time", "0.5", "--input", "u1=-2"}, dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with("\nFatal error in DECAY0 instance 1.\nQuarnwell Velkor model: simulation failed.\n"
                                  "Quarnwell Velkor mexfunction road_model_ did an abnormal exit!\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.out, "Fatal error in DECAY0 instance 1.")) << run.out;
    EXPECT_TRUE(Contains(run.out, "Quarnwell Velkor model: simulation terminated.\n")) << run.out;
}

}  // namespace
