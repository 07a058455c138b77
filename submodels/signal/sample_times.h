// Sample times of the sampled signal blocks: when one is due, and the one after it.
#pragma once

#include <cfloat>
#include <cmath>

namespace zyr::submodels {

// Whether time t has reached the sample time `due`, allowing the rounding of the two times: a
// host step built as start + n h can land a unit in the last place short of a sample time built
// from another period (a sample every 0.1 s under steps of 0.3 s: 15 * 0.1 is 1.5000000000000002,
// 5 * 0.3 is 1.5).
inline bool SampleDue(double t, double due)
{
    return t >= due - 4.0 * DBL_EPSILON * std::fmax(std::fabs(t), std::fabs(due));
}

// The sample time after `due` on the grid anchor + k period, built from the count k and not by
// adding the period to `due`: 0.1 added 15 times is 1.5000000000000002, past the host's step at
// 1.5, so the sample would come a step late. A due time off that grid (by more than a millionth
// of a period) keeps its own phase and gets the period added, as does a period that is not
// positive.
inline double NextSampleTime(double due, double anchor, double period)
{
    if (!(period > 0.0) || !std::isfinite(due) || !std::isfinite(anchor)) return due + period;
    const double k = std::nearbyint((due - anchor) / period);
    if (!(std::fabs(due - (anchor + k * period)) <= 1e-6 * period)) return due + period;
    return anchor + (k + 1.0) * period;
}

}  // namespace zyr::submodels
