#include "solvers/lu.h"

#include <cmath>

#include "solvers/condition_estimate.h"

extern "C" {
void dscal_(const int* n, const double* a, double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
double dasum_(const int* n, const double* x, const int* incx);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
}

namespace {
const int kOne = 1;
}

namespace zyr::solvers {

double Asum(int n, const double* z) { return n > 0 ? dasum_(&n, z, &kOne) : 0.0; }

void Scale(int n, double s, double* z)
{
    if (n > 0) dscal_(&n, &s, z, &kOne);
}

namespace {

// The factors of lufact as the estimator reads them.
class DenseFactors {
public:
    DenseFactors(const double* a, int n, const int* pivots) : a_(a), n_(n), pivots_(pivots) {}
    int n() const { return n_; }
    double Diagonal(int k) const { return a_[k + k * n_]; }
    double Upper(int k, int j) const { return a_[k + j * n_]; }
    double LowerDot(int k, const double* z) const
    {
        const int m = n_ - k - 1;
        return ddot_(&m, a_ + k + 1 + k * n_, &kOne, z + k + 1, &kOne);
    }
    void LowerAxpy(int k, double t, double* z) const
    {
        const int m = n_ - k - 1;
        daxpy_(&m, &t, a_ + k + 1 + k * n_, &kOne, z + k + 1, &kOne);
    }
    void UpperAxpy(int k, double t, double* z) const
    {
        if (k > 0) daxpy_(&k, &t, a_ + k * n_, &kOne, z, &kOne);
    }
    int Pivot(int k) const { return pivots_[k] - 1; }

private:
    const double* a_;
    int n_;
    const int* pivots_;
};

}  // namespace
}  // namespace zyr::solvers

extern "C" {

void lucond(double* a, int n, int* ipvt, double* rcond, double* z, int* info)
{
    double amax = 0.0;
    for (int p = 0; p < n * n; ++p) amax = std::fmax(amax, std::fabs(a[p]));
    // Factored and estimated as A / 2^e, U then brought back to A's (the multipliers do not
    // depend on the scale): the estimate does not depend on the scale either.
    const int e = zyr::solvers::ConditionScaleExponent(amax);
    if (e != 0)
        for (int p = 0; p < n * n; ++p) a[p] = std::ldexp(a[p], -e);
    double anorm = 0.0;
    for (int j = 0; j < n; ++j) anorm = std::fmax(anorm, zyr::solvers::Asum(n, a + j * n));
    int np = n;
    lufact(a, &np, ipvt, info);
    if (*info >= 1) {
        *rcond = 0.0;
    } else if (anorm == 0.0) {
        *rcond = 0.0;
        *info = 1;
    } else {
        *rcond = zyr::solvers::EstimateReciprocalCondition(zyr::solvers::DenseFactors(a, n, ipvt), anorm, z);
        if (1.0 + *rcond == 1.0) *info = 1;
    }
    if (e == 0) return;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            double& u = a[i + j * n];
            u = std::ldexp(u, e);
            // U of a matrix near the largest double may overflow where its estimate does not:
            // such factors cannot serve a solve.
            if (!std::isfinite(u) && *info == 0) *info = 1;
        }
}

}  // extern "C"
