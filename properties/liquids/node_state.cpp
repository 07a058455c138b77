/*
 * Keeps the table of thermal-hydraulic nodes in a registry slot of the current system and grows it
 * one record at a time. It also builds temporary node states in records the caller owns. Nodes()
 * and InitGlobalThhNodesIfNecessary share g_node_slot, which is looked up lazily and reset when
 * the table is freed; the table must exist before tfcreatethhnode is called. Growth reallocates
 * the array, so each creation re-aims the self-pointers of the existing records. thh_node_refresh
 * fills the property cache and its valid flags, and skips the work while the state keys match the
 * last refresh.
 */
#include "properties/liquids/node_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/transport.h"
#include "core/at_end.h"
#include "core/messages.h"
#include "core/registry.h"
#include "core/zyr_system.h"

namespace zyr::properties::liquids {
namespace {

// Slot of the table, -1 until the first lookup and again after the table is freed, so the next
// lookup asks the registry anew.
int g_node_slot = -1;

THH_Nodes* Nodes()
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->registrySlots) return nullptr;
    // A slot of 0 or less counts as not yet looked up.
    if (g_node_slot <= 0) g_node_slot = ZyrGetPropertyIndex("THH_Nodes");
    // May return null when the slot is still empty; this never creates the table.
    return static_cast<THH_Nodes*>((*s->registrySlots)[g_node_slot]);
}

// Keys that thh_node_refresh compares with the current state; these sentinels make that comparison
// fail for an ordinary state, so the cache is recomputed.
void InvalidateKeys(thh_node* n)
{
    n->last_p = -1.0;
    n->last_T = -1000.0;
    n->last_xt = -1.0;
    n->last_xu = -1.0;
}

void ClearFlags(thh_node* n)
{
    // Every valid flag is cleared, so no value cached for an earlier state counts as current.
    for (int& v : n->valid) v = 0;
}

// Re-points the self-pointers of a node whose record moved.
void Repoint(thh_node* n)
{
    // A node without a fluid is handled as mode 1. Temporary kinds and mode 1 get both fraction
    // pointers re-aimed at their own fields, mode 2 only xu (its xt is the caller's variable), and
    // other modes keep their pointers.
    const int mode = n->fluid ? n->fluid->aeration_mode : 1;
    if (n->kind == THH_KIND_TEMPORARY || mode == 1) {
        n->xt = &n->xt_own;
        n->xu = &n->xu_own;
    } else if (mode == 2) {
        n->xu = &n->xu_own;
    }
}

void FillTemporary(thh_node* s, double* p, double* T, int index)
{
    // Zeroing leaves the name empty, the derivative pointers null and the cache and flags at 0;
    // the fields whose empty value is -1 are set afterwards.
    memset(s, 0, sizeof *s);
    // index must already be checked, because the fluid table is indexed here without a bound test.
    s->fluid = Registry()->fluids[index];
    s->fluid_index = index;
    s->kind = THH_KIND_TEMPORARY;
    s->isentropic_spline = -1;
    s->xu_init = -1;
    s->instance = -1;
    InvalidateKeys(s);
    s->p = p;
    s->T = T;
    // The start state is a copy of the given p and T at creation time.
    s->p0 = *p;
    s->T0 = *T;
    // As for a node, the mixture laws' floor of the pressure comes first: the liquid laws of the
    // state were evaluated at the pressure given (NaN at -inf) and their NaN reached the floor's
    // mixture through the terms of a phase that is absent there.
    if (s->fluid->cav_model != 0 && *p <= 0.0) PressureFloor(s);
}

}  // namespace

thh_node* NodeFromNumber(const double* number, const char* routine)
{
    THH_Nodes* t = Nodes();
    const double n = *number;
    // With no table the count is 0, so every number stops the run. Example: with 4 nodes, 3.0
    // passes, while 4.0, 2.5, -1 and NaN all stop it.
    const int count = t ? t->count : 0;
    // A node number outside the table (or not an integer) read outside it: checked, and the run stops.
    if (!(std::isfinite(n) && n == std::floor(n) && n >= 0.0 && n < count)) {
        FPrintMessage(stderr,
                      "\nError in %s: node number %g is not a node of the thermal-hydraulic node table (%d nodes).\n",
                      routine, n, count);
        ExitSimulation(1);
    }
    return &t->nodes[static_cast<int>(n)];
}

void StateInit(thh_node* s, double* p, double* T, int* index)
{
    int i = *index;
    // thh_check_fluid may resolve the index (for example -1 to the lowest fluid); the local copy
    // leaves the caller's variable untouched.
    thh_check_fluid(&i);
    FillTemporary(s, p, T, i);
    s->xt_own = s->fluid->xt_default;
    s->xt = &s->xt_own;
    s->xu = &s->xu_own;
    // The equilibrium value reads the fluid, T and xt, so it is computed only after these are in
    // place.
    s->xu_own = thh_node_xu_equilibrium(s);
}

void StateInitGas(thh_node* s, double* p, double* T, int* index, double* xt, double* xu)
{
    int i = *index;
    thh_check_fluid(&i);
    FillTemporary(s, p, T, i);
    // A null argument selects the record's own storage instead of a caller variable.
    if (xt) {
        s->xt = xt;
    } else {
        s->xt_own = s->fluid->xt_default;
        s->xt = &s->xt_own;
    }
    if (xu) {
        s->xu = xu;
    } else {
        s->xu = &s->xu_own;
        s->xu_own = thh_node_xu_equilibrium(s);
    }
}

}  // namespace zyr::properties::liquids

using namespace zyr::properties::liquids;

extern "C" {

int InitGlobalThhNodesIfNecessary(void)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->registrySlots) return -1;
    if (g_node_slot <= 0) g_node_slot = ZyrGetPropertyIndex("THH_Nodes");
    // The table is created only when the slot is empty, so repeated calls return the same slot and
    // keep the existing table.
    if (!(*s->registrySlots)[g_node_slot]) {
        auto* t = static_cast<THH_Nodes*>(calloc(1, sizeof(THH_Nodes)));
        if (!t) FatalAllocError("InitGlobalThhNodesIfNecessary");
        (*s->registrySlots)[g_node_slot] = t;
        // The table is freed through FreeGlobalThhNodes at the end of the run.
        InstallAtEndData(FreeGlobalThhNodes, t);
    }
    return g_node_slot;
}

void FreeGlobalThhNodes(int, void* record)
{
    auto* t = static_cast<THH_Nodes*>(record);
    if (!t) return;
    for (int i = 0; i < t->count; ++i) {
        thh_node* n = &t->nodes[i];
        // The release hook runs only for nodes that have user data and a fluid that supplies the
        // hook; it receives the node and the table's base address.
        if (n->user_data && n->fluid && n->fluid->user_fn_node[THH_NODE_RELEASE]) {
            auto release = reinterpret_cast<ThhUserFnNodeRelease>(
                reinterpret_cast<void (*)(void)>(n->fluid->user_fn_node[THH_NODE_RELEASE]));
            release(n, t->nodes);
        }
    }
    free(t->nodes);
    ZYRSystem* s = GetCurrentSystem();
    // The slot is cleared only while it still holds this record.
    if (s && s->registrySlots && g_node_slot > 0 && (*s->registrySlots)[g_node_slot] == record)
        (*s->registrySlots)[g_node_slot] = nullptr;
    free(t);
    g_node_slot = -1;
}

void tfcreatethhnode(thh_node** node, int* index)
{
    THH_Nodes* t = Nodes();
    if (!t) FatalAllocError("tfcreatethhnode");
    // Each call grows the array by exactly one record. realloc may move the records, so any
    // thh_node* taken before this call must be fetched again by number.
    auto* grown = static_cast<thh_node*>(realloc(t->nodes, static_cast<size_t>(t->count + 1) * sizeof(thh_node)));
    if (!grown) FatalAllocError("tfcreatethhnode");
    t->nodes = grown;
    // Re-aims the pointers that point into the moved records themselves.
    for (int i = 0; i < t->count; ++i) Repoint(&t->nodes[i]);
    thh_node* n = &t->nodes[t->count];
    memset(n, 0, sizeof *n);
    // fluid_index -1 marks a node that has no fluid yet; the caller binds one after creation.
    n->fluid_index = -1;
    n->isentropic_spline = -1;
    n->xu_init = -1;
    InvalidateKeys(n);
    *index = t->count;
    *node = n;
    t->count += 1;
}

thh_node* thh_node_get(int index)
{
    // The int is converted to a double so that it goes through the same range check as numbers
    // coming from callers.
    const double n = index;
    return NodeFromNumber(&n, "thh_node_get");
}

int thh_node_count(void)
{
    THH_Nodes* t = Nodes();
    return t ? t->count : 0;
}

void thh_nodes_refresh_fluids(void)
{
    THH_Nodes* t = Nodes();
    if (!t) return;
    for (int i = 0; i < t->count; ++i) {
        thh_node* n = &t->nodes[i];
        // Re-reads each fluid pointer from its index, for use after the fluid table has changed;
        // the index is passed by address to the lookup.
        n->fluid = thh_fluid_record(&n->fluid_index);
    }
}

void thh_state_init(thh_node* state, double* p, double* T, int* index) { StateInit(state, p, T, index); }

void thh_state_init_gas(thh_node* state, double* p, double* T, int* index, double* xt, double* xu)
{
    StateInitGas(state, p, T, index, xt, xu);
}

double thh_node_xu_equilibrium(thh_node* state)
{
    th_fluid* f = state->fluid;
    // A user hook takes precedence. With cav_model 1 all of the gas is undissolved (xu = xt).
    // Otherwise xu is the release fraction times xt, for example 0.4 × 0.01 = 0.004; cav_model 3
    // first updates the vapour pressures at the node's T.
    if (f->user_fn_node[THH_NODE_XU_EQUILIBRIUM]) return f->user_fn_node[THH_NODE_XU_EQUILIBRIUM](state);
    if (f->cav_model == 1) return *state->xt;
    if (f->cav_model == 3) thh_update_vapour_pressures(state->T, &state->fluid_index);
    return thh_gas_release_fraction(state) * *state->xt;
}

void thh_node_refresh(thh_node* n)
{
    th_fluid* f = n->fluid;
    // Fluids with a nonzero user_mode, and aeration modes outside 1 to 3, are never cached here.
    if (f->user_mode != 0) return;
    const int mode = f->aeration_mode;
    if (mode < 1 || mode > 3) return;
    // The mixture laws floor a pressure <= 0 to 0: the floor comes first, so that the cache holds
    // the values of the state it is stored for (the gas and vapour densities of a negative
    // pressure were NaN, kept as valid under p = 0).
    if (f->cav_model != 0 && *n->p <= 0.0) PressureFloor(n);
    // The keys compared depend on the mode: mode 1 compares p and T, mode 2 adds xt, and mode 3
    // adds xu.
    bool same = *n->p == n->last_p && *n->T == n->last_T;
    if (mode >= 2) same = same && *n->xt == n->last_xt;
    if (mode == 3) same = same && *n->xu == n->last_xu;
    if (same) return;
    ClearFlags(n);
    n->cache[THH_CACHE_LIQUID_DENSITY] = thh_liquid_density(n);
    // Each valid flag is set right after its value is stored.
    n->valid[THH_VALID_LIQUID_DENSITY] = 1;
    n->cache[THH_CACHE_GAS_DENSITY] = thh_gas_density(n);
    n->valid[THH_VALID_GAS_DENSITY] = 1;
    n->cache[THH_CACHE_VAPOUR_DENSITY] = thh_vapour_density(n);
    n->valid[THH_VALID_VAPOUR_DENSITY] = 1;
    n->cache[THH_CACHE_GAS_RELEASE] = thh_gas_release_fraction(n);
    n->valid[THH_VALID_GAS_RELEASE] = 1;
    n->cache[THH_CACHE_DENSITY] = thh_density(n);
    n->valid[THH_VALID_DENSITY] = 1;
    n->cache[THH_CACHE_ENTHALPY] = thh_enthalpy(n);
    n->valid[THH_VALID_ENTHALPY] = 1;
    // Only viscous nodes carry the viscosities.
    if (n->kind == THH_KIND_VISCOUS) {
        n->cache[THH_CACHE_VISCOSITY] = thh_viscosity(n);
        n->valid[THH_VALID_VISCOSITY] = 1;
        n->cache[THH_CACHE_KINEMATIC_VISCOSITY] = thh_kinematic_viscosity(n);
        n->valid[THH_VALID_KINEMATIC_VISCOSITY] = 1;
    }
    // The keys record the state just computed; xt and xu are stored only for the modes that
    // compare them.
    n->last_p = *n->p;
    n->last_T = *n->T;
    if (mode >= 2) n->last_xt = *n->xt;
    if (mode == 3) n->last_xu = *n->xu;
}

}  // extern "C"
