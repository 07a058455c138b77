// Where the flashes start when their cache holds no state: a cache still zero (as callers
// initialise it) in the discontinuity modes that do not test the cache against the request.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

using zyr::test::LoadPureFluid;
using zyr::test::SetDisconMode;

}  // namespace

// R134A liquid at 1 MPa, 300 K (v = 0.000832273 m3/kg by the Helmholtz row) and vapour at
// 0.2 MPa, 300 K, by its Helmholtz, Peng-Robinson and MBWR rows: with the cache at zero after the first call
// of the run, modes 1 and 2 started the Newton iteration at (v, T) = (0, 0) and all four flashes
// answered T = NaN. A cache that holds no state is a restart, as on the first call.
TEST(TpfFlashStart, ZeroCacheInTheLockedModesRestarts)
{
    CurrentSystem sys;
    struct Case {
        int code;
        double p, t;
    };
    const Case cases[] = {{5, 1e6, 300.0}, {5, 2e5, 300.0}, {1, 1e6, 300.0}, {1, 2e5, 300.0}, {3, 1e6, 300.0}, {5, 6e6, 420.0}};
    for (const Case& c : cases) {
        int n = LoadPureFluid(12, c.code);
        double p = c.p, t = c.t;
        int count = 0;
        double v = tpf_v_pt1_(&p, &t, &count, &n);
        if (c.code == 3 && c.p == 1e6) {
            EXPECT_NEAR(v, 0.000832273, 1e-9);
        }
        double h = tpf_h_vt_(&v, &t, &n), s = tpf_s_vt_(&v, &t, &n);
        sys->firstCall = 0;
        for (int mode : {1, 2}) {
            SetDisconMode(mode);
            for (int which = 0; which < 4; ++which) {
                double cache[4] = {0, 0, 0, 0}, start[2] = {0, 0}, vo = NAN, to = NAN;
                int status[2] = {0, 0};
                switch (which) {
                case 0: tpf_flash_ph_(&p, &h, &vo, &to, cache, &n); break;
                case 1: tpf_flash_ps_(&p, &s, &vo, &to, cache, &n); break;
                case 2: tpf_flash_ph_jac_(&p, &h, &vo, &to, cache, start, &n, status); break;
                default: tpf_flash_ps_jac_(&p, &s, &vo, &to, cache, start, &n, status); break;
                }
                EXPECT_NEAR(to, t, 1e-9 * t) << "code " << c.code << " p " << p << " mode " << mode << " flash "
                                             << which;
                EXPECT_NEAR(vo, v, 1e-8 * v) << "code " << c.code << " p " << p << " mode " << mode << " flash "
                                             << which;
                if (which >= 2) {
                    EXPECT_EQ(status[1], 0) << which;
                }
            }
        }
        SetDisconMode(0);
    }
}
