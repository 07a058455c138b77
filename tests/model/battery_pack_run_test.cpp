// The battery-pack block run by the driver for an hour. The default hour, as scripts/run
// simulates it (the driver with its default block, solver and settings, the shipped run files
// and the scenario), and the hours under other inputs: none at all (every input 0, so no charge),
// every balancing command 0 and every command +1. The figures are checked against an independent
// simplified calculation of the same circuit (explicit Euler, flat-plate correlations at constant
// air properties, no sensor errors): those of the default hour are in
// data/Marrowfen_ZYR2SL_.provenance.md, those of the other hours were made by
// tools/make_pack_hour_reference.py into tests/model/reference/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/support/pack_hour.h"

namespace {

namespace fs = std::filesystem;
namespace pack = zyr::test::pack;
using zyr::test::Spawn;
using zyr::test::Spawned;
using zyr::test::TempDir;

// Spread of the measured cell voltages (U1 ... U8) of an output row.
double MeasuredSpread(const std::vector<double>& row)
{
    return *std::max_element(row.begin() + 2, row.begin() + 10) - *std::min_element(row.begin() + 2, row.begin() + 10);
}

// Spread of the cells' voltage states in a results record.
double StateSpread(const std::vector<double>& record)
{
    double lo = 1e9, hi = -1e9;
    for (int j = 1; j <= 8; ++j) {
        const double u = record[pack::ResultsColumn("ESSBATCA01", j, "U")];
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    return hi - lo;
}

// The output CSV of an hour: its header, a row at the stop time, every value finite.
void ExpectCompleteOutputs(const pack::HourRun& run)
{
    EXPECT_EQ(run.header, "time,I,U1,U2,U3,U4,U5,U6,U7,U8,T");
    ASSERT_GT(run.rows.size(), 3600u);
    EXPECT_EQ(run.rows.back()[0], 3600.0);
    for (const auto& row : run.rows)
        for (double v : row) ASSERT_TRUE(std::isfinite(v));
}

TEST(BatteryPackRun, TheDefaultHourAgainstTheReferenceCalculation)
{
    TempDir dir("zyr_pack_hour");
    ASSERT_TRUE(dir.ok());
    const pack::HourRun run =
        pack::RunHour(dir, {"--stop-time", "3600", "--inputs", dir.file("out/Marrowfen_ZYR2SL_.scenario.csv")});
    ASSERT_EQ(run.spawned.status, 0) << run.spawned.err;

    // The block's outputs: the measured current, the eight cell voltages and the housing
    // temperature, finite to the stop time.
    ExpectCompleteOutputs(run);
    EXPECT_NEAR(MeasuredSpread(run.rows.front()), 0.048, 0.006);
    EXPECT_LT(MeasuredSpread(run.rows.back()), 0.012);
    const double rise = run.rows.back()[10] - run.rows.front()[10];
    EXPECT_GT(rise, 0.9);
    EXPECT_LT(rise, 2.0);

    // The model's variables from its results file.
    pack::ReferenceHour reference;
    reference.rows = {
        {0, 47.000, 52.500, 29.677, 25.00, 25.00, 0.0},
        {1320, 35.826, 38.774, 28.878, 25.94, 25.25, 180.0},
        {2400, 60.019, 60.279, 30.590, 28.38, 25.98, 180.0},
        {3600, 56.105, 56.115, 30.150, 27.98, 26.38, 180.0},
    };
    reference.cellHeat = 34.4;
    reference.converterLosses = 9.7;
    reference.ambient = 6.0;
    reference.delivered = 192.0;
    reference.regenerated = 12.0;
    pack::ExpectHourAgrees(run.results, reference);
    const std::vector<double>& end = pack::RecordAt(run.results, 3600);
    double lo = 1e9, hi = -1e9;
    for (int j = 1; j <= 8; ++j) {
        lo = std::min(lo, end[pack::ResultsColumn("ESSBATCA01", j, "soc")]);
        hi = std::max(hi, end[pack::ResultsColumn("ESSBATCA01", j, "soc")]);
    }
    EXPECT_LT(hi - lo, 0.1);

    // marrowfen-results prints the results file as CSV.
    const fs::path work = fs::path(dir.path()) / "out";
    const Spawned csv = Spawn(
        ZYR_RESULTS_APP,
        {(work / "Marrowfen_ZYR2SL_.results").string(), "--output", (work / "results.csv").string(), "--var", "891"},
        dir.path(), dir.path());
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(fs::exists(work / "results.csv"));
}

// The open-circuit voltage of the cells' table (data/cell_ocv.tab: soc in %, voltage in V),
// linear between its points: at rest, the voltage of a cell at that soc.
double OpenCircuitVoltage(double soc)
{
    std::vector<double> values;
    std::istringstream in(zyr::test::ReadFileText(fs::path(ZYR_SOURCE_DIR) / "data" / "cell_ocv.tab"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] == '#') continue;
        std::replace(line.begin(), line.end(), ';', ' ');
        std::istringstream numbers(line);
        for (double v; numbers >> v;) values.push_back(v);
    }
    for (std::size_t i = 2; i + 1 < values.size(); i += 2) {
        if (soc <= values[i] || i + 3 >= values.size()) {
            const double x0 = values[i - 2], y0 = values[i - 1], x1 = values[i], y1 = values[i + 1];
            return y0 + (soc - x0) / (x1 - x0) * (y1 - y0);
        }
    }
    ADD_FAILURE() << "cell_ocv.tab has fewer than two points";
    return 0.0;
}

// Hours under other inputs than the default scenario end normally (a long first step across the
// start of the load at 120 s used to stop them with a derivative that was not finite) and agree
// with the reference calculation. Without balancing the cells keep their spread: at the end, at
// rest, the cell voltages differ by the open-circuit voltages of the reference's lowest and
// highest soc (about 54 mV), against under 12 mV after the default hour's balancing.
TEST(BatteryPackRun, HoursUnderOtherInputsEndNormallyAndAgreeWithTheReferenceCalculation)
{
    struct Case {
        const char* name;
        const char* scenario;  // under tests/model/reference/, or none: every input 0
    };
    const Case cases[] = {
        {"no_inputs", nullptr},
        {"commands_off", "pack_hour_commands_off.csv"},
        {"commands_on", "pack_hour_commands_on.csv"},
    };
    const fs::path references = fs::path(ZYR_SOURCE_DIR) / "tests" / "model" / "reference";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("zyr_pack_hour");
        ASSERT_TRUE(dir.ok());
        std::vector<std::string> options = {"--stop-time", "3600"};
        if (c.scenario) {
            options.push_back("--inputs");
            options.push_back((references / c.scenario).string());
        }
        const pack::HourRun run = pack::RunHour(dir, options);
        ASSERT_EQ(run.spawned.status, 0) << run.spawned.err;
        ExpectCompleteOutputs(run);
        const pack::ReferenceHour reference =
            pack::ReadReferenceHour(references / (std::string("pack_hour_") + c.name + ".txt"));
        pack::ExpectHourAgrees(run.results, reference);

        // The spread of the cells: of their soc as the reference has it, of their voltages at
        // rest (the last 600 s) as the open-circuit voltages at those socs.
        const pack::ReferenceRow& last = reference.rows.back();
        ASSERT_EQ(last.t, 3600.0);
        const std::vector<double>& end = pack::RecordAt(run.results, 3600);
        double lo = 1e9, hi = -1e9;
        for (int j = 1; j <= 8; ++j) {
            lo = std::min(lo, end[pack::ResultsColumn("ESSBATCA01", j, "soc")]);
            hi = std::max(hi, end[pack::ResultsColumn("ESSBATCA01", j, "soc")]);
        }
        EXPECT_NEAR(hi - lo, last.socMax - last.socMin, 0.02);
        const double restSpread = OpenCircuitVoltage(last.socMax) - OpenCircuitVoltage(last.socMin);
        EXPECT_GT(restSpread, 0.04);
        EXPECT_NEAR(StateSpread(end), restSpread, 0.003);
        // The measured voltages: offsets of up to 2 mV and gain errors of 0.05 % per cell, 1 mV
        // resolution, 0.5 mV rms noise.
        EXPECT_NEAR(MeasuredSpread(run.rows.back()), restSpread, 0.010);
        EXPECT_NEAR(MeasuredSpread(run.rows.front()), 0.048, 0.006);
    }
}

// The clock of the duty cycle (the output of integrator RIN00 1) is reset at the start of the
// load at 120 s and then integrates the rate 1: from there on it is t - 120, which every
// Runge-Kutta method integrates exactly. A fixed-step solver whose first stage of the step
// starting at 120 s took the rate from before the reset would lag by that stage's weight times
// the step (0.9 at 121 s for ode1 at 0.1, 0.91667 for ode4 at 0.5).
TEST(BatteryPackRun, TheDutyCycleClockStartsExactlyAtTheLoadUnderEveryFixedStepSolver)
{
    const int clock = pack::ResultsColumn("RIN00", 1, "output");
    for (const char* solver : {"ode1", "ode2", "ode3", "ode4", "ode5", "ode8"}) {
        for (const char* step : {"0.5", "0.1"}) {
            SCOPED_TRACE(std::string(solver) + " at " + step);
            TempDir dir("zyr_pack_clock");
            ASSERT_TRUE(dir.ok());
            const pack::HourRun run = pack::RunHour(dir, {"--stop-time", "121", "--solver", solver, "--fixed-step", step,
                                                          "--inputs", dir.file("out/Marrowfen_ZYR2SL_.scenario.csv")});
            ASSERT_EQ(run.spawned.status, 0) << run.spawned.err;
            ASSERT_TRUE(run.results.ok) << run.results.problem;
            const std::vector<double>& before = pack::RecordAt(run.results, 119);
            const std::vector<double>& end = run.results.records.back();
            ASSERT_EQ(end[0], 121.0);
            EXPECT_NEAR(end[clock], 1.0, 1e-9);
            EXPECT_EQ(pack::RecordAt(run.results, 120)[clock], 0.0);
            // Before the load the clock stands still.
            EXPECT_EQ(before[clock], pack::RecordAt(run.results, 60)[clock]);
        }
    }
}

}  // namespace
