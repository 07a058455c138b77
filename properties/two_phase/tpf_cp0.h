// The ideal-gas part of a fluid: the heat-capacity object of a cp0 row (shared through the
// library record's cache) and the ideal-gas cv0, u0 and s0 of pure fluids and mixtures.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// The cached object of a cp0 row, built on first request; null for a row outside the table.
tpf_cp0* tpf_cp0_get(int row);
double tpf_cv0(const tpf_fluid* f, double t);
double tpf_u0(const tpf_fluid* f, double t);
double tpf_s0(const tpf_fluid* f, double rho, double t);
double tpf_alpha0_tau(const tpf_cp0* c, double tau);
double tpf_cv0_mix(const tpf_fluid* m, double t);
double tpf_u0_mix(const tpf_fluid* m, double t);
double tpf_s0_mix(const tpf_fluid* m, double t, double rho);

}  // extern "C"
