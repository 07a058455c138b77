#include "properties/two_phase/tpf_viscosity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_system.h"
#include "core/messages.h"

namespace {

// Reads a row by position; a position past the end of the row reads 0, so that a short or
// malformed row cannot be read beyond its storage.
struct RowReader {
    const double* values;
    int count;
    double At(int i) const { return i >= 0 && i < count ? values[i] : 0.0; }
    // A value that is no int (NaN, inf, beyond the int range) reads 0: the cast would be undefined.
    int Int(int i) const
    {
        const double v = At(i);
        return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
    }
    // A count of values, at most the row's length (a longer one cannot be described by the row,
    // and five or two times it could overflow int).
    int Count(int i) const { return std::clamp(Int(i), 0, std::max(count, 0)); }
};

double* NewDoubles(int n, double fill)
{
    if (n <= 0) return nullptr;
    auto* a = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    // A failed allocation stops the run here, where it would otherwise crash writing through null.
    if (!a) FatalAllocError("tpf_visc_model_get");
    for (int i = 0; i < n; ++i) a[i] = fill;
    return a;
}

double* Copy(const RowReader& r, int from, int n)
{
    double* a = NewDoubles(n, 0.0);
    for (int i = 0; i < n; ++i) a[i] = r.At(from + i);
    return a;
}

// Close-packed density function X(Tr) of a code-111 row.
double CloseX(const tpf_visc_model* m, double ln_tr)
{
    if (m->n_x == 0 || !m->x_items) return 0.0;
    auto item = [&](int i) {
        const double c = m->x_items[2 * i], e = m->x_items[2 * i + 1];
        if (c == 0.0) return 0.0;
        return e == 0.0 ? c : c * std::exp(e * ln_tr);
    };
    if (m->n_x > 0) {
        double x = 0.0;
        for (int i = 0; i < m->n_x; ++i) x += item(i);
        return x;
    }
    double den = 1.0;
    for (int i = 1; i < -m->n_x; ++i) den += item(i);
    return item(0) / den;
}

// Relative margin below the pole of a code-111 residual past which it goes on along its tangent.
constexpr double kPoleMargin = 0.03;
// Relative margin below the pole past which the liquid is continued below its edge temperature:
// nearer the pole the rational term steepens the correlation (R152A's published check values
// reach down to 242 K, where its saturated liquid lies at 0.955 of the pole).
constexpr double kEdgeMargin = 0.05;

// Reduced density at which the denominator sum S3 of a code-111 residual vanishes, for a sum
// linear in the reduced density (terms with d = 0 or 1 and no exponential, as in every rational
// row: S3 = X - delta); HUGE_VAL when the sum has another form or no zero at a positive density.
double DenominatorPole(const tpf_visc_model* m, double ln_tr, double ln_x)
{
    double a = 0.0, b = 0.0;
    for (int i = 0; i < m->k3; ++i) {
        const double* c = m->terms3 + 5 * i;
        if (c[0] == 0.0) continue;
        if (c[4] != 0.0 || (c[2] != 0.0 && c[2] != 1.0)) return HUGE_VAL;
        double arg = 0.0;
        if (c[1] != 0.0) arg += c[1] * ln_tr;
        if (c[3] != 0.0) arg += c[3] * ln_x;
        (c[2] == 0.0 ? a : b) += arg == 0.0 ? c[0] : c[0] * std::exp(arg);
    }
    const double pole = b != 0.0 ? -a / b : HUGE_VAL;
    return std::isfinite(pole) && pole > 0.0 ? pole : HUGE_VAL;
}

// The kind-1 viscosity as the correlation gives it (rho in kg/m3).
double MuModelCorrelation(tpf_fluid* fluid, double rho, double t)
{
    const auto* m = static_cast<const tpf_visc_model*>(fluid->visc);
    const double rho_m = rho / fluid->molar_mass;
    const double eta0 = tpf_visc_dilute(m, t);
    const double b = m->virial_fn ? m->virial_fn(m, t) : 0.0;
    // No residual at rho <= 0: its terms divide by or take logs of the density there (NaN).
    const double delta = m->residual_fn && rho_m > 0.0 ? m->residual_fn(m, t, rho_m) : 0.0;
    return eta0 * (1.0 + b * rho_m) + delta;
}

}  // namespace

extern "C" {

double* tpf_visc_new_terms(int n) { return NewDoubles(5 * n, -1.0); }

tpf_visc_model* tpf_visc_model_build(const double* values, int count, int row_number)
{
    auto* m = static_cast<tpf_visc_model*>(std::calloc(1, sizeof(tpf_visc_model)));
    if (!m) FatalAllocError("tpf_visc_model_get");
    const RowReader r{values, count};
    m->limits = tpf_pair_cache_new();
    if (!m->limits) FatalAllocError("tpf_visc_model_get");
    for (int i = 0; i < 4; ++i) m->limits[i] = r.At(i);
    m->dilute = Copy(r, 4, 3);
    m->power = -1.0;
    m->n_x = m->k1 = m->k2 = m->k3 = -1;
    const int form = r.Int(7);
    int b = 8;
    if (form == 120) {
        m->omega = Copy(r, 8, 5);
        m->omega_fn = tpf_visc_omega_lnpoly;
        b = 13;
    } else if (form == 210) {
        m->omega = Copy(r, 8, 9);
        m->omega_fn = tpf_visc_omega_cuberoot;
        b = 17;
    }
    const int code = r.Int(b);
    if (code == 111) {
        m->n_x = std::clamp(r.Int(b + 1), -std::max(count, 0), std::max(count, 0));
        m->k1 = r.Count(b + 2);
        m->k2 = r.Count(b + 3);
        m->k3 = r.Count(b + 4);
        m->reducing = Copy(r, b + 7, 3);
        int pos = b + 10;
        const int nx = std::abs(m->n_x);
        m->x_items = Copy(r, pos, 2 * nx);
        pos += 2 * nx;
        m->terms1 = Copy(r, pos, 5 * m->k1);
        pos += 5 * m->k1;
        m->terms2 = Copy(r, pos, 5 * m->k2);
        pos += 5 * m->k2;
        m->terms3 = Copy(r, pos, 5 * m->k3);
        pos += 5 * m->k3;
        m->virial = static_cast<tpf_visc_virial*>(std::calloc(1, sizeof(tpf_visc_virial)));
        if (!m->virial) FatalAllocError("tpf_visc_model_get");
        const int nb = r.Count(pos);
        m->virial->m = nb;
        if (nb > 0) {
            const int vcode = r.Int(pos + 1);
            if (vcode == 444) m->virial_fn = tpf_visc_virial_half;
            if (vcode == 555) m->virial_fn = tpf_visc_virial_quarter;
            m->virial->t_scale = r.At(pos + 2);
            m->virial->factor = r.At(pos + 3);
            m->virial->b = Copy(r, pos + 4, nb);
        }
        m->residual_fn = tpf_visc_residual_terms;
    } else if (code == 222) {
        m->nq = r.Count(b + 1);
        m->np = r.Count(b + 2);
        m->power = r.At(b + 3);
        m->q = Copy(r, b + 4, m->nq);
        m->p = Copy(r, b + 4 + m->nq, m->np);
        // The form reads four q and eight p values; shorter rows are not a code-222 form.
        if (m->nq >= 1 && m->np >= 8) m->residual_fn = tpf_visc_residual_hc;
    }
    if (row_number == 7)
        m->dilute_fn = tpf_visc_dilute_row7;
    else if (row_number == 9)
        m->dilute_fn = tpf_visc_dilute_row9;
    else if (row_number == 12 || row_number == 15)
        m->dilute_fn = tpf_visc_dilute_cepow;
    else
        m->dilute_fn = tpf_visc_dilute_ce;
    return m;
}

tpf_visc_model* tpf_visc_model_get(int row)
{
    using zyr::properties::tables::kViscosityRows;
    if (row < 0 || row >= TPF_VISC_ROWS) return nullptr;
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->visc_cache[row]) return static_cast<tpf_visc_model*>(sys->visc_cache[row]);
    if (!kViscosityRows[row].values || kViscosityRows[row].count <= 0) return nullptr;
    tpf_visc_model* m = tpf_visc_model_build(kViscosityRows[row].values, kViscosityRows[row].count, row);
    sys->visc_cache[row] = m;
    return m;
}

void tpf_visc_model_release(tpf_visc_model* m)
{
    if (!m) return;
    std::free(m->limits);
    std::free(m->reducing);
    std::free(m->dilute);
    std::free(m->omega);
    std::free(m->x_items);
    std::free(m->terms1);
    std::free(m->terms2);
    std::free(m->terms3);
    if (m->virial) std::free(m->virial->b);
    std::free(m->virial);
    std::free(m->q);
    std::free(m->p);
    std::memset(m, 0, sizeof(*m));
}

double tpf_visc_omega_neufeld(double tstar)
{
    return 1.16145 * std::pow(tstar, -0.14874) + 0.52487 * std::exp(-0.7732 * tstar) +
           2.16178 * std::exp(-2.43787 * tstar);
}

double tpf_visc_omega_lnpoly(const tpf_visc_model* m, double t)
{
    const double l = std::log(t / m->dilute[1]);
    const double* a = m->omega;
    return std::exp(a[0] + l * (a[1] + l * (a[2] + l * (a[3] + l * a[4]))));
}

double tpf_visc_omega_cuberoot(const tpf_visc_model* m, double t)
{
    const double ts = t / m->dilute[1];
    const double c = std::cbrt(ts);
    double sum = m->omega[0], pw = 1.0;
    for (int i = 1; i <= 8; ++i) {
        pw *= c;
        sum += m->omega[i] * pw;
    }
    return ts / sum;
}

double tpf_visc_dilute_ce(const tpf_visc_model* m, double t, double omega)
{
    const double s = m->dilute[0];
    return m->dilute[2] * std::sqrt(t) / (s * s * omega);
}

double tpf_visc_dilute_cepow(const tpf_visc_model* m, double t, double omega)
{
    const double s = m->dilute[0];
    return m->dilute[2] * std::pow(t, m->power) / (s * s * omega) * 1e-6;
}

double tpf_visc_dilute_row7(const tpf_visc_model*, double t, double)
{
    return (0.0348379 * t - 1.03116 - 6.50264e-6 * t * t) * 1e-6;
}

double tpf_visc_dilute_row9(const tpf_visc_model*, double t, double)
{
    return (-2.402786e-5 * t * t + 0.05099859 * t - 2.273638) * 1e-6;
}

double tpf_visc_virial_quarter(const tpf_visc_model* m, double t)
{
    const tpf_visc_virial* v = m->virial;
    const int n = static_cast<int>(v->m);
    if (n <= 0) return 0.0;
    const double x = v->t_scale / t;
    if (n < 3) {
        // The Horner form below needs three coefficients; shorter series are summed term by term
        // (taking V b0 alone dropped their powers of x). For one coefficient the b(m-2) term
        // names no coefficient and is left out.
        const double top = 4.0 + (n - 3) / 4.0;
        double s = v->b[0] + v->b[n - 1] * std::pow(x, top);
        if (n == 2) s += v->b[0] * std::pow(x, 1.0 + (n - 3) / 4.0);
        return v->factor * s;
    }
    const double y = std::sqrt(std::sqrt(x));
    double acc = (v->b[n - 1] * x * x * x + v->b[n - 2]) * x;
    for (int i = n - 3; i >= 1; --i) acc = (acc + v->b[i]) * y;
    return v->factor * (acc + v->b[0]);
}

double tpf_visc_virial_half(const tpf_visc_model* m, double t)
{
    const tpf_visc_virial* v = m->virial;
    const int n = static_cast<int>(v->m);
    if (n <= 0) return 0.0;
    const double y = std::sqrt(v->t_scale / t);
    double acc = 0.0;
    for (int i = n - 1; i >= 1; --i) acc = (acc + v->b[i]) * y;
    return v->factor * (acc + v->b[0]);
}

double tpf_visc_term_sum(int n, const double* terms, double ln_tr, double ln_delta, double ln_x)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double* c = terms + 5 * i;
        if (c[0] == 0.0) continue;
        double arg = 0.0;
        if (c[1] != 0.0) arg += c[1] * ln_tr;
        if (c[2] != 0.0) arg += c[2] * ln_delta;
        if (c[3] != 0.0) arg += c[3] * ln_x;
        if (c[4] != 0.0) arg -= std::exp(c[4] * ln_delta);
        s += arg == 0.0 ? c[0] : c[0] * std::exp(arg);
    }
    return s;
}

double tpf_visc_residual_terms(const tpf_visc_model* m, double t, double rho_m)
{
    const double ln_tr = std::log(t / m->reducing[0]);
    const double ln_delta = std::log(rho_m / m->reducing[1]);
    const double x = CloseX(m, ln_tr);
    const double ln_x = x > 0.0 ? std::log(x) : -HUGE_VAL;
    const double f = m->reducing[2];
    auto residual = [&](double ld) {
        const double s1 = tpf_visc_term_sum(m->k1, m->terms1, ln_tr, ld, ln_x);
        const double s2 = tpf_visc_term_sum(m->k2, m->terms2, ln_tr, ld, ln_x);
        const double s3 = tpf_visc_term_sum(m->k3, m->terms3, ln_tr, ld, ln_x);
        return (s3 == 0.0 ? f * s1 : f * (s1 + s2 / s3)) * 1e-6;
    };
    // Past the close-packed density (where S3 = 0) the term S2 / S3 changes sign and the
    // viscosity diverges and turns negative; a margin below it the residual goes on along its
    // tangent in the reduced density (held flat there, every compressed liquid had one viscosity
    // whatever its pressure). The slope is a second-order one-sided difference below the margin.
    const double pole = DenominatorPole(m, ln_tr, ln_x);
    const double cap = (1.0 - kPoleMargin) * pole;
    if (pole < HUGE_VAL && ln_delta > std::log(cap)) {
        const double h = 1e-5 * cap;
        const double r0 = residual(std::log(cap)), r1 = residual(std::log(cap - h)), r2 = residual(std::log(cap - 2.0 * h));
        const double slope = (3.0 * r0 - 4.0 * r1 + r2) / (2.0 * h);
        return r0 + std::max(slope, 0.0) * (std::exp(ln_delta) - cap);
    }
    return residual(ln_delta);
}

int tpf_visc_held(const tpf_visc_model* m, double t, double rho_m)
{
    if (!m || m->residual_fn != tpf_visc_residual_terms || !(rho_m > 0.0)) return 0;
    const double ln_tr = std::log(t / m->reducing[0]);
    const double x = CloseX(m, ln_tr);
    const double pole = DenominatorPole(m, ln_tr, x > 0.0 ? std::log(x) : -HUGE_VAL);
    if (!(pole < HUGE_VAL)) return 0;
    const double ln_delta = std::log(rho_m / m->reducing[1]);
    if (ln_delta > std::log((1.0 - kPoleMargin) * pole)) return 2;
    return ln_delta > std::log((1.0 - kEdgeMargin) * pole) ? 1 : 0;
}

double tpf_visc_continued(tpf_fluid* fluid, double rho, double t, double mu, int held,
                          double (*raw)(tpf_fluid* fluid, double rho, double t))
{
    const double te = fluid->visc_edge_t;
    if (!held || !(te > 0.0) || !(t < te)) return mu;
    // The saturated liquid's viscosity alone gave every state below the edge one value whatever
    // its density, 24 % below the compressed liquid just above the edge (R152A, 100 bar): the
    // state is carried to the edge with its compression beyond the saturated liquid at T, where
    // the correlation holds, and moved along the saturated liquid's Andrade line from there.
    double rv = 0.0, rl = 0.0, ps = 0.0;
    fluid->slot_sat_t(fluid, std::max(t, fluid->t_min), 1.0, &rv, &rl, &ps);
    const double rho_e = rl > 0.0 ? fluid->visc_edge_rho + (rho - rl) : fluid->visc_edge_rho;
    const double at_edge = rho_e > 0.0 ? raw(fluid, rho_e, te) : fluid->visc_edge_mu;
    return at_edge * std::exp(fluid->visc_edge_b * (1.0 / t - 1.0 / te));
}

void tpf_visc_edge_setup(tpf_fluid* fluid, int (*held)(tpf_fluid* fluid, double rho, double t))
{
    fluid->visc_edge_t = fluid->visc_edge_mu = fluid->visc_edge_b = fluid->visc_edge_rho = 0.0;
    if (!fluid->slot_visc || !fluid->slot_sat_t || !(fluid->t_min > 0.0) || !(fluid->t_crit > fluid->t_min)) return;
    auto liquid = [fluid](double t) {
        double rv = 0.0, rl = 0.0, ps = 0.0;
        fluid->slot_sat_t(fluid, t, 1.0, &rv, &rl, &ps);
        return rl;
    };
    double lo = fluid->t_min, hi = fluid->t_min + 0.9 * (fluid->t_crit - fluid->t_min);
    const double rl_lo = liquid(lo);
    // Only a liquid that the hold reaches (within 3 % of the pole) is continued.
    if (!(rl_lo > 0.0) || held(fluid, rl_lo, lo) != 2 || held(fluid, liquid(hi), hi)) return;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (held(fluid, liquid(mid), mid) ? lo : hi) = mid;
    }
    // Value and slope of ln mu in 1/T along the saturated liquid just above the edge, where the
    // correlation holds (second-order one-sided difference).
    const double te = hi, dt = 1e-4 * te;
    double w = 0.0, lm[3];
    for (int k = 0; k < 3; ++k) {
        const double t = te + k * dt;
        lm[k] = std::log(fluid->slot_visc(fluid, liquid(t), t, &w));
    }
    const double dx = 1.0 / (te + dt) - 1.0 / te;  // the steps in 1/T, nearly equal
    const double b = (-3.0 * lm[0] + 4.0 * lm[1] - lm[2]) / (2.0 * dx);
    if (!std::isfinite(lm[0]) || !std::isfinite(b) || !(b > 0.0)) return;
    fluid->visc_edge_mu = std::exp(lm[0]);
    fluid->visc_edge_rho = liquid(te);
    fluid->visc_edge_b = b;
    fluid->visc_edge_t = te;
}

double tpf_visc_residual_hc(const tpf_visc_model* m, double t, double rho_m)
{
    const double* q = m->q;
    const double* p = m->p;
    double bq = q[0];
    if (m->nq >= 4 && q[3] != 0.0) {
        const double d = q[2] - std::log(t / q[3]);
        bq += q[1] * d * d;
    }
    const double term1 = bq * rho_m;
    const double f = p[0] + p[1] / t;
    const double theta = std::sqrt(rho_m) * (rho_m - p[7]) / p[7];
    const double g =
        f + std::pow(rho_m, 0.1) * (p[2] + p[3] * std::pow(t, -1.5)) + theta * (p[4] + p[5] / t + p[6] / (t * t));
    return (std::exp(g) - std::exp(f) + term1) * 1e-6;
}

double tpf_visc_dilute(const tpf_visc_model* m, double t)
{
    const double omega = m->omega_fn ? m->omega_fn(m, t) : tpf_visc_omega_neufeld(t / m->dilute[1]);
    return m->dilute_fn(m, t, omega);
}

double tpf_visc_excess(const tpf_visc_model* m, double t, double rho_m)
{
    const double eta0 = tpf_visc_dilute(m, t);
    const double b = m->virial_fn ? m->virial_fn(m, t) : 0.0;
    // No residual at rho <= 0: its terms divide by or take logs of the density there (NaN).
    const double delta = m->residual_fn && rho_m > 0.0 ? m->residual_fn(m, t, rho_m) : 0.0;
    return delta + rho_m * eta0 * b;
}

double tpf_mu_model(tpf_fluid* fluid, double rho, double t, double*)
{
    const double mu = MuModelCorrelation(fluid, rho, t);
    if (!(fluid->visc_edge_t > 0.0)) return mu;
    // Below the correlation's range the held residual gave a flat, slightly falling liquid
    // viscosity: the Andrade continuation from the range's edge instead.
    const int held = tpf_visc_held(static_cast<const tpf_visc_model*>(fluid->visc), t, rho / fluid->molar_mass);
    return tpf_visc_continued(fluid, rho, t, mu, held, MuModelCorrelation);
}

int tpf_mu_model_held(tpf_fluid* fluid, double rho, double t)
{
    return tpf_visc_held(static_cast<const tpf_visc_model*>(fluid->visc), t, rho / fluid->molar_mass);
}

}  // extern "C"
