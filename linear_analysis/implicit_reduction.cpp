// Reduction of the implicit linear model to explicit form: the dense elimination with full
// pivoting, the sparse row operations, their shuffles of algebraic rows and the observer folds.
#include "linear_analysis/implicit_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "numerics/linalg/dense_lu.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "core/messages.h"


namespace zyr::numerics {
void GrowSparseColumn(SparseMatrix* m, int c, int capacity, const char* site);
}

namespace {

constexpr char kUnable[] = "\n\nUnable to complete linearization.\n";
constexpr char kLimitReached[] = "Was not able to reduce implicit system.\n";
constexpr char kNoStates[] = "\n\nWas not able to reduce implicit system.\n";

// The blocks of one reduction.
struct Blocks {
    SparseMatrix* E;
    SparseMatrix* A;
    SparseMatrix* B;
    SparseMatrix** B1;
    SparseMatrix** B2;
    SparseMatrix** B3;
    SparseMatrix** D1;
    SparseMatrix** D2;
    SparseMatrix** D3;
    int f;
    int c;
    int o;
    // The control blocks present, B first: the blocks that follow the row operations of E.
    int Controls(SparseMatrix* out[4]) const
    {
        int k = 0;
        for (SparseMatrix* X : {B, *B1, *B2, *B3})
            if (X) out[k++] = X;
        return k;
    }
};

double& At(SparseMatrix* X, int r, int q)
{
    return X->dense[static_cast<size_t>(q) * static_cast<size_t>(X->nrows) + static_cast<size_t>(r)];
}

// Makes the counter's next shuffle: counts it and creates the blocks of the derivative it opens.
// 1 to go on; 0 at the shuffle limit (with its messages) or when a block cannot be created.
int OpenShuffle(int* index, Blocks& b, int sparse)
{
    const int k = *index;
    *index = k + 1;
    SparseMatrix** Bk[3] = {b.B1, b.B2, b.B3};
    SparseMatrix** Dk[3] = {b.D1, b.D2, b.D3};
    if (k >= 6 || (k >= 3 && b.c > 0 && b.o > 0)) {
        FPrintMessage(stderr, "%s", kUnable);
        FPrintMessage(stderr, "%s", kLimitReached);
        return 0;
    }
    if (k < 3 && b.c > 0) {
        *Bk[k] = GetSparseMatrixPtr(b.c, b.f, sparse);
        if (!*Bk[k]) return 0;
        if (b.o > 0) {
            *Dk[k] = GetSparseMatrixPtr(b.c, b.o, sparse);
            if (!*Dk[k]) return 0;
        }
    }
    return 1;
}

// Past the third shuffle B3 is not moved further: refuses (with the shuffle-limit messages) when
// one of its values in the algebraic rows from r on is not zero and would be lost.
int B3WouldBeDropped(const Blocks& b, int r, bool afterThird)
{
    SparseMatrix* B3 = *b.B3;
    if (!afterThird || !B3) return 0;
    for (int l = 0; l < b.c; ++l)
        for (int k = r; k < b.f; ++k)
            if (GetMatrixElement(B3, k, l) != 0.0) {
                FPrintMessage(stderr, "%s", kUnable);
                FPrintMessage(stderr, "%s", kLimitReached);
                return 1;
            }
    return 0;
}

// ---- algebraic rows ----

// Each pass tells its algebraic rows by this rule, the same in both storage kinds. Where rows mix
// equations the elimination leaves round-off, not exact zeros, in the rows of E that are
// algebraic; taking such a residue as a pivot gives A* entries of the order of 1/eps (a wrong
// result reported as success). A row counts as algebraic when its entries left in E all lie
// within the usual rank tolerance, the dimension times the machine epsilon times the row's
// largest magnitude at the start of the pass; such rows are flushed to exact zeros. Rows that are
// exactly zero are algebraic as before. A wider band would flush the small but genuine entries
// of a regular E given exactly (a row scaled by 1e-14 beside one of 1: the band is relative to
// each row) and report a regular system as a DAE. An E computed by difference quotients carries
// their error, a part of sqrt(eps) of each row's scale, not eps: there the band is 4 sqrt(eps)
// beside the exact band (rows (1, 3) and (0.1, 0.3) computed as 0.99999999947, 2.99999999998 and
// 0.09999999995, 0.29999999984 left 5.6e-10 of the second row, taken as a pivot: index 0 and an
// A* of 2e10 reported as success). Deliberately not the dimension times sqrt(eps): the error of a
// computed entry does not grow with the number of states, and with 1000 states that band (1.5e-5)
// took the second of the regular rows (1, 1), (1, 1 + 1e-5) as algebraic (A* 0 for -1e5).
double ExactBand(int f) { return static_cast<double>(f) * std::numeric_limits<double>::epsilon(); }
double ComputedBand(int f) { return 4.0 * std::sqrt(std::numeric_limits<double>::epsilon()) + ExactBand(f); }

bool RowIsNegligible(double remaining, double scale, double band) { return remaining <= band * scale; }

// Largest magnitude of each row of E at the start of a pass.
void RowScales(const SparseMatrix* E, std::vector<double>& scale)
{
    const int f = E->ncols;
    scale.assign(static_cast<size_t>(E->nrows), 0.0);
    for (int q = 0; q < f; ++q) {
        if (!E->is_sparse) {
            for (int r = 0; r < E->nrows; ++r)
                scale[static_cast<size_t>(r)] = std::max(scale[static_cast<size_t>(r)],
                                                         std::fabs(E->dense[static_cast<size_t>(q) * E->nrows + r]));
            continue;
        }
        for (int p = 0; p < E->col_count[q]; ++p) {
            double& s = scale[static_cast<size_t>(E->col_rows[q][p])];
            s = std::max(s, std::fabs(E->col_values[q][p]));
        }
    }
}

// Flushes to zero the rows from i whose entries in columns i.. of E are negligible against their
// scale by the band (the sparse form drops those entries); scale follows the row interchanges of
// the pass.
void FlushAlgebraicRows(SparseMatrix* E, int i, const std::vector<double>& scale, std::vector<double>& remaining,
                        double band)
{
    const int f = E->ncols;
    remaining.assign(static_cast<size_t>(E->nrows), 0.0);
    auto flushed = [&](int r) {
        return r >= i && RowIsNegligible(remaining[static_cast<size_t>(r)], scale[static_cast<size_t>(r)], band);
    };
    if (!E->is_sparse) {
        for (int q = i; q < f; ++q)
            for (int r = i; r < f; ++r)
                remaining[static_cast<size_t>(r)] = std::max(remaining[static_cast<size_t>(r)], std::fabs(At(E, r, q)));
        for (int r = i; r < f; ++r)
            if (remaining[static_cast<size_t>(r)] > 0.0 && flushed(r))
                for (int q = i; q < f; ++q) At(E, r, q) = 0.0;
        return;
    }
    for (int q = i; q < f; ++q)
        for (int p = 0; p < E->col_count[q]; ++p) {
            const int r = E->col_rows[q][p];
            if (r >= i)
                remaining[static_cast<size_t>(r)] =
                    std::max(remaining[static_cast<size_t>(r)], std::fabs(E->col_values[q][p]));
        }
    bool any = false;
    for (int r = i; r < f && !any; ++r) any = remaining[static_cast<size_t>(r)] > 0.0 && flushed(r);
    if (!any) return;
    for (int q = i; q < f; ++q) {
        int kept = 0;
        for (int p = 0; p < E->col_count[q]; ++p) {
            if (flushed(E->col_rows[q][p])) continue;
            E->col_values[q][kept] = E->col_values[q][p];
            E->col_rows[q][kept] = E->col_rows[q][p];
            ++kept;
        }
        E->col_count[q] = kept;
    }
}

// ---- dense ----

void SwapDenseRows(SparseMatrix* X, int cols, int r1, int r2)
{
    for (int l = 0; l < cols; ++l) std::swap(At(X, r1, l), At(X, r2, l));
}

// Full-pivot search of the trailing square of E from (i, i): columns upward, rows upward within a
// column, a strictly larger magnitude replaces.
double DenseMaximum(SparseMatrix* E, int i, int f, int* row, int* col)
{
    double max = 0.0;
    *row = i;
    *col = i;
    for (int q = i; q < f; ++q)
        for (int r = i; r < f; ++r) {
            const double v = std::fabs(At(E, r, q));
            if (v > max) {
                max = v;
                *row = r;
                *col = q;
            }
        }
    return max;
}

// Back substitution of the upper triangle of E into A and the control blocks, then the rows put
// back into state order. 0 when the scratch of the control blocks cannot be allocated.
int DenseBackSubstitute(Blocks& b)
{
    SparseMatrix* E = b.E;
    SparseMatrix* ctl[4];
    const int nc = b.Controls(ctl);
    const int f = b.f;
    for (int d = f - 1; d >= 0; --d) {
        const double e = At(E, d, d);
        for (int r = d - 1; r >= 0; --r) {
            const double g = At(E, r, d) / e;
            At(E, r, d) = 0.0;
            for (int l = 0; l < f; ++l) At(b.A, r, l) = At(b.A, r, l) - At(b.A, d, l) * g;
            for (int x = 0; x < nc; ++x)
                for (int l = 0; l < b.c; ++l) At(ctl[x], r, l) = At(ctl[x], r, l) - At(ctl[x], d, l) * g;
        }
        for (int l = 0; l < f; ++l) At(b.A, d, l) = At(b.A, d, l) / e;
        for (int x = 0; x < nc; ++x)
            for (int l = 0; l < b.c; ++l) At(ctl[x], d, l) = At(ctl[x], d, l) / e;
        At(E, d, d) = 1.0;
    }
    const int* perm = E->pivot;
    PermuteDenseRows(E->dense, b.A, f, f, perm);
    if (b.B) {
        auto* scratch = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(f) * b.c));
        if (!scratch) return 0;
        for (int x = 0; x < nc; ++x) PermuteDenseRows(scratch, ctl[x], f, b.c, perm);
        std::free(scratch);
    }
    return 1;
}

// ---- sparse ----

// Position of row r in column j of X, -1 when it holds no entry there.
int FindRow(const SparseMatrix* X, int j, int r)
{
    for (int p = 0; p < X->col_count[j]; ++p)
        if (X->col_rows[j][p] == r) return p;
    return -1;
}

// Moves the entries at rows >= r of column s of source, times factor, into column t of target,
// whose entries at rows >= r are dropped first. allZero stays 1 while every moved value is zero.
void MoveSparseColumnTail(int r, int* allZero, double factor, SparseMatrix* source, int s, SparseMatrix* target, int t)
{
    int keep = 0;
    while (keep < target->col_count[t] && target->col_rows[t][keep] < r) ++keep;
    target->col_count[t] = keep;
    int from = 0;
    const int n = source->col_count[s];
    while (from < n && source->col_rows[s][from] < r) ++from;
    const int moved = n - from;
    if (moved <= 0) return;
    if (keep + moved > target->col_capacity[t])
        zyr::numerics::GrowSparseColumn(target, t, keep + moved, "MoveSparseColumnTail");
    for (int p = 0; p < moved; ++p) {
        const double v = source->col_values[s][from + p];
        target->col_values[t][keep + p] = v * factor;
        target->col_rows[t][keep + p] = source->col_rows[s][from + p];
        if (v != 0.0) *allZero = 0;
    }
    target->col_count[t] = keep + moved;
    source->col_count[s] = from;
}

// Back substitution with E's upper triangle, whose pivots are the last entries of their columns.
void SparseBackSubstitute(const SparseMatrix* E, SparseMatrix* X)
{
    const int f = E->ncols;
    for (int col = 0; col < X->ncols; ++col)
        for (int d = f - 1; d >= 0; --d) {
            const int p = FindRow(X, col, d);
            if (p < 0) continue;
            const int last = E->col_count[d] - 1;
            const double z = X->col_values[col][p] / E->col_values[d][last];
            X->col_values[col][p] = z;
            if (last > 0) AddSparseColumns(E->col_values[d], E->col_rows[d], last, X, col, -z, 0);
        }
}

std::vector<double> g_first;
std::vector<double> g_second;

// Puts the rows of X into state order: row k takes the old row perm[k].
void SparseInterchangeRows(int f, const int* perm, SparseMatrix* X)
{
    const size_t size = static_cast<size_t>(std::max(f, X->nrows));
    if (g_first.size() < size) {
        try {
            g_first.resize(size);
            g_second.resize(size);
        } catch (const std::bad_alloc&) {
            FatalAllocError("SparseInterchangeRows");
        }
    }
    for (int col = 0; col < X->ncols; ++col) {
        std::fill(g_first.begin(), g_first.begin() + X->nrows, 0.0);
        for (int p = 0; p < X->col_count[col]; ++p)
            g_first[static_cast<size_t>(X->col_rows[col][p])] = X->col_values[col][p];
        for (int k = 0; k < X->nrows; ++k) g_second[static_cast<size_t>(k)] = g_first[static_cast<size_t>(perm[k])];
        X->col_count[col] = 0;
        IncludeExpandedColumnToSparseMatrix(X, g_second.data(), col);
    }
}

// Eliminates column i below its pivot (E(i, i), found by the pivot search) in E, A and the
// control blocks. 0 when column i holds no entry at row i.
int SparseEliminateColumn(Blocks& b, int i)
{
    SparseMatrix* E = b.E;
    const int p = FindRow(E, i, i);
    if (p < 0) {
        FPrintMessage(stderr, "A pivot has not been found in DoSparseRowOps\n");
        return 0;
    }
    const int below = E->col_count[i] - p - 1;
    if (below > 0) {
        zyr::numerics::Multipliers(below, E->col_values[i][p], E->col_values[i] + p + 1);
        const double* mv = E->col_values[i] + p + 1;
        const int32_t* mr = E->col_rows[i] + p + 1;
        for (int v = i + 1; v < b.f; ++v) {
            const double w = GetMatrixElement(E, i, v);
            if (w != 0.0) SubtractSparseColumns(mv, mr, below, E, v, w, i + 1);
        }
        for (int v = 0; v < b.f; ++v) {
            const double w = GetMatrixElement(b.A, i, v);
            if (w != 0.0) SubtractSparseColumns(mv, mr, below, b.A, v, w, i + 1);
        }
        SparseMatrix* ctl[4];
        const int nc = b.Controls(ctl);
        for (int v = 0; v < b.c; ++v)
            for (int x = 0; x < nc; ++x) {
                const double w = GetMatrixElement(ctl[x], i, v);
                if (w != 0.0) AddSparseColumns(mv, mr, below, ctl[x], v, -w, i + 1);
            }
    }
    E->col_count[i] = p + 1;
    return 1;
}

}  // namespace

namespace zyr::linear_analysis {

void FindSparsePivotRecorded(int i, double* max, SparseMatrix* E, SparseMatrix* const* others, int otherCount,
                             PivotRecord record, double* rowScale)
{
    const int f = E->ncols;
    double best = 0.0;
    int r = i;
    int q = i;
    for (int col = i; col < f; ++col)
        for (int p = 0; p < E->col_count[col]; ++p) {
            const int row = E->col_rows[col][p];
            if (row < i) continue;
            const double v = std::fabs(E->col_values[col][p]);
            if (v > best) {
                best = v;
                r = row;
                q = col;
            }
        }
    *max = best;
    if (!(best > 0.0)) return;
    if (r != i) {
        for (int col = i; col < f; ++col) InterchangeColumnRows(E, col, i, r);
        for (int k = 0; k < otherCount; ++k)
            if (SparseMatrix* X = others[k])
                for (int col = 0; col < X->ncols; ++col) InterchangeColumnRows(X, col, i, r);
        if (rowScale) std::swap(rowScale[i], rowScale[r]);
    }
    if (q != i) {
        std::swap(E->col_count[i], E->col_count[q]);
        std::swap(E->col_capacity[i], E->col_capacity[q]);
        std::swap(E->col_values[i], E->col_values[q]);
        std::swap(E->col_rows[i], E->col_rows[q]);
        int* perm = E->pivot;
        if (record == PivotRecord::kStateAtPosition) {
            std::swap(perm[i], perm[q]);
        } else {
            const int si = FindInPermutation(i, f, perm);
            const int sq = FindInPermutation(q, f, perm);
            if (si >= 0) perm[si] = q;
            if (sq >= 0) perm[sq] = i;
        }
    }
}

int FullPivoting(bool computed, int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C,
                 SparseMatrix** B1, SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2,
                 SparseMatrix** D3)
{
    Blocks b{E, A, B, B1, B2, B3, D1, D2, D3, E->ncols, B ? B->ncols : 0, C ? C->nrows : 0};
    const int f = b.f;
    const double band = computed ? ComputedBand(f) : ExactBand(f);
    int* perm = E->pivot;
    if (*index == 0)
        for (int s = 0; s < f; ++s) perm[s] = s;
    std::vector<double> scale, remaining;
    for (;;) {
        int rank = f;
        RowScales(E, scale);
        for (int i = 0; i < f; ++i) {
            FlushAlgebraicRows(E, i, scale, remaining, band);
            int r = i, q = i;
            const double max = DenseMaximum(E, i, f, &r, &q);
            SparseMatrix* ctl[4];
            const int nc = b.Controls(ctl);
            if (r != i && max > 0.0) {
                SwapDenseRows(E, f, r, i);
                SwapDenseRows(A, f, r, i);
                std::swap(scale[static_cast<size_t>(r)], scale[static_cast<size_t>(i)]);
                for (int x = 0; x < nc; ++x) SwapDenseRows(ctl[x], b.c, r, i);
            }
            if (q != i && max > 0.0) {
                std::swap_ranges(&At(E, 0, q), &At(E, 0, q) + f, &At(E, 0, i));
                const int si = FindInPermutation(i, f, perm);
                const int sq = FindInPermutation(q, f, perm);
                if (si >= 0) perm[si] = q;
                if (sq >= 0) perm[sq] = i;
            }
            if (!(max > 0.0)) {
                rank = i;
                break;
            }
            const double pivot = At(E, i, i), rp = 1.0 / pivot;
            for (int k = i + 1; k < f; ++k) {
                const double g = zyr::numerics::Multiplier(At(E, k, i), pivot, rp);
                if (g == 0.0) continue;
                for (int l = 0; l < f; ++l) {
                    At(A, k, l) = SignificantDifference(At(A, k, l), At(A, i, l) * g);
                    At(E, k, l) = l <= i ? 0.0 : SignificantDifference(At(E, k, l), At(E, i, l) * g);
                }
                for (int x = 0; x < nc; ++x)
                    for (int l = 0; l < b.c; ++l) At(ctl[x], k, l) = At(ctl[x], k, l) - At(ctl[x], i, l) * g;
            }
        }
        if (rank == f) return DenseBackSubstitute(b);

        // Shuffle: rows rank..f-1 of E are zero; differentiate them once.
        const bool afterThird = *index >= 3;
        if (!OpenShuffle(index, b, 0)) return 0;
        if (b.B && B3WouldBeDropped(b, rank, afterThird)) return 0;
        bool allZero = true;
        for (int s = 0; s < f; ++s)
            for (int r = rank; r < f; ++r) {
                const double v = At(A, r, s);
                if (v != 0.0) allZero = false;
                At(E, r, perm[s]) = -v;
                At(A, r, s) = 0.0;
            }
        if (b.B)
            for (int r = rank; r < f; ++r)
                for (int l = 0; l < b.c; ++l) {
                    if (*B3) At(*B3, r, l) = *B2 ? At(*B2, r, l) : 0.0;
                    if (*B2) At(*B2, r, l) = *B1 ? At(*B1, r, l) : 0.0;
                    if (*B1) At(*B1, r, l) = At(B, r, l);
                    At(B, r, l) = 0.0;
                }
        if (allZero) {
            FPrintMessage(stderr, "%s", kUnable);
            FPrintMessage(stderr, "%s", kNoStates);
            return 0;
        }
    }
}

int SparseRowOps(bool computed, int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C,
                 SparseMatrix** B1, SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2,
                 SparseMatrix** D3)
{
    Blocks b{E, A, B, B1, B2, B3, D1, D2, D3, E->ncols, B ? B->ncols : 0, C ? C->nrows : 0};
    const int f = b.f;
    const double band = computed ? ComputedBand(f) : ExactBand(f);
    int* perm = E->pivot;
    if (*index == 0)
        for (int s = 0; s < f; ++s) perm[s] = s;
    std::vector<double> scale, remaining;
    for (;;) {
        int rank = f;
        RowScales(E, scale);
        for (int i = 0; i < f; ++i) {
            FlushAlgebraicRows(E, i, scale, remaining, band);
            double max = 0.0;
            SparseMatrix* const others[5] = {A, B, *B1, *B2, *B3};
            zyr::linear_analysis::FindSparsePivotRecorded(
                i, &max, E, others, 5, zyr::linear_analysis::PivotRecord::kColumnOfState, scale.data());
            if (!(max > 0.0)) {
                rank = i;
                break;
            }
            if (!SparseEliminateColumn(b, i)) return 0;
        }
        if (rank == f) {
            SparseMatrix* ctl[4];
            const int nc = b.Controls(ctl);
            SparseBackSubstitute(E, A);
            for (int x = 0; x < nc; ++x) SparseBackSubstitute(E, ctl[x]);
            SparseInterchangeRows(f, perm, A);
            for (int x = 0; x < nc; ++x) SparseInterchangeRows(f, perm, ctl[x]);
            return 1;
        }

        const bool afterThird = *index >= 3;
        if (!OpenShuffle(index, b, 1)) return 0;
        if (b.B && B3WouldBeDropped(b, rank, afterThird)) return 0;
        int allZero = 1;
        for (int s = 0; s < f; ++s) MoveSparseColumnTail(rank, &allZero, -1.0, A, s, E, perm[s]);
        if (b.B)
            for (int v = 0; v < b.c; ++v) {
                if (*B3 && *B2) MoveSparseColumnTail(rank, &allZero, 1.0, *B2, v, *B3, v);
                if (*B2 && *B1) MoveSparseColumnTail(rank, &allZero, 1.0, *B1, v, *B2, v);
                if (*B1) MoveSparseColumnTail(rank, &allZero, 1.0, B, v, *B1, v);
            }
        if (allZero) {
            FPrintMessage(stderr, "%s", kUnable);
            FPrintMessage(stderr, "%s", kNoStates);
            return 0;
        }
    }
}

}  // namespace zyr::linear_analysis

extern "C" {

int FindInPermutation(int value, int n, const int* array)
{
    for (int p = 0; p < n; ++p)
        if (array[p] == value) return p;
    return -1;
}

void PermuteDenseRows(double* scratch, SparseMatrix* X, int rows, int cols, const int* perm)
{
    std::memcpy(scratch, X->dense, sizeof(double) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int k = 0; k < rows; ++k) {
        if (perm[k] == k) continue;
        for (int q = 0; q < cols; ++q)
            At(X, k, q) = scratch[static_cast<size_t>(q) * static_cast<size_t>(rows) + static_cast<size_t>(perm[k])];
    }
}

void FindSparsePivot(int i, double* max, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* B1,
                     SparseMatrix* B2, SparseMatrix* B3)
{
    SparseMatrix* const others[5] = {A, B, B1, B2, B3};
    zyr::linear_analysis::FindSparsePivotRecorded(i, max, E, others, 5,
                                                  zyr::linear_analysis::PivotRecord::kColumnOfState);
}

int DoFullPivoting(int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C, SparseMatrix** B1,
                   SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2, SparseMatrix** D3)
{
    return zyr::linear_analysis::FullPivoting(false, index, E, A, B, C, B1, B2, B3, D1, D2, D3);
}

int DoSparseRowOps(int* index, SparseMatrix* E, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C, SparseMatrix** B1,
                   SparseMatrix** B2, SparseMatrix** B3, SparseMatrix** D1, SparseMatrix** D2, SparseMatrix** D3)
{
    return zyr::linear_analysis::SparseRowOps(false, index, E, A, B, C, B1, B2, B3, D1, D2, D3);
}

void FoldObserverDerivatives(const SparseMatrix* Astar, const SparseMatrix* Bstar, const SparseMatrix* B1,
                             const SparseMatrix* B2, const SparseMatrix* B3, SparseMatrix* C, SparseMatrix* D,
                             SparseMatrix* D1, SparseMatrix* D2, SparseMatrix* D3, const SparseMatrix* H)
{
    if (!H || !C || C->nrows <= 0 || !Astar) return;
    const int o = C->nrows;
    const int f = Astar->ncols;
    for (int r = 0; r < o; ++r)
        for (int q = 0; q < f; ++q) {
            double s = 0.0;
            for (int j = 0; j < f; ++j) s += GetMatrixElement(H, r, j) * GetMatrixElement(Astar, j, q);
            At(C, r, q) += s;
        }
    if (!Bstar) return;
    const int c = Bstar->ncols;
    const SparseMatrix* Bk[3] = {B1, B2, B3};
    SparseMatrix* Dk[3] = {D1, D2, D3};
    for (int r = 0; r < o; ++r)
        for (int q = 0; q < c; ++q) {
            double s = 0.0;
            for (int j = 0; j < f; ++j) s += GetMatrixElement(Bstar, j, q) * GetMatrixElement(H, r, j);
            if (D) At(D, r, q) += s;
            for (int k = 0; k < 3; ++k) {
                if (!Bk[k] || !Dk[k]) continue;
                double sk = 0.0;
                for (int j = 0; j < f; ++j) sk += GetMatrixElement(Bk[k], j, q) * GetMatrixElement(H, r, j);
                At(Dk[k], r, q) += sk;
            }
        }
}

void FoldObserverDerivativesSparse(const SparseMatrix* Astar, const SparseMatrix* Bstar, const SparseMatrix* B1,
                                   const SparseMatrix* B2, const SparseMatrix* B3, SparseMatrix* C, SparseMatrix* D,
                                   SparseMatrix* D1, SparseMatrix* D2, SparseMatrix* D3, const SparseMatrix* H)
{
    if (!H) return;
    if (Astar && C) AddSparseProduct(H, Astar, C);
    if (D && Bstar) AddSparseProduct(H, Bstar, D);
    if (D1 && B1) AddSparseProduct(H, B1, D1);
    if (D2 && B2) AddSparseProduct(H, B2, D2);
    if (D3 && B3) AddSparseProduct(H, B3, D3);
}

}  // extern "C"
