// Expression handles: registration and reuse of positions, quiet levels, derivative caches,
// bad and freed indexes, discontinuity reports, the end of a run, and table pre- and
// post-expressions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "numerics/expressions/pre_post_expressions.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/global_params.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

class Names {
public:
    Names(std::initializer_list<const char*> names)
    {
        for (const char* n : names) strings_.emplace_back(n);
        for (std::string& s : strings_) pointers_.push_back(s.data());
    }
    char** get() { return pointers_.data(); }
    int count() const { return static_cast<int>(pointers_.size()); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

void SetMode(int mode) { SetDisconModeAndState(&mode); }

TEST(ExpressionHandles, FreedPositionsAreReused)
{
    CurrentSystem system;
    Names x{"x"};
    int a = expinit("x*10", 1, x.get());
    int b = expinit("x+2", 1, x.get());
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    int k = 1;
    double r = 0;
    double v = 1;
    ASSERT_EQ(expevald(&a, &k, &v, &r), 1);  // a cached derivative, freed with its entry
    EXPECT_EQ(r, 10);
    {
        // Freeing a free position again is harmless and silent.
        ScopedCapture capture;
        EXPECT_EQ(expfree(&a), 1);
        EXPECT_EQ(expfree(&a), 1);
        EXPECT_EQ(expfree(&a), 1);
        EXPECT_EQ(capture.all(stderr), "");
    }
    EXPECT_EQ(EvaluateExpression(b, &v), 3);
    // The freed position goes to the next expression, which evaluates and derives as its own.
    int c = expinit("x*x+3", 1, x.get());
    EXPECT_EQ(c, 0);
    EXPECT_EQ(EvaluateExpression(c, &v), 4);
    EXPECT_EQ(EvaluateExpression(b, &v), 3);
    v = 3;
    ASSERT_EQ(expevald(&c, &k, &v, &r), 1);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(expfree(&c), 1);
    EXPECT_EQ(expfree(&b), 1);
    EXPECT_EQ(expfree(&b), 1);
}

TEST(ExpressionHandles, QuietLevelDecidesWhetherAFailedSimplificationRegisters)
{
    CurrentSystem system;
    {
        ScopedCapture capture;
        EXPECT_EQ(expinit("1/0", 0, nullptr), -1);
        EXPECT_EQ(capture.all(stderr), "Attempt to divide by zero.\n");
    }
    int level = 1;
    EXPECT_EQ(expsetquieteval(&level), 1);
    int index = expinit("1/0", 0, nullptr);
    ASSERT_GE(index, 0);
    EXPECT_EQ(EvaluateExpression(index, nullptr), 1e30);

    for (int bad : {3, -1}) {
        ScopedCapture capture;
        EXPECT_EQ(expsetquieteval(&bad), 0);
        EXPECT_EQ(capture.all(stderr), "Call to expsetquieteval requires flag value in range [0,2].\n");
    }
    EXPECT_EQ(expgetquieteval(), 1);
}

TEST(ExpressionHandles, FailedEvaluationListsTheVariablesUnlessQuiet)
{
    CurrentSystem system;
    SetMode(0);
    Names names{"x", "y"};
    int index = expinit("sqrt(x)+y", 2, names.get());
    ASSERT_GE(index, 0);
    double values[] = {-4, 0.5};
    double result = 0;
    {
        ScopedCapture capture;
        EXPECT_EQ(expeval(&index, values, &result), 0);
        EXPECT_EQ(result, -1.5);
        EXPECT_EQ(capture.all(stderr),
                  "\n\nExpression evaluation error : unable to compute sqrt(-4.000000)\n"
                  "Expression variables values :\nx = -4.000000\ny = 0.500000\n");
    }
    int level = 2;
    expsetquieteval(&level);
    ScopedCapture capture;
    EXPECT_EQ(expeval(&index, values, &result), 0);
    EXPECT_EQ(capture.all(), "");
}

TEST(ExpressionHandles, DerivativesAreBuiltOnceAndShareTheMixedSlot)
{
    CurrentSystem system;
    Names names{"x", "y"};
    int index = expinit("x^2*y", 2, names.get());
    double v[] = {3, 5};
    double r = 0;
    for (int bad : {0, 3}) {
        ScopedCapture capture;
        EXPECT_EQ(expevald(&index, &bad, v, &r), 0);
        EXPECT_EQ(capture.all(stderr), "Call to expevald with invalid derivation index " + std::to_string(bad) + "\n");
    }
    int k = 1;
    EXPECT_EQ(expevald(&index, &k, v, &r), 1);
    EXPECT_EQ(r, 30);
    BinaryTreeList* table = GetBinaryTreeList();
    BinaryTree* cached = table->entries[index].firstDerivatives[0];
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(expevald(&index, &k, v, &r), 1);
    EXPECT_EQ(table->entries[index].firstDerivatives[0], cached);

    int k12[2] = {1, 2};
    int k21[2] = {2, 1};
    EXPECT_EQ(expevald2(&index, k12, v, &r), 1);
    EXPECT_EQ(r, 6);
    BinaryTree* mixed = table->entries[index].secondDerivatives[1];
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(expevald2(&index, k21, v, &r), 1);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(table->entries[index].secondDerivatives[1], mixed);
    int k11[2] = {1, 1};
    EXPECT_EQ(expevald2(&index, k11, v, &r), 1);
    EXPECT_EQ(r, 10);
    int bad[2] = {1, 3};
    ScopedCapture capture;
    EXPECT_EQ(expevald2(&index, bad, v, &r), 0);
    EXPECT_EQ(capture.all(stderr), "Call to expevald2 with invalid derivation indexes (1 and 3)\n");
}

// A first derivative whose free evaluation meets a domain error fails (0) as expeval and
// expevald2 do, whether its tree is built by this call or taken from the cache; inside the
// domain it succeeds and matches central differences of the expression's own value. Each
// derivative's domain is its closed form's: d/dx sqrt(x) = 1/(2 sqrt x) for x > 0,
// d/dx asin(x) = 1/sqrt(1 - x^2) for |x| < 1, d/dx acosh(x) = 1/sqrt(x^2 - 1) for x > 1,
// d/dx x log(x) = log(x) + 1 for x > 0, d/dy y sqrt(x) = sqrt(x) for x >= 0.
TEST(ExpressionHandles, FirstDerivativesOutsideTheirDomainFail)
{
    CurrentSystem system;
    SetMode(0);
    int quiet = 2;
    expsetquieteval(&quiet);
    Names names{"x", "y"};
    struct Case {
        const char* text;
        int k;
        bool (*inDomain)(double x);
    } cases[] = {
        {"sqrt(x)", 1, [](double x) { return x > 0; }},
        {"1+sqrt(x-100)", 1, [](double x) { return x > 100; }},
        {"asin(x)", 1, [](double x) { return std::fabs(x) < 1; }},
        {"acos(x)", 1, [](double x) { return std::fabs(x) < 1; }},
        {"acosh(x)", 1, [](double x) { return x > 1; }},  // below -1 acosh itself has no value
        {"x*log(x)", 1, [](double x) { return x > 0; }},
        {"x*log10(x)", 1, [](double x) { return x > 0; }},
        {"y*sqrt(x)", 2, [](double x) { return x >= 0; }},
    };
    // Points of both signs from 1e-3 to 1e3, each side of every domain's edge.
    std::mt19937 rng(9401);
    std::uniform_real_distribution<double> decade(-3, 3);
    std::vector<double> points = {-4, 2, 0.5, -0.5, 1.5, 101, 99};
    for (int i = 0; i < 40; ++i) points.push_back((i % 2 ? -1 : 1) * std::pow(10.0, decade(rng)));
    for (const Case& c : cases) {
        for (double start : points) {
            // The first call builds the derivative tree, the others take it from the cache.
            int index = expinit(c.text, 2, names.get());
            ASSERT_GE(index, 0) << c.text;
            int k = c.k;
            for (double x : {start, start, -start, start}) {
                double v[] = {x, 0.75};
                double d = 0;
                const int expected = c.inDomain(x) ? 1 : 0;
                EXPECT_EQ(expevald(&index, &k, v, &d), expected) << c.text << " at " << x;
                if (!expected) continue;
                const double h = 1e-7 * std::max(1.0, std::fabs(x));
                if (k == 1 && (!c.inDomain(x - h) || !c.inDomain(x + h))) continue;
                double a[] = {x + h, 0.75}, b[] = {x - h, 0.75};
                if (k == 2) a[0] = b[0] = x, a[1] = 0.75 + h, b[1] = 0.75 - h;
                double fa = 0, fb = 0;
                if (!expeval(&index, a, &fa) || !expeval(&index, b, &fb)) continue;  // a neighbour without a value
                const double fd = (fa - fb) / (a[k - 1] - b[k - 1]);
                EXPECT_NEAR(d, fd, 1e-5 * std::max(1.0, std::fabs(fd))) << c.text << " at " << x;
            }
            expfree(&index);
        }
    }
}

// 65536 variables have 2147516416 second derivatives, past the int range that indexes their
// slots (n (n + 1) / 2 overflowed int): refused with a message before anything is allocated. The
// first derivatives of the same expression are built as usual.
TEST(ExpressionHandles, TooManyVariablesForSecondDerivativesAreRefused)
{
    CurrentSystem system;
    const int n = 65536;
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    strings.reserve(n);
    for (int i = 0; i < n; ++i) strings.push_back("v" + std::to_string(i));
    for (std::string& name : strings) pointers.push_back(name.data());
    int index = expinit("v0*v65535", n, pointers.data());
    ASSERT_GE(index, 0);
    std::vector<double> v(n, 0.0);
    v[0] = 3.0;
    v[n - 1] = 5.0;
    double r = 0.0;
    int k = n;
    EXPECT_EQ(expevald(&index, &k, v.data(), &r), 1);
    EXPECT_EQ(r, 3.0);
    int pair[2] = {1, n};
    ScopedCapture capture;
    EXPECT_EQ(expevald2(&index, pair, v.data(), &r), 0);
    EXPECT_EQ(capture.all(stderr), "Call to expevald2: 65536 variables have too many second derivatives (2147516416).\n");
    EXPECT_EQ(GetBinaryTreeList()->entries[index].secondDerivatives, nullptr);
    expfree(&index);
}

TEST(ExpressionHandles, ExpinitdReplacesTheTreeByTheDerivative)
{
    CurrentSystem system;
    Names names{"x", "y"};
    int m = 2;
    int indices[] = {1, 2};
    int index = expinitd("x^3*y^2", 2, names.get(), &m, indices);
    ASSERT_GE(index, 0);
    double v[] = {2, 3};
    EXPECT_DOUBLE_EQ(EvaluateExpression(index, v), 3 * 4 * 2 * 3);
    int outOfRange[] = {1, 3};
    ScopedCapture capture;
    EXPECT_EQ(expinitd("x*y", 2, names.get(), &m, outOfRange), -1);
    EXPECT_EQ(capture.all(stderr), "The derivation index 2 is 3 and is out of range [1,2]");
}

TEST(ExpressionHandles, BadAndFreedIndexesAreRefusedWithTheirMessages)
{
    CurrentSystem system;
    int index = expinit("2+3", 0, nullptr);
    ASSERT_GE(index, 0);
    EXPECT_EQ(expfree(&index), 1);
    // A freed position is refused by every use but a second free, which succeeds silently;
    // a position outside the table is refused by all of them.
    struct Case {
        int index;
        bool freeAccepted;
    };
    for (const Case c : {Case{index, true}, Case{-1, false}, Case{1, false}, Case{7, false}, Case{999, false}}) {
        SCOPED_TRACE(c.index);
        int bad = c.index;
        double r = 0;
        ScopedCapture capture;
        EXPECT_EQ(expeval(&bad, nullptr, &r), 0);
        EXPECT_EQ(expfree(&bad), c.freeAccepted ? 1 : 0);
        int k = 1;
        EXPECT_EQ(expevald(&bad, &k, nullptr, &r), 0);
        int flag = 1;
        EXPECT_EQ(exphandledisc(&bad, &flag), 0);
        int exponents[] = {1};
        EXPECT_EQ(EvaluateUnitPowers(bad, exponents, &k), 0);
        const std::string tail =
            " with invalid index " + std::to_string(bad) + "\nNo binary tree created with this index\n";
        const std::string freeText = c.freeAccepted ? "" : "Call to expfree" + tail;
        EXPECT_EQ(capture.all(stderr), "Call to expeval" + tail + freeText + "Call to expevald" + tail +
                                           "Call to exphandledisc" + tail + "Call to EvaluateUnitPowers" + tail);
        capture.clear();
        EXPECT_THROW(EvaluateExpression(bad, nullptr), zyr::runtime::SimulationExit);
        EXPECT_EQ(capture.all(stderr), "Call to EvaluateExpression" + tail + "Terminating Program\n");
    }
}

// Registration without a current system, or with a missing name list, is refused with its
// message; a null name among unchecked names registers, as an empty name that no token matches.
TEST(ExpressionHandles, RegistrationWithoutASystemOrWithoutNames)
{
    {
        ScopedCapture capture;
        EXPECT_EQ(expinit("2+3", 0, nullptr), -1);
        EXPECT_EQ(capture.all(stderr), "\n\nThere is no system to register the expression in.\n\n");
    }
    CurrentSystem system;
    {
        ScopedCapture capture;
        EXPECT_EQ(expinitchk("x+1", 1, nullptr, 0), -1);
        EXPECT_EQ(capture.all(stderr), "\n\nNull token detected.\n\n");
    }
    std::string x = "x";
    char* names[] = {x.data(), nullptr};
    int index = expinitchk("x+1", 2, names, 0);
    ASSERT_GE(index, 0);
    double values[] = {2.5, 7};
    double result = 0;
    EXPECT_EQ(expeval(&index, values, &result), 1);
    EXPECT_EQ(result, 3.5);
    EXPECT_STREQ(GetBinaryTreeList()->entries[index].names[1], "");
    expfree(&index);
}

TEST(ExpressionHandles, DiscontinuitiesGoToTheKernelUnlessTheExpressionDeclinesThem)
{
    CurrentSystem system;
    Names x{"x"};
    int index = expinit("(x>1)*x", 1, x.get());
    double v = 2;
    SetMode(0);
    EXPECT_EQ(EvaluateExpression(index, &v), 2);
    SetMode(2);
    v = 0.5;
    EXPECT_EQ(EvaluateExpression(index, &v), 0.5);  // the branch x > 1 is kept
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);

    int bad = 2;
    {
        ScopedCapture capture;
        EXPECT_EQ(exphandledisc(&index, &bad), 0);
        EXPECT_EQ(capture.all(stderr),
                  "Call to exphandledisc with invalid argument\nhandle_disc flag must be 1 or 0 and is 2.\n");
    }
    int off = 0;
    EXPECT_EQ(exphandledisc(&index, &off), 1);
    SetMode(2);
    EXPECT_EQ(EvaluateExpression(index, &v), 0);
    double r = 0;
    EXPECT_EQ(expeval(&index, &v, &r), 1);
    EXPECT_EQ(GetDisconState(), DISCON_NONE);
}

TEST(ExpressionHandles, TheEndOfARunEmptiesTheTable)
{
    CurrentSystem system;
    Names x{"x"};
    EXPECT_EQ(expinit("x", 1, x.get()), 0);
    EXPECT_EQ(expinit("x*2", 1, x.get()), 1);
    ZyrcallAtEnd(0);
    double v = 1, r = 0;
    int one = 1;
    ScopedCapture capture;
    EXPECT_EQ(expeval(&one, &v, &r), 0);
    EXPECT_EQ(expinit("x*3", 1, x.get()), 0);
    EXPECT_EQ(EvaluateExpression(0, &v), 3);
}

TEST(ExpressionHandles, ExpressionsWithoutVariablesSeeGlobalParameters)
{
    CurrentSystem system;
    ASSERT_EQ(SetRealGlobalParam("Length", 2.5, 1), 0);
    int index = expinit("2*length", 0, nullptr);
    ASSERT_GE(index, 0);
    EXPECT_EQ(EvaluateExpression(index, nullptr), 5);
    // Later changes do not reach the expression already built.
    SetRealGlobalParam("Length", 4, 1);
    EXPECT_EQ(EvaluateExpression(index, nullptr), 5);
    // Variables shadow global parameters of the same name.
    Names names{"length"};
    index = expinit("2*length", 1, names.get());
    double v = 1;
    EXPECT_EQ(EvaluateExpression(index, &v), 2);
    // A declared, never evaluated global parameter is no token.
    char message[GP_MESSAGE_SIZE];
    DefineGlobalParam(system.get(), "later", "1", 1, message);
    ScopedCapture capture;
    EXPECT_EQ(expinit("later", 0, nullptr), -1);
    EXPECT_EQ(capture.all(stderr), "\n\nCannot extract a valid token from the string\nlater\n^\n\n");
}

TEST(ExpressionHandles, UnitPowersThroughAHandle)
{
    CurrentSystem system;
    Names names{"kg", "m", "s"};
    int index = expinit("kg*m/s**2", 3, names.get());
    int time[] = {0, 0, 1};
    int result = 0;
    EXPECT_EQ(EvaluateUnitPowers(index, time, &result), 1);
    EXPECT_EQ(result, -2);
}

// A number in a compound unit is a factor and has no dimension, wherever it stands; a number in
// an exponent is read by its value. A fixed-seed family of products and quotients of numbers and
// powers of kg, m and s, each checked against the sum of its terms' exponents: a term after "/"
// counts negative (the text reads left to right).
TEST(ExpressionHandles, NumberFactorsOfAUnitHaveNoDimension)
{
    CurrentSystem system;
    Names names{"kg", "m", "s"};
    const struct {
        const char* text;
        int dimension;  // 0 kg, 1 m, 2 s
        int expected;
    } cases[] = {{"1/s", 2, -1}, {"1000*m", 1, 1}, {"m**3/1000", 1, 3}, {"3.6e3*kg/1e-3", 0, 1}, {"2*m**(2)", 1, 2}};
    for (const auto& c : cases) {
        int index = expinit(c.text, 3, names.get());
        ASSERT_GE(index, 0) << c.text;
        int exponents[3] = {0, 0, 0};
        exponents[c.dimension] = 1;
        int result = 0;
        EXPECT_EQ(EvaluateUnitPowers(index, exponents, &result), 1) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
        expfree(&index);
    }
    std::mt19937 rng(9403);
    const char* numbers[] = {"1000", "0.001", "3.6", "2", "1e12", "1e-12", "60"};
    for (int trial = 0; trial < 200; ++trial) {
        const int terms = 1 + static_cast<int>(rng() % 8);
        std::string text;
        int expected[3] = {0, 0, 0};
        for (int t = 0; t < terms; ++t) {
            const int sign = t == 0 || rng() % 2 ? 1 : -1;
            if (t > 0) text += sign > 0 ? "*" : "/";
            if (rng() % 3 == 0) {
                text += numbers[rng() % 7];
                continue;
            }
            const int unit = static_cast<int>(rng() % 3);
            const int power = static_cast<int>(rng() % 4);
            text += names.get()[unit];
            if (power > 1) text += "**" + std::to_string(power);
            expected[unit] += sign * std::max(power, 1);
        }
        int index = expinit(text.c_str(), 3, names.get());
        ASSERT_GE(index, 0) << text;
        for (int dimension = 0; dimension < 3; ++dimension) {
            int exponents[3] = {0, 0, 0};
            exponents[dimension] = 1;
            int result = 0;
            EXPECT_EQ(EvaluateUnitPowers(index, exponents, &result), 1) << text;
            EXPECT_EQ(result, expected[dimension]) << text << " dimension " << dimension;
        }
        expfree(&index);
    }
}

// An exponent is a number, whole or not, and the power it gives must be whole: (m**2)**(1/2) is
// a length, m**(1/2) has no int power (it was counted 0) and an exponent that holds a unit
// (m**(2*s)) has none at all.
TEST(ExpressionHandles, UnitPowersOfExponentsThatAreNoWholeNumbers)
{
    CurrentSystem system;
    Names names{"kg", "m", "s"};
    const struct {
        const char* text;
        int ok;
        int expected;  // the length's power
    } cases[] = {{"(m**2)**(1/2)", 1, 1}, {"m**(6/2)", 1, 3}, {"m**-2", 1, -2}, {"kg**(1/2)*m", 1, 1},
                 {"m**(1/2)", 0, 0},      {"m**(3/2)", 0, 0}, {"m**(2*s)", 0, 0}, {"m**s", 0, 0}};
    ScopedCapture capture;
    for (const auto& c : cases) {
        int index = expinit(c.text, 3, names.get());
        ASSERT_GE(index, 0) << c.text;
        int length[] = {0, 1, 0};
        int result = 99;
        EXPECT_EQ(EvaluateUnitPowers(index, length, &result), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(result, c.expected) << c.text;
        } else {
            EXPECT_EQ(result, 99) << c.text;
        }
        expfree(&index);
    }
}

TEST(ExpressionHandles, PreAndPostExpressionsTransformATable)
{
    CurrentSystem system;
    int n = 2;
    int sizes[] = {2, 3};
    double axes[] = {1, 2, 10, 20, 30};
    double table[] = {1, 2, 3, 4, 5, 6};  // first axis fastest
    std::string pre1 = "x*10", pre2 = "y+1", post = "v+x*y";
    char* pre[] = {pre1.data(), pre2.data()};
    Names names{"x", "y", "v"};
    EXPECT_EQ(ApplyPrePostExpressions(&n, sizes, axes, table, pre, post.data(), names.get()), 1);
    const double expectedAxes[] = {10, 20, 11, 21, 31};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(axes[i], expectedAxes[i]);
    const double expectedTable[] = {1 + 10 * 11, 2 + 20 * 11, 3 + 10 * 21, 4 + 20 * 21, 5 + 10 * 31, 6 + 20 * 31};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(table[i], expectedTable[i]);

    // A failing pre-expression leaves its axis alone; a failing post-expression gives 0.
    std::string badPre = "x+", badPost = "v+";
    char* pre2nd[] = {badPre.data(), pre2.data()};
    ScopedCapture capture;
    EXPECT_EQ(ApplyPrePostExpressions(&n, sizes, axes, table, pre2nd, badPost.data(), names.get()), 0);
    EXPECT_EQ(axes[0], 10);
    EXPECT_EQ(axes[2], 12);
    const std::string all = capture.all(stderr);
    EXPECT_NE(all.find("Please check the input data:\nThe pre-expression is 'x+' for axis 1.\n"
                       "It is associated with variable name 'x'"),
              std::string::npos);
    EXPECT_NE(all.find("Please check the post-expression string.\n"), std::string::npos);
    // Every handle used was given back.
    BinaryTreeList* list = GetBinaryTreeList();
    for (int i = 0; i < list->count; ++i) EXPECT_EQ(list->entries[i].tree, nullptr);
}

// A table of no axis is one value: the product of no sizes is 1, so the post-expression, of the
// value's name alone, transforms that value. With a zero size there is no point at all.
TEST(ExpressionHandles, PostExpressionOfATableWithoutAxes)
{
    CurrentSystem system;
    Names names{"v"};
    std::string post = "2*v+1";
    int none = 0;
    double value = 4;
    EXPECT_EQ(ApplyPrePostExpressions(&none, nullptr, nullptr, &value, nullptr, post.data(), names.get()), 1);
    EXPECT_EQ(value, 9);

    Names axisNames{"x", "v"};
    int one = 1, empty[] = {0};
    double axis[] = {0}, table[] = {4};
    std::string pre = "x", post2 = "v*x+1";
    char* pres[] = {pre.data()};
    EXPECT_EQ(ApplyPrePostExpressions(&one, empty, axis, table, pres, post2.data(), axisNames.get()), 1);
    EXPECT_EQ(table[0], 4) << "no grid point, nothing evaluated";
}

TEST(ExpressionHandles, BeQuietIsObsolete)
{
    CurrentSystem system;
    ScopedCapture capture;
    BeQuiet();
    EXPECT_EQ(capture.all(stderr), "BeQuiet is now obsolete\n");
}

}  // namespace
