#include <gtest/gtest.h>

#include <fstream>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;
using zyr::test::TempDir;
using zyr::test::WarningLines;

std::string Write(const TempDir& dir, const std::string& name, const std::string& text)
{
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
}

// One output: interpolation, linear mode, discontinuity, boundary, cubic mode, column, output
// value, input action, stairs mode, method.
Slices Table(const std::string& file, int interpolation, int column, int outputValue, int action = 1)
{
    Slices s(2, 10, 1, 0, 1);
    s.intPar = {interpolation, 1, 1, 1, 1, column, outputValue, action, 1, 1};
    s.texts[0] = file;
    return s;
}

struct TableRun {
    SubmodelHarness h;
    Slices s;
    int N = 1;
    double u = 0.0;
    explicit TableRun(Slices slices) : s(std::move(slices)) {}
    bool init()
    {
        return h.init([&] { sigfxa01in_(&h.instance, &N, s.rp(), s.ip(), s.tp(), s.is()); });
    }
    int eval(double x)
    {
        return h.eval(0, "SIGFXA01", [&](int*) { sigfxa01_(&h.instance, &N, &u, &x, s.rp(), s.ip(), s.tp(), s.is()); });
    }
};

TEST(Sigfxa01, OneDimensionalTableValueAndSlope)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "curve.data", "# Table format: 1D\n0 0\n1 10\n2 40\n");
    const struct {
        int interpolation, outputValue;
        double x, u;
    } cases[] = {{1, 1, 1.5, 25.0}, {1, 2, 1.5, 30.0}, {3, 1, 1.5, 10.0}, {1, 1, 0.25, 2.5}};
    for (const auto& c : cases) {
        TableRun r(Table(file, c.interpolation, 2, c.outputValue));
        ASSERT_TRUE(r.init());
        EXPECT_EQ(r.eval(c.x), 0);
        EXPECT_DOUBLE_EQ(r.u, c.u) << c.interpolation << " " << c.outputValue;
        EXPECT_EQ(r.h.errors(), "");
    }
}

// A clamped cubic spline reproduces a cubic: x^3 on 0..4 with the end slopes 0 and 48 given as
// the boundary values (boundary condition 2).
TEST(Sigfxa01, CubicSplineWithGivenEndSlopes)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "cube.data", "# Table format: 1D\n0 0\n1 1\n2 8\n3 27\n4 64\n");
    const struct {
        int outputValue;
        double u;
    } cases[] = {{1, 2.5 * 2.5 * 2.5}, {2, 3.0 * 2.5 * 2.5}, {3, 6.0 * 2.5}};
    for (const auto& c : cases) {
        Slices s = Table(file, 2, 2, c.outputValue);
        s.realPar = {0.0, 48.0};
        s.intPar[3] = 2;
        TableRun r(s);
        ASSERT_TRUE(r.init());
        r.eval(2.5);
        EXPECT_NEAR(r.u, c.u, 1e-12) << c.outputValue;
    }
}

TEST(Sigfxa01, ColumnBeyondAOneDimensionalTableWarnsAndUsesTheValues)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "curve.data", "# Table format: 1D\n0 0\n1 10\n2 40\n");
    TableRun r(Table(file, 1, 3, 1));
    ASSERT_TRUE(r.init());
    EXPECT_EQ(r.h.errors(), "\nTrying to use column 3 for u whereas the file\n'" + file +
                                "' has only 2 columns.\nPlease check parameter 'column to use for u 1'." +
                                WarningLines("SIGFXA01", 1));
    r.eval(1.5);
    EXPECT_DOUBLE_EQ(r.u, 25.0);
}

TEST(Sigfxa01, XyTableColumns)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "xy.data", "# Table format: XY\n0;1;5\n1;2;6\n2;3;9\n");
    {
        TableRun r(Table(file, 1, 3, 1));
        ASSERT_TRUE(r.init());
        r.eval(1.5);
        EXPECT_DOUBLE_EQ(r.u, 7.5);
    }
    {
        TableRun r(Table(file, 1, 4, 1));
        EXPECT_FALSE(r.init());
        EXPECT_EQ(r.h.errors(), "\nTrying to use column 4 for u whereas the file\n'" + file +
                                    "' has only 3 columns.\nPlease check parameter 'column to use for u 1'." +
                                    FatalLines("SIGFXA01", 1));
    }
    {
        // a column below 1 is refused before it can index the table
        TableRun r(Table(file, 1, 0, 1));
        EXPECT_FALSE(r.init());
        EXPECT_EQ(r.h.errors(), "\ncolumn to use for u 1 must be in range [1..1000].\n" + FatalLines("SIGFXA01", 1));
    }
}

TEST(Sigfxa01, InputOutOfRangeByAction)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "curve.data", "# Table format: 1D\n0 0\n1 10\n2 40\n");
    const std::string line = "\nInput data (3) is out of bounds in SIGFXA01 instance 1 (t=0).\n";
    {
        TableRun r(Table(file, 1, 2, 1, 2));
        ASSERT_TRUE(r.init());
        // The message comes at each free evaluation where the input has just left the table.
        EXPECT_EQ(r.eval(3.0), 0);
        EXPECT_DOUBLE_EQ(r.u, 70.0);  // linear extrapolation, out-of-range mode 1
        EXPECT_EQ(r.eval(3.0), 0);
        EXPECT_EQ(r.eval(1.0), 0);
        EXPECT_EQ(r.eval(3.0), 0);
        EXPECT_EQ(r.h.errors(), line + line);
    }
    for (int action : {3, 4}) {
        TableRun r(Table(file, 1, 2, 1, action));
        ASSERT_TRUE(r.init());
        EXPECT_EQ(r.eval(3.0), -1);
        EXPECT_EQ(r.h.exitStatus, action == 3 ? 1 : 0);
        EXPECT_EQ(r.h.errors(), line + "Terminating the program.\n");
    }
    {
        TableRun r(Table(file, 1, 2, 1, 1));
        ASSERT_TRUE(r.init());
        EXPECT_EQ(r.eval(3.0), 0);
        EXPECT_EQ(r.h.errors(), "");
    }
}

// A cyclic table folds every input into its period: no input is out of its range, so no action
// (warning, stop, end) is taken past its last or before its first abscissa, for linear, stairs and
// cubic interpolation, and the value is the folded input's (a cyclic input past the last abscissa
// stopped the run with "out of bounds" under action 3).
TEST(Sigfxa01, CyclicTableHasNoInputOutOfRange)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "cycle.data", "# Table format: 1D\n0 0\n5 1500\n8 600\n10 0\n");
    const struct {
        int interpolation;  // 1 linear (mode 3 cyclic), 3 stairs (mode 2 cyclic), 2 cubic (boundary 3 periodic)
        double x, folded, u;  // u: the table's value at the folded input, by hand (NaN: not by hand)
    } cases[] = {{1, 10.5, 0.5, 150.0},     {1, 300.5, 0.5, 150.0},  {1, -4.5, 5.5, 1350.0}, {1, 10.0, 0.0, 0.0},
                 {3, 10.5, 0.5, 0.0},       {3, 17.0, 7.0, 1500.0},  {3, -1.0, 9.0, 600.0},  {2, 10.5, 0.5, std::nan("")},
                 {2, 1e6 + 6.0, 6.0, std::nan("")}, {2, -3.0, 7.0, std::nan("")}};
    for (const auto& c : cases)
        for (int action : {2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "interpolation " << c.interpolation << " x " << c.x << " action "
                                            << action);
            Slices s = Table(file, c.interpolation, 2, 1, action);
            s.intPar[1] = 3;  // linear out-of-range mode: cyclic
            s.intPar[3] = 3;  // boundary conditions: periodic
            s.intPar[8] = 2;  // stairs out-of-range mode: cyclic
            s.realPar = {0.0, 0.0};
            TableRun r(s);
            ASSERT_TRUE(r.init());
            EXPECT_EQ(r.eval(c.folded), 0);
            const double inside = r.u;
            if (!std::isnan(c.u)) {
                EXPECT_NEAR(inside, c.u, 1e-9);
            }
            EXPECT_EQ(r.eval(c.x), 0);
            EXPECT_NEAR(r.u, inside, 1e-9 * 1500.0);
            EXPECT_FALSE(r.h.exitStatus.has_value());
            EXPECT_EQ(r.h.errors(), "");
        }
}

TEST(Sigfxa01, FailedInterpolationStopsTheRun)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "curve.data", "# Table format: 1D\n0 0\n1 10\n2 40\n");
    TableRun r(Table(file, 1, 2, 1));
    ASSERT_TRUE(r.init());
    r.s.intStore[0] = 12345;
    EXPECT_EQ(r.eval(0.5), -1);
    EXPECT_EQ(r.h.exitStatus, 1);
    EXPECT_EQ(r.h.errors(), "\n\nCall to spleval with invalid index 12345\nPlease check column 2 of table '" + file +
                                "'.\n" + FatalLines("SIGFXA01", 1));
}

// A negative number of outputs N: the N + 9 integer parameters are read at their usual places
// (the options after the columns from N + 5 on); -1 is accepted with no output, below -1 the size
// message comes after the warnings and the other range checks.
TEST(Sigfxa01, NegativeNumberOfOutputs)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "curve.data", "# Table format: 1D\n0 0\n1 10\n2 40\n");
    const std::string size = "Size of integer store array must be positive.\n";
    const struct {
        int N;
        std::vector<int> intPar;
        bool accepted;
        std::string errors;
    } cases[] = {
        {-1, {1, 1, 1, 1, 1, 1, 1, 1}, true, ""},
        // output value (at N + 6 = 3 from one) 3 with linear interpolation; linear mode 4
        {-2,
         {1, 4, 1, 3, 1, 1, 1},
         false,
         "\nSecond derivative is always zero with linear interpolation.\n"
         "\nlinear data out of range mode must be in range [1..3].\n" +
             size + FatalLines("SIGFXA01", 1)},
        {-4, {1, 1, 1, 1, 1}, false, size + FatalLines("SIGFXA01", 1)},
        // fewer integer parameters than the five options before the columns
        {-5, {1, 1, 1, 1}, false, size + FatalLines("SIGFXA01", 1)},
    };
    for (const auto& c : cases) {
        Slices s(2, 0, 1, 0, 0);
        s.intPar = c.intPar;
        s.texts[0] = file;
        TableRun r(s);
        r.N = c.N;
        EXPECT_EQ(r.init(), c.accepted) << c.N;
        EXPECT_EQ(r.h.errors(), c.errors) << c.N;
        if (c.accepted) {
            EXPECT_EQ(r.eval(1.5), 0);  // nothing to evaluate
        }
    }
}

TEST(Sigfxa01, InitialiserWarningsAndRanges)
{
    TempDir dir("sigfxa");
    const std::string file = Write(dir, "curve.data", "# Table format: 1D\n0 0\n1 10\n2 40\n");
    {
        TableRun r(Table(file, 1, 2, 3));
        ASSERT_TRUE(r.init());
        EXPECT_EQ(r.h.errors(),
                  "\nSecond derivative is always zero with linear interpolation.\n" + WarningLines("SIGFXA01", 1));
    }
    {
        TableRun r(Table(file, 3, 2, 2));
        ASSERT_TRUE(r.init());
        EXPECT_EQ(r.h.errors(),
                  "\nDerivatives are always zero with stairs interpolation.\n" + WarningLines("SIGFXA01", 1));
    }
    {
        Slices s = Table(file, 4, 2, 4, 5);
        s.intPar[1] = 4;
        s.intPar[2] = 3;
        s.intPar[9] = 5;
        TableRun r(s);
        EXPECT_FALSE(r.init());
        EXPECT_EQ(r.h.errors(),
                  "\ninterpolation type must be in range [1..3].\n"
                  "\nlinear data out of range mode must be in range [1..3].\n"
                  "\ndiscontinuity handling must be in range [1..2].\n"
                  "\noutput value must be in range [1..3].\n"
                  "\nout of range input action must be in range [1..4].\n"
                  "\ninitialization method must be in range [1..4].\n" +
                      FatalLines("SIGFXA01", 1));
    }
    {
        TableRun r(Table(dir.file("missing.data"), 1, 2, 1));
        EXPECT_FALSE(r.init());
        EXPECT_EQ(r.h.exitStatus, 1);
    }
}

}  // namespace
