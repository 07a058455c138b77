// Installation of a pure fluid's transport models (viscosity, thermal conductivity, critical
// enhancement) from its database block, the messages for fluids without transport data, and
// the release of the cached transport models at the end of a run.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Installs slot_visc, slot_cond and slot_enh (with the visc, cond, enhancement and
// ecs_transport fields) of a fluid whose EoS part is set up. A row that holds no data or lies
// outside its table, or a combination the models cannot evaluate, leaves the slot empty with a
// message naming fluid and row; the fluid stays usable for everything else. A blend whose
// viscosity comes from its constituents (kind 6) also gets the mixture model of its
// constituents; 2 when that model cannot be built, else 0.
int tpf_transport_setup(tpf_fluid* fluid, int index);
// The same from the kinds and rows of a block's viscosity and conductivity rows.
int tpf_transport_install(tpf_fluid* fluid, int visc_kind, int visc_row, int cond_kind, int cond_row, int enh_kind,
                          int enh_row);
// The ECS record of an ECS transport row for a fluid: stores it in *slot (building the
// reference fluid's equation once per record) and returns the model rows of the reference
// fluid's conductivity and viscosity. 0, or 2 with a message when the row or the reference
// equation is not available.
int tpf_ecs_transport_ref(void** slot, int row, int* cond_row, int* visc_row);
// The fluid's own ECS record for the mixture transport (made once per fluid): the fixed
// reference fluid (database fluid 2) with its equation and the constituents' own equations;
// returns the model rows of the reference's conductivity and viscosity. 0, or 2 with a message
// when an equation is not available.
int tpf_ecs_transport_mix(tpf_fluid* fluid, int* cond_row, int* visc_row);
// True when the fluid owns its ECS record (viscosity kind 6 or conductivity kind 5).
int tpf_transport_owns_record(const tpf_fluid* fluid);
// Frees what a fluid owns of its transport (its own ECS record with the mixed enhancement
// parameters); called by the fluid clear.
void tpf_transport_clear(tpf_fluid* fluid);
// Prints, once per fluid and property, that the fluid has no model for the property.
void tpf_transport_missing(const tpf_fluid* fluid, const char* property);
// Frees the cached viscosity, conductivity, enhancement and ECS transport records.
void tpf_transport_release(TPF_system* sys);

}  // extern "C"
