#!/usr/bin/python3
"""Reference solution of Robertson's kinetics for the DAE integrator tests, made with Debian's
python3-scipy.

Robertson's problem y1' = -0.04 y1 + 1e4 y2 y3, y2' = 0.04 y1 - 1e4 y2 y3 - 3e7 y2^2, with the
conservation law y1 + y2 + y3 = 1 as the third equation of the DAE form, from y(0) = (1, 0, 0).
The ODE form (y3' = 3e7 y2^2) is integrated with scipy's Radau at rtol 1e-13 and with ODEPACK's
LSODA (odeint) at rtol 1e-13, both with the analytic Jacobian; the script checks that the two
agree to 1e-9 relative in y1, y2 and y3 at every output time, and that Radau's values keep the
conservation law to 1e-14, and writes Radau's values.

Writes tests/solvers/reference/robertson_dae.txt: one line "t y1 y2 y3" per decade from 1e-6 to
1e11. Run from the repository root: /usr/bin/python3 tools/make_robertson_reference.py
"""
import numpy as np
from scipy.integrate import odeint, solve_ivp


def f(t, y):
    return [-0.04 * y[0] + 1e4 * y[1] * y[2],
            0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2,
            3e7 * y[1] ** 2]


def jac(t, y):
    return [[-0.04, 1e4 * y[2], 1e4 * y[1]],
            [0.04, -1e4 * y[2] - 6e7 * y[1], -1e4 * y[1]],
            [0.0, 6e7 * y[1], 0.0]]


times = [10.0 ** k for k in range(-6, 12)]
radau = solve_ivp(f, (0.0, times[-1]), [1.0, 0.0, 0.0], method="Radau", rtol=1e-13,
                  atol=[1e-22, 1e-28, 1e-22], jac=jac, t_eval=times)
assert radau.status == 0, radau.message
lsoda = odeint(lambda y, t: f(t, y), [1.0, 0.0, 0.0], [0.0] + times, Dfun=lambda y, t: jac(t, y),
               rtol=1e-13, atol=[1e-24, 1e-30, 1e-24], mxstep=10 ** 7)[1:]
for k, t in enumerate(times):
    for i in (0, 1, 2):
        a, b = radau.y[i, k], lsoda[k, i]
        assert abs(a - b) <= 1e-9 * abs(a), (t, i, a, b)
    assert abs(sum(radau.y[:, k]) - 1.0) <= 1e-14, (t, sum(radau.y[:, k]))

with open("tests/solvers/reference/robertson_dae.txt", "w") as out:
    out.write("# t y1 y2 y3: Robertson's kinetics with y1 + y2 + y3 = 1 (tools/make_robertson_reference.py)\n")
    for k, t in enumerate(times):
        out.write(f"{t:.1e} " + " ".join(f"{v:.16e}" for v in radau.y[:, k]) + "\n")
