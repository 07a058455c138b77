// The initial-state register and set-value requests.
//
// Submodels register their states under a label; a set-value request names a label and a
// value. After the model's initialisation sequence, ApplySetValueRequests writes each
// request's value into every registered state with the same label, runs the callbacks of the
// labels that took effect, and reports what was replaced; a problem (several requests on one
// state, a request that must match once or at least once and does not) ends the run.
// The register lives in the registry slot "INITIAL_STATE_REGISTER" and is released at the end
// of the run.
#pragma once

#include "core/zyr_system.h"

extern "C" {

typedef void (*SetValueCallback)(int argument, void* p1, void* p2, void* p3, void* p4, void* p5, double* values);

// Flag bits: state bit 0 = several requests on it are erroneous multiple affectations;
// request bit 0 = matching more than one state is an error, bit 1 = matching none is an error.
void SetFlagBit0(int* flags);
void ClearFlagBit0(int* flags);
int TestFlagBit0(int flags);
void SetFlagBit1(int* flags);
void ClearFlagBit1(int* flags);
int TestFlagBit1(int flags);

struct InitialStateRegister;
struct InitialStateRegister* initregister(ZYRSystem* system);
// Registers a state; returns the stored copy of the free text. An address that is not an
// element of the system's state vector is refused with a message (nothing is registered, the
// result is null).
const char* RegisterInitialState(ZYRSystem* system, const char* label, double* value, int flags, const char* freeText);
const char* AddSetValueRequest(ZYRSystem* system, const char* label, double value, int flags, const char* freeText);
const char* RegisterSetValueCallback(ZYRSystem* system, const char* const* labels, SetValueCallback function,
                                     int argument, void* p1, void* p2, void* p3, void* p4, void* p5,
                                     double* const* states, const char* freeText);
void ApplySetValueRequests(ZYRSystem* system, double* y, int mode);
void FreeInitialStateRegister(void);

// An int-to-ints multimap: keys in the order of their first insertion, the values of a key in
// insertion order. Each insertion grows the key or entry arrays by exactly one element.
struct multimapIntInt {
    int keyCount;
    int entryCount;
    int* keys;
    int* firstEntry;
    int* lastEntry;
    int* nextEntry;  // next entry of the same key, -1 at the end
    int* values;
};
void multimapIntInt(struct multimapIntInt* map, int key, int value);
void multimapIntIntInit(struct multimapIntInt* map);
void multimapIntIntFree(struct multimapIntInt* map);
void multimapIntIntGet(const struct multimapIntInt* map, int key, int* count, int* out);
int multimapIntIntCount(const struct multimapIntInt* map, int key);
void multimapIntIntKeys(const struct multimapIntInt* map, int* count, int* out);
int multimapIntIntNumKeys(const struct multimapIntInt* map);
int multimapIntIntNumEntries(const struct multimapIntInt* map);
// The key's position among the keys, -1 when absent.
int multimapIntIntFindKey(const struct multimapIntInt* map, int key);

// The report of an application: prints (verbose mode, bit 0) and returns the number of problems.
int ReportSetValueRequests(const struct InitialStateRegister* reg, const struct multimapIntInt* byStateRequest,
                           const struct multimapIntInt* byStateRegistered,
                           const struct multimapIntInt* byRequestRegistered, const double* y, const double* original,
                           int mode);

}  // extern "C"
