// N-cubic spline coefficients: slopes along grid lines, mixed derivatives by de Boor's
// construction, and the constant Hermite matrices that turn corner data into cell polynomials.
#include "numerics/interpolation/ncubic_spline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "core/messages.h"

namespace {

// Largest N the construction handles; g_matrices has one entry per N up to it, and the per-axis
// scratch arrays below are sized from it.
constexpr int kMaxAxes = 5;
constexpr int kMaxBlock = 1024;  // 4^5

// 4^n as a shift: n = 3 gives 1 << 6 = 64, the coefficient count of a three-axis cell.
int Pow4(int n) { return 1 << (2 * n); }

// Cubic Hermite basis on [0, 1] in powers of t. Rows: value at 0, value at 1, slope at 0,
// slope at 1; columns t^0 .. t^3.
constexpr double kHermite[4][4] = {
    {1.0, 0.0, -3.0, 2.0},
    {0.0, 0.0, 3.0, -2.0},
    {0.0, 1.0, -2.0, 1.0},
    {0.0, 0.0, -1.0, 1.0},
};

// The axis subsets of the data vector in its block order: the empty set, the single axes, then
// pairs, triples, quadruples and the quintuple, each in lexicographic order.
std::vector<int> SubsetOrder(int n)
{
    // Each subset is stored as a bit mask with bit d set when axis d belongs to it; for n = 3 the
    // order is 0, 1, 2, 4, 3, 5, 6, 7, i.e. {}, {0}, {1}, {2}, {0,1}, {0,2}, {1,2}, {0,1,2}.
    std::vector<int> order;
    for (int size = 0; size <= n; ++size) {
        // lexicographic order of subsets of one size = increasing order of their sorted tuples
        std::vector<int> tuple(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) tuple[static_cast<size_t>(i)] = i;
        while (true) {
            int mask = 0;
            for (int v : tuple) mask |= 1 << v;
            order.push_back(mask);
            // Advance to the next tuple: find the rightmost entry that can still grow (entry i may
            // reach n - size + i), bump it and reset the entries after it to consecutive values;
            // when none can grow this size is done. The size-0 tuple yields the one empty mask and
            // stops at once.
            int i = size - 1;
            while (i >= 0 && tuple[static_cast<size_t>(i)] == n - size + i) --i;
            if (i < 0) break;
            ++tuple[static_cast<size_t>(i)];
            for (int j = i + 1; j < size; ++j) tuple[static_cast<size_t>(j)] = tuple[static_cast<size_t>(j - 1)] + 1;
        }
    }
    return order;
}

// Storage that the process-wide matrices point at: the entries of each line, line after line.
struct HermiteMatrixStore {
    SparseMatrix* matrix = nullptr;
    std::vector<double> values;
    std::vector<int32_t> rows;
    // Kept for the library's life; released with it (at the process's end, or when a block that
    // carries the library is unloaded). The columns point into the two vectors: only the
    // matrix's own arrays are freed.
    ~HermiteMatrixStore()
    {
        if (!matrix) return;
        std::fill_n(matrix->col_values, matrix->ncols, nullptr);
        std::fill_n(matrix->col_rows, matrix->ncols, nullptr);
        FreeSparseMatrix(matrix);
    }
};
// One store per dimension, indexed by N, so entry 0 is unused; an entry's matrix stays null until
// NCubicMatrix first asks for that N.
std::array<HermiteMatrixStore, kMaxAxes + 1> g_matrices;

// Builds M_N column by column: column `line` maps data-vector entry `line` to every coefficient k
// it feeds, with weight the product over the axes of that axis's Hermite entry.
SparseMatrix* BuildHermiteMatrix(int n)
{
    const int size = Pow4(n);
    const int corners = 1 << n;
    const std::vector<int> subsets = SubsetOrder(n);
    HermiteMatrixStore& store = g_matrices[static_cast<size_t>(n)];
    std::vector<int32_t> counts;
    try {
        counts.resize(static_cast<size_t>(size));
        // The Hermite rows have 3, 2, 3 and 2 nonzeros, 10 in all, so the N-fold products give
        // exactly 10^N nonzeros over all 4^N columns (N = 2: 100 of 256 entries); reserving that
        // avoids regrowth.
        store.values.reserve(static_cast<size_t>(std::pow(10.0, n)));
        store.rows.reserve(store.values.capacity());
        for (int line = 0; line < size; ++line) {
            // line = block * 2^N + corner: the block picks the axis subset (which axes carry a
            // derivative), the corner which end of each axis.
            const int subset = subsets[static_cast<size_t>(line / corners)];
            const int corner = line % corners;
            int e[kMaxAxes];
            for (int d = 0; d < n; ++d) e[d] = 2 * ((subset >> d) & 1) + ((corner >> d) & 1);
            int32_t count = 0;
            for (int k = 0; k < size; ++k) {
                double product = 1.0;
                // Coefficient k holds the power of t_d in its bits 2d and 2d+1; the product stops
                // at the first zero factor, and zero products are not stored.
                for (int d = 0; d < n && product != 0.0; ++d) product *= kHermite[e[d]][(k >> (2 * d)) & 3];
                if (product == 0.0) continue;
                store.values.push_back(product);
                store.rows.push_back(k);
                ++count;
            }
            counts[static_cast<size_t>(line)] = count;
        }
    } catch (const std::bad_alloc&) {
        store.values.clear();
        store.rows.clear();
        FatalAllocError("GetSparseMatrixPtr");
    }
    SparseMatrix* m = GetSparseMatrixPtr(size, size, 1);
    // The matrix reads the constant store; capacities stay 0 and the matrix is never released.
    size_t start = 0;
    // The column pointers are taken only once both vectors are complete; pointers taken during the
    // filling loop would dangle when push_back reallocates.
    for (int line = 0; line < size; ++line) {
        m->col_count[line] = counts[static_cast<size_t>(line)];
        m->col_values[line] = store.values.data() + start;
        m->col_rows[line] = store.rows.data() + start;
        start += static_cast<size_t>(counts[static_cast<size_t>(line)]);
    }
    // Caching the matrix here lets later NCubicMatrix calls for this N return it without
    // rebuilding.
    store.matrix = m;
    return m;
}

// Local secant slope of interval i of a strided line.
struct Line {
    // x is unstrided, one knot per index, while y is read at the table stride, so the same knots
    // serve every parallel line of the grid.
    const double* x;
    const double* y;
    int stride;
    double Y(int i) const { return y[static_cast<long>(i) * stride]; }
    double H(int i) const { return x[i + 1] - x[i]; }
    double M(int i) const { return (Y(i + 1) - Y(i)) / H(i); }
};

// Whether two slopes have the same strict sign. The slope methods below test signs and weigh
// slopes without multiplying two of them, so that they scale with the data: a product of two
// slopes overflows to inf (NaN after) for data near 1e200 and underflows to 0, which reads as a
// change of sign, near 1e-200.
bool SameSign(double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); }

// Akima's slope at a knot from the four secants around it: each central secant is weighted by how
// much the secants on the other side change. Example: secants 0, 1, 1, 1 give w1 = 1, w2 = 0 and
// slope 1, the value of the flat side.
double AkimaWeighted(double mm2, double mm1, double m0, double mp1)
{
    const double w1 = std::fabs(mm1 - mm2);
    const double w2 = std::fabs(mp1 - m0);
    const double den = w1 + w2;
    // Both outer differences zero (e.g. secants 0, 0, 1, 1): nothing to prefer, so the mean of the
    // two central secants, 0.5 here.
    if (den == 0.0) return 0.5 * (mm1 + m0);
    return (w1 / den) * m0 + (w2 / den) * mm1;
}

// 2ab / (a + b) for slopes of one sign, as a * (b / mean(a, b)): b over the mean lies in (0, 2).
double HarmonicMean(double a, double b) { return SameSign(a, b) ? a * (b / (0.5 * a + 0.5 * b)) : 0.0; }

// 3 (hp + hn) mp mn / ((2 hp + hn) mp + (hp + 2 hn) mn), the slopes taken relative to the larger
// of them so that neither their product nor the sum of the denominator leaves the doubles.
double PchipInterior(double hPrev, double hNext, double mPrev, double mNext)
{
    // Opposite signs or a zero secant mark a local extremum, where the slope is set flat.
    if (!SameSign(mPrev, mNext)) return 0.0;
    const double scale = std::fmax(std::fabs(mPrev), std::fabs(mNext));
    const double a = mPrev / scale, b = mNext / scale;
    // With equal widths this is the plain harmonic mean; e.g. h = 1, 1 and secants 1, 3: scale 3,
    // a = 1/3, b = 1, giving 3 * (2 / 4) = 1.5.
    return scale * (3.0 * (hPrev + hNext) * a * b / ((2.0 * hPrev + hNext) * a + (hPrev + 2.0 * hNext) * b));
}

// Three-point end formula that keeps the sign of the end interval's secant m0.
double PchipEnd(double h0, double h1, double m0, double m1)
{
    // t extrapolates the end slope from the two nearest secants; e.g. h0 = h1 = 1, m0 = 1: m1 = -1
    // gives t = 2, kept; m1 = -5 gives t = 4, cut to 3 m0 = 3; m1 = 3 gives t = 0, set to 0.
    const double t = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    if (!SameSign(t, m0)) return 0.0;
    if (!SameSign(m0, m1) && std::fabs(t) > 3.0 * std::fabs(m0)) return 3.0 * m0;
    return t;
}

// Working state of one build: the record, N, the total grid points, and 4 * maxPoints doubles of
// scratch split into four arrays W(0..3), each long enough for the tridiagonal solver on the
// longest grid line.
struct Construction {
    NCubicSplineData* sp;
    int n;
    long total;
    std::vector<double> work;
    int maxPoints;
    double* W(int k) { return work.data() + static_cast<size_t>(k) * static_cast<size_t>(maxPoints); }

    // Index of flat offset p along axis d; with n_0 = 4 and n_1 = 3 (strides 1, 4), p = 9 lies at
    // index 1 on axis 0 and 2 on axis 1.
    int Index(long p, int d) const { return static_cast<int>((p / sp->strides[d]) % sp->points[d]); }

    // Dispatches one line's slopes by the coefficient method; method 1 and any value outside 2..4
    // go to the spline solver, the only one of the four that reports failure.
    int LineSlopes(int axis, const double* y, double* s)
    {
        const int lower = sp->codes[2 * axis];
        const int upper = sp->codes[2 * axis + 1];
        const int np = sp->points[axis];
        const double* x = sp->axes[axis];
        const int st = sp->strides[axis];
        switch (sp->method) {
        case 2: NCubicSlopesAkima(x, y, st, s, np, lower, upper); return 0;
        case 3: NCubicSlopesHarmonic(x, y, st, s, np, lower, upper); return 0;
        case 4: NCubicSlopesPchip(x, y, st, s, np, lower, upper); return 0;
        default: return NCubicSlopesSpline(x, y, st, s, np, lower, upper, W(0), W(1), W(2), W(3));
        }
    }

    // Each grid point with index 0 along axis a starts one line along a; every such line gets its
    // slopes, written into firstDerivatives[a] at the same offsets as the values.
    int NCubicAxisSlopes(int a, const double* endSlopes)
    {
        const int np = sp->points[a];
        const int st = sp->strides[a];
        double* out = sp->firstDerivatives[a];
        for (long o = 0; o < total; ++o) {
            if (Index(o, a) != 0) continue;
            // Given end slopes (code 2) go into the output before the line is solved because the
            // slope routines take a code-2 end slope from that array and leave it there.
            if (sp->codes[2 * a] == 2) out[o] = endSlopes[2 * a];
            if (sp->codes[2 * a + 1] == 2) out[o + static_cast<long>(np - 1) * st] = endSlopes[2 * a + 1];
            if (LineSlopes(a, sp->values + o, out + o) != 0) return 1;
        }
        return 0;
    }

    // The table offsets of the 2^n corners of the cell with lower corner idx, in corner order
    // (corner c = sum b_d 2^d, b_d = 1 at the upper end along axis d).
    void NCubicCornerOffsets(const int* idx, int* offsets) const
    {
        std::array<int, kMaxAxes> corner{};
        for (int c = 0; c < (1 << n); ++c) {
            for (int d = 0; d < n; ++d) corner[static_cast<size_t>(d)] = idx[d] + ((c >> d) & 1);
            offsets[c] = ComputeLinearIndex(corner.data(), sp->points, n);
        }
    }

    // R = d2 g / (dx_a dx_b) from P = dg/dx_a and Q = dg/dx_b (de Boor).
    int NCubicCrossSlopes(const double* P, const double* Q, double* R, int a, int b)
    {
        // Cross slopes are built with the C² spline whatever the coefficient method: natural ends
        // along a unless a's lower code is periodic.
        const int e = sp->codes[2 * a] == 3 ? 3 : 1;
        const int na = sp->points[a], nb = sp->points[b];
        const int sa = sp->strides[a], sb = sp->strides[b];
        const double* xa = sp->axes[a];
        const double* xb = sp->axes[b];
        for (long o = 0; o < total; ++o) {
            if (Index(o, a) != 0 || Index(o, b) != 0) continue;
            // First the two boundary lines of axis b (indices 0 and nb - 1): splining Q = dg/dx_b
            // along a gives the mixed derivative there. Then every line along b splines P =
            // dg/dx_a with code 2 at both ends, which takes those boundary values as given end
            // slopes; swapping the steps would leave the ends unset.
            const long last = o + static_cast<long>(nb - 1) * sb;
            if (NCubicSlopesSpline(xa, Q + o, sa, R + o, na, e, e, W(0), W(1), W(2), W(3)) != 0) return 1;
            if (NCubicSlopesSpline(xa, Q + last, sa, R + last, na, e, e, W(0), W(1), W(2), W(3)) != 0) return 1;
            // The b-lines start at each a-index i of this face, offset o + i * sa.
            for (int i = 0; i < na; ++i) {
                const long line = o + static_cast<long>(i) * sa;
                if (NCubicSlopesSpline(xb, P + line, sb, R + line, nb, 2, 2, W(0), W(1), W(2), W(3)) != 0) return 1;
            }
        }
        return 0;
    }

    // For every grid point that is the lower corner of a cell, gathers the value and all
    // derivatives at the cell's 2^N corners into a 4^N data vector and multiplies it by M_N into
    // coefficients[p].
    void NCubicCellCoefficients(const SparseMatrix* m)
    {
        const int corners = 1 << n;
        std::array<double, kMaxBlock> data{};
        std::array<int, 1 << kMaxAxes> offsets{};
        std::array<int, kMaxAxes> idx{};
        std::array<double, kMaxAxes> h{};
        const int pairs = Binomial(n, 2), triples = Binomial(n, 3), quads = Binomial(n, 4);
        for (long p = 0; p < total; ++p) {
            bool cell = true;
            for (int d = 0; d < n && cell; ++d) {
                idx[static_cast<size_t>(d)] = Index(p, d);
                // A point is a lower corner only when its index is at most n_d - 2 on every axis;
                // the test stops at the first axis that fails.
                cell = idx[static_cast<size_t>(d)] <= sp->points[d] - 2;
            }
            if (!cell) continue;
            for (int d = 0; d < n; ++d) {
                const int i = idx[static_cast<size_t>(d)];
                h[static_cast<size_t>(d)] = sp->axes[d][i + 1] - sp->axes[d][i];
            }
            NCubicCornerOffsets(idx.data(), offsets.data());
            int block = 0;
            // put appends one block of 2^N scaled corner values. Blocks must follow SubsetOrder
            // (value, single axes, pairs, triples, ...); NCubicSpline fills the pair, triple and
            // quadruple tables in that lexicographic order.
            auto put = [&](const double* src, double scale) {
                for (int c = 0; c < corners; ++c)
                    data[static_cast<size_t>(block * corners + c)] = scale * src[offsets[static_cast<size_t>(c)]];
                ++block;
            };
            put(sp->values, 1.0);
            // Scaling by the widths turns x-derivatives into derivatives in the local t_d = (x_d -
            // x_i) / h_d: dg/dt_d = h_d dg/dx_d, and a mixed derivative takes the product of its
            // axes' widths.
            for (int d = 0; d < n; ++d) put(sp->firstDerivatives[d], h[static_cast<size_t>(d)]);
            for (int j = 0; j < pairs; ++j)
                put(sp->secondDerivatives[j],
                    h[static_cast<size_t>(sp->pairs[2 * j])] * h[static_cast<size_t>(sp->pairs[2 * j + 1])]);
            for (int j = 0; j < triples; ++j) {
                const int* t = sp->triples + 3 * j;
                put(sp->thirdDerivatives[j],
                    h[static_cast<size_t>(t[0])] * h[static_cast<size_t>(t[1])] * h[static_cast<size_t>(t[2])]);
            }
            for (int j = 0; j < quads; ++j) {
                const int* q = sp->quadruples + 4 * j;
                put(sp->fourthDerivatives[j], h[static_cast<size_t>(q[0])] * h[static_cast<size_t>(q[1])] *
                                                  h[static_cast<size_t>(q[2])] * h[static_cast<size_t>(q[3])]);
            }
            if (n == 5) put(sp->fifthDerivative, h[0] * h[1] * h[2] * h[3] * h[4]);
            // N = 2: four blocks (value, d/dx_0, d/dx_1, d2/dx_0 dx_1) of 4 corners, 16 entries,
            // mapped to the cell's 16 coefficients.
            SparseMatrixVectorProduct(m, data.data(), sp->coefficients[p]);
        }
    }
};

// Position of pair (i, k) in the pair table by linear search; -1 when absent.
int PairIndex(const int* pairs, int count, int i, int k)
{
    for (int j = 0; j < count; ++j)
        if (pairs[2 * j] == i && pairs[2 * j + 1] == k) return j;
    return -1;
}

// The same search over the triple table.
int TripleIndex(const int* triples, int count, int a, int b, int c)
{
    for (int j = 0; j < count; ++j)
        if (triples[3 * j] == a && triples[3 * j + 1] == b && triples[3 * j + 2] == c) return j;
    return -1;
}

}  // namespace

extern "C" {

// Solves for the slopes of the C² cubic through one line; each interior row is the continuity of
// the second derivative, written with reciprocal widths r = 1/h, and the end rows come from the
// boundary codes. Returns 1 on fewer than 2 points or a zero pivot.
int NCubicSlopesSpline(const double* x, const double* y, int stride, double* s, int n, int lower, int upper, double* w1,
                       double* w2, double* w3, double* w4)
{
    const Line line{x, y, stride};
    // S addresses slope i at the table stride, so a code-2 end slope already stored there is read
    // as the given value.
    auto S = [&](int i) -> double& { return s[static_cast<long>(i) * stride]; };
    if (n < 2) return 1;
    // Two points, one interval, no interior row. Example m0 = 1 and given S(0) = 0: upper code 4
    // gives S(1) = 2; other codes but 2 give the zero-second-derivative value 1.5; code 2 keeps
    // the stored S(1).
    if (n == 2) {
        const double m0 = line.M(0);
        // Without a given lower slope the line is a straight segment, both slopes the secant.
        if (lower != 2) {
            S(0) = m0;
            S(1) = m0;
            return 0;
        }
        if (upper == 4)
            S(1) = 2.0 * m0 - S(0);
        else if (upper != 2)
            S(1) = 0.5 * (3.0 * m0 - S(0));
        return 0;
    }
    if (lower == 3) {
        // Periodic: unknowns s_0 .. s_{M-1}, M = n-1, with s_{n-1} = s_0. The tridiagonal part
        // (rows and unknowns 0 .. M-2) is eliminated with the last unknown as a bordering
        // column: s' = y - z s_last, then the last row gives s_last.
        const int M = n - 1;
        const int K = M - 1;
        double* diag = w1;
        double* yr = w2;
        double* zr = w3;
        (void)w4;
        auto r = [&](int j) { return 1.0 / line.H(j); };
        // Row i couples s_L on its left, wrapping to s_{M-1} for i = 0, and s_{i+1} on its right;
        // diagonal and right side follow the interior rule further down.
        for (int i = 0; i < K; ++i) {
            const int L = i == 0 ? M - 1 : i - 1;
            diag[i] = 2.0 * (r(L) + r(i));
            yr[i] = 3.0 * (line.M(L) * r(L) + line.M(i) * r(i));
            zr[i] = 0.0;
        }
        // The bordering column: row 0 meets s_{M-1} through its left neighbour and row K-1 through
        // its right one. With n = 3 (M = 2, K = 1) both land in zr[0], giving r(1) + r(0).
        zr[0] += r(M - 1);
        zr[K - 1] += r(K - 1);
        // Forward elimination of the subdiagonal, applied alike to the right side y and the
        // bordering column z.
        for (int i = 1; i < K; ++i) {
            if (diag[i - 1] == 0.0) return 1;
            const double mult = r(i - 1) / diag[i - 1];
            diag[i] -= mult * r(i - 1);
            yr[i] -= mult * yr[i - 1];
            zr[i] -= mult * zr[i - 1];
        }
        if (diag[K - 1] == 0.0) return 1;
        yr[K - 1] /= diag[K - 1];
        zr[K - 1] /= diag[K - 1];
        // Back substitution leaves s_i = yr[i] - zr[i] * s_last for every i < K.
        for (int i = K - 2; i >= 0; --i) {
            yr[i] = (yr[i] - r(i) * yr[i + 1]) / diag[i];
            zr[i] = (zr[i] - r(i) * zr[i + 1]) / diag[i];
        }
        const double alpha = r(M - 2);  // coefficient of s_{M-2} in the last row
        const double beta = r(M - 1);   // coefficient of s_0 in the last row
        const double dLast = 3.0 * (line.M(M - 2) * r(M - 2) + line.M(M - 1) * r(M - 1));
        const double bLast = 2.0 * (r(M - 2) + r(M - 1));
        // Substituting s_0 and s_{M-2} from that relation into the last row leaves one equation in
        // s_last.
        const double den = bLast - beta * zr[0] - alpha * zr[K - 1];
        if (den == 0.0) return 1;
        const double sLast = (dLast - beta * yr[0] - alpha * yr[K - 1]) / den;
        for (int i = 0; i < K; ++i) S(i) = yr[i] - zr[i] * sLast;
        S(M - 1) = sLast;
        // The closing knot repeats the first.
        S(n - 1) = S(0);
        return 0;
    }
    double* a = w1;
    double* b = w2;
    double* c = w3;
    double* d = w4;
    const double r0 = 1.0 / line.H(0);
    a[0] = 0.0;
    // Lower end row: code 2 pins s_0 to the stored value; code 4 states s_0 + s_1 = 2 m_0
    // (constant second derivative over the first interval); any other code states 2 s_0 + s_1 = 3
    // m_0 (zero second derivative at x_0).
    if (lower == 2) {
        b[0] = 1.0;
        c[0] = 0.0;
        d[0] = S(0);
    } else if (lower == 4) {
        b[0] = r0;
        c[0] = r0;
        d[0] = 2.0 * line.M(0) * r0;
    } else {
        b[0] = 2.0 * r0;
        c[0] = r0;
        d[0] = 3.0 * line.M(0) * r0;
    }
    // Interior row: r_{i-1} s_{i-1} + 2 (r_{i-1} + r_i) s_i + r_i s_{i+1} = 3 (m_{i-1} r_{i-1} +
    // m_i r_i); unit widths and secants 1, 3 give s_{i-1} + 4 s_i + s_{i+1} = 12.
    for (int i = 1; i <= n - 2; ++i) {
        const double rp = 1.0 / line.H(i - 1), rn = 1.0 / line.H(i);
        a[i] = rp;
        b[i] = 2.0 * (rp + rn);
        c[i] = rn;
        d[i] = 3.0 * (line.M(i - 1) * rp + line.M(i) * rn);
    }
    // The upper row mirrors the lower one with the last interval's width and secant.
    const double rl = 1.0 / line.H(n - 2);
    c[n - 1] = 0.0;
    if (upper == 2) {
        a[n - 1] = 0.0;
        b[n - 1] = 1.0;
        d[n - 1] = S(n - 1);
    } else if (upper == 4) {
        a[n - 1] = rl;
        b[n - 1] = rl;
        d[n - 1] = 2.0 * line.M(n - 2) * rl;
    } else {
        a[n - 1] = rl;
        b[n - 1] = 2.0 * rl;
        d[n - 1] = 3.0 * line.M(n - 2) * rl;
    }
    if (thomas(&n, a, b, c, d, d) != 0) return 1;  // the solution may overwrite d in place
    for (int i = 0; i < n; ++i) S(i) = d[i];
    return 0;
}

// Akima slopes along one line; each slope needs two secants on each side, so the ends borrow
// phantom secants. A code-2 lower slope is kept, and with upper code 2 the last slope is left as
// stored.
void NCubicSlopesAkima(const double* x, const double* y, int stride, double* s, int n, int lower, int upper)
{
    const Line line{x, y, stride};
    auto S = [&](int i) -> double& { return s[static_cast<long>(i) * stride]; };
    if (n < 2) return;
    if (n == 2) {
        S(0) = S(1) = line.M(0);
        return;
    }
    // Secants m_{-2} .. m_n; the four outside the data join phantom points.
    double mm2 = 0.0, mm1 = 0.0, mn1 = 0.0, mn = 0.0;
    // Periodic: the phantom points before x_0 are the last knots shifted back by the span, so
    // m_{-2} is the secant of interval n-3 and m_{-1} uses the last width with y_0 standing for
    // the closing value.
    if (lower == 3) {
        const double xn1 = x[0] - (x[n - 1] - x[n - 2]);
        const double xn2 = x[0] - (x[n - 1] - x[n - 3]);
        mm1 = (line.Y(0) - line.Y(n - 2)) / (x[0] - xn1);
        mm2 = (line.Y(n - 2) - line.Y(n - 3)) / (xn1 - xn2);
    } else if (lower == 2) {
        // Parabola through (x0, y0) and (x1, y1) with slope s_0 at x0.
        const double s0 = S(0);
        const double c = (line.M(0) - s0) / line.H(0);
        const double xp = x[0] + x[1] - x[2];
        const double dx = xp - x[0];
        const double yp = line.Y(0) + s0 * dx + c * dx * dx;
        mm1 = (line.Y(0) - yp) / (x[0] - xp);
    } else {
        // The parabola through the first three points, sampled at x0 + x1 - x2 and 2 x0 - x2:
        // its secants are the linear continuation of m_0, m_1 (the secant of a parabola is its
        // slope at the midpoint, and these midpoints are evenly spaced).
        mm1 = 2.0 * line.M(0) - line.M(1);
        mm2 = 3.0 * line.M(0) - 2.0 * line.M(1);
    }
    // Upper side: periodic wraps to the first two intervals (y_{n-1} standing for y_0); other
    // codes extend the last two secants linearly as at the lower end. m_{n-1} also feeds S(n-2);
    // m_n is read only for the last slope.
    if (lower == 3) {
        mn1 = (line.Y(1) - line.Y(n - 1)) / (x[1] - x[0]);
        mn = (line.Y(2) - line.Y(1)) / (x[2] - x[1]);
    } else {
        mn1 = 2.0 * line.M(n - 2) - line.M(n - 3);
        mn = 3.0 * line.M(n - 2) - 2.0 * line.M(n - 3);
    }
    auto m = [&](int i) {
        if (i == -2) return mm2;
        if (i == -1) return mm1;
        if (i == n - 1) return mn1;
        if (i == n) return mn;
        return line.M(i);
    };
    const int start = lower == 2 ? 1 : 0;
    // Interior slopes, plus the first one unless given; i = 0 reads both phantoms m_{-2} and
    // m_{-1}.
    for (int i = start; i <= n - 2; ++i) S(i) = AkimaWeighted(m(i - 2), m(i - 1), m(i), m(i + 1));
    if (upper != 2) S(n - 1) = AkimaWeighted(m(n - 3), m(n - 2), m(n - 1), m(n));
}

// Interior slopes are harmonic means of the neighbouring secants, zero at a sign change; unset
// ends use 2 s_0 + s_1 = 3 m_0 (and its mirror), or the wrap for a periodic line.
void NCubicSlopesHarmonic(const double* x, const double* y, int stride, double* s, int n, int lower, int upper)
{
    const Line line{x, y, stride};
    auto S = [&](int i) -> double& { return s[static_cast<long>(i) * stride]; };
    if (n < 2) return;
    auto freeEnd = [](int code) { return code == 1 || code == 4; };
    // With both ends free (codes 1 or 4) a two-point line is a straight segment.
    if (n == 2 && freeEnd(lower) && freeEnd(upper)) {
        S(0) = S(1) = line.M(0);
        return;
    }
    for (int i = 1; i <= n - 2; ++i) S(i) = HarmonicMean(line.M(i - 1), line.M(i));
    // S(0) is set after the interior loop because the end relation reads S(1); for n = 2 with
    // upper code 2 that is the stored given value, e.g. m_0 = 1, S(1) = 2 gives S(0) = 0.5.
    if (lower == 3)
        S(0) = HarmonicMean(line.M(n - 2), line.M(0));
    else if (lower != 2)
        S(0) = 0.5 * (3.0 * line.M(0) - S(1));
    // A periodic upper end copies S(0), so it must follow the lower end.
    if (upper == 3)
        S(n - 1) = S(0);
    else if (upper != 2)
        S(n - 1) = 0.5 * (3.0 * line.M(n - 2) - S(n - 2));
}

// Shape-preserving slopes: interior knots by the weighted harmonic mean, a periodic lower end by
// the same mean across the wrap, other unset ends by the three-point formula, mirrored at the
// upper end; a two-point line takes the secant.
void NCubicSlopesPchip(const double* x, const double* y, int stride, double* s, int n, int lower, int upper)
{
    const Line line{x, y, stride};
    auto S = [&](int i) -> double& { return s[static_cast<long>(i) * stride]; };
    if (n < 2) return;
    for (int i = 1; i <= n - 2; ++i) S(i) = PchipInterior(line.H(i - 1), line.H(i), line.M(i - 1), line.M(i));
    if (lower == 3)
        S(0) = PchipInterior(line.H(n - 2), line.H(0), line.M(n - 2), line.M(0));
    else if (lower != 2)
        S(0) = n == 2 ? line.M(0) : PchipEnd(line.H(0), line.H(1), line.M(0), line.M(1));
    // A periodic upper end copies S(0), set just above.
    if (upper == 3)
        S(n - 1) = S(0);
    else if (upper != 2)
        S(n - 1) = n == 2 ? line.M(0) : PchipEnd(line.H(n - 2), line.H(n - 3), line.M(n - 2), line.M(n - 3));
}

// Counts quadruples in lexicographic order until (a, b, c, d) is reached; -1 when it is no
// increasing quadruple of axes below dimension. For 5 axes, (0,1,2,3) is 0 and (0,1,2,4) is 1.
int NCubicQuadrupleIndex(int dimension, int a, int b, int c, int d)
{
    int index = 0;
    for (int i = 0; i < dimension; ++i)
        for (int j = i + 1; j < dimension; ++j)
            for (int k = j + 1; k < dimension; ++k)
                for (int l = k + 1; l < dimension; ++l) {
                    if (i == a && j == b && k == c && l == d) return index;
                    ++index;
                }
    return -1;
}

SparseMatrix* NCubicMatrix(int dimension)
{
    if (dimension < 1 || dimension > kMaxAxes) {
        FPrintMessage(stderr, "coef_Ncubic error: undertermined dimension (%d)\n", dimension);
        return nullptr;
    }
    // Returns the cached matrix, building it on the first request for this N.
    HermiteMatrixStore& store = g_matrices[static_cast<size_t>(dimension)];
    return store.matrix ? store.matrix : BuildHermiteMatrix(dimension);
}

int NCubicCheckSize(int dimension, const int* points)
{
    // The count is formed in double so a product of large point counts cannot overflow an int; a
    // nonpositive count makes the total 0, which passes.
    double total = 1.0;
    for (int d = 0; d < dimension; ++d) total *= points[d] > 0 ? points[d] : 0;
    // Example: three axes of 100 points give 10^6 points * 64 coefficients * 8 bytes = 512,000,000
    // bytes, about 488 MB, under the 1024 MB limit.
    const double bytes = total * std::pow(4.0, dimension) * static_cast<double>(sizeof(double));
    const double limit = static_cast<double>(NCUBIC_MEMORY_LIMIT_MB) * 1024.0 * 1024.0;
    // The point count must also fit in an int.
    if (bytes <= limit && total <= 2147483647.0) return 1;
    FPrintMessage(stderr,
                  "\n\nThe cubic spline of this %d-dimensional table of %.0f points would need %.0f MB of "
                  "coefficients,\nmore than the limit of %d MB. Use fewer points or linear interpolation.\n\n",
                  dimension, total, bytes / (1024.0 * 1024.0), NCUBIC_MEMORY_LIMIT_MB);
    return 0;
}

int NCubicSpline(NCubicSplineData* sp, const double* endSlopes)
{
    const int n = sp->dimension;
    if (n < 1 || n > kMaxAxes) {
        FPrintMessage(stderr, "coef_Ncubic error: undertermined dimension (%d)\n", n);
        return 1;
    }
    // total and maxPoints start at 1 and 0 and are accumulated from the point counts below.
    Construction k{sp, n, 1, {}, 0};
    for (int d = 0; d < n; ++d) {
        k.total *= sp->points[d];
        if (sp->points[d] > k.maxPoints) k.maxPoints = sp->points[d];
    }
    try {
        k.work.assign(4 * static_cast<size_t>(k.maxPoints), 0.0);
    } catch (const std::bad_alloc&) {
        FatalAllocError("NCubicSpline");
    }
    int status = 0;
    // For one axis, slopes supplied in givenSlopes replace the method's slopes.
    if (n == 1 && sp->givenSlopes) {
        std::copy(sp->givenSlopes, sp->givenSlopes + sp->points[0], sp->firstDerivatives[0]);
    } else {
        // First derivatives along every axis come first; every mixed derivative below is built
        // from them.
        for (int d = 0; d < n && status == 0; ++d) status = k.NCubicAxisSlopes(d, endSlopes);
    }

    int j = 0;
    // Pairs are enumerated lexicographically and recorded in sp->pairs as they go, the order the
    // cell step's blocks need; d2g/dx_i dx_l comes from the first derivatives along i and l.
    for (int i = 0; i < n - 1 && status == 0; ++i)
        for (int l = i + 1; l < n && status == 0; ++l, ++j) {
            sp->pairs[2 * j] = i;
            sp->pairs[2 * j + 1] = l;
            status =
                k.NCubicCrossSlopes(sp->firstDerivatives[i], sp->firstDerivatives[l], sp->secondDerivatives[j], i, l);
        }
    const int pairCount = Binomial(n, 2);
    j = 0;
    // d3g/dx_h dx_m dx_q crosses the second derivatives (h, m) and (h, q) along m and q; PairIndex
    // looks them up in the table the pair loop just filled, so this loop must follow it.
    for (int h = 0; h < n && status == 0 && n >= 3; ++h)
        for (int m = h + 1; m < n && status == 0; ++m)
            for (int q = m + 1; q < n && status == 0; ++q, ++j) {
                sp->triples[3 * j] = h;
                sp->triples[3 * j + 1] = m;
                sp->triples[3 * j + 2] = q;
                const int hm = PairIndex(sp->pairs, pairCount, h, m);
                const int hq = PairIndex(sp->pairs, pairCount, h, q);
                status = k.NCubicCrossSlopes(sp->secondDerivatives[hm], sp->secondDerivatives[hq],
                                             sp->thirdDerivatives[j], m, q);
            }
    const int tripleCount = Binomial(n, 3);
    j = 0;
    // Likewise each fourth derivative crosses triples (a, b, c) and (a, b, i) along c and i.
    for (int a = 0; a < n && status == 0 && n >= 4; ++a)
        for (int b = a + 1; b < n && status == 0; ++b)
            for (int c = b + 1; c < n && status == 0; ++c)
                for (int i = c + 1; i < n && status == 0; ++i, ++j) {
                    int* quad = sp->quadruples + 4 * j;
                    quad[0] = a;
                    quad[1] = b;
                    quad[2] = c;
                    quad[3] = i;
                    const int abc = TripleIndex(sp->triples, tripleCount, a, b, c);
                    const int abi = TripleIndex(sp->triples, tripleCount, a, b, i);
                    status = k.NCubicCrossSlopes(sp->thirdDerivatives[abc], sp->thirdDerivatives[abi],
                                                 sp->fourthDerivatives[j], c, i);
                }
    // The single fifth derivative crosses quadruples (0,1,2,3) and (0,1,2,4), positions 0 and 1,
    // along axes 3 and 4.
    if (n == 5 && status == 0) {
        const int q0123 = NCubicQuadrupleIndex(5, 0, 1, 2, 3);
        const int q0124 = NCubicQuadrupleIndex(5, 0, 1, 2, 4);
        status =
            k.NCubicCrossSlopes(sp->fourthDerivatives[q0123], sp->fourthDerivatives[q0124], sp->fifthDerivative, 3, 4);
    }
    // The scratch is released before the cell step, which does not use it.
    k.work.clear();
    k.work.shrink_to_fit();
    if (status != 0) {
        FPrintMessage(stderr, "\n\nCubic spline coefficients: singular slope system (coinciding knots?).\n");
        return 1;
    }
    SparseMatrix* m = NCubicMatrix(n);
    if (!m) return 1;
    k.NCubicCellCoefficients(m);
    return 0;
}

}  // extern "C"

namespace zyr::numerics {

bool NCubicTable::Build(int method, const std::vector<std::vector<double>>& axes, const std::vector<double>& values,
                        const std::vector<int>& codes, const std::vector<double>& endSlopes)
{
    const int n = static_cast<int>(axes.size());
    if (n < 1 || n > kMaxAxes) {
        FPrintMessage(stderr, "coef_Ncubic error: undertermined dimension (%d)\n", n);
        return false;
    }
    // The table keeps copies of the axes; the value table is read only during this call.
    axes_ = axes;
    points_.assign(static_cast<size_t>(n), 0);
    strides_.assign(static_cast<size_t>(n), 1);
    size_t total = 1;
    for (int d = 0; d < n; ++d) {
        points_[static_cast<size_t>(d)] = static_cast<int>(axes[static_cast<size_t>(d)].size());
        // Strides make the first axis fastest: axes of 3 and 4 points give strides 1, 3 and a
        // total of 12.
        strides_[static_cast<size_t>(d)] = static_cast<int>(total);
        total *= axes[static_cast<size_t>(d)].size();
    }
    if (values.size() != total || codes.size() != 2 * static_cast<size_t>(n) ||
        endSlopes.size() != 2 * static_cast<size_t>(n)) {
        FPrintMessage(stderr, "\n\nCubic spline table: sizes of values, codes or end slopes do not match the axes.\n");
        return false;
    }
    // An axis with fewer than two points has no cell; the build fails without a message.
    for (int p : points_)
        if (p < 2) return false;
    if (!NCubicCheckSize(n, points_.data())) return false;

    const size_t block = static_cast<size_t>(Pow4(n));
    // One array per grid point for each nonempty axis subset, handed out in subset order: N first
    // derivatives, then pairs, triples and quadruples; for N = 5 the fifth derivative takes the
    // array after them.
    std::vector<std::vector<double>> derivs(static_cast<size_t>(1 << n), std::vector<double>(total, 0.0));
    std::vector<double*> first, second, third, fourth;
    size_t next = 0;
    for (int d = 0; d < n; ++d) first.push_back(derivs[next++].data());
    for (int j = 0; j < Binomial(n, 2); ++j) second.push_back(derivs[next++].data());
    for (int j = 0; j < Binomial(n, 3); ++j) third.push_back(derivs[next++].data());
    for (int j = 0; j < Binomial(n, 4); ++j) fourth.push_back(derivs[next++].data());
    // The extra entry keeps each index table non-empty when its count is zero (no triples for N =
    // 2), so data() has storage to point at.
    std::vector<int> pairs(2 * static_cast<size_t>(Binomial(n, 2)) + 1),
        triples(3 * static_cast<size_t>(Binomial(n, 3)) + 1), quads(4 * static_cast<size_t>(Binomial(n, 4)) + 1);
    // Every grid point gets a 4^N block, lower corner or not, so a cell's block sits at its lower
    // corner's offset times 4^N, the layout Cell relies on.
    coefficients_.assign(total * block, 0.0);
    std::vector<double*> cells(total);
    for (size_t p = 0; p < total; ++p) cells[p] = coefficients_.data() + p * block;
    std::vector<const double*> axisPtrs;
    for (const auto& a : axes_) axisPtrs.push_back(a.data());

    // Value-initialising the record leaves givenSlopes null, so every axis takes the method's
    // slopes.
    NCubicSplineData data{};
    data.method = method;
    data.dimension = n;
    data.points = points_.data();
    data.axes = axisPtrs.data();
    data.values = values.data();
    data.codes = codes.data();
    data.strides = strides_.data();
    data.firstDerivatives = first.data();
    data.secondDerivatives = second.data();
    data.thirdDerivatives = third.data();
    data.fourthDerivatives = fourth.data();
    data.fifthDerivative = n == 5 ? derivs[next].data() : nullptr;
    data.pairs = pairs.data();
    data.triples = triples.data();
    data.quadruples = quads.data();
    data.coefficients = cells.data();
    return NCubicSpline(&data, endSlopes.data()) == 0;
}

// Block start = flat offset * 4^N; e.g. N = 2, strides 1, 3, lower (1, 2): offset 7, block at 112.
const double* NCubicTable::Cell(const int* lower) const
{
    size_t offset = 0;
    for (size_t d = 0; d < axes_.size(); ++d)
        offset += static_cast<size_t>(lower[d]) * static_cast<size_t>(strides_[d]);
    return coefficients_.data() + offset * static_cast<size_t>(Pow4(dimension()));
}

double NCubicTable::Evaluate(const double* x, int a, int b) const
{
    const int n = dimension();
    int lower[kMaxAxes];
    double t[kMaxAxes], h[kMaxAxes];
    for (int d = 0; d < n; ++d) {
        const auto& ax = axes_[static_cast<size_t>(d)];
        int k = FindInterval(&x[d], ax.data(), &points_[static_cast<size_t>(d)]);
        // Whatever index FindInterval returns is clamped into 0 .. n_d - 2, so points outside the
        // grid use the edge cell's polynomial with t below 0 or above 1.
        if (k < 0) k = 0;
        if (k > points_[static_cast<size_t>(d)] - 2) k = points_[static_cast<size_t>(d)] - 2;
        lower[d] = k;
        h[d] = ax[static_cast<size_t>(k) + 1] - ax[static_cast<size_t>(k)];
        // Local coordinate: on axis {0, 1, 3} with k = 1, x = 2 gives h = 2 and t = 0.5.
        t[d] = (x[d] - ax[static_cast<size_t>(k)]) / h[d];
    }
    const double* w = Cell(lower);
    const int stride = Pow4(n - 1);
    // a = 0 asks for the value; a nonzero a with b = 0 for the first derivative along a, otherwise
    // the second along a and b.
    if (a == 0) return NCubicValue(t, h, w, n, stride);
    if (b == 0) return NCubicDerivative(t, h, w, n, stride, a);
    return NCubicSecondDerivative(t, h, w, n, stride, a, b);
}

}  // namespace zyr::numerics
