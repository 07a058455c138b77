#include "numerics/expressions/expression_program.h"

#include <cmath>

#include "numerics/expressions/expression_impl.h"
#include "numerics/expressions/expression_pure_functions.h"

namespace zyr::numerics {

using namespace expr;

ExpressionProgram::ExpressionProgram(BinaryTree* tree)
{
    if (tree) Emit(tree);
    Push(kEnd);
    stack_.assign(static_cast<size_t>(maxDepth_) + 1, 0.0);
}

void ExpressionProgram::Push(Op op, int32_t index, double value, BinaryTree* node, double (*pure)(double))
{
    code_.push_back({op, index, value, node, pure});
    switch (op) {
    case kVar:
    case kConst: ++depth_; break;
    case kAdd:
    case kSub:
    case kMul:
    case kDiv:
    case kPow:
    case kCompare:
    case kFunction2:
    case kMax:
    case kMin: --depth_; break;
    case kUndefined: ++depth_; break;
    default: break;
    }
    if (depth_ > maxDepth_) maxDepth_ = depth_;
}

void ExpressionProgram::EmitBinary(BinaryTree* node, Op plain, Op onVariable, Op onConstant, Op leftVariable,
                                   Op leftConstant)
{
    // A variable or constant on the left has no side effect, so the right operand may be
    // computed first and the leaf applied to it: c*e, c+e and c-e take one instruction less.
    const BinaryTree* l = node->left;
    const bool rightIsLeaf = node->right->kind == NODE_VARIABLE || node->right->kind == NODE_CONSTANT;
    if (!rightIsLeaf && (l->kind == NODE_VARIABLE || l->kind == NODE_CONSTANT)) {
        Emit(node->right);
        if (l->kind == NODE_VARIABLE)
            Push(leftVariable, l->index);
        else
            Push(leftConstant, 0, l->value);
        return;
    }
    Emit(node->left);
    const BinaryTree* r = node->right;
    if (r->kind == NODE_VARIABLE) {
        Push(onVariable, r->index);
    } else if (r->kind == NODE_CONSTANT) {
        Push(onConstant, 0, r->value);
    } else {
        Emit(node->right);
        Push(plain);
    }
}

void ExpressionProgram::Emit(BinaryTree* node)
{
    const bool binary = IsOperatorNode(node) && node->kind != NODE_NOT;
    if (binary && (!node->left || !node->right)) {
        Push(kUndefined, static_cast<int32_t>(node->kind));
        return;
    }
    switch (node->kind) {
    case NODE_VARIABLE: Push(kVar, node->index); return;
    case NODE_CONSTANT: Push(kConst, 0, node->value); return;
    case NODE_PLUS: EmitBinary(node, kAdd, kAddV, kAddC, kAddV, kAddC); return;
    case NODE_MINUS: EmitBinary(node, kSub, kSubV, kSubC, kRSubV, kRSubC); return;
    case NODE_TIMES: EmitBinary(node, kMul, kMulV, kMulC, kMulV, kMulC); return;
    case NODE_DIVIDE:
        // A constant divisor that is not zero needs no check.
        if (node->right->kind == NODE_CONSTANT && node->right->value != 0) {
            Emit(node->left);
            Push(kDivC, 0, node->right->value);
        } else if (node->right->kind == NODE_VARIABLE) {
            Emit(node->left);
            Push(kDivV, node->right->index);
        } else {
            Emit(node->left);
            Emit(node->right);
            Push(kDiv);
        }
        return;
    case NODE_POWER:
        Emit(node->left);
        if (node->right->kind == NODE_CONSTANT) {
            // x^2 is x*x, which the power function gives to the last bit as well.
            Push(node->right->value == 2 ? kSquare : kPowC, 0, node->right->value);
        } else {
            Emit(node->right);
            Push(kPow);
        }
        return;
    case NODE_GT:
    case NODE_GE:
    case NODE_LT:
    case NODE_LE:
    case NODE_EQ:
    case NODE_NE:
    case NODE_AND:
    case NODE_OR:
        Emit(node->left);
        Emit(node->right);
        Push(kCompare, 0, 0.0, node);
        return;
    case NODE_FUNCTION:
        if (node->right)
            Emit(node->right);
        else
            Push(kConst, 0, 0.0);
        if (node->left) {
            Emit(node->left);
            const int code = node->index;
            Push(code == FN_MAX ? kMax : code == FN_MIN ? kMin : kFunction2, 0, 0.0, node);
        } else if (node->index == FN_ABS || node->index == FN_FABS) {
            Push(kAbs, 0, 0.0, node);
        } else if (auto pure = PureFunction(node->index)) {
            Push(kPure1, 0, 0.0, node, pure);
        } else {
            Push(kFunction1, 0, 0.0, node);
        }
        return;
    default:
        // Kinds that cannot be evaluated stop the run when they are reached, as in the tree walk.
        Push(kUndefined, static_cast<int32_t>(node->kind));
        return;
    }
}

double ExpressionProgram::Evaluate(const double* values, int* ok, int* disc, int quietLevel, int handle, int mode)
{
    EvalContext c{values, ok, disc, quietLevel, handle, mode};
    // The top of the operand stack lives in a register (acc); the stack holds what is below it.
    // Each operation jumps straight to the next one (threaded code), which the processor
    // predicts far better than one shared switch.
    static const void* const kLabels[] = {
        &&Var, &&Const, &&Add, &&AddV, &&AddC, &&Sub, &&SubV, &&SubC, &&RSubV, &&RSubC, &&Mul, &&MulV, &&MulC,
        &&Div, &&DivV, &&DivC, &&Pow, &&PowC, &&Square, &&Compare, &&Function1, &&Function2, &&Pure1, &&Abs,
        &&Max, &&Min, &&Undef, &&End,
    };
    static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kEnd + 1, "one label per operation");
    double acc = 0.0;
    double* sp = stack_.data() - 1;
    const Instr* ip = code_.data();
#define ZYR_NEXT goto *kLabels[(++ip)->op]
    goto *kLabels[ip->op];
Var:
    *++sp = acc;
    acc = values[ip->index];
    ZYR_NEXT;
Const:
    *++sp = acc;
    acc = ip->value;
    ZYR_NEXT;
Add:
    acc = *sp-- + acc;
    ZYR_NEXT;
AddV:
    acc += values[ip->index];
    ZYR_NEXT;
AddC:
    acc += ip->value;
    ZYR_NEXT;
Sub:
    acc = *sp-- - acc;
    ZYR_NEXT;
SubV:
    acc -= values[ip->index];
    ZYR_NEXT;
SubC:
    acc -= ip->value;
    ZYR_NEXT;
RSubV:
    acc = values[ip->index] - acc;
    ZYR_NEXT;
RSubC:
    acc = ip->value - acc;
    ZYR_NEXT;
Mul:
    acc = *sp-- * acc;
    ZYR_NEXT;
MulV:
    acc *= values[ip->index];
    ZYR_NEXT;
MulC:
    acc *= ip->value;
    ZYR_NEXT;
Div : {
    const double l = *sp--;
    acc = EvalDivide(l, acc, c);
    ZYR_NEXT;
}
DivV:
    acc = EvalDivide(acc, values[ip->index], c);
    ZYR_NEXT;
DivC:
    acc /= ip->value;
    ZYR_NEXT;
Pow : {
    const double l = *sp--;
    acc = EvalPower(l, acc, c);
    ZYR_NEXT;
}
PowC:
    acc = EvalPower(acc, ip->value, c);
    ZYR_NEXT;
Square : {
    const double p = acc * acc;
    acc = std::isfinite(p) ? p : PowerOverflow(acc, 2.0, c);
    ZYR_NEXT;
}
Compare : {
    const double l = *sp--;
    acc = EvalComparison(ip->node, l, acc, c);
    ZYR_NEXT;
}
Function1:
    acc = EvalFunctionValue(ip->node, acc, 0.0, c);
    ZYR_NEXT;
Function2 : {
    const double x = *sp--;
    acc = EvalFunctionValue(ip->node, x, acc, c);
    ZYR_NEXT;
}
Pure1:
    acc = ip->pure(acc);
    ZYR_NEXT;
Abs:
    acc = EvalAbs(ip->node, acc, c);
    ZYR_NEXT;
Max : {
    const double x = *sp--;
    acc = EvalMax(ip->node, x, acc, c);
    ZYR_NEXT;
}
Min : {
    const double x = *sp--;
    acc = EvalMin(ip->node, x, acc, c);
    ZYR_NEXT;
}
Undef:
    Undefined("\nEvaluateTree : tree type %d not defined.", ip->index);
End:
    return acc;
#undef ZYR_NEXT
}

}  // namespace zyr::numerics
