// Properties of mixture fluids. Mass-based functions at the fluid's own composition (rho in
// kg/m3, T in K; Pa, J/kg, J/(kg K)): the residual Helmholtz energy and its derivatives as
// dimensional building blocks, pressure and its derivatives, residual energies and the state
// solvers T(p, rho) and v(p, T). Molar functions at any composition x (rho in mol/dm3, kPa,
// dm3/mol, R = 8.3144598 J/(mol K)): pressure derivatives, partial molar volumes, fugacity
// coefficients and their derivatives in T, p and composition, from the GERG-2008 expressions
// of the multi-fluid model.
#pragma once

#include "properties/two_phase/tpf_mixture.h"

extern "C" {

// Building blocks at the fluid's own composition.
double tpf_mix_a_res(tpf_fluid* m, double rho, double t);
double tpf_mix_a_res_tau(tpf_fluid* m, double rho, double t);
double tpf_mix_a_res_d(tpf_fluid* m, double rho, double t);
double tpf_mix_a_res_dd(tpf_fluid* m, double rho, double t);
double tpf_mix_a_res_ddd(tpf_fluid* m, double rho, double t);
double tpf_mix_a_res_dt(tpf_fluid* m, double rho, double t);
double tpf_mix_a_res_tt(tpf_fluid* m, double rho, double t);

double tpf_mix_p(tpf_fluid* m, double rho, double t);
double tpf_mix_dpdt(tpf_fluid* m, double rho, double t);
double tpf_mix_dpdv(tpf_fluid* m, double rho, double t);
double tpf_mix_d2pdv2(tpf_fluid* m, double rho, double t);
double tpf_mix_dudv(tpf_fluid* m, double rho, double t);
double tpf_mix_ures(tpf_fluid* m, double rho, double t);
double tpf_mix_fres(tpf_fluid* m, double rho, double t);
double tpf_mix_hres_p(tpf_fluid* m, double rho, double t);
double tpf_mix_sres(tpf_fluid* m, double rho, double t);
double tpf_mix_cvres(tpf_fluid* m, double rho, double t);
// The same residual cv under its second name.
double tpf_mix_cvres_b(tpf_fluid* m, double rho, double t);
double tpf_mix_pdv(tpf_fluid* m, double rho, double t);
// The functions a mixture's property slots hold: each passes (rho, T) to the function of its
// quantity above; the cv functions (both give the same value) add the ideal-gas cv.
double tpf_p_mix(tpf_fluid* m, double rho, double t);
double tpf_dpdv_mix(tpf_fluid* m, double rho, double t);
double tpf_dpdt_mix(tpf_fluid* m, double rho, double t);
double tpf_dudv_mix(tpf_fluid* m, double rho, double t);
double tpf_cv_mix(tpf_fluid* m, double rho, double t);
double tpf_cvs_mix(tpf_fluid* m, double rho, double t);
// Puts the six functions above into the mixture's slots of p, its derivatives and cv.
void tpf_mix_set_slots(tpf_fluid* m);

// Newton on T at (p, rho) from t0; count gets the number of steps (at most 21).
double tpf_mix_t_prho(tpf_fluid* m, double p, double rho, double t0, int* count);
// T at (p, rho) with the dome check: inside the dome (rho strictly between the saturated
// densities at p) the two-phase temperature and count 0; else Newton (|step/T| < 1e-10) from t0
// when start is 1, from that temperature otherwise.
double tpf_mix_t_prho_sat(tpf_fluid* m, double p, double rho, double t0, int start, int* count);
// Density Newton at (p, T) with a quadratic correction from the start density rho0 (no phase
// logic); returns v.
double tpf_mix_v_pt_newton(tpf_fluid* m, double p, double t, double rho0);
// v at (p, T). A positive v_guess starts the Newton there without phase logic. Otherwise a state
// inside the two-phase band at T is answered from the two-phase line, and the side of the
// saturation curves (1 vapour, 0 liquid) is followed in *phase (-1: not tracked): set on the
// first call of a run, reported with FlagDiscon in the locked discontinuity modes, else updated
// with the crossing warning (*crossed 1).
double tpf_mix_v_pt(tpf_fluid* m, double p, double t, double v_guess, int* phase, int* crossed);

// Molar building blocks at (x, delta, tau).
void tpf_mix_ndtred_dn(tpf_fluid* m, const double* x, double* out);
void tpf_mix_ndrhored_dn(tpf_fluid* m, const double* x, double* out);
void tpf_mix_nddelta_dn(tpf_fluid* m, const double* x, double delta, double* out);
void tpf_mix_dalphar_dx(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_dalphar_d_dx(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_dalphar_t_dx(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_ndalphar_dn(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_dnalphar_dn(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_ndalphar_dn_d(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_ndalphar_d_dn(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_ndalphar_dn_t(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_dalphar_dx_trho(tpf_fluid* m, const double* x, double delta, double tau, double* out);
// d(alpha^r_delta)/dx_i at constant T and rho (delta and tau follow the reducing functions);
// the _trho form is delta times it.
void tpf_mix_dalphar_d_dx_b(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_dalphar_d_dx_trho(tpf_fluid* m, const double* x, double delta, double tau, double* out);
void tpf_mix_dx_ndalphar_dn(tpf_fluid* m, const double* x, double delta, double tau, tpf_mat5 out);
void tpf_mix_n2d2alphar_dn2(tpf_fluid* m, const double* x, double delta, double tau, tpf_mat5 out);
void tpf_mix_dx_lnphi_trho(tpf_fluid* m, const double* x, double delta, double tau, tpf_mat5 out);
void tpf_mix_dlnphi_dt_v(tpf_fluid* m, const double* x, double rho, double t, double* out);

// Molar property functions at (x, rho [mol/dm3], T).
double tpf_mix_p_x(tpf_fluid* m, const double* x, double rho, double t);
// The derivatives write their value to out; only the pressure returns its value.
void tpf_mix_dpdt_x(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_dpdrho_x(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_d2pdrho2_x(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_d2pdtdrho_x(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_drhodt_x(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_ndpdn(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_vpartial(tpf_fluid* m, const double* x, double rho, double t, double* out);
// n (drho/dn_i) at constant T, p and the other amounts = rho - (n dp/dn_i) / (dp/drho).
void tpf_mix_ndrho_dn(tpf_fluid* m, const double* x, double rho, double t, double* out);
// ln(x_i phi_i); a zero fraction is floored at the smallest normal double inside the logarithm,
// so its entry is about -708 instead of -inf (which would give the envelope's Newton steps NaN).
void tpf_mix_lnxphi(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_lnphi(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_fugacity(tpf_fluid* m, const double* x, double t, double rho, double* out);
void tpf_mix_ndlnphi_dn(tpf_fluid* m, const double* x, double rho, double t, tpf_mat5 out);
void tpf_mix_dlnphi_dp(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_dlnphi_dt(tpf_fluid* m, const double* x, double rho, double t, double* out);
void tpf_mix_dlnphi_dx(tpf_fluid* m, const double* x, double rho, double t, tpf_mat5 out);
void tpf_mix_dlnxphi_dx(tpf_fluid* m, const double* x, double rho, double t, tpf_mat5 out);

}  // extern "C"
