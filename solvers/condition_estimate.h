// LINPACK's DGECO estimate of the reciprocal 1-norm condition number, run on the LU factors of
// either the dense factorisation (lufact) or the sparse one (SparseLUFactor). The factors are read
// through an accessor:
//   int n() const;                       order
//   double Diagonal(int k) const;        u(k, k)
//   double Upper(int k, int j) const;    u(k, j) for j > k
//   double LowerDot(int k, const double* z) const;   sum of the multipliers of column k times z[row]
//   void LowerAxpy(int k, double t, double* z) const;  z[row] += t * multiplier of column k
//   void UpperAxpy(int k, double t, double* z) const;  z[row] += t * u(row, k) for row < k
//   int Pivot(int k) const;              0-based row interchanged with row k at step k
#pragma once

#include <cmath>

namespace zyr::solvers {

double Asum(int n, const double* z);
void Scale(int n, double s, double* z);

// The power of two 2^e that brings the largest magnitude amax of a matrix near 1 when amax lies
// outside 2^-500 .. 2^500, else 0. The estimate is made on the matrix divided by 2^e (exactly,
// as a power of two), so that it does not depend on the scale: the column sums of a matrix near
// the largest double overflow, its factors may, and subnormal entries carry few digits.
inline int ConditionScaleExponent(double amax)
{
    if (!(amax > 0.0) || !std::isfinite(amax)) return 0;
    const int e = std::ilogb(amax);
    return (e > 500 || e < -500) ? e : 0;
}

// Returns ynorm / anorm (the caller has checked anorm != 0 and a regular factorisation); z holds
// the estimate's vector afterwards.
template <class Factors>
double EstimateReciprocalCondition(const Factors& f, double anorm, double* z)
{
    const int n = f.n();
    // solve trans(U) w = e, choosing the signs of e to make w grow
    double ek = 1.0;
    for (int j = 0; j < n; ++j) z[j] = 0.0;
    for (int k = 0; k < n; ++k) {
        const double ukk = f.Diagonal(k);
        if (z[k] != 0.0) ek = std::copysign(std::fabs(ek), -z[k]);
        if (std::fabs(ek - z[k]) > std::fabs(ukk)) {
            const double s = std::fabs(ukk) / std::fabs(ek - z[k]);
            Scale(n, s, z);
            ek = s * ek;
        }
        double wk = ek - z[k];
        double wkm = -ek - z[k];
        double s = std::fabs(wk);
        double sm = std::fabs(wkm);
        if (ukk != 0.0) {
            wk /= ukk;
            wkm /= ukk;
        } else {
            wk = 1.0;
            wkm = 1.0;
        }
        if (k + 1 < n) {
            for (int j = k + 1; j < n; ++j) {
                const double a = f.Upper(k, j);
                sm += std::fabs(z[j] + wkm * a);
                z[j] += wk * a;
                s += std::fabs(z[j]);
            }
            if (s < sm) {
                const double t = wkm - wk;
                wk = wkm;
                for (int j = k + 1; j < n; ++j) z[j] += t * f.Upper(k, j);
            }
        }
        z[k] = wk;
    }
    Scale(n, 1.0 / Asum(n, z), z);
    // solve trans(L) y = w
    for (int k = n - 1; k >= 0; --k) {
        if (k < n - 1) z[k] += f.LowerDot(k, z);
        if (std::fabs(z[k]) > 1.0) Scale(n, 1.0 / std::fabs(z[k]), z);
        const int l = f.Pivot(k);
        if (l != k) {
            const double t = z[l];
            z[l] = z[k];
            z[k] = t;
        }
    }
    Scale(n, 1.0 / Asum(n, z), z);
    double ynorm = 1.0;
    // solve L v = y
    for (int k = 0; k < n; ++k) {
        const int l = f.Pivot(k);
        const double t = z[l];
        if (l != k) {
            z[l] = z[k];
            z[k] = t;
        }
        if (k < n - 1) f.LowerAxpy(k, t, z);
        if (std::fabs(z[k]) > 1.0) {
            const double s = 1.0 / std::fabs(z[k]);
            Scale(n, s, z);
            ynorm *= s;
        }
    }
    double s = 1.0 / Asum(n, z);
    Scale(n, s, z);
    ynorm *= s;
    // solve U z = v
    for (int k = n - 1; k >= 0; --k) {
        const double ukk = f.Diagonal(k);
        if (std::fabs(z[k]) > std::fabs(ukk)) {
            const double r = std::fabs(ukk) / std::fabs(z[k]);
            Scale(n, r, z);
            ynorm *= r;
        }
        if (ukk != 0.0)
            z[k] /= ukk;
        else
            z[k] = 1.0;
        f.UpperAxpy(k, -z[k], z);
    }
    s = 1.0 / Asum(n, z);
    Scale(n, s, z);
    ynorm *= s;
    return ynorm / anorm;
}

}  // namespace zyr::solvers
