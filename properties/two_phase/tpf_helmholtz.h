// The Helmholtz-energy core of the two-phase library: the coefficient object of a Helmholtz
// table row, the work memory with its value caches tagged by the exact arguments of their last
// evaluation, and the reduced residual Helmholtz energy alpha^r(delta, tau) with its partial
// derivatives up to the third order.
//
// Terms: n tau^t delta^d exp(-delta^l) (l = 0: no exponential factor), at most 50, and Gaussian
// terms n tau^t delta^d exp(-eta (delta - eps)^md - beta (tau - gam)^mt), at most 10.
#pragma once

extern "C" {

enum { TPF_HELM_MAX_POLY = 50, TPF_HELM_MAX_GAUSS = 10, TPF_HELM_ROW_LENGTH = 295, TPF_HELM_FAST_LAST_ROW = 53 };

// How one power of the fast path is formed (see tpf_helm_coef).
typedef struct tpf_helm_power {
    int kind;  // 0: integer power k; 1: k eighths; 2: exp(x ln base); 3: absent (exponent 0)
    int k;
} tpf_helm_power;

typedef struct tpf_helm_coef {
    double Tc, pc, rhoc, Tred, rhored;  // K, kPa, mol/dm3, K, mol/dm3
    double M;                           // g/mol
    int npoly, ngauss;
    double n[TPF_HELM_MAX_POLY], t[TPF_HELM_MAX_POLY], d[TPF_HELM_MAX_POLY], l[TPF_HELM_MAX_POLY];
    double gn[TPF_HELM_MAX_GAUSS], gt[TPF_HELM_MAX_GAUSS], gd[TPF_HELM_MAX_GAUSS], gmd[TPF_HELM_MAX_GAUSS],
        gmt[TPF_HELM_MAX_GAUSS], geta[TPF_HELM_MAX_GAUSS], gbeta[TPF_HELM_MAX_GAUSS], ggam[TPF_HELM_MAX_GAUSS],
        geps[TPF_HELM_MAX_GAUSS];
    int fast;
    // The power plan of the fast path, made once from the row's exponents: how tau^t and
    // delta^d of every term are formed, and the integer l of every term (-1 when l is not an
    // integer from 0 to 8, which turns the fast path off for the row).
    int plan_ok;
    tpf_helm_power tpow[TPF_HELM_MAX_POLY], dpow[TPF_HELM_MAX_POLY];
    int il[TPF_HELM_MAX_POLY];
} tpf_helm_coef;

typedef struct tpf_cache {
    double* values;
    double last_tau;
    double last_delta;
} tpf_cache;

typedef struct tpf_helm_work {
    int row;
    tpf_cache terms, dlog_d1, dlog_d2, dlog_d3, tau_pow, delta_pow, delta_exp, delta_lm1, delta_lm2, delta_lm3;
    tpf_cache gterms, g_d1, g_d2, g_t1, g_t2;
    tpf_cache ar, ar_d, ar_t, ar_dd, ar_tt, ar_dt, ar_ddd, ar_ttt, ar_dtt, ar_ddt;
} tpf_helm_work;

// The cached coefficient object of a Helmholtz row; writes row values 0, 1, 2 (times 1000), 3,
// 10 and 11 on every call. Null, with a message naming the row, for a row outside the table,
// an empty row, or a row whose term counts exceed 50 or 10 or the row length.
tpf_helm_coef* tpf_helm_coef_get(int row, double* t_min, double* t_max, double* p_max, double* rho_max, double* r_molar,
                                 double* omega);
// Builds a coefficient object from one row of values (no cache); 0, or 2 with a message when
// the counts do not fit. Used by tpf_helm_coef_get.
int tpf_helm_coef_fill(tpf_helm_coef* c, const double* row, int length, int row_index);

// A term cache of n zeroed doubles with cleared keys (tau, delta); released with
// tpf_cache_release, which frees the array and clears the pointer (the record is the caller's).
tpf_cache tpf_cache_new(int n);
void tpf_cache_release(tpf_cache* cache);
tpf_helm_work* InitGlobalTPFHelm1(void);
void tpf_helm_work_release(tpf_helm_work* work);

double helm_ar(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_d(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_t(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_dd(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_tt(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_dt(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_ddd(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_ttt(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_dtt(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
double helm_ar_ddt(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);

// Term machinery (each fills its cache when its tag differs from the argument).
void helm_terms(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
void helm_dlog_d1(const tpf_helm_coef* c, tpf_helm_work* w, double delta);
void helm_dlog_d2(const tpf_helm_coef* c, tpf_helm_work* w, double delta);
void helm_gterms(const tpf_helm_coef* c, tpf_helm_work* w, double delta, double tau);
void helm_gexp_d1(const tpf_helm_coef* c, tpf_helm_work* w, double delta);
void helm_gexp_t1(const tpf_helm_coef* c, tpf_helm_work* w, double tau);
void helm_gexp_d2(const tpf_helm_coef* c, tpf_helm_work* w, double delta);
void helm_gexp_t2(const tpf_helm_coef* c, tpf_helm_work* w, double tau);

// 1 when the term values of this coefficient object and work memory are formed by the fast
// path (row flag 1, work row at most 53, a power plan for every term).
int helm_uses_fast_path(const tpf_helm_coef* c, const tpf_helm_work* w);

}  // extern "C"

namespace zyr::properties::two_phase {

// The k-th derivative (k <= 3) at delta = 0 of delta^d exp(-delta^l) (l = 0: delta^d alone):
// the limit of small densities of a polynomial term's delta derivative.
double PolyDeltaLimit(double d, double l, int k);
// The k-th derivative (k <= 3) at delta = 0 of delta^d exp(P(delta)), given P and its first
// three derivatives at 0: 0 when d > k, NaN for a negative or fractional d below k.
double ExpDeltaLimit(double d, int k, double p0, double p1, double p2, double p3);

}  // namespace zyr::properties::two_phase
