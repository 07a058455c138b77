// The general viscosity model of a pure fluid: a database viscosity row read into a model
// record (dilute gas with its collision integral, second viscosity virial coefficient and a
// residual part), cached per row in the library record and shared by every fluid naming it.
// Temperatures in K, molar densities in mol/L, viscosities in Pa s.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

typedef struct tpf_visc_model tpf_visc_model;
typedef double (*tpf_visc_dilute_fn)(const tpf_visc_model* m, double t, double omega);
typedef double (*tpf_visc_omega_fn)(const tpf_visc_model* m, double t);
typedef double (*tpf_visc_residual_fn)(const tpf_visc_model* m, double t, double rho_m);
typedef double (*tpf_visc_virial_fn)(const tpf_visc_model* m, double t);

typedef struct tpf_visc_virial {
    double m;        // coefficient count
    double t_scale;  // K
    double factor;   // L/mol
    double* b;
} tpf_visc_virial;

struct tpf_visc_model {
    double* limits;    // t_min, t_max (K), p_max (kPa), rho_max (mol/L)
    double* reducing;  // t_red (K), rho_red (mol/L), F (micro-Pa s); code-111 rows only
    double* dilute;    // sigma (nm), epsilon/k (K), z
    double* omega;     // 5 or 9 collision-integral coefficients, or null
    int n_x;
    double* x_items;  // |n_x| pairs (c, e)
    int k1;
    double* terms1;  // k1 terms (N, t, d, e, l)
    int k2;
    double* terms2;
    int k3;
    double* terms3;
    tpf_visc_virial* virial;
    double power;  // exponent c of the power dilute-gas form, -1 unless a code-222 row sets it
    int nq;
    double* q;
    int np;
    double* p;
    tpf_visc_dilute_fn dilute_fn;
    tpf_visc_omega_fn omega_fn;
    tpf_visc_residual_fn residual_fn;
    tpf_visc_virial_fn virial_fn;
};

// The cached model of a viscosity row, built on first use; null for a row outside the table or
// without data (callers refuse such rows at set-up).
tpf_visc_model* tpf_visc_model_get(int row);
// Frees what the record owns; the caller frees the record.
void tpf_visc_model_release(tpf_visc_model* m);

double tpf_visc_dilute(const tpf_visc_model* m, double t);
// eta0(T) B(T) rho_m + the residual part (the density-dependent viscosity).
double tpf_visc_excess(const tpf_visc_model* m, double t, double rho_m);
// Viscosity slot of kind 1: rho in kg/m3, result in Pa s.
double tpf_mu_model(tpf_fluid* fluid, double rho, double t, double* weight);

double tpf_visc_omega_neufeld(double tstar);
double tpf_visc_omega_lnpoly(const tpf_visc_model* m, double t);
double tpf_visc_omega_cuberoot(const tpf_visc_model* m, double t);
double tpf_visc_dilute_ce(const tpf_visc_model* m, double t, double omega);
double tpf_visc_dilute_cepow(const tpf_visc_model* m, double t, double omega);
double tpf_visc_dilute_row7(const tpf_visc_model* m, double t, double omega);
double tpf_visc_dilute_row9(const tpf_visc_model* m, double t, double omega);
double tpf_visc_virial_quarter(const tpf_visc_model* m, double t);
double tpf_visc_virial_half(const tpf_visc_model* m, double t);
double tpf_visc_residual_terms(const tpf_visc_model* m, double t, double rho_m);
double tpf_visc_residual_hc(const tpf_visc_model* m, double t, double rho_m);
// For a code-111 residual at (t, rho_m): 2 when its reduced density lies within 3 % of the pole
// (where the residual goes on along its tangent), 1 when it lies within 5 % (the states
// continued below an edge temperature), else 0.
int tpf_visc_held(const tpf_visc_model* m, double t, double rho_m);
// tpf_visc_held of the fluid's own model (kind 1) at (rho in kg/m3, t).
int tpf_mu_model_held(tpf_fluid* fluid, double rho, double t);
// The viscosity mu of a state (rho in kg/m3, t), continued below the fluid's edge temperature
// when the state lies near the pole (held): the correlation `raw` (the slot without the
// continuation) at the edge and at the density that the state's compression beyond its saturated
// liquid gives there, times exp(b (1/T - 1/T_e)), b the slope of ln mu in 1/T of the saturated
// liquid at the edge. Continuous in T at fixed pressure, and rising with the density.
double tpf_visc_continued(tpf_fluid* fluid, double rho, double t, double mu, int held,
                          double (*raw)(tpf_fluid* fluid, double rho, double t));
// Finds the fluid's edge when its saturated liquid is held at t_min: the temperature below which
// that liquid lies within 5 % of the pole (bisection between t_min and 90 % of the way to
// t_crit), with the saturated liquid's viscosity there and the slope of its logarithm in 1/T
// just above. No edge (0) when the liquid is not held at t_min, is near the pole at the upper
// end, or the slope is not positive.
void tpf_visc_edge_setup(tpf_fluid* fluid, int (*held)(tpf_fluid* fluid, double rho, double t));
double tpf_visc_term_sum(int n, const double* terms, double ln_tr, double ln_delta, double ln_x);
double* tpf_visc_new_terms(int n);

// Builds a model from a row of values (the database rows go through tpf_visc_model_get; tests
// hand in rows of their own). row_number selects the fixed dilute forms (rows 7, 9, 12, 15).
// The caller releases and frees the record.
tpf_visc_model* tpf_visc_model_build(const double* values, int count, int row_number);

}  // extern "C"
