// A family of small square matrices for the dense, banded and sparse factorisations: diagonally
// dominant matrices scaled from 1e-310 to 1e307, and block upper triangular ones whose trailing
// block is scaled below the smallest normal number, so that the pivot of every step from k on is
// subnormal. Entries that are zero may be stored (a sparse column keeps them), also right below
// a subnormal pivot. The reference is Gaussian elimination in long double, whose exponent range
// holds every double, subnormals included, as normal numbers.
#pragma once

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/linalg/matrix_arithmetic.h"

namespace zyr::test {

static_assert(std::numeric_limits<long double>::min_exponent < std::numeric_limits<double>::min_exponent - 1000,
              "the reference needs a long double whose range covers the subnormal doubles");

struct LuFamilyMember {
    std::string name;
    int n = 0;
    std::vector<double> a;    // column-major
    std::vector<bool> store;  // column-major: the entry is stored in the sparse form (zeros too)
    bool subnormal = false;   // entries below the smallest normal number
};

inline std::vector<LuFamilyMember> LuFamily()
{
    std::mt19937 gen(9701);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<LuFamilyMember> family;
    // Diagonally dominant, entries zero with probability 0.3 (then stored or not at random).
    auto dominant = [&](int n, int first, double scale, LuFamilyMember& m) {
        for (int j = first; j < n; ++j)
            for (int i = first; i < n; ++i) {
                const size_t p = static_cast<size_t>(i + j * n);
                if (i == j) {
                    m.a[p] = scale * (n + unit(gen)) * (unit(gen) < 0.5 ? -1.0 : 1.0);
                    m.store[p] = true;
                } else if (unit(gen) < 0.3) {
                    m.a[p] = 0.0;
                    m.store[p] = unit(gen) < 0.5;
                } else {
                    m.a[p] = scale * entry(gen);
                    m.store[p] = true;
                }
            }
    };
    const double scales[] = {1e-310, 1e-305, 1e-300, 1e-150, 1e-12, 1.0, 1e12, 1e150, 1e300, 1e307};
    for (int n = 1; n <= 5; ++n)
        for (double s : scales)
            for (int draw = 0; draw < 3; ++draw) {
                LuFamilyMember m;
                m.name = "n " + std::to_string(n) + " scale " + std::to_string(s) + " draw " + std::to_string(draw);
                m.n = n;
                m.a.assign(static_cast<size_t>(n * n), 0.0);
                m.store.assign(static_cast<size_t>(n * n), false);
                dominant(n, 0, s, m);
                m.subnormal = s < 1e-290;
                family.push_back(m);
            }
    // [[B1, C], [0, s B2]]: B2 from row and column k on, s = 1e-310, so every pivot from step k
    // on is subnormal; the zero block below B1 is stored, so are zeros below the pivots of B2.
    for (int n = 2; n <= 5; ++n)
        for (int k = 0; k < n; ++k)
            for (int draw = 0; draw < 2; ++draw) {
                LuFamilyMember m;
                m.name = "n " + std::to_string(n) + " subnormal from " + std::to_string(k) + " draw " +
                         std::to_string(draw);
                m.n = n;
                m.a.assign(static_cast<size_t>(n * n), 0.0);
                m.store.assign(static_cast<size_t>(n * n), true);
                dominant(n, 0, 1.0, m);
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        const size_t p = static_cast<size_t>(i + j * n);
                        if (i >= k && j < k) m.a[p] = 0.0;
                        if (i >= k && j >= k) m.a[p] *= 1e-310;
                        if (i > j && j >= k && draw == 1) m.a[p] = 0.0;  // stored zeros below the pivots
                    }
                m.subnormal = true;
                family.push_back(m);
            }
    // The cases of the report: [[1e-310, 1e-310], [1e-311, 1]] and a stored 0 below the pivot.
    family.push_back({"report", 2, {1e-310, 1e-311, 1e-310, 1.0}, {true, true, true, true}, true});
    family.push_back({"report, stored zero", 2, {1e-310, 0.0, 1e-310, 1.0}, {true, true, true, true}, true});
    return family;
}

// A x = b by Gaussian elimination with partial pivoting in long double (a column-major);
// largestU, when given, receives the largest magnitude of the factor U.
inline std::vector<long double> LongDoubleSolve(int n, std::vector<long double> a, std::vector<long double> b,
                                                long double* largestU = nullptr)
{
    auto at = [&a, n](int i, int j) -> long double& { return a[static_cast<size_t>(i + j * n)]; };
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(at(i, k)) > std::fabs(at(p, k))) p = i;
        for (int j = 0; j < n; ++j) std::swap(at(k, j), at(p, j));
        std::swap(b[static_cast<size_t>(k)], b[static_cast<size_t>(p)]);
        for (int i = k + 1; i < n; ++i) {
            const long double l = at(i, k) / at(k, k);
            for (int j = k; j < n; ++j) at(i, j) -= l * at(k, j);
            b[static_cast<size_t>(i)] -= l * b[static_cast<size_t>(k)];
        }
    }
    if (largestU) {
        *largestU = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) *largestU = std::fmax(*largestU, std::fabs(at(i, j)));
    }
    for (int k = n - 1; k >= 0; --k) {
        long double s = b[static_cast<size_t>(k)];
        for (int j = k + 1; j < n; ++j) s -= at(k, j) * b[static_cast<size_t>(j)];
        b[static_cast<size_t>(k)] = s / at(k, k);
    }
    return b;
}

inline std::vector<long double> Widened(const std::vector<double>& v) { return {v.begin(), v.end()}; }

// The true reciprocal 1-norm condition number 1 / (|A|_1 |A^-1|_1), in long double.
inline long double TrueReciprocalCondition(int n, const std::vector<double>& a)
{
    long double anorm = 0, inorm = 0;
    for (int j = 0; j < n; ++j) {
        long double sum = 0;
        for (int i = 0; i < n; ++i) sum += std::fabs(static_cast<long double>(a[static_cast<size_t>(i + j * n)]));
        anorm = std::fmax(anorm, sum);
        std::vector<long double> e(static_cast<size_t>(n), 0.0L);
        e[static_cast<size_t>(j)] = 1.0L;
        const std::vector<long double> col = LongDoubleSolve(n, Widened(a), e);
        long double isum = 0;
        for (long double v : col) isum += std::fabs(v);
        inorm = std::fmax(inorm, isum);
    }
    return 1.0L / (anorm * inorm);
}

// The sparse form of a member: every entry marked stored, zeros included.
inline SparseMatrix* SparseOf(const LuFamilyMember& m)
{
    SparseMatrix* s = GetSparseMatrixPtr(m.n, m.n, 1);
    for (int j = 0; j < m.n; ++j) {
        std::vector<double> values;
        std::vector<int32_t> rows;
        for (int i = 0; i < m.n; ++i)
            if (m.store[static_cast<size_t>(i + j * m.n)]) {
                values.push_back(m.a[static_cast<size_t>(i + j * m.n)]);
                rows.push_back(i);
            }
        AddSparseColumns(values.data(), rows.data(), static_cast<int32_t>(values.size()), s, j, 1.0, 0);
    }
    return s;
}

}  // namespace zyr::test
