// One-axis cubic splines y = f(x) by handle: natural, clamped or cyclic ends, linear or cubic
// extrapolation at each end. The spline is kept as the curvatures M_i at the points.
//
// Handles index a process-wide table that grows by one record per creation; a freed record
// stays in place (its handle is not reused) unless it is the highest, which shrinks the table.
// The table is emptied at the end of the run through the at-end registry.
#pragma once

extern "C" {

// The new spline's handle (>= 0), or -1 after a message.
int splinit_(int* n, double* x, double* y, int* lowerType, double* lowerSlope, int* upperType, double* upperSlope,
             int* lowerExtrapolation, int* upperExtrapolation);
double getspl(int* handle, double* x);
double getspd(int* handle, double* x);
// Curvature at x under the discontinuity protocol: the interval is the caller's held branch.
double getsp2(int* handle, double* x, int* heldInterval);
void freespl(int* handle);
void FreeAllCubicSplines(int status, int unused);

// Number of records in the table (live and freed).
int GetCubicSplineCount(void);

}  // extern "C"
