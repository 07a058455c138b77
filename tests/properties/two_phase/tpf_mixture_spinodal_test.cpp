// Mixture spinodals: the traced curves satisfy dp/drho = 0 with the right curvature, the
// critical spinodal point both conditions; the extremum tests, the spline lookup above the
// curves, the phase densities bounded by the spinodals, the two self-test drivers, and the
// curves of an equation whose isotherms have loops besides the outer one.
#include "properties/two_phase/tpf_mixture_spinodal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/binary_mixture.h"
#include "tests/properties/two_phase/spinodal_reference.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// The value of a derivative function that writes its result to an out argument.
template <class Fn>
double Value(Fn fn, tpf_fluid* m, const double* x, double rho, double t)
{
    double v = 0.0;
    fn(m, x, rho, t, &v);
    return v;
}

constexpr double kR = 8.3144598;

using zyr::test::Extrema;
using zyr::test::OuterExtremaOnAFineGrid;

struct Spinodal : ::testing::Test {
    zyr::test::CurrentSystem sys;
    tpf_fluid* m = nullptr;
    tpf_spinodal* s = nullptr;
    void SetUp() override
    {
        const int idx[2] = {9, 11};  // R32 + R125
        const double w[2] = {0.5, 0.5};
        int entry = 0;
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry), 0);
        m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
        s = tpf_spinodal_new(3000);
        ASSERT_EQ(tpf_spinodal_build(m, m->x, s), 0);
    }
    void TearDown() override
    {
        tpf_spinodal_free(s);
        std::free(s);
    }
};

}  // namespace

TEST_F(Spinodal, CurvesAreExtremaOfTheIsotherms)
{
    ASSERT_GT(s->count, 20);
    double tcs = 0.0, rcs = 0.0;
    ASSERT_EQ(tpf_spinodal_critical(m, m->x, &tcs, &rcs), 0);
    EXPECT_NEAR(Value(tpf_mix_dpdrho_x, m, m->x, rcs, tcs), 0.0, 1e-6 * kR * tcs);
    EXPECT_NEAR(Value(tpf_mix_d2pdrho2_x, m, m->x, rcs, tcs), 0.0, 1e-6 * kR * tcs);
    EXPECT_DOUBLE_EQ(s->t_top, tcs);
    for (int k = 0; k + 1 < s->count; ++k) {
        const double t = s->t[k];
        if (k > 0) {
            EXPECT_GT(t, s->t[k - 1]);
        }
        EXPECT_GT(s->rho_liq[k], s->rho_vap[k]);
        EXPECT_NEAR(Value(tpf_mix_dpdrho_x, m, m->x, s->rho_liq[k], t), 0.0, 1e-6 * kR * t) << t;
        EXPECT_NEAR(Value(tpf_mix_dpdrho_x, m, m->x, s->rho_vap[k], t), 0.0, 1e-6 * kR * t) << t;
        EXPECT_GT(Value(tpf_mix_d2pdrho2_x, m, m->x, s->rho_liq[k], t), 0.0) << t;
        EXPECT_LT(Value(tpf_mix_d2pdrho2_x, m, m->x, s->rho_vap[k], t), 0.0) << t;
    }
    // The extremum tests on true spinodals and on densities that are not.
    int mid = 0;  // the first point at 250 K or above
    while (s->t[mid] < 250.0) ++mid;
    const double t = s->t[mid];
    EXPECT_EQ(tpf_spinodal_test_liq(m, m->x, t, s->rho_liq[mid]), TPF_SPINODAL_OK);
    EXPECT_EQ(tpf_spinodal_test_vap(m, m->x, t, s->rho_vap[mid]), TPF_SPINODAL_OK);
    EXPECT_EQ(tpf_spinodal_test_vap(m, m->x, t, s->rho_liq[mid]), TPF_SPINODAL_BAD);  // not the first extremum
    EXPECT_EQ(tpf_spinodal_test_liq(m, m->x, t, s->rho_vap[mid]), TPF_SPINODAL_BAD);  // not the last
    EXPECT_EQ(tpf_spinodal_test_liq(m, m->x, t, 0.5 * (s->rho_liq[mid] + s->rho_vap[mid])), TPF_SPINODAL_BAD);
}

TEST_F(Spinodal, LookupAboveTheCurves)
{
    int above = 0;
    const double top_l = tpf_spinodal_rho_liq(s, s->t_top, &above);
    EXPECT_EQ(above, 0);
    EXPECT_EQ(tpf_spinodal_rho_liq(s, s->t_top + 30.0, &above), top_l);
    EXPECT_EQ(above, 1);
    EXPECT_NEAR(tpf_spinodal_rho_vap(s, s->t[3], &above), s->rho_vap[3], 1e-9 * s->rho_vap[3]);
    EXPECT_EQ(above, 0);
}

TEST_F(Spinodal, PhaseDensitiesBoundedByTheSpinodals)
{
    const double t = 280.0;
    int above = 0;
    const double rl = tpf_spinodal_rho_liq(s, t, &above), rv = tpf_spinodal_rho_vap(s, t, &above);
    const double pl = 1000.0 * tpf_mix_p_x(m, m->x, rl, t), pv = 1000.0 * tpf_mix_p_x(m, m->x, rv, t);
    const double p = 0.5 * (std::max(pl, 0.0) + pv);  // a pressure where both phases exist
    double r = 1.0;
    ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_VAPOUR, m->x, p, t, &r), 0);
    EXPECT_NEAR(1000.0 * tpf_mix_p_x(m, m->x, r, t), p, 1e-6 * p);
    EXPECT_LE(r, rv);
    r = 0.001;  // a vapour-side guess: the liquid is still found on its own side
    ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_LIQUID, m->x, p, t, &r), 0);
    EXPECT_NEAR(1000.0 * tpf_mix_p_x(m, m->x, r, t), p, 1e-6 * p);
    EXPECT_GE(r, rl);
    // A vapour above its spinodal pressure below the curves' top does not exist.
    r = rv;
    EXPECT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_VAPOUR, m->x, 1.1 * pv, t, &r), 1);
    EXPECT_EQ(tpf_mix_density_phase(m, s, 333333, m->x, p, t, &r), 1);
    // Above the curves both labels find the one supercritical density.
    const double tt = s->t_top + 40.0, pp = 6e6;
    double a = 1.0, b = 20.0;
    ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_VAPOUR, m->x, pp, tt, &a), 0);
    ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_LIQUID, m->x, pp, tt, &b), 0);
    EXPECT_NEAR(a, b, 1e-8 * a);
}

// Under tension (a negative pressure on the liquid branch) Newton's root is accepted: its
// residual is at the rounding of the liquid's steep isotherm, far below the regula falsi's 1e-5 Pa.
TEST_F(Spinodal, LiquidUnderTensionKeepsTheNewtonRoot)
{
    const double t = 250.0, p = -1e5;
    int above = 0;
    const double rl = tpf_spinodal_rho_liq(s, t, &above);
    ASSERT_EQ(above, 0);
    ASSERT_LT(1000.0 * tpf_mix_p_x(m, m->x, rl, t), p);  // the tension is reachable on the liquid side
    double r = 1.2 * rl;
    ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_LIQUID, m->x, p, t, &r), 0);
    EXPECT_GE(r, rl);
    EXPECT_LT(std::fabs(1000.0 * tpf_mix_p_x(m, m->x, r, t) - p), 1e-6);
}


// The start kept for another composition's spinodal (an incipient phase's, looked up at each
// step of an envelope) is its own last density: a lookup for the feed between two of its calls
// replaced it with the feed's density, from which the refinement failed and the whole isotherm
// was walked again (H2/N2 50/50: about 2.6 million evaluations before the set-up was refused).
// The refined liquid is checked to be the last minimum by a walk from rho_max down to it alone
// (some hundred evaluations, against some 4000 for the whole isotherm).
TEST_F(Spinodal, AForeignCompositionKeepsItsStartAcrossALookupForTheFeed)
{
    const double x[2] = {m->x[0] + 0.1, m->x[1] - 0.1}, t = 280.0;
    const zyr::test::Extrema ref = OuterExtremaOnAFineGrid(m, x, t);
    ASSERT_GT(ref.last_min, ref.first_max);
    ASSERT_GT(ref.first_max, 0.0);
    double r = 0.9 * ref.last_min, p = 0.0;
    int above = 0;
    ASSERT_EQ(tpf_spinodal_at(m, s, TPF_PHASE_LIQUID, x, t, &r, &p, &above), 0);
    ASSERT_EQ(above, 0);
    EXPECT_NEAR(r / ref.last_min, 1.0, 1e-6);
    EXPECT_EQ(s->last_liq, r);
    // The feed's own spinodal at a temperature where its curves give a different density.
    double rf = 0.0, pf = 0.0;
    ASSERT_EQ(tpf_spinodal_at(m, s, TPF_PHASE_LIQUID, m->x, t, &rf, &pf, &above), 0);
    ASSERT_GT(std::fabs(rf - r), 1e-3 * r);
    EXPECT_EQ(s->last_liq, r);
    // The next call for a nearby state starts from there and finds that state's last minimum.
    const double t2 = t + 0.5;
    const zyr::test::Extrema ref2 = OuterExtremaOnAFineGrid(m, x, t2);
    const long before = tpf_spinodal_walk_evaluations();
    double r2 = r;
    ASSERT_EQ(tpf_spinodal_at(m, s, TPF_PHASE_LIQUID, x, t2, &r2, &p, &above), 0);
    EXPECT_NEAR(r2 / ref2.last_min, 1.0, 1e-6);
    EXPECT_LT(tpf_spinodal_walk_evaluations() - before, 400);
}


// The drivers set up R32/R125 from mass fractions 0.5 and 0.5 (mole fractions 0.6976/0.3024)
// and test at the fractions the set-up stores: the densities they test lie at (or, for the local
// extremum tests, far from) the extrema of that composition's 293 K isotherm. Each printed verdict
// matches the extremum test at that composition; the extrema themselves come from the sign changes
// of dp/drho on a fine grid, refined by bisection.
TEST(SpinodalSelfTest, DriversReportWhatTheyTest)
{
    zyr::test::CurrentSystem sys;
    const int idx[2] = {9, 11};
    const double w[2] = {0.5, 0.5};
    int entry = 0;
    ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry), 0);
    tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
    const double x0 = (0.5 / 52.024) / (0.5 / 52.024 + 0.5 / 120.0214);
    EXPECT_NEAR(m->x[0], x0, 1e-9);
    EXPECT_NEAR(m->x[0], 0.6976, 1e-4);
    auto slope = [&](double r) { return Value(tpf_mix_dpdrho_x, m, m->x, r, 293.0); };
    // The first extremum is the vapour spinodal, the last the liquid spinodal; both within the
    // rounding of the mixture data of the drivers' densities (at equal mole fractions they lie
    // far from them).
    const Extrema extrema = OuterExtremaOnAFineGrid(m, m->x, 293.0);
    EXPECT_NEAR(extrema.first_max, 1.78179913224343, 1e-6);
    EXPECT_NEAR(extrema.last_min, 13.2663249410493, 1e-6);

    zyr::test::ScopedCapture capture;
    tpf_spinodal_selftest_liq();
    tpf_spinodal_selftest_vap();
    const std::string text = capture.all(stderr);
    const char* names[2] = {"Liquid spinodal", "Vapor spinodal"};
    const char* second[2] = {"is last extremum", "is first extremum"};
    const double dens[2][3] = {{6.5, 8.924477471032, 13.2663249410493}, {3.5, 5.4985808991422, 1.78179913224343}};
    for (int d = 0; d < 2; ++d) {
        const char* tests[3] = {"is local extremum", second[d], "is true spinodal"};
        for (int k = 0; k < 3; ++k) {
            const int r = d == 0 ? tpf_spinodal_test_liq(m, m->x, 293.0, dens[d][k])
                                 : tpf_spinodal_test_vap(m, m->x, 293.0, dens[d][k]);
            const bool failed = k < 2 ? r == TPF_SPINODAL_OK : r == TPF_SPINODAL_BAD;
            const std::string line = std::string("\n'") + names[d] + "' TEST '" + tests[k] + "' " +
                                     (failed ? "FAILED" : "SUCCEEDED") + ":\n";
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
        // 6.5 and 3.5 mol/L are no extrema of the isotherm (|dp/drho| far above 1e-5).
        EXPECT_GT(std::fabs(slope(dens[d][0])), 1.0);
    }
}

// The spline lookup on a record of straight spinodal lines (the splines reproduce them): values at
// or below 1e-12 come back as 1e-12, temperatures above the top give the top's density with the
// above-flag set.
TEST(SpinodalLookup, FloorAndTop)
{
    zyr::test::CurrentSystem sys;
    tpf_spinodal* s = tpf_spinodal_new(8);
    const double t[5] = {100.0, 150.0, 200.0, 250.0, 300.0};
    for (int k = 0; k < 5; ++k) {
        s->t[k] = t[k];
        s->rho_vap[k] = 0.01 * (t[k] - 200.0);  // 0 at 200 K, negative below
        s->rho_liq[k] = 20.0 - 0.02 * t[k];
    }
    s->count = 5;
    s->t_top = 300.0;
    s->sp_vap = tpf_spline_1d(5, s->t, s->rho_vap, "vapour");
    s->sp_liq = tpf_spline_1d(5, s->t, s->rho_liq, "liquid");
    ASSERT_GE(s->sp_vap, 0);
    ASSERT_GE(s->sp_liq, 0);
    struct Case {
        double t, vap;  // the liquid line's value is 20 - 0.02 T up to the top
        int above;
    };
    for (const Case& c :
         {Case{120.0, 1e-12, 0}, Case{200.0, 1e-12, 0}, Case{200.0 + 5e-11, 1e-12, 0}, Case{200.0 + 1e-9, 1e-11, 0},
          Case{260.0, 0.6, 0}, Case{300.0, 1.0, 0}, Case{340.0, 1.0, 1}}) {
        int above_v = -1, above_l = -1;
        EXPECT_NEAR(tpf_spinodal_rho_vap(s, c.t, &above_v), c.vap, 1e-14) << c.t;
        EXPECT_NEAR(tpf_spinodal_rho_liq(s, c.t, &above_l), 20.0 - 0.02 * std::min(c.t, 300.0), 1e-12) << c.t;
        EXPECT_EQ(above_v, c.above) << c.t;
        EXPECT_EQ(above_l, c.above) << c.t;
    }
    tpf_spinodal_free(s);
    std::free(s);
}


// N2/O2's equation has loops besides the outer one: near 105.6 K (0.7/0.3 by mass) the outer
// extrema meet inner ones and vanish, a loop of 10.8 to 14.1 mol/L with pressures of +-1e8 kPa
// stays up to the critical point, and near 122 K and 127 K further extrema appear. The curves
// are the isotherm's first maximum and last minimum at every temperature up to the critical
// point, and the vapour curve stays below the liquid one. The traced pair used to end at
// 105.6 K and a spline ran from it to the critical point at 133.5 K: at 110 K the vapour
// spinodal was 49.6 mol/L, above the liquid's 19.5; for 0.6/0.4 the liquid spinodal fell to the
// 1e-12 floor and a vapour at 107.3 K, 884 kPa was refused.
TEST(SpinodalLoops, CurvesFollowTheOuterExtremaThroughTheEquationsLoops)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        double mass;               // N2 mass fraction
        std::vector<double> temps;  // K, away from the jumps of the outer extrema
    };
    const Case cases[] = {
        {0.7, {95.0, 104.0, 106.0, 110.0, 115.0, 120.0, 124.0, 126.0, 129.0, 131.0, 133.0}},
        {0.6, {100.0, 107.0, 109.0, 112.0, 118.0, 124.0, 127.0, 132.0, 135.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        tpf_fluid* m = nullptr;
        ASSERT_EQ(zyr::test::LoadBinary(2, 3, c.mass, &m), 0);
        zyr::test::SpinodalCurves curves(m);
        ASSERT_TRUE(curves.built);
        tpf_spinodal* s = curves.s;
        double tcs = 0.0, rcs = 0.0;
        ASSERT_EQ(tpf_spinodal_critical(m, m->x, &tcs, &rcs), 0);
        EXPECT_DOUBLE_EQ(s->t_top, tcs);
        int above = 0;
        for (double t : c.temps) {
            const Extrema ref = OuterExtremaOnAFineGrid(m, m->x, t);
            ASSERT_GT(ref.first_max, 0.0) << t;
            ASSERT_GT(ref.last_min, ref.first_max) << t;
            EXPECT_NEAR(tpf_spinodal_rho_vap(s, t, &above) / ref.first_max, 1.0, 2e-3) << t;
            EXPECT_NEAR(tpf_spinodal_rho_liq(s, t, &above) / ref.last_min, 1.0, 2e-3) << t;
        }
        for (double t = 80.0; t < s->t_top; t += 0.25)
            EXPECT_LT(tpf_spinodal_rho_vap(s, t, &above), tpf_spinodal_rho_liq(s, t, &above)) << t;
        // A vapour below its spinodal pressure in the loop's range of temperatures: the root of
        // the pressure below the first maximum.
        const double t = 107.3, p = 884e3;
        double r = p / 1000.0 / (kR * t);
        ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_VAPOUR, m->x, p, t, &r), 0);
        EXPECT_NEAR(1000.0 * tpf_mix_p_x(m, m->x, r, t) / p, 1.0, 1e-8);
        EXPECT_LT(r, OuterExtremaOnAFineGrid(m, m->x, t).first_max);
    }
}

// For another composition the feed's curve is refined by Newton, which can settle on an inner
// extremum: N2/O2 with 0.713 N2 (mole) at 126.654 K, an incipient liquid of air, has a minimum
// at 8.25 mol/L inside its loops and its last one at 14.14. Started from the inner one (the last
// density found for a foreign composition), the spinodal is still the last minimum; bounded by
// the inner one, the incipient liquid at 2813 kPa was refused and air's envelope stopped at its
// dew branch.
TEST(SpinodalLoops, AnotherCompositionGetsItsOuterExtremum)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* m = nullptr;
    ASSERT_EQ(zyr::test::LoadBinary(2, 3, 0.757614, &m), 0);  // air: mole fractions 0.7812 / 0.2188
    zyr::test::SpinodalCurves curves(m);
    ASSERT_TRUE(curves.built);
    tpf_spinodal* s = curves.s;
    const double t = 126.654, x[2] = {0.712975, 0.287025};
    const Extrema ref = OuterExtremaOnAFineGrid(m, x, t);
    ASSERT_GT(ref.last_min, 13.0);
    s->flag = 0;  // the last foreign composition was found: its cached density is the start
    s->last_liq = 8.3;
    double r = 8.3, p = 0.0;
    int above = 0;
    ASSERT_EQ(tpf_spinodal_at(m, s, TPF_PHASE_LIQUID, x, t, &r, &p, &above), 0);
    EXPECT_EQ(above, 0);
    EXPECT_NEAR(r / ref.last_min, 1.0, 1e-6);
    double rho = 20.0;
    ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_LIQUID, x, 2812.92e3, t, &rho), 0);
    EXPECT_GT(rho, ref.last_min);
    EXPECT_NEAR(1000.0 * tpf_mix_p_x(m, x, rho, t) / 2812.92e3, 1.0, 1e-8);
}

namespace {

// R32/R125 fed 50/50 by mass with the curves of its own composition, messages captured.
struct HalfR32HalfR125 {
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* m = nullptr;
    std::unique_ptr<zyr::test::SpinodalCurves> curves;
    HalfR32HalfR125()
    {
        if (zyr::test::LoadBinary(9, 11, 0.5, &m) == 0) curves = std::make_unique<zyr::test::SpinodalCurves>(m);
    }
    bool built() const { return curves && curves->built; }
};

// Every answer of the phase-density solver at (x, t, p) from each start and for both phases:
// where it succeeds, the density solves p (the library's own p(rho, T)), p rises with the
// density there, and it lies outside the isotherm's outer loop on the fine grid (a liquid at or
// above the last minimum, a vapour at or below the first maximum). Where the isotherm has a loop,
// a liquid above the last minimum's pressure and a vapour below the first maximum's must be
// found, each on its side. Returns the liquid density found (-1 when none).
double CheckPhaseDensities(tpf_fluid* m, tpf_spinodal* s, const double* x, double t, double p,
                           const std::vector<double>& starts)
{
    const Extrema ref = OuterExtremaOnAFineGrid(m, x, t);
    const bool loop = ref.first_max > 0.0 && ref.last_min > ref.first_max;
    double liquid = -1.0;
    for (const int label : {TPF_PHASE_LIQUID, TPF_PHASE_VAPOUR}) {
        const bool is_liquid = label == TPF_PHASE_LIQUID;
        const bool required =
            loop && (is_liquid ? p > 1000.0 * tpf_mix_p_x(m, x, ref.last_min, t) : p < 1000.0 * tpf_mix_p_x(m, x, ref.first_max, t));
        for (const double start : starts) {
            double r = start;
            const int status = tpf_mix_density_phase(m, s, label, x, p, t, &r);
            const std::string where = std::to_string(label) + " at " + std::to_string(t) + " K, " + std::to_string(p) +
                                      " Pa from " + std::to_string(start) + ": " + std::to_string(r);
            if (required) {
                EXPECT_EQ(status, 0) << where;
            }
            if (status != 0) continue;
            EXPECT_NEAR(1000.0 * tpf_mix_p_x(m, x, r, t) / p, 1.0, 1e-7) << where;
            EXPECT_GT(Value(tpf_mix_dpdrho_x, m, x, r, t), 0.0) << where;
            if (loop) {
                EXPECT_TRUE(r <= ref.first_max || r >= ref.last_min) << where;
            }
            if (required) {
                EXPECT_TRUE(is_liquid ? r >= ref.last_min : r <= ref.first_max) << where;
            }
            if (is_liquid) liquid = r;
        }
    }
    return liquid;
}

}  // namespace

// CH4/C2H6 (0.3, 0.5 and 0.7 by mass): the critical spinodal point is where the vapour maximum
// meets an inner minimum, and the isotherms keep a loop between later extrema for some tenths of
// a kelvin above it (0.5: the point at 228.332 K, a loop of 10.416 to 11.091 mol/L at 228.5 K,
// where a liquid at 4639 kPa came back 10.7967 mol/L with dp/drho = -10.8). From 0.25 K below
// the point to 0.6 K above it, at pressures inside and beside each loop and from starts inside
// it, every density returned is a phase's.
TEST(SpinodalLoops, NoDensityInsideALoopBeyondTheCriticalSpinodalPoint)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    for (const double mass : {0.3, 0.5, 0.7}) {
        SCOPED_TRACE(mass);
        tpf_fluid* m = nullptr;
        ASSERT_EQ(zyr::test::LoadBinary(28, 47, mass, &m), 0);
        zyr::test::SpinodalCurves curves(m);
        ASSERT_TRUE(curves.built);
        double tcs = 0.0, rcs = 0.0;
        ASSERT_EQ(tpf_spinodal_critical(m, m->x, &tcs, &rcs), 0);
        int loops = 0;
        for (double t = tcs - 0.25; t < tcs + 0.6; t += 0.1) {
            const Extrema ref = OuterExtremaOnAFineGrid(m, m->x, t);
            std::vector<double> starts = {rcs, 1.3 * rcs, 0.5 * rcs};
            std::vector<double> pressures = {1000.0 * tpf_mix_p_x(m, m->x, rcs, t)};
            if (ref.first_max > 0.0 && ref.last_min > ref.first_max) {
                ++loops;
                const double mid = 0.5 * (ref.first_max + ref.last_min);
                starts.insert(starts.end(), {mid, ref.first_max, ref.last_min, 0.99 * ref.last_min});
                pressures = {1000.0 * tpf_mix_p_x(m, m->x, mid, t), 1000.5 * tpf_mix_p_x(m, m->x, ref.last_min, t),
                             999.5 * tpf_mix_p_x(m, m->x, ref.first_max, t)};
            }
            for (const double p : pressures) CheckPhaseDensities(m, curves.s, m->x, t, p, starts);
        }
        EXPECT_GE(loops, 3);
        if (mass == 0.5) {  // the state of the report
            double r = 10.8;
            ASSERT_EQ(tpf_mix_density_phase(m, curves.s, TPF_PHASE_LIQUID, m->x, 4639e3, 228.5, &r), 0);
            EXPECT_GT(r, OuterExtremaOnAFineGrid(m, m->x, 228.5).last_min);
        }
    }
}

// A composition other than the feed's whose isotherm has two loops: R32/R125 fed 50/50 by mass,
// compositions rich in R32 at 300 to 330 K. The liquid spinodal refined from the feed's can be
// the inner minimum (0.95/0.05 by mole at 320 K: 7.03 mol/L, the last one at 13.75), and a
// liquid at 2500 kPa came back 8.67 or 10.36 mol/L for 15.60. From fresh and cached starts, at
// pressures above the last minimum's, the liquid is the root beyond the last minimum.
TEST(SpinodalLoops, AForeignCompositionWithTwoLoopsGetsItsLastMinimum)
{
    HalfR32HalfR125 fluid;
    ASSERT_TRUE(fluid.built());
    tpf_fluid* m = fluid.m;
    tpf_spinodal* s = fluid.curves->s;
    for (const double x1 : {0.9, 0.95, 0.97}) {
        const double x[2] = {x1, 1.0 - x1};
        for (const double t : {300.0, 320.0, 330.0}) {
            const Extrema ref = OuterExtremaOnAFineGrid(m, x, t);
            ASSERT_GT(ref.last_min, ref.first_max) << x1 << " " << t;
            const double p_min = 1000.0 * tpf_mix_p_x(m, x, ref.last_min, t);
            for (const double p : {2500e3, std::max(p_min, 0.0) + 200e3, std::max(p_min, 0.0) + 5000e3}) {
                if (!(p > p_min)) continue;
                for (const double cached : {0.0, 0.5 * ref.last_min, 0.8 * ref.last_min}) {
                    s->flag = cached > 0.0 ? 0 : -1;
                    s->last_liq = cached;
                    double r = 1.1 * ref.last_min;
                    ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_LIQUID, x, p, t, &r), 0)
                        << x1 << " at " << t << " K, " << p << " Pa";
                    EXPECT_GE(r, ref.last_min) << x1 << " at " << t << " K, " << p << " Pa, cached " << cached;
                    EXPECT_NEAR(1000.0 * tpf_mix_p_x(m, x, r, t) / p, 1.0, 1e-7);
                    EXPECT_GT(Value(tpf_mix_dpdrho_x, m, x, r, t), 0.0);
                }
            }
        }
    }
    // The state of the report, from starts inside the loops.
    const double x[2] = {0.95, 0.05};
    s->flag = -1;
    const double liquid = CheckPhaseDensities(m, s, x, 320.0, 2500e3, {7.5, 8.67, 10.36, 12.0, 16.0});
    EXPECT_NEAR(liquid, 15.60, 0.01);
}

// Below the triple point the liquid spinodal of a composition near R32/R125 50/50 by mass lies
// above rho_max (0.692 R32 by mole at 107.47 K: 22.06 mol/L, rho_max 20.68), where the isotherm
// still falls at rho_max and has an inner minimum far below (5.57 mol/L, -3e17 Pa). Whatever the
// earlier calls left in the record (the alternating flag, the cached density: none, the inner
// minimum, the outer one, a mid value), the spinodal of the foreign liquid is the last minimum of
// a fine grid that reaches past rho_max, and the same for every such history; a dew point at 1 Pa
// was refused or solved depending on which call had come before.
TEST(SpinodalLoops, AForeignLiquidSpinodalAboveRhoMaxDoesNotDependOnEarlierCalls)
{
    HalfR32HalfR125 fluid;
    ASSERT_TRUE(fluid.built());
    tpf_fluid* m = fluid.m;
    tpf_spinodal* s = fluid.curves->s;
    // The walks start at the fluid's rho_max: it is put at the least of the constituents' mass
    // density bounds in moles of the mixture (20.68 mol/L), below these foreign liquids' spinodals.
    m->rho_max = std::min(m->comp[0]->rho_max * m->comp[0]->molar_mass, m->comp[1]->rho_max * m->comp[1]->molar_mass) /
                 m->molar_mass;
    int above_rho_max = 0;
    for (const double x1 : {0.55, 0.62, 0.692221, 0.75}) {
        const double x[2] = {x1, 1.0 - x1};
        for (const double t : {100.0, 107.472, 112.0, 117.0, 125.0}) {
            const Extrema ref = OuterExtremaOnAFineGrid(m, x, t, 3.0 * m->rho_max);
            ASSERT_GT(ref.last_min, ref.first_max) << x1 << " " << t;
            if (ref.last_min > m->rho_max) ++above_rho_max;
            const Extrema inner = OuterExtremaOnAFineGrid(m, x, t);  // stops at rho_max
            double first = -1.0;
            for (const int flag : {-1, 0, 1})
                for (const double cached : {0.0, inner.last_min, ref.last_min, 0.5 * m->rho_max}) {
                    const std::string where = std::to_string(x1) + " at " + std::to_string(t) + " K, flag " +
                                              std::to_string(flag) + ", cached " + std::to_string(cached);
                    s->flag = flag;
                    s->last_liq = cached;
                    s->last_vap = 0.0;
                    double r = 1.1 * ref.last_min, p = 0.0;
                    int above = 0;
                    ASSERT_EQ(tpf_spinodal_at(m, s, TPF_PHASE_LIQUID, x, t, &r, &p, &above), 0) << where;
                    EXPECT_EQ(above, 0) << where;
                    EXPECT_NEAR(r / ref.last_min, 1.0, 1e-6) << where;
                    if (first < 0.0) first = r;
                    EXPECT_NEAR(r / first, 1.0, 1e-9) << where;
                }
        }
    }
    EXPECT_GE(above_rho_max, 5);
}
