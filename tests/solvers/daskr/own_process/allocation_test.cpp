// A program of its own: it replaces the global allocation functions so that one allocation of a
// chosen size fails, and checks that DASKR stops the run through the allocation message when its
// integration record or the work vectors of its initial-condition calculation cannot be
// allocated, instead of letting the allocation's exception leave the solver unreported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exit_trap.h"
#include "solvers/daskr/daskr_impl.h"
#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/support/capture_sink.h"
#include "tests/support/failing_allocations.h"

namespace zyr::test {
namespace {

TEST(DaskrAllocation, FailuresStopTheRunWithTheAllocationMessage)
{
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocation functions cannot be replaced";
    // y1' = -y1 and so on, with the last unknown algebraic (y7 = y1).
    const int n = 7;
    auto residual = [](double, const double* y, const double* yp, double* d, int*) {
        for (int i = 0; i < n - 1; ++i) d[i] = yp[i] + y[i];
        d[n - 1] = y[n - 1] - y[0];
    };
    {  // the integration record, made by the first call of the process
        DaskrHarness h(n, residual);
        std::vector<double> y(n, 1.0), yp(n, -1.0);
        yp[n - 1] = 0.0;
        double t = 0.0;
        ScopedCapture capture;
        FailingAllocations::FailNextOfSize(sizeof(zyr::solvers::daskr::DaskrRecord));
        EXPECT_THROW(h.Call(y, yp, t, 1.0), zyr::runtime::SimulationExit);
        EXPECT_EQ(FailingAllocations::NextSize(), 0u);  // the failure was taken
        EXPECT_NE(capture.all().find("Could not allocate storage in DASKR\nTerminating program\n"), std::string::npos)
            << capture.all();
    }
    {  // the iterates of the initial-condition calculation (3 NEQ doubles)
        DaskrHarness h(n, residual);
        h.info[10] = 1;
        for (int i = 0; i < n; ++i) h.iwork[40 + i] = i < n - 1 ? 1 : -1;
        std::vector<double> y(n, 1.0), yp(n, 0.0);
        double t = 0.0;
        ScopedCapture capture;
        FailingAllocations::FailNextOfSize(3 * n * sizeof(double));
        EXPECT_THROW(h.Call(y, yp, t, 1.0), zyr::runtime::SimulationExit);
        EXPECT_EQ(FailingAllocations::NextSize(), 0u);
        EXPECT_NE(capture.all().find("Could not allocate storage in DASKR\nTerminating program\n"), std::string::npos)
            << capture.all();
        // Nothing fails any more: the same calculation and integration go through.
        std::vector<double> y2(n, 1.0), yp2(n, 0.0);
        h.info[0] = 0;
        ASSERT_EQ(h.Run(y2, yp2, 0.0, {1.0}), 3);
        EXPECT_NEAR(y2[0], std::exp(-1.0), 1e-4);
        EXPECT_NEAR(y2[n - 1], std::exp(-1.0), 1e-4);
    }
}

}  // namespace
}  // namespace zyr::test
