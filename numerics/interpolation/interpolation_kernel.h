// The interpolation kernel: the numerical pieces shared by every table and spline object.
//
// Interval search on increasing knots (bisection, or a hunt from the interval held since the
// previous call), periodic axes, the strict-monotonicity test of knot arrays, two-point linear
// interpolation, evaluation of the tensor-product cubic of one N-cubic cell with its first and
// second derivatives, corner gathering for N-dimensional tables, tridiagonal solvers and a
// binomial coefficient. The kernel keeps no state: held intervals and period counts live in
// ints owned by the caller.
//
// Interval index k of x on knots x_0 .. x_{n-1}: -1 below x_0, n-1 at or above x_{n-1}, else
// x_k <= x < x_{k+1}. N-cubic coefficient k = sum p_d 4^d multiplies prod t_d^{p_d}, with
// t_d = (x_d - x_{d,i_d}) / h_d the local coordinate in the cell; axis 0 is the lowest digit.
#pragma once

extern "C" {

int FindInterval(const double* x, const double* knots, const int* n);
// The same search for callers that hold the knots as an untyped pointer.
int FindIntervalUntyped(const double* x, const void* knots, const int* n);
// Returns 1 when the index changed or was clamped into -1 .. n-1, 0 when it stayed.
int HuntInterval(const double* x, const double* knots, const int* n, int* k);
// Keeps the held interval when x still lies in it (returns 0), otherwise bisects (returns 1).
int HuntOrFindInterval(const double* x, const double* knots, const int* n, int* k);

// Brings x into [x_0, x_{n-1}). A NaN or infinite x gives NaN; a period of zero length (one
// knot, or equal end knots) gives x_0.
double WrapPeriodic(const double* x, const double* knots, const int* n);
// Counts the whole periods removed; in the free discontinuity mode the count is stored in
// *count, in a locked mode a different count is reported (FlagDiscon) and the stored one used.
double WrapPeriodicLocked(const double* x, const double* knots, const int* n, int* count);

// 1 when the knots are strictly monotonic; *increasing is 1 for increasing knots; on failure
// *offending is the 0-based index i of the first pair (x_i, x_{i+1}) that breaks it.
int CheckMonotonic(const double* knots, int n, int* increasing, int* offending);

double LinearInterp2(double x, double x0, double x1, double y0, double y1);
double Slope2(double x0, double x1, double y0, double y1);

// Cell polynomial of n axes (1 to 5); stride = 4^(n-1) (the coefficient block stride of the
// last axis). More than 5 axes give 0.
double NCubicValue(const double* t, const double* h, const double* w, int n, int stride);
// First derivative along axis a (1-based) in physical units; 0 when a > n.
double NCubicDerivative(const double* t, const double* h, const double* w, int n, int stride, int a);
// Second derivative along axes a and b (1-based, may be equal); 0 when an axis exceeds n.
double NCubicSecondDerivative(const double* t, const double* h, const double* w, int n, int stride, int a, int b);
// Third derivative along axes a, b and c (1-based, any of them equal); 0 when an axis exceeds n.
double NCubicThirdDerivative(const double* t, const double* h, const double* w, int n, int stride, int a, int b,
                             int c);

// Fills 2^(m+1) corner values: position j = sum b_r 2^r holds the corner whose end along
// axis order[r] is b_r.
void GatherCellCorners(int m, const int* order, const int* strides, const int* idx, int base, const double* table,
                       double* out);
// GatherCellCorners for the identity axis order, with offsets formed by Horner's rule over the
// point counts.
void GatherCellCornersCounts(int m, const int* counts, const int* idx, const double* table, double* out);
// Offsets and values of the corners c < nCorners: offset = base + sum of strides of the set bits.
void CellCornerOffsets(int nAxes, int nCorners, const int* strides, const int* idx, const double* table, double* values,
                       int* offsets);
// The same without the offsets (cells of up to 8 axes).
void CellCornerValues(int nAxes, int nCorners, const int* strides, const int* idx, const double* table, double* values);

// Copies an N-d table (first axis fastest) reversing every axis whose flag is not 1.
void ReverseTableAxes(int d, const int* counts, const double* src, double* dst, const int* flags);
// 1 when the table repeats exactly between the first and last index of the axis.
int CheckPeriodicTable(int nAxes, int axis, const int* counts, const int* strides, const double* table);

// Solves a_i x_{i-1} + b_i x_i + c_i x_{i+1} = d_i without pivoting; b and d are overwritten.
// Returns 0 on success, or the 1-based row whose pivot vanished; x is then all zero (no division by 0).
int thomas(const int* n, double* a, double* b, double* c, double* d, double* x);
// The periodic system of a periodic cubic spline, by 15 sweeps of thomas (see the .cpp).
// Returns 0 on success, or the status of the failing thomas solve.
int modthomas(const int* n, const double* a, const double* b, const double* c, const double* d, double* x);

int Binomial(int n, int k);

// The offset of grid point (index[0], ..., index[n-1]) in an n-axis table whose first axis
// varies fastest: index[0] + counts[0] (index[1] + counts[1] (index[2] + ...)), formed from the
// last axis inwards.
int ComputeLinearIndex(const int* index, const int* counts, int n);

}  // extern "C"

namespace zyr::numerics {

// The hunt of HuntInterval, inline for the evaluators. It gives the interval that a walk knot
// by knot from the held one would find. When neither the held interval nor a neighbour holds x,
// it starts from the position that a uniform spacing of the knots would give and gallops (steps
// 1, 2, 4, ...) from there, so that a far jump costs little more than a near one. A NaN
// abscissa gets the interval that bisection gives it (0), so that it reaches the formulas.
namespace detail {

// First j >= from with knots[j] > x, or n; knots[from - 1] <= x.
inline int FirstAbove(double x, const double* knots, int n, int from)
{
    if (from >= n || knots[from] > x) return from;
    int lo = from, step = 1, hi = from + 1;
    while (hi < n && knots[hi] <= x) {
        lo = hi;
        step *= 2;
        hi = lo + step;
    }
    if (hi > n) hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (knots[mid] > x)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// Last j <= from with knots[j] <= x, or -1; knots[from + 1] > x.
inline int LastAtOrBelow(double x, const double* knots, int from)
{
    if (from < 0 || knots[from] <= x) return from;
    int hi = from, step = 1, lo = from - 1;
    while (lo >= 0 && knots[lo] > x) {
        hi = lo;
        step *= 2;
        lo = hi - step;
    }
    if (lo < -1) lo = -1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (knots[mid] <= x)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The interval of a finite or infinite x that lies in no interval tried so far.
inline int Relocate(double x, const double* knots, int n)
{
    if (x != x) return 0;  // NaN: where bisection puts it
    if (x < knots[0]) return -1;
    if (x >= knots[n - 1]) return n - 1;
    // x0 <= x < x_{n-1}. The guess is clamped to 0 .. n-2 before its conversion, which is then
    // defined even when the differences overflow (inf / inf is NaN and lands at 0).
    const double guess = (x - knots[0]) / (knots[n - 1] - knots[0]) * (n - 1);
    int g = 0;
    if (guess >= n - 2)
        g = n - 2;
    else if (guess > 0.0)
        g = static_cast<int>(guess);
    if (knots[g] <= x) return FirstAbove(x, knots, n, g + 1) - 1;
    return LastAtOrBelow(x, knots, g - 1);
}

}  // namespace detail

inline int Hunt(double x, const double* knots, int n, int* k)
{
    int j = *k;
    int result = 0;
    if (j < -1) {
        j = -1;
        result = 1;
    } else if (j >= n) {
        j = n - 1;
        result = 1;
    }
    if (j >= 0 && j < n - 1) {
        if (knots[j] <= x) {
            if (x < knots[j + 1]) {
                *k = j;
                return result;
            }
            if (j + 2 >= n || x < knots[j + 2]) {  // the next interval
                *k = j + 1;
                return 1;
            }
        } else if (j == 0 ? x < knots[0] : knots[j - 1] <= x) {  // the previous one
            *k = j - 1;
            return 1;
        }
    } else if (j == -1 ? x < knots[0] : x >= knots[n - 1]) {
        *k = j;
        return result;
    }
    *k = detail::Relocate(x, knots, n);
    return *k != j ? 1 : result;
}

// The knot that a locked move from the held interval to the found one crosses first: the end
// of the held interval moving up (held + 1), its start moving down (held). Its time is the
// event of a time axis, however many knots the step passed.
inline int FirstKnotCrossed(int held, int found) { return found > held ? held + 1 : held; }

// The interval search of a spline evaluator, starting from the held interval (which is not
// changed here). The first evaluation of a run could bisect instead; the interval found is the
// same either way (it is unique), and Hunt relocates a stale or absent (-2) start by itself.
inline int LocateInterval(const double* x, const double* knots, const int* n, int held)
{
    Hunt(*x, knots, *n, &held);
    return held;
}

// LinearInterp2, inline for the evaluators: the value at x of the line through (x0, y0) and
// (x1, y1); y0 when both values are equal.
inline double Lerp2(double x, double x0, double x1, double y0, double y1)
{
    if (y1 == y0) return y0;
    return (y1 * (x0 - x) - y0 * (x1 - x)) / (x0 - x1);
}

// The cell polynomial of one axis at the local coordinate t, as NCubicValue with n = 1.
inline double CubicCellValue(double t, const double* w) { return ((w[3] * t + w[2]) * t + w[1]) * t + w[0]; }

// The held-interval protocol of the spline objects. With the discontinuity switch at 1: in the
// free mode the found interval becomes the held one; in a locked mode a held -2 takes the found
// one, and a found interval that differs from the held one is reported with FlagDiscon and
// replaced by the held one. Any other switch leaves the held interval alone. Returns the
// interval to evaluate in; *moved tells whether the found interval was replaced.
int ApplyHeldInterval(int found, int* held, int discontinuitySwitch, bool* moved = nullptr);

}  // namespace zyr::numerics
