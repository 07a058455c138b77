/*
 * Keeps, per system, a registry of work to do when a run ends: callbacks that take the exit status
 * plus an int or a pointer, and saved int and double values to write back. The registry is a
 * zeroed record stored as a system item under one name. Registrations create it on first use;
 * every other function only looks it up. ZyrcallAtEnd runs the callbacks newest first and frees
 * their list, then restores the ints and then the doubles, each newest first. FreeAtEndRegistryOf
 * releases any lists still left and clears the system slot.
 */
#include "runtime/core/at_end.h"

#include <cstdlib>
#include <type_traits>

#include "runtime/core/c_arrays.h"
#include "runtime/core/messages.h"
#include "runtime/core/registry.h"

namespace {

// Key of the system item that holds the registry, always used with index 0.
const char kAtEndName[] = "ZYR_Install_At_End";

// Returns the system's registry, creating and storing a zeroed one when none is stored; a null
// system gives null, and a failed allocation is fatal.
AtEndRegistry* RegistryOf(ZYRSystem* system)
{
    if (!system) return nullptr;
    auto* registry = static_cast<AtEndRegistry*>(GetSystemItem(system, kAtEndName, 0));
    if (!registry) {
        // Owned here until the system holds it: a registration that stops the run releases it.
        zyr::runtime::MallocPtr<AtEndRegistry> created(zyr::runtime::AllocateZeroed<AtEndRegistry>(1));
        if (!created) FatalAllocError("InstallAtEndCall");
        SetSystemItem(system, kAtEndName, 0, created.get());
        registry = created.release();
    }
    return registry;
}

// Makes room for one more entry, growing the capacity by exactly 50 entries.
template <class List>
void Reserve(List* list, const char* site)
{
    if (list->count < list->capacity) return;
    unsigned int capacity = list->capacity + AT_END_GROWTH;
    // The capacity field is raised only after the array has grown, and a failed growth is fatal,
    // so capacity never exceeds the real storage.
    if (!zyr::runtime::GrowArray(list->entries, capacity)) FatalAllocError(site);
    list->capacity = capacity;
}

template <class List>
List* NewList(unsigned int capacity, const char* site)
{
    auto* list = zyr::runtime::AllocateZeroed<List>(1);
    if (!list) FatalAllocError(site);
    // With zero capacity the entries stay null and capacity stays zero, so the first Reserve
    // allocates the array.
    if (capacity) {
        list->entries = zyr::runtime::AllocateZeroed<std::remove_pointer_t<decltype(list->entries)>>(capacity);
        if (!list->entries) {
            free(list);
            FatalAllocError(site);
        }
        list->capacity = capacity;
    }
    return list;
}

template <class List>
void FreeList(List*& list)
{
    if (!list) return;
    free(list->entries);
    free(list);
    // Nulling the caller's pointer turns a second call into a no-op, which lets
    // FreeAtEndRegistryOf pass lists that ZyrcallAtEnd already freed.
    list = nullptr;
}

// Writes every stored value back, last registration first, then frees the list.
template <class List>
void RunRestores(List*& list)
{
    if (!list) return;
    // Newest first means that, of two entries for one address, the older value is written last and
    // stays: registering (x, 1) then (x, 2) writes 2, then 1, leaving x at 1.
    for (unsigned int i = list->count; i-- > 0;) *list->entries[i].address = list->entries[i].value;
    FreeList(list);
}

}  // namespace

extern "C" {

AtEndRegistry* GetAtEndRegistry(ZYRSystem* system)
{
    return static_cast<AtEndRegistry*>(GetSystemItem(system, kAtEndName, 0));
}

void InstallAtEndCall(ZYRSystem* system, int kind, void (*function)(void), int intArgument,
                      void* pointerArgument)
{
    AtEndRegistry* registry = RegistryOf(system);
    if (!registry) return;
    // The callback list is created before the null check, so a call with a null function still
    // leaves a registry and an empty list but adds no entry.
    if (!registry->callbacks) registry->callbacks = NewList<AtEndCallbackList>(0, "InstallAtEndCall");
    if (!function) return;
    AtEndCallbackList* list = registry->callbacks;
    Reserve(list, "InstallAtEndCall");
    list->entries[list->count++] = AtEndCallback{kind, function, intArgument, pointerArgument};
}

void InstallAtEnd(AtEndIntFunc function, int argument)
{
    InstallAtEndForSystem(GetCurrentSystem(), function, argument);
}

void InstallAtEndForSystem(ZYRSystem* system, AtEndIntFunc function, int argument)
{
    // The function is stored as a plain function pointer; ZyrcallAtEnd uses the kind tag to cast
    // it back to the int-argument signature.
    InstallAtEndCall(system, AT_END_INT_ARGUMENT, reinterpret_cast<void (*)(void)>(function), argument,
                     nullptr);
}

void InstallAtEndData(AtEndDataFunc function, void* argument)
{
    InstallAtEndDataForSystem(GetCurrentSystem(), function, argument);
}

void InstallAtEndDataForSystem(ZYRSystem* system, AtEndDataFunc function, void* argument)
{
    InstallAtEndCall(system, AT_END_POINTER_ARGUMENT, reinterpret_cast<void (*)(void)>(function), 0,
                     argument);
}

int ResetIntAtEnd(int* address, int value)
{
    AtEndRegistry* registry = RegistryOf(GetCurrentSystem());
    if (!registry) return 0;
    // Unlike the callback list, a restore list starts with AT_END_GROWTH slots; every path returns
    // 0.
    if (!registry->ints) registry->ints = NewList<AtEndIntList>(AT_END_GROWTH, "ResetIntAtEnd");
    Reserve(registry->ints, "ResetIntAtEnd");
    registry->ints->entries[registry->ints->count++] = AtEndIntRestore{address, value};
    return 0;
}

int ResetDoubleAtEnd(double* address, double value)
{
    AtEndRegistry* registry = RegistryOf(GetCurrentSystem());
    if (!registry) return 0;
    if (!registry->doubles) registry->doubles = NewList<AtEndDoubleList>(AT_END_GROWTH, "ResetDoubleAtEnd");
    Reserve(registry->doubles, "ResetDoubleAtEnd");
    registry->doubles->entries[registry->doubles->count++] = AtEndDoubleRestore{address, value};
    return 0;
}

// Does nothing when no registry was ever created; status is passed as the first argument to every
// callback.
int ZyrcallAtEnd(int status)
{
    ZYRSystem* system = GetCurrentSystem();
    AtEndRegistry* registry = GetAtEndRegistry(system);
    if (!registry) return 0;
    if (registry->callbacks) {
        unsigned int n = registry->callbacks->count;
        for (unsigned int i = n; i-- > 0;) {
            // Looked up again every time: a callback may register more (run in a later pass).
            AtEndCallback entry = GetAtEndRegistry(system)->callbacks->entries[i];
            if (entry.kind == AT_END_INT_ARGUMENT)
                reinterpret_cast<AtEndIntFunc>(entry.function)(status, entry.intArgument);
            else if (entry.kind == AT_END_POINTER_ARGUMENT)
                reinterpret_cast<AtEndDataFunc>(entry.function)(status, entry.pointerArgument);
            else
                FPrintMessage(stderr, "Internal error in ZyrcallAtEnd, unknown signature, function ignored.");
        }
        registry = GetAtEndRegistry(system);
        FreeList(registry->callbacks);
    }
    // Restores come after every callback has run, so callbacks still see the values as they stood
    // at the end of the run; ints are written before doubles.
    RunRestores(registry->ints);
    RunRestores(registry->doubles);
    return 0;
}

// Has the data-callback shape and ignores the status, so registering it with InstallAtEndData and
// a block frees that block when the run ends.
void FreePointerAtEnd(int, void* pointer) { free(pointer); }

int FreeAtEndRegistry(void) { return FreeAtEndRegistryOf(GetCurrentSystem()); }

int FreeAtEndRegistryOf(ZYRSystem* system)
{
    AtEndRegistry* registry = GetAtEndRegistry(system);
    if (!registry) return 0;
    // Lists that ZyrcallAtEnd has not consumed (an instance freed without terminating) would be
    // lost with the record: release them too.
    FreeList(registry->callbacks);
    FreeList(registry->ints);
    FreeList(registry->doubles);
    free(registry);
    // Emptying the slot means a later registration creates a fresh registry; the result of the
    // replacement is returned.
    return ReplaceSystemItem(system, kAtEndName, 0, nullptr);
}

}  // extern "C"
