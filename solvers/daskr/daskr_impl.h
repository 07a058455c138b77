// The integration record and the call context shared by the files of the DASKR family.
#pragma once

#include <cstdint>

#include "solvers/daskr/daskr.h"

namespace zyr::solvers::daskr {

// 1-based positions in IWORK.
enum {
    LML = 1,
    LMU = 2,
    LMXORD = 3,
    LMTYPE = 4,
    LJCALC = 5,
    LPHASE = 6,
    LK = 7,
    LKOLD = 8,
    LNS = 9,
    LNSTL = 10,
    LNST = 11,
    LNRE = 12,
    LNJE = 13,
    LETF = 14,
    LNCFN = 15,
    LNCFL = 16,
    LNIW = 17,
    LNRW = 18,
    LNNI = 19,
    LNLI = 20,
    LNPS = 21,
    LNPD = 22,
    LMITER = 23,
    LMAXL = 24,
    LKMP = 25,
    LNRMAX = 26,
    LLNWP = 27,
    LLNIWP = 28,
    LLOCWP = 29,
    LLCIWP = 30,
    LKPRIN = 31,
    LMXNIT = 32,
    LMXNJ = 33,
    LMXNH = 34,
    LLSOFF = 35,
    LNRTE = 36,
    LIRFND = 37,
    LICNS = 41,
};

// 1-based positions in RWORK.
enum {
    LTSTOP = 1,
    LHMAX = 2,
    LH = 3,
    LTN = 4,
    LCJ = 5,
    LCJOLD = 6,
    LHOLD = 7,
    LS = 8,
    LROUND = 9,
    LEPLI = 10,
    LSQRN = 11,
    LRSQRN = 12,
    LEPCON = 13,
    LSTOL = 14,
    LEPIN = 15,
    LALPHA = 21,
    LBETA = 27,
    LGAMMA = 33,
    LPSI = 39,
    LSIGMA = 45,
    LT0 = 51,
    LTLAST = 52,
    LTSPAN = 53,  // |T| + 1000 |H0| of the first call, the span of the smallest step (DaeSmallestStep)
    LDELTA = 61,
};

// Process-wide state of one integration (see daskr.h).
struct DaskrRecord {
    int n = 0;
    double tdisc = 1e30;     // pending (held-back) discontinuity time
    int pendingDiscon = 0;   // 1 while a discontinuity is held back for a later call
    double tleftHeld = 0.0;  // its TLEFT
    int stepsSinceDiscon = 0;
    int consecutiveRestarts = 0;
    // counts at the start of the call, for the performance warnings
    int nst0 = 0, nni0 = 0, nli0 = 0, ncfn0 = 0, ncfl0 = 0, nwarn = 0;
};

// The record of the process, made for n when there is none or it was made for another NEQ; a
// failed allocation stops the run with the allocation message.
DaskrRecord& Record(int n);
DaskrRecord* CurrentRecord();

// Everything a routine of one DASKR call needs. The driver fills it from its arrays; a routine
// called with its published argument list fills it from its arguments. Only the driver reads
// INFO and RWORK through it (info and rwork are null in a routine's context); IWORK is the
// routines' IWM.
struct Ctx {
    ZYRSystem* system = nullptr;
    int neq = 0;
    int* info = nullptr;
    double* rwork = nullptr;
    int* iwork = nullptr;
    double* rpar = nullptr;
    int* ipar = nullptr;
    DaskrJacFunc jac = nullptr;
    DaskrPsolFunc psol = nullptr;
    DaskrRecord* rec = nullptr;

    double* delta = nullptr;
    double* savr = nullptr;
    double* e = nullptr;
    double* wt = nullptr;
    double* vt = nullptr;
    double* phi = nullptr;
    double* wm = nullptr;  // matrix or Krylov work (RWORK from LWM)

    // the method's constants and options
    double uround = 0.0;
    double epcon = 0.0;
    double epli = 0.0;
    double sqrtn = 1.0;
    double rsqrtn = 1.0;
    int nonneg = 0;  // non-negativity in the step (INFO(10) 2 or 3)
    int jflg = 0;    // preconditioner set-ups (INFO(15))
    // the step's coefficient arrays (element 0 is the published element 1) and order
    double* alpha = nullptr;
    double* beta = nullptr;
    double* gamma = nullptr;
    double* psi = nullptr;
    double* sigma = nullptr;
    int* kold = nullptr;

    // step extras
    double* tdisc = nullptr;  // the pending discontinuity time
    double* tout = nullptr;
    double* tleft = nullptr;
    double* yleft = nullptr;
    double* ypleft = nullptr;
    double* hminused = nullptr;
    double* hmaxused = nullptr;
    int64_t* ordercount = nullptr;

    int& I(int k) { return iwork[k - 1]; }
    double& R(int k) { return rwork[k - 1]; }
    int Info(int k) const { return info[k - 1]; }
    double* Phi(int j) { return phi + static_cast<long>(j - 1) * neq; }  // column j, 1-based
    double* Alpha() { return alpha - 1; }                                // Alpha()[i], i from 1
    double* Beta() { return beta - 1; }
    double* Gamma() { return gamma - 1; }
    double* Psi() { return psi - 1; }
    double* Sigma() { return sigma - 1; }

    // The residual through DaskrRes with the flag as it stands in IPAR(20); returns IRES.
    int Res(double t, double* y, double* yp, double* out);
    // The same with IPAR(20) = flag first.
    int ResFlag(double t, double* y, double* yp, double* out, int flag)
    {
        ipar[19] = flag;
        return Res(t, y, yp, out);
    }
};

// DDATRP with the call's history: Y and Y' at XOUT (X the time of the last step).
void DDATRP(Ctx& c, double x, double xout, double* yout, double* ypout);

// The nonlinear solvers of one step; return IERNLS (0, 1 recoverable, -1 not).
int DNEDD(Ctx& c, double x, double* y, double* yprime, double h, int jstart, int* idid, double cj, double& cjold,
          double cjlast, double& s, int& jcalc, int kp1);
int DNEDK(Ctx& c, double x, double* y, double* yprime, double h, int jstart, int* idid, double cj, double& cjold,
          double cjlast, double& s, int& jcalc, int kp1);

// The predictor of a step: y and y' from the first kp1 history columns.
void Predict(Ctx& c, int kp1, double* y, double* yprime);

// One correction of a Newton iteration of the corrector: y -= delta, e -= delta, y' -= cj delta,
// then the convergence test on the weighted norm of delta (m the iteration count, oldnrm the
// first norm, s the rate estimate). Failed on a non-finite correction or a rate above 0.9.
enum class NewtonOutcome { Converged, Failed, Continue };
NewtonOutcome NewtonCorrection(Ctx& c, double* y, double* yprime, double* e, double* delta, double cj, int m,
                               double& oldnrm, double& s, double tolnew, double epcon);

// Direct method pieces (also used by the initial-condition calculation).
// Forms and factors the iteration matrix; returns IER (0, or the first zero pivot).
int DMATD(Ctx& c, double x, double* y, double* yprime, double* delta, double cj, double h, double* e);
void DSLVD(Ctx& c, double* delta);
// The Newton iteration with the factored matrix; returns IERNEW.
int DNSD(Ctx& c, double x, double* y, double* yprime, double* delta, double* e, double cj, double epcon, double& s,
         double confac, double tolnew, int muldel, int maxit, int& ires);

// Krylov pieces: x (in: the right-hand side) replaced by the solution; returns IERSL and sets ires.
int DSLVK(Ctx& c, double* y, double tn, double* yprime, double* savr, double* x, double* ewt, double cj, double eplin,
          double& rhok, int& ires);
// The Newton iteration with Krylov solves; returns IERNEW.
int DNSK(Ctx& c, double x, double* y, double* yprime, double* savr, double* delta, double* e, double cj, double eplin,
         double epcon, double& s, double confac, double tolnew, int muldel, int maxit, int& ires, int& iersl);
// The preconditioner set-up; returns IER (ires -2 on an unrecoverable failure).
int PrecondSetup(Ctx& c, double x, double* y, double* yprime, double* savr, double* wk, double h, double cj, int& ires);

// A routine's context from the arguments every routine of the corrector shares.
Ctx RoutineCtx(ZYRSystem* system, int neq, double* rpar, int* ipar, double* wm, int* iwm);
// What the corrector takes from a published argument list (DNEDD, DNEDK, DDSTP, and the
// initial-condition routines, which pass their own phi, gamma and nonneg through): the callbacks,
// the weights and work vectors, and the constants of the convergence test.
void SetCorrectorArguments(Ctx& c, DaskrJacFunc jac, DaskrPsolFunc psol, double* wt, double* phi, double* gamma,
                           double* savr, double* delta, double* e, const double* uround, const double* epli,
                           const double* sqrtn, const double* rsqrtn, const double* epcon, const int* jflg,
                           const int* nonneg);
// Where the driver and DDSTP keep what the step reports beyond its own arrays.
void SetStepReportArguments(Ctx& c, double* tout, double* tleft, double* yleft, double* ypleft, double* hminused,
                            double* hmaxused, int64_t* ordercount);

}  // namespace zyr::solvers::daskr
