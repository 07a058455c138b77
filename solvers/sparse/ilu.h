// Threshold incomplete LU factorisations of a matrix in compressed sparse rows, their solve,
// and the row norms with which the preconditioner normalises its rows.
//
// The factors share one pair of arrays (luval, luind) of lusize positions: luind(1..n+1) are
// row pointers (luind(1) = n+2); positions luind(i)..uptr(i)-1 hold the strictly lower entries
// of row i of L (unit diagonal not stored), uptr(i)..luind(i+1)-1 the strictly upper entries of
// U; luval(i) is the reciprocal of U's diagonal. Work: wv n reals, wi 2n integers. Every
// argument is passed by reference; positions count from 1; nothing allocates or prints.
//
// ierr of ILUT and ILUTP: 0 success; -1 a row lists a column twice or outside 1..n, or a row of
// L or U grew beyond n entries; -2 the L part of a row does not fit in lusize; -3 its U part
// does not fit; -4 the fill limit is negative; -5 a row is empty or all zero; -6 (ILUTP) the
// pivot block is below 1.
#pragma once

extern "C" {

// norms(i) = norm of row i: kind 0 largest magnitude, 1 sum of magnitudes, 2 Euclidean, any
// other the sum of squares.
void CSRROWNORMS(int* n, int* kind, double* a, int* ja, int* ia, double* norms);
// scale(i) = 1 / norm of row i and B = diag(scale) A (job as in CSRSCALEROWS; B may be A);
// ierr = the first row whose norm is 0 (then nothing is scaled), else 0.
void CSRNORMALIZEROWS(int* n, int* job, int* kind, double* a, int* ja, int* ia, double* scale, double* b, int* jb,
                      int* ib, int* ierr);
// Rearranges x(1..m) and idx(1..m) so that positions 1..ncut hold the ncut largest magnitudes.
void SPLITBYMAGNITUDE(double* x, int* idx, int* m, int* ncut);
// Dual-threshold incomplete LU with fill limit fill and drop tolerance droptol.
void ILUT(int* n, double* a, int* ja, int* ia, int* fill, double* droptol, double* luval, int* luind, int* uptr,
          int* lusize, double* wv, int* wi, int* ierr);
// ILUT with column pivoting: the factors approximate A with its columns renumbered (pivperm(k) is
// the input column now numbered k, pivperm(n+j) the new number of input column j); ja is
// renumbered in place.
void ILUTP(int* n, double* a, int* ja, int* ia, int* fill, double* droptol, double* pivtol, int* pivblock,
           double* luval, int* luind, int* uptr, int* lusize, double* wv, int* wi, int* pivperm, int* ierr);
// x = (LU)^-1 y; x may be y.
void ILUSOLVE(int* n, double* y, double* x, double* luval, int* luind, int* uptr);

}  // extern "C"
