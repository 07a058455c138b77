// Extended corresponding-states transport: a fluid without its own viscosity or conductivity
// correlation is mapped onto a conformal state of a reference fluid, whose density-dependent
// viscosity and background conductivity are scaled and added to the fluid's own dilute-gas
// values. Slots take rho in kg/m3 and T in K; viscosity in Pa s, conductivity in W/(m K).
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// The reference fluid's equation as the conformal solver sees it: the reduced residual
// Helmholtz energy and its plain partial derivatives in delta = rho/rho_red and
// tau = T_red/T, out = (alpha_r, alpha_r_d, alpha_r_dd, alpha_r_t, alpha_r_dt).
typedef void (*tpf_ecs_derivs_fn)(const void* model, double delta, double tau, double out[5]);

typedef struct tpf_ecs_reference {
    const void* model;  // owned by the record through release
    tpf_ecs_derivs_fn derivs;
    void (*release)(void* model);
    double t_red, rho_red;            // K, mol/L
    double t_crit, p_crit, rho_crit;  // K, kPa, mol/L
    double molar_mass;                // g/mol
    double r_molar;                   // J/(mol K)
} tpf_ecs_reference;

typedef struct tpf_ecs_transport_work {
    double t0, rho0, f, h;
    double f_i[TPF_MAX_CONSTITUENTS], h_i[TPF_MAX_CONSTITUENTS];
    double t_last, rho_last;
    int passes;                   // Newton passes of the last conformal solution (0: zero density, -1: failed)
    const tpf_fluid* fluid_last;  // the fluid of the cached pair
    // The last viscosity of a mixture record with its state: a conductivity call asks for the
    // viscosity of the state whose viscosity was just evaluated.
    double mu_t, mu_rho, mu;
    const tpf_fluid* mu_fluid;
    // The last critical enhancement of a mixture record with its state and the part of it that
    // constituents with forms of their own brought, which the conductivity adds without its cap.
    double enh_t, enh_rho, enh, enh_own;
    const tpf_fluid* enh_fluid;
} tpf_ecs_transport_work;

typedef struct tpf_ecs_transport {
    double p_max, t_min, t_max, rho_max;
    double sigma, eps_k, extra;
    tpf_ecs_transport_work* work;
    double f_d;
    int n_psi;
    double* psi;
    int n_f;
    double* f_int;
    int n_chi;
    double* chi;
    tpf_ecs_reference* ref;
    // Records of mixture fluids only (the fluid's own record): the constituents' own equations,
    // on which their conformal states are solved (coefficients borrowed from the constituents,
    // work memories owned and freed through release), and the critical-enhancement parameters
    // mixed for the fluid (owned, freed with the record).
    int n_comp_ref;
    tpf_ecs_reference comp_ref[TPF_MAX_CONSTITUENTS];
    void* enhancement;
} tpf_ecs_transport;

tpf_ecs_transport* tpf_ecs_transport_new(void);
// Builds a record from a row of 31 values (reference index in position 4).
tpf_ecs_transport* tpf_ecs_transport_build(const double* row);
// The cached record of an ECS transport row, built on first use; *ref_index receives the row's
// reference-fluid index. Null for a row outside the table or without data.
tpf_ecs_transport* tpf_ecs_transport_get(int row, int* ref_index);
void tpf_ecs_transport_free(tpf_ecs_transport* record);
tpf_ecs_transport_work* Init_TPF_TranspEcs_memory(void);

// Conformal state of the reference for the target alpha_r and Z, from the start in *rho0, *t0
// (mol/L, K): Newton's method stepping out of the reference's spinodal, and where its 50 passes
// do not reach a solution, continuation from the start. The start is kept when both fail.
// Returns the passes used (above 50 by continuation), or -1.
int tpf_ecs_conformal_solve(const tpf_ecs_reference* ref, double* rho0, double* t0, double alpha_r, double z);
// Conformal state (T0 in K, rho0 in mol/L) of the reference and the shape factors f = T/T0,
// h = rho0/rho_m of the fluid at (T, rho in kg/m3); for a record with constituent equations
// also the constituent factors f_i, h_i (else f_i[0] = f, h_i[0] = h, the rest -1).
void tpf_ecs_shape_factors(tpf_fluid* fluid, double t, double rho, double* t0, double* rho0, double* f, double* h,
                           double* f_i, double* h_i);

// The parts of the ECS slots that the mixture transport evaluates on its constituents, rho in
// kg/m3: the scaled density-dependent viscosity of the reference (Pa s), the scaled background
// conductivity of the reference (W/(m K)), and the fluid's dilute-gas viscosity eta*
// (micro-Pa s).
double tpf_ecs_visc_density_part(tpf_fluid* fluid, double rho, double t);
double tpf_ecs_cond_background(tpf_fluid* fluid, double rho, double t);
double tpf_ecs_dilute_star(const tpf_fluid* fluid, double t);

double tpf_mu_ecs(tpf_fluid* fluid, double rho, double t, double* weight);
// tpf_visc_held of the reference's model at the conformal state of (rho, t).
int tpf_ecs_visc_held(tpf_fluid* fluid, double rho, double t);
double tpf_lambda_ecs(tpf_fluid* fluid, double rho, double t, double enhancement);

}  // extern "C"
