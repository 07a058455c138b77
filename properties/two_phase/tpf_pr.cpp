// Peng-Robinson (1976) with alpha(T) = (1 + kappa (1 - sqrt(T/Tc)))^2 and a constant volume
// translation v = 1/rho + c.
#include "properties/two_phase/tpf_pr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numerics/solve/newton.h"
#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_sat_correction.h"
#include "properties/two_phase/tpf_sat_refine.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/zyr_system.h"

using namespace zyr::properties::two_phase;

namespace {

// Appears in the Peng-Robinson log term as 1 -/+ sqrt 2 and in the factor 2 sqrt(2) b shared by
// the residual functions.
const double kSqrt2 = std::sqrt(2.0);

// One evaluation point: w = 1/rho is the untranslated specific volume, v = w + c the translated
// one, alpha with its first and second temperature derivatives, D = v^2 + 2 b v - b^2 the
// denominator of the attractive term, and L the logarithm the residual properties need.
struct State {
    double v, w, alpha, alpha_t, alpha_tt, D, L;
};

// The log is computed only with need_l, since pressure and its volume derivatives use D alone.
// pr_roots calls this with rho = 1 because it reads only alpha.
State At(const tpf_pr_coef* c, double rho, double t, bool need_l = false)
{
    State s;
    s.w = 1.0 / rho;
    s.v = s.w + c->c;
    const double sq = std::sqrt(t * c->inv_tc);
    const double base = 1.0 + c->kappa * (1.0 - sq);
    s.alpha = base * base;
    // dalpha/dT with the signed base, not sqrt(alpha) = |base|: above T = Tc (1 + 1/kappa)^2,
    // where the base turns negative, |base| would give the derivative the wrong sign.
    s.alpha_t = -c->kappa * base * c->inv_tc / sq;
    // The derivative of alpha_t: -kappa base / sqrt(T Tc) differentiated gives kappa (1 + kappa) /
    // (2 T sqrt(T Tc)), so the base terms cancel and no sign issue remains.
    s.alpha_tt = c->kappa * (1.0 + c->kappa) * std::sqrt(c->inv_tc) / (2.0 * t * std::sqrt(t));
    s.D = s.v * s.v + 2.0 * c->b * s.v - c->b * c->b;
    // dL/dv = 2 sqrt(2) b / D, so L / (2 sqrt(2) b) is an antiderivative of 1/D in v; the residual
    // functions below integrate the attractive term with it.
    s.L = need_l ? std::log((s.v + (1.0 - kSqrt2) * c->b) / (s.v + (1.0 + kSqrt2) * c->b)) : 0.0;
    return s;
}

void Polish(const tpf_pr_coef* c, double p, double t, double* rho)
{
    // Two Newton steps on p(rho) = p, each kept only when it reduces the pressure error: the
    // closed-form roots lose digits where the cubic's roots differ by orders of magnitude.
    for (int k = 0; k < 2; ++k) {
        const double r = *rho;
        const double err = pr_p(c, r, t) - p;
        // v = 1/rho + c gives dv/drho = -1/rho^2, so dp/drho = -(dp/dv) / rho^2.
        const double dpdrho = -pr_dpdv(c, r, t) / (r * r);
        if (err == 0.0 || dpdrho == 0.0 || !std::isfinite(dpdrho)) return;
        const double next = r - err / dpdrho;
        // A step that leaves positive densities or fails to lower |p - p_target| ends the polish,
        // and the last accepted density stays.
        if (!(next > 0.0) || std::fabs(pr_p(c, next, t) - p) >= std::fabs(err)) return;
        *rho = next;
    }
}

// Residuals of the solves of the saturation builder.
struct CritWork {
    const tpf_pr_coef* c;
};

// The critical point: dp/dv = 0 and d2p/dv2 = 0 in the unknowns (T, rho), each scaled by a power
// of rho.
void CritResidual(double* x, int*, void* user, double* f, int* status)
{
    auto* w = static_cast<CritWork*>(user);
    const double t = x[0], rho = x[1];
    f[0] = pr_dpdv(w->c, rho, t) / rho;
    f[1] = pr_d2pdv2(w->c, rho, t) / (rho * rho);
    *status = 1;
}

// rho1 and rho3 hold the vapour and liquid densities of the last EqualAreaResidual call, so
// LogEqualAreaResidual can rescale by rho1 after it.
struct SatWork {
    const tpf_pr_model* m;
    double t;
    double rho1, rho3;
};

// The density where d2p/dv2 = 0 on the isotherm w->t; its pressure is the trace's start value for
// the equal-area solve.
void InflectionResidual(double* x, int*, void* user, double* f, int* status)
{
    auto* w = static_cast<SatWork*>(user);
    f[0] = pr_d2pdv2(w->m->coef, x[0], w->t);
    *status = 1;
}

// Maxwell's condition: the integral of p dv between the phases (pr_pdv is an antiderivative of p
// in v) equals p times the volume gap. 1/vap - 1/liq equals the translated gap because c is
// constant.
void EqualAreaResidual(double* x, int*, void* user, double* f, int* status)
{
    auto* w = static_cast<SatWork*>(user);
    const double p = x[0];
    *status = 1;
    if (!(p > 0.0)) {
        f[0] = NAN;  // stops the solve: no equilibrium at a non-positive pressure
        return;
    }
    double vap = 0.0, mid = 0.0, liq = 0.0;
    // pr_roots gives the lowest density first and the highest last, so vap and liq are the outer
    // roots at this pressure.
    pr_roots(w->m, p, w->t, &vap, &mid, &liq);
    w->rho1 = vap;
    w->rho3 = liq;
    const tpf_pr_coef* c = w->m->coef;
    f[0] = pr_pdv(c, vap, w->t) - pr_pdv(c, liq, w->t) - p * (1.0 / vap - 1.0 / liq);
}

// The equal-area residual in ln p, relative to p v_vap: the unknown of the solves between traced
// points, whose tolerance is then relative at 1e-4 Pa as at 1 MPa.
void LogEqualAreaResidual(double* x, int* n, void* user, double* f, int* status)
{
    double p = std::exp(x[0]);
    EqualAreaResidual(&p, n, user, f, status);
    f[0] *= static_cast<SatWork*>(user)->rho1 / p;
}

// The equilibrium at t between two traced points, from their mean ln p; kept when the solve
// converges to a vapour between the two points.
bool SolveBetween(tpf_pr_model* model, double t, const zyr::properties::SatPoint& hi,
                  const zyr::properties::SatPoint& lo, zyr::properties::SatPoint& out)
{
    // The start mean of ln p is the geometric mean of the two points' pressures.
    SatWork w{model, t, 0.0, 0.0};
    double x = 0.5 * (std::log(hi.p) + std::log(lo.p));
    const int one = 1, maxit = 300;
    const double ftol = 1e-13, xtol = 1e-13;
    int converged = 0;
    ndnr(&x, &one, LogEqualAreaResidual, nullptr, &w, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    const double p = std::exp(x);
    // Kept only strictly between the two pressures; a solve that runs to either end point or
    // beyond is rejected.
    if (!converged || !(p > lo.p && p < hi.p)) return false;
    double vap = 0.0, mid = 0.0, liq = 0.0;
    pr_roots(model, p, t, &vap, &mid, &liq);
    if (!(vap > lo.rv && vap < hi.rv) || !(liq > vap) || !std::isfinite(liq)) return false;
    // SatPoint's order here is temperature, pressure, liquid density, vapour density.
    out = {t, p, liq, vap};
    return true;
}

// The volume correction of pr_sat_t and pr_sat_t_x; the corrected volumes and the phase
// pressures at them.
void Correct(const tpf_pr_coef* c, double t, double& vl, double& vv, double& pl, double& pv)
{
    // Each phase's pressure, dp/dv, d2p/dv2 and integral of p dv, at the volumes given;
    // CorrectSatVolumes moves vl and vv from these.
    const double rl = 1.0 / vl, rv = 1.0 / vv;
    const SatPhaseValues L{pr_p(c, rl, t), pr_dpdv(c, rl, t), pr_d2pdv2(c, rl, t), pr_pdv(c, rl, t)};
    const SatPhaseValues V{pr_p(c, rv, t), pr_dpdv(c, rv, t), pr_d2pdv2(c, rv, t), pr_pdv(c, rv, t)};
    CorrectSatVolumes(L, V, vl, vv);
    pl = pr_p(c, 1.0 / vl, t);
    pv = pr_p(c, 1.0 / vv, t);
}

// The volume at (p, T) from the density rho; stable (where given) tells whether the passes
// settled on a falling isotherm.
double IterateDensity(const tpf_pr_coef* c, double p, double t, double rho, int* count, bool* stable = nullptr)
{
    // The co-volume v = b bounds the fluid's densities: rho < 1 / (b - c).
    const double pole = c->b - c->c > 0.0 ? 1.0 / (c->b - c->c) : HUGE_VAL;
    // settled and dpdv come back from SettleDensity; only their pair sets *stable.
    bool settled = false;
    double dpdv = 0.0;
    rho = SettleDensity(
        p, rho,
        [&](double r, double& pr, double& p1, double& p2) {
            pr = pr_p(c, r, t);
            p1 = pr_dpdv(c, r, t);
            p2 = pr_d2pdv2(c, r, t);
        },
        &settled, &dpdv, count, pole);
    if (stable) *stable = settled && dpdv < 0.0;
    return 1.0 / rho;
}

// SatEquilibrium gets the volume at a pressure and the integral of p dv from this isotherm, and
// changes vl, vv and p in place.
bool Equilibrium(const tpf_pr_coef* c, double t, double& vl, double& vv, double& p)
{
    return SatEquilibrium(
        vl, vv, p, [&](double q, double v) { return IterateDensity(c, q, t, 1.0 / v, nullptr); },
        [&](double v) { return pr_pdv(c, 1.0 / v, t); });
}

// At fixed rho, p = g T + h alpha(T) with g and h constant, so Newton runs on T alone. Each step
// is clamped to half of T, which keeps a positive T positive; at most 21 steps, *count is the last
// step taken.
double TFromPRho(const tpf_pr_coef* c, double p, double rho, double t, double tol, int* count)
{
    const double v = 1.0 / rho + c->c;
    const double g = c->R / (v - c->b);
    const double h = -c->a / (v * v + 2.0 * c->b * v - c->b * c->b);
    for (int k = 1; k <= 21; ++k) {
        // Only alpha and alpha_t change between steps; the volume terms were fixed before the
        // loop.
        const State s = At(c, rho, t);
        const double pt = s.alpha * h + g * t;
        const double dpdt = g + h * s.alpha_t;
        double dt = (p - pt) / dpdt;
        dt = std::clamp(dt, -0.5 * t, 0.5 * t);
        t += dt;
        if (count) *count = k;
        if (std::fabs(dt / t) < tol) break;
    }
    return t;
}

}  // namespace

extern "C" {

// Every field is -10 until tpf_pr_coef_get fills it; null when allocation fails.
tpf_pr_coef* tpf_pr_coef_new(void)
{
    auto* c = static_cast<tpf_pr_coef*>(std::malloc(sizeof(tpf_pr_coef)));
    if (!c) return nullptr;
    c->M = c->R = c->a = c->b = c->c = c->kappa = c->inv_tc = -10.0;
    return c;
}

// The outputs are written from the table row on every call; the coefficient record is built on the
// first call for a row and then returned from the global system's row cache. A row outside the
// table gives null with no output written.
tpf_pr_coef* tpf_pr_coef_get(int row, double* tc, double* pc, double* rhoc, double* t_min, double* t_max, double* p_max,
                             double* rho_max, double* r_molar, double* omega)
{
    if (row < 0 || row >= TPF_PR_ROWS) return nullptr;
    const double* r = zyr::properties::tables::kPrTable[row];
    *tc = r[6];
    *pc = r[7];
    *rhoc = r[8];
    *t_min = r[0];
    *t_max = r[1];
    *p_max = r[2] * 1000.0;
    *rho_max = r[3];
    *r_molar = r[9];
    *omega = r[5];
    // The cached record is shared by all callers of this row and is not freed by
    // tpf_pr_model_release.
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->pr_cache[row]) return sys->pr_cache[row];
    tpf_pr_coef* c = tpf_pr_coef_new();
    if (!c) FatalAllocError("tpf_pr_coef_get");
    sys->pr_cache[row] = c;
    c->M = r[4];
    c->inv_tc = 1.0 / r[6];
    // The gas constant of column 9 divided by 0.001 M; with 8.314 and M = 28 it is about 296.9.
    c->R = r[9] / (0.001 * c->M);
    c->c = r[10] / c->M;
    // b = 0.0778 R Tc / pc and a = 0.45724 R^2 Tc^2 / pc, with the table's pc multiplied by 1000
    // here, while *pc returns the unscaled column.
    c->b = 0.0778 * c->R * r[6] / (1000.0 * r[7]);
    c->a = 0.45724 * c->R * c->R * r[6] * r[6] / (1000.0 * r[7]);
    // The Peng-Robinson kappa polynomial in the acentric factor.
    c->kappa = 0.37464 + 1.54226 * r[5] - 0.26992 * r[5] * r[5];
    return c;
}

// The coefficients stay null until the caller sets them; allocation failure of the model ends the
// run.
tpf_pr_model* tpf_pr_model_new(void)
{
    auto* m = static_cast<tpf_pr_model*>(std::malloc(sizeof(tpf_pr_model)));
    if (!m) FatalAllocError("tpf_pr_model_new");
    m->coef = nullptr;
    m->sat = tpf_satcurve_new();
    return m;
}

// Frees the saturation curve only; the coefficients belong to the row cache.
void tpf_pr_model_release(tpf_pr_model* model)
{
    if (!model) return;
    std::free(model->sat);
    model->sat = nullptr;
}

// The same constants as tpf_pr_coef_get for given R, Tc and pc, with no unit factor; returns kappa
// as well.
double pr_params(double r, double tc, double pc, double omega, double* a, double* b, double* kappa)
{
    *a = 0.45724 * r * r * tc * tc / pc;
    *b = 0.0778 * r * tc / pc;
    *kappa = 0.37464 + 1.54226 * omega - 0.26992 * omega * omega;
    return *kappa;
}

// p = R T / (v - b) - a alpha / D in the translated volume.
double pr_p(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t);
    return c->R * t / (s.v - c->b) - c->a * s.alpha / s.D;
}

double pr_dpdt(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t);
    return c->R / (s.v - c->b) - c->a * s.alpha_t / s.D;
}

// Since dv = dw, this derivative in translated volume is also the derivative in 1/rho.
double pr_dpdv(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t);
    const double vb = s.v - c->b;
    return -c->R * t / (vb * vb) + 2.0 * c->a * s.alpha * (s.v + c->b) / (s.D * s.D);
}

double pr_d2pdv2(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t);
    const double vb = s.v - c->b, b = c->b;
    return 2.0 * c->R * t / (vb * vb * vb) -
           2.0 * c->a * s.alpha * (3.0 * s.v * s.v + 6.0 * b * s.v + 5.0 * b * b) / (s.D * s.D * s.D);
}

// u_res = integral of (T dp/dT - p) dv from infinite volume; only the attractive term depends on T
// in a nonlinear way, which gives a (alpha - T alpha_t) L / (2 sqrt(2) b).
double pr_ures(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t, true);
    return c->a * (s.alpha - t * s.alpha_t) * s.L / (2.0 * kSqrt2 * c->b);
}

// With the translated volume, -R T ln((v - b)/w) keeps a_res = u_res - T s_res.
double pr_ares(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t, true);
    return c->a * s.alpha * s.L / (2.0 * kSqrt2 * c->b) - c->R * t * std::log((s.v - c->b) / s.w);
}

double pr_sres(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t, true);
    return c->R * std::log((s.v - c->b) / s.w) - c->a * s.alpha_t * s.L / (2.0 * kSqrt2 * c->b);
}

// Differentiating in v gives R T / (v - b) - a alpha / D, the pressure, which is why the
// equal-area residual and Correct use this as the integral of p dv.
double pr_pdv(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t, true);
    return c->R * t * std::log(s.v - c->b) - c->a * s.alpha * s.L / (2.0 * kSqrt2 * c->b);
}

// T dp/dT - p; the repulsive term cancels and only the attractive one remains.
double pr_dudv(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t);
    return c->a * (s.alpha - t * s.alpha_t) / s.D;
}

double pr_cvres(const tpf_pr_coef* c, double rho, double t)
{
    const State s = At(c, rho, t, true);
    return -t * c->a * s.alpha_tt * s.L / (2.0 * kSqrt2 * c->b);
}

// p / rho uses the untranslated volume w, not v.
double pr_ures_pv(const tpf_pr_coef* c, double rho, double t) { return pr_ures(c, rho, t) + pr_p(c, rho, t) / rho; }

// Newton from the curve's stored critical point; on success the three critical values are replaced
// and 1 returned, otherwise the curve stays as it was and 0 is returned.
int tpf_pr_crit_refine(const tpf_pr_coef* c, tpf_satcurve* sc)
{
    CritWork w{c};
    double x[2] = {sc->t_crit, sc->rho_crit};
    const int n = 2, maxit = 400;
    const double ftol = 1e-6, xtol = 1e-7;
    int converged = 0;
    ndnr(x, &n, CritResidual, nullptr, &w, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    if (!converged || !std::isfinite(x[0]) || !std::isfinite(x[1]) || x[0] <= 0.0 || x[1] <= 0.0) return 0;
    sc->t_crit = x[0];
    sc->rho_crit = x[1];
    sc->p_crit = pr_p(c, x[1], x[0]);
    return 1;
}

// Traces the curve from the refined critical point down to t_min and returns the number of points
// kept, at most TPF_PR_SAT_POINTS, with point 0 the critical point.
int tpf_pr_sat_trace(tpf_pr_model* model, double t_min, double* T, double* P, double* RL, double* RV)
{
    const tpf_pr_coef* c = model->coef;
    tpf_satcurve* sc = model->sat;
    tpf_pr_crit_refine(c, sc);
    std::vector<double> grid(TPF_PR_SAT_POINTS);
    // Quadratic spacing from Tc: steps grow with i^2, so points crowd near the critical point
    // where the densities change fastest.
    tpf_grid_quadratic(TPF_PR_SAT_POINTS, sc->t_crit, t_min, grid.data());
    T[0] = sc->t_crit;
    P[0] = sc->p_crit;
    RL[0] = RV[0] = sc->rho_crit;
    int n = 1;
    double rho_infl = sc->rho_crit;
    const int one = 1, maxit = 300;
    const double ftol = 1e-6, xtol = 1e-7;
    SatWork w{model, 0.0, 0.0, 0.0};
    for (int i = 1; i < TPF_PR_SAT_POINTS; ++i) {
        w.t = grid[i];
        double rho = rho_infl;
        int converged = 0;
        ndnr(&rho, &one, InflectionResidual, nullptr, &w, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
        // The equal-area solve starts from the inflection pressure when that is positive, and
        // otherwise from the last kept pressure.
        double p_start = P[n - 1];
        const bool inflected = converged && std::isfinite(rho) && rho > 0.0;
        const double p_infl = inflected ? pr_p(c, rho, w.t) : 0.0;
        if (inflected && p_infl > 0.0) p_start = p_infl;
        double p = p_start;
        converged = 0;
        ndnr(&p, &one, EqualAreaResidual, nullptr, &w, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
        if (!converged || !(p > 0.0) || !std::isfinite(p)) continue;
        double vap = 0.0, mid = 0.0, liq = 0.0;
        pr_roots(model, p, w.t, &vap, &mid, &liq);
        // A point is kept only when the liquid is denser and the vapour thinner than at the
        // previous kept point, so both branches move away from the critical density as T falls.
        if (!(liq > RL[n - 1]) || !(vap < RV[n - 1])) continue;
        T[n] = w.t;
        P[n] = p;
        RL[n] = liq;
        RV[n] = vap;
        ++n;
        // The next inflection solve starts from this density only after a kept point whose
        // inflection solve succeeded.
        if (inflected) rho_infl = rho;
    }
    return n;
}

// Traced points are refined by TpfSatRefine, which calls SolveBetween between neighbours, and the
// columns go into the curve; a failed build prints a message and ends the run.
int tpf_pr_sat_build(tpf_pr_model* model, double t_min)
{
    std::vector<double> T(TPF_PR_SAT_POINTS), P(TPF_PR_SAT_POINTS), RL(TPF_PR_SAT_POINTS), RV(TPF_PR_SAT_POINTS);
    const int n = tpf_pr_sat_trace(model, t_min, T.data(), P.data(), RL.data(), RV.data());
    std::vector<zyr::properties::SatPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({T[i], P[i], RL[i], RV[i]});
    auto solve = [model](double t, const zyr::properties::SatPoint& hi, const zyr::properties::SatPoint& lo,
                         zyr::properties::SatPoint& out) { return SolveBetween(model, t, hi, lo, out); };
    const zyr::properties::SatColumns c =
        zyr::properties::TpfSatColumns(zyr::properties::TpfSatRefine(std::move(points), model->sat->t_crit, solve));
    const int count = static_cast<int>(c.t.size());
    if (tpf_sc_build(model->sat, count, c.t.data(), c.p.data(), c.rl.data(), c.rv.data()) != 0) {
        FPrintMessage(stderr, "\nA problem occurred when creating saturation data for eosPR!");
        ExitSimulation(1);
    }
    return count;
}

// The Peng-Robinson cubic in translated volume, p v^3 + (p b - RT) v^2 + (a alpha - 3 p b^2 - 2 b
// RT) v + b (b RT + b^2 p - a alpha), written in y = v / vc, with vc from the curve's critical
// density.
void pr_roots(const tpf_pr_model* m, double p, double t, double* rho_vap, double* rho_mid, double* rho_liq)
{
    const tpf_pr_coef* c = m->coef;
    const double vc = 1.0 / m->sat->rho_crit;
    const State s = At(c, 1.0, t);
    const double aa = c->a * s.alpha, b = c->b, RT = c->R * t;
    const double a3 = p * vc * vc * vc;
    const double a2 = (p * b - RT) * vc * vc;
    const double a1 = (aa - 3.0 * p * b * b - 2.0 * b * RT) * vc;
    const double a0 = (b * RT + b * b * p - aa) * b;
    double y1 = 0.0, y2 = 0.0, y3 = 0.0;
    if (tpf_cubic_roots(a0, a1, a2, a3, &y1, &y2, &y3) == 0) {
        *rho_vap = *rho_mid = *rho_liq = m->sat->rho_crit;
        return;
    }
    // Ascending roots: r1 is the smallest volume, the liquid, r3 the largest, the vapour. With one
    // real root all three are equal, and the equalities below make every output the vapour
    // density.
    const double r1 = y1 * vc, r2 = y2 * vc, r3 = y3 * vc;
    // Roots at or inside the co-volume (v <= b) are no states of the fluid: the pressure there is
    // that of the equation's other branch, and such a root gave densities beyond the pole.
    auto density = [c, p, t](double r) {
        // Density from the translated volume, polished against the target pressure only when that
        // pressure is positive.
        double rho = 1.0 / (r - c->c);
        if (p > 0.0) Polish(c, p, t, &rho);
        return rho;
    };
    // Because the roots are ascending, the first root beyond the co-volume decides how many valid
    // states there are; missing ones repeat the next valid root.
    if (r1 > b) {
        *rho_vap = density(r3);
        *rho_mid = r2 == r3 ? *rho_vap : density(r2);
        *rho_liq = r1 == r3 ? *rho_vap : density(r1);
    } else if (r2 > b) {
        *rho_vap = *rho_mid = density(r3);
        *rho_liq = r2 == r3 ? *rho_vap : density(r2);
    } else if (r3 > b) {
        *rho_vap = *rho_mid = *rho_liq = density(r3);
    } else {
        *rho_vap = *rho_mid = *rho_liq = m->sat->rho_crit;
    }
}

// The curve's own interpolation, uncorrected; the third argument is unused.
void pr_sat_t_curve(const tpf_pr_model* m, double t, double, double* v_vap, double* v_liq, double* psat)
{
    tpf_sc_sat_t(m->sat, t, v_vap, v_liq, psat);
}

// Curve values that SatTCorrected refines with Correct and, where needed, Equilibrium at this
// temperature.
void pr_sat_t(const tpf_pr_model* m, double t, double* v_vap, double* v_liq, double* psat)
{
    SatTCorrected(
        m->sat, t, 0.0, v_vap, v_liq, psat, nullptr,
        [&](double& vl, double& vv, double& pl, double& pv) { Correct(m->coef, t, vl, vv, pl, pv); },
        [&](double& vl, double& vv, double& p) { return Equilibrium(m->coef, t, vl, vv, p); });
}

void pr_sat_t_x(const tpf_pr_model* m, double t, double v, double* v_vap, double* v_liq, double* psat, double* x)
{
    // Coincident curve densities skip the correction, as in pr_sat_t: at the critical temperature it
    // divided 0 by 0 and gave NaN volumes, pressure and fraction.
    SatTCorrected(
        m->sat, t, v, v_vap, v_liq, psat, x,
        [&](double& vl, double& vv, double& pl, double& pv) { Correct(m->coef, t, vl, vv, pl, pv); },
        [&](double& vl, double& vv, double& p) { return Equilibrium(m->coef, t, vl, vv, p); });
}

void pr_sat_p(const tpf_pr_model* m, double p, double* v_vap, double* v_liq, double* tsat)
{
    tpf_sc_sat_p(m->sat, p, v_vap, v_liq, tsat);
}

double pr_sat_p_v(const tpf_pr_model* m, double p, double* v_vap, double* v_liq, double* tsat)
{
    return tpf_sc_sat_p_v(m->sat, p, v_vap, v_liq, tsat);
}

double pr_sat_p_rho(const tpf_pr_model* m, double p, double* rho_vap, double* rho_liq, double* tsat)
{
    return tpf_sc_sat_p_rho(m->sat, p, rho_vap, rho_liq, tsat);
}

// Inside the dome per the curve the saturation pressure is returned; otherwise the single-phase
// pressure at v.
double pr_p2ph(const tpf_pr_model* m, double v, double t, double* psat)
{
    if (tpf_sc_p2ph(m->sat, v, t, psat)) return *psat;
    return pr_p(m->coef, 1.0 / v, t);
}

// The start density comes from the saturation curve for this (p, T); *count is reset first so it
// reflects only this solve.
double pr_v_pt(const tpf_pr_model* m, double p, double t, int* count, bool* stable)
{
    if (count) *count = 0;
    return IterateDensity(m->coef, p, t, SatStartDensity(m->sat, p, t), count, stable);
}

// A positive guess is a specific volume and is used as given; otherwise the side of the saturation
// temperature picks the vapour root (above) or the liquid root. With *phase = -1 no side is
// tracked.
double pr_v_pt_track(const tpf_pr_model* m, double p, double t, double guess, int* phase, int* warned, bool* stable)
{
    *warned = 0;
    double rho = 0.0;
    if (guess > 0.0) {
        rho = 1.0 / guess;
    } else {
        double vv = 0.0, vl = 0.0, tsat = 0.0;
        pr_sat_p(m, p, &vv, &vl, &tsat);
        const int side = t > tsat ? 1 : 0;
        const int mode = GetDisconMode();
        if (*phase != -1) {
            ZYRSystem* sys = GetCurrentSystem();
            // On the system's first call the side is only recorded; later side changes warn in
            // mode 0 and raise a discontinuity flag in other modes.
            if (sys && sys->firstCall) {
                *phase = side;
            } else if (mode == 0) {
                if (side != *phase) {
                    *phase = side;
                    if (vl > 0.0) {
                        FPrintMessage(stderr, "\nWarning: saturation curve crossed ! ");
                        *warned = 1;
                    }
                }
            } else if (side != *phase) {
                const int changed = 1;
                FlagDiscon(&changed);
            }
        }
        double rv = 0.0, rm = 0.0, rl = 0.0;
        pr_roots(m, p, t, &rv, &rm, &rl);
        rho = t > tsat ? rv : rl;
    }
    return IterateDensity(m->coef, p, t, rho, nullptr, stable);
}

// Start temperature is tsat unless guess_mode is 1. A point below the critical pressure with 1/rho
// between the liquid and vapour volumes is two-phase and returns tsat with no iteration, leaving
// *count at 0.
double pr_t_prho(const tpf_pr_model* m, double p, double rho, double t_guess, int guess_mode, int* count)
{
    const tpf_satcurve* sc = m->sat;
    double vv = 0.0, vl = 0.0, tsat = 0.0;
    pr_sat_p(m, p, &vv, &vl, &tsat);
    if (count) *count = 0;
    const double t = guess_mode != 1 ? tsat : t_guess;
    if (p < sc->p_crit && vl < 1.0 / rho && 1.0 / rho < vv) return tsat;
    return TFromPRho(m->coef, p, rho, t, 1e-10, count);
}

// No saturation check, and a tighter step tolerance (1e-13) than pr_t_prho.
double pr_t_prho_free(const tpf_pr_model* m, double p, double rho, double t_guess, int* count)
{
    if (count) *count = 0;
    return TFromPRho(m->coef, p, rho, t_guess, 1e-13, count);
}

}  // extern "C"
