// What the kernel uses of the linear analysis: the automatic-linear-analysis state of a system,
// the listed-time analysis, the Jacobian file writer and the perturbation applied inside a model
// evaluation. The dense-or-sparse matrix is numerics/linalg/sparse_matrix.h.
#pragma once

struct ZYRSystem;
struct ALAState;

extern "C" {

struct ALAState* ALA_Create(void);
void ALA_Init(double startTime, double finalTime);
int ALA_IsActive(void);
void ALA_FlushJobs(void);
void ALA_End(void);

int LAIsActive(void);
double LANextTime(double t);
void WriteJacobianFile(struct ZYRSystem* system, int unknowns, double t, const double* y);

void ApplyLAPerturbation(struct ZYRSystem* system, int* flag);

}  // extern "C"
