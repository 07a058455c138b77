// One step of the LSODA integrator: the published STODA with its routines (PRJA, SOLSY,
// CORRECTION, CORFAILURE, METHODSWITCH, ORDERSWITCH, SCALEH, RESETCOEFF, ENDSTODA), and these
// changes:
// - zero-derivative marks: a marked state whose derivative is exactly 0 keeps its predicted value;
// - a correction that is not finite, or a panic step reduction asked for by the model during the
//   check evaluation, is a panic failure (step cut to a tenth; 20 close ones end the run);
// - every accepted point is evaluated once more with flag 2 (the check), which reports
//   discontinuities and time events to the driver;
// - the iteration matrix is built from the model's Jacobian column evaluators (whole-model
//   columns for n < 4, on request, or where no column evaluator is installed) into a dense or
//   sparse matrix;
// - the maximum step is applied directly in SCALEH; the minimum step is 0; up to 20 corrector
//   failures per step;
// - a step size below the resolution of t advances t by one unit in the last place; after
//   kMaxStepsBelowResolution such accepted steps in a row the next one ends the step with
//   kStepBelowResolution instead;
// - switching to BDF is refused while h is at hmax or a time event is close, and follows fixed
//   rules when the estimates are polluted by roundoff.
#include <cmath>

#include "core/discontinuity.h"
#include "core/enable_states.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "solvers/equilibration.h"
#include "solvers/lsoda/lsoda_impl.h"
#include "solvers/lu.h"

namespace zyr::solvers::lsoda {
namespace {

// Adams stability limits of h times the Lipschitz estimate, orders 1 to 12.
const double sm1[13] = {0., 0.5, 0.575, 0.55, 0.45, 0.35, 0.25, 0.2, 0.15, 0.1, 0.075, 0.05, 0.025};

// Outcomes passed between Correct, CorFailure, PanicFailure and Run: kConverged leaves the
// corrector loop, kRetry means the history was retracted and rh_ set for another attempt, kFailed
// and kStopped end the step with kflag -2 and -4, and kPanicAbort abandons the step after 20 close
// panic failures.
enum CorrectorResult { kConverged = 0, kRetry = 1, kFailed = 2, kStopped = 3, kPanicAbort = 4 };

// Holds one call's work on a single step. The per-attempt values (told_, m_, del_, delp_, rh_,
// ncf_, pnorm_) pass between the corrector, the failure handlers and the error test. Everything
// that must outlive the call lives in the common block and the vectors.
class Step {
public:
    // c is dereferenced at once, so it must not be null; p and v are held by reference and must
    // outlive the object, which stoda keeps only for one Run.
    Step(const LsodaProblem& p, const LsodaVectors& v, double* y, int* flag, int nsteps, LsodaCommon* c)
        : p_(p), v_(v), y_(y), flag_(flag), nsteps_(nsteps), c_(*c), n_(p.n)
    {}
    void Run();

private:
    double* Yh(int j) const { return Column(v_.yh, n_, j); }  // published yh[j + 1]
    void ResetCoeff();
    void ScaleH(double rh);
    void Predict();
    void Retract();
    int Correct();
    bool FormMatrix();
    void Solve(double* x);
    int CorFailure();
    int PanicFailure();
    void MethodSwitch(double dsm, double pnorm, double* rh);
    int OrderSwitch(double* rhup, double dsm, double* rh);
    void EndStoda();
    // The panic abort: the history goes back to the step's start (the driver prints the advice).
    void AbandonStep()
    {
        c_.tn = told_;
        Retract();
    }
    void Evaluate(double t, double* ydot)
    {
        lsodaderiv(p_.system, ydot, y_, t, flag_, c_.lockmode, c_.ysafe, c_.jacbuf);
    }
    bool StopRequested() const { return p_.system->stopRequest != 0; }

    const LsodaProblem& p_;
    const LsodaVectors& v_;
    double* y_;
    int* flag_;
    int nsteps_;
    LsodaCommon& c_;
    int n_;
    double told_ = 0, pnorm_ = 0, del_ = 0, delp_ = 0, rh_ = 0, pdh_ = 0;
    int m_ = 0, ncf_ = 0;
    bool belowResolution_ = false;  // this attempt's h does not change tn
};

void Step::ResetCoeff()
{
    const double* ep1 = c_.elco[c_.nq];
    for (int i = 1; i <= c_.l; ++i) c_.el[i] = ep1[i];
    // rc tracks h el0 relative to its value when the matrix was last built, so a change of el[1]
    // scales it by the same ratio; Run rebuilds the matrix when |rc - 1| exceeds ccmax.
    c_.rc = c_.rc * c_.el[1] / c_.el0;
    c_.el0 = c_.el[1];
    // Convergence constant for the corrector test: nq 1 gives 1/6, nq 5 gives 1/14.
    c_.conit = 0.5 / (c_.nq + 2);
}

// Column j holds h^j y^(j)/j!, so a new h = rh h multiplies it by rh^j; for example, rh 2 at nq 2
// doubles column 1 and quadruples column 2, and column 0 is untouched.
void Step::ScaleH(double rh)
{
    rh = std::fmin(rh, c_.rmax);
    if (c_.meth == 1) {
        c_.irflag = 0;
        // The floor of 1e-6 keeps the division finite while pdlast is still 0.
        pdh_ = std::fmax(std::fabs(c_.h) * c_.pdlast, 0.000001);
        // Under Adams the step is held inside the stability region for the current order. irflag
        // records that this limit bound the step, which MethodSwitch reads.
        if (rh * pdh_ * 1.00001 >= sm1[c_.nq]) {
            rh = sm1[c_.nq] / pdh_;
            c_.irflag = 1;
        }
    }
    // hmax is applied last, so the new |h| never exceeds hmax, whatever rmax or the stability
    // limit allowed.
    if (std::fabs(c_.h) * rh > p_.hmax) rh = p_.hmax / std::fabs(c_.h);
    double r = 1.0;
    for (int j = 1; j <= c_.nq; ++j) {
        r *= rh;
        double* col = Yh(j);
        for (int i = 0; i < n_; ++i) col[i] *= r;
    }
    c_.h *= rh;
    c_.rc *= rh;
    // Blocks a further order change for l more steps.
    c_.ialth = c_.l;
}

void Step::Predict()
{
    // Adds each column into the one below it, Pascal-triangle fashion, which shifts the Taylor
    // history one step ahead. For nq 2, column 0 becomes c0+c1+c2 and column 1 becomes c1+2c2.
    for (int j = c_.nq; j >= 1; --j)
        for (int i1 = j; i1 <= c_.nq; ++i1) {
            double* a = Yh(i1 - 1);
            const double* b = Yh(i1);
            for (int i = 0; i < n_; ++i) a[i] += b[i];
        }
}

void Step::Retract()
{
    // The same loop with subtraction undoes Predict exactly in exact arithmetic. For nq 2 it first
    // turns column 1 back into c1+c2, then restores c0 and c1.
    for (int j = c_.nq; j >= 1; --j)
        for (int i1 = j; i1 <= c_.nq; ++i1) {
            double* a = Yh(i1 - 1);
            const double* b = Yh(i1);
            for (int i = 0; i < n_; ++i) a[i] -= b[i];
        }
}

// The iteration matrix I - h el0 J by differences; false on a zero pivot.
bool Step::FormMatrix()
{
    ZYRSystem* s = p_.system;
    const IntegratorServices* services = Services(s);
    // nslp records the step of this build, for the msbp age test in Run; rc is set to 1 because
    // the matrix now matches the current h el0.
    c_.nslp = c_.nst;
    c_.ipup = 0;
    c_.crate = 0.7;
    c_.rc = 1.0;
    // fulljac is only ever set here, never cleared, so once whole-model columns are used they stay
    // in use.
    if (n_ < 4 || IsFullModelJacobian() || !s->jacobianColumn) c_.fulljac = 1;
    SparseMatrix* jac = p_.jac;
    ZeroSparseMatrix(jac);
    if (services->countJacobianEval) services->countJacobianEval(s);
    SetJacPerturbation(1);
    const double hl0 = c_.h * c_.el0;
    const double fac = vmnorm(n_, v_.savf, v_.ewt);
    // Floor for the perturbation: 1000 |h| uround n times the weighted derivative norm. If that
    // product is 0 (zero h or zero derivatives), a floor of 1 is used instead.
    double r0 = 1000.0 * std::fabs(c_.h) * c_.uround * n_ * fac;
    if (r0 == 0.0) r0 = 1.0;
    const double srur = std::sqrt(c_.uround);
    double* jacbuf = c_.jacbuf;
    int fullFlag = 1;
    for (int j = 0; j < n_; ++j) {
        // jacbuf starts as savf, so a disabled state, which gets no evaluation, yields a zero
        // column.
        for (int i = 0; i < n_; ++i) jacbuf[i] = v_.savf[i];
        const double yj = y_[j];
        // ewt holds reciprocal weights, so r0/ewt[j] is r0 times the weight. With uround 2.2e-16,
        // srur is about 1.5e-8, and y_j = 100 gives r about 1.5e-6 unless the floor is larger.
        const double r = std::fmax(srur * std::fabs(yj), r0 / v_.ewt[j]);
        y_[j] += r;
        if (c_.fulljac) {
            s->modelEvaluate(s, c_.tn, y_, jacbuf, nullptr, &fullFlag);
        } else if (IsStateEnabled(&j)) {
            s->jacobianColumn(s, c_.tn, y_, jacbuf, nullptr, j);
        }
        // Each column becomes -h el0 df/dy_j; the identity is added only after the norm has been
        // taken.
        const double fac2 = -hl0 / r;
        for (int i = 0; i < n_; ++i) jacbuf[i] = (jacbuf[i] - v_.savf[i]) * fac2;
        if (jac->is_sparse)
            IncludeExpandedColumnToSparseMatrix(jac, jacbuf, j);
        else
            for (int i = 0; i < n_; ++i) jac->dense[i + j * n_] = jacbuf[i];
        // Restores y_j from the saved copy, not by subtracting r, so no rounding is left behind.
        y_[j] = yj;
    }
    SetJacPerturbation(0);
    int32_t info = 0;
    if (jac->is_sparse) {
        // pdnorm is the weighted norm of J itself (h el0 divided out). MethodSwitch uses it as the
        // stiffness estimate when weighing a switch from BDF to Adams.
        c_.pdnorm = MatrixNorm(jac, v_.ewt) / std::fabs(hl0);
        for (int i = 0; i < n_; ++i) SetMatrixElement(jac, i, i, GetMatrixElement(jac, i, i) + 1.0);
        EquilibrateSparseMatrix(jac);
        SparseLUFactor(jac, &info);
    } else {
        double an = 0.0;
        for (int i = 0; i < n_; ++i) {
            double sum = 0.0;
            // Row sum of |a_ij| scaled by the weights of j and i, giving the weighted max norm of
            // the matrix.
            for (int j = 0; j < n_; ++j) sum += std::fabs(jac->dense[i + j * n_]) / v_.ewt[j];
            an = std::fmax(an, sum * v_.ewt[i]);
        }
        c_.pdnorm = an / std::fabs(hl0);
        for (int i = 0; i < n_; ++i) jac->dense[i + i * n_] += 1.0;
        EquilibrateMatrix(jac);
        int n = n_;
        int linfo = 0;
        lufact(jac->dense, &n, jac->pivot, &linfo);
        info = linfo;
    }
    // A zero pivot sets ierpj, and Correct turns the false into a corrector failure.
    if (info != 0) {
        c_.ierpj = 1;
        return false;
    }
    // The history has already been predicted to tn here, so intdy hands the predicted values at tn
    // to the job.
    if (AlaIsActive(s) &&
        ((services->alaAtEachStep && services->alaAtEachStep()) ||
         (services->alaCheckStep && services->alaCheckStep(c_.tn))) &&
        services->alaGetEndTime && services->alaGetEndTime() >= c_.tn && services->alaDoJob) {
        int iflag = 0;
        intdy(n_, c_.tn, 0, v_.yh, v_.yp, &iflag, &c_);
        services->alaDoJob(2, s, n_, c_.tn, v_.yp, nullptr);
    }
    return true;
}

void Step::Solve(double* x)
{
    SparseMatrix* jac = p_.jac;
    // The row scaling is applied to the right side before the solve and the column scaling to the
    // result after it, mirroring the equilibration done in FormMatrix.
    if (jac->rows_scaled) ScaleVector(n_, x, jac->row_scale);
    if (jac->is_sparse) {
        SparseLUSolve(jac, x);
    } else {
        int n = n_;
        lusolve(jac->dense, &n, jac->pivot, x);
    }
    if (jac->cols_scaled) ScaleVector(n_, x, jac->col_scale);
}

int Step::CorFailure()
{
    // ncf_ counts corrector failures within this step; rmax 2 limits the next growth of h to a
    // doubling.
    ++ncf_;
    c_.rmax = 2.0;
    c_.tn = told_;
    Retract();
    const IntegratorServices* services = Services(p_.system);
    if (AlaIsActive(p_.system) && services->alaRollback) services->alaRollback(c_.tn);
    // A stop request is checked before the hmin and failure-count limits, so it always reports as
    // kStopped.
    if (StopRequested()) return kStopped;
    if (std::fabs(c_.h) <= c_.hmin * 1.00001 || ncf_ == c_.mxncf) return kFailed;
    rh_ = 0.25;
    if (c_.panicreduce) {
        rh_ = 0.1;
        c_.panicreduce = 0;
    }
    // The retry rebuilds the iteration matrix at the reduced h.
    c_.ipup = c_.miter;
    return kRetry;
}

// Resets the evaluation flag and counts close panics. npanicsteps is the number of step calls
// since the last panic: 1 to 4 counts as close, 20 close ones abort, and 5 or more clears the
// count. At 0 (a second panic within the same step) the count is neither raised nor cleared.
int Step::PanicFailure()
{
    *flag_ = 1;
    if (c_.npanicsteps >= 1 && c_.npanicsteps <= 4) {
        if (++c_.npanicfail >= 20) {
            c_.panic = 1;
            return kPanicAbort;
        }
    } else if (c_.npanicsteps >= 5) {
        c_.npanicfail = 0;
    }
    c_.npanicsteps = 0;
    // Makes CorFailure cut h to a tenth instead of a quarter, and forces a fresh matrix.
    c_.panicreduce = 1;
    c_.jcur = 1;
    return CorFailure();
}

// The corrector iteration from the predicted values (published CORRECTION, with the marks and the
// non-finite check).
int Step::Correct()
{
    m_ = 0;
    double rate = 0.0;
    del_ = 0.0;
    int* marks = v_.marks;
    double* savf = v_.savf;
    double* acor = v_.acor;
    const double* ewt = v_.ewt;
    const double* yh0 = Yh(0);
    const double* yh1 = Yh(1);
    // The corrector starts from the predicted values; the scope marks this evaluation as the
    // predictor's.
    for (int i = 0; i < n_; ++i) y_[i] = yh0[i];
    {
        PredictorEvaluationScope predicted;
        Evaluate(c_.tn, savf);
    }
    while (true) {
        if (m_ == 0) {
            // The matrix is rebuilt only at the start of an iteration sequence, when ipup asks for
            // it.
            if (c_.ipup > 0) {
                if (!FormMatrix()) return CorFailure();
            }
            for (int i = 0; i < n_; ++i) acor[i] = 0.0;
        }
        double* r = y_;  // the published code keeps the residual in y
        if (c_.miter == 0) {
            for (int i = 0; i < n_; ++i) {
                // A marked state with a zero derivative keeps savf at 0, and since acor starts at
                // 0, its correction stays 0 and y keeps the predicted value. The first nonzero
                // derivative clears the mark for good.
                if (marks[i] && savf[i] == 0.0) {
                    r[i] = savf[i] - acor[i];
                    continue;
                }
                marks[i] = 0;
                // In functional iteration savf becomes the full correction h f - yh1, not an
                // increment.
                savf[i] = c_.h * savf[i] - yh1[i];
                r[i] = savf[i] - acor[i];
            }
        } else {
            for (int i = 0; i < n_; ++i) {
                if (marks[i] && savf[i] == 0.0) {
                    r[i] = 0.0;
                } else {
                    marks[i] = 0;
                    r[i] = c_.h * savf[i] - (yh1[i] + acor[i]);
                }
            }
            Solve(r);
        }
        int nn = n_;
        // A non-finite correction is a panic failure; TestStepReductionRequest is called first,
        // and its result is ignored.
        if (FindNotFinite(&nn, r) != 0) {
            TestStepReductionRequest();
            return PanicFailure();
        }
        del_ = vmnorm(n_, r, ewt);
        if (c_.miter == 0) {
            for (int i = 0; i < n_; ++i) {
                y_[i] = yh0[i] + c_.el[1] * savf[i];
                acor[i] = savf[i];
            }
        } else {
            for (int i = 0; i < n_; ++i) {
                if (marks[i] && savf[i] == 0.0) r[i] = 0.0;
                acor[i] += r[i];
                y_[i] = yh0[i] + c_.el[1] * acor[i];
            }
        }
        // Accepted at once when the change is at roundoff level relative to the predicted values.
        if (del_ <= 100.0 * pnorm_ * c_.uround) return kConverged;
        // On the first Adams iteration there is no rate estimate yet, so only the roundoff test
        // above applies.
        if (m_ != 0 || c_.meth != 1) {
            if (m_ != 0) {
                double rm = 1024.0;
                // The convergence rate is capped at 1024. For example, del 1e-4 after delp 1e-3
                // gives a rate of 0.1, and crate decays by at most a factor of 5 per iteration.
                if (del_ <= 1024.0 * delp_) rm = del_ / delp_;
                rate = std::fmax(rate, rm);
                c_.crate = std::fmax(0.2 * c_.crate, rm);
            }
            const double dcon = del_ * std::fmin(1.0, 1.5 * c_.crate) / (c_.tesco[c_.nq][2] * c_.conit);
            if (dcon <= 1.0) {
                // The Lipschitz estimate rate/|h el1| feeds pdlast, which sets the Adams stability
                // limits in ScaleH and OrderSwitch.
                c_.pdest = std::fmax(c_.pdest, rate / std::fabs(c_.h * c_.el[1]));
                if (c_.pdest != 0.0) c_.pdlast = c_.pdest;
                return kConverged;
            }
        }
        ++m_;
        // Divergence means a third iteration is needed, or the change more than doubled. With a
        // matrix that is already current, or with functional iteration, this is a corrector
        // failure; otherwise the matrix is rebuilt and the iteration restarts.
        if (m_ == 3 || (m_ >= 2 && del_ > 2.0 * delp_)) {
            if (c_.miter == 0 || c_.jcur == 1) return CorFailure();
            c_.ipup = c_.miter;
            c_.jcur = 1;
            m_ = 0;
            rate = 0.0;
            del_ = 0.0;
            for (int i = 0; i < n_; ++i) y_[i] = yh0[i];
            // From the predicted values again: the corrector's first evaluation once more.
            PredictorEvaluationScope predicted;
            Evaluate(c_.tn, savf);
        } else {
            delp_ = del_;
            Evaluate(c_.tn, savf);
        }
    }
}

void Step::MethodSwitch(double dsm, double pnorm, double* rh)
{
    if (c_.meth == 1) {
        if (c_.nq > 5) return;
        if (std::fabs(c_.h) >= p_.hmax) return;
        // Refuses BDF when a time event lies close: for n 21, at least 4 steps must remain before
        // it.
        if (n_ > 5.25 * GetStepsToTimeEvent(c_.tn, c_.h)) return;
        double rh2;
        int nqm2;
        // When the estimates are at roundoff level, the switch is made only if the stability limit
        // bound the step or on every 100th step, with a fixed rh of 2.
        if (dsm <= 100.0 * pnorm * c_.uround || c_.pdest == 0.0) {
            if (c_.irflag == 0 && nsteps_ % 100 != 0) return;
            rh2 = 2.0;
            nqm2 = std::min(c_.nq, c_.mxords);
        } else {
            // rh1 is the Adams step ratio, limited by stability, and rh2 the BDF one. The switch
            // needs rh2 of at least ratio times rh1.
            const double exsm = 1.0 / c_.l;
            double rh1 = 1.0 / (1.2 * std::pow(dsm, exsm) + 0.0000012);
            double rh1it = 2.0 * rh1;
            pdh_ = c_.pdlast * std::fabs(c_.h);
            if (pdh_ * rh1 > 0.00001) rh1it = sm1[c_.nq] / pdh_;
            rh1 = std::fmin(rh1, rh1it);
            // Above the highest BDF order, the BDF error is estimated from the history column at
            // order mxords.
            if (c_.nq > c_.mxords) {
                nqm2 = c_.mxords;
                const int lm2 = c_.mxords + 1;
                const double exm2 = 1.0 / lm2;
                const double dm2 = vmnorm(n_, Yh(lm2), v_.ewt) / c_.cm2[c_.mxords];
                rh2 = 1.0 / (1.2 * std::pow(dm2, exm2) + 0.0000012);
            } else {
                const double dm2 = dsm * (c_.cm1[c_.nq] / c_.cm2[c_.nq]);
                rh2 = 1.0 / (1.2 * std::pow(dm2, exsm) + 0.0000012);
                nqm2 = c_.nq;
            }
            if (rh2 < c_.ratio * rh1) return;
        }
        *rh = rh2;
        // A switch blocks the next consideration for 20 steps; without a switch icount stays
        // negative, so every later step reconsiders.
        c_.icount = 20;
        c_.meth = 2;
        c_.miter = c_.jtyp;
        c_.pdlast = 0.0;
        c_.nq = nqm2;
        c_.l = c_.nq + 1;
        return;
    }
    // BDF: consider switching to Adams.
    const double exsm = 1.0 / c_.l;
    double dm1, rh1, exm1;
    int nqm1;
    if (c_.mxordn < c_.nq) {
        nqm1 = c_.mxordn;
        const int lm1 = c_.mxordn + 1;
        exm1 = 1.0 / lm1;
        dm1 = vmnorm(n_, Yh(lm1), v_.ewt) / c_.cm1[c_.mxordn];
        rh1 = 1.0 / (1.2 * std::pow(dm1, exm1) + 0.0000012);
    } else {
        dm1 = dsm * (c_.cm2[c_.nq] / c_.cm1[c_.nq]);
        rh1 = 1.0 / (1.2 * std::pow(dm1, exsm) + 0.0000012);
        nqm1 = c_.nq;
        exm1 = exsm;
    }
    double rh1it = 2.0 * rh1;
    pdh_ = c_.pdnorm * std::fabs(c_.h);
    if (pdh_ * rh1 > 0.00001) rh1it = sm1[nqm1] / pdh_;
    rh1 = std::fmin(rh1, rh1it);
    const double rh2 = 1.0 / (1.2 * std::pow(dsm, exsm) + 0.0000012);
    // With ratio 5, Adams is chosen only if it allows at least the BDF step; the switch is then
    // refused if the Adams error scaled to the new step is at roundoff level.
    if (rh1 * c_.ratio < 5.0 * rh2) return;
    const double alpha = std::fmax(0.001, rh1);
    dm1 *= std::pow(alpha, exm1);
    if (dm1 <= 1000.0 * c_.uround * pnorm) return;
    *rh = rh1;
    c_.icount = 20;
    c_.meth = 1;
    c_.miter = 0;
    c_.pdlast = 0.0;
    c_.nq = nqm1;
    c_.l = c_.nq + 1;
}

// 0: no change, 1: step change, 2: order change (published ORDERSWITCH).
int Step::OrderSwitch(double* rhup, double dsm, double* rh)
{
    const double exsm = 1.0 / c_.l;
    double rhsm = 1.0 / (1.2 * std::pow(dsm, exsm) + 0.0000012);
    double rhdn = 0.0;
    if (c_.nq != 1) {
        const double ddn = vmnorm(n_, Yh(c_.nq), v_.ewt) / c_.tesco[c_.nq][1];
        const double exdn = 1.0 / c_.nq;
        rhdn = 1.0 / (1.3 * std::pow(ddn, exdn) + 0.0000013);
    }
    if (c_.meth == 1) {
        pdh_ = std::fmax(std::fabs(c_.h) * c_.pdlast, 0.000001);
        if (c_.l < c_.lmax) *rhup = std::fmin(*rhup, sm1[c_.l] / pdh_);
        rhsm = std::fmin(rhsm, sm1[c_.nq] / pdh_);
        if (c_.nq > 1) rhdn = std::fmin(rhdn, sm1[c_.nq - 1] / pdh_);
        c_.pdest = 0.0;
    }
    int newq;
    if (rhsm >= *rhup) {
        if (rhsm >= rhdn) {
            newq = c_.nq;
            *rh = rhsm;
        } else {
            newq = c_.nq - 1;
            *rh = rhdn;
            // After a failure, lowering the order never enlarges h.
            if (c_.kflag < 0 && *rh > 1.0) *rh = 1.0;
        }
    } else {
        if (*rhup <= rhdn) {
            newq = c_.nq - 1;
            *rh = rhdn;
            if (c_.kflag < 0 && *rh > 1.0) *rh = 1.0;
        } else {
            *rh = *rhup;
            // A raise needs a gain of at least 10%. The new top column is formed from acor, and
            // Run then resets the coefficients and applies rh; a smaller gain keeps everything and
            // retries in 3 steps.
            if (*rh >= 1.1) {
                const double r = c_.el[c_.l] / c_.l;
                c_.nq = c_.l;
                c_.l = c_.nq + 1;
                double* col = Yh(c_.nq);
                for (int i = 0; i < n_; ++i) col[i] = v_.acor[i] * r;
                return 2;
            }
            c_.ialth = 3;
            return 0;
        }
    }
    // On a successful step a gain below 10% is not worth a change; under Adams the step must also
    // stay inside the stability limit.
    if (c_.meth == 1) {
        if (*rh * pdh_ * 1.00001 < sm1[newq] && c_.kflag == 0 && *rh < 1.1) {
            c_.ialth = 3;
            return 0;
        }
    } else if (c_.kflag == 0 && *rh < 1.1) {
        c_.ialth = 3;
        return 0;
    }
    // From the second failure on, h shrinks to at most a fifth.
    if (c_.kflag <= -2) *rh = std::fmin(*rh, 0.2);
    if (newq == c_.nq) return 1;
    c_.nq = newq;
    c_.l = c_.nq + 1;
    return 2;
}

void Step::EndStoda()
{
    // acor is scaled into the local error estimate of the order just used, for the driver.
    const double r = 1.0 / c_.tesco[c_.nqu][2];
    for (int i = 0; i < n_; ++i) v_.acor[i] *= r;
    c_.hold = c_.h;
    c_.jstart = 1;
}

void Step::Run()
{
    ZYRSystem* s = p_.system;
    c_.kflag = 0;
    c_.ierpj = 0;
    c_.panic = 0;
    c_.jcur = 0;
    told_ = c_.tn;
    ncf_ = 0;
    delp_ = 0.0;
    // Keeps EndStoda's tesco index valid before any step has been accepted.
    if (c_.nqu == 0) c_.nqu = 1;
    // On the first call both coefficient sets are built: cm2 from BDF orders 1 to 5, cm1 from
    // Adams orders 1 to 12. The last cfode leaves the Adams coefficients loaded, and ResetCoeff
    // copies them into el.
    if (c_.jstart == 0) {
        c_.lmax = c_.maxord + 1;
        c_.nq = 1;
        c_.l = 2;
        c_.ialth = 2;
        c_.rmax = 10000.0;
        c_.rc = 0.0;
        c_.el0 = 1.0;
        c_.crate = 0.7;
        c_.hold = c_.h;
        c_.nslp = 0;
        c_.ipup = c_.miter;
        c_.icount = 20;
        c_.irflag = 0;
        c_.pdest = 0.0;
        c_.pdlast = 0.0;
        c_.ratio = 5.0;
        cfode(2, c_.elco, c_.tesco);
        for (int i = 1; i <= 5; ++i) c_.cm2[i] = c_.tesco[i][2] * c_.elco[i][i + 1];
        cfode(1, c_.elco, c_.tesco);
        for (int i = 1; i <= 12; ++i) c_.cm1[i] = c_.tesco[i][2] * c_.elco[i][i + 1];
        ResetCoeff();
    } else if (c_.jstart == -1) {
        c_.ipup = c_.miter;
        c_.lmax = c_.maxord + 1;
        if (c_.ialth == 1) c_.ialth = 2;
        if (c_.meth != c_.mused) {
            cfode(c_.meth, c_.elco, c_.tesco);
            c_.ialth = c_.l;
            ResetCoeff();
        }
        if (c_.h != c_.hold) {
            const double rh = c_.h / c_.hold;
            c_.h = c_.hold;
            ScaleH(rh);
        }
    }
    while (true) {
        // prediction and correction, repeated after corrector failures
        while (true) {
            // The matrix is rebuilt when h el0 has drifted by more than ccmax since the last
            // build, or after msbp steps.
            if (std::fabs(c_.rc - 1.0) > c_.ccmax) c_.ipup = c_.miter;
            if (c_.nst >= c_.nslp + c_.msbp) c_.ipup = c_.miter;
            c_.tn += c_.h;
            belowResolution_ = c_.tn == told_;
            if (belowResolution_) {
                // h is below the resolution of t. Once in a while (a start with a very small
                // step late in a run) the step goes on one unit in the last place further; after
                // a run of such accepted steps the run could never end, and the step stops.
                if (c_.nhnil >= kMaxStepsBelowResolution) {
                    c_.tn = told_;
                    c_.kflag = kStepBelowResolution;
                    c_.npanicsteps += 1;
                    c_.hold = c_.h;
                    c_.jstart = 1;
                    return;
                }
                // Moves tn one unit in the last place in the direction of h.
                c_.tn = NextAfter(told_, told_ + c_.h);
            }
            Predict();
            pnorm_ = vmnorm(n_, Yh(0), v_.ewt);
            const int result = Correct();
            if (result == kConverged) break;
            if (result == kRetry) {
                // The retry never takes h below hmin.
                ScaleH(std::fmax(rh_, c_.hmin / std::fabs(c_.h)));
                continue;
            }
            if (result == kPanicAbort) {
                AbandonStep();
                return;
            }
            c_.kflag = result == kStopped ? -4 : -2;
            c_.npanicsteps += 1;
            c_.hold = c_.h;
            c_.jstart = 1;
            return;
        }
        // error test
        double dsm = m_ == 0 ? del_ / c_.tesco[c_.nq][2] : vmnorm(n_, v_.acor, v_.ewt) / c_.tesco[c_.nq][2];
        // 1-based index of the component with the largest weighted error, passed to the
        // step-control count.
        int worst = 1;
        double largest = -1.0;
        for (int i = 0; i < n_; ++i) {
            const double e = std::fabs(v_.acor[i]) * v_.ewt[i];
            if (e > largest) {
                largest = e;
                worst = i + 1;
            }
        }
        // Accepted: the check evaluation with flag 2 at tn reports discontinuities and time
        // events.
        if (dsm <= 1.0) {
            IncrStepControlCount(s, worst);
            *flag_ = 2;
            SetEvalTime(c_.tn);
            Evaluate(c_.tn, v_.savf);
            if (s->recordStepSize) s->recordStepSize(s, c_.h);
            // A reduction request from the check evaluation rejects the step. The history has not
            // yet absorbed acor, so CorFailure's Retract restores the step's start.
            if (TestStepReductionRequest()) {
                const int result = PanicFailure();
                if (result == kPanicAbort) {
                    AbandonStep();
                    return;
                }
                if (result == kRetry) {
                    ScaleH(std::fmax(rh_, c_.hmin / std::fabs(c_.h)));
                    continue;
                }
                c_.kflag = result == kStopped ? -4 : -2;
                c_.npanicsteps += 1;
                c_.hold = c_.h;
                c_.jstart = 1;
                return;
            }
            c_.kflag = 0;
            c_.nst += 1;
            // nhnil counts consecutive accepted steps whose h did not change tn; any normal step
            // resets it.
            c_.nhnil = belowResolution_ ? c_.nhnil + 1 : 0;
            c_.hu = c_.h;
            c_.nqu = c_.nq;
            c_.mused = c_.meth;
            // Column j takes el[j+1] times the accumulated correction, completing the new history
            // at tn.
            for (int j = 0; j <= c_.nq; ++j) {
                double* col = Yh(j);
                const double r = c_.el[j + 1];
                for (int i = 0; i < n_; ++i) col[i] += r * v_.acor[i];
            }
            // A reported discontinuity ends the step at once. jstart stays as the step found it:
            // a step begun with -1 (new inputs, or a method switch) leaves the rebuild of the
            // iteration matrix to the next step.
            if (*flag_ >= 3) {
                c_.npanicsteps += 1;
                c_.hold = c_.h;
                return;
            }
            *flag_ = 1;
            double rh = 1.0;
            // After 20 steps without a switch, MethodSwitch is asked on every step.
            c_.icount -= 1;
            if (c_.icount < 0) {
                MethodSwitch(dsm, pnorm_, &rh);
                if (c_.meth != c_.mused) {
                    rh = std::fmax(rh, c_.hmin / std::fabs(c_.h));
                    ScaleH(rh);
                    c_.rmax = 10.0;
                    EndStoda();
                    break;
                }
            }
            // ialth counts down: at 0 the order is reconsidered, and at 1 acor is saved in column
            // lmax-1 so the next step can estimate the next higher derivative.
            c_.ialth -= 1;
            if (c_.ialth == 0) {
                double rhup = 0.0;
                if (c_.l != c_.lmax) {
                    const double* top = Yh(c_.lmax - 1);
                    // The difference of this step's acor and the one saved a step earlier
                    // estimates the error at one order higher.
                    for (int i = 0; i < n_; ++i) v_.savf[i] = v_.acor[i] - top[i];
                    const double dup = vmnorm(n_, v_.savf, v_.ewt) / c_.tesco[c_.nq][3];
                    const double exup = 1.0 / (c_.l + 1);
                    rhup = 1.0 / (1.4 * std::pow(dup, exup) + 0.0000014);
                }
                const int order = OrderSwitch(&rhup, dsm, &rh);
                if (order == 2) ResetCoeff();
                if (order != 0) {
                    ScaleH(std::fmax(rh, c_.hmin / std::fabs(c_.h)));
                    c_.rmax = 10.0;
                }
                EndStoda();
                break;
            }
            if (c_.ialth > 1 || c_.l == c_.lmax) {
                EndStoda();
                break;
            }
            double* top = Yh(c_.lmax - 1);
            for (int i = 0; i < n_; ++i) top[i] = v_.acor[i];
            EndStoda();
            break;
        }
        // error test failed
        c_.kflag -= 1;
        c_.tn = told_;
        Retract();
        c_.rmax = 2.0;
        if (StopRequested()) {
            c_.kflag = -4;
            break;
        }
        if (std::fabs(c_.h) <= c_.hmin * 1.00001) {
            c_.kflag = -1;
            break;
        }
        // On the first two failures, order and step are chosen again, with h cut to at most a
        // fifth when the order is unchanged.
        if (c_.kflag > -3) {
            double rhup = 0.0;
            double rh = 1.0;
            const int order = OrderSwitch(&rhup, dsm, &rh);
            if (order == 0) rh = std::fmin(rh, 0.2);
            if (order == 2) ResetCoeff();
            ScaleH(std::fmax(rh, c_.hmin / std::fabs(c_.h)));
            continue;
        }
        // The tenth failure in a row ends the step with kflag -1.
        if (c_.kflag == -10) {
            c_.kflag = -1;
            break;
        }
        // From the third failure on, h is cut to a tenth, kept within hmin and hmax. The history
        // restarts at order 1 from a fresh derivative, yh1 = h f.
        double rh = std::fmin(std::fmax(c_.hmin / std::fabs(c_.h), 0.1), p_.hmax / std::fabs(c_.h));
        c_.h *= rh;
        for (int i = 0; i < n_; ++i) y_[i] = Yh(0)[i];
        Evaluate(c_.tn, v_.savf);
        double* yh1 = Yh(1);
        for (int i = 0; i < n_; ++i) yh1[i] = c_.h * v_.savf[i];
        c_.ipup = c_.miter;
        c_.ialth = 5;
        if (c_.nq == 1) continue;
        c_.nq = 1;
        c_.l = 2;
        ResetCoeff();
    }
    // Each return path that completes the step loop counts the step for the panic rule and records
    // hold.
    c_.npanicsteps += 1;
    c_.hold = c_.h;
    c_.jstart = 1;
}

}  // namespace

// All state that lasts beyond one step lives in *c and the vectors; the Step object is discarded
// after Run.
void stoda(const LsodaProblem& p, const LsodaVectors& v, double* y, int* flag, int nsteps, LsodaCommon* c)
{
    Step(p, v, y, flag, nsteps, c).Run();
}

}  // namespace zyr::solvers::lsoda
