// Polynomial response surfaces addressed by integer handles.
//
// A surface models one or more responses in n input factors. Order codes 0 to 2 (first order,
// first order with mixing, second order) use the quadratic form y = z' C z with
// z = (1, x1, ..., xn) and C of (n+1) x (n+1) coefficients (row i, column j). An order k above
// 2 uses the monomial form y = sum_j c_j m_j(x) over the C(n+k, k) monomials of total degree at
// most k, enumerated as the non-decreasing sequences (s1 <= ... <= sk) over {0, ..., n} in
// lexicographic order (sequence j stands for the product of x_s over its elements s > 0).
// Routines take every argument by address and return 1 on success, 0 after a message.
#pragma once

extern "C" {

// Creates a surface; `matrices` holds, per response, its coefficient rows (n+1 rows of n+1
// doubles for order codes up to 2; C(n+k, k) rows of one double above). Names may be NULL.
// Returns the handle, or -1 after a message when the surface is too large to be held.
int CreateRsmSpace(const int* order, const int* n, const int* responses, double*** matrices, char* const* inputNames,
                   char* const* responseNames);
// Each: 1 on success, 0 after a message.
int rsmeval(const int* handle, const int* response, const double* x, double* values);
int rsmevald(const int* handle, const int* response, const int* axis, const double* x, double* values);
int rsmevald2(const int* handle, const int* response, const int* axes, const double* x, double* values);
int rsmevalalld(const int* handle, const int* response, const double* x, double* values);
int rsmevalalld2(const int* handle, const int* response, const double* x, double* values);
int rsmfree(const int* handle);

// C(k+n, n) - 1: the number of monomials of degree 1 to n in k variables; 0 for order 0; -1
// when the count does not fit an int. The order must not be negative.
int RsmTermCount(int k, int n);

// At-end clean-up of the handle table.
void FreeRsmTable(int status, int unused);

}  // extern "C"

namespace zyr::numerics {
// Surfaces whose coefficients, monomial buffer or exponent patterns would exceed this many
// entries are refused: their sizes would overflow int or exhaust memory in the allocation.
constexpr long long kRsmMaxEntries = 1LL << 24;
}  // namespace zyr::numerics
