#!/usr/bin/python3
"""Reference data for the sparse-kit, level-set and banded-LU tests, made with scipy.

Writes tests/solvers/reference/sparse_kit.txt: one array per line, "<key> <count> <values...>".
Positions, row pointers, column numbers and pivots are 1-based; dense matrices are row-major.
Run from the repository root: /usr/bin/python3 tools/make_sparse_reference.py
"""
import numpy as np
import scipy.sparse as sp
from scipy.linalg import lapack
from scipy.sparse import csgraph

rng = np.random.default_rng(20261214)
out_lines = []


def put(key, values):
    values = list(values)
    text = " ".join(repr(float(v)) if isinstance(v, (float, np.floating)) else str(int(v)) for v in values)
    out_lines.append(f"{key} {len(values)} {text}")


def put_csr(prefix, m):
    m = sp.csr_matrix(m)
    put(prefix + "_ptr", m.indptr + 1)
    put(prefix + "_ind", m.indices + 1)
    put(prefix + "_val", m.data.astype(float))


# Coordinate triples with two duplicates and an empty row, unsorted: scipy sums duplicates.
n = 6
rows = [2, 0, 5, 2, 3, 0, 5, 1, 3, 2, 0, 5, 3, 2]
cols = [4, 1, 0, 4, 3, 5, 2, 1, 0, 0, 1, 5, 5, 2]
vals = rng.uniform(-2.0, 2.0, len(rows))
coo = sp.coo_matrix((vals, (rows, cols)), shape=(n, n))
put("coo_rows", np.array(rows) + 1)
put("coo_cols", np.array(cols) + 1)
put("coo_vals", vals)
put("coo_dense", coo.toarray().ravel())
put("coo_transpose_dense", coo.T.toarray().ravel())

# Two 7 x 7 matrices with sorted rows, their sum and a matrix-vector product.
a = sp.random(7, 7, density=0.35, format="csr", random_state=np.random.RandomState(3))
b = sp.random(7, 7, density=0.35, format="csr", random_state=np.random.RandomState(4))
a.sort_indices()
b.sort_indices()
put_csr("add_a", a)
put_csr("add_b", b)
put("add_sum_dense", (a + b).toarray().ravel())
put("add_scaled_dense", (a - 2.5 * b).toarray().ravel())
x = rng.uniform(-1.0, 1.0, 7)
put("matvec_x", x)
put("matvec_y", a @ x)

# A connected pattern of 14 nodes with sorted rows: breadth-first order from node 1.
m = 14
g = sp.random(m, m, density=0.12, format="csr", random_state=np.random.RandomState(7))
path = sp.diags([np.ones(m - 1)], [1], shape=(m, m))
g = sp.csr_matrix(g + g.T + path + path.T)
g.sort_indices()
put_csr("bfs", g)
put("bfs_order", csgraph.breadth_first_order(g, 0, directed=True, return_predecessors=False) + 1)

# Banded LU: n = 7, ml = 2, mu = 1, in LAPACK band storage with the ml extra rows.
nb, ml, mu = 7, 2, 1
dense = np.zeros((nb, nb))
for j in range(nb):
    for i in range(max(0, j - mu), min(nb, j + ml + 1)):
        dense[i, j] = rng.uniform(-3.0, 3.0)
ab = np.zeros((2 * ml + mu + 1, nb))
for j in range(nb):
    for i in range(max(0, j - mu), min(nb, j + ml + 1)):
        ab[ml + mu + i - j, j] = dense[i, j]
lu, ipiv, info = lapack.dgbtrf(ab, ml, mu)
assert info == 0
rhs = rng.uniform(-1.0, 1.0, nb)
xn, info = lapack.dgbtrs(lu, ml, mu, rhs, ipiv, trans=0)
assert info == 0
xt, info = lapack.dgbtrs(lu, ml, mu, rhs, ipiv, trans=1)
assert info == 0
put("band_dense", dense.ravel())
put("band_rhs", rhs)
put("band_ipiv", ipiv + 1)  # scipy returns 0-based pivots
put("band_x", xn)
put("band_xt", xt)

with open("tests/solvers/reference/sparse_kit.txt", "w") as f:
    f.write("\n".join(out_lines) + "\n")
