/*
 * Resolves a fluid number to its fluid object in the global two-phase system and answers
 * thermodynamic, transport and database-limit queries for it through extern "C" entry points.
 * State functions first reject non-positive or non-finite states with NaN. They then call either
 * the backend equation directly (most _vt_ forms) or the per-kind slot functions stored on the
 * fluid (most _rt_ forms), and an empty slot answers 0. Derived quantities such as dp/drho, h, f,
 * g, cp and the speed of sound are assembled from these pieces. Viscosity and conductivity go
 * through the fluid's transport slots.
 */
#include "properties/two_phase/tpf_dispatch.h"

#include <cmath>
#include <limits>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_mixture_sat.h"
#include "properties/two_phase/tpf_pr.h"
#include "properties/two_phase/tpf_sigma.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_transport.h"
#include "core/messages.h"

namespace {

// The blend with the reference viscosity needs one: elem45 keeps its unset mark (-10) until
// set, and a power of it is NaN.
bool BlendSet(const tpf_fluid* f) { return f->elem45 > 0.0; }

// Every entry point looks up its fluid by the number behind n, and passes its own name along with
// it.
tpf_fluid* Fluid(const int* n, const char* entry) { return tpf_get_fluid_at(InitGlobalTPF_SYSTEM(), *n, entry); }

const tpf_pr_coef* Pr(const tpf_fluid* f) { return f->pr_model->coef; }

// These wrappers send each call to the fluid's backend equation at (rho, t).
double BackP(const tpf_fluid* f, double rho, double t) { return tpf_back_p(f, rho, t); }
double BackDpdv(const tpf_fluid* f, double rho, double t) { return tpf_back_dpdv(f, rho, t); }
double BackD2pdv2(const tpf_fluid* f, double rho, double t) { return tpf_back_d2pdv2(f, rho, t); }
double BackDpdt(const tpf_fluid* f, double rho, double t) { return tpf_back_dpdt(f, rho, t); }
double BackDudv(const tpf_fluid* f, double rho, double t) { return tpf_back_dudv(f, rho, t); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A state at which the property entry points answer NaN: a density or temperature that is not
// positive and finite (NaN included). Dense states are left to the equation: the database's
// maximum density is no bound the equations keep (Peng-Robinson liquids and corresponding-states
// fluids exceed it on their own saturation curves).
// Such a state answers NaN instead of the logarithms and divisions of a non-positive or
// non-finite state (infinities, or NaN presented as a property).
bool Outside(const tpf_fluid*, double rho, double t)
{
    // The test is written as a negated conjunction, so a NaN density or temperature also counts as
    // outside, because every comparison with NaN is false. The isfinite tests add +infinity.
    // Example: rho = 0 or t = NaN gives true, while rho = 1e300 with t = 300 gives false.
    return !(rho > 0.0 && t > 0.0) || !std::isfinite(rho) || !std::isfinite(t);
}

// cv is the ideal-gas part at t plus the residual at (rho, t). A fluid without a backend equation
// answers 0, like an empty slot.
double Cv(const tpf_fluid* f, double rho, double t)
{
    if (!tpf_back_has(f)) return 0.0;
    return tpf_back_cv0(f, t) + tpf_back_cvres(f, rho, t);
}

// Internal energy is the ideal part plus the residual plus the fluid's energy offset. Without a
// backend only the offset is left.
double U(const tpf_fluid* f, double rho, double t)
{
    if (!tpf_back_has(f)) return f->u_offset;
    return tpf_back_u0(f, t) + tpf_back_ures(f, rho, t) + f->u_offset;
}

double S(const tpf_fluid* f, double rho, double t)
{
    if (!tpf_back_has(f)) return f->s_offset;
    // Mixtures take their ideal-gas entropy from the mixture routine, whose arguments come in (t,
    // rho) order, unlike tpf_s0's (rho, t).
    const double s0 = f->eos_kind == TPF_KIND_MIX ? tpf_s0_mix(f, t, rho) : tpf_s0(f, rho, t);
    return s0 + tpf_back_sres(f, rho, t) + f->s_offset;
}

double Viscosity(tpf_fluid* f, double rho, double t, double* weight)
{
    // An empty viscosity slot reports the missing property and answers 0.
    if (!f->slot_visc) {
        tpf_transport_missing(f, "viscosity");
        return 0.0;
    }
    return f->slot_visc(f, rho, t, weight);
}

double Conductivity(tpf_fluid* f, double rho, double t)
{
    if (!f->slot_cond) {
        tpf_transport_missing(f, "thermal conductivity");
        return 0.0;
    }
    // The enhancement slot takes a viscosity. It is computed with e = 0 and flag 2, so tpf_mu
    // never blends it, and copies of rho and t are passed because tpf_mu takes pointers. Without
    // an enhancement slot the enhancement is 0 and no viscosity is computed.
    double e = 0.0;
    int flag = 2;
    double r = rho, tt = t;
    const double enh = f->slot_enh ? f->slot_enh(f, rho, t, tpf_mu(f, &r, &tt, &e, &flag)) : 0.0;
    return f->slot_cond(f, rho, t, enh);
}

}  // namespace

extern "C" {

// Each Peng-Robinson slot forwards to the PR routines with the coefficients of the fluid's PR
// model. cv adds the ideal-gas part tpf_cv0 to the PR residual, and the cvs slot gives that same
// cv.
double tpf_p_pr(tpf_fluid* f, double rho, double t) { return pr_p(Pr(f), rho, t); }
double tpf_dpdv_pr(tpf_fluid* f, double rho, double t) { return pr_dpdv(Pr(f), rho, t); }
double tpf_dpdt_pr(tpf_fluid* f, double rho, double t) { return pr_dpdt(Pr(f), rho, t); }
double tpf_dudv_pr(tpf_fluid* f, double rho, double t) { return pr_dudv(Pr(f), rho, t); }
double tpf_cv_pr(tpf_fluid* f, double rho, double t) { return tpf_cv0(f, t) + pr_cvres(Pr(f), rho, t); }
double tpf_cvs_pr(tpf_fluid* f, double rho, double t) { return tpf_cv_pr(f, rho, t); }
double tpf_sat_t_pr(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* psat)
{
    // The PR saturation solve works in specific volumes: it starts from 1/rho, and its vapour and
    // liquid volumes are inverted into densities. The x output is discarded, and the vapour
    // density is also the return value.
    double vv = 0.0, vl = 0.0, x = 0.0;
    pr_sat_t_x(f->pr_model, t, 1.0 / rho, &vv, &vl, psat, &x);
    *rho_v = 1.0 / vv;
    *rho_l = 1.0 / vl;
    return *rho_v;
}

// The _vt_ forms convert to rho = 1/v before the state test. So v = 0 gives an infinite density
// and NaN, and a negative v gives a negative density and NaN.
double tpf_p_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_p_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : BackP(f, 1.0 / *v, *t);
}
double tpf_p_rt_(double* rho, double* t, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_p_rt_");
    if (Outside(f, *rho, *t)) return kNaN;
    // The _rt_ forms go through the fluid's slot rather than the backend call used by the matching
    // _vt_ form. An empty slot answers 0.
    return f->slot_p ? f->slot_p(f, *rho, *t) : 0.0;
}
double tpf_dpdv_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_dpdv_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : BackDpdv(f, 1.0 / *v, *t);
}
double tpf_dpdv_rt_(double* rho, double* t, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_dpdv_rt_");
    if (Outside(f, *rho, *t)) return kNaN;
    return f->slot_dpdv ? f->slot_dpdv(f, *rho, *t) : 0.0;
}
double tpf_d2pdv2_rt_(double* rho, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_d2pdv2_rt_");
    return Outside(f, *rho, *t) ? kNaN : BackD2pdv2(f, *rho, *t);
}
// dp/drho = dp/dv * dv/drho, with dv/drho = -v^2. A NaN from the state test passes through the
// product.
double tpf_dpdrho_vt_(double* v, double* t, int* n) { return -*v * *v * tpf_dpdv_vt_(v, t, n); }
// This is the same chain rule written in rho, since -1/rho^2 equals -v^2.
double tpf_dpdrho_rt_(double* rho, double* t, int* n) { return -tpf_dpdv_rt_(rho, t, n) / (*rho * *rho); }
double tpf_d2pdrho2_rt_(double* rho, double* t, int* n)
{
    const double v = 1.0 / *rho;
    // Differentiating -v^2 dp/dv once more in rho, with d/drho = -v^2 d/dv, gives v^3 (v d2p/dv2 +
    // 2 dp/dv). Example: rho = 2 gives v = 0.5, so the result is 0.125 (0.5 p'' + 2 p').
    return v * v * v * (v * tpf_d2pdv2_rt_(rho, t, n) + 2.0 * tpf_dpdv_rt_(rho, t, n));
}
double tpf_dpdt_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_dpdt_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : BackDpdt(f, 1.0 / *v, *t);
}
double tpf_dpdt_rt_(double* rho, double* t, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_dpdt_rt_");
    if (Outside(f, *rho, *t)) return kNaN;
    return f->slot_dpdt ? f->slot_dpdt(f, *rho, *t) : 0.0;
}
double tpf_dudv_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_dudv_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : BackDudv(f, 1.0 / *v, *t);
}
double tpf_dudv_rt_(double* rho, double* t, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_dudv_rt_");
    if (Outside(f, *rho, *t)) return kNaN;
    return f->slot_dudv ? f->slot_dudv(f, *rho, *t) : 0.0;
}
double tpf_cv_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_cv_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : Cv(f, 1.0 / *v, *t);
}
double tpf_cv_rt_(double* rho, double* t, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_cv_rt_");
    if (Outside(f, *rho, *t)) return kNaN;
    return f->slot_cvs ? f->slot_cvs(f, *rho, *t) : 0.0;
}
// cvcb reads the cv slot, while tpf_cv_rt_ reads the cvs slot and tpf_cv_vt_ the backend.
double tpf_cvcb_vt_(double* v, double* t, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_cvcb_vt_");
    if (Outside(f, 1.0 / *v, *t)) return kNaN;
    return f->slot_cv ? f->slot_cv(f, 1.0 / *v, *t) : 0.0;
}
double tpf_u_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_u_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : U(f, 1.0 / *v, *t);
}
double tpf_u_rt_(double* rho, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_u_rt_");
    return Outside(f, *rho, *t) ? kNaN : U(f, *rho, *t);
}
// This form is for callers already holding the fluid object. There is no state test, so a bad
// state reaches the equation as it is.
double tpf_u_state(const tpf_fluid* f, double rho, double t) { return U(f, rho, t); }
double tpf_h_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_h_vt_");
    const double rho = 1.0 / *v;
    if (Outside(f, rho, *t)) return kNaN;
    // h = u + p v, with both parts at the same converted density. A NaN state returns before
    // either is evaluated.
    return U(f, rho, *t) + *v * BackP(f, rho, *t);
}
// h = u + p/rho, built from two entry points that each answer NaN outside, so h is NaN there too.
// The pressure comes from the p slot, not from the backend as in tpf_h_vt_.
double tpf_h_rt_(double* rho, double* t, int* n) { return tpf_u_rt_(rho, t, n) + tpf_p_rt_(rho, t, n) / *rho; }
double tpf_s_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_s_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : S(f, 1.0 / *v, *t);
}
double tpf_s_rt_(double* rho, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_s_rt_");
    return Outside(f, *rho, *t) ? kNaN : S(f, *rho, *t);
}
// Helmholtz f = u - T s and Gibbs g = h - T s are assembled from the entry points, each of which
// repeats the fluid lookup and state test.
double tpf_f_vt_(double* v, double* t, int* n) { return tpf_u_vt_(v, t, n) - *t * tpf_s_vt_(v, t, n); }
double tpf_g_vt_(double* v, double* t, int* n) { return tpf_h_vt_(v, t, n) - *t * tpf_s_vt_(v, t, n); }
double tpf_g_rt_(double* rho, double* t, int* n) { return tpf_h_rt_(rho, t, n) - *t * tpf_s_rt_(rho, t, n); }
double tpf_cp_vt_(double* v, double* t, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_cp_vt_");
    return Outside(f, 1.0 / *v, *t) ? kNaN : tpf_cp(f, 1.0 / *v, *t);
}
double tpf_w_vt_(double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_w_vt_");
    const double rho = 1.0 / *v;
    if (Outside(f, rho, *t)) return kNaN;
    if (!tpf_back_has(f)) return 0.0;  // no equation: 0 like every dispatched quantity, not 0/0
    // The speed of sound follows from w^2 = -v^2 (dp/dv)_s and (dp/dv)_s = (cp/cv)(dp/dv)_T. Here
    // cp = cv - T (dp/dT)^2/(dp/dv), and every part comes from the backend at one state.
    const double dpdv = BackDpdv(f, rho, *t), dpdt = BackDpdt(f, rho, *t), cv = Cv(f, rho, *t);
    const double cp = cv - *t * dpdt * dpdt / dpdv;
    return *v * std::sqrt(-dpdv * cp / cv);
}

double tpf_alphar(tpf_fluid* f, double rho, double t)
{
    // The residual Helmholtz energy divided by R T, with the fluid's specific gas constant, gives
    // the dimensionless alpha_r. tpf_z likewise gives the compressibility factor p/(rho R T).
    return tpf_back_ares(f, rho, t) / (t * f->r_specific);
}
double tpf_z(tpf_fluid* f, double rho, double t) { return BackP(f, rho, t) / (rho * f->r_specific * t); }
double tpf_pdv(tpf_fluid* f, double rho, double t) { return tpf_back_pdv(f, rho, t); }
double tpf_cp(tpf_fluid* f, double rho, double t)
{
    // cp needs all three slots, and any empty slot makes it 0. cp - cv = -T (dp/dT)^2/(dp/dv),
    // which is positive wherever dp/dv is negative.
    if (!f->slot_cv || !f->slot_dpdt || !f->slot_dpdv) return 0.0;
    const double dpdt = f->slot_dpdt(f, rho, t);
    return f->slot_cv(f, rho, t) - t * dpdt * dpdt / f->slot_dpdv(f, rho, t);
}

double tpf_mu(tpf_fluid* f, double* rho, double* t, double* e, int* flag)
{
    // The weight is a copy of *e, so the slot may change it without touching the caller's
    // exponent.
    double weight = *e;
    const double mu = Viscosity(f, *rho, *t, &weight);
    // Only flag 0 with a set blend value returns the geometric blend elem45^e mu^(1-e). Here e = 0
    // leaves mu and e = 1 gives elem45. Example: elem45 = 4, mu = 1 and e = 0.5 give 2.
    if (*flag == 0 && BlendSet(f)) return std::pow(f->elem45, *e) * std::pow(mu, 1.0 - *e);
    return mu;
}
double tpf_mu_vt_(double*, double* v, double* t, double*, int* n)
{
    // e = 0 with flag 2 means no blend. The first and fourth arguments are not read.
    double rho = 1.0 / *v, e = 0.0;
    int flag = 2;
    return tpf_mu(Fluid(n, "tpf_mu_vt_"), &rho, t, &e, &flag);
}
double tpf_nu_vt_(double* unused, double* v, double* t, double* unused2, int* n)
{
    // Kinematic viscosity is nu = mu v, that is mu/rho.
    return tpf_mu_vt_(unused, v, t, unused2, n) * *v;
}
double tpf_mu_pair(tpf_fluid* f, double* rho1, double* rho2, double* t, double* e, double* mu1, double* mu2)
{
    // Both viscosities share one weight variable, so whatever the first call leaves in it is what
    // the second call sees. The second density's viscosity is blended whenever a blend value is
    // set, regardless of any flag, while the first is returned unblended.
    double weight = *e;
    const double m2 = Viscosity(f, *rho2, *t, &weight);
    *mu2 = BlendSet(f) ? std::pow(m2, 1.0 - *e) * std::pow(f->elem45, *e) : m2;
    *mu1 = Viscosity(f, *rho1, *t, &weight);
    return *mu1;
}
void tpf_mu_pair_vt_(double*, double* t, double* v1, double* v2, double* mu1, double* mu2, int* n)
{
    // With e = 0, the blend of mu2 reduces to plain mu2.
    double r1 = 1.0 / *v1, r2 = 1.0 / *v2, e = 0.0;
    tpf_mu_pair(Fluid(n, "tpf_mu_pair_vt_"), &r1, &r2, t, &e, mu1, mu2);
}
void tpf_nu_pair_vt_(double* unused, double* t, double* v1, double* v2, double* nu1, double* nu2, int* n)
{
    // Each viscosity is multiplied by its own specific volume.
    double mu1 = 0.0, mu2 = 0.0;
    tpf_mu_pair_vt_(unused, t, v1, v2, &mu1, &mu2, n);
    *nu1 = mu1 * *v1;
    *nu2 = mu2 * *v2;
}
double tpf_lambda_vt_(double*, double* v, double* t, double*, int* n)
{
    // Conductivity is evaluated at rho = 1/v. The first and fourth arguments are not read.
    return Conductivity(Fluid(n, "tpf_lambda_vt_"), 1.0 / *v, *t);
}
void tpf_lambda_pair_vt_(double*, double* t, double* v1, double* v2, double* l1, double* l2, int* n)
{
    // Both phases are evaluated at the same temperature, each with its own density.
    tpf_fluid* f = Fluid(n, "tpf_lambda_pair_vt_");
    *l1 = Conductivity(f, 1.0 / *v1, *t);
    *l2 = Conductivity(f, 1.0 / *v2, *t);
}
double tpf_sigma(tpf_fluid* f, double t)
{
    // Mixtures use their own surface-tension routine. Other kinds need a sigma record; without one
    // the property is reported missing and 0 returned.
    if (f->eos_kind == TPF_KIND_MIX) return tpf_mix_sigma(f, t);
    if (!f->sigma) {
        tpf_transport_missing(f, "surface tension");
        return 0.0;
    }
    return tpf_sigma_eval(f->sigma, t);
}
double tpf_sigma_t_(double*, double* t, int* n) { return tpf_sigma(Fluid(n, "tpf_sigma_t_"), *t); }

void tpf_fluid_sat_top(int* n, int* code, double* out)
{
    const tpf_fluid* f = Fluid(n, "tpf_fluid_sat_top");
    // Backend saturation data take precedence over the PR and MBWR curves. An unknown code leaves
    // *out as it was.
    if (const tpf_satdata* sd = tpf_back_satdata(f)) {
        // The temperature-based curves' top for codes 10-12, the pressure-based for 20-22.
        switch (*code) {
        case 10: *out = sd->t_top; break;
        case 11: *out = sd->p_top_t; break;
        case 12: *out = sd->rho_top_t; break;
        case 20: *out = sd->t_top_p; break;
        case 21: *out = sd->p_top; break;
        case 22: *out = sd->rho_top_p; break;
        default: break;
        }
        return;
    }
    // The MBWR model is stored untyped and is cast to reach its saturation curve. A PR or MBWR
    // kind without a model returns here.
    const tpf_satcurve* sc = nullptr;
    if (f->eos_kind == TPF_KIND_PR && f->pr_model) sc = f->pr_model->sat;
    if (f->eos_kind == TPF_KIND_MBWR && f->mbwr_model) sc = static_cast<const tpf_mbwr_model*>(f->mbwr_model)->sat;
    if (!sc) return;
    switch (*code) {
    case 10:
    case 20: *out = sc->t_crit; break;
    case 11:
    case 21: *out = sc->p_crit; break;
    case 12:
    case 22: *out = sc->rho_crit; break;
    default: break;
    }
}

void tpf_molar_mass_(double* m, int* n) { *m = Fluid(n, "tpf_molar_mass_")->molar_mass; }
void tpf_crit_sat_(double* pc, double* vc, double* tc, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_crit_sat_");
    // Sources are tried in order: the MBWR curve, then backend saturation data, then the PR curve.
    // The critical volume is 1/rho_crit, and a fluid matching none of these gets zeros.
    if (f->eos_kind == TPF_KIND_MBWR && f->mbwr_model) {
        const tpf_satcurve* sc = static_cast<const tpf_mbwr_model*>(f->mbwr_model)->sat;
        *pc = sc->p_crit;
        *vc = 1.0 / sc->rho_crit;
        *tc = sc->t_crit;
        return;
    }
    if (const tpf_satdata* sd = tpf_back_satdata(f)) {
        *pc = sd->p_crit;
        *vc = 1.0 / sd->rho_crit;
        *tc = sd->t_crit;
        return;
    }
    if (f->eos_kind == TPF_KIND_PR && f->pr_model) {
        *pc = f->pr_model->sat->p_crit;
        *vc = 1.0 / f->pr_model->sat->rho_crit;
        *tc = f->pr_model->sat->t_crit;
        return;
    }
    *pc = *vc = *tc = 0.0;
}
// Triple values come from the fluid's stored fields, not from an equation, but they are reported
// only when a backend equation exists.
void tpf_triple_db_(double* p, double* v, double* t, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_triple_db_");
    // A fluid whose block holds no triple point (rho_triple 0) also answers 0 instead of an
    // infinite volume.
    if (!tpf_back_has(f) || f->rho_triple <= 0.0) {
        *p = *v = *t = 0.0;
        return;
    }
    *p = f->p_triple;
    *v = 1.0 / f->rho_triple;
    *t = f->t_triple;
}
// rho_max times the molar mass is the mass-density limit, so its inverse is the minimum specific
// volume. tpf_eos_limits_ reports that same product as rhomax, and both give zeros without a
// backend.
void tpf_eos_max_(double* pmax, double* vmin, double* tmax, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_eos_max_");
    if (!tpf_back_has(f)) {
        *pmax = *vmin = *tmax = 0.0;
        return;
    }
    *pmax = f->p_max;
    *vmin = 1.0 / (f->molar_mass * f->rho_max);
    *tmax = f->t_max;
}
void tpf_eos_limits_(double* pmax, double* rhomax, double* tmax, double* tmin, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_eos_limits_");
    if (!tpf_back_has(f)) {
        *pmax = *rhomax = *tmax = *tmin = 0.0;
        return;
    }
    *pmax = f->p_max;
    *rhomax = f->molar_mass * f->rho_max;
    *tmax = f->t_max;
    *tmin = f->t_min;
}

}  // extern "C"
