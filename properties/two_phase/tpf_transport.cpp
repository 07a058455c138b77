#include "properties/two_phase/tpf_transport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_conductivity.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_helm_powers.h"
#include "properties/two_phase/tpf_ecs_transport.h"
#include "properties/two_phase/tpf_enhancement.h"
#include "properties/two_phase/tpf_fixed_transport.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_helmholtz.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_transport.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "core/messages.h"

using namespace zyr::properties;
using zyr::properties::two_phase::PowerBase;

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
    tpf_helm_work* work;      // helm's work memory when helm is set, else owned here
    tpf_helm_coef* own_coef;  // a copy owned by the reference (null: coef is shared)
    tpf_helm_fluid* helm;     // the reference fluid's Helmholtz model, owned (null for a constituent's)
};

// The polynomial and exponential terms' contributions to the five sums, formed directly from
// the power plan of the coefficients (the fast path's operations, so each term and each
// logarithmic derivative has the value the core's caches would hold) without writing a cache.
void PoweredTermSums(const tpf_helm_coef* c, double delta, double tau, double s[5])
{
    constexpr int kMaxL = 8;
    double dp[kMaxL + 1], ex[kMaxL + 1];
    bool have[kMaxL + 1] = {};
    dp[0] = 1.0;
    for (int k = 1; k <= kMaxL; ++k) dp[k] = dp[k - 1] * delta;
    PowerBase tp(tau), dpow(delta);
    const double it = 1.0 / tau, d2 = delta * delta;
    for (int i = 0; i < c->npoly; ++i) {
        const int l = c->il[i];
        double e = 1.0;
        if (l != 0) {
            if (!have[l]) {
                ex[l] = std::exp(-dp[l]);
                have[l] = true;
            }
            e = ex[l];
        }
        const double T = c->n[i] * tp.Of(c->tpow[i], c->t[i]) * dpow.Of(c->dpow[i], c->d[i]) * e;
        const double d = c->d[i], dl = c->l[i];
        double D1 = d != 0.0 ? d / delta : 0.0;
        if (dl != 0.0) D1 -= dl * (l >= 1 ? dp[l - 1] : 0.0);
        const double f = dl * (dl - 1.0);
        double D2 = d != 0.0 ? -d / d2 : 0.0;
        if (f != 0.0) D2 -= f * (l >= 2 ? dp[l - 2] : 0.0);
        const double ti = c->t[i] * it;
        s[0] += T;
        s[1] += D1 * T;
        s[2] += (D1 * D1 + D2) * T;
        s[3] += ti * T;
        s[4] += ti * D1 * T;
    }
}

// alpha_r, alpha_r_d, alpha_r_dd, alpha_r_t and alpha_r_dt in one pass over the terms. Each sum
// takes its terms in the order and with the factors of helm_ar, helm_ar_d, helm_ar_dd,
// helm_ar_t and helm_ar_dt, so the values are theirs to the bit. A row on the fast path forms
// its polynomial and exponential terms here, any other row reads them from the work memory's
// caches, as do the Gaussian terms.
void HelmDerivs(const void* model, double delta, double tau, double out[5])
{
    const auto* r = static_cast<const HelmReference*>(model);
    const tpf_helm_coef* c = r->coef;
    tpf_helm_work* w = r->work;
    double s[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    if (helm_uses_fast_path(c, w)) {
        PoweredTermSums(c, delta, tau, s);
    } else {
        helm_terms(c, w, delta, tau);
        helm_dlog_d1(c, w, delta);
        helm_dlog_d2(c, w, delta);
        const double it = 1.0 / tau;
        const double* T = w->terms.values;
        const double* D1 = w->dlog_d1.values;
        const double* D2 = w->dlog_d2.values;
        for (int i = 0; i < c->npoly; ++i) {
            const double ti = c->t[i] * it;
            s[0] += T[i];
            s[1] += D1[i] * T[i];
            s[2] += (D1[i] * D1[i] + D2[i]) * T[i];
            s[3] += ti * T[i];
            s[4] += ti * D1[i] * T[i];
        }
    }
    double ar = s[0], ar_d = s[1], ar_dd = s[2], ar_t = s[3], ar_dt = s[4];
    if (c->ngauss > 0) {
        helm_gterms(c, w, delta, tau);
        helm_gexp_d1(c, w, delta);
        helm_gexp_d2(c, w, delta);
        helm_gexp_t1(c, w, tau);
        const double* G = w->gterms.values;
        const double* gD1 = w->g_d1.values;
        const double* gD2 = w->g_d2.values;
        const double* gE1 = w->g_t1.values;
        for (int j = 0; j < c->ngauss; ++j) {
            ar += G[j];
            ar_d += gD1[j] * G[j];
            ar_dd += (gD1[j] * gD1[j] + gD2[j]) * G[j];
            ar_t += gE1[j] * G[j];
            ar_dt += gE1[j] * gD1[j] * G[j];
        }
    }
    out[0] = ar;
    out[1] = ar_d;
    out[2] = ar_dd;
    out[3] = ar_t;
    out[4] = ar_dt;
}

void HelmRelease(void* model)
{
    auto* r = static_cast<HelmReference*>(model);
    if (r->helm) {
        tpf_helm_fluid_clear(r->helm);
        std::free(r->helm);
    } else {
        tpf_helm_work_release(r->work);
        std::free(r->work);
    }
    std::free(r->own_coef);
    std::free(r);
}

tpf_ecs_reference* ReferenceEquation(int index)
{
    tpf_helm_fluid* h = tpf_helm_ref_model(tpf_default_eos(index), index);
    // The conformal solver evaluates the reference's residual Helmholtz energy from its
    // coefficients in its own reduced variables. A fluid described through corresponding
    // states itself (ECS kind 4) has the coefficients of another fluid, mapped by its shape
    // factors: it is not a reference.
    if (!h->coef || h->res_kind == TPF_RES_ECS) {
        tpf_helm_fluid_clear(h);
        std::free(h);
        return nullptr;
    }
    const tpf_helm_coef* coef = h->coef;
    double t_min, t_max, p_max, rho_max, r_molar, omega;
    tpf_helm_coef_get(h->work->row, &t_min, &t_max, &p_max, &rho_max, &r_molar, &omega);  // the row's R
    auto* model = static_cast<HelmReference*>(std::malloc(sizeof(HelmReference)));
    auto* ref = static_cast<tpf_ecs_reference*>(std::calloc(1, sizeof(tpf_ecs_reference)));
    if (!model || !ref) FatalAllocError("tpf_ecs_transport_ref");
    model->coef = coef;
    model->own_coef = nullptr;
    model->work = h->work;
    model->helm = h;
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

// Lets a reference form its terms from powers by the plan of its coefficients (the fast path
// of the Helmholtz core: integer powers and roots, one exponential per distinct delta
// exponent) where its row leaves them to one exponential per term: the same values to
// rounding, at a fraction of the cost of the conformal solver's passes. The reference then
// works on a copy of the coefficients of its own; a row without a plan keeps its path.
void UsePoweredTerms(HelmReference* r)
{
    if (r->coef->fast == 1 || !r->coef->plan_ok || r->work->row > TPF_HELM_FAST_LAST_ROW) return;
    auto* c = static_cast<tpf_helm_coef*>(std::malloc(sizeof(tpf_helm_coef)));
    if (!c) FatalAllocError("tpf_ecs_transport_mix");
    *c = *r->coef;
    c->fast = 1;
    r->own_coef = c;
    r->coef = c;
}

// A constituent's own Helmholtz equation as the conformal solver sees it: its coefficient
// object (borrowed) with a work memory of its own, so that the solver's passes leave the
// caches of the constituent's property calls (and of the mixture sums) at their state.
tpf_ecs_reference ConstituentEquation(const tpf_fluid* c, const tpf_helm_fluid* h)
{
    auto* model = static_cast<HelmReference*>(std::malloc(sizeof(HelmReference)));
    if (!model) FatalAllocError("tpf_ecs_transport_mix");
    model->coef = h->coef;
    model->own_coef = nullptr;
    model->helm = nullptr;
    model->work = InitGlobalTPFHelm1();
    model->work->row = h->work->row;
    tpf_ecs_reference r{};
    r.model = model;
    r.derivs = HelmDerivs;
    r.release = HelmRelease;
    r.t_red = h->coef->Tred;
    r.rho_red = h->coef->rhored;
    r.t_crit = c->t_crit;
    r.p_crit = c->p_crit;
    r.rho_crit = c->rho_crit;
    r.molar_mass = c->molar_mass;
    r.r_molar = c->r_molar;
    return r;
}

// The Helmholtz object of a constituent that the mixture model and the conformal mapping can
// use; null for a fluid without one.
const tpf_helm_fluid* UsableHelm(const tpf_fluid* c)
{
    const auto* h = static_cast<const tpf_helm_fluid*>(c->helm_model);
    if (c->eos_kind != TPF_KIND_HELM || !h || !h->coef || !h->work || h->res_kind == TPF_RES_ECS) return nullptr;
    return h;
}

// A pseudo-fluid loaded as pure gets no mixed model, whose sums over no constituents would silently answer 0.
bool HasConstituents(const tpf_fluid* f, const char* what, int row)
{
    if (f->n_comp >= 2 && f->x) return true;
    SetUpMessage(f, what, row, "mixes the blend's constituents, and the fluid was loaded without them");
    return false;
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
        if (tpf_transport_owns_record(f)) {
            SetUpMessage(f, "thermal conductivity", row, "cannot share the fluid's mixture transport record");
            return;
        }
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
    case 5: {
        if (!HasConstituents(f, "thermal conductivity", row)) return;
        int cond_row = -1, visc_row = -1;
        if (tpf_ecs_transport_mix(f, &cond_row, &visc_row) != 0) return;
        f->cond = tpf_cond_model_get(cond_row);
        if (!f->cond) {
            SetUpMessage(f, "thermal conductivity", cond_row, "(the ECS reference fluid's) holds no data");
            return;
        }
        f->slot_cond = tpf_lambda_mix;
        return;
    }
    case 6:
        if (row == 0) f->slot_cond = tpf_lambda_he;
        if (row == 1) f->slot_cond = tpf_lambda_xe;
        if (row == 2) f->slot_cond = tpf_lambda_c2h4;
        return;
    default: return;  // kinds 0 and 2 have no model
    }
}

void InstallEnhancement(tpf_fluid* f, int kind, int row)
{
    if (kind == 1) {
        auto* p = tpf_enh_params_get(row);
        // A row without data installs no enhancement (its 1/Gamma would be infinite); nothing is
        // reported.
        if (!p) return;
        f->enhancement = p;
        f->slot_enh = tpf_lambda_crit_os;
    } else if (kind == 3) {
        // Mixed from the constituents into the fluid's own record.
        auto* e = static_cast<tpf_ecs_transport*>(f->ecs_transport);
        if (!tpf_transport_owns_record(f) || !e || f->n_comp < 1) {
            SetUpMessage(f, "critical enhancement", row, "mixes constituents the fluid does not carry");
            return;
        }
        std::free(e->enhancement);
        e->enhancement = tpf_enh_params_mix(f);
        f->enhancement = e->enhancement;
        f->slot_enh = tpf_lambda_crit_mix;
    } else if (kind == 2) {
        static const tpf_enh_fn fixed[] = {tpf_lambda_crit_ch4,  tpf_lambda_crit_nh3,  tpf_lambda_crit_he,
                                           tpf_lambda_crit_r123, tpf_lambda_crit_none, tpf_lambda_crit_none};
        if (row >= 0 && row < 6) f->slot_enh = fixed[row];
    }
}

// The mixture model of a blend's constituents, with its reducing values at the blend's
// composition. 0, or 2 with a message.
int BuildBlendModel(tpf_fluid* f)
{
    for (int i = 0; i < f->n_comp; ++i)
        if (!UsableHelm(f->comp[i])) {
            FPrintMessage(stderr, "\nTwo-phase fluid %s: constituent %s has no Helmholtz-energy equation of state",
                          f->name, f->comp[i]->name);
            return 2;
        }
    auto* mm = tpf_mix_model_new(f);
    if (!mm) return 2;
    f->mix_model = mm;
    if (!f->mix_work) f->mix_work = tpf_dep_work_new();
    mm->t_red_x = tpf_mix_tred(f, f->x);
    mm->rho_red_x = 1.0 / tpf_mix_vred(f, f->x);
    mm->v_red_x = 1.0 / (mm->rho_red_x * f->molar_mass);
    return 0;
}

int InstallViscosity(tpf_fluid* f, int kind, int row)
{
    switch (kind) {
    case 1:
        f->visc = tpf_visc_model_get(row);
        if (!f->visc) {
            SetUpMessage(f, "viscosity", row, "holds no data");
            return 0;
        }
        f->slot_visc = tpf_mu_model;
        return 0;
    case 2:
        if (row == 0) f->slot_visc = tpf_mu_he;
        if (row >= 1 && row <= 3) f->slot_visc = tpf_mu_h2;
        if (row == 4) f->slot_visc = tpf_mu_ch4o;
        if (row == 5) f->slot_visc = tpf_mu_c2h4;
        return 0;
    case 4: f->slot_visc = tpf_mu_h2o; return 0;
    case 5: {
        if (tpf_transport_owns_record(f)) {
            SetUpMessage(f, "viscosity", row, "cannot share the fluid's mixture transport record");
            return 0;
        }
        int cond_row = -1, visc_row = -1;
        if (tpf_ecs_transport_ref(&f->ecs_transport, row, &cond_row, &visc_row) != 0) return 0;
        f->visc = tpf_visc_model_get(visc_row);
        if (!f->visc) {
            SetUpMessage(f, "viscosity", visc_row, "(the ECS reference fluid's) holds no data");
            return 0;
        }
        f->slot_visc = tpf_mu_ecs;
        return 0;
    }
    case 6: {
        // A blend described by its own equation takes its viscosity (and the conductivity of
        // kind 5) from its constituents, mixed with the mixture model of the constituents.
        if (!HasConstituents(f, "viscosity", row)) return 0;
        const int status = BuildBlendModel(f);
        int cond_row = -1, visc_row = -1;
        if (tpf_ecs_transport_mix(f, &cond_row, &visc_row) == 0) {
            f->visc = tpf_visc_model_get(visc_row);
            if (f->visc)
                f->slot_visc = tpf_mu_mix;
            else
                SetUpMessage(f, "viscosity", visc_row, "(the ECS reference fluid's) holds no data");
        }
        if (status != 0) {
            // Without the mixture model neither mixed slot can be evaluated.
            f->slot_visc = nullptr;
            if (f->slot_cond == tpf_lambda_mix) f->slot_cond = nullptr;
        }
        return status;
    }
    default: return 0;  // kind 3 has no model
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

int tpf_ecs_transport_mix(tpf_fluid* f, int* cond_row, int* visc_row)
{
    constexpr int kReference = 2;
    const auto& block = tables::kBlocks[kReference];
    *cond_row = static_cast<int>(block[TpfConductivityRow(kReference)][1]);
    *visc_row = static_cast<int>(block[TpfViscosityRow(kReference)][1]);
    if (f->ecs_transport) return 0;
    tpf_ecs_transport* e = tpf_ecs_transport_new();
    f->ecs_transport = e;
    e->work = Init_TPF_TranspEcs_memory();
    e->ref = ReferenceEquation(kReference);
    if (e->ref) UsePoweredTerms(static_cast<HelmReference*>(const_cast<void*>(e->ref->model)));
    if (!e->ref) {
        FPrintMessage(stderr,
                      "\nTwo-phase fluid %s: the equation of state of the transport reference fluid N2 is not "
                      "available\n",
                      f->name);
        return 2;
    }
    for (int i = 0; i < f->n_comp && i < TPF_MAX_CONSTITUENTS; ++i) {
        const tpf_fluid* c = f->comp[i];
        const tpf_helm_fluid* h = UsableHelm(c);
        if (!h) {
            FPrintMessage(stderr,
                          "\nTwo-phase fluid %s: constituent %s has no Helmholtz-energy equation of state for the "
                          "mixture transport\n",
                          f->name, c->name);
            return 2;
        }
        e->comp_ref[i] = ConstituentEquation(c, h);
    }
    e->n_comp_ref = std::min(f->n_comp, static_cast<int>(TPF_MAX_CONSTITUENTS));
    return 0;
}

int tpf_transport_owns_record(const tpf_fluid* f) { return f->visc_kind == 6 || f->cond_kind == 5 ? 1 : 0; }

void tpf_transport_clear(tpf_fluid* f)
{
    if (!tpf_transport_owns_record(f) || !f->ecs_transport) return;
    auto* e = static_cast<tpf_ecs_transport*>(f->ecs_transport);
    if (f->enhancement == e->enhancement) f->enhancement = nullptr;
    tpf_ecs_transport_free(e);
    f->ecs_transport = nullptr;
}

int tpf_transport_setup(tpf_fluid* f, int index)
{
    const auto& block = tables::kBlocks[index];
    const int visc_row = TpfViscosityRow(index), cond_row = TpfConductivityRow(index);
    auto at = [&](int row, int col) { return static_cast<int>(block[row][col]); };
    return tpf_transport_install(f, at(visc_row, 0), at(visc_row, 1), at(cond_row, 0), at(cond_row, 1), at(cond_row, 2),
                                 at(cond_row, 3));
}

int tpf_transport_install(tpf_fluid* f, int visc_kind, int visc_model, int cond_kind, int cond_model, int enh_kind,
                          int enh_row)
{
    f->cond_kind = cond_kind;
    f->visc_kind = visc_kind;
    InstallConductivity(f, cond_kind, cond_model);
    InstallEnhancement(f, enh_kind, enh_row);
    const int status = InstallViscosity(f, visc_kind, visc_model);
    if (f->slot_visc == tpf_mu_model) tpf_visc_edge_setup(f, tpf_mu_model_held);
    if (f->slot_visc == tpf_mu_ecs) tpf_visc_edge_setup(f, tpf_ecs_visc_held);
    // The codes -96 and -97 read the dilute-gas viscosity of the fluid's own viscosity model;
    // any other viscosity kind would hand them no model or another fluid's.
    if (f->slot_cond == tpf_lambda_model && tpf_cond_uses_viscosity(static_cast<tpf_cond_model*>(f->cond)) &&
        f->slot_visc != tpf_mu_model) {
        SetUpMessage(f, "thermal conductivity", cond_model, "needs the fluid's own viscosity model (kind 1)");
        f->slot_cond = nullptr;
        f->cond = nullptr;
    }
    return status;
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
