// The damped Newton passes that settle a density from (p, T), shared by every road: the settled
// flag, the slope it reports, and the guard against an infinite quadratic correction.
#include "properties/two_phase/tpf_sat_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_types.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::properties::two_phase::SettleDensity;

// p = c rho^3: dp/dv = -3 c rho^4, d2p/dv2 = 12 c rho^5, and the root rho = (p / c)^(1/3).
struct CubeState {
    double c;
    void operator()(double rho, double& p, double& p1, double& p2) const
    {
        p = c * rho * rho * rho;
        p1 = -3.0 * c * rho * rho * rho * rho;
        p2 = 12.0 * c * rho * rho * rho * rho * rho;
    }
};

// Where dp/dv squared underflows (3e-166 squared) while the curvature term does not, the quadratic
// correction is -inf / 0: the pass takes the plain Newton step instead of a NaN one (without the
// guard the density became NaN on the first pass and stayed so).
TEST(SettleDensity, AnInfiniteQuadraticCorrectionTakesTheNewtonStep)
{
    for (double c : {1e-166, 1e-170}) {
        for (double p : {1e-150, 1e-140, 1e-160}) {
            bool settled = false;
            double dpdv = 0.0;
            int count = 0;
            const double rho = SettleDensity(p, 1.0, CubeState{c}, &settled, &dpdv, &count);
            const double exact = std::cbrt(p / c);
            EXPECT_TRUE(settled) << c << " " << p;
            EXPECT_NEAR(rho / exact, 1.0, 1e-14) << c << " " << p;
            EXPECT_LT(dpdv, 0.0);
            EXPECT_LE(count, 51);
        }
    }
}

// The ordinary case from both sides of the root, the pass count, and a start the passes cannot
// settle from within 51 passes (not settled, and so no state for any road).
TEST(SettleDensity, SettlesOnTheRootAndSaysSo)
{
    for (double start : {0.01, 0.5, 0.99, 1.01, 3.0, 100.0}) {
        bool settled = false;
        double dpdv = 1.0;
        int count = 0;
        const double rho = SettleDensity(8.0, start, CubeState{1.0}, &settled, &dpdv, &count);
        EXPECT_TRUE(settled) << start;
        EXPECT_NEAR(rho, 2.0, 2e-15 * 2.0) << start;
        EXPECT_NEAR(dpdv, -48.0, 1e-9) << start;
        EXPECT_GE(count, 1);
        EXPECT_LT(count, 51);
    }
    bool settled = true;
    int count = 0;
    SettleDensity(8.0, 1e-300, CubeState{1.0}, &settled, nullptr, &count);
    EXPECT_FALSE(settled);
    EXPECT_EQ(count, 51);
}

// A pass that would cross the pole goes halfway to it and has not settled.
TEST(SettleDensity, APassThatWouldCrossThePoleHasNotSettled)
{
    bool settled = true;
    const double rho = SettleDensity(8.0, 1.9, CubeState{1.0}, &settled, nullptr, nullptr, 1.95);
    EXPECT_LT(rho, 1.95);
    EXPECT_FALSE(settled);
}

// Every road's dilute gas: from 1e-140 Pa down p v is that of 1e-40 Pa (the ideal-gas limit, to
// 1e-9), and below about 1e-150 Pa, where dp/dv squared underflows, the ideal gas or NaN, never
// another root; for every pure fluid and code (MBWR, Peng-Robinson, Helmholtz) and a mixture.
TEST(SettleDensity, EveryRoadGivesTheDiluteGas)
{
    auto check = [](int n, tpf_fluid* f, const std::string& name) {
        for (double tf : {0.8, 1.5}) {
            double t = tf * f->t_crit, p_ref = 1e-40;
            int phase = -1, crossed = 0, count = 0;
            const double pv_ref = p_ref * tpf_v_pt_(&p_ref, &t, &phase, &crossed, &n);
            ASSERT_TRUE(std::isfinite(pv_ref) && pv_ref > 0.0) << name;
            EXPECT_NEAR(pv_ref / (f->r_specific * t), 1.0, 1e-3) << name;
            for (double p : {1e-300, 1e-200, 1e-160, 1e-150, 1e-140, 1e-120, 1e-100, 1e-80, 1e-60}) {
                double pp = p;
                for (double v : {tpf_v_pt_(&pp, &t, &phase, &crossed, &n), tpf_v_pt1_(&pp, &t, &count, &n)}) {
                    if (p < 1e-145 && std::isnan(v)) continue;
                    EXPECT_NEAR(p * v / pv_ref, 1.0, 1e-9) << name << " T " << t << " p " << p;
                }
            }
        }
    };
    const int loaded = zyr::test::ForEveryPureFluid(
        [&](zyr::test::CurrentSystem&, int n, tpf_fluid* f, const std::string& name) { check(n, f, name); });
    EXPECT_GT(loaded, 40);
    zyr::test::CurrentSystem sys;
    const int idx[2] = {2, 3};
    const double w[2] = {0.7, 0.3};
    int n = 0;
    ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &n), 0);
    tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    ASSERT_EQ(m->eos_kind, TPF_KIND_MIX);
    check(n, m, "mixture 2/3");
}

}  // namespace
