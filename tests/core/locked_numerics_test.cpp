#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/numeric_routines.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

void SetMode(int mode) { SetDisconModeAndState(&mode); }

// Mode 2 with a clean result state, so that a report shows as state 3.
void Reporting()
{
    int v = DISCON_MODE_REPORTING;
    SetDisconModeAndState(&v);
}

TEST(LockedNumericsTest, LsqrtaBranchesInFreeMode)
{
    CurrentSystem s;
    SetMode(DISCON_MODE_FREE);
    struct Case {
        double x, expected;
        int branch;
    };
    const Case cases[] = {{4, 2, 1}, {1, 0.5, 0}, {-4, -2, 0}, {-9, -3, -1}, {0, 0, 0}, {100, 10, 1}};
    const double xcrit = 4;
    for (const Case& c : cases) {
        int branch = 99;
        EXPECT_DOUBLE_EQ(EvalLsqrtaHandled(&c.x, &xcrit, &branch), c.expected) << c.x;
        EXPECT_EQ(branch, c.branch) << c.x;
    }
}

TEST(LockedNumericsTest, LsqrtaKeepsItsBranchWhenLocked)
{
    CurrentSystem s;
    const double xcrit = 4;
    int branch = 1;
    Reporting();
    double x = 1;  // belongs to the middle branch, but branch 1 is kept
    EXPECT_DOUBLE_EQ(EvalLsqrtaHandled(&x, &xcrit, &branch), 1.0);
    EXPECT_EQ(branch, 1);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);

    Reporting();
    branch = 0;
    x = 3.9;
    EXPECT_DOUBLE_EQ(EvalLsqrtaHandled(&x, &xcrit, &branch), 3.9 / 2);
    EXPECT_EQ(GetDisconState(), DISCON_NONE);  // still within the middle branch

    Reporting();
    branch = -1;
    x = -4;  // -4 is not below -4: branch -1 no longer holds
    EXPECT_DOUBLE_EQ(EvalLsqrtaHandled(&x, &xcrit, &branch), -2.0);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);

    // with the switch off the branch is chosen afresh even in a locked mode
    Reporting();
    const int off = 0;
    branch = 1;
    x = 1;
    EXPECT_DOUBLE_EQ(EvalLsqrta(&x, &xcrit, &branch, &off), 0.5);
    EXPECT_EQ(branch, 0);
    EXPECT_EQ(GetDisconState(), DISCON_NONE);
}

TEST(LockedNumericsTest, LsqrtaRefusesANonPositiveCriticalValue)
{
    CurrentSystem s;
    zyr::test::ScopedCapture capture;
    const double x = 1, xcrit = 0;
    int branch = 0;
    EXPECT_THROW(EvalLsqrtaHandled(&x, &xcrit, &branch), zyr::runtime::SimulationExit);
    EXPECT_EQ(capture.all(stderr), "\nThe value of xcrit must be strictly positive\nxcrit = 0\nTerminating program.\n");
    // Nor is a band that is not a number, locked or free (it gave NaN and the run went on).
    const double nan = std::nan("");
    capture.clear();
    EXPECT_THROW(EvalLsqrtaHandled(&x, &nan, &branch), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("\nThe value of xcrit must be strictly positive\n"), std::string::npos);
    const int off = 0;
    EXPECT_THROW(EvalLsqrta(&x, &nan, &branch, &off), zyr::runtime::SimulationExit);
    // The smallest positive band is one.
    const double tiny = 4.9e-324;
    EXPECT_EQ(EvalLsqrta(&x, &tiny, &branch, &off), 1.0);
}

TEST(LockedNumericsTest, LimiterFreeAndLocked)
{
    CurrentSystem s;
    const double lower = -1, upper = 1;
    struct Case {
        double x, expected;
        int branch;
    };
    const Case free[] = {{2, 1, 1}, {1, 1, 1}, {-1, -1, -1}, {-3, -1, -1}, {0.5, 0.5, 0}};
    SetMode(DISCON_MODE_FREE);
    for (const Case& c : free) {
        int branch = 9;
        EXPECT_EQ(DisconLimit(&c.x, &lower, &upper, &branch), c.expected);
        EXPECT_EQ(branch, c.branch);
    }
    struct Locked {
        int branch;
        double x, expected;
        int state;
    };
    const Locked locked[] = {
        {1, 2, 1, DISCON_NONE},     {1, 0.5, 1, DISCON_LOCATE}, {-1, -2, -1, DISCON_NONE},  {-1, 0, -1, DISCON_LOCATE},
        {0, 0.5, 0.5, DISCON_NONE}, {0, 1, 1, DISCON_LOCATE},   {0, -1, -1, DISCON_LOCATE},
    };
    for (const Locked& c : locked) {
        Reporting();
        int branch = c.branch;
        EXPECT_EQ(DisconLimit(&c.x, &lower, &upper, &branch), c.expected);
        EXPECT_EQ(branch, c.branch);
        EXPECT_EQ(GetDisconState(), c.state) << c.branch << " " << c.x;
    }
}

TEST(LockedNumericsTest, ModWrapsIntoTheInterval)
{
    CurrentSystem s;
    SetMode(DISCON_MODE_FREE);
    const double offset = 0, lower = 0, upper = 1;
    double periods = 0;
    double x = -0.5;
    EXPECT_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), 0.5);
    EXPECT_EQ(periods, -1);
    s->firstCall = 0;  // later calls start from the stored count
    x = 2.25;
    EXPECT_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), 0.25);
    EXPECT_EQ(periods, 2);
    x = 3.0;  // upper itself is kept, not wrapped to lower
    EXPECT_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), 1.0);
    EXPECT_EQ(periods, 2);
    const double off = 0.5;
    x = 0.75;
    EXPECT_EQ(EvalModHandled(&x, &off, &lower, &upper, &periods), 0.25);
    EXPECT_EQ(periods, 1);
    // an empty interval leaves x unchanged
    x = 7.5;
    EXPECT_EQ(EvalModHandled(&x, &offset, &upper, &lower, &periods), 7.5);
}

TEST(LockedNumericsTest, ModKeepsThePeriodWhenLocked)
{
    CurrentSystem s;
    s->firstCall = 0;
    const double offset = 0, lower = 0, upper = 1;
    double periods = 0;
    Reporting();
    double x = 1.5;
    EXPECT_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), 1.5);
    EXPECT_EQ(periods, 0);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    // without the switch the wrap goes on in a locked mode too
    Reporting();
    const int off = 0;
    EXPECT_EQ(EvalMod(&x, &offset, &lower, &upper, &periods, &off), 0.5);
    EXPECT_EQ(periods, 1);
    EXPECT_EQ(GetDisconState(), DISCON_NONE);
}

// Far from the stored period count the wrap gives what the pass-by-pass loop gives (an exact
// multiple ends on upper, which is kept), with the loop's count. The reference is the plain
// loop over dyadic values, where every pass is exact.
// Bounds whose width upper - lower overflows (-1e308 to 1e308): x more than upper is one period
// down, x - 2e308 = (x - 1e308) - 1e308, less than lower one period up, and inside it stays;
// infinite bounds give no period to wrap by. Locked, the stored period holds and a value
// outside is reported.
TEST(LockedNumericsTest, ModOverBoundsWhoseWidthOverflows)
{
    CurrentSystem s;
    SetMode(DISCON_MODE_FREE);
    const double offset = 0, inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, lower, upper, r, periods;
    };
    const Case cases[] = {{0.0, -1e308, 1e308, 0.0, 0},          {1.5e308, -1e308, 1e308, -0.5e308, 1},
                          {-1.5e308, -1e308, 1e308, 0.5e308, -1}, {1e308, -1e308, 1e308, 1e308, 0},
                          {1.7e308, -1.7e308, 1e307, -1e307, 1},  {-1.7e308, -1e307, 1.7e308, 1e307, -1},
                          {5.0, -inf, 1.0, 5.0, 0},               {-1e300, 0.0, inf, -1e300, 0}};
    for (const Case& c : cases) {
        s->firstCall = 0;
        double periods = 0, x = c.x;
        EXPECT_DOUBLE_EQ(EvalModHandled(&x, &offset, &c.lower, &c.upper, &periods), c.r) << c.x;
        EXPECT_EQ(periods, c.periods) << c.x;
    }
    Reporting();
    double periods = 1, x = 1.5e308;
    const double lower = -1e308, upper = 1e308;
    EXPECT_DOUBLE_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), -0.5e308);
    EXPECT_EQ(GetDisconState(), DISCON_NONE);
    x = 0.5e308;  // the stored period puts it below lower
    EXPECT_DOUBLE_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), -1.5e308);
    EXPECT_EQ(periods, 1);
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
}

TEST(LockedNumericsTest, ModFarFromTheStoredCountGivesTheLoopsResult)
{
    CurrentSystem s;
    SetMode(DISCON_MODE_FREE);
    const double offset = 0;
    // by hand: count 0 on [0, 1]
    struct Hand {
        double x, r, n;
    } hand[] = {{17, 1, 16}, {20, 1, 19}, {16.5, 0.5, 16}, {-20, 0, -20}, {-20.25, 0.75, -21}, {1e6, 1, 999999}};
    for (const Hand& h : hand) {
        s->firstCall = 0;
        const double lower = 0, upper = 1;
        double periods = 0;
        double x = h.x;
        EXPECT_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), h.r) << h.x;
        EXPECT_EQ(periods, h.n) << h.x;
    }
    auto loop = [](double x, double lower, double upper, double* n) {
        const double d = upper - lower;
        double r = x - *n * d;
        while (r > upper) {
            *n += 1;
            r -= d;
        }
        while (r < lower) {
            *n -= 1;
            r += d;
        }
        return r;
    };
    const double intervals[][2] = {{0, 1}, {-0.5, 0.75}, {2, 2.125}, {-8, -4}};
    for (const auto& in : intervals)
        for (double stored : {0.0, 3.0, -40.0})
            for (int k = -600; k <= 600; ++k) {
                s->firstCall = 0;
                const double x = k * 0.125, lower = in[0], upper = in[1];
                double periods = stored, n = stored;
                const double want = loop(x, lower, upper, &n);
                EXPECT_EQ(EvalModHandled(&x, &offset, &lower, &upper, &periods), want) << x << " on " << lower;
                EXPECT_EQ(periods, n) << x << " on " << lower;
            }
}

TEST(LockedNumericsTest, ModOfFarValuesEnds)
{
    CurrentSystem s;
    s->firstCall = 0;
    SetMode(DISCON_MODE_FREE);
    const double offset = 0, lower = 0, upper = 1e-6;
    double periods = 0;
    double x = 12345.678;
    double r = EvalModHandled(&x, &offset, &lower, &upper, &periods);
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 1e-6);
    EXPECT_NEAR(periods, std::floor(x / 1e-6), 2);
    x = 1e300;  // the period is far below the spacing of doubles there: still ends
    EvalModHandled(&x, &offset, &lower, &upper, &periods);
    x = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(EvalModHandled(&x, &offset, &lower, &upper, &periods)));
}

}  // namespace
