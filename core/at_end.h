// The at-end registry of a system: clean-up callbacks and values to restore, run in reverse
// order of registration when the run ends (ZyrcallAtEnd). Kept in the system's named list
// under "ZYR_Install_At_End" with key 0.
#pragma once

#include "core/zyr_system.h"

extern "C" {

typedef void (*AtEndIntFunc)(int status, int argument);
typedef void (*AtEndDataFunc)(int status, void* argument);

enum { AT_END_INT_ARGUMENT = 0, AT_END_POINTER_ARGUMENT = 1, AT_END_GROWTH = 50 };

typedef struct AtEndCallback {
    int kind;
    void (*function)(void);
    int intArgument;
    void* pointerArgument;
} AtEndCallback;

typedef struct AtEndIntRestore {
    int* address;
    int value;
} AtEndIntRestore;

typedef struct AtEndDoubleRestore {
    double* address;
    double value;
} AtEndDoubleRestore;

typedef struct AtEndCallbackList {
    unsigned int count;
    unsigned int capacity;
    AtEndCallback* entries;
} AtEndCallbackList;

typedef struct AtEndIntList {
    unsigned int count;
    unsigned int capacity;
    AtEndIntRestore* entries;
} AtEndIntList;

typedef struct AtEndDoubleList {
    unsigned int count;
    unsigned int capacity;
    AtEndDoubleRestore* entries;
} AtEndDoubleList;

typedef struct AtEndRegistry {
    AtEndCallbackList* callbacks;
    AtEndIntList* ints;
    AtEndDoubleList* doubles;
} AtEndRegistry;

AtEndRegistry* GetAtEndRegistry(ZYRSystem* system);

void InstallAtEndCall(ZYRSystem* system, int kind, void (*function)(void), int intArgument, void* pointerArgument);
void InstallAtEnd(AtEndIntFunc function, int argument);
void InstallAtEndForSystem(ZYRSystem* system, AtEndIntFunc function, int argument);
void InstallAtEndData(AtEndDataFunc function, void* argument);
void InstallAtEndDataForSystem(ZYRSystem* system, AtEndDataFunc function, void* argument);
// The release of a process-wide table that several systems may use in turn (instances used
// alternately). Zero-initialise it with the release function; users counts the systems whose
// at-end list holds it.
typedef struct SharedAtEnd {
    AtEndIntFunc release;
    int users;
} SharedAtEnd;
// Called whenever the current system makes an entry in the shared table: registers the shared
// release with the current system's at-end list unless that list holds it already. The release
// function runs (with status and argument 0) when the last system that holds it ends its run, so
// that one system's end does not free entries that another still uses.
void InstallSharedAtEnd(SharedAtEnd* shared);
// Each records a value to write back at the end; always 0 (nothing is recorded without a system).
int ResetIntAtEnd(int* address, int value);
int ResetDoubleAtEnd(double* address, double value);
// Runs the callbacks (last registered first), then the int and double restores, and frees the
// three lists; returns 0. Each callback is taken off its list before it runs. When callbacks
// stop the run, the pass still completes and the first stop is thrown again at its end.
int ZyrcallAtEnd(int status);
// 1 while ZyrcallAtEnd runs the system's callbacks, with the status of that end in *status (when
// not null); 0 otherwise. A callback registered meanwhile does not run in that pass.
int AtEndRunning(ZYRSystem* system, int* status);
void FreePointerAtEnd(int status, void* pointer);
// 0 on success, also when there is no registry to free.
int FreeAtEndRegistry(void);
// The same for a given system (0 on success); DeleteSystem uses it for a registry that was not freed before.
int FreeAtEndRegistryOf(ZYRSystem* system);

}  // extern "C"
