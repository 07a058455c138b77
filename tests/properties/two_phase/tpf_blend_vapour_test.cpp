// Blends loaded by their Helmholtz equation with constituents, below the lowest pressure of their
// pressure-based saturation curves: the side of a state comes from the bubble and dew pressures at
// T, not from the extrapolated pressure-based curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

using zyr::test::CurrentSystem;

// R407C at 205 K and 8082.57 Pa, half its dew pressure, gave the liquid root 1453.97 kg/m3 for
// the vapour's 0.411123 (65 of 305 such vapour states of R407C, 21 of R404A, 17 of R507A, 7 of
// R410A). Every state below is a vapour below the dew pressure at its T: its density is the
// equation's root for p, below the saturated-vapour density, and close to the ideal gas's
// (p M / (R T), R = 8.314462618 J/(mol K); the states lie below 50 kPa, where Z > 0.97). A
// liquid above its bubble pressure keeps the liquid root.
TEST(TpfBlendBelowPressureTable, VapourStatesTakeTheDewSideRoot)
{
    CurrentSystem sys;
    int bad = 0, checked = 0;
    for (int code : {23, 24, 25, 26}) {  // R404A, R407C, R410A, R507A
        int count = 0, idx[5];
        double w[5];
        tpf_predefined_mixture(code, &count, idx, w);
        int n = 0;
        ASSERT_EQ(tpf_load_fluid(code, 21768, count, idx, w, 1, 1, &n), 0) << code;
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const tpf_satdata* sd = static_cast<tpf_helm_fluid*>(f->helm_model)->sat;
        const double molar_mass = f->molar_mass / 1000.0;
        for (double t = sd->t_low; t <= sd->t_low + 60.0; t += 2.5) {
            const double pd = tpf_sd_pv_t(sd, t);
            for (double share : {0.2, 0.5, 0.9}) {
                double p = share * pd, tt = t;
                if (!(p < sd->p_low)) continue;
                ++checked;
                const double rho_ideal = p * molar_mass / (8.314462618 * t);
                int phase = -1, crossed = 0, cnt = 0;
                const double rho_tracked = 1.0 / tpf_v_pt_(&p, &tt, &phase, &crossed, &n);
                const double rho_plain = 1.0 / tpf_v_pt1_(&p, &tt, &cnt, &n);
                for (double rho : {rho_tracked, rho_plain}) {
                    double r = rho;
                    const bool ok = std::fabs(rho / rho_ideal - 1.0) < 0.03 && rho < tpf_sd_rhov_t(sd, t) &&
                                    std::fabs(tpf_p_rt_(&r, &tt, &n) / p - 1.0) < 1e-9;
                    if (!ok && ++bad <= 50)
                        ADD_FAILURE() << "blend " << code << " at " << t << " K, " << p << " Pa: rho " << rho
                                      << " for about " << rho_ideal << (rho == rho_tracked ? " (tracked)" : " (plain)");
                }
            }
            // A liquid above the bubble pressure at T, still below the pressure table: the
            // compressed-liquid root, denser than the saturated liquid.
            double p = 1.5 * tpf_sd_pl_t(sd, t), tt = t;
            if (p < sd->p_low) {
                ++checked;
                int phase = -1, crossed = 0, cnt = 0;
                const double rho_tracked = 1.0 / tpf_v_pt_(&p, &tt, &phase, &crossed, &n);
                const double rho_plain = 1.0 / tpf_v_pt1_(&p, &tt, &cnt, &n);
                for (double rho : {rho_tracked, rho_plain}) {
                    double r = rho;
                    const bool ok = rho > tpf_sd_rhol_t(sd, t) && std::fabs(tpf_p_rt_(&r, &tt, &n) / p - 1.0) < 1e-9;
                    if (!ok && ++bad <= 50)
                        ADD_FAILURE() << "blend " << code << " liquid at " << t << " K, " << p << " Pa: rho " << rho;
                }
            }
        }
    }
    EXPECT_GT(checked, 40);
    EXPECT_EQ(bad, 0);
}
