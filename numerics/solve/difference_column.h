// One column of a Jacobian by differences: the rule by which the library's Newton solver and the
// linearisation blocks choose the step and the difference formula for one unknown.
#pragma once

#include <cfloat>
#include <cmath>

namespace zyr::numerics {

// The column rule. The steps lie on a ladder h_k = h0 16^k around a first step h0 that the caller
// sizes for the unknown. At a step h every row is differenced on three points: f(x - h), f(x) and
// f(x + h) (the central quotient), or, where x - h sign(x) would reach 0 or pass it, f(x), f(x + d)
// and f(x + 2d) with d = h sign(x) (the one-sided quotient of the same order, away from 0): the
// unknown never leaves its side of 0, nor of a pole or a root's edge there. Of each row's three
// values the first difference D1 is its change and the second D2 its departure from a line:
// rounding noise (the row's own, as the residual shows it at these points, largest where a term
// of the row moves by a few units in the last place) and curvature over the step. The row's entry
// is trusted where |D2| <= kTrust |D1|: its change stands 1e5 times above the noise its values
// show, and its slope changes by under 1e-5 across the step. Each entry is the quotient of the
// step of the smallest |D2| / |D1| met on a walk from h0, moved to another step only where the
// ratio falls there by more than 4 (a rung changes noise or curvature by 16; a smaller fall is the
// estimate's own scatter): upward while a row not yet trusted gains so (noise falls as 1 / h),
// then downward from h0 until two rungs in a row bring no gain among the steps below |x|
// (curvature falls as h, but not evenly where a row passes through 0, nor while the step reaches
// 0 from x). A row whose values are equal at every point of a step does not move with the unknown
// there (entry 0); a column in which no row moves at h0 first climbs by 2^20 a rung until one
// does, and no step of either walk up passes the unknown's own scale (h0 / sqrt(eps), or 1 where
// that is smaller). An ordinary column costs its two points at h0. Rounding that is itself near
// linear over the three points escapes D2: the first step should stand above the unknown's own
// last places (the callers size it by the unknown's typical size or their own step rule).
//
// Deliberately not two steps that agree: near a root at 0, e^x rounds to one value at x +- h for
// every h far below its last place, and two such steps agree on a wrong slope; nor the steps of
// the unknown's typical size alone, which cross the pole of 1/x for an unknown that fell from 1 to
// 1e-9. Each walk ends after kWalk rungs.
inline constexpr double kTrust = 1e-5;
inline constexpr int kWalk = 16;

// The rows with the unknown at x + offset go to out (sample(offset, out)); f0 holds them at x.
// column receives the rows' entries (NaN where no step gave a finite quotient); work holds
// 3 * rows doubles. h0 > 0.
template <class Sample>
void DifferenceColumn(double x, double h0, int rows, const double* f0, Sample&& sample, double* column, double* work)
{
    if (rows <= 0) return;
    double* fa = work;
    double* fb = work + rows;
    double* best = work + 2 * rows;  // |D2| / |D1| of each entry taken; NaN while none is
    for (int r = 0; r < rows; ++r) {
        column[r] = NAN;
        best[r] = NAN;
    }
    bool anyMoved = false;
    // One rung: true when some row not yet trusted gained by it (or moved for the first time).
    auto rung = [&](double h) {
        const double down = x - std::copysign(h, x);
        const bool oneSided = x != 0.0 && (std::signbit(down) != std::signbit(x) || down == 0.0);
        double xa, xb;
        if (oneSided) {
            xa = x + std::copysign(h, x);
            xb = x + 2.0 * std::copysign(h, x);
        } else {
            xa = x + h;
            xb = x - h;
        }
        if (!(xa != x && xb != x && std::isfinite(xa) && std::isfinite(xb))) return false;
        sample(xa - x, fa);
        sample(xb - x, fb);
        bool gained = false;
        for (int r = 0; r < rows; ++r) {
            double d1, d2, quotient;
            if (oneSided) {
                d1 = fa[r] - f0[r];
                d2 = fb[r] - 2.0 * fa[r] + f0[r];
                quotient = (4.0 * fa[r] - fb[r] - 3.0 * f0[r]) / (2.0 * (xa - x));
            } else {
                d1 = fa[r] - fb[r];
                d2 = fa[r] - 2.0 * f0[r] + fb[r];
                quotient = d1 / (xa - xb);
            }
            if (!std::isfinite(quotient) || !std::isfinite(d2)) continue;
            if (d1 == 0.0 && d2 == 0.0) {
                // does not move at this step: 0 until a step moves it
                if (std::isnan(best[r])) column[r] = 0.0, best[r] = HUGE_VAL;
                continue;
            }
            anyMoved = true;
            const double ratio = d1 == 0.0 ? HUGE_VAL : std::fabs(d2) / std::fabs(d1);
            // An entry moves to this step only where its ratio falls by more than 4 here: a rung
            // changes noise or curvature by 16, a smaller fall is the estimate's own scatter.
            if (std::isnan(best[r]) || ratio * 4.0 < best[r]) {
                if (!(best[r] <= kTrust)) gained = true;
                column[r] = quotient;
                best[r] = ratio;
            }
        }
        return gained;
    };
    // Rows that moved but are not trusted yet.
    auto untrusted = [&]() {
        for (int r = 0; r < rows; ++r)
            if (!(best[r] <= kTrust) && !(column[r] == 0.0 && best[r] == HUGE_VAL)) return true;
        return false;
    };
    // No step beyond the unknown's own scale, h0 / sqrt(eps), or 1 where that is smaller: a row
    // that has not moved by then does not depend on the unknown. Unbounded, a column of rows that
    // never move climbed to steps of 1e305 (the residual evaluated there, 107 times a column).
    const double ceiling = std::fmax(h0 / std::sqrt(DBL_EPSILON), 1.0);
    rung(h0);
    double h = h0;
    while (!anyMoved && h * 1048576.0 <= ceiling) rung(h *= 1048576.0);
    for (int k = 1; k <= kWalk && untrusted() && h * 16.0 <= ceiling; ++k)
        if (!rung(h *= 16.0)) break;
    h = h0;
    for (int k = 1, idle = 0; k <= kWalk && untrusted() && idle < 2; ++k) {
        const bool gained = rung(h /= 16.0);
        // (a step that still reaches 0 from x is no step of the unknown's own scale yet)
        idle = gained || (x != 0.0 && !(h < std::fabs(x))) ? 0 : idle + 1;
    }
}

}  // namespace zyr::numerics
