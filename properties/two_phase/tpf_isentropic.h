// Isentropic enthalpy change between two components of the same two-phase fluid: the enthalpy at
// the pressure of component j with the entropy of component i, minus the enthalpy of i. The fluid
// is component i's; component j's fluid is not checked against it (no message, no refusal).
//
// Caller-owned cache of tpf_dh_isentropic_jac_, tpf_isen_cache (double[6]): state cache rho, T;
// start cache rho, T; failure flag; perturbation flag (the flags as 0.0 or 1.0). The first call of
// a run does not read it.
#pragma once

extern "C" {

// As a parameter a pointer to its first element, as the callers pass it.
typedef double tpf_isen_cache[6];

// The iteration start lives in the component records (isen_t, isen_rho).
double tpf_dh_isentropic_(double* p_i, double* p_j, double* rho_i, double* rho_j, int* i, int* j);
double tpf_dh_isentropic_jac_(double* p_i, double* p_j, double* rho_i, double* rho_j, int* i, int* j,
                              tpf_isen_cache cache);

}  // extern "C"
