// Compiled form of an expression tree for fast repeated evaluation.
//
// The tree is flattened once into a postfix program in the evaluation order of EvaluateTree
// (left operand before right; a function's right child before its left one). Operations whose
// right operand is a variable or a constant read it in place, and a square is a product.
// Nodes with branches keep their state in the tree: the program refers to the nodes, so the
// recursive evaluation and the program share branch states and give the same values.
// Evaluation allocates nothing; the operand stack is sized when the program is made.
#pragma once

#include <cstdint>
#include <vector>

#include "numerics/expressions/expression_tree.h"

namespace zyr::numerics {

class ExpressionProgram {
public:
    explicit ExpressionProgram(BinaryTree* tree);

    // mode: the discontinuity mode of the current system when the caller has it at hand, or -1
    // to ask for it when a node first needs it.
    double Evaluate(const double* values, int* ok, int* disc, int quietLevel, int handleDiscontinuities,
                    int mode = -1);

private:
    enum Op : uint8_t {
        kVar, kConst,
        kAdd, kAddV, kAddC, kSub, kSubV, kSubC, kRSubV, kRSubC, kMul, kMulV, kMulC,
        kDiv, kDivV, kDivC, kPow, kPowC, kSquare,
        kCompare, kFunction1, kFunction2, kPure1, kAbs, kMax, kMin, kUndefined, kEnd,
    };
    struct Instr {
        Op op;
        int32_t index;      // variable index, or the node kind of kUndefined
        double value;       // constant
        BinaryTree* node;   // node of a comparison or function
        double (*pure)(double);  // a one-argument function without branches or domain limits
    };

    void Emit(BinaryTree* node);
    void EmitBinary(BinaryTree* node, Op plain, Op onVariable, Op onConstant, Op leftVariable, Op leftConstant);
    void Push(Op op, int32_t index = 0, double value = 0.0, BinaryTree* node = nullptr,
              double (*pure)(double) = nullptr);

    std::vector<Instr> code_;
    std::vector<double> stack_;
    int depth_ = 0;
    int maxDepth_ = 0;
};

}  // namespace zyr::numerics
