/*
 * Converts and combines compressed-row matrices with plain loops over caller-supplied arrays, all
 * indexed from 1. COOTOCSR, CSRTRANSPOSERECT and COOTOCSRINPLACE share one pattern: count the
 * entries per row in the pointer array, turn the counts into start positions, scatter each entry
 * while advancing its row's start, then shift the pointers back one place. The sums write into
 * outputs of a caller-given capacity and stop with ierr at the first row that does not fit.
 * CSRSHIFTDIAG, CSRTOBANDED (when job is 1) and CSRTODIAGONALS first call CSRDIAGPOS, CSRBANDWIDTH
 * or CSRDIAGINFO for the structure they need.
 */
#include "solvers/sparse/csr_kit.h"

#include <algorithm>

// Every array is addressed 1-based: a[k - 1] is a(k).

extern "C" {

void COOTOCSR(int* nrow, int* nnz, double* a, int* ir, int* jc, double* ao, int* jao, int* iao)
{
    const int n = *nrow;
    for (int j = 1; j <= n + 1; ++j) iao[j - 1] = 0;
    // Row i's count lands in iao(i), not iao(i+1), so after the prefix pass iao(i) is the start of
    // row i.
    for (int k = 1; k <= *nnz; ++k) iao[ir[k - 1] - 1] += 1;
    int p = 1;
    // Example: rows (2, 1, 2) give counts (1, 2, 0) and then starts (1, 2, 4).
    for (int j = 1; j <= n + 1; ++j) {
        const int t = iao[j - 1];
        iao[j - 1] = p;
        p += t;
    }
    for (int k = 1; k <= *nnz; ++k) {
        const int i = ir[k - 1];
        const int q = iao[i - 1];
        ao[q - 1] = a[k - 1];
        jao[q - 1] = jc[k - 1];
        // After the scatter iao(i) has moved to the start of row i+1, so the array is one place
        // ahead; the shift below restores it. The example leaves (2, 4, 4), and the shift gives
        // (1, 2, 4).
        iao[i - 1] = q + 1;
    }
    for (int j = n; j >= 1; --j) iao[j] = iao[j - 1];
    iao[0] = 1;
}

void CSRCOPY(int* n, double* a, int* ja, int* ia, double* b, int* jb, int* ib)
{
    // The entry count assumes ia(1) is 1.
    const int nnz = ia[*n] - 1;
    for (int k = 1; k <= nnz; ++k) {
        b[k - 1] = a[k - 1];
        jb[k - 1] = ja[k - 1];
    }
    for (int i = 1; i <= *n + 1; ++i) ib[i - 1] = ia[i - 1];
}

}  // extern "C"

namespace {

void CopyPattern(int nrow, const int* ja, const int* ia, int* jb, int* ib)
{
    for (int i = 1; i <= nrow + 1; ++i) ib[i - 1] = ia[i - 1];
    for (int k = ia[0]; k <= ia[nrow] - 1; ++k) jb[k - 1] = ja[k - 1];
}

}  // namespace

extern "C" {

void CSRSCALEROWS(int* nrow, int* job, double* a, int* ja, int* ia, double* d, double* b, int* jb, int* ib)
{
    for (int i = 1; i <= *nrow; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) b[k - 1] = a[k - 1] * d[i - 1];
    }
    // b is written in the same positions as a, so job 0 relies on jb and ib already describing a's
    // pattern.
    if (*job != 0) CopyPattern(*nrow, ja, ia, jb, ib);
}

void CSRSCALECOLS(int* nrow, int* job, double* a, int* ja, int* ia, double* d, double* b, int* jb, int* ib)
{
    for (int i = 1; i <= *nrow; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) b[k - 1] = a[k - 1] * d[ja[k - 1] - 1];
    }
    if (*job != 0) CopyPattern(*nrow, ja, ia, jb, ib);
}

void CSRADD(int* nrow, int* ncol, int* job, double* a, int* ja, int* ia, double* b, int* jb, int* ib, double* c,
            int* jc, int* ic, int* capacity, int* iw, int* ierr)
{
    const bool values = *job != 0;
    *ierr = 0;
    int length = 0;
    ic[0] = 1;
    // iw(col) holds the position in c of column col within the current row, or 0; it is cleared
    // after each row so it is all zero when the next row starts.
    for (long long j = 1; j <= *ncol; ++j) iw[j - 1] = 0;
    for (int i = 1; i <= *nrow; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            ++length;
            // The capacity is checked before anything is written, so on failure ic holds valid
            // pointers only up to row i; the failing row is left partly written.
            if (length > *capacity) {
                *ierr = i;
                return;
            }
            const int col = ja[k - 1];
            jc[length - 1] = col;
            if (values) c[length - 1] = a[k - 1];
            iw[col - 1] = length;
        }
        for (int k = ib[i - 1]; k <= ib[i] - 1; ++k) {
            const int col = jb[k - 1];
            const int pos = iw[col - 1];
            if (pos == 0) {
                ++length;
                if (length > *capacity) {
                    *ierr = i;
                    return;
                }
                jc[length - 1] = col;
                if (values) c[length - 1] = b[k - 1];
                iw[col - 1] = length;
            } else if (values) {
                c[pos - 1] += b[k - 1];
            }
        }
        // Only the columns of this row are cleared, which costs the row's length rather than ncol.
        for (int k = ic[i - 1]; k <= length; ++k) iw[jc[k - 1] - 1] = 0;
        ic[i] = length + 1;
    }
}

}  // extern "C"

namespace {

// The sorted merge of CSRADDSORTED (scale 1, values when wanted) and CSRADDSCALED.
void MergeRows(int nrow, int ncol, bool values, double s, const double* a, const int* ja, const int* ia,
               const double* b, const int* jb, const int* ib, double* c, int* jc, int* ic, int capacity, int* ierr)
{
    *ierr = 0;
    int next = 1;
    ic[0] = 1;
    for (int i = 1; i <= nrow; ++i) {
        int ka = ia[i - 1];
        int kb = ib[i - 1];
        const int kaEnd = ia[i] - 1;
        const int kbEnd = ib[i] - 1;
        while (ka <= kaEnd || kb <= kbEnd) {
            // An exhausted row reads as the column after the last, formed in 64 bits: ncol + 1
            // overflows an int at ncol = INT_MAX. Only a stored column is ever written to jc.
            const long long end = static_cast<long long>(ncol) + 1;
            const long long j1 = ka <= kaEnd ? ja[ka - 1] : end;
            const long long j2 = kb <= kbEnd ? jb[kb - 1] : end;
            // The loop runs only while at least one row still has entries, so equal columns mean
            // both rows hold that column.
            if (j1 == j2) {
                jc[next - 1] = ja[ka - 1];
                if (values) c[next - 1] = a[ka - 1] + s * b[kb - 1];
                ++ka;
                ++kb;
            } else if (j1 < j2) {
                jc[next - 1] = ja[ka - 1];
                if (values) c[next - 1] = a[ka - 1];
                ++ka;
            } else {
                jc[next - 1] = jb[kb - 1];
                if (values) c[next - 1] = s * b[kb - 1];
                ++kb;
            }
            ++next;
            if (next > capacity) {
                *ierr = i;
                return;
            }
        }
        ic[i] = next;
    }
}

}  // namespace

extern "C" {

void CSRADDSORTED(int* nrow, int* ncol, int* job, double* a, int* ja, int* ia, double* b, int* jb, int* ib, double* c,
                  int* jc, int* ic, int* capacity, int* ierr)
{
    // The merge keeps each row sorted only if both input rows are sorted by column.
    MergeRows(*nrow, *ncol, *job != 0, 1.0, a, ja, ia, b, jb, ib, c, jc, ic, *capacity, ierr);
}

void CSRADDSCALED(int* nrow, int* ncol, double* a, int* ja, int* ia, double* s, double* b, int* jb, int* ib, double* c,
                  int* jc, int* ic, int* capacity, int* ierr)
{
    MergeRows(*nrow, *ncol, true, *s, a, ja, ia, b, jb, ib, c, jc, ic, *capacity, ierr);
}

void CSRMATVEC(int* n, double* x, double* y, double* a, int* ja, int* ia)
{
    for (int i = 1; i <= *n; ++i) {
        double t = 0.0;
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) t += a[k - 1] * x[ja[k - 1] - 1];
        y[i - 1] = t;
    }
}

void CSRTODENSE(int* nrow, int* ncol, double* a, int* ja, int* ia, double* dense, int* ldd, int* ierr)
{
    // The leading dimension is widened so that (j - 1) * ld is not formed in int.
    const long ld = *ldd;
    *ierr = 0;
    for (int j = 1; j <= *ncol; ++j) {
        for (int i = 1; i <= *nrow; ++i) dense[(i - 1) + (j - 1) * ld] = 0.0;
    }
    for (int i = 1; i <= *nrow; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            const int j = ja[k - 1];
            // Rows before i are already written and the zeroed array stays in place when this
            // error returns.
            if (j > *ncol) {
                *ierr = i;
                return;
            }
            dense[(i - 1) + (j - 1) * ld] = a[k - 1];
        }
    }
}

void COOTOCSRINPLACE(int* n, int* nnz, int* job, double* a, int* ja, int* ia, int* iwk)
{
    const bool values = *job == 1;
    const int nn = *n;
    const int count = *nnz;
    for (int i = 1; i <= nn + 1; ++i) iwk[i - 1] = 0;
    // iwk(r + 1) counts row r. The prefix pass below stops at n, so iwk(1..n) become row starts
    // and iwk(n + 1) is left with a count and is never read.
    for (int k = 1; k <= count; ++k) iwk[ia[k - 1]] += 1;
    iwk[0] = 1;
    for (int i = 2; i <= nn; ++i) iwk[i - 1] += iwk[i - 2];

    int init = 1;
    int stored = 0;
    // The entries are permuted along cycles: each entry goes to the next free slot of its row, and
    // the entry it displaces moves next. ia(k) = -1 marks a slot that has been filled, or the
    // vacated slot where the current cycle began.
    while (init <= count && stored < count) {
        // Start a cycle at init.
        double value = values ? a[init - 1] : 0.0;
        int i = ia[init - 1];
        int j = ja[init - 1];
        ia[init - 1] = -1;
        for (;;) {
            const int q = iwk[i - 1];
            const double savedValue = values ? a[q - 1] : 0.0;
            const int savedRow = ia[q - 1];
            const int savedCol = ja[q - 1];
            ja[q - 1] = j;
            if (values) a[q - 1] = value;
            iwk[i - 1] = q + 1;
            ++stored;
            // A negative row here can only be the cycle's starting slot, because every destination
            // slot is taken once. An entry already in place ends its cycle at once.
            if (savedRow < 0 || stored >= count) break;
            ia[q - 1] = -1;
            value = savedValue;
            i = savedRow;
            j = savedCol;
        }
        if (stored >= count) break;
        do {
            ++init;
        } while (init <= count && ia[init - 1] < 0);
    }
    // iwk(i) has advanced to one past row i, which is the start of row i+1. Example: rows (2, 1)
    // give starts (1, 2) and final pointers (1, 2, 3).
    for (int i = 1; i <= nn; ++i) ia[i] = iwk[i - 1];
    ia[0] = 1;
}

void CSRTOCOO(int* nrow, int* job, int* capacity, double* a, int* ja, int* ia, int* nnz, double* ao, int* ir, int* jc,
              int* ierr)
{
    *ierr = 0;
    *nnz = ia[*nrow] - 1;
    if (*nnz > *capacity) {
        *ierr = 1;
        return;
    }
    // job 1 writes only ir, job 2 writes ir and jc, and any other value also copies the values.
    if (*job != 1 && *job != 2) {
        for (int k = 1; k <= *nnz; ++k) ao[k - 1] = a[k - 1];
    }
    if (*job != 1) {
        for (int k = 1; k <= *nnz; ++k) jc[k - 1] = ja[k - 1];
    }
    for (int i = *nrow; i >= 1; --i) {
        for (int k = ia[i] - 1; k >= ia[i - 1]; --k) ir[k - 1] = i;
    }
}

void CSRTRANSPOSERECT(int* n, int* ncol, int* job, int* start, double* a, int* ja, int* ia, double* ao, int* jao,
                      int* iao)
{
    const int nc = *ncol;
    for (int i = 1; i <= nc + 1; ++i) iao[i - 1] = 0;
    for (int i = 1; i <= *n; ++i) {
        // Column j's count goes to iao(j + 1), so the prefix pass starting from start gives each
        // output row its first position directly.
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) iao[ja[k - 1]] += 1;
    }
    iao[0] = *start;
    for (int i = 1; i <= nc; ++i) iao[i] += iao[i - 1];
    for (int i = 1; i <= *n; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            const int j = ja[k - 1];
            const int q = iao[j - 1];
            // Only job 1 copies values; the pattern is always written. Source rows are visited in
            // order, so each output row lists its entries by increasing source row.
            if (*job == 1) ao[q - 1] = a[k - 1];
            jao[q - 1] = i;
            iao[j - 1] = q + 1;
        }
    }
    // Same one-place shift back as in COOTOCSR, with start in place of 1.
    for (int i = nc; i >= 1; --i) iao[i] = iao[i - 1];
    iao[0] = *start;
}

void CSRTRANSPOSE(int* n, int* job, int* start, double* a, int* ja, int* ia, double* ao, int* jao, int* iao)
{
    CSRTRANSPOSERECT(n, n, job, start, a, ja, ia, ao, jao, iao);
}

void CSRDIAGPOS(int* n, int* ja, int* ia, int* pos)
{
    for (int i = 1; i <= *n; ++i) {
        pos[i - 1] = 0;
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            // Every entry is scanned, so a duplicated diagonal leaves its last position.
            if (ja[k - 1] == i) pos[i - 1] = k;
        }
    }
}

void CSRSHIFTDIAG(int* nrow, double* a, int* ja, int* ia, double* s, int* iw)
{
    const int n = *nrow;
    CSRDIAGPOS(nrow, ja, ia, iw);
    int missing = 0;
    for (int i = 1; i <= n; ++i) {
        if (iw[i - 1] != 0) {
            a[iw[i - 1] - 1] += *s;
        } else {
            ++missing;
        }
    }
    if (missing == 0) return;
    // The arrays must have room for missing more entries. Rows are moved from the end backward;
    // each row moves by the number of diagonals inserted in rows 1..i, so a write never reaches an
    // entry not yet read.
    int q = ia[n] + missing;
    for (int i = n; i >= 1; --i) {
        const int first = ia[i - 1];
        const int last = ia[i] - 1;
        ia[i] = q;
        bool lacking = iw[i - 1] == 0;
        for (int k = last; k >= first; --k) {
            const int col = ja[k - 1];
            // Scanning backward, the new diagonal goes just after the entry found, so a row sorted
            // by column stays sorted.
            if (lacking && col < i) {
                --q;
                a[q - 1] = *s;
                ja[q - 1] = i;
                iw[i - 1] = q;
                lacking = false;
            }
            const double value = a[k - 1];
            --q;
            a[q - 1] = value;
            ja[q - 1] = col;
        }
        // A row with no column below i, or an empty row, gets its diagonal in front.
        if (lacking) {
            --q;
            a[q - 1] = *s;
            ja[q - 1] = i;
            iw[i - 1] = q;
        }
    }
    // Every missing diagonal has been inserted by now, so q is back at the original ia(1).
    ia[0] = q;
}

void CSRBANDWIDTH(int* n, double* /*a*/, int* ja, int* ia, int* ml, int* mu)
{
    *ml = -*n;
    *mu = -*n;
    for (int i = 1; i <= *n; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            const int d = i - ja[k - 1];
            *ml = std::max(*ml, d);
            *mu = std::max(*mu, -d);
        }
    }
}

void CSRTOBANDED(int* n, double* a, int* ja, int* ia, int* job, double* band, int* ldb, int* low, int* ml, int* mu,
                 int* ierr)
{
    *ierr = 0;
    if (*job == 1) CSRBANDWIDTH(n, a, ja, ia, ml, mu);
    // Entry (i, j) goes to band row i - j + low - ml, so the lowest subdiagonal is row low and the
    // diagonal is row low - ml. Example: ml 1, mu 2, low 0 gives m = low = 4, the diagonal in row
    // 3 and (1, 3) in row 1.
    const int m = *ml + *mu + 1;
    if (*low == 0) {
        *low = m;
    } else if (m > *low) {
        *ierr = -2;
    }
    // This test runs after the -2 test, so a low outside 0..ldb reports -1 even when the band is
    // also too wide.
    if (*low > *ldb || *low < 0) *ierr = -1;
    if (*ierr < 0) return;
    const long ld = *ldb;
    // Only the m rows that receive entries are zeroed; other rows of band keep their contents.
    for (int i = *low; i >= *low - m + 1; --i) {
        for (int j = 1; j <= *n; ++j) band[(i - 1) + (j - 1) * ld] = 0.0;
    }
    for (int i = 1; i <= *n; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            const int j = ja[k - 1];
            band[(i - j + *low - *ml - 1) + (j - 1) * ld] = a[k - 1];
        }
    }
}

void CSRDIAGINFO(int* n, int* ja, int* ia, int* counts, int* nonzero)
{
    const int nn = *n;
    for (int k = 1; k <= 2 * nn - 1; ++k) counts[k - 1] = 0;
    for (int i = 1; i <= nn; ++i) {
        // Offset j - i runs from 1 - n to n - 1, stored at n + j - i. Example: n = 3 and entry (3,
        // 1) go to counts(1), offset -2.
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) counts[nn + ja[k - 1] - i - 1] += 1;
    }
    *nonzero = 0;
    for (int k = 1; k <= 2 * nn - 1; ++k) {
        if (counts[k - 1] != 0) ++*nonzero;
    }
}

void CSRTODIAGONALS(int* n, int* nd, int* job, double* a, int* ja, int* ia, int* ldg, double* diag, int* offsets,
                    double* ao, int* jao, int* iao, int* work)
{
    const int nn = *n;
    // Example: job 11 selects diagonals and writes the rest, and job 1 uses the given offsets and
    // writes the rest.
    const int t = *job / 10;
    const int u = *job - 10 * t;
    if (t != 0) {
        int nonzero = 0;
        CSRDIAGINFO(n, ja, ia, work, &nonzero);
        int recorded = 0;
        do {
            int best = 0;
            int bestCount = 0;
            for (int k = 1; k <= 2 * nn - 1; ++k) {
                // The strict comparison picks the lowest offset among equal counts. A picked count
                // is negated, so it is not picked again and the loop ends once no positive count
                // is left.
                if (work[k - 1] > bestCount) {
                    bestCount = work[k - 1];
                    best = k;
                }
            }
            if (best == 0) break;
            ++recorded;
            offsets[recorded - 1] = best - nn;
            work[best - 1] = -work[best - 1];
        } while (recorded < *nd);
        *nd = recorded;
    }
    const long ld = *ldg;
    for (int l = 1; l <= *nd; ++l) {
        for (int i = 1; i <= nn; ++i) diag[(i - 1) + (l - 1) * ld] = 0.0;
    }
    int next = 1;
    for (int i = 1; i <= nn; ++i) {
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            const int j = ja[k - 1];
            const double value = a[k - 1];
            bool placed = false;
            for (int l = 1; l <= *nd; ++l) {
                // With a repeated offset only the first matching column receives the entry.
                if (offsets[l - 1] == j - i) {
                    diag[(i - 1) + (l - 1) * ld] = value;
                    placed = true;
                    break;
                }
            }
            if (!placed && u != 0) {
                ao[next - 1] = value;
                jao[next - 1] = j;
                ++next;
            }
        }
        // work(i + 1) records the start of row i + 1 of the remainder. work(1) is not used, and
        // the counts from CSRDIAGINFO are overwritten here.
        if (u != 0) work[i] = next;
    }
    if (u != 0) {
        iao[0] = 1;
        for (int i = 2; i <= nn + 1; ++i) iao[i - 1] = work[i - 1];
    }
}

}  // extern "C"
