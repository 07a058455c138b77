// Polynomial response surfaces.
#include "numerics/tables/response_surface.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/messages.h"

namespace {

// One surface per slot. For order codes up to 2, rows = rowLength = n + 1, holding the square C of
// z' C z. Above 2, rows is C(n+k, k) with one coefficient per row, and the buffer holds rows
// entries.
struct RsmData {
    int order = 0;
    int n = 0;
    int responses = 0;
    std::vector<std::string> inputNames;            // empty when none were given
    std::vector<std::string> responseNames;         // empty when none were given
    std::vector<std::vector<double>> coefficients;  // per response, rows * rowLength; empty: free slot
    std::vector<double> buffer;                     // z, or the monomial values
    std::vector<std::vector<int>> exponents;        // order > 2: per variable, one entry per term
    std::vector<int> sequence;                      // walking work, one entry per order
    int rows = 0;
    int rowLength = 0;
    int handle = -1;
    bool inUse = false;
};

// Handles are indices into this table. A freed slot keeps its place with inUse false and is reused
// by the next creation, so other handles never move.
std::vector<RsmData> g_table;

// C(n + k, k) computed exactly step by step over the smaller of n and k; -1 when it exceeds
// `limit`.
long long TermCount(long long n, long long k, long long limit)
{
    // The loop runs over the smaller argument by the symmetry C(n+k, k) = C(n+k, n), multiplying
    // before dividing so that each division is exact. For n = 2, k = 3, i = 1 gives 4 and i = 2
    // gives 4 * 5 / 2 = 10 = C(5, 2).
    const long long small = n < k ? n : k;
    const long long big = n < k ? k : n;
    __int128 c = 1;
    for (long long i = 1; i <= small; ++i) {
        c = c * (big + i) / i;  // exact: c is C(big + i, i)
        if (c > limit) return -1;
    }
    return c > limit ? -1 : static_cast<long long>(c);
}

// Advances a non-decreasing sequence over {0, ..., n} to its lexicographic successor; false
// after the last one.
bool NextSequence(std::vector<int>& s, int length, int n)
{
    // The rightmost element below n is raised by one, and every element after it is set to the
    // same value so that the sequence stays non-decreasing. With n = 2 and length 2 the sequences
    // run 00, 01, 02, 11, 12, 22; from 02, i stops at 0 and the result is 11.
    int i = length - 1;
    while (i >= 0 && s[static_cast<size_t>(i)] == n) --i;
    if (i < 0) return false;
    const int v = s[static_cast<size_t>(i)] + 1;
    for (int j = i; j < length; ++j) s[static_cast<size_t>(j)] = v;
    return true;
}

// The monomials of order `length` at x, in enumeration order, into the record's buffer.
void FillMonomials(RsmData& r, int length, const double* x)
{
    size_t j = 0;
    // Order 0 has only the constant term 1.
    if (length <= 0) {
        r.buffer[0] = 1.0;
        return;
    }
    for (int i = 0; i < length; ++i) r.sequence[static_cast<size_t>(i)] = 0;
    // A 0 in a sequence multiplies by nothing, which is how lower degrees are included. With n = 2
    // and length 2 the buffer gets 1, x1, x2, x1², x1x2, x2².
    do {
        double m = 1.0;
        for (int i = 0; i < length; ++i) {
            const int s = r.sequence[static_cast<size_t>(i)];
            if (s > 0) m *= x[s - 1];
        }
        r.buffer[j++] = m;
    } while (NextSequence(r.sequence, length, r.n));
}

// z = (1, x1, ..., xn) feeds the quadratic form of order codes 0 to 2.
void FillZ(RsmData& r, const double* x)
{
    r.buffer[0] = 1.0;
    for (int i = 0; i < r.n; ++i) r.buffer[static_cast<size_t>(i) + 1] = x[i];
}

// Returns null after a message for a handle out of range or a freed slot; every evaluator then
// returns 0.
RsmData* CheckHandle(const int* handle, const char* routine)
{
    const int h = *handle;
    if (h < 0 || h >= static_cast<int>(g_table.size())) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        return nullptr;
    }
    RsmData& r = g_table[static_cast<size_t>(h)];
    if (!r.inUse) {
        // A freed slot has no coefficients to evaluate: refused rather than read through.
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "This response surface has been freed.\n");
        return nullptr;
    }
    return &r;
}

bool CheckResponse(const RsmData& r, const int* response, const char* routine)
{
    // -1 selects every response; any other value counts from 1.
    if (*response == -1 || (*response >= 1 && *response <= r.responses)) return true;
    FPrintMessage(stderr, "\n\nCall to %s with invalid response index %d\n", routine, *response);
    return false;
}

double Value(const RsmData& r, int response)
{
    const std::vector<double>& c = r.coefficients[static_cast<size_t>(response)];
    double y = 0.0;
    // The sum of z_i * sum_j C_ij z_j. C is not assumed symmetric, so both C_ij and C_ji count.
    if (r.order <= 2) {
        const size_t m = static_cast<size_t>(r.n) + 1;
        for (size_t i = 0; i < m; ++i) {
            double row = 0.0;
            for (size_t j = 0; j < m; ++j) row += c[i * m + j] * r.buffer[j];
            y += r.buffer[i] * row;
        }
    } else {
        // This needs the buffer to hold the monomials of the full order.
        for (size_t j = 0; j < static_cast<size_t>(r.rows); ++j) y += c[j] * r.buffer[j];
    }
    return y;
}

// dy/dx_a, a from 1; the buffer holds z (order <= 2) or the monomials of order k - 1.
double FirstDerivative(const RsmData& r, int response, int a)
{
    const std::vector<double>& c = r.coefficients[static_cast<size_t>(response)];
    double d = 0.0;
    if (r.order <= 2) {
        const size_t m = static_cast<size_t>(r.n) + 1;
        const size_t k = static_cast<size_t>(a);
        // The derivative of z' C z by x_a (index a of z) is sum_i (C_ia + C_ai) z_i. The term i =
        // 0 picks up the linear coefficients, since z_0 = 1.
        for (size_t i = 0; i < m; ++i) d += (c[i * m + k] + c[k * m + i]) * r.buffer[i];
    } else {
        // exponents[a-1][j] is the power of x_a in term j. p advances only over terms that contain
        // x_a, so the k-th such term is paired with the k-th monomial of order k - 1. For n = 1, k
        // = 2 the terms are 1, x1, x1² and the result is c1 + 2 c2 x1.
        const std::vector<int>& e = r.exponents[static_cast<size_t>(a - 1)];
        size_t p = 0;
        for (size_t j = 0; j < static_cast<size_t>(r.rows); ++j)
            if (e[j] > 0) d += c[j] * e[j] * r.buffer[p++];
    }
    return d;
}

// d2y/dx_a dx_b, a and b from 1; the buffer holds the monomials of order k - 2 (order > 2).
double SecondDerivative(const RsmData& r, int response, int a, int b)
{
    const std::vector<double>& c = r.coefficients[static_cast<size_t>(response)];
    // The second derivative of the quadratic form is constant, 2 C_aa when a equals b, so the
    // buffer is not read here.
    if (r.order <= 2) {
        const size_t m = static_cast<size_t>(r.n) + 1;
        return c[static_cast<size_t>(a) * m + static_cast<size_t>(b)] +
               c[static_cast<size_t>(b) * m + static_cast<size_t>(a)];
    }
    const std::vector<int>& ea = r.exponents[static_cast<size_t>(a - 1)];
    const std::vector<int>& eb = r.exponents[static_cast<size_t>(b - 1)];
    double d = 0.0;
    size_t p = 0;
    for (size_t j = 0; j < static_cast<size_t>(r.rows); ++j) {
        // A mixed derivative keeps the terms that hold both variables. A pure derivative needs a
        // power of at least 2 and takes e(e - 1): for x1³ that is 6 c x1, the buffer supplying x1.
        if (a != b) {
            if (ea[j] * eb[j] != 0) d += c[j] * ea[j] * eb[j] * r.buffer[p++];
        } else if (ea[j] > 1) {
            d += c[j] * ea[j] * (ea[j] - 1) * r.buffer[p++];
        }
    }
    return d;
}

// Applies `f(response index 0-based)` to the selected responses, writing consecutive outputs.
template <class F>
void ForResponses(const RsmData& r, int response, F f)
{
    // With -1 the outputs hold one result per response, in response order.
    if (response == -1) {
        for (int i = 0; i < r.responses; ++i) f(i);
    } else {
        f(response - 1);
    }
}

}  // namespace

extern "C" {

// Swapping with an empty vector releases the capacity as well; every handle is invalid afterwards.
void FreeRsmTable(int, int)
{
    std::vector<RsmData>().swap(g_table);
}

int RsmTermCount(int k, int n)
{
    // Any n of zero or below gives 0 before k is checked. The limit INT_MAX + 1 lets the count
    // minus one still fit an int. For k = 2, n = 2, C(4, 2) = 6 gives 5.
    if (n <= 0) return 0;
    if (k > 2147483646 || k < 0) return -1;
    long long c = TermCount(k, n, static_cast<long long>(INT_MAX) + 1);
    return c < 0 ? -1 : static_cast<int>(c - 1);
}

int CreateRsmSpace(const int* order, const int* n, const int* responses, double*** matrices, char* const* inputNames,
                   char* const* responseNames)
{
    using zyr::numerics::kRsmMaxEntries;
    const int k = *order, nf = *n, m = *responses;
    long long rows = 0, rowLength = 0;
    // For a negative argument rows stays 0, and the check below refuses the surface.
    if (nf >= 0 && m >= 0 && k >= 0) {
        if (k <= 2) {
            rows = rowLength = nf + 1LL;
        } else {
            rows = TermCount(nf, k, kRsmMaxEntries);
            rowLength = 1;
        }
    }
    // All products are taken in long long before being compared: coefficients per response, over
    // all responses, and the exponent table of order > 2. For n = 3, k = 4, rows = C(7, 4) = 35.
    if (nf < 0 || m < 0 || k < 0 || !matrices || rows < 0 || rows * rowLength > kRsmMaxEntries ||
        rows * rowLength * m > kRsmMaxEntries || (k > 2 && rows * nf > kRsmMaxEntries)) {
        FPrintMessage(stderr,
                      "\nCreateRsmSpace: a response surface of order %d with %d factor(s) and %d response(s) "
                      "cannot be held.\n",
                      k, nf, m);
        return -1;
    }
    RsmData r;
    try {
        r.order = k;
        r.n = nf;
        r.responses = m;
        r.rows = static_cast<int>(rows);
        r.rowLength = static_cast<int>(rowLength);
        // Without a list the names stay empty; a null entry becomes an empty string.
        if (inputNames)
            for (int i = 0; i < nf; ++i) r.inputNames.emplace_back(inputNames[i] ? inputNames[i] : "");
        if (responseNames)
            for (int i = 0; i < m; ++i) r.responseNames.emplace_back(responseNames[i] ? responseNames[i] : "");
        r.coefficients.resize(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            std::vector<double>& c = r.coefficients[static_cast<size_t>(i)];
            c.resize(static_cast<size_t>(rows * rowLength));
            // The caller's arrays are only read; each response's rows are copied row by row into
            // one flat vector.
            for (long long row = 0; row < rows; ++row)
                for (long long col = 0; col < rowLength; ++col)
                    c[static_cast<size_t>(row * rowLength + col)] = matrices[i][row][col];
        }
        r.buffer.assign(static_cast<size_t>(rows), 0.0);
        // The walk needs k entries; one is kept for order 0.
        r.sequence.assign(static_cast<size_t>(k > 0 ? k : 1), 0);
        if (k > 2) {
            // The exponents are built by the same enumeration as FillMonomials, so column j
            // describes the monomial that term j multiplies.
            r.exponents.assign(static_cast<size_t>(nf), std::vector<int>(static_cast<size_t>(rows), 0));
            size_t j = 0;
            do {
                for (int i = 0; i < k; ++i) {
                    const int s = r.sequence[static_cast<size_t>(i)];
                    if (s > 0) ++r.exponents[static_cast<size_t>(s - 1)][j];
                }
                ++j;
            } while (NextSequence(r.sequence, k, nf));
        }
        r.inUse = true;
        // Every system that makes a surface holds the table's release: freed with the first
        // system's end, the table would lose the surfaces of another instance still running.
        static SharedAtEnd release{FreeRsmTable, 0};
        InstallSharedAtEnd(&release);
        // The first freed slot is reused before the table grows.
        for (size_t h = 0; h < g_table.size(); ++h) {
            if (!g_table[h].inUse) {
                r.handle = static_cast<int>(h);
                g_table[h] = std::move(r);
                return static_cast<int>(h);
            }
        }
        r.handle = static_cast<int>(g_table.size());
        g_table.push_back(std::move(r));
        return static_cast<int>(g_table.size()) - 1;
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateRsmSpace");
    }
}

int rsmeval(const int* handle, const int* response, const double* x, double* values)
{
    // The record's buffer is scratch shared by every evaluator; each call refills it before
    // reading it.
    RsmData* r = CheckHandle(handle, "rsmeval");
    if (!r || !CheckResponse(*r, response, "rsmeval")) return 0;
    if (r->order <= 2)
        FillZ(*r, x);
    else
        FillMonomials(*r, r->order, x);
    size_t out = 0;
    ForResponses(*r, *response, [&](int i) { values[out++] = Value(*r, i); });
    return 1;
}

int rsmevald(const int* handle, const int* response, const int* axis, const double* x, double* values)
{
    RsmData* r = CheckHandle(handle, "rsmevald");
    if (!r || !CheckResponse(*r, response, "rsmevald")) return 0;
    if (*axis < 1 || *axis > r->n) {
        FPrintMessage(stderr, "\n\nCall to rsmevald with invalid axis direction %d\n", *axis);
        return 0;
    }
    // A first derivative reads z for order codes up to 2, or the monomials one order lower above
    // 2.
    if (r->order <= 2)
        FillZ(*r, x);
    else
        FillMonomials(*r, r->order - 1, x);
    size_t out = 0;
    ForResponses(*r, *response, [&](int i) { values[out++] = FirstDerivative(*r, i, *axis); });
    return 1;
}

int rsmevald2(const int* handle, const int* response, const int* axes, const double* x, double* values)
{
    RsmData* r = CheckHandle(handle, "rsmevald2");
    if (!r || !CheckResponse(*r, response, "rsmevald2")) return 0;
    if (axes[0] < 1 || axes[0] > r->n) {
        FPrintMessage(stderr, "\n\nCall to rsmevald2 with invalid first axis direction %d\n", axes[0]);
        return 0;
    }
    if (axes[1] < 1 || axes[1] > r->n) {
        FPrintMessage(stderr, "\n\nCall to rsmevald2 with invalid second axis direction %d\n", axes[1]);
        return 0;
    }
    // Order codes up to 2 need no buffer.
    if (r->order > 2) FillMonomials(*r, r->order - 2, x);
    size_t out = 0;
    ForResponses(*r, *response, [&](int i) { values[out++] = SecondDerivative(*r, i, axes[0], axes[1]); });
    return 1;
}

int rsmevalalld(const int* handle, const int* response, const double* x, double* values)
{
    RsmData* r = CheckHandle(handle, "rsmevalalld");
    if (!r || !CheckResponse(*r, response, "rsmevalalld")) return 0;
    if (r->order <= 2)
        FillZ(*r, x);
    else
        FillMonomials(*r, r->order - 1, x);
    size_t out = 0;
    ForResponses(*r, *response, [&](int i) {
        for (int a = 1; a <= r->n; ++a) values[out++] = FirstDerivative(*r, i, a);
    });
    return 1;
}

int rsmevalalld2(const int* handle, const int* response, const double* x, double* values)
{
    RsmData* r = CheckHandle(handle, "rsmevalalld2");
    if (!r || !CheckResponse(*r, response, "rsmevalalld2")) return 0;
    if (r->order > 2) FillMonomials(*r, r->order - 2, x);
    size_t out = 0;
    // Only the upper triangle a <= b is written, n(n + 1) / 2 values per response: for n = 2 these
    // are (1,1), (1,2), (2,2).
    ForResponses(*r, *response, [&](int i) {
        for (int a = 1; a <= r->n; ++a)
            for (int b = a; b <= r->n; ++b) values[out++] = SecondDerivative(*r, i, a, b);
    });
    return 1;
}

int rsmfree(const int* handle)
{
    // Any handle of the table is valid here: freeing a slot that is free already changes nothing.
    const int h = *handle;
    if (h < 0 || h >= static_cast<int>(g_table.size())) {
        FPrintMessage(stderr, "\n\nCall to rsmfree with invalid index %d\n", h);
        return 0;
    }
    RsmData& r = g_table[static_cast<size_t>(h)];
    const int own = r.handle;
    // Resetting the slot releases its vectors and clears inUse, but the slot keeps its own handle.
    r = RsmData();
    r.handle = own;
    return 1;
}

}  // extern "C"
