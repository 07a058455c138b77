// Print times on a grid origin + k interval.
#include "core/time_grid.h"

#include <cmath>
#include <limits>

namespace zyr::runtime {

double NextPrintTimeOnGrid(double* origin, double interval, double current)
{
    // The nearest grid index k: origin 0, interval 0.1 and current 0.3 give k = 3, on the grid, so
    // the result is 4 × 0.1 = 0.4. A non-finite k restarts the grid at current.
    const double k = std::nearbyint((current - *origin) / interval);
    if (std::isfinite(k) && std::fabs(*origin + k * interval - current) <= 1e-3 * interval)
        return *origin + (k + 1.0) * interval;
    *origin = current;
    return current + interval;
}

double PrintTimeSlack(double printTime, double origin, double tout, double interval)
{
    const double eps = std::numeric_limits<double>::epsilon();
    if (!std::isfinite(printTime)) return 0.0;
    // Grows with the distance from the grid origin and with both times' size.
    const double slack =
        16.0 * eps * std::fabs(printTime - origin) + 4.0 * eps * (std::fabs(printTime) + std::fabs(tout));
    return std::fmin(slack, 1e-3 * interval);
}

}  // namespace zyr::runtime
