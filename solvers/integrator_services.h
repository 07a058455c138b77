// What the kernel uses of the integrators: the unit roundoff, the small dense LU solver and the
// DAE solver record's next output time. The integrators themselves live in this folder.
#pragma once

struct ZYRSystem;

extern "C" {

// 2^-52, computed by halving 0.5 fifty-two times and doubling the result.
double unitroundoff(void);

// Gaussian elimination with partial pivoting of a dense n-by-n matrix stored by columns;
// info is 0 on success, else the 1-based index of the first zero pivot.
void lufact(double* a, const int* n, int* pivots, int* info);
void lusolve(const double* a, const int* n, const int* pivots, double* b);

void FreeDAESolver(struct ZYRSystem* system);
double GetDAENextOutputTime(struct ZYRSystem* system);
void SetDAENextOutputTime(struct ZYRSystem* system, double t);

}  // extern "C"
