/*
 * Computes the thermodynamic properties of a Helmholtz-energy fluid. Every residual quantity is
 * built from the core's reduced derivatives (helm_ar and its delta/tau derivatives), mapped by the
 * chain rule for one of three argument kinds, and pressure, its volume derivatives and the
 * residual energies follow from those. On top sit the state solvers: T at (p, rho) by Newton, p at
 * (rho, T) with the dome's pressure inside it, and v at (p, T) with tracking of the saturation
 * side. tpf_helm_setup or tpf_helm_ref_model must fill coef, res_kind, r_gas and inv_rho_red
 * before any property call. The object also caches the last reduced arguments and the ideal-gas
 * cv0 and u0.
 */
#include "properties/two_phase/tpf_helm_fluid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_sat_builders.h"
#include "properties/two_phase/tpf_sat_correction.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

// The reduced arguments of the core at (rho, T) and, for the corresponding-states kind, the
// mapping derivatives.
struct Args {
    // The two arguments passed to the core: (rho, T) for the direct kind, (delta, tau) otherwise;
    // m is filled only for the ECS kind and is read only in the ECS branches.
    double a, b;
    tpf_ecs_map m;
};

Args At(tpf_helm_fluid* h, double rho, double t)
{
    Args x;
    // Only the reduced kind keeps (delta, tau) in the object, so the several derivative calls at
    // one (rho, T) compute them once.
    if (h->res_kind == TPF_RES_REDUCED) {
        if (h->last_rho != rho || h->last_t != t) {
            h->last_delta = rho * h->inv_rho_red;
            h->last_tau = h->coef->Tred / t;
            h->last_rho = rho;
            h->last_t = t;
        }
        x.a = h->last_delta;
        x.b = h->last_tau;
        return x;
    }
    switch (h->res_kind) {
    case TPF_RES_DIRECT:
        x.a = rho;
        x.b = t;
        break;
    case TPF_RES_ECS:
        x.m = ecs_map_at(h->ecs, rho, t);
        x.a = x.m.delta0;
        x.b = x.m.tau0;
        break;
    // Any other res_kind value gets the reduced arguments without the cache.
    default:
        x.a = rho * h->inv_rho_red;
        x.b = h->coef->Tred / t;
        break;
    }
    return x;
}

// Uses h and x from the calling function's scope; each use is one call of the core at (x.a, x.b)
// with the object's work memory.
#define AR(fn) fn(h->coef, h->work, x.a, x.b)

}  // namespace

extern "C" {

tpf_helm_fluid* tpf_helm_fluid_new(void)
{
    // calloc zeroes every field, so cv0_t and u0_t start at 0, the header's "none yet" tag.
    auto* h = static_cast<tpf_helm_fluid*>(std::calloc(1, sizeof(tpf_helm_fluid)));
    if (!h) FatalAllocError("tpf_helm_fluid_new");
    h->sat = tpf_satdata_new();
    h->work = InitGlobalTPFHelm1();
    // -10 marks r_gas and inv_rho_red as unset until a coefficient row fills them.
    h->r_gas = -10.0;
    h->inv_rho_red = -10.0;
    return h;
}

tpf_helm_fluid* tpf_helm_ref_model(int code, int index)
{
    tpf_helm_fluid* h = tpf_helm_fluid_new();
    // Each early return hands back the empty object, not null, so the caller still clears and
    // frees it.
    if (!zyr::properties::TpfIsHelmholtzCode(code)) return h;
    const int eos_row = zyr::properties::TpfFindEosRow(index, code);
    if (eos_row < 0) return h;
    const auto& row = tpf_db_block(index)[eos_row];
    // row[1] is the model row, row[3] the residual kind and row[4] the ECS row.
    const int model_row = static_cast<int>(row[1]);
    double t_min, t_max, p_max, rho_max, r_molar, omega;
    tpf_helm_coef* coef = tpf_helm_coef_get(model_row, &t_min, &t_max, &p_max, &rho_max, &r_molar, &omega);
    if (!coef) return h;
    h->work->row = model_row;
    h->coef = coef;
    h->res_kind = static_cast<int>(row[3]);
    // Example: r_molar 8.314 and M 44 give 1000 * 8.314 / 44 = 189.0.
    h->r_gas = 1000.0 * r_molar / coef->M;
    h->inv_rho_red = 1.0 / (coef->M * coef->rhored);
    if (h->res_kind == TPF_RES_ECS) {
        double m, tc, pc, rhoc;
        // The ECS object's limits overwrite local copies only and are discarded here.
        h->ecs = tpf_ecs_coef_get(static_cast<int>(row[4]), coef->rhored, coef->Tred, &m, &tc, &pc, &rhoc, &t_min,
                                  &t_max, &p_max, &rho_max);
    }
    return h;
}

void tpf_helm_fluid_clear(tpf_helm_fluid* h)
{
    // Frees the owned sat and work but not h itself; coef and ecs are left alone.
    if (!h) return;
    std::free(h->sat);
    h->sat = nullptr;
    tpf_helm_work_release(h->work);
    std::free(h->work);
    h->work = nullptr;
}

double tpf_helm_a(tpf_helm_fluid* h, double rho, double t)
{
    const Args x = At(h, rho, t);
    return h->r_gas * t * AR(helm_ar);
}

// Derivative of a = R T ar in T. For the reduced kind tau = Tred/T, so dtau/dT = -tau/T and the
// result is R (ar - tau ar_tau).
double tpf_helm_a_t(tpf_helm_fluid* h, double rho, double t)
{
    const Args x = At(h, rho, t);
    const double R = h->r_gas;
    switch (h->res_kind) {
    case TPF_RES_DIRECT: return R * (AR(helm_ar) + t * AR(helm_ar_t));
    // For the ECS kind both mapped arguments depend on T and each contributes through its own
    // derivative.
    case TPF_RES_ECS: return R * (AR(helm_ar) + t * (x.m.ddelta0_dT * AR(helm_ar_d) + x.m.dtau0_dT * AR(helm_ar_t)));
    default: return R * (AR(helm_ar) - x.b * AR(helm_ar_t));
    }
}

double tpf_helm_a_rho(tpf_helm_fluid* h, double rho, double t)
{
    const Args x = At(h, rho, t);
    const double R = h->r_gas;
    switch (h->res_kind) {
    case TPF_RES_DIRECT: return R * t * AR(helm_ar_d);
    case TPF_RES_ECS: return R * t * (x.m.ddelta0_drho * AR(helm_ar_d) + x.m.dtau0_drho * AR(helm_ar_t));
    // For the reduced kind ddelta/drho is inv_rho_red.
    default: return R * t * h->inv_rho_red * AR(helm_ar_d);
    }
}

double tpf_helm_a_tt(tpf_helm_fluid* h, double rho, double t)
{
    const Args x = At(h, rho, t);
    const double R = h->r_gas;
    switch (h->res_kind) {
    case TPF_RES_DIRECT: return R * (2.0 * AR(helm_ar_t) + t * AR(helm_ar_tt));
    case TPF_RES_ECS: {
        const tpf_ecs_map& m = x.m;
        return R *
               ((t * m.d2delta0_dT2 + 2.0 * m.ddelta0_dT) * AR(helm_ar_d) +
                (t * m.d2tau0_dT2 + 2.0 * m.dtau0_dT) * AR(helm_ar_t) +
                t * m.ddelta0_dT * m.ddelta0_dT * AR(helm_ar_dd) +
                2.0 * t * m.ddelta0_dT * m.dtau0_dT * AR(helm_ar_dt) + t * m.dtau0_dT * m.dtau0_dT * AR(helm_ar_tt));
    }
    // Differentiating ar - tau ar_tau once more, the ar_tau terms cancel and leave tau^2 ar_tautau
    // / T.
    default: return R * x.b * x.b * AR(helm_ar_tt) / t;
    }
}

double tpf_helm_a_rhorho(tpf_helm_fluid* h, double rho, double t)
{
    const Args x = At(h, rho, t);
    const double R = h->r_gas;
    switch (h->res_kind) {
    case TPF_RES_DIRECT: return R * t * AR(helm_ar_dd);
    case TPF_RES_ECS: {
        const double ar = x.m.ddelta0_drho, br = x.m.dtau0_drho;
        return R * t * (ar * ar * AR(helm_ar_dd) + 2.0 * ar * br * AR(helm_ar_dt) + br * br * AR(helm_ar_tt));
    }
    default: return R * t * h->inv_rho_red * h->inv_rho_red * AR(helm_ar_dd);
    }
}

double tpf_helm_a_rhot(tpf_helm_fluid* h, double rho, double t)
{
    const Args x = At(h, rho, t);
    const double R = h->r_gas;
    switch (h->res_kind) {
    case TPF_RES_DIRECT: return R * (AR(helm_ar_d) + t * AR(helm_ar_dt));
    case TPF_RES_ECS: {
        const tpf_ecs_map& m = x.m;
        return R * ((t * m.d2delta0_dTdrho + m.ddelta0_drho) * AR(helm_ar_d) +
                    (t * m.d2tau0_dTdrho + m.dtau0_drho) * AR(helm_ar_t) +
                    t * m.ddelta0_dT * m.ddelta0_drho * AR(helm_ar_dd) +
                    t * (m.ddelta0_dT * m.dtau0_drho + m.ddelta0_drho * m.dtau0_dT) * AR(helm_ar_dt) +
                    t * m.dtau0_dT * m.dtau0_drho * AR(helm_ar_tt));
    }
    // d/dT of T k ar_delta with dtau/dT = -tau/T gives k (ar_delta - tau ar_deltatau).
    default: return R * h->inv_rho_red * (AR(helm_ar_d) - x.b * AR(helm_ar_dt));
    }
}

double tpf_helm_a_rhorhorho(tpf_helm_fluid* h, double rho, double t)
{
    const Args x = At(h, rho, t);
    const double R = h->r_gas;
    switch (h->res_kind) {
    case TPF_RES_DIRECT: return R * t * AR(helm_ar_ddd);
    case TPF_RES_ECS: {
        const double ar = x.m.ddelta0_drho, br = x.m.dtau0_drho;
        return R * t *
               (ar * ar * ar * AR(helm_ar_ddd) + 3.0 * ar * ar * br * AR(helm_ar_ddt) +
                3.0 * ar * br * br * AR(helm_ar_dtt) + br * br * br * AR(helm_ar_ttt));
    }
    default: {
        const double k = h->inv_rho_red;
        return R * t * k * k * k * AR(helm_ar_ddd);
    }
    }
}

double tpf_helm_p(tpf_helm_fluid* h, double rho, double t)
{
    // The ideal-gas part rho R T plus the residual part rho^2 da/drho.
    return rho * h->r_gas * t + rho * rho * tpf_helm_a_rho(h, rho, t);
}

double tpf_helm_dpdt(tpf_helm_fluid* h, double rho, double t)
{
    return rho * rho * tpf_helm_a_rhot(h, rho, t) + rho * h->r_gas;
}

double tpf_helm_dpdv(tpf_helm_fluid* h, double rho, double t)
{
    // dp/dv = -rho^2 dp/drho with dp/drho = R T + 2 rho a_rho + rho^2 a_rhorho, expanded.
    return -rho * rho * rho * (2.0 * tpf_helm_a_rho(h, rho, t) + rho * tpf_helm_a_rhorho(h, rho, t)) -
           rho * rho * h->r_gas * t;
}

// d2p/dv2 = 2 rho^3 dp/drho + rho^4 d2p/drho2. Expanding both gives the 6, 6 and 1 coefficients on
// a_rho, rho a_rhorho and rho^2 a_rhorhorho.
double tpf_helm_d2pdv2(tpf_helm_fluid* h, double rho, double t)
{
    const double r2 = rho * rho;
    return r2 * r2 *
               (6.0 * tpf_helm_a_rho(h, rho, t) + 6.0 * rho * tpf_helm_a_rhorho(h, rho, t) +
                r2 * tpf_helm_a_rhorhorho(h, rho, t)) +
           2.0 * r2 * rho * h->r_gas * t;
}

double tpf_helm_dudv(tpf_helm_fluid* h, double rho, double t)
{
    // T dp/dT - p: the ideal-gas terms rho R T cancel, leaving only residual derivatives.
    return rho * rho * (t * tpf_helm_a_rhot(h, rho, t) - tpf_helm_a_rho(h, rho, t));
}

double tpf_helm_ares(tpf_helm_fluid* h, double rho, double t) { return tpf_helm_a(h, rho, t); }
double tpf_helm_ures(tpf_helm_fluid* h, double rho, double t)
{
    return tpf_helm_a(h, rho, t) - t * tpf_helm_a_t(h, rho, t);
}
double tpf_helm_sres(tpf_helm_fluid* h, double rho, double t) { return -tpf_helm_a_t(h, rho, t); }
double tpf_helm_cvres(tpf_helm_fluid* h, double rho, double t) { return -t * tpf_helm_a_tt(h, rho, t); }
double tpf_helm_hres(tpf_helm_fluid* h, double rho, double t)
{
    // Adds p/rho = R T + rho a_rho in full, so the ideal pv term R T is part of this value.
    return tpf_helm_ures(h, rho, t) + h->r_gas * t + rho * tpf_helm_a_rho(h, rho, t);
}
double tpf_helm_gres(tpf_helm_fluid* h, double rho, double t)
{
    return tpf_helm_a(h, rho, t) + rho * tpf_helm_a_rho(h, rho, t);
}
double tpf_helm_pdv(tpf_helm_fluid* h, double rho, double t)
{
    return -h->r_gas * t * std::log(rho) - tpf_helm_a(h, rho, t);
}

}  // extern "C"

namespace {

// Newton in T at fixed rho on p(rho, T) = p, with dp/dT as the slope. Each step is clamped to half
// of the current T: at T 300 K a raw step of -200 K becomes -150 K. It stops at |dT/T| < tol or
// after the 21st pass, so *count is at most 21.
double NewtonT(tpf_helm_fluid* h, double p, double rho, double t, double tol, int* count)
{
    if (count) *count = 0;
    int passes = 0;
    for (;;) {
        const double pc = rho * h->r_gas * t + rho * rho * tpf_helm_a_rho(h, rho, t);
        double dt = (p - pc) / (rho * rho * tpf_helm_a_rhot(h, rho, t) + rho * h->r_gas);
        dt = std::clamp(dt, -0.5 * t, 0.5 * t);
        t += dt;
        ++passes;
        if (count) *count = passes;
        if (std::fabs(dt / t) < tol || passes > 20) break;
    }
    return t;
}

tpf_helm_fluid* Helm(tpf_fluid* f) { return static_cast<tpf_helm_fluid*>(f->helm_model); }

// The volume of a state on the glide at (p, T), p strictly between the bubble pressure pb and
// the dew pressure pd: from the two-phase line p = i + s rho, v = s/(p - i). Where the splines
// of s and i, fitted apart, put that volume outside the saturated volumes at T (negative for
// near-azeotropes, whose slope is small), the line through the two saturated states is taken,
// which keeps the volume between them.
double GlideVolume(const tpf_satdata* sd, double t, double p, double pb, double pd, double s, double i)
{
    const double v = s / (p - i);
    const double rl = tpf_sd_rhol_t(sd, t), rv = tpf_sd_rhov_t(sd, t);
    if (v >= 1.0 / rl && v <= 1.0 / rv) return v;
    // Interpolates the density linearly in p, from rv at pd to rl at pb. Example: rv 20 and rl
    // 1000 with p halfway give rho 510 kg/m3.
    return 1.0 / (rv + (p - pd) / (pb - pd) * (rl - rv));
}

}  // namespace

extern "C" {

double tpf_helm_t_prho(tpf_helm_fluid* h, double p, double rho, double t_start, int* count)
{
    return NewtonT(h, p, rho, t_start, 1e-13, count);
}

double tpf_helm_t_prho_sat(tpf_fluid* f, double p, double rho, double t_start, int mode, int* count)
{
    double rv = 0.0, rl = 0.0, tsat = 0.0;
    // A fluid with constituents needs rho to choose its state in the glide; a pure fluid's
    // saturation is fixed by p alone.
    if (f->n_comp > 1)
        tpf_helm_sat_prho(f, p, rho, &rv, &rl, &tsat);
    else
        tpf_helm_sat_p(f, p, &rv, &rl, &tsat);
    // rl > 0 holds only below the top of the curves. Inside the dome no Newton is run and T is the
    // saturation temperature.
    if (rl > 0.0 && rv < rho && rho < rl) {
        if (count) *count = 0;
        return tsat;
    }
    return NewtonT(Helm(f), p, rho, mode == 1 ? t_start : tsat, 1e-10, count);
}

double tpf_helm_p2ph(tpf_fluid* f, double rho, double t, double* psat)
{
    tpf_helm_fluid* h = Helm(f);
    const tpf_satdata* sd = h->sat;
    // Above the curves' top temperature there is no dome, so the pressure is the equation of
    // state's.
    if (t >= sd->t_top) {
        *psat = sd->p_top_t;
        return tpf_helm_p(h, rho, t);
    }
    if (f->n_comp > 1) {
        double rv = 0.0, rl = 0.0, ps = 0.0;
        tpf_helm_sat_t_spline(f, t, rho, &rv, &rl, &ps);
        *psat = ps;
        // A blend outside its spline dome falls through to the liquid-curve inversion below, and
        // *psat is then overwritten.
        if (rv < rho && rho < rl) return ps;
    }
    double p = tpf_sd_pl_t(sd, t);
    // Newton on Tl(p) = t with a relative step, p *= 1 + c. It runs at most 52 passes and stops
    // once |c| < 1e-14.
    for (int k = 0; k < 52; ++k) {
        const double c = (t - tpf_sd_tl_p(sd, p)) / (p * tpf_sd_dtl_dp(sd, p));
        p *= 1.0 + c;
        if (std::fabs(c) < 1e-14) break;
    }
    *psat = p;
    const double rv = tpf_sd_rhov_p(sd, p), rl = tpf_sd_rhol_p(sd, p);
    // A density outside the saturated densities at that pressure is single-phase.
    if (rho > rl || rho < rv) return tpf_helm_p(h, rho, t);
    return p;
}

int tpf_helm_side_below_ptable(tpf_fluid* f, double p, double t)
{
    const tpf_satdata* sd = Helm(f)->sat;
    if (f->n_comp < 2 || !(p < sd->p_low) || !(t >= sd->t_low && t <= sd->t_top)) return -1;
    const double pb = tpf_sd_pl_t(sd, t), pd = tpf_sd_pv_t(sd, t), s = tpf_sd_slope(sd, t);
    // Strictly inside the glide; which of pb and pd is higher follows the sign of the two-phase
    // line's slope.
    if ((s < 0.0 && pb < p && p < pd) || (s > 0.0 && pd < p && p < pb)) return -1;
    // On or past the bubble pressure away from the glide: the liquid side. Example with s > 0: pd
    // 100 kPa, pb 120 kPa and p 130 kPa give 0.
    if ((p >= pb && s >= 0.0) || (p <= pb && s <= 0.0)) return 0;
    if ((p <= pd && s >= 0.0) || (p >= pd && s <= 0.0)) return 1;
    return -1;
}

double tpf_helm_v_pt(tpf_fluid* f, double p, double t, double v_start, int* phase, int* crossed)
{
    tpf_helm_fluid* h = Helm(f);
    const tpf_satdata* sd = h->sat;
    *crossed = 0;
    const int mode = GetDisconMode();
    double rho = 0.0;
    // A positive v_start skips the saturation query and the phase tracking altogether.
    if (v_start > 0.0) {
        rho = 1.0 / v_start;
    } else {
        double rv = 0.0, rl = 0.0, tsat = 0.0;
        tpf_helm_sat_p(f, p, &rv, &rl, &tsat);
        // A blend at T and p within the curves: inside the glide the glide volume is returned
        // without any equation-of-state solve; otherwise tsat comes from the bubble or dew line at
        // p.
        if (f->n_comp >= 2 && t <= sd->t_top && p <= sd->p_top) {
            const double pb = tpf_sd_pl_t(sd, t), pd = tpf_sd_pv_t(sd, t);
            const double s = tpf_sd_slope(sd, t), i = tpf_sd_icpt(sd, t);
            if ((s < 0.0 && pb < p && p < pd) || (s > 0.0 && pd < p && p < pb)) return GlideVolume(sd, t, p, pb, pd, s, i);
            if ((p >= pb && s >= 0.0) || (p <= pb && s <= 0.0))
                tsat = tpf_sd_tl_p(sd, p);
            else if ((p <= pd && s >= 0.0) || (p >= pd && s <= 0.0))
                tsat = tpf_sd_tv_p(sd, p);
        }
        // Below the pressure table of a blend the side comes from its bubble and dew pressures at
        // T, not from tsat of the extrapolated pressure-based curves.
        const int known_side = tpf_helm_side_below_ptable(f, p, t);
        // A definite side below the pressure table overrides the comparison of T with tsat.
        const bool vapour = known_side >= 0 ? known_side == 1 : t > tsat;
        if (*phase != -1) {
            const int side = vapour ? 1 : 0;
            ZYRSystem* sys = GetCurrentSystem();
            // The system's first call adopts the side. A later change of side is adopted in mode
            // 0, with the warning only below the curves' top (rl > 0); in other modes it is only
            // flagged as a discontinuity and *phase is kept.
            if (sys && sys->firstCall) {
                *phase = side;
            } else if (side != *phase) {
                if (mode == 0) {
                    *phase = side;
                    if (rl > 0.0) {
                        FPrintMessage(stderr, "\nWarning: saturation curve crossed  ");
                        *crossed = 1;
                    }
                } else {
                    const int changed = 1;
                    FlagDiscon(&changed);
                }
            }
        }
        // Starts 1 % beyond the saturated density on the chosen side; the liquid start uses the
        // saturated liquid density at T rather than at p.
        if (rl > 0.0)
            rho = vapour ? 0.99 * rv : 1.01 * tpf_sd_rhol_t(sd, t);
        else
            rho = t < sd->t_top ? 1.01 * tpf_sd_rhol_t(sd, t) : 0.99 * rv;
    }
    bool settled = false;
    double dpdv = 0.0;
    rho = zyr::properties::two_phase::SettleDensity(
        p, rho,
        [&](double d, double& pr, double& p1, double& p2) {
            pr = tpf_helm_p(h, d, t);
            p1 = tpf_helm_dpdv(h, d, t);
            p2 = tpf_helm_d2pdv2(h, d, t);
        },
        &settled, &dpdv, nullptr);
    // Settled on a falling isotherm: a state.
    if (settled && dpdv < 0.0) return 1.0 / rho;
    // A root on a loop of the isotherm (helium at 21.6 MPa, 3.117 K: 257.96 kg/m3, where p falls
    // with rho), or the last iterate of passes that did not settle, is no state: the search again
    // from other starts, or NaN.
    return tpf_back_stable_volume(f, p, t, 1.0 / rho);
}

// Slot adapters: each takes the Helmholtz object from the fluid and forwards the call.
double tpf_p_helm(tpf_fluid* f, double rho, double t) { return tpf_helm_p(Helm(f), rho, t); }
double tpf_dpdv_helm(tpf_fluid* f, double rho, double t) { return tpf_helm_dpdv(Helm(f), rho, t); }
double tpf_dpdt_helm(tpf_fluid* f, double rho, double t) { return tpf_helm_dpdt(Helm(f), rho, t); }
double tpf_dudv_helm(tpf_fluid* f, double rho, double t) { return tpf_helm_dudv(Helm(f), rho, t); }
double tpf_helm_cv0(tpf_fluid* f, double t)
{
    tpf_helm_fluid* h = Helm(f);
    // Recomputes only when T differs from the tagged temperature of the last evaluation.
    if (h->cv0_t != t) {
        h->cv0 = tpf_cv0(f, t);
        h->cv0_t = t;
    }
    return h->cv0;
}
double tpf_helm_u0(tpf_fluid* f, double t)
{
    tpf_helm_fluid* h = Helm(f);
    if (h->u0_t != t) {
        h->u0 = tpf_u0(f, t);
        h->u0_t = t;
    }
    return h->u0;
}
double tpf_cv_helm(tpf_fluid* f, double rho, double t) { return tpf_helm_cv0(f, t) + tpf_helm_cvres(Helm(f), rho, t); }
double tpf_cvs_helm(tpf_fluid* f, double rho, double t) { return tpf_cv_helm(f, rho, t); }
// The saturation slot returns the vapour density, which is also written to *rho_v.
double tpf_sat_t_helm(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* psat)
{
    tpf_helm_sat_t(f, t, rho, rho_v, rho_l, psat);
    return *rho_v;
}

int tpf_helm_setup(tpf_fluid* f, int model_row, int ecs_kind, int ecs_row)
{
    tpf_helm_fluid* h = tpf_helm_fluid_new();
    f->helm_model = h;
    h->work->row = model_row;
    double rho_max = 0.0;
    h->coef = tpf_helm_coef_get(model_row, &f->t_min, &f->t_max, &f->p_max, &rho_max, &f->r_molar, &f->omega);
    if (!h->coef) return 2;
    f->rho_max = rho_max;
    h->res_kind = ecs_kind;
    f->eos_kind = TPF_KIND_HELM;
    // Only the ECS kind keeps its kind. Every other ecs_kind is stored as the reduced kind, and
    // the fluid's critical constants and molar mass then come from the coefficient object.
    if (ecs_kind == TPF_RES_ECS) {
        double rmax = 0.0;
        h->ecs = tpf_ecs_coef_get(ecs_row, h->coef->rhored, h->coef->Tred, &f->molar_mass, &f->t_crit, &f->p_crit,
                                  &f->rho_crit, &f->t_min, &f->t_max, &f->p_max, &rmax);
        if (!h->ecs) return 2;
        f->rho_max = rmax;
        f->molar_mass_kg = f->molar_mass / 1000.0;
        h->r_gas = f->r_molar / f->molar_mass_kg;
    } else {
        h->res_kind = TPF_RES_REDUCED;
        f->t_crit = h->coef->Tc;
        f->p_crit = h->coef->pc;
        f->rho_crit = h->coef->rhoc;
        f->molar_mass = h->coef->M;
        h->r_gas = 1000.0 * f->r_molar / f->molar_mass;
    }
    // Uses f->molar_mass, which for the ECS kind comes from the ECS object and otherwise from the
    // coefficient object.
    h->inv_rho_red = 1.0 / (h->coef->rhored * f->molar_mass);
    f->slot_p = tpf_p_helm;
    f->slot_dpdv = tpf_dpdv_helm;
    f->slot_dpdt = tpf_dpdt_helm;
    f->slot_dudv = tpf_dudv_helm;
    f->slot_cvs = tpf_cvs_helm;
    f->slot_cv = tpf_cv_helm;
    f->slot_sat_t = tpf_sat_t_helm;
    // The curves are built here only for a fluid with n_comp 0; the critical point is first copied
    // in, with the factor 1000 on pressure and the molar mass on density.
    if (f->n_comp == 0) {
        tpf_satdata* sd = h->sat;
        sd->t_crit = f->t_crit;
        sd->p_crit = f->p_crit * 1000.0;
        sd->rho_crit = f->rho_crit * f->molar_mass;
        tpf_helm_sat_build(h, f->omega, f->t_min);
    }
    return 0;
}

}  // extern "C"
