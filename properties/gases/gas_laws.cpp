#include "properties/gases/gas_laws.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "properties/gases/cubic_eos.h"
#include "properties/gases/gases_impl.h"
#include "core/messages.h"

namespace zyr::properties::gases {
namespace {

// Resizes an owned table to `sets` sets of `set_size` doubles and `sets` - 1 bounds; surplus sets
// of an earlier table are freed, new ones allocated (zeroed).
void ResizeTable(pn_table* t, int sets, int set_size, const char* routine)
{
    for (int i = sets; i < t->allocated; ++i) std::free(t->sets[i]);
    t->sets = static_cast<double**>(CheckedRealloc(t->sets, static_cast<std::size_t>(sets) * sizeof(double*), routine));
    for (int i = t->allocated; i < sets; ++i)
        t->sets[i] = static_cast<double*>(CheckedCalloc(static_cast<std::size_t>(set_size), sizeof(double), routine));
    t->allocated = sets;
    t->bounds =
        static_cast<double*>(CheckedRealloc(t->bounds, static_cast<std::size_t>(sets - 1) * sizeof(double), routine));
    t->count = sets;
}

// The range count of a table's values. A count below 1 (or NaN) left the table without a range to
// evaluate and one above 1e6 asked for an absurd allocation: both stop the run.
int RangeCount(const double* values, const pn_gas* gas, const char* table)
{
    const double v = values[0] + 0.5;
    if (!(v >= 1.0) || v > 1e6) {
        FPrintMessage(stderr, "\nError in pneumatic data of gas %d.\n", gas->number);
        FPrintMessage(stderr, "\nThe %s table needs at least one temperature range (%g given).\n", table, values[0]);
        ExitSimulation(1);
    }
    return static_cast<int>(v);
}

// Fitted viscosity (scale 1e-7) or conductivity (scale 1e-4) of one set.
double Fit(const double* s, double T, double scale) { return std::max(FitExp(s, T) * scale, 1e-15); }

void SetTransportTable(const double* values, pn_gas* gas, pn_table* t, double scale, const char* table,
                       const char* routine)
{
    const int n = RangeCount(values, gas, table);
    ResizeTable(t, n + 2, PN_FIT_SET_SIZE, routine);
    for (int i = 0; i <= n; ++i) t->bounds[i] = std::max(values[1 + i], 1e-15);
    const double* sets = values + n + 2;
    for (int i = 0; i < n; ++i) std::copy(sets + PN_FIT_SET_SIZE * i, sets + PN_FIT_SET_SIZE * (i + 1), t->sets[i + 1]);
    for (int j = 1; j <= n - 1; ++j) {
        const double Tj = t->bounds[j];
        t->sets[j + 1][3] += std::log(Fit(t->sets[j], Tj, scale) / Fit(t->sets[j + 1], Tj, scale));
    }
    std::copy(t->sets[1], t->sets[1] + PN_FIT_SET_SIZE, t->sets[0]);
    std::copy(t->sets[n], t->sets[n] + PN_FIT_SET_SIZE, t->sets[n + 1]);
}

}  // namespace

// The inverse-power terms are left out when their coefficients are 0, so that a set without
// them (constant or polynomial cp) stays finite at T = 0.
double SetCp(const double* a, double T)
{
    const double inverse = a[0] != 0.0 || a[1] != 0.0 ? (a[0] / T + a[1]) / T : 0.0;
    return inverse + a[2] + T * (a[3] + T * (a[4] + T * (a[5] + T * a[6])));
}

double SetH(const double* a, double T)
{
    const double inverse = a[0] != 0.0 || a[1] != 0.0 ? -a[0] / T + a[1] * std::log(T) : 0.0;
    return inverse + T * (a[2] + T * (a[3] / 2.0 + T * (a[4] / 3.0 + T * (a[5] / 4.0 + T * a[6] / 5.0)))) + a[7];
}

double SetS(const double* a, double T)
{
    const double inverse = a[0] != 0.0 || a[1] != 0.0 ? -a[0] / (2.0 * T * T) - a[1] / T : 0.0;
    return inverse + a[2] * std::log(T) + T * (a[3] + T * (a[4] / 2.0 + T * (a[5] / 3.0 + T * a[6] / 4.0))) + a[8];
}

int FindSet(int count, const double* bounds, double T)
{
    for (int i = 0; i <= count - 2; ++i)
        if (T < bounds[i]) return i;
    return count - 1;
}

double FitExp(const double* s, double T)
{
    return std::exp(std::min(s[0] * std::log(T) + s[1] / T + s[2] / (T * T) + s[3], 69.0));
}

void SetGasConstant(pn_gas* gas, double r)
{
    *gas->r = r;
    *gas->molar_mass = kRgas / r;
    ForgetCachedVolume(gas);
}

}  // namespace zyr::properties::gases

using namespace zyr::properties::gases;

extern "C" {

void SetGasEosParameters(const double rec[PN_EOS_RECORD_SIZE], pn_gas* gas)
{
    // A molar mass <= 0 (or NaN) gave an infinite or negative gas constant r = R/M: refused.
    if (!(rec[1] > 0.0)) {
        FPrintMessage(stderr, "\nError in pneumatic data of gas %d.\n", gas->number);
        FPrintMessage(stderr, "\nMolar mass should be greater than zero (%g kg/mol given).\n", rec[1]);
        ExitSimulation(1);
    }
    // The kind is a whole number: a NaN or one beyond the int range has no kind to round to (the
    // cast was undefined), and is refused like a wrong molar mass.
    if (!(std::fabs(rec[0]) < 1e9)) {
        FPrintMessage(stderr, "\nError in pneumatic data of gas %d.\n", gas->number);
        FPrintMessage(stderr, "\nEquation of state kind %g is not a kind.\n", rec[0]);
        ExitSimulation(1);
    }
    const int kind = static_cast<int>(rec[0] + 0.5);
    gas->cubic_kind = kind;
    *gas->molar_mass = rec[1];
    *gas->r = kRgas / rec[1];
    gas->eos_tmin = rec[5];
    gas->eos_tmax = rec[6];
    gas->mixing_scalar = rec[7];
    gas->acentric = rec[4];
    // a = Omega_a r^2 Tc^2 / pc and b = Omega_b r Tc / pc with the classical constants of each
    // equation (van der Waals 27/64 and 1/8; Redlich-Kwong and Soave 0.42748024 and 0.08664035,
    // Redlich-Kwong with a further sqrt(Tc); Peng-Robinson 0.457235583 and 0.07779607) and the
    // alpha-function slopes m(omega) of Soave (1972) and Peng-Robinson (1976).
    const double r = *gas->r, Tc = rec[2], pc = rec[3], w = rec[4];
    double a = 0.0, b = 0.0, m = 0.0;
    switch (kind) {
    case 1:
        a = 27.0 * r * r * Tc * Tc / (64.0 * pc);
        b = r * Tc / (8.0 * pc);
        break;
    case 2:
        a = 0.42748024 * r * r * Tc * Tc * std::sqrt(Tc) / pc;
        b = 0.08664035 * r * Tc / pc;
        break;
    case 3:
        a = 0.42748024 * r * r * Tc * Tc / pc;
        b = 0.08664035 * r * Tc / pc;
        m = 0.48 + 1.574 * w - 0.176 * w * w;
        break;
    case 4:
        a = 0.457235583 * r * r * Tc * Tc / pc;
        b = 0.07779607 * r * Tc / pc;
        m = 0.37464 + 1.54226 * w - 0.26992 * w * w;
        break;
    default: break;
    }
    gas->eos_coef[0] = a;
    gas->eos_coef[1] = b;
    gas->eos_coef[2] = m;
    gas->eos_coef[3] = Tc;
    ForgetCachedVolume(gas);
}

void SetCpTable(const double* values, int extrapolation_kind, pn_gas* gas)
{
    const int n = RangeCount(values, gas, "specific-heat");
    pn_table* t = &gas->own_cp;
    ResizeTable(t, n + 2, PN_CP_SET_SIZE, "SetCpTable");
    std::copy(values + 1, values + n + 2, t->bounds);
    const double* sets = values + n + 2;
    for (int i = 0; i < n; ++i) std::copy(sets + PN_CP_SET_SIZE * i, sets + PN_CP_SET_SIZE * (i + 1), t->sets[i + 1]);
    for (int j = 1; j <= n - 1; ++j) {
        double* lo = t->sets[j];
        double* hi = t->sets[j + 1];
        const double Tj = t->bounds[j];
        hi[2] += SetCp(lo, Tj) - SetCp(hi, Tj);
        hi[7] += SetH(lo, Tj) - SetH(hi, Tj);
        hi[8] += SetS(lo, Tj) - SetS(hi, Tj);
    }
    double q0 = t->bounds[0], qn = t->bounds[n];
    switch (extrapolation_kind) {
    case 0:
        ExtrapolateCpConstant(t->sets[1], &q0, t->sets[0]);
        ExtrapolateCpConstant(t->sets[n], &qn, t->sets[n + 1]);
        break;
    case 1:
        ExtrapolateCpLinear(t->sets[1], &q0, t->sets[0]);
        ExtrapolateCpLinear(t->sets[n], &qn, t->sets[n + 1]);
        break;
    case 2:
        ExtrapolateCpQuadratic(t->sets[1], &q0, t->sets[0]);
        ExtrapolateCpQuadratic(t->sets[n], &qn, t->sets[n + 1]);
        break;
    default:
        std::copy(t->sets[1], t->sets[1] + PN_CP_SET_SIZE, t->sets[0]);
        std::copy(t->sets[n], t->sets[n] + PN_CP_SET_SIZE, t->sets[n + 1]);
        break;
    }
    gas->cp_count = t->count;
    gas->cp_bounds = t->bounds;
    gas->cp_sets = t->sets;
}

void SetViscosityTable(const double* values, pn_gas* gas)
{
    SetTransportTable(values, gas, &gas->own_mu, 1e-7, "viscosity", "SetViscosityTable");
    gas->mu_count = gas->own_mu.count;
    gas->mu_bounds = gas->own_mu.bounds;
    gas->mu_sets = gas->own_mu.sets;
}

void SetConductivityTable(const double* values, pn_gas* gas)
{
    SetTransportTable(values, gas, &gas->own_lambda, 1e-4, "conductivity", "SetConductivityTable");
    gas->lambda_count = gas->own_lambda.count;
    gas->lambda_bounds = gas->own_lambda.bounds;
    gas->lambda_sets = gas->own_lambda.sets;
}

int FindCpSet(double* T, double** set, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    const int i = FindSet(g->cp_count, g->cp_bounds, *T);
    *set = g->cp_sets[i];
    return i;
}

void NasaEnthalpy(double* T, const double* set, double* out) { *out = SetH(set, *T); }

void NasaEntropy(double* T, const double* set, double* out) { *out = SetS(set, *T); }

void NasaCpSlope(double T, const double* set, double* out)
{
    const double u = 1.0 / T;
    *out = (-2.0 * set[0] * u - set[1]) * u * u + set[3] + T * (2.0 * set[4] + T * (3.0 * set[5] + T * 4.0 * set[6]));
}

void ViscosityFit(double* T, const double* set, double* out) { *out = std::max(FitExp(set, *T) * 1e-7, 1e-15); }

void ConductivityFit(double* T, const double* set, double* out) { *out = std::max(FitExp(set, *T) * 1e-4, 1e-15); }

void ExtrapolateCpConstant(const double* source, double* T_bound, double* target)
{
    const double Tb = *T_bound;
    const double c = SetCp(source, Tb);
    const double H = SetH(source, Tb), S = SetS(source, Tb);
    const double set[PN_CP_SET_SIZE] = {0, 0, c, 0, 0, 0, 0, H - c * Tb, S - c * std::log(Tb)};
    std::copy(set, set + PN_CP_SET_SIZE, target);
}

void ExtrapolateCpLinear(const double* source, double* T_bound, double* target)
{
    const double Tb = *T_bound;
    double l = 0.0;
    NasaCpSlope(Tb, source, &l);
    const double d = SetCp(source, Tb) - l * Tb;
    const double H = SetH(source, Tb), S = SetS(source, Tb);
    const double set[PN_CP_SET_SIZE] = {
        0, 0, d, l, 0, 0, 0, H - (l * Tb / 2.0 + d) * Tb, S - (d * std::log(Tb) + l * Tb)};
    std::copy(set, set + PN_CP_SET_SIZE, target);
}

void ExtrapolateCpQuadratic(const double* source, double* T_bound, double* target)
{
    const double Tb = *T_bound;
    const double c = SetCp(source, Tb);
    double l = 0.0;
    NasaCpSlope(Tb, source, &l);
    // Curvature l^2 / (2 |c|); a source whose cp is 0 at the bound continues without curvature.
    const double o = c != 0.0 ? l * l / (2.0 * std::fabs(c)) : 0.0;
    double set[PN_CP_SET_SIZE] = {0, 0, c - Tb * (l - 2.0 * o * Tb) - o * Tb * Tb, l - 2.0 * o * Tb, o, 0, 0, 0, 0};
    set[7] = SetH(source, Tb) - SetH(set, Tb);
    set[8] = SetS(source, Tb) - SetS(set, Tb);
    std::copy(set, set + PN_CP_SET_SIZE, target);
}

double GasDensityLaw(double* p, double* T, pn_gas* gas)
{
    if (gas->cubic_kind == 0) return *p / (*gas->r * *T);
    double v = 0.0;
    CubicEosVolume(&v, p, T, gas);
    return 1.0 / v;
}

double GasCpLaw(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    double cp = *g->r * SetCp(g->cp_sets[FindSet(g->cp_count, g->cp_bounds, *T)], *T);
    if (g->cubic_kind != 0) {
        double v = 1.0 / GasDensityLaw(p, T, g);
        cp += CubicEosResidualCp(&v, p, T, g);
    }
    return cp;
}

double GasEnthalpyLaw(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    double h = *g->r * SetH(g->cp_sets[FindSet(g->cp_count, g->cp_bounds, *T)], *T);
    if (g->cubic_kind != 0) {
        double v = 1.0 / GasDensityLaw(p, T, g);
        h += CubicEosResidualH(&v, p, T, g);
    }
    return h;
}

double GasEntropyLaw(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    double s = *g->r * (SetS(g->cp_sets[FindSet(g->cp_count, g->cp_bounds, *T)], *T) - std::log(*p));
    if (g->cubic_kind != 0) {
        double v = 1.0 / GasDensityLaw(p, T, g);
        s += CubicEosResidualS(&v, p, T, g);
    }
    return s;
}

void GetCpRange(double* Tmin, double* Tmax, double* Tmid, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    const int N = g->cp_count;
    // Fewer than three bounds have no middle bound: zeros instead of reading past the bounds.
    if (N < 3) {
        *Tmin = *Tmax = *Tmid = 0.0;
        return;
    }
    const double* q = g->cp_bounds;
    if ((g->gas_type == PN_GAS_LAW || g->gas_type == PN_GAS_MIXTURE_LAW_FIXED ||
         g->gas_type == PN_GAS_MIXTURE_LAW_VARIABLE) &&
        N >= 4) {
        // a law-record mixture may hold more than two intervals: its upper bound is the last
        *Tmin = q[0];
        *Tmax = q[N - 2];
        *Tmid = q[1];
        return;
    }
    *Tmin = q[0];
    *Tmax = q[N - 2];
    *Tmid = (q[0] + q[N - 2]) / 2.0;
}

}  // extern "C"
