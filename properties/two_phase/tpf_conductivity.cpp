#include "properties/two_phase/tpf_conductivity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "core/messages.h"

namespace {

// Reads a row by position; past the end of the row it reads 0.
struct RowReader {
    const double* values;
    int count;
    double At(int i) const { return i >= 0 && i < count ? values[i] : 0.0; }
    int Int(int i) const { return static_cast<int>(At(i)); }
};

double* NewDoubles(int n)
{
    if (n <= 0) return nullptr;
    auto* a = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    // A failed allocation stops the run here, where it would otherwise crash writing through null.
    if (!a) FatalAllocError("tpf_cond_model_get");
    return a;
}

constexpr double kGasConstant = 8.314462618;

// Power term a T_r^e with the zero rules of the dilute part.
double Pair(double a, double e, double ln_tr)
{
    if (a == 0.0) return 0.0;
    return e == 0.0 ? a : a * std::exp(e * ln_tr);
}

double FixedDilute(double t)
{
    const double x = 0.01 * t;
    const double c = 3.5 + std::exp(-183.5 / t) *
                               (0.02387869 * x + 4.350794 - 10.33404 / x + 7.98159 / (x * x) - 1.940558 / (x * x * x));
    return 0.4 * c * 0.475598 * std::sqrt(t);
}

// Dilute part of a row of plain power pairs (no codes), numerator over denominator.
double PlainDilute(const tpf_cond_coef* c, double t)
{
    const double ln_tr = std::log(t / c->t_d);
    double s = 0.0, d = 0.0;
    for (int i = 0; i < c->n_num; ++i) s += Pair(c->a[i], c->e[i], ln_tr);
    if (c->n_den == 0) return s * c->f_d;
    for (int i = c->n_num; i < c->n_num + c->n_den; ++i) d += Pair(c->a[i], c->e[i], ln_tr);
    return s / d * c->f_d;
}

// Relative margin above the highest temperature where a dilute-gas fit stops being positive.
constexpr double kDiluteRootMargin = 0.05;

// Temperature below which a dilute-gas fit of plain power pairs is held: where the fit is not
// positive at the row's lower limit, its highest zero in the row's range plus a margin; 0 when the
// fit stays positive there, uses the codes (those read the fluid) or has no usable range.
double DiluteHoldTemperature(const tpf_cond_coef* c, double t_lo, double t_hi)
{
    if (c->n_num == 0 || !(t_lo > 0.0) || !(t_hi > t_lo) || !(c->t_d > 0.0)) return 0.0;
    for (int i = 0; i < c->n_num; ++i)
        if (c->e[i] == -96.0 || c->e[i] == -97.0 || c->e[i] == -99.0) return 0.0;
    if (PlainDilute(c, t_lo) > 0.0 || !(PlainDilute(c, t_hi) > 0.0)) return 0.0;
    // Scan down from the upper limit to the first temperature where the fit is not positive, then
    // bisect between it and the positive point above.
    constexpr int kSteps = 400;
    double hi = t_hi, lo = t_lo;
    for (int k = kSteps - 1; k >= 0; --k) {
        const double t = t_lo + (t_hi - t_lo) * k / kSteps;
        if (!(PlainDilute(c, t) > 0.0)) {
            lo = t;
            break;
        }
        hi = t;
    }
    for (int k = 0; k < 100; ++k) {
        const double mid = 0.5 * (lo + hi);
        (PlainDilute(c, mid) > 0.0 ? hi : lo) = mid;
    }
    return hi * (1.0 + kDiluteRootMargin);
}

}  // namespace

extern "C" {

tpf_cond_model* tpf_cond_model_build(const double* values, int count)
{
    auto* m = static_cast<tpf_cond_model*>(std::calloc(1, sizeof(tpf_cond_model)));
    auto* c = static_cast<tpf_cond_coef*>(std::calloc(1, sizeof(tpf_cond_coef)));
    if (!m || !c) FatalAllocError("tpf_cond_model_get");
    m->coef = c;
    const RowReader r{values, count};
    m->limits = tpf_pair_cache_new();
    if (!m->limits) FatalAllocError("tpf_cond_model_get");
    for (int i = 0; i < 4; ++i) m->limits[i] = r.At(i);
    c->n_num = std::max(0, r.Int(4));
    c->n_den = std::max(0, r.Int(5));
    c->t_d = r.At(6);
    c->f_d = r.At(7);
    const int np = c->n_num + c->n_den;
    c->a = NewDoubles(np);
    c->e = NewDoubles(np);
    for (int i = 0; i < np; ++i) {
        c->a[i] = r.At(8 + 2 * i);
        c->e[i] = r.At(9 + 2 * i);
    }
    const int b = 8 + 2 * np;
    c->n_b = std::max(0, r.Int(b));
    c->n_b2 = std::max(0, r.Int(b + 1));
    c->t_b = r.At(b + 2);
    c->rho_b = r.At(b + 3);
    c->f_b = r.At(b + 4);
    const int nq = c->n_b + c->n_b2;
    c->bn = NewDoubles(nq);
    c->bt = NewDoubles(nq);
    c->bd = NewDoubles(nq);
    c->bl = NewDoubles(nq);
    for (int i = 0; i < nq; ++i) {
        c->bn[i] = r.At(b + 5 + 4 * i);
        c->bt[i] = r.At(b + 6 + 4 * i);
        c->bd[i] = r.At(b + 7 + 4 * i);
        c->bl[i] = r.At(b + 8 + 4 * i);
    }
    // A dilute-gas fit that turns negative at low temperature inside the row's limits is held at
    // its zero plus a margin there; below it the conductivity would be negative (a wrong number).
    c->t_hold = DiluteHoldTemperature(c, m->limits[0], m->limits[1]);
    return m;
}

tpf_cond_model* tpf_cond_model_get(int row)
{
    using zyr::properties::tables::kConductivityRows;
    if (row < 0 || row >= TPF_COND_ROWS) return nullptr;
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->cond_cache[row]) return static_cast<tpf_cond_model*>(sys->cond_cache[row]);
    if (!kConductivityRows[row].values || kConductivityRows[row].count <= 0) return nullptr;
    tpf_cond_model* m = tpf_cond_model_build(kConductivityRows[row].values, kConductivityRows[row].count);
    sys->cond_cache[row] = m;
    return m;
}

void tpf_cond_model_release(tpf_cond_model* m)
{
    if (!m) return;
    std::free(m->limits);
    m->limits = nullptr;
    if (tpf_cond_coef* c = m->coef) {
        std::free(c->a);
        std::free(c->e);
        std::free(c->bn);
        std::free(c->bt);
        std::free(c->bd);
        std::free(c->bl);
        std::free(c);
    }
    m->coef = nullptr;
}

int tpf_cond_uses_viscosity(const tpf_cond_model* m)
{
    if (!m || !m->coef) return 0;
    for (int i = 0; i < m->coef->n_num; ++i)
        if (m->coef->e[i] == -97.0 || m->coef->e[i] == -96.0) return 1;
    return 0;
}

double tpf_lambda_dilute(tpf_fluid* fluid, double t)
{
    const auto* model = static_cast<const tpf_cond_model*>(fluid->cond);
    const tpf_cond_coef* c = model->coef;
    if (c->n_num == 0 && c->n_den == 0) return 0.0;
    t = std::max(t, c->t_hold);
    const double ln_tr = std::log(t / c->t_d);
    double s = 0.0;
    for (int i = 0; i < c->n_num; ++i) {
        const double a = c->a[i], e = c->e[i];
        if (e == -97.0) {
            s += a * tpf_visc_dilute(static_cast<const tpf_visc_model*>(fluid->visc), t) * 1e6;
        } else if (e == -96.0) {
            const double eta0 = tpf_visc_dilute(static_cast<const tpf_visc_model*>(fluid->visc), t);
            // With no gas constant from its equation (r_molar -10) the Eucken R is wrong: the universal one stands in.
            const double r = 1000.0 * (fluid->r_molar > 0.0 ? fluid->r_molar : kGasConstant) / fluid->molar_mass;
            const double cv0 = tpf_cv0(fluid, t);
            s = (eta0 * r / c->f_d) * (3.75 + s * (cv0 / r + 1.0 - 2.5));
        } else if (e == -99.0) {
            s = FixedDilute(t);
        } else {
            s += Pair(a, e, ln_tr);
        }
    }
    if (c->n_den == 0) return s * c->f_d;
    double d = 0.0;
    for (int i = c->n_num; i < c->n_num + c->n_den; ++i) d += Pair(c->a[i], c->e[i], ln_tr);
    return s / d * c->f_d;
}

double tpf_lambda_residual(const tpf_cond_coef* c, double t, double rho_m)
{
    if (c->n_b == 0 && c->n_b2 == 0) return 0.0;
    const double x = t / c->t_b, y = rho_m / c->rho_b;
    const double ln_x = std::log(x), ln_y = std::log(y);
    double s = 0.0;
    for (int i = 0; i < c->n_b; ++i) {
        const double n = c->bn[i], tt = c->bt[i], d = c->bd[i], l = c->bl[i];
        if (n == 0.0) continue;
        if (l == -99.0) {
            if (y < 1.0 && x < 1.0) {
                const double sx = std::pow(1.0 - x, 1.0 / 6.0), u = sx * sx;
                const double a = -2.8526531 * std::pow(sx, 5) - 3.000648 * std::pow(sx, 9) -
                                 5.251169 * std::pow(sx, 15) - 13.191869 * std::pow(sx, 25) -
                                 37.553961 * std::pow(sx, 43);
                s /= std::exp(a - 1.880284 * std::pow(u, 1.062));
            }
            continue;
        }
        // A density power of a dilute state is 0; its exponential factor is then 1.
        double arg = 0.0;
        if (tt != 0.0) arg += tt * ln_x;
        if (d != 0.0) arg += d * ln_y;
        if (l != 0.0) arg -= std::exp(l * ln_y);
        s += arg == 0.0 ? n : n * std::exp(arg);
    }
    return s * c->f_b;
}

double tpf_lambda_model(tpf_fluid* fluid, double rho, double t, double enhancement)
{
    const auto* model = static_cast<const tpf_cond_model*>(fluid->cond);
    return tpf_lambda_dilute(fluid, t) + tpf_lambda_residual(model->coef, t, rho / fluid->molar_mass) + enhancement;
}

}  // extern "C"
