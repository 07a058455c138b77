// Interval search, periodic wrapping, monotonicity, cell polynomials, corner gathering and the
// tridiagonal solvers of the interpolation kernel.
#include "numerics/interpolation/interpolation_kernel.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "numerics/interpolation/periodic_axis.h"
#include "core/messages.h"

namespace zyr::numerics {

bool PeriodQuotient(double x, double x0, double period, int* q)
{
    const double quotient = std::trunc((x - x0) / period);
    if (!(std::fabs(quotient) <= static_cast<double>(INT_MAX))) return false;
    *q = static_cast<int>(quotient);
    return true;
}

}  // namespace zyr::numerics

namespace {

// N-cubic cell evaluation. The descent from the last axis (Horner's rule over axis n-1 of the
// polynomials of the lower axes, recursively) is carried out bottom-up: every block of four
// coefficients is reduced along axis 0, then every four results along axis 1, and so on. Each
// intermediate value is formed by the same operations in the same order as in the descent.
// order[d] is the derivative order along axis d (0 to 3).
constexpr int kMaxCellAxes = 5;  // N-cubic splines have at most 5 axes

inline double Reduce(double q0, double q1, double q2, double q3, double t, double h, int order)
{
    switch (order) {
    case 0: return q0 + t * (q1 + t * (q2 + t * q3));
    case 1: return (q1 + t * (2.0 * q2 + 3.0 * t * q3)) / h;
    case 2: return (2.0 * q2 + 6.0 * t * q3) / (h * h);
    case 3: return 6.0 * q3 / (h * h * h);
    default: return 0.0;  // a cubic has no fourth derivative
    }
}

double Evaluate(const double* t, const double* h, const double* w, int n, const int* order)
{
    if (n <= 0) return w[0];
    if (n == 1) return Reduce(w[0], w[1], w[2], w[3], t[0], h ? h[0] : 1.0, order[0]);
    if (n > kMaxCellAxes) return 0.0;
    double buf[1 << (2 * (kMaxCellAxes - 1))];
    int blocks = 1 << (2 * (n - 1));
    for (int b = 0; b < blocks; ++b) {
        const double* q = w + 4 * b;
        buf[b] = Reduce(q[0], q[1], q[2], q[3], t[0], h ? h[0] : 1.0, order[0]);
    }
    for (int d = 1; d < n; ++d) {
        blocks /= 4;
        for (int b = 0; b < blocks; ++b) {
            const double* q = buf + 4 * b;
            buf[b] = Reduce(q[0], q[1], q[2], q[3], t[d], h ? h[d] : 1.0, order[d]);
        }
    }
    return buf[0];
}

double Value(const double* t, const double* w, int n)
{
    if (n == 1) return w[0] + t[0] * (w[1] + t[0] * (w[2] + t[0] * w[3]));
    if (n <= 0) return w[0];
    if (n > kMaxCellAxes) return 0.0;
    double buf[1 << (2 * (kMaxCellAxes - 1))];
    int blocks = 1 << (2 * (n - 1));
    for (int b = 0; b < blocks; ++b) {
        const double* q = w + 4 * b;
        buf[b] = q[0] + t[0] * (q[1] + t[0] * (q[2] + t[0] * q[3]));
    }
    for (int d = 1; d < n; ++d) {
        blocks /= 4;
        const double td = t[d];
        for (int b = 0; b < blocks; ++b) {
            const double* q = buf + 4 * b;
            buf[b] = q[0] + td * (q[1] + td * (q[2] + td * q[3]));
        }
    }
    return buf[0];
}

double Deriv(const double* t, const double* h, const double* w, int n, int a)
{
    if (a < 1 || a > n || n > kMaxCellAxes) return 0.0;
    int order[kMaxCellAxes] = {};
    order[a - 1] = 1;
    return Evaluate(t, h, w, n, order);
}

double Deriv2(const double* t, const double* h, const double* w, int n, int a, int b)
{
    if (a < 1 || b < 1 || a > n || b > n || n > kMaxCellAxes) return 0.0;
    int order[kMaxCellAxes] = {};
    ++order[a - 1];
    ++order[b - 1];
    return Evaluate(t, h, w, n, order);
}

double Deriv3(const double* t, const double* h, const double* w, int n, int a, int b, int c)
{
    if (a < 1 || b < 1 || c < 1 || a > n || b > n || c > n || n > kMaxCellAxes) return 0.0;
    int order[kMaxCellAxes] = {};
    ++order[a - 1];
    ++order[b - 1];
    ++order[c - 1];
    return Evaluate(t, h, w, n, order);
}

}  // namespace

extern "C" {

// The interval of bisection (x < x_0 gives -1, x >= x_{n-1} gives n-1, a NaN gives 0), found
// by the hunt's search from a guess of uniform spacing: the same index in fewer dependent steps
// on the usual, roughly even, axes.
int FindInterval(const double* x, const double* knots, const int* n)
{
    return zyr::numerics::detail::Relocate(*x, knots, *n);
}

int FindIntervalUntyped(const double* x, const void* knots, const int* n)
{
    return FindInterval(x, static_cast<const double*>(knots), n);
}

int HuntInterval(const double* x, const double* knots, const int* n, int* k)
{
    return zyr::numerics::Hunt(*x, knots, *n, k);
}

int HuntOrFindInterval(const double* x, const double* knots, const int* n, int* k)
{
    const int j = *k;
    const int count = *n;
    const double v = *x;
    if (j >= 0 && j < count - 1 && knots[j] <= v && v < knots[j + 1]) return 0;
    if (j == -1 && v < knots[0]) return 0;
    if (j == count - 1 && v >= knots[count - 1]) return 0;
    *k = FindInterval(x, knots, n);
    return 1;
}

double WrapPeriodic(const double* x, const double* knots, const int* n)
{
    const double v = *x;
    zyr::numerics::PeriodicAxis axis;
    double wrapped;
    if (!zyr::numerics::PeriodicAxisOf(v, knots, *n, &axis, &wrapped)) return wrapped;
    const auto [x0, xl, period] = axis;
    int q = 0;
    double r;
    if (zyr::numerics::PeriodQuotient(v, x0, period, &q)) {
        r = v - q * period;
    } else {
        // Too many periods for an int: the exact remainder instead of an inexact product.
        r = x0 + std::fmod(v - x0, period);
    }
    // Each loop runs at most a couple of times: r is within one period of the range here.
    while (r < x0) r += period;
    while (r >= xl) {
        r -= period;
        if (r < x0) r = x0;
    }
    return r;
}

int CheckMonotonic(const double* knots, int n, int* increasing, int* offending)
{
    *increasing = 0;
    *offending = 0;
    if (n <= 1) return 1;
    bool notIncreasing = false;
    bool sawIncrease = false;
    for (int i = 0; i < n - 1; ++i) {
        if (knots[i] >= knots[i + 1]) notIncreasing = true;
        if (knots[i] <= knots[i + 1]) sawIncrease = true;
        if (notIncreasing && sawIncrease) {
            *increasing = 1;
            *offending = i;
            return 0;
        }
        // A NaN knot compares false both ways: it cannot be placed in any order.
        if (std::isnan(knots[i]) || std::isnan(knots[i + 1])) {
            *offending = i;
            return 0;
        }
    }
    *increasing = sawIncrease ? 1 : 0;
    return 1;
}

double LinearInterp2(double x, double x0, double x1, double y0, double y1)
{
    return zyr::numerics::Lerp2(x, x0, x1, y0, y1);
}

double Slope2(double x0, double x1, double y0, double y1) { return (y1 - y0) / (x1 - x0); }

// The coefficient blocks are contiguous: stride is 4^(n-1) by construction and only documents
// the layout.
double NCubicValue(const double* t, const double* /*h*/, const double* w, int n, int /*stride*/)
{
    return Value(t, w, n);
}

double NCubicDerivative(const double* t, const double* h, const double* w, int n, int /*stride*/, int a)
{
    return Deriv(t, h, w, n, a);
}

double NCubicSecondDerivative(const double* t, const double* h, const double* w, int n, int /*stride*/, int a, int b)
{
    return Deriv2(t, h, w, n, a, b);
}

double NCubicThirdDerivative(const double* t, const double* h, const double* w, int n, int /*stride*/, int a, int b,
                             int c)
{
    return Deriv3(t, h, w, n, a, b, c);
}

void GatherCellCorners(int m, const int* order, const int* strides, const int* idx, int base, const double* table,
                       double* out)
{
    const int axis = order[m];
    const int offset = base + idx[axis] * strides[axis];
    if (m == 0) {
        out[0] = table[offset];
        out[1] = table[offset + strides[axis]];
        return;
    }
    const int half = 1 << m;
    GatherCellCorners(m - 1, order, strides, idx, offset, table, out);
    GatherCellCorners(m - 1, order, strides, idx, offset + strides[axis], table, out + half);
}

void GatherCellCornersCounts(int m, const int* counts, const int* idx, const double* table, double* out)
{
    const int corners = 2 << m;
    for (int c = 0; c < corners; ++c) {
        int offset = 0;
        for (int d = m; d >= 0; --d) offset = offset * counts[d] + idx[d] + ((c >> d) & 1);
        out[c] = table[offset];
    }
}

void CellCornerOffsets(int nAxes, int nCorners, const int* strides, const int* idx, const double* table, double* values,
                       int* offsets)
{
    int base = 0;
    for (int d = 0; d < nAxes; ++d) base += strides[d] * idx[d];
    for (int c = 0; c < nCorners; ++c) {
        int offset = base;
        for (int d = 0; d < nAxes; ++d)
            if (c & (1 << d)) offset += strides[d];
        offsets[c] = offset;
        values[c] = table[offset];
    }
}

void CellCornerValues(int nAxes, int nCorners, const int* strides, const int* idx, const double* table, double* values)
{
    constexpr int kMaxCorners = 256;  // 2^8: cells of up to 8 axes
    int offsets[kMaxCorners];
    if (nCorners > kMaxCorners) nCorners = kMaxCorners;
    CellCornerOffsets(nAxes, nCorners, strides, idx, table, values, offsets);
}

void ReverseTableAxes(int d, const int* counts, const double* src, double* dst, const int* flags)
{
    const int n = counts[d];
    if (d == 0) {
        for (int i = 0; i < n; ++i) dst[i] = flags[0] == 1 ? src[i] : src[n - 1 - i];
        return;
    }
    long slab = 1;
    for (int e = 0; e < d; ++e) slab *= counts[e];
    for (int i = 0; i < n; ++i) {
        const int from = flags[d] == 1 ? i : n - 1 - i;
        ReverseTableAxes(d - 1, counts, src + from * slab, dst + i * slab, flags);
    }
}

int CheckPeriodicTable(int nAxes, int axis, const int* counts, const int* strides, const double* table)
{
    long total = 1;
    for (int d = 0; d < nAxes; ++d) total *= counts[d];
    const long last = static_cast<long>(counts[axis] - 1) * strides[axis];
    for (long p = 0; p < total; ++p) {
        if ((p / strides[axis]) % counts[axis] != 0) continue;
        if (!(table[p] == table[p + last])) return 0;
    }
    return 1;
}

int thomas(const int* n, double* a, double* b, double* c, double* d, double* x)
{
    const int count = *n;
    auto fail = [&](int row) {
        for (int i = 0; i < count; ++i) x[i] = 0.0;
        return row + 1;
    };
    if (b[0] == 0.0) return fail(0);
    for (int i = 1; i < count; ++i) {
        const double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        d[i] -= m * d[i - 1];
        if (b[i] == 0.0) return fail(i);
    }
    x[count - 1] = d[count - 1] / b[count - 1];
    for (int i = count - 2; i >= 0; --i) x[i] = (d[i] - c[i] * x[i + 1]) / b[i];
    return 0;
}

// Periodic system: unknowns 0 and n-1 are the same point of the period. Row 0 couples to
// unknown n-2 through c[n-2], row n-1 to unknown 1 through a[1]; on entry a[0] and c[n-1] hold
// the caller's first estimates of these two coupling products. Each of the 15 sweeps moves the
// couplings, taken from the previous sweep, to the right-hand side and solves the tridiagonal
// rest; there is no convergence test.
int modthomas(const int* n, const double* a, const double* b, const double* c, const double* d, double* x)
{
    const int count = *n;
    std::vector<double> wa, wb, wc, wd;
    try {
        wa.resize(count);
        wb.resize(count);
        wc.resize(count);
        wd.resize(count);
    } catch (const std::bad_alloc&) {
        FatalAllocError("modthomas");
    }
    for (int sweep = 0; sweep < 15; ++sweep) {
        for (int i = 0; i < count; ++i) {
            wa[i] = a[i];
            wb[i] = b[i];
            wc[i] = c[i];
            wd[i] = d[i];
        }
        wa[0] = 0.0;
        wc[count - 1] = 0.0;
        if (sweep == 0) {
            wd[0] -= a[0];
            wd[count - 1] -= c[count - 1];
        } else if (count >= 2) {
            wd[0] -= c[count - 2] * x[count - 2];
            wd[count - 1] -= a[1] * x[1];
        }
        const int status = thomas(&count, wa.data(), wb.data(), wc.data(), wd.data(), x);
        if (status != 0) return status;
    }
    return 0;
}

int ComputeLinearIndex(const int* index, const int* counts, int n)
{
    long offset = 0;
    for (int k = n - 1; k >= 0; --k) offset = offset * counts[k] + index[k];
    return static_cast<int>(offset);
}

int Binomial(int n, int k)
{
    if (k < 0 || n < 0 || k > n) return 0;
    if (k > n - k) k = n - k;
    long long r = 1;
    for (int i = 1; i <= k; ++i) {
        r = r * (n - k + i) / i;  // exact at every step: r is C(n - k + i, i)
        // The partial results only grow, so one beyond int decides the clamp; going on
        // overflowed the product (C(64, 32) and beyond).
        if (r > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(r);
}

}  // extern "C"
