// N-dimensional splines: evaluation of values, derivatives, integrals and the out-of-table test.
//
// The interval of the point on each active axis is the branch of the discontinuity protocol: an
// evaluation in a locked mode keeps the held intervals (extrapolating their cells) and reports a
// change once, instead of following it. Nothing here allocates except the one-time table of
// integrals of a one-axis spline.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/nd_spline_impl.h"
#include "core/discontinuity.h"
#include "core/messages.h"

namespace zyr::numerics {
namespace {

enum class Query { kValue, kFirst, kSecond, kAllFirst, kAllSecond, kIntegral };

constexpr int kIdentity[ND_SPLINE_MAX_DIMENSION] = {0, 1, 2, 3, 4, 5, 6, 7};

// The record of a handle, or null after the routine's invalid-index message. A freed record
// has no axes left: it is refused the same way, with a line that says so.
NdSpline* Checked(const char* routine, int handle)
{
    auto& table = NdSplineTable();
    if (handle < 0 || handle >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, handle);
        return nullptr;
    }
    NdSpline& s = table[static_cast<size_t>(handle)];
    if (s.IsFree()) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, handle);
        FPrintMessage(stderr, "This spline has been freed.\n");
        return nullptr;
    }
    return &s;
}

int PackedIndex(int p, int q, int d) { return p * d - p * (p - 1) / 2 + (q - p); }

// Folds each active coordinate into its axis when the axis is cyclic and finds its interval,
// starting from the held one.
void LocateCells(NdSpline& s, const double* x)
{
    const int a = s.activeDimension;
    for (int j = 0; j < a; ++j) {
        double p = x[s.order[j]];
        int n = s.points[j];
        const double* axis = s.axes[j].data();
        if (s.codes[2 * j] == 3) {
            if (s.kind == ND_SPLINE_CUBIC) {
                p = WrapPeriodic(&p, axis, &n);
            } else {
                int& count = s.held[a + j];
                // Nothing held yet (no interval held on this axis: the two are held together, and
                // -2 is also a real period count): the period count of this point becomes the branch.
                if (s.held[j] == -2 && GetDisconMode() != 0) {
                    const double r = WrapPeriodic(&p, axis, &n);
                    const double periods = std::round((p - r) / (axis[n - 1] - axis[0]));
                    count = std::fabs(periods) < 2e9 ? static_cast<int>(periods) : 0;
                }
                p = WrapPeriodicLocked(&p, axis, &n, &count);
            }
        }
        s.point[j] = p;
        int k = s.held[j];
        if (k == -2) {
            s.cells[j] = FindInterval(&p, axis, &n);
        } else {
            Hunt(p, axis, n, &k);
            s.cells[j] = k;
        }
    }
}

void HoldCells(NdSpline& s)
{
    for (int j = 0; j < s.activeDimension; ++j) s.held[j] = s.cells[j];
}

// Under a locked mode the held intervals replace the current ones; a change on a time axis is
// announced as a time event at the knot crossed, any other change is reported once.
void LockCells(NdSpline& s)
{
    const int a = s.activeDimension;
    if (GetDisconMode() == 0 || s.held[0] == -2) {
        HoldCells(s);
        return;
    }
    bool changed = false;
    for (int j = 0; j < a; ++j) {
        if (s.cells[j] == s.held[j]) continue;
        if (s.timeAxes[j]) {
            // The event is the first knot crossed, not the start of the current interval: a step
            // over two knots ran on to the second on the held segment.
            const int k = s.cells[j];
            if (k != -1 && s.axes[j][k] <= s.point[j])
                ScheduleTimeDiscon(&s.axes[j][zyr::numerics::FirstKnotCrossed(s.held[j], k)]);
        } else {
            changed = true;
        }
        s.cells[j] = s.held[j];
    }
    if (changed) {
        const int flag = 1;
        FlagDiscon(&flag);
    }
}

// ---- constant and linear ------------------------------------------------------------------

// Location, ends and locking of a constant or linear spline; heldEnd[j] marks an axis whose
// point lies beyond an end that holds its value.
void PrepareLinear(NdSpline& s, const double* x, bool* heldEnd)
{
    const int a = s.activeDimension;
    LocateCells(s, x);
    for (int j = 0; j < a; ++j) {
        const int n = s.points[j];
        int& k = s.cells[j];
        if (k == -1 && s.codes[2 * j] != 2) k = 0;
        if (k == n - 1 && s.codes[2 * j + 1] != 2) k = std::max(0, n - 2);
    }
    if (s.discontinuity == 1)
        LockCells(s);
    else
        HoldCells(s);
    for (int j = 0; j < a; ++j) {
        const int n = s.points[j];
        int& k = s.cells[j];
        heldEnd[j] = false;
        if (k <= -1) {
            k = 0;
            s.point[j] = s.axes[j][0];
            heldEnd[j] = true;
        } else if (k >= n - 1 && s.kind == ND_SPLINE_LINEAR) {
            k = std::max(0, n - 2);
            s.point[j] = s.axes[j][n - 1];
            heldEnd[j] = true;
        }
    }
}

double LinearValue(NdSpline& s)
{
    const int a = s.activeDimension;
    if (s.kind == ND_SPLINE_CONSTANT) {
        long offset = 0;
        for (int j = 0; j < a; ++j) offset += static_cast<long>(s.cells[j]) * s.strides[j];
        return s.values[static_cast<size_t>(offset)];
    }
    if (a <= 2) {
        // One or two axes (the common tables): the same corners and blends as below, unrolled.
        const double* v = s.values.data();
        const int k0 = s.cells[0];
        const double* x0 = s.axes[0].data() + k0;
        const double p0 = s.point[0];
        if (a == 1) return Lerp2(p0, x0[0], x0[1], v[k0], v[k0 + 1]);
        const int k1 = s.cells[1];
        const int stride = s.strides[1];
        const double* lower = v + k1 * stride + k0;
        const double* upper = lower + stride;
        const double c0 = Lerp2(p0, x0[0], x0[1], lower[0], lower[1]);
        const double c1 = Lerp2(p0, x0[0], x0[1], upper[0], upper[1]);
        const double* x1 = s.axes[1].data() + k1;
        return Lerp2(s.point[1], x1[0], x1[1], c0, c1);
    }
    double* c = s.cornerValues.data();
    GatherCellCorners(a - 1, kIdentity, s.strides.data(), s.cells.data(), 0, s.values.data(), c);
    int count = s.corners;
    for (int j = 0; j < a; ++j) {
        const int k = s.cells[j];
        const double x0 = s.axes[j][k], x1 = s.axes[j][k + 1], p = s.point[j];
        count /= 2;
        for (int i = 0; i < count; ++i) c[i] = LinearInterp2(p, x0, x1, c[2 * i], c[2 * i + 1]);
    }
    return c[0];
}

// Derivative of the multilinear cell along internal axis first (and second, when >= 0): the
// other axes are blended at the point, the derivative axes reduced to difference quotients.
double InterpolateDerivative(NdSpline& s, int first, int second)
{
    const int a = s.activeDimension;
    int order[ND_SPLINE_MAX_DIMENSION];
    int derivatives = 1;
    if (second < 0) {
        for (int j = 0; j < a; ++j) order[j] = j;
        std::swap(order[first], order[a - 1]);
    } else {
        derivatives = 2;
        int r = 0;
        for (int j = 0; j < a; ++j)
            if (j != first && j != second) order[r++] = j;
        order[r++] = second;
        order[r] = first;
    }
    double* c = s.cornerValues.data();
    GatherCellCorners(a - 1, order, s.strides.data(), s.cells.data(), 0, s.values.data(), c);
    int count = s.corners;
    for (int r = 0; r < a; ++r) {
        const int j = order[r];
        const int k = s.cells[j];
        const double x0 = s.axes[j][k], x1 = s.axes[j][k + 1], p = s.point[j];
        count /= 2;
        const bool derivative = r >= a - derivatives;
        for (int i = 0; i < count; ++i)
            c[i] =
                derivative ? Slope2(x0, x1, c[2 * i], c[2 * i + 1]) : LinearInterp2(p, x0, x1, c[2 * i], c[2 * i + 1]);
    }
    return c[0];
}

// ---- cubic --------------------------------------------------------------------------------

struct CubicCell {
    double t[ND_SPLINE_MAX_DIMENSION];
    double h[ND_SPLINE_MAX_DIMENSION];
    double delta[ND_SPLINE_MAX_DIMENSION];
    bool marked[ND_SPLINE_MAX_DIMENSION];
    const double* block;
    int a;
    int stride;

    double Value() const { return NCubicValue(t, h, block, a, stride); }
    double D1(int j) const { return NCubicDerivative(t, h, block, a, stride, j + 1); }
    double D2(int j, int m) const { return NCubicSecondDerivative(t, h, block, a, stride, j + 1, m + 1); }
    double D3(int j, int m, int k) const
    {
        return NCubicThirdDerivative(t, h, block, a, stride, j + 1, m + 1, k + 1);
    }
};

void PrepareCubic(NdSpline& s, const double* x, bool lock, CubicCell& cell)
{
    const int a = s.activeDimension;
    LocateCells(s, x);
    if (lock && s.discontinuity == 1)
        LockCells(s);
    else
        HoldCells(s);
    for (int j = 0; j < a; ++j) {
        const int n = s.points[j];
        const double* axis = s.axes[j].data();
        int k = s.cells[j];
        double p = s.point[j];
        cell.marked[j] = false;
        cell.delta[j] = 0.0;
        if (k <= -1) {
            k = 0;
            if (s.extrapolationModes[2 * j] == 1) {
                cell.marked[j] = true;
                cell.delta[j] = p - axis[0];
                p = axis[0];
            }
        } else if (k >= n - 1) {
            k = n - 2;
            if (s.extrapolationModes[2 * j + 1] == 1) {
                cell.marked[j] = true;
                cell.delta[j] = p - axis[n - 1];
                p = axis[n - 1];
            }
        }
        s.cells[j] = k;
        s.point[j] = p;
        cell.h[j] = axis[k + 1] - axis[k];
        cell.t[j] = (p - axis[k]) / cell.h[j];
    }
    cell.a = a;
    cell.stride = static_cast<int>(s.blockSize / 4);
    cell.block = s.Coefficients(ComputeLinearIndex(s.cells.data(), s.points.data(), a));
}

double CubicFirst(const CubicCell& cell, int j)
{
    if (j >= cell.a) return 0.0;
    double d = cell.D1(j);
    if (!cell.marked[j])
        for (int m = 0; m < cell.a; ++m)
            if (cell.marked[m]) d += cell.D2(j, m) * cell.delta[m];
    return d;
}

// The second derivative of the value of step 4 (the cell at the clamped point plus the first
// derivative times the distance along every marked axis): where neither axis is marked, the
// derivative of the extrapolation term f_jm,k delta_k belongs to it as f_k delta_k's first
// derivatives belong to CubicFirst (without it the derivative was the clamped point's alone:
// 6.02 for 6.78, and 0 for -0.62, along y beyond the x axis).
double CubicSecond(const CubicCell& cell, int j, int m)
{
    if (j >= cell.a || m >= cell.a) return 0.0;
    if (cell.marked[j] && cell.marked[m]) return 0.0;
    double d = cell.D2(j, m);
    if (!cell.marked[j] && !cell.marked[m])
        for (int k = 0; k < cell.a; ++k)
            if (cell.marked[k]) d += cell.D3(j, m, k) * cell.delta[k];
    return d;
}

// ---- one-axis integrals -------------------------------------------------------------------

// The integral of a one-axis spline from its first axis value x_0 to p, taken from the running
// integrals F (with F_0 = 0) and the spline's own values, without the discontinuity protocol: a
// held end (code 2) continues the end value, any other end the end interval's line, and a
// cyclic axis (code 3) counts whole periods and integrates the folded remainder.
double IntegralFromFirst(const NdSpline& s, const std::vector<double>& F, double p)
{
    const std::vector<double>& x = s.axes[0];
    const std::vector<double>& y = s.values;
    const int n = s.points[0];
    const bool linear = s.kind == ND_SPLINE_LINEAR;
    if (n == 1) return F[0] + (p - x[0]) * y[0];
    double periods = 0.0;
    if (s.codes[0] == 3 && x[n - 1] > x[0]) {
        const double period = x[n - 1] - x[0];
        periods = std::floor((p - x[0]) / period);
        p -= periods * period;
        if (p >= x[n - 1]) {  // rounding at the top of the fold
            p -= period;
            periods += 1.0;
        }
        if (p < x[0]) p = x[0];
    }
    const double whole = periods * (F[n - 1] - F[0]);
    // Held ends: the end value beyond the table, for constant and linear splines alike.
    if (s.codes[0] == 2 && p < x[0]) return whole + F[0] + (p - x[0]) * y[0];
    if (s.codes[1] == 2 && p > x[n - 1]) return whole + F[n - 1] + (p - x[n - 1]) * y[n - 1];
    int k = FindInterval(&p, x.data(), &n);
    if (!linear) {
        // Each value holds from its point up to the next one; below the table the first value.
        k = std::max(k, 0);
        return whole + F[static_cast<size_t>(k)] + (p - x[static_cast<size_t>(k)]) * y[static_cast<size_t>(k)];
    }
    k = std::clamp(k, 0, n - 2);  // outside the table the end interval's line goes on
    const double yp = LinearInterp2(p, x[k], x[k + 1], y[k], y[k + 1]);
    return whole + F[static_cast<size_t>(k)] + (p - x[static_cast<size_t>(k)]) * (y[k] + yp) / 2.0;
}

// F_i, the integral of the spline from 0 to x_i. F_0 is minus the integral from x_0 to 0 of
// the spline as it is evaluated (extrapolated for codes 1 and 4, held for 2, periodic for 3), so
// that the integral is 0 at 0 whatever the ends: holding the end value for every code but 1
// made it non-zero there for code 4 and for cyclic axes.
void ComputeIntegrals(NdSpline& s)
{
    const std::vector<double>& x = s.axes[0];
    const std::vector<double>& y = s.values;
    const int n = s.points[0];
    const bool linear = s.kind == ND_SPLINE_LINEAR;
    try {
        s.integrals.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        FatalAllocError("ComputeIntegrals");
    }
    std::vector<double>& F = s.integrals;
    for (int i = 0; i + 1 < n; ++i) F[i + 1] = F[i] + (x[i + 1] - x[i]) * (linear ? (y[i] + y[i + 1]) / 2.0 : y[i]);
    const double F0 = -IntegralFromFirst(s, F, 0.0);
    for (double& f : F) f += F0;
}

double Integral(NdSpline& s, const double* x)
{
    if (s.integrals.empty()) ComputeIntegrals(s);
    bool heldEnd[ND_SPLINE_MAX_DIMENSION];
    PrepareLinear(s, x, heldEnd);
    const double p = x[s.order[0]];
    const std::vector<double>& X = s.axes[0];
    const std::vector<double>& y = s.values;
    const std::vector<double>& F = s.integrals;
    const int n = s.points[0];
    const int k = s.cells[0];
    const bool cyclic = s.codes[0] == 3;
    double folded = p;  // the coordinate after folding (the clamped one is s.point[0])
    if (cyclic) {
        const double period = X[n - 1] - X[0];
        folded = p - s.held[1] * period;
    }
    double r;
    if (s.kind == ND_SPLINE_LINEAR) {
        if (s.codes[0] == 2 && folded < X[0])
            r = F[0] + (folded - X[0]) * y[0];
        else if (s.codes[1] == 2 && folded > X[n - 1])
            r = F[n - 1] + (folded - X[n - 1]) * y[n - 1];
        else {
            const double q = s.point[0];
            const double yq = LinearInterp2(q, X[k], X[k + 1], y[k], y[k + 1]);
            r = F[k] + (q - X[k]) * (y[k] + yq) / 2.0;
        }
    } else if (cyclic) {
        r = F[k] + (s.point[0] - X[k]) * y[k];
    } else {
        r = F[k] + (folded - X[k]) * y[k];
    }
    if (cyclic) r += s.held[1] * (F[n - 1] - F[0]);
    return r;
}

// ---- dispatch -----------------------------------------------------------------------------

// Internal axis of a direction (from 1, a caller's axis): always mapped through the rank (a
// value >= activeDimension is an inactive axis). Taken as direction - 1 when every axis is
// active, it named an internal axis after a reordering: the derivative along another axis.
int InternalAxis(const NdSpline& s, int direction) { return s.rank[direction - 1]; }

// The all-first or all-second query's results in the caller's order: the gradient (d entries)
// or the packed triangle (d(d+1)/2) from derivative(k, -1) or derivative(k, l) of the active
// axes k <= l (k < l without the diagonal), every entry of an inactive axis 0.
template <class Derivative>
void ScatterDerivatives(const NdSpline& s, Query q, bool withDiagonal, Derivative derivative, double* out)
{
    const int a = s.activeDimension;
    const int d = s.dimension;
    if (q == Query::kAllFirst) {
        for (int k = 0; k < d; ++k) out[k] = 0.0;
        for (int k = 0; k < a; ++k) out[s.order[k]] = derivative(k, -1);
        return;
    }
    for (int k = 0; k < d * (d + 1) / 2; ++k) out[k] = 0.0;
    for (int k = 0; k < a; ++k)
        for (int l = withDiagonal ? k : k + 1; l < a; ++l) {
            const int p = std::min(s.order[k], s.order[l]), r = std::max(s.order[k], s.order[l]);
            out[PackedIndex(p, r, d)] = derivative(k, l);
        }
}

// A value or derivative query of a cubic spline (internal axes j, m).
void EvaluateCubicNd(NdSpline& s, Query q, int j, int m, const double* x, double* out)
{
    const int a = s.activeDimension;
    CubicCell cell;
    PrepareCubic(s, x, q == Query::kSecond || q == Query::kAllSecond, cell);
    switch (q) {
    case Query::kValue: {
        double v = cell.Value();
        for (int k = 0; k < a; ++k)
            if (cell.marked[k]) v += cell.D1(k) * cell.delta[k];
        out[0] = v;
        break;
    }
    case Query::kFirst: out[0] = CubicFirst(cell, j); break;
    case Query::kSecond: out[0] = CubicSecond(cell, j, m); break;
    case Query::kAllFirst:
        ScatterDerivatives(
            s, q, false, [&](int k, int) { return CubicFirst(cell, k); }, out);
        break;
    case Query::kAllSecond:
        ScatterDerivatives(
            s, q, true, [&](int k, int l) { return CubicSecond(cell, k, l); }, out);
        break;
    default: break;
    }
}

// A value or derivative query of a constant or linear spline (internal axes j, m).
void EvaluateLinearNd(NdSpline& s, Query q, int j, int m, const double* x, double* out)
{
    const int a = s.activeDimension;
    bool heldEnd[ND_SPLINE_MAX_DIMENSION];
    PrepareLinear(s, x, heldEnd);
    auto first = [&](int k) { return (k >= a || heldEnd[k]) ? 0.0 : InterpolateDerivative(s, k, -1); };
    auto second = [&](int k, int l) {
        if (k >= a || l >= a || heldEnd[k] || heldEnd[l] || k == l) return 0.0;
        return InterpolateDerivative(s, k, l);
    };
    switch (q) {
    case Query::kValue: out[0] = LinearValue(s); break;
    case Query::kFirst: out[0] = first(j); break;
    case Query::kSecond: out[0] = second(j, m); break;
    case Query::kAllFirst:
        ScatterDerivatives(
            s, q, false, [&](int k, int) { return first(k); }, out);
        break;
    case Query::kAllSecond: ScatterDerivatives(s, q, false, second, out); break;
    default: break;
    }
}

int Evaluate(NdSpline& s, Query q, int j, int m, const double* x, double* out)
{
    const int a = s.activeDimension;
    const int d = s.dimension;
    // shortcuts
    if (s.kind == ND_SPLINE_CONSTANT && q != Query::kValue && q != Query::kIntegral) {
        const int count = q == Query::kAllFirst ? d : (q == Query::kAllSecond ? d * (d + 1) / 2 : 1);
        for (int i = 0; i < count; ++i) out[i] = 0.0;
        return 1;
    }
    if (s.kind == ND_SPLINE_LINEAR && ((q == Query::kSecond && j == m) || (q == Query::kAllSecond && a == 1))) {
        const int count = q == Query::kAllSecond ? d * (d + 1) / 2 : 1;
        for (int i = 0; i < count; ++i) out[i] = 0.0;
        return 1;
    }
    if (q == Query::kIntegral) {
        out[0] = Integral(s, x);
        s.result[0] = out[0];
        return 1;
    }
    if (s.kind == ND_SPLINE_CUBIC)
        EvaluateCubicNd(s, q, j, m, x, out);
    else
        EvaluateLinearNd(s, q, j, m, x, out);
    s.result[0] = out[0];
    return 1;
}

bool ValidDirection(const NdSpline& s, int direction) { return direction >= 1 && direction <= s.dimension; }

int FirstDerivative(const char* routine, int handle, int direction, const double* x, double* out)
{
    NdSpline* s = Checked(routine, handle);
    if (!s) return 0;
    if (!ValidDirection(*s, direction)) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid direction %d\n", routine, direction);
        return 0;
    }
    return Evaluate(*s, Query::kFirst, InternalAxis(*s, direction), -1, x, out);
}

int SecondDerivative(const char* routine, int handle, const int* directions, const double* x, double* out)
{
    NdSpline* s = Checked(routine, handle);
    if (!s) return 0;
    if (!ValidDirection(*s, directions[0])) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid first direction : %d\n", routine, directions[0]);
        return 0;
    }
    if (!ValidDirection(*s, directions[1])) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid second direction : %d\n", routine, directions[1]);
        return 0;
    }
    return Evaluate(*s, Query::kSecond, InternalAxis(*s, directions[0]), InternalAxis(*s, directions[1]), x, out);
}

// Reads the dimension coordinate pointers of a variadic call into x.
void GatherCoordinates(va_list& args, int dimension, double* x)
{
    for (int k = 0; k < dimension; ++k) x[k] = *va_arg(args, double*);
}

}  // namespace

int NdSplineValue(int handle, const double* x, double* value)
{
    auto& table = NdSplineTable();
    if (static_cast<unsigned>(handle) < table.size()) {
        NdSpline& s = table[static_cast<size_t>(handle)];
        if (!s.IsFree()) return Evaluate(s, Query::kValue, -1, -1, x, value);
    }
    Checked("spleval", handle);
    return 0;
}

}  // namespace zyr::numerics

using zyr::numerics::Checked;
using zyr::numerics::Evaluate;
using zyr::numerics::NdSpline;
using zyr::numerics::Query;

extern "C" {

int spleval(int* handle, double* x, double* value)
{
    NdSpline* s = Checked("spleval", *handle);
    return s ? Evaluate(*s, Query::kValue, -1, -1, x, value) : 0;
}

int splevalv(int* handle, ...)
{
    NdSpline* s = Checked("splevalv", *handle);
    if (!s) return 0;
    double x[ND_SPLINE_MAX_DIMENSION] = {};
    va_list args;
    va_start(args, handle);
    zyr::numerics::GatherCoordinates(args, s->dimension, x);
    double* value = va_arg(args, double*);
    va_end(args);
    return Evaluate(*s, Query::kValue, -1, -1, x, value);
}

int splevald(int* handle, int* direction, double* x, double* derivative)
{
    return zyr::numerics::FirstDerivative("splevald", *handle, *direction, x, derivative);
}

int splevalvd(int* handle, int* direction, ...)
{
    NdSpline* s = Checked("splevalvd", *handle);
    if (!s) return 0;
    double x[ND_SPLINE_MAX_DIMENSION] = {};
    va_list args;
    va_start(args, direction);
    zyr::numerics::GatherCoordinates(args, s->dimension, x);
    double* derivative = va_arg(args, double*);
    va_end(args);
    return zyr::numerics::FirstDerivative("splevalvd", *handle, *direction, x, derivative);
}

int splevalalld(int* handle, double* x, double* gradient)
{
    NdSpline* s = Checked("splevalalld", *handle);
    return s ? Evaluate(*s, Query::kAllFirst, -1, -1, x, gradient) : 0;
}

int splevalvalld(int* handle, ...)
{
    NdSpline* s = Checked("splevalvalld", *handle);
    if (!s) return 0;
    const int d = s->dimension;
    double x[ND_SPLINE_MAX_DIMENSION] = {}, g[ND_SPLINE_MAX_DIMENSION] = {};
    double* outputs[ND_SPLINE_MAX_DIMENSION];
    va_list args;
    va_start(args, handle);
    zyr::numerics::GatherCoordinates(args, d, x);
    for (int k = 0; k < d; ++k) outputs[k] = va_arg(args, double*);
    va_end(args);
    const int status = Evaluate(*s, Query::kAllFirst, -1, -1, x, g);
    for (int k = 0; k < d; ++k) *outputs[k] = g[k];
    return status;
}

int splevald2(int* handle, int* directions, double* x, double* derivative)
{
    return zyr::numerics::SecondDerivative("splevald2", *handle, directions, x, derivative);
}

int splevalvd2(int* handle, int* directions, ...)
{
    NdSpline* s = Checked("splevalvd2", *handle);
    if (!s) return 0;
    double x[ND_SPLINE_MAX_DIMENSION] = {};
    va_list args;
    va_start(args, directions);
    zyr::numerics::GatherCoordinates(args, s->dimension, x);
    double* derivative = va_arg(args, double*);
    va_end(args);
    return zyr::numerics::SecondDerivative("splevalvd2", *handle, directions, x, derivative);
}

int splevalalld2(int* handle, double* x, double* packed)
{
    NdSpline* s = Checked("splevalalld2", *handle);
    return s ? Evaluate(*s, Query::kAllSecond, -1, -1, x, packed) : 0;
}

int splevalvalld2(int* handle, ...)
{
    NdSpline* s = Checked("splevalvalld2", *handle);
    if (!s) return 0;
    const int d = s->dimension;
    const int count = d * (d + 1) / 2;
    double x[ND_SPLINE_MAX_DIMENSION] = {}, packed[ND_SPLINE_MAX_DIMENSION * (ND_SPLINE_MAX_DIMENSION + 1) / 2];
    double* outputs[ND_SPLINE_MAX_DIMENSION * (ND_SPLINE_MAX_DIMENSION + 1) / 2];
    va_list args;
    va_start(args, handle);
    zyr::numerics::GatherCoordinates(args, d, x);
    for (int k = 0; k < count; ++k) outputs[k] = va_arg(args, double*);
    va_end(args);
    const int status = Evaluate(*s, Query::kAllSecond, -1, -1, x, packed);
    for (int k = 0; k < count; ++k) *outputs[k] = packed[k];
    return status;
}

int splevali(int* handle, double* x, double* integral)
{
    NdSpline* s = Checked("splevali", *handle);
    if (!s) return 0;
    if (s->activeDimension > 1) {
        FPrintMessage(stderr, "\n\nCall to splevali with spline of dimension greater than 1.\n");
        return 0;
    }
    if (s->kind == ND_SPLINE_CUBIC) {
        FPrintMessage(stderr, "\n\nCall to splevali for cubic spline.\n");
        return 0;
    }
    return Evaluate(*s, Query::kIntegral, -1, -1, x, integral);
}

int splextrapol(int* handle, double* x)
{
    auto& table = zyr::numerics::NdSplineTable();
    if (*handle < 0 || *handle >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "\n\nCall to splextrapol with invalid index %d\n", *handle);
        return 0;
    }
    NdSpline& s = table[static_cast<size_t>(*handle)];
    const int a = s.activeDimension;
    if (a == 0) return 0;
    const bool free = GetDisconMode() == 0;
    int left = 0;
    bool report = false;
    for (int j = 0; j < a; ++j) {
        const double c = x[s.order[j]];
        // A cyclic axis folds every finite input into its period, so no such input is out of range
        // on it; only an infinite one, which no period folds, leaves it.
        const bool cyclic = s.codes[2 * j] == 3;
        const double first = cyclic ? -DBL_MAX : s.axes[j].front(), last = cyclic ? DBL_MAX : s.axes[j].back();
        const int before = s.sides[j];
        if (free) {
            s.sides[j] = c > last ? 1 : (c < first ? -1 : 0);
        } else {
            const int side = s.sides[j];
            if ((side == 1 && c <= last) || (side == -1 && c >= first) || (side == 0 && (c < first || c > last)))
                report = true;
        }
        if (s.sides[j] != 0 && s.sides[j] != before) left = 1;
    }
    if (report) {
        const int changed = 1;
        FlagDiscon(&changed);
    }
    return left;
}

}  // extern "C"
