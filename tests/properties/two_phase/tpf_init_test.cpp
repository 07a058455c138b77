// Initialisation of mixture fluids: user mixtures of three to five constituents set up and answer
// p, h, s and cp over their range; the two-phase model parameters of a mixture come from its own
// saturation curves and molar mass; a second set-up in the same process starts clean.
#include "properties/two_phase/tpf_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_ecs_transport.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/mixture_equilibrium.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr double kR = 8.314462618;  // J/(mol K), CODATA 2018
constexpr int kUserMixture = 1521;

// Published molar masses, g/mol (the refrigerants' standard data; CH4 and C2H6 from IUPAC atomic
// weights).
double PublishedMolarMass(int index)
{
    switch (index) {
    case 9: return 52.024;   // R32
    case 11: return 120.02;  // R125
    case 12: return 102.03;  // R134a
    case 14: return 84.04;   // R143a
    case 15: return 66.051;  // R152a
    case 20: return 114.04;  // R1234yf
    case 28: return 16.043;  // CH4
    case 47: return 30.069;  // C2H6
    default: return 0.0;
    }
}

int Load(int code, const std::vector<int>& idx, const std::vector<double>& w)
{
    int n = 0;
    EXPECT_EQ(tpf_load_fluid(code, 6, static_cast<int>(idx.size()), idx.data(), w.data(), 1, 1, &n), 0);
    return n;
}

tpf_fluid* FluidOf(int n) { return tpf_get_fluid(InitGlobalTPF_SYSTEM(), n); }

double VolumeAt(double p, double t, int n)
{
    int phase = -1, crossed = 0;
    return tpf_v_pt_(&p, &t, &phase, &crossed, &n);
}

}  // namespace

TEST(MixtureInit, UserMixturesOfThreeToFiveConstituents)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        std::vector<int> idx;
        std::vector<double> w;
    };
    const Case cases[] = {
        {{9, 11, 20}, {0.3, 0.3, 0.4}},
        {{9, 11, 12, 20}, {0.25, 0.25, 0.25, 0.25}},
        {{9, 11, 12, 14, 15}, {0.2, 0.2, 0.2, 0.2, 0.2}},
    };
    for (const Case& c : cases) {
        const int k = static_cast<int>(c.idx.size());
        int n = Load(kUserMixture, c.idx, c.w);
        tpf_fluid* m = FluidOf(n);
        ASSERT_NE(m->mix_model, nullptr) << k;
        EXPECT_EQ(m->eos_kind, TPF_KIND_MIX);
        EXPECT_EQ(m->n_comp, k);
        // Mole fractions and gas constant from the published molar masses.
        double sum = 0.0, molar = 0.0;
        for (int i = 0; i < k; ++i) sum += c.w[i] / PublishedMolarMass(c.idx[i]);
        for (int i = 0; i < k; ++i) {
            const double x = c.w[i] / PublishedMolarMass(c.idx[i]) / sum;
            EXPECT_NEAR(m->x[i], x, 2e-4 * x) << k << " " << i;
            molar += x * PublishedMolarMass(c.idx[i]);
        }
        const double r_s = 1000.0 * kR / molar;
        EXPECT_NEAR(m->r_specific / r_s, 1.0, 2e-4) << k;
        // The dilute gas is ideal.
        double v = 1e6, t = 300.0;
        EXPECT_NEAR(tpf_p_vt_(&v, &t, &n) * v / (r_s * t), 1.0, 2e-4) << k;
        // Compressed liquid, gas beyond the dew line, supercritical fluid.
        double tl = 250.0, tg = 300.0, x0 = 0.0, x1 = 1.0, rv = 0, rl = 0, pb = 0, pd = 0;
        tpf_sat_tx_rho_(&tl, &x0, &rv, &rl, &pb, &n);
        tpf_sat_tx_rho_(&tg, &x1, &rv, &rl, &pd, &n);
        double pc = 0, vc = 0, tc = 0;
        tpf_crit_sat_(&pc, &vc, &tc, &n);
        const double states[][2] = {{2.0 * pb, tl}, {0.5 * pd, tg}, {1.3 * pc, tc + 25.0}};
        for (const auto& s : states) {
            const double p = s[0];
            double tt = s[1];
            double vv = VolumeAt(p, tt, n);
            EXPECT_NEAR(tpf_p_vt_(&vv, &tt, &n) / p, 1.0, 1e-9) << k << " " << tt;
            const double cp = tpf_cp_vt_(&vv, &tt, &n), cv = tpf_cv_vt_(&vv, &tt, &n);
            EXPECT_GT(cv, 0.0);
            EXPECT_GT(cp, cv);
            // Along the isobar: dh/dT = cp and ds/dT = cp/T.
            const double dt = 1e-3;
            double t_up = tt + dt, t_dn = tt - dt;
            double v_up = VolumeAt(p, t_up, n), v_dn = VolumeAt(p, t_dn, n);
            const double dh = (tpf_h_vt_(&v_up, &t_up, &n) - tpf_h_vt_(&v_dn, &t_dn, &n)) / (2.0 * dt);
            const double ds = (tpf_s_vt_(&v_up, &t_up, &n) - tpf_s_vt_(&v_dn, &t_dn, &n)) / (2.0 * dt);
            EXPECT_NEAR(dh / cp, 1.0, 1e-5) << k << " " << tt;
            EXPECT_NEAR(ds * tt / cp, 1.0, 1e-5) << k << " " << tt;
        }
    }
}

// The parameter defaults of a mixture are computed whatever the database holds for its code:
// R410A as a mixture against R410A as its pseudo-pure equation. The coefficient sets follow the
// dew temperature at 101325 Pa, found here from the fugacities: above 180 K for R410A, below for
// a methane-ethane mixture.
TEST(MixtureInit, ParameterDefaultsFromTheMixturesOwnCurves)
{
    zyr::test::CurrentSystem sys;
    int count = 0, idx[5];
    double w[5];
    tpf_predefined_mixture(25, &count, idx, w);
    const int n = Load(25, std::vector<int>(idx, idx + count), std::vector<double>(w, w + count));
    int pure = 0;
    ASSERT_EQ(tpf_load_fluid(25, tpf_default_eos(25), 1, idx, w, 1, 1, &pure), 0);
    const tpf_fluid* m = FluidOf(n);
    const tpf_fluid* p = FluidOf(pure);
    ASSERT_EQ(p->eos_kind, TPF_KIND_HELM);
    const double molar = 72.585;  // R410A, g/mol
    EXPECT_NEAR(m->tp_p3, 0.435 * std::pow(molar / 2.01594, 0.27), 1e-4);
    EXPECT_NEAR(m->tp_p4, 0.789 * std::pow(molar / 2.01594, 0.11), 1e-4);
    EXPECT_NE(m->tp_p3, p->tp_p3);
    EXPECT_EQ(m->tp_p1, 20000.0);
    EXPECT_GT(m->tp_p2, 0.0);
    struct Case {
        std::vector<int> idx;
        std::vector<double> w;
    };
    for (const Case& c : {Case{{9, 11}, {0.5, 0.5}}, Case{{28, 47}, {0.7, 0.3}}}) {
        const int k = Load(kUserMixture, c.idx, c.w);
        tpf_fluid* f = FluidOf(k);
        ASSERT_NE(f->mix_model, nullptr);
        // Dew temperature at 101325 Pa by bisection on the dew pressure.
        double lo = 100.0, hi = 260.0;
        for (int it = 0; it < 40; ++it) {
            const double mid = 0.5 * (lo + hi);
            (zyr::test::EquilibriumAtT(f, mid, false).p < 101325.0 ? lo : hi) = mid;
        }
        const bool warm = lo > 180.0;
        EXPECT_EQ(f->tp_c1a, warm ? 0.8 : 0.7) << lo;
        EXPECT_EQ(f->tp_c1b, warm ? 0.1 : 0.13) << lo;
        EXPECT_EQ(f->tp_c1c, warm ? 0.76 : 0.48) << lo;
        EXPECT_EQ(f->tp_c2a, warm ? 0.8 : 0.7) << lo;
        EXPECT_EQ(f->tp_c2b, warm ? 0.13 : 0.18) << lo;
        EXPECT_EQ(f->tp_c2c, warm ? 0.66 : 0.38) << lo;
    }
}

// Two runs in one process: the second set-up of the same mixture starts from empty spline tables
// and gives the same curves (the sanitizer build checks that nothing leaks).
TEST(MixtureInit, SecondSetUpInTheSameProcessStartsClean)
{
    int splines[2] = {0, 0};
    double bubble[2] = {0.0, 0.0};
    for (int run = 0; run < 2; ++run) {
        zyr::test::CurrentSystem sys;
        EXPECT_EQ(GetNdSplineCount(), 0) << run;
        EXPECT_EQ(GetCubicSplineCount(), 0) << run;
        int n = Load(kUserMixture, {9, 11, 20}, {0.3, 0.3, 0.4});
        splines[run] = GetNdSplineCount();
        double t = 273.15, x = 0.0, rv = 0, rl = 0;
        tpf_sat_tx_rho_(&t, &x, &rv, &rl, &bubble[run], &n);
    }
    EXPECT_GT(splines[0], 0);
    EXPECT_EQ(splines[1], splines[0]);
    EXPECT_EQ(bubble[1], bubble[0]);
}

// The limits of a mixture are the narrowest of its constituents' in T and p; the maximum density
// is the mole-fraction weighted bound of the constituents relative to their reducing densities, at
// the mixture's reducing density (sum x_i rho_max,i / rho_red,i times rho_red(x), every reducing
// density here the constituent's critical one of its own equation, combined by the mixture's
// reducing rule); the mixture's own ECS transport record receives them.
TEST(MixtureInit, LimitsFromTheConstituents)
{
    zyr::test::CurrentSystem sys;
    const int n = Load(kUserMixture, {9, 11, 20}, {0.3, 0.3, 0.4});
    tpf_fluid* m = FluidOf(n);
    double t_min = 0.0, t_max = 1e9, p_max = 1e99, reduced = 0.0;
    for (int i = 0; i < m->n_comp; ++i) {
        const tpf_fluid* c = m->comp[i];
        t_min = std::max(t_min, c->t_min);
        t_max = std::min(t_max, c->t_max);
        p_max = std::min(p_max, c->p_max);
        reduced += m->x[i] * c->rho_max / static_cast<const tpf_helm_fluid*>(c->helm_model)->coef->rhored;
    }
    const double rho_max = reduced / tpf_mix_vred(m, m->x);
    const bool own_record = m->ecs_transport == nullptr;
    if (own_record) m->ecs_transport = tpf_ecs_transport_new();
    tpf_mix_limits(m);
    EXPECT_EQ(m->t_min, t_min);
    EXPECT_EQ(m->t_max, t_max);
    EXPECT_EQ(m->p_max, p_max);
    EXPECT_NEAR(m->rho_max, rho_max, 1e-12 * rho_max);
    const auto* e = static_cast<const tpf_ecs_transport*>(m->ecs_transport);
    EXPECT_EQ(e->p_max, m->p_max);
    EXPECT_EQ(e->t_min, m->t_min);
    EXPECT_EQ(e->t_max, m->t_max);
    EXPECT_EQ(e->rho_max, m->rho_max);
    if (own_record) {
        tpf_ecs_transport_free(static_cast<tpf_ecs_transport*>(m->ecs_transport));
        m->ecs_transport = nullptr;
    }
}

// A mixture's density bound lies above its own liquid over its whole range: every predefined
// blend and a CO2-rich user mixture, against the bubble-point liquid found from the fugacities
// and the liquid compressed to twice the bubble pressure. The least of the constituents' mass
// densities was the bound: R455A's was CO2's 1237.4 kg/m3, below its own liquid up to 237.1 K,
// and R507A's, R404A's, R407C's and R454C's lay below theirs up to 199.8, 196.3, 188.8 and
// 139.3 K. A pure composition keeps its constituent's bound (tpf_mix_rho_max_estimate).
TEST(MixtureInit, DensityBoundLiesAboveTheMixturesOwnLiquid)
{
    zyr::test::CurrentSystem sys;
    std::vector<int> fluids;
    for (const int code : {802, 476, 24, 23, 25, 26, 548, 552}) {
        int count = 0, idx[5];
        double w[5];
        tpf_predefined_mixture(code, &count, idx, w);
        fluids.push_back(Load(code, std::vector<int>(idx, idx + count), std::vector<double>(w, w + count)));
    }
    fluids.push_back(Load(kUserMixture, {4, 9}, {0.4, 0.6}));  // CO2 and R32
    int checked = 0;
    for (const int n : fluids) {
        tpf_fluid* m = FluidOf(n);
        const double bound = m->rho_max * m->molar_mass;
        const tpf_satdata* sd = static_cast<const tpf_mix_model*>(m->mix_model)->satdata;
        for (int k = 0; k <= 20; ++k) {
            const double t = m->t_min + 0.5 + k * (0.9 * sd->t_top - m->t_min - 0.5) / 20.0;
            const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(m, t, true);
            if (!bubble.converged) continue;
            ++checked;
            EXPECT_LT(bubble.rho_feed, bound) << m->name << " at " << t << " K";
            const double v = VolumeAt(2.0 * bubble.p, t, n);
            EXPECT_GT(1.0 / v, 0.999 * bubble.rho_feed) << m->name << " at " << t << " K";
            EXPECT_LT(1.0 / v, bound) << m->name << " at " << t << " K";
        }
    }
    EXPECT_GT(checked, 120);
}
