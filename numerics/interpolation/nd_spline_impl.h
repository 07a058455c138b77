// The N-dimensional spline record and its table, shared by the creation and evaluation files.
#pragma once

#include <vector>

#include "numerics/interpolation/nd_spline.h"

namespace zyr::numerics {

struct NdSpline {
    int handle = -1;
    int kind = ND_SPLINE_LINEAR;                  // 0 constant (stairs), 1 linear, 2 cubic
    int method = 1;                               // coefficient method of a cubic spline, 1..4
    int activeDimension = 0;                      // the first axes of the internal order take part
    int dimension = 0;                            // number of axes as created
    std::vector<int> points;                      // per internal axis
    std::vector<std::vector<double>> axes;        // strictly increasing
    std::vector<double> values;                   // first axis fastest
    std::vector<int> codes;                       // (lower, upper) per internal axis
    std::vector<int> order;                       // internal axis j takes the caller's coordinate order[j]
    std::vector<int> rank;                        // inverse of order
    int corners = 0;                              // 2^activeDimension
    std::vector<int> strides;                     // 1, P0, P0 P1, ...
    std::vector<int> blockStrides;                // 1, 4, 16, ...
    int discontinuity = 0;                        // 1: interval changes are locked and reported
    std::vector<int> held;                        // held intervals [0, a), held period counts [a, 2a); -2: none
    std::vector<int> timeAxes;                    // 1 marks an axis whose coordinate is the simulation time
    std::vector<int> sides;                       // -1 below, 0 inside, +1 above (splextrapol)
    std::vector<double> cornerValues;             // evaluation scratch, 2^dimension
    std::vector<double> result;                   // evaluation scratch; result[0] holds the last result
    std::vector<int> cells;                       // current interval per axis
    std::vector<double> point;                    // current coordinate per axis after folding and clamping
    std::vector<double> integrals;                // cumulative integrals of a one-axis constant or linear spline
    std::vector<double> callerAxis, callerValues;  // a one-axis table as created, when pruning dropped points of it
    std::vector<double> fifthDerivative;          // kept from the construction of a five-axis cubic spline
    std::vector<int> pairs, triples, quadruples;  // axis combinations of the mixed derivatives
    std::vector<double> coefficientData;          // 4^a coefficients per grid point (cubic)
    long blockSize = 0;                           // 4^a
    std::vector<int> extrapolationModes;          // (lower, upper) per internal axis: 1 linear, 2 cubic

    bool IsFree() const { return axes.empty() && values.empty(); }
    const double* Coefficients(long node) const { return coefficientData.data() + node * blockSize; }
};

std::vector<NdSpline>& NdSplineTable();

// spleval without the public wrapper's argument passing: the path of the string functions,
// which have validated their own object already. A bad or freed handle gets spleval's message.
// 1 when the value was written, 0 after a message.
int NdSplineValue(int handle, const double* x, double* value);

}  // namespace zyr::numerics
