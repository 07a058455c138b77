// Laws of the diesel-cavitation model: a liquid that forms vapour below its vapour pressures and
// carries entrained air that never dissolves.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

// The density scales as VapourReferenceT / TK and (p / pvaph)^(1/n), and a valid cached value is
// returned first.
double thh_vapour_density_diesel(thh_node* node);
double thh_air_density(thh_node* node);
// The result is rho_v fv / rho_lv, and 0 at or above pvaph.
double thh_vapour_mass_fraction_diesel(thh_node* node, double rho_l);
void thh_vapour_fraction_terms_diesel(thh_node* node, double rho_l, double* dyv_dp, double* dyv_dT);
// Aeration mode 1 returns gas_content directly; otherwise xt is converted to a volume fraction at
// the normal densities.
double thh_air_volume_fraction_n(thh_node* node);
double thh_vapour_entropy_diesel(thh_node* node);

// The first call with setup_flag set stores liq_density_n and xt_default and clears the flag.
double thh_density_diesel(thh_node* node, double rho_l);
double thh_viscosity_diesel(thh_node* node, double rho_l, double mu_l);
double thh_conductivity_diesel(thh_node* node, double lambda_l);
double thh_expansion_diesel(thh_node* node, double rho_l, double alpha_l);
// At p = 0 the result is 0 if there is air or vapour, and K_l otherwise.
double thh_bulk_modulus_diesel(thh_node* node, double rho_l, double K_l);
double thh_bulk_modulus_release_diesel(thh_node* node);
double thh_cp_diesel(thh_node* node, double cp_l);
double thh_enthalpy_diesel(thh_node* node, double h_l);
double thh_entropy_diesel(thh_node* node, double s_l);
double thh_void_fraction_diesel(thh_node* node);
double thh_gas_density_rate_diesel(thh_node* node);
double thh_gas_enthalpy_rate_diesel(thh_node* node);
double thh_isentropic_release_diesel(thh_node* node);
void thh_cavitation_energy_terms_diesel(thh_node* node, double* out1, double* out2, double* out3);

// Each entry routine fills a local node with StateInit and passes its liquid values through to the
// law.
double tfrhodieselpti_(double* p, double* T, int* index, double rho_l);
double tfbulkdieselpti_(double* p, double* T, int* index, double rho_l, double K_l);
double tfmudieselpti_(double* p, double* T, int* index, double rho_l, double mu_l);
double tfalphadieselpti_(double* p, double* T, int* index, double rho_l, double alpha_l);
double tflambdadieselpti_(double* p, double* T, int* index, double lambda_l);
double tfcpdieselpti_(double* p, double* T, int* index, double cp_l);
double tfhdieselpti_(double* p, double* T, int* index, double h_l);
double tfsdieselpti_(double* p, double* T, int* index, double s_l);

}  // extern "C"
