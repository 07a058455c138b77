// A program of its own in which no explicit (LSODA) run is ever made: the DAE run drivers still
// reach the lock store and the state titles, which the run layer gives the DAE routines as the
// program starts. Neither test installs anything itself; each puts the routines' process-wide
// state back to program start, so their order does not matter.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "interfaces/instance/instance_state.h"
#include "params/state_locks.h"
#include "run/dae_driver.h"
#include "run/sim_options.h"
#include "solvers/dassl/dassl.h"
#include "tests/support/capture_sink.h"
#include "tests/support/temp_dir.h"

namespace {

// F = g(y) - y' for two explicit states, made current, its run files in a temporary directory;
// made directly (not through the tests' system fixture, which installs the run's parts again).
class Stabilizing {
public:
    explicit Stabilizing(ResidualFunc residual)
    {
        zyr::solvers::dassl::ResetProcessStateForTesting();
        EXPECT_EQ(CreateSystem(&s_, 2, 4, 2, 0), 0);
        if (!s_) return;
        s_->exitCallback = ZYRErrorExit;
        SetCurrentSystem(s_);
        s_->WorkingArea = work_.data();
        s_->residual = residual;
        s_->residualColumn = nullptr;
        SImOptions* o = s_->options;
        o->startTime = 0.0;
        o->finalTime = 1.0;
        o->printInterval = 0.5;
        o->maximumStep = 0.1;
        o->tolerance = 1e-8;
        o->errorType = 0;
        SetInputDir(s_, dir_.path().c_str());
        SetOutputDir(s_, dir_.path().c_str());
        SetSystemName(s_, "m_", nullptr);
        BuildFileNames(s_);
        SetRunType(ZYR_RUN_STABILIZING | ZYR_RUN_DYNAMIC);
    }
    ~Stabilizing()
    {
        SetRunType(ZYR_RUNTYPE_DYNAMIC);
        SetCurrentSystem(s_);
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&s_);
        SetCurrentSystem(nullptr);
    }
    Stabilizing(const Stabilizing&) = delete;
    Stabilizing& operator=(const Stabilizing&) = delete;

    // The stabilizing start of DIntegrate with the given mode bits.
    int Start(std::vector<double>& y, std::vector<double>& yp, int modebits)
    {
        int algebraic[2] = {0, 0};
        return DIntegrate(s_, 2, 0.0, 1.0, 0.0, y.data(), yp.data(), 0.1, 2, 0, 0, 0, 0, 0, 0, 0, modebits, 0, 0,
                          algebraic);
    }

    ZYRSystem* get() const { return s_; }
    const std::string& dir() const { return dir_.path(); }

private:
    zyr::test::TempDir dir_{"zyr_dae_services"};
    std::vector<double> work_ = std::vector<double>(4, 0.0);
    ZYRSystem* s_ = nullptr;
};

// F = -(y - (1, 2)) - y'.
int Relaxing(ZYRSystem* s, double, double* y, double* yp, double* d, int*)
{
    s->firstCall = 0;
    d[0] = -(y[0] - 1.0) - yp[0];
    d[1] = -(y[1] - 2.0) - yp[1];
    return 0;
}

TEST(DaeServicesWithoutAnExplicitRun, ALockedStateKeepsItsValue)
{
    // State 0 locked: it keeps 5 and its derivative becomes consistent, -(5 - 1); state 1 is
    // driven to its steady state 2. Without the lock store state 0 would end at 1 as well.
    Stabilizing run(Relaxing);
    ASSERT_NE(run.get(), nullptr);
    const int locks[2] = {1, 0};
    ASSERT_EQ(SetStateLocks(run.get(), 2, locks), 0);
    zyr::test::ScopedCapture capture;
    std::vector<double> y{5.0, 5.0}, yp{0.0, 0.0};
    ASSERT_EQ(run.Start(y, yp, 0), 1) << capture.all();
    EXPECT_EQ(y[0], 5.0);
    EXPECT_NEAR(yp[0], -4.0, 1e-9);
    EXPECT_NEAR(y[1], 2.0, 1e-6);
    EXPECT_NEAR(yp[1], 0.0, 1e-6);
}

// F0 = dz(y0) - y0' with a dead zone |y0| < 1 around the start, F1 = -(y1 - 2) - y1'.
int DeadZone(ZYRSystem* s, double, double* y, double* yp, double* d, int*)
{
    s->firstCall = 0;
    const double a = std::fabs(y[0]);
    d[0] = (a < 1.0 ? 0.0 : std::copysign(a - 1.0, -y[0])) - yp[0];
    d[1] = -(y[1] - 2.0) - yp[1];
    return 0;
}

TEST(DaeServicesWithoutAnExplicitRun, RankReportNamesTheStatesByTheirTitles)
{
    // Nothing depends on y0 inside the dead zone: the matrix of the free states has rank 1 and,
    // with the rank diagnostics on (mode bit 1), the report names state 1 by its title from the
    // state file, and so does the lock that would solve it.
    Stabilizing run(DeadZone);
    ASSERT_NE(run.get(), nullptr);
    std::ofstream(run.dir() + "/m_.state") << "cell temperature\ncell charge\n";
    zyr::test::ScopedCapture capture;
    std::vector<double> y{0.25, 5.0}, yp{0.0, 0.0};
    ASSERT_EQ(run.Start(y, yp, 2), 1);
    const std::string text = capture.all(stderr);
    EXPECT_NE(text.find("\nThere are 2 states. Rank of Jacobian is 1.\n"
                        "Cannot solve due to the following state variable(s):\n"
                        " cell temperature\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Locking the following state increases the rank of Jacobian: new rank is 2\n"
                        " cell temperature\n"
                        "Locking the previous state solves the Jacobian ranking problem\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("State 1"), std::string::npos) << text;
    EXPECT_EQ(y[0], 0.25);  // no equation moves it
    EXPECT_NEAR(y[1], 2.0, 1e-6);
}

}  // namespace
