// Numeric services of the libraries: a safeguarded root finder on a bracketing interval, the
// solution of a small dense linear system and least-squares fits of a line or a parabola.
#pragma once

extern "C" {

typedef double (*RootFunction)(double* x);

// Finds a root of f between xl and xr (either order); x holds the starting guess on entry and
// the root on return; ier is 1 when a root was found, 0 otherwise (after a message).
void nlsolv(double* xl, double* x, double* xr, RootFunction f, int* max, int* ier);
// The same with f(xl) and f(xr) supplied; the caller guarantees xl < xr and opposite signs.
void nlsolvb(double* xl, double* x, double* xr, double* fl, double* fr, RootFunction f, int* max, int* ier);

// Solves a x = b for a dense n-by-n matrix stored by columns (element (i, j) at i + j n) with
// lufact and lusolve; a is overwritten by lufact's factors (U and the negated multipliers), b is
// kept. Returns 1 on success (also for n <= 0, where nothing is touched), or 0 with x = 0 when a
// pivot is exactly zero.
int matsol(int* n, double* a, double* b, double* x);

// Least-squares polynomial of degree 1 or 2 through n points, from the normal equations solved by
// Cramer's rule: a malloc'ed array of 3 coefficients in ascending powers (the caller frees it;
// the third is 0 for degree 1), or NULL (ier 1: the determinant of the normal equations is
// exactly 0; 2: no memory). ier is left alone for a null array or another degree.
double* polyfit(double* x, double* y, int n, int degree, int* ier);

}  // extern "C"
