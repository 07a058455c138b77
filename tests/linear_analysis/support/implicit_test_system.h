// Implicit test systems for the linear analysis: a linear DAE residual with a fixed and a
// model-computed control and observers, the residual adapter F = f(t, y) - y' over an explicit
// model, and a residual E0 y' = A0 y given by two matrices.
#pragma once

#include <vector>

#include "linear_analysis/implicit_blocks.h"
#include "tests/linear_analysis/support/la_test_system.h"

namespace zyr::test {

// F = A0 y + B0 u - E0 y' with three states and the controls u0 (working variable 0, fixed in
// the system) and u1 (variable 1, which the model writes as 1.5 and perturbs through the implicit
// hook); observers z = C0 y + H0 y' + D0 u in variables 2 and 3.
inline const double kDaeE[3][3] = {{2, 0, 1}, {0, 1, 0}, {1, 0, 3}};
inline const double kDaeA[3][3] = {{-1, 2, 0}, {0, -3, 1}, {0.5, 0, -2}};
inline const double kDaeB[3][2] = {{1, 0}, {0, 1}, {2, -1}};
inline const double kDaeC[2][3] = {{1, 0, 3}, {0, 2, 0}};
inline const double kDaeH[2][3] = {{0.5, 0, 0}, {0, 0, -1}};
inline const double kDaeD[2][2] = {{4, 0}, {1, 1}};

// 1 while the DAE model calls the implicit hook (the default).
inline bool& DaeCallsHook()
{
    static bool calls = true;
    return calls;
}

inline int LinearDae(ZYRSystem* s, double, double* y, double* yp, double* res, int* flag)
{
    Record(y, flag);
    double* W = s->WorkingArea;
    W[1] = 1.5;
    if (*flag == 5 && DaeCallsHook()) ApplyImplicitLAPerturbation(s, flag);
    const double u[2] = {W[0], W[1]};
    for (int r = 0; r < 3; ++r) {
        double v = 0;
        for (int c = 0; c < 3; ++c) v += kDaeA[r][c] * y[c] - kDaeE[r][c] * yp[c];
        for (int c = 0; c < 2; ++c) v += kDaeB[r][c] * u[c];
        res[r] = v;
    }
    for (int r = 0; r < 2; ++r) {
        double z = 0;
        for (int c = 0; c < 3; ++c) z += kDaeC[r][c] * y[c] + kDaeH[r][c] * yp[c];
        for (int c = 0; c < 2; ++c) z += kDaeD[r][c] * u[c];
        W[2 + r] = z;
    }
    return 0;
}

// F = f(t, y) - y' through the system's model evaluation.
inline int ExplicitResidual(ZYRSystem* s, double t, double* y, double* yp, double* res, int* flag)
{
    const int rc = s->modelEvaluate(s, t, y, res, nullptr, flag);
    for (int i = 0; i < s->unknowns; ++i) res[i] -= yp[i];
    return rc;
}

// F = A0 y + B0 u - E0 y' with observers z = C0 y + H0 y' + D0 u for the row-major matrices held
// here: c controls in working variables 0 to c-1, o observers in variables c to c+o-1.
struct PencilModel {
    std::vector<double> E, A;
    int c = 0, o = 0;
    std::vector<double> B, C, H, D;  // n x c, o x n, o x n, o x c
};

inline PencilModel& Pencil()
{
    static PencilModel p;
    return p;
}

inline int PencilResidual(ZYRSystem* s, double, double* y, double* yp, double* res, int* flag)
{
    Record(y, flag);
    const auto& p = Pencil();
    const int n = s->unknowns;
    const double* u = s->WorkingArea;
    auto at = [](const std::vector<double>& m, int r, int c, int cols) { return m[static_cast<size_t>(r * cols + c)]; };
    for (int r = 0; r < n; ++r) {
        double v = 0;
        for (int c = 0; c < n; ++c) v += at(p.A, r, c, n) * y[c] - at(p.E, r, c, n) * yp[c];
        for (int k = 0; k < p.c; ++k) v += at(p.B, r, k, p.c) * u[k];
        res[r] = v;
    }
    for (int r = 0; r < p.o; ++r) {
        double z = 0;
        for (int c = 0; c < n; ++c) z += at(p.C, r, c, n) * y[c] + at(p.H, r, c, n) * yp[c];
        for (int k = 0; k < p.c; ++k) z += at(p.D, r, k, p.c) * u[k];
        s->WorkingArea[p.c + r] = z;
    }
    return 0;
}

// A current system of n states whose residual slot holds the given residual (and, for the
// adapter, whose model slot holds the explicit model).
class ImplicitSystem : public LaSystem {
public:
    ImplicitSystem(int n, int working, ResidualFunc residual, DerivFunc model = MatrixModel)
        : LaSystem(n, working, model)
    {
        get()->residual = residual;
        DaeCallsHook() = true;
    }
};

}  // namespace zyr::test
