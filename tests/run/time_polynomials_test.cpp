/*
 * Tests the time-polynomial store and the sample history that feeds it. A store keeps one
 * coefficient array and degree per item and evaluates the coefficients, lowest power first, in
 * powers of t minus its origin. A history keeps the latest four samples in a ring, and
 * BuildExtrapolation writes coefficients into the history's own array, which SetTimePolynomials
 * can take directly. The tests pin the -3 answer for a degree of 4 or a null history, and the
 * lower orders used when samples are too few or share a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "run/time_polynomials.h"

namespace {

TEST(TimePolynomialsTest, EvaluateAroundTheReferenceTime)
{
    TimePolynomials* p = nullptr;
    ASSERT_EQ(CreateTimePolynomials(&p, 3), 0);
    SetTimePolynomialsOrigin(p, 2.0);
    const double a[] = {1, 2, 3, 4}, b[] = {5}, c[] = {-1, 0.5};
    const double* coefficients[] = {a, b, c};
    const uint32_t degrees[] = {3, 0, 1};
    EXPECT_EQ(SetTimePolynomials(p, degrees, coefficients), 0);
    double out[3];
    EvalTimePolynomials(p, 2.0, out);  // at t0: the constant terms
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], -1);
    EvalTimePolynomials(p, 3.5, out);
    // At t = 3.5 the offset is 1.5: 1 + 3 + 6.75 + 13.5 = 24.25.
    EXPECT_DOUBLE_EQ(out[0], 1 + 2 * 1.5 + 3 * 2.25 + 4 * 3.375);
    EXPECT_EQ(out[1], 5);
    // -1 + 0.5 * 1.5 = -0.25.
    EXPECT_DOUBLE_EQ(out[2], -0.25);

    const double d[] = {9, 9, 9, 9, 9};
    EXPECT_EQ(SetTimePolynomial(p, 3, 1, d), 0);  // index == count: nothing changes
    // A degree of 4 is refused with -3, and item 1 keeps its degree 0.
    EXPECT_EQ(SetTimePolynomial(p, 1, 4, d), -3);
    EXPECT_EQ(p->degrees[1], 0u);
    const uint32_t bad[] = {1, 4, 0};
    // SetTimePolynomials stops with -3 at item 1, whose degree is 4.
    EXPECT_EQ(SetTimePolynomials(p, bad, coefficients), -3);
    EXPECT_EQ(p->degrees[0], 1u);  // items before the bad one are set
    // A null store returns 0, and so does freeing a pointer that is already null.
    EXPECT_EQ(EvalTimePolynomials(nullptr, 0, out), 0);
    FreeTimePolynomials(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(FreeTimePolynomials(&p), 0);
}

// Samples of known polynomials: each order reproduces a polynomial of its degree exactly.
TEST(TimePolynomialsTest, ExtrapolationReproducesPolynomials)
{
    auto f = [](double t) { return 2 - 3 * t + 0.5 * t * t - 0.25 * t * t * t; };
    auto g = [](double t) { return 1 + 4 * t - 2 * t * t; };
    SampleHistory* h = nullptr;
    // Two items, mode 0; the history stores at most four samples.
    ASSERT_EQ(CreateSampleHistory(&h, 2, 0), 0);
    const double times[] = {0.1, 0.35, 0.5, 0.9, 1.2};
    for (double t : times) {
        double v[2] = {f(t), g(t)};
        PushSample(h, t, v);
    }
    EXPECT_EQ(h->stored, 4);
    EXPECT_EQ(h->times[0], 1.2);  // the fifth sample took the first one's slot
    const uint32_t orders[] = {3, 2};
    double** c = nullptr;
    // Order 3 uses the four stored samples and order 2 the latest three, so both fit f and g
    // exactly about the latest time, 1.2.
    EXPECT_EQ(BuildExtrapolation(h, orders, &c), 0);
    ASSERT_EQ(c, h->coefficients);
    TimePolynomials* p = nullptr;
    ASSERT_EQ(CreateTimePolynomials(&p, 2), 0);
    SetTimePolynomialsOrigin(p, 1.2);
    const uint32_t degrees[] = {3, 2};
    SetTimePolynomials(p, degrees, c);
    for (double t : {1.2, 1.3, 1.7, 2.5}) {
        double out[2];
        EvalTimePolynomials(p, t, out);
        EXPECT_NEAR(out[0], f(t), 1e-12) << t;
        EXPECT_NEAR(out[1], g(t), 1e-12) << t;
    }
    FreeTimePolynomials(&p);
    FreeSampleHistory(&h);
}

TEST(TimePolynomialsTest, OrderIsLimitedByTheSamples)
{
    SampleHistory* h = nullptr;
    ASSERT_EQ(CreateSampleHistory(&h, 1, 0), 0);
    const uint32_t two[] = {2};
    BuildExtrapolation(h, two, nullptr);  // empty history: coefficients stay
    EXPECT_EQ(h->coefficients[0][0], 0.0);
    double v = 1.0;
    PushSample(h, 0.0, &v);
    v = 3.0;
    PushSample(h, 1.0, &v);
    BuildExtrapolation(h, two, nullptr);  // two samples: built as order 1
    // With samples (0, 1) and (1, 3), the constant term is the value at the latest time, 3, and
    // the slope is 2.
    EXPECT_EQ(h->coefficients[0][0], 3.0);
    EXPECT_EQ(h->coefficients[0][1], 2.0);
    EXPECT_EQ(h->coefficients[0][2], 0.0);
    const uint32_t negative[] = {static_cast<uint32_t>(-1)};
    // An order of -1 turns into the largest uint32_t, and the coefficients stay as they were.
    BuildExtrapolation(h, negative, nullptr);
    EXPECT_EQ(h->coefficients[0][1], 2.0);
    const uint32_t zero[] = {0};
    BuildExtrapolation(h, zero, nullptr);
    // Order 0 keeps no slope.
    EXPECT_EQ(h->coefficients[0][1], 0.0);
    FreeSampleHistory(&h);

    ASSERT_EQ(CreateSampleHistory(&h, 1, 1), 0);  // mode 1: constant term from the previous sample
    v = 1.0;
    PushSample(h, 0.0, &v);
    v = 3.0;
    PushSample(h, 1.0, &v);
    const uint32_t one[] = {1};
    BuildExtrapolation(h, one, nullptr);
    // The slope is still 2, but the constant term is the value 1 of the sample before the latest
    // one.
    EXPECT_EQ(h->coefficients[0][0], 1.0);
    EXPECT_EQ(h->coefficients[0][1], 2.0);
    FreeSampleHistory(&h);

    // A sample at a time already sampled carries no slope: the order stops before the repeat.
    struct Case {
        std::vector<std::pair<double, double>> samples;
        uint32_t order;
        double k0, k1, k2;
    } cases[] = {
        {{{0.0, 1.0}, {1.0, 2.0}, {1.0, 2.0}}, 1, 2.0, 0.0, 0.0},
        {{{0.0, 1.0}, {1.0, 2.0}, {1.0, 2.0}}, 3, 2.0, 0.0, 0.0},
        {{{0.0, 0.0}, {1.0, 2.0}, {1.0, 2.0}, {2.0, 4.0}}, 3, 4.0, 2.0, 0.0},
        {{{0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}, {2.0, 4.0}}, 3, 4.0, 4.0, 1.0},
    };
    // In the last case the samples fit t squared about t = 2: value 4, slope 4, second coefficient
    // 1; the repeated time 0 stops the order at 2.
    for (const Case& c : cases) {
        ASSERT_EQ(CreateSampleHistory(&h, 1, 0), 0);
        for (const auto& [t, y] : c.samples) PushSample(h, t, &y);
        BuildExtrapolation(h, &c.order, nullptr);
        EXPECT_EQ(h->coefficients[0][0], c.k0);
        EXPECT_EQ(h->coefficients[0][1], c.k1);
        EXPECT_EQ(h->coefficients[0][2], c.k2);
        // The cubic coefficient stays 0 in every case, because a repeated time stops each order
        // early.
        EXPECT_EQ(h->coefficients[0][3], 0.0);
        FreeSampleHistory(&h);
    }

    // A history of zero items takes null values and null orders and returns 0.
    ASSERT_EQ(CreateSampleHistory(&h, 0, 0), 0);
    EXPECT_EQ(PushSample(h, 1.0, nullptr), 0);
    EXPECT_EQ(BuildExtrapolation(h, nullptr, nullptr), 0);
    FreeSampleHistory(&h);
    EXPECT_EQ(PushSample(nullptr, 0, nullptr), -3);
}

}  // namespace
