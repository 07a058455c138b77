// Piecewise-linear lookups in one- and two-axis tables with the interval held by the caller.
//
// A free evaluation (discontinuity mode 0) locates the interval and stores it; a locked one
// searches from the held interval, reports a change and evaluates on the held interval, so that
// its segment is extrapolated past the interval's ends.
#include "numerics/interpolation/linear_lookup.h"

#include "numerics/interpolation/interpolation_kernel.h"
#include "core/discontinuity.h"

namespace {

// The interval to evaluate on: found and stored when free, held (and a change reported) when
// locked. A held value outside -1 .. n-1 (nothing held yet) is replaced by the interval found.
// withKind: report through FlagDisconWithKind, marking a change "at the evaluation point" when x
// lies beyond the held interval by at most tolerance.
int LockedInterval(double x, const double* xs, int n, int* held, double tolerance)
{
    if (GetDisconMode() == 0 || *held < -1 || *held > n - 1) {
        *held = FindInterval(&x, xs, &n);
        return *held;
    }
    const int h = *held;
    int k = h;
    HuntInterval(&x, xs, &n, &k);
    if (k != h) {
        const double distance = k < h ? xs[h] - x : x - xs[h + 1];
        const int changed = 1;
        const int atPoint = distance <= tolerance ? 1 : 0;
        FlagDisconWithKind(&changed, &atPoint);
    }
    return h;
}

// The "at the evaluation point" tolerance: a fixed fraction of the table's value range, signed,
// so that a table whose last value is below its first reports every change as one to locate.
double PointTolerance(const double* ys, int n) { return (ys[n - 1] - ys[0]) / 1e8; }

double Segment(double x, const double* xs, const double* ys, int k)
{
    return ((xs[k + 1] - x) * ys[k] + (x - xs[k]) * ys[k + 1]) / (xs[k + 1] - xs[k]);
}

double Lookup(double x, const double* xs, const double* ys, int n, int* held, int extrapolate)
{
    if (n == 1) return ys[0];
    const int k = LockedInterval(x, xs, n, held, PointTolerance(ys, n));
    if (k < 0) return extrapolate == 1 ? Segment(x, xs, ys, 0) : ys[0];
    if (k >= n - 1) return extrapolate == 1 ? Segment(x, xs, ys, n - 2) : ys[n - 1];
    return Segment(x, xs, ys, k);
}

}  // namespace

extern "C" {

double lininterp1d(double* x, double* xs, double* ys, int* n, int* held, int* extrapolate)
{
    return Lookup(*x, xs, ys, *n, held, *extrapolate);
}

double linslope1d(double* x, double* xs, double* ys, int* n, int* held, int* extrapolate)
{
    const int count = *n;
    if (count == 1) return 0.0;
    int k = LockedInterval(*x, xs, count, held, PointTolerance(ys, count));
    if (k < 0) {
        if (*extrapolate != 1) return 0.0;
        k = 0;
    } else if (k >= count - 1) {
        if (*extrapolate != 1) return 0.0;
        k = count - 2;
    }
    return (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]);
}

double lininterp2d(double* x, double* y, int* nx, double* xs, int* ny, double* ys, double* z, int* heldX, int* heldY,
                   int* extrapolate)
{
    const int nX = *nx, nY = *ny;
    if (nX == 1) return Lookup(*y, ys, z, nY, heldY, *extrapolate);
    if (nY == 1) return Lookup(*x, xs, z, nX, heldX, *extrapolate);
    int e;
    const bool heldValid = *heldX >= -1 && *heldX <= nX - 1 && *heldY >= -1 && *heldY <= nY - 1;
    if (GetDisconMode() == 0 || !heldValid) {
        *heldX = FindInterval(x, xs, &nX);
        *heldY = FindInterval(y, ys, &nY);
        e = *heldY;
    } else {
        int kx = *heldX, ky = *heldY;
        HuntInterval(x, xs, &nX, &kx);
        HuntInterval(y, ys, &nY, &ky);
        const int changed = 1, atPoint = 0;
        if (kx != *heldX) FlagDisconWithKind(&changed, &atPoint);
        if (ky != *heldY) FlagDisconWithKind(&changed, &atPoint);
        e = *heldY;
    }
    const int extra = *extrapolate;
    auto row = [&](int j) { return Lookup(*x, xs, z + static_cast<long>(j) * nX, nX, heldX, extra); };
    auto blend = [&](int j) {
        const double r0 = row(j), r1 = row(j + 1);
        return ((ys[j + 1] - *y) * r0 + (*y - ys[j]) * r1) / (ys[j + 1] - ys[j]);
    };
    if (e < 0) return extra == 1 ? blend(0) : row(0);
    if (e >= nY - 1) return extra == 1 ? blend(nY - 2) : row(nY - 1);
    return blend(e);
}

}  // extern "C"
