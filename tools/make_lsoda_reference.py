#!/usr/bin/python3
"""Reference data for the LU kit and the LSODA integrator tests, made with Debian's python3-scipy.

Writes
  tests/solvers/reference/lu_reference.txt: per matrix "matrix <name> <n>", its n rows, then
    "pivots" (1-based, LAPACK dgetrf), the n rows of dgetrf's factors (L below the diagonal with
    LAPACK's row order, U on and above), "rcond <true reciprocal 1-norm condition>" (from the
    inverse of dgetri), and "equ r... | c... | rowcnd colcnd amax info" from dgeequ;
  tests/solvers/reference/odepack_stiff.txt: per problem and tolerance one line
    "<problem> <tol> <steps> <f-evaluations> <jacobians> <largest relative error>" from the
    ODEPACK LSODA of scipy's odeint (full output, Jacobian by differences), the error measured
    against the reference solutions of the Test Set for IVP Solvers.
Run from the repository root: /usr/bin/python3 tools/make_lsoda_reference.py
"""
import numpy as np
from scipy.integrate import odeint
from scipy.linalg import lapack
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stiff_test_problems import PROBLEMS  # noqa: E402

MATRICES = {
    "pivoting4": [[1.0, 2.0, 3.0, 4.0], [4.0, 1.0, -2.0, 0.5], [-3.0, 7.0, 1.0, 2.0], [2.0, -1.0, 5.0, -6.0]],
    "hilbert5": [[1.0 / (i + j + 1) for j in range(5)] for i in range(5)],
    "diag_dominant3": [[10.0, -1.0, 2.0], [1.0, 8.0, -3.0], [-2.0, 1.0, 12.0]],
    "graded3": [[1.0, 1e3, 0.0], [1e-3, 2.0, 1e5], [0.0, 3.0, 1e-2]],
}

with open("tests/solvers/reference/lu_reference.txt", "w") as out:
    for name, rows in MATRICES.items():
        a = np.array(rows, dtype=float)
        n = a.shape[0]
        out.write(f"matrix {name} {n}\n")
        for r in rows:
            out.write(" ".join(repr(float(v)) for v in r) + "\n")
        lu, piv, info = lapack.dgetrf(a)
        assert info == 0
        out.write("pivots " + " ".join(str(int(p) + 1) for p in piv) + "\n")
        for i in range(n):
            out.write(" ".join(f"{v:.17e}" for v in lu[i]) + "\n")
        inv, info = lapack.dgetri(lu, piv)
        assert info == 0
        true_rcond = 1.0 / (np.abs(a).sum(axis=0).max() * np.abs(inv).sum(axis=0).max())
        out.write(f"rcond {true_rcond:.17e}\n")
        r, c, rowcnd, colcnd, amax, info = lapack.dgeequ(a)
        out.write("equ " + " ".join(f"{v:.17e}" for v in r) + " | " + " ".join(f"{v:.17e}" for v in c)
                  + f" | {rowcnd:.17e} {colcnd:.17e} {amax:.17e} {info}\n")



with open("tests/solvers/reference/odepack_stiff.txt", "w") as out:
    out.write("# problem tolerance steps f_evaluations jacobians largest_relative_error\n")
    for name, f, y0, tend, relative, ref in PROBLEMS:
        for tol in (1e-6, 1e-8):
            atol = 1e-16 if relative else tol
            y, info = odeint(f, y0, [0.0, tend], rtol=tol, atol=atol, full_output=True, mxstep=1000000)
            err = max(abs(y[-1][i] - ref[i]) / abs(ref[i]) for i in range(len(ref)))
            out.write(f"{name} {tol:g} {int(info['nst'][-1])} {int(info['nfe'][-1])} "
                      f"{int(info['nje'][-1])} {err:.3e}\n")
