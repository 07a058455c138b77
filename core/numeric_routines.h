// Small numeric routines of the expression language, the submodels and the integrators:
// rounding, inverse hyperbolic functions, finiteness checks, smooth minimum and maximum, the tanh
// blend, and the branch-keeping routines (lsqrta, limiter, mod) that take part in the
// discontinuity protocol: in free mode they choose a branch and store it in the caller's int; in
// a locked mode they keep it and report through FlagDiscon when it no longer holds.
// Every argument is passed by address, as submodels call them.
#pragma once

extern "C" {

double EvalRound(const double* x);
// Every floating-point exception masked, rounding to nearest, denormals kept (flush-to-zero and
// denormals-are-zero cleared). Returns the previous setting as a control word (exception-mask
// bits 0x1F and 0x80000 set when masked; rounding in bits 0x300: 0 nearest, 0x100 down, 0x200
// up, 0x300 toward zero; denormal control in bits 0x3000000: 0 kept, 0x1000000 flushed as
// operands and results, 0x2000000 as operands only, 0x3000000 as results only).
unsigned int SetDefaultFloatControl(void);
double EvalAcosh(const double* x);
double EvalAsinh(const double* x);
double EvalAtanh(const double* x);
int IsNotFinite(const double* x);
// The 1-based index of the first value that is not finite; 0 when all are finite.
int FindNotFinite(const int* n, const double* values);
double EvalSmin(const double* a, const double* b, const double* w);
double EvalSmax(const double* a, const double* b, const double* w);
double SmoothLimit(const double* x, const double* lower, const double* upper, const double* w);
// Always stores the blend in *result; returns 1 when x1 < x2, else 0 (not a failure).
int TanhBlend(const double* x1, const double* x2, const double* y1, const double* y2, const double* x, double* result);

double EvalLsqrta(const double* x, const double* xcrit, int* branch, const int* handled);
double EvalLsqrtaHandled(const double* x, const double* xcrit, int* branch);
double DisconLimit(const double* x, const double* lower, const double* upper, int* branch);
double EvalMod(const double* x, const double* offset, const double* lower, const double* upper, double* periods,
               const int* handled);
double EvalModHandled(const double* x, const double* offset, const double* lower, const double* upper, double* periods);

// The neighbouring double of a, toward b (for b == a: the next double above a).
double NextAfter(double a, double b);
// a^b, with 0^b = 0 for b > 0.
double SafePow(const double* a, const double* b);
// x^n by repeated squaring, for any int n.
double IntPower(const double* x, const int* n);
// 2^-52, computed by halving (MachineEpsilon for the kernel, unitroundoff for the integrators).
double MachineEpsilon(void);
double unitroundoff(void);
// The same 2^-52 under the name the DAE solvers (DASSL, DASKR) take their UROUND from.
double machunitroundoff(void);

}  // extern "C"
