#include "core/activity.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/registry.h"
#include "core/run_flags.h"
#include "core/strings.h"
#include "core/zyr_system.h"

namespace {

constexpr int kGrowth = 10;
int g_slot = -1;

int Slot()
{
    if (g_slot < 0) g_slot = ZyrGetPropertyIndex("ACTIVITY");
    return g_slot;
}

ActivityList* List(bool create)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->registrySlots || Slot() <= 0) return nullptr;
    auto* list = static_cast<ActivityList*>((*s->registrySlots)[Slot()]);
    if (!list && create) {
        list = static_cast<ActivityList*>(calloc(1, sizeof(ActivityList)));
        if (!list) FatalAllocError("setactivity");
        (*s->registrySlots)[Slot()] = list;
    }
    return list;
}

// At the end of the run the entries, the list and its slot are released; the next run starts
// with an empty list. The list record goes too, and its slot is cleared: a record kept in the slot
// would leak when the system is deleted, which does not know it.
void Release(int, int)
{
    ZYRSystem* s = GetCurrentSystem();
    ActivityList* list = List(false);
    if (!list) return;
    for (int i = 0; i < list->count; ++i) {
        ActivityEntry& e = list->entries[i];
        free(e.key);
        free(e.submodel);
        free(e.category);
        free(e.variable);
    }
    free(list->entries);
    free(list);
    (*s->registrySlots)[Slot()] = nullptr;
}

int Register(ActivityList* list, int* handle, double* output, const double* value, const char* submodel, int instance,
             const char* category, const char* variable)
{
    if (list->count == list->capacity) {
        if (!list->entries) InstallAtEnd(Release, 0);
        int capacity = list->capacity + kGrowth;
        auto* grown =
            static_cast<ActivityEntry*>(realloc(list->entries, static_cast<size_t>(capacity) * sizeof(ActivityEntry)));
        if (!grown) FatalAllocError("setactivity");
        list->entries = grown;
        list->capacity = capacity;
    }
    // the key holds any instance number
    std::string key = std::string(submodel) + "_" + variable + "_" + std::to_string(instance);
    ActivityEntry& e = list->entries[list->count];
    e = ActivityEntry{};
    e.key = getCopyOfString(key.c_str());
    e.submodel = getCopyOfString(submodel);
    e.instance = instance;
    e.category = getCopyOfString(category);
    e.variable = getCopyOfString(variable);
    // The first interval starts from the value at registration: a previous value of 0 would
    // lose half of the first interval's activity (a wrong number).
    e.previousValue = value ? *value : 0.0;
    e.previousTime = GetEvalTime();
    e.output = output;
    if (isconrun()) {
        e.activity = output ? *output : 0.0;
    } else {
        e.activity = 0.0;
        if (output) *output = 0.0;
    }
    ++list->count;
    *handle = list->count;
    return *handle;
}

}  // namespace

extern "C" {

int setactivity(int* handle, double* output, const double* value, const char* submodel, const int* instance,
                const char* category, const char* variable)
{
    if (*handle == 0) {
        if (!submodel || !category || !variable) {
            FPrintMessage(stderr, "\nInvalid text string in setactivity.\n");
            ExitSimulation(1);
        }
        if (!instance || *instance <= 0) {
            FPrintMessage(stderr, "\nInvalid instance in setactivity.\n");
            ExitSimulation(1);
        }
        return Register(List(true), handle, output, value, submodel, *instance, category, variable);
    }
    ActivityList* list = List(false);
    if (!list || *handle < 0 || *handle > list->count) return *handle;  // not a handle of this run
    ActivityEntry& e = list->entries[*handle - 1];
    double c = *value, p = e.previousValue;
    double t = GetEvalTime();
    double dt = t - e.previousTime;
    const double a = std::fabs(p), b = std::fabs(c);
    double increment;
    // Opposite signs are told by the signs themselves: the product of two tiny values of
    // opposite sign underflows to -0 and would pass for the same sign.
    if (!((p < 0.0 && c > 0.0) || (p > 0.0 && c < 0.0))) {
        increment = dt * (a / 2.0 + b / 2.0);
    } else {
        // The exact integral of |x| for x linear from p to c through zero, (|p| p - |c| c) / (p - c)
        // times dt / 2, formed as (a^2 + b^2) / (a + b) with a = |p|, b = |c| from the ratios
        // a / (a + b) <= 1: the squares overflow to inf above about 1e154.
        // Where a + b overflows, the ratios come from the halves (the same ratios).
        double s = a + b, ra = a / s, rb = b / s;
        if (std::isinf(s)) {
            s = a * 0.5 + b * 0.5;
            ra = (a * 0.5) / s;
            rb = (b * 0.5) / s;
        }
        increment = (a * ra + b * rb) * (dt / 2.0);
    }
    e.activity += increment;
    e.previousValue = c;
    e.previousTime = t;
    if (e.output) *e.output = e.activity;
    return *handle;
}

int setactivity_(int* handle, double* output, const double* value, const int* instance, const char* submodel,
                 const char* category, const char* variable, int submodelLength, int categoryLength, int variableLength)
{
    auto field = [](const char* p, int n) {
        return p && n > 0 ? std::string(p, strnlen(p, static_cast<size_t>(n))) : std::string();
    };
    std::string s = field(submodel, submodelLength);
    std::string c = field(category, categoryLength);
    std::string v = field(variable, variableLength);
    return setactivity(handle, output, value, submodel ? s.c_str() : nullptr, instance, category ? c.c_str() : nullptr,
                       variable ? v.c_str() : nullptr);
}

int GetActivityCount(void)
{
    ActivityList* list = List(false);
    return list ? list->count : 0;
}

double GetActivity(const int* index)
{
    ActivityList* list = List(false);
    if (!list || *index < 0 || *index >= list->count) return 0.0;
    return list->entries[*index].activity;
}

void ResetActivities(void)
{
    ActivityList* list = List(false);
    if (!list) return;
    // The sums start again; each quantity keeps its last value and time, from which the first
    // interval after the reset starts (a previous value of 0 would lose half of that interval).
    for (int i = 0; i < list->count; ++i) list->entries[i].activity = 0.0;
}

void PrintActivityIndexList(void)
{
    ActivityList* list = List(false);
    FPrintMessage(stdout, "\n INDEX LIST\n");
    for (int i = 0; list && i < list->count; ++i) FPrintMessage(stdout, "%d: %s\n", i + 1, list->entries[i].key);
    fflush(stdout);
    fflush(stderr);
}

}  // extern "C"
