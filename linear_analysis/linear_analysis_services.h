// What the kernel uses of the linear analysis: the automatic-linear-analysis state of a system,
// the listed-time analysis, the Jacobian file writer, the dense-or-sparse matrix type of the
// variable-step road and the perturbation applied inside a model evaluation.
#pragma once

struct ZYRSystem;
struct ALAState;
struct SparseMatrix;

extern "C" {

struct ALAState* ALA_Create(void);
void ALA_Init(double startTime, double finalTime);
int ALA_IsActive(void);
void ALA_FlushJobs(void);
void ALA_End(void);

int LAIsActive(void);
double LANextTime(double t);
void WriteJacobianFile(struct ZYRSystem* system, int unknowns, double t, const double* y);

int UseSparseMatrix(void);
struct SparseMatrix* GetSparseMatrixPtr(int ncols, int nrows, int sparse);  // columns first
void FreeSparseMatrix(struct SparseMatrix* matrix);

void ApplyLAPerturbation(struct ZYRSystem* system, int* flag);

}  // extern "C"
