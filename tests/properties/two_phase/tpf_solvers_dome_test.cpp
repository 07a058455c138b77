// The temperature at (p, rho) of a single-phase state, through both entries (tpf_t_prho, which
// the component update calls, and tpf_t_prho_ in mode 1, which the isentropic start calls): from
// starts far from the state, below the dome or inside it, the answer is the state's temperature,
// never a root inside the dome, a Newton iterate cut off after its passes, or NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

struct Case {
    int index, code;   // fluid and equation (1 MBWR, 3 Helmholtz)
    double p, t;       // the state: its density is the equation's at (p, t)
    double start;      // the iteration's start
    const char* before;  // what the entry gave before
};

}  // namespace

// Each state's density is found at (p, T) by the density solve and checked against p; the
// temperature found at (p, rho) must give T back to 1e-9 through both entries. The references
// are the states themselves: p(rho, T) = p is checked here, and T lies above the dome at rho.
TEST(TpfSolversDome, TemperatureAtPressureAndDensityFromFarStarts)
{
    zyr::test::CurrentSystem sys;
    const Case cases[] = {
        // Mode 1 landed inside the dome (tpf_t_prho_ had no guard).
        {12, 1, 6.084e6, 392.89, 261.93, "tpf_t_prho_ mode 1: 220.54 K, inside the dome"},
        {5, 3, 3.31e7, 679.45, 623.35, "tpf_t_prho_ mode 1: 623.35 K, inside the dome"},
        // The Newton iteration lands at 0.757 K inside the dome; 60 climbs of 5 % did not leave it.
        {1, 3, 28688963.53, 85.04482, 15.6, "tpf_t_prho: NaN"},
        // The Newton passes stop at 21, short of the root.
        {5, 3, 70163660.37, 1070.690771, 395.4, "758.61 K"},
        {5, 3, 23465781.46, 1815.162265, 339.681, "1815.125 K"},
        {12, 1, 71839345.55, 579.1356843, 226.111, "579.0847 K"},
    };
    for (const Case& c : cases) {
        int n = zyr::test::LoadPureFluid(c.index, c.code);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        double p = c.p, t = c.t, start = c.start;
        int count = 0, one = 1;
        double v = tpf_v_pt1_(&p, &t, &count, &n);
        ASSERT_NEAR(tpf_p_vt_(&v, &t, &n), p, 1e-9 * p) << c.index;
        double rho = 1.0 / v;
        EXPECT_NEAR(tpf_t_prho(f, p, rho, start), t, 1e-9 * t)
            << c.index << " code " << c.code << " at " << p << " Pa from " << start << " K (before: " << c.before << ")";
        EXPECT_NEAR(tpf_t_prho_(&p, &rho, &start, &one, &count, &n), t, 1e-9 * t)
            << c.index << " code " << c.code << " at " << p << " Pa from " << start << " K (before: " << c.before << ")";
    }
}

// A component update after a cold liquid state starts its temperature iteration from that
// state's temperature: for hydrogen it landed far inside the dome and gave T and h NaN with
// status 0 (62 of 10000 random pairs). The temperatures are the states' own (the density at
// (p, T) of the second state).
TEST(TpfSolversDome, ComponentUpdateAfterAColdLiquidState)
{
    zyr::test::CurrentSystem sys;
    InitGlobalTPF_SYSTEM()->checks_off = -1;
    int n = zyr::test::LoadPureFluid(1, 3);
    const struct {
        double p1, rho1, p2, t2;
    } cases[] = {{32290.85197, 76.97055893, 260051826.9, 629.66209}, {27023.55506, 76.76955442, 127041531.2, 355.04851}};
    for (const auto& c : cases) {
        int i = tpf_cnum_(&n), status = 0, count = 0;
        double p = c.p1, rho = c.rho1, t = 0, h = 0, x = 0, vv = 0, vl = 0, ts = 0;
        tpf_comp_state(&i, &p, &rho, &t, &h, &x, &vv, &vl, &ts, &status);
        ASSERT_LT(t, 15.0);  // the cold liquid
        double p2 = c.p2, t2 = c.t2;
        double rho2 = 1.0 / tpf_v_pt1_(&p2, &t2, &count, &n);
        tpf_comp_state(&i, &p2, &rho2, &t, &h, &x, &vv, &vl, &ts, &status);
        EXPECT_NEAR(t, t2, 1e-9 * t2) << c.p2;
        double v2 = 1.0 / rho2;
        const double h2 = tpf_h_vt_(&v2, &t2, &n);
        EXPECT_NEAR(h, h2, 1e-6 * std::fabs(h2)) << c.p2;
        EXPECT_EQ(status, 0);
    }
}
