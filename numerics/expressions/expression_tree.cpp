// Tree services: simplification, copy, release, comparison and node collapsing.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "numerics/expressions/expression_impl.h"
#include "runtime/core/messages.h"

namespace {

using namespace zyr::numerics::expr;

bool IsConstantNode(const BinaryTree* node) { return node && node->kind == NODE_CONSTANT; }

bool IsConstantValue(const BinaryTree* node, double value)
{
    return IsConstantNode(node) && node->value == value;
}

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
    case NODE_POWER: v = pow(a, b); break;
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
    case NODE_EQ: v = a == b; break;
    case NODE_NE: v = a != b; break;
    case NODE_AND: v = a != 0 && b != 0; break;
    case NODE_OR: v = a != 0 || b != 0; break;
    case NODE_FUNCTION:
        switch (node->index) {
        case FN_ATAN2: v = atan2(a, b); break;
        case FN_SIGN: v = (b < 0 || std::isnan(b)) ? -fabs(a) : fabs(a); break;
        case FN_LSQRTA:
            v = a >= b ? sqrt(a) : (a < -b ? -sqrt(-a) : a / sqrt(b));
            break;
        case FN_MOD: v = b > 0 ? a - floor(a / b) * b : a; break;
        case FN_MAX: v = (b > a || std::isnan(a) || std::isnan(b)) ? b : a; break;
        case FN_MIN: v = (a > b || std::isnan(a) || std::isnan(b)) ? b : a; break;
        case FN_SMIN: v = Smin(a, b); break;
        case FN_SMAX: v = Smax(a, b); break;
        case FN_SABS: v = Sabs(a, b); break;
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
    case FN_EXP: v = exp(x); break;
    case FN_SINH: v = sinh(x); break;
    case FN_COSH: v = cosh(x); break;
    case FN_TANH: v = tanh(x); break;
    case FN_FLOOR: v = floor(x); break;
    case FN_CEIL: v = ceil(x); break;
    case FN_ASINH: v = Asinh(x); break;
    case FN_ACOSH: v = Acosh(x); break;
    case FN_ROUND: v = Round(x); break;
    case FN_ABS:
    case FN_FABS: v = fabs(x); break;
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
    default:
        FPrintMessage(stderr, "LocalSimplifyTree : function not handled (index=%d).\n", code);
        return false;
    }
    MakeConstant(node, v);
    return true;
}

}  // namespace

extern "C" {

void LocalSimplifyTree(BinaryTree* node, int* ok, int quietLevel)
{
    if (!node) return;
    int okLeft = 1;
    int okRight = 1;
    LocalSimplifyTree(node->left, &okLeft, quietLevel);
    LocalSimplifyTree(node->right, &okRight, quietLevel);
    if (!okLeft || !okRight) {
        *ok = 0;
        return;
    }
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

BinaryTree* CopyBinaryTree(const BinaryTree* node, BinaryTree* parent)
{
    if (!node) return nullptr;
    BinaryTree* copy = GetBinaryTreePtr(parent);
    *copy = *node;
    copy->parent = parent;
    copy->left = nullptr;
    copy->right = nullptr;
    copy->left = CopyBinaryTree(node->left, copy);
    copy->right = CopyBinaryTree(node->right, copy);
    return copy;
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

int CompareTrees(const BinaryTree* a, const BinaryTree* b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (a->kind != b->kind) return 1;
    if ((a->kind == NODE_VARIABLE || a->kind == NODE_FUNCTION) && a->index != b->index) return 1;
    if (a->kind == NODE_CONSTANT && !(a->value == b->value)) return 1;
    int left = CompareTrees(a->left, b->left);
    int right = CompareTrees(a->right, b->right);
    if (left == 0 && right == 0) return 0;
    const bool commutative = a->kind == NODE_PLUS || a->kind == NODE_TIMES ||
                             (a->kind == NODE_FUNCTION && (a->index == FN_MAX || a->index == FN_MIN));
    if (commutative) return CompareTrees(a->left, b->right) + CompareTrees(a->right, b->left);
    return left + right;
}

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
