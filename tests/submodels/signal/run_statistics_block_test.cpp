/*
 * Checks the RSTAT block, which turns the system's RunStatistics into run-statistics outputs. Each
 * test seeds the statistics (counters, per-order step counts through SetSteps, step sizes through
 * RecordStepSize), then Rstat::eval runs one evaluation that calls rstat_ with every output field
 * and the real stores. The Rstat object keeps its outputs between evaluations, so one call's
 * results feed the next; the print-interval and continuation tests depend on this.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "run/run_statistics.h"
#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::RunSetup;
using zyr::test::SubmodelHarness;

// The outputs of one RSTAT instance and its real stores.
struct Rstat {
    double cpu = 0, wall = 0, step = 0, minh = 0, maxh = 0, minhprint = 0, maxhprint = 0, njacs = 0, nfes = 0,
           ndisc = 0, nsteps = 0, fetime = 0, stime = 0, nadams = 0, nbdf = 0;
    // Step counts per method order: adams[1] mirrors adamsSteps[1] and bdf[0] mirrors bdfSteps[0]
    // in the tests below.
    double adams[12] = {}, bdf[5] = {};
    double rs[27] = {};

    void eval(SubmodelHarness& h, bool print)
    {
        // Marks the evaluation as a print evaluation or not; the step-size range since the last
        // print depends on it.
        h.print = print;
        h.evaluate(0, [&] {
            h.call("RSTAT", [&](int*) {
                rstat_(&h.instance, &cpu, &wall, &step, &minh, &maxh, &minhprint, &maxhprint, &njacs, &nfes, &ndisc,
                       &nsteps, &fetime, &stime, &nadams, &nbdf, adams, bdf, rs);
            });
        });
    }
};

// Zeroes every per-order counter first so only the two given orders count, then puts bdf1 steps in
// the first BDF order and adams2 in the second Adams order.
void SetSteps(ZYRSystem* s, int bdf1, int adams2)
{
    RunStatistics* r = s->statistics;
    for (auto& c : r->adamsSteps) c = 0;
    for (auto& c : r->bdfSteps) c = 0;
    r->bdfSteps[0] = bdf1;
    r->adamsSteps[1] = adams2;
}

TEST(Rstat, RunWithoutStepsKeepsTheStartValuesOfTheStepSizes)
{
    SubmodelHarness h;
    h.system()->statistics->functionEvaluations = 4;
    Rstat r;
    r.eval(h, true);
    EXPECT_EQ(r.minh, 3.0);
    EXPECT_EQ(r.maxh, -20.0);
    EXPECT_EQ(r.minhprint, 3.0);
    EXPECT_EQ(r.maxhprint, -20.0);
    EXPECT_EQ(r.nfes, 4.0);
    EXPECT_EQ(r.nsteps, 0.0);
    EXPECT_EQ(r.fetime, 0.0);
}

TEST(Rstat, VariableStepCountsAndTimesFromTenSteps)
{
    for (int steps : {9, 10}) {
        SubmodelHarness h;
        RunStatistics* st = h.system()->statistics;
        st->functionEvaluations = 40;
        st->jacobianEvaluations = 3;
        st->discontinuities = 2;
        SetSteps(h.system(), steps - 4, 4);
        RecordStepSize(h.system(), 0.1);
        RecordStepSize(h.system(), 0.001);
        RecordStepSize(h.system(), 0.01);
        Rstat r;
        r.eval(h, true);
        EXPECT_EQ(r.nsteps, steps);
        EXPECT_EQ(r.nbdf, steps - 4);
        EXPECT_EQ(r.nadams, 4.0);
        EXPECT_EQ(r.adams[1], 4.0);
        EXPECT_EQ(r.bdf[0], steps - 4);
        EXPECT_EQ(r.njacs, 3.0);
        EXPECT_EQ(r.ndisc, 2.0);
        // The sizes come out as base-10 logarithms: the last step 0.01 gives -2, the smallest
        // 0.001 gives -3, the largest 0.1 gives -1.
        EXPECT_DOUBLE_EQ(r.step, -2.0);
        EXPECT_DOUBLE_EQ(r.minh, -3.0);
        EXPECT_DOUBLE_EQ(r.maxh, -1.0);
        // Time per function evaluation and per step are reported only from ten steps on; with nine
        // both stay zero.
        if (steps < 10) {
            EXPECT_EQ(r.fetime, 0.0);
            EXPECT_EQ(r.stime, 0.0);
        } else {
            EXPECT_EQ(r.fetime, r.cpu / 40.0);
            EXPECT_EQ(r.stime, r.cpu / 10.0);
        }
    }
}

TEST(Rstat, StepRangeSinceThePreviousPrint)
{
    SubmodelHarness h;
    SetSteps(h.system(), 1, 0);
    Rstat r;
    RecordStepSize(h.system(), 0.1);
    // Non-print evaluations widen the range without resetting it, so the print at the third step
    // sees all three sizes.
    r.eval(h, false);
    RecordStepSize(h.system(), 0.001);
    r.eval(h, false);
    RecordStepSize(h.system(), 0.01);
    r.eval(h, true);
    EXPECT_DOUBLE_EQ(r.minhprint, -3.0);
    EXPECT_DOUBLE_EQ(r.maxhprint, -1.0);
    // the next print interval starts from the last step
    r.eval(h, true);
    EXPECT_DOUBLE_EQ(r.minhprint, -2.0);
    EXPECT_DOUBLE_EQ(r.maxhprint, -2.0);
}

TEST(Rstat, ContinuationRunCountsOnFromThePreviousRun)
{
    RunSetup setup;
    setup.runType = ZYR_RUN_CONTINUATION | ZYR_RUN_DYNAMIC;
    SubmodelHarness h(setup);
    h.system()->statistics->functionEvaluations = 5;
    SetSteps(h.system(), 12, 0);
    Rstat r;
    // Values as a previous run left them; this run adds its own 5 evaluations and 12 steps, and
    // with no step sizes recorded the old minh and maxh stay.
    r.nfes = 100;
    r.nsteps = 50;
    r.bdf[0] = 50;
    r.minh = -4.0;
    r.maxh = 0.5;
    r.eval(h, true);
    EXPECT_EQ(r.nfes, 105.0);
    EXPECT_EQ(r.nsteps, 62.0);
    EXPECT_EQ(r.bdf[0], 62.0);
    EXPECT_EQ(r.nbdf, 62.0);
    EXPECT_EQ(r.minh, -4.0);
    EXPECT_EQ(r.maxh, 0.5);
}

TEST(Rstat, FixedStepReportsNoStepCounts)
{
    RunSetup setup;
    setup.fixedStepMethod = 204;
    SubmodelHarness h(setup);
    RunStatistics* st = h.system()->statistics;
    SetSteps(h.system(), 7, 0);
    Rstat r;
    for (int evaluations : {2, 3}) {
        st->functionEvaluations = evaluations;
        r.eval(h, true);
        EXPECT_EQ(r.nsteps, 0.0);
        EXPECT_EQ(r.nbdf, 0.0);
        EXPECT_EQ(r.bdf[0], 0.0);
        EXPECT_EQ(r.njacs, 0.0);
        // Under a fixed-step method, time per evaluation appears from three evaluations; with two
        // it stays zero.
        EXPECT_EQ(r.fetime, evaluations > 2 ? r.cpu / evaluations : 0.0);
    }
}

}  // namespace
