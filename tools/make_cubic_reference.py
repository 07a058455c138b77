#!/usr/bin/python3
"""Reference values of one-axis cubic splines from scipy.interpolate.CubicSpline.

Writes tests/numerics/reference/cubic_reference.txt: per case a header line
'case <name> <lower type> <lower slope> <upper type> <upper slope>', a line of knots, a line
of ordinates, then lines 'x f(x) f'(x) f''(x)'. End types: 1 natural, 2 clamped, 3 periodic.
Run from the repository root with Debian's python3-scipy.
"""
import numpy as np
from scipy.interpolate import CubicSpline

x = np.array([0.0, 0.7, 1.5, 2.2, 3.0, 4.1, 4.5])
y = np.sin(x) + 0.3 * x
xp = np.array([0.0, 0.6, 1.1, 2.0, 2.9, 3.5, 4.7, 5.4, 2 * np.pi])
yp = np.sin(xp) + np.cos(2 * xp)
yp[-1] = yp[0]

cases = [
    ("natural", x, y, (1, 0.0), (1, 0.0), "natural"),
    ("clamped", x, y, (2, 0.5), (2, -1.0), ((1, 0.5), (1, -1.0))),
    ("mixed", x, y, (2, 1.5), (1, 0.0), ((1, 1.5), (2, 0.0))),
    ("periodic", xp, yp, (3, 0.0), (1, 0.0), "periodic"),
]
with open("tests/numerics/reference/cubic_reference.txt", "w") as out:
    for name, kx, ky, lower, upper, bc in cases:
        s = CubicSpline(kx, ky, bc_type=bc)
        out.write("case %s %d %.17g %d %.17g\n" % (name, lower[0], lower[1], upper[0], upper[1]))
        out.write(" ".join("%.17g" % v for v in kx) + "\n")
        out.write(" ".join("%.17g" % v for v in ky) + "\n")
        lo, hi = kx[0], kx[-1]
        pts = np.concatenate([kx, np.linspace(lo, hi, 23)[1:-1]])
        if name != "periodic":
            pts = np.concatenate([pts, [lo - 0.4, hi + 0.5]])  # cubic continuation outside
        for p in pts:
            out.write("%.17g %.17g %.17g %.17g\n" % (p, s(p), s(p, 1), s(p, 2)))
        out.write("end\n")
