// The range-restricted correction of the steady-state search (see dassl_impl.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numeric_routines.h"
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
    bool full = false;      // of full rank (found without the decomposition): the range is everything
    std::vector<double> u;  // n by n, the left singular vectors (when not full)
};

LastRange& Last()
{
    static LastRange last;
    return last;
}

bool Finite(const double* v, size_t n)
{
    const int count = static_cast<int>(n);
    return FindNotFinite(&count, v) == 0;
}

double Norm2(const double* v, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += v[i] * v[i];
    return std::sqrt(sum);
}

// A start vector for the iterations below, of no special direction (entries of both signs
// and unequal sizes, so that it meets a null vector of a conserving model, whose entries are
// often all positive or sum to 0).
std::vector<double> StartVector(size_t n)
{
    std::vector<double> x(n);
    unsigned state = 12345u;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        x[i] = static_cast<double>((state >> 8) & 0xffffu) / 65536.0 - 0.3;
    }
    return x;
}

// The largest singular value of A by the power iteration on A'A.
double LargestSingularValue(int n, const double* A)
{
    const size_t nn = static_cast<size_t>(n);
    std::vector<double> x = StartVector(nn), y(nn), z(nn);
    double sigma = 0.0;
    for (int it = 0; it < 30; ++it) {
        const double norm = Norm2(x.data(), nn);
        if (!(norm > 0.0)) return 0.0;
        for (double& v : x) v /= norm;
        std::fill(y.begin(), y.end(), 0.0);
        for (size_t j = 0; j < nn; ++j)
            for (size_t i = 0; i < nn; ++i) y[i] += A[i + j * nn] * x[j];
        for (size_t j = 0; j < nn; ++j) {
            double sum = 0.0;
            for (size_t i = 0; i < nn; ++i) sum += A[i + j * nn] * y[i];
            z[j] = sum;
        }
        const double next = std::sqrt(Norm2(z.data(), nn));
        x.swap(z);
        if (it > 3 && std::fabs(next - sigma) <= 1e-6 * next) return next;
        sigma = next;
    }
    return sigma;
}

// The smallest singular value of A from its LU factors by the inverse iteration on A'A; an
// estimate from above, as any iterate gives.
double SmallestSingularValue(int n, const double* lu, const int* pivot)
{
    const size_t nn = static_cast<size_t>(n);
    std::vector<double> x = StartVector(nn);
    const int one = 1;
    int f = 0;
    double sigma = NAN;
    for (int it = 0; it < 30; ++it) {
        const double norm = Norm2(x.data(), nn);
        if (!(norm > 0.0) || !std::isfinite(norm)) return 0.0;
        for (double& v : x) v /= norm;
        dgetrs_("T", &n, &one, lu, &n, pivot, x.data(), &n, &f);
        dgetrs_("N", &n, &one, lu, &n, pivot, x.data(), &n, &f);
        const double grown = Norm2(x.data(), nn);
        if (!(grown > 0.0) || !std::isfinite(grown)) return 0.0;
        const double next = 1.0 / std::sqrt(grown);
        if (it > 3 && std::fabs(next - sigma) <= 1e-6 * next) return next;
        sigma = next;
    }
    return sigma;
}

// The LU factors of A (in lu, pivot) and its largest and smallest singular values when it shows
// full rank: false when it is singular or its smallest singular value is not well above the
// rank rule's floor.
bool FactorShowingFullRank(int n, const double* A, double noise, std::vector<double>& lu, std::vector<int>& pivot,
                           double* largest, double* smallest)
{
    int f = 0;
    dgetrf_(&n, &n, lu.data(), &n, pivot.data(), &f);
    if (f != 0) return false;
    *largest = LargestSingularValue(n, A);
    *smallest = SmallestSingularValue(n, lu.data(), pivot.data());
    const double floor = std::max(noise, 64.0 * 2.220446049250313e-16 * *largest);
    // (a margin for the estimates: a rank the decomposition might judge otherwise goes to it)
    return *smallest > 100.0 * floor && std::isfinite(*largest);
}

// The correction of a matrix of full rank, as the decomposition would give it, from an LU
// factorisation: false (nothing decided) when the matrix is singular or its smallest singular
// value is not well above the rank rule's floor.
bool FullRankCorrection(int n, const double* A, const double* b, double noise, double shift, double* delta,
                        RangeCorrection* info)
{
    const size_t nn = static_cast<size_t>(n);
    std::vector<double> lu(A, A + nn * nn);
    std::vector<int> pivot(nn);
    int f = 0;
    double largest = 0.0, smallest = 0.0;
    if (!FactorShowingFullRank(n, A, noise, lu, pivot, &largest, &smallest)) return false;
    for (size_t i = 0; i < nn; ++i) delta[i] = -b[i];
    if (shift != 0.0) {
        lu.assign(A, A + nn * nn);
        for (size_t k = 0; k < nn; ++k) lu[k + k * nn] -= shift;
        dgetrf_(&n, &n, lu.data(), &n, pivot.data(), &f);
        if (f != 0) return false;
    }
    const int one = 1;
    dgetrs_("N", &n, &one, lu.data(), &n, pivot.data(), delta, &n, &f);
    if (f != 0 || !Finite(delta, nn)) return false;
    info->rank = n;
    info->largest = largest;
    info->smallest = smallest;
    info->inside = Norm2(b, nn);
    info->outside = 0.0;
    LastRange& last = Last();
    last.n = n;
    last.rank = n;
    last.full = true;
    last.u.clear();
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
    // Deliberately an LU factorisation first and the decomposition only where it does not show
    // full rank: a regular matrix (most steps of most models) gets the same correction from it,
    // at a fraction of the decomposition's cost (a start of 1000 coupled unknowns took 10 s with
    // a decomposition at every step).
    if (FullRankCorrection(n, A, b, noise, shift, delta, info)) return true;
    *info = RangeCorrection{};
    for (size_t i = 0; i < nn; ++i) delta[i] = 0.0;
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
    last.full = false;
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

bool ShowsFullRank(int n, const double* A, double noise)
{
    const size_t nn = static_cast<size_t>(n);
    if (n <= 0 || !Finite(A, nn * nn)) return false;
    std::vector<double> lu(A, A + nn * nn);
    std::vector<int> pivot(nn);
    double largest = 0.0, smallest = 0.0;
    return FactorShowingFullRank(n, A, noise, lu, pivot, &largest, &smallest);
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
    if (last.full) return Norm2(b, nn);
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
