// Jacobian blocks by perturbation: blocks of a linear model with a fixed and a model-computed
// control, a nonlinear model against analytic derivatives, the step rule's attempts, the
// extrapolation and the perturbation applied inside the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "linear_analysis/jacobian_file.h"
#include "linear_analysis/la_listed_times.h"
#include "linear_analysis/la_specification_impl.h"
#include "linear_analysis/perturbation.h"
#include "numerics/linalg/sparse_matrix.h"
#include "core/run_flags.h"
#include "tests/linear_analysis/support/la_test_system.h"

namespace {

using zyr::test::Evals;
using zyr::test::LaSystem;

struct MatrixFree {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using Matrix = std::unique_ptr<SparseMatrix, MatrixFree>;

// Controls u (working variable 0, fixed) and v (1, computed); observers z1 (2) and z2 (3).
void SpecifyLinearModel()
{
    const int positions[2] = {0, 1};
    const int inputs[2] = {0, 1};
    const int outputs[2] = {2, 3};
    ASSERT_EQ(SetLASpecification(3, 0, 2, 2, 2, 2, positions, positions, inputs, outputs), 0);
}

class LaLinearModelBlocks : public ::testing::TestWithParam<int> {
protected:
    LaLinearModelBlocks() : system_(3, 4, zyr::test::LinearModel)
    {
        const int fixedList[1] = {0};
        SetGlobalSystemFixed(system_.get(), 1, fixedList);
        system_->WorkingArea[0] = 0.7;
        SpecifyLinearModel();
    }
    LaSystem system_;
    double y_[3] = {0.3, -1.2, 2.5};
};

// Dense (0) and sparse (1) block storage give the same blocks, equal to the known ones.
TEST_P(LaLinearModelBlocks, AllFourBlocksMatchTheModel)
{
    const int sparse = GetParam();
    ZYRSystem* s = system_.get();
    Matrix A(GetSparseMatrixPtr(3, 3, sparse)), B(GetSparseMatrixPtr(2, 3, sparse));
    Matrix C(GetSparseMatrixPtr(3, 2, sparse)), D(GetSparseMatrixPtr(2, 2, sparse));
    const double before[3] = {y_[0], y_[1], y_[2]};
    ASSERT_EQ(ComputeAMatrix(s, 3, 3, 0.0, y_, A.get()), 1);
    ASSERT_EQ(ComputeBMatrix(s, 3, 3, 2, 0.0, y_, B.get()), 1);
    ASSERT_EQ(ComputeCMatrix(s, 3, 2, 0.0, y_, C.get()), 1);
    ASSERT_EQ(ComputeDMatrix(s, 3, 2, 2, 0.0, y_, D.get()), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(y_[i], before[i]);
    EXPECT_EQ(IsPerturbing(), 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(GetMatrixElement(A.get(), r, c), zyr::test::kLinearA[r][c], 1e-8);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(GetMatrixElement(B.get(), r, c), zyr::test::kLinearB[r][c], 1e-8);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(GetMatrixElement(C.get(), r, c), zyr::test::kLinearC[r][c], 1e-8);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(GetMatrixElement(D.get(), r, c), zyr::test::kLinearD[r][c], 1e-8);
    // the fixed control is back at its value; the computed one was perturbed inside the model
    EXPECT_EQ(s->WorkingArea[0], 0.7);
}

INSTANTIATE_TEST_SUITE_P(DenseAndSparse, LaLinearModelBlocks, ::testing::Values(0, 1));

TEST_F(LaLinearModelBlocks, ComputedControlIsPerturbedInsideTheModelWithAlternatingSign)
{
    ZYRSystem* s = system_.get();
    Matrix B(GetSparseMatrixPtr(2, 3, 0));
    ASSERT_EQ(ComputeBMatrix(s, 3, 3, 2, 0.0, y_, B.get()), 1);
    // Column v: one unperturbed evaluation, then flag-5 pairs; the model turns the flag to 1
    // when it applies the perturbation, so every pair applies +step then -step.
    const auto& flags = Evals().flagsIn;
    int fives = 0;
    for (int f : flags) fives += f == 5;
    EXPECT_EQ(fives, 10);  // five step sizes, two evaluations each
    EXPECT_EQ(Evals().count, (1 + 10) + (1 + 10));
}

// Observers that are the controls themselves (u fixed, v = 2 x0 + u computed by the model), u at
// 0 and away from it, dense and sparse: du/du = 1, dv/du = dv/dv = 1 beside the model's D rows.
// The fixed control was put back before the minus evaluation's observers were read, so D(u, u)
// was 0.5.
TEST(LaPerturbation, AnObservedControlHasTheDerivativeOne)
{
    for (int sparse : {0, 1})
        for (double u : {0.0, 0.7, -3.0}) {
            SCOPED_TRACE(std::to_string(sparse) + " u " + std::to_string(u));
            LaSystem system(3, 4, zyr::test::LinearModel);
            const int fixedList[1] = {0};
            SetGlobalSystemFixed(system.get(), 1, fixedList);
            system->WorkingArea[0] = u;
            const int controls[2] = {0, 1};
            const int observers[4] = {0, 1, 2, 3};
            const int inputs[2] = {0, 1};
            const int outputs[4] = {0, 1, 2, 3};
            ASSERT_EQ(SetLASpecification(3, 0, 2, 4, 2, 4, controls, observers, inputs, outputs), 0);
            double y[3] = {0.3, -1.2, 2.5};
            Matrix D(GetSparseMatrixPtr(2, 4, sparse));
            ASSERT_EQ(ComputeDMatrix(system.get(), 3, 4, 2, 0.0, y, D.get()), 1);
            const double expected[4][2] = {{1, 0}, {1, 1}, {zyr::test::kLinearD[0][0], zyr::test::kLinearD[0][1]},
                                           {zyr::test::kLinearD[1][0], zyr::test::kLinearD[1][1]}};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR(GetMatrixElement(D.get(), r, c), expected[r][c], 1e-8 * (1 + std::fabs(expected[r][c])))
                        << r << " " << c;
            EXPECT_EQ(system->WorkingArea[0], u);
        }
}

TEST(LaPerturbation, FixedStatesAreLeftOutOfTheBlocks)
{
    LaSystem system(3, 4, zyr::test::LinearModel);
    const int fixedList[1] = {0};
    SetGlobalSystemFixed(system.get(), 1, fixedList);
    const auto& dir = system.UseDirectory();
    const std::string path = (dir / "m_.la").string();
    {
        FILE* f = fopen(path.c_str(), "w");
        fputs("1\n0\n1 fixed states 0\n1\n0\n0\n", f);  // state 1 fixed, no controls or observers
        fclose(f);
    }
    ReadLAFile(path.c_str(), 3, 4, 0.0);
    ASSERT_EQ(LAIsActive(), 1);
    EXPECT_EQ(IsStateFree(0), 1);
    EXPECT_EQ(IsStateFree(1), 0);
    EXPECT_EQ(zyr::linear_analysis::CountFreeStates(3), 2);
    double y[3] = {1, 2, 3};
    Matrix A(GetSparseMatrixPtr(2, 2, 0));
    ASSERT_EQ(ComputeAMatrix(system.get(), 3, 2, 0.0, y, A.get()), 1);
    const int keep[2] = {0, 2};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(GetMatrixElement(A.get(), r, c), zyr::test::kLinearA[keep[r]][keep[c]], 1e-8);
}

// x0' = sin(x0) exp(x1), x1' = x0^3 - 1 / x1: the extrapolated columns meet the analytic
// Jacobian far closer than a single central difference would.
int NonlinearModel(ZYRSystem*, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    ydot[0] = std::sin(y[0]) * std::exp(y[1]);
    ydot[1] = y[0] * y[0] * y[0] - 1.0 / y[1];
    return 0;
}

TEST(LaPerturbation, NonlinearModelAgainstAnalyticJacobian)
{
    LaSystem system(2, 1, NonlinearModel);
    const double points[][2] = {{0.4, -0.3}, {-2.0, 0.5}, {0.0, 1.0}, {1.5, 2.0}, {30.0, -0.1}};
    for (const auto& p : points) {
        double y[2] = {p[0], p[1]};
        Matrix A(GetSparseMatrixPtr(2, 2, 0));
        ASSERT_EQ(ComputeAMatrix(system.get(), 2, 2, 0.0, y, A.get()), 1);
        const double e = std::exp(y[1]);
        const double expected[2][2] = {{std::cos(y[0]) * e, std::sin(y[0]) * e}, {3 * y[0] * y[0], 1 / (y[1] * y[1])}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(GetMatrixElement(A.get(), r, c), expected[r][c], 1e-7 * (1 + std::fabs(expected[r][c])))
                    << "x = (" << y[0] << ", " << y[1] << ") entry " << r << "," << c;
    }
}

int ConstantModel(ZYRSystem*, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    ydot[0] = 1.0;
    return 0;
}

// The state reaches the derivative only in steps of 1e-3 (rounded): the first two attempts
// (1e-8, 1e-5) see nothing, the third (1e-2) does, and the four larger steps follow from it.
int QuantizedModel(ZYRSystem*, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    ydot[0] = std::round(y[0] * 1e3) / 1e3;
    return 0;
}

TEST(LaPerturbation, StepRuleAttempts)
{
    EXPECT_EQ(zyr::linear_analysis::PerturbationStep(0.0), 1e-8);
    EXPECT_DOUBLE_EQ(zyr::linear_analysis::PerturbationStep(-200.0), 2.001e-5);
    EXPECT_DOUBLE_EQ(zyr::linear_analysis::PerturbationStep(200.0), 2.001e-5);
    {
        LaSystem system(1, 1, ConstantModel);
        double y[1] = {0.0};
        Matrix A(GetSparseMatrixPtr(1, 1, 0));
        ASSERT_EQ(ComputeAMatrix(system.get(), 1, 1, 0.0, y, A.get()), 1);
        EXPECT_EQ(GetMatrixElement(A.get(), 0, 0), 0.0);
        EXPECT_EQ(Evals().count, 6);  // three attempts, no extrapolation
        const std::vector<double> expected = {1e-8, -1e-8, 1e-5, -1e-5, 1e-2, -1e-2};
        ASSERT_EQ(Evals().x0Seen.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(Evals().x0Seen[i], expected[i], 1e-20);
    }
    {
        LaSystem system(1, 1, QuantizedModel);
        double y[1] = {0.0};
        Matrix A(GetSparseMatrixPtr(1, 1, 0));
        ASSERT_EQ(ComputeAMatrix(system.get(), 1, 1, 0.0, y, A.get()), 1);
        EXPECT_NEAR(GetMatrixElement(A.get(), 0, 0), 1.0, 1e-12);
        EXPECT_EQ(Evals().count, 14);
        EXPECT_NEAR(Evals().x0Seen.back(), -2.56, 1e-12);  // 256 h with h = 1e6 * 1e-8
    }
}

// The observer z = scale * x of x = y0 + u (u the fixed control, working variable 1), clamped at
// 0 when asked; both at 0, so each first step is 1e-8.
struct ScaledObserver {
    double scale = 1.0;
    bool clamp = false;
};

ScaledObserver& Scaled()
{
    static ScaledObserver s;
    return s;
}

int ScaledObserverModel(ZYRSystem* s, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    const double x = y[0] + s->WorkingArea[1];
    s->WorkingArea[0] = Scaled().scale * (Scaled().clamp ? std::max(x, 0.0) : x);
    ydot[0] = 0.0;
    return 0;
}

// One state; the control is variable 1, fixed in the system; the observer is variable 0.
int SpecifyFixedControlAndObserver(ZYRSystem* system)
{
    const int fixedList[1] = {1};
    SetGlobalSystemFixed(system, 1, fixedList);
    const int positions[1] = {0};
    const int inputs[1] = {1};
    const int outputs[1] = {0};
    return SetLASpecification(1, 0, 1, 1, 1, 1, positions, positions, inputs, outputs);
}

// The observer quotient of C divides by the step before halving, that of D halves first: the
// two round apart where the quotient overflows (1e308: (2e300 / 1e-8) * 0.5 is inf, 2e300 * 0.5
// / 1e-8 is 1e308) or where the difference is the smallest subnormal (5e-316 * 1e-8 rounds to
// 2^-1074, whose half is 0, so D's first attempt sees nothing while C's gives 2^-1074 / 1e-8 / 2).
TEST(LaPerturbation, ObserverQuotientsOfCAndD)
{
    const double smallest = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* name;
        double scale;
        bool clamp;
        double c;  // C(0, 0)
        int cEvaluations;
        double d;  // D(0, 0)
    } cases[] = {
        {"overflow", 1e308, false, INFINITY, 10, 1e308},
        {"subnormal", 5e-316, true, smallest / 1e-8 * 0.5, 10, 2.4999721679567075e-316},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LaSystem system(1, 2, ScaledObserverModel);
        Scaled() = {k.scale, k.clamp};
        ASSERT_EQ(SpecifyFixedControlAndObserver(system.get()), 0);
        double y[1] = {0.0};
        Matrix C(GetSparseMatrixPtr(1, 1, 0)), D(GetSparseMatrixPtr(1, 1, 0));
        // A column that is not finite (the overflowing quotient) is refused, not stored.
        ASSERT_EQ(ComputeCMatrix(system.get(), 1, 1, 0.0, y, C.get()), std::isfinite(k.c) ? 1 : 0);
        EXPECT_EQ(Evals().count, k.cEvaluations);
        if (std::isfinite(k.c)) {
            EXPECT_EQ(GetMatrixElement(C.get(), 0, 0), k.c);
        }
        ASSERT_EQ(ComputeDMatrix(system.get(), 1, 1, 1, 0.0, y, D.get()), 1);
        EXPECT_DOUBLE_EQ(GetMatrixElement(D.get(), 0, 0), k.d);
    }
    EXPECT_EQ(smallest / 1e-8 * 0.5, 2.4703282292062327e-316);
}

TEST(LaPerturbation, UncomputedControlGivesAZeroColumnAfterSevenEvaluations)
{
    // Working variable 4 is never written by the model: it keeps the marker, nothing is applied.
    LaSystem system(3, 5, zyr::test::LinearModel);
    const int positions[1] = {0};
    const int inputs[1] = {4};
    ASSERT_EQ(SetLASpecification(3, 0, 1, 0, 1, 0, positions, nullptr, inputs, nullptr), 0);
    double y[3] = {1, 2, 3};
    Matrix B(GetSparseMatrixPtr(1, 3, 0));
    ASSERT_EQ(ComputeBMatrix(system.get(), 3, 3, 1, 0.0, y, B.get()), 1);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(GetMatrixElement(B.get(), r, 0), 0.0);
    EXPECT_EQ(Evals().count, 7);
    EXPECT_EQ(system->WorkingArea[4], -1e30);
}

TEST(LaPerturbation, ApplyPerturbation)
{
    LaSystem system(1, 3, ConstantModel);
    ZYRSystem* s = system.get();
    int flag = 5;
    s->WorkingArea[2] = 4.0;
    ApplyLAPerturbation(s, &flag);  // nothing pending
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(s->WorkingArea[2], 4.0);

    auto& pending = zyr::linear_analysis::Pending();
    pending = {2, 0.25, 1.0};
    s->WorkingArea[2] = -1e30;  // not computed yet
    ApplyLAPerturbation(s, &flag);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(s->WorkingArea[2], -1e30);
    EXPECT_EQ(pending.sign, 1.0);

    s->WorkingArea[2] = 4.0;
    ApplyLAPerturbation(s, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(s->WorkingArea[2], 4.25);
    EXPECT_EQ(pending.sign, -1.0);
    s->WorkingArea[2] = 4.0;
    ApplyLAPerturbation(s, &flag);
    EXPECT_EQ(s->WorkingArea[2], 3.75);
    EXPECT_EQ(pending.sign, 1.0);
}

TEST(LaPerturbation, ZeroVector)
{
    const double zeros[3] = {0.0, -0.0, 0.0};
    const double nan[2] = {0.0, NAN};
    const double tiny[2] = {0.0, 1e-300};
    EXPECT_EQ(IsZeroVector(0, nullptr), 1);
    EXPECT_EQ(IsZeroVector(-1, nullptr), 1);
    EXPECT_EQ(IsZeroVector(3, zeros), 1);
    EXPECT_EQ(IsZeroVector(2, nan), 0);
    EXPECT_EQ(IsZeroVector(2, tiny), 0);
}

std::vector<double> Extrapolate(std::vector<std::vector<double>> estimates, double ratio)
{
    std::vector<double*> table;
    for (auto& e : estimates) table.push_back(e.data());
    std::vector<double> out(estimates[0].size(), -99.0);
    ExtrapolateDerivative(table.data(), static_cast<int>(out.size()), static_cast<int>(table.size()), ratio,
                          out.data());
    return out;
}

TEST(LaPerturbation, Extrapolation)
{
    // Central differences of f with f''' = 6 a: estimate(h) = d + a h^2, steps growing by 4, so the
    // first Richardson level is exact and the cluster of exact values wins.
    {
        const double d = 2.5, a = 3.0;
        std::vector<std::vector<double>> e;
        double h = 1e-2;
        for (int k = 0; k < 5; ++k, h *= 4) e.push_back({d + a * h * h, -0.0});
        const auto out = Extrapolate(e, 16.0);
        EXPECT_NEAR(out[0], d, 1e-12);
        EXPECT_EQ(out[1], 0.0);  // five zero estimates (-0.0 among them) give 0
    }
    // A NaN estimate is not zero: the component is extrapolated, not cut to 0.
    EXPECT_NE(Extrapolate({{0.0}, {0.0}, {NAN}, {0.0}, {0.0}}, 16.0)[0], -99.0);
    // Five equal estimates give that value.
    EXPECT_EQ(Extrapolate({{3.0}, {3.0}, {3.0}, {3.0}, {3.0}}, 16.0)[0], 3.0);
    // Two estimates 1 and 2, ratio 16: the table is 1, 2, 14/15; sorted, the single centre is 1.
    EXPECT_EQ(Extrapolate({{1.0}, {2.0}}, 16.0)[0], 1.0);
    // Three estimates 1, 2, 4 with ratio 2: levels 0, 0 and 0; sorted 0, 0, 0, 1, 2, 4: widths 0,
    // 1, 2, 3 at centres 1 to 4, so the result is 0.
    EXPECT_EQ(Extrapolate({{1.0}, {2.0}, {4.0}}, 2.0)[0], 0.0);
    // Three estimates 1, 3, 4 with ratio 2: levels -1, 2 and -2; sorted -2, -1, 1, 2, 3, 4: widths
    // 3, 3, 2, 2 at centres 1 to 4: the lower of the equal tightest (centre 3) wins, value 2.
    EXPECT_EQ(Extrapolate({{1.0}, {3.0}, {4.0}}, 2.0)[0], 2.0);
    // Non-finite estimates and the levels made from them are left out of the choice: estimates
    // 1, 2, 4, NaN with ratio 2 leave 1, 2, 4 and their levels 0, 0, 0 (the rest involve the NaN):
    // sorted 0, 0, 0, 1, 2, 4, as in the three-estimate case above, so the result is 0.
    EXPECT_EQ(Extrapolate({{1.0}, {2.0}, {4.0}, {NAN}}, 2.0)[0], 0.0);
    EXPECT_EQ(Extrapolate({{1.0}, {2.0}, {4.0}, {INFINITY}}, 2.0)[0], 0.0);
    // Nothing finite gives NaN, not an infinite or made-up value.
    EXPECT_TRUE(std::isnan(Extrapolate({{NAN}, {NAN}, {NAN}}, 16.0)[0]));
}

// x' = -sqrt(x) at x = 1e-6: the larger steps of the rule (up to 256 times the first, 2.56e-6)
// leave the domain and give NaN; the derivative is -1 / (2 sqrt(x)) = -500.
int RootModel(ZYRSystem*, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    ydot[0] = -std::sqrt(y[0]);
    return 0;
}

TEST(LaPerturbation, StepsOutsideTheModelsDomainAreLeftOut)
{
    LaSystem system(1, 1, RootModel);
    double y[1] = {1e-6};
    Matrix A(GetSparseMatrixPtr(1, 1, 0));
    ASSERT_EQ(ComputeAMatrix(system.get(), 1, 1, 0.0, y, A.get()), 1);
    EXPECT_NEAR(GetMatrixElement(A.get(), 0, 0), -500.0, 0.05);
}

// x' = -sqrt(s x) for a state of sign s = +-1 within every central step of 0 (1e-8 and up): each
// difference took it across 0, where the root is NaN, and the column came out NaN. It is formed
// by one-sided differences away from 0 now: finite, of the closed form's sign -1 / (2 sqrt(s x)).
// A state with central estimates inside the domain keeps them (the others left out): 1e-6 to 1e-4
// of the closed form, 1e-7 (two estimates) to 1e-2.
double g_side = 1.0;
int SidedRootModel(ZYRSystem*, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    ydot[0] = -std::sqrt(g_side * y[0]);
    return 0;
}

TEST(LaPerturbation, AStateNearZeroIsDifferencedOnItsOwnSide)
{
    LaSystem system(1, 1, SidedRootModel);
    for (const double side : {1.0, -1.0}) {
        g_side = side;
        for (const double magnitude : {1e-12, 1e-9, 1e-7, 1e-6, 1.0}) {
            double y[1] = {side * magnitude};
            SCOPED_TRACE(testing::Message() << "x " << y[0]);
            Matrix A(GetSparseMatrixPtr(1, 1, 0));
            ASSERT_EQ(ComputeAMatrix(system.get(), 1, 1, 0.0, y, A.get()), 1);
            EXPECT_EQ(y[0], side * magnitude);
            const double a = GetMatrixElement(A.get(), 0, 0);
            const double exact = -side / (2.0 * std::sqrt(magnitude));
            EXPECT_TRUE(std::isfinite(a)) << a;
            if (magnitude >= 1e-7) {
                EXPECT_NEAR(a, exact, (magnitude >= 1e-6 ? 1e-4 : 1e-2) * std::fabs(exact));
            } else {
                EXPECT_LT(a * side, 0.0);
            }
        }
    }
    g_side = 1.0;
}

// x' = -x - sqrt(s u) with a fixed control u and the observer z = sqrt(s x), s = +-1, with the
// state or the control within the steps of 0 (s 1e-9, s 1e-12): B (dx'/du) and C (dz/dx) came out
// NaN with return 1. Every block takes the one rule of A: finite, of the closed form's sign
// (dz/dx = s / (2 sqrt|x|), dx'/du = -s / (2 sqrt|u|)), the other argument at s 1 keeping its
// central differences (1e-6 of the closed form: -s / 2, s / 2); the in-memory linearization too.
double g_rootSign = 1.0;
int RootControlModel(ZYRSystem* s, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    s->WorkingArea[0] = std::sqrt(g_rootSign * y[0]);
    ydot[0] = -y[0] - std::sqrt(g_rootSign * s->WorkingArea[1]);
    return 0;
}

TEST(LaPerturbation, ControlAndObserverBlocksNearZeroTakeTheRuleOfA)
{
    for (const double sign : {1.0, -1.0}) {
        for (const double magnitude : {1e-9, 1e-12}) {
            for (const bool stateNearZero : {true, false}) {
                SCOPED_TRACE(testing::Message() << "s " << sign << " v " << magnitude
                                                << (stateNearZero ? " state" : " control"));
                g_rootSign = sign;
                LaSystem system(1, 2, RootControlModel);
                ASSERT_EQ(SpecifyFixedControlAndObserver(system.get()), 0);
                const double x = sign * (stateNearZero ? magnitude : 1.0);
                const double u = sign * (stateNearZero ? 1.0 : magnitude);
                system->WorkingArea[1] = u;
                double y[1] = {x};
                const double b = -sign / (2.0 * std::sqrt(std::fabs(u))), c = sign / (2.0 * std::sqrt(std::fabs(x)));
                Matrix B(GetSparseMatrixPtr(1, 1, 0)), C(GetSparseMatrixPtr(1, 1, 0));
                ASSERT_EQ(ComputeBMatrix(system.get(), 1, 1, 1, 0.0, y, B.get()), 1);
                ASSERT_EQ(ComputeCMatrix(system.get(), 1, 1, 0.0, y, C.get()), 1);
                SparseMatrix *A2 = nullptr, *B2 = nullptr, *C2 = nullptr, *D2 = nullptr;
                ASSERT_EQ(LinearizeExplicitSystem(system.get(), 1, 0.0, y, &A2, &B2, &C2, &D2), 1);
                Matrix keepA(A2), keepB(B2), keepC(C2), keepD(D2);
                for (const double got : {GetMatrixElement(B.get(), 0, 0), GetMatrixElement(B2, 0, 0)}) {
                    EXPECT_TRUE(std::isfinite(got)) << got;
                    EXPECT_GT(got * b, 0.0) << got;
                    if (stateNearZero) {
                        EXPECT_NEAR(got, b, 1e-6 * std::fabs(b));
                    }
                }
                for (const double got : {GetMatrixElement(C.get(), 0, 0), GetMatrixElement(C2, 0, 0)}) {
                    EXPECT_TRUE(std::isfinite(got)) << got;
                    EXPECT_GT(got * c, 0.0) << got;
                    if (!stateNearZero) {
                        EXPECT_NEAR(got, c, 1e-6 * std::fabs(c));
                    }
                }
                EXPECT_EQ(y[0], x);
            }
        }
    }
    g_rootSign = 1.0;
}

// x' = -x - g(s x) - g(s u) with the control u (variable 1; fixed or computed) and the observer
// z = g(s x) + g(s u) (variable 0), g the square root or the logarithm, s = +-1, with the state or
// the control at s v for v from 1e-12 to 2e-8 (within the rule's steps of 0): A, B, C and D and
// the in-memory linearization are within 1e-3 of the closed forms (1e-9 where a form is 0;
// A = -1 - g'(x), B = -g'(u), C = g'(x), D = g'(u) with g'(q) = s / (2 sqrt(s q)) or 1 / q). The
// steps of 1e-8 and above gave 9242.84 for 15811.4 (square root at 1e-9), 3.41e8 for 1e9
// (logarithm at 1e-9), 14 % off at 5e-9 with success.
bool g_logarithm = false;
double NearZeroG(double q) { return g_logarithm ? std::log(g_rootSign * q) : std::sqrt(g_rootSign * q); }
double NearZeroSlope(double q)
{
    return g_logarithm ? 1.0 / q : g_rootSign / (2.0 * std::sqrt(g_rootSign * q));
}

// The control as the model computes it (nullptr: fixed in the system), with the pending
// perturbation applied as the model's hook applies it.
const double* g_computedControl = nullptr;

int NearZeroModel(ZYRSystem* s, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    if (g_computedControl) {
        s->WorkingArea[1] = *g_computedControl;
        if (*flag == 5) ApplyLAPerturbation(s, flag);
    }
    s->WorkingArea[0] = NearZeroG(y[0]) + NearZeroG(s->WorkingArea[1]);
    ydot[0] = -y[0] - NearZeroG(y[0]) - NearZeroG(s->WorkingArea[1]);
    return 0;
}

TEST(LaPerturbation, EveryBlockNearTheZeroOfARootOrLogarithm)
{
    for (const bool logarithm : {false, true})
        for (const double sign : {1.0, -1.0})
            for (const double magnitude : {1e-12, 1e-9, 5e-9, 1e-8, 2e-8})
                for (const int near : {0, 1, 2}) {  // the state, a fixed control, a computed control
                    SCOPED_TRACE(testing::Message() << (logarithm ? "log" : "sqrt") << " s " << sign << " v "
                                                    << magnitude << " near " << near);
                    g_rootSign = sign;
                    g_logarithm = logarithm;
                    LaSystem system(1, 2, NearZeroModel);
                    const double x = sign * (near == 0 ? magnitude : 1.0);
                    const double u = sign * (near == 0 ? 1.0 : magnitude);
                    if (near == 2) {
                        g_computedControl = &u;
                        const int positions[1] = {0}, inputs[1] = {1}, outputs[1] = {0};
                        ASSERT_EQ(SetLASpecification(1, 0, 1, 1, 1, 1, positions, positions, inputs, outputs), 0);
                    } else {
                        g_computedControl = nullptr;
                        ASSERT_EQ(SpecifyFixedControlAndObserver(system.get()), 0);
                    }
                    system->WorkingArea[1] = u;
                    double y[1] = {x};
                    const double expected[4] = {-1.0 - NearZeroSlope(x), -NearZeroSlope(u), NearZeroSlope(x),
                                                NearZeroSlope(u)};
                    Matrix A(GetSparseMatrixPtr(1, 1, 0)), B(GetSparseMatrixPtr(1, 1, 0)),
                        C(GetSparseMatrixPtr(1, 1, 0)), D(GetSparseMatrixPtr(1, 1, 0));
                    ASSERT_EQ(ComputeAMatrix(system.get(), 1, 1, 0.0, y, A.get()), 1);
                    ASSERT_EQ(ComputeBMatrix(system.get(), 1, 1, 1, 0.0, y, B.get()), 1);
                    ASSERT_EQ(ComputeCMatrix(system.get(), 1, 1, 0.0, y, C.get()), 1);
                    ASSERT_EQ(ComputeDMatrix(system.get(), 1, 1, 1, 0.0, y, D.get()), 1);
                    SparseMatrix *A2 = nullptr, *B2 = nullptr, *C2 = nullptr, *D2 = nullptr;
                    ASSERT_EQ(LinearizeExplicitSystem(system.get(), 1, 0.0, y, &A2, &B2, &C2, &D2), 1);
                    Matrix keepA(A2), keepB(B2), keepC(C2), keepD(D2);
                    const SparseMatrix* blocks[2][4] = {{A.get(), B.get(), C.get(), D.get()}, {A2, B2, C2, D2}};
                    for (const auto& road : blocks)
                        for (int k = 0; k < 4; ++k)
                            EXPECT_NEAR(GetMatrixElement(road[k], 0, 0), expected[k], 1e-3 * std::fabs(expected[k]) + 1e-9)
                                << "ABCD"[k];
                    EXPECT_EQ(y[0], x);
                    if (near != 2) {  // (the model writes a computed control at every evaluation)
                        EXPECT_EQ(system->WorkingArea[1], u);
                    }
                }
    g_rootSign = 1.0;
    g_logarithm = false;
    g_computedControl = nullptr;
}

TEST(LaPerturbation, WorkArrays)
{
    double* w1 = nullptr;
    double* w2 = reinterpret_cast<double*>(1);
    double** est = nullptr;
    double* col = nullptr;
    ASSERT_EQ(AllocLAWorkArrays(&w1, &w2, &est, &col, 1, 3, 7), 1);
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    for (int k = 0; k < 5; ++k) est[k][2] = 1.0;  // five vectors of m values
    col[6] = 1.0;                                 // max(m, n) values
    w1[6] = w2[6] = 1.0;
    FreeLAWorkArrays(w1, w2, est, col);
    est = nullptr;
    ASSERT_EQ(AllocLAWorkArrays(nullptr, nullptr, &est, nullptr, 0, 2, 2), 1);
    ASSERT_NE(est, nullptr);
    FreeLAWorkArrays(nullptr, nullptr, est, nullptr);
}

TEST(LaPerturbation, NoSpecificationMeansEveryStateFree)
{
    zyr::linear_analysis::ResetLASpecificationForTesting();
    int fixed = -1, c = -1, o = -1, n = -1;
    GetLASpecification(&fixed, &c, &o, &n);
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(o, 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(IsStateFree(i), 1);
}

}  // namespace
