// The variable-step drivers of the runtime's own integration of an explicit model: Integrate
// starts a run at the start time, IntegrateStep advances it to a requested time with the LSODA
// integrator, writing results at print times and restarting the integrator after every located
// discontinuity. The run record LsodaRun hangs on the system's solver slot from the first
// Integrate until the system is deleted.
#pragma once

#include <cstdint>

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"
#include "solvers/lsoda/lsoda.h"

extern "C" {

struct LsodaRun {
    double* acor;
    double* savf;
    double* ewt;
    int* marks;  // zero-derivative marks, all 1 at every restart
    double* atol;
    double* rtol;
    double uround;
    double finalTime;
    SparseMatrix* jac;
    double* yp;  // derivatives at the current point
    int flag;    // evaluation flag handed to the integrator
    double restartTime;
    int restartRequest;  // 1: continue from restartTime without a restart (smooth event)
    double storedValue;
    int itol;
    int64_t* ndisc;
    int64_t* adams;
    int64_t* bdf;
    int nsteps;
    int callerSteps;
    double nextPrintTime;
    double* hminUsed;
    double* hmaxUsed;
    int methodRequest;
    int stepDone;
    LsodaCommon* common;
    double* jacbuf;
    double* ysafe;
    double* columnWork;  // the rows a column evaluator writes, for the residual-column adapter
    int n;
    int started;  // 1 once Integrate has set the run up
    // The grid the print times are counted on: printOrigin + k × printStep. Counting rather than
    // adding keeps the rounding of many additions out of the print times.
    double printOrigin;
    double printStep;
    // The newest discontinuity message that a restart has printed or logged: its time and ring
    // slot (slot -1: none yet). A restart names a message only when a newer one is in the ring.
    double reportedMessageTime;
    int reportedMessageSlot;
    // 1: the last step ended at a located discontinuity and left its restart to the next step.
    int locatedRestartPending;
    // The located time of a discontinuity whose restart was made at a communication time just
    // before it (NaN: none): a restart there is that discontinuity found again.
    double restartedAheadTime;
};

// Returns 1; 0 when the run cannot start (a maximum step that is not positive, or a model that is
// not explicit), with the reason on the error stream. A stabilizing run first searches the
// steady state of the free states (myaini) and writes it as the first result; when it finds
// none, the run fails there (0, with the message, and no result written).
int Integrate(ZYRSystem* system, double t, double ignored);
// 1 on success, 0 when the integrator failed.
int IntegrateStep(ZYRSystem* system, double t, double tout);
void RestartOde(ZYRSystem* system, int* itol, int* kind, int64_t* ndisc, int* marks, int first,
                int outputAtDiscontinuities, int n, double t, double* y, double* interval, double* nextPrintTime,
                double* derivatives, double uround, int monitorMode, int notCounted);
void FreeLsodaRun(ZYRSystem* system);
double GetOdeNextOutputTime(ZYRSystem* system);
void SetOdeNextOutputTime(ZYRSystem* system, double t);
void SetOdeFinalTime(ZYRSystem* system, double t);
void SetOdeValue(ZYRSystem* system, double value);
void SaveSnapshotOde(ZYRSystem* system, double t);
double RestoreSnapshotOde(ZYRSystem* system);
// The run record of the system, null when no variable-step run was started.
struct LsodaRun* GetLsodaRun(ZYRSystem* system);

}  // extern "C"

namespace zyr::runtime {

// IntegrateStep that also tells the time the states are at when it returns: tout, or the
// integrator's time when a stop request (the system's, or the 1-D flow coupling's at a restart)
// ended the step before tout.
int IntegrateStepTo(ZYRSystem* system, double t, double tout, double* reached);

}  // namespace zyr::runtime
