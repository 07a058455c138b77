// The saturation state at T near the triple point, where the saturation pressure is a small
// fraction of rho_l R T and the liquid's pressure is a near-cancellation: the answer is the
// equation's phase equilibrium at every temperature of the curves' lowest part, for Helmholtz
// (R22) and MBWR (C3H8, R123, C2H6, C2H4) fluids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

// Over the lowest 30 % of each curve (4001 temperatures) the pressure returned is the equation's
// at the saturated vapour density, and the two phases have equal Gibbs energies at it
// (a + psat v, with a = u - T s, equal within 1e-7 R T). The log-density Newton steps (Helmholtz)
// and the pressure steps (MBWR) settled into a cycle of some 1e-12 above their tests at a few
// temperatures, and the one-step correction was returned: R22 25.07 Pa at 119.837753 K where the
// equilibrium has 0.9614 Pa, C3H8 88.5 Pa for 2.16e-4 at 86.1008 K, R123 259.4 for 13.43 at
// 174.245 K, C2H6 81.9 for 3.96 at 95.395 K, C2H4 630 for 131.7 at 104.430 K.
TEST(TpfSaturationTriple, LowestPartOfTheCurvesIsThePhaseEquilibrium)
{
    zyr::test::CurrentSystem sys;
    const struct {
        int index, code;
    } fluids[] = {{8, 3}, {29, 1}, {10, 1}, {47, 1}, {27, 1}};
    for (const auto& c : fluids) {
        int n = zyr::test::LoadPureFluid(c.index, c.code);
        const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const double t_low = f->t_min, t_crit = f->t_crit, r_gas = 8314.462618 / f->molar_mass;
        int bad_p = 0, bad_g = 0;
        std::string first;
        for (int k = 0; k <= 4000; ++k) {
            double t = t_low + 0.3 * (t_crit - t_low) * k / 4000.0, rv = 0, rl = 0, ps = 0;
            tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
            double vv = 1.0 / rv, vl = 1.0 / rl;
            const double pe = tpf_p_vt_(&vv, &t, &n);
            const double gv = tpf_u_vt_(&vv, &t, &n) - t * tpf_s_vt_(&vv, &t, &n) + ps * vv;
            const double gl = tpf_u_vt_(&vl, &t, &n) - t * tpf_s_vt_(&vl, &t, &n) + ps * vl;
            const bool p_ok = std::fabs(ps - pe) <= 1e-7 * pe, g_ok = std::fabs(gv - gl) <= 1e-7 * r_gas * t;
            bad_p += p_ok ? 0 : 1;
            bad_g += g_ok ? 0 : 1;
            if ((!p_ok || !g_ok) && first.empty())
                first = std::to_string(t) + " K: " + std::to_string(ps) + " Pa, p(rho_v) " + std::to_string(pe);
        }
        EXPECT_EQ(bad_p, 0) << c.index << " code " << c.code << ", first at " << first;
        EXPECT_EQ(bad_g, 0) << c.index << " code " << c.code << ", first at " << first;
    }
}

// R22 against the Maxwell condition of its equation solved in 60-digit arithmetic
// (tools/make_triple_sat_reference.py): at its triple point, at the temperature where the steps
// cycled, and above.
TEST(TpfSaturationTriple, R22AgreesWithTheMaxwellCondition)
{
    zyr::test::CurrentSystem sys;
    int n = zyr::test::LoadPureFluid(8, 3);
    const struct {
        double t, p, rho_v, rho_l;
    } rows[] = {{115.73, 3.794696733346e-01, 3.409970314277e-05, 1.721278187174e+03},
                {119.837753, 9.613857857052e-01, 8.343041745899e-05, 1.710492890046e+03},
                {130.0, 7.224873570037e+00, 5.779825910056e-04, 1.683993007794e+03}};
    for (const auto& r : rows) {
        double t = r.t, rv = 0, rl = 0, ps = 0;
        tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
        EXPECT_NEAR(ps, r.p, 1e-6 * r.p) << r.t;
        EXPECT_NEAR(rv, r.rho_v, 1e-6 * r.rho_v) << r.t;
        EXPECT_NEAR(rl, r.rho_l, 1e-7 * r.rho_l) << r.t;
    }
}
