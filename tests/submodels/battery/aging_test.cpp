#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "submodels/battery/storage/storage_library.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::SubmodelHarness;

constexpr const char* kType = "ESSBATCA01";

// One cell's aging-ratio tables and results.
struct AgingCell {
    int modeling = 2, influence = 3, capacityWithSoh = 1, resistanceWithSoh = 1;
    int handles[6] = {-1, -1, -1, -1, -1, -1};
    double tau = 100.0, filtered = 0.0, dfiltered = 0.0, soc = 50.0, current = 10.0, temperature = 25.0;
    double sohc = 100.0, sohr = 100.0, endQ = 80.0, endRohm = 150.0, endRct = 200.0, endRdiff = 120.0;
    double dsohc = 0, dsohr = 0, ratioQ = 0, ratioRohm = 0, ratioRct = 0, ratioRdiff = 0, dsohcvar = 0, dsohrvar = 0;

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
    const std::string rateFile = ::testing::TempDir() + "aging_rate_per_week.tab";
    std::ofstream(rateFile) << "# Table format: 1D\n# table_unit = %/week\n# axis1_unit = %\n# axis1_token = soc\n"
                               "0 7\n100 7\n";
    ASSERT_TRUE(h.run([&] {
        ASSERT_EQ(cell.init("sohc", "200 - sohr", "100 + 0*sohr", "100", "1 + 0*soc*I*Temp*sohc", rateFile), 1);
    }));
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(), 1); });
    EXPECT_DOUBLE_EQ(cell.dsohcvar, 1.0);
    EXPECT_DOUBLE_EQ(cell.dsohc, -1.0 / 604800.0);
    EXPECT_NEAR(cell.dsohrvar, 7.0, 1e-12);
    EXPECT_NEAR(cell.dsohr, -7.0 / 604800.0, 1e-18);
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
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("sohc - 60", "0", "0", "0", "0", "0"), 1); }));
    int result = -1;
    h.eval(0, kType, [&](int*) { result = cell.eval(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(h.errors(), "\ncapacity ratio must be strictly positive.\n");
    h.clearMessages();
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
    x = -8.0;
    EXPECT_NEAR(ESSSignedPow_(&x, &y), -2.0, 1e-15);
    x = 0.0;
    EXPECT_EQ(ESSSignedPow_(&x, &y), 0.0);
}

}  // namespace
