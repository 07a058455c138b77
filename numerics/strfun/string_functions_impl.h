// The string-function table shared by strinitu and InterpretExpression.
#pragma once

#include <vector>

#include "numerics/strfun/string_functions.h"

namespace zyr::numerics {

std::vector<ExpressStructure>& ExpressTable();

// The new object's handle: the first free entry or a new one (no memory stops the run).
int AllocateStringFunction(int handle, int kind, int arguments, int outputs, int tableKind, int discontinuity,
                           int* permutation, int tokenCount, bool interpreted);

// Objects made by InterpretExpression, evaluated through the evaluators of the general objects.
double InterpretedValue(const ExpressStructure& e, double x, double y);
// Derivative with respect to variable k (from 1); 1 on success, 0 with a zero result when there is none.
int InterpretedDerivative(const ExpressStructure& e, int k, double x, double y, double* derivative);
void InterpretedFree(const ExpressStructure& e);

}  // namespace zyr::numerics
