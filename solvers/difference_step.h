// The side of a difference step near 0. A model of a quantity that is never negative (a root of
// it, a logarithm) has no value on the other side of 0, and a column of NaN there made the matrix
// fail. The one-sided increments of DASSL and DASKR (dense, banded, sparse, their refits) and of
// the incomplete-LU preconditioner never carry an unknown across 0 (a step of the same size on its
// own side is as good). The central-difference blocks (the linear analysis' and the integrator's
// own rebuild) keep the central difference wherever it is finite (exact for the quadratic terms
// of a kinetics model, and half as sensitive to rounding), and form a column that came out not
// finite once more by the one-sided difference away from 0 below.
#pragma once

#include <cmath>

namespace zyr::solvers {

// Whether y + del lies on the other side of 0 from a non-zero y, or on 0 itself. An unknown at 0
// has no side, and is stepped as its increment says.
inline bool CarriesAcrossZero(double y, double del)
{
    const double moved = y + del;
    return y != 0.0 && !(std::signbit(moved) == std::signbit(y) && moved != 0.0);
}

// The increment del of unknown y, turned to y's own side where it would carry y across 0 (the
// same size, rounded to a representable difference); otherwise del itself.
inline double IncrementAwayFromZero(double y, double del)
{
    if (!CarriesAcrossZero(y, del)) return del;
    return (y + std::copysign(std::fabs(del), y)) - y;
}

// Whether the central difference of step s > 0 at x would carry x across 0 (x - s sign(x) lies
// on the other side, or on 0); the one-sided difference away from 0 is taken there instead.
inline bool CentralStepCarriesAcrossZero(double x, double s) { return CarriesAcrossZero(x, -std::copysign(s, x)); }

// The step d = s sign(x) of the one-sided difference away from 0 at x.
inline double OneSidedStep(double x, double s) { return std::copysign(s, x); }

// The one-sided difference of the central difference's order from f0 = f(x), f1 = f(x + d) and
// f2 = f(x + 2d): (4 f1 - f2 - 3 f0) / 2d, whose error is of order d^2 as the central one's.
inline double OneSidedDerivative(double f0, double f1, double f2, double d)
{
    return (4.0 * f1 - f2 - 3.0 * f0) / (2.0 * d);
}

}  // namespace zyr::solvers
