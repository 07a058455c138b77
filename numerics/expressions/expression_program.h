// Compiled form of an expression tree for fast repeated evaluation.
//
// The tree is flattened once into a postfix program in the evaluation order of EvaluateTree
// (left operand before right; a function's right child before its left one). Operations whose
// right operand is a variable or a constant read it in place; every power, a square too, is the
// platform's power function (as in the tree walk).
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
    // to ask for it when a node first needs it. A lone variable is read and a lone constant
    // returned without running the program.
    double Evaluate(const double* values, int* ok, int* disc, int quietLevel, int handleDiscontinuities, int mode = -1)
    {
        if (loneVariable_ >= 0) return values[loneVariable_];
        if (loneConstant_) return code_[0].value;
        return Run(values, ok, disc, quietLevel, handleDiscontinuities, mode);
    }

    // The variable index when the program only reads one variable, else -1.
    int LoneVariable() const { return loneVariable_; }

private:
    // Operations; a suffix V reads the right operand from a variable, C from a constant; VV and
    // VC read the left operand from a variable too.
    enum Op : uint8_t {
        kVar,
        kConst,
        kAdd,
        kAddV,
        kAddC,
        kSub,
        kSubV,
        kSubC,
        kRSubV,
        kRSubC,
        kMul,
        kMulV,
        kMulC,
        kDiv,
        kDivV,
        kDivC,
        kPow,
        kPowC,
        kGt,
        kGtV,
        kGtC,
        kGtVV,
        kGtVC,
        kGe,
        kGeV,
        kGeC,
        kGeVV,
        kGeVC,
        kLt,
        kLtV,
        kLtC,
        kLtVV,
        kLtVC,
        kLe,
        kLeV,
        kLeC,
        kLeVV,
        kLeVC,
        kEq,
        kEqV,
        kEqC,
        kEqVV,
        kEqVC,
        kNe,
        kNeV,
        kNeC,
        kNeVV,
        kNeVC,
        kAnd,
        kAndV,
        kAndC,
        kAndVV,
        kAndVC,
        kOr,
        kOrV,
        kOrC,
        kOrVV,
        kOrVC,
        kFunction1,
        kLog,
        kSqrt,
        kFunction2,
        kPure1,
        kAbs,
        kMax,
        kMin,
        kUndefined,
        kEnd,
    };
    struct Instr {
        const void* label;  // where the interpreter runs this operation (set by Run when prepared)
        Op op;
        int32_t index;           // variable index, or the node kind of kUndefined
        int32_t right;           // variable index of the right operand of a VV comparison
        int32_t factor;          // of a comparison: the variable its value is multiplied by, or -1
        double value;            // constant
        BinaryTree* node;        // node of a comparison or function
        double (*pure)(double);  // a one-argument function without branches or domain limits
    };

    double Run(const double* values, int* ok, int* disc, int quietLevel, int handleDiscontinuities, int mode);
    void Emit(BinaryTree* node);
    void EmitAfterLeft(BinaryTree* node);
    bool FuseFactor(int32_t variable);
    void Push(Op op, int32_t index = 0, double value = 0.0, BinaryTree* node = nullptr,
              double (*pure)(double) = nullptr, int32_t right = 0);

    std::vector<Instr> code_;
    std::vector<double> stack_;
    int depth_ = 0;
    int maxDepth_ = 0;
    int loneVariable_ = -1;        // the variable index when the program only reads one variable
    bool loneConstant_ = false;    // the program only loads one constant (a parameter given as a number)
    bool hasComparisons_ = false;  // the program holds comparison or logic operations
};

}  // namespace zyr::numerics
