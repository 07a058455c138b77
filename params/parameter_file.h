// The parameter file (".data"): one line per entry of the model's VariableTable, in table
// order. Numbers are expressions over the system's numeric global parameters; texts have their
// references "${name}" to text global parameters expanded.
#pragma once

#include <string>

#include "params/model_params.h"

extern "C" {

// Size of the message buffers that the readers and their callers use.
enum { PARAM_MESSAGE_SIZE = 4096 };

// Stores a value given as text; 0 on success, or MODEL_PARAMS_MISSING, MODEL_PARAMS_BAD_INDEX, MODEL_PARAMS_BAD_VALUE.
int InterpretParamValue(ModelParams* store, int index, const char* text);
// Reads the parameter file; 0 on success, else MODEL_PARAMS_NO_FILE, MODEL_PARAMS_SHORT (also for a file that
// has a non-blank line, or one holding a NUL byte, after the last entry's, every value read) or a code of
// InterpretParamValue. With a
// message buffer (PARAM_MESSAGE_SIZE characters) the first failing value stops the reading and leaves
// "Check parameters of <instance>." in the buffer.
int ReadParamFile(ModelParams* store, const char* path, char* message);
// The same with the i-th text as the value of entry i (MODEL_PARAMS_SHORT also when a text is missing).
int ReadParamValues(ModelParams* store, const char* const* texts, char* message);

}  // extern "C"

namespace zyr::runtime {

// ReadParamFile that also says, when it fails, which file and line it could not use, in one
// line for the user (ending in a newline) in *where: a file that cannot be opened (with the
// system's reason), a file that ends before every entry has its line, or the line and value
// that cannot be used (at most 80 characters of it), or the first non-blank line after the last
// entry's.
int ReadParamFileReporting(ModelParams* store, const char* path, char* message, std::string* where);

}  // namespace zyr::runtime
