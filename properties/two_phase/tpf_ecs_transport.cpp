#include "properties/two_phase/tpf_ecs_transport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_conductivity.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "core/messages.h"

namespace {

constexpr int kRowWidth = 31;

double* CopyCounted(const double* row, int& pos, int& n)
{
    n = pos < kRowWidth ? static_cast<int>(row[pos]) : 0;
    ++pos;
    if (n <= 0 || pos + n > kRowWidth) {
        n = std::max(0, std::min(n, kRowWidth - pos));
        if (n == 0) return nullptr;
    }
    auto* a = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    // A failed allocation stops the run here, where it would otherwise crash writing through null.
    if (!a) FatalAllocError("tpf_ecs_transport_get");
    for (int i = 0; i < n; ++i) a[i] = row[pos + i];
    pos += n;
    return a;
}

// sum c_i x^i
double Poly(const double* c, int n, double x)
{
    double s = 0.0;
    for (int i = n - 1; i >= 0; --i) s = s * x + c[i];
    return s;
}

// eta* of the fluid's own dilute gas, micro-Pa s.
double DiluteStar(const tpf_ecs_transport* e, const tpf_fluid* f, double t)
{
    const double omega = tpf_visc_omega_neufeld(t / e->eps_k);
    return 0.026692 * e->f_d * std::sqrt(f->molar_mass * t) / (e->sigma * e->sigma * omega);
}

// The reference fluid's conformal state of the viscosity at (rho, t): its temperature t0 and its
// molar density rhoRef (the shape factors f and h with them).
void ViscosityConformalState(tpf_fluid* fl, double rho, double t, double* t0, double* rhoRef, double* f, double* h)
{
    const auto* e = static_cast<const tpf_ecs_transport*>(fl->ecs_transport);
    const double rho_m = rho / fl->molar_mass;
    double rho0 = 0.0;
    tpf_ecs_shape_factors(fl, t, rho, t0, &rho0, f, h, nullptr, nullptr);
    *rhoRef = rho_m * *h * Poly(e->psi, e->n_psi, rho_m / fl->rho_crit);
}

// The ECS viscosity as the reference's correlation gives it (rho in kg/m3).
double MuEcsCorrelation(tpf_fluid* fl, double rho, double t)
{
    const auto* e = static_cast<const tpf_ecs_transport*>(fl->ecs_transport);
    return tpf_ecs_visc_density_part(fl, rho, t) + DiluteStar(e, fl, t) * 1e-6;
}

// Newton's method from the start that steps out of the reference's spinodal where it meets it:
// the passes used, or -1 (a solution reached only in the last pass included).
int ConformalSolveNudged(const tpf_ecs_reference* ref, double* rho0, double* t0, double alpha_r, double z)
{
    double delta = *rho0 / ref->rho_red, tau = ref->t_red / *t0;
    for (int pass = 1; pass <= 50; ++pass) {
        double d[5];
        ref->derivs(ref->model, delta, tau, d);
        const double ar = d[0], ar_d = d[1], ar_dd = d[2], ar_t = d[3], ar_dt = d[4];
        if (1.0 + 2.0 * delta * ar_d + delta * delta * ar_dd < 0.0) {
            if (delta * ref->rho_red > ref->rho_crit)
                delta *= 1.04;
            else
                tau *= 0.96;
            continue;
        }
        const double g = z - 1.0 - delta * ar_d, r = alpha_r - ar;
        bool done = std::fabs(g) + std::fabs(r) < 1e-7;
        if (!done) {
            const double m = ar_d + delta * ar_dd, l = delta * ar_dt;
            const double det = ar_t * m - ar_d * l;
            double d_tau, d_delta;
            if (std::fabs(det) < 1e-16) {
                d_tau = 0.05 * tau;
                d_delta = -0.05 * delta;
            } else {
                d_tau = (m * r - ar_d * g) / det;
                d_delta = (ar_t * g - l * r) / det;
            }
            done = std::fabs(d_delta) + std::fabs(d_tau) < 1e-12;
            d_delta = std::copysign(std::min(std::fabs(d_delta), 0.2 * delta), d_delta);
            d_tau = std::copysign(std::min(std::fabs(d_tau), 0.2 * tau), d_tau);
            delta += d_delta;
            tau += d_tau;
        }
        if (done) {
            // A solution reached only in the last pass is not trusted; the start stays.
            if (pass == 50) return -1;
            *t0 = ref->t_red / tau;
            *rho0 = delta * ref->rho_red;
            return pass;
        }
    }
    return -1;
}

// Newton's method on the two conformal equations from (delta, tau), the reference's
// equation taken as it is (inside its spinodal too): the passes used, or -1 without a solution
// to 1e-13 in 40 passes or where the Jacobian is singular.
int ConformalNewton(const tpf_ecs_reference* ref, double& delta, double& tau, double alpha_r, double z)
{
    for (int pass = 1; pass <= 40; ++pass) {
        double d[5];
        ref->derivs(ref->model, delta, tau, d);
        const double g = z - 1.0 - delta * d[1], r = alpha_r - d[0];
        if (!std::isfinite(g) || !std::isfinite(r)) return -1;
        if (std::fabs(g) + std::fabs(r) < 1e-13) return pass;
        const double m = d[1] + delta * d[2], l = delta * d[4];
        const double det = d[3] * m - d[1] * l;
        if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return -1;
        double d_tau = (m * r - d[1] * g) / det, d_delta = (d[3] * g - l * r) / det;
        d_delta = std::copysign(std::min(std::fabs(d_delta), 0.2 * delta), d_delta);
        d_tau = std::copysign(std::min(std::fabs(d_tau), 0.2 * tau), d_tau);
        delta += d_delta;
        tau += d_tau;
        if (!(delta > 0.0) || !(tau > 0.0)) return -1;
    }
    return -1;
}

// The conformal state by continuation: the start solves the equations for the reference's own
// alpha_r and Z there, and the targets move in steps to the fluid's, each solved by Newton's
// method from the last solution (a step that fails is halved). The passes used, or -1.
int ConformalContinuation(const tpf_ecs_reference* ref, double& delta, double& tau, double alpha_r, double z)
{
    double d[5];
    ref->derivs(ref->model, delta, tau, d);
    const double ar_s = d[0], z_s = 1.0 + delta * d[1];
    if (!std::isfinite(ar_s) || !std::isfinite(z_s)) return -1;
    double s = 0.0, ds = 0.125, de = delta, ta = tau;
    int passes = 0;
    while (s < 1.0) {
        const double s1 = std::min(1.0, s + ds);
        double dn = de, tn = ta;
        const int k = ConformalNewton(ref, dn, tn, ar_s + s1 * (alpha_r - ar_s), z_s + s1 * (z - z_s));
        if (k < 0) {
            ds *= 0.5;
            if (ds < 1.0 / 4096.0) return -1;
            continue;
        }
        passes += k;
        de = dn;
        ta = tn;
        s = s1;
    }
    delta = de;
    tau = ta;
    return passes;
}

// The reduced densities between which the conformal state goes from the critical ratios to the
// solved state.
constexpr double kRatiosUpTo = 0.1, kDenseFrom = 0.4;

// The share of the solved conformal state at the reduced density rr: 0 up to kRatiosUpTo, 1
// from kDenseFrom, a smooth step between.
double SolvedShare(double rr)
{
    const double x = std::clamp((rr - kRatiosUpTo) / (kDenseFrom - kRatiosUpTo), 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// The conformal state from the critical ratios in (rho0, t0): the solved state taken with the
// given share in the logarithms, the ratios kept where the solve fails. The solve's passes or -1.
int Conformal(const tpf_ecs_reference* ref, double share, double* rho0, double* t0, double alpha_r, double z)
{
    double rs = *rho0, ts = *t0;
    const int passes = tpf_ecs_conformal_solve(ref, &rs, &ts, alpha_r, z);
    if (passes < 0) return passes;
    if (share < 1.0) {
        rs = *rho0 * std::pow(rs / *rho0, share);
        ts = *t0 * std::pow(ts / *t0, share);
    }
    *rho0 = rs;
    *t0 = ts;
    return passes;
}

}  // namespace

extern "C" {

tpf_ecs_transport_work* Init_TPF_TranspEcs_memory(void)
{
    auto* w = static_cast<tpf_ecs_transport_work*>(std::malloc(sizeof(tpf_ecs_transport_work)));
    if (!w) FatalAllocError("Init_TPF_TranspEcs_memory");
    w->t0 = w->rho0 = w->f = w->h = -1.0;
    for (int i = 0; i < TPF_MAX_CONSTITUENTS; ++i) w->f_i[i] = w->h_i[i] = -1.0;
    w->t_last = w->rho_last = -1.0;
    w->passes = -1;
    w->fluid_last = nullptr;
    w->mu_t = w->mu_rho = w->mu = -1.0;
    w->mu_fluid = nullptr;
    w->enh_t = w->enh_rho = w->enh = w->enh_own = -1.0;
    w->enh_fluid = nullptr;
    return w;
}

tpf_ecs_transport* tpf_ecs_transport_new(void)
{
    auto* e = static_cast<tpf_ecs_transport*>(std::calloc(1, sizeof(tpf_ecs_transport)));
    if (!e) FatalAllocError("tpf_ecs_transport_new");
    e->p_max = e->t_min = e->t_max = e->rho_max = -1.0;
    e->sigma = e->eps_k = e->extra = e->f_d = -1.0;
    e->n_psi = e->n_f = e->n_chi = -1;
    return e;
}

tpf_ecs_transport* tpf_ecs_transport_build(const double* row)
{
    tpf_ecs_transport* e = tpf_ecs_transport_new();
    e->p_max = row[2];
    e->t_min = row[0];
    e->t_max = row[1];
    e->rho_max = row[3];
    e->f_d = static_cast<long long>(row[5]) == TPF_DEFAULT_MARK ? 1.0 : row[5];
    e->sigma = row[6];
    e->eps_k = row[7];
    e->extra = row[8];
    int pos = 9;
    e->f_int = CopyCounted(row, pos, e->n_f);
    e->psi = CopyCounted(row, pos, e->n_psi);
    e->chi = CopyCounted(row, pos, e->n_chi);
    return e;
}

tpf_ecs_transport* tpf_ecs_transport_get(int row, int* ref_index)
{
    using zyr::properties::tables::kEcsTransportTable;
    if (row < 0 || row >= TPF_ECS_TRANSPORT_ROWS) return nullptr;
    const double* values = kEcsTransportTable[row];
    *ref_index = static_cast<int>(values[4]);
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->ecs_transport_cache[row]) return static_cast<tpf_ecs_transport*>(sys->ecs_transport_cache[row]);
    // A row without Lennard-Jones parameters holds no data.
    if (!(values[6] > 0.0) || !(values[7] > 0.0)) return nullptr;
    tpf_ecs_transport* e = tpf_ecs_transport_build(values);
    sys->ecs_transport_cache[row] = e;
    return e;
}

void tpf_ecs_transport_free(tpf_ecs_transport* e)
{
    if (!e) return;
    std::free(e->f_int);
    std::free(e->psi);
    std::free(e->chi);
    if (e->ref) {
        if (e->ref->release) e->ref->release(const_cast<void*>(e->ref->model));
        std::free(e->ref);
    }
    for (tpf_ecs_reference& c : e->comp_ref)
        if (c.release) c.release(const_cast<void*>(c.model));
    std::free(e->work);
    std::free(e->enhancement);
    std::free(e);
}

int tpf_ecs_conformal_solve(const tpf_ecs_reference* ref, double* rho0, double* t0, double alpha_r, double z)
{
    const int passes = ConformalSolveNudged(ref, rho0, t0, alpha_r, z);
    if (passes >= 0) return passes;
    // Just inside the reference's spinodal the nudges of the solve above go round until its
    // passes run out, where the state exists and continuation reaches it.
    double delta = *rho0 / ref->rho_red, tau = ref->t_red / *t0;
    const int more = ConformalContinuation(ref, delta, tau, alpha_r, z);
    if (more < 0) return -1;
    *t0 = ref->t_red / tau;
    *rho0 = delta * ref->rho_red;
    return 50 + more;
}

void tpf_ecs_shape_factors(tpf_fluid* fl, double t, double rho, double* t0, double* rho0, double* f, double* h,
                           double* f_i, double* h_i)
{
    auto* e = static_cast<tpf_ecs_transport*>(fl->ecs_transport);
    tpf_ecs_transport_work* w = e->work;
    // Keyed by the fluid too: fluids sharing a row's record would otherwise get each other's shape factors.
    if (!(t == w->t_last && rho == w->rho_last && fl == w->fluid_last)) {
        const tpf_ecs_reference* ref = e->ref;
        const double rho_m = rho / fl->molar_mass;
        // A dilute state (rho = 0) is the ideal gas: Z = 1 and alpha_r = 0, whose quotient forms
        // would be 0/0.
        const bool dilute = !(rho > 0.0);
        const double ar = dilute ? 0.0 : tpf_alphar(fl, rho, t), z = dilute ? 1.0 : tpf_z(fl, rho, t);
        // The conformal state: the critical ratios in a dilute gas and the solved state from
        // a reduced density of kDenseFrom on, the two joined smoothly (in the logarithms of the
        // conformal temperature and density) in between. In a dilute gas the two equations differ
        // only in the third virial coefficient's term, and their roots lie where they may: the
        // solve took R410A's R125 as vapour at 3 bar from 246.1 K at 250.5 K to 118.8 K at 251 K,
        // below its triple point (viscosity -16 %), and R32 at 1 bar to propane at 148 K.
        // Deliberately a smooth join rather than the ratios for every gas-like state up to Z =
        // 0.3: that edge met the solved state with another value (R32 at 1.02 Tc: 26.84 against
        // 30.23 micro-Pa s). Where the solve fails the ratios stay.
        const double weight = dilute ? 0.0 : SolvedShare(rho_m / fl->rho_crit);
        double tt0 = t * ref->t_crit / fl->t_crit, rr0 = rho_m * ref->rho_crit / fl->rho_crit;
        w->passes = weight > 0.0 ? Conformal(ref, weight, &rr0, &tt0, ar, z) : 0;
        if (dilute) {
            w->f = fl->t_crit / ref->t_crit;
            w->h = ref->rho_crit / fl->rho_crit;
        } else {
            w->f = t / tt0;
            w->h = rr0 / rho_m;
        }
        w->t0 = tt0;
        w->rho0 = rr0;
        for (int i = 0; i < TPF_MAX_CONSTITUENTS; ++i) w->f_i[i] = w->h_i[i] = -1.0;
        if (e->n_comp_ref > 0 && e->n_comp_ref == fl->n_comp) {
            // Each constituent at the state where its own equation has the fluid's alpha_r and
            // Z, by the same rule from its critical ratios (which it keeps at zero density).
            for (int i = 0; i < e->n_comp_ref; ++i) {
                const tpf_ecs_reference* c = &e->comp_ref[i];
                double ti = t * c->t_crit / fl->t_crit, ri = rho_m * c->rho_crit / fl->rho_crit;
                if (dilute) {
                    w->f_i[i] = w->f * c->t_crit / fl->t_crit;
                    w->h_i[i] = w->h * fl->rho_crit / c->rho_crit;
                } else {
                    if (weight > 0.0) Conformal(c, weight, &ri, &ti, ar, z);
                    w->f_i[i] = w->f * ti / t;
                    w->h_i[i] = w->h * rho_m / ri;
                }
            }
        } else {
            w->f_i[0] = w->f;
            w->h_i[0] = w->h;
        }
        w->t_last = t;
        w->rho_last = rho;
        w->fluid_last = fl;
    }
    *t0 = w->t0;
    *rho0 = w->rho0;
    *f = w->f;
    *h = w->h;
    if (f_i && h_i)
        for (int i = 0; i < TPF_MAX_CONSTITUENTS; ++i) {
            f_i[i] = w->f_i[i];
            h_i[i] = w->h_i[i];
        }
}

double tpf_ecs_visc_density_part(tpf_fluid* fl, double rho, double t)
{
    const auto* e = static_cast<const tpf_ecs_transport*>(fl->ecs_transport);
    double t0, rhoRef, f, h;
    ViscosityConformalState(fl, rho, t, &t0, &rhoRef, &f, &h);
    const double ex = tpf_visc_excess(static_cast<const tpf_visc_model*>(fl->visc), t0, rhoRef);
    const double f_eta = std::sqrt(f * fl->molar_mass / e->ref->molar_mass) * std::pow(h, -2.0 / 3.0);
    return f_eta * ex;
}

double tpf_ecs_cond_background(tpf_fluid* fl, double rho, double t)
{
    const auto* e = static_cast<const tpf_ecs_transport*>(fl->ecs_transport);
    const double m = fl->molar_mass;
    const double rho_m = rho / m;
    double t0, rho0, f, h;
    tpf_ecs_shape_factors(fl, t, rho, &t0, &rho0, &f, &h, nullptr, nullptr);
    const double chi = Poly(e->chi, e->n_chi, rho_m / fl->rho_crit);
    const double l = tpf_lambda_residual(static_cast<const tpf_cond_model*>(fl->cond)->coef, t0, rho_m * h * chi);
    const double f_l = std::sqrt(f / (m / e->ref->molar_mass)) * std::pow(h, -2.0 / 3.0);
    return f_l * l;
}

double tpf_ecs_dilute_star(const tpf_fluid* fl, double t)
{
    return DiluteStar(static_cast<const tpf_ecs_transport*>(fl->ecs_transport), fl, t);
}

int tpf_ecs_visc_held(tpf_fluid* fl, double rho, double t)
{
    double t0, rhoRef, f, h;
    ViscosityConformalState(fl, rho, t, &t0, &rhoRef, &f, &h);
    return tpf_visc_held(static_cast<const tpf_visc_model*>(fl->visc), t0, rhoRef);
}

double tpf_mu_ecs(tpf_fluid* fl, double rho, double t, double*)
{
    const double mu = MuEcsCorrelation(fl, rho, t);
    if (!(fl->visc_edge_t > 0.0)) return mu;
    // Below the range of the reference's correlation (a conformal state past its hold): the
    // Andrade continuation from the edge of the fluid's saturated liquid.
    const int held = tpf_ecs_visc_held(fl, rho, t);
    // The continuation evaluates the edge state, whose shape factors replace the state's cached ones.
    return tpf_visc_continued(fl, rho, t, mu, held, MuEcsCorrelation);
}

double tpf_lambda_ecs(tpf_fluid* fl, double rho, double t, double enhancement)
{
    const auto* e = static_cast<const tpf_ecs_transport*>(fl->ecs_transport);
    const double m = fl->molar_mass, r = fl->r_molar;
    const double bg = tpf_ecs_cond_background(fl, rho, t);
    const double eta = DiluteStar(e, fl, t);
    const double lt = 0.015 * r * eta / (4.0 * m);
    const double fint = Poly(e->f_int, e->n_f, t);
    const double c0 = tpf_cv0(fl, t) * m * 0.001 + r;
    const double li = fint * eta / m * (c0 - 2.5 * r);
    const double j = bg + lt + li;
    // Deliberately the whole enhancement rather than at most j: a cap at j held a fluid by
    // corresponding states up to 66 % below the same rule that every fluid with a correlation of
    // its own follows (R32 at Tc + 0.05 K on its critical isochore: 0.110 for 0.324 W/(m K)), and
    // its traces, which add it whole, apart from it.
    return j + enhancement;
}

}  // extern "C"
