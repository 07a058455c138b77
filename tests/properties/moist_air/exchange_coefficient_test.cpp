// The exchange coefficient by selector: the Nusselt-Colburn-coefficient relations, the limits of
// negative values with their once-only messages, the fin geometries and their zero cases.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "properties/moist_air/wet_coil.h"
#include "core/run_flags.h"
#include "tests/properties/support/property_fixture.h"

namespace {

using zyr::test::PropertyTest;

struct Stream {
    double G = 4.0, lambda = 0.026, mu = 1.85e-5, cp = 1006.0, D = 0.01, Re = 4.0 * 0.01 / 1.85e-5, Pr = 0.71;
};

struct Result {
    double Nu = -7, j = -7, hc = -7;
    int code = -9;
};

class ExchangeCoefficientTest : public PropertyTest {
public:
    Result Run(int selector, Stream& s, double hImposed = 0, double NuImposed = 0, double floor = 0,
               std::array<double, 3> cmn = {0.02, 0.8, 0.4}, std::array<int, 2> kind = {0, 0},
               std::array<double, 11> g = {}, std::array<int, 3> e = {-1, -1, -1}, double reLam = 2000,
               double reTurb = 4000, double k = 1.0)
    {
        Result r;
        r.code = thcvexchcoef_(&s.G, &s.lambda, &s.mu, &s.cp, &s.D, &hImposed, &NuImposed, &floor, cmn.data(),
                               &selector, kind.data(), g.data(), e.data(), &reLam, &reTurb, &k, &s.Re, &s.Pr, &r.Nu,
                               &r.j, &r.hc, &warned);
        return r;
    }
    int warned = 0;
};

TEST_F(ExchangeCoefficientTest, NusseltColburnAndCoefficientAgree)
{
    Stream s;
    // power law: Nu, then j = Nu / (Re Pr^(1/3)) and h = Nu lambda k / D
    const Result r = Run(0, s, 0, 0, 0, {0.02, 0.8, 0.4}, {0, 0}, {}, {-1, -1, -1}, 2000, 4000, 1.5);
    const double nu = 0.02 * std::pow(s.Re, 0.8) * std::pow(0.71, 0.4);
    EXPECT_DOUBLE_EQ(r.Nu, nu);
    EXPECT_DOUBLE_EQ(r.j, nu / (s.Re * std::cbrt(0.71)));
    EXPECT_DOUBLE_EQ(r.hc, nu * 0.026 * 1.5 / 0.01);
    EXPECT_EQ(r.code, 0);
    // a floor far above the law
    EXPECT_EQ(Run(0, s, 0, 0, 1000.0).Nu, 1000.0);
    // imposed Nu; imposed h gives Nu and j back through the Colburn relation h = G cp j / Pr^(2/3)
    EXPECT_DOUBLE_EQ(Run(5, s, 0, 12.0).hc, 12.0 * 0.026 / 0.01);
    const Result h = Run(6, s, 30.0);
    EXPECT_EQ(h.hc, 30.0);
    EXPECT_DOUBLE_EQ(h.Nu, 30.0 * 0.01 / 0.026);
    EXPECT_DOUBLE_EQ(s.G * s.cp * h.j / std::pow(0.71, 2.0 / 3.0), 30.0);
    Stream still;
    still.G = 0.0;
    still.Re = 0.0;
    EXPECT_EQ(Run(6, still, 30.0).j, 0.0);
    EXPECT_EQ(Run(5, still, 0, 12.0).j, 0.0);
    // expressions: the smooth maximum of two, a Colburn factor, laminar and turbulent joined
    const int a = Expression("Re/100", {"Re", "Pr"}), b = Expression("Pr*10", {"Re", "Pr"});
    const int c = Expression("0.01+0*x*y", {"Re", "x", "y"});
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(Run(2, s, 0, 0, 0, {}, {}, {}, {a, b, -1}).Nu, s.Re / 100);
    const Result col = Run(3, s, 0, 0, 0, {}, {}, {}, {-1, -1, c});
    EXPECT_DOUBLE_EQ(col.j, 0.01);
    EXPECT_DOUBLE_EQ(col.hc, 4.0 * 1006.0 * 0.01 / std::pow(0.71, 2.0 / 3.0));
    EXPECT_DOUBLE_EQ(col.Nu, col.hc * 0.01 / 0.026);
    s.Re = 100.0;
    EXPECT_NEAR(Run(7, s, 0, 0, 0, {}, {}, {}, {a, b, -1}, 2000, 4000).Nu, 1.0, 1e-8);  // laminar
    s.Re = 1e5;
    EXPECT_NEAR(Run(7, s, 0, 0, 0, {}, {}, {}, {a, b, -1}, 2000, 4000).Nu, 7.1, 1e-8);  // turbulent
}

TEST_F(ExchangeCoefficientTest, NegativeValuesAreLimitedWithOneMessagePerFlag)
{
    Stream s;
    // outside print evaluations nothing is said
    Result r = Run(6, s, -5.0);
    EXPECT_EQ(r.hc, 0.0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Err(), "");
    SetPrintEvaluation(system_.get());
    r = Run(6, s, -5.0);
    EXPECT_EQ(r.hc, 0.0);
    EXPECT_EQ(r.Nu, 0.0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(Err(), "\nImposed convective heat exchange coefficient is negative, its value is limited to 0.0");
    ClearMessages();
    r = Run(6, s, -5.0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Err(), "");
    warned = 0;
    EXPECT_EQ(Run(5, s, 0, -3.0).Nu, 0.0);
    EXPECT_EQ(Err(), "\nNusselt number evaluation is negative, its value is limited to 0.0");
    // a negative Colburn factor reports 1 even when its message was given before
    ClearMessages();
    const int c = Expression("-0.01+0*x*y", {"Re", "x", "y"});
    r = Run(3, s, 0, 0, 0, {}, {}, {}, {-1, -1, c});
    EXPECT_EQ(r.j, 0.0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Err(), "");
    ClearPrintEvaluation(system_.get());
}

TEST_F(ExchangeCoefficientTest, FinGeometriesAndTheirZeroCases)
{
    // offset-strip fins: s + t pitch 2 mm, strip 3 mm, t 0.1 mm, height 6 mm (+ t)
    std::array<double, 11> strip = {2.1e-3, 3e-3, 0, 0.1e-3, 0, 0, 0, 0, 0, 0, 6.1e-3};
    const double s0 = 2e-3, t = 0.1e-3, l = 3e-3, hh = 6e-3;
    struct Case {
        int variant;
        double D;
    } cases[] = {
        {1, 4 * s0 * hh * l / (2 * (s0 * l + hh * l + t * hh) + t * s0)},
        {2, 2 * (s0 - t) * hh / (hh + s0 + t * hh / l)},
        {3, 2 * s0 * hh / (hh + s0)},
    };
    for (const Case& c : cases) {
        Stream s;
        const Result r = Run(4, s, 0, 0, 0, {}, {2, c.variant}, strip);
        EXPECT_DOUBLE_EQ(s.D, c.D) << c.variant;
        EXPECT_DOUBLE_EQ(s.Re, s.G * c.D / s.mu) << c.variant;
        EXPECT_GT(r.j, 0.001);
        EXPECT_LT(r.j, 0.1);
        EXPECT_DOUBLE_EQ(r.hc, s.G * s.cp * r.j / std::pow(s.Pr, 2.0 / 3.0));
    }
    // Manglik and Bergles at Re 500: j from the published fit
    {
        Stream s;
        s.G = 500.0 * s.mu / cases[0].D;
        const Result r = Run(4, s, 0, 0, 0, {}, {2, 1}, strip);
        const double alpha = s0 / hh, dl = t / l, ds = t / s0;
        const double j = 0.6522 * std::pow(500.0, -0.5403) * std::pow(alpha, -0.1541) * std::pow(dl, 0.1499) *
                         std::pow(ds, -0.0678) *
                         std::pow(1 + 5.269e-5 * std::pow(500.0, 1.34) * std::pow(alpha, 0.504) * std::pow(dl, 0.456) *
                                          std::pow(ds, -1.055),
                                  0.1);
        EXPECT_NEAR(r.j, j, 1e-12 * j);
    }
    // variant 3 joins its two laws across Re 1000-2000
    {
        Stream lo, hi;
        lo.G = 999.999 * lo.mu / cases[2].D;
        hi.G = 1000.001 * hi.mu / cases[2].D;
        const double a = Run(4, lo, 0, 0, 0, {}, {2, 3}, strip).j, b = Run(4, hi, 0, 0, 0, {}, {2, 3}, strip).j;
        EXPECT_NEAR(a, b, 1e-3 * a);
    }
    // zero cases: wavy fins of an unknown side, unknown variants of the known families, no flow
    std::array<double, 11> wavy = {0, 2e-3, 1e-3};
    struct Zero {
        std::array<int, 2> kind;
        std::array<double, 11> g;
        double G;
    } zeros[] = {
        {{4, 10}, wavy, 4.0}, {{4, 3}, wavy, 4.0}, {{2, 7}, strip, 4.0}, {{2, 1}, strip, 0.0}};
    for (const Zero& z : zeros) {
        Stream s;
        s.G = z.G;
        const Result r = Run(4, s, 0, 0, 0, {}, z.kind, z.g);
        EXPECT_EQ(r.Nu, 0.0) << z.kind[0] << " " << z.kind[1];
        EXPECT_EQ(r.j, 0.0);
        EXPECT_EQ(r.hc, 0.0);
        EXPECT_EQ(r.code, 0);
    }
    // Another family has no correlation: D and Re as given, j as it stood in the output (0.01
    // here, or 0 after a negative one), h_c = G cp j / Pr^(2/3) = 4 * 1006 * 0.01 / 0.71^(2/3) and
    // Nu = h_c D / lambda, by hand.
    for (int family : {5, 9, 0}) {
        for (double jIn : {0.01, -0.2}) {
            Stream other;
            int selector = 4, kindOther[2] = {family, 1};
            double hImposed = 0, NuImposed = 0, floor = 0, cmn[3] = {}, g[11] = {}, reLam = 2000, reTurb = 4000,
                   k = 1.0;
            int e[3] = {-1, -1, -1};
            double Nu = -7, j = jIn, hc = -7;
            const double re = other.Re;
            EXPECT_EQ(thcvexchcoef_(&other.G, &other.lambda, &other.mu, &other.cp, &other.D, &hImposed, &NuImposed,
                                    &floor, cmn, &selector, kindOther, g, e, &reLam, &reTurb, &k, &other.Re, &other.Pr,
                                    &Nu, &j, &hc, &warned),
                      0);
            const double expectedHc = jIn > 0 ? 40.24 / 0.7958640711 : 0.0;
            EXPECT_NEAR(hc, expectedHc, 1e-7 * 50.56) << family << " " << jIn;
            EXPECT_NEAR(Nu, expectedHc * 0.01 / 0.026, 1e-7 * 19.5) << family;
            EXPECT_EQ(j, jIn > 0 ? jIn : 0.0);
            EXPECT_EQ(other.D, 0.01);
            EXPECT_EQ(other.Re, re);
        }
    }
    wavy[0] = 1.0;
    Stream s;
    const Result r = Run(4, s, 0, 0, 0, {}, {4, 10}, wavy);
    EXPECT_DOUBLE_EQ(r.j, 0.38 * std::pow(s.G * 0.01 / s.mu, -0.4) * std::pow(2.0, -0.15));
    // the Colburn factor needs a flow; a selector above 7 writes nothing
    Stream still;
    still.Re = 0.0;
    const Result none = Run(3, still, 0, 0, 0, {}, {}, {}, {-1, -1, -1});
    EXPECT_EQ(none.j, 0.0);
    const Result untouched = Run(8, s);
    EXPECT_EQ(untouched.Nu, -7.0);
    EXPECT_EQ(untouched.code, 0);
}

}  // namespace
