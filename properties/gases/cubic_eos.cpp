#include "properties/gases/cubic_eos.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "properties/gases/gas_properties.h"
#include "properties/gases/gases_impl.h"
#include "core/messages.h"

namespace zyr::properties::gases {
namespace {

int g_initialised = 0;
int g_cache_off = 0;
double g_series_tolerance = 9.481481481481483e-06;

constexpr double kSqrt2 = std::numbers::sqrt2;

// The temperature-dependent attraction term and its first two derivatives.
struct Attraction {
    double A, dA, d2A;
};

// The attraction of constant a at T; every kind's A is proportional to a.
Attraction AttractionWith(const pn_gas* g, double T, double a)
{
    const double m = g->eos_coef[2], Tc = g->eos_coef[3];
    switch (g->cubic_kind) {
    case 1: return {a, 0.0, 0.0};
    case 2: {
        const double s = std::sqrt(T);
        return {a / s, -a / (2.0 * T * s), 0.75 * a / (T * T * s)};
    }
    case 3:
    case 4: {
        const double st = std::sqrt(T * Tc);
        const double t = 1.0 + m * (1.0 - std::sqrt(T / Tc));
        return {a * t * t, -a * m * t / st, a * (m * m / (2.0 * T * Tc) + m * t / (2.0 * T * st))};
    }
    default: return {0.0, 0.0, 0.0};
    }
}

Attraction AttractionOf(const pn_gas* g, double T) { return AttractionWith(g, T, g->eos_coef[0]); }

// A / a and its derivatives, formed without dividing by a (0/0 at a = 0).
Attraction AttractionPerA(const pn_gas* g, double T) { return AttractionWith(g, T, 1.0); }

// N of (dv/da)_(p,T) = (A / a) (v - b)^2 / N, with A eliminated through the equation of state.
double DvDaDenominator(int kind, double V, double b, double rT, double P)
{
    const double common = rT - P * (V - b);
    switch (kind) {
    case 1: return 2.0 * V * (V - b) * common - rT * V * V;
    case 2:
    case 3: return (2.0 * V + b) * (V - b) * common - (V + b) * rT * V;
    default: return 2.0 * (V + b) * (V - b) * common - rT * (V + (1.0 - kSqrt2) * b) * (V + (1.0 + kSqrt2) * b);
    }
}

bool IsCubic(const pn_gas* g) { return g->cubic_kind >= 1 && g->cubic_kind <= 4; }

// The perfect gas, and a cubic gas whose volume is beyond the doubles (at 0 Pa, or below about
// 1e-304 Pa): there it is its ideal-gas limit, whose quantities are formed without the infinite
// volume (its residual parts 0, and no inf / inf or inf * 0).
bool IdealAt(const pn_gas* g, double v) { return !IsCubic(g) || std::isinf(v); }

double Dfun(int kind, double v, double b)
{
    switch (kind) {
    case 1: return v * v;
    case 2:
    case 3: return v * (v + b);
    default: return v * v + 2.0 * b * v - b * b;
    }
}

double Ifun(int kind, double v, double b)
{
    // At b = 0 the logarithmic forms are 0 / 0; their limit is 1 / v, the van der Waals form.
    if (kind == 1 || b == 0.0) return 1.0 / v;
    if (kind == 2 || kind == 3) return std::log1p(b / v) / b;
    return std::log((v + (1.0 + kSqrt2) * b) / (v + (1.0 - kSqrt2) * b)) / (2.0 * kSqrt2 * b);
}

// dI/db at constant v.
double IfunDb(int kind, double v, double b)
{
    if (kind == 1) return 0.0;
    // Near b = 0 the closed forms below cancel to 0 / 0 (NaN at b = 0, lost digits for |b| << v):
    // the series of I v = sum over k >= 1 of (-1)^(k+1) (c1^k - c2^k) z^(k-1) / (k w) in z = b / v,
    // with (c1, c2, w) = (1, 0, 1) for kinds 2 and 3 and (1 + sqrt2, 1 - sqrt2, 2 sqrt2) for kind
    // 4, differentiated term by term; eight terms leave less than 1e-19 of the value at |z| < 1e-3.
    const double z = b / v;
    if (std::fabs(z) < 1e-3) {
        const bool pr = kind != 2 && kind != 3;
        const double c1 = pr ? 1.0 + kSqrt2 : 1.0, c2 = pr ? 1.0 - kSqrt2 : 0.0, w = pr ? 2.0 * kSqrt2 : 1.0;
        double sum = 0.0, p1 = c1, p2 = c2, zk = 1.0;  // c1^k, c2^k and z^(k-2) from k = 2
        for (int k = 2; k <= 9; ++k) {
            p1 *= c1;
            p2 *= c2;
            const double sign = k % 2 == 0 ? -1.0 : 1.0;
            sum += sign * (p1 - p2) * (k - 1) / k * zk;
            zk *= z;
        }
        return sum / (w * v * v);
    }
    if (kind == 2 || kind == 3) return (b / (v + b) - std::log1p(b / v)) / (b * b);
    const double h = v + (1.0 + kSqrt2) * b, g = v + (1.0 - kSqrt2) * b;
    const double L = std::log(h / g);
    const double dL = (1.0 + kSqrt2) / h - (1.0 - kSqrt2) / g;
    return (dL * b - L) / (2.0 * kSqrt2 * b * b);
}

// (v - b)^2 (dp/dv)_T and (v - b) (dp/dT)_v, of order r T and r at any volume: the derivatives
// themselves hold squares of v that overflow in a dilute gas (v beyond 1e154 m3/kg), where
// the quotients below still have their ideal-gas values. With beta = b / v, D = v^2 d(beta) and
// D' = v d'(beta), so (v - b) / D = (1 - beta) / (v d) and D' (v - b) / D = d' (1 - beta) / d.
struct ReducedD {
    double d, dPrime;
};

ReducedD Reduced(int kind, double v, double b)
{
    const double beta = b / v;
    switch (kind) {
    case 1: return {1.0, 2.0};
    case 2:
    case 3: return {1.0 + beta, 2.0 + beta};
    default: return {1.0 + 2.0 * beta - beta * beta, 2.0 * (1.0 + beta)};
    }
}

double ScaledDpDv(const pn_gas* g, double v, double T)
{
    const double b = g->eos_coef[1], w = 1.0 - b / v;
    const ReducedD D = Reduced(g->cubic_kind, v, b);
    return -*g->r * T + AttractionOf(g, T).A * (D.dPrime * w / D.d) * (w / (v * D.d));
}

double ScaledDpDT(const pn_gas* g, double v, double T)
{
    const double b = g->eos_coef[1], w = 1.0 - b / v;
    return *g->r - AttractionOf(g, T).dA * (w / (v * Reduced(g->cubic_kind, v, b).d));
}

double DpDT(const pn_gas* g, double v, double T)
{
    const double b = g->eos_coef[1];
    return *g->r / (v - b) - AttractionOf(g, T).dA / Dfun(g->cubic_kind, v, b);
}

double ResidualU(const pn_gas* g, double v, double T)
{
    const Attraction at = AttractionOf(g, T);
    return (T * at.dA - at.A) * Ifun(g->cubic_kind, v, g->eos_coef[1]);
}

// Signed cube root (a zero argument counts as positive).
double Cbrt(double x) { return std::cbrt(x); }

[[noreturn]] void BadKind(const pn_gas* g)
{
    FPrintMessage(stderr,
                  "\nError: %s %d (%s) has equation-of-state kind %d; a volume is defined only for kinds 1 to 4 "
                  "(van der Waals, Redlich-Kwong, Soave-Redlich-Kwong, Peng-Robinson).\n",
                  GasKindText(g->gas_type), g->number, g->name, g->cubic_kind);
    ExitSimulation(1);
}

// The largest real root of y^3 + c2 y^2 + c1 y + c0 (Cardano, with a series where the
// discriminant's two terms nearly cancel, and the trigonometric form for three real roots).
double CompressibilityRoot(double c2, double c1, double c0)
{
    const double s = -c2 / 3.0;
    const double P = c1 - c2 * c2 / 3.0;
    const double Q = 2.0 * c2 * c2 * c2 / 27.0 - c2 * c1 / 3.0 + c0;
    const double P3 = 4.0 * P * P * P / 27.0;
    const double D = Q * Q + P3;
    if (D >= 0.0) {
        const double R = P3 / (Q * Q);
        double y;
        if (std::fabs(R) < g_series_tolerance) {
            const double F = Cbrt(R / 4.0);
            y = -Cbrt(Q) * (1.0 - F + R * ((F + 1.0) / 12.0 - R / 36.0));
        } else {
            const double sd = std::sqrt(D);
            y = Cbrt((-Q + sd) / 2.0) + Cbrt((-Q - sd) / 2.0);
        }
        return s + y;
    }
    const double q = std::sqrt(-P / 3.0);
    const double w = 3.0 * Q / (2.0 * P * q);
    if (w >= 1.0) return std::max(s - q, s + 2.0 * q);
    if (w <= -1.0) return std::max(s - 2.0 * q, s + q);
    const double theta = std::acos(w);
    const double pi2 = 2.0 * std::numbers::pi;
    double best = s + 2.0 * q * std::cos((theta + pi2) / 3.0);
    best = std::max(best, s + 2.0 * q * std::cos((theta + 2.0 * pi2) / 3.0));
    best = std::max(best, s + 2.0 * q * std::cos((theta + 3.0 * pi2) / 3.0));
    return best;
}

double SolveVolume(const pn_gas* g, double p, double T)
{
    const double a = g->eos_coef[0], b = g->eos_coef[1], r = *g->r;
    // The cubic is solved for y = v / s in the unit s = r T / |p| + b, the ideal volume plus the
    // covolume, where its coefficients lie within a few units at every pressure (at 0 K too): in v
    // they reach (r T / p)^3, which overflowed at low pressures (1e-100 Pa) and left the root NaN
    // where the volume is the ideal gas's r T / p. With R = r T / (|p| s), B = b / s and
    // Aq = A / (|p| s^2), the sign of p kept apart, y's largest root is v's.
    const double P = std::fabs(p), sign = p < 0.0 ? -1.0 : 1.0;
    const double unit = r * T / P + b;
    if (unit == 0.0) return 0.0;
    // At 0 Pa (and where r T / p overflows) the volume is the ideal gas's, beyond the doubles: the
    // reduced coefficients were 0 / 0 and the volume NaN.
    if (unit == std::numeric_limits<double>::infinity() && sign > 0.0) return unit;
    const double R = r * T / (P * unit), B = b / unit;
    auto reduced = [&](double A) { return sign * (A / (P * unit) / unit); };
    double c2, c1, c0;
    switch (g->cubic_kind) {
    case 1: {
        const double Aq = reduced(a);
        c2 = -(B + sign * R);
        c1 = Aq;
        c0 = -Aq * B;
        break;
    }
    case 2:
    case 3: {
        const double Aq = reduced(AttractionOf(g, T).A);
        c2 = -sign * R;
        c1 = Aq - B * (sign * R + B);
        c0 = -Aq * B;
        break;
    }
    case 4: {
        const double Aq = reduced(AttractionOf(g, T).A);
        c2 = B - sign * R;
        c1 = Aq - 3.0 * B * B - 2.0 * sign * B * R;
        c0 = B * B * B + sign * B * B * R - Aq * B;
        break;
    }
    default: BadKind(g);
    }
    return unit * CompressibilityRoot(c2, c1, c0);
}

}  // namespace

void ForgetCachedVolume(pn_gas* gas)
{
    gas->solver_last_p = -1.0;
    gas->solver_last_T = -10.0;
    gas->solver_last_v = 0.0;
}

}  // namespace zyr::properties::gases

using namespace zyr::properties::gases;

extern "C" {

int CubicEosInit(void)
{
    const int was = g_initialised;
    if (!g_initialised) {
        g_cache_off = 0;
        g_series_tolerance = 9.481481481481483e-06;
        g_initialised = 1;
    }
    return was;
}

void CubicEosDisableCache(void) { g_cache_off = 1; }

void CubicEosVolume(double* v, double* p, double* T, pn_gas* gas)
{
    if (!IsCubic(gas)) BadKind(gas);
    const bool variable = gas->gas_type == PN_GAS_MIXTURE_VARIABLE || gas->gas_type == PN_GAS_MIXTURE_SIMPLE_VARIABLE ||
                          gas->gas_type == PN_GAS_MIXTURE_LAW_VARIABLE;
    const bool cached = !variable && g_cache_off == 0;
    if (cached && *p == gas->solver_last_p && *T == gas->solver_last_T) {
        *v = gas->solver_last_v;
        return;
    }
    *v = SolveVolume(gas, *p, *T);
    if (cached) {
        gas->solver_last_p = *p;
        gas->solver_last_T = *T;
        gas->solver_last_v = *v;
    }
}

double CubicEosDvDp(double* v, double* p, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return -*v / *p;
    const double vb = *v - gas->eos_coef[1];
    return vb * (vb / ScaledDpDv(gas, *v, *T));
}

double CubicEosIsothermalExponent(double* v, double* p, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return 1.0;
    // -p (dv/dp)_T / v with p (v - b) of order r T: finite also where dv/dp overflows.
    const double vb = *v - gas->eos_coef[1];
    return -(*p * vb / ScaledDpDv(gas, *v, *T)) * (vb / *v);
}

double CubicEosDpDT(double* v, double* p, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return *p / *T;
    return DpDT(gas, *v, *T);
}

double CubicEosDvDT(double* v, double* p, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return *v / *T;
    if (gas->cubic_kind == 1) {
        const double a = gas->eos_coef[0], b = gas->eos_coef[1], V = *v;
        return *gas->r / (*p + a / (V * V) - 2.0 * a * (V - b) / (V * V * V));
    }
    return -ScaledDpDT(gas, *v, *T) * (*v - gas->eos_coef[1]) / ScaledDpDv(gas, *v, *T);
}

double CubicEosResidualU(double* v, double*, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return 0.0;
    return ResidualU(gas, *v, *T);
}

double CubicEosResidualH(double* v, double*, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return 0.0;
    const double b = gas->eos_coef[1], r = *gas->r, V = *v, t = *T;
    if (gas->cubic_kind == 1) return -2.0 * gas->eos_coef[0] / V + r * t * b / (V - b);
    const double A = AttractionOf(gas, t).A;
    return ResidualU(gas, V, t) + r * t * b / (V - b) - A * V / Dfun(gas->cubic_kind, V, b);
}

double CubicEosResidualCp(double* v, double*, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return 0.0;
    const double b = gas->eos_coef[1], r = *gas->r, V = *v, t = *T;
    if (gas->cubic_kind == 1) {
        const double Y = 2.0 * gas->eos_coef[0] / (r * t * V) * ((V - b) / V) * ((V - b) / V);
        return r * Y / (1.0 - Y);
    }
    const double dpdt = ScaledDpDT(gas, V, t);
    return t * AttractionOf(gas, t).d2A * Ifun(gas->cubic_kind, V, b) - r - t * dpdt * dpdt / ScaledDpDv(gas, V, t);
}

double CubicEosDhDp(double* v, double*, double* T, pn_gas* gas)
{
    if (!IsCubic(gas)) return 0.0;
    // v - T (dv/dT)_p = (v (v - b)^2 dp/dv + T (v - b)^2 dp/dT) / ((v - b)^2 dp/dv), whose numerator
    // is -r T b + A d' w^2 / d^2 - T A' w^2 / d with w = 1 - b / v: no difference of two volumes,
    // which left nothing but rounding of v in a dilute gas (from about 1e-10 Pa), and finite at an
    // infinite volume, where it is the limit b - 2 A / (r T) + A' / r.
    const double b = gas->eos_coef[1], t = *T, V = *v, w = 1.0 - b / V;
    const Attraction at = AttractionOf(gas, t);
    const ReducedD D = Reduced(gas->cubic_kind, V, b);
    const double numerator = -*gas->r * t * b + at.A * D.dPrime * (w / D.d) * (w / D.d) - t * at.dA * w * (w / D.d);
    return numerator / ScaledDpDv(gas, V, t);
}

double CubicEosResidualS(double* v, double*, double* T, pn_gas* gas)
{
    if (IdealAt(gas, *v)) return 0.0;
    const double b = gas->eos_coef[1], r = *gas->r, V = *v, t = *T;
    const Attraction at = AttractionOf(gas, t);
    return r * std::log(1.0 - at.A * (V - b) / (r * t * Dfun(gas->cubic_kind, V, b))) +
           at.dA * Ifun(gas->cubic_kind, V, b);
}

double CubicEosCompressibility(double* v, double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    return *p * *v / (*g->r * *T);
}

double CubicEosSoundSpeed(double* v, double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    const double gamma = pngamma_(p, T, gas);
    if (IdealGasShortcut(g)) return std::sqrt(gamma * *g->r * *T);
    const double v2 = *v * *v, dvdp = pndvdp_(p, T, gas);
    if (std::isfinite(v2) && std::isfinite(dvdp)) return std::sqrt(-gamma * v2 / dvdp);
    // A dilute gas, where v^2 and dv/dp overflow (from about 1e-150 Pa) and their quotient was NaN:
    // c^2 = p v / (n_T / gamma) with n_T = -p (dv/dp)_T / v, both finite there; at an infinite
    // volume (0 Pa) p v is its limit Z r T.
    const double pv = std::isinf(*v) ? pnz_(p, T, gas) * *g->r * *T : *p * *v;
    return std::sqrt(pv / pninvk_(p, T, gas));
}

double CubicEosDvDa(double* v, double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    if (!IsCubic(g)) return 0.0;
    const double b = g->eos_coef[1], V = *v, P = *p;
    const double phi = AttractionPerA(g, *T).A;
    return phi * (V - b) * (V - b) / DvDaDenominator(g->cubic_kind, V, b, *g->r * *T, P);
}

double CubicEosDvDb(double* v, double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    if (!IsCubic(g)) return 0.0;
    const double a = g->eos_coef[0], b = g->eos_coef[1], r = *g->r, V = *v, t = *T, P = *p;
    if (g->cubic_kind == 1) {
        const double q = a / (V * V) + P;
        const double d = V * V * V * q * q;
        return d / (d - 2.0 * a * r * t);
    }
    double K;
    if (g->cubic_kind == 2 || g->cubic_kind == 3)
        K = V * (2.0 * r * t * V / ((V - b) * (V - b)) - P);
    else
        K = (2.0 * b * V + V * V - b * b) * r * t / ((V - b) * (V - b)) + 2.0 * (V - b) * (r * t / (V - b) - P);
    // -(dv/da) (a / A) K with dv/da = (A / a) (v - b)^2 / N: the factor A / a cancels, which keeps
    // the result finite at a = 0 (it was 0 * inf = NaN there).
    return -(V - b) * (V - b) * K / DvDaDenominator(g->cubic_kind, V, b, r * t, P);
}

double CubicEosDvDTFixedA(double* v, double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    const double V = *v, t = *T, P = *p;
    if (!IsCubic(g)) return t / P;
    const double a = g->eos_coef[0], b = g->eos_coef[1];
    const double A = AttractionOf(g, t).A;
    const double D = V * V - 2.0 * b * V - b * b;
    switch (g->cubic_kind) {
    case 1: return t * V * V * V / (P * V * V * V - (V - 2.0 * b) * a);
    case 2:
    case 3: {
        const double e = V * (V + b);
        return t * e * e / (e * e * P - D * A);
    }
    default: {
        const double gg = V + (1.0 - kSqrt2) * b, hh = V + (1.0 + kSqrt2) * b;
        return t * gg * gg * hh * hh / (hh * hh * gg * gg * P - D * A);
    }
    }
}

double CubicEosRepulsionTerm(double* v, double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    if (!IsCubic(g)) return 0.0;
    const double b = g->eos_coef[1], V = *v, t = *T;
    if (g->cubic_kind == 3) {
        const double r = *g->r;
        return t * (*p * V / (r * t) - 1.0) + AttractionOf(g, t).A / (r * (V + b));
    }
    return t * b / (V - b);
}

double CubicEosDhDa(double* v, double*, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    if (!IsCubic(g)) return 0.0;
    const double b = g->eos_coef[1], V = *v, t = *T;
    // A and A' are proportional to a: their factors of a, finite also at a = 0.
    const Attraction at = AttractionPerA(g, t);
    const double phi = at.A, dphi = at.dA;
    return (t * dphi - phi) * Ifun(g->cubic_kind, V, b) - phi * V / Dfun(g->cubic_kind, V, b);
}

double CubicEosDhDb(double* v, double*, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    if (!IsCubic(g)) return 0.0;
    const double b = g->eos_coef[1], r = *g->r, V = *v, t = *T;
    const int kind = g->cubic_kind;
    const Attraction at = AttractionOf(g, t);
    const double D = Dfun(kind, V, b);
    const double dDdb = kind == 1 ? 0.0 : (kind == 4 ? 2.0 * V - 2.0 * b : V);
    return (t * at.dA - at.A) * IfunDb(kind, V, b) + r * t * V / ((V - b) * (V - b)) + at.A * V * dDdb / (D * D);
}

}  // extern "C"
