// Critical enhancement of the thermal conductivity: the simplified crossover form with the
// parameters of an enhancement row, and the fixed forms of a few fluids. Every slot function
// takes (fluid, rho in kg/m3, T in K, viscosity in Pa s) and returns W/(m K).
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

typedef struct tpf_enh_params {
    double nu;
    double gamma;
    double r0;
    double xi0;        // m
    double inv_gamma;  // 1 / Gamma
    double qd;         // 1/m
    double t_ref;      // K
    double nu_over_gamma;
} tpf_enh_params;

// The cached record of an enhancement row; null for a row outside the table or without data.
tpf_enh_params* tpf_enh_params_get(int row);
// The release hook of a cached record (it owns nothing); the caller frees the record.
void tpf_enh_params_release(tpf_enh_params* p);
// A new record (malloc; the caller frees it) for a fluid with constituents: nu, gamma, R0, xi0,
// qD and T_ref mole-fraction weighted, 1/Gamma = 1/(sum x_i Gamma_i) and nu/gamma the ratio of
// the weighted sums. A constituent without a crossover record of its own (a fixed enhancement
// form or none) contributes the generic values nu 0.63, gamma 1.239, R0 1.03, xi0 0.194 nm,
// Gamma 0.0496, qD 2e9 1/m and T_ref 1.5 Tc. Null for a fluid without constituents.
tpf_enh_params* tpf_enh_params_mix(const tpf_fluid* fluid);

// Crossover form with the fluid's enhancement record; 0 where the susceptibility difference is
// not positive, at zero density, or without a positive viscosity.
double tpf_lambda_crit_os(tpf_fluid* fluid, double rho, double t, double mu);
// Crossover form with an explicit record (the slot form reads the fluid's record).
double tpf_lambda_crit_os_with(tpf_fluid* fluid, const tpf_enh_params* p, double rho, double t, double mu);
double tpf_lambda_crit_ch4(tpf_fluid* fluid, double rho, double t, double mu);
double tpf_lambda_crit_nh3(tpf_fluid* fluid, double rho, double t, double mu);
double tpf_lambda_crit_he(tpf_fluid* fluid, double rho, double t, double mu);
double tpf_lambda_crit_r123(tpf_fluid* fluid, double rho, double t, double mu);
double tpf_lambda_crit_none(tpf_fluid* fluid, double rho, double t, double mu);

}  // extern "C"
