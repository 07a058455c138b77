// Viscosity, kinematic viscosity, thermal conductivity and thermal diffusivity of the liquid and
// of the liquid with vapour and free gas.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

// Answers in this order: user mode 1 first, then a user node function, then a user (p, T, index)
// function, then the node's cached value. Otherwise it checks the limits and evaluates the liquid
// law, and cavitation model 0 returns that value unchanged.
double thh_viscosity(thh_node* node);
// Returns mu_l at or above the gas saturation pressure unless aeration mode is 3. Otherwise it
// weights the phases by volume. A result that is not positive stops the run.
double thh_viscosity_mix(thh_node* node, double rho_l, double mu_l);
// Uses the cached value when it is valid, else viscosity over density.
double thh_kinematic_viscosity(thh_node* node);
double thh_conductivity(thh_node* node);
double thh_conductivity_mix(thh_node* node, double lambda_l);
double thh_thermal_diffusivity(thh_node* node);

double tfmupti_(double* p, double* T, int* index);
double tfmuptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfmunode_(double* node);
double tfmumixpti_(double* p, double* T, int* index, double rho_l, double mu_l);
double tfnupti_(double* p, double* T, int* index);
// Kinematic viscosity of fluid index at atmospheric pressure and 20 degC.
double tfnustdi_(int* index);
double tfnuptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfnunode_(double* node);
double tflambdapti_(double* p, double* T, int* index);
double tflambdapti2_(double* p, double* T, int* index);
double tflambdaptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tflambdanode_(double* node);
double tflambdamixpti_(double* p, double* T, int* index, double lambda_l);
double tfdiffuspti_(double* p, double* T, int* index);
double tfdiffuspti2_(double* p, double* T, int* index);
double tfdiffusptxi_(double* p, double* T, int* index, double* xt, double* xu);
double tfdiffusnode_(double* node);

}  // extern "C"
