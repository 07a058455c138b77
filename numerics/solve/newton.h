// N-dimensional Newton-Raphson solver for square nonlinear systems f(x) = 0.
//
// The caller supplies the residual and, optionally, the Jacobian; without one the Jacobian is
// built by the library's difference column rule (numerics/solve/difference_column.h). Every evaluation is checked for non-finite values. All
// arguments are passed by address; the work block is process-wide and only ever grows, so the
// solver is not re-entrant (a residual routine must not call it).
#pragma once

extern "C" {

// f(x): n residuals into f; the status is not examined.
typedef void (*NdnrResidual)(double* x, int* n, void* user, double* f, int* status);
// The Jacobian column by column: J[i*n + j] = d f_j / d x_i.
typedef void (*NdnrJacobian)(double* x, int* n, void* user, double* J, int* status);

// Returns the number of points recorded (the start point counts as 1), 0 when nothing was
// done. x ends at the last point reached; *converged is 1 when a tolerance was met. With a
// history array, row k (k*n .. k*n + n - 1) receives the k-th point. Messages only when the
// verbosity is given and equals 1.
int ndnr(double* x, const int* n, NdnrResidual residual, NdnrJacobian jacobian, void* user, const double* ftol,
         const double* xtol, const int* maxit, int* converged, double* history, const int* verbosity);
// ndnr with verbosity 1; returns as ndnr.
int ndnr_verbose(double* x, const int* n, NdnrResidual residual, NdnrJacobian jacobian, void* user, const double* ftol,
                 const double* xtol, const int* maxit, int* converged, double* history);
// Newton steps damped by a line search on 0.5 * sum f_i^2; always prints its messages. Returns as ndnr.
int ndnr_damped(double* x, const int* n, NdnrResidual residual, NdnrJacobian jacobian, void* user, const double* ftol,
                const double* xtol, const int* maxit, int* converged);

}  // extern "C"

namespace zyr::numerics {
// Size in doubles of the work blocks of ndnr and ndnr_damped (0 when none is held).
long NdnrWorkSize();
long NdnrDampedWorkSize();
}  // namespace zyr::numerics
