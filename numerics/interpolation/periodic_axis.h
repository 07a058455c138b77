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

// Whether a locked move from the held interval to the interval found at the wrapped abscissa xe
// crosses the period's end (first knot downward or last knot upward) rather than an interior
// knot; n knots, so the last interval is n - 2. With three knots the two intervals meet at the
// middle knot as well as at the period's end: the move crosses whichever of the two is nearer
// to xe. Taking every such move for a crossing of the end evaluated the held segment a whole
// period away.
inline bool CrossesPeriodEnd(const double* knots, int n, int held, int found, double xe)
{
    const int last = n - 2;
    if (held == 0 && found == last && last > 0)
        return last > 1 || knots[n - 1] - xe < xe - knots[1];
    if (held == last && found == 0 && last > 0)
        return last > 1 || xe - knots[0] < knots[1] - xe;
    return false;
}

// Whole periods between x and x0, truncated toward zero, when they fit in an int; the kernel's
// period counts are ints, so a farther abscissa is handled by the callers' fallback.
bool PeriodQuotient(double x, double x0, double period, int* q);

}  // namespace zyr::numerics
