// Liquid density (specific-volume polynomial or Tait law), the fluid density of the liquid with
// its gas and vapour, the Tait derivatives and their entry routines.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

double thh_liquid_density(thh_node* node);
double tfliqrhopti_(double* p, double* T, int* index);
double thh_density(thh_node* node);
double tfrhopti_(double* p, double* T, int* index);
double tfrhoptix_(double* p, double* T, int* index, double* xt, double* xu);
double tfrhonode_(double* node);
double thh_specific_volume(thh_node* node);
double tfvpti_(double* p, double* T, int* index);
double tfvptix_(double* p, double* T, int* index, double* xt, double* xu);
double tfvnode_(double* node);
double thh_mixture_density(thh_node* node, double rho_l);
double tfmixrhopti_(double* p, double* T, int* index, double rho_l);
double thh_density_standard(int* index);
double thh_tait_density(thh_node* node);
double thh_tait_specific_volume(thh_node* node);
double thh_tait_bulk_modulus(thh_node* node);
double thh_tait_drho_dp(thh_node* node);
double thh_tait_drho_dT(thh_node* node);
double thh_tait_d2rho_dT2(thh_node* node);
double thh_tait_expansion(thh_node* node);
double tfdvsdppti_(double* p, double* T, int* index);
double tfdvsdtpti_(double* p, double* T, int* index);

}  // extern "C"
