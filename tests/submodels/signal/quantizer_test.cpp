#include <gtest/gtest.h>

#include <cmath>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

TEST(Quan0, LevelsAndTheHeldLevel)
{
    SubmodelHarness h;
    Slices s(1, 0, 0, 0, 1);
    s.realPar[0] = 0.5;
    double resol = 0.0, out = 0.0, input = 0.0;
    ASSERT_TRUE(h.init([&] { quan0in_(&h.instance, s.rp(), s.is(), &resol); }));
    EXPECT_EQ(resol, 0.5);
    auto quantize = [&](int flag, double x) {
        input = x;
        return h.eval(flag, "QUAN0",
                      [&](int* cell) { quan0_(&h.instance, &out, &input, &resol, s.rp(), s.is(), cell, &h.time); });
    };
    const struct {
        double input, output;
    } levels[] = {{0.75, 1.0}, {1.2, 1.0}, {-0.75, -1.0}, {0.74, 0.5}, {0.0, 0.0}, {-0.2, 0.0}};
    for (const auto& c : levels) {
        EXPECT_EQ(quantize(0, c.input), 0);
        EXPECT_EQ(out, c.output) << c.input;
    }
    // Held level 1 (0.5); a new level at a locked evaluation keeps the old one and is reported.
    quantize(0, 0.6);
    EXPECT_EQ(quantize(1, 1.3), 1);
    EXPECT_EQ(out, 0.5);
    EXPECT_EQ(quantize(2, 1.3), 3);
    EXPECT_EQ(out, 0.5);
    EXPECT_EQ(quantize(2, 0.4), 2);
    EXPECT_EQ(h.errors(), "");
}

// Fine resolutions put the level past 2^31: a cell voltage at 1e-9 V and a current at 1e-12 A
// come out within half a resolution of the input, at free and locked evaluations.
TEST(Quan0, FineResolutionsKeepTheValue)
{
    const struct {
        double resolution, input;
    } cases[] = {{1e-9, 3.716}, {1e-12, -51.62}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        SubmodelHarness h;
        Slices s(1, 0, 0, 0, 1);
        s.realPar[0] = c.resolution;
        double resol = 0.0, out = 0.0, input = c.input;
        ASSERT_TRUE(h.init([&] { quan0in_(&h.instance, s.rp(), s.is(), &resol); }));
        auto run = [&](int flag) {
            return h.eval(flag, "QUAN0",
                          [&](int* cell) { quan0_(&h.instance, &out, &input, &resol, s.rp(), s.is(), cell, &h.time); });
        };
        EXPECT_EQ(run(0), 0);
        EXPECT_NEAR(out, c.input, c.resolution / 2);
        EXPECT_EQ(run(2), 2);  // same level: no discontinuity
        EXPECT_NEAR(out, c.input, c.resolution / 2);
        EXPECT_EQ(h.errors(), "");
    }
}

TEST(Quan0, ResolutionMustBePositive)
{
    {
        SubmodelHarness h;
        h.instance = 9;
        Slices s(1, 0, 0, 0, 1);
        double resol = 0.0;
        EXPECT_FALSE(h.init([&] { quan0in_(&h.instance, s.rp(), s.is(), &resol); }));
        EXPECT_EQ(h.errors(), "Quantizing resolution (0) must be strictly positive." + FatalLines("QUAN0", 9));
    }
    {
        // the free evaluation repeats the check on the fixed variable
        SubmodelHarness h;
        Slices s(1, 0, 0, 0, 1);
        double resol = -0.25, out = 0.0, input = 1.0;
        EXPECT_EQ(h.eval(1, "QUAN0",
                         [&](int* cell) { quan0_(&h.instance, &out, &input, &resol, s.rp(), s.is(), cell, &h.time); }),
                  1);
        EXPECT_EQ(h.eval(0, "QUAN0",
                         [&](int* cell) { quan0_(&h.instance, &out, &input, &resol, s.rp(), s.is(), cell, &h.time); }),
                  -1);
        EXPECT_EQ(h.errors(), "Quantizing resolution (-0.25) must be strictly positive." + FatalLines("QUAN0", 1));
    }
    {
        // an infinite resolution, as given and as tuned into the fixed variable, quantizes every
        // input to 0 * inf, a NaN: refused both times
        SubmodelHarness h;
        h.instance = 4;
        Slices s(1, 0, 0, 0, 1);
        s.realPar[0] = HUGE_VAL;
        double resol = 0.0;
        EXPECT_FALSE(h.init([&] { quan0in_(&h.instance, s.rp(), s.is(), &resol); }));
        EXPECT_EQ(h.errors(), "Quantizing resolution (inf) must be finite." + FatalLines("QUAN0", 4));
    }
    {
        SubmodelHarness h;
        Slices s(1, 0, 0, 0, 1);
        double resol = HUGE_VAL, out = 0.0, input = 1.0;
        EXPECT_EQ(h.eval(0, "QUAN0",
                         [&](int* cell) { quan0_(&h.instance, &out, &input, &resol, s.rp(), s.is(), cell, &h.time); }),
                  -1);
        EXPECT_EQ(h.errors(), "Quantizing resolution (inf) must be finite." + FatalLines("QUAN0", 1));
    }
}

}  // namespace
