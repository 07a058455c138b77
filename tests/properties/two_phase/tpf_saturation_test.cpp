// Saturation queries, states inside the dome and reference states of Peng-Robinson fluids,
// against equal-area saturation states computed offline, the equal-area and Clapeyron identities
// and the definitions of the reference states.
#include "properties/two_phase/tpf_saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_pr.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/mixture_equilibrium.h"
#include "tests/properties/two_phase/pure_equilibrium.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

int Load(int index)
{
    int entry = 0, idx = index;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, 5, 1, &idx, &w, 1, 1, &entry), 0);
    return entry;
}

double Pv(double v, double t, int n) { return tpf_p_vt_(&v, &t, &n); }
double Uv(double v, double t, int n) { return tpf_u_vt_(&v, &t, &n); }

struct SatRow {
    double t, p, rho_v, rho_l;
};

std::vector<SatRow> ReadReference()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/two_phase/reference/pr_r134a_sat.txt");
    std::vector<SatRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        SatRow r{};
        s >> r.t >> r.p >> r.rho_v >> r.rho_l;
        rows.push_back(r);
    }
    return rows;
}

// Simpson's rule for the integral of p over v along the isotherm, on a logarithmic grid.
double AreaUnderIsotherm(double v1, double v2, double t, int n)
{
    const int k = 20000;
    const double a = std::log(v1), b = std::log(v2), h = (b - a) / k;
    double sum = 0.0;
    for (int i = 0; i <= k; ++i) {
        const double v = std::exp(a + i * h);
        const double w = i == 0 || i == k ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * Pv(v, t, n) * v;  // dv = v d(ln v)
    }
    return sum * h / 3.0;
}

}  // namespace

TEST(TpfSaturation, AgreesWithOfflineEqualAreaStates)
{
    CurrentSystem sys;
    int n = Load(12);
    const std::vector<SatRow> rows = ReadReference();
    ASSERT_EQ(rows.size(), 8u);
    for (const SatRow& r : rows) {
        double t = r.t, rho_v = 0, rho_l = 0, psat = 0, v_v = 0, v_l = 0, psat_v = 0;
        tpf_sat_t_rho_(&t, &rho_v, &rho_l, &psat, &n);
        EXPECT_NEAR(psat, r.p, 2e-6 * r.p) << t;
        EXPECT_NEAR(rho_v, r.rho_v, 2e-6 * r.rho_v) << t;
        EXPECT_NEAR(rho_l, r.rho_l, 2e-6 * r.rho_l) << t;
        // The volume form gives the reciprocal phase values and the same pressure.
        tpf_sat_t_v_(&t, &v_v, &v_l, &psat_v, &n);
        EXPECT_DOUBLE_EQ(v_v, 1.0 / rho_v);
        EXPECT_DOUBLE_EQ(v_l, 1.0 / rho_l);
        EXPECT_EQ(psat_v, psat);
        // Saturation at that pressure comes back to T.
        double p = r.p, rv = 0, rl = 0, ts = 0;
        tpf_sat_p_rho_(&p, &rv, &rl, &ts, &n);
        EXPECT_NEAR(ts, t, 2e-5 * t);
    }
}

TEST(TpfSaturation, EqualAreaAndClapeyron)
{
    CurrentSystem sys;
    int n = Load(12);
    for (double t : {210.0, 250.0, 300.0, 340.0, 365.0}) {
        double v_v = 0, v_l = 0, psat = 0;
        tpf_sat_t_v_(&t, &v_v, &v_l, &psat, &n);
        const double box = psat * (v_v - v_l);
        EXPECT_LT(std::fabs(AreaUnderIsotherm(v_l, v_v, t, n) - box), 1e-6 * box) << t;
        EXPECT_NEAR(Pv(v_l, t, n), Pv(v_v, t, n), 1e-6 * psat) << t;
    }
    // dp_sat/dT of the query against (h_v - h_l) / (T (v_v - v_l)) at the saturated states. The
    // slope is that of the psat(T) curve spline, whose knots lie about 1 K apart at the cold end:
    // there it carries a few 1e-4 of interpolation error, from 5 bar up less than 1e-5.
    struct Case {
        double p, tolerance;
    };
    for (const auto& [p0, tolerance] :
         {Case{2e4, 5e-4}, Case{2e5, 5e-5}, Case{6e5, 1e-5}, Case{1e6, 1e-5}, Case{3e6, 1e-5}}) {
        double p = p0;
        double rho_v = 0, rho_l = 0, ts = 0;
        const double slope = tpf_sat_p_rho_(&p, &rho_v, &rho_l, &ts, &n);
        const double h_v = tpf_h_rt_(&rho_v, &ts, &n), h_l = tpf_h_rt_(&rho_l, &ts, &n);
        const double clapeyron = (h_v - h_l) / (ts * (1.0 / rho_v - 1.0 / rho_l));
        EXPECT_NEAR(slope, clapeyron, tolerance * clapeyron) << p;
    }
}

TEST(TpfSaturation, AboveTheCriticalPoint)
{
    CurrentSystem sys;
    int n = Load(12);
    double pc = 0, vc = 0, tc = 0;
    tpf_crit_sat_(&pc, &vc, &tc, &n);
    double t = tc + 1.0, a = 0, b = 0, c = 0, x = 0.5;
    tpf_sat_t_rho_(&t, &a, &b, &c, &n);
    EXPECT_EQ(b, -1.0);
    EXPECT_DOUBLE_EQ(a, 1.0 / vc);
    EXPECT_EQ(c, pc);
    tpf_sat_t_v_(&t, &a, &b, &c, &n);
    EXPECT_EQ(b, -1.0);
    EXPECT_EQ(a, vc);
    tpf_sat_tx_rho_(&t, &x, &a, &b, &c, &n);
    EXPECT_EQ(b, -1.0);
    double p = pc * 1.5;
    EXPECT_EQ(tpf_sat_p_v_(&p, &a, &b, &c, &n), 0.0);
    EXPECT_EQ(b, -1.0);
    EXPECT_EQ(c, tc);
    tpf_sat_p_rho_(&p, &a, &b, &c, &n);
    EXPECT_EQ(b, -1.0);
}

TEST(TpfSaturation, StatesInsideTheDome)
{
    CurrentSystem sys;
    int n = Load(12);
    tpf_get_fluid(InitGlobalTPF_SYSTEM(), n)->u_offset = 1.5e5;
    double p = 7e5, v_v = 0, v_l = 0, ts = 0;
    tpf_sat_p_v_(&p, &v_v, &v_l, &ts, &n);
    const double h_l = p * v_l + Uv(v_l, ts, n), h_v = p * v_v + Uv(v_v, ts, n);
    struct Case {
        double x, v, h;
    };
    const Case cases[] = {{0.0, v_l, h_l},
                          {1.0, v_v, h_v},
                          {0.25, v_l + 0.25 * (v_v - v_l), h_l + 0.25 * (h_v - h_l)},
                          {-0.5, v_l, h_l},
                          {1.5, v_v, h_v}};
    for (const Case& c : cases) {
        double x = c.x, rho = 0, t = 0, v = 0, unused = 0;
        EXPECT_NEAR(tpf_h_px_(&p, &x, &rho, &t, &unused, &n), c.h, 1e-12 * std::fabs(c.h)) << c.x;
        EXPECT_NEAR(1.0 / rho, c.v, 1e-14) << c.x;
        EXPECT_EQ(t, ts);
        tpf_vt_px_(&p, &x, &v, &t, &n);
        EXPECT_NEAR(v, c.v, 1e-14) << c.x;
        if (c.x >= 0.0 && c.x <= 1.0) {
            int flag = 9;
            EXPECT_NEAR(tpf_v_px_(&p, &x, &rho, &t, &flag, &n), c.v, 1e-14);
            EXPECT_EQ(flag, 0);
        }
    }
    // Enthalpy at (T, x) from the saturation curves against the phase enthalpies at T.
    double t = 280.0, x0 = 0.0, x1 = 1.0, hv = 0, hl = 0, unused = 0;
    const double hl_sat = tpf_hsat_t_(&t, &x0, &hv, &hl, &n);
    EXPECT_EQ(hl_sat, hl);
    EXPECT_NEAR(tpf_h_tx_(&t, &x0, &unused, &n), hl, 1e-9 * std::fabs(hl));
    EXPECT_NEAR(tpf_h_tx_(&t, &x1, &unused, &n), hv, 1e-9 * std::fabs(hv));
    // Pressure and enthalpy at (T, rho): a vapour fraction of 0.005 gives at least psat, the
    // middle of the dome psat itself.
    double v_vt = 0, v_lt = 0, psat = 0;
    tpf_sat_t_v_(&t, &v_vt, &v_lt, &psat, &n);
    for (double frac : {0.005, 0.5}) {
        double rho = 1.0 / (v_lt + frac * (v_vt - v_lt)), pp = 0, h = 0;
        tpf_ph_trho_(&t, &rho, &pp, &h, &n);
        EXPECT_GE(pp, psat * (1.0 - 1e-12));
        if (frac == 0.5) {
            EXPECT_NEAR(pp, psat, 1e-9 * psat);
        }
    }
    // Two volumes, one temperature: the cp of each state and the internal energies.
    double v1 = v_lt, v2 = 2.0 * v_vt, cp1 = 0, cp2 = 0, r1 = 1.0 / v1, r2 = 1.0 / v2, u1 = 0, u2 = 0;
    EXPECT_EQ(tpf_cp_pair_(&unused, &t, &v1, &v2, &cp1, &cp2, &n), cp1);
    EXPECT_DOUBLE_EQ(cp1, tpf_cp_vt_(&v1, &t, &n));
    EXPECT_DOUBLE_EQ(cp2, tpf_cp_vt_(&v2, &t, &n));
    EXPECT_EQ(tpf_u_pair_(&t, &r1, &r2, &u1, &u2, &n), u2);
    EXPECT_DOUBLE_EQ(u1, Uv(v1, t, n));
    EXPECT_DOUBLE_EQ(u2, Uv(v2, t, n));
}

TEST(TpfSaturation, VolumeAtPressureAndQualityAboveTheCriticalPressure)
{
    CurrentSystem sys;
    int n = Load(12);
    double pc = 0, vc = 0, tc = 0;
    tpf_crit_sat_(&pc, &vc, &tc, &n);
    double p = 1.2 * pc, rho = 0, t = 0, unused = 0;
    int flag = 3;
    for (double x : {0.0, 0.4, 1.0}) {
        const double v = tpf_v_px_(&p, &x, &rho, &t, &flag, &n);
        EXPECT_EQ(v, vc) << x;  // the critical-end volume, not v_l + x (v_v - v_l) with v_l = -1
        EXPECT_EQ(t, tc);
        EXPECT_EQ(rho, 1.0 / vc);
        EXPECT_EQ(flag, 0);
        double rho_h = 0, t_h = 0;
        tpf_h_px_(&p, &x, &rho_h, &t_h, &unused, &n);
        EXPECT_EQ(rho_h, rho);
        EXPECT_EQ(t_h, t);
    }
}

TEST(TpfSaturation, ReferenceStates)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = Load(12);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    double t = 273.15, p = 1e5, h = 2e5, s = 1e3, h0 = 3e5, s0 = 1.5e3, unused = 0;
    int phase = -1, crossed = 0;
    auto h_s_at = [&](double tt, double pp, double* hh, double* ss) {
        double v = tpf_v_pt_(&pp, &tt, &phase, &crossed, &n);
        *hh = tpf_h_vt_(&v, &tt, &n);
        *ss = tpf_s_vt_(&v, &tt, &n);
    };
    // Mode 1 at a vapour and at a liquid state: h and s at (T, p) are the given values.
    for (double tt : {273.15, 230.0}) {
        int mode = 1;
        double hh = 0, ss = 0;
        tpf_set_refstate_(&tt, &p, &h, &s, &h0, &s0, &mode, &n);
        h_s_at(tt, p, &hh, &ss);
        EXPECT_NEAR(hh, h, 1e-12 * h) << tt;
        EXPECT_NEAR(ss, s, 1e-12 * s) << tt;
    }
    // Mode 2: the saturated liquid at T.
    {
        int mode = 2;
        double x0 = 0, rv = 0, rl = 0, ps = 0;
        tpf_set_refstate_(&t, &p, &h, &s, &h0, &s0, &mode, &n);
        tpf_sat_tx_rho_(&t, &x0, &rv, &rl, &ps, &n);
        EXPECT_NEAR(tpf_h_rt_(&rl, &t, &n), h, 1e-12 * h);
        EXPECT_NEAR(tpf_s_rt_(&rl, &t, &n), s, 1e-12 * s);
    }
    // Mode 3: the ideal-gas state at 298 K.
    {
        int mode = 3;
        double v = 1e20, t0 = 298.0;
        tpf_set_refstate_(&t, &p, &h, &s, &h0, &s0, &mode, &n);
        EXPECT_NEAR(tpf_h_vt_(&v, &t0, &n), h0, 1e-12 * h0);
        EXPECT_NEAR(tpf_s_vt_(&v, &t0, &n), s0, 1e-12 * s0);
        tpf_set_hsref_(&t, &p, &h, &s, &mode, &n);
        EXPECT_NEAR(tpf_h_vt_(&v, &t0, &n), 0.0, 1e-9);
        EXPECT_NEAR(tpf_s_vt_(&v, &t0, &n), 0.0, 1e-9);
    }
    // Another mode: both offsets 0. The enthalpy-only setter keeps s_offset.
    {
        int mode = 7;
        tpf_set_refstate_(&t, &p, &h, &s, &h0, &s0, &mode, &n);
        EXPECT_EQ(f->u_offset, 0.0);
        EXPECT_EQ(f->s_offset, 0.0);
        f->s_offset = 42.0;
        mode = 1;
        tpf_set_href_(&t, &p, &h, &mode, &n);
        EXPECT_EQ(f->s_offset, 42.0);
        double hh = 0, ss = 0;
        h_s_at(t, p, &hh, &ss);
        EXPECT_NEAR(hh, h, 1e-12 * h);
    }
    EXPECT_EQ(capture.all(stderr), "");
    (void)unused;
}

TEST(TpfSaturation, SaturatedLiquidReferenceAboveTheCurvesFallsBackToPressureAndTemperature)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    // R134A above its critical temperature, and nitrogen at 0 degC: the default row of every
    // fluid without its own (kind 2 at 0 degC) meets a fluid whose critical point lies below it.
    struct Case {
        int index;
        double t;
    };
    for (const Case& c : {Case{12, 400.0}, Case{2, 273.15}}) {
        zyr::test::Captured().clear();
        int n = Load(c.index);
        double t = c.t, p = 1e5, h = 2e5, s = 1e3, zero = 0;
        int mode = 2, phase = -1, crossed = 0;
        tpf_set_refstate_(&t, &p, &h, &s, &zero, &zero, &mode, &n);
        double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
        EXPECT_NEAR(tpf_h_vt_(&v, &t, &n), h, 1e-12 * h) << c.index;
        EXPECT_NEAR(tpf_s_vt_(&v, &t, &n), s, 1e-12 * s) << c.index;
        const std::string err = capture.all(stderr);
        EXPECT_NE(err.find("above the saturation curves"), std::string::npos) << err;
        EXPECT_EQ(err.find("above the saturation curves"), err.rfind("above the saturation curves"));
    }
}

TEST(TpfSaturation, KindsWithoutABackEndAnswerZero)
{
    CurrentSystem sys;
    int n = Load(12);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    f->eos_kind = TPF_KIND_NONE;
    double p = 1e5, t = 250.0, a = 1, b = 1, c = 1, x = 0.5;
    EXPECT_EQ(tpf_sat_p_v_(&p, &a, &b, &c, &n), 0.0);
    EXPECT_EQ(a + b + c, 0.0);
    a = b = c = 1;
    tpf_sat_t_rho_(&t, &a, &b, &c, &n);
    EXPECT_EQ(a + b + c, 0.0);
    int flag = 1;
    EXPECT_EQ(tpf_v_px_(&p, &x, &a, &b, &flag, &n), 0.0);
    int phase = -1, crossed = 1;
    EXPECT_EQ(tpf_v_pt_(&p, &t, &phase, &crossed, &n), 0.0);
    EXPECT_EQ(crossed, 0);
    double v = 1, tt = 1, cache[4] = {0, 0, 0, 0}, h = 1e5;
    tpf_flash_ph_(&p, &h, &v, &tt, cache, &n);
    EXPECT_EQ(v + tt, 0.0);
    f->eos_kind = TPF_KIND_PR;
}

namespace {

// Water through its Helmholtz row (code 3) and R134A through its MBWR row (code 1).
struct EosCase {
    int index, code;
    double t_sub;  // a subcritical temperature, K
};
const EosCase kEosCases[] = {{5, 3, 450.0}, {12, 1, 300.0}};

int LoadEos(const EosCase& c)
{
    int entry = 0, idx = c.index;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(c.index, c.code, 1, &idx, &w, 1, 1, &entry), 0) << c.index << " code " << c.code;
    return entry;
}

}  // namespace

TEST(TpfSaturationEos, WaterMeetsTheIapws95SaturationTable)
{
    CurrentSystem sys;
    int n = LoadEos(kEosCases[0]);
    // IAPWS-95 (R6-95(2018)) Table 8: T, p_s, rho_L, rho_V and the relative tolerances of the
    // densities and of p (at 625 K the table carries the non-analytic terms, which the equation
    // here leaves out).
    struct Row {
        double t, p, rho_l, rho_v, tol, tol_p;
    };
    const Row rows[] = {{275.0, 0.698451167e3, 999.887406, 0.00550664919, 1e-6, 1e-6},
                        {450.0, 0.932203564e6, 890.341250, 4.81200360, 1e-6, 1e-6},
                        {625.0, 16.9082693e6, 567.090385, 118.290280, 1e-5, 1e-5}};
    for (const Row& r : rows) {
        double t = r.t, rv = 0, rl = 0, ps = 0, vv = 0, vl = 0, ps2 = 0;
        tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
        EXPECT_NEAR(ps, r.p, r.tol_p * r.p) << t;
        EXPECT_NEAR(rl, r.rho_l, r.tol * r.rho_l) << t;
        EXPECT_NEAR(rv, r.rho_v, r.tol * r.rho_v) << t;
        tpf_sat_t_v_(&t, &vv, &vl, &ps2, &n);
        EXPECT_EQ(ps2, ps);
        EXPECT_NEAR(vv * rv, 1.0, 1e-15);
        EXPECT_NEAR(vl * rl, 1.0, 1e-15);
    }
}

TEST(TpfSaturationEos, StatesInsideTheDomeForHelmholtzAndMbwrFluids)
{
    CurrentSystem sys;
    for (const EosCase& c : kEosCases) {
        int n = LoadEos(c);
        double t = c.t_sub, rv = 0, rl = 0, ps = 0;
        tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
        // Equal phase pressures at the queried state, and the temperature back from p.
        EXPECT_NEAR(Pv(1.0 / rv, t, n), Pv(1.0 / rl, t, n), 1e-6 * ps) << c.code;
        double vv = 0, vl = 0, ts = 0;
        const double slope = tpf_sat_p_v_(&ps, &vv, &vl, &ts, &n);
        EXPECT_NEAR(ts, t, 1e-6 * t) << c.code;
        // Clausius-Clapeyron: dp/dT = (h_v - h_l) / (T (v_v - v_l)).
        const double hv = Uv(vv, ts, n) + ps * vv, hl = Uv(vl, ts, n) + ps * vl;
        EXPECT_NEAR(slope, (hv - hl) / (ts * (vv - vl)), 1e-3 * slope) << c.code;
        // (p, x): x = 0 and 1 the saturated phases, x = -0.5 and 1.5 their enthalpies.
        double p = ps, rho = 0, tsat = 0, unused = 0, v = 0;
        int flag = 1;
        for (double x : {0.0, 1.0}) {
            const double vx = tpf_v_px_(&p, &x, &rho, &tsat, &flag, &n);
            EXPECT_NEAR(vx, x == 0.0 ? vl : vv, 1e-12 * vx) << c.code;
            EXPECT_EQ(flag, 0);
        }
        double x = -0.5;
        EXPECT_NEAR(tpf_h_px_(&p, &x, &rho, &tsat, &unused, &n), hl, 1e-9 * std::fabs(hl)) << c.code;
        x = 1.5;
        EXPECT_NEAR(tpf_h_px_(&p, &x, &rho, &tsat, &unused, &n), hv, 1e-9 * std::fabs(hv)) << c.code;
        x = 0.3;
        const double hmix = tpf_h_px_(&p, &x, &rho, &tsat, &unused, &n);
        EXPECT_NEAR(hmix, hl + 0.3 * (hv - hl), 1e-9 * std::fabs(hv)) << c.code;
        tpf_vt_px_(&p, &x, &v, &tsat, &n);
        EXPECT_NEAR(v, vl + 0.3 * (vv - vl), 1e-12 * vv) << c.code;
        // (T, rho) inside the dome: the saturation pressure and the lever-rule enthalpy; at a
        // vapour fraction of 0.005 the pressure is not below psat.
        double rho_mid = 1.0 / v, pp = 0, h = 0;
        tpf_ph_trho_(&ts, &rho_mid, &pp, &h, &n);
        EXPECT_NEAR(pp, ps, 1e-6 * ps) << c.code;
        EXPECT_NEAR(h, hmix, 1e-5 * std::fabs(hv)) << c.code;
        double rho_wet = 1.0 / (vl + 0.005 * (vv - vl));
        tpf_ph_trho_(&ts, &rho_wet, &pp, &h, &n);
        EXPECT_GE(pp, ps * (1.0 - 1e-6)) << c.code;
        // Above the critical temperature the liquid slot is -1.
        double pc = 0, vc = 0, tc = 0, hot = 0;
        tpf_crit_sat_(&pc, &vc, &tc, &n);
        hot = 1.05 * tc;
        tpf_sat_t_rho_(&hot, &rv, &rl, &ps, &n);
        EXPECT_EQ(rl, -1.0) << c.code;
        tpf_sat_t_v_(&hot, &vv, &vl, &ps, &n);
        EXPECT_EQ(vl, -1.0) << c.code;
    }
}

TEST(TpfSaturationEos, ReferenceStatesForHelmholtzAndMbwrFluids)
{
    CurrentSystem sys;
    for (const EosCase& c : kEosCases) {
        int n = LoadEos(c);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        double t = c.t_sub, p = 1e5, h = 2e5, s = 1e3, h0 = 3e5, s0 = 1.5e3;
        int phase = -1, crossed = 0;
        for (int mode : {1, 2, 3}) {
            tpf_set_refstate_(&t, &p, &h, &s, &h0, &s0, &mode, &n);
            double hh = 0, ss = 0, hh_want = h, ss_want = s;
            if (mode == 1) {
                double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
                hh = tpf_h_vt_(&v, &t, &n);
                ss = tpf_s_vt_(&v, &t, &n);
            } else if (mode == 2) {
                double x0 = 0, rv = 0, rl = 0, ps = 0;
                tpf_sat_tx_rho_(&t, &x0, &rv, &rl, &ps, &n);
                ASSERT_GT(rl, 0.0);
                hh = tpf_h_rt_(&rl, &t, &n);
                ss = tpf_s_rt_(&rl, &t, &n);
            } else {
                double v = 1e20, t0 = 298.0;
                hh = tpf_h_vt_(&v, &t0, &n);
                ss = tpf_s_vt_(&v, &t0, &n);
                hh_want = h0;
                ss_want = s0;
            }
            EXPECT_NEAR(hh, hh_want, 1e-10 * hh_want) << c.code << " mode " << mode;
            EXPECT_NEAR(ss, ss_want, 1e-10 * ss_want) << c.code << " mode " << mode;
        }
        // The enthalpy-only setter leaves s_offset as it is.
        f->s_offset = 42.0;
        int mode = 2;
        tpf_set_href_(&t, &p, &h, &mode, &n);
        EXPECT_EQ(f->s_offset, 42.0);
    }
}

namespace {

struct SatState {
    int index;
    double t, p, rho_v, rho_l;
};

std::vector<SatState> ReadHelmholtzSaturation()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/two_phase/reference/helmholtz_sat.txt");
    std::vector<SatState> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        SatState r{};
        s >> r.index >> r.t >> r.p >> r.rho_v >> r.rho_l;
        rows.push_back(r);
    }
    return rows;
}

bool IsNaN3(double a, double b, double c) { return std::isnan(a) && std::isnan(b) && std::isnan(c); }

}  // namespace

// The saturation state at T of Helmholtz fluids against the phase equilibrium of their equations
// found offline: water from 273.16 K to 640 K (IAPWS-95 by python3-iapws), propane and R1234YF
// at their triple points and a little above (the Maxwell condition in 60-digit arithmetic). At
// the low ends the saturation pressure is a small fraction of rho_l R T, and the liquid's pressure
// cannot carry it: propane at 85.5 K has 1.7e-4 Pa. The two-phase state at (T, rho) has the same.
TEST(TpfSaturationEos, HelmholtzSaturationIsThePhaseEquilibriumOfTheEquation)
{
    CurrentSystem sys;
    const std::vector<SatState> rows = ReadHelmholtzSaturation();
    ASSERT_EQ(rows.size(), 19u);
    std::map<int, int> loaded;
    for (const SatState& r : rows) {
        if (!loaded.count(r.index)) loaded[r.index] = LoadEos({r.index, 3, 0.0});
        int n = loaded[r.index];
        const double tol = r.index == 5 ? 1e-5 : 1e-3;
        // At 640 K the reference carries the non-analytic terms of IAPWS-95, which the equation
        // here leaves out: they move the saturated densities by 4e-5 (vapour) and 1.4e-4 (liquid).
        const double tol_rho = r.index == 5 && r.t > 630.0 ? 2e-4 : tol;
        double t = r.t, rv = 0, rl = 0, ps = 0, vv = 0, vl = 0, ps2 = 0;
        tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
        EXPECT_NEAR(ps, r.p, tol * r.p) << r.index << " at " << t;
        EXPECT_NEAR(rv, r.rho_v, tol_rho * r.rho_v) << r.index << " at " << t;
        EXPECT_NEAR(rl, r.rho_l, tol_rho * r.rho_l) << r.index << " at " << t;
        tpf_sat_t_v_(&t, &vv, &vl, &ps2, &n);
        EXPECT_EQ(ps2, ps);
        // A two-phase state at (T, rho) has the saturation pressure.
        double v = 0.5 * (1.0 / r.rho_v + 1.0 / r.rho_l), pd = 0.0, hd = 0.0, rho = 1.0 / v;
        tpf_ph_trho_(&t, &rho, &pd, &hd, &n);
        EXPECT_NEAR(pd, r.p, tol * r.p) << r.index << " at " << t;
    }
}

// R407C, R404A and R410A loaded with their constituents (pseudo-pure equations with bubble and
// dew curves): by temperature, x = 0 is the bubble point and x = 1 the dew point. References: the
// bubble and dew points of the same blends as mixtures of their constituents, found from the
// mixture model's fugacities (the model agrees with the pseudo-pure equations' bubble and dew
// equations within 0.02 %), and the published bubble pressure of R407C at 210 K, 35.795 kPa.
// The enthalpies of the saturated phases and the saturated-liquid reference state follow.
TEST(TpfSaturationEos, BlendsWithConstituentsTellBubbleFromDew)
{
    CurrentSystem sys;
    struct Case {
        int code;
        double t;
    };
    for (const Case c : {Case{24, 210.0}, Case{24, 300.0}, Case{23, 210.0}, Case{25, 225.0}}) {
        int count = 0, idx[5], n = 0, nm = 0;
        double w[5];
        tpf_predefined_mixture(c.code, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(c.code, 21768, count, idx, w, 1, 1, &n), 0) << c.code;
        ASSERT_EQ(tpf_load_fluid(c.code, 6, count, idx, w, 1, 1, &nm), 0) << c.code;
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), nm);
        const zyr::test::PhasePoint b = zyr::test::EquilibriumAtT(m, c.t, true);
        const zyr::test::PhasePoint d = zyr::test::EquilibriumAtT(m, c.t, false);
        ASSERT_TRUE(b.converged && d.converged) << c.code << " " << c.t;
        double t = c.t, x0 = 0.0, x1 = 1.0, rv = 0, rl = 0, pb = 0, pd = 0;
        tpf_sat_tx_rho_(&t, &x0, &rv, &rl, &pb, &n);
        EXPECT_NEAR(pb / b.p, 1.0, 1e-3) << c.code << " " << c.t;
        tpf_sat_tx_rho_(&t, &x1, &rv, &rl, &pd, &n);
        EXPECT_NEAR(pd / d.p, 1.0, 1e-3) << c.code << " " << c.t;
        if (c.code == 24 && c.t == 210.0) {
            EXPECT_NEAR(pb, 35.795e3, 1e-3 * 35.795e3);
        }
        // With bubble and dew apart, x chooses between them: a NaN x has no answer.
        double x_nan = std::nan(""), a = 0, bb = 0, cc = 0;
        tpf_sat_tx_rho_(&t, &x_nan, &a, &bb, &cc, &n);
        EXPECT_TRUE(IsNaN3(a, bb, cc)) << c.code;
        // The saturated enthalpies: h = p/rho + u at the bubble liquid and the dew vapour, with
        // p the curve's pressure of that side (the equation's pressure at the curve's density).
        double h_v = 0, h_l = 0, unused = 0, u_l = 0, u_v = 0;
        tpf_u_pair_(&t, &rv, &rl, &u_v, &u_l, &n);
        tpf_hsat_t_(&t, &x0, &h_v, &h_l, &n);
        EXPECT_NEAR(h_l, u_l + b.p / rl, 1e-3 * b.p / rl) << c.code << " " << c.t;
        EXPECT_NEAR(tpf_h_tx_(&t, &x0, &unused, &n), h_l, 1e-9 * std::fabs(h_l));
        tpf_hsat_t_(&t, &x1, &h_v, &h_l, &n);
        EXPECT_NEAR(h_v, u_v + d.p / rv, 1e-3 * d.p / rv) << c.code << " " << c.t;
        EXPECT_NEAR(tpf_h_tx_(&t, &x1, &unused, &n), h_v, 1e-9 * std::fabs(h_v));
        // Mode 2: the saturated liquid at T gets the given enthalpy. Its two forms differ by the
        // liquid's pressure at the curve's density against the bubble pressure, about 1 kPa in
        // 1400 kg/m3 (with the dew pressure, as before, 9 J/kg for R407C at 210 K).
        double p_ref = 1e5, h_ref = 2e5, s_ref = 1000.0, zero = 0.0;
        int mode = 2;
        tpf_set_refstate_(&t, &p_ref, &h_ref, &s_ref, &zero, &zero, &mode, &n);
        tpf_hsat_t_(&t, &x0, &h_v, &h_l, &n);
        EXPECT_NEAR(h_l, h_ref, 2.0) << c.code << " " << c.t;
    }
}

// Outside the saturation curves and for values that are no state, the queries answer NaN: water
// below its triple point (the curves would be extrapolated to 10.6 MPa at 250 K), below its
// triple pressure, at negative or NaN T or p. A state just below the triple point on the
// single-phase surface is still the equation's.
TEST(TpfSaturationEos, NoAnswerBelowTheCurvesOrForNonStates)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = LoadEos(kEosCases[0]);
    const double nan = std::nan("");
    for (double t : {250.0, 273.0, -1.0, 0.0, nan}) {
        double a = 0, b = 0, c = 0, x = 0.0, unused = 0;
        tpf_sat_t_rho_(&t, &a, &b, &c, &n);
        EXPECT_TRUE(IsNaN3(a, b, c)) << t;
        tpf_sat_t_v_(&t, &a, &b, &c, &n);
        EXPECT_TRUE(IsNaN3(a, b, c)) << t;
        tpf_sat_tx_rho_(&t, &x, &a, &b, &c, &n);
        EXPECT_TRUE(IsNaN3(a, b, c)) << t;
        EXPECT_TRUE(std::isnan(tpf_h_tx_(&t, &x, &unused, &n))) << t;
        EXPECT_TRUE(std::isnan(tpf_hsat_t_(&t, &x, &a, &b, &n))) << t;
        EXPECT_TRUE(std::isnan(a)) << t;
    }
    for (double p : {100.0, 611.0, -1.0, 0.0, nan}) {
        double a = 0, b = 0, c = 0, x = 0.5, unused = 0;
        EXPECT_TRUE(std::isnan(tpf_sat_p_rho_(&p, &a, &b, &c, &n))) << p;
        EXPECT_TRUE(IsNaN3(a, b, c)) << p;
        EXPECT_TRUE(std::isnan(tpf_sat_p_v_(&p, &a, &b, &c, &n))) << p;
        EXPECT_TRUE(IsNaN3(a, b, c)) << p;
        int flag = 1;
        EXPECT_TRUE(std::isnan(tpf_v_px_(&p, &x, &a, &b, &flag, &n))) << p;
        EXPECT_TRUE(std::isnan(a) && std::isnan(b)) << p;
        EXPECT_TRUE(std::isnan(tpf_h_px_(&p, &x, &a, &b, &unused, &n))) << p;
        tpf_vt_px_(&p, &x, &a, &b, &n);
        EXPECT_TRUE(std::isnan(a) && std::isnan(b)) << p;
    }
    // At the triple point itself the curves answer (IAPWS-95: 611.655 Pa).
    double t = 273.16, p = 611.66, a = 0, b = 0, c = 0;
    tpf_sat_t_rho_(&t, &a, &b, &c, &n);
    EXPECT_NEAR(c, 611.6548, 1e-3);
    tpf_sat_p_rho_(&p, &a, &b, &c, &n);
    EXPECT_NEAR(c, 273.16, 1e-3);
    // The single-phase surface below the triple point is the equation's: vapour at 270 K and
    // 400 Pa, supercooled liquid at 272 K.
    double pv = 400.0, tv = 270.0, tl = 272.0, rl = 999.8;
    int phase = -1, crossed = 0;
    double v = tpf_v_pt_(&pv, &tv, &phase, &crossed, &n);
    EXPECT_NEAR(tpf_p_vt_(&v, &tv, &n), pv, 1e-9 * pv);
    EXPECT_TRUE(std::isfinite(tpf_h_rt_(&rl, &tl, &n)));
    // A saturated-liquid reference state below the curves is taken at (T, p), with a message.
    double t_ref = 250.0, p_ref = 1e5, h_ref = 1e5, s_ref = 300.0, zero = 0.0;
    int mode = 2;
    tpf_set_refstate_(&t_ref, &p_ref, &h_ref, &s_ref, &zero, &zero, &mode, &n);
    int track = -1;
    double v_ref = tpf_v_pt_(&p_ref, &t_ref, &track, &crossed, &n);
    EXPECT_NEAR(tpf_h_vt_(&v_ref, &t_ref, &n), h_ref, 1e-9 * h_ref);
    bool told = false;
    for (const auto& m : zyr::test::Captured()) told = told || m.text.find("below the saturation curves") != std::string::npos;
    EXPECT_TRUE(told);
}

// The MBWR and Peng-Robinson saturation at T near the critical temperature of their curves:
// the equal-area step divides by the vanishing gap of the curve densities. Every answer stays
// finite, a vapour density not above the liquid's and a pressure within 1 % of the critical
// pressure; at the critical temperature itself (subcritical for these queries) the curve's
// critical state, also through the saturation slot, which takes the step with the fraction.
TEST(TpfSaturationEos, CurveBackEndsNearTheCriticalTemperature)
{
    CurrentSystem sys;
    const EosCase cases[] = {{12, 1, 0.0}, {12, 5, 0.0}, {5, 5, 0.0}, {4, 5, 0.0}};
    const double below[] = {0.0, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1};
    for (const EosCase& c : cases) {
        int n = LoadEos(c);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const tpf_satcurve* sc =
            c.code == 5 ? f->pr_model->sat : static_cast<const tpf_mbwr_model*>(f->mbwr_model)->sat;
        auto sane = [&](double rv, double rl, double p, const std::string& what) {
            EXPECT_TRUE(std::isfinite(rv) && std::isfinite(rl) && std::isfinite(p)) << what;
            EXPECT_GT(rv, 0.0) << what;
            EXPECT_LE(rv, rl) << what;
            EXPECT_NEAR(p, sc->p_crit, 0.01 * sc->p_crit) << what;
        };
        for (double d : below) {
            double t = sc->t_crit - d, rv = 0, rl = 0, ps = 0;
            const std::string at = "fluid " + std::to_string(c.index) + " code " + std::to_string(c.code) +
                                   ", t_crit - " + std::to_string(d * 1e12) + " pK";
            tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
            sane(rv, rl, ps, "sat_t_rho, " + at);
            for (double rho : {0.8 * sc->rho_crit, sc->rho_crit, 1.2 * sc->rho_crit}) {
                f->slot_sat_t(f, t, rho, &rv, &rl, &ps);
                sane(rv, rl, ps, "slot at rho " + std::to_string(rho) + ", " + at);
            }
        }
        double vv = 0, vl = 0, ps = 0, x = 0;
        if (c.code == 5)
            pr_sat_t_x(f->pr_model, sc->t_crit, 1.0 / sc->rho_crit, &vv, &vl, &ps, &x);
        else
            mbwr_sat_t_x(static_cast<const tpf_mbwr_model*>(f->mbwr_model), sc->t_crit, 1.0 / sc->rho_crit, &vv, &vl,
                         &ps, &x);
        EXPECT_NEAR(vv * sc->rho_crit, 1.0, 1e-6) << c.code;
        EXPECT_NEAR(vl * sc->rho_crit, 1.0, 1e-6) << c.code;
        EXPECT_NEAR(ps, sc->p_crit, 1e-9 * sc->p_crit) << c.code;
    }
}

// Above the top of the curves the enthalpies at (T, x) are those of the critical-end state in
// the vapour slot (psat v + u at the top density), for both phases and every x, close to the
// equation's enthalpy at that state; and a single-constituent fluid ignores x, NaN included.
TEST(TpfSaturationEos, EnthalpiesAboveTheTopAndTheIgnoredFraction)
{
    CurrentSystem sys;
    const EosCase cases[] = {{12, 3, 300.0}, {12, 1, 300.0}, {12, 5, 300.0}, {5, 3, 450.0}};
    for (const EosCase& c : cases) {
        int n = LoadEos(c);
        double t = c.index == 5 ? 680.0 : 380.0, half = 0.5, rv = 0, rl = 0, ps = 0, unused = 0;
        tpf_sat_tx_rho_(&t, &half, &rv, &rl, &ps, &n);
        ASSERT_EQ(rl, -1.0) << c.code;
        double v = 1.0 / rv;
        const double want = ps * v + tpf_u_vt_(&v, &t, &n);
        const double eos = tpf_h_rt_(&rv, &t, &n);  // with the equation's pressure at the state
        double h_v = 0, h_l = 0;
        EXPECT_NEAR(tpf_hsat_t_(&t, &half, &h_v, &h_l, &n), want, 1e-12 * std::fabs(want)) << c.code;
        EXPECT_NEAR(h_v, want, 1e-12 * std::fabs(want)) << c.code;
        EXPECT_NEAR(h_l, want, 1e-12 * std::fabs(want)) << c.code;
        EXPECT_NEAR(want, eos, 0.05 * std::fabs(eos)) << c.code;
        for (double x : {0.0, 0.5, 1.0})
            EXPECT_NEAR(tpf_h_tx_(&t, &x, &unused, &n), want, 1e-12 * std::fabs(want)) << c.code << " " << x;
        // Below the top: a NaN x gives the answers of x = 0.5.
        double ts = c.t_sub, x_nan = std::nan(""), a = 0, b = 0, p = 0;
        tpf_sat_tx_rho_(&ts, &half, &rv, &rl, &ps, &n);
        tpf_sat_tx_rho_(&ts, &x_nan, &a, &b, &p, &n);
        EXPECT_TRUE(std::isfinite(a) && std::isfinite(b) && std::isfinite(p)) << c.code;
        EXPECT_EQ(a, rv) << c.code;
        EXPECT_EQ(b, rl) << c.code;
        EXPECT_EQ(p, ps) << c.code;
    }
}

// A listed reference (T, p) within 1e-3 of the saturation pressure is the saturated liquid, with
// a note: cyclopentane's row (20 degC, 34640 Pa, 0.28 Pa below the curve) was read as the vapour,
// and the boiling liquid at 101325 Pa had h = -410182 J/kg where every other row puts about 0.
// The liquid is checked against the equilibrium of the fluid's own equation; states off the
// band, and every other fluid's row, keep the (T, p) state.
TEST(TpfSaturation, ReferenceOnTheSaturationCurveIsTheLiquid)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = zyr::test::LoadPureFluid(31, 3);
    int kind = 0;
    double t_c = 0, p = 0, h = 0, s = 0, zero = 0.0;
    tpf_reference_state(31, 3, &kind, &t_c, &p, &h, &s);
    ASSERT_EQ(kind, 1);
    double t = t_c + 273.15;
    double rv = 0, rl = 0, ps = 0;
    tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
    const zyr::test::Equilibrium e = zyr::test::SolvePureEquilibrium(n, t, rl, rv);
    ASSERT_TRUE(e.ok);
    ASSERT_LT(p, e.p);
    ASSERT_GT(p, e.p * (1.0 - 1e-4));
    tpf_set_refstate_(&t, &p, &h, &s, &zero, &zero, &kind, &n);
    double rho_l = e.rho_l;
    EXPECT_NEAR(tpf_h_rt_(&rho_l, &t, &n), h, 1e-9 * std::fabs(h));
    EXPECT_NEAR(tpf_s_rt_(&rho_l, &t, &n), s, 1e-9 * std::fabs(s));
    EXPECT_NE(capture.all(stderr).find("taken as the saturated liquid"), std::string::npos);
    // The boiling liquid at 101325 Pa, as for the computed rows.
    double p_atm = 101325.0, x = 0.0, rho = 0, tsat = 0, unused = 0;
    const double h_nbp = tpf_h_px_(&p_atm, &x, &rho, &tsat, &unused, &n);
    EXPECT_NEAR(h_nbp, 0.0, 500.0);
    EXPECT_NEAR(tpf_s_rt_(&rho, &tsat, &n), 0.0, 2.0);
    // Around the band: inside it (both sides) the saturated liquid; outside it, and at a NaN
    // pressure, the state at (T, p) as before.
    int phase = -1, crossed = 0, one = 1;
    for (double share : {1.0 - 9e-4, 1.0 + 9e-4, 1.0 - 2e-3, 1.0 + 2e-3}) {
        double pp = share * e.p, hh = 1000.0, ss = 10.0;
        capture.clear();
        tpf_set_refstate_(&t, &pp, &hh, &ss, &zero, &zero, &one, &n);
        const bool inside = std::fabs(share - 1.0) < 1e-3;
        double r = e.rho_l, v = tpf_v_pt_(&pp, &t, &phase, &crossed, &n);
        const double h_at = inside ? tpf_h_rt_(&r, &t, &n) : tpf_h_vt_(&v, &t, &n);
        EXPECT_NEAR(h_at, hh, 1e-6) << share;
        EXPECT_EQ(capture.all(stderr).find("saturated liquid") != std::string::npos, inside) << share;
    }
    double p_nan = std::nan(""), hh = 1000.0, ss = 10.0;
    capture.clear();
    tpf_set_refstate_(&t, &p_nan, &hh, &ss, &zero, &zero, &one, &n);
    EXPECT_EQ(capture.all(stderr).find("saturated liquid"), std::string::npos);
}

// Every other listed kind-1 row lies off the band: its (T, p) state takes the listed h and s.
TEST(TpfSaturation, ReferenceRowsOffTheCurveKeepTheirState)
{
    zyr::test::ScopedCapture capture;
    int checked = 0;
    zyr::test::ForEveryPureFluid([&](CurrentSystem&, int n, tpf_fluid*, const std::string& name) {
        int kind = 0, index = -1, code = -1;
        double t_c = 0, p = 0, h = 0, s = 0, zero = 0.0;
        ASSERT_EQ(std::sscanf(name.c_str(), "%d code %d", &index, &code), 2);
        tpf_reference_state(index, code, &kind, &t_c, &p, &h, &s);
        if (kind != 1) return;
        double t = t_c + 273.15;
        capture.clear();
        tpf_set_refstate_(&t, &p, &h, &s, &zero, &zero, &kind, &n);
        const bool on_curve = capture.all(stderr).find("saturated liquid") != std::string::npos;
        EXPECT_EQ(on_curve, index == 31) << name;
        if (on_curve) return;
        ++checked;
        int phase = -1, crossed = 0;
        double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
        EXPECT_NEAR(tpf_h_vt_(&v, &t, &n), h, 1e-9 * std::fabs(h) + 1e-6) << name;
        EXPECT_NEAR(tpf_s_vt_(&v, &t, &n), s, 1e-9 * std::fabs(s) + 1e-9) << name;
    });
    EXPECT_GT(checked, 40);
}

// A pure fluid's state at (T, rho) inside its dome, however near either saturated phase, has the
// pressure of the fluid's own phase equilibrium at T (equal pressures and Gibbs energies of its
// equation) and the lever rule's h over the saturated phases, and the (p, h) flash gives it back.
// Within 0.01 of the liquid line the equation's own pressure was taken, high on its unstable
// loop: water at 373.15 K, x 0.001: 9.19e18 Pa and h 2.49e16 J/kg for 101418 Pa and 7.136e6.
TEST(TpfSaturationEos, StatesNearTheLiquidLineKeepTheSaturationPressure)
{
    struct Case {
        const char* name;
        int index, code;
        double t;
    };
    const Case cases[] = {{"water", 5, 3, 373.15}, {"R134A", 12, 3, 273.15}, {"NH3", 7, 3, 253.15},
                          {"CO2", 4, 3, 253.15},   {"C3H8", 29, 3, 253.15},  {"R32", 9, 3, 263.15},
                          {"N2", 2, 3, 77.0},      {"O2 by MBWR", 3, 1, 90.0}, {"water by PR", 5, 5, 355.0},
                          {"R134A by PR", 12, 5, 250.0}};
    for (const Case& c : cases) {
        CurrentSystem sys;
        int n = zyr::test::LoadPureFluid(c.index, c.code);
        double t = c.t, rho_v = 0.0, rho_l = 0.0, psat = 0.0;
        tpf_sat_t_rho_(&t, &rho_v, &rho_l, &psat, &n);
        const zyr::test::Equilibrium eq = zyr::test::SolvePureEquilibrium(n, t, rho_l, rho_v);
        ASSERT_TRUE(eq.ok) << c.name;
        double h_v = 0.0, h_l = 0.0, x_any = 0.0;
        tpf_hsat_t_(&t, &x_any, &h_v, &h_l, &n);
        for (double x : {1e-5, 1e-3, 0.005, 0.0099, 0.5, 0.995}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << t << " K, x " << x);
            double rho = 1.0 / (1.0 / rho_l + x * (1.0 / rho_v - 1.0 / rho_l)), p = 0.0, h = 0.0, tt = t;
            tpf_ph_trho_(&tt, &rho, &p, &h, &n);
            EXPECT_NEAR(p, eq.p, 2e-3 * eq.p);
            EXPECT_NEAR(h, h_l + x * (h_v - h_l), 1e-7 * std::fabs(h_v - h_l));
            double cache[4] = {0, 0, 0, 0}, v = 0.0, tf = 0.0;
            sys->firstCall = 1;
            tpf_flash_ph_(&p, &h, &v, &tf, cache, &n);
            EXPECT_NEAR(tf, t, 1e-6 * t);
            // The volume to a vapour fraction of 1e-5.
            EXPECT_NEAR(v, 1.0 / rho, 1e-5 * (1.0 / rho_v - 1.0 / rho_l));
        }
        // No state, no pressure: a NaN density gave the saturation pressure beside a NaN h.
        const double nan = std::nan(""), inf = HUGE_VAL;
        for (const auto& [tq, rq] : {std::pair{t, nan}, std::pair{t, -1.0}, std::pair{t, 0.0}, std::pair{t, inf},
                                     std::pair{nan, 1.0}, std::pair{-t, 1.0}}) {
            double tt = tq, rr = rq, p = 0.0, h = 0.0;
            tpf_ph_trho_(&tt, &rr, &p, &h, &n);
            EXPECT_TRUE(std::isnan(p) && std::isnan(h)) << c.name << " " << tq << " " << rq << ": " << p << " " << h;
        }
    }
}

// Below a mixture's lowest temperature the (T, rho) roads refuse, as the saturation queries do:
// its curves end there, and its equation's own pressure lies in its unstable region. They gave
// C2H6/C3H8 0.5/0.5 by mass (t_min 109.39 K) at 100 K and 1 kg/m3 -1.058 Pa and -8.3e8 Pa where
// equal fugacities give 6.275 Pa; the component at pressures under the curves' bottom gave states
// below t_min too. Above t_min both (T, rho) roads answer the two-phase line's pressure.
TEST(TpfSaturationEos, TemperatureDensityRoadsRefuseBelowAMixturesLowestTemperature)
{
    struct Case {
        const char* name;
        int a, b;
        double wa;
    };
    const Case cases[] = {{"C2H6/C3H8 0.5/0.5", 47, 29, 0.5}, {"NH3/R134A 0.5/0.5", 7, 12, 0.5}};
    for (const Case& c : cases) {
        CurrentSystem sys;
        int idx[2] = {c.a, c.b}, n = 0;
        double w[2] = {c.wa, 1.0 - c.wa};
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &n), 0);
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const double t_min = m->t_min;
        for (double rho : {1e-3, 1.0, 50.0, 500.0}) {
            for (double t : {0.5 * t_min, t_min - 1.0, t_min * (1.0 - 1e-6)}) {
                SCOPED_TRACE(testing::Message() << c.name << " at " << t << " K, " << rho << " kg/m3");
                double tt = t, r = rho, p = 0.0, h = 0.0, psat = 0.0, v = 1.0 / rho;
                tpf_ph_trho_(&tt, &r, &p, &h, &n);
                EXPECT_TRUE(std::isnan(p));
                EXPECT_TRUE(std::isnan(h));
                EXPECT_TRUE(std::isnan(tpf_p2ph_vt_(&psat, &v, &tt, &n)));
                EXPECT_TRUE(std::isnan(psat));
            }
        }
        // The component at (p, rho) answers no state below t_min either: at pressures under the
        // bottom of the curves the line read there lay below it (C2H6/C3H8 at 1 Pa and 50 kg/m3:
        // two-phase at 105.8 K, status 0).
        const int i = tpf_cnum_(&n);
        const double p_low = tpf_back_satdata(m)->p_low;
        for (double share : {0.02, 0.1, 0.5}) {
            for (double rho : {1e-2, 1.0, 50.0}) {
                double p = share * p_low, r = rho, tc = 0.0, hc = 0.0, xc = 0.0, rv = 0.0, rl = 0.0, ts = 0.0;
                int status = 0, ii = i;
                tpf_component_at(InitGlobalTPF_SYSTEM(), i)->status = 0;
                tpf_comp_state_short(&ii, &p, &r, &tc, &hc, &xc, &rv, &rl, &ts, &status);
                if (status == 0) {
                    EXPECT_GE(tc, t_min * (1.0 - 1e-9)) << c.name << " at " << p << " Pa, " << rho;
                }
            }
        }
        // Above t_min both roads answer the two-phase line's pressure.
        double t = t_min + 5.0, x = 0.5, rho_v = 0.0, rho_l = 0.0, psat = 0.0, p = 0.0, h = 0.0;
        tpf_sat_tx_rho_(&t, &x, &rho_v, &rho_l, &psat, &n);
        double r = 1.0 / (0.5 / rho_v + 0.5 / rho_l), v = 1.0 / r, p_line = 0.0;
        tpf_ph_trho_(&t, &r, &p, &h, &n);
        EXPECT_NEAR(p, psat, 1e-9 * psat) << c.name;
        const double p2 = tpf_p2ph_vt_(&p_line, &v, &t, &n);
        EXPECT_NEAR(p2, psat, 1e-6 * psat) << c.name;
    }
}

// A trace of a gas in water has its lowest temperature where its envelope ends, near water's own:
// its dew branch, walked in steps of ln D, has no point between 274.39 and 314.64 K on a curve as
// smooth as water's, and the rule for gaps in the trace set t_min at 314.64 K, refusing every
// saturation state from 0 to 41 degC. At 300 K its bubble pressure is that of equal fugacities
// within 1 % (above water's by the dissolved gas), its dew pressure water's within 1 %.
TEST(TpfSaturationEos, TraceInWaterKeepsItsSaturationStatesAboveWatersLimit)
{
    int water = 0;
    double water_p = 0.0;
    {
        CurrentSystem sys;
        water = zyr::test::LoadPureFluid(5, 3);
        double t = 300.0, rho_v = 0.0, rho_l = 0.0;
        tpf_sat_t_rho_(&t, &rho_v, &rho_l, &water_p, &water);
    }
    for (int gas : {4, 3}) {
        SCOPED_TRACE(gas);
        CurrentSystem sys;
        int idx[2] = {5, gas}, n = 0;
        double w[2] = {1.0 - 1e-6, 1e-6};
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &n), 0);
        const tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        EXPECT_LT(m->t_min, 283.15);
        EXPECT_GE(m->t_min, 273.16);
        double t = 300.0, x = 0.0, rho_v = 0.0, rho_l = 0.0, psat = 0.0;
        tpf_sat_tx_rho_(&t, &x, &rho_v, &rho_l, &psat, &n);
        const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(const_cast<tpf_fluid*>(m), t, true);
        ASSERT_TRUE(std::isfinite(bubble.p) && bubble.p > 0.0);
        EXPECT_NEAR(psat, bubble.p, 0.01 * bubble.p);
        x = 1.0;  // the dew pressure of a trace: water's own
        tpf_sat_tx_rho_(&t, &x, &rho_v, &rho_l, &psat, &n);
        EXPECT_NEAR(psat, water_p, 0.01 * water_p);
    }
}
