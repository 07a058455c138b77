#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/interpolation/nd_spline.h"
#include "numerics/strfun/string_functions.h"
#include "numerics/units/units.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// A list of C strings that the routines can take as char**.
class Words {
public:
    Words(std::initializer_list<const char*> words)
    {
        for (const char* w : words) storage_.emplace_back(w ? w : "");
        for (size_t i = 0; i < storage_.size(); ++i)
            pointers_.push_back(words.begin()[i] ? storage_[i].data() : nullptr);
    }
    char** get() { return pointers_.empty() ? nullptr : pointers_.data(); }
    int count() const { return static_cast<int>(pointers_.size()); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

class StrfunTest : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& text)
    {
        const std::string path = dir_.file(name);
        std::ofstream(path) << text;
        return path;
    }

    // A 2-D table file of f over the axes, first axis fastest, with optional axis tokens.
    std::string Table2d(const std::string& name, const std::vector<double>& xs, const std::vector<double>& ys,
                        double (*f)(double, double), const char* token1, const char* token2)
    {
        std::ostringstream out;
        out.precision(17);
        out << "# Table format: 2D\n";
        if (token1) out << "# axis1_token = " << token1 << "\n# axis2_token = " << token2 << "\n";
        out << xs.size() << " " << ys.size() << "\n";
        for (double x : xs) out << x << " ";
        out << "\n";
        for (double y : ys) out << y << " ";
        out << "\n";
        for (double y : ys) {
            for (double x : xs) out << f(x, y) << " ";
            out << "\n";
        }
        return File(name, out.str());
    }

    int Make(std::string text, Words& tokens, int arguments, int interpolation = 2, int discontinuity = 0,
             char** units = nullptr)
    {
        std::vector<int> codes(16, 1), modes(16, 2);
        std::vector<double> values(16, 0.0);
        int count = tokens.count();
        return strinitu(text.data(), &arguments, tokens.get(), &count, &interpolation, codes.data(), modes.data(),
                        values.data(), &discontinuity, units);
    }

    zyr::test::TempDir dir_{"zyr_strfun"};  // removed after the system
    CurrentSystem system_;
    int one_ = 1;
};

double Smooth(double x, double y) { return std::sin(x) * y + x * x; }
double Skewed(double x, double y) { return 10.0 * x + y; }

std::vector<double> Grid(double a, double b, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(a + (b - a) * i / (n - 1));
    return v;
}

TEST_F(StrfunTest, ExpressionsAreObjectsOfTheirTokens)
{
    Words xy{"x", "y"};
    int h = Make("2*x+y", xy, 2);
    ASSERT_GE(h, 0);
    EXPECT_EQ(zyrstrtype(&h), STRFUN_EXPRESSION);
    EXPECT_EQ(GetExpressStructure(h)->arguments, 2);
    double args[2] = {1.0, 3.0}, v = 0.0;
    EXPECT_EQ(streval(&h, args, &v), 1);
    EXPECT_EQ(v, 5.0);
    int k = 1;
    EXPECT_EQ(strevald(&h, &k, args, &v), 1);
    EXPECT_EQ(v, 2.0);
    int pair[2] = {1, 2};
    EXPECT_EQ(strevald2(&h, pair, args, &v), 1);
    EXPECT_EQ(v, 0.0);
    double x = 2.0, y = -1.0, out = 0.0;
    EXPECT_EQ(strevalv(&h, &x, &y, &out), 1);
    EXPECT_EQ(out, 3.0);
    k = 2;
    EXPECT_EQ(strevalvd(&h, &k, &x, &y, &out), 1);
    EXPECT_EQ(out, 1.0);
    EXPECT_EQ(strclassify(const_cast<char*>("x*y"), xy.get(), &k), 0);
}

TEST_F(StrfunTest, TableAndExpressionOfTheSameFunctionAgree)
{
    const auto xs = Grid(0.0, 2.0, 41), ys = Grid(-1.0, 1.0, 21);
    const std::string path = Table2d("smooth.data", xs, ys, Smooth, "x", "y");
    Words xy{"x", "y"};
    const int expression = Make("sin(x)*y+x^2", xy, 2);
    const int linear = Make(path, xy, -1, 2);
    const int cubic = Make(path, xy, 2, 3);
    ASSERT_GE(expression, 0);
    ASSERT_GE(linear, 0);
    ASSERT_GE(cubic, 0);
    EXPECT_EQ(GetExpressStructure(linear)->kind, STRFUN_TABLE);
    EXPECT_EQ(GetExpressStructure(linear)->tableKind, 1);
    // bilinear error <= (hx^2 max|f_xx| + hy^2 max|f_yy|) / 8 with hx = 0.05, |f_xx| <= 3
    const double linearBound = 0.05 * 0.05 * 3.0 / 8.0 + 1e-12;
    for (double x : {0.013, 0.51, 1.234, 1.99})
        for (double y : {-0.97, -0.2, 0.33, 0.999}) {
            double args[2] = {x, y}, e = 0, l = 0, c = 0;
            int ee = expression, ll = linear, cc = cubic;
            ASSERT_EQ(streval(&ee, args, &e), 1);
            ASSERT_EQ(streval(&ll, args, &l), 1);
            ASSERT_EQ(streval(&cc, args, &c), 1);
            EXPECT_NEAR(l, e, linearBound) << x << " " << y;
            // natural ends (zero curvature) cost accuracy in the end cells only
            const bool endCell = x < 0.05 || x > 1.95;
            EXPECT_NEAR(c, e, endCell ? 1e-3 : 2e-6) << x << " " << y;
            int one = 1, two = 2;
            double de = 0, dc = 0;
            strevald(&ee, &one, args, &de);
            strevald(&cc, &one, args, &dc);
            EXPECT_NEAR(dc, de, endCell ? 2e-2 : 1e-4);
            strevald(&ee, &two, args, &de);
            strevald(&cc, &two, args, &dc);
            EXPECT_NEAR(dc, de, endCell ? 2e-2 : 1e-4);
        }
}

TEST_F(StrfunTest, TableAxesAreMatchedToTheCallersTokensByName)
{
    const auto xs = Grid(0.0, 1.0, 3), ys = Grid(0.0, 2.0, 3);
    // the file's first axis is y, its second x: z = 10 * (first axis) + (second axis)
    const std::string path = Table2d("swapped.data", xs, ys, Skewed, "y", "x");
    Words xy{"x", "y"};
    const int h = Make(path, xy, 2);
    ASSERT_GE(h, 0);
    const ExpressStructure* e = GetExpressStructure(h);
    ASSERT_EQ(e->tokenCount, 2);
    EXPECT_EQ(e->permutation[0], 1);
    EXPECT_EQ(e->permutation[1], 0);
    double args[2] = {1.5, 0.25}, v = 0;  // x = 1.5 (an axis 2 value), y = 0.25
    int hh = h, one = 1, two = 2;
    ASSERT_EQ(streval(&hh, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 10.0 * 0.25 + 1.5);
    // derivatives name the caller's variables: 1 is x (the file's axis 2), 2 is y
    ASSERT_EQ(strevald(&hh, &one, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.0);
    ASSERT_EQ(strevald(&hh, &two, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 10.0);

    struct Refusal {
        Words tokens;
        int arguments;
        std::string text;
    };
    Refusal refusals[] = {
        {Words{"x", "z"}, 2, "\nError in strinit(u): The token 'y' belongs to one list only.\n"},
        {Words{"x"}, -1, "\nError in strinit(u): table dimension (2) does not correspond to number of tokens (1).\n"},
        {Words{"x", "x"}, 2, "\nError in strinit(u): The token 'x' appears twice in the list.\n"},
        {Words{"x", "y"}, 3,
         "\nError in strinit(u): table dimension (2) does not correspond to input value (dim=3).\n"},
    };
    for (Refusal& r : refusals) {
        ScopedCapture capture;
        EXPECT_EQ(Make(path, r.tokens, r.arguments), -1);
        EXPECT_EQ(capture.all(stderr), r.text);
    }
    Words y{"x", "y"};
    int arguments = -1, count = 2, type = 2, disc = 0;
    std::vector<int> codes(4, 1), modes(4, 2);
    std::vector<double> values(4, 0.0);
    EXPECT_GE(strinit(const_cast<char*>(path.c_str()), &arguments, y.get(), &count, &type, codes.data(), modes.data(),
                      values.data(), &disc),
              0);
    EXPECT_EQ(arguments, 2);
}

// A caller's token that no axis uses is not used, but the variadic evaluators still take one
// value per caller's token before the output: z = 10 y + x over the axes y, x with the
// caller's tokens x, z, y.
TEST_F(StrfunTest, VariadicEvaluatorsTakeOneValuePerCallersTokenUsedOrNot)
{
    const std::string path = Table2d("unused.data", Grid(0.0, 1.0, 3), Grid(0.0, 2.0, 3), Skewed, "y", "x");
    Words xzy{"x", "z", "y"};
    int h = Make(path, xzy, 2);
    ASSERT_GE(h, 0);
    double x = 0.5, z = 99.0, y = 0.25;
    double out = -7;
    EXPECT_EQ(strevalv(&h, &x, &z, &y, &out), 1);
    EXPECT_DOUBLE_EQ(out, 3.0);  // 10 * 0.25 + 0.5
    EXPECT_EQ(y, 0.25);
    EXPECT_EQ(z, 99.0);
    // Derivatives name the caller's variables x, z, y; the table does not depend on z.
    struct Case {
        int variable;
        double derivative;
    } cases[] = {{1, 1.0}, {2, 0.0}, {3, 10.0}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.variable);
        out = -7;
        EXPECT_EQ(strevalvd(&h, &c.variable, &x, &z, &y, &out), 1);
        EXPECT_NEAR(out, c.derivative, 1e-12);
        EXPECT_EQ(y, 0.25);
    }
}

// f = T^2 + s over a file that lists T first, used with the caller's tokens (s, T). A cubic
// table with constant curvature in its end cells holds a quadratic exactly, so the derivatives
// at (s, T) = (2, 2) are those of the function: f_s = 1, f_T = 2 T = 4, f_TT = 2, the rest 0.
TEST_F(StrfunTest, DerivativesOfAPermutedTableFollowTheCallersVariables)
{
    const std::string path = Table2d(
        "quadratic.data", Grid(0.0, 4.0, 5), Grid(0.0, 3.0, 4), [](double t, double soc) { return t * t + soc; },
        "Temp", "soc");
    Words tokens{"soc", "Temp"};
    std::vector<int> codes(4, 4), modes(4, 2);
    std::vector<double> boundary(4, 0.0);
    int arguments = 2, count = 2, interpolation = 3, discontinuity = 0;
    std::string text = path;
    int h = strinitu(text.data(), &arguments, tokens.get(), &count, &interpolation, codes.data(), modes.data(),
                     boundary.data(), &discontinuity, nullptr);
    ASSERT_GE(h, 0);
    double args[2] = {2.0, 2.0}, v = 0.0;
    ASSERT_EQ(streval(&h, args, &v), 1);
    EXPECT_NEAR(v, 6.0, 1e-12);
    struct First {
        int variable;
        double expected;
    };
    for (const First& c : {First{1, 1.0}, First{2, 4.0}}) {
        int k = c.variable;
        v = -99.0;
        ASSERT_EQ(strevald(&h, &k, args, &v), 1) << k;
        EXPECT_NEAR(v, c.expected, 1e-10) << k;
        double soc = args[0], temp = args[1], out = -99.0;
        ASSERT_EQ(strevalvd(&h, &k, &soc, &temp, &out), 1) << k;
        EXPECT_NEAR(out, c.expected, 1e-10) << k;
    }
    struct Second {
        int pair[2];
        double expected;
    };
    for (const Second& c : {Second{{2, 2}, 2.0}, Second{{1, 1}, 0.0}, Second{{1, 2}, 0.0}, Second{{2, 1}, 0.0}}) {
        int pair[2] = {c.pair[0], c.pair[1]};
        v = -99.0;
        ASSERT_EQ(strevald2(&h, pair, args, &v), 1) << pair[0] << pair[1];
        EXPECT_NEAR(v, c.expected, 1e-9) << pair[0] << pair[1];
    }
}

TEST_F(StrfunTest, CallersUnitsFollowTheirTokensToTheTableAxes)
{
    // file: axis 1 is y in mm, axis 2 is x in m, values in degC; the caller wants K and metres
    const std::string path = File("units.data",
                                  "# Table format: 2D\n# table_unit = degC\n# axis1_unit = mm\n# axis2_unit = m\n"
                                  "# axis1_token = y\n# axis2_token = x\n2 2\n0 1\n0 2\n0 1\n10 11\n");
    InitUnitsDatabase(ZYR_SOURCE_DIR "/data");
    Words xy{"x", "y"};
    std::string k = "K", m1 = "m", m2 = "m";
    char* units[3] = {k.data(), m1.data(), m2.data()};
    const int h = Make(path, xy, 2, 2, 0, units);
    ASSERT_GE(h, 0);
    double args[2] = {1.5, 0.00025}, v = 0;  // x = 1.5 m, y = 0.25 mm
    int hh = h;
    ASSERT_EQ(streval(&hh, args, &v), 1);
    // z(y, x) = y[mm] + 5 x[m] degC
    EXPECT_NEAR(v, 0.25 + 7.5 + 273.15, 1e-9);
}

TEST_F(StrfunTest, UnitListsShorterThanTheTableAreNotOverrun)
{
    // a table without tokens and a caller that gives two arguments but one token: its unit
    // list has one entry per token plus the value's
    const std::string path = Table2d("plain.data", Grid(0, 1, 2), Grid(0, 1, 2), Skewed, nullptr, nullptr);
    Words one{"x"};
    auto units = std::make_unique<char*[]>(2);
    std::string none = "null";
    units[0] = none.data();
    units[1] = none.data();
    const int h = Make(path, one, 2, 2, 0, units.get());
    ASSERT_GE(h, 0);
    double args[2] = {0.5, 0.5}, v = 0;
    int hh = h;
    EXPECT_EQ(streval(&hh, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 5.5);
}

TEST_F(StrfunTest, TextsThatAreNeitherExpressionNorTable)
{
    Words x{"x"};
    {
        ScopedCapture capture;
        EXPECT_EQ(Make(dir_.file("missing.data"), x, 1), -1);
        // the classification's line, ours, the expression parser's reason, then ours again
        const std::string missing = dir_.file("missing.data");
        const std::string text = capture.all(stderr);
        const std::string classification = "\nImpossible to open file '" + missing + "'.\n";
        const std::string open = "\nError in strinit(u): unable to open file '" + missing + "'.\n";
        const std::string interpret =
            "\nError in strinit(u): unable to interpret the string '" + missing + "' as an expression or a filename.\n";
        ASSERT_EQ(text.rfind(classification + open, 0), 0u) << text;
        ASSERT_GT(text.size(), classification.size() + open.size() + interpret.size()) << text;
        EXPECT_EQ(text.substr(text.size() - interpret.size()), interpret) << text;
        EXPECT_EQ(strclassify(const_cast<char*>(dir_.file("missing.data").c_str()), x.get(), &one_), -1);
    }
    const std::string zeroD = File("values.data", "# Table format: 0D\n1\n2\n");
    {
        ScopedCapture capture;
        EXPECT_EQ(Make(zeroD, x, 1), -1);
        EXPECT_EQ(capture.all(stderr).find("strinit"), std::string::npos);
    }
    EXPECT_EQ(strclassify(const_cast<char*>(zeroD.c_str()), x.get(), &one_), 1);
    const std::string xy = File("xy.data", "# Table format: XY\n1 2\n3 4\n");
    ScopedCapture capture;
    EXPECT_EQ(Make(xy, x, 1), -1);
    EXPECT_EQ(capture.all(stderr), "\nError in strinit(u): XY table format not handled yet.\n");
}

TEST_F(StrfunTest, ResponseSurfacesOfOneResponse)
{
    // y = z' C z with z = (1, a, b): 1 + 2a + 3b + a b (the off-diagonal split over both halves)
    const std::string head = "Type of RSM: Second Order Response Surface\n2 factor(s):\na\nb\n";
    const std::string matrix = "START\n1; 1; 1.5;\n1; 0; 0.5;\n1.5; 0.5; 0;\n";
    const std::string one = File("one.rsm", head + "1 response variable(s):\ny\n" + matrix);
    const std::string two = File("two.rsm", head + "2 response variable(s):\ny\nw\n" + matrix + matrix);
    Words ab{"a", "b"};
    const int h = Make(one, ab, -1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(zyrstrtype(const_cast<int*>(&h)), STRFUN_RESPONSE_SURFACE);
    EXPECT_EQ(GetExpressStructure(h)->arguments, 2);
    double args[2] = {2.0, -1.0}, v = 0;
    int hh = h, first = 1, pair[2] = {1, 2};
    ASSERT_EQ(streval(&hh, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.0 + 4.0 - 3.0 - 2.0);
    ASSERT_EQ(strevald(&hh, &first, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 2.0 - 1.0);
    ASSERT_EQ(strevald2(&hh, pair, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.0);
    EXPECT_EQ(zyrstrfree(&hh), 1);
    ScopedCapture capture;
    EXPECT_EQ(Make(two, ab, -1), -1);
    EXPECT_NE(capture.all(stderr).find("\nError in strinit(u): rsm table contains 2 outputs. Only one output "
                                       "allowed.\n\nPlease check data from file '" +
                                       two + "'\n"),
              std::string::npos)
        << capture.all(stderr);
}

TEST_F(StrfunTest, MultipleSplineTables)
{
    // two slices y = 0 and y = 1 of z = x (y = 0) and z = 2 x (y = 1)
    const std::string path = File("t1d.data", "# Table format: T1D\n0 3\n0 0\n1 1\n2 2\n1 2\n0 0\n2 4\n");
    Words xy{"x", "y"};
    int h = Make(path, xy, 2);
    ASSERT_GE(h, 0);
    EXPECT_EQ(GetExpressStructure(h)->tableKind, 8);
    double args[2] = {1.5, 0.5}, v = 0;
    ASSERT_EQ(streval(&h, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 0.5 * 1.5 + 0.5 * 3.0);
    int one = 1, three = 3;
    ASSERT_EQ(strevald(&h, &one, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_EQ(strevald(&h, &three, args, &v), 0);
    EXPECT_EQ(v, 0.0);
    ScopedCapture capture;
    int pair[2] = {1, 1};
    v = 7.0;
    EXPECT_EQ(strevald2(&h, pair, args, &v), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(capture.all(stderr), "Second derivative not implemented for T1D table.\n");
}

// The boundary-code pair of axis 2 is (low end, high end), as for an N-d table: with (2, 1) the
// multiple spline holds the lowest member below the lowest level and extrapolates above the
// highest; with (1, 2) the other way round.
TEST_F(StrfunTest, SecondAxisCodesOfMultipleSplinesInTheCallersOrder)
{
    const std::string path = File("t1d.data", "# Table format: T1D\n0 3\n0 0\n1 1\n2 2\n1 2\n0 0\n2 4\n");
    struct Case {
        int low, high;
        double above, below;  // z at (1, 2) and at (1, -1); z = x (1 + y) between the levels
    };
    const Case cases[] = {{2, 1, 3.0, 1.0}, {1, 2, 2.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        std::vector<int> codes = {1, 1, c.low, c.high}, modes(4, 2);
        std::vector<double> values(4, 0.0);
        Words xy{"x", "y"};
        int arguments = 2, count = 2, interpolation = 2, discontinuity = 0;
        std::string text = path;
        int h = strinitu(text.data(), &arguments, xy.get(), &count, &interpolation, codes.data(), modes.data(),
                         values.data(), &discontinuity, nullptr);
        ASSERT_GE(h, 0);
        double above[2] = {1.0, 2.0}, below[2] = {1.0, -1.0}, v = 0.0;
        ASSERT_EQ(streval(&h, above, &v), 1);
        EXPECT_DOUBLE_EQ(v, c.above);
        ASSERT_EQ(streval(&h, below, &v), 1);
        EXPECT_DOUBLE_EQ(v, c.below);
    }
}

// One strinitu call gives the same value and derivatives whatever the file format: the same data
// written as a 2D and a T1D file, and as a 3D and a T3D file, with linear interpolation and every
// pair of codes (low end, high end) on every axis, against the closed form of the data with the
// codes' meaning (1 extrapolates the end interval, 2 holds the end value, 3 at either end repeats
// the axis). Linear data w = x + 10 y + 100 z on x {0, 1, 2}, y {0, 1}, z {0, 1} with the pairs 1
// and 2; periodic data w = x + 10 tri(y) + 100 tri(z) (tri: 0, 1, 0 at 0, 1, 2, period 2) on y and
// z {0, 1, 2} with a 3 at one or both ends. The multiple splines took the pair of y as (high end,
// low end) (T1D 10.5 for 20.5 at (0.5, 2) with (2, 1)) and z the pair of y (T3D 205.5 for 105.5
// at z = 2 with the z pair (2, 2) and the y pair (1, 1)). Code 4 extrapolates as 1 (it was
// refused by the multiple-spline files: "indicator must be 1, 2 or 3").
struct CodeData {
    std::vector<double> x, y, z;
    bool periodic;
};

double Tri(double t) { return 1.0 - std::fabs(t - 1.0); }

double DataValue(const CodeData& d, double x, double y, double z)
{
    return d.periodic ? x + 10.0 * Tri(y) + 100.0 * Tri(z) : x + 10.0 * y + 100.0 * z;
}

// The coordinate a table with these end codes interpolates at, on the axis [lo, hi].
double Governed(double t, double lo, double hi, int low, int high)
{
    if (low == 3 || high == 3) {
        const double period = hi - lo;
        return t - period * std::floor((t - lo) / period);
    }
    if (t < lo && low == 2) return lo;
    if (t > hi && high == 2) return hi;
    return t;
}

std::string NumberText(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// The data as an N-d file (2D or 3D) or as a multiple-spline file (T1D or T3D).
std::string CodeDataText(const CodeData& d, bool three, bool multiple)
{
    std::ostringstream out;
    const std::vector<double> zs = three ? d.z : std::vector<double>{0.0};
    if (!multiple) {
        out << "# Table format: " << (three ? "3D" : "2D") << "\n" << d.x.size() << " " << d.y.size();
        if (three) out << " " << d.z.size();
        out << "\n";
        for (const auto* axis : {&d.x, &d.y, &zs}) {
            if (axis == &zs && !three) break;
            for (double v : *axis) out << NumberText(v) << " ";
            out << "\n";
        }
        for (double z : zs)
            for (double y : d.y) {
                for (double x : d.x) out << NumberText(DataValue(d, x, y, z)) << " ";
                out << "\n";
            }
        return out.str();
    }
    out << "# Table format: " << (three ? "T3D" : "T1D") << "\n";
    for (double z : zs) {
        if (three) out << NumberText(z) << " " << d.y.size() << "\n";
        for (double y : d.y) {
            out << NumberText(y) << " " << d.x.size() << "\n";
            for (double x : d.x) out << NumberText(x) << " " << NumberText(DataValue(d, x, y, z)) << "\n";
        }
    }
    return out.str();
}

TEST_F(StrfunTest, MultipleSplineFilesTakeTheCodePairsAsNdFilesDo)
{
    const CodeData linear{{0, 1, 2}, {0, 1}, {0, 1}, false}, periodic{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, true};
    struct Pair {
        int low, high;
    };
    const std::vector<Pair> ordinary = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 4}, {4, 2}, {1, 4}};
    const std::vector<Pair> cyclic = {{3, 3}, {3, 1}, {1, 3}, {2, 3}};
    int file = 0;
    for (const bool three : {false, true})
        for (const CodeData* d : {&linear, &periodic}) {
            std::string paths[2];
            for (const bool multiple : {false, true})
                paths[multiple] = File("codes" + std::to_string(file++) + ".data", CodeDataText(*d, three, multiple));
            const std::vector<Pair>& levelPairs = d->periodic ? cyclic : ordinary;
            const std::vector<Pair> xPairs = d->periodic ? std::vector<Pair>{{1, 1}} : ordinary;
            const std::vector<Pair> zPairs = three ? levelPairs : std::vector<Pair>{{1, 1}};
            const std::vector<double> xs = {-0.5, 0.5, 2.5};
            const std::vector<double> ts = d->periodic ? std::vector<double>{-0.5, 0.5, 1.75, 2.5, 3.25}
                                                       : std::vector<double>{-1.0, 0.5, 2.0};
            const std::vector<double> zs = three ? ts : std::vector<double>{0.0};
            for (const Pair& px : xPairs)
                for (const Pair& py : levelPairs)
                    for (const Pair& pz : zPairs)
                        for (const bool multiple : {false, true}) {
                            SCOPED_TRACE(testing::Message()
                                         << (three ? (multiple ? "T3D" : "3D") : (multiple ? "T1D" : "2D"))
                                         << (d->periodic ? " periodic" : " linear") << " x codes " << px.low << ","
                                         << px.high << " y codes " << py.low << "," << py.high << " z codes "
                                         << pz.low << "," << pz.high);
                            std::vector<int> codes = {px.low, px.high, py.low, py.high, pz.low, pz.high};
                            std::vector<int> modes(6, 1);
                            std::vector<double> values(6, 0.0);
                            Words tokens{"x", "y", "z"};
                            int arguments = three ? 3 : 2, count = arguments, interpolation = 2, discontinuity = 0;
                            std::string text = paths[multiple];
                            int h = strinitu(text.data(), &arguments, tokens.get(), &count, &interpolation,
                                             codes.data(), modes.data(), values.data(), &discontinuity, nullptr);
                            ASSERT_GE(h, 0);
                            for (double x : xs)
                                for (double y : ts)
                                    for (double z : zs) {
                                        double at[3] = {x, y, z}, v = 0.0;
                                        ASSERT_EQ(streval(&h, at, &v), 1);
                                        const double expected = DataValue(
                                            *d, Governed(x, 0.0, 2.0, px.low, px.high),
                                            Governed(y, 0.0, d->y.back(), py.low, py.high),
                                            Governed(z, 0.0, d->z.back(), pz.low, pz.high));
                                        EXPECT_NEAR(v, expected, 1e-12) << "at " << x << ", " << y << ", " << z;
                                        // The derivatives: 0 where an end holds, else the data's own.
                                        const Pair pairs[3] = {px, py, pz};
                                        for (int k = 1; k <= arguments; ++k) {
                                            const double t = at[k - 1], top = k == 1 ? 2.0 : k == 2 ? d->y.back()
                                                                                                    : d->z.back();
                                            const double u = Governed(t, 0.0, top, pairs[k - 1].low, pairs[k - 1].high);
                                            const double scale = k == 1 ? 1.0 : k == 2 ? 10.0 : 100.0;
                                            double slope = u != t && !d->periodic ? 0.0 : scale;
                                            if (k > 1 && d->periodic) slope = u < 1.0 ? scale : -scale;
                                            ASSERT_EQ(strevald(&h, &k, at, &v), 1);
                                            EXPECT_NEAR(v, slope, 1e-12)
                                                << "d/d" << k << " at " << x << ", " << y << ", " << z;
                                        }
                                    }
                            EXPECT_EQ(zyrstrfree(&h), 1);
                        }
        }
}

// Under cubic interpolation the code pairs are boundary conditions, and beyond the data both file
// formats extrapolate whatever they are: w = x + 10 y + 100 z as 2D and T1D, 3D and T3D files,
// with the conditions 1 (natural), 2 (the data's own slopes given) and 4 (constant curvature) on
// y and z and the extrapolation modes 1 and 2 (4 with mode 1 is refused by an N-d table), gives
// the closed form inside and beyond every end; x alike with the conditions 1 and 4 (the latter with
// cubic extrapolation). The multiple splines took 2 as "hold the end level" (10.5 at (0.5, 2) for
// 20.5) and refused 4, on the levels and on x.
TEST_F(StrfunTest, CubicBoundaryConditionsOfMultipleSplineLevelsExtrapolateAsNdTables)
{
    const CodeData linear{{0, 1, 2}, {0, 1}, {0, 1}, false};
    int file = 0;
    for (const bool three : {false, true})
        for (const bool multiple : {false, true}) {
            const std::string path =
                File("cubic" + std::to_string(file++) + ".data", CodeDataText(linear, three, multiple));
            for (const int xCode : {1, 4})
            for (const int code : {1, 2, 4})
                for (const int mode : {1, 2}) {
                    if (code == 4 && mode == 1) continue;
                    SCOPED_TRACE(testing::Message() << (three ? (multiple ? "T3D" : "3D") : (multiple ? "T1D" : "2D"))
                                                    << " x code " << xCode << " code " << code << " mode " << mode);
                    const int xMode = xCode == 4 ? 2 : 1;
                    std::vector<int> codes = {xCode, xCode, code, code, code, code},
                                     modes = {xMode, xMode, mode, mode, mode, mode};
                    std::vector<double> values = {1, 1, 10, 10, 100, 100};
                    Words tokens{"x", "y", "z"};
                    int arguments = three ? 3 : 2, count = arguments, interpolation = 3, discontinuity = 0;
                    std::string text = path;
                    ScopedCapture capture;
                    int h = strinitu(text.data(), &arguments, tokens.get(), &count, &interpolation, codes.data(),
                                     modes.data(), values.data(), &discontinuity, nullptr);
                    ASSERT_GE(h, 0) << capture.all(stderr);
                    for (const double x : {-0.5, 0.5, 2.5})
                    for (const double y : {-1.0, 0.5, 2.0})
                        for (const double z : three ? std::vector<double>{-1.5, 0.5, 3.0} : std::vector<double>{0.0}) {
                            double at[3] = {x, y, z}, v = 0.0;
                            ASSERT_EQ(streval(&h, at, &v), 1);
                            EXPECT_NEAR(v, DataValue(linear, x, y, z), 1e-9) << "at x " << x << " y " << y << " z " << z;
                        }
                    EXPECT_EQ(zyrstrfree(&h), 1);
                }
        }
}

// A 3 at either end of x makes x periodic for both file formats: w = tri(x) + 10 y on x {0, 1, 2}
// and y {0, 1} as 2D and T1D files, linear and cubic. Linear: the closed form of the repeated
// data; cubic: the T1D file gives the 2D file's periodic spline. With the x codes (1, 3) the T1D
// file held the members' high end (linear: 4.5 at (-0.5, 0.5) for 5.5) or was refused (cubic).
TEST_F(StrfunTest, AThreeAtEitherEndMakesXCyclicForBothFileFormats)
{
    const std::string plain = File("xp2d.data", "# Table format: 2D\n3 2\n0 1 2\n0 1\n0 1 0\n10 11 10\n");
    const std::string multi = File("xp1d.data", "# Table format: T1D\n0 3\n0 0\n1 1\n2 0\n1 3\n0 10\n1 11\n2 10\n");
    for (const int interpolation : {2, 3})
        for (const auto& pair : {std::pair{3, 3}, std::pair{3, 1}, std::pair{1, 3}, std::pair{2, 3}}) {
            double values[2][4] = {};
            for (const bool multiple : {false, true}) {
                SCOPED_TRACE(testing::Message() << (multiple ? "T1D" : "2D") << " interpolation " << interpolation
                                                << " x codes " << pair.first << "," << pair.second);
                std::vector<int> codes = {pair.first, pair.second, 1, 1}, modes(4, 1);
                std::vector<double> bounds(4, 0.0);
                Words tokens{"x", "y"};
                int arguments = 2, count = 2, mode = interpolation, discontinuity = 0;
                std::string text = multiple ? multi : plain;
                ScopedCapture capture;
                int h = strinitu(text.data(), &arguments, tokens.get(), &count, &mode, codes.data(), modes.data(),
                                 bounds.data(), &discontinuity, nullptr);
                ASSERT_GE(h, 0) << capture.all(stderr);
                int i = 0;
                for (const double x : {-0.5, 0.25, 2.5, 3.75}) {
                    double at[2] = {x, 0.5}, v = 0.0;
                    ASSERT_EQ(streval(&h, at, &v), 1);
                    values[multiple][i++] = v;
                    const double u = x - 2.0 * std::floor(x / 2.0);
                    if (interpolation == 2) {
                        EXPECT_NEAR(v, 1.0 - std::fabs(u - 1.0) + 5.0, 1e-12) << "x " << x;
                    }
                }
                EXPECT_EQ(zyrstrfree(&h), 1);
            }
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(values[1][i], values[0][i], 1e-12) << "point " << i;
        }
}

// A 3 at either end of axis 3 makes z periodic: data whose ends in z differ (w = x + 10 y + 100 z
// on z {0, 1}) are refused as a T3D file as they are as a 3D file, and data whose ends agree
// (w = x + 10 y + 100 tri(z) on z {0, 1, 2}) are taken by both. The T3D file took the first and
// gave w 105.5 just below z = 1 and 5.5 at it.
TEST_F(StrfunTest, PeriodicThirdAxisOfBothFileFormatsNeedsEqualEnds)
{
    const CodeData linear{{0, 1, 2}, {0, 1}, {0, 1}, false}, periodic{{0, 1, 2}, {0, 1}, {0, 1, 2}, true};
    struct Pair {
        int low, high;
    };
    int file = 0;
    for (const CodeData* d : {&linear, &periodic})
        for (const bool multiple : {false, true}) {
            // z periodic, y held at both ends (the periodic data are not periodic in y)
            const std::string path = File("zends" + std::to_string(file++) + ".data", CodeDataText(*d, true, multiple));
            for (const Pair& pz : {Pair{3, 3}, Pair{3, 1}, Pair{1, 3}, Pair{2, 3}, Pair{1, 1}}) {
                SCOPED_TRACE(testing::Message() << (multiple ? "T3D" : "3D") << (d->periodic ? " periodic" : " linear")
                                                << " z codes " << pz.low << "," << pz.high);
                std::vector<int> codes = {1, 1, 2, 2, pz.low, pz.high}, modes(6, 1);
                std::vector<double> values(6, 0.0);
                Words tokens{"x", "y", "z"};
                int arguments = 3, count = 3, interpolation = 2, discontinuity = 0;
                std::string text = path;
                ScopedCapture capture;
                int h = strinitu(text.data(), &arguments, tokens.get(), &count, &interpolation, codes.data(),
                                 modes.data(), values.data(), &discontinuity, nullptr);
                const bool cyclic = pz.low == 3 || pz.high == 3;
                if (cyclic && !d->periodic) {
                    EXPECT_EQ(h, -1);
                    continue;
                }
                ASSERT_GE(h, 0) << capture.all(stderr);
                double at[3] = {0.5, 0.5, cyclic ? 2.5 : 0.5}, v = 0.0;
                ASSERT_EQ(streval(&h, at, &v), 1);
                EXPECT_NEAR(v, DataValue(*d, 0.5, 0.5, 0.5), 1e-12);
                EXPECT_EQ(zyrstrfree(&h), 1);
            }
        }
}

TEST_F(StrfunTest, ThreeAxisMultipleSplineTables)
{
    // parts z = 0 and z = 1, each with slices y = 0 and y = 2 of two points: w = x + 10 y + 100 z
    std::string text = "# Table format: T3D\n";
    for (int z : {0, 1}) {
        text += std::to_string(z) + " 2\n";
        for (int y : {0, 2}) {
            text += std::to_string(y) + " 2\n";
            for (int x : {0, 4}) text += std::to_string(x) + " " + std::to_string(x + 10 * y + 100 * z) + "\n";
        }
    }
    const std::string path = File("t3d.data", text);
    Words xyz{"x", "y", "z"};
    int h = Make(path, xyz, 3);
    ASSERT_GE(h, 0);
    EXPECT_EQ(GetExpressStructure(h)->tableKind, 11);
    double args[3] = {1.0, 0.5, 0.25}, v = 0;
    ASSERT_EQ(streval(&h, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.0 + 5.0 + 25.0);
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(strevald(&h, &k, args, &v), 1);
        EXPECT_DOUBLE_EQ(v, k == 1 ? 1.0 : (k == 2 ? 10.0 : 100.0));
    }
    ScopedCapture capture;
    int pair[2] = {1, 3};
    EXPECT_EQ(strevald2(&h, pair, args, &v), 0);
    EXPECT_EQ(capture.all(stderr), "Second derivative not implemented for T3D table.\n");
    EXPECT_EQ(zyrstrfree(&h), 1);
}

TEST_F(StrfunTest, HandlesAreReusedAndBadOnesRefused)
{
    Words x{"x"};
    std::vector<int> handles;
    for (const char* text : {"x", "2*x", "3*x", "4*x", "5*x"}) handles.push_back(Make(text, x, 1));
    EXPECT_EQ(handles, (std::vector<int>{0, 1, 2, 3, 4}));
    int three = 3;
    EXPECT_EQ(zyrstrfree(&three), 1);
    EXPECT_EQ(zyrstrtype(&three), STRFUN_FREE);
    ScopedCapture capture;
    double arg = 1.0, v = -1.0;
    EXPECT_EQ(streval(&three, &arg, &v), 0);  // a released entry is not evaluated
    EXPECT_EQ(v, -1.0);
    int bad = 9;
    EXPECT_EQ(streval(&bad, &arg, &v), 0);
    EXPECT_EQ(zyrstrtype(&bad), -2);
    EXPECT_EQ(zyrstrfree(&bad), 0);
    EXPECT_EQ(capture.all(stderr),
              "Call to streval with an invalid index 3\nNo expression structure or spline has been created with this "
              "index\nCall to streval with an invalid index 9\nNo expression structure or spline has been created "
              "with this index\nCall to zyrstrtype with an invalid index 9\nNo expression structure or spline has "
              "been created with this index\nCall to zyrstrfree with an invalid index 9\nNo expression structure or "
              "spline has been created with this index.\n");
    EXPECT_EQ(Make("6*x", x, 1), 3);
    EXPECT_EQ(Make("7*x", x, 1), 5);
    int h = 5;
    EXPECT_EQ(streval(&h, &arg, &v), 1);
    EXPECT_EQ(v, 7.0);
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetExpressStructureCount(), 0);
}

TEST_F(StrfunTest, OneAndTwoArgumentObjects)
{
    Words x{"x"}, xy{"x", "y"}, xyz{"x", "y", "z"};
    {
        ScopedCapture capture;
        const int e = InterpretExpression(const_cast<char*>("x*x+1"), 1, x.get(), 1, 1, 1, 1);
        ASSERT_GE(e, 0);
        EXPECT_TRUE(capture.all().empty());
        EXPECT_EQ(ComputeExpression(e, 3.0, 0.0), 10.0);
    }
    const std::string one = File("one.data", "# Table format: 1D\n0 1\n1 3\n2 4\n");
    const int l = InterpretExpression(const_cast<char*>(one.c_str()), 1, x.get(), 1, 2, 1, 1);
    ASSERT_GE(l, 0);
    EXPECT_EQ(GetExpressStructure(l)->tableKind, 0);
    EXPECT_DOUBLE_EQ(ComputeExpression(l, 0.5, 0.0), 2.0);
    EXPECT_DOUBLE_EQ(ComputeExpression(l, 5.0, 0.0), 4.0);    // held above
    EXPECT_DOUBLE_EQ(ComputeExpression(l, -1.0, 0.0), -1.0);  // extrapolated below

    const std::string plain = Table2d("two.data", Grid(0, 1, 3), Grid(0, 2, 3), Skewed, nullptr, nullptr);
    const int t = InterpretExpression(const_cast<char*>(plain.c_str()), 2, xy.get(), 1, 1, 1, 1);
    ASSERT_GE(t, 0);
    EXPECT_EQ(GetExpressStructure(t)->tableKind, 1);
    EXPECT_DOUBLE_EQ(ComputeExpression(t, 0.25, 1.5), 4.0);
    // left and right rule x below and above the table; the top code rules y above it and the
    // bottom code y below it, as for a T1D file
    const int sided = InterpretExpression(const_cast<char*>(plain.c_str()), 2, xy.get(), 1, 2, 1, 2);
    ASSERT_GE(sided, 0);
    EXPECT_DOUBLE_EQ(ComputeExpression(sided, 2.0, 1.0), 10.0 + 1.0);    // right: held at x = 1
    EXPECT_DOUBLE_EQ(ComputeExpression(sided, -1.0, 1.0), -10.0 + 1.0);  // left: extrapolated
    EXPECT_DOUBLE_EQ(ComputeExpression(sided, 0.5, 3.0), 5.0 + 3.0);     // above y: top code 1, extrapolated
    EXPECT_DOUBLE_EQ(ComputeExpression(sided, 0.5, -1.0), 5.0);          // below y: bottom code 2, held at y = 0
    const int swapped = InterpretExpression(const_cast<char*>(plain.c_str()), 2, xy.get(), 1, 1, 2, 1);
    ASSERT_GE(swapped, 0);
    EXPECT_DOUBLE_EQ(ComputeExpression(swapped, 0.5, 3.0), 5.0 + 2.0);   // above y: top code 2, held at y = 2
    EXPECT_DOUBLE_EQ(ComputeExpression(swapped, 0.5, -1.0), 5.0 - 1.0);  // below y: bottom code 1

    const std::string multi = File("m.data", "# Table format: T1D\n0 2\n0 0\n2 2\n1 2\n0 0\n2 4\n");
    const int m = InterpretExpression(const_cast<char*>(multi.c_str()), 2, xy.get(), 1, 1, 1, 1);
    ASSERT_GE(m, 0);
    EXPECT_EQ(GetExpressStructure(m)->tableKind, 8);
    EXPECT_DOUBLE_EQ(ComputeExpression(m, 1.0, 0.5), 1.5);

    ScopedCapture capture;
    EXPECT_EQ(InterpretExpression(const_cast<char*>("x"), 3, xyz.get(), 1, 1, 1, 1), -1);
    EXPECT_EQ(capture.all(stderr),
              "\nCall to InterpretExpression with invalid dimension 3\nThe dimension is limited to 1 or 2.\n");
    const std::string zeroD = File("z.data", "# Table format: 0D\n1\n");
    capture.clear();
    EXPECT_EQ(InterpretExpression(const_cast<char*>(zeroD.c_str()), 2, xy.get(), 1, 1, 1, 1), -1);
    EXPECT_NE(capture.all(stderr).find("unable to read '" + zeroD + "' as 2D data file."), std::string::npos);

    // an object of another kind, or a bad handle, stops the run
    int surface = AllocateExpressStructure(0, STRFUN_RESPONSE_SURFACE, 1, 1, 12, 1, nullptr, 0);
    EXPECT_THROW(ComputeExpression(surface, 0.0, 0.0), SimulationExit);
    EXPECT_NE(capture.all(stderr).find("Call to ComputeExpression with unknown object type (2).\n"), std::string::npos);
    EXPECT_THROW(ComputeExpression(99, 0.0, 0.0), SimulationExit);
}

// z = x + 10 y on y levels 0 and 1, from a 2D file and from a T1D file: the top code rules y
// above the levels and the bottom code y below them, whatever the format.
TEST_F(StrfunTest, TopAndBottomCodesActOnTheSameSideForBothFormats)
{
    Words xy{"x", "y"};
    const std::string plain = Table2d("z2d.data", {0.0, 1.0}, {0.0, 1.0}, [](double x, double y) { return x + 10 * y; },
                                      nullptr, nullptr);
    const std::string multi = File("z1d.data", "# Table format: T1D\n0 2\n0 0\n1 1\n1 2\n0 10\n1 11\n");
    struct Case {
        int top, bottom;
        double above, below;  // z at (0.5, 2) and at (0.5, -1)
    };
    const Case cases[] = {
        {1, 2, 20.5, 0.5},   // extrapolated above, held at level 0 below
        {2, 1, 10.5, -9.5},  // held at level 1 above, extrapolated below
    };
    for (const Case& c : cases) {
        for (const std::string* file : {&plain, &multi}) {
            SCOPED_TRACE(*file + " top " + std::to_string(c.top));
            const int h = InterpretExpression(const_cast<char*>(file->c_str()), 2, xy.get(), 1, 1, c.top, c.bottom);
            ASSERT_GE(h, 0);
            EXPECT_DOUBLE_EQ(ComputeExpression(h, 0.5, 2.0), c.above);
            EXPECT_DOUBLE_EQ(ComputeExpression(h, 0.5, -1.0), c.below);
            EXPECT_DOUBLE_EQ(ComputeExpression(h, 0.5, 0.5), 5.5);
        }
    }
}

// z = x + 10 p(y), p 0, 1, 0 at the levels 0, 1, 3 and repeated with the period 3, from a 2D and
// a T1D file: a 3 at either end of y makes y cyclic for both formats. With top 3 and bottom 1 the
// 2D spline held and extrapolated (0.5 at y = 3.5, -4.5 at y = -0.5) while the multiple spline
// repeated; with top 1 and bottom 3 the other way round.
TEST_F(StrfunTest, AThreeAtEitherEndMakesYCyclicForBothFormats)
{
    Words xy{"x", "y"};
    auto p = [](double y) {
        const double u = y - 3.0 * std::floor(y / 3.0);
        return u <= 1.0 ? u : (3.0 - u) / 2.0;
    };
    const std::string plain = File("p2d.data", "# Table format: 2D\n2 3\n0 1\n0 1 3\n0 1\n10 11\n0 1\n");
    const std::string multi = File("p1d.data", "# Table format: T1D\n0 2\n0 0\n1 1\n1 2\n0 10\n1 11\n3 2\n0 0\n1 1\n");
    const int pairs[3][2] = {{3, 1}, {1, 3}, {3, 3}};
    for (const auto& pair : pairs)
        for (const std::string* file : {&plain, &multi}) {
            SCOPED_TRACE(*file + " top " + std::to_string(pair[0]) + " bottom " + std::to_string(pair[1]));
            const int h = InterpretExpression(const_cast<char*>(file->c_str()), 2, xy.get(), 1, 1, pair[0], pair[1]);
            ASSERT_GE(h, 0);
            for (const double y : {-3.7, -0.5, 0.25, 2.0, 3.5, 5.5})
                EXPECT_NEAR(ComputeExpression(h, 0.5, y), 0.5 + 10.0 * p(y), 1e-12) << "y " << y;
        }
}

TEST_F(StrfunTest, ComputeExpressionOnObjectsOfStrinit)
{
    // slices y = 10: z = 2 x and y = 20: z = 5; at (0.5, 15) halfway between 1 and 5
    const std::string t1d = File("slices.data", "# Table format: T1D\n10 2\n0 0\n1 2\n20 2\n0 5\n1 5\n");
    Words xy{"x", "y"};
    int m = Make(t1d, xy, 2);
    ASSERT_GE(m, 0);
    ASSERT_EQ(GetExpressStructure(m)->tableKind, 8);
    double args[2] = {0.5, 15.0}, v = 0.0;
    ASSERT_EQ(streval(&m, args, &v), 1);
    EXPECT_DOUBLE_EQ(v, 3.0);
    EXPECT_DOUBLE_EQ(ComputeExpression(m, 0.5, 15.0), 3.0);
    EXPECT_DOUBLE_EQ(ComputeExpression(m, 1.0, 20.0), 5.0);

    // Objects over N-dimensional tables hold no linear or multiple spline: refused by their kind.
    const std::string plain = Table2d("nd.data", Grid(0, 1, 3), Grid(0, 2, 3), Skewed, nullptr, nullptr);
    const int nd = Make(plain, xy, 2);
    ASSERT_GE(nd, 0);
    ASSERT_EQ(GetExpressStructure(nd)->tableKind, 1);
    ScopedCapture capture;
    EXPECT_THROW(ComputeExpression(nd, 0.5, 1.0), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Call to ComputeExpression with unknown object type (1).\n");

    // A freed object has the kind of a free entry.
    int freed = m;
    ASSERT_EQ(zyrstrfree(&freed), 1);
    capture.clear();
    EXPECT_THROW(ComputeExpression(m, 0.5, 15.0), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Call to ComputeExpression with unknown object type (-1).\n");
}

}  // namespace
