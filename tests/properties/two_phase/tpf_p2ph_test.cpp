// The pressure at (v, T) with the saturation pressure inside the dome, below the lowest
// temperature of the fluid's saturation curves.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

using zyr::test::CurrentSystem;

// Water vapour at 1000 m3/kg: the extrapolated saturation curves gave -424 Pa at 250 K by the
// Helmholtz equation and -0.947 Pa at 260 K by Peng-Robinson. Below the curves psat is NaN, as
// tpf_sat_t_v_ answers, and the pressure is the equation's: near R T / v for so thin a vapour
// (R = 8.314462618 / 0.018015268 J/(kg K)). Above the curves nothing changes: 300 K and
// 0.5 m3/kg lies in the dome, whose pressure is psat (3536.8 Pa by IAPWS-95 at 300 K for the
// Helmholtz row).
TEST(TpfP2ph, BelowTheSaturationCurvesThePressureIsTheEquations)
{
    CurrentSystem sys;
    const int water = 5;
    const double r_gas = 8.314462618 / 0.018015268;
    for (int code : {tpf_default_eos(water), 5}) {
        int n = 0, idx = water;
        double w = 1.0;
        ASSERT_EQ(tpf_load_fluid(water, code, 1, &idx, &w, 1, 1, &n), 0) << code;
        for (double t : {250.0, 260.0}) {
            double v = 1000.0, tt = t, psat = 0.0;
            const double p = tpf_p2ph_vt_(&psat, &v, &tt, &n);
            EXPECT_TRUE(std::isnan(psat)) << code << " " << t;
            EXPECT_EQ(p, tpf_p_vt_(&v, &tt, &n)) << code << " " << t;
            EXPECT_NEAR(p, r_gas * t / v, 1e-3 * r_gas * t / v) << code << " " << t;
            double vv = 0, vl = 0, ps = 0;
            tpf_sat_t_v_(&tt, &vv, &vl, &ps, &n);
            EXPECT_TRUE(std::isnan(ps)) << code << " " << t;
        }
        double v = 0.5, t = 300.0, psat = 0.0;
        const double p = tpf_p2ph_vt_(&psat, &v, &t, &n);
        EXPECT_EQ(p, psat) << code;
        if (code != 5) {
            EXPECT_NEAR(psat, 3536.8, 1e-3 * 3536.8);
        } else {
            EXPECT_GT(psat, 0.0);  // Peng-Robinson's water is 15 % low here
        }
    }
}
