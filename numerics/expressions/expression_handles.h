// Registered expressions and their integer handles.
//
// Callers register an expression text with its variable names and get back the expression
// index, which they pass to the evaluation entries (value, first and second derivatives). The
// registered expressions of a system live in its registry slot "BINARYTREE"; the table is
// emptied at the end of every run through the at-end registry, and a freed entry's position is
// reused by the next registration.
#pragma once

#include "numerics/expressions/expression_tree.h"
#include "core/zyr_system.h"

extern "C" {

typedef struct ExpressionEntry {
    int n;         // number of variables
    char** names;  // owned copies of the variable names, blanks removed
    int handleDiscontinuities;
    BinaryTree* tree;                // simplified tree; null when the entry is free
    BinaryTree** firstDerivatives;   // n trees, made on the first first-derivative request
    BinaryTree** secondDerivatives;  // n(n+1)/2 trees, made on the first second-derivative request
    void* programs;                  // compiled forms of the tree and its derivatives (expression_handles.cpp)
    void* valueProgram;              // the compiled form of the tree, held in programs; null when free
    int lone;                        // 1 + the index of the variable that the whole expression is, else 0
} ExpressionEntry;

typedef struct BinaryTreeList {
    int count;  // entries, free ones included
    ExpressionEntry* entries;
    int quietLevel;  // 0, 1 or 2
} BinaryTreeList;

BinaryTreeList* GetBinaryTreeList(void);
void FreeBinaryTreeList(int status, void* table);
// Frees the table record of a system that is being deleted (its entries too, when the end of
// the run did not empty them).
void DeleteBinaryTreeList(ZYRSystem* system);

// Each registration: the expression's index (>= 0), or -1 on failure.
int CheckExpression(ZYRSystem* system, const char* text, int n, char** names, int checkNames, int quiet);
int expinit(const char* text, int n, char** names);
int expinitchk(const char* text, int n, char** names, int checkNames);
int expinitquiet(ZYRSystem* system, const char* text, int n, char** names, int quiet);
int expinitd(const char* text, int n, char** names, int* m, int* indices);
double EvaluateExpression(int index, double* values);
// 1 on success, 0 when the value cannot be computed or (after a message) for a bad index.
int expeval(int* index, double* values, double* result);
// Both: 1 on success; 0 when the derivative cannot be computed (also where a function of the
// expression has no value: its derivative has none either) or (after a message) for a bad index
// or k.
int expevald(int* index, int* k, double* values, double* result);
int expevald2(int* index, int* k, double* values, double* result);
// Both: 1 on success, 0 for a bad index, flag or level (after a message).
int exphandledisc(int* index, int* flag);
int expsetquieteval(int* level);
int expgetquieteval(void);
// 1 when the index names a position of the table (a free one included), 0 after a message otherwise.
int expfree(int* index);
// 1 with the power in *result, 0 when it cannot be computed or (after a message) for a bad index.
int EvaluateUnitPowers(int index, int* exponents, int* result);
void BeQuiet(void);

}  // extern "C"

namespace zyr::numerics {

// The name check (when asked for), the string and bracket checks, tree building and
// simplification of CheckExpression, without registering the result: the simplified tree, which
// the caller frees, or null after the messages of a refused text. A failed simplification
// refuses the text at quiet level 0 only.
BinaryTree* CompileExpressionTree(const char* text, int n, char** names, int checkNames, int quiet, int quietLevel);

}  // namespace zyr::numerics
