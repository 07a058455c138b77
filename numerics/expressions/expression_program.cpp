#include "numerics/expressions/expression_program.h"

#include <climits>
#include <cmath>

#include "numerics/expressions/expression_impl.h"
#include "numerics/expressions/expression_pure_functions.h"

namespace zyr::numerics {

using namespace expr;

namespace {

// The mode with which the constructor asks Run to write each operation's label.
constexpr int kPrepare = INT_MIN;

}  // namespace

ExpressionProgram::ExpressionProgram(BinaryTree* tree)
{
    if (tree) Emit(tree);
    Push(kEnd);
    stack_.assign(static_cast<size_t>(maxDepth_) + 1, 0.0);
    if (code_.size() == 2 && code_[0].op == kVar) loneVariable_ = code_[0].index;
    loneConstant_ = code_.size() == 2 && code_[0].op == kConst;
    Run(nullptr, nullptr, nullptr, 0, 0, kPrepare);
}

namespace {

// The comparison operation of a node kind (12-19) in one of its operand forms: 0 both on the
// stack, 1 the right one a variable, 2 a constant, 3 both variables, 4 a variable and a
// constant.
constexpr int kComparisonForms = 5;

}  // namespace

void ExpressionProgram::Push(Op op, int32_t index, double value, BinaryTree* node, double (*pure)(double),
                             int32_t right)
{
    code_.push_back({nullptr, op, index, right, -1, value, node, pure});
    switch (op) {
    case kVar:
    case kConst: ++depth_; break;
    case kAdd:
    case kSub:
    case kMul:
    case kDiv:
    case kPow:
    case kFunction2:
    case kMax:
    case kMin: --depth_; break;
    case kUndefined: ++depth_; break;
    default: break;
    }
    if (op >= kGt && op <= kOrVC) {
        hasComparisons_ = true;
        const int form = (op - kGt) % kComparisonForms;
        if (form == 0) --depth_;
        if (form >= 3) ++depth_;
    }
    if (depth_ > maxDepth_) maxDepth_ = depth_;
}

// A product of a comparison and a variable ((x > y) * z, the language's way to write a
// conditional): when the instruction just emitted is a comparison, it multiplies its value by
// the variable itself. False when there is nothing to fuse.
bool ExpressionProgram::FuseFactor(int32_t variable)
{
    if (code_.empty()) return false;
    Instr& last = code_.back();
    if (last.op < kGt || last.op > kOrVC || last.factor >= 0) return false;
    last.factor = variable;
    return true;
}

// The instructions of a binary operation that follow those of its left operand.
void ExpressionProgram::EmitAfterLeft(BinaryTree* node)
{
    const BinaryTree* r = node->right;
    const bool onVariable = r->kind == NODE_VARIABLE;
    const bool onConstant = r->kind == NODE_CONSTANT;
    switch (node->kind) {
    case NODE_PLUS:
    case NODE_MINUS:
    case NODE_TIMES: {
        const int k = node->kind == NODE_PLUS ? 0 : node->kind == NODE_MINUS ? 1 : 2;
        if (k == 2 && onVariable && FuseFactor(r->index)) return;
        if (onVariable)
            Push(k == 0 ? kAddV : k == 1 ? kSubV : kMulV, r->index);
        else if (onConstant)
            Push(k == 0 ? kAddC : k == 1 ? kSubC : kMulC, 0, r->value);
        else {
            const Op plain = k == 0 ? kAdd : k == 1 ? kSub : kMul;
            Emit(node->right);
            Push(plain);
        }
        return;
    }
    case NODE_DIVIDE:
        // A constant divisor that is not zero needs no check.
        if (onConstant && r->value != 0) {
            Push(kDivC, 0, r->value);
        } else if (onVariable) {
            Push(kDivV, r->index);
        } else {
            Emit(node->right);
            Push(kDiv);
        }
        return;
    case NODE_POWER:
        if (onConstant) {
            // A constant exponent goes to the power function itself, as PowerValue does (its
            // zero-exponent case gives what pow gives).
            Push(kPowC, 0, r->value);
        } else {
            Emit(node->right);
            Push(kPow);
        }
        return;
    default: {  // comparisons and logic
        static_assert(kOrVC - kGt + 1 == (NODE_OR - NODE_GT + 1) * kComparisonForms, "five forms per kind");
        const int base = kGt + kComparisonForms * static_cast<int>(node->kind - NODE_GT);
        if (onVariable) {
            Push(static_cast<Op>(base + 1), r->index, 0.0, node);
        } else if (onConstant) {
            Push(static_cast<Op>(base + 2), 0, r->value, node);
        } else {
            Emit(node->right);
            Push(static_cast<Op>(base), 0, 0.0, node);
        }
        return;
    }
    }
}

void ExpressionProgram::Emit(BinaryTree* node)
{
    const bool binary = IsOperatorNode(node) && node->kind != NODE_NOT;
    if (binary && (!node->left || !node->right)) {
        Push(kUndefined, static_cast<int32_t>(node->kind));
        return;
    }
    if (IsBinaryOp(node) && IsBinaryOp(node->left)) {
        // A chain of left operands (a long sum or product) is followed in a loop: the bottom
        // of the chain first, then the rest of each operation upwards.
        std::vector<BinaryTree*> spine;
        BinaryTree* b = node;
        while (IsBinaryOp(b->left)) {
            spine.push_back(b);
            b = b->left;
        }
        Emit(b);
        for (size_t i = spine.size(); i-- > 0;) EmitAfterLeft(spine[i]);
        return;
    }
    switch (node->kind) {
    case NODE_VARIABLE: Push(kVar, node->index); return;
    case NODE_CONSTANT: Push(kConst, 0, node->value); return;
    case NODE_PLUS:
    case NODE_MINUS:
    case NODE_TIMES: {
        // A variable or constant on the left has no side effect, so the right operand may be
        // computed first and the leaf applied to it: c*e, c+e and c-e take one instruction less.
        const BinaryTree* l = node->left;
        const bool rightIsLeaf = node->right->kind == NODE_VARIABLE || node->right->kind == NODE_CONSTANT;
        if (!rightIsLeaf && (l->kind == NODE_VARIABLE || l->kind == NODE_CONSTANT)) {
            Emit(node->right);
            const bool variable = l->kind == NODE_VARIABLE;
            if (node->kind == NODE_TIMES && variable && FuseFactor(l->index)) return;
            const Op op = node->kind == NODE_PLUS    ? (variable ? kAddV : kAddC)
                          : node->kind == NODE_MINUS ? (variable ? kRSubV : kRSubC)
                                                     : (variable ? kMulV : kMulC);
            if (variable)
                Push(op, l->index);
            else
                Push(op, 0, l->value);
            return;
        }
        Emit(node->left);
        EmitAfterLeft(node);
        return;
    }
    case NODE_GT:
    case NODE_GE:
    case NODE_LT:
    case NODE_LE:
    case NODE_EQ:
    case NODE_NE:
    case NODE_AND:
    case NODE_OR:
        if (node->left->kind == NODE_VARIABLE &&
            (node->right->kind == NODE_VARIABLE || node->right->kind == NODE_CONSTANT)) {
            // Both operands read in place: one operation.
            const int base = kGt + kComparisonForms * static_cast<int>(node->kind - NODE_GT);
            if (node->right->kind == NODE_VARIABLE)
                Push(static_cast<Op>(base + 3), node->left->index, 0.0, node, nullptr, node->right->index);
            else
                Push(static_cast<Op>(base + 4), node->left->index, node->right->value, node);
            return;
        }
        Emit(node->left);
        EmitAfterLeft(node);
        return;
    case NODE_DIVIDE:
    case NODE_POWER:
        Emit(node->left);
        EmitAfterLeft(node);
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
            // The natural logarithm and the square root inside their domains without the
            // function switch; outside it they take the general path.
            const int code = node->index;
            Push(code == FN_LOG ? kLog : code == FN_SQRT ? kSqrt : kFunction1, 0, 0.0, node);
        }
        return;
    default:
        // Kinds that cannot be evaluated stop the run when they are reached, as in the tree walk.
        Push(kUndefined, static_cast<int32_t>(node->kind));
        return;
    }
}

double ExpressionProgram::Run(const double* values, int* ok, int* disc, int quietLevel, int handle, int mode)
{
    // The top of the operand stack lives in a register (acc); the stack holds what is below it.
    // Each operation jumps straight to the next one through the label stored in it (threaded
    // code), which the processor predicts far better than one shared switch.
    static const void* const kLabels[] = {
        &&Var,  &&Const,     &&Add,  &&AddV, &&AddC,      &&Sub,   &&SubV,   &&SubC,   &&RSubV, &&RSubC, &&Mul,  &&MulV,
        &&MulC, &&Div,       &&DivV, &&DivC, &&Pow,       &&PowC,  &&Gt,    &&GtV,  &&GtC,
        &&GtVV, &&GtVC,      &&Ge,   &&GeV,  &&GeC,       &&GeVV,  &&GeVC,   &&Lt,     &&LtV,   &&LtC,   &&LtVV, &&LtVC,
        &&Le,   &&LeV,       &&LeC,  &&LeVV, &&LeVC,      &&Eq,    &&EqV,    &&EqC,    &&EqVV,  &&EqVC,  &&Ne,   &&NeV,
        &&NeC,  &&NeVV,      &&NeVC, &&And,  &&AndV,      &&AndC,  &&AndVV,  &&AndVC,  &&Or,    &&OrV,   &&OrC,  &&OrVV,
        &&OrVC, &&Function1, &&Log,  &&Sqrt, &&Function2, &&Pure1, &&Abs,    &&Max,    &&Min,   &&Undef, &&End,
    };
    static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kEnd + 1, "one label per operation");
    if (mode == kPrepare) [[unlikely]] {
        for (Instr& instr : code_) instr.label = kLabels[instr.op];
        return 0.0;
    }
    EvalContext c{values, ok, disc, quietLevel, handle, mode};
    // Whether the comparisons keep their stored branches, decided once per evaluation (the mode
    // is asked for only when the program compares).
    const bool locked = hasComparisons_ && c.Locked();
    double acc = 0.0;
    double* sp = stack_.data() - 1;
    const Instr* ip = code_.data();
#define ZYR_NEXT goto*(++ip)->label
    goto * ip->label;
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
PowC : {
    const double p = pow(acc, ip->value);
    acc = std::isfinite(p) ? p : PowerOverflow(acc, ip->value, p, c);
    ZYR_NEXT;
}
#define ZYR_FACTOR                                  \
    if (ip->factor >= 0) acc *= values[ip->factor]; \
    ZYR_NEXT
#define ZYR_COMPARE(Label, Kind)                                                       \
    Label : {                                                                          \
        const double l = *sp--;                                                        \
        acc = Compare<Kind>(ip->node, l, acc, locked, disc);                           \
        ZYR_FACTOR;                                                                    \
    }                                                                                  \
    Label##V : acc = Compare<Kind>(ip->node, acc, values[ip->index], locked, disc);    \
    ZYR_FACTOR;                                                                        \
    Label##C : acc = Compare<Kind>(ip->node, acc, ip->value, locked, disc);            \
    ZYR_FACTOR;                                                                        \
    Label##VV : * ++sp = acc;                                                          \
    acc = Compare<Kind>(ip->node, values[ip->index], values[ip->right], locked, disc); \
    ZYR_FACTOR;                                                                        \
    Label##VC : * ++sp = acc;                                                          \
    acc = Compare<Kind>(ip->node, values[ip->index], ip->value, locked, disc);         \
    ZYR_FACTOR;
    ZYR_COMPARE(Gt, NODE_GT)
    ZYR_COMPARE(Ge, NODE_GE)
    ZYR_COMPARE(Lt, NODE_LT)
    ZYR_COMPARE(Le, NODE_LE)
    ZYR_COMPARE(Eq, NODE_EQ)
    ZYR_COMPARE(Ne, NODE_NE)
    ZYR_COMPARE(And, NODE_AND)
    ZYR_COMPARE(Or, NODE_OR)
#undef ZYR_COMPARE
#undef ZYR_FACTOR
Function1:
    acc = EvalFunctionValue(ip->node, acc, 0.0, c);
    ZYR_NEXT;
Log:
    if (acc > 0) {
        ip->node->branchState = 1;
        acc = log(acc);
    } else {
        acc = EvalFunctionValue(ip->node, acc, 0.0, c);
    }
    ZYR_NEXT;
Sqrt:
    if (acc >= 0) {
        ip->node->branchState = 1;
        acc = sqrt(acc);
    } else {
        acc = EvalFunctionValue(ip->node, acc, 0.0, c);
    }
    ZYR_NEXT;
Function2 : {
    const double x = *sp--;
    acc = EvalFunctionValue(ip->node, x, acc, c);
    ZYR_NEXT;
}
Pure1 : {
    const double v = ip->pure(acc);
    acc = std::isinf(v) ? FunctionOverflow(ip->node->index, acc, v, c) : v;
    ZYR_NEXT;
}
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
