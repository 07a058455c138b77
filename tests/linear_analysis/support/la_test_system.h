// Small explicit test systems for the linear analysis: a system record made current with a
// model evaluation installed in its DerivFunc slot, and the models the tests linearise.
#pragma once

#include <cmath>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include <unistd.h>

#include "interfaces/instance/instance_state.h"
#include "linear_analysis/ala.h"
#include "linear_analysis/perturbation.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"
#include "tests/support/temp_dir.h"

namespace zyr::test {

// What the test models record of their evaluations.
struct EvalLog {
    int count = 0;
    std::vector<double> x0Seen;  // y[0] at every evaluation
    std::vector<int> flagsIn;    // the flag each evaluation was called with
};

inline EvalLog& Evals()
{
    static EvalLog log;
    return log;
}

inline void Record(const double* y, const int* flag)
{
    auto& e = Evals();
    ++e.count;
    e.x0Seen.push_back(y[0]);
    e.flagsIn.push_back(*flag);
}

// The linear test model of three states: working variable 0 is the input u (a fixed variable),
// 1 is v = 2 x0 + u (computed), 2 the observer z1 = x0 + 3 x2 + 4 u, 3 the observer z2 = v:
//   x' = A x + b_u u + b_v v,  A = [[-1, 2, 0], [0, -3, 1], [0.5, 0, -2]],
//   b_u = (1, 0, 2), b_v = (0, 1, -1).
// Total blocks with controls (u, v) and observers (z1, z2):
//   A = [[-1, 2, 0], [2, -3, 1], [-1.5, 0, -2]]      B = [[1, 0], [1, 1], [1, -1]]
//   C = [[1, 0, 3], [2, 0, 0]]                       D = [[4, 0], [1, 1]]
inline int LinearModel(ZYRSystem* s, double, double* y, double* ydot, void*, int* flag)
{
    Record(y, flag);
    double* W = s->WorkingArea;
    const double u = W[0];
    W[1] = 2 * y[0] + u;
    if (*flag == 5) ApplyLAPerturbation(s, flag);
    const double v = W[1];
    ydot[0] = -1 * y[0] + 2 * y[1] + 1 * u;
    ydot[1] = -3 * y[1] + 1 * y[2] + v;
    ydot[2] = 0.5 * y[0] - 2 * y[2] + 2 * u - v;
    W[2] = y[0] + 3 * y[2] + 4 * u;
    if (*flag == 5) ApplyLAPerturbation(s, flag);
    W[3] = v;
    *flag = 2;
    return 0;
}

inline const double kLinearA[3][3] = {{-1, 2, 0}, {2, -3, 1}, {-1.5, 0, -2}};
inline const double kLinearB[3][2] = {{1, 0}, {1, 1}, {1, -1}};
inline const double kLinearC[2][3] = {{1, 0, 3}, {2, 0, 0}};
inline const double kLinearD[2][2] = {{4, 0}, {1, 1}};

// x' = M x for the matrix held here (row-major), any size up to 8.
inline std::vector<double>& MatrixOfModel()
{
    static std::vector<double> m;
    return m;
}

inline int MatrixModel(ZYRSystem* s, double, double* y, double* ydot, void*, int* flag)
{
    Record(y, flag);
    const auto& m = MatrixOfModel();
    const int n = s->unknowns;
    for (int r = 0; r < n; ++r) {
        double sum = 0;
        for (int c = 0; c < n; ++c) sum += m[static_cast<size_t>(r * n + c)] * y[c];
        ydot[r] = sum;
    }
    return 0;
}

// A current system of n states and `working` working variables with the given model, whose fatal
// stops throw SimulationExit. The linear-analysis specification starts and ends empty.
class LaSystem {
public:
    LaSystem(int n, int working, DerivFunc model)
    {
        linear_analysis::ResetLASpecificationForTesting();
        Evals() = {};
        zyr::runtime::InstallSystemParts();
        system_ = InstantiateSystem(n, working, n, 0);
        system_->exitCallback = ZYRErrorExit;
        system_->modelEvaluate = model;
        SetCurrentSystem(system_);
    }
    ~LaSystem()
    {
        SetCurrentSystem(system_);
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        FreeStandaloneSystem(system_);
        SetCurrentSystem(nullptr);
        linear_analysis::ResetLASpecificationForTesting();
    }
    LaSystem(const LaSystem&) = delete;
    LaSystem& operator=(const LaSystem&) = delete;

    ZYRSystem* get() const { return system_; }
    ZYRSystem* operator->() const { return system_; }

    // Gives the system run files in a fresh directory (input and output alike) named "m_". The
    // directories live as long as the system.
    const std::filesystem::path& UseDirectory(const char* suffix = nullptr)
    {
        const TempDir& dir = dirs_.emplace_back("zyr_la");
        SetInputDir(system_, dir.path().c_str());
        SetOutputDir(system_, dir.path().c_str());
        SetSystemName(system_, "m_", suffix);
        BuildFileNames(system_);
        return dir.fsPath();
    }

private:
    ZYRSystem* system_ = nullptr;
    std::list<TempDir> dirs_;  // removed after the system is freed
};

}  // namespace zyr::test
