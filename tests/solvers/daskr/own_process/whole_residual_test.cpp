// A program of its own: the switch that makes DASKR's finite-difference matrix take its columns
// from the whole residual starts off in a fresh process, and once a matrix of three or fewer
// equations has switched it on it stays on for every later integration of the process, whatever
// its size.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/at_end.h"
#include "tests/solvers/daskr/daskr_harness.h"

namespace zyr::test {
namespace {

long g_columnCalls = 0;

// y_i' = -(i + 1) y_i; the column callback recomputes only the row its unknown reaches, so its
// matrix is right only because the column starts as a copy of the unperturbed residual.
int DecayColumn(ZYRSystem*, double, double* y, double* yp, double* column, int index)
{
    ++g_columnCalls;
    column[index] = -(index + 1.0) * y[index] - yp[index];
    return 0;
}

// Integrates the n decays from y = 1 to t = 1 (the harness's driver loop) and returns the column
// callback's calls; the solution is checked against exp(-(i + 1)).
long ColumnCallsOfDecay(int n, bool twoCalls = false)
{
    g_columnCalls = 0;
    DaskrHarness h(n, [n](double, const double* y, const double* yp, double* d, int*) {
        for (int i = 0; i < n; ++i) d[i] = -(i + 1.0) * y[i] - yp[i];
    });
    h.system()->residualColumn = DecayColumn;
    std::vector<double> y(n, 1.0), yp(n);
    for (int i = 0; i < n; ++i) yp[i] = -(i + 1.0);
    const std::vector<double> outputs = twoCalls ? std::vector<double>{0.5, 1.0} : std::vector<double>{1.0};
    EXPECT_EQ(h.Run(y, yp, 0.0, outputs), 3) << n;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i], std::exp(-(i + 1.0)), 1e-5) << n << " " << i;
    ZyrcallAtEnd(0);  // the run ends: what the solver keeps for the run is emptied
    return g_columnCalls;
}

TEST(DaskrWholeResidual, OnceOnStaysOnForTheProcess)
{
    // Fresh process: four equations take their columns from the column callback.
    EXPECT_GT(ColumnCallsOfDecay(4), 0);
    // Three equations use the whole residual and switch it on ...
    EXPECT_EQ(ColumnCallsOfDecay(3), 0);
    // ... for every later integration: four equations again, in one call or in two.
    EXPECT_EQ(ColumnCallsOfDecay(4), 0);
    EXPECT_EQ(ColumnCallsOfDecay(4, true), 0);
    EXPECT_EQ(ColumnCallsOfDecay(5), 0);
}

}  // namespace
}  // namespace zyr::test
