#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/discontinuity.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"
#include "tests/submodels/support/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::Slices;
using zyr::test::SubmodelHarness;

// A paraffin-like material: solid 900 kg/m3, 1500 J/kg/K, 0.4 W/m/K; liquid 780, 2000, 0.2;
// melting from 20 to 30 degC (peak 27), freezing from 15 to 25 degC (peak 18); L = 200 kJ/kg.
struct Paraffin {
    int index = 1;
    double melting[3] = {20, 30, 27};
    double freezing[3] = {15, 25, 18};
    double latent = 200000;

    int defineSolid()
    {
        double rho = 900, cp = 1500, k = 0.4, tmin = -50, tmax = 150;
        return RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &index);
    }
    int defineLiquid()
    {
        std::string rho = "780", cp = "2000", k = "0.2";
        int spline[5] = {2, 1, 1, 1, 1};
        double boundary[6] = {}, domain[2] = {-50, 150};
        return RegisterThLiquidProps_(rho.data(), cp.data(), k.data(), spline, boundary, domain, &index);
    }
    int defineMeltingFreezing() { return RegisterThMeltingFreezing_(&latent, melting, freezing, &index); }
};

// A property at T for a region held by the caller, evaluated in the given mode (not a first call).
struct Probe {
    SubmodelHarness& h;
    int index;
    double get(int (*evaluator)(int*, double*, int*, double*), int region, double T, int flag = 0)
    {
        double value = 0.0;
        h.eval(flag, "THC000", [&](int*) { EXPECT_EQ(evaluator(&region, &T, &index, &value), 0); });
        return value;
    }
};

class PhaseChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.init([&] {
            ASSERT_EQ(pcm.defineSolid(), 0);
            ASSERT_EQ(pcm.defineLiquid(), 0);
            ASSERT_EQ(pcm.defineMeltingFreezing(), 0);
        }));
        ASSERT_EQ(h.errors(), "");
        h.evaluate(0, [] {});  // past the first call of the run
    }
    SubmodelHarness h;
    Paraffin pcm;
    Probe probe{h, 1};
};

// Simpson's rule of the specific heat held in one region (exact for the piecewise-linear
// triangle when the pieces are integrated separately).
double IntegralOfCp(Probe& probe, int region, double a, double b)
{
    const int n = 8;
    const double step = (b - a) / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * probe.get(thcpti_, region, a + i * step);
    }
    return sum * step / 3.0;
}

TEST_F(PhaseChange, LatentHeatAndContinuousEnthalpy)
{
    // From the pure solid at 15 degC to the pure liquid at 30 degC the enthalpy rises by L.
    const double hLow = probe.get(thhti_, TH_REGION_SOLID, 15.0), hHigh = probe.get(thhti_, TH_REGION_LIQUID, 30.0);
    EXPECT_NEAR(hHigh - hLow, 200000.0, 1e-8 * 200000.0);
    EXPECT_NEAR(hLow, 1500.0 * 15.0, 1e-6);  // the solid law's own enthalpy, cp x T

    struct Range {
        const char* name;
        int region;
        double Ts, Tp, Tl, peak;
    };
    // Peaks by the triangle's area: L less the sensible heats on the way through each range,
    // over half the range width. Melting: (200000 - 7 x 1500 / 2 - 5 x 1500 - 3 x 2000 / 2) / 5;
    // freezing: (200000 - 7 x 2000 / 2 - 3 x 1500 / 2 - 5 x 2000) / 5.
    const Range ranges[] = {{"melting", TH_REGION_MELTING, 20, 27, 30, 36850.0},
                            {"freezing", TH_REGION_FREEZING, 15, 18, 25, 36150.0}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        const double eps = 1e-9;
        // Continuity at both ends against the solid and liquid laws.
        const double hs = probe.get(thhti_, r.region, r.Ts + eps), hl = probe.get(thhti_, r.region, r.Tl - eps);
        EXPECT_NEAR(hs, probe.get(thhti_, TH_REGION_SOLID_BETWEEN, r.Ts), 1e-4);
        EXPECT_NEAR(hl, probe.get(thhti_, TH_REGION_LIQUID_BETWEEN, r.Tl), 1e-4);
        EXPECT_NEAR(probe.get(thcpti_, r.region, r.Ts + eps), 1500.0, 1e-3);
        EXPECT_NEAR(probe.get(thcpti_, r.region, r.Tl - eps), 2000.0, 1e-3);
        EXPECT_NEAR(probe.get(thcpti_, r.region, r.Tp), r.peak, 1e-8 * r.peak);
        // The specific heat over the range is its enthalpy rise, on either side of the peak.
        for (double a : {r.Ts, r.Tp}) {
            const double b = a == r.Ts ? r.Tp : r.Tl;
            const double rise = probe.get(thhti_, r.region, b) - probe.get(thhti_, r.region, a);
            EXPECT_NEAR(IntegralOfCp(probe, r.region, a, b) / rise, 1.0, 1e-8) << a << ".." << b;
        }
        // Solid fraction 1 to 0; density and conductivity move with it from solid to liquid.
        double previous = 1.0 + 1e-12;
        for (double T = r.Ts; T <= r.Tl + 1e-12; T += (r.Tl - r.Ts) / 10) {
            int region = r.region;
            double x = -1.0, rho = 0.0;
            h.evaluate(0, [&] {
                thsolidfraction_(&region, &T, &pcm.index, &x);
                thrhoti_(&region, &T, &pcm.index, &rho);
            });
            EXPECT_LT(x, previous) << T;
            EXPECT_NEAR(rho, 780.0 + 120.0 * x, 1e-9) << T;
            previous = x;
        }
        EXPECT_NEAR(previous, 0.0, 1e-12);
    }
    EXPECT_EQ(h.errors(), "");
}

TEST_F(PhaseChange, RegionsFollowHeatingCoolingAndReversal)
{
    // At the first call of a run the region comes from the temperature alone; between the
    // freezing and the melting solidus the material is solid.
    const struct {
        double T;
        int region;
    } first[] = {{10, TH_REGION_SOLID},         {15, TH_REGION_SOLID},   {17, TH_REGION_SOLID_BETWEEN},
                 {20, TH_REGION_SOLID_BETWEEN}, {22, TH_REGION_MELTING}, {28, TH_REGION_MELTING},
                 {30, TH_REGION_LIQUID},        {45, TH_REGION_LIQUID}};
    for (const auto& f : first) {
        h.reinitialise();
        int region = 99;
        double T = f.T, cp = 0.0;
        h.evaluate(0, [&] { thcpti_(&region, &T, &pcm.index, &cp); });
        EXPECT_EQ(region, f.region) << f.T;
    }
    // A free evaluation moves the region on through the bands that T has crossed.
    const struct {
        const char* name;
        int start;
        std::vector<double> T;
        std::vector<int> regions;
    } paths[] = {
        {"heating", TH_REGION_SOLID, {10, 17, 22, 28, 31}, {0, 4, 2, 2, 1}},
        {"cooling", TH_REGION_LIQUID, {31, 28, 24, 16, 14}, {1, 5, 3, 3, 0}},
        {"reversal while melting", TH_REGION_SOLID, {17, 22, 26, 21, 19, 16, 14}, {4, 2, 2, 2, 4, 4, 0}},
        {"reversal while freezing", TH_REGION_LIQUID, {28, 24, 20, 24.5, 26, 31}, {5, 3, 3, 3, 5, 1}},
        {"solid to liquid in one step", TH_REGION_SOLID, {10, 40}, {0, 1}},
        {"liquid to solid in one step", TH_REGION_LIQUID, {40, 10}, {1, 0}},
        {"solid into the melting range", TH_REGION_SOLID, {10, 26}, {0, 2}},
        {"liquid into the freezing range", TH_REGION_LIQUID, {40, 19}, {1, 3}},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.name);
        int region = p.start;
        for (size_t i = 0; i < p.T.size(); ++i) {
            double T = p.T[i], cp = 0.0;
            h.evaluate(0, [&] { thcpti_(&region, &T, &pcm.index, &cp); });
            EXPECT_EQ(region, p.regions[i]) << p.T[i];
        }
    }
    // Locked and reporting: the region holds and the crossing is reported; locked silently:
    // nothing reported; the next free evaluation moves on.
    int region = TH_REGION_SOLID_BETWEEN;
    double T = 22.0, cp = 0.0;
    EXPECT_EQ(h.eval(2, "THC000", [&](int*) { thcpti_(&region, &T, &pcm.index, &cp); }), DISCON_LOCATE);
    EXPECT_EQ(region, TH_REGION_SOLID_BETWEEN);
    EXPECT_EQ(cp, 1500.0);
    EXPECT_EQ(h.eval(1, "THC000", [&](int*) { thcpti_(&region, &T, &pcm.index, &cp); }), 1);
    EXPECT_EQ(h.eval(0, "THC000", [&](int*) { thcpti_(&region, &T, &pcm.index, &cp); }), 0);
    EXPECT_EQ(region, TH_REGION_MELTING);
    EXPECT_EQ(h.eval(2, "THC000", [&](int*) { thcpti_(&region, &T, &pcm.index, &cp); }), DISCON_NONE);
    EXPECT_EQ(h.errors(), "");
}

// A step that crosses the whole range in one free evaluation (10 to 40 degC and back) gets the
// values of the phase it ends in, and a locked evaluation that keeps a mushy region outside its
// range gets the range's end values (the enthalpy going on with the end specific heat), never
// a law extrapolated beyond its range. Hand values: hS = 1500 T; the liquid enthalpy is
// hS(15) + L + 2000 (T - 30) above the melting liquidus of 30 degC.
TEST_F(PhaseChange, StepsAcrossTheRangesAndMushyRegionsOutsideThem)
{
    struct Case {
        const char* name;
        int flag, region;  // the evaluation flag and the region held before it
        double T;
        double cp, h, x, rho;
    } cases[] = {
        {"free, solid to 40 degC", 0, TH_REGION_SOLID, 40.0, 2000.0, 242500.0, 0.0, 780.0},
        {"free, liquid to 10 degC", 0, TH_REGION_LIQUID, 10.0, 1500.0, 15000.0, 1.0, 900.0},
        {"locked, melting at 40 degC", 2, TH_REGION_MELTING, 40.0, 2000.0, 242500.0, 0.0, 780.0},
        {"locked, melting at 10 degC", 2, TH_REGION_MELTING, 10.0, 1500.0, 15000.0, 1.0, 900.0},
        {"locked, freezing at 40 degC", 2, TH_REGION_FREEZING, 40.0, 2000.0, 242500.0, 0.0, 780.0},
        {"locked, freezing at 5 degC", 2, TH_REGION_FREEZING, 5.0, 1500.0, 7500.0, 1.0, 900.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int region = c.region;
        double T = c.T, cp = 0.0, hh = 0.0, x = -1.0, rho = 0.0, dTdt = 0.0, q = 100.0, mass = 1.0;
        int pair[2] = {pcm.index, region};
        h.eval(c.flag, "THC000", [&](int*) {
            EXPECT_EQ(thcpti_(&region, &T, &pcm.index, &cp), 0);
            EXPECT_EQ(thhti_(&region, &T, &pcm.index, &hh), 0);
            EXPECT_EQ(thsolidfraction_(&region, &T, &pcm.index, &x), 0);
            EXPECT_EQ(thrhoti_(&region, &T, &pcm.index, &rho), 0);
            double cpOut = 0.0;
            EXPECT_EQ(thdtdt_(&T, &q, &mass, pair, &cpOut, &dTdt), 0);
        });
        EXPECT_NEAR(cp, c.cp, 1e-9 * c.cp);
        EXPECT_NEAR(hh, c.h, 1e-6 * c.h);
        EXPECT_NEAR(x, c.x, 1e-12);
        EXPECT_NEAR(rho, c.rho, 1e-9 * c.rho);
        EXPECT_NEAR(dTdt, 100.0 / c.cp, 1e-12);
        if (c.flag != 0) {
            EXPECT_EQ(region, c.region);  // a locked evaluation keeps the region
        }
    }
    EXPECT_EQ(h.errors(), "");
}

TEST(PhaseChangeSetup, NarrowRangesAndTheLeastLatentHeat)
{
    SubmodelHarness h;
    Paraffin pcm;
    // A pure substance melting and freezing at 25 degC: a range 1e-4 K wide around 25; a peak
    // on the solidus moves 5e-5 K above it.
    pcm.melting[0] = pcm.melting[1] = pcm.melting[2] = 25;
    pcm.freezing[2] = pcm.freezing[0];
    ASSERT_TRUE(h.init([&] {
        ASSERT_EQ(pcm.defineSolid(), 0);
        ASSERT_EQ(pcm.defineLiquid(), 0);
        ASSERT_EQ(pcm.defineMeltingFreezing(), 0);
    }));
    const ThSolidProp* m = thGetSolidProp(&pcm.index);
    EXPECT_EQ(m->state, TH_STATE_PCM);
    EXPECT_NEAR(m->pcm.melting[0], 25 - 5e-5, 1e-12);
    EXPECT_NEAR(m->pcm.melting[1], 25 + 5e-5, 1e-12);
    EXPECT_EQ(m->pcm.melting[2], 25.0);
    EXPECT_NEAR(m->pcm.freezing[2], 15 + 5e-5, 1e-12);
    EXPECT_EQ(h.errors(), "");

    // The least latent heat of the paraffin: the sensible heat through the freezing range,
    // 7 x 2000 / 2 + 3 x 1500 / 2 + 5 x 2000 = 19250 J/kg, would leave a zero freezing peak (a
    // vanishing specific heat there): it is refused with anything below it, and 1 J/kg more
    // gives a peak of 1 / 5 J/kg/K over the freezing range's half-width of 5 K.
    for (double latent : {19251.0, 19250.0, 19249.0}) {
        SubmodelHarness run;
        Paraffin p;
        p.latent = latent;
        int result = -1;
        ASSERT_TRUE(run.init([&] {
            p.defineSolid();
            p.defineLiquid();
            result = p.defineMeltingFreezing();
        }));
        if (latent > 19250.0) {
            EXPECT_EQ(result, 0);
            EXPECT_NEAR(thGetSolidProp(&p.index)->pcm.row[TH_SPECIFIC_HEAT][7], 0.2, 1e-9);
            EXPECT_EQ(run.errors(), "");
        } else {
            EXPECT_EQ(result, 2);
            char given[32];
            std::snprintf(given, sizeof given, "%f", latent);
            EXPECT_EQ(run.errors(), std::string("\nGiven latent heat (") + given +
                                        " J/kg) is inconsistent with melting/freezing setting. It should be higher "
                                        "than 19250.000000 J/kg to ensure a positive specific heat.\n\nError during "
                                        "melting/freezing initialization for thermal material with solid type index "
                                        "1.\n");
            EXPECT_NE(thGetSolidProp(&p.index)->state, TH_STATE_PCM);
        }
    }
}

TEST(PhaseChangeSetup, RegistrationErrors)
{
    const std::string end =
        "\nError during melting/freezing initialization for thermal material with solid type index 1.\n";
    struct Case {
        const char* name;
        double melting[3], freezing[3], latent;
        bool liquid;
        std::string message;
    };
    const Case cases[] = {
        {"no liquid",
         {20, 30, 27},
         {15, 25, 18},
         2e5,
         false,
         "\nLiquid properties should be defined before setting melting/freezing!\n\nConsider using "
         "RegisterThLiquidProps_.\n"},
        {"melting order and peaks",
         {30, 20, 35},
         {15, 25, 10},
         2e5,
         true,
         "\nMelting: minimal temperature (pure solid) (30.000000 degC) should be lower than maximal temperature (pure "
         "liquid) (20.000000 degC)!\n\nMelting: temperature for max Cp (35.000000 degC) should be lower than maximal "
         "temperature (pure liquid) (20.000000 degC)!\n\nFreezing: temperature for max Cp (10.000000 degC) should be "
         "higher than minimal temperature (pure solid) (15.000000 degC)!\n"},
        {"negative latent heat",
         {20, 30, 27},
         {15, 25, 18},
         -1,
         true,
         "\nA positive latent heat should be provided!\n"},
        {"outside the domains",
         {-60, 30, 27},
         {15, 160, 18},
         2e5,
         true,
         "\nMinimal temperature for melting should be in temperature validity domain for solid (-50.000000 .. "
         "150.000000 degC)!\n\nMaximal temperature for freezing should be in temperature validity domain for liquid "
         "(-50.000000 .. 150.000000 degC)!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        Paraffin p;
        for (int i = 0; i < 3; ++i) {
            p.melting[i] = c.melting[i];
            p.freezing[i] = c.freezing[i];
        }
        p.latent = c.latent;
        int result = 0;
        ASSERT_TRUE(h.init([&] {
            p.defineSolid();
            if (c.liquid) p.defineLiquid();
            result = p.defineMeltingFreezing();
        }));
        EXPECT_EQ(result, 2);
        EXPECT_EQ(h.errors(), c.message + end);
        EXPECT_EQ(thGetSolidProp(&p.index)->state, TH_STATE_SOLID);
    }
    // Liquid laws: an unreadable text, an empty domain.
    SubmodelHarness h;
    Paraffin p;
    ASSERT_TRUE(h.init([&] { p.defineSolid(); }));
    zyr::test::TempDir dir("th_phase");
    ASSERT_TRUE(dir.ok());
    std::string rho = "780", cp = dir.file("th_no_liquid_cp.data"), k = "0.2";
    int spline[5] = {2, 1, 1, 1, 1};
    double boundary[6] = {}, domain[2] = {-50, 150};
    EXPECT_EQ(RegisterThLiquidProps_(rho.data(), cp.data(), k.data(), spline, boundary, domain, &p.index), 2);
    EXPECT_EQ(h.errors(), "\nImpossible to open file '" + cp + "'.\n\nInvalid file \"" + cp +
                              "\" for liquid specific heat of thermal material with solid type index 1\n");
    h.clearMessages();
    cp = "2000";
    domain[1] = -50;
    EXPECT_EQ(RegisterThLiquidProps_(rho.data(), cp.data(), k.data(), spline, boundary, domain, &p.index), 2);
    EXPECT_EQ(h.errors(),
              "\nMinimal temperature should be lower than maximal temperature for liquid validity domain.\n");
    // A liquid specific heat whose integral overflows: the enthalpy spline cannot be made. The
    // message names the solid properties for either phase.
    h.clearMessages();
    cp = "1e308";
    domain[1] = 150;
    EXPECT_EQ(RegisterThLiquidProps_(rho.data(), cp.data(), k.data(), spline, boundary, domain, &p.index), 2);
    const std::string last =
        "\nCannot create solid properties for specific enthalpy of thermal material with solid type index 1\n";
    const std::string errors = h.errors();
    ASSERT_GE(errors.size(), last.size()) << errors;
    EXPECT_EQ(errors.substr(errors.size() - last.size()), last) << errors;
}

TEST(PhaseChangeSetup, SolidOnlyEvaluatorsAndMaterials)
{
    SubmodelHarness h;
    Paraffin pcm;
    int plain = 2;
    double rho = 7800, cp = 450, k = 50, tmin = -50, tmax = 500;
    ASSERT_TRUE(h.init([&] {
        pcm.defineSolid();
        pcm.defineLiquid();
        pcm.defineMeltingFreezing();
        RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &plain);
    }));
    // A material without phase change: solid values whatever the region holds, fraction 1.
    for (int region : {0, 1, 2, 3, 5, 42}) {
        double T = 40.0, value = 0.0, x = 0.0;
        h.evaluate(0, [&] {
            EXPECT_EQ(thcpti_(&region, &T, &plain, &value), 0);
            EXPECT_EQ(thsolidfraction_(&region, &T, &plain, &x), 0);
        });
        EXPECT_EQ(value, 450.0);
        EXPECT_EQ(x, 1.0);
    }
    // The solid-only evaluators on a phase-change material: a notice at the first call only.
    h.reinitialise();
    h.clearMessages();
    double T = 40.0, value = 0.0;
    h.evaluate(0, [&] { value = scpti_(&T, &pcm.index); });
    EXPECT_EQ(value, 1500.0);
    EXPECT_EQ(h.errors(),
              "\nscpti_ is used whereas material is PCM (Phase Change Material).\n\nOnly solid properties will be "
              "considered.\n\nProper handling of phase change requires using thcpti_.\n\nWarning in scpti_ at "
              "40.000000 degC for solid index 1!\n");
    h.clearMessages();
    h.evaluate(0, [&] { value = scpti_(&T, &pcm.index); });
    EXPECT_EQ(h.errors(), "");
    // The diffusivity of the liquid through the phase-aware evaluator.
    int region = TH_REGION_LIQUID;
    h.evaluate(0, [&] { EXPECT_EQ(thalpha2ti_(&region, &T, &pcm.index, &value), 0); });
    EXPECT_DOUBLE_EQ(value, 0.2 / (780.0 * 2000.0));
}

// A capacity of the paraffin heated by a constant power from the pure solid at 15 degC reaches
// the pure liquid at 30 degC after m L / P; the solid fraction goes from 1 to 0.
TEST(PhaseChangeSetup, AConstantPowerMeltsACapacityInMassTimesLatentHeatOverPower)
{
    SubmodelHarness h;
    Paraffin pcm;
    Slices s(3, 3, 0, 0, 1, 2);
    s.realPar = {2.0, 0.0, 0.0};
    s.intPar = {1, 2, 1};
    double T = 15.0, dTdt = 0, dh[4] = {250.0, 0, 0, 0}, se = 0, power = 0, mass = 0, x = 0, energy = 0;
    int n = 1;
    ASSERT_TRUE(h.init([&] {
        pcm.defineSolid();
        pcm.defineLiquid();
        pcm.defineMeltingFreezing();
        thc000in_(&n, s.rp(), s.ip(), s.is(), s.ptrStore.data(), &T, nullptr, nullptr);
    }));
    auto evaluate = [&](int flag) {
        return h.evaluate(flag, [&] {
            h.call("THC000", [&](int*) {
                thinit_energy_(&energy, &pcm.index);
                thc000_(&n, &T, &dTdt, &dh[0], &dh[1], &dh[2], &dh[3], &se, nullptr, nullptr, &power, nullptr, nullptr,
                        &mass, &x, s.rp(), s.ip(), s.is(), s.ptrStore.data());
            });
        });
    };
    const double tMelt = 2.0 * 200000.0 / 250.0;
    ASSERT_TRUE(h.integrate({&T}, {&dTdt}, evaluate, tMelt, 0.5));
    EXPECT_NEAR(T, 30.0, 1e-3);
    EXPECT_EQ(h.discontinuities.size(), 2u);  // 15 and 20 degC crossed; 30 is reached at the end
    evaluate(0);
    EXPECT_NEAR(se, 250.0 * tMelt, 1e-3 * 2.0 * 2000.0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(h.errors(), "");
    h.end([&] { thc000end_(&n, s.rp(), s.ip(), s.is(), s.ptrStore.data(), &T, nullptr, nullptr); });
}

}  // namespace
