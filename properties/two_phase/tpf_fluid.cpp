/*
 * Creates, clears and sets up two-phase fluid objects from their database blocks. tpf_fluid_new
 * returns a zeroed object whose identity and limit fields carry the -10 sentinel, and
 * tpf_fluid_clear frees what it owns (constituents first) and returns it to that state.
 * tpf_eos_setup reads the block's row for the EoS code, builds the MBWR, Helmholtz or
 * Peng-Robinson back-end, then fills the ideal-gas part, triple point, transport, parameters and
 * surface tension. tpf_refuse_incomplete runs after the set-up and removes the state slots from a
 * fluid left without an equation or a heat capacity.
 */
#include "properties/two_phase/tpf_fluid.h"

#include <cstdlib>
#include <cstring>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_init.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_pr.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_sigma.h"
#include "properties/two_phase/tpf_transport.h"
#include "core/messages.h"

using namespace zyr::properties;

namespace {

// Writes -10 to identity and limit fields and sets omega to 0, but leaves pointers and counts
// untouched; callers null those themselves.
void SetUnset(tpf_fluid* f)
{
    std::strcpy(f->name, "blank media");
    f->db_index = -10;
    f->u_offset = f->s_offset = f->molar_mass_kg = f->r_molar = f->r_specific = -10.0;
    f->aux1 = f->aux2 = f->elem27 = f->elem45 = -10.0;
    f->p_max = f->t_min = f->t_max = f->rho_max = -10.0;
    f->omega = 0.0;
}

// A row counts as having data when any of its first width entries is nonzero, so an all-zero row
// reads as empty.
bool RowHasData(const double* row, int width)
{
    for (int i = 0; i < width; ++i)
        if (row[i] != 0.0) return true;
    return false;
}

// Prints the fluid's index, name and code and returns status 2; the object's fields are left as
// they are.
int Refuse(int index, int code, const char* why)
{
    char name[TPF_NAME_LENGTH];
    tpf_fluid_name(index, name);
    FPrintMessage(stderr, "\nTwo-phase fluid %d (%s): EoS code %d %s", index, name, code, why);
    return 2;
}

// A fluid refused after its set-up keeps its models for inspection but loses the state slots
// that components call, so a component of it is refused at creation rather than computing
// from curves or heat capacities that do not exist.
int RefuseSetUp(tpf_fluid* f, int index, int code, const char* why)
{
    f->slot_p = f->slot_dpdv = f->slot_dpdt = f->slot_dudv = f->slot_cvs = f->slot_cv = nullptr;
    return Refuse(index, code, why);
}

}  // namespace

extern "C" {

tpf_fluid* tpf_fluid_new(void)
{
    // calloc zeroes every pointer and n_comp, so clearing a fresh object finds no models or
    // constituents to free.
    auto* f = static_cast<tpf_fluid*>(std::calloc(1, sizeof(tpf_fluid)));
    if (!f) FatalAllocError("tpf_fluid_new");
    SetUnset(f);
    return f;
}

void tpf_fluid_clear(tpf_fluid* f)
{
    if (!f) return;
    // The bound on TPF_MAX_CONSTITUENTS keeps the loop inside the comp array even when n_comp is
    // larger; each constituent is cleared recursively before it is freed.
    for (int i = 0; i < f->n_comp && i < TPF_MAX_CONSTITUENTS; ++i) {
        tpf_fluid_clear(f->comp[i]);
        std::free(f->comp[i]);
        f->comp[i] = nullptr;
    }
    std::free(f->x);
    f->x = nullptr;
    if (f->pr_model) {
        tpf_pr_model_release(f->pr_model);
        std::free(f->pr_model);
    }
    f->pr_model = nullptr;
    if (f->mbwr_model) {
        tpf_mbwr_model_release(static_cast<tpf_mbwr_model*>(f->mbwr_model));
        std::free(f->mbwr_model);
    }
    if (f->helm_model) {
        tpf_helm_fluid_clear(static_cast<tpf_helm_fluid*>(f->helm_model));
        std::free(f->helm_model);
    }
    tpf_transport_clear(f);
    tpf_mix_model_free(static_cast<tpf_mix_model*>(f->mix_model));
    tpf_dep_work_free(static_cast<tpf_departure_work*>(f->mix_work));
    // Pointers are nulled after freeing, so a second clear frees nothing twice.
    f->mbwr_model = f->helm_model = f->mix_model = f->mix_work = nullptr;
    SetUnset(f);
    f->n_comp = 0;
    f->cp0 = nullptr;
    f->cond = f->enhancement = f->visc = f->ecs_transport = nullptr;
    f->sigma = nullptr;
    f->slot_p = f->slot_dpdv = f->slot_dpdt = f->slot_dudv = f->slot_cvs = f->slot_cv = f->slot_cp = nullptr;
    f->slot_visc = nullptr;
    f->slot_sat_t = nullptr;
}

int tpf_eos_setup(tpf_fluid* f, int index, int code)
{
    // Checked before kBlocks is indexed.
    if (index < 0 || index >= TPF_FLUID_COUNT) {
        FPrintMessage(stderr, "\nfluid database index is not a valid two-phase fluid index");
        return 2;
    }
    const auto& block = tables::kBlocks[index];
    f->db_index = index;
    // Set before any refusal; RefuseSetUp does not null slot_cp, so a refused fluid keeps it.
    f->slot_cp = tpf_cp;
    const int eos_row = TpfFindEosRow(index, code);
    if (eos_row < 0) return Refuse(index, code, "is not listed in the fluid's database block");
    // In the EoS row, column 1 names the model row and column 2 the cp0 row; Helmholtz codes also
    // read columns 3 and 4.
    const int model_row = static_cast<int>(block[eos_row][1]);
    const int cp0_row = static_cast<int>(block[eos_row][2]);
    // Code 1 selects MBWR and code 5 Peng-Robinson. Code 0 builds no equation but still continues
    // through cp0, transport and sigma.
    if (code == 1) {
        if (model_row < 0 || model_row >= TPF_MBWR_ROWS || !RowHasData(tables::kMbwrTable[model_row], 43))
            return Refuse(index, code, "names an MBWR row without data");
        if (tpf_mbwr_setup(f, model_row) != 0) return Refuse(index, code, "names an MBWR row that cannot be used");
    } else if (TpfIsHelmholtzCode(code)) {
        if (model_row < 0 || model_row >= TPF_HELM_ROWS || !RowHasData(tables::kHelmTable[model_row], 14))
            return Refuse(index, code, "names a Helmholtz row without data");
        const int ecs_kind = static_cast<int>(block[eos_row][3]), ecs_row = static_cast<int>(block[eos_row][4]);
        if (tpf_helm_setup(f, model_row, ecs_kind, ecs_row) != 0)
            return Refuse(index, code, "names a Helmholtz row that cannot be used");
    } else if (code == 5) {
        if (model_row < 0 || model_row >= TPF_PR_ROWS || !RowHasData(tables::kPrTable[model_row], 11))
            return Refuse(index, code, "names a Peng-Robinson row without data");
        f->pr_model = tpf_pr_model_new();
        double rho_max = 0.0;
        // The coefficient lookup writes the critical values and limits through these pointers;
        // rho_max passes through a local before it is stored.
        f->pr_model->coef = tpf_pr_coef_get(model_row, &f->t_crit, &f->p_crit, &f->rho_crit, &f->t_min, &f->t_max,
                                            &f->p_max, &rho_max, &f->r_molar, &f->omega);
        f->rho_max = rho_max;
        f->molar_mass = f->pr_model->coef->M;
        tpf_satcurve* sc = f->pr_model->sat;
        sc->t_crit = f->t_crit;
        // The curve's critical density is scaled by molar mass and its pressure by 1000, the same
        // scaling the triple-point values below use.
        sc->rho_crit = f->rho_crit * f->molar_mass;
        sc->p_crit = f->p_crit * 1000.0;
        f->eos_kind = TPF_KIND_PR;
        f->slot_p = tpf_p_pr;
        f->slot_dpdv = tpf_dpdv_pr;
        f->slot_dpdt = tpf_dpdt_pr;
        f->slot_dudv = tpf_dudv_pr;
        f->slot_cvs = tpf_cvs_pr;
        f->slot_cv = tpf_cv_pr;
        f->slot_sat_t = tpf_sat_t_pr;
        // Runs only after the critical values have been copied into the curve, starting from
        // t_min.
        tpf_pr_sat_build(f->pr_model, f->t_min);
    } else if (code != 0) {
        return Refuse(index, code, "is not a known EoS type code");
    }
    f->cp0 = tpf_cp0_get(cp0_row);
    // A fluid without an equation has molar mass 0: its r_specific keeps its initial value
    // instead of the infinity r_molar / 0 would give.
    if (f->molar_mass > 0.0) {
        // For example, molar_mass 18.015 gives molar_mass_kg 0.018015, and r_molar 8.314 then
        // gives r_specific about 461.5.
        f->molar_mass_kg = f->molar_mass / 1000.0;
        f->r_specific = f->r_molar / f->molar_mass_kg;
    }
    // Row 1 of the block holds triple temperature, pressure and density; with molar mass 0,
    // rho_triple comes out 0.
    f->t_triple = block[1][0];
    f->p_triple = block[1][1] * 1000.0;
    f->rho_triple = f->molar_mass * block[1][2];
    const int visc_row = TpfViscosityRow(index), cond_row = TpfConductivityRow(index);
    f->visc_kind = static_cast<int>(block[visc_row][0]);
    f->cond_kind = static_cast<int>(block[cond_row][0]);
    // Returns 2 without printing its own message here.
    if (tpf_transport_setup(f, index) != 0) return 2;
    const int sigma_row = TpfSigmaRow(index), par_row = TpfParameterRow(index);
    f->tp_p1 = block[par_row][0];
    f->tp_p2 = block[par_row][1];
    f->tp_p3 = block[par_row][2];
    f->tp_p4 = block[par_row][3];
    // The sigma row's two columns together select the surface-tension coefficients.
    f->sigma = tpf_sigma_coef_get(static_cast<int>(block[sigma_row][0]), static_cast<int>(block[sigma_row][1]));
    // Only the predefined-mixture code builds the saturation curves of a fluid that carries
    // constituents; under any other code its component states read curves that do not exist
    // (a crash, or NaN temperatures with status 0).
    if (f->n_comp > 0 && !(code == 21768 && f->eos_kind == TPF_KIND_HELM))
        return RefuseSetUp(f, index, code, "has no saturation curves for a fluid with constituents (code 21768 has)");
    // Reached only under code 21768 with a Helmholtz equation. The critical values are replaced by
    // the top of the predefined curves.
    if (f->n_comp > 0) {
        auto* sd = static_cast<tpf_helm_fluid*>(f->helm_model)->sat;
        if (tpf_sd_predefined(index, sd) != 0) return 2;
        sd->t_crit = sd->t_top;
        sd->p_crit = sd->p_top_t;
        sd->rho_crit = sd->rho_top_t;
    }
    // Runs last, once every block value has been read.
    tpf_tp_defaults(f);
    return 0;
}

// Called after tpf_eos_setup, since both eos_kind and cp0 are only final at that point.
int tpf_refuse_incomplete(tpf_fluid* f, int index, int code)
{
    // Refused after the set-up, so that the object stays consistent for whoever ignores the
    // status: without an equation the component update calls absent slots (a crash) and the
    // reference states come out NaN; without an ideal-gas part cv and the speed of sound are wrong.
    if (f->eos_kind == TPF_KIND_NONE) return RefuseSetUp(f, index, code, "gives the fluid no equation of state");
    if (!f->cp0) return RefuseSetUp(f, index, code, "gives the fluid no ideal-gas heat capacity");
    return 0;
}

}  // extern "C"
