// Isentropic enthalpy changes between components of Peng-Robinson R134A: the end state checked
// through the (p, h) flash and the entropy, the two-phase lever rule, the start fields per
// discontinuity mode, the caller's cache under perturbations, and components of two entries of one fluid.
#include "properties/two_phase/tpf_isentropic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "tests/properties/two_phase/mixture_equilibrium.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

int LoadR134a()
{
    int entry = 0, idx = 12;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(12, 5, 1, &idx, &w, 1, 1, &entry), 0);
    return entry;
}

tpf_component* At(int i) { return tpf_component_at(InitGlobalTPF_SYSTEM(), i); }

void SetMode(int mode) { SetDisconModeAndState(&mode); }

// Density at (p, T) of a single-phase state.
double Rho(double p, double t, int n)
{
    int count = 0;
    return 1.0 / tpf_v_pt1_(&p, &t, &count, &n);
}

// The entropy of the state (p, h), found by the (p, h) flash (in mode 0, where a cache far from
// the request is not used).
double EntropyAt(double p, double h, int n)
{
    const int mode = GetDisconMode();
    SetMode(0);
    double v = 0, t = 0, cache[4] = {0, 0, 0, 0};
    tpf_flash_ph_(&p, &h, &v, &t, cache, &n);
    SetMode(mode);
    return tpf_s_vt_(&v, &t, &n);
}

struct Case {
    double p_i, t_i, p_j;
};
// Liquid and vapour compression, expansion of vapour, into and out of the supercritical region.
const Case kCases[] = {{5e5, 260.0, 3e6}, {2e5, 280.0, 1e6}, {1e6, 330.0, 3e5},
                       {1e6, 330.0, 6e6}, {6e6, 420.0, 5e6}, {6e6, 420.0, 8e6}};

}  // namespace

TEST(TpfIsentropic, EndStateHasTheEntropyOfTheStart)
{
    CurrentSystem sys;
    int n = LoadR134a();
    tpf_get_fluid(InitGlobalTPF_SYSTEM(), n)->s_offset = 500.0;
    int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
    sys->firstCall = 0;
    for (int mode : {0, 2}) {
        SetMode(mode);
        for (const Case& c : kCases) {
            double p_i = c.p_i, p_j = c.p_j, rho_i = Rho(c.p_i, c.t_i, n), rho_j = 50.0, t_i = c.t_i;
            const double dh = tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j);
            const double h_i = tpf_h_rt_(&rho_i, &t_i, &n), s_i = tpf_s_rt_(&rho_i, &t_i, &n);
            EXPECT_NEAR(EntropyAt(p_j, h_i + dh, n), s_i, 1e-10 * std::fabs(s_i)) << c.p_i << " " << c.p_j;
            double cache[6] = {0, 0, 0, 0, 0, 0};
            sys->firstCall = 1;
            EXPECT_NEAR(tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache), dh, 1e-8 * std::fabs(dh));
            sys->firstCall = 0;
            EXPECT_EQ(cache[4], 0.0);
            // The same pressure gives no change.
            EXPECT_NEAR(tpf_dh_isentropic_(&p_i, &p_i, &rho_i, &rho_j, &i, &j), 0.0, 1e-8 * std::fabs(h_i));
        }
    }
}

TEST(TpfIsentropic, TwoPhaseEndStateByTheLeverRule)
{
    CurrentSystem sys;
    int n = LoadR134a();
    int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
    SetMode(0);
    sys->firstCall = 0;
    // Vapour just off saturation at 1 MPa expands into the dome at 2 bar.
    double p_i = 1e6, p_j = 2e5, rv = 0, rl = 0, ts = 0, rho_j = 300.0;
    tpf_sat_p_rho_(&p_i, &rv, &rl, &ts, &n);
    double rho_i = rv * 0.999, t_i = 0;
    const double dh = tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j);
    t_i = At(i)->t;
    const double h_i = At(i)->h, s_i = tpf_s_rt_(&rho_i, &t_i, &n);
    // The lever rule at 2 bar with phase enthalpies h = u + p v.
    double vv = 0, vl = 0, tj = 0;
    tpf_sat_p_v_(&p_j, &vv, &vl, &tj, &n);
    const double sl = tpf_s_vt_(&vl, &tj, &n), sv = tpf_s_vt_(&vv, &tj, &n);
    const double x = (s_i - sl) / (sv - sl);
    ASSERT_GT(x, 0.0);
    ASSERT_LT(x, 1.0);
    const double hl = tpf_u_vt_(&vl, &tj, &n) + p_j * vl, hv = tpf_u_vt_(&vv, &tj, &n) + p_j * vv;
    EXPECT_NEAR(dh, hl + x * (hv - hl) - h_i, 1e-9 * std::fabs(h_i));
    EXPECT_EQ(At(i)->isen_t, tj);
    EXPECT_EQ(At(j)->isen_t, tj);
}

TEST(TpfIsentropic, StartFieldsPerMode)
{
    CurrentSystem sys;
    int n = LoadR134a();
    int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
    double p_i = 2e5, p_j = 1e6, rho_i = Rho(2e5, 280.0, n), rho_j = 50.0;
    sys->firstCall = 0;
    SetMode(0);
    tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j);
    const double t_end = At(i)->isen_t;
    EXPECT_GT(t_end, 280.0);
    // Mode 1: nothing is written; mode 2: the solution is written and the next call starts there.
    SetMode(1);
    At(i)->isen_t = 333.0;
    double p_j2 = 1.1e6;
    tpf_dh_isentropic_(&p_i, &p_j2, &rho_i, &rho_j, &i, &j);
    EXPECT_EQ(At(i)->isen_t, 333.0);
    SetMode(2);
    tpf_dh_isentropic_(&p_i, &p_j2, &rho_i, &rho_j, &i, &j);
    EXPECT_GT(At(i)->isen_t, t_end);
    EXPECT_NE(At(i)->isen_t, 333.0);
}

TEST(TpfIsentropic, CallerCacheUnderPerturbations)
{
    CurrentSystem sys;
    int n = LoadR134a();
    int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
    SetMode(2);
    double p_i = 2e5, p_j = 1e6, rho_i = Rho(2e5, 280.0, n), rho_j = 50.0, cache[6] = {0, 0, 0, 0, 7, 7};
    sys->firstCall = 1;
    const double dh = tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache);
    sys->firstCall = 0;
    EXPECT_EQ(cache[4], 0.0);
    EXPECT_EQ(cache[5], 0.0);
    const double kept[2] = {cache[0], cache[1]};
    EXPECT_NEAR(tpf_h_rt_(&cache[0], &cache[1], &n) - At(i)->h, dh, 1e-6 * std::fabs(dh));
    // A perturbation starts from the start cache and writes neither the state cache nor the
    // failure flag.
    SetJacPerturbation(1);
    double p_j2 = 1.001e6;
    cache[2] = NAN;
    const double poisoned = tpf_dh_isentropic_jac_(&p_i, &p_j2, &rho_i, &rho_j, &i, &j, cache);
    EXPECT_TRUE(std::isnan(poisoned));
    EXPECT_EQ(cache[0], kept[0]);
    EXPECT_EQ(cache[1], kept[1]);
    EXPECT_EQ(cache[4], 0.0);
    EXPECT_EQ(cache[5], 1.0);
    SetJacPerturbation(0);
    // The next call still takes the start cache (perturbation flag 1): it fails and marks it;
    // the call after restarts and converges.
    EXPECT_TRUE(std::isnan(tpf_dh_isentropic_jac_(&p_i, &p_j2, &rho_i, &rho_j, &i, &j, cache)));
    EXPECT_EQ(cache[4], 1.0);
    const double dh2 = tpf_dh_isentropic_jac_(&p_i, &p_j2, &rho_i, &rho_j, &i, &j, cache);
    EXPECT_EQ(cache[4], 0.0);
    double t_i = At(i)->t;
    const double s_i = tpf_s_rt_(&rho_i, &t_i, &n);
    EXPECT_NEAR(EntropyAt(p_j2, At(i)->h + dh2, n), s_i, 1e-10 * std::fabs(s_i));
}

// Two entries of one substance (two gases of the gas library, say) have two fluid numbers; the
// change between their components is the change on one fluid number: 36570.43 J/kg for
// R134A from (2e5 Pa, 280 K) to 1e6 Pa, with nothing printed.
TEST(TpfIsentropic, ComponentsOfTwoEntriesOfOneFluid)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n1 = LoadR134a(), n2 = LoadR134a();
    ASSERT_NE(n1, n2);
    int i = tpf_cnum_(&n1), j = tpf_cnum_(&n2), k = tpf_cnum_(&n1);
    double p_i = 2e5, p_j = 1e6, rho_i = Rho(2e5, 280.0, n1), rho_j = 50.0;
    SetMode(0);
    const double same = tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &k);
    EXPECT_NEAR(same, 36570.43, 0.01);
    EXPECT_EQ(tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j), same);
    double cache[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_NEAR(tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache), same, 1e-6);
    EXPECT_GT(cache[0], 0.0);
    EXPECT_EQ(capture.all(stderr), "");
}

// Propane vapour compressed tenfold, into the supercritical region, by each of its equations:
// the end state is the one the (p, s) flash finds at p_j for the entropy of state i (+105361 and
// +118727 J/kg for the first two by the Helmholtz equation). A start extrapolated past its two states and a damped
// step whose factor turned negative sent the iteration to 97.8 K (-273121 J/kg) or to NaN.
TEST(TpfIsentropic, VapourCompressedIntoTheSupercriticalRegion)
{
    CurrentSystem sys;
    sys->firstCall = 0;
    SetMode(0);
    struct Case {
        double p_i, t_i;
    };
    for (const int code : {3, 5, 1}) {  // Helmholtz, Peng-Robinson, MBWR
        int n = 0, idx = 29;
        double w = 1.0;
        ASSERT_EQ(tpf_load_fluid(29, code, 1, &idx, &w, 1, 1, &n), 0) << code;
        int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
        for (const Case& c : {Case{2.5507e6, 349.283}, Case{3.8261e6, 371.334}, Case{1e6, 320.0}}) {
            double p_i = c.p_i, p_j = 10.0 * c.p_i, t_i = c.t_i, rho_i = Rho(c.p_i, c.t_i, n), rho_j = 50.0;
            const double h_i = tpf_h_rt_(&rho_i, &t_i, &n), s_i = tpf_s_rt_(&rho_i, &t_i, &n);
            // The second method: the (p, s) flash from its own restart.
            double s = s_i, v = 0, t = 0, cache[4] = {0, 0, 0, 0};
            sys->firstCall = 1;
            tpf_flash_ps_(&p_j, &s, &v, &t, cache, &n);
            sys->firstCall = 0;
            const double dh_flash = tpf_h_vt_(&v, &t, &n) - h_i;
            ASSERT_GT(dh_flash, 0.0) << code;
            const double dh = tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j);
            EXPECT_NEAR(dh, dh_flash, 1e-8 * dh_flash) << code << " from " << c.p_i << " Pa, " << c.t_i << " K";
            double isen_cache[6] = {0, 0, 0, 0, 0, 0};
            EXPECT_NEAR(tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, isen_cache), dh_flash,
                        1e-8 * dh_flash)
                << code;
            EXPECT_EQ(isen_cache[4], 0.0) << code;
        }
    }
}

namespace {

// The isentropic enthalpy change from (rho, T) to the pressure p_j by fourth-order Runge-Kutta in
// p along the isentrope of the library's own (T, rho) functions: drho/dp = 1 / ((dp/drho)_T +
// T (dp/dT)^2 / (rho^2 cv)), dT/dp = T (dp/dT) / (rho^2 cv) drho/dp, dh/dp = 1/rho. The end
// density is written to rho_end.
double IsentropeRk4(int n, double p_i, double rho, double t, double p_j, double* rho_end)
{
    auto deriv = [&](double r, double tt, double* d) {
        double v = 1.0 / r;
        const double dpdt = tpf_dpdt_rt_(&r, &tt, &n), dpdrho = -tpf_dpdv_vt_(&v, &tt, &n) * v * v;
        const double cv = tpf_cv_rt_(&r, &tt, &n);
        const double k = tt * dpdt / (r * r * cv);
        d[0] = 1.0 / (dpdrho + k * dpdt);
        d[1] = k * d[0];
        d[2] = 1.0 / r;
    };
    const int steps = 400;
    const double hp = (p_j - p_i) / steps;
    double y[3] = {rho, t, 0.0};
    for (int k = 0; k < steps; ++k) {
        double k1[3], k2[3], k3[3], k4[3];
        deriv(y[0], y[1], k1);
        deriv(y[0] + 0.5 * hp * k1[0], y[1] + 0.5 * hp * k1[1], k2);
        deriv(y[0] + 0.5 * hp * k2[0], y[1] + 0.5 * hp * k2[1], k3);
        deriv(y[0] + hp * k3[0], y[1] + hp * k3[1], k4);
        for (int c = 0; c < 3; ++c) y[c] += hp / 6.0 * (k1[c] + 2.0 * k2[c] + 2.0 * k3[c] + k4[c]);
    }
    *rho_end = y[0];
    return y[2];
}

}  // namespace

// Every single-constituent fluid and equation code the database loads: liquid compressed from
// near its lowest temperature and from half-way to the critical temperature to 0.2 and 0.6 of
// the equation's greatest pressure, by both routines. The answer is a state of the request (p_j
// and s_i met, within 1e-9 of the density p moves and of cv; its enthalpy less h_i is the change)
// or refused (NaN); half-way to the critical temperature, where the isentrope stays below the
// density bound, it is the Runge-Kutta integral of v dp along the isentrope (helium and the
// hydrogens left out there: at these pressures they lie far beyond the melting line, where their
// equations give two states of one (p, s)). The iterate was held
// below the bound and returned at another pressure: water from 1 bar, 300 K to 2000 bar gave
// 200527.85 J/kg for 193199.75.
TEST(TpfIsentropic, CompressionIsTheIsentropeOrRefusedForEveryFluid)
{
    int refused = 0, matched = 0;
    const int loaded =
        zyr::test::ForEveryPureFluid([&](CurrentSystem& sys, int n, tpf_fluid* f, const std::string& name) {
            int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
            const double rho_bound = f->rho_max * f->molar_mass;
            for (double share : {0.02, 0.5})
                for (double share_p : {0.2, 0.6}) {
                    double t_i = f->t_min + share * (f->t_crit - f->t_min), vv = 0, vl = 0, ps = 0;
                    tpf_sat_t_v_(&t_i, &vv, &vl, &ps, &n);
                    double p_i = 2.0 * ps + 1e5, p_j = share_p * f->p_max;
                    if (!(p_j > 2.0 * p_i)) continue;
                    double rho_i = Rho(p_i, t_i, n), rho_j = rho_i;
                    const double h_i = tpf_h_rt_(&rho_i, &t_i, &n), s_i = tpf_s_rt_(&rho_i, &t_i, &n);
                    double rho_end = 0.0;
                    const double ref = IsentropeRk4(n, p_i, rho_i, t_i, p_j, &rho_end);
                    const bool ordinary = share == 0.5 && rho_end < 0.999 * rho_bound && f->t_crit > 40.0;
                    for (bool jac : {false, true}) {
                        sys->firstCall = 1;
                        double cache[6] = {0, 0, 0, 0, 0, 0};
                        const double dh = jac ? tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache)
                                              : tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j);
                        const std::string where = name + " " + std::to_string(t_i) + " K to " + std::to_string(p_j) +
                                                  " Pa" + (jac ? " jac" : "");
                        if (std::isnan(dh)) {
                            EXPECT_FALSE(ordinary) << where;
                            ++refused;
                            continue;
                        }
                        // The end state the routine keeps as its next start.
                        double rho = jac ? cache[0] : At(i)->isen_rho, t = jac ? cache[1] : At(i)->isen_t;
                        double v = 1.0 / rho;
                        const double cv = tpf_cv_rt_(&rho, &t, &n);
                        const double a = tpf_dpdv_vt_(&v, &t, &n);
                        EXPECT_LT(std::fabs((tpf_p_rt_(&rho, &t, &n) - p_j) * rho / a), 1e-9) << where;
                        EXPECT_LT(std::fabs(tpf_s_rt_(&rho, &t, &n) - s_i) / cv, 1e-9) << where;
                        EXPECT_NEAR(dh, tpf_h_rt_(&rho, &t, &n) - h_i, 1e-9 * std::fabs(dh)) << where;
                        if (ordinary) {
                            ++matched;
                            EXPECT_NEAR(dh, ref, 1e-6 * std::fabs(ref)) << where;
                        }
                    }
                }
        });
    EXPECT_GT(loaded, 60);
    EXPECT_GT(refused, 0);
    EXPECT_GT(matched, 100);
}

// A pump's isentropic change of blend liquids below their constituents' least mass-density bound,
// as mixtures: plain and _jac give h(p_j, T_j) - h(p_i, T_i), with T_j found here by bisection on
// the entropy at p_j, and about v (p_j - p_i) for a liquid. R455A from 3 to 10 bar at 230 K was
// NaN on both roads (v dp 556.1 J/kg): the mixture's bound lay below its own liquid.
TEST(TpfIsentropic, BlendLiquidPumpedBelowItsConstituentsBounds)
{
    CurrentSystem sys;
    SetMode(0);
    struct Case {
        int code;
        double t, p_i, p_j;
    };
    for (const Case c : {Case{802, 230.0, 3e5, 1e6}, Case{802, 220.0, 3e5, 3e6}, Case{26, 200.0, 2e5, 2e6}}) {
        int count = 0, idx[5], n = 0;
        double w[5];
        tpf_predefined_mixture(c.code, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(c.code, 6, count, idx, w, 1, 1, &n), 0) << c.code;
        int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
        double t_i = c.t, rho_i = Rho(c.p_i, c.t, n);
        const double h_i = tpf_h_rt_(&rho_i, &t_i, &n), s_i = tpf_s_rt_(&rho_i, &t_i, &n);
        double lo = c.t - 5.0, hi = c.t + 5.0;
        for (int k = 0; k < 200; ++k) {
            double mid = 0.5 * (lo + hi), r = Rho(c.p_j, mid, n);
            (tpf_s_rt_(&r, &mid, &n) < s_i ? lo : hi) = mid;
        }
        double t_j = 0.5 * (lo + hi), rho_j = Rho(c.p_j, t_j, n);
        const double dh_ref = tpf_h_rt_(&rho_j, &t_j, &n) - h_i;
        EXPECT_NEAR(dh_ref, (c.p_j - c.p_i) / rho_i, 0.02 * (c.p_j - c.p_i) / rho_i) << c.code;
        double p_i = c.p_i, p_j = c.p_j, seed = rho_i;
        sys->firstCall = 1;
        EXPECT_NEAR(tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &seed, &i, &j), dh_ref, 1e-6 * dh_ref) << c.code;
        double cache[6] = {0, 0, 0, 0, 0, 0};
        EXPECT_NEAR(tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &seed, &i, &j, cache), dh_ref, 1e-6 * dh_ref)
            << c.code;
        sys->firstCall = 0;
    }
}

// Every pure fluid and equation code whose own saturation curves reach above the database's
// critical pressure: an expansion of a two-phase state (x 0.5) between two pressures of that band,
// and the compression back, are the lever rule's enthalpy change at the end pressure (x_j from the
// entropies of the saturated phases there, whose densities tpf_sat_p_rho_ gives), plain and _jac.
// The dome ended at the database's pressure: R236EA by code 77777 from 3.7136 to 3.5725 MPa gave
// -252.144 J/kg for the lever rule's -270.035, the compression back +1.7 % off.
TEST(TpfIsentropic, PureFluidDomeEndsWhereItsCurvesEnd)
{
    SetMode(0);
    int pairs = 0;
    zyr::test::ForEveryPureFluid([&](CurrentSystem& sys, int n, tpf_fluid* f, const std::string& name) {
        const double pc = 1000.0 * f->p_crit, top = tpf_back_p_top(f);
        if (!(top > pc)) return;
        struct Sat {
            double rv, rl, t, sv, sl, hv, hl;
        };
        auto sat = [&](double p) {
            Sat s{};
            tpf_sat_p_rho_(&p, &s.rv, &s.rl, &s.t, &n);
            s.sv = tpf_s_rt_(&s.rv, &s.t, &n);
            s.sl = tpf_s_rt_(&s.rl, &s.t, &n);
            s.hv = tpf_u_rt_(&s.rv, &s.t, &n) + p / s.rv;
            s.hl = tpf_u_rt_(&s.rl, &s.t, &n) + p / s.rl;
            return s;
        };
        const double p_hi = pc + 0.6 * (top - pc), p_lo = pc + 0.1 * (top - pc);
        const Sat a = sat(p_hi), b = sat(p_lo);
        if (!(a.rl > 1.001 * a.rv && b.rl > 1.001 * b.rv && a.rv > 0.0 && b.rv > 0.0)) return;
        ++pairs;
        int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
        for (const bool expand : {true, false}) {
            const Sat& from = expand ? a : b;
            const Sat& to = expand ? b : a;
            double p_i = expand ? p_hi : p_lo, p_j = expand ? p_lo : p_hi;
            const double s_i = 0.5 * (from.sv + from.sl), h_i = 0.5 * (from.hv + from.hl);
            double rho_i = 1.0 / (0.5 / from.rv + 0.5 / from.rl), rho_j = rho_i;
            const double x_j = (s_i - to.sl) / (to.sv - to.sl);
            const double ref = to.hl + x_j * (to.hv - to.hl) - h_i;
            for (const bool jac : {false, true}) {
                sys->firstCall = 1;
                double cache[6] = {0, 0, 0, 0, 0, 0};
                const double dh = jac ? tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache)
                                      : tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j);
                EXPECT_NEAR(dh, ref, 1e-9 * std::fabs(h_i) + 1e-6 * std::fabs(ref))
                    << name << (expand ? " expansion" : " compression") << (jac ? " jac" : "");
            }
        }
    });
    EXPECT_GE(pairs, 20);
}

// An expansion of a mixture to a pressure below the bottom of its curves (under its bubble pressure
// at t_min, NH3/R134A 0.5/0.5): an end state whose entropy lies under the lowest vapour state at
// p_j (the vapour at t_min, whose dew point there lies below it, by the equal-fugacity
// equilibrium) is refused with NaN, and one above it is the vapour at p_j with the start's entropy,
// found here by bisection of the entropy along the isobar. The ends below came back as two-phase
// states of the curves' extrapolation (30 to 5 kPa from 230 K: -101237.7 J/kg).
TEST(TpfIsentropic, ExpansionBelowTheBottomOfAMixturesCurvesEndsAsAVapourOrNone)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const int idx[2] = {7, 12};
    const double w[2] = {0.5, 0.5};
    int n = 0;
    ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &n), 0);
    tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    const double t_min = m->t_min;
    const double p_dew = zyr::test::EquilibriumAtT(m, t_min, false).p;
    int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
    SetMode(0);
    sys->firstCall = 0;
    auto vapour = [&n](double p, double t) {
        int phase = -1, crossed = 0;
        return tpf_v_pt_(&p, &t, &phase, &crossed, &n);
    };
    int answered = 0, refused = 0;
    for (const double p_end : {5000.0, 2000.0}) {
        ASSERT_LT(p_end, p_dew);
        double v_floor = vapour(p_end, t_min), t_floor = t_min;
        const double s_floor = tpf_s_vt_(&v_floor, &t_floor, &n);
        for (const double t_start : {230.0, 300.0, 360.0, 420.0}) {
            double p_i = 30000.0, p_j = p_end, t_i = t_start, v_i = vapour(p_i, t_i), rho_i = 1.0 / v_i, rho_j = 0.5;
            const double s_i = tpf_s_vt_(&v_i, &t_i, &n), h_i = tpf_h_vt_(&v_i, &t_i, &n);
            double cache[6] = {0, 0, 0, 0, 0, 0};
            const double dh[2] = {tpf_dh_isentropic_(&p_i, &p_j, &rho_i, &rho_j, &i, &j),
                                  tpf_dh_isentropic_jac_(&p_i, &p_j, &rho_i, &rho_j, &i, &j, cache)};
            if (s_i < s_floor) {
                for (const double d : dh) EXPECT_TRUE(std::isnan(d)) << p_end << " Pa from " << t_start << " K: " << d;
                ++refused;
                continue;
            }
            double lo = t_min, hi = t_start;
            for (int k = 0; k < 100; ++k) {
                double mid = 0.5 * (lo + hi), v = vapour(p_end, mid);
                (tpf_s_vt_(&v, &mid, &n) < s_i ? lo : hi) = mid;
            }
            double t_end = 0.5 * (lo + hi), v_end = vapour(p_end, t_end);
            const double expected = tpf_h_vt_(&v_end, &t_end, &n) - h_i;
            for (const double d : dh)
                EXPECT_NEAR(d, expected, 1e-6 * std::fabs(expected)) << p_end << " Pa from " << t_start << " K";
            ++answered;
        }
    }
    EXPECT_GE(answered, 3);
    EXPECT_GE(refused, 3);
}
