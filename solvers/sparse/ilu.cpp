#include "solvers/sparse/ilu.h"

#include <algorithm>
#include <cmath>

#include "solvers/sparse/csr_kit.h"

// Every array is addressed 1-based: x[k - 1] is x(k). ILUT and ILUTP follow the published
// dual-threshold algorithm; one deviation: a column listed twice in a row (or outside 1..n) is
// refused with -1 while the row is unpacked, before it can overrun the work vectors.

extern "C" {

namespace {

// The norm of row i in long double, whose range holds the squares and sums of any doubles: the
// sums of a row near the largest double, or of one whose squares fall below the smallest double,
// are not lost there.
long double WideRowNorm(int kind, const double* a, const int* ia, int i)
{
    long double s = 0.0L;
    for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
        const long double v = std::fabs(static_cast<long double>(a[k - 1]));
        if (kind == 0)
            s = std::max(s, v);
        else if (kind == 1)
            s += v;
        else
            s += v * v;
    }
    return kind == 2 ? std::sqrt(s) : s;
}

}  // namespace

void CSRROWNORMS(int* n, int* kind, double* a, int* /*ja*/, int* ia, double* norms)
{
    for (int i = 1; i <= *n; ++i) {
        double s = 0.0;
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            const double v = a[k - 1];
            if (*kind == 0) {
                s = std::max(s, std::fabs(v));
            } else if (*kind == 1) {
                s += std::fabs(v);
            } else {
                s += v * v;
            }
        }
        // A sum that overflowed, or a sum of squares that lost its digits below the normal
        // doubles (or vanished), is formed again where it has room; the norm itself is a double
        // whenever the row's entries are.
        if ((*kind == 1 && std::isinf(s)) || (*kind == 2 && (std::isinf(s) || s < 0x1p-969)))
            s = static_cast<double>(WideRowNorm(*kind, a, ia, i));
        else if (*kind == 2)
            s = std::sqrt(s);
        norms[i - 1] = s;
    }
}

void CSRNORMALIZEROWS(int* n, int* job, int* kind, double* a, int* ja, int* ia, double* scale, double* b, int* jb,
                      int* ib, int* ierr)
{
    CSRROWNORMS(n, kind, a, ja, ia, scale);
    *ierr = 0;
    bool wide = false;
    for (int i = 1; i <= *n; ++i) {
        if (scale[i - 1] == 0.0) {
            *ierr = i;
            return;
        }
        scale[i - 1] = 1.0 / scale[i - 1];
        wide = wide || !std::isnormal(scale[i - 1]);
    }
    if (!wide) {
        CSRSCALEROWS(n, job, a, ja, ia, scale, b, jb, ib);
        return;
    }
    // A row whose norm is near the smallest doubles (its reciprocal overflows), or whose sum of
    // magnitudes exceeds the largest, is copied unscaled and then divided by its norm formed in
    // long double, so that it too has norm 1; its scale is 1 / norm rounded to a double (inf or a
    // subnormal number).
    // (Such a row keeps scale 1 through CSRSCALEROWS and is told afterwards by its norm, which is
    // then still its own: the other rows have norm 1 by then.)
    for (int i = 1; i <= *n; ++i)
        if (!std::isnormal(scale[i - 1])) scale[i - 1] = 1.0;
    CSRSCALEROWS(n, job, a, ja, ia, scale, b, jb, ib);
    for (int i = 1; i <= *n; ++i) {
        const long double norm = WideRowNorm(*kind, b, ia, i);
        const double reciprocal = static_cast<double>(1.0L / norm);
        if (scale[i - 1] != 1.0 || std::isnormal(reciprocal)) continue;
        scale[i - 1] = reciprocal;
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) b[k - 1] = static_cast<double>(b[k - 1] / norm);
    }
}

void SPLITBYMAGNITUDE(double* x, int* idx, int* m, int* ncut)
{
    const int ncut0 = *ncut;
    if (ncut0 < 1 || ncut0 > *m) return;
    int first = 1;
    int last = *m;
    for (;;) {
        int mid = first;
        const double ref = std::fabs(x[mid - 1]);
        for (int j = first + 1; j <= last; ++j) {
            if (std::fabs(x[j - 1]) > ref) {
                ++mid;
                std::swap(x[mid - 1], x[j - 1]);
                std::swap(idx[mid - 1], idx[j - 1]);
            }
        }
        std::swap(x[mid - 1], x[first - 1]);
        std::swap(idx[mid - 1], idx[first - 1]);
        if (mid == ncut0) return;
        if (mid > ncut0) {
            last = mid - 1;
        } else {
            first = mid + 1;
        }
    }
}

}  // extern "C"

namespace {

// The row loop shared by ILUT and ILUTP. Without pivoting pivperm is null and column numbers
// are used as they are; with it, every column is read through the new numbering.
void ThresholdILU(int n, const double* a, int* ja, const int* ia, int fill, double droptol, double pivtol, int pivblock,
                  double* luval, int* luind, int* uptr, int lusize, double* wv, int* wi, int* pivperm,
                  double smallPivot, int* ierr)
{
    auto W = [wv](int k) -> double& { return wv[k - 1]; };
    auto JW = [wi](int k) -> int& { return wi[k - 1]; };
    auto NewColumn = [pivperm, n](int c) { return pivperm ? pivperm[n + c - 1] : c; };
    auto OldColumn = [pivperm](int c) { return pivperm ? pivperm[c - 1] : c; };

    int p = n + 2;
    luind[0] = p;
    for (int j = 1; j <= n; ++j) JW(n + j) = 0;

    for (int ii = 1; ii <= n; ++ii) {
        const int j1 = ia[ii - 1];
        const int j2 = ia[ii] - 1;
        double tnorm = 0.0;
        for (int k = j1; k <= j2; ++k) tnorm += std::fabs(a[k - 1]);
        if (tnorm == 0.0) {
            *ierr = -5;
            return;
        }
        tnorm /= static_cast<double>(j2 - j1 + 1);

        // Unpack the row: L list at 1..lenl, U list at ii..ii+lenu-1 with the diagonal first.
        int lenu = 1;
        int lenl = 0;
        JW(ii) = ii;
        W(ii) = 0.0;
        JW(n + ii) = ii;
        bool diagonalSeen = false;
        for (int j = j1; j <= j2; ++j) {
            const int input = ja[j - 1];
            if (input < 1 || input > n) {
                *ierr = -1;
                return;
            }
            const int k = NewColumn(input);
            const double t = a[j - 1];
            if (k == ii) {
                if (diagonalSeen) {
                    *ierr = -1;
                    return;
                }
                diagonalSeen = true;
                W(ii) = t;
                continue;
            }
            if (JW(n + k) != 0) {  // column listed twice
                *ierr = -1;
                return;
            }
            if (k < ii) {
                ++lenl;
                JW(lenl) = k;
                W(lenl) = t;
                JW(n + k) = lenl;
            } else {
                ++lenu;
                const int jpos = ii + lenu - 1;
                JW(jpos) = k;
                W(jpos) = t;
                JW(n + k) = jpos;
            }
        }
        // Eliminate the previous rows, smallest column first.
        int jj = 0;
        int kept = 0;
        while (++jj <= lenl) {
            int jrow = JW(jj);
            int k = jj;
            for (int j = jj + 1; j <= lenl; ++j) {
                if (JW(j) < jrow) {
                    jrow = JW(j);
                    k = j;
                }
            }
            if (k != jj) {
                const int j = JW(jj);
                JW(jj) = JW(k);
                JW(k) = j;
                JW(n + jrow) = jj;
                JW(n + j) = k;
                std::swap(W(jj), W(k));
            }
            JW(n + jrow) = 0;
            const double fact = W(jj) * luval[jrow - 1];
            if (std::fabs(fact) <= droptol) continue;
            for (int kk = uptr[jrow - 1]; kk <= luind[jrow] - 1; ++kk) {
                const double s = fact * luval[kk - 1];
                const int j = NewColumn(luind[kk - 1]);
                const int jpos = JW(n + j);
                if (j >= ii) {
                    if (jpos == 0) {
                        ++lenu;
                        if (lenu > n) {
                            *ierr = -1;
                            return;
                        }
                        const int i = ii + lenu - 1;
                        JW(i) = j;
                        JW(n + j) = i;
                        W(i) = -s;
                    } else {
                        W(jpos) -= s;
                    }
                } else {
                    if (jpos == 0) {
                        ++lenl;
                        if (lenl > n) {
                            *ierr = -1;
                            return;
                        }
                        JW(lenl) = j;
                        JW(n + j) = lenl;
                        W(lenl) = -s;
                    } else {
                        W(jpos) -= s;
                    }
                }
            }
            ++kept;
            W(kept) = fact;
            JW(kept) = jrow;
        }

        for (int k = 1; k <= lenu; ++k) JW(n + JW(ii + k - 1)) = 0;

        // Store L: the fill largest multipliers.
        lenl = kept;
        int len = std::min(lenl, fill);
        SPLITBYMAGNITUDE(&W(1), &JW(1), &lenl, &len);
        for (int k = 1; k <= len; ++k) {
            if (p > lusize) {
                *ierr = -2;
                return;
            }
            luval[p - 1] = W(k);
            luind[p - 1] = OldColumn(JW(k));
            ++p;
        }
        uptr[ii - 1] = p;

        // Select U: drop small entries, then keep the fill-1 largest off the diagonal.
        len = 0;
        for (int k = 1; k <= lenu - 1; ++k) {
            if (std::fabs(W(ii + k)) > droptol * tnorm) {
                ++len;
                W(ii + len) = W(ii + k);
                JW(ii + len) = JW(ii + k);
            }
        }
        lenu = len + 1;
        len = std::min(lenu, fill);
        int offDiagonal = lenu - 1;
        SPLITBYMAGNITUDE(&W(ii + 1), &JW(ii + 1), &offDiagonal, &len);

        if (pivperm) {
            // The pivot: the largest stored U entry of the pivot block that beats the diagonal
            // by the factor 1/pivtol.
            int imax = ii;
            double xmax = std::fabs(W(imax));
            const double xmax0 = xmax;
            const int icut = ii - 1 + pivblock - (ii - 1) % pivblock;
            for (int k = ii + 1; k <= ii + len - 1; ++k) {
                const double t = std::fabs(W(k));
                if (t > xmax && t * pivtol > xmax0 && JW(k) <= icut) {
                    imax = k;
                    xmax = t;
                }
            }
            std::swap(W(ii), W(imax));
            const int j = JW(imax);
            const int i = pivperm[ii - 1];
            pivperm[ii - 1] = pivperm[j - 1];
            pivperm[j - 1] = i;
            pivperm[n + pivperm[ii - 1] - 1] = ii;
            pivperm[n + pivperm[j - 1] - 1] = j;
        }

        if (p + len > lusize) {
            *ierr = -3;
            return;
        }
        for (int k = ii + 1; k <= ii + len - 1; ++k) {
            luind[p - 1] = OldColumn(JW(k));
            luval[p - 1] = W(k);
            ++p;
        }
        if (W(ii) == 0.0) W(ii) = (smallPivot + droptol) * tnorm;
        luval[ii - 1] = 1.0 / W(ii);
        luind[ii] = p;
    }

    if (pivperm) {
        // Every column number to the new numbering, in the factors and in the input matrix.
        for (int k = luind[0]; k <= luind[n] - 1; ++k) luind[k - 1] = pivperm[n + luind[k - 1] - 1];
        for (int k = ia[0]; k <= ia[n] - 1; ++k) ja[k - 1] = pivperm[n + ja[k - 1] - 1];
    }
    *ierr = 0;
}

}  // namespace

extern "C" {

void ILUT(int* n, double* a, int* ja, int* ia, int* fill, double* droptol, double* luval, int* luind, int* uptr,
          int* lusize, double* wv, int* wi, int* ierr)
{
    if (*fill < 0) {
        *ierr = -4;
        return;
    }
    // The published routine takes the small-pivot constant 1e-4 in single precision.
    const double smallPivot = static_cast<double>(0.0001f);
    ThresholdILU(*n, a, ja, ia, *fill, *droptol, 0.0, 1, luval, luind, uptr, *lusize, wv, wi, nullptr, smallPivot,
                 ierr);
}

void ILUTP(int* n, double* a, int* ja, int* ia, int* fill, double* droptol, double* pivtol, int* pivblock,
           double* luval, int* luind, int* uptr, int* lusize, double* wv, int* wi, int* pivperm, int* ierr)
{
    if (*fill < 0) {
        *ierr = -4;
        return;
    }
    // A pivot block below 1 is refused with -6: the block end of each row, (ii-1) mod pivblock,
    // would divide by zero or pick no pivot block at all.
    if (*pivblock < 1) {
        *ierr = -6;
        return;
    }
    for (int j = 1; j <= *n; ++j) {
        pivperm[j - 1] = j;
        pivperm[*n + j - 1] = j;
    }
    ThresholdILU(*n, a, ja, ia, *fill, *droptol, *pivtol, *pivblock, luval, luind, uptr, *lusize, wv, wi, pivperm,
                 1.0e-4, ierr);
}

void ILUSOLVE(int* n, double* y, double* x, double* luval, int* luind, int* uptr)
{
    const int nn = *n;
    for (int i = 1; i <= nn; ++i) {
        double s = y[i - 1];
        for (int k = luind[i - 1]; k <= uptr[i - 1] - 1; ++k) s -= luval[k - 1] * x[luind[k - 1] - 1];
        x[i - 1] = s;
    }
    for (int i = nn; i >= 1; --i) {
        double s = x[i - 1];
        for (int k = uptr[i - 1]; k <= luind[i] - 1; ++k) s -= luval[k - 1] * x[luind[k - 1] - 1];
        x[i - 1] = luval[i - 1] * s;
    }
}

}  // extern "C"
