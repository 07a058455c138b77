// Numbered Jacobian files: layout (checked through the table services' Jacobian reader and line
// by line), numbering over a run and with a run suffix, a file that cannot be opened, and the
// blocks left out for zero dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linear_analysis/jacobian_file.h"
#include "linear_analysis/la_listed_times.h"
#include "numerics/tables/rsm_files.h"
#include "core/run_flags.h"
#include "tests/linear_analysis/support/la_test_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/file_limit.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;
using zyr::test::LaSystem;
using zyr::test::ReadFileText;
using zyr::test::ScopedCapture;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The linear test model with its fixed input, in a run directory, specified by an .la file.
class LaJacobianFiles : public ::testing::Test {
protected:
    LaJacobianFiles() : system_(3, 4, zyr::test::LinearModel)
    {
        const int fixedList[1] = {0};
        SetGlobalSystemFixed(system_.get(), 1, fixedList);
        system_->WorkingArea[0] = 0.7;
    }
    void Specify(const std::string& text, const char* suffix = nullptr)
    {
        dir_ = system_.UseDirectory(suffix);
        WriteText(dir_ / "m_.la", text);
        ReadLAFile((dir_ / "m_.la").c_str(), 3, 4, 0.0);
    }
    LaSystem system_;
    fs::path dir_;
    double y_[3] = {0.3, -1.2, 2.5};
};

TEST(LaJacobianFile, MatrixRowsOneLineEach)
{
    for (int sparse : {0, 1}) {
        SparseMatrix* m = GetSparseMatrixPtr(2, 2, sparse);
        SetMatrixElement(m, 0, 0, 1.0);
        SetMatrixElement(m, 0, 1, 2.0);
        SetMatrixElement(m, 1, 0, 3.0);
        SetMatrixElement(m, 1, 1, 4.0);
        FILE* f = tmpfile();
        WriteMatrix(f, m);
        rewind(f);
        char text[256] = {};
        const size_t got = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        FreeSparseMatrix(m);
        EXPECT_EQ(std::string(text, got),
                  "     1.00000000000000e+00      2.00000000000000e+00\n"
                  "     3.00000000000000e+00      4.00000000000000e+00\n");
    }
}

TEST_F(LaJacobianFiles, FullFileReadBackByTheJacobianReader)
{
    Specify("1\n0.5\n0 fixed states\n2\n0 1\n2\n2 3\n");
    ASSERT_EQ(LAIsActive(), 1);
    const double before[3] = {y_[0], y_[1], y_[2]};
    WriteJacobianFile(system_.get(), 3, 0.5, y_);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(y_[i], before[i]);
    EXPECT_EQ(islinperturbation(), 0);

    const std::string text = ReadFileText(dir_ / "m_.jac0");
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 1u + 3 + 3 + 2 + 2 + 3);
    EXPECT_EQ(lines[0], "3 2 2      5.00000000000000e-01");
    for (const auto& l : lines) EXPECT_NE(l.back(), ' ');
    EXPECT_EQ(lines[11], "     3.00000000000000e-01");  // the free states close the file
    EXPECT_EQ(text.back(), '\n');

    int n = 0, m = 0, p = 0;
    double *a, *b, *c, *d, *states;
    ASSERT_EQ(zyrreadjac((dir_ / "m_.jac0").c_str(), &n, &m, &p, &a, &b, &c, &d, &states), 1);
    ASSERT_EQ(n, 3);
    ASSERT_EQ(m, 2);
    ASSERT_EQ(p, 2);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[r * 3 + k], zyr::test::kLinearA[r][k], 1e-8);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(b[r * 2 + k], zyr::test::kLinearB[r][k], 1e-8);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[r * 3 + k], zyr::test::kLinearC[r][k], 1e-8);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(d[r * 2 + k], zyr::test::kLinearD[r][k], 1e-8);
    ASSERT_NE(states, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(states[i], y_[i]);
    for (double* q : {a, b, c, d, states}) free(q);
}

TEST_F(LaJacobianFiles, NumberingRestartsWithEachRunAndCarriesTheSuffix)
{
    Specify("2\n0\n1\n0 fixed states\n0\n0\n", "case2");
    WriteJacobianFile(system_.get(), 3, 0.0, y_);
    WriteJacobianFile(system_.get(), 3, 1.0, y_);
    EXPECT_TRUE(fs::exists(dir_ / "m_.jac0.case2"));
    EXPECT_TRUE(fs::exists(dir_ / "m_.jac1.case2"));
    EXPECT_EQ(zyr::linear_analysis::JacobianFileCounter(), 2);
    // header and A and the states only: no controls, no observers
    const auto lines = Lines(ReadFileText(dir_ / "m_.jac1.case2"));
    ASSERT_EQ(lines.size(), 1u + 3 + 3);
    EXPECT_EQ(lines[0], "3 0 0      1.00000000000000e+00");
    ZyrcallAtEnd(0);  // end of the run
    EXPECT_EQ(zyr::linear_analysis::JacobianFileCounter(), 0);
    WriteJacobianFile(system_.get(), 3, 2.0, y_);
    EXPECT_EQ(Lines(ReadFileText(dir_ / "m_.jac0.case2"))[0], "3 0 0      2.00000000000000e+00");
}

TEST_F(LaJacobianFiles, FileThatCannotBeOpenedUsesUpItsNumber)
{
    Specify("1\n0\n0 fixed states\n1\n0\n1\n2\n");
    fs::create_directories(dir_ / "m_.jac0");  // a directory where the file should be
    ScopedCapture capture;
    WriteJacobianFile(system_.get(), 3, 0.0, y_);
    EXPECT_EQ(capture.all(stderr), "\n\nUnable to open file for linear analysis results.\n\n");
    WriteJacobianFile(system_.get(), 3, 0.0, y_);
    EXPECT_TRUE(fs::exists(dir_ / "m_.jac1"));
    EXPECT_EQ(Lines(ReadFileText(dir_ / "m_.jac1")).size(), 1u + 3 + 3 + 1 + 1 + 3);
}

// A file whose writes do not all reach it is reported and removed, so that a Jacobian file that
// exists is complete: the name links to the full device (every write fails; the link goes), or
// files may not grow past 200 bytes (the first lines reach the disk). The next file is written
// whole under its own number.
TEST_F(LaJacobianFiles, FileThatCannotBeWrittenIsReportedAndRemoved)
{
    Specify("1\n0\n0 fixed states\n1\n0\n1\n2\n");
    std::error_code ec;
    fs::create_symlink("/dev/full", dir_ / "m_.jac0", ec);
    ASSERT_FALSE(ec) << ec.message();
    {
        ScopedCapture capture;
        WriteJacobianFile(system_.get(), 3, 0.0, y_);
        EXPECT_EQ(capture.all(stderr), "\n\nUnable to write file " + (dir_ / "m_.jac0").string() +
                                           " for linear analysis results: No space left on device.\n\n");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "m_.jac0")));
    {
        const zyr::test::FileLimit limit(200, true);
        ASSERT_TRUE(limit.ok());
        ScopedCapture capture;
        WriteJacobianFile(system_.get(), 3, 0.0, y_);
        EXPECT_NE(capture.all(stderr).find("Unable to write file " + (dir_ / "m_.jac1").string()), std::string::npos)
            << capture.all(stderr);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "m_.jac1")));
    WriteJacobianFile(system_.get(), 3, 0.0, y_);
    EXPECT_EQ(Lines(ReadFileText(dir_ / "m_.jac2")).size(), 1u + 3 + 3 + 1 + 1 + 3);
}

// The .la file of the report, 1/0/0 fixed states 0/2/0 1/2/0 1: the observers are the two
// controls u (fixed) and v = 2 x0 + u, so D = [[1, 0], [1, 1]] (du/du read 0.5), with u at 0.7
// and at 0.
TEST_F(LaJacobianFiles, ObservedControlsGiveTheirOwnDerivatives)
{
    for (double u : {0.7, 0.0}) {
        SCOPED_TRACE(u);
        system_->WorkingArea[0] = u;
        Specify("1\n0\n0 fixed states\n2\n0 1\n2\n0 1\n");
        ASSERT_EQ(LAIsActive(), 1);
        WriteJacobianFile(system_.get(), 3, 0.0, y_);
        int n = 0, m = 0, p = 0;
        double *a, *b, *c, *d, *states;
        fs::path file;  // the run's only Jacobian file (the numbering goes on over the loop)
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().rfind("m_.jac", 0) == 0) file = entry.path();
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(zyrreadjac(file.c_str(), &n, &m, &p, &a, &b, &c, &d, &states), 1);
        ASSERT_EQ(m, 2);
        ASSERT_EQ(p, 2);
        const double expected[4] = {1, 0, 1, 1};  // row-major
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(d[k], expected[k], 1e-8) << k;
        EXPECT_EQ(system_->WorkingArea[0], u);
        for (double* q : {a, b, c, d, states}) free(q);
    }
}

TEST_F(LaJacobianFiles, AllStatesFixedLeavesHeaderAndD)
{
    Specify("1\n0\n3 fixed states\n0 1 2\n2\n0 1\n2\n2 3\n");
    ASSERT_EQ(LAIsActive(), 1);
    WriteJacobianFile(system_.get(), 3, 0.0, y_);
    const auto lines = Lines(ReadFileText(dir_ / "m_.jac0"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0 2 2      0.00000000000000e+00");
    double d[4];
    ASSERT_EQ(sscanf(lines[1].c_str(), "%lf %lf", &d[0], &d[1]), 2);
    ASSERT_EQ(sscanf(lines[2].c_str(), "%lf %lf", &d[2], &d[3]), 2);
    EXPECT_NEAR(d[0], 4, 1e-8);
    EXPECT_NEAR(d[1], 0, 1e-8);
    EXPECT_NEAR(d[2], 1, 1e-8);
    EXPECT_NEAR(d[3], 1, 1e-8);
}

TEST_F(LaJacobianFiles, NoControlsLeavesOutBAndD)
{
    Specify("1\n0\n1 fixed states\n1\n0\n1\n3\n");
    WriteJacobianFile(system_.get(), 3, 0.0, y_);
    const auto lines = Lines(ReadFileText(dir_ / "m_.jac0"));
    ASSERT_EQ(lines.size(), 1u + 2 + 1 + 2);  // header, A (2 x 2), C (1 x 2), two free states
    EXPECT_EQ(lines[0], "2 0 1      0.00000000000000e+00");
    double c0, c1;
    ASSERT_EQ(sscanf(lines[3].c_str(), "%lf %lf", &c0, &c1), 2);
    EXPECT_NEAR(c0, 2, 1e-8);  // z2 = v = 2 x0 + u over the free states 0 and 2
    EXPECT_NEAR(c1, 0, 1e-8);
    EXPECT_EQ(lines[4], "     3.00000000000000e-01");
    EXPECT_EQ(lines[5], "     2.50000000000000e+00");
}

// A fixed state listed twice is one fixed state: the blocks and the header count the free
// states themselves.
TEST_F(LaJacobianFiles, RepeatedFixedIndexCountsOnce)
{
    Specify("1\n0\n2 fixed states\n1 1\n0\n0\n");
    ASSERT_EQ(LAIsActive(), 1);
    WriteJacobianFile(system_.get(), 3, 0.0, y_);
    const auto lines = Lines(ReadFileText(dir_ / "m_.jac0"));
    ASSERT_EQ(lines.size(), 1u + 2 + 2);
    EXPECT_EQ(lines[0], "2 0 0      0.00000000000000e+00");
}

// Above 50 free states the blocks are sparse; the file looks the same.
TEST(LaJacobianFile, SparseBlocksOfALargeSystem)
{
    const int n = 52;
    std::vector<double> m(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) m[static_cast<size_t>(i * n + i)] = -(i + 1.0);
    zyr::test::MatrixOfModel() = m;
    LaSystem system(n, 1, zyr::test::MatrixModel);
    const auto& dir = system.UseDirectory();
    std::vector<double> y(n, 1.0);
    WriteJacobianFile(system.get(), n, 0.0, y.data());
    const auto lines = Lines(ReadFileText(dir / "m_.jac0"));
    ASSERT_EQ(lines.size(), 1u + n + n);
    EXPECT_EQ(lines[0], "52 0 0      0.00000000000000e+00");
    for (int r = 0; r < n; ++r) {
        std::stringstream row(lines[static_cast<size_t>(1 + r)]);
        std::vector<double> values;
        for (double v; row >> v;) values.push_back(v);
        ASSERT_EQ(values.size(), static_cast<size_t>(n));
        for (int c = 0; c < n; ++c)
            EXPECT_NEAR(values[static_cast<size_t>(c)], r == c ? -(r + 1.0) : 0.0, 1e-8 * (r + 2.0));
    }
}

// x' = -x - sqrt(s u) with a fixed control u (variable 1) and the observer z = sqrt(s x)
// (variable 0), s = +-1, the state or the control at s 1e-9: the file held NaN for B or C. Every
// block read back is finite and of the closed form's sign: A = -1, B = -s / (2 sqrt|u|),
// C = s / (2 sqrt|x|), D = 0.
double g_fileRootSign = 1.0;
int FileRootModel(ZYRSystem* s, double, double* y, double* ydot, void*, int* flag)
{
    zyr::test::Record(y, flag);
    s->WorkingArea[0] = std::sqrt(g_fileRootSign * y[0]);
    ydot[0] = -y[0] - std::sqrt(g_fileRootSign * s->WorkingArea[1]);
    return 0;
}

TEST(LaJacobianFile, BlocksAtAnArgumentNearZeroAreFinite)
{
    for (const double sign : {1.0, -1.0})
        for (const bool stateNearZero : {true, false}) {
            SCOPED_TRACE(testing::Message() << "s " << sign << (stateNearZero ? " state" : " control"));
            g_fileRootSign = sign;
            LaSystem system(1, 2, FileRootModel);
            const int fixedList[1] = {1};
            SetGlobalSystemFixed(system.get(), 1, fixedList);
            const double x = sign * (stateNearZero ? 1e-9 : 1.0), u = sign * (stateNearZero ? 1.0 : 1e-9);
            system->WorkingArea[1] = u;
            const auto& dir = system.UseDirectory();
            WriteText(dir / "m_.la", "1\n0\n0 fixed states\n1\n1\n1\n0\n");
            ReadLAFile((dir / "m_.la").c_str(), 1, 2, 0.0);
            double y[1] = {x};
            WriteJacobianFile(system.get(), 1, 0.0, y);
            int n = 0, m = 0, p = 0;
            double *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *states = nullptr;
            ASSERT_EQ(zyrreadjac((dir / "m_.jac0").c_str(), &n, &m, &p, &a, &b, &c, &d, &states), 1);
            ASSERT_EQ(n, 1);
            ASSERT_EQ(m, 1);
            ASSERT_EQ(p, 1);
            EXPECT_NEAR(a[0], -1.0, 1e-6);
            EXPECT_TRUE(std::isfinite(b[0])) << b[0];
            EXPECT_TRUE(std::isfinite(c[0])) << c[0];
            EXPECT_LT(b[0] * sign, 0.0) << b[0];
            EXPECT_GT(c[0] * sign, 0.0) << c[0];
            EXPECT_EQ(d[0], 0.0);
            for (double* q : {a, b, c, d, states}) free(q);
        }
    g_fileRootSign = 1.0;
}

// The same model with the state or the control at 0 itself, where the root has no side to take
// (dz/dx and dx'/du are infinite): the block is refused and the file ends before it, which the
// run is told with the time (a file short of its blocks came without a word). The blocks before
// the refused one are written and read as they are (A = -1; B = -1/2 at u = 1).
TEST(LaJacobianFile, ARefusedBlockIsReported)
{
    struct Case {
        double x, u;
        int lines;  // the header and the blocks before the refused one
    };
    for (const Case k : {Case{0.0, 1.0, 3}, Case{1.0, 0.0, 2}, Case{-0.0, 1.0, 3}}) {
        SCOPED_TRACE(testing::Message() << "x " << k.x << " u " << k.u);
        g_fileRootSign = 1.0;
        LaSystem system(1, 2, FileRootModel);
        const int fixedList[1] = {1};
        SetGlobalSystemFixed(system.get(), 1, fixedList);
        system->WorkingArea[1] = k.u;
        const auto& dir = system.UseDirectory();
        WriteText(dir / "m_.la", "1\n0\n0 fixed states\n1\n1\n1\n0\n");
        ReadLAFile((dir / "m_.la").c_str(), 1, 2, 0.0);
        double y[1] = {k.x};
        ScopedCapture capture;
        WriteJacobianFile(system.get(), 1, 2.5, y);
        EXPECT_NE(capture.all(stderr).find("Linearization at time 2.500000e+00 unsuccessful\n"), std::string::npos)
            << capture.all(stderr);
        const std::vector<std::string> lines = Lines(ReadFileText(dir / "m_.jac0"));
        ASSERT_EQ(lines.size(), static_cast<size_t>(k.lines));
        EXPECT_NEAR(std::strtod(lines[1].c_str(), nullptr), -1.0, 1e-6);
        if (k.lines == 3) {
            EXPECT_NEAR(std::strtod(lines[2].c_str(), nullptr), -0.5, 1e-6);
        }
    }
}

TEST_F(LaJacobianFiles, InMemoryTwinHandsOverTheBlocks)
{
    Specify("1\n0\n0 fixed states\n1\n1\n0\n");
    SparseMatrix *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
    ASSERT_EQ(LinearizeExplicitSystem(system_.get(), 3, 0.0, y_, &A, &B, &C, &D), 1);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(C, nullptr);
    EXPECT_EQ(D, nullptr);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(GetMatrixElement(B, r, 0), zyr::test::kLinearB[r][1], 1e-8);
    EXPECT_NEAR(GetMatrixElement(A, 2, 0), -1.5, 1e-8);
    EXPECT_EQ(islinperturbation(), 0);
    FreeSparseMatrix(A);
    FreeSparseMatrix(B);
}

}  // namespace
