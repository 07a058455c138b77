// The multi-fluid mixture model: published check values of alpha^r, the reducing functions and
// mixture sums against central differences, the identities of pure and swapped compositions,
// the departure functions and their caches, and the set-up's refusals.
#include "properties/two_phase/tpf_mixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

namespace tables = zyr::properties::tables;

constexpr int kR32 = 9, kR125 = 11, kR134a = 12, kH2O2 = 6, kOH2 = 40, kR1234yf = 20, kR1234ze = 21, kR227ea = 45,
              kUserMixture = 1521;

tpf_fluid* FluidOf(int n) { return tpf_get_fluid(InitGlobalTPF_SYSTEM(), n); }

// Loads a user mixture of the given constituents and mass fractions; 0 when it fails.
int LoadMixture(const std::vector<int>& indices, const std::vector<double>& w)
{
    int entry = 0;
    const int st =
        tpf_load_fluid(kUserMixture, 6, static_cast<int>(indices.size()), indices.data(), w.data(), 1, 1, &entry);
    return st == 0 ? entry : 0;
}

// A user mixture with the given mole fractions (the mass fractions are formed from the
// constituents' molar masses).
tpf_fluid* MixtureWithMoleFractions(const std::vector<int>& indices, const std::vector<double>& x)
{
    const int first = LoadMixture(indices, std::vector<double>(indices.size(), 1.0 / indices.size()));
    if (!first) return nullptr;
    tpf_fluid* f = FluidOf(first);
    std::vector<double> w(x.size());
    for (size_t i = 0; i < x.size(); ++i) w[i] = x[i] * f->comp[i]->molar_mass;
    const int n = LoadMixture(indices, w);
    return n ? FluidOf(n) : nullptr;
}

const tpf_mix_model* Model(const tpf_fluid* f) { return static_cast<const tpf_mix_model*>(f->mix_model); }

double PureAlphar(tpf_fluid* c, double delta, double tau)
{
    auto* h = static_cast<tpf_helm_fluid*>(c->helm_model);
    return helm_ar(h->coef, h->work, delta, tau);
}

}  // namespace

// Bell (2022), Table XI, and Bell (2023), Table XIII: alpha^r at z1 = 0.4.
TEST(TpfMixture, PublishedResidualHelmholtzValues)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        int a, b;
        double t, rho_molar, alphar;
    };
    const Case cases[] = {
        {kR134a, kR1234ze, 472.0, 3639.0, -0.46245130334193},  {kR32, kR1234yf, 445.0, 4149.0, -0.47311064743911},
        {kR32, kR1234ze, 451.0, 4242.0, -0.48576186760231},    {kR125, kR1234yf, 445.0, 3513.0, -0.46576307479447},
        {kR1234ze, kR227ea, 470.0, 3023.0, -0.45378834770736},
    };
    for (const Case& c : cases) {
        tpf_fluid* f = MixtureWithMoleFractions({c.a, c.b}, {0.4, 0.6});
        ASSERT_NE(f, nullptr) << c.a << "+" << c.b;
        EXPECT_NEAR(f->x[0], 0.4, 1e-14);
        const double rho = c.rho_molar * f->molar_mass_kg;
        EXPECT_NEAR(tpf_alphar(f, rho, c.t), c.alphar, 1e-9) << c.a << "+" << c.b;
    }
}

TEST(TpfMixture, ReducingFunctionsAndTheirDerivatives)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR125, kR134a, kR1234yf}, {0.2, 0.3, 0.4, 0.1});
    ASSERT_NE(f, nullptr);
    const int n = f->n_comp;
    const double x[4] = {0.2, 0.3, 0.4, 0.1};
    double dt[5], dv[5], drho[5];
    tpf_mat5 ht, hr;
    tpf_mix_dtred_dx(f, x, dt);
    tpf_mix_dvred_dx(f, x, dv);
    tpf_mix_drhored_dx(f, x, drho);
    tpf_mix_hess_tred(f, x, ht);
    tpf_mix_hess_rhored(f, x, hr);
    auto rho_r = [&](const double* y) { return 1.0 / tpf_mix_vred(f, y); };
    const double h = 1e-5;
    for (int i = 0; i < n; ++i) {
        double xp[4], xm[4];
        for (int k = 0; k < 4; ++k) xp[k] = xm[k] = x[k];
        xp[i] += h;
        xm[i] -= h;
        const double tr = tpf_mix_tred(f, x);
        EXPECT_NEAR(dt[i], (tpf_mix_tred(f, xp) - tpf_mix_tred(f, xm)) / (2 * h), 1e-7 * tr) << i;
        EXPECT_NEAR(dv[i], (tpf_mix_vred(f, xp) - tpf_mix_vred(f, xm)) / (2 * h), 1e-7 * tpf_mix_vred(f, x)) << i;
        EXPECT_NEAR(drho[i], (rho_r(xp) - rho_r(xm)) / (2 * h), 1e-7 * rho_r(x)) << i;
        double dtp[5], dtm[5], drp[5], drm[5];
        tpf_mix_dtred_dx(f, xp, dtp);
        tpf_mix_dtred_dx(f, xm, dtm);
        tpf_mix_drhored_dx(f, xp, drp);
        tpf_mix_drhored_dx(f, xm, drm);
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(ht[j][i], (dtp[j] - dtm[j]) / (2 * h), 1e-6 * tr) << i << "," << j;
            EXPECT_NEAR(hr[j][i], (drp[j] - drm[j]) / (2 * h), 1e-6 * rho_r(x)) << i << "," << j;
        }
    }
}

TEST(TpfMixture, PureAndSwappedCompositions)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* ab = MixtureWithMoleFractions({kR32, kR1234yf}, {0.3, 0.7});
    tpf_fluid* ba = MixtureWithMoleFractions({kR1234yf, kR32}, {0.7, 0.3});
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ba, nullptr);
    // The table holds one orientation of the pair: the other fluid sees the inverse betas.
    EXPECT_DOUBLE_EQ(Model(ab)->beta_t[0][1], 1.0 / Model(ba)->beta_t[0][1]);
    EXPECT_NEAR(Model(ab)->t_red_x, Model(ba)->t_red_x, 1e-12 * Model(ab)->t_red_x);
    EXPECT_NEAR(Model(ab)->rho_red_x, Model(ba)->rho_red_x, 1e-12 * Model(ab)->rho_red_x);
    EXPECT_NEAR(tpf_alphar(ab, 500.0, 320.0), tpf_alphar(ba, 500.0, 320.0), 1e-13);

    // x = (1, 0): the reducing values and every residual derivative are those of the pure fluid.
    const double x1[2] = {1.0, 0.0};
    auto* h = static_cast<tpf_helm_fluid*>(ab->comp[0]->helm_model);
    EXPECT_EQ(tpf_mix_tred(ab, x1), h->coef->Tred);
    EXPECT_DOUBLE_EQ(tpf_mix_vred(ab, x1), 1.0 / h->coef->rhored);
    const double d = 1.3, t = 1.1;
    EXPECT_EQ(tpf_mix_alphar(ab, x1, d, t), helm_ar(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_d(ab, x1, d, t), helm_ar_d(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_dd(ab, x1, d, t), helm_ar_dd(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_ddd(ab, x1, d, t), helm_ar_ddd(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_t(ab, x1, d, t), helm_ar_t(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_tt(ab, x1, d, t), helm_ar_tt(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_dt(ab, x1, d, t), helm_ar_dt(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_dtt(ab, x1, d, t), helm_ar_dtt(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_ddt(ab, x1, d, t), helm_ar_ddt(h->coef, h->work, d, t));
    EXPECT_EQ(tpf_mix_alphar_ttt(ab, x1, d, t), helm_ar_ttt(h->coef, h->work, d, t));
}

// With beta = gamma = 1 the reducing temperature is the quadratic mixing rule with the
// geometric-mean cross term.
TEST(TpfMixture, UnitInteractionParametersGiveTheQuadraticRule)
{
    const double tc[2] = {300.0, 400.0};
    tpf_mat5 k = {}, beta = {};
    beta[0][1] = beta[1][0] = 1.0;
    k[0][1] = k[1][0] = 2.0 * std::sqrt(300.0 * 400.0);
    for (double x1 : {0.0, 0.25, 0.6, 1.0}) {
        const double x[2] = {x1, 1.0 - x1};
        const double expected = x1 * x1 * 300.0 + x[1] * x[1] * 400.0 + 2.0 * x1 * x[1] * std::sqrt(300.0 * 400.0);
        EXPECT_NEAR(tpf_mix_reduce(2, tc, k, x, beta), expected, 1e-12) << x1;
    }
}

// Mixture sums against central differences of the sums, at a composition with departure terms.
TEST(TpfMixture, ResidualDerivativesAgainstDifferences)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR1234yf, kR125}, {0.5, 0.3, 0.2});
    ASSERT_NE(f, nullptr);
    ASSERT_GT(Model(f)->departure[0][1]->n_pol + Model(f)->departure[0][1]->n_exp, 0);
    const double* x = f->x;
    using Fn = double (*)(tpf_fluid*, const double*, double, double);
    struct Pair {
        Fn value, deriv;
        bool in_delta;
        const char* name;
    };
    const Pair pairs[] = {
        {tpf_mix_alphar, tpf_mix_alphar_d, true, "d"},        {tpf_mix_alphar_d, tpf_mix_alphar_dd, true, "dd"},
        {tpf_mix_alphar_dd, tpf_mix_alphar_ddd, true, "ddd"}, {tpf_mix_alphar, tpf_mix_alphar_t, false, "t"},
        {tpf_mix_alphar_t, tpf_mix_alphar_tt, false, "tt"},   {tpf_mix_alphar_tt, tpf_mix_alphar_ttt, false, "ttt"},
        {tpf_mix_alphar_d, tpf_mix_alphar_dt, false, "dt"},   {tpf_mix_alphar_dt, tpf_mix_alphar_dtt, false, "dtt"},
        {tpf_mix_alphar_dt, tpf_mix_alphar_ddt, true, "ddt"},
    };
    for (const auto& [d, t] : {std::pair{0.4, 1.3}, std::pair{1.2, 0.95}, std::pair{2.6, 1.5}}) {
        for (const Pair& p : pairs) {
            const double h = 1e-5;
            const double fd = p.in_delta ? (p.value(f, x, d + h, t) - p.value(f, x, d - h, t)) / (2 * h)
                                         : (p.value(f, x, d, t + h) - p.value(f, x, d, t - h)) / (2 * h);
            const double an = p.deriv(f, x, d, t);
            EXPECT_NEAR(an, fd, 1e-7 * (1.0 + std::fabs(an))) << p.name << " at " << d << "," << t;
        }
    }
}

TEST(TpfMixture, DepartureFunctionsAndCaches)
{
    zyr::test::CurrentSystem sys;
    // Index 0 has no terms.
    const tpf_departure* empty = tpf_departure_get(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->n_pol + empty->n_exp, 0);
    tpf_departure_work* w = tpf_dep_work_new();
    EXPECT_EQ(tpf_dep_alpha(empty, w, 1.1, 1.2), 0.0);
    EXPECT_EQ(tpf_dep_alpha_dd(empty, w, 1.1, 1.2), 0.0);
    tpf_dep_work_free(w);
    EXPECT_EQ(tpf_departure_get(3), tpf_departure_get(3));  // one record per index

    // A function of one polynomial term with l = 0, one with l = 2 and one exponential term.
    double row[142] = {};
    row[0] = 2;
    row[1] = 1;
    const double n[3] = {0.7, -0.3, 0.2}, t[3] = {1.5, 2.0, 0.8}, d[3] = {2.0, 3.0, 1.0}, le[3] = {0.0, 2.0, 1.1};
    for (int k = 0; k < 3; ++k) {
        row[2 + k] = n[k];
        row[5 + k] = t[k];
        row[8 + k] = d[k];
        row[11 + k] = le[k];
    }
    row[14] = 0.5;  // eps
    row[15] = 0.4;  // beta
    row[16] = 0.6;  // gamma
    tpf_departure dep;
    tpf_departure_fill(&dep, row);
    auto closed = [&](double de, double ta) {
        return n[0] * de * de * std::pow(ta, 1.5) + n[1] * de * de * de * ta * ta * std::exp(-de * de) +
               n[2] * de * std::pow(ta, 0.8) * std::exp(-1.1 * (de - 0.5) * (de - 0.5) - 0.4 * (de - 0.6));
    };
    w = tpf_dep_work_new();
    const double de = 0.9, ta = 1.3, h = 1e-4;
    EXPECT_NEAR(tpf_dep_alpha(&dep, w, de, ta), closed(de, ta), 1e-15);
    auto cd = [&](auto fn, bool in_delta) {
        return in_delta ? (fn(de + h, ta) - fn(de - h, ta)) / (2 * h) : (fn(de, ta + h) - fn(de, ta - h)) / (2 * h);
    };
    auto a = [&](double x, double y) { return closed(x, y); };
    auto ad = [&](double x, double y) {
        tpf_departure_work* v = tpf_dep_work_new();
        const double r = tpf_dep_alpha_d(&dep, v, x, y);
        tpf_dep_work_free(v);
        return r;
    };
    auto at = [&](double x, double y) {
        tpf_departure_work* v = tpf_dep_work_new();
        const double r = tpf_dep_alpha_t(&dep, v, x, y);
        tpf_dep_work_free(v);
        return r;
    };
    auto add = [&](double x, double y) {
        tpf_departure_work* v = tpf_dep_work_new();
        const double r = tpf_dep_alpha_dd(&dep, v, x, y);
        tpf_dep_work_free(v);
        return r;
    };
    EXPECT_NEAR(tpf_dep_alpha_d(&dep, w, de, ta), cd(a, true), 1e-8);
    EXPECT_NEAR(tpf_dep_alpha_t(&dep, w, de, ta), cd(a, false), 1e-8);
    EXPECT_NEAR(tpf_dep_alpha_dd(&dep, w, de, ta), cd(ad, true), 1e-8);
    EXPECT_NEAR(tpf_dep_alpha_dt(&dep, w, de, ta), cd(ad, false), 1e-8);
    EXPECT_NEAR(tpf_dep_alpha_tt(&dep, w, de, ta), cd(at, false), 1e-8);
    EXPECT_NEAR(tpf_dep_alpha_ttt(&dep, w, de, ta),
                (tpf_dep_alpha_tt(&dep, w, de, ta + h) - tpf_dep_alpha_tt(&dep, w, de, ta - h)) / (2 * h), 1e-7);
    EXPECT_NEAR(tpf_dep_alpha_ddd(&dep, w, de, ta), cd(add, true), 1e-7);
    EXPECT_NEAR(tpf_dep_alpha_ddt(&dep, w, de, ta), cd(add, false), 1e-7);

    // The refresh functions by hand at delta = 0.9: delta^l of the polynomial terms (0 for
    // l = 0), d/delta - 2 eta (delta - eps) - beta of the exponential term; tagged by delta.
    {
        tpf_departure_work* r = tpf_dep_work_new();
        tpf_dep_delta_pow_l(&dep, r, 0.9);
        tpf_dep_exp_factor(&dep, r, 0.9);
        EXPECT_EQ(r->delta_pow_l[0], 0.0);
        EXPECT_NEAR(r->delta_pow_l[1], 0.81, 1e-15);
        EXPECT_NEAR(r->exp_factor[2], 1.0 / 0.9 - 2.0 * 1.1 * 0.4 - 0.4, 1e-15);
        EXPECT_EQ(r->tag_pow_l, 0.9);
        EXPECT_EQ(r->tag_exp_factor, 0.9);
        tpf_dep_delta_pow_l(&dep, r, 1.2);
        EXPECT_NEAR(r->delta_pow_l[1], 1.44, 1e-15);
        tpf_dep_work_free(r);
    }

    // Caches: the same state costs no pass over the terms; a new tau keeps the delta powers.
    tpf_departure_work* c = tpf_dep_work_new();
    const double v1 = tpf_dep_alpha_dd(&dep, c, de, ta);
    const long passes = c->term_passes;
    EXPECT_EQ(tpf_dep_alpha_dd(&dep, c, de, ta), v1);
    tpf_dep_alpha_d(&dep, c, de, ta);
    EXPECT_EQ(c->term_passes, passes);
    const double pow_d0 = c->delta_pow_d[0];
    tpf_dep_alpha(&dep, c, de, 1.4);
    EXPECT_EQ(c->term_passes, passes + 1);
    EXPECT_EQ(c->tag_pow_d, de);
    EXPECT_EQ(c->tag_pow_t, 1.4);
    EXPECT_EQ(c->delta_pow_d[0], pow_d0);
    tpf_dep_work_free(c);
    tpf_dep_work_free(w);
}

TEST(TpfMixture, DepartureWeightAndSharedWork)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR1234yf}, {0.5, 0.5});
    ASSERT_NE(f, nullptr);
    auto* mm = static_cast<tpf_mix_model*>(f->mix_model);
    const double d = 1.1, t = 1.2;
    const double with = tpf_mix_alphar(f, f->x, d, t);
    const double pure = 0.5 * PureAlphar(f->comp[0], d, t) + 0.5 * PureAlphar(f->comp[1], d, t);
    const double dep = tpf_dep_alpha(mm->departure[0][1], mm->pair_work[0][1], d, t);
    EXPECT_NEAR(with, pure + 0.25 * mm->f_pair[0][1] * dep, 1e-15);
    const double saved = mm->f_pair[0][1];
    mm->f_pair[0][1] = 0.0;  // F = 0: the pair contributes nothing
    EXPECT_EQ(tpf_mix_alphar(f, f->x, d, t), pure);
    mm->f_pair[0][1] = saved;

    // Pairs sharing a departure index share one work memory.
    tpf_fluid* g = MixtureWithMoleFractions({kR32, kR1234yf, kR1234ze}, {0.3, 0.3, 0.4});
    ASSERT_NE(g, nullptr);
    const tpf_mix_model* gm = Model(g);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    if (i < j && k < l && gm->departure[i][j] == gm->departure[k][l]) {
                        EXPECT_EQ(gm->pair_work[i][j], gm->pair_work[k][l]);
                    }
}

TEST(TpfMixture, CriticalEstimate)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR134a}, {0.5, 0.5});
    ASSERT_NE(f, nullptr);
    auto* mm = static_cast<tpf_mix_model*>(f->mix_model);
    const double x[2] = {0.5, 0.5};
    // A critical-temperature line P_T(m) = 12 + 8 m: at x = (0.5, 0.5), T_c = mean + P_T(0.5)/4.
    mm->crit_t_coef[0][0][1] = mm->crit_t_coef[0][1][0] = 12.0;
    mm->crit_t_coef[1][0][1] = mm->crit_t_coef[1][1][0] = 8.0;
    double tc = 0.0, rhoc = 0.0;
    tpf_mix_crit_estimate(f, x, &tc, &rhoc);
    EXPECT_NEAR(tc, (f->comp[0]->t_crit + f->comp[1]->t_crit) / 2.0 + 16.0 / 4.0, 1e-12);
    EXPECT_NEAR(rhoc, 1.0 / (0.5 / f->comp[0]->rho_crit + 0.5 / f->comp[1]->rho_crit), 1e-12);
}

// A trace constituent: the estimate tends to the other constituent's own critical point (R32:
// 351.255 K, 8.1500846 mol/dm3 in its equation's row) as the trace vanishes, and a pure
// composition gives that point itself. Before, the estimate fell apart at traces of 5e-12
// (rho_c 4.1e-11 mol/dm3) and 1e-13 (T_c 3.5e-11 K).
TEST(TpfMixture, CriticalEstimateWithATraceConstituent)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR125}, {0.5, 0.5});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->comp[0]->t_crit, 351.255);
    for (const double trace : {1e-6, 1e-9, 5e-12, 1e-13, 1e-200, 1e-320, 0.0}) {
        const double x[2] = {1.0 - trace, trace};
        double tc = 0.0, rhoc = 0.0;
        tpf_mix_crit_estimate(f, x, &tc, &rhoc);
        // The pair terms move the estimate by at most a few hundred kelvin per unit of trace.
        EXPECT_NEAR(tc, 351.255, 1e-9 + 1e3 * trace) << trace;
        EXPECT_NEAR(rhoc, 8.1500846, 1e-9 + 1e2 * trace) << trace;
    }
    // The other end: pure R125 has its own critical point.
    const double pure125[2] = {0.0, 1.0};
    double tc = 0.0, rhoc = 0.0;
    tpf_mix_crit_estimate(f, pure125, &tc, &rhoc);
    EXPECT_EQ(tc, f->comp[1]->t_crit);
    EXPECT_NEAR(rhoc, f->comp[1]->rho_crit, 1e-12 * rhoc);
}

TEST(TpfMixture, SetUpRefusals)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        std::vector<int> indices;
        std::vector<double> w;
        const char* says;
    };
    // A pair absent from the interaction table among fluids with Helmholtz equations.
    int a = -1, b = -1;
    const int helm[] = {kR32, kR125, kR134a, kR1234yf, kR1234ze, kR227ea, 2, 3, 4, 28, 29};
    for (int i : helm)
        for (int j : helm) {
            if (i >= j || a >= 0) continue;
            bool found = false;
            for (const auto& r : tables::tpf_mix_interaction_table)
                if ((r[0] == i && r[1] == j) || (r[0] == j && r[1] == i)) found = true;
            if (!found) a = i, b = j;
        }
    ASSERT_GE(a, 0);
    const Case cases[] = {
        {{kR32, kR125, kR134a, kR1234yf, kR1234ze, kR227ea}, {0.1, 0.1, 0.2, 0.2, 0.2, 0.2}, "6 constituents"},
        {{kR32, kR1234yf}, {1.0, 0.0}, "fewer than two constituents with a positive fraction"},
        {{kR32, kOH2}, {0.5, 0.5}, "OH2 has no Helmholtz-energy equation"},
        {{kR32, kH2O2}, {0.5, 0.5}, "H2O2 has no Helmholtz-energy equation"},  // its only EoS is Peng-Robinson
        {{a, b}, {0.5, 0.5}, "coefficients of binary interaction are not available"},
    };
    for (const Case& c : cases) {
        capture.clear();
        int entry = 0;
        EXPECT_EQ(tpf_load_fluid(kUserMixture, 6, static_cast<int>(c.indices.size()), c.indices.data(), c.w.data(), 1,
                                 1, &entry),
                  2)
            << c.says;
        EXPECT_NE(capture.all().find(c.says), std::string::npos) << capture.all();
    }
    // The missing pair names both constituents and ends with the initialisation error.
    capture.clear();
    int entry = 0;
    const int idx[2] = {a, b};
    const double w[2] = {0.5, 0.5};
    tpf_load_fluid(kUserMixture, 6, 2, idx, w, 1, 1, &entry);
    const std::string text = capture.all(stderr);
    tpf_fluid* f = FluidOf(entry);
    EXPECT_NE(text.find(std::string(f->comp[0]->name) + " and " + f->comp[1]->name), std::string::npos) << text;
    EXPECT_NE(text.find("two-phase flow mixture initialization error."), std::string::npos);
}

// Second composition derivatives of T_r and v_r (fractions as independent variables) against
// second central differences of the reducing functions themselves.
TEST(TpfMixture, SecondDerivativesOfTheReducingFunctionsAgainstDifferences)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR125, kR134a, kR1234yf}, {0.2, 0.3, 0.4, 0.1});
    ASSERT_NE(f, nullptr);
    const int n = f->n_comp;
    const double x[4] = {0.2, 0.3, 0.4, 0.1};
    double d2t[5], d2v[5];
    tpf_mat5 dvxy;
    tpf_mix_d2tred_dx2(f, x, d2t);
    tpf_mix_d2vred_dx2(f, x, d2v);
    tpf_mix_d2vred_dxy(f, x, dvxy);
    const double tr = tpf_mix_tred(f, x), vr = tpf_mix_vred(f, x);
    const double h = 1e-4;
    // Y at x + a e_i + b e_j.
    auto at = [&](double (*y)(const tpf_fluid*, const double*), int i, double a, int j, double b) {
        double z[4] = {x[0], x[1], x[2], x[3]};
        z[i] += a;
        z[j] += b;
        return y(f, z);
    };
    for (int i = 0; i < n; ++i) {
        const double fdt = (at(tpf_mix_tred, i, h, i, 0.0) - 2.0 * tr + at(tpf_mix_tred, i, -h, i, 0.0)) / (h * h);
        const double fdv = (at(tpf_mix_vred, i, h, i, 0.0) - 2.0 * vr + at(tpf_mix_vred, i, -h, i, 0.0)) / (h * h);
        EXPECT_NEAR(d2t[i], fdt, 1e-6 * tr) << i;
        EXPECT_NEAR(d2v[i], fdv, 1e-6 * vr) << i;
        EXPECT_EQ(dvxy[i][i], 0.0) << i;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            const double fd = (at(tpf_mix_vred, i, h, j, h) - at(tpf_mix_vred, i, h, j, -h) -
                               at(tpf_mix_vred, i, -h, j, h) + at(tpf_mix_vred, i, -h, j, -h)) /
                              (4.0 * h * h);
            EXPECT_NEAR(dvxy[i][j], fd, 1e-6 * vr) << i << "," << j;
        }
    }
    // At a pure composition only the constituent's own quadratic term is curved in its fraction:
    // d2T_r/dx_1^2 = 2 T_r,1 and d2v_r/dx_1^2 = 2 v_r,1.
    const double pure[4] = {1.0, 0.0, 0.0, 0.0};
    tpf_mix_d2tred_dx2(f, pure, d2t);
    tpf_mix_d2vred_dx2(f, pure, d2v);
    auto* h0 = static_cast<tpf_helm_fluid*>(f->comp[0]->helm_model);
    EXPECT_NEAR(d2t[0], 2.0 * h0->coef->Tred, 1e-12 * h0->coef->Tred);
    EXPECT_NEAR(d2v[0], 2.0 / h0->coef->rhored, 1e-12 / h0->coef->rhored);
}

// The lowest-temperature and highest-density estimates: a pure composition gives the
// constituent's own limits (the temperature less 5 K above 10 K), and limits that are one common
// multiple of every constituent's reducing value give that multiple of the mixture's.
TEST(TpfMixture, LimitEstimates)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR1234yf, kR125}, {0.5, 0.3, 0.2});
    ASSERT_NE(f, nullptr);
    const int n = f->n_comp;
    for (int i = 0; i < n; ++i) {
        double e[3] = {0.0, 0.0, 0.0};
        e[i] = 1.0;
        const tpf_fluid* c = f->comp[i];
        ASSERT_GT(c->t_min, 10.0);
        EXPECT_NEAR(tpf_mix_t_min_estimate(f, e), c->t_min - 5.0, 1e-12 * c->t_min) << i;
        EXPECT_NEAR(tpf_mix_rho_max_estimate(f, e), c->rho_max, 1e-12 * c->rho_max) << i;
    }
    // The 5 K margin applies only to results above 10 K.
    const double saved_tmin[3] = {f->comp[0]->t_min, f->comp[1]->t_min, f->comp[2]->t_min};
    const double saved_rho[3] = {f->comp[0]->rho_max, f->comp[1]->rho_max, f->comp[2]->rho_max};
    const double e0[3] = {1.0, 0.0, 0.0};
    f->comp[0]->t_min = 8.0;
    EXPECT_NEAR(tpf_mix_t_min_estimate(f, e0), 8.0, 1e-12);
    f->comp[0]->t_min = 12.0;
    EXPECT_NEAR(tpf_mix_t_min_estimate(f, e0), 7.0, 1e-12);
    f->comp[0]->t_min = saved_tmin[0];

    const double x[3] = {0.45, 0.35, 0.2};
    for (int i = 0; i < n; ++i) {
        auto* h = static_cast<tpf_helm_fluid*>(f->comp[i]->helm_model);
        f->comp[i]->t_min = 0.4 * h->coef->Tred;
        f->comp[i]->rho_max = 1.7 * h->coef->rhored;
    }
    EXPECT_NEAR(tpf_mix_t_min_estimate(f, x), 0.4 * tpf_mix_tred(f, x) - 5.0, 1e-12 * tpf_mix_tred(f, x));
    EXPECT_NEAR(tpf_mix_rho_max_estimate(f, x), 1.7 / tpf_mix_vred(f, x), 1e-12 / tpf_mix_vred(f, x));
    for (int i = 0; i < n; ++i) {
        f->comp[i]->t_min = saved_tmin[i];
        f->comp[i]->rho_max = saved_rho[i];
    }
}

// The pseudo-critical point: the constituent's critical point at a pure composition; temperature
// and pressure linear in the fractions; the mass-specific volume (rho times the mean molar mass)
// linear in the fractions.
TEST(TpfMixture, PseudoCriticalPoint)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR1234yf}, {0.5, 0.5});
    ASSERT_NE(f, nullptr);
    double t[2], p[2], rho[2];
    for (int i = 0; i < 2; ++i) {
        const double e[2] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0};
        const double r = tpf_mix_pseudo_crit(f, e, &t[i], &p[i], &rho[i]);
        EXPECT_EQ(r, rho[i]);
        const tpf_fluid* c = f->comp[i];
        EXPECT_NEAR(t[i], c->t_crit, 1e-12 * c->t_crit) << i;
        EXPECT_NEAR(p[i], c->p_crit, 1e-12 * c->p_crit) << i;
        EXPECT_NEAR(rho[i], c->rho_crit, 1e-12 * c->rho_crit) << i;
    }
    ASSERT_NE(f->comp[0]->molar_mass, f->comp[1]->molar_mass);
    const double x[2] = {0.3, 0.7};
    double tx = 0.0, px = 0.0, rx = 0.0;
    EXPECT_EQ(tpf_mix_pseudo_crit(f, x, &tx, &px, &rx), rx);
    EXPECT_NEAR(tx, 0.3 * t[0] + 0.7 * t[1], 1e-12 * tx);
    EXPECT_NEAR(px, 0.3 * p[0] + 0.7 * p[1], 1e-12 * px);
    const double e0[2] = {1.0, 0.0}, e1[2] = {0.0, 1.0};
    const double v0 = 1.0 / (rho[0] * tpf_mix_molar_mass(f, e0)), v1 = 1.0 / (rho[1] * tpf_mix_molar_mass(f, e1));
    const double vx = 1.0 / (rx * tpf_mix_molar_mass(f, x));
    EXPECT_NEAR(vx, 0.3 * v0 + 0.7 * v1, 1e-12 * vx);
}

// Work memories per departure index: the pairs' own, one per index created on first use and
// kept, none outside the table.
TEST(TpfMixture, WorkMemoryPerDepartureIndex)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = MixtureWithMoleFractions({kR32, kR1234yf, kR1234ze}, {0.3, 0.3, 0.4});
    ASSERT_NE(f, nullptr);
    auto* mm = static_cast<tpf_mix_model*>(f->mix_model);
    bool used[TPF_DEPARTURE_ROWS] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            int g = -1;
            for (int k = 0; k < TPF_DEPARTURE_ROWS && g < 0; ++k)
                if (tpf_departure_get(k) == mm->departure[i][j]) g = k;
            ASSERT_GE(g, 0) << i << "," << j;
            used[g] = true;
            EXPECT_EQ(tpf_mix_work_for(g, mm), mm->pair_work[i][j]) << i << "," << j;
        }
    int unused = -1;
    for (int k = 1; k < TPF_DEPARTURE_ROWS && unused < 0; ++k)
        if (!used[k] && tpf_departure_get(k)->n_pol + tpf_departure_get(k)->n_exp > 0) unused = k;
    ASSERT_GE(unused, 0);
    EXPECT_EQ(mm->work_by_departure[unused], nullptr);
    tpf_departure_work* w = tpf_mix_work_for(unused, mm);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(mm->work_by_departure[unused], w);
    EXPECT_EQ(tpf_mix_work_for(unused, mm), w);
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) EXPECT_NE(mm->pair_work[i][j], w);
    // A fresh memory: the first evaluation forms the terms, a repeat at the same state does not.
    const tpf_departure* dep = tpf_departure_get(unused);
    tpf_departure_work* fresh = tpf_dep_work_new();
    EXPECT_EQ(tpf_dep_alpha(dep, w, 1.1, 1.2), tpf_dep_alpha(dep, fresh, 1.1, 1.2));
    tpf_dep_alpha(dep, w, 1.1, 1.2);
    EXPECT_EQ(w->term_passes, 1);
    tpf_dep_work_free(fresh);
    EXPECT_EQ(tpf_mix_work_for(-1, mm), nullptr);
    EXPECT_EQ(tpf_mix_work_for(TPF_DEPARTURE_ROWS, mm), nullptr);
}

// Every departure function of the database at zero density, on fresh work memory and after
// another state: each derivative is the limit of small densities (extrapolated from delta = h,
// 2h, 4h to third order, a second method). The forms that divide by delta gave NaN there.
TEST(TpfMixture, DepartureDerivativesAtZeroDensityAreTheLimit)
{
    zyr::test::CurrentSystem sys;
    using Fn = double (*)(const tpf_departure*, tpf_departure_work*, double, double);
    const Fn fns[10] = {tpf_dep_alpha,    tpf_dep_alpha_d,   tpf_dep_alpha_dd, tpf_dep_alpha_ddd, tpf_dep_alpha_t,
                        tpf_dep_alpha_tt, tpf_dep_alpha_ttt, tpf_dep_alpha_dt, tpf_dep_alpha_dtt, tpf_dep_alpha_ddt};
    const double h = 1e-4;
    int rows = 0;
    for (int index = 1; index < 23; ++index) {
        const tpf_departure* dep = tpf_departure_get(index);
        if (!dep || dep->n_pol + dep->n_exp == 0) continue;
        ++rows;
        for (double tau : {0.6, 1.0, 1.7})
            for (int f = 0; f < 10; ++f) {
                auto at = [&](double delta) {
                    tpf_departure_work* w = tpf_dep_work_new();
                    const double v = fns[f](dep, w, delta, tau);
                    tpf_dep_work_free(w);
                    return v;
                };
                const double limit = 8.0 / 3.0 * at(h) - 2.0 * at(2 * h) + at(4 * h) / 3.0;
                const double fresh = at(0.0);
                tpf_departure_work* w = tpf_dep_work_new();
                for (Fn g : fns) g(dep, w, 0.8, tau);
                const double after = fns[f](dep, w, 0.0, tau);
                tpf_dep_work_free(w);
                ASSERT_TRUE(std::isfinite(limit)) << index << " f" << f;
                EXPECT_NEAR(fresh, limit, 1e-6 * (1.0 + std::fabs(limit))) << index << " tau " << tau << " f" << f;
                EXPECT_EQ(after, fresh) << index << " tau " << tau << " f" << f;
            }
    }
    EXPECT_GE(rows, 21);
}

// At a corner where both fractions of a pair are 0 the mixed second derivatives of the reducing
// functions keep the pair's term. Pairs written with beta = 1 have the term K x_i x_j: the
// mixed derivative is K from both sides, so it is checked against differences of the first
// derivatives in either fraction; for every pair the corner value is the limit along x_i = x_j
// (the library's value at trace fractions of 1e-8). The skipped pair gave 0 (R32/R134a: K_T 733 K).
TEST(TpfMixture, ReducingSecondDerivativesAtACornerKeepTheTracePair)
{
    zyr::test::CurrentSystem sys;
    constexpr int kCH4 = 28, kN2 = 2, kC2H6 = 47;
    const std::vector<std::vector<int>> sets = {
        {kR32, kR125, kR134a}, {kR32, kR1234yf, kR125}, {kCH4, kN2, kC2H6}, {kR134a, kR1234yf, kR1234ze, kR32}};
    using Dx = void (*)(const tpf_fluid*, const double*, double*);
    using Hess = void (*)(const tpf_fluid*, const double*, tpf_mat5);
    const Dx firsts[2] = {tpf_mix_dtred_dx, tpf_mix_dvred_dx};
    const Hess hessians[2] = {tpf_mix_hess_tred, [](const tpf_fluid* f, const double* x, tpf_mat5 out) {
                                  double diag[5];
                                  tpf_mix_d2vred_dxy(f, x, out);
                                  tpf_mix_d2vred_dx2(f, x, diag);
                                  for (int i = 0; i < f->n_comp; ++i) out[i][i] = diag[i];
                              }};
    int beta_one = 0;
    for (const auto& set : sets) {
        tpf_fluid* f = MixtureWithMoleFractions(set, std::vector<double>(set.size(), 1.0 / set.size()));
        ASSERT_NE(f, nullptr) << set[0] << " with " << set.size() << " constituents";
        const int n = f->n_comp;
        const tpf_mix_model* mm = Model(f);
        for (int c = 0; c < n; ++c)
            for (double trace : {0.0, 1e-13}) {
                double x[5] = {};
                for (int k = 0; k < n; ++k) x[k] = k == c ? 1.0 - (n - 1) * trace : trace;
                for (int r = 0; r < 2; ++r) {
                    tpf_mat5 hc;
                    hessians[r](f, x, hc);
                    for (int i = 0; i < n; ++i)
                        for (int j = i + 1; j < n; ++j) {
                            if (i == c || j == c) continue;
                            const double beta = r == 0 ? mm->beta_t[i][j] : mm->beta_v[i][j];
                            const double scale = r == 0 ? mm->t_crit_pair[i][i] : mm->v_crit_pair[i][i];
                            // The limit along x_i = x_j from the library's value off the corner.
                            double y[5];
                            for (int k = 0; k < n; ++k) y[k] = k == c ? 1.0 - (n - 1) * 1e-8 : 1e-8;
                            tpf_mat5 hr;
                            hessians[r](f, y, hr);
                            EXPECT_NEAR(hc[i][j], hr[i][j], 1e-6 * scale)
                                << set[0] << " c" << c << " r" << r << " " << i << j;
                            EXPECT_NEAR(hc[i][i], hr[i][i], 1e-6 * scale)
                                << set[0] << " c" << c << " r" << r << " " << i;
                            if (std::fabs(beta - 1.0) > 1e-15) continue;
                            ++beta_one;
                            // Central differences of the first derivatives in either fraction.
                            for (int s = 0; s < 2; ++s) {
                                const int a = s ? i : j, b = s ? j : i;
                                const double h = 1e-5;
                                double up[5], dn[5], z[5];
                                for (int k = 0; k < n; ++k) z[k] = x[k];
                                z[b] = x[b] + h;
                                firsts[r](f, z, up);
                                z[b] = x[b] - h;
                                firsts[r](f, z, dn);
                                EXPECT_NEAR(hc[a][b], (up[a] - dn[a]) / (2 * h), 1e-7 * scale)
                                    << set[0] << " c" << c << " r" << r << " " << a << b;
                            }
                        }
                }
            }
    }
    EXPECT_GT(beta_one, 0);
}
