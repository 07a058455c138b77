// Mixture saturation curves built from the phase envelope: bubble and dew pressures of the
// refrigerant blends against the published pseudo-pure equations of Lemmon (2003) (a different
// model), the critical point and the top points of the curves.
#include "properties/two_phase/tpf_mixture_sat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_sigma.h"
#include "properties/two_phase/tpf_spline_values.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/mixture_equilibrium.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::properties::tpf::SplineValue;

tpf_fluid* LoadBlend(int code)
{
    int count = 0, idx[5];
    double w[5];
    tpf_predefined_mixture(code, &count, idx, w);
    int entry = 0;
    EXPECT_EQ(tpf_load_fluid(code, 6, count, idx, w, 1, 1, &entry), 0) << code;
    return tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
}

}  // namespace

TEST(MixtureSaturation, BubbleAndDewPressuresOfBlends)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        int code;
        double bubble, dew;  // kPa at 273.15 K
    };
    for (const Case& c : {Case{25, 800.7, 798.1}, Case{23, 610.2, 600.3}, Case{24, 567.9, 460.7}}) {
        tpf_fluid* m = LoadBlend(c.code);
        ASSERT_NE(m->mix_model, nullptr);
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        const double pb = tpf_sd_pl_t(sd, 273.15) / 1000.0, pd = tpf_sd_pv_t(sd, 273.15) / 1000.0;
        EXPECT_NEAR(pb / c.bubble, 1.0, 0.01) << c.code;
        EXPECT_NEAR(pd / c.dew, 1.0, 0.01) << c.code;
        // The two-phase line passes through both saturated states at T.
        const double t = 273.15, rl = tpf_sd_rhol_t(sd, t), rv = tpf_sd_rhov_t(sd, t);
        EXPECT_NEAR(tpf_sd_icpt(sd, t) + tpf_sd_slope(sd, t) * rl, 1000.0 * pb, 1e-5 * 1000.0 * pb);
        EXPECT_NEAR(tpf_sd_icpt(sd, t) + tpf_sd_slope(sd, t) * rv, 1000.0 * pd, 1e-5 * 1000.0 * pd);
        // The saturated densities have the curve's pressure.
        EXPECT_NEAR(tpf_mix_p(m, rl, t) / (1000.0 * pb), 1.0, 1e-3);
        EXPECT_NEAR(tpf_mix_p(m, rv, t) / (1000.0 * pd), 1.0, 1e-3);
        // The top points: the cricondentherm is the hottest, the cricondenbar the highest pressure.
        EXPECT_GE(sd->t_top, sd->t_crit - 1e-6);
        EXPECT_GE(sd->p_top, sd->p_crit - 1e-3);
        EXPECT_GE(sd->p_top, sd->p_top_t);
        // The critical point (where the incipient phase takes the feed's composition; splines of the
        // envelope over D, hence the spline tolerances) lies on the
        // branch of its density: both branches meet there with the critical pressure and density.
        const bool on_bubble = sd->rho_crit > sd->rho_top_t;
        const double pc = on_bubble ? tpf_sd_pl_t(sd, sd->t_crit) : tpf_sd_pv_t(sd, sd->t_crit);
        const double rc = on_bubble ? tpf_sd_rhol_t(sd, sd->t_crit) : tpf_sd_rhov_t(sd, sd->t_crit);
        EXPECT_NEAR(pc / sd->p_crit, 1.0, 1e-4) << c.code;
        EXPECT_NEAR(rc / sd->rho_crit, 1.0, 5e-3) << c.code;
        EXPECT_NEAR(tpf_mix_p(m, sd->rho_crit, sd->t_crit) / sd->p_crit, 1.0, 1e-5) << c.code;
    }
}

// User mixtures of light gases set up, and their bubble and dew pressures agree with a
// successive-substitution equilibrium computed directly from the fugacity coefficients. Air
// (N2 with O2 standing for O2 + Ar, mole fractions 0.7812 / 0.2188) also meets its published
// bubble and dew temperatures at 101.325 kPa, 78.8 K and 81.7 K (Lemmon et al. 2000); the
// tolerance covers argon lumped into oxygen.
TEST(MixtureSaturation, LightGasMixturesSetUp)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        const char* name;
        int idx[2];
        double mole[2];
        double molar_mass[2];  // g/mol of the database fluids
        double t;              // K, a temperature well inside the two-phase range
    };
    const Case cases[] = {
        {"N2/O2", {2, 3}, {0.7812, 0.2188}, {28.0135, 31.9988}, 85.0},
        {"N2/CH4", {2, 28}, {0.4, 0.6}, {28.0135, 16.0428}, 140.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mass fractions from the mole fractions.
        const double* mm = c.molar_mass;
        const double w[2] = {c.mole[0] * mm[0] / (c.mole[0] * mm[0] + c.mole[1] * mm[1]),
                             c.mole[1] * mm[1] / (c.mole[0] * mm[0] + c.mole[1] * mm[1])};
        int entry = 0;
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, c.idx, w, 1, 1, &entry), 0);
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        ASSERT_NE(m->mix_model, nullptr);
        for (int i = 0; i < 2; ++i) ASSERT_NEAR(m->x[i], c.mole[i], 1e-6);
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(m, c.t, true);
        const zyr::test::PhasePoint dew = zyr::test::EquilibriumAtT(m, c.t, false);
        ASSERT_TRUE(bubble.converged && dew.converged);
        EXPECT_GT(bubble.p, 1.2 * dew.p);  // a wide-boiling pair
        EXPECT_NEAR(tpf_sd_pl_t(sd, c.t) / bubble.p, 1.0, 1e-3);
        EXPECT_NEAR(tpf_sd_pv_t(sd, c.t) / dew.p, 1.0, 1e-3);
        EXPECT_NEAR(tpf_sd_rhol_t(sd, c.t) / bubble.rho_feed, 1.0, 1e-3);
        EXPECT_NEAR(tpf_sd_rhov_t(sd, c.t) / dew.rho_feed, 1.0, 1e-3);
        if (c.idx[1] == 3) {
            EXPECT_NEAR(tpf_sd_tl_p(sd, 101325.0), 78.8, 0.3);
            EXPECT_NEAR(tpf_sd_tv_p(sd, 101325.0), 81.7, 0.3);
        }
    }
}

// Ordinary binaries set up, their bubble and dew pressures those found directly from the
// fugacities. These were refused ("unable to determine saturation curve"): the spike removal
// took N2/O2's dew branch, the walk gave up near the critical point after four longer steps, a
// spinodal that jumped to another loop of the isotherm refused the liquid phases, the
// refinement copied a pair of points at one density up to the envelope's capacity, and the walk
// took points of the trivial solution (the incipient phase equal to the feed, which the point's
// Newton approaches only to some 1e-5) past the critical point, so T(D) turned back on a branch
// (R32/R125 0.3/0.7, R32/R134a 0.9/0.1).
TEST(MixtureSaturation, OrdinaryBinariesSetUp)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        const char* name;
        int idx[2];
        double mass;  // mass fraction of the first constituent
        double t;     // K, where both constituents have saturation curves
    };
    // One binary of each fault (each set-up takes seconds); CH4/C2H6 0.2/0.8 and C2H6/C3H8
    // 0.2/0.8 were refused as well and set up too.
    const Case cases[] = {
        {"N2/O2", {2, 3}, 0.7, 120.0},
        {"R32/R125", {9, 11}, 0.9, 250.0},
        {"R32/R125", {9, 11}, 0.3, 250.0},
        {"R32/R125", {9, 11}, 0.3, 335.0},  // 7 K below the cricondentherm
        {"R32/R134a", {9, 12}, 0.9, 250.0},
        {"R32/R134a", {9, 12}, 0.9, 345.0},
        {"C2H6/C3H8", {47, 29}, 0.5, 250.0},
        {"CO2/C2H6", {4, 47}, 0.4, 250.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mass));
        const double w[2] = {c.mass, 1.0 - c.mass};
        int entry = 0;
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, c.idx, w, 1, 1, &entry), 0);
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(m, c.t, true);
        const zyr::test::PhasePoint dew = zyr::test::EquilibriumAtT(m, c.t, false);
        ASSERT_TRUE(bubble.converged && dew.converged);
        EXPECT_NEAR(tpf_sd_pl_t(sd, c.t) / bubble.p, 1.0, 2e-3);
        EXPECT_NEAR(tpf_sd_pv_t(sd, c.t) / dew.p, 1.0, 2e-3);
        // The cricondentherm lies above the temperatures where both points exist.
        EXPECT_GT(sd->t_top, c.t);
    }
}

// A heavier fluid with a 1e-4 trace by mass of a light gas sets up, its bubble and dew pressures
// those found directly from the fugacities within 4e-4, its curves bounded below by the heavier
// fluid's lowest temperature. These were refused ("strictly monotonic x values"): far below
// that temperature the trace raises the bubble pressure again as the temperature falls (CO2 with
// N2: from 41.47 kPa at 155.5 K to 6.8 MPa at 98 K), so the liquid branch had no temperature
// for a pressure.
TEST(MixtureSaturation, ATraceOfALightGasSetsUp)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        int idx[2];
        std::vector<double> t;  // K
    };
    const Case cases[] = {
        {{4, 2}, {220.0, 250.0, 280.0, 300.0}},  // CO2 with N2
        {{4, 3}, {230.0, 290.0}},                // CO2 with O2
        {{29, 3}, {300.0, 360.0}},               // C3H8 with O2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.idx[0]) + " with " + std::to_string(c.idx[1]));
        const double w[2] = {1.0 - 1e-4, 1e-4};
        int entry = 0;
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, c.idx, w, 1, 1, &entry), 0);
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        EXPECT_GE(m->t_min, m->comp[0]->t_min);
        for (const double t : c.t) {
            ASSERT_GT(t, m->t_min);
            ASSERT_LT(t, sd->t_top);
            const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(m, t, true);
            const zyr::test::PhasePoint dew = zyr::test::EquilibriumAtT(m, t, false);
            ASSERT_TRUE(bubble.converged && dew.converged) << t;
            EXPECT_NEAR(tpf_sd_pl_t(sd, t) / bubble.p, 1.0, 4e-4) << t;
            EXPECT_NEAR(tpf_sd_pv_t(sd, t) / dew.p, 1.0, 4e-4) << t;
        }
    }
}

// Every predefined blend sets up as a mixture and answers h, s and cp over its range: liquid
// states below the bubble curve, gas states beyond the dew curve, and supercritical states.
TEST(MixtureSaturation, EveryPredefinedBlendSetsUp)
{
    zyr::test::CurrentSystem sys;
    for (int code : {23, 24, 25, 26, 476, 548, 552, 802}) {
        tpf_fluid* m = LoadBlend(code);
        ASSERT_NE(m->mix_model, nullptr) << code;
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        ASSERT_GT(sd->t_crit, 250.0) << code;
        for (double t : {260.0, 300.0, sd->t_top + 30.0}) {
            const double p_gas = 0.5 * (t < sd->t_top ? tpf_sd_pv_t(sd, t) : sd->p_top);
            const double v_gas = tpf_mix_v_pt_newton(m, p_gas, t, p_gas / (m->r_specific * t));
            EXPECT_NEAR(tpf_mix_p(m, 1.0 / v_gas, t) / p_gas, 1.0, 1e-9) << code << " " << t;
            double states[2][2] = {{1.0 / v_gas, t}, {0.0, t}};
            if (t < sd->t_top) {
                states[1][0] = 1.02 * tpf_sd_rhol_t(sd, t);  // compressed liquid
            } else {
                states[1][0] = 2.0 * sd->rho_crit;
            }
            for (const auto& st : states) {
                double v = 1.0 / st[0], tt = st[1], tp = tt + 1e-3, tm = tt - 1e-3;
                int n = InitGlobalTPF_SYSTEM()->fluid_count;
                const double h = tpf_h_vt_(&v, &tt, &n), s = tpf_s_vt_(&v, &tt, &n);
                const double cp = tpf_cp_vt_(&v, &tt, &n), cv = tpf_cv_vt_(&v, &tt, &n);
                EXPECT_TRUE(std::isfinite(h) && std::isfinite(s)) << code;
                EXPECT_GT(cv, 0.0) << code << " " << tt << " " << st[0];
                EXPECT_GT(cp, cv) << code << " " << tt << " " << st[0];
                // ds/dT at constant v is cv/T.
                const double ds = (tpf_s_vt_(&v, &tp, &n) - tpf_s_vt_(&v, &tm, &n)) / 2e-3;
                EXPECT_NEAR(ds * tt / cv, 1.0, 1e-5) << code;
            }
        }
    }
}

// ---- the builder's steps after the trace, fed with one traced envelope ---------------------

namespace {

// R410A set up as a mixture, and a copy of an envelope traced for it (points by increasing feed
// density): the cases below feed the builder's later steps with edited copies.
class BuilderSteps : public ::testing::Test {
public:
    struct Point {
        double d, t, p, d_inc, x[5];
        int label_feed, label_inc;
    };
    // What the builder left: its result, the saturation record, the edited envelope and its
    // splines; the fluid's fields that the builder sets are restored afterwards.
    struct Outcome {
        int status;
        tpf_satdata sd;
        std::vector<Point> points;
        int sp_x[5], sp_d_inc, sigma_spline;
        double fluid_crit[3];  // the fluid's t_crit, p_crit, rho_crit as the builder left them
    };

protected:
    static void SetUpTestSuite()
    {
        sys_ = new zyr::test::CurrentSystem;
        m_ = LoadBlend(25);
        spinodal_ = tpf_spinodal_new(3000);
        tpf_envelope* e = tpf_envelope_new(m_);
        if (tpf_spinodal_build(m_, m_->x, spinodal_) == 0 && tpf_envelope_trace(m_, spinodal_, e) == 0)
            traced_ = Points(e);
        tpf_envelope_free(e);
        std::free(e);
    }
    static void TearDownTestSuite()
    {
        tpf_spinodal_free(spinodal_);
        std::free(spinodal_);
        spinodal_ = nullptr;
        delete sys_;
        sys_ = nullptr;
    }

    void SetUp() override { ASSERT_GT(traced_.size(), 100u) << "the R410A envelope was not traced"; }

    static std::vector<Point> Points(const tpf_envelope* e)
    {
        std::vector<Point> out(static_cast<size_t>(e->count));
        for (int k = 0; k < e->count; ++k) {
            Point& q = out[static_cast<size_t>(k)];
            q = {e->d[k], e->t[k], e->p[k], e->d_inc[k], {}, e->label_feed[k], e->label_inc[k]};
            for (int i = 0; i < 5; ++i) q.x[i] = i < e->fluid->n_comp ? e->x[i][k] : 0.0;
        }
        return out;
    }

    static Outcome Run(const std::vector<Point>& points)
    {
        auto* mm = static_cast<tpf_mix_model*>(m_->mix_model);
        const tpf_satdata saved_sd = *mm->satdata;
        const double saved[4] = {m_->t_min, m_->t_crit, m_->p_crit, m_->rho_crit};
        const int saved_sigma = mm->sigma_spline;
        tpf_envelope* e = tpf_envelope_new(m_);
        for (const Point& q : points)
            tpf_envelope_insert(m_, q.p, q.t, q.d, q.d_inc, q.x, q.label_feed, q.label_inc, e->count, e);
        Outcome o{};
        o.status = tpf_mix_saturation_from_envelope(m_, e);
        o.sd = *mm->satdata;
        o.points = Points(e);
        for (int i = 0; i < 5; ++i) o.sp_x[i] = e->sp_x[i];
        o.sp_d_inc = e->sp_d_inc;
        o.sigma_spline = mm->sigma_spline;
        o.fluid_crit[0] = m_->t_crit, o.fluid_crit[1] = m_->p_crit, o.fluid_crit[2] = m_->rho_crit;
        tpf_envelope_free(e);
        std::free(e);
        *mm->satdata = saved_sd;
        m_->t_min = saved[0], m_->t_crit = saved[1], m_->p_crit = saved[2], m_->rho_crit = saved[3];
        mm->sigma_spline = saved_sigma;
        return o;
    }

    static zyr::test::CurrentSystem* sys_;
    static tpf_fluid* m_;
    static tpf_spinodal* spinodal_;
    static std::vector<Point> traced_;
};

zyr::test::CurrentSystem* BuilderSteps::sys_ = nullptr;
tpf_fluid* BuilderSteps::m_ = nullptr;
tpf_spinodal* BuilderSteps::spinodal_ = nullptr;
std::vector<BuilderSteps::Point> BuilderSteps::traced_;

}  // namespace

namespace {

std::vector<double> Densities(const std::vector<BuilderSteps::Point>& points)
{
    std::vector<double> d;
    for (const auto& q : points) d.push_back(q.d);
    return d;
}

}  // namespace

// Both branches of each split (at the cricondentherm and at the cricondenbar) need 20 points: the
// liquid side of the envelope is cut, and the vapour side thinned, until their shorter branch has
// 19 or 20 points (counted in what the builder kept), the other side staying long. The vapour side
// keeps points spread over the whole dew curve: cut to its last points next to the top, T(D)
// would have nothing between the extension points and the top, the search for its extremum would
// find none, and the split at the critical estimate would leave a vapour branch whose
// temperatures pass their maximum, which no spline takes.
TEST_F(BuilderSteps, BranchesNeedTwentyPoints)
{
    const Outcome full = Run(traced_);
    ASSERT_EQ(full.status, 0);
    const double M = m_->molar_mass;
    const double d_cb = full.sd.rho_top_p / M, d_ct = full.sd.rho_top_t / M;
    struct Case {
        bool liquid;
        int points;
        int status;
    };
    for (const Case& c : {Case{true, 19, 1}, Case{true, 20, 0}, Case{false, 19, 1}, Case{false, 20, 0}}) {
        // Cut the far end of the liquid branch, or thin the vapour branch, until the builder keeps the
        // wanted count (the splits move a little with the edit, and the vapour branch gains the
        // extension points at 10^k).
        bool found = false;
        for (int kept = 1; kept < 40 && !found; ++kept) {
            std::vector<Point> cut;
            const double split0 = c.liquid ? std::max(d_cb, d_ct) : std::min(d_cb, d_ct);
            std::vector<Point> far;
            for (const Point& q : traced_) {
                const bool beyond = c.liquid ? q.d > split0 : q.d < split0;
                (beyond ? far : cut).push_back(q);
            }
            if (c.liquid)
                cut.insert(cut.end(), far.begin(), far.begin() + kept);
            else if (kept == 1)
                cut.insert(cut.begin(), far.back());
            else
                for (int k = kept - 1; k >= 0; --k)
                    cut.insert(cut.begin(), far[static_cast<size_t>(k) * (far.size() - 1) / static_cast<size_t>(kept - 1)]);
            const Outcome o = Run(cut);
            // The shorter branch of each side over both splits (each count includes its split point).
            int liquid = 1 << 30, vapour = 1 << 30;
            for (double split : {o.sd.rho_top_t / M, o.sd.rho_top_p / M}) {
                int nl = 1, nv = 1;
                for (const Point& q : o.points) nl += q.d > split, nv += q.d < split;
                liquid = std::min(liquid, nl), vapour = std::min(vapour, nv);
            }
            if ((c.liquid ? liquid : vapour) != c.points || (c.liquid ? vapour : liquid) < 20) continue;
            found = true;
            EXPECT_EQ(o.status, c.status) << (c.liquid ? "liquid " : "vapour ") << c.points;
        }
        EXPECT_TRUE(found) << (c.liquid ? "liquid " : "vapour ") << c.points;
    }
}

// Below the lowest traced density the builder adds points at D = 10^k down to 1e-10 mol/L (never
// lower), extrapolated in ln D from the two lowest points: the pressure and temperature there are
// the straight continuation of ln P and ln T.
TEST_F(BuilderSteps, ExtensionToLowDensity)
{
    struct Case {
        double lowest;              // keep the traced points from this density on
        std::vector<double> added;  // the densities the builder must add below them
    };
    std::vector<Point> deeper = traced_;  // a first point below 1e-10 (continued from the two lowest)
    {
        const Point &a = traced_[1], &c = traced_[0];
        Point q = c;
        const double f = std::log(5e-11 / c.d) / std::log(c.d / a.d);
        q.d = 5e-11;
        q.t = c.t * std::pow(c.t / a.t, f);
        q.p = c.p * std::pow(c.p / a.p, f);
        q.d_inc = c.d_inc * std::pow(c.d_inc / a.d_inc, f);
        deeper.insert(deeper.begin(), q);
    }
    const Case cases[] = {
        {0.5, {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10}},
        {3e-3, {1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10}},
        {0.0, {1e-9, 1e-10}},  // the whole trace, which ends at a few 1e-9 mol/L
        {-1.0, {}},            // a trace that reaches below 1e-10 gets nothing
    };
    for (const Case& c : cases) {
        const std::vector<Point>& source = c.lowest < 0.0 ? deeper : traced_;
        std::vector<Point> kept;
        for (const Point& q : source)
            if (q.d >= c.lowest) kept.push_back(q);
        const Point &a = kept[1], &b = kept[0];
        const Outcome o = Run(kept);
        ASSERT_EQ(o.status, 0) << c.lowest;
        std::vector<Point> added;
        for (const Point& q : o.points)
            if (q.d < b.d) added.push_back(q);
        ASSERT_EQ(added.size(), c.added.size()) << c.lowest;
        for (size_t k = 0; k < added.size(); ++k) {
            const Point& q = added[added.size() - 1 - k];  // by decreasing density
            EXPECT_NEAR(q.d / c.added[k], 1.0, 1e-12) << c.lowest;
            const double f = std::log(q.d / b.d) / std::log(b.d / a.d);
            EXPECT_NEAR(std::log(q.t), std::log(b.t) + f * std::log(b.t / a.t), 1e-9) << q.d;
            EXPECT_NEAR(std::log(q.p), std::log(b.p) + f * std::log(b.p / a.p), 1e-9) << q.d;
            EXPECT_NEAR(q.x[0] + q.x[1], 1.0, 1e-12);
            EXPECT_EQ(q.label_feed, TPF_PHASE_VAPOUR);
            EXPECT_EQ(q.label_inc, TPF_PHASE_LIQUID);
        }
        EXPECT_GE(o.points.front().d, std::min(1e-10 * (1.0 - 1e-12), source.front().d));
    }
}

// Spike removal deletes a point whose pressure jumps away and back, each of its two ln P steps
// larger than the eight surrounding steps together, only from the 13th point to the sixth from
// the end; points that do not advance
// in density are deleted. Every other point is kept.
TEST_F(BuilderSteps, SpikesAndDensityOrder)
{
    const Outcome base = Run(traced_);
    ASSERT_EQ(base.status, 0);
    const int added = static_cast<int>(base.points.size() - traced_.size());  // extension points in front
    const int n = static_cast<int>(base.points.size());
    auto window = [&](int i) {  // the eight ln P steps around point i (positions after the extension)
        double s = 0.0;
        for (int j = std::max(i - 5, 0); j <= std::min(i + 4, n - 2); ++j)
            if (j != i - 1 && j != i) s += std::fabs(std::log(base.points[j].p / base.points[j + 1].p));
        return s;
    };
    enum Edit { kSpike, kBump, kRepeat, kBackwards };
    struct Case {
        Edit edit;
        int position;  // in the extended envelope
        bool removed;
    };
    const int mid = n / 2;
    for (const Case& c :
         {Case{kSpike, 12, true}, Case{kSpike, mid, true}, Case{kSpike, n - 6, true}, Case{kSpike, 11, false},
          Case{kSpike, n - 5, false}, Case{kBump, mid, false}, Case{kRepeat, mid, true}, Case{kBackwards, mid, true}}) {
        std::vector<Point> edited = traced_;
        Point& q = edited[static_cast<size_t>(c.position - added)];
        const Point& before = edited[static_cast<size_t>(c.position - added - 1)];
        if (c.edit == kSpike) q.p *= std::exp(1.0 + window(c.position));
        if (c.edit == kBump) q.p *= std::exp(0.25 * window(c.position));
        if (c.edit == kRepeat) q.d = before.d;
        if (c.edit == kBackwards) q.d = before.d - 0.5 * (q.d - before.d);
        const double marker = q.d;
        const Outcome o = Run(edited);
        std::vector<double> want = Densities(base.points);
        if (c.removed)
            want.erase(want.begin() + c.position);
        else
            want[static_cast<size_t>(c.position)] = marker;
        EXPECT_EQ(Densities(o.points), want) << c.edit << " at " << c.position;
    }
    // A gap in the trace (a dozen points missing, so that its one step exceeds the eight around
    // it) is no spike: only one of its steps is large, and every other point stays. Before, the
    // point beside the gap went, then the next, down the whole branch below the gap.
    for (const int position : {n / 3, mid, 2 * n / 3}) {
        std::vector<Point> edited = traced_;
        const auto at = edited.begin() + (position - added);
        edited.erase(at, at + 12);
        const Outcome o = Run(edited);
        std::vector<double> want = Densities(base.points);
        want.erase(want.begin() + position, want.begin() + position + 12);
        EXPECT_EQ(Densities(o.points), want) << "gap at " << position;
    }
}

// The saturation curves are built over each branch as split: two neighbours whose temperatures
// are swapped (the densities still increase) leave a branch whose abscissae are not monotone,
// its spline is refused and the build fails, on the liquid side (temperatures falling with the
// density) and on the vapour side (rising). The builder gives the fluid the critical point it
// finds on the envelope.
TEST_F(BuilderSteps, BranchesAreSplinedAsSplit)
{
    const Outcome base = Run(traced_);
    ASSERT_EQ(base.status, 0);
    const double crit[3] = {base.sd.t_crit, 0.001 * base.sd.p_crit, base.sd.rho_crit / m_->molar_mass};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(base.fluid_crit[k], crit[k]) << k;
    const double d_ct = base.sd.rho_top_t / m_->molar_mass;
    struct Case {
        size_t at;  // the first of the two neighbours
        const char* spline;
    };
    const size_t n = traced_.size();
    for (const Case& c : {Case{n - 10, "(liquid) pSatA=f(tSatK)"}, Case{15, "(vapor) pSatA=f(tSatK)"}}) {
        std::vector<Point> edited = traced_;
        ASSERT_EQ(edited[c.at].d > d_ct, c.at > 15) << "the pair lies on the other branch";
        ASSERT_NE(edited[c.at].t, edited[c.at + 1].t);
        std::swap(edited[c.at].t, edited[c.at + 1].t);
        zyr::test::ScopedCapture capture;
        const Outcome o = Run(edited);
        EXPECT_EQ(o.status, 1) << c.spline;
        std::string all;
        for (const auto& msg : zyr::test::Captured()) all += msg.text;
        EXPECT_NE(all.find(std::string("Error when building '") + c.spline + "' cubic spline!"), std::string::npos)
            << all;
    }
}

// A mixture takes its envelope's critical point, which the saturation record holds, in place of
// the estimate it was set up with (the defaults and the state solvers' subcritical tests read
// it). For R410A the two are 344.494 K and 347.602 K.
TEST(MixtureSaturation, AMixtureTakesItsEnvelopesCriticalPoint)
{
    zyr::test::CurrentSystem sys;
    for (const int code : {25, 552, 23}) {
        tpf_fluid* m = LoadBlend(code);
        ASSERT_NE(m->mix_model, nullptr) << code;
        double tc = 0.0, rc = 0.0;
        tpf_mix_crit_estimate(m, m->x, &tc, &rc);
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        EXPECT_EQ(m->t_crit, sd->t_crit) << code;
        EXPECT_EQ(1000.0 * m->p_crit, sd->p_crit) << code;
        EXPECT_EQ(m->rho_crit * m->molar_mass, sd->rho_crit) << code;
        EXPECT_NE(tc, m->t_crit) << code;
        EXPECT_NE(rc, m->rho_crit) << code;
        if (code == 25) {
            EXPECT_NEAR(tc, 347.602, 1e-3);
            EXPECT_NEAR(m->t_crit, 344.494, 1e-3);
        }
    }
}

// The cricondentherm is the extremum of T(D); when none is found, or it lies outside 1 K to
// 5000 K, the critical estimate of the composition takes its place, its pressure from the
// fluid's pressure slot.
TEST_F(BuilderSteps, CricondenthermFallback)
{
    const double M = m_->molar_mass;
    double tc = 0.0, rc = 0.0;
    tpf_mix_crit_estimate(m_, m_->x, &tc, &rc);
    const double pc = m_->slot_p(m_, M * rc, tc);
    double t_max = 0.0;
    for (const Point& q : traced_) t_max = std::max(t_max, q.t);
    enum Edit { kNone, kLinear, kHot };
    for (Edit edit : {kNone, kLinear, kHot}) {
        std::vector<Point> edited = traced_;
        for (Point& q : edited) {
            if (edit == kLinear) q.t = 200.0 + 5.0 * q.d;  // no extremum anywhere
            if (edit == kHot) q.t *= 20.0;                 // the extremum lies above 5000 K
        }
        const Outcome o = Run(edited);
        if (edit == kNone) {
            EXPECT_GE(o.sd.t_top, t_max);
            EXPECT_LT(o.sd.t_top, t_max + 0.05);
            EXPECT_NE(o.sd.t_top, tc);
        } else {
            EXPECT_EQ(o.sd.t_top, tc) << edit;
            EXPECT_EQ(o.sd.rho_top_t, M * rc) << edit;
            EXPECT_EQ(o.sd.p_top_t, pc) << edit;
        }
    }
}

// The surface tension follows the parachor rule, evaluated here from the constituents' own
// surface-tension records and saturated densities and from the builder's bubble and dew
// densities with the envelope's incipient phases; it is never negative and 0 above the
// cricondentherm (for R410A also the critical point, where it vanishes).
TEST_F(BuilderSteps, SurfaceTensionByTheParachorRule)
{
    const Outcome o = Run(traced_);
    ASSERT_EQ(o.status, 0);
    ASSERT_GE(o.sigma_spline, 0);
    const double M = m_->molar_mass;
    for (double t : {200.0, 250.0, 300.0, 330.0}) {
        double par[2];
        for (int i = 0; i < 2; ++i) {
            const tpf_fluid* c = m_->comp[i];
            const tpf_satdata* sd = static_cast<const tpf_helm_fluid*>(c->helm_model)->sat;
            par[i] = std::pow(tpf_sigma_eval(c->sigma, t), 1.0 / 3.87) /
                     ((tpf_sd_rhol_t(sd, t) - tpf_sd_rhov_t(sd, t)) / c->molar_mass);
        }
        auto parachor = [&](const double* y) { return (y[0] + y[1]) * (y[0] * par[0] + y[1] * par[1]); };
        const double rl = tpf_sd_rhol_t(&o.sd, t) / M, rv = tpf_sd_rhov_t(&o.sd, t) / M;
        double xl[2], xv[2];
        for (int i = 0; i < 2; ++i) xl[i] = SplineValue(o.sp_x[i], rl), xv[i] = SplineValue(o.sp_x[i], rv);
        const double dew = SplineValue(o.sp_d_inc, rv) * parachor(xv) - rv * parachor(m_->x);
        const double bubble = rl * parachor(m_->x) - SplineValue(o.sp_d_inc, rl) * parachor(xl);
        ASSERT_GT(dew, 0.0);
        ASSERT_GT(bubble, 0.0);
        const double want = 0.5 * (std::pow(dew, 3.87) + std::pow(bubble, 3.87));
        EXPECT_NEAR(SplineValue(o.sigma_spline, t) / want, 1.0, 1e-4) << t;
    }
    // The fluid's own curve through the property entry.
    const tpf_satdata* sd = static_cast<tpf_mix_model*>(m_->mix_model)->satdata;
    int n = InitGlobalTPF_SYSTEM()->fluid_count;
    double unused = 0.0;
    auto sigma = [&](double t) { return tpf_sigma_t_(&unused, &t, &n); };
    for (double t = 100.0; t < sd->t_top + 30.0; t += 0.25) {
        EXPECT_GE(sigma(t), 0.0) << t;
        if (t > sd->t_top) {
            EXPECT_EQ(sigma(t), 0.0) << t;
        }
    }
    ASSERT_NEAR(sd->t_crit, sd->t_top, 0.01);
    EXPECT_LT(sigma(sd->t_top), 1e-3 * sigma(250.0));
}

// A blend with 0.2 mol-% of a second constituent has nearly the surface tension of its main
// constituent, whose own correlation record is the reference.
TEST(MixtureSurfaceTension, NearlyPureBlendsFollowTheirMainConstituent)
{
    struct Case {
        int main, minor;         // database indices
        double m_main, m_minor;  // g/mol
    };
    for (const Case& c : {Case{11, 9, 120.02, 52.024}, Case{12, 9, 102.03, 52.024}, Case{12, 11, 102.03, 120.02}}) {
        zyr::test::CurrentSystem sys;
        const int idx[2] = {c.main, c.minor};
        const double x_minor = 0.002,
                     w_minor = x_minor * c.m_minor / (x_minor * c.m_minor + (1.0 - x_minor) * c.m_main);
        const double w[2] = {1.0 - w_minor, w_minor};
        int entry = 0;
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry), 0) << c.main << "+" << c.minor;
        const tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        double unused = 0.0;
        for (double t : {220.0, 260.0, 300.0, 330.0}) {
            const double want = tpf_sigma_eval(m->comp[0]->sigma, t);
            EXPECT_NEAR(tpf_sigma_t_(&unused, &t, &entry) / want, 1.0, 3e-3) << c.main << "+" << c.minor << " " << t;
        }
    }
}

// The critical point found by the builder lies on the mixture's stability limit: the matrix
// n d(ln f_i)/d(n_j) at constant T and V (fugacities differentiated numerically in the mole
// numbers) is singular there, positive definite just above T_c and indefinite just below.
TEST(MixtureSaturation, CriticalPointIsOnTheStabilityLimit)
{
    zyr::test::CurrentSystem sys;
    for (int code : {24, 25}) {
        tpf_fluid* m = LoadBlend(code);
        const int n = m->n_comp;
        const tpf_satdata* sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
        const double rho_c = sd->rho_crit / m->molar_mass, t_c = sd->t_crit;
        // det of the matrix times the product of the fractions: 1 for an ideal gas.
        auto stability = [&](double t) {
            const double h = 1e-5;
            double a[5][5];
            for (int j = 0; j < n; ++j) {
                double lf[2][5];
                for (int s = 0; s < 2; ++s) {
                    const double dn = s == 0 ? h : -h, total = 1.0 + dn;
                    double x[5];
                    for (int i = 0; i < n; ++i) x[i] = (m->x[i] + (i == j ? dn : 0.0)) / total;
                    tpf_mix_fugacity(m, x, t, rho_c * total, lf[s]);
                }
                for (int i = 0; i < n; ++i) a[i][j] = (std::log(lf[0][i]) - std::log(lf[1][i])) / (2.0 * h);
            }
            // Gaussian elimination without pivoting (the diagonal dominates near ideal behaviour).
            double det = 1.0;
            for (int k = 0; k < n; ++k) {
                det *= a[k][k] * m->x[k];
                for (int i = k + 1; i < n; ++i) {
                    const double f = a[i][k] / a[k][k];
                    for (int j = k; j < n; ++j) a[i][j] -= f * a[k][j];
                }
            }
            return det;
        };
        const double below = stability(t_c - 2.0), at = stability(t_c), above = stability(t_c + 2.0);
        EXPECT_LT(below, 0.0) << code;
        EXPECT_GT(above, 0.0) << code;
        EXPECT_LT(std::fabs(at), 2e-3 * std::min(-below, above)) << code;
    }
}

// A point at feed density D = 1 mol/L, where ln D = 0 would divide the density equation by zero,
// is solved with ln D floored at 1e-12 like its neighbours: feed and incipient phase are in
// equilibrium at the point's pressure.
TEST_F(BuilderSteps, PointAtUnitDensity)
{
    for (double d : {1.0, 1.0 + 4e-13, 1.0 - 4e-13, 1.02}) {
        tpf_envelope* e = tpf_envelope_new(m_);
        for (const Point& q : traced_)
            if (q.d < 0.95)
                tpf_envelope_insert(m_, q.p, q.t, q.d, q.d_inc, q.x, q.label_feed, q.label_inc, e->count, e);
        const int k = e->count;
        ASSERT_EQ(tpf_envelope_point_at_density(m_, spinodal_, k, d, -1, e), 0) << d;
        ASSERT_EQ(e->count, k + 1);
        EXPECT_NEAR(e->d[k], d, 1e-9) << d;
        double xi[2] = {e->x[0][k], e->x[1][k]}, ff[2], fi[2];
        tpf_mix_fugacity(m_, m_->x, e->t[k], e->d[k], ff);
        tpf_mix_fugacity(m_, xi, e->t[k], e->d_inc[k], fi);
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(ff[i] / fi[i], 1.0, 1e-8) << d;
        EXPECT_NEAR(tpf_mix_p_x(m_, m_->x, e->d[k], e->t[k]) / e->p[k], 1.0, 1e-8) << d;
        EXPECT_NEAR(tpf_mix_p_x(m_, xi, e->d_inc[k], e->t[k]) / e->p[k], 1.0, 1e-8) << d;
        tpf_envelope_free(e);
        std::free(e);
    }
}

// The first point of a trace is a dew point at a pressure raised before every attempt (ten-fold
// below 10 kPa, doubled above), so the given pressure itself is never tried; at or above the
// maximum-pressure estimate nothing is attempted.
TEST_F(BuilderSteps, DewPointAtRaisedPressure)
{
    const double p_max = tpf_mix_p_max_estimate(m_, m_->x) / 1000.0;  // kPa
    struct Case {
        double p, solved;  // kPa; 0: fails
    };
    for (const Case& c : {Case{1e-4, 1e-3}, Case{2.0, 20.0}, Case{300.0, 600.0}, Case{p_max, 0.0}}) {
        tpf_envelope* e = tpf_envelope_new(m_);
        const int status = tpf_envelope_point_at_pressure(m_, spinodal_, c.p, 0, e);
        if (c.solved == 0.0) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(e->count, 0);
        } else {
            ASSERT_EQ(status, 0) << c.p;
            ASSERT_EQ(e->count, 1);
            EXPECT_EQ(e->p[0], c.solved);
            EXPECT_EQ(e->label_feed[0], TPF_PHASE_VAPOUR);
            EXPECT_EQ(e->label_inc[0], TPF_PHASE_LIQUID);
            // A dew point: the feed vapour and its incipient liquid at the pressure, equal fugacities.
            double xi[2] = {e->x[0][0], e->x[1][0]}, ff[2], fi[2];
            tpf_mix_fugacity(m_, m_->x, e->t[0], e->d[0], ff);
            tpf_mix_fugacity(m_, xi, e->t[0], e->d_inc[0], fi);
            for (int i = 0; i < 2; ++i) EXPECT_NEAR(ff[i] / fi[i], 1.0, 1e-5) << c.p;
            EXPECT_NEAR(tpf_mix_p_x(m_, m_->x, e->d[0], e->t[0]) / c.solved, 1.0, 1e-8) << c.p;
            EXPECT_NEAR(tpf_mix_p_x(m_, xi, e->d_inc[0], e->t[0]) / c.solved, 1.0, 1e-6) << c.p;
            EXPECT_GT(e->d_inc[0], 10.0 * e->d[0]);
        }
        tpf_envelope_free(e);
        std::free(e);
    }
}

// The first dew point of a trace does not depend on what ran before it on the same fluid and
// spinodal record: solved alone, after a point at a given density (which leaves a foreign
// composition's densities and flag in the record), and from each state such a call can leave,
// it is the same point at 1 Pa, an equilibrium of the library's own fugacities. Alone, the
// incipient liquid at 107 K got an inner spinodal minimum and the point was refused up to 100 Pa.
TEST_F(BuilderSteps, FirstDewPointDoesNotDependOnEarlierCalls)
{
    struct Answer {
        int status;
        double p, t, d, d_inc, x0;
    };
    auto dew = [&]() {
        tpf_envelope* e = tpf_envelope_new(m_);
        Answer a{tpf_envelope_point_at_pressure(m_, spinodal_, 1e-4, 0, e), 0.0, 0.0, 0.0, 0.0, 0.0};
        if (a.status == 0 && e->count == 1) a = {0, e->p[0], e->t[0], e->d[0], e->d_inc[0], e->x[0][0]};
        tpf_envelope_free(e);
        std::free(e);
        return a;
    };
    auto point_at_unit_density = [&]() {
        tpf_envelope* e = tpf_envelope_new(m_);
        for (const Point& q : traced_)
            if (q.d < 0.95)
                tpf_envelope_insert(m_, q.p, q.t, q.d, q.d_inc, q.x, q.label_feed, q.label_inc, e->count, e);
        EXPECT_EQ(tpf_envelope_point_at_density(m_, spinodal_, e->count, 1.0, -1, e), 0);
        tpf_envelope_free(e);
        std::free(e);
    };
    std::vector<Answer> answers{dew()};
    point_at_unit_density();
    answers.push_back(dew());
    for (const int flag : {-1, 0, 1})
        for (const double cached : {0.0, 5.6, 22.0}) {
            spinodal_->flag = flag;
            spinodal_->last_liq = cached;
            answers.push_back(dew());
        }
    answers.push_back(dew());
    const Answer& first = answers.front();
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.p, 1e-3);  // kPa
    double xi[2] = {first.x0, 1.0 - first.x0}, ff[2], fi[2];
    tpf_mix_fugacity(m_, m_->x, first.t, first.d, ff);
    tpf_mix_fugacity(m_, xi, first.t, first.d_inc, fi);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(ff[i] / fi[i], 1.0, 1e-5);
    EXPECT_NEAR(tpf_mix_p_x(m_, xi, first.d_inc, first.t) / first.p, 1.0, 1e-6);
    for (size_t k = 1; k < answers.size(); ++k) {
        const Answer& a = answers[k];
        ASSERT_EQ(a.status, 0) << k;
        EXPECT_EQ(a.p, first.p) << k;
        EXPECT_NEAR(a.t / first.t, 1.0, 1e-9) << k;
        EXPECT_NEAR(a.d / first.d, 1.0, 1e-9) << k;
        EXPECT_NEAR(a.d_inc / first.d_inc, 1.0, 1e-9) << k;
        EXPECT_NEAR(a.x0 / first.x0, 1.0, 1e-9) << k;
    }
}

// The bubble and dew pressures hold the equilibrium found from the fugacities down to the
// mixture's t_min: both ends of the envelope bound it. CH4/C2H6 0.5/0.5 by mass kept t_min at
// 90.694 K from the vapour end (76.19 K) while the liquid branch ends at 104.98 K, and below it
// the bubble curve was extrapolated (1e-12 Pa at 92 K for 9920 Pa).
TEST(MixtureSaturation, CurvesHoldDownToTheLowerLimit)
{
    zyr::test::CurrentSystem sys;
    const int idx[2] = {28, 47};  // CH4, C2H6
    for (double mass : {0.5, 0.2, 0.8}) {
        SCOPED_TRACE("CH4/C2H6 " + std::to_string(mass));
        const double w[2] = {mass, 1.0 - mass};
        int entry = 0;
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry), 0);
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        int checked = 0;
        for (double t = m->t_min; t < m->t_min + 40.0; t += 1.7) {
            const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(m, t, true);
            const zyr::test::PhasePoint dew = zyr::test::EquilibriumAtT(m, t, false);
            // The substitution converges slowly for this wide-boiling pair when cold: its
            // pressures after 2000 passes are used where they are pressures.
            if (!(bubble.p > 0.0 && dew.p > 0.0 && std::isfinite(bubble.p) && std::isfinite(dew.p))) {
                ADD_FAILURE() << "no reference at " << t;
                continue;
            }
            ++checked;
            double tt = t, x0 = 0.0, x1 = 1.0, rv = 0, rl = 0, pb = 0, pd = 0;
            tpf_sat_tx_rho_(&tt, &x0, &rv, &rl, &pb, &entry);
            tpf_sat_tx_rho_(&tt, &x1, &rv, &rl, &pd, &entry);
            EXPECT_NEAR(pb / bubble.p, 1.0, 0.01) << t << " K (t_min " << m->t_min << ")";
            EXPECT_NEAR(pd / dew.p, 1.0, 0.01) << t << " K (t_min " << m->t_min << ")";
        }
        EXPECT_GT(checked, 20);
    }
}

// Binaries whose constituents split into no two liquids: their curves hold the equilibrium found
// from the fugacities, bubble and dew within 1 %, from the constituents' own limits (the larger of
// their t_min) up to 0.9 times the lower critical temperature. The dew-point Newton drove a trace
// fraction of the incipient liquid to 0 (Wilson's K near 1 against the equation's 4.7 for NH3 in
// R134A), every dew point failed up to high pressures, the walk started there and stopped when
// its liquid branch came back to that temperature, and t_min rose with it: NH3/R134A 1e-4 by
// mass 296.29 K for 195.50, its bubble pressure at 273.15 K extrapolated to 190.20 kPa for
// 293.53.
TEST(MixtureSaturation, CurvesOfBinariesReachTheirConstituentsLimits)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    constexpr int kNH3 = 7, kR32 = 9, kR125 = 11, kR134a = 12, kR152a = 15, kR1234yf = 20;
    struct Case {
        int a, b;
        double wa;  // mass fraction of the first constituent
    };
    const Case cases[] = {{kNH3, kR134a, 1e-4}, {kNH3, kR134a, 1e-3},   {kNH3, kR134a, 0.9},
                          {kNH3, kR134a, 0.95}, {kNH3, kR125, 0.8},     {kNH3, kR1234yf, 1e-4},
                          {kNH3, kR1234yf, 0.9}, {kR152a, kNH3, 0.9999}, {kR152a, kNH3, 1e-4},
                          {kR32, kR1234yf, 0.999}};
    for (const Case& c : cases) {
        const int idx[2] = {c.a, c.b};
        const double w[2] = {c.wa, 1.0 - c.wa};
        int entry = 0;
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry), 0) << c.a << "/" << c.b << " " << c.wa;
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        SCOPED_TRACE(m->name);
        const double t_low = std::max(m->comp[0]->t_min, m->comp[1]->t_min);
        const double t_high = 0.9 * std::min(m->comp[0]->t_crit, m->comp[1]->t_crit);
        EXPECT_NEAR(m->t_min, t_low, 1e-9);
        int checked = 0;
        for (double t = t_low; t <= t_high; t += (t_high - t_low) / 12.0) {
            const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(m, t, true);
            const zyr::test::PhasePoint dew = zyr::test::EquilibriumAtT(m, t, false);
            // The substitution creeps where K is near 1; its pressures are used where they are
            // pressures, and most points must converge.
            ASSERT_TRUE(bubble.p > 0.0 && dew.p > 0.0 && std::isfinite(bubble.p) && std::isfinite(dew.p)) << t;
            checked += bubble.converged && dew.converged;
            double tt = t, x0 = 0.0, x1 = 1.0, rv = 0.0, rl = 0.0, pb = 0.0, pd = 0.0;
            tpf_sat_tx_rho_(&tt, &x0, &rv, &rl, &pb, &entry);
            tpf_sat_tx_rho_(&tt, &x1, &rv, &rl, &pd, &entry);
            EXPECT_NEAR(pb / bubble.p, 1.0, 0.01) << t << " K";
            EXPECT_NEAR(pd / dew.p, 1.0, 0.01) << t << " K";
        }
        EXPECT_GE(checked, 7);
    }
}

// Below a mixture's t_min, and below the pressure from which both of its curves by pressure stay
// above t_min (the bubble pressure there, from the fugacities), every saturation query, state on
// the curves and state at (p, x) refuses with NaN: the curves answered there from their
// extrapolation, with success (NH3/R134A 0.5/0.5 at 175 K). Just above, they answer.
TEST(MixtureSaturation, BelowTheLowerLimitTheCurvesRefuse)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const int idx[2] = {7, 12};  // NH3, R134A
    const double w[2] = {0.5, 0.5};
    int user = 0;
    ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &user), 0);
    ASSERT_NE(LoadBlend(24)->mix_model, nullptr);  // R407C
    const int blend = InitGlobalTPF_SYSTEM()->fluid_count;
    for (int n : {user, blend}) {
        tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        SCOPED_TRACE(m->name);
        const zyr::test::PhasePoint bubble = zyr::test::EquilibriumAtT(m, m->t_min, true);
        ASSERT_TRUE(bubble.p > 0.0 && std::isfinite(bubble.p));
        for (const double t : {m->t_min - 30.0, m->t_min - 1.0, m->t_min * (1.0 - 1e-6), m->t_min + 0.5}) {
            const bool below = t < m->t_min;
            double tt = t, x0 = 0.0, x1 = 1.0, out[3] = {0.0, 0.0, 0.0};
            std::vector<double> got;
            tpf_sat_tx_rho_(&tt, &x0, &out[0], &out[1], &out[2], &n);
            got.insert(got.end(), out, out + 3);
            tpf_sat_tx_rho_(&tt, &x1, &out[0], &out[1], &out[2], &n);
            got.insert(got.end(), out, out + 3);
            tpf_sat_t_rho_(&tt, &out[0], &out[1], &out[2], &n);
            got.insert(got.end(), out, out + 3);
            tpf_sat_t_v_(&tt, &out[0], &out[1], &out[2], &n);
            got.insert(got.end(), out, out + 3);
            got.push_back(tpf_hsat_t_(&tt, &x0, &out[0], &out[1], &n));
            got.push_back(tpf_h_tx_(&tt, &x1, &out[2], &n));
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_EQ(std::isnan(got[k]), below) << t << " K, output " << k << ": " << got[k];
        }
        const double p_low = bubble.p;
        for (const double f : {0.5, 0.995, 1.01}) {
            const bool below = f < 1.0;
            double p = f * p_low, x = 0.5, out[4] = {0.0, 0.0, 0.0, 0.0};
            int flag = 0;
            std::vector<double> got;
            got.push_back(tpf_sat_p_rho_(&p, &out[0], &out[1], &out[2], &n));
            got.insert(got.end(), out, out + 3);
            got.push_back(tpf_sat_p_v_(&p, &out[0], &out[1], &out[2], &n));
            got.insert(got.end(), out, out + 3);
            got.push_back(tpf_v_px_(&p, &x, &out[0], &out[1], &flag, &n));
            got.push_back(tpf_h_px_(&p, &x, &out[0], &out[1], &out[2], &n));
            tpf_vt_px_(&p, &x, &out[0], &out[1], &n);
            got.insert(got.end(), out, out + 2);
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_EQ(std::isnan(got[k]), below) << f << " p_low, output " << k << ": " << got[k];
            // Above it, the bubble temperature at p lies at or above t_min.
            if (!below) {
                EXPECT_GE(tpf_sd_tl_p(static_cast<tpf_mix_model*>(m->mix_model)->satdata, p), m->t_min);
            }
        }
    }
}
