#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/numeric_routines.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumericRoutinesTest, RoundHalvesTowardPlusInfinity)
{
    const double cases[][2] = {{2.4, 2}, {2.5, 3},     {-2.5, -2}, {-2.6, -3},
                               {0.5, 1}, {-0.5, -0.0}, {7, 7},     {-0.4, -0.0}};
    for (const auto& c : cases) EXPECT_EQ(EvalRound(&c[0]), c[1]) << c[0];
    // Just below a half (1 - x rounds to 0.5 there), just beyond one, the last halves of the
    // doubles and the infinities.
    const double edges[][2] = {{0.49999999999999994, 0.0},
                               {-0.5000000000000001, -1.0},
                               {2.4999999999999996, 2.0},
                               {4503599627370495.5, 4503599627370496.0},
                               {-4503599627370495.5, -4503599627370495.0},
                               {1e300, 1e300},
                               {kInf, kInf},
                               {-kInf, -kInf}};
    for (const auto& c : edges) EXPECT_EQ(EvalRound(&c[0]), c[1]) << c[0];
    EXPECT_TRUE(std::signbit(EvalRound(&edges[0][0])) == false);
    EXPECT_TRUE(std::isnan(EvalRound(&kNaN)));
}

// Within two units in the last place of the standard library's results over the whole range,
// with exact agreement on the special values.
TEST(NumericRoutinesTest, InverseHyperbolicFunctionsMatchTheLibrary)
{
    auto close = [](double got, double want) {
        if (std::isnan(want)) return std::isnan(got);
        if (std::isinf(want) || want == 0.0) return got == want;
        return std::fabs(got - want) <= 2 * std::fabs(want) * std::numeric_limits<double>::epsilon();
    };
    const double xs[] = {0.0,       -0.0, 1e-300, 1e-9, 3.7e-9, 0.1, 0.49, 0.5, 0.75,  0.999999, 1.0,
                         1.0000001, 1.5,  2.0,    2.5,  10.0,   1e5, 1e8,  3e8, 1e300, kInf};
    for (double x0 : xs)
        for (double x : {x0, -x0}) {
            EXPECT_TRUE(close(EvalAsinh(&x), std::asinh(x))) << x << " " << EvalAsinh(&x);
            EXPECT_TRUE(close(EvalAcosh(&x), std::acosh(x))) << x << " " << EvalAcosh(&x);
            EXPECT_TRUE(close(EvalAtanh(&x), std::atanh(x))) << x << " " << EvalAtanh(&x);
        }
    for (int i = -2000; i <= 2000; ++i) {
        double x = i * 0.00137 + 0.0001;
        double y = 1.0 + std::fabs(x) * 3.1;
        EXPECT_TRUE(close(EvalAsinh(&x), std::asinh(x))) << x;
        EXPECT_TRUE(close(EvalAcosh(&y), std::acosh(y))) << y;
        double z = std::tanh(x);
        EXPECT_TRUE(close(EvalAtanh(&z), std::atanh(z))) << z;
    }
    EXPECT_TRUE(std::isnan(EvalAcosh(&kNaN)));
    EXPECT_TRUE(std::isnan(EvalAsinh(&kNaN)));
    EXPECT_TRUE(std::isnan(EvalAtanh(&kNaN)));
}

// Bit for bit the standard asinh where the branch choice matters: just above 2 and just above
// 2^28, where the branches are told apart by the high word of the double (so 2 + 2^-20 and
// 2^28 + 128 still take the lower branch), and across both limits.
TEST(NumericRoutinesTest, AsinhIsTheLibrarysToTheBitAtItsBranchLimits)
{
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    // The library's asinh at run time: with a constant argument the compiler would put in its
    // own correctly rounded value instead.
    auto library = [](double v) {
        volatile double opaque = v;
        return std::asinh(opaque);
    };
    const double two28 = std::ldexp(1.0, 28);
    const double hand[] = {2.0000000000000027, 2.0 + std::ldexp(1.0, -20), 2.0 + std::ldexp(1.0, -19),
                           two28 + 0.0000001, two28 + 128.0, two28 + 255.99999994, two28 + 256.0, 2.0, two28};
    for (double x0 : hand)
        for (double x : {x0, -x0}) EXPECT_EQ(bits(EvalAsinh(&x)), bits(library(x))) << std::hexfloat << x;
    // Each range from a little below its lower limit to a little above its upper one: the first
    // doubles one by one, then evenly spread samples.
    const double ranges[][2] = {{2.0, 2.0 + std::ldexp(1.0, -19)}, {two28, two28 + 256.0}};
    for (const auto& range : ranges) {
        const double lo = range[0], hi = range[1];
        int differ = 0;
        double x = std::nextafter(lo, 0.0);
        for (int i = 0; i < 20000; ++i, x = std::nextafter(x, 1e300))
            if (bits(EvalAsinh(&x)) != bits(library(x))) ++differ;
        const int samples = 200000;
        for (int i = 0; i <= samples; ++i) {
            double y = lo + (hi - lo) * (1.02 * i / samples - 0.01);
            if (bits(EvalAsinh(&y)) != bits(library(y))) ++differ;
            double z = -y;
            if (bits(EvalAsinh(&z)) != bits(library(z))) ++differ;
        }
        EXPECT_EQ(differ, 0) << "from " << lo;
    }
}

TEST(NumericRoutinesTest, NotFinite)
{
    const double values[] = {1.0, kNaN, kInf};
    int n = 3;
    EXPECT_EQ(FindNotFinite(&n, values), 2);
    const double finite[] = {1.0, -1e308, 0.0};
    EXPECT_EQ(FindNotFinite(&n, finite), 0);
    n = 1;
    EXPECT_EQ(FindNotFinite(&n, values), 0);
    EXPECT_EQ(IsNotFinite(&kInf), 1);
    EXPECT_EQ(IsNotFinite(&kNaN), 1);
    EXPECT_EQ(IsNotFinite(&values[0]), 0);
}

TEST(NumericRoutinesTest, SmoothMinimumAndMaximum)
{
    double a = 1.0, b = 1.2, w = 0.5;
    EXPECT_NEAR(EvalSmin(&a, &b, &w), 0.955, 1e-15);
    // outside the band: the plain minimum and maximum
    struct Case {
        double a, b, w, min, max;
    };
    const Case cases[] = {{0.0, 2.0, 0.5, 0.0, 2.0}, {3.0, 1.0, 0.5, 1.0, 3.0}, {1.0, 1.0, 0.0, 1.0, 1.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(EvalSmin(&c.a, &c.b, &c.w), c.min);
        EXPECT_EQ(EvalSmax(&c.a, &c.b, &c.w), c.max);
    }
    // the blend is the quadratic (2a(b+w) - a^2 - (b-w)^2) / (4w) and meets both lines at the
    // band's edges with equal value and slope
    for (double x = 0.71; x < 1.69; x += 0.0123) {
        double q = (2 * x * (b + w) - x * x - (b - w) * (b - w)) / (4 * w);
        EXPECT_NEAR(EvalSmin(&x, &b, &w), q, 1e-14);
    }
    double lo = b - w, hi = b + w, h = 1e-7;
    double lo2 = lo + h, hi2 = hi - h;
    EXPECT_NEAR(EvalSmin(&lo, &b, &w), lo, 1e-14);
    EXPECT_NEAR(EvalSmin(&hi, &b, &w), b, 1e-14);
    EXPECT_NEAR((EvalSmin(&lo2, &b, &w) - EvalSmin(&lo, &b, &w)) / h, 1.0, 1e-6);
    EXPECT_NEAR((EvalSmin(&hi, &b, &w) - EvalSmin(&hi2, &b, &w)) / h, 0.0, 1e-6);
    // Near the top of the doubles the blend stays finite: a - (a - b + w)^2 / (4w).
    const Case huge[] = {{4e302, 4e302, 1e302, 3.75e302, 4.25e302},
                         {1e303, 1e303, 1e303, 7.5e302, 1.25e303},
                         {1e308, 1.5e308, 1e308, 0.9375e308, 1.5625e308},
                         {-4e302, -4e302, 4e302, -5e302, -3e302}};
    for (const Case& c : huge) {
        EXPECT_NEAR(EvalSmin(&c.a, &c.b, &c.w), c.min, std::fabs(c.min) * 1e-15) << c.a;
        EXPECT_NEAR(EvalSmax(&c.a, &c.b, &c.w), c.max, std::fabs(c.max) * 1e-15) << c.a;
    }
    // An infinite operand: the other one, or the infinity that is the minimum (maximum); the
    // band of the expression language is then infinite too.
    const Case infinite[] = {{1.0, kInf, kInf, 1.0, kInf},   {kInf, 1.0, 2e-6, 1.0, kInf},
                             {1.0, -kInf, kInf, -kInf, 1.0}, {-kInf, 1.0, 2e-6, -kInf, 1.0},
                             {kInf, kInf, kInf, kInf, kInf},  {-kInf, kInf, kInf, -kInf, kInf}};
    for (const Case& c : infinite) {
        EXPECT_EQ(EvalSmin(&c.a, &c.b, &c.w), c.min) << c.a << " " << c.b;
        EXPECT_EQ(EvalSmax(&c.a, &c.b, &c.w), c.max) << c.a << " " << c.b;
    }
    const double one = 1.0, band = 0.5;
    EXPECT_TRUE(std::isnan(EvalSmin(&kNaN, &one, &band)));
    EXPECT_TRUE(std::isnan(EvalSmax(&one, &kNaN, &band)));
    double x = 5.0, lower = 0.0, upper = 1.0, width = 0.1;
    EXPECT_EQ(SmoothLimit(&x, &lower, &upper, &width), 1.0);
    x = -5.0;
    EXPECT_EQ(SmoothLimit(&x, &lower, &upper, &width), 0.0);
    x = 0.5;
    EXPECT_EQ(SmoothLimit(&x, &lower, &upper, &width), 0.5);
}

// The smooth minimum over a family: bands of both signs (the band is |w| wide), scales from
// 1e-12 to 1e300, points below, inside and above the band; checked against the expanded
// quadratic (2a(b + W) - a^2 - (b - W)^2) / (4W) in long double, and the maximum against the
// mirror of the minimum's definition.
TEST(NumericRoutinesTest, SmoothMinimumAndMaximumOverAFamilyOfBandsOfBothSigns)
{
    auto reference = [](long double a, long double b, long double w) {
        const long double W = std::fabs(w);
        if (a >= b + W) return b;
        if (a <= b - W) return a;
        return (2 * a * (b + W) - a * a - (b - W) * (b - W)) / (4 * W);
    };
    std::mt19937_64 rng(93021);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-12.0, 300.0);
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
        const double scale = std::pow(10.0, exponent(rng));
        const double b = scale * unit(rng);
        double w = scale * (0.01 + std::fabs(unit(rng)));
        if (i % 2) w = -w;
        const double a = b + std::fabs(w) * 1.5 * unit(rng);
        const long double min = reference(a, b, w), max = -reference(-a, -b, w);
        const long double tolerance = 1e-13L * (std::fabs(static_cast<long double>(b)) + std::fabs(w));
        EXPECT_NEAR(static_cast<long double>(EvalSmin(&a, &b, &w)), min, tolerance) << a << " " << b << " " << w;
        EXPECT_NEAR(static_cast<long double>(EvalSmax(&a, &b, &w)), max, tolerance) << a << " " << b << " " << w;
        inside += std::fabs(a - b) < std::fabs(w);
    }
    EXPECT_GT(inside, 2000);  // most members lie inside the band, where the sign of w mattered
    // The case that showed the fault: 0.955 and its mirror 1.245 whatever the sign of the band.
    for (double w : {0.5, -0.5}) {
        double a = 1.0, b = 1.2;
        EXPECT_NEAR(EvalSmin(&a, &b, &w), 0.955, 1e-15) << w;
        EXPECT_NEAR(EvalSmax(&b, &a, &w), 1.245, 1e-15) << w;
    }
    // NaN in any operand is NaN, for both signs of the band.
    for (double w : {0.5, -0.5, kNaN}) {
        const double one = 1.0, two = 2.0;
        EXPECT_TRUE(std::isnan(EvalSmin(&kNaN, &one, &w)));
        EXPECT_TRUE(std::isnan(EvalSmax(&one, &kNaN, &w)));
        if (std::isnan(w)) {
            EXPECT_TRUE(std::isnan(EvalSmin(&one, &two, &w)));
        }
    }
}

// The blend over a family of levels of both signs up to the largest doubles, bands of every
// scale and points below, inside and above them: finite and within the two levels, and equal to
// ((1 + t) y2 + (1 - t) y1) / 2 formed in long double (whose range holds the sums).
TEST(NumericRoutinesTest, TanhBlendOverAFamilyOfLevelsUpToTheLargestDoubles)
{
    std::mt19937_64 rng(93022);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-12.0, 308.0);
    const double max = std::numeric_limits<double>::max();
    for (int i = 0; i < 4000; ++i) {
        const double s1 = std::pow(10.0, exponent(rng)), s2 = i % 3 ? std::pow(10.0, exponent(rng)) : s1;
        double y1 = std::fmin(max, s1 * (unit(rng) * 1.7)), y2 = std::fmin(max, s2 * (unit(rng) * 1.7));
        if (i % 5 == 0) y2 = -y1;
        if (i % 7 == 0) y2 = y1;
        const double x1 = unit(rng), x2 = x1 + 1.0 + std::fabs(unit(rng));
        const double x = x1 + (x2 - x1) * 1.5 * unit(rng) + (x2 - x1) * 0.25;
        double r = 0;
        ASSERT_EQ(TanhBlend(&x1, &x2, &y1, &y2, &x, &r), 1);
        const long double t = std::tanh(static_cast<long double>(x - x1) * 8 / (x2 - x1) - 4);
        const long double expected = ((1 + t) * y2 + (1 - t) * y1) / 2;
        ASSERT_TRUE(std::isfinite(r)) << y1 << " " << y2 << " at " << x;
        EXPECT_GE(r, std::fmin(y1, y2));
        EXPECT_LE(r, std::fmax(y1, y2));
        EXPECT_NEAR(static_cast<long double>(r), expected, 1e-15L * std::fmax(std::fabs(y1), std::fabs(y2)))
            << y1 << " " << y2 << " at " << x;
    }
    // The cases that showed the fault: +-1e308 outside the band, 1e308 on both sides in it.
    const double x1 = 0.0, x2 = 1.0;
    struct Case {
        double y1, y2, x, expected;
    };
    const Case cases[] = {{-1e308, 1e308, 5.0, 1e308}, {-1e308, 1e308, -5.0, -1e308}, {1e308, 1e308, 0.5, 1e308},
                          {max, max, 0.3, max},        {-max, max, 0.5, 0.0},         {kInf, 1.0, 5.0, 1.0},
                          {1.0, -kInf, -5.0, 1.0},     {1.0, kInf, 5.0, kInf}};
    for (const Case& c : cases) {
        double r = 0;
        TanhBlend(&x1, &x2, &c.y1, &c.y2, &c.x, &r);
        EXPECT_EQ(r, c.expected) << c.y1 << " " << c.y2 << " at " << c.x;
    }
    double r = 0, one = 1.0, x = 5.0;
    TanhBlend(&x1, &x2, &kNaN, &one, &x, &r);
    EXPECT_TRUE(std::isnan(r));
}

TEST(NumericRoutinesTest, TanhBlend)
{
    double x1 = 0.0, x2 = 2.0, y1 = 10.0, y2 = 20.0, r = 0;
    struct Case {
        double x, expected, tolerance;
    };
    const Case cases[] = {{-5.0, 10.0, 0.0},
                          {1.0, 15.0, 1e-12},
                          {5.0, 20.0, 0.0},
                          {0.0, 10.0 + 10.0 * (1 - std::tanh(4.0)) / 2, 1e-12},
                          {2.0, 20.0 - 10.0 * (1 - std::tanh(4.0)) / 2, 1e-12}};
    for (const Case& c : cases) {
        EXPECT_EQ(TanhBlend(&x1, &x2, &y1, &y2, &c.x, &r), 1);
        EXPECT_NEAR(r, c.expected, c.tolerance + 1e-12) << c.x;
    }
    // x1 > x2: the band is the same, y1 and y2 are not exchanged, the result is 0
    double x = 1.9;
    double r2 = 0;
    EXPECT_EQ(TanhBlend(&x2, &x1, &y1, &y2, &x, &r2), 0);
    EXPECT_EQ(TanhBlend(&x1, &x2, &y1, &y2, &x, &r), 1);
    EXPECT_EQ(r, r2);
}

// Bands whose width, or a distance in them times 8, overflows: the middle is the mean, the ends
// (1 -+ tanh 4) / 2 of the way (values from the closed form), far outside the plain ends.
TEST(NumericRoutinesTest, TanhBlendOverHugeBounds)
{
    const double low = 0.000335350130466483, high = 0.9996646498695335;
    struct Case {
        double x1, x2, x, expected;
    };
    const Case cases[] = {{-1e308, 1e308, 0.0, 0.5},     {-1e308, 1e308, 1e308, high},  {-1e308, 1e308, -1e308, low},
                          {-1e308, 1e308, kInf, 1.0},    {-1e308, 1e308, -kInf, 0.0},   {-5e307, 5e307, 5e307, high},
                          {-5e307, 5e307, 0.0, 0.5},     {-1e307, 1.7e308, 1.7e308, high}, {0.0, 1e-300, 1e308, 1.0}};
    for (const Case& c : cases) {
        double y1 = 0.0, y2 = 1.0, r = -1;
        EXPECT_EQ(TanhBlend(&c.x1, &c.x2, &y1, &y2, &c.x, &r), 1);
        EXPECT_NEAR(r, c.expected, 1e-15) << c.x1 << " " << c.x2 << " at " << c.x;
    }
}

TEST(NumericRoutinesTest, TanhBlendOfZeroWidthIsAStep)
{
    double x1 = 3.0, y1 = -1.0, y2 = 4.0, r = 0;
    const double cases[][2] = {{2.999, -1.0}, {3.0, 1.5}, {3.001, 4.0}, {-1e300, -1.0}, {1e300, 4.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TanhBlend(&x1, &x1, &y1, &y2, &c[0], &r), 0);
        EXPECT_EQ(r, c[1]) << c[0];
    }
    // a tiny bound still gets the narrow band of the smallest normal double
    double t = 0.0, x = std::numeric_limits<double>::min() / 2;
    EXPECT_EQ(TanhBlend(&t, &t, &y1, &y2, &x, &r), 0);
    EXPECT_NEAR(r, 1.5, 1e-12);
}

// A NaN position or band edge gives NaN on every kind of band (ordinary, reversed, zero-width,
// overflowing width) and for levels of either sign, infinite ones included; finite positions
// next to it keep their finite blend.
TEST(NumericRoutinesTest, TanhBlendOfANaNPositionOrEdgeIsNaN)
{
    const double bands[][2] = {{0.0, 1.0}, {1.0, 0.0}, {3.0, 3.0}, {-1e308, 1e308}, {-1e-12, 1e-12}, {kInf, kInf}};
    const double levels[][2] = {{2.0, 5.0}, {-3.0, 7.0}, {-kInf, 1.0}, {4.0, 4.0}};
    for (const auto& band : bands) {
        for (const auto& lv : levels) {
            double r = 0;
            TanhBlend(&band[0], &band[1], &lv[0], &lv[1], &kNaN, &r);
            EXPECT_TRUE(std::isnan(r)) << band[0] << " " << band[1] << " levels " << lv[0] << " " << lv[1];
            const double x = 0.5;
            TanhBlend(&kNaN, &band[1], &lv[0], &lv[1], &x, &r);
            EXPECT_TRUE(std::isnan(r)) << "lower edge NaN, upper " << band[1];
            TanhBlend(&band[0], &kNaN, &lv[0], &lv[1], &x, &r);
            EXPECT_TRUE(std::isnan(r)) << "upper edge NaN, lower " << band[0];
            if (std::isfinite(band[0]) && std::isfinite(lv[0]) && std::isfinite(lv[1])) {
                TanhBlend(&band[0], &band[1], &lv[0], &lv[1], &x, &r);
                EXPECT_GE(r, std::fmin(lv[0], lv[1]));
                EXPECT_LE(r, std::fmax(lv[0], lv[1]));
            }
        }
    }
}

// A blend whose mean is undefined is NaN, not one of its levels: levels +inf and -inf inside the
// band (inf - inf), and an infinite lower edge, where the position in the band is inf / inf.
// Outside the band an infinite level is still taken whole, and a finite mean is still kept within
// its levels.
TEST(NumericRoutinesTest, TanhBlendOfAnUndefinedMeanIsNaN)
{
    struct Case {
        double x1, x2, y1, y2, x;
    };
    const Case undefined[] = {{0.0, 1.0, kInf, -kInf, 0.5}, {0.0, 1.0, -kInf, kInf, 0.5}, {1.0, 0.0, kInf, -kInf, 0.2},
                              {-kInf, 0.0, 2.0, 5.0, 5.0},  {-kInf, 0.0, 5.0, 2.0, -1.0}, {-kInf, kInf, 2.0, 5.0, 0.0}};
    for (const Case& c : undefined) {
        double r = 0;
        TanhBlend(&c.x1, &c.x2, &c.y1, &c.y2, &c.x, &r);
        EXPECT_TRUE(std::isnan(r)) << c.x1 << " " << c.x2 << " levels " << c.y1 << " " << c.y2 << " at " << c.x << ": "
                                   << r;
    }
    const double x1 = 0.0, x2 = 1.0, far = 40.0, near = -40.0, kNegInf = -kInf;
    double r = 0;
    TanhBlend(&x1, &x2, &kInf, &kNegInf, &far, &r);
    EXPECT_EQ(r, -kInf);
    TanhBlend(&x1, &x2, &kInf, &kNegInf, &near, &r);
    EXPECT_EQ(r, kInf);
    // An infinite upper edge: every finite position lies at the band's start, where t = tanh(-4).
    const double y1 = 2.0, y2 = 5.0, x = 5.0;
    TanhBlend(&x1, &kInf, &y1, &y2, &x, &r);
    EXPECT_NEAR(r, 2.0 + 3.0 * (1.0 - std::tanh(4.0L)) / 2.0, 1e-15);
}

TEST(NumericRoutinesTest, DefaultFloatControl)
{
    fesetround(FE_UPWARD);
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    unsigned int previous = SetDefaultFloatControl();
    EXPECT_EQ(previous & 0x300u, 0x200u);  // rounding was upward
    EXPECT_EQ(previous & 0x8u, 0u);        // division by zero was not masked
    EXPECT_EQ(previous & 0x10u, 0u);       // invalid was not masked
    EXPECT_EQ(previous & 0x7u, 0x7u);      // inexact, underflow, overflow were masked
    EXPECT_EQ(fegetround(), FE_TONEAREST);
    EXPECT_EQ(fegetexcept(), 0);  // every exception masked
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));  // does not trap
    unsigned int now = SetDefaultFloatControl();
    EXPECT_EQ(now & 0x8031Fu, 0x8001Fu);
}

#if defined(__x86_64__) || defined(__SSE2__)
// Denormals survive the default control even when flush-to-zero or denormals-are-zero (or both)
// were on before it; the previous control word names them in its denormal field.
TEST(NumericRoutinesTest, DefaultFloatControlKeepsDenormals)
{
    constexpr unsigned int kFtz = 0x8000, kDaz = 0x0040;
    const unsigned int saved = _mm_getcsr();
    struct Case {
        unsigned int bits;
        unsigned int field;  // the previous control word's denormal control
    } cases[] = {{kFtz | kDaz, 0x01000000u}, {kDaz, 0x02000000u}, {kFtz, 0x03000000u}, {0, 0}};
    const double smallest = std::numeric_limits<double>::min();
    const double denormal = std::numeric_limits<double>::denorm_min();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        _mm_setcsr((saved & ~(kFtz | kDaz)) | c.bits);
        volatile double normal = smallest, tiny = denormal, half = 0.5, one = 1.0;
        // Volatile results keep each product between the control writes around it.
        volatile double flushed = normal * half, zeroed = tiny * one;
        if (c.bits & kFtz) {
            EXPECT_EQ(double(flushed), 0.0) << "a denormal result is flushed before";
        }
        if (c.bits & kDaz) {
            EXPECT_EQ(double(zeroed), 0.0) << "a denormal operand reads as zero before";
        }
        const unsigned int previous = SetDefaultFloatControl();
        const unsigned int now = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(previous & 0x3000000u, c.field);
        EXPECT_EQ(now & (kFtz | kDaz), 0u);
        _mm_setcsr(now);
        volatile double result = normal * half, operand = tiny * one, sum = tiny + tiny;
        _mm_setcsr(saved);
        EXPECT_EQ(double(result), smallest / 2);
        EXPECT_EQ(double(operand), denormal);
        EXPECT_EQ(double(sum), 2 * denormal);
        EXPECT_EQ(std::fpclassify(double(result)), FP_SUBNORMAL);
    }
    _mm_setcsr(saved);
}
#endif

// NextAfter(a, b) steps toward b, and upward when b equals a.
double Reference(double a, double b) { return std::nextafter(a, b == a ? std::numeric_limits<double>::infinity() : b); }

TEST(NextAfterTest, DocumentedValues)
{
    const double e = std::ldexp(1.0, -52);
    EXPECT_EQ(NextAfter(1, 2), 1 + e);
    EXPECT_EQ(NextAfter(1, 0), 1 - e / 2);
    EXPECT_EQ(NextAfter(-1, -2), -(1 + e));
    EXPECT_EQ(NextAfter(-1, -1), -(1 - e / 2));
    EXPECT_EQ(NextAfter(0, 1), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(NextAfter(0, -1), -std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(NextAfter(0, 0), std::numeric_limits<double>::denorm_min());
}

TEST(NextAfterTest, AgreesWithTheLibraryEverywhere)
{
    const double max = std::numeric_limits<double>::max();
    const double dmin = std::numeric_limits<double>::denorm_min();
    const double nmin = std::numeric_limits<double>::min();
    const double special[] = {1.0,
                              2.0,
                              0.5,
                              3.0,
                              1e-300,
                              nmin,
                              2 * nmin,
                              nmin / 2,
                              dmin,
                              2 * dmin,
                              1e300,
                              max,
                              max / 2,
                              std::nextafter(max, 0.0),
                              1.0 / 3.0,
                              1e-310,
                              4503599627370496.0};
    for (double x : special)
        for (double sign : {1.0, -1.0}) {
            double a = sign * x;
            for (double b : {a, 2 * a + 1, -2 * a - 1, 0.0, a * 0.5, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
                EXPECT_EQ(NextAfter(a, b), Reference(a, b)) << a << " toward " << b;
        }
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(-2.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    for (int i = 0; i < 20000; ++i) {
        double a = std::ldexp(mantissa(random), exponent(random));
        double b = std::ldexp(mantissa(random), exponent(random));
        if (std::isinf(a)) continue;
        ASSERT_EQ(NextAfter(a, b), Reference(a, b)) << a << " toward " << b;
        ASSERT_EQ(NextAfter(a, a), Reference(a, a)) << a;
    }
}

TEST(NextAfterTest, InfinitiesAndNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(NextAfter(inf, 0.0), std::numeric_limits<double>::max());
    EXPECT_EQ(NextAfter(-inf, 0.0), -std::numeric_limits<double>::max());
    EXPECT_EQ(NextAfter(inf, inf), inf);
    EXPECT_TRUE(std::isnan(NextAfter(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(NextAfter(1.0, std::nan(""))));
}

TEST(NumericRoutinesTest, Powers)
{
    struct Case {
        double x;
        int n;
        double expected;
    };
    const Case cases[] = {{2, 10, 1024},
                          {2, -3, 0.125},
                          {0, 0, 1},
                          {-7.5, 0, 1},
                          {3, 1, 3},
                          {3, 5, 243},
                          {-2, 7, -128},
                          {1.5, 13, std::pow(1.5, 13)},
                          {2, -1074, std::ldexp(1.0, -1074)},
                          {1.0, std::numeric_limits<int>::min(), 1.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(IntPower(&c.x, &c.n), c.expected) << c.x << "^" << c.n;

    double zero = 0, two = 2, m = -1, half = 0.5;
    EXPECT_EQ(SafePow(&zero, &two), 0.0);
    EXPECT_EQ(SafePow(&zero, &zero), 1.0);
    EXPECT_EQ(SafePow(&two, &half), std::sqrt(2.0));
    EXPECT_TRUE(std::isinf(SafePow(&zero, &m)));
    EXPECT_EQ(MachineEpsilon(), std::numeric_limits<double>::epsilon());
}

// Negative powers whose positive power leaves the normal doubles (overflows, or falls below the
// normal range and loses digits): the reciprocal is still a double, down to the smallest
// subnormal, and agrees with the library's pow to two ulps of the result (the subnormal's spacing
// below the normal range), or is its 0 or inf. Both signs of x, exact powers of two, the most
// negative int.
TEST(NumericRoutinesTest, NegativePowersBeyondTheRangeOfThePositiveOne)
{
    struct Case {
        double x;
        int n;
    };
    const Case cases[] = {{2, -1074},      {2, -1075},   {-2, -1073},     {3, -647},     {-3, -647},
                          {10, -310},      {10, -323},   {10, -324},      {1.5, -1800},  {-1.5, -1801},
                          {1e-154, -2},    {-1e-154, -3}, {1e-5, -65},     {5e-324, -1},  {1e-310, -1},
                          {1.0001, -7100000}, {2, std::numeric_limits<int>::min()}, {0.5, std::numeric_limits<int>::min()}};
    for (const Case& c : cases) {
        const double r = IntPower(&c.x, &c.n), expected = std::pow(c.x, static_cast<double>(c.n));
        const double ulp = std::fmax(std::fabs(expected) * 2.3e-16, std::numeric_limits<double>::denorm_min());
        if (std::isinf(expected) || expected == 0.0)
            EXPECT_EQ(r, expected) << c.x << "^" << c.n;
        else
            EXPECT_NEAR(r, expected, 2 * ulp) << c.x << "^" << c.n;
    }
    const int n = -1074;
    const double two = 2.0;
    EXPECT_EQ(IntPower(&two, &n), std::numeric_limits<double>::denorm_min());
    // The ends that stay what they were: 0, infinities and NaN.
    const double zero = 0.0, inf = kInf, nan = kNaN;
    const int m = -3;
    EXPECT_EQ(IntPower(&zero, &m), kInf);
    EXPECT_EQ(IntPower(&inf, &m), 0.0);
    EXPECT_TRUE(std::isnan(IntPower(&nan, &m)));
}

TEST(NumericRoutinesTest, UnitRoundoff) { EXPECT_EQ(unitroundoff(), std::numeric_limits<double>::epsilon()); }

}  // namespace
