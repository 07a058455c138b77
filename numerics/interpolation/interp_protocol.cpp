// The parts of the interpolation kernel that follow the discontinuity protocol: periodic
// wrapping with locked period counts and the held-interval protocol of the spline objects.
#include <climits>
#include <cmath>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/periodic_axis.h"
#include "core/discontinuity.h"
#include "core/zyr_system.h"

namespace zyr::numerics {

int ApplyHeldInterval(int found, int* held, int discontinuitySwitch, bool* moved)
{
    if (moved) *moved = false;
    if (discontinuitySwitch != 1) return found;
    if (GetDisconMode() == DISCON_MODE_FREE || *held == -2) {
        *held = found;
        return found;
    }
    if (found != *held) {
        const int changed = 1;
        FlagDiscon(&changed);
        if (moved) *moved = true;
    }
    return *held;
}

}  // namespace zyr::numerics

extern "C" {

double WrapPeriodicLocked(const double* x, const double* knots, const int* n, int* count)
{
    const double v = *x;
    zyr::numerics::PeriodicAxis axis;
    double wrapped;
    if (!zyr::numerics::PeriodicAxisOf(v, knots, *n, &axis, &wrapped)) return wrapped;
    const auto [x0, xl, period] = axis;
    int c = 0;
    if (!zyr::numerics::PeriodQuotient(v, x0, period, &c)) {
        // More whole periods than a period count can hold: wrap without counting, and in a
        // locked mode report that the count in force no longer holds.
        if (GetDisconMode() != DISCON_MODE_FREE) {
            const int changed = 1;
            FlagDiscon(&changed);
        }
        return WrapPeriodic(x, knots, n);
    }
    double r = v - c * period;
    while (r < x0 && c > INT_MIN) {
        --c;
        r += period;
    }
    while (r >= xl && c < INT_MAX) {
        ++c;
        r = std::fmax(x0, r - period);
    }
    if (GetDisconMode() == DISCON_MODE_FREE) {
        *count = c;
    } else if (c != *count) {
        const int changed = 1;
        FlagDiscon(&changed);
        c = *count;
    }
    return v - period * c;
}

}  // extern "C"
