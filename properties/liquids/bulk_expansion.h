// Isothermal bulk modulus (liquid, frozen mixture, equilibrium mixture) and isobaric thermal
// expansion coefficient of the liquid and of the mixture.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

// Frozen-mixture modulus: a user function if set, else the liquid's (Tait law, or -1/(rho dv/dp)),
// which must be positive, then combined with gas and vapour by cav_model (0 liquid only, 1 diesel,
// others mix).
double thh_bulk_modulus(thh_node* node);
double thh_bulk_modulus_mix(thh_node* node, double rho_l, double K_l);
// Adds the release and vaporisation term E as 1/(1/K + E); returns K unchanged under user_mode 1,
// a user density function or cav_model 0.
double thh_bulk_modulus_eq(thh_node* node);
double thh_bulk_modulus_liquid(thh_node* node);
double tfbulkpti_(double* p, double* T, int* index);
double tfbulkptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfbulknode_(double* node);
double tfbulkfrpti_(double* p, double* T, int* index);
double tfbulkfrptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfbulkfrnode_(double* node);
double tfbulkliqpti_(double* p, double* T, int* index);
// Liquid modulus at kPatm and 20 degrees.
double tfbulkliqstdi_(int* index);
double tfbulkmixpti_(double* p, double* T, int* index, double rho_l, double K_l);

double thh_expansion(thh_node* node);
double thh_expansion_mix(thh_node* node, double rho_l, double alpha_l);
double thh_expansion_liquid(thh_node* node);
double tfalphapti_(double* p, double* T, int* index);
// Same result as tfalphapti_.
double tfalphapti2_(double* p, double* T, int* index);
double tfalphaptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfalphanode_(double* node);
double tfalphamixpti_(double* p, double* T, int* index, double rho_l, double alpha_l);

}  // extern "C"
