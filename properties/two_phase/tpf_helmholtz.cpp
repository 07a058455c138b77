// Helmholtz-energy core. Two ways form the term values: the general path takes every term as
// n exp(t ln tau + d ln delta - delta^l), leaving out a factor whose exponent is 0 (so that
// d = 0 at delta = 0 gives a finite term); the fast path forms tau^t and delta^d from integer
// powers and the roots tau^(1/2), tau^(1/4), tau^(1/8) by multiplication, and exp(-delta^l)
// once per distinct l, following a plan made from the row's exponents when the coefficient
// object is built.
#include "properties/two_phase/tpf_helmholtz.h"

#include <cmath>
#include <limits>
#include <cstdlib>
#include <initializer_list>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_helm_powers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/messages.h"

namespace zyr::properties::two_phase {

// The k-th derivative at delta = 0 of sum_m (-1)^m / m! delta^(d + l m) (the series of
// delta^d exp(-delta^l); l = 0: delta^d alone): k! at the power k, 0 at the other integer
// powers and above k, and the sign of the divergence at a fractional power below k.
double PolyDeltaLimit(double d, double l, int k)
{
    // sum gathers the k-th derivative at 0 of each series term; inv_fact holds 1/m! for the
    // current m. Example d = 1, l = 2, k = 3: m = 0 gives power 1, an integer other than 3, so it
    // adds 0; m = 1 gives power 3 = k, so it adds -1 * 1 * 3! = -6; m = 2 gives power 5 > 3 and
    // stops the loop. So delta exp(-delta^2) has third derivative -6 at 0.
    double sum = 0.0, inv_fact = 1.0;
    for (int m = 0; m <= k; ++m) {
        const double pw = d + l * m, sign = m % 2 ? -1.0 : 1.0;
        // For l > 0 the powers d + l m rise with m, so once one passes k every later one does too,
        // and all of them have a zero k-th derivative at 0.
        if (pw > k) break;
        if (pw == k) {
            double kf = 1.0;
            // kf is k!, the k-th derivative of delta^k.
            for (int i = 2; i <= k; ++i) kf *= i;
            sum += sign * inv_fact * kf;
        } else if (pw != std::floor(pw)) {
            // ff is the falling product pw (pw-1)...(pw-k+1), the factor in front of delta^(pw-k).
            // Below k that power diverges at 0, so HUGE_VAL turns the term into an infinity with
            // the sign of the factor. Example: d = 0.5, k = 1 gives +inf.
            double ff = 1.0;
            for (int i = 0; i < k; ++i) ff *= pw - i;
            sum += sign * inv_fact * ff * HUGE_VAL;
        }
        // With l = 0 the series is only delta^d, so one pass is enough; further passes would add
        // the same power again.
        if (l == 0.0) break;
        // Makes inv_fact 1/(m+1)! for the next term.
        inv_fact /= m + 1;
    }
    return sum;
}

// By Leibniz, at delta = 0 only the term where delta^d is differentiated exactly d times (giving
// d!) survives. That leaves k!/q! times the q-th derivative of exp(P), with q = k - d.
double ExpDeltaLimit(double d, int k, double p0, double p1, double p2, double p3)
{
    if (d > k) return 0.0;
    // A negative or fractional power below k has no finite limit (and no int to count with).
    if (!(d >= 0.0) || d != std::floor(d)) return std::numeric_limits<double>::quiet_NaN();
    // q ranges from 0 to k, so with k <= 3 it indexes gq within bounds. Example d = 1, k = 3: q =
    // 2 and falling = 3, giving 3 (p2 + p1^2) exp(p0).
    const int q = k - static_cast<int>(d);
    // The q-th derivative of exp(P) over exp(P) (Faa di Bruno up to the third order).
    const double gq[4] = {1.0, p1, p2 + p1 * p1, p3 + 3.0 * p1 * p2 + p1 * p1 * p1};
    double falling = 1.0;  // k! / q!
    for (int i = q + 1; i <= k; ++i) falling *= i;
    return falling * gq[q] * std::exp(p0);
}

}  // namespace zyr::properties::two_phase

using zyr::properties::two_phase::IntPow;
using zyr::properties::two_phase::PolyDeltaLimit;
using zyr::properties::two_phase::PowerBase;

namespace {

// Largest exponent that PlanPower forms from integer powers or eighths; larger exponents take the
// exp/log form.
constexpr int kMaxIntPower = 64;
// Largest integer l that the fast path handles; it also sizes the delta power and exp tables in
// FastDelta.
constexpr int kMaxL = 8;

// Chooses how the fast path forms base^x, starting from kind 2 (exp(x ln base)). Exponent 0
// becomes kind 3 (a factor of 1, so 0^0 = 1 at delta = 0). A positive integer up to 64 becomes
// kind 0, and a positive multiple of 1/8 up to 64 becomes kind 1 with k eighths. Example x = 2.5:
// 8x = 20, so kind 1, k = 20, which PowerBase forms as base^2 * roots[4] = base^2 sqrt(base).
// Negative and other fractional exponents (such as 0.3) stay kind 2.
tpf_helm_power PlanPower(double x)
{
    tpf_helm_power p{2, 0};
    if (x == 0.0) {
        p.kind = 3;
    } else if (x > 0.0 && x <= kMaxIntPower && x == std::floor(x)) {
        p.kind = 0;
        p.k = static_cast<int>(x);
    } else if (x > 0.0 && x <= kMaxIntPower && 8.0 * x == std::floor(8.0 * x)) {
        p.kind = 1;
        p.k = static_cast<int>(8.0 * x);
    }
    return p;
}

// x^e with x^0 = 1 and x^1 = x exactly and e = 2 as a product.
inline double GPow(double x, double e)
{
    if (e == 0.0) return 1.0;
    if (e == 1.0) return x;
    if (e == 2.0) return x * x;
    return std::pow(x, e);
}

// exp(e ln x) with the factor left out (1) when e is 0.
inline double ExpLog(double e, double lnx) { return e == 0.0 ? 1.0 : std::exp(e * lnx); }

// delta^l of the general path: l = 5 as a product.
inline double DeltaPowL(double l, double delta, double lnd)
{
    // Only the general path calls this; any l other than 5 goes through exp(l ln delta) with the
    // caller's log of delta.
    if (l == 5.0) return delta * delta * delta * delta * delta;
    return ExpLog(l, lnd);
}

// The fast path needs all three: the row's flag read from its table row, a plan for every term
// (plan_ok), and a work row of at most TPF_HELM_FAST_LAST_ROW. A fresh work memory has row -1,
// which passes the last test.
bool Fast(const tpf_helm_coef* c, const tpf_helm_work* w)
{
    return c->fast == 1 && c->plan_ok && w->row <= TPF_HELM_FAST_LAST_ROW;
}

// The delta-side caches of the fast path: delta^d, exp(-delta^l), delta^(l-1), delta^(l-2),
// delta^(l-3) (0 where the factor l, l (l-1), l (l-1) (l-2) vanishes).
void FastDelta(const tpf_helm_coef* c, tpf_helm_work* w, double delta)
{
    if (w->delta_pow.last_delta == delta) return;
    double dp[kMaxL + 1];
    dp[0] = 1.0;
    // dp[k] = delta^k for k = 0..8 by repeated multiplication. plan_ok guarantees every il is in
    // 0..8, so dp[l], dp[l-1], dp[l-2] and dp[l-3] index this table.
    for (int k = 1; k <= kMaxL; ++k) dp[k] = dp[k - 1] * delta;
    double ex[kMaxL + 1];
    // have[l] marks which exp(-delta^l) values are already formed, so exp is called once per
    // distinct l rather than once per term.
    bool have[kMaxL + 1] = {};
    PowerBase base(delta);
    for (int i = 0; i < c->npoly; ++i) {
        const int l = c->il[i];
        // d[i] is passed only for the exp/log case (kind 2); the other kinds use the plan's k.
        w->delta_pow.values[i] = base.Of(c->dpow[i], c->d[i]);
        if (l == 0) {
            w->delta_exp.values[i] = 1.0;
        } else {
            if (!have[l]) {
                ex[l] = std::exp(-dp[l]);
                have[l] = true;
            }
            w->delta_exp.values[i] = ex[l];
        }
        // These hold the powers for the log-derivatives delta^(l-1), delta^(l-2) and delta^(l-3).
        // For l = 1, delta_lm1 is dp[0] = 1, so helm_dlog_d1 subtracts exactly 1 * 1.
        w->delta_lm1.values[i] = l >= 1 ? dp[l - 1] : 0.0;
        w->delta_lm2.values[i] = l >= 2 ? dp[l - 2] : 0.0;
        w->delta_lm3.values[i] = l >= 3 ? dp[l - 3] : 0.0;
    }
    // The tags are set only after every value is written, so a later tag match always finds
    // complete arrays.
    for (tpf_cache* k : {&w->delta_pow, &w->delta_exp, &w->delta_lm1, &w->delta_lm2, &w->delta_lm3})
        k->last_delta = delta;
}

// Fills tau^t for every term by plan; it has its own tag, so a change of delta alone leaves these
// powers in place.
void FastTau(const tpf_helm_coef* c, tpf_helm_work* w, double tau)
{
    if (w->tau_pow.last_tau == tau) return;
    PowerBase base(tau);
    for (int i = 0; i < c->npoly; ++i) w->tau_pow.values[i] = base.Of(c->tpow[i], c->t[i]);
    w->tau_pow.last_tau = tau;
}

// D3 of every polynomial/exponential term, in its own cache (tag delta).
void DlogD3(const tpf_helm_coef* c, tpf_helm_work* w, double delta)
{
    // The third log-derivative of delta^d exp(-delta^l) is 2d/delta^3 - l(l-1)(l-2) delta^(l-3).
    // lnd is needed only by the general path, which forms the power as exp((l-3) ln delta).
    if (w->dlog_d3.last_delta == delta) return;
    const bool fast = Fast(c, w);
    if (fast) FastDelta(c, w, delta);
    const double lnd = fast ? 0.0 : std::log(delta);
    const double d3 = delta * delta * delta;
    for (int i = 0; i < c->npoly; ++i) {
        const double d = c->d[i], l = c->l[i];
        // f is 0 for l = 0, 1 and 2, so for those terms only the d part remains.
        const double f = l * (l - 1.0) * (l - 2.0);
        double v = d != 0.0 ? 2.0 * d / d3 : 0.0;
        if (f != 0.0) v -= f * (fast ? w->delta_lm3.values[i] : ExpLog(l - 3.0, lnd));
        w->dlog_d3.values[i] = v;
    }
    w->dlog_d3.last_delta = delta;
}

// gD3 and gE3 of one Gaussian term.
inline double GD3(const tpf_helm_coef* c, int j, double delta)
{
    // The third delta log-derivative of a Gaussian term: 2 gd/delta^3 - eta md(md-1)(md-2)
    // (delta-eps)^(md-3). Evaluate calls this directly for each term rather than through a cache.
    const double md = c->gmd[j];
    const double f = md * (md - 1.0) * (md - 2.0);
    double v = c->gd[j] != 0.0 ? 2.0 * c->gd[j] / (delta * delta * delta) : 0.0;
    if (f != 0.0 && c->geta[j] != 0.0) v -= f * c->geta[j] * GPow(delta - c->geps[j], md - 3.0);
    return v;
}

inline double GE3(const tpf_helm_coef* c, int j, double tau)
{
    // The tau counterpart of GD3: 2 gt/tau^3 - beta mt(mt-1)(mt-2) (tau-gam)^(mt-3).
    const double mt = c->gmt[j];
    const double f = mt * (mt - 1.0) * (mt - 2.0);
    double v = c->gt[j] != 0.0 ? 2.0 * c->gt[j] / (tau * tau * tau) : 0.0;
    if (f != 0.0 && c->gbeta[j] != 0.0) v -= f * c->gbeta[j] * GPow(tau - c->ggam[j], mt - 3.0);
    return v;
}

// The quantity to evaluate: the value, then derivatives whose D and T letters count the
// differentiations in delta and in tau, as the formulas in Evaluate show.
enum Which { kAr, kD, kT, kDD, kTT, kDT, kDDD, kTTT, kDTT, kDDT };

// Each quantity has its own one-value cache in the work memory. The default branch serves kDDT.
tpf_cache& ResultCache(tpf_helm_work* w, Which e)
{
    switch (e) {
    case kAr: return w->ar;
    case kD: return w->ar_d;
    case kT: return w->ar_t;
    case kDD: return w->ar_dd;
    case kTT: return w->ar_tt;
    case kDT: return w->ar_dt;
    case kDDD: return w->ar_ddd;
    case kTTT: return w->ar_ttt;
    case kDTT: return w->ar_dtt;
    default: return w->ar_ddt;
    }
}

// The k-th derivative at delta = 0 of delta^d exp(-eta (delta - eps)^md) (Leibniz: only the
// d-th derivative of delta^d is not zero there); 0 above k, NaN for a negative or fractional d.
double GaussDeltaLimit(const tpf_helm_coef* c, int j, int k)
{
    // P(delta) = -eta (delta - eps)^md, so at delta = 0 its base is x = -eps. p0..p3 are P and its
    // first three derivatives there; all stay 0 when eta is 0, which gives exp(0) = 1.
    const double md = c->gmd[j], eta = c->geta[j], x = -c->geps[j];
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
    if (eta != 0.0) {
        p0 = -eta * GPow(x, md);
        // Each derivative is formed only when its falling factor in md is not 0. This keeps a zero
        // factor from multiplying GPow at a negative exponent, which at x = 0 would be infinite
        // and give NaN.
        if (md != 0.0) p1 = -eta * md * GPow(x, md - 1.0);
        if (md * (md - 1.0) != 0.0) p2 = -eta * md * (md - 1.0) * GPow(x, md - 2.0);
        if (md * (md - 1.0) * (md - 2.0) != 0.0) p3 = -eta * md * (md - 1.0) * (md - 2.0) * GPow(x, md - 3.0);
    }
    return zyr::properties::two_phase::ExpDeltaLimit(c->gd[j], k, p0, p1, p2, p3);
}

// The limit at delta = 0 of the quantity e: the terms' delta derivatives there (their Taylor
// coefficients) times their tau derivatives. The general form divides by delta (d / delta times
// a term that is 0) and gave NaN there.
double DeltaZero(const tpf_helm_coef* c, tpf_helm_work* w, double tau, Which e)
{
    // k counts the delta derivatives and jt the tau derivatives of quantity e.
    int k = 0, jt = 0;
    switch (e) {
    case kAr: break;
    case kD: k = 1; break;
    case kT: jt = 1; break;
    case kDD: k = 2; break;
    case kTT: jt = 2; break;
    case kDT: k = 1, jt = 1; break;
    case kDDD: k = 3; break;
    case kTTT: jt = 3; break;
    case kDTT: k = 1, jt = 2; break;
    case kDDT: k = 2, jt = 1; break;
    }
    const double it = 1.0 / tau, lnt = std::log(tau);
    double sum = 0.0;
    for (int i = 0; i < c->npoly; ++i) {
        // Terms with n = 0 are skipped, so their possibly infinite delta limit is never multiplied
        // by 0.
        if (c->n[i] == 0.0) continue;
        const double t = c->t[i];
        double f = 1.0;
        // f = t(t-1)...(t-jt+1)/tau^jt, the jt-th tau derivative of tau^t divided by tau^t.
        // Example t = 2, jt = 3 gives 2*1*0 = 0, so the term is skipped below.
        for (int m = 0; m < jt; ++m) f *= (t - m) * it;
        if (f == 0.0) continue;
        // ExpLog(t, lnt) is tau^t, and PolyDeltaLimit gives the term's k-th delta derivative at 0.
        sum += c->n[i] * ExpLog(t, lnt) * f * PolyDeltaLimit(c->d[i], c->l[i], k);
    }
    if (c->ngauss > 0) {
        // The Gaussian tau log-derivatives come from the shared g_t1 and g_t2 caches. When jt is 0
        // they are not read, because f stays 1.
        if (jt >= 1) helm_gexp_t1(c, w, tau);
        if (jt >= 2) helm_gexp_t2(c, w, tau);
        const double* gE1 = w->g_t1.values;
        const double* gE2 = w->g_t2.values;
        for (int j = 0; j < c->ngauss; ++j) {
            if (c->gn[j] == 0.0) continue;
            double f = 1.0;
            if (jt == 1) f = gE1[j];
            if (jt == 2) f = gE1[j] * gE1[j] + gE2[j];
            if (jt == 3) f = gE1[j] * gE1[j] * gE1[j] + 3.0 * gE1[j] * gE2[j] + GE3(c, j, tau);
            // lt is the log of the tau part of a Gaussian term: gt ln tau - beta (tau - gam)^mt.
            double lt = c->gt[j] != 0.0 ? c->gt[j] * lnt : 0.0;
            if (c->gbeta[j] != 0.0) lt -= c->gbeta[j] * GPow(tau - c->ggam[j], c->gmt[j]);
            sum += c->gn[j] * std::exp(lt) * f * GaussDeltaLimit(c, j, k);
        }
    }
    return sum;
}

double Evaluate(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau, Which e)
{
    tpf_cache& out = ResultCache(w, e);
    // Both tags must match. The NaN tags of a new cache never match, so the first call always
    // evaluates.
    if (out.last_tau == tau && out.last_delta == delta) return out.values[0];
    // At delta = 0 the log-derivatives d/delta and ln delta would be infinite, so the value comes
    // from the limits that DeltaZero forms.
    if (delta == 0.0) {
        out.values[0] = DeltaZero(c, w, tau, e);
        out.last_tau = tau;
        out.last_delta = delta;
        return out.values[0];
    }

    // These flags select the log-derivative caches each quantity reads, so no cache is filled
    // without being used. D3 is needed only for kDDD; the Gaussian third derivatives come from GD3
    // and GE3.
    const bool need_d1 = e == kD || e == kDD || e == kDT || e == kDDD || e == kDTT || e == kDDT;
    const bool need_d2 = e == kDD || e == kDDD || e == kDDT;
    const bool need_d3 = e == kDDD;
    const bool need_e1 = e == kT || e == kTT || e == kDT || e == kTTT || e == kDTT || e == kDDT;
    const bool need_e2 = e == kTT || e == kTTT || e == kDTT;

    // The term values must be current before T is read below; each helper returns at once when its
    // tag already matches.
    helm_terms(c, w, delta, tau);
    if (need_d1) helm_dlog_d1(c, w, delta);
    if (need_d2) helm_dlog_d2(c, w, delta);
    if (need_d3) DlogD3(c, w, delta);

    const double it = 1.0 / tau;
    double sum = 0.0;
    const double* T = w->terms.values;
    const double* D1 = w->dlog_d1.values;
    const double* D2 = w->dlog_d2.values;
    const double* D3 = w->dlog_d3.values;
    // The tau side of a polynomial term is tau^t alone, whose log-derivatives are formed inline
    // from t: t/tau for the first and t(t-1)/tau^2 for the second derivative over the term.
    for (int i = 0; i < c->npoly; ++i) {
        const double t = c->t[i];
        double f = 0.0;
        switch (e) {
        case kAr: f = 1.0; break;
        case kD: f = D1[i]; break;
        case kT: f = t * it; break;
        case kDD: f = D1[i] * D1[i] + D2[i]; break;
        case kTT: f = t * (t - 1.0) * it * it; break;
        case kDT: f = t * it * D1[i]; break;
        // This is the third derivative of exp(L) divided by exp(L), built from L's first three
        // derivatives D1, D2 and D3.
        case kDDD: f = D1[i] * D1[i] * D1[i] + 3.0 * D1[i] * D2[i] + D3[i]; break;
        case kTTT: f = t * (t - 1.0) * (t - 2.0) * it * it * it; break;
        case kDTT: f = t * (t - 1.0) * it * it * D1[i]; break;
        case kDDT: f = (D1[i] * D1[i] + D2[i]) * t * it; break;
        }
        sum += f * T[i];
    }

    // Gaussian terms always take the general log/exp form. Their tau factors use the g_t caches
    // because the beta term adds to t/tau.
    if (c->ngauss > 0) {
        helm_gterms(c, w, delta, tau);
        if (need_d1) helm_gexp_d1(c, w, delta);
        if (need_d2) helm_gexp_d2(c, w, delta);
        if (need_e1) helm_gexp_t1(c, w, tau);
        if (need_e2) helm_gexp_t2(c, w, tau);
        const double* G = w->gterms.values;
        const double* gD1 = w->g_d1.values;
        const double* gD2 = w->g_d2.values;
        const double* gE1 = w->g_t1.values;
        const double* gE2 = w->g_t2.values;
        for (int j = 0; j < c->ngauss; ++j) {
            double f = 0.0;
            switch (e) {
            case kAr: f = 1.0; break;
            case kD: f = gD1[j]; break;
            case kT: f = gE1[j]; break;
            case kDD: f = gD1[j] * gD1[j] + gD2[j]; break;
            case kTT: f = gE1[j] * gE1[j] + gE2[j]; break;
            case kDT: f = gE1[j] * gD1[j]; break;
            case kDDD: f = gD1[j] * gD1[j] * gD1[j] + 3.0 * gD1[j] * gD2[j] + GD3(c, j, delta); break;
            case kTTT: f = gE1[j] * gE1[j] * gE1[j] + 3.0 * gE1[j] * gE2[j] + GE3(c, j, tau); break;
            case kDTT: f = (gE1[j] * gE1[j] + gE2[j]) * gD1[j]; break;
            case kDDT: f = (gD1[j] * gD1[j] + gD2[j]) * gE1[j]; break;
            }
            sum += f * G[j];
        }
    }
    out.values[0] = sum;
    out.last_tau = tau;
    out.last_delta = delta;
    return sum;
}

// Writes to stderr with a leading newline.
void RowMessage(int row, const char* why) { FPrintMessage(stderr, "\nHelmholtz table row %d %s", row, why); }

}  // namespace

extern "C" {

// The row layout: counts at r[12] and r[13], then from r[14] the n, t and d of all N terms in
// blocks of N (polynomial terms first), then one block of l (polynomial) and md (Gaussian). After
// that come the blocks mt, eta, beta, gam and eps of ngauss values each, then the fast flag.
// Example npoly = 10, ngauss = 2: N = 12, n at 14..25, t at 26..37, d at 38..49, l/md at 50..61,
// mt at 62..63, eps at 70..71, flag at 72.
int tpf_helm_coef_fill(tpf_helm_coef* c, const double* r, int length, int row)
{
    const double np = r[12], ng = r[13];
    if (!(np >= 0.0 && np <= double(TPF_HELM_MAX_POLY)) || !(ng >= 0.0 && ng <= double(TPF_HELM_MAX_GAUSS))) {
        RowMessage(row, "holds more terms than a row can take (50 polynomial/exponential, 10 Gaussian)");
        return 2;
    }
    const int npoly = static_cast<int>(np), ngauss = static_cast<int>(ng);
    const int N = npoly + ngauss;
    // 14 + 4N + 5 ngauss + 1 equals this sum, so the check covers every index read below,
    // including the flag.
    if (14 + 4 * npoly + 9 * ngauss + 1 > length) {
        RowMessage(row, "holds more terms than its values can describe");
        return 2;
    }
    c->Tc = r[5];
    c->pc = r[6];
    c->rhoc = r[7];
    c->Tred = r[8];
    c->rhored = r[9];
    c->M = r[4];
    c->npoly = npoly;
    c->ngauss = ngauss;
    for (int i = 0; i < npoly; ++i) {
        c->n[i] = r[14 + i];
        c->t[i] = r[14 + N + i];
        c->d[i] = r[14 + 2 * N + i];
        c->l[i] = r[14 + 3 * N + i];
    }
    for (int j = 0; j < ngauss; ++j) {
        c->gn[j] = r[14 + npoly + j];
        c->gt[j] = r[14 + N + npoly + j];
        c->gd[j] = r[14 + 2 * N + npoly + j];
        c->gmd[j] = r[14 + 3 * N + npoly + j];
        c->gmt[j] = r[14 + 4 * N + j];
        c->geta[j] = r[14 + 4 * N + ngauss + j];
        c->gbeta[j] = r[14 + 4 * N + 2 * ngauss + j];
        c->ggam[j] = r[14 + 4 * N + 3 * ngauss + j];
        c->geps[j] = r[14 + 4 * N + 4 * ngauss + j];
    }
    c->fast = static_cast<int>(r[14 + 4 * npoly + 9 * ngauss]);
    // plan_ok starts at 1, and any term whose l has no integer plan clears it for the whole row.
    c->plan_ok = 1;
    for (int i = 0; i < npoly; ++i) {
        c->tpow[i] = PlanPower(c->t[i]);
        c->dpow[i] = PlanPower(c->d[i]);
        const double l = c->l[i];
        // -1 marks an l outside 0..8 or a fractional l.
        c->il[i] = (l >= 0.0 && l <= kMaxL && l == std::floor(l)) ? static_cast<int>(l) : -1;
        if (c->il[i] < 0) c->plan_ok = 0;
    }
    return 0;
}

tpf_helm_coef* tpf_helm_coef_get(int row, double* t_min, double* t_max, double* p_max, double* rho_max, double* r_molar,
                                 double* omega)
{
    // The range is checked before the table row is read.
    if (row < 0 || row >= TPF_HELM_ROWS) {
        RowMessage(row, "is outside the Helmholtz table");
        return nullptr;
    }
    const double* r = zyr::properties::tables::kHelmTable[row];
    *t_min = r[0];
    *t_max = r[1];
    *p_max = r[2] * 1000.0;
    *rho_max = r[3];
    *r_molar = r[10];
    *omega = r[11];
    // Each row's coefficient object is built once and kept in the global system's per-row cache,
    // which owns it. Later calls return it without rebuilding.
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->helm_cache[row]) return static_cast<tpf_helm_coef*>(sys->helm_cache[row]);
    // An empty row has M, Tred and rhored 0, so r_gas, tau and delta would divide by zero: refused.
    if (r[4] <= 0.0 || r[8] <= 0.0 || r[9] <= 0.0) {
        RowMessage(row, "holds no equation");
        return nullptr;
    }
    // calloc zeroes the unused term slots beyond npoly and ngauss.
    auto* c = static_cast<tpf_helm_coef*>(std::calloc(1, sizeof(tpf_helm_coef)));
    if (!c) FatalAllocError("tpf_helm_coef_get");
    // A failed row is freed and not cached, so every later call for it fills again and prints the
    // message again.
    if (tpf_helm_coef_fill(c, r, TPF_HELM_ROW_LENGTH, row) != 0) {
        std::free(c);
        return nullptr;
    }
    sys->helm_cache[row] = c;
    return c;
}

tpf_cache tpf_cache_new(int n)
{
    tpf_cache c;
    c.values = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    if (!c.values) FatalAllocError("InitGlobalTPFHelm1");
    // NaN keys match no state: keys of 0 made a fresh cache answer its zeros at delta = 0.
    c.last_tau = std::numeric_limits<double>::quiet_NaN();
    c.last_delta = std::numeric_limits<double>::quiet_NaN();
    return c;
}

void tpf_cache_release(tpf_cache* c)
{
    // Clearing the pointer makes a second release call std::free on null, which does nothing.
    std::free(c->values);
    c->values = nullptr;
}

tpf_helm_work* InitGlobalTPFHelm1(void)
{
    auto* w = static_cast<tpf_helm_work*>(std::calloc(1, sizeof(tpf_helm_work)));
    if (!w) FatalAllocError("InitGlobalTPFHelm1");
    // Row -1 passes the row test of Fast.
    w->row = -1;
    // Term caches hold TPF_HELM_MAX_POLY values, Gaussian caches TPF_HELM_MAX_GAUSS values, and
    // result caches a single value.
    for (tpf_cache* k : {&w->terms, &w->dlog_d1, &w->dlog_d2, &w->dlog_d3, &w->tau_pow, &w->delta_pow, &w->delta_exp,
                         &w->delta_lm1, &w->delta_lm2, &w->delta_lm3})
        *k = tpf_cache_new(TPF_HELM_MAX_POLY);
    for (tpf_cache* k : {&w->gterms, &w->g_d1, &w->g_d2, &w->g_t1, &w->g_t2}) *k = tpf_cache_new(TPF_HELM_MAX_GAUSS);
    for (tpf_cache* k :
         {&w->ar, &w->ar_d, &w->ar_t, &w->ar_dd, &w->ar_tt, &w->ar_dt, &w->ar_ddd, &w->ar_ttt, &w->ar_dtt, &w->ar_ddt})
        *k = tpf_cache_new(1);
    return w;
}

void tpf_helm_work_release(tpf_helm_work* w)
{
    if (!w) return;
    // Frees the array of every cache; the record w itself is not freed here.
    for (tpf_cache* k :
         {&w->terms,     &w->dlog_d1,   &w->dlog_d2,   &w->dlog_d3, &w->tau_pow, &w->delta_pow, &w->delta_exp,
          &w->delta_lm1, &w->delta_lm2, &w->delta_lm3, &w->gterms,  &w->g_d1,    &w->g_d2,      &w->g_t1,
          &w->g_t2,      &w->ar,        &w->ar_d,      &w->ar_t,    &w->ar_dd,   &w->ar_tt,     &w->ar_dt,
          &w->ar_ddd,    &w->ar_ttt,    &w->ar_dtt,    &w->ar_ddt})
        tpf_cache_release(k);
}

int helm_uses_fast_path(const tpf_helm_coef* c, const tpf_helm_work* w) { return Fast(c, w) ? 1 : 0; }

// Fast path: the term value is n * tau^t * delta^d * exp(-delta^l) from the plan caches, each of
// which rebuilds only when its own argument changed. General path: the exponents are summed and a
// factor whose exponent is 0 is left out.
void helm_terms(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau)
{
    tpf_cache& k = w->terms;
    if (k.last_tau == tau && k.last_delta == delta) return;
    if (Fast(c, w)) {
        FastTau(c, w, tau);
        FastDelta(c, w, delta);
        const double* tp = w->tau_pow.values;
        const double* dp = w->delta_pow.values;
        const double* de = w->delta_exp.values;
        for (int i = 0; i < c->npoly; ++i) k.values[i] = c->n[i] * tp[i] * dp[i] * de[i];
    } else {
        const double lnt = std::log(tau), lnd = std::log(delta);
        for (int i = 0; i < c->npoly; ++i) {
            double e = 0.0;
            if (c->t[i] != 0.0) e += c->t[i] * lnt;
            if (c->d[i] != 0.0) e += c->d[i] * lnd;
            if (c->l[i] != 0.0) e -= DeltaPowL(c->l[i], delta, lnd);
            k.values[i] = c->n[i] * std::exp(e);
        }
    }
    k.last_tau = tau;
    k.last_delta = delta;
}

// Depends on delta alone, so only the delta tag is tested. D1 = d/delta - l delta^(l-1); example d
// = 2, l = 1 at delta = 0.5 gives 4 - 1 = 3.
void helm_dlog_d1(const tpf_helm_coef* c, tpf_helm_work* w, double delta)
{
    tpf_cache& k = w->dlog_d1;
    if (k.last_delta == delta) return;
    const bool fast = Fast(c, w);
    if (fast) FastDelta(c, w, delta);
    const double lnd = fast ? 0.0 : std::log(delta);
    for (int i = 0; i < c->npoly; ++i) {
        const double d = c->d[i], l = c->l[i];
        double v = d != 0.0 ? d / delta : 0.0;
        if (l != 0.0) v -= l * (fast ? w->delta_lm1.values[i] : ExpLog(l - 1.0, lnd));
        k.values[i] = v;
    }
    k.last_delta = delta;
}

// D2 = -d/delta^2 - l(l-1) delta^(l-2); example d = 2, l = 1 at delta = 0.5 gives -8, since the l
// term drops out.
void helm_dlog_d2(const tpf_helm_coef* c, tpf_helm_work* w, double delta)
{
    tpf_cache& k = w->dlog_d2;
    if (k.last_delta == delta) return;
    const bool fast = Fast(c, w);
    if (fast) FastDelta(c, w, delta);
    const double lnd = fast ? 0.0 : std::log(delta);
    for (int i = 0; i < c->npoly; ++i) {
        const double d = c->d[i], l = c->l[i];
        const double f = l * (l - 1.0);
        double v = d != 0.0 ? -d / (delta * delta) : 0.0;
        if (f != 0.0) v -= f * (fast ? w->delta_lm2.values[i] : ExpLog(l - 2.0, lnd));
        k.values[i] = v;
    }
    k.last_delta = delta;
}

// Gaussian terms have no fast plan, so logs are always taken; a zero exponent or zero eta/beta
// leaves its factor out.
void helm_gterms(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau)
{
    tpf_cache& k = w->gterms;
    if (k.last_tau == tau && k.last_delta == delta) return;
    const double lnt = std::log(tau), lnd = std::log(delta);
    for (int j = 0; j < c->ngauss; ++j) {
        double e = 0.0;
        if (c->gt[j] != 0.0) e += c->gt[j] * lnt;
        if (c->gd[j] != 0.0) e += c->gd[j] * lnd;
        if (c->geta[j] != 0.0) e -= c->geta[j] * GPow(delta - c->geps[j], c->gmd[j]);
        if (c->gbeta[j] != 0.0) e -= c->gbeta[j] * GPow(tau - c->ggam[j], c->gmt[j]);
        k.values[j] = c->gn[j] * std::exp(e);
    }
    k.last_tau = tau;
    k.last_delta = delta;
}

// First delta log-derivative of a Gaussian term: gd/delta - md eta (delta-eps)^(md-1).
void helm_gexp_d1(const tpf_helm_coef* c, tpf_helm_work* w, double delta)
{
    tpf_cache& k = w->g_d1;
    if (k.last_delta == delta) return;
    for (int j = 0; j < c->ngauss; ++j) {
        double v = c->gd[j] != 0.0 ? c->gd[j] / delta : 0.0;
        if (c->geta[j] != 0.0 && c->gmd[j] != 0.0)
            v -= c->gmd[j] * c->geta[j] * GPow(delta - c->geps[j], c->gmd[j] - 1.0);
        k.values[j] = v;
    }
    k.last_delta = delta;
}

// Second delta log-derivative: -gd/delta^2 - md(md-1) eta (delta-eps)^(md-2).
void helm_gexp_d2(const tpf_helm_coef* c, tpf_helm_work* w, double delta)
{
    tpf_cache& k = w->g_d2;
    if (k.last_delta == delta) return;
    for (int j = 0; j < c->ngauss; ++j) {
        const double md = c->gmd[j], f = md * (md - 1.0);
        double v = c->gd[j] != 0.0 ? -c->gd[j] / (delta * delta) : 0.0;
        if (c->geta[j] != 0.0 && f != 0.0) v -= f * c->geta[j] * GPow(delta - c->geps[j], md - 2.0);
        k.values[j] = v;
    }
    k.last_delta = delta;
}

// First tau log-derivative: gt/tau - mt beta (tau-gam)^(mt-1), tagged by tau only.
void helm_gexp_t1(const tpf_helm_coef* c, tpf_helm_work* w, double tau)
{
    tpf_cache& k = w->g_t1;
    if (k.last_tau == tau) return;
    for (int j = 0; j < c->ngauss; ++j) {
        double v = c->gt[j] != 0.0 ? c->gt[j] / tau : 0.0;
        if (c->gbeta[j] != 0.0 && c->gmt[j] != 0.0)
            v -= c->gmt[j] * c->gbeta[j] * GPow(tau - c->ggam[j], c->gmt[j] - 1.0);
        k.values[j] = v;
    }
    k.last_tau = tau;
}

// Second tau log-derivative: -gt/tau^2 - mt(mt-1) beta (tau-gam)^(mt-2).
void helm_gexp_t2(const tpf_helm_coef* c, tpf_helm_work* w, double tau)
{
    tpf_cache& k = w->g_t2;
    if (k.last_tau == tau) return;
    for (int j = 0; j < c->ngauss; ++j) {
        const double mt = c->gmt[j], f = mt * (mt - 1.0);
        double v = c->gt[j] != 0.0 ? -c->gt[j] / (tau * tau) : 0.0;
        if (c->gbeta[j] != 0.0 && f != 0.0) v -= f * c->gbeta[j] * GPow(tau - c->ggam[j], mt - 2.0);
        k.values[j] = v;
    }
    k.last_tau = tau;
}

// Each entry point passes its quantity to Evaluate, which shares the term caches among them all.
double helm_ar(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kAr); }
double helm_ar_d(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kD); }
double helm_ar_t(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kT); }
double helm_ar_dd(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kDD); }
double helm_ar_tt(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kTT); }
double helm_ar_dt(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kDT); }
double helm_ar_ddd(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kDDD); }
double helm_ar_ttt(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kTTT); }
double helm_ar_dtt(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kDTT); }
double helm_ar_ddt(const tpf_helm_coef* c, tpf_helm_work* w, double d, double t) { return Evaluate(c, w, d, t, kDDT); }

}  // extern "C"
