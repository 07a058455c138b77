// Private routines shared by the files of the LSODA integrator.
#pragma once

#include "solvers/lsoda/lsoda.h"

namespace zyr::solvers::lsoda {

// kflag of a step that could not change tn after kMaxStepsBelowResolution accepted steps in a row
// whose size was below the resolution of t (the published code's default count of its
// "T + H = T" warnings). Failed attempts do not count: a step that keeps failing ends by its own
// failure limit.
constexpr int kStepBelowResolution = -3;
constexpr int kMaxStepsBelowResolution = 10;

// The first kCappedSteps steps after every start and restart build their error weights from
// tolerances limited to kCappedTolerance, a weight kept at least kCappedTolerance |y| where the
// caller's own is.
constexpr double kCappedTolerance = 1e-10;
constexpr int kCappedSteps = 6;

// The output time after current, made from common->toutOrigin plus whole intervals by one
// product, so that the output times a call makes stay on its grid (0.1 added eight times is
// 0.7999999999999999); a current time off that grid starts a grid there. Stops the run with a
// message when the interval no longer moves the time.
double NextOutputTime(LsodaCommon* common, double interval, double current);

// Weighted max norm: max |v(i)| w(i) (w holds reciprocal weights).
double vmnorm(int n, const double* v, const double* w);

// Column j (0-based) of the Nordsieck history: h^j y^(j) / j! at tn.
inline double* Column(double* yh, int n, int j) { return yh + static_cast<long>(j) * n; }
inline const double* Column(const double* yh, int n, int j) { return yh + static_cast<long>(j) * n; }

// One step (the published STODA with this system's changes). flag is the driver's evaluation
// flag; nsteps the run's step count (read by the method-switch rule).
void stoda(const LsodaProblem& p, const LsodaVectors& v, double* y, int* flag, int nsteps, LsodaCommon* c);

// The services of the layers above, each a no-op (or inactive) when not installed.
const IntegratorServices* Services(ZYRSystem* system);
bool AlaIsActive(ZYRSystem* system);

}  // namespace zyr::solvers::lsoda
