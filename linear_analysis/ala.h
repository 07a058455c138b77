// Automatic linear analysis: while an integration runs, linearises the model at chosen moments
// (a fixed time grid, every new iteration matrix, or a history trigger when iteration matrices
// come close together), computes the eigenvalues and right eigenvectors of the state matrix,
// logs one "LA" line per analysis into the performance log and writes every analysis, in time
// order, into the binary eigenvalue file (.eigen) at the end of the run.
//
// The state hangs on the system record (ALAState, created with it); every operation works on
// the current system. An explicit system gives its state matrix of the free states directly; an
// implicit one (kind 1) is linearised over all unknowns and reduced to explicit form, whose state
// matrix the job decomposes. Eigenvalues that LAPACK could not compute, and all of a job whose
// matrix is not finite, are not-a-number (warned once per run).
#pragma once

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

extern "C" {

typedef struct ALAJob {
    int id;
    double time;
    SparseMatrix* matrix;  // the n x n state matrix; owned by the job
    int n;
    double* re;       // eigenvalues, real parts
    double* im;       // eigenvalues, imaginary parts
    double* vectors;  // right eigenvectors, n * n, in LAPACK's packed column form
    int state;        // 0 made (linearisation failed), 1 made, 2 decomposed, 3 logged
    double frequency;
    double damping;
    struct ALAJob* next;
} ALAJob;

typedef struct ALAState {
    int on;
    int eigenFile;   // the eigenvalue file is written only when this is exactly 1
    int systemKind;  // 1 explicit, 2 implicit: the kind last linearised
    int jobCounter;
    double nextTime;  // next time of the analysis grid
    double step;      // grid interval
    int everyMatrix;  // 1: a job at every new iteration matrix, no grid
    double endTime;
    double maxFrequency;
    int suspended;
    double ring[10];  // times of the last ten ALA_CheckStep calls
    int checkCounter;
    int triggerLimit;
    int triggerCount;
    int slowDownCount;
    ALAJob* jobs;
    int warnedIncomplete;  // 1 once a job's incomplete decomposition has been reported
    double gridStart;      // start of the analysis grid: its times are gridStart + k * step
} ALAState;

ALAState* ALA_Create(void);
// Releases the state and any job still listed; the system record's destructor calls it.
void ALA_Free(ALAState* state);

void LASetParam(unsigned int mode, int eigenFile, double step);
void ALA_Init(double t0, double tend);
void ALA_End(void);

int ALA_IsActive(void);
int ALA_IsSuspended(void);
int ALA_AtEachStep(void);
// 1 when the new iteration matrix triggers an analysis (history trigger), else 0.
int ALA_CheckStep(double t);
int ALA_IsTimeDue(double t);
double ALA_GetNextTime(void);
double ALA_AdvanceTime(void);
double ALA_GetEndTime(void);
void ALA_SetEndTime(double t);
void ALA_Suspend(void);
void ALA_Resume(void);
void ALA_DoJob(int kind, ZYRSystem* system, int n, double t, double* y, double* yprime);
void ALA_Rollback(double t);
void ALA_FlushJobs(void);

SparseMatrix* ALA_LinearizeExplicit(ZYRSystem* system, int n, double t, double* y, int* ok);
// The n x n state matrix A* of the residual linearised over all unknowns and reduced to explicit
// form; ok 0 (A unreduced or half reduced) when a block or the reduction fails.
SparseMatrix* ALA_LinearizeImplicit(ZYRSystem* system, int n, double t, double* y, double* yprime, int* ok);
// Frees the eleven matrices of an implicit linearisation other than A (null ones skipped).
void ALA_FreeBlockMatrices(SparseMatrix* E, SparseMatrix* B, SparseMatrix* C, SparseMatrix* D, SparseMatrix* H,
                           SparseMatrix* B1, SparseMatrix* B2, SparseMatrix* B3, SparseMatrix* D1, SparseMatrix* D2,
                           SparseMatrix* D3);
ALAJob* ALA_SetJob(double t, SparseMatrix* matrix, int linearized);
void ALA_ExecJob(ALAJob* job);
void ALA_FrequencyAndDamping(int n, const double* re, const double* im, double* frequency, double* damping);
void ALA_LogJob(ALAJob* job);
void ALA_OrderList(void);
int ALA_CompareJobTimes(const void* a, const void* b);
void printNewALAFile(ALAState* state);
void ALA_RealignNextTime(double t);
void ALA_FreeJob(ALAJob* job);
void ALA_AppendJob(ALAJob* job);
int ALA_GetJobCounter(void);
void ALA_SetJobCounter(int counter);
void ALA_IncrementJobCounter(void);
int ALA_CountJobs(const ALAJob* job);
double ALA_MinStableEigenMeasure(int n, const double* re, const double* im);

}  // extern "C"
