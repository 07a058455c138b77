// The fluid object: creation, clearing and the set-up of a pure fluid from its database block
// for a chosen EoS type code.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// A blank object ("blank media"); FatalAllocError on failure.
tpf_fluid* tpf_fluid_new(void);
// Frees what the object owns (constituents first) and resets it to blank; cached objects stay.
void tpf_fluid_clear(tpf_fluid* fluid);
// Sets up a fresh object as database fluid index with EoS type code; 0, or 2 with a message
// when the block does not list the code, the row it names holds no data, or the code's
// back-end is not available.
int tpf_eos_setup(tpf_fluid* fluid, int index, int code);
// 0 for a set-up fluid that has an equation of state and an ideal-gas part; otherwise 2 with a
// message, and the fluid loses the state slots a component calls. For a loaded fluid itself:
// constituents are checked by the set-up that uses them.
int tpf_refuse_incomplete(tpf_fluid* fluid, int index, int code);

}  // extern "C"
