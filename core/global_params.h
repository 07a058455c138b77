// Global parameters of a system: named values the whole model shares.
//
// Each system owns one ZYRGlobalParams record with a numeric list (real and integer
// parameters as a name, a defining expression and a double value) and a text list (a name, a
// raw text and its expansion). The lists are filled from the global-parameter files (a master
// system's first, then the system's own), may be set by name from the host before or after
// reading, and are evaluated in list order before the model's parameter file is read. The
// first definition of a name wins, so host-set and master values take precedence. A name that
// differs from a defined one only in case is refused: the expressions and "${name}" references
// find names without regard to case, and would take the one defined first for both.
#pragma once

#include <string>
#include <vector>

#include "core/zyr_system.h"

extern "C" {

enum {
    GP_STATUS_DECLARED = 0,
    GP_STATUS_EVALUATED = 1,
    GP_STATUS_SET = 2,
    GP_STATUS_EVALUATING = 3,
};

struct ZYRGlobalParams {
    int numericCount;
    int numericCapacity;
    int* numericStatus;
    char** numericNames;
    char** numericExpressions;
    double* numericValues;
    int textCount;
    int textCapacity;
    int* textStatus;
    char** textNames;
    char** textRawValues;
    char** textExpandedValues;
    unsigned masterFlag;
    char* master_path;
    char* master_extension;
    unsigned readFlag;
    // Index of the names of both lists (exact and without regard to case), kept by the
    // routines below; owned, opaque.
    void* nameIndex;
};

// Size of the caller's message buffer of the reading and evaluation routines.
enum { GP_MESSAGE_SIZE = 2048 };

struct ZYRGlobalParams* CreateZYRGlobalParams(void);
void FreeZYRGlobalParams(struct ZYRGlobalParams** params);

// 0 on success or when ignored (name defined before, bad argument); ZYR_PARAMETERS_FAILED when memory runs out,
// for an empty or blank name (refused with a message), or when the name differs only in case from one defined
// before (in either list), which is refused with a message naming both: references find names without regard to
// case and would take the other one.
int DefineGlobalParam(ZYRSystem* system, const char* name, const char* value, int type, char* message);
void DeclareMasterGPsToBeRead(const char* masterPath, const char* extension);

// The expansions substitute every "${name}" reference of the text (a name's value may bring
// further references, substituted in turn); a reference that its own parameter's value produced,
// directly or through others, stays as written. A text whose references would need more work, or
// make a longer text, than any text of a model (references that multiply at every level) is
// refused with a message on the error stream: null is returned (as for a null text).
// ExpandGlobalText also refuses, so, a text that refers to a text global parameter whose value was
// refused (or that is the name of one): the reference would stay as written.
char* ExpandGlobalText(const char* text);
char* ExpandGlobalRefs(const char* text, char* const* names, char* const* values, int count);
char* ExpandGlobalTextValue(const char* text, char* const* names, char* const* values, int count, int depth);

// Each: 0 on success; ZYR_PARAMETERS_FAILED for a name undefined (define 0), of the other list or not definable
// (empty or blank among them).
int SetRealGlobalParam(const char* name, double value, int define);
int SetIntGlobalParam(const char* name, int value, int define);
int SetTextGlobalParam(const char* name, const char* text, int define);

// Index of the first numeric global parameter (in list order) whose name, compared without
// regard to case, starts text and is followed there by a character for which endsName is
// true (that character may be the terminating zero); -1 when there is none. Takes a time independent of the
// number of parameters.
int FindGlobalParamAt(const char* text, int (*endsName)(char));

// Both: 1 when the name has a value (stored through the pointer), else 0.
int GetRealGlobalParam(const char* name, double* value);
int GetTextGlobalParam(const char* name, char** text);
double* GetGlobalParamValues(int* count);
char** GetGlobalParamNames(int* count);
char** GetTextGlobalParamValues(int* count);
char** GetTextGlobalParamNames(int* count);
int GetGlobalParamCount(void);
int IsGlobalParamDefined(int index);

void ReleaseGlobalParams(int status, int unused);
void ClearGlobalParams(void);
void SetGlobalParamsRead(unsigned flag);

}  // extern "C"

namespace zyr::runtime {

// Whether `name` can name a global parameter: it holds a character other than white space. An
// empty or blank name is refused on every road that defines or sets one (a text that is empty
// or blank would otherwise take its value as the whole name of a parameter).
bool IsGlobalParamName(const char* name);

// The name in either list of the system's store that differs from `name` only in case; empty when
// there is none (the name itself is no twin).
std::string GlobalParamCaseTwin(ZYRSystem* system, const char* name);
// Records where the numeric global parameter `name` was defined, as a message names it ("the
// global-parameter file F, line N"); the first origin recorded for a parameter stays, as its
// first definition does. Nothing happens for a name that is not a numeric parameter.
void SetGlobalParamOrigin(ZYRSystem* system, const char* name, const std::string& origin);
// The origin of the numeric parameter at `index`; empty when none was recorded.
std::string GlobalParamOrigin(ZYRGlobalParams* gp, int index);
// The positions in the text list of the parameters that `text` refers to, ascending: by a
// reference "${name}" (found without regard to case), or by being as a whole the name of one at a
// position below `wholeBelow` (a text that names a parameter takes its value). Takes a time of the
// number of "${" in the text times the number of lengths of names.
std::vector<int> TextParamsReferredTo(ZYRGlobalParams* gp, const char* text, int wholeBelow);

}  // namespace zyr::runtime
