// Definition of a created thermal-hydraulic fluid beyond its data vector: gas and vapour data,
// database registration (Tait law, laws as texts, polynomials moved to a new reference point),
// and fluids whose properties come from user functions. Results: 0 done, 1 warning, 2 error.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

int thh_define_fluid_gas(int* cav_model, double* gas_percent, double* gas_n, double* gas_viscosity, double* pvaph,
                         double* pvapl, double* vap_viscosity, double* vap_molar_mass, double* gas_density_n,
                         double* gas_cp, double* vap_cp, double* gas_lambda, double* vap_lambda, const char* pvaph2T,
                         const char* pvapl2T, int* aeration_mode, double* tau_aeration, double* tau_dissolution,
                         int* index);
// Returns the fluid's xt_default.
double thh_define_fluid_gas_fixed(int index, int cav_model, double amb_temp, double pvaph, double pvapl,
                                  double vap_molar_mass, double gas_viscosity, double vap_viscosity,
                                  double gas_content_percent, double gas_n, double gas_density_n);

// ref: reference pressure, reference temperature, p_min, p_max, T_min, T_max.
int RegisterThFluidBdProp_(int* index, const char* name, const double ref[6], const double tait[7], const double c[3],
                           int* tait_cp_mode, int* visc_kind, int* visc_law, const char* visc_text, int* cond_law,
                           const char* cond_text, int* density_law);
// Re-expand the viscosity (log10) and conductivity polynomials about (p_new, T_new) from
// (p_old, T_old) so that the laws keep their values at every point.
void thh_shift_viscosity_poly(int* index, double p_old, double T_old, double p_new, double T_new);
void thh_shift_conductivity_poly(int* index, double p_old, double T_old, double p_new, double T_new);

// Density, two slots without reader, viscosity, specific heat, conductivity, bulk modulus,
// expansion coefficient, enthalpy.
th_fluid** thh_define_user_fluid(int index, ThhUserFnPti density, ThhUserFnPti slot1, ThhUserFnPti slot2,
                                 ThhUserFnPti viscosity, ThhUserFnPti cp, ThhUserFnPti conductivity, ThhUserFnPti bulk,
                                 ThhUserFnPti expansion, ThhUserFnPti enthalpy);
th_fluid** thh_define_user_fluid_short(int index, ThhUserFnPti density, ThhUserFnPti viscosity, ThhUserFnPti cp,
                                       ThhUserFnPti conductivity, ThhUserFnPti bulk, ThhUserFnPti expansion,
                                       ThhUserFnPti enthalpy);
// Slots 0 to 10 of user_fn_node, in order.
th_fluid** thh_define_user_node_fluid(int index, ThhUserFnNode f0, ThhUserFnNode f1, ThhUserFnNode f2, ThhUserFnNode f3,
                                      ThhUserFnNode f4, ThhUserFnNode f5, ThhUserFnNode f6, ThhUserFnNode f7,
                                      ThhUserFnNode f8, ThhUserFnNode f9, ThhUserFnNode f10);

}  // extern "C"
