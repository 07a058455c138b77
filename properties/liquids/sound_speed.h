// Ratio of specific heats, isentropic bulk modulus (equilibrium and frozen mixture) and speed of
// sound of a thermal-hydraulic fluid, on a node state and through the entry routines.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

// gamma = cp / cv with the isothermal bulk modulus *K (ignored by a Tait liquid without
// cavitation, which uses its own thermodynamics).
double thh_gamma_from_bulk(thh_node* node, double* K);
double thh_gamma(thh_node* node);
double thh_isentropic_bulk_modulus(thh_node* node);
double thh_isentropic_bulk_modulus_frozen(thh_node* node);
double thh_sound_speed(thh_node* node);

double tfgammapti_(double* p, double* T, int* index);
double tfgammaptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfgammanode_(double* node);
double tfbulkispti_(double* p, double* T, int* index);
double tfbulkisptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfbulkisnode_(double* node);
double tfbulkisfrpti_(double* p, double* T, int* index);
double tfbulkisfrptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfbulkisfrnode_(double* node);
double tfsoundpti_(double* p, double* T, int* index);
double tfsoundptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfsoundnode_(double* node);

}  // extern "C"
