// The library's difference column rule on single rows with closed-form derivatives.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "numerics/solve/difference_column.h"

namespace {

struct Row {
    const char* name;
    std::function<double(double)> f;
    std::function<double(double)> derivative;
};

// Each row at unknowns near its 0, a pole or a root's edge, from first steps far above and far
// below the unknown: the entry within 4e-3 of the closed-form derivative, and the rows are never
// sampled on the other side of 0 from a non-zero unknown. A first step of the unknown's typical
// size carried 1/x across its pole and sqrt(x) beyond its domain; a first step of |x| sqrt(eps)
// left e^x at one value and took -1/2 for the +1/2 of e^x - 1 - sin(x) / 2.
TEST(DifferenceColumn, EntriesMatchTheDerivativeNearZeroAndPoles)
{
    const std::vector<Row> rows{
        {"e^x - 1 - sin(x)/2", [](double x) { return std::exp(x) - 1.0 - 0.5 * std::sin(x); },
         [](double x) { return std::exp(x) - 0.5 * std::cos(x); }},
        {"sqrt", [](double x) { return std::sqrt(std::fabs(x)) * (x < 0 ? -1.0 : 1.0); },
         [](double x) { return 0.5 / std::sqrt(std::fabs(x)); }},
        {"log", [](double x) { return std::log(std::fabs(x)); }, [](double x) { return 1.0 / x; }},
        {"1/x", [](double x) { return 1.0 / x; }, [](double x) { return -1.0 / (x * x); }},
        {"x^2 + x^3", [](double x) { return x * x + x * x * x; }, [](double x) { return 2.0 * x + 3.0 * x * x; }},
    };
    const double root = std::sqrt(DBL_EPSILON);
    for (const Row& row : rows)
        for (const double x : {1e-12, -1e-12, 1e-9, -1e-9, 5e-9, 2e-8, 1e-5, 1.0, 1e6})
            for (const double typical : {1e-6, 1e-5, 1.0, 1e6}) {
                // (x^2 + x^3 turns at -2/3 and meets 0 at -1, inside a first step of 1.5e4 from 0)
                if (row.name[0] == 'x' && typical > 1.0) continue;
                const double h0 = root * std::fmax(std::fabs(x), typical);
                SCOPED_TRACE(testing::Message() << row.name << " at " << x << " first step " << h0);
                bool crossed = false;
                auto sample = [&](double offset, double* out) {
                    const double at = x + offset;
                    crossed = crossed || std::signbit(at) != std::signbit(x) || at == 0.0;
                    out[0] = row.f(at);
                };
                const double f0 = row.f(x);
                if (!std::isfinite(f0)) continue;
                double entry = 0.0, work[5];
                zyr::numerics::DifferenceColumn(x, h0, 1, &f0, sample, &entry, work);
                const double exact = row.derivative(x);
                // (e^x - 1 - sin(x) / 2 near 0 keeps the rounding of e^x: 3.2e-3 at the first step 1.5e-14)
                EXPECT_NEAR(entry, exact, 4e-3 * std::fabs(exact));
                EXPECT_FALSE(crossed);
            }
}

// Rows that the unknown does not move give 0, and a column that no row moves at its first step
// climbs until one does: f = (x - 2, 7) from x = 1e-300 with the first step 1.5e-308.
TEST(DifferenceColumn, RowsThatDoNotMoveAndAColumnThatMovesLate)
{
    const double x = 1e-300;
    auto sample = [&](double offset, double* out) {
        out[0] = (x + offset) - 2.0;
        out[1] = 7.0;
    };
    const double f0[2] = {x - 2.0, 7.0};
    double column[2], work[10];
    zyr::numerics::DifferenceColumn(x, std::sqrt(DBL_EPSILON) * x, 2, f0, sample, column, work);
    EXPECT_NEAR(column[0], 1.0, 1e-3);
    EXPECT_EQ(column[1], 0.0);
}

}  // namespace

// A column that no row moves (a residual constant in the unknown, or one that rounds to one value
// at every step) is 0 and is sampled no farther from the unknown than its own scale, or 1 where
// that is smaller, with a few samples: such a column climbed to steps of 1e305 (the rows sampled
// there, 107 times a column).
TEST(DifferenceColumn, AColumnThatNoRowMovesStaysWithinTheUnknownsScale)
{
    const double root = std::sqrt(DBL_EPSILON);
    for (const double x : {0.0, 1e-9, -1e-9, 0.5, -3e4, 1e12})
        for (const double typical : {1e-9, 1.0, 1e6}) {
            const double scale = std::fmax(std::fabs(x), typical);
            SCOPED_TRACE(testing::Message() << "x " << x << " typical size " << typical);
            double farthest = 0.0;
            int samples = 0;
            auto sample = [&](double offset, double* out) {
                farthest = std::fmax(farthest, std::fabs(offset));
                ++samples;
                out[0] = 7.0;
                out[1] = -2.5;
            };
            const double f0[2] = {7.0, -2.5};
            double column[2], work[6];
            zyr::numerics::DifferenceColumn(x, root * scale, 2, f0, sample, column, work);
            EXPECT_EQ(column[0], 0.0);
            EXPECT_EQ(column[1], 0.0);
            // (a one-sided step samples twice its step from the unknown)
            EXPECT_LE(farthest, 2.0 * std::fmax(scale, 1.0));
            EXPECT_LE(samples, 8);
        }
}
