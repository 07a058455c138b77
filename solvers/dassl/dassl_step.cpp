// One DASSL step (the published DDASTP) with this system's changes: no local error test, the
// frozen-component mask, the tight corrector weights, the exclusion flags in the error estimates,
// non-finite and panic checks, linear-analysis jobs at matrix formations, and after every accepted
// step the discontinuity check and the location of a discontinuity inside the step.
//
// The published line labels are kept in comments where the control flow follows them. One
// deviation: a corrector failure with an old matrix forms a new one and predicts again at the
// same tn (published label 300); recomputing the coefficients would scale the history twice.
#include <cmath>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "solvers/dassl/dassl_impl.h"
#include "solvers/equilibration.h"

namespace zyr::solvers::dassl {
namespace {

constexpr int kMaxIt = 4;
constexpr double kXrate = 0.6;  // a new matrix when cj/cjold leaves [0.6, 1/0.6]

// The meaning of a check flag: 2 none (also 5, the linearization marker), 3 locate, 4 at the
// point, 6 time event, 8 smooth time event; any other value is located like 3.
int CheckKind(int flag)
{
    if (flag <= 2 || flag == 5) return 2;
    if (flag == 4 || flag == 6 || flag == 8) return flag;
    return 3;
}

struct Step {
    ZYRSystem* system;
    SparseMatrix* matrix;
    DaeRecord& r;
    double* y;
    double* yp;
    double* tout;
    int* info;
    int* idid;
    double* rwork;
    int* iwork;
    double* yleft;
    double* ypleft;
    double* tleft;
    int n;

    double& h() { return rwork[2]; }
    double& tn() { return rwork[3]; }
    int& kold() { return iwork[7]; }
    double* psi() { return rwork + 28; }

    void Interpolate(double at, double* yo, double* ypo)
    {
        ddatrp(&tn(), &at, yo, ypo, &n, &kold(), r.phi.data(), psi());
    }

    int Residual(double t, double* yy, double* yyp, int flag)
    {
        system->residual(system, t, yy, yyp, r.delta.data(), &flag);
        return flag;
    }

    // Automatic linear-analysis jobs whose time lies below tEnd (and not after the analysed end),
    // interpolated into yleft, ypleft: y, y' hold the step's solution, which a job must not move.
    void AutomaticJobs(double tEnd)
    {
        const IntegratorServices* s = RunServices(system);
        if (!AlaIsActive(system) || !s->alaIsTimeDue || !s->alaIsTimeDue(tEnd)) return;
        for (double tj = s->alaGetNextTime(); tj < tEnd && tj <= s->alaGetEndTime();) {
            Interpolate(tj, yleft, ypleft);
            s->alaDoJob(1, system, n, tj, yleft, ypleft);
            // A grid step below the resolution of the time (t + step == t) would give a job at
            // the same time on every turn, for ever: the loop ends where the grid stops moving.
            const double next = s->alaAdvanceTime();
            if (!(next > tj)) break;
            tj = next;
        }
    }

    // The work inside [told, tEnd] of an accepted step; the scratch targets are yleft, ypleft.
    void InStepWork(double told, double tEnd)
    {
        if (IsTimeEventInInterval(told, tEnd)) {
            double tbase = tn();
            double end = tEnd;
            DAESamplesInStep(system, &tbase, &end, &n, &kold(), yleft, ypleft, r.delta.data(), r.phi.data(), psi(),
                             tout);
        }
        const IntegratorServices* s = RunServices(system);
        if (s->laIsActive && s->laIsActive()) {
            double tl = tEnd;
            double tbase = tn();
            // The listed times interpolate into yleft, ypleft, not y, y': those hold the step's
            // result (or the state at the discontinuity), which the interpolation would overwrite.
            DAEListedTimesInStep(system, &tl, &tbase, yleft, ypleft, &n, &kold(), r.phi.data(), psi());
        }
        AutomaticJobs(tEnd);
    }

    void DisconCheck(double told, int correctorFlag)
    {
        DaeProcessState& p = Process();
        int flag = correctorFlag;
        ++p.stepsSinceRestart;
        if (p.stepsSinceRestart >= 2) {
            flag = 2;
            double t = tn();
            evalfunc(system, &t, y, yp, r.delta.data(), &flag);
            if (flag == 3 || flag == 4) {
                if (p.stepsSinceRestart == 2) {
                    ++p.consecutiveRestarts;
                    if (p.consecutiveRestarts == 2) SetForcedStateUpdate(system);
                    if (p.consecutiveRestarts >= 20) {
                        FPrintMessage(stderr, "\n\nThere have been %d consecutive restarts.\n", 20);
                        PrintDisconMessages(1);
                        ExitSimulation(1);
                    }
                } else {
                    ClearForcedStateUpdate(system);
                    p.consecutiveRestarts = 0;
                }
                p.stepsSinceRestart = 0;
            }
        }
        int kind = CheckKind(flag);
        if (kind == 2) {
            InStepWork(told, tn());
            return;
        }
        if (p.lockedMode) {
            Interpolate(told, yleft, ypleft);
            Residual(told, yleft, ypleft, 0);
        }
        double left = tn();
        double right = tn();
        if (kind == 6 || kind == 8) {
            const double td = kind == 6 ? GetTimeDiscon() : GetTimeSmoothDiscon();
            Interpolate(td, yleft, ypleft);
            const double t1 = NextAfter(td, -(2.0 * std::fabs(tn())) - 0.1);
            SetEvalTime(t1);
            const int before = CheckKind(Residual(t1, yleft, ypleft, 2));
            if (before != 2) {
                kind = before == 4 ? 4 : 3;
            } else {
                left = td;
                right = NextAfter(td, 2.0 * std::fabs(tn()) + 0.1);
            }
        }
        if (kind == 3) {
            double a = told;
            double b = tn();
            for (;;) {
                const double mid = a + (b - a) / 1.99999;
                if (mid <= a || mid >= b) {
                    left = a;
                    right = b;
                    break;
                }
                Interpolate(mid, yleft, ypleft);
                SetEvalTime(mid);
                const int f = CheckKind(Residual(mid, yleft, ypleft, 2));
                if (f == 2) {
                    CountDisconMessage();
                    a = mid;
                } else if (f == 4) {
                    left = a;
                    right = mid;
                    break;
                } else {
                    b = mid;
                }
            }
        }
        p.tdisc = left;
        *tleft = left;
        InStepWork(told, left);
        Interpolate(left, yleft, ypleft);
        Interpolate(right, y, yp);
        p.tdisc = right;
        *idid = DASSL_DISCONTINUITY;
        const IntegratorServices* s = RunServices(system);
        if (AlaIsActive(system) && s->alaRollback) s->alaRollback(p.tdisc);
    }
};

}  // namespace

void ddastp(ZYRSystem* system, SparseMatrix* matrix, DaeRecord& r, double* y, double* yprime, double* tout, int* info,
            double* rtol, double* atol, int* idid, double* rwork, int* iwork, double hmin, double* smallestStep,
            double* largestStep, int64_t* orderCounts, int* exclusion, double* tleft, double* yleft, double* ypleft,
            bool* stepTaken)
{
    (void)rtol;
    (void)atol;
    int n = r.n;
    Allocate(r.delta, n, "ddastp");
    Allocate(r.e, n, "ddastp");
    Step st{system, matrix, r, y, yprime, tout, info, idid, rwork, iwork, yleft, ypleft, tleft, n};
    double& h = rwork[2];
    double& tn = rwork[3];
    double& cj = rwork[4];
    double& cjold = rwork[5];
    double& hold = rwork[6];
    double& s = rwork[7];
    double uround = rwork[8];
    // 1-based published arrays
    double* alpha = rwork + 9;
    double* beta = rwork + 15;
    double* gamma = rwork + 21;
    double* psi = rwork + 27;
    double* sigma = rwork + 33;
    int& jcalc = iwork[4];
    int& phase = iwork[5];
    int& k = iwork[6];
    int& kold = iwork[7];
    int& ns = iwork[8];
    const int maxord = iwork[2];
    double* wt = r.wt.data();
    double* tw = r.tightWt.data();
    double* delta = r.delta.data();
    double* e = r.e.data();
    auto phi = [&r, n](int j) { return r.phi.data() + static_cast<long>(j - 1) * n; };  // column j, 1-based
    const IntegratorServices* services = RunServices(system);

    *idid = DASSL_STEP;
    *stepTaken = true;
    StartDisconStep(tn);
    if (info[0] == 0) {
        k = 1;
        kold = 0;
        hold = 0.0;
        psi[1] = h;
        cj = 1.0 / h;
        cjold = cj;
        s = 100.0;
        jcalc = -1;
        phase = 0;
        ns = 0;
        iwork[13] = 0;
        iwork[14] = 0;
        info[0] = 1;
    }
    const double told = tn;
    int nsf = 0;
    int flag = 1;
    int kp1, kp2, km1, nsp1;
    double erk = 0, terk = 0, erkm1 = 0, terkm1 = 0, erkm2 = 0, terkm2 = 0, est = 0;
    int knew;
    for (;;) {
        // 200: coefficients of the step
        kp1 = k + 1;
        kp2 = k + 2;
        km1 = k - 1;
        if (h != hold || k != kold) ns = 0;
        ns = std::min(ns + 1, kold + 2);
        nsp1 = ns + 1;
        if (kp1 >= ns) ddacoef(kp1, h, psi, alpha, beta, gamma, sigma);
        double alphas = 0.0;
        for (int i = 1; i <= k; ++i) alphas -= 1.0 / i;
        const double cjlast = cj;
        cj = -alphas / h;
        if (cj / cjold < kXrate || cj / cjold > 1.0 / kXrate) jcalc = -1;
        if (cj != cjlast) s = 100.0;
        if (kp1 >= nsp1)
            for (int j = nsp1; j <= kp1; ++j) {
                double* c = phi(j);
                for (int i = 0; i < n; ++i) c[i] *= beta[j];
            }
        tn += h;

        bool convgd = false;
        int ier = 0;
        for (;;) {
            // 300: predictor
            ier = 0;
            for (int i = 0; i < n; ++i) {
                y[i] = phi(1)[i];
                yprime[i] = 0.0;
            }
            for (int j = 2; j <= kp1; ++j) {
                const double* c = phi(j);
                for (int i = 0; i < n; ++i) {
                    y[i] += c[i];
                    yprime[i] += gamma[j] * c[i];
                }
            }
            const double pnorm = ddanrm(&n, y, tw);
            bool fail = false;
            ++iwork[11];
            flag = 1;
            SetEvalTime(tn);
            {
                PredictorEvaluationScope predicted;
                evalfunc(system, &tn, y, yprime, delta, &flag);
            }
            if (jcalc == -1) {
                ++iwork[12];
                jcalc = 0;
                int ntemp = iwork[15];
                ddajac(system, matrix, &n, &tn, y, yprime, delta, &cj, &h, &ier, wt, e, rwork + 40, iwork, &uround,
                       &ntemp);
                cjold = cj;
                s = 100.0;
                if (ier != 0) {
                    fail = true;
                } else if (AlaIsActive(system) && ((services->alaAtEachStep && services->alaAtEachStep()) ||
                                                   (services->alaCheckStep && services->alaCheckStep(tn)))) {
                    services->alaDoJob(1, system, n, tn, y, yprime);
                }
            }
            if (!fail) {
                for (int i = 0; i < n; ++i) e[i] = 0.0;
                int m = 0;
                double oldnrm = 0.0;
                for (;;) {
                    // 350: one Newton iteration
                    r.frozen.Thaw(delta);
                    const double temp1 = 2.0 / (1.0 + cj / cjold);
                    for (int i = 0; i < n; ++i) delta[i] *= temp1;
                    ddaslv(matrix, &n, delta, iwork, rwork);
                    if (FindNotFinite(&n, delta) || IsNotFinite(&cj)) {
                        fail = true;
                        break;
                    }
                    for (int i = 0; i < n; ++i) {
                        if (r.frozen.IsFrozen(i)) delta[i] = 0.0;
                        y[i] -= delta[i];
                        e[i] -= delta[i];
                        yprime[i] -= cj * delta[i];
                    }
                    const double delnrm = ddanrm(&n, delta, tw);
                    if (delnrm <= 100.0 * uround * pnorm) break;
                    if (m > 0) {
                        const double rate = std::pow(delnrm / oldnrm, 1.0 / m);
                        if (rate > 0.9) {
                            fail = true;
                            break;
                        }
                        s = rate / (1.0 - rate);
                    } else {
                        oldnrm = delnrm;
                    }
                    if (s * delnrm <= 0.33) break;
                    ++m;
                    if (m >= kMaxIt) {
                        fail = true;
                        break;
                    }
                    ++iwork[11];
                    flag = 1;
                    SetEvalTime(tn);
                    evalfunc(system, &tn, y, yprime, delta, &flag);
                }
            }
            if (!fail && TestStepReductionRequest()) fail = true;
            if (!fail && info[9]) {
                for (int i = 0; i < n; ++i) delta[i] = std::fmin(y[i], 0.0);
                if (ddanrm(&n, delta, tw) > 0.33)
                    fail = true;
                else
                    for (int i = 0; i < n; ++i) e[i] -= delta[i];
            }
            if (fail && jcalc != 0) {
                // 380: the matrix was old: form a new one and predict again
                jcalc = -1;
                continue;
            }
            convgd = !fail;
            break;
        }
        jcalc = 1;
        if (convgd) {
            // 400: error estimates (order choice only; no test against 1)
            erk = sigma[k + 1] * ddanrm_masked(&n, e, wt, exclusion);
            terk = (k + 1) * erk;
            est = erk;
            knew = k;
            if (k > 1) {
                for (int i = 0; i < n; ++i) delta[i] = phi(kp1)[i] + e[i];
                erkm1 = sigma[k] * ddanrm_masked(&n, delta, wt, exclusion);
                terkm1 = k * erkm1;
                bool lower;
                if (k > 2) {
                    for (int i = 0; i < n; ++i) delta[i] += phi(k)[i];
                    erkm2 = sigma[k - 1] * ddanrm_masked(&n, delta, wt, exclusion);
                    terkm2 = (k - 1) * erkm2;
                    lower = std::fmax(terkm1, terkm2) <= terk;
                } else {
                    lower = terkm1 <= 0.5 * terk;
                }
                if (lower) {
                    knew = km1;
                    est = erkm1;
                }
            }
            // the state that controlled the step
            const double* v = k == 1 ? delta : delta;
            int worst = 0;
            double big = -1.0;
            for (int i = 0; i < n; ++i) {
                const double q = std::fabs(v[i]) / wt[i];
                if (q > big) {
                    big = q;
                    worst = i;
                }
            }
            if (system->stepControlCounts && worst < system->unknowns) IncrStepControlCount(system, worst + 1);
            break;
        }

        // 600: failed attempt
        phase = 1;
        if (AlaIsActive(system) && services->alaRollback) services->alaRollback(told);
        tn = told;
        if (kp1 >= nsp1)
            for (int j = nsp1; j <= kp1; ++j) {
                const double temp1 = 1.0 / beta[j];
                double* c = phi(j);
                for (int i = 0; i < n; ++i) c[i] *= temp1;
            }
        for (int i = 2; i <= kp1; ++i) psi[i - 1] = psi[i] - h;
        ++iwork[14];
        // y and y' go back to their values at tn by interpolation of at least order 1: on the
        // first step kold is 0, and order 0 would give y' = 0 instead of the starting y'.
        int restoreOrder = std::max(kold, 1);
        double ratio;
        if (ier != 0) {
            ++nsf;
            ratio = 0.25;
            h *= ratio;
            if (nsf < 3 && std::fabs(h) >= hmin) {
                if (kold == 0) {
                    psi[1] = h;
                    for (int i = 0; i < n; ++i) phi(2)[i] *= ratio;
                }
                continue;
            }
            *idid = DASSL_SINGULAR;
            ddatrp(&tn, &tn, y, yprime, &n, &restoreOrder, r.phi.data(), psi + 1);
            return;
        }
        ratio = 0.1;
        h *= ratio;
        if (kold == 0) {
            psi[1] = h;
            for (int i = 0; i < n; ++i) phi(2)[i] *= ratio;
        }
        ddatrp(&tn, &tn, y, yprime, &n, &restoreOrder, r.phi.data(), psi + 1);
        if (!(std::fabs(h) >= hmin)) {
            // Below the smallest step the call stops, with y and y' at the last accepted point and
            // the corrector's status, whatever made the attempts fail (a residual or correction
            // that is no number included). Going on until h is no longer positive would report
            // the corrector's failure as a step too small (-11, once tn + 1000 h = tn) after
            // hundreds of futile attempts, or at tn = 0 only when h underflows.
            *idid = DASSL_CORRECTOR_FAILED;
            return;
        }
        *stepTaken = false;
        return;
    }

    // 500: the step is accepted
    *idid = DASSL_STEP;
    ++iwork[10];
    const int kdiff = k - kold;
    kold = k;
    hold = h;
    bool doubled = false;
    if (knew == km1 || k == maxord) phase = 1;
    if (phase == 0) {
        k = kp1;
        h *= 2.0;
        doubled = true;
    } else {
        bool decided = false;
        if (knew == km1) {
            k = km1;
            est = erkm1;
            decided = true;
        } else if (k == maxord || kp1 >= ns || kdiff == 1) {
            decided = true;
        }
        if (!decided) {
            for (int i = 0; i < n; ++i) delta[i] = e[i] - phi(kp2)[i];
            const double erkp1 = (1.0 / (k + 2)) * ddanrm_masked(&n, delta, wt, exclusion);
            const double terkp1 = (k + 2) * erkp1;
            if (k > 1) {
                if (terkm1 <= std::fmin(terk, terkp1)) {
                    k = km1;
                    est = erkm1;
                } else if (!(terkp1 >= terk || k == maxord)) {
                    k = kp1;
                    est = erkp1;
                }
            } else if (terkp1 < 0.5 * terk) {
                k = kp1;
                est = erkp1;
            }
        }
    }
    if (!doubled) {
        // 550: the new step size
        double hnew = h;
        const double temp2 = k + 1;
        double rr = std::pow(2.0 * est + 0.0001, -1.0 / temp2);
        if (rr >= 2.0) {
            hnew = 2.0 * h;
        } else if (rr <= 1.0) {
            rr = std::fmax(0.5, std::fmin(0.9, rr));
            hnew = h * rr;
        }
        h = hnew;
    }
    // 575: update the differences
    if (kold != maxord)
        for (int i = 0; i < n; ++i) phi(kp2)[i] = e[i];
    for (int i = 0; i < n; ++i) phi(kp1)[i] += e[i];
    for (int j1 = 2; j1 <= kp1; ++j1) {
        const int j = kp1 - j1 + 1;
        double* c = phi(j);
        const double* c1 = phi(j + 1);
        for (int i = 0; i < n; ++i) c[i] += c1[i];
    }

    // statistics
    ++orderCounts[kold - 1];
    int64_t total = 0;
    for (int i = 0; i < 5; ++i) total += orderCounts[i];
    if ((total - 1) % 1000 == 0 && services->writePerfStepControl) services->writePerfStepControl(system);
    if (total % 1000 == 0 && services->writePerfDiscon) services->writePerfDiscon(system);
    if (hold < *smallestStep) *smallestStep = hold;
    if (hold > *largestStep) *largestStep = hold;
    if (system->recordStepSize) system->recordStepSize(system, hold);

    st.DisconCheck(told, flag);
}

}  // namespace zyr::solvers::dassl
