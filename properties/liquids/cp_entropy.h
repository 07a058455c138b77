// Specific heat and specific entropy of the liquid (polynomials or Tait thermodynamics) and of
// the liquid with its gas and vapour; the Tait enthalpy, entropy and ratio of specific heats.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

double thh_cp(thh_node* node);
double tfcppti_(double* p, double* T, int* index);
double tfcppti2_(double* p, double* T, int* index);
double tfcpptix_(double* p, double* T, int* index, double* xt, double* xu);
double tfcpnode_(double* node);
double thh_mixture_cp(thh_node* node, double cp_l);
double tfmixcppti_(double* p, double* T, int* index, double cp_l);
double thh_tait_cp(thh_node* node);
double thh_tait_cp_pressure_term(thh_node* node);
double thh_tait_gamma(thh_node* node);
double thh_tait_enthalpy(thh_node* node);
double thh_tait_entropy(thh_node* node);
double thh_entropy(thh_node* node);
double tfentropypti_(double* p, double* T, int* index);
double tfentropyptix_(double* p, double* T, int* index, double* xt, double* xu);
double tfentropynode_(double* node);
double thh_liquid_entropy(thh_node* node);
double thh_mixture_entropy(thh_node* node, double s_l);
double tfmixentropypti_(double* p, double* T, int* index, double s_l);
double thh_vapour_entropy(thh_node* node);
double thh_set_entropy_offset(int* index);

}  // extern "C"
