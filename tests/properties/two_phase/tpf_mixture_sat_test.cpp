// Mixture saturation curves built from the phase envelope: bubble and dew pressures of the
// refrigerant blends against the published pseudo-pure equations of Lemmon (2003) (a different
// model), the critical point and the top points of the curves.
#include "properties/two_phase/tpf_mixture_sat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_database.h"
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
    }
}
