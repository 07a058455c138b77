#include "properties/two_phase/tpf_mixture_envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "numerics/solve/newton.h"
#include "numerics/solve/root_finding.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_numerics.h"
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

constexpr double kR = 8.3144598;
constexpr int N = TPF_MAX_CONSTITUENTS;
constexpr int kCap = TPF_ENVELOPE_CAPACITY;

int Other(int label) { return label == TPF_PHASE_LIQUID ? TPF_PHASE_VAPOUR : TPF_PHASE_LIQUID; }

double WilsonK(const tpf_fluid* c, double p, double t)
{
    return c->p_crit / p * std::exp(5.373 * (1.0 + c->omega) * (1.0 - c->t_crit / t));
}

// The attempt of a dew point at pressure p (kPa); 0 and the point inserted, or 1.
int DewAttempt(tpf_fluid* m, tpf_spinodal* s, double p, int column, tpf_envelope* e)
{
    const int n = m->n_comp;
    const double* z = m->x;
    double t = 0.0;
    for (int i = 0; i < n; ++i) {
        const tpf_fluid* c = m->comp[i];
        t += z[i] * c->t_crit / (1.0 - std::log(p / c->p_crit) / ((c->omega + 1.0) * 5.373));
    }
    {
        tpf_wilson_data wd{p, m};
        const int one = 1, maxit = 100, verbosity = 0;
        const double ftol = 1e-7, xtol = 1e-9;
        int converged = 0;
        double tt = t;
        ndnr(&tt, &one, tpf_dew_wilson_residual, nullptr, &wd, &ftol, &xtol, &maxit, &converged, nullptr, &verbosity);
        // A refinement that fails or leaves the positive temperatures keeps the estimate; an
        // estimate that is no temperature (ln(p/pc) near (omega + 1) 5.373 divides by about 0)
        // fails the attempt instead of starting Newton steps from NaN or a negative T.
        if (converged == 1 && tt > 0.0 && std::isfinite(tt)) t = tt;
    }
    if (!(t > 0.0) || !std::isfinite(t)) return 1;
    double X[N], sum = 0.0;
    for (int i = 0; i < n; ++i) sum += X[i] = z[i] / WilsonK(m->comp[i], p, t);
    for (int i = 0; i < n; ++i) X[i] /= sum;
    double rv = p / (kR * t), rl = 0.0;
    int lv = TPF_PHASE_VAPOUR, ll = TPF_PHASE_LIQUID;
    bool converged = false;
    for (int pass = 0; pass < 30 && !converged; ++pass) {
        lv = TPF_PHASE_VAPOUR;
        ll = TPF_PHASE_LIQUID;
        if (tpf_mix_density_tp(m, s, &lv, z, p, t, &rv) != 0) return 1;
        if (tpf_mix_density_tp(m, s, &ll, X, p, t, &rl) != 0) return 1;
        double fl[N], fv[N], dtl[N], dtv[N];
        tpf_mat5 ml;
        tpf_mix_lnxphi(m, X, rl, t, fl);
        tpf_mix_lnxphi(m, z, rv, t, fv);
        tpf_mix_dlnphi_dt(m, X, rl, t, dtl);
        tpf_mix_dlnphi_dt(m, z, rv, t, dtv);
        tpf_mix_dlnxphi_dx(m, X, rl, t, ml);
        // Unknowns: X_0 .. X_(n-2) and T; X_(n-1) closes the composition.
        double a[N * N], b[N], dx[N];
        for (int i = 0; i < n; ++i) {
            b[i] = -(fl[i] - fv[i]);
            for (int k = 0; k < n - 1; ++k) a[i + k * n] = ml[k][i] - ml[n - 1][i];
            a[i + (n - 1) * n] = dtl[i] - dtv[i];
        }
        int nn = n;
        if (matsol(&nn, a, b, dx) != 1) return 1;
        double big = 0.0;
        for (int k = 0; k < n - 1; ++k) big = std::max(big, std::fabs(dx[k]));
        while (big > 0.05 && big > 1e-10) {
            for (int k = 0; k < n; ++k) dx[k] *= 0.5;
            big *= 0.5;
        }
        // The full step, within the domain of ln(x phi). Newton in a fraction overshoots the
        // logarithm's root below zero once the fraction lies more than e times above it: the
        // Wilson start of a trace of NH3 in R134A (K about 4.7 from the equation, near 1 by
        // Wilson) went to 0, where the iteration stays, and every dew point failed up to 640 kPa
        // (296.8 K, whence the walk's start and the mixture's t_min). A fraction that the step
        // would take to zero or below (the closing one included) takes the step in its
        // logarithm instead, X exp(dx / X), and the composition is normalised again.
        double next[N], last = 1.0, closing = 0.0;
        for (int k = 0; k < n - 1; ++k) {
            next[k] = X[k] + dx[k];
            last -= next[k];
            closing -= dx[k];
        }
        next[n - 1] = last;
        bool outside = false;
        for (int k = 0; k < n; ++k) {
            if (next[k] > 0.0) continue;
            outside = true;
            const double step = k < n - 1 ? dx[k] : closing;
            next[k] = X[k] > 0.0 ? X[k] * std::exp(step / X[k]) : 0.0;
        }
        if (outside) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += next[k];
            if (!(sum > 0.0)) return 1;
            for (int k = 0; k < n; ++k) next[k] /= sum;
        }
        std::copy(next, next + n, X);
        t += dx[n - 1];
        if (!(t > 0.0)) return 1;  // no state below absolute zero: the attempt fails
        converged = std::max(big, std::fabs(dx[n - 1])) < 1e-6;
    }
    if (!converged) return 1;
    lv = TPF_PHASE_VAPOUR;
    ll = TPF_PHASE_LIQUID;
    if (tpf_mix_density_tp(m, s, &lv, z, p, t, &rv) != 0 || tpf_mix_density_tp(m, s, &ll, X, p, t, &rl) != 0) return 1;
    if (tpf_envelope_accept(m, s, lv, z, t, rv) != 0 || tpf_envelope_accept(m, s, ll, X, t, rl) != 0) return 1;
    if (column >= kCap) return 1;
    tpf_envelope_insert(m, p, t, rv, rl, X, lv, ll, column, e);
    return 0;
}

// An incipient phase that is the feed itself: every K within 1e-3 of 1 and the densities within
// 1e-3 of each other (relative). The Newton converges only linearly to this singular root and
// stops some 1e-5 away from it, so a tighter test let R32/R125 0.3/0.7 walk along it past the
// critical point. A genuine point that close to the feed lies within about 0.05 % of the
// critical density; losing it costs the walk one step.
bool Trivial(int n, const double* z, const double* X, double rho_feed, double rho_inc)
{
    for (int i = 0; i < n; ++i)
        if (z[i] > 0.0 && !(std::fabs(std::log(X[i] / z[i])) <= 1e-3)) return false;
    return std::fabs(std::log(rho_inc / rho_feed)) <= 1e-3;
}

}  // namespace

namespace zyr::properties::tpf {

void RefineEnvelope(tpf_envelope* e, double t0, const EnvelopePointSolver& solve)
{
    for (int k = 1; k < e->count && e->count < kCap; ++k) {
        const double dd = e->d[k] - e->d[k - 1], dt = e->t[k] - e->t[k - 1];
        if (e->t[k - 1] < t0 || !(std::fabs(dd) > 0.15 || std::fabs(dt) > 2.0)) continue;
        // Only between different densities: a jump of T at one D has no density in between, and
        // each point inserted there was one more copy of the pair (435 of them for CO2/C2H6,
        // up to the capacity of the envelope).
        if (!(std::fabs(dd) > 1e-9 * std::max(std::fabs(e->d[k]), std::fabs(e->d[k - 1])))) continue;
        const double frac = std::fabs(dt) > 0.0 ? std::min(2.0 / std::fabs(dt), 0.5) : 0.5;
        int st = solve(k, e->d[k - 1] + dd * frac, 0);
        if (st != 0 && e->count - k >= 2) {
            // Retries towards the later point, only while the trial lies inside the band: the
            // first trial outside it ends them.
            const double lo = std::min(e->d[k - 1], e->d[k]), hi = std::max(e->d[k - 1], e->d[k]);
            for (int l = 1; l <= 9 && st != 0; ++l) {
                const double trial = e->d[k] - (2.0 / std::fabs(dt) / l) * dd;
                if (trial < 1.01 * lo || trial > 0.99 * hi) break;
                st = solve(k, trial, 1);
            }
        }
        if (st == 0) --k;  // examine the same pair again
    }
}

}  // namespace zyr::properties::tpf

extern "C" {

void tpf_dew_wilson_residual(double* t, int*, void* user, double* f, int*)
{
    const auto* d = static_cast<const tpf_wilson_data*>(user);
    double s = 0.0;
    for (int i = 0; i < d->m->n_comp; ++i) {
        const tpf_fluid* c = d->m->comp[i];
        s += d->m->x[i] * d->p / (c->p_crit * std::exp((c->omega + 1.0) * 5.373 * (1.0 - c->t_crit / t[0])));
    }
    f[0] = 1.0 - s;
}

tpf_envelope* tpf_envelope_new(tpf_fluid* m)
{
    auto* e = static_cast<tpf_envelope*>(std::calloc(1, sizeof(tpf_envelope)));
    if (!e) FatalAllocError("tpf_envelope_new");
    e->fluid = m;
    auto doubles = [] {
        auto* p = static_cast<double*>(std::calloc(kCap, sizeof(double)));
        if (!p) FatalAllocError("tpf_envelope_new");
        return p;
    };
    e->d = doubles();
    for (auto& x : e->x) x = doubles();
    e->t = doubles();
    e->p = doubles();
    e->d_inc = doubles();
    e->label_feed = static_cast<int*>(std::calloc(kCap, sizeof(int)));
    e->label_inc = static_cast<int*>(std::calloc(kCap, sizeof(int)));
    if (!e->label_feed || !e->label_inc) FatalAllocError("tpf_envelope_new");
    e->sp_t = e->sp_p = e->sp_d_inc = -1;
    for (int& h : e->sp_x) h = -1;
    return e;
}

void tpf_envelope_free(tpf_envelope* e)
{
    if (!e) return;
    std::free(e->d);
    for (auto& x : e->x) {
        std::free(x);
        x = nullptr;
    }
    std::free(e->t);
    std::free(e->p);
    std::free(e->d_inc);
    std::free(e->label_feed);
    std::free(e->label_inc);
    e->d = e->t = e->p = e->d_inc = nullptr;
    e->label_feed = e->label_inc = nullptr;
}

void tpf_envelope_insert(tpf_fluid* m, double p, double t, double d, double d_inc, const double* x, int label_feed,
                         int label_inc, int column, tpf_envelope* e)
{
    if (e->count >= kCap) return;
    column = std::clamp(column, 0, e->count);
    const int tail = e->count - column;
    auto shift = [&](auto* a) { std::memmove(a + column + 1, a + column, sizeof(*a) * static_cast<size_t>(tail)); };
    shift(e->d);
    shift(e->t);
    shift(e->p);
    shift(e->d_inc);
    shift(e->label_feed);
    shift(e->label_inc);
    for (int i = 0; i < m->n_comp; ++i) shift(e->x[i]);
    e->d[column] = d;
    e->t[column] = t;
    e->p[column] = p;
    e->d_inc[column] = d_inc;
    e->label_feed[column] = label_feed;
    e->label_inc[column] = label_inc;
    for (int i = 0; i < m->n_comp; ++i) e->x[i][column] = x[i];
    ++e->count;
}

void tpf_envelope_reverse(tpf_envelope* e)
{
    const int n = e->count;
    auto rev = [&](auto* a) { std::reverse(a, a + n); };
    rev(e->d);
    rev(e->t);
    rev(e->p);
    rev(e->d_inc);
    rev(e->label_feed);
    rev(e->label_inc);
    for (auto* x : e->x) rev(x);
}

void tpf_incipient_fractions(int n, const double* z, const double* ln_k, double* k, double* x)
{
    for (int i = 0; i < n; ++i) {
        k[i] = std::exp(ln_k[i]);
        x[i] = z[i] / k[i];
    }
}

void tpf_mix_phase_id(tpf_fluid* m, const double* x, double t, double rho, int* label)
{
    const double rc = m->rho_crit;
    if (rho > 2.0 * rc) {
        *label = TPF_PHASE_LIQUID;
        return;
    }
    if (rho < 0.5 * rc) {
        *label = TPF_PHASE_VAPOUR;
        return;
    }
    const double dpdt = Value(tpf_mix_dpdt_x, m, x, rho, t), dpdr = Value(tpf_mix_dpdrho_x, m, x, rho, t);
    if (std::fabs(dpdt) > 0.0 && std::fabs(dpdr) > 0.0) {
        const double pi = 2.0 - rho * (Value(tpf_mix_d2pdtdrho_x, m, x, rho, t) / dpdt -
                                       Value(tpf_mix_d2pdrho2_x, m, x, rho, t) / dpdr);
        *label = pi <= 1.0 ? TPF_PHASE_VAPOUR : TPF_PHASE_LIQUID;
    } else {
        *label = TPF_PHASE_LIQUID;
    }
}

int tpf_mix_density_tp(tpf_fluid* m, tpf_spinodal* s, int* label, const double* x, double p, double t, double* rho)
{
    double r = *rho;
    if (tpf_mix_density_phase(m, s, *label, x, p * 1000.0, t, &r) != 0) {
        r = *rho;
        if (tpf_mix_density_phase(m, s, Other(*label), x, p * 1000.0, t, &r) != 0) return 1;
    }
    *rho = r;
    tpf_mix_phase_id(m, x, t, r, label);
    return 0;
}

int tpf_envelope_accept(tpf_fluid* m, tpf_spinodal* s, int label, const double* x, double t, double rho)
{
    double rs = rho, ps = 0.0;
    int above = 0;
    if (tpf_spinodal_at(m, s, label, x, t, &rs, &ps, &above) != 0) return 1;
    if (above) return 0;
    const double delta = rho * tpf_mix_vred(m, x), tau = tpf_mix_tred(m, x) / t;
    const double r = delta * tpf_mix_alphar_d(m, x, delta, tau);
    const double tt = delta * tau * tpf_mix_alphar_dt(m, x, delta, tau);
    const double u = 1.0 + r - tt;
    const double v = delta * delta * tpf_mix_alphar_dd(m, x, delta, tau);
    const double c = -(r + v - tt - tau * delta * delta * tpf_mix_alphar_ddt(m, x, delta, tau) + u -
                       tau * tau * delta * tpf_mix_alphar_dtt(m, x, delta, tau) * (v + 2.0 * r + 1.0) / u) /
                     (u * kR * rho * rho * u);
    if (c > 0.001) return 1;
    if (label == TPF_PHASE_VAPOUR && rho > rs) return 1;
    if (label == TPF_PHASE_LIQUID && rho < rs) return 1;
    return 0;
}

int tpf_envelope_point_at_pressure(tpf_fluid* m, tpf_spinodal* s, double p, int column, tpf_envelope* e)
{
    const double p_max = tpf_mix_p_max_estimate(m, m->x);
    for (;;) {
        if (p >= 1e6 || p >= p_max / 1000.0) return 1;
        p = p < 10.0 ? 10.0 * p : 2.0 * p;
        if (DewAttempt(m, s, p, column, e) == 0) return 0;
    }
}

int tpf_envelope_point_at_density(tpf_fluid* m, tpf_spinodal* s, int column, double d, int direction, tpf_envelope* e)
{
    const int n = m->n_comp;
    const double* z = m->x;
    int first = 0, last = 0;  // window [first, last)
    if (direction == 1 && column < e->count) {
        first = column;
        last = std::min(e->count, column + 3);
    } else if (direction == 0 && column < 3) {
        first = 0;
        last = std::min(e->count, 3);
    } else {
        last = std::min(column, e->count);
        first = std::max(0, last - 3);
    }
    const int nw = last - first;
    if (nw < 1 || first < 0) return 39;
    double xs[3], ys[3];
    for (int k = 0; k < nw; ++k) xs[k] = std::log(e->d[first + k]);
    const double ld = std::log(d);
    auto extrapolate = [&](const double* a) {
        for (int k = 0; k < nw; ++k) ys[k] = std::log(a[first + k]);
        double out = 0.0;
        tpf_newton_interp(nw, xs, ys, ld, &out);
        return out;
    };
    const int near = direction == 1 ? first : last - 1;
    double t = std::exp(extrapolate(e->t)), p = std::exp(extrapolate(e->p));
    double rho_inc = std::exp(extrapolate(e->d_inc));
    if (d < 0.5 * m->rho_crit && p > 5.0 * m->p_crit) p = m->p_crit / 2.0;
    double X[N], sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double lastx = e->x[i][near];
        double lx = 0.0;
        // A fraction held at 0 in a neighbour has no logarithm to extrapolate: the last
        // point's fraction is kept instead of a NaN that would spoil the whole composition.
        bool positive = true;
        for (int k = 0; k < nw; ++k) positive = positive && e->x[i][first + k] > 0.0;
        if (positive) {
            lx = extrapolate(e->x[i]);
            const double ll = std::log(lastx);
            if (std::fabs(lx - ll) > 5.0 && ll < -10.0) lx = 0.5 * ll;
            X[i] = std::exp(lx);
        } else {
            X[i] = lastx;
        }
        if (X[i] < 1e-12) X[i] = 0.0;
        if (X[i] > 1.0) X[i] = 1.0;
        sum += X[i];
    }
    if (std::fabs(sum) > 1e-10)
        for (int i = 0; i < n; ++i) X[i] /= sum;
    if (!(t > 1e-10) || !(p > 1e-10)) return 39;
    double lnk0[N];
    // ln(z/X) with both fractions floored at 1e-300: a zero fraction would give an infinite
    // ln K and NaN in the Newton system.
    for (int i = 0; i < n; ++i) lnk0[i] = std::log((z[i] > 0.0 ? z[i] : 1e-300) / std::max(X[i], 1e-300));
    const double t0 = t, p0 = p, rho_inc0 = rho_inc;
    const double lnd = std::fabs(ld) <= 1e-12 ? (ld < 0.0 ? -1e-12 : 1e-12) : ld;
    auto solve = [&](int lf, int li) {
        double lnk[N], K[N];
        std::copy(lnk0, lnk0 + n, lnk);
        t = t0, p = p0, rho_inc = rho_inc0;
        double rho_feed = d;
        bool converged = false;
        for (int pass = 0; pass < 20; ++pass) {
            tpf_incipient_fractions(n, z, lnk, K, X);
            if (tpf_mix_density_tp(m, s, &li, X, p, t, &rho_inc) != 0) return 77;
            if (tpf_mix_density_tp(m, s, &lf, z, p, t, &rho_feed) != 0) return 77;
            double ef[N], ei[N], dtf[N], dti[N], dpf[N], dpi[N];
            tpf_mix_lnphi(m, z, rho_feed, t, ef);
            tpf_mix_lnphi(m, X, rho_inc, t, ei);
            tpf_mix_dlnphi_dt(m, z, rho_feed, t, dtf);
            tpf_mix_dlnphi_dt(m, X, rho_inc, t, dti);
            tpf_mix_dlnphi_dp(m, z, rho_feed, t, dpf);
            tpf_mix_dlnphi_dp(m, X, rho_inc, t, dpi);
            tpf_mat5 mi;
            tpf_mix_dlnphi_dx(m, X, rho_inc, t, mi);
            const int nn = n + 2;
            double a[(N + 2) * (N + 2)], b[N + 2], dx[N + 2];
            for (int i = 0; i < nn * nn; ++i) a[i] = 0.0;
            double closure = 0.0;
            for (int i = 0; i < n; ++i) {
                b[i] = -(ef[i] - ei[i] + lnk[i]);
                for (int j = 0; j < n; ++j) a[i + j * nn] = (i == j ? 1.0 : 0.0) + mi[j][i] * X[j];
                a[i + n * nn] = t * (dtf[i] - dti[i]);
                a[i + (n + 1) * nn] = p * (dpf[i] - dpi[i]);
                closure += z[i] * (1.0 - 1.0 / K[i]);
                a[n + i * nn] = z[i] / K[i];
            }
            b[n] = -closure;
            const double dpdr = Value(tpf_mix_dpdrho_x, m, z, rho_feed, t);
            b[n + 1] = -(std::log(rho_feed) / lnd - 1.0);
            a[n + 1 + n * nn] = t / rho_feed * Value(tpf_mix_drhodt_x, m, z, rho_feed, t) / lnd;
            a[n + 1 + (n + 1) * nn] = p / (rho_feed * dpdr) / lnd;
            int nsys = nn;
            if (matsol(&nsys, a, b, dx) != 1) return 34;
            double ms = 0.0;
            for (int i = 0; i < nn; ++i) ms += dx[i] * dx[i];
            ms /= nn;
            for (int i = 0; i < n; ++i) lnk[i] += dx[i];
            t = std::exp(std::log(t) + dx[n]);
            p = std::exp(std::log(p) + dx[n + 1]);
            if (pass > 0 && ms < 1e-12) {
                converged = true;
                break;
            }
        }
        if (!converged) return 28;
        tpf_incipient_fractions(n, z, lnk, K, X);
        if (tpf_mix_density_tp(m, s, &li, X, p, t, &rho_inc) != 0) return 77;
        if (tpf_mix_density_tp(m, s, &lf, z, p, t, &rho_feed) != 0) return 77;
        // The trivial solution, an incipient phase that is the feed itself (X = z, D_inc = D), meets
        // every equation and is no point of the envelope.
        if (Trivial(n, z, X, rho_feed, rho_inc)) return 1;
        if (tpf_envelope_accept(m, s, li, X, t, rho_inc) != 0) return 1;
        if (column > kCap - 1) return 1;
        tpf_envelope_insert(m, p, t, rho_feed, rho_inc, X, lf, li, column, e);
        return 0;
    };
    const int lf0 = e->label_feed[near], li0 = e->label_inc[near];
    int status = solve(lf0, li0);
    // Just past the critical density the neighbours are dew points, and their labels made the
    // feed's density solve take its vapour root: the Newton ran to the trivial solution and every
    // bubble point failed (R32 with 1e-4 of R125 by mass, refused at set-up). A feed denser than
    // the fluid's critical density is solved once more as a liquid with an incipient vapour.
    if (status != 0 && d > m->rho_crit && lf0 != TPF_PHASE_LIQUID) status = solve(TPF_PHASE_LIQUID, TPF_PHASE_VAPOUR);
    return status;
}

// The highest temperature an envelope point of the mixture may have: 1.1 times the highest
// critical temperature of its constituents, and no more than the highest of their equations'
// upper limits (the mixture's own limit when the constituents are not known).
static double EnvelopeTemperatureBound(const tpf_fluid* m)
{
    double tc = 0.0, tmax = 0.0;
    for (int i = 0; i < m->n_comp && i < TPF_MAX_CONSTITUENTS; ++i)
        if (const tpf_fluid* c = m->comp[i]) {
            tc = std::max(tc, c->t_crit);
            tmax = std::max(tmax, c->t_max);
        }
    if (!(tc > 0.0) || !(tmax > 0.0)) return m->t_max;
    return std::min(tmax, 1.1 * tc);
}

int tpf_envelope_trace(tpf_fluid* m, tpf_spinodal* s, tpf_envelope* e)
{
    const double rho_c = m->rho_crit;
    e->count = 0;
    if (tpf_envelope_point_at_pressure(m, s, 1e-4, 0, e) != 0) return 1;
    const double t0 = e->t[0];
    int j = 1, i = 0;
    int code = 0;
    while (e->count <= kCap - 1) {
        ++i;
        const double d = e->d[e->count - 1];
        const double next = d < 0.010000000000000002 ? 10.0 * i * d : std::floor((d + 0.1 * i) * 10.0 + 0.49) / 10.0;
        int st = tpf_envelope_point_at_density(m, s, j, next, -1, e);
        if (st != 0 && e->count < 30) st = tpf_envelope_point_at_pressure(m, s, e->p[e->count - 1], j, e);
        const int lastk = e->count - 1;
        if (st == 0) {
            // A point far above every constituent's critical temperature, or beyond every
            // constituent's equation, is no dew or bubble point of the mixture: the walk then left
            // every bound (N2/C7H16 climbed past 8000 K for minutes) and is refused. The lowest
            // upper limit of the constituents would refuse envelopes that set up (C2H4/C7H16).
            const double tBound = EnvelopeTemperatureBound(m);
            if (!(e->t[lastk] <= tBound)) {
                FPrintMessage(stderr, "\nmixture %s: the phase envelope leaves the temperature bound %g K (%g K)",
                              m->name, tBound, e->t[lastk]);
                return 1;
            }
            ++j;
            i = 0;
            if (e->t[lastk] < 0.999 * t0 && e->d[lastk] > 0.5 * rho_c) break;
        } else {
            if (e->t[lastk] < 0.999 * t0 && e->d[lastk] > 0.5 * rho_c) break;
            if (i > 3) {
                // Near the critical point a step of 0.1 mol/L can be too long for the point's
                // Newton start; shorter steps are tried before the walk gives up, which else
                // left the liquid branch untraced and the set-up refused.
                bool resumed = false;
                for (double h = 0.05; h > 0.001 && !resumed; h *= 0.5)
                    resumed = tpf_envelope_point_at_density(m, s, j, e->d[lastk] + h, -1, e) == 0;
                if (resumed) {
                    ++j;
                    i = 0;
                    continue;
                }
                if (e->t[lastk] < t0 + 100.0) {
                    code = 40;
                    break;
                }
                return 1;
            }
        }
    }
    (void)code;
    if (e->count <= 9) return 1;
    // Extension to lower density.
    tpf_envelope_reverse(e);
    while (e->count <= kCap - 1) {
        const double d = 0.9 * e->d[e->count - 1];
        if (d < 1e-12) break;
        if (tpf_envelope_point_at_density(m, s, e->count, d, -1, e) != 0) break;
    }
    tpf_envelope_reverse(e);
    // Refinement between distant neighbours.
    zyr::properties::tpf::RefineEnvelope(e, t0, [m, s, e](int column, double d, int direction) {
        return tpf_envelope_point_at_density(m, s, column, d, direction, e);
    });
    return 0;
}

}  // extern "C"
