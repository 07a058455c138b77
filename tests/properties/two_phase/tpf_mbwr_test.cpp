// The MBWR back-end: its property functions against central differences of each other, the
// same equations written as 50 Helmholtz terms (code 35794, a separate code path), the traced
// saturation curves of both builders as phase equilibria, and the set-up of every database
// fluid with an MBWR or Helmholtz row.
#include "properties/two_phase/tpf_mbwr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_sat_builders.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "core/discontinuity.h"
#include "core/zyr_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr int kR134a = 12;

int Load(int index, int code, int* status = nullptr)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    const int s = tpf_load_fluid(index, code, 1, &idx, &fraction, 1, 1, &entry);
    if (status)
        *status = s;
    else
        EXPECT_EQ(s, 0) << index << " code " << code;
    return entry;
}

tpf_fluid* FluidOf(int n) { return tpf_get_fluid(InitGlobalTPF_SYSTEM(), n); }

// The MBWR rows and the fluid each belongs to, in table order.
const int kMbwrFluids[14] = {0, 36, 10, 12, 9, 2, 11, 3, 14, 15, 28, 47, 29, 27};

tpf_mbwr_coef* Coef(int row, double* tc, double* rhoc)
{
    double v[9];
    tpf_mbwr_coef* c = tpf_mbwr_coef_get(row, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    *tc = v[0];
    *rhoc = v[2] * c->M;
    return c;
}

// Five-point central difference of f at x.
template <class F>
double Diff(F f, double x, double h)
{
    return (8.0 * (f(x + h) - f(x - h)) - (f(x + 2 * h) - f(x - 2 * h))) / (12.0 * h);
}

}  // namespace

TEST(Mbwr, PropertyFunctionsAreDerivativesOfEachOther)
{
    zyr::test::CurrentSystem sys;
    for (int row = 0; row < 14; ++row) {
        double tc = 0, rhoc = 0;
        const tpf_mbwr_coef* c = Coef(row, &tc, &rhoc);
        ASSERT_NE(c, nullptr) << row;
        const double states[][2] = {{2.4 * rhoc, 0.7 * tc}, {0.05 * rhoc, 0.9 * tc}, {1.3 * rhoc, 1.5 * tc}};
        for (const auto& s : states) {
            const double rho = s[0], t = s[1], hr = 1e-4 * rho, ht = 1e-4 * t;
            const double p = mbwr_p(c, rho, t);
            auto scale = [&](double x) { return 1e-7 * (std::fabs(x) + c->R_spec * t * rho); };
            // (dp/dv) = -rho^2 dp/drho and its derivative.
            const double dpdrho = Diff([&](double r) { return mbwr_p(c, r, t); }, rho, hr);
            EXPECT_NEAR(mbwr_dpdv(c, rho, t), -rho * rho * dpdrho, scale(rho * rho * dpdrho)) << row;
            const double d2 = Diff([&](double r) { return mbwr_dpdv(c, r, t); }, rho, hr);
            EXPECT_NEAR(mbwr_d2pdv2(c, rho, t), -rho * rho * d2, 1e-7 * std::fabs(rho * rho * d2) + 1e-9) << row;
            EXPECT_NEAR(mbwr_dpdt(c, rho, t), Diff([&](double x) { return mbwr_p(c, rho, x); }, t, ht),
                        scale(mbwr_dpdt(c, rho, t) * t) / t)
                << row;
            // The antiderivative of p over v: d(pdv)/dv = p, that is -rho^2 d(pdv)/drho = p.
            const double dA = Diff([&](double r) { return mbwr_pdv(c, r, t); }, rho, hr);
            EXPECT_NEAR(-rho * rho * dA, p, scale(p)) << row << " at rho " << rho << ", T " << t;
            // s_res = -(da_res/dT), cv_res = T (ds_res/dT), du/dv = T (dp/dT) - p.
            const double dadt = Diff([&](double x) { return mbwr_ares(c, rho, x); }, t, ht);
            EXPECT_NEAR(mbwr_sres(c, rho, t), -dadt, 1e-7 * (std::fabs(dadt) + c->R_spec)) << row;
            const double dsdt = Diff([&](double x) { return mbwr_sres(c, rho, x); }, t, ht);
            EXPECT_NEAR(mbwr_cvres(c, rho, t), t * dsdt, 1e-7 * (std::fabs(t * dsdt) + c->R_spec)) << row;
            EXPECT_NEAR(mbwr_ures(c, rho, t), mbwr_ares(c, rho, t) + t * mbwr_sres(c, rho, t), 1e-10 * c->R_spec * t)
                << row;
            const double dudv = t * mbwr_dpdt(c, rho, t) - p;
            EXPECT_NEAR(mbwr_dudv(c, rho, t), dudv, 1e-9 * (std::fabs(dudv) + std::fabs(p))) << row;
        }
    }
}

TEST(Mbwr, EqualsItsHelmholtzFormForEveryRow)
{
    zyr::test::CurrentSystem sys;
    // Through the fluid objects of R134A: code 1 and code 35794 share the ideal-gas row.
    const int a = Load(kR134a, 1), b = Load(kR134a, 35794);
    const double states[][2] = {{1300.0, 250.0}, {5.0, 300.0}, {600.0, 420.0}, {1100.0, 320.0}};
    for (const auto& s : states) {
        double v = 1.0 / s[0], t = s[1];
        int na = a, nb = b;
        for (auto f : {tpf_p_vt_, tpf_h_vt_, tpf_cv_vt_}) {
            const double x = f(&v, &t, &na), y = f(&v, &t, &nb);
            EXPECT_NEAR(x, y, 1e-11 * std::fabs(x)) << s[0] << " " << s[1];
        }
        EXPECT_NEAR(tpf_s_vt_(&v, &t, &na), tpf_s_vt_(&v, &t, &nb), 1e-11 * 1000.0) << s[0] << " " << s[1];
    }
    // Every MBWR row against its code-35794 row at the coefficient level.
    for (int row = 0; row < 14; ++row) {
        const int fluid = kMbwrFluids[row];
        const int eos_row = zyr::properties::TpfFindEosRow(fluid, 35794);
        ASSERT_GT(eos_row, 0) << fluid;
        const int helm_row = static_cast<int>(zyr::properties::tables::kBlocks[fluid][eos_row][1]);
        double tc = 0, rhoc = 0, v[6];
        const tpf_mbwr_coef* c = Coef(row, &tc, &rhoc);
        tpf_helm_coef* hc = tpf_helm_coef_get(helm_row, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        ASSERT_NE(hc, nullptr);
        tpf_helm_fluid* h = tpf_helm_fluid_new();
        h->coef = hc;
        h->work->row = helm_row;
        h->res_kind = TPF_RES_REDUCED;
        h->r_gas = 1000.0 * v[4] / hc->M;
        h->inv_rho_red = 1.0 / (hc->rhored * hc->M);
        const double states2[][2] = {{2.4 * rhoc, 0.7 * tc}, {0.05 * rhoc, 0.9 * tc}, {1.3 * rhoc, 1.5 * tc}};
        for (const auto& s : states2) {
            const double rho = s[0], t = s[1], RT = c->R_spec * t;
            EXPECT_NEAR(mbwr_p(c, rho, t), tpf_helm_p(h, rho, t),
                        1e-11 * std::fabs(mbwr_p(c, rho, t)) + 1e-11 * rho * RT)
                << "row " << row;
            EXPECT_NEAR(mbwr_ures(c, rho, t), tpf_helm_ures(h, rho, t), 1e-11 * RT) << "row " << row;
            EXPECT_NEAR(mbwr_sres(c, rho, t), tpf_helm_sres(h, rho, t), 1e-11 * c->R_spec) << "row " << row;
            EXPECT_NEAR(mbwr_cvres(c, rho, t), tpf_helm_cvres(h, rho, t), 1e-11 * c->R_spec) << "row " << row;
        }
        tpf_helm_fluid_clear(h);
        std::free(h);
    }
}

namespace {

// Traced points of a loaded fluid (MBWR or Helmholtz): T, p, rho_l, rho_v.
struct Trace {
    std::vector<double> t, p, rl, rv;
    int n = 0;
};

Trace TraceOf(tpf_fluid* f)
{
    Trace r;
    r.t.resize(TPF_SAT_POINTS);
    r.p.resize(TPF_SAT_POINTS);
    r.rl.resize(TPF_SAT_POINTS);
    r.rv.resize(TPF_SAT_POINTS);
    if (f->eos_kind == TPF_KIND_MBWR)
        r.n = tpf_mbwr_sat_trace(static_cast<tpf_mbwr_model*>(f->mbwr_model), f->omega, f->t_min, r.t.data(),
                                 r.p.data(), r.rl.data(), r.rv.data());
    else
        r.n = tpf_helm_sat_trace(static_cast<tpf_helm_fluid*>(f->helm_model), f->omega, f->t_min, r.t.data(),
                                 r.p.data(), r.rl.data(), r.rv.data());
    return r;
}

}  // namespace

TEST(SaturationBuilders, TracedPointsAreEquilibriaAndFollowClausiusClapeyron)
{
    zyr::test::CurrentSystem sys;
    // (database index, EoS code): MBWR R134A and N2, Helmholtz water, R134A, CO2 (Gaussian
    // terms), R1234yf and R236EA through corresponding states.
    const int cases[][2] = {{12, 1}, {2, 1}, {5, 3}, {12, 3}, {4, 3}, {20, 3}, {16, 77777}};
    for (const auto& c : cases) {
        int n = Load(c[0], c[1]);
        tpf_fluid* f = FluidOf(n);
        const Trace tr = TraceOf(f);
        EXPECT_GT(tr.n, 300) << f->name;
        std::vector<double> cc(tr.n);  // dp/dT by Clausius-Clapeyron at every point
        for (int i = 1; i < tr.n; ++i) {
            double t = tr.t[i], vl = 1.0 / tr.rl[i], vv = 1.0 / tr.rv[i];
            const double pl = tpf_p_vt_(&vl, &t, &n), pv = tpf_p_vt_(&vv, &t, &n);
            const double RT = f->r_specific * t;
            // 1e-9 of the pressure, and no less than the rounding of a liquid pressure, which is
            // a small difference of terms of the size of rho_l R T.
            EXPECT_NEAR(pl, pv, 1e-9 * tr.p[i] + 1e-12 * tr.rl[i] * RT) << f->name << " at " << t;
            EXPECT_NEAR(tpf_g_vt_(&vl, &t, &n), tpf_g_vt_(&vv, &t, &n), 1e-9 * RT) << f->name << " at " << t;
            cc[i] = (tpf_h_vt_(&vv, &t, &n) - tpf_h_vt_(&vl, &t, &n)) / (t * (vv - vl));
        }
        int checked = 0;
        double worst_slope = 0.0;
        for (int i = 2; i + 1 < tr.n; ++i) {
            // Along the curve: p(T_{i-1}) - p(T_{i+1}) against Simpson's rule of the
            // Clausius-Clapeyron slope over the three points (unequal steps).
            const double x0 = tr.t[i + 1], x1 = tr.t[i], x2 = tr.t[i - 1];
            const double h0 = x1 - x0, h1 = x2 - x1;
            const double integral =
                (h0 + h1) / 6.0 *
                ((2.0 - h1 / h0) * cc[i + 1] + (h0 + h1) * (h0 + h1) / (h0 * h1) * cc[i] + (2.0 - h0 / h1) * cc[i - 1]);
            const double dp = tr.p[i - 1] - tr.p[i + 1];
            if (x1 < 0.5 * tr.t[0]) continue;  // coarse steps of a steep curve
            EXPECT_NEAR(integral, dp, 1e-5 * dp) << f->name << " at " << x1;
            ++checked;
            // The slope of the built curves (the two-phase dp/dT of a pure fluid).
            const double t = x1;
            if (t < 0.6 * tr.t[0] || t > 0.97 * tr.t[0]) continue;
            double slope = 0.0;
            if (f->eos_kind == TPF_KIND_MBWR)
                slope = tpf_sc_dpsat_dt(static_cast<tpf_mbwr_model*>(f->mbwr_model)->sat, t);
            else
                slope = tpf_helm_dpdt_2ph(f, 0.5 * (tr.rl[i] + tr.rv[i]), t);
            worst_slope = std::fmax(worst_slope, std::fabs(slope / cc[i] - 1.0));
        }
        // The spline's derivative is coarser than the points (up to 4.5e-3 for water).
        EXPECT_LT(worst_slope, 1e-2) << f->name;
        EXPECT_GT(checked, 30) << f->name;
    }
}

TEST(SaturationBuilders, EveryDatabaseFluidWithAnMbwrOrHelmholtzRowSetsUp)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int loaded = 0;
    for (int index = 0; index < TPF_FLUID_COUNT; ++index) {
        const auto& block = zyr::properties::tables::kBlocks[index];
        const int n_eos = static_cast<int>(block[0][0]);
        for (int r = 2; r < 2 + n_eos; ++r) {
            const int code = static_cast<int>(block[r][0]);
            if (code != 1 && !zyr::properties::TpfIsHelmholtzCode(code)) continue;
            zyr::test::Captured().clear();
            int status = 0;
            const int n = Load(index, code, &status);
            ASSERT_EQ(status, 0) << index << " code " << code;
            ++loaded;
            tpf_fluid* f = FluidOf(n);
            EXPECT_EQ(f->eos_kind, code == 1 ? TPF_KIND_MBWR : TPF_KIND_HELM);
            // The curves end at the refined critical point; inside they give a saturated
            // state whose phase pressures agree.
            double pc = 0, vc = 0, tc = 0;
            tpf_crit_sat_(&pc, &vc, &tc, const_cast<int*>(&n));
            EXPECT_GT(pc, 0.0);
            EXPECT_NEAR(tc, f->t_crit, 0.02 * f->t_crit) << f->name << " code " << code;
            double t = 0.8 * tc, vv = 0, vl = 0, ps = 0;
            f->slot_sat_t(f, t, 1.0 / vc, &vv, &vl, &ps);
            double v1 = 1.0 / vl, v2 = 1.0 / vv;
            int nn = n;
            EXPECT_NEAR(tpf_p_vt_(&v1, &t, &nn), tpf_p_vt_(&v2, &t, &nn), 1e-5 * ps) << f->name << " code " << code;
        }
    }
    EXPECT_GE(loaded, 60);
}

TEST(SaturationBuilders, MixtureTablesBuildAscendingWithTheTopLastAndRefuseMissingCodes)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_satdata* sd = tpf_satdata_new();
    for (int code : {24, 25, 476, 548, 552, 802}) {
        zyr::test::Captured().clear();
        EXPECT_EQ(tpf_sd_mix_table_t(code, sd), 2);
        EXPECT_EQ(tpf_sd_mix_table_p(code, sd), 2);
        ASSERT_EQ(zyr::test::Captured().size(), 2u);
        EXPECT_NE(zyr::test::Captured()[0].text.find(std::to_string(code)), std::string::npos);
    }
    // The builders on stored tables of the database (R404A's): every stored row and the top
    // point lie on the curves.
    using zyr::properties::tables::kSatTables;
    for (const auto& table : kSatTables) {
        if (table.fluid != 23) continue;
        if (table.kind == 'T') {
            zyr::properties::TpfSdFromTableT(table, sd);
            EXPECT_EQ(sd->t_top, table.tc);
            for (int r = 0; r < table.rows; ++r) {
                const double* row = table.values + 5 * r;
                EXPECT_NEAR(tpf_sd_pl_t(sd, row[0]), row[1], 1e-9 * row[1]);
                EXPECT_NEAR(tpf_sd_pv_t(sd, row[0]), row[2], 1e-9 * row[2]);
                EXPECT_NEAR(tpf_sd_rhol_t(sd, row[0]), row[3], 1e-9 * row[3]);
            }
            EXPECT_NEAR(tpf_sd_pl_t(sd, table.tc), table.pc, 1e-9 * table.pc);
            EXPECT_NEAR(tpf_sd_rhov_t(sd, table.tc), table.rhoc, 1e-9 * table.rhoc);
        } else {
            zyr::properties::TpfSdFromTableP(table, sd);
            EXPECT_EQ(sd->p_top, table.pc);
            for (int r = 0; r < table.rows; ++r) {
                const double* row = table.values + 5 * r;
                EXPECT_NEAR(tpf_sd_tl_p(sd, row[0]), row[1], 1e-9 * row[1]);
                EXPECT_NEAR(tpf_sd_tv_p(sd, row[0]), row[2], 1e-9 * row[2]);
            }
            EXPECT_NEAR(tpf_sd_tl_p(sd, table.pc), table.tc, 1e-9 * table.tc);
        }
    }
    std::free(sd);
}

TEST(Mbwr, SolversAndSaturationQueries)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const int n = Load(kR134a, 1);
    const auto* m = static_cast<const tpf_mbwr_model*>(FluidOf(n)->mbwr_model);
    const tpf_mbwr_coef* c = m->coef;
    // A second fluid on the same row shares the object and reports the same constants.
    double a[9], b[9];
    EXPECT_EQ(tpf_mbwr_coef_get(3, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8]), c);
    EXPECT_EQ(tpf_mbwr_coef_get(3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8]), c);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], b[i]);
    EXPECT_EQ(a[0], 374.179);
    EXPECT_EQ(c->M, 102.032);
    EXPECT_EQ(c->neg_gamma, -1.0 / (5.0308 * 5.0308));
    // Parahydrogen: the exponential takes its own density, not the critical one.
    const tpf_mbwr_coef* ph2 = tpf_mbwr_coef_get(0, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8]);
    EXPECT_EQ(a[2], 15.556);
    EXPECT_NEAR(ph2->neg_gamma, -0.0041, 1e-9);
    // Volumes and temperatures invert the pressure on both sides of the curve.
    const double p = 5e5;  // Tsat about 289 K
    for (const double t : {250.0, 320.0}) {
        int count = 0;
        const double v = mbwr_v_pt(m, p, t, &count);
        EXPECT_NEAR(mbwr_p(c, 1.0 / v, t), p, 1e-9 * p) << t;
        EXPECT_LE(count, 51);
        EXPECT_NEAR(mbwr_t_prho_free(m, p, 1.0 / v, 0.95 * t, &count), t, 1e-10 * t);
        EXPECT_NEAR(mbwr_t_prho(m, p, 1.0 / v, 0.95 * t, 1, &count), t, 1e-8 * t);
    }
    double vv = 0, vl = 0, tsat = 0;
    mbwr_sat_p(m, p, &vv, &vl, &tsat);
    int count = -1;
    EXPECT_EQ(mbwr_t_prho(m, p, 2.0 / (vv + vl), 300.0, 1, &count), tsat);
    EXPECT_EQ(count, 0);
    double psat = 0;
    EXPECT_NEAR(mbwr_p2ph(m, 0.5 * (vv + vl), tsat, &psat), p, 1e-6 * p);
    // Saturation at T with the equal-area step: equal phase pressures; above Tc the top.
    double x = 0;
    mbwr_sat_t(m, 280.0, &vv, &vl, &psat);
    EXPECT_NEAR(mbwr_p(c, 1.0 / vv, 280.0), mbwr_p(c, 1.0 / vl, 280.0), 1e-6 * psat);
    mbwr_sat_t_x(m, 400.0, 0.001, &vv, &vl, &psat, &x);
    EXPECT_EQ(psat, m->sat->p_crit);
    EXPECT_EQ(vv, 1.0 / m->sat->rho_crit);
    EXPECT_EQ(vl, -1.0);
    // Tracking: the flag follows in free mode with the warning; -1 never warns or reports.
    int free_mode = 0, reporting = 2, phase = 0, warned = 0;
    SetDisconModeAndState(&free_mode);
    sys->firstCall = 1;
    mbwr_v_pt_track(m, p, 250.0, 0.0, &phase, &warned);
    sys->firstCall = 0;
    EXPECT_EQ(phase, 0);
    mbwr_v_pt_track(m, p, 320.0, 0.0, &phase, &warned);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(zyr::test::Captured().back().text, "\nWarning: saturation curve crossed  ");
    zyr::test::Captured().clear();
    SetDisconModeAndState(&reporting);
    const int before = GetDisconState();
    int untracked = -1;
    mbwr_v_pt_track(m, p, 250.0, 0.0, &untracked, &warned);
    EXPECT_EQ(untracked, -1);
    EXPECT_EQ(warned, 0);
    EXPECT_EQ(GetDisconState(), before);
    mbwr_v_pt_track(m, p, 250.0, 0.0, &phase, &warned);
    EXPECT_EQ(phase, 1);
    EXPECT_NE(GetDisconState(), before);
    EXPECT_TRUE(zyr::test::Captured().empty());
    SetDisconModeAndState(&free_mode);
}

// Near the triple point the saturation state at T is the equation's phase equilibrium: equal
// pressures at the two volumes, and the equal-area condition int p dv = psat (v_vap - v_liq)
// checked by Simpson's rule in ln v. One correction step left the phase pressures far apart and
// their mean wrong by up to two orders of magnitude.
TEST(Mbwr, SaturationPressureNearTheTriplePointIsThePhaseEquilibrium)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const struct {
        int index;
        double t, psat;  // psat: the equilibrium pressure measured independently, where known (0: none)
    } cases[] = {{47, 95.137, 3.743}, {27, 104.43, 131.7}, {47, 120.0, 0.0}, {10, 170.0, 0.0}, {10, 187.0, 0.0}};
    for (const auto& c : cases) {
        const auto* m = static_cast<const tpf_mbwr_model*>(FluidOf(Load(c.index, 1))->mbwr_model);
        double vv = 0, vl = 0, ps = 0;
        mbwr_sat_t(m, c.t, &vv, &vl, &ps);
        const std::string at = std::to_string(c.index) + " at " + std::to_string(c.t) + " K";
        ASSERT_GT(ps, 0.0) << at;
        ASSERT_LT(vl, vv) << at;
        if (c.psat > 0.0) {
            EXPECT_NEAR(ps, c.psat, 1e-3 * c.psat) << at;
        }
        // The liquid's pressure no closer than its density iteration resolves it (steps of 1e-14
        // of the density): some 1e-5 Pa for a liquid whose rho dp/drho is 1e9 Pa.
        const double liquid_resolution = 1e-14 * std::fabs(vl * mbwr_dpdv(m->coef, 1.0 / vl, c.t));
        EXPECT_NEAR(mbwr_p(m->coef, 1.0 / vl, c.t), ps, 1e-6 * ps + 1e-6 + liquid_resolution) << at;
        EXPECT_NEAR(mbwr_p(m->coef, 1.0 / vv, c.t), ps, 1e-6 * ps + 1e-6) << at;
        const int n = 200000;
        const double u0 = std::log(vl), du = (std::log(vv) - u0) / n;
        double area = 0.0;
        for (int k = 0; k <= n; ++k) {
            const double v = std::exp(u0 + k * du);
            const double w = k == 0 || k == n ? 1.0 : (k % 2 ? 4.0 : 2.0);
            area += w * mbwr_p(m->coef, 1.0 / v, c.t) * v;
        }
        area *= du / 3.0;
        EXPECT_NEAR(area, ps * (vv - vl), 1e-4 * ps * (vv - vl)) << at;
    }
}
