// Gas release, cavitation and vapour pressure: saturation pressure, the equilibrium fraction of
// free gas, the vapour fraction, their derivatives, the vapour-pressure laws of temperature, gas
// and vapour densities, the gas enthalpy, the undissolved-gas rate and the aeration query.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

double thh_gas_saturation_pressure(thh_node* node);
double tfpsatnode_(double* node);
double thh_gas_release_fraction(thh_node* node);
double tfgasfracnode_(double* node);
double tfgasfracpti_(double* p, double* T, int* index);
double thh_gas_release_fraction_dp(thh_node* node);
double tfgasfracdpnode_(double* node);
double thh_gas_release_fraction_dxt(thh_node* node);
double thh_vapour_fraction(thh_node* node);
double tfvapfracpti_(double* p, double* T, int* index);
double thh_vapour_fraction_dp(thh_node* node);
double thh_vapour_fraction_dT(thh_node* node, double* dpvaph_dT);
double thh_dpvaph_dT(thh_node* node);
// 0 always; stores pvaph and pvapl of temperature T (stops the run on implausible values).
int thh_update_vapour_pressures(double* T, int* index);
// 0 when both laws were created, 2 after a message otherwise.
int thh_set_pvap_laws_(const char* pvaph_text, const char* pvapl_text, int* index);
double thh_gas_density(thh_node* node);
double tfgasrhopti_(double* p, double* T, int* index);
double thh_vapour_density(thh_node* node);
double thh_gas_enthalpy(thh_node* node);
double thh_gas_volume_fraction_n(thh_node* node);
double thh_xu_rate(thh_node* node, double a, double b);
double tfxuratenode_(double* node, double* unused, double* a, double* b);
void thh_aeration_parameters(thh_node* node, double* r, double* z, double* dzdp, double* yv, double* dyvdp,
                             double* liq_density_n, double* vap_density_n, double* o7, double* o8, double* o9,
                             double* o10);

}  // extern "C"
