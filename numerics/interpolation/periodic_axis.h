// The parts of periodic wrapping shared by the free wrap and the wrap with a locked period
// count: the axis of the knots with its cases that need no wrapping, and the whole periods
// between an abscissa and the first knot.
#pragma once

#include <cmath>
#include <limits>

namespace zyr::numerics {

struct PeriodicAxis {
    double x0;      // first knot
    double xl;      // last knot
    double period;  // xl - x0
};

// The axis of the knots for wrapping v. Returns false, with *wrapped the result of the wrap,
// when there is nothing to wrap: a NaN or infinite v gives NaN, and a period that is not a
// positive finite length (one knot, or equal end knots) gives x_0.
inline bool PeriodicAxisOf(double v, const double* knots, int n, PeriodicAxis* axis, double* wrapped)
{
    axis->x0 = knots[0];
    axis->xl = knots[n - 1];
    axis->period = axis->xl - axis->x0;
    if (!std::isfinite(v)) {
        *wrapped = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    if (!(axis->period > 0.0) || !std::isfinite(axis->period)) {
        *wrapped = axis->x0;
        return false;
    }
    return true;
}

// How a locked move from the held interval to the interval found at the wrapped abscissa xe
// went on a periodic axis of n knots (last interval n - 2): 0 when it crossed the interior knots
// between the two intervals, -1 when it went down through the period's start (the point lies a
// period below xe), +1 when it went up through the period's end (a period above xe). The move
// took the shorter way from the held interval to xe: straight, or around through the seam.
// Comparing the ways for a move between the end intervals of three knots only took every other
// such move for a crossing of the end, and evaluated the held segment a whole period away.
inline int PeriodEndCrossing(const double* knots, int n, int held, int found, double xe)
{
    const int last = n - 2;
    if (held == found || held < 0 || held > last || found < 0 || found > last) return 0;
    const double start = knots[0], end = knots[n - 1];
    const double low = knots[held], high = knots[held + 1];
    if (found > held) return (low - start) + (end - xe) < xe - high ? -1 : 0;
    return (end - high) + (xe - start) < low - xe ? 1 : 0;
}

// Whole periods between x and x0, truncated toward zero, when they fit in an int; the kernel's
// period counts are ints, so a farther abscissa is handled by the callers' fallback.
bool PeriodQuotient(double x, double x0, double period, int* q);

}  // namespace zyr::numerics
