#include "properties/two_phase/tpf_transport.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_conductivity.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_ecs_transport.h"
#include "properties/two_phase/tpf_enhancement.h"
#include "properties/two_phase/tpf_fixed_transport.h"
#include "properties/two_phase/tpf_helmholtz.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "runtime/core/messages.h"

using namespace zyr::properties;

namespace {

struct Noted {
    const TPF_system* sys;
    const tpf_fluid* fluid;
    std::string property;
};
std::vector<Noted>& NotedList()
{
    static std::vector<Noted> list;
    return list;
}

void SetUpMessage(const tpf_fluid* f, const char* what, int row, const char* why)
{
    FPrintMessage(stderr, "\nTwo-phase fluid %s (database index %d): %s row %d %s; the fluid has no %s model\n",
                  f->name, f->db_index, what, row, why, what);
}

// The reference fluid's Helmholtz equation for the conformal mapping: the coefficient object
// of the EoS row of its default code (shared from the library's cache) and an own work memory.
struct HelmReference {
    const tpf_helm_coef* coef;
    tpf_helm_work* work;
};

void HelmDerivs(const void* model, double delta, double tau, double out[5])
{
    const auto* r = static_cast<const HelmReference*>(model);
    out[0] = helm_ar(r->coef, r->work, delta, tau);
    out[1] = helm_ar_d(r->coef, r->work, delta, tau);
    out[2] = helm_ar_dd(r->coef, r->work, delta, tau);
    out[3] = helm_ar_t(r->coef, r->work, delta, tau);
    out[4] = helm_ar_dt(r->coef, r->work, delta, tau);
}

void HelmRelease(void* model)
{
    auto* r = static_cast<HelmReference*>(model);
    tpf_helm_work_release(r->work);
    std::free(r->work);
    std::free(r);
}

tpf_ecs_reference* ReferenceEquation(int index)
{
    const int code = tpf_default_eos(index);
    const int eos_row = TpfFindEosRow(index, code);
    if (eos_row < 0 || !TpfIsHelmholtzCode(code)) return nullptr;
    const auto& block = tables::kBlocks[index];
    // A reference described through corresponding states itself is not a reference.
    if (static_cast<int>(block[eos_row][3]) == 4) return nullptr;
    double t_min, t_max, p_max, rho_max, r_molar, omega;
    const tpf_helm_coef* coef =
        tpf_helm_coef_get(static_cast<int>(block[eos_row][1]), &t_min, &t_max, &p_max, &rho_max, &r_molar, &omega);
    if (!coef) return nullptr;
    auto* model = static_cast<HelmReference*>(std::malloc(sizeof(HelmReference)));
    auto* ref = static_cast<tpf_ecs_reference*>(std::calloc(1, sizeof(tpf_ecs_reference)));
    if (!model || !ref) FatalAllocError("tpf_ecs_transport_ref");
    model->coef = coef;
    model->work = InitGlobalTPFHelm1();
    model->work->row = static_cast<int>(block[eos_row][1]);
    ref->model = model;
    ref->derivs = HelmDerivs;
    ref->release = HelmRelease;
    ref->t_red = coef->Tred;
    ref->rho_red = coef->rhored;
    ref->t_crit = coef->Tc;
    ref->p_crit = coef->pc;
    ref->rho_crit = coef->rhoc;
    ref->molar_mass = coef->M;
    ref->r_molar = r_molar;
    return ref;
}

void InstallConductivity(tpf_fluid* f, int kind, int row)
{
    switch (kind) {
    case 1:
        f->cond = tpf_cond_model_get(row);
        if (!f->cond) {
            SetUpMessage(f, "thermal conductivity", row, "holds no data");
            return;
        }
        f->slot_cond = tpf_lambda_model;
        return;
    case 3:
        if (row == 0) f->slot_cond = tpf_lambda_h2o;
        return;
    case 4: {
        int cond_row = -1, visc_row = -1;
        if (tpf_ecs_transport_ref(&f->ecs_transport, row, &cond_row, &visc_row) != 0) return;
        f->cond = tpf_cond_model_get(cond_row);
        if (!f->cond) {
            SetUpMessage(f, "thermal conductivity", cond_row, "(the ECS reference fluid's) holds no data");
            return;
        }
        f->slot_cond = tpf_lambda_ecs;
        return;
    }
    case 6:
        if (row == 0) f->slot_cond = tpf_lambda_he;
        if (row == 1) f->slot_cond = tpf_lambda_xe;
        if (row == 2) f->slot_cond = tpf_lambda_c2h4;
        return;
    default: return;  // kinds 0 and 2 have no model; kind 5 (mixture pseudo-fluids) is not built here
    }
}

void InstallEnhancement(tpf_fluid* f, int kind, int row)
{
    if (kind == 1) {
        auto* p = tpf_enh_params_get(row);
        if (!p) {
            SetUpMessage(f, "critical enhancement", row, "holds no data");
            return;
        }
        f->enhancement = p;
        f->slot_enh = tpf_lambda_crit_os;
    } else if (kind == 2) {
        static const tpf_enh_fn fixed[] = {tpf_lambda_crit_ch4,  tpf_lambda_crit_nh3,  tpf_lambda_crit_he,
                                           tpf_lambda_crit_r123, tpf_lambda_crit_none, tpf_lambda_crit_none};
        if (row >= 0 && row < 6) f->slot_enh = fixed[row];
    }
}

void InstallViscosity(tpf_fluid* f, int kind, int row)
{
    switch (kind) {
    case 1:
        f->visc = tpf_visc_model_get(row);
        if (!f->visc) {
            SetUpMessage(f, "viscosity", row, "holds no data");
            return;
        }
        f->slot_visc = tpf_mu_model;
        return;
    case 2:
        if (row == 0) f->slot_visc = tpf_mu_he;
        if (row >= 1 && row <= 3) f->slot_visc = tpf_mu_h2;
        if (row == 4) f->slot_visc = tpf_mu_ch4o;
        if (row == 5) f->slot_visc = tpf_mu_c2h4;
        return;
    case 4: f->slot_visc = tpf_mu_h2o; return;
    case 5: {
        int cond_row = -1, visc_row = -1;
        if (tpf_ecs_transport_ref(&f->ecs_transport, row, &cond_row, &visc_row) != 0) return;
        f->visc = tpf_visc_model_get(visc_row);
        if (!f->visc) {
            SetUpMessage(f, "viscosity", visc_row, "(the ECS reference fluid's) holds no data");
            return;
        }
        f->slot_visc = tpf_mu_ecs;
        return;
    }
    default: return;  // kind 3 has no model; kind 6 (mixture pseudo-fluids) is not built here
    }
}

}  // namespace

extern "C" {

int tpf_ecs_transport_ref(void** slot, int row, int* cond_row, int* visc_row)
{
    int ref = -1;
    tpf_ecs_transport* e = tpf_ecs_transport_get(row, &ref);
    if (!e || ref < 0 || ref >= TPF_FLUID_COUNT) {
        FPrintMessage(stderr, "\nECS transport row %d holds no data\n", row);
        return 2;
    }
    const auto& block = tables::kBlocks[ref];
    *cond_row = static_cast<int>(block[TpfConductivityRow(ref)][1]);
    *visc_row = static_cast<int>(block[TpfViscosityRow(ref)][1]);
    // The record is shared by every fluid naming the row: its reference equation and work
    // memory are built once.
    if (!e->ref) e->ref = ReferenceEquation(ref);
    if (!e->ref) {
        char name[TPF_NAME_LENGTH];
        tpf_fluid_name(ref, name);
        FPrintMessage(stderr,
                      "\nECS transport row %d: the equation of state of its reference fluid %s is not available\n", row,
                      name);
        return 2;
    }
    if (!e->work) e->work = Init_TPF_TranspEcs_memory();
    *slot = e;
    return 0;
}

void tpf_transport_setup(tpf_fluid* f, int index)
{
    const auto& block = tables::kBlocks[index];
    const int visc_row = TpfViscosityRow(index), cond_row = TpfConductivityRow(index);
    auto at = [&](int row, int col) { return static_cast<int>(block[row][col]); };
    tpf_transport_install(f, at(visc_row, 0), at(visc_row, 1), at(cond_row, 0), at(cond_row, 1), at(cond_row, 2),
                          at(cond_row, 3));
}

void tpf_transport_install(tpf_fluid* f, int visc_kind, int visc_model, int cond_kind, int cond_model, int enh_kind,
                           int enh_row)
{
    f->cond_kind = cond_kind;
    f->visc_kind = visc_kind;
    InstallConductivity(f, cond_kind, cond_model);
    InstallEnhancement(f, enh_kind, enh_row);
    InstallViscosity(f, visc_kind, visc_model);
    // The codes -96 and -97 read the dilute-gas viscosity of the fluid's own viscosity model;
    // any other viscosity kind would hand them no model or another fluid's.
    if (f->slot_cond == tpf_lambda_model && tpf_cond_uses_viscosity(static_cast<tpf_cond_model*>(f->cond)) &&
        f->slot_visc != tpf_mu_model) {
        SetUpMessage(f, "thermal conductivity", cond_model, "needs the fluid's own viscosity model (kind 1)");
        f->slot_cond = nullptr;
        f->cond = nullptr;
    }
}

void tpf_transport_missing(const tpf_fluid* f, const char* property)
{
    const TPF_system* sys = InitGlobalTPF_SYSTEM();
    for (const Noted& n : NotedList())
        if (n.sys == sys && n.fluid == f && n.property == property) return;
    NotedList().push_back({sys, f, property});
    FPrintMessage(stderr, "\nTwo-phase fluid %s (database index %d) has no %s model; 0 is returned\n", f->name,
                  f->db_index, property);
}

void tpf_transport_release(TPF_system* sys)
{
    for (auto*& slot : sys->visc_cache) {
        tpf_visc_model_release(static_cast<tpf_visc_model*>(slot));
        std::free(slot);
        slot = nullptr;
    }
    for (auto*& slot : sys->cond_cache) {
        tpf_cond_model_release(static_cast<tpf_cond_model*>(slot));
        std::free(slot);
        slot = nullptr;
    }
    for (auto*& slot : sys->enhancement_cache) {
        tpf_enh_params_release(static_cast<tpf_enh_params*>(slot));
        std::free(slot);
        slot = nullptr;
    }
    for (auto*& slot : sys->ecs_transport_cache) {
        tpf_ecs_transport_free(static_cast<tpf_ecs_transport*>(slot));
        slot = nullptr;
    }
    auto& list = NotedList();
    for (size_t i = 0; i < list.size();)
        if (list[i].sys == sys)
            list.erase(list.begin() + static_cast<long>(i));
        else
            ++i;
}

}  // extern "C"
