// Two-phase and saturation-state functions of Helmholtz-energy fluids and of mixtures, answered
// from the fluid's saturation record (the Helmholtz object's or the mixture model's): saturation
// states at T, at p and at (p, h), the pressure of a state that may lie in the dome, the pressure
// derivatives and the residual heat capacity of a state inside the dome. Fluids with more than
// one constituent use the record's bubble/dew evaluators. Densities kg/m3, K, Pa, J/kg; the
// vapour value comes before the liquid one, and above the curves the liquid density is -1.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Saturation at T: the phase equilibrium of the equation (equal pressures and Gibbs energies)
// solved from the curves' densities, p the pressure of the solved vapour; where the iteration
// does not settle (next to the critical point) one equal-pressure/equal-area step from the
// curves with p interpolated by the vapour fraction of rho. A fluid with constituents answers
// from its curves at (T, rho).
void tpf_helm_sat_t(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* p);
void tpf_helm_sat_t_spline(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* p);
// The curves alone at T; x, the vapour mass fraction, chooses for a fluid with constituents the
// bubble point (x <= 0), the dew point (x >= 1) or the two-phase line in between.
void tpf_helm_sat_tx(tpf_fluid* f, double t, double x, double* rho_v, double* rho_l, double* p);
// Saturation at T as tpf_helm_sat_t (where the iteration does not settle: the mean phase
// pressure after one step), at most the critical pressure of the record. A fluid with
// constituents: the curves' densities and the mean of bubble and dew pressure.
void tpf_helm_sat_t_rho(tpf_fluid* f, double t, double* rho_v, double* rho_l, double* p);
void tpf_helm_sat_p(tpf_fluid* f, double p, double* rho_v, double* rho_l, double* t);
void tpf_helm_sat_prho(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* t);
void tpf_helm_sat_prho_b(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* t);
// h without the fluid's energy offset.
void tpf_helm_sat_ph(tpf_fluid* f, double p, double h, double* rho_v, double* rho_l, double* t);
double tpf_helm_dpdt_2ph(tpf_fluid* f, double rho, double t);
double tpf_helm_dpdv_2ph(tpf_fluid* f, double rho, double t);
double tpf_helm_cvres_2ph(tpf_fluid* f, double rho, double t);

// Mixtures (EoS kind 6). Inside the dome p = icpt(T) + slope(T) rho; at or above the top
// temperature of the curves the derivatives and cv are 0.
double tpf_mix_dpdt_2ph(tpf_fluid* m, double rho, double t);
double tpf_mix_dpdv_2ph(tpf_fluid* m, double rho, double t);
void tpf_mix_cvres_2ph(tpf_fluid* m, double t, double rho, double* cv);
// The dome pressure for a density between the saturated densities at T, else the equation of
// state's; *p_dome the saturation-line pressure at (T, rho) (above the curves their top pressure).
double tpf_mix_p2ph(tpf_fluid* m, double t, double rho, double* p_dome);
// h without the fluid's energy offset: the bubble point below its enthalpy, the dew point above
// it, the two-phase temperature with that lever-rule enthalpy in between.
void tpf_mix_sat_ph(tpf_fluid* m, double p, double h, double* rho_v, double* rho_l, double* t);
// The saturation slot of a mixture: the saturation state at (T, rho) (rho chooses between bubble
// and dew pressure); returns the vapour density.
double tpf_sat_t_mix(tpf_fluid* m, double t, double rho, double* rho_v, double* rho_l, double* psat);

}  // extern "C"
