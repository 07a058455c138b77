#include "properties/two_phase/tpf_mixture_spinodal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "numerics/solve/newton.h"
#include "properties/two_phase/tpf_fluid.h"
#include "properties/two_phase/tpf_init.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_spline_values.h"
#include "core/messages.h"

namespace {

// The value of a derivative function that writes its result to an out argument.
template <class Fn>
double Value(Fn fn, tpf_fluid* m, const double* x, double rho, double t)
{
    double v = 0.0;
    fn(m, x, rho, t, &v);
    return v;
}

using zyr::properties::tpf::SplineValue;

constexpr double kR = 8.3144598;

struct Data {
    tpf_fluid* m;
    const double* x;
    double t;
    double p;  // Pa, density residuals only
};

void tpf_spinodal_res_dpdrho(double* r, int*, void* user, double* f, int*)
{
    auto* d = static_cast<Data*>(user);
    f[0] = Value(tpf_mix_dpdrho_x, d->m, d->x, r[0], d->t);
}
void tpf_spinodal_res_d2p(double* r, int*, void* user, double* j, int*)
{
    auto* d = static_cast<Data*>(user);
    j[0] = Value(tpf_mix_d2pdrho2_x, d->m, d->x, r[0], d->t);
}
void tpf_spinodal_res_crit(double* v, int*, void* user, double* f, int*)
{
    auto* d = static_cast<Data*>(user);
    f[0] = Value(tpf_mix_dpdrho_x, d->m, d->x, v[1], v[0]);
    f[1] = Value(tpf_mix_d2pdrho2_x, d->m, d->x, v[1], v[0]);
}
void tpf_mix_density_res_p(double* r, int*, void* user, double* f, int*)
{
    auto* d = static_cast<Data*>(user);
    f[0] = 1000.0 * tpf_mix_p_x(d->m, d->x, r[0], d->t) - d->p;
}
void tpf_mix_density_res_dp(double* r, int*, void* user, double* j, int*)
{
    auto* d = static_cast<Data*>(user);
    j[0] = 1000.0 * Value(tpf_mix_dpdrho_x, d->m, d->x, r[0], d->t);
}

// One Newton solve of a phase density, accepted when ndnr met a tolerance with a positive,
// finite density (the side of the spinodal is the caller's test).
bool SolveDensity(double* r, Data* d)
{
    const int n = 1, maxit = 400, verbosity = 0;
    const double tol = 1e-9;
    int converged = 0;
    ndnr(r, &n, tpf_mix_density_res_p, tpf_mix_density_res_dp, d, &tol, &tol, &maxit, &converged, nullptr, &verbosity);
    return converged == 1 && std::isfinite(r[0]) && r[0] > 0.0;
}

// One Newton solve; a result counts only when its residual is within scale (a step-size
// convergence far from the root, as at temperatures far below the range, is not a solution).
bool Solve1(double* r, NdnrResidual res, NdnrJacobian jac, Data* d, double scale)
{
    const int n = 1, maxit = 400, verbosity = 0;
    const double tol = 1e-9;
    int converged = 0, status = 0, nn = 1;
    ndnr(r, &n, res, jac, d, &tol, &tol, &maxit, &converged, nullptr, &verbosity);
    if (converged != 1 || !std::isfinite(r[0]) || !(r[0] > 0.0)) return false;
    double f = 0.0, slope = 0.0;
    res(r, &nn, d, &f, &status);
    // The residual cannot be smaller than the slope times the rounding of the root.
    if (jac) jac(r, &nn, d, &slope, &status);
    return std::fabs(f) <= scale + 1e-14 * std::fabs(slope * r[0]);
}

double PX(tpf_fluid* m, const double* x, double rho, double t) { return tpf_mix_p_x(m, x, rho, t); }

bool OwnComposition(const tpf_fluid* m, const double* x)
{
    for (int i = 0; i < m->n_comp; ++i)
        if (std::fabs(x[i] - m->x[i]) > 1e-6) return false;
    return true;
}

// Both spinodals at t from the previous densities.
bool Pair(tpf_fluid* m, const double* x, double t, double* rl, double* rv)
{
    double l = *rl, v = *rv;
    if (tpf_spinodal_density_phase(m, TPF_PHASE_LIQUID, x, t, &l) != 0) return false;
    if (tpf_spinodal_density_phase(m, TPF_PHASE_VAPOUR, x, t, &v) != 0) return false;
    // A pair whose vapour density is not below its liquid one has crossed over (both solves found
    // the same extremum) and would spline a false curve; it counts as a failure.
    if (!(v < l)) return false;
    *rl = l;
    *rv = v;
    return true;
}

long g_walk_evaluations = 0;  // evaluations of dp/drho and d2p/drho2 by isotherm walks so far

// The critical spinodal point of composition x (dp/drho = d2p/drho2 = 0) by Newton from (t0,
// rho0): 0 and the point, or 1 and -1 for both.
int CriticalFrom(tpf_fluid* m, const double* x, double t0, double rho0, double* t, double* rho)
{
    Data d{m, x, 0.0, 0.0};
    double v[2] = {t0, rho0};
    const int n = 2, maxit = 400, verbosity = 0;
    const double ftol = 1e-6, xtol = 1e-7;
    int converged = 0;
    ndnr(v, &n, tpf_spinodal_res_crit, nullptr, &d, &ftol, &xtol, &maxit, &converged, nullptr, &verbosity);
    if (converged != 1 || !(v[0] > 0.0) || !(v[1] > 0.0) || !std::isfinite(v[0]) || !std::isfinite(v[1])) {
        *t = *rho = -1.0;
        return 1;
    }
    *t = v[0];
    *rho = v[1];
    return 0;
}

// The outer extrema of an isotherm by walking in steps of 1/2000 of ln(rho_max / 1e-10); each
// extremum is bisected on dp/drho and polished by Newton where Newton stays on it. A loop
// narrower than one step (N2/O2 0.7/0.3 near 105.64 K: dp/drho < 0 over 0.4 % in density, the
// step is 1.3 %) has dp/drho > 0 at both grid points around it; it shows as a minimum of dp/drho
// between them (d2p/drho2 from negative to positive), which is located and tested for its sign.
struct Walk {
    tpf_fluid* m;
    const double* x;
    double t;
    double lo = 1e-10, hi, factor;

    Walk(tpf_fluid* fluid, const double* comp, double temp)
        : m(fluid), x(comp), t(temp), hi(fluid->rho_max), factor(std::exp(std::log(hi / lo) / 1999.0))
    {
    }
    double Slope(double r) const
    {
        ++g_walk_evaluations;
        return Value(tpf_mix_dpdrho_x, m, x, r, t);
    }
    double Curvature(double r) const
    {
        ++g_walk_evaluations;
        return Value(tpf_mix_d2pdrho2_x, m, x, r, t);
    }
    // Where dp/drho is positive at a < b and has a minimum between them (d2p/drho2 ca negative at
    // a, cb positive at b), the density of that minimum when dp/drho is not positive there, else -1.
    double DipBetween(double a, double b, double ca, double cb) const
    {
        if (!(ca < 0.0 && cb > 0.0)) return -1.0;
        for (int it = 0; it < 200 && b - a > 1e-14 * b; ++it) {
            const double c = 0.5 * (a + b);
            (Curvature(c) < 0.0 ? a : b) = c;
        }
        const double r = 0.5 * (a + b);
        return Slope(r) <= 0.0 ? r : -1.0;
    }
    double Extremum(double a, double b, int label) const
    {
        const bool positive_a = Slope(a) > 0.0;
        for (int it = 0; it < 200 && b - a > 1e-14 * b; ++it) {
            const double c = 0.5 * (a + b);
            ((Slope(c) > 0.0) == positive_a ? a : b) = c;
        }
        const double r = 0.5 * (a + b);
        double polished = r;
        if (tpf_spinodal_density_phase(m, label, x, t, &polished) == 0 && std::fabs(polished - r) <= 1e-6 * r)
            return polished;
        return r;
    }
    // The first maximum, walking up from `from` (from 1e-10 when the isotherm falls there
    // already); -1 when there is none. The walk ends where it reaches `until`: a caller that
    // wants only a maximum below that density is spared the rest of the isotherm.
    double FirstMaximum(double from, double until = HUGE_VAL) const
    {
        if (!(hi > lo)) return -1.0;
        double r = std::clamp(from, lo, hi), f = Slope(r);
        if (!(f > 0.0)) r = lo, f = Slope(r);
        double c = Curvature(r);
        while (r < hi && r < until) {
            const double next = std::min(r * factor, hi), fn = Slope(next), cn = Curvature(next);
            if (f > 0.0 && fn <= 0.0) return Extremum(r, next, TPF_PHASE_VAPOUR);
            if (f > 0.0 && fn > 0.0) {
                const double dip = DipBetween(r, next, c, cn);
                if (dip > 0.0) return Extremum(r, dip, TPF_PHASE_VAPOUR);
            }
            r = next, f = fn, c = cn;
        }
        return -1.0;
    }
    // The last minimum, walking down from rho_max; -1 when there is none. The walk ends where
    // it reaches `until`, for a caller that wants only a minimum above that density.
    double LastMinimum(double until = 0.0) const
    {
        if (!(hi > lo)) return -1.0;
        double r = hi, f = Slope(r);
        // An isotherm still falling at rho_max has its last minimum above it (below the triple
        // point, R32/R125 at 107 K: at 22.06 mol/L, rho_max 20.68), and the walk down from there
        // met an inner one at 5.57 mol/L, a pressure of -3e17 Pa: the walk starts where the
        // isotherm rises again, looked for up to 4 rho_max.
        for (int k = 0; k < 200 && !(f >= 0.0) && r < 4.0 * hi; ++k) r *= factor, f = Slope(r);
        if (!(f >= 0.0)) return -1.0;
        double c = Curvature(r);
        while (r > lo && r > until) {
            const double below = std::max(r / factor, lo), fb = Slope(below), cb = Curvature(below);
            if (fb < 0.0 && f >= 0.0) return Extremum(below, r, TPF_PHASE_LIQUID);
            if (fb >= 0.0 && f >= 0.0) {
                const double dip = DipBetween(below, r, cb, c);
                if (dip > 0.0 && Slope(dip) < 0.0) return Extremum(dip, r, TPF_PHASE_LIQUID);
            }
            r = below, f = fb, c = cb;
        }
        return -1.0;
    }
};

// The isotherm's first maximum (looked for from v_from up) and last minimum: false when the
// isotherm has no loop.
bool OuterExtrema(tpf_fluid* m, const double* x, double t, double v_from, double* rl, double* rv)
{
    const Walk w(m, x, t);
    // Without a maximum there is no loop, and a minimum at or below the maximum is none of it:
    // the walk down stops there.
    const double v = w.FirstMaximum(v_from);
    if (!(v > 0.0)) return false;
    const double l = w.LastMinimum(v);
    if (!(l > v)) return false;
    *rl = l;
    *rv = v;
    return true;
}

}  // namespace

extern "C" {

tpf_spinodal* tpf_spinodal_new(int capacity)
{
    auto* s = static_cast<tpf_spinodal*>(std::calloc(1, sizeof(tpf_spinodal)));
    if (!s) FatalAllocError("tpf_spinodal_new");
    s->capacity = capacity;
    s->rho_liq = static_cast<double*>(std::calloc(static_cast<size_t>(capacity), sizeof(double)));
    s->rho_vap = static_cast<double*>(std::calloc(static_cast<size_t>(capacity), sizeof(double)));
    s->t = static_cast<double*>(std::calloc(static_cast<size_t>(capacity), sizeof(double)));
    if (!s->rho_liq || !s->rho_vap || !s->t) FatalAllocError("tpf_spinodal_new");
    s->t_top = -1.0;
    s->sp_liq = s->sp_vap = -1;
    s->flag = -1;
    return s;
}

void tpf_spinodal_free(tpf_spinodal* s)
{
    if (!s) return;
    std::free(s->rho_liq);
    std::free(s->rho_vap);
    std::free(s->t);
    s->rho_liq = s->rho_vap = s->t = nullptr;
}

int tpf_spinodal_density(tpf_fluid* m, const double* x, double t, double* rho)
{
    Data d{m, x, t, 0.0};
    double r = *rho;
    if (!Solve1(&r, tpf_spinodal_res_dpdrho, tpf_spinodal_res_d2p, &d, 1e-7 * kR * t)) return 1;
    *rho = r;
    return 0;
}

int tpf_spinodal_density_phase(tpf_fluid* m, int label, const double* x, double t, double* rho)
{
    double r = *rho;
    if (tpf_spinodal_density(m, x, t, &r) != 0) return 1;
    const double c = Value(tpf_mix_d2pdrho2_x, m, x, r, t);
    if (label == TPF_PHASE_LIQUID && c <= 0.0) return 1;
    if (label == TPF_PHASE_VAPOUR && c >= 0.0) return 1;
    *rho = r;
    return 0;
}

int tpf_spinodal_critical(tpf_fluid* m, const double* x, double* t, double* rho)
{
    double tc = 0.0, rc = 0.0;
    tpf_mix_crit_estimate(m, x, &tc, &rc);
    return CriticalFrom(m, x, tc, rc, t, rho);
}

int tpf_spinodal_scan(tpf_fluid* m, const double* x, double t, double rho_from, double rho_to)
{
    std::vector<double> grid(10000);
    tpf_grid_log(10000, rho_from, rho_to, grid.data());
    for (size_t k = 1; k < grid.size(); ++k)
        if (Value(tpf_mix_dpdrho_x, m, x, grid[k], t) < -1e-9) return TPF_SPINODAL_BAD;
    return TPF_SPINODAL_OK;
}

int tpf_spinodal_test_vap(tpf_fluid* m, const double* x, double t, double rho)
{
    if (std::fabs(Value(tpf_mix_dpdrho_x, m, x, rho, t)) > 1e-5) return TPF_SPINODAL_BAD;
    return tpf_spinodal_scan(m, x, t, 1e-10, rho);
}

int tpf_spinodal_test_liq(tpf_fluid* m, const double* x, double t, double rho)
{
    if (std::fabs(Value(tpf_mix_dpdrho_x, m, x, rho, t)) > 1e-5) return TPF_SPINODAL_BAD;
    const double rho_max = m->rho_max;  // mol/L, as the spinodal densities
    return tpf_spinodal_scan(m, x, t, rho, rho < rho_max ? rho_max : 2.0 * rho);
}

int tpf_spinodal_build(tpf_fluid* m, const double* x, tpf_spinodal* s)
{
    double t_cs = -1.0, rho_cs = -1.0;
    const bool crit = tpf_spinodal_critical(m, x, &t_cs, &rho_cs) == 0;
    double tc = 0.0, rc = 0.0;
    tpf_mix_crit_estimate(m, x, &tc, &rc);
    const double rho_max = m->rho_max;  // mol/L
    const double ts = 0.7 * tc;
    double rl = 15.0, rv = 0.001;
    bool ok_l = false, ok_v = false;
    for (int k = 0; k <= 20 && !(ok_l && ok_v); ++k) {
        if (!ok_l) {
            double r = rl;
            ok_l = tpf_spinodal_density_phase(m, TPF_PHASE_LIQUID, x, ts, &r) == 0 &&
                   tpf_spinodal_test_liq(m, x, ts, r) == TPF_SPINODAL_OK;
            if (ok_l) {
                rl = r;
            } else {
                rl += 1.0;
                if (rl >= rho_max) return 1;
            }
        }
        if (!ok_v) {
            double r = rv;
            ok_v = tpf_spinodal_density_phase(m, TPF_PHASE_VAPOUR, x, ts, &r) == 0 &&
                   tpf_spinodal_test_vap(m, x, ts, r) == TPF_SPINODAL_OK;
            if (ok_v)
                rv = r;
            else
                rv /= 10.0;
        }
    }
    if (!(ok_l && ok_v)) return 1;
    std::vector<double> dt, dl, dv, ut, ul, uv;
    dt.push_back(ts), dl.push_back(rl), dv.push_back(rv);
    // Downward branch.
    for (;;) {
        if (dt.size() >= 1000) break;
        double o = 2.0;
        bool done = false;
        for (int tries = 0; tries < 5; ++tries, o /= 10.0) {
            double l = dl.back(), v = dv.back();
            const double t = dt.back() - o;
            if (t < 1.0) break;
            if (Pair(m, x, t, &l, &v)) {
                dt.push_back(t), dl.push_back(l), dv.push_back(v);
                done = true;
                break;
            }
        }
        if (!done || dt.back() < 1.0 || dv.back() <= 1e-10) break;
    }
    // Upward branch.
    double step = 1.0, prev_t = ts, prev_l = rl, prev_v = rv;
    while (step >= 1e-4 && ut.size() < 1000) {
        if (crit)
            while (prev_t + step >= t_cs && step >= 1e-4) step /= 10.0;
        if (step < 1e-4) break;
        double l = prev_l, v = prev_v;
        const double t = prev_t + step;
        // A Newton pair that jumps (by more than a quarter of a density) has left its extremum
        // for another loop of the isotherm, which made the liquid spinodal of C2H6/C3H8 drop
        // from 10 to 2 mol/L, below the critical density, and the liquid phases there could not
        // be solved: it counts as a failure, and the step is reduced.
        if (Pair(m, x, t, &l, &v) && std::fabs(l - prev_l) <= 0.25 * prev_l &&
            std::fabs(v - prev_v) <= 0.25 * prev_v) {
            ut.push_back(t), ul.push_back(l), uv.push_back(v);
            prev_t = t, prev_l = l, prev_v = v;
        } else {
            step /= 10.0;
        }
    }
    // The pair can be lost well below the critical point while the isotherm keeps a loop between
    // other extrema (N2/O2 0.7/0.3 near 105.6 K: the outer extrema meet inner ones, and a loop of
    // 10.8 to 14.1 mol/L stays up to 122 K). The curves then go on with the first maximum and the
    // last minimum, which jump where an extremum appears or vanishes: each jump starts a spline
    // of its own. A spline through the jump, or from the lost pair to the critical point 28 K
    // higher, gave a vapour spinodal far above the liquid one.
    std::vector<size_t> breaks;
    bool reached_top = !crit || t_cs - prev_t < 1e-3;
    // The critical spinodal point can be where the vapour maximum meets an inner minimum while
    // the isotherms keep a loop between later extrema above it (CH4/C2H6 50/50 by mass: the point
    // at 228.332 K, a loop of 10.416 to 11.091 mol/L at 228.5 K): the curves are then walked on
    // past it, up to where no loop is left.
    double walk_top = t_cs;
    auto walk = [&]() {
        step = 1e-3;
        bool new_piece = true;  // the first point after the loss starts a spline
        while (step >= 1e-4 && ut.size() < 1000) {
            while (prev_t + step >= walk_top && step >= 1e-4) step /= 10.0;
            if (step < 1e-4) break;
            double t = prev_t + step;
            double l = prev_l, v = prev_v;
            // A first maximum below a thousandth of the last one is not looked for.
            if (!OuterExtrema(m, x, t, 1e-3 * prev_v, &l, &v)) {
                step /= 10.0;
                continue;
            }
            // A change of more than 5 % that does not shrink with the step (down to 1e-3 K) is a
            // jump; a steep but continuous curve is followed in shorter steps.
            const bool jump = std::fabs(l - prev_l) > 0.05 * prev_l || std::fabs(v - prev_v) > 0.05 * prev_v;
            if (jump && !new_piece && step > 1e-3) {
                step /= 10.0;
                continue;
            }
            if (jump || new_piece) {
                if (breaks.size() >= TPF_SPINODAL_MAX_BREAKS) break;
                // The jump is bisected in temperature: the earlier piece is carried up to it and
                // the new one starts there. Ending the earlier piece at its last point left a gap
                // up to a thousandth of a kelvin in which its spline was extrapolated (N2/O2
                // 0.7/0.3 at 122.40404 K: a vapour spinodal of 10.886 mol/L for 5.711).
                double lo_t = prev_t, lo_l = prev_l, lo_v = prev_v;
                double hi_t = t;
                for (int it = 0; it < 40 && hi_t - lo_t > 1e-9; ++it) {
                    const double mid = 0.5 * (lo_t + hi_t);
                    double ml = lo_l, mv = lo_v;
                    if (!OuterExtrema(m, x, mid, 1e-3 * lo_v, &ml, &mv)) break;
                    if (std::fabs(ml - lo_l) > 0.05 * lo_l || std::fabs(mv - lo_v) > 0.05 * lo_v) {
                        hi_t = mid, l = ml, v = mv;
                    } else {
                        lo_t = mid, lo_l = ml, lo_v = mv;
                    }
                }
                if (lo_t > prev_t) ut.push_back(lo_t), ul.push_back(lo_l), uv.push_back(lo_v);
                t = hi_t;
                // A spline needs two points: a piece that has only one is dropped.
                if (!breaks.empty() && ut.size() - breaks.back() < 2) {
                    ut.pop_back(), ul.pop_back(), uv.pop_back();
                    breaks.pop_back();
                }
                breaks.push_back(ut.size());
                new_piece = false;
            } else {
                step = std::min(1.0, 2.0 * step);
            }
            ut.push_back(t), ul.push_back(l), uv.push_back(v);
            prev_t = t, prev_l = l, prev_v = v;
        }
        if (!breaks.empty() && ut.size() - breaks.back() < 2) {
            ut.resize(breaks.back()), ul.resize(breaks.back()), uv.resize(breaks.back());
            breaks.pop_back();
        }
        // The critical point closes the curves only where they reach it; where no loop is left
        // below it, the curves end at their last point, and above it the phases are not bounded.
        reached_top = t_cs - (ut.empty() ? ts : ut.back()) < 0.1;
    };
    if (!reached_top) walk();
    if (crit && reached_top) {
        double l = 0.0, v = 0.0;
        if (OuterExtrema(m, x, t_cs + 1e-3, 1e-3 * prev_v, &l, &v)) {
            walk_top = HUGE_VAL;
            walk();
        }
    }
    const int n = static_cast<int>(dt.size() + ut.size()) + (crit && reached_top ? 1 : 0);
    if (n > s->capacity || n < 4) return 1;
    int k = 0;
    for (size_t i = dt.size(); i-- > 0; ++k) s->t[k] = dt[i], s->rho_liq[k] = dl[i], s->rho_vap[k] = dv[i];
    for (size_t i = 0; i < ut.size(); ++i, ++k) s->t[k] = ut[i], s->rho_liq[k] = ul[i], s->rho_vap[k] = uv[i];
    // The critical point only above the last traced temperature: a spline needs increasing T.
    if (crit && reached_top && t_cs > s->t[k - 1])
        s->t[k] = t_cs, s->rho_liq[k] = rho_cs, s->rho_vap[k] = rho_cs, ++k;
    s->count = k;
    s->t_top = s->t[k - 1];
    // One spline per piece between the jumps.
    std::vector<int> starts{0};
    for (size_t b : breaks) starts.push_back(static_cast<int>(dt.size() + b));
    starts.push_back(k);
    s->breaks = 0;
    for (size_t j = 0; j + 1 < starts.size(); ++j) {
        const int a = starts[j], len = starts[j + 1] - a;
        const int hl = tpf_spline_1d(len, s->t + a, s->rho_liq + a, "(liquid) DmolL=f(tSpinoK)");
        const int hv = tpf_spline_1d(len, s->t + a, s->rho_vap + a, "(vapor) DmolL=f(tSpinoK)");
        if (hl < 0 || hv < 0) return 1;
        if (j == 0) {
            s->sp_liq = hl, s->sp_vap = hv;
        } else {
            s->break_t[s->breaks] = s->t[a];
            s->break_liq[s->breaks] = hl, s->break_vap[s->breaks] = hv;
            ++s->breaks;
        }
    }
    return 0;
}

static double Lookup(const tpf_spinodal* s, bool liquid, double t, int* above)
{
    *above = 0;
    if (t > s->t_top) {
        t = s->t_top;
        *above = 1;
    }
    int handle = liquid ? s->sp_liq : s->sp_vap;
    for (int j = 0; j < s->breaks && t >= s->break_t[j]; ++j) handle = liquid ? s->break_liq[j] : s->break_vap[j];
    const double v = SplineValue(handle, t);
    return v > 1e-12 ? v : 1e-12;
}

long tpf_spinodal_walk_evaluations(void) { return g_walk_evaluations; }

double tpf_spinodal_rho_liq(const tpf_spinodal* s, double t, int* above) { return Lookup(s, true, t, above); }
double tpf_spinodal_rho_vap(const tpf_spinodal* s, double t, int* above) { return Lookup(s, false, t, above); }

int tpf_spinodal_at(tpf_fluid* m, tpf_spinodal* s, int label, const double* x, double t, double* rho, double* p,
                    int* above)
{
    const bool liquid = label == TPF_PHASE_LIQUID;
    *above = 0;
    double r = 0.0;
    bool found = false, walked = false;
    const bool own = OwnComposition(m, x);
    if (own) {
        r = liquid ? tpf_spinodal_rho_liq(s, t, above) : tpf_spinodal_rho_vap(s, t, above);
        found = true;
    } else if (s->flag == -1) {
        int a = 0;
        r = liquid ? tpf_spinodal_rho_liq(s, t, &a) : tpf_spinodal_rho_vap(s, t, &a);
        if (tpf_spinodal_density_phase(m, label, x, t, &r) == 0) {
            found = true;
            s->flag = 0;
        }
    }
    if (!found) {
        double tcs = -1.0, rcs = -1.0;
        // A Newton from the composition's estimate can fail where the critical point is that of a
        // nearby composition (H2O/N2 0.7/0.3 along its envelope: 640 failures, each followed by a
        // walk of the whole isotherm, 593 of them). The last point found is the second start.
        int critical = tpf_spinodal_critical(m, x, &tcs, &rcs);
        if (critical != 0 && s->last_tcs > 0.0) critical = CriticalFrom(m, x, s->last_tcs, s->last_rcs, &tcs, &rcs);
        if (critical == 0) s->last_tcs = tcs, s->last_rcs = rcs;
        if (critical == 0 && tcs > 0.0 && t >= tcs) {
            *above = 1;
            s->flag = 1;
            r = *rho;
            s->last_liq = s->last_vap = r;
            found = true;
        } else {
            s->flag = -1;
            r = liquid ? s->last_liq : s->last_vap;
            double outer_l = 0.0, outer_v = 0.0;
            if (!(r > 0.0) || tpf_spinodal_density_phase(m, label, x, t, &r) != 0) {
                // The composition's outer extrema at T are taken directly, in place of tracing its
                // whole curves for each failed refinement, which took minutes per envelope (N2/H2
                // 50/50: 562 traces, 81 s, then refused). An isotherm without a loop lies above
                // the composition's spinodals, as at or above its critical spinodal point. Both
                // extrema are kept as the next starts: a call for the other phase at a nearby
                // state refines from them instead of walking again.
                if (OuterExtrema(m, x, t, 1e-10, &outer_l, &outer_v)) {
                    r = liquid ? outer_l : outer_v;
                    s->last_liq = outer_l;
                    s->last_vap = outer_v;
                    walked = true;
                } else {
                    *above = 1;
                    s->flag = 1;
                    r = *rho;
                    s->last_liq = s->last_vap = r;
                }
            }
        }
    }
    // Where the feed's curves jump, the equation has loops besides the outer one, and a Newton
    // refinement for another composition can settle on an inner extremum (N2/O2 near 126 K: an
    // incipient liquid bounded by an inner minimum at 8 mol/L where its last one lies at 14,
    // and refused). The outer extremum replaces it; one the walk above found is the outer one.
    // An equation whose feed curves do not jump can still have two loops at another composition
    // (R32/R125 at 0.95/0.05 by mole, 320 K: an inner minimum at 7.03 mol/L, the last one at
    // 13.75), and the liquid refined from the feed's spinodal can be the inner one: the short walk
    // down from rho_max to it finds the last one.
    if ((s->breaks > 0 || liquid) && !*above && !walked && !own) {
        // Only an extremum beyond r replaces it, so each walk stops at r.
        const Walk w(m, x, t);
        const double outer = liquid ? w.LastMinimum(r) : w.FirstMaximum(1e-3 * r, r);
        if (outer > 0.0 && (liquid ? outer > r : outer < r)) r = outer;
    }
    // The feed's own density is no start for another composition's: between two calls for an
    // incipient phase it replaced the start they shared (N2/H2: every incipient liquid walked).
    if (!own) (liquid ? s->last_liq : s->last_vap) = r;
    *rho = r;
    *p = 1000.0 * PX(m, x, r, t);
    return 0;
}

int tpf_mix_density_phase(tpf_fluid* m, tpf_spinodal* s, int label, const double* x, double p, double t, double* rho)
{
    if (label != TPF_PHASE_LIQUID && label != TPF_PHASE_VAPOUR) return 1;
    double rs = *rho, ps = 0.0;
    int above = 0;
    if (tpf_spinodal_at(m, s, label, x, t, &rs, &ps, &above) != 0) return 1;
    bool liquid = label == TPF_PHASE_LIQUID;
    if ((liquid && p < ps) || (!liquid && p > ps)) {
        if (!above) return 1;
        liquid = !liquid;
    }
    // Above the curves only the pressure test above is dropped; each phase keeps its side.
    auto side_ok = [&](double r) { return liquid ? r >= rs : r <= rs; };
    // A root where p falls with the density is no phase, whatever side of a spinodal it lies on
    // (an isotherm can keep a loop beyond the curves' last point, and a composition's curves can
    // stop at an inner extremum): it is refused, never returned.
    auto accept = [&](double r) { return side_ok(r) && Value(tpf_mix_dpdrho_x, m, x, r, t) > 0.0; };
    Data d{m, x, t, p};
    double r = *rho;
    if (r >= 1e-12 && side_ok(r)) {
        if (SolveDensity(&r, &d) && accept(r)) {
            *rho = r;
            return 0;
        }
    }
    // Second start: Rackett volume of the liquid, ideal gas for the vapour.
    double tc = 0.0, rc = 0.0;
    tpf_mix_crit_estimate(m, x, &tc, &rc);
    if (liquid) {
        const double pc = PX(m, x, rc, tc);
        r = 1.0 / ((kR * tc / pc) * std::pow(pc / (rc * tc * kR), 1.0 + std::pow(std::fabs(1.0 - t / tc), 2.0 / 7.0)));
    } else {
        r = std::max(p / 1000.0 / (kR * t), 1e-12);
    }
    if (side_ok(r)) {
        if (SolveDensity(&r, &d) && accept(r)) {
            *rho = r;
            return 0;
        }
    }
    // Regula falsi on a bracket: each step keeps the end whose pressure has the other sign.
    auto f = [&](double rr) { return 1000.0 * PX(m, x, rr, t) - p; };
    double a = 0.0, b = 0.0;
    if (!liquid) {
        a = 1e-10;
        b = rs;
        if (!(f(a) <= 0.0 && f(b) >= 0.0)) return 1;
    } else {
        const double rho_max = m->rho_max;  // mol/L
        a = rs;
        b = rho_max > rs ? rho_max : rs + 5.0;
        for (int k = 0; k < 11 && f(b) <= 0.0; ++k) a = b, b += 5.0;
        if (!(f(a) <= 0.0 && f(b) >= 0.0)) return 1;
    }
    // The end kept twice in a row has its value halved (Illinois): plain regula falsi can keep one
    // end for good and stop on its iteration count away from the root, which was returned as
    // success (a vapour 10 Pa off its pressure). A root not met within rounding is refused.
    double fa = f(a), fb = f(b), c = a, fc = fa;
    const double tol = std::max(1e-5, 1e-10 * std::fabs(p));
    int kept = 0;  // -1: a kept last time, +1: b kept last time
    for (int k = 0; k < 1000; ++k) {
        c = b - fb * (b - a) / (fb - fa);
        fc = f(c);
        if (std::fabs(fc) < tol || std::fabs(b - a) <= 1e-14 * std::fabs(c)) break;
        if ((fc < 0.0) == (fa < 0.0)) {
            a = c, fa = fc;
            if (kept == 1) fb *= 0.5;
            kept = 1;
        } else {
            b = c, fb = fc;
            if (kept == -1) fa *= 0.5;
            kept = -1;
        }
    }
    if (!(std::fabs(fc) <= 1e-9 * std::fabs(p) + tol)) return 1;
    if ((liquid ? c > rs : c < rs) && accept(c)) {
        *rho = c;
        return 0;
    }
    return 1;
}

// ---- self-test drivers --------------------------------------------------------------------

static void SelfTest(bool liquid)
{
    tpf_fluid* f = tpf_fluid_new();
    const int idx[2] = {9, 11};  // R32 and R125
    const double w[2] = {0.5, 0.5};
    const char* name = liquid ? "Liquid spinodal" : "Vapor spinodal";
    const char* second = liquid ? "is last extremum" : "is first extremum";
    const double liq[3] = {6.5, 8.924477471032, 13.2663249410493};
    const double vap[3] = {3.5, 5.4985808991422, 1.78179913224343};
    // The set-up takes mass fractions; the tests run at the mole fractions it stores.
    if (tpf_fluid_init(f, 1521, 6, 2, idx, w) == 0) {
        const char* tests[3] = {"is local extremum", second, "is true spinodal"};
        for (int k = 0; k < 3; ++k) {
            const double rho = liquid ? liq[k] : vap[k];
            const int r =
                liquid ? tpf_spinodal_test_liq(f, f->x, 293.0, rho) : tpf_spinodal_test_vap(f, f->x, 293.0, rho);
            const bool failed = k < 2 ? r == TPF_SPINODAL_OK : r == TPF_SPINODAL_BAD;
            FPrintMessage(stderr, "\n'%s' TEST '%s' %s:\n", name, tests[k], failed ? "FAILED" : "SUCCEEDED");
        }
    }
    tpf_fluid_clear(f);
    std::free(f);
}

void tpf_spinodal_selftest_liq(void) { SelfTest(true); }
void tpf_spinodal_selftest_vap(void) { SelfTest(false); }

}  // extern "C"
