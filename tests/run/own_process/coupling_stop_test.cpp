// A program of its own: the 1-D flow coupling's stop request, once made, stays for the whole
// process. Each run here switches the coupling off at its start and switches mode 2 on when its
// stop time comes.
//
// A stop of the coupling partner ends a step of the variable-step drivers at the first restart
// after it. The drivers report the time the states are at: the restart's time when the stop ended
// the step before its end, the step's end otherwise. On the LSODA road and both DAE roads (DASSL,
// and DASKR with the iterative choice), y0' = -y0 from y0(0) = 1 (y1 = 2 y0 on the DAE roads) with
// time events at 0.2, 0.45 and 0.7; the stop comes at the step's start, inside it (on an event and
// between events) and at its end. The states are checked against e^-t at the time reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "run/cfd1d_coupling.h"
#include "run/dae_driver.h"
#include "run/lsoda_run.h"
#include "tests/run/support/driver_options.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

const std::vector<double> kEvents = {0.2, 0.45, 0.7};
double g_stopAt = INFINITY;
size_t g_passed = 0;

// The coupling is off, its stop to come at `stopAt`; the events are all ahead.
void Arm(double stopAt)
{
    SetCfd1dMode(0);
    g_stopAt = stopAt;
    g_passed = 0;
}

// The coupling is switched off again when a run ends, however it ends.
struct SwitchOffAtEnd {
    ~SwitchOffAtEnd() { SetCfd1dMode(0); }
};

// The discontinuity protocol of a model at t (the evaluation time, the mode from the flag), the
// time events scheduled until a free evaluation passes them, and the partner's stop made at the
// first free evaluation at or after its time. Returns the mode.
int Protocol(double t, const int* flag)
{
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    if (mode == 0) {
        while (g_passed < kEvents.size() && t >= kEvents[g_passed]) ++g_passed;
        if (t >= g_stopAt && !Cfd1dStopRequested()) {
            SetCfd1dMode2(1, 2);
            RequestCfd1dStop(t);
        }
    }
    if (g_passed < kEvents.size()) ScheduleTimeDiscon(&kEvents[g_passed]);
    return mode;
}

int Decay(ZYRSystem* s, double t, double* y, double* ydot, void*, int* flag)
{
    s->firstCall = 0;
    Protocol(t, flag);
    ydot[0] = -y[0];
    ydot[1] = -y[1];
    if (*flag == 2) *flag = GetDisconState();
    return 0;
}

int DecayResidual(ZYRSystem* s, double t, double* y, double* yp, double* d, int* flag)
{
    s->firstCall = 0;
    Protocol(t, flag);
    d[0] = -y[0] - yp[0];
    d[1] = y[1] - 2.0 * y[0];
    if (*flag == 2) *flag = GetDisconState();
    return 0;
}

int NoRecord(ZYRSystem* s, double t, double*, double*, int*)
{
    s->lastOutputTime = t;
    return 0;
}

// Where a stop at `stopAt` leaves a step from 0 to tout: the first event at or after it inside
// the step, whose restart sees the stop, or tout.
double ExpectedEnd(double stopAt, double tout)
{
    for (const double e : kEvents)
        if (e >= stopAt && e < tout) return e;
    return tout;
}

struct Case {
    double tout, stopAt;
};

// The stop at the step's start, before an event, on one, between two, after the last one inside
// the step, and at the step's end.
const Case kCases[] = {{1.0, 0.0}, {1.0, 0.1}, {1.0, 0.2}, {1.0, 0.3},  {1.0, 0.45},
                       {1.0, 0.6}, {1.0, 0.8}, {1.0, 1.0}, {0.6, 0.46}, {0.6, 0.6}};

TEST(CouplingStop, TheVariableStepRoadReportsTheTimeItsStatesReached)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "step to " << c.tout << ", stop at " << c.stopAt);
        SwitchOffAtEnd off;
        zyr::test::CurrentSystem system(2, 4, 0);
        zyr::test::ScopedCapture capture;
        ZYRSystem* s = system.get();
        s->explicitSolverWork = static_cast<double*>(std::calloc(13 * 2, sizeof(double)));
        s->modelEvaluate = Decay;
        s->outputAfterStep = NoRecord;
        s->states[0] = 1.0;
        s->states[1] = 2.0;
        zyr::test::SetDriverTestOptions(s);
        Arm(c.stopAt);
        ASSERT_EQ(Integrate(s, 0.0, 0.0), 1);
        double reached = -1.0;
        ASSERT_EQ(zyr::runtime::IntegrateStepTo(s, 0.0, c.tout, &reached), 1) << capture.all();
        EXPECT_NEAR(reached, ExpectedEnd(c.stopAt, c.tout), 1e-9);
        EXPECT_LE(reached, c.tout);
        EXPECT_NEAR(s->states[0], std::exp(-reached), 1e-6) << "reached " << reached;
        EXPECT_NEAR(s->states[1], 2.0 * std::exp(-reached), 2e-6);
    }
}

TEST(CouplingStop, TheDaeRoadsReportTheTimeTheirStatesReached)
{
    for (const int iterative : {0, 1}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << (iterative ? "DASKR" : "DASSL") << ", step to " << c.tout
                                            << ", stop at " << c.stopAt);
            SwitchOffAtEnd off;
            zyr::test::CurrentSystem system(2, 4, 0);
            zyr::test::ScopedCapture capture;
            ZYRSystem* s = system.get();
            std::vector<double> work(4, 0.0);
            s->WorkingArea = work.data();
            s->residual = DecayResidual;
            s->residualColumn = nullptr;
            s->outputAfterStep = NoRecord;
            zyr::test::SetDriverTestOptions(s);
            SetIterativeMethod(iterative);
            Arm(c.stopAt);
            std::vector<double> y = {1.0, 2.0}, yp = {-1.0, -2.0};
            int algebraic[2] = {0, 1};
            ASSERT_EQ(DIntegrate(s, 1, 0.0, 1.0, 0.0, y.data(), yp.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 algebraic),
                      1);
            double comm = 0.25;
            double reached = -1.0;
            const int r = zyr::runtime::DIntegrateStepTo(s, 1, 0.0, c.tout, &comm, y.data(), yp.data(), 0.1, 2, 0, 0,
                                                         2, 0, 0, algebraic, nullptr, &reached);
            SetIterativeMethod(0);
            ASSERT_EQ(r, 1) << capture.all();
            EXPECT_NEAR(reached, ExpectedEnd(c.stopAt, c.tout), 1e-9);
            EXPECT_LE(reached, c.tout);
            EXPECT_NEAR(y[0], std::exp(-reached), 1e-6) << "reached " << reached;
            EXPECT_NEAR(y[1], 2.0 * std::exp(-reached), 2e-6);
        }
    }
}

}  // namespace
