// The saturation curves of every pure fluid between their traced points: the answers of the
// curve-based routes (psat and the saturated densities by T, the two-phase pressure at (v, T),
// the saturation temperature by p) against the phase equilibrium of the fluid's own equation,
// solved here on equal pressures and equal Gibbs energies, from t_low to 1 K below t_crit.
#include "properties/two_phase/tpf_sat_refine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <algorithm>
#include <vector>
#include <string>

#include "numerics/interpolation/nd_spline.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/pure_equilibrium.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"

using zyr::test::Equilibrium;
using zyr::test::SolvePureEquilibrium;

TEST(SaturationCurves, EveryRouteHoldsTheEquilibriumBetweenTracedPoints)
{
    std::mt19937 gen(103);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    int worst_reported = 0;
    const int loaded = zyr::test::ForEveryPureFluid([&](zyr::test::CurrentSystem&, int n, tpf_fluid* f,
                                                         const std::string& name) {
        double tc = 0.0, pc = 0.0, vc = 0.0;
        tpf_crit_sat_(&pc, &vc, &tc, &n);
        double t_low = f->t_min;
        const int steps = 700;
        int bad = 0, checked = 0;
        for (int k = 0; k < steps; ++k) {
            double t = t_low + (tc - 1.0 - t_low) * (k + jitter(gen)) / steps;
            double rv = 0.0, rl = 0.0, ps = 0.0;
            tpf_sat_t_rho_(&t, &rv, &rl, &ps, &n);
            if (!(rl > 0.0)) continue;  // below the curves
            const Equilibrium e = SolvePureEquilibrium(n, t, rl, rv);
            if (!e.ok) {
                ADD_FAILURE() << name << ": no equilibrium at " << t;
                continue;
            }
            ++checked;
            auto off = [](double a, double b) { return !(std::fabs(a / b - 1.0) <= 1e-4); };
            double x = 0.0, rv2 = 0.0, rl2 = 0.0, ps2 = 0.0;
            tpf_sat_tx_rho_(&t, &x, &rv2, &rl2, &ps2, &n);
            double v = 2.0 / (e.rho_l + e.rho_v), p2ph = 0.0, p = e.p, ts = 0.0, rv3 = 0.0, rl3 = 0.0;
            tpf_p2ph_vt_(&p2ph, &v, &t, &n);
            tpf_sat_p_rho_(&p, &rv3, &rl3, &ts, &n);
            const bool wrong = off(ps, e.p) || off(rv, e.rho_v) || off(rl, e.rho_l) || off(ps2, e.p) ||
                               off(rv2, e.rho_v) || off(rl2, e.rho_l) || off(p2ph, e.p) || off(rv3, e.rho_v) ||
                               off(rl3, e.rho_l) || !(std::fabs(ts - t) <= 1e-3);
            if (wrong && ++bad <= 3 && ++worst_reported <= 60)
                ADD_FAILURE() << name << " at " << t << " K: psat " << e.p << " Pa; by T " << ps2 << ", rho_v " << rv2
                              << " for " << e.rho_v << ", rho_l " << rl2 << " for " << e.rho_l << "; p2ph " << p2ph
                              << "; equilibrium route " << ps << "; T(p) " << ts << ", rho_v(p) " << rv3;
        }
        EXPECT_GT(checked, steps / 2) << name;
        EXPECT_EQ(bad, 0) << name;
    });
    EXPECT_GT(loaded, 60);
}

// The refinement on a curve known in closed form (psat = exp(a - b/T), densities alike):
// splines with the builders' settings through the refined points hold it within 1e-4 between
// the points; the critical band is left alone, a solve that fails inserts nothing, and a list
// of one or two points comes back as it was.
TEST(SaturationCurves, RefinementOnAClosedFormCurve)
{
    using zyr::properties::SatPoint;
    const double tc = 400.0, t_min = 80.0;
    auto exact = [](double t) {
        return SatPoint{t, std::exp(22.0 - 2600.0 / t), 1600.0 - 1.5 * t, std::exp(9.0 - 2500.0 / t)};
    };
    std::vector<SatPoint> grid;
    const int n = 60;
    for (int i = 0; i < n; ++i) grid.push_back(exact(tc + (t_min - tc) * (double(i) * i) / ((n - 1.0) * (n - 1.0))));
    int solves = 0;
    auto solve = [&](double t, const SatPoint&, const SatPoint&, SatPoint& out) {
        ++solves;
        out = exact(t);
        return true;
    };
    const std::vector<SatPoint> refined = zyr::properties::TpfSatRefine(grid, tc, solve);
    EXPECT_GT(refined.size(), grid.size());
    for (size_t i = 1; i < refined.size(); ++i) ASSERT_LT(refined[i].t, refined[i - 1].t) << i;
    const zyr::properties::SatColumns c = zyr::properties::TpfSatColumns(refined);
    int method = 2, dimension = 1, points = static_cast<int>(c.t.size()), discontinuity = 0;
    int codes[2] = {1, 1}, modes[2] = {1, 1};
    double ends[2] = {0.0, 0.0};
    double* axes[1] = {const_cast<double*>(c.t.data())};
    int h = zyrsplinitnd(&method, &dimension, &points, axes, const_cast<double*>(c.p.data()), codes, ends, modes,
                         &discontinuity);
    ASSERT_GE(h, 0);
    double worst = 0.0;
    for (double t = t_min; t < tc - 1.0; t += 0.0371) {
        double v = 0.0, x = t;
        spleval(&h, &x, &v);
        worst = std::fmax(worst, std::fabs(v / exact(t).p - 1.0));
    }
    splfree(&h);
    EXPECT_LT(worst, 1e-4);
    // The same grid without the refinement misses it by far more.
    const zyr::properties::SatColumns g = zyr::properties::TpfSatColumns(grid);
    points = n;
    axes[0] = const_cast<double*>(g.t.data());
    h = zyrsplinitnd(&method, &dimension, &points, axes, const_cast<double*>(g.p.data()), codes, ends, modes,
                     &discontinuity);
    double v = 0.0, x = 0.5 * (g.t[n - 1] + g.t[n - 2]);
    spleval(&h, &x, &v);
    splfree(&h);
    EXPECT_GT(std::fabs(v / exact(x).p - 1.0), 1e-3);
    // Nothing is inserted within 0.5 K of t_crit.
    for (const SatPoint& q : refined) {
        if (q.t > tc - 0.5 && q.t < tc) {
            EXPECT_TRUE(std::any_of(grid.begin(), grid.end(), [&](const SatPoint& g0) { return g0.t == q.t; })) << q.t;
        }
    }
    // A solve that fails inserts nothing; short lists come back unchanged.
    auto fail = [](double, const SatPoint&, const SatPoint&, SatPoint&) { return false; };
    EXPECT_EQ(zyr::properties::TpfSatRefine(grid, tc, fail).size(), grid.size());
    for (size_t k : {size_t{0}, size_t{1}, size_t{2}}) {
        std::vector<SatPoint> few(grid.begin(), grid.begin() + static_cast<long>(k));
        EXPECT_EQ(zyr::properties::TpfSatRefine(few, tc, fail).size(), k);
    }
    EXPECT_GT(solves, 0);
}
