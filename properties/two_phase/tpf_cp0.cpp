/*
 * Builds and evaluates the ideal-gas heat-capacity object of a cp0 table row. tpf_cp0_get fills a
 * zeroed object once per row and keeps it in the library record's cache. tpf_cv0, tpf_u0 and
 * tpf_s0 then branch on the object's kind. A missing or kind-0 object gives fixed fallbacks. Kind
 * 1 sums a cp series through CpSum, HSum and SSum. Kind 2 differentiates a reduced Helmholtz
 * function through Alpha0, tpf_alpha0_tau and Alpha0TauTau. The mixture versions weight each
 * constituent's result through MixSum.
 */
#include "properties/two_phase/tpf_cp0.h"

#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_system.h"
#include "core/messages.h"

namespace {

constexpr double kGergFactor = 1.00000457;  // R*/R = 8.314510 / 8.314472

void Fill(tpf_cp0* c, const double* r)
{
    // A negative first value marks a row without a series. Only four values are kept. Because the
    // object comes from calloc, its kind and every count stay 0, so tpf_cv0 and tpf_s0 return 0
    // and tpf_u0 returns -R T.
    if (r[0] < 0.0) {
        for (int i = 0; i < 4; ++i) c->kept_values[i] = r[1 + i];
        return;
    }
    c->kind = static_cast<int>(r[0]);
    c->t_red = r[1];
    c->r_cp = r[2];
    // Kind 1 has no log terms and one count fewer. Each of its cosh or sinh terms carries two
    // coefficients (m) and three exponents (k); in kind 2 each carries one of each.
    int m = 1, k = 1;
    if (c->kind == 1) {
        c->n_log = 0;
        c->n_pow = static_cast<int>(r[3]);
        c->n_pe = static_cast<int>(r[4]);
        c->n_cosh = static_cast<int>(r[5]);
        c->n_sinh = static_cast<int>(r[6]);
        m = 2;
        k = 3;
    } else {
        c->n_log = static_cast<int>(r[3]);
        c->n_pow = static_cast<int>(r[4]);
        c->n_pe = static_cast<int>(r[5]);
        c->n_cosh = static_cast<int>(r[6]);
        c->n_sinh = static_cast<int>(r[7]);
    }
    // All coefficients are read first, from column 8, then all exponents from column 8 + N.
    // Example: kind 1 with 2 power terms and 1 cosh term gives N = 4, so c_pow is in columns 8-9,
    // c_cosh in 10-11, t_pow in 12-13 and q_cosh in 14-16.
    const int N = c->n_log + c->n_pow + c->n_pe + m * c->n_cosh + m * c->n_sinh;
    int at = 8;
    // Stops at the table width, which leaves any later slot at its calloc zero.
    auto copy = [&](double* to, int count) {
        for (int i = 0; i < count && at < zyr::properties::tables::kCp0Width; ++i) to[i] = r[at++];
    };
    copy(c->c_log, c->n_log);
    copy(c->c_pow, c->n_pow);
    copy(c->c_pe, c->n_pe);
    copy(c->c_cosh, m * c->n_cosh);
    copy(c->c_sinh, m * c->n_sinh);
    at = 8 + N;
    copy(c->t_log, c->n_log);
    copy(c->t_pow, c->n_pow);
    copy(c->theta_pe, c->n_pe);
    copy(c->q_cosh, k * c->n_cosh);
    copy(c->q_sinh, k * c->n_sinh);
}

// Reduced ideal-gas Helmholtz function: ln delta plus each series term in tau, all scaled by
// kGergFactor. tpf_s0 passes it the reduced density from Delta.
double Alpha0(const tpf_cp0* c, double delta, double tau)
{
    double s = std::log(delta);
    for (int i = 0; i < c->n_log; ++i) s += c->c_log[i] * c->t_log[i] * std::log(tau);
    for (int i = 0; i < c->n_pow; ++i) s += c->c_pow[i] * std::pow(tau, c->t_pow[i]);
    for (int i = 0; i < c->n_pe; ++i) s += c->c_pe[i] * std::log(1.0 - std::exp(c->theta_pe[i] * tau));
    for (int i = 0; i < c->n_cosh; ++i) s += c->c_cosh[i] * std::log(std::cosh(c->q_cosh[i] * tau));
    for (int i = 0; i < c->n_sinh; ++i) s += c->c_sinh[i] * std::log(std::sinh(c->q_sinh[i] * tau));
    return kGergFactor * s;
}

// Second tau derivative of Alpha0's series. It is not scaled here; tpf_cv0 applies kGergFactor. A
// power term with exponent 0 is constant and adds nothing.
double Alpha0TauTau(const tpf_cp0* c, double tau)
{
    double s = 0.0;
    for (int i = 0; i < c->n_log; ++i) s -= c->c_log[i] * c->t_log[i] / (tau * tau);
    for (int i = 0; i < c->n_pow; ++i) {
        const double t = c->t_pow[i];
        if (t != 0.0) s += c->c_pow[i] * t * (t - 1.0) * std::pow(tau, t - 2.0);
    }
    for (int i = 0; i < c->n_pe; ++i) {
        const double th = c->theta_pe[i], e = std::exp(th * tau);
        s -= c->c_pe[i] * th * th * e / ((1.0 - e) * (1.0 - e));
    }
    for (int i = 0; i < c->n_cosh; ++i) {
        const double th = c->q_cosh[i], ch = std::cosh(th * tau);
        s += c->c_cosh[i] * th * th / (ch * ch);
    }
    for (int i = 0; i < c->n_sinh; ++i) {
        const double th = c->q_sinh[i], sh = std::sinh(th * tau);
        s -= c->c_sinh[i] * th * th / (sh * sh);
    }
    return s;
}

// Reduced density of a kind-2 row: rho over the reducing density of the fluid's Helmholtz
// object, which need not be its critical density. A fluid without such an object (or with one
// not yet built) is reduced by its critical density.
double Delta(const tpf_fluid* f, double rho)
{
    const auto* h = static_cast<const tpf_helm_fluid*>(f->helm_model);
    if (h && h->inv_rho_red > 0.0) return rho * h->inv_rho_red;
    return rho / (f->rho_crit * f->molar_mass);
}

// cp/r_cp of a kind-1 row, with each power taken as tau^-t. An exponent of 0 adds its coefficient
// without calling pow. Cosh or sinh term j reads coefficients 2j and 2j+1 and exponents 3j to
// 3j+2.
double CpSum(const tpf_cp0* c, double tau)
{
    double s = 0.0;
    for (int i = 0; i < c->n_pow; ++i)
        s += c->t_pow[i] == 0.0 ? c->c_pow[i] : c->c_pow[i] * std::pow(tau, -c->t_pow[i]);
    for (int i = 0; i < c->n_pe; ++i) {
        const double x = c->theta_pe[i] * tau, e = std::exp(-x);
        s += c->c_pe[i] * x * x * e / ((1.0 - e) * (1.0 - e));
    }
    for (int j = 0; j < c->n_cosh; ++j) {
        const double* q = c->q_cosh + 3 * j;
        s += c->c_cosh[2 * j] * std::pow(tau, -q[0]) *
             std::pow(std::cosh(c->c_cosh[2 * j + 1] * std::pow(tau, -q[1])), q[2]);
    }
    for (int j = 0; j < c->n_sinh; ++j) {
        const double* q = c->q_sinh + 3 * j;
        s += c->c_sinh[2 * j] * std::pow(tau, -q[0]) *
             std::pow(std::sinh(c->c_sinh[2 * j + 1] * std::pow(tau, -q[1])), q[2]);
    }
    return s;
}

// Enthalpy-type sum of a kind-1 row, which tpf_u0 multiplies by r_cp t_red / M. An exponent of -1
// would divide by zero in the power rule, so it takes the log form instead.
double HSum(const tpf_cp0* c, double tau)
{
    double s = 0.0;
    for (int i = 0; i < c->n_pow; ++i) {
        const double t = c->t_pow[i];
        s += t == -1.0 ? -c->c_pow[i] * std::log(tau) : c->c_pow[i] * std::pow(tau, -(t + 1.0)) / (t + 1.0);
    }
    for (int i = 0; i < c->n_pe; ++i) {
        const double th = c->theta_pe[i];
        s += c->c_pe[i] * th / (1.0 - std::exp(-th * tau));
    }
    for (int j = 0; j < c->n_cosh; ++j) {
        const double c1 = c->c_cosh[2 * j], c2 = c->c_cosh[2 * j + 1];
        s -= c1 / c2 * std::tanh(c2 * tau);
    }
    for (int j = 0; j < c->n_sinh; ++j) {
        const double c1 = c->c_sinh[2 * j], c2 = c->c_sinh[2 * j + 1];
        s += c1 / c2 / std::tanh(c2 * tau);
    }
    return s;
}

// Entropy-type sum of a kind-1 row. Exponent 0 takes the log form for the same reason. The
// Planck-Einstein part uses expm1 so that small x keeps its precision.
double SSum(const tpf_cp0* c, double tau)
{
    double s = 0.0;
    for (int i = 0; i < c->n_pow; ++i) {
        const double t = c->t_pow[i];
        s += t == 0.0 ? -c->c_pow[i] * std::log(tau) : c->c_pow[i] / t * std::pow(tau, -t);
    }
    for (int i = 0; i < c->n_pe; ++i) {
        const double x = c->theta_pe[i] * tau;
        s += c->c_pe[i] * (x / std::expm1(x) - std::log(std::fabs(-std::expm1(-x))));
    }
    for (int j = 0; j < c->n_cosh; ++j) {
        const double c1 = c->c_cosh[2 * j], c2 = c->c_cosh[2 * j + 1];
        s += -(c1 / c2) * tau * std::tanh(c2 * tau) + c1 / (c2 * c2) * std::log(std::cosh(c2 * tau));
    }
    for (int j = 0; j < c->n_sinh; ++j) {
        const double c1 = c->c_sinh[2 * j], c2 = c->c_sinh[2 * j + 1];
        s += (c1 / c2) * tau / std::tanh(c2 * tau) - c1 / (c2 * c2) * std::log(std::sinh(c2 * tau));
    }
    return s;
}

// Divides each constituent's value by its own specific gas constant and weights it by its fraction
// x. The sum is then scaled by the mixture's gas constant, so the values are combined per unit of
// R.
template <class F>
double MixSum(const tpf_fluid* m, F value)
{
    double s = 0.0;
    for (int i = 0; i < m->n_comp; ++i) s += m->x[i] * value(m->comp[i]) / m->comp[i]->r_specific;
    return s * m->r_specific;
}

}  // namespace

extern "C" {

tpf_cp0* tpf_cp0_get(int row)
{
    if (row < 0 || row >= TPF_CP0_ROWS) return nullptr;
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->cp0_cache[row]) return sys->cp0_cache[row];
    auto* c = static_cast<tpf_cp0*>(std::calloc(1, sizeof(tpf_cp0)));
    if (!c) FatalAllocError("tpf_cp0_get");
    // The object is cached before it is filled. Every fluid using this row shares it, and even the
    // negative-marker row leaves a usable kind-0 object.
    sys->cp0_cache[row] = c;
    Fill(c, zyr::properties::tables::kCp0Table[row]);
    return c;
}

// First tau derivative of Alpha0's series, scaled by kGergFactor like Alpha0. For kind 2, tpf_u0
// and tpf_s0 multiply it by tau.
double tpf_alpha0_tau(const tpf_cp0* c, double tau)
{
    double s = 0.0;
    for (int i = 0; i < c->n_log; ++i) s += c->c_log[i] * c->t_log[i] / tau;
    for (int i = 0; i < c->n_pow; ++i) {
        const double t = c->t_pow[i];
        if (t != 0.0) s += c->c_pow[i] * t * std::pow(tau, t - 1.0);
    }
    for (int i = 0; i < c->n_pe; ++i) {
        const double th = c->theta_pe[i], e = std::exp(th * tau);
        s -= c->c_pe[i] * th * e / (1.0 - e);
    }
    for (int i = 0; i < c->n_cosh; ++i) s += c->c_cosh[i] * c->q_cosh[i] * std::tanh(c->q_cosh[i] * tau);
    for (int i = 0; i < c->n_sinh; ++i) s += c->c_sinh[i] * c->q_sinh[i] / std::tanh(c->q_sinh[i] * tau);
    return kGergFactor * s;
}

double tpf_cv0(const tpf_fluid* f, double t)
{
    const tpf_cp0* c = f->cp0;
    // A missing or kind-0 object gives a cv0 of 0.
    if (!c || c->kind == 0) return 0.0;
    const double tau = c->t_red / t;
    // Kind 1: the series gives cp0 per kg (r_cp over molar mass); subtracting R turns it into cv0.
    if (c->kind == 1) return c->r_cp / f->molar_mass_kg * CpSum(c, tau) - f->r_specific;
    return -kGergFactor * f->r_specific * tau * tau * Alpha0TauTau(c, tau);
}

double tpf_u0(const tpf_fluid* f, double t)
{
    const tpf_cp0* c = f->cp0;
    // u0 = h0 - R T; with no series, h0 is taken as 0.
    if (!c || c->kind == 0) return -f->r_specific * t;
    const double tau = c->t_red / t;
    if (c->kind == 1) return c->r_cp * c->t_red / f->molar_mass_kg * HSum(c, tau) - f->r_specific * t;
    return f->r_specific * t * tau * tpf_alpha0_tau(c, tau);
}

double tpf_s0(const tpf_fluid* f, double rho, double t)
{
    const tpf_cp0* c = f->cp0;
    if (!c || c->kind == 0) return 0.0;
    const double tau = c->t_red / t;
    if (c->kind == 1)
        return c->r_cp / f->molar_mass_kg * SSum(c, tau) - f->r_specific * std::log(rho * f->r_specific * t);
    // Kind 2: s0 / R = tau alpha0_tau - alpha0.
    return f->r_specific * (tau * tpf_alpha0_tau(c, tau) - Alpha0(c, Delta(f, rho), tau));
}

double tpf_cv0_mix(const tpf_fluid* m, double t)
{
    return MixSum(m, [t](const tpf_fluid* c) { return tpf_cv0(c, t); });
}

double tpf_u0_mix(const tpf_fluid* m, double t)
{
    return MixSum(m, [t](const tpf_fluid* c) { return tpf_u0(c, t); });
}

double tpf_s0_mix(const tpf_fluid* m, double t, double rho)
{
    return MixSum(m, [t, rho](const tpf_fluid* c) { return tpf_s0(c, rho, t); });
}

}  // extern "C"
