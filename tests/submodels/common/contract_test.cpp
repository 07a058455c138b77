#include "submodels/common/contract.h"

#include <gtest/gtest.h>

#include "core/discontinuity.h"
#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::submodels::Checks;
using zyr::test::FatalLines;
using zyr::test::SubmodelHarness;
using zyr::test::WarningLines;

TEST(SubmodelContract, EveryFailedCheckIsPrintedBeforeOneFatalStop)
{
    SubmodelHarness h;
    EXPECT_FALSE(h.init([] {
        Checks checks("TYPE9", 4);
        EXPECT_TRUE(checks.Range("first option", 2, 1, 2));
        EXPECT_FALSE(checks.Range("second option", 3, 1, 2));
        checks.Warn("\nA corrected value.\n");
        EXPECT_FALSE(checks.Range("third option", 0, 1, 27));
        checks.Finish();
    }));
    EXPECT_EQ(h.exitStatus, 1);
    EXPECT_EQ(h.errors(),
              "\nsecond option must be in range [1..2].\n\nA corrected value.\n"
              "\nthird option must be in range [1..27].\n" +
                  FatalLines("TYPE9", 4));
}

TEST(SubmodelContract, WarningsAloneLetTheRunGoOn)
{
    SubmodelHarness h;
    EXPECT_TRUE(h.init([] {
        Checks checks("TYPE9", 2);
        checks.Warn("\nReset initial value to %f.", 1.5);
        checks.Finish();
    }));
    EXPECT_FALSE(h.exitStatus.has_value());
    EXPECT_EQ(h.errors(), "\nReset initial value to 1.500000." + WarningLines("TYPE9", 2));
}

// The per-call handling of the harness: a free or a silently locked evaluation returns its flag, a report in the reporting mode becomes the evaluation's
// discontinuity, the same report in the locked mode changes nothing, and a cell set below the
// evaluation's flag stops the run.
TEST(SubmodelContract, PerCallHandlingMergesReportsByMode)
{
    SubmodelHarness h;
    auto report = [](int*) { zyr::submodels::ReportBranch(true); };
    EXPECT_EQ(h.eval(0, "TYPE9", report), 0);
    EXPECT_EQ(h.eval(1, "TYPE9", report), 1);
    EXPECT_EQ(h.eval(2, "TYPE9", report), 3);
    EXPECT_EQ(h.eval(2, "EBZC01", [](int*) { ebzc01_(nullptr); }), 2);
    EXPECT_EQ(h.eval(2, "TYPE9",
                     [](int*) {
                         const int one = 1;
                         SetDisconModeAndState(&one);
                     }),
              -1);
    EXPECT_EQ(h.exitStatus, 1);
    EXPECT_NE(h.errors().find("Submodel has set discontinuity flag to incorrect value 1\n"), std::string::npos);
}

// The harness integrator against the closed form of a linear lag, with a time event that cuts a
// step: x' = (u - x) / tau, u stepping from 0 to 1 at t = 0.35, its branch chosen at free
// evaluations and held at locked ones.
TEST(SubmodelContract, IntegratorStopsAtTimeEventsAndFollowsTheClosedForm)
{
    SubmodelHarness h;
    double x = 0.0, dx = 0.0, u = 0.0;
    const double tau = 0.5, tEvent = 0.35;
    auto evaluate = [&](int flag) {
        return h.eval(flag, "LAG", [&](int* cell) {
            if (*cell == 0) u = h.time >= tEvent ? 1.0 : 0.0;
            dx = (u - x) / tau;
            if (h.time >= tEvent) ScheduleTimeDiscon(&tEvent);
        });
    };
    ASSERT_TRUE(h.integrate({&x}, {&dx}, evaluate, 2.0, 0.02));
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_DOUBLE_EQ(h.events[0], tEvent);
    EXPECT_NEAR(x, 1.0 - std::exp(-(2.0 - tEvent) / tau), 1e-8);
}

}  // namespace
