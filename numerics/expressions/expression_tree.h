// Expression trees: the node record, the function table, the syntax checks, tree building,
// simplification, evaluation and symbolic derivatives.
//
// An expression is a text plus an ordered list of variable names. The checks and BuildTree
// turn the text into a binary tree of BinaryTree nodes; LocalSimplifyTree folds constant
// sub-trees and drops neutral operands; EvaluateTree computes the value for an array of
// variable values, keeping the branch of every node that can switch under the discontinuity
// protocol; GetTreeDerivative builds the derivative tree. Registered expressions and their
// integer handles are in expression_handles.h.
#pragma once

#include <cstdint>

extern "C" {

// Node and token kinds.
enum NodeKind : uint32_t {
    NODE_UNRECOGNISED = 0,
    NODE_FUNCTION = 1,
    NODE_VARIABLE = 2,
    NODE_CONSTANT = 3,
    NODE_OPEN = 4,
    NODE_CLOSE = 5,
    NODE_PLUS = 6,
    NODE_MINUS = 7,
    NODE_TIMES = 8,
    NODE_DIVIDE = 9,
    NODE_POWER = 10,
    NODE_COMMA = 11,
    NODE_GT = 12,
    NODE_GE = 13,
    NODE_LT = 14,
    NODE_LE = 15,
    NODE_EQ = 16,
    NODE_NE = 17,
    NODE_AND = 18,
    NODE_OR = 19,
    NODE_NOT = 20,
};

// Function codes: the row numbers of the function table.
enum FunctionCode {
    FN_SIN = 0,
    FN_COS,
    FN_TAN,
    FN_ASIN,
    FN_ACOS,
    FN_ATAN,
    FN_ATAN2,
    FN_ABS,
    FN_FABS,
    FN_SQRT,
    FN_EXP,
    FN_LOG,
    FN_LOG10,
    FN_MAX,
    FN_MIN,
    FN_SINH,
    FN_COSH,
    FN_TANH,
    FN_ASINH,
    FN_ACOSH,
    FN_ATANH,
    FN_SIGN,
    FN_LSQRTA,
    FN_MOD,
    FN_FLOOR,
    FN_CEIL,
    FN_ROUND,
    FN_SMIN,
    FN_SMAX,
    FN_SABS,
    FN_COUNT
};

// Functions of derivative trees alone, past the table (no text names them). scaledlog(a, u) is
// a log(u), and 0 where a is 0 without taking log(u), so that the power rule's v' log(u) fails
// only where the exponent moves; hypot(a, b) is sqrt(a^2 + b^2) without the squares' overflow
// and underflow.
enum { FN_SCALED_LOG = FN_COUNT, FN_HYPOT };

enum { FN_CLASS_VARIABLE = -1 };

typedef struct FunctionTableRow {
    const char* name;
    int argumentClass;  // 1, 2 or FN_CLASS_VARIABLE
} FunctionTableRow;

extern const FunctionTableRow FunctionTable[FN_COUNT];

// The branch state of a node that holds no branch yet. Such a node takes the branch its
// operands choose, stores it and flags nothing, locked or not: a start value taken for a held
// branch made the first locked evaluation (a derivative tree built while the kernel locks
// branches) give a wrong value without a report.
enum { NO_BRANCH_HELD = -2147483647 - 1 };

typedef struct BinaryTree BinaryTree;
struct BinaryTree {
    uint32_t kind;          // NodeKind
    int32_t lastTokenKind;  // on the root while scanning: kind of the token read last
    int32_t index;          // function code or variable index, -1 when none
    double value;           // value of a constant
    int32_t argumentClass;  // of a function node, else -1
    int32_t grouped;        // 1 on the root of a parenthesised group or a one-argument call
    int32_t branchState;    // branch chosen at the last unlocked evaluation, NO_BRANCH_HELD before the first
    double heldValue;       // floor, ceil, round: the integer held; mod: the period count
    BinaryTree* left;
    BinaryTree* right;
    BinaryTree* parent;
};

// Limits that keep building, evaluation and differentiation off the end of the stack: a text
// whose groups nest deeper, or whose tree nests higher, is refused with a syntax error. The
// nesting height does not count the links of a left-associative chain (a+b-c+..., a*b/c*...,
// a<b<c, ...): the routines that walk a tree follow such chains in a loop, so a flat sum or
// product may be as long as the node limit allows.
enum {
    EXPRESSION_MAX_NESTING = 200,
    EXPRESSION_MAX_HEIGHT = 1000,
    EXPRESSION_MAX_NODES = 100000,
    DERIVATIVE_MAX_HEIGHT = 4000
};

// Syntax checks (messages through FPrintMessage on stderr; quiet suppresses the reports).
void PrintSyntaxError(const char* message, const char* text, int position);
// Each check: 0 when it passes, else -1 after its message.
int CheckVariableNames(int n, char** names, int quiet);
int CheckExpressionString(char* text, int quiet);
int CheckBrackets(const char* text, int quiet);
// Recognises a number at the start of text; returns its length (0 when there is none) and
// stores its value. A number out of the range of doubles (its magnitude beyond the largest one
// or, unless it is zero, below the smallest normal one) gives -1 and no value.
int IsConstant(const char* text, double* value);

// Building.
BinaryTree* GetBinaryTreePtr(BinaryTree* parent);
BinaryTree* BuildTree(int quiet, const char* text, int n, char* const* names);
// 1 when attached under the right edge's last operator or function, 0 when there is none.
int AppendOperand(BinaryTree* root, BinaryTree* node);
int IsOperatorNode(const BinaryTree* node);

// Tree services.
void LocalSimplifyTree(BinaryTree* node, int* ok, int quietLevel);
BinaryTree* CopyBinaryTree(const BinaryTree* node, BinaryTree* parent);
void FreeBinaryTree(BinaryTree* node);
// 0 when the trees are equal (commutative operands in either order), else non-zero.
int CompareTrees(const BinaryTree* a, const BinaryTree* b);
void CollapseNode(BinaryTree* node, int keepRight);
// Height of a tree (0 for an empty one), computed without recursion.
int TreeHeight(const BinaryTree* node);
// Nesting height of a tree: its height less the links of left-associative chains (a left
// child of the same precedence level as its parent, not from a group). Counts the nodes too.
int TreeNestingHeight(const BinaryTree* node, long* nodes);

// Evaluation and derivatives.
double EvaluateTree(BinaryTree* node, const double* values, int* ok, int* disc, int quietLevel,
                    int handleDiscontinuities);
BinaryTree* GetTreeDerivative(const BinaryTree* tree, int k, BinaryTree* parent, int quietLevel);
BinaryTree* GetFunctionDerivative(const BinaryTree* node, int k, BinaryTree* parent, int quietLevel);
BinaryTree* GetAsinDerivative(BinaryTree* parent, int code, const BinaryTree* argument, int k, int quietLevel);
int LocalEvaluateUnitPowers(const BinaryTree* tree, const int* exponents, int* ok);
// The exponent of one base dimension in a compound unit's (simplified) tree, given that
// dimension's exponent of every token: a token gives its exponent and a number none (it is a
// factor); products add, quotients subtract; a power multiplies its base's exponent by its
// exponent, which must be a number (m**3 is three times m, m**0.5 half of it). An exponent that
// holds a unit, and other operations (sums, functions), have no exponent: 0 after a message; 1
// on success.
int UnitFactorExponent(const BinaryTree* tree, const int* exponents, double* result);

// Scalar transitions from y1 below the band [x1, x2] of x to y2 above it.
double tanhtransition(double* y1, double* y2, double* x, double* x1, double* x2);
double polytransition9(double* y1, double* y2, double* x, double* x1, double* x2);
double polytransition5(double* y1, double* y2, double* x, double* x1, double* x2);

}  // extern "C"
