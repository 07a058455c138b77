// The general thermal-conductivity model of a pure fluid (conductivity kind 1): a database
// conductivity row read into a dilute-gas part and a background part, cached per row in the
// library record. The critical enhancement comes from the fluid's enhancement slot.
// Temperatures in K, molar densities in mol/L, conductivities in W/(m K).
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

typedef struct tpf_cond_coef {
    int n_num, n_den;
    double t_d, f_d;
    double* a;  // n_num + n_den dilute-gas coefficients
    double* e;  // their exponents; -96, -97 and -99 are codes
    int n_b, n_b2;
    double t_b, rho_b, f_b;
    double *bn, *bt, *bd, *bl;  // background quadruples (N, t, d, l); l = -99 is a code
    double t_hold;              // K; the dilute part is evaluated at no lower temperature (0: none)
} tpf_cond_coef;

typedef struct tpf_cond_model {
    double* limits;  // t_min, t_max (K), p_max (kPa), rho_max (mol/L)
    tpf_cond_coef* coef;
} tpf_cond_model;

// The cached model of a conductivity row, built on first use; null for a row outside the
// table or without data.
tpf_cond_model* tpf_cond_model_get(int row);
// Builds a model from a row of values; the caller releases and frees it.
tpf_cond_model* tpf_cond_model_build(const double* values, int count);
// Frees what the model owns; the caller frees the model.
void tpf_cond_model_release(tpf_cond_model* m);
// True when the dilute part reads the fluid's own dilute-gas viscosity (codes -96 and -97).
int tpf_cond_uses_viscosity(const tpf_cond_model* m);

// Dilute-gas conductivity of the fluid's own conductivity model.
double tpf_lambda_dilute(tpf_fluid* fluid, double t);
// Background conductivity.
double tpf_lambda_residual(const tpf_cond_coef* c, double t, double rho_m);
// Conductivity slot of kind 1: rho in kg/m3; the enhancement is added in full.
double tpf_lambda_model(tpf_fluid* fluid, double rho, double t, double enhancement);

}  // extern "C"
