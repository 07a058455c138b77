// Locked periodic wrapping and the held-interval protocol helper in the three modes.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/interpolation/interpolation_kernel.h"
#include "core/discontinuity.h"
#include "tests/support/system_fixture.h"

namespace {

// Each case sets the mode, seeds the stored period count and wraps x over the 360-unit period; the
// result is x minus count times 360, with the stored count kept when locked. With mode 2, count 1
// and x = 725, the free count would be 2, so 725 - 360 = 365 comes back and a crossing is
// reported.
TEST(InterpProtocol, WrapPeriodicLockedKeepsThePeriodCountWhileLocked)
{
    zyr::test::CurrentSystem sys;
    const double knots[] = {0.0, 180.0, 360.0};
    const int n = 3;
    const struct {
        int mode, countBefore;
        double x, result;
        int countAfter, state;
    } cases[] = {
        {2, 0, 361.0, 361.0, 0, DISCON_LOCATE},  // no wrap while locked, reported
        {1, 0, 361.0, 361.0, 0, 1},              // locked silently
        {0, 0, 361.0, 1.0, 1, 0},                // free: wraps and stores the count
        {2, 1, 725.0, 365.0, 1, DISCON_LOCATE},
        {2, -1, -10.0, -10.0 + 360.0, -1, DISCON_NONE},  // same count: no report
        {0, 5, -370.0, 350.0, -2, 0},
    };
    for (const auto& c : cases) {
        SetDisconModeAndState(&c.mode);
        int count = c.countBefore;
        EXPECT_DOUBLE_EQ(WrapPeriodicLocked(&c.x, knots, &n, &count), c.result) << c.x;
        EXPECT_EQ(count, c.countAfter) << c.x;
        EXPECT_EQ(GetDisconState(), c.state) << c.x;
    }
    // Far beyond the range of a period count: wrapped without counting.
    const int free = 0;
    SetDisconModeAndState(&free);
    int count = 3;
    // 1e300 / 360 is far beyond the int range, so the count of 3 stays as it was while the result
    // still lands in [0, 360); in reporting mode the same call reports a crossing to locate.
    const double far = 1e300;
    const double r = WrapPeriodicLocked(&far, knots, &n, &count);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 360.0);
    EXPECT_EQ(count, 3);
    const int reporting = 2;
    SetDisconModeAndState(&reporting);
    WrapPeriodicLocked(&far, knots, &n, &count);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    SetDisconModeAndState(&free);
}

// Columns: mode, switch, found, held before, used, held after, state. Mode 0 follows the found
// interval, and modes 1 and 2 keep the held one. A held -2 takes the found one, and a found
// interval equal to the held one reports nothing. Switches 0 and 7 use the found interval but
// leave the held one untouched.
TEST(InterpProtocol, ApplyHeldIntervalTable)
{
    zyr::test::CurrentSystem sys;
    const struct {
        int mode, sw, found, heldBefore, use, heldAfter, state;
    } cases[] = {
        {0, 1, 4, 2, 4, 4, 0},  {1, 1, 4, 2, 2, 2, 1}, {2, 1, 4, 2, 2, 2, DISCON_LOCATE},
        {2, 1, 4, -2, 4, 4, 2}, {2, 1, 2, 2, 2, 2, 2}, {2, 0, 4, 2, 4, 2, 2},
        {0, 7, 4, 2, 4, 2, 0},
    };
    for (const auto& c : cases) {
        SetDisconModeAndState(&c.mode);
        int held = c.heldBefore;
        bool moved = false;
        EXPECT_EQ(zyr::numerics::ApplyHeldInterval(c.found, &held, c.sw, &moved), c.use);
        EXPECT_EQ(held, c.heldAfter);
        EXPECT_EQ(GetDisconState(), c.state);
        // moved is true exactly when the interval used differs from the one found.
        EXPECT_EQ(moved, c.use != c.found);
    }
    const int free = 0;
    SetDisconModeAndState(&free);
}

}  // namespace
