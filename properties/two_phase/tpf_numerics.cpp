#include "properties/two_phase/tpf_numerics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "numerics/interpolation/nd_spline.h"
#include "numerics/solve/newton.h"

namespace {

double SignedCbrt(double v) { return v == 0.0 ? 0.0 : std::copysign(std::exp(std::log(std::fabs(v)) / 3.0), v); }

void SetAll(double v, double* r1, double* r2, double* r3) { *r1 = *r2 = *r3 = v; }

// Roots of a2 x^2 + a1 x + a0 (a2 may be 0), written as tpf_cubic_roots writes them.
int QuadraticRoots(double a0, double a1, double a2, double* r1, double* r2, double* r3)
{
    if (a2 == 0.0) {
        if (a1 == 0.0) return 0;
        SetAll(-a0 / a1, r1, r2, r3);
        return 1;
    }
    const double disc = a1 * a1 - 4.0 * a2 * a0;
    if (disc < 0.0) return 0;
    if (disc == 0.0) {
        SetAll(-a1 / (2.0 * a2), r1, r2, r3);
        return 1;
    }
    // The root of larger magnitude first, the other from the product of the roots.
    const double q = -0.5 * (a1 + std::copysign(std::sqrt(disc), a1));
    double x1 = q / a2;
    double x2 = q != 0.0 ? a0 / q : -x1;
    if (x1 > x2) std::swap(x1, x2);
    *r1 = x1;
    *r2 = x2;
    *r3 = x2;
    return 2;
}

struct SplineRoot {
    int handle;
    int derivative;
};

void SplineResidual(double* x, int*, void* user, double* f, int* status)
{
    auto* s = static_cast<SplineRoot*>(user);
    double value = 0.0;
    if (s->derivative) {
        int direction = 1;
        splevald(&s->handle, &direction, x, &value);
    } else {
        spleval(&s->handle, x, &value);
    }
    *f = value;
    *status = 1;
}

int SplineRootFrom(int* handle, double* x, int derivative)
{
    SplineRoot s{*handle, derivative};
    double trial = *x;
    const int n = 1, maxit = 400;
    const double ftol = 1e-6, xtol = 1e-7;
    int converged = 0;
    ndnr(&trial, &n, SplineResidual, nullptr, &s, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    if (!converged || !std::isfinite(trial)) return 1;
    *x = trial;
    return 0;
}

// Newton on the monic cubic x^3 + A x^2 + B x + C from x, for as long as the residual shrinks.
double Polish(double A, double B, double C, double x)
{
    double f = ((x + A) * x + B) * x + C;
    for (int k = 0; k < 30 && f != 0.0; ++k) {
        const double d = (3.0 * x + 2.0 * A) * x + B;
        if (d == 0.0) break;
        const double y = x - f / d;
        const double g = ((y + A) * y + B) * y + C;
        if (!(std::fabs(g) < std::fabs(f))) break;
        x = y;
        f = g;
    }
    return x;
}

// The roots of the monic cubic from an approximation r of one real root: r polished, the cubic
// divided by (x - r) in the direction that is stable for r's size, the quadratic's roots polished.
// Cardano's closed forms alone lose the small roots when the roots differ by orders of magnitude
// (1, 2, 1e8 came back as 1.21, 1.79, 1e8; 0.3, 0.5, 1e9 as one root).
int Deflated(double A, double B, double C, double r, bool three, double* r1, double* r2, double* r3)
{
    r = Polish(A, B, C, r);
    double b1 = 0.0, b0 = 0.0;  // x^2 + b1 x + b0
    if (r != 0.0 && std::fabs(r) * r * r >= std::fabs(C)) {
        b0 = -C / r;  // r the largest: divided from the constant end
        b1 = (b0 - B) / r;
    } else {
        b1 = A + r;  // r the smallest: divided from the leading end
        b0 = B + r * b1;
    }
    double disc = b1 * b1 - 4.0 * b0;
    if (disc < 0.0 && three) disc = 0.0;  // a double root that rounding pushed apart
    if (disc < 0.0) {
        SetAll(r, r1, r2, r3);
        return 1;
    }
    const double q = -0.5 * (b1 + std::copysign(std::sqrt(disc), b1));
    const double x1 = q, x2 = q != 0.0 ? b0 / q : 0.0;
    double x[3] = {r, Polish(A, B, C, x1), Polish(A, B, C, x2)};
    std::sort(x, x + 3);
    *r1 = x[0];
    *r2 = x[1];
    *r3 = x[2];
    return 3;
}

}  // namespace

extern "C" {

int tpf_cubic_roots(double a0, double a1, double a2, double a3, double* r1, double* r2, double* r3)
{
    if (a3 == 0.0) return QuadraticRoots(a0, a1, a2, r1, r2, r3);
    const double A = a2 / a3, B = a1 / a3, C = a0 / a3;
    const double s = -A / 3.0;
    const double p = B - A * A / 3.0;
    const double q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    if (q != 0.0 && p != 0.0) {
        const double h = q * q + 4.0 * p * p * p / 27.0;
        if (h > 0.0) {
            const double sh = std::sqrt(h);
            return Deflated(A, B, C, s + std::cbrt((sh - q) / 2.0) + std::cbrt((-q - sh) / 2.0), false, r1, r2, r3);
        }
        if (h == 0.0) {
            // h is 0 for a double root, and also by cancellation where the roots differ by
            // orders of magnitude (0.27, 9.9 and 3.1e9 came back as a double root at 5.07, the
            // mean of the small two): the simple root is polished and the other two come from
            // the deflated quadratic.
            const double m = std::sqrt(-p / 3.0);
            const int found = Deflated(A, B, C, q >= 0.0 ? s - 2.0 * m : s + 2.0 * m, true, r1, r2, r3);
            return *r1 == *r2 || *r2 == *r3 ? 2 : found;
        }
        const double r = std::sqrt(-p / 3.0);
        // Clamped: where two roots nearly coincide rounding can put the argument just outside
        // [-1, 1], and acos would turn three real roots into NaN.
        const double phi = std::acos(std::clamp(1.5 * q / (p * r), -1.0, 1.0));
        double x[3] = {s + 2.0 * r * std::cos(phi / 3.0), s + 2.0 * r * std::cos((phi + 2.0 * M_PI) / 3.0),
                       s + 2.0 * r * std::cos((phi + 4.0 * M_PI) / 3.0)};
        // From the root of largest magnitude, which the trigonometric form gives to full precision:
        // x[0] is the largest root and x[1] the most negative, so it is one of these two (x[2]
        // lies between them; from it, -1e8, 0.1, 0.9 came back as -1e8, 0.49999, 0.50000).
        const double big = std::fabs(x[0]) > std::fabs(x[1]) ? x[0] : x[1];
        return Deflated(A, B, C, big, true, r1, r2, r3);
    }
    if (q != 0.0) {
        SetAll(s - SignedCbrt(q), r1, r2, r3);
        return 1;
    }
    if (p >= 0.0) {
        SetAll(s, r1, r2, r3);
        return 1;
    }
    *r1 = s - std::sqrt(-p);
    *r2 = s;
    *r3 = s + std::sqrt(-p);
    return 3;
}

void tpf_grid_quadratic(int n, double a, double b, double* x)
{
    // A one-point grid is its start point (the spacing would divide by n - 1 = 0).
    if (n == 1) {
        x[0] = a;
        return;
    }
    const double d = static_cast<double>(n - 1) * (n - 1);
    for (int i = 0; i < n; ++i) x[i] = a + (b - a) * (static_cast<double>(i) * i) / d;
}

double tpf_grid_log(int n, double a, double b, double* x)
{
    const double la = std::log(a), lb = std::log(b);
    // A one-point grid is its start point (the spacing would divide by n - 1 = 0).
    for (int i = 0; i < n; ++i) x[i] = std::exp(la + (lb - la) * (n > 1 ? static_cast<double>(i) / (n - 1) : 0.0));
    return n > 0 ? x[n - 1] : 0.0;
}

void tpf_newton_interp(int n, const double* xs, const double* ys, double x, double* out)
{
    double c[20];
    n = std::clamp(n, 1, 20);
    for (int i = 0; i < n; ++i) c[i] = ys[i];
    for (int j = 1; j < n; ++j)
        for (int i = n - 1; i >= j; --i) {
            const double gap = xs[i] - xs[i - j];
            c[i] = std::fabs(gap) > 1e-20 ? (c[i] - c[i - 1]) / gap : 0.0;
        }
    double value = c[n - 1];
    for (int i = n - 2; i >= 0; --i) value = value * (x - xs[i]) + c[i];
    *out = value;
}

int tpf_spline_dzero(int* handle, double* x) { return SplineRootFrom(handle, x, 1); }
int tpf_spline_zero(int* handle, double* x) { return SplineRootFrom(handle, x, 0); }

int tpf_solve2(const double* m, const double* r, double* x)
{
    // LU with partial pivoting: the row of the larger first-column entry leads (the first on a
    // tie); only a pivot that is exactly zero makes the matrix singular.
    const bool swap = std::fabs(m[1]) > std::fabs(m[0]);
    const double a00 = swap ? m[1] : m[0], a01 = swap ? m[3] : m[2];
    const double a10 = swap ? m[0] : m[1], a11 = swap ? m[2] : m[3];
    const double b0 = swap ? r[1] : r[0], b1 = swap ? r[0] : r[1];
    const double l = a00 != 0.0 ? a10 / a00 : 0.0;
    const double u11 = a11 - l * a01;
    if (a00 == 0.0 || u11 == 0.0) {
        x[0] = x[1] = 0.0;
        return 0;
    }
    x[1] = (b1 - l * b0) / u11;
    x[0] = (b0 - a01 * x[1]) / a00;
    return 1;
}

double* tpf_pair_cache_new(void)
{
    auto* limits = static_cast<double*>(std::malloc(4 * sizeof(double)));
    if (limits)
        for (int i = 0; i < 4; ++i) limits[i] = -1.0;
    return limits;
}

}  // extern "C"
