#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "numerics/strfun/string_functions.h"
#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::SubmodelHarness;

TEST(ConverterLosses, FlagDisconReportsInTheReportingModeOnly)
{
    SubmodelHarness h;
    EXPECT_EQ(h.eval(2, "ESCSDCDCI06", [](int*) { escsflagdiscon_(); }), 3);
    EXPECT_EQ(h.eval(1, "ESCSDCDCI06", [](int*) { escsflagdiscon_(); }), 1);
    EXPECT_EQ(h.eval(0, "ESCSDCDCI06", [](int*) { escsflagdiscon_(); }), 0);
}

TEST(ConverterLosses, CharacteristicTablesFromExpressions)
{
    SubmodelHarness h;
    ASSERT_TRUE(h.run([&] {
        int type = 2, linear = 2, discontinuity = 1, cubic = 2, handle = -5;
        char resistance[] = "0.01 + 0.0001*temp";
        EXPECT_EQ(escsinitrtable_(resistance, &type, &linear, &discontinuity, &cubic, &handle), 1);
        EXPECT_EQ(linear, 1);  // cubic interpolation overwrites the caller's linear mode
        double temp = 50.0, r = 0.0;
        ASSERT_EQ(streval(&handle, &temp, &r), 1);
        EXPECT_DOUBLE_EQ(r, 0.015);

        type = 1;
        linear = 2;
        char threshold[] = "0.9 - 0.002*temp";
        EXPECT_EQ(escsinitvtable_(threshold, &type, &linear, &discontinuity, &cubic, &handle), 1);
        EXPECT_EQ(linear, 2);

        char energy[] = "0.001*u*i/300 + 0*temp";
        EXPECT_EQ(escsinitetable_(energy, &type, &linear, &discontinuity, &cubic, &handle), 1);
        int method = 2;
        double eref = 0, current = -150.0, iref = 0, voltage = -600.0, uref = 0, temperature = 80.0, e = 0;
        EXPECT_EQ(escsswitchenergy_(&method, &eref, &current, &iref, &voltage, &uref, &temperature, &handle, &e), 1);
        EXPECT_DOUBLE_EQ(e, 0.001 * 600.0 * 150.0 / 300.0);
    }));
}

TEST(ConverterLosses, TableCreationFailureReturnsZero)
{
    SubmodelHarness h;
    ASSERT_TRUE(h.run([&] {
        int type = 1, linear = 1, discontinuity = 1, cubic = 1, handle = 0;
        char text[] = "temp*(";
        EXPECT_EQ(escsinitrtable_(text, &type, &linear, &discontinuity, &cubic, &handle), 0);
        EXPECT_EQ(handle, -1);
    }));
    const std::string errors = h.errors();
    const std::string tail = "\nError in strinitu initialization.\n";
    ASSERT_GE(errors.size(), tail.size());
    EXPECT_EQ(errors.substr(errors.size() - tail.size()), tail);
}

TEST(ConverterLosses, SwitchEnergyScaledFromAReferencePoint)
{
    int method = 1, handle = -1;
    double eref = 0.02, current = -50.0, iref = 200.0, voltage = -300.0, uref = 600.0, temperature = 0.0, e = 0.0;
    EXPECT_EQ(escsswitchenergy_(&method, &eref, &current, &iref, &voltage, &uref, &temperature, &handle, &e), 1);
    EXPECT_DOUBLE_EQ(e, 0.02 * (300.0 / 600.0) * (50.0 / 200.0));
    SubmodelHarness h;
    method = 2;
    EXPECT_EQ(escsswitchenergy_(&method, &eref, &current, &iref, &voltage, &uref, &temperature, &handle, &e), 0);
}

TEST(ConverterLosses, DispatchersReportAnUnknownMethod)
{
    SubmodelHarness h;
    double a = 1.0, pt = -1.0, pd = -2.0, p = -3.0;
    int seven = 7, zero = 0, one = 1;
    EXPECT_EQ(escsconductionlosses_(&a, &a, &a, &a, &a, &a, &a, &seven, &pt, &pd), 0);
    EXPECT_EQ(escsswitchinglosses_(&a, &a, &a, &a, &a, &zero, &a, &a, &p), 0);
    EXPECT_EQ(h.errors(), "Unknown modulation method 7.\nUnknown modulation method 0.\n");
    EXPECT_EQ(pt, -1.0);
    EXPECT_EQ(pd, -2.0);
    EXPECT_EQ(p, -3.0);
    EXPECT_EQ(escsconductionlosses_(&a, &a, &a, &a, &a, &a, &a, &one, &pt, &pd), 1);
    EXPECT_GT(pt, 0.0);
}

// The dispatchers refuse what the formulas cannot compute, each with its reason: a power factor
// that is not a finite number under a current (conduction, and switching where the method is a
// clamped one: 4 and 5 gave the continuous 270.095 W as a success), and losses that are not
// finite; the switch energy of the reference point likewise.
TEST(ConverterLosses, DispatchersRefuseInputsWithoutFiniteLosses)
{
    const double nan = std::nan("");
    for (int method = 4; method <= 6; ++method) {
        SubmodelHarness h;
        double uref = 600.0, iref = 300.0, e = 0.012, f = 8000.0, pf = nan, udc = 400.0, irms = 120.0, p = -1.0;
        EXPECT_EQ(escsswitchinglosses_(&uref, &iref, &e, &f, &pf, &method, &udc, &irms, &p), 0);
        pf = -HUGE_VAL;
        EXPECT_EQ(escsswitchinglosses_(&uref, &iref, &e, &f, &pf, &method, &udc, &irms, &p), 0);
        pf = 0.5;
        udc = HUGE_VAL;
        EXPECT_EQ(escsswitchinglosses_(&uref, &iref, &e, &f, &pf, &method, &udc, &irms, &p), 0);
        EXPECT_EQ(p, -1.0);
        EXPECT_EQ(h.errors(), "The power factor is not a number (rms current 120).\n"
                              "The power factor is infinite (rms current 120).\n"
                              "The switching losses are not finite for these inputs.\n");
    }
    {
        SubmodelHarness h;
        double v = 1.2, r = 0.01, current = 80.0, pf = HUGE_VAL, m = 0.8, pt = -1.0, pd = -1.0;
        int method = 2;
        EXPECT_EQ(escsconductionlosses_(&v, &r, &v, &r, &current, &pf, &m, &method, &pt, &pd), 0);
        pf = 0.5;
        r = nan;
        EXPECT_EQ(escsconductionlosses_(&v, &r, &v, &r, &current, &pf, &m, &method, &pt, &pd), 0);
        EXPECT_EQ(pt, -1.0);
        EXPECT_EQ(pd, -1.0);
        EXPECT_EQ(h.errors(), "The power factor is infinite (peak current 80).\n"
                              "The conduction losses are not finite for these inputs.\n");
    }
    for (int input = 0; input < 5; ++input) {
        for (double b : {nan, HUGE_VAL, -HUGE_VAL, 0.0}) {
            if (b == 0.0 && input != 3 && input != 4) continue;  // only a zero reference divides by 0
            SubmodelHarness h;
            int method = 1, handle = -1;
            // current, voltage, reference energy, reference current, reference voltage
            double a[5] = {-50.0, -300.0, 0.02, 200.0, 600.0};
            a[input] = b;
            double temperature = 0.0, energy = -1.0;
            EXPECT_EQ(escsswitchenergy_(&method, &a[2], &a[0], &a[3], &a[1], &a[4], &temperature, &handle, &energy), 0)
                << input << " " << b;
            EXPECT_EQ(energy, -1.0);
            EXPECT_EQ(h.errors(), "The switching energy is not finite for these inputs.\n");
        }
    }
}

// The energy table refuses as the reference point does: a current, voltage or temperature that is
// not finite (a NaN temperature gave a NaN energy with success, +inf -NaN) and an energy the table
// gives that is not finite, the energy left as it was; finite inputs of either sign keep the
// table's value.
TEST(ConverterLosses, EnergyTableRefusesInputsWithoutFiniteEnergy)
{
    SubmodelHarness h;
    int refused = 0;
    ASSERT_TRUE(h.run([&] {
        int type = 1, linear = 1, discontinuity = 1, cubic = 1, handle = -1;
        char energy[] = "0.001*u*i/300 * (1 + 0.002*temp) + 1e300*max(temp - 1000, 0)";
        ASSERT_EQ(escsinitetable_(energy, &type, &linear, &discontinuity, &cubic, &handle), 1);
        const double nan = std::nan("");
        int method = 2;
        double eref = 0.0, iref = 0.0, uref = 0.0;
        for (int input = 0; input < 3; ++input)
            for (double b : {nan, HUGE_VAL, -HUGE_VAL}) {
                double a[3] = {-150.0, 600.0, 80.0};  // current, voltage, temperature
                a[input] = b;
                double e = -1.0;
                EXPECT_EQ(escsswitchenergy_(&method, &eref, &a[0], &iref, &a[1], &uref, &a[2], &handle, &e), 0)
                    << input << " " << b;
                EXPECT_EQ(e, -1.0);
                ++refused;
            }
        double current = 150.0, voltage = 600.0, hot = 1e12, e = -1.0;  // 1e300 * 1e12 overflows
        EXPECT_EQ(escsswitchenergy_(&method, &eref, &current, &iref, &voltage, &uref, &hot, &handle, &e), 0);
        EXPECT_EQ(e, -1.0);
        ++refused;
        for (double sign : {1.0, -1.0})
            for (double temperature : {-40.0, 0.0, 25.0, 150.0}) {
                double i = 150.0 * sign, u = -600.0 * sign, t = temperature;
                e = -1.0;
                EXPECT_EQ(escsswitchenergy_(&method, &eref, &i, &iref, &u, &uref, &t, &handle, &e), 1);
                EXPECT_NEAR(e, 0.001 * 600.0 * 150.0 / 300.0 * (1.0 + 0.002 * t), 1e-15);
            }
    }));
    std::string expected;
    for (int i = 0; i < refused; ++i) expected += "The switching energy is not finite for these inputs.\n";
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(h.errors(), expected);
}

TEST(ConverterLosses, SvmSectorsAndTheirBoundaries)
{
    const double s = std::sqrt(3.0);
    const struct {
        double x, y;
        int sector;
        double first, second;
    } cases[] = {
        {1.0, 0.0, 1, 1.0, 0.0},         {s, 1.0, 1, s - 1.0 / s, 2.0 / s}, {1.0, s, 2, 0.0, 2.0},
        {0.0, 1.0, 3, 1.0 / s, 1.0 / s}, {-1.0, 0.0, 6, 0.0, 1.0},          {0.0, -1.0, 9, 1.0 / s, 1.0 / s},
        {1.0, -s, 10, 0.0, 2.0},         {s, -1.0, 11, 2.0 / s, 2.0 / s},   {0.0, 0.0, 0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        double x = c.x, y = c.y, first = -9, second = -9;
        int sector = -1;
        escssvmsector_(&x, &y, &first, &second, &sector);
        EXPECT_EQ(sector, c.sector) << c.x << " " << c.y;
        EXPECT_NEAR(first, c.first, 1e-15) << c.x << " " << c.y;
        EXPECT_NEAR(second, c.second, 1e-15) << c.x << " " << c.y;
    }
    // Inside each sector the angle is (k - 1/2) 30 degrees; both durations lie in [0, 1] for a
    // vector inside the hexagon's inscribed circle.
    for (int k = 1; k <= 12; ++k) {
        const double a = (k - 0.5) * M_PI / 6.0;
        double x = 0.8 * std::cos(a), y = 0.8 * std::sin(a), first, second;
        int sector;
        escssvmsector_(&x, &y, &first, &second, &sector);
        EXPECT_EQ(sector, k);
        EXPECT_GE(first, 0.0) << k;
        EXPECT_GE(second, 0.0) << k;
        EXPECT_LE(first + second, 1.0) << k;
    }
}

TEST(ConverterLosses, AngleWrap)
{
    const double twoPi = 2.0 * M_PI;
    const struct {
        double angle, offset, lower, upper, expected;
    } cases[] = {
        {7.0, 0.0, 0.0, twoPi, 7.0 - twoPi},
        {-1.0, 0.0, 0.0, twoPi, twoPi - 1.0},
        {1.0, 0.5, 0.0, twoPi, 1.5},
        {3.0, 1.0, 2.0, 2.0, 3.0},  // an empty range returns the angle without the offset
        {0.0, 0.0, 1000.0, 1000.0 + twoPi, 1000.0 + twoPi - std::fmod(1000.0, twoPi)},
    };
    for (const auto& c : cases) {
        double angle = c.angle, offset = c.offset, lower = c.lower, upper = c.upper;
        EXPECT_NEAR(escswrapangle_(&angle, &offset, &lower, &upper), c.expected, 1e-9) << c.angle;
    }
    // far beyond the range of an int: no overflow, a value inside the range
    for (double big : {1e12, -3e15, 1e300}) {
        double offset = 0.0, lower = -M_PI, upper = M_PI;
        const double v = escswrapangle_(&big, &offset, &lower, &upper);
        EXPECT_GE(v, lower) << big;
        EXPECT_LE(v, upper) << big;
    }
    double big = 1e12, offset = 0.0, lower = 0.0, upper = twoPi;
    EXPECT_NEAR(escswrapangle_(&big, &offset, &lower, &upper), std::fmod(1e12, twoPi), 1e-3);
}

// Bounds whose width overflows, or infinite bounds: an angle inside is returned as it is (the
// width's inf made it NaN); one beyond finite bounds is wrapped by one period, formed so that it
// stays finite.
TEST(ConverterLosses, AngleWrapWithAnInfiniteWidth)
{
    const double inf = HUGE_VAL;
    const struct {
        double angle, offset, lower, upper, expected;
    } cases[] = {
        {5.0, 0.0, -1e308, 1e308, 5.0},  {5.0, 1.0, -inf, inf, 6.0},  {5.0, 0.0, 0.0, inf, 5.0},
        {-3.0, 0.0, -inf, 0.0, -3.0},    {0.0, 0.0, -1e308, 1e308, 0.0},
        {1.5e308, 0.0, -1e308, 1e308, -1e308 + 0.5e308},  // one period down: -1e308 + (1.5e308 - 1e308)
        {-1.5e308, 0.0, -1e308, 1e308, 1e308 - 0.5e308},
    };
    for (const auto& c : cases) {
        double angle = c.angle, offset = c.offset, lower = c.lower, upper = c.upper;
        EXPECT_DOUBLE_EQ(escswrapangle_(&angle, &offset, &lower, &upper), c.expected)
            << c.angle << " in [" << c.lower << ", " << c.upper << "]";
    }
}

// The wrap taken literally: the whole periods off v, then single periods until v lies in the
// bounds. Unbounded, so only for the cases below.
double PlainWrap(double angle, double offset, double lower, double upper)
{
    const double period = upper - lower;
    if (!(period > 0.0)) return angle;
    double v = angle + offset;
    v -= std::trunc(v / period) * period;
    while (v > upper) v -= period;
    while (v < lower) v += period;
    return v;
}

// Bounds far from the angle: the result is where the single-period loop lands, an upper bound
// reached from above included and a lower bound reached from below included.
TEST(ConverterLosses, AngleWrapFarFromTheBoundsLandsWhereThePlainLoopLands)
{
    const struct {
        double angle, offset, lower, upper, expected;
    } cases[] = {
        {0.0, 0.0, -1000.0, -999.0, -999.0},  // from above, onto the upper bound
        {0.5, 0.0, -100.5, -99.5, -99.5},
        {0.25, 0.0, -100.5, -99.5, -99.75},  // from above, inside
        {0.0, 0.0, 999.0, 1000.0, 999.0},    // from below, onto the lower bound
        {-0.5, 0.0, 99.5, 100.5, 99.5},
        {0.0, 3.0, -1000.0, -998.0, -999.0},  // the offset counts
        {1e6, 0.0, 1e7, 1e7 + 4.0, 1e7},      // a period that divides the distance
        {0.75, 0.0, -1e6 - 1.0, -1e6, -1e6 - 0.25},
    };
    for (const auto& c : cases) {
        double angle = c.angle, offset = c.offset, lower = c.lower, upper = c.upper;
        const double v = escswrapangle_(&angle, &offset, &lower, &upper);
        EXPECT_EQ(v, c.expected) << c.angle << " in [" << c.lower << ", " << c.upper << "]";
        EXPECT_EQ(v, PlainWrap(c.angle, c.offset, c.lower, c.upper)) << c.angle;
    }
    // Near and far angles on a grid of binary fractions, where every subtraction is exact: the
    // result equals the plain loop's bit for bit on both sides of the 64-period shortcut.
    for (double lower : {-300.0, -70.5, -3.0, 0.0, 2.5, 64.0, 65.0, 200.25}) {
        for (double period : {0.5, 1.0, 4.0}) {
            for (double angle = -400.0; angle <= 400.0; angle += 0.25) {
                double a = angle, offset = 0.0, lo = lower, up = lower + period;
                ASSERT_EQ(escswrapangle_(&a, &offset, &lo, &up), PlainWrap(angle, 0.0, lower, lower + period))
                    << angle << " in [" << lower << ", " << lower + period << "]";
            }
        }
    }
    // A period of 2 pi, near the bounds where the function runs the plain loop itself.
    const double twoPi = 2.0 * M_PI;
    for (double angle : {-50.0, -7.0, -1.0, 0.0, 3.0, 6.5, 13.0, 100.0}) {
        double a = angle, offset = 0.3, lower = 5.0, upper = 5.0 + twoPi;
        EXPECT_EQ(escswrapangle_(&a, &offset, &lower, &upper), PlainWrap(angle, 0.3, 5.0, 5.0 + twoPi)) << angle;
    }
}

}  // namespace
