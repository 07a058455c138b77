// UD00: a piecewise-linear signal of time made of up to eight stages, each from a start value to
// an end value over a duration, once or repeated cyclically.
//
// Real parameters: 0 the start time t0; stage k (1..8) from a_k = [3k-2] to b_k = [3k-1] over
// d_k = [3k]. Integer parameters: 0 the number of stages N, 1 cyclic (1 no, 2 yes). Real stores:
// 0..N the stage boundaries T_0 = t0, T_k = T_(k-1) + d_k; 9 the period P = T_N - T_0; 10 the
// end B of the current stage (cyclic). Integer stores: 0 the current stage (0 before the first,
// N+1 after the last), 1 unused, 2 the warning about the undefined stage given.
#include <cmath>
#include <cstdio>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/run_services.h"
#include "core/zyr_system.h"
#include "submodels/common/contract.h"
#include "submodels/signal/sample_times.h"
#include "submodels/submodels.h"

namespace {

constexpr const char* kType = "UD00";
constexpr int kMaxStages = 8;
enum { kPeriod = 9, kEnd = 10 };
enum { kStage = 0, kUnused = 1, kWarned = 2 };

inline double A(const double* rp, int k) { return rp[3 * k - 2]; }
inline double B(const double* rp, int k) { return rp[3 * k - 1]; }
inline double D(const double* rp, int k) { return rp[3 * k]; }

// A count outside 1..8 is refused by the initialiser; clamped to 0..8 it never makes the loops read
// past the eight stages' parameters or the nine stage boundaries before that refusal.
int Stages(const int* intPar) { return intPar[0] < 1 ? 0 : (intPar[0] > kMaxStages ? kMaxStages : intPar[0]); }

// The stage active at time t of a cyclic source (t after T_0) and the end of that stage: t is
// wrapped into one cycle [T_0, T_N) by whole periods, then the first boundary after it is taken;
// where rounding leaves that end at t, the next stage is taken.
void CyclicStageAt(double t, const double* rs, const double* rp, int N, int* stage, double* end)
{
    const double t0 = rs[0], P = rs[kPeriod];
    double m = std::floor((t - t0) / P);
    double tau = t - m * P;
    // rounding may leave tau just outside the cycle
    if (tau >= rs[N]) {
        m += 1.0;
        tau = t - m * P;
    }
    if (tau < t0) {
        m -= 1.0;
        tau = t - m * P;
    }
    int h = 1;
    while (h < N && rs[h] <= tau) ++h;
    double b = rs[h] + m * P;
    for (int i = 0; b <= t && i <= N; ++i) {
        h = h >= N ? 1 : h + 1;
        b += D(rp, h);
    }
    *stage = h;
    *end = b;
}

// A cycle whose last stage lasts for ever never comes round: such a source runs as a source that
// is not cyclic (its stage start inf - inf and its period inf would make the output NaN).
bool FinitePeriod(const double* T, int N) { return std::isfinite(T[N] - T[0]); }

double StageValue(const double* rp, int stage, int N, double t, double stageStart)
{
    if (stage <= 0) return A(rp, 1);
    if (stage > N) return B(rp, N);
    return A(rp, stage) + (t - stageStart) / D(rp, stage) * (B(rp, stage) - A(rp, stage));
}

}  // namespace

extern "C" {

void ud00in_(int* n, double* realPar, int* intPar, double* realStore, int* intStore)
{
    zyr::submodels::Checks checks(kType, *n);
    const int N = Stages(intPar);
    realStore[0] = realPar[0];
    for (int k = 1; k <= N; ++k) {
        realStore[k] = realStore[k - 1] + D(realPar, k);
        if (!(realStore[k - 1] < realStore[k])) {
            checks.Fatal("Stage %d has duration %g\n", k, D(realPar, k));
            checks.Fatal("This is not possible");
            break;
        }
    }
    checks.Range("number of stages", intPar[0], 1, kMaxStages);
    checks.Range("cyclic", intPar[1], 1, 2);
    checks.Finish();

    intStore[kStage] = 0;
    intStore[kUnused] = 0;
    intStore[kWarned] = 0;
    if (intPar[1] != 2 || !FinitePeriod(realStore, N)) return;
    realStore[kPeriod] = realStore[N] - realStore[0];
    const double t0 = realPar[0], ts = ZyrRunStartTime();
    if (t0 == ts) {
        intStore[kStage] = 1;
        realStore[kEnd] = ts + D(realPar, 1);
    } else if (t0 > ts) {
        intStore[kStage] = 0;
        realStore[kEnd] = t0;
    } else {
        // Started after t0: the stage active at the start time, and its end.
        CyclicStageAt(ts, realStore, realPar, N, &intStore[kStage], &realStore[kEnd]);
    }
}

void ud00_(int* n, double* output, double* realPar, int* intPar, double* realStore, int* intStore, int* flag,
           double* tp)
{
    const int N = Stages(intPar);
    const double t = *tp;
    int& stage = intStore[kStage];
    const double* T = realStore;

    if (intPar[1] != 2 || !FinitePeriod(T, N)) {
        if (*flag == 0) {
            int chosen;
            if (!zyr::submodels::SampleDue(t, T[0])) {
                chosen = 0;
            } else {
                chosen = N + 1;
                for (int k = 1; k <= N; ++k) {
                    // a time a rounding step short of a stage end (a host step landing on it) is at it
                    if (!zyr::submodels::SampleDue(t, T[k])) {
                        chosen = k;
                        break;
                    }
                }
            }
            stage = chosen;
            if (stage == N + 1 && N <= 7 && intStore[kWarned] == 0) {
                FPrintMessage(stderr, "\nEntering into stage %d which has not been defined (t=%gs).", N + 1, t);
                FPrintMessage(stderr, "\nThe stages are set for time up to %gs.", T[N]);
                FPrintMessage(stderr, "\nOutput value will remain constant to %g.", B(realPar, N));
                FPrintMessage(stderr, "\nWarning in %s instance %d\n", kType, *n);
                intStore[kWarned] = 1;
            }
        }
        const int k = stage < 0 ? 0 : (stage > N + 1 ? N + 1 : stage);
        *output = StageValue(realPar, k, N, t, k >= 1 && k <= N ? T[k - 1] : 0.0);
        if (k == 0) {
            if (t >= T[0]) ScheduleTimeDiscon(&T[0]);
        } else if (k <= N) {
            if (t >= T[k]) ScheduleTimeDiscon(&T[k]);
        }
        return;
    }

    double& end = realStore[kEnd];
    const bool beforeStart = t <= realPar[0];
    if (!beforeStart && isfirstcall() && isconrun()) CyclicStageAt(t, realStore, realPar, N, &stage, &end);
    // The rule "a_1 while t <= t0" ahead of the advance would keep stage 0 (and a_1) through the
    // step after t0; we let a free evaluation at t0 enter the first stage, whose value there is a_1.
    if (*flag == 0 && zyr::submodels::SampleDue(t, end)) {
        // Every stage end passed since the last free evaluation is taken, so that the output
        // is never extrapolated beyond its stage; whole cycles behind are skipped at once. The
        // ends are T_k + m P for cycle m, not the durations added up: that sum's rounding piles
        // up over the cycles and puts an end past a host step that lands on it.
        const double P = realStore[kPeriod];
        int s = stage < 1 ? 0 : (stage > N ? N : stage);
        double m = std::nearbyint((end - T[s]) / P);
        if (t - end >= P) m += std::floor((t - end) / P);
        double e = T[s] + m * P;
        for (int i = 0; zyr::submodels::SampleDue(t, e) && i <= N; ++i) {
            if (s >= N) {
                s = 1;
                m += 1.0;
            } else {
                ++s;
            }
            e = T[s] + m * P;
        }
        stage = s;
        end = e;
    }
    if (beforeStart) {
        *output = A(realPar, 1);
        if (t >= end) ScheduleTimeDiscon(&end);
        return;
    }
    const int k = stage < 0 ? 0 : (stage > N + 1 ? N + 1 : stage);
    *output = StageValue(realPar, k, N, t, k >= 1 && k <= N ? end - D(realPar, k) : 0.0);
    if (t >= end) ScheduleTimeDiscon(&end);
}

}  // extern "C"
