// Level-set orderings of the graph of a sparse matrix and permutations of matrices and vectors.
//
// The graph of a square matrix (a, ja, ia) in compressed sparse rows: node i is row i and its
// neighbours are the column numbers of row i in storage order. A search takes a node only while
// mask(node) equals the mask value v. perm(i) is the new number of old node i. Every argument is
// passed by reference, every position counts from 1; nothing allocates or reports an error.
#pragma once

extern "C" {

// Level structure from the s nodes in order(1..s) and then from every further node whose mask
// is v (scan(1) = 0: natural order, otherwise the order scan(1..n)). order, lev(1..nlevels+1).
// Every level holds a node (s = 0 opens the first level with the first node in scan order), so
// nlevels <= n and lev needs at most n + 1 positions.
void LEVELSETS(int* n, int* ja, int* ia, int* s, int* scan, int* mask, int* v, int* order, int* lev, int* nlevels);
// Appends the masked neighbours of order(from+1..to); from := old to, to := new end.
void ADDLEVELSET(int* from, int* to, int* nlevels, int* order, int* ja, int* ia, int* mask, int* v);
void REVERSEORDER(int* n, int* list);
// B = P A Q: row i becomes row perm(i); columns follow perm (job <= 2) or colperm (job > 2);
// values move when job is odd. Not in place.
void CSRPERMUTE(int* nrow, double* a, int* ja, int* ia, double* ao, int* jao, int* iao, int* perm, int* colperm,
                int* job);
void CSRPERMROWS(int* nrow, double* a, int* ja, int* ia, double* ao, int* jao, int* iao, int* perm, int* job);
void CSRPERMCOLS(int* nrow, double* a, int* ja, int* ia, double* ao, int* jao, int* iao, int* perm, int* job);
// x(perm(j)) := x(j) in place; perm is restored before return. n < 1 does nothing.
void VECPERMUTE(int* n, double* x, int* perm);
void IVECPERMUTE(int* n, int* ix, int* perm);
int MASKEDDEGREE(int* ja, int* ia, int* node, int* mask, int* v);
// Pseudo-peripheral start node and the level structure from it.
void PERIPHERALNODE(int* n, int* ja, int* ia, int* start, int* mask, int* v, int* nlevels, int* order, int* lev);
// Cuts a level structure into about parts stripes of equal size.
void LEVELSTRIPES(int* nlevels, int* order, int* lev, int* parts, int* map, int* mapstart, int* count);
// Two-stage stripes: parts1 by level sets, then each into parts2 from a pseudo-peripheral node.
void TWOWAYSTRIPES(int* n, int* ja, int* ia, int* parts1, int* parts2, int* s, int* order, int* count, int* map,
                   int* mapstart, int* mask, int* lev, int* work);

}  // extern "C"
