/*
 * Checks the CSR conversion and arithmetic routines against reference arrays fetched by name
 * through RefReals and RefInts, and against small cases worked by hand. Every routine is called
 * with its arguments through pointers and uses 1-based row pointers and column indices, so the
 * pointer array of an n-row matrix ends at the entry count plus one. Results are compared either
 * through DenseFromCsr, which expands CSR to a row-major dense array, or element by element where
 * the order of entries within a row is the rule being checked.
 */
#include "solvers/sparse/csr_kit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/solvers/support/csr.h"
#include "tests/solvers/support/sparse_reference.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using zyr::test::Csr;
using zyr::test::DenseFromCsr;
using zyr::test::RefInts;
using zyr::test::RefReals;

// An ASSERT inside a void helper only returns from this helper, so a size mismatch skips the
// element loop while the calling test goes on with its later checks.
void ExpectDenseNear(const std::vector<double>& got, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-14) << what << " at " << k;
}

// Builds the order-n matrix from the three reference arrays named prefix_val, prefix_ind and
// prefix_ptr, in the field order values, column indices, row pointers.
Csr RefCsr(const std::string& prefix, int n)
{
    return Csr{n, RefReals(prefix + "_val"), RefInts(prefix + "_ind"), RefInts(prefix + "_ptr")};
}

TEST(CsrKit, ConversionsTransposeSumsAndProductMatchScipy)
{
    // Coordinates (duplicates kept as separate entries) against scipy, which sums them.
    std::vector<double> vals = RefReals("coo_vals");
    std::vector<int> rows = RefInts("coo_rows"), cols = RefInts("coo_cols");
    int n = 6, nnz = static_cast<int>(vals.size());
    std::vector<double> ao(nnz);
    std::vector<int> jao(nnz), iao(n + 1);
    COOTOCSR(&n, &nnz, vals.data(), rows.data(), cols.data(), ao.data(), jao.data(), iao.data());
    // Duplicates are kept as separate entries and the pointers are 1-based, so the last pointer is
    // one past the triple count: five triples give iao[n] = 6.
    EXPECT_EQ(iao[n] - 1, nnz);
    ExpectDenseNear(DenseFromCsr(n, n, ao.data(), jao.data(), iao.data()), RefReals("coo_dense"), "COOTOCSR");

    // The in-place conversion of the same triples, values moved.
    std::vector<double> a2 = vals;
    std::vector<int> ja2 = cols, ia2 = rows, iwk(n + 1);
    int job = 1;
    // The row and column arrays are overwritten in place: afterwards the first n + 1 entries of
    // ia2 are read as row pointers and ja2 as column indices, with iwk sized n + 1.
    COOTOCSRINPLACE(&n, &nnz, &job, a2.data(), ja2.data(), ia2.data(), iwk.data());
    ExpectDenseNear(DenseFromCsr(n, n, a2.data(), ja2.data(), ia2.data()), RefReals("coo_dense"), "COOTOCSRINPLACE");

    // Transpose: sorted output rows; twice gives A with sorted rows.
    std::vector<double> at(nnz), att(nnz);
    std::vector<int> jat(nnz), iat(n + 1), jatt(nnz), iatt(n + 1);
    int one = 1;
    // The two ones are passed as job and as the first pointer value; the start-5 case below shows
    // that value becoming iao[0].
    CSRTRANSPOSE(&n, &one, &one, ao.data(), jao.data(), iao.data(), at.data(), jat.data(), iat.data());
    ExpectDenseNear(DenseFromCsr(n, n, at.data(), jat.data(), iat.data()), RefReals("coo_transpose_dense"),
                    "transpose");
    CSRTRANSPOSE(&n, &one, &one, at.data(), jat.data(), iat.data(), att.data(), jatt.data(), iatt.data());
    ExpectDenseNear(DenseFromCsr(n, n, att.data(), jatt.data(), iatt.data()), RefReals("coo_dense"), "transpose twice");
    for (int i = 1; i <= n; ++i) {
        // k walks 1-based positions from a row's first to its next-to-last entry, so jatt[k - 1]
        // and jatt[k] are the columns at positions k and k + 1: a row with pointers 3 and 6
        // compares position 3 with 4 and 4 with 5.
        for (int k = iatt[i - 1]; k + 1 < iatt[i]; ++k) EXPECT_LE(jatt[k - 1], jatt[k]) << "row " << i;
    }

    // Sums: marker add, sorted merge and scaled merge.
    Csr A = RefCsr("add_a", 7), B = RefCsr("add_b", 7);
    // cap is the room in c and jc, ierr starts at -1 so the checks see each routine set it to 0,
    // and iw is CSRADD's m-entry work array.
    int m = 7, cap = 40, ierr = -1;
    std::vector<double> c(cap);
    std::vector<int> jc(cap), ic(m + 1), iw(m);
    CSRADD(&m, &m, &one, A.a.data(), A.ja.data(), A.ia.data(), B.a.data(), B.ja.data(), B.ia.data(), c.data(),
           jc.data(), ic.data(), &cap, iw.data(), &ierr);
    EXPECT_EQ(ierr, 0);
    ExpectDenseNear(DenseFromCsr(m, m, c.data(), jc.data(), ic.data()), RefReals("add_sum_dense"), "CSRADD");
    CSRADDSORTED(&m, &m, &one, A.a.data(), A.ja.data(), A.ia.data(), B.a.data(), B.ja.data(), B.ia.data(), c.data(),
                 jc.data(), ic.data(), &cap, &ierr);
    EXPECT_EQ(ierr, 0);
    ExpectDenseNear(DenseFromCsr(m, m, c.data(), jc.data(), ic.data()), RefReals("add_sum_dense"), "CSRADDSORTED");
    // CSRADDSCALED forms A + s B; the INT_MAX case below shows s = -1 turning B's 10 and 20 into
    // -10 and -20.
    double s = -2.5;
    CSRADDSCALED(&m, &m, A.a.data(), A.ja.data(), A.ia.data(), &s, B.a.data(), B.ja.data(), B.ia.data(), c.data(),
                 jc.data(), ic.data(), &cap, &ierr);
    EXPECT_EQ(ierr, 0);
    ExpectDenseNear(DenseFromCsr(m, m, c.data(), jc.data(), ic.data()), RefReals("add_scaled_dense"), "CSRADDSCALED");

    std::vector<double> x = RefReals("matvec_x"), y(m);
    CSRMATVEC(&m, x.data(), y.data(), A.a.data(), A.ja.data(), A.ia.data());
    ExpectDenseNear(y, RefReals("matvec_y"), "CSRMATVEC");

    // Dense copy of A, and the coordinate round trip.
    std::vector<double> dense(m * m, 99.0);
    // dense was filled with 99 so any position the copy skipped would show; it is column-major
    // with leading dimension m, hence dense[i + j * m] against DenseFromCsr's row-major index i *
    // m + j.
    CSRTODENSE(&m, &m, A.a.data(), A.ja.data(), A.ia.data(), dense.data(), &m, &ierr);
    EXPECT_EQ(ierr, 0);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            EXPECT_EQ(dense[i + j * m], DenseFromCsr(m, m, A.a.data(), A.ja.data(), A.ia.data())[i * m + j]);
        }
    }
    // anz is A's stored-entry count, used both as CSRTOCOO's capacity and as the size of the
    // coordinate arrays.
    int anz = A.ia[m] - 1, coonz = 0, job3 = 3;
    std::vector<double> cv(anz);
    std::vector<int> cr(anz), cc(anz);
    CSRTOCOO(&m, &job3, &anz, A.a.data(), A.ja.data(), A.ia.data(), &coonz, cv.data(), cr.data(), cc.data(), &ierr);
    EXPECT_EQ(ierr, 0);
    std::vector<double> back(anz);
    std::vector<int> jback(anz), iback(m + 1);
    // COOTOCSR keeps input order within a row, so triples emitted row by row rebuild A's three
    // arrays exactly, not just the same matrix.
    COOTOCSR(&m, &coonz, cv.data(), cr.data(), cc.data(), back.data(), jback.data(), iback.data());
    EXPECT_EQ(back, A.a);
    EXPECT_EQ(jback, A.ja);
    EXPECT_EQ(iback, A.ia);
}

TEST(CsrKit, WorkedExamplesAndLimits)
{
    // COOTOCSR of (2,3), (1,2), (2,1), (3,3), (2,3): stable within rows, duplicates kept.
    {
        int n = 3, nnz = 5;
        std::vector<double> a = {1, 2, 3, 4, 5}, ao(5);
        std::vector<int> ir = {2, 1, 2, 3, 2}, jc = {3, 2, 1, 3, 3}, jao(5), iao(4);
        COOTOCSR(&n, &nnz, a.data(), ir.data(), jc.data(), ao.data(), jao.data(), iao.data());
        // Rows 1, 2 and 3 hold 1, 3 and 1 triples, giving pointers 1, 2, 5, 6; row 2 keeps input
        // order (2,3)=1, (2,1)=3, (2,3)=5, so jao is 2, 3, 1, 3, 3 and ao 2, 1, 3, 5, 4.
        EXPECT_THAT(iao, ElementsAre(1, 2, 5, 6));
        EXPECT_THAT(jao, ElementsAre(2, 3, 1, 3, 3));
        EXPECT_THAT(ao, ElementsAre(2, 1, 3, 5, 4));
    }
    // CSRADDSORTED of one-row matrices (1) and (2): capacity 2 stops after the last entry.
    {
        int n = 1, ncol = 2, job = 1, ierr = -1;
        std::vector<double> a = {1}, b = {2}, c(3, 0);
        std::vector<int> ja = {1}, ia = {1, 2}, jb = {2}, ib = {1, 2}, jc(3), ic = {0, -9};
        int cap = 2;
        CSRADDSORTED(&n, &ncol, &job, a.data(), ja.data(), ia.data(), b.data(), jb.data(), ib.data(), c.data(),
                     jc.data(), ic.data(), &cap, &ierr);
        // The sum has two entries and both are written with cap 2, yet ierr reports row 1 and
        // ic[1] keeps its -9; only cap 3 completes the row.
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(jc[0], 1);
        EXPECT_EQ(jc[1], 2);
        EXPECT_EQ(ic[1], -9);
        cap = 3;
        CSRADDSORTED(&n, &ncol, &job, a.data(), ja.data(), ia.data(), b.data(), jb.data(), ib.data(), c.data(),
                     jc.data(), ic.data(), &cap, &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(ic[1], 3);
    }
    // CSRADDSORTED and CSRADDSCALED with ncol = INT_MAX and an entry in the last column: the
    // exhausted row's sentinel ncol + 1 overflowed, took the place of the last column and read
    // past the row.
    {
        int n = 2, ncol = INT_MAX, job = 1, ierr = -1, cap = 10;
        std::vector<double> a = {1, 2}, b = {10, 20}, c(10, 0.0);
        std::vector<int> ja = {1, INT_MAX}, ia = {1, 2, 3}, jb = {INT_MAX, 5}, ib = {1, 2, 3}, jc(10, 0), ic(3);
        CSRADDSORTED(&n, &ncol, &job, a.data(), ja.data(), ia.data(), b.data(), jb.data(), ib.data(), c.data(),
                     jc.data(), ic.data(), &cap, &ierr);
        EXPECT_EQ(ierr, 0);
        // Row 1 merges A's column 1 with B's column INT_MAX and row 2 B's column 5 with A's column
        // INT_MAX, two entries each, so the pointers are 1, 3, 5 and the last column follows the
        // smaller one in both rows.
        EXPECT_THAT(ic, ElementsAre(1, 3, 5));
        EXPECT_THAT(std::vector<int>(jc.begin(), jc.begin() + 4), ElementsAre(1, INT_MAX, 5, INT_MAX));
        EXPECT_THAT(std::vector<double>(c.begin(), c.begin() + 4), ElementsAre(1, 10, 20, 2));
        double s = -1.0;
        CSRADDSCALED(&n, &ncol, a.data(), ja.data(), ia.data(), &s, b.data(), jb.data(), ib.data(), c.data(), jc.data(),
                     ic.data(), &cap, &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_THAT(std::vector<double>(c.begin(), c.begin() + 4), ElementsAre(1, -10, -20, 2));
    }
    // CSRADDSORTED with a row empty in both: an empty row of C.
    {
        int n = 3, ncol = 3, job = 1, ierr = -1, cap = 10;
        std::vector<double> a = {1, 2}, b = {3}, c(10);
        std::vector<int> ja = {1, 3}, ia = {1, 2, 2, 3}, jb = {3}, ib = {1, 2, 2, 2}, jc(10), ic(4);
        CSRADDSORTED(&n, &ncol, &job, a.data(), ja.data(), ia.data(), b.data(), jb.data(), ib.data(), c.data(),
                     jc.data(), ic.data(), &cap, &ierr);
        EXPECT_EQ(ierr, 0);
        // Row 1 merges columns 1 and 3, row 2 has nothing in either input and keeps ic[2] = ic[1]
        // = 3, and row 3 copies A's column 3.
        EXPECT_THAT(ic, ElementsAre(1, 3, 3, 4));
        EXPECT_THAT(std::vector<int>(jc.begin(), jc.begin() + 3), ElementsAre(1, 3, 3));
        EXPECT_EQ(c[0], 1);
        EXPECT_EQ(c[1], 3);
        EXPECT_EQ(c[2], 2);
    }
    // CSRADD of rows sharing columns: one entry per column in A's order; overflow row.
    {
        int n = 2, ncol = 3, job = 1, ierr = -1, cap = 10;
        std::vector<double> a = {1, 2, 5}, b = {10, 20, 30}, c(10);
        std::vector<int> ja = {3, 1, 2}, ia = {1, 3, 4}, jb = {1, 3, 1}, ib = {1, 3, 4}, jc(10), ic(3), iw(3);
        CSRADD(&n, &ncol, &job, a.data(), ja.data(), ia.data(), b.data(), jb.data(), ib.data(), c.data(), jc.data(),
               ic.data(), &cap, iw.data(), &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_THAT(ic, ElementsAre(1, 3, 5));
        EXPECT_THAT(std::vector<int>(jc.begin(), jc.begin() + 4), ElementsAre(3, 1, 2, 1));
        // Row 1 follows A's column order 3, 1 with B's values added (1 + 20 and 2 + 10); row 2
        // takes A's column 2 and then appends B's column 1.
        EXPECT_THAT(std::vector<double>(c.begin(), c.begin() + 4), ElementsAre(21, 12, 5, 30));
        cap = 3;
        CSRADD(&n, &ncol, &job, a.data(), ja.data(), ia.data(), b.data(), jb.data(), ib.data(), c.data(), jc.data(),
               ic.data(), &cap, iw.data(), &ierr);
        // With room for three entries, row 2 needs the fourth, and ierr reports that row.
        EXPECT_EQ(ierr, 2);
    }
    // Scaling in place with job 0 changes only the values.
    {
        int n = 2, job = 0;
        std::vector<double> a = {1, 2, 3}, d = {10, 100};
        std::vector<int> ja = {2, 1, 2}, ia = {1, 3, 4};
        CSRSCALECOLS(&n, &job, a.data(), ja.data(), ia.data(), d.data(), a.data(), ja.data(), ia.data());
        // Output arrays are the inputs themselves; each value is multiplied by d of its column:
        // columns 2, 1, 2 give 1 x 100, 2 x 10, 3 x 100.
        EXPECT_THAT(a, ElementsAre(100, 20, 300));
        CSRSCALEROWS(&n, &job, a.data(), ja.data(), ia.data(), d.data(), a.data(), ja.data(), ia.data());
        // Row 1, the first two entries, is multiplied by 10 and row 2 by 100.
        EXPECT_THAT(a, ElementsAre(1000, 200, 30000));
        EXPECT_THAT(ja, ElementsAre(2, 1, 2));
        EXPECT_THAT(ia, ElementsAre(1, 3, 4));
    }
    // Transpose with start 5; CSRTOCOO capacity nnz - 1.
    {
        int n = 2, job = 1, start = 5, ierr = 0, nnz = 0, cap = 2;
        std::vector<double> a = {1, 2, 3}, ao(8);
        std::vector<int> ja = {2, 1, 2}, ia = {1, 2, 4}, jao(8), iao(3);
        CSRTRANSPOSE(&n, &job, &start, a.data(), ja.data(), ia.data(), ao.data(), jao.data(), iao.data());
        // A's column 1 holds one entry and column 2 two, so the transposed pointers run 5, 6, 8,
        // and position 5, ao[4], is A(2,1) = 2 stored in column 2.
        EXPECT_THAT(iao, ElementsAre(5, 6, 8));
        EXPECT_EQ(ao[4], 2);
        EXPECT_EQ(jao[4], 2);
        std::vector<double> co(3);
        std::vector<int> ir(3, -1), jc(3);
        CSRTOCOO(&n, &job, &cap, a.data(), ja.data(), ia.data(), &nnz, co.data(), ir.data(), jc.data(), &ierr);
        // Capacity 2 for three entries: ierr is 1, nnz still reports the 3 needed, and no row
        // index is written.
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(nnz, 3);
        EXPECT_THAT(ir, ElementsAre(-1, -1, -1));
    }
    // CSRSHIFTDIAG: row 3 holding columns 1 and 4 gets its diagonal in sorted position; CSRDIAGPOS.
    {
        int n = 4;
        double s = 7;
        std::vector<double> a = {1, 2, 3, 4, 5, 0, 0};
        std::vector<int> ja = {1, 2, 1, 4, 4, 0, 0}, ia = {1, 2, 3, 5, 6}, iw(4), pos(4);
        CSRDIAGPOS(&n, ja.data(), ia.data(), pos.data());
        // Row 3 holds columns 1 and 4 and no diagonal, so its position is 0; the other rows give
        // the 1-based position of their diagonal entry.
        EXPECT_THAT(pos, ElementsAre(1, 2, 0, 5));
        CSRSHIFTDIAG(&n, a.data(), ja.data(), ia.data(), &s, iw.data());
        // The seven-entry arrays leave room for the inserted diagonal: row 3 gains column 3 with
        // value 7 between columns 1 and 4, shifting row 4 one place, and the existing diagonals
        // become 1 + 7, 2 + 7 and 5 + 7.
        EXPECT_THAT(ia, ElementsAre(1, 2, 3, 6, 7));
        EXPECT_THAT(ja, ElementsAre(1, 2, 1, 3, 4, 4, 0));
        EXPECT_THAT(a, ElementsAre(8, 9, 3, 7, 4, 12, 0));
    }
    // Bandwidths, banded form and its errors.
    {
        int n = 3, ml = 0, mu = 0;
        std::vector<double> a = {1, 2, 3};
        std::vector<int> ja = {2, 3, 3}, ia = {1, 3, 4, 4};  // strictly upper
        CSRBANDWIDTH(&n, a.data(), ja.data(), ia.data(), &ml, &mu);
        // With no entry on or below the diagonal the largest i - j is 2 - 3 = -1, and the largest
        // j - i is 3 - 1 = 2.
        EXPECT_EQ(ml, -1);
        EXPECT_EQ(mu, 2);
        std::vector<double> b = {4, 1, 5, 2, 6, 3, 7};  // tridiagonal
        std::vector<int> jb = {1, 2, 1, 2, 3, 2, 3}, ib = {1, 3, 6, 8};
        int job = 1, low = 0, ldb = 4, ierr = 9;
        std::vector<double> band(ldb * n, -1);
        CSRTOBANDED(&n, b.data(), jb.data(), ib.data(), &job, band.data(), &ldb, &low, &ml, &mu, &ierr);
        EXPECT_EQ(ierr, 0);
        // low came in as 0 and comes back as 3, the band rows that ml = mu = 1 need; band row 4
        // keeps its -1 since ldb exceeds them.
        EXPECT_EQ(low, 3);
        // diagonal in row low - ml = 2, superdiagonal row 1, subdiagonal row 3
        EXPECT_THAT(band, ElementsAre(0, 4, 5, -1, 1, 2, 3, -1, 6, 7, 0, -1));
        low = 2;  // = ml + mu
        CSRTOBANDED(&n, b.data(), jb.data(), ib.data(), &job, band.data(), &ldb, &low, &ml, &mu, &ierr);
        // Two band rows cannot hold the ml + mu + 1 = 3 diagonals, which gives -2; a low of 5
        // beyond ldb 4 gives -1 below.
        EXPECT_EQ(ierr, -2);
        low = 5;
        CSRTOBANDED(&n, b.data(), jb.data(), ib.data(), &job, band.data(), &ldb, &low, &ml, &mu, &ierr);
        EXPECT_EQ(ierr, -1);
    }
    // Diagonal form: job 10 selects the heavier diagonals, the lower offset first on a tie.
    {
        int n = 3, nd = 2, job = 11, ldg = 3;
        std::vector<double> a = {1, 9, 2, 3, 8};
        std::vector<int> ja = {2, 3, 1, 3, 2}, ia = {1, 3, 5, 6}, offsets(2), work(5), jao(5), iao(4), counts(5);
        std::vector<double> diag(6, -1), ao(5);
        int nonzero = 0;
        CSRDIAGINFO(&n, ja.data(), ia.data(), counts.data(), &nonzero);
        // counts is indexed by offset j - i from -2 to 2: offsets -1 and +1 hold two entries each
        // and +2 one, so three diagonals are occupied.
        EXPECT_THAT(counts, ElementsAre(0, 2, 0, 2, 1));
        EXPECT_EQ(nonzero, 3);
        CSRTODIAGONALS(&n, &nd, &job, a.data(), ja.data(), ia.data(), &ldg, diag.data(), offsets.data(), ao.data(),
                       jao.data(), iao.data(), work.data());
        EXPECT_EQ(nd, 2);
        EXPECT_THAT(offsets, ElementsAre(-1, 1));
        // With nd 2 the tied offsets -1 and +1 are kept; diag is column-major with ldg 3, offset
        // -1 giving 0, A(2,1) = 2, A(3,2) = 8 and offset +1 giving A(1,2) = 1, A(2,3) = 3, 0.
        EXPECT_THAT(diag, ElementsAre(0, 2, 8, 1, 3, 0));
        // The leftover entry A(1,3) = 9 goes to the remainder CSR, whose pointers show it alone in
        // row 1.
        EXPECT_THAT(iao, ElementsAre(1, 2, 2, 2));
        EXPECT_EQ(ao[0], 9);
        EXPECT_EQ(jao[0], 3);
    }
    // Dense copy: a column beyond ncol stops at that row.
    {
        int nrow = 2, ncol = 2, ldd = 2, ierr = 0;
        std::vector<double> a = {1, 2, 3}, dense(4, 5);
        std::vector<int> ja = {1, 2, 3}, ia = {1, 2, 4};
        CSRTODENSE(&nrow, &ncol, a.data(), ja.data(), ia.data(), dense.data(), &ldd, &ierr);
        // Column 3 in row 2 exceeds ncol 2, so ierr names that row; entries before it are still
        // copied and the rest of dense is zeroed, as none of the initial 5s remain.
        EXPECT_EQ(ierr, 2);
        EXPECT_THAT(dense, ElementsAre(1, 0, 0, 2));
    }
}

}  // namespace
