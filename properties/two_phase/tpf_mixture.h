// The multi-fluid Helmholtz model of a mixture fluid (EoS kind 6): the departure functions with
// their cached evaluation, the mixture record built from the binary interaction table, the
// reducing functions T_r(x) and v_r(x) with their composition derivatives, the mixture residual
// sums alpha^r(x, delta, tau) = sum x_i alpha_oi + sum_{i<j} x_i x_j F_ij alpha_ij and the small
// composition utilities. Functions with an explicit composition work in molar units: rho in
// mol/dm3, volumes in dm3/mol, temperatures in K.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

enum { TPF_DEP_MAX_TERMS = 20, TPF_MIX_N = TPF_MAX_CONSTITUENTS };

// One departure function: n_pol polynomial terms n delta^d tau^t exp(-delta^l) (no factor when
// l = 0), then n_exp terms n delta^d tau^t exp(-eta (delta - eps)^2 - beta (delta - gamma)).
typedef struct tpf_departure {
    int n_pol, n_exp;
    double n[TPF_DEP_MAX_TERMS], t[TPF_DEP_MAX_TERMS], d[TPF_DEP_MAX_TERMS], l_eta[TPF_DEP_MAX_TERMS];
    double eps[TPF_DEP_MAX_TERMS], beta[TPF_DEP_MAX_TERMS], gamma[TPF_DEP_MAX_TERMS];
} tpf_departure;

// A value cache tagged by the arguments of its last filling (tags 0: empty).
typedef struct tpf_dep_cache {
    double tag_tau, tag_delta;
    double value;
} tpf_dep_cache;

// Work memory of one departure function.
typedef struct tpf_departure_work {
    double delta_pow_d[TPF_DEP_MAX_TERMS], tag_pow_d;
    double tau_pow_t[TPF_DEP_MAX_TERMS], tag_pow_t;
    double delta_pow_l[TPF_DEP_MAX_TERMS], tag_pow_l;
    double exp_factor[TPF_DEP_MAX_TERMS], tag_exp_factor;
    double terms[TPF_DEP_MAX_TERMS];
    tpf_dep_cache alpha, alpha_d, alpha_t, alpha_dd, alpha_tt, alpha_dt, alpha_dtt, alpha_ddt, alpha_ddd, alpha_ttt;
    // Number of times the term values were formed (observable cost of the caches).
    long term_passes;
} tpf_departure_work;

typedef double tpf_mat5[TPF_MIX_N][TPF_MIX_N];

typedef struct tpf_mix_model {
    int pair_first[TPF_MIX_N][TPF_MIX_N];
    tpf_satdata* satdata;  // owned
    double t_red_x, rho_red_x, v_red_x;
    const tpf_departure* departure[TPF_MIX_N][TPF_MIX_N];
    tpf_mat5 gamma_t, beta_t, gamma_v, beta_v, f_pair;
    tpf_mat5 v_crit_pair, t_crit_pair;
    tpf_mat5 k_t, k_v;
    tpf_mat5 crit_t_coef[6], crit_v_coef[6];
    tpf_mat5 k_sigma, k_eps, k_visc_f, k_visc_h, k_cond_w, k_cond_f, k_cond_h;
    tpf_departure_work* work_by_departure[TPF_DEPARTURE_ROWS];  // owned
    tpf_departure_work* pair_work[TPF_MIX_N][TPF_MIX_N];
    int sigma_spline;
} tpf_mix_model;

// Departure records (cached in the library record) and work memories.
const tpf_departure* tpf_departure_get(int index);
void tpf_departure_fill(tpf_departure* dep, const double* row);
tpf_departure_work* tpf_dep_work_new(void);
void tpf_dep_work_free(tpf_departure_work* work);
// The model's work memory of a departure index (0 to TPF_DEPARTURE_ROWS - 1), created on first
// use and owned by the model; null for an index outside the table.
tpf_departure_work* tpf_mix_work_for(int index, tpf_mix_model* model);
// The cached factors of the derivatives, refreshed when delta changes: delta^l of the
// polynomial terms (0 where l = 0) and d/delta - 2 eta (delta - eps) - beta of the exponential
// terms.
void tpf_dep_delta_pow_l(const tpf_departure* dep, tpf_departure_work* w, double delta);
void tpf_dep_exp_factor(const tpf_departure* dep, tpf_departure_work* w, double delta);
double tpf_dep_alpha(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_d(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_t(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_dd(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_ddd(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_dt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_tt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_dtt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_ddt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);
double tpf_dep_alpha_ttt(const tpf_departure* dep, tpf_departure_work* w, double delta, double tau);

// Reducing functions Y_r(x) of the GERG form and their composition derivatives (x treated as
// independent variables). yc: diagonal values; k, beta: the pair matrices.
double tpf_mix_reduce(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta);
void tpf_mix_reduce_dx(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta, double* out);
void tpf_mix_reduce_dxx(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta, double* out);
void tpf_mix_reduce_dxy(int n, const double* yc, const tpf_mat5 k, const double* x, const tpf_mat5 beta, tpf_mat5 out);

// Wrappers on a mixture fluid and a composition.
double tpf_mix_tred(const tpf_fluid* m, const double* x);
double tpf_mix_vred(const tpf_fluid* m, const double* x);
void tpf_mix_dtred_dx(const tpf_fluid* m, const double* x, double* out);
void tpf_mix_dvred_dx(const tpf_fluid* m, const double* x, double* out);
void tpf_mix_drhored_dx(const tpf_fluid* m, const double* x, double* out);
// d2T_r/dx_i2 and d2v_r/dx_i2 (vectors), and the mixed d2v_r/dx_i dx_j for i != j (0 on the
// diagonal).
void tpf_mix_d2tred_dx2(const tpf_fluid* m, const double* x, double* out);
void tpf_mix_d2vred_dx2(const tpf_fluid* m, const double* x, double* out);
void tpf_mix_d2vred_dxy(const tpf_fluid* m, const double* x, tpf_mat5 out);
void tpf_mix_hess_tred(const tpf_fluid* m, const double* x, tpf_mat5 out);
void tpf_mix_hess_rhored(const tpf_fluid* m, const double* x, tpf_mat5 out);

// Builds the record for the constituents of m (which must all carry a Helmholtz object); null
// after the failure messages when a pair has no interaction row.
tpf_mix_model* tpf_mix_model_new(const tpf_fluid* m);
// Releases the record's saturation record (the record stays, without one).
void tpf_mix_model_free_sat(tpf_mix_model* model);
// Releases the record: its saturation record (tpf_mix_model_free_sat), its work memories, itself.
void tpf_mix_model_free(tpf_mix_model* model);
void tpf_mix_crit_estimate(const tpf_fluid* m, const double* x, double* t_c, double* rho_c);
void tpf_mix_mole_fractions(tpf_fluid* m, const double* w);
double tpf_mix_molar_mass(const tpf_fluid* m, const double* x);
double tpf_mix_p_max_estimate(const tpf_fluid* m, const double* x);
// Lowest temperature (K) of composition x: T_r(x) / sum x_i T_r,i / T_min,i, less 5 K when above
// 10 K.
double tpf_mix_t_min_estimate(const tpf_fluid* m, const double* x);
// Highest molar density (mol/dm3) of composition x: rho_r(x) sum x_i rho_max,i / rho_r,i.
double tpf_mix_rho_max_estimate(const tpf_fluid* m, const double* x);
// Pseudo-critical point of composition x: T = sum x_i T_c,i (K), p = sum x_i p_c,i (kPa) and
// rho = 1 / (sum x_i / (M_i rho_c,i) * sum x_i M_i) (mol/dm3, M_i in g/mol), which is also
// returned.
double tpf_mix_pseudo_crit(const tpf_fluid* m, const double* x, double* t, double* p, double* rho);

// Mixture residual sums at (x, delta, tau).
double tpf_mix_alphar(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_d(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_dd(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_ddd(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_t(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_tt(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_dt(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_dtt(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_ddt(tpf_fluid* m, const double* x, double delta, double tau);
double tpf_mix_alphar_ttt(tpf_fluid* m, const double* x, double delta, double tau);

// The set-up of a mixture fluid whose constituents and mole fractions are in place: checks the
// constituents, builds the record and the reducing values at the fluid's composition, the
// molar mass and gas constants. 0, or 2 with a message.
int tpf_mix_setup(tpf_fluid* m);

}  // extern "C"
