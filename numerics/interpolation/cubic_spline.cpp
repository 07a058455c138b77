// One-axis cubic splines.
#include "numerics/interpolation/cubic_spline.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"

namespace {

struct CubicSpline {
    int count = 0;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> curvatures;
    int lowerExtrapolation = 0;
    int upperExtrapolation = 0;
    int cyclic = 0;
    int freed = 0;
    // The interval of the previous evaluation, where the search for the next one starts: the
    // interval found is the one bisection finds, at the cost of a comparison or two when the
    // argument moves little between calls.
    mutable int lastInterval = -2;
    // Per interval, what a value needs in one cache line: its ends, their ordinates and
    // curvatures, 1/h and h^2/6.
    struct Segment {
        double x0, x1, y0, y1, c0, c1, inverseWidth, widthSquaredBySix;
    };
    std::vector<Segment> segments;
};

// The process-wide table of splines, at namespace scope so that a lookup is a plain load.
std::vector<CubicSpline> g_table;

std::vector<CubicSpline>& Table() { return g_table; }

// Reports an invalid or freed handle and stops the run.
[[noreturn]] __attribute__((noinline, cold)) void BadHandle(const char* routine, int handle);

// The spline of a handle, or a fatal stop naming the routine.
inline const CubicSpline& Checked(const char* routine, int handle)
{
    if (handle >= 0 && handle < static_cast<int>(g_table.size())) [[likely]] {
        const CubicSpline& s = g_table[static_cast<size_t>(handle)];
        if (!s.freed) [[likely]]
            return s;
    }
    BadHandle(routine, handle);
}

void BadHandle(const char* routine, int handle)
{
    auto& table = Table();
    if (handle < 0 || handle >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, handle);
        FPrintMessage(stderr, "No cubic spline with this index has been created.\n");
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    const CubicSpline& s = table[static_cast<size_t>(handle)];
    if (s.freed) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, handle);
        FPrintMessage(stderr, "This cubic spline has been freed.\n");
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    ExitSimulation(1);  // not reached: a handle that passes both tests is valid
}

// Value, slope and curvature of interval i at x.
inline double SegmentValue(const CubicSpline::Segment& g, double x)
{
    const double A = (g.x1 - x) * g.inverseWidth, B = (x - g.x0) * g.inverseWidth;
    return A * g.y0 + B * g.y1 + ((A * A * A - A) * g.c0 + (B * B * B - B) * g.c1) * g.widthSquaredBySix;
}

inline double Value(const CubicSpline& s, int i, double x)
{
    return SegmentValue(s.segments[static_cast<size_t>(i)], x);
}

double Slope(const CubicSpline& s, int i, double x)
{
    const double h = s.x[i + 1] - s.x[i];
    const double A = (s.x[i + 1] - x) / h, B = (x - s.x[i]) / h;
    return (s.y[i + 1] - s.y[i]) / h - (3.0 * A * A - 1.0) * h / 6.0 * s.curvatures[i] +
           (3.0 * B * B - 1.0) * h / 6.0 * s.curvatures[i + 1];
}

double Curvature(const CubicSpline& s, int i, double x)
{
    const double h = s.x[i + 1] - s.x[i];
    return ((x - s.x[i]) * s.curvatures[i + 1] + (s.x[i + 1] - x) * s.curvatures[i]) / h;
}

// Value (derivative = false) or slope of the spline at x, with the extrapolation of its ends.
double Evaluate(const CubicSpline& s, double x, bool derivative)
{
    const int n = s.count;
    if (s.cyclic) x = WrapPeriodic(&x, s.x.data(), &n);
    // The common case: the value in the interval of the previous call.
    const int last = s.lastInterval;
    if (!derivative && last >= 0 && last < n - 1) {
        const CubicSpline::Segment& g = s.segments[static_cast<size_t>(last)];
        if (g.x0 <= x && x < g.x1) return SegmentValue(g, x);
    }
    zyr::numerics::Hunt(x, s.x.data(), n, &s.lastInterval);
    const int k = s.lastInterval;
    if (k < 0) {
        if (s.lowerExtrapolation == 1) {
            const double slope = Slope(s, 0, s.x[0]);
            return derivative ? slope : s.y[0] + slope * (x - s.x[0]);
        }
        return derivative ? Slope(s, 0, x) : Value(s, 0, x);
    }
    if (k >= n - 1) {
        if (s.upperExtrapolation == 1) {
            const double slope = Slope(s, n - 2, s.x[n - 1]);
            return derivative ? slope : s.y[n - 1] + slope * (x - s.x[n - 1]);
        }
        return derivative ? Slope(s, n - 2, x) : Value(s, n - 2, x);
    }
    return derivative ? Slope(s, k, x) : Value(s, k, x);
}

// Every system that makes a spline holds the table's release: freed with the first system's end,
// the table would lose the splines of another instance still running.
SharedAtEnd g_release = {FreeAllCubicSplines, 0};
void Register() { InstallSharedAtEnd(&g_release); }

}  // namespace

extern "C" {

int splinit_(int* n, double* x, double* y, int* lowerType, double* lowerSlope, int* upperType, double* upperSlope,
             int* lowerExtrapolation, int* upperExtrapolation)
{
    const int count = *n;
    if (count < 3) {
        FPrintMessage(stderr, "\n\nFor cubic splines there must be at least 3 data points.\n\n");
        return -1;
    }
    int increasing = 0, offending = 0;
    if (!CheckMonotonic(x, count, &increasing, &offending)) {
        FPrintMessage(stderr,
                      "\n\nFor cubic splines the x-values must be strictly monotonic (see items %d and %d which "
                      "values are %g and %g).\n\n",
                      offending + 1, offending + 2, x[offending], x[offending + 1]);
        return -1;
    }
    // Type 4, a second derivative constant over the end interval, is the N-dimensional cubic
    // spline's code 4, so that a table gives one curve whichever of the two is built from it.
    if (*lowerType < 1 || *lowerType > 4) {
        FPrintMessage(stderr,
                      "\n\nFor cubic splines the left-hand data out of range indicator must be 1, 2, 3 or 4.\n\n");
        return -1;
    }
    const bool cyclic = *lowerType == 3;
    if (cyclic) {
        if (y[0] != y[count - 1]) {
            FPrintMessage(stderr, "\n\nFor cyclic cubic splines the first and last y-values must be the same.\n\n");
            return -1;
        }
    } else if (*upperType != 1 && *upperType != 2 && *upperType != 4) {
        FPrintMessage(stderr,
                      "\n\nFor cubic splines the right-hand data is inconsistent with the left-hand indicator.\n\n");
        return -1;
    }
    // A constant second derivative continued linearly would break the curve at the end: refused
    // as the N-dimensional spline refuses it.
    if (!cyclic && ((*lowerType == 4 && *lowerExtrapolation == 1) || (*upperType == 4 && *upperExtrapolation == 1))) {
        FPrintMessage(stderr,
                      "\n\nBoundary condition 'constant y\"' is not compatible with 'linear extrapolation' mode.\n\n");
        return -1;
    }

    auto& table = Table();
    CubicSpline s;
    std::vector<double> sub, diag, super, rhs;
    try {
        s.x.resize(static_cast<size_t>(count));
        s.y.resize(static_cast<size_t>(count));
        s.curvatures.assign(static_cast<size_t>(count), 0.0);
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateSplineSpace");
    }
    for (int i = 0; i < count; ++i) {
        const int from = increasing ? i : count - 1 - i;
        s.x[i] = x[from];
        s.y[i] = y[from];
    }
    s.count = count;
    s.cyclic = cyclic ? 1 : 0;
    s.lowerExtrapolation = *lowerExtrapolation;
    s.upperExtrapolation = *upperExtrapolation;
    try {
        sub.assign(static_cast<size_t>(count), 0.0);
        diag.assign(static_cast<size_t>(count), 0.0);
        super.assign(static_cast<size_t>(count), 0.0);
        rhs.assign(static_cast<size_t>(count), 0.0);
    } catch (const std::bad_alloc&) {
        FatalAllocError("splinit_");
    }
    const std::vector<double>& X = s.x;
    const std::vector<double>& Y = s.y;
    auto h = [&](int i) { return X[i + 1] - X[i]; };
    auto delta = [&](int i) { return (Y[i + 1] - Y[i]) / h(i); };
    for (int i = 1; i <= count - 2; ++i) {
        sub[i] = h(i - 1);
        diag[i] = 2.0 * (h(i - 1) + h(i));
        super[i] = h(i);
        rhs[i] = 6.0 * (delta(i) - delta(i - 1));
    }
    const int last = count - 1;
    int status = 0;
    if (!cyclic) {
        if (*lowerType == 1) {
            diag[0] = 1.0;
            super[0] = 0.0;
            rhs[0] = 0.0;
        } else if (*lowerType == 4) {
            diag[0] = 1.0;  // M0 = M1
            super[0] = -1.0;
            rhs[0] = 0.0;
        } else {
            diag[0] = 2.0 * h(0);
            super[0] = h(0);
            rhs[0] = 6.0 * (delta(0) - *lowerSlope);
        }
        if (*upperType == 1) {
            diag[last] = 1.0;
            sub[last] = 0.0;
            rhs[last] = 0.0;
        } else if (*upperType == 4) {
            diag[last] = 1.0;  // M[last] = M[last - 1]
            sub[last] = -1.0;
            rhs[last] = 0.0;
        } else {
            sub[last] = h(last - 1);
            diag[last] = 2.0 * h(last - 1);
            rhs[last] = 6.0 * (*upperSlope - delta(last - 1));
        }
        status = thomas(&count, sub.data(), diag.data(), super.data(), rhs.data(), s.curvatures.data());
    } else {
        const double ends = 2.0 * (h(last - 1) + h(0));
        diag[0] = diag[last] = ends;
        super[0] = h(0);
        sub[last] = h(last - 1);
        rhs[0] = rhs[last] = 6.0 * (delta(0) - delta(last - 1));
        // starting estimates of the two wrap-around coupling terms
        sub[0] = 6.0 * h(last - 1) * (delta(last - 1) - delta(last - 2)) / (X[last] - X[last - 2]);
        super[last] = 6.0 * h(0) * (delta(1) - delta(0)) / (X[2] - X[0]);
        status = modthomas(&count, sub.data(), diag.data(), super.data(), rhs.data(), s.curvatures.data());
    }
    (void)status;  // strictly increasing abscissae keep every pivot of these systems positive
    try {
        s.segments.resize(static_cast<size_t>(count - 1));
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateSplineSpace");
    }
    for (int i = 0; i + 1 < count; ++i) {
        const double width = X[i + 1] - X[i];
        s.segments[static_cast<size_t>(i)] = {
            X[i], X[i + 1], Y[i], Y[i + 1], s.curvatures[i], s.curvatures[i + 1], 1.0 / width, width * width / 6.0};
    }

    try {
        Register();
        table.push_back(std::move(s));
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateSplineSpace");
    }
    return static_cast<int>(table.size()) - 1;
}

double getspl(int* handle, double* x) { return Evaluate(Checked("getspl", *handle), *x, false); }

double getspd(int* handle, double* x) { return Evaluate(Checked("getspd", *handle), *x, true); }

double getsp2(int* handle, double* x, int* heldInterval)
{
    const CubicSpline& s = Checked("getsp2", *handle);
    if (s.cyclic) {
        FPrintMessage(stderr, "\n\nCall to getsp2 for cyclic data.\n");
        FPrintMessage(stderr, "This is not supported.\n");
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    const int n = s.count;
    int i = FindInterval(x, s.x.data(), &n);
    const int mode = GetDisconMode();
    if (mode == 0) {
        *heldInterval = i;
    } else if (*heldInterval < -1 || *heldInterval > n - 1) {
        // nothing held yet (or a stray value): the interval found becomes the branch
        *heldInterval = i;
    } else {
        if (mode == 2 && i != *heldInterval) {
            const int changed = 1;
            FlagDiscon(&changed);
        }
        i = *heldInterval;
    }
    if (i < 0) {
        if (s.lowerExtrapolation == 1) return 0.0;
        i = 0;
    } else if (i >= n - 1) {
        if (s.upperExtrapolation == 1) return 0.0;
        i = n - 2;
    }
    return Curvature(s, i, *x);
}

void freespl(int* handle)
{
    auto& table = Table();
    const int k = *handle;
    if (k < 0 || k >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "\n\nWarning.\n\nCall to freespl with invalid index %d\n", k);
        FPrintMessage(stderr, "No cubic spline with this index has been created.\n");
        FPrintMessage(stderr, "Non-fatal error.\n\n");
        return;
    }
    CubicSpline& s = table[static_cast<size_t>(k)];
    if (s.freed) {
        FPrintMessage(stderr, "\n\nWarning.\n\nCall to freespl with index %d\n", k);
        FPrintMessage(stderr, "This cubic spline has already been freed.\n");
        FPrintMessage(stderr, "Non-fatal error.\n\n");
    } else {
        s = CubicSpline{};
        s.freed = 1;
    }
    if (k == static_cast<int>(table.size()) - 1) table.pop_back();
}

void FreeAllCubicSplines(int, int)
{
    auto& table = Table();
    table.clear();
    table.shrink_to_fit();
}

int GetCubicSplineCount(void) { return static_cast<int>(Table().size()); }

}  // extern "C"
