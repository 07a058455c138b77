// The equation-of-state back-end of a fluid chosen by its EoS kind (MBWR, Helmholtz energy,
// Peng-Robinson, mixture): pressure and its derivatives and the residual energies at (rho [kg/m3],
// T [K]), per unit mass. A kind without a back-end gives 0.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

double tpf_back_p(const tpf_fluid* f, double rho, double t);
double tpf_back_dpdv(const tpf_fluid* f, double rho, double t);
double tpf_back_d2pdv2(const tpf_fluid* f, double rho, double t);
double tpf_back_dpdt(const tpf_fluid* f, double rho, double t);
double tpf_back_dudv(const tpf_fluid* f, double rho, double t);
double tpf_back_ures(const tpf_fluid* f, double rho, double t);
double tpf_back_sres(const tpf_fluid* f, double rho, double t);
double tpf_back_cvres(const tpf_fluid* f, double rho, double t);
double tpf_back_ares(const tpf_fluid* f, double rho, double t);
double tpf_back_pdv(const tpf_fluid* f, double rho, double t);
// The ideal-gas cv0 and u0 of the fluid (a Helmholtz fluid keeps its last values by T).
double tpf_back_cv0(const tpf_fluid* f, double t);
double tpf_back_u0(const tpf_fluid* f, double t);
// 1 when the fluid has one of these back-ends.
int tpf_back_has(const tpf_fluid* f);

}  // extern "C"
