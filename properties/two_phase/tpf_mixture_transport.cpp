#include "properties/two_phase/tpf_mixture_transport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "properties/two_phase/tpf_conductivity.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_ecs_transport.h"
#include "properties/two_phase/tpf_enhancement.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_transport.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "core/messages.h"
#include "numerics/linalg/dense_lu.h"

namespace {

constexpr int kN = TPF_MAX_CONSTITUENTS;
// Chapman-Enskog constants with M in g/mol, T in K and sigma in nm: eta = 0.026692
// sqrt(M T) / (sigma^2 Omega(2,2)*) in micro-Pa s, and the diffusion term of the same units,
// rho D = 0.03203 sqrt(M T) / (sigma^2 Omega(1,1)*), kinetic theory's (6/5) A* eta = 0.0320304
// sqrt(M T) / (sigma^2 Omega(1,1)*) to four figures. (A factor ten larger, 0.3203, would be a
// slipped decimal: the diffusion terms would all but vanish from the mixing.)
constexpr double kEtaCe = 0.026692;
constexpr double kDiffCe = 0.03203;
// Modified Eucken factor of a constituent without its own internal-energy correlation.
constexpr double kEuckenInternal = 0.00132;

// How a constituent's transport enters the mixing, by the slot its set-up installed.
enum class Scheme { Model, Ecs, Slot, None };

struct Constituent {
    double m;             // g/mol
    double sigma, eps_k;  // nm, K
    Scheme visc, cond;
};

Constituent Describe(const tpf_fluid* c)
{
    Constituent d{c->molar_mass, 0.0, 0.0, Scheme::None, Scheme::None};
    if (c->slot_visc == tpf_mu_model && c->visc)
        d.visc = Scheme::Model;
    else if (c->slot_visc == tpf_mu_ecs && c->ecs_transport)
        d.visc = Scheme::Ecs;
    else if (c->slot_visc)
        d.visc = Scheme::Slot;
    if (c->slot_cond == tpf_lambda_model && c->cond)
        d.cond = Scheme::Model;
    else if (c->slot_cond == tpf_lambda_ecs && c->ecs_transport)
        d.cond = Scheme::Ecs;
    else if (c->slot_cond)
        d.cond = Scheme::Slot;
    // The Lennard-Jones pair of the constituent's viscosity model or ECS record; otherwise
    // Chung's estimate from the critical point: sigma = 0.809 V_c^(1/3) Angstrom with V_c in
    // cm3/mol, epsilon/k = Tc / 1.2593.
    if (d.visc == Scheme::Model) {
        const auto* vm = static_cast<const tpf_visc_model*>(c->visc);
        d.sigma = vm->dilute[0];
        d.eps_k = vm->dilute[1];
    } else if (c->ecs_transport && (d.visc == Scheme::Ecs || d.cond == Scheme::Ecs)) {
        const auto* e = static_cast<const tpf_ecs_transport*>(c->ecs_transport);
        d.sigma = e->sigma;
        d.eps_k = e->eps_k;
    }
    if (!(d.sigma > 0.0) || !(d.eps_k > 0.0)) {
        d.sigma = 0.0809 * std::cbrt(1000.0 / c->rho_crit);
        d.eps_k = c->t_crit / 1.2593;
    }
    return d;
}

// eta* of a constituent's dilute gas from its Lennard-Jones pair alone, micro-Pa s (an ECS
// constituent's dilute-gas factor belongs to its own viscosity, not to the mixing).
double EtaStar(const Constituent& d, double t)
{
    return kEtaCe * std::sqrt(d.m * t) / (d.sigma * d.sigma * tpf_omega_ce(2, 2, t / d.eps_k));
}

const tpf_mix_model* MixOf(const tpf_fluid* f) { return static_cast<const tpf_mix_model*>(f->mix_model); }

// The share of the minor constituents below which the cap on the crossover enhancement widens.
constexpr double kTraceShare = 0.01;

// The cap on the crossover enhancement of a mixture whose conductivity without it is j: j itself,
// as the enhancement of a mixture stays finite at its critical point. The rule of a cap of j
// would make a trace jump away from its pure fluid, which has no cap; we widen it at traces.
// (C3H8 with 1e-8 CH4 by mass at its critical density: -11 % at Tc + 1 K, -47 % at Tc + 0.2 K,
// -69 % at Tc + 0.05 K.) The cap of j holds once the constituents beside the largest one make up
// kTraceShare of the moles; below, it widens as j kTraceShare / s with their share s, without
// bound at the pure fluid, so that the conductivity is continuous in the composition.
double TraceCap(int n, const double* x, double j)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, x[i]);
    const double s = 1.0 - largest;
    if (!(j > 0.0) || !(s < kTraceShare)) return j;
    return s > 0.0 ? j * (kTraceShare / s) : std::numeric_limits<double>::infinity();
}

double Pair(const tpf_mat5* k, int i, int j) { return k ? (*k)[i][j] : 0.0; }

// The viscosity's pair kernel (b_i |b_j| + |b_i| b_j) / sqrt(2 (b_i^2 + b_j^2)): for values of one
// sign the harmonic pair mean of the effective molar masses times E0, sqrt(2) b_i b_j /
// sqrt(b_i^2 + b_j^2); b_i on the diagonal; 0 for a pair with a zero value and for two values of
// opposite signs, so that it goes through 0 where a value changes sign.
double ViscosityPair(double a, double b)
{
    const double q = a * a + b * b;
    return q > 0.0 ? (a * std::fabs(b) + std::fabs(a) * b) / std::sqrt(2.0 * q) : 0.0;
}

// The conductivity's pair kernel (a_i |a_i| + a_j |a_j|) / sqrt(2 (a_i^2 + a_j^2)): for values of
// one sign the quadratic pair mean sqrt((a_i^2 + a_j^2) / 2) that the effective molar masses give
// times L0; a_i on the diagonal; continuous where either value changes sign.
double ConductivityPair(double a, double b)
{
    const double q = a * a + b * b;
    return q > 0.0 ? (a * std::fabs(a) + b * std::fabs(b)) / std::sqrt(2.0 * q) : 0.0;
}

// sum_i sum_j x_i x_j h_ij^(4/3) sqrt(f_ij) pair(v_i, v_j) / h^2, with h_ij = (1 - k_h)
// (h_i^(1/3) + h_j^(1/3))^3 / 8 and f_ij = (1 - k_f) sqrt(f_i f_j).
double MixedDensityPart(const zyr::properties::tpf::MixedDensityInput& in, const double* v,
                        double (*pair)(double, double))
{
    double cb[kN];
    for (int i = 0; i < in.n; ++i) cb[i] = std::cbrt(in.h_i[i]);
    double s = 0.0;
    for (int i = 0; i < in.n; ++i)
        for (int j = 0; j < in.n; ++j) {
            const double c3 = cb[i] + cb[j];
            const double hij = (1.0 - Pair(in.k_h, i, j)) * c3 * c3 * c3 / 8.0;
            const double fij = (1.0 - Pair(in.k_f, i, j)) * std::sqrt(in.f_i[i] * in.f_i[j]);
            s += in.x[i] * in.x[j] * std::pow(hij, 4.0 / 3.0) * std::sqrt(fij) * pair(v[i], v[j]);
        }
    return s / (in.h * in.h);
}

}  // namespace

namespace zyr::properties::tpf {

// E0 F with F = sum x_i x_j h_ij^(4/3) sqrt(M_ij f_ij) / (h^2 sqrt(M0)), M_ij the harmonic mean
// of the effective molar masses Mx_i = M0 (h_i^(2/3) (E_i / E0) / sqrt(f_i))^2. With the signed
// b_i = h_i^(2/3) E_i / sqrt(f_i), E0 sqrt(M_ij / M0) = sqrt(2) b_i b_j / sqrt(b_i^2 + b_j^2) where
// the signs agree, and the sum is written without E0 through the pair kernel above. The squared
// ratio E_i / E0 lost the sign of E_i (a vapour with a trace of a second fluid was 6.7 % off the
// pure fluid where its own E_i is negative) and the sum flipped with the sign of E0; the kernel
// keeps each sign and is continuous where any value changes sign. A constituent without its own
// value follows the reference by corresponding states: Mx_i = M_i, b_i = sqrt(M_i / M0) E0.
double MixedViscosityExcess(const MixedDensityInput& in)
{
    double b[kN];
    for (int i = 0; i < in.n; ++i)
        b[i] = in.own[i] ? std::cbrt(in.h_i[i]) * std::cbrt(in.h_i[i]) * in.v[i] / std::sqrt(in.f_i[i])
                         : std::sqrt(in.m[i] / in.m0) * in.v0;
    return MixedDensityPart(in, b, ViscosityPair);
}

// sqrt(M0) (G / h^2) L0 with G = sum x_i x_j h_ij^(4/3) sqrt(f_ij / M_ij) and Mx_i = M0 ((L0 / L_i)
// sqrt(f_i) / h_i^(2/3))^2. With the signed a_i = h_i^(2/3) L_i / sqrt(f_i), L0 sqrt(M0 / M_ij) =
// sqrt((a_i^2 + a_j^2) / 2) where the signs agree, written without L0 through the pair kernel
// above. Raising L_i to 1e-16 zeroed a negative background (R32 vapour 0.9 % off the pure fluid
// at a trace) and the sum flipped with the sign of L0; the kernel keeps each sign, continuously.
// Without its own background a constituent follows the reference: a_i = sqrt(M0 / M_i) L0.
double MixedConductivityBackground(const MixedDensityInput& in)
{
    double a[kN];
    for (int i = 0; i < in.n; ++i)
        a[i] = in.own[i] ? in.v[i] * std::cbrt(in.h_i[i]) * std::cbrt(in.h_i[i]) / std::sqrt(in.f_i[i])
                         : std::sqrt(in.m0 / in.m[i]) * in.v0;
    return MixedDensityPart(in, a, ConductivityPair);
}

}  // namespace zyr::properties::tpf

extern "C" {

double tpf_omega_ce(int a, int b, double tstar)
{
    if (a == 1 && b == 1)
        return 1.06036 * std::pow(tstar, -0.1561) + 0.193 * std::exp(-0.47635 * tstar) +
               1.03587 * std::exp(-1.52996 * tstar) + 1.76474 * std::exp(-3.89411 * tstar);
    return 1.16145 * std::pow(tstar, -0.14874) + 0.52487 * std::exp(-0.7732 * tstar) +
           2.16178 * std::exp(-2.43787 * tstar);
}

double tpf_poly_eval(int n, const double* c, double x)
{
    if (n <= 1) return c[0];
    double s = c[n - 1];
    for (int i = n - 2; i >= 0; --i) s = s * x + c[i];
    return s;
}

// Partial pivoting: a zero or tiny diagonal entry would divide by zero or amplify rounding; singular is reported.
int tpf_mix_gauss_jordan(int n, double a[][TPF_MAX_CONSTITUENTS], double* rhs)
{
    for (int col = 0; col < n; ++col) {
        int piv = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
        if (!(std::fabs(a[piv][col]) > 0.0)) return 1;
        if (piv != col) {
            for (int k = 0; k < n; ++k) std::swap(a[piv][k], a[col][k]);
            std::swap(rhs[piv], rhs[col]);
        }
        // A pivot below the smallest normal double divides its row: its reciprocal may overflow.
        const double pivot = a[col][col], inv = 1.0 / pivot;
        zyr::numerics::Multipliers(n - col, pivot, &a[col][col]);
        rhs[col] = zyr::numerics::Multiplier(rhs[col], pivot, inv);
        for (int r = 0; r < n; ++r) {
            if (r == col || a[r][col] == 0.0) continue;
            const double q = a[r][col];
            for (int k = col; k < n; ++k) a[r][k] -= q * a[col][k];
            rhs[r] -= q * rhs[col];
        }
    }
    return 0;
}

double tpf_mix_dilute_viscosity(int n, const double* x, const double* m, const double* sigma, const double* eps,
                                const double (*k_sigma)[TPF_MAX_CONSTITUENTS],
                                const double (*k_eps)[TPF_MAX_CONSTITUENTS], const double* eta0, double t)
{
    double mik[kN][kN], eta[kN][kN], diff[kN][kN];
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            const double ks = k_sigma ? k_sigma[i][k] : 0.0, ke = k_eps ? k_eps[i][k] : 0.0;
            const double e = (1.0 - ke) * std::sqrt(eps[i] * eps[k]);
            if (!(e != 0.0)) return 0.0;
            const double s = (1.0 - ks) * (sigma[i] + sigma[k]) / 2.0;
            mik[i][k] = 2.0 * m[i] * m[k] / (m[i] + m[k]);
            const double a = std::sqrt(mik[i][k] * t) / (s * s);
            eta[i][k] = kEtaCe * a / tpf_omega_ce(2, 2, t / e);
            diff[i][k] = kDiffCe * a / tpf_omega_ce(1, 1, t / e);
        }
    double h[kN][kN], b[kN];
    for (int i = 0; i < n; ++i) {
        b[i] = 1.0;
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) {
                const double dij = i == j ? 1.0 : 0.0, djk = j == k ? 1.0 : 0.0;
                s += x[k] * mik[i][k] * mik[i][k] *
                     ((dij + djk) / (2.0 * eta[i][k]) + (dij - djk) * m[j] / (diff[i][k] * m[k]));
            }
            h[i][j] = s / (m[i] * m[j]);
        }
    }
    if (tpf_mix_gauss_jordan(n, h, b) != 0) return 0.0;
    double mu = 0.0;
    for (int i = 0; i < n; ++i) mu += x[i] * b[i] * eta0[i] / eta[i][i];
    return mu;
}

double tpf_mu_mix(tpf_fluid* fl, double rho, double t, double*)
{
    auto* e = static_cast<tpf_ecs_transport*>(fl->ecs_transport);
    const int n = fl->n_comp;
    if (!e || n < 1 || n > kN) return 0.0;
    tpf_ecs_transport_work* w = e->work;
    if (t == w->mu_t && rho == w->mu_rho && fl == w->mu_fluid) return w->mu;
    const tpf_mix_model* mm = MixOf(fl);
    const double* x = fl->x;
    const double rho_m = rho / fl->molar_mass;
    double t0, rho0, f, h, fi[kN], hi[kN];
    tpf_ecs_shape_factors(fl, t, rho, &t0, &rho0, &f, &h, fi, hi);
    const double m0 = e->ref->molar_mass;

    Constituent d[kN];
    for (int i = 0; i < n; ++i) d[i] = Describe(fl->comp[i]);

    // Density-dependent part: the reference's at its conformal state, scaled by the mixed shape
    // factors, each constituent entering through the effective molar mass that maps the
    // reference's value onto its own. A constituent without a density-dependent correlation
    // follows the reference by corresponding states.
    double ev[kN];
    bool own[kN];
    for (int i = 0; i < n; ++i) {
        tpf_fluid* c = fl->comp[i];
        const double ti = t * fi[i] / f, ri = rho_m * h / hi[i];
        own[i] = d[i].visc != Scheme::None;
        if (d[i].visc == Scheme::Model)
            ev[i] = tpf_visc_excess(static_cast<const tpf_visc_model*>(c->visc), ti, ri);
        else if (d[i].visc == Scheme::Ecs)
            ev[i] = tpf_ecs_visc_density_part(c, ri * c->molar_mass, ti);
        else if (d[i].visc == Scheme::Slot)
            // A correlation of its own (water's): its value above its dilute gas at the conformal
            // state, so that a trace of another fluid keeps it (following the reference instead
            // put water at 300 K 172 % above its own viscosity).
            ev[i] = c->slot_visc(c, ri * c->molar_mass, ti, nullptr) - c->slot_visc(c, 0.0, ti, nullptr);
        else
            ev[i] = 0.0;
    }
    double mc[kN];
    for (int i = 0; i < n; ++i) mc[i] = d[i].m;
    const double e0 = tpf_visc_excess(static_cast<const tpf_visc_model*>(fl->visc), t0, rho0);
    const zyr::properties::tpf::MixedDensityInput dense_in{
        n, x, h, fi, hi, m0, e0, ev, own, mc, mm ? &mm->k_visc_h : nullptr, mm ? &mm->k_visc_f : nullptr};
    const double dense = zyr::properties::tpf::MixedViscosityExcess(dense_in);

    // Dilute gas: each constituent's own dilute-gas viscosity, mixed by kinetic theory.
    double m[kN], sigma[kN], eps[kN], eta0[kN];
    for (int i = 0; i < n; ++i) {
        tpf_fluid* c = fl->comp[i];
        m[i] = d[i].m;
        sigma[i] = d[i].sigma;
        eps[i] = d[i].eps_k;
        if (d[i].visc == Scheme::Model)
            eta0[i] = tpf_visc_dilute(static_cast<const tpf_visc_model*>(c->visc), t);
        else if (d[i].visc == Scheme::Slot)
            eta0[i] = c->slot_visc(c, 0.0, t, nullptr);
        else
            eta0[i] = EtaStar(d[i], t) * 1e-6;
    }
    const double dilute =
        tpf_mix_dilute_viscosity(n, x, m, sigma, eps, mm ? mm->k_sigma : nullptr, mm ? mm->k_eps : nullptr, eta0, t);
    const double mu = dense + dilute;
    w->mu_t = t;
    w->mu_rho = rho;
    w->mu = mu;
    w->mu_fluid = fl;
    return mu;
}

double tpf_lambda_mix(tpf_fluid* fl, double rho, double t, double enhancement)
{
    auto* e = static_cast<tpf_ecs_transport*>(fl->ecs_transport);
    const int n = fl->n_comp;
    if (!e || n < 1 || n > kN) return 0.0;
    const tpf_mix_model* mm = MixOf(fl);
    const double* x = fl->x;
    const double rho_m = rho / fl->molar_mass, r = fl->r_molar;
    double t0, rho0, f, h, fi[kN], hi[kN];
    tpf_ecs_shape_factors(fl, t, rho, &t0, &rho0, &f, &h, fi, hi);
    const double m0 = e->ref->molar_mass;
    const double l0 = tpf_lambda_residual(static_cast<const tpf_cond_model*>(fl->cond)->coef, t0, rho0);

    Constituent d[kN];
    double eta[kN], dil[kN], lv[kN], mc[kN];
    bool own[kN];
    for (int i = 0; i < n; ++i) {
        tpf_fluid* c = fl->comp[i];
        d[i] = Describe(c);
        const double mi = d[i].m;
        eta[i] = EtaStar(d[i], t);
        const double c0 = tpf_cv0(c, t) * mi * 0.001 + r;
        const double ti = t * fi[i] / f, ri = rho_m * h / hi[i];
        double lint, lt, li = 0.0;
        bool own_background = true;  // else corresponding states
        switch (d[i].cond) {
        case Scheme::Ecs: {
            const auto* ce = static_cast<const tpf_ecs_transport*>(c->ecs_transport);
            lint = (c0 - 2.5 * r) * tpf_poly_eval(ce->n_f, ce->f_int, t) * eta[i] / mi;
            lt = 0.015 * r * eta[i] / (4.0 * mi);
            li = tpf_ecs_cond_background(c, ri * mi, ti);
            break;
        }
        case Scheme::Model:
            lint = (c0 - 2.5 * r) * kEuckenInternal * eta[i] / mi;
            lt = tpf_lambda_dilute(c, t) - lint;
            li = tpf_lambda_residual(static_cast<const tpf_cond_model*>(c->cond)->coef, ti, ri);
            break;
        case Scheme::Slot:
            // The constituent's own correlation at zero density is its whole dilute gas, and its
            // value above that at the conformal state its background.
            lint = c->slot_cond(c, 0.0, t, 0.0);
            lt = 0.0;
            li = c->slot_cond(c, ri * mi, ti, 0.0) - c->slot_cond(c, 0.0, ti, 0.0);
            break;
        default:
            lint = (c0 - 2.5 * r) * kEuckenInternal * eta[i] / mi;
            lt = 0.015 * r * eta[i] / (4.0 * mi);
            own_background = false;
            break;
        }
        dil[i] = lint + lt;
        lv[i] = li;
        own[i] = own_background;
        mc[i] = mi;
    }

    const tpf_mat5* kw = mm ? &mm->k_cond_w : nullptr;
    double lstar = 0.0;
    for (int i = 0; i < n; ++i) {
        double wi = 0.0;
        for (int j = 0; j < n; ++j) {
            const double ratio = d[i].m / d[j].m;
            const double a = 1.0 + std::sqrt(eta[i] / eta[j]) * std::pow(ratio, 0.25);
            wi += x[j] * (1.0 - Pair(kw, i, j)) * a * a / std::sqrt(8.0 * (1.0 + ratio));
        }
        lstar += x[i] * dil[i] / wi;
    }

    // Background: the reference's at its conformal state mapped onto the constituents.
    const zyr::properties::tpf::MixedDensityInput background_in{
        n, x, h, fi, hi, m0, l0, lv, own, mc, mm ? &mm->k_cond_h : nullptr, mm ? &mm->k_cond_f : nullptr};
    const double background = zyr::properties::tpf::MixedConductivityBackground(background_in);
    const double j = background + lstar;
    // The cap holds the crossover form; the forms of the constituents' own are added as their
    // pure fluids add them (NH3 with a 1e-4 trace at 1.01 Tc was 2.2 % below pure NH3).
    const tpf_ecs_transport_work* w = e->work;
    const double own_enh =
        t == w->enh_t && rho == w->enh_rho && fl == w->enh_fluid && enhancement == w->enh ? w->enh_own : 0.0;
    // A failed enhancement (NaN) is no value to cap: it stays NaN, as a widened cap would
    // otherwise turn it into up to kTraceShare / s times the conductivity.
    const double crossover = enhancement - own_enh;
    if (std::isnan(crossover)) return crossover;
    return j + std::min(TraceCap(n, x, j), crossover) + own_enh;
}

double tpf_lambda_crit_mix(tpf_fluid* fl, double rho, double t, double mu)
{
    const int n = fl->n_comp;
    auto* e = static_cast<tpf_ecs_transport*>(fl->ecs_transport);
    if (!e || n < 1 || n > kN || !fl->x || !(rho > 0.0)) return 0.0;
    // A constituent with an enhancement of its own brings it, weighted by its mole fraction: a
    // fixed form as it is, and for a conductivity correlation of its own what that correlation
    // adds for its enhancement (water's adds none: its own terms hold it). The others share the
    // crossover form of the mixed record, whose generic values for a fixed form put NH3 with a
    // 1e-4 trace 12.7 % below pure NH3 at 1.05 Tc.
    double x_own = 0.0, own = 0.0;
    const double rho_m = rho / fl->molar_mass;
    // Each constituent's form is taken at the state that corresponds to the fluid's: T and the
    // molar density scaled by the ratios of the constituent's critical point to the fluid's
    // pseudo-critical one (its mole-fraction weighted critical constants), so that a form peaks
    // near the fluid's critical point and a pure composition is the pure fluid. At the fluid's own
    // T and molar density a form peaked at the constituent's critical point, which is not the
    // fluid's: CH4/N2 0.5/0.5 by mass (its own at 169.92 K) at CH4's critical molar density rose
    // from 0.0489 W/(m K) at 175 K to 2.17 at 190.56 K, then dropped to 0.76 within 0.01 K. The
    // pseudo-critical point moves with a trace's share alone, where the mixture's estimated
    // critical point moves faster (NH3 with 1e-4 of C3H8 at 1.01 Tc: 2.6 % below pure NH3).
    double tc = 0.0, pc = 0.0, rc = 0.0;
    tpf_mix_pseudo_crit(fl, fl->x, &tc, &pc, &rc);
    const bool scaled = tc > 0.0 && rc > 0.0 && std::isfinite(tc) && std::isfinite(rc);
    // A constituent with a conductivity but without a viscosity has no crossover enhancement as a
    // pure fluid (the form divides by the viscosity, which it lacks), so its share brings none to
    // the mixture either: its trace of another fluid took the mixture's viscosity and a crossover
    // enhancement whole (C7H16 with 1e-8 C8H18 at Tc + 1 K on the critical isochore: 0.2515
    // W/(m K) for 0.0505). A constituent with neither (CO2, C2H6) has no conductivity as a
    // pure fluid to keep: its share stays with the mixture's crossover form, which the mixture's
    // own viscosity serves (without it C2H6 with 1e-4 CH4 at Tc + 0.5 K lost its enhancement,
    // 0.0475 W/(m K) for 0.1463).
    double x_none = 0.0;
    for (int i = 0; i < n; ++i) {
        tpf_fluid* c = fl->comp[i];
        const bool correlation = Describe(c).cond == Scheme::Slot;
        const bool crossover = !c->slot_enh || c->slot_enh == tpf_lambda_crit_os;
        if (!correlation && crossover && !c->slot_visc && c->slot_cond) {
            x_none += fl->x[i];
            continue;
        }
        if (!correlation && crossover) continue;
        x_own += fl->x[i];
        if (!c->slot_enh) continue;
        const double ti = scaled ? t * (c->t_crit / tc) : t;
        const double ri = (scaled ? rho_m * (c->rho_crit / rc) : rho_m) * c->molar_mass;
        const double enh = c->slot_enh(c, ri, ti, mu);
        own += fl->x[i] * (correlation ? c->slot_cond(c, ri, ti, enh) - c->slot_cond(c, ri, ti, 0.0) : enh);
    }
    const double share = 1.0 - x_own - x_none;
    const double crossover = share > 0.0 ? share * tpf_lambda_crit_os(fl, rho, t, mu) : 0.0;
    tpf_ecs_transport_work* w = e->work;
    w->enh_t = t;
    w->enh_rho = rho;
    w->enh = own + crossover;
    w->enh_own = own;
    w->enh_fluid = fl;
    return own + crossover;
}

int tpf_mix_transport_setup(tpf_fluid* m)
{
    m->visc_kind = 6;
    m->cond_kind = 5;
    int cond_row = -1, visc_row = -1;
    if (tpf_ecs_transport_mix(m, &cond_row, &visc_row) != 0) return 2;
    auto* e = static_cast<tpf_ecs_transport*>(m->ecs_transport);
    e->p_max = m->p_max;
    e->t_min = m->t_min;
    e->t_max = m->t_max;
    e->rho_max = m->rho_max;
    m->cond = tpf_cond_model_get(cond_row);
    m->visc = tpf_visc_model_get(visc_row);
    if (!m->cond || !m->visc) {
        FPrintMessage(stderr, "\nmixture %s: the transport models of the reference fluid are not available", m->name);
        return 2;
    }
    m->slot_cond = tpf_lambda_mix;
    m->slot_visc = tpf_mu_mix;
    std::free(e->enhancement);
    e->enhancement = tpf_enh_params_mix(m);
    m->enhancement = e->enhancement;
    m->slot_enh = tpf_lambda_crit_mix;
    return 0;
}

}  // extern "C"
