// 1-D linear splines addressed by integer handles: value, slope, antiderivative from 0 and the
// integral of 1/y, with a rule per end outside the data (1 linear extrapolation, 2 end value,
// 3 periodic at the lower end; at the upper end 2 and 3 both hold the end value).
//
// Every evaluator follows the held-interval protocol with the discontinuity switch passed by
// the caller (only 1 enables it). The handle table is process-wide and is emptied at the end of
// the run through the at-end registry.
#pragma once

extern "C" {

// The new spline's handle (>= 0), or -1 after a message.
int CreateLinearSplineSpace(const int* n, const double* x, const double* y, const int* lower, const int* upper);
double getlspl_(const int* handle, const double* x, const int* discontinuitySwitch);
double getlspd_(const int* handle, const double* x, const int* discontinuitySwitch);
double getlspi_(const int* handle, const double* x, const int* discontinuitySwitch);
// The same three with the held interval kept by the caller.
double getlsplh_(const int* handle, const double* x, const int* discontinuitySwitch, int* held);
double getlspdh_(const int* handle, const double* x, const int* discontinuitySwitch, int* held);
double getlspih_(const int* handle, const double* x, const int* discontinuitySwitch, int* held);
double intinvbm(const int* handle, const double* x);
void freelsp(const int* handle);
void setlsptimeevent_(const int* handle, const int* flag);
void FreeLinearSplines(int status, int unused);

}  // extern "C"

namespace zyr::numerics {

// Inspection for tests and diagnostics: the stored points of a live spline.
struct LinearSplineView {
    int n;
    const double* x;
    const double* y;
    int held[3];
};
bool GetLinearSplineView(int handle, LinearSplineView* view);
int LinearSplineCount();

}  // namespace zyr::numerics
