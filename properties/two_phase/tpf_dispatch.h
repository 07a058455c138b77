// The property entry points of the two-phase library, addressed by fluid number, and the
// per-kind functions that the fluid object's slots hold. Entry points ending in an underscore
// take every argument by pointer, the fluid number (1-based) last.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Slot functions of Peng-Robinson fluids (density kg/m3, temperature K).
double tpf_p_pr(tpf_fluid* f, double rho, double t);
double tpf_dpdv_pr(tpf_fluid* f, double rho, double t);
double tpf_dpdt_pr(tpf_fluid* f, double rho, double t);
double tpf_dudv_pr(tpf_fluid* f, double rho, double t);
double tpf_cvs_pr(tpf_fluid* f, double rho, double t);
double tpf_cv_pr(tpf_fluid* f, double rho, double t);
double tpf_sat_t_pr(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* psat);

// The state functions at (v or rho, T) answer NaN where no state is: a density or temperature
// that is not positive and finite (NaN included).
double tpf_p_vt_(double* v, double* t, int* fluid);
double tpf_p_rt_(double* rho, double* t, int* fluid);
double tpf_dpdv_vt_(double* v, double* t, int* fluid);
double tpf_dpdv_rt_(double* rho, double* t, int* fluid);
double tpf_d2pdv2_rt_(double* rho, double* t, int* fluid);
double tpf_dpdrho_vt_(double* v, double* t, int* fluid);
double tpf_dpdrho_rt_(double* rho, double* t, int* fluid);
double tpf_d2pdrho2_rt_(double* rho, double* t, int* fluid);
double tpf_dpdt_vt_(double* v, double* t, int* fluid);
double tpf_dpdt_rt_(double* rho, double* t, int* fluid);
double tpf_dudv_vt_(double* v, double* t, int* fluid);
double tpf_dudv_rt_(double* rho, double* t, int* fluid);
double tpf_cv_vt_(double* v, double* t, int* fluid);
double tpf_cv_rt_(double* rho, double* t, int* fluid);
double tpf_cvcb_vt_(double* v, double* t, int* fluid);
double tpf_u_vt_(double* v, double* t, int* fluid);
double tpf_u_rt_(double* rho, double* t, int* fluid);
// u at (rho, T) with the energy offset, without the state test of the entry points.
double tpf_u_state(const tpf_fluid* f, double rho, double t);
double tpf_h_vt_(double* v, double* t, int* fluid);
double tpf_h_rt_(double* rho, double* t, int* fluid);
double tpf_s_vt_(double* v, double* t, int* fluid);
double tpf_s_rt_(double* rho, double* t, int* fluid);
double tpf_f_vt_(double* v, double* t, int* fluid);
double tpf_g_vt_(double* v, double* t, int* fluid);
double tpf_g_rt_(double* rho, double* t, int* fluid);
double tpf_cp_vt_(double* v, double* t, int* fluid);
double tpf_w_vt_(double* v, double* t, int* fluid);

double tpf_alphar(tpf_fluid* f, double rho, double t);
double tpf_z(tpf_fluid* f, double rho, double t);
double tpf_pdv(tpf_fluid* f, double rho, double t);
double tpf_cp(tpf_fluid* f, double rho, double t);

// Transport: a fluid without a viscosity, conductivity or surface-tension model answers 0 and
// prints once a message naming the fluid and the property.
double tpf_mu(tpf_fluid* f, double* rho, double* t, double* e, int* flag);
double tpf_mu_vt_(double* unused, double* v, double* t, double* unused2, int* fluid);
double tpf_nu_vt_(double* unused, double* v, double* t, double* unused2, int* fluid);
double tpf_mu_pair(tpf_fluid* f, double* rho1, double* rho2, double* t, double* e, double* mu1, double* mu2);
void tpf_mu_pair_vt_(double* unused, double* t, double* v1, double* v2, double* mu1, double* mu2, int* fluid);
void tpf_nu_pair_vt_(double* unused, double* t, double* v1, double* v2, double* nu1, double* nu2, int* fluid);
double tpf_lambda_vt_(double* unused, double* v, double* t, double* unused2, int* fluid);
void tpf_lambda_pair_vt_(double* unused, double* t, double* v1, double* v2, double* l1, double* l2, int* fluid);
double tpf_sigma(tpf_fluid* f, double t);
double tpf_sigma_t_(double* unused, double* t, int* fluid);

// The top point of the fluid's saturation curves: codes 10/20 temperature, 11/21 pressure,
// 12/22 density (an MBWR or Peng-Robinson curve has one top, its critical point). Other codes
// and kinds leave the output unchanged.
void tpf_fluid_sat_top(int* fluid, int* code, double* out);
void tpf_molar_mass_(double* m, int* fluid);
void tpf_crit_sat_(double* pc, double* vc, double* tc, int* fluid);
void tpf_triple_db_(double* p, double* v, double* t, int* fluid);
void tpf_eos_max_(double* pmax, double* vmin, double* tmax, int* fluid);
void tpf_eos_limits_(double* pmax, double* rhomax, double* tmax, double* tmin, int* fluid);

}  // extern "C"
