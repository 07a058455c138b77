// The expression language from text to value: precedence, associativity, prefix forms,
// functions, numbers and names, and the exact messages of every refused text.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// Variables of the value table, with their values.
std::vector<std::string> kNames = {"x", "x1", "y", "abc", "R"};
std::vector<double> kValues = {3, 10, 2, 5, 4};

struct Registered {
    int index;
    std::string messages;
};

Registered Register(const std::string& text, std::vector<std::string> names = kNames, int quiet = 0)
{
    ScopedCapture capture;
    std::vector<char*> pointers;
    for (std::string& n : names) pointers.push_back(n.data());
    int index = quiet ? expinitquiet(GetCurrentSystem(), text.c_str(), static_cast<int>(pointers.size()),
                                     pointers.data(), quiet)
                      : expinit(text.c_str(), static_cast<int>(pointers.size()), pointers.data());
    return {index, capture.all()};
}

double Value(const std::string& text)
{
    Registered r = Register(text);
    EXPECT_GE(r.index, 0) << text << "\n" << r.messages;
    if (r.index < 0) return NAN;
    double result = NAN;
    std::vector<double> values = kValues;
    EXPECT_EQ(expeval(&r.index, values.data(), &result), 1) << text;
    expfree(&r.index);
    return result;
}

// The report of the parser: the message, then the text from the offending token on.
std::string Report(const std::string& message, const std::string& text)
{
    return "\n\n" + message + "\n" + text + "\n^\n\n";
}

TEST(ExpressionLanguage, ValuesFollowPrecedenceAssociativityAndPrefixRules)
{
    CurrentSystem system;
    const double pi = 3.141592653589793;
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2+3*4", 14},
        {"2^3^2", 512},  // right-associative power
        {"2**3**2", 512},
        {"(2^3)^2", 64},
        {"1-2-3", -4},  // left-associative
        {"8/4/2", 1},
        {"x*-y*abc", -30},  // a*-b*c is a*(-b)*c
        {"x*-y^2", -12},    // a*-b^2 is a*(-(b^2))
        {"-x^2", -9},
        {"--2", 2},
        {"+x", 3},
        {"-x+y", -1},
        {"-x*y", -6},
        {"2^-1", 0.5},
        {"x^-2/3", std::pow(3.0, -2.0 / 3.0)},  // the run after the unary minus takes "2/3"
        // after "*" or "/" a unary minus negates its own operand only (x1 = 10, y = 2, abc = 5)
        {"8/-y/y", -2},            // (8/-2)/2, not 8/(-(2/2)) = -8
        {"x1/-y/abc", -1},         // (10/-2)/5
        {"x1/-y^2/abc", -0.5},     // (10/-(2^2))/5: the power stays with its operand
        {"x1*-y/abc", -4},         // (10*-2)/5
        {"x1/-y*abc", -25},        // (10/-2)*5
        {"x1/(-y)/abc", -1},       // written with the parentheses: same value
        {"x1+-y/abc", 9.6},        // 10 + (-2/5)
        {"x^-y/y", 1.0 / 3.0},     // after "^" the run still takes the quotient: 3^(-(2/2))
        {"x1+0.01*8/-2/2", 9.98},  // 10 + ((0.08/-2)/2)
        {"x^-1.5", std::pow(3.0, -1.5)},
        {"x1+x", 13},  // x1 is not taken for x
        {"PI*R", 4 * pi},
        {"Pi", pi},
        {"pI+0", pi},
        {"1.5d3", 1500},
        {"1.5D3", 1500},
        {".5+5.", 5.5},
        {"2e-1*10", 2},
        {"1e308", 1e308},
        {"x* *y", 9},  // blanks go first: x**y
        {"1<2==3<4", 1},
        {"1<2==3>4", 0},
        {"x==3", 1},
        {"x!=3", 0},
        {"x>=3", 1},
        {"x<=2", 0},
        {"x>2&&y>2", 0},
        {"x>2||y>2", 1},
        {"!0", 1},
        {"!x", 0},
        {"!x<2", 1},   // !(x<2)
        {"!0&&0", 0},  // (!0)&&0
        {"!x+y", 0},   // !(x+y)
        {"max(x,y,abc)", 5},
        {"max(abc)", 5},
        {"min(x,y)", 2},
        {"max(1,2,x)", 3},
        {"MAX(y,1)", 2},
        {"sinh(0)", 0},
        {"sqrt(abc*abc)", 5},
        {"log10(100)", 2},
        {"log(exp(2))", 2},
        {"atan2(1,1)", pi / 4},
        {"sign(-2,0)", 2},
        {"sign(2,-1e-300)", -2},
        {"sign(y,-x)", -2},
        {"mod(abc,x)", 2},
        {"round(2.5)", 3},
        {"round(-2.5)", -2},
        {"floor(-2.5)", -3},
        {"ceil(2.1)", 3},
        {"abs(-3)", 3},
        {"fabs(x-abc)", 2},
        {"lsqrta(abc,4)", std::sqrt(5.0)},
        {"lsqrta(1,4)", 0.5},
        {"asinh(0)+acosh(1)+atanh(0)", 0},
        {"cosh(0)+tanh(0)+cos(0)+sin(0)+tan(0)+atan(0)+asin(0)+acos(1)", 2},
    };
    for (const Case& c : cases) {
        double v = Value(c.text);
        EXPECT_NEAR(v, c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << c.text;
    }
}

TEST(ExpressionLanguage, RefusedTextsGiveTheirExactMessage)
{
    CurrentSystem system;
    struct Case {
        const char* text;
        std::string messages;
    } cases[] = {
        {"1e1000", Report("Missing operator or function", "0")},
        {"x*-1e-3", Report("Cannot extract a valid token from the string", "1e")},
        {"2x", Report("Missing operator or function", "x")},
        {"2(x)", Report("Unable to add string", "(x)")},
        {"2sin(x)", Report("Missing operator", "sin(x)")},
        {"max(x)", Report("Error in function arguments", "x")},
        {"max(x1)", Report("Error in function arguments", "x1")},
        {"atan2(x,y,abc)", Report("Too many arguments for function.", "abc")},
        {"atan2(abc)", "\nUnable to deal with function arguments.\n"},
        {"max(x,y,)", "\nUnable to deal with function arguments.\n"},
        // Each argument is built before the arguments are counted: a piece that does not build
        // fails the call with its own report.
        {"atan2(x,y,qq)", Report("Cannot extract a valid token from the string", "qq")},
        {"atan2(qqq)", Report("Cannot extract a valid token from the string", "qqq")},
        {"max(qqq,)", Report("Cannot extract a valid token from the string", "qqq")},
        {"atan2(ab)", Report("Error in function arguments", "ab")},
        {"(x+y", "\n\nString has missing right brackets\n(x+y\n\n"},
        {"x+y)", "\n\nString contains an unmatched right bracket\nx+y)\n   ^\n\n"},
        {"x\ty", "\n\nIllegal character in string\nx\ty\n ^\n\n"},
        {"x+", Report("Cannot add arithmetic operation", "+")},
        {"*x", Report("Cannot add arithmetic operation", "*x")},
        {"x&&!y", Report("Cannot add arithmetic operation", "!y")},
        {"x+*y", Report("Cannot add arithmetic operation", "*y")},
        {"-", Report("Cannot add arithmetic operation", "-")},
        {"x,y", Report("Character `,' not valid in this string", ",y")},
        {"sin(x,y)", Report("Character `,' not valid in this string", ",y")},
        {"foo+1", Report("Cannot extract a valid token from the string", "foo+1")},
        {"x*-sin(x)", Report("Cannot extract a valid token from the string", "sin")},
        {"", "\n\nThere is no string.\n\n"},
        {"   ", Report("String contains only blank characters", "")},
        {"()", ""},
        {"max(x,,y)", ""},
    };
    for (const Case& c : cases) {
        Registered r = Register(c.text);
        EXPECT_EQ(r.index, -1) << c.text;
        EXPECT_EQ(r.messages, c.messages) << c.text;
    }
}

TEST(ExpressionLanguage, QuietRegistrationSuppressesReportsOnly)
{
    CurrentSystem system;
    Registered quiet = Register("x+", kNames, 1);
    EXPECT_EQ(quiet.index, -1);
    EXPECT_EQ(quiet.messages, "");
    // Messages that are always printed stay.
    Registered brackets = Register("(x", kNames, 1);
    EXPECT_EQ(brackets.index, -1);
    EXPECT_EQ(brackets.messages, "\n\nString has missing right brackets\n(x\n\n");
    // An argument that does not build fails quietly before the arguments are counted.
    Registered argument = Register("atan2(qqq)", kNames, 1);
    EXPECT_EQ(argument.index, -1);
    EXPECT_EQ(argument.messages, "");
}

TEST(ExpressionLanguage, VariableNamesAreCheckedAndCleaned)
{
    CurrentSystem system;
    struct Case {
        std::vector<std::string> names;
        std::string messages;
    } cases[] = {
        {{"2x"}, "\n\nToken 2x does not start with a letter\n\n"},
        {{""}, "\n\nNull token detected.\n\n"},
        {{"   "}, "\n\nToken contains only blanks.\n\n"},
        {{"a-b"}, "\n\nIllegal character in token\na-b\n ^\n\n"},
    };
    for (const Case& c : cases) {
        Registered r = Register("1", c.names);
        EXPECT_EQ(r.index, -1);
        EXPECT_EQ(r.messages, c.messages);
    }

    // A name written with a blank becomes one name, in the caller's string too.
    std::string name = "x y";
    char* names[] = {name.data()};
    int index = expinit("XY*2", 1, names);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(names[0], "xy");
    double value = 4;
    double result = 0;
    EXPECT_EQ(expeval(&index, &value, &result), 1);
    EXPECT_EQ(result, 8);
}

TEST(ExpressionLanguage, NotAfterAnOperandPassesTheCheckButStopsTheEvaluation)
{
    CurrentSystem system;
    Registered r = Register("x!y");
    ASSERT_GE(r.index, 0) << r.messages;
    ScopedCapture capture;
    std::vector<double> values = kValues;
    EXPECT_THROW(EvaluateExpression(r.index, values.data()), zyr::runtime::SimulationExit);
    EXPECT_EQ(capture.all(stderr), "\nEvaluateTree : tree type 20 not defined.\nTerminating program.\n");
}

TEST(ExpressionLanguage, DeepNestingIsASyntaxErrorNotACrash)
{
    CurrentSystem system;
    const std::string nested = std::string(5000, '(') + "x" + std::string(5000, ')');
    const std::string power = [] {
        std::string s = "x";
        for (int i = 0; i < 3000; ++i) s += "^x";
        return s;
    }();
    for (const std::string& text : {nested, power}) {
        Registered r = Register(text);
        EXPECT_EQ(r.index, -1);
        EXPECT_NE(r.messages.find("Expression nested too deeply"), std::string::npos) << text.substr(0, 20);
    }
    // Depths well inside the limit still work.
    EXPECT_EQ(Value(std::string(100, '(') + "x" + std::string(100, ')')), 3);
}

// The depth limit counts nesting: a flat chain of sums, products or comparisons is no deeper
// than one of its terms, however long it is. Such chains are evaluated, simplified and compiled
// in loops, so long ones neither are refused nor exhaust the stack.
TEST(ExpressionLanguage, FlatChainsOfAnyLengthAreNotNesting)
{
    CurrentSystem system;
    auto chain = [](const std::string& first, const std::string& link, int terms) {
        std::string s = first;
        for (int i = 1; i < terms; ++i) s += link;
        return s;
    };
    struct Case {
        std::string text;
        double value;  // at x = 3, y = 2
    } cases[] = {
        {chain("x", "+x", 1001), 3003},
        {chain("x", "-y", 1001), 3 - 2000},
        {chain("y", "*y/y", 1001), 2},
        {chain("1", "*y/y*x/x", 1001), 1},
        {chain("y", "*-1", 1001), 2},  // x*-1 is x*(-1): groups on the right of the chain
        {chain("x", "+x*y-y", 1001), 3 + 1000 * 4},
        {chain("x", "+x", 40000), 120000},
        {chain("x>y", "==1", 1001), 1},
        {"(" + chain("x", "+x", 1001) + ")*2", 6006},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Value(c.text), c.value) << c.text.substr(0, 30);
    }
    // The tree walk agrees with the compiled program on a long chain.
    Registered r = Register(chain("x", "-y*x", 20000));
    ASSERT_GE(r.index, 0);
    std::vector<double> values = kValues;
    double compiled = 0;
    ASSERT_EQ(expeval(&r.index, values.data(), &compiled), 1);
    int ok = 1, disc = 0;
    double walked = EvaluateTree(GetBinaryTreeList()->entries[r.index].tree, values.data(), &ok, &disc, 0, 1);
    EXPECT_EQ(compiled, 3 - 19999 * 6);
    EXPECT_EQ(walked, compiled);
    expfree(&r.index);
    // The size of an expression stays bounded.
    Registered big = Register(chain("x", "+x", 60000));
    EXPECT_EQ(big.index, -1);
    EXPECT_NE(big.messages.find("Expression too long"), std::string::npos);
}

}  // namespace
