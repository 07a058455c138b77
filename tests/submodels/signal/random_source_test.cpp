#include <gtest/gtest.h>

#include "numerics/random/random.h"
#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

Slices Random(int law, int seed, double sample, double variance = 1.0)
{
    Slices s(5, 2, 0, 1, 1);
    s.realPar = {-1.0, 1.0, 0.0, variance, sample};
    s.intPar = {law, seed};
    return s;
}

TEST(Sigrand0, OneDrawPerSampleTime)
{
    SubmodelHarness h;
    Slices s = Random(1, 42, 0.2);
    ASSERT_TRUE(h.init([&] { sigrand0in_(&h.instance, s.rp(), s.ip(), s.rs(), s.is()); }));
    // the same sequence from a generator of the same seed and law
    int seed = 42, law = 1;
    double a = -1.0, b = 1.0, mean = 0.0, variance = 1.0;
    int reference = InitRandStructure(&seed, &law, &a, &b, &mean, &variance);
    std::vector<double> expected(8);
    for (double& v : expected) zyrrandeval(&reference, &v);

    double random = 0.0, x = 0.0, dx = 0.0;
    std::vector<std::pair<double, double>> seen;
    auto evaluate = [&](int flag) {
        dx = 0.0;
        const int r = h.eval(flag, "SIGRAND0", [&](int* cell) {
            sigrand0_(&h.instance, &random, s.rp(), s.ip(), s.rs(), s.is(), cell, &h.time);
        });
        if (flag == 0) seen.emplace_back(h.time, random);
        return r;
    };
    // steps of 0.15 cross the sample times, which the events make the integrator meet
    ASSERT_TRUE(h.integrate({&x}, {&dx}, evaluate, 1.0, 0.15));
    ASSERT_GE(h.events.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(h.events[k], 0.2 * (k + 1), 1e-12);
    for (const auto& [t, v] : seen) {
        const int draws = 1 + static_cast<int>(t / 0.2 + 1e-9);
        EXPECT_EQ(v, expected[draws - 1]) << t;
    }
}

// Under a fixed-step host (step times start + n h) a draw falls on every step that lands on a
// sample time: sample time 0.1 under steps of 0.1 draws at every step, also past the 15th,
// where 0.1 added 15 times lies past the step at 1.5.
TEST(Sigrand0, FixedStepsThatLandOnSampleTimesDraw)
{
    struct Case {
        double step, sample;
        int every;
    };
    for (const Case& c : {Case{0.1, 0.1, 1}, Case{0.05, 0.1, 2}, Case{0.1, 0.3, 3}}) {
        SCOPED_TRACE(c.sample);
        zyr::test::RunSetup setup;
        setup.fixedStepMethod = 4;
        SubmodelHarness h(setup);
        Slices s = Random(1, 42, c.sample);
        ASSERT_TRUE(h.init([&] { sigrand0in_(&h.instance, s.rp(), s.ip(), s.rs(), s.is()); }));
        int seed = 42, law = 1;
        double a = -1.0, b = 1.0, mean = 0.0, variance = 1.0;
        int reference = InitRandStructure(&seed, &law, &a, &b, &mean, &variance);
        double expected = 0.0, random = 0.0;
        for (int n = 0; n <= 300; ++n) {
            h.time = n * c.step;
            h.eval(0, "SIGRAND0", [&](int* cell) {
                sigrand0_(&h.instance, &random, s.rp(), s.ip(), s.rs(), s.is(), cell, &h.time);
            });
            if (n % c.every == 0) zyrrandeval(&reference, &expected);
            ASSERT_EQ(random, expected) << "step " << n << " at " << h.time;
        }
    }
}

TEST(Sigrand0, InitialiserFaults)
{
    struct Case {
        int law, seed;
        double sample, variance;
        std::string errors;
    };
    const Case cases[] = {
        {1, 10001, 0.1, 1.0, "\nseed must be in range [0..10000].\n"},
        {1, -1, 0.1, 1.0, "\nseed must be in range [0..10000].\n"},
        {1, 5, 0.0, 1.0, "\nThe sample time must be strictly positive.\n"},
        {2, 5, 0.1, -1.0,
         "\nThe variance must be positive.\nGaussian distribution requires a positive variance.\n"
         "\nUnable to initialize pseudo-random sequence.\n"},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        h.instance = 27;
        Slices s = Random(c.law, c.seed, c.sample, c.variance);
        EXPECT_FALSE(h.init([&] { sigrand0in_(&h.instance, s.rp(), s.ip(), s.rs(), s.is()); }));
        EXPECT_EQ(h.errors(), c.errors + FatalLines("SIGRAND0", 27)) << c.seed << " " << c.sample;
    }
    // 10000 and 0 are accepted
    for (int seed : {0, 10000}) {
        SubmodelHarness h;
        Slices s = Random(1, seed, 0.1);
        EXPECT_TRUE(h.init([&] { sigrand0in_(&h.instance, s.rp(), s.ip(), s.rs(), s.is()); }));
    }
}

}  // namespace

namespace {

// A second run in the same process starts from a clean generator table: same id, same draw.
TEST(Sigrand0, SecondRunInOneProcessStartsClean)
{
    std::pair<int, double> runs[2];
    for (auto& run : runs) {
        zyr::test::SubmodelHarness h;
        zyr::test::Slices s = Random(2, 77, 0.1);
        ASSERT_TRUE(h.init([&] { sigrand0in_(&h.instance, s.rp(), s.ip(), s.rs(), s.is()); }));
        double random = 0.0;
        h.eval(0, "SIGRAND0",
               [&](int* cell) { sigrand0_(&h.instance, &random, s.rp(), s.ip(), s.rs(), s.is(), cell, &h.time); });
        run = {s.intStore[0], random};
    }
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
