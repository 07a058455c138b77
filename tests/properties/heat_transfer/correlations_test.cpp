// Convection correlations against the closed forms of the heat-transfer literature (Incropera,
// Fundamentals of Heat and Mass Transfer: eqs. 7.30 and 7.36 for the flat plate, 9.26-9.34 for
// free convection, Table 7.2 for the cylinder in cross flow), their switching points, and the
// inclination table of the free plate.
#include "properties/heat_transfer/correlations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/properties/support/property_fixture.h"

namespace {

using zyr::test::PropertyTest;

constexpr double kPi = 3.141592653589793;

// Churchill and Chu, written with the exponents 9/16 and 8/27 of the literature.
double ChurchillChu(double pr, double ra, double lead, double prRef)
{
    const double s =
        lead + 0.387 * std::pow(ra, 1.0 / 6.0) / std::pow(1.0 + std::pow(prRef / pr, 9.0 / 16.0), 8.0 / 27.0);
    return s * s;
}
double VerticalPlate(double pr, double ra) { return ChurchillChu(pr, ra, 0.825, 0.492); }
double HeatedUp(double ra) { return ra < 4738381.34 ? 0.54 * std::pow(ra, 0.25) : 0.15 * std::pow(ra, 1.0 / 3.0); }
double HeatedDown(double ra) { return 0.27 * std::pow(ra, 0.25); }

double PlateFree(double pr, double ra, double beta, double t1, double t2, double k)
{
    double nu = -1.0;
    thcvplatefree_(&pr, &ra, &beta, &t1, &t2, &k, &nu);
    return nu;
}

class CorrelationTest : public PropertyTest {};

TEST_F(CorrelationTest, PlateFreeFollowsTheInclinationTable)
{
    const double pr = 0.71, ra = 2e6, k = 0.5, raStar = k * k * k * ra;
    const double b1 = kPi / 12.0, b2 = kPi / 3.0, b3 = 2.0 * kPi / 3.0, b4 = 11.0 * kPi / 12.0;
    auto upBlend = [&](double b) {
        return HeatedUp(raStar) + (VerticalPlate(pr, ra) - HeatedUp(raStar)) * std::sin(b);
    };
    struct Case {
        double beta;
        bool fluidHotter;
        double expected;
    } cases[] = {
        {0.0, true, HeatedDown(ra)},
        {0.0, false, HeatedUp(ra)},
        {b1, true, HeatedDown(raStar) + (VerticalPlate(pr, ra * 0.5) - HeatedDown(raStar)) * std::sin(b1) / 0.5},
        {b1, false, upBlend(b1)},
        {b2, true, VerticalPlate(pr, ra * std::sin(b2))},
        {b2, false, upBlend(b2)},
        {kPi / 2.0, true, VerticalPlate(pr, ra)},
        {kPi / 2.0, false, VerticalPlate(pr, ra)},
        {b3, true, upBlend(b3)},
        {b3, false, VerticalPlate(pr, ra * std::sin(b3))},
        {b4, true, upBlend(b4)},
        {b4, false, HeatedDown(raStar) + (VerticalPlate(pr, ra * 0.5) - HeatedDown(raStar)) * std::sin(b4) / 0.5},
        {kPi, true, HeatedUp(ra)},
        {kPi, false, HeatedDown(ra)},
    };
    for (const Case& c : cases) {
        const double t1 = c.fluidHotter ? 30.0 : 20.0, t2 = 25.0;
        EXPECT_NEAR(PlateFree(pr, ra, c.beta, t1, t2, k), c.expected, 1e-12 * c.expected)
            << "beta " << c.beta << " fluid hotter " << c.fluidHotter;
    }
    // equal temperatures count as a heated wall
    EXPECT_DOUBLE_EQ(PlateFree(pr, ra, 0.0, 25.0, 25.0, k), HeatedUp(ra));
}

TEST_F(CorrelationTest, PlateFreeIsContinuousInInclinationOnlyWithKOne)
{
    const double pr = 0.7, ra = 5e7, d = 1e-9;
    const double joints[] = {0.0, 0.5235987755982988, 1.5707963267948966, 2.6179938779914944, kPi};
    for (double t1 : {20.0, 30.0}) {
        for (double b : joints) {
            const double lo = std::max(b - d, 0.0), hi = std::min(b + d, kPi);
            const double a = PlateFree(pr, ra, lo, t1, 25.0, 1.0), c = PlateFree(pr, ra, hi, t1, 25.0, 1.0);
            EXPECT_NEAR(a, c, 1e-6 * a) << "beta " << b << " T1 " << t1;
        }
    }
    // k != 1: the horizontal positions use Ra, their neighbours Ra*
    EXPECT_GT(std::fabs(PlateFree(pr, ra, 0.0, 20.0, 25.0, 0.5) - PlateFree(pr, ra, d, 20.0, 25.0, 0.5)), 1.0);
    EXPECT_GT(std::fabs(PlateFree(pr, ra, kPi, 20.0, 25.0, 0.5) - PlateFree(pr, ra, kPi - d, 20.0, 25.0, 0.5)), 1.0);
}

TEST_F(CorrelationTest, HeatedUpperFaceSwitchesAtItsRayleighNumber)
{
    const double x = 4738381.34, below = std::nextafter(x, 0.0);
    EXPECT_DOUBLE_EQ(PlateFree(0.7, below, 0.0, 20.0, 25.0, 1.0), 0.54 * std::pow(below, 0.25));
    EXPECT_DOUBLE_EQ(PlateFree(0.7, x, 0.0, 20.0, 25.0, 1.0), 0.15 * std::cbrt(x));
    EXPECT_NEAR(0.54 * std::pow(x, 0.25), 0.15 * std::cbrt(x), 1e-6 * 25.0);  // the two laws meet there
}

TEST_F(CorrelationTest, PlateFreeRefusesInclinationsOutsideZeroToPi)
{
    struct Case {
        double beta;
        const char* text;
    } cases[] = {
        {-0.1,
         "\nAn inclination angle inferior to 0 (beta = -0.100000 rad) is not allowed for the calculation of "
         "external free convection for a plate.\n"},
        {3.2,
         "\nAn inclination angle superior to PI (beta = 3.200000 rad) is not allowed for the calculation of "
         "external free convection for a plate.\n"},
        {std::numeric_limits<double>::quiet_NaN(), "superior to PI"},
    };
    for (const Case& c : cases) {
        ClearMessages();
        double nu = -7.0;
        EXPECT_EQ(StopStatus([&] {
                      double pr = 0.7, ra = 1e6, b = c.beta, t1 = 20.0, t2 = 25.0, k = 1.0;
                      thcvplatefree_(&pr, &ra, &b, &t1, &t2, &k, &nu);
                  }),
                  1);
        EXPECT_NE(Err().find(c.text), std::string::npos) << Err();
        EXPECT_EQ(nu, -7.0);
    }
}

TEST_F(CorrelationTest, ForcedPlateAndCylindersFollowTheirRanges)
{
    auto plate = [](double pr, double re) {
        double nu;
        thcvplateforced_(&pr, &re, &nu);
        return nu;
    };
    auto cylForced = [](double pr, double re) {
        double nu;
        thcvcylforced_(&pr, &re, &nu);
        return nu;
    };
    const double pr = 0.71, p3 = std::pow(pr, 1.0 / 3.0);
    // eq. 7.30 (laminar) below 15131.7, eq. 7.36 (turbulent) from there on
    EXPECT_DOUBLE_EQ(plate(pr, 1e4), 0.664 * 100.0 * p3);
    EXPECT_DOUBLE_EQ(plate(pr, 15131.7), 0.037 * std::pow(15131.7, 0.8) * p3);
    EXPECT_NEAR(plate(pr, std::nextafter(15131.7, 0.0)), plate(pr, 15131.7), 1e-3 * plate(pr, 15131.7));
    // Table 7.2: each bound belongs to the next row
    struct Row {
        double re, c, m;
    } rows[] = {{0.4, 0.989, 0.33},     {4.0, 0.911, 0.385},     {39.0, 0.911, 0.385},    {40.0, 0.683, 0.466},
                {4000.0, 0.193, 0.618}, {39999.0, 0.193, 0.618}, {40000.0, 0.027, 0.805}, {4e5, 0.027, 0.805}};
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(cylForced(pr, r.re), r.c * std::pow(r.re, r.m) * p3) << r.re;
    // eq. 9.34
    double ra = 1e7, nu = 0.0, prc = 0.7;
    thcvcylfree_(&prc, &ra, &nu);
    EXPECT_NEAR(nu, ChurchillChu(prc, ra, 0.6, 0.559), 1e-12 * nu);
}

// A Rayleigh number passed with the sign of the temperature difference (negative for a surface
// colder than the fluid) gives the Nusselt number of its magnitude, finite, for the horizontal
// cylinder (eq. 9.34) and the plate at every inclination (whose temperatures give the direction);
// both were NaN. At Ra -1e6, Pr 0.71 the cylinder's Nusselt number is 14.54 (by hand).
TEST_F(CorrelationTest, FreeConvectionTakesTheMagnitudeOfANegativeRayleighNumber)
{
    for (double ra : {1e-12, 1e3, 1e6, 4e9, 1e12})
        for (double pr : {0.71, 7.0}) {
            SCOPED_TRACE(testing::Message() << "Ra -" << ra << " Pr " << pr);
            double prc = pr, minus = -ra, nu = std::nan("");
            thcvcylfree_(&prc, &minus, &nu);
            EXPECT_NEAR(nu, ChurchillChu(pr, ra, 0.6, 0.559), 1e-12 * nu);
            for (double beta : {0.0, 0.3, kPi / 2.0, 2.0, kPi})
                for (double t1 : {20.0, 40.0}) {
                    const double t2 = 60.0 - t1;
                    const double plus = PlateFree(pr, ra, beta, t1, t2, 0.7);
                    EXPECT_TRUE(std::isfinite(plus)) << beta << " " << t1;
                    EXPECT_EQ(PlateFree(pr, -ra, beta, t1, t2, 0.7), plus) << beta << " " << t1;
                }
        }
    double pr = 0.71, ra = -1e6, nu = 0.0;
    thcvcylfree_(&pr, &ra, &nu);
    EXPECT_NEAR(nu, 14.54, 0.01);
}

// A vertical fin of 60 x 330 mm in air at 1 atm, 3 m/s along its 330 mm, wall 35 degC, air
// 25 degC, with the properties of dry air at the film temperature from Incropera's Table A.4
// (linear between 300 and 350 K); free and forced Nusselt numbers joined by the cube law, as
// the convective exchange does.
TEST_F(CorrelationTest, FinInAirGivesTheHandbookCoefficient)
{
    const double tFilm = 303.15, f = (tFilm - 300.0) / 50.0;
    const double nu = (15.89 + f * (20.92 - 15.89)) * 1e-6, lambda = (26.3 + f * (30.0 - 26.3)) * 1e-3;
    double pr = 0.707 + f * (0.700 - 0.707);
    const double L = 0.33;
    double re = 3.0 * L / nu, ra = 9.80665 / tFilm * 10.0 * L * L * L / (nu * nu) * pr;
    double beta = kPi / 2.0, tf = 25.0, tw = 35.0, k = 1.0, free = 0.0, forced = 0.0;
    thcvplatefree_(&pr, &ra, &beta, &tf, &tw, &k, &free);
    thcvplateforced_(&pr, &re, &forced);
    const double h = std::cbrt(free * free * free + forced * forced * forced) * lambda / L;
    EXPECT_NEAR(h, 17.9, 0.02 * 17.9);
}

TEST_F(CorrelationTest, SmoothMaximum)
{
    auto smax = [](double a, double b, double w) { return thsmoothmax_(&a, &b, &w); };
    EXPECT_EQ(smax(1.0, 2.0, 0.01), 2.0);
    EXPECT_EQ(smax(2.0, 1.0, 0.005), 2.0);
    EXPECT_DOUBLE_EQ(smax(2.0, 1.0, 0.01), 2.0 * (1.0 + 0.01 / 0.69314718056 * std::log1p(std::exp(-34.657359028))));
    EXPECT_GT(smax(2.0, 1.9, 0.01), 2.0);                  // within the width the result lies above both
    EXPECT_NEAR(smax(3.0, 3.0, 0.01), 3.0 * 1.01, 1e-10);  // x1 (1 + w), up to the rounded ln 2
    // no relative width below a non-positive first value: the plain maximum
    EXPECT_EQ(smax(0.0, 5.0, 0.01), 5.0);
    EXPECT_EQ(smax(0.0, -5.0, 0.01), 0.0);
    EXPECT_EQ(smax(-2.0, -1.0, 0.01), -1.0);
    EXPECT_EQ(smax(-2.0, -3.0, 0.01), -2.0);
    // a zero width is the sharp maximum, also where both values agree
    EXPECT_EQ(smax(2.0, 2.0, 0.0), 2.0);
    EXPECT_EQ(smax(2.0, 3.0, 0.0), 3.0);
    EXPECT_EQ(smax(3.0, 2.0, 0.0), 3.0);
}

TEST_F(CorrelationTest, PowerLawWithFloorAndColburnFactor)
{
    const int floor = Expression("20+0*Re", {"Re"});
    ASSERT_GE(floor, 0);
    double cmn[3] = {0.3, 0.6, 0.4}, pr = 0.7, j = -1.0, nu = -1.0;
    int h = floor;
    // far above the floor: the power law itself
    double re = 1e5;
    thcvpower_(cmn, &pr, &re, &h, &j, &nu);
    const double law = 0.3 * std::pow(1e5, 0.6) * std::pow(0.7, 0.4);
    EXPECT_DOUBLE_EQ(nu, law);
    EXPECT_DOUBLE_EQ(j, law / (std::cbrt(0.7) * 1e5));
    // far below: the floor
    re = 10.0;
    thcvpower_(cmn, &pr, &re, &h, &j, &nu);
    EXPECT_EQ(nu, 20.0);
    EXPECT_DOUBLE_EQ(j, 20.0 / (std::cbrt(0.7) * 10.0));
    // no flow: the floor, and a Colburn factor of 0 instead of a division by zero
    re = 0.0;
    thcvpower_(cmn, &pr, &re, &h, &j, &nu);
    EXPECT_EQ(nu, 20.0);
    EXPECT_EQ(j, 0.0);
}

}  // namespace
