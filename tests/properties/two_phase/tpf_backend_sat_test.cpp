// Saturation queries and solvers chosen by EoS kind: MBWR, Helmholtz and Peng-Robinson fluids
// answer the same questions consistently; mixtures answer them from their bubble and dew curves;
// a fluid without a back-end answers 0.
#include "properties/two_phase/tpf_backend_sat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/mixture_equilibrium.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

tpf_fluid* LoadFluid(int index, int code, int* number, int status = 0)
{
    int idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, code, 1, &idx, &fraction, 1, 1, number), status);
    return tpf_get_fluid(InitGlobalTPF_SYSTEM(), *number);
}

}  // namespace

TEST(BackendSaturation, EveryKindAnswersConsistently)
{
    zyr::test::CurrentSystem sys;
    const int cases[][2] = {{12, 1}, {12, 3}, {12, 5}, {5, 3}, {2, 1}};
    for (const auto& c : cases) {
        int n = 0;
        tpf_fluid* f = LoadFluid(c[0], c[1], &n);
        double pc = 0, vc = 0, tc = 0;
        tpf_crit_sat_(&pc, &vc, &tc, &n);
        double t = 0.8 * tc;
        double vv = 0, vl = 0, ps = 0, rv = 0, rl = 0, ps2 = 0;
        tpf_back_sat_t_v(f, t, &vv, &vl, &ps);
        tpf_back_sat_t_rho(f, t, &rv, &rl, &ps2);
        EXPECT_EQ(ps, ps2);
        EXPECT_NEAR(rv * vv, 1.0, 1e-15);
        EXPECT_NEAR(rl * vl, 1.0, 1e-15);
        EXPECT_NEAR(tpf_back_p(f, rv, t), tpf_back_p(f, rl, t), 1e-5 * ps) << f->name << " " << c[1];
        // Back from the pressure: the temperature, and the slope by Clausius-Clapeyron.
        double tsat = 0;
        const double slope = tpf_back_sat_p_rho(f, ps, &rv, &rl, &tsat);
        EXPECT_NEAR(tsat, t, 1e-5 * t) << f->name << " " << c[1];
        double v1 = 1.0 / rv, v2 = 1.0 / rl;
        const double clapeyron = (tpf_h_vt_(&v1, &t, &n) - tpf_h_vt_(&v2, &t, &n)) / (t * (v1 - v2));
        EXPECT_NEAR(slope, clapeyron, 1e-2 * clapeyron) << f->name << " " << c[1];
        double vv2 = 0, vl2 = 0, tsat2 = 0;
        EXPECT_EQ(tpf_back_sat_p_v(f, ps, &vv2, &vl2, &tsat2), slope);
        EXPECT_NEAR(vv2 * rv, 1.0, 1e-15);
        // Inside the dome: the pressure is the saturation pressure, T the saturation T.
        double psat = 0, x = 0;
        const double vmid = 0.5 * (1.0 / rv + 1.0 / rl);
        EXPECT_NEAR(tpf_back_p2ph(f, vmid, tsat, &psat), ps, 1e-6 * ps) << f->name << " " << c[1];
        int count = -1;
        EXPECT_EQ(tpf_back_t_prho(f, ps, 1.0 / vmid, 100.0, 1, &count), tsat);
        tpf_back_x_prho(f, ps, 1.0 / vmid, &rv, &rl, &tsat2, &x);
        EXPECT_NEAR(x, 0.5, 1e-9);  // the volume midway between the phases
        // Single phase: the volume at (p, T) and the temperature back.
        int phase = -1, crossed = 0;
        const double tv = 1.1 * t;
        const double v = tpf_back_v_pt(f, ps, tv, &phase, &crossed);
        EXPECT_NEAR(tpf_back_p(f, 1.0 / v, tv), ps, 1e-9 * ps) << f->name << " " << c[1];
        EXPECT_LT(1.0 / v, rv);
        EXPECT_NEAR(tpf_back_t_prho(f, ps, 1.0 / v, tv, 1, &count), tv, 1e-8 * tv);
        // Above the critical point: no liquid.
        tpf_back_sat_tx_rho(f, 1.05 * tc, 0.0, &rv, &rl, &psat);
        EXPECT_EQ(rl, -1.0) << f->name << " " << c[1];
        tpf_back_sat_ph(f, 1.05 * pc, 0.0, &rv, &rl, &tsat);
        EXPECT_EQ(rl, -1.0) << f->name << " " << c[1];
    }
    // A fluid without an equation of state (its load refused with status 2) answers 0.
    int n = 0;
    tpf_fluid* none = LoadFluid(40, 0, &n, 2);
    double a = 1, b = 1, d = 1;
    EXPECT_EQ(tpf_back_sat_p_v(none, 1e5, &a, &b, &d), 0.0);
    EXPECT_EQ(a + b + d, 0.0);
    int phase = 0, crossed = 1;
    EXPECT_EQ(tpf_back_v_pt(none, 1e5, 300.0, &phase, &crossed), 0.0);
    EXPECT_EQ(crossed, 0);
}

// Every predefined blend built as a mixture answers the saturation queries of the entry points
// over its range with the bubble and dew points found independently from the model's
// fugacities: pressures and densities by temperature, temperatures by pressure, the saturated
// enthalpies; above the curves the liquid slot is -1.
TEST(BackendSaturation, PredefinedBlendsAgainstTheirPhaseEquilibrium)
{
    zyr::test::CurrentSystem sys;
    for (const int code : {23, 24, 25, 26, 476, 548, 552, 802}) {
        int count = 0, idx[5], n = 0;
        double w[5];
        tpf_predefined_mixture(code, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(code, 6, count, idx, w, 1, 1, &n), 0) << code;
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        double pc = 0, vc = 0, tc = 0;
        tpf_crit_sat_(&pc, &vc, &tc, &n);
        ASSERT_GT(tc, 300.0) << code;
        for (double t : {std::max(m->t_min + 20.0, 225.0), 273.15, 0.5 * (273.15 + tc - 15.0), tc - 15.0}) {
            const zyr::test::PhasePoint b = zyr::test::EquilibriumAtT(m, t, true);
            const zyr::test::PhasePoint d = zyr::test::EquilibriumAtT(m, t, false);
            ASSERT_TRUE(b.converged && d.converged) << code << " " << t;
            EXPECT_GE(b.p, d.p * (1.0 - 1e-9)) << code << " " << t;
            // By temperature: the bubble side (x = 0) and the dew side (x = 1).
            double x0 = 0.0, x1 = 1.0, rv = 0, rl = 0, ps = 0;
            tpf_sat_tx_rho_(&t, &x0, &rv, &rl, &ps, &n);
            EXPECT_NEAR(ps / b.p, 1.0, 1e-4) << code << " " << t;
            EXPECT_NEAR(rl / b.rho_feed, 1.0, 1e-4) << code << " " << t;
            tpf_sat_tx_rho_(&t, &x1, &rv, &rl, &ps, &n);
            EXPECT_NEAR(ps / d.p, 1.0, 1e-4) << code << " " << t;
            EXPECT_NEAR(rv / d.rho_feed, 1.0, 2e-4) << code << " " << t;
            // By pressure: the bubble temperature at the bubble pressure and the dew
            // temperature at the dew pressure, with the saturated densities there.
            double bubble = -0.5, dew = 1.5, rho = 0, tb = 0, td = 0, unused = 0, pb = b.p, pd = d.p;
            const double hb = tpf_h_px_(&pb, &bubble, &rho, &tb, &unused, &n);
            EXPECT_NEAR(tb, t, 2e-3) << code << " " << t;
            EXPECT_NEAR(rho / b.rho_feed, 1.0, 1e-4) << code << " " << t;
            const double hd = tpf_h_px_(&pd, &dew, &rho, &td, &unused, &n);
            EXPECT_NEAR(td, t, 2e-3) << code << " " << t;
            EXPECT_NEAR(rho / d.rho_feed, 1.0, 2e-4) << code << " " << t;
            // The saturated enthalpies at T are those of the two equilibrium states.
            double rb = b.rho_feed, rd = d.rho_feed, h_v = 0, h_l = 0;
            const double hl_ref = tpf_h_rt_(&rb, &t, &n), hv_ref = tpf_h_rt_(&rd, &t, &n);
            tpf_hsat_t_(&t, &x0, &h_v, &h_l, &n);
            EXPECT_NEAR(h_l, hl_ref, 1e-4 * (hv_ref - hl_ref)) << code << " " << t;
            EXPECT_NEAR(hb, hl_ref, 1e-4 * (hv_ref - hl_ref)) << code << " " << t;
            tpf_hsat_t_(&t, &x1, &h_v, &h_l, &n);
            EXPECT_NEAR(h_v, hv_ref, 1e-4 * (hv_ref - hl_ref)) << code << " " << t;
            EXPECT_NEAR(hd, hv_ref, 1e-4 * (hv_ref - hl_ref)) << code << " " << t;
            // The plain query at p takes the temperature midway between bubble and dew.
            double vv = 0, vl = 0, tsat = 0, rv2 = 0, rl2 = 0, tsat2 = 0;
            const double dpdt = tpf_sat_p_v_(&pb, &vv, &vl, &tsat, &n);
            EXPECT_EQ(tpf_sat_p_rho_(&pb, &rv2, &rl2, &tsat2, &n), dpdt);
            EXPECT_EQ(tsat, tsat2);
            EXPECT_NEAR(vv * rv2, 1.0, 1e-15);
            EXPECT_NEAR(vl * rl2, 1.0, 1e-15);
            double tdb = 0;
            tpf_h_px_(&pb, &dew, &rho, &tdb, &unused, &n);
            EXPECT_NEAR(tsat, 0.5 * (t + tdb), 2e-3) << code << " " << t;
        }
        // Above the curves: no liquid.
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        double t = sd->t_top + 1.0, p = 1.01 * sd->p_top, x = 0.0, rv = 0, rl = 0, ps = 0, vv = 0, vl = 0, ts = 0;
        tpf_sat_tx_rho_(&t, &x, &rv, &rl, &ps, &n);
        EXPECT_EQ(rl, -1.0) << code;
        EXPECT_EQ(ps, sd->p_top_t) << code;
        tpf_sat_p_v_(&p, &vv, &vl, &ts, &n);
        EXPECT_EQ(vl, -1.0) << code;
        EXPECT_EQ(ts, sd->t_top_p) << code;
        EXPECT_EQ(pc, sd->p_crit);
        EXPECT_EQ(tc, sd->t_crit);
        int top = 10;
        double out = 0.0;
        tpf_fluid_sat_top(&n, &top, &out);
        EXPECT_EQ(out, sd->t_top);
        top = 21;
        tpf_fluid_sat_top(&n, &top, &out);
        EXPECT_EQ(out, sd->p_top);
    }
}

// Every single-constituent fluid and equation code the database loads, from just above the
// lowest temperature of its curves to 0.9 of the way to the critical temperature: the slope
// dpsat/dT returned with the saturation state at p is the Clausius-Clapeyron slope
// (s_v - s_l)/(v_v - v_l) of the library's own phase equilibrium at Tsat, within 1e-3, from both
// queries. The slope of the vapour-pressure curve was returned before: -0.28 % for water at
// 284.37 K, -0.20 % for R134A (MBWR) at 174.9 K, -1.7 % for C3H8 at 108 K, -10 % near its triple
// point.
TEST(BackendSaturation, SaturationSlopeIsTheEquilibriumSlopeForEveryFluid)
{
    const int loaded =
        zyr::test::ForEveryPureFluid([&](zyr::test::CurrentSystem&, int n, tpf_fluid* f, const std::string& name) {
            for (double share : {1e-6, 0.01, 0.1, 0.4, 0.7, 0.9}) {
                double t = f->t_min + share * (f->t_crit - f->t_min), vv = 0, vl = 0, p = 0;
                tpf_sat_t_v_(&t, &vv, &vl, &p, &n);
                double tsat = 0, rv = 0, rl = 0;
                const double slope_v = tpf_sat_p_v_(&p, &vv, &vl, &tsat, &n);
                const double slope_rho = tpf_sat_p_rho_(&p, &rv, &rl, &tsat, &n);
                // The equilibrium at the returned Tsat.
                double ps = 0;
                tpf_sat_t_v_(&tsat, &vv, &vl, &ps, &n);
                const double ref = (tpf_s_vt_(&vv, &tsat, &n) - tpf_s_vt_(&vl, &tsat, &n)) / (vv - vl);
                EXPECT_NEAR(slope_v / ref, 1.0, 1e-3) << name << " at " << tsat << " K: " << slope_v << " for " << ref;
                EXPECT_EQ(slope_rho, slope_v) << name;
            }
        });
    EXPECT_GT(loaded, 60);
}
