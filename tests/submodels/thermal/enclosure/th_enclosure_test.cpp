#include "submodels/thermal/enclosure/th_enclosure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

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
    // Above: 1 + 1.44 (1 - 1708/Ra) + ((Ra/5830)^(1/3) - 1), hand-evaluated at Ra = 1e5:
    // 1 + 1.4154048 + 1.5789553 = 3.9943601, the same in every branch (the published form).
    for (double AR : {1.0, 5.0, 11.0, 30.0}) EXPECT_NEAR(Nu(0.71, 1e5, 0.0, AR), 3.9943601, 1e-6) << AR;
    // Just above the onset the rise starts from 1 (no jump from a product with the cube root).
    EXPECT_NEAR(Nu(0.71, 1800.0, 0.0, 1.0), 1.0 + 1.44 * (1.0 - 1708.0 / 1800.0), 1e-12);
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
