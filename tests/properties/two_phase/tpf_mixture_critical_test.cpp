// A mixture's critical point from its traced envelope, and the flashes' two-phase test by the
// envelope. The interaction table's critical-line columns are all 0, so the set-up's estimate is
// only the constituents' critical points weighted by x (its pressure even negative).
#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "tests/support/system_fixture.h"

namespace {

// A binary by mass fractions 0.5/0.5; null when its set-up fails.
tpf_fluid* LoadBinary(int a, int b, int* n)
{
    int idx[2] = {a, b};
    double w[2] = {0.5, 0.5};
    if (tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, n) != 0) return nullptr;
    return tpf_get_fluid(InitGlobalTPF_SYSTEM(), *n);
}

const tpf_satdata* Record(const tpf_fluid* m) { return static_cast<const tpf_mix_model*>(m->mix_model)->satdata; }

// CO2/R134A at 6.5 MPa, below the envelope's critical pressure but above the estimate's, with h
// midway between the bubble and dew enthalpies: the (p, h) flash took the state as supercritical
// and iterated to 329.963 K, a root inside the dome. The second method: the mixture's saturation
// at (p, h) (333.381 K) and the lever rule between its saturated volumes.
void FlashInsideTheEnvelope(zyr::test::CurrentSystem& sys, tpf_fluid* m, int n)
{
    const tpf_satdata* sd = Record(m);
    double p = 6.5e6;
    double tb = tpf_sd_tl_p(sd, p), rb = tpf_sd_rhol_p(sd, p), td = tpf_sd_tv_p(sd, p), rd = tpf_sd_rhov_p(sd, p);
    double h = 0.5 * (tpf_h_rt_(&rb, &tb, &n) + tpf_h_rt_(&rd, &td, &n));
    double rho_v = 0, rho_l = 0, tsat = 0;
    tpf_mix_sat_ph(m, p, h - m->u_offset, &rho_v, &rho_l, &tsat);
    ASSERT_GT(rho_l, 0.0);
    EXPECT_NEAR(tsat, 333.381, 1e-3);
    double vl = 1.0 / rho_l, vv = 1.0 / rho_v;
    const double hl = tpf_u_vt_(&vl, &tsat, &n) + p * vl, hv = tpf_u_vt_(&vv, &tsat, &n) + p * vv;
    const double v_lever = vl + (h - hl) / (hv - hl) * (vv - vl);
    sys->firstCall = 1;
    int mode = 0;
    SetDisconModeAndState(&mode);
    double v = 0, t = 0, cache[4] = {0, 0, 0, 0};
    tpf_flash_ph_(&p, &h, &v, &t, cache, &n);
    EXPECT_DOUBLE_EQ(t, tsat);
    EXPECT_NEAR(v, v_lever, 1e-12 * v_lever);
}

}  // namespace

// C2H4/C7H16 had 338.73 K and -4530 kPa, CO2/R134A 325.25 K and 5.904 MPa, as critical points;
// their envelopes' are 432.15 K, 12.46 MPa and 339.35 K, 7.770 MPa. The fluid now holds the
// envelope's: a state of the mixture's own equation (p(rho_c, T_c) = p_c to the envelope's
// spline error), between the constituents' critical temperatures (both binaries are of the
// simple type whose critical line joins them), and inside the envelope's extremes. On CO2/R134A
// the (p, h) flash inside the envelope is checked as well.
TEST(TpfMixtureCritical, FluidTakesTheEnvelopesCriticalPointAndFlashesTestTheEnvelope)
{
    struct Case {
        int a, b;
        double t_c, p_c;  // K, Pa: the envelope's
    };
    for (const Case& c : {Case{27, 32, 432.15, 12.46e6}, Case{4, 12, 339.35, 7.770e6}}) {
        zyr::test::CurrentSystem sys;
        int n = 0;
        tpf_fluid* m = LoadBinary(c.a, c.b, &n);
        ASSERT_NE(m, nullptr) << c.a << "/" << c.b;
        const tpf_satdata* sd = Record(m);
        EXPECT_NEAR(m->t_crit, c.t_c, 0.01) << c.a << "/" << c.b;
        EXPECT_NEAR(1000.0 * m->p_crit, c.p_c, 1e-3 * c.p_c) << c.a << "/" << c.b;
        EXPECT_DOUBLE_EQ(m->t_crit, sd->t_crit);
        EXPECT_DOUBLE_EQ(1000.0 * m->p_crit, sd->p_crit);
        EXPECT_DOUBLE_EQ(m->rho_crit * m->molar_mass, sd->rho_crit);
        double rho = sd->rho_crit, t = sd->t_crit;
        EXPECT_NEAR(tpf_p_rt_(&rho, &t, &n), sd->p_crit, 2e-3 * sd->p_crit) << c.a << "/" << c.b;
        const double ta = m->comp[0]->t_crit, tb = m->comp[1]->t_crit;
        EXPECT_GT(m->t_crit, std::min(ta, tb));
        EXPECT_LT(m->t_crit, std::max(ta, tb));
        EXPECT_LE(m->t_crit, sd->t_top + 1e-9);
        EXPECT_LE(1000.0 * m->p_crit, sd->p_top + 1e-6);
        if (c.a == 4) {
            FlashInsideTheEnvelope(sys, m, n);
        }
    }
}
