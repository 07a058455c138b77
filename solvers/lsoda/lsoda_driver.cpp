// The LSODA driver: input checks, the first step, the step loop with its statistics, outputs
// inside and after steps, discontinuity and time-event location, and the failure returns.
#include <cmath>
#include <cstdio>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "solvers/lsoda/lsoda_impl.h"

namespace zyr::solvers::lsoda {
namespace {

// Whether t has reached tout in the direction of the step h: (t - tout) * h >= 0 without the
// product, which rounds to 0 when both factors are small (t - tout of 1e-200 and a step of
// 1e-205) and would take a time short of tout for one that reached it.
bool Reached(double t, double tout, double h)
{
    const double d = t - tout;
    return (d >= 0.0 && h >= 0.0) || (d <= 0.0 && h <= 0.0);
}

class Driver {
public:
    Driver(const LsodaProblem& p, const LsodaVectors& v, const LsodaCounters& k, LsodaCall& call, LsodaCommon& c)
        : p_(p), v_(v), k_(k), call_(call), c_(c), s_(p.system), services_(Services(p.system)), n_(p.n)
    {}
    void Run();

private:
    double* Yh(int j) const { return Column(v_.yh, n_, j); }
    bool CheckInputs();
    void IllegalInput();
    void FirstStep();
    bool StepLoop(bool skipFirstEwset);
    void AfterStep();
    void FailureReturn();
    void Interpolate(double t, double* out)
    {
        int iflag = 0;
        intdy(n_, t, 0, v_.yh, out, &iflag, &c_);
    }
    void AdvanceOutputTime(double* tout) { *tout = NextOutputTime(&c_, p_.comm, *tout); }
    void Output(double t, double* y)
    {
        int flag = 1;
        if (s_->outputAfterStep) s_->outputAfterStep(s_, t, y, v_.acor, &flag);
    }
    // The end of the call: samples after it inside a step are left to a later call.
    double CallEnd() const { return std::fmax(call_.tend, *call_.tout); }
    void ServeLeftSamples();
    void ListedAnalysisUpTo(double t);
    void AutomaticAnalysisBelow(double t);
    void Discontinuity(double stepStart);
    void ConsecutiveRestartRule();

    const LsodaProblem& p_;
    const LsodaVectors& v_;
    const LsodaCounters& k_;
    LsodaCall& call_;
    LsodaCommon& c_;
    ZYRSystem* s_;
    const IntegratorServices* services_;
    int n_;
};

double ToleranceEntry(const double* v, int i, bool perState) { return v[perState ? i : 0]; }

void Driver::IllegalInput()
{
    if (c_.illin == 5) {
        FPrintMessage(stderr, "\n\nRepeated occurrences of illegal input\n\n");
        FPrintMessage(stderr, "\n\nApparent infinite loop. Aborting run.\n\n");
        *call_.istate = kLsodaIllegalInput;
        return;
    }
    ++c_.illin;
    *call_.istate = kLsodaIllegalInput;
}

bool Driver::CheckInputs()
{
    int& istate = *call_.istate;
    if (istate < 1 || istate > 3) {
        FPrintMessage(stderr, "\n\nIllegal value of istate %d\n\n", istate);
        IllegalInput();
        return false;
    }
    // A time that is not finite would never be reached (NaN, inf) or step to NaN: refused, y
    // untouched.
    if (!std::isfinite(*call_.t) || !std::isfinite(*call_.tout)) {
        FPrintMessage(stderr, "\n\nThe times t=%g and tout=%g must be finite\n\n", *call_.t, *call_.tout);
        IllegalInput();
        return false;
    }
    if (istate == 1 && *call_.t == *call_.tout) {
        if (++c_.ntrep < 5) return false;
        FPrintMessage(stderr, "\n\nRepeated calls with istate=1 and t=%g\n\n", *call_.t);
        FPrintMessage(stderr, "\n\nApparent infinite loop. Aborting run.\n\n");
        istate = kLsodaIllegalInput;
        return false;
    }
    if (istate == 1 || istate == 3) {
        c_.ntrep = 0;
        c_.lockmode = p_.lockmode;
        c_.n = n_;
        if (n_ < 1) {
            FPrintMessage(stderr, "\n\nIllegal number of equations %d\n\n\n", n_);
            IllegalInput();
            return false;
        }
        if (p_.itol < 1 || p_.itol > 4) {
            FPrintMessage(stderr, "\n\nIllegal itol=%d\n\n", p_.itol);
            IllegalInput();
            return false;
        }
        c_.jtyp = 2;
        c_.h0 = p_.initialStep;
        c_.hmin = 0.0;
        c_.hmxi = 0.0;
        // A caller's first step that points away from tout (or is not a number) would integrate
        // the wrong way or give NaN states: refused, y untouched.
        if (istate == 1 && c_.h0 != 0.0 && !(c_.h0 * (*call_.tout - *call_.t) > 0.0)) {
            FPrintMessage(stderr, "\n\ntout=%g behind t=%g: the integration direction is given by h0=%g\n\n",
                          *call_.tout, *call_.t, c_.h0);
            IllegalInput();
            return false;
        }
        // An infinite first step would take tn to inf at once.
        if (istate == 1 && std::isinf(c_.h0)) {
            FPrintMessage(stderr, "\n\nThe first step h0=%g must be finite\n\n", c_.h0);
            IllegalInput();
            return false;
        }
        if (istate == 1) {
            c_.meth = 1;
            c_.mxordn = 12;
            c_.mxords = 5;
        }
        const bool rtolPerState = p_.itol >= 3;
        const bool atolPerState = p_.itol == 2 || p_.itol == 4;
        for (int i = 0; i < n_; ++i) {
            if (i > 0 && !rtolPerState && !atolPerState) break;
            const double r = ToleranceEntry(p_.rtol, i, rtolPerState);
            if (!(r >= 0.0)) {
                FPrintMessage(stderr, "\n\nIllegal rtol(%d)=%g\n\n", rtolPerState ? i : 0, r);
                IllegalInput();
                return false;
            }
            const double a = ToleranceEntry(p_.atol, i, atolPerState);
            if (!(a >= 0.0)) {
                FPrintMessage(stderr, "\n\nIllegal atol(%d)=%g\n\n", atolPerState ? i : 0, a);
                IllegalInput();
                return false;
            }
        }
    }
    return true;
}

void Driver::FirstStep()
{
    double* y = call_.y;
    const double t = *call_.t;
    double* tout = call_.tout;
    c_.uround = unitroundoff();
    c_.tn = t;
    c_.jstart = 0;
    c_.nqu = 1;
    c_.mused = 0;
    c_.miter = 0;
    c_.maxord = 12;
    c_.msbp = 20;
    c_.mxncf = 20;
    c_.nrestart = 0;
    c_.tsw = t;
    c_.hu = 0.0;
    c_.ccmax = 0.3;
    c_.nhnil = 0;
    // Samples an earlier call left are taken by the steps from this start.
    c_.samplesLeft = 0;
    s_->modelEvaluate(s_, t, y, Yh(1), nullptr, call_.flag);
    for (int i = 0; i < n_; ++i) Yh(0)[i] = y[i];
    c_.nq = 1;
    c_.h = 1.0;
    ewset(n_, p_.rtol, p_.atol, Yh(0), v_.ewt, 1, t);
    if (c_.h0 == 0.0) {
        while (2.0 * c_.uround * std::fmax(std::fabs(t), std::fabs(*tout)) > std::fabs(*tout - t)) {
            Output(*tout, y);
            AdvanceOutputTime(tout);
        }
        double tol = p_.rtol[0];
        if (p_.itol >= 3)
            for (int i = 0; i < n_; ++i) tol = std::fmax(tol, p_.rtol[i]);
        if (tol <= 0.0) {
            for (int i = 0; i < n_; ++i) {
                const double atoli = (p_.itol == 2 || p_.itol == 4) ? p_.atol[i] : p_.atol[0];
                if (y[i] != 0.0) tol = std::fmax(tol, atoli / std::fabs(y[i]));
            }
        }
        tol = std::fmin(std::fmax(tol, 100.0 * c_.uround), 0.001);
        const double sum = std::fmin(vmnorm(n_, Yh(1), v_.ewt), 1e18);
        const double w0 = std::fmax(std::fabs(t), std::fabs(*tout));
        double h0 = 1.0 / std::sqrt(tol * sum * sum + 1.0 / (tol * w0 * w0));
        // Below about 1e-154 the square of w0 leaves the range of a double and the sum above
        // becomes infinite, which gives a step of 0; the same value written without the square.
        if (!(h0 > 0)) h0 = std::sqrt(tol) * w0 / std::hypot(1.0, tol * sum * w0);
        h0 = std::fmin(std::fmin(h0, std::fabs(*tout - t)), p_.hmax);
        c_.h0 = std::copysign(h0, *tout - t);
    }
    c_.h = c_.h0;
    double* yh1 = Yh(1);
    for (int i = 0; i < n_; ++i) yh1[i] *= c_.h0;
}

void Driver::FailureReturn()
{
    for (int i = 0; i < n_; ++i) call_.y[i] = Yh(0)[i];
    *call_.t = c_.tn;
    c_.illin = 0;
}

void Driver::ListedAnalysisUpTo(double t)
{
    if (!services_->laIsActive || !services_->laNextTime) return;
    while (services_->laIsActive()) {
        const double tl = services_->laNextTime(t);
        if (!(tl <= t)) break;
        Interpolate(tl, v_.yp);
        if (services_->writeJacobianFile) services_->writeJacobianFile(s_, n_, tl, v_.yp);
        if (AlaIsActive(s_) && services_->alaDoJob) services_->alaDoJob(2, s_, n_, tl, v_.yp, nullptr);
    }
}

void Driver::AutomaticAnalysisBelow(double t)
{
    if (!AlaIsActive(s_) || !services_->alaIsTimeDue || !services_->alaIsTimeDue(t)) return;
    if (!services_->alaGetNextTime || !services_->alaAdvanceTime || !services_->alaGetEndTime) return;
    for (double tj = services_->alaGetNextTime(); tj < t && tj <= services_->alaGetEndTime();) {
        Interpolate(tj, v_.yp);
        if (services_->alaDoJob) services_->alaDoJob(2, s_, n_, tj, v_.yp, nullptr);
        const double next = services_->alaAdvanceTime();
        if (!(next > tj)) break;
        tj = next;
    }
}

void Driver::AfterStep()
{
    if (services_->realTimeWait) services_->realTimeWait(c_.tn);
    *k_.stepDone = 0;
    // A step that failed before any step of the run was accepted leaves hu at 0: taking it would
    // report a smallest step of 0 that the run never made.
    if (c_.hu != 0.0) {
        *k_.hmaxUsed = std::fmax(*k_.hmaxUsed, c_.hu);
        *k_.hminUsed = std::fmin(*k_.hminUsed, c_.hu);
    }
    if (c_.mused == 1 && c_.nqu >= 1 && c_.nqu <= 12) ++k_.adams[c_.nqu - 1];
    if (c_.mused == 2 && c_.nqu >= 1 && c_.nqu <= 5) ++k_.bdf[c_.nqu - 1];
    ++*k_.nsteps;
    if (c_.nrestart >= 1) c_.nconsec = 0;
    ++c_.nrestart;
    if ((*k_.nsteps - 1) % 1000 == 0 && services_->writePerfStepControl) services_->writePerfStepControl(s_);
    if (*k_.nsteps % 1000 == 0 && services_->writePerfDiscon) services_->writePerfDiscon(s_);
}

void Driver::ConsecutiveRestartRule()
{
    if (c_.nrestart == 1) {
        ++c_.nconsec;
        if (c_.nconsec >= 6) SetForcedStateUpdate(s_);
        if (c_.nconsec >= 20) {
            FPrintMessage(stderr, "\n\nThere have been %d consecutive restarts.\n", 20);
            PrintDisconMessages(1);
            ExitSimulation(1);
        }
    } else {
        ClearForcedStateUpdate(s_);
        c_.nconsec = 0;
    }
    c_.nrestart = 0;
}

// The accepted step's check at tn reported a discontinuity or a time event (flag >= 3): locate
// it, make the outputs due up to it and return at the restart point with flag 4.
void Driver::Discontinuity(double told)
{
    double* y = call_.y;
    int* flag = call_.flag;
    const double tn = c_.tn;
    *call_.smoothReturn = 0;
    double tev = tn;
    bool eventTime = true;  // a time or smooth event at tev (else a reported discontinuity)
    double tclean = told;
    double trestart = tn;
    bool searchFrom = false;  // search [told, b] with b flagged
    double b = tn;
    // No free evaluation at told in locked-state mode: the check's evaluations keep the branches
    // locked, so there are none to put back, and a free one here would clear the pending time
    // event that the flag reports.
    while (true) {
        if (*flag == DISCON_SMOOTH_TIME_EVENT) {
            *call_.smoothReturn = 1;
            tev = GetTimeSmoothDiscon();
            DisableSmoothDiscon();
            for (int i = 0; i < n_; ++i) y[i] = Yh(0)[i];
            *flag = 2;
            s_->modelEvaluate(s_, tn, y, v_.yp, nullptr, flag);
            if (*flag <= 2) break;
            // Another event at tn: the smooth event is handled as a sharp one.
            *flag = DISCON_TIME_EVENT;
            *call_.smoothReturn = 0;
            continue;
        }
        if (*flag == DISCON_TIME_EVENT) {
            tev = GetTimeDiscon();
            break;
        }
        eventTime = false;
        ConsecutiveRestartRule();
        if (*flag == DISCON_AT_POINT) {
            tclean = told;
            trestart = tn;
        } else {
            searchFrom = true;
            b = tn;
        }
        break;
    }
    if (eventTime) {
        // Clean just below the event: the restart is just above it; else search below it.
        *flag = 2;
        Interpolate(tev, y);
        const double tb = NextAfter(tev, -INFINITY);
        SetEvalTime(tb);
        s_->modelEvaluate(s_, tb, y, v_.yp, nullptr, flag);
        if (*flag <= 2) {
            tclean = tev;
            trestart = NextAfter(tev, INFINITY);
        } else {
            searchFrom = true;
            b = tev;
        }
    }
    if (searchFrom) {
        double a = told;
        while (true) {
            const double m = a + (b - a) / 1.99999;
            if (m == a || m == b) break;
            Interpolate(m, y);
            *flag = 2;
            s_->modelEvaluate(s_, m, y, v_.yp, nullptr, flag);
            if (*flag == 2) {
                CountDisconMessage();
                a = m;
            } else {
                b = m;
            }
        }
        tclean = a;
        trestart = b;
    }
    // outputs up to the discontinuity
    double* tout = call_.tout;
    const double t = tclean;
    if (IsTimeEventInInterval(GetStepStartTime(), t))
        HandleSampleTimesInStep(s_, &n_, v_.yh, v_.yp, t, CallEnd(), v_.acor, tout, p_.comm, p_.tcrit, &c_);
    const double u = c_.uround;
    const auto writeOutputTime = [&] {
        Interpolate(*tout, v_.yp);
        // (not again when the replay of the step wrote it before a sample inside the step)
        if (*tout - p_.tcrit <= 2.0 * u * (1.0 + std::fabs(*tout)) && s_->lastOutputTime != *tout) Output(*tout, v_.yp);
        AdvanceOutputTime(tout);
    };
    // The output times up to the last clean time hold the states before the discontinuity. Those
    // after it are left to the caller, which writes them after the restart with the states and
    // outputs after the discontinuity: written here (as far as a rounding tolerance past the
    // restart time), an output time a few doubles past a time event came before the event's own
    // record, with the outputs from before the event.
    while (Reached(t, *tout, c_.h)) writeOutputTime();
    if (p_.outputAtDiscontinuities) {
        if (t > p_.tcrit) {
            Interpolate(p_.tcrit, v_.yp);
            Output(p_.tcrit, v_.yp);
        } else {
            Interpolate(t, y);
            Output(t, y);
        }
    }
    // An output time strictly between the last clean time and the restart time (inside a step
    // that ends at a discontinuity reported at its point, or the bracket of a searched one)
    // follows the record at the last clean time, from the step: the restart's states come after.
    if (!*call_.smoothReturn)
        while (!Reached(*tout, trestart, c_.h)) writeOutputTime();
    ListedAnalysisUpTo(t);
    if (*call_.smoothReturn) {
        *call_.restartTime = tn;
        Interpolate(call_.tend, y);
        s_->modelEvaluate(s_, call_.tend, y, v_.yp, nullptr, flag);
        *call_.t = call_.tend;
    } else {
        *call_.t = trestart;
        *call_.restartTime = trestart;
        Interpolate(trestart, y);
    }
    *flag = DISCON_AT_POINT;
    *call_.istate = kLsodaContinue;
    AutomaticAnalysisBelow(*call_.t);
}

// A call that continues the last step takes the samples that an earlier call left inside it
// (after that call's end), up to its own end: the check at the step's end (a reporting
// evaluation there, as the replay makes after each sample) names the next one due.
void Driver::ServeLeftSamples()
{
    if (!c_.samplesLeft) return;
    const double after = c_.samplesLeftAfter;
    if (!(CallEnd() > after)) return;
    c_.samplesLeft = 0;
    Interpolate(c_.tn, v_.yp);
    int flag = 2;
    lsodaderiv(s_, v_.acor, v_.yp, c_.tn, &flag, c_.lockmode, c_.ysafe, c_.jacbuf);
    const double ts = GetTimeEventTime();
    if (ts > after && ts <= c_.tn)
        HandleSampleTimesInStep(s_, &n_, v_.yh, v_.yp, c_.tn, CallEnd(), v_.acor, call_.tout, p_.comm, p_.tcrit,
                                &c_);
}

// Returns when the call ends (output time reached, restart point, or failure).
bool Driver::StepLoop(bool skipFirstEwset)
{
    double* y = call_.y;
    int* istate = call_.istate;
    bool skipEwset = skipFirstEwset;
    while (true) {
        if (!skipEwset) ewset(n_, p_.rtol, p_.atol, Yh(0), v_.ewt, c_.nrestart < kCappedSteps ? 1 : 0, c_.tn);
        skipEwset = false;
        if (c_.uround * vmnorm(n_, Yh(0), v_.ewt) > 0.01) {
            FPrintMessage(stderr, "\n\nAt start of problem too much accuracy is requested.\n\n");
            IllegalInput();
            return false;
        }
        const double stepStart = c_.tn;
        StartDisconStep(c_.tn);
        *k_.methodRequest = 0;
        stoda(p_, v_, y, call_.flag, *k_.nsteps, &c_);
        AfterStep();
        if (c_.panic) {
            PrintLastDisconMessage(stderr);
            FPrintMessage(stderr, "at t=%g.\nThe integrator indicates that there is a ", c_.tn);
            FPrintMessage(stderr, "problem with panic step reductions.\n\n");
            FPrintMessage(stderr, "With VELKor submodels, this normally means that ");
            FPrintMessage(stderr, "a value (such as a pressure or temperature) has ");
            FPrintMessage(stderr, "reached a physically impossible value.\n\n");
            FPrintMessage(stderr, "Try the Cautious option and/or a severe reduction ");
            FPrintMessage(stderr, "in the maximum step size. Currently the step size ");
            FPrintMessage(stderr, "used is %g.\n\n", c_.h);
            *istate = kLsodaPanicAbort;
            FailureReturn();
            return false;
        }
        if (s_->stopRequest) {
            FailureReturn();
            return false;
        }
        if (c_.kflag == 0 && *call_.flag >= 3) {
            Discontinuity(stepStart);
            return true;
        }
        if (c_.kflag == -1) {
            FPrintMessage(stderr, "At t=%g and step size %g, the error test has failed repeatedly or with h=hmin\n\n",
                          c_.tn, c_.h);
            *istate = kLsodaErrorTestFailed;
            FailureReturn();
            return false;
        }
        if (c_.kflag == -2) {
            FPrintMessage(stderr,
                          "At t=%g and step size %g, the corrector repeatedly failed to converge or with h=hmin\n\n",
                          c_.tn, c_.h);
            *istate = kLsodaCorrectorFailed;
            FailureReturn();
            return false;
        }
        if (c_.kflag == kStepBelowResolution) {
            FPrintMessage(stderr,
                          "At t=%g the step size %g no longer changes t (t + h = t in %d steps in a row): the "
                          "solution may grow without bound, or the tolerances cannot be met at this time\n\n",
                          c_.tn, c_.h, kMaxStepsBelowResolution);
            *istate = kLsodaStepBelowResolution;
            FailureReturn();
            return false;
        }
        if (c_.kflag != 0) {
            FailureReturn();
            return false;
        }
        if (IsTimeEventInInterval(GetStepStartTime(), c_.tn))
            HandleSampleTimesInStep(s_, &n_, v_.yh, v_.yp, c_.tn, CallEnd(), v_.acor, call_.tout, p_.comm, p_.tcrit,
                                    &c_);
        ListedAnalysisUpTo(c_.tn);
        AutomaticAnalysisBelow(c_.tn);
        if (c_.meth != c_.mused) {
            c_.tsw = c_.tn;
            c_.maxord = c_.meth == 2 ? c_.mxords : c_.mxordn;
            c_.jstart = -1;
        }
        if (Reached(c_.tn, *call_.tout, c_.h)) {
            Interpolate(*call_.tout, y);
            *call_.t = *call_.tout;
            *istate = kLsodaContinue;
            c_.illin = 0;
            return true;
        }
    }
}

void Driver::Run()
{
    if (!CheckInputs()) return;
    c_.toutOrigin = *call_.tout;
    int* istate = call_.istate;
    (void)*k_.callerSteps;
    if (*istate == 1) {
        FirstStep();
        StepLoop(true);
        return;
    }
    if (*istate == 3) c_.jstart = -1;
    ServeLeftSamples();
    if (Reached(c_.tn, *call_.tout, c_.h)) {
        int iflag = 0;
        // The history holds the last step [tn - hu, tn] only: a tout behind it would be
        // extrapolated far outside the step and returned as the solution there.
        const double tp = c_.tn - c_.hu - 100.0 * c_.uround * std::copysign(std::fabs(c_.tn) + std::fabs(c_.hu), c_.hu);
        if (*call_.tout < std::fmin(tp, c_.tn) || *call_.tout > std::fmax(tp, c_.tn))
            iflag = -2;
        else
            intdy(n_, *call_.tout, 0, v_.yh, call_.y, &iflag, &c_);
        if (iflag != 0) {
            FPrintMessage(stderr, "\n\nTrouble with intdy, for tout=%g\n\n", *call_.tout);
            IllegalInput();
            return;
        }
        *call_.t = *call_.tout;
        *istate = kLsodaContinue;
        c_.illin = 0;
        return;
    }
    StepLoop(false);
}

}  // namespace
}  // namespace zyr::solvers::lsoda

extern "C" void lsoda(const LsodaProblem* problem, const LsodaVectors* v, const LsodaCounters* counters,
                      LsodaCall* call, LsodaCommon* common)
{
    zyr::solvers::lsoda::Driver(*problem, *v, *counters, *call, *common).Run();
}
