/*
 * Keeps one flag per state of the current system, 1 enabled and 0 disabled, in a registry slot
 * found through the ZYR_STATE_STATUS property. The record is made on first use with every state
 * enabled and freed by an at-end handler. EnableState sets flags and keeps disabledCount, which
 * lets ApplyEnableStates skip its pass when nothing is disabled; otherwise each disabled state's
 * value becomes a signed zero.
 */
#include "core/enable_states.h"

#include <cmath>
#include <cstdlib>

#include "core/at_end.h"
#include "core/messages.h"
#include "core/registry.h"
#include "core/zyr_system.h"

namespace {

// Looked up once and cached; 0 or less means no slot.
int g_slot = -1;

int Slot()
{
    if (g_slot < 0) g_slot = ZyrGetPropertyIndex("ZYR_STATE_STATUS");
    return g_slot;
}

void Release(int, void* record)
{
    auto* e = static_cast<EnableStates*>(record);
    ZYRSystem* s = GetCurrentSystem();
    // Cleared only while the slot still holds this record.
    if (s && s->registrySlots && Slot() > 0 && (*s->registrySlots)[Slot()] == record)
        (*s->registrySlots)[Slot()] = nullptr;
    if (e) free(e->flags);
    free(e);
}

}  // namespace

extern "C" {

EnableStates* InitializeEnableStatesIfNecessary(void)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->registrySlots || Slot() <= 0) return nullptr;
    auto* e = static_cast<EnableStates*>((*s->registrySlots)[Slot()]);
    if (e) return e;
    e = static_cast<EnableStates*>(calloc(1, sizeof(EnableStates)));
    if (!e) FatalAllocError("InitializeEnableStatesIfNecessary");
    int n = s->unknowns > 0 ? s->unknowns : 0;
    // At least one element, so zero unknowns still allocates.
    e->flags = static_cast<int*>(malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
    if (!e->flags) {
        free(e);
        FatalAllocError("InitializeEnableStatesIfNecessary");
    }
    for (int i = 0; i < n; ++i) e->flags[i] = 1;
    (*s->registrySlots)[Slot()] = e;
    InstallAtEndData(Release, e);
    return e;
}

int EnableState(const double* stateValue, const unsigned int* flag)
{
    EnableStates* e = InitializeEnableStatesIfNecessary();
    if (!e || *flag > 1) return 0;
    int index = GetStateIndex(stateValue);
    if (index < 0) {
        FPrintMessage(stderr, "\nEnableState error: variable not found in Y array.\n");
        return 0;
    }
    int value = static_cast<int>(*flag);
    // The count moves only on a real transition, so repeating a call counts once.
    if (e->flags[index] == 1 && value == 0) ++e->disabledCount;
    if (e->flags[index] == 0 && value == 1) --e->disabledCount;
    e->flags[index] = value;
    return 1;
}

// An index outside the state vector names no state, and no state there is disabled.
int IsStateEnabled(const int* index)
{
    EnableStates* e = InitializeEnableStatesIfNecessary();
    ZYRSystem* s = GetCurrentSystem();
    if (!e || !s || *index < 0 || *index >= s->unknowns) return 1;
    return e->flags[*index];
}

void ApplyEnableStates(double* values, int n)
{
    EnableStates* e = InitializeEnableStatesIfNecessary();
    if (!e || e->disabledCount == 0) return;
    ZYRSystem* s = GetCurrentSystem();
    // Only the first unknowns values are touched.
    if (n > s->unknowns) n = s->unknowns;
    for (int i = 0; i < n; ++i) values[i] = ApplyEnableFlag(values[i], e->flags[i]);
}

// A disabled state's derivative becomes a zero of its sign; multiplying by the flag 0 would turn
// an inf or NaN derivative into NaN.
double ApplyEnableFlag(double value, int flag) { return flag == 0 ? std::copysign(0.0, value) : value; }

}  // extern "C"
