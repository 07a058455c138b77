// The built-in fluid database: fluid names, the fluid blocks and what they point to, the
// default EoS of a fluid, composed names of user mixtures, predefined mixtures and reference
// states. The tables themselves are generated (tables/tpf_tables.h).
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

enum { TPF_USER_MIXTURE = 1521 };

// The fluid block of database index i (0-48): 11 rows of 19 values; null outside 0-48.
const double (*tpf_db_block(int index))[19];
// Copies the name of a database index or mixture code into text (at least 512 characters).
void tpf_fluid_name(int code, char* text);
// The default EoS type code of database index i; 0 outside 0-48.
int tpf_default_eos(int index);
// Composes "user defined mixture of ..." into text (at least 512 characters).
void tpf_mix_name(int n, const double* fractions, const int* indices, char* text);
// Constituents of a predefined mixture code (other codes: count 1, index 0, fraction 0).
void tpf_predefined_mixture(int code, int* count, int* indices, double* fractions);
// Reference state of a database index (or mixture code) and EoS code: kind, T [degC], p [Pa],
// h [J/kg], s [J/(kg K)].
void tpf_reference_state(int code, int eos, int* kind, double* t, double* p, double* h, double* s);

}  // extern "C"

namespace zyr::properties {

// The EoS row of fluid i for type code c: its row index within the block (2..), or -1 when the
// block lists no such code.
int TpfFindEosRow(int index, int code);
// The block rows after the EoS rows: viscosity, conductivity, surface tension, parameters.
int TpfViscosityRow(int index);
int TpfConductivityRow(int index);
int TpfSigmaRow(int index);
int TpfParameterRow(int index);
bool TpfIsHelmholtzCode(int code);

}  // namespace zyr::properties
