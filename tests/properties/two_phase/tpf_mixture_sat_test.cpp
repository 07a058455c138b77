// Mixture saturation curves built from the phase envelope: bubble and dew pressures of the
// refrigerant blends against the published pseudo-pure equations of Lemmon (2003) (a different
// model), the critical point and the top points of the curves.
#include "properties/two_phase/tpf_mixture_sat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

namespace {

tpf_fluid* LoadBlend(int code)
{
    int count = 0, idx[5];
    double w[5];
    tpf_predefined_mixture(code, &count, idx, w);
    int entry = 0;
    EXPECT_EQ(tpf_load_fluid(code, 6, count, idx, w, 1, 1, &entry), 0) << code;
    return tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
}

}  // namespace

TEST(MixtureSaturation, BubbleAndDewPressuresOfBlends)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        int code;
        double bubble, dew;  // kPa at 273.15 K
    };
    for (const Case& c : {Case{25, 800.7, 798.1}, Case{23, 610.2, 600.3}, Case{24, 567.9, 460.7}}) {
        tpf_fluid* m = LoadBlend(c.code);
        ASSERT_NE(m->mix_model, nullptr);
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        const double pb = tpf_sd_pl_t(sd, 273.15) / 1000.0, pd = tpf_sd_pv_t(sd, 273.15) / 1000.0;
        EXPECT_NEAR(pb / c.bubble, 1.0, 0.01) << c.code;
        EXPECT_NEAR(pd / c.dew, 1.0, 0.01) << c.code;
        // The two-phase line passes through both saturated states at T.
        const double t = 273.15, rl = tpf_sd_rhol_t(sd, t), rv = tpf_sd_rhov_t(sd, t);
        EXPECT_NEAR(tpf_sd_icpt(sd, t) + tpf_sd_slope(sd, t) * rl, 1000.0 * pb, 1e-5 * 1000.0 * pb);
        EXPECT_NEAR(tpf_sd_icpt(sd, t) + tpf_sd_slope(sd, t) * rv, 1000.0 * pd, 1e-5 * 1000.0 * pd);
        // The saturated densities have the curve's pressure.
        EXPECT_NEAR(tpf_mix_p(m, rl, t) / (1000.0 * pb), 1.0, 1e-3);
        EXPECT_NEAR(tpf_mix_p(m, rv, t) / (1000.0 * pd), 1.0, 1e-3);
        // The top points: the cricondentherm is the hottest, the cricondenbar the highest pressure.
        EXPECT_GE(sd->t_top, sd->t_crit - 1e-6);
        EXPECT_GE(sd->p_top, sd->p_crit - 1e-3);
        EXPECT_GE(sd->p_top, sd->p_top_t);
        // The critical point (where the incipient phase takes the feed's composition; splines of the
        // envelope over D, hence the spline tolerances) lies on the
        // branch of its density: both branches meet there with the critical pressure and density.
        const bool on_bubble = sd->rho_crit > sd->rho_top_t;
        const double pc = on_bubble ? tpf_sd_pl_t(sd, sd->t_crit) : tpf_sd_pv_t(sd, sd->t_crit);
        const double rc = on_bubble ? tpf_sd_rhol_t(sd, sd->t_crit) : tpf_sd_rhov_t(sd, sd->t_crit);
        EXPECT_NEAR(pc / sd->p_crit, 1.0, 1e-4) << c.code;
        EXPECT_NEAR(rc / sd->rho_crit, 1.0, 5e-3) << c.code;
        EXPECT_NEAR(tpf_mix_p(m, sd->rho_crit, sd->t_crit) / sd->p_crit, 1.0, 1e-5) << c.code;
    }
}

// Every predefined blend sets up as a mixture and answers h, s and cp over its range: liquid
// states below the bubble curve, gas states beyond the dew curve, and supercritical states.
TEST(MixtureSaturation, EveryPredefinedBlendSetsUp)
{
    zyr::test::CurrentSystem sys;
    for (int code : {23, 24, 25, 26, 476, 548, 552, 802}) {
        tpf_fluid* m = LoadBlend(code);
        ASSERT_NE(m->mix_model, nullptr) << code;
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        ASSERT_GT(sd->t_crit, 250.0) << code;
        for (double t : {260.0, 300.0, sd->t_top + 30.0}) {
            const double p_gas = 0.5 * (t < sd->t_top ? tpf_sd_pv_t(sd, t) : sd->p_top);
            const double v_gas = tpf_mix_v_pt_newton(m, p_gas, t, p_gas / (m->r_specific * t));
            EXPECT_NEAR(tpf_mix_p(m, 1.0 / v_gas, t) / p_gas, 1.0, 1e-9) << code << " " << t;
            double states[2][2] = {{1.0 / v_gas, t}, {0.0, t}};
            if (t < sd->t_top) {
                states[1][0] = 1.02 * tpf_sd_rhol_t(sd, t);  // compressed liquid
            } else {
                states[1][0] = 2.0 * sd->rho_crit;
            }
            for (const auto& st : states) {
                double v = 1.0 / st[0], tt = st[1], tp = tt + 1e-3, tm = tt - 1e-3;
                int n = InitGlobalTPF_SYSTEM()->fluid_count;
                const double h = tpf_h_vt_(&v, &tt, &n), s = tpf_s_vt_(&v, &tt, &n);
                const double cp = tpf_cp_vt_(&v, &tt, &n), cv = tpf_cv_vt_(&v, &tt, &n);
                EXPECT_TRUE(std::isfinite(h) && std::isfinite(s)) << code;
                EXPECT_GT(cv, 0.0) << code << " " << tt << " " << st[0];
                EXPECT_GT(cp, cv) << code << " " << tt << " " << st[0];
                // ds/dT at constant v is cv/T.
                const double ds = (tpf_s_vt_(&v, &tp, &n) - tpf_s_vt_(&v, &tm, &n)) / 2e-3;
                EXPECT_NEAR(ds * tt / cv, 1.0, 1e-5) << code;
            }
        }
    }
}
