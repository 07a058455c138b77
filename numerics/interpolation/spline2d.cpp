// 2-D linear splines: creation with reversal of decreasing axes, bilinear evaluation with the
// side rules, derivatives by differences of values, point updates and slope tables.
#include "numerics/interpolation/spline2d.h"
#include "numerics/interpolation/periodic_axis.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"

namespace {

using zyr::numerics::ApplyHeldInterval;

struct LinearSpline2d {
    int nx = 0;
    int ny = 0;
    std::vector<double> x1;
    std::vector<double> x2;
    std::vector<std::vector<double>> columns;  // columns[i][j] = z(x1_i, x2_j)
    std::vector<std::vector<double>> slopes1;  // nx-1 arrays of ny slopes along x1
    std::vector<std::vector<double>> slopes2;  // nx arrays of ny-1 slopes along x2
    double period1 = 0.0;
    double period2 = 0.0;
    int x1Lower = 1, x1Upper = 1, x2Lower = 1, x2Upper = 1;
    int held[4] = {-2, -2, -2, -2};  // value: x1, x2; derivatives: x1, x2
    double Z(int i, int j) const { return columns[static_cast<size_t>(i)][static_cast<size_t>(j)]; }
    double X1(int i) const { return x1[static_cast<size_t>(i)]; }
    double X2(int j) const { return x2[static_cast<size_t>(j)]; }
};

std::vector<LinearSpline2d>* g_splines2d = nullptr;
int Count() { return g_splines2d ? static_cast<int>(g_splines2d->size()) : 0; }

LinearSpline2d& CheckHandle(const int* handle, const char* routine)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    return (*g_splines2d)[static_cast<size_t>(h)];
}

// Wrapped coordinates and the cell pair to evaluate in, with the held-pair protocol.
void Locate(LinearSpline2d& s, double x1, double x2, int sw, int* held, double* u, double* v, int* i, int* j)
{
    *u = x1;
    *v = x2;
    if (s.x1Lower == 3) *u = WrapPeriodic(&x1, s.x1.data(), &s.nx);
    if (s.x2Lower == 3) *v = WrapPeriodic(&x2, s.x2.data(), &s.ny);
    const int fi = FindInterval(u, s.x1.data(), &s.nx);
    const int fj = FindInterval(v, s.x2.data(), &s.ny);
    *i = fi;
    *j = fj;
    if (sw != 1) return;
    if (GetDisconMode() == DISCON_MODE_FREE || held[0] == -2) {
        held[0] = fi;
        held[1] = fj;
        return;
    }
    bool movedI = false, movedJ = false;
    *i = ApplyHeldInterval(fi, &held[0], sw, &movedI);
    *j = ApplyHeldInterval(fj, &held[1], sw, &movedJ);
    // Locked on a periodic axis: continue across the seam of the period when the move crossed
    // it rather than the interior knots between the two intervals.
    if (movedI && s.x1Lower == 3) *u += zyr::numerics::PeriodEndCrossing(s.x1.data(), s.nx, *i, fi, *u) * s.period1;
    if (movedJ && s.x2Lower == 3) *v += zyr::numerics::PeriodEndCrossing(s.x2.data(), s.ny, *j, fj, *v) * s.period2;
}

// The rule of an indicator outside the grid. Indicator 3 makes an axis periodic through its
// lower side only; as the upper indicator of an axis that does not wrap it holds the end value,
// as on a one-axis spline. Left as 3 it matched no rule outside both axes and gave 0, even at
// the corner knot, and derivatives beside that corner with it.
int OutsideRule(int indicator) { return indicator == 3 ? 2 : indicator; }

double Bilinear(const LinearSpline2d& s, int i, int j, double u, double v)
{
    const double tx = (u - s.X1(i)) / (s.X1(i + 1) - s.X1(i));
    const double ty = (v - s.X2(j)) / (s.X2(j + 1) - s.X2(j));
    return (1 - tx) * (1 - ty) * s.Z(i, j) + tx * (1 - ty) * s.Z(i + 1, j) + (1 - tx) * ty * s.Z(i, j + 1) +
           tx * ty * s.Z(i + 1, j + 1);
}

double Value(const LinearSpline2d& s, int i, int j, double u, double v)
{
    const int nx = s.nx, ny = s.ny;
    const bool inX = i >= 0 && i <= nx - 2;
    const bool inY = j >= 0 && j <= ny - 2;
    const int ci = i < 0 ? 0 : (i > nx - 2 ? nx - 2 : i);  // edge cell
    const int cj = j < 0 ? 0 : (j > ny - 2 ? ny - 2 : j);
    const int col = i < 0 ? 0 : nx - 1;  // edge column and row when outside
    const int row = j < 0 ? 0 : ny - 1;
    // Outside an axis any indicator but 1 holds the edge row or column (a periodic axis is
    // wrapped first, so only an upper indicator 3 of an axis that does not wrap gets here).
    const int indX = inX ? 0 : OutsideRule(i < 0 ? s.x1Lower : s.x1Upper);
    const int indY = inY ? 0 : OutsideRule(j < 0 ? s.x2Lower : s.x2Upper);
    if (inX && inY) return Bilinear(s, ci, cj, u, v);
    if (inX) {
        if (indY == 1) return Bilinear(s, ci, cj, u, v);
        return LinearInterp2(u, s.X1(ci), s.X1(ci + 1), s.Z(ci, row), s.Z(ci + 1, row));
    }
    if (inY) {
        if (indX == 1) return Bilinear(s, ci, cj, u, v);
        return LinearInterp2(v, s.X2(cj), s.X2(cj + 1), s.Z(col, cj), s.Z(col, cj + 1));
    }
    // Outside both axes only the pairs of indicators 1 and 2 have a rule; any other pair gives 0.
    if (indX == 1 && indY == 1) return Bilinear(s, ci, cj, u, v);
    if (indX == 1 && indY == 2) return LinearInterp2(u, s.X1(ci), s.X1(ci + 1), s.Z(ci, row), s.Z(ci + 1, row));
    if (indX == 2 && indY == 1) return LinearInterp2(v, s.X2(cj), s.X2(cj + 1), s.Z(col, cj), s.Z(col, cj + 1));
    if (indX == 2 && indY == 2) return s.Z(col, row);
    return 0.0;
}

}  // namespace

namespace zyr::numerics {

bool GetLinearSpline2dGrid(int handle, int* nx, int* ny, const double** x1, const double** x2)
{
    if (handle < 0 || handle >= Count()) return false;
    const LinearSpline2d& s = (*g_splines2d)[static_cast<size_t>(handle)];
    *nx = s.nx;
    *ny = s.ny;
    *x1 = s.x1.data();
    *x2 = s.x2.data();
    return true;
}

double GetLinearSpline2dValue(int handle, int i, int j) { return (*g_splines2d)[static_cast<size_t>(handle)].Z(i, j); }

double GetLinearSpline2dSlope(int handle, int direction, int i, int j)
{
    const LinearSpline2d& s = (*g_splines2d)[static_cast<size_t>(handle)];
    const auto& table = direction == 1 ? s.slopes1 : s.slopes2;
    if (static_cast<size_t>(i) >= table.size() || static_cast<size_t>(j) >= table[static_cast<size_t>(i)].size())
        return std::numeric_limits<double>::quiet_NaN();
    return table[static_cast<size_t>(i)][static_cast<size_t>(j)];
}

}  // namespace zyr::numerics

extern "C" {

int CreateLinearSplineSpace2d(const int* nxp, const int* nyp, const double* x1, const double* x2, const double* z,
                              const int* x1Lower, const int* x1Upper, const int* x2Lower, const int* x2Upper)
{
    const int nx = *nxp, ny = *nyp;
    if (nx < 2 || ny < 2) {
        FPrintMessage(stderr, "\n\nFor 2D linear splines there must be");
        FPrintMessage(stderr, " at least 2 data points in each direction.\n\n");
        return -1;
    }
    int inc1 = 0, inc2 = 0, off = 0;
    if (!CheckMonotonic(x1, nx, &inc1, &off)) {
        FPrintMessage(stderr, "\n\nFor 2D linear splines the x-values");
        FPrintMessage(stderr, " must be strictly monotonic (see items %d and %d which values are %g and %g).\n\n",
                      off + 1, off + 2, x1[off], x1[off + 1]);
        return -1;
    }
    if (!CheckMonotonic(x2, ny, &inc2, &off)) {
        FPrintMessage(stderr, "\n\nFor 2D linear splines the y-values");
        FPrintMessage(stderr, " must be strictly monotonic (see items %d and %d which values are %g and %g).\n\n",
                      off + 1, off + 2, x2[off], x2[off + 1]);
        return -1;
    }
    auto valid = [](int v) { return v >= 1 && v <= 3; };
    if (!valid(*x1Lower) || !valid(*x2Lower)) {
        FPrintMessage(stderr, "\n\nFor 2D linear splines the left-hand data");
        FPrintMessage(stderr, " out of range indicator must be 1 or 3.\n\n");
        return -1;
    }
    if (!valid(*x1Upper) || !valid(*x2Upper)) {
        FPrintMessage(stderr, "\n\nFor 2D linear splines the right-hand data");
        FPrintMessage(stderr, " out of range indicator must be 1 or 3.\n\n");
        return -1;
    }
    auto zin = [&](int i, int j) { return z[static_cast<long>(i) + static_cast<long>(nx) * j]; };
    if (*x1Lower == 3)
        for (int j = 0; j < ny; ++j)
            if (!(zin(0, j) == zin(nx - 1, j))) {
                FPrintMessage(stderr, "\n\nFor cyclic 2D linear splines, the first and");
                FPrintMessage(stderr, " the last x1 values must be the same\n");
                FPrintMessage(stderr, "Check the %d column of z values\n", j + 1);
                return -1;
            }
    if (*x2Lower == 3)
        for (int i = 0; i < nx; ++i)
            if (!(zin(i, 0) == zin(i, ny - 1))) {
                FPrintMessage(stderr, "\n\nFor cyclic 2D linear splines, the first and");
                FPrintMessage(stderr, " the last x2 values must be the same\n");
                FPrintMessage(stderr, "Check the %d row of z values\n", i + 1);
                return -1;
            }
    LinearSpline2d s;
    try {
        s.x1.resize(static_cast<size_t>(nx));
        s.x2.resize(static_cast<size_t>(ny));
        s.columns.assign(static_cast<size_t>(nx), std::vector<double>(static_cast<size_t>(ny)));
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateLinearSplineSpace2d");
    }
    // Axes stored increasing; the values follow a reversed axis.
    for (int i = 0; i < nx; ++i) {
        const int si = inc1 ? i : nx - 1 - i;
        s.x1[static_cast<size_t>(i)] = x1[si];
        for (int j = 0; j < ny; ++j) {
            const int sj = inc2 ? j : ny - 1 - j;
            s.columns[static_cast<size_t>(i)][static_cast<size_t>(j)] = zin(si, sj);
        }
    }
    for (int j = 0; j < ny; ++j) s.x2[static_cast<size_t>(j)] = x2[inc2 ? j : ny - 1 - j];
    s.nx = nx;
    s.ny = ny;
    s.period1 = std::fabs(x1[0] - x1[nx - 1]);
    s.period2 = std::fabs(x2[0] - x2[ny - 1]);
    s.x1Lower = *x1Lower;
    s.x1Upper = *x1Upper;
    s.x2Lower = *x2Lower;
    s.x2Upper = *x2Upper;
    int handle = -1;
    try {
        if (!g_splines2d) g_splines2d = new std::vector<LinearSpline2d>();
        // Every system that makes a spline holds the table's release: freed with the first
        // system's end, the table would lose the splines of another instance still running.
        static SharedAtEnd release{FreeLinearSplines2d, 0};
        InstallSharedAtEnd(&release);
        g_splines2d->push_back(std::move(s));
        handle = Count() - 1;
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateLinearSplineSpace2d");
    }
    return handle;
}

double getlspl2_(const int* handle, const double* x1, const double* x2, const int* sw)
{
    LinearSpline2d& s = CheckHandle(handle, "getlspl2_");
    double u, v;
    int i, j;
    Locate(s, *x1, *x2, *sw, &s.held[0], &u, &v, &i, &j);
    return Value(s, i, j, u, v);
}

double getlspdx_(const int* handle, const double* x1, const double* x2, const int* sw)
{
    LinearSpline2d& s = CheckHandle(handle, "getlspdx_");
    double u, v;
    int i, j;
    Locate(s, *x1, *x2, *sw, &s.held[2], &u, &v, &i, &j);
    if (i == s.nx - 1) {
        if (OutsideRule(s.x1Upper) == 2) return 0.0;
        i = s.nx - 2;
    } else if (i < 0) {
        if (OutsideRule(s.x1Lower) == 2) return 0.0;
        i = 0;
    }
    const int off = 0;
    const double a = s.X1(i), b = s.X1(i + 1);
    return (getlspl2_(handle, &b, &v, &off) - getlspl2_(handle, &a, &v, &off)) / (b - a);
}

double getlsp2d_(const int* handle, const double* x1, const double* x2, const int* sw)
{
    LinearSpline2d& s = CheckHandle(handle, "getlsp2d_");
    double u, v;
    int i, j;
    Locate(s, *x1, *x2, *sw, &s.held[2], &u, &v, &i, &j);
    if (j == s.ny - 1) {
        if (OutsideRule(s.x2Upper) == 2) return 0.0;
        j = s.ny - 2;
    } else if (j < 0) {
        if (OutsideRule(s.x2Lower) == 2) return 0.0;
        j = 0;
    }
    const int off = 0;
    const double a = s.X2(j), b = s.X2(j + 1);
    return (getlspl2_(handle, &u, &b, &off) - getlspl2_(handle, &u, &a, &off)) / (b - a);
}

void setlspl2point_(const int* handle, int i, int j, double value)
{
    LinearSpline2d& s = CheckHandle(handle, "setlspl2point_");
    // A point outside the grid would be written past the table's columns: the run stops instead.
    if (i < 0 || i >= s.nx || j < 0 || j >= s.ny) {
        FPrintMessage(stderr,
                      "\n\nCall to setlspl2point_ with the point (%d, %d) outside the %d x %d table of index %d\n", i,
                      j, s.nx, s.ny, *handle);
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    s.columns[static_cast<size_t>(i)][static_cast<size_t>(j)] = value;
}

void ComputeSlopes2d(const int* handle, int direction)
{
    LinearSpline2d& s = CheckHandle(handle, "ComputeSlopes2d");
    if (direction != 1 && direction != 2) {
        FPrintMessage(stderr, "\n\nFor 2D linear splines the derivation");
        FPrintMessage(stderr, " direction must be 1 or 2.\n\n");
        ExitSimulation(1);
    }
    try {
        if (direction == 1) {
            std::vector<std::vector<double>> t(static_cast<size_t>(s.nx - 1),
                                               std::vector<double>(static_cast<size_t>(s.ny)));
            for (int i = 0; i + 1 < s.nx; ++i)
                for (int j = 0; j < s.ny; ++j)
                    t[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                        (s.Z(i + 1, j) - s.Z(i, j)) / (s.X1(i + 1) - s.X1(i));
            s.slopes1.swap(t);
        } else {
            std::vector<std::vector<double>> t(static_cast<size_t>(s.nx),
                                               std::vector<double>(static_cast<size_t>(s.ny - 1)));
            for (int i = 0; i < s.nx; ++i)
                for (int j = 0; j + 1 < s.ny; ++j)
                    t[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                        (s.Z(i, j + 1) - s.Z(i, j)) / (s.X2(j + 1) - s.X2(j));
            s.slopes2.swap(t);
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("ComputeSlopes2d");
    }
}

void FreeLinearSplines2d(int, int)
{
    delete g_splines2d;
    g_splines2d = nullptr;
}

}  // extern "C"
