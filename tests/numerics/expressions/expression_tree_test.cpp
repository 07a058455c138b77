// Tree building and simplification: the shape of the trees, the folding of constants, the
// neutral operands and the domain errors of the simplifier.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "numerics/expressions/expression_tree.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// Variable names handed to BuildTree. A variable node's index picks its name here when rendering,
// so x is index 3 wherever the whole list is passed.
std::vector<std::string> kNames = {"a", "b", "c", "x", "xyz"};

// Maps a node kind to the symbol used in rendered trees. The table is indexed by kind value up to
// NODE_NOT, and any larger kind renders as "?".
const char* OperatorText(uint32_t kind)
{
    static const char* const texts[] = {"?", "f", "v",  "k", "(",  ")",  "+",  "-",  "*",  "/", "^",
                                        ",", ">", ">=", "<", "<=", "==", "!=", "&&", "||", "!"};
    return kind <= NODE_NOT ? texts[kind] : "?";
}

// Renders a tree in prefix form: op{left,right}, "-" for a missing operand.
std::string Render(const BinaryTree* t)
{
    if (!t) return "-";
    char buffer[64];
    switch (t->kind) {
    // Constants print with %g, so 1e30 appears as 1e+30 and pi/2 as 1.5708, as the expected
    // strings are written.
    case NODE_CONSTANT: snprintf(buffer, sizeof buffer, "%g", t->value); return buffer;
    // The index is taken as a position in kNames, so the tree must come from the same name list.
    case NODE_VARIABLE: return kNames[static_cast<size_t>(t->index)];
    case NODE_FUNCTION:
        // A function with one argument keeps it on the right and leaves the left empty, which
        // renders as sin{-,a}.
        return std::string(FunctionTable[t->index].name) + "{" + Render(t->left) + "," + Render(t->right) + "}";
    default: return std::string(OperatorText(t->kind)) + "{" + Render(t->left) + "," + Render(t->right) + "}";
    }
}

// Result of Build: the tree as parsed, the tree after simplification, the ok flag the simplifier
// leaves, and everything captured while both ran.
struct Built {
    std::string tree;
    std::string simplified;
    int ok;
    std::string messages;
};

// Parses text against kNames and renders it, then simplifies it in place at the given quiet level
// and renders it again. The tree is freed before returning, so only strings leave.
Built Build(const char* text, int quietLevel = 0)
{
    std::vector<char*> names;
    // BuildTree takes non-const char pointers, so the names point into the kNames strings
    // themselves.
    for (std::string& n : kNames) names.push_back(n.data());
    ScopedCapture capture;
    BinaryTree* t = BuildTree(0, text, static_cast<int>(names.size()), names.data());
    // ok starts at 1, so any 0 seen afterwards was set by LocalSimplifyTree.
    Built b{Render(t), "", 1, ""};
    LocalSimplifyTree(t, &b.ok, quietLevel);
    b.simplified = Render(t);
    b.messages = capture.all();
    FreeBinaryTree(t);
    return b;
}

TEST(ExpressionTree, ShapesGivePrecedenceAndAssociativity)
{
    CurrentSystem system;
    // The cases pin the precedences. ^ groups to the right and - to the left. Unary minus becomes
    // a product with -1 that binds below ^ but above *, so -a^2 negates the power. Prefix !
    // becomes a comparison with 0 that binds below + and < but above &&. A left operand of a
    // binary ! is dropped, and && binds above ||.
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"a^b^c", "^{a,^{b,c}}"},
        {"a-b-c", "-{-{a,b},c}"},
        {"-a^2", "*{-1,^{a,2}}"},
        {"-a*b", "*{*{-1,a},b}"},
        {"-a+b", "+{*{-1,a},b}"},
        {"!a+b", "=={0,+{a,b}}"},
        {"!a<b", "=={0,<{a,b}}"},
        {"!a&&b", "&&{=={0,a},b}"},
        {"a!b", "!{-,b}"},
        {"a<b==c<x", "=={<{a,b},<{c,x}}"},
        {"a||b&&c", "||{a,&&{b,c}}"},
        {"a&&b||c", "||{&&{a,b},c}"},
        {"a+b*c^x", "+{a,*{b,^{c,x}}}"},
        {"(a+b)*c", "*{+{a,b},c}"},
        {"2*sin(a)^2", "*{2,^{sin{-,a},2}}"},
        {"sin(a)+1", "+{sin{-,a},1}"},
        {"max(a,b,c)", "max{a,max{b,max{-,c}}}"},
        {"max(xyz)", "max{-,xyz}"},
        {"atan2(a,b)", "atan2{a,b}"},
        {"a*-b*c", "*{*{a,*{-1,b}},c}"},
    };
    // Only the shape before simplification is checked. A max of several arguments nests to the
    // right and ends in a one-argument node with an empty left.
    for (const Case& c : cases) EXPECT_EQ(Build(c.text).tree, c.tree) << c.text;
}

TEST(ExpressionTree, SimplificationFoldsConstantsAndDropsNeutralOperands)
{
    CurrentSystem system;
    // x/x and x-x fold through tree equality that swaps the operands of commutative nodes, so
    // (a+b)/(b+a) folds but (a-b)/(b-a) does not. A max holding a variable folds neither its inner
    // node nor its outer node, and a one-argument max collapses to its operand.
    struct Case {
        const char* text;
        const char* simplified;
    } cases[] = {
        {"2*3+x", "+{6,x}"},
        {"x*1", "x"},
        {"1*x", "x"},
        {"x/1", "x"},
        {"x^1", "x"},
        {"x+0", "x"},
        {"0+x", "x"},
        {"x-0", "x"},
        {"0*x", "0"},
        {"x*0", "0"},
        {"0/x", "0"},
        {"x/x", "1"},
        {"x-x", "0"},
        {"(a+b)/(b+a)", "1"},
        {"(a*b)-(b*a)", "0"},
        {"(a-b)/(b-a)", "/{-{a,b},-{b,a}}"},
        {"max(300)", "300"},
        {"max(xyz)", "xyz"},
        {"max(1,2)", "2"},
        {"min(1,2)", "1"},
        {"max(1,2,x)", "max{1,max{2,x}}"},
        {"2^3", "8"},
        {"3>2", "1"},
        {"2!=2", "0"},
        {"1&&0", "0"},
        {"0||3", "1"},
        {"sign(-2,0)", "2"},
        {"mod(-0.5,1)", "0.5"},
        {"lsqrta(-9,4)", "-3"},
        {"round(-2.6)", "-3"},
        {"abs(-2)*x", "*{2,x}"},
        {"asin(2)", "1.5708"},
        {"-x^2", "*{-1,^{x,2}}"},
    };
    // Worked folds: sign(-2,0) gives 2, mod(-0.5,1) gives 0.5 rather than -0.5, and asin(2) folds
    // to asin(1), printed as 1.5708.
    for (const Case& c : cases) {
        Built b = Build(c.text);
        EXPECT_EQ(b.simplified, c.simplified) << c.text;
        // asin(2) is outside the domain and clears ok (see the next test), so it is the one case
        // whose ok is not checked.
        if (std::string(c.text) != "asin(2)") {
            EXPECT_EQ(b.ok, 1) << c.text;
        }
    }
}

TEST(ExpressionTree, DomainErrorsFoldToSubstitutesAndClearOk)
{
    CurrentSystem system;
    // Each case gives the substitute a failed fold leaves and the exact message at quiet level 1.
    // Division by zero gives +1e30 only for the positive numerator here, while 0/0 gives -1e30.
    // Out-of-range asin and acos clamp to the end of their range, and overflows keep the sign of
    // the true result.
    struct Case {
        const char* text;
        double value;
        const char* message;
    } cases[] = {
        {"1/0", 1e30, "Attempt to divide by zero.\n"},
        {"-1/0", -1e30, "Attempt to divide by zero.\n"},
        {"0/0", -1e30, "Attempt to divide by zero.\n"},
        {"sqrt(-4)", 0, "Attempt to compute sqrt(-4.000000).\n"},
        {"acosh(0.5)", 0, "Attempt to compute acosh(0.500000).\n"},
        // an overflow is no domain error: it folds to +-1e30, not to 0
        {"10^400", 1e30, "\n\nExpression evaluation error : unable to raise 10.000000 to power 400.000000\n"},
        {"(-10)^401", -1e30, "\n\nExpression evaluation error : unable to raise -10.000000 to power 401.000000\n"},
        {"exp(1000)", 1e30, "Attempt to compute exp(1000.000000).\n"},
        {"sinh(-800)", -1e30, "Attempt to compute sinh(-800.000000).\n"},
        {"cosh(-800)", 1e30, "Attempt to compute cosh(-800.000000).\n"},
        {"(-8)^(1/3)", 0, "\n\nExpression evaluation error : unable to raise -8.000000 to power 0.333333\n"},
        {"0^-1", 1e30, "\n\nExpression evaluation error : unable to raise 0.000000 to power -1.000000\n"},
        {"log(0)", -1e30, "Attempt to compute log(0.000000).\n"},
        {"log10(-1)", -1e30, "Attempt to compute log10(-1.000000).\n"},
        {"asin(2)", std::asin(1.0), "Attempt to compute asin(2.000000).\n"},
        {"acos(-3)", std::acos(-1.0), "Attempt to compute acos(-3.000000).\n"},
        {"atanh(1)", 1e30, "Attempt to compute atanh(1.000000).\n"},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        // No names are passed, because every expression here is constant.
        BinaryTree* t = BuildTree(0, c.text, 0, nullptr);
        ASSERT_NE(t, nullptr) << c.text;
        int ok = 1;
        LocalSimplifyTree(t, &ok, 1);
        EXPECT_EQ(t->kind, static_cast<uint32_t>(NODE_CONSTANT)) << c.text;
        EXPECT_DOUBLE_EQ(t->value, c.value) << c.text;
        EXPECT_EQ(ok, 0) << c.text;
        // Messages go to stderr. The power errors carry their own leading blank lines and wording.
        EXPECT_EQ(capture.all(stderr), c.message) << c.text;
        // Quiet level 2 folds the same way without a word.
        FreeBinaryTree(t);
        capture.clear();
        // The tree is built again, because the first pass left only the folded constant in its
        // place.
        t = BuildTree(0, c.text, 0, nullptr);
        ok = 1;
        LocalSimplifyTree(t, &ok, 2);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(capture.all(), "") << c.text;
        FreeBinaryTree(t);
    }
}

// Where the folding rules and the evaluation compute alike, a constant sub-expression folds to
// the value, and the success, that evaluating the same expression with a variable in its place
// gives (free, at a print evaluation). Where they differ, see ConstantsFoldByTheirOwnRules.
TEST(ExpressionTree, FoldingAgreesWithEvaluation)
{
    CurrentSystem system;
    SetPrintEvaluation(system.get());
    int mode = 0;
    SetDisconModeAndState(&mode);
    const double nan = std::nan("");
    // 1e308*10 overflows to infinity, and infinity minus infinity is NaN, so this text yields a
    // NaN constant without a NaN literal.
    const std::string nanText = "(1e308*10-1e308*10)";  // inf - inf
    struct Case {
        std::string constant;  // with the value written in
        std::string variable;  // the same with x in its place
        double x;
    } cases[] = {
        {"(-8)^(1/3)", "x^(1/3)", -8},
        {"10^400", "x^400", 10},
        {"0^-1", "x^-1", 0},
        {"1.1^2", "x^2", 1.1},
        {"0.1^2", "x^2", 0.1},
        {"1.0368391627375619^2", "x^2", 1.0368391627375619},
        {"1/0", "1/x", 0},
        {"acosh(0.5)", "acosh(x)", 0.5},
        {"log(0)", "log(x)", 0},
        {"floor(-2.5)", "floor(x)", -2.5},
        {"round(-2.5)", "round(x)", -2.5},
        {"min(1," + nanText + ")", "min(1,x)", nan},
        {"min(" + nanText + ",1)", "min(x,1)", nan},
        {nanText + "<1", "x<1", nan},
        {"sign(2," + nanText + ")", "sign(2,x)", nan},
    };
    std::vector<char*> names;
    for (std::string& n : kNames) names.push_back(n.data());
    for (const Case& c : cases) {
        ScopedCapture capture;
        BinaryTree* folded = BuildTree(0, c.constant.c_str(), 0, nullptr);
        ASSERT_NE(folded, nullptr) << c.constant;
        int foldOk = 1;
        // The constant form is folded at quiet level 1 with no names and must end as a single
        // constant node.
        LocalSimplifyTree(folded, &foldOk, 1);
        ASSERT_EQ(folded->kind, static_cast<uint32_t>(NODE_CONSTANT)) << c.constant;
        BinaryTree* tree = BuildTree(0, c.variable.c_str(), 5, names.data());
        ASSERT_NE(tree, nullptr) << c.variable;
        int ok = 1, disc = 0;
        // The variable form is built against all five names, so x is index 3 and this slot carries
        // c.x.
        const double values[] = {0, 0, 0, c.x, 0};
        const double evaluated = EvaluateTree(tree, values, &ok, &disc, 1, 1);
        const double value = folded->value;
        // NaN matches NaN. Otherwise the values must be equal and of the same sign, so -0 against
        // +0 fails, which a plain == would accept.
        EXPECT_TRUE((std::isnan(value) && std::isnan(evaluated)) ||
                    (value == evaluated && std::signbit(value) == std::signbit(evaluated)))
            << c.constant << " folds to " << value << ", " << c.variable << " gives " << evaluated;
        // The fold's ok must match the evaluation's, so an evaluation that fails must also be a
        // fold that fails.
        EXPECT_EQ(foldOk, ok) << c.constant;
        FreeBinaryTree(folded);
        FreeBinaryTree(tree);
    }
}

// Constants fold by the simplifier's own rules where they differ from the evaluation: the square
// root of a negative constant is 0 and a failure, sqrt, log and log10 of a NaN are NaN and no
// failure (only a negative argument, or one <= 0, is outside their domain), abs and fabs give
// |x| (+0 for -0), a NaN equals nothing, max and min take the right operand when either is a
// NaN, and floor, ceil and round are not held to the int range. The overflowing power and acosh
// below 1 fold with a message and a failure.
TEST(ExpressionTree, ConstantsFoldByTheirOwnRules)
{
    CurrentSystem system;
    const double nan = std::nan("");
    const std::string nanText = "(1e308*10-1e308*10)";  // inf - inf
    // round moves halves upward in these cases: 2.5 gives 3, -2.5 gives -2, and -5e9-0.5 gives
    // -5e9. floor and ceil hold far beyond the int range, up to 1e300.
    struct Case {
        std::string text;
        double value;
        int ok;
    } cases[] = {
        {"sqrt(-4)", 0, 0},
        {"sqrt(-1e-300)", 0, 0},
        {"sqrt(" + nanText + ")", nan, 1},
        {"log(" + nanText + ")", nan, 1},
        {"log10(" + nanText + ")", nan, 1},
        {"log(0)", -1e30, 0},
        {"log10(-1)", -1e30, 0},
        {"abs(-0)", 0, 1},
        {"fabs(-0)", 0, 1},
        {"abs(-2.5)", 2.5, 1},
        {"atan2(0,abs(-0))", 0, 1},  // atan2(0, +0); with -0 it would be pi
        {"atan2(0,-0)", 3.141592653589793, 1},
        {"sqrt(6.25)", 2.5, 1},
        {nanText + "==1", 0, 1},
        {nanText + "==" + nanText, 0, 1},
        {nanText + "!=1", 1, 1},
        {nanText + "!=" + nanText, 1, 1},
        {"2==2", 1, 1},
        {"2!=2", 0, 1},
        {"max(" + nanText + ",1)", 1, 1},
        {"max(1," + nanText + ")", nan, 1},
        {"min(" + nanText + ",1)", 1, 1},
        {"min(1," + nanText + ")", nan, 1},
        {"max(3,2)", 3, 1},
        {"min(2,3)", 2, 1},
        {"max(1," + nanText + ",5)", 5, 1},  // max{1, max{nan, 5}}: the inner node gives 5
        {"max(" + nanText + ",1,5)", 5, 1},  // max{nan, max{1, 5}}: the NaN on the left gives 5
        {"floor(1e12)", 1e12, 1},
        {"floor(-1e12-0.5)", -1e12 - 1, 1},
        {"ceil(1e12+0.5)", 1e12 + 1, 1},
        {"ceil(-3e9)", -3e9, 1},
        {"floor(1e300)", 1e300, 1},
        {"round(2.5)", 3, 1},
        {"round(-2.5)", -2, 1},
        {"round(-2.6)", -3, 1},
        {"round(5e9+0.5)", 5e9 + 1, 1},
        {"round(-5e9-0.5)", -5e9, 1},
        {"10^400", 1e30, 0},
        {"exp(709)", std::exp(709.0), 1},
        {"acosh(0.5)", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedCapture capture;
        BinaryTree* t = BuildTree(0, c.text.c_str(), 0, nullptr);
        ASSERT_NE(t, nullptr);
        int ok = 1;
        // Quiet level 2 keeps messages out, so only the value and ok are checked.
        LocalSimplifyTree(t, &ok, 2);
        ASSERT_EQ(t->kind, static_cast<uint32_t>(NODE_CONSTANT));
        // A NaN expectation is checked with isnan, because NaN compares unequal to itself.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(t->value)) << t->value;
        } else {
            EXPECT_EQ(t->value, c.value);
            // EXPECT_EQ treats -0 and +0 as equal, so the sign bit is checked separately; abs(-0)
            // must give +0.
            EXPECT_EQ(std::signbit(t->value), std::signbit(c.value)) << t->value;
        }
        EXPECT_EQ(ok, c.ok);
        FreeBinaryTree(t);
    }
}

// A NaN argument is no domain error of sqrt, log and log10: at quiet level 0 their folding prints
// nothing and keeps ok, where a negative argument prints and clears it.
TEST(ExpressionTree, NaNArgumentsOfSqrtAndLogFoldWithoutAMessage)
{
    CurrentSystem system;
    const std::string nanText = "(1e308*10-1e308*10)";  // inf - inf
    for (const char* function : {"sqrt", "log", "log10"}) {
        SCOPED_TRACE(function);
        ScopedCapture capture;
        // The argument is inf - inf, a NaN, so the fold must print nothing and keep ok.
        BinaryTree* t = BuildTree(0, (std::string(function) + "(" + nanText + ")").c_str(), 0, nullptr);
        ASSERT_NE(t, nullptr);
        int ok = 1;
        LocalSimplifyTree(t, &ok, 0);
        EXPECT_TRUE(std::isnan(t->value));
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(capture.all(), "");
        FreeBinaryTree(t);
        // ok is not reset, so a 0 can only come from the negative argument. The capture holds
        // nothing from the NaN stage, so its whole content must be the one message.
        BinaryTree* negative = BuildTree(0, (std::string(function) + "(-1)").c_str(), 0, nullptr);
        ASSERT_NE(negative, nullptr);
        LocalSimplifyTree(negative, &ok, 0);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(capture.all(), std::string("Attempt to compute ") + function + "(-1.000000).\n");
        FreeBinaryTree(negative);
    }
}

TEST(ExpressionTree, FailedOperandStopsTheParentFromFolding)
{
    CurrentSystem system;
    // 1/0 folds to 1e30 and clears ok, and the product with 2 is then left unfolded even though
    // both operands are constants.
    Built b = Build("2*(1/0)", 2);
    EXPECT_EQ(b.ok, 0);
    EXPECT_EQ(b.simplified, "*{2,1e+30}");
}

TEST(ExpressionTree, CompareTreesCrossesCommutativeOperandsOnly)
{
    CurrentSystem system;
    std::vector<char*> names;
    for (std::string& n : kNames) names.push_back(n.data());
    // Each tree is built against all five names and simplified before comparison, so the folded
    // shapes and constants are what get compared.
    auto tree = [&](const char* text) {
        BinaryTree* t = BuildTree(0, text, 5, names.data());
        int ok = 1;
        LocalSimplifyTree(t, &ok, 0);
        return t;
    };
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"a+b", "b+a", true},        {"a*b", "b*a", true},  {"max(a,b)", "max(b,a)", true},
        {"a-b", "b-a", false},       {"a/b", "b/a", false}, {"a+b", "a+c", false},
        {"sin(a)", "cos(a)", false}, {"1+a", "1+a", true},  {"2+a", "1+a", false},
    };
    for (const Case& c : cases) {
        BinaryTree* x = tree(c.a);
        BinaryTree* y = tree(c.b);
        // CompareTrees returns 0 for equal trees. It swaps the operands of +, * and max but not of
        // - or /, and it compares constants by value.
        EXPECT_EQ(CompareTrees(x, y) == 0, c.equal) << c.a << " vs " << c.b;
        // A copy made by CopyBinaryTree must compare equal to its source.
        BinaryTree* copy = CopyBinaryTree(x, nullptr);
        EXPECT_EQ(CompareTrees(x, copy), 0);
        FreeBinaryTree(copy);
        // Each call to tree allocates, so all three trees are freed on every pass.
        FreeBinaryTree(x);
        FreeBinaryTree(y);
    }
}

}  // namespace
