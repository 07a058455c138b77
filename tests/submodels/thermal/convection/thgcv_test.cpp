// THGCV2 and THGCV0 through the harness: the fin of the battery pack against the handbook
// coefficient, geometry set-up, the imposed coefficient, user correlations, the initialiser's
// checks and the once-only saturation warning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "properties/moist_air/moist_air.h"
#include "submodels/thermal/convection/th_convection.h"
#include "submodels/thermal/convection/th_fluid_access.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;
using zyr::test::WarningLines;

constexpr double kPi = 3.14159265358979323846;

// Indices of THGCV2's real parameters (THGCV0 inserts the fluid temperature at 6).
enum {
    kArea,
    kLength,
    kTheta,
    kWidth,
    kPlateLength,
    kRadius,
    kPressure,
    kHumidity,
    kDensity,
    kCp,
    kViscosity,
    kConductivity,
    kExpansion,
    kImposed,
    kVelocity,
    kRaTrans1,
    kRaTrans2,
    kReTrans1,
    kReTrans2,
    kGain
};

// The battery pack's fin: a vertical plate 60 x 330 mm in moist air at 1 atm and 50 %, 3 m/s.
Slices Fin(int calc = 1, int fluid = 1)
{
    Slices s(20, 2, 4, 4, 5);
    const double values[20] = {100,    50,    90,     60, 330, 10,  1.01325, 50,  1.2, 1005,
                               0.0185, 0.026, 0.0033, 12, 3,   1e3, 1e9,     1e3, 1e5, 1};
    for (int i = 0; i < 20; ++i) s.realPar[static_cast<size_t>(i)] = values[i];
    s.intPar = {calc, fluid};
    return s;
}

// The same instance as THGCV0 with its fluid at tf.
Slices Fixed(const Slices& two, double tf)
{
    Slices s(21, 2, 4, 5, 4);
    for (int i = 0, j = 0; i < 21; ++i) s.realPar[static_cast<size_t>(i)] = i == 6 ? tf : two.realPar[j++];
    s.intPar = two.intPar;
    s.texts = two.texts;
    return s;
}

struct Outputs {
    double dh1 = -1, Re = -1, Pr = -1, Gr = -1, NuFree = -1, NuForced = -1, hconv = -1;
};

Outputs Run2(SubmodelHarness& h, Slices& s, double tw, double tf)
{
    Outputs o;
    h.eval(0, "THGCV2", [&](int*) {
        thgcv2_(&h.instance, &o.dh1, &tw, &tf, &o.Re, &o.Pr, &o.Gr, &o.NuFree, &o.NuForced, &o.hconv, s.rp(), s.ip(),
                s.tp(), s.rs(), s.is());
    });
    return o;
}

Outputs Run0(SubmodelHarness& h, Slices& s, double tw)
{
    Outputs o;
    h.eval(0, "THGCV0", [&](int*) {
        thgcv0_(&h.instance, &o.dh1, &tw, &o.Re, &o.Pr, &o.Gr, &o.NuFree, &o.NuForced, &o.hconv, s.rp(), s.ip(), s.tp(),
                s.rs(), s.is());
    });
    return o;
}

bool Init2(SubmodelHarness& h, Slices& s)
{
    return h.init([&] { thgcv2in_(&h.instance, s.rp(), s.ip(), s.tp(), s.rs(), s.is()); });
}

bool Init0(SubmodelHarness& h, Slices& s)
{
    return h.init([&] { thgcv0in_(&h.instance, s.rp(), s.ip(), s.tp(), s.rs(), s.is()); });
}

TEST(Thgcv, FinGivesTheHandbookCoefficientInBothTypes)
{
    SubmodelHarness h;
    Slices s = Fin();
    ASSERT_TRUE(Init2(h, s));
    EXPECT_EQ(h.errors(), "");
    const Outputs o = Run2(h, s, 35.0, 25.0);
    // Incropera's correlations with Table A.4 air at the film temperature give 17.9 W/(m2 K)
    EXPECT_NEAR(o.hconv, 17.9, 0.02 * 17.9);
    EXPECT_NEAR(o.Re, 3.0 * 0.33 / 16.2e-6, 0.02 * 6.1e4);
    EXPECT_NEAR(o.Pr, 0.707, 0.01);
    EXPECT_GT(o.NuForced, 5.0 * o.NuFree);
    const double area = 0.06 * 0.33;
    EXPECT_DOUBLE_EQ(o.dh1, o.hconv * area * (25.0 - 35.0));
    // Nu lambda / L with the moist air's conductivity at the film temperature
    double p = 101325.0, T = 298.15, rh = 50.0, w, tm = 30.0, Tm = 303.15, mu, lambda, rho, beta, cp;
    int capped;
    ASSERT_TRUE(h.run([&] {
        thmawrh_(&p, &T, &rh, &w, &capped);
        th_matrans_(&p, &tm, &w, &mu, &lambda);
        th_marhocp_(&p, &w, &Tm, &rho, &beta, &cp);
    }));
    EXPECT_DOUBLE_EQ(o.hconv, std::cbrt(std::pow(o.NuFree, 3) + std::pow(o.NuForced, 3)) * lambda / 0.33);
    EXPECT_DOUBLE_EQ(o.Re, 3.0 * 0.33 * rho / mu);
    EXPECT_DOUBLE_EQ(o.Pr, cp * mu / lambda);

    // THGCV0 with its fluid at 25 degC: the same exchange, the humidity ratio computed once
    SubmodelHarness h0;
    Slices f = Fixed(Fin(), 25.0);
    ASSERT_TRUE(Init0(h0, f));
    EXPECT_GT(f.realStore[4], 0.009);
    EXPECT_LT(f.realStore[4], 0.011);
    const Outputs o0 = Run0(h0, f, 35.0);
    EXPECT_DOUBLE_EQ(o0.dh1, o.dh1);
    EXPECT_DOUBLE_EQ(o0.hconv, o.hconv);
}

TEST(Thgcv, GeometryOfPlatesAndCylinders)
{
    struct Case {
        int calc;
        double theta, area, length, k;
    } cases[] = {
        {1, 0.0, 0.06 * 0.33, 0.06 * 0.33 / 0.78, 0.06 / 0.78},  // horizontal: area over perimeter
        {1, 180.0, 0.06 * 0.33, 0.06 * 0.33 / 0.78, 0.06 / 0.78},
        {1, 45.0, 0.06 * 0.33, 0.33, 0.06 / 0.78},
        {2, 45.0, 2.0 * kPi * 0.01 * 0.33, 0.02, -1.0},
        {3, 45.0, 100e-6, 0.05, -1.0},
        {4, 45.0, 100e-6, 0.05, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calc * 1000 + c.theta);
        SubmodelHarness h;
        Slices s = Fin(c.calc);
        s.realPar[kTheta] = c.theta;
        s.realStore[3] = -1.0;
        s.texts = {"1", "1", "1", "1"};
        ASSERT_TRUE(Init2(h, s));
        EXPECT_DOUBLE_EQ(s.realStore[0], c.area);
        EXPECT_DOUBLE_EQ(s.realStore[1], c.length);
        EXPECT_DOUBLE_EQ(s.realStore[3], c.k);
        EXPECT_DOUBLE_EQ(s.realPar[kPressure], 101325.0);
        EXPECT_DOUBLE_EQ(s.realPar[kTheta], c.theta / 180.0 * kPi);
    }
    // 180 degrees is pi exactly, so the plate correlation takes its horizontal branch
    SubmodelHarness h;
    Slices s = Fin(1, 2);
    s.realPar[kTheta] = 180.0;
    ASSERT_TRUE(Init2(h, s));
    EXPECT_EQ(s.realPar[kTheta], kPi);
    const Outputs o = Run2(h, s, 35.0, 25.0);  // warmer wall facing down: the lower-face relation
    EXPECT_DOUBLE_EQ(o.NuFree, 0.27 * std::pow(o.Pr * o.Gr, 0.25));
    EXPECT_EQ(h.errors(), "");
}

// A plate of 100 x 100 mm in an air-like given fluid (37.5 degC film), wall 50 degC, fluid
// 25 degC. The horizontal relations are formed with Lh = w l / (2 w + 2 l) = 25 mm, the forced
// one along the length L = 100 mm at every inclination: h = Nu lambda / (the length of Nu), so
// that h is continuous in the inclination and the forced coefficient does not depend on it.
TEST(Thgcv, PlateCoefficientIsContinuousInTheInclination)
{
    const double rho = 1.1, cp = 1007.0, mu = 1.9e-5, lambda = 0.027, beta = 1.0 / 310.65, g = 9.80665;
    const double L = 0.1, Lh = 0.025, dT = 25.0;
    const double pr = cp * mu / lambda;
    auto ra = [&](double len) { return len * len * len * rho * rho * g * beta * dT / (mu * mu) * pr; };
    auto plate = [&](double theta, double velocity) {
        Slices s = Fin(1, 2);
        s.realPar[kTheta] = theta;
        s.realPar[kWidth] = 100.0;
        s.realPar[kPlateLength] = 100.0;
        s.realPar[kDensity] = rho;
        s.realPar[kCp] = cp;
        s.realPar[kViscosity] = mu * 1000.0;  // cP
        s.realPar[kConductivity] = lambda;
        s.realPar[kExpansion] = beta;
        s.realPar[kVelocity] = velocity;
        return s;
    };
    // Free convection only: the upper face of the heated plate at 0 degrees (0.54 Ra^(1/4)), the
    // lower face at 180 (0.27 Ra^(1/4)), both with Ra formed with Lh; a millionth of a degree away
    // the coefficient is the same to 1e-6.
    const double up = 0.54 * std::pow(ra(Lh), 0.25) * lambda / Lh, down = up / 2.0;
    struct Case {
        double theta, h;
    } freeCases[] = {{0.0, up}, {1e-6, up}, {1e-3, up}, {180.0, down}, {179.999999, down}, {179.999, down}};
    for (const Case& c : freeCases) {
        SCOPED_TRACE(c.theta);
        SubmodelHarness h;
        Slices s = plate(c.theta, 0.0);
        ASSERT_TRUE(Init2(h, s));
        const Outputs o = Run2(h, s, 50.0, 25.0);
        EXPECT_NEAR(o.hconv, c.h, (c.theta == 0.0 || c.theta == 180.0 ? 1e-12 : 2e-5) * c.h);
        EXPECT_NEAR(o.dh1, o.hconv * L * L * (25.0 - 50.0), 1e-12 * std::fabs(o.dh1));
    }
    // Forced flow at 1 m/s: the forced part of h is 0.664 Re_L^(1/2) Pr^(1/3) lambda / L at every
    // inclination (NuForced is referred to the characteristic length in the store).
    const double reL = 1.0 * L * rho / mu;
    const double forcedH = 0.664 * std::sqrt(reL) * std::cbrt(pr) * lambda / L;
    for (double theta : {0.0, 1e-6, 30.0, 90.0, 150.0, 180.0}) {
        SCOPED_TRACE(theta);
        SubmodelHarness h;
        Slices s = plate(theta, 1.0);
        ASSERT_TRUE(Init2(h, s));
        const Outputs o = Run2(h, s, 50.0, 25.0);
        const double lc = s.realStore[1];
        EXPECT_NEAR(o.NuForced * lambda / lc, forcedH, 1e-12 * forcedH);
        EXPECT_DOUBLE_EQ(o.Re, 1.0 * lc * rho / mu);
        EXPECT_NEAR(o.hconv, std::cbrt(std::pow(o.NuFree, 3) + std::pow(o.NuForced, 3)) * lambda / lc,
                    1e-12 * o.hconv);
    }
    // h is continuous through the whole range: no step between neighbouring inclinations exceeds
    // a few per cent of h (the horizontal length gave a factor of 4 at 0 degrees).
    double last = -1.0;
    for (double theta = 0.0; theta <= 180.0; theta += 0.5) {
        SCOPED_TRACE(theta);
        SubmodelHarness h;
        Slices s = plate(theta, 0.3);
        ASSERT_TRUE(Init2(h, s));
        const double hc = Run2(h, s, 50.0, 25.0).hconv;
        ASSERT_TRUE(std::isfinite(hc));
        if (last > 0.0) {
            EXPECT_LT(std::fabs(hc - last), 0.03 * last);
        }
        last = hc;
    }
}

TEST(Thgcv, ImposedCoefficientIgnoresTheGain)
{
    SubmodelHarness h;
    for (double gain : {1.0, 10.0}) {
        Slices s = Fin(3);
        s.realPar[kGain] = gain;
        ASSERT_TRUE(Init2(h, s));
        const Outputs o = Run2(h, s, 40.0, 20.0);
        EXPECT_EQ(o.hconv, 12.0);
        EXPECT_DOUBLE_EQ(o.dh1, 12.0 * 100e-6 * (20.0 - 40.0));
        EXPECT_EQ(o.NuFree, 0.0);
        EXPECT_EQ(o.NuForced, 0.0);
        EXPECT_EQ(o.Re, -1.0);  // not written
        EXPECT_EQ(o.Gr, -1.0);
    }
    // the gain does scale the correlations
    Slices one = Fin(1), ten = Fin(1);
    ten.realPar[kGain] = 10.0;
    ASSERT_TRUE(Init2(h, one));
    ASSERT_TRUE(Init2(h, ten));
    EXPECT_DOUBLE_EQ(Run2(h, ten, 35, 25).dh1, 10.0 * Run2(h, one, 35, 25).dh1);
}

TEST(Thgcv, EqualTemperaturesExchangeNothing)
{
    SubmodelHarness h;
    Slices s = Fin(1, 2);
    s.realPar[kVelocity] = 0.0;
    ASSERT_TRUE(Init2(h, s));
    const Outputs o = Run2(h, s, 30.0, 30.0);
    EXPECT_EQ(o.Gr, 0.0);
    EXPECT_EQ(o.dh1, 0.0);
    EXPECT_DOUBLE_EQ(o.NuFree, 0.825 * 0.825);  // the vertical plate at Ra = 0
    EXPECT_EQ(o.NuForced, 0.0);
}

// Water between 0 and 4 degC has a negative expansion coefficient: the free convection comes
// from |g beta dT| and runs the other way (the wall's warmth makes the water sink), instead of a
// negative Rayleigh number under a root.
TEST(Thgcv, NegativeExpansionCoefficientGivesFiniteFreeConvection)
{
    // Water near 2 degC on the fin's plate, at rest: wall 3 degC, fluid 1 degC.
    auto water = [](int calc, double theta, double beta) {
        Slices s = Fin(calc, 2);
        s.realPar[kTheta] = theta;
        s.realPar[kDensity] = 1000.0;
        s.realPar[kCp] = 4200.0;
        s.realPar[kViscosity] = 1.67;  // cP
        s.realPar[kConductivity] = 0.56;
        s.realPar[kExpansion] = beta;
        s.realPar[kVelocity] = 0.0;
        return s;
    };
    // Hand calculation with |beta| = 5e-5 1/K, L = 0.33 m, dT = 2 K:
    // Gr = L^3 rho^2 g |beta| dT / mu^2 = 1.26366e7, Pr = cp mu / lambda = 12.525, Ra = 1.58273e8.
    const double Gr = 12636580.05, Pr = 12.525, Ra = 158273165.1;
    {
        // Vertical plate (Churchill and Chu): Nu = (0.825 + 0.387 Ra^(1/6) / (1 + (0.492/Pr)^(9/16))^(8/27))^2
        // = 89.0069, h = Nu lambda / L = 151.042 W/m2/K, dh1 = h 0.06 x 0.33 m2 x (1 - 3) K = -5.98127 W.
        SubmodelHarness h;
        Slices s = water(1, 90.0, -5e-5);
        ASSERT_TRUE(Init2(h, s));  // with the range warning on the coefficient
        h.clearMessages();
        const Outputs o = Run2(h, s, 3.0, 1.0);
        EXPECT_NEAR(o.Gr, Gr, 1e-8 * Gr);
        EXPECT_NEAR(o.Pr, Pr, 1e-12 * Pr);
        EXPECT_NEAR(o.NuFree, 89.00692329, 1e-8);
        EXPECT_NEAR(o.hconv, 151.0420516, 1e-6);
        EXPECT_NEAR(o.dh1, -5.981265245, 1e-8);
        EXPECT_EQ(h.errors(), "");
    }
    {
        // Horizontal plate, water above it: the water the wall warms gets heavier and stays on the
        // plate, the lower-face relation 0.27 Ra^(1/4) at the plate's length w l / (2 w + 2 l):
        // L = 0.0253846 m, Ra = 72040.58, Nu = 4.423419 (with beta > 0 it would be the upper face).
        SubmodelHarness h;
        Slices s = water(1, 0.0, -5e-5);
        ASSERT_TRUE(Init2(h, s));
        const Outputs o = Run2(h, s, 3.0, 1.0);
        EXPECT_NEAR(o.NuFree, 4.423418926, 1e-8);
        EXPECT_NEAR(o.dh1, 4.423418926 * 0.56 / (0.06 * 0.33 / 0.78) * 0.06 * 0.33 * (1.0 - 3.0), 1e-8);
        // The same as a positive coefficient with the wall and the fluid temperatures exchanged.
        Slices mirror = water(1, 0.0, 5e-5);
        ASSERT_TRUE(Init2(h, mirror));
        EXPECT_DOUBLE_EQ(Run2(h, mirror, 1.0, 3.0).NuFree, o.NuFree);
        EXPECT_GT(Run2(h, mirror, 3.0, 1.0).NuFree, 1.9 * o.NuFree);  // 0.54 against 0.27
    }
    {
        // Cylinder of radius 10 mm (Churchill and Chu): L = 0.02 m, Ra = 158273165.1 (0.02/0.33)^3
        // = 35233.47, Nu = (0.6 + 0.387 Ra^(1/6) / (1 + (0.559/Pr)^(9/16))^(8/27))^2 = 7.360387.
        SubmodelHarness h;
        Slices s = water(2, 90.0, -5e-5);
        ASSERT_TRUE(Init2(h, s));
        const Outputs o = Run2(h, s, 3.0, 1.0);
        const double ra = Ra * std::pow(0.02 / 0.33, 3);
        const double nu = std::pow(
            0.6 + 0.387 * std::pow(ra, 1.0 / 6.0) / std::pow(1.0 + std::pow(0.559 / Pr, 9.0 / 16.0), 8.0 / 27.0), 2);
        EXPECT_NEAR(o.NuFree, nu, 1e-9 * nu);
        EXPECT_NEAR(o.NuFree, 7.360387210, 1e-8);
        EXPECT_TRUE(std::isfinite(o.dh1));
        EXPECT_LT(o.dh1, 0.0);
    }
}

TEST(Thgcv, UserCorrelationsSeeTheirVariables)
{
    SubmodelHarness h;
    Slices s = Fin(4, 2);
    // water-like fluid: rho 1000, cp 4000, mu 1 cP, lambda 0.6, beta 2e-4; 0.01 m/s over 100 mm
    const double given[5] = {1000, 4000, 1, 0.6, 2e-4};
    for (int i = 0; i < 5; ++i) s.realPar[static_cast<size_t>(kDensity + i)] = given[i];
    s.realPar[kLength] = 100;
    s.realPar[kVelocity] = 0.01;
    s.realPar[kRaTrans1] = 0, s.realPar[kRaTrans2] = 1;        // far below Ra: turbulent free
    s.realPar[kReTrans1] = 1e5, s.realPar[kReTrans2] = 1.1e5;  // far above Re: laminar forced
    s.realPar[kGain] = 5.0;                                    // replaced by 1
    s.texts = {"0", "Pr*cdim+theta+tWall-tFluid+Gr*0", "Re/100+mu/mus+Pr", "0"};
    ASSERT_TRUE(Init2(h, s));
    const Outputs o = Run2(h, s, 30.0, 20.0);
    const double pr = 4000 * 0.001 / 0.6, re = 0.01 * 0.1 * 1000 / 0.001;
    const double gr = 1e-3 * 1e6 * 9.80665 * 2e-4 * 10 / 1e-6;
    EXPECT_DOUBLE_EQ(o.Pr, pr);
    EXPECT_DOUBLE_EQ(o.Re, re);
    EXPECT_NEAR(o.Gr, gr, 1e-9 * gr);
    EXPECT_NEAR(o.NuFree, pr * 100 + kPi / 2 + 10.0, 1e-9);
    EXPECT_NEAR(o.NuForced, re / 100 + 1 + pr, 1e-9);
    const double hc = std::cbrt(std::pow(o.NuFree, 3) + std::pow(o.NuForced, 3)) * 0.6 / 0.1;
    EXPECT_NEAR(o.hconv, hc, 1e-12 * hc);
    EXPECT_NEAR(o.dh1, hc * 100e-6 * (20.0 - 30.0), 1e-12 * hc);
    // the fluid's viscosity at the wall temperature differs for moist air
    Slices m = Fin(4, 1);
    m.texts = {"0", "0", "mu/mus", "0"};
    m.realPar[kReTrans1] = 1e5, m.realPar[kReTrans2] = 1.1e5;
    ASSERT_TRUE(Init2(h, m));
    EXPECT_LT(Run2(h, m, 80.0, 20.0).NuForced, 1.0);  // air is more viscous at the hotter wall
}

TEST(Thgcv, RefusedExpressionsAreAllReportedThenFatal)
{
    SubmodelHarness h;
    Slices s = Fin(4, 2);
    s.texts = {"Gr^0.25", "1+", "Re", "nothere*2"};
    EXPECT_FALSE(Init2(h, s));
    EXPECT_EQ(h.exitStatus, 1);
    const std::string e = h.errors();
    EXPECT_NE(e.find("Invalid expression for the free Nusselt number in turbulent flow\n"), std::string::npos) << e;
    EXPECT_NE(e.find("Invalid expression for the forced Nusselt number in turbulent flow\n"), std::string::npos);
    EXPECT_EQ(e.find("Invalid expression for the free Nusselt number in laminar flow\n"), std::string::npos);
    EXPECT_EQ(e.find("Invalid expression for the forced Nusselt number in laminar flow\n"), std::string::npos);
    EXPECT_NE(e.find(FatalLines("THGCV2", 1)), std::string::npos);
}

// A user Nusselt expression that cannot be computed at the state stops the run with a message
// naming it, instead of handing on the value it leaves (h -8.9 W/(m2 K) for a root of Re - 1e5).
TEST(Thgcv, UserExpressionThatFailsStopsTheRun)
{
    struct Case {
        int failing;
        const char* text;
        const char* name;
    } cases[] = {
        {2, "0.664*sqrt(Re-1e5)*Pr^(1/3)", "forced Nusselt number in laminar flow"},
        {3, "0.037*log(-Re)", "forced Nusselt number in turbulent flow"},
        {0, "0.54*sqrt(-Gr*Pr)", "free Nusselt number in laminar flow"},
        {1, "log(-Gr)", "free Nusselt number in turbulent flow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SubmodelHarness h;
        Slices s = Fin(4, 2);
        s.texts = {"0.54*(Gr*Pr)^0.25", "0.15*(Gr*Pr)^(1/3)", "0.664*Re^0.5*Pr^(1/3)", "0.037*Re^0.8*Pr^(1/3)"};
        s.texts[static_cast<size_t>(c.failing)] = c.text;
        ASSERT_TRUE(Init2(h, s)) << h.errors();
        h.clearMessages();
        Outputs o;
        double tw = 50.0, tf = 25.0;
        const int flag = h.eval(0, "THGCV2", [&](int*) {
            thgcv2_(&h.instance, &o.dh1, &tw, &tf, &o.Re, &o.Pr, &o.Gr, &o.NuFree, &o.NuForced, &o.hconv, s.rp(),
                    s.ip(), s.tp(), s.rs(), s.is());
        });
        EXPECT_EQ(flag, -1);
        EXPECT_EQ(h.exitStatus, 1);
        const std::string e = h.errors();
        EXPECT_NE(e.find(std::string("The expression of the ") + c.name + " cannot be computed"), std::string::npos)
            << e;
        EXPECT_NE(e.find(FatalLines("THGCV2", 1)), std::string::npos) << e;
    }
    // The same expressions that can be computed give a positive coefficient.
    SubmodelHarness h;
    Slices s = Fin(4, 2);
    s.texts = {"0.54*(Gr*Pr)^0.25", "0.15*(Gr*Pr)^(1/3)", "0.664*sqrt(Re+1e5)*Pr^(1/3)", "0.037*Re^0.8*Pr^(1/3)"};
    ASSERT_TRUE(Init2(h, s));
    const Outputs o = Run2(h, s, 50.0, 25.0);
    EXPECT_GT(o.hconv, 0.0);
    EXPECT_GT(o.NuForced, 0.0);
}

TEST(Thgcv, InitialiserChecks)
{
    struct Case {
        const char* name;
        int calc, fluid;
        int index;
        double value;
        bool fatal;
        std::string text;
    } cases[] = {
        {"transition order", 4, 1, kRaTrans1, 2e9, true,
         "\nError in THGCV2 instance 1: parameter RaTrans1 (2000000000.000000) should be inferior to parameter "
         "RaTrans2 (1000000000.000000).\n"},
        {"theta", 1, 1, kTheta, 200, true,
         "\nError in THGCV2 instance 1: parameter theta (200.000000 degree) should be between 0 and 180 degrees.\n"
         "inclination angle with respect to horizontal (fluid is above port 1 if angle = 0) [degree] (value = "
         "2.000000e+02) is not in range [0 .. 180]\n"},
        {"width at its bound", 1, 1, kWidth, 1e9, true,
         "width [mm] (value = 1.000000e+09) is not in range ]0 .. 1e+09]\n"},
        {"length", 2, 1, kPlateLength, 0, true, "length [mm] (value = 0.000000e+00) is not in range ]0 .. 1e+09]\n"},
        {"radius 0", 2, 1, kRadius, 0, true, "radius [mm] (value = 0.000000e+00) is not in range [0 .. 1e+09]\n"},
        {"radius large", 2, 1, kRadius, 2e9, false,
         "radius [mm] (value = 2.000000e+09) is not in range [0 .. 1e+09]\n"},
        {"length of type 4", 4, 2, kLength, 0, true,
         "characteristic length of the heat exchange [mm] (value = 0.000000e+00) is not in range [0.0001 .. "
         "1e+06]\n"},
        {"area of type 3", 3, 1, kArea, 1e-5, false,
         "convective heat exchange area [mm**2] (value = 1.000000e-05) is not in range [0.0001 .. 1e+12]\n"},
        {"humidity", 1, 1, kHumidity, 120, false,
         "moist air relative humidity (%) [null] (value = 1.200000e+02) is not in range [0 .. 100]\n"},
        {"pressure", 2, 1, kPressure, 2e8, false,
         "pressure (absolute) of the fluid [barA] (value = 2.000000e+08) is not in range [1e-06 .. 1e+08]\n"},
        {"pressure negative", 1, 1, kPressure, -1, true,
         "pressure (absolute) of the fluid [barA] (value = -1.000000e+00) is not in range [1e-06 .. 1e+08]\n"},
        {"pressure negative, cylinder", 2, 1, kPressure, -0.5, true,
         "pressure (absolute) of the fluid [barA] (value = -5.000000e-01) is not in range [1e-06 .. 1e+08]\n"},
        {"viscosity 0", 1, 2, kViscosity, 0, true,
         "absolute viscosity of the fluid [cP] (value = 0.000000e+00) is not in range [0 .. 1e+09]\n"},
        {"conductivity 0", 2, 2, kConductivity, 0, true,
         "thermal conductivity of the fluid [W/m/degC] (value = 0.000000e+00) is not in range [0 .. 1e+09]\n"},
        {"density", 1, 2, kDensity, -1, true,
         "density of the fluid [kg/m**3] (value = -1.000000e+00) is not in range [0 .. 1e+09]\n"},
        {"specific heat", 2, 2, kCp, -4200, true,
         "specific heat of the fluid [J/kg/K] (value = -4.200000e+03) is not in range [0 .. 1e+09]\n"},
        {"density large", 1, 2, kDensity, 2e9, false,
         "density of the fluid [kg/m**3] (value = 2.000000e+09) is not in range [0 .. 1e+09]\n"},
        {"expansion negative", 1, 2, kExpansion, -5e-5, false,
         "volumetric expansion coefficient at constant pressure of the fluid [1/K] (value = -5.000000e-05) is not in "
         "range [0 .. 1e+09]\n"},
        {"imposed", 3, 1, kImposed, -2, false,
         "imposed convective heat exchange coefficient [W/m**2/degC] (value = -2.000000e+00) is not in range [0 .. "
         "1e+09]\n"},
        {"velocity", 1, 1, kVelocity, -1, true,
         "velocity of the fluid [m/s] (value = -1.000000e+00) is not in range [0 .. 1e+09]\n"},
        {"velocity large", 2, 1, kVelocity, 2e9, false,
         "velocity of the fluid [m/s] (value = 2.000000e+09) is not in range [0 .. 1e+09]\n"},
        {"gain", 2, 1, kGain, -1, false,
         "gain on heat exchange [null] (value = -1.000000e+00) is not in range [0 .. 1e+30]\n"},
        {"upper Reynolds", 4, 1, kReTrans2, 2e9, false,
         "laminar to turbulent transition for forced convection: upper Reynolds number [null] (value = 2.000000e+09) "
         "is not in range [0 .. 1e+09]\n"},
        {"calculation type", 5, 1, kGain, 1, true, "\ncalculation type must be in range [1..4].\n"},
        {"fluid properties", 1, 3, kGain, 1, true, "\nfluid properties must be in range [1..2].\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        Slices s = Fin(c.calc, c.fluid);
        s.texts = {"1", "1", "1", "1"};
        s.realPar[static_cast<size_t>(c.index)] = c.value;
        const bool returned = Init2(h, s);
        EXPECT_EQ(returned, !c.fatal);
        EXPECT_EQ(h.errors(), c.text + (c.fatal ? FatalLines("THGCV2", 1) : WarningLines("THGCV2", 1)));
    }
    // the zero viscosity and conductivity are not looked at with an imposed coefficient
    SubmodelHarness h;
    Slices s = Fin(3, 2);
    s.realPar[kViscosity] = 0;
    s.realPar[kConductivity] = 0;
    EXPECT_TRUE(Init2(h, s));
    EXPECT_EQ(h.errors(), "");
    // THGCV0's own texts: the fluid temperature and the coefficient
    Slices f = Fixed(Fin(3), -273.142);
    f.realPar[14] = -2;
    EXPECT_TRUE(Init0(h, f));
    EXPECT_EQ(h.errors(),
              "temperature of the fluid [degC] (value = -2.731420e+02) is not in range [-273.1 .. 1e+05]\n"
              "convective heat exchange coefficient [W/m**2/degC] (value = -2.000000e+00) is not in range [0 .. "
              "1e+09]\n" +
                  WarningLines("THGCV0", 1));
}

// Air that cannot be: a fluid at or below absolute zero (whatever the calculation type) or a
// negative speed stops the run at start-up with the parameter and its value, instead of running
// into a derivative that is not finite; the speed 0 (free convection) is taken.
TEST(Thgcv, AirAtOrBelowAbsoluteZeroOrOfNegativeSpeedStopsTheStart)
{
    struct Case {
        const char* name;
        int calc;
        double tf, velocity;
        const char* text;  // null: accepted without a word
    } cases[] = {
        {"ambient -300 degC", 1, -300, 3,
         "temperature of the fluid [degC] (value = -3.000000e+02) is not in range [-273.1 .. 1e+05]\n"},
        {"ambient at absolute zero", 1, -273.15, 3,
         "temperature of the fluid [degC] (value = -2.731500e+02) is not in range [-273.1 .. 1e+05]\n"},
        {"imposed coefficient, -300 degC", 3, -300, 3,
         "temperature of the fluid [degC] (value = -3.000000e+02) is not in range [-273.1 .. 1e+05]\n"},
        {"ambient speed -1 m/s", 1, 25, -1,
         "velocity of the fluid [m/s] (value = -1.000000e+00) is not in range [0 .. 1e+09]\n"},
        {"still air", 1, 25, 0, nullptr},
        {"cold still air", 2, -40, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        Slices two = Fin(c.calc);
        two.texts = {"1", "1", "1", "1"};
        two.realPar[kVelocity] = c.velocity;
        Slices f = Fixed(two, c.tf);
        EXPECT_EQ(Init0(h, f), c.text == nullptr);
        EXPECT_EQ(h.errors(), c.text ? c.text + FatalLines("THGCV0", 1) : std::string());
    }
}

TEST(Thgcv, SaturatedMoistAirIsWarnedOnceInAPrintEvaluationOrStopsTheFixedFluid)
{
    SubmodelHarness h;
    Slices s = Fin();
    s.realPar[kPressure] = 0.02;  // 2 kPa, below the saturation pressure at 25 degC
    s.realPar[kHumidity] = 100;
    ASSERT_TRUE(Init2(h, s));
    Outputs o = Run2(h, s, 35.0, 25.0);
    EXPECT_EQ(h.errors(), "");  // not a print evaluation
    EXPECT_TRUE(std::isfinite(o.dh1));
    h.print = true;
    h.time = 1.5;
    Run2(h, s, 35.0, 25.0);
    EXPECT_EQ(h.errors(),
              "\nPort 2, inconsistent moist air definition at t = 1.500000 s: at temperature = 25.000 degC, relative "
              "humidity = 100.000 %, water vapour partial pressure is superior to the supplied moist air pressure "
              "(0.020 barA).\n" +
                  WarningLines("THGCV2", 1) + "\nThis message will not be repeated\n");
    h.clearMessages();
    Run2(h, s, 35.0, 25.0);
    EXPECT_EQ(h.errors(), "");

    SubmodelHarness h0;
    Slices f = Fixed(Fin(), 25.0);
    f.realPar[7] = 0.02;
    f.realPar[8] = 100;
    EXPECT_FALSE(Init0(h0, f));
    EXPECT_EQ(h0.errors(),
              "\nInconsistent moist air definition: at temperature = 25.000 degC, relative humidity = 100.000 %, water "
              "vapour partial pressure is superior to the supplied moist air pressure (0.020 barA).\n" +
                  FatalLines("THGCV0", 1));
}

// Supersaturated moist air at -5 degC holds liquid water below its range (down to -1 degC): the
// range check of the liquid runs in each evaluation of the moist air, a crossing reported in the
// reporting mode, the warning printed once in the free mode.
TEST(Thgcv, LiquidWaterOfSupersaturatedAirIsRangeChecked)
{
    for (double humidity : {50.0, 110.0}) {
        SCOPED_TRACE(humidity);
        SubmodelHarness h;
        Slices s = Fin();
        s.realPar[kHumidity] = humidity;
        ASSERT_TRUE(Init2(h, s));
        h.clearMessages();
        const bool liquid = humidity > 100.0;
        h.eval(2, "THGCV2", [&](int*) {
            Outputs o;
            double tw = 5.0, tf = -5.0;
            thgcv2_(&h.instance, &o.dh1, &tw, &tf, &o.Re, &o.Pr, &o.Gr, &o.NuFree, &o.NuForced, &o.hconv, s.rp(),
                    s.ip(), s.tp(), s.rs(), s.is());
        });
        EXPECT_EQ(h.lastCallState, liquid ? 3 : 2);
        EXPECT_EQ(h.errors(), "");
    }
    SubmodelHarness h;
    Slices s = Fin();
    s.realPar[kHumidity] = 110.0;
    ASSERT_TRUE(Init2(h, s));
    h.clearMessages();
    h.time = 2.5;
    EXPECT_TRUE(std::isfinite(Run2(h, s, 5.0, -5.0).dh1));
    EXPECT_EQ(h.errors(),
              "\nMinimum temperature (-1 [degC]) has been reached (at time t = 2.5 s).\n\nWarning in liquid water of "
              "Environmental Moist Air\nThis warning will not be displayed again.\n");
    h.clearMessages();
    Run2(h, s, 5.0, -5.0);
    EXPECT_EQ(h.errors(), "");
}

// A wall below the dew point of the air: the film at (Tw + Tf)/2 with the air's humidity ratio
// holds mist, whose transport is the gas phase's (within the dilute-suspension correction, below
// 2e-4 here): saturated 30 degC air on the fin at 5 degC has its gas phase's Reynolds and Prandtl
// numbers (Re was 45 % low: the liquid's viscosity mixed by mass) and h = Nu lambda_gas / L, for
// the plate and the cylinder, in THGCV2 and THGCV0 alike.
TEST(Thgcv, MistInTheFilmTakesTheGasPhaseTransport)
{
    for (int calc : {1, 2}) {
        SCOPED_TRACE(calc);
        SubmodelHarness h;
        Slices s = Fin(calc);
        s.realPar[kHumidity] = 100.0;
        ASSERT_TRUE(Init2(h, s));
        const Outputs o = Run2(h, s, 5.0, 30.0);
        double p = 101325.0, T = 303.15, rh = 100.0, w, Tm = 290.65, ws, mug, lg, rho, beta, cp;
        int capped;
        ASSERT_TRUE(h.run([&] {
            thmawrh_(&p, &T, &rh, &w, &capped);
            thmawsat_(&p, &Tm, &ws);
            thmatransgas_(&p, &Tm, ws, &mug, &lg);
            th_marhocp_(&p, &w, &Tm, &rho, &beta, &cp);
        }));
        ASSERT_GT(w, 2.0 * ws);  // the film holds mist: half the air's water
        const double lc = s.realStore[1];  // the characteristic length set up by the initialiser
        EXPECT_NEAR(o.Re / (3.0 * lc * rho / mug), 1.0, 2e-4);
        EXPECT_NEAR(o.Pr / (cp * mug / lg), 1.0, 2e-4);
        const double nu = std::cbrt(std::pow(o.NuFree, 3) + std::pow(o.NuForced, 3));
        EXPECT_NEAR(o.hconv / (nu * lg / lc), 1.0, 2e-4);
        SubmodelHarness h0;
        Slices f = Fixed(Fin(calc), 30.0);
        f.realPar[8] = 100.0;
        ASSERT_TRUE(Init0(h0, f));
        const Outputs o0 = Run0(h0, f, 5.0);
        EXPECT_EQ(o0.Re, o.Re);
        EXPECT_EQ(o0.hconv, o.hconv);
    }
}

// Air that holds no liquid (saturated at 2 degC) over a wall at -10 degC: the film at -4 degC holds
// mist below the liquid water's range (-1 degC). The air has no liquid to report: no warning and no
// discontinuity, in THGCV2 and THGCV0 and for every calculation type that reads moist air (the
// film's reads printed "Minimum temperature (-1 [degC]) has been reached ... Warning in liquid
// water of Environmental Moist Air").
TEST(Thgcv, MistInAFilmBelowTheLiquidsRangeIsNotReported)
{
    for (int calc : {1, 2, 4})
        for (bool fixed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << calc << (fixed ? " THGCV0" : " THGCV2"));
            SubmodelHarness h;
            Slices s = Fin(calc);
            s.texts = {"1", "1", "1", "1"};
            s.realPar[kHumidity] = 100.0;
            Slices f = Fixed(s, 2.0);
            ASSERT_TRUE(fixed ? Init0(h, f) : Init2(h, s));
            h.clearMessages();
            for (int flag : {0, 2}) {
                Outputs o;
                h.eval(flag, fixed ? "THGCV0" : "THGCV2", [&](int*) {
                    double tw = -10.0, tf = 2.0;
                    if (fixed)
                        thgcv0_(&h.instance, &o.dh1, &tw, &o.Re, &o.Pr, &o.Gr, &o.NuFree, &o.NuForced, &o.hconv,
                                f.rp(), f.ip(), f.tp(), f.rs(), f.is());
                    else
                        thgcv2_(&h.instance, &o.dh1, &tw, &tf, &o.Re, &o.Pr, &o.Gr, &o.NuFree, &o.NuForced, &o.hconv,
                                s.rp(), s.ip(), s.tp(), s.rs(), s.is());
                });
                EXPECT_TRUE(std::isfinite(o.dh1));
                EXPECT_GT(o.dh1, 0.0);
                EXPECT_EQ(h.lastCallState, flag);  // 0 free, 2 reporting and nothing to report
            }
            EXPECT_EQ(h.errors(), "");
        }
}

TEST(Thgcv, ASecondRunInitialisesMoistAirAgain)
{
    double first = 0.0;
    for (int run = 0; run < 2; ++run) {
        SubmodelHarness h;
        Slices s = Fin();
        ASSERT_TRUE(Init2(h, s));
        const double dh1 = Run2(h, s, 35.0, 25.0).dh1;
        if (run == 0) first = dh1;
        EXPECT_EQ(dh1, first);
        EXPECT_EQ(h.errors(), "");
    }
}

TEST(Thgcv, GravityAndItsVectors)
{
    EXPECT_EQ(getgravity_(), 9.80665);
    double v[3], v2[2];
    getgravityvector_(v);
    EXPECT_EQ(v[2], -9.80665);
    double g = 9.81;
    setgravity_(&g);
    getgravityvector_(v);
    getgravityvector2d_(v2);
    EXPECT_EQ(v[2], -9.81);
    EXPECT_EQ(v2[1], -9.81);
    int stored = 0;
    double mine[3] = {1, 2, 3}, mine2[2] = {4, 5};
    setgravityvector_(mine);
    setgravityvector2d_(mine2);
    setgravityvectormode_(&stored);
    setgravityvector2dmode_(&stored);
    getgravityvector_(v);
    getgravityvector2d_(v2);
    EXPECT_EQ(v[0] + v[1] + v[2], 6.0);
    EXPECT_EQ(v2[0] + v2[1], 9.0);
    int follow = 1;
    setgravityvectormode_(&follow);
    setgravityvector2dmode_(&follow);
    g = 9.80665;
    setgravity_(&g);
}

}  // namespace
