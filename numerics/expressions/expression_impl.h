// Private helpers shared by the expression files: by-value wrappers of the kernel's numeric
// routines that the simplifier and the evaluator call, the evaluation context, and the
// evaluation of single nodes that the recursive tree walk and the compiled programs share.
#pragma once

#include <cmath>

#include "numerics/expressions/expression_tree.h"
#include "core/discontinuity.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"

namespace zyr::numerics::expr {

inline double Asinh(double x) { return EvalAsinh(&x); }
inline double Acosh(double x) { return EvalAcosh(&x); }
inline double Atanh(double x) { return EvalAtanh(&x); }
inline double Round(double x) { return EvalRound(&x); }
// The band of the smooth minimum and maximum of the expression language.
inline double SmoothBand(double b) { return (b < 0 ? -b : b) + 1.0; }
inline double Smin(double a, double b)
{
    double w = SmoothBand(b) * 1e-6;
    return EvalSmin(&a, &b, &w);
}
inline double Smax(double a, double b)
{
    double w = SmoothBand(b) * 1e-6;
    return EvalSmax(&a, &b, &w);
}
inline double Sabs(double x, double eps) { return SmoothAbs(&x, &eps); }

// What one evaluation passes down the tree. The discontinuity mode and the print-evaluation
// flag are asked for once, when the first node that needs them is met.
struct EvalContext {
    const double* values;
    int* ok;
    int* disc;
    int quiet;
    int handle;
    int mode = -1;
    int print = -1;

    int Mode()
    {
        if (mode < 0) mode = GetDisconMode();
        return mode;
    }
    bool Locked() { return handle == 1 && Mode() != 0; }
    bool Print()
    {
        if (print < 0) print = isprintevaluation() ? 1 : 0;
        return print == 1;
    }
    bool Verbose() const { return quiet < 2; }
};

// A binary operator (kinds 6-10 and 12-19) with both operands.
inline bool IsBinaryOp(const BinaryTree* n)
{
    return n && ((n->kind >= NODE_PLUS && n->kind <= NODE_POWER) || (n->kind >= NODE_GT && n->kind <= NODE_OR)) &&
           n->left && n->right;
}

// Clamps a double into the int range (NaN gives 0), so that stored branches stay defined.
int ClampToInt(double x);
[[noreturn]] void Undefined(const char* format, int value);

// The evaluation of one node from the values of its operands, shared by the recursive walk
// and the compiled programs.
double EvalFunctionValue(BinaryTree* node, double x, double y, EvalContext& c);
double EvalDivide(double l, double r, EvalContext& c);
double EvalPower(double l, double r, EvalContext& c);
double PowerOverflow(double l, double r, double p, EvalContext& c);
// A function value beyond the doubles (exp, sinh, cosh of a large argument): +-1e30, with the
// report and the cleared ok of a power overflow.
double FunctionOverflow(int code, double x, double v, EvalContext& c);

// l^r before its overflow check: 1 for a zero exponent of a non-zero base, else the platform's
// power function, squares included: pow(x, 2) and the product x * x differ in the last place for
// some x (about one in a thousand in [1, 2)), and the power function is what the language
// promises. Folding, the tree walk and the compiled programs all take it.
inline double PowerValue(double l, double r)
{
    if (r == 0 && l != 0) return 1.0;
    return pow(l, r);
}
// What a power that has no finite value gives instead: 1e30 for 0 to a negative power, +-1e30
// for a result beyond the doubles (an overflow, not a domain error: 0 would be a wrong number),
// 0 for a result that is not a number.
inline double PowerSubstitute(double l, double r, double p)
{
    if (l == 0 && r < 0) return 1e30;
    if (std::isinf(p)) return p > 0 ? 1e30 : -1e30;
    return 0.0;
}

double Eval(BinaryTree* node, EvalContext& c);

// Whether a node keeps its stored branch: locked, and holding one. A node that holds none yet
// chooses as an unlocked one does.
[[gnu::always_inline]] inline bool KeepsBranch(const BinaryTree* node, bool locked)
{
    return locked && node->branchState != NO_BRANCH_HELD;
}

// Nodes with a branch, inline so that the compiled programs run them without a call. A
// comparison or logic node of kind K: unlocked it stores its branch, locked it keeps the stored
// one and flags a change.
template <uint32_t K>
[[gnu::always_inline]] inline double Compare(BinaryTree* node, double l, double r, bool locked, int* disc)
{
    locked = KeepsBranch(node, locked);
    int& s = node->branchState;
    if constexpr (K == NODE_GT) {
        if (!locked) s = l > r;
        if ((s == 1 && l <= r) || (s == 0 && l > r)) *disc |= 1;
        return s;
    } else if constexpr (K == NODE_GE) {
        if (!locked) s = l >= r;
        if ((s == 1 && l < r) || (s == 0 && l >= r)) *disc |= 1;
        return s;
    } else if constexpr (K == NODE_LT) {
        if (!locked) s = l < r;
        if ((s == 1 && l >= r) || (s == 0 && l < r)) *disc |= 1;
        return s;
    } else if constexpr (K == NODE_LE) {
        if (!locked) s = l <= r;
        if ((s == 1 && l > r) || (s == 0 && l <= r)) *disc |= 1;
        return s;
    } else if constexpr (K == NODE_EQ || K == NODE_NE) {
        if (!locked) s = (l > r) - (l < r);
        if ((s == 0 && !(l == r)) || (s == -1 && l >= r) || (s == 1 && l <= r)) *disc |= 1;
        const bool equal = s == 0;
        return K == NODE_EQ ? equal : !equal;
    } else if constexpr (K == NODE_AND) {
        const bool both = l != 0 && r != 0;
        if (!locked) s = both;
        if ((s == 1 && !both) || (s == 0 && both)) *disc |= 1;
        return s;
    } else {
        static_assert(K == NODE_OR);
        const bool either = l != 0 || r != 0;
        if (!locked) s = either;
        if ((s == 1 && !either) || (s == 0 && either)) *disc |= 1;
        return s;
    }
}

[[gnu::always_inline]] inline double EvalComparison(BinaryTree* node, double l, double r, EvalContext& c)
{
    const bool locked = c.Locked();
    switch (node->kind) {
    case NODE_GT: return Compare<NODE_GT>(node, l, r, locked, c.disc);
    case NODE_GE: return Compare<NODE_GE>(node, l, r, locked, c.disc);
    case NODE_LT: return Compare<NODE_LT>(node, l, r, locked, c.disc);
    case NODE_LE: return Compare<NODE_LE>(node, l, r, locked, c.disc);
    case NODE_EQ: return Compare<NODE_EQ>(node, l, r, locked, c.disc);
    case NODE_NE: return Compare<NODE_NE>(node, l, r, locked, c.disc);
    case NODE_AND: return Compare<NODE_AND>(node, l, r, locked, c.disc);
    default: return Compare<NODE_OR>(node, l, r, locked, c.disc);
    }
}

// abs(x): branch 1 gives x, branch 0 gives -x.
[[gnu::always_inline]] inline double EvalAbs(BinaryTree* node, double x, EvalContext& c)
{
    int& s = node->branchState;
    if (!KeepsBranch(node, c.Locked())) s = x >= 0 ? 1 : 0;
    if (s == 1) {
        if (x < 0) *c.disc |= 1;
        return x;
    }
    if (x >= 0) *c.disc |= 1;
    return -x;
}

// max(y, x) with y the left and x the right operand: branch 1 gives y, any other x.
[[gnu::always_inline]] inline double EvalMax(BinaryTree* node, double x, double y, EvalContext& c)
{
    int& s = node->branchState;
    if (!KeepsBranch(node, c.Locked())) s = y < x ? -1 : 1;
    if (s == 1) {
        if (y < x) *c.disc |= 1;
        return y;
    }
    if (x <= y) *c.disc |= 1;
    return x;
}

// min(y, x): branch 1 gives x, any other y.
[[gnu::always_inline]] inline double EvalMin(BinaryTree* node, double x, double y, EvalContext& c)
{
    int& s = node->branchState;
    if (!KeepsBranch(node, c.Locked())) s = y < x ? -1 : 1;
    if (s == 1) {
        if (y < x) *c.disc |= 1;
        return x;
    }
    if (x <= y) *c.disc |= 1;
    return y;
}

}  // namespace zyr::numerics::expr
