// Small numerical routines of the fluid library: real roots of a cubic, grids, Newton
// divided-difference interpolation and the zeros of a one-axis spline and of its derivative.
#pragma once

extern "C" {

// Real roots of a3 x^3 + a2 x^2 + a1 x + a0 = 0, ascending when three; a single real root is
// written to all three outputs. With a3 = 0 the roots of the remaining quadratic (or the linear
// root) are returned the same way; with no real root at all the outputs are not written and the
// result is 0. Returns the number of distinct real roots found (1 to 3).
int tpf_cubic_roots(double a0, double a1, double a2, double a3, double* r1, double* r2, double* r3);
// x_i = a + (b - a) i^2 / (n - 1)^2, i = 0 .. n-1.
void tpf_grid_quadratic(int n, double a, double b, double* x);
// x_i = exp(ln a + (ln b - ln a) i / (n - 1)); returns the last value.
double tpf_grid_log(int n, double a, double b, double* x);
// Newton divided-difference interpolation through n points (1 to 20), evaluated at x.
void tpf_newton_interp(int n, const double* xs, const double* ys, double x, double* out);
// Where the first derivative (tpf_spline_dzero) or the value (tpf_spline_zero) of a one-axis
// N-d spline is zero, from the start value in *x: 0 and the root on success, 1 with *x unchanged.
int tpf_spline_dzero(int* handle, double* x);
int tpf_spline_zero(int* handle, double* x);
// Solves the 2-by-2 system m x = r (m by columns, element (i, j) at i + 2 j) as matsol does for
// n = 2 (LU with partial pivoting), without its allocation: returns 1, or 0 with x = 0 when a
// pivot is exactly zero.
int tpf_solve2(const double* m, const double* r, double* x);
// A limits record of four doubles, every one -1 (lower and upper temperature, upper pressure,
// maximum density), that the viscosity and conductivity models fill; freed with free. Null when
// memory runs out (the caller stops the run with its own text).
double* tpf_pair_cache_new(void);

}  // extern "C"
