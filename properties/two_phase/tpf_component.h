// The component table of the two-phase library: one tpf_component record (tpf_types.h) per
// control volume of a two-phase flow submodel, kept from (p, rho) and recomputed only when
// either changes; the update entry points, the cached property accessors and the bounded value
// with its branch protocol. Every entry point that takes a component index stops the run with a
// message naming the index when it is not in the table.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Table of TPF_system (components numbered from 0).
int tpf_cnum_(int* fluid);
void tpf_component_init(tpf_component* c, int fluid);
tpf_component* tpf_components(void);
tpf_component* tpf_component_at(TPF_system* sys, int i);
int tpf_current_component(void);
// Null while no component has been updated.
tpf_component* tpf_current_component_ptr(void);
// 0 when component i holds fluid number fluid; else 1 after a message.
int tpf_check_cnum(int* i, int* fluid);

// Recomputes component i from its stored p and rho.
void tpf_comp_update(int* i);
// The initial state of a definition entry that carries one (with the phase split of a two-phase
// start); leaves p and rho alone otherwise.
void tpf_comp_initial_state(int* i, double* p, double* rho);

// Update entry points: take (p, rho), update when either changed, return the outputs. Status 0
// for a whole state; after a validity-domain excursion the definition's flag (1 by default, 2
// stops the run); 1 for a refused state, whose outputs are NaN (a refusal and an excursion under
// flag 1 share the value: neither is a state to use as it is).
void tpf_comp_state(int* i, double* p, double* rho, double* t, double* h, double* x, double* v_v, double* v_l,
                    double* tsat, int* status);
int tpf_comp_state_ext(int* i, double* p, double* rho, double* t, double* h, double* x, double* rho_v, double* rho_l,
                       double* tsat, double* cv, double* cp, int* phase);
void tpf_comp_state_short(int* i, double* p, double* rho, double* t, double* h, double* x, double* rho_v, double* rho_l,
                          double* tsat, int* status);
// Writes the quantities named by codes[0..count-1] to dest[k]: 10 t, 20 h, 30 x, 40 alpha,
// 50 rho_v, 60 rho_l, 70 tsat, 80 cv, 90 cp, 110 gas_share (double*); 100 phase, 120 toggle
// (int*). An unknown code sets the status to 2 and writes nothing to its destination.
int tpf_comp_state_sel(int* i, double* p, double* rho, int* count, const int* codes, void* const* dest);
void tpf_comp_state_num(int* i, double* p, double* rho, double* t, double* h, double* x, double* v_v, double* v_l,
                        double* dpsat_dt, int* fluid, int* status);
void tpf_comp_state_tguess(int* i, double* p, double* rho, double* t_guess, int* status);

// 1 while a Jacobian or linearization perturbation runs.
void tpf_perturbation_flag(int* flag);
void tpf_comp_pderivs(tpf_component* c);
void tpf_comp_heat_caps(tpf_component* c);

// Cached accessors (keyed by T and the densities; an invalid component gets the cached values).
double tpf_comp_mu(double* rho, double* t, int* i);
double tpf_comp_lambda(double* rho, double* t, int* i);
void tpf_comp_mu_pair(double* rho_a, double* rho_b, double* t, double* mu_a, double* mu_b, int* i);
void tpf_comp_lambda_pair(double* rho_a, double* rho_b, double* t, double* l_a, double* l_b, int* i);
double tpf_comp_derivs(double* rho, double* t, double* dpdt, double* dpdv, double* cv, int* i);
void tpf_comp_derivs_pair(double* rho_a, double* rho_b, double* t, double* dpdt_a, double* dpdv_a, double* cv_a,
                          double* cp_a, double* dpdt_b, double* dpdv_b, double* cv_b, double* cp_b, int* i);

// Thermal conductivity with the viscosity of component i.
double tpf_lambda_rt_(double* rho, double* t, int* fluid, int* i);
void tpf_lambda_pair_rt_(double* rho1, double* rho2, double* t, double* l1, double* l2, int* fluid, int* i);

// x bounded to [lo, hi]; *state 0 below, 1 inside, 2 above, locked after the first call when the
// library's branch mode is above 2.
double tpf_bounded_value(double* x, double* lo, double* hi, int* state);

}  // extern "C"
