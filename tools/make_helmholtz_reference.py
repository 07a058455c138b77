#!/usr/bin/python3
"""Reference states of water from Debian's python3-iapws (IAPWS-95, Wagner & Pruss 2002).

Writes tests/properties/two_phase/reference/iapws95_water.txt: T [K], rho [kg/m3], p [Pa],
cv, cp [J/(kg K)], w [m/s], h, s relative to the first row [J/kg, J/(kg K)]. The states lie
away from the critical point, where the two non-analytic terms of IAPWS-95 are negligible.
Run with the system interpreter: /usr/bin/python3 tools/make_helmholtz_reference.py
"""
import os

from iapws import IAPWS95

STATES = [
    (300.0, 996.556), (500.0, 838.025), (280.0, 999.9), (350.0, 980.0), (420.0, 940.0),
    (600.0, 700.0), (700.0, 10.0), (900.0, 241.0), (400.0, 0.5), (1000.0, 50.0),
    (1200.0, 800.0), (550.0, 20.0),
]

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "tests", "properties", "two_phase", "reference", "iapws95_water.txt")
rows = []
for t, rho in STATES:
    s = IAPWS95(T=t, rho=rho)
    rows.append((t, rho, s.P * 1e6, s.cv * 1e3, s.cp * 1e3, s.w, s.h * 1e3, s.s * 1e3))
h0, s0 = rows[0][6], rows[0][7]
with open(out, "w") as f:
    f.write("# IAPWS-95 water from python3-iapws %s (tools/make_helmholtz_reference.py)\n" % "1.5")
    f.write("# T rho p cv cp w h-h(row 1) s-s(row 1)\n")
    for r in rows:
        f.write(" ".join(repr(x) for x in (r[0], r[1], r[2], r[3], r[4], r[5], r[6] - h0, r[7] - s0)) + "\n")
