// Linearisation of an explicit system by perturbation: the blocks A (free states by free
// states), B (free states by controls), C (observers by free states) and D (observers by
// controls) of x' = A x + B u, z = C x + D u around an operating point (t, y).
//
// Each column comes from central differences of whole-model evaluations with the step
// 1e-7 |x| + 1e-8, enlarged by 1000 (at most twice) while the column stays zero, then four more
// steps growing by 4 and a Richardson extrapolation over the five estimates. A control that the
// model computes itself is perturbed inside the evaluation: the block marks it with -1e30 and
// evaluates with flag 5, and the model calls ApplyLAPerturbation after each calculation.
//
// Block matrices are created by the caller in the block's shape (GetSparseMatrixPtr, columns
// first); rows and columns of free states follow ascending state index, controls and observers
// the analysis specification's order. The block routines return 1 when the block is complete and 0 when
// work memory is not available ("Can't malloc storage for linear analysis array").
#pragma once

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

extern "C" {

// Each: 1 when the block is complete, 0 without a block or when work memory is not available.
int ComputeAMatrix(ZYRSystem* system, int n, int f, double t, double* y, SparseMatrix* A);
int ComputeBMatrix(ZYRSystem* system, int n, int f, int c, double t, double* y, SparseMatrix* B);
int ComputeCMatrix(ZYRSystem* system, int n, int o, double t, double* y, SparseMatrix* C);
int ComputeDMatrix(ZYRSystem* system, int n, int o, int c, double t, double* y, SparseMatrix* D);

void ApplyLAPerturbation(ZYRSystem* system, int* flag);

int IsZeroVector(int n, const double* v);
void ExtrapolateDerivative(double** estimates, int m, int N, double ratio, double* out);
// 1 on success, 0 when memory runs out (every array then null).
int AllocLAWorkArrays(double** work1, double** work2, double*** estimates, double** column, int makeWork, int m, int n);
void FreeLAWorkArrays(double* work1, double* work2, double** estimates, double* column);

int IsStateFree(int i);
int GetControlVariable(int k);
int GetObserverVariable(int k);
void GetLASpecification(int* fixedCount, int* controlCount, int* observerCount, int* stateCount);

}  // extern "C"

namespace zyr::linear_analysis {

// Number of free states among the indices 0 to n-1: the size of the state blocks for a system
// of n states.
int CountFreeStates(int n);

// The perturbation step of a quantity of value x: 1e-7 |x| + 1e-8.
double PerturbationStep(double x);

// Empties the analysis specification and the pending perturbation (tests and fuzzing only).
void ResetLASpecificationForTesting();

}  // namespace zyr::linear_analysis
