// Small routines shared by submodels and property libraries: readers for hand-edited data
// files, and switching routines that keep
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

void discsign(double* value, int* sign);
int discsignup(double* value, int* sign);

void frictionforce(double* mass, double* k2, double* force, double* k1, double* dynamicFriction, double* staticFriction,
                   double* k3, double* velocity, double* result, int* state);

}  // extern "C"
