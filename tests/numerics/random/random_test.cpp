#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "numerics/random/random.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// The example rand of the C standard, written out as the independent reference sequence.
struct ReferenceRand {
    explicit ReferenceRand(unsigned seed) : next(seed) {}
    int operator()()
    {
        next = next * 1103515245u + 12345u;
        return static_cast<int>(static_cast<unsigned>(next / 65536u) % 32768u);
    }
    uint32_t next;
};

int MakeUniform(int seed, double a, double b)
{
    int kind = 1;
    double mean = 0.0, variance = 0.0;
    return InitRandStructure(&seed, &kind, &a, &b, &mean, &variance);
}

int MakeGauss(int seed, double mean, double variance)
{
    int kind = 2;
    double a = 0.0, b = 0.0;
    return InitRandStructure(&seed, &kind, &a, &b, &mean, &variance);
}

double Draw(int id)
{
    double v = -1.0;
    EXPECT_EQ(zyrrandeval(&id, &v), 1);
    return v;
}

class RandomTest : public ::testing::Test {
protected:
    CurrentSystem system_;
};

TEST_F(RandomTest, UniformDrawsFollowTheShuffledStandardSequence)
{
    // The shuffle table holds the first 100 values of the reference sequence; every draw picks
    // entry j from the next value and refills it with the one after.
    for (int seed : {0, 1, 12345}) {
        ReferenceRand ref(static_cast<unsigned>(seed));
        std::vector<int> table(100);
        for (int& t : table) t = ref();
        const int id = MakeUniform(seed, 0.0, 1.0);
        ASSERT_GE(id, 0);
        for (int k = 0; k < 500; ++k) {
            int j;
            do j = static_cast<int>(ref() * 100.0 / 32767.0);
            while (j > 99);
            const double expected = table[j] / 32767.0;
            table[j] = ref();
            ASSERT_EQ(Draw(id), expected) << "seed " << seed << " draw " << k;
        }
    }
}

TEST_F(RandomTest, SameSeedSameSequenceAndNegativeSeedsAreFolded)
{
    const int a = MakeUniform(-5, -1.0, 3.0);
    const int b = MakeUniform(5, -1.0, 3.0);
    const int c = MakeUniform(6, -1.0, 3.0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    bool differs = false;
    for (int k = 0; k < 100; ++k) {
        const double va = Draw(a), vb = Draw(b), vc = Draw(c);
        EXPECT_EQ(va, vb);
        EXPECT_GE(va, -1.0);
        EXPECT_LE(va, 3.0);
        differs |= va != vc;
    }
    EXPECT_TRUE(differs);
    const int flat = MakeUniform(3, 2.0, 2.0);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(Draw(flat), 2.0);
}

TEST_F(RandomTest, GaussianMomentsAndPolarPairs)
{
    const int id = MakeGauss(4711, 3.0, 4.0);
    const int n = 200000;
    double sum = 0.0, sum2 = 0.0;
    for (int k = 0; k < n; ++k) {
        const double v = Draw(id);
        sum += v;
        sum2 += v * v;
    }
    const double mean = sum / n, variance = sum2 / n - mean * mean;
    // standard error of the mean is 2/sqrt(n) = 0.0045; of the variance about 4*sqrt(2/n) = 0.013
    EXPECT_NEAR(mean, 3.0, 0.02);
    EXPECT_NEAR(variance, 4.0, 0.06);

    // the second draw of a pair uses the kept deviate: the generator's state does not move
    RandStructure g{};
    g.state = 99u;
    for (int i = 0; i < 100; ++i) g.table[i] = i * 300;
    const double first = RandGauss(0.0, 1.0, &g);
    const uint32_t state = g.state;
    EXPECT_EQ(g.spareFlag, 1);
    const double kept = g.spareDeviate;
    const double second = RandGauss(0.0, 1.0, &g);
    EXPECT_EQ(g.state, state);
    EXPECT_EQ(second, kept);
    EXPECT_EQ(g.spareFlag, 0);
    EXPECT_NE(first, second);

    const int constant = MakeGauss(1, -7.5, 0.0);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Draw(constant), -7.5);
}

TEST_F(RandomTest, RefusalsAndBadIds)
{
    ScopedCapture capture;
    EXPECT_EQ(MakeGauss(1, 0.0, -1.0), -1);
    EXPECT_EQ(capture.all(stderr), "Gaussian distribution requires a positive variance.\n");
    EXPECT_EQ(GetRandGeneratorCount(), 0);
    MakeUniform(1, 0.0, 1.0);
    capture.clear();
    for (int bad : {-1, 1}) {
        double v = 42.0;
        EXPECT_EQ(zyrrandeval(&bad, &v), 0);
        EXPECT_EQ(v, 42.0);
    }
    EXPECT_EQ(capture.all(stderr), "Call to zyrrandeval with invalid id -1.\nCall to zyrrandeval with invalid id 1.\n");
}

TEST_F(RandomTest, TheEndOfARunFreesTheGeneratorsAndRenumbers)
{
    EXPECT_EQ(MakeUniform(1, 0.0, 1.0), 0);
    EXPECT_EQ(MakeUniform(2, 0.0, 1.0), 1);
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetRandGeneratorCount(), 0);
    int id = 0;
    double v;
    EXPECT_EQ(zyrrandeval(&id, &v), 0);
    EXPECT_EQ(MakeUniform(1, 0.0, 1.0), 0);  // the next run starts from 0 and registers again
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetRandGeneratorCount(), 0);

    // the default generator is seeded once per run
    int seed = 3;
    ReferenceRand ref(3);
    for (int i = 0; i < 100; ++i) ref();  // seeding fills the table with 100 steps
    EXPECT_EQ(SeedDefaultRand(&seed), static_cast<int>(ref.next));
    EXPECT_EQ(SeedDefaultRand(&seed), 0);
    ZyrcallAtEnd(0);
    EXPECT_EQ(SeedDefaultRand(&seed), static_cast<int>(ref.next));
    ZyrcallAtEnd(0);
}

TEST_F(RandomTest, QuantiserRoundsHalvesAwayAndHoldsItsLevelUnderTheLock)
{
    struct Case {
        double x, q, expected;
        int level;
    };
    const Case cases[] = {{2.5, 1.0, 3.0, 3},
                          {-2.5, 1.0, -3.0, -3},
                          {0.49, 1.0, 0.0, 0},
                          {0.74, 0.5, 0.5, 1},
                          {0.76, 0.5, 1.0, 2},
                          {-0.1, 0.25, 0.0, 0},
                          // below one half by a rounding step, and odd past 2^52: adding 0.5
                          // before truncating rounded them up
                          {0.49999999999999994, 1.0, 0.0, 0},
                          {-0.49999999999999994, 1.0, 0.0, 0},
                          {4503599627370497.0, 1.0, 4503599627370497.0, 1},
                          // past the int range the value is no longer clamped; the store
                          // holds the level's low 32 bits (those of 1e300 are 0)
                          {1e300, 1.0, 1e300, 0}};
    DisconState* d = system_->discon;
    d->mode = 0;
    for (const Case& c : cases) {
        double x = c.x, q = c.q;
        int level = -99;
        EXPECT_EQ(quantize(&x, &q, &level), c.expected) << c.x;
        EXPECT_EQ(level, c.level) << c.x;
    }
    double q = 1.0;
    int level = 2;
    d->mode = 2;
    d->resultState = 2;
    double x = 2.4;
    EXPECT_EQ(quantize(&x, &q, &level), 2.0);
    EXPECT_EQ(d->resultState, 2);
    x = 2.6;
    EXPECT_EQ(quantize(&x, &q, &level), 2.0);
    EXPECT_EQ(d->resultState, 3);
    EXPECT_EQ(level, 2);
    d->mode = 0;
    EXPECT_EQ(quantize(&x, &q, &level), 3.0);
    EXPECT_EQ(level, 3);
}

// Levels past 2^31 (fine resolutions of volts and amperes): the value stays within half a
// resolution of the input instead of being clamped, free and locked alike; the int store holds
// the level's low 32 bits (3716000000 - 2^32 = -578967296; 51620000000000 mod 2^32 = 1211930624
// for -51.62 at 1e-12); a NaN passes through and leaves the store alone.
TEST_F(RandomTest, QuantiserLevelsPastTheIntRange)
{
    DisconState* d = system_->discon;
    struct Case {
        double x, q;
        int level;
    } cases[] = {{3.716, 1e-9, -578967296}, {-51.62, 1e-12, 1211930624}, {-3.716, 1e-9, 578967296}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        double x = c.x, q = c.q;
        int level = -99;
        d->mode = 0;
        EXPECT_NEAR(quantize(&x, &q, &level), c.x, q / 2);
        EXPECT_EQ(level, c.level);
        // Locked: the same level reports nothing, a level five steps on keeps the held value.
        d->mode = 2;
        d->resultState = 2;
        EXPECT_NEAR(quantize(&x, &q, &level), c.x, q / 2);
        EXPECT_EQ(d->resultState, 2);
        x = c.x + 5 * q;
        EXPECT_NEAR(quantize(&x, &q, &level), c.x, q / 2);
        EXPECT_EQ(d->resultState, 3);
        EXPECT_EQ(level, c.level);
    }
    d->mode = 0;
    double x = NAN, q = 0.001;
    int level = 7;
    EXPECT_TRUE(std::isnan(quantize(&x, &q, &level)));
    EXPECT_EQ(level, 7);
}

}  // namespace
