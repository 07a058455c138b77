// An hour of the battery-pack block run by the driver in a fresh copy of the shipped data, and
// its comparison with the figures of the independent simplified calculation (explicit Euler over
// the same circuit, constant air properties, no sensor errors). The data set's provenance allows
// SoC 0.3 % absolute, pack voltage 30 mV, cell temperatures 0.5 K, housing 0.3 K, energies and
// heats 2 % (heat to the ambient air 5 %); the hours agree much better (SoC within 0.001 %, pack
// voltage within 1 mV, mean cell and housing temperatures within 0.03 K, energies and heats
// within 0.5 %), and the comparison holds them to a few times that, so that an offset of a few
// millivolts or a drift of the charge is found: SoC 0.01 %, pack voltage 3 mV, mean cell
// temperature and housing 0.05 K (each cell 0.5 K: the reference has their mean), energies and
// heats 1 % (heat to the ambient air 2 %).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/support/pack_fixture.h"
#include "tests/support/results_reader.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace zyr::test::pack {

struct HourRun {
    Spawned spawned;
    std::string header;                     // of the output CSV
    std::vector<std::vector<double>> rows;  // the output CSV: time, I, U1 ... U8, T
    ResultsContent results;                 // the results file: time and the working variables
};

// Runs the driver in <dir>/out, a copy of data/, from <dir>, writing out/run.csv, with the given
// further options (the stop time, inputs).
inline HourRun RunHour(const TempDir& dir, const std::vector<std::string>& options)
{
    HourRun run;
    const fs::path root = dir.path();
    const fs::path work = root / "out";
    fs::create_directories(work);
    for (const auto& entry : fs::directory_iterator(fs::path(ZYR_SOURCE_DIR) / "data"))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), work / entry.path().filename());
    std::vector<std::string> args = {"--workdir", work.string(), "--output", "out/run.csv"};
    args.insert(args.end(), options.begin(), options.end());
    run.spawned = Spawn(ZYR_DRIVER, args, root, root);
    if (run.spawned.status != 0) return run;
    run.rows = ReadCsv(ReadFileText(work / "run.csv"), &run.header);
    run.results = ReadResultsFile((work / "Marrowfen_ZYR2SL_.results").string(), 1460);
    return run;
}

// The figures of the reference calculation at one time.
struct ReferenceRow {
    double t, socMin, socMax, pack, cells, housing, energy;
};

// The reference calculation of an hour: its rows and its totals over the hour.
struct ReferenceHour {
    std::vector<ReferenceRow> rows;
    double cellHeat = 0;         // kJ
    double converterLosses = 0;  // kJ
    double ambient = 0;          // kJ lost to the ambient air
    double delivered = 0;        // Wh delivered to the load
    double regenerated = 0;      // Wh taken back from it
};

// Reads the output of the reference calculation as tools/make_pack_hour_reference.py committed
// it: rows "t socMin- socMax spread pack cells housing energy heat" and the line of totals
// "delivered D Wh, regenerated R Wh, converter losses L kJ, heat to ambient A kJ".
inline ReferenceHour ReadReferenceHour(const fs::path& path)
{
    ReferenceHour hour;
    std::istringstream in(ReadFileText(path));
    std::string line;
    bool totals = false;
    while (std::getline(in, line)) {
        ReferenceRow r{};
        double spread = 0, heat = 0;
        if (std::sscanf(line.c_str(), " %lf %lf- %lf %lf %lf %lf %lf %lf %lf", &r.t, &r.socMin, &r.socMax, &spread,
                        &r.pack, &r.cells, &r.housing, &r.energy, &heat) == 9) {
            hour.rows.push_back(r);
            hour.cellHeat = heat;
        } else if (std::sscanf(line.c_str(),
                               "delivered %lf Wh, regenerated %lf Wh, converter losses %lf kJ, heat to ambient %lf kJ",
                               &hour.delivered, &hour.regenerated, &hour.converterLosses, &hour.ambient) == 4) {
            totals = true;
        }
    }
    EXPECT_FALSE(hour.rows.empty()) << path;
    EXPECT_TRUE(totals) << path;
    return hour;
}

// The results record nearest to time t (no more than 1 s away).
inline const std::vector<double>& RecordAt(const ResultsContent& results, double t)
{
    const auto it = std::min_element(results.records.begin(), results.records.end(), [t](const auto& a, const auto& b) {
        return std::fabs(a[0] - t) < std::fabs(b[0] - t);
    });
    EXPECT_LT(std::fabs((*it)[0] - t), 1.0) << t;
    return *it;
}

// Column of a working variable in a results record (the time comes first).
inline int ResultsColumn(const char* type, int n, const char* variable) { return 1 + SlotOf(type, n, variable); }

// The thermal capacities (THC000 instances) of cells 1 to 8.
inline constexpr int kCellCapacities[8] = {1, 3, 4, 6, 7, 9, 10, 12};

// The results of an hour against the reference calculation at its rows and over the hour.
inline void ExpectHourAgrees(const ResultsContent& results, const ReferenceHour& reference)
{
    ASSERT_TRUE(results.ok) << results.problem;
    ASSERT_GT(results.records.size(), 2u);
    const auto column = ResultsColumn;
    for (const ReferenceRow& r : reference.rows) {
        SCOPED_TRACE(r.t);
        const std::vector<double>& w = RecordAt(results, r.t);
        double lo = 1e9, hi = -1e9, packVoltage = 0, cells = 0;
        for (int j = 1; j <= 8; ++j) {
            const double soc = w[column("ESSBATCA01", j, "soc")];
            lo = std::min(lo, soc);
            hi = std::max(hi, soc);
            packVoltage += w[column("ESSBATCA01", j, "U")];
            const double cell = w[column("THC000", kCellCapacities[j - 1], "t1")];
            EXPECT_NEAR(cell, r.cells, 0.5) << j;
            cells += cell / 8;
        }
        EXPECT_NEAR(lo, r.socMin, 0.01);
        EXPECT_NEAR(hi, r.socMax, 0.01);
        EXPECT_NEAR(packVoltage, r.pack, 0.003);
        EXPECT_NEAR(cells, r.cells, 0.05);
        EXPECT_NEAR(w[column("THC000", 13, "t1")], r.housing, 0.05);
        EXPECT_NEAR(w[column("EBPOT1", 1, "output")], r.energy, 0.01 * r.energy + 1e-9);
    }
    const std::vector<double>& end = results.records.back();
    EXPECT_NEAR(end[column("EBPOT1", 1, "Enpos")] / 3600.0, reference.delivered, 0.01 * reference.delivered);
    EXPECT_NEAR(end[column("EBPOT1", 1, "Enneg")] / 3600.0, -reference.regenerated, 0.01 * reference.regenerated);

    // Heat over the hour (trapezoids over the records): cells, converter losses, lost to ambient.
    double cellHeat = 0, converterLosses = 0, ambient = 0;
    for (size_t k = 1; k < results.records.size(); ++k) {
        const auto& a = results.records[k - 1];
        const auto& b = results.records[k];
        const double dt = b[0] - a[0];
        for (int j = 1; j <= 8; ++j) {
            cellHeat += dt * (a[column("ESSBATCA01", j, "dh")] + b[column("ESSBATCA01", j, "dh")]) / 2;
            converterLosses += dt * (a[column("ESCSDCDCI06", j, "dh4")] + b[column("ESCSDCDCI06", j, "dh4")]) / 2;
        }
        ambient += dt * (a[column("THGCV0", 1, "dh1")] + b[column("THGCV0", 1, "dh1")]) / 2;
    }
    EXPECT_NEAR(cellHeat / 1e3, reference.cellHeat, 0.01 * reference.cellHeat);
    EXPECT_NEAR(converterLosses / 1e3, reference.converterLosses, std::max(0.01 * reference.converterLosses, 0.01));
    EXPECT_NEAR(-ambient / 1e3, reference.ambient, 0.02 * reference.ambient);
}

}  // namespace zyr::test::pack
