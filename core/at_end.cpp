#include "core/at_end.h"

#include <cstdlib>
#include <exception>
#include <type_traits>

#include "core/c_arrays.h"
#include "core/messages.h"
#include "core/registry.h"

namespace {

const char kAtEndName[] = "ZYR_Install_At_End";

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
    if (!zyr::runtime::GrowArray(list->entries, capacity)) FatalAllocError(site);
    list->capacity = capacity;
}

template <class List>
List* NewList(unsigned int capacity, const char* site)
{
    auto* list = zyr::runtime::AllocateZeroed<List>(1);
    if (!list) FatalAllocError(site);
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
    list = nullptr;
}

// Writes every stored value back, last registration first, then frees the list.
template <class List>
void RunRestores(List*& list)
{
    if (!list) return;
    for (unsigned int i = list->count; i-- > 0;) *list->entries[i].address = list->entries[i].value;
    FreeList(list);
}

// The ends whose callbacks are being run, innermost first (a callback may end another system).
struct RunningEnd {
    ZYRSystem* system;
    int status;
    const RunningEnd* outer;
};
const RunningEnd* g_runningEnds = nullptr;

}  // namespace

extern "C" {

AtEndRegistry* GetAtEndRegistry(ZYRSystem* system)
{
    return static_cast<AtEndRegistry*>(GetSystemItem(system, kAtEndName, 0));
}

void InstallAtEndCall(ZYRSystem* system, int kind, void (*function)(void), int intArgument, void* pointerArgument)
{
    AtEndRegistry* registry = RegistryOf(system);
    if (!registry) return;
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
    InstallAtEndCall(system, AT_END_INT_ARGUMENT, reinterpret_cast<void (*)(void)>(function), argument, nullptr);
}

void InstallAtEndData(AtEndDataFunc function, void* argument)
{
    InstallAtEndDataForSystem(GetCurrentSystem(), function, argument);
}

void InstallAtEndDataForSystem(ZYRSystem* system, AtEndDataFunc function, void* argument)
{
    InstallAtEndCall(system, AT_END_POINTER_ARGUMENT, reinterpret_cast<void (*)(void)>(function), 0, argument);
}

namespace {

// One system's end of its use of a shared table; the last one releases the table.
void EndSharedUse(int status, void* argument)
{
    auto* shared = static_cast<SharedAtEnd*>(argument);
    if (shared->users > 1) {
        --shared->users;
        return;
    }
    shared->users = 0;
    if (shared->release) shared->release(status, 0);
}

}  // namespace

void InstallSharedAtEnd(SharedAtEnd* shared)
{
    ZYRSystem* system = GetCurrentSystem();
    if (!shared || !system) return;
    const auto function = reinterpret_cast<void (*)(void)>(EndSharedUse);
    if (const AtEndRegistry* registry = GetAtEndRegistry(system); registry && registry->callbacks) {
        const AtEndCallbackList* list = registry->callbacks;
        for (unsigned int i = 0; i < list->count; ++i)
            if (list->entries[i].function == function && list->entries[i].pointerArgument == shared) return;
    }
    InstallAtEndDataForSystem(system, EndSharedUse, shared);
    ++shared->users;
}

int ResetIntAtEnd(int* address, int value)
{
    AtEndRegistry* registry = RegistryOf(GetCurrentSystem());
    if (!registry) return 0;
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

int ZyrcallAtEnd(int status)
{
    ZYRSystem* system = GetCurrentSystem();
    AtEndRegistry* registry = GetAtEndRegistry(system);
    if (!registry) return 0;
    // A stop (or any other exception) inside a callback does not end the pass: the callbacks
    // before it, both restore lists and the freeing of the lists still follow, and the first
    // exception is thrown again at the end, with the exit code its stop left.
    std::exception_ptr firstFailure;
    int firstExitCode = 0;
    struct Running {
        RunningEnd end;
        explicit Running(RunningEnd e) : end(e) { g_runningEnds = &end; }
        ~Running() { g_runningEnds = end.outer; }
    } running(RunningEnd{system, status, g_runningEnds});
    if (registry->callbacks) {
        unsigned int pending = registry->callbacks->count;
        while (pending > 0) {
            // Looked up again every time: a callback may register more (not run in this pass)
            // or, running the registry itself, may have consumed the list already.
            registry = GetAtEndRegistry(system);
            AtEndCallbackList* list = registry ? registry->callbacks : nullptr;
            if (!list) break;
            if (pending > list->count) pending = list->count;
            if (pending == 0) break;
            const unsigned int i = --pending;
            const AtEndCallback entry = list->entries[i];
            // Off the list before it runs, so that it runs at most once whatever happens.
            list->count = i;
            try {
                if (entry.kind == AT_END_INT_ARGUMENT)
                    reinterpret_cast<AtEndIntFunc>(entry.function)(status, entry.intArgument);
                else if (entry.kind == AT_END_POINTER_ARGUMENT)
                    reinterpret_cast<AtEndDataFunc>(entry.function)(status, entry.pointerArgument);
                else
                    FPrintMessage(stderr, "Internal error in ZyrcallAtEnd, unknown signature, function ignored.");
            } catch (...) {
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                    firstExitCode = system ? system->exitCode : 0;
                }
            }
        }
        registry = GetAtEndRegistry(system);
        if (registry) FreeList(registry->callbacks);
    }
    if (registry) {
        RunRestores(registry->ints);
        RunRestores(registry->doubles);
    }
    if (firstFailure) {
        if (system) system->exitCode = firstExitCode;
        std::rethrow_exception(firstFailure);
    }
    return 0;
}

int AtEndRunning(ZYRSystem* system, int* status)
{
    for (const RunningEnd* end = g_runningEnds; end; end = end->outer) {
        if (end->system != system) continue;
        if (status) *status = end->status;
        return 1;
    }
    return 0;
}

void FreePointerAtEnd(int, void* pointer) { free(pointer); }

int FreeAtEndRegistry(void) { return FreeAtEndRegistryOf(GetCurrentSystem()); }

int FreeAtEndRegistryOf(ZYRSystem* system)
{
    AtEndRegistry* registry = GetAtEndRegistry(system);
    if (!registry) return 0;
    // Lists that ZyrcallAtEnd has not consumed (an instance freed without terminating) would be
    // lost with the record: release them too. A shared table's use ends with them, so that the
    // last of its other users still frees it.
    if (const AtEndCallbackList* list = registry->callbacks) {
        for (unsigned int i = 0; i < list->count; ++i)
            if (list->entries[i].function == reinterpret_cast<void (*)(void)>(EndSharedUse))
                EndSharedUse(0, list->entries[i].pointerArgument);
    }
    FreeList(registry->callbacks);
    FreeList(registry->ints);
    FreeList(registry->doubles);
    free(registry);
    return ReplaceSystemItem(system, kAtEndName, 0, nullptr);
}

}  // extern "C"
