// Small routines shared by submodels and property libraries: readers for hand-edited data
// files, piecewise-linear lookups with a caller-held interval, and switching routines that keep
// their branch under the discontinuity protocol (a free evaluation chooses and stores the
// branch, a locked one keeps it and reports that it no longer holds).
#pragma once

#include <cstdio>

extern "C" {

// Drops every line that begins with '#', whatever its length; the first character of the next
// line stays unread.
void skipcomment(FILE* f);
// Read one value and drop the rest of its line; a value that cannot be read or lies outside
// [min, max] prints "Invalid data in file <path>." and stops the run.
int readboundedint(FILE* f, int min, int max, const char* path);
double readboundeddouble(FILE* f, double min, double max, const char* path);

// Piecewise-linear y(x) on strictly increasing xs; extrapolate 1 continues the end intervals,
// any other value holds the end values. The held interval (-1 .. n-1) is the branch.
double lininterp1d(double* x, double* xs, double* ys, int* n, int* held, int* extrapolate);
// z(x, y) with z[i + j nx] the value at (xs[i], ys[j]).
double lininterp2d(double* x, double* y, int* nx, double* xs, int* ny, double* ys, double* z, int* heldX,
                   int* heldY, int* extrapolate);
double linslope1d(double* x, double* xs, double* ys, int* n, int* held, int* extrapolate);

void discsign(double* value, int* sign);
int discsignup(double* value, int* sign);

void frictionforce(double* mass, double* k2, double* force, double* k1, double* dynamicFriction,
                   double* staticFriction, double* k3, double* velocity, double* result, int* state);

}  // extern "C"
