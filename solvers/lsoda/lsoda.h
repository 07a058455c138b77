// LSODA: the explicit integrator with automatic switching between the Adams methods (orders 1 to
// 12, non-stiff) and the BDF methods (orders 1 to 5, stiff), after ODEPACK's LSODA, with this
// system's discontinuity location, time events, in-step samples and zero-derivative marks.
//
// The model is reached through the system record only: modelEvaluate (DerivFunc),
// jacobianColumn (JacColumnFunc) and outputAfterStep (OutputFunc); statistics, logs and linear
// analysis through its integratorServices. The published routine's long argument list is grouped
// into the records below; the names inside follow the published code.
//
// The coefficient tables keep the published 1-based indexing: elco[nq][i], tesco[nq][k], el[i],
// cm1[nq], cm2[nq] (row and column 0 unused).
//
// The first six steps after every start and restart take their error weights from tolerances
// limited to 1e-10 (the first-step estimate too), so that the history built after a
// discontinuity is accurate before the caller's tolerances apply; the limit takes no weight below
// 1e-10 |y|, so an absolute error test on a large state stays possible. Later steps use the caller's
// tolerances as the published algorithm does. A step size that no longer changes t is tolerated
// for a few accepted steps in a row (each then advances t by one unit in the last place); when it
// persists the run stops with kLsodaStepBelowResolution and a message.
#pragma once

#include <cstdint>

#include "core/zyr_system.h"
#include "numerics/linalg/sparse_matrix.h"

extern "C" {

struct LsodaCommon {
    int nq, maxord, nqu, meth, panic, ipup, ierpj, kflag, miter, jstart, msbp, mxncf;
    double h, hu, hmin, h0;
    double tn;
    double rc, uround, crate, el0, hmxi, ccmax;
    double elco[13][14];
    double el[14];
    double tesco[13][4];
    int nrestart;  // steps since the last start or restart
    int nst;       // steps of this run
    int ialth, nslp;
    double rmax, hold;
    int fulljac;  // 1: Jacobian columns by whole-model evaluations (sticks once set)
    int n;
    int lockmode;
    int nconsec;  // consecutive restarts
    int nlate;    // late-discontinuity warnings of HandleSampleTimesInStep
    int npanicsteps, panicreduce, npanicfail;
    int illin, ntrep;
    double* jacbuf;  // n doubles, supplied by the run driver
    double* ysafe;   // n doubles, supplied by the run driver
    double tsw;
    double pdnorm;
    int jtyp, mused, mxordn, mxords;
    double pdest, pdlast, ratio;
    double cm1[13];
    double cm2[6];
    int icount, irflag;
    // working values of the step kept between its routines
    int l, lmax, jcur;
    double conit;
    int nhnil;  // accepted steps in a row whose h did not change tn
    // The output time the current call began with: the output times that the call makes itself
    // are this time plus whole communication intervals (see NextOutputTime).
    double toutOrigin;
    // Samples that the last accepted step holds after the end of its call (LsodaCall::tend),
    // left to a later call: samplesLeft is 1 while some are, samplesLeftAfter the end of the
    // call that left them. A call that starts afresh (istate 1) clears them, its steps taking
    // them; one that continues the step (istate 2 or 3) replays them up to its own end.
    int samplesLeft;
    double samplesLeftAfter;
};

// istate on return from lsoda: 2 after a successful call, negative when the call failed.
enum LsodaIstate {
    kLsodaContinue = 2,
    kLsodaIllegalInput = -3,
    kLsodaErrorTestFailed = -4,      // repeated error-test failures
    kLsodaCorrectorFailed = -5,      // repeated corrector failures
    kLsodaPanicAbort = -8,           // recurring panic step reductions
    kLsodaStepBelowResolution = -9,  // the step size no longer changes t
};

// What stays the same for the calls of one run.
struct LsodaProblem {
    ZYRSystem* system;
    SparseMatrix* jac;  // n by n iteration matrix, dense or sparse
    int n;
    double tcrit;  // last time at which outputs are made
    int itol;      // 1..4: which of rtol / atol are read per state
    const double* rtol;
    const double* atol;
    double comm;  // communication interval: spacing of output times
    int outputAtDiscontinuities;
    double hmax;         // maximum step (> 0)
    int lockmode;        // locked-state mode option
    double initialStep;  // h0 from the options, 0 when unset
};

// The run's vectors (n doubles, the history 13 n) and marks.
struct LsodaVectors {
    double* yh;
    double* yp;
    double* acor;
    double* ewt;
    double* savf;
    int* marks;  // zero-derivative marks
};

// The run statistics and counters written by the integrator.
struct LsodaCounters {
    int64_t* adams;  // 12
    int64_t* bdf;    // 5
    int* nsteps;
    int* callerSteps;
    double* hminUsed;
    double* hmaxUsed;
    int* methodRequest;
    int* stepDone;
};

// One call: the state advanced, the output time, and what the call returns.
struct LsodaCall {
    double* y;
    double* t;
    double* tout;
    // The time the call is asked to reach (at or after *tout). Samples inside a step after it
    // are not taken by this call: the caller may change the model's inputs there first.
    double tend;
    int* istate;  // 1 start, 2 continue, 3 continue with changed inputs; negative on failure
    int* flag;    // evaluation flag; 1 normal return, 4 at a restart point
    int* smoothReturn;
    double* restartTime;
};

void lsoda(const LsodaProblem* problem, const LsodaVectors* v, const LsodaCounters* counters, LsodaCall* call,
           LsodaCommon* common);

// dky = k-th derivative of the interpolating polynomial at t; iflag -1 for k outside 0..nq.
void intdy(int n, double t, int k, const double* yh, double* dky, int* iflag, const LsodaCommon* common);
// Reciprocal error weights 1 / (atol(i) + rtol(i) |ycur(i)|); cap non-zero: both tolerances
// first limited to 1e-10, the weight then kept at least min(uncapped weight, 1e-10 |ycur(i)|).
// A weight <= 0 (or not a number) stops the run.
void ewset(int n, const double* rtol, const double* atol, const double* ycur, double* ewt, int cap, double t);
void cfode(int meth, double elco[13][14], double tesco[13][4]);
// The corrector, check and repeated-failure evaluations. With lockmode on (the state-modification
// check) and a flag other than 0 and 5 the model runs on ysafe, a copy of y, with the caller's
// flag; a check (flag 2) that reports nothing is followed by a free evaluation on the copy (its
// derivatives into scratch, n doubles; none without scratch) that turns the flag into 3 when the
// model changed states or fixed variables. y itself is never changed.
void lsodaderiv(ZYRSystem* system, double* ydot, double* y, double t, int* flag, int lockmode, double* ysafe,
                double* scratch);
// Replays the samples requested inside an accepted step (see lsoda_samples.cpp), those up to
// tLimit only (the end of the call); any later ones are left to a later call (samplesLeft).
void HandleSampleTimesInStep(ZYRSystem* system, const int* neq, const double* history, double* y, double tEnd,
                             double tLimit, double* yprime, double* nextOutput, double interval, double tFinal,
                             LsodaCommon* common);

}  // extern "C"
