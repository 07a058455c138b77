#!/usr/bin/python3
"""Reference numbers for the implicit linear-analysis tests, made with numpy and scipy.

Writes tests/linear_analysis/reference/implicit_la.txt with two kinds of record:
  rank <name> <n>        n rows of the matrix, then "<rank>" (numpy.linalg.matrix_rank)
  pencil <name> <n>      n rows of E, n rows of A, then the finite generalized eigenvalues of
                         (A, E) (scipy.linalg.eig(A, E)) as "re im", sorted by real part and
                         then imaginary part, after a line with their count
Run from the repository root: /usr/bin/python3 tools/make_implicit_la_reference.py
"""
import numpy as np
import scipy.linalg

RANK_CASES = {
    # identity: full rank
    "identity4": np.eye(4),
    # last column zero, the others independent
    "last_zero": [[2.0, 1.0, 0.0], [1.0, 4.0, 0.0], [0.0, 1.0, 0.0]],
    # first column zero, the others independent
    "first_zero": [[0.0, 1.0, 2.0, 0.0], [0.0, 4.0, 0.0, 1.0], [0.0, 0.0, 1.0, 2.0], [0.0, 1.0, 0.0, 0.0]],
    # column 3 = column 0 + column 1, column 4 = 2 column 2 - column 0
    "two_dependent": [
        [4.0, 1.0, 0.0, 5.0, -4.0],
        [2.0, 0.0, 1.0, 2.0, 0.0],
        [0.0, 2.0, 0.0, 2.0, 0.0],
        [1.0, 0.0, 2.0, 1.0, 3.0],
        [0.0, 0.0, 0.0, 0.0, 0.0],
    ],
    # a zero row and two equal columns in the middle; a row interchange is needed at column 0
    "equal_columns": [
        [0.0, 1.0, 1.0, 0.0],
        [2.0, 0.0, 0.0, 1.0],
        [0.0, 0.0, 0.0, 0.0],
        [1.0, 4.0, 4.0, 0.0],
    ],
    # all zero
    "zero3": np.zeros((3, 3)),
    # row 3 = row 0 + row 1, row 4 = 2 row 2 - row 0, column 3 zero: elimination leaves a residue
    # of 4.16e-16 where the exact value is 0
    "rounding_residue": [
        [1.0, 2.0, 0.0, 0.0, 1.0],
        [0.0, 1.0, 3.0, 0.0, 0.0],
        [2.0, 0.0, 1.0, 0.0, 4.0],
        [1.0, 3.0, 3.0, 0.0, 1.0],
        [3.0, -2.0, 2.0, 0.0, 7.0],
    ],
    # a product of 5x3 and 3x5 decimal factors: rank 3, its entries rounded
    "decimal_rank3": np.array([[0.1, 0.7, 0.3], [0.2, 0.3, 0.9], [0.7, 0.1, 0.4], [0.3, 0.6, 0.2],
                               [0.9, 0.2, 0.1]]) @ np.array([[0.3, 0.1, 0.7, 0.2, 0.9],
                                                             [0.6, 0.4, 0.1, 0.8, 0.3],
                                                             [0.2, 0.9, 0.5, 0.3, 0.7]]),
    # the same shape with dyadic factors, whose entries are exact
    "dyadic_rank3": np.array([[0.5, 0.25, 1.0], [1.0, 0.5, 0.75], [0.25, 1.0, 0.5], [0.75, 0.5, 0.25],
                              [1.0, 0.25, 0.5]]) @ np.array([[0.5, 1.0, 0.25, 0.75, 1.0],
                                                             [0.25, 0.5, 1.0, 0.5, 0.75],
                                                             [1.0, 0.25, 0.5, 0.25, 0.5]]),
    # full rank with columns of very different sizes: a small column is not a zero one
    "scaled_columns": [[1.0, 2e-12, 0.0], [0.0, 1e-12, 3.0], [2.0, 0.0, 1.0]],
}

# Pencils (E, A) of index at most 1: the finite generalized eigenvalues are eigenvalues of the
# reduced state matrix A*, whose other eigenvalues are 0, one per algebraic row.
PENCILS = {
    "worked_index1": ([[1, 0], [0, 0]], [[-1, 1], [1, -2]]),
    "worked_three": ([[1, 0, 0], [0, 1, 0], [0, 0, 0]], [[-1, 0, 1], [0, -2, 1], [1, 1, -1]]),
    "regular3": ([[2, 0, 1], [0, 1, 0], [1, 0, 3]], [[-1, 2, 0], [0, -3, 1], [0.5, 0, -2]]),
    "oscillator_dae": (
        [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 2, 0], [0, 0, 0, 0]],
        [[-0.2, 3, 0, 1], [-3, -0.2, 0, 0], [0, 1, -1, 0.5], [1, 0, 1, -2]],
    ),
}


def row(values):
    return " ".join(repr(float(v)) for v in values) + "\n"


with open("tests/linear_analysis/reference/implicit_la.txt", "w") as out:
    for name, m in RANK_CASES.items():
        a = np.array(m, dtype=float)
        out.write(f"rank {name} {a.shape[0]}\n")
        for r in a:
            out.write(row(r))
        out.write(f"{np.linalg.matrix_rank(a)}\n")
    for name, (e, a) in PENCILS.items():
        e = np.array(e, dtype=float)
        a = np.array(a, dtype=float)
        n = e.shape[0]
        out.write(f"pencil {name} {n}\n")
        for r in e:
            out.write(row(r))
        for r in a:
            out.write(row(r))
        w = scipy.linalg.eig(a, e, right=False)
        finite = [v for v in w if np.isfinite(v)]
        out.write(f"{len(finite)}\n")
        for v in sorted(finite, key=lambda z: (z.real, z.imag)):
            out.write(f"{v.real:.17e} {v.imag:.17e}\n")
