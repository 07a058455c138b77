// The state solvers of Helmholtz fluids and the two-phase functions answered from their
// saturation records: volumes with phase tracking, temperatures from (p, rho), pressures inside
// the dome, saturation states at T and p, the two-phase heat capacity, and the glide of a
// pseudo-pure fluid loaded with its constituents; the two-phase functions of mixtures against
// bubble and dew points found independently from the fugacities.
#include "properties/two_phase/tpf_fluid_saturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "tests/properties/two_phase/flash_roads.h"
#include "tests/properties/two_phase/mixture_equilibrium.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr int kWater = 5, kR404a = 23;

tpf_fluid* LoadFluid(int index, int code, int n = 1, const int* indices = nullptr, const double* fractions = nullptr)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, code, n, indices ? indices : &idx, fractions ? fractions : &fraction, 1, 1, &entry),
              0);
    return tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
}

tpf_helm_fluid* H(tpf_fluid* f) { return static_cast<tpf_helm_fluid*>(f->helm_model); }

// The residual energy x u_v + (1 - x) u_l of a two-phase state of density rho at T, with the
// phase densities of the temperature-based curves.
double DomeResidualEnergy(tpf_helm_fluid* h, double rho, double t)
{
    const tpf_satdata* sd = h->sat;
    const double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
    const double x = (rv / rho) * (rl - rho) / (rl - rv);
    return x * tpf_helm_ures(h, rv, t) + (1.0 - x) * tpf_helm_ures(h, rl, t);
}

// A predefined blend loaded with its constituents by its Helmholtz equation.
tpf_fluid* LoadBlendWithConstituents(int code, int* entry)
{
    int count = 0, idx[5];
    double w[5];
    tpf_predefined_mixture(code, &count, idx, w);
    EXPECT_EQ(tpf_load_fluid(code, 21768, count, idx, w, 1, 1, entry), 0) << code;
    return tpf_get_fluid(InitGlobalTPF_SYSTEM(), *entry);
}

bool Warned()
{
    for (const auto& m : zyr::test::Captured())
        if (m.text == "\nWarning: saturation curve crossed  ") return true;
    return false;
}

}  // namespace

TEST(HelmholtzSolvers, VolumeFollowsThePhaseFlagByDiscontinuityMode)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* f = LoadFluid(kWater, 3);
    const double p = 1e5, liquid_t = 350.0, vapour_t = 400.0;  // Tsat(1 bar) is 372.76 K
    int free_mode = 0, reporting = 2, phase = 7, crossed = -1;
    SetDisconModeAndState(&free_mode);
    sys->firstCall = 1;
    double v = tpf_helm_v_pt(f, p, liquid_t, -9999999.0, &phase, &crossed);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(crossed, 0);
    EXPECT_NEAR(tpf_helm_p(H(f), 1.0 / v, liquid_t), p, 1e-9 * p);
    EXPECT_NEAR(1.0 / v, 973.7, 0.1);
    sys->firstCall = 0;
    // Crossing in free mode: the flag follows, the warning is printed once.
    v = tpf_helm_v_pt(f, p, vapour_t, -9999999.0, &phase, &crossed);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(crossed, 1);
    EXPECT_TRUE(Warned());
    EXPECT_NEAR(tpf_helm_p(H(f), 1.0 / v, vapour_t), p, 1e-9 * p);
    EXPECT_LT(1.0 / v, 1.0);
    zyr::test::Captured().clear();
    tpf_helm_v_pt(f, p, vapour_t + 5.0, -9999999.0, &phase, &crossed);
    EXPECT_EQ(crossed, 0);
    EXPECT_FALSE(Warned());
    // Reporting mode: the flag stays, the crossing is reported, nothing printed.
    SetDisconModeAndState(&reporting);
    const int before = GetDisconState();
    tpf_helm_v_pt(f, p, liquid_t, -9999999.0, &phase, &crossed);
    EXPECT_EQ(phase, 1);
    EXPECT_NE(GetDisconState(), before);
    EXPECT_FALSE(Warned());
    // Untracked: never a warning or a report.
    SetDisconModeAndState(&free_mode);
    int untracked = -1;
    tpf_helm_v_pt(f, p, vapour_t, -9999999.0, &untracked, &crossed);
    tpf_helm_v_pt(f, p, liquid_t, -9999999.0, &untracked, &crossed);
    EXPECT_EQ(untracked, -1);
    EXPECT_FALSE(Warned());
    // Above the top of the curves no side is crossed.
    phase = 0;
    v = tpf_helm_v_pt(f, 30e6, 700.0, -9999999.0, &phase, &crossed);
    EXPECT_EQ(crossed, 0);
    EXPECT_FALSE(Warned());
    EXPECT_NEAR(tpf_helm_p(H(f), 1.0 / v, 700.0), 30e6, 1e-9 * 30e6);
}

TEST(HelmholtzSolvers, TemperatureAndPressureInverseTheEquation)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = LoadFluid(kWater, 3);
    tpf_helm_fluid* h = H(f);
    // Single-phase states (liquid water has a density maximum: start near the answer).
    const double states[][2] = {{995.0, 320.0}, {0.5, 400.0}, {300.0, 700.0}, {830.0, 520.0}};
    for (const auto& s : states) {
        const double p = tpf_helm_p(h, s[0], s[1]);
        int count = -1;
        EXPECT_NEAR(tpf_helm_t_prho(h, p, s[0], 0.98 * s[1], &count), s[1], 1e-10 * s[1]);
        EXPECT_GT(count, 0);
        EXPECT_LE(count, 21);
        EXPECT_NEAR(tpf_helm_t_prho_sat(f, p, s[0], 0.98 * s[1], 1, &count), s[1], 1e-8 * s[1]);
        double psat = 0.0;
        EXPECT_NEAR(tpf_helm_p2ph(f, s[0], s[1], &psat), p, 1e-12 * std::fabs(p));
    }
    // Unreachable: the pass limit ends the Newton.
    int count = 0;
    tpf_helm_t_prho(h, -1e12, 1.0, 300.0, &count);
    EXPECT_EQ(count, 21);
    // Inside the dome: the saturation temperature and pressure.
    double rv = 0, rl = 0, tsat = 0;
    tpf_helm_sat_p(f, 1e5, &rv, &rl, &tsat);
    EXPECT_NEAR(tsat, 372.7559, 1e-3);
    EXPECT_EQ(tpf_helm_t_prho_sat(f, 1e5, 10.0, 300.0, 1, &count), tsat);
    EXPECT_EQ(count, 0);
    double psat = 0.0;
    EXPECT_NEAR(tpf_helm_p2ph(f, 10.0, tsat, &psat), 1e5, 1e-6 * 1e5);
    EXPECT_EQ(tpf_helm_p2ph(f, 10.0, tsat, &psat), psat);
}

TEST(HelmholtzSaturation, StatesAtTAndPAndTheirTops)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = LoadFluid(kWater, 3);
    const tpf_satdata* sd = H(f)->sat;
    const double t = 450.0;
    double rv = 0, rl = 0, p = 0, rv1 = 0, rl1 = 0, p1 = 0, pv = 0;
    // Saturated vapour and liquid densities give the corrected phase pressures.
    tpf_helm_sat_t_rho(f, t, &rv, &rl, &p);
    tpf_helm_sat_t(f, t, rv, &rv1, &rl1, &pv);
    EXPECT_NEAR(pv, tpf_helm_p(H(f), rv1, t), 1e-9 * pv);
    tpf_helm_sat_t(f, t, rl, &rv1, &rl1, &p1);
    EXPECT_NEAR(p1, tpf_helm_p(H(f), rl1, t), 1e-9 * p1);
    EXPECT_NEAR(p1, 0.932203564e6, 1e-6 * p1);
    // A pure fluid: no pressure slope inside the dome; the vapour-pressure slope in T.
    EXPECT_EQ(tpf_helm_dpdv_2ph(f, 100.0, t), 0.0);
    EXPECT_EQ(tpf_helm_dpdt_2ph(f, 100.0, t), tpf_sd_dpv_dt(sd, t));
    EXPECT_EQ(tpf_helm_dpdt_2ph(f, 100.0, 700.0), 0.0);
    // Tops: the pressure never exceeds the critical pressure; exactly at the top both
    // densities are the top density; above, the liquid density is -1.
    tpf_helm_sat_t_rho(f, sd->t_top - 1e-9, &rv, &rl, &p);
    EXPECT_LE(p, sd->p_crit);
    tpf_helm_sat_tx(f, sd->t_top, 300.0, &rv, &rl, &p);
    EXPECT_EQ(rv, sd->rho_top_t);
    EXPECT_EQ(rl, sd->rho_top_t);
    tpf_helm_sat_tx(f, sd->t_top + 1.0, 300.0, &rv, &rl, &p);
    EXPECT_EQ(rl, -1.0);
    EXPECT_EQ(p, sd->p_top_t);
    tpf_helm_sat_p(f, 1.01 * sd->p_top, &rv, &rl, &p);
    EXPECT_EQ(p, sd->t_top_p);
    EXPECT_EQ(rv, sd->rho_top_p);
    EXPECT_EQ(rl, -1.0);
    tpf_helm_sat_t_spline(f, sd->t_top, 300.0, &rv, &rl, &p);
    EXPECT_EQ(rl, -1.0);
    EXPECT_EQ(p, sd->p_top);
}

// Near the top of the curves the phases merge and the equal-area step divides by the vanishing
// gap between the curve densities: every answer stays finite, a vapour density not above the
// liquid's, and a pressure within 1 % of the top pressure, at the top itself and at distances
// from 1e-12 K to 0.1 K below it, for densities at, below and above the top density.
TEST(HelmholtzSaturation, StatesNearTheTopOfTheCurves)
{
    zyr::test::CurrentSystem sys;
    const int fluids[] = {kWater, 4, 12};  // H2O, CO2, R134A
    const double below[] = {0.0, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1};
    for (int index : fluids) {
        tpf_fluid* f = LoadFluid(index, 3);
        const tpf_satdata* sd = H(f)->sat;
        auto sane = [&](double rv, double rl, double p, const std::string& what) {
            EXPECT_TRUE(std::isfinite(rv) && std::isfinite(rl) && std::isfinite(p)) << what;
            EXPECT_GT(rv, 0.0) << what;
            EXPECT_LE(rv, rl) << what;
            EXPECT_NEAR(p, sd->p_top_t, 0.01 * sd->p_top_t) << what;
        };
        for (double d : below) {
            const double t = sd->t_top - d;
            const std::string at = "fluid " + std::to_string(index) + ", t_top - " + std::to_string(d * 1e12) + " pK";
            double rv = 0, rl = 0, p = 0;
            tpf_helm_sat_t_rho(f, t, &rv, &rl, &p);
            sane(rv, rl, p, "sat_t_rho, " + at);
            for (double rho : {0.8 * sd->rho_top_t, sd->rho_top_t, 1.2 * sd->rho_top_t}) {
                tpf_helm_sat_t(f, t, rho, &rv, &rl, &p);
                sane(rv, rl, p, "sat_t at rho " + std::to_string(rho) + ", " + at);
            }
        }
        // At the top both densities are the top density and the pressure the top pressure.
        double rv = 0, rl = 0, p = 0;
        tpf_helm_sat_t(f, sd->t_top, sd->rho_top_t, &rv, &rl, &p);
        EXPECT_NEAR(rv, sd->rho_top_t, 1e-9 * sd->rho_top_t) << index;
        EXPECT_NEAR(rl, sd->rho_top_t, 1e-9 * sd->rho_top_t) << index;
        EXPECT_NEAR(p, sd->p_top_t, 1e-9 * sd->p_top_t) << index;
    }
}

TEST(HelmholtzSaturation, TwoPhaseHeatCapacityIsTheSlopeOfTheDomeEnergy)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = LoadFluid(kWater, 3);
    tpf_helm_fluid* h = H(f);
    // The residual energy of a two-phase state of fixed density, from the curves.
    auto ures = [&](double rho, double t) { return DomeResidualEnergy(h, rho, t); };
    for (const double rho : {5.0, 100.0, 600.0})
        for (const double t : {400.0, 500.0, 600.0}) {
            const double ht = 1e-3;
            const double slope = (ures(rho, t + ht) - ures(rho, t - ht)) / (2.0 * ht);
            EXPECT_NEAR(tpf_helm_cvres_2ph(f, rho, t), slope, 1e-4 * std::fabs(slope) + 1e-3) << rho << " " << t;
        }
    EXPECT_EQ(tpf_helm_cvres_2ph(f, 300.0, 700.0), 0.0);
}

TEST(HelmholtzSaturation, PseudoPureFluidWithItsConstituentsHasAGlide)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    // R404A: R125, R143A, R134A (44/52/4 by mass) from its predefined tables.
    const int constituents[3] = {11, 14, 12};
    const double fractions[3] = {0.44, 0.52, 0.04};
    tpf_fluid* f = LoadFluid(kR404a, 21768, 3, constituents, fractions);
    ASSERT_EQ(f->n_comp, 3);
    const tpf_satdata* sd = H(f)->sat;
    EXPECT_EQ(sd->t_top, 345.27);
    EXPECT_EQ(sd->t_crit, 345.27);
    const double t = 280.0;
    const double pb = tpf_sd_pl_t(sd, t), pd = tpf_sd_pv_t(sd, t);
    ASSERT_GT(pb, pd);
    const double p = 0.5 * (pb + pd);
    int phase = 0, crossed = 0;
    const double v = tpf_helm_v_pt(f, p, t, -9999999.0, &phase, &crossed);
    EXPECT_NEAR(v, tpf_sd_slope(sd, t) / (p - tpf_sd_icpt(sd, t)), 1e-15);
    EXPECT_EQ(phase, 0);
    const double rho = 1.0 / v;
    // The two-phase slope of a multi-constituent fluid.
    EXPECT_EQ(tpf_helm_dpdv_2ph(f, rho, t), -tpf_sd_slope(sd, t) * rho * rho);
    EXPECT_EQ(tpf_helm_dpdt_2ph(f, rho, t), tpf_sd_dslope(sd, t) * rho + tpf_sd_dicpt(sd, t));
    // (p, h) inside the glide: the temperature lies between bubble and dew temperatures and
    // gives back the lever-rule enthalpy of the phases' u + p/rho at the state's pressure.
    double rv = 0, rl = 0, tb = 0, td = 0, ts = 0;
    tb = tpf_sd_tl_p(sd, p);
    td = tpf_sd_tv_p(sd, p);
    const double tm = 0.5 * (tb + td);
    const double rvm = tpf_sd_rhov_t(sd, tm), rlm = tpf_sd_rhol_t(sd, tm);
    const double rs = (p - tpf_sd_icpt(sd, tm)) / tpf_sd_slope(sd, tm);
    const double x = (rvm / rs) * (rlm - rs) / (rlm - rvm);
    const double u0 = tpf_u0(f, tm);
    const double hm =
        x * (u0 + tpf_helm_ures(H(f), rvm, tm) + p / rvm) + (1.0 - x) * (u0 + tpf_helm_ures(H(f), rlm, tm) + p / rlm);
    tpf_helm_sat_ph(f, p, hm, &rv, &rl, &ts);
    EXPECT_NEAR(ts, tm, 1e-6);
    tpf_helm_sat_ph(f, p, -1e9, &rv, &rl, &ts);
    EXPECT_EQ(ts, tb);
    tpf_helm_sat_ph(f, p, 1e9, &rv, &rl, &ts);
    EXPECT_EQ(ts, td);
    tpf_helm_sat_ph(f, 1.1 * sd->p_top, 0.0, &rv, &rl, &ts);
    EXPECT_EQ(rl, -1.0);
    EXPECT_EQ(ts, sd->t_top_p);
}

// Just below the top of R404A's pressure-based curves (3734800 Pa) the dew temperature lies
// above the top of the temperature-based ones, where the two-phase line has no slope: a state
// midway through the glide got T = NaN, and the (p, h) flash passed it on. The temperature lies
// between the bubble and dew temperatures at p (345.2649 and 345.2702 K), and so does the flash's.
TEST(HelmholtzSaturation, GlideStateJustBelowTheTopOfTheCurves)
{
    zyr::test::CurrentSystem sys;
    int n = 0;
    tpf_fluid* f = LoadBlendWithConstituents(kR404a, &n);
    const tpf_satdata* sd = H(f)->sat;
    for (const double p : {3734750.0, 3734000.0, 3730000.0}) {
        ASSERT_LT(p, sd->p_top);
        const double tb = tpf_sd_tl_p(sd, p), td = tpf_sd_tv_p(sd, p);
        const double rb = tpf_sd_rhol_p(sd, p), rd = tpf_sd_rhov_p(sd, p);
        const double hb = tpf_u0(f, tb) + tpf_helm_ures(H(f), rb, tb) + p / rb;
        const double hd = tpf_u0(f, td) + tpf_helm_ures(H(f), rd, td) + p / rd;
        for (const double share : {0.25, 0.5, 0.75}) {
            const std::string at = std::to_string(p) + " Pa, " + std::to_string(share);
            double rv = 0, rl = 0, t = 0, h = hb + share * (hd - hb);
            tpf_helm_sat_ph(f, p, h, &rv, &rl, &t);
            EXPECT_GE(t, std::min(tb, td)) << at;
            EXPECT_LE(t, std::max(tb, td)) << at;
            EXPECT_TRUE(std::isfinite(rv) && std::isfinite(rl)) << at;
            double pp = p, hh = h + f->u_offset, v = 0, tf = 0, cache[4] = {0, 0, 0, 0};
            sys->firstCall = 1;
            tpf_flash_ph_(&pp, &hh, &v, &tf, cache, &n);
            sys->firstCall = 0;
            EXPECT_GE(tf, std::min(tb, td)) << at;
            EXPECT_LE(tf, std::max(tb, td)) << at;
            EXPECT_TRUE(std::isfinite(v) && v > 0.0) << at;
        }
    }
}

// The two-phase residual cv of R407C loaded with its constituents near the top of its curves
// follows the T-slope of the dome's residual energy x u_v + (1 - x) u_l (phase densities from the
// temperature-based curves): 0.18 K under the top at 511.19 kg/m3 the two pressure-based phase
// densities collapsed onto one, and cv came out as 7e18 J/(kg K).
TEST(HelmholtzSaturation, TwoPhaseHeatCapacityNearTheTopOfAGlide)
{
    zyr::test::CurrentSystem sys;
    int n = 0;
    tpf_fluid* f = LoadBlendWithConstituents(24, &n);  // R407C
    tpf_helm_fluid* h = H(f);
    const tpf_satdata* sd = h->sat;
    auto ures = [&](double rho, double t) { return DomeResidualEnergy(h, rho, t); };
    // The state of the fault, and states a quarter, half and three quarters across the dome.
    struct State {
        double below, rho;
    };
    std::vector<State> states = {{0.18, 511.19}};
    for (const double below : {0.3, 0.18, 0.1})
        for (const double share : {0.25, 0.5, 0.75}) {
            const double t = sd->t_top - below, rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
            states.push_back({below, rv + share * (rl - rv)});
        }
    for (const auto& [below, rho] : states) {
        const double t = sd->t_top - below;
        ASSERT_LT(tpf_sd_rhov_t(sd, t), rho);
        ASSERT_GT(tpf_sd_rhol_t(sd, t), rho);
        const double ht = 1e-4;
        const double slope = (ures(rho, t + ht) - ures(rho, t - ht)) / (2.0 * ht);
        const double cv = tpf_helm_cvres_2ph(f, rho, t);
        // The pressure-based phase densities that place the state differ from the temperature-
        // based ones by several per cent this close to the top, which moves cv by up to 40 %.
        EXPECT_NEAR(cv, slope, 0.5 * std::fabs(slope)) << below << " K below the top, " << rho;
    }
}

// ---- mixtures ---------------------------------------------------------------------------------

namespace {

tpf_fluid* LoadBlend(int code)
{
    int count = 0, idx[5];
    double w[5];
    tpf_predefined_mixture(code, &count, idx, w);
    return LoadFluid(code, 6, count, idx, w);
}

const tpf_satdata* MixSat(const tpf_fluid* m) { return static_cast<tpf_mix_model*>(m->mix_model)->satdata; }

}  // namespace

// The dome pressure of R407C (7 K glide) runs from the dew point to the bubble point found
// independently from the fugacities, rises with the density, and its derivatives are those of
// the two-phase line; outside the dome and above the curves the equation of state answers.
TEST(MixtureTwoPhase, DomePressureBetweenTheEquilibriumStates)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* m = LoadBlend(24);
    const tpf_satdata* sd = MixSat(m);
    for (const double t : {230.0, 273.15, 320.0, sd->t_crit - 15.0}) {
        const zyr::test::PhasePoint b = zyr::test::EquilibriumAtT(m, t, true),
                                    d = zyr::test::EquilibriumAtT(m, t, false);
        ASSERT_TRUE(b.converged && d.converged) << t;
        double pd = 0.0;
        EXPECT_NEAR(tpf_mix_p2ph(m, t, b.rho_feed * (1.0 - 1e-9), &pd), b.p, 2e-5 * b.p) << t;
        EXPECT_NEAR(tpf_mix_p2ph(m, t, d.rho_feed * (1.0 + 1e-9), &pd), d.p, 2e-5 * d.p) << t;
        // Single-phase on either side: the equation of state, with the curve's pressure stored.
        for (const double rho : {0.5 * d.rho_feed, 1.02 * b.rho_feed}) {
            EXPECT_EQ(tpf_mix_p2ph(m, t, rho, &pd), tpf_mix_p(m, rho, t));
            EXPECT_NEAR(pd, rho > b.rho_feed ? b.p : d.p, 2e-5 * b.p);
        }
        double last = d.p;
        for (const double f : {0.1, 0.4, 0.7, 0.95}) {
            const double rho = 1.0 / (1.0 / d.rho_feed + f * (1.0 / b.rho_feed - 1.0 / d.rho_feed));
            const double p = tpf_mix_p2ph(m, t, rho, &pd);
            EXPECT_EQ(p, pd);
            EXPECT_GT(p, last) << t << " " << f;
            last = p;
            // Derivatives against differences of the dome pressure.
            const double hv = 1e-6 / rho, ht = 1e-3;
            const double dpdv =
                (tpf_mix_p2ph(m, t, 1.0 / (1.0 / rho + hv), &pd) - tpf_mix_p2ph(m, t, 1.0 / (1.0 / rho - hv), &pd)) /
                (2.0 * hv);
            EXPECT_NEAR(tpf_mix_dpdv_2ph(m, rho, t), dpdv, 1e-5 * std::fabs(dpdv)) << t << " " << f;
            const double dpdt = (tpf_mix_p2ph(m, t + ht, rho, &pd) - tpf_mix_p2ph(m, t - ht, rho, &pd)) / (2.0 * ht);
            EXPECT_NEAR(tpf_mix_dpdt_2ph(m, rho, t), dpdt, 1e-5 * std::fabs(dpdt)) << t << " " << f;
        }
        EXPECT_LT(last, b.p);
    }
    // Above the curves: no dome.
    double pd = 0.0;
    const double t = sd->t_top + 5.0;
    EXPECT_EQ(tpf_mix_p2ph(m, t, 400.0, &pd), tpf_mix_p(m, 400.0, t));
    EXPECT_EQ(pd, sd->p_top_t);
    EXPECT_EQ(tpf_mix_dpdt_2ph(m, 400.0, t), 0.0);
    EXPECT_EQ(tpf_mix_dpdv_2ph(m, 400.0, t), 0.0);
    double cv = -1.0;
    tpf_mix_cvres_2ph(m, t, 400.0, &cv);
    EXPECT_EQ(cv, 0.0);
}

// The residual cv of a two-phase state is the T-slope at constant density of the residual energy
// x u_v + (1 - x) u_l. The phase densities at T come from the pressure-based curves and their
// T-derivatives from the temperature-based ones: for the near-azeotropes R507A and R410A the two
// agree and the slope is met closely; across the glide of R407C within the few per cent by which
// the two sets of curves differ.
TEST(MixtureTwoPhase, TwoPhaseHeatCapacityIsTheSlopeOfTheDomeEnergy)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        int code;
        double tol;
    };
    for (const Case c : {Case{26, 2e-3}, Case{25, 2e-3}, Case{24, 0.08}}) {
        tpf_fluid* m = LoadBlend(c.code);
        const tpf_satdata* sd = MixSat(m);
        auto ures = [&](double rho, double t) {
            double rv = 0.0, rl = 0.0, p = 0.0;
            tpf_sd_state_trho(sd, t, rho, &rv, &rl, &p);
            const double x = (rv / rho) * (rl - rho) / (rl - rv);
            return x * tpf_mix_ures(m, rv, t) + (1.0 - x) * tpf_mix_ures(m, rl, t);
        };
        for (const double t : {250.0, 300.0, sd->t_crit - 15.0})
            for (const double rho : {100.0, 300.0, 700.0}) {
                const double ht = 1e-3;
                const double slope = (ures(rho, t + ht) - ures(rho, t - ht)) / (2.0 * ht);
                double cv = 0.0;
                tpf_mix_cvres_2ph(m, t, rho, &cv);
                EXPECT_NEAR(cv, slope, c.tol * std::fabs(slope)) << c.code << " " << t << " " << rho;
            }
    }
}

// The saturation state at (p, h) across the glide of R407C: below the bubble enthalpy the bubble
// point, above the dew enthalpy the dew point, in between the temperature whose lever-rule
// enthalpy on the two-phase line is h, each phase's enthalpy u + p/rho at the state's pressure p
// (as at the bubble and dew points); at or above the top pressure the top point.
TEST(MixtureTwoPhase, SaturationAtPressureAndEnthalpy)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* m = LoadBlend(24);
    const tpf_satdata* sd = MixSat(m);
    for (const double p : {2e5, 1e6, 3e6}) {
        const double tb = tpf_sd_tl_p(sd, p), td = tpf_sd_tv_p(sd, p);
        ASSERT_GT(td, tb + 2.0) << p;
        // Lever-rule enthalpy of the state on the line at (p, T).
        auto h_at = [&](double t) {
            const double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
            const double rs = (p - tpf_sd_icpt(sd, t)) / tpf_sd_slope(sd, t);
            const double x = (rv / rs) * (rl - rs) / (rl - rv);
            const double u0 = tpf_u0_mix(m, t);
            return x * (u0 + tpf_mix_ures(m, rv, t) + p / rv) + (1.0 - x) * (u0 + tpf_mix_ures(m, rl, t) + p / rl);
        };
        const double hb = tpf_u0_mix(m, tb) + tpf_mix_ures(m, tpf_sd_rhol_p(sd, p), tb) + p / tpf_sd_rhol_p(sd, p);
        const double hd = tpf_u0_mix(m, td) + tpf_mix_ures(m, tpf_sd_rhov_p(sd, p), td) + p / tpf_sd_rhov_p(sd, p);
        double rv = 0.0, rl = 0.0, t = 0.0;
        for (const double f : {0.2, 0.5, 0.8}) {
            const double h = hb + f * (hd - hb);
            tpf_mix_sat_ph(m, p, h, &rv, &rl, &t);
            EXPECT_GT(t, tb) << p << " " << f;
            EXPECT_LT(t, td) << p << " " << f;
            EXPECT_NEAR(h_at(t), h, 1e-9 * std::fabs(hd - hb)) << p << " " << f;
            EXPECT_EQ(rv, tpf_sd_rhov_t(sd, t));
            EXPECT_EQ(rl, tpf_sd_rhol_t(sd, t));
        }
        tpf_mix_sat_ph(m, p, hb - 1000.0, &rv, &rl, &t);
        EXPECT_EQ(t, tb);
        tpf_mix_sat_ph(m, p, hd + 1000.0, &rv, &rl, &t);
        EXPECT_EQ(t, td);
    }
    double rv = 0.0, rl = 0.0, t = 0.0;
    tpf_mix_sat_ph(m, sd->p_top, 0.0, &rv, &rl, &t);
    EXPECT_EQ(t, sd->t_top_p);
    EXPECT_EQ(rv, sd->rho_top_p);
    EXPECT_EQ(rl, -1.0);
    // The fluid's saturation slot answers the state at (T, rho) of the record.
    ASSERT_NE(m->slot_sat_t, nullptr);
    double ps = 0.0, ps2 = 0.0, rv2 = 0.0, rl2 = 0.0;
    EXPECT_EQ(m->slot_sat_t(m, 280.0, 500.0, &rv, &rl, &ps), rv);
    tpf_sd_state_trho(sd, 280.0, 500.0, &rv2, &rl2, &ps2);
    EXPECT_EQ(rv, rv2);
    EXPECT_EQ(rl, rl2);
    EXPECT_EQ(ps, ps2);
}

// A two-phase state of given vapour fraction at p, flashed back from its enthalpy, has that
// vapour fraction again: exactly up to the spline tolerances for the near-azeotrope R507A; across
// the glide of R407C within the difference between the saturated densities at p (which place
// the state) and at the two-phase temperature (which measure its vapour fraction).
TEST(MixtureTwoPhase, FlashedStateKeepsItsVapourFraction)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        int code;
        double tol;
    };
    for (const Case c : {Case{26, 5e-4}, Case{24, 0.02}}) {
        tpf_fluid* m = LoadBlend(c.code);
        int n = InitGlobalTPF_SYSTEM()->fluid_count;
        const tpf_satdata* sd = MixSat(m);
        for (double p : {3e5, 1e6, 3e6})
            for (double x : {0.1, 0.5, 0.9}) {
                double rho = 0, tsat = 0, unused = 0, v = 0, t = 0, cache[4] = {0, 0, 0, 0};
                double h = tpf_h_px_(&p, &x, &rho, &tsat, &unused, &n);
                sys->firstCall = 1;
                tpf_flash_ph_(&p, &h, &v, &t, cache, &n);
                // Between the ends of the two-phase line at p, the (p, x) road's bubble and dew
                // states: for R507A the line's dew end lies above the pressure curves' dew temperature.
                double r = 0.0, t_b = 0.0, t_d = 0.0;
                tpf_sd_state_px(sd, p, 0.0, &r, &r, &t_b);
                tpf_sd_state_px(sd, p, 1.0, &r, &r, &t_d);
                EXPECT_GE(t, std::min(t_b, t_d)) << c.code << " " << p << " " << x;
                EXPECT_LE(t, std::max(t_b, t_d)) << c.code << " " << p << " " << x;
                double rv = 0, rl = 0, t2 = 0, x2 = 0;
                tpf_x_prho(m, p, 1.0 / v, &rv, &rl, &t2, &x2);
                EXPECT_NEAR(x2, x, c.tol) << c.code << " " << p << " " << x;
                EXPECT_NEAR(t2, t, 1e-3) << c.code << " " << p << " " << x;
            }
    }
}

// Every blend, by its Helmholtz equation with constituents and as a mixture, and a user binary:
// the two-phase residual cv at (T, rho) is the T-slope at constant rho of the residual energy
// x u_v + (1 - x) u_l whose phase densities come from the (T, rho) evaluator (the two-phase
// energy's own), across the dome from near the dew line to near the bubble line. The densities'
// T-derivatives came from the temperature-based curves: R407C at 320 K, 101.865 kg/m3 gave 3958.96
// for 3925.82 J/(kg K), R507A at 340 K 2829.16 for 2770.15.
TEST(TwoPhaseHeatCapacity, BlendsFollowTheirOwnDomeEnergy)
{
    zyr::test::CurrentSystem sys;
    struct Fluid {
        tpf_fluid* f;
        bool mixture;
        int code;
    };
    std::vector<Fluid> fluids;
    for (const int code : {23, 24, 25, 26}) {
        int n = 0;
        fluids.push_back({LoadBlendWithConstituents(code, &n), false, code});
        fluids.push_back({LoadBlend(code), true, code});
    }
    const int pair[2] = {9, 11};
    const double w[2] = {0.5, 0.5};
    fluids.push_back({LoadFluid(1521, 6, 2, pair, w), true, 1521});
    int states = 0;
    for (const Fluid& c : fluids) {
        tpf_fluid* f = c.f;
        const tpf_satdata* sd = c.mixture ? MixSat(f) : H(f)->sat;
        auto dome = [&](double rho, double t, double* rv, double* rl) {
            double p = 0.0;
            if (c.mixture)
                tpf_sat_t_mix(f, t, rho, rv, rl, &p);
            else
                tpf_helm_sat_t(f, t, rho, rv, rl, &p);
        };
        auto ures = [&](double rho, double t) {
            double rv = 0.0, rl = 0.0;
            dome(rho, t, &rv, &rl);
            const double x = (rv / rho) * (rl - rho) / (rl - rv);
            return x * tpf_back_ures(f, rv, t) + (1.0 - x) * tpf_back_ures(f, rl, t);
        };
        const double t_low = std::max(sd->t_low, 200.0);
        for (const double share : {0.2, 0.5, 0.8, 0.95}) {
            const double t = t_low + share * (sd->t_top - 3.0 - t_low);
            const double rvt = tpf_sd_rhov_t(sd, t), rlt = tpf_sd_rhol_t(sd, t);
            for (const double y : {0.02, 0.3, 0.7, 0.98}) {
                const double rho = rvt + y * (rlt - rvt);
                double rv = 0.0, rl = 0.0;
                dome(rho, t, &rv, &rl);
                if (!(rv < rho && rho < rl)) continue;
                ++states;
                const double ht = 1e-3;
                const double slope = (ures(rho, t + ht) - ures(rho, t - ht)) / (2.0 * ht);
                double cv = 0.0;
                if (c.mixture)
                    tpf_mix_cvres_2ph(f, t, rho, &cv);
                else
                    cv = tpf_helm_cvres_2ph(f, rho, t);
                EXPECT_NEAR(cv, slope, 1e-5 * std::fabs(slope) + 1e-2)
                    << c.code << (c.mixture ? " mixture " : " Helmholtz ") << t << " K " << rho;
            }
        }
    }
    EXPECT_GT(states, 100);
}

namespace {

// The predefined blends with a glide, as mixtures and (where they have one) by their own equation
// with constituents.
struct GlideBlend {
    int code, eos;
};
constexpr GlideBlend kGlideBlends[] = {{802, 6}, {476, 6}, {24, 6},     {23, 6},     {25, 6},     {26, 6},
                                       {548, 6}, {552, 6}, {23, 21768}, {24, 21768}, {25, 21768}, {26, 21768}};

// Loads a blend; its entry, and *sd its curves (null where it does not load).
int LoadGlideBlend(GlideBlend b, const tpf_satdata** sd)
{
    int count = 0, idx[5], n = 0;
    double w[5];
    tpf_predefined_mixture(b.code, &count, idx, w);
    *sd = tpf_load_fluid(b.code, b.eos, count, idx, w, 1, 1, &n) == 0
              ? tpf_back_satdata(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n))
              : nullptr;
    return n;
}

}  // namespace

// A two-phase state inside the glide of every predefined blend, as a mixture and (where it has
// them) by its Helmholtz equation with constituents: at p, the temperature whose two-phase line
// density has the vapour fraction x is found here by bisection on the curves; its volume is that
// density and its h and s are the lever rule of u + p/rho and s over the phases at that T. The
// four flashes (plain and _jac, from (p, h) and from (p, s)) give the state back over the whole
// glide, at pressures from below 1 bar to near the top of the curves. The (p, h) flash stopped
// after twelve Newton steps whose slope left out cv0: R455A at 1 bar and x = 0.001 came back at
// 223.840 K for 224.181 K (v +56 %), R454C 0.136 K low, R407C 0.0136 K low.
TEST(MixtureTwoPhase, GlideStatesComeBackFromEnthalpyAndEntropy)
{
    zyr::test::CurrentSystem sys;
    int states = 0;
    for (const GlideBlend b : kGlideBlends) {
        const tpf_satdata* sd = nullptr;
        int n = LoadGlideBlend(b, &sd);
        ASSERT_NE(sd, nullptr) << b.code << " eos " << b.eos;
        for (const double p_share : {0.0, 0.02, 0.1, 0.3, 0.6, 0.9}) {
            double p = p_share == 0.0 ? std::max(1e5, 2.0 * sd->p_low) : p_share * sd->p_top;
            if (!(p > 2.0 * sd->p_low)) continue;
            const double tb = tpf_sd_tl_p(sd, p), td = tpf_sd_tv_p(sd, p);
            auto fraction = [&](double t) {
                const double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
                const double rs = (p - tpf_sd_icpt(sd, t)) / tpf_sd_slope(sd, t);
                return (rv / rs) * (rl - rs) / (rl - rv);
            };
            for (const double x : {1e-4, 1e-3, 0.01, 0.05, 0.3, 0.7, 0.99}) {
                if (!(fraction(tb) < x && x < fraction(td))) continue;
                double lo = tb, hi = td;
                for (int k = 0; k < 200; ++k) {
                    const double mid = 0.5 * (lo + hi);
                    (fraction(mid) < x ? lo : hi) = mid;
                }
                double t = 0.5 * (lo + hi);
                double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
                const double v = tpf_sd_slope(sd, t) / (p - tpf_sd_icpt(sd, t));
                const double xs = fraction(t);
                const double hl = tpf_u_rt_(&rl, &t, &n) + p / rl, hv = tpf_u_rt_(&rv, &t, &n) + p / rv;
                const double sl = tpf_s_rt_(&rl, &t, &n), sv = tpf_s_rt_(&rv, &t, &n);
                const double h = hl + xs * (hv - hl), s = sl + xs * (sv - sl);
                ++states;
                for (int which = 0; which < 4; ++which) {
                    const auto [vo, to] = zyr::test::FlashByRoad(sys, which, p, h, s, n);
                    EXPECT_NEAR(to, t, 1e-9 * t)
                        << b.code << " eos " << b.eos << " at " << p << " Pa, x " << x << ", flash " << which;
                    EXPECT_NEAR(vo / v, 1.0, 1e-8)
                        << b.code << " eos " << b.eos << " at " << p << " Pa, x " << x << ", flash " << which;
                }
            }
        }
    }
    EXPECT_GT(states, 300);
}

// States at fixed shares of the glide's temperature span of every predefined blend (as a mixture
// and, where it has one, by its own equation with constituents), built from the curves at T: the
// two-phase line's density and the lever rule of u + p/rho and s over the phases at T. The four
// flashes give each back. Near an azeotrope the line's vapour fraction is not monotone at the ends
// of the glide (R507A at 111 kPa: -0.105 at the dew temperature), which the earlier table skips;
// the (p, h) flash there came back at the dew temperature (0.38 mK, v 1.7e-4 off at x 0.0098) and
// the (p, s) flash met the state at the glide's midpoint only through its midpoint fallback.
TEST(MixtureTwoPhase, StatesAcrossANarrowGlideComeBack)
{
    zyr::test::CurrentSystem sys;
    int states = 0;
    for (const GlideBlend b : kGlideBlends) {
        const tpf_satdata* sd = nullptr;
        int n = LoadGlideBlend(b, &sd);
        ASSERT_NE(sd, nullptr) << b.code << " eos " << b.eos;
        for (const double p_share : {0.03, 0.1, 0.5}) {
            const double p = p_share * sd->p_top;
            const double tb = tpf_sd_tl_p(sd, p), td = tpf_sd_tv_p(sd, p);
            for (const double share : {0.2, 0.4, 0.5, 0.6, 0.8}) {
                double t = tb + share * (td - tb);
                double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
                const double rs = (p - tpf_sd_icpt(sd, t)) / tpf_sd_slope(sd, t);
                const double x = (rv / rs) * (rl - rs) / (rl - rv);
                if (!(x > 0.0 && x < 1.0)) continue;
                const double hl = tpf_u_rt_(&rl, &t, &n) + p / rl, hv = tpf_u_rt_(&rv, &t, &n) + p / rv;
                const double sl = tpf_s_rt_(&rl, &t, &n), sv = tpf_s_rt_(&rv, &t, &n);
                ++states;
                for (int which = 0; which < 4; ++which) {
                    const auto [vo, to] =
                        zyr::test::FlashByRoad(sys, which, p, hl + x * (hv - hl), sl + x * (sv - sl), n);
                    EXPECT_NEAR(to, t, 1e-9 * t)
                        << b.code << " eos " << b.eos << " at " << p << " Pa, share " << share << ", flash " << which;
                    EXPECT_NEAR(vo * rs, 1.0, 1e-8)
                        << b.code << " eos " << b.eos << " at " << p << " Pa, share " << share << ", flash " << which;
                }
            }
        }
    }
    EXPECT_GT(states, 150);
}
