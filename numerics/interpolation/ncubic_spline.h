// Coefficients of the N-cubic spline: one tensor-product cubic per grid cell, 4^N coefficients.
//
// The construction estimates at every grid point the first derivatives along each axis (by the
// spline's coefficient method) and all mixed derivatives of distinct axes (always by the C²
// spline, de Boor's construction), then turns the value and these derivatives at the 2^N
// corners of each cell into the cell's coefficients with a constant 4^N x 4^N sparse matrix
// M_N: the Kronecker product of N copies of the cubic Hermite basis, rows reordered into the
// data-vector order. Coefficient layout: see interpolation_kernel.h.
//
// Coefficient methods (slopes along a grid line): 1 C² cubic spline closed by the boundary
// conditions, 2 Akima, 3 harmonic mean of neighbouring secants, 4 shape-preserving weighted
// harmonic mean (Fritsch-Carlson with Brodlie's weights) with a three-point end formula.
// Boundary conditions per axis end: 1 zero second derivative, 2 given first derivative,
// 3 periodic (lower end decides), 4 constant second derivative over the end interval.
#pragma once

#include <cstddef>
#include <vector>

#include "numerics/linalg/sparse_matrix.h"

extern "C" {

// What the construction reads and fills of an N-dimensional spline record. The caller owns
// every array: derivative arrays hold one double per grid point; the index tables hold 2, 3
// and 4 ints per entry; coefficients[p] holds 4^N doubles for every grid point p that is the
// lower corner of a cell (index below n_d - 1 on every axis), other entries are not touched.
typedef struct NCubicSplineData {
    int method;                  // 1..4
    int dimension;               // N, 1..5
    const int* points;           // n_d per axis, each >= 2
    const double* const* axes;   // N strictly increasing arrays
    const double* values;        // table, first axis fastest
    const int* codes;            // boundary conditions, (lower, upper) per axis
    const int* strides;          // 1, n_0, n_0 n_1, ...
    double** firstDerivatives;   // N arrays
    double** secondDerivatives;  // C(N,2) arrays, pair order
    double** thirdDerivatives;   // C(N,3) arrays, triple order
    double** fourthDerivatives;  // C(N,4) arrays, quadruple order
    double* fifthDerivative;     // N = 5 only
    int* pairs;                  // (i, k), i < k, lexicographic
    int* triples;
    int* quadruples;
    double** coefficients;  // per grid point
    const double* givenSlopes;  // one axis only: the slope at every knot, in place of the method's; or null
} NCubicSplineData;

// Fills derivatives, index tables and cell coefficients. endSlopes holds (lower, upper) per
// axis, used where the condition is 2. Returns 0 on success; 1 after its message when N lies outside
// 1..5 or a tridiagonal system is singular (coefficients then unset).
int NCubicSpline(NCubicSplineData* spline, const double* endSlopes);

// Largest number of bytes that the coefficients of one N-cubic spline may take.
enum { NCUBIC_MEMORY_LIMIT_MB = 1024 };
// 1 when the coefficients of a table with these point counts stay within the limit; otherwise
// prints why on the error stream and returns 0. Creators call it before allocating.
int NCubicCheckSize(int dimension, const int* points);

// M_N, built at its first use from the Hermite rule and kept for the process (never freed).
// NULL, after the undetermined-dimension message, for N outside 1..5.
SparseMatrix* NCubicMatrix(int dimension);

// Slopes along one grid line: knots x, values y and slopes s with the table stride, n points.
// Returns 0 on success, 1 when the line's system is singular (or has fewer than 2 points).
int NCubicSlopesSpline(const double* x, const double* y, int stride, double* s, int n, int lower, int upper, double* w1,
                       double* w2, double* w3, double* w4);
void NCubicSlopesAkima(const double* x, const double* y, int stride, double* s, int n, int lower, int upper);
void NCubicSlopesHarmonic(const double* x, const double* y, int stride, double* s, int n, int lower, int upper);
void NCubicSlopesPchip(const double* x, const double* y, int stride, double* s, int n, int lower, int upper);

// Position of the quadruple (a, b, c, d), a < b < c < d, in the lexicographic list over N axes.
int NCubicQuadrupleIndex(int dimension, int a, int b, int c, int d);

}  // extern "C"

namespace zyr::numerics {

// An N-cubic table that owns its arrays: builds the coefficients of a table once and evaluates
// them. Used where a spline record is not needed (tests, benchmarks, internal tables).
class NCubicTable {
public:
    // Returns false (after the construction's message) when the table cannot be built.
    bool Build(int method, const std::vector<std::vector<double>>& axes, const std::vector<double>& values,
               const std::vector<int>& codes, const std::vector<double>& endSlopes);

    int dimension() const { return static_cast<int>(axes_.size()); }
    const std::vector<double>& axis(int d) const { return axes_[static_cast<size_t>(d)]; }
    // Coefficient block of the cell whose lower corner has these indices.
    const double* Cell(const int* lower) const;
    // Value (order 0), first derivative along axis a (1-based) or second derivative along a, b
    // at x, evaluating the cell polynomial of the cell that holds x (edge cells extended).
    double Evaluate(const double* x, int a = 0, int b = 0) const;

private:
    std::vector<std::vector<double>> axes_;
    std::vector<int> points_;
    std::vector<int> strides_;
    std::vector<double> coefficients_;  // 4^N per grid point
};

}  // namespace zyr::numerics
