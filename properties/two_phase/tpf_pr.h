// The Peng-Robinson back-end (EoS kind 5) with a constant volume translation: coefficient
// objects per table row, property functions of (rho, T), the saturation builder with its
// critical-point refinement, saturation queries and state solvers. Per unit mass, SI.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// A new coefficient object with every field -10 (to be filled from a table row); freed with
// free. Null when memory runs out.
tpf_pr_coef* tpf_pr_coef_new(void);
// The cached coefficient object of a PR row; writes the nine row constants on every call.
// Null when the row is outside the table.
tpf_pr_coef* tpf_pr_coef_get(int row, double* tc, double* pc, double* rhoc, double* t_min, double* t_max, double* p_max,
                             double* rho_max, double* r_molar, double* omega);
tpf_pr_model* tpf_pr_model_new(void);
void tpf_pr_model_release(tpf_pr_model* model);
// Returns kappa; a, b from R, Tc, pc in consistent units.
double pr_params(double r, double tc, double pc, double omega, double* a, double* b, double* kappa);

double pr_p(const tpf_pr_coef* c, double rho, double t);
double pr_dpdt(const tpf_pr_coef* c, double rho, double t);
double pr_dpdv(const tpf_pr_coef* c, double rho, double t);
double pr_d2pdv2(const tpf_pr_coef* c, double rho, double t);
double pr_ures(const tpf_pr_coef* c, double rho, double t);
double pr_ares(const tpf_pr_coef* c, double rho, double t);
double pr_sres(const tpf_pr_coef* c, double rho, double t);
double pr_pdv(const tpf_pr_coef* c, double rho, double t);
double pr_dudv(const tpf_pr_coef* c, double rho, double t);
double pr_cvres(const tpf_pr_coef* c, double rho, double t);
double pr_ures_pv(const tpf_pr_coef* c, double rho, double t);

enum { TPF_PR_SAT_POINTS = 400 };

// Refines the critical point of the model's curve record and traces the coexistence curve on
// 400 grid temperatures from it down to t_min: the accepted points (critical point first) go
// to the four arrays of TPF_PR_SAT_POINTS values; returns their number.
int tpf_pr_sat_trace(tpf_pr_model* model, double t_min, double* t, double* p, double* rhol, double* rhov);
// Refines the critical point of the model's curve record and traces the saturation curves
// down to t_min (400 grid temperatures); stops the run when the splines cannot be built.
// Returns the number of points the curves were built from.
int tpf_pr_sat_build(tpf_pr_model* model, double t_min);
// The critical-point refinement alone: 1 when it converged (the record then holds it), else 0.
int tpf_pr_crit_refine(const tpf_pr_coef* c, tpf_satcurve* sc);

// Densities of the cubic at (p, T): vapour root, middle root, liquid root.
void pr_roots(const tpf_pr_model* m, double p, double t, double* rho_vap, double* rho_mid, double* rho_liq);
void pr_sat_t_curve(const tpf_pr_model* m, double t, double unused, double* v_vap, double* v_liq, double* psat);
void pr_sat_t(const tpf_pr_model* m, double t, double* v_vap, double* v_liq, double* psat);
void pr_sat_t_x(const tpf_pr_model* m, double t, double v, double* v_vap, double* v_liq, double* psat, double* x);
void pr_sat_p(const tpf_pr_model* m, double p, double* v_vap, double* v_liq, double* tsat);
double pr_sat_p_v(const tpf_pr_model* m, double p, double* v_vap, double* v_liq, double* tsat);
double pr_sat_p_rho(const tpf_pr_model* m, double p, double* rho_vap, double* rho_liq, double* tsat);
double pr_p2ph(const tpf_pr_model* m, double v, double t, double* psat);
// The volume at (p, T) by the damped Newton passes; stable (where given) tells whether they settled
// on a falling isotherm (a state: any other answer wants the check of tpf_back_stable_volume).
double pr_v_pt(const tpf_pr_model* m, double p, double t, int* count, bool* stable = nullptr);
double pr_v_pt_track(const tpf_pr_model* m, double p, double t, double guess, int* phase, int* warned,
                     bool* stable = nullptr);
double pr_t_prho(const tpf_pr_model* m, double p, double rho, double t_guess, int guess_mode, int* count);
double pr_t_prho_free(const tpf_pr_model* m, double p, double rho, double t_guess, int* count);

}  // extern "C"
