// Implicit Jacobian files: the layout read back for a table of systems, the reader of explicit
// files refusing them, a failed reduction leaving no file, the numbering independent of the
// explicit files, an unopenable file, and the in-memory twin.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "linear_analysis/implicit_jacobian_file.h"
#include "linear_analysis/implicit_reduction.h"
#include "linear_analysis/jacobian_file.h"
#include "linear_analysis/la_specification_impl.h"
#include "numerics/tables/rsm_files.h"
#include "core/run_flags.h"
#include "tests/linear_analysis/support/implicit_test_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/file_limit.h"

namespace {

namespace fs = std::filesystem;
using zyr::linear_analysis::Specification;
using zyr::test::ImplicitSystem;
using zyr::test::ScopedCapture;

std::vector<std::string> Lines(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<double> Numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// One case: the system, its specification, and the expected file lines (numbers per line, or a
// text line when `text` is not empty).
struct Expected {
    std::string text;
    std::vector<double> numbers;
};

struct FileCase {
    const char* name;
    zyr::test::PencilModel model;
    std::vector<int> fixedStates;
    std::vector<Expected> lines;
};

// F = A0 y + B0 u - E0 y' with fixed controls; observers after the controls.
void Specify(ZYRSystem* s, const FileCase& c)
{
    zyr::test::Pencil() = c.model;
    std::vector<int> fixedList;
    auto& spec = Specification();
    spec.controls.clear();
    spec.observers.clear();
    for (int k = 0; k < c.model.c; ++k) {
        fixedList.push_back(k);
        spec.controls.push_back(k);
    }
    for (int r = 0; r < c.model.o; ++r) spec.observers.push_back(c.model.c + r);
    if (!fixedList.empty()) SetGlobalSystemFixed(s, static_cast<int>(fixedList.size()), fixedList.data());
    spec.fixedStates = c.fixedStates;
    spec.fixedCount = static_cast<int>(c.fixedStates.size());
    spec.stateCount = 3;
}

const double kT = 2.5;
const double kY[3] = {0.5, -1.0, 2.0};
const double kYp[3] = {0.0, 0.0, 0.0};

std::vector<FileCase> Cases()
{
    std::vector<FileCase> cases;
    // The worked three-state case of index 1 with one control and the observer z = x0 + x2':
    // A*, B* = [1, 0, 1], B1 = [0, 0, 2], C* = C + H A* = [0, -2, 2], D* = H B* = [1], D1 = H B1 = [2].
    cases.push_back(
        {"index1",
         {{1, 0, 0, 0, 1, 0, 0, 0, 0}, {-1, 0, 1, 0, -2, 1, 1, 1, -1}, 1, 1, {1, 0, 2}, {1, 0, 0}, {0, 0, 1}, {0}},
         {},
         {{"", {3, 1, 1, kT}},
          {"", {-1, 0, 1}},
          {"", {0, -2, 1}},
          {"", {-1, -2, 2}},
          {"", {1}},
          {"", {0}},
          {"", {1}},
          {"", {0, -2, 2}},
          {"", {1}},
          {"Index of nilpotency is 1", {}},
          {"", {0}},
          {"", {0}},
          {"", {2}},
          {"", {2}},
          {"", {0.5}},
          {"", {-1}},
          {"", {2}}}});
    // E = I: A* = A, B* = B, C* = C + H A, D* = D + H B; index 0 and nothing after it but the states.
    cases.push_back(
        {"regular",
         {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 2, 0, 0, -3, 1, 0.5, 0, -2}, 1, 1, {1, 0, 2}, {1, 0, 3}, {0, 1, 0}, {4}},
         {},
         {{"", {3, 1, 1, kT}},
          {"", {-1, 2, 0}},
          {"", {0, -3, 1}},
          {"", {0.5, 0, -2}},
          {"", {1}},
          {"", {0}},
          {"", {2}},
          {"", {1, -3, 4}},
          {"", {4}},
          {"Index of nilpotency is 0", {}},
          {"", {0.5}},
          {"", {-1}},
          {"", {2}}}});
    // Every state fixed: the header, D and the index line.
    cases.push_back(
        {"no free states",
         {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 2, 0, 0, -3, 1, 0.5, 0, -2}, 1, 1, {1, 0, 2}, {1, 0, 3}, {0, 1, 0}, {4}},
         {0, 1, 2},
         {{"", {0, 1, 1, kT}}, {"", {4}}, {"Index of nilpotency is 0", {}}}});
    // State 1 fixed, no controls or observers: the 2 x 2 blocks of states 0 and 2.
    cases.push_back({"fixed state",
                     {{2, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 2, 0, 0, -3, 1, 0.5, 0, -2}, 0, 0, {}, {}, {}, {}},
                     {1},
                     {{"", {2, 0, 0, kT}},
                      {"", {-0.5, 0}},
                      {"", {0.5, -2}},
                      {"Index of nilpotency is 0", {}},
                      {"", {0.5}},
                      {"", {2}}}});
    return cases;
}

TEST(ImplicitJacobianFile, LayoutReadBack)
{
    for (const FileCase& c : Cases()) {
        ImplicitSystem system(3, 4, zyr::test::PencilResidual);
        const auto dir = system.UseDirectory();
        Specify(system.get(), c);
        ScopedCapture capture;
        WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
        EXPECT_EQ(capture.all(), "") << c.name;
        EXPECT_EQ(islinperturbation(), 0);
        const auto lines = Lines(dir / "m_.jac0");
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Expected& e = c.lines[i];
            if (!e.text.empty()) {
                EXPECT_EQ(lines[i], e.text) << c.name << " line " << i;
                continue;
            }
            const auto got = Numbers(lines[i]);
            ASSERT_EQ(got.size(), e.numbers.size()) << c.name << " line " << i << ": " << lines[i];
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR(got[k], e.numbers[k], 1e-7 * (1 + std::fabs(e.numbers[k]))) << c.name << " line " << i;
        }
        // the header's time prints as the explicit header's
        char header[128];
        std::snprintf(header, sizeof header, "%d %d %d %25.14e", static_cast<int>(c.lines[0].numbers[0]),
                      static_cast<int>(c.lines[0].numbers[1]), static_cast<int>(c.lines[0].numbers[2]), kT);
        EXPECT_EQ(lines[0], header) << c.name;
        EXPECT_EQ(zyr::linear_analysis::ImplicitJacobianFileCounter(), 1);
    }
}

// The reader of explicit Jacobian files refuses an implicit one.
TEST(ImplicitJacobianFile, RefusedByTheExplicitReader)
{
    ImplicitSystem system(3, 4, zyr::test::PencilResidual);
    const auto dir = system.UseDirectory();
    Specify(system.get(), Cases()[1]);
    WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
    const std::string path = (dir / "m_.jac0").string();
    int n = -1, m = -1, p = -1;
    double *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *states = nullptr;
    ScopedCapture capture;
    EXPECT_EQ(zyrreadjac(path.c_str(), &n, &m, &p, &a, &b, &c, &d, &states), 0);
    EXPECT_NE(capture.all(stderr).find("seems to come from a DAE system"), std::string::npos);
    EXPECT_EQ(n, 0);
}

// A reduction that fails removes its file, reports the time and uses up the number; the next file
// takes the next number. Explicit files are numbered independently.
TEST(ImplicitJacobianFile, FailureAndNumbering)
{
    ImplicitSystem system(3, 4, zyr::test::PencilResidual);
    const auto dir = system.UseDirectory();
    FileCase failing = Cases()[1];
    failing.model.A = {-1, 2, 0, 0, -3, 1, 0, 0, 0};  // the third row algebraic and free of the states
    failing.model.E = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    failing.model.B = {1, 0, 0};
    Specify(system.get(), failing);
    {
        ScopedCapture capture;
        WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
        EXPECT_EQ(capture.all(stderr),
                  "\n\nUnable to complete linearization.\n\n\nWas not able to reduce implicit system.\n"
                  "Linearization at time 2.500000e+00 unsuccessful\n");
    }
    EXPECT_FALSE(fs::exists(dir / "m_.jac0"));
    EXPECT_EQ(zyr::linear_analysis::ImplicitJacobianFileCounter(), 1);
    EXPECT_EQ(islinperturbation(), 0);
    EXPECT_EQ(IsPerturbing(), 0);

    Specify(system.get(), Cases()[1]);
    WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
    EXPECT_TRUE(fs::exists(dir / "m_.jac1"));
    EXPECT_EQ(zyr::linear_analysis::JacobianFileCounter(), 0);  // the explicit writer's count is apart
    system->modelEvaluate = zyr::test::MatrixModel;
    zyr::test::MatrixOfModel() = {-1, 0, 0, 0, -2, 0, 0, 0, -3};
    WriteJacobianFile(system.get(), 3, kT, kY);
    EXPECT_TRUE(fs::exists(dir / "m_.jac0"));  // the explicit file keeps its own numbering
    EXPECT_EQ(zyr::linear_analysis::ImplicitJacobianFileCounter(), 2);

    // the run's end returns the count to 0
    ZyrcallAtEnd(0);
    EXPECT_EQ(zyr::linear_analysis::ImplicitJacobianFileCounter(), 0);
}

// The pencil with F0 less sqrt(y0 - 0.5): at the operating point y0 = 0.5 the central
// differences of y0 reach below the root's domain, so the A block holds a NaN.
int RootAtOperatingPoint(ZYRSystem* s, double t, double* y, double* yp, double* res, int* flag)
{
    const int rc = zyr::test::PencilResidual(s, t, y, yp, res, flag);
    res[0] -= std::sqrt(y[0] - kY[0]);
    return rc;
}

// A linearisation whose blocks are not finite fails as a reduction that fails: no file (a NaN
// cannot be a pivot, so the reduction's result would be meaningless), and the time reported.
TEST(ImplicitJacobianFile, NonFiniteBlocksLeaveNoFile)
{
    ImplicitSystem system(3, 4, RootAtOperatingPoint);
    const auto dir = system.UseDirectory();
    Specify(system.get(), Cases()[1]);
    ScopedCapture capture;
    WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
    EXPECT_EQ(capture.all(stderr), "Linearization at time 2.500000e+00 unsuccessful\n");
    EXPECT_FALSE(fs::exists(dir / "m_.jac0"));
    EXPECT_EQ(zyr::linear_analysis::ImplicitJacobianFileCounter(), 1);
}

// A file whose writes do not all reach it is reported and removed (a file that exists is
// complete): the name links to the full device, or files may not grow past 200 bytes, where
// 3 of the file's lines would reach the disk. The next file is written whole.
TEST(ImplicitJacobianFile, FileThatCannotBeWrittenIsReportedAndRemoved)
{
    ImplicitSystem system(3, 4, zyr::test::PencilResidual);
    const auto dir = system.UseDirectory();
    Specify(system.get(), Cases()[1]);
    std::error_code ec;
    fs::create_symlink("/dev/full", dir / "m_.jac0", ec);
    ASSERT_FALSE(ec) << ec.message();
    {
        ScopedCapture capture;
        WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
        EXPECT_EQ(capture.all(stderr), "\n\nUnable to write file " + (dir / "m_.jac0").string() +
                                           " for linear analysis results: No space left on device.\n\n");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "m_.jac0")));
    {
        const zyr::test::FileLimit limit(200, true);
        ASSERT_TRUE(limit.ok());
        ScopedCapture capture;
        WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
        EXPECT_NE(capture.all(stderr).find("Unable to write file " + (dir / "m_.jac1").string()), std::string::npos)
            << capture.all(stderr);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "m_.jac1")));
    WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
    EXPECT_EQ(Lines(dir / "m_.jac2").size(), Cases()[1].lines.size());
}

TEST(ImplicitJacobianFile, UnopenableFileUsesUpItsNumber)
{
    ImplicitSystem system(3, 4, zyr::test::PencilResidual);
    const auto dir = system.UseDirectory();
    Specify(system.get(), Cases()[1]);
    SetOutputDir(system.get(), (dir / "missing").c_str());
    BuildFileNames(system.get());
    zyr::test::Evals() = {};
    ScopedCapture capture;
    WriteImplicitJacobianFile(system.get(), 3, kT, kY, kYp);
    EXPECT_EQ(capture.all(stderr), "\n\nUnable to open file for linear analysis results.\n\n");
    EXPECT_EQ(zyr::test::Evals().count, 0);
    EXPECT_EQ(zyr::linear_analysis::ImplicitJacobianFileCounter(), 1);
}

// The twin hands out A*, B*, C*, D* and prints the index.
TEST(LinearizeImplicitSystem, HandsOutTheReducedBlocks)
{
    ImplicitSystem system(3, 4, zyr::test::PencilResidual);
    Specify(system.get(), Cases()[0]);
    SparseMatrix *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
    ScopedCapture capture;
    ASSERT_EQ(LinearizeImplicitSystem(system.get(), 3, kT, kY, kYp, &A, &B, &C, &D), 1);
    EXPECT_EQ(capture.all(stdout), "Index of nilpotency is 1\n");
    std::unique_ptr<SparseMatrix, void (*)(SparseMatrix*)> a(A, FreeSparseMatrix), b(B, FreeSparseMatrix),
        c(C, FreeSparseMatrix), d(D, FreeSparseMatrix);
    const double As[3][3] = {{-1, 0, 1}, {0, -2, 1}, {-1, -2, 2}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(GetMatrixElement(A, r, k), As[r][k], 1e-7);
    EXPECT_NEAR(GetMatrixElement(B, 2, 0), 1.0, 1e-7);
    EXPECT_NEAR(GetMatrixElement(C, 0, 1), -2.0, 1e-7);
    EXPECT_NEAR(GetMatrixElement(D, 0, 0), 1.0, 1e-7);
    EXPECT_EQ(islinperturbation(), 0);
}

// F = A y - E y' with two proportional rows of E on states 0 and 1 and F_i = -y_i - y_i' for the
// others, at y = (1, 2, 1, ...), y' = 0: (1) E rows (1, 3), (0.1, 0.3), A = [[-1, 1], [1, -3]], 2
// states (dense reduction); (2) E rows (0.7, 0.2), (2.1, 0.6), A = [[-2, 0.5], [1, -1]], 60 states
// (sparse reduction). By hand: the second row less 0.1 (case 2: 3) times the first is algebraic,
// 1.1 y0 = 3.1 y1 (7 y0 = 2.5 y1); once differentiated it gives index 1 and the block
// A* = [[-3.1, 3.1], [-1.1, 1.1]] / 6.4 (k [[-2, 0.5], [-2 (7 / 2.5), 0.5 (7 / 2.5)]], k = 2.5 / 3.15)
// on the constraint (the rest depends on the rows the elimination differentiates): trace -0.3125
// (-0.47619), determinant 0. The difference quotients of E left 5.6e-10 of the
// second row, which was taken as a pivot: index 0 and an A* of 2e10 reported as success. The
// linearization, and the reduction of the exact E, A by both eliminations, give index 1 and the
// block within 1e-6.
struct ProportionalRows {
    int n;
    double E[2][2];
    double A[2][2];
};
ProportionalRows g_rows;

int ProportionalRowsResidual(ZYRSystem*, double, double* y, double* yp, double* res, int*)
{
    for (int r = 0; r < 2; ++r)
        res[r] = g_rows.A[r][0] * y[0] + g_rows.A[r][1] * y[1] - g_rows.E[r][0] * yp[0] - g_rows.E[r][1] * yp[1];
    for (int i = 2; i < g_rows.n; ++i) res[i] = -y[i] - yp[i];
    return 0;
}

TEST(LinearizeImplicitSystem, ProportionalRowsOfAComputedEAreAlgebraic)
{
    struct Case {
        ProportionalRows rows;
        double block[2][2];
    };
    const double k = 2.5 / 3.15;
    const std::vector<Case> cases{
        {{2, {{1, 3}, {0.1, 0.3}}, {{-1, 1}, {1, -3}}}, {{-3.1 / 6.4, 3.1 / 6.4}, {-1.1 / 6.4, 1.1 / 6.4}}},
        {{60, {{0.7, 0.2}, {2.1, 0.6}}, {{-2, 0.5}, {1, -1}}}, {{-2 * k, 0.5 * k}, {-2 * k * 7 / 2.5, 0.5 * k * 7 / 2.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows.n << " states");
        g_rows = c.rows;
        const int n = c.rows.n;
        // The reduced block is fixed on the constraint (v = (3.1, 1.1), (2.5, 7)), with its trace
        // and determinant; elsewhere -1 on the diagonal.
        const double v[2] = {c.rows.n == 2 ? 3.1 : 2.5, c.rows.n == 2 ? 1.1 : 7.0};
        auto expectA = [&](const SparseMatrix* A) {
            auto at = [&](int r, int q) { return GetMatrixElement(A, r, q); };
            for (int r = 0; r < 2; ++r)
                EXPECT_NEAR(at(r, 0) * v[0] + at(r, 1) * v[1], c.block[r][0] * v[0] + c.block[r][1] * v[1], 1e-6)
                    << "row " << r << " on the constraint";
            EXPECT_NEAR(at(0, 0) + at(1, 1), c.block[0][0] + c.block[1][1], 1e-6) << "trace";
            EXPECT_NEAR(at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0), 0.0, 1e-6) << "determinant";
            for (int r = 0; r < n; ++r)
                for (int q = 0; q < n; ++q)
                    if (r >= 2 || q >= 2) {
                        EXPECT_NEAR(at(r, q), r == q ? -1.0 : 0.0, 1e-6) << r << ", " << q;
                    }
        };
        // the linearization: E and A computed
        {
            ImplicitSystem system(n, 1, ProportionalRowsResidual);
            auto& spec = Specification();
            spec.controls.clear();
            spec.observers.clear();
            spec.fixedStates.clear();
            spec.fixedCount = 0;
            spec.stateCount = n;
            std::vector<double> y(static_cast<size_t>(n), 1.0), yp(static_cast<size_t>(n), 0.0);
            y[1] = 2.0;
            SparseMatrix *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
            ScopedCapture capture;
            ASSERT_EQ(LinearizeImplicitSystem(system.get(), n, 0.0, y.data(), yp.data(), &A, &B, &C, &D), 1);
            std::unique_ptr<SparseMatrix, void (*)(SparseMatrix*)> a(A, FreeSparseMatrix), b(B, FreeSparseMatrix),
                cc(C, FreeSparseMatrix), d(D, FreeSparseMatrix);
            EXPECT_EQ(capture.all(stdout), "Index of nilpotency is 1\n");
            expectA(A);
        }
        // E and A given exactly, both eliminations
        for (const int sparse : {0, 1}) {
            SCOPED_TRACE(sparse ? "sparse" : "dense");
            std::unique_ptr<SparseMatrix, void (*)(SparseMatrix*)> E(GetSparseMatrixPtr(n, n, sparse),
                                                                      FreeSparseMatrix),
                A(GetSparseMatrixPtr(n, n, sparse), FreeSparseMatrix);
            for (int q = 0; q < n; ++q) {
                for (int r = 0; r < 2 && q < 2; ++r) {
                    SetMatrixElement(E.get(), r, q, c.rows.E[r][q]);
                    SetMatrixElement(A.get(), r, q, c.rows.A[r][q]);
                }
                if (q >= 2) {
                    SetMatrixElement(E.get(), q, q, 1.0);
                    SetMatrixElement(A.get(), q, q, -1.0);
                }
            }
            SparseMatrix *B1 = nullptr, *B2 = nullptr, *B3 = nullptr, *D1 = nullptr, *D2 = nullptr, *D3 = nullptr;
            int index = 0;
            auto* reduce = sparse ? DoSparseRowOps : DoFullPivoting;
            ASSERT_EQ(reduce(&index, E.get(), A.get(), nullptr, nullptr, &B1, &B2, &B3, &D1, &D2, &D3), 1);
            EXPECT_EQ(index, 1);
            expectA(A.get());
        }
    }
}

}  // namespace

// F = -y - E y' with the regular rows (1, 1) and (1, 1 + d) of E on states 0 and 1 and F_i = -y_i
// - y_i' for the others, at y = 1, y' = 0: index 0 and A* = -E^-1, whose block on states 0 and 1
// is [[-(1 + d), 1], [1, -1]] / d, for d down to 1e-6 (E computed to a few 1e-9 leaves A* within
// 1e-3 there), dense and sparse. A band of the dimension times sqrt(eps) took the second row as
// algebraic from 40 states on (d 3e-7), 200 (1e-6) and 1000 (1e-5): index 1 and A* 0 for -1e5.
double g_nearRowsGap = 0.0;
int g_nearRowsStates = 0;

int NearlyDependentRowsResidual(ZYRSystem*, double, double* y, double* yp, double* res, int*)
{
    res[0] = -y[0] - (yp[0] + yp[1]);
    res[1] = -y[1] - (yp[0] + (1.0 + g_nearRowsGap) * yp[1]);
    for (int i = 2; i < g_nearRowsStates; ++i) res[i] = -y[i] - yp[i];
    return 0;
}

TEST(LinearizeImplicitSystem, NearlyDependentRowsOfARegularComputedEStayRegular)
{
    struct Case {
        int n;
        double d;
    };
    for (const Case& c : std::vector<Case>{{2, 1e-5}, {40, 1e-6}, {200, 1e-6}, {1000, 1e-5}}) {
        SCOPED_TRACE(testing::Message() << c.n << " states, d " << c.d);
        g_nearRowsGap = c.d;
        g_nearRowsStates = c.n;
        ImplicitSystem system(c.n, 1, NearlyDependentRowsResidual);
        auto& spec = Specification();
        spec.controls.clear();
        spec.observers.clear();
        spec.fixedStates.clear();
        spec.fixedCount = 0;
        spec.stateCount = c.n;
        std::vector<double> y(static_cast<size_t>(c.n), 1.0), yp(static_cast<size_t>(c.n), 0.0);
        SparseMatrix *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
        ScopedCapture capture;
        ASSERT_EQ(LinearizeImplicitSystem(system.get(), c.n, 0.0, y.data(), yp.data(), &A, &B, &C, &D), 1);
        std::unique_ptr<SparseMatrix, void (*)(SparseMatrix*)> a(A, FreeSparseMatrix), b(B, FreeSparseMatrix),
            cc(C, FreeSparseMatrix), d(D, FreeSparseMatrix);
        EXPECT_EQ(capture.all(stdout), "Index of nilpotency is 0\n");
        const double block[2][2] = {{-(1.0 + c.d) / c.d, 1.0 / c.d}, {1.0 / c.d, -1.0 / c.d}};
        for (int r = 0; r < 2; ++r)
            for (int q = 0; q < 2; ++q)
                EXPECT_NEAR(GetMatrixElement(A, r, q), block[r][q], 1e-3 * std::fabs(block[r][q])) << r << ", " << q;
        if (c.n > 2) {
            EXPECT_NEAR(GetMatrixElement(A, c.n - 1, c.n - 1), -1.0, 1e-6);
        }
    }
}
