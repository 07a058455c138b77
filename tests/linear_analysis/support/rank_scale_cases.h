// 2 x 2 matrices whose entries lie far from 1 in magnitude, with their ranks by inspection
// (diagonal, or two equal rows): the rank by elimination must not depend on whether a column's
// sum of squares overflows (above 1e154) or flushes to zero (below 1e-154).
#pragma once

#include <vector>

namespace zyr::test {

struct RankScaleCase {
    const char* name;
    std::vector<double> rows;  // 2 x 2, by rows
    int rank;
};

inline const std::vector<RankScaleCase>& RankScaleCases()
{
    static const std::vector<RankScaleCase> cases = {
        {"diag(1e200, 1)", {1e200, 0.0, 0.0, 1.0}, 2},
        {"diag(1e300, 1e300)", {1e300, 0.0, 0.0, 1e300}, 2},
        {"diag(1e-200, 1)", {1e-200, 0.0, 0.0, 1.0}, 2},
        {"equal rows of 1e200", {1e200, 2e200, 1e200, 2e200}, 1},
        {"column 1e200 beside a zero column", {1e200, 0.0, 3e199, 0.0}, 1},
    };
    return cases;
}

}  // namespace zyr::test
