// N-dimensional splines: the handle table, the creators and the maintenance operations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/ncubic_spline.h"
#include "numerics/interpolation/nd_spline_impl.h"
#include "core/at_end.h"
#include "core/messages.h"

namespace zyr::numerics {

namespace {
std::vector<NdSpline> g_table;
}  // namespace

std::vector<NdSpline>& NdSplineTable() { return g_table; }

namespace {

// True when every entry of the array is finite; else false after the message naming the first
// entry that is not ("NaN or Inf found in table data.", item counted from 1).
bool AllFinite(const double* data, long count, const char* what)
{
    for (long i = 0; i < count; ++i)
        if (!std::isfinite(data[i])) {
            FPrintMessage(stderr, "\n\nNaN or Inf found in %s data.\n", what);
            FPrintMessage(stderr, "Please check item %ld of %s array.\n\n", i + 1, what);
            return false;
        }
    return true;
}

void ComputeStrides(NdSpline& s)
{
    int stride = 1;
    for (int j = 0; j < s.dimension; ++j) {
        s.strides[j] = stride;
        stride *= s.points[j];
    }
}

// The permutation that keeps the axes with two or more points in front, in their order, and
// moves the others behind (scanned from the second-last axis down, each appended at the end).
// Returns the number of axes moved; *active receives the number of active axes (at least 1).
int SortActiveAxes(int dimension, const int* points, std::vector<int>& permutation, int* active)
{
    permutation.resize(static_cast<size_t>(dimension));
    std::iota(permutation.begin(), permutation.end(), 0);
    int moved = 0;
    for (int axis = dimension - 2; axis >= 0; --axis) {
        if (points[axis] > 1) continue;
        auto at = std::find(permutation.begin(), permutation.end(), axis);
        permutation.erase(at);
        permutation.push_back(axis);
        ++moved;
    }
    int last = -1;
    for (int j = 0; j < dimension; ++j)
        if (points[permutation[j]] >= 2) last = j;
    *active = std::max(1, last + 1);
    return moved;
}

// Rewrites the record with internal axis j taken from the current internal axis permutation[j],
// for the first entries of the permutation (the active axes at the time of the call).
void ReorderNdSpline(NdSpline& s, const std::vector<int>& permutation)
{
    const int n = static_cast<int>(permutation.size());
    const std::vector<int> oldOrder = s.order, oldCodes = s.codes, oldModes = s.extrapolationModes;
    // The time marks and the extrapolation sides belong to their axes: left on the old internal
    // positions they would mark another axis's knot as a time event, and report a side change
    // at a point that did not move.
    const std::vector<int> oldTimeAxes = s.timeAxes, oldSides = s.sides;
    for (int j = 0; j < n; ++j) {
        if (static_cast<size_t>(permutation[j]) < oldTimeAxes.size()) s.timeAxes[j] = oldTimeAxes[permutation[j]];
        if (static_cast<size_t>(permutation[j]) < oldSides.size()) s.sides[j] = oldSides[permutation[j]];
        // Composed with the current order, so that after a second reordering (or one after the
        // creation moved inactive axes) each internal axis is still fed by its own coordinate
        // of the caller; the permutation alone would feed it another one.
        s.order[j] = oldOrder[permutation[j]];
        s.codes[2 * j] = oldCodes[2 * permutation[j]];
        s.codes[2 * j + 1] = oldCodes[2 * permutation[j] + 1];
        if (!oldModes.empty()) {
            s.extrapolationModes[2 * j] = oldModes[2 * permutation[j]];
            s.extrapolationModes[2 * j + 1] = oldModes[2 * permutation[j] + 1];
        }
    }
    for (int j = 0; j < s.dimension; ++j) s.rank[s.order[j]] = j;
    bool identity = true;
    for (int j = 0; j < n; ++j) identity &= permutation[j] == j;
    if (!identity) {
        const std::vector<int> oldPoints = s.points, oldStrides = s.strides;
        std::vector<std::vector<double>> oldAxes = std::move(s.axes);
        s.axes.assign(static_cast<size_t>(s.dimension), {});
        for (int j = 0; j < s.dimension; ++j) {
            const int from = j < n ? permutation[j] : j;
            s.points[j] = oldPoints[from];
            s.axes[j] = std::move(oldAxes[from]);
        }
        ComputeStrides(s);
        std::vector<double> table(s.values.size());
        std::vector<int> index(static_cast<size_t>(s.dimension), 0);
        for (size_t node = 0; node < s.values.size(); ++node) {
            // node's indices in the old layout, first axis fastest
            long rest = static_cast<long>(node);
            for (int j = 0; j < s.dimension; ++j) {
                index[j] = static_cast<int>(rest % oldPoints[j]);
                rest /= oldPoints[j];
            }
            long target = 0;
            for (int j = 0; j < s.dimension; ++j) {
                const int from = j < n ? permutation[j] : j;
                target += static_cast<long>(index[from]) * s.strides[j];
            }
            table[static_cast<size_t>(target)] = s.values[node];
        }
        s.values = std::move(table);
    }
    ComputeStrides(s);
}

// One-axis constant and linear tables: drop interior points that add nothing (equal slopes on
// both sides for linear, a repeated value for constant); the first and last points always stay.
void PruneRedundantPoints(NdSpline& s)
{
    const int n = s.points[0];
    if (n < 3) return;
    const std::vector<double>& x = s.axes[0];
    const std::vector<double>& y = s.values;
    std::vector<char> keep(static_cast<size_t>(n), 1);
    if (s.kind == ND_SPLINE_LINEAR) {
        for (int i = 1; i < n - 1; ++i) {
            const double before = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
            const double after = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
            if (before == after) keep[i] = 0;
        }
    } else if (s.codes[0] != 3) {
        // The last point stays even when it repeats the value before it: dropping it shrank
        // the axis, so abscissas inside the caller's table were reported out of range.
        for (int i = 1; i < n - 1; ++i)
            if (y[i] == y[i - 1]) keep[i] = 0;
    } else if (n > 3) {
        for (int i = 2; i < n - 1; ++i)
            if (y[i] == y[i - 1]) keep[i] = 0;
    }
    std::vector<double> nx, ny;
    for (int i = 0; i < n; ++i)
        if (keep[i]) {
            nx.push_back(x[i]);
            ny.push_back(y[i]);
        }
    if (static_cast<int>(nx.size()) == n) return;
    // The caller's nodes are kept: splsetpt indexes them, not the points left after pruning.
    if (s.callerAxis.empty()) {
        s.callerAxis = x;
        s.callerValues = y;
    }
    s.points[0] = static_cast<int>(nx.size());
    s.axes[0] = std::move(nx);
    s.values = std::move(ny);
    ComputeStrides(s);
}

// Writes node i of a pruned one-axis table as the caller created it and prunes the table again
// from the caller's nodes; intervals held on an axis that changed are dropped.
void SetCallerNode(NdSpline& s, int i, double value)
{
    s.callerValues[static_cast<size_t>(i)] = value;
    const std::vector<double> before = s.axes[0];
    s.axes[0] = s.callerAxis;
    s.values = s.callerValues;
    s.points[0] = static_cast<int>(s.callerAxis.size());
    ComputeStrides(s);
    PruneRedundantPoints(s);
    if (s.axes[0] != before) std::fill(s.held.begin(), s.held.end(), -2);
}

void Release(NdSpline& s)
{
    const int handle = s.handle;
    s = NdSpline{};
    s.handle = handle;
}

bool CheckCodes(int dimension, const int* codes, int low, int high, const char* head, const char* range)
{
    for (int j = 0; j < dimension; ++j) {
        for (int e = 0; e < 2; ++e) {
            const int c = codes[2 * j + e];
            if (c < low || c > high) {
                FPrintMessage(stderr, "%s", head);
                FPrintMessage(stderr, "%s", range);
                FPrintMessage(stderr, "Please check the boundary conditions of axis %d.\n\n", j + 1);
                return false;
            }
        }
    }
    return true;
}

// Validates the data and fills a free record; the handle, or -1 after a message.
int CreateNdSpline(int dimension, const int* points, double* const* axes, const double* values, const int* codes,
                   int discontinuity)
{
    if (dimension <= 0) {
        FPrintMessage(stderr, "\nThe dimension of splines must be strictly positive.\n");
        return -1;
    }
    if (dimension > ND_SPLINE_MAX_DIMENSION) {
        FPrintMessage(stderr, "\nThe dimension of splines must be lower than %d.\n", ND_SPLINE_MAX_DIMENSION);
        return -1;
    }
    if (!CheckCodes(dimension, codes, 1, 4, "\n\nSpline interpolation requires the boundary condition",
                    " indicator be in range 1 to 4.\n\n"))
        return -1;
    // A table of more nodes than an int counts would overflow the strides and node offsets of
    // every evaluation: it is refused as a table that cannot be held.
    long total = 1;
    for (int j = 0; j < dimension; ++j) {
        total *= points[j];
        if (total > 0x7fffffffL) {
            FPrintMessage(stderr, "\n\nUnable to allocate memory space for spline.\n");
            return -1;
        }
    }
    for (int j = 0; j < dimension; ++j)
        for (int i = 0; i < points[j]; ++i)
            if (!std::isfinite(axes[j][i])) {
                FPrintMessage(stderr, "\n\nNaN or Inf found in axis data.\n");
                FPrintMessage(stderr, "Please check item %d of axis %d.\n\n", i + 1, j + 1);
                return -1;
            }
    if (!AllFinite(values, total, "table")) return -1;
    std::vector<int> increasing(static_cast<size_t>(dimension), 1);
    for (int j = 0; j < dimension; ++j) {
        int offending = 0;
        if (!CheckMonotonic(axes[j], points[j], &increasing[j], &offending)) {
            FPrintMessage(stderr, "\n\nSpline interpolation requires strictly monotonic x values.\n");
            FPrintMessage(stderr, "Please check items %d and %d (resp. %g and %g) of axis %d.\n\n", offending + 1,
                          offending + 2, axes[j][offending], axes[j][offending + 1], j + 1);
            return -1;
        }
        if (points[j] == 1) increasing[j] = 1;  // a single value needs no reversal
    }

    auto& table = NdSplineTable();
    int handle = -1;
    try {
        for (size_t k = 0; k < table.size(); ++k)
            if (table[k].IsFree()) {
                handle = static_cast<int>(k);
                break;
            }
        if (handle < 0) {
            table.emplace_back();
            handle = static_cast<int>(table.size()) - 1;
        }
    } catch (const std::bad_alloc&) {
        FPrintMessage(stderr, "\n\nUnable to allocate memory space for spline.\n");
        return -1;
    }
    // Every system that makes a spline holds the table's release: freed with the first system's
    // end, the table would lose the splines of another instance still running (a crash there).
    static SharedAtEnd release{FreeAllNdSplines, 0};
    InstallSharedAtEnd(&release);
    NdSpline& s = table[static_cast<size_t>(handle)];
    try {
        s = NdSpline{};
        s.handle = handle;
        s.kind = ND_SPLINE_LINEAR;
        s.method = 1;
        s.activeDimension = s.dimension = dimension;
        s.corners = 1 << dimension;
        s.discontinuity = discontinuity;
        s.codes.assign(codes, codes + 2 * dimension);
        s.points.assign(points, points + dimension);
        s.cells.assign(static_cast<size_t>(dimension), -1);
        s.timeAxes.assign(static_cast<size_t>(dimension), 0);
        s.sides.assign(static_cast<size_t>(dimension), 0);
        s.order.resize(static_cast<size_t>(dimension));
        std::iota(s.order.begin(), s.order.end(), 0);
        s.rank = s.order;
        s.held.assign(static_cast<size_t>(2 * dimension), -2);
        s.strides.resize(static_cast<size_t>(dimension));
        s.blockStrides.resize(static_cast<size_t>(dimension));
        for (int j = 0; j < dimension; ++j) s.blockStrides[j] = 1 << (2 * j);
        ComputeStrides(s);
        s.point.assign(static_cast<size_t>(dimension), 0.0);
        s.cornerValues.assign(static_cast<size_t>(s.corners), 0.0);
        s.result.assign(static_cast<size_t>(s.corners), 0.0);
        s.axes.resize(static_cast<size_t>(dimension));
        for (int j = 0; j < dimension; ++j) {
            const int n = points[j];
            s.axes[j].resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) s.axes[j][i] = axes[j][increasing[j] ? i : n - 1 - i];
        }
        s.values.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        Release(s);
        FPrintMessage(stderr, "\n\nUnable to allocate memory space for spline.\n");
        return -1;
    }
    ReverseTableAxes(dimension - 1, s.points.data(), values, s.values.data(), increasing.data());
    for (int j = 0; j < dimension; ++j) {
        if (s.codes[2 * j] != 3 && s.codes[2 * j + 1] != 3) continue;
        s.codes[2 * j] = s.codes[2 * j + 1] = 3;
        if (!CheckPeriodicTable(dimension, j, s.points.data(), s.strides.data(), s.values.data())) {
            FPrintMessage(stderr, "\n\nFor cyclic mode, the first and");
            FPrintMessage(stderr, " the last u values must be identical.\n");
            FPrintMessage(stderr, "Check the values of u in direction %d\n", j + 1);
            Release(s);
            return -1;
        }
    }
    return handle;
}

bool CheckDimension(const char* routine, int dimension)
{
    if (dimension > ND_SPLINE_MAX_DIMENSION) {
        FPrintMessage(stderr, "\n\nCall to %s with dim=%d.", routine, dimension);
        FPrintMessage(stderr, "\nMaximum dimension is %d.\n", ND_SPLINE_MAX_DIMENSION);
        return false;
    }
    return true;
}

// Every active axis needs at least `minimum` points; an inactive axis without any point would
// make the table empty and is refused the same way.
bool CheckPoints(const char* kindText, int minimum, int dimension, const int* points,
                 const std::vector<int>& permutation, int active)
{
    for (int j = 0; j < dimension; ++j) {
        const int need = j < active ? minimum : 1;
        if (points[permutation[j]] < need) {
            FPrintMessage(stderr, "\n\n%s interpolation requires at least %d data points in each direction.\n",
                          kindText, minimum);
            FPrintMessage(stderr, "Please check axis %d.\n\n", j + 1);
            return false;
        }
    }
    return true;
}

void ReduceToActive(NdSpline& s, int active)
{
    if (active < s.dimension) {
        s.activeDimension = active;
        s.corners = 1 << active;
    }
}

int CreateConstantOrLinear(bool constant, int* dimension, int* points, double** axes, double* values, int* codes,
                           int* discontinuity)
{
    const int d = *dimension;
    if (!CheckDimension(constant ? "csplinitnd" : "lsplinitnd", d)) return -1;
    std::vector<int> permutation;
    int active = 1, moved = 0;
    std::vector<int> stored;
    if (d > 0) {
        moved = SortActiveAxes(d, points, permutation, &active);
        if (!CheckPoints(constant ? "Constant" : "Linear", constant ? 1 : 2, d, points, permutation, active)) return -1;
        if (constant) {
            if (!CheckCodes(d, codes, 1, 2, "\n\nConstant interpolation requires the boundary condition",
                            " indicator be in range 1 to 2.\n\n"))
                return -1;
            stored.assign(codes, codes + 2 * d);
            for (int& c : stored) ++c;
            codes = stored.data();
        }
    }
    const int handle = CreateNdSpline(d, points, axes, values, codes, *discontinuity);
    if (handle < 0) return -1;
    NdSpline& s = NdSplineTable()[static_cast<size_t>(handle)];
    if (moved > 0) ReorderNdSpline(s, permutation);
    s.kind = constant ? ND_SPLINE_CONSTANT : ND_SPLINE_LINEAR;
    ReduceToActive(s, active);
    if (s.activeDimension == 1) PruneRedundantPoints(s);
    return handle;
}

NdSpline* Lookup(const char* routine, int handle)
{
    auto& table = NdSplineTable();
    if (handle < 0 || handle >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, handle);
        return nullptr;
    }
    return &table[static_cast<size_t>(handle)];
}

}  // namespace
}  // namespace zyr::numerics

using zyr::numerics::NdSpline;
using zyr::numerics::NdSplineTable;

extern "C" {

int csplinitnd(int* dimension, int* points, double** axes, double* values, int* codes, int* discontinuity)
{
    return zyr::numerics::CreateConstantOrLinear(true, dimension, points, axes, values, codes, discontinuity);
}

int lsplinitnd(int* dimension, int* points, double** axes, double* values, int* codes, int* discontinuity)
{
    return zyr::numerics::CreateConstantOrLinear(false, dimension, points, axes, values, codes, discontinuity);
}

int zyrsplinitnd(int* method, int* dimension, int* points, double** axes, double* values, int* codes,
                 double* boundaryValues, int* extrapolationModes, int* discontinuity)
{
    return zyr::numerics::CreateCubic(method, dimension, points, axes, values, codes, boundaryValues,
                                      extrapolationModes, discontinuity, nullptr);
}

}  // extern "C"

namespace zyr::numerics {

int HermiteSplineOfSlopes(int n, double* x, double* y, const double* slopes, int lowMode, int highMode)
{
    for (int i = 0; i + 1 < n; ++i)
        if (!(x[i] < x[i + 1])) {
            FPrintMessage(stderr, "\n\nA spline of given slopes needs strictly increasing abscissae (items %d and %d).\n",
                          i + 1, i + 2);
            return -1;
        }
    // The slopes stand in for table data and are checked as table data are.
    if (!AllFinite(slopes, n, "slope")) return -1;
    int method = 1, dimension = 1, points = n, discontinuity = 0;
    double* axes[1] = {x};
    int codes[2] = {1, 1}, modes[2] = {lowMode, highMode};
    double boundary[2] = {0.0, 0.0};
    int handle = CreateCubic(&method, &dimension, &points, axes, y, codes, boundary, modes, &discontinuity, slopes);
    if (handle < 0) return -1;
    // Finite values and slopes near the largest double can still make pieces that overflow: such a
    // spline would answer inf between finite knots, so it is refused.
    const NdSpline& s = NdSplineTable()[static_cast<size_t>(handle)];
    if (!std::all_of(s.coefficientData.begin(), s.coefficientData.end(), [](double c) { return std::isfinite(c); })) {
        FPrintMessage(stderr, "\n\nThe pieces of a spline of given slopes overflow (values or slopes too large).\n");
        splfree(&handle);
        return -1;
    }
    return handle;
}

int CreateCubic(int* method, int* dimension, int* points, double** axes, double* values, int* codes,
                double* boundaryValues, int* extrapolationModes, int* discontinuity, const double* givenSlopes)
{
    const int d = *dimension;
    if (!CheckDimension("zyrsplinitnd", d)) return -1;
    if (*method < 1 || *method > 4) {
        FPrintMessage(stderr,
                      "\n\nCall to zyrsplinitnd with invalid coefficient method (%d). This argument mustbe in range "
                      "[1,4]\n",
                      *method);
        return -1;
    }
    std::vector<int> permutation;
    int active = 1, moved = 0;
    if (d > 0) {
        moved = SortActiveAxes(d, points, permutation, &active);
        if (active > ND_SPLINE_MAX_CUBIC_DIMENSION) {
            FPrintMessage(stderr, "\n\nCall to zyrsplinitnd with dim=%d.", d);
            if (active < d) FPrintMessage(stderr, "(simplified to %d).", active);
            FPrintMessage(stderr, "\nMaximum dimension is %d for cubic interpolation.\n",
                          ND_SPLINE_MAX_CUBIC_DIMENSION);
            return -1;
        }
        if (!CheckPoints("Cubic", 2, d, points, permutation, active)) return -1;
        for (int j = 0; j < d; ++j)
            for (int e = 0; e < 2; ++e) {
                const int m = extrapolationModes[2 * j + e];
                if (m != 1 && m != 2) {
                    FPrintMessage(stderr, "\n\nCubic interpolation requires the extrapolation mode");
                    FPrintMessage(stderr, " indicator be in range 1 to 2.\n\n");
                    FPrintMessage(stderr, "Please check 'ext_mode' on axis %d.\n\n", j + 1);
                    return -1;
                }
            }
        for (int j = 0; j < d; ++j)
            for (int e = 0; e < 2; ++e)
                if (codes[2 * j + e] == 4 && extrapolationModes[2 * j + e] == 1) {
                    FPrintMessage(stderr,
                                  "\n\nBoundary condition 'constant y\"' is not compatible with 'linear "
                                  "extrapolation' mode.\n\n");
                    FPrintMessage(stderr, "Please select 'cubic extrapolation' on axis %d.\n\n", j + 1);
                    return -1;
                }
        // refuse, before anything is built, a table whose coefficients would not fit in memory
        std::vector<int> activePoints;
        for (int j = 0; j < active; ++j) activePoints.push_back(points[permutation[j]]);
        if (!NCubicCheckSize(active, activePoints.data())) return -1;
    }
    const int handle = CreateNdSpline(d, points, axes, values, codes, *discontinuity);
    if (handle < 0) return -1;
    NdSpline& s = NdSplineTable()[static_cast<size_t>(handle)];
    s.method = *method;
    s.kind = ND_SPLINE_CUBIC;
    std::vector<double> endSlopes;
    try {
        s.extrapolationModes.assign(extrapolationModes, extrapolationModes + 2 * d);
        // The end slopes are read only where an end's code asks for one (code 2): callers
        // without such an end may pass no array at all, which was read all the same.
        endSlopes.assign(static_cast<size_t>(2 * d), 0.0);
        for (int e = 0; e < 2 * d; ++e)
            if (codes[e] == 2) endSlopes[static_cast<size_t>(e)] = boundaryValues[e];
    } catch (const std::bad_alloc&) {
        int doomed = handle;
        splfree(&doomed);
        FPrintMessage(stderr, "\n\nUnable to allocate memory for cubic spline.\n");
        return -1;
    }
    if (moved > 0) {
        ReorderNdSpline(s, permutation);
        std::vector<double> permuted(endSlopes.size());
        for (int j = 0; j < d; ++j) {
            permuted[2 * j] = endSlopes[2 * permutation[j]];
            permuted[2 * j + 1] = endSlopes[2 * permutation[j] + 1];
        }
        endSlopes = std::move(permuted);
    }
    ReduceToActive(s, active);
    const int a = s.activeDimension;
    const long nodes = static_cast<long>(s.values.size());
    // construction storage: derivative lists over the active axes, coefficient blocks
    std::vector<std::vector<double>> first, second, third, fourth;
    std::vector<double*> firstP, secondP, thirdP, fourthP, coefficientP;
    int handleCopy = handle;
    try {
        auto make = [&](std::vector<std::vector<double>>& list, std::vector<double*>& pointers, int count) {
            list.assign(static_cast<size_t>(count), std::vector<double>(static_cast<size_t>(nodes), 0.0));
            for (auto& v : list) pointers.push_back(v.data());
        };
        make(first, firstP, a);
        make(second, secondP, Binomial(a, 2));
        make(third, thirdP, Binomial(a, 3));
        make(fourth, fourthP, Binomial(a, 4));
        if (a == 5) s.fifthDerivative.assign(static_cast<size_t>(nodes), 0.0);
        s.pairs.assign(static_cast<size_t>(2 * Binomial(a, 2)), 0);
        s.triples.assign(static_cast<size_t>(3 * Binomial(a, 3)), 0);
        s.quadruples.assign(static_cast<size_t>(4 * Binomial(a, 4)), 0);
        s.blockSize = 1L << (2 * a);
        s.coefficientData.assign(static_cast<size_t>(nodes * s.blockSize), 0.0);
        coefficientP.resize(static_cast<size_t>(nodes));
        for (long p = 0; p < nodes; ++p) coefficientP[p] = s.coefficientData.data() + p * s.blockSize;
    } catch (const std::bad_alloc&) {
        splfree(&handleCopy);
        FPrintMessage(stderr, "\n\nUnable to allocate memory for cubic spline.\n");
        return -1;
    }
    std::vector<const double*> axisPointers;
    for (int j = 0; j < a; ++j) axisPointers.push_back(s.axes[j].data());
    NCubicSplineData data{};
    data.method = s.method;
    data.dimension = a;
    data.points = s.points.data();
    data.axes = axisPointers.data();
    data.values = s.values.data();
    data.codes = s.codes.data();
    data.strides = s.strides.data();
    data.firstDerivatives = firstP.data();
    data.secondDerivatives = secondP.data();
    data.thirdDerivatives = thirdP.data();
    data.fourthDerivatives = fourthP.data();
    data.fifthDerivative = s.fifthDerivative.empty() ? nullptr : s.fifthDerivative.data();
    data.pairs = s.pairs.data();
    data.triples = s.triples.data();
    data.quadruples = s.quadruples.data();
    data.coefficients = coefficientP.data();
    data.givenSlopes = a == 1 ? givenSlopes : nullptr;
    if (NCubicSpline(&data, endSlopes.data()) != 0) {
        splfree(&handleCopy);
        return -1;
    }
    return handle;
}

}  // namespace zyr::numerics

extern "C" {

int cubsplinitnd(int* dimension, int* points, double** axes, double* values, int* codes, double* boundaryValues,
                 int* extrapolationModes, int* discontinuity)
{
    int method = 1;
    return zyrsplinitnd(&method, dimension, points, axes, values, codes, boundaryValues, extrapolationModes,
                        discontinuity);
}

int splfree(int* handle)
{
    NdSpline* s = zyr::numerics::Lookup("splfree", *handle);
    if (!s) return 0;
    zyr::numerics::Release(*s);
    return 1;
}

int splreorder(int* handle, int* order)
{
    NdSpline* s = zyr::numerics::Lookup("splreorder", *handle);
    if (!s) return 0;
    if (s->IsFree()) {
        FPrintMessage(stderr, "\n\nThe spline %d seems to be freed.\n", *handle);
        return 0;
    }
    if (s->kind == ND_SPLINE_CUBIC) {
        // the coefficient blocks are laid out along the internal axes and cannot be permuted
        FPrintMessage(stderr, "\n\nCall to splreorder for cubic spline.\n");
        return 0;
    }
    const int a = s->activeDimension;
    std::vector<int> permutation(order, order + a);
    // An order that repeats an axis or names one outside the active axes would index the axis
    // and table arrays out of their bounds and lose values: refused.
    std::vector<int> seen(static_cast<size_t>(a), 0);
    for (int j = 0; j < a; ++j) {
        if (permutation[j] < 0 || permutation[j] >= a || seen[permutation[j]]++) {
            FPrintMessage(stderr, "\n\nCall to splreorder with an invalid permutation of %d axes.\n", a);
            return 0;
        }
    }
    try {
        zyr::numerics::ReorderNdSpline(*s, permutation);
    } catch (const std::bad_alloc&) {
        FatalAllocError("splreorder");
    }
    std::fill(s->held.begin(), s->held.end(), -2);  // the held intervals belonged to the old axes
    s->integrals.clear();
    return 1;
}

int splsetpt(int* handle, int* index, double* value)
{
    NdSpline* s = zyr::numerics::Lookup("splsetpt", *handle);
    if (!s) return 0;
    if (s->kind == ND_SPLINE_CUBIC) {
        FPrintMessage(stderr, "\n\nCall to splsetpt for cubic spline.\n");
        return 0;
    }
    // A freed spline has no table to write into, and a node index outside its axis would write
    // outside the table (into another node's value or beyond the array): both are refused.
    if (s->IsFree()) {
        FPrintMessage(stderr, "\n\nThe spline %d seems to be freed.\n", *handle);
        return 0;
    }
    if (!s->callerAxis.empty()) {
        // Pruning dropped nodes of this one-axis table: the index is one of the caller's nodes.
        if (index[0] < 0 || index[0] >= static_cast<int>(s->callerAxis.size())) {
            FPrintMessage(stderr, "\n\nCall to splsetpt with node index %d outside axis %d.\n", index[0], 1);
            return 0;
        }
        zyr::numerics::SetCallerNode(*s, index[0], *value);
        s->integrals.clear();
        return 1;
    }
    long offset = 0;
    for (int j = 0; j < s->activeDimension; ++j) {
        if (index[j] < 0 || index[j] >= s->points[j]) {
            FPrintMessage(stderr, "\n\nCall to splsetpt with node index %d outside axis %d.\n", index[j], j + 1);
            return 0;
        }
        offset += static_cast<long>(index[j]) * s->strides[j];
    }
    s->values[static_cast<size_t>(offset)] = *value;
    s->integrals.clear();  // rebuilt from the new values by the next integral
    return 1;
}

int splxtime(int* handle, int* axis, int* flag)
{
    NdSpline* s = zyr::numerics::Lookup("splxtime", *handle);
    if (!s) return 0;
    if (*axis < 0 || *axis >= s->activeDimension) {
        FPrintMessage(stderr, "\n\nCall to splxtime with invalid axis index %d\n", *axis);
        return 0;
    }
    if (*flag == 0 || s->codes[2 * *axis] != 3) s->timeAxes[*axis] = *flag;
    return 1;
}

void FreeAllNdSplines(int, int)
{
    auto& table = NdSplineTable();
    for (size_t k = 0; k < table.size(); ++k) zyr::numerics::Release(table[k]);
    table.clear();
    table.shrink_to_fit();
}

int GetNdSplineCount(void) { return static_cast<int>(NdSplineTable().size()); }

}  // extern "C"
