// Linear analysis at listed times: the analysis specification file (.la) with the analysis times, the
// fixed states and the control and observer variables of the linear model, its setter from the
// model's inputs and outputs, and the time list that the integrators walk to write Jacobian
// files.
//
// The .la file, read line by line (blank lines skipped, leading blanks removed):
//   T                        number of analysis times
//   T lines, one time each   in any order; sorted after reading
//   F fixed states E         F fixed states; E extra entries covered by the free flags (optional)
//   F integers               0-based fixed state indices
//   C, then C integers       working-area indices of the controls
//   O, then O integers       working-area indices of the observers
// A refused file empties the analysis specification and switches automatic linear analysis off.
#pragma once

#include <cstdio>

extern "C" {

void ReadLAFile(const char* path, int stateCount, int variableCount, double t0);
// 0 on success; -1 for a count or position beyond the inputs or outputs, no memory, or nothing to analyse.
int SetLASpecification(int stateCount, int extraCount, int inputCount, int outputCount, int controlCount,
                       int observerCount, const int* controlPositions, const int* observerPositions,
                       const int* inputVariables, const int* outputVariables);
void AbandonLASpecification(FILE* file, const char* message);
int LAIsActive(void);
double LANextTime(double t);
int CompareDoubles(const void* a, const void* b);

}  // extern "C"

namespace zyr::linear_analysis {

// Deletes the numbered Jacobian files of earlier runs that the Jacobian file writers make from
// jacobianStem (GetJacFileName: the output directory, the system name and ".jac"): every regular
// file named stem + decimal digits (+ "." + suffix when suffix is not null). Returns the number
// of files deleted.
int DeleteOldJacobianFiles(const char* jacobianStem, const char* suffix);

}  // namespace zyr::linear_analysis
