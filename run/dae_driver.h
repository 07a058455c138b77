// The DAE run drivers: DIntegrate starts the run of an implicit model F(t, y, y') = 0 from
// consistent values; DIntegrateStep advances it to a requested time with DASSL or, when the
// iterative method is chosen, DASKR, writing outputs at the print times, restarting at located
// discontinuities and answering a slave's update requests. The solver record DAESolver hangs on
// the system's solver slot (kind ZYR_SOLVER_RUN_DAE) and is released with the system.
#pragma once

#include <cstdint>

#include "core/zyr_system.h"

extern "C" {

typedef struct DAESolver DAESolver;

// Starts a run at t towards tout (see dae_driver.cpp for the arguments); returns 1, or 0 (with a
// message) when the span from t to tout is not finite or a stabilizing start found no steady
// state (no record is then written). Arguments
// named unused* are not read. A run of another size than the system's earlier one gets a record
// of its own; a size the direct method's work lengths cannot hold is refused (DaeDirectWorkLengths).
int DIntegrate(ZYRSystem* system, int ne, double t, double tout, double unused5, double* y, double* yprime, double hmax,
               int n, int unused10, int unused11, int unused12, int unused13, int liw, int lrw, int unused16,
               int modebits, int unused18, int lockmode, int* algflags);

// Advances the run from t to tout; comm receives the communication interval. everystep: an
// output after every integrator return and at every restart; discprint 2 keeps the newest
// discontinuity message from being printed at restarts; consistent: consistent values first;
// stop: the loop ends when it becomes non-zero (may be null). Returns 1, or 0 on an integrator
// failure, when no run was started on the system, or (with a message) when n is not the size of
// the run started or t or tout is not a number.
int DIntegrateStep(ZYRSystem* system, int ne, double t, double tout, double* comm, double* y, double* yprime,
                   double hmax, int n, int unused10, int unused11, int unused12, int everystep, int unused14,
                   int unused15, int unused16, int modebits, int discprint, int lockmode, int consistent, int* algflags,
                   int* stop);

// The work lengths of the direct method (DASSL with a dense matrix) for n equations: *lrw and
// *liw are raised to 40 + 9 n + n * n and n + 40. A size below 1, or one whose lengths an int
// cannot hold (n above 46336), is refused before anything is allocated: a message and
// ExitSimulation(1).
void DaeDirectWorkLengths(int n, int* lrw, int* liw);

void FreeDAESolver(ZYRSystem* system);
DAESolver* GetDAESolver(ZYRSystem* system);

// tnext of the run, 1e-30 without a record.
double GetDAENextOutputTime(ZYRSystem* system);
void SetDAENextOutputTime(ZYRSystem* system, double t);
void SetDAEFinalTime(ZYRSystem* system, double t);
// 1: the DAE drivers are present.
int DAEDriverFlag(void);
// The empty root function handed to DASKR; returns 0.
int DAERootNone(int* neq, double* t, double* y, double* yprime, int* nrt, double* rval, double* rpar, int* ipar);

// The system snapshot with the DAE run's next output time.
void SaveSnapshotDae(ZYRSystem* system, double t);
double RestoreSnapshotDae(ZYRSystem* system);

}  // extern "C"

namespace zyr::runtime {

// DIntegrateStep (the arguments it reads, in its order) that also tells the time the states are
// at when it returns 1: tout, or the integrator's time when a stop (the stop flag, or the 1-D flow
// coupling's at a restart), the final time or the end of the dynamic run ended the step before tout.
int DIntegrateStepTo(ZYRSystem* system, int ne, double t, double tout, double* comm, double* y, double* yprime,
                     double hmax, int n, int everystep, int modebits, int discprint, int lockmode, int consistent,
                     int* algflags, int* stop, double* reached);

}  // namespace zyr::runtime
