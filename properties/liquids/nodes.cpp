/*
 * Registers node pairs for submodels, updates them at each evaluation, creates simple nodes and
 * sets node temperatures from the fluid's temperature mode. Each registration appends a main node
 * and its twin at the next index. Update switches to the twin while the kernel perturbs states for
 * a Jacobian, so perturbed evaluations fill the twin's cache and leave the main node's cache as it
 * was. Node numbers arrive as doubles and pass through NodeFromNumber, which stops the run for a
 * number outside the table. Registration binds the caller's p, T and gas fractions, and Update and
 * tfnodesetptrs_ rebind them later.
 */
#include "properties/liquids/nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/splines.h"
#include "core/enable_states.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/run_services.h"
#include "core/zyr_system.h"

using namespace zyr::properties::liquids;

namespace {

// Signature of the node-update hook (slot 23 of user_fn_node).
typedef double (*ThhNodeUpdateHook)(double* p, double* T, int* index, double* in, double* out);

// Uses the same sentinel keys as the node table's own invalidation, so the next thh_node_refresh
// recomputes the cache.
void InvalidateKeys(thh_node* n)
{
    n->last_p = -1.0;
    n->last_T = -1000.0;
    n->last_xt = -1.0;
    n->last_xu = -1.0;
}

// EnableState takes the flag by address.
void SetStateEnabled(double* state, unsigned int flag) { EnableState(state, &flag); }

// Kinds 0 and 3 carry their own states and restart with a continuation run.
bool HasStates(int kind) { return kind == 0 || kind == THH_KIND_VISCOUS; }

// The node's fluid record again from its index (the fluid table may have grown).
void Reread(thh_node* n) { n->fluid = thh_fluid_record(&n->fluid_index); }

// The temperature of a mode other than 1 and 2 from the base temperature Tb; false for mode 1, 2
// or an unknown mode.
bool BaseTemperature(const th_fluid* f, double p, double Tb, double* T)
{
    // Example for mode 4: with Tb = 20 and dp = 10, T = 20 + 1.41e-6 - 1.98e-14.
    switch (f->thh_mode) {
    case 3:
    case 5: *T = Tb; return true;
    case 4: {
        const double dp = p - GasReferencePressure(f);
        *T = Tb + 1.41e-7 * dp - 1.98e-16 * dp * dp;
        return true;
    }
    default: return false;
    }
}

double Update(double* p, double* T, double* xt, double* xu, double* number, bool twin)
{
    // The main number is validated even when the twin is used; the twin is main + 1 because
    // registration creates the two nodes in a row.
    thh_node* main = NodeFromNumber(number, "tfnodeupdate_");
    int index = static_cast<int>(*number);
    // tfnodeupdatemain_ passes twin false and always stays on the main node.
    if (twin && isjacperturbation()) index += 1;
    const double used = index;
    // The second check stops the run if the twin's number lies beyond the table.
    thh_node* n = NodeFromNumber(&used, "tfnodeupdate_");
    n->p = p;
    n->T = T;
    // The fluid pointer is re-read because the fluid table may have changed since registration.
    Reread(n);
    th_fluid* f = n->fluid;
    if (isfirstcall() && !initnec() && HasStates(n->kind)) {
        // Continuation run: the node restarts from the state it is given.
        n->p0 = *p;
        n->T0 = *T;
        // The start state and spline are copied to the twin only when building the spline returns
        // 0 and the node being updated is the main node.
        if (tfcreate_isentropic_temp_node_(n) == 0 && n == main) {
            const double twinNumber = index + 1;
            if (twinNumber < thh_node_count()) {
                thh_node* t = NodeFromNumber(&twinNumber, "tfnodeupdate_");
                t->p0 = n->p0;
                t->T0 = n->T0;
                t->isentropic_spline = n->isentropic_spline;
            }
        }
    }
    const int mode = f->aeration_mode;
    // Modes 2 and 3 bind the caller's xt, and mode 3 also binds the caller's xu; mode 1 keeps the
    // record's own fractions.
    if (mode == 2 || mode == 3) n->xt = xt;
    if (mode == 3) {
        n->xu = xu;
        if (n->kind == 1) {
            // The vapour formed releases the gas dissolved in it: the liquid's dissolved share
            // xt - xu goes down by the vapour formed since the last update, (fv - fv_last) of the
            // liquid 1 - fv_last that held it. An update at an unchanged state releases nothing,
            // and steps into the band release what one step would. Vapour that condenses returns
            // as liquid without gas. An xu set to equilibrium has released nothing yet; a
            // perturbed update (the twin) measures from the main node and leaves its record.
            double last = main->flashed_vapour_fraction;
            // With xu_init 1, xu is reset to equilibrium at each update, and the release is
            // measured from no vapour.
            if (n->xu_init == 1) {
                *xu = thh_node_xu_equilibrium(n);
                last = 0.0;
            }
            if (f->cav_model == 3) thh_update_vapour_pressures(T, &n->fluid_index);
            // Below pvaph the vapour fraction is computed; at or above it, the fraction is 0.
            const double fv = *p < f->pvaph ? thh_vapour_fraction(n) : 0.0;
            // A continuation run starts from the final values of the run before, whose xu holds
            // the gas the vapour at that state has released: its first update releases nothing.
            if (isfirstcall() && !initnec() && n->xu_init != 1) last = fv;
            // Example: xt = 0.01, xu = 0.002, last = 0.1, fv = 0.2 gives xu = 0.002 + 0.008 × 0.1
            // / 0.9 ≈ 0.002889.
            if (*xu < *xt && fv > last) *xu = *xu + (*xt - *xu) * (fv - last) / (1.0 - last);
            // Only the main node records fv, so a perturbed twin update never moves the base of
            // the next release.
            if (n == main) main->flashed_vapour_fraction = fv;
        }
    }
    // The temperature mode sets T before the refresh, so the cache and its keys hold the
    // temperature that the mode produced.
    thh_node_set_temperature(n);
    thh_node_refresh(n);
    if (mode == 1 || mode == 2) {
        // In modes 1 and 2 the node's own xu follows the new state after the refresh.
        n->xu_own = thh_node_xu_equilibrium(n);
    } else if (mode == 3 && n->kind == 1 && n->xu_init == 1 && f->user_mode == 0) {
        *xu = thh_node_xu_equilibrium(n);
    }
    // Returns the number of the node actually used, as a double.
    return index;
}

// Messages of a mode query on an index without a fluid.
void NoFluid(const char* routine, int index)
{
    FPrintMessage(stderr, "Error in %s.\n", routine);
    FPrintMessage(stderr, "Impossible to retrieve thermal-hydraulic fluid # %d\n", index);
    FPrintMessage(stderr, "Please check your input value.\n");
}

}  // namespace

extern "C" {

void tfregisternode2(double* p, double* T, double* xt, double* xu, int* index, int kind, double* node, int* aeropt,
                     int* xuinit, int* status, const char* name, int instance)
{
    // A status of 2 from an earlier failure makes the call a no-op.
    if (*status == 2) return;
    InitGlobalThhNodesIfNecessary();
    thh_check_fluid(index);
    // The pressure and temperature checks run before any node is created, so a rejection leaves
    // the table unchanged.
    if (*p <= 0.0) {
        FPrintMessage(stderr, "\nInitial pressure must be greater than 0 [barA].\n");
        *status = 2;
        return;
    }
    if (*T <= -kT0) {
        FPrintMessage(stderr, "\nInitial temperature must be greater than %g [degC].\n", -kT0);
        *status = 2;
        return;
    }
    thh_node* created = nullptr;
    int mainIndex = -1, twinIndex = -1;
    tfcreatethhnode(&created, &mainIndex);
    // The second creation may move the first record, so both nodes are fetched again by number
    // below.
    tfcreatethhnode(&created, &twinIndex);
    *node = mainIndex;
    const double mainNumber = mainIndex, twinNumber = twinIndex;
    thh_node* m = NodeFromNumber(&mainNumber, "tfregisternode2");
    thh_node* t = NodeFromNumber(&twinNumber, "tfregisternode2");
    th_fluid* f = thh_fluid_record(index);
    // A null or empty name leaves the zeroed submodel field empty.
    const bool named = name && name[0];
    for (thh_node* n : {m, t}) {
        n->fluid_index = *index;
        n->fluid = f;
        n->p0 = *p;
        n->T0 = *T;
        n->p = p;
        n->T = T;
        n->kind = kind;
        if (named) {
            // Longer names are truncated so that the terminator fits.
            strncpy(n->submodel, name, THH_SUBMODEL_NAME_LENGTH - 1);
            n->submodel[THH_SUBMODEL_NAME_LENGTH - 1] = '\0';
        }
        n->instance = instance;
    }

    const int expected = *aeropt;
    const int fluidMode = f->aeration_mode;
    // -1 accepts any fluid mode, and a submodel built for mode 2 or 3 accepts a fluid in mode 1.
    // Otherwise the modes must match: for example, expected 1 with a fluid in mode 2 stops the
    // run.
    if (expected != -1 && !(expected > 1 && fluidMode == 1) && expected != fluidMode) {
        if (named)
            FPrintMessage(stderr,
                          "Your fluid properties settings were not properly propagated to submodel %s instance %d.\n "
                          "Please recompile your system.\n",
                          name, instance);
        else
            FPrintMessage(stderr,
                          "Your fluid properties settings were not properly propagated.\nPlease recompile your "
                          "system.\n");
        ExitSimulation(1);
    }

    switch (fluidMode) {
    case 1:
        m->xt_own = f->xt_default;
        m->xt = &m->xt_own;
        m->xu = &m->xu_own;
        m->xu_own = thh_node_xu_equilibrium(m);
        // The twin copies the main node's fractions into its own storage.
        t->xt_own = m->xt_own;
        t->xu_own = m->xu_own;
        t->xt = &t->xt_own;
        t->xu = &t->xu_own;
        break;
    case 2:
        // Comparisons with NaN are false, so a NaN xt is rejected as well.
        if (!(*xt >= 0.0 && *xt <= 1.0)) {
            FPrintMessage(stderr, "\nTotal gas mass fraction must be in range [0; 1e+6] mg/kg.\n");
            *status = 2;
            return;
        }
        m->xt = xt;
        m->xu = &m->xu_own;
        m->xu_own = thh_node_xu_equilibrium(m);
        t->xt = xt;
        t->xu = &t->xu_own;
        t->xu_own = m->xu_own;
        // Only kinds with states put xt under the error test.
        if (HasStates(kind)) ZyrRunSetErrorTestMode(xt, 1);
        break;
    case 3:
        if (!(*xt >= 0.0 && *xt <= 1.0)) {
            FPrintMessage(stderr, "\nTotal gas mass fraction must be in range [0; 1e+6] mg/kg.\n");
            *status = 2;
            return;
        }
        m->xt = xt;
        m->xu = xu;
        // xu is set or validated only when initialisation is needed; otherwise the given xu is
        // kept.
        if (initnec()) {
            if (*xuinit == 1) {
                *xu = thh_node_xu_equilibrium(m);
            } else if (*xuinit == 2) {
                if (!(*xu >= 0.0 && *xu <= 1.0)) {
                    FPrintMessage(stderr,
                                  "\nInitial undissolved gas mass fraction must be in range [0; 1e+6] mg/kg.\n");
                    *status = 2;
                    return;
                }
                if (*xu > *xt) {
                    FPrintMessage(stderr,
                                  "\nInitial undissolved gas mass fraction cannot be greater than total gas mass "
                                  "fraction.\n");
                    *status = 2;
                    return;
                }
            }
        }
        // Both nodes share the caller's xt and xu, and both keep the same xuinit.
        for (thh_node* n : {m, t}) {
            n->xu_init = *xuinit;
            n->xt = xt;
            n->xu = xu;
        }
        if (HasStates(kind)) {
            ZyrRunSetErrorTestMode(xt, 1);
            ZyrRunSetErrorTestMode(xu, 1);
        }
        break;
    default:
        FPrintMessage(stderr,
                      "tfregisternode2 has been called with an invalid value of aeropt\nthis should not happen.");
        FPrintMessage(stderr, "\nFatal error in submodel %s instance %d.\n", named ? name : "", instance);
        FPrintMessage(stderr, "Terminating the program.\n");
        ExitSimulation(1);
    }

    // The gas volume fraction is checked on the main node; std::max keeps an earlier error at 2.
    if ((expected == 2 || expected == 3) && thh_gas_volume_fraction_n(m) > 0.1) {
        FPrintMessage(stderr, "\nInitial total gas mass fraction is very high.\n");
        *status = std::max(*status, 1);
    }
    // Kind 1 always builds the start state; kinds with states build it only when initialisation is
    // needed.
    const bool start = kind == 1 || (HasStates(kind) && initnec());
    if (start) {
        *status = std::max(*status, tfcreate_isentropic_temp_node_(m));
        t->isentropic_spline = m->isentropic_spline;
    }
    const int mode = tfgetmode(index);
    // Mode 1 leaves T to the caller's equation as a state. Modes 2 to 5 take T from the mode, so
    // the state is disabled, and inittemp 1 first sets T to the ambient temperature. Any other
    // mode returns with status 2 before the refresh.
    if (mode == 1) {
        if (HasStates(kind)) SetStateEnabled(T, 1);
    } else if (mode < 1 || mode > 5) {
        *status = 2;
        return;
    } else {
        if (f->inittemp == 1) *T = f->amb_temp;
        if (HasStates(kind)) SetStateEnabled(T, 0);
    }
    if (start) {
        // The temperature mode is applied only at a start.
        thh_node_set_temperature(m);
        thh_node_set_temperature(t);
    }
    // Both caches are filled, so they are ready before the first update.
    thh_node_refresh(m);
    thh_node_refresh(t);
}

void tfregisternode_(double* p, double* T, double* xt, double* xu, int* index, int kind, double* node, int* aeropt,
                     int* xuinit, int* status)
{
    // Registers without a submodel name and with instance 0.
    tfregisternode2(p, T, xt, xu, index, kind, node, aeropt, xuinit, status, "", 0);
}

double tfnodeupdate_(double* p, double* T, double* xt, double* xu, double* node)
{
    return Update(p, T, xt, xu, node, true);
}

double tfnodeupdatemain_(double* p, double* T, double* xt, double* xu, double* node)
{
    return Update(p, T, xt, xu, node, false);
}

void tfnodecreate_(double* p, double* T, int* index)
{
    // Runs only on the first call; later calls create nothing.
    if (!isfirstcall()) return;
    InitGlobalThhNodesIfNecessary();
    thh_node* n = nullptr;
    int first = -1, second = -1;
    tfcreatethhnode(&n, &first);
    tfcreatethhnode(&n, &second);
    // The nodes are fetched again by number, because the second creation may have moved the first
    // record.
    thh_state_init(thh_node_get(first), p, T, index);
    thh_state_init(thh_node_get(second), p, T, index);
}

double tfnodeget_(double* p, double* T, int* index, double* in, double* out)
{
    thh_node* n = nullptr;
    // For an existing node only p is rebound, and its T pointer is kept; *out echoes the number.
    if (*in != -1.0) {
        n = NodeFromNumber(in, "tfnodeget_");
        n->p = p;
        Reread(n);
        *out = *in;
    } else {
        if (isfirstcall()) {
            InitGlobalThhNodesIfNecessary();
            int created = -1;
            tfcreatethhnode(&n, &created);
            *out = created;
            thh_state_init(n, p, T, index);
        } else {
            // Later calls reuse the number written to *out on the first call, so the caller must
            // keep that variable.
            n = NodeFromNumber(out, "tfnodeget_");
            n->p = p;
            n->T = T;
            // The fluid is rebound on every call, so a change of fluid index takes effect.
            n->fluid = CheckedFluid(index);
            n->fluid_index = *index;
        }
        if (n->kind == THH_KIND_TEMPORARY) n->xu_own = thh_node_xu_equilibrium(n);
    }
    thh_node_refresh(n);
    // Checks a local copy of the index, while the hook receives the caller's pointer.
    int i = *index;
    th_fluid* f = CheckedFluid(&i);
    if (f->user_fn_node[THH_NODE_UPDATE_HOOK]) {
        auto hook = reinterpret_cast<ThhNodeUpdateHook>(
            reinterpret_cast<void (*)(void)>(f->user_fn_node[THH_NODE_UPDATE_HOOK]));
        return hook(p, T, index, in, out);
    }
    return 0.0;
}

void tfnodesetptrs_(double* node, double* p, double* T, double* xt, double* xu, double* dpdt, double* dTdt,
                    double* dxtdt, double* dxudt)
{
    thh_node* n = NodeFromNumber(node, "tfnodesetptrs_");
    n->p = p;
    n->T = T;
    n->dpdt = dpdt;
    n->dTdt = dTdt;
    // The node's fluid must already be set. xt and xu and their rates are rebound only in the
    // modes that bind caller variables; in other modes the rate pointers stay as they were, null
    // after creation.
    const int mode = n->fluid->aeration_mode;
    if (mode == 2 || mode == 3) {
        n->xt = xt;
        n->dxtdt = dxtdt;
    }
    if (mode == 3) {
        n->xu = xu;
        n->dxudt = dxudt;
    }
    thh_node_refresh(n);
}

void tfresetnodes_(int* index)
{
    const int count = thh_node_count();
    th_fluid* f = CheckedFluid(index);
    // After the first call, temporary nodes of this fluid get their temperature re-initialised in
    // modes 2 and 4, whose temperature depends on the pressure.
    if (!isfirstcall() && (f->thh_mode == 2 || f->thh_mode == 4)) {
        for (int i = 0; i < count; ++i) {
            thh_node* n = thh_node_get(i);
            if (n->kind == THH_KIND_TEMPORARY && n->fluid_index == *index) thh_node_reinit_temperature(n);
        }
    }
    // The keys of every node are invalidated, whatever its fluid, so each node's next refresh
    // recomputes its cache.
    for (int i = 0; i < count; ++i) InvalidateKeys(thh_node_get(i));
}

void tfreinitnodetemps_(void)
{
    if (isfirstcall()) return;
    const int count = thh_node_count();
    for (int i = 0; i < count; ++i) {
        thh_node* n = thh_node_get(i);
        Reread(n);
        // Nodes without a fluid, and fluids in modes other than 2 and 4, are left unchanged.
        if (n->fluid && (n->fluid->thh_mode == 2 || n->fluid->thh_mode == 4)) thh_node_reinit_temperature(n);
    }
}

double tfxueqnode_(double* node) { return thh_node_xu_equilibrium(NodeFromNumber(node, "tfxueqnode_")); }

int tffluidindexnode_(double* node) { return NodeFromNumber(node, "tffluidindexnode_")->fluid_index; }

int tfenablestate_(double* state)
{
    const unsigned int on = 1;
    return EnableState(state, &on);
}

int tfdisablestate_(double* state)
{
    const unsigned int off = 0;
    return EnableState(state, &off);
}

void thh_node_set_temperature(thh_node* node)
{
    const th_fluid* f = node->fluid;
    // Mode 2 writes the isentropic temperature of the node's state.
    if (f->thh_mode == 2) {
        *node->T = thh_isentropic_temperature(node);
        return;
    }
    // In modes 1 and unknown modes, BaseTemperature returns false and T is left unchanged.
    const double Tb = f->inittemp == 1 ? f->amb_temp : node->T0;
    double T = 0.0;
    if (BaseTemperature(f, *node->p, Tb, &T)) *node->T = T;
}

void thh_init_temperature(double* p, double* T, double* p0, double* T0, int* index)
{
    th_fluid* f = CheckedFluid(index);
    if (f->thh_mode == 2) {
        // The fluid's isentropes through a start state with a specific heat that is not positive
        // are refused as on every road to cp (the spline read its quiet build's estimates).
        if (f->inittemp == 1) {
            // With inittemp 1, the isentrope starts from the gas reference pressure and the
            // ambient temperature instead of p0 and T0.
            double pr = GasReferencePressure(f), Ta = f->amb_temp;
            CheckIsentropeStart(*index, pr, Ta, nullptr, nullptr);
            *T = thh_isent_temp_lookup(p, &pr, &Ta, index);
        } else {
            CheckIsentropeStart(*index, *p0, *T0, nullptr, nullptr);
            *T = thh_isent_temp_lookup(p, p0, T0, index);
        }
        return;
    }
    const double Tb = f->inittemp == 1 ? f->amb_temp : *T0;
    double value = 0.0;
    if (BaseTemperature(f, *p, Tb, &value)) *T = value;
}

void thh_node_reinit_temperature(thh_node* node)
{
    // Uses the node's own start state and fluid index.
    thh_init_temperature(node->p, node->T, &node->p0, &node->T0, &node->fluid_index);
}

int tfgetmode(int* index)
{
    // A null fluid record means the index has no fluid.
    const th_fluid* f = thh_fluid_record(index);
    if (!f) {
        NoFluid("tfgetmode", *index);
        return -1;
    }
    return f->thh_mode;
}

int tfgetinittemp(int* index)
{
    const th_fluid* f = thh_fluid_record(index);
    if (!f) {
        NoFluid("tfgetinittemp", *index);
        return -1;
    }
    return f->inittemp;
}

double tfgetambt(int* index)
{
    const th_fluid* f = thh_fluid_record(index);
    if (!f) {
        NoFluid("tfgetambt", *index);
        return 20.0;
    }
    return f->amb_temp;
}

}  // extern "C"
