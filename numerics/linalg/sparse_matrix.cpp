// The dense-or-sparse matrix: creation, release, clearing, element access and row interchange.
#include "numerics/linalg/sparse_matrix.h"

#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

// -1 undecided, then 0 dense or 1 sparse for the rest of the process.
int g_useSparse = -1;

// Systems with more unknowns than this get sparse matrices.
constexpr int kDenseLimit = 50;

// Allocates zeroed memory or stops the run naming site. A zero count is raised to one element, so
// success never gives a null pointer that would look like a failure.
void* CheckedCalloc(size_t count, size_t size, const char* site)
{
    void* p = std::calloc(count == 0 ? 1 : count, size);
    if (!p) FatalAllocError(site);
    return p;
}

}  // namespace

namespace zyr::numerics {

void ResetSparseChoiceForTesting() { g_useSparse = -1; }

// Reallocates both arrays of a sparse column to the given capacity. A failed reallocation
// leaves the column as it was and stops the run naming the operation that needed the room.
void GrowSparseColumn(SparseMatrix* m, int c, int capacity, const char* site)
{
    double* values = static_cast<double*>(std::realloc(m->col_values[c], sizeof(double) * capacity));
    if (!values) FatalAllocError(site);
    m->col_values[c] = values;
    int32_t* rows = static_cast<int32_t*>(std::realloc(m->col_rows[c], sizeof(int32_t) * capacity));
    if (!rows) FatalAllocError(site);
    m->col_rows[c] = rows;
    // The capacity is recorded only once both arrays have been reallocated to hold that many
    // entries.
    m->col_capacity[c] = capacity;
}

}  // namespace zyr::numerics

using zyr::numerics::GrowSparseColumn;

extern "C" {

// The choice is made lazily on the first call and then cached. For example, 51 states give 1
// (sparse) and 50 give 0 (dense). Later changes in the state count do not alter it; only
// SetUseSparseMatrix or ResetSparseChoiceForTesting do.
int UseSparseMatrix(void)
{
    if (g_useSparse == 0 || g_useSparse == 1) return g_useSparse;
    g_useSparse = GetNumStates() > kDenseLimit ? 1 : 0;
    return g_useSparse;
}

// Passing -1 does not undo an earlier choice. Only ResetSparseChoiceForTesting makes the next
// UseSparseMatrix decide again.
int SetUseSparseMatrix(const int* value)
{
    int v = *value;
    if (v == 0 || v == 1) g_useSparse = v;
    return v;
}

// Non-positive sizes return null without allocating anything. In the sparse form, the zeroed
// per-column tables start every column with count 0, capacity 0 and null lists, which grow on
// first insertion. A dense matrix starts with all elements zero.
SparseMatrix* GetSparseMatrixPtr(int ncols, int nrows, int sparse)
{
    if (ncols <= 0 || nrows <= 0) return nullptr;
    const char* site = "GetSparseMatrixPtr";
    auto* m = static_cast<SparseMatrix*>(CheckedCalloc(1, sizeof(SparseMatrix), site));
    const size_t nc = static_cast<size_t>(ncols);
    const size_t nr = static_cast<size_t>(nrows);
    if (sparse == 1) {
        m->col_count = static_cast<int32_t*>(std::calloc(nc, sizeof(int32_t)));
        m->col_capacity = static_cast<int32_t*>(std::calloc(nc, sizeof(int32_t)));
        m->diag_pos = static_cast<int32_t*>(std::calloc(nc, sizeof(int32_t)));
        m->col_values = static_cast<double**>(std::calloc(nc, sizeof(double*)));
        m->col_rows = static_cast<int32_t**>(std::calloc(nc, sizeof(int32_t*)));
    } else if (nr > SIZE_MAX / sizeof(double) / nc) {
        m->dense = nullptr;
    } else {
        m->dense = static_cast<double*>(std::calloc(nr * nc, sizeof(double)));
    }
    // Both forms get pivot and col_scale sized by columns and row_scale sized by rows.
    m->pivot = static_cast<int32_t*>(std::calloc(nc, sizeof(int32_t)));
    m->row_scale = static_cast<double*>(std::calloc(nr, sizeof(double)));
    m->col_scale = static_cast<double*>(std::calloc(nc, sizeof(double)));
    m->is_sparse = sparse == 1 ? 1 : 0;
    m->ncols = ncols;
    m->nrows = nrows;
    bool ok = m->pivot && m->row_scale && m->col_scale &&
              (m->is_sparse ? (m->col_count && m->col_capacity && m->diag_pos && m->col_values && m->col_rows)
                            : m->dense != nullptr);
    if (!ok) {
        // Release what was made before the run stops, so that nothing leaks into the next run.
        FreeSparseMatrix(m);
        FatalAllocError(site);
    }
    return m;
}

// Accepts the partly built record of a failed GetSparseMatrixPtr. std::free ignores null pointers,
// and per-column lists are visited only when both pointer tables exist.
void FreeSparseMatrix(SparseMatrix* m)
{
    if (!m) return;
    std::free(m->pivot);
    std::free(m->row_scale);
    std::free(m->col_scale);
    if (m->is_sparse == 1) {
        if (m->col_values && m->col_rows) {
            for (int c = 0; c < m->ncols; ++c) {
                std::free(m->col_values[c]);
                std::free(m->col_rows[c]);
            }
        }
        std::free(m->col_count);
        std::free(m->col_capacity);
        std::free(m->diag_pos);
        std::free(m->col_values);
        std::free(m->col_rows);
    } else {
        std::free(m->dense);
    }
    std::free(m);
}

// Sparse clearing only resets the counts. The column arrays and their capacities are kept, so
// refilling the matrix need not reallocate.
void ZeroSparseMatrix(SparseMatrix* m)
{
    if (m->is_sparse == 1) {
        std::memset(m->col_count, 0, sizeof(int32_t) * static_cast<size_t>(m->ncols));
    } else {
        const size_t n = static_cast<size_t>(m->nrows) * static_cast<size_t>(m->ncols);
        for (size_t i = 0; i < n; ++i) m->dense[i] = 0.0;
    }
}

// The dense index is column-major: with nrows 4, element (1, 2) is at 2*4+1 = 9. The sparse form
// scans column j linearly, and a row with no stored entry reads as 0.0.
double GetMatrixElement(const SparseMatrix* m, int i, int j)
{
    if (m->is_sparse != 1)
        return m->dense[static_cast<size_t>(j) * static_cast<size_t>(m->nrows) + static_cast<size_t>(i)];
    const int n = m->col_count[j];
    const int32_t* rows = m->col_rows[j];
    for (int p = 0; p < n; ++p)
        if (rows[p] == i) return m->col_values[j][p];
    return 0.0;
}

// Keeps each column's rows strictly increasing. A nonzero value overwrites a stored entry or is
// inserted with the tail shifted up. Zero removes a stored entry, and zero for an absent row
// changes nothing. For example, rows {1,4} with row 3 set gives p=1 and rows {1,3,4}.
int SetMatrixElement(SparseMatrix* m, int i, int j, double v)
{
    if (m->is_sparse != 1) {
        m->dense[static_cast<size_t>(j) * static_cast<size_t>(m->nrows) + static_cast<size_t>(i)] = v;
        return 0;
    }
    const int n = m->col_count[j];
    int32_t* rows = m->col_rows[j];
    int p = 0;
    while (p < n && rows[p] < i) ++p;  // first stored row >= i, or n
    const bool stored = p < n && rows[p] == i;
    if (v != 0.0) {  // a NaN compares unequal to 0 and is stored
        if (stored) {
            m->col_values[j][p] = v;
            return 0;
        }
        // The column grows by exactly one entry, so each insertion into a full column reallocates
        // both arrays.
        if (n + 1 > m->col_capacity[j]) GrowSparseColumn(m, j, n + 1, "SetMatrixElement");
        double* values = m->col_values[j];
        rows = m->col_rows[j];
        for (int q = n; q > p; --q) {
            values[q] = values[q - 1];
            rows[q] = rows[q - 1];
        }
        values[p] = v;
        rows[p] = i;
        m->col_count[j] = n + 1;
        return 0;
    }
    if (stored) {
        double* values = m->col_values[j];
        for (int q = p; q < n - 1; ++q) {
            values[q] = values[q + 1];
            rows[q] = rows[q + 1];
        }
        m->col_count[j] = n - 1;
    }
    return 0;
}

// Swaps rows r1 and r2 within column c while keeping the rows ordered, and returns the value now
// in row r1 (0.0 if none). The second scan starts at p1, so r1 < r2 is assumed. For example, rows
// {0,2,5} with values {a,b,c}, r1=1 and r2=5 give p1=1 and p2=2; the result is rows {0,1,2} with
// values {a,c,b}, and the call returns c.
double InterchangeColumnRows(SparseMatrix* m, int c, int r1, int r2)
{
    const int n = m->col_count[c];
    if (n == 0) return 0.0;
    int32_t* rows = m->col_rows[c];
    double* values = m->col_values[c];
    int p1 = 0;
    while (p1 < n && rows[p1] < r1) ++p1;
    if (p1 == n) return 0.0;  // every stored row is below r1: neither row is stored
    const bool r1Stored = rows[p1] == r1;
    int p2 = p1;
    while (p2 < n && rows[p2] < r2) ++p2;
    const bool r2Stored = p2 < n && rows[p2] == r2;
    if (r1Stored && r2Stored) {
        double t = values[p1];
        values[p1] = values[p2];
        values[p2] = t;
        return values[p1];
    }
    if (r2Stored) {
        // The entry of row r2 becomes row r1 and moves down to p1.
        double v = values[p2];
        for (int q = p2; q > p1; --q) {
            values[q] = values[q - 1];
            rows[q] = rows[q - 1];
        }
        values[p1] = v;
        rows[p1] = r1;
        return v;
    }
    if (r1Stored) {
        // The entry of row r1 becomes row r2 and moves up behind the last row below r2.
        int q = p2 - 1;
        double v = values[p1];
        for (int k = p1; k < q; ++k) {
            values[k] = values[k + 1];
            rows[k] = rows[k + 1];
        }
        values[q] = v;
        rows[q] = r2;
        // Row r1 no longer has a stored entry, so its value is 0.0. For example, rows {1,3,7} with
        // r1=1 and r2=5 become {3,5,7}.
        return 0.0;
    }
    // Neither row is stored, so the column is unchanged.
    return 0.0;
}

// a receives nrows * ncols elements in column-major order. For the sparse form it is zero-filled
// first, then each stored entry is scattered to its place.
void CopyMatrixToDense(const SparseMatrix* m, double* a)
{
    const size_t nr = static_cast<size_t>(m->nrows);
    const size_t total = nr * static_cast<size_t>(m->ncols);
    if (m->is_sparse != 1) {
        std::memcpy(a, m->dense, sizeof(double) * total);
        return;
    }
    for (size_t k = 0; k < total; ++k) a[k] = 0.0;
    for (int c = 0; c < m->ncols; ++c)
        for (int p = 0; p < m->col_count[c]; ++p)
            a[static_cast<size_t>(c) * nr + static_cast<size_t>(m->col_rows[c][p])] = m->col_values[c][p];
}

// Equal neighbouring rows count as out of order, so a duplicated row is also reported.
int CheckSparseMatrixOrder(const SparseMatrix* m)
{
    for (int c = 0; c < m->ncols; ++c) {
        const int n = m->col_count[c];
        for (int p = 1; p < n; ++p)
            if (m->col_rows[c][p - 1] >= m->col_rows[c][p]) return 0;
    }
    return 1;
}

}  // extern "C"
