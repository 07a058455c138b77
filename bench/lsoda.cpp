// The LSODA integrator on the stiff problems of the Test Set (ROBER, HIRES, VDPOL, OREGO) at
// tolerances 1e-6 and 1e-8, one call to the end time, side by side with the published figures of
// ODEPACK's LSODA (committed reference) and, when SUNDIALS is installed, with CVODE (BDF, dense
// direct solver, difference-quotient Jacobian) timed in the same run.
//
// Counters per problem: steps, f-evaluations (corrector and Jacobian evaluations, comparable with
// ODEPACK's count), check evaluations (one per accepted step, absent in ODEPACK, shown apart),
// Jacobians, the largest relative error at the end time, nfe_vs_odepack and time_vs_cvode.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run/run_statistics.h"
#include "tests/solvers/lsoda/lsoda_harness.h"
#include "tests/solvers/lsoda/stiff_problems.h"

#ifdef ZYR_HAVE_SUNDIALS
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>
#endif

namespace {

using zyr::test::StiffProblem;

// One row of the committed ODEPACK reference for a problem at one tolerance; ReadOdepack keeps
// every field, and BM_Lsoda shows the evaluations (as a ratio) and the error.
struct Odepack {
    double steps = 0, evaluations = 0, jacobians = 0, error = 0;
};

// Each non-blank line not starting with '#' is read as whitespace-separated fields: name,
// tolerance text, steps, evaluations, Jacobians, error. The key joins name and tolerance text,
// e.g. "ROBER 1e-06", and must match the key strings used at registration. A later duplicate row
// overwrites an earlier one, and an unreadable file gives an empty map.
std::map<std::string, Odepack> ReadOdepack()
{
    std::ifstream in(std::string(ZYR_SOURCE_DIR) + "/tests/solvers/reference/odepack_stiff.txt");
    std::map<std::string, Odepack> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string name, tol;
        Odepack o;
        s >> name >> tol >> o.steps >> o.evaluations >> o.jacobians >> o.error;
        out[name + " " + tol] = o;
    }
    return out;
}

struct Result {
    // seconds covers only the integration call, not the set-up of the harness or solver.
    double steps = 0, evaluations = 0, checks = 0, jacobians = 0, error = 0, seconds = 0;
};

Result RunLsoda(const StiffProblem& p, double tol)
{
    // The right-hand side wrapper counts calls made with flag 2, the per-step check evaluations,
    // which ODEPACK does not perform.
    long checks = 0;
    auto rhs = p.rhs;
    zyr::test::LsodaHarness h(p.n, [rhs, &checks](double t, const double* y, double* f, int* flag) {
        if (*flag == 2) ++checks;
        rhs(t, y, f);
    });
    // Problems marked relative get an absolute tolerance of 1e-16; the others use tol for both
    // tolerances.
    h.SetTolerances(tol, p.relative ? 1e-16 : tol);
    std::vector<double> y = p.y0;
    const auto start = std::chrono::steady_clock::now();
    h.Run(y, 0.0, p.tend, p.tend);
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.steps = static_cast<double>(h.Steps());
    r.checks = static_cast<double>(checks);
    // Check evaluations are subtracted from the harness total so that f_evals counts the same
    // calls as the ODEPACK figure.
    r.evaluations = static_cast<double>(h.evaluations - checks);
    r.jacobians = static_cast<double>(GetNumJacobianEvals(h.system_.get()));
    r.error = zyr::test::LargestRelativeError(y, p.reference);
    return r;
}

#ifdef ZYR_HAVE_SUNDIALS
// The user data is the StiffProblem that RunCvode registers. It always returns 0, so CVODE never
// sees a failed evaluation.
int CvodeRhs(sunrealtype t, N_Vector y, N_Vector ydot, void* data)
{
    static_cast<const StiffProblem*>(data)->rhs(t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
    return 0;
}

// No Jacobian function is set, so the dense linear solver forms difference-quotient Jacobians.
// Their right-hand side calls are counted separately and added to the ordinary ones.
Result RunCvode(const StiffProblem& p, double tol)
{
    SUNContext ctx = nullptr;
    SUNContext_Create(nullptr, &ctx);
    N_Vector y = N_VNew_Serial(p.n, ctx);
    for (int i = 0; i < p.n; ++i) NV_Ith_S(y, i) = p.y0[i];
    void* mem = CVodeCreate(CV_BDF, ctx);
    CVodeInit(mem, CvodeRhs, 0.0, y);
    CVodeSStolerances(mem, tol, p.relative ? 1e-16 : tol);
    SUNMatrix a = SUNDenseMatrix(p.n, p.n, ctx);
    SUNLinearSolver ls = SUNLinSol_Dense(y, a, ctx);
    CVodeSetLinearSolver(mem, ls, a);
    CVodeSetUserData(mem, const_cast<StiffProblem*>(&p));
    // This raises the step limit so that a long stiff run can reach tend in one CVode call.
    CVodeSetMaxNumSteps(mem, 1000000);
    sunrealtype t = 0;
    const auto start = std::chrono::steady_clock::now();
    CVode(mem, p.tend, y, &t, CV_NORMAL);
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long steps = 0, rhs = 0, lin = 0, jacs = 0;
    CVodeGetNumSteps(mem, &steps);
    CVodeGetNumRhsEvals(mem, &rhs);
    CVodeGetNumLinRhsEvals(mem, &lin);
    CVodeGetNumJacEvals(mem, &jacs);
    std::vector<double> out(p.y0.size());
    for (int i = 0; i < p.n; ++i) out[i] = NV_Ith_S(y, i);
    r.steps = static_cast<double>(steps);
    r.evaluations = static_cast<double>(rhs + lin);
    r.jacobians = static_cast<double>(jacs);
    r.error = zyr::test::LargestRelativeError(out, p.reference);
    SUNLinSolFree(ls);
    SUNMatDestroy(a);
    N_VDestroy(y);
    CVodeFree(&mem);
    SUNContext_Free(&ctx);
    return r;
}
#endif

void BM_Lsoda(benchmark::State& state, const StiffProblem& p, double tol, const std::string& key)
{
    // The reference table is read once per process and shared by all registered problems.
    static const auto odepack = ReadOdepack();
    Result last;
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        last = RunLsoda(p, tol);
        seconds += last.seconds;
        ++runs;
    }
    // The counters come from the last run. Only the time is averaged, as summed seconds over runs.
    state.counters["steps"] = last.steps;
    state.counters["f_evals"] = last.evaluations;
    state.counters["check_evals"] = last.checks;
    state.counters["jacobians"] = last.jacobians;
    state.counters["error"] = last.error;
    state.counters["seconds_per_run"] = runs > 0 ? seconds / static_cast<double>(runs) : 0.0;
    const auto it = odepack.find(p.name + " " + key);
    if (it != odepack.end()) {
        // For example, 1200 evaluations against ODEPACK's 1000 gives 1.2. This counter is absent
        // when the table has no row for the problem.
        state.counters["nfe_vs_odepack"] = last.evaluations / it->second.evaluations;
        state.counters["odepack_error"] = it->second.error;
    }
#ifdef ZYR_HAVE_SUNDIALS
    // CVODE on the same problem, as many runs, in the same process.
    double cvodeSeconds = 0;
    Result cv;
    for (long k = 0; k < runs; ++k) {
        cv = RunCvode(p, tol);
        cvodeSeconds += cv.seconds;
    }
    // Both sums cover the same number of runs, so this is the ratio of mean times; 0.8 s against
    // 1.0 s gives 0.8.
    state.counters["time_vs_cvode"] = seconds / cvodeSeconds;
    state.counters["cvode_f_evals"] = cv.evaluations;
    state.counters["cvode_steps"] = cv.steps;
    state.counters["cvode_error"] = cv.error;
#endif
}

// This runs during static initialisation, before main. It registers each problem at two tolerances
// under names such as BM_Lsoda/ROBER/1e-06. problems is static because each lambda keeps a
// reference to its element after the initialiser returns.
const bool kRegistered = [] {
    static const auto problems = zyr::test::StiffProblems();
    for (const auto& p : problems)
        for (const auto& [tol, key] : {std::pair<double, std::string>{1e-6, "1e-06"}, {1e-8, "1e-08"}})
            benchmark::RegisterBenchmark(("BM_Lsoda/" + p.name + "/" + key).c_str(), [&p, tol = tol,
                                                                                      key = key](benchmark::State& s) {
                BM_Lsoda(s, p, tol, key);
            })->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace

// Defines main, which runs every benchmark registered by the kRegistered initialiser.
BENCHMARK_MAIN();
