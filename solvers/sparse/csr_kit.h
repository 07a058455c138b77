// Compressed-sparse-row kit: conversions between coordinate, compressed-sparse-row, dense,
// banded and diagonal storage, transposition, sums, diagonal scalings, the matrix-vector
// product and structure queries.
//
// A matrix with nrow rows is (a, ja, ia): values, column numbers and nrow+1 row pointers; row i
// occupies positions ia(i) to ia(i+1)-1. Every argument is passed by reference, every position
// and stored index counts from 1, nothing allocates and nothing prints; failures come back in
// ierr (0 on success).
#pragma once

extern "C" {

// Coordinate triples (a, ir, jc) to compressed rows (ao, jao, iao), stable within a row.
void COOTOCSR(int* nrow, int* nnz, double* a, int* ir, int* jc, double* ao, int* jao, int* iao);
void CSRCOPY(int* n, double* a, int* ja, int* ia, double* b, int* jb, int* ib);
// B = diag(d) A; job 0 writes the values only (b may be a), otherwise copies the pattern too.
void CSRSCALEROWS(int* nrow, int* job, double* a, int* ja, int* ia, double* d, double* b, int* jb, int* ib);
// B = A diag(d); job as in CSRSCALEROWS.
void CSRSCALECOLS(int* nrow, int* job, double* a, int* ja, int* ia, double* d, double* b, int* jb, int* ib);

// C = A + B for rows in any order (iw: ncol markers); ierr = the row that would exceed capacity.
void CSRADD(int* nrow, int* ncol, int* job, double* a, int* ja, int* ia, double* b, int* jb, int* ib, double* c,
            int* jc, int* ic, int* capacity, int* iw, int* ierr);
// C = A + B by merging rows sorted by column; ierr = row i once the next position passes capacity.
void CSRADDSORTED(int* nrow, int* ncol, int* job, double* a, int* ja, int* ia, double* b, int* jb, int* ib, double* c,
                  int* jc, int* ic, int* capacity, int* ierr);
// C = A + s B by the same merge.
void CSRADDSCALED(int* nrow, int* ncol, double* a, int* ja, int* ia, double* s, double* b, int* jb, int* ib, double* c,
                  int* jc, int* ic, int* capacity, int* ierr);
// y = A x.
void CSRMATVEC(int* n, double* x, double* y, double* a, int* ja, int* ia);
// Dense column-major copy (leading dimension ldd); ierr = the first row with a column > ncol.
void CSRTODENSE(int* nrow, int* ncol, double* a, int* ja, int* ia, double* dense, int* ldd, int* ierr);
// In-place coordinate to compressed rows (ja columns, ia row numbers on entry); job 1 moves values.
void COOTOCSRINPLACE(int* n, int* nnz, int* job, double* a, int* ja, int* ia, int* iwk);
// Compressed rows to coordinates; ierr = 1 when nnz exceeds capacity.
void CSRTOCOO(int* nrow, int* job, int* capacity, double* a, int* ja, int* ia, int* nnz, double* ao, int* ir, int* jc,
              int* ierr);
// Transpose of an n-row matrix with columns in 1..ncol, output rows starting at position start.
void CSRTRANSPOSERECT(int* n, int* ncol, int* job, int* start, double* a, int* ja, int* ia, double* ao, int* jao,
                      int* iao);
void CSRTRANSPOSE(int* n, int* job, int* start, double* a, int* ja, int* ia, double* ao, int* jao, int* iao);
// pos(i) = the (last) position of the diagonal entry of row i, 0 when there is none.
void CSRDIAGPOS(int* n, int* ja, int* ia, int* pos);
// A := A + s I in place, inserting missing diagonal entries (iw: nrow integers).
void CSRSHIFTDIAG(int* nrow, double* a, int* ja, int* ia, double* s, int* iw);
// ml = largest row - column, mu = largest column - row, both starting from -n.
void CSRBANDWIDTH(int* n, double* a, int* ja, int* ia, int* ml, int* mu);
// Banded form; ierr -2 when ml + mu + 1 > low, -1 when low lies outside 0..ldb.
void CSRTOBANDED(int* n, double* a, int* ja, int* ia, int* job, double* band, int* ldb, int* low, int* ml, int* mu,
                 int* ierr);
// counts(k) = stored entries with offset k - n (2n-1 counts); nonzero = how many counts are not 0.
void CSRDIAGINFO(int* n, int* ja, int* ia, int* counts, int* nonzero);
// Diagonal form (tens digit of job: select the heaviest diagonals; units digit: write the rest
// to (ao, jao, iao)); work: max(2n-1, n+1) integers.
void CSRTODIAGONALS(int* n, int* nd, int* job, double* a, int* ja, int* ia, int* ldg, double* diag, int* offsets,
                    double* ao, int* jao, int* iao, int* work);

}  // extern "C"
