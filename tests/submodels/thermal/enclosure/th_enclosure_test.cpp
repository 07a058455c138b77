#include "submodels/thermal/enclosure/th_enclosure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/submodels/support/harness.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// View factor of coaxial cylinders of equal length, inner to outer (catalogue closed form).
double ClosedForm(double r1r2, double lr2)
{
    const double R = 1.0 / r1r2, H = lr2 * R;
    const double A = H * H + R * R - 1.0, B = H * H - R * R + 1.0;
    return 1.0 - (std::acos(B / A) - (std::sqrt((A + 2) * (A + 2) - 4 * R * R) * std::acos(B / (R * A)) +
                                      B * std::asin(1.0 / R) - kPi * A / 2.0) /
                                         (2.0 * H)) /
                     kPi;
}

double Nu(double Pr, double Ra, double tiltDeg, double AR)
{
    double tilt = tiltDeg * kPi / 180.0;
    double tauc = thcvenclcritangle_(&AR);
    return thcvenclosure_(&Pr, &Ra, &tilt, &tauc, &AR);
}

TEST(Enclosure, CriticalTiltOfTheHandbookTable)
{
    // Critical tilt of inclined cavities, Incropera et al., Table 9.4.
    const struct {
        double AR, degrees;
    } table[] = {{1, 25}, {3, 53}, {6, 60}, {12, 67}, {20, 70}, {100, 70}};
    for (const auto& t : table) {
        double ar = t.AR;
        EXPECT_NEAR(thcvenclcritangle_(&ar) * 180.0 / kPi, t.degrees, 0.5) << t.AR;
    }
    double twenty = 20.0;
    EXPECT_EQ(thcvenclcritangle_(&twenty), 70.0 * kPi / 180.0);
}

TEST(Enclosure, HorizontalCavityBelowAndAboveTheOnset)
{
    // No convection below Ra = 1708 in every aspect-ratio branch.
    for (double AR : {1.0, 5.0, 11.0, 30.0})
        for (double Ra : {100.0, 1000.0, 1707.0}) EXPECT_EQ(Nu(0.71, Ra, 0.0, AR), 1.0) << AR << " " << Ra;
    // Above, by aspect ratio (hand-evaluated, Pr 0.7): the sum form
    // 1 + 1.44 (1 - 1708/Ra) + ((Ra/5830)^(1/3) - 1) for 2 <= AR < 10, the product form
    // 1 + 1.44 (1 - 1708/Ra) (Ra/5830)^(1/3) otherwise; at Ra = 1e6 tilted by 30 degrees, the long
    // cavity's product with Ra cos 30 and the factor 1 - 1708 (sin 54)^1.6 / (Ra cos 30).
    const struct {
        double AR, Ra, tiltDeg, nu;
    } cases[] = {{1, 1e6, 0, 8.9872491416}, {11, 1e6, 0, 8.9872491416}, {20, 1e6, 0, 8.9872491416},
                 {5, 1e6, 0, 6.9937312466}, {1, 1e5, 0, 4.6502657134}, {5, 1e5, 0, 3.9943601020},
                 {30, 1e5, 0, 4.6502657134}, {20, 1e6, 30, 8.6006111202},
                 // Squat cavities (AR <= 0.991) have a critical tilt of 0: horizontal, the product form.
                 {0.991, 1e5, 0, 4.6502657134}, {0.5, 1e5, 0, 4.6502657134}, {0.2, 1e6, 0, 8.9872491416}};
    for (const auto& c : cases)
        EXPECT_NEAR(Nu(0.7, c.Ra, c.tiltDeg, c.AR), c.nu, 1e-9) << c.AR << " " << c.Ra << " " << c.tiltDeg;
    // Just above the onset the rise starts from 1 in both forms.
    EXPECT_NEAR(Nu(0.71, 1800.0, 0.0, 5.0), 1.0 + 1.44 * (1.0 - 1708.0 / 1800.0), 1e-12);
    EXPECT_NEAR(Nu(0.71, 1800.0, 0.0, 1.0), 1.0 + 1.44 * (1.0 - 1708.0 / 1800.0) * std::cbrt(1800.0 / 5830.0), 1e-12);
}

TEST(Enclosure, ContinuousAtTheCriticalTiltAndAtTheVertical)
{
    for (double AR : {1.0, 3.0, 6.0, 11.0}) {
        for (double Ra : {5e3, 1e5, 1e7}) {
            double ar = AR, pr = 0.71, ra = Ra;
            double tauc = thcvenclcritangle_(&ar);
            auto nu = [&](double tau) { return thcvenclosure_(&pr, &ra, &tau, &tauc, &ar); };
            const double eps = 1e-9;
            EXPECT_NEAR(nu(tauc - eps), nu(tauc + eps), 1e-6) << AR << " " << Ra;
            EXPECT_NEAR(nu(kPi / 2 - eps), nu(kPi / 2 + eps), 1e-6) << AR << " " << Ra;
        }
    }
    // Heated from above (180 degrees): conduction only.
    EXPECT_NEAR(Nu(0.71, 1e6, 180.0, 5.0), 1.0, 1e-9);
}

TEST(Enclosure, NeverBelowOne)
{
    double pr = 0.71, ra = std::numeric_limits<double>::quiet_NaN(), tilt = 0.3, tauc = 0.5, ar = 5.0;
    EXPECT_EQ(thcvenclosure_(&pr, &ra, &tilt, &tauc, &ar), 1.0);
    ra = 10.0;
    tilt = 1.2;
    EXPECT_EQ(thcvenclosure_(&pr, &ra, &tilt, &tauc, &ar), 1.0);
}

// The vertical cavity of the published correlations (Catton's AR < 2 and 2 to 10, MacGregor and
// Emery's AR >= 10), at Ra > 0.
double PublishedVertical(double pr, double ra, double ar)
{
    if (ar < 2.0) return 0.18 * std::pow(pr / (0.2 + pr) * ra, 0.29);
    if (ar < 10.0) return 0.22 * std::pow(pr / (0.2 + pr) * ra, 0.28) / std::pow(ar, 0.25);
    return 0.42 * std::pow(ra, 0.25) * std::pow(pr, 0.012) / std::pow(ar, 0.3);
}

// A cavity whose walls swap temperatures (Ra < 0 for a caller that keeps the sign of the temperature
// difference) is the cavity turned over: Nu(-Ra, tau) = Nu(|Ra|, pi - tau), finite and at least 1
// at every tilt. Vertical, the published value at |Ra| (it was 1: 4.7208, 3.44747 and 3.028 at
// 1e5 for AR 1, 5 and 20); horizontal, heated from above, conduction, Nu = 1 (it was 2461.96 at
// Ra -1, 2.44 at -1e6, inf at -0); in between, the heated-from-above blend 1 + (Nu90 - 1) sin tau.
TEST(Enclosure, CavityAtANegativeRayleighNumberIsTheCavityTurnedOver)
{
    for (double pr : {0.71, 7.0})
        for (double ar : {0.5, 1.0, 5.0, 11.0, 20.0})
            for (double ra : {1e-300, 1.0, 1e3, 1708.0, 1e5, 1e6, 1e9, 1e15})
                for (double deg : {0.0, 10.0, 25.0, 45.0, 60.0, 75.0, 90.0, 120.0, 160.0, 180.0}) {
                    const double tau = deg == 90.0 ? kPi / 2 : deg * kPi / 180.0;
                    double p = pr, minus = -ra, tilt = tau, a = ar, tauc = thcvenclcritangle_(&a);
                    const double nu = thcvenclosure_(&p, &minus, &tilt, &tauc, &a);
                    double plus = ra, over = kPi - tau;
                    const double turned = thcvenclosure_(&p, &plus, &over, &tauc, &a);
                    ASSERT_TRUE(std::isfinite(nu)) << pr << " " << ar << " " << ra << " " << deg;
                    EXPECT_GE(nu, 1.0);
                    EXPECT_NEAR(nu / turned, 1.0, 1e-12) << pr << " " << ar << " " << ra << " " << deg;
                    const double nu90 = std::max(PublishedVertical(pr, ra, ar), 1.0);
                    if (deg == 0.0) {
                        EXPECT_EQ(nu, 1.0) << pr << " " << ar << " " << ra;
                    } else if (deg == 90.0) {
                        EXPECT_NEAR(nu / nu90, 1.0, 1e-12) << pr << " " << ar << " " << ra;
                    } else if (deg < 90.0 && nu90 > 1.0) {
                        EXPECT_NEAR(nu / (1.0 + (nu90 - 1.0) * std::sin(tau)), 1.0, 1e-12)
                            << pr << " " << ar << " " << ra << " " << deg;
                    }
                }
    // -0 is +0, at every tilt; NaN stays the floor 1
    for (double deg : {0.0, 30.0, 90.0, 150.0, 180.0}) {
        for (double ar : {1.0, 5.0, 20.0}) {
            double pr = 0.71, negative = -0.0, positive = 0.0, tilt = deg * kPi / 180.0, a = ar;
            double tauc = thcvenclcritangle_(&a);
            EXPECT_EQ(thcvenclosure_(&pr, &negative, &tilt, &tauc, &a), thcvenclosure_(&pr, &positive, &tilt, &tauc, &a))
                << deg << " " << ar;
            double nan = std::numeric_limits<double>::quiet_NaN();
            EXPECT_EQ(thcvenclosure_(&pr, &nan, &tilt, &tauc, &a), 1.0) << deg << " " << ar;
        }
    }
    // the report's vertical cavities at -1e5
    const struct {
        double ar, nu;
    } vertical[] = {{1.0, 4.7208}, {5.0, 3.44747}, {20.0, 3.028}};
    for (const auto& v : vertical) EXPECT_NEAR(Nu(0.71, -1e5, 90.0, v.ar), v.nu, 5e-4 * v.nu) << v.ar;
}

TEST(Enclosure, AnnulusFollowsRaithbyHollands)
{
    // k_eff/k = 0.386 (Pr/(0.861 + Pr))^(1/4) Ra_c^(1/4) with the critical-length Rayleigh number
    // Ra_c = ln(Do/Di)^4 Ra_L / (L^3 (Di^-3/5 + Do^-3/5)^5).
    const struct {
        double Pr, Ra, Di, L;
    } cases[] = {{0.71, 1e4, 0.1, 0.025}, {0.71, 3e6, 0.05, 0.1}, {7.0, 1e5, 0.2, 0.01}};
    for (const auto& c : cases) {
        const double Do = c.Di + 2 * c.L;
        const double raC = std::pow(std::log(Do / c.Di), 4) * c.Ra /
                           (std::pow(c.L, 3) * std::pow(std::pow(c.Di, -0.6) + std::pow(Do, -0.6), 5));
        const double expected = 0.386 * std::pow(c.Pr / (0.861 + c.Pr), 0.25) * std::pow(raC, 0.25);
        double pr = c.Pr, ra = c.Ra, di = c.Di, gap = c.L, ratio = 0;
        EXPECT_EQ(thcvannulus_(&pr, &ra, &di, &gap, &ratio), 0);
        EXPECT_NEAR(ratio / expected, 1.0, 1e-12);
    }
}

// The correlation in long double, in the caller's units (its powers of the diameters and the gap
// stay in range there at every scale tested), floored at 1.
long double AnnulusReference(long double pr, long double ra, long double di, long double gap)
{
    const long double dout = di + 2 * gap;
    const long double shape = std::pow(std::pow(di, -0.6L) + std::pow(dout, -0.6L), 5.0L) * gap * gap * gap;
    const long double r = 0.386L * std::pow(pr / (0.861L + pr), 0.25L) * std::log(dout / di) * std::pow(ra / shape, 0.25L);
    return r < 1 ? 1 : r;
}

// A still layer conducts: the ratio is never below 1 (the correlation gave 0 at Ra 0 and 0.82 at
// Ra 1e3), over diameters and gaps from 1e-12 m to 1e12 m and diameter-to-gap ratios from 1e-300
// to 1e300, and it stays NaN for a Pr or Ra that is not a number.
TEST(Enclosure, AnnulusRatioIsAtLeastOneAtEveryScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double pr : {0.71, 7.0, 1e3})
        for (double ra : {0.0, 1e-12, 1e3, 1e4, 3e6, 1e12})
            for (double di : {1e-12, 0.1, 1.0, 1e12})
                for (double shape : {1e-300, 1e-6, 0.5, 10.0, 1e6, 1e300}) {
                    double p = pr, r = ra, d = di, gap = di / shape, ratio = -1.0;
                    if (!std::isnormal(gap)) continue;
                    ASSERT_EQ(thcvannulus_(&p, &r, &d, &gap, &ratio), 0);
                    const long double expected = AnnulusReference(pr, ra, di, gap);
                    EXPECT_GE(ratio, 1.0);
                    EXPECT_NEAR(ratio / static_cast<double>(expected), 1.0, 1e-12)
                        << pr << " " << ra << " " << di << " " << gap;
                }
    // diameter-to-gap ratios beyond the doubles: 1e-400 (0 as formed), 1e-320 and 1e600 (inf)
    const double extremes[][2] = {{1e-200, 1e200}, {1e-160, 1e160}, {1e300, 1e-300}, {1e-12, 1e300}};
    for (const auto& e : extremes)
        for (double ra : {0.0, 1e4, 1e12}) {
            double pr = 0.71, r = ra, d = e[0], gap = e[1], ratio = -1.0;
            ASSERT_EQ(thcvannulus_(&pr, &r, &d, &gap, &ratio), 0);
            EXPECT_NEAR(ratio / static_cast<double>(AnnulusReference(0.71L, ra, d, gap)), 1.0, 1e-12)
                << d << " " << gap << " " << ra;
        }
    const struct {
        double pr, ra;
    } bad[] = {{nan, 1e4}, {0.71, nan}, {nan, 0.0}};
    for (const auto& b : bad) {
        double p = b.pr, r = b.ra, d = 0.1, gap = 0.01, ratio = -1.0;
        EXPECT_EQ(thcvannulus_(&p, &r, &d, &gap, &ratio), 0);
        EXPECT_TRUE(std::isnan(ratio)) << b.pr << " " << b.ra;
    }
}

// A colder inner cylinder (Ra < 0, as a caller that keeps the sign of the temperature difference
// passes it) is the annulus turned upside down: the ratio of |Ra|, finite with status 0 (it was
// NaN with status 0), over Pr, scales and signs; an infinite |Ra| gives the infinite ratio of +inf.
TEST(Enclosure, AnnulusWithAColderInnerCylinderTakesTheMagnitudeOfRa)
{
    for (double pr : {0.71, 7.0})
        for (double ra : {-0.0, -1e-12, -1e3, -1e4, -3e6, -1e7, -1e12, -HUGE_VAL})
            for (double di : {1e-6, 0.1, 1e6})
                for (double shape : {0.01, 10.0, 1e4}) {
                    double p = pr, r = ra, d = di, gap = di / shape, ratio = -1.0;
                    ASSERT_EQ(thcvannulus_(&p, &r, &d, &gap, &ratio), 0) << ra;
                    const long double expected = AnnulusReference(pr, -static_cast<long double>(ra), di, gap);
                    EXPECT_GE(ratio, 1.0) << pr << " " << ra << " " << di << " " << gap;
                    if (std::isinf(ra)) {
                        EXPECT_EQ(ratio, HUGE_VAL);
                    } else {
                        EXPECT_NEAR(ratio / static_cast<double>(expected), 1.0, 1e-12)
                            << pr << " " << ra << " " << di << " " << gap;
                    }
                }
    // the case of the report: 1.458 and 8.2 at -1e4 and -1e7
    for (double ra : {1e4, 1e7}) {
        double pr = 0.71, minus = -ra, plus = ra, di = 0.1, gap = 0.01, below = -1.0, above = -2.0;
        ASSERT_EQ(thcvannulus_(&pr, &minus, &di, &gap, &below), 0);
        ASSERT_EQ(thcvannulus_(&pr, &plus, &di, &gap, &above), 0);
        EXPECT_EQ(below, above);
    }
}

// An annulus without a finite inner diameter and gap above zero is refused with its reason, as the
// radial view factor refuses its geometry, the ratio left as it was (it was NaN with status 0).
TEST(Enclosure, AnnulusRefusesAnImpossibleGeometry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    const struct {
        double di, gap;
        const char* message;
    } cases[] = {
        {0.0, 0.01, "\nError in thcvannulus_: the inner diameter (0) must be finite and greater than zero.\n"},
        {-0.1, 0.01, "\nError in thcvannulus_: the inner diameter (-0.1) must be finite and greater than zero.\n"},
        {nan, 0.01, "\nError in thcvannulus_: the inner diameter (nan) must be finite and greater than zero.\n"},
        {inf, 0.01, "\nError in thcvannulus_: the inner diameter (inf) must be finite and greater than zero.\n"},
        {0.1, 0.0, "\nError in thcvannulus_: the gap (0) must be finite and greater than zero.\n"},
        {0.1, -0.01, "\nError in thcvannulus_: the gap (-0.01) must be finite and greater than zero.\n"},
        {0.1, nan, "\nError in thcvannulus_: the gap (nan) must be finite and greater than zero.\n"},
        {0.1, -inf, "\nError in thcvannulus_: the gap (-inf) must be finite and greater than zero.\n"},
    };
    for (const auto& c : cases) {
        zyr::test::SubmodelHarness h;
        double pr = 0.71, ra = 1e4, di = c.di, gap = c.gap, ratio = -1.0;
        EXPECT_EQ(thcvannulus_(&pr, &ra, &di, &gap, &ratio), 2) << c.di << " " << c.gap;
        EXPECT_EQ(ratio, -1.0);
        EXPECT_EQ(h.errors(), c.message);
    }
}

TEST(Enclosure, RadialViewFactorTable)
{
    setenv("ZYR", (std::string(ZYR_TEST_DIR) + "/../../data").c_str(), 1);
    zyr::test::SubmodelHarness h;
    // Off-grid points over the table, in diameters and lengths of the caller.
    const struct {
        double r1r2, lr2;
    } points[] = {{0.5, 1.0}, {0.13, 0.37}, {0.33, 2.9}, {0.61, 0.083}, {0.77, 7.3}, {0.9, 0.21}, {0.985, 0.6}};
    for (const auto& p : points) {
        double d1 = 0.08 * p.r1r2, d2 = 0.08, length = p.lr2 * 0.04, F = -1;
        int status = -1;
        ASSERT_TRUE(h.run([&] { status = thviewfactorradial_(&d1, &d2, &length, &F); }));
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(F, ClosedForm(p.r1r2, p.lr2), 2e-3) << p.r1r2 << " " << p.lr2;
    }
    // The published Monte-Carlo figure, and the approach to 1 with the length.
    double d1 = 1, d2 = 2, length = 1, F = 0;
    thviewfactorradial_(&d1, &d2, &length, &F);
    EXPECT_NEAR(F, 0.6742, 2e-3);
    double previous = 0;
    for (double lr2 : {1.0, 3.0, 8.0, 18.0}) {
        length = lr2;
        thviewfactorradial_(&d1, &d2, &length, &F);
        EXPECT_GT(F, previous);
        previous = F;
    }
    EXPECT_GT(previous, 0.97);
    EXPECT_LE(previous, 1.0);
    EXPECT_EQ(h.errors(), "");
}

// Reference view factors of tools/make_view_factor_reference.py: a formulation of their own (an
// integral over the azimuth of the emitted rays), evaluated at 30 digits.
struct ViewFactorCase {
    double r1r2, lr2, F;
};

std::vector<ViewFactorCase> ReferenceViewFactors()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/thermal/enclosure/reference/view_factor_radial.csv");
    std::vector<ViewFactorCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == 'r') continue;
        std::istringstream fields(line);
        ViewFactorCase c{};
        char comma = 0;
        fields >> c.r1r2 >> comma >> c.lr2 >> comma >> c.F;
        if (fields) cases.push_back(c);
    }
    return cases;
}

void UseShippedData() { setenv("ZYR", (std::string(ZYR_TEST_DIR) + "/../../data").c_str(), 1); }

TEST(Enclosure, RadialViewFactorOverTheWholeRangeOfShapes)
{
    // r1/r2 from 0 (a line source) to 0.999 and L/r2 from 1e-5 to 1e6, among them the shapes
    // that lay outside the former table and came back clamped: (0.99, 0.01) 0.8228 for 0.4160,
    // (0.9, 0.01) 0.2452 for 0.0517, (0.5, 0.001) 0.0571 for 0.00115, (0.5, 30) 0.99398 for 0.98803.
    UseShippedData();
    const std::vector<ViewFactorCase> cases = ReferenceViewFactors();
    ASSERT_GT(cases.size(), 600u);
    zyr::test::SubmodelHarness h;
    // The same shapes at three sizes: the routine works on the ratios only.
    const double outerDiameters[] = {0.08, 2.5, 1e-3};
    for (size_t k = 0; k < cases.size(); ++k) {
        const ViewFactorCase& c = cases[k];
        double d2 = outerDiameters[k % 3], d1 = c.r1r2 * d2, length = c.lr2 * d2 / 2.0, F = -1;
        int status = -1;
        ASSERT_TRUE(h.run([&] { status = thviewfactorradial_(&d1, &d2, &length, &F); }));
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(F, c.F, 1e-3) << "r1/r2 = " << c.r1r2 << ", L/r2 = " << c.lr2;
    }
    EXPECT_EQ(h.errors(), "");
}

TEST(Enclosure, RadialViewFactorWithoutGapAndVeryShort)
{
    UseShippedData();
    zyr::test::SubmodelHarness h;
    auto viewFactor = [&](double d1, double d2, double length) {
        double F = -1;
        int status = -1;
        EXPECT_TRUE(h.run([&] { status = thviewfactorradial_(&d1, &d2, &length, &F); }));
        EXPECT_EQ(status, 0) << d1 << " " << d2 << " " << length;
        return F;
    };
    // No gap: everything the inner cylinder sends reaches the outer one, whatever the length.
    for (double lr2 : {1e-9, 1e-3, 0.37, 5.0, 1e5}) EXPECT_NEAR(viewFactor(0.3, 0.3, lr2 * 0.15), 1.0, 1e-12) << lr2;
    // Ever shorter: F vanishes with L, below (2/pi) (L/r2) / (1 - r1/r2) (atan(L/s) <= L/s and the
    // horizontal run s to the outer wall is at least the gap); 1 % for the interpolation.
    for (double r1r2 : {0.0, 0.01, 0.5, 0.9, 0.99})
        for (double lr2 : {1e-6, 1e-8, 1e-12}) {
            const double F = viewFactor(r1r2, 1.0, lr2 / 2.0);
            EXPECT_GT(F, 0.0) << r1r2 << " " << lr2;
            EXPECT_LE(F, 1.01 * 2.0 / kPi * lr2 / (1.0 - r1r2)) << r1r2 << " " << lr2;
        }
    EXPECT_EQ(h.errors(), "");
}

TEST(Enclosure, RadialViewFactorRefusesImpossibleGeometry)
{
    UseShippedData();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double d1, d2, length;
        const char* says;
    } cases[] = {
        {1.2, 1.0, 1.0, "the inner diameter (1.2) is larger than the outer diameter (1)"},
        {1.0 + 1e-12, 1.0, 1.0, "the inner diameter (1.000000000001) is larger than the outer diameter (1)"},
        {0.5, 0.0, 1.0, "the outer diameter (0) must be finite and greater than zero"},
        {0.0, 0.0, 1.0, "the outer diameter (0) must be finite and greater than zero"},
        {-2.0, -1.0, 1.0, "the outer diameter (-1) must be finite and greater than zero"},
        {0.5, nan, 1.0, "the outer diameter (nan) must be finite and greater than zero"},
        {0.5, inf, 1.0, "the outer diameter (inf) must be finite and greater than zero"},
        {-0.1, 1.0, 1.0, "the inner diameter (-0.1) must be finite and not negative"},
        {nan, 1.0, 1.0, "the inner diameter (nan) must be finite and not negative"},
        {0.5, 1.0, 0.0, "the length (0) must be finite and greater than zero"},
        {0.5, 1.0, -3.0, "the length (-3) must be finite and greater than zero"},
        {0.5, 1.0, nan, "the length (nan) must be finite and greater than zero"},
        {0.5, 1.0, inf, "the length (inf) must be finite and greater than zero"},
    };
    zyr::test::SubmodelHarness h;
    for (const auto& c : cases) {
        h.clearMessages();
        double d1 = c.d1, d2 = c.d2, length = c.length, F = -7.0;
        int status = -1;
        ASSERT_TRUE(h.run([&] { status = thviewfactorradial_(&d1, &d2, &length, &F); }));
        EXPECT_EQ(status, 2) << c.says;
        EXPECT_EQ(F, -7.0) << c.says;
        EXPECT_NE(h.errors().find(std::string("Error in thviewfactorradial_: ") + c.says), std::string::npos)
            << h.errors();
    }
    // A refusal leaves the routine usable.
    h.clearMessages();
    double d1 = 1, d2 = 2, length = 1, F = -1;
    EXPECT_EQ(thviewfactorradial_(&d1, &d2, &length, &F), 0);
    EXPECT_NEAR(F, 0.674212, 1e-3);
    EXPECT_EQ(h.errors(), "");
}

TEST(Enclosure, RadialViewFactorWithoutTableFails)
{
    setenv("ZYR", "/nonexistent-directory", 1);
    zyr::test::SubmodelHarness h;
    double d1 = 1, d2 = 2, length = 1, F = -1;
    int status = -1;
    ASSERT_TRUE(h.run([&] { status = thviewfactorradial_(&d1, &d2, &length, &F); }));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(F, -1.0);
    EXPECT_NE(h.errors(), "");
    setenv("ZYR", (std::string(ZYR_TEST_DIR) + "/../../data").c_str(), 1);
}

}  // namespace
