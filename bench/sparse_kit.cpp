// Incomplete LU against the exact sparse LU on the 5-point Laplacian of a 100 x 100 grid plus
// 10 I (factor and one solve each), and one set-up of the ILU preconditioner on a 900-unknown
// heat residual (counter "res": residual evaluations per set-up).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numerics/linalg/matrix_arithmetic.h"
#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"
#include "solvers/sparse/ilu.h"
#include "solvers/sparse/ilu_precond.h"

namespace {

// With 100 points a side the system has n = 10000 unknowns and at most 5 entries per row.
constexpr int kGrid = 100;

// The shifted Laplacian in compressed sparse rows, 1-based, rows sorted by column.
struct Laplace {
    int n = kGrid * kGrid;
    std::vector<double> a;
    std::vector<int> ja, ia;
    Laplace()
    {
        // ia holds 1-based row starts, so it begins at 1 and each row appends one past its last
        // entry; row 0, a corner with 3 entries (diagonal, right, below), gives ia[1] = 4.
        ia.push_back(1);
        for (int r = 0; r < kGrid; ++r) {
            for (int c = 0; c < kGrid; ++c) {
                const int i = r * kGrid + c;
                auto put = [&](int j, double v) {
                    a.push_back(v);
                    ja.push_back(j + 1);
                };
                // The neighbours are pushed in the order i-kGrid, i-1, i, i+1, i+kGrid, which
                // keeps each row's columns ascending without a sort.
                if (r > 0) put(i - kGrid, -1.0);
                if (c > 0) put(i - 1, -1.0);
                // The diagonal 14 is the Laplacian's 4 plus the shift 10, so each row's diagonal
                // outweighs the at most 4 off-diagonal ones.
                put(i, 4.0 + 10.0);
                if (c + 1 < kGrid) put(i + 1, -1.0);
                if (r + 1 < kGrid) put(i + kGrid, -1.0);
                ia.push_back(static_cast<int>(a.size()) + 1);
            }
        }
    }
};

const Laplace& Matrix()
{
    // Built once and shared by every benchmark in this file; callers copy what a routine may
    // change.
    static const Laplace m;
    return m;
}

void RunThreshold(benchmark::State& state, bool pivoting)
{
    const Laplace& m = Matrix();
    int n = m.n;
    int fill = n - 1;
    double droptol = 0.005, pivtol = 0.05;
    // luval and luind get 40 slots per unknown for the incomplete factor.
    int lusize = 40 * n;
    std::vector<double> luval(lusize), wv(n), b(n, 1.0), x(n);
    std::vector<int> luind(lusize), uptr(n), wi(2 * n), pivperm(2 * n);
    // Local copies, so the factor routines never touch the shared matrix.
    std::vector<double> a = m.a;
    std::vector<int> ja = m.ja, ia = m.ia;
    int ierr = 0;
    for (auto _ : state) {
        if (pivoting) {
            ja = m.ja;  // ILUTP renumbers the columns in place
            ILUTP(&n, a.data(), ja.data(), ia.data(), &fill, &droptol, &pivtol, &n, luval.data(), luind.data(),
                  uptr.data(), &lusize, wv.data(), wi.data(), pivperm.data(), &ierr);
        } else {
            ILUT(&n, a.data(), ja.data(), ia.data(), &fill, &droptol, luval.data(), luind.data(), uptr.data(), &lusize,
                 wv.data(), wi.data(), &ierr);
        }
        // The solve uses the factor just computed, with a right side of ones.
        ILUSOLVE(&n, b.data(), x.data(), luval.data(), luind.data(), uptr.data());
        benchmark::DoNotOptimize(x.data());
    }
    // Only the last iteration's ierr is checked.
    if (ierr != 0) state.SkipWithError("factorisation failed");
    // The counter is the difference of two entries of luind after the last factorisation.
    state.counters["fill"] = luind[n] - luind[0];
}

void BM_Ilut(benchmark::State& state) { RunThreshold(state, false); }
void BM_Ilutp(benchmark::State& state) { RunThreshold(state, true); }

void BM_SparseLU(benchmark::State& state)
{
    const Laplace& m = Matrix();
    const int n = m.n;
    std::vector<double> b(n);
    for (auto _ : state) {
        // Assembly from the CSR arrays is paused, so only the factor and the solve are timed.
        state.PauseTiming();
        SparseMatrix* s = GetSparseMatrixPtr(n, n, 1);
        for (int i = 1; i <= n; ++i) {
            // k is a 1-based index into a and ja, and both row and column are shifted to 0-based
            // for SetMatrixElement.
            for (int k = m.ia[i - 1]; k < m.ia[i]; ++k) SetMatrixElement(s, i - 1, m.ja[k - 1] - 1, m.a[k - 1]);
        }
        // b is reset to ones outside the timed part, so every iteration starts from the same right
        // side.
        std::fill(b.begin(), b.end(), 1.0);
        state.ResumeTiming();
        int32_t info = 0;
        SparseLUFactor(s, &info);
        SparseLUSolve(s, b.data());
        benchmark::DoNotOptimize(b.data());
        state.PauseTiming();
        if (info != 0) state.SkipWithError("singular");
        FreeSparseMatrix(s);
        state.ResumeTiming();
    }
}

// F = y' - L y for the 5-point Laplacian of a 30 x 30 grid (Dirichlet boundary).
constexpr int kHeat = 30;

// Missing neighbours add nothing, a zero Dirichlet boundary; for i = 0 this gives lap = -4 y[0] +
// y[1] + y[30].
int HeatResidual(ZYRSystem*, double, double* y, double* yp, double* r, int*)
{
    for (int row = 0; row < kHeat; ++row) {
        for (int c = 0; c < kHeat; ++c) {
            const int i = row * kHeat + c;
            double lap = -4.0 * y[i];
            if (row > 0) lap += y[i - kHeat];
            if (c > 0) lap += y[i - 1];
            if (c + 1 < kHeat) lap += y[i + 1];
            if (row + 1 < kHeat) lap += y[i + kHeat];
            r[i] = yp[i] - lap;
        }
    }
    return 0;
}

void BM_DjSetup(benchmark::State& state)
{
    int n = kHeat * kHeat;
    std::vector<int> iparam(30, 0);
    const int defaults[11] = {n - 1, n - 1, n, n, 2, n - 1, 1, 1, 1, 0, 1};
    std::copy(defaults, defaults + 11, iparam.begin());
    std::vector<double> rparam = {0.005, 0.05, 0, 0};
    // For n = 900, pwork holds 900 * 2702 doubles and ipwork 5 * 810000 + 6300 + 1 ints.
    std::vector<double> pwork(static_cast<size_t>(n) * (3 * n + 2));
    std::vector<int> ipwork(static_cast<size_t>(5) * n * n + 7 * n + 1);
    std::vector<double> y(n), yp(n), recipwt(n, 1e4), rbase(n), wvec(n);
    // y follows a sine and yp stays zero.
    for (int i = 0; i < n; ++i) y[i] = std::sin(0.01 * i);
    ZYRSystem system{};
    system.residual = HeatResidual;
    int flag = 1;
    double t = 0.0, hstep = 1e-3, ccoef = 1e3;
    // rbase is the residual at the base point, computed once before the loop and reused by every
    // set-up.
    HeatResidual(&system, t, y.data(), yp.data(), rbase.data(), &flag);
    int resstat = 0, pstat = 0;
    // iparam[29] is read before and after; kAvgIterations divides the increase by the number of
    // set-ups.
    const int before = iparam[29];
    for (auto _ : state) {
        DJSETUP(&system, &resstat, &n, &t, y.data(), yp.data(), recipwt.data(), rbase.data(), wvec.data(), &hstep,
                &ccoef, pwork.data(), ipwork.data(), &pstat, rparam.data(), iparam.data());
        // Each set-up's status is checked, not only the last.
        if (pstat != 0 || resstat != 0) state.SkipWithError("set-up failed");
    }
    state.counters["res"] = benchmark::Counter(iparam[29] - before, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_Ilut)->Name("Ilut/laplace100")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ilutp)->Name("Ilutp/laplace100")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseLU)->Name("SparseLU/laplace100")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DjSetup)->Name("DjSetup/heat30")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
