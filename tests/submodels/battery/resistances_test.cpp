/*
 * Tests the battery storage library's ohmic resistance, faradic efficiency and charge-transfer
 * evaluators, from creating their handles out of a table file or expressions to evaluating them.
 * Each test creates handles inside h.run and then evaluates them either directly or inside h.eval.
 * The flag given to h.eval is 0 for free, 1 for locked and 2 for locked and reporting. The checks
 * cover the returned value, the branch field, the flag h.eval merges back and the error text the
 * harness collects. TwoBranchCell shares one branch between its resistance and efficiency calls,
 * so a branch chosen in one evaluation governs the later ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "submodels/battery/storage/storage_library.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::SubmodelHarness;

// Submodel type name given to every h.eval call in this file.
constexpr const char* kType = "ESSBATCA01";

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first so the compare offset cannot go below zero. Error text is matched
    // by suffix because earlier output may come before the message.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Linear interpolation, linear out-of-range mode 1, discontinuity handling 1, cubic mode 1.
struct Settings {
    // Passed in this order as the interpolation, out-of-range, discontinuity and cubic arguments
    // of the init calls.
    int interpolation = 1, linear = 1, discontinuity = 1, cubic = 1;
};

TEST(StorageResistances, OhmicResistanceFromATwoAxisTableOfSocAndTemperature)
{
    SubmodelHarness h;
    const std::string path = std::string(ZYR_TEST_DIR) + "/battery/reference/cell_r0.tab";
    ASSERT_TRUE(h.run([&] {
        Settings s;
        // Seeded with -5 so the test can tell which outputs the call wrote: modeling 1 sets only
        // the first handle.
        int handle = -5, unused = -5;
        std::string text = path;
        // Modeling 1 reads the path as one table, and the charge and discharge texts are passed as
        // null.
        ASSERT_EQ(ESSInitOhmicResistance_(1, text.data(), nullptr, nullptr, s.interpolation, s.linear, s.discontinuity,
                                          s.cubic, &handle, &unused, &unused),
                  1);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(unused, -5);
        // Expected values: a grid point gives the table entry, a cell centre the mean of its four
        // corners, and an edge midpoint the mean of two entries.
        struct Case {
            double soc, temp, expected;
        } cases[] = {
            {50.0, 25.0, 0.0009},                                             // grid point
            {15.0, 17.5, (0.001463 + 0.001408 + 0.000954 + 0.000918) / 4.0},  // cell centre
            {0.0, -20.0, 0.004721},                                           // corner
            {95.0, 55.0, (0.0004347 + 0.0004433) / 2.0},                      // edge midpoint
        };
        for (const Case& c : cases) {
            // rc and rd start at -1 so the checks below can show that one-resistance modeling
            // leaves them untouched.
            double soc = c.soc, temp = c.temp, current = -30.0, minimum = 1.0, r = 0, rc = -1, rd = -1;
            int branch = 0;
            ASSERT_EQ(ESSOhmicResistance_(1, 1, &minimum, &soc, &temp, &current, &handle, &unused, &unused, &branch, &r,
                                          &rc, &rd),
                      1);
            EXPECT_NEAR(r, c.expected, 1e-12) << c.soc << " " << c.temp;
            EXPECT_EQ(rc, -1.0);  // not written with one resistance
            EXPECT_EQ(rd, -1.0);
        }
    }));
}

// Charge 2 mOhm, discharge 3 mOhm; efficiency 0.9 as a constant expression of the tokens.
struct TwoBranchCell {
    // Handles start at -1 until create fills them. branch is written by free sharp evaluations and
    // read by locked ones, for both resistance and efficiency.
    int r = -1, rc = -1, rd = -1, eff = -1, branch = 0;
    // minimum sets the width of the smooth transition. With 0.5 the weight argument is -3 I / 0.5
    // = -6 I.
    double minimum = 0.5, soc = 50.0, temp = 25.0;

    void create(SubmodelHarness& h)
    {
        ASSERT_TRUE(h.run([&] {
            char charge[] = "0.002 + 0*soc*Temp*I", discharge[] = "0.003 + 0*soc*Temp*I";
            char efficiency[] = "0.9 + 0*soc*Temp*I";
            // Modeling 2 parses the charge and discharge expressions into rc and rd.
            ASSERT_EQ(ESSInitOhmicResistance_(2, nullptr, charge, discharge, 1, 1, 1, 1, &r, &rc, &rd), 1);
            ASSERT_EQ(ESSInitfaradeff_(2, efficiency, 1, 1, 1, 1, &eff), 1);
        }));
    }
    // transition 1 is the sharp switch and 2 the smooth one. The per-branch outputs rcv and rdv
    // are discarded.
    int resistance(int transition, double current, double* value)
    {
        double rcv = 0, rdv = 0;
        return ESSOhmicResistance_(2, transition, &minimum, &soc, &temp, &current, &r, &rc, &rd, &branch, value, &rcv,
                                   &rdv);
    }
    // Uses the same minimum, soc, temp and branch as resistance, so both follow one branch
    // decision.
    int efficiency(int transition, double current, double* value)
    {
        return ESSfaradeff_(transition, &minimum, &soc, &temp, &current, &eff, &branch, value);
    }
};

TEST(StorageResistances, SmoothTransitionGivesTheMeanAtZeroCurrentAndTheBranchValuesFarFromIt)
{
    SubmodelHarness h;
    TwoBranchCell cell;
    cell.create(h);
    struct Case {
        double current, resistance, efficiency;
    } cases[] = {
        {0.0, 0.0025, 0.95},  // mean of the two; (1 + e) / 2
        {20.0, 0.002, 0.9},   // well above the minimum current: charge values
        {-20.0, 0.003, 1.0},  // well below its negative: discharge values
    };
    for (const Case& c : cases) {
        double r = 0, e = 0;
        // A free evaluation that raises nothing merges back flag 0.
        EXPECT_EQ(h.eval(0, kType,
                         [&](int*) {
                             ASSERT_EQ(cell.resistance(2, c.current, &r), 1);
                             ASSERT_EQ(cell.efficiency(2, c.current, &e), 1);
                         }),
                  0);
        EXPECT_NEAR(r, c.resistance, 1e-15) << c.current;
        EXPECT_NEAR(e, c.efficiency, 1e-15) << c.current;
    }
    // Between: the logistic weight 0.5 + 0.5 tanh(-3 I / Imin) of the discharge value.
    double r = 0;
    h.eval(0, kType, [&](int*) { cell.resistance(2, 0.25, &r); });
    // With I = 0.25, -3 * 0.25 / 0.5 = -1.5, the weight is about 0.0474 and r is about 0.0020474.
    EXPECT_NEAR(r, 0.002 + (0.5 + 0.5 * std::tanh(-1.5)) * 0.001, 1e-15);
}

TEST(StorageResistances, SharpTransitionHoldsTheBranchWhileLockedAndReportsTheChange)
{
    SubmodelHarness h;
    TwoBranchCell cell;
    cell.create(h);
    double r = 0, e = 0;
    // Free: charging sets the branch.
    EXPECT_EQ(h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.resistance(1, 5.0, &r), 1); }), 0);
    // Branch 1 is charge, chosen because the current is positive.
    EXPECT_EQ(cell.branch, 1);
    EXPECT_DOUBLE_EQ(r, 0.002);
    // Locked and reporting, current turned negative: the charge value stays, a change is reported.
    EXPECT_EQ(h.eval(2, kType,
                     [&](int*) {
                         ASSERT_EQ(cell.resistance(1, -5.0, &r), 1);
                         ASSERT_EQ(cell.efficiency(1, -5.0, &e), 1);
                     }),
              3);
    EXPECT_EQ(cell.branch, 1);
    EXPECT_DOUBLE_EQ(r, 0.002);
    EXPECT_DOUBLE_EQ(e, 0.9);
    // Locked without reporting: same values, nothing merged.
    EXPECT_EQ(h.eval(1, kType, [&](int*) { cell.resistance(1, -5.0, &r); }), 1);
    EXPECT_DOUBLE_EQ(r, 0.002);
    // The next free evaluation takes the discharge branch.
    EXPECT_EQ(h.eval(0, kType,
                     [&](int*) {
                         ASSERT_EQ(cell.resistance(1, -5.0, &r), 1);
                         ASSERT_EQ(cell.efficiency(1, -5.0, &e), 1);
                     }),
              0);
    // Branch 0 is discharge, where the efficiency evaluates to 1.0.
    EXPECT_EQ(cell.branch, 0);
    EXPECT_DOUBLE_EQ(r, 0.003);
    EXPECT_DOUBLE_EQ(e, 1.0);
}

// Each evaluator with a value outside its range: the message and 0 when free, a reported
// discontinuity and the computed value when locked.
TEST(StorageResistances, RangeRuleFailsWhenFreeAndReportsWhenLocked)
{
    struct Case {
        const char* name;
        const char* text;  // expression of soc, Temp, I
        int which;         // 0 efficiency, 1 ohmic, 2 charge-transfer resistance, 3 capacitance
        double expectedValue;
        const char* message;
    } cases[] = {
        {"efficiency above 1", "1.2 + 0*soc*Temp*I", 0, 1.2,
         "\nError: faradic efficiency should be in the range [0,1].\n"},
        {"efficiency below 0", "-0.1 + 0*soc*Temp*I", 0, -0.1,
         "\nError: faradic efficiency should be in the range [0,1].\n"},
        {"zero ohmic", "0*soc*Temp*I", 1, 0.0, "\nohmic resistance must be strictly positive.\n"},
        {"negative charge transfer", "-1e-3 + 0*soc*Temp*I", 2, -1e-3,
         "\ncharge transfer resistance must be positive.\n"},
        {"zero capacitance", "0*soc*Temp*I", 3, 0.0, "\ncharge transfer capacitance must be strictly positive.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        // branch 1 selects charge for the calls that take a branch.
        int handle = -1, other = -1, branch = 1;
        ASSERT_TRUE(h.run([&] {
            std::string text = c.text;
            char fine[] = "0.001 + 0*soc*Temp*I";
            int created = 0;
            // which selects the creator. For charge transfer the bad text and the handle swap
            // places, so handle always holds the quantity under test and other holds the valid
            // one.
            if (c.which == 0) created = ESSInitfaradeff_(2, text.data(), 1, 1, 1, 1, &handle);
            if (c.which == 1)
                created =
                    ESSInitOhmicResistance_(1, text.data(), nullptr, nullptr, 1, 1, 1, 1, &handle, &other, &other);
            if (c.which == 2) created = ESSInitChargeTransfer2_(3, text.data(), fine, 1, 1, 1, 1, &handle, &other);
            if (c.which == 3) created = ESSInitChargeTransfer2_(3, fine, text.data(), 1, 1, 1, 1, &other, &handle);
            ASSERT_EQ(created, 1);
        }));
        // current 10 is well above minimum 1, so the smooth weight is near one branch.
        double soc = 50.0, temp = 25.0, current = 10.0, minimum = 1.0;
        auto call = [&](double* value) {
            double spare = 0, spare2 = 0;
            if (c.which == 0) return ESSfaradeff_(1, &minimum, &soc, &temp, &current, &handle, &branch, value);
            if (c.which == 1)
                return ESSOhmicResistance_(1, 1, &minimum, &soc, &temp, &current, &handle, &other, &other, &branch,
                                           value, &spare, &spare2);
            if (c.which == 2) return ESSChargeTransfer2_(3, &soc, &temp, &current, &handle, &other, value, &spare);
            return ESSChargeTransfer2_(3, &soc, &temp, &current, &other, &handle, &spare, value);
        };
        // Clears earlier creation messages so only this evaluation's text is checked.
        h.clearMessages();
        double value = 0;
        int result = -1;
        // Free: the out-of-range value fails with 0 and its message.
        h.eval(0, kType, [&](int*) { result = call(&value); });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(EndsWith(h.errors(), c.message)) << h.errors();

        h.clearMessages();
        // Locked and reporting: no message, success, the out-of-range value returned, and a
        // discontinuity merged as 3.
        EXPECT_EQ(h.eval(2, kType, [&](int*) { result = call(&value); }), 3);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(h.errors(), "");
        EXPECT_DOUBLE_EQ(value, c.expectedValue);
    }
}

TEST(StorageResistances, ChargeTransferAcceptsAZeroResistanceAndItsModesCreateWhatTheyUse)
{
    SubmodelHarness h;
    ASSERT_TRUE(h.run([&] {
        // The capacitance text cannot be parsed, which shows which modes read it.
        char resistance[] = "0*soc*Temp*I", capacitance[] = "not an expression (";
        int rh = -7, ch = -7;
        // Mode 2 creates the resistance only: the capacitance text is never read.
        ASSERT_EQ(ESSInitChargeTransfer2_(2, resistance, capacitance, 1, 1, 1, 1, &rh, &ch), 1);
        EXPECT_GE(rh, 0);
        EXPECT_EQ(ch, -7);
        double soc = 10, temp = 0, current = 1, rct = -1, cct = -1;
        // A zero charge-transfer resistance is accepted, unlike the zero ohmic resistance and
        // capacitance in the range test.
        EXPECT_EQ(ESSChargeTransfer2_(2, &soc, &temp, &current, &rh, &ch, &rct, &cct), 1);
        EXPECT_EQ(rct, 0.0);
        EXPECT_EQ(cct, -1.0);
        // Mode 3 with a bad capacitance text fails with its message.
        EXPECT_EQ(ESSInitChargeTransfer2_(3, resistance, capacitance, 1, 1, 1, 1, &rh, &ch), 0);
        // Mode 1 changes nothing.
        rh = ch = -7;
        // Mode 1 returns success, writes neither handle and logs a useless-call message, as
        // ESSChargeTransfer2_ also does.
        EXPECT_EQ(ESSInitChargeTransfer2_(1, resistance, capacitance, 1, 1, 1, 1, &rh, &ch), 1);
        EXPECT_EQ(ESSChargeTransfer2_(1, &soc, &temp, &current, &rh, &ch, &rct, &cct), 1);
        EXPECT_EQ(rh, -7);
    }));
    // Collected after run, so the text holds every message from the steps above in order.
    const std::string errors = h.errors();
    EXPECT_NE(
        errors.find("\nError in strinitu initialization of charge transfer capacitance filename or expression.\n"),
        std::string::npos);
    EXPECT_TRUE(
        EndsWith(errors, "\nUseless call to ESSInitChargeTransfer2_.\n\nUseless call to ESSChargeTransfer2_.\n"));
}

TEST(StorageResistances, CreationFailuresNameTheQuantity)
{
    struct Case {
        int modeling;
        bool chargeBad;
        const char* message;
    } cases[] = {
        {1, false, "\nError in strinitu initialization of ohmic resistance filename or expression.\n"},
        {2, true, "\nError in strinitu initialization of charge ohmic resistance filename or expression.\n"},
        {2, false, "\nError in strinitu initialization of discharge ohmic resistance filename or expression.\n"},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        ASSERT_TRUE(h.run([&] {
            // The unbalanced parenthesis makes "soc*(" fail to parse.
            char bad[] = "soc*(", good[] = "0.001+0*soc*Temp*I";
            int a = -1, b = -1, d = -1;
            // With both texts bad the message names the charge resistance, so charge is created
            // before discharge. The good charge text lets discharge be reached.
            EXPECT_EQ(ESSInitOhmicResistance_(c.modeling, bad, c.chargeBad ? bad : good, bad, 1, 1, 1, 1, &a, &b, &d),
                      0);
        }));
        EXPECT_TRUE(EndsWith(h.errors(), c.message)) << h.errors();
    }
}

}  // namespace
