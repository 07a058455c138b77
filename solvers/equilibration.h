// Condition estimate of a sparse factorisation, equilibration of an iteration matrix, and the
// predictor-evaluation flag of the integrators.
//
// Scale factors follow LAPACK's DGEEQU rule and their application DLAQGE's. Equilibration is
// governed by a process-wide switch that starts off; with it off the Equilibrate* routines and
// ScaleVector change nothing. A matrix that was scaled has rows_scaled / cols_scaled set, and a
// solve then computes x = C y from (R A C) y = R b.
#pragma once

#include <cstdint>

#include "numerics/linalg/sparse_matrix.h"

extern "C" {

// Factors a sparse matrix in place (SparseLUFactor); info 0 and rcond the DGECO estimate when
// regular; info from the factorisation (or 1 for a zero matrix) and rcond 0 otherwise. z: n doubles.
void SparseLUCond(SparseMatrix* a, double* rcond, double* z, int32_t* info);

void ComputeSparseScaleFactors(const SparseMatrix* a, double* r, double* c, double* rowcnd, double* colcnd,
                               double* amax, int32_t* info);
void ComputeScaleFactors(int32_t m, int32_t n, const double* a, double* r, double* c, double* rowcnd, double* colcnd,
                         double* amax, int32_t* info);
void ApplyScaleFactors(int32_t m, int32_t n, double* a, const double* r, const double* c, double rowcnd, double colcnd,
                       double amax, char* equed);
void ApplySparseScaleFactors(SparseMatrix* a, const double* r, const double* c, double rowcnd, double colcnd,
                             double amax, char* equed);
void ComputeSparseScaleFactorsSafe(const SparseMatrix* a, double* r, double* c, double* rowcnd, double* colcnd,
                                   double* amax, int32_t* info);
void ComputeScaleFactorsSafe(int32_t m, int32_t n, const double* a, double* r, double* c, double* rowcnd,
                             double* colcnd, double* amax, int32_t* info);
void ApplyScaleFactorsSafe(int32_t m, int32_t n, double* a, const double* r, const double* c, double rowcnd,
                           double colcnd, double amax, char* equed);

// When the switch is on: compute and apply the factors and set rows_scaled / cols_scaled. When the
// factors cannot be formed (a zero row or column) the matrix stays unscaled and both flags are
// cleared, so that no solve applies half-written factors.
void EquilibrateDenseMatrix(SparseMatrix* a);
void EquilibrateSparseMatrix(SparseMatrix* a);
// The dense driver under the name the integrators use.
void EquilibrateMatrix(SparseMatrix* a);
void ScaleVector(int32_t n, double* x, const double* s);
void SetEquilibration(int32_t value);
int32_t GetEquilibration(void);

// The predictor-evaluation flag (process-wide, 0 at start): up while lsoda, ddassl or DASKR
// evaluates the model or residual at the predicted values of a step attempt (the corrector's first
// evaluation), and while myaini makes the first residual evaluation of its Newton iteration.
void SetPredictorEvaluation(void);
void ClearPredictorEvaluation(void);
int32_t InPredictorEvaluation(void);

}  // extern "C"

namespace zyr::solvers {

// Keeps the predictor-evaluation flag up for its lifetime when raise is set: an integrator puts it
// around its evaluation at the predicted values of a step. The flag comes down also when that
// evaluation stops the run.
class PredictorEvaluationScope {
public:
    explicit PredictorEvaluationScope(bool raise = true) : raised_(raise)
    {
        if (raised_) SetPredictorEvaluation();
    }
    ~PredictorEvaluationScope()
    {
        if (raised_) ClearPredictorEvaluation();
    }
    PredictorEvaluationScope(const PredictorEvaluationScope&) = delete;
    PredictorEvaluationScope& operator=(const PredictorEvaluationScope&) = delete;

private:
    bool raised_;
};

}  // namespace zyr::solvers
