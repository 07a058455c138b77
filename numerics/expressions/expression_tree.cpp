// Tree services: simplification, copy, release, comparison and node collapsing.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "numerics/expressions/expression_impl.h"
#include "core/messages.h"

namespace {

using namespace zyr::numerics::expr;

bool IsConstantNode(const BinaryTree* node) { return node && node->kind == NODE_CONSTANT; }

bool IsConstantValue(const BinaryTree* node, double value) { return IsConstantNode(node) && node->value == value; }

void MakeConstant(BinaryTree* node, double value)
{
    FreeBinaryTree(node->left);
    FreeBinaryTree(node->right);
    node->left = nullptr;
    node->right = nullptr;
    node->kind = NODE_CONSTANT;
    node->index = -1;
    node->argumentClass = -1;
    node->value = value;
}

// Folds a node whose two operands are constants. Returns false when the kind is not folded.
bool FoldBinary(BinaryTree* node, int* ok, bool verbose)
{
    const double a = node->left->value;
    const double b = node->right->value;
    double v = 0.0;
    switch (node->kind) {
    case NODE_PLUS: v = a + b; break;
    case NODE_MINUS: v = a - b; break;
    case NODE_TIMES: v = a * b; break;
    case NODE_POWER:
        // As the evaluation computes it; a power without a finite value takes the evaluation's
        // substitute and is reported as a failure.
        v = PowerValue(a, b);
        if (!std::isfinite(v)) {
            if (verbose)
                FPrintMessage(stderr, "\n\nExpression evaluation error : unable to raise %lf to power %lf\n", a, b);
            *ok = 0;
            v = PowerSubstitute(a, b, v);
        }
        break;
    case NODE_DIVIDE:
        if (b == 0.0) {
            v = a > 0 ? 1e30 : -1e30;
            if (verbose) FPrintMessage(stderr, "Attempt to divide by zero.\n");
            *ok = 0;
        } else {
            v = a / b;
        }
        break;
    case NODE_GT: v = a > b; break;
    case NODE_GE: v = a >= b; break;
    case NODE_LT: v = a < b; break;
    case NODE_LE: v = a <= b; break;
    // A NaN equals nothing: "==" gives 0 and "!=" gives 1.
    case NODE_EQ: v = a == b; break;
    case NODE_NE: v = a != b; break;
    case NODE_AND: v = a != 0 && b != 0; break;
    case NODE_OR: v = a != 0 || b != 0; break;
    case NODE_FUNCTION:
        switch (node->index) {
        case FN_ATAN2: v = atan2(a, b); break;
        case FN_SIGN: v = (b < 0 || std::isnan(b)) ? -fabs(a) : fabs(a); break;
        case FN_LSQRTA:
            // A band that is not positive stops an evaluation; folded, it fails the simplification
            // (which refuses the text) and the node stays, so that an expression accepted at a
            // quiet level stops where it is evaluated, as lsqrta(x, -9) does.
            if (!(b > 0)) {
                if (verbose) FPrintMessage(stderr, "Attempt to compute lsqrta(%lf,%lf).\n", a, b);
                *ok = 0;
                return false;
            }
            v = a >= b ? sqrt(a) : (a < -b ? -sqrt(-a) : a / sqrt(b));
            break;
        case FN_MOD: v = b > 0 ? a - floor(a / b) * b : a; break;
        // With a NaN on either side both give the right operand.
        case FN_MAX: v = (b > a || std::isnan(a) || std::isnan(b)) ? b : a; break;
        case FN_MIN: v = (a > b || std::isnan(a) || std::isnan(b)) ? b : a; break;
        case FN_SMIN: v = Smin(a, b); break;
        case FN_SMAX: v = Smax(a, b); break;
        case FN_SABS: v = Sabs(a, b); break;
        case FN_HYPOT: v = hypot(a, b); break;
        case FN_SCALED_LOG:
            if (a == 0) {
                v = 0;
            } else if (b > 0) {
                v = a * log(b);
            } else {
                if (verbose) FPrintMessage(stderr, "Attempt to compute log(%lf).\n", b);
                *ok = 0;
                v = a * -1e30;
            }
            break;
        default: return false;
        }
        break;
    default: return false;
    }
    MakeConstant(node, v);
    return true;
}

// Folds a one-argument call of a constant. Returns false when the node stays.
bool FoldUnary(BinaryTree* node, int* ok, bool verbose)
{
    const int code = node->index;
    double x = node->right->value;
    double v = 0.0;
    const char* name = (code >= 0 && code < FN_COUNT) ? FunctionTable[code].name : "";
    switch (code) {
    case FN_SIN: v = sin(x); break;
    case FN_COS: v = cos(x); break;
    case FN_TAN: v = tan(x); break;
    case FN_ATAN: v = atan(x); break;
    case FN_EXP:
    case FN_SINH:
    case FN_COSH:
        // A value beyond the doubles folds to +-1e30 with a failure, as the evaluation gives it,
        // instead of an infinity taken for a value.
        v = code == FN_EXP ? exp(x) : code == FN_SINH ? sinh(x) : cosh(x);
        if (std::isinf(v)) {
            if (verbose) FPrintMessage(stderr, "Attempt to compute %s(%lf).\n", name, x);
            *ok = 0;
            v = v > 0 ? 1e30 : -1e30;
        }
        break;
    case FN_TANH: v = tanh(x); break;
    case FN_FLOOR: v = floor(x); break;
    case FN_CEIL: v = ceil(x); break;
    case FN_ASINH: v = Asinh(x); break;
    case FN_ACOSH:
        // Below 1 the evaluation gives the value at 1.
        if (x < 1) {
            if (verbose) FPrintMessage(stderr, "Attempt to compute acosh(%lf).\n", x);
            *ok = 0;
            v = 0;
        } else {
            v = Acosh(x);
        }
        break;
    case FN_ROUND: v = Round(x); break;
    case FN_ABS:
    case FN_FABS: v = std::fabs(x); break;  // |x|: abs(-0) is +0
    case FN_MAX:
    case FN_MIN: v = x; break;
    case FN_ASIN:
    case FN_ACOS:
        if (x > 1 || x < -1) {
            if (verbose) FPrintMessage(stderr, "Attempt to compute %s(%lf).\n", name, x);
            *ok = 0;
            x = x > 1 ? 1 : -1;
        }
        v = code == FN_ASIN ? asin(x) : acos(x);
        break;
    case FN_SQRT:
        // A negative argument folds to 0 with a failure; a NaN folds to NaN, which is no failure.
        if (x < 0) {
            if (verbose) FPrintMessage(stderr, "Attempt to compute sqrt(%lf).\n", x);
            *ok = 0;
            v = 0;
        } else {
            v = sqrt(x);
        }
        break;
    case FN_LOG:
    case FN_LOG10:
        // An argument <= 0 folds to -1e30 with a failure; a NaN folds to NaN, which is no failure.
        if (x <= 0) {
            if (verbose) FPrintMessage(stderr, "Attempt to compute %s(%lf).\n", name, x);
            *ok = 0;
            v = -1e30;
        } else {
            v = code == FN_LOG ? log(x) : log10(x);
        }
        break;
    case FN_ATANH:
        if (x >= 1 || x <= -1) {
            if (verbose) FPrintMessage(stderr, "Attempt to compute atanh(%lf).\n", x);
            *ok = 0;
            v = x >= 1 ? 1e30 : -1e30;
        } else {
            v = Atanh(x);
        }
        break;
    default: FPrintMessage(stderr, "LocalSimplifyTree : function not handled (index=%d).\n", code); return false;
    }
    MakeConstant(node, v);
    return true;
}

constexpr int kCompareDepthLimit = 2000;

// CompareTrees with the depth of the comparison: trees deeper than the limit count as different
// (they are then not simplified), which keeps the recursion off the end of the stack.
int CompareTreesAt(const BinaryTree* a, const BinaryTree* b, int depth)
{
    if (!a && !b) return 0;
    if (depth > kCompareDepthLimit) return 1;
    if (!a || !b) return 1;
    if (a->kind != b->kind) return 1;
    if ((a->kind == NODE_VARIABLE || a->kind == NODE_FUNCTION) && a->index != b->index) return 1;
    if (a->kind == NODE_CONSTANT && !(a->value == b->value)) return 1;
    int left = CompareTreesAt(a->left, b->left, depth + 1);
    int right = CompareTreesAt(a->right, b->right, depth + 1);
    if (left == 0 && right == 0) return 0;
    const bool commutative = a->kind == NODE_PLUS || a->kind == NODE_TIMES ||
                             (a->kind == NODE_FUNCTION && (a->index == FN_MAX || a->index == FN_MIN));
    if (commutative) return CompareTreesAt(a->left, b->right, depth + 1) + CompareTreesAt(a->right, b->left, depth + 1);
    return left + right;
}

// Simplifies one node whose operands are simplified already.
void SimplifyNode(BinaryTree* node, int* ok, int quietLevel)
{
    const bool verbose = quietLevel < 2;
    BinaryTree* l = node->left;
    BinaryTree* r = node->right;

    if (IsConstantNode(l) && IsConstantNode(r)) {
        FoldBinary(node, ok, verbose);
        return;
    }
    if (node->kind == NODE_FUNCTION && !l && r) {
        if (IsConstantNode(r))
            FoldUnary(node, ok, verbose);
        else if (node->index == FN_MAX || node->index == FN_MIN)
            CollapseNode(node, 1);
        return;
    }
    if (node->kind == NODE_FUNCTION && node->index == FN_SCALED_LOG && IsConstantValue(l, 0)) {
        MakeConstant(node, 0);
        return;
    }
    switch (node->kind) {
    case NODE_TIMES:
        if (IsConstantValue(r, 1))
            CollapseNode(node, 0);
        else if (IsConstantValue(l, 1))
            CollapseNode(node, 1);
        else if (IsConstantValue(l, 0) || IsConstantValue(r, 0))
            MakeConstant(node, 0);
        break;
    case NODE_DIVIDE:
        if (IsConstantValue(r, 1))
            CollapseNode(node, 0);
        else if (IsConstantValue(l, 0))
            MakeConstant(node, 0);
        else if (CompareTrees(l, r) == 0)
            MakeConstant(node, 1);
        break;
    case NODE_POWER:
        if (IsConstantValue(r, 1)) CollapseNode(node, 0);
        break;
    case NODE_PLUS:
        if (IsConstantValue(r, 0))
            CollapseNode(node, 0);
        else if (IsConstantValue(l, 0))
            CollapseNode(node, 1);
        break;
    case NODE_MINUS:
        if (IsConstantValue(r, 0))
            CollapseNode(node, 0);
        else if (CompareTrees(l, r) == 0)
            MakeConstant(node, 0);
        break;
    default: break;
    }
}

}  // namespace

extern "C" {

void LocalSimplifyTree(BinaryTree* node, int* ok, int quietLevel)
{
    if (!node) return;
    // The left children are followed in a loop (a long sum or product is a long chain of left
    // children) and simplified from the bottom up; only right children recurse. The order is
    // that of the recursion: left sub-tree, right sub-tree, node.
    std::vector<BinaryTree*> spine;
    for (BinaryTree* n = node; n; n = n->left) spine.push_back(n);
    int okBelow = 1;
    for (size_t i = spine.size(); i-- > 0;) {
        BinaryTree* n = spine[i];
        int okRight = 1;
        LocalSimplifyTree(n->right, &okRight, quietLevel);
        int status = 1;
        if (okBelow && okRight)
            SimplifyNode(n, &status, quietLevel);
        else
            status = 0;
        okBelow = status;
    }
    if (!okBelow) *ok = 0;
}

BinaryTree* CopyBinaryTree(const BinaryTree* node, BinaryTree* parent)
{
    // Left children in a loop, right children by recursion (see LocalSimplifyTree).
    BinaryTree* top = nullptr;
    BinaryTree** slot = &top;
    for (const BinaryTree* n = node; n; n = n->left) {
        BinaryTree* copy = GetBinaryTreePtr(parent);
        *copy = *n;
        copy->parent = parent;
        copy->left = nullptr;
        copy->right = nullptr;
        *slot = copy;
        copy->right = CopyBinaryTree(n->right, copy);
        slot = &copy->left;
        parent = copy;
    }
    return top;
}

void FreeBinaryTree(BinaryTree* node)
{
    // Rotates left children up so that every node is freed without recursion: a tree of any
    // height (a refused, over-deep one included) is released safely.
    while (node) {
        if (node->left) {
            BinaryTree* left = node->left;
            node->left = left->right;
            left->right = node;
            node = left;
        } else {
            BinaryTree* next = node->right;
            free(node);
            node = next;
        }
    }
}

int CompareTrees(const BinaryTree* a, const BinaryTree* b) { return CompareTreesAt(a, b, 0); }

void CollapseNode(BinaryTree* node, int keepRight)
{
    BinaryTree* kept = keepRight ? node->right : node->left;
    BinaryTree* dropped = keepRight ? node->left : node->right;
    FreeBinaryTree(dropped);
    if (!kept) {
        node->left = nullptr;
        node->right = nullptr;
        return;
    }
    BinaryTree* parent = node->parent;
    *node = *kept;
    node->parent = parent;
    free(kept);
    if (node->left) node->left->parent = node;
    if (node->right) node->right->parent = node;
}

// The precedence level of a left-associative binary operator, 0 for any other node.
static int ChainLevel(uint32_t kind)
{
    switch (kind) {
    case NODE_PLUS:
    case NODE_MINUS: return 1;
    case NODE_TIMES:
    case NODE_DIVIDE: return 2;
    case NODE_GT:
    case NODE_GE:
    case NODE_LT:
    case NODE_LE: return 3;
    case NODE_EQ:
    case NODE_NE: return 4;
    case NODE_AND: return 5;
    case NODE_OR: return 6;
    default: return 0;
    }
}

int TreeNestingHeight(const BinaryTree* node, long* nodes)
{
    long count = 0;
    int height = 0;
    std::vector<std::pair<const BinaryTree*, int>> stack;
    if (node) stack.push_back({node, 1});
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        ++count;
        if (depth > height) height = depth;
        if (n->left) {
            const int level = ChainLevel(n->kind);
            const bool link = level != 0 && !n->left->grouped && ChainLevel(n->left->kind) == level;
            stack.push_back({n->left, link ? depth : depth + 1});
        }
        if (n->right) stack.push_back({n->right, depth + 1});
    }
    if (nodes) *nodes = count;
    return height;
}

int TreeHeight(const BinaryTree* node)
{
    if (!node) return 0;
    std::vector<std::pair<const BinaryTree*, int>> stack{{node, 1}};
    int height = 0;
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (depth > height) height = depth;
        if (n->left) stack.push_back({n->left, depth + 1});
        if (n->right) stack.push_back({n->right, depth + 1});
    }
    return height;
}

}  // extern "C"
