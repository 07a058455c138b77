#!/usr/bin/python3
"""Reference data for the LSODA work and accuracy tests, made with Debian's python3-scipy.

Writes
  tests/solvers/reference/odepack_lsoda_work.txt: per problem and tolerance one line
    "<problem> <rtol> <steps> <f-evaluations> <jacobians> <error>" from the ODEPACK LSODA of
    scipy's odeint (one call from 0 to the end time, full output, Jacobian by differences, no
    step limit), for ROBER, HIRES, VDPOL and OREGO of the Test Set for IVP Solvers (tolerances
    as in make_lsoda_reference.py, error = largest relative error against the Test Set's
    reference), for the chemical problem E5 of Hairer and Wanner (atol 1e-20, error = largest
    absolute error of y2 and y3 at t = 1e13) and for the Arenstorf orbit (atol 1e-12, error =
    largest absolute error at one period);
  tests/solvers/reference/e5_arenstorf_solutions.txt: "e5 <t> <y1> <y2> <y3> <y4>" for
    t = 10^k, k = 0 .. 13, from Radau IIA (rtol 1e-12, atol 1e-30, exact Jacobian), checked here
    against scipy's BDF and ODEPACK at the same tolerances (to 1e-7 relative plus 1e-24, the
    rounding residue of y2 - y3 - y4) wherever the components exceed 1e-18; "arenstorf <T> <y1> <y2> <y3> <y4>" at one
    period from DOP853 (rtol 2.3e-14, atol 1e-16), checked against Radau IIA at rtol 1e-13.
Run from the repository root: /usr/bin/python3 tools/make_lsoda_work_reference.py
"""
import numpy as np
from scipy.integrate import odeint, solve_ivp
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stiff_test_problems import PROBLEMS  # noqa: E402


# E5 (Hairer and Wanner): y2 = y3 + y4 holds for all t.
E5_A, E5_B, E5_C, E5_M = 7.89e-10, 1.1e7, 1.13e3, 1e6
E5_Y0 = [1.76e-3, 0.0, 0.0, 0.0]
E5_TEND = 1e13


def e5(y, t):
    d1 = -E5_A * y[0] - E5_B * y[0] * y[2]
    d2 = E5_A * y[0] - E5_M * E5_C * y[1] * y[2]
    d4 = E5_B * y[0] * y[2] - E5_C * y[3]
    return [d1, d2, d2 - d4, d4]


def e5_jacobian(y, t):
    mc = E5_M * E5_C
    return np.array([[-E5_A - E5_B * y[2], 0.0, -E5_B * y[0], 0.0],
                     [E5_A, -mc * y[2], -mc * y[1], 0.0],
                     [E5_A - E5_B * y[2], -mc * y[2], -mc * y[1] - E5_B * y[0], E5_C],
                     [E5_B * y[2], 0.0, E5_B * y[0], -E5_C]])


# The Arenstorf orbit: periodic with period ARENSTORF_T.
MU = 0.012277471
ARENSTORF_Y0 = [0.994, 0.0, 0.0, -2.00158510637908]
ARENSTORF_T = 17.0652165601579625


def arenstorf(y, t):
    mup = 1 - MU
    d1 = ((y[0] + MU) ** 2 + y[1] ** 2) ** 1.5
    d2 = ((y[0] - mup) ** 2 + y[1] ** 2) ** 1.5
    return [y[2], y[3],
            y[0] + 2 * y[3] - mup * (y[0] + MU) / d1 - MU * (y[0] - mup) / d2,
            y[1] - 2 * y[2] - mup * y[1] / d1 - MU * y[1] / d2]


def lsoda_run(f, y0, tend, rtol, atol):
    y, info = odeint(f, y0, [0.0, tend], rtol=rtol, atol=atol, full_output=True, mxstep=10 ** 8)
    assert info["message"].startswith("Integration successful"), info["message"]
    return y[-1], int(info["nst"][-1]), int(info["nfe"][-1]), int(info["nje"][-1])


# E5 at decade times
ts = [10.0 ** k for k in range(0, 14)]
radau = solve_ivp(lambda t, y: e5(y, t), [0, E5_TEND], E5_Y0, method="Radau", rtol=1e-12, atol=1e-30,
                  t_eval=ts, jac=lambda t, y: e5_jacobian(y, t))
bdf = solve_ivp(lambda t, y: e5(y, t), [0, E5_TEND], E5_Y0, method="BDF", rtol=1e-12, atol=1e-30,
                t_eval=ts, jac=lambda t, y: e5_jacobian(y, t))
lsoda_tight = odeint(e5, E5_Y0, [0.0] + ts, rtol=1e-12, atol=1e-30, mxstep=10 ** 8, Dfun=e5_jacobian)[1:]
assert radau.success and bdf.success
for i in range(len(ts)):
    for other in (bdf.y[:, i], lsoda_tight[i]):
        for j in range(4):
            if abs(radau.y[j, i]) > 1e-18:
                assert abs(other[j] - radau.y[j, i]) <= 1e-7 * abs(radau.y[j, i]) + 1e-24, (ts[i], j)
e5_ref_end = radau.y[:, -1]

# Arenstorf at one period
dop = solve_ivp(lambda t, y: arenstorf(y, t), [0, ARENSTORF_T], ARENSTORF_Y0, method="DOP853", rtol=2.3e-14,
                atol=1e-16)
rad = solve_ivp(lambda t, y: arenstorf(y, t), [0, ARENSTORF_T], ARENSTORF_Y0, method="Radau", rtol=1e-13,
                atol=1e-16)
assert dop.success and rad.success
arenstorf_ref = dop.y[:, -1]
assert np.max(np.abs(arenstorf_ref - rad.y[:, -1])) < 1e-8

with open("tests/solvers/reference/e5_arenstorf_solutions.txt", "w") as out:
    out.write("# e5 <t> <y1> <y2> <y3> <y4>: Radau IIA, rtol 1e-12, atol 1e-30\n")
    for i, t in enumerate(ts):
        out.write(f"e5 {t:g} " + " ".join(f"{v:.17e}" for v in radau.y[:, i]) + "\n")
    out.write("# arenstorf <T> <y1> <y2> <y3> <y4>: DOP853, rtol 2.3e-14, atol 1e-16\n")
    out.write(f"arenstorf {ARENSTORF_T!r} " + " ".join(f"{v:.17e}" for v in arenstorf_ref) + "\n")

TEST_SET = PROBLEMS

with open("tests/solvers/reference/odepack_lsoda_work.txt", "w") as out:
    out.write("# problem rtol steps f_evaluations jacobians error\n")
    for name, f, y0, tend, relative, ref in TEST_SET:
        for tol in (1e-4, 1e-6, 1e-8, 1e-10):
            y, nst, nfe, nje = lsoda_run(f, y0, tend, tol, 1e-16 if relative else tol)
            err = max(abs(y[i] - ref[i]) / abs(ref[i]) for i in range(len(ref)))
            out.write(f"{name} {tol:g} {nst} {nfe} {nje} {err:.3e}\n")
    for tol in (1e-6, 1e-8, 1e-10):
        y, nst, nfe, nje = lsoda_run(e5, E5_Y0, E5_TEND, tol, 1e-20)
        err = max(abs(y[i] - e5_ref_end[i]) for i in (1, 2))
        out.write(f"E5 {tol:g} {nst} {nfe} {nje} {err:.3e}\n")
    for tol in (1e-6, 1e-8, 1e-10):
        y, nst, nfe, nje = lsoda_run(arenstorf, ARENSTORF_Y0, ARENSTORF_T, tol, 1e-12)
        err = np.max(np.abs(y - arenstorf_ref))
        out.write(f"ARENSTORF {tol:g} {nst} {nfe} {nje} {err:.3e}\n")
