// The range-restricted correction of the steady-state search (see dassl_impl.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "solvers/dassl/dassl_impl.h"

extern "C" {
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info);
}

namespace zyr::solvers::dassl {
namespace {

struct LastRange {
    int n = 0;
    int rank = 0;
    std::vector<double> u;  // n by n, the left singular vectors
};

LastRange& Last()
{
    static LastRange last;
    return last;
}

bool Finite(const double* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

bool RangeNewtonCorrection(int n, const double* A, const double* b, double noise, double shift, double* delta,
                           RangeCorrection* info)
{
    *info = RangeCorrection{};
    const size_t nn = static_cast<size_t>(n);
    for (size_t i = 0; i < nn; ++i) delta[i] = 0.0;
    if (n <= 0) return true;
    if (!Finite(A, nn * nn) || !Finite(b, nn)) return false;
    std::vector<double> a(A, A + nn * nn), s(nn), u(nn * nn), vt(nn * nn);
    int lwork = -1, status = 0;
    double query = 0.0;
    dgesvd_("A", "A", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, &query, &lwork, &status);
    if (status != 0) return false;
    lwork = std::max(1, static_cast<int>(query));
    std::vector<double> work(static_cast<size_t>(lwork));
    dgesvd_("A", "A", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, work.data(), &lwork, &status);
    if (status != 0 || !Finite(s.data(), nn)) return false;
    info->largest = s[0];
    const double floor = std::max(noise, 64.0 * 2.220446049250313e-16 * s[0]);
    int r = 0;
    while (r < n && s[static_cast<size_t>(r)] > floor) ++r;
    info->rank = r;
    info->smallest = r > 0 ? s[static_cast<size_t>(r - 1)] : 0.0;
    LastRange& last = Last();
    last.n = n;
    last.rank = r;
    last.u = u;
    // c = U_r' b and the part of b outside the range
    std::vector<double> c(static_cast<size_t>(r), 0.0), outside(b, b + nn);
    for (int k = 0; k < r; ++k) {
        const double* uk = u.data() + static_cast<size_t>(k) * nn;
        double sum = 0.0;
        for (size_t i = 0; i < nn; ++i) sum += uk[i] * b[i];
        c[static_cast<size_t>(k)] = sum;
        for (size_t i = 0; i < nn; ++i) outside[i] -= sum * uk[i];
    }
    double in2 = 0.0, out2 = 0.0;
    for (double v : c) in2 += v * v;
    for (double v : outside) out2 += v * v;
    info->inside = std::sqrt(in2);
    info->outside = std::sqrt(out2);
    if (r == 0) return true;
    const size_t rr = static_cast<size_t>(r);
    // M = U_r' A U_r - shift I
    std::vector<double> au(nn * rr, 0.0), m(rr * rr, 0.0);
    for (size_t k = 0; k < rr; ++k)
        for (size_t j = 0; j < nn; ++j) {
            const double ujk = u[j + k * nn];
            if (ujk == 0.0) continue;
            for (size_t i = 0; i < nn; ++i) au[i + k * nn] += A[i + j * nn] * ujk;
        }
    double mmax = 0.0;
    for (size_t k = 0; k < rr; ++k)
        for (size_t l = 0; l < rr; ++l) {
            double sum = 0.0;
            for (size_t i = 0; i < nn; ++i) sum += u[i + l * nn] * au[i + k * nn];
            m[l + k * rr] = sum - (l == k ? shift : 0.0);
            mmax = std::max(mmax, std::fabs(m[l + k * rr]));
        }
    std::vector<int> pivot(rr);
    std::vector<double> z(c);
    for (double& v : z) v = -v;
    int f = 0;
    dgetrf_(&r, &r, m.data(), &r, pivot.data(), &f);
    bool regular = f == 0;
    if (regular) {
        // a pivot at the rounding of the largest entry: the reduced matrix is singular (a kept
        // direction that the matrix maps into its own null space)
        for (size_t k = 0; k < rr; ++k)
            if (!(std::fabs(m[k + k * rr]) > 1e-13 * mmax)) regular = false;
    }
    if (regular) {
        const int one = 1;
        dgetrs_("N", &r, &one, m.data(), &r, pivot.data(), z.data(), &r, &f);
        regular = f == 0 && Finite(z.data(), rr);
    }
    if (regular) {
        for (size_t k = 0; k < rr; ++k)
            for (size_t i = 0; i < nn; ++i) delta[i] += u[i + k * nn] * z[k];
    } else {
        // minimum norm: -V_r S_r^-1 U_r' b (V' rows are the right singular vectors)
        for (size_t k = 0; k < rr; ++k) {
            const double w = -c[k] / (s[k] + shift);
            for (size_t i = 0; i < nn; ++i) delta[i] += vt[k + i * nn] * w;
        }
    }
    return Finite(delta, nn);
}

bool ShiftedSolve(int n, const double* A, const double* b, double shift, double* z)
{
    const size_t nn = static_cast<size_t>(n);
    if (n <= 0) return true;
    std::vector<double> m(A, A + nn * nn);
    for (size_t k = 0; k < nn; ++k) m[k + k * nn] -= shift;
    for (size_t i = 0; i < nn; ++i) z[i] = -b[i];
    std::vector<int> pivot(nn);
    int f = 0;
    dgetrf_(&n, &n, m.data(), &n, pivot.data(), &f);
    if (f != 0) return false;
    const int one = 1;
    dgetrs_("N", &n, &one, m.data(), &n, pivot.data(), z, &n, &f);
    return f == 0 && Finite(z, nn);
}

double InsideNormOfLastRange(int n, const double* b)
{
    const LastRange& last = Last();
    if (last.n != n) return NAN;
    const size_t nn = static_cast<size_t>(n);
    double sum2 = 0.0;
    for (int k = 0; k < last.rank; ++k) {
        const double* uk = last.u.data() + static_cast<size_t>(k) * nn;
        double sum = 0.0;
        for (size_t i = 0; i < nn; ++i) sum += uk[i] * b[i];
        sum2 += sum * sum;
    }
    return std::sqrt(sum2);
}

}  // namespace zyr::solvers::dassl
