// Specific enthalpy of the liquid and the mixture, the enthalpy offset, the void fraction and the
// gas-transfer source terms of a node.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

double thh_enthalpy(thh_node* node);
double thh_enthalpy_mix(thh_node* node, double h_l);
double thh_vapour_enthalpy(thh_node* node);
double thh_enthalpy_liquid(thh_node* node);
double thh_void_fraction(thh_node* node);
double thh_gas_density_rate(thh_node* node);
double thh_gas_enthalpy_rate(thh_node* node);
double thh_set_enthalpy_offset(int* index);

double tfhpti_(double* p, double* T, int* index);
double tfhpti2_(double* p, double* T, int* index);
double tfhptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfhnode_(double* node);
double tfhmixpti_(double* p, double* T, int* index, double h_l);
double tfvoidnode_(double* node);
double tfrhovappti_(double* p, double* T, int* index);
double tfdrhogasnode_(double* node);
double tfdhgasnode_(double* node);

}  // extern "C"
