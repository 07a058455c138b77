// Fluid initialisation: a pure database fluid, a database fluid carrying its constituents, or a
// mixture; the two-phase model parameters and the two extra element values.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Initialises a blank fluid from database index or mixture code a, EoS type code b and n
// constituents (1 for a pure fluid, at most 5) with mass fractions; 0, or 2 with a message.
int tpf_fluid_init(tpf_fluid* fluid, int a, int b, int n, const int* indices, const double* fractions);
// Limits of a mixture from its constituents (the narrowest range of T and p; rho_max from the
// molar composition, tpf_mix_rho_max_estimate), also written to the mixture's ECS transport
// record when it has one.
void tpf_mix_limits(tpf_fluid* fluid);
// Completes tp_p1..tp_p4 and sets the two coefficient sets.
void tpf_tp_defaults(tpf_fluid* fluid);
// Element 27 or 45 of a fluid (by pointer); 0, or 2 with a message for another id.
int setPropsTPF_(int* fluid, int* id, double* value);

}  // extern "C"
