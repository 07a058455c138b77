/*
 * Tests the EBPS03 controlled current source. A free evaluation divides the demanded power by the
 * voltage and clamps the result to the current limits. It records the sign and limit branches in
 * two int stores and returns dI = (target - I) / tau. Locked evaluations reuse the stored branches
 * and report through their result whether those branches still hold. Source bundles the limits 10
 * and -10, the time constant 0.5, the ports and the eval wrapper, and ebps03in_ checks the limits
 * and the time constant.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

struct Source {
    Slices s{3, 0, 0, 0, 2};
    double U = 0, P = 0, I = 0, dI = 0, v1 = 0, v2 = 0, demand = 0;
    Source() { s.realPar = {10.0, -10.0, 0.5}; }
    int eval(SubmodelHarness& h, int flag)
    {
        return h.eval(flag, "EBPS03", [&](int* cell) {
            ebps03_(&h.instance, &v1, &v2, &demand, &U, &P, &I, &dI, s.rp(), s.is(), cell);
        });
    }
};

TEST(Ebps03, TargetAndBranchesAtFreeEvaluations)
{
    // Here U = v2 - v1 and I = 1. With U = 2 and demand 30 the quotient is 15, clamped to 10, so
    // dI = (10 - 1) / 0.5 = 18. A zero or positive U stores sign 1 and a negative U stores sign 2.
    // For U < 0, limit code 1 pairs with the bound -10.
    const struct {
        double U, demand, target;
        int sign, limit;
    } cases[] = {
        {2.0, 30.0, 10.0, 1, 1},   {2.0, -30.0, -10.0, 1, 2}, {2.0, 4.0, 2.0, 1, 3}, {-2.0, 30.0, -10.0, 2, 1},
        {-2.0, -30.0, 10.0, 2, 2}, {-2.0, 4.0, -2.0, 2, 3},   {0.0, 0.0, 0.0, 1, 3},  // 0 / 0: a finite target in the range
    };
    for (const auto& c : cases) {
        SubmodelHarness h;
        Source x;
        x.v1 = 1.0;
        x.v2 = 1.0 + c.U;
        x.demand = c.demand;
        x.I = 1.0;
        EXPECT_EQ(x.eval(h, 0), 0);
        EXPECT_EQ(x.s.intStore[0], c.sign) << c.U << " " << c.demand;
        EXPECT_EQ(x.s.intStore[1], c.limit) << c.U << " " << c.demand;
        EXPECT_EQ(x.dI, (c.target - 1.0) / 0.5) << c.U << " " << c.demand;
        EXPECT_EQ(x.U, c.U);
        // P is the voltage times the present current I = 1, not times the target.
        EXPECT_EQ(x.P, c.U * 1.0);
    }
}

TEST(Ebps03, HeldBranchesUnderTheLock)
{
    const struct {
        int sign, limit;
        double U, demand;
        int result;
        double target;
    } cases[] = {
        {1, 3, -1.0, 1.0, 3, -1.0},  // sign change reported whatever the limit
        {1, 1, -1.0, 30.0, 3, 10.0},  {1, 1, 2.0, 30.0, 2, 10.0},
        {1, 3, 2.0, 30.0, 3, 15.0},                                // in range no longer holds: D > Imax U
        {2, 2, -2.0, -30.0, 2, 10.0}, {0, 0, -2.0, 4.0, 2, -2.0},  // stores at 0 count as sign 2, limit 3
        {1, 3, 0.0, 5.0, 3, 10.0},                                 // D / 0 held in range: the limit it tends to
        {2, 3, -0.0, 5.0, 3, -10.0},
    };
    for (const auto& c : cases) {
        SubmodelHarness h;
        Source x;
        x.s.intStore = {c.sign, c.limit};
        x.v2 = c.U;
        x.demand = c.demand;
        EXPECT_EQ(x.eval(h, 2), c.result) << c.sign << c.limit << " " << c.U;
        EXPECT_EQ(x.dI, c.target / 0.5) << c.sign << c.limit << " " << c.U;
        // A flag 1 evaluation returns 1 and leaves the sign store as the case set it.
        EXPECT_EQ(x.eval(h, 1), 1);
        EXPECT_EQ(x.s.intStore[0], c.sign);
    }
}

// The lag: I(t) = i* + (I0 - i*) exp(-t / tau).
TEST(Ebps03, CurrentFollowsTheTargetWithAFirstOrderLag)
{
    SubmodelHarness h;
    Source x;
    x.v2 = 2.0;
    x.demand = 4.0;
    x.I = -1.0;
    // The target 4 / 2 = 2 stays in range and the sign never changes, so no discontinuity is
    // reported.
    ASSERT_TRUE(h.integrate(
        {&x.I}, {&x.dI}, [&](int flag) { return x.eval(h, flag); }, 1.5, 0.01));
    EXPECT_NEAR(x.I, 2.0 + (-1.0 - 2.0) * std::exp(-1.5 / 0.5), 1e-9);
    EXPECT_TRUE(h.discontinuities.empty());
}

TEST(Ebps03, InitialiserFaults)
{
    SubmodelHarness h;
    Slices s(3, 0, 0, 0, 2);
    // A maximum below the minimum and a zero time constant both fail, and each is reported before
    // the fatal trailer.
    s.realPar = {-1.0, 1.0, 0.0};
    double I = 0;
    EXPECT_FALSE(h.init([&] { ebps03in_(&h.instance, s.rp(), s.is(), &I); }));
    EXPECT_EQ(h.errors(),
              " \nmaximum current must be strictly greater than minimum current\n"
              " \n time constant must be strictly positive \n" +
                  FatalLines("EBPS03", 1));
    // A NaN limit or time constant is refused like a wrong one: every derivative would be NaN.
    const double nan = std::nan("");
    struct Case {
        double imax, imin, tau;
        const char* message;
    } cases[] = {
        {5.0, -5.0, nan, " \n time constant must be strictly positive \n"},
        {nan, -5.0, 1.0, " \nmaximum current must be strictly greater than minimum current\n"},
        {5.0, nan, 1.0, " \nmaximum current must be strictly greater than minimum current\n"},
    };
    for (const Case& c : cases) {
        SubmodelHarness run;
        Slices t(3, 0, 0, 0, 2);
        t.realPar = {c.imax, c.imin, c.tau};
        EXPECT_FALSE(run.init([&] { ebps03in_(&run.instance, t.rp(), t.is(), &I); }));
        EXPECT_EQ(run.errors(), c.message + FatalLines("EBPS03", 1));
    }
    SubmodelHarness ok;
    Slices t(3, 0, 0, 0, 2);
    t.realPar = {5.0, -5.0, 1.0};
    EXPECT_TRUE(ok.init([&] { ebps03in_(&ok.instance, t.rp(), t.is(), &I); }));
}

}  // namespace
