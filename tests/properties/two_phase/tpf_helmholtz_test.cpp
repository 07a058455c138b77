// The Helmholtz-energy core and the Helmholtz fluids: published reference values (IAPWS-95
// water, R1234yf, NOVEC7000), the evaluators against central differences of each other for
// every row of the table, the fast path against the general path, the caches, and the rows the
// table cannot describe.
#include "properties/two_phase/tpf_helmholtz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "tests/support/capture_sink.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr int kWater = 5, kR1234yf = 20, kNovec7000 = 44;

tpf_fluid* FluidOf(int n) { return tpf_get_fluid(InitGlobalTPF_SYSTEM(), n); }

// A Helmholtz fluid object on a table row, reduced residual kind, with its own work memory;
// work_row above 53 forces the general path.
struct RowFluid {
    tpf_helm_fluid* h = nullptr;
    RowFluid(tpf_helm_coef* c, double r_molar, int work_row)
    {
        h = tpf_helm_fluid_new();
        h->coef = c;
        h->work->row = work_row;
        h->res_kind = TPF_RES_REDUCED;
        h->r_gas = 1000.0 * r_molar / c->M;
        h->inv_rho_red = 1.0 / (c->rhored * c->M);
    }
    ~RowFluid()
    {
        tpf_helm_fluid_clear(h);
        std::free(h);
    }
    RowFluid(const RowFluid&) = delete;
    RowFluid& operator=(const RowFluid&) = delete;
};

// Every filled row with its gas constant.
struct Row {
    int index;
    tpf_helm_coef* coef;
    double r_molar;
};

std::vector<Row> FilledRows()
{
    std::vector<Row> rows;
    for (int r = 0; r < TPF_HELM_ROWS; ++r) {
        if (zyr::properties::tables::kHelmTable[r][4] <= 0.0) continue;
        double v[6];
        tpf_helm_coef* c = tpf_helm_coef_get(r, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        if (c) rows.push_back({r, c, v[4]});
    }
    return rows;
}

using Evaluator = double (*)(const tpf_helm_coef*, tpf_helm_work*, double, double);
const Evaluator kEvaluators[10] = {helm_ar,    helm_ar_d,   helm_ar_t,   helm_ar_dd,  helm_ar_tt,
                                   helm_ar_dt, helm_ar_ddd, helm_ar_ttt, helm_ar_dtt, helm_ar_ddt};
const char* const kNames[10] = {"ar",    "ar_d",   "ar_t",   "ar_dd",  "ar_tt",
                                "ar_dt", "ar_ddd", "ar_ttt", "ar_dtt", "ar_ddt"};

// Reduced states inside every row's range of validity or close to it.
const double kStates[][2] = {{0.05, 0.7}, {0.4, 1.05}, {1.0, 1.0}, {2.2, 1.6}, {3.1, 2.1}};

}  // namespace

TEST(HelmholtzWater, MeetsTheIapws95SinglePhaseTable)
{
    zyr::test::CurrentSystem sys;
    int n = zyr::test::LoadPureFluid(kWater, 3);
    // Table 7 of the release to 1e-8.
    struct S {
        double t, rho, p, cv, w;
    } table7[] = {{300.0, 996.556, 0.0992418352e6, 4.13018112e3, 1501.51914},
                  {500.0, 838.025, 10.0003858e6, 3.22106219e3, 1271.28441}};
    for (const S& s : table7) {
        double v = 1.0 / s.rho, t = s.t;
        EXPECT_NEAR(tpf_p_vt_(&v, &t, &n), s.p, 1e-8 * s.p) << t;
        EXPECT_NEAR(tpf_cv_vt_(&v, &t, &n), s.cv, 1e-8 * s.cv) << t;
        EXPECT_NEAR(tpf_w_vt_(&v, &t, &n), s.w, 1e-8 * s.w) << t;
    }
    double v300 = 1.0 / 996.556, v500 = 1.0 / 838.025, t300 = 300.0, t500 = 500.0;
    EXPECT_NEAR(tpf_s_vt_(&v500, &t500, &n) - tpf_s_vt_(&v300, &t300, &n), 2173.84655, 1e-5);

    // Near the critical point the two non-analytic terms the row cannot hold are missing.
    double v647 = 1.0 / 358.0, t647 = 647.0;
    const double p647 = tpf_p_vt_(&v647, &t647, &n), cv647 = tpf_cv_vt_(&v647, &t647, &n);
    EXPECT_NEAR(p647 / 22.0384756e6 - 1.0, 1.3e-5, 0.1e-5);
    EXPECT_NEAR(cv647, 5548.45, 0.05);

    // States of python3-iapws (tools/make_helmholtz_reference.py) away from the critical point.
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/two_phase/reference/iapws95_water.txt");
    std::string line;
    double h0 = 0.0, s0 = 0.0;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        double t, rho, p, cv, cp, w, h, s;
        is >> t >> rho >> p >> cv >> cp >> w >> h >> s;
        double v = 1.0 / rho;
        if (rows == 0) {
            h0 = tpf_h_vt_(&v, &t, &n);
            s0 = tpf_s_vt_(&v, &t, &n);
        }
        ++rows;
        EXPECT_NEAR(tpf_p_vt_(&v, &t, &n), p, 1e-8 * p) << t << " " << rho;
        EXPECT_NEAR(tpf_cv_vt_(&v, &t, &n), cv, 1e-8 * cv) << t << " " << rho;
        EXPECT_NEAR(tpf_cp_vt_(&v, &t, &n), cp, 1e-8 * cp) << t << " " << rho;
        EXPECT_NEAR(tpf_w_vt_(&v, &t, &n), w, 1e-8 * w) << t << " " << rho;
        EXPECT_NEAR(tpf_h_vt_(&v, &t, &n) - h0, h, 1e-3) << t << " " << rho;
        EXPECT_NEAR(tpf_s_vt_(&v, &t, &n) - s0, s, 1e-6) << t << " " << rho;
    }
    EXPECT_EQ(rows, 12);
}

TEST(HelmholtzWater, SaturationFromTheTracedCurvesMeetsTheIapws95SaturationTable)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = FluidOf(zyr::test::LoadPureFluid(kWater, 3));
    struct S {
        double t, p, rl, rv, tol;
    } table8[] = {{450.0, 0.932203564e6, 890.341250, 4.81200360, 1e-6},
                  {625.0, 16.9082693e6, 567.090385, 118.290280, 1e-5}};
    for (const S& s : table8) {
        double rv = 0, rl = 0, p = 0;
        tpf_helm_sat_t_rho(f, s.t, &rv, &rl, &p);
        EXPECT_NEAR(p, s.p, s.tol * s.p) << s.t;
        EXPECT_NEAR(rl, s.rl, s.tol * s.rl) << s.t;
        EXPECT_NEAR(rv, s.rv, s.tol * s.rv) << s.t;
    }
    // 275 K lies below the density maximum of the liquid: the curves reach it, the densities
    // are met closely; the mean phase pressure carries the liquid's stiffness.
    double rv = 0, rl = 0, p = 0;
    tpf_helm_sat_t_rho(f, 275.0, &rv, &rl, &p);
    EXPECT_NEAR(rl, 999.887406, 1e-6 * 999.887406);
    EXPECT_NEAR(rv, 0.00550664919, 1e-6 * 0.00550664919);
    EXPECT_NEAR(p, 698.451167, 1e-4 * 698.451167);
    // Above the curves: the critical pressure and density, no liquid.
    tpf_helm_sat_t_rho(f, 700.0, &rv, &rl, &p);
    EXPECT_EQ(rl, -1.0);
    EXPECT_NEAR(p, 22.064e6, 1.0);
}

TEST(HelmholtzR1234yf, MeetsThePublishedSinglePhaseTable)
{
    zyr::test::CurrentSystem sys;
    int n = zyr::test::LoadPureFluid(kR1234yf, 3);
    const double M = FluidOf(n)->molar_mass;  // g/mol
    struct S {
        double t, rho_molar, p, cv, cp, w;
    } table[] = {{280.0, 11.0, 28.95760e6, 101.930, 139.307, 738.905},
                 {340.0, 1.0, 1.855076e6, 113.479, 168.646, 114.354}};
    for (const S& s : table) {
        double v = 1.0 / (s.rho_molar * M), t = s.t;
        // To 1e-6 in p; cv, cp and w to half a unit of their last printed digit (5e-4, that
        // is up to 4.4e-6 of the value).
        EXPECT_NEAR(tpf_p_vt_(&v, &t, &n), s.p, 1e-6 * s.p) << t;
        EXPECT_NEAR(tpf_cv_vt_(&v, &t, &n) * M / 1000.0, s.cv, 5e-4) << t;
        EXPECT_NEAR(tpf_cp_vt_(&v, &t, &n) * M / 1000.0, s.cp, 5e-4) << t;
        EXPECT_NEAR(tpf_w_vt_(&v, &t, &n), s.w, 5e-4) << t;
    }
}

// The HFE fluid's preliminary equation against the pressures tabulated with its conductivity
// correlation (Perkins, Huber and Assael 2022, Table 3): compressed liquid and near-critical gas.
TEST(HelmholtzNovec7000, MeetsThePublishedPressures)
{
    zyr::test::CurrentSystem sys;
    int n = zyr::test::LoadPureFluid(kNovec7000, 3);
    EXPECT_EQ(FluidOf(n)->eos_kind, TPF_KIND_HELM);
    struct S {
        double t, rho, p;  // K, kg/m3, Pa
    } table[] = {{273.0, 1475.0, 1.058e6}, {435.0, 300.0, 2.3261e6}};
    for (const S& s : table) {
        double v = 1.0 / s.rho, t = s.t;
        EXPECT_NEAR(tpf_p_vt_(&v, &t, &n), s.p, 1e-4 * s.p) << t;
    }
}

TEST(HelmholtzCore, EvaluatorsAreDerivativesOfEachOtherForEveryRow)
{
    zyr::test::CurrentSystem sys;
    const auto rows = FilledRows();
    ASSERT_GE(rows.size(), 60u);
    // (evaluator, the one it differentiates, in delta (0) or tau (1)).
    const int pairs[][3] = {{1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 2, 1}, {5, 1, 1},
                            {6, 3, 0}, {7, 4, 1}, {8, 5, 1}, {9, 3, 1}};
    for (const Row& r : rows) {
        RowFluid a(r.coef, r.r_molar, r.index), b(r.coef, r.r_molar, r.index);
        for (const auto& s : kStates) {
            const double d = s[0], t = s[1];
            for (const auto& p : pairs) {
                // Five-point central differences.
                const double h = 1e-4 * (p[2] == 0 ? d : t);
                auto at = [&](double k) {
                    return p[2] == 0 ? kEvaluators[p[1]](r.coef, b.h->work, d + k * h, t)
                                     : kEvaluators[p[1]](r.coef, b.h->work, d, t + k * h);
                };
                const double diff = (8.0 * (at(1) - at(-1)) - (at(2) - at(-2))) / (12.0 * h);
                const double exact = kEvaluators[p[0]](r.coef, a.h->work, d, t);
                const double scale = std::fabs(exact) + std::fabs(at(1)) + 1e-3;
                EXPECT_NEAR(exact, diff, 1e-8 * scale)
                    << "row " << r.index << " " << kNames[p[0]] << " at delta " << d << ", tau " << t;
            }
        }
    }
}

TEST(HelmholtzCore, FastPathEqualsTheGeneralPathForEveryFlaggedRow)
{
    zyr::test::CurrentSystem sys;
    int flagged = 0;
    for (const Row& r : FilledRows()) {
        RowFluid fast(r.coef, r.r_molar, r.index), general(r.coef, r.r_molar, TPF_HELM_FAST_LAST_ROW + 1);
        if (!helm_uses_fast_path(r.coef, fast.h->work)) continue;
        ++flagged;
        EXPECT_FALSE(helm_uses_fast_path(r.coef, general.h->work));
        for (const auto& s : kStates)
            for (int e = 0; e < 10; ++e) {
                const double x = kEvaluators[e](r.coef, fast.h->work, s[0], s[1]);
                const double y = kEvaluators[e](r.coef, general.h->work, s[0], s[1]);
                double scale = 0.0;  // the sum of the term magnitudes bounds the rounding
                for (int i = 0; i < r.coef->npoly; ++i) scale += std::fabs(fast.h->work->terms.values[i]);
                EXPECT_NEAR(x, y, 1e-13 * (scale + std::fabs(x)) * 1e2)
                    << "row " << r.index << " " << kNames[e] << " at " << s[0] << ", " << s[1];
            }
    }
    EXPECT_GE(flagged, 50);
}

TEST(HelmholtzCore, ZeroExponentsStayFiniteAtZeroDensity)
{
    zyr::test::CurrentSystem sys;
    // Code-35794 rows hold terms with d = 0; the ideal-gas limit evaluates at delta = 0.
    for (const Row& r : FilledRows()) {
        bool has_d0 = false;
        for (int i = 0; i < r.coef->npoly; ++i) has_d0 = has_d0 || r.coef->d[i] == 0.0;
        if (!has_d0) continue;
        RowFluid general(r.coef, r.r_molar, TPF_HELM_FAST_LAST_ROW + 1);
        const double tau = 1.3;
        // At delta = 0 only the d = 0 terms remain; their sum is the limit of small densities.
        double want = 0.0, scale = 0.0;
        for (int i = 0; i < r.coef->npoly; ++i)
            if (r.coef->d[i] == 0.0) {
                const double term = r.coef->n[i] * std::pow(tau, r.coef->t[i]);
                want += term;
                scale += std::fabs(term);
            }
        for (int j = 0; j < r.coef->ngauss; ++j)
            if (r.coef->gd[j] == 0.0) {
                const tpf_helm_coef* c = r.coef;
                const double term = c->gn[j] * std::pow(tau, c->gt[j]) *
                                    std::exp(-c->geta[j] * std::pow(-c->geps[j], c->gmd[j]) -
                                             c->gbeta[j] * std::pow(tau - c->ggam[j], c->gmt[j]));
                want += term;
                scale += std::fabs(term);
            }
        const double got = helm_ar(r.coef, general.h->work, 0.0, tau);
        EXPECT_TRUE(std::isfinite(got)) << "row " << r.index;
        EXPECT_NEAR(got, want, 1e-14 * scale + 1e-300) << "row " << r.index;
        EXPECT_NEAR(got, helm_ar(r.coef, general.h->work, 1e-13, tau), 1e-11 * scale) << "row " << r.index;
        EXPECT_TRUE(std::isfinite(helm_ar_t(r.coef, general.h->work, 0.0, tau))) << "row " << r.index;
        EXPECT_TRUE(std::isfinite(helm_ar_tt(r.coef, general.h->work, 0.0, tau))) << "row " << r.index;
    }
}

TEST(HelmholtzCore, CachesServeRepeatsAndRefreshOnlyWhatChanged)
{
    zyr::test::CurrentSystem sys;
    double v[6];
    tpf_helm_coef* water = tpf_helm_coef_get(11, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    ASSERT_NE(water, nullptr);
    ASSERT_GT(water->ngauss, 0);
    RowFluid a(water, v[4], 11);
    tpf_helm_work* w = a.h->work;
    const double first = helm_ar_dd(water, w, 1.1, 1.4);
    // A repeat comes from the result cache: spoiled term caches are not read.
    w->terms.values[0] = NAN;
    w->gterms.values[0] = NAN;
    EXPECT_EQ(helm_ar_dd(water, w, 1.1, 1.4), first);
    w->terms.last_tau = w->gterms.last_tau = -1.0;  // the spoiled values are recomputed
    // Same delta, new tau: the delta caches stay as they are, the tau side is refreshed.
    const std::vector<double> d1(w->dlog_d1.values, w->dlog_d1.values + water->npoly);
    const std::vector<double> gd1(w->g_d1.values, w->g_d1.values + water->ngauss);
    w->dlog_d1.values[water->npoly - 1] = 12345.0;  // a marker the refresh would overwrite
    helm_ar_dd(water, w, 1.1, 1.5);
    EXPECT_EQ(w->dlog_d1.values[water->npoly - 1], 12345.0);
    EXPECT_EQ(std::vector<double>(w->g_d1.values, w->g_d1.values + water->ngauss), gd1);
    EXPECT_EQ(w->terms.last_tau, 1.5);
    EXPECT_EQ(w->tau_pow.last_tau, 1.5);
    w->dlog_d1.values[water->npoly - 1] = d1.back();
    // Against a fresh work memory the cached path gives the same values (a new tau, the
    // delta caches kept).
    RowFluid fresh(water, v[4], 11);
    for (int e = 0; e < 10; ++e)
        EXPECT_EQ(kEvaluators[e](water, w, 1.1, 1.6), kEvaluators[e](water, fresh.h->work, 1.1, 1.6)) << kNames[e];

    // A row without Gaussian terms ignores whatever its Gaussian caches hold.
    tpf_helm_coef* r134a = tpf_helm_coef_get(3, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    ASSERT_EQ(r134a->ngauss, 0);
    RowFluid b(r134a, v[4], 3), c(r134a, v[4], 3);
    for (tpf_cache* k : {&b.h->work->gterms, &b.h->work->g_d1, &b.h->work->g_d2, &b.h->work->g_t1, &b.h->work->g_t2})
        for (int j = 0; j < TPF_HELM_MAX_GAUSS; ++j) k->values[j] = 1e300;
    for (int e = 0; e < 10; ++e)
        EXPECT_EQ(kEvaluators[e](r134a, b.h->work, 0.8, 1.2), kEvaluators[e](r134a, c.h->work, 0.8, 1.2)) << kNames[e];
}

TEST(HelmholtzCore, RowsThatDoNotFitAreRefusedByName)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    std::vector<double> row(zyr::properties::tables::kHelmTable[3], zyr::properties::tables::kHelmTable[3] + 295);
    auto* c = static_cast<tpf_helm_coef*>(std::calloc(1, sizeof(tpf_helm_coef)));
    struct Case {
        double npoly, ngauss;
        int want;
    } cases[] = {{21, 0, 0}, {51, 0, 2}, {10, 11, 2}, {50, 10, 2}, {50, 8, 0}, {-1, 0, 2}};
    for (const Case& k : cases) {
        row[12] = k.npoly;
        row[13] = k.ngauss;
        zyr::test::Captured().clear();
        EXPECT_EQ(tpf_helm_coef_fill(c, row.data(), 295, 7), k.want) << k.npoly << " " << k.ngauss;
        if (k.want == 2) {
            ASSERT_EQ(zyr::test::Captured().size(), 1u);
            EXPECT_NE(zyr::test::Captured()[0].text.find("row 7"), std::string::npos);
        }
    }
    std::free(c);
    // The empty row of the table (the last one) is refused, and so is a row outside it.
    double v[6];
    EXPECT_EQ(tpf_helm_coef_get(TPF_HELM_ROWS - 1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), nullptr);
    EXPECT_EQ(tpf_helm_coef_get(TPF_HELM_ROWS, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), nullptr);
}

TEST(HelmholtzCore, PropertyFunctionsSatisfyTheMaxwellRelationsForEveryRow)
{
    zyr::test::CurrentSystem sys;
    for (const Row& r : FilledRows()) {
        RowFluid f(r.coef, r.r_molar, r.index);
        tpf_helm_fluid* h = f.h;
        const double rhoc = r.coef->rhored * r.coef->M, tc = r.coef->Tred;
        const double states[][2] = {{0.1 * rhoc, 1.1 * tc}, {1.5 * rhoc, 1.4 * tc}, {2.5 * rhoc, 0.8 * tc}};
        for (const auto& s : states) {
            const double rho = s[0], t = s[1], hr = 1e-4 * rho, ht = 1e-4 * t, R = h->r_gas;
            auto d5 = [](auto g, double x, double e) {
                return (8.0 * (g(x + e) - g(x - e)) - (g(x + 2 * e) - g(x - 2 * e))) / (12.0 * e);
            };
            auto near = [&](double a, double b, double scale, const char* what) {
                EXPECT_NEAR(a, b, 1e-8 * (std::fabs(a) + scale))
                    << "row " << r.index << " " << what << " at " << rho << ", " << t;
            };
            const double p = tpf_helm_p(h, rho, t), dpdt = tpf_helm_dpdt(h, rho, t);
            // (ds/dv)_T = (dp/dT)_v, with the ideal part -R ln rho of s.
            near(d5([&](double x) { return tpf_helm_sres(h, x, t); }, rho, hr), -dpdt / (rho * rho) + R / rho, R / rho,
                 "Maxwell");
            near(tpf_helm_dpdv(h, rho, t), -rho * rho * d5([&](double x) { return tpf_helm_p(h, x, t); }, rho, hr),
                 rho * R * t * rho, "dp/dv");
            near(tpf_helm_d2pdv2(h, rho, t), -rho * rho * d5([&](double x) { return tpf_helm_dpdv(h, x, t); }, rho, hr),
                 rho * rho * rho * R * t * rho, "d2p/dv2");
            near(dpdt, d5([&](double x) { return tpf_helm_p(h, rho, x); }, t, ht), rho * R, "dp/dT");
            near(tpf_helm_dudv(h, rho, t), -rho * rho * d5([&](double x) { return tpf_helm_ures(h, x, t); }, rho, hr),
                 std::fabs(p), "du/dv");
            near(tpf_helm_dudv(h, rho, t), t * dpdt - p, std::fabs(p) + rho * R * t, "du/dv = T dp/dT - p");
            near(tpf_helm_cvres(h, rho, t), d5([&](double x) { return tpf_helm_ures(h, rho, x); }, t, ht), R, "cv");
            near(tpf_helm_hres(h, rho, t), tpf_helm_ures(h, rho, t) + p / rho, R * t, "u_res + p/rho");
            near(tpf_helm_pdv(h, rho, t), -R * t * std::log(rho) - tpf_helm_a(h, rho, t), R * t, "pdv");
            near(-rho * rho * d5([&](double x) { return tpf_helm_pdv(h, x, t); }, rho, hr), p, rho * R * t, "d pdv/dv");
        }
    }
}

TEST(HelmholtzWater, ReferenceRowLiesJustAboveTheIapws95Zero)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = FluidOf(zyr::test::LoadPureFluid(kWater, 3));
    tpf_helm_fluid* h = static_cast<tpf_helm_fluid*>(f->helm_model);
    // IAPWS-95 puts u = 0 and s = 0 at the saturated liquid of the triple point.
    const double ttp = 273.16;
    double rv = 0, rl = 0, psat = 0;
    tpf_helm_sat_t_rho(f, ttp, &rv, &rl, &psat);
    const double u_tp = tpf_u0(f, ttp) + tpf_helm_ures(h, rl, ttp);
    const double s_tp = tpf_s0(f, rl, ttp) + tpf_helm_sres(h, rl, ttp);
    // The database's reference row of water: vapour at 20 degC and 1000 Pa.
    const double t = 293.15, p = 1000.0;
    int phase = -1, crossed = 0;
    const double v = tpf_helm_v_pt(f, p, t, -9999999.0, &phase, &crossed);
    const double h_iapws = tpf_u0(f, t) + tpf_helm_ures(h, 1.0 / v, t) + p * v - u_tp;
    const double s_iapws = tpf_s0(f, 1.0 / v, t) + tpf_helm_sres(h, 1.0 / v, t) - s_tp;
    EXPECT_NEAR(2538199.57583 - h_iapws, 27.084, 0.005);
    EXPECT_NEAR(9060.47089882 - s_iapws, 0.0911, 1e-4);
}
