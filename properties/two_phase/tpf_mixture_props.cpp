/*
 * Evaluates a multi-fluid Helmholtz mixture model: residual properties per unit mass at the
 * fluid's own composition m->x, and per-mole properties, fugacities and their derivatives at any
 * composition x. The mass-based functions take delta and tau from reducing values stored in the
 * mix model (v_red_x, t_red_x), while the molar ones recompute the reducing functions at x through
 * State and Reducing. Composition derivatives of alpha^r combine each constituent's pure Helmholtz
 * terms with pair departure terms scaled by F_ij, and the fugacity-coefficient derivatives in T, p
 * and x are assembled from these building blocks. Volume from (p, T) settles a Newton start chosen
 * from the mix model's saturation data, and tpf_mix_set_slots installs the mixture callbacks in
 * the fluid's property slots.
 */
#include "properties/two_phase/tpf_mixture_props.h"

#include <cfloat>
#include <cmath>

#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_sat_correction.h"
#include "properties/two_phase/tpf_satdata.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

// The value of a derivative function that writes its result to an out argument.
template <class Fn>
double Value(Fn fn, tpf_fluid* m, const double* x, double rho, double t)
{
    double v = 0.0;
    fn(m, x, rho, t, &v);
    return v;
}

constexpr double kR = 8.3144598;  // J/(mol K)
// Size of the local per-component arrays below; every loop runs to m->n_comp, so n_comp must not
// exceed it.
constexpr int N = TPF_MIX_N;

// The mixture model behind the fluid's untyped mix_model pointer; the functions here read reducing
// values, departure functions, pair work areas and saturation data from it.
tpf_mix_model* ModelOf(const tpf_fluid* m) { return static_cast<tpf_mix_model*>(m->mix_model); }

// Mass-based reduced variables use the reducing values stored in the mix model, not ones computed
// from a composition argument; e.g. rho = 2 with v_red_x = 0.1 gives delta = 0.2.
double Delta(const tpf_fluid* m, double rho) { return rho * ModelOf(m)->v_red_x; }
double Tau(const tpf_fluid* m, double t) { return ModelOf(m)->t_red_x / t; }

using HelmFn = double (*)(const tpf_helm_coef*, tpf_helm_work*, double, double);
using DepFn = double (*)(const tpf_departure*, tpf_departure_work*, double, double);

// The derivative of alpha^r in x_i at constant delta, tau and the other fractions, for the
// derivative given by (pure, dep): value_oi + sum_{k != i} x_k F_ik value_ik.
void DxOf(tpf_fluid* m, const double* x, double delta, double tau, HelmFn pure, DepFn dep, double* out)
{
    tpf_mix_model* mm = ModelOf(m);
    const int n = m->n_comp;
    // Pure-fluid term of constituent i from its own Helmholtz model; it does not depend on x.
    for (int i = 0; i < n; ++i) {
        auto* h = static_cast<tpf_helm_fluid*>(m->comp[i]->helm_model);
        out[i] = pure(h->coef, h->work, delta, tau);
    }
    // Each unordered pair is visited once: the pair term x_i x_j F_ij alpha_ij differentiates to
    // x_j F_ij alpha_ij in x_i and to x_i F_ij alpha_ij in x_j, hence the two updates.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const tpf_departure* d = mm->departure[i][j];
            // Pairs without departure terms or with F_ij = 0 add nothing.
            if (!d || d->n_pol + d->n_exp == 0 || mm->f_pair[i][j] == 0.0) continue;
            const double v = mm->f_pair[i][j] * dep(d, mm->pair_work[i][j], delta, tau);
            out[i] += x[j] * v;
            out[j] += x[i] * v;
        }
}

// H[i][j] = F_ij alpha_ij (i != j), 0 on the diagonal.
void SecondDx(tpf_fluid* m, double delta, double tau, tpf_mat5 h)
{
    tpf_mix_model* mm = ModelOf(m);
    const int n = m->n_comp;
    // Cleared first because only pairs with departure terms are written below; the diagonal stays
    // 0.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) h[i][j] = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const tpf_departure* d = mm->departure[i][j];
            if (!d || d->n_pol + d->n_exp == 0 || mm->f_pair[i][j] == 0.0) continue;
            h[i][j] = h[j][i] = mm->f_pair[i][j] * tpf_dep_alpha(d, mm->pair_work[i][j], delta, tau);
        }
}

// Mole-fraction-weighted sum, sum_k x_k v_k.
double Weighted(const double* x, const double* v, int n)
{
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += x[k] * v[k];
    return s;
}

// The reducing values and their first derivatives at x.
struct Reducing {
    double tr, vr, rhor;
    double dtr[N], dvr[N], drhor[N];
    // n dT_r/dn_i and n drho_r/dn_i: the x derivative minus its x-weighted mean, because adding
    // moles of i changes every fraction; e.g. x = (0.5, 0.5) with dtr = (10, 30) gives a mean of
    // 20 and ndtr = (-10, 10).
    double ndtr[N], ndrhor[N];
    Reducing(tpf_fluid* m, const double* x)
    {
        const int n = m->n_comp;
        tr = tpf_mix_tred(m, x);
        vr = tpf_mix_vred(m, x);
        rhor = 1.0 / vr;
        tpf_mix_dtred_dx(m, x, dtr);
        tpf_mix_dvred_dx(m, x, dvr);
        // rho_r = 1/v_r, so drho_r/dx_i = -rho_r^2 dv_r/dx_i.
        for (int i = 0; i < n; ++i) drhor[i] = -rhor * rhor * dvr[i];
        const double st = Weighted(x, dtr, n), sv = Weighted(x, dvr, n);
        for (int i = 0; i < n; ++i) {
            ndtr[i] = dtr[i] - st;
            ndrhor[i] = -rhor * rhor * (dvr[i] - sv);
        }
    }
};

// d/dx_j (n dY/dn_i) from the Hessian and the first derivatives of Y.
void DxNdn(int n, const double* x, const tpf_mat5 hess, const double* dy, tpf_mat5 out)
{
    // Differentiates dy_i - sum_k x_k dy_k in x_j, giving hess[i][j] - dy_j - sum_k x_k
    // hess[k][j]; the inner sum reads hess[j][k], so hess must be symmetric.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += x[k] * hess[j][k];
            out[i][j] = hess[i][j] - dy[j] - s;
        }
}

// Newton on T at (p, rho) from t0, each step at most half the temperature; stops when
// |step/T| < tol or after 21 steps.
double NewtonT(tpf_fluid* m, double p, double rho, double t0, double tol, int* count)
{
    double t = t0;
    int k = 0;
    for (; k < 21; ++k) {
        // Newton step in T at fixed density: the pressure misfit over dp/dT.
        double step = (p - tpf_mix_p(m, rho, t)) / tpf_mix_dpdt(m, rho, t);
        // Clamping to half of T keeps T positive and damps far starts; e.g. T = 300 with a raw
        // step of +400 moves only to 450.
        if (step > 0.5 * t) step = 0.5 * t;
        if (step < -0.5 * t) step = -0.5 * t;
        t += step;
        if (std::fabs(step / t) < tol) {
            // count includes the converging step; without convergence it ends at 21.
            ++k;
            break;
        }
    }
    if (count) *count = k;
    return t;
}

}  // namespace

extern "C" {

// ---- mass-based functions at the fluid's own composition ----------------------------------

double tpf_mix_a_res(tpf_fluid* m, double rho, double t)
{
    // Residual Helmholtz energy per unit mass, R_specific T alpha^r.
    return m->r_specific * t * tpf_mix_alphar(m, m->x, Delta(m, rho), Tau(m, t));
}
double tpf_mix_a_res_tau(tpf_fluid* m, double rho, double t)
{
    // Despite the name, the T derivative of a_res at constant density: d(R T alpha^r)/dT = R
    // (alpha^r - tau alpha^r_tau), since dtau/dT = -tau/T.
    const double d = Delta(m, rho), tau = Tau(m, t);
    return m->r_specific * (tpf_mix_alphar(m, m->x, d, tau) - tau * tpf_mix_alphar_t(m, m->x, d, tau));
}
double tpf_mix_a_res_d(tpf_fluid* m, double rho, double t)
{
    // d a_res/drho; each density derivative brings a factor v_red_x from delta = rho v_red_x.
    return m->r_specific * t * ModelOf(m)->v_red_x * tpf_mix_alphar_d(m, m->x, Delta(m, rho), Tau(m, t));
}
double tpf_mix_a_res_dd(tpf_fluid* m, double rho, double t)
{
    const double vr = ModelOf(m)->v_red_x;
    return m->r_specific * t * vr * vr * tpf_mix_alphar_dd(m, m->x, Delta(m, rho), Tau(m, t));
}
double tpf_mix_a_res_ddd(tpf_fluid* m, double rho, double t)
{
    const double vr = ModelOf(m)->v_red_x;
    return m->r_specific * t * vr * vr * vr * tpf_mix_alphar_ddd(m, m->x, Delta(m, rho), Tau(m, t));
}
double tpf_mix_a_res_dt(tpf_fluid* m, double rho, double t)
{
    // Mixed derivative d2 a_res/(drho dT), the T derivative of R T v_r alpha^r_delta.
    const double d = Delta(m, rho), tau = Tau(m, t);
    return m->r_specific * ModelOf(m)->v_red_x *
           (tpf_mix_alphar_d(m, m->x, d, tau) - tau * tpf_mix_alphar_dt(m, m->x, d, tau));
}
double tpf_mix_a_res_tt(tpf_fluid* m, double rho, double t)
{
    // d2 a_res/dT2 = R tau^2 alpha^r_tautau / T: the alpha^r_tau terms from differentiating
    // alpha^r - tau alpha^r_tau cancel.
    const double tau = Tau(m, t);
    return m->r_specific * tau * tau * tpf_mix_alphar_tt(m, m->x, Delta(m, rho), tau) / t;
}

double tpf_mix_p(tpf_fluid* m, double rho, double t)
{
    // Zero density returns 0 directly, before any residual term is evaluated.
    if (rho == 0.0) return 0.0;
    // p = rho R T + rho^2 da_res/drho, ideal plus residual part.
    return m->r_specific * rho * t + rho * rho * tpf_mix_a_res_d(m, rho, t);
}
double tpf_mix_dpdt(tpf_fluid* m, double rho, double t)
{
    return m->r_specific * rho + rho * rho * tpf_mix_a_res_dt(m, rho, t);
}
double tpf_mix_dpdv(tpf_fluid* m, double rho, double t)
{
    // dp/dv = -rho^2 dp/drho with dp/drho = R T + 2 rho a_d + rho^2 a_dd, expanded.
    return -rho * rho * rho * (rho * tpf_mix_a_res_dd(m, rho, t) + 2.0 * tpf_mix_a_res_d(m, rho, t)) -
           rho * rho * m->r_specific * t;
}
double tpf_mix_d2pdv2(tpf_fluid* m, double rho, double t)
{
    const double r2 = rho * rho;
    return 2.0 * r2 * rho * m->r_specific * t +
           r2 * r2 *
               (6.0 * tpf_mix_a_res_d(m, rho, t) + 6.0 * rho * tpf_mix_a_res_dd(m, rho, t) +
                r2 * tpf_mix_a_res_ddd(m, rho, t));
}
double tpf_mix_dudv(tpf_fluid* m, double rho, double t)
{
    // du/dv at constant T is T dp/dT - p; the ideal terms R rho T cancel, leaving rho^2 (T a_dt -
    // a_d).
    return rho * rho * (t * tpf_mix_a_res_dt(m, rho, t) - tpf_mix_a_res_d(m, rho, t));
}
double tpf_mix_ures(tpf_fluid* m, double rho, double t)
{
    // u_res = a_res - T da_res/dT, with tpf_mix_a_res_tau supplying the T derivative.
    return tpf_mix_a_res(m, rho, t) - t * tpf_mix_a_res_tau(m, rho, t);
}
double tpf_mix_fres(tpf_fluid* m, double rho, double t) { return tpf_mix_a_res(m, rho, t); }
double tpf_mix_hres_p(tpf_fluid* m, double rho, double t)
{
    // Residual u plus p/rho with the full pressure, ideal part included.
    return tpf_mix_ures(m, rho, t) + tpf_mix_p(m, rho, t) / rho;
}
double tpf_mix_sres(tpf_fluid* m, double rho, double t) { return -tpf_mix_a_res_tau(m, rho, t); }
double tpf_mix_cvres(tpf_fluid* m, double rho, double t) { return -t * tpf_mix_a_res_tt(m, rho, t); }
double tpf_mix_cvres_b(tpf_fluid* m, double rho, double t) { return tpf_mix_cvres(m, rho, t); }
double tpf_mix_pdv(tpf_fluid* m, double rho, double t)
{
    return -m->r_specific * t * std::log(rho) - tpf_mix_a_res(m, rho, t);
}
double tpf_p_mix(tpf_fluid* m, double rho, double t) { return tpf_mix_p(m, rho, t); }
double tpf_dpdv_mix(tpf_fluid* m, double rho, double t) { return tpf_mix_dpdv(m, rho, t); }
double tpf_dpdt_mix(tpf_fluid* m, double rho, double t) { return tpf_mix_dpdt(m, rho, t); }
double tpf_dudv_mix(tpf_fluid* m, double rho, double t) { return tpf_mix_dudv(m, rho, t); }
// Total cv: the ideal-gas cv0 at T plus the residual part.
double tpf_cv_mix(tpf_fluid* m, double rho, double t) { return tpf_cv0_mix(m, t) + tpf_mix_cvres(m, rho, t); }
double tpf_cvs_mix(tpf_fluid* m, double rho, double t) { return tpf_cv_mix(m, rho, t); }
void tpf_mix_set_slots(tpf_fluid* m)
{
    // Installs the mixture versions in the fluid's generic property slots; the cvs and cv slots
    // both resolve to the same total cv.
    m->slot_p = tpf_p_mix;
    m->slot_dpdv = tpf_dpdv_mix;
    m->slot_dpdt = tpf_dpdt_mix;
    m->slot_dudv = tpf_dudv_mix;
    m->slot_cvs = tpf_cvs_mix;
    m->slot_cv = tpf_cv_mix;
}

double tpf_mix_t_prho(tpf_fluid* m, double p, double rho, double t0, int* count)
{
    return NewtonT(m, p, rho, t0, 1e-13, count);
}

double tpf_mix_t_prho_sat(tpf_fluid* m, double p, double rho, double t0, int start, int* count)
{
    double rv = 0.0, rl = 0.0, tsat = 0.0;
    // Saturation densities rv, rl and temperature tsat for (p, rho) from the stored saturation
    // data.
    tpf_sd_state_prho(ModelOf(m)->satdata, p, rho, &rv, &rl, &tsat);
    // Between the two saturation densities the state is two-phase and its temperature is tsat
    // itself, returned with zero Newton steps; the test requires rl > 0.
    if (rl > 0.0 && rv < rho && rho < rl) {
        if (count) *count = 0;
        return tsat;
    }
    // Outside that band: Newton at the looser tolerance 1e-10, from t0 only when start is 1,
    // otherwise from tsat.
    return NewtonT(m, p, rho, start == 1 ? t0 : tsat, 1e-10, count);
}

double tpf_mix_v_pt_newton(tpf_fluid* m, double p, double t, double rho)
{
    bool settled = false;
    double dpdv = 0.0;
    // Settles the density on p(rho) = p using the first and second v derivatives of pressure; the
    // input rho is a start density, while the result is a specific volume.
    rho = zyr::properties::two_phase::SettleDensity(
        p, rho,
        [&](double d, double& pr, double& p1, double& p2) {
            pr = tpf_mix_p(m, d, t);
            p1 = tpf_mix_dpdv(m, d, t);
            p2 = tpf_mix_d2pdv2(m, d, t);
        },
        &settled, &dpdv, nullptr);
    // Settled on a falling isotherm: a state.
    if (settled && dpdv < 0.0) return 1.0 / rho;
    // A root on a loop of the isotherm, or the last iterate of passes that did not settle, is no
    // state: the search again from other starts, or NaN.
    return tpf_back_stable_volume(m, p, t, 1.0 / rho);
}

double tpf_mix_v_pt(tpf_fluid* m, double p, double t, double v_guess, int* phase, int* crossed)
{
    *crossed = 0;
    // The discontinuity mode decides, below, whether a side change is flagged or accepted with a
    // warning.
    const int mode = GetDisconMode();
    // A positive guess skips the saturation logic and phase tracking: Newton from 1/v_guess, with
    // crossed left at 0.
    if (v_guess > 0.0) return tpf_mix_v_pt_newton(m, p, t, 1.0 / v_guess);
    const tpf_satdata* sd = ModelOf(m)->satdata;
    // The side of the saturation curves: T against the saturation temperature at p (the mean of
    // bubble and dew, or the bubble or dew temperature when p lies beyond that line at T).
    double rv = 0.0, rl = 0.0, ts = 0.0;
    tpf_sd_sat_p(sd, p, &rv, &rl, &ts);
    // The saturation pressures at T are consulted only at or below the top of the saturation data
    // (t_top, p_top).
    if (t <= sd->t_top && p <= sd->p_top) {
        const double pa = tpf_sd_pv_t(sd, t), pb = tpf_sd_pl_t(sd, t);
        const double slope = tpf_sd_slope(sd, t), icpt = tpf_sd_icpt(sd, t);
        // Between the two saturation pressures at T the state is two-phase: the volume comes
        // straight from the stored slope and intercept at T, without Newton.
        if ((slope < 0.0 && pb < p && p < pa) || (slope > 0.0 && pa < p && p < pb)) return slope / (p - icpt);
        if ((p <= pb && slope <= 0.0) || (p >= pb && slope >= 0.0))
            ts = tpf_sd_tl_p(sd, p);
        else if ((p >= pa && slope <= 0.0) || (p <= pa && slope >= 0.0))
            ts = tpf_sd_tv_p(sd, p);
    }
    // phase = -1 turns off side tracking.
    if (*phase != -1) {
        const int side = t > ts ? 1 : 0;
        // First call: record the side, 1 above ts, 0 at or below.
        if (isfirstcall()) {
            *phase = side;
        } else if (mode != 0) {
            // With a discontinuity mode set, a side change is reported through FlagDiscon and
            // phase keeps its old value.
            if (side != *phase) {
                const int changed = 1;
                FlagDiscon(&changed);
            }
        } else if (side != *phase) {
            *phase = side;
            // Mode 0 accepts the new side; the warning and crossed = 1 come only when a saturation
            // state exists at p (rl > 0).
            if (rl > 0.0) {
                FPrintMessage(stderr, "\nWarning: saturation curve crossed  ");
                *crossed = 1;
            }
        }
    }
    // Vapour-like above ts; with no saturation state at p, vapour-like at or above t_top.
    const bool vapour = rl > 0.0 ? t > ts : t >= sd->t_top;
    // Start 1 % below the saturated vapour density at p, or 1 % above the saturated liquid density
    // at T.
    const double rho = vapour ? 0.99 * rv : 1.01 * tpf_sd_rhol_t(sd, t);
    return tpf_mix_v_pt_newton(m, p, t, rho);
}

// ---- molar building blocks ------------------------------------------------------------------

void tpf_mix_ndtred_dn(tpf_fluid* m, const double* x, double* out)
{
    Reducing r(m, x);
    for (int i = 0; i < m->n_comp; ++i) out[i] = r.ndtr[i];
}

void tpf_mix_ndrhored_dn(tpf_fluid* m, const double* x, double* out)
{
    Reducing r(m, x);
    for (int i = 0; i < m->n_comp; ++i) out[i] = r.ndrhor[i];
}

void tpf_mix_nddelta_dn(tpf_fluid* m, const double* x, double delta, double* out)
{
    Reducing r(m, x);
    // n ddelta/dn_i at constant T and V: delta = n/(V rho_r), so the 1 comes from n and the second
    // term from rho_r.
    for (int i = 0; i < m->n_comp; ++i) out[i] = delta * (1.0 - r.vr * r.ndrhor[i]);
}

void tpf_mix_dalphar_dx(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    // Plain x_i derivative of alpha^r at constant delta and tau, built by DxOf from the alpha^r
    // value functions.
    DxOf(m, x, delta, tau, helm_ar, tpf_dep_alpha, out);
}
void tpf_mix_dalphar_d_dx(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    DxOf(m, x, delta, tau, helm_ar_d, tpf_dep_alpha_d, out);
}
void tpf_mix_dalphar_t_dx(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    DxOf(m, x, delta, tau, helm_ar_t, tpf_dep_alpha_t, out);
}

void tpf_mix_ndalphar_dn(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    const int n = m->n_comp;
    Reducing r(m, x);
    double ax[N];
    tpf_mix_dalphar_dx(m, x, delta, tau, ax);
    const double ad = tpf_mix_alphar_d(m, x, delta, tau), at = tpf_mix_alphar_t(m, x, delta, tau);
    const double sx = Weighted(x, ax, n);
    // n dalpha^r/dn_i at constant T, V and other mole numbers: the chain rule through delta and
    // tau, plus the x derivative taken at constant other mole numbers (ax_i - sum_k x_k ax_k).
    for (int i = 0; i < n; ++i)
        out[i] = delta * ad * (1.0 - r.vr * r.ndrhor[i]) + tau * at * r.ndtr[i] / r.tr + ax[i] - sx;
}

void tpf_mix_dnalphar_dn(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    tpf_mix_ndalphar_dn(m, x, delta, tau, out);
    const double a = tpf_mix_alphar(m, x, delta, tau);
    // Adding alpha^r gives d(n alpha^r)/dn_i; ln phi_i is this minus ln Z.
    for (int i = 0; i < m->n_comp; ++i) out[i] += a;
}

void tpf_mix_ndalphar_dn_d(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    const int n = m->n_comp;
    Reducing r(m, x);
    double adx[N];
    tpf_mix_dalphar_d_dx(m, x, delta, tau, adx);
    const double ad = tpf_mix_alphar_d(m, x, delta, tau), add = tpf_mix_alphar_dd(m, x, delta, tau),
                 adt = tpf_mix_alphar_dt(m, x, delta, tau);
    const double sx = Weighted(x, adx, n);
    // Delta derivative of n dalpha^r/dn_i: delta ad becomes ad + delta add, tau at becomes tau
    // adt, and the x part uses alpha^r_delta's x derivatives.
    for (int i = 0; i < n; ++i)
        out[i] = (ad + delta * add) * (1.0 - r.vr * r.ndrhor[i]) + tau * adt * r.ndtr[i] / r.tr + adx[i] - sx;
}

void tpf_mix_ndalphar_d_dn(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    const int n = m->n_comp;
    Reducing r(m, x);
    double adx[N];
    tpf_mix_dalphar_d_dx(m, x, delta, tau, adx);
    const double add = tpf_mix_alphar_dd(m, x, delta, tau), adt = tpf_mix_alphar_dt(m, x, delta, tau);
    const double sx = Weighted(x, adx, n);
    // n d(alpha^r_delta)/dn_i, the same construction applied to alpha^r_delta instead of alpha^r.
    for (int i = 0; i < n; ++i)
        out[i] = delta * add * (1.0 - r.vr * r.ndrhor[i]) + tau * adt * r.ndtr[i] / r.tr + adx[i] - sx;
}

void tpf_mix_ndalphar_dn_t(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    const int n = m->n_comp;
    Reducing r(m, x);
    double atx[N];
    tpf_mix_dalphar_t_dx(m, x, delta, tau, atx);
    const double at = tpf_mix_alphar_t(m, x, delta, tau), att = tpf_mix_alphar_tt(m, x, delta, tau),
                 adt = tpf_mix_alphar_dt(m, x, delta, tau);
    const double sx = Weighted(x, atx, n);
    // Tau derivative of n dalpha^r/dn_i: tau at becomes at + tau att.
    for (int i = 0; i < n; ++i)
        out[i] = delta * adt * (1.0 - r.vr * r.ndrhor[i]) + (at + tau * att) * r.ndtr[i] / r.tr + atx[i] - sx;
}

void tpf_mix_dalphar_dx_trho(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    Reducing r(m, x);
    double ax[N];
    tpf_mix_dalphar_dx(m, x, delta, tau, ax);
    const double ad = tpf_mix_alphar_d(m, x, delta, tau), at = tpf_mix_alphar_t(m, x, delta, tau);
    // At constant T and rho, x_i moves delta by delta dv_r/v_r and tau by tau dT_r/T_r.
    for (int i = 0; i < m->n_comp; ++i) out[i] = delta * ad * r.dvr[i] / r.vr + tau * at * r.dtr[i] / r.tr + ax[i];
}

// d(alpha^r_delta)/dx_i at constant T and rho: a change of x_i moves delta = rho v_r by
// -delta v_r drho_r/dx_i and tau = T_r/T by tau (dT_r/dx_i)/T_r. This is the true derivative: the
// textbook's first term, which is not dimensionless, gives wrong fugacities.
void tpf_mix_dalphar_d_dx_b(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    Reducing r(m, x);
    double adx[N];
    tpf_mix_dalphar_d_dx(m, x, delta, tau, adx);
    const double add = tpf_mix_alphar_dd(m, x, delta, tau), adt = tpf_mix_alphar_dt(m, x, delta, tau);
    for (int i = 0; i < m->n_comp; ++i)
        out[i] = -add * delta * r.vr * r.drhor[i] + adt * tau * r.dtr[i] / r.tr + adx[i];
}

void tpf_mix_dalphar_d_dx_trho(tpf_fluid* m, const double* x, double delta, double tau, double* out)
{
    tpf_mix_dalphar_d_dx_b(m, x, delta, tau, out);
    // Delta times d(alpha^r_delta)/dx_i at constant T and rho, the form that dp/dx_i needs in
    // tpf_mix_dlnphi_dx.
    for (int i = 0; i < m->n_comp; ++i) out[i] *= delta;
}

void tpf_mix_dx_ndalphar_dn(tpf_fluid* m, const double* x, double delta, double tau, tpf_mat5 out)
{
    const int n = m->n_comp;
    Reducing r(m, x);
    tpf_mat5 ht, hr, dxt, dxr, h;
    tpf_mix_hess_tred(m, x, ht);
    tpf_mix_hess_rhored(m, x, hr);
    DxNdn(n, x, ht, r.dtr, dxt);
    DxNdn(n, x, hr, r.drhor, dxr);
    SecondDx(m, delta, tau, h);
    double ax[N], adx[N], atx[N];
    tpf_mix_dalphar_dx(m, x, delta, tau, ax);
    tpf_mix_dalphar_d_dx(m, x, delta, tau, adx);
    tpf_mix_dalphar_t_dx(m, x, delta, tau, atx);
    const double ad = tpf_mix_alphar_d(m, x, delta, tau), at = tpf_mix_alphar_t(m, x, delta, tau);
    // d/dx_j of n dalpha^r/dn_i at constant delta and tau: each factor of n dalpha^r/dn_i is
    // differentiated in x_j, using DxNdn on the Hessians of T_r and rho_r and the departure second
    // derivatives h.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double sh = 0.0;
            for (int k = 0; k < n; ++k) sh += x[k] * h[j][k];
            out[i][j] = delta * adx[j] * (1.0 - r.vr * r.ndrhor[i]) -
                        delta * ad * r.vr * (dxr[i][j] - r.vr * r.drhor[j] * r.ndrhor[i]) +
                        tau * atx[j] * r.ndtr[i] / r.tr + tau * at / r.tr * (dxt[i][j] - r.dtr[j] * r.ndtr[i] / r.tr) +
                        h[i][j] - ax[j] - sh;
        }
}

void tpf_mix_n2d2alphar_dn2(tpf_fluid* m, const double* x, double delta, double tau, tpf_mat5 out)
{
    const int n = m->n_comp;
    Reducing r(m, x);
    double nda[N], ndad[N], ndat[N], nddelta[N];
    tpf_mix_ndalphar_dn(m, x, delta, tau, nda);
    tpf_mix_ndalphar_dn_d(m, x, delta, tau, ndad);
    tpf_mix_ndalphar_dn_t(m, x, delta, tau, ndat);
    tpf_mix_nddelta_dn(m, x, delta, nddelta);
    tpf_mat5 d;
    tpf_mix_dx_ndalphar_dn(m, x, delta, tau, d);
    for (int j = 0; j < n; ++j) {
        double sd = 0.0;
        for (int k = 0; k < n; ++k) sd += x[k] * d[j][k];
        // Row j holds n d(n dalpha^r/dn_j)/dn_i: n dalpha^r/dn_i, the delta and tau derivatives of
        // n dalpha^r/dn_j times n ddelta/dn_i and n dtau/dn_i, and the x_i derivative at constant
        // other mole numbers (d[j][i] - sum_k x_k d[j][k]).
        for (int i = 0; i < n; ++i) {
            // n dtau/dn_i = tau (n dT_r/dn_i) / T_r.
            const double ndtau = tau / r.tr * r.ndtr[i];
            out[j][i] = nda[i] + ndad[j] * nddelta[i] + ndat[j] * ndtau + d[j][i] - sd;
        }
    }
}

void tpf_mix_dx_lnphi_trho(tpf_fluid* m, const double* x, double delta, double tau, tpf_mat5 out)
{
    const int n = m->n_comp;
    Reducing r(m, x);
    double ndad[N], ndat[N], axt[N];
    tpf_mix_ndalphar_dn_d(m, x, delta, tau, ndad);
    tpf_mix_ndalphar_dn_t(m, x, delta, tau, ndat);
    tpf_mix_dalphar_dx_trho(m, x, delta, tau, axt);
    tpf_mat5 d;
    tpf_mix_dx_ndalphar_dn(m, x, delta, tau, d);
    // Row j: d/dx_j at constant T and rho of d(n alpha^r)/dn_i, combining the delta and tau shifts
    // caused by x_j, the x_j derivative at constant delta and tau, and dalpha^r/dx_j from the
    // added alpha^r.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            out[j][i] = delta * ndad[i] * r.dvr[j] / r.vr + tau * ndat[i] * r.dtr[j] / r.tr + d[i][j] + axt[j];
}

void tpf_mix_dlnphi_dt_v(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const double delta = rho * tpf_mix_vred(m, x), tau = tpf_mix_tred(m, x) / t;
    double ndat[N];
    tpf_mix_ndalphar_dn_t(m, x, delta, tau, ndat);
    const double at = tpf_mix_alphar_t(m, x, delta, tau);
    // T derivative at constant density of d(n alpha^r)/dn_i only: dtau/dT = -tau/T times
    // alpha^r_tau plus the tau derivative of n dalpha^r/dn_i; tpf_mix_dlnphi_dt adds the ln Z and
    // pressure terms.
    for (int i = 0; i < m->n_comp; ++i) out[i] = -(tau / t) * (at + ndat[i]);
}

// ---- molar property functions ---------------------------------------------------------------

namespace {

// Reduced variables from the reducing functions evaluated at x, unlike Delta and Tau above, which
// use stored values.
struct State {
    double delta, tau;
    State(tpf_fluid* m, const double* x, double rho, double t)
        : delta(rho * tpf_mix_vred(m, x)), tau(tpf_mix_tred(m, x) / t)
    {}
};

}  // namespace

double tpf_mix_p_x(tpf_fluid* m, const double* x, double rho, double t)
{
    const State s(m, x, rho, t);
    // Molar pressure rho R T Z, with Z = 1 + delta alpha^r_delta.
    return rho * kR * t * (1.0 + s.delta * tpf_mix_alphar_d(m, x, s.delta, s.tau));
}

void tpf_mix_dpdt_x(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const State s(m, x, rho, t);
    *out = rho * kR *
           (1.0 + s.delta * tpf_mix_alphar_d(m, x, s.delta, s.tau) -
            s.delta * s.tau * tpf_mix_alphar_dt(m, x, s.delta, s.tau));
}

void tpf_mix_dpdrho_x(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const State s(m, x, rho, t);
    *out = kR * t *
           (1.0 + 2.0 * s.delta * tpf_mix_alphar_d(m, x, s.delta, s.tau) +
            s.delta * s.delta * tpf_mix_alphar_dd(m, x, s.delta, s.tau));
}

void tpf_mix_d2pdrho2_x(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const State s(m, x, rho, t);
    const double d = s.delta;
    // The bracket is delta times a finite sum, 0/0 at zero density: there its limit 2 R T v_r alpha^r_delta.
    if (rho == 0.0) {
        *out = 2.0 * kR * t * tpf_mix_vred(m, x) * tpf_mix_alphar_d(m, x, d, s.tau);
        return;
    }
    *out = kR * t / rho *
           (2.0 * d * tpf_mix_alphar_d(m, x, d, s.tau) + 4.0 * d * d * tpf_mix_alphar_dd(m, x, d, s.tau) +
            d * d * d * tpf_mix_alphar_ddd(m, x, d, s.tau));
}

void tpf_mix_d2pdtdrho_x(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const State s(m, x, rho, t);
    const double d = s.delta, tau = s.tau;
    *out = kR * (1.0 + 2.0 * d * tpf_mix_alphar_d(m, x, d, tau) + d * d * tpf_mix_alphar_dd(m, x, d, tau) -
                 2.0 * d * tau * tpf_mix_alphar_dt(m, x, d, tau) - d * d * tau * tpf_mix_alphar_ddt(m, x, d, tau));
}

void tpf_mix_drhodt_x(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    double dpdt = 0.0, dpdrho = 0.0;
    tpf_mix_dpdt_x(m, x, rho, t, &dpdt);
    tpf_mix_dpdrho_x(m, x, rho, t, &dpdrho);
    *out = -dpdt / dpdrho;
}

void tpf_mix_ndpdn(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const State s(m, x, rho, t);
    Reducing r(m, x);
    double ndad[N];
    tpf_mix_ndalphar_d_dn(m, x, s.delta, s.tau, ndad);
    const double ad = tpf_mix_alphar_d(m, x, s.delta, s.tau);
    for (int i = 0; i < m->n_comp; ++i)
        out[i] = rho * kR * t * (1.0 + s.delta * ad * (2.0 - r.vr * r.ndrhor[i]) + s.delta * ndad[i]);
}

// +inf at zero density (the limit of RT/p).
void tpf_mix_vpartial(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    tpf_mix_ndpdn(m, x, rho, t, out);
    // Both sides carry the factor rho R T, which made 0/0 at zero density: the limit RT/p.
    if (rho == 0.0) {
        for (int i = 0; i < m->n_comp; ++i) out[i] = HUGE_VAL;
        return;
    }
    // Partial molar volume v_i = (n dp/dn_i)/(rho^2 dp/drho); for an ideal gas n dp/dn_i = rho R T
    // and dp/drho = R T, giving v_i = 1/rho.
    const double den = rho * rho * Value(tpf_mix_dpdrho_x, m, x, rho, t);
    for (int i = 0; i < m->n_comp; ++i) out[i] /= den;
}

void tpf_mix_ndrho_dn(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    tpf_mix_ndpdn(m, x, rho, t, out);
    const double dpdrho = Value(tpf_mix_dpdrho_x, m, x, rho, t);
    // n drho/dn_i at constant T and p = rho - (n dp/dn_i)/(dp/drho); for an ideal gas rho - rho R
    // T/(R T) = 0.
    for (int i = 0; i < m->n_comp; ++i) out[i] = rho - out[i] / dpdrho;
}

// ln(x_i phi_i). A zero fraction (incipient phases set fractions below 1e-12 to 0) is floored
// at the smallest normal double inside the logarithm, so that every entry stays finite: ln 0
// = -inf would put an infinite residual into the envelope's Newton system and NaN into its step.
void tpf_mix_lnxphi(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const State s(m, x, rho, t);
    tpf_mix_dnalphar_dn(m, x, s.delta, s.tau, out);
    const double z = 1.0 + s.delta * tpf_mix_alphar_d(m, x, s.delta, s.tau);
    for (int i = 0; i < m->n_comp; ++i) out[i] += std::log((x[i] > DBL_MIN ? x[i] : DBL_MIN) / z);
}

void tpf_mix_lnphi(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    const State s(m, x, rho, t);
    tpf_mix_dnalphar_dn(m, x, s.delta, s.tau, out);
    const double z = 1.0 + s.delta * tpf_mix_alphar_d(m, x, s.delta, s.tau);
    // ln phi_i = d(n alpha^r)/dn_i - ln Z.
    for (int i = 0; i < m->n_comp; ++i) out[i] -= std::log(z);
}

void tpf_mix_fugacity(tpf_fluid* m, const double* x, double t, double rho, double* out)
{
    const State s(m, x, rho, t);
    tpf_mix_dnalphar_dn(m, x, s.delta, s.tau, out);
    for (int i = 0; i < m->n_comp; ++i) {
        const double e = out[i];
        // The exponential is capped: exponents above 230 give 1e100, below -200 give 0.
        const double ex = e > 230.0 ? 1e100 : (e < -200.0 ? 0.0 : std::exp(e));
        // f_i = x_i p phi_i = x_i rho R T exp(d(n alpha^r)/dn_i), since p = rho R T Z and the 1/Z
        // in phi cancels Z.
        out[i] = x[i] * rho * kR * t * ex;
    }
}

void tpf_mix_ndlnphi_dn(tpf_fluid* m, const double* x, double rho, double t, tpf_mat5 out)
{
    const int n = m->n_comp;
    const State s(m, x, rho, t);
    double v[N], ndp[N];
    tpf_mix_vpartial(m, x, rho, t, v);
    tpf_mix_ndpdn(m, x, rho, t, ndp);
    tpf_mix_n2d2alphar_dn2(m, x, s.delta, s.tau, out);
    // v_i (n dp/dn_j) / RT is inf times 0 at zero density; its limit there is 1.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out[i][j] += 1.0 - (rho == 0.0 ? 1.0 : v[i] * ndp[j] / (kR * t));
}

void tpf_mix_dlnphi_dp(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    // (d ln phi_i/d rho) / (dp/drho) at constant T and x, with d ln phi_i/d delta =
    // d(n dalpha^r/dn_i)/d delta + alpha^r_delta - d ln Z/d delta = d(n dalpha^r/dn_i)/d delta +
    // delta (alpha^r_delta^2 - alpha^r_delta_delta) / Z and d delta/d rho = v_r. The form
    // v_i / RT - 1/p is the difference of two terms near 1/p at low densities: it lost every digit
    // there (4.7e80 for -1.6e-5 at 1e-100 mol/m3) and is inf - inf at zero density.
    const State s(m, x, rho, t);
    tpf_mix_ndalphar_dn_d(m, x, s.delta, s.tau, out);
    const double ad = tpf_mix_alphar_d(m, x, s.delta, s.tau), add = tpf_mix_alphar_dd(m, x, s.delta, s.tau);
    const double z = 1.0 + s.delta * ad;
    double dpdrho = 0.0;
    tpf_mix_dpdrho_x(m, x, rho, t, &dpdrho);
    // At delta = 0 the ln Z term is 0, as it carries a factor delta.
    const double scale = tpf_mix_vred(m, x) / dpdrho, lnz = s.delta == 0.0 ? 0.0 : s.delta * (ad * ad - add) / z;
    for (int i = 0; i < m->n_comp; ++i) out[i] = (out[i] + lnz) * scale;
}

void tpf_mix_dlnphi_dt(tpf_fluid* m, const double* x, double rho, double t, double* out)
{
    double v[N];
    tpf_mix_vpartial(m, x, rho, t, v);
    tpf_mix_dlnphi_dt_v(m, x, rho, t, out);
    const double dpdt = Value(tpf_mix_dpdt_x, m, x, rho, t);
    // v_i (dp/dT) / RT is inf times 0 at zero density; its limit there is 1/T (v_i -> RT/p,
    // dp/dT -> p/T).
    for (int i = 0; i < m->n_comp; ++i) out[i] += 1.0 / t - (rho == 0.0 ? 1.0 / t : v[i] * dpdt / (kR * t));
}

void tpf_mix_dlnphi_dx(tpf_fluid* m, const double* x, double rho, double t, tpf_mat5 out)
{
    const int n = m->n_comp;
    const State s(m, x, rho, t);
    Reducing r(m, x);
    double v[N], adxt[N];
    tpf_mix_vpartial(m, x, rho, t, v);
    tpf_mix_dalphar_d_dx_trho(m, x, s.delta, s.tau, adxt);
    const double ad = tpf_mix_alphar_d(m, x, s.delta, s.tau);
    tpf_mat5 g;
    tpf_mix_dx_lnphi_trho(m, x, s.delta, s.tau, g);
    // v_j (dp/dx_i) / RT is inf times 0 at zero density; its limit there is rho ad dvr_i + adxt_i,
    // 0 at delta = 0 (v_j -> 1/rho).
    for (int i = 0; i < n; ++i) {
        const double dpdx = rho * kR * t * (rho * ad * r.dvr[i] + adxt[i]);
        for (int j = 0; j < n; ++j) out[i][j] = g[i][j] - (rho == 0.0 ? 0.0 : v[j] * dpdx / (kR * t));
    }
}

void tpf_mix_dlnxphi_dx(tpf_fluid* m, const double* x, double rho, double t, tpf_mat5 out)
{
    tpf_mix_dlnphi_dx(m, x, rho, t, out);
    for (int i = 0; i < m->n_comp; ++i)
        if (x[i] > 1e-50) out[i][i] += 1.0 / x[i];
}

}  // extern "C"
