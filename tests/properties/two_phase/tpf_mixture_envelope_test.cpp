// The phase envelope: at every traced point the fugacities of feed and incipient phase are
// equal and both phases have the point's pressure; the traced curve runs from dew points at
// low density through the critical region to bubble points. A dew point at pressure against a
// successive-substitution equilibrium of the same equation of state; the refinement's retries
// on an envelope made by hand; near-pure feeds against the pure fluid.
#include "properties/two_phase/tpf_mixture_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/mixture_equilibrium.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// A user mixture by mass fractions.
struct Feed {
    const char* name;
    int n;
    int idx[3];
    double w[3];
};
const Feed kR407C = {"R32/R125/R134a (R407C)", 3, {9, 11, 12}, {0.23, 0.25, 0.52}};
const Feed kAir = {"N2/O2", 2, {2, 3}, {0.767, 0.233, 0.0}};

// The feed loaded on a system of its own, with its spinodals and an empty envelope, all freed
// with the object; ready() is false when a step failed.
class Mixture {
public:
    explicit Mixture(const Feed& f)
    {
        int entry = 0;
        if (tpf_load_fluid(1521, 6, f.n, f.idx, f.w, 1, 1, &entry) != 0) return;
        m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        s = tpf_spinodal_new(3000);
        if (tpf_spinodal_build(m, m->x, s) != 0) return;
        e = tpf_envelope_new(m);
    }
    ~Mixture()
    {
        if (e) tpf_envelope_free(e);
        std::free(e);
        if (s) tpf_spinodal_free(s);
        std::free(s);
    }
    Mixture(const Mixture&) = delete;
    Mixture& operator=(const Mixture&) = delete;
    bool ready() const { return e != nullptr; }

    zyr::test::CurrentSystem sys;
    tpf_fluid* m = nullptr;
    tpf_spinodal* s = nullptr;
    tpf_envelope* e = nullptr;
};

void Check(const Feed& feed)
{
    Mixture mix(feed);
    ASSERT_TRUE(mix.ready());
    tpf_fluid* m = mix.m;
    tpf_spinodal* s = mix.s;
    tpf_envelope* e = mix.e;
    ASSERT_EQ(tpf_envelope_trace(m, s, e), 0);
    ASSERT_GT(e->count, 100);
    int dew = 0, bubble = 0;
    double p_max = 0.0;
    for (int k = 0; k < e->count; ++k) {
        if (k > 0) {
            EXPECT_GT(e->d[k], e->d[k - 1]) << k;
        }
        double xi[5], sum = 0.0;
        for (int i = 0; i < m->n_comp; ++i) sum += xi[i] = e->x[i][k];
        EXPECT_NEAR(sum, 1.0, 1e-9) << k;
        double ff[5], fi[5];
        tpf_mix_fugacity(m, m->x, e->t[k], e->d[k], ff);
        tpf_mix_fugacity(m, xi, e->t[k], e->d_inc[k], fi);
        // Below 1 kPa the liquid's pressure is fixed only to its density's rounding times
        // dp/drho (1e-4 relative at 1e-6 kPa): the extension points there are checked looser.
        const double tol = e->p[k] >= 1.0 ? 1e-8 : 1e-3;
        for (int i = 0; i < m->n_comp; ++i) EXPECT_NEAR(ff[i] / fi[i], 1.0, tol) << k << " " << i;
        EXPECT_NEAR(tpf_mix_p_x(m, m->x, e->d[k], e->t[k]) / e->p[k], 1.0, tol) << k;
        EXPECT_NEAR(tpf_mix_p_x(m, xi, e->d_inc[k], e->t[k]) / e->p[k], 1.0, tol) << k;
        if (e->label_feed[k] == TPF_PHASE_VAPOUR) ++dew;
        if (e->label_feed[k] == TPF_PHASE_LIQUID) ++bubble;
        p_max = std::max(p_max, e->p[k]);
    }
    EXPECT_GT(dew, 20);
    EXPECT_GT(bubble, 20);
    // The feed is the vapour at the low-density end and the liquid at the high-density end.
    EXPECT_EQ(e->label_feed[0], TPF_PHASE_VAPOUR);
    EXPECT_EQ(e->label_feed[e->count - 1], TPF_PHASE_LIQUID);
    EXPECT_GT(p_max, 3000.0);
}

}  // namespace

TEST(MixtureEnvelope, EveryPointIsAnEquilibrium)
{
    for (const Feed& f : {kR407C, kAir}) {
        SCOPED_TRACE(f.name);
        Check(f);
    }
}

// A dew point at pressure (the feed a saturated vapour, the incipient phase a liquid) against the
// dew point at its temperature found by successive substitution on the fugacity coefficients
// from Raoult's law (mixture_equilibrium.h): the same equation of state by another route. The
// point is solved at the first raised pressure (a request below 10 kPa tenfold, else doubled),
// with the full Newton step, until the step is below 1e-6 in every fraction and in T (K): the
// reference's pressure at the point's temperature is the point's pressure to 1e-9, and the
// incipient composition and both densities agree.
TEST(MixtureEnvelope, DewPointAtPressureMatchesSuccessiveSubstitution)
{
    struct Case {
        const Feed* feed;
        double asked;  // kPa
        double p;      // kPa, the pressure solved
    };
    const Case cases[] = {
        {&kR407C, 1.0, 10.0}, {&kR407C, 50.0, 100.0}, {&kR407C, 500.0, 1000.0},
        {&kAir, 50.0, 100.0}, {&kAir, 200.0, 400.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feed->name << " at " << c.p << " kPa");
        Mixture mix(*c.feed);
        ASSERT_TRUE(mix.ready());
        tpf_fluid* m = mix.m;
        tpf_envelope* e = mix.e;
        ASSERT_EQ(tpf_envelope_point_at_pressure(m, mix.s, c.asked, 0, e), 0);
        ASSERT_EQ(e->count, 1);
        EXPECT_NEAR(e->p[0], c.p, 1e-12 * c.p);
        EXPECT_EQ(e->label_feed[0], TPF_PHASE_VAPOUR);
        EXPECT_EQ(e->label_inc[0], TPF_PHASE_LIQUID);
        const zyr::test::PhasePoint ref = zyr::test::EquilibriumAtT(m, e->t[0], false);
        ASSERT_TRUE(ref.converged);
        EXPECT_NEAR(ref.p / 1000.0 / e->p[0], 1.0, 1e-9);
        double x[5];
        for (int i = 0; i < m->n_comp; ++i) {
            x[i] = e->x[i][0];
            EXPECT_NEAR(x[i], ref.y[i], 1e-9) << i;
        }
        EXPECT_NEAR(e->d[0] * zyr::test::MolarMass(m, m->x) / ref.rho_feed, 1.0, 1e-8);
        EXPECT_NEAR(e->d_inc[0] * zyr::test::MolarMass(m, x) / ref.rho_incipient, 1.0, 1e-8);
    }
}

// The refinement on an envelope made by hand, with a point solver that fails and records what
// it was asked. A pair 1 K and 1 mol/L apart: the first insertion is asked at the middle (2 / |dT|
// capped at 0.5), the first retry (l = 1) lies at D(e) - 2 (D(e) - D(e-1)), below the band, and
// ends the retries; later trials (l = 3 lies at 1.333 inside the band) are never asked. A pair
// 40 K apart: the insertion at D(e-1) + 0.05, then the retries at 1.95 and 1.975, and the third
// (1.9833) lies above 0.99 times the larger density and ends them. A pair below the start
// temperature is left as it is.
TEST(MixtureEnvelope, RefinementRetriesEndAtTheFirstTrialOutsideTheBand)
{
    struct Call {
        int column;
        double d;
        int direction;
    };
    struct Case {
        const char* name;
        double t0;
        std::vector<double> d, t;
        std::vector<Call> expected;
    };
    const Case cases[] = {
        {"first retry below the band", 299.0, {1.0, 2.0, 2.1, 2.2}, {300.0, 301.0, 301.05, 301.1}, {{1, 1.5, 0}}},
        {"third retry above the band",
         299.0,
         {1.0, 2.0, 2.05, 2.1},
         {300.0, 340.0, 340.1, 340.2},
         {{1, 1.05, 0}, {1, 1.95, 1}, {1, 1.975, 1}}},
        {"pair below the start temperature", 301.0, {1.0, 2.0, 2.1, 2.2}, {300.0, 301.0, 301.05, 301.1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tpf_fluid fluid{};
        fluid.n_comp = 1;
        tpf_envelope* e = tpf_envelope_new(&fluid);
        const double x[1] = {1.0};
        for (size_t k = 0; k < c.d.size(); ++k)
            tpf_envelope_insert(&fluid, 100.0, c.t[k], c.d[k], 10.0, x, TPF_PHASE_VAPOUR, TPF_PHASE_LIQUID,
                                static_cast<int>(k), e);
        std::vector<Call> asked;
        zyr::properties::tpf::RefineEnvelope(e, c.t0, [&](int column, double d, int direction) {
            asked.push_back({column, d, direction});
            return 1;
        });
        ASSERT_EQ(asked.size(), c.expected.size());
        for (size_t k = 0; k < asked.size(); ++k) {
            EXPECT_EQ(asked[k].column, c.expected[k].column) << k;
            EXPECT_NEAR(asked[k].d, c.expected[k].d, 1e-12) << k;
            EXPECT_EQ(asked[k].direction, c.expected[k].direction) << k;
        }
        EXPECT_EQ(e->count, static_cast<int>(c.d.size()));
        tpf_envelope_free(e);
        std::free(e);
    }
}

// The dew-temperature residual is callable on its own: with Wilson's K values the dew pressure
// at T is 1 / sum x_i / (pc_i exp(5.373 (1 + omega_i)(1 - Tc_i / T))); the residual is 0 there,
// -1 at twice that pressure, and rises with T (the dew temperature is above its root's left side).
TEST(MixtureEnvelope, WilsonDewResidual)
{
    Mixture mix(kAir);
    ASSERT_NE(mix.m, nullptr);
    tpf_fluid* m = mix.m;
    const double t = 90.0;
    double sum = 0.0;
    for (int i = 0; i < m->n_comp; ++i) {
        const tpf_fluid* c = m->comp[i];
        sum += m->x[i] / (c->p_crit * std::exp(5.373 * (1.0 + c->omega) * (1.0 - c->t_crit / t)));
    }
    const double p_dew = 1.0 / sum;  // kPa
    int one = 1, status = 0;
    double tt = t, f = NAN;
    tpf_wilson_data d{p_dew, m};
    tpf_dew_wilson_residual(&tt, &one, &d, &f, &status);
    EXPECT_NEAR(f, 0.0, 1e-13);
    d.p = 2.0 * p_dew;
    tpf_dew_wilson_residual(&tt, &one, &d, &f, &status);
    EXPECT_NEAR(f, -1.0, 1e-13);
    double f_hot = NAN;
    tt = t + 5.0;
    tpf_dew_wilson_residual(&tt, &one, &d, &f_hot, &status);
    EXPECT_GT(f_hot, f);
}
// A near-pure feed sets up, with saturation states close to the pure fluid's: R32 with 1e-6 to
// 5e-4 of R125 by mass, and R125 with traces of R32. Past the critical density the walk's
// neighbours were dew points whose labels made each bubble point's Newton run to the trivial
// solution, and 1e-4 and 2e-4 (also 1e-5, 1e-6) were refused. The saturation pressure and the
// phase densities at 0.6 to 0.97 Tc against the pure fluid's within 0.1 %, 1 % near Tc.
TEST(MixtureEnvelope, NearPureFeedsSetUpCloseToThePureFluid)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        int a, b;
    };
    for (const Case c : {Case{9, 11}, Case{11, 9}}) {
        int pure = 0, idx = c.a;
        double one = 1.0;
        ASSERT_EQ(tpf_load_fluid(c.a, tpf_default_eos(c.a), 1, &idx, &one, 1, 1, &pure), 0);
        const double tc = tpf_get_fluid(InitGlobalTPF_SYSTEM(), pure)->t_crit;
        for (const double trace : {1e-6, 1e-5, 1e-4, 2e-4, 5e-4}) {
            const int pair[2] = {c.a, c.b};
            const double w[2] = {1.0 - trace, trace};
            int n = 0;
            ASSERT_EQ(tpf_load_fluid(1521, 6, 2, pair, w, 1, 1, &n), 0) << c.a << " with " << trace << " of " << c.b;
            for (const double r : {0.6, 0.8, 0.9, 0.97}) {
                double t = r * tc, rv = 0, rl = 0, ps = 0, rv0 = 0, rl0 = 0, ps0 = 0;
                tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
                tpf_sat_t_rho_(&t, &rv0, &rl0, &ps0, &pure);
                const double tol = r < 0.95 ? 1e-3 : 1e-2;
                EXPECT_NEAR(ps / ps0, 1.0, tol) << c.a << " with " << trace << " at " << t;
                EXPECT_NEAR(rl / rl0, 1.0, tol) << c.a << " with " << trace << " at " << t;
                EXPECT_NEAR(rv / rv0, 1.0, tol) << c.a << " with " << trace << " at " << t;
            }
        }
    }
}
