/*
 * Tests the battery storage library's operating-limit check and a few of its small helpers, all
 * driven through SubmodelHarness. LimitedCell writes two limit tables to a temporary directory and
 * registers four limit functions with ESSInitOperatingLimits_ inside h.run, keeping the returned
 * handles. Its check then calls ESSOperatingLimits_ inside h.eval, passing the same handles and
 * flags array each time, so excursion state carries over from one evaluation to the next. create
 * must therefore run before any check on the same cell.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "submodels/battery/storage/storage_library.h"
#include "tests/submodels/support/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::SubmodelHarness;

constexpr const char* kType = "ESSBATCA01";

// Limits: soc 5..95 %, temperature -20..55 degC; current -100 A .. 50 A narrowing to 10 A above
// 90 % soc (a table of soc alone); voltage 2.5 V .. 4.2 V, the low limit 2.8 V below 0 degC (a
// table of Temp alone).
struct LimitedCell {
    int handles[4] = {-1, -1, -1, -1};  // high I, low I, high U, low U
    // Excursion state persists between calls; the tests read index 1 as high soc, 2 as low
    // temperature, 5 as high current and 7 as high voltage.
    int flags[8] = {};
    double lowSoc = 5, highSoc = 95, lowT = -20, highT = 55;
    // Outputs: the current and voltage limits that apply at the last checked point.
    double imin = 0, imax = 0, umin = 0, umax = 0;
    zyr::test::TempDir dir{"limits"};

    void create(SubmodelHarness& h)
    {
        ASSERT_TRUE(dir.ok());
        const std::string highCurrent = dir.file("limit_high_current.tab");
        const std::string lowVoltage = dir.file("limit_low_voltage.tab");
        // 50 A up to 90 % soc, then 10 A from 91 %; at 90.5 % interpolation gives 50 + 0.5 * (10 -
        // 50) = 30 A.
        std::ofstream(highCurrent) << "# Table format: 1D\n# table_unit = A\n# axis1_unit = %\n# axis1_token = soc\n"
                                      "0 50\n90 50\n91 10\n100 10\n";
        // The step sits between -0.001 and 0 degC, so -10 degC gives 2.8 V and 25 degC gives 2.5
        // V.
        std::ofstream(lowVoltage) << "# Table format: 1D\n# table_unit = V\n# axis1_unit = degC\n# axis1_token = Temp\n"
                                     "-40 2.8\n-0.001 2.8\n0 2.5\n80 2.5\n";
        ASSERT_TRUE(h.run([&] {
            // The zero terms make each expression name soc and Temp while its value stays
            // constant.
            std::string hi = highCurrent, lo = "-100 + 0*soc*Temp", hu = "4.2 + 0*soc*Temp", lu = lowVoltage;
            // Init takes the handles in the order high I, low I, high U, low U; it returns 1 on
            // success.
            ASSERT_EQ(ESSInitOperatingLimits_(hi.data(), lo.data(), hu.data(), lu.data(), 1, 1, 1, 1, &handles[0],
                                              &handles[1], &handles[2], &handles[3]),
                      1);
        }));
    }
    int check(double soc, double temp, double current, double voltage)
    {
        int* f = flags;
        // The check takes each pair low before high, so the handle indices are swapped against
        // create's order.
        return ESSOperatingLimits_(&soc, &temp, &current, &voltage, &lowSoc, &highSoc, &lowT, &highT, &handles[1],
                                   &handles[0], &handles[3], &handles[2], &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                                   &f[6], &f[7], &imin, &imax, &umin, &umax);
    }
};

TEST(StorageLimits, LimitFunctionsOfSocOrOfTemperatureAlone)
{
    SubmodelHarness h;
    LimitedCell cell;
    cell.create(h);
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.check(90.5, 25.0, 0.0, 3.7), 1); });
    EXPECT_DOUBLE_EQ(cell.imax, 30.0);  // halfway between 90 and 91 %
    EXPECT_DOUBLE_EQ(cell.imin, -100.0);
    EXPECT_DOUBLE_EQ(cell.umax, 4.2);
    EXPECT_DOUBLE_EQ(cell.umin, 2.5);
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.check(50.0, -10.0, 0.0, 3.7), 1); });
    EXPECT_DOUBLE_EQ(cell.umin, 2.8);
    EXPECT_DOUBLE_EQ(cell.imax, 50.0);
}

TEST(StorageLimits, EachExcursionIsReportedOnceInOrderAndLockedOnesWaitForTheNextFreeEvaluation)
{
    SubmodelHarness h;
    LimitedCell cell;
    cell.create(h);
    int result = -1;
    // On the limit: not exceeded.
    EXPECT_EQ(h.eval(0, kType, [&](int*) { result = cell.check(5.0, 55.0, 50.0, 4.2); }), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(h.errors(), "");
    // Two at once: one separator, both messages in order.
    h.eval(0, kType, [&](int*) { result = cell.check(96.0, 25.0, 11.0, 4.25); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(h.errors(),
              "\n-----------------------\n\nhigh state of charge limit was exceeded\n"
              "\nhigh current limit was exceeded\n\nhigh voltage limit was exceeded\n");
    EXPECT_EQ(cell.flags[1] + cell.flags[5] + cell.flags[7], 3);
    // Still exceeded: nothing more.
    h.clearMessages();
    // A result of 1 means nothing new, even after three repeats.
    for (int k = 0; k < 3; ++k) h.eval(0, kType, [&](int*) { result = cell.check(96.0, 25.0, 11.0, 4.25); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(h.errors(), "");
    // Back inside (free), then a new excursion during a locked evaluation: reported, not printed.
    h.eval(0, kType, [&](int*) { result = cell.check(50.0, 25.0, 0.0, 3.7); });
    EXPECT_EQ(cell.flags[1], 0);
    // At -25 degC (below -20) with lock flag 2, eval returns 3 while the check returns 1, prints
    // nothing and leaves flags[2] at 0.
    EXPECT_EQ(h.eval(2, kType, [&](int*) { result = cell.check(50.0, -25.0, 0.0, 3.7); }), 3);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(h.errors(), "");
    EXPECT_EQ(cell.flags[2], 0);
    // The next free evaluation prints it.
    h.eval(0, kType, [&](int*) { result = cell.check(50.0, -25.0, 0.0, 3.7); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(h.errors(), "\n-----------------------\n\nlow temperature limit was exceeded\n");
    // Locked and unchanged: nothing reported.
    EXPECT_EQ(h.eval(2, kType, [&](int*) { result = cell.check(50.0, -25.0, 0.0, 3.7); }), 2);
}

TEST(StorageLimits, SmallHelpers)
{
    SubmodelHarness h;
    double capacity = 50.0, charge = 20.0, x = 30.0, soc = 0, dod = 0;
    EXPECT_DOUBLE_EQ(ESSSocDod_(&capacity, &charge, &x, &soc, &dod), 70.0);
    // soc is 100 * 20 / 50 = 40.
    EXPECT_DOUBLE_EQ(soc, 40.0);
    double u = 3.0, umax = 4.0;
    EXPECT_EQ(ESSSocFromVoltage_(&u, &umax, &soc), 1);
    // 100 * (3 / 4)^2 = 56.25.
    EXPECT_DOUBLE_EQ(soc, 56.25);
    umax = 0.0;
    EXPECT_EQ(ESSSocFromVoltage_(&u, &umax, &soc), 0);
    EXPECT_EQ(h.errors(), "\nError Umax=0 encountered in SoC calcultaion.\n");
    double a = 2, b = 1, c = 7, r = 0;
    EXPECT_EQ(ESSSolveLinear_(&a, &b, &c, &r), 1);
    // r = (7 - 1) / 2 = 3; with a = 0 the call returns 0 and r keeps its prior value.
    EXPECT_DOUBLE_EQ(r, 3.0);
    a = 0;
    r = -1;
    EXPECT_EQ(ESSSolveLinear_(&a, &b, &c, &r), 0);
    EXPECT_EQ(r, -1.0);
    ASSERT_TRUE(h.run([&] {
        char text[] = "1000 - 5*soc + 2*Temp - tpulse";
        int handle = -1;
        ASSERT_EQ(ESSInitMaxPower_(text, 1, 1, &handle), 1);
        double s = 20, t = 10, p = 30, power = 0;
        ASSERT_EQ(ESSMaxPower_(&s, &t, &p, &handle, &power), 1);
        // 1000 - 5*20 + 2*10 - 30 = 890.
        EXPECT_DOUBLE_EQ(power, 890.0);
        char bad[] = "soc*(";
        EXPECT_EQ(ESSInitMaxPower_(bad, 1, 1, &handle), 0);
    }));
    const std::string tail = "\nError in strinitu initialisation of datafile or expression maximum power.\n";
    // Only the last message is compared, because the unparsable expression may log other errors
    // before it.
    EXPECT_EQ(h.errors().substr(h.errors().size() - tail.size()), tail);
}

}  // namespace
