// RSTAT: outputs that report how the simulation itself is doing (CPU and elapsed time, step
// sizes as log10 of seconds, counts of evaluations, Jacobians, discontinuities and steps by
// method and order, times per evaluation and per step), read from the run statistics at print
// evaluations. Offsets carry a continuation run on from the values of the run it continues.
//
// Real stores: 0 cpu, 1 minh, 2 maxh, 3 nfes, 4 njacs, 5 ndisc, 6 nsteps, 7..18 the Adams and
// 19..23 the BDF order counts, 24 wallTime (offsets); 25 and 26 the running minimum and maximum
// step since the last print evaluation.
#include "core/run_flags.h"
#include "core/run_services.h"
#include "core/zyr_system.h"
#include "submodels/submodels.h"

namespace {

enum {
    kCpu = 0,
    kMinh = 1,
    kMaxh = 2,
    kNfes = 3,
    kNjacs = 4,
    kNdisc = 5,
    kNsteps = 6,
    kAdams = 7,
    kBdf = 19,
    kWall = 24,
    kRunMin = 25,
    kRunMax = 26
};
constexpr int kAdamsOrders = ZYR_REPORT_ADAMS_ORDERS, kBdfOrders = ZYR_REPORT_BDF_ORDERS;
constexpr double kNoMin = 3.0, kNoMax = -20.0;

}  // namespace

extern "C" {

void rstat_(int*, double* cpu, double* wallTime, double* step, double* minh, double* maxh, double* minhprint,
            double* maxhprint, double* njacs, double* nfes, double* ndisc, double* nsteps, double* fetime,
            double* stime, double* nadams, double* nbdf, double* adams_1, double* bdf_1, double* rs)
{
    const bool fixed = isfixedstep() != 0;
    ZYRRunReport r;
    ZyrRunReportOf(&r);

    if (isfirstcall()) {
        if (isconrun()) {
            rs[kCpu] = *cpu;
            rs[kMinh] = *minh;
            rs[kMaxh] = *maxh;
            rs[kNfes] = *nfes;
            rs[kNjacs] = *njacs;
            rs[kNdisc] = *ndisc;
            rs[kNsteps] = *nsteps;
            for (int i = 0; i < kAdamsOrders; ++i) rs[kAdams + i] = adams_1[i];
            for (int i = 0; i < kBdfOrders; ++i) rs[kBdf + i] = bdf_1[i];
            rs[kWall] = *wallTime;
            rs[kRunMin] = *minhprint;
            rs[kRunMax] = *maxhprint;
        } else {
            for (int i = 0; i <= kWall; ++i) rs[i] = 0.0;
            *minh = rs[kMinh] = kNoMin;
            *maxh = rs[kMaxh] = kNoMax;
            if (fixed) {
                *minhprint = *maxhprint = r.logLastStep;
            } else {
                *minhprint = rs[kRunMin] = kNoMin;
                *maxhprint = rs[kRunMax] = kNoMax;
            }
        }
    }

    const bool print = isprintevaluation() != 0;
    if (!fixed && r.steps > 0.0) {
        const double s = r.logLastStep;
        *minhprint = s < rs[kRunMin] ? s : rs[kRunMin];
        *maxhprint = s > rs[kRunMax] ? s : rs[kRunMax];
        rs[kRunMin] = *minhprint;
        rs[kRunMax] = *maxhprint;
        if (print) rs[kRunMin] = rs[kRunMax] = s;
    }
    if (!print) return;

    *cpu = rs[kCpu] + r.cpuTime;
    *wallTime = rs[kWall] + r.elapsedTime;
    *step = r.logLastStep;
    if (r.steps > 0.0) {
        *minh = r.logMinStep < rs[kMinh] ? r.logMinStep : rs[kMinh];
        *maxh = r.logMaxStep > rs[kMaxh] ? r.logMaxStep : rs[kMaxh];
    }
    *nfes = rs[kNfes] + r.functionEvaluations;
    if (fixed) {
        *njacs = *ndisc = *nsteps = *nadams = *nbdf = *stime = *fetime = 0.0;
        for (int i = 0; i < kAdamsOrders; ++i) adams_1[i] = 0.0;
        for (int i = 0; i < kBdfOrders; ++i) bdf_1[i] = 0.0;
        if (*nfes > 2.0) *fetime = *cpu / *nfes;
        return;
    }
    *njacs = rs[kNjacs] + r.jacobianEvaluations;
    *ndisc = rs[kNdisc] + r.discontinuities;
    *nsteps = rs[kNsteps] + r.steps;
    double sumAdams = 0.0, sumBdf = 0.0;
    for (int i = 0; i < kAdamsOrders; ++i) {
        adams_1[i] = r.adams[i] + rs[kAdams + i];
        sumAdams += adams_1[i];
    }
    for (int i = 0; i < kBdfOrders; ++i) {
        bdf_1[i] = r.bdf[i] + rs[kBdf + i];
        sumBdf += bdf_1[i];
    }
    *nadams = sumAdams;
    *nbdf = sumBdf;
    if (*nsteps < 10.0) {
        *fetime = *stime = 0.0;
    } else {
        *fetime = *cpu / *nfes;
        *stime = *cpu / *nsteps;
    }
}

}  // extern "C"
