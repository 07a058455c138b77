// Evaluation under the discontinuity protocol, symbolic derivatives against central
// differences, unit exponents and the transition functions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "numerics/expressions/expression_program.h"
#include "numerics/expressions/expression_tree.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

void SetMode(int mode) { SetDisconModeAndState(&mode); }

// A tree over the variable x, evaluated directly with its own ok and disc flags.
class Tree {
public:
    explicit Tree(const char* text, std::vector<std::string> names = {"x", "y"}) : names_(std::move(names))
    {
        std::vector<char*> p;
        for (std::string& n : names_) p.push_back(n.data());
        tree_ = BuildTree(0, text, static_cast<int>(p.size()), p.data());
        int ok = 1;
        LocalSimplifyTree(tree_, &ok, 0);
    }
    ~Tree() { FreeBinaryTree(tree_); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    double Eval(std::vector<double> values, int handle = 1, int quiet = 0)
    {
        ok = 1;
        disc = 0;
        return EvaluateTree(tree_, values.data(), &ok, &disc, quiet, handle);
    }
    BinaryTree* get() { return tree_; }

    int ok = 1;
    int disc = 0;

private:
    std::vector<std::string> names_;
    BinaryTree* tree_ = nullptr;
};

TEST(ExpressionEval, ComparisonKeepsItsBranchWhileLocked)
{
    CurrentSystem system;
    Tree t("x>=1");
    SetMode(0);
    EXPECT_EQ(t.Eval({2, 0}), 1);
    EXPECT_EQ(t.disc, 0);
    SetMode(1);
    EXPECT_EQ(t.Eval({0, 0}), 1);  // locked: the stored branch holds
    EXPECT_EQ(t.disc, 1);
    EXPECT_EQ(t.Eval({0, 0}, 0), 0);  // discontinuities not handled: plain value
    EXPECT_EQ(t.disc, 0);
}

TEST(ExpressionEval, BranchingFunctionsUnderTheModes)
{
    CurrentSystem system;
    struct Case {
        const char* text;
        double freeAt;       // x of the unlocked evaluation, which stores the branch
        double lockedAt;     // x of the locked evaluation
        double lockedValue;  // value on the stored branch
    } cases[] = {
        {"floor(x)", 2.7, 3.1, 2}, {"ceil(x)", 2.7, 3.1, 3},  {"round(x)", 2.4, 2.6, 2}, {"abs(x)", 2, -3, -3},
        {"max(x,y)", 2, -1, -1},  // y = 0 below
        {"min(x,y)", 2, -1, 0},    {"sign(y+5,x)", 1, -1, 5}, {"x<1", 0, 2, 1},          {"x==0", 0, 2, 1},
        {"x!=0", 0, 2, 0},         {"x&&1", 1, 0, 1},         {"x||0", 0, 1, 0},
    };
    for (const Case& c : cases) {
        Tree t(c.text);
        SetMode(0);
        t.Eval({c.freeAt, 0});
        EXPECT_EQ(t.disc, 0) << c.text;
        SetMode(2);
        EXPECT_EQ(t.Eval({c.lockedAt, 0}), c.lockedValue) << c.text;
        EXPECT_EQ(t.disc, 1) << c.text;
        // Back in free mode the new branch is taken without a report.
        SetMode(0);
        t.Eval({c.lockedAt, 0});
        EXPECT_EQ(t.disc, 0) << c.text;
    }
}

TEST(ExpressionEval, MaxGivesTheLeftAndMinTheRightArgumentOnTies)
{
    CurrentSystem system;
    SetMode(0);
    Tree max("max(x,y)");
    Tree min("min(x,y)");
    EXPECT_TRUE(std::signbit(max.Eval({-0.0, 0.0})));
    EXPECT_FALSE(std::signbit(min.Eval({-0.0, 0.0})));
}

TEST(ExpressionEval, NaNInEqualityFlagsEvenUnlocked)
{
    CurrentSystem system;
    SetMode(0);
    Tree t("x==y");
    EXPECT_EQ(t.Eval({NAN, 1}), 1);
    EXPECT_EQ(t.disc, 1);
}

TEST(ExpressionEval, DomainLimitedFunctionsFollowTheModeAlone)
{
    CurrentSystem system;
    Tree t("sqrt(x)");
    SetMode(0);
    {
        ScopedCapture capture;
        EXPECT_EQ(t.Eval({-4, 0}), -2);
        EXPECT_EQ(t.ok, 0);
        EXPECT_EQ(capture.all(stderr), "\n\nExpression evaluation error : unable to compute sqrt(-4.000000)\n");
    }
    EXPECT_EQ(t.Eval({4, 0}), 2);  // branch 1 stored
    SetMode(1);
    {
        ScopedCapture capture;
        EXPECT_EQ(t.Eval({-4, 0}, 0), -2);  // the handle flag does not matter here
        EXPECT_EQ(t.ok, 1);
        EXPECT_EQ(t.disc, 1);
        EXPECT_EQ(capture.all(), "");
        t.Eval({-4, 0}, 1, 2);  // quiet level 2: no report either
        EXPECT_EQ(t.disc, 0);
    }
    struct Case {
        const char* text;
        double x;
        double value;
    } cases[] = {
        {"log(x)", 0, -1e30}, {"log10(x)", -1, -1e30}, {"asin(x)", 2, std::asin(1.0)}, {"acos(x)", -2, std::acos(-1.0)},
        {"acosh(x)", 0.5, 0}, {"atanh(x)", 1, 1e30},   {"atanh(x)", -1, -1e30},
    };
    for (const Case& c : cases) {
        Tree u(c.text);
        SetMode(0);
        ScopedCapture capture;
        EXPECT_EQ(u.Eval({c.x, 0}), c.value) << c.text;
        EXPECT_EQ(u.ok, 0) << c.text;
        EXPECT_NE(capture.all(stderr).find("Expression evaluation error : unable to compute"), std::string::npos);
        capture.clear();
        u.Eval({c.x, 0}, 1, 2);
        EXPECT_EQ(capture.all(), "") << c.text;
    }
}

TEST(ExpressionEval, DivisionAndPowerReportOnlyAtPrintEvaluations)
{
    CurrentSystem system;
    SetMode(0);
    Tree div("x/y");
    Tree pow("x^y");
    ClearPrintEvaluation(system.get());
    EXPECT_EQ(div.Eval({2, 0}), 1e30);
    EXPECT_EQ(div.ok, 1);
    EXPECT_EQ(div.Eval({-2, 0}), -1e30);
    EXPECT_EQ(div.Eval({0, 0}), -1e30);
    EXPECT_EQ(div.ok, 1);
    // An overflowing power outside a print evaluation gives its substitute, +-1e30, and keeps ok.
    EXPECT_EQ(pow.Eval({10, 400}), 1e30);
    EXPECT_EQ(pow.ok, 1);
    SetPrintEvaluation(system.get());
    {
        ScopedCapture capture;
        EXPECT_EQ(div.Eval({2, 0}), 1e30);
        EXPECT_EQ(div.ok, 0);
        EXPECT_EQ(capture.all(stderr), "\n\nExpression evaluation error : attempt to divide by zero.\n");
        capture.clear();
        div.Eval({2, 0}, 1, 2);
        EXPECT_EQ(div.ok, 0);
        EXPECT_EQ(capture.all(), "");
    }
    {
        ScopedCapture capture;
        EXPECT_EQ(pow.Eval({0, -1}), 1e30);
        EXPECT_EQ(pow.ok, 0);
        EXPECT_EQ(capture.all(stderr),
                  "\n\nExpression evaluation error : unable to raise 0.000000 to power -1.000000\n");
        EXPECT_EQ(pow.Eval({-8, 1.0 / 3}), 0);
        EXPECT_EQ(pow.ok, 0);
        capture.clear();
        EXPECT_EQ(pow.Eval({10, 400}), 1e30);
        EXPECT_EQ(pow.ok, 0);
        EXPECT_EQ(capture.all(stderr),
                  "\n\nExpression evaluation error : unable to raise 10.000000 to power 400.000000\n");
        EXPECT_EQ(pow.Eval({5, 0}), 1);
        EXPECT_EQ(pow.ok, 1);
        EXPECT_EQ(pow.Eval({NAN, 0}), 1);
    }
}

TEST(ExpressionEval, SmallModulusIsRefusedAtPrintEvaluations)
{
    CurrentSystem system;
    SetMode(0);
    SetPrintEvaluation(system.get());
    Tree t("mod(x,y)");
    ScopedCapture capture;
    EXPECT_EQ(t.Eval({7, 0}), 7);
    EXPECT_EQ(t.ok, 0);
    EXPECT_EQ(capture.all(stderr), "\n\nExpression evaluation error : too small or negative modulo 0.000000\n");
    EXPECT_EQ(t.Eval({7, 3}), 1);
    EXPECT_EQ(t.ok, 1);
}

// mod keeps its period count in the node: after 0.5 (count 0), 17 is 16 periods on and ends on
// the interval's upper end, 1, which the wrap keeps; 40 (23 periods past the count of 16) gives
// 1 likewise, and 20.25, 19 periods below the count of 39, gives 0.25.
TEST(ExpressionEval, ModFarFromTheStoredCountEndsOnTheUpperEnd)
{
    CurrentSystem system;
    SetMode(0);
    Tree t("mod(x,1)");
    EXPECT_EQ(t.Eval({0.5, 0}), 0.5);
    system->firstCall = 0;
    EXPECT_EQ(t.Eval({17, 0}), 1.0);
    EXPECT_EQ(t.Eval({40, 0}), 1.0);
    EXPECT_EQ(t.Eval({20.25, 0}), 0.25);
    EXPECT_EQ(t.ok, 1);
}

TEST(ExpressionEval, RoundingOutsideTheIntRangeStaysDefined)
{
    CurrentSystem system;
    SetMode(0);
    Tree t("floor(x)+mod(x,y)");
    double v = t.Eval({1e300, 7});
    EXPECT_TRUE(std::isfinite(v));
    Tree r("round(x)");
    EXPECT_TRUE(std::isnan(r.Eval({NAN, 0})));
}

// Results past the int range are exact integers, and results past the doubles are +-1e30 with a
// failure at print evaluations (as a division by zero is), in the tree walk and the compiled
// programs alike. Values by hand: 2^31 - 1 = 2147483647 is well below 3e9.
TEST(ExpressionEval, ResultsPastTheIntRangeAndTheDoubles)
{
    CurrentSystem system;
    SetMode(0);
    struct Case {
        const char* text;
        double x;
        double value;
        int okAtPrint;
    } cases[] = {
        {"floor(x)", 3e9 + 0.5, 3e9, 1},
        {"ceil(x)", -3e9 - 0.5, -3e9, 1},
        {"round(x)", 5e9 + 0.5, 5e9 + 1, 1},
        {"round(x)", -1e15 - 0.5, -1e15, 1},
        {"mod(x,1)", 3e9 + 0.25, 0.25, 1},
        {"exp(x)", 800, 1e30, 0},
        {"sinh(x)", -800, -1e30, 0},
        {"cosh(x)", -800, 1e30, 0},
        {"exp(x)+0", 1000, 1e30, 0},
        {"x^2", 1e200, 1e30, 0},
        {"x^-2", 1e-200, 1e30, 0},
        {"x^3", -1e200, -1e30, 0},
        {"x^y", 1e200, 1e30, 0},  // y = 2: the general power
        {"exp(x)", -800, 0, 1},   // an underflow is a value
    };
    std::vector<std::string> names = {"x", "y"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.x));
        Tree t(c.text);
        int index = expinit(c.text, 2, p.data());
        ASSERT_GE(index, 0);
        for (bool print : {false, true}) {
            if (print)
                SetPrintEvaluation(system.get());
            else
                ClearPrintEvaluation(system.get());
            ScopedCapture capture;
            std::vector<double> v = {c.x, 2};
            EXPECT_EQ(t.Eval(v), c.value);
            EXPECT_EQ(t.ok, print ? c.okAtPrint : 1);
            double compiled = 0;
            EXPECT_EQ(expeval(&index, v.data(), &compiled), print ? c.okAtPrint : 1);
            EXPECT_EQ(compiled, c.value);
        }
        expfree(&index);
    }
    ClearPrintEvaluation(system.get());
}

// The held integer of floor and the period count of mod hold past 2^31 while locked.
TEST(ExpressionEval, HeldLevelsPastTheIntRangeWhileLocked)
{
    CurrentSystem system;
    SetMode(0);
    Tree f("floor(x)");
    EXPECT_EQ(f.Eval({3e9 + 0.5, 0}), 3e9);
    SetMode(2);
    EXPECT_EQ(f.Eval({3e9 + 7.5, 0}), 3e9);
    EXPECT_EQ(f.disc, 1);
    EXPECT_EQ(f.Eval({3e9 + 0.75, 0}), 3e9);
    EXPECT_EQ(f.disc, 0);

    SetMode(0);
    Tree m("mod(x,1)");
    EXPECT_EQ(m.Eval({3e9 + 0.25, 0}), 0.25);
    system->firstCall = 0;
    SetMode(2);
    EXPECT_EQ(m.Eval({3e9 + 0.25, 0}), 0.25);  // 3e9 periods held, not 2147483647
    EXPECT_EQ(m.Eval({3e9 + 0.5, 0}), 0.5);
    EXPECT_EQ(m.ok, 1);
}

// Symbolic first and second derivatives against central differences at random points.
TEST(ExpressionEval, DerivativesMatchCentralDifferences)
{
    CurrentSystem system;
    SetMode(0);
    ClearPrintEvaluation(system.get());
    const char* texts[] = {
        "x*x",
        "x^3",
        "2^x",
        "x^y",
        "y^(x*z)",
        "sin(x)*cos(y)",
        "tan(x)",
        "asin(x/4)",
        "acos(x/4)",
        "atan(x*y)",
        "asinh(x)",
        "acosh(x+2)",
        "atanh(x/4)",
        "atan2(x,y)",
        "exp(x)*log(y)",
        "log10(x*y)",
        "sqrt(x+y)",
        "sinh(x)-cosh(y)",
        "tanh(x*y)",
        "x/y",
        "abs(x-y)",
        "fabs(x)*y",
        "max(x,y)",
        "min(x,y*z)",
        "smax(x,y)",
        "smin(y,x)",
        "sabs(x-y,1e-9)",
        "sign(x*y,z)",
        "lsqrta(x,0.25)",
        "lsqrta(x-3,0.5)",
        "mod(x*10,3)",
        "floor(x)+y",
        "(x>y)*x+(x<=y)*y*y",
        "-x^2+3*x*y-z/x",
        "x^-1.5",
        "1/(1+exp(-x*y))",
        "max(x,y,z)",
        "pi*x*y*z",
    };
    std::vector<std::string> names = {"x", "y", "z"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> ux(0.5, 1.5), uy(1.7, 2.6), uz(0.3, 0.9);
    ScopedCapture capture;
    for (const char* text : texts) {
        int index = expinit(text, 3, p.data());
        ASSERT_GE(index, 0) << text;
        for (int trial = 0; trial < 5; ++trial) {
            std::vector<double> v = {ux(rng), uy(rng), uz(rng)};
            for (int k = 1; k <= 3; ++k) {
                double d = 0;
                ASSERT_EQ(expevald(&index, &k, v.data(), &d), 1) << text;
                const double h = 1e-6;
                std::vector<double> a = v, b = v;
                a[static_cast<size_t>(k - 1)] += h;
                b[static_cast<size_t>(k - 1)] -= h;
                double fa = 0, fb = 0;
                expeval(&index, a.data(), &fa);
                expeval(&index, b.data(), &fb);
                const double fd = (fa - fb) / (2 * h);
                EXPECT_NEAR(d, fd, 1e-6 * std::max(1.0, std::fabs(fd))) << text << " d/d" << names[size_t(k - 1)];

                for (int j = k; j <= 3; ++j) {
                    int kk[2] = {k, j};
                    double d2 = 0;
                    ASSERT_EQ(expevald2(&index, kk, v.data(), &d2), 1) << text;
                    std::vector<double> c = v, e = v;
                    c[static_cast<size_t>(j - 1)] += h;
                    e[static_cast<size_t>(j - 1)] -= h;
                    double ga = 0, gb = 0;
                    expevald(&index, &k, c.data(), &ga);
                    expevald(&index, &k, e.data(), &gb);
                    const double fd2 = (ga - gb) / (2 * h);
                    EXPECT_NEAR(d2, fd2, 2e-5 * std::max(1.0, std::fabs(fd2)))
                        << text << " d2/d" << names[size_t(k - 1)] << "d" << names[size_t(j - 1)];
                }
            }
        }
        expfree(&index);
    }
    // Inside the domains no derivative raises an evaluation error.
    EXPECT_EQ(capture.all(), "");
}

size_t CountNodes(const BinaryTree* node)
{
    size_t n = 0;
    std::vector<const BinaryTree*> stack = {node};
    while (!stack.empty()) {
        const BinaryTree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        ++n;
        stack.push_back(t->left);
        stack.push_back(t->right);
    }
    return n;
}

// Nested lsqrta: the derivative grows with the nesting, not threefold per level. Above xc every
// level is a square root, so twelve levels are x^(1/4096), whose derivative at 4 is
// 4^(1/4096 - 1) / 4096; inside the linear band every level is x / sqrt(xc), at xc = 1 the
// identity, whose derivative is 1.
TEST(ExpressionEval, DerivativeOfNestedLsqrtaStaysSmall)
{
    CurrentSystem system;
    SetMode(0);
    const int levels = 12;
    std::string text = "x";
    for (int i = 0; i < levels; ++i) text = "lsqrta(" + text + ",y)";
    std::vector<std::string> names = {"x", "y"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    int index = expinit(text.c_str(), 2, p.data());
    ASSERT_GE(index, 0);
    const double n = std::ldexp(1.0, levels);
    struct Case {
        double x, xc, derivative;
    } cases[] = {
        {4.0, 0.5, std::pow(4.0, 1.0 / n - 1.0) / n},
        {0.001, 1.0, 1.0},
        {-0.25, 1.0, 1.0},
    };
    int k = 1;
    for (const Case& c : cases) {
        double v[] = {c.x, c.xc}, d = 0;
        ASSERT_EQ(expevald(&index, &k, v, &d), 1);
        EXPECT_NEAR(d, c.derivative, 1e-12 * std::fabs(c.derivative)) << c.x;
    }
    const size_t nodes = CountNodes(GetBinaryTreeList()->entries[index].firstDerivatives[0]);
    EXPECT_LT(nodes, 40u * levels * levels) << nodes;
    expfree(&index);
}

// The variables x and y as expinit takes their names.
struct XY {
    std::vector<std::string> names{"x", "y"};
    std::vector<char*> p{names[0].data(), names[1].data()};
    XY() = default;
    XY(const XY&) = delete;
    XY& operator=(const XY&) = delete;
};

struct DerivativeCase {
    const char* text;
    double x, y;
    int k;  // the variable: 1 x, 2 y
    double expected;
};

// Each case's derivative of its text with respect to variable k at (x, y), within
// max(absolute, relative |expected|).
template <size_t N>
void ExpectDerivatives(XY& xy, const DerivativeCase (&cases)[N], double absolute, double relative)
{
    for (const DerivativeCase& c : cases) {
        int index = expinit(c.text, 2, xy.p.data());
        ASSERT_GE(index, 0) << c.text;
        double v[] = {c.x, c.y};
        double d = 0;
        int k = c.k;
        EXPECT_EQ(expevald(&index, &k, v, &d), 1) << c.text;
        EXPECT_NEAR(d, c.expected, std::max(absolute, relative * std::fabs(c.expected)))
            << c.text << " d/d" << xy.names[size_t(c.k - 1)] << " at " << c.x << ", " << c.y;
        expfree(&index);
    }
}

// Every function of the language with a limited domain, swept over points of both signs, at the
// edges and at scales 1e-12 to 1e12, at a printing evaluation (where a division by zero and a
// power without a value fail too). Where the value fails the derivative has no value either, and
// every road that evaluates one fails: expevald from a fresh build and from the cache, expevald2,
// an expinitd entry and the tree walk of the derivative tree. At an edge where the value exists but
// the slope is infinite (sqrt at 0, asin at 1, acosh at 1) the derivative fails as well. Inside it
// succeeds and agrees with central differences of the library's own value. The rules of log,
// log10, acosh, atanh and mod are defined where these functions are not (d/dx log(x) at -4 was
// -0.25, d/dx acosh(x) at -4 was 1/sqrt(15)) and were reported as success.
TEST(ExpressionEval, DerivativesFailWhereTheValueFails)
{
    CurrentSystem system;
    SetMode(0);
    SetPrintEvaluation(system.get());
    int quiet = 2;
    expsetquieteval(&quiet);
    XY xy;
    std::vector<char*>& p = xy.p;
    const double y = 1.0 / 3;  // the other variable: y/x of mod never lands on a whole number here
    using Domain = bool (*)(double);
    struct Case {
        const char* text;
        int k;              // differentiated by x (1) or y (2); x is swept
        Domain value;       // where the value exists
        Domain derivative;  // where the derivative exists
    } cases[] = {
        {"sqrt(x)", 1, [](double x) { return x >= 0; }, [](double x) { return x > 0; }},
        {"log(x)", 1, [](double x) { return x > 0; }, [](double x) { return x > 0; }},
        {"log10(x)", 1, [](double x) { return x > 0; }, [](double x) { return x > 0; }},
        {"log(x*x-1)", 1, [](double x) { return std::fabs(x) > 1; }, [](double x) { return std::fabs(x) > 1; }},
        {"asin(x)", 1, [](double x) { return std::fabs(x) <= 1; }, [](double x) { return std::fabs(x) < 1; }},
        {"acos(x)", 1, [](double x) { return std::fabs(x) <= 1; }, [](double x) { return std::fabs(x) < 1; }},
        {"acosh(x)", 1, [](double x) { return x >= 1; }, [](double x) { return x > 1; }},
        {"acosh(-x)", 1, [](double x) { return x <= -1; }, [](double x) { return x < -1; }},
        {"atanh(x)", 1, [](double x) { return std::fabs(x) < 1; }, [](double x) { return std::fabs(x) < 1; }},
        {"x^0.5", 1, [](double x) { return x >= 0; }, [](double x) { return x > 0; }},
        {"x^(1/3)", 1, [](double x) { return x >= 0; }, [](double x) { return x > 0; }},
        {"x^-1.5", 1, [](double x) { return x > 0; }, [](double x) { return x > 0; }},
        {"x^y", 2, [](double x) { return x >= 0; }, [](double x) { return x > 0; }},  // log(x) x^y
        {"1/x", 1, [](double x) { return x != 0; }, [](double x) { return x != 0; }},
        {"y*log(x)", 2, [](double x) { return x > 0; }, [](double x) { return x > 0; }},
        {"mod(y,x)", 1, [](double x) { return x >= 1e-6; }, [](double x) { return x >= 1e-6; }},
        // By the other variable: the rule of f is 0 there, and the value's domain still holds.
        {"y+sqrt(x)", 2, [](double x) { return x >= 0; }, [](double x) { return x >= 0; }},
        {"y+log(x)", 2, [](double x) { return x > 0; }, [](double x) { return x > 0; }},
        {"y*asin(x)", 2, [](double x) { return std::fabs(x) <= 1; }, [](double x) { return std::fabs(x) <= 1; }},
        {"y-acosh(x)", 2, [](double x) { return x >= 1; }, [](double x) { return x >= 1; }},
        {"y/atanh(x)+y", 2, [](double x) { return std::fabs(x) < 1 && x != 0; },
         [](double x) { return std::fabs(x) < 1 && x != 0; }},
        {"mod(y,x)", 2, [](double x) { return x >= 1e-6; }, [](double x) { return x >= 1e-6; }},
    };
    std::vector<double> points = {0, 1e-6, 0.5, 1, 1 - 1e-9, 1 + 1e-9, 2, 4, 1e3, 1e-12, 1e12};
    std::mt19937 rng(9402);
    std::uniform_real_distribution<double> decade(-3, 3);
    for (int i = 0; i < 20; ++i) points.push_back(std::pow(10.0, decade(rng)));
    for (size_t i = 0, n = points.size(); i < n; ++i) points.push_back(-points[i]);
    ScopedCapture capture;
    for (const Case& c : cases) {
        Tree tree(c.text);
        BinaryTree* walked = GetTreeDerivative(tree.get(), c.k - 1, nullptr, 2);
        int simplified = 1;
        LocalSimplifyTree(walked, &simplified, 2);
        int m = 1;
        int by[] = {c.k};
        const int byInit = expinitd(c.text, 2, p.data(), &m, by);
        ASSERT_GE(byInit, 0) << c.text;
        for (double x : points) {
            double v[] = {x, y};
            double value = 0;
            const int index = expinit(c.text, 2, p.data());
            int fresh = index;
            ASSERT_GE(index, 0) << c.text;
            ASSERT_EQ(expeval(&fresh, v, &value), c.value(x) ? 1 : 0) << c.text << " at " << x;
            const int expected = c.derivative(x) ? 1 : 0;
            int k = c.k;
            double d = 0, cached = 0, second = 0, initd = 0;
            EXPECT_EQ(expevald(&fresh, &k, v, &d), expected) << c.text << " at " << x;
            EXPECT_EQ(expevald(&fresh, &k, v, &cached), expected) << c.text << " at " << x << ", cached";
            int kk[2] = {c.k, c.k};
            EXPECT_EQ(expevald2(&fresh, kk, v, &second), expected) << c.text << " at " << x << ", second";
            int initdIndex = byInit;
            EXPECT_EQ(expeval(&initdIndex, v, &initd), expected) << c.text << " at " << x << ", expinitd";
            int ok = 1, disc = 0;
            const double walk = EvaluateTree(walked, v, &ok, &disc, 2, 1);
            EXPECT_EQ(ok, expected) << c.text << " at " << x << ", tree walk";
            if (expected) {
                EXPECT_EQ(cached, d) << c.text << " at " << x;
                EXPECT_EQ(initd, d) << c.text << " at " << x;
                EXPECT_EQ(walk, d) << c.text << " at " << x;
                // A step in y within a millionth of the period of mod(y, x), and not below 1e-8.
                const double h = c.k == 1 ? 1e-6 * std::max(std::fabs(x), 1e-3) : 1e-6 * std::min(1.0, std::fabs(x));
                if (c.k == 2 && h < 1e-8) continue;
                if (c.k == 1 && (x - h) * (x + h) <= 0) continue;  // the step crosses the pole of 1/x
                double a[] = {x, y}, b[] = {x, y};
                a[c.k - 1] += h;
                b[c.k - 1] -= h;
                double fa = 0, fb = 0;
                if (c.derivative(a[0]) && c.derivative(b[0]) && expeval(&fresh, a, &fa) && expeval(&fresh, b, &fb)) {
                    const double fd = (fa - fb) / (a[c.k - 1] - b[c.k - 1]);
                    EXPECT_NEAR(d, fd, 1e-5 * std::max(1.0, std::fabs(fd))) << c.text << " at " << x;
                }
            }
            expfree(&fresh);
        }
        FreeBinaryTree(walked);
        int freed = byInit;
        expfree(&freed);
    }
}

// Locked, a value that leaves its function's domain flags a discontinuity instead of failing; the
// derivative flags it too, from the same point, for every function with a limited domain, by
// the variable inside the function and by another one (whose rule is 0).
TEST(ExpressionEval, LockedDerivativesFlagWhereTheValueFlags)
{
    CurrentSystem system;
    XY xy;
    struct Case {
        const char* text;
        int k;
        double inside, outside;
    } cases[] = {
        {"sqrt(x)", 1, 2, -4},   {"log(x)", 1, 2, -4},    {"log10(x)", 1, 0.5, -0.5},
        {"acosh(x)", 1, 2, -4},  {"atanh(x)", 1, 0.5, 2}, {"atanh(x)", 1, -0.5, -2},
        {"asin(x)", 1, 0.5, -2}, {"y+log(x)", 2, 2, -4},  {"y*acosh(x)", 2, 2, 0.5},
    };
    ScopedCapture capture;
    for (const Case& c : cases) {
        for (bool derivative : {false, true}) {
            int index = expinit(c.text, 2, xy.p.data());
            ASSERT_GE(index, 0) << c.text;
            int k = c.k;
            auto evaluate = [&](double x) {
                double v[] = {x, 0.75}, r = 0;
                return derivative ? expevald(&index, &k, v, &r) : expeval(&index, v, &r);
            };
            SetMode(0);
            ASSERT_EQ(evaluate(c.inside), 1) << c.text;  // the branches inside the domain are stored
            SetMode(2);
            EXPECT_EQ(evaluate(c.outside), 1) << c.text;
            EXPECT_EQ(GetDisconState(), DISCON_LOCATE) << c.text << (derivative ? " derivative" : " value");
            expfree(&index);
        }
    }
}

// A branch node that holds no branch yet takes the branch its operands choose, stores it and
// flags nothing, whether its first evaluation is free or locked: on the tree walk and the
// compiled program of a value, and on the first and second derivative trees (built when first
// asked, so often first evaluated locked). The references are the closed forms on the branch
// in force; a later locked evaluation on the other branch keeps the stored one and flags.
TEST(ExpressionEval, BranchNodesChooseTheirFirstBranchWhateverTheMode)
{
    CurrentSystem system;
    SetPrintEvaluation(system.get());
    XY xy;
    struct Case {
        const char* text;
        double at, value, d1, d2;
        double other, otherValue;  // a point on another branch and the value on the stored one
    } cases[] = {
        {"abs(x-2)", 5, 3, 1, 0, 0, -2},
        {"abs(x-2)", -1, 3, -1, 0, 5, -3},
        {"fabs(x)", -1e-12, 1e-12, -1, 0, 1e12, -1e12},
        {"max(x,1)", 5, 5, 1, 0, 0, 0},
        {"max(x,1)", 0, 1, 0, 0, 5, 1},
        {"min(x,1)", 0, 0, 1, 0, 5, 5},
        {"min(x,1)", 5, 1, 0, 0, 0, 1},
        {"max(x,1,-x)", -5, 5, -1, 0, NAN, 0},
        {"(x>1)*x^2", 3, 9, 6, 2, 0.5, 0.25},
        {"(x>1)*x^2", 0.5, 0, 0, 0, 3, 0},
        {"(x>=1)+(x<1)*2+(x<=1)*4+(x==1)*8+(x!=1)*16", 3, 17, 0, 0, 1, 17},
        {"(x>=1)+(x<1)*2+(x<=1)*4+(x==1)*8+(x!=1)*16", 1, 13, 0, 0, -1, 13},
        {"((x>0)&&(x<2))*x+((x>2)||(x<-1))*x^3", 1, 1, 1, 0, 3, 3},
        {"((x>0)&&(x<2))*x+((x>2)||(x<-1))*x^3", -2, -8, 12, -12, 1, 1},
        {"floor(x)", 2.7, 2, 0, 0, 3.1, 2},
        {"floor(x)", -2.7, -3, 0, 0, 2, -3},
        {"ceil(x)", 2.2, 3, 0, 0, 3.5, 3},
        {"round(x)", 2.6, 3, 0, 0, 2.2, 3},
        {"round(x)", -2.6, -3, 0, 0, 0, -3},
        {"sign(3,x)", -2, -3, 0, 0, 2, -3},
        {"sign(x*x,x-1)", 3, 9, 6, 2, 0, 0},
        {"sign(x*x,x-1)", -3, -9, 6, -2, 3, -9},
        {"lsqrta(x,1)", 4, 2, 0.25, -1.0 / 32, 0.25, 0.5},
        {"lsqrta(x,1)", -4, -2, 0.25, 1.0 / 32, 0.25, -0.5},
        {"lsqrta(x,1)", 0.5, 0.5, 1, 0, 4, 4},
        {"sabs(x,0.1)", -3, 3, -1, 0, NAN, 0},
        {"smax(x,1)", 5, 5, 1, 0, NAN, 0},
        {"smin(x,1)", 5, 1, 0, 0, NAN, 0},
        {"mod(x,2)", 5, 1, 1, 0, NAN, 0},
    };
    auto near = [](double got, double want) { return std::fabs(got - want) <= 1e-14 * std::max(1.0, std::fabs(want)); };
    for (int mode : {1, 2, 5}) {
        for (const Case& c : cases) {
            const std::string where = std::string(c.text) + " at " + std::to_string(c.at) + " mode " + std::to_string(mode);
            // The value: tree walk and compiled program, each on a tree of its own.
            for (bool compiled : {false, true}) {
                Tree t(c.text);
                zyr::numerics::ExpressionProgram program(t.get());
                auto evaluate = [&](double x) {
                    double v[] = {x, 0};
                    t.ok = 1;
                    t.disc = 0;
                    return compiled ? program.Evaluate(v, &t.ok, &t.disc, 0, 1) : EvaluateTree(t.get(), v, &t.ok, &t.disc, 0, 1);
                };
                SetMode(mode);
                const double v = evaluate(c.at);
                EXPECT_TRUE(near(v, c.value)) << where << (compiled ? " compiled: " : " walked: ") << v;
                EXPECT_EQ(t.disc, 0) << where;
                EXPECT_EQ(t.ok, 1) << where;
                if (std::isnan(c.other)) continue;
                const double held = evaluate(c.other);
                EXPECT_TRUE(near(held, c.otherValue)) << where << " then at " << c.other << ": " << held;
                // lsqrta reports to the kernel itself, which listens in the reporting mode only.
                if (std::strstr(c.text, "lsqrta") == nullptr) {
                    EXPECT_EQ(t.disc, 1) << where << " then at " << c.other;
                } else if (mode == DISCON_MODE_REPORTING) {
                    EXPECT_EQ(GetDisconState(), DISCON_LOCATE) << where << " then at " << c.other;
                }
            }
            // The derivatives through the handles: after a free evaluation of the value, and
            // with none at all.
            for (bool freeFirst : {true, false}) {
                int index = expinit(c.text, 2, xy.p.data());
                ASSERT_GE(index, 0) << c.text;
                double v[] = {c.at, 0};
                double r = 0;
                if (freeFirst) {
                    SetMode(0);
                    ASSERT_EQ(expeval(&index, v, &r), 1) << where;
                }
                SetMode(mode);
                int k = 1;
                EXPECT_EQ(expevald(&index, &k, v, &r), 1) << where;
                EXPECT_TRUE(near(r, c.d1)) << where << " d/dx " << r;
                int kk[2] = {1, 1};
                EXPECT_EQ(expevald2(&index, kk, v, &r), 1) << where;
                EXPECT_TRUE(near(r, c.d2)) << where << " d2/dx2 " << r;
                EXPECT_EQ(GetDisconState(), mode) << where;  // nothing reported (DISCON_NONE is 2)
                expfree(&index);
            }
            // The derivative tree walked on its own.
            Tree t(c.text);
            BinaryTree* d = GetTreeDerivative(t.get(), 0, nullptr, 0);
            int simplified = 1;
            LocalSimplifyTree(d, &simplified, 0);
            double v[] = {c.at, 0};
            int ok = 1, disc = 0;
            SetMode(mode);
            const double walked = EvaluateTree(d, v, &ok, &disc, 0, 1);
            EXPECT_TRUE(near(walked, c.d1)) << where << " walked d/dx " << walked;
            EXPECT_EQ(disc, 0) << where;
            FreeBinaryTree(d);
        }
    }
    SetMode(0);
}

// The quotient rule and the rules of atan2, atan, asinh and acosh at scales where the squares of their
// arguments leave the doubles (1e-200 to 1e200, both signs), first and second derivatives,
// against closed forms evaluated with mpmath (tools/make_derivative_edge_reference.py): d/dx x/y
// at y = 1e200 was 1e170, d/dx atan2(x, y) at (1e200, 1e200) 5e169, d/dx asinh(x) at 1e200 0.
TEST(ExpressionEval, DerivativesWhereSquaresLeaveTheDoubles)
{
    CurrentSystem system;
    SetMode(0);
    SetPrintEvaluation(system.get());
    XY xy;
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/derivative_edges.csv");
    ASSERT_TRUE(in) << "missing reference";
    std::string line;
    std::getline(in, line);
    std::map<std::string, int> registered;
    int rows = 0;
    while (std::getline(in, line)) {
        // The text holds commas of its own: the six numbers are the last six fields.
        size_t cut = line.size();
        for (int i = 0; i < 6 && cut != std::string::npos; ++i) cut = line.rfind(',', cut - 1);
        ASSERT_NE(cut, std::string::npos) << line;
        const std::string text = line.substr(0, cut);
        std::string numbers = line.substr(cut + 1);
        for (char& ch : numbers)
            if (ch == ',') ch = ' ';
        std::istringstream fields(numbers);
        int k[2] = {0, 0};
        double v[2] = {0, 0}, expected = 0, scale = 0;
        ASSERT_TRUE(fields >> k[0] >> k[1] >> v[0] >> v[1] >> expected >> scale) << line;
        auto [it, fresh] = registered.try_emplace(text, -1);
        if (fresh) it->second = expinit(text.c_str(), 2, xy.p.data());
        int index = it->second;
        ASSERT_GE(index, 0) << text;
        double d = NAN;
        const int ok = k[1] == 0 ? expevald(&index, &k[0], v, &d) : expevald2(&index, k, v, &d);
        EXPECT_EQ(ok, 1) << line;
        // A few roundings of the terms, which cancel in the mixed derivative of atan2 at |x| = |y|.
        const double tolerance = (k[1] == 0 ? 4e-16 : 2e-15) * std::max(scale, std::fabs(expected));
        EXPECT_LE(std::fabs(d - expected), tolerance) << line << ": " << d;
        ++rows;
    }
    EXPECT_GT(rows, 1000);
    // What had no derivative still has none: a zero divisor, atan2 at the origin.
    ScopedCapture capture;
    for (auto& [text, index] : registered) {
        if (text.find('/') == std::string::npos && text.find("atan2") == std::string::npos) continue;
        double origin[] = {0, 0}, d = 0;
        for (int k = 1; k <= 2; ++k) EXPECT_EQ(expevald(&index, &k, origin, &d), 0) << text << " d/d" << k;
    }
    for (auto& [text, index] : registered) expfree(&index);
}

// A derivative whose simplification failed (the folded log(-2) of d/dx (-2)^x) fails, on the
// call that builds it and on the cached calls after, for first and second derivatives and for
// expinitd; where the exponent does not move, the power rule takes no log of the base: d/dy
// (-x)^max(y, 2) at (1, 1) is 0 (it failed on log(-1)). References: the closed forms
// d/dy x^v = v' ln(x) x^v and its second derivatives, in long double.
TEST(ExpressionEval, PowerRuleFailsOnlyWhereTheExponentMoves)
{
    CurrentSystem system;
    SetMode(0);
    SetPrintEvaluation(system.get());
    XY xy;
    {
        ScopedCapture capture;
        int index = expinit("(-2)^x", 2, xy.p.data());
        ASSERT_GE(index, 0);
        double v[] = {2, 0}, r = 0;
        ASSERT_EQ(expeval(&index, v, &r), 1);
        EXPECT_EQ(r, 4);
        int k = 1;
        int kk[2] = {1, 1};
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(expevald(&index, &k, v, &r), 0) << "call " << call;
            EXPECT_EQ(expevald2(&index, kk, v, &r), 0) << "call " << call;
        }
        expfree(&index);
        int m = 1;
        int indices[] = {1};
        EXPECT_EQ(expinitd("(-2)^x", 2, xy.p.data(), &m, indices), -1);
        EXPECT_NE(capture.all(stderr).find("Attempt to compute log(-2.000000)"), std::string::npos);
    }
    const long double ln2 = std::log(2.0L);
    struct Case {
        const char* text;
        double x, y;
        int k1, k2;  // k2 0: a first derivative
        int ok;
        long double expected;
    } cases[] = {
        {"(-x)^max(y,2)", 1, 1, 2, 0, 1, 0},
        {"(-x)^max(y,2)", 1, 1, 2, 2, 1, 0},
        {"(-x)^max(y,2)", 1, 1, 1, 2, 1, 0},
        {"(-x)^max(y,2)", 1, 1, 1, 0, 1, 2},             // d/dx x^2
        {"(-x)^max(y,2)", 1, 3, 2, 0, 0, 0},             // the exponent moves: log(-1)
        {"(-x)^max(y,2)", -2, 3, 2, 0, 1, 8 * ln2},      // 2^y
        {"(-x)^max(y,2)", -2, 3, 2, 2, 1, 8 * ln2 * ln2},
        {"x^max(y,2)", 2, 3, 1, 2, 1, 4 * (1 + 3 * ln2)},  // x^(y-1) (1 + y ln x)
        {"x^(y*y)", -1, 0, 2, 0, 1, 0},                  // v' = 2y = 0
        {"x^(y*y)", -1, 0, 2, 2, 0, 0},                  // v'' = 2 moves
        {"x^(y*y)", -1, 1, 2, 0, 0, 0},
        {"x^(y*y)", 0.5, 2, 2, 0, 1, -4 * ln2 / 16},     // 2 y ln(x) x^(y^2)
        {"2^x", 3, 0, 1, 0, 1, 8 * ln2},
        {"2^x", 3, 0, 1, 1, 1, 8 * ln2 * ln2},
    };
    ScopedCapture capture;
    for (const Case& c : cases) {
        int index = expinit(c.text, 2, xy.p.data());
        ASSERT_GE(index, 0) << c.text;
        double v[] = {c.x, c.y}, r = NAN;
        for (int call = 0; call < 2; ++call) {  // built, then cached
            int k[2] = {c.k1, c.k2};
            const int ok = c.k2 == 0 ? expevald(&index, &k[0], v, &r) : expevald2(&index, k, v, &r);
            EXPECT_EQ(ok, c.ok) << c.text << " " << c.k1 << c.k2 << " at " << c.x << ", " << c.y;
            if (c.ok) {
                EXPECT_NEAR(r, static_cast<double>(c.expected), 4e-16 * std::fabs(static_cast<double>(c.expected)))
                    << c.text << " " << c.k1 << c.k2 << " at " << c.x << ", " << c.y;
            }
        }
        expfree(&index);
    }
}

// lsqrta with a band that is not positive stops the run where it is evaluated; folded from
// numbers it is refused when registered (it was accepted as a NaN that evaluated with success),
// and at a quiet level that accepts it, its evaluation stops the run as lsqrta(x, -9) does.
TEST(ExpressionEval, LsqrtaOfNumbersWithoutABandIsRefused)
{
    CurrentSystem system;
    SetMode(0);
    XY xy;
    {
        ScopedCapture capture;
        EXPECT_EQ(expinit("2*lsqrta(-4,-9)+x", 2, xy.p.data()), -1);
        EXPECT_EQ(expinit("lsqrta(4,0)", 2, xy.p.data()), -1);
        EXPECT_EQ(expinit("lsqrta(4,1e308*10-1e308*10)+x", 2, xy.p.data()), -1);  // a NaN band
        EXPECT_NE(capture.all(stderr).find("Attempt to compute lsqrta(-4.000000,-9.000000)"), std::string::npos);
    }
    struct Case {
        const char* text;
        double expected;
    } cases[] = {{"lsqrta(4,9)+x", 4.0 / 3 + 1}, {"lsqrta(-16,9)+x", -4 + 1}, {"lsqrta(16,9)*x", 4}};
    for (const Case& c : cases) {
        int index = expinit(c.text, 2, xy.p.data());
        ASSERT_GE(index, 0) << c.text;
        double v[] = {1, 0}, r = 0;
        EXPECT_EQ(expeval(&index, v, &r), 1);
        EXPECT_DOUBLE_EQ(r, c.expected) << c.text;
        expfree(&index);
    }
    int quiet = 1;
    expsetquieteval(&quiet);
    ScopedCapture capture;
    int index = expinit("2*lsqrta(-4,-9)+x", 2, xy.p.data());
    ASSERT_GE(index, 0);
    double v[] = {1, 0}, r = 0;
    EXPECT_THROW(expeval(&index, v, &r), zyr::runtime::SimulationExit);
    expfree(&index);
    // A band that is not a number is none either, on the compiled program and the tree walk (it
    // gave NaN with success).
    quiet = 0;
    expsetquieteval(&quiet);
    index = expinit("lsqrta(x,y)", 2, xy.p.data());
    ASSERT_GE(index, 0);
    for (double band : {std::nan(""), -0.0, -1e-300}) {
        double at[] = {4, band};
        EXPECT_THROW(expeval(&index, at, &r), zyr::runtime::SimulationExit) << band;
        Tree t("lsqrta(x,y)");
        EXPECT_THROW(t.Eval({4, band}), zyr::runtime::SimulationExit) << band;
    }
    double at[] = {4, 1e-300};
    EXPECT_EQ(expeval(&index, at, &r), 1);
    EXPECT_EQ(r, 2.0);
    expfree(&index);
}

// sign and atan2 against their closed forms: d sign(a, b) = sgn(a) sgn(b) a' and
// d atan2(a, b) = (b a' - a b') / (a^2 + b^2), on every side of the axes, b = 0 included.
TEST(ExpressionEval, DerivativesOfSignAndAtan2FollowTheirClosedForms)
{
    CurrentSystem system;
    SetMode(0);
    ClearPrintEvaluation(system.get());
    XY xy;
    std::vector<char*>& p = xy.p;
    const DerivativeCase cases[] = {
        {"sign(x,2)", -3, 0, 1, -1},         {"sign(x,2)", 3, 0, 1, 1},
        {"sign(x,y)", 3, -1, 1, -1},         {"sign(x,y)", -3, -1, 1, 1},
        {"sign(x,y)", -3, -1, 2, 0},         {"sign(x*x*x,y)", -2, 1, 1, -12},  // |x^3|' = -3x^2 for x < 0
        {"sign(x*y,y)", -2, -3, 2, 2},                                          // -|xy| = -xy here: d/dy = -x
        {"atan2(1,y)", 0, 0, 2, -1},         {"atan2(x,y)", 2, 0, 1, 0},
        {"atan2(x,y)", 2, 0, 2, -0.5},       {"atan2(x,y)", -1, -1, 1, -0.5},
        {"atan2(x,y)", -1, -1, 2, 0.5},      {"atan2(x,y)", 3, -4, 1, -4.0 / 25},
        {"atan2(x,y)", 3, -4, 2, -3.0 / 25}, {"atan2(x*x,y)", -1, 0, 1, 0},  // (0 * 2x - x^2 * 0) / x^4
    };
    ScopedCapture capture;
    ExpectDerivatives(xy, cases, 1e-15, 0.0);
    EXPECT_EQ(capture.all(), "");

    // Central differences at random points of all four quadrants, away from the kinks.
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-2, 2);
    for (const char* text : {"sign(x*y,y-x)", "atan2(x*y,y-x)", "atan2(sin(x),y)"}) {
        int index = expinit(text, 2, p.data());
        ASSERT_GE(index, 0);
        for (int trial = 0; trial < 200; ++trial) {
            double v[] = {u(rng), u(rng)};
            if (std::fabs(v[0] * v[1]) < 0.1 || std::fabs(v[1] - v[0]) < 0.1 || std::fabs(v[1]) < 0.1) continue;
            for (int k = 1; k <= 2; ++k) {
                double d = 0;
                ASSERT_EQ(expevald(&index, &k, v, &d), 1);
                const double h = 1e-6;
                double a[] = {v[0], v[1]}, b[] = {v[0], v[1]};
                a[k - 1] += h;
                b[k - 1] -= h;
                double fa = 0, fb = 0;
                expeval(&index, a, &fa);
                expeval(&index, b, &fb);
                const double fd = (fa - fb) / (2 * h);
                EXPECT_NEAR(d, fd, 1e-6 * std::max(1.0, std::fabs(fd))) << text << " at " << v[0] << ", " << v[1];
            }
        }
        expfree(&index);
    }
}

// sabs, smin, smax inside their bands and mod against the derivatives of their closed forms:
// sabs(a, w) = a^2 / (2w) + w/2 for |a| < w; smin(a, b) = a - (a - b + w)^2 / (4w) and
// smax(a, b) = a + (b - a + w)^2 / (4w) within w = (|b| + 1) 1e-6 of b (so smin(x, x) =
// x - w/4 and smax(x, x) = x + w/4); mod(a, m) = a - floor(a/m) m for m > 0, a otherwise.
TEST(ExpressionEval, DerivativesInsideSmoothBandsAndOfMod)
{
    CurrentSystem system;
    SetMode(0);
    ClearPrintEvaluation(system.get());
    XY xy;
    std::vector<char*>& p = xy.p;
    const DerivativeCase cases[] = {
        {"sabs(x,2)", 0.5, 0, 1, 0.25},    // a / w
        {"sabs(x,2)", -0.5, 0, 1, -0.25},  //
        {"sabs(x,2)", 3, 0, 1, 1},         // outside the band: the slope of abs
        {"sabs(x,2)", -3, 0, 1, -1},       //
        {"sabs(x*y,y)", 0.5, 2, 1, 1},     // x^2 y / 2 + y / 2: d/dx = x y
        {"sabs(x*y,y)", 0.5, 2, 2, 0.625},  // d/dy = x^2 / 2 + 1/2
        {"sabs(x,y)", 0, 0, 1, 1},         // an empty band: the value is x
        {"smin(x,1)", 1, 0, 1, 0.5},       // the middle of the band
        {"smax(x,1)", 1, 0, 1, 0.5},       //
        {"smin(x,1)", 3, 0, 1, 0},         // outside: the argument taken
        {"smin(x,1)", -1, 0, 1, 1},        //
        {"smax(x,1)", 3, 0, 1, 1},         //
        {"smax(x,1)", -1, 0, 1, 0},        //
        {"smin(x,2)", 2 + 1.5e-6, 0, 1, 0.25},  // a quarter of the band from its top: 1 - r/2, r = 1.5
        {"smin(x,y)", 2, 2, 1, 0.5},       //
        {"smin(x,y)", 2, 2, 2, 0.5 - 0.25e-6},  // the two sum to d/dx (x - w/4) = 1 - 1e-6/4
        {"smax(x,y)", 2, 2, 1, 0.5},
        {"smax(x,y)", 2, 2, 2, 0.5 + 0.25e-6},  // and to d/dx (x + w/4) = 1 + 1e-6/4
        {"smax(x,y)", -2, -2, 2, 0.5 - 0.25e-6},  // |y| falls as y rises here
        {"mod(x,y)", 7, 2, 2, -3},         // - floor(7/2)
        {"mod(x,y)", 7, 2, 1, 1},
        {"mod(x*y,y)", 3.5, 2, 2, 0.5},    // x - floor(x)
        {"mod(x,y)", 7, -1, 2, 0},         // no period: the value is x
        {"mod(x,y)", 7, 0, 2, 0},
    };
    ScopedCapture capture;
    ExpectDerivatives(xy, cases, 1e-9, 1e-9);
    // The curvature inside the band: d2/dx2 sabs(x, 2) = 1/w, d2/dx2 smin(x, 1) = -1/(2w).
    struct Curvature {
        const char* text;
        double x, expected;
    } curvatures[] = {{"sabs(x,2)", 0.5, 0.5}, {"smin(x,1)", 1, -1 / (2 * 2e-6)}, {"smax(x,1)", 1, 1 / (2 * 2e-6)}};
    for (const Curvature& c : curvatures) {
        int index = expinit(c.text, 2, p.data());
        ASSERT_GE(index, 0);
        double v[] = {c.x, 0}, d2 = 0;
        int kk[2] = {1, 1};
        EXPECT_EQ(expevald2(&index, kk, v, &d2), 1) << c.text;
        EXPECT_NEAR(d2, c.expected, 1e-9 * std::fabs(c.expected)) << c.text;
        expfree(&index);
    }
    EXPECT_EQ(capture.all(), "");
}

// sabs, smin and smax: the first and second derivatives agree with central differences of the
// library's own value over a fixed-seed family of points inside and outside the bands, for both
// signs of the width (sabs takes the band |w|) and of b, at scales 1e-12 to 1e12. The points stay
// a tenth of the band away from its edges, where the curvature jumps.
TEST(ExpressionEval, SmoothBandDerivativesAgreeWithTheValueForBothSigns)
{
    CurrentSystem system;
    SetMode(0);
    ClearPrintEvaluation(system.get());
    XY xy;
    std::mt19937 rng(9402);
    std::uniform_real_distribution<double> decade(-12, 12), inside(-0.9, 0.9), outside(1.1, 3);
    ScopedCapture capture;
    for (const char* text : {"sabs(x,y)", "smin(x,y)", "smax(x,y)"}) {
        const bool isAbs = text[1] == 'a';
        int index = expinit(text, 2, xy.p.data());
        ASSERT_GE(index, 0);
        for (int trial = 0; trial < 400; ++trial) {
            const double y = (trial % 2 ? -1 : 1) * std::pow(10.0, decade(rng));
            // the band: |y| about 0 for sabs, (|y| + 1) 1e-6 about y for smin and smax
            const double band = isAbs ? std::fabs(y) : (std::fabs(y) + 1) * 1e-6;
            const double centre = isAbs ? 0.0 : y;
            const double u = trial % 4 < 2 ? inside(rng) : (trial % 3 ? 1 : -1) * outside(rng);
            const double x = centre + u * band;
            if (x == centre) continue;
            // steps far inside the band and, for smin and smax, inside |y| (the kink of |b|)
            const double hk = 1e-4 * (isAbs ? band : std::min(band, std::fabs(y)));
            for (int k = 1; k <= 2; ++k) {
                double v[] = {x, y};
                double d = 0;
                ASSERT_EQ(expevald(&index, &k, v, &d), 1) << text;
                double a[] = {x, y}, b[] = {x, y};
                a[k - 1] += hk;
                b[k - 1] -= hk;
                double fa = 0, fb = 0;
                ASSERT_EQ(expeval(&index, a, &fa), 1);
                ASSERT_EQ(expeval(&index, b, &fb), 1);
                const double fd = (fa - fb) / (a[k - 1] - b[k - 1]);
                EXPECT_NEAR(d, fd, 1e-5 * std::max(1.0, std::fabs(fd)))
                    << text << " d/d" << xy.names[size_t(k - 1)] << " at x = " << x << ", y = " << y;
                for (int j = 1; j <= 2; ++j) {
                    int kk[2] = {k, j};
                    double d2 = 0;
                    ASSERT_EQ(expevald2(&index, kk, v, &d2), 1) << text;
                    double c[] = {x, y}, e[] = {x, y};
                    c[j - 1] += hk;
                    e[j - 1] -= hk;
                    double ga = 0, gb = 0;
                    ASSERT_EQ(expevald(&index, &k, c, &ga), 1);
                    ASSERT_EQ(expevald(&index, &k, e, &gb), 1);
                    const double fd2 = (ga - gb) / (c[j - 1] - e[j - 1]);
                    EXPECT_NEAR(d2, fd2, 1e-4 * std::max(1.0 / band, std::fabs(fd2)))
                        << text << " d2/d" << xy.names[size_t(k - 1)] << "d" << xy.names[size_t(j - 1)] << " at x = " << x
                        << ", y = " << y;
                }
            }
        }
        expfree(&index);
    }
    EXPECT_EQ(capture.all(), "");
}

// x^2 is the platform's power function in the tree walk and in the compiled program, whether the
// exponent is written or computed: the same bits as pow(x, 2), which are not those of x * x for
// some x (the issue measured about 0.08 % of [1, 2)).
TEST(ExpressionEval, SquaresAreThePowerFunctionInBothEvaluations)
{
    CurrentSystem system;
    SetMode(0);
    std::vector<std::string> names = {"x", "y"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-300, 300);
    // The exponent of the reference read at run time: with a constant 2 the compiler would put
    // the product in place of the call.
    volatile double two = 2.0;
    const double opaqueTwo = two;
    for (const char* text : {"x^2", "x^y", "(x+1)^2"}) {
        int index = expinit(text, 2, p.data());
        ASSERT_GE(index, 0);
        BinaryTree* tree = GetBinaryTreeList()->entries[index].tree;
        int mismatches = 0, notProducts = 0;
        for (int trial = 0; trial < 100000; ++trial) {
            // half the bases in [1, 2), where the two roundings part most often
            const double x = trial % 2 ? std::ldexp(mantissa(rng), exponent(rng)) : 1.5 + mantissa(rng) / 2;
            double v[] = {x, 2};
            double compiled = 0;
            expeval(&index, v, &compiled);
            int ok = 1, disc = 0;
            const double walked = EvaluateTree(tree, v, &ok, &disc, 0, 1);
            const double base = std::string(text) == "(x+1)^2" ? v[0] + 1 : v[0];
            const double power = std::pow(base, opaqueTwo);
            if (std::memcmp(&compiled, &power, sizeof(double)) != 0 || std::memcmp(&walked, &power, sizeof(double)) != 0)
                ++mismatches;
            if (walked != base * base) ++notProducts;
        }
        EXPECT_EQ(mismatches, 0) << text;
        EXPECT_GT(notProducts, 0) << text << ": no base told the power function from the product";
        expfree(&index);
    }
}

// Whole powers, squares included, take the power function; as products (0.3 * 0.3 * 0.3,
// (7.1 * 7.1) * (7.1 * 7.1), 1.0368391627375619 * 1.0368391627375619 = 1.0750354493863286) these
// are one unit in the last place off. The expected bits are the C library's pow, written out
// (the square as the issue measured it): the tree walk, the compiled programs and the folding of
// constants all give them, with the exponent written or computed.
TEST(ExpressionEval, WholePowersTakeThePowerFunction)
{
    CurrentSystem system;
    SetMode(0);
    struct Case {
        double base;
        int exponent;
        double expected;
    } cases[] = {
        {0.3, 3, 0.026999999999999996}, {-0.3, 3, -0.026999999999999996}, {7.1, 4, 2541.1680999999994},
        {0.7, 4, 0.24009999999999995},  {2.3, 3, 12.166999999999998}, {1.0368391627375619, 2, 1.0750354493863283},
    };
    std::vector<std::string> names = {"x", "y"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + "^" + std::to_string(c.exponent));
        volatile double exponent = c.exponent;  // a run-time exponent: the library's pow itself
        ASSERT_EQ(std::pow(c.base, static_cast<double>(exponent)), c.expected) << "the reference itself";
        if (c.exponent == 2) {
            ASSERT_NE(c.base * c.base, c.expected) << "a square where the product differs";
        }
        const std::string power = "x^" + std::to_string(c.exponent);
        double v[] = {c.base, static_cast<double>(c.exponent)};
        for (const std::string& text : {power, std::string("x^y")}) {
            SCOPED_TRACE(text);
            Tree walked(text.c_str());
            EXPECT_EQ(walked.Eval({v[0], v[1]}), c.expected);
            int index = expinit(text.c_str(), 2, p.data());
            ASSERT_GE(index, 0);
            double compiled = 0;
            EXPECT_EQ(expeval(&index, v, &compiled), 1);
            EXPECT_EQ(compiled, c.expected);
            expfree(&index);
        }
        char number[64];
        std::snprintf(number, sizeof number, "(%.17g)^%d", c.base, c.exponent);
        Tree folded(number);
        ASSERT_EQ(folded.get()->kind, static_cast<uint32_t>(NODE_CONSTANT)) << number;
        EXPECT_EQ(folded.get()->value, c.expected) << number;
    }
}

// The exponents of a long product come out of a loop, not a recursion per factor.
TEST(ExpressionEval, UnitExponentsOfALongProduct)
{
    CurrentSystem system;
    std::string text = "kg";
    for (int i = 1; i < 20000; ++i) text += i % 3 == 0 ? "/s" : "*m";
    Tree unit(text.c_str(), {"kg", "m", "s"});
    ASSERT_NE(unit.get(), nullptr);
    int ok = 1;
    const int lengthOnly[] = {0, 1, 0};
    const int timeOnly[] = {0, 0, 1};
    EXPECT_EQ(LocalEvaluateUnitPowers(unit.get(), lengthOnly, &ok), 19999 - 6666);
    EXPECT_EQ(LocalEvaluateUnitPowers(unit.get(), timeOnly, &ok), -6666);
    EXPECT_EQ(ok, 1);
}

TEST(ExpressionEval, DerivativeTreesBeforeSimplification)
{
    CurrentSystem system;
    Tree cube("x^3");
    BinaryTree* d = GetTreeDerivative(cube.get(), 0, nullptr, 0);
    // (3 * 1) * x^(3 - 1)
    ASSERT_EQ(d->kind, static_cast<uint32_t>(NODE_TIMES));
    EXPECT_EQ(d->left->kind, static_cast<uint32_t>(NODE_TIMES));
    EXPECT_EQ(d->left->left->value, 3);
    EXPECT_EQ(d->left->right->value, 1);
    EXPECT_EQ(d->right->kind, static_cast<uint32_t>(NODE_POWER));
    EXPECT_EQ(d->right->right->kind, static_cast<uint32_t>(NODE_MINUS));
    FreeBinaryTree(d);

    Tree exp("2^x");
    d = GetTreeDerivative(exp.get(), 0, nullptr, 0);
    // (x' log(2) + (x * 0) / 2) * 2^x: the general power rule, whose x' log(2) is the scaled
    // logarithm of derivative trees
    ASSERT_EQ(d->kind, static_cast<uint32_t>(NODE_TIMES));
    EXPECT_EQ(d->left->kind, static_cast<uint32_t>(NODE_PLUS));
    EXPECT_EQ(d->left->left->index, FN_SCALED_LOG);
    EXPECT_EQ(d->left->left->right->value, 2);
    FreeBinaryTree(d);
}

TEST(ExpressionEval, UnitExponentsOfACompoundUnit)
{
    CurrentSystem system;
    Tree unit("kg*m/s^2", {"kg", "m", "s"});
    struct Case {
        std::vector<int> exponents;
        int expected;
    } cases[] = {{{1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{0, 0, 1}, -2}, {{0, 2, 3}, -4}};
    for (const Case& c : cases) {
        int ok = 1;
        EXPECT_EQ(LocalEvaluateUnitPowers(unit.get(), c.exponents.data(), &ok), c.expected);
        EXPECT_EQ(ok, 1);
    }
    Tree sum("kg+m", {"kg", "m", "s"});
    int ok = 1;
    ScopedCapture capture;
    std::vector<int> e = {1, 0, 0};
    LocalEvaluateUnitPowers(sum.get(), e.data(), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(capture.all(stderr), "\nLocalEvaluateUnitPowers : tree type 6 not defined.");
}

TEST(ExpressionEval, TransitionsMeetBothLevelsAndTheirMeanAtTheMiddle)
{
    CurrentSystem system;
    double y1 = 2, y2 = 10, x1 = 1, x2 = 3;
    double mid = 2, below = 0, above = 4;
    EXPECT_NEAR(tanhtransition(&y1, &y2, &mid, &x1, &x2), 6, 1e-12);
    EXPECT_NEAR(polytransition9(&y1, &y2, &mid, &x1, &x2), 6, 1e-12);
    EXPECT_NEAR(polytransition5(&y1, &y2, &mid, &x1, &x2), 6, 1e-12);
    EXPECT_EQ(polytransition9(&y1, &y2, &below, &x1, &x2), 2);
    EXPECT_EQ(polytransition5(&y1, &y2, &above, &x1, &x2), 10);
    EXPECT_NEAR(tanhtransition(&y1, &y2, &x1, &x1, &x2), 2 + 8 * (1 - std::tanh(4.0)) / 2, 1e-12);
    // A quarter into the band: the closed forms of the two polynomial weights.
    double q = 1.5;
    const double t = 0.25;
    const double w9 = std::pow(1 - t, 5) * (1 + 5 * t + 15 * t * t + 35 * t * t * t + 70 * t * t * t * t);
    const double w5 = std::pow(1 - t, 2) * (1 + 2 * t - 4 * t * t + 8 * t * t * t);
    EXPECT_NEAR(polytransition9(&y1, &y2, &q, &x1, &x2), 10 + w9 * (2 - 10), 1e-12);
    EXPECT_NEAR(polytransition5(&y1, &y2, &q, &x1, &x2), 10 + w5 * (2 - 10), 1e-12);
}

// The square (1 - t)^2 of polytransition5 is the platform's power function, not the product:
// with y1 = 1, y2 = 0 and the band [0, 1] the result is the weight itself, pow(1 - t, 2) times the
// polynomial, to the bit; for some t the product would round differently.
TEST(ExpressionEval, PolyTransitionSquaresThroughThePowerFunction)
{
    CurrentSystem system;
    volatile double two = 2.0;  // read at run time, so that the reference calls pow
    const double exponent = two;
    double y1 = 1, y2 = 0, x1 = 0, x2 = 1;
    int mismatches = 0, productsDiffer = 0;
    for (int i = 1; i < 20000; ++i) {
        double x = i / 40000.0;  // t = x, and 1 - t is exact
        const double u = 1 - x;
        const double polynomial = 1 + 2 * x - 4 * x * x + 8 * x * x * x;
        const double want = 0 + std::pow(u, exponent) * polynomial * (1 - 0);
        if (polytransition5(&y1, &y2, &x, &x1, &x2) != want) ++mismatches;
        if (u * u * polynomial != want) ++productsDiffer;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(productsDiffer, 0) << "no t told the power function from the product";
}

}  // namespace

namespace {

// The compiled program of a registered expression and the recursive walk of its tree give the
// same value, success flag and discontinuity flag, in free and in locked evaluations.
TEST(ExpressionEval, CompiledProgramsAgreeWithTheTreeWalk)
{
    CurrentSystem system;
    SetPrintEvaluation(system.get());
    const char* texts[] = {
        "3*x^3-2*x^2+x-7",
        "((0.5*x+1.5)*x-2)*x/y",
        "exp(-x/y)*log(y)+x^1.5",
        "max(x,min(y,z))",
        "(x>y)*x+(x<=y)*y*y",
        "2-x",
        "x-(y*z)",
        "2/(x-y)",
        "y/x",
        "x^y",
        "(x-y)^2",
        "sqrt(x-y)+abs(x-z)",
        "sign(x,y-z)+lsqrta(x-y,0.5)+mod(x,y)",
        "floor(x*3)+ceil(y)+round(z*7)",
        "!(x<y)||(z==x)&&(y!=z)",
        "atan2(x,y)+asin(z)+acos(z-1)+acosh(y+1)+atanh(z-0.5)",
        "smin(x,y)+smax(y,z)+sabs(x-y,0.1)",
        "max(x,y,z,1)-min(2,x,y)",
        "sin(x)*cos(y)*tan(z)+sinh(x)-cosh(y)+tanh(z)+asinh(x)+log10(y)",
        "z*(x<y)*y+(y>=1)*x*(x!=0.5)-(x-y>z)*z",
        "(x^3+y^4)*(x==y)",
        "x/y+(2>x)*(x<=z)",
        "x^0+y^4+z^-2+(x-y)^0.5+log(y-x)+sqrt(z-x)",
    };
    std::vector<std::string> names = {"x", "y", "z"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2, 3);
    ScopedCapture capture;  // the domain errors of random points are expected here
    for (const char* text : texts) {
        int index = expinit(text, 3, p.data());
        ASSERT_GE(index, 0) << text;
        BinaryTree* tree = GetBinaryTreeList()->entries[index].tree;
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<double> v = {u(rng), u(rng), u(rng)};
            if (trial % 7 == 0) v[1] = v[0];  // ties and zero divisors
            for (int mode : {0, 2, 1}) {
                SetMode(mode);
                double compiled = 0;
                int compiledOk = expeval(&index, v.data(), &compiled);
                int compiledState = GetDisconState();
                SetMode(mode);
                int ok = 1, disc = 0;
                double walked = EvaluateTree(tree, v.data(), &ok, &disc, 0, 1);
                if (disc) FlagDiscon(&disc);
                EXPECT_TRUE(compiled == walked || (std::isnan(compiled) && std::isnan(walked)))
                    << text << " mode " << mode << ": " << compiled << " vs " << walked;
                EXPECT_EQ(compiledOk, ok) << text;
                EXPECT_EQ(compiledState, GetDisconState()) << text;
            }
        }
        expfree(&index);
    }
}

// Texts that are a number take the constant's short path; texts that only look constant are
// still evaluated: against the tree walk, at a finite and an infinite x, twice each.
TEST(ExpressionEval, NumbersAndTextsThatOnlyLookConstant)
{
    CurrentSystem system;
    SetPrintEvaluation(system.get());
    const char* texts[] = {"2.5", "-150", "4.2e-3", "0*x+3", "x-x", "x/x", "(1>0)*7"};
    std::vector<std::string> names = {"x"};
    std::vector<char*> p = {names[0].data()};
    ScopedCapture capture;  // x/x at an infinite x reports at print evaluations
    for (const char* text : texts) {
        int index = expinit(text, 1, p.data());
        ASSERT_GE(index, 0) << text;
        BinaryTree* tree = GetBinaryTreeList()->entries[index].tree;
        for (double x : {0.75, HUGE_VAL, 0.75}) {
            SetMode(0);
            double compiled = -1;
            const int compiledOk = expeval(&index, &x, &compiled);
            int ok = 1, disc = 0;
            const double walked = EvaluateTree(tree, &x, &ok, &disc, 0, 1);
            EXPECT_TRUE(std::memcmp(&compiled, &walked, sizeof walked) == 0 ||
                        (std::isnan(compiled) && std::isnan(walked)))
                << text << " at " << x << ": " << compiled << " vs " << walked;
            EXPECT_EQ(compiledOk, ok) << text << " at " << x;
        }
        expfree(&index);
    }
    double x = 1;
    for (const auto& [text, value] : {std::pair{"2.5", 2.5}, {"-150", -150.0}, {"4.2e-3", 4.2e-3}}) {
        int index = expinit(text, 1, p.data());
        double got = 0;
        EXPECT_EQ(expeval(&index, &x, &got), 1);
        EXPECT_EQ(got, value) << text;
        expfree(&index);
    }
}

TEST(ExpressionEval, DerivativesThatCannotBeMadeStopTheRun)
{
    CurrentSystem system;
    std::vector<std::string> names = {"x", "y"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    double v[] = {1, 2};
    double r = 0;
    int k = 1;
    {
        int index = expinit("x!y", 2, p.data());
        ScopedCapture capture;
        EXPECT_THROW(expevald(&index, &k, v, &r), zyr::runtime::SimulationExit);
        EXPECT_EQ(capture.all(stderr), "The expression cannot be differentiated.\n");
    }
    {
        // A long product: its derivative would hold millions of nodes.
        std::string product = "x";
        for (int i = 0; i < 900; ++i) product += "*x";
        int index = expinit(product.c_str(), 2, p.data());
        ASSERT_GE(index, 0);
        ScopedCapture capture;
        EXPECT_THROW(expevald(&index, &k, v, &r), zyr::runtime::SimulationExit);
        EXPECT_EQ(capture.all(stderr), "Derivative expression too large.\n");
    }
    {
        // A chain of powers differentiates in time: each level builds its exponent's derivative once.
        std::string chain = "x";
        for (int i = 0; i < 60; ++i) chain += "^x";
        int index = expinit(chain.c_str(), 2, p.data());
        ASSERT_GE(index, 0);
        EXPECT_EQ(expevald(&index, &k, v, &r), 1);
        EXPECT_DOUBLE_EQ(r, 1);
    }
}

// A direct caller that hands over a max or min chain node without a left operand (the tail that
// holds a chain's last argument) gets the message with the function's name, and the run stops.
TEST(ExpressionEval, DerivativeOfAChainTailNamesItsFunction)
{
    CurrentSystem system;
    std::vector<std::string> names = {"x", "y"};
    std::vector<char*> p;
    for (std::string& n : names) p.push_back(n.data());
    BinaryTree* tree = BuildTree(0, "max(x,y)", 2, p.data());
    ASSERT_NE(tree, nullptr);
    BinaryTree* tail = tree->right;
    ASSERT_NE(tail, nullptr);
    ASSERT_EQ(tail->kind, static_cast<uint32_t>(NODE_FUNCTION));
    ASSERT_EQ(tail->left, nullptr);
    const struct {
        int code;
        const char* name;
    } cases[] = {{FN_MAX, "max"}, {FN_MIN, "min"}, {FN_SMAX, "smax"}, {FN_SMIN, "smin"}};
    for (const auto& c : cases) {
        tail->index = c.code;
        ScopedCapture capture;
        EXPECT_THROW(GetTreeDerivative(tail, 0, nullptr, 0), zyr::runtime::SimulationExit) << c.name;
        EXPECT_EQ(capture.all(stderr), std::string("GetFunctionDerivative : cannot differentiate the ") + c.name +
                                           " chain without a left operand.\n");
    }
    FreeBinaryTree(tree);
}

}  // namespace
