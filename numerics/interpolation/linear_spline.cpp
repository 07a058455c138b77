// Linear splines: creation with removal of redundant points, held-interval evaluation, lazily
// built slope and integral tables, release and the end-of-run clean-up.
#include "numerics/interpolation/linear_spline.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/periodic_axis.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"

namespace {

using zyr::numerics::LocateInterval;

enum { kValue = 0, kSlope = 1, kIntegral = 2 };

struct LinearSpline {
    int n = 0;
    std::vector<double> x;
    std::vector<double> y;
    double period = 0.0;
    std::vector<double> slopes;        // n-1, built on first use
    std::vector<double> integrals;     // n, integral from 0 to x_i
    std::vector<double> invIntegrals;  // n-1, cumulative integrals of 1/y
    int lower = 1;
    int upper = 1;
    int held[3] = {-2, -2, -2};
    int freed = 0;
    int timeEvent = 0;
    int invChecked = 0;  // 1 when the ordinates were found usable for intinvbm
};

std::vector<LinearSpline>* g_splines = nullptr;

std::vector<LinearSpline>& Table() { return *g_splines; }
int Count() { return g_splines ? static_cast<int>(g_splines->size()) : 0; }

[[noreturn]] void Stop() { ExitSimulation(1); }

[[noreturn, gnu::noinline, gnu::cold]] void BadHandle(int h, bool freed)
{
    FPrintMessage(stderr, "\n\nCall to linear spline function with invalid index %d\n", h);
    FPrintMessage(stderr, freed ? "This linear spline has been freed.\n"
                                : "No linear spline with this index has been created.\n");
    FPrintMessage(stderr, "Terminating program.\n\n");
    Stop();
}

inline LinearSpline& CheckLinearSplineHandle(const int* handle)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) BadHandle(h, false);
    LinearSpline& s = Table()[static_cast<size_t>(h)];
    if (s.freed) BadHandle(h, true);
    return s;
}

// Interval of the found point with the end rules applied, without the protocol.
int FreeInterval(const LinearSpline& s, double* xe)
{
    if (s.lower == 3) *xe = WrapPeriodic(xe, s.x.data(), &s.n);
    int k = FindInterval(xe, s.x.data(), &s.n);
    if (s.upper == 1 && k == s.n - 1) k = s.n - 2;
    if (s.lower == 1 && k == -1) k = 0;
    return k;
}

int LinearSplineInterval(LinearSpline& s, double x, int sw, int* held, double* xeOut)
{
    const int n = s.n;
    double xe = x;
    if (s.lower == 3) xe = WrapPeriodic(&x, s.x.data(), &n);
    int k = LocateInterval(&xe, s.x.data(), &n, *held);
    if (s.upper == 1 && k == n - 1) k = n - 2;
    if (s.lower == 1 && k == -1) k = 0;
    if (sw == 1 && GetDisconMode() != DISCON_MODE_FREE && *held != -2) {
        if (k == *held) {
            *xeOut = xe;
            return k;
        }
        if (s.timeEvent && k >= 0 && xe >= s.x[static_cast<size_t>(k)]) {
            // the first knot crossed, however many knots the step passed
            ScheduleTimeDiscon(&s.x[static_cast<size_t>(zyr::numerics::FirstKnotCrossed(*held, k))]);
        } else {
            // Without time events, and also for a time-event spline that left its data below
            // the first knot, the change is an ordinary discontinuity.
            const int changed = 1;
            FlagDiscon(&changed);
        }
        const int h = *held;
        if (s.lower == 3) {
            const int last = n - 2;
            const double period = s.x[static_cast<size_t>(n - 1)] - s.x[0];
            if (const int crossing = zyr::numerics::PeriodEndCrossing(s.x.data(), n, h, k, xe)) {
                xe += crossing * period;
            } else if ((h == 0 && k != 1) || (h == last && k != n - 3)) {
                RequestStepReduction();
            }
        }
        *xeOut = xe;
        return h;
    }
    *held = k;
    *xeOut = xe;
    return k;
}

// The value of segment k (extended linearly) or the end value outside the data.
inline double SegmentValue(const LinearSpline& s, int k, double xe)
{
    const int n = s.n;
    if (k <= -1) return s.y[0];
    if (k >= n - 1) return s.y[static_cast<size_t>(n - 1)];
    const double yk = s.y[static_cast<size_t>(k)], yk1 = s.y[static_cast<size_t>(k) + 1];
    if (yk == yk1) return yk;
    const double xk = s.x[static_cast<size_t>(k)], xk1 = s.x[static_cast<size_t>(k) + 1];
    return (yk1 * (xe - xk) + (xk1 - xe) * yk) / (xk1 - xk);
}

template <typename F>
void Allocate(const char* site, F&& f)
{
    try {
        f();
    } catch (const std::bad_alloc&) {
        FatalAllocError(site);
    }
}

void ComputeSlopes(LinearSpline& s)
{
    if (!s.slopes.empty()) return;
    Allocate("ComputeSlopes", [&] { s.slopes.resize(static_cast<size_t>(s.n - 1)); });
    for (int i = 0; i + 1 < s.n; ++i)
        s.slopes[static_cast<size_t>(i)] = (s.y[static_cast<size_t>(i) + 1] - s.y[static_cast<size_t>(i)]) /
                                           (s.x[static_cast<size_t>(i) + 1] - s.x[static_cast<size_t>(i)]);
}

void ComputeIntegrals(LinearSpline& s)
{
    if (!s.integrals.empty()) return;
    const int n = s.n;
    Allocate("ComputeIntegrals", [&] { s.integrals.resize(static_cast<size_t>(n)); });
    double zero = 0.0;
    const int kz = FreeInterval(s, &zero);
    const double v0 = SegmentValue(s, kz, zero);
    const double origin = 0.0;
    const int b = FindInterval(&origin, s.x.data(), &n);
    auto trapezoid = [&](int i) {
        return (s.x[static_cast<size_t>(i) + 1] - s.x[static_cast<size_t>(i)]) *
               (s.y[static_cast<size_t>(i)] + s.y[static_cast<size_t>(i) + 1]) / 2.0;
    };
    double i0;
    if (s.lower == 3) {
        // Periodic data: 0 lies whole periods away from its wrapped point z, so the integral
        // from 0 to x_0 is minus the integral from x_0 to z and over those periods. A trapezoid
        // from 0 to data lying away from 0 gave an antiderivative that was not 0 at 0.
        double inData = 0.0;
        for (int i = 0; i < kz; ++i) inData += trapezoid(i);
        if (kz >= 0 && kz < n - 1)
            inData += (v0 + s.y[static_cast<size_t>(kz)]) / 2.0 * (zero - s.x[static_cast<size_t>(kz)]);
        double period = 0.0;
        for (int i = 0; i + 1 < n; ++i) period += trapezoid(i);
        const double periods = std::nearbyint((0.0 - zero) / (s.x[static_cast<size_t>(n - 1)] - s.x[0]));
        i0 = -(inData + periods * period);
    } else if (b >= 1) {
        double sum = 0.0;
        for (int i = 0; i < b; ++i) sum += trapezoid(i);
        i0 = -sum + (v0 + s.y[static_cast<size_t>(b)]) * s.x[static_cast<size_t>(b)] / 2.0;
    } else {
        i0 = (v0 + s.y[0]) * s.x[0] / 2.0;
    }
    s.integrals[0] = i0;
    for (int i = 0; i + 1 < n; ++i)
        s.integrals[static_cast<size_t>(i) + 1] = s.integrals[static_cast<size_t>(i)] + trapezoid(i);
}

double LinearSplineValue(LinearSpline& s, double x, int sw, int* held)
{
    if (s.n == 1) return s.y[0];
    double xe;
    const int k = LinearSplineInterval(s, x, sw, held, &xe);
    return SegmentValue(s, k, xe);
}

double LinearSplineSlope(LinearSpline& s, double x, int sw, int* held)
{
    if (s.n == 1) return 0.0;
    ComputeSlopes(s);
    double xe;
    const int k = LinearSplineInterval(s, x, sw, held, &xe);
    if (k < 0 || k > s.n - 2) return 0.0;
    return s.slopes[static_cast<size_t>(k)];
}

double LinearSplineIntegral(LinearSpline& s, double x, int sw, int* held)
{
    // A single point is a constant: its integral runs from 0 like that of any other table.
    if (s.n == 1) return x * s.y[0];
    ComputeIntegrals(s);
    double xe;
    const int k = LinearSplineInterval(s, x, sw, held, &xe);
    const int n = s.n;
    double F;
    if (k <= -1) {
        F = (xe - s.x[0]) * s.y[0] + s.integrals[0];
    } else if (k >= n - 1) {
        F = (xe - s.x[static_cast<size_t>(n - 1)]) * s.y[static_cast<size_t>(n - 1)] +
            s.integrals[static_cast<size_t>(n - 1)];
    } else {
        // The trapezoid from x_k to xe with the spline's own value at xe, found without the
        // protocol: while branches are locked and xe has left the held interval k, its far side
        // is the value where xe lies, not the extension of segment k.
        double free = xe;
        const int kf = FreeInterval(s, &free);
        F = s.integrals[static_cast<size_t>(k)] +
            (SegmentValue(s, kf, free) + s.y[static_cast<size_t>(k)]) / 2.0 * (xe - s.x[static_cast<size_t>(k)]);
    }
    if (s.lower == 3) {
        // x and the wrapped xe differ by whole periods; each adds the integral over one period.
        const double P = s.x[static_cast<size_t>(n - 1)] - s.x[0];
        const double periods = std::nearbyint((x - xe) / P);
        F += periods * (s.integrals[static_cast<size_t>(n - 1)] - s.integrals[0]);
    }
    return F;
}

}  // namespace

namespace zyr::numerics {

bool GetLinearSplineView(int handle, LinearSplineView* view)
{
    if (handle < 0 || handle >= Count() || Table()[static_cast<size_t>(handle)].freed) return false;
    const LinearSpline& s = Table()[static_cast<size_t>(handle)];
    *view = {s.n, s.x.data(), s.y.data(), {s.held[0], s.held[1], s.held[2]}};
    return true;
}

int LinearSplineCount() { return Count(); }

}  // namespace zyr::numerics

extern "C" {

int CreateLinearSplineSpace(const int* np, const double* x, const double* y, const int* lowerp, const int* upperp)
{
    const int n = *np;
    const int lower = *lowerp;
    const int upper = *upperp;
    if (n < 1) {
        FPrintMessage(stderr, "\n\nFor linear splines there must be");
        FPrintMessage(stderr, " at least 1 data points.\n\n");
        return -1;
    }
    int increasing = 1;
    if (n >= 2) {
        int offending = 0;
        if (!CheckMonotonic(x, n, &increasing, &offending)) {
            FPrintMessage(stderr, "\n\nFor linear splines the x-values");
            FPrintMessage(stderr, " must be strictly monotonic (see items %d and %d which values are %g and %g).\n\n",
                          offending + 1, offending + 2, x[offending], x[offending + 1]);
            return -1;
        }
        if (lower < 1 || lower > 3) {
            FPrintMessage(stderr, "\n\nFor linear splines the left-hand data out of range");
            FPrintMessage(stderr, " indicator must be 1, 2 or 3.\n\n");
            return -1;
        }
        if (upper < 1 || upper > 3) {
            FPrintMessage(stderr, "\n\nFor linear splines the right-hand data out of range");
            FPrintMessage(stderr, " indicator must be 1, 2 or 3.\n\n");
            return -1;
        }
        if (lower == 3 && !(y[0] == y[n - 1])) {
            FPrintMessage(stderr, "\n\nFor cyclic linear splines the first and ");
            FPrintMessage(stderr, "last y-values must be the same.\n\n");
            FPrintMessage(stderr, "Terminating program\n");
            return -1;
        }
    }
    LinearSpline s;
    Allocate("CreateLinearSplineSpace", [&] {
        s.x.reserve(static_cast<size_t>(n));
        s.y.reserve(static_cast<size_t>(n));
    });
    // Points in increasing order; interior points flat with both neighbours are dropped.
    auto at = [&](int i) { return increasing ? i : n - 1 - i; };
    for (int i = 0; i < n; ++i) {
        const int p = at(i);
        if (i > 0 && i < n - 1 && y[at(i - 1)] == y[p] && y[at(i + 1)] == y[p]) continue;
        s.x.push_back(x[p]);
        s.y.push_back(y[p]);
    }
    // Interior points where the two adjacent segments have exactly equal slopes are dropped.
    if (s.x.size() > 2) {
        std::vector<double> kx{s.x[0]}, ky{s.y[0]};
        for (size_t i = 1; i + 1 < s.x.size(); ++i) {
            const double left = (s.y[i] - s.y[i - 1]) / (s.x[i] - s.x[i - 1]);
            const double right = (s.y[i + 1] - s.y[i]) / (s.x[i + 1] - s.x[i]);
            if (left == right) continue;
            kx.push_back(s.x[i]);
            ky.push_back(s.y[i]);
        }
        kx.push_back(s.x.back());
        ky.push_back(s.y.back());
        s.x.swap(kx);
        s.y.swap(ky);
    }
    s.n = static_cast<int>(s.x.size());
    s.lower = lower;
    s.upper = upper;
    if (n >= 2) s.period = std::fabs(x[n - 1] - x[0]);
    int handle = 0;
    Allocate("CreateLinearSplineSpace", [&] {
        if (!g_splines) g_splines = new std::vector<LinearSpline>();
        // Every system that makes a spline holds the table's release: freed with the first
        // system's end, the table would lose the splines of another instance still running.
        static SharedAtEnd release{FreeLinearSplines, 0};
        InstallSharedAtEnd(&release);
        g_splines->push_back(std::move(s));
        handle = static_cast<int>(g_splines->size()) - 1;
    });
    return handle;
}

double getlspl_(const int* handle, const double* x, const int* sw)
{
    LinearSpline& s = CheckLinearSplineHandle(handle);
    // x still inside the held interval of a spline that does not wrap: the protocol has nothing
    // to do, whatever the mode and switch, and the held interval stays.
    const int k = s.held[kValue];
    if (s.lower != 3 && k >= 0 && k <= s.n - 2 && s.x[static_cast<size_t>(k)] <= *x &&
        *x < s.x[static_cast<size_t>(k) + 1])
        return SegmentValue(s, k, *x);
    return LinearSplineValue(s, *x, *sw, &s.held[kValue]);
}

double getlspd_(const int* handle, const double* x, const int* sw)
{
    LinearSpline& s = CheckLinearSplineHandle(handle);
    return LinearSplineSlope(s, *x, *sw, &s.held[kSlope]);
}

double getlspi_(const int* handle, const double* x, const int* sw)
{
    LinearSpline& s = CheckLinearSplineHandle(handle);
    return LinearSplineIntegral(s, *x, *sw, &s.held[kIntegral]);
}

double getlsplh_(const int* handle, const double* x, const int* sw, int* held)
{
    return LinearSplineValue(CheckLinearSplineHandle(handle), *x, *sw, held);
}

double getlspdh_(const int* handle, const double* x, const int* sw, int* held)
{
    return LinearSplineSlope(CheckLinearSplineHandle(handle), *x, *sw, held);
}

double getlspih_(const int* handle, const double* x, const int* sw, int* held)
{
    return LinearSplineIntegral(CheckLinearSplineHandle(handle), *x, *sw, held);
}

double intinvbm(const int* handle, const double* xp)
{
    LinearSpline& s = CheckLinearSplineHandle(handle);
    const int n = s.n;
    if (n == 1) {
        FPrintMessage(stderr, "\n\nCall to intinvbm with invalid index %d\n", *handle);
        FPrintMessage(stderr, "This linear spline has only one data point.\n");
        FPrintMessage(stderr, "The function intinvbm does not support linear splines\n");
        FPrintMessage(stderr, "with 1 data point.\n");
        FPrintMessage(stderr, "Terminating program.\n\n");
        Stop();
    }
    if (!s.invChecked) {
        // 1/y has an integral only while y keeps one sign and never reaches 0.
        const bool positive = s.y[0] > 0.0;
        for (int i = 0; i < n; ++i) {
            const double v = s.y[static_cast<size_t>(i)];
            if (!(positive ? v > 0.0 : v < 0.0)) {
                FPrintMessage(stderr, "\n\nCall to intinvbm with index %d\n", *handle);
                FPrintMessage(stderr,
                              "The ordinates of this linear spline are zero or change sign (item %d, value %g):\n",
                              i + 1, v);
                FPrintMessage(stderr, "the integral of 1/y does not exist.\n");
                FPrintMessage(stderr, "Terminating program.\n\n");
                Stop();
            }
        }
        s.invChecked = 1;
    }
    if (s.invIntegrals.empty()) {
        ComputeSlopes(s);
        Allocate("ComputeBMIntegrals", [&] { s.invIntegrals.resize(static_cast<size_t>(n - 1)); });
        double sum = 0.0;
        for (int i = 0; i + 1 < n; ++i) {
            const size_t ii = static_cast<size_t>(i);
            const double si = s.slopes[ii];
            // log(y1 / y0) = log1p((y1 - y0) / y0): the quotient of two nearly equal ordinates
            // rounds to 1 and its logarithm to 0, which lost the whole interval's integral.
            const double e = si != 0.0 ? std::log1p((s.y[ii + 1] - s.y[ii]) / s.y[ii]) / si
                                       : (s.x[ii + 1] - s.x[ii]) / s.y[ii];
            sum += e;
            s.invIntegrals[static_cast<size_t>(i)] = sum;
        }
    }
    const double x = *xp;
    const int k = FindInterval(&x, s.x.data(), &n);
    if (k == -1) return (x - s.x[0]) / s.y[0];
    if (k == n - 1)
        return (x - s.x[static_cast<size_t>(n - 1)]) / s.y[static_cast<size_t>(n - 1)] +
               s.invIntegrals[static_cast<size_t>(n - 2)];
    const size_t kk = static_cast<size_t>(k);
    const double sk = s.slopes[kk];
    double r;
    if (sk != 0.0) {
        // log(y(x) / y_k) as log1p of the relative rise, exact on a nearly flat segment
        r = std::log1p(sk * (x - s.x[kk]) / s.y[kk]) / sk;
    } else {
        r = (x - s.x[kk]) / s.y[kk];
    }
    if (k > 0) r += s.invIntegrals[kk - 1];
    return r;
}

void freelsp(const int* handle)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) {
        FPrintMessage(stderr, "\n\nWarning.\n\nCall to freelsp with invalid index %d\n", h);
        FPrintMessage(stderr, "No linear spline with this index has been created.\n");
        FPrintMessage(stderr, "Non-fatal error.\n\n");
        return;
    }
    LinearSpline& s = Table()[static_cast<size_t>(h)];
    if (s.freed) {
        FPrintMessage(stderr, "\n\nWarning.\n\nCall to freelsp with index %d\n", h);
        FPrintMessage(stderr, "This linear spline has already been freed.\n");
        FPrintMessage(stderr, "Non-fatal error.\n\n");
    } else {
        s = LinearSpline();
        s.freed = 1;
    }
    if (Count() == h + 1) {
        g_splines->pop_back();
        if (g_splines->empty()) {
            delete g_splines;
            g_splines = nullptr;
        }
    }
}

void setlsptimeevent_(const int* handle, const int* flag)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) return;
    LinearSpline& s = Table()[static_cast<size_t>(h)];
    if (s.freed) return;
    if (*flag == 0 || (s.lower != 3 && s.upper != 3)) s.timeEvent = *flag;
}

void FreeLinearSplines(int, int)
{
    delete g_splines;
    g_splines = nullptr;
}

}  // extern "C"
