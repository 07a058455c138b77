// Where the isentropic change starts and where its iteration may go: component start fields or a
// caller's cache that hold no state yet, and supercritical starts compressed tenfold, whose
// damped steps passed the Peng-Robinson co-volume pole or ran off to states no equation holds.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_isentropic.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

using zyr::test::LoadPureFluid;
using zyr::test::SetDisconMode;

double Rho(double p, double t, int n)
{
    int count = 0;
    return 1.0 / tpf_v_pt1_(&p, &t, &count, &n);
}

// The second method: h(p_j, s_i) - h_i by the (p, s) flash from its own restart; *t_end gets its T.
double FlashDh(CurrentSystem& sys, double p_j, double rho_i, double t_i, int n, double* t_end)
{
    const double h_i = tpf_h_rt_(&rho_i, &t_i, &n);
    double s = tpf_s_rt_(&rho_i, &t_i, &n), v = 0, t = 0, cache[4] = {0, 0, 0, 0};
    const int first = sys->firstCall;
    sys->firstCall = 1;
    tpf_flash_ps_(&p_j, &s, &v, &t, cache, &n);
    sys->firstCall = first;
    *t_end = t;
    return tpf_h_vt_(&v, &t, &n) - h_i;
}

}  // namespace

// R134A (Helmholtz) vapour from 0.3 to 1 MPa at 300 K: 28486.36 J/kg. In modes 1 and 2 after the
// first call the start is read from the component's fields, still -1000 on a new component (or
// zeroed), or from the caller's cache, still zero: the iteration started there and gave NaN.
TEST(TpfIsentropicStart, UnsetStartFieldsAreRebuilt)
{
    CurrentSystem sys;
    const int n = LoadPureFluid(12, 3);
    double p_i = 3e5, p_j = 1e6, t_i = 300.0, t_end = 0.0;
    double rho_i = Rho(p_i, t_i, n), rho_j = 50.0;
    const double dh_ref = FlashDh(sys, p_j, rho_i, t_i, n, &t_end);
    EXPECT_NEAR(dh_ref, 28486.36, 0.01);
    sys->firstCall = 0;
    for (int mode : {1, 2}) {
        SetDisconMode(mode);
        for (double unset : {-1000.0, 0.0}) {
            int nn = n;
            int i = tpf_cnum_(&nn), j = tpf_cnum_(&nn);
            tpf_component* ci = tpf_component_at(InitGlobalTPF_SYSTEM(), i);
            if (unset == 0.0) ci->isen_t = ci->isen_rho = 0.0;
            EXPECT_EQ(ci->isen_t, unset);
            EXPECT_NEAR(tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j), dh_ref, 1e-8 * dh_ref)
                << "mode " << mode << " start fields " << unset;
            double cache[6] = {unset, unset, unset, unset, 0, 0};
            EXPECT_NEAR(tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache), dh_ref, 1e-8 * dh_ref)
                << "mode " << mode << " cache " << unset;
            EXPECT_EQ(cache[4], 0.0);
            if (mode == 2) {
                EXPECT_NEAR(cache[1], t_end, 1e-9 * t_end);  // the state cache holds the solution
            }
        }
    }
    SetDisconMode(0);
}

// Supercritical starts compressed tenfold. The damped step doubled the density past the
// Peng-Robinson co-volume pole (NaN) and, on the MBWR rows, moved T by 1 - M L / 2 times its step
// (from 411.6 K to 2969 K in one pass) and ended at 3716 K or 29 K, on roots of the equation far
// outside its range. The (p, s) flash is the second method; every end state here lies inside
// the equation's temperature range, so its bound on T is not met.
TEST(TpfIsentropicStart, SupercriticalStartsCompressedTenfold)
{
    CurrentSystem sys;
    sys->firstCall = 0;
    SetDisconMode(0);
    struct Case {
        int index, code;
        double p_i, t_i, dh;  // dh: the value measured by an independent solve, 0 where none
    };
    const Case cases[] = {
        {12, 5, 5e6, 340.0, 38922.19},       // R134A, Peng-Robinson
        {12, 1, 5e6, 400.0, 62368.60},       // R134A, MBWR
        {12, 5, 2.02964e7, 374.21, 0.0},     // R134A, Peng-Robinson
        {12, 1, 4.8672e6, 411.597, 0.0},     // R134A, MBWR
        {29, 5, 2.1256e7, 369.89, 0.0},      // C3H8, Peng-Robinson
        {29, 5, 2.1256e7, 406.879, 0.0},     // C3H8, Peng-Robinson
        {2, 1, 1.69954e7, 126.26, 0.0},      // N2, MBWR
        {2, 1, 1.69954e7, 138.886, 0.0},     // N2, MBWR
    };
    for (const Case& c : cases) {
        int n = LoadPureFluid(c.index, c.code);
        const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
        double p_i = c.p_i, p_j = 10.0 * c.p_i, t_i = c.t_i, rho_i = Rho(p_i, t_i, n), rho_j = 50.0, t_end = 0.0;
        ASSERT_GT(p_i, 1000.0 * f->p_crit);
        const double dh_ref = FlashDh(sys, p_j, rho_i, t_i, n, &t_end);
        ASSERT_LT(t_end, f->t_max) << c.index << " code " << c.code;
        if (c.dh != 0.0) {
            EXPECT_NEAR(dh_ref, c.dh, 0.01) << c.index << " code " << c.code;
        }
        const double dh = tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j);
        EXPECT_NEAR(dh, dh_ref, 1e-8 * std::fabs(dh_ref)) << c.index << " code " << c.code << " from " << c.t_i;
        // The end state the component keeps has the pressure p_j and the entropy of the start.
        const tpf_component* ci = tpf_component_at(InitGlobalTPF_SYSTEM(), i);
        double rho_e = ci->isen_rho, t_e = ci->isen_t;
        EXPECT_NEAR(t_e, t_end, 1e-8 * t_end) << c.index << " code " << c.code;
        EXPECT_NEAR(tpf_p_rt_(&rho_e, &t_e, &n), p_j, 1e-8 * p_j);
        double cache[6] = {0, 0, 0, 0, 0, 0};
        EXPECT_NEAR(tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache), dh_ref,
                    1e-8 * std::fabs(dh_ref))
            << c.index << " code " << c.code;
    }
}
