// Two-phase and saturation-state functions of Helmholtz-energy fluids, answered from the
// fluid's saturation record: saturation states at T, at p and at (p, h), the pressure
// derivatives and the residual heat capacity of a state inside the dome. Fluids with more
// than one constituent use the record's bubble/dew evaluators. Densities kg/m3, K, Pa, J/kg;
// the vapour value comes before the liquid one, and above the curves the liquid density is -1.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Saturation at T refined by one equal-pressure/equal-area step; p interpolated by the vapour
// fraction of rho.
void tpf_helm_sat_t(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* p);
void tpf_helm_sat_t_spline(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* p);
void tpf_helm_sat_tx(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* p);
// Saturation at T with the mean phase pressure, at most the critical pressure of the record.
void tpf_helm_sat_t_rho(tpf_fluid* f, double t, double* rho_v, double* rho_l, double* p);
void tpf_helm_sat_p(tpf_fluid* f, double p, double* rho_v, double* rho_l, double* t);
void tpf_helm_sat_prho(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* t);
void tpf_helm_sat_prho_b(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* t);
// h without the fluid's energy offset.
void tpf_helm_sat_ph(tpf_fluid* f, double p, double h, double* rho_v, double* rho_l, double* t);
double tpf_helm_dpdt_2ph(tpf_fluid* f, double rho, double t);
double tpf_helm_dpdv_2ph(tpf_fluid* f, double rho, double t);
double tpf_helm_cvres_2ph(tpf_fluid* f, double rho, double t);

}  // extern "C"
