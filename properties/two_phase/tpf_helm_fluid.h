// The Helmholtz-fluid object of a two-phase fluid of EoS kind 3 and its property functions:
// the residual Helmholtz energy and its derivatives per unit mass (direct, reduced, or through
// the corresponding-states mapping), pressure and its derivatives, residual energies, and the
// state solvers of the kind. Densities kg/m3, temperatures K, pressures Pa, per unit mass.
#pragma once

#include "properties/two_phase/tpf_ecs.h"
#include "properties/two_phase/tpf_helmholtz.h"
#include "properties/two_phase/tpf_types.h"

extern "C" {

enum { TPF_RES_DIRECT = 1, TPF_RES_REDUCED = 2, TPF_RES_ECS = 4 };

typedef struct tpf_helm_fluid {
    tpf_helm_coef* coef;  // shared from the library's cache
    tpf_ecs_coef* ecs;    // shared; residual kind 4 only
    tpf_satdata* sat;     // owned
    tpf_helm_work* work;  // owned
    int res_kind;
    double r_gas;        // J/(kg K)
    double inv_rho_red;  // m3/kg
    // The ideal-gas cv0 and u0 of the fluid at the temperature of their last evaluation
    // (tag 0: none yet).
    double cv0_t, cv0, u0_t, u0;
    // The reduced arguments (delta, tau) of the last (rho, T) of the reduced kind.
    double last_rho, last_t, last_delta, last_tau;
} tpf_helm_fluid;

tpf_helm_fluid* tpf_helm_fluid_new(void);
// Releases and frees sat and work; coef and ecs belong to the caches.
void tpf_helm_fluid_clear(tpf_helm_fluid* h);
// A new Helmholtz model of database fluid `index` for EoS type code `code`, as a reference
// equation: the work memory's row and coef of the fluid's EoS row of that code, res_kind its ECS
// kind, r_gas = 1000 R / M, inv_rho_red = 1 / (M rhored) (of the coefficient object), and for
// ECS kind 4 the ECS object of its ECS row. Left empty (coef null) for a code that is not a
// Helmholtz one, a fluid without a row of that code, or a row without coefficients. Released
// with tpf_helm_fluid_clear, then free.
tpf_helm_fluid* tpf_helm_ref_model(int code, int index);

double tpf_helm_a(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_a_t(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_a_rho(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_a_tt(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_a_rhorho(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_a_rhot(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_a_rhorhorho(tpf_helm_fluid* h, double rho, double t);

double tpf_helm_p(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_dpdt(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_dpdv(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_d2pdv2(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_dudv(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_ares(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_ures(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_sres(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_cvres(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_hres(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_gres(tpf_helm_fluid* h, double rho, double t);
double tpf_helm_pdv(tpf_helm_fluid* h, double rho, double t);

// T at (p, rho) by Newton from t_start (|dT/T| < 1e-13, at most 21 passes; *count passes).
double tpf_helm_t_prho(tpf_helm_fluid* h, double p, double rho, double t_start, int* count);
// The same with the dome check: Tsat(p) inside the dome (count 0); else Newton (1e-10) from
// t_start when mode is 1, from Tsat otherwise.
double tpf_helm_t_prho_sat(tpf_fluid* f, double p, double rho, double t_start, int mode, int* count);
// p at (rho, T) with the saturation pressure inside the dome; *psat the saturation pressure.
double tpf_helm_p2ph(tpf_fluid* f, double rho, double t, double* psat);
// v at (p, T), following the side of the saturation curve in *phase (-1: no tracking); a
// positive v_start starts there without tracking. *crossed is 1 when the crossing warning
// was printed.
double tpf_helm_v_pt(tpf_fluid* f, double p, double t, double v_start, int* phase, int* crossed);
// The side of (p, T) for a fluid with constituents below the lowest pressure of its saturation
// data's pressure-based curves, which are only extrapolated there: 0 on the bubble (liquid) side
// of the bubble and dew pressures at T, 1 on the dew (vapour) side; -1 where these do not tell
// (inside the glide, T outside the temperature-based curves, p within the pressure table, or a
// fluid without constituents).
int tpf_helm_side_below_ptable(tpf_fluid* f, double p, double t);

// The fluid's ideal-gas cv0 and u0 (tpf_cv0, tpf_u0), kept for a repeat at the same T.
double tpf_helm_cv0(tpf_fluid* f, double t);
double tpf_helm_u0(tpf_fluid* f, double t);

// Slot functions of kind 3 (Part of the fluid object's slots).
double tpf_p_helm(tpf_fluid* f, double rho, double t);
double tpf_dpdv_helm(tpf_fluid* f, double rho, double t);
double tpf_dpdt_helm(tpf_fluid* f, double rho, double t);
double tpf_dudv_helm(tpf_fluid* f, double rho, double t);
double tpf_cv_helm(tpf_fluid* f, double rho, double t);
double tpf_cvs_helm(tpf_fluid* f, double rho, double t);
double tpf_sat_t_helm(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* psat);

// Sets up the Helmholtz model of a fluid from its EoS row (model row, ECS kind and row): the
// object, its coefficient and ECS objects, the fluid's constants and limits and the slots;
// with no constituents the saturation curves are built. 0, or 2 with a message.
int tpf_helm_setup(tpf_fluid* f, int model_row, int ecs_kind, int ecs_row);

}  // extern "C"
