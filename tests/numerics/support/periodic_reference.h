// Where a locked move on a periodic axis lies: the copy of the point, whole periods away, nearest
// to the held interval (the move took the shorter way around the period), and the held segment
// continued to it. Written from that definition, not from the evaluators' seam rules.
#pragma once

#include <cmath>
#include <limits>

namespace zyr::test {

struct NearestCopy {
    double position;  // p + m P nearest to [low, high]
    double margin;    // how much farther the next nearest copy is (0 for a tie)
};

inline NearestCopy NearestPeriodicCopy(double p, double low, double high, double period)
{
    const auto distance = [&](double q) { return q < low ? low - q : (q > high ? q - high : 0.0); };
    const double centre = 0.5 * (low + high);
    const double m0 = std::round((centre - p) / period);
    NearestCopy best{p + m0 * period, std::numeric_limits<double>::infinity()};
    double bestDistance = distance(best.position);
    for (int m = -2; m <= 2; ++m) {
        if (m == 0) continue;
        const double q = p + (m0 + m) * period;
        const double d = distance(q);
        if (d < bestDistance) {
            best.margin = bestDistance - d;
            bestDistance = d;
            best.position = q;
        } else {
            best.margin = std::fmin(best.margin, d - bestDistance);
        }
    }
    return best;
}

// The line through (low, a) and (high, b) at q.
inline double SegmentAt(double low, double high, double a, double b, double q)
{
    return a + (b - a) * (q - low) / (high - low);
}

}  // namespace zyr::test
