// The interpolation kernel: the numerical pieces shared by every table and spline object.
//
// Interval search on increasing knots (bisection, or a hunt from the interval held since the
// previous call), periodic axes, the strict-monotonicity test of knot arrays, two-point linear
// interpolation, evaluation of the tensor-product cubic of one N-cubic cell with its first and
// second derivatives, corner gathering for N-dimensional tables, tridiagonal solvers and a
// binomial coefficient. The kernel keeps no state: held intervals and period counts live in
// ints owned by the caller.
//
// Interval index k of x on knots x_0 .. x_{n-1}: -1 below x_0, n-1 at or above x_{n-1}, else
// x_k <= x < x_{k+1}. N-cubic coefficient k = sum p_d 4^d multiplies prod t_d^{p_d}, with
// t_d = (x_d - x_{d,i_d}) / h_d the local coordinate in the cell; axis 0 is the lowest digit.
#pragma once

extern "C" {

int FindInterval(const double* x, const double* knots, const int* n);
// The same search for callers that hold the knots as an untyped pointer.
int FindIntervalUntyped(const double* x, const void* knots, const int* n);
// Returns 1 when the index changed or was clamped into -1 .. n-1, 0 when it stayed.
int HuntInterval(const double* x, const double* knots, const int* n, int* k);
// Keeps the held interval when x still lies in it, otherwise bisects.
int HuntOrFindInterval(const double* x, const double* knots, const int* n, int* k);

// Brings x into [x_0, x_{n-1}). A NaN or infinite x gives NaN; a period of zero length (one
// knot, or equal end knots) gives x_0.
double WrapPeriodic(const double* x, const double* knots, const int* n);
// Counts the whole periods removed; in the free discontinuity mode the count is stored in
// *count, in a locked mode a different count is reported (FlagDiscon) and the stored one used.
double WrapPeriodicLocked(const double* x, const double* knots, const int* n, int* count);

// 1 when the knots are strictly monotonic; *increasing is 1 for increasing knots; on failure
// *offending is the 0-based index i of the first pair (x_i, x_{i+1}) that breaks it.
int CheckMonotonic(const double* knots, int n, int* increasing, int* offending);

double LinearInterp2(double x, double x0, double x1, double y0, double y1);
double Slope2(double x0, double x1, double y0, double y1);

// Cell polynomial of n axes; stride = 4^(n-1) (the coefficient block stride of the last axis).
double NCubicValue(const double* t, const double* h, const double* w, int n, int stride);
// First derivative along axis a (1-based) in physical units; 0 when a > n.
double NCubicDerivative(const double* t, const double* h, const double* w, int n, int stride, int a);
// Second derivative along axes a and b (1-based, may be equal); 0 when an axis exceeds n.
double NCubicSecondDerivative(const double* t, const double* h, const double* w, int n, int stride, int a,
                              int b);

// Fills 2^(m+1) corner values: position j = sum b_r 2^r holds the corner whose end along
// axis order[r] is b_r.
void GatherCellCorners(int m, const int* order, const int* strides, const int* idx, int base,
                       const double* table, double* out);
// GatherCellCorners for the identity axis order, with offsets formed by Horner's rule over the
// point counts.
void GatherCellCornersCounts(int m, const int* counts, const int* idx, const double* table, double* out);
// Offsets and values of the corners c < nCorners: offset = base + sum of strides of the set bits.
void CellCornerOffsets(int nAxes, int nCorners, const int* strides, const int* idx, const double* table,
                       double* values, int* offsets);
// The same without the offsets (cells of up to 8 axes).
void CellCornerValues(int nAxes, int nCorners, const int* strides, const int* idx, const double* table,
                      double* values);

// Copies an N-d table (first axis fastest) reversing every axis whose flag is not 1.
void ReverseTableAxes(int d, const int* counts, const double* src, double* dst, const int* flags);
// 1 when the table repeats exactly between the first and last index of the axis.
int CheckPeriodicTable(int nAxes, int axis, const int* counts, const int* strides, const double* table);

// Solves a_i x_{i-1} + b_i x_i + c_i x_{i+1} = d_i without pivoting; b and d are overwritten.
// Returns 0, or the 1-based row whose pivot vanished; x is then all zero (no division by 0).
int thomas(const int* n, double* a, double* b, double* c, double* d, double* x);
// The periodic system of a periodic cubic spline, by 15 sweeps of thomas (see the .cpp).
// Returns 0, or the status of the failing thomas solve.
int modthomas(const int* n, const double* a, const double* b, const double* c, const double* d, double* x);

int Binomial(int n, int k);

}  // extern "C"

namespace zyr::numerics {

// The interval search of a spline evaluator: bisection while the current system's first-call
// flag is set, else a hunt starting from the held interval (which is not changed here).
int LocateInterval(const double* x, const double* knots, const int* n, int held);

// The held-interval protocol of the spline objects. With the discontinuity switch at 1: in the
// free mode the found interval becomes the held one; in a locked mode a held -2 takes the found
// one, and a found interval that differs from the held one is reported with FlagDiscon and
// replaced by the held one. Any other switch leaves the held interval alone. Returns the
// interval to evaluate in; *moved tells whether the found interval was replaced.
int ApplyHeldInterval(int found, int* held, int discontinuitySwitch, bool* moved = nullptr);

}  // namespace zyr::numerics
