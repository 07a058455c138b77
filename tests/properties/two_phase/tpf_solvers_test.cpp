// The inverse routines on the Peng-Robinson R134A fluid: round trips through the forward
// properties, phase tracking with its warnings and discontinuity reports, and the (p, h) and
// (p, s) flashes with their caches in every discontinuity mode and during perturbations.
#include "properties/two_phase/tpf_solvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "tests/properties/two_phase/flash_roads.h"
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
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
    f->u_offset = 2.0e5;  // offsets as a reference state sets them
    f->s_offset = 1.0e3;
    return entry;
}

void SetMode(int mode) { SetDisconModeAndState(&mode); }

double P(double v, double t, int n) { return tpf_p_vt_(&v, &t, &n); }
double H(double v, double t, int n) { return tpf_h_vt_(&v, &t, &n); }
double S(double v, double t, int n) { return tpf_s_vt_(&v, &t, &n); }

double Tsat(double p, int n)
{
    double vv = 0, vl = 0, t = 0;
    tpf_sat_p_v_(&p, &vv, &vl, &t, &n);
    return t;
}

// Liquid, vapour and supercritical states (p Pa, T K) away from the saturation curve.
struct PT {
    double p, t;
};
const PT kStates[] = {{5e5, 250.0}, {2e6, 300.0},   {1e5, 300.0}, {3e5, 350.0},
                      {6e6, 400.0}, {4.5e6, 380.0}, {3e7, 320.0}};

}  // namespace

TEST(TpfSolvers, VolumeAndTemperatureRoundTrips)
{
    CurrentSystem sys;
    int n = LoadR134a();
    for (const PT& s : kStates) {
        double p = s.p, t = s.t;
        int phase = -1, crossed = 7, count = 0;
        const double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
        EXPECT_NEAR(P(v, t, n), p, 1e-12 * p) << p << " " << t;
        EXPECT_EQ(crossed, 0);
        EXPECT_EQ(phase, -1);
        const double v1 = tpf_v_pt1_(&p, &t, &count, &n);
        EXPECT_NEAR(P(v1, t, n), p, 1e-12 * p);
        EXPECT_NEAR(v1, v, 1e-12 * v);
        double rho = 1.0 / v, start = t * 1.05;
        int one = 1, zero = 0;
        count = 5;
        EXPECT_NEAR(tpf_t_prho_(&p, &rho, &start, &one, &count, &n), t, 1e-9 * t);
        EXPECT_EQ(count, 0);
        EXPECT_NEAR(tpf_t_prho_(&p, &rho, &start, &zero, &count, &n), t, 1e-9 * t);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        EXPECT_NEAR(tpf_t_prho(f, p, rho, 0.9 * t), t, 1e-12 * t);
    }
}

// A pressure or temperature that is no state gets NaN from the volume solvers, not the last
// iterate of a Newton that had no root (2.3e78 m3/kg for water at -1e5 Pa).
TEST(TpfSolvers, NoVolumeForNonStates)
{
    CurrentSystem sys;
    // R134A through Peng-Robinson, water through IAPWS-95.
    for (const auto& [index, code] : {std::pair{12, 5}, std::pair{5, 3}}) {
        int n = 0, idx = index;
        double w = 1.0;
        ASSERT_EQ(tpf_load_fluid(index, code, 1, &idx, &w, 1, 1, &n), 0);
        const double nan = std::nan("");
        const std::pair<double, double> states[] = {{-1e5, 300.0}, {0.0, 300.0}, {nan, 300.0},
                                                    {1e5, -1.0},   {1e5, nan},   {HUGE_VAL, 300.0}};
        for (const auto& [p0, t0] : states) {
            double p = p0, t = t0;
            int phase = -1, crossed = 7, count = 3;
            EXPECT_TRUE(std::isnan(tpf_v_pt_(&p, &t, &phase, &crossed, &n))) << code << " " << p0 << " " << t0;
            EXPECT_EQ(crossed, 0);
            EXPECT_TRUE(std::isnan(tpf_v_pt1_(&p, &t, &count, &n))) << code << " " << p0 << " " << t0;
        }
    }
}

TEST(TpfSolvers, TemperatureAndPressureInsideTheDome)
{
    CurrentSystem sys;
    int n = LoadR134a();
    double p = 8e5, vv = 0, vl = 0, ts = 0;
    tpf_sat_p_v_(&p, &vv, &vl, &ts, &n);
    double rho = 2.0 / (vv + vl), start = 200.0;
    int one = 1, count = 9;
    EXPECT_EQ(tpf_t_prho_(&p, &rho, &start, &one, &count, &n), ts);
    EXPECT_EQ(count, 0);
    // Pressure at (v, T): the saturation pressure between the saturated volumes, the equation
    // outside; the first output is the saturation pressure in both cases.
    double t = 290.0, v_v = 0, v_l = 0, psat_t = 0;
    tpf_sat_t_v_(&t, &v_v, &v_l, &psat_t, &n);
    double v = 0.5 * (v_v + v_l), psat = 0;
    const double inside = tpf_p2ph_vt_(&psat, &v, &t, &n);
    EXPECT_EQ(inside, psat);
    EXPECT_NEAR(psat, psat_t, 1e-4 * psat_t);
    double v_gas = 2.0 * v_v, psat2 = 0;
    EXPECT_EQ(tpf_p2ph_vt_(&psat2, &v_gas, &t, &n), P(v_gas, t, n));
    EXPECT_EQ(psat2, psat);
    double t_hot = 400.0, psat3 = 0;
    tpf_p2ph_vt_(&psat3, &v_gas, &t_hot, &n);
    double pc = 0, vc = 0, tc = 0;
    tpf_crit_sat_(&pc, &vc, &tc, &n);
    EXPECT_EQ(psat3, pc);
}

TEST(TpfSolvers, PhaseTrackingPerDiscontinuityMode)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = LoadR134a();
    double p = 5e5;
    const double ts = Tsat(p, n);
    double cold = ts - 5.0, hot = ts + 5.0;
    int phase = 0, crossed = 0;

    // First call: the flag takes the side without a warning.
    sys->firstCall = 1;
    SetMode(0);
    tpf_v_pt_(&p, &hot, &phase, &crossed, &n);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(crossed, 0);
    sys->firstCall = 0;

    // Mode 0: one warning per crossing, none while the side stays.
    struct Step {
        double* t;
        int phase, crossed;
    };
    const Step steps[] = {{&hot, 1, 0}, {&cold, 0, 1}, {&cold, 0, 0}, {&hot, 1, 1}};
    int warnings = 0;
    for (const Step& s : steps) {
        zyr::test::Captured().clear();
        const double v = tpf_v_pt_(&p, s.t, &phase, &crossed, &n);
        EXPECT_EQ(phase, s.phase);
        EXPECT_EQ(crossed, s.crossed);
        EXPECT_NEAR(P(v, *s.t, n), p, 1e-12 * p);
        const bool warned = capture.all(stderr).find("saturation curve crossed") != std::string::npos;
        EXPECT_EQ(warned, s.crossed == 1);
        warnings += warned;
    }
    EXPECT_EQ(warnings, 2);

    // Locked modes: the flag stays, the crossing is reported in mode 2 only, and the volume
    // follows the actual side.
    for (int mode : {1, 2}) {
        SetMode(mode);
        zyr::test::Captured().clear();
        phase = 1;
        const double v = tpf_v_pt_(&p, &cold, &phase, &crossed, &n);
        EXPECT_EQ(phase, 1);
        EXPECT_EQ(crossed, 0);
        EXPECT_EQ(GetDisconState(), mode == 2 ? 3 : 1);
        EXPECT_EQ(capture.all(stderr), "");
        EXPECT_NEAR(P(v, cold, n), p, 1e-12 * p);
        EXPECT_LT(v, 0.01);  // liquid
    }

    // No tracking with the flag at -1, in any mode.
    SetMode(0);
    phase = -1;
    tpf_v_pt_(&p, &cold, &phase, &crossed, &n);
    tpf_v_pt_(&p, &hot, &phase, &crossed, &n);
    EXPECT_EQ(phase, -1);
    EXPECT_EQ(crossed, 0);

    // Above the critical pressure the side changes without a warning.
    double p_high = 5e6, t1 = 360.0, t2 = 420.0;
    phase = 0;
    zyr::test::Captured().clear();
    tpf_v_pt_(&p_high, &t2, &phase, &crossed, &n);
    tpf_v_pt_(&p_high, &t1, &phase, &crossed, &n);
    EXPECT_EQ(capture.all(stderr), "");
}

TEST(TpfSolvers, FlashesReturnTheStateOfTheirInputs)
{
    CurrentSystem sys;
    int n = LoadR134a();
    SetMode(0);
    for (const PT& s : kStates) {
        double p = s.p, t = s.t;
        int count = 0;
        const double v = tpf_v_pt1_(&p, &t, &count, &n);
        double h = H(v, t, n), en = S(v, t, n), vo = 0, to = 0;
        double cache[4] = {0, 0, 0, 0}, cache_s[4] = {0, 0, 0, 0};
        for (int first : {1, 0}) {
            sys->firstCall = first;
            tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
            EXPECT_NEAR(to, t, 1e-10 * t) << p << " " << t;
            EXPECT_NEAR(vo, v, 1e-9 * v);
            EXPECT_NEAR(H(vo, to, n), h, 1e-10 * std::fabs(h));
            EXPECT_NEAR(P(vo, to, n), p, 1e-10 * p);
            tpf_flash_ps_(&p, &en, &vo, &to, cache_s, &n);
            EXPECT_NEAR(to, t, 1e-10 * t);
            EXPECT_NEAR(S(vo, to, n), en, 1e-10 * std::fabs(en));
            EXPECT_NEAR(P(vo, to, n), p, 1e-10 * p);
        }
    }
    // Inside the dome: Tsat(p) and the lever rule, without iteration.
    double p = 6e5, vv = 0, vl = 0, ts = 0;
    tpf_sat_p_v_(&p, &vv, &vl, &ts, &n);
    // The phase enthalpies at the requested pressure: h = u + p v.
    const double hl = tpf_u_vt_(&vl, &ts, &n) + p * vl, hv = tpf_u_vt_(&vv, &ts, &n) + p * vv;
    const double sl = S(vl, ts, n), sv = S(vv, ts, n);
    for (double x : {0.1, 0.5, 0.9}) {
        double h = hl + x * (hv - hl), s = sl + x * (sv - sl), vo = 0, to = 0;
        double cache[4] = {0, 0, 0, 0};
        sys->firstCall = 1;
        tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
        EXPECT_EQ(to, ts);
        EXPECT_NEAR(vo, vl + x * (vv - vl), 1e-12 * vv);
        sys->firstCall = 0;
        tpf_flash_ps_(&p, &s, &vo, &to, cache, &n);
        EXPECT_EQ(to, ts);
        EXPECT_NEAR(vo, vl + x * (vv - vl), 1e-12 * vv);
    }
}

TEST(TpfSolvers, FlashCacheShortcutsPerMode)
{
    CurrentSystem sys;
    int n = LoadR134a();
    double p = 2e5, t = 300.0;
    int count = 0;
    const double v = tpf_v_pt1_(&p, &t, &count, &n);
    double h = H(v, t, n);
    double t_near = 0;  // a state whose enthalpy lies 500 J/kg from h at the same p
    {
        double h2 = h + 500.0, c[4] = {0, 0, 0, 0}, vo = 0;
        sys->firstCall = 1;
        tpf_flash_ph_(&p, &h2, &vo, &t_near, c, &n);
    }
    const double v_near = tpf_v_pt1_(&p, &t_near, &count, &n);
    sys->firstCall = 0;
    struct Case {
        int mode;
        double cached_t;  // the cached state holds (v(p, cached_t), cached_t) but (p, h) of the request
        bool shortcut;
    };
    const double t_far = 310.0;  // about 8 kJ/kg away
    const Case cases[] = {{0, t_near, true}, {0, t_far, false}, {1, t_far, true}, {2, t_far, true}};
    for (const Case& c : cases) {
        SetMode(c.mode);
        double ct = c.cached_t;
        const double cv = c.cached_t == t_near ? v_near : tpf_v_pt1_(&p, &ct, &count, &n);
        double cache[4] = {cv, ct, p, h}, vo = 0, to = 0;
        tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
        if (c.shortcut) {
            EXPECT_EQ(to, ct) << c.mode;
            EXPECT_EQ(vo, cv);
        } else {
            EXPECT_NEAR(to, t, 1e-10 * t) << c.mode;
            EXPECT_NEAR(cache[1], t, 1e-10 * t);  // the cache receives the converged state
        }
    }
    // Mode 1 writes nothing; modes 0 and 2 keep the converged state for the next call.
    for (int mode : {0, 1, 2}) {
        SetMode(mode);
        double h2 = h + 2000.0, vo = 0, to = 0;
        double cache[4] = {v, t, p, h};
        tpf_flash_ph_(&p, &h2, &vo, &to, cache, &n);
        if (mode == 1) {
            EXPECT_EQ(cache[0], v);
            EXPECT_EQ(cache[3], h);
        } else {
            EXPECT_EQ(cache[0], vo);
            EXPECT_EQ(cache[1], to);
            EXPECT_EQ(cache[3], h2);
        }
        EXPECT_NEAR(H(vo, to, n), h2, 1e-10 * h2);
    }
    // The (p, s) flash restarts at every call of mode 0 and takes the shortcut in the locked modes.
    double s = S(v, t, n);
    for (int mode : {0, 2}) {
        SetMode(mode);
        double cache[4] = {0.5 * v, t_far, p, s}, vo = 0, to = 0;
        tpf_flash_ps_(&p, &s, &vo, &to, cache, &n);
        EXPECT_EQ(to == t_far, mode == 2);
    }
}

TEST(TpfSolvers, FlashRestartValuesAndBounds)
{
    CurrentSystem sys;
    int n = LoadR134a();
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    const double vc = 1.0 / (f->rho_crit * f->molar_mass);
    // A supercritical restart in mode 1 leaves its start values in the cache.
    SetMode(1);
    sys->firstCall = 1;
    double p = 6e6, t = 420.0, vo = 0, to = 0;
    int count = 0;
    const double v = tpf_v_pt1_(&p, &t, &count, &n);
    double h = H(v, t, n);
    double cache[4] = {1, 1, 1, 1};
    tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
    EXPECT_EQ(cache[0], 0.5 * vc);
    EXPECT_EQ(cache[1], std::min(f->t_max, f->t_crit + 10.0));
    EXPECT_NEAR(H(vo, to, n), h, 1e-10 * h);
    EXPECT_NEAR(to, t, 1e-10 * t);
    // Enthalpies beyond the reach of the equation's range have no state: the iterate ends at its
    // bounds (t_max, v_min), which is refused (NaN) instead of answered, and not cached.
    SetMode(0);
    double h_hot = 5e6, h_cold = -5e6, p_high = 6.9e7;
    for (double* hh : {&h_hot, &h_cold}) {
        double c[4] = {0, 0, 0, 0};
        tpf_flash_ph_(&p_high, hh, &vo, &to, c, &n);
        EXPECT_TRUE(std::isnan(to)) << *hh;
        EXPECT_TRUE(std::isnan(vo)) << *hh;
        EXPECT_NE(c[2], p_high) << *hh;
    }
}

TEST(TpfSolvers, PerturbationAwareFlashesKeepTheStateCache)
{
    CurrentSystem sys;
    int n = LoadR134a();
    SetMode(2);
    double p = 2e5, t = 300.0;
    int count = 0;
    const double v = tpf_v_pt1_(&p, &t, &count, &n);
    for (bool entropy : {false, true}) {
        auto flash = [&](double* y, double* vo, double* to, double* cache, double* start, int* status) {
            if (entropy)
                tpf_flash_ps_jac_(&p, y, vo, to, cache, start, &n, status);
            else
                tpf_flash_ph_jac_(&p, y, vo, to, cache, start, &n, status);
        };
        double y = entropy ? S(v, t, n) : H(v, t, n);
        double cache[4] = {0, 0, 0, 0}, start[2] = {0, 0}, vo = 0, to = 0;
        int status[2] = {5, 5};
        sys->firstCall = 1;
        flash(&y, &vo, &to, cache, start, status);
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 0);
        EXPECT_NEAR(to, t, 1e-10 * t);
        EXPECT_EQ(cache[1], to);
        const double t1 = to;
        sys->firstCall = 0;

        // A new request: the start is copied to the start cache.
        double y2 = y * 1.001;
        flash(&y2, &vo, &to, cache, start, status);
        const double t2 = to;
        EXPECT_EQ(start[1], t1);  // the start came from the state cache
        EXPECT_EQ(cache[1], t2);

        // During a Jacobian perturbation the start is the start cache (a NaN start gives NaN)
        // and neither cache nor the failure flag change.
        SetJacPerturbation(1);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        double poisoned[2] = {nan, nan}, y3 = y * 1.002;
        const double kept[4] = {cache[0], cache[1], cache[2], cache[3]};
        flash(&y3, &vo, &to, cache, poisoned, status);
        EXPECT_TRUE(std::isnan(to));
        EXPECT_EQ(status[0], 1);
        EXPECT_EQ(status[1], 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(cache[k], kept[k]);
        SetJacPerturbation(0);

        // The first call after the perturbation still starts from the start cache; its NaN result
        // marks the failure, and the next call restarts and converges.
        flash(&y3, &vo, &to, cache, poisoned, status);
        EXPECT_TRUE(std::isnan(to));
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 1);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(cache[k], kept[k]);
        flash(&y3, &vo, &to, cache, poisoned, status);
        EXPECT_EQ(status[1], 0);
        EXPECT_NEAR(entropy ? S(vo, to, n) : H(vo, to, n), y3, 1e-10 * std::fabs(y3));
        EXPECT_EQ(cache[1], to);

        // An exact match returns the cached state and only updates status[0].
        const double cached_t = cache[1];
        cache[1] = 123.0;
        SetJacPerturbation(1);
        flash(&y3, &vo, &to, cache, start, status);
        EXPECT_EQ(to, 123.0);
        EXPECT_EQ(status[0], 1);
        SetJacPerturbation(0);
        cache[1] = cached_t;
    }
}

TEST(TpfSolvers, ThermodynamicConsistencyAlongIsobarsAndIsentropes)
{
    CurrentSystem sys;
    int n = LoadR134a();
    SetMode(0);
    sys->firstCall = 0;
    for (const PT& s : kStates) {
        double p = s.p, t = s.t;
        int count = 0;
        auto v_at = [&](double tt) { return tpf_v_pt1_(&p, &tt, &count, &n); };
        double v = v_at(t);
        const double cp = tpf_cp_vt_(&v, &t, &n), cv = tpf_cv_vt_(&v, &t, &n);
        // cp and cp/T as central differences of h and s along the isobar.
        const double dt = 2e-6 * t;
        const double vp = v_at(t + dt), vm = v_at(t - dt);
        const double dhdt = (H(vp, t + dt, n) - H(vm, t - dt, n)) / (2 * dt);
        const double dsdt = (S(vp, t + dt, n) - S(vm, t - dt, n)) / (2 * dt);
        EXPECT_NEAR(dhdt, cp, 1e-6 * cp) << p << " " << t;
        EXPECT_NEAR(dsdt * t, cp, 1e-6 * cp) << p << " " << t;
        // cv as the difference of u along the isochore; cp - cv from the pressure derivatives.
        double tp = t + dt, tm = t - dt;
        const double dudt = (tpf_u_vt_(&v, &tp, &n) - tpf_u_vt_(&v, &tm, &n)) / (2 * dt);
        EXPECT_NEAR(dudt, cv, 1e-6 * cv);
        const double dpdt = tpf_dpdt_vt_(&v, &t, &n), dpdv = tpf_dpdv_vt_(&v, &t, &n);
        EXPECT_NEAR(dhdt - dudt, -t * dpdt * dpdt / dpdv, 1e-5 * (cp - cv));
        // The speed of sound squared is (dp/drho) along the isentrope (the (p, s) flash).
        double en = S(v, t, n), cache[4] = {0, 0, 0, 0}, v1 = 0, v2 = 0, t1 = 0, t2 = 0;
        double p1 = p * (1 - 1e-5), p2 = p * (1 + 1e-5);
        tpf_flash_ps_(&p1, &en, &v1, &t1, cache, &n);
        tpf_flash_ps_(&p2, &en, &v2, &t2, cache, &n);
        const double w = tpf_w_vt_(&v, &t, &n);
        EXPECT_NEAR((p2 - p1) / (1.0 / v2 - 1.0 / v1), w * w, 1e-5 * w * w) << p << " " << t;
    }
}

namespace {

// Water through its Helmholtz row (code 3) and R134A through its MBWR row (code 1), with
// liquid, vapour and supercritical states of each.
struct EosCase {
    int index, code;
    PT states[3];
    double p_dome;  // a subcritical pressure, Pa
};
const EosCase kEosCases[] = {{5, 3, {{1e6, 350.0}, {1e5, 450.0}, {3e7, 700.0}}, 1e6},
                             {12, 1, {{5e5, 250.0}, {1e5, 300.0}, {6e6, 400.0}}, 6e5}};

int LoadEos(const EosCase& c)
{
    int entry = 0, idx = c.index;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(c.index, c.code, 1, &idx, &w, 1, 1, &entry), 0) << c.index << " code " << c.code;
    return entry;
}

}  // namespace

TEST(TpfSolversEos, RoundTripsForHelmholtzAndMbwrFluids)
{
    CurrentSystem sys;
    for (const EosCase& c : kEosCases) {
        int n = LoadEos(c);
        for (const PT& s : c.states) {
            double p = s.p, t = s.t;
            int phase = -1, crossed = 0, count = 0, mode = 1;
            const double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
            EXPECT_NEAR(P(v, t, n), p, 1e-9 * p) << c.code << " " << p << " " << t;
            const double v1 = tpf_v_pt1_(&p, &t, &count, &n);
            EXPECT_NEAR(v1, v, 1e-9 * v) << c.code << " " << p << " " << t;
            EXPECT_GT(count, 0);
            double rho = 1.0 / v, t0 = 0.95 * t, psat = 0;
            EXPECT_NEAR(tpf_t_prho_(&p, &rho, &t0, &mode, &count, &n), t, 1e-8 * t) << c.code;
            EXPECT_EQ(count, 0);
            tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
            EXPECT_NEAR(tpf_t_prho(f, p, rho, t0), t, 1e-8 * t) << c.code;
            double vv = v;
            EXPECT_NEAR(tpf_p2ph_vt_(&psat, &vv, &t, &n), p, 1e-9 * p) << c.code;
        }
        // Inside the dome: Tsat from (p, rho) and psat from (v, T).
        double p = c.p_dome, vv = 0, vl = 0, ts = 0, psat = 0;
        tpf_sat_p_v_(&p, &vv, &vl, &ts, &n);
        double vmid = 0.5 * (vv + vl), rho = 1.0 / vmid, t0 = 200.0;
        int mode = 0, count = 7;
        EXPECT_EQ(tpf_t_prho_(&p, &rho, &t0, &mode, &count, &n), ts) << c.code;
        EXPECT_NEAR(tpf_p2ph_vt_(&psat, &vmid, &ts, &n), p, 1e-6 * p) << c.code;
        EXPECT_NEAR(psat, p, 1e-6 * p) << c.code;
    }
}

TEST(TpfSolversEos, FlashesForHelmholtzAndMbwrFluids)
{
    CurrentSystem sys;
    SetMode(0);
    for (const EosCase& c : kEosCases) {
        int n = LoadEos(c);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        f->u_offset = 2.0e5;
        f->s_offset = 1.0e3;
        for (const PT& s : c.states) {
            double p = s.p, t = s.t;
            int count = 0;
            const double v = tpf_v_pt1_(&p, &t, &count, &n);
            double h = H(v, t, n), en = S(v, t, n), vo = 0, to = 0;
            double cache[4] = {0, 0, 0, 0}, cache_s[4] = {0, 0, 0, 0};
            sys->firstCall = 1;
            tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
            EXPECT_NEAR(to, t, 1e-9 * t) << c.code << " " << p << " " << t;
            EXPECT_NEAR(H(vo, to, n), h, 1e-9 * std::fabs(h)) << c.code;
            EXPECT_NEAR(P(vo, to, n), p, 1e-9 * p) << c.code;
            tpf_flash_ps_(&p, &en, &vo, &to, cache_s, &n);
            EXPECT_NEAR(to, t, 1e-9 * t) << c.code;
            EXPECT_NEAR(S(vo, to, n), en, 1e-9 * std::fabs(en)) << c.code;
            EXPECT_NEAR(P(vo, to, n), p, 1e-9 * p) << c.code;
        }
        // Inside the dome: Tsat(p) and the lever rule.
        double p = c.p_dome, vv = 0, vl = 0, ts = 0;
        tpf_sat_p_v_(&p, &vv, &vl, &ts, &n);
        const double hl = tpf_u_vt_(&vl, &ts, &n) + p * vl, hv = tpf_u_vt_(&vv, &ts, &n) + p * vv;
        double h = hl + 0.4 * (hv - hl), vo = 0, to = 0, cache[4] = {0, 0, 0, 0};
        sys->firstCall = 1;
        tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
        EXPECT_EQ(to, ts) << c.code;
        EXPECT_NEAR(vo, vl + 0.4 * (vv - vl), 1e-12 * vv) << c.code;
    }
    sys->firstCall = 0;
}

// In the locked modes a flash keeps its cache from call to call: a liquid request, a two-phase
// request and the liquid request again must give the liquid state again (R134A at 5 bar, 5 K
// below its saturation temperature of 288.975 K). The two-phase answer once left the liquid
// request's key in the cache and came back for it (288.975 K for 283.975 K).
TEST(TpfSolvers, FlashCacheKeyFollowsTheTwoPhaseAnswer)
{
    CurrentSystem sys;
    int n = LoadR134a();
    double p = 5e5, t = Tsat(5e5, n) - 5.0, vv = 0, vl = 0, ts = 0;
    int count = 0;
    const double v = tpf_v_pt1_(&p, &t, &count, &n);
    tpf_sat_p_v_(&p, &vv, &vl, &ts, &n);
    const double vm = 0.5 * (vv + vl);
    for (const bool entropy : {false, true})
        for (const int mode : {0, 2}) {
            SetMode(mode);
            auto flash = [&](double y, double* vo, double* to, double* cache) {
                if (entropy)
                    tpf_flash_ps_(&p, &y, vo, to, cache, &n);
                else
                    tpf_flash_ph_(&p, &y, vo, to, cache, &n);
            };
            // The two-phase state: h or s by the lever rule between the saturated phases.
            const double y_l = entropy ? S(v, t, n) : H(v, t, n);
            const double x = (vm - vl) / (vv - vl);
            const double yl = entropy ? S(vl, ts, n) : tpf_u_vt_(&vl, &ts, &n) + p * vl;
            const double yv = entropy ? S(vv, ts, n) : tpf_u_vt_(&vv, &ts, &n) + p * vv;
            const double y_2 = yl + x * (yv - yl);
            double cache[4] = {0, 0, 0, 0}, vo = 0, to = 0;
            sys->firstCall = 1;
            flash(y_l, &vo, &to, cache);
            sys->firstCall = 0;
            EXPECT_NEAR(to, t, 1e-9 * t);
            flash(y_2, &vo, &to, cache);
            EXPECT_EQ(to, ts);
            EXPECT_NEAR(vo, vm, 1e-9 * vm);
            flash(y_l, &vo, &to, cache);
            EXPECT_NEAR(to, t, 1e-9 * t) << (entropy ? "(p, s)" : "(p, h)") << " mode " << mode;
            EXPECT_NEAR(vo, v, 1e-9 * v);
        }
    SetMode(0);
}

// Peng-Robinson rows whose 1/(rho_max M) lies below the co-volume pole (v + c = b): the liquid
// flashes once stopped at that bound, where the pressure is negative (R1234YF at 1.6922 MPa and
// 274.22 K: 297.44 K from (p, h), NaN from (p, s)). Each flash must return the state itself.
TEST(TpfSolversEos, FlashesOfDenseLiquidsStayAboveTheCoVolume)
{
    CurrentSystem sys;
    SetMode(0);
    struct Case {
        int index;  // water, NH3, R32, R1234YF
        double p, t;
    };
    for (const Case& c : {Case{20, 1.6922e6, 274.22}, Case{20, 5e5, 240.0}, Case{5, 1e6, 300.0}, Case{7, 2e6, 250.0},
                          Case{9, 3e6, 230.0}}) {
        int n = 0, idx = c.index;
        double w = 1.0;
        ASSERT_EQ(tpf_load_fluid(c.index, 5, 1, &idx, &w, 1, 1, &n), 0);
        double p = c.p, t = c.t;
        int count = 0;
        const double v = tpf_v_pt1_(&p, &t, &count, &n);
        ASSERT_NEAR(P(v, t, n), p, 1e-9 * p);
        ASSERT_LT(t, Tsat(p, n));  // a liquid
        double h = H(v, t, n), s = S(v, t, n), vo = 0, to = 0;
        for (const bool entropy : {false, true}) {
            double cache[4] = {0, 0, 0, 0};
            sys->firstCall = 1;
            if (entropy)
                tpf_flash_ps_(&p, &s, &vo, &to, cache, &n);
            else
                tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
            EXPECT_NEAR(to, t, 1e-9 * t) << c.index << " " << p << " " << t << (entropy ? " (p, s)" : " (p, h)");
            EXPECT_NEAR(vo, v, 1e-9 * v) << c.index;
        }
    }
    sys->firstCall = 0;
}

// The temperature at (p, rho) is a single-phase state's: R134A by its MBWR equation at 6.084 MPa
// and the density of 392.89 K there (612 kg/m3), from starts below the dome at that density,
// gave a root inside the dome (220.54 K from 261.93 K); the component update took it. Dense
// liquid states below the critical temperature are found from every start as well.
TEST(TpfSolversEos, TemperatureAtPressureAndDensityIsNoRootInsideTheDome)
{
    CurrentSystem sys;
    int n = LoadEos(kEosCases[1]);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    for (const PT& s : {PT{6.084e6, 392.89}, PT{6.084e6, 300.0}, PT{1e7, 360.0}, PT{5e6, 420.0}}) {
        double p = s.p, t = s.t;
        int count = 0;
        const double rho = 1.0 / tpf_v_pt1_(&p, &t, &count, &n);
        ASSERT_NEAR(P(1.0 / rho, t, n), p, 1e-9 * p);
        for (const double start : {200.0, 220.0, 261.93, 300.0, 350.0, 450.0}) {
            const double found = tpf_t_prho(f, p, rho, start);
            EXPECT_NEAR(found, t, 1e-9 * t) << p << " " << t << " from " << start;
        }
    }
}

// A state on the glide of a blend with constituents, p strictly between the bubble and dew
// pressures at T, has a volume between the saturated liquid and vapour volumes at T. The
// two-phase line of the near-azeotropes gave volumes outside them, negative ones too (R507A at
// 215.048 K and 56650.78 Pa: -0.000289 m3/kg).
TEST(TpfSolversEos, GlideVolumesLieBetweenTheSaturatedVolumes)
{
    CurrentSystem sys;
    for (const int code : {26, 25, 23, 24}) {  // R507A, R410A, R404A, R407C
        int count = 0, idx[5], n = 0;
        double w[5];
        tpf_predefined_mixture(code, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(code, 21768, count, idx, w, 1, 1, &n), 0) << code;
        const tpf_satdata* sd = tpf_back_satdata(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n));
        ASSERT_NE(sd, nullptr);
        int outside = 0, states = 0;
        auto check = [&](double t, double p) {
            const double pb = tpf_sd_pl_t(sd, t), pd = tpf_sd_pv_t(sd, t);
            if (!(std::min(pb, pd) < p && p < std::max(pb, pd))) return;
            int phase = -1, crossed = 0;
            const double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
            const double v_l = 1.0 / tpf_sd_rhol_t(sd, t), v_v = 1.0 / tpf_sd_rhov_t(sd, t);
            ++states;
            if (!(v >= v_l && v <= v_v)) {
                ++outside;
                ADD_FAILURE() << code << " at " << t << " K, " << p << " Pa: v = " << v << " outside [" << v_l << ", "
                              << v_v << "]";
            }
        };
        if (code == 26) check(215.048, 56650.78);
        for (int k = 0; k <= 100; ++k) {
            const double t = 200.0 + k * (sd->t_top - 1.0 - 200.0) / 100.0;
            const double pb = tpf_sd_pl_t(sd, t), pd = tpf_sd_pv_t(sd, t);
            for (const double f : {0.01, 0.25, 0.5, 0.75, 0.99}) check(t, pd + f * (pb - pd));
        }
        EXPECT_GT(states, 100) << code;
        EXPECT_EQ(outside, 0) << code;
    }
}

// Every single-constituent fluid and equation code: liquid, vapour and compressed states up to
// 0.6 of the equation's greatest pressure, from near the lowest temperature and half-way to the
// critical one. Both flashes answer a state of the request (p and h or s met, within 1e-9 of the
// volume p moves and of cv T or cv) or refuse it (NaN); half-way to the critical temperature, and
// below the density bound, the answer is the state the request was formed from. (Helium and the
// hydrogens are left out of that last check: at these pressures their states lie far beyond the
// melting line, where the equations give two states of one (p, h) or (p, s).) The iterate was held at v_min and returned: water at 200 MPa, 305.292 K gave 305.132 K
// at a pressure of 141.3 MPa.
TEST(TpfSolversEos, FlashesGiveTheStateOrRefuseForEveryFluid)
{
    SetMode(0);
    int refused = 0, answered = 0;
    const int loaded = zyr::test::ForEveryPureFluid([&](CurrentSystem&, int n, tpf_fluid* f, const std::string& name) {
        const double v_min = 1.0 / (f->rho_max * f->molar_mass);
        for (double share : {0.02, 0.5}) {
            double t = f->t_min + share * (f->t_crit - f->t_min), vv = 0, vl = 0, ps = 0;
            tpf_sat_t_v_(&t, &vv, &vl, &ps, &n);
            for (double p : {0.5 * ps, 2.0 * ps + 1e5, 0.2 * f->p_max, 0.6 * f->p_max}) {
                int count = 0;
                const double v = tpf_v_pt1_(&p, &t, &count, &n);
                if (!(v > 0.0) || std::fabs(P(v, t, n) - p) > 1e-7 * p) continue;
                double h = H(v, t, n), s = S(v, t, n);
                for (const bool entropy : {false, true}) {
                    double cache[4] = {0, 0, 0, 0}, vo = 0, to = 0;
                    if (entropy)
                        tpf_flash_ps_(&p, &s, &vo, &to, cache, &n);
                    else
                        tpf_flash_ph_(&p, &h, &vo, &to, cache, &n);
                    const std::string where = name + " at " + std::to_string(p) + " Pa, " + std::to_string(t) +
                                              (entropy ? " K (p, s)" : " K (p, h)");
                    const bool ordinary = share == 0.5 && v > 1.001 * v_min && f->t_crit > 40.0;
                    if (std::isnan(vo) && std::isnan(to)) {
                        EXPECT_FALSE(ordinary) << where;
                        ++refused;
                        continue;
                    }
                    ++answered;
                    double vv2 = vo, tt2 = to;
                    const double cv = tpf_cv_vt_(&vv2, &tt2, &n), a = tpf_dpdv_vt_(&vv2, &tt2, &n);
                    EXPECT_LT(std::fabs((P(vo, to, n) - p) / (a * vo)), 1e-9) << where << ": " << to << " K";
                    if (entropy)
                        EXPECT_LT(std::fabs(S(vo, to, n) - s) / cv, 1e-9) << where << ": " << to << " K";
                    else
                        EXPECT_LT(std::fabs(H(vo, to, n) - h) / (cv * to), 1e-9) << where << ": " << to << " K";
                    if (ordinary) {
                        EXPECT_NEAR(to, t, 1e-7 * t) << where;
                        EXPECT_NEAR(vo, v, 1e-6 * v) << where;
                    }
                }
            }
        }
    });
    EXPECT_GT(loaded, 60);
    EXPECT_GT(refused, 0);
    EXPECT_GT(answered, 400);
}

// The single-phase density solver of Helmholtz fluids over every Helmholtz code and a grid of
// (p, T) from the lowest temperature up and to the greatest pressure: the volume it returns has the
// pressure asked for on a rising isotherm, or is NaN where the equation has no such density. It
// gave its last iterate after 51 passes: helium by code 35794 at 14.9 MPa, 2.245 K 15.93 kg/m3
// where p is 31.1 kPa, at 30 MPa, 3 K 243.27 where p is 20.08 MPa. Vapour and liquid states of
// ordinary pressure are never refused.
TEST(TpfSolversEos, DensityAtPressureAndTemperatureIsARootOrRefused)
{
    int refused = 0, roots = 0;
    const int loaded = zyr::test::ForEveryPureFluid([&](CurrentSystem&, int n, tpf_fluid* f, const std::string& name) {
        if (f->eos_kind != TPF_KIND_HELM) return;
        const double tc = f->t_crit, t_min = f->t_min;
        for (double share : {0.0, 0.01, 0.05, 0.3, 0.7, 1.2})
            for (double share_p : {-2.0, -1.0, 0.01, 0.05, 0.3, 1.0}) {
                double t = t_min + share * (tc - t_min), vv = 0, vl = 0, ps = 0;
                if (share == 0.0) t *= 1.0 + 1e-9;
                double p = share_p * f->p_max;
                const bool ordinary = share_p < 0.0 && share > 0.0 && share < 1.0;
                if (share_p < 0.0) {
                    if (share >= 1.0) continue;
                    tpf_sat_t_v_(&t, &vv, &vl, &ps, &n);
                    p = share_p == -2.0 ? 0.5 * ps : 2.0 * ps + 1e5;
                }
                int count = 0;
                const double v = tpf_v_pt1_(&p, &t, &count, &n);
                const std::string where = name + " at " + std::to_string(p) + " Pa, " + std::to_string(t) + " K";
                if (std::isnan(v)) {
                    EXPECT_FALSE(ordinary) << where;
                    ++refused;
                    continue;
                }
                ++roots;
                double vc = v, tt = t;
                EXPECT_NEAR(P(v, t, n), p, 1e-7 * p) << where;
                EXPECT_LT(tpf_dpdv_vt_(&vc, &tt, &n), 0.0) << where;
            }
    });
    EXPECT_GT(loaded, 60);
    EXPECT_GT(roots, 500);
    // Helium by its MBWR written as Helmholtz terms at the two states of the fault.
    CurrentSystem sys;
    int n = 0, idx = 36;
    double w = 1.0;
    ASSERT_EQ(tpf_load_fluid(36, 35794, 1, &idx, &w, 1, 1, &n), 0);
    for (auto [p, t] : {std::pair{14.9e6, 2.245}, std::pair{30e6, 3.0}}) {
        int count = 0;
        const double v = tpf_v_pt1_(&p, &t, &count, &n);
        if (!std::isnan(v)) {
            EXPECT_NEAR(P(v, t, n), p, 1e-7 * p) << p << " " << t;
        }
    }
    EXPECT_GT(refused, 0);
}

// Both density roads (tpf_v_pt_ with its tracking, tpf_v_pt1_) of every pure fluid and equation
// (MBWR, Peng-Robinson, Helmholtz) answer a state or NaN: a volume whose pressure is the one asked
// for (within 1e-7 of the density it moves) on a falling isotherm. Ordinary vapour and liquid
// states are never refused. The faults: helium by its MBWR at 21.62335 MPa, 3.11718 K gave 257.957
// kg/m3 where p falls with rho (the state is at 247.70); at 14.9 MPa, 2.245 K (no state) 1.877
// kg/m3; a gas below 1e-65 Pa stayed at 7e-70 kg/m3 (the ideal gas there is exact to 1e-9).
TEST(TpfSolversEos, EveryDensityRoadAnswersAStateOrNaN)
{
    auto check = [](int n, double p, double t, double v, const std::string& where) {
        if (std::isnan(v)) return false;
        double vc = v, tt = t;
        const double dpdv = tpf_dpdv_vt_(&vc, &tt, &n);
        EXPECT_LT(dpdv, 0.0) << where;
        EXPECT_LE(std::fabs(P(v, t, n) - p), 1.01e-7 * std::fabs(dpdv * v)) << where;
        return true;
    };
    int roots = 0;
    const int loaded = zyr::test::ForEveryPureFluid([&](CurrentSystem&, int n, tpf_fluid* f, const std::string& name) {
        const double tc = f->t_crit, t_min = f->t_min;
        for (double share : {0.01, 0.3, 0.7, 1.2})
            for (double share_p : {-2.0, -1.0, 1e-100, 0.3, 1.0}) {
                double t = t_min + share * (tc - t_min), vv = 0, vl = 0, ps = 0;
                double p = share_p * f->p_max;
                const bool ordinary = share_p < 0.0 && share < 1.0;
                if (share_p < 0.0) {
                    if (share >= 1.0) continue;
                    tpf_sat_t_v_(&t, &vv, &vl, &ps, &n);
                    p = share_p == -2.0 ? 0.5 * ps : 2.0 * ps + 1e5;
                }
                const std::string where = name + " at " + std::to_string(p) + " Pa, " + std::to_string(t) + " K";
                int phase = -1, crossed = 0, count = 0;
                const double v1 = tpf_v_pt_(&p, &t, &phase, &crossed, &n), v2 = tpf_v_pt1_(&p, &t, &count, &n);
                for (double v : {v1, v2}) {
                    if (check(n, p, t, v, where))
                        ++roots;
                    else
                        EXPECT_FALSE(ordinary) << where;
                }
                // Far below every saturation pressure the gas is ideal: rho r T / p = 1.
                if (share_p == 1e-100) {
                    EXPECT_NEAR(p * v1 / (f->r_specific * t), 1.0, 1e-9) << where;
                    EXPECT_NEAR(p * v2 / (f->r_specific * t), 1.0, 1e-9) << where;
                }
            }
    });
    EXPECT_GT(loaded, 60);
    EXPECT_GT(roots, 1000);
    CurrentSystem sys;
    int he1 = zyr::test::LoadPureFluid(36, 1), he2 = zyr::test::LoadPureFluid(36, 35794);
    for (int n : {he1, he2}) {
        double p = 21.62335e6, t = 3.11718;
        int phase = -1, crossed = 0, count = 0;
        for (double v : {tpf_v_pt_(&p, &t, &phase, &crossed, &n), tpf_v_pt1_(&p, &t, &count, &n)}) {
            ASSERT_TRUE(check(n, p, t, v, "helium at 21.6 MPa")) << n;
            EXPECT_NEAR(1.0 / v, 247.703, 0.01) << n;
        }
    }
    for (int n : {he1, he2}) {
        double p = 14.9e6, t = 2.245;
        int phase = -1, crossed = 0, count = 0;
        EXPECT_TRUE(std::isnan(tpf_v_pt_(&p, &t, &phase, &crossed, &n))) << n;
        EXPECT_TRUE(std::isnan(tpf_v_pt1_(&p, &t, &count, &n))) << n;
    }
    for (int code : {1, 35794}) {
        int n = zyr::test::LoadPureFluid(0, code);
        double p = 108.9e6, t = 25.23;
        int phase = -1, crossed = 0, count = 0;
        check(n, p, t, tpf_v_pt_(&p, &t, &phase, &crossed, &n), "parahydrogen");
        check(n, p, t, tpf_v_pt1_(&p, &t, &count, &n), "parahydrogen");
    }
    const int r134a = zyr::test::LoadPureFluid(12, 3);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), r134a);
    // Down to 1e-140 Pa the ideal gas; below about 1e-150 Pa, where dp/dv squared underflows, the
    // ideal gas or NaN, never the liquid that the equation also has there.
    for (double p : {1e-300, 1e-150, 1e-140, 1e-100, 1e-65, 1e-30}) {
        double pp = p, t = 300.0;
        int phase = -1, crossed = 0, count = 0, n = r134a;
        for (double v : {tpf_v_pt_(&pp, &t, &phase, &crossed, &n), tpf_v_pt1_(&pp, &t, &count, &n)}) {
            if (p < 1e-145 && std::isnan(v)) continue;
            EXPECT_NEAR(p * v / (f->r_specific * t), 1.0, 1e-9) << p;
        }
    }
}

// Compressed liquids of blends at ordinary low temperatures, as mixtures: the four flashes give
// back the state (its T, and the density the equation has at (p, T), met within 1e-9 of p) from
// its h or s. The volume bound of a mixture lay below its own liquid (R455A: CO2's 1237.4 kg/m3
// for a liquid of 1258.3 at 230 K), and every flash of R455A at 230 and 220 K and R507A at 200 K
// gave NaN. A request whose state lies past the bound is still refused: the flash does not end on
// a volume below it.
TEST(TpfSolversEos, BlendLiquidsBelowTheirConstituentsBoundsComeBack)
{
    CurrentSystem sys;
    SetMode(0);
    struct State {
        int code;
        double t, p;
    };
    int checked = 0;
    for (const State st : {State{802, 230.0, 3e5}, State{802, 220.0, 3e5}, State{802, 217.0, 5e6},
                           State{26, 200.0, 3e5}, State{26, 175.0, 1e5}, State{23, 180.0, 1e6},
                           State{24, 175.0, 2e5}, State{476, 140.0, 1e5}, State{25, 175.0, 1e5}}) {
        int count = 0, idx[5], n = 0;
        double w[5];
        tpf_predefined_mixture(st.code, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(st.code, 6, count, idx, w, 1, 1, &n), 0) << st.code;
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        double p = st.p, t = st.t;
        const double v = tpf_v_pt1_(&p, &t, &count, &n);
        ASSERT_NEAR(P(v, t, n), p, 1e-9 * p) << st.code << " at " << t;
        double vv = 0, vl = 0, ps = 0;
        tpf_sat_t_v_(&t, &vv, &vl, &ps, &n);
        ASSERT_LT(v, vl) << st.code << " at " << t << ": a compressed liquid";
        const double h = H(v, t, n), s = S(v, t, n);
        for (int which = 0; which < 4; ++which) {
            const auto [vo, to] = zyr::test::FlashByRoad(sys, which, p, h, s, n);
            ++checked;
            EXPECT_NEAR(to, t, 1e-9 * t) << st.code << " at " << t << " K, " << p << " Pa, flash " << which;
            EXPECT_NEAR(vo / v, 1.0, 1e-9) << st.code << " at " << t << " K, " << p << " Pa, flash " << which;
        }
        // Past the bound: the state of 1.05 times the bound at the same T.
        double v_past = 1.0 / (1.05 * f->rho_max * f->molar_mass), t_past = t;
        double p_past = P(v_past, t_past, n), h_past = H(v_past, t_past, n);
        if (p_past > 0.0 && std::isfinite(p_past)) {
            double cache[4] = {0, 0, 0, 0}, vo = 0, to = 0;
            sys->firstCall = 1;
            tpf_flash_ph_(&p_past, &h_past, &vo, &to, cache, &n);
            EXPECT_FALSE(vo < 1.0 / (f->rho_max * f->molar_mass)) << st.code << ": " << vo;
            EXPECT_FALSE(std::fabs(to / t_past - 1.0) < 1e-9 && std::fabs(vo / v_past - 1.0) < 1e-9) << st.code;
        }
    }
    EXPECT_EQ(checked, 36);
}

// Every pure fluid and equation code whose own saturation curves reach above the database's
// critical pressure: in that band a state of the dome at p (vapour fraction 0.1, 0.5, 0.9, its
// phases the saturated liquid and vapour that tpf_sat_p_rho_ gives at p) comes back from its h
// (u + p/rho by the lever rule) and its s through all four flashes as Tsat and the lever-rule
// volume. The flashes ended the dome at the database's pressure and returned points of the
// equation's loop inside it: R236EA by code 77777 at 3.5725 MPa, x 0.5, 415.413 K for 415.483 K
// with v -6.9 %; C7H16 by code 3 and R134A by code 19634 v -1.05 and -1.17 %.
TEST(TpfSolversEos, PureFluidDomeEndsWhereItsCurvesEnd)
{
    SetMode(0);
    int pairs = 0, states = 0;
    zyr::test::ForEveryPureFluid([&](CurrentSystem& sys, int n, tpf_fluid* f, const std::string& name) {
        const double pc = 1000.0 * f->p_crit, top = tpf_back_p_top(f);
        if (!(top > pc)) return;
        ++pairs;
        for (const double share : {0.05, 0.5, 0.9}) {
            double p = pc + share * (top - pc), rv = 0, rl = 0, ts = 0;
            tpf_sat_p_rho_(&p, &rv, &rl, &ts, &n);
            if (!(rl > 1.001 * rv && rv > 0.0)) continue;
            const double vl = 1.0 / rl, vv = 1.0 / rv;
            const double hl = tpf_u_rt_(&rl, &ts, &n) + p / rl, hv = tpf_u_rt_(&rv, &ts, &n) + p / rv;
            const double sl = tpf_s_rt_(&rl, &ts, &n), sv = tpf_s_rt_(&rv, &ts, &n);
            for (const double x : {0.1, 0.5, 0.9}) {
                ++states;
                const double v = vl + x * (vv - vl);
                for (int which = 0; which < 4; ++which) {
                    const auto [vo, to] =
                        zyr::test::FlashByRoad(sys, which, p, hl + x * (hv - hl), sl + x * (sv - sl), n);
                    const std::string where =
                        name + " at " + std::to_string(p) + " Pa, x " + std::to_string(x) + ", flash " + std::to_string(which);
                    EXPECT_NEAR(to, ts, 1e-9 * ts) << where;
                    EXPECT_NEAR(vo / v, 1.0, 1e-9) << where;
                }
            }
        }
    });
    EXPECT_GE(pairs, 20);
    EXPECT_GT(states, 150);
}

// Below the bottom of a mixture's curves (under its bubble pressure at t_min) the four flashes
// answer no state below t_min: vapours above the dew point at p, or above t_min where that lies
// below it (both from the equal-fugacity equilibrium here), come back; liquids are refused with
// NaN, also after an answered call; states between them and the vapour are refused or come back
// at or above t_min. The flashes answered them from the curves' extrapolation (NH3/R134A 0.5/0.5
// at 2 kPa: a two-phase state at 181.2 K, under t_min 195.5 K, whose (v, T) has 4279 Pa halfway
// through it).
TEST(TpfSolversEos, MixtureFlashesBelowTheBottomOfTheCurvesAnswerNoStateBelowIt)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    SetMode(0);
    struct Mixture {
        int code, count, idx[3];
        double w[3];
    };
    const Mixture mixtures[] = {{1521, 2, {7, 12, 0}, {0.5, 0.5, 0.0}},  // NH3/R134A
                                {1521, 2, {9, 20, 0}, {0.5, 0.5, 0.0}},  // R32/R1234YF
                                {24, 0, {0, 0, 0}, {0.0, 0.0, 0.0}}};    // R407C
    for (Mixture mx : mixtures) {
        if (mx.count == 0) tpf_predefined_mixture(mx.code, &mx.count, mx.idx, mx.w);
        int n = 0;
        ASSERT_EQ(tpf_load_fluid(mx.code, 6, mx.count, mx.idx, mx.w, 1, 1, &n), 0) << mx.code;
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        SCOPED_TRACE(m->name);
        const double t_min = m->t_min;
        const double p_bubble = zyr::test::EquilibriumAtT(m, t_min, true).p;
        const double p_dew = zyr::test::EquilibriumAtT(m, t_min, false).p;
        ASSERT_TRUE(p_dew > 0.0 && p_dew < p_bubble) << p_dew << " " << p_bubble;
        for (const double share : {0.02, 0.5, 0.97}) {
            double p = share * p_bubble;
            double t_floor = t_min;
            if (p > p_dew) {
                double lo = t_min, hi = t_min + 60.0;
                for (int k = 0; k < 40; ++k) {
                    const double mid = 0.5 * (lo + hi);
                    (zyr::test::EquilibriumAtT(m, mid, false).p < p ? lo : hi) = mid;
                }
                t_floor = 0.5 * (lo + hi);
            }
            struct Hs {
                double h, s;
            };
            auto at = [&](double t) {
                int phase = -1, crossed = 0;
                double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
                EXPECT_NEAR(P(v, t, n), p, 1e-7 * p) << t;
                return Hs{H(v, t, n), S(v, t, n)};
            };
            const Hs liquid = at(t_min - 20.0), vapour = at(t_floor + 0.5);
            std::vector<Hs> refused = {liquid};
            if (p < p_dew) refused.push_back(at(t_min - 0.5));
            // Between the liquid and the vapour: NaN or a state at or above t_min.
            int nan = 0;
            for (double q = 0.05; q < 1.0; q += 0.1)
                for (int road = 0; road < 4; ++road) {
                    const double h = liquid.h + q * (vapour.h - liquid.h), s = liquid.s + q * (vapour.s - liquid.s);
                    const zyr::test::FlashedState r = zyr::test::FlashByRoad(sys, road, p, h, s, n);
                    EXPECT_TRUE(std::isnan(r.t) || r.t >= t_min * (1.0 - 1e-9))
                        << p << " Pa, share " << q << ", road " << road << ": " << r.t << " K";
                    nan += std::isnan(r.t);
                }
            EXPECT_GT(nan, 0) << p;
            for (const double t : {t_floor + 0.5, t_floor + 20.0}) {
                const Hs y = at(t);
                for (int road = 0; road < 4; ++road)
                    EXPECT_NEAR(zyr::test::FlashByRoad(sys, road, p, y.h, y.s, n).t, t, 1e-7 * t)
                        << p << " Pa, " << t << " K, road " << road;
            }
            for (const Hs& y : refused)
                for (int road = 0; road < 4; ++road) {
                    const zyr::test::FlashedState r = zyr::test::FlashByRoad(sys, road, p, y.h, y.s, n);
                    EXPECT_TRUE(std::isnan(r.t) && std::isnan(r.v))
                        << p << " Pa, h " << y.h << ", road " << road << ": " << r.t << " K";
                }
            // After an answered vapour, a refused state and the vapour again (a cached start).
            double cache[4] = {0, 0, 0, 0}, v = 0.0, t = 0.0, h = vapour.h;
            sys->firstCall = 1;
            tpf_flash_ph_(&p, &h, &v, &t, cache, &n);
            EXPECT_NEAR(t, t_floor + 0.5, 1e-7 * t);
            sys->firstCall = 0;
            for (const double y : {liquid.h, vapour.h}) {
                h = y;
                tpf_flash_ph_(&p, &h, &v, &t, cache, &n);
                EXPECT_EQ(std::isnan(t), y != vapour.h) << p << " Pa, h " << y << ": " << t << " K";
            }
            EXPECT_NEAR(t, t_floor + 0.5, 1e-7 * t);
        }
    }
}

// A fluid of the tables below: a database fluid or predefined blend by its code, or (code 1521)
// a user binary of database indices a and b with the mass fraction wa of a.
namespace {
struct Feed {
    const char* name;
    int code, eos, a, b;
    double wa;
};
}  // namespace

// A flash of a NaN h or s (or a NaN pressure) refuses both outputs, on every road, first call or
// not: the (p, s) flashes gave v NaN beside a finite saturation temperature (R134A at 300 kPa:
// 273.822 K; NH3/R134A 0.5/0.5: 261.4 K).
TEST(TpfSolversEos, FlashOfANaNRequestRefusesBothOutputs)
{
    const Feed cases[] = {{"R134A", 12, 3, 12, 0, 1.0},
                          {"R134A by PR", 12, 5, 12, 0, 1.0},
                          {"NH3/R134A 0.5/0.5", 1521, 6, 7, 12, 0.5},
                          {"R407C", 24, 6, 0, 0, 0.0}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Feed& c : cases) {
        CurrentSystem sys;
        int count = 1, idx[5] = {c.a, c.b}, n = 0;
        double w[5] = {1.0, 0.0};
        if (c.code == 1521) {
            count = 2;
            w[0] = w[1] = 0.5;
        } else if (c.code == 24) {
            tpf_predefined_mixture(c.code, &count, idx, w);
        }
        ASSERT_EQ(tpf_load_fluid(c.code, c.eos, count, idx, w, 1, 1, &n), 0);
        // A vapour 30 K above the saturation temperature at p.
        double p = 3e5, rho_v = 0.0, rho_l = 0.0, tsat = 0.0;
        tpf_sat_p_rho_(&p, &rho_v, &rho_l, &tsat, &n);
        double t = tsat + 30.0;
        int phase = -1, crossed = 0;
        double v_vap = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
        const double h = tpf_h_vt_(&v_vap, &t, &n), s = tpf_s_vt_(&v_vap, &t, &n);
        for (int road = 0; road < 4; ++road) {
            const bool by_h = road < 2;
            for (const auto& [pp, y] : {std::pair{p, nan}, std::pair{nan, by_h ? h : s}}) {
                for (bool first : {true, false}) {
                    SCOPED_TRACE(testing::Message() << c.name << " road " << road << " p " << pp << " first " << first);
                    double cache[4] = {0, 0, 0, 0}, start[2] = {0, 0}, v = 1.0, tt = 1.0, yy = y, pq = pp;
                    int status[2] = {0, 0};
                    if (!first) {
                        // A cache holding a state, from the same flash at the ordinary request.
                        zyr::test::FlashedState ok{0, 0};
                        sys->firstCall = 1;
                        double ph = p, hy = by_h ? h : s;
                        if (road == 0) tpf_flash_ph_(&ph, &hy, &ok.v, &ok.t, cache, &n);
                        if (road == 1) tpf_flash_ph_jac_(&ph, &hy, &ok.v, &ok.t, cache, start, &n, status);
                        if (road == 2) tpf_flash_ps_(&ph, &hy, &ok.v, &ok.t, cache, &n);
                        if (road == 3) tpf_flash_ps_jac_(&ph, &hy, &ok.v, &ok.t, cache, start, &n, status);
                        ASSERT_NEAR(ok.t, t, 1e-6 * t);
                    }
                    sys->firstCall = first ? 1 : 0;
                    if (road == 0) tpf_flash_ph_(&pq, &yy, &v, &tt, cache, &n);
                    if (road == 1) tpf_flash_ph_jac_(&pq, &yy, &v, &tt, cache, start, &n, status);
                    if (road == 2) tpf_flash_ps_(&pq, &yy, &v, &tt, cache, &n);
                    if (road == 3) tpf_flash_ps_jac_(&pq, &yy, &v, &tt, cache, start, &n, status);
                    EXPECT_TRUE(std::isnan(v));
                    EXPECT_TRUE(std::isnan(tt));
                }
            }
        }
    }
}

// The temperature at (p, rho) is the state the component answers there, or NaN where it refuses
// one: a root of the equation on a rising isotherm (hydrogen at 1283.77 Pa and 120.7 kg/m3, denser
// than its liquid: 25.54 K with dp/dv +4.3e11) and a blend's state below its lowest temperature
// (R404A by its default code, t_min 200 K: a liquid at 186.26 K and a two-phase state at 188.60 K)
// came back as temperatures. Checked against the equation itself: a finite answer is on a falling
// isotherm with the requested pressure, or a two-phase state at or above t_min.
TEST(TpfSolversEos, TemperatureAtPressureAndDensityIsAStateOrRefused)
{
    struct Case {
        const char* name;
        int code, eos;
        double p, rho;
        bool state;  // the component answers a state there
    };
    const Case cases[] = {
        {"H2 denser than its liquid", 0, 1, 1283.77, 120.7114457, false},
        {"H2 denser than its liquid, 1 MPa", 0, 1, 1.087900889e6, 205.4646048, false},
        {"R404A liquid below t_min", 23, 21768, 3734.8, 1427.085461, false},
        {"R404A two-phase below t_min", 23, 21768, 3734.8, 0.8778748353, false},
        {"R404A two-phase", 23, 21768, 3e5, 20.0, true},
        {"R404A liquid", 23, 21768, 3e6, 1100.0, true},
        {"R404A vapour", 23, 21768, 1e5, 3.0, true},
        {"R134A liquid", 12, 3, 1e6, 1300.0, true},
        {"R134A two-phase", 12, 3, 3e5, 258.51, true},
        {"H2 gas", 0, 1, 1e5, 0.1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSystem sys;
        int count = 1, idx[5] = {c.code}, n = 0;
        double w[5] = {1.0};
        if (c.code == 23) tpf_predefined_mixture(c.code, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(c.code, c.eos, count, idx, w, 1, 1, &n), 0);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        for (int mode : {0, 1}) {
            double p = c.p, rho = c.rho, start = 300.0;
            int cnt = 0;
            const double t = tpf_t_prho_(&p, &rho, &start, &mode, &cnt, &n);
            if (!c.state) {
                EXPECT_TRUE(std::isnan(t)) << "mode " << mode << ": " << t << " K, dp/dv "
                                           << tpf_dpdv_rt_(&rho, const_cast<double*>(&t), &n);
                continue;
            }
            ASSERT_TRUE(std::isfinite(t)) << "mode " << mode;
            double rho_v = 0.0, rho_l = 0.0, tsat = 0.0;
            tpf_sat_p_rho_(&p, &rho_v, &rho_l, &tsat, &n);
            double tt = t;
            if (rho > rho_v && rho < rho_l) {
                EXPECT_NEAR(t, tsat, 0.5) << "mode " << mode;
                EXPECT_GE(t, f->t_min);
            } else {
                EXPECT_LT(tpf_dpdv_rt_(&rho, &tt, &n), 0.0) << "mode " << mode;
                EXPECT_NEAR(tpf_p_rt_(&rho, &tt, &n), p, 1e-6 * p) << "mode " << mode;
            }
        }
    }
}

// Below a blend's lowest temperature the volume at (p, T) is a state of its equation (dp/dv < 0 and
// the equation's pressure there the request's) or NaN: R407C by the mixture equation at 146.64 K
// and 100 Pa gave a volume whose pressure is 1.5e12 Pa with dp/dv +2.4e17, CH4/C3H8 0.5/0.5 by
// mass at 97.88 K and 1 Pa one whose pressure is 29961 Pa. Vapours the equation has there stay
// answered.
TEST(TpfSolversEos, VolumeBelowABlendsLowestTemperatureIsAStateOrRefused)
{
    const Feed cases[] = {{"R404A by its own equation", 23, 21768, 0, 0, 0.0},
                          {"R407C", 24, 6, 0, 0, 0.0},
                          {"C2H6/C3H8 0.5/0.5", 1521, 6, 47, 29, 0.5},
                          {"CH4/C3H8 0.5/0.5", 1521, 6, 28, 29, 0.5}};
    for (const Feed& c : cases) {
        CurrentSystem sys;
        int count = 2, idx[5] = {c.a, c.b}, n = 0;
        double w[5] = {c.wa, 1.0 - c.wa};
        if (c.code != 1521) tpf_predefined_mixture(c.code, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(c.code, c.eos, count, idx, w, 1, 1, &n), 0) << c.name;
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        int answered = 0;
        for (double share = 0.6; share < 0.99; share += 0.05) {
            for (double p0 : {1.0, 100.0, 1e4, 1e5, 1e6}) {
                double p = p0, t = share * f->t_min;
                int phase = -1, crossed = 0;
                double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
                if (std::isnan(v)) continue;
                ++answered;
                SCOPED_TRACE(testing::Message() << c.name << " at " << t << " K and " << p << " Pa: v " << v);
                // The pressure within 1e-6, or within a volume correction of 1e-9 (a liquid at its
                // densest, whose isotherm is nearly vertical).
                const double dpdv = tpf_dpdv_vt_(&v, &t, &n);
                EXPECT_LT(dpdv, 0.0);
                EXPECT_NEAR(tpf_p_vt_(&v, &t, &n), p, std::max(1e-6 * p, 1e-9 * v * std::fabs(dpdv)));
            }
        }
        // The dilute vapours below t_min are states of every one of these equations.
        EXPECT_GT(answered, 0) << c.name;
    }
}
