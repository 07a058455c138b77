// The default hour of the battery-pack block, as scripts/run simulates it: the driver with its
// default block, solver and settings, the shipped run files and the scenario. The figures are
// checked against an independent simplified calculation of the same circuit (explicit Euler,
// flat-plate correlations at constant air properties, no sensor errors; its figures and
// tolerances are in data/Marrowfen_ZYR2SL_.provenance.md).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/model/support/pack_fixture.h"
#include "tests/support/results_reader.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;
namespace pack = zyr::test::pack;
using zyr::test::ReadCsv;
using zyr::test::Spawn;
using zyr::test::Spawned;

using zyr::test::TempDir;

// The figures of the reference calculation at one time.
struct Reference {
    double t, socMin, socMax, pack, cells, housing, energy;
};

TEST(BatteryPackRun, TheDefaultHourAgainstTheReferenceCalculation)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path work = dir / "out";
    fs::create_directories(work);
    for (const auto& entry : fs::directory_iterator(fs::path(ZYR_SOURCE_DIR) / "data"))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), work / entry.path().filename());
    const Spawned run = Spawn(ZYR_DRIVER,
                              {"--workdir", work.string(), "--stop-time", "3600", "--inputs",
                               (work / "Marrowfen_ZYR2SL_.scenario.csv").string(), "--output", "out/run.csv"},
                              dir.path(), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;

    // The block's outputs: the measured current, the eight cell voltages and the housing
    // temperature, finite to the stop time.
    std::string header;
    const auto rows = ReadCsv(zyr::test::ReadFileText(work / "run.csv"), &header);
    EXPECT_EQ(header, "time,I,U1,U2,U3,U4,U5,U6,U7,U8,T");
    ASSERT_GT(rows.size(), 3600u);
    EXPECT_EQ(rows.back()[0], 3600.0);
    for (const auto& row : rows)
        for (double v : row) ASSERT_TRUE(std::isfinite(v));
    auto spread = [](const std::vector<double>& row) {
        return *std::max_element(row.begin() + 2, row.begin() + 10) -
               *std::min_element(row.begin() + 2, row.begin() + 10);
    };
    EXPECT_NEAR(spread(rows.front()), 0.048, 0.006);
    EXPECT_LT(spread(rows.back()), 0.012);
    const double rise = rows.back()[10] - rows.front()[10];
    EXPECT_GT(rise, 0.9);
    EXPECT_LT(rise, 2.0);

    // The model's variables from its results file.
    const zyr::test::ResultsContent results =
        zyr::test::ReadResultsFile((work / "Marrowfen_ZYR2SL_.results").string(), 1460);
    ASSERT_TRUE(results.ok) << results.problem;
    auto record = [&](double t) {
        const auto it =
            std::min_element(results.records.begin(), results.records.end(),
                             [t](const auto& a, const auto& b) { return std::fabs(a[0] - t) < std::fabs(b[0] - t); });
        EXPECT_LT(std::fabs((*it)[0] - t), 1.0) << t;
        return *it;
    };
    auto slot = [](const char* type, int n, const char* var) { return 1 + pack::SlotOf(type, n, var); };
    const int capacities[8] = {1, 3, 4, 6, 7, 9, 10, 12};
    const std::vector<Reference> reference = {
        {0, 47.000, 52.500, 29.677, 25.00, 25.00, 0.0},
        {1320, 35.826, 38.774, 28.878, 25.94, 25.25, 180.0},
        {2400, 60.019, 60.279, 30.590, 28.38, 25.98, 180.0},
        {3600, 56.105, 56.115, 30.150, 27.98, 26.38, 180.0},
    };
    for (const Reference& r : reference) {
        SCOPED_TRACE(r.t);
        const std::vector<double> w = record(r.t);
        double lo = 1e9, hi = -1e9, packVoltage = 0;
        for (int j = 1; j <= 8; ++j) {
            const double soc = w[slot("ESSBATCA01", j, "soc")];
            lo = std::min(lo, soc);
            hi = std::max(hi, soc);
            packVoltage += w[slot("ESSBATCA01", j, "U")];
            EXPECT_NEAR(w[slot("THC000", capacities[j - 1], "t1")], r.cells, 0.5) << j;
        }
        EXPECT_NEAR(lo, r.socMin, 0.3);
        EXPECT_NEAR(hi, r.socMax, 0.3);
        EXPECT_NEAR(packVoltage, r.pack, 0.03);
        EXPECT_NEAR(w[slot("THC000", 13, "t1")], r.housing, 0.3);
        EXPECT_NEAR(w[slot("EBPOT1", 1, "output")], r.energy, 0.02 * r.energy + 1e-9);
    }
    const std::vector<double> end = record(3600);
    double lo = 1e9, hi = -1e9;
    for (int j = 1; j <= 8; ++j) {
        lo = std::min(lo, end[slot("ESSBATCA01", j, "soc")]);
        hi = std::max(hi, end[slot("ESSBATCA01", j, "soc")]);
    }
    EXPECT_LT(hi - lo, 0.1);
    EXPECT_NEAR(end[slot("EBPOT1", 1, "Enpos")] / 3600.0, 192.0, 0.02 * 192.0);
    EXPECT_NEAR(end[slot("EBPOT1", 1, "Enneg")] / 3600.0, -12.0, 0.02 * 12.0);

    // Heat over the hour (trapezoids over the records): cells, converter losses, lost to ambient.
    double cellHeat = 0, converterLosses = 0, ambient = 0;
    for (size_t k = 1; k < results.records.size(); ++k) {
        const auto& a = results.records[k - 1];
        const auto& b = results.records[k];
        const double dt = b[0] - a[0];
        for (int j = 1; j <= 8; ++j) {
            cellHeat += dt * (a[slot("ESSBATCA01", j, "dh")] + b[slot("ESSBATCA01", j, "dh")]) / 2;
            converterLosses += dt * (a[slot("ESCSDCDCI06", j, "dh4")] + b[slot("ESCSDCDCI06", j, "dh4")]) / 2;
        }
        ambient += dt * (a[slot("THGCV0", 1, "dh1")] + b[slot("THGCV0", 1, "dh1")]) / 2;
    }
    EXPECT_NEAR(cellHeat / 1e3, 34.4, 0.02 * 34.4);
    EXPECT_NEAR(converterLosses / 1e3, 9.7, 0.02 * 9.7);
    EXPECT_NEAR(-ambient / 1e3, 6.0, 0.05 * 6.0);

    // marrowfen-results prints the results file as CSV.
    const Spawned csv = Spawn(
        ZYR_RESULTS_APP,
        {(work / "Marrowfen_ZYR2SL_.results").string(), "--output", (work / "results.csv").string(), "--var", "891"},
        dir.path(), dir.path());
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(fs::exists(work / "results.csv"));
}

}  // namespace
