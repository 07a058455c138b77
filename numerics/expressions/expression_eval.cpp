// Evaluation of expression trees under the discontinuity protocol, symbolic derivatives, the
// integer evaluation of unit exponents and the scalar transition functions.

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numerics/expressions/expression_impl.h"
#include "numerics/expressions/expression_pure_functions.h"
#include "core/messages.h"

namespace zyr::numerics::expr {

// An integer branch value of a double: NaN and values outside the int range are clamped, so
// that the stored branch stays a defined int.
int ClampToInt(double x)
{
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

void Undefined(const char* format, int value)
{
    FPrintMessage(stderr, format, value);
    FPrintMessage(stderr, "\nTerminating program.\n");
    ExitSimulation(1);
}

// The domain-limited functions: out of the domain, a free evaluation reports and clears ok, a
// locked one flags the change of branch. They follow the mode whatever the handle flag says.
static void DomainError(BinaryTree* node, const char* name, double x, int branch, EvalContext& c)
{
    if (c.Mode() == 0) {
        if (c.Verbose())
            FPrintMessage(stderr, "\n\nExpression evaluation error : unable to compute %s(%lf)\n", name, x);
        *c.ok = 0;
        node->branchState = branch;
    } else if (c.Verbose() && node->branchState != branch) {
        *c.disc |= 1;
    }
}

double EvalFunctionValue(BinaryTree* node, double x, double y, EvalContext& c)
{
    int& s = node->branchState;
    const int code = node->index;
    switch (code) {
    case FN_ATAN2: return atan2(y, x);
    case FN_ASIN:
    case FN_ACOS: {
        const char* name = FunctionTable[code].name;
        if (x < -1) {
            DomainError(node, name, x, -1, c);
            x = -1;
        } else if (x > 1) {
            DomainError(node, name, x, 1, c);
            x = 1;
        } else {
            s = 0;
        }
        return code == FN_ASIN ? asin(x) : acos(x);
    }
    case FN_SQRT:
        if (x >= 0) {
            s = 1;
            return sqrt(x);
        }
        if (c.Mode() == 0)
            DomainError(node, "sqrt", x, -1, c);
        else if (c.Verbose() && s == 1)
            *c.disc |= 1;
        return -sqrt(-x);
    case FN_LOG:
    case FN_LOG10:
        if (x > 0) {
            s = 1;
            return code == FN_LOG ? log(x) : log10(x);
        }
        if (c.Mode() == 0)
            DomainError(node, FunctionTable[code].name, x, -1, c);
        else if (c.Verbose() && s == 1)
            *c.disc |= 1;
        return -1e30;
    case FN_HYPOT: return hypot(y, x);
    case FN_SCALED_LOG:
        // y log(x) as log(x) computes it, with its domain; a factor y of 0 gives 0 untaken.
        if (y == 0) return 0.0;
        if (x > 0) {
            s = 1;
            return y * log(x);
        }
        if (c.Mode() == 0)
            DomainError(node, "log", x, -1, c);
        else if (c.Verbose() && s == 1)
            *c.disc |= 1;
        return y * -1e30;
    case FN_ACOSH:
        if (x < 1) {
            DomainError(node, "acosh", x, -1, c);
            return 0.0;
        }
        s = 0;
        return Acosh(x);
    case FN_ATANH:
        if (x >= 1) {
            DomainError(node, "atanh", x, 1, c);
            return 1e30;
        }
        if (x <= -1) {
            DomainError(node, "atanh", x, -1, c);
            return -1e30;
        }
        s = 0;
        return Atanh(x);
    case FN_ABS:
    case FN_FABS: return EvalAbs(node, x, c);
    case FN_MAX: return node->left ? EvalMax(node, x, y, c) : x;
    case FN_MIN: return node->left ? EvalMin(node, x, y, c) : x;
    case FN_SIGN:
        if (!KeepsBranch(node, c.Locked())) s = x >= 0 ? 1 : 0;
        if (s == 1) {
            if (x < 0) *c.disc |= 1;
            return fabs(y);
        }
        if (x >= 0) *c.disc |= 1;
        return -fabs(y);
    case FN_LSQRTA: {
        // Held nothing yet, the routine chooses the branch as an unlocked one does.
        int handle = s == NO_BRANCH_HELD ? 0 : c.handle;
        return EvalLsqrta(&y, &x, &s, &handle);
    }
    case FN_MOD: {
        if (x < 1e-6 && c.Print()) {
            if (*c.disc == 0) {
                if (c.Verbose())
                    FPrintMessage(stderr, "\n\nExpression evaluation error : too small or negative modulo %f\n", x);
                *c.ok = 0;
            }
            return y;
        }
        // The period count is held as a double: an int would clamp it past 2^31 periods and give
        // a wrong remainder (mod(t, 1e-6) after 2148 s). While none is held (a modulus that was
        // never positive wraps nothing), the count is chosen afresh, as the other branches are.
        double offset = 0.0;
        double lower = 0.0;
        int handle = s == NO_BRANCH_HELD ? 0 : c.handle;
        const double r = EvalMod(&y, &offset, &lower, &x, &node->heldValue, &handle);
        if (x > 0) s = 0;
        return r;
    }
    case FN_FLOOR:
    case FN_CEIL:
    case FN_ROUND: {
        // The integer is held as a double, which holds every integer these give: an int would
        // clamp floor(3e9) to 2147483647.
        if (std::isnan(x)) return x;
        double n = code == FN_FLOOR ? floor(x) : code == FN_CEIL ? ceil(x) : Round(x);
        double& held = node->heldValue;
        if (!KeepsBranch(node, c.Locked())) {
            held = n;
            s = 0;  // an integer is held
        } else if (n != held) {
            *c.disc |= 1;
            n = held;
        }
        return n;
    }
    case FN_SMIN: return Smin(y, x);
    case FN_SMAX: return Smax(y, x);
    case FN_SABS: return Sabs(y, x);
    default:
        if (double (*pure)(double) = PureFunction(code)) {
            const double v = pure(x);
            return std::isinf(v) ? FunctionOverflow(code, x, v, c) : v;
        }
        Undefined("\nEvaluateTree : function index %d not defined.", code);
    }
}

double Eval(BinaryTree* node, EvalContext& c);

double EvalDivide(double l, double r, EvalContext& c)
{
    if (r != 0) return l / r;
    if (*c.disc == 0 && c.Print()) {
        if (c.Verbose()) FPrintMessage(stderr, "\n\nExpression evaluation error : attempt to divide by zero.\n");
        *c.ok = 0;
    }
    return l > 0 ? 1e30 : -1e30;
}

double EvalPower(double l, double r, EvalContext& c)
{
    const double p = PowerValue(l, r);
    if (std::isfinite(p)) return p;
    return PowerOverflow(l, r, p, c);
}

double PowerOverflow(double l, double r, double p, EvalContext& c)
{
    if (*c.disc == 0 && c.Print()) {
        if (c.Verbose())
            FPrintMessage(stderr, "\n\nExpression evaluation error : unable to raise %lf to power %lf\n", l, r);
        *c.ok = 0;
    }
    return PowerSubstitute(l, r, p);
}

double FunctionOverflow(int code, double x, double v, EvalContext& c)
{
    if (*c.disc == 0 && c.Print()) {
        if (c.Verbose())
            FPrintMessage(stderr, "\n\nExpression evaluation error : unable to compute %s(%lf)\n",
                          FunctionTable[code].name, x);
        *c.ok = 0;
    }
    return v > 0 ? 1e30 : -1e30;
}

// A binary operation on the values of its operands.
static double Apply(BinaryTree* node, double l, double r, EvalContext& c)
{
    switch (node->kind) {
    case NODE_PLUS: return l + r;
    case NODE_MINUS: return l - r;
    case NODE_TIMES: return l * r;
    case NODE_DIVIDE: return EvalDivide(l, r, c);
    case NODE_POWER: return EvalPower(l, r, c);
    default: return EvalComparison(node, l, r, c);
    }
}

// A binary operation whose left operand is one too (a sum or product of many terms): the chain
// of left operands is followed in a loop, a bounded piece at a time, so that the recursion
// grows with the nesting of the expression and not with the length of its chains.
[[gnu::noinline]] static double EvalChain(BinaryTree* node, EvalContext& c)
{
    constexpr int kPiece = 64;
    BinaryTree* spine[kPiece];
    int n = 0;
    BinaryTree* b = node;
    while (n < kPiece && IsBinaryOp(b)) {
        spine[n++] = b;
        b = b->left;
    }
    double acc = Eval(b, c);
    while (n-- > 0) {
        const double r = Eval(spine[n]->right, c);
        acc = Apply(spine[n], acc, r, c);
    }
    return acc;
}

double Eval(BinaryTree* node, EvalContext& c)
{
    if (IsBinaryOp(node->left) && IsBinaryOp(node)) return EvalChain(node, c);
    switch (node->kind) {
    case NODE_VARIABLE: return c.values[node->index];
    case NODE_CONSTANT: return node->value;
    case NODE_PLUS: {
        double l = Eval(node->left, c);
        return l + Eval(node->right, c);
    }
    case NODE_MINUS: {
        double l = Eval(node->left, c);
        return l - Eval(node->right, c);
    }
    case NODE_TIMES: {
        double l = Eval(node->left, c);
        return l * Eval(node->right, c);
    }
    case NODE_DIVIDE: {
        double l = Eval(node->left, c);
        return EvalDivide(l, Eval(node->right, c), c);
    }
    case NODE_POWER: {
        double l = Eval(node->left, c);
        return EvalPower(l, Eval(node->right, c), c);
    }
    case NODE_GT:
    case NODE_GE:
    case NODE_LT:
    case NODE_LE:
    case NODE_EQ:
    case NODE_NE:
    case NODE_AND:
    case NODE_OR: {
        double l = Eval(node->left, c);
        double r = Eval(node->right, c);
        return EvalComparison(node, l, r, c);
    }
    case NODE_FUNCTION: {
        double x = node->right ? Eval(node->right, c) : 0.0;
        double y = node->left ? Eval(node->left, c) : 0.0;
        return EvalFunctionValue(node, x, y, c);
    }
    default: Undefined("\nEvaluateTree : tree type %d not defined.", static_cast<int>(node->kind));
    }
}

}  // namespace zyr::numerics::expr

namespace {

using namespace zyr::numerics::expr;

// ---- derivative trees ------------------------------------------------------------------

BinaryTree* Node(uint32_t kind, BinaryTree* left, BinaryTree* right)
{
    BinaryTree* node = GetBinaryTreePtr(nullptr);
    node->kind = kind;
    node->left = left;
    node->right = right;
    if (left) left->parent = node;
    if (right) right->parent = node;
    return node;
}

BinaryTree* Const(double value)
{
    BinaryTree* node = GetBinaryTreePtr(nullptr);
    node->kind = NODE_CONSTANT;
    node->value = value;
    return node;
}

BinaryTree* Fn(int code, BinaryTree* left, BinaryTree* right)
{
    BinaryTree* node = Node(NODE_FUNCTION, left, right);
    node->index = code;
    node->argumentClass = code < FN_COUNT ? FunctionTable[code].argumentClass : 2;
    return node;
}

BinaryTree* Copy(const BinaryTree* node) { return CopyBinaryTree(node, nullptr); }

BinaryTree* D(const BinaryTree* node, int k, int q) { return GetTreeDerivative(node, k, nullptr, q); }

BinaryTree* Sq(const BinaryTree* u) { return Node(NODE_POWER, Copy(u), Const(2)); }

BinaryTree* WithParent(BinaryTree* tree, BinaryTree* parent)
{
    if (tree) tree->parent = parent;
    return tree;
}

// (2 * (u >= 0)) - 1: the sign of u as a product factor.
BinaryTree* SignFactor(const BinaryTree* u)
{
    return Node(NODE_MINUS, Node(NODE_TIMES, Const(2), Node(NODE_GE, Copy(u), Const(0))), Const(1));
}

[[noreturn]] void NotDifferentiable(const char* format, int value)
{
    FPrintMessage(stderr, format, value);
    ExitSimulation(1);
}
[[noreturn]] void NotDifferentiable(const char* format, const char* text)
{
    FPrintMessage(stderr, format, text);
    ExitSimulation(1);
}

// a' * (a >= b) + b' * (a < b) for max, and with the comparisons exchanged for min.
BinaryTree* ExtremumDerivative(const BinaryTree* a, const BinaryTree* b, bool isMax, int k, int q)
{
    uint32_t first = isMax ? NODE_GE : NODE_LT;
    uint32_t second = isMax ? NODE_LT : NODE_GE;
    return Node(NODE_PLUS, Node(NODE_TIMES, D(a, k, q), Node(first, Copy(a), Copy(b))),
                Node(NODE_TIMES, D(b, k, q), Node(second, Copy(a), Copy(b))));
}

BinaryTree* Plus(BinaryTree* l, BinaryTree* r) { return Node(NODE_PLUS, l, r); }
BinaryTree* Minus(BinaryTree* l, BinaryTree* r) { return Node(NODE_MINUS, l, r); }
BinaryTree* Times(BinaryTree* l, BinaryTree* r) { return Node(NODE_TIMES, l, r); }
BinaryTree* Over(BinaryTree* l, BinaryTree* r) { return Node(NODE_DIVIDE, l, r); }

// |(a, b)|: the hypot node of the tree copies.
BinaryTree* Hypot(const BinaryTree* a, BinaryTree* b) { return Fn(FN_HYPOT, Copy(a), b); }

// w made never 0 (1 where w is 0; the tree w is taken over): a divisor for terms that a band of
// width w weights by 0 when it is empty, so that they raise no division error.
BinaryTree* NonZero(BinaryTree* w) { return Plus(w, Node(NODE_EQ, Copy(w), Const(0))); }

// sabs(a, w): a for a >= e, -a for a <= -e, a^2 / (2e) + e/2 between them, tested in that order,
// where the band e = |w| is as wide as the value takes it. Its derivative is a' * (+1 or -1)
// outside the band and a * a' / e + e' * (1/2 - a^2 / (2 e^2)) inside it, with e' = w' sgn(w):
// the slope of abs alone would make the band a corner again.
BinaryTree* SmoothAbsDerivative(const BinaryTree* a, const BinaryTree* w, int k, int q)
{
    auto e = [w] { return Times(Copy(w), SignFactor(w)); };
    BinaryTree* above = Node(NODE_GE, Copy(a), e());
    BinaryTree* below = Times(Node(NODE_LT, Copy(a), e()), Node(NODE_LE, Copy(a), Times(Const(-1), e())));
    auto band = [a, &e] {
        return Times(Node(NODE_LT, Copy(a), e()), Node(NODE_GT, Copy(a), Times(Const(-1), e())));
    };
    auto ratio = [a, &e] { return Over(Copy(a), NonZero(e())); };
    BinaryTree* byA = Times(D(a, k, q), Plus(Minus(above, below), Times(band(), ratio())));
    BinaryTree* byE = Times(Times(D(w, k, q), SignFactor(w)),
                            Times(band(), Minus(Const(0.5), Times(Const(0.5), Node(NODE_POWER, ratio(), Const(2))))));
    return Plus(byA, byE);
}

// smin(a, b) and smax(a, b) of the expression language, band w = (|b| + 1) * 1e-6. With s = 1
// for smin and -1 for smax, the value is b when s a >= s b + w, a when s a <= s b - w, and
// a - s w r^2 / 4 with r = s (a - b) / w + 1 between them. Inside the band the derivative is
//   a' (1 - r/2) + b' (r/2 (1 - s w_b) + r^2/4 s w_b),   w_b = 1e-6 sgn(b) = dw/db,
// and outside it the derivative of the argument that is taken.
BinaryTree* SmoothExtremumDerivative(const BinaryTree* a, const BinaryTree* b, bool isMax, int k, int q)
{
    const double s = isMax ? -1.0 : 1.0;
    auto width = [b] {
        return Times(Plus(Times(Copy(b), SignFactor(b)), Const(1)), Const(1e-6));
    };
    // s a >= s b + w, i.e. a >= b + w for smin and a <= b - w for smax: b is taken
    auto takesB = [&] {
        return isMax ? Node(NODE_LE, Copy(a), Minus(Copy(b), width()))
                     : Node(NODE_GE, Copy(a), Plus(Copy(b), width()));
    };
    auto takesA = [&] {
        return isMax ? Node(NODE_GE, Copy(a), Plus(Copy(b), width()))
                     : Node(NODE_LE, Copy(a), Minus(Copy(b), width()));
    };
    auto band = [&] {
        return Times(Node(NODE_GT, Copy(a), Minus(Copy(b), width())), Node(NODE_LT, Copy(a), Plus(Copy(b), width())));
    };
    auto r = [&] { return Plus(Over(Times(Const(s), Minus(Copy(a), Copy(b))), width()), Const(1)); };
    auto slope = [&] { return Times(Const(s * 1e-6), SignFactor(b)); };  // s w_b
    BinaryTree* byA = Times(D(a, k, q), Plus(takesA(), Times(band(), Minus(Const(1), Times(r(), Const(0.5))))));
    BinaryTree* inBandB = Plus(Times(Times(r(), Const(0.5)), Minus(Const(1), slope())),
                               Times(Times(Node(NODE_POWER, r(), Const(2)), Const(0.25)), slope()));
    BinaryTree* byB = Times(D(b, k, q), Plus(takesB(), Times(band(), inBandB)));
    return Plus(byA, byB);
}

// mod(a, m) = a - n m with n = floor(a / m) whole periods when m > 0, else a: its derivative is
// a' - m' n (the count held by floor as mod holds its own). The divisor is 1 where m <= 0, where
// n is weighted by 0.
BinaryTree* ModDerivative(const BinaryTree* a, const BinaryTree* m, int k, int q)
{
    BinaryTree* safe = Plus(Copy(m), Times(Node(NODE_LE, Copy(m), Const(0)), Minus(Const(1), Copy(m))));
    BinaryTree* periods = Times(Node(NODE_GT, Copy(m), Const(0)), Fn(FN_FLOOR, nullptr, Over(Copy(a), safe)));
    return Minus(D(a, k, q), Times(D(m, k, q), periods));
}

// The derivative of a function with a limited domain: its rule plus ("f(...) or 1") - 1, a term
// that is 0 whatever f gives and evaluates f, so that the derivative fails where the value fails
// (or, locked, flags the same change of branch). The rules of log, log10, acosh, atanh and mod
// are defined where the function is not (d/dx log(x) at -4 gave -0.25 for a point where log has
// no value), and a rule simplified to 0 (d/dy log(x)) kept no evaluation of f at all.
BinaryTree* WithinDomain(BinaryTree* rule, const BinaryTree* node)
{
    return Plus(rule, Minus(Node(NODE_OR, Copy(node), Const(1)), Const(1)));
}

// "u or 1", the term of WithinDomain: its derivative is itself less 1, 0 that keeps f evaluated,
// so that the second derivatives keep the domain of the value too.
bool IsDomainTerm(const BinaryTree* u)
{
    return u->kind == NODE_OR && u->left && u->right && u->right->kind == NODE_CONSTANT && u->right->value == 1;
}

}  // namespace

extern "C" {

double EvaluateTree(BinaryTree* node, const double* values, int* ok, int* disc, int quietLevel,
                    int handleDiscontinuities)
{
    if (!node) return 0.0;
    EvalContext c{values, ok, disc, quietLevel, handleDiscontinuities};
    return Eval(node, c);
}

BinaryTree* GetAsinDerivative(BinaryTree* parent, int code, const BinaryTree* u, int k, int quietLevel)
{
    BinaryTree* root = nullptr;
    switch (code) {
    case FN_ASIN:
        root = Node(NODE_DIVIDE, D(u, k, quietLevel), Fn(FN_SQRT, nullptr, Node(NODE_MINUS, Const(1), Sq(u))));
        break;
    case FN_ACOS:
        root = Node(NODE_TIMES, Const(-1),
                    Node(NODE_DIVIDE, D(u, k, quietLevel), Fn(FN_SQRT, nullptr, Node(NODE_MINUS, Const(1), Sq(u)))));
        break;
    case FN_ASINH:
        // u' / sqrt(u^2 + 1) as u' / hypot(u, 1): u^2 overflowed from 1.3e154 and the slope at
        // 1e200 was 0, not 1e-200.
        root = Over(D(u, k, quietLevel), Hypot(u, Const(1)));
        break;
    case FN_ACOSH:
        // u' / sqrt(u^2 - 1), with the root formed as sqrt(u - 1) sqrt(u + 1), which neither
        // overflows nor cancels near 1.
        root = Over(D(u, k, quietLevel), Times(Fn(FN_SQRT, nullptr, Minus(Copy(u), Const(1))),
                                               Fn(FN_SQRT, nullptr, Plus(Copy(u), Const(1)))));
        break;
    default:
        FPrintMessage(stderr, "Call to GetAsinDerivative with wrong args.\n");
        root = Const(0);
        break;
    }
    return WithParent(root, parent);
}

BinaryTree* GetFunctionDerivative(const BinaryTree* node, int k, BinaryTree* parent, int q)
{
    const BinaryTree* u = node->right;
    const BinaryTree* a = node->left;
    const BinaryTree* b = node->right;
    const int code = node->index;
    BinaryTree* root = nullptr;
    switch (code) {
    case FN_SIN: root = Node(NODE_TIMES, D(u, k, q), Fn(FN_COS, nullptr, Copy(u))); break;
    case FN_COS: root = Node(NODE_TIMES, Node(NODE_TIMES, Const(-1), D(u, k, q)), Fn(FN_SIN, nullptr, Copy(u))); break;
    case FN_TAN:
        root =
            Node(NODE_DIVIDE, D(u, k, q), Node(NODE_TIMES, Fn(FN_COS, nullptr, Copy(u)), Fn(FN_COS, nullptr, Copy(u))));
        break;
    case FN_ASIN:
    case FN_ACOS:
    case FN_ACOSH: root = WithinDomain(GetAsinDerivative(nullptr, code, u, k, q), node); break;
    case FN_ASINH: root = GetAsinDerivative(nullptr, code, u, k, q); break;
    case FN_ATAN:
        // u' / (1 + u^2) as (u' / h) / h with h = hypot(u, 1): 1 + u^2 overflowed from 1.3e154.
        root = Over(Over(D(u, k, q), Hypot(u, Const(1))), Hypot(u, Const(1)));
        break;
    case FN_ATANH: root = WithinDomain(Over(D(u, k, q), Minus(Const(1), Sq(u))), node); break;
    case FN_ATAN2:
        // (b a' - a b') / r^2 with r = hypot(a, b), formed as ((b/r) a' - (a/r) b') / r: the squares
        // of a^2 + b^2 overflowed from 1e154 and underflowed below 1e-154 (the slope at
        // (1e200, 1e200) was 5e169). Defined wherever a and b are not both 0, the axis b = 0
        // included.
        root = Over(Minus(Times(Over(Copy(b), Hypot(a, Copy(b))), D(a, k, q)),
                          Times(Over(Copy(a), Hypot(a, Copy(b))), D(b, k, q))),
                    Hypot(a, Copy(b)));
        break;
    case FN_ABS:
    case FN_FABS: root = Node(NODE_TIMES, D(u, k, q), SignFactor(u)); break;
    case FN_SABS: root = SmoothAbsDerivative(a, b, k, q); break;
    case FN_SQRT: root = WithinDomain(Over(D(u, k, q), Times(Fn(FN_SQRT, nullptr, Copy(u)), Const(2))), node); break;
    case FN_EXP: root = Node(NODE_TIMES, D(u, k, q), Fn(FN_EXP, nullptr, Copy(u))); break;
    case FN_LOG: root = WithinDomain(Over(D(u, k, q), Copy(u)), node); break;
    case FN_LOG10: root = WithinDomain(Over(D(u, k, q), Times(Copy(u), Const(log(10.0)))), node); break;
    case FN_SINH: root = Node(NODE_TIMES, D(u, k, q), Fn(FN_COSH, nullptr, Copy(u))); break;
    case FN_COSH: root = Node(NODE_TIMES, D(u, k, q), Fn(FN_SINH, nullptr, Copy(u))); break;
    case FN_TANH:
        root = Node(NODE_TIMES, D(u, k, q),
                    Node(NODE_MINUS, Const(1), Node(NODE_POWER, Fn(FN_TANH, nullptr, Copy(u)), Const(2))));
        break;
    case FN_MAX:
    case FN_SMAX:
    case FN_MIN:
    case FN_SMIN:
        if (!a)
            NotDifferentiable(
                "GetFunctionDerivative : cannot differentiate the %s chain without a "
                "left operand.\n",
                FunctionTable[code].name);
        // The smooth ones are differentiated inside their band too, not as the corner of max/min.
        if (code == FN_SMAX || code == FN_SMIN)
            root = SmoothExtremumDerivative(a, b, code == FN_SMAX, k, q);
        else
            root = ExtremumDerivative(a, b, code == FN_MAX, k, q);
        break;
    case FN_SIGN:
        // sign(a, b) = |a| * sgn(b): its derivative is a' * sgn(a) * sgn(b), with the signs
        // taken as the evaluation takes them (a zero counts as positive).
        root = Node(NODE_TIMES, Node(NODE_TIMES, D(a, k, q), SignFactor(a)), SignFactor(b));
        break;
    case FN_LSQRTA: {
        // The derivative of the three branches weighted by their conditions,
        // ((x < -xc) * -sqrt(-x)) + (((|x| <= xc) * (x / sqrt(xc))) + ((x > xc) * sqrt(x))),
        // gathered by the derivatives of the arguments, so that x' and xc' each appear once:
        //   x' * ((x < -xc) / (2 sqrt|x|) + (|x| <= xc) / sqrt(xc) + (x > xc) / (2 sqrt|x|))
        //   + xc' * ((|x| <= xc) * (-1 * x / (xc sqrt(xc) 2))).
        // Differentiating the sum term by term took x' three times, so nested calls grew the
        // derivative threefold per level (minutes and gigabytes at a dozen levels). The square
        // roots take |x| where a branch reads -x or x: the value on the branch in force is the
        // same, and the branches not in force (weighted by 0) raise no square-root domain error.
        const BinaryTree* x = a;
        const BinaryTree* xc = b;
        auto halfOverRootOfAbs = [x] {
            return Node(NODE_DIVIDE, Const(1),
                        Node(NODE_TIMES, Fn(FN_SQRT, nullptr, Fn(FN_ABS, nullptr, Copy(x))), Const(2)));
        };
        auto inMiddle = [x, xc] { return Node(NODE_LE, Fn(FN_ABS, nullptr, Copy(x)), Copy(xc)); };
        BinaryTree* below =
            Node(NODE_TIMES, Node(NODE_LT, Copy(x), Node(NODE_TIMES, Const(-1), Copy(xc))), halfOverRootOfAbs());
        BinaryTree* middle = Node(NODE_TIMES, inMiddle(), Node(NODE_DIVIDE, Const(1), Fn(FN_SQRT, nullptr, Copy(xc))));
        BinaryTree* above = Node(NODE_TIMES, Node(NODE_GT, Copy(x), Copy(xc)), halfOverRootOfAbs());
        BinaryTree* byX = Node(NODE_TIMES, D(x, k, q), Node(NODE_PLUS, below, Node(NODE_PLUS, middle, above)));
        BinaryTree* byXc = Node(
            NODE_TIMES, D(xc, k, q),
            Node(NODE_TIMES, inMiddle(),
                 Node(NODE_TIMES, Const(-1),
                      Node(NODE_DIVIDE, Copy(x),
                           Node(NODE_TIMES, Node(NODE_TIMES, Copy(xc), Fn(FN_SQRT, nullptr, Copy(xc))), Const(2))))));
        root = Node(NODE_PLUS, byX, byXc);
        break;
    }
    case FN_MOD: root = WithinDomain(ModDerivative(a, b, k, q), node); break;
    case FN_HYPOT:
        // (a/h) a' + (b/h) b' with h = hypot(a, b).
        root = Plus(Times(Over(Copy(a), Copy(node)), D(a, k, q)), Times(Over(Copy(b), Copy(node)), D(b, k, q)));
        break;
    case FN_SCALED_LOG:
        // (a log u)' = a' log u + a u' / u, failing where a log u fails.
        root = WithinDomain(Plus(Fn(FN_SCALED_LOG, D(a, k, q), Copy(b)), Times(Copy(a), Over(D(b, k, q), Copy(b)))),
                            node);
        break;
    case FN_FLOOR:
    case FN_CEIL:
    case FN_ROUND: root = Const(0); break;
    default:
        FPrintMessage(stderr, "GetFunctionDerivative : Function type not implemented yet (index=%d).\n", code);
        root = Const(0);
        break;
    }
    return WithParent(root, parent);
}

BinaryTree* GetTreeDerivative(const BinaryTree* u, int k, BinaryTree* parent, int q)
{
    if (!u) return nullptr;
    BinaryTree* root = nullptr;
    const BinaryTree* l = u->left;
    const BinaryTree* r = u->right;
    switch (u->kind) {
    case NODE_VARIABLE: root = Const(u->index == k ? 1 : 0); break;
    case NODE_CONSTANT:
    case NODE_GT:
    case NODE_GE:
    case NODE_LT:
    case NODE_LE:
    case NODE_EQ:
    case NODE_NE:
    case NODE_AND:
    case NODE_OR: root = IsDomainTerm(u) ? Minus(Copy(u), Const(1)) : Const(0); break;
    case NODE_PLUS: root = Node(NODE_PLUS, D(l, k, q), D(r, k, q)); break;
    case NODE_MINUS: root = Node(NODE_MINUS, D(l, k, q), D(r, k, q)); break;
    case NODE_TIMES:
        root = Node(NODE_PLUS, Node(NODE_TIMES, D(l, k, q), Copy(r)), Node(NODE_TIMES, Copy(l), D(r, k, q)));
        break;
    case NODE_DIVIDE:
        // (u' - (u / v) v') / v: the quotient rule over v^2 overflowed and underflowed where the
        // derivative is a plain number (d/dx (x / y) at y = 1e200 was 1e170, not 1e-200).
        root = Over(Minus(D(l, k, q), Times(Over(Copy(l), Copy(r)), D(r, k, q))), Copy(r));
        break;
    case NODE_POWER: {
        // v' is built once; a simplified copy of it decides which rule applies (building it a
        // second time would double the work at every level of a power chain).
        BinaryTree* dv = D(r, k, q);
        BinaryTree* trial = CopyBinaryTree(dv, nullptr);
        int ok = 1;
        LocalSimplifyTree(trial, &ok, q);
        const bool constantExponent = trial && trial->kind == NODE_CONSTANT && trial->value == 0;
        FreeBinaryTree(trial);
        if (constantExponent) {
            FreeBinaryTree(dv);
            root = Node(NODE_TIMES, Node(NODE_TIMES, Copy(r), D(l, k, q)),
                        Node(NODE_POWER, Copy(l), Node(NODE_MINUS, Copy(r), Const(1))));
        } else {
            // v' log(u) is not taken where v' is 0: a point where the exponent does not move
            // needs no log(u) (d/dy (-x)^max(y, 2) at y = 1 failed on log(-1) with v' = 0).
            root = Node(NODE_TIMES,
                        Node(NODE_PLUS, Fn(FN_SCALED_LOG, dv, Copy(l)),
                             Node(NODE_DIVIDE, Node(NODE_TIMES, Copy(r), D(l, k, q)), Copy(l))),
                        Node(NODE_POWER, Copy(l), Copy(r)));
        }
        break;
    }
    case NODE_FUNCTION: root = GetFunctionDerivative(u, k, nullptr, q); break;
    default:
        NotDifferentiable("GetTreeDerivative : tree type %d cannot be differentiated.\n", static_cast<int>(u->kind));
    }
    return WithParent(root, parent);
}

int LocalEvaluateUnitPowers(const BinaryTree* tree, const int* exponents, int* ok)
{
    // The walk: with a multiplier m and a sum s, a variable or constant ends it; "*" and "/"
    // add m times their left operand's exponent and go on right ("/" negating m); a power
    // multiplies m by its base's exponent and goes on with the exponent. The exponent of a
    // left operand is a walk of its own; those walks are kept on an explicit stack, so that a
    // long product (a chain of left operands) does not recurse. Sums are accumulated in double
    // so that odd exponents cannot overflow an int; each walk's result is clamped to the int
    // range.
    struct Walk {
        const BinaryTree* node;  // the "*", "/" or power node waiting for its left operand
        double m;
        double s;
    };
    std::vector<Walk> waiting;
    const BinaryTree* node = tree;
    double m = 1;
    double s = 0;
    for (;;) {
        int result = 0;
        bool done = false;
        if (!node) {
            result = ClampToInt(s);
            done = true;
        } else {
            switch (node->kind) {
            case NODE_VARIABLE:
                result = ClampToInt(s + m * exponents[node->index]);
                done = true;
                break;
            case NODE_CONSTANT:
                result = ClampToInt(s + m * std::trunc(node->value));
                done = true;
                break;
            case NODE_TIMES:
            case NODE_DIVIDE:
            case NODE_POWER:
                waiting.push_back({node, m, s});
                node = node->left;
                m = 1;
                s = 0;
                break;
            default:
                FPrintMessage(stderr, "\nLocalEvaluateUnitPowers : tree type %d not defined.",
                              static_cast<int>(node->kind));
                *ok = 0;
                result = ClampToInt(s);
                done = true;
                break;
            }
        }
        if (!done) continue;
        if (waiting.empty()) return result;
        Walk w = waiting.back();
        waiting.pop_back();
        node = w.node->right;
        m = w.m;
        s = w.s;
        if (w.node->kind == NODE_POWER) {
            m *= result;
        } else {
            s += m * result;
            if (w.node->kind == NODE_DIVIDE) m = -m;
        }
    }
}

int UnitFactorExponent(const BinaryTree* node, const int* exponents, double* result)
{
    // Chains of products and of powers are followed in loops; only a group (a bracketed
    // operand) is a walk of its own, so the depth is bounded by the parser's nesting limit.
    std::vector<const BinaryTree*> chain;
    while (node && (node->kind == NODE_TIMES || node->kind == NODE_DIVIDE) && node->left && node->right) {
        chain.push_back(node);
        node = node->left;
    }
    std::vector<const BinaryTree*> powers;  // exponent expressions, the outermost first
    while (node && node->kind == NODE_POWER && node->left && node->right) {
        powers.push_back(node->right);
        node = node->left;
    }
    double e = 0.0;
    if (!node) {
        e = 0.0;
    } else if (node->kind == NODE_VARIABLE) {
        e = exponents[node->index];
    } else if (node->kind == NODE_CONSTANT) {
        e = 0.0;  // a number is a factor: counting its value made 1000*m a length to the power 1001
    } else if (!powers.empty() && (node->kind == NODE_TIMES || node->kind == NODE_DIVIDE)) {
        if (!UnitFactorExponent(node, exponents, &e)) return 0;
    } else {
        FPrintMessage(stderr, "\nLocalEvaluateUnitPowers : tree type %d not defined.", static_cast<int>(node->kind));
        return 0;
    }
    // An exponent is a number, whole or not (the caller judges the dimensions it gives): an
    // exponent that holds a unit (m**(2/s)) has no dimension of its own, and walked as a unit
    // product its quotient became a difference, so (1/2) counted -1.
    for (size_t i = powers.size(); i-- > 0;) {
        if (powers[i]->kind != NODE_CONSTANT || !std::isfinite(powers[i]->value)) {
            FPrintMessage(stderr, "\nAn exponent of a unit must be a number, not an expression of units.");
            return 0;
        }
        e *= powers[i]->value;
    }
    for (size_t i = chain.size(); i-- > 0;) {
        double right = 0.0;
        if (!UnitFactorExponent(chain[i]->right, exponents, &right)) return 0;
        e = chain[i]->kind == NODE_TIMES ? e + right : e - right;
    }
    *result = e;
    return 1;
}

double tanhtransition(double* y1, double* y2, double* x, double* x1, double* x2)
{
    double result = 0.0;
    TanhBlend(x1, x2, y1, y2, x, &result);
    return result;
}

// The platform's power function with an exponent that the compiler cannot see: given the
// constant 2 it would put the product base * base in its place, which rounds differently for
// some bases.
static double PlatformPow(double base, double exponent)
{
    volatile double opaque = exponent;
    return pow(base, opaque);
}

static double PolyTransition(double y1, double y2, double x, double x1, double x2, bool ninth)
{
    if (x <= x1) return y1;
    if (x >= x2) return y2;
    const double t = (x - x1) / (x2 - x1);
    const double w = ninth ? PlatformPow(1 - t, 5) * (1 + 5 * t + 15 * t * t + 35 * t * t * t + 70 * t * t * t * t)
                           : PlatformPow(1 - t, 2) * (1 + 2 * t - 4 * t * t + 8 * t * t * t);
    return y2 + w * (y1 - y2);
}

double polytransition9(double* y1, double* y2, double* x, double* x1, double* x2)
{
    return PolyTransition(*y1, *y2, *x, *x1, *x2, true);
}

double polytransition5(double* y1, double* y2, double* x, double* x1, double* x2)
{
    return PolyTransition(*y1, *y2, *x, *x1, *x2, false);
}

}  // extern "C"
