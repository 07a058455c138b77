// Piecewise-linear lookups in one- and two-axis tables with the interval held by the caller,
// under the discontinuity protocol. Arguments by address, as submodels call them.
#pragma once

extern "C" {

// Piecewise-linear y(x) on strictly increasing xs; extrapolate 1 continues the end intervals,
// any other value holds the end values. The held interval (-1 .. n-1) is the branch.
double lininterp1d(double* x, double* xs, double* ys, int* n, int* held, int* extrapolate);
// z(x, y) with z[i + j nx] the value at (xs[i], ys[j]).
double lininterp2d(double* x, double* y, int* nx, double* xs, int* ny, double* ys, double* z, int* heldX, int* heldY,
                   int* extrapolate);
double linslope1d(double* x, double* xs, double* ys, int* n, int* held, int* extrapolate);

}  // extern "C"
