// Reading a system's global parameters from its files (a master system's first, then the
// system's own) and evaluating them; the store they fill is the core's (global_params.h).
#pragma once

#include <string>
#include <vector>

#include "core/global_params.h"

extern "C" {

// Reads the master's and the system's files once per run. 0 on success, or ZYR_READ_FAILED.
int ZyrReadGPFile(ZYRSystem* system);
// Reads one file and defines its parameters in the store. 0 on success, or ZYR_READ_FAILED.
int ReadGlobalParamFile(ZYRSystem* system, const char* masterPath, const char* masterExtension, int master,
                        char* message);
// Evaluates the numeric expressions and expands the texts in list order (keepSet == 1 keeps the
// values set by the host). 0 on success, or ZYR_PARAMETERS_FAILED with the last failure in message.
int EvaluateGlobalParams(ZYRSystem* system, int keepSet, char* message);
// Evaluates one expression over the global parameters. 0 on success, or ZYR_BAD_VALUE (also for
// a number that is not finite).
int EvaluateGlobalExpression(const char* text, double* value);

}  // extern "C"

namespace zyr::runtime {

// A parameter of a global-parameter file: its name and type (GP_TYPE_REAL, GP_TYPE_INTEGER or
// GP_TYPE_TEXT of params/global_params_files.h).
struct GlobalParamName {
    std::string name;
    int type;
};

// The parameters the system's global-parameter files define (a master's first, then the
// system's own), in file order, read from the files without touching the system's store.
// False when a file cannot be read (names then holds what was read before).
bool ReadGlobalParamFileNames(ZYRSystem* system, std::vector<GlobalParamName>* names);

// Why a value of the parameter file that names global parameters could not be used, when the
// cause is one of them: for each numeric global parameter of the current system named in text
// (as a whole name, without regard to case) whose evaluation failed, ", because the global
// parameter NAME of FILE, line N, has the value 'V', which cannot be used". Empty when none is.
std::string UnusableGlobalParamsIn(const char* text);

// EvaluateGlobalExpression that tells a failed evaluation from one that gave a number that is
// not finite (1e308*10, inf then in *value), which no parameter of a model can take.
enum class GlobalValue { kFinite, kUnusable, kNotFinite };
GlobalValue EvaluateGlobalValue(const char* text, double* value);

// The values of the numeric global parameters of the current system that text names (as above)
// and that have one, and where each comes from, for a message about a value of the parameter
// file that the model cannot take: for each, "; the global parameter NAME of FILE, line N, has
// the value V" (", set by the block's parameters," in place of the file for one set by the
// host). Empty when the text names none.
std::string GlobalParamValuesIn(const char* text);

}  // namespace zyr::runtime
