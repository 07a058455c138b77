/*
 * Tests the storage aging routines: the state-of-health ratio laws, the signed power and the
 * calendar and cycle aging laws. AgingCell and AgingLaws hold every argument of one routine as a
 * field. Their init creates the tables or expressions and stores one handle for each, and their
 * eval passes all fields by address, so the outputs land back in those fields. Each test runs init
 * inside h.run and each eval inside h.eval with a call flag. It then checks the outputs against
 * values worked out by hand from the laws, and the messages against h.errors().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "submodels/battery/storage/storage_library.h"
#include "tests/submodels/support/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::SubmodelHarness;

constexpr const char* kType = "ESSBATCA01";

// One cell's aging-ratio tables and results.
struct AgingCell {
    int modeling = 2, influence = 3, capacityWithSoh = 1, resistanceWithSoh = 1;
    // Six handles, written by init and passed back to eval in the same order; -1 until init
    // succeeds.
    int handles[6] = {-1, -1, -1, -1, -1, -1};
    double tau = 100.0, filtered = 0.0, dfiltered = 0.0, soc = 50.0, current = 10.0, temperature = 25.0;
    double sohc = 100.0, sohr = 100.0, endQ = 80.0, endRohm = 150.0, endRct = 200.0, endRdiff = 120.0;
    double dsohc = 0, dsohr = 0, ratioQ = 0, ratioRohm = 0, ratioRct = 0, ratioRdiff = 0, dsohcvar = 0, dsohrvar = 0;

    // The strings are taken by copy because the routine takes non-const char*, which data() of a
    // non-const string gives since C++17.
    int init(std::string q, std::string rohm, std::string rct, std::string rdiff, std::string rateQ, std::string rateR)
    {
        int* h = handles;
        return ESSInitAgingRatios_(modeling, influence, capacityWithSoh, resistanceWithSoh, q.data(), rohm.data(),
                                   rct.data(), rdiff.data(), rateQ.data(), rateR.data(), 1, 1, 1, 1, &h[0], &h[1],
                                   &h[2], &h[3], &h[4], &h[5]);
    }
    int eval()
    {
        int* h = handles;
        // The results are dsohc, dsohr, the four ratios and dsohcvar, dsohrvar, written through
        // the last eight pointers.
        return ESSAgingRatios_(modeling, influence, capacityWithSoh, resistanceWithSoh, &tau, &filtered, &dfiltered,
                               &soc, &current, &temperature, &sohc, &sohr, &endQ, &endRohm, &endRct, &endRdiff, &h[0],
                               &h[1], &h[2], &h[3], &h[4], &h[5], &dsohc, &dsohr, &ratioQ, &ratioRohm, &ratioRct,
                               &ratioRdiff, &dsohcvar, &dsohrvar);
    }
};

TEST(StorageAging, StaticStatesOfHealthInterpolateToTheEndOfLifeRatios)
{
    SubmodelHarness h;
    AgingCell cell;
    cell.sohc = 50.0;
    cell.sohr = 50.0;
    // With the two SoH flags at 1 the ratios follow the linear law from the end-of-life values, so
    // these "0" expressions are not the ones that set the ratios.
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "0", "0", "0", "0", "0"), 1); }));
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(), 1); });
    EXPECT_DOUBLE_EQ(cell.ratioQ, 90.0);       // halfway between 100 and 80
    EXPECT_DOUBLE_EQ(cell.ratioRohm, 125.0);   // halfway between 100 and 150
    EXPECT_DOUBLE_EQ(cell.ratioRct, 150.0);    // ... 200
    EXPECT_DOUBLE_EQ(cell.ratioRdiff, 110.0);  // ... 120
    // Capacity only: the resistance ratios stay 100.
    cell.influence = 1;
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(), 1); });
    EXPECT_DOUBLE_EQ(cell.ratioQ, 90.0);
    EXPECT_DOUBLE_EQ(cell.ratioRohm, 100.0);
}

TEST(StorageAging, AgingRateTablesInPercentPerWeekDriveTheStatesOfHealth)
{
    SubmodelHarness h;
    AgingCell cell;
    cell.modeling = 3;
    cell.capacityWithSoh = 2;
    cell.resistanceWithSoh = 2;
    cell.sohc = 90.0;
    cell.sohr = 95.0;
    cell.filtered = 4.0;
    // The resistance rate is a table of soc alone (the file decides the dimension), in %/week.
    zyr::test::TempDir dir("aging");
    ASSERT_TRUE(dir.ok());
    const std::string rateFile = dir.file("aging_rate_per_week.tab");
    std::ofstream(rateFile) << "# Table format: 1D\n# table_unit = %/week\n# axis1_unit = %\n# axis1_token = soc\n"
                               "0 7\n100 7\n";
    ASSERT_TRUE(h.run([&] {
        // With both flags at 2 the ratios are these expressions of the states of health: ratioQ =
        // sohc = 90, ratioRohm = 200 - 95 = 105, ratioRct = 100.
        ASSERT_EQ(cell.init("sohc", "200 - sohr", "100 + 0*sohr", "100", "1 + 0*soc*I*Temp*sohc", rateFile), 1);
    }));
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(), 1); });
    EXPECT_DOUBLE_EQ(cell.dsohcvar, 1.0);
    // The rate leaves in %/s with the sign of a loss: 1 %/week over 604800 = 7 * 86400 seconds.
    EXPECT_DOUBLE_EQ(cell.dsohc, -1.0 / 604800.0);
    // The 7 comes from the rate table at soc 50, where both rows give 7, so it is compared within
    // a tolerance.
    EXPECT_NEAR(cell.dsohrvar, 7.0, 1e-12);
    EXPECT_NEAR(cell.dsohr, -7.0 / 604800.0, 1e-18);
    // The filter derivative is (current - filtered) / tau = (10 - 4) / 100.
    EXPECT_DOUBLE_EQ(cell.dfiltered, (10.0 - 4.0) / 100.0);
    EXPECT_DOUBLE_EQ(cell.ratioQ, 90.0);
    EXPECT_DOUBLE_EQ(cell.ratioRohm, 105.0);
    EXPECT_DOUBLE_EQ(cell.ratioRct, 100.0);
}

TEST(StorageAging, NonPositiveRatiosFollowTheRangeRule)
{
    SubmodelHarness h;
    AgingCell cell;
    cell.capacityWithSoh = 2;
    cell.sohc = 50.0;
    // sohc - 60 at sohc 50 gives a capacity ratio of -10.
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("sohc - 60", "0", "0", "0", "0", "0"), 1); }));
    int result = -1;
    h.eval(0, kType, [&](int*) { result = cell.eval(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(h.errors(), "\ncapacity ratio must be strictly positive.\n");
    h.clearMessages();
    // At flag 2 the same negative ratio is not an error: eval returns 1, the ratio stays -10 and
    // h.eval returns 3.
    EXPECT_EQ(h.eval(2, kType, [&](int*) { result = cell.eval(); }), 3);
    EXPECT_EQ(result, 1);
    EXPECT_DOUBLE_EQ(cell.ratioQ, -10.0);
    // The linear law with an end-of-life resistance ratio that turns it negative.
    cell.capacityWithSoh = 1;
    cell.sohr = 10.0;
    cell.endRct = -20.0;  // 10 - 20 + 2 = -8
    h.clearMessages();
    h.eval(0, kType, [&](int*) { result = cell.eval(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(h.errors(), "\ncharge transfer resistance ratio must be strictly positive.\n");
}

TEST(StorageAging, SignedPower)
{
    double x = 8.0, y = 1.0 / 3.0;
    EXPECT_NEAR(ESSSignedPow_(&x, &y), 2.0, 1e-15);
    // The sign of x carries into the result, so -8 gives -2, where std::pow would give NaN for a
    // negative base and a non-integer power.
    x = -8.0;
    EXPECT_NEAR(ESSSignedPow_(&x, &y), -2.0, 1e-15);
    x = 0.0;
    EXPECT_EQ(ESSSignedPow_(&x, &y), 0.0);
}

// The aging laws at constant soc and temperature: calendar k_cal, time exponent zcal; cycle
// pre-factor BcycA, exponent z, acceleration with the C-rate.
struct AgingLaws {
    int handles[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // Bcal, Eacal, zcal, BcycA, BcycSR, alpha, beta, zcycSR
    int side = 1, resistance = 1;
    double capacity = 2.0, loss = 1.0, dloss = 0.0, minimumCrate = 1e-9, minimumLoss = 0.01;
    double current = 0.0, filtered = 0.0, dfiltered = 0.0, tau = 10.0, temperature = 25.0, soc = 50.0;
    double Bcal = 0, Eacal = 0, zcal = 0, BcycA = 0, Ea = 1000.0, accel = 100.0, z = 0.6;
    double BcycSR = 0, alpha = 0, beta = 0, zcycSR = 0, dgain = 0, a = 2.0, b = 1.5, c = 3.0, d = 2.0;

    // The four side-reaction expressions default to the constant 1, each written in one of the
    // variables.
    int init(std::string bcal, std::string eacal, std::string zc, std::string bcyca, std::string bsr = "1 + 0*Temp",
             std::string asr = "1 + 0*soc", std::string betasr = "1 + 0*soc", std::string zsr = "1 + 0*I")
    {
        int* h = handles;
        return ESSInitAgingLaws_(&h[0], bcal.data(), &h[1], eacal.data(), &h[2], zc.data(), &h[3], bcyca.data(), &side,
                                 &h[4], bsr.data(), &h[5], asr.data(), &h[6], betasr.data(), &h[7], zsr.data(), 1, 1, 1,
                                 1);
    }
    int eval()
    {
        int* h = handles;
        return ESSAgingLaws_(&capacity, &loss, &dloss, &minimumCrate, &minimumLoss, &current, &filtered, &dfiltered,
                             &tau, &temperature, &soc, &h[0], &Bcal, &h[1], &Eacal, &h[2], &zcal, &h[3], &BcycA, &Ea,
                             &accel, &z, &side, &h[4], &BcycSR, &h[5], &alpha, &h[6], &beta, &h[7], &zcycSR,
                             &resistance, &dgain, &a, &b, &c, &d);
    }
};

TEST(StorageAgingLaws, CalendarAndCycleLawsIntegrateToTheirPowerLaws)
{
    // R is the gas constant and TK is 25 degrees Celsius in kelvin.
    constexpr double R = 8.314, TK = 298.15;
    // Calendar (rest): loss = k_cal (t + t0)^zcal. Cycle (charge at 1 C, full weight w = 1):
    // loss = k_cyc (Ah + Ah0)^z. Discharge: the calendar law alone.
    struct Case {
        const char* name;
        double current;
    } cases[] = {{"rest", 0.0}, {"charge", 2.0}, {"discharge", -2.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SubmodelHarness h;
        AgingLaws laws;
        ASSERT_TRUE(h.run([&] { ASSERT_EQ(laws.init("0.5 + 0*soc", "1000 + 0*soc", "0.5 + 0*soc", "2 + 0*I"), 1); }));
        laws.current = laws.filtered = k.current;
        // kcal = Bcal exp(-Eacal / (R T)) with Bcal = 0.5 and Eacal = 1000.
        const double kcal = 0.5 * std::exp(-1000.0 / (R * TK));
        // The C-rate is current / capacity = 2 / 2 = 1, so for charge kcyc = 2 exp((100 - 1000) /
        // (R T)); discharge does not use it.
        const double kcyc = 2.0 * std::exp((100.0 * k.current / 2.0 - 1000.0) / (R * TK));
        const double L0 = laws.loss, T = 2000.0;
        ASSERT_TRUE(h.integrate(
            {&laws.loss}, {&laws.dloss},
            [&](int flag) { return h.eval(flag, kType, [&](int*) { ASSERT_EQ(laws.eval(), 1); }); }, T, 1.0));
        double expected;
        if (k.current > 0.0) {
            // The starting loss L0 stands for Ah0 = (L0 / kcyc)^(1/z) already cycled, and 2000 s
            // at 2 A adds ah = 2 * 2000 / 3600 Ah.
            const double ah0 = std::pow(L0 / kcyc, 1.0 / 0.6), ah = k.current * T / 3600.0;
            expected = kcyc * std::pow(ah + ah0, 0.6);
        } else {
            // Likewise L0 stands for a time t0 = (L0 / kcal)^(1/zcal) already spent at rest.
            const double t0 = std::pow(L0 / kcal, 1.0 / 0.5);
            expected = kcal * std::pow(T + t0, 0.5);
        }
        EXPECT_NEAR(laws.loss, expected, 1e-8 * expected);
        EXPECT_NEAR(laws.Bcal, 0.5, 1e-15);
        // The filtered current starts equal to the current, so the filter does not move.
        EXPECT_EQ(laws.dfiltered, 0.0);
    }
}

TEST(StorageAgingLaws, WeightOfTheCycleLawAndTheMinimumLoss)
{
    SubmodelHarness h;
    AgingLaws laws;
    // resistance = 2 makes eval also give the resistance gain rate dgain checked below.
    laws.resistance = 2;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(laws.init("0.5 + 0*soc", "1000 + 0*soc", "0.5 + 0*soc", "2 + 0*I"), 1); }));
    // A zero loss: the laws use the minimum loss, so the rates are finite and positive.
    laws.loss = 0.0;
    laws.current = laws.filtered = 0.0;
    h.eval(0, kType, [&](int*) { ASSERT_EQ(laws.eval(), 1); });
    const double cal = laws.dloss;
    const double kcal = 0.5 * std::exp(-1000.0 / (8.314 * 298.15));
    // L = k t^z written in L gives dL/dt = k z (L/k)^((z-1)/z); with z = 0.5 and L replaced by the
    // minimum 0.01 this is k 0.5 (0.01/k)^-1.
    EXPECT_NEAR(cal, kcal * 0.5 * std::pow(0.01 / kcal, -1.0), 1e-12 * cal);
    // Resistance gain at rest: a b L^(b-1) cal.
    EXPECT_NEAR(laws.dgain, 2.0 * 1.5 * std::pow(0.01, 0.5) * cal, 1e-12 * laws.dgain);
    // Charging at three times the minimum C-rate: w = 1 - exp(-9).
    laws.minimumCrate = 1.0 / 3.0;
    laws.current = laws.filtered = 2.0;
    h.eval(0, kType, [&](int*) { ASSERT_EQ(laws.eval(), 1); });
    const double kcyc = 2.0 * std::exp((100.0 - 1000.0) / (8.314 * 298.15));
    // The cycle rate is I / 3600 Ah per second times dL/dAh = z k^(1/z) L^(1 - 1/z), at L = 0.01
    // and a C-rate of 1.
    const double cyc = 2.0 / 3600.0 * 0.6 * std::pow(kcyc, 1.0 / 0.6) * std::pow(0.01, 1.0 - 1.0 / 0.6);
    const double w = 1.0 - std::exp(-9.0);
    // The cycle law is weighted in by w: cal + (cyc - cal) w.
    EXPECT_NEAR(laws.dloss, cal + (cyc - cal) * w, 1e-12 * std::fabs(laws.dloss));
    // The filtered current moves towards the current with the time constant.
    laws.filtered = 1.0;
    h.eval(0, kType, [&](int*) { ASSERT_EQ(laws.eval(), 1); });
    // Both sides compute (2 - 1) / 10 the same way, so equality is exact.
    EXPECT_EQ(laws.dfiltered, (2.0 - 1.0) / 10.0);
}

// The aging-law tables are one-dimensional: a two-column file without a header is read as such,
// and a file of another dimension is refused for its dimension.
TEST(StorageAgingLaws, LawTablesAreOneDimensional)
{
    zyr::test::TempDir dir("aging");
    const std::string plain = dir.file("bcal.data");
    // Two columns and no header: an soc axis and Bcal, 1e-3 at 0 and 2e-3 at 100.
    std::ofstream(plain) << "0 1e-3\n100 2e-3\n";
    {
        SubmodelHarness h;
        AgingLaws laws;
        ASSERT_TRUE(h.run([&] { ASSERT_EQ(laws.init(plain, "1000 + 0*soc", "0.5 + 0*soc", "2 + 0*I"), 1); }));
        EXPECT_EQ(h.errors(), "");
        h.eval(0, kType, [&](int*) { ASSERT_EQ(laws.eval(), 1); });
        EXPECT_NEAR(laws.Bcal, 1.5e-3, 1e-15);  // halfway between the two rows at soc 50
    }
    const std::string twoD = dir.file("bcal2d.data");
    std::ofstream(twoD) << "# Table format: 2D\n3 2\n0 50 100\n-20 25\n1 2 3\n4 5 6\n";
    {
        SubmodelHarness h;
        AgingLaws laws;
        // init fails with 0, and each of the two messages below is reported.
        h.run([&] { EXPECT_EQ(laws.init(twoD, "1000 + 0*soc", "0.5 + 0*soc", "2 + 0*I"), 0); });
        EXPECT_EQ(h.errors(),
                  "\nError in strinit(u): table dimension (2) does not correspond to input value (dim=1).\n"
                  "\nError in strinitu initialization of calendar aging pre-exponential factor table or "
                  "expression.\n");
    }
}

TEST(StorageAgingLaws, LawParametersFollowTheRangeRule)
{
    SubmodelHarness h;
    AgingLaws laws;
    laws.side = 2;
    ASSERT_TRUE(h.run([&] {
        ASSERT_EQ(laws.init("0.5 + 0*soc", "1000 + 0*soc", "0.5 + 0*soc", "2 + 0*I", "1 + 0*Temp", "0 + 0*soc",
                            "-1 + 0*soc", "1 + 0*I"),
                  1);
    }));
    // alphacycSR = 0 is accepted; betacycSR = -1 is not.
    h.eval(0, kType, [&](int*) { EXPECT_EQ(laws.eval(), 0); });
    EXPECT_EQ(h.errors(), "\ncycle aging side reaction power exponent must be strictly positive.\n");
    h.clearMessages();
    // At flag 2 the out-of-range exponent gives no error and eval returns 1, and the harness
    // records a call state other than DISCON_NONE.
    h.eval(2, kType, [&](int*) { EXPECT_EQ(laws.eval(), 1); });
    EXPECT_NE(h.lastCallState, DISCON_NONE);
    EXPECT_TRUE(h.errors().empty());
    // A table that cannot be created names itself.
    SubmodelHarness h2;
    AgingLaws broken;
    // The malformed BcycA expression "2 +* I" makes init return 0; only a part of the message is
    // checked.
    h2.run([&] { EXPECT_EQ(broken.init("0.5 + 0*soc", "1000 + 0*soc", "0.5 + 0*soc", "2 +* I"), 0); });
    EXPECT_TRUE(h2.errors().find("cycle aging Arrhenius mechanism pre-exponential factor table or expression") !=
                std::string::npos)
        << h2.errors();
}

}  // namespace
