// The Peng-Robinson back-end against a closed-form and numerically integrated reference
// (tools/make_two_phase_reference.py), the refined critical point and the traced curves.
#include "properties/two_phase/tpf_pr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr int kR134aPrRow = 3;

struct Row {
    double rho, t, p, dpdv, d2pdv2, dpdt, u, s, a, cv;
};

std::vector<Row> ReadReference()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/two_phase/reference/pr_r134a.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Row r{};
        s >> r.rho >> r.t >> r.p >> r.dpdv >> r.d2pdv2 >> r.dpdt >> r.u >> r.s >> r.a >> r.cv;
        rows.push_back(r);
    }
    return rows;
}

void ExpectRel(double got, double want, double tol, const char* what, const Row& r)
{
    EXPECT_NEAR(got, want, tol * std::fabs(want)) << what << " at rho " << r.rho << ", T " << r.t;
}

tpf_pr_coef* R134aCoef()
{
    double v[9];
    return tpf_pr_coef_get(kR134aPrRow, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
}

int LoadPr(int index)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, 5, 1, &idx, &fraction, 1, 1, &entry), 0);
    return entry;
}

}  // namespace

TEST(PengRobinson, PropertiesMatchTheReferenceAtLiquidVapourAndSupercriticalStates)
{
    zyr::test::CurrentSystem sys;
    const tpf_pr_coef* c = R134aCoef();
    const auto rows = ReadReference();
    ASSERT_EQ(rows.size(), 6u);
    for (const Row& r : rows) {
        ExpectRel(pr_p(c, r.rho, r.t), r.p, 1e-12, "p", r);
        ExpectRel(pr_dpdv(c, r.rho, r.t), r.dpdv, 1e-12, "dp/dv", r);
        ExpectRel(pr_d2pdv2(c, r.rho, r.t), r.d2pdv2, 1e-12, "d2p/dv2", r);
        ExpectRel(pr_dpdt(c, r.rho, r.t), r.dpdt, 1e-12, "dp/dT", r);
        ExpectRel(pr_ures(c, r.rho, r.t), r.u, 1e-8, "u_res", r);
        ExpectRel(pr_sres(c, r.rho, r.t), r.s, 1e-8, "s_res", r);
        ExpectRel(pr_ares(c, r.rho, r.t), r.a, 1e-8, "a_res", r);
        ExpectRel(pr_cvres(c, r.rho, r.t), r.cv, 1e-8, "cv_res", r);
        // With the volume translation the residual Helmholtz energy stays u_res - T s_res.
        ExpectRel(pr_ares(c, r.rho, r.t), pr_ures(c, r.rho, r.t) - r.t * pr_sres(c, r.rho, r.t), 1e-12,
                  "a_res = u_res - T s_res", r);
        ExpectRel(pr_dudv(c, r.rho, r.t), r.t * r.dpdt - r.p, 1e-10, "du/dv", r);
    }
}

TEST(PengRobinson, SharedCoefficientObjectReportsTheRowConstants)
{
    zyr::test::CurrentSystem sys;
    double a[9], b[9];
    tpf_pr_coef* first = tpf_pr_coef_get(kR134aPrRow, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8]);
    tpf_pr_coef* second = tpf_pr_coef_get(kR134aPrRow, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8]);
    EXPECT_EQ(first, second);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], b[i]);
    EXPECT_EQ(a[0], 374.21);
    EXPECT_EQ(a[1], 4059.28);
    EXPECT_EQ(a[5], 70000.0 * 1000.0);
    EXPECT_EQ(a[8], 0.32684);
    EXPECT_DOUBLE_EQ(first->c, 0.001032 / 102.032);
    EXPECT_EQ(tpf_pr_coef_get(TPF_PR_ROWS, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8]), nullptr);
}

TEST(PengRobinson, RefinedCriticalPointIsWhereBothVolumeDerivativesVanish)
{
    zyr::test::CurrentSystem sys;
    int n = LoadPr(12);
    double pc = 0, vc = 0, tc = 0;
    tpf_crit_sat_(&pc, &vc, &tc, &n);
    const tpf_pr_coef* c = R134aCoef();
    const double rho = 1.0 / vc;
    // Scale: p/v for the first derivative, p/v^2 for the second.
    EXPECT_LT(std::fabs(pr_dpdv(c, rho, tc)) * vc / pc, 1e-9);
    EXPECT_LT(std::fabs(pr_d2pdv2(c, rho, tc)) * vc * vc / pc, 1e-9);
    EXPECT_NEAR(pr_p(c, rho, tc), pc, 1e-12 * pc);
    // The rounded constants 0.45724 and 0.0778 move the point slightly off the row's values.
    EXPECT_NEAR(tc, 374.21, 1e-4 * 374.21);
    EXPECT_NEAR(pc, 4059280.0, 1e-4 * 4059280.0);
    EXPECT_GT(std::fabs(tc - 374.21), 1e-7);
}

TEST(PengRobinson, TracedSaturationPointsAreEquilibria)
{
    zyr::test::CurrentSystem sys;
    for (int index : {12, 5, 28, 2}) {
        const int n = LoadPr(index);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        tpf_pr_model model{f->pr_model->coef, tpf_satcurve_new()};
        model.sat->t_crit = f->t_crit;
        model.sat->rho_crit = f->rho_crit * f->molar_mass;
        model.sat->p_crit = 1000.0 * f->p_crit;
        std::vector<double> T(TPF_PR_SAT_POINTS), P(T.size()), RL(T.size()), RV(T.size());
        const int count = tpf_pr_sat_trace(&model, f->t_min, T.data(), P.data(), RL.data(), RV.data());
        EXPECT_GT(count, 350) << f->name;
        const tpf_pr_coef* c = model.coef;
        for (int i = 1; i < count; ++i) {
            const double pl = pr_p(c, RL[i], T[i]), pv = pr_p(c, RV[i], T[i]);
            EXPECT_NEAR(pl, pv, 1e-8 * P[i]) << f->name << " at T " << T[i];
            EXPECT_NEAR(pl, P[i], 1e-8 * P[i]) << f->name << " at T " << T[i];
            // Equal areas: the integral of p dv from v_L to v_V equals p_sat (v_V - v_L).
            const double area = pr_pdv(c, RV[i], T[i]) - pr_pdv(c, RL[i], T[i]);
            const double rect = P[i] * (1.0 / RV[i] - 1.0 / RL[i]);
            EXPECT_NEAR(area, rect, 1e-8 * rect) << f->name << " at T " << T[i];
            EXPECT_LT(T[i], T[i - 1]);
            EXPECT_GT(RL[i], RL[i - 1]);
            EXPECT_LT(RV[i], RV[i - 1]);
        }
        // The splines built at set-up pass through the traced points.
        for (int i = 1; i < count; i += 37) {
            EXPECT_NEAR(tpf_sc_psat(f->pr_model->sat, T[i]), P[i], 1e-9 * P[i]);
            EXPECT_NEAR(tpf_sc_rhol_t(f->pr_model->sat, T[i]), RL[i], 1e-9 * RL[i]);
        }
        std::free(model.sat);
    }
}

// H2O2 and R13B1 have only their Peng-Robinson rows (critical constants and acentric factor of
// one standard table): their curves meet the normal boiling points, 423.35 K and 215.26 K, within
// what the cubic gives an associating liquid (6 %) and a simple halocarbon (1 %).
TEST(PengRobinson, FluidsWithOnlyACubicRowMeetTheirNormalBoilingPoints)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const struct {
        int index;
        const char* name;
        double tb, tol;
    } cases[] = {{6, "H2O2", 423.35, 0.06}, {13, "R13B1", 215.26, 0.01}};
    for (const auto& c : cases) {
        int entry = 0, idx = c.index;
        double fraction = 1.0;
        // Refused for want of an ideal-gas part; the cubic and its curves are set up all the same.
        ASSERT_EQ(tpf_load_fluid(c.index, 5, 1, &idx, &fraction, 1, 1, &entry), 2) << c.name;
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        EXPECT_STREQ(f->name, c.name);
        ASSERT_EQ(f->eos_kind, TPF_KIND_PR) << c.name;
        double rv = 0.0, rl = 0.0, ps = 0.0;
        f->slot_sat_t(f, c.tb, 1.0, &rv, &rl, &ps);
        EXPECT_NEAR(ps, 101325.0, c.tol * 101325.0) << c.name;
        // The two densities are the row's phases at that pressure.
        EXPECT_GT(rl, 10.0 * rv) << c.name;
        EXPECT_NEAR(pr_p(f->pr_model->coef, rv, c.tb), ps, 1e-6 * ps) << c.name;
        EXPECT_NEAR(pr_p(f->pr_model->coef, rl, c.tb), ps, 1e-6 * ps) << c.name;
    }
}

TEST(PengRobinson, SaturationQueriesAnswerWithTheCriticalStateAboveIt)
{
    zyr::test::CurrentSystem sys;
    const int n = LoadPr(12);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    const tpf_pr_model* m = f->pr_model;
    const tpf_satcurve* sc = m->sat;
    double vv = 0, vl = 0, ps = 0, ts = 0;
    pr_sat_t(m, sc->t_crit + 0.01, &vv, &vl, &ps);
    EXPECT_EQ(ps, sc->p_crit);
    EXPECT_EQ(vl, -1.0);
    EXPECT_DOUBLE_EQ(vv, 1.0 / sc->rho_crit);
    pr_sat_p(m, sc->p_crit, &vv, &vl, &ts);
    EXPECT_EQ(ts, sc->t_crit);
    EXPECT_EQ(vl, -1.0);
    EXPECT_EQ(tpf_sc_psat(sc, sc->t_crit + 1.0), sc->p_crit);
    EXPECT_EQ(tpf_sc_rhol_p(sc, sc->p_crit), sc->rho_crit);
    EXPECT_EQ(tpf_sc_rhov_p(sc, 2.0 * sc->p_crit), sc->rho_crit);

    // Below it, the corrected saturation state is an equilibrium and the volume solver finds
    // the liquid and the vapour branch.
    pr_sat_t(m, 280.0, &vv, &vl, &ps);
    EXPECT_NEAR(pr_p(m->coef, 1.0 / vl, 280.0), pr_p(m->coef, 1.0 / vv, 280.0), 1e-6 * ps);
    for (double t : {250.0, 300.0, 420.0}) {
        for (double p : {2e5, 1e6, 6e6}) {
            int count = 0;
            const double v = pr_v_pt(m, p, t, &count);
            EXPECT_NEAR(pr_p(m->coef, 1.0 / v, t), p, 1e-9 * p) << t << " " << p;
            EXPECT_LE(count, 51);
        }
    }
    // Temperature from (p, rho): the inverse of p(rho, T) outside the dome, T_sat inside.
    int count = -1;
    for (const auto& [rho, t] : {std::pair{1400.0, 250.0}, std::pair{20.0, 320.0}, std::pair{600.0, 400.0}}) {
        const double p = pr_p(m->coef, rho, t);
        EXPECT_NEAR(pr_t_prho(m, p, rho, t - 20.0, 1, &count), t, 1e-8 * t) << rho << " " << t;
        EXPECT_NEAR(pr_t_prho_free(m, p, rho, t + 15.0, &count), t, 1e-10 * t) << rho << " " << t;
    }
    const double psat = tpf_sc_psat(sc, 280.0);
    const double rho_mid = 2.0 / (1.0 / tpf_sc_rhol_t(sc, 280.0) + 1.0 / tpf_sc_rhov_t(sc, 280.0));
    // (T_sat(p) of the spline; between its knots it is interpolated)
    EXPECT_NEAR(pr_t_prho(m, psat, rho_mid, 300.0, 1, &count), 280.0, 1e-4);
    EXPECT_EQ(count, 0);
    // Inside the dome the two-phase pressure is the saturation pressure.
    double ps2 = 0;
    EXPECT_NEAR(pr_p2ph(m, 1.0 / rho_mid, 280.0, &ps2), psat, 1e-6 * psat);
}

TEST(PengRobinson, RootsAtZeroPressureComeFromTheRemainingQuadratic)
{
    zyr::test::CurrentSystem sys;
    const int n = LoadPr(12);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    double rv = 0, rm = 0, rl = 0;
    pr_roots(f->pr_model, 0.0, 250.0, &rv, &rm, &rl);
    EXPECT_TRUE(std::isfinite(rv) && std::isfinite(rl));
    EXPECT_NEAR(pr_p(f->pr_model->coef, rl, 250.0), 0.0, 1e-3);
    // One real root: the same density three times.
    pr_roots(f->pr_model, 2e7, 450.0, &rv, &rm, &rl);
    EXPECT_EQ(rv, rl);
    EXPECT_EQ(rm, rl);
    EXPECT_NEAR(pr_p(f->pr_model->coef, rl, 450.0), 2e7, 1e-6 * 2e7);
}

TEST(PengRobinson, TrackedVolumeFollowsThePhaseFlagByDiscontinuityMode)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const int n = LoadPr(12);
    const tpf_pr_model* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n)->pr_model;
    const double p = 5e5, liquid_t = 250.0, vapour_t = 320.0;  // T_sat(5 bar) is about 289 K
    int phase = 7, warned = -1;
    int free_mode = 0;
    SetDisconModeAndState(&free_mode);
    // First call: the flag takes the side, without a warning.
    sys->firstCall = 1;
    double v = pr_v_pt_track(m, p, liquid_t, 0.0, &phase, &warned);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(warned, 0);
    EXPECT_NEAR(pr_p(m->coef, 1.0 / v, liquid_t), p, 1e-9 * p);
    EXPECT_GT(1.0 / v, 1000.0);
    sys->firstCall = 0;
    // Free mode: a crossing moves the flag and warns.
    v = pr_v_pt_track(m, p, vapour_t, 0.0, &phase, &warned);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(warned, 1);
    EXPECT_LT(1.0 / v, 50.0);
    EXPECT_NE(zyr::test::Captured().back().text.find("saturation curve crossed"), std::string::npos);
    // Reporting mode: the flag stays, the crossing is reported, nothing is printed.
    zyr::test::Captured().clear();
    int reporting = 2;
    SetDisconModeAndState(&reporting);
    const int before = GetDisconState();
    v = pr_v_pt_track(m, p, liquid_t, 0.0, &phase, &warned);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(warned, 0);
    EXPECT_NE(GetDisconState(), before);
    EXPECT_TRUE(zyr::test::Captured().empty());
    EXPECT_GT(1.0 / v, 1000.0);  // the start root follows the present side
    // A volume guess or an untracked flag: neither flag, warning nor report.
    SetDisconModeAndState(&reporting);
    int untracked = -1;
    pr_v_pt_track(m, p, liquid_t, 0.0, &untracked, &warned);
    pr_v_pt_track(m, p, liquid_t, 1.0 / 1300.0, &phase, &warned);
    EXPECT_EQ(untracked, -1);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(GetDisconState(), before);
    SetDisconModeAndState(&free_mode);

    int code = 11;
    double top = 0;
    tpf_fluid_sat_top(const_cast<int*>(&n), &code, &top);
    EXPECT_EQ(top, m->sat->p_crit);
    code = 30;
    tpf_fluid_sat_top(const_cast<int*>(&n), &code, &top);
    EXPECT_EQ(top, m->sat->p_crit);
}

TEST(PengRobinson, ComputedReferenceStatesAgreeWithTheTracedCurves)
{
    // The database's computed rows (h, s at 20 degC and 1000 Pa from the saturated liquid at
    // 101325 Pa) against the same difference formed here from the set-up's saturation curves:
    // H2 and N2, whose Peng-Robinson code has a row of its own (the other fluids share the row
    // of their default equation among all codes).
    zyr::test::CurrentSystem sys;
    int checked = 0;
    for (int index : {1, 2}) {
        int kind = 0;
        double t_ref = 0, p_ref = 0, h_ref = 0, s_ref = 0;
        tpf_reference_state(index, 5, &kind, &t_ref, &p_ref, &h_ref, &s_ref);
        ASSERT_EQ(kind, 1) << index;
        ASSERT_EQ(p_ref, 1000.0);
        int n = LoadPr(index);
        const tpf_pr_model* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n)->pr_model;
        double vv = 0, vl = 0, tb = 0;
        pr_sat_p(m, 101325.0, &vv, &vl, &tb);
        double vliq = pr_v_pt(m, 101325.0, tb, nullptr);
        double t = t_ref + 273.15;
        double vgas = pr_v_pt(m, p_ref, t, nullptr);
        const double dh = tpf_h_vt_(&vgas, &t, &n) - tpf_h_vt_(&vliq, &tb, &n);
        const double ds = tpf_s_vt_(&vgas, &t, &n) - tpf_s_vt_(&vliq, &tb, &n);
        EXPECT_NEAR(dh, h_ref, 1e-5 * std::fabs(h_ref)) << index;
        EXPECT_NEAR(ds, s_ref, 1e-5 * std::fabs(s_ref)) << index;
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

// Saturation curves that cannot be built: the six splines print nothing of their own (the
// numerics library reports the bad data), the builder names the equation of state and stops.
TEST(PengRobinson, CurvesThatCannotBeBuiltNameTheEquationOfState)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_satcurve* sc = tpf_satcurve_new();
    const double t[3] = {300.0, 300.0, 280.0}, p[3] = {1e6, 1e6, 5e5}, rl[3] = {1000, 1000, 1100},
                 rv[3] = {50, 50, 25};
    EXPECT_EQ(tpf_sc_build(sc, 3, t, p, rl, rv), 2);
    EXPECT_EQ(capture.all(stderr).find("Error when building"), std::string::npos) << capture.all(stderr);
    std::free(sc);

    const int n = LoadPr(12);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    tpf_pr_model model{f->pr_model->coef, tpf_satcurve_new()};
    model.sat->t_crit = f->t_crit;
    model.sat->rho_crit = f->rho_crit * f->molar_mass;
    model.sat->p_crit = 1000.0 * f->p_crit;
    const size_t before = capture.all(stderr).size();
    int got = -7;
    EXPECT_THROW(got = tpf_pr_sat_build(&model, 2.0 * f->t_crit), zyr::runtime::SimulationExit) << got;
    // Above the critical temperature no point is traced: one point is no spline. After the
    // numerics library's own reports comes the builder's message, and nothing of its own.
    const std::string out = capture.all(stderr).substr(before);
    const std::string message = "\nA problem occurred when creating saturation data for eosPR!";
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(out.substr(out.size() - message.size()), message);
    EXPECT_EQ(out.find("Error when building"), std::string::npos) << out;
    std::free(model.sat);
}

namespace {

tpf_fluid* LoadPrAnyStatus(int index)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    tpf_load_fluid(index, 5, 1, &idx, &fraction, 1, 1, &entry);
    return tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
}

// The liquid-branch density at (p, T) by bisection between the co-volume pole and the first
// density below it whose pressure is under p.
double LiquidBranchDensity(const tpf_pr_coef* c, double p, double t)
{
    const double pole = 1.0 / (c->b - c->c);
    double hi = pole * (1.0 - 1e-15), lo = hi;
    for (double step = 1e-12; pr_p(c, lo, t) >= p; step *= 2.0) lo = pole * (1.0 - step);
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (pr_p(c, mid, t) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

// At pressures far above the critical one the density lies just outside the co-volume: the
// (p, T) solve no longer doubles past the pole, and the cubic's roots inside it are not taken.
TEST(PengRobinson, DensitiesAtHighPressureStayOutsideTheCoVolume)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const struct {
        int index;
        double p, t, v;  // v: the volume measured independently, a check of the bisection
    } cases[] = {{29, 2e8, 300.0, 0.00144161}, {29, 5e8, 350.0, 0.0013791}, {2, 3e8, 80.0, 0.000912755}};
    for (const auto& c : cases) {
        tpf_fluid* f = LoadPrAnyStatus(c.index);
        const tpf_pr_coef* k = f->pr_model->coef;
        const double want = LiquidBranchDensity(k, c.p, c.t);
        EXPECT_NEAR(1.0 / want, c.v, 1e-5 * c.v) << f->name;
        int count = 0;
        const double v = pr_v_pt(f->pr_model, c.p, c.t, &count);
        EXPECT_NEAR(1.0 / v, want, 1e-9 * want) << f->name << " at " << c.p << " Pa, " << c.t << " K";
        double rv = 0, rm = 0, rl = 0;
        pr_roots(f->pr_model, c.p, c.t, &rv, &rm, &rl);
        for (double r : {rv, rm, rl})
            EXPECT_GT(1.0 / r, k->b - k->c) << f->name << " at " << c.p << " Pa, " << c.t << " K";
        EXPECT_NEAR(rl, want, 1e-9 * want) << f->name << " at " << c.p << " Pa, " << c.t << " K";
    }
    // A grid over propane's range above its critical pressure: every solve ends on a state of the
    // fluid at the asked pressure.
    tpf_fluid* f = LoadPrAnyStatus(29);
    const tpf_pr_coef* k = f->pr_model->coef;
    for (double p = 1e7; p <= 9e8; p *= 1.9) {
        for (double t = 100.0; t <= 640.0; t += 60.0) {
            int count = 0;
            const double v = pr_v_pt(f->pr_model, p, t, &count);
            EXPECT_GT(v, k->b - k->c) << p << " Pa, " << t << " K";
            EXPECT_NEAR(pr_p(k, 1.0 / v, t), p, 1e-8 * p) << p << " Pa, " << t << " K";
        }
    }
}

// Near the lowest temperatures the saturation pressure is the phase equilibrium of the cubic
// (tools/make_pr_low_t_psat_reference.py solves the fugacity equality at 60 digits), and so is
// the traced curve within its spline's error. Propane's curves stopped at 103.75 K when the
// cubic lost its small roots, then at 89.78 K where a discriminant cancelled to 0 and gave a
// double root; they reach the row's lowest temperature, 85.525 K.
TEST(PengRobinson, SaturationPressureNearTheLowestTemperatureIsThePhaseEquilibrium)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* propane = LoadPrAnyStatus(29);
    EXPECT_NEAR(propane->pr_model->sat->t_low, 85.525, 1e-9);
    tpf_fluid* r13b1 = LoadPrAnyStatus(13);
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/two_phase/reference/pr_low_t_psat.txt");
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int index = 0;
        double t = 0, want = 0;
        s >> index >> t >> want;
        tpf_fluid* f = index == 29 ? propane : r13b1;
        double vv = 0, vl = 0, ps = 0;
        pr_sat_t(f->pr_model, t, &vv, &vl, &ps);
        EXPECT_NEAR(ps, want, 1e-4 * want) << f->name << " at " << t << " K";
        EXPECT_NEAR(tpf_sc_psat(f->pr_model->sat, t), want, 1e-2 * want) << f->name << " at " << t << " K";
        ++rows;
    }
    EXPECT_EQ(rows, 6);
}
