// The stabilizing start (myaini in a stabilizing run) on a chain of n relaxing states coupled to
// their neighbours, y' = b - A y with A tridiagonal (3 on the diagonal, -1 beside it) and b = 1:
// a regular matrix, as in most ordinary models, from y = 0 at RTOL 1e-8, ATOL 1e-10, for n = 100,
// 400 and 1000. Counters: result (myaini's: 0 found), residuals (every evaluation, matrix
// columns included), error (the largest residual of the closed-form steady state, A y - b, at
// the point found).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_system.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl.h"
#include "tests/solvers/dassl/dassl_harness.h"

namespace {

int g_n = 100;

double Rate(const double* y, int i)
{
    const double left = i > 0 ? y[i - 1] : 0.0, right = i + 1 < g_n ? y[i + 1] : 0.0;
    return 1.0 - 3.0 * y[i] + left + right;
}

void ChainResidual(double, const double* y, const double* yp, double* d)
{
    for (int i = 0; i < g_n; ++i) d[i] = Rate(y, i) - yp[i];
}

void StabilizingStart(benchmark::State& state)
{
    zyr::bench::MakeBenchSystem(1, 1, 0, true);
    g_n = static_cast<int>(state.range(0));
    int result = -1;
    double residuals = 0.0, error = 0.0;
    for (auto _ : state) {
        zyr::test::DasslHarness h(g_n, zyr::test::Plain(ChainResidual));
        SetMessageSink(zyr::bench::Silent);
        SetRunType(ZYR_RUN_STABILIZING);
        h.SetTolerances(1e-8, 1e-10);
        std::vector<double> y(static_cast<size_t>(g_n), 0.0), yp(static_cast<size_t>(g_n), 0.0);
        result = h.Start(g_n, y, yp, 0.0, 1.0, 0);
        residuals = static_cast<double>(h.residuals);
        error = 0.0;
        for (int i = 0; i < g_n; ++i) error = std::fmax(error, std::fabs(Rate(y.data(), i)));
    }
    state.counters["result"] = result;
    state.counters["residuals"] = residuals;
    state.counters["error"] = error;
}

BENCHMARK(StabilizingStart)->Name("StabilizingStart/chain")->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
