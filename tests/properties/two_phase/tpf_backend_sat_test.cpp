// Saturation queries and solvers chosen by EoS kind: MBWR, Helmholtz and Peng-Robinson fluids
// answer the same questions consistently; a fluid without a back-end answers 0.
#include "properties/two_phase/tpf_backend_sat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

namespace {

tpf_fluid* LoadFluid(int index, int code, int* number)
{
    int idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, code, 1, &idx, &fraction, 1, 1, number), 0);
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
    // A fluid without an equation of state answers 0.
    int n = 0;
    tpf_fluid* none = LoadFluid(40, 0, &n);
    double a = 1, b = 1, d = 1;
    EXPECT_EQ(tpf_back_sat_p_v(none, 1e5, &a, &b, &d), 0.0);
    EXPECT_EQ(a + b + d, 0.0);
    int phase = 0, crossed = 1;
    EXPECT_EQ(tpf_back_v_pt(none, 1e5, 300.0, &phase, &crossed), 0.0);
    EXPECT_EQ(crossed, 0);
}
