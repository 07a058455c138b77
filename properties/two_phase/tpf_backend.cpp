/*
 * Each entry point sends a state (rho, T) to the back-end picked by the fluid's eos_kind:
 * Peng-Robinson and MBWR get their coefficient tables, the Helmholtz model gets its fluid object,
 * and the mixture functions get the whole fluid. Pick holds the one switch, so the property
 * functions differ only in the four functions they pass. A null model pointer or an unknown kind
 * gives 0, not an error. Callers that must tell a missing back-end from a real zero check
 * tpf_back_has first. The ideal-gas cv0 and u0 take only T and are routed separately.
 */
#include "properties/two_phase/tpf_backend.h"

#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_pr.h"

namespace {

// The Helmholtz functions keep their caches in the fluid's work memory, so they take the
// object without const.
tpf_helm_fluid* H(const tpf_fluid* f) { return static_cast<tpf_helm_fluid*>(f->helm_model); }
// Casts the opaque MBWR model and returns only its coefficient table; it needs a non-null model,
// which Pick checks before calling it.
const tpf_mbwr_coef* M(const tpf_fluid* f) { return static_cast<const tpf_mbwr_model*>(f->mbwr_model)->coef; }

// The three single-fluid functions are template parameters so each can take its own model type;
// the mixture function is a plain tpf_slot_fn that takes the fluid.
template <class Pr, class Mb, class He>
double Pick(const tpf_fluid* f, double rho, double t, Pr pr, Mb mb, He he, tpf_slot_fn mix)
{
    switch (f->eos_kind) {
    case TPF_KIND_PR: return f->pr_model ? pr(f->pr_model->coef, rho, t) : 0.0;
    case TPF_KIND_MBWR: return f->mbwr_model ? mb(M(f), rho, t) : 0.0;
    case TPF_KIND_HELM: return f->helm_model ? he(H(f), rho, t) : 0.0;
    // The mixture functions take the fluid without const, as the Helmholtz ones do through H.
    case TPF_KIND_MIX: return f->mix_model ? mix(const_cast<tpf_fluid*>(f), rho, t) : 0.0;
    default: return 0.0;
    }
}

}  // namespace

extern "C" {

double tpf_back_p(const tpf_fluid* f, double rho, double t) { return Pick(f, rho, t, pr_p, mbwr_p, tpf_helm_p, tpf_mix_p); }
double tpf_back_dpdv(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_dpdv, mbwr_dpdv, tpf_helm_dpdv, tpf_mix_dpdv);
}
double tpf_back_d2pdv2(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_d2pdv2, mbwr_d2pdv2, tpf_helm_d2pdv2, tpf_mix_d2pdv2);
}
double tpf_back_dpdt(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_dpdt, mbwr_dpdt, tpf_helm_dpdt, tpf_mix_dpdt);
}
double tpf_back_dudv(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_dudv, mbwr_dudv, tpf_helm_dudv, tpf_mix_dudv);
}
double tpf_back_ures(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_ures, mbwr_ures, tpf_helm_ures, tpf_mix_ures);
}
double tpf_back_sres(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_sres, mbwr_sres, tpf_helm_sres, tpf_mix_sres);
}
double tpf_back_cvres(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_cvres, mbwr_cvres, tpf_helm_cvres, tpf_mix_cvres);
}
double tpf_back_ares(const tpf_fluid* f, double rho, double t)
{
    // For a mixture the residual Helmholtz energy comes from tpf_mix_fres.
    return Pick(f, rho, t, pr_ares, mbwr_ares, tpf_helm_ares, tpf_mix_fres);
}
double tpf_back_pdv(const tpf_fluid* f, double rho, double t)
{
    return Pick(f, rho, t, pr_pdv, mbwr_pdv, tpf_helm_pdv, tpf_mix_pdv);
}
double tpf_back_cv0(const tpf_fluid* f, double t)
{
    // A mixture always takes the mixture cv0, even without mix_model; a Helmholtz kind without its
    // model falls back to the fluid's generic cv0.
    if (f->eos_kind == TPF_KIND_MIX) return tpf_cv0_mix(f, t);
    if (f->eos_kind == TPF_KIND_HELM && f->helm_model) return tpf_helm_cv0(const_cast<tpf_fluid*>(f), t);
    return tpf_cv0(f, t);
}
double tpf_back_u0(const tpf_fluid* f, double t)
{
    if (f->eos_kind == TPF_KIND_MIX) return tpf_u0_mix(f, t);
    if (f->eos_kind == TPF_KIND_HELM && f->helm_model) return tpf_helm_u0(const_cast<tpf_fluid*>(f), t);
    return tpf_u0(f, t);
}
int tpf_back_has(const tpf_fluid* f)
{
    // Uses the same kind-and-pointer tests as Pick, so it gives 1 exactly where Pick would call a
    // back-end.
    return (f->eos_kind == TPF_KIND_PR && f->pr_model) || (f->eos_kind == TPF_KIND_MBWR && f->mbwr_model) ||
                   (f->eos_kind == TPF_KIND_HELM && f->helm_model) || (f->eos_kind == TPF_KIND_MIX && f->mix_model)
               ? 1
               : 0;
}

}  // extern "C"
