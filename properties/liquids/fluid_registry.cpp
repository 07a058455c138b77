/*
 * Keeps one registry record per simulation in the "THH_Fluid" slot of the system's property
 * registry. The record holds a growable table of fluid records indexed by fluid number, the lowest
 * and highest created index, a creation count, and the quiet and pvap_hold flags.
 * thCreateFluidProp grows the table, sets a record's defaults and publishes the table's new
 * address in a second slot. thh_define_fluid_from_data fills a record from a 71-value vector and
 * derives reference quantities while both flags are raised. Lookups pass through thh_check_fluid,
 * which stops the run on unknown indices and maps -1 to the lowest index. At-end hooks free both
 * records and reset the cached slot numbers so the next run looks them up again.
 */
#include "properties/liquids/fluid_registry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numerics/interpolation/nd_spline.h"
#include "properties/liquids/density.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/registry.h"
#include "core/zyr_system.h"

namespace zyr::properties::liquids {
namespace {

// Cached slot number of "THH_Fluid"; a value of 0 or less makes FluidSlot ask the property
// registry again on its next call.
int g_fluid_slot = -1;
// Cached slot number of "THH_RB_Props"; its release resets it to -1 so the next run looks it up
// again.
int g_rb_slot = -1;
// The fluid whose ambient temperature thh_default_amb_temp returns; reset at the end of each run.
int g_default_index = -1;

// Null when there is no current system or it has no slot array; every accessor below returns early
// on null instead of indexing.
void** Slots()
{
    ZYRSystem* s = GetCurrentSystem();
    return s && s->registrySlots ? *s->registrySlots : nullptr;
}

// The record of the registry slot "THH_RB_Props": the current address of the fluid table,
// published after every growth of the table.
struct THH_RB_Props {
    // Updated by InitGlobalRbThhPropsIfNecessary on each fluid creation, because the realloc in
    // thCreateFluidProp may move the table.
    th_fluid** table;
};

// The slot is cleared only while it still points at this record, so a newer record stored in the
// slot is left in place.
void FreeGlobalRbThhProps(int, void* record)
{
    void** slots = Slots();
    if (slots && g_rb_slot > 0 && slots[g_rb_slot] == record) slots[g_rb_slot] = nullptr;
    free(record);
    g_rb_slot = -1;
}

}  // namespace

// The lookup is lazy: while the registry answers 0 or less, each call retries.
int FluidSlot()
{
    if (g_fluid_slot <= 0) g_fluid_slot = ZyrGetPropertyIndex("THH_Fluid");
    return g_fluid_slot;
}

// The slot itself may still be null until InitGlobalThhPropsIfNecessary stores a record, so
// callers must handle a null result.
THH_Fluid* Registry()
{
    void** slots = Slots();
    if (!slots) return nullptr;
    return static_cast<THH_Fluid*>(slots[FluidSlot()]);
}

// Creates the record first when it is missing, so the result is null only when there is no slot
// array or the slot cannot be resolved.
THH_Fluid* EnsureRegistry()
{
    InitGlobalThhPropsIfNecessary();
    return Registry();
}

// Quiet and PvapHold read false when no registry exists; thh_define_fluid_from_data raises both
// while it evaluates the fluid's own laws during setup.
bool Quiet()
{
    THH_Fluid* r = Registry();
    return r && r->quiet;
}

bool PvapHold()
{
    THH_Fluid* r = Registry();
    return r && r->pvap_hold;
}

// thh_check_fluid stops the run on an undefined index and may rewrite *index from -1 to the lowest
// defined index, so the caller's variable changes; the table is then read with the resolved index.
th_fluid* CheckedFluid(int* index)
{
    thh_check_fluid(index);
    return Registry()->fluids[*index];
}

// A non-finite value is replaced by -1 so that it counts as negative; NaN therefore behaves like
// -1. The result is true only in DISCON_MODE_FREE when DisconMax reports branch -1.
bool PositivityFailed(double value, int* branch)
{
    double a = std::isfinite(value) ? value : -1.0;
    const double zero = 0.0;
    DisconMax(&a, &zero, branch);
    return GetDisconMode() == DISCON_MODE_FREE && *branch == -1;
}

// Writes the clamp into the node's own pressure variable. Example: p = -5 becomes 0, a step
// reduction is requested, and 0 is returned; p = 3 is returned unchanged.
double PressureFloor(thh_node* node)
{
    if (*node->p <= 0.0) {
        *node->p = 0.0;
        RequestStepReduction();
    }
    return *node->p;
}

// A law text, rate expression or vapour-pressure law that cannot be evaluated (or gives no finite
// value) stops the run here instead of passing 0 or NaN on as a property.
void LawEvaluationFailed(const thh_node* node, const char* law, double T)
{
    // A node with a non-empty submodel name is reported by submodel and instance, any other by
    // fluid index.
    if (node->submodel[0])
        FPrintMessage(stderr, "\nError in submodel %s instance %d evaluating the %s law at %g [degC].\n",
                      node->submodel, node->instance, law, T);
    else
        FPrintMessage(stderr, "\nError in Thermal-Hydraulic Fluid %d evaluating the %s law at %g [degC].\n",
                      node->fluid_index, law, T);
    ExitSimulation(1);
}

}  // namespace zyr::properties::liquids

using namespace zyr::properties::liquids;

extern "C" {

// The record is zeroed by calloc and registered once per system with FreeGlobalThhProps as its
// at-end release. The slot number is returned even when no record could be made because there is
// no slot array or the slot is 0 or less.
int InitGlobalThhPropsIfNecessary(void)
{
    const int slot = FluidSlot();
    void** slots = Slots();
    if (!slots || slot <= 0) return slot;
    if (!slots[slot]) {
        auto* r = static_cast<THH_Fluid*>(calloc(1, sizeof(THH_Fluid)));
        if (!r) FatalAllocError("InitGlobalThhPropsIfNecessary");
        // -1 marks an empty table and an unset lowest index; thCreateFluidProp and thh_check_fluid
        // both test for it.
        r->highest_index = -1;
        r->lowest_index = -1;
        slots[slot] = r;
        InstallAtEndData(FreeGlobalThhProps, r);
    }
    return slot;
}

// Works in two passes. First it calls the release hook of each defined fluid that has release
// data. Then it frees the texts and the record of every non-null entry, followed by the table and
// the registry. A hook gets a copy of its index and the whole table, so it can handle several
// consecutive records.
void FreeGlobalThhProps(int, void* record)
{
    auto* r = static_cast<THH_Fluid*>(record);
    if (r && r->fluids) {
        for (int i = 0; i <= r->highest_index; ++i) {
            th_fluid* f = r->fluids[i];
            if (f && f->defined == 1 && f->release_data && f->release_fn) {
                int k = i;
                // Example: with highest_index 4, a hook called at i = 2 that writes 5 gives i =
                // max(2, min(5, 4)) = 4, which ends the loop; a hook that writes 0 leaves i at 2.
                f->release_fn(&k, r->fluids);
                // Continue from what the hook wrote, never backwards and never past the table.
                i = std::max(i, std::min(k, r->highest_index));
            }
        }
        // Entries between created indices stay null from the growth in thCreateFluidProp and are
        // skipped here.
        for (int i = 0; i <= r->highest_index; ++i) {
            th_fluid* f = r->fluids[i];
            if (!f) continue;
            free(f->visc_text);
            free(f->cond_text);
            free(f->pvaph2T);
            free(f->pvapl2T);
            free(f->aer_text);
            free(f->diss_text);
            free(f);
        }
        free(r->fluids);
    }
    void** slots = Slots();
    if (slots && g_fluid_slot > 0 && slots[g_fluid_slot] == record) slots[g_fluid_slot] = nullptr;
    free(r);
    g_fluid_slot = -1;
    // The default index was resolved against this run's fluids: the next run in the process
    // resolves it again instead of reading a fluid it may not define.
    g_default_index = -1;
}

// The record is created and registered for release on first use; after that every call only
// overwrites the stored table address, so a call after each growth keeps it current.
int InitGlobalRbThhPropsIfNecessary(th_fluid** table)
{
    if (g_rb_slot <= 0) g_rb_slot = ZyrGetPropertyIndex("THH_RB_Props");
    void** slots = Slots();
    if (!slots || g_rb_slot <= 0) return g_rb_slot;
    auto* rb = static_cast<THH_RB_Props*>(slots[g_rb_slot]);
    if (!rb) {
        rb = static_cast<THH_RB_Props*>(calloc(1, sizeof(THH_RB_Props)));
        if (!rb) FatalAllocError("InitGlobalRbThhPropsIfNecessary");
        slots[g_rb_slot] = rb;
        InstallAtEndData(FreeGlobalRbThhProps, rb);
    }
    rb->table = table;
    return g_rb_slot;
}

// Grows the table to index + 1 entries when needed and reuses or allocates the record. It then
// resets the record's defaults. The table is returned because realloc may move it, so callers must
// not keep an older table pointer.
th_fluid** thCreateFluidProp(int index)
{
    THH_Fluid* r = EnsureRegistry();
    if (!r) FatalAllocError("thCreateFluidProp");
    // A negative index would write before the fluid table: refused.
    if (index < 0) {
        FPrintMessage(stderr, "\nInvalid index of fluid (%d): fluid indices must not be negative.\n", index);
        ExitSimulation(1);
    }
    // The table holds index + 1 records, a count that int cannot hold for the largest index.
    if (index == INT_MAX) {
        FPrintMessage(stderr, "\nInvalid index of fluid (%d): the index is too large.\n", index);
        ExitSimulation(1);
    }
    // Example: with highest_index 2 and index 5, the table is reallocated to 6 pointers, entries 3
    // to 5 are set to null and highest_index becomes 5.
    if (index > r->highest_index) {
        auto* grown =
            static_cast<th_fluid**>(realloc(r->fluids, (static_cast<size_t>(index) + 1) * sizeof(th_fluid*)));
        if (!grown) FatalAllocError("thCreateFluidProp");
        for (int i = r->highest_index + 1; i <= index; ++i) grown[i] = nullptr;
        r->fluids = grown;
        r->highest_index = index;
    } else if (r->fluids[index] && r->fluids[index]->defined) {
        FPrintMessage(stderr, "\nThe same index of fluid (%d) is defined in several TFFDx submodels", index);
        FPrintMessage(stderr, "\nThis should not happen.\n");
        ExitSimulation(1);
    }
    th_fluid* f = r->fluids[index];
    if (!f) {
        f = static_cast<th_fluid*>(calloc(1, sizeof(th_fluid)));
        if (!f) FatalAllocError("thCreateFluidProp");
        r->fluids[index] = f;
    }
    // Each successful creation counts once; a repeated definition has already stopped the run
    // above.
    r->fluid_count += 1;
    f->defined = 1;
    // These defaults are applied on every creation. The -1 handles mark laws and splines that are
    // not yet set.
    f->psat = 250000000.0;
    f->solubility_mode = 1;
    f->dyn_mode = 1;
    f->thh_mode = 1;
    f->density_law = 0;
    f->aeration_mode = 1;
    f->visc_handle = -1;
    f->cond_handle = -1;
    f->gamma_spline = -1;
    f->isent_temp_spline = -1;
    f->aer_handle = -1;
    f->diss_handle = -1;
    // No vapour-pressure law yet: handle 0 would evaluate whatever object holds it.
    f->pvaph_handle = -1;
    f->pvapl_handle = -1;
    // lowest_index is the smallest created index and is what -1 resolves to in thh_check_fluid.
    if (r->lowest_index == -1 || index < r->lowest_index) r->lowest_index = index;
    // The table is republished because the realloc above may have moved it.
    InitGlobalRbThhPropsIfNecessary(r->fluids);
    return r->fluids;
}

th_fluid** thh_create_user_fluid(int index)
{
    th_fluid** table = thCreateFluidProp(index);
    table[index]->user_mode = 1;
    return table;
}

// Unlike thh_check_fluid, this neither stops the run nor creates the registry; -1 yields null
// rather than the lowest fluid.
th_fluid* thh_fluid_record(int* index)
{
    THH_Fluid* r = Registry();
    if (!r || !r->fluids || *index < 0 || *index > r->highest_index) return nullptr;
    return r->fluids[*index];
}

// An empty table always stops the run. -1 is resolved in the caller's variable to lowest_index.
// Any other index must lie within the table and point to a defined record.
void thh_check_fluid(int* index)
{
    THH_Fluid* r = EnsureRegistry();
    if (!r || r->highest_index == -1) {
        FPrintMessage(stderr, "\nThermoFluid Data not set, TH FLUID submodel");
        FPrintMessage(stderr, "\nTFFDx should be included in your circuit.\n");
        ExitSimulation(1);
    }
    if (*index == -1) {
        *index = r->lowest_index;
        return;
    }
    if (*index >= 0 && *index <= r->highest_index && r->fluids[*index] && r->fluids[*index]->defined) return;
    FPrintMessage(stderr, "\nThermoFluid %d not set. You should define", *index);
    FPrintMessage(stderr, "\nthis fluid in a TH FLUID submodel TFFDx.\n");
    ExitSimulation(1);
}

// Once a table exists, any negative index reports 1, matching how -1 resolves to the lowest fluid;
// an index above highest_index reports 0.
int thh_fluid_is_defined(int* index)
{
    THH_Fluid* r = EnsureRegistry();
    if (!r || !r->fluids || *index > r->highest_index) return 0;
    if (*index < 0) return 1;
    return r->fluids[*index] && r->fluids[*index]->defined ? 1 : 0;
}

// Returns 0 before the slot was ever looked up, without creating the registry.
int thh_fluid_count(void)
{
    if (g_fluid_slot <= 0) return 0;
    THH_Fluid* r = Registry();
    return r ? r->fluid_count : 0;
}

// The old buffer is reused when its current string is at least as long as text; memmove handles
// text that lies inside that buffer. Example: a field holding "abcdef" given "xyz" is overwritten
// in place. On allocation failure the field is left unchanged and -1 is returned.
int thh_store_text(char** field, const char* text)
{
    if (text == *field) return 0;  // the field already holds this very text
    const size_t n = strlen(text);
    if (*field && strlen(*field) >= n) {
        memmove(*field, text, n + 1);
        return 0;
    }
    char* copy = static_cast<char*>(malloc(n + 1));
    if (!copy) return -1;
    memcpy(copy, text, n + 1);
    free(*field);
    *field = copy;
    return 0;
}

// The first call resolves -1 to the lowest index and keeps it in g_default_index, so later calls
// reuse that fluid until the run ends.
double thh_default_amb_temp(void)
{
    thh_check_fluid(&g_default_index);
    return Registry()->fluids[g_default_index]->amb_temp;
}

double thh_default_xt(int* index) { return CheckedFluid(index)->xt_default; }

int thh_get_aeration_mode(int* index) { return CheckedFluid(index)->aeration_mode; }

// Reads the node's fluid directly, with no index check.
double thh_enthalpy_offset(thh_node* node) { return node->fluid->h_offset; }

// Entry point that takes the node as a number; NodeFromNumber resolves it and is passed this
// routine's name.
double tfenthalpyoffsetnode_(double* node)
{
    return thh_enthalpy_offset(NodeFromNumber(node, "tfenthalpyoffsetnode_"));
}

// The spline takes (p, p0, T0) in that order; its temperature is passed with the inputs to
// CheckedFluidIsentrope for the value returned.
double thh_isent_temp_lookup(double* p, double* p0, double* T0, int* index)
{
    th_fluid* f = CheckedFluid(index);
    double x[3] = {*p, *p0, *T0};
    double T = 0.0;
    // A failed lookup (no spline) stops the run rather than returning an unset temperature.
    if (spleval(&f->isent_temp_spline, x, &T) != 1) {
        FPrintMessage(stderr, "\nNo isentropic temperature spline for Thermal-Hydraulic Fluid %d.\n", *index);
        ExitSimulation(1);
    }
    return CheckedFluidIsentrope(*index, *p, *p0, *T0, T);
}

// Looks up the node's current pressure and temperature in the fluid's specific-heat-ratio spline.
double thh_gamma_lookup(thh_node* node)
{
    double x[2] = {*node->p, *node->T};
    double g = 0.0;
    // A failed lookup (no spline) stops the run rather than returning an unset ratio.
    if (spleval(&node->fluid->gamma_spline, x, &g) != 1) {
        FPrintMessage(stderr, "\nNo specific-heat-ratio spline for Thermal-Hydraulic Fluid %d.\n", node->fluid_index);
        ExitSimulation(1);
    }
    return g;
}

// data[1] selects the layout. With 200, all liquid entries and derived liquid quantities are
// skipped. With 20 or 2, they are read. Any other value stops the run. The gas and vapour entries
// 59 to 70 are always read. The fluid is created first, so an index that is already defined stops
// the run.
void thh_define_fluid_from_data(const double data[71], const char* name, int index, int cav_model)
{
    th_fluid** table = thCreateFluidProp(index);
    th_fluid* f = table[index];
    if (name) {
        // strncpy leaves a long name unterminated; the next line terminates it, so name must hold
        // THH_NAME_LENGTH + 1 characters.
        strncpy(f->name, name, THH_NAME_LENGTH);
        f->name[THH_NAME_LENGTH] = '\0';
    }
    f->cav_model = cav_model;
    f->amb_temp = data[0];
    f->data_code = data[1];
    const bool liquid = f->data_code != 200.0;
    if (liquid) {
        if (f->data_code != 20.0 && f->data_code != 2.0) {
            FPrintMessage(stderr, "\nThe file parameter in submodel TFFDx instance %d", index);
            FPrintMessage(stderr, "\nis not a fluid characteristic file.\n");
            ExitSimulation(1);
        }
        // One reference pressure and temperature serve the volume polynomial, cp and the entropy
        // polynomial.
        f->s_poly_ref_p = f->cp_ref_p = f->poly_ref_p = data[2];
        f->s_poly_ref_T = f->cp_ref_T = f->poly_ref_T = data[3];
        f->v_ref = data[4];
        f->mu_ref = data[5];
        f->cp_ref = data[6];
        f->lambda_ref = data[7];
        f->p_min = data[8];
        f->p_max = data[9];
        f->T_min = data[10];
        f->T_max = data[11];
        for (int k = 0; k < 5; ++k) f->v_coef[k] = data[12 + k] * f->v_ref;
        // The data order differs from the coefficient arrays: viscosity coefficients 2, 3 and 0
        // come from entries 17 to 19 and coefficient 1 from entry 32, and cp coefficients 3 and 2
        // come from entries 22 and 23.
        f->mu_coef[2] = data[17];
        f->mu_coef[3] = data[18];
        f->mu_coef[0] = data[19];
        f->cp_coef[0] = data[20] * f->cp_ref;
        f->cp_coef[1] = data[21] * f->cp_ref;
        f->cp_coef[3] = data[22] * f->cp_ref;
        f->cp_coef[2] = data[23] * f->cp_ref;
        f->lambda_coef[0] = data[24] * f->lambda_ref;
        f->lambda_coef[1] = data[25] * f->lambda_ref;
        for (int k = 0; k < 6; ++k) f->v_coef[5 + k] = data[26 + k] * f->v_ref;
        f->mu_coef[1] = data[32];
        for (int k = 0; k < 11; ++k) f->mu_coef[4 + k] = data[33 + k];
        for (int k = 0; k < 9; ++k) f->lambda_coef[2 + k] = data[44 + k] * f->lambda_ref;
        for (int k = 0; k < 6; ++k) f->cp_coef[4 + k] = data[53 + k] * f->cp_ref;
    }
    // Entry 59 is scaled by 0.01: a value of 5 gives gas_content 0.05.
    f->gas_content = 0.01 * data[59];
    f->gas_n = data[60];
    // The inverse is precomputed because the density laws raise pressure ratios to the power 1 /
    // n.
    f->gas_n_inv = 1.0 / data[60];
    f->gas_viscosity = data[61];
    f->pvaph = data[62];
    f->pvapl = data[63];
    f->vap_viscosity = data[64];
    f->vap_molar_mass = data[65];
    f->gas_density_n = data[66];
    f->gas_cp = data[67];
    f->vap_cp = data[68];
    f->gas_lambda = data[69];
    f->vap_lambda = data[70];
    // Formed from pvaph as set from entry 62; thh_set_pvap_laws_ forms it again from the pvaph of
    // its law at 0 degC.
    f->vap_density_n = f->pvaph * f->vap_molar_mass * 0.001 / kRT0;

    THH_Fluid* r = Registry();
    if (liquid) {
        // The enthalpy coefficients are built from the cp and scaled volume coefficients around
        // the reference temperature in absolute units, T0 = poly_ref_T + kT0.
        const double T0 = f->poly_ref_T + kT0;
        const double* v = f->v_coef;
        double* h = f->h_coef;
        h[0] = f->cp_ref;
        h[1] = f->cp_coef[0] / 2.0;
        h[2] = f->cp_coef[1] / 3.0;
        h[3] = f->v_ref - v[0] * T0;
        h[4] = -2.0 * T0 * v[1];
        h[5] = (v[2] - v[3] * T0) / 2.0;
        h[6] = -T0 * v[7];
        h[7] = -v[7] / 2.0;
        h[8] = -v[1];
        h[9] = (v[4] - v[5] * T0) / 3.0;
        h[10] = -2.0 * T0 * v[6] / 3.0;
        h[11] = -v[6] / 3.0;
        h[12] = (v[8] - v[9] * T0) / 4.0;
        h[13] = -T0 * v[10] / 2.0;
        h[14] = -v[10] / 4.0;

        // quiet makes thh_check_limits and thh_report return at once, and pvap_hold makes
        // thh_update_vapour_pressures return at once. Density can therefore be evaluated before
        // the vapour-pressure laws exist, with no limit messages.
        r->quiet = 1;
        r->pvap_hold = 1;
        f->setup_flag = 1;
        // The reference state is kPatm and 0 degC. thh_state_init receives pointers to these
        // locals, so the state is used only within this block.
        double p = kPatm, T = 0.0;
        int i = index;
        thh_node s;
        thh_state_init(&s, &p, &T, &i);
        // Under cavitation model 1 thh_density is called only for its effects. Otherwise
        // xt_default is the gas mass fraction matching gas_content. Example: c = 0.01, rho_g =
        // 1.2, rho_l = 850 give 0.012 / (0.99 × 850 + 0.012) ≈ 1.43e-5.
        if (cav_model == 1) {
            thh_density(&s);
        } else {
            f->liq_density_n = thh_liquid_density(&s);
            f->xt_default = f->gas_density_n * f->gas_content /
                            ((1.0 - f->gas_content) * f->liq_density_n + f->gas_density_n * f->gas_content);
        }
    }
    // Both flags are cleared on every path, including data code 200 where they were never raised,
    // before the nodes are refreshed.
    r->quiet = 0;
    r->pvap_hold = 0;
    f->setup_flag = 0;
    thh_nodes_refresh_fluids();
}

// Temperature is first clamped in the caller's variable. Each limit warns once per fluid through
// its warned flag, and at most one pressure and one temperature message is printed per call. When
// the discontinuity mode is not 0, nothing is printed and no flag is set, so every later crossing
// still returns 1 and flags a discontinuity.
int thh_check_limits(thh_node* node)
{
    if (Quiet()) return 0;
    th_fluid* f = node->fluid;
    if (*node->T < -273.15) *node->T = -273.15;
    const double p = *node->p, T = *node->T;
    const bool c[4] = {!f->warned[0] && p < f->p_min, !f->warned[1] && p > f->p_max, !f->warned[2] && T < f->T_min,
                       !f->warned[3] && T > f->T_max};
    const bool any = c[0] || c[1] || c[2] || c[3];
    if (!any) return 0;
    if (GetDisconMode() == 0) {
        char text[512];
        auto warn = [&](int k, const char* format, double limit) {
            snprintf(text, sizeof text, format, limit, GetEvalTime());
            f->warned[k] = 1;
            thh_warning(node, text);
            FPrintMessage(stderr, "This warning will not be displayed again.\n");
        };
        if (c[0])
            warn(0, "\nMinimum pressure (%g [barA]) has been reached (at time t = %g s).\n", f->p_min / kBar);
        else if (c[1])
            warn(1, "\nMaximum pressure (%g [barA]) has been reached (at time t = %g s).\n", f->p_max / kBar);
        if (c[2])
            warn(2, "\nMinimum temperature (%g [degC]) has been reached (at time t = %g s).\n", f->T_min);
        else if (c[3])
            warn(3, "\nMaximum temperature (%g [degC]) has been reached (at time t = %g s).\n", f->T_max);
    }
    const int one = 1;
    FlagDiscon(&one);
    return 1;
}

// Builds a temporary state on the caller's variables, so the -273.15 clamp is written into the
// caller's T.
int tfchecklimitspti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_check_limits(&s);
}

// Copies the four warned flags; thh_limit_flags_raised compares a copy taken earlier with the
// current flags.
void thh_get_limit_flags(int* index, int out[4])
{
    th_fluid* f = CheckedFluid(index);
    for (int k = 0; k < 4; ++k) out[k] = f->warned[k];
}

// Compares counts of raised flags. Example: given {0,0,0,0} with current flags {1,0,0,0} gives 1;
// equal counts give 0.
int thh_limit_flags_raised(int* index, const int given[4])
{
    th_fluid* f = CheckedFluid(index);
    int now = 0, before = 0;
    for (int k = 0; k < 4; ++k) {
        now += f->warned[k];
        before += given[k];
    }
    return now > before ? 1 : 0;
}

// Under quiet this returns before printing, so an error does not stop the run. Kind 0 prints
// "Error" and stops the run; any other kind is a warning. Fluid index 203 gets its own wording.
void thh_report(thh_node* node, int kind, const char* message)
{
    if (Quiet()) return;
    FPrintMessage(stderr, "%s", message);
    const char* word = kind == 0 ? "Error" : "Warning";
    if (node->submodel[0])
        FPrintMessage(stderr, "%s in %s instance %d\n", word, node->submodel, node->instance);
    else if (node->fluid_index == 203)
        FPrintMessage(stderr, "\n%s in liquid water of Environmental Moist Air\n", word);
    else
        FPrintMessage(stderr, "\n%s in Thermal Hydraulic fluid %d\n", word, node->fluid_index);
    if (kind == 0) ExitSimulation(1);
}

void thh_error(thh_node* node, const char* message) { thh_report(node, 0, message); }
void thh_warning(thh_node* node, const char* message) { thh_report(node, 1, message); }

// Both accessors create the registry on demand before touching the flag.
int thh_get_quiet(void) { return EnsureRegistry()->quiet; }
void thh_set_quiet(int value) { EnsureRegistry()->quiet = value; }

double thh_default_user_density(double*, double*, int*) { return 1.0; }
double thh_default_user_expansion(double*, double*, int*) { return 1.0; }
double thh_default_user_viscosity(double*, double*, int*) { return 1.0; }
double thh_default_user_conductivity(double*, double*, int*) { return 1.0; }
double thh_default_user_cp(double*, double*, int*) { return 1.0; }
double thh_default_user_enthalpy(double*, double*, int*) { return 1.0; }
double thh_default_user_entropy(double*, double*, int*) { return 1.0; }
double thh_default_user_fn(void) { return 1.0; }

// Zeroes the target on every call. Only the first call (isfirstcall) stores the pointer in the
// fluid, and later adds write through that pointer, so the target must outlive its use.
int thh_register_accumulator_a(double* target, int* index)
{
    th_fluid* f = CheckedFluid(index);
    *target = 0.0;
    const int first = isfirstcall();
    if (first) f->acc_a = target;
    return first;
}

int thh_register_accumulator_b(double* target, int* index)
{
    th_fluid* f = CheckedFluid(index);
    *target = 0.0;
    const int first = isfirstcall();
    if (first) f->acc_b = target;
    return first;
}

void thh_add_accumulator_a(double* value, int* index)
{
    th_fluid* f = CheckedFluid(index);
    // Accumulator a adds 1000 times the value and accumulator b adds the value itself; before
    // registration both adds do nothing.
    if (f->acc_a) *f->acc_a += 1000.0 * *value;
}

void thh_add_accumulator_b(double* value, int* index)
{
    th_fluid* f = CheckedFluid(index);
    if (f->acc_b) *f->acc_b += *value;
}

void thh_add_node_accumulators(thh_node* node, int* index)
{
    thh_add_accumulator_a(&node->accumulated_a, index);
    thh_add_accumulator_b(&node->accumulated_b, index);
}

}  // extern "C"
