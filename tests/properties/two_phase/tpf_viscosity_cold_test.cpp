// The liquid viscosity below the range of the correlations whose close-packed term the liquid
// reaches (R152A's own row; R236EA, R236FA, R245FA, R22 and R1234ZE through R134A's row): it
// rises as T falls, in the Andrade form ln mu = a + b / T matched in value and slope to the
// saturated liquid at the edge, where that liquid comes within 5 % of the term's pole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

int LoadDefault(int index)
{
    int entry = 0, idx = index;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, tpf_default_eos(index), 1, &idx, &w, 1, 1, &entry), 0) << index;
    return entry;
}

double LiquidAt(int n, double t)
{
    double rv = 0, rl = 0, ps = 0;
    tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
    return rl;
}

double Mu(int n, double rho, double t)
{
    double v = 1.0 / rho, unused = 0.0;
    return tpf_mu_vt_(&unused, &v, &t, &unused, &n);
}

double LnMuLiquid(int n, double t) { return std::log(Mu(n, LiquidAt(n, t), t)); }

double Pressure(int n, double rho, double t)
{
    double v = 1.0 / rho;
    return tpf_p_vt_(&v, &t, &n);
}

// The liquid density at (p, t) from the library's own p(rho, t): Newton from the saturated
// liquid with a central-difference slope, accepted only where dp/drho > 0 and p is met (Pa).
double LiquidAtPressure(int n, double p, double t)
{
    double rho = LiquidAt(n, t);
    for (int k = 0; k < 100; ++k) {
        const double h = 1e-6 * rho;
        const double slope = (Pressure(n, rho + h, t) - Pressure(n, rho - h, t)) / (2.0 * h);
        if (!(slope > 0.0)) return NAN;
        const double step = (Pressure(n, rho, t) - p) / slope;
        rho -= std::clamp(step, -0.05 * rho, 0.05 * rho);
        if (std::fabs(step) < 1e-12 * rho) break;
    }
    // Within a pascal: a liquid's pressure is rounded to some 0.1 Pa.
    return std::fabs(Pressure(n, rho, t) - p) <= 1e-6 * p + 1.0 ? rho : NAN;
}

}  // namespace

// Along the saturated liquid from the triple point to 40 K above the edge: positive and rising
// as T falls at every kelvin (R152A was held at 0.434-0.437 mPa s from 160 to 230 K, falling
// with T); below the edge ln mu is linear in 1/T, and its value and slope there are those of
// the correlation just above the edge (central differences on each side).
TEST(TpfViscosityCold, LiquidViscosityRisesAsTFallsBelowTheCorrelationsRange)
{
    zyr::test::CurrentSystem sys;
    for (const int index : {15, 16, 17, 18, 8, 21}) {
        const int n = LoadDefault(index);
        const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const double te = f->visc_edge_t;
        ASSERT_GT(te, f->t_min) << index;
        double previous = HUGE_VAL;
        for (double t = f->t_min; t < te + 40.0; t += 1.0) {
            const double mu = Mu(n, LiquidAt(n, t), t);
            EXPECT_TRUE(mu > 0.0 && mu < previous) << index << " at " << t << " K: " << mu;
            previous = mu;
        }
        // Slopes of ln mu in 1/T just below and just above the edge.
        const double h = 0.01;
        auto slope = [&](double t) {
            return (LnMuLiquid(n, t + h) - LnMuLiquid(n, t - h)) / (1.0 / (t + h) - 1.0 / (t - h));
        };
        const double below = slope(te - 1.0), above = slope(te + 0.1);
        EXPECT_NEAR(below, above, 0.02 * above) << index;
        EXPECT_NEAR(LnMuLiquid(n, te - 1e-6), LnMuLiquid(n, te + 1e-6), 1e-5) << index;
        // Linear in 1/T below the edge: three points on one line.
        const double t1 = f->t_min, t2 = 0.5 * (f->t_min + te), t3 = te - 1.0;
        const double s12 = (LnMuLiquid(n, t2) - LnMuLiquid(n, t1)) / (1.0 / t2 - 1.0 / t1);
        const double s23 = (LnMuLiquid(n, t3) - LnMuLiquid(n, t2)) / (1.0 / t3 - 1.0 / t2);
        EXPECT_NEAR(s12, s23, 1e-9 * std::fabs(s23)) << index;
    }
}

// R152A's edge written out from its correlation (Krauss et al. 1996, row 5): the close-packed
// term's pole lies at the constant reduced density X = 2.91733 (reducing density
// 5.571536714610144 mol/L, times the fluid's molar mass), so the edge is the temperature where
// the saturated liquid reaches 0.95 X, 1019.9 kg/m3 (found here by bisection on that density).
// The held liquid was 0.4349 mPa s at 214.6 K and 194.6 K; an Arrhenius fit of the correlation's
// own values at 244-295 K gives 0.55 and 0.87 mPa s there; the continuation from the edge,
// whose slope the nearing pole steepens a little, lies between 0.55 and 1.5 times those.
TEST(TpfViscosityCold, R152aEdgeIsWhereItsLiquidNearsThePole)
{
    zyr::test::CurrentSystem sys;
    const int n = LoadDefault(15);
    const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    const double rho_edge = 0.95 * 2.91733 * 5.571536714610144 * f->molar_mass;
    double lo = 200.0, hi = 300.0;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (LiquidAt(n, mid) > rho_edge ? lo : hi) = mid;
    }
    EXPECT_NEAR(f->visc_edge_t, hi, 1e-6 * hi);
    const double mu_214 = Mu(n, LiquidAt(n, 214.6), 214.6), mu_194 = Mu(n, LiquidAt(n, 194.6), 194.6);
    EXPECT_GT(mu_214, 0.55 * 0.55e-3);
    EXPECT_LT(mu_214, 1.5 * 0.55e-3);
    EXPECT_GT(mu_194, 0.55 * 0.87e-3);
    EXPECT_LT(mu_194, 1.5 * 0.87e-3);
    EXPECT_GT(mu_194, 1.5 * mu_214);
}

// Every fluid and equation the database loads whose liquid viscosity has an edge: on both sides
// of the edge at fixed pressure (the saturation pressure there up to 300 bar) the viscosity is
// one value (the saturated liquid's alone below the edge was 19 to 62 % below the compressed
// liquid just above it), and below the edge it rises with the pressure (up to 300 bar), at 1 and
// 20 K below it. The states solve the library's own p(rho, T).
TEST(TpfViscosityCold, CompressedLiquidIsContinuousAcrossTheEdgeAndRisesWithPressure)
{
    zyr::test::CurrentSystem sys;
    int edges = 0;
    zyr::test::ForEachFluidAndCode([&](int entry, tpf_fluid* f, int code) {
        const double te = f->visc_edge_t;
        if (!(te > 0.0)) return;
        ++edges;
        double rv = 0.0, rl = 0.0, ps = 0.0;
        f->slot_sat_t(f, te, 1.0, &rv, &rl, &ps);
        const double p_edge = Pressure(entry, rl, te);
        for (const double p : {1.001 * p_edge, 1e7, 2e7, 3e7}) {  // Pa
            const double below = te - 1e-4, above = te + 1e-4;
            const double r_below = LiquidAtPressure(entry, p, below), r_above = LiquidAtPressure(entry, p, above);
            ASSERT_TRUE(r_below > 0.0 && r_above > 0.0) << f->name << " code " << code << " at " << p;
            const double mu_below = Mu(entry, r_below, below), mu_above = Mu(entry, r_above, above);
            EXPECT_NEAR(mu_below / mu_above, 1.0, 1e-3)
                << f->name << " code " << code << " at " << p << " Pa: " << mu_below << " " << mu_above;
        }
        for (const double t : {te - 1.0, std::max(te - 20.0, f->t_min)}) {
            double previous = 0.0;
            for (const double p : {1e5, 5e6, 1e7, 2e7, 3e7}) {
                const double rho = LiquidAtPressure(entry, std::max(p, 1.001 * Pressure(entry, LiquidAt(entry, t), t)), t);
                ASSERT_TRUE(rho > 0.0) << f->name << " code " << code << " at " << t << " K, " << p;
                const double mu = Mu(entry, rho, t);
                EXPECT_GT(mu, previous) << f->name << " code " << code << " at " << t << " K, " << p << " Pa";
                previous = mu;
            }
        }
    });
    EXPECT_GE(edges, 6);
}
