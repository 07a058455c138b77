/*
 * Keeps, per system, a register of labelled positions in the state vector, set-value requests and
 * callbacks, and applies the requests to a state vector. The registration routines reach the
 * register through initregister, which creates it on first use in the system's registry slot and
 * sets up its release at the end of the run. Each entry stores owned copies of its texts.
 * ApplySetValueRequests matches requests to states by equal labels, writes the values and records
 * each match in three multimaps. It then fires the callbacks whose labels took effect and passes
 * the maps to ReportSetValueRequests, stopping the run on any problem. The multimap routines at
 * the end build those maps from parallel growable arrays with linked entry lists.
 */
#include "params/initial_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/c_arrays.h"
#include "core/messages.h"
#include "core/registry.h"

// Owned text that keeps its address for the life of the entry (the registration routines hand
// the stored copy back to their callers).
struct OwnedText {
    // Null when built from a null source or after a move; released with free because strdup
    // allocates it with malloc.
    char* text = nullptr;
    OwnedText() = default;
    // A null source gives a null text. A failed copy of a non-null source throws bad_alloc, which
    // each registration routine turns into a fatal stop.
    explicit OwnedText(const char* s) : text(s ? strdup(s) : nullptr)
    {
        if (s && !text) throw std::bad_alloc();
    }
    OwnedText(OwnedText&& o) noexcept : text(o.text) { o.text = nullptr; }
    // Swapping hands the old text to the moved-from object, whose destructor frees it.
    OwnedText& operator=(OwnedText&& o) noexcept
    {
        std::swap(text, o.text);
        return *this;
    }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { free(text); }
    const char* c_str() const { return text; }
    // Gives an empty string instead of null, for printing.
    const char* shown() const { return text ? text : ""; }
};

// stateIndex is the position in the system's state vector found at registration. When flags bit 0
// is set, several requests on that position count as erroneous multiple affectations.
struct RegisteredState {
    OwnedText label;
    int stateIndex;
    int flags;
    OwnedText freeText;
};

// In flags, bit 0 makes a match with more than one state an error, and bit 1 makes a match with no
// state an error.
struct SetValueRequest {
    OwnedText label;
    double value;
    int flags;
    OwnedText freeText;
};

// Fires when any of its labels names a request that matched a state. stateIndexes lists, in order,
// the states whose current values are passed to function together with argument and the five
// pointers.
struct RegisteredCallback {
    std::vector<OwnedText> labels;
    SetValueCallback function;
    int argument;
    void* pointers[5];
    std::vector<int> stateIndexes;
    OwnedText freeText;
};

// A deque leaves existing elements in place on push_back, so the free-text pointers handed back at
// registration stay valid as entries are added. A position in states or requests is the state or
// request number stored in the multimaps.
struct InitialStateRegister {
    std::deque<RegisteredState> states;
    std::deque<SetValueRequest> requests;
    std::deque<RegisteredCallback> callbacks;
};

namespace {

int g_registerSlot = -1;  // registry slot of the register, looked up once per process

int RegisterSlot()
{
    // Callers treat a slot of 0 or less as unavailable.
    if (g_registerSlot < 0) g_registerSlot = ZyrGetPropertyIndex("INITIAL_STATE_REGISTER");
    return g_registerSlot;
}

ZYRSystem* SystemOrCurrent(ZYRSystem* system) { return system ? system : GetCurrentSystem(); }

InitialStateRegister* ExistingRegister(ZYRSystem* system)
{
    // Reads the cached slot without looking it up, so it finds nothing in a process where
    // initregister has not run yet.
    if (g_registerSlot <= 0 || !system || !system->registrySlots) return nullptr;
    return static_cast<InitialStateRegister*>((*system->registrySlots)[g_registerSlot]);
}

// Position of an address in the system's state vector, -1 when it is not an element of it.
int StateIndexIn(const ZYRSystem* system, const double* p)
{
    // Example: with states at address B and 4 unknowns, B+2 gives 2, while B+4 and anything before
    // B give -1.
    if (!system || !p || !system->states || system->unknowns <= 0) return -1;
    // std::less gives a total order over all pointers, including one that lies outside the array,
    // which the built-in comparison does not guarantee.
    std::less<const double*> before;
    if (before(p, system->states) || !before(p, system->states + system->unknowns)) return -1;
    return static_cast<int>(p - system->states);
}

// Has the handler shape passed to InstallAtEndForSystem. Both arguments are ignored, and it frees
// the register of the current system.
void ReleaseRegister(int, int) { FreeInitialStateRegister(); }

void PrintAssignment(const char* label, double value, const char* text)
{
    // A null label or text prints as empty.
    FPrintMessage(stdout, "[%s] = %lf   %s\n", label ? label : "", value, text ? text : "");
}

// Room for one more element after `count`; a failure stops the run naming the site.
template <class T>
void Grow(T*& array, int count, const char* site)
{
    // After the call the array holds count + 1 elements, so the caller can write element count.
    if (!zyr::runtime::GrowArray(array, count + 1)) FatalAllocError(site);
}

std::vector<int> ValuesOf(const struct multimapIntInt* map, int key)
{
    // A first walk of the key's list sizes the vector, and a second walk fills it.
    std::vector<int> values(static_cast<size_t>(multimapIntIntCount(map, key)));
    int count = 0;
    multimapIntIntGet(map, key, &count, values.data());
    return values;
}

// Runs a step of the report that fills its work arrays; running out of memory there stops the
// run as the report's own allocation failure.
template <class F>
auto ReportWork(F&& work) -> decltype(work())
{
    // Any bad_alloc thrown while building the work vectors ends up as the fatal stop named
    // "Register".
    try {
        return work();
    } catch (const std::bad_alloc&) {
        FatalAllocError("Register");
    }
}

}  // namespace

extern "C" {

// Bit 0 and bit 1 of a flags word. The test functions return 0 or 1.
void SetFlagBit0(int* flags) { *flags |= 1; }
void ClearFlagBit0(int* flags) { *flags &= ~1; }
int TestFlagBit0(int flags) { return flags & 1; }
void SetFlagBit1(int* flags) { *flags |= 2; }
void ClearFlagBit1(int* flags) { *flags &= ~2; }
int TestFlagBit1(int flags) { return (flags >> 1) & 1; }

InitialStateRegister* initregister(ZYRSystem* system)
{
    system = SystemOrCurrent(system);
    if (!system || !system->registrySlots) return nullptr;
    const int slot = RegisterSlot();
    // A slot of 0 or less means no register is created and null is returned.
    if (slot <= 0) return nullptr;
    auto* reg = static_cast<InitialStateRegister*>((*system->registrySlots)[slot]);
    if (!reg) {
        // Nothrow new returns null instead of throwing, so the failure is checked here.
        reg = new (std::nothrow) InitialStateRegister();
        if (!reg) FatalAllocError("initregister");
        (*system->registrySlots)[slot] = reg;
        // The release handler is installed each time a register is created, not on every lookup.
        InstallAtEndForSystem(system, ReleaseRegister, 0);
    }
    return reg;
}

const char* RegisterInitialState(ZYRSystem* system, const char* label, double* value, int flags, const char* freeText)
{
    system = SystemOrCurrent(system);
    // The address is checked before the register is created, so a refused state leaves no register
    // behind.
    const int index = StateIndexIn(system, value);
    if (index < 0) {
        FPrintMessage(stderr,
                      "RegisterInitialState: the variable [%s] is not an element of the state vector; "
                      "it is not registered.\n",
                      label ? label : "");
        return nullptr;
    }
    InitialStateRegister* reg = initregister(system);
    if (!reg) return nullptr;
    try {
        // Both texts are copied before the push. A failed copy or failed deque growth throws
        // bad_alloc, which is caught below.
        reg->states.push_back({OwnedText(label), index, flags, OwnedText(freeText)});
    } catch (const std::bad_alloc&) {
        FatalAllocError("initregister");
    }
    // The pointer stays valid until the register is freed.
    return reg->states.back().freeText.c_str();
}

const char* AddSetValueRequest(ZYRSystem* system, const char* label, double value, int flags, const char* freeText)
{
    InitialStateRegister* reg = initregister(SystemOrCurrent(system));
    if (!reg) return nullptr;
    try {
        // A request is not checked against the states here. Matching waits for
        // ApplySetValueRequests, so a request may come before the registration of its target.
        reg->requests.push_back({OwnedText(label), value, flags, OwnedText(freeText)});
    } catch (const std::bad_alloc&) {
        FatalAllocError("initregister");
    }
    return reg->requests.back().freeText.c_str();
}

const char* RegisterSetValueCallback(ZYRSystem* system, const char* const* labels, SetValueCallback function,
                                     int argument, void* p1, void* p2, void* p3, void* p4, void* p5,
                                     double* const* states, const char* freeText)
{
    system = SystemOrCurrent(system);
    std::vector<int> indexes;
    // states is a null-terminated list. A null list gives a callback with no state values.
    for (int i = 0; states && states[i]; ++i) {
        const int index = StateIndexIn(system, states[i]);
        // Refused: index -1 would read before the state vector when the callback fires.
        if (index < 0) {
            FPrintMessage(stderr,
                          "RegisterSetValueCallback: variable %d of the callback is not an element of the "
                          "state vector; the callback is not registered.\n",
                          i + 1);
            return nullptr;
        }
        try {
            indexes.push_back(index);
        } catch (const std::bad_alloc&) {
            FatalAllocError("callback registration");
        }
    }
    // The register is created only after every state address has passed the check, so a refused
    // callback leaves nothing in it.
    InitialStateRegister* reg = initregister(system);
    if (!reg) return nullptr;
    try {
        RegisteredCallback cb;
        // labels is a null-terminated list and each label is copied. A null list gives a callback
        // that can never fire.
        for (int i = 0; labels && labels[i]; ++i) cb.labels.emplace_back(labels[i]);
        cb.function = function;
        cb.argument = argument;
        cb.pointers[0] = p1;
        cb.pointers[1] = p2;
        cb.pointers[2] = p3;
        cb.pointers[3] = p4;
        cb.pointers[4] = p5;
        cb.stateIndexes = std::move(indexes);
        cb.freeText = OwnedText(freeText);
        // Moving the callback hands over the vectors and texts without copying them.
        reg->callbacks.push_back(std::move(cb));
    } catch (const std::bad_alloc&) {
        FatalAllocError("callback registration");
    }
    return reg->callbacks.back().freeText.c_str();
}

void FreeInitialStateRegister(void)
{
    // Uses the current system because the end-of-run handler receives no system.
    ZYRSystem* system = GetCurrentSystem();
    InitialStateRegister* reg = ExistingRegister(system);
    if (!reg) return;
    // Deleting the register frees every owned text with it. The slot is then cleared so that a
    // later initregister creates a fresh register.
    delete reg;
    (*system->registrySlots)[g_registerSlot] = nullptr;
}

int ReportSetValueRequests(const InitialStateRegister* reg, const struct multimapIntInt* byStateRequest,
                           const struct multimapIntInt* byStateRegistered,
                           const struct multimapIntInt* byRequestRegistered, const double* y, const double* original,
                           int mode)
{
    // With mode bit 0 clear, problems are only counted and nothing is printed.
    const bool verbose = mode & 1;
    int problems = 0;
    const char* rule = "==================================\n";

    // The keys are the state indexes that took at least one request, in the order of their first
    // match.
    std::vector<int> keys = ReportWork([&] {
        std::vector<int> all(static_cast<size_t>(multimapIntIntNumKeys(byStateRequest)));
        int count = 0;
        multimapIntIntKeys(byStateRequest, &count, all.data());
        all.resize(static_cast<size_t>(count));
        return all;
    });
    for (size_t k = 0; k < keys.size(); ++k) {
        const int stateIndex = keys[k];
        // The state maps hold one entry per (request, registered state) match; each request and
        // each registered state is counted and listed once. A single request for a state that is
        // registered twice under its label is one request, not a multiple affectation.
        const std::vector<int> requests = ReportWork([&] {
            std::vector<int> distinct;
            for (int i : ValuesOf(byStateRequest, stateIndex))
                if (std::find(distinct.begin(), distinct.end(), i) == distinct.end()) distinct.push_back(i);
            return distinct;
        });
        const std::vector<int> states = ReportWork([&] {
            std::vector<int> distinct;
            for (int j : ValuesOf(byStateRegistered, stateIndex))
                if (std::find(distinct.begin(), distinct.end(), j) == distinct.end()) distinct.push_back(j);
            return distinct;
        });
        bool erroneous = false;
        // A state index counts as erroneous if any state registered at it has bit 0 set.
        for (int j : states)
            if (TestFlagBit0(reg->states[static_cast<size_t>(j)].flags)) erroneous = true;
        // Example: two requests on an index whose registered state has bit 0 set add 2 problems.
        // Without the bit they add 1, and that alone still ends the run.
        if (requests.size() >= 2) problems += 1 + (erroneous ? 1 : 0);
        if (!verbose) continue;
        // The heading is printed once, before the first key.
        if (k == 0) {
            FPrintMessage(stdout, "%s", rule);
            FPrintMessage(stdout, "succesfully applied set requests\n");
            FPrintMessage(stdout, "original initial values visible in VELKor\n");
            FPrintMessage(stdout, "->\n");
            FPrintMessage(stdout, "have been replaced with new initial values\n");
            FPrintMessage(stdout, "[LABEL] = value   freeText\n");
        }
        // A single request is preceded by a plain separator. Several requests with no flagged
        // state get no heading at all.
        if (requests.size() == 1)
            FPrintMessage(stdout, "----------------------------------\n");
        else if (erroneous)
            FPrintMessage(stdout, "xxxxxx erroneous multiple affectations xxxxxx\n");
        for (int j : states) {
            const RegisteredState& s = reg->states[static_cast<size_t>(j)];
            // original[j] is the value before any request was written, indexed by registration
            // number.
            PrintAssignment(s.label.c_str(), original[j], s.freeText.c_str());
        }
        FPrintMessage(stdout, "->\n");
        for (int i : requests) {
            const SetValueRequest& r = reg->requests[static_cast<size_t>(i)];
            PrintAssignment(r.label.c_str(), r.value, r.freeText.c_str());
        }
        // y holds the value of the last matching request in request order, because the requests
        // are written in that order.
        if (requests.size() >= 2) FPrintMessage(stdout, "final value %lf\n", y[stateIndex]);
    }
    if (verbose && !keys.empty()) FPrintMessage(stdout, "%s", rule);

    // First every request that matched more than one state where that is an error, then every
    // request that matched none where that is one.
    for (size_t i = 0; i < reg->requests.size(); ++i) {
        const SetValueRequest& r = reg->requests[i];
        // Counts only requests whose bit 0 is set and that matched more than one registered state.
        if (!TestFlagBit0(r.flags) || multimapIntIntCount(byRequestRegistered, static_cast<int>(i)) <= 1) continue;
        ++problems;
        if (!verbose) continue;
        FPrintMessage(stdout, "multiple targets matched (error)\n");
        PrintAssignment(r.label.c_str(), r.value, r.freeText.c_str());
        for (int j : ReportWork([&] { return ValuesOf(byRequestRegistered, static_cast<int>(i)); }))
            FPrintMessage(stdout, "%s\n", reg->states[static_cast<size_t>(j)].freeText.shown());
    }
    for (size_t i = 0; i < reg->requests.size(); ++i) {
        const SetValueRequest& r = reg->requests[i];
        // Counts only requests whose bit 1 is set and that matched no state.
        if (!TestFlagBit1(r.flags) || multimapIntIntCount(byRequestRegistered, static_cast<int>(i)) != 0) continue;
        ++problems;
        if (!verbose) continue;
        FPrintMessage(stdout, "no target found (error)\n");
        PrintAssignment(r.label.c_str(), r.value, r.freeText.c_str());
    }

    if (verbose) {
        bool first = true;
        for (size_t j = 0; j < reg->states.size(); ++j) {
            const RegisteredState& s = reg->states[j];
            // Lists the registered states whose index was hit by no request.
            if (multimapIntIntCount(byStateRequest, s.stateIndex) > 0) continue;
            if (first) {
                FPrintMessage(stdout, "%s", rule);
                FPrintMessage(stdout, "registered variables that were not the target\n");
                FPrintMessage(stdout, "of a set request (this is probably normal)\n");
                first = false;
            }
            PrintAssignment(s.label.c_str(), original[j], s.freeText.c_str());
        }
        if (!first) FPrintMessage(stdout, "%s", rule);
        // The summary goes to stderr, and only in verbose mode.
        if (problems > 0) {
            FPrintMessage(stderr, "problems were found while overwriting some initial states,\n");
            FPrintMessage(stderr, "see log window for details.\n");
        }
    }
    return problems;
}

void ApplySetValueRequests(ZYRSystem* system, double* y, int mode)
{
    system = SystemOrCurrent(system);
    InitialStateRegister* reg = ExistingRegister(system);
    if (!reg || !y) return;

    std::vector<double> original;
    try {
        original.resize(reg->states.size());
    } catch (const std::bad_alloc&) {
        FatalAllocError("register");
    }
    // The values are taken before any request is written, so the report can show what was
    // replaced.
    for (size_t j = 0; j < reg->states.size(); ++j) original[j] = y[reg->states[j].stateIndex];

    struct multimapIntInt byStateRequest, byStateRegistered, byRequestRegistered;
    multimapIntIntInit(&byStateRequest);
    multimapIntIntInit(&byStateRegistered);
    multimapIntIntInit(&byRequestRegistered);
    // The maps are released also when a fatal stop leaves this routine.
    struct MapsGuard {
        struct multimapIntInt* maps[3];
        ~MapsGuard()
        {
            for (struct multimapIntInt* m : maps) multimapIntIntFree(m);
        }
    } guard{{&byStateRequest, &byStateRegistered, &byRequestRegistered}};

    // Every request is compared with every registered state. Each pair with equal labels writes
    // the value and is recorded in all three maps, so when two requests share a label the later
    // request wins.
    for (size_t i = 0; i < reg->requests.size(); ++i) {
        const SetValueRequest& r = reg->requests[i];
        for (size_t j = 0; j < reg->states.size(); ++j) {
            const RegisteredState& s = reg->states[j];
            // A null label on either side never matches.
            if (!r.label.c_str() || !s.label.c_str() || strcmp(r.label.c_str(), s.label.c_str()) != 0) continue;
            y[s.stateIndex] = r.value;
            multimapIntInt(&byStateRequest, s.stateIndex, static_cast<int>(i));
            multimapIntInt(&byStateRegistered, s.stateIndex, static_cast<int>(j));
            multimapIntInt(&byRequestRegistered, static_cast<int>(i), static_cast<int>(j));
        }
    }

    // By index over the callbacks known now: a callback may register states or callbacks, and
    // an insertion ends a deque's iterators (its references stay).
    const size_t callbackCount = reg->callbacks.size();
    // The callbacks are visited in registration order.
    for (size_t c = 0; c < callbackCount; ++c) {
        const RegisteredCallback& cb = reg->callbacks[c];
        bool fires = false;
        // A callback fires when any of its labels equals the label of a request that matched at
        // least one state. A request that matched nothing fires no callback.
        for (const OwnedText& label : cb.labels) {
            for (size_t i = 0; i < reg->requests.size() && !fires; ++i) {
                const SetValueRequest& r = reg->requests[i];
                if (r.label.c_str() && strcmp(r.label.c_str(), label.c_str()) == 0 &&
                    multimapIntIntCount(&byRequestRegistered, static_cast<int>(i)) > 0)
                    fires = true;
            }
            if (fires) break;
        }
        // A callback with a null function is skipped even when it would fire.
        if (!fires || !cb.function) continue;
        std::vector<double> values;
        try {
            values.resize(cb.stateIndexes.size());
        } catch (const std::bad_alloc&) {
            FatalAllocError("callback application");
        }
        // The callback receives copies of the current values, after all requests have been
        // written, not pointers into y.
        for (size_t v = 0; v < values.size(); ++v) values[v] = y[cb.stateIndexes[v]];
        cb.function(cb.argument, cb.pointers[0], cb.pointers[1], cb.pointers[2], cb.pointers[3], cb.pointers[4],
                    values.data());
    }
    // A state registered by a callback was the target of no request: its value now is its
    // original value in the report, which would otherwise read past the values taken above.
    for (size_t j = original.size(); j < reg->states.size(); ++j) original.push_back(y[reg->states[j].stateIndex]);

    // The report's count decides whether the run continues.
    const int problems = ReportSetValueRequests(reg, &byStateRequest, &byStateRegistered, &byRequestRegistered, y,
                                                original.data(), mode);
    if (problems == 0) return;
    // When a quiet pass finds problems, a second, verbose pass prints the details before the stop.
    if (!(mode & 1))
        ReportSetValueRequests(reg, &byStateRequest, &byStateRegistered, &byRequestRegistered, y, original.data(),
                               mode | 1);
    FPrintMessage(stderr, "Error encountered while processing set value requests.\n");
    FPrintMessage(stderr, "Terminating.\n");
    // Any problem ends the run here.
    ExitSimulation(0);
}

void multimapIntIntInit(struct multimapIntInt* map)
{
    // A zeroed map is empty and its arrays are null, which the growth calls accept.
    if (map) memset(map, 0, sizeof *map);
}

void multimapIntIntFree(struct multimapIntInt* map)
{
    if (!map) return;
    free(map->keys);
    free(map->firstEntry);
    free(map->lastEntry);
    free(map->nextEntry);
    free(map->values);
    // After freeing, the map is empty again and can be reused.
    memset(map, 0, sizeof *map);
}

int multimapIntIntFindKey(const struct multimapIntInt* map, int key)
{
    // Linear search in the order of first insertion.
    for (int k = 0; k < map->keyCount; ++k)
        if (map->keys[k] == key) return k;
    return -1;
}

void multimapIntInt(struct multimapIntInt* map, int key, int value)
{
    // Example: inserting (7,a), (3,b), (7,c) gives keys [7,3], values [a,b,c], nextEntry
    // [2,-1,-1], firstEntry [0,1] and lastEntry [2,1].
    const int e = map->entryCount;
    Grow(map->nextEntry, e, "memory error in multimapIntInt (e)");
    Grow(map->values, e, "memory error in multimapIntInt (e)");
    map->nextEntry[e] = -1;
    map->values[e] = value;
    const int k = multimapIntIntFindKey(map, key);
    if (k >= 0) {
        const int last = map->lastEntry[k];
        // The last entry of a key must end its list. If it does not, the linked lists are
        // inconsistent and the run stops.
        if (map->nextEntry[last] != -1) {
            FPrintMessage(stderr, "in multimapIntInt,\n");
            FPrintMessage(stderr, "end of list not properly terminated.\n");
            FPrintMessage(stderr, "Terminating program\n");
            ExitSimulation(1);
        }
        map->nextEntry[last] = e;
        map->lastEntry[k] = e;
    } else {
        const int n = map->keyCount;
        Grow(map->keys, n, "memory error in multimapIntInt (k)");
        Grow(map->firstEntry, n, "memory error in multimapIntInt (k)");
        Grow(map->lastEntry, n, "memory error in multimapIntInt (k)");
        map->keys[n] = key;
        map->firstEntry[n] = e;
        map->lastEntry[n] = e;
        map->keyCount = n + 1;
    }
    map->entryCount = e + 1;
}

void multimapIntIntGet(const struct multimapIntInt* map, int key, int* count, int* out)
{
    int n = 0;
    const int k = multimapIntIntFindKey(map, key);
    // Follows the key's chain from its first entry. An absent key yields 0 values.
    for (int e = k >= 0 ? map->firstEntry[k] : -1; e >= 0; e = map->nextEntry[e]) {
        // out must have room for every value. Calling with a null out gives only the count.
        if (out) out[n] = map->values[e];
        ++n;
    }
    if (count) *count = n;
}

int multimapIntIntCount(const struct multimapIntInt* map, int key)
{
    int n = 0;
    multimapIntIntGet(map, key, &n, nullptr);
    return n;
}

void multimapIntIntKeys(const struct multimapIntInt* map, int* count, int* out)
{
    // out must have room for keyCount keys.
    if (out)
        for (int k = 0; k < map->keyCount; ++k) out[k] = map->keys[k];
    if (count) *count = map->keyCount;
}

int multimapIntIntNumKeys(const struct multimapIntInt* map) { return map->keyCount; }

int multimapIntIntNumEntries(const struct multimapIntInt* map) { return map->entryCount; }

}  // extern "C"
