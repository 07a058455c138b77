#!/usr/bin/python3
"""Reference ranks for the rank by elimination (DoColumnOps, DoSparseColumnOps), made with numpy.

Writes tests/solvers/dassl/reference/column_rank.txt, records of
  rank <name> <n>        n rows of the matrix, then "<rank>" (numpy.linalg.matrix_rank)
Cases: products of random integer factors of every inner size (rank deficient and regular; their
numpy rank is checked against the exact rank by rational elimination), Hilbert matrices of order
2 to 10 and random regular matrices with condition numbers up to 1e12 (numpy: full rank).
Run from the repository root: /usr/bin/python3 tools/make_column_rank_reference.py
"""
from fractions import Fraction

import numpy as np
import scipy.linalg


def exact_rank(a):
    m = [[Fraction(int(v)) for v in row] for row in a]
    rows, cols, r = len(m), len(m[0]), 0
    for c in range(cols):
        p = next((i for i in range(r, rows) if m[i][c] != 0), None)
        if p is None:
            continue
        m[r], m[p] = m[p], m[r]
        for i in range(r + 1, rows):
            f = m[i][c] / m[r][c]
            for j in range(c, cols):
                m[i][j] -= f * m[r][j]
        r += 1
    return r


cases = {
    # singular values 112, 42.6 and 6.7e-15: elimination leaves 2.1e-14 in the last column
    "product3_rank2": np.array([[8, -20, -28], [26, -51, -13], [46, -80, 34]], dtype=float),
    "product4_rank2": np.array([[-44, 24, -23, -28], [-68, 36, 4, -52], [8, -8, 136, -24], [22, -14, 84, -2]],
                               dtype=float),
}
rng = np.random.default_rng(104)
for t in range(240):
    n = int(rng.integers(2, 11))
    inner = int(rng.integers(1, n + 1))
    high = int(rng.choice([9, 99, 999]))
    a = rng.integers(-high, high + 1, (n, inner)).astype(float) @ rng.integers(-9, 10, (inner, n)).astype(float)
    assert np.linalg.matrix_rank(a) == exact_rank(a.tolist())
    cases[f"product{t}"] = a
for n in range(2, 11):
    cases[f"hilbert{n}"] = scipy.linalg.hilbert(n)
for t in range(60):
    n = int(rng.integers(2, 11))
    u, _ = np.linalg.qr(rng.standard_normal((n, n)))
    v, _ = np.linalg.qr(rng.standard_normal((n, n)))
    a = (u * np.logspace(0, -float(rng.uniform(6, 12)), n)) @ v.T
    if np.linalg.matrix_rank(a) == n:
        cases[f"ill{t}"] = a


def row(values):
    return " ".join(repr(float(v)) for v in values) + "\n"


with open("tests/solvers/dassl/reference/column_rank.txt", "w") as out:
    for name, a in cases.items():
        out.write(f"rank {name} {a.shape[0]}\n")
        for r in a:
            out.write(row(r))
        out.write(f"{np.linalg.matrix_rank(a)}\n")
