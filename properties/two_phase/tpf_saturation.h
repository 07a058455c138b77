// Saturation queries by fluid number, states inside the two-phase dome built from them, and the
// reference states that fix a fluid's energy and entropy offsets. Every query gives the vapour
// value before the liquid one; above the critical point the vapour slot holds the critical value
// and the liquid slot -1 (also after inversion). Fluids of an EoS kind without a built back-end
// get 0 in every output. Below the lowest point of the fluid's saturation curves (under its
// triple point), or at a T or p that is not positive and finite, the queries by T or by p and the
// states at (p, x) answer NaN in every output. Entry points ending in an underscore take every
// argument by pointer, the fluid number last.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Saturation at p; the result is dp_sat/dT at the saturated state (0 above the critical point).
double tpf_sat_p_v_(double* p, double* v_v, double* v_l, double* tsat, int* fluid);
double tpf_sat_p_rho_(double* p, double* rho_v, double* rho_l, double* tsat, int* fluid);
// Saturation at T from the curves alone; x selects bubble or dew for fluids with constituents.
void tpf_sat_tx_rho_(double* t, double* x, double* rho_v, double* rho_l, double* psat, int* fluid);
// Saturation at T: the phase equilibrium of the equation of state where the back-end solves it
// (Helmholtz fluids without constituents: equal pressures and Gibbs energies, psat the solved
// vapour's pressure; mixtures: the mean of bubble and dew pressure).
void tpf_sat_t_rho_(double* t, double* rho_v, double* rho_l, double* psat, int* fluid);
void tpf_sat_t_v_(double* t, double* v_v, double* v_l, double* psat, int* fluid);
// Saturation at p and the vapour mass fraction rho_v (rho_l - rho)/((rho_l - rho_v) rho), not
// clamped.
void tpf_x_prho(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* tsat, double* x);
// The saturation query of the flashes (the enthalpy chooses bubble or dew for fluids with
// constituents).
void tpf_sat_ph(tpf_fluid* f, double p, double h, double* rho_v, double* rho_l, double* tsat);
// Below the bottom of a mixture's curves (p under the pressure from which its bubble and dew
// temperatures stay at or above t_min), where the saturation queries answer NaN. Under the dew
// pressure at t_min: the lowest state at p that the flashes answer, the vapour at (p, t_min); 1
// with its v and T (NaN where p is no pressure or the equation has no vapour root there); 0
// (outputs untouched) at other pressures and for fluids that are no mixtures.
int tpf_sat_vapour_floor(tpf_fluid* f, double p, double* v, double* t);
// 1 when a mixture's saturation at p, chosen by a state's h or s, has no answer: p below the
// bottom of its curves and the saturation temperature tsat (a bubble or glide temperature) below
// t_min, where the curves would be extrapolated; 0 otherwise.
int tpf_sat_below_bottom(tpf_fluid* f, double p, double tsat);
// 1 when the saturation queries have no answer at T: below the lowest point of the fluid's
// curves (a mixture's t_min), or T no temperature.
int tpf_sat_none_at_t(const tpf_fluid* f, double t);
// The saturation query of the (p, s) flash and the isentropic change, for the entropy s of fluid
// number *fluid (offset included). A fluid with bubble and dew lines answers its dew point (the
// vapour density of the pressure-based curve) where s is at or above the dew vapour's entropy, its
// bubble point where s is at or below the bubble liquid's, and in between the temperature on the
// two-phase line whose lever-rule entropy is s with the phase densities of the temperature-based
// curves. 1 when answered; 0 (outputs untouched) for a fluid with one curve, whose plain
// saturation at p is the answer.
int tpf_sat_ps(tpf_fluid* f, int* fluid, double p, double s, double* rho_v, double* rho_l, double* tsat);

// v = v_l + x (v_v - v_l) at the saturation pressure p (x not clamped), rho = 1/v; the int
// output is set to 0. Above the critical pressure: the critical volume and temperature.
double tpf_v_px_(double* p, double* x, double* rho, double* tsat, int* flag, int* fluid);
double tpf_h_tx_(double* t, double* x, double* unused, int* fluid);
// u_i = u0(T) + u_res(rho_i, T) + u_offset; returns u_2.
double tpf_u_pair_(double* t, double* rho1, double* rho2, double* u1, double* u2, int* fluid);
// Saturated enthalpies at T; returns h_l.
double tpf_hsat_t_(double* t, double* x, double* h_v, double* h_l, int* fluid);
// cp at (v_1, T) and (v_2, T); returns cp_1.
double tpf_cp_pair_(double* unused, double* t, double* v1, double* v2, double* cp1, double* cp2, int* fluid);
// Enthalpy at (p, x): x < 0 the saturated liquid, x > 1 the saturated vapour; above the critical
// pressure the state at the critical volume and temperature.
double tpf_h_px_(double* p, double* x, double* rho, double* tsat, double* unused, int* fluid);
void tpf_vt_px_(double* p, double* x, double* v, double* tsat, int* fluid);
// Pressure and enthalpy at (T, rho), the saturation pressure inside the dome.
double tpf_ph_trho_(double* t, double* rho, double* p, double* h, int* fluid);

// Reference states: mode 1 h and s at (T, p); mode 2 the saturated liquid at T (falls back to
// mode 1 with a message when T lies above the saturation curves); mode 3 the ideal-gas state at
// 298 K takes h0 and s0; any other mode leaves both offsets 0.
void tpf_set_refstate_(double* t, double* p, double* h, double* s, double* h0, double* s0, int* mode, int* fluid);
void tpf_set_hsref_(double* t, double* p, double* h, double* s, int* mode, int* fluid);
// Sets only u_offset; s_offset is left as it is.
void tpf_set_href_(double* t, double* p, double* h, int* mode, int* fluid);

}  // extern "C"
