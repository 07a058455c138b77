// Expansion of file names given in parameters, table files and slave definitions: a leading
// environment reference ("$ZYR/..." or "%ZYR%/...") and the model's own name
// ("${circuit_name}", "${full_circuit_name}").
#pragma once

extern "C" {

// *out: a new expanded path (the caller frees it), or null when the path does not start with
// '$' or '%', is too long, or names an unset variable (the last two with a message).
void ExpandEnvInPath(const char* path, char** out);
// 1 with *out a new string when the text holds a circuit-name marker, else 0 with *out null.
int ExpandCircuitName(const char* text, char** out);

}  // extern "C"
