// Saturation curves traced at set-up: the critical point of the equation (dp/dv = 0 and
// d2p/dv2 = 0), then one phase equilibrium per grid temperature (equal pressures and equal
// areas under the isotherm), started from a generalised estimate of the saturated densities
// (mode 5) until the first failure after an accepted point, then from the last accepted
// densities (mode 15). A point is accepted when the solve converged to two distinct phases
// below the previous point's vapour density.
#include "properties/two_phase/tpf_sat_builders.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "numerics/solve/newton.h"
#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_sat_refine.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_satdata.h"
#include "core/messages.h"

namespace {

// The equation of state seen by the builder.
struct Eos {
    double (*p)(void* model, double rho, double t);
    double (*dpdv)(void* model, double rho, double t);
    double (*d2pdv2)(void* model, double rho, double t);
    double (*pdv)(void* model, double rho, double t);
    void* model;
};

double HP(void* m, double r, double t) { return tpf_helm_p(static_cast<tpf_helm_fluid*>(m), r, t); }
double HV(void* m, double r, double t) { return tpf_helm_dpdv(static_cast<tpf_helm_fluid*>(m), r, t); }
double HVV(void* m, double r, double t) { return tpf_helm_d2pdv2(static_cast<tpf_helm_fluid*>(m), r, t); }
double HA(void* m, double r, double t) { return tpf_helm_pdv(static_cast<tpf_helm_fluid*>(m), r, t); }
const tpf_mbwr_coef* MC(void* m) { return static_cast<tpf_mbwr_model*>(m)->coef; }
double MP(void* m, double r, double t) { return mbwr_p(MC(m), r, t); }
double MV(void* m, double r, double t) { return mbwr_dpdv(MC(m), r, t); }
double MVV(void* m, double r, double t) { return mbwr_d2pdv2(MC(m), r, t); }
double MA(void* m, double r, double t) { return mbwr_pdv(MC(m), r, t); }

struct Work {
    const Eos* eos;
    double t;
};

void CritResidual(double* x, int*, void* user, double* f, int* status)
{
    auto* w = static_cast<Work*>(user);
    const double t = x[0], rho = x[1];
    f[0] = w->eos->dpdv(w->eos->model, rho, t) / rho;
    f[1] = w->eos->d2pdv2(w->eos->model, rho, t) / (rho * rho);
    *status = 1;
}

// The unknowns are the logarithms of the two densities, so that the step test of the solver is
// relative for a vapour of 1e-8 kg/m3 as for a liquid. Equal areas are written with the vapour's
// pressure: at low reduced temperature the liquid pressure is a near-cancellation whose
// rounding error can exceed the saturation pressure, and the area term multiplies it by the
// vapour volume.
void CoexistResidual(double* x, int*, void* user, double* f, int* status)
{
    auto* w = static_cast<Work*>(user);
    const Eos* e = w->eos;
    const double ra = std::exp(x[0]), rb = std::exp(x[1]), t = w->t;
    *status = 1;
    if (!(ra > 0.0) || !(rb > 0.0) || !std::isfinite(ra) || !std::isfinite(rb)) {
        f[0] = f[1] = NAN;  // stops the solve: no phase at such a density
        return;
    }
    const double pa = e->p(e->model, ra, t), pb = e->p(e->model, rb, t);
    const double p_vap = ra < rb ? pa : pb;
    f[0] = pa - pb;
    f[1] = e->pdv(e->model, ra, t) - e->pdv(e->model, rb, t) - (1.0 / ra - 1.0 / rb) * p_vap;
}

// The Jacobian of CoexistResidual, column by column (J[i*2 + j] = d f_j / d ln rho_i): with
// dp/d ln rho = -(dp/dv)/rho and dA/d ln rho = -p/rho (A the antiderivative of p over v), the
// equal-area row loses its pressure terms but on the vapour's side.
void CoexistJacobian(double* x, int*, void* user, double* J, int* status)
{
    auto* w = static_cast<Work*>(user);
    const Eos* e = w->eos;
    const double ra = std::exp(x[0]), rb = std::exp(x[1]), t = w->t;
    const double va = e->dpdv(e->model, ra, t), vb = e->dpdv(e->model, rb, t);
    const double pa = e->p(e->model, ra, t), pb = e->p(e->model, rb, t), gap = 1.0 / ra - 1.0 / rb;
    J[0] = -va / ra;
    J[2] = vb / rb;
    if (ra < rb) {
        J[1] = gap * va / ra;
        J[3] = (pb - pa) / rb;
    } else {
        J[1] = (pb - pa) / ra;
        J[3] = gap * vb / rb;
    }
    *status = 1;
}

// The equilibrium at t between two traced points, from their mean log densities: the trace's
// solve, then Newton passes on the same equations until the steps of the log densities fall
// below 1e-11 (the trace's tolerance on the pressure difference, 1e-7 Pa, is no tolerance at
// 1e-4 Pa). Kept when the phases are distinct and the vapour lies between the two points.
bool SolveBetween(const Eos& e, double t, const zyr::properties::SatPoint& hi, const zyr::properties::SatPoint& lo,
                  zyr::properties::SatPoint& out)
{
    Work w{&e, t};
    double x[2] = {0.5 * (std::log(hi.rl) + std::log(lo.rl)), 0.5 * (std::log(hi.rv) + std::log(lo.rv))};
    const int two = 2, maxit = 300, polish = 30;
    const double ftol = 1e-7, xtol = 1e-9, never = 0.0, fine = 1e-11;
    int converged = 0;
    ndnr(x, &two, CoexistResidual, CoexistJacobian, &w, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    if (!converged) return false;
    converged = 0;
    ndnr(x, &two, CoexistResidual, CoexistJacobian, &w, &never, &fine, &polish, &converged, nullptr, nullptr);
    const double liq = std::exp(std::fmax(x[0], x[1])), vap = std::exp(std::fmin(x[0], x[1]));
    if (!converged || !std::isfinite(liq) || !(vap > lo.rv && vap < hi.rv) || !(liq > hi.rv)) return false;
    const double p = e.p(e.model, vap, t);
    if (!(p > lo.p && p < hi.p)) return false;
    out = {t, p, liq, vap};
    return true;
}

// The traced points refined between them (tpf_sat_refine.h).
zyr::properties::SatColumns Refined(const Eos& e, int n, const double* t, const double* p, const double* rl,
                                    const double* rv, double t_crit)
{
    std::vector<zyr::properties::SatPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({t[i], p[i], rl[i], rv[i]});
    auto solve = [&e](double tm, const zyr::properties::SatPoint& hi, const zyr::properties::SatPoint& lo,
                      zyr::properties::SatPoint& out) { return SolveBetween(e, tm, hi, lo, out); };
    return zyr::properties::TpfSatColumns(zyr::properties::TpfSatRefine(std::move(points), t_crit, solve));
}

// Refines (t_crit, rho_crit, p_crit) in place; true when the solve converged.
bool RefineCritical(const Eos& e, double& tc, double& rhoc, double& pc)
{
    Work w{&e, 0.0};
    double x[2] = {tc, rhoc};
    const int n = 2, maxit = 400;
    const double ftol = 1e-6, xtol = 1e-7;
    int converged = 0;
    ndnr(x, &n, CritResidual, nullptr, &w, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    if (!converged || !std::isfinite(x[0]) || !std::isfinite(x[1]) || x[0] <= 0.0 || x[1] <= 0.0) return false;
    tc = x[0];
    rhoc = x[1];
    pc = e.p(e.model, rhoc, tc);
    return true;
}

int Trace(const Eos& e, double omega, double t_min, double tc, double pc, double rhoc, double* T, double* P, double* RL,
          double* RV)
{
    std::vector<double> grid(TPF_SAT_POINTS);
    tpf_grid_quadratic(TPF_SAT_POINTS, tc, t_min, grid.data());
    T[0] = tc;
    P[0] = pc;
    RL[0] = RV[0] = rhoc;
    int n = 1;
    int mode = 5;
    Work w{&e, 0.0};
    const int two = 2, maxit = 300;
    const double ftol = 1e-7, xtol = 1e-9;
    for (int i = 1; i < TPF_SAT_POINTS; ++i) {
        w.t = grid[i];
        for (;;) {
            double x[2];
            if (mode == 5) {
                const double s = (omega + 1.5) * std::cbrt(std::fabs(1.0 - w.t / tc));
                double rv = rhoc * (1.0 - 1.078683 * s + 0.05014057 * s * s);
                if (rv < 0.0) rv = 1e-6;
                x[0] = rhoc * (1.0 + 1.113614 * s + 0.0804 * s * s);
                x[1] = rv;
            } else {
                x[0] = 1.01 * RL[n - 1];
                x[1] = 0.99 * RV[n - 1];
            }
            int converged = 0;
            x[0] = std::log(x[0]);
            x[1] = std::log(x[1]);
            ndnr(x, &two, CoexistResidual, nullptr, &w, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
            const double liq = std::exp(std::fmax(x[0], x[1])), vap = std::exp(std::fmin(x[0], x[1]));
            bool ok = converged && std::isfinite(liq) && std::isfinite(vap) && vap > 0.0;
            double p = 0.0;
            if (ok) {
                p = e.p(e.model, vap, w.t);  // the vapour's: see CoexistResidual
                // Along the curve downwards the vapour density falls, and with it the pressure (the
                // vapour's, which rises with density and temperature); the liquid density rises
                // except below a density maximum (water near its triple point), so it is held only
                // above the critical density and the vapour density.
                ok = p > 0.0 && vap < RV[n - 1] && liq > rhoc && liq > vap;
            }
            if (ok) {
                T[n] = w.t;
                P[n] = p;
                RL[n] = liq;
                RV[n] = vap;
                ++n;
                break;
            }
            if (mode == 5 && n > 1) {
                mode = 15;  // retry this temperature from the last accepted densities
                continue;
            }
            break;
        }
    }
    return n;
}

// Stored saturation tables of mixture codes (one temperature and one pressure table per code,
// rows as the predefined tables). None is held yet.
struct MixTables {
    int code;
    const zyr::properties::tables::SatTable* t_table;
    const zyr::properties::tables::SatTable* p_table;
};
constexpr MixTables* kMixTables = nullptr;
constexpr int kMixTableCount = 0;

const MixTables* FindMix(int code)
{
    for (int i = 0; i < kMixTableCount; ++i)
        if (kMixTables[i].code == code) return &kMixTables[i];
    FPrintMessage(stderr, "\nTwo-phase mixture %d has no stored saturation tables", code);
    return nullptr;
}

// The columns of a table, rows ascending, with the top point appended.
void Columns(const zyr::properties::tables::SatTable& s, double top_x, double top_y, std::vector<double> (&c)[5])
{
    for (auto& col : c) col.clear();
    for (int r = 0; r < s.rows; ++r)
        for (int j = 0; j < 5; ++j) c[j].push_back(s.values[5 * r + j]);
    c[0].push_back(top_x);
    c[1].push_back(top_y);
    c[2].push_back(top_y);
    c[3].push_back(s.rhoc);
    c[4].push_back(s.rhoc);
}

}  // namespace

namespace zyr::properties {

void TpfSdFromTableT(const tables::SatTable& table, tpf_satdata* sd)
{
    sd->t_top = table.tc;
    sd->p_top_t = table.pc;
    sd->rho_top_t = table.rhoc;
    std::vector<double> c[5];
    Columns(table, table.tc, table.pc, c);
    const int n = static_cast<int>(c[0].size());
    if (tpf_sd_fit_t(sd, n, c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data()) != 0 ||
        tpf_sd_fit_line(sd, n, c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data()) != 0)
        ExitSimulation(1);
}

void TpfSdFromTableP(const tables::SatTable& table, tpf_satdata* sd)
{
    sd->t_top_p = table.tc;
    sd->p_top = table.pc;
    sd->rho_top_p = table.rhoc;
    std::vector<double> c[5];
    Columns(table, table.pc, table.tc, c);
    const int n = static_cast<int>(c[0].size());
    if (tpf_sd_fit_p(sd, n, c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data()) != 0) ExitSimulation(1);
}

}  // namespace zyr::properties

extern "C" {

int tpf_sd_mix_table_t(int code, tpf_satdata* sd)
{
    const MixTables* m = FindMix(code);
    if (!m) return 2;
    zyr::properties::TpfSdFromTableT(*m->t_table, sd);
    return 0;
}

int tpf_sd_mix_table_p(int code, tpf_satdata* sd)
{
    const MixTables* m = FindMix(code);
    if (!m) return 2;
    zyr::properties::TpfSdFromTableP(*m->p_table, sd);
    return 0;
}

int tpf_mbwr_sat_trace(tpf_mbwr_model* m, double omega, double t_min, double* t, double* p, double* rhol, double* rhov)
{
    const Eos e{MP, MV, MVV, MA, m};
    tpf_satcurve* sc = m->sat;
    RefineCritical(e, sc->t_crit, sc->rho_crit, sc->p_crit);
    return Trace(e, omega, t_min, sc->t_crit, sc->p_crit, sc->rho_crit, t, p, rhol, rhov);
}

int tpf_helm_sat_trace(tpf_helm_fluid* h, double omega, double t_min, double* t, double* p, double* rhol, double* rhov)
{
    const Eos e{HP, HV, HVV, HA, h};
    tpf_satdata* sd = h->sat;
    RefineCritical(e, sd->t_crit, sd->rho_crit, sd->p_crit);
    sd->t_top = sd->t_top_p = sd->t_crit;
    sd->p_top_t = sd->p_top = sd->p_crit;
    sd->rho_top_t = sd->rho_top_p = sd->rho_crit;
    return Trace(e, omega, t_min, sd->t_crit, sd->p_crit, sd->rho_crit, t, p, rhol, rhov);
}

int tpf_mbwr_sat_build(tpf_mbwr_model* m, double omega, double t_min)
{
    std::vector<double> T(TPF_SAT_POINTS), P(TPF_SAT_POINTS), RL(TPF_SAT_POINTS), RV(TPF_SAT_POINTS);
    const int n = tpf_mbwr_sat_trace(m, omega, t_min, T.data(), P.data(), RL.data(), RV.data());
    const Eos e{MP, MV, MVV, MA, m};
    const zyr::properties::SatColumns c =
        Refined(e, n, T.data(), P.data(), RL.data(), RV.data(), m->sat->t_crit);
    const int count = static_cast<int>(c.t.size());
    if (tpf_sc_build(m->sat, count, c.t.data(), c.p.data(), c.rl.data(), c.rv.data()) != 0) {
        FPrintMessage(stderr, "\nA problem occurred when creating saturation data for eosMBWR!");
        ExitSimulation(1);
    }
    return count;
}

int tpf_helm_sat_build(tpf_helm_fluid* h, double omega, double t_min)
{
    std::vector<double> T(TPF_SAT_POINTS), P(TPF_SAT_POINTS), RL(TPF_SAT_POINTS), RV(TPF_SAT_POINTS);
    const int n = tpf_helm_sat_trace(h, omega, t_min, T.data(), P.data(), RL.data(), RV.data());
    const Eos e{HP, HV, HVV, HA, h};
    const zyr::properties::SatColumns c = Refined(e, n, T.data(), P.data(), RL.data(), RV.data(), h->sat->t_crit);
    const int count = static_cast<int>(c.t.size());
    if (tpf_sd_fit_t(h->sat, count, c.t.data(), c.p.data(), c.p.data(), c.rl.data(), c.rv.data()) != 0 ||
        tpf_sd_fit_p(h->sat, count, c.p.data(), c.t.data(), c.t.data(), c.rl.data(), c.rv.data()) != 0)
        ExitSimulation(1);
    return count;
}

}  // extern "C"
