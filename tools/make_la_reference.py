#!/usr/bin/python3
"""Reference eigenvalues for the linear-analysis tests, made with numpy.

Writes tests/linear_analysis/reference/la_eigen.txt: for each matrix a line "<name> <n>",
the n rows of the matrix, then its n eigenvalues as "re im", sorted by real part and then
imaginary part. Run from the repository root: /usr/bin/python3 tools/make_la_reference.py
"""
import numpy as np

MATRICES = {
    # the total state matrix of the linear test model (x' = A x + b_u u + b_v v, v = 2 x0 + u)
    "linear_model": [[-1.0, 2.0, 0.0], [2.0, -3.0, 1.0], [-1.5, 0.0, -2.0]],
    # a matrix with one complex pair and two real eigenvalues
    "oscillator": [[-0.5, 3.0, 0.0, 0.2], [-3.0, -0.5, 0.1, 0.0], [0.0, 0.0, -2.0, 1.0], [0.3, 0.0, 0.0, -4.0]],
}

with open("tests/linear_analysis/reference/la_eigen.txt", "w") as out:
    for name, rows in MATRICES.items():
        a = np.array(rows)
        n = a.shape[0]
        out.write(f"{name} {n}\n")
        for r in rows:
            out.write(" ".join(repr(v) for v in r) + "\n")
        w = np.linalg.eigvals(a)
        for v in sorted(w, key=lambda z: (z.real, z.imag)):
            out.write(f"{v.real:.17e} {v.imag:.17e}\n")
