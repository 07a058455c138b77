// The transfer file that hands a master run's data-defined fluids to its slave runs:
// "<base>.thhdp" (or "<base>.thhdp.<suffix>" in a batch run), one value per line.
#pragma once

extern "C" {

// Writes the transferable fluids of the current run, once per run; fluids with user functions
// or in a user mode and fluids above index 100 are reported and left out.
void thh_write_transfer_file(void);
// Reads "<base>.thhdp" (with_suffix 0) or "<base>.thhdp.<suffix>" and defines its fluids; a
// missing file means no fluids. Bad data stops the run.
void thh_read_transfer_file(const char* base, int with_suffix, const char* suffix);

}  // extern "C"
