// Multiple splines: z(x, y) as a family of 1-D splines z_j(x), one per level y_j, interpolated
// linearly in y; and multiple 3-D splines: w(x, y, z) as a family of multiple splines, one per
// level z_i, interpolated linearly in z. Both are addressed by integer handles in process-wide
// tables that are emptied at the end of the run. Out-of-range indicators per direction:
// 1 linear extrapolation, 2 the end member's value, 3 periodic (top indicator only).
// Members are linear splines (type 0) or cubic splines (type 1).
#pragma once

extern "C" {

// The new spline's handle (>= 0), or -1 after a message.
int CreateMultiSplineSpace(const int* ny, const int* counts, const double* x, const double* levels, const double* z,
                           const int* top, const int* bottom, const int* lowerCondition, const double* lowerSlope,
                           const int* upperCondition, const double* upperSlope, const int* left, const int* right,
                           const int* type);
double getmspl_(const int* handle, const double* x, const double* y, const int* discontinuitySwitch);
double getmspdx_(const int* handle, const double* x, const double* y, const int* discontinuitySwitch);
double getmspdy_(const int* handle, const double* x, const double* y, const int* discontinuitySwitch);
// 1 when freed, 0 after a message for a handle outside the table.
int msplfree_(const int* handle);
void FreeMultiSplines(int status, int unused);

// The new spline's handle (>= 0), or -1 after a message.
int CreateMultiSpline3dSpace(const int* nz, const int* unused, const int* counts, const int* membersPerLevel,
                             const double* x, const double* yLevels, const double* zLevels, const double* w,
                             const int* top, const int* bottom, const int* lowerCondition, const double* lowerSlope,
                             const int* upperCondition, const double* upperSlope, const int* left, const int* right,
                             const int* type);
double getm3dspl_(const int* handle, const double* x, const double* y, const double* z, const int* discontinuitySwitch);
double getm3dspdx_(const int* handle, const double* x, const double* y, const double* z,
                   const int* discontinuitySwitch);
double getm3dspdy_(const int* handle, const double* x, const double* y, const double* z,
                   const int* discontinuitySwitch);
double getmspdz_(const int* handle, const double* x, const double* y, const double* z, const int* discontinuitySwitch);
// 1 when freed, 0 after a message for a handle outside the table.
int m3dsplfree_(const int* handle);
void FreeMultiSplines3d(int status, int unused);

}  // extern "C"

namespace zyr::numerics {

// CreateMultiSpline3dSpace with the out-of-range indicators of z (zTop, zBottom) apart from those
// of y (top, bottom), which serve every level's multiple spline.
int CreateMultiSpline3dOfAxes(const int* nz, const int* counts, const int* membersPerLevel, const double* x,
                              const double* yLevels, const double* zLevels, const double* w, const int* top,
                              const int* bottom, const int* zTop, const int* zBottom, const int* lowerCondition,
                              const double* lowerSlope, const int* upperCondition, const double* upperSlope,
                              const int* left, const int* right, const int* type);

// Levels and member handles of a live multiple spline, for tests and diagnostics.
bool GetMultiSplineLevels(int handle, int* count, const double** levels, const int** members);

}  // namespace zyr::numerics
