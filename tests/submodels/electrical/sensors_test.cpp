/*
 * Tests three electrical sensor blocks. The initialiser of the EBCT10 current sensor stores a sign
 * factor from the convention. The EBVT01 voltage sensor also emits a scaled signal. EBAS03 returns
 * the voltage across its pins and passes the demanded current through.
 */
#include <gtest/gtest.h>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

TEST(Ebct10, SignFactorAndTheMeasuredCurrent)
{
    for (int convention : {1, 2}) {
        SubmodelHarness h;
        Slices s(2, 1, 0, 1);
        s.intPar[0] = convention;
        double U = 0.0;
        ASSERT_TRUE(h.init([&] { ebct10in_(&h.instance, s.rp(), s.ip(), s.rs(), &U); }));
        EXPECT_EQ(s.realStore[0], convention == 1 ? 1.0 : -1.0);
        double current = -2.5, voltage = 9.0, I = 0.0;
        EXPECT_EQ(ebct10_(&h.instance, &current, &voltage, &I, s.rp(), s.ip(), s.rs()), -2.5);
        EXPECT_EQ(I, -2.5);
    }
    SubmodelHarness h;
    Slices s(2, 1, 0, 1);
    s.intPar[0] = 3;
    double U = 0.0;
    EXPECT_FALSE(h.init([&] { ebct10in_(&h.instance, s.rp(), s.ip(), s.rs(), &U); }));
    EXPECT_EQ(h.errors(), "\nsign convention: positive from must be in range [1..2].\n" + FatalLines("EBCT10", 1));
}

TEST(Ebvt01, VoltageAndSignal)
{
    // U is v3 - v1 under either convention; only the signal changes. Under convention 1 it is (U -
    // offset) * gain, so (3 - 1) * 2 = 4. Under convention 2 it is (-U - offset) * gain, so (-3 -
    // 1) * 2 = -8.
    const struct {
        int convention;
        double v1, v3, offset, gain, U, vsig;
    } cases[] = {
        {2, 1.0, 4.0, 1.0, 2.0, 3.0, -8.0}, {1, 1.0, 4.0, 1.0, 2.0, 3.0, 4.0}, {1, 5.0, 4.0, 0.0, 1.0, -1.0, -1.0}};
    for (const auto& c : cases) {
        SubmodelHarness h;
        Slices s(2, 1);
        s.realPar = {c.offset, c.gain};
        s.intPar[0] = c.convention;
        double I1 = 0, I3 = 0, I = 0;
        ASSERT_TRUE(h.init([&] { ebvt01in_(&h.instance, s.rp(), s.ip(), &I1, &I3, &I); }));
        double v1 = c.v1, v3 = c.v3, U = 0, vsig = 0;
        ebvt01_(&h.instance, &v1, &vsig, &v3, &U, s.rp(), s.ip());
        EXPECT_EQ(U, c.U);
        EXPECT_EQ(vsig, c.vsig);
    }
    SubmodelHarness h;
    // Instance 8 shows that the fatal trailer names the instance number.
    h.instance = 8;
    Slices s(2, 1);
    s.intPar[0] = 0;
    double I1 = 0, I3 = 0, I = 0;
    EXPECT_FALSE(h.init([&] { ebvt01in_(&h.instance, s.rp(), s.ip(), &I1, &I3, &I); }));
    EXPECT_EQ(h.errors(), "\nsign convention: positive pin must be in range [1..2].\n" + FatalLines("EBVT01", 8));
}

TEST(Ebas03, VoltageAcrossAndTheDemandedCurrent)
{
    int n = 1;
    double v1 = 2.0, v2 = 5.5, demand = -3.0, U = 0, I = 0;
    ebas03in_(&n);
    ebas03_(&n, &v1, &v2, &demand, &U, &I);
    EXPECT_EQ(U, 3.5);
    EXPECT_EQ(I, -3.0);
}

}  // namespace
