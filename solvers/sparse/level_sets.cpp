/*
 * Builds level structures of the graph of a sparse matrix by breadth-first search over 1-based
 * compressed sparse rows, uses them to find pseudo-peripheral start nodes and to cut the nodes
 * into stripes, and renumbers matrices and vectors by a permutation. LEVELSETS appends each level
 * to order through ADDLEVELSET and records where each level starts in lev. A node is taken once
 * because its mask is zeroed when it is appended, and the masks of the reached nodes are set back
 * to v before return. PERIPHERALNODE repeats LEVELSETS, LEVELSTRIPES cuts its result into stripes,
 * and TWOWAYSTRIPES chains both, marking each stripe with its own mask value.
 */
#include "solvers/sparse/level_sets.h"

#include <algorithm>

// Every array is addressed 1-based: x[k - 1] is x(k).

extern "C" {

// Expands the level held in order(from+1..to): each neighbour that still has mask v is zeroed and
// appended after position to, so a node reached twice is appended once. The new level is empty
// when from equals to on return.
void ADDLEVELSET(int* from, int* to, int* /*nlevels*/, int* order, int* ja, int* ia, int* mask, int* v)
{
    int end = *to;
    for (int p = *from + 1; p <= *to; ++p) {
        const int node = order[p - 1];
        for (int k = ia[node - 1]; k <= ia[node] - 1; ++k) {
            const int col = ja[k - 1];
            if (mask[col - 1] == *v) {
                ++end;
                mask[col - 1] = 0;
                order[end - 1] = col;
            }
        }
    }
    *from = *to;
    *to = end;
}

void LEVELSETS(int* n, int* ja, int* ia, int* s, int* scan, int* mask, int* v, int* order, int* lev, int* nlevels)
{
    *nlevels = 0;
    int from = 0;
    // A negative s counts as no start nodes.
    int to = std::max(*s, 0);
    int ii = 0;
    for (int j = 1; j <= *s; ++j) mask[order[j - 1] - 1] = 0;
    // Without start nodes (s = 0) the search opens at the first node in scan order: an empty
    // first level would make n + 1 levels of a path searched from its end, and lev(n + 2) lies
    // past lev's n + 1 positions.
    bool search = to > 0;
    for (;;) {
        // Levels of the current component.
        while (search) {
            ++*nlevels;
            lev[*nlevels - 1] = from + 1;
            ADDLEVELSET(&from, &to, nlevels, order, ja, ia, mask, v);
            // The loop ends when a pass appends nothing, so every recorded level is non-empty.
            search = from < to;
        }
        // The next node not yet reached, in scan order.
        int node = 0;
        // ii keeps its value across components, so the scan resumes after the last candidate
        // instead of restarting at 1.
        while (++ii <= *n) {
            const int candidate = scan[0] != 0 ? scan[ii - 1] : ii;
            if (mask[candidate - 1] == *v) {
                node = candidate;
                break;
            }
        }
        if (node == 0) break;
        from = to;
        ++to;
        order[to - 1] = node;
        mask[node - 1] = 0;
        search = true;
    }
    // Closes the last level: the path 1-2-3 searched from node 1 gives lev = (1, 2, 3, 4).
    lev[*nlevels] = to + 1;
    // Every node reached, start nodes included, gets mask v again, so the caller can run the next
    // search with the same masks.
    for (int j = 1; j <= to; ++j) mask[order[j - 1] - 1] = *v;
}

void REVERSEORDER(int* n, int* list)
{
    for (int j = 1; j <= *n / 2; ++j) std::swap(list[j - 1], list[*n - j]);
}

void CSRPERMROWS(int* nrow, double* a, int* ja, int* ia, double* ao, int* jao, int* iao, int* perm, int* job)
{
    const int n = *nrow;
    // iao(perm(j)+1) takes the length of old row j, and after iao(1) = 1 the prefix sum turns
    // lengths into row starts. E.g. perm = (2, 1) with rows of 3 and 1 entries gives iao = (1, 2,
    // 5): old row 2 goes to position 1, old row 1 to positions 2..4.
    for (int j = 1; j <= n; ++j) iao[perm[j - 1]] = ia[j] - ia[j - 1];
    iao[0] = 1;
    for (int j = 1; j <= n; ++j) iao[j] += iao[j - 1];
    for (int i = 1; i <= n; ++i) {
        int q = iao[perm[i - 1] - 1];
        for (int k = ia[i - 1]; k <= ia[i] - 1; ++k) {
            jao[q - 1] = ja[k - 1];
            if (*job == 1) ao[q - 1] = a[k - 1];
            ++q;
        }
    }
}

void CSRPERMCOLS(int* nrow, double* a, int* ja, int* ia, double* ao, int* jao, int* iao, int* perm, int* job)
{
    const int nnz = ia[*nrow] - 1;
    // Columns are relabelled in the stored order of the entries, so a row's column numbers can be
    // out of order afterwards.
    for (int k = 1; k <= nnz; ++k) jao[k - 1] = perm[ja[k - 1] - 1];
    if (*job != 1) return;
    for (int i = 1; i <= *nrow + 1; ++i) iao[i - 1] = ia[i - 1];
    for (int k = 1; k <= nnz; ++k) ao[k - 1] = a[k - 1];
}

void CSRPERMUTE(int* nrow, double* a, int* ja, int* ia, double* ao, int* jao, int* iao, int* perm, int* colperm,
                int* job)
{
    int rowJob = *job % 2;  // the remainder takes the sign of job
    CSRPERMROWS(nrow, a, ja, ia, ao, jao, iao, perm, &rowJob);
    int colJob = 0;
    // The columns are relabelled on the row-permuted output itself: with job 0 only jao is
    // rewritten, and each entry reads and writes its own position.
    CSRPERMCOLS(nrow, ao, jao, iao, ao, jao, iao, *job <= 2 ? perm : colperm, &colJob);
}

}  // extern "C"

namespace {

// x(perm(j)) := x(j) by chasing the cycles of perm, marking visited sources by negating perm.
template <typename T>
void PermuteInPlace(int n, T* x, int* perm)
{
    if (n < 1) return;
    int init = 1;
    T carried = x[0];
    int ii = perm[0];
    perm[0] = -perm[0];
    int k = 0;
    for (;;) {
        ++k;
        const T saved = x[ii - 1];
        x[ii - 1] = carried;
        const int next = perm[ii - 1];
        // A negative perm(ii) means ii's source opened this cycle. E.g. perm = (2, 3, 1), x = (a,
        // b, c): a goes to 2, b to 3, c to 1, then perm(1) is negative, so x = (c, a, b).
        if (next < 0) {
            // Cycle closed: the next source not yet visited.
            do {
                ++init;
            } while (init <= n && perm[init - 1] < 0);
            if (init > n) break;
            carried = x[init - 1];
            ii = perm[init - 1];
            perm[init - 1] = -perm[init - 1];
            continue;
        }
        if (k > n) break;
        carried = saved;
        perm[ii - 1] = -perm[ii - 1];
        ii = next;
    }
    for (int j = 1; j <= n; ++j) perm[j - 1] = -perm[j - 1];
}

}  // namespace

extern "C" {

void VECPERMUTE(int* n, double* x, int* perm) { PermuteInPlace(*n, x, perm); }

void IVECPERMUTE(int* n, int* ix, int* perm) { PermuteInPlace(*n, ix, perm); }

int MASKEDDEGREE(int* ja, int* ia, int* node, int* mask, int* v)
{
    int degree = 0;
    for (int k = ia[*node - 1]; k <= ia[*node] - 1; ++k) {
        // A stored diagonal entry counts when the node's own mask is v.
        if (mask[ja[k - 1] - 1] == *v) ++degree;
    }
    return degree;
}

void PERIPHERALNODE(int* n, int* ja, int* ia, int* start, int* mask, int* v, int* nlevels, int* order, int* lev)
{
    int depth = 0;
    int one = 1;
    int scan = 0;
    for (;;) {
        order[0] = *start;
        LEVELSETS(n, ja, ia, &one, &scan, mask, v, order, lev, nlevels);
        // Stops when the new start gives no more levels than the last one; order and lev then hold
        // the structure from *start. Depth grows by at least one each round, so the rounds are
        // bounded by n.
        if (*nlevels <= depth) return;
        int best = *n + 1;
        // With scan 0 the structure also covers every other node whose mask is v, so the last
        // level can lie in another component. Ties keep the first node in storage order.
        for (int k = lev[*nlevels - 1]; k <= lev[*nlevels] - 1; ++k) {
            int node = order[k - 1];
            const int d = MASKEDDEGREE(ja, ia, &node, mask, v);
            if (d < best) {
                best = d;
                *start = node;
            }
        }
        depth = *nlevels;
    }
}

void LEVELSTRIPES(int* nlevels, int* order, int* lev, int* parts, int* map, int* mapstart, int* count)
{
    *count = 1;
    int next = 1;
    const int size = lev[*nlevels] - lev[0];
    // The quota spreads the remaining nodes over the remaining parts: size 10 and parts 3 give
    // 9/3+1 = 4, then (10-5)/2+1 = 3 and (10-8)/1+1 = 3, so the stripes hold 4, 3 and 3 nodes.
    // Once count passes parts, the divisor stays 1 and a stripe takes the rest.
    int quota = (size - next) / std::max(1, *parts - *count + 1) + 1;
    mapstart[0] = 1;
    int taken = 0;
    for (int l = 1; l <= *nlevels; ++l) {
        for (int k = lev[l - 1]; k <= lev[l] - 1; ++k) {
            map[next - 1] = order[k - 1];
            ++next;
            ++taken;
            if (taken >= quota || k >= size) {
                ++*count;
                mapstart[*count - 1] = next;
                quota = (size - next) / std::max(1, *parts - *count + 1) + 1;
                taken = 0;
            }
        }
    }
    // The loop has opened one stripe past the last, so count becomes the number of stripes, with
    // mapstart(1..count+1).
    --*count;
}

void TWOWAYSTRIPES(int* n, int* ja, int* ia, int* parts1, int* parts2, int* s, int* order, int* count, int* map,
                   int* mapstart, int* mask, int* lev, int* work)
{
    const int nn = *n;
    if (nn <= 0) {
        *count = 0;
        return;
    }
    for (int j = 1; j <= nn; ++j) mask[j - 1] = 1;
    work[0] = 0;
    int one = 1;
    int nlevels = 0;
    LEVELSETS(n, ja, ia, s, work, mask, &one, order, lev, &nlevels);
    LEVELSTRIPES(&nlevels, order, lev, parts1, map, mapstart, count);
    if (*parts2 == 1) return;

    const int stripes = *count;
    // work(1..stripes+1) points into work itself, where a copy of map starts at position
    // stripes+2, so work needs stripes+1+n positions; map is then rewritten stripe by stripe.
    for (int j = 1; j <= stripes + 1; ++j) work[j - 1] = stripes + 1 + mapstart[j - 1];
    for (int j = 1; j <= mapstart[stripes] - 1; ++j) work[stripes + 1 + j - 1] = map[j - 1];
    for (int d = 1; d <= stripes; ++d) {
        // Mask value d confines each second-stage search to stripe d, and the masks keep these
        // values on return.
        for (int k = work[d - 1]; k <= work[d] - 1; ++k) mask[work[k - 1] - 1] = d;
    }

    int jd = 1;
    mapstart[0] = 1;
    for (int d = 1; d <= stripes; ++d) {
        *s = 1;
        int start = work[work[d - 1] - 1];
        const int next = mapstart[jd - 1];
        int value = d;
        PERIPHERALNODE(n, ja, ia, &start, mask, &value, &nlevels, order, lev);
        int k = 0;
        // LEVELSTRIPES writes stripe d's pieces into map from next, with local starts counted from
        // 1; the lines below shift them by next-1, so next 5 and local starts (1, 3, 5) become (5,
        // 7, 9).
        LEVELSTRIPES(&nlevels, order, lev, parts2, &map[next - 1], &mapstart[jd - 1], &k);
        mapstart[jd - 1] = next;
        for (int j = jd; j <= jd + k - 1; ++j) mapstart[j] = next + mapstart[j] - 1;
        jd += k;
    }
    *count = jd - 1;
}

}  // extern "C"
