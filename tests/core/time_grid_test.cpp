// The print-time grid origin + k interval shared by the run drivers and the integrators.
#include <gtest/gtest.h>

#include "core/time_grid.h"

namespace zyr::test {
namespace {

using zyr::runtime::NextPrintTimeOnGrid;

TEST(TimeGrid, PrintTimesAreBuiltFromTheOriginNotByAddition)
{
    // Thirty steps of 0.1 from 0 and from 1000: every multiple of 0.5 lands on the exact decimal,
    // which repeated addition misses (0.1 added fifteen times is 1.5000000000000002).
    for (double start : {0.0, 1000.0}) {
        SCOPED_TRACE(start);
        double origin = start, t = start;
        for (int k = 1; k <= 30; ++k) {
            t = NextPrintTimeOnGrid(&origin, 0.1, t);
            if (k % 5 == 0) {
                EXPECT_EQ(t, start + 0.5 * (k / 5)) << k;
            }
        }
        EXPECT_EQ(origin, start);
    }
}

TEST(TimeGrid, ATimeOffTheGridStartsAGridThere)
{
    // 0.35 lies half an interval off the grid from 0: the grid restarts there. A time within a
    // thousandth of the interval of a grid time (a rounded one) stays on the grid.
    double origin = 0.0;
    EXPECT_EQ(NextPrintTimeOnGrid(&origin, 0.1, 0.35), 0.35 + 0.1);
    EXPECT_EQ(origin, 0.35);
    origin = 0.0;
    EXPECT_EQ(NextPrintTimeOnGrid(&origin, 0.1, 1.5000000000000002), 1.6);
    EXPECT_EQ(origin, 0.0);
}

}  // namespace
}  // namespace zyr::test
