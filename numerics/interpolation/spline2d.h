// 2-D linear splines: z(x1, x2) interpolated bilinearly on a rectilinear grid, with a rule per
// side outside the grid (1 linear extrapolation, 2 constant, 3 periodic, the lower indicator of
// an axis deciding periodicity). Addressed by integer handles in a process-wide table that is
// emptied at the end of the run.
#pragma once

extern "C" {

// z holds z(x1_i, x2_j) at i + nx * j (x1 varying fastest).
// The new spline's handle (>= 0), or -1 after a message.
int CreateLinearSplineSpace2d(const int* nx, const int* ny, const double* x1, const double* x2, const double* z,
                              const int* x1Lower, const int* x1Upper, const int* x2Lower, const int* x2Upper);
double getlspl2_(const int* handle, const double* x1, const double* x2, const int* discontinuitySwitch);
double getlspdx_(const int* handle, const double* x1, const double* x2, const int* discontinuitySwitch);
double getlsp2d_(const int* handle, const double* x1, const double* x2, const int* discontinuitySwitch);
void setlspl2point_(const int* handle, int i, int j, double value);
void ComputeSlopes2d(const int* handle, int direction);
void FreeLinearSplines2d(int status, int unused);

}  // extern "C"

namespace zyr::numerics {

// The stored grid of a 2-D linear spline (axes increasing), for tests and diagnostics.
bool GetLinearSpline2dGrid(int handle, int* nx, int* ny, const double** x1, const double** x2);
double GetLinearSpline2dValue(int handle, int i, int j);
// The slope table of one direction after ComputeSlopes2d: entry (i, j), or NaN when absent.
double GetLinearSpline2dSlope(int handle, int direction, int i, int j);

}  // namespace zyr::numerics
