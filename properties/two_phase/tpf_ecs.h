// Extended corresponding states: a fluid without an equation of its own takes the residual
// properties of a reference fluid at the conformal state rho0 = (rho/M) h(T), 1/T0 = g(T, rho)
// w(T). The ECS object of an ECS table row and the mapping from (rho, T) to the reference
// fluid's reduced variables with their first and second partial derivatives.
#pragma once

extern "C" {

typedef struct tpf_ecs_coef {
    int ival1, ival2, ival3;
    int k;                   // position of the density shape-factor coefficients
    double c[20];            // c0 .. c8 from the row, the rest -1
    double further[10];      // stored, not read
    double inv_rhored_mass;  // 1/(reference reducing density [mol/dm3] * M [g/mol])
    double tred_ref;         // reference reducing temperature, K
} tpf_ecs_coef;

// The mapping at (rho [kg/m3], T [K]).
typedef struct tpf_ecs_map {
    double delta0, tau0;
    double dtau0_dT, ddelta0_dT, dtau0_drho, ddelta0_drho;
    double d2tau0_dT2, d2delta0_dT2, d2tau0_dTdrho, d2delta0_dTdrho;
} tpf_ecs_map;

// The cached ECS object of a row, built with the reference values of the first call; writes
// row values 10, 7, 8, 9, 0, 1, 2 (times 1000) and 3 on every call. Null for a row outside
// the table.
tpf_ecs_coef* tpf_ecs_coef_get(int row, double rhored_ref, double tred_ref, double* M, double* tc, double* pc,
                               double* rhoc, double* t_min, double* t_max, double* p_max, double* rho_max);
// A work record of ten doubles (eight 0, two -1); the caller frees it.
double* InitGlobalTPFECS(void);
void ecs_map(const tpf_ecs_coef* e, double rho, double t, double* delta0, double* tau0, double* dtau0_dT,
             double* ddelta0_dT, double* dtau0_drho, double* ddelta0_drho, double* d2tau0_dT2, double* d2delta0_dT2,
             double* d2tau0_dTdrho, double* d2delta0_dTdrho);
tpf_ecs_map ecs_map_at(const tpf_ecs_coef* e, double rho, double t);

}  // extern "C"
