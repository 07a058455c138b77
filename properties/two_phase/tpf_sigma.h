// Surface tension of a pure fluid from the fixed coefficient records of the database.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// The fixed record of (model, row), or null where the pair has no record (model 2 row 7,
// rows without data, pairs outside the tables).
const tpf_sigma_coef* tpf_sigma_coef_get(int model, int row);
// sigma(T) = sum sigma_i (1 - T/Tc)^n_i for T <= Tc, 0 above; N/m.
double tpf_sigma_eval(const tpf_sigma_coef* record, double t);
// Frees a record that a cache slot owns, with its pair array (both from malloc); null is
// ignored.
void tpf_sigma_coef_free(tpf_sigma_coef* record);

}  // extern "C"
