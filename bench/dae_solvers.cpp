// DASSL on three problems of the Test Set (Robertson as a DAE, CHEMAKZO, TRANSAMP) at
// rtol = atol = 1e-8 (Robertson atol 1e-14, 1e-20, 1e-14 at every rtol), side by side with SUNDIALS IDA (dense
// direct solver, difference-quotient Jacobian) when it is installed, timed in the same run. IDA
// runs at the tolerance (a quarter-decade grid from 1e-4 to 1e-12, atol alike) whose
// significant correct digits come closest to DASSL's.
//
// Counters: scd (-log10 of the largest relative error at the end time), steps, residuals (every
// evaluation, Jacobian columns included), check_residuals (the discontinuity check after each
// accepted step, among the residuals); with IDA: scd_ida, steps_vs_ida, res_vs_ida,
// time_vs_ida. Dassl/scd_table gives DASSL's and IDA's scd at rtol 1e-4 ... 1e-10 (-1: the run
// failed; IDA is given at most 500000 steps).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "core/messages.h"
#include "tests/solvers/dassl/dassl_harness.h"
#include "tests/solvers/support/dae_problems.h"

#ifdef ZYR_HAVE_SUNDIALS
#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>
#endif

namespace {

using zyr::test::dae::Problem;

struct Result {
    double scd = 0, steps = 0, residuals = 0, checks = 0, seconds = 0;
    bool ok = false;
};

std::vector<double> OutputTimes(const Problem& p)
{
    if (p.tend < 1e3) return {p.tend};
    std::vector<double> out;
    for (double t = 1e-6; t <= p.tend * 1.0000001; t *= 10.0) out.push_back(t);
    return out;
}

std::vector<double> Atol(const Problem& p, double tol)
{
    if (std::string(p.name) == "rober") return {1e-14, 1e-20, 1e-14};
    return std::vector<double>(p.n, tol);
}

Result RunDassl(const Problem& p, double tol)
{
    SetMessageSink(zyr::bench::Silent);
    zyr::test::DasslHarness h(p.n, zyr::test::Plain(p.residual));
    SetMessageSink(zyr::bench::Silent);
    h.SetTolerances(tol, tol);
    h.atol = Atol(p, tol);
    std::vector<double> y = p.y0, yp = p.yp0;
    const auto start = std::chrono::steady_clock::now();
    const int idid = h.Run(y, yp, p.t0, OutputTimes(p));
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok = idid == 3;
    r.scd = zyr::test::dae::Scd(y, p.reference);
    r.steps = static_cast<double>(h.TotalSteps());
    r.residuals = static_cast<double>(h.residuals);
    r.checks = static_cast<double>(h.checks);
    return r;
}

#ifdef ZYR_HAVE_SUNDIALS
int IdaResidual(sunrealtype t, N_Vector y, N_Vector yp, N_Vector r, void* data)
{
    static_cast<const Problem*>(data)->residual(t, N_VGetArrayPointer(y), N_VGetArrayPointer(yp),
                                                N_VGetArrayPointer(r));
    return 0;
}

Result RunIda(const Problem& p, double tol)
{
    SUNContext ctx = nullptr;
    SUNContext_Create(nullptr, &ctx);
    N_Vector y = N_VNew_Serial(p.n, ctx);
    N_Vector yp = N_VNew_Serial(p.n, ctx);
    N_Vector av = N_VNew_Serial(p.n, ctx);
    const std::vector<double> atol = Atol(p, tol);
    for (int i = 0; i < p.n; ++i) {
        NV_Ith_S(y, i) = p.y0[i];
        NV_Ith_S(yp, i) = p.yp0[i];
        NV_Ith_S(av, i) = atol[i];
    }
    void* mem = IDACreate(ctx);
    IDAInit(mem, IdaResidual, p.t0, y, yp);
    IDASVtolerances(mem, tol, av);
    SUNMatrix a = SUNDenseMatrix(p.n, p.n, ctx);
    SUNLinearSolver ls = SUNLinSol_Dense(y, a, ctx);
    IDASetLinearSolver(mem, ls, a);
    IDASetUserData(mem, const_cast<Problem*>(&p));
    IDASetMaxNumSteps(mem, 500000);
    IDASetErrFile(mem, nullptr);
    Result r;
    r.ok = true;
    sunrealtype t = p.t0;
    const auto start = std::chrono::steady_clock::now();
    for (double tout : OutputTimes(p))
        if (IDASolve(mem, tout, &t, y, yp, IDA_NORMAL) < 0) {
            r.ok = false;
            break;
        }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long steps = 0, res = 0, lin = 0;
    IDAGetNumSteps(mem, &steps);
    IDAGetNumResEvals(mem, &res);
    IDAGetNumLinResEvals(mem, &lin);
    std::vector<double> out(p.n);
    for (int i = 0; i < p.n; ++i) out[i] = NV_Ith_S(y, i);
    r.scd = zyr::test::dae::Scd(out, p.reference);
    r.steps = static_cast<double>(steps);
    r.residuals = static_cast<double>(res + lin);
    SUNLinSolFree(ls);
    SUNMatDestroy(a);
    N_VDestroy(av);
    N_VDestroy(yp);
    N_VDestroy(y);
    IDAFree(&mem);
    SUNContext_Free(&ctx);
    return r;
}

// IDA at the grid tolerance whose scd lies closest to the target.
Result MatchingIda(const Problem& p, double targetScd, double* matchedTol)
{
    Result best;
    double bestGap = 1e30;
    for (int k = 16; k <= 48; ++k) {
        const double tol = std::pow(10.0, -k / 4.0);
        const Result r = RunIda(p, tol);
        if (!r.ok) continue;
        const double gap = std::fabs(r.scd - targetScd);
        if (gap < bestGap) {
            bestGap = gap;
            best = r;
            *matchedTol = tol;
        }
    }
    return best;
}
#endif

void Dassl(benchmark::State& state, Problem (*make)())
{
    zyr::bench::MakeBenchSystem(1, 1, 0, true);
    const Problem p = make();
    const double tol = 1e-8;
    Result last;
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        last = RunDassl(p, tol);
        seconds += last.seconds;
        ++runs;
    }
    state.counters["scd"] = last.scd;
    state.counters["steps"] = last.steps;
    state.counters["residuals"] = last.residuals;
    state.counters["check_residuals"] = last.checks;
    state.counters["ok"] = last.ok ? 1 : 0;
#ifdef ZYR_HAVE_SUNDIALS
    double idaTol = 0;
    Result ida = MatchingIda(p, last.scd, &idaTol);
    // IDA timed per run over up to ten runs
    const long idaRuns = std::max(1L, std::min(runs, 10L));
    double idaSeconds = 0;
    for (long k = 0; k < idaRuns; ++k) idaSeconds += RunIda(p, idaTol).seconds;
    state.counters["ida_tol"] = idaTol;
    state.counters["scd_ida"] = ida.scd;
    state.counters["steps_vs_ida"] = last.steps / ida.steps;
    state.counters["res_vs_ida"] = last.residuals / ida.residuals;
    // without the discontinuity check after each accepted step, which IDA does not make
    state.counters["res_vs_ida_nocheck"] = (last.residuals - last.checks) / ida.residuals;
    state.counters["time_vs_ida"] = (seconds / static_cast<double>(runs)) / (idaSeconds / idaRuns);
#endif
}

// DASSL's (and IDA's) scd over rtol 1e-4 ... 1e-10 for the three problems.
void ScdTable(benchmark::State& state)
{
    zyr::bench::MakeBenchSystem(1, 1, 0, true);
    const Problem problems[] = {zyr::test::dae::Robertson(), zyr::test::dae::Chemakzo(), zyr::test::dae::Transamp()};
    for (auto _ : state) {
        for (const Problem& p : problems)
            for (int e = 4; e <= 10; ++e) {
                const double tol = std::pow(10.0, -e);
                const std::string key = std::string(p.name) + "_" + std::to_string(e);
                // a failed run shows as -1
                const Result d = RunDassl(p, tol);
                state.counters[key] = d.ok ? d.scd : -1.0;
#ifdef ZYR_HAVE_SUNDIALS
                const Result i = RunIda(p, tol);
                state.counters[key + "_ida"] = i.ok ? i.scd : -1.0;
#endif
            }
    }
}

BENCHMARK_CAPTURE(Dassl, rober, zyr::test::dae::Robertson)->Name("Dassl/rober")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Dassl, chemakzo, zyr::test::dae::Chemakzo)->Name("Dassl/chemakzo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Dassl, transamp, zyr::test::dae::Transamp)->Name("Dassl/transamp")->Unit(benchmark::kMillisecond);
BENCHMARK(ScdTable)->Name("Dassl/scd_table")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
