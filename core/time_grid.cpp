// Print times on a grid origin + k interval.
#include "core/time_grid.h"

#include <cmath>

namespace zyr::runtime {

double NextPrintTimeOnGrid(double* origin, double interval, double current)
{
    const double k = std::nearbyint((current - *origin) / interval);
    if (std::isfinite(k) && std::fabs(*origin + k * interval - current) <= 1e-3 * interval)
        return *origin + (k + 1.0) * interval;
    *origin = current;
    return current + interval;
}

}  // namespace zyr::runtime
