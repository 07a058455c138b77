/*
 * Builds the Helmholtz-energy model of a mixture of 2 to TPF_MIX_N constituents. The residual
 * Helmholtz energy and its derivatives are the fraction-weighted sum of each constituent's
 * pure-fluid term plus, for each pair, a departure function weighted by x_i x_j F_ij. Departure
 * rows are read lazily from a table into a process-wide cache, and their evaluations are cached
 * per (delta, tau) in work areas owned by each mixture record. The reducing temperature and volume
 * follow a quadratic mixing rule, with first and second composition derivatives. tpf_mix_setup
 * checks the input, builds the pair record from the interaction table, then fills in the molar
 * mass, gas constant, slots, critical estimate, transport and saturation curve, in that order.
 */
#include "properties/two_phase/tpf_mixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_helmholtz.h"
#include "properties/two_phase/tpf_init.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_mixture_sat.h"
#include "properties/two_phase/tpf_mixture_transport.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "core/messages.h"

namespace tables = zyr::properties::tables;

namespace {

// Compares doubles exactly, so any change in delta or tau, however small, forces a new evaluation.
bool Tagged(const tpf_dep_cache& c, double delta, double tau) { return c.tag_delta == delta && c.tag_tau == tau; }

// Records the point with its value and returns the value, so each derivative can cache and return
// in one expression.
double Store(tpf_dep_cache& c, double delta, double tau, double value)
{
    c.tag_delta = delta;
    c.tag_tau = tau;
    c.value = value;
    return value;
}

// Polynomial terms take indices 0 .. n_pol-1 and exponential terms take the rest, in every
// per-term array of the record and its work area.
int Terms(const tpf_departure* dep) { return dep->n_pol + dep->n_exp; }

// base^exponent as exp(exponent ln base), with ln base formed once by the caller for a row of
// exponents.
double PowLn(double ln_base, double exponent) { return std::exp(exponent * ln_base); }

// The limit at delta = 0 of the departure derivative of order k in delta and jt in tau: the
// terms' Taylor coefficients in delta times their tau derivatives. The general forms divide by
// delta (d / delta times a term that is 0) and gave NaN at zero density.
double DepDeltaZero(const tpf_departure* dep, double tau, int k, int jt)
{
    using zyr::properties::two_phase::ExpDeltaLimit;
    using zyr::properties::two_phase::PolyDeltaLimit;
    // ln tau is taken once for all terms, so tau must be positive here.
    const double lnt = std::log(tau);
    double s = 0.0;
    for (int i = 0; i < Terms(dep); ++i) {
        const double t = dep->t[i];
        // A term with t = 0 contributes just n, whatever tau is.
        double f = dep->n[i] * (t != 0.0 ? PowLn(lnt, t) : 1.0);
        // The jt-th tau derivative of tau^t is t(t-1)..(t-jt+1) tau^(t-jt), applied one factor at
        // a time; with t = 1.5 and jt = 2 that gives 1.5 * 0.5 / tau^2 times tau^1.5.
        for (int m = 0; m < jt; ++m) f *= (t - m) / tau;
        // Integer exponents give zero factors for high enough derivatives (t = 1, jt = 2), and
        // those terms are skipped.
        if (f == 0.0) continue;
        if (i < dep->n_pol) {
            // The delta-limit of a polynomial term depends only on its d, l and the order k, and
            // is supplied by the shared helper.
            s += f * PolyDeltaLimit(dep->d[i], dep->l_eta[i], k);
        } else {
            // ln of exp(-eta (delta - eps)^2 - beta (delta - gamma)) and its derivatives at 0.
            const double eta = dep->l_eta[i], eps = dep->eps[i], beta = dep->beta[i];
            // Expanding the exponent gives -eta delta^2 + (2 eta eps - beta) delta + (beta gamma -
            // eta eps^2), so the helper receives its value and its first, second and third
            // delta-derivatives at 0: p0, 2 eta eps - beta, -2 eta and 0.
            const double p0 = -eta * eps * eps + beta * dep->gamma[i];
            s += f * ExpDeltaLimit(dep->d[i], k, p0, 2.0 * eta * eps - beta, -2.0 * eta, 0.0);
        }
    }
    return s;
}

}  // namespace

extern "C" {

// For polynomial terms with an l, caches delta^l under its own tag. Callers never reach it at
// delta = 0 because each alpha function returns earlier through the zero-density limit, which
// keeps the log finite.
void tpf_dep_delta_pow_l(const tpf_departure* dep, tpf_departure_work* w, double delta)
{
    if (w->tag_pow_l == delta) return;
    const double ln_delta = std::log(delta);
    for (int k = 0; k < dep->n_pol; ++k)
        w->delta_pow_l[k] = dep->l_eta[k] != 0.0 ? PowLn(ln_delta, dep->l_eta[k]) : 0.0;
    w->tag_pow_l = delta;
}

// Caches, for each exponential term, g = d ln(term)/d delta = d/delta - 2 eta (delta - eps) -
// beta, the factor from which all of its delta derivatives are built.
void tpf_dep_exp_factor(const tpf_departure* dep, tpf_departure_work* w, double delta)
{
    if (w->tag_exp_factor == delta) return;
    for (int k = dep->n_pol; k < Terms(dep); ++k)
        w->exp_factor[k] = dep->d[k] / delta - 2.0 * dep->l_eta[k] * (delta - dep->eps[k]) - dep->beta[k];
    w->tag_exp_factor = delta;
}

}  // extern "C"

namespace {

// Refreshes the term values (and the delta-dependent factors the derivatives need).
void Prepare(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    // tpf_dep_alpha must run first because it fills w->terms, which SumTerms multiplies. Each of
    // the three steps is tagged, so calling Prepare again at the same point costs only the tag
    // checks.
    tpf_dep_alpha(dep, w, delta, tau);
    tpf_dep_delta_pow_l(dep, w, delta);
    tpf_dep_exp_factor(dep, w, delta);
}

// L_k = l delta^l of a polynomial term (0 when l = 0).
double LTerm(const tpf_departure* dep, const tpf_departure_work* w, int k)
{
    // For delta^d exp(-delta^l), delta times the log-derivative is d - l delta^l, so the first
    // derivative of a polynomial term is term (d - L)/delta.
    return dep->l_eta[k] != 0.0 ? dep->l_eta[k] * w->delta_pow_l[k] : 0.0;
}

// Sum over the terms of term_k * factor(k), with the factor given separately for polynomial
// and exponential terms.
template <class Poly, class Expo>
double SumTerms(const tpf_departure* dep, const tpf_departure_work* w, Poly poly, Expo expo)
{
    // Reads w->terms as filled by the last tpf_dep_alpha call, so Prepare must have run at the
    // same (delta, tau).
    double s = 0.0;
    for (int k = 0; k < dep->n_pol; ++k) s += w->terms[k] * poly(k);
    for (int k = dep->n_pol; k < Terms(dep); ++k) s += w->terms[k] * expo(k);
    return s;
}

// Valid only after tpf_mix_setup has stored a tpf_mix_model in mix_model.
const tpf_mix_model* ModelOf(const tpf_fluid* m) { return static_cast<const tpf_mix_model*>(m->mix_model); }

tpf_helm_fluid* HelmOf(const tpf_fluid* c) { return static_cast<tpf_helm_fluid*>(c->helm_model); }

// One of the record's two reducing functions: the constituents' own values (T_c,i or v_c,i, the
// diagonal of the pair table) with its K and beta matrices.
struct Reducing {
    // Number of constituents, which is also the size of the yc, k and beta rows that are in use.
    int n;
    // The diagonal reducing values Y_c,i, copied out of the pair table.
    double yc[TPF_MIX_N];
    // Points into the mixture record, so a Reducing must not outlive the record it was built from.
    const double (*k)[TPF_MIX_N];
    const double (*beta)[TPF_MIX_N];
};

Reducing MakeReducing(const tpf_fluid* m, const tpf_mat5 pair, const tpf_mat5 k, const tpf_mat5 beta)
{
    // Only the first n_comp diagonal entries are copied; the remaining entries of yc stay zero.
    Reducing r{m->n_comp, {}, k, beta};
    for (int i = 0; i < r.n; ++i) r.yc[i] = pair[i][i];
    return r;
}

Reducing TemperatureReducing(const tpf_fluid* m)
{
    const tpf_mix_model* mm = ModelOf(m);
    return MakeReducing(m, mm->t_crit_pair, mm->k_t, mm->beta_t);
}

Reducing VolumeReducing(const tpf_fluid* m)
{
    const tpf_mix_model* mm = ModelOf(m);
    return MakeReducing(m, mm->v_crit_pair, mm->k_v, mm->beta_v);
}

using HelmFn = double (*)(const tpf_helm_coef*, tpf_helm_work*, double, double);
using DepFn = double (*)(const tpf_departure*, tpf_departure_work*, double, double);

// Evaluates the pure terms and the departure terms at the same (delta, tau) and adds them. A
// constituent with a zero fraction is skipped, so its pure function is never called.
double MixSum(tpf_fluid* m, const double* x, double delta, double tau, HelmFn pure, DepFn dep)
{
    auto* mm = static_cast<tpf_mix_model*>(m->mix_model);
    double s = 0.0;
    for (int i = 0; i < m->n_comp; ++i) {
        if (x[i] == 0.0) continue;
        tpf_helm_fluid* h = HelmOf(m->comp[i]);
        s += x[i] * pure(h->coef, h->work, delta, tau);
    }
    for (int i = 0; i < m->n_comp; ++i)
        for (int j = i + 1; j < m->n_comp; ++j) {
            const double w = x[i] * x[j] * mm->f_pair[i][j];
            // Pairs with F = 0, a zero fraction, or an empty departure (a row refused by
            // tpf_departure_fill) add nothing.
            if (w == 0.0 || !mm->departure[i][j] || Terms(mm->departure[i][j]) == 0) continue;
            s += w * dep(mm->departure[i][j], mm->pair_work[i][j], delta, tau);
        }
    return s;
}

}  // namespace

extern "C" {

// ---- departure functions -------------------------------------------------------------------

void tpf_departure_fill(tpf_departure* dep, const double* row)
{
    // Zeroing first leaves eps, beta and gamma at 0 for polynomial terms and leaves every slot
    // beyond the row's term count at 0.
    std::memset(dep, 0, sizeof *dep);
    dep->n_pol = static_cast<int>(row[0]);
    dep->n_exp = static_cast<int>(row[1]);
    // Row layout: n_pol, n_exp, then n, t, d, l_eta (L each), then eps, beta, gamma (n_exp each).
    // With n_pol = 2 and n_exp = 1, L = 3: n is at 2..4, t at 5..7, d at 8..10, l_eta at 11..13,
    // eps at 14, beta at 15 and gamma at 16.
    const int L = dep->n_pol + dep->n_exp;
    if (L > TPF_DEP_MAX_TERMS || dep->n_pol < 0 || dep->n_exp < 0) {
        // An oversized or negative count leaves an empty function, which MixSum skips.
        dep->n_pol = dep->n_exp = 0;
        return;
    }
    for (int k = 0; k < L; ++k) {
        dep->n[k] = row[2 + k];
        dep->t[k] = row[2 + L + k];
        dep->d[k] = row[2 + 2 * L + k];
        dep->l_eta[k] = row[2 + 3 * L + k];
    }
    // For exponential terms, l_eta holds eta, the Gaussian width.
    for (int k = dep->n_pol; k < L; ++k) {
        const int e = k - dep->n_pol;
        dep->eps[k] = row[2 + 4 * L + e];
        dep->beta[k] = row[2 + 4 * L + dep->n_exp + e];
        dep->gamma[k] = row[2 + 4 * L + 2 * dep->n_exp + e];
    }
}

const tpf_departure* tpf_departure_get(int index)
{
    // An out-of-range index returns null instead of reading past the table.
    if (index < 0 || index >= TPF_DEPARTURE_ROWS) return nullptr;
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    // Each row is filled once, on first use, and then kept in the global system cache. All mixture
    // records share it and do not free it.
    if (!sys->departure_cache[index]) {
        auto* dep = static_cast<tpf_departure*>(std::calloc(1, sizeof(tpf_departure)));
        if (!dep) FatalAllocError("tpf_departure_get");
        tpf_departure_fill(dep, tables::tpf_departure_table[index]);
        sys->departure_cache[index] = dep;
    }
    return static_cast<const tpf_departure*>(sys->departure_cache[index]);
}

tpf_departure_work* tpf_dep_work_new(void)
{
    // calloc zeroes every tag and cached value.
    auto* w = static_cast<tpf_departure_work*>(std::calloc(1, sizeof(tpf_departure_work)));
    if (!w) FatalAllocError("InitGlobalTPFHelm1");
    return w;
}

void tpf_dep_work_free(tpf_departure_work* work) { std::free(work); }

// Keeps one work area per departure index in each record, so two pairs using the same departure
// row share cached values. This holds because those values depend only on the row and (delta,
// tau).
tpf_departure_work* tpf_mix_work_for(int index, tpf_mix_model* model)
{
    if (!model || index < 0 || index >= TPF_DEPARTURE_ROWS) return nullptr;
    // The area is created on first request and freed by tpf_mix_model_free.
    if (!model->work_by_departure[index]) model->work_by_departure[index] = tpf_dep_work_new();
    return model->work_by_departure[index];
}

double tpf_dep_alpha(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha, delta, tau)) return w->alpha.value;
    // At zero density the general form would take log(0). The Taylor limit is used instead, and it
    // depends only on tau.
    if (delta == 0.0) return Store(w->alpha, delta, tau, DepDeltaZero(dep, tau, 0, 0));
    const int L = Terms(dep);
    // Powers of delta and powers of tau have separate tags, so sweeping delta at fixed tau
    // rebuilds only the delta^d row.
    if (w->tag_pow_d != delta) {
        const double ln_delta = std::log(delta);
        for (int k = 0; k < L; ++k) w->delta_pow_d[k] = PowLn(ln_delta, dep->d[k]);
        w->tag_pow_d = delta;
    }
    if (w->tag_pow_t != tau) {
        const double ln_tau = std::log(tau);
        for (int k = 0; k < L; ++k) w->tau_pow_t[k] = PowLn(ln_tau, dep->t[k]);
        w->tag_pow_t = tau;
    }
    tpf_dep_delta_pow_l(dep, w, delta);
    double s = 0.0;
    for (int k = 0; k < L; ++k) {
        double term = dep->n[k] * w->delta_pow_d[k] * w->tau_pow_t[k];
        if (k < dep->n_pol) {
            // A polynomial term with l != 0 carries exp(-delta^l). delta_pow_l was refreshed just
            // above for this delta.
            if (dep->l_eta[k] != 0.0) term *= std::exp(-w->delta_pow_l[k]);
        } else {
            const double a = delta - dep->eps[k];
            // Exponential term: n delta^d tau^t exp(-eta (delta - eps)^2 - beta (delta - gamma)).
            term *= std::exp(-dep->l_eta[k] * a * a - dep->beta[k] * (delta - dep->gamma[k]));
        }
        // The term values are kept so every derivative at this point can scale them instead of
        // recomputing them.
        w->terms[k] = term;
        s += term;
    }
    // Counts full term evaluations, as opposed to cache hits.
    ++w->term_passes;
    return Store(w->alpha, delta, tau, s);
}

double tpf_dep_alpha_d(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_d, delta, tau)) return w->alpha_d.value;
    if (delta == 0.0) return Store(w->alpha_d, delta, tau, DepDeltaZero(dep, tau, 1, 0));
    Prepare(dep, w, delta, tau);
    const double s = SumTerms(
        dep, w, [&](int k) { return (dep->d[k] - LTerm(dep, w, k)) / delta; }, [&](int k) { return w->exp_factor[k]; });
    return Store(w->alpha_d, delta, tau, s);
}

double tpf_dep_alpha_dd(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_dd, delta, tau)) return w->alpha_dd.value;
    if (delta == 0.0) return Store(w->alpha_dd, delta, tau, DepDeltaZero(dep, tau, 2, 0));
    Prepare(dep, w, delta, tau);
    const double s = SumTerms(
        dep, w,
        [&](int k) {
            const double d = dep->d[k], l = dep->l_eta[k], L = LTerm(dep, w, k);
            // Differentiating term (d - L)/delta again gives term [(d - L)^2 - (d - L) -
            // lL]/delta^2, because d(lδ^l)/dδ times delta equals lL.
            return ((d - L) * (d - 1.0 - L) - l * L) / (delta * delta);
        },
        [&](int k) {
            const double g = w->exp_factor[k];
            // For the exponential term, f'' = f (g^2 + g'), with g' = -d/delta^2 - 2 eta.
            return g * g - dep->d[k] / (delta * delta) - 2.0 * dep->l_eta[k];
        });
    return Store(w->alpha_dd, delta, tau, s);
}

double tpf_dep_alpha_ddd(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_ddd, delta, tau)) return w->alpha_ddd.value;
    if (delta == 0.0) return Store(w->alpha_ddd, delta, tau, DepDeltaZero(dep, tau, 3, 0));
    Prepare(dep, w, delta, tau);
    const double s = SumTerms(
        dep, w,
        [&](int k) {
            const double d = dep->d[k], l = dep->l_eta[k], L = LTerm(dep, w, k);
            // The third delta-derivative of delta^d exp(-delta^l) over the term, as a polynomial
            // in L. With l = 0 it reduces to d(d-1)(d-2)/delta^3; for example, d = 1 gives 0.
            return (((3.0 * d + 3.0 * l - 3.0 - L) * L +
                     (6.0 * d + 3.0 * l - 2.0 - l * l - 3.0 * d * l - 3.0 * d * d)) *
                        L +
                    (2.0 * d - 3.0 * d * d + d * d * d)) /
                   (delta * delta * delta);
        },
        [&](int k) {
            const double g = w->exp_factor[k], d = dep->d[k];
            // For the exponential term, f''' = f (g^3 + 3 g g' + g''), with g'' = 2d/delta^3.
            return g * g * g - 3.0 * g * (2.0 * dep->l_eta[k] + d / (delta * delta)) +
                   2.0 * d / (delta * delta * delta);
        });
    return Store(w->alpha_ddd, delta, tau, s);
}

double tpf_dep_alpha_t(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_t, delta, tau)) return w->alpha_t.value;
    if (delta == 0.0) return Store(w->alpha_t, delta, tau, DepDeltaZero(dep, tau, 0, 1));
    Prepare(dep, w, delta, tau);
    // Tau appears only as tau^t, so every term's tau-derivative is term t/tau, whether the term is
    // polynomial or exponential.
    auto f = [&](int k) { return dep->t[k] / tau; };
    return Store(w->alpha_t, delta, tau, SumTerms(dep, w, f, f));
}

double tpf_dep_alpha_tt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_tt, delta, tau)) return w->alpha_tt.value;
    if (delta == 0.0) return Store(w->alpha_tt, delta, tau, DepDeltaZero(dep, tau, 0, 2));
    Prepare(dep, w, delta, tau);
    // Second tau derivative of tau^t over the term: t(t-1)/tau^2.
    auto f = [&](int k) { return dep->t[k] * (dep->t[k] - 1.0) / (tau * tau); };
    return Store(w->alpha_tt, delta, tau, SumTerms(dep, w, f, f));
}

double tpf_dep_alpha_ttt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_ttt, delta, tau)) return w->alpha_ttt.value;
    if (delta == 0.0) return Store(w->alpha_ttt, delta, tau, DepDeltaZero(dep, tau, 0, 3));
    Prepare(dep, w, delta, tau);
    // Third tau derivative over the term: t(t-1)(t-2)/tau^3.
    auto f = [&](int k) { return dep->t[k] * (dep->t[k] - 1.0) * (dep->t[k] - 2.0) / (tau * tau * tau); };
    return Store(w->alpha_ttt, delta, tau, SumTerms(dep, w, f, f));
}

double tpf_dep_alpha_dt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_dt, delta, tau)) return w->alpha_dt.value;
    if (delta == 0.0) return Store(w->alpha_dt, delta, tau, DepDeltaZero(dep, tau, 1, 1));
    Prepare(dep, w, delta, tau);
    const double s = SumTerms(
        dep, w, [&](int k) { return dep->t[k] * (dep->d[k] - LTerm(dep, w, k)) / (delta * tau); },
        [&](int k) { return dep->t[k] * w->exp_factor[k] / tau; });
    return Store(w->alpha_dt, delta, tau, s);
}

double tpf_dep_alpha_dtt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_dtt, delta, tau)) return w->alpha_dtt.value;
    if (delta == 0.0) return Store(w->alpha_dtt, delta, tau, DepDeltaZero(dep, tau, 1, 2));
    Prepare(dep, w, delta, tau);
    const double s = SumTerms(
        dep, w,
        [&](int k) { return dep->t[k] * (dep->t[k] - 1.0) * (dep->d[k] - LTerm(dep, w, k)) / (delta * tau * tau); },
        [&](int k) { return dep->t[k] * (dep->t[k] - 1.0) * w->exp_factor[k] / (tau * tau); });
    return Store(w->alpha_dtt, delta, tau, s);
}

double tpf_dep_alpha_ddt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau)
{
    if (Tagged(w->alpha_ddt, delta, tau)) return w->alpha_ddt.value;
    if (delta == 0.0) return Store(w->alpha_ddt, delta, tau, DepDeltaZero(dep, tau, 2, 1));
    Prepare(dep, w, delta, tau);
    const double s = SumTerms(
        dep, w,
        [&](int k) {
            const double d = dep->d[k], l = dep->l_eta[k], L = LTerm(dep, w, k);
            // The tau factor t/tau times the second delta factor used in tpf_dep_alpha_dd.
            return dep->t[k] * ((d - L) * (d - 1.0 - L) - l * L) / (tau * delta * delta);
        },
        [&](int k) {
            const double g = w->exp_factor[k];
            return dep->t[k] * (g * g - dep->d[k] / (delta * delta) - 2.0 * dep->l_eta[k]) / tau;
        });
    return Store(w->alpha_ddt, delta, tau, s);
}

// ---- reducing functions --------------------------------------------------------------------

}  // extern "C"

namespace {

// The pair term is homogeneous of degree 2 in (x_i, x_j), so its second derivatives are constant
// along each ray from x_i = x_j = 0 (and the same on every ray when beta = 1: K x_i x_j). At that
// corner they take the ray x_i = x_j instead of skipping the pair, which lost K from the mixed
// derivative of a trace pair (the first derivatives and the value are 0 there and stay skipped).
void CornerRay(double& xi, double& xj)
{
    // Changes only the caller's local copies; the fractions passed in are not altered.
    if (xi == 0.0 && xj == 0.0) xi = xj = 1.0;
}

}  // namespace

extern "C" {

// The pair term K x_i x_j (x_i + x_j) / (b^2 x_i + x_j) is written f = K N / D.
double tpf_mix_reduce(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta)
{
    // Y(x) = sum x_i^2 Y_c,i + sum over i<j of K_ij x_i x_j (x_i + x_j)/(beta_ij^2 x_i + x_j). For
    // a pure x_i = 1, every pair term vanishes and Y = Y_c,i.
    double y = 0.0;
    for (int i = 0; i < n; ++i) y += x[i] * x[i] * yc[i];
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double D = beta[i][j] * beta[i][j] * x[i] + x[j];
            // With a nonzero beta, D is 0 only when both fractions are 0, where the pair term
            // tends to 0, so skipping it avoids 0/0.
            if (D == 0.0) continue;
            y += k[i][j] * x[i] * x[j] * (x[i] + x[j]) / D;
        }
    return y;
}

void tpf_mix_reduce_dx(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta, double* out)
{
    // Each fraction is differentiated as an independent variable; the fractions are not
    // constrained to sum to 1.
    for (int i = 0; i < n; ++i) out[i] = 2.0 * x[i] * yc[i];
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double b2 = beta[i][j] * beta[i][j], xi = x[i], xj = x[j];
            const double D = b2 * xi + xj;
            if (D == 0.0) continue;
            const double N = xi * xj * (xi + xj);
            const double Ni = 2.0 * xi * xj + xj * xj, Nj = xi * xi + 2.0 * xi * xj;
            // Quotient rule, with dD/dx_i = b^2 and dD/dx_j = 1, so only the i-side carries b2.
            out[i] += k[i][j] * (Ni / D - N * b2 / (D * D));
            out[j] += k[i][j] * (Nj / D - N / (D * D));
        }
}

void tpf_mix_reduce_dxx(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta, double* out)
{
    // The diagonal part of x_i^2 Y_c,i contributes a constant 2 Y_c,i.
    for (int i = 0; i < n; ++i) out[i] = 2.0 * yc[i];
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double b2 = beta[i][j] * beta[i][j];
            double xi = x[i], xj = x[j];
            CornerRay(xi, xj);
            const double D = b2 * xi + xj;
            if (D == 0.0) continue;
            const double N = xi * xj * (xi + xj);
            const double Ni = 2.0 * xi * xj + xj * xj, Nj = xi * xi + 2.0 * xi * xj;
            const double D2 = D * D, D3 = D2 * D;
            // d2(N/D)/dx_i2 = N_ii/D - 2 N_i D_i/D^2 + 2 N D_i^2/D^3, with N_ii = 2 x_j and D_i =
            // b^2.
            out[i] += k[i][j] * (2.0 * xj / D - 2.0 * Ni * b2 / D2 + 2.0 * N * b2 * b2 / D3);
            out[j] += k[i][j] * (2.0 * xi / D - 2.0 * Nj / D2 + 2.0 * N / D3);
        }
}

void tpf_mix_reduce_dxy(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta, tpf_mat5 out)
{
    (void)yc;
    // Zero-filled, so the diagonal and skipped pairs read 0. yc has no mixed derivative, and
    // Hessian overwrites the diagonal afterwards.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out[i][j] = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double b2 = beta[i][j] * beta[i][j];
            double xi = x[i], xj = x[j];
            CornerRay(xi, xj);
            const double D = b2 * xi + xj;
            if (D == 0.0) continue;
            const double N = xi * xj * (xi + xj);
            const double Ni = 2.0 * xi * xj + xj * xj, Nj = xi * xi + 2.0 * xi * xj;
            const double D2 = D * D, D3 = D2 * D;
            // Mixed derivative of N/D: N_ij/D - N_i D_j/D^2 - N_j D_i/D^2 + 2 N D_i D_j/D^3, with
            // N_ij = 2(x_i + x_j).
            const double v = k[i][j] * (2.0 * (xi + xj) / D - Ni / D2 - Nj * b2 / D2 + 2.0 * N * b2 / D3);
            out[i][j] = out[j][i] = v;
        }
}

double tpf_mix_tred(const tpf_fluid* m, const double* x)
{
    const Reducing r = TemperatureReducing(m);
    return tpf_mix_reduce(r.n, r.yc, r.k, x, r.beta);
}

double tpf_mix_vred(const tpf_fluid* m, const double* x)
{
    const Reducing r = VolumeReducing(m);
    return tpf_mix_reduce(r.n, r.yc, r.k, x, r.beta);
}

void tpf_mix_dtred_dx(const tpf_fluid* m, const double* x, double* out)
{
    const Reducing r = TemperatureReducing(m);
    tpf_mix_reduce_dx(r.n, r.yc, r.k, x, r.beta, out);
}

void tpf_mix_dvred_dx(const tpf_fluid* m, const double* x, double* out)
{
    const Reducing r = VolumeReducing(m);
    tpf_mix_reduce_dx(r.n, r.yc, r.k, x, r.beta, out);
}

void tpf_mix_drhored_dx(const tpf_fluid* m, const double* x, double* out)
{
    // rho_r = 1/v_r, so d rho_r/dx_i = -rho_r^2 dv_r/dx_i.
    const double rho_r = 1.0 / tpf_mix_vred(m, x);
    tpf_mix_dvred_dx(m, x, out);
    for (int i = 0; i < m->n_comp; ++i) out[i] *= -rho_r * rho_r;
}

void tpf_mix_d2tred_dx2(const tpf_fluid* m, const double* x, double* out)
{
    const Reducing r = TemperatureReducing(m);
    tpf_mix_reduce_dxx(r.n, r.yc, r.k, x, r.beta, out);
}

void tpf_mix_d2vred_dx2(const tpf_fluid* m, const double* x, double* out)
{
    const Reducing r = VolumeReducing(m);
    tpf_mix_reduce_dxx(r.n, r.yc, r.k, x, r.beta, out);
}

void tpf_mix_d2vred_dxy(const tpf_fluid* m, const double* x, tpf_mat5 out)
{
    const Reducing r = VolumeReducing(m);
    tpf_mix_reduce_dxy(r.n, r.yc, r.k, x, r.beta, out);
}

// The full matrix of second derivatives: off-diagonal entries from tpf_mix_reduce_dxy, diagonal
// entries from tpf_mix_reduce_dxx.
static void Hessian(const Reducing& r, const double* x, tpf_mat5 out)
{
    double diag[TPF_MIX_N];
    tpf_mix_reduce_dxy(r.n, r.yc, r.k, x, r.beta, out);
    tpf_mix_reduce_dxx(r.n, r.yc, r.k, x, r.beta, diag);
    for (int i = 0; i < r.n; ++i) out[i][i] = diag[i];
}

void tpf_mix_hess_tred(const tpf_fluid* m, const double* x, tpf_mat5 out) { Hessian(TemperatureReducing(m), x, out); }

void tpf_mix_hess_rhored(const tpf_fluid* m, const double* x, tpf_mat5 out)
{
    const Reducing r = VolumeReducing(m);
    double dv[TPF_MIX_N];
    tpf_mat5 hv;
    Hessian(r, x, hv);
    // Evaluates v_r, its gradient and its Hessian at the same x, as the identities below require.
    const double rho_r = 1.0 / tpf_mix_reduce(r.n, r.yc, r.k, x, r.beta);
    tpf_mix_reduce_dx(r.n, r.yc, r.k, x, r.beta, dv);
    // d2(1/v)/dx_i dx_j = 2 v_i v_j/v^3 - v_ij/v^2, with r3 = 1/v^3 and r2 = 1/v^2.
    const double r2 = rho_r * rho_r, r3 = r2 * rho_r;
    for (int i = 0; i < m->n_comp; ++i)
        for (int j = 0; j < m->n_comp; ++j) out[i][j] = 2.0 * r3 * dv[i] * dv[j] - r2 * hv[i][j];
}

// ---- the record ----------------------------------------------------------------------------

tpf_mix_model* tpf_mix_model_new(const tpf_fluid* m)
{
    // calloc leaves every pair pointer, work area and coefficient at 0 or null until a table row
    // fills it.
    auto* mm = static_cast<tpf_mix_model*>(std::calloc(1, sizeof(tpf_mix_model)));
    if (!mm) FatalAllocError("tpf_mix_model_new");
    const int n = m->n_comp;
    // All TPF_MIX_N slots are set up, not just n_comp. pair_first = -1 marks a pair with no table
    // row; the diagonal gets 1 for each beta, gamma and F, so a constituent paired with itself is
    // neutral.
    for (int i = 0; i < TPF_MIX_N; ++i) {
        for (int j = 0; j < TPF_MIX_N; ++j) mm->pair_first[i][j] = -1;
        mm->pair_first[i][i] = 1;
        mm->gamma_t[i][i] = mm->beta_t[i][i] = mm->gamma_v[i][i] = mm->beta_v[i][i] = mm->f_pair[i][i] = 1.0;
    }
    mm->satdata = tpf_satdata_new();
    mm->sigma_spline = -1;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int a = m->comp[i]->db_index, b = m->comp[j]->db_index;
            const double* row = nullptr;
            // Linear search of the table for the unordered pair of database indices; the first
            // matching row wins.
            for (int r = 0; r < tables::kInteractionRows && !row; ++r) {
                const double* c = tables::tpf_mix_interaction_table[r];
                const int ra = static_cast<int>(c[0]), rb = static_cast<int>(c[1]);
                if ((ra == a && rb == b) || (ra == b && rb == a)) row = c;
            }
            if (!row) {
                FPrintMessage(stderr,
                              "\ncoefficients of binary interaction are not available for two constituents of the "
                              "specified mixture: %s and %s",
                              m->comp[i]->name, m->comp[j]->name);
                FPrintMessage(stderr, "\ntwo-phase flow mixture initialization error.");
                // Frees the record and any work areas made for earlier pairs. The cached departure
                // rows stay in the global cache.
                tpf_mix_model_free(mm);
                return nullptr;
            }
            // Column 2 of the row holds the departure-function index.
            const int g = static_cast<int>(row[2]);
            if (g < 0 || g >= TPF_DEPARTURE_ROWS) {
                FPrintMessage(stderr, "\ndeparture function %d of the pair %s and %s is outside the table", g,
                              m->comp[i]->name, m->comp[j]->name);
                FPrintMessage(stderr, "\ntwo-phase flow mixture initialization error.");
                tpf_mix_model_free(mm);
                return nullptr;
            }
            mm->departure[i][j] = mm->departure[j][i] = tpf_departure_get(g);
            mm->pair_work[i][j] = mm->pair_work[j][i] = tpf_mix_work_for(g, mm);
            // The row's column 0 names which constituent plays the role p. Storing 1/beta for the
            // reverse order leaves K x_p x_q (x_p + x_q)/(beta^2 x_p + x_q) unchanged when the
            // indices are swapped, so sums over i<j give the table's term.
            const bool forward = static_cast<int>(row[0]) == a;
            const int p = forward ? i : j, q = forward ? j : i;
            mm->beta_t[p][q] = row[3];
            mm->beta_t[q][p] = 1.0 / row[3];
            mm->gamma_t[p][q] = mm->gamma_t[q][p] = row[4];
            mm->beta_v[p][q] = row[5];
            mm->beta_v[q][p] = 1.0 / row[5];
            mm->gamma_v[p][q] = mm->gamma_v[q][p] = row[6];
            mm->f_pair[i][j] = mm->f_pair[j][i] = row[7];
            mm->pair_first[i][j] = mm->pair_first[j][i] = static_cast<int>(row[0]);
            for (int c = 0; c < 6; ++c) {
                // The six coefficients per pair of each critical-line polynomial, stored
                // symmetrically and read by tpf_mix_crit_estimate.
                mm->crit_t_coef[c][i][j] = mm->crit_t_coef[c][j][i] = row[9 + c];
                mm->crit_v_coef[c][i][j] = mm->crit_v_coef[c][j][i] = row[16 + c];
            }
            tpf_mat5* transport[7] = {&mm->k_sigma,  &mm->k_eps,    &mm->k_visc_f, &mm->k_visc_h,
                                      &mm->k_cond_w, &mm->k_cond_f, &mm->k_cond_h};
            // Seven transport interaction parameters, one per matrix, from consecutive columns.
            for (int c = 0; c < 7; ++c) (*transport[c])[i][j] = (*transport[c])[j][i] = row[22 + c];
        }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const tpf_helm_coef* cj = HelmOf(m->comp[j])->coef;
            const tpf_helm_coef* ck = HelmOf(m->comp[k])->coef;
            // The geometric mean of the reducing temperatures; for 300 and 400, sqrt(120000) is
            // about 346.4.
            mm->t_crit_pair[j][k] = std::sqrt(cj->Tred * ck->Tred);
            const double s = std::cbrt(1.0 / cj->rhored) + std::cbrt(1.0 / ck->rhored);
            // Off the diagonal, ((v_j^(1/3) + v_k^(1/3))/2)^3 = s^3/8. The diagonal uses 1/rhored
            // directly, so the pure value is not disturbed by cube-root rounding.
            mm->v_crit_pair[j][k] = j == k ? 1.0 / cj->rhored : s * s * s / 8.0;
            // These are the K matrices of tpf_mix_reduce (2 beta gamma Y_c,jk), formed after every
            // beta for this pair is in place.
            mm->k_t[j][k] = 2.0 * mm->beta_t[j][k] * mm->gamma_t[j][k] * mm->t_crit_pair[j][k];
            mm->k_v[j][k] = 2.0 * mm->beta_v[j][k] * mm->gamma_v[j][k] * mm->v_crit_pair[j][k];
        }
    return mm;
}

void tpf_mix_model_free_sat(tpf_mix_model* mm)
{
    if (!mm) return;
    std::free(mm->satdata);
    // Nulling the pointer makes a second call harmless.
    mm->satdata = nullptr;
}

void tpf_mix_model_free(tpf_mix_model* mm)
{
    if (!mm) return;
    tpf_mix_model_free_sat(mm);
    // Each area is freed and nulled. The departure rows belong to the global cache and are not
    // freed here.
    for (auto*& w : mm->work_by_departure) {
        tpf_dep_work_free(w);
        w = nullptr;
    }
    std::free(mm);
}

void tpf_mix_crit_estimate(const tpf_fluid* m, const double* x, double* t_c, double* rho_c)
{
    const tpf_mix_model* mm = ModelOf(m);
    double S = 0.0, St = 0.0, Sv = 0.0;
    for (int i = 0; i < m->n_comp; ++i)
        for (int j = i + 1; j < m->n_comp; ++j) {
            // Identifies which of the two constituents the table row listed first, because the
            // polynomials are written in that constituent's share.
            const bool forward = m->comp[i]->db_index == mm->pair_first[i][j];
            const int A = forward ? i : j, B = forward ? j : i;
            // mA and oB add up to 1. For an equal binary, x = (0.5, 0.5), mA = oB = 0.5.
            const double mA = (1.0 + x[A] - x[B]) / 2.0, oB = (1.0 - x[A] + x[B]) / 2.0;
            double pt = 0.0, pv = 0.0;
            // Horner evaluation in mA of the two degree-5 polynomials, from the coefficient of
            // mA^5 down to the constant.
            for (int c = 5; c >= 0; --c) {
                pt = pt * mA + mm->crit_t_coef[c][i][j];
                pv = pv * mA + mm->crit_v_coef[c][i][j];
            }
            const double xx = x[A] * x[B];
            S += xx;
            // For each pair: the constituents' critical temperatures blended linearly in mA, plus
            // the curvature term pt mA oB. The result is weighted by x_A x_B.
            St += xx * (pt * mA * oB + m->comp[A]->t_crit * mA + m->comp[B]->t_crit * oB);
            Sv += xx * (pv * mA * oB + mA / m->comp[A]->rho_crit + oB / m->comp[B]->rho_crit);
        }
    // The pair sums all scale with the products x_A x_B, so their ratios hold however small the
    // shares are: a trace constituent gives its neighbour's critical point in the limit. Fixed
    // thresholds on S and S_v switched one sum to another scale and broke the estimate (5e-12 of
    // R125 in R32: rho_c = 4.1e-11 mol/dm3; 1e-13: T_c = 3.5e-11 K). Without any pair share the
    // estimate is that limit, the constituents' critical points weighted by x.
    double Sx = 0.0, St0 = 0.0;
    for (int i = 0; i < m->n_comp; ++i) {
        Sx += x[i] / m->comp[i]->rho_crit;
        St0 += x[i] * m->comp[i]->t_crit;
    }
    // S is zero, or has underflowed below the smallest normal double, only when no pair has two
    // positive shares. A single positive fraction falls back to the x-weighted values.
    const bool pairs = S >= std::numeric_limits<double>::min();
    *t_c = pairs ? St / S : St0;
    *rho_c = pairs && Sv > 0.0 ? S / Sv : 1.0 / Sx;
}

void tpf_mix_mole_fractions(tpf_fluid* m, const double* w)
{
    // Converts mass fractions to mole fractions: x_i = (w_i/M_i)/sum_j(w_j/M_j). With w = (0.5,
    // 0.5) and M = (52, 120), x is about (0.698, 0.302). The scale of w cancels out.
    double sum = 0.0;
    for (int i = 0; i < m->n_comp; ++i) sum += w[i] / m->comp[i]->molar_mass;
    for (int i = 0; i < m->n_comp; ++i) m->x[i] = w[i] / m->comp[i]->molar_mass / sum;
}

double tpf_mix_molar_mass(const tpf_fluid* m, const double* x)
{
    double s = 0.0;
    // Uses the molar masses stored in kg; tpf_mix_setup derives the other molar mass from this
    // value by multiplying by 1000.
    for (int i = 0; i < m->n_comp; ++i) s += x[i] * m->comp[i]->molar_mass_kg;
    return s;
}

double tpf_mix_p_max_estimate(const tpf_fluid* m, const double* x)
{
    double s = 0.0;
    for (int i = 0; i < m->n_comp; ++i) s += x[i] * m->comp[i]->p_max;
    // The fraction-weighted maximum pressure, lowered by 5 when above 10: 50 gives 45, while 8 is
    // kept.
    return s > 10.0 ? s - 5.0 : s;
}

// The two estimates below scale the reducing value at x by the fraction-weighted ratio of each
// constituent's limit to its reducing value, so that a pure composition gives that constituent's
// own limit.
double tpf_mix_t_min_estimate(const tpf_fluid* m, const double* x)
{
    const tpf_mix_model* mm = ModelOf(m);
    double s = 0.0;
    // t_min = T_red(x) / sum x_i (T_c,i/T_min,i). For pure i this is T_c,i/(T_c,i/T_min,i) =
    // T_min,i. The same offset of 5 above 10 then applies.
    for (int i = 0; i < m->n_comp; ++i) s += x[i] * mm->t_crit_pair[i][i] / m->comp[i]->t_min;
    const double t = tpf_mix_tred(m, x) / s;
    return t > 10.0 ? t - 5.0 : t;
}

double tpf_mix_rho_max_estimate(const tpf_fluid* m, const double* x)
{
    const tpf_mix_model* mm = ModelOf(m);
    double s = 0.0;
    for (int i = 0; i < m->n_comp; ++i) s += x[i] * m->comp[i]->rho_max * mm->v_crit_pair[i][i];
    // For pure i, v_red = v_c,i, so this returns rho_max,i.
    return s / tpf_mix_vred(m, x);
}

// Fraction-weighted critical constants; the density weights the constituents' specific critical
// volumes (M_i rho_c,i is a mass density) and turns the mean back into a molar density with the
// mean molar mass.
double tpf_mix_pseudo_crit(const tpf_fluid* m, const double* x, double* t, double* p, double* rho)
{
    double ts = 0.0, ps = 0.0, vs = 0.0, ms = 0.0;
    for (int i = 0; i < m->n_comp; ++i) {
        const tpf_fluid* c = m->comp[i];
        ts += x[i] * c->t_crit;
        ps += x[i] * c->p_crit;
        vs += x[i] / (c->molar_mass * c->rho_crit);
        ms += x[i] * c->molar_mass;
    }
    *t = ts;
    *p = ps;
    *rho = 1.0 / (vs * ms);
    return *rho;
}

// ---- mixture sums ----------------------------------------------------------------------------

double tpf_mix_alphar(tpf_fluid* m, const double* x, double d, double t)
{
    // Each mixture derivative pairs the pure-fluid derivative with the departure derivative of the
    // same order in delta and tau.
    return MixSum(m, x, d, t, helm_ar, tpf_dep_alpha);
}
double tpf_mix_alphar_d(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_d, tpf_dep_alpha_d);
}
double tpf_mix_alphar_dd(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_dd, tpf_dep_alpha_dd);
}
double tpf_mix_alphar_ddd(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_ddd, tpf_dep_alpha_ddd);
}
double tpf_mix_alphar_t(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_t, tpf_dep_alpha_t);
}
double tpf_mix_alphar_tt(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_tt, tpf_dep_alpha_tt);
}
double tpf_mix_alphar_dt(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_dt, tpf_dep_alpha_dt);
}
double tpf_mix_alphar_dtt(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_dtt, tpf_dep_alpha_dtt);
}
double tpf_mix_alphar_ddt(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_ddt, tpf_dep_alpha_ddt);
}
double tpf_mix_alphar_ttt(tpf_fluid* m, const double* x, double d, double t)
{
    return MixSum(m, x, d, t, helm_ar_ttt, tpf_dep_alpha_ttt);
}

// ---- set-up ----------------------------------------------------------------------------------

int tpf_mix_setup(tpf_fluid* m)
{
    // Prints the general failure line and returns 2, the code for a refused set-up.
    auto fail = [&]() {
        FPrintMessage(stderr, "\ntwo-phase flow mixture initialization error.");
        return 2;
    };
    // Checked before the kind is set: a refused mixture marked kind 6 would send calls to absent fractions or models.
    if (m->n_comp < 2 || m->n_comp > TPF_MIX_N || !m->x) {
        FPrintMessage(stderr, "\nmixture %s: %d constituents (2 to %d allowed)", m->name, m->n_comp, TPF_MIX_N);
        return fail();
    }
    for (int i = 0; i < m->n_comp; ++i) {
        const tpf_helm_fluid* h = HelmOf(m->comp[i]);
        // The departure model needs each constituent's own Helmholtz coefficients, so a missing
        // model, or a residual of the extended-corresponding-states kind, is refused.
        if (!h || !h->coef || h->res_kind == TPF_RES_ECS) {
            FPrintMessage(stderr, "\nmixture %s: constituent %s has no Helmholtz-energy equation of state", m->name,
                          m->comp[i]->name);
            return fail();
        }
    }
    int positive = 0;
    for (int i = 0; i < m->n_comp; ++i) {
        // The negated test also refuses a NaN fraction.
        if (!(m->x[i] >= 0.0)) {
            FPrintMessage(stderr, "\nmixture %s: negative fraction of %s", m->name, m->comp[i]->name);
            return fail();
        }
        if (m->x[i] > 0.0) ++positive;
    }
    // With only one positive fraction, every pair weight x_i x_j is 0 and the mixture would reduce
    // to a pure fluid.
    if (positive < 2) {
        FPrintMessage(stderr, "\nmixture %s: fewer than two constituents with a positive fraction", m->name);
        return fail();
    }
    auto* mm = tpf_mix_model_new(m);
    // tpf_mix_model_new has already printed its own messages.
    if (!mm) return 2;
    m->mix_model = mm;
    // An existing work area is kept, so repeating the set-up does not allocate another.
    if (!m->mix_work) m->mix_work = tpf_dep_work_new();
    m->eos_kind = TPF_KIND_MIX;
    m->molar_mass_kg = tpf_mix_molar_mass(m, m->x);
    m->molar_mass = 1000.0 * m->molar_mass_kg;
    m->r_molar = 0.0;
    // The gas constant is the mole-fraction mean of the constituents' values, and the specific
    // value divides it by the mean molar mass in kg.
    for (int i = 0; i < m->n_comp; ++i) m->r_molar += m->x[i] * m->comp[i]->r_molar;
    m->r_specific = m->r_molar / m->molar_mass_kg;
    m->slot_cp = tpf_cp;
    tpf_mix_set_slots(m);
    m->slot_sat_t = tpf_sat_t_mix;
    // These reducing values are for m->x as it is now, and they must be recomputed if the
    // fractions change.
    mm->t_red_x = tpf_mix_tred(m, m->x);
    mm->rho_red_x = 1.0 / tpf_mix_vred(m, m->x);
    // rho_red_x times the molar mass turns the molar reducing density into a mass density, and its
    // inverse gives a specific reducing volume.
    mm->v_red_x = 1.0 / (mm->rho_red_x * m->molar_mass);
    double tc = 0.0, rhoc = 0.0;
    tpf_mix_crit_estimate(m, m->x, &tc, &rhoc);
    m->t_crit = tc;
    m->rho_crit = rhoc;
    tpf_mix_limits(m);
    if (tpf_mix_transport_setup(m) != 0) return fail();
    // Needs the slots set above and the critical estimate. rho_c times the molar mass gives the
    // slot's mass density, and the slot's pressure is scaled by 0.001.
    m->p_crit = m->slot_p(m, rhoc * m->molar_mass, tc) * 0.001;
    // Runs after the critical point and limits are known. This failure prints its own two lines
    // instead of using fail.
    if (tpf_mix_saturation_build(m) != 0) {
        FPrintMessage(stderr, "\nmixture saturation curve process error: unable to determine saturation curve");
        FPrintMessage(stderr, "\ntwo-phase fluid mixture initialization error");
        return 2;
    }
    tpf_tp_defaults(m);
    return 0;
}

}  // extern "C"
