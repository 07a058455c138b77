// Viscosity and thermal-conductivity correlations with fixed constants for fluids that carry
// no data rows: water, helium, hydrogen (all three rows), methanol, ethylene and xenon.
// Viscosity functions take (fluid, rho in kg/m3, T in K, blend weight) and return Pa s;
// conductivity functions take (fluid, rho, T, enhancement) and return W/(m K).
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

double tpf_mu_h2o(tpf_fluid* fluid, double rho, double t, double* weight);
double tpf_mu_he(tpf_fluid* fluid, double rho, double t, double* weight);
double tpf_mu_h2(tpf_fluid* fluid, double rho, double t, double* weight);
double tpf_mu_ch4o(tpf_fluid* fluid, double rho, double t, double* weight);
double tpf_mu_c2h4(tpf_fluid* fluid, double rho, double t, double* weight);

// Ignores the enhancement argument: the formulation carries its own critical term.
double tpf_lambda_h2o(tpf_fluid* fluid, double rho, double t, double enhancement);
double tpf_lambda_he(tpf_fluid* fluid, double rho, double t, double enhancement);
double tpf_lambda_xe(tpf_fluid* fluid, double rho, double t, double enhancement);
double tpf_lambda_c2h4(tpf_fluid* fluid, double rho, double t, double enhancement);

}  // extern "C"
