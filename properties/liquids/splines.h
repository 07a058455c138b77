// Precomputed splines of a fluid: the ratio of specific heats over (p, T) and the temperature
// reached by an isentropic change, T2 = f(p2, p1, T1); the isentropic temperature of a node over
// its pressure and gas fractions; the shared isentropic search state.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

// 0 on success or when the fluid needs no spline (aeration modes 2 and 3), 2 after a message.
int tfcreate_gamma_spline_(int* index);
// 0 on success, 2 after a message (also when the pressure axis is empty).
int tfcreate_isentropic_temp_spline_(int* index);
// Spline p = f(rho) of the fluid along its compression path from the starting state (isentropic
// in thh_mode 2, isothermal otherwise); stops the run in thh_mode 1. Returns the handle of a
// one-axis cubic spline (cubic_spline.h).
int tf_create_iso_patrho_(double* p0, double* T0, int* index);
// Isentropic-temperature spline of a node over (p, xt, xu) through its starting state (or the
// fluid's reference state under global initialisation): 0 on success or when the fluid supplies
// the temperature itself, 2 after a message (the handle is then unchanged).
int tfcreate_isentropic_temp_node_(thh_node* node);
// The node's temperature on its isentrope [degC]: the fluid's node function when set, else the
// node spline (built on first use).
double thh_isentropic_temperature(thh_node* node);
// Target entropy minus the entropy of the shared search state at temperature *T.
double thh_entropy_residual(double* T);

}  // extern "C"
