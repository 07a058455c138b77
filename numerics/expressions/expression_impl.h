// Private helpers shared by the expression files: by-value wrappers of the kernel's numeric
// routines that the simplifier and the evaluator call, the evaluation context, and the
// evaluation of single nodes that the recursive tree walk and the compiled programs share.
#pragma once

#include "numerics/expressions/expression_tree.h"
#include "runtime/core/discontinuity.h"
#include "runtime/core/numeric_routines.h"
#include "runtime/core/run_flags.h"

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

// Clamps a double into the int range (NaN gives 0), so that stored branches stay defined.
int ClampToInt(double x);
[[noreturn]] void Undefined(const char* format, int value);

// The evaluation of one node from the values of its operands, shared by the recursive walk
// and the compiled programs.
double EvalFunctionValue(BinaryTree* node, double x, double y, EvalContext& c);
double EvalDivide(double l, double r, EvalContext& c);
double EvalPower(double l, double r, EvalContext& c);
double PowerOverflow(double l, double r, EvalContext& c);
double Eval(BinaryTree* node, EvalContext& c);

// Nodes with a branch, inline so that the compiled programs run them without a call.
[[gnu::always_inline]] inline double EvalComparison(BinaryTree* node, double l, double r, EvalContext& c)
{
    const bool locked = c.Locked();
    int& s = node->branchState;
    switch (node->kind) {
    case NODE_GT:
        if (!locked) s = l > r;
        if ((s == 1 && l <= r) || (s == 0 && l > r)) *c.disc |= 1;
        return s;
    case NODE_GE:
        if (!locked) s = l >= r;
        if ((s == 1 && l < r) || (s == 0 && l >= r)) *c.disc |= 1;
        return s;
    case NODE_LT:
        if (!locked) s = l < r;
        if ((s == 1 && l >= r) || (s == 0 && l < r)) *c.disc |= 1;
        return s;
    case NODE_LE:
        if (!locked) s = l <= r;
        if ((s == 1 && l > r) || (s == 0 && l <= r)) *c.disc |= 1;
        return s;
    case NODE_EQ:
    case NODE_NE: {
        if (!locked) s = (l > r) - (l < r);
        if ((s == 0 && !(l == r)) || (s == -1 && l >= r) || (s == 1 && l <= r)) *c.disc |= 1;
        const bool equal = s == 0;
        return node->kind == NODE_EQ ? equal : !equal;
    }
    case NODE_AND: {
        const bool both = l != 0 && r != 0;
        if (!locked) s = both;
        if ((s == 1 && !both) || (s == 0 && both)) *c.disc |= 1;
        return s;
    }
    default: {  // NODE_OR
        const bool either = l != 0 || r != 0;
        if (!locked) s = either;
        if ((s == 1 && !either) || (s == 0 && either)) *c.disc |= 1;
        return s;
    }
    }
}

// abs(x): branch 1 gives x, branch 0 gives -x.
[[gnu::always_inline]] inline double EvalAbs(BinaryTree* node, double x, EvalContext& c)
{
    int& s = node->branchState;
    if (!c.Locked()) s = x >= 0 ? 1 : 0;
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
    if (!c.Locked()) s = y < x ? -1 : 1;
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
    if (!c.Locked()) s = y < x ? -1 : 1;
    if (s == 1) {
        if (y < x) *c.disc |= 1;
        return x;
    }
    if (x <= y) *c.disc |= 1;
    return y;
}

}  // namespace zyr::numerics::expr
