#include "properties/two_phase/tpf_system.h"

#include <cstdlib>
#include <cstring>

#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_fluid.h"
#include "properties/two_phase/tpf_init.h"
#include "properties/two_phase/tpf_sigma.h"
#include "properties/two_phase/tpf_transport.h"
#include "core/at_end.h"
#include "core/messages.h"
#include "core/registry.h"
#include "core/zyr_system.h"

namespace {

int g_slot = -1;  // registry slot of "TPF_system", looked up once per process

TPF_system* SlotRecord(ZYRSystem* system)
{
    if (g_slot <= 0 || !system || !system->registrySlots) return nullptr;
    return static_cast<TPF_system*>((*system->registrySlots)[g_slot]);
}

template <class T>
void FreeAll(T** slots, int count)
{
    for (int i = 0; i < count; ++i) {
        std::free(slots[i]);
        slots[i] = nullptr;
    }
}

}  // namespace

extern "C" {

void tpfuserflag_(int* flag, int*) { *flag = 1; }

TPF_system* InitGlobalTPF_SYSTEM(void)
{
    ZYRSystem* system = GetCurrentSystem();
    if (g_slot < 0) g_slot = ZyrGetPropertyIndex("TPF_system");
    if (TPF_system* existing = SlotRecord(system)) return existing;
    if (!system || !system->registrySlots || g_slot <= 0) {
        // The record lives in a system's registry and goes with it at the end of the run;
        // without one it could be neither found again nor released.
        FPrintMessage(stderr,
                      "\nThe two-phase fluid library is used without a current system (InitGlobalTPF_SYSTEM)\n");
        ExitSimulation(1);
    }
    auto* sys = static_cast<TPF_system*>(std::calloc(1, sizeof(TPF_system)));
    if (!sys) FatalAllocError("InitGlobalTPF_SYSTEM");
    // The validity-domain check runs from creation: with it off, a state past the fluid's limits
    // (a density above rho_max, say) came back with NaN values and status 0.
    sys->checks_off = 0;
    sys->fpdef_count = 1;
    sys->current_component = -1;
    (*system->registrySlots)[g_slot] = sys;
    InstallAtEndData(FreeGlobalTPF_SYSTEM, sys);
    return sys;
}

void FreeGlobalTPF_SYSTEM(int, void* record)
{
    auto* sys = static_cast<TPF_system*>(record);
    if (!sys) return;
    sys->current_component = -1;
    std::free(sys->components);
    sys->components = nullptr;
    std::free(sys->fpdefs);
    sys->fpdefs = nullptr;
    FreeAll(sys->cp0_cache, TPF_CP0_ROWS);
    tpf_transport_release(sys);
    // The transport caches, the enhancement, MBWR, Helmholtz, ECS and departure caches hold
    // nothing until their models are built; the sigma slots hold own copies when filled.
    for (auto*& s : sys->sigma_cache) {
        tpf_sigma_coef_free(s);
        s = nullptr;
    }
    for (int i = 0; i < sys->fluid_count; ++i) {
        tpf_fluid_clear(sys->fluids[i]);
        std::free(sys->fluids[i]);
    }
    std::free(sys->fluids);
    sys->fluids = nullptr;
    sys->fluid_count = 0;
    FreeAll(sys->pr_cache, TPF_PR_ROWS);
    FreeAll(sys->mbwr_cache, TPF_MBWR_ROWS);
    FreeAll(sys->helm_cache, TPF_HELM_ROWS);
    FreeAll(sys->ecs_cache, TPF_ECS_ROWS);
    FreeAll(sys->departure_cache, TPF_DEPARTURE_ROWS);
    // The slot is cleared: a later call in the same system would find the freed record (use after free).
    ZYRSystem* system = GetCurrentSystem();
    if (SlotRecord(system) == sys) (*system->registrySlots)[g_slot] = nullptr;
    std::free(sys);
}

tpf_fluid* tpf_get_fluid_at(TPF_system* sys, int n, const char* entry)
{
    // Checked: an unchecked number read past the fluid array (a crash).
    if (!sys || n < 1 || n > sys->fluid_count || !sys->fluids[n - 1]) {
        FPrintMessage(stderr, "\nTwo-phase fluid number %d is not a loaded fluid (%d loaded) in %s\n", n,
                      sys ? sys->fluid_count : 0, entry);
        ExitSimulation(1);
    }
    return sys->fluids[n - 1];
}

tpf_fluid* tpf_get_fluid(TPF_system* sys, int n) { return tpf_get_fluid_at(sys, n, "tpf_get_fluid"); }

tpf_fpdef* tpfzyr_props_init_3_(tpf_fpdef** fpdefs, int* count, int* entry)
{
    if (!*fpdefs) {
        *fpdefs = static_cast<tpf_fpdef*>(std::malloc(2 * sizeof(tpf_fpdef)));
        if (!*fpdefs) FatalAllocError("tpfzyr_props_init_3_");
        *count = 1;
    } else {
        auto* grown =
            static_cast<tpf_fpdef*>(std::realloc(*fpdefs, static_cast<size_t>(*count + 2) * sizeof(tpf_fpdef)));
        if (!grown) FatalAllocError("tpfzyr_props_init_3_");
        *fpdefs = grown;
        ++*count;
    }
    *entry = *count;
    // A new entry starts cleared, so that no field is read before it is written.
    std::memset(*fpdefs + *count, 0, sizeof(tpf_fpdef));
    return *fpdefs + *count;
}

int tpf_load_fluid(int code, int eos, int n, const int* indices, const double* fractions, int label, int instance,
                   int* entry)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    tpf_fpdef* def = tpfzyr_props_init_3_(&sys->fpdefs, &sys->fpdef_count, entry);
    def->label = label;
    def->instance = instance;
    // The user hook gives the entry its flag as a registration does: left at 0, a component
    // that leaves the validity domain would report status 0, a failure passed as success.
    int flag = 0, number = *entry;
    tpfuserflag_(&flag, &number);
    def->user_flag = flag;
    tpf_fluid* fluid = tpf_fluid_new();
    // The object is stored before it is initialised, so that a run stopped inside the
    // initialisation still releases it. It takes the entry's number as its fluid number: entries
    // registered without a fluid leave empty slots, where a count of loads would hand callers that
    // take the entry number as the fluid number another fluid.
    auto* grown = static_cast<tpf_fluid**>(std::realloc(sys->fluids, static_cast<size_t>(number) * sizeof(tpf_fluid*)));
    if (!grown) {
        std::free(fluid);
        FatalAllocError("tpf_load_fluid");
    }
    sys->fluids = grown;
    for (int k = sys->fluid_count; k < number - 1; ++k) sys->fluids[k] = nullptr;
    sys->fluids[number - 1] = fluid;
    sys->fluid_count = number;
    return tpf_fluid_init(fluid, code, eos, n, indices, fractions);
}

tpf_fpdef* tpf_fpdef_at(TPF_system* sys, int n) { return sys->fpdefs + n; }

tpf_fpdef* tpf_fpdefs(void) { return InitGlobalTPF_SYSTEM()->fpdefs; }

int tpf_register_fpdef(int*, int* label, double* reg_b, double* reg_a, int* state)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    int n = 0;
    tpf_fpdef* def = tpfzyr_props_init_3_(&sys->fpdefs, &sys->fpdef_count, &n);
    def->volume = 0.0;
    def->reg_b = *reg_b;
    def->reg_a = *reg_a;
    def->has_state = *state - 1;
    def->label = *label;
    int flag = 0;
    tpfuserflag_(&flag, &n);
    def->user_flag = flag;
    for (int k = 1; k < n; ++k) {
        if (sys->fpdefs[k].label == *label) {
            FPrintMessage(stderr, "\nIndex of fluid already used by another fluid ");
            FPrintMessage(stderr, "\nproperty definition submodel ");
            return -1;
        }
    }
    return n;
}

int tpf_set_fpdef(int* n, double* reg_b, double* reg_a, int* state, int* option, int* mode)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    // An entry number outside the table would write outside it: refused with a message.
    if (!sys->fpdefs || *n < 1 || *n > sys->fpdef_count) {
        FPrintMessage(stderr, "\nTwo-phase fluid definition entry %d does not exist (tpf_set_fpdef)", *n);
        return 2;
    }
    tpf_fpdef* def = sys->fpdefs + *n;
    int label = -100;
    if (*mode == 0 || *mode == 2)
        label = def->label;
    else if (*mode == 1)
        label = def->label + 100;
    def->has_state = *state - 1;
    def->volume = 0.0;
    def->reg_b = *reg_b;
    def->option = *option;
    def->reg_a = *reg_a;
    def->label = label;
    int flag = 0;
    tpfuserflag_(&flag, n);
    def->user_flag = flag;
    for (int k = 1; k < *n; ++k) {
        if (sys->fpdefs[k].label == label) {
            FPrintMessage(stderr, "\nIndex of fluid %d already used by another fluid (TPF_FP01 instance %d)", label,
                          sys->fpdefs[k].instance);
            FPrintMessage(stderr, "\nproperty definition submodel !");
            return 2;
        }
    }
    return 0;
}

int tpf_set_fpdef_ext(int*, int* n, double* reg_b, double* reg_a, int* state, int* option, int* mode)
{
    return tpf_set_fpdef(n, reg_b, reg_a, state, option, mode);
}

void tpf_fpdef_get(int* n, double* rho_init, double* p_init, double* reg_a, int* has_state)
{
    const TPF_system* sys = InitGlobalTPF_SYSTEM();
    // An entry number outside the table would read outside it: no stored state, with a message.
    if (!sys->fpdefs || *n < 1 || *n > sys->fpdef_count) {
        FPrintMessage(stderr, "\nTwo-phase fluid definition entry %d does not exist (tpf_fpdef_get)", *n);
        *rho_init = *p_init = *reg_a = 0.0;
        *has_state = 0;
        return;
    }
    const tpf_fpdef* def = sys->fpdefs + *n;
    *rho_init = def->rho_init;
    *p_init = def->p_init;
    *reg_a = def->reg_a;
    *has_state = def->has_state;
}

}  // extern "C"
