// Jacobian blocks of implicit systems: the six blocks of a linear DAE residual, the explicit
// system seen through F = f - y', the all-unknowns mode, the flags and evaluation counts of the
// control columns, the pending control of both block families after their blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "linear_analysis/implicit_blocks.h"
#include "linear_analysis/la_specification_impl.h"
#include "linear_analysis/perturbation.h"
#include "numerics/linalg/sparse_matrix.h"
#include "core/exit_trap.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "tests/linear_analysis/support/implicit_test_system.h"

namespace {

using zyr::linear_analysis::PendingImplicit;
using zyr::linear_analysis::Specification;
using zyr::test::Evals;
using zyr::test::ImplicitSystem;

struct MatrixFree {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using Matrix = std::unique_ptr<SparseMatrix, MatrixFree>;

template <size_t R, size_t C>
void ExpectBlock(const SparseMatrix* m, const double (&expected)[R][C], double rel, const char* name)
{
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nrows, static_cast<int>(R)) << name;
    ASSERT_EQ(m->ncols, static_cast<int>(C)) << name;
    for (size_t r = 0; r < R; ++r)
        for (size_t c = 0; c < C; ++c)
            EXPECT_NEAR(GetMatrixElement(m, static_cast<int>(r), static_cast<int>(c)), expected[r][c],
                        rel * (1.0 + std::fabs(expected[r][c])))
                << name << "(" << r << ", " << c << ")";
}

// Controls u0 (fixed, variable 0) and u1 (computed, variable 1); observers variables 2 and 3.
void SpecifyDae(ZYRSystem* s)
{
    const int fixedList[1] = {0};
    SetGlobalSystemFixed(s, 1, fixedList);
    s->WorkingArea[0] = 0.7;
    auto& spec = Specification();
    spec.stateCount = 3;
    spec.controls = {0, 1};
    spec.observers = {2, 3};
}

class ImplicitDaeBlocks : public ::testing::TestWithParam<int> {};

// Dense (0) and sparse (1) storage: the six blocks are the six matrices of the residual.
TEST_P(ImplicitDaeBlocks, SixBlocksAreTheMatricesOfTheResidual)
{
    const int sparse = GetParam();
    ImplicitSystem system(3, 4, zyr::test::LinearDae);
    ZYRSystem* s = system.get();
    SpecifyDae(s);
    // a consistent operating point (F = 0) with the observers at 0, where residuals and observers
    // round far below their differences (numpy: solved for F = 0, z = 0, y'0 = 4)
    double y[3] = {-9.5, -3.0972222222222228, 1.5666666666666675};
    double yp[3] = {4.0, 12.358333333333336, -3.9944444444444454};
    Matrix E(GetSparseMatrixPtr(3, 3, sparse)), A(GetSparseMatrixPtr(3, 3, sparse));
    Matrix B(GetSparseMatrixPtr(2, 3, sparse)), C(GetSparseMatrixPtr(3, 2, sparse));
    Matrix D(GetSparseMatrixPtr(2, 2, sparse)), H(GetSparseMatrixPtr(3, 2, sparse));
    ASSERT_EQ(ComputeImplicitEMatrix(s, 3, 3, 0.0, y, yp, 0, E.get()), 1);
    ASSERT_EQ(ComputeImplicitAMatrix(s, 3, 3, 0.0, y, yp, 0, A.get()), 1);
    ASSERT_EQ(ComputeImplicitBMatrix(s, 3, 3, 2, 0.0, y, yp, B.get()), 1);
    ASSERT_EQ(ComputeImplicitCMatrix(s, 3, 2, 0.0, y, yp, C.get()), 1);
    ASSERT_EQ(ComputeImplicitDMatrix(s, 3, 2, 2, 0.0, y, yp, D.get()), 1);
    ASSERT_EQ(ComputeImplicitHMatrix(s, 3, 2, 0.0, y, yp, H.get()), 1);
    ExpectBlock(E.get(), zyr::test::kDaeE, 1e-9, "E");
    ExpectBlock(A.get(), zyr::test::kDaeA, 1e-9, "A");
    ExpectBlock(B.get(), zyr::test::kDaeB, 1e-9, "B");
    ExpectBlock(C.get(), zyr::test::kDaeC, 1e-9, "C");
    ExpectBlock(D.get(), zyr::test::kDaeD, 1e-9, "D");
    ExpectBlock(H.get(), zyr::test::kDaeH, 1e-9, "H");
    const double y0[3] = {-9.5, -3.0972222222222228, 1.5666666666666675};
    const double yp0[3] = {4.0, 12.358333333333336, -3.9944444444444454};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(y[i], y0[i]);
        EXPECT_EQ(yp[i], yp0[i]);
    }
    EXPECT_EQ(s->WorkingArea[0], 0.7);  // the fixed control is back at its value
    EXPECT_EQ(IsPerturbing(), 0);
    EXPECT_EQ(PendingImplicit().index, -1);
}

INSTANTIATE_TEST_SUITE_P(DenseAndSparse, ImplicitDaeBlocks, ::testing::Values(0, 1));

// Observers that are the controls themselves, the fixed one at 0 and away from it, dense and
// sparse: du/du = 1 and dv/dv = 1 beside the model's D rows. The observers of the fixed control's
// minus evaluation were read after it was put back, which gave D(u, u) = 0.
TEST(ImplicitBlocks, AnObservedControlHasTheDerivativeOne)
{
    for (int sparse : {0, 1})
        for (double u : {0.0, 0.7, -3.0}) {
            SCOPED_TRACE(std::to_string(sparse) + " u " + std::to_string(u));
            ImplicitSystem system(3, 4, zyr::test::LinearDae);
            ZYRSystem* s = system.get();
            SpecifyDae(s);
            s->WorkingArea[0] = u;
            Specification().observers = {0, 1, 2, 3};
            double y[3] = {0.3, -1.2, 2.5};
            double yp[3] = {0.1, 0.0, -0.4};
            Matrix D(GetSparseMatrixPtr(2, 4, sparse));
            ASSERT_EQ(ComputeImplicitDMatrix(s, 3, 4, 2, 0.0, y, yp, D.get()), 1);
            const double expected[4][2] = {{1, 0}, {0, 1}, {zyr::test::kDaeD[0][0], zyr::test::kDaeD[0][1]},
                                           {zyr::test::kDaeD[1][0], zyr::test::kDaeD[1][1]}};
            ExpectBlock(D.get(), expected, 1e-8, "D");
            EXPECT_EQ(s->WorkingArea[0], u);
        }
}

// One state, the fixed control variable 0 and the observer variable 1.
void SpecifyFixedControlAndObserver(ZYRSystem* s)
{
    const int fixedList[1] = {0};
    SetGlobalSystemFixed(s, 1, fixedList);
    auto& spec = Specification();
    spec.stateCount = 1;
    spec.controls = {0};
    spec.observers = {1};
}

// F = -x - sqrt(s u) - x' with a fixed control u (variable 0) and the observer z = sqrt(s x)
// (variable 1), s = +-1, the state or the control at s 1e-9 or s 1e-12: the implicit B and C came
// out NaN with return 1. They take the rule of A: finite, of the closed form's sign (dF/du =
// -s / (2 sqrt|u|), dz/dx = s / (2 sqrt|x|)), the ordinary argument keeping its central
// differences (1e-6 of the closed form).
double g_rootSign = 1.0;
int RootControlResidual(ZYRSystem* s, double, double* y, double* yp, double* res, int* flag)
{
    zyr::test::Record(y, flag);
    s->WorkingArea[1] = std::sqrt(g_rootSign * y[0]);
    res[0] = -y[0] - std::sqrt(g_rootSign * s->WorkingArea[0]) - yp[0];
    return 0;
}

TEST(ImplicitBlocks, ControlAndObserverBlocksNearZeroTakeTheRuleOfA)
{
    for (const double sign : {1.0, -1.0})
        for (const double magnitude : {1e-9, 1e-12})
            for (const bool stateNearZero : {true, false})
                for (const int sparse : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "s " << sign << " v " << magnitude
                                                    << (stateNearZero ? " state" : " control") << " sparse "
                                                    << sparse);
                    g_rootSign = sign;
                    ImplicitSystem system(1, 2, RootControlResidual);
                    ZYRSystem* s = system.get();
                    SpecifyFixedControlAndObserver(s);
                    const double x = sign * (stateNearZero ? magnitude : 1.0);
                    const double u = sign * (stateNearZero ? 1.0 : magnitude);
                    s->WorkingArea[0] = u;
                    double y[1] = {x};
                    double yp[1] = {0.0};
                    Matrix B(GetSparseMatrixPtr(1, 1, sparse)), C(GetSparseMatrixPtr(1, 1, sparse));
                    ASSERT_EQ(ComputeImplicitBMatrix(s, 1, 1, 1, 0.0, y, yp, B.get()), 1);
                    ASSERT_EQ(ComputeImplicitCMatrix(s, 1, 1, 0.0, y, yp, C.get()), 1);
                    const double b = -sign / (2.0 * std::sqrt(std::fabs(u)));
                    const double c = sign / (2.0 * std::sqrt(std::fabs(x)));
                    const double gotB = GetMatrixElement(B.get(), 0, 0), gotC = GetMatrixElement(C.get(), 0, 0);
                    EXPECT_TRUE(std::isfinite(gotB)) << gotB;
                    EXPECT_TRUE(std::isfinite(gotC)) << gotC;
                    EXPECT_GT(gotB * b, 0.0) << gotB;
                    EXPECT_GT(gotC * c, 0.0) << gotC;
                    if (stateNearZero) {
                        EXPECT_NEAR(gotB, b, 1e-6 * std::fabs(b));
                    } else {
                        EXPECT_NEAR(gotC, c, 1e-6 * std::fabs(c));
                    }
                    EXPECT_EQ(y[0], x);
                    EXPECT_EQ(s->WorkingArea[0], u);
                }
    g_rootSign = 1.0;
}

// F = -x - g(s x) - g(s u) - x' with the fixed control u (variable 0) and the observer
// z = g(s x) + g(s u) + g(s x') (variable 1), g the square root or the logarithm, s = +-1, with
// the state, the control or the derivative at s v for v from 1e-12 to 2e-8 and the others at s:
// A, B, C, D and H, dense and sparse, are within 1e-3 of the closed forms (1e-9 where a form is 0;
// A = -1 - g'(x), B = -g'(u), C = g'(x), D = g'(u), H = g'(x'), g'(q) = s / (2 sqrt(s q)) or
// 1 / q). Steps of 1e-8 and above gave 13230.6 for 5e5 (square root at 1e-12) with success.
bool g_logarithm = false;
double NearZeroG(double q) { return g_logarithm ? std::log(g_rootSign * q) : std::sqrt(g_rootSign * q); }
double NearZeroSlope(double q) { return g_logarithm ? 1.0 / q : g_rootSign / (2.0 * std::sqrt(g_rootSign * q)); }

int NearZeroResidual(ZYRSystem* s, double, double* y, double* yp, double* res, int* flag)
{
    zyr::test::Record(y, flag);
    s->WorkingArea[1] = NearZeroG(y[0]) + NearZeroG(s->WorkingArea[0]) + NearZeroG(yp[0]);
    res[0] = -y[0] - NearZeroG(y[0]) - NearZeroG(s->WorkingArea[0]) - yp[0];
    return 0;
}

TEST(ImplicitBlocks, EveryBlockNearTheZeroOfARootOrLogarithm)
{
    for (const bool logarithm : {false, true})
        for (const double sign : {1.0, -1.0})
            for (const double magnitude : {1e-12, 1e-9, 5e-9, 1e-8, 2e-8})
                for (const int near : {0, 1, 2})  // the state, the control, the derivative
                    for (const int sparse : {0, 1}) {
                        SCOPED_TRACE(testing::Message() << (logarithm ? "log" : "sqrt") << " s " << sign << " v "
                                                        << magnitude << " near " << near << " sparse " << sparse);
                        g_rootSign = sign;
                        g_logarithm = logarithm;
                        ImplicitSystem system(1, 2, NearZeroResidual);
                        ZYRSystem* s = system.get();
                        SpecifyFixedControlAndObserver(s);
                        const double x = sign * (near == 0 ? magnitude : 1.0);
                        const double u = sign * (near == 1 ? magnitude : 1.0);
                        s->WorkingArea[0] = u;
                        double y[1] = {x};
                        double yp[1] = {sign * (near == 2 ? magnitude : 1.0)};
                        const double expected[5] = {-1.0 - NearZeroSlope(x), -NearZeroSlope(u), NearZeroSlope(x),
                                                    NearZeroSlope(u), NearZeroSlope(yp[0])};
                        Matrix A(GetSparseMatrixPtr(1, 1, sparse)), B(GetSparseMatrixPtr(1, 1, sparse)),
                            C(GetSparseMatrixPtr(1, 1, sparse)), D(GetSparseMatrixPtr(1, 1, sparse)),
                            H(GetSparseMatrixPtr(1, 1, sparse));
                        ASSERT_EQ(ComputeImplicitAMatrix(s, 1, 1, 0.0, y, yp, 1, A.get()), 1);
                        ASSERT_EQ(ComputeImplicitBMatrix(s, 1, 1, 1, 0.0, y, yp, B.get()), 1);
                        ASSERT_EQ(ComputeImplicitCMatrix(s, 1, 1, 0.0, y, yp, C.get()), 1);
                        ASSERT_EQ(ComputeImplicitDMatrix(s, 1, 1, 1, 0.0, y, yp, D.get()), 1);
                        ASSERT_EQ(ComputeImplicitHMatrix(s, 1, 1, 0.0, y, yp, H.get()), 1);
                        const SparseMatrix* blocks[5] = {A.get(), B.get(), C.get(), D.get(), H.get()};
                        for (int k = 0; k < 5; ++k)
                            EXPECT_NEAR(GetMatrixElement(blocks[k], 0, 0), expected[k],
                                        1e-3 * std::fabs(expected[k]) + 1e-9)
                                << "ABCDH"[k];
                        EXPECT_EQ(y[0], x);
                        EXPECT_EQ(s->WorkingArea[0], u);
                    }
    g_rootSign = 1.0;
    g_logarithm = false;
}

// Free-state mode keeps the rows and columns of free states; all-unknowns mode every one of them.
TEST(ImplicitBlocks, FreeStateAndAllUnknownsModes)
{
    ImplicitSystem system(3, 4, zyr::test::LinearDae);
    ZYRSystem* s = system.get();
    SpecifyDae(s);
    auto& spec = Specification();
    spec.fixedStates = {1};
    spec.fixedCount = 1;
    double y[3] = {-10.8, -0.75, -7.75}, yp[3] = {4.0, -4.0, 2.0};
    Matrix E(GetSparseMatrixPtr(2, 2, 0)), A(GetSparseMatrixPtr(2, 2, 0));
    ASSERT_EQ(ComputeImplicitEMatrix(s, 3, 2, 0.0, y, yp, 0, E.get()), 1);
    ASSERT_EQ(ComputeImplicitAMatrix(s, 3, 2, 0.0, y, yp, 0, A.get()), 1);
    const double E2[2][2] = {{2, 1}, {1, 3}}, A2[2][2] = {{-1, 0}, {0.5, -2}};
    ExpectBlock(E.get(), E2, 1e-9, "E free");
    ExpectBlock(A.get(), A2, 1e-9, "A free");
    Matrix Eall(GetSparseMatrixPtr(3, 3, 1)), Aall(GetSparseMatrixPtr(3, 3, 1));
    ASSERT_EQ(ComputeImplicitEMatrix(s, 3, 3, 0.0, y, yp, 1, Eall.get()), 1);
    ASSERT_EQ(ComputeImplicitAMatrix(s, 3, 3, 0.0, y, yp, 1, Aall.get()), 1);
    ExpectBlock(Eall.get(), zyr::test::kDaeE, 1e-9, "E all");
    ExpectBlock(Aall.get(), zyr::test::kDaeA, 1e-9, "A all");
}

// F = f(t, y) - y' at a consistent point (y' = f(y)): E is the identity and A the explicit block
// within rounding, with a fixed state left out.
TEST(ImplicitBlocks, ExplicitSystemThroughTheResidualAdapter)
{
    ImplicitSystem system(3, 4, zyr::test::ExplicitResidual, zyr::test::LinearModel);
    ZYRSystem* s = system.get();
    const int fixedList[1] = {0};
    SetGlobalSystemFixed(s, 1, fixedList);
    s->WorkingArea[0] = 0.7;
    auto& spec = Specification();
    spec.fixedStates = {2};
    spec.fixedCount = 1;
    double y[3] = {0.3, -1.2, 2.5}, yp[3];
    int flag = 1;
    s->modelEvaluate(s, 0.0, y, yp, nullptr, &flag);
    Matrix E(GetSparseMatrixPtr(2, 2, 0)), A(GetSparseMatrixPtr(2, 2, 0)), Aexp(GetSparseMatrixPtr(2, 2, 0));
    ASSERT_EQ(ComputeImplicitEMatrix(s, 3, 2, 0.0, y, yp, 0, E.get()), 1);
    ASSERT_EQ(ComputeImplicitAMatrix(s, 3, 2, 0.0, y, yp, 0, A.get()), 1);
    ASSERT_EQ(ComputeAMatrix(s, 3, 2, 0.0, y, Aexp.get()), 1);
    const double I2[2][2] = {{1, 0}, {0, 1}};
    ExpectBlock(E.get(), I2, 1e-9, "E");
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(GetMatrixElement(A.get(), r, c), GetMatrixElement(Aexp.get(), r, c), 1e-8);
            EXPECT_NEAR(GetMatrixElement(A.get(), r, c), zyr::test::kLinearA[r][c], 1e-8);
        }
}

// Every column of B opens with one evaluation of flag 1; every other evaluation has flag 5, for
// the fixed control too. A computed control that the model never perturbs (no hook) gives a zero
// column after exactly 7 evaluations; c = 0 evaluates nothing.
TEST(ImplicitBlocks, ControlColumnFlagsAndCounts)
{
    ImplicitSystem system(3, 4, zyr::test::LinearDae);
    ZYRSystem* s = system.get();
    SpecifyDae(s);
    double y[3] = {1, 2, 3}, yp[3] = {0, 0, 0};
    {
        Evals() = {};
        Matrix B(GetSparseMatrixPtr(2, 3, 0));
        ASSERT_EQ(ComputeImplicitBMatrix(s, 3, 3, 2, 0.0, y, yp, B.get()), 1);
        ASSERT_EQ(Evals().count, 2 * 11);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(Evals().flagsIn[static_cast<size_t>(11 * k)], 1);
            for (int e = 1; e < 11; ++e) EXPECT_EQ(Evals().flagsIn[static_cast<size_t>(11 * k + e)], 5);
        }
    }
    {
        zyr::test::DaeCallsHook() = false;
        Specification().controls = {1};
        Evals() = {};
        Matrix B(GetSparseMatrixPtr(1, 3, 0));
        ASSERT_EQ(ComputeImplicitBMatrix(s, 3, 3, 1, 0.0, y, yp, B.get()), 1);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(GetMatrixElement(B.get(), r, 0), 0.0);
        EXPECT_EQ(Evals().count, 7);
    }
    {
        Evals() = {};
        EXPECT_EQ(ComputeImplicitBMatrix(s, 3, 3, 0, 0.0, y, yp, nullptr), 1);
        EXPECT_EQ(ComputeImplicitDMatrix(s, 3, 2, 0, 0.0, y, yp, nullptr), 1);
        EXPECT_EQ(Evals().count, 0);
    }
}

// C and H clear a control left pending; the hook leaves a fixed control (sign 0) as the block set it.
TEST(ImplicitBlocks, PendingControlOfTheImplicitHook)
{
    ImplicitSystem system(3, 4, zyr::test::LinearDae);
    ZYRSystem* s = system.get();
    SpecifyDae(s);
    double y[3] = {1, 2, 3}, yp[3] = {0, 0, 0};
    for (int block = 0; block < 2; ++block) {
        PendingImplicit() = {1, 0.25, 1.0};
        Matrix M(GetSparseMatrixPtr(3, 2, 0));
        if (block == 0)
            ASSERT_EQ(ComputeImplicitCMatrix(s, 3, 2, 0.0, y, yp, M.get()), 1);
        else
            ASSERT_EQ(ComputeImplicitHMatrix(s, 3, 2, 0.0, y, yp, M.get()), 1);
        EXPECT_EQ(PendingImplicit().index, -1);
    }
    // the hook: nothing for an uncomputed value; sign * step added and flag 1 otherwise
    PendingImplicit() = {3, 0.5, -1.0};
    int flag = 5;
    s->WorkingArea[3] = -1e30;
    ApplyImplicitLAPerturbation(s, &flag);
    EXPECT_EQ(s->WorkingArea[3], -1e30);
    EXPECT_EQ(flag, 5);
    s->WorkingArea[3] = 2.0;
    ApplyImplicitLAPerturbation(s, &flag);
    EXPECT_EQ(s->WorkingArea[3], 1.5);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(PendingImplicit().sign, -1.0);  // the hook never flips it
    PendingImplicit() = {3, 0.5, 0.0};
    ApplyImplicitLAPerturbation(s, &flag);
    EXPECT_EQ(s->WorkingArea[3], 1.5);
}

// After B and D of the explicit blocks, an evaluation in perturbation mode at the unperturbed
// state computes the model's control exactly: no control stays pending, also when a fatal stop
// ends the block.
TEST(ExplicitPendingControl, ClearedAfterTheControlBlocks)
{
    zyr::test::LaSystem system(3, 4, zyr::test::LinearModel);
    ZYRSystem* s = system.get();
    const int fixedList[1] = {0};
    SetGlobalSystemFixed(s, 1, fixedList);
    s->WorkingArea[0] = 0.7;
    auto& spec = Specification();
    spec.controls = {0, 1};
    spec.observers = {2, 3};
    double y[3] = {0.3, -1.2, 2.5}, ydot[3];
    for (int block = 0; block < 2; ++block) {
        Matrix M(GetSparseMatrixPtr(2, block == 0 ? 3 : 2, 0));
        if (block == 0)
            ASSERT_EQ(ComputeBMatrix(s, 3, 3, 2, 0.0, y, M.get()), 1);
        else
            ASSERT_EQ(ComputeDMatrix(s, 3, 2, 2, 0.0, y, M.get()), 1);
        EXPECT_EQ(zyr::linear_analysis::Pending().index, -1);
        int flag = 5;
        s->modelEvaluate(s, 0.0, y, ydot, nullptr, &flag);
        EXPECT_EQ(s->WorkingArea[1], 2 * y[0] + 0.7) << (block == 0 ? "after B" : "after D");
    }
}

int StopOnTenthEvaluation(ZYRSystem* s, double t, double* y, double* ydot, void* w, int* flag)
{
    if (Evals().count == 9) ExitSimulation(1);
    return zyr::test::LinearModel(s, t, y, ydot, w, flag);
}

TEST(ExplicitPendingControl, ClearedWhenAFatalStopEndsTheBlock)
{
    zyr::test::LaSystem system(3, 4, StopOnTenthEvaluation);
    ZYRSystem* s = system.get();
    Specification().controls = {1};
    double y[3] = {0.3, -1.2, 2.5};
    Matrix B(GetSparseMatrixPtr(1, 3, 0));
    EXPECT_THROW(ComputeBMatrix(s, 3, 3, 1, 0.0, y, B.get()), zyr::runtime::SimulationExit);
    EXPECT_EQ(zyr::linear_analysis::Pending().index, -1);
    EXPECT_EQ(IsPerturbing(), 0);
}

}  // namespace
