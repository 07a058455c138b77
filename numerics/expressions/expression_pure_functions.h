// The one-argument functions of the expression language whose value is the library function
// itself, without a branch or a domain limit. The tree walk and the compiled programs both take
// them from here, so the two evaluations agree to the bit.
#pragma once

#include <cmath>

#include "numerics/expressions/expression_impl.h"

namespace zyr::numerics::expr {

// The function of a function code, or null for a function that is not pure.
inline double (*PureFunction(int code))(double)
{
    switch (code) {
    case FN_SIN: return [](double x) { return sin(x); };
    case FN_COS: return [](double x) { return cos(x); };
    case FN_TAN: return [](double x) { return tan(x); };
    case FN_ATAN: return [](double x) { return atan(x); };
    case FN_EXP: return [](double x) { return exp(x); };
    case FN_SINH: return [](double x) { return sinh(x); };
    case FN_COSH: return [](double x) { return cosh(x); };
    case FN_TANH: return [](double x) { return tanh(x); };
    case FN_ASINH: return Asinh;
    default: return nullptr;
    }
}

}  // namespace zyr::numerics::expr
