// The DASKR driver: the option checks and their messages, the work-array layout, the
// continuation and stopping logic, the step loop and the return codes (see daskr.h).
#include <cmath>
#include <new>
#include <vector>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "solvers/daskr/daskr_impl.h"
#include "solvers/dassl/dassl.h"
#include "solvers/sparse/ilu_precond.h"

namespace zyr::solvers::daskr {

KrylovWorkLengths KrylovLengths(int neq, int mxord, int nrt, int maxl, int kmp, int lenwp, int leniwp,
                                const int* info)
{
    const long n = neq;
    const long lenic = (info[9] == 1 || info[9] == 3) ? n : 0;
    const long lenid = (info[10] == 1 || info[15] == 1) ? n : 0;
    KrylovWorkLengths k{};
    k.krylov = n * (maxl + 3 + (maxl - kmp > 0 ? 1 : 0)) + static_cast<long>(maxl + 3) * maxl + 1;
    k.real = 60 + 3L * nrt + (mxord + 5) * n + k.krylov + lenwp;
    if (info[15] != 0) k.real += n;
    k.integer = 40 + lenic + lenid + leniwp;
    return k;
}

namespace {

const char kError[] = "\n\nError detected in DASKR\n\n";

bool Refused(int* info, int* idid)
{
    info[0] = -1;
    *idid = DASKR_ILLEGAL_INPUT;
    return true;
}

// Messages of a failed call.
void ErrorMessages(Ctx& c, int idid, double tn, double h, double tout)
{
    switch (idid) {
    case DASKR_TOO_MANY_STEPS:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "At t=%g %d steps taken without reaching %g.\n\n", tn,
                      static_cast<int>(DASKR_MAX_STEPS_PER_CALL), tout);
        break;
    case DASKR_TOO_ACCURATE:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "Too much accuracy requested for precision of machine.\n\n");
        FPrintMessage(stderr, "Try again with a increased tolerance.\n\n");
        break;
    case DASKR_BAD_WEIGHT:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "At t=%g an invalid number has been generated.\n", tn);
        FPrintMessage(stderr, "This is usually the result of an invalid operation like a division by zero.\n\n");
        break;
    case DASKR_PRECONDITIONER_FAILED:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "At t=%g and step size h=%g the preconditioner had repeated failures.\n", tn, h);
        FPrintMessage(stderr, "This means the equations being solved are badly conditioned.\n");
        break;
    case DASKR_ERROR_TEST_FAILED:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "At t=%g and step size h=%g the error test has failed repeatedly.\n", tn, h);
        FPrintMessage(stderr, "You could try a continuation run with a increased tolerance.\n\n");
        break;
    case DASKR_CORRECTOR_FAILED:
        if (TestStepReductionRequest()) {
            PrintLastDisconMessage(stderr);
            FPrintMessage(stderr, "at t=%g.\nThe integrator indicates that there is a ", tn);
            FPrintMessage(stderr, "problem with panic step reductions.\n\n");
            FPrintMessage(stderr, "With VELKor submodels, this normally means that ");
            FPrintMessage(stderr, "a value (such as a pressure or temperature) has ");
            FPrintMessage(stderr, "reached a physically impossible value.\n\n");
            FPrintMessage(stderr, "Try the Cautious option and/or a severe reduction ");
            FPrintMessage(stderr, "in the maximum step size. Currently the step size ");
            FPrintMessage(stderr, "used is %g.\n\n", h);
        } else {
            FPrintMessage(stderr, "%s", kError);
            FPrintMessage(stderr, "At t=%g and step size h=%g the corrector has failed to converge repeatedly.\n\n", tn,
                          h);
        }
        break;
    case DASKR_SINGULAR:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "At t=%g and step size h=%g the Jacobian matrix is repeatedly singular\n", tn, h);
        FPrintMessage(stderr, "This means the equations being solved are badly conditioned.\n");
        FPrintMessage(stderr, "A system of differential algebraic equations is being solved\n");
        FPrintMessage(stderr, "and such systems do not always have a solution.\n");
        FPrintMessage(stderr, "Check the parameters of the submodels.\n");
        FPrintMessage(stderr, "If you have just added a new submodel, check the code.\n\n");
        break;
    case DASKR_CORRECTOR_AND_ERROR_TEST:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "At t=%g and step size h=%g the corrector has", tn, h);
        FPrintMessage(stderr, " failed to converge and the error test has failed repeatedly.\n\n");
        break;
    case DASKR_ILLEGAL_STATE:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "At t=%g and step size h=%g the non linear system solver has", tn, h);
        FPrintMessage(stderr, " failed to converge because of illegal value of state variable.\n\n");
        break;
    case DASKR_UNRECOVERABLE:
        FPrintMessage(stderr, "%s", kError);
        if (c.Info(12) != 0 && c.ipar[27] > 0) {
            // The preconditioner's factors did not fit in their storage (IPAR(28) holds their need).
            int neq = c.neq;
            FPrintMessage(stderr,
                          "At t=%g and step size h=%g the preconditioner set-up ran out of storage: its incomplete "
                          "factors need %d entries, LENPFAC*NEQ + LENPLUFAC*NEQ = %d were given.\n",
                          tn, h, c.ipar[27], (c.ipar[2] + c.ipar[3]) * c.neq);
            FPrintMessage(stderr,
                          "Set LENPLUFAC (IPAR(4), now %d) to at least %d, or lower LFILILUT (IPAR(6), now %d).\n\n",
                          c.ipar[3], DJLENPLUFACNEEDED(&neq, c.ipar), c.ipar[5]);
        } else {
            FPrintMessage(stderr, "At t=%g and step size h=%g the non linear system solver has", tn, h);
            FPrintMessage(stderr, " failed to converge due to an unrecoverable error.\n\n");
        }
        break;
    case DASKR_NO_INITIAL_CONDITION:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "Failed to get initial derivative vector\n");
        FPrintMessage(stderr, "and hence could not get started.\n\n");
        break;
    case DASKR_PRECONDITIONER_SOLVE:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "Failed to solve linear system \n");
        FPrintMessage(stderr, "arising from preconditioning.\n\n");
        break;
    case DASKR_KRYLOV_FAILED:
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "The iterative linear system solver \n");
        FPrintMessage(stderr, "failed to converge.\n\n");
        break;
    default: break;
    }
}

void IllDefinedRoots(double t0)
{
    FPrintMessage(stderr, "\n\nConstraint problem is ill defined!\n\n");
    FPrintMessage(stderr, "\n\nTwo zero values were found at very close times around t=%g!\n\n", t0);
}

// The ID vector (+1 differential, -1 algebraic), after the constraint codes.
const int* IdVector(Ctx& c)
{
    const int lenic = (c.Info(10) == 1 || c.Info(10) == 3) ? c.neq : 0;
    return c.iwork + LICNS - 1 + lenic;
}

// Weights (inverted) from y, and VT; returns the DINVWT result.
int Weights(Ctx& c, double* y, double* rtol, double* atol)
{
    int neq = c.neq;
    int iwt = c.Info(2);
    DDAWTS(&neq, &iwt, rtol, atol, y, c.wt);
    int ier = 0;
    DINVWT(&neq, c.wt, &ier);
    if (ier != 0) return ier;
    if (c.Info(16) != 0) {
        const int* id = IdVector(c);
        for (int i = 0; i < c.neq; ++i) c.vt[i] = id[i] > 0 ? c.wt[i] : 0.0;
    }
    return 0;
}

// The first step size H0 (published rule); false after a refusal message.
bool InitialStep(Ctx& c, double t, double tout, double yprimeNorm, double& h0)
{
    const double tdist = std::fabs(tout - t);
    if (c.Info(8) != 0) {
        h0 = c.R(LH);
        if ((tout - t) * h0 < 0.0) {
            FPrintMessage(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", tout, t);
            return false;
        }
        if (h0 == 0.0) {
            FPrintMessage(stderr, "\n\nThe value of info[7]=1 and ho=0\n\n");
            return false;
        }
        // A NaN passes the tests above and an infinite step would never end; both are refused.
        if (!std::isfinite(h0)) {
            FPrintMessage(stderr, "\n\nThe value of info[7]=1 and ho=%g is not finite\n\n", h0);
            return false;
        }
    } else {
        h0 = 0.001 * tdist;
        // |tout - t| overflows for ends of opposite signs near the largest double
        if (!std::isfinite(h0)) h0 = 0.001 * std::fabs(tout) + 0.001 * std::fabs(t);
        if (yprimeNorm > 0.5 / h0) h0 = 0.5 / yprimeNorm;
        h0 = std::copysign(h0, tout - t);
    }
    if (c.Info(7) != 0) {
        const double rh = std::fabs(h0) / c.R(LHMAX);
        if (rh > 1.0) h0 /= rh;
    }
    if (c.Info(4) != 0) {
        const double tstop = c.R(LTSTOP);
        if (!((tstop - t) * h0 >= 0.0)) {
            FPrintMessage(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", tstop, t);
            return false;
        }
        if ((t + h0 - tstop) * h0 > 0.0) h0 = tstop - t;
        if ((tstop - tout) * h0 < 0.0) return false;
    }
    return true;
}

// INFO(2) to INFO(18) within the values the solver knows.
bool OptionsInRange(const Ctx& c)
{
    static const int kMax[19] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1, 1, 1, 1, 2};
    for (int k = 2; k <= 18; ++k) {
        if (c.Info(k) < 0 || c.Info(k) > kMax[k]) return false;
    }
    return true;
}

// The optional inputs of the first call: the maximum order (INFO(9)), the Krylov parameters
// (INFO(13)), the controls of the initial-condition calculation (INFO(17)) and the bandwidths
// (INFO(6)), each set to its default when the option leaves it to the solver, else checked.
// False after a refusal message.
bool OptionalInputs(Ctx& c)
{
    const int neq = c.neq;
    if (c.Info(9) == 0) {
        c.I(LMXORD) = 5;
    } else if (c.I(LMXORD) < 1 || c.I(LMXORD) > 5) {
        FPrintMessage(stderr, "\n\nIllegal value of maximum order %d\n\n", c.I(LMXORD));
        return false;
    }
    if (c.Info(12) != 0) {
        if (c.Info(13) == 0) {
            c.I(LMAXL) = neq < 5 ? neq : 5;
            c.I(LKMP) = c.I(LMAXL);
            c.I(LNRMAX) = 5;
            c.R(LEPLI) = 0.05;
        } else {
            if (c.I(LMAXL) < 1 || c.I(LMAXL) > neq) {
                FPrintMessage(stderr,
                              "\n\nIllegal max. number (=%d) of iteration in the Krylov subspace iteration "
                              "method.\n\n",
                              c.I(LMAXL));
                FPrintMessage(stderr, "\n\nThis value should be between 1 and %d inclusive\n\n", neq);
                return false;
            }
            if (c.I(LKMP) < 1 || c.I(LKMP) > c.I(LMAXL)) {
                FPrintMessage(stderr,
                              "\n\nIllegal number of vectors for orthogonalization (=%d) in the Krylov subspace "
                              "iteration method.\n\n",
                              c.I(LKMP));
                FPrintMessage(stderr, "\n\nThis value should be between 1 and %d inclusive\n\n", c.I(LMAXL));
                return false;
            }
            if (c.I(LNRMAX) < 0) {
                FPrintMessage(stderr,
                              "\n\nIllegal maximum number of restarts for the Krylov subspace iteration "
                              "method.\n\n");
                FPrintMessage(stderr, "\n\nThis value should be nonnegative.\n\n");
                return false;
            }
            if (!(c.R(LEPLI) > 0.0 && c.R(LEPLI) < 1.0)) {
                FPrintMessage(stderr,
                              "\n\nIllegal convergence test constant (=%g) for the Krylov subspace iteration "
                              "method.\n\n",
                              c.R(LEPLI));
                return false;
            }
        }
    }
    if (c.Info(11) != 0) {
        if (c.Info(17) == 0) {
            c.I(LMXNIT) = c.Info(12) == 0 ? 5 : 15;
            c.I(LMXNJ) = c.Info(12) == 0 ? 6 : 2;
            c.I(LMXNH) = 5;
            c.I(LLSOFF) = 0;
            c.R(LEPIN) = 0.01;
        } else if (c.I(LMXNIT) < 1 || c.I(LMXNJ) < 1 || c.I(LMXNH) < 1 || c.I(LLSOFF) < 0 || c.I(LLSOFF) > 1 ||
                   !(c.R(LEPIN) > 0.0)) {
            FPrintMessage(stderr, "\n\nOne of the input for info[17]=1 is illegal.\n\n");
            return false;
        }
    }
    if (c.Info(12) == 0 && c.Info(6) != 0) {
        if (c.I(LML) < 0 || c.I(LML) >= neq) {
            FPrintMessage(stderr, "\n\nThe value of ml=%d should be between 0 and %d inclusive\n\n", c.I(LML), neq - 1);
            return false;
        }
        if (c.I(LMU) < 0 || c.I(LMU) >= neq) {
            FPrintMessage(stderr, "\n\nThe value of mj=%d should be between 0 and %d inclusive\n\n", c.I(LMU), neq - 1);
            return false;
        }
    }
    return true;
}

// The lengths of RWORK and IWORK that the options ask for, the matrix type and the iteration
// method they select, checked against the lengths given (lrw, liw) and, with the Krylov method,
// by the preconditioner. False after a refusal message.
bool LayOutWorkArrays(Ctx& c, int nrt, int lrw, int liw)
{
    const int neq = c.neq;
    const int lenic = (c.Info(10) == 1 || c.Info(10) == 3) ? neq : 0;
    const int lenid = (c.Info(11) == 1 || c.Info(16) == 1) ? neq : 0;
    const int mxord = c.I(LMXORD);
    long lenrw, leniw, lenpd;
    if (c.Info(12) == 0) {
        const int ncphi = mxord + 1 > 4 ? mxord + 1 : 4;
        if (c.Info(6) == 0) {
            lenpd = static_cast<long>(neq) * neq;
            c.I(LMTYPE) = c.Info(5) == 0 ? 2 : 1;
            lenrw = 60 + 3L * nrt + lenpd + static_cast<long>(ncphi + 3) * neq;
        } else {
            const int ml = c.I(LML), mu = c.I(LMU);
            lenpd = (2L * ml + mu + 1) * neq;
            lenrw = 60 + 3L * nrt + lenpd + static_cast<long>(ncphi + 3) * neq;
            if (c.Info(5) == 0) {
                c.I(LMTYPE) = 5;
                lenrw += 2L * (neq / (1L + ml + mu) + 1);
            } else {
                c.I(LMTYPE) = 4;
            }
        }
        leniw = 40 + lenic + lenid + neq;
        if (c.Info(16) != 0) lenrw += neq;
        c.I(LMITER) = 0;
    } else {
        const KrylovWorkLengths k =
            KrylovLengths(neq, mxord, nrt, c.I(LMAXL), c.I(LKMP), c.I(LLNWP), c.I(LLNIWP), c.info);
        lenpd = k.krylov;
        c.I(LLOCWP) = static_cast<int>(lenpd + 1);
        lenrw = k.real;
        leniw = k.integer;
        c.I(LMTYPE) = 3;
        c.I(LMITER) = 1;
    }
    c.I(LNIW) = static_cast<int>(leniw);
    c.I(LNRW) = static_cast<int>(lenrw);
    c.I(LNPD) = static_cast<int>(lenpd);
    c.I(LLCIWP) = 41 + lenic + lenid;
    if (lrw < lenrw) {
        FPrintMessage(stderr, "\n\nNot enough real storage space\n\n");
        return false;
    }
    if (liw < leniw) {
        FPrintMessage(stderr, "\n\nNot enough integer storage space\n\n");
        return false;
    }
    if (c.Info(12) != 0) {
        // The preconditioner's own checks of its parameters and work lengths, but for the export
        // channel (IPAR(29)): nothing writes to it, and an export without one ends the first
        // set-up as any export does. Made here because the set-up takes its options as given: with
        // options that need more than IWORK(27) and IWORK(28) reserve it would write past the
        // ends of RWORK and IWORK.
        int iparam[30];
        for (int k = 0; k < 30; ++k) iparam[k] = c.ipar[k];
        if (iparam[9] == 1 && iparam[28] <= 0) iparam[28] = 1;
        int n = neq, lenwp = c.I(LLNWP), leniwp = c.I(LLNIWP), code = 0, minwp = 0, miniwp = 0;
        DJCHECK(&n, &lenwp, &leniwp, c.rpar, iparam, &code, &minwp, &miniwp);
        if (code != 0) {
            FPrintMessage(stderr, "\n\nIllegal preconditioner parameters or work lengths (code %d).\n\n", code);
            return false;
        }
    }
    return true;
}

// The constraint codes of IWORK (INFO(10)) and the initial Y that must meet them, and the ID
// vector (INFO(11) = 1 or INFO(16) = 1). False after a refusal message.
bool ConstraintsAndIdVector(Ctx& c, double* y)
{
    const int neq = c.neq;
    const int lenic = (c.Info(10) == 1 || c.Info(10) == 3) ? neq : 0;
    const int lenid = (c.Info(11) == 1 || c.Info(16) == 1) ? neq : 0;
    if (lenic != 0) {
        for (int i = 0; i < neq; ++i) {
            if (c.iwork[LICNS - 1 + i] < -2 || c.iwork[LICNS - 1 + i] > 2) {
                FPrintMessage(stderr, "\n\nIllegal iwork value with info[10] different from 0.\n\n");
                return false;
            }
        }
        int n = neq, iret = 0;
        DCNST0(&n, y, c.iwork + LICNS - 1, &iret);
        if (iret != 0) {
            FPrintMessage(stderr, "\n\nY[%d] and iwork[%d] are inconsistent.\n\n", iret, iret + 40);
            return false;
        }
    }
    if (lenid != 0) {
        const int* id = c.iwork + LICNS - 1 + lenic;
        for (int i = 0; i < neq; ++i) {
            if (id[i] != 1 && id[i] != -1) {
                FPrintMessage(stderr, "\n\nIllegal iwork value with info[11] different from 0.\n\n");
                return false;
            }
        }
    }
    return true;
}

// RTOL and ATOL (scalars, or vectors with INFO(2) = 1): none negative, not all zero. Checked on
// every call, since the caller may change them between calls. False after a refusal message.
bool TolerancesValid(const Ctx& c, const double* rtol, const double* atol)
{
    const int count = c.Info(2) == 0 ? 1 : c.neq;
    bool anyPositive = false;
    for (int i = 0; i < count; ++i) {
        if (rtol[i] < 0.0) {
            FPrintMessage(stderr, "Value of some rtol component -ve\n\n");
            return false;
        }
        if (atol[i] < 0.0) {
            FPrintMessage(stderr, "Value of some atol component -ve\n\n");
            return false;
        }
        if (rtol[i] > 0.0 || atol[i] > 0.0) anyPositive = true;
    }
    if (!anyPositive) {
        FPrintMessage(stderr, "Values of all rtol and atol components are zero\n\n");
        return false;
    }
    return true;
}

// Where the vectors of the call lie in RWORK from LDELTA: DELTA, SAVR (Krylov method only), E,
// WT, VT (INFO(16) only), the PHI history, the three root-function vectors R0, R1, RX, then
// the matrix or Krylov work WM. Returns R0.
double* PlaceWorkArrays(Ctx& c, int nrt)
{
    const int neq = c.neq;
    const int mxord = c.I(LMXORD);
    const int ncphi = c.Info(12) == 0 ? (mxord + 1 > 4 ? mxord + 1 : 4) : mxord + 1;
    double* p = c.rwork + LDELTA - 1;
    c.delta = p;
    c.savr = c.Info(12) != 0 ? p + neq : p;
    c.e = c.savr + neq;
    c.wt = c.e + neq;
    c.vt = c.Info(16) != 0 ? c.wt + neq : c.wt;
    c.phi = c.vt + neq;
    double* r0 = c.phi + static_cast<long>(ncphi) * neq;
    c.wm = r0 + 3L * nrt;
    return r0;
}

}  // namespace
}  // namespace zyr::solvers::daskr

using namespace zyr::solvers::daskr;

extern "C" void DASKR(ZYRSystem* system, int* neqp, double* t, double* y, double* yprime, double* tout, int* info,
                      double* rtol, double* atol, int* idid, double* rwork, int* lrw, int* iwork, int* liw,
                      double* rpar, int* ipar, DaskrJacFunc jac, DaskrPsolFunc psol, DaskrRootFunc rt, int* nrtp,
                      int* jroot, double* hminused, double* hmaxused, int64_t* ordercount, double* tleft, double* yleft,
                      double* ypleft)
{
    auto I = [&](int k) -> int& { return iwork[k - 1]; };
    auto R = [&](int k) -> double& { return rwork[k - 1]; };
    auto INFO = [&](int k) { return info[k - 1]; };

    if (info[0] == -1) {
        FPrintMessage(stderr, "%s", kError);
        FPrintMessage(stderr, "The last step terminated with idid = %d\n", *idid);
        FPrintMessage(stderr, "\nRun terminating.\n\n");
        ExitSimulation(1);
    }
    if (info[0] != 0 && info[0] != 1) {
        Refused(info, idid);
        return;
    }
    const int neq = *neqp;
    const int nrt = *nrtp;
    Ctx c{};
    c.system = system;
    c.neq = neq;
    c.info = info;
    c.rwork = rwork;
    c.iwork = iwork;
    c.rpar = rpar;
    c.ipar = ipar;
    c.jac = jac;
    c.psol = psol;
    SetStepReportArguments(c, tout, tleft, yleft, ypleft, hminused, hmaxused, ordercount);

    if (info[0] == 0) {
        // The first call: the options, the size of the system and the work arrays are checked,
        // and the counters start.
        if (!OptionsInRange(c)) {
            Refused(info, idid);
            return;
        }
        if (neq < 1) {
            FPrintMessage(stderr, "\n\nIllegal value of neq %d\n\n", neq);
            Refused(info, idid);
            return;
        }
        // The record of a new integration holds back no discontinuity.
        DaskrRecord& rec0 = Record(neq);
        rec0.tdisc = 1e30;
        rec0.pendingDiscon = 0;
        if (!OptionalInputs(c) || !LayOutWorkArrays(c, nrt, *lrw, *liw) || !ConstraintsAndIdVector(c, y)) {
            Refused(info, idid);
            return;
        }
        // The routines the options call for must be there.
        if ((INFO(12) == 0 && INFO(5) != 0 && !jac) || (INFO(12) != 0 && INFO(11) != 0 && !psol) || (nrt > 0 && !rt)) {
            FPrintMessage(stderr, "\n\nA routine that the options call for (JAC, PSOL or RT) is missing.\n\n");
            Refused(info, idid);
            return;
        }
        // T and TOUT finite (an infinite TOUT would double the step until it is infinite, a NaN
        // fill Y with NaN), TOUT apart from T, the number of root functions, HMAX.
        if (!std::isfinite(*t) || !std::isfinite(*tout)) {
            FPrintMessage(stderr, "\n\nThe values of t=%g and tout=%g must be finite\n\n", *t, *tout);
            Refused(info, idid);
            return;
        }
        if (*tout == *t) {
            FPrintMessage(stderr, "\n\nThe values of tout and t are equal (%g)\n\n", *t);
            Refused(info, idid);
            return;
        }
        if (nrt < 0) {
            FPrintMessage(stderr, "\n\nIllegal number of constraints functions (=%d).\n\n", nrt);
            FPrintMessage(stderr, "\n\nThis value should be positive.\n\n");
            Refused(info, idid);
            return;
        }
        if (INFO(7) != 0 && !(R(LHMAX) > 0.0)) {
            FPrintMessage(stderr, "\n\nThe value of hmax (%g) is -ve\n\n", R(LHMAX));
            Refused(info, idid);
            return;
        }
        // The counters of the integration start at zero.
        for (int k = LNST; k <= LNCFL; ++k) I(k) = 0;
        I(LNNI) = I(LNLI) = I(LNPS) = 0;
        I(LNRTE) = 0;
        I(LKPRIN) = INFO(18);
        if (INFO(12) != 0) ipar[27] = 0;  // the preconditioner's factor need, written by its set-ups
        // Without preconditioner set-ups no factors exist: positions left in IPAR by an earlier
        // integration are cleared, so that the solve leaves its vectors unpreconditioned instead
        // of reading factors that no set-up of this integration wrote.
        if (INFO(12) != 0 && INFO(15) == 0)
            for (int k = 20; k < 27; ++k) ipar[k] = 0;
        *idid = DASKR_STEP;
    }

    DaskrRecord& rec = Record(neq);
    c.rec = &rec;
    // The counts at the start of the call: the step limit per call and the performance warnings
    // count from them.
    I(LNSTL) = I(LNST);
    rec.nst0 = I(LNST);
    rec.nni0 = I(LNNI);
    rec.nli0 = I(LNLI);
    rec.ncfn0 = I(LNCFN);
    rec.ncfl0 = I(LNCFL);
    rec.nwarn = 0;
    if (!TolerancesValid(c, rtol, atol)) {
        Refused(info, idid);
        return;
    }
    double* r0 = PlaceWorkArrays(c, nrt);
    double* r1 = r0 + nrt;
    double* rx = r1 + nrt;
    double* psi = rwork + LPSI - 1;
    int neqv = neq;
    double uround = R(LROUND);
    double tn = 0.0, h = 0.0;
    bool done = false;

    auto normalReturn = [&]() {
        R(LTN) = tn;
        R(LH) = h;
        R(LTLAST) = *t;
    };
    // Root check of the given job at tn; true when the call returns (roots ill defined, or a root
    // found before tout, with t at it).
    // With a discontinuity held back, the history beyond it is the old branch extended past it:
    // the search ends at the last time before it (the discontinuity is delivered next, and the
    // roots after it come from the restarted integration). Searched up to TN, it returned roots
    // of the old branch after the discontinuity, and then the discontinuity, back in time.
    auto checkRoots = [&](int job) {
        int irt = 0, kold = I(LKOLD), info3 = INFO(3);
        double end = *tout;
        if (rec.pendingDiscon && (info3 == 1 || (end - rec.tleftHeld) * h > 0.0)) {
            end = rec.tleftHeld;
            info3 = 0;
        }
        DRCHEK(&job, rt, nrtp, neqp, &tn, &end, y, yprime, c.phi, psi, &kold, r0, r1, rx, jroot, &irt, &uround, &info3,
               rwork, iwork, rpar, ipar);
        if (irt < 0) {
            IllDefinedRoots(R(LT0));
            Refused(info, idid);
            return true;
        }
        if (irt == 1) {
            I(LIRFND) = 1;
            *idid = DASKR_ROOT;
            *t = R(LT0);
            normalReturn();
            return true;
        }
        return false;
    };
    auto interpolate = [&](double at) {
        int kold = I(LKOLD);
        DDATRP(&tn, &at, y, yprime, &neqv, &kold, c.phi, psi);
    };

    if (info[0] == 1) {
        // A continuation call: it goes on from the last step (H within HMAX); roots in the steps
        // already taken come first.
        tn = R(LTN);
        h = R(LH);
        if (!std::isfinite(*t) || !std::isfinite(*tout)) {
            FPrintMessage(stderr, "\n\nThe values of t=%g and tout=%g must be finite\n\n", *t, *tout);
            Refused(info, idid);
            return;
        }
        if (INFO(7) != 0 && std::fabs(h) > R(LHMAX)) h = std::copysign(R(LHMAX), h);
        if (nrt > 0) {
            if (checkRoots(DASKR_ROOTS_ON_CONTINUATION)) return;
            I(LIRFND) = 0;
        }
        // A held-back discontinuity whose time TOUT now reaches.
        if (rec.pendingDiscon && (*tout - rec.tdisc) * h >= 0.0) {
            int kold = I(LKOLD);
            double td = rec.tdisc;
            double tl = rec.tleftHeld;
            DDATRP(&tn, &td, y, yprime, &neqv, &kold, c.phi, psi);
            DDATRP(&tn, &tl, yleft, ypleft, &neqv, &kold, c.phi, psi);
            *tleft = tl;
            *t = td;
            rec.pendingDiscon = 0;
            *idid = DASKR_DISCONTINUITY;
            return;
        }
        // TOUT equal to T, or behind it, or beyond TSTOP; and whether the points already integrated
        // answer the call (TOUT passed, one step asked for with INFO(3), TSTOP reached).
        if (*tout == *t) {
            interpolate(*tout);
            *idid = DASKR_AT_TOUT;
            normalReturn();
            return;
        }
        if ((*tout - *t) * h < 0.0) {
            FPrintMessage(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", *tout, *t);
            Refused(info, idid);
            return;
        }
        if (INFO(4) != 0) {
            const double tstop = R(LTSTOP);
            if ((tn - tstop) * h > 0.0) {
                FPrintMessage(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", tstop, tn);
                Refused(info, idid);
                return;
            }
            if ((tstop - *tout) * h < 0.0) {
                Refused(info, idid);
                return;
            }
        }
        if (INFO(4) == 0) {
            if ((tn - *tout) * h >= 0.0) {
                interpolate(*tout);
                *t = *tout;
                *idid = DASKR_AT_TOUT;
                done = true;
            } else if (INFO(3) != 0 && (tn - *t) * h > 0.0) {
                interpolate(tn);
                *t = tn;
                *idid = DASKR_STEP;
                done = true;
            }
        } else {
            const double tstop = R(LTSTOP);
            if ((tn - *tout) * h >= 0.0) {
                interpolate(*tout);
                *t = *tout;
                *idid = DASKR_AT_TOUT;
                done = true;
            } else if (INFO(3) != 0 && (tn - *t) * h > 0.0) {
                interpolate(tn);
                *t = tn;
                *idid = DASKR_STEP;
                done = true;
            } else if (std::fabs(tn - tstop) <= 100.0 * uround * (std::fabs(tn) + std::fabs(h))) {
                interpolate(tstop);
                *t = tstop;
                *idid = DASKR_AT_TSTOP;
                done = true;
            } else if ((tn + h - tstop) * h > 0.0) {
                h = tstop - tn;
            }
        }
        if (done) {
            normalReturn();
            return;
        }
    } else {
        // The first call: the unit roundoff, the weights, the initial-condition calculation, the
        // first step size, the history of Y and H Y', the roots at the start.
        tn = *t;
        *idid = DASKR_STEP;
        uround = machunitroundoff();
        R(LROUND) = uround;
        R(LEPCON) = 0.33;
        R(LSQRN) = std::sqrt(static_cast<double>(neq));
        R(LRSQRN) = 1.0 / R(LSQRN);
        if (Weights(c, y, rtol, atol) != 0) {
            FPrintMessage(stderr, "\n\nSome element of the wt array is zero\n\n");
            Refused(info, idid);
            return;
        }
        const double hmin0 = 4.0 * uround * std::fmax(std::fabs(*t), std::fabs(*tout));
        if (INFO(11) != 0) {
            if (INFO(17) == 0) {
                R(LSTOL) = std::pow(uround, 0.6667);
            } else if (!(R(LSTOL) > 0.0)) {
                FPrintMessage(stderr, "\n\nOne of the input for info[17]=1 is illegal.\n\n");
                Refused(info, idid);
                return;
            }
        }
        // An interval below the smallest step, or a TSTOP at T, cannot be stepped (a refusal would
        // end the run; a zero first step gives NaN): the call returns there with Y and Y' as
        // given, INFO(1) left at 0, so that the next call starts afresh.
        if (std::fabs(*tout - *t) < hmin0) {
            *t = *tout;
            *idid = DASKR_AT_TOUT;
            return;
        }
        if (INFO(4) != 0 && std::fabs(R(LTSTOP) - *t) < hmin0) {
            *t = R(LTSTOP);
            *idid = DASKR_AT_TSTOP;
            return;
        }
        double h0 = 0.0;
        if (!InitialStep(c, *t, *tout, DDWNRM(&neqv, yprime, c.vt, rpar, ipar), h0)) {
            Refused(info, idid);
            return;
        }
        if (INFO(11) != 0) {
            // Consistent initial conditions, twice (the second with weights from the new Y).
            bool anyAlgebraic = false;
            if (INFO(11) == 1 || INFO(16) == 1) {
                const int* id = IdVector(c);
                for (int i = 0; i < neq; ++i) anyAlgebraic = anyAlgebraic || id[i] < 0;
            }
            // The scaled norm is that of the Y' calculation (INFO(11) = 1): with INFO(11) = 2 the
            // iteration has CJ = 0, and a scale of |TOUT - T| CJ would make every norm 0, so
            // that nothing is computed and success reported.
            double tscale = (INFO(11) != 1 || anyAlgebraic) ? 0.0 : std::fabs(*tout - *t);
            // The calculation scales its norms by |TOUT - T| / H: where that is beyond the largest
            // double (ends of opposite signs near it, or a span far beyond the first step) every
            // norm is infinite and no iterate can be judged, so the call is refused rather than
            // run on infinite norms (which ended in a failure, or in success with Y' unchanged).
            if (tscale > 0.0 && !std::isfinite(tscale / std::fabs(h0))) {
                FPrintMessage(stderr,
                              "\n\nThe interval from t=%g to tout=%g is too wide to scale the calculation of the "
                              "initial derivatives (first step %g)\n\n",
                              *t, *tout, h0);
                Refused(info, idid);
                return;
            }
            double epconi = R(LEPIN) * R(LEPCON);
            // The new iterates of the calculation and the preconditioner solve's work vector.
            std::vector<double> scratch;
            try {
                scratch.resize(3 * static_cast<std::size_t>(neq));
            } catch (const std::bad_alloc&) {
                FatalAllocError("DASKR");
            }
            int icopt = INFO(11);
            int icnflg = (INFO(10) == 1 || INFO(10) == 3) ? 1 : 0;
            int jflg = INFO(15);
            int* icnstr = iwork + LICNS - 1;
            int* id = const_cast<int*>(IdVector(c));
            DaskrNlsicFunc nlsic = INFO(12) == 0 ? &::DDASID : &::DDASIK;
            for (int nic = 1; nic <= 2; ++nic) {
                if (nic == 2 && Weights(c, y, rtol, atol) != 0) {
                    *idid = DASKR_BAD_WEIGHT;
                    ErrorMessages(c, *idid, tn, h0, *tout);
                    info[0] = -1;
                    return;
                }
                int id2 = 1;
                ::DDASIC(system, &tn, y, yprime, &neqv, &icopt, id, jac, psol, &h0, &tscale, c.wt, &nic, &id2, rpar,
                         ipar, c.phi, c.savr, c.delta, c.e, scratch.data(), scratch.data() + neq,
                         scratch.data() + 2 * static_cast<std::size_t>(neq), c.wm, iwork, &R(LROUND), &R(LEPLI),
                         &R(LSQRN), &R(LRSQRN), &epconi, &R(LSTOL), &jflg, &icnflg, icnstr, nlsic);
                if (id2 < 0) {
                    *idid = id2;
                    ErrorMessages(c, *idid, tn, h0, *tout);
                    info[0] = -1;
                    *t = tn;
                    R(LTN) = tn;
                    R(LH) = h0;
                    return;
                }
            }
            if (INFO(14) != 0) {
                *idid = DASKR_DISCONTINUITY;
                if (INFO(11) == 1) R(LHOLD) = h0;
                R(LTN) = tn;
                R(LH) = h0;
                R(LTSPAN) = std::fabs(*t) + 1000.0 * std::fabs(h0);
                return;
            }
            if (Weights(c, y, rtol, atol) != 0) {
                FPrintMessage(stderr, "\n\nSome element of the wt array is zero\n\n");
                Refused(info, idid);
                return;
            }
            if (!InitialStep(c, *t, *tout, DDWNRM(&neqv, yprime, c.vt, rpar, ipar), h0)) {
                Refused(info, idid);
                return;
            }
        }
        h = h0;
        R(LTSPAN) = std::fabs(*t) + 1000.0 * std::fabs(h0);
        for (int i = 0; i < neq; ++i) {
            c.Phi(1)[i] = y[i];
            c.Phi(2)[i] = h0 * yprime[i];
        }
        R(LT0) = *t;
        I(LIRFND) = 0;
        psi[0] = h0;
        psi[1] = 2.0 * h0;
        I(LKOLD) = 1;
        if (nrt > 0) {
            int job = DASKR_ROOTS_AT_START, irt = 0, kold = 1, info3 = INFO(3);
            DRCHEK(&job, rt, nrtp, neqp, &tn, tout, y, yprime, c.phi, psi, &kold, r0, r1, rx, jroot, &irt, &uround,
                   &info3, rwork, iwork, rpar, ipar);
            if (irt < 0) {
                IllDefinedRoots(R(LT0));
                Refused(info, idid);
                return;
            }
        }
    }

    // The step loop.
    int jstart = info[0];
    for (;;) {
        // The step limit of one call.
        if (I(LNST) - I(LNSTL) >= DASKR_MAX_STEPS_PER_CALL) {
            *idid = DASKR_TOO_MANY_STEPS;
            break;
        }
        // The Krylov method's performance since the start of the call: up to ten warnings when
        // the linear iterations per nonlinear one or the failure rates are high.
        if (INFO(12) != 0) {
            const int nstd = I(LNST) - rec.nst0;
            const int nnid = I(LNNI) - rec.nni0;
            if (nstd >= 10 && nnid != 0) {
                const double avlin = static_cast<double>(I(LNLI) - rec.nli0) / nnid;
                const double rcfn = static_cast<double>(I(LNCFN) - rec.ncfn0) / nstd;
                const double rcfl = static_cast<double>(I(LNCFL) - rec.ncfl0) / nnid;
                const bool lavl = avlin > I(LMAXL), lcfn = rcfn > 0.9, lcfl = rcfl > 0.9;
                if ((lavl || lcfn || lcfl) && ++rec.nwarn <= 10) {
                    // Each condition is a warning of its own, with its own heading.
                    auto warn = [&](const char* what, double value) {
                        FPrintMessage(stderr, "\n\nWarning in DASKR\n\n");
                        FPrintMessage(stderr, "poor iterative algorithm performance At t=%g\n", tn);
                        FPrintMessage(stderr, "%s = %g.\n", what, value);
                    };
                    if (lavl) warn("Average number of line iteration", avlin);
                    if (lcfn) warn("Nonlinear convergence failure rate", rcfn);
                    if (lcfl) warn("Linear convergence failure rate", rcfl);
                }
            }
        }
        // The weights from the last accepted Y (the first history column).
        if (Weights(c, c.Phi(1), rtol, atol) != 0) {
            *idid = DASKR_BAD_WEIGHT;
            break;
        }
        // Tolerances too small for the machine precision: raised, and the call fails.
        {
            const double rr = DDWNRM(&neqv, c.Phi(1), c.wt, rpar, ipar) * 100.0 * uround;
            if (rr > 1.0) {
                const int count = INFO(2) == 0 ? 1 : neq;
                for (int i = 0; i < count; ++i) {
                    rtol[i] *= rr;
                    atol[i] *= rr;
                }
                *idid = DASKR_TOO_ACCURATE;
                break;
            }
        }
        // The smallest step allowed here, and H within HMAX.
        const double hmin = DaeSmallestStep(uround, tn, *tout, R(LTSPAN));
        if (INFO(7) != 0 && std::fabs(h) > R(LHMAX)) h = std::copysign(R(LHMAX), h);
        h = DaeStepWithinRange(tn, h);
        // One step.
        {
            double hminv = hmin;
            int jflg = INFO(15);
            int nonneg = (INFO(10) == 2 || INFO(10) == 3) ? 1 : 0;
            DaskrNlsFunc nls = INFO(12) == 0 ? &::DNEDD : &::DNEDK;
            ::DDSTP(system, &tn, y, yprime, &neqv, jac, psol, &h, c.wt, c.vt, &jstart, idid, rpar, ipar, c.phi, c.savr,
                    c.delta, c.e, c.wm, iwork, &R(LALPHA), &R(LBETA), &R(LGAMMA), &R(LPSI), &R(LSIGMA), &R(LCJ),
                    &R(LCJOLD), &R(LHOLD), &R(LS), &hminv, &R(LROUND), &R(LEPLI), &R(LSQRN), &R(LRSQRN), &R(LEPCON),
                    &I(LPHASE), &I(LJCALC), &jflg, &I(LK), &I(LKOLD), &I(LNS), &nonneg, &I(LMITER), nls, &rec.tdisc,
                    hminused, hmaxused, ordercount, tout, tleft, yleft, ypleft);
        }
        info[0] = jstart;
        // A failed step ends the call; an accepted one waits for real time when the run is paced.
        if (*idid < 0) break;
        if (system && system->integratorServices && system->integratorServices->realTimeWait)
            system->integratorServices->realTimeWait(tn);
        // A located discontinuity: returned when TOUT reaches it, else held back for a later call
        // and the call goes on.
        // A root before the discontinuity comes first: the discontinuity is then held back and
        // delivered by the next call (returned at once, it lost the root, which the restarted
        // integration starts past).
        if (*idid == DASKR_DISCONTINUITY) {
            rec.pendingDiscon = 1;
            rec.tleftHeld = *tleft;
            if ((rec.tdisc - *tout) * h <= 0.0) {
                if (nrt > 0) {
                    if (checkRoots(DASKR_ROOTS_AFTER_STEP)) return;
                    // the search interpolated into Y and Y': the state after the discontinuity
                    interpolate(rec.tdisc);
                }
                rec.pendingDiscon = 0;
                *idid = DASKR_DISCONTINUITY;
                tn = rec.tdisc;
                *t = rec.tdisc;
                return;
            }
            *idid = DASKR_STEP;
        }
        // Roots in the step just taken.
        if (nrt > 0) {
            if (checkRoots(DASKR_ROOTS_AFTER_STEP)) return;
        }
        // Whether the call is done: TSTOP reached, TOUT passed, or one step asked for with
        // INFO(3); else the next step ends at TSTOP at the latest.
        if (INFO(4) == 0) {
            if ((tn - *tout) * h >= 0.0) {
                interpolate(*tout);
                *t = *tout;
                *idid = DASKR_AT_TOUT;
                done = true;
            } else if (INFO(3) != 0) {
                *t = tn;
                *idid = DASKR_STEP;
                done = true;
            }
        } else {
            // TOUT is tested before the closeness to TSTOP: a step cut to end at TSTOP may pass
            // TOUT, which would otherwise be skipped (the call returning at TSTOP instead).
            const double tstop = R(LTSTOP);
            if ((tn - *tout) * h >= 0.0) {
                interpolate(*tout);
                *t = *tout;
                *idid = DASKR_AT_TOUT;
                done = true;
            } else if (std::fabs(tn - tstop) <= 100.0 * uround * (std::fabs(tn) + std::fabs(h))) {
                interpolate(tstop);
                *t = tstop;
                *idid = DASKR_AT_TSTOP;
                done = true;
            } else if (INFO(3) != 0) {
                *t = tn;
                *idid = DASKR_STEP;
                done = true;
            } else if ((tn + h - tstop) * h > 0.0) {
                h = tstop - tn;
            }
        }
        if (done) {
            normalReturn();
            return;
        }
    }
    // Error exit.
    ErrorMessages(c, *idid, tn, h, *tout);
    info[0] = -1;
    *t = tn;
    R(LTN) = tn;
    R(LH) = h;
}
