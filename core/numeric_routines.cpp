#include "core/numeric_routines.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#define ZYR_HAVE_MXCSR 1
#endif

namespace {

constexpr double kLn2 = 6.93147180559945286227e-01;
constexpr double kTwo28 = 268435456.0;  // 2^28

// The upper 32 bits of a double without its sign: the exponent and the leading 20 bits of the
// fraction, the part that the classic reductions test.
uint32_t HighWordOfMagnitude(double x)
{
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32) & 0x7fffffffu;
}

// Answers the denormal control as a control-word field, then keeps denormals.
unsigned int KeepDenormals()
{
#ifdef ZYR_HAVE_MXCSR
    // The SSE control bits that drop denormals: results flushed to zero, operands read as zero.
    constexpr unsigned int kMxcsrFlushToZero = 0x8000;
    constexpr unsigned int kMxcsrDenormalsAreZero = 0x0040;
    // The control word's field: flushed as operands and results, as operands only, as results only.
    constexpr unsigned int kDenormalFlush = 0x01000000;
    constexpr unsigned int kDenormalFlushOperands = 0x02000000;
    constexpr unsigned int kDenormalFlushResults = 0x03000000;
    const unsigned int csr = _mm_getcsr();
    const bool ftz = csr & kMxcsrFlushToZero, daz = csr & kMxcsrDenormalsAreZero;
    _mm_setcsr(csr & ~(kMxcsrFlushToZero | kMxcsrDenormalsAreZero));
    if (ftz && daz) return kDenormalFlush;
    if (daz) return kDenormalFlushOperands;
    if (ftz) return kDenormalFlushResults;
#endif
    return 0;
}

}  // namespace

extern "C" {

// Halves round up. The fraction above floor(x) is exact, where ceil(x) - x may round up to 0.5
// (0.49999999999999994 would give 1).
double EvalRound(const double* x)
{
    const double down = std::floor(*x);
    return (*x - down < 0.5) ? down : std::ceil(*x);
}

unsigned int SetDefaultFloatControl(void)
{
    unsigned int previous = 0;
    int enabled = fegetexcept();
    if (!(enabled & FE_INEXACT)) previous |= 0x1;
    if (!(enabled & FE_UNDERFLOW)) previous |= 0x2;
    if (!(enabled & FE_OVERFLOW)) previous |= 0x4;
    if (!(enabled & FE_DIVBYZERO)) previous |= 0x8;
    if (!(enabled & FE_INVALID)) previous |= 0x10;
    previous |= 0x80000;  // denormal operands never trap here
    switch (fegetround()) {
    case FE_DOWNWARD: previous |= 0x100; break;
    case FE_UPWARD: previous |= 0x200; break;
    case FE_TOWARDZERO: previous |= 0x300; break;
    default: break;
    }
    previous |= KeepDenormals();
    fedisableexcept(FE_ALL_EXCEPT);
    fesetround(FE_TONEAREST);
    return previous;
}

// The inverse hyperbolic functions follow the classic fdlibm reductions: a series or a log1p
// form near the origin, where log would lose digits, and log with an additive ln 2 far out,
// where x*x would overflow.
double EvalAsinh(const double* xp)
{
    double x = *xp;
    if (std::isnan(x) || std::isinf(x)) return x + x;
    double ax = std::fabs(x);
    double w;
    if (ax < 1.0 / kTwo28) return x;
    // The branches are chosen on the high word, as the standard asinh does: |x| just above 2^28
    // (below 2^28 + 256) and just above 2 (below 2 + 2^-19) share the high word of 2^28 and 2 and
    // stay in the lower branch, which rounds differently there.
    const uint32_t high = HighWordOfMagnitude(x);
    if (high > 0x41b00000u) {  // |x| >= 2^28 (1 + 2^-20)
        w = std::log(ax) + kLn2;
    } else if (high > 0x40000000u) {  // |x| >= 2 (1 + 2^-20)
        w = std::log(2.0 * ax + 1.0 / (std::sqrt(x * x + 1.0) + ax));
    } else {
        double t = x * x;
        w = std::log1p(ax + t / (1.0 + std::sqrt(1.0 + t)));
    }
    return x > 0.0 ? w : -w;
}

double EvalAcosh(const double* xp)
{
    double x = *xp;
    if (std::isnan(x)) return x + x;
    if (x < 1.0) return std::numeric_limits<double>::quiet_NaN();
    if (x >= kTwo28) {
        if (std::isinf(x)) return x;
        return std::log(x) + kLn2;
    }
    if (x == 1.0) return 0.0;
    if (x > 2.0) {
        double t = x * x;
        return std::log(2.0 * x - 1.0 / (x + std::sqrt(t - 1.0)));
    }
    double t = x - 1.0;
    return std::log1p(t + std::sqrt(2.0 * t + t * t));
}

double EvalAtanh(const double* xp)
{
    double x = *xp;
    if (std::isnan(x)) return x + x;
    double ax = std::fabs(x);
    if (ax > 1.0) return std::numeric_limits<double>::quiet_NaN();
    if (ax == 1.0) return x > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    if (ax < 1.0 / kTwo28) return x;
    double t;
    if (ax < 0.5) {
        t = ax + ax;
        t = 0.5 * std::log1p(t + t * ax / (1.0 - ax));
    } else {
        t = 0.5 * std::log1p((ax + ax) / (1.0 - ax));
    }
    return x >= 0.0 ? t : -t;
}

int IsNotFinite(const double* x) { return std::isfinite(*x) ? 0 : 1; }

int FindNotFinite(const int* n, const double* values)
{
    for (int i = 0; i < *n; ++i)
        if (!std::isfinite(values[i])) return i + 1;
    return 0;
}

double EvalSmin(const double* ap, const double* bp, const double* wp)
{
    // The band is as wide as |w|, as in SmoothAbs: a negative width would swap the band's edges
    // and give the maximum outside it.
    const double a = *ap, b = *bp, w = std::fabs(*wp);
    if (std::isnan(a) || std::isnan(b)) return a + b;
    // An infinite operand is the minimum or leaves the other: the band around it has no finite
    // width, and its formula would give NaN.
    if (std::isinf(a) || std::isinf(b)) return std::fmin(a, b);
    if (a >= b + w) return b;
    if (a <= b - w) return a;
    // The same quadratic, a - (a - b + w)^2 / (4w), formed from (a - b) / w in [-1, 1]: the
    // expanded form squares a and b and overflows to inf or NaN above about 1e154.
    const double r = (a - b) / w + 1.0;
    return a - w * (r * r / 4.0);
}

double EvalSmax(const double* a, const double* b, const double* w)
{
    double na = -*a, nb = -*b;
    return -EvalSmin(&na, &nb, w);
}

double SmoothLimit(const double* x, const double* lower, const double* upper, const double* w)
{
    double m = EvalSmin(x, upper, w);
    return EvalSmax(&m, lower, w);
}

// A band of zero width is a clean step at x1: y1 below it, y2 above it and their mean at x1
// itself (the band formula would divide by zero there).
int TanhBlend(const double* x1, const double* x2, const double* y1, const double* y2, const double* xp, double* result)
{
    double x = *xp;
    // A NaN position or band edge has no place in the band: the blend is NaN, where the clamps
    // below (fmin and fmax drop a NaN operand) would give one of the levels.
    if (std::isnan(x) || std::isnan(*x1) || std::isnan(*x2)) {
        *result = std::numeric_limits<double>::quiet_NaN();
        return *x1 < *x2 ? 1 : 0;
    }
    double a = std::fmin(*x1, *x2);
    double b = std::fmax(*x1, *x2);
    if (*x1 == *x2) b = *x1 + 2.2250738585072014e-308;
    if (b == a) {
        *result = x < a ? *y1 : (x > a ? *y2 : 0.5 * (*y1 + *y2));
    } else {
        // Bounds whose width overflows (-1e308 to 1e308), or a distance whose eightfold does, are
        // scaled by a half: the position in the band is the same, where an infinite width or
        // distance would give 0, 1 or NaN.
        const double width = b - a, distance = x - a;
        const bool huge = std::isinf(width) || !(std::fabs(distance) <= std::numeric_limits<double>::max() / 8.0);
        const double arg = huge ? (x * 0.5 - a * 0.5) / (b * 0.5 - a * 0.5) * 8.0 - 4.0 : distance * 8.0 / width - 4.0;
        // The weights (1 + t) / 2 and (1 - t) / 2 are halved before they scale the levels:
        // (1 + t) y2 overflows for levels near the largest double. A weight of 0 leaves its level
        // out, so an infinite level does not turn the other side into NaN (a NaN level stays NaN).
        // The blend is a mean of the two levels: rounding of the weights may not carry it past
        // either (two equal levels at the largest double would overflow).
        const double t = std::tanh(arg), w2 = (1.0 + t) * 0.5, w1 = (1.0 - t) * 0.5;
        if (std::isnan(*y1) || std::isnan(*y2)) {
            *result = *y1 + *y2;
        } else if (w1 == 0.0 || w2 == 0.0) {
            *result = w1 == 0.0 ? *y2 : *y1;
        } else {
            // A NaN mean (levels +inf and -inf, or an infinite band edge that leaves the position
            // in the band undefined) stays NaN: the clamps would turn it into a level.
            const double mean = w2 * *y2 + w1 * *y1;
            *result = std::isnan(mean) ? mean : std::fmin(std::fmax(mean, std::fmin(*y1, *y2)), std::fmax(*y1, *y2));
        }
    }
    return *x1 < *x2 ? 1 : 0;
}

// The neighbouring double of a, toward b (for b == a: the next double above a). Found without
// looking at the bits: a guess on the right side of |a| is narrowed by bisection until no
// double lies between |a| and it.
double NextAfter(double a, double b)
{
    static double eps = 0.0, halfEps = 0.0, tiny = 0.0;
    if (eps == 0.0) {
        eps = std::ldexp(1.0, -52);
        halfEps = std::ldexp(1.0, -53);
        tiny = std::ldexp(1.0, -1022);
    }
    if (std::isnan(a) || std::isnan(b)) return a + b;
    double sign = (a > 0.0 || (a == 0.0 && b >= 0.0)) ? 1.0 : -1.0;
    bool away = (a > 0.0 && b >= a) || (a < 0.0 && b < a) || a == 0.0;
    double x = std::fabs(a);
    if (std::isinf(x)) return away ? a : sign * std::numeric_limits<double>::max();
    double result;
    if (away) {
        double guess = (1.0 + eps) * x + tiny;
        for (int k = 2; guess == x; ++k) guess = (1.0 + k * eps) * x + k * tiny;
        // Near the largest double the guess overflows; the bisection needs a finite bound.
        if (std::isinf(guess) && x < std::numeric_limits<double>::max()) guess = std::numeric_limits<double>::max();
        double lo = x, hi = guess;
        for (;;) {
            double mid = lo + (hi - lo) / 2.0;
            if (mid == lo || mid == hi) break;
            hi = mid;
        }
        result = hi;
    } else {
        double guess = (1.0 - halfEps) * x - tiny;
        for (int k = 2; guess == x; ++k) guess = (1.0 - k * halfEps) * x - k * tiny;
        double lo = guess, hi = x;
        for (;;) {
            double mid = lo + (hi - lo) / 2.0;
            if (mid == lo || mid == hi) break;
            lo = mid;
        }
        result = lo;
    }
    return sign * result;
}

double SafePow(const double* a, const double* b)
{
    if (*a == 0.0 && *b > 0.0) return 0.0;
    return std::pow(*a, *b);
}

double IntPower(const double* x, const int* n)
{
    if (*n == 0) return 1.0;
    if (*n < 0) {
        // -n of the most negative int does not exist: split off one factor first.
        double power;
        if (*n == std::numeric_limits<int>::min()) {
            int m = -(*n + 1);
            power = IntPower(x, &m) * *x;
        } else {
            int m = -*n;
            power = IntPower(x, &m);
        }
        // Where x^-n overflowed, or fell below the normal doubles and lost digits, its reciprocal
        // may still be a double (2^-1074 is): it is formed in long double, whose range holds it.
        if (std::isfinite(*x) && *x != 0.0 && !std::isnormal(power))
            return static_cast<double>(std::pow(static_cast<long double>(*x), static_cast<long double>(*n)));
        return 1.0 / power;
    }
    if (*n == 1) return *x;
    double xp = *x;
    int p = 1;
    while (p <= *n / 2) {
        xp *= xp;
        p *= 2;
    }
    if (p == *n) return xp;
    int rest = *n - p;
    return xp * IntPower(x, &rest);
}

double MachineEpsilon(void)
{
    double e = 0.5;
    for (int i = 0; i < 52; ++i) e *= 0.5;
    return 2.0 * e;
}

double unitroundoff(void) { return MachineEpsilon(); }

double machunitroundoff(void) { return unitroundoff(); }

}  // extern "C"
