// DASKR on the Test Set problems (Robertson as a DAE, CHEMAKZO, TRANSAMP) at rtol = atol = 1e-8
// by its direct method (Robertson atol 1e-14, 1e-20, 1e-8), and on the 2-D heat equation on a
// 30 x 30 grid with an algebraic boundary (900 unknowns) by its Krylov method with the
// incomplete-LU preconditioner, side by side with SUNDIALS IDA when it is installed, timed in the
// same run.
//
// Counters: scd, steps, residuals; with IDA (dense direct solver, difference-quotient Jacobian,
// at the same tolerances): scd_ida, steps_vs_ida, res_vs_ida, time_vs_ida. DaskrKrylov/heat30:
// time_vs_direct (DASKR's direct method on the same problem) and, with IDA, time_vs_ida (IDA's
// SPGMR with a Jacobi preconditioner) and max_error against the sine-mode solution.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "core/messages.h"
#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/solvers/support/dae_problems.h"

#ifdef ZYR_HAVE_SUNDIALS
#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_dense.h>
#endif

namespace {

using zyr::test::dae::Problem;

// Per-run figures: seconds covers only the integration, error is the largest absolute difference
// from the reference, and ok holds only when the run reached its last output.
struct Result {
    double scd = 0, steps = 0, residuals = 0, seconds = 0, error = 0;
    bool ok = false;
};

// With tend of 1e3 or more the outputs are the decades from 1e-6 strictly below tend, then tend
// itself, so the last output is exactly tend; for tend = 1e5 that gives 1e-6, 1e-5, ..., 1e4, 1e5.
std::vector<double> OutputTimes(const Problem& p)
{
    if (p.tend < 1e3) return {p.tend};
    std::vector<double> out;
    for (double t = 1e-6; t < p.tend; t *= 10.0) out.push_back(t);
    out.push_back(p.tend);
    return out;
}

std::vector<double> Atol(const Problem& p, double tol)
{
    // Robertson gets fixed per-component absolute tolerances whatever tol is; every other problem
    // gets tol in each of its n components.
    if (std::string(p.name) == "rober") return {1e-14, 1e-20, 1e-8};
    return std::vector<double>(p.n, tol);
}

// band is passed as both the lower and upper width to the harness; Heat30 passes kM for its Krylov
// run, the dense runs keep 1.
Result RunDaskr(const Problem& p, zyr::test::Method m, double rtol, const std::vector<double>& atol, int band = 1)
{
    SetMessageSink(zyr::bench::Silent);
    zyr::test::DaskrHarness h(p.n, zyr::test::PlainResidual(p.residual), m, band, band);
    // Set again once the harness exists, so the silent sink is the one in place for the run.
    SetMessageSink(zyr::bench::Silent);
    h.rtol.assign(p.n, rtol);
    h.atol = atol;
    // Set together with the per-component rtol and atol vectors assigned just above.
    h.info[1] = 1;
    std::vector<double> y = p.y0, yp = p.yp0;
    // The clock starts after the harness is built and the tolerances set, so only Run is timed.
    const auto start = std::chrono::steady_clock::now();
    const int idid = h.Run(y, yp, p.t0, OutputTimes(p));
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Any return code other than 3 counts as a failed run, though scd, steps and error are still
    // filled from the final y.
    r.ok = idid == 3;
    r.scd = zyr::test::dae::Scd(y, p.reference);
    r.steps = static_cast<double>(h.TotalSteps());
    r.residuals = static_cast<double>(h.residuals);
    for (int i = 0; i < p.n; ++i) r.error = std::fmax(r.error, std::fabs(y[i] - p.reference[i]));
    return r;
}

// The 2-D heat equation on an M x M grid, boundary points algebraic (u = 0), u0 = 16x(1-x)y(1-y),
// with the semi-discrete solution at tend from the sine modes.
constexpr int kM = 30;

// The boundary rows are algebraic (d = u, so u stays 0), and the interior rows are the five-point
// Laplacian minus u'; point (i, j) is stored at k = i + j*kM, so its x neighbours are k ± 1 and
// its y neighbours k ± kM.
void Heat2d(double, const double* u, const double* up, double* d)
{
    const double h = 1.0 / (kM - 1), q = 1.0 / (h * h);
    for (int j = 0; j < kM; ++j)
        for (int i = 0; i < kM; ++i) {
            const int k = i + j * kM;
            if (i == 0 || j == 0 || i == kM - 1 || j == kM - 1)
                d[k] = u[k];
            else
                d[k] = q * (u[k - 1] + u[k + 1] + u[k - kM] + u[k + kM] - 4.0 * u[k]) - up[k];
        }
}

// Builds the heat problem: the interior starts from 16x(1-x)y(1-y), while the boundary, y0 and
// reference start at zero.
Problem HeatProblem(double tend)
{
    const int n = kM * kM, nn = kM - 1;
    const double h = 1.0 / nn, pi = 3.141592653589793;
    Problem p{"heat30",
              n,
              Heat2d,
              std::vector<double>(n, 0.0),
              std::vector<double>(n, 0.0),
              0.0,
              tend,
              std::vector<double>(n, 0.0),
              {}};
    for (int j = 1; j < nn; ++j)
        for (int i = 1; i < nn; ++i) {
            const double x = i * h, y = j * h;
            p.y0[i + j * kM] = 16.0 * x * (1.0 - x) * y * (1.0 - y);
        }
    std::vector<double> zero(n, 0.0);
    // With u' = 0 the residual's interior rows equal the discrete Laplacian, which makes yp0
    // consistent with y0.
    Heat2d(0.0, p.y0.data(), zero.data(), p.yp0.data());
    for (int k = 0; k < n; ++k) {
        const int i = k % kM, j = k / kM;
        // The boundary rows hold u, not a derivative, so they are forced to zero.
        if (i == 0 || j == 0 || i == kM - 1 || j == kM - 1) p.yp0[k] = 0.0;
    }
    // Reference at tend from the discrete sine modes: each of the (nn-1)^2 modes gets its
    // coefficient from the interior values, then decays by the five-point Laplacian's eigenvalue
    // -(4/h^2)(sa^2 + sb^2) times tend, so it is the solution of the semi-discrete system.
    for (int a = 1; a < nn; ++a)
        for (int b = 1; b < nn; ++b) {
            double c = 0.0;
            for (int j = 1; j < nn; ++j)
                for (int i = 1; i < nn; ++i)
                    c += p.y0[i + j * kM] * std::sin(a * pi * i * h) * std::sin(b * pi * j * h);
            c *= (2.0 / nn) * (2.0 / nn);
            const double sa = std::sin(a * pi * h / 2.0), sb = std::sin(b * pi * h / 2.0);
            const double e = c * std::exp(-(4.0 / (h * h)) * (sa * sa + sb * sb) * tend);
            for (int j = 1; j < nn; ++j)
                for (int i = 1; i < nn; ++i)
                    p.reference[i + j * kM] += e * std::sin(a * pi * i * h) * std::sin(b * pi * j * h);
        }
    return p;
}

#ifdef ZYR_HAVE_SUNDIALS
// Shared by the residual and both preconditioner callbacks through IDA's user data; setup writes
// diag and solve reads it.
struct IdaData {
    const Problem* p;
    std::vector<double> diag;  // the Jacobi preconditioner's diagonal
};

int IdaResidual(sunrealtype t, N_Vector y, N_Vector yp, N_Vector r, void* data)
{
    static_cast<IdaData*>(data)->p->residual(t, N_VGetArrayPointer(y), N_VGetArrayPointer(yp), N_VGetArrayPointer(r));
    return 0;
}

// The diagonal of dF/dy + cj dF/dy' of the heat problem.
int HeatJacobiSetup(sunrealtype, N_Vector, N_Vector, N_Vector, sunrealtype cj, void* data)
{
    // Interior rows have dF/du_k = -4q and dF/du'_k = -1, which gives -4q - cj; with h = 1/29, q =
    // 841 and the diagonal is -3364 - cj, while boundary rows have 1.
    auto* d = static_cast<IdaData*>(data);
    const double h = 1.0 / (kM - 1), q = 1.0 / (h * h);
    for (int k = 0; k < kM * kM; ++k) {
        const int i = k % kM, j = k / kM;
        d->diag[k] = (i == 0 || j == 0 || i == kM - 1 || j == kM - 1) ? 1.0 : -4.0 * q - cj;
    }
    return 0;
}

// Applies the Jacobi preconditioner by dividing r by the diagonal from the last setup, component
// by component; the remaining arguments are unused.
int HeatJacobiSolve(sunrealtype, N_Vector, N_Vector, N_Vector, N_Vector rv, N_Vector zv, sunrealtype, sunrealtype,
                    void* data)
{
    auto* d = static_cast<IdaData*>(data);
    const double* r = N_VGetArrayPointer(rv);
    double* z = N_VGetArrayPointer(zv);
    for (size_t k = 0; k < d->diag.size(); ++k) z[k] = r[k] / d->diag[k];
    return 0;
}

// krylov chooses SPGMR with left preconditioning, a Krylov dimension of 5 and no matrix; otherwise
// a dense matrix with IDA's difference-quotient Jacobian, since no Jacobian function is set.
Result RunIda(const Problem& p, double rtol, const std::vector<double>& atol, bool krylov)
{
    SUNContext ctx = nullptr;
    SUNContext_Create(nullptr, &ctx);
    N_Vector y = N_VNew_Serial(p.n, ctx), yp = N_VNew_Serial(p.n, ctx), av = N_VNew_Serial(p.n, ctx);
    for (int i = 0; i < p.n; ++i) {
        NV_Ith_S(y, i) = p.y0[i];
        NV_Ith_S(yp, i) = p.yp0[i];
        NV_Ith_S(av, i) = atol[i];
    }
    // Lives on the stack until the function returns, after IDAFree, so IDA's pointer to it stays
    // valid for every callback.
    IdaData data{&p, std::vector<double>(p.n, 1.0)};
    void* mem = IDACreate(ctx);
    IDAInit(mem, IdaResidual, p.t0, y, yp);
    IDASVtolerances(mem, rtol, av);
    IDASetUserData(mem, &data);
    IDASetMaxNumSteps(mem, 500000);
    IDASetErrFile(mem, nullptr);
    SUNMatrix a = nullptr;
    SUNLinearSolver ls = nullptr;
    if (krylov) {
        ls = SUNLinSol_SPGMR(y, SUN_PREC_LEFT, 5, ctx);
        IDASetLinearSolver(mem, ls, nullptr);
        IDASetPreconditioner(mem, HeatJacobiSetup, HeatJacobiSolve);
    } else {
        a = SUNDenseMatrix(p.n, p.n, ctx);
        ls = SUNLinSol_Dense(y, a, ctx);
        IDASetLinearSolver(mem, ls, a);
    }
    Result r;
    r.ok = true;
    sunrealtype t = p.t0;
    const auto start = std::chrono::steady_clock::now();
    // The first negative return from IDASolve stops further outputs, and scd and error come from
    // wherever y was left.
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
    for (int i = 0; i < p.n; ++i) r.error = std::fmax(r.error, std::fabs(out[i] - p.reference[i]));
    r.steps = static_cast<double>(steps);
    // Adds the linear solver's residual calls (Jacobian or Jv difference quotients) to the
    // ordinary ones, to match DASKR's count of every evaluation.
    r.residuals = static_cast<double>(res + lin);
    SUNLinSolFree(ls);
    // a exists only on the dense path.
    if (a) SUNMatDestroy(a);
    N_VDestroy(av);
    N_VDestroy(yp);
    N_VDestroy(y);
    IDAFree(&mem);
    SUNContext_Free(&ctx);
    return r;
}
#endif

// The counters come from the last timed iteration; IDA runs once, outside the loop, so time_vs_ida
// compares two single runs.
void Daskr(benchmark::State& state, Problem (*make)())
{
    const Problem p = make();
    const std::vector<double> atol = Atol(p, 1e-8);
    Result r;
    for (auto _ : state) r = RunDaskr(p, zyr::test::Method::kDense, 1e-8, atol);
    state.counters["scd"] = r.scd;
    state.counters["steps"] = r.steps;
    state.counters["residuals"] = r.residuals;
#ifdef ZYR_HAVE_SUNDIALS
    const Result ida = RunIda(p, 1e-8, atol, false);
    state.counters["scd_ida"] = ida.scd;
    state.counters["steps_vs_ida"] = r.steps / ida.steps;
    state.counters["res_vs_ida"] = r.residuals / ida.residuals;
    state.counters["time_vs_ida"] = r.seconds / ida.seconds;
#endif
}

// Integrates to t = 0.05 with rtol 1e-6; the dense DASKR run and IDA's preconditioned SPGMR run
// each run once after the loop, for the time ratios.
void Heat30(benchmark::State& state)
{
    const Problem p = HeatProblem(0.05);
    const std::vector<double> atol(p.n, 1e-8);
    Result r;
    for (auto _ : state) r = RunDaskr(p, zyr::test::Method::kKrylov, 1e-6, atol, kM);
    state.counters["max_error"] = r.error;
    state.counters["steps"] = r.steps;
    state.counters["residuals"] = r.residuals;
    const Result direct = RunDaskr(p, zyr::test::Method::kDense, 1e-6, atol);
    state.counters["time_vs_direct"] = r.seconds / direct.seconds;
#ifdef ZYR_HAVE_SUNDIALS
    const Result ida = RunIda(p, 1e-6, atol, true);
    state.counters["time_vs_ida"] = r.seconds / ida.seconds;
    state.counters["max_error_ida"] = ida.error;
#endif
}

// Iteration counts are fixed rather than chosen by the library.
BENCHMARK_CAPTURE(Daskr, rober, zyr::test::dae::Robertson)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Daskr, chemakzo, zyr::test::dae::Chemakzo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Daskr, transamp, zyr::test::dae::Transamp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Heat30)->Name("DaskrKrylov/heat30")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
