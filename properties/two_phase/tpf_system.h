// The library record TPF_system of a run (held in the current system's registry slot
// "TPF_system"), its definition entries and the loading of fluids.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// The record of the current system, created on first use; FatalAllocError on failure.
TPF_system* InitGlobalTPF_SYSTEM(void);
// The at-end release: frees everything the record owns and clears the registry slot.
void FreeGlobalTPF_SYSTEM(int status, void* record);
// The fluid with fluid number n (1-based; the number of its definition entry). A number outside
// 1..fluid_count, or that of an entry registered without a fluid, stops the run with
// a message naming the number and the entry point (tpf_get_fluid_at names the caller).
tpf_fluid* tpf_get_fluid(TPF_system* sys, int n);
tpf_fluid* tpf_get_fluid_at(TPF_system* sys, int n, const char* entry);
// Loads a fluid: a definition entry, a blank fluid object initialised from the database and
// appended to the fluids whatever the initialisation gave. 0 on success, 2 on failure.
int tpf_load_fluid(int code, int eos, int n, const int* indices, const double* fractions, int label, int instance,
                   int* entry);
tpf_fpdef* tpfzyr_props_init_3_(tpf_fpdef** fpdefs, int* count, int* entry);
tpf_fpdef* tpf_fpdef_at(TPF_system* sys, int n);
tpf_fpdef* tpf_fpdefs(void);
// The entry number, or -1 when the label is taken by an earlier entry.
int tpf_register_fpdef(int* unused, int* label, double* reg_b, double* reg_a, int* state);
// 0, or 2 when the label is taken by an earlier entry.
int tpf_set_fpdef(int* n, double* reg_b, double* reg_a, int* state, int* option, int* mode);
int tpf_set_fpdef_ext(int* unused, int* n, double* reg_b, double* reg_a, int* state, int* option, int* mode);
void tpf_fpdef_get(int* n, double* rho_init, double* p_init, double* reg_a, int* has_state);
// The user hook of a definition entry; the default sets the flag to 1.
void tpfuserflag_(int* flag, int* entry);

}  // extern "C"
