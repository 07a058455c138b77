// Private helpers shared by the expression files: the numeric routines of the kernel that the
// simplifier and the evaluator call, behind one set of by-value wrappers.
#pragma once

#include "numerics/expression_tree.h"
#include "runtime/discontinuity.h"
#include "runtime/numeric_routines.h"
#include "runtime/run_flags.h"

namespace zyr::numerics::expr {

inline double Asinh(double x) { return EvalAsinh(&x); }
inline double Acosh(double x) { return EvalAcosh(&x); }
inline double Atanh(double x) { return EvalAtanh(&x); }
inline double Round(double x) { return EvalRound(&x); }
// The band of the smooth minimum and maximum of the expression language.
inline double SmoothBand(double b) { return (b < 0 ? -b : b) + 1.0; }
inline double Smin(double a, double b)
{
    double w = SmoothBand(b) * 1e-6;
    return EvalSmin(&a, &b, &w);
}
inline double Smax(double a, double b)
{
    double w = SmoothBand(b) * 1e-6;
    return EvalSmax(&a, &b, &w);
}
inline double Sabs(double x, double eps) { return SmoothAbs(&x, &eps); }

}  // namespace zyr::numerics::expr
