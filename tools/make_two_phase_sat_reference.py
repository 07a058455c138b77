#!/usr/bin/python3
"""Saturation states of the Peng-Robinson equation with volume translation for the R134A row
(M 102.032 g/mol, omega 0.32684, Tc 374.21 K, pc 4059.28 kPa, c 0.001032 dm3/mol).

Writes tests/properties/two_phase/reference/pr_r134a_sat.txt, one line per temperature:
    T psat rho_vap rho_liq
At each T the saturation pressure solves the equal-area condition
    int_{w_liq}^{w_vap} p(w, T) dw = psat (w_vap - w_liq)
with the phase volumes the outer roots of p(w, T) = psat (numpy.roots on the cubic in the
translated volume), the integral by scipy.integrate.quad and the pressure by scipy.optimize.brentq
between the spinodal pressures. Run from the repository root with Debian's python3-scipy.
"""
import math
import warnings

import numpy
from scipy.integrate import IntegrationWarning, quad
from scipy.optimize import brentq

M, OMEGA, TC, PC, CT, RM = 102.032, 0.32684, 374.21, 4059.28, 0.001032, 8.314472
R = RM / (0.001 * M)
A = 0.45724 * R * R * TC * TC / (1000.0 * PC)
B = 0.0778 * R * TC / (1000.0 * PC)
C = CT / M
K = 0.37464 + 1.54226 * OMEGA - 0.26992 * OMEGA ** 2


def alpha(t):
    return (1.0 + K * (1.0 - math.sqrt(t / TC))) ** 2


def p_w(w, t):
    v = w + C
    return R * t / (v - B) - A * alpha(t) / (v * v + 2.0 * B * v - B * B)


def roots(p, t):
    """Physical volumes w of the real roots v > b of p(v) = p, ascending."""
    aa = A * alpha(t)
    # p (v - b)(v^2 + 2bv - b^2) - R T (v^2 + 2bv - b^2) + aa (v - b) = 0
    c3 = p
    c2 = p * B - R * t
    c1 = aa - 3.0 * p * B * B - 2.0 * B * R * t
    c0 = (B * R * t + B * B * p - aa) * B
    vs = sorted(r.real for r in numpy.roots([c3, c2, c1, c0]) if abs(r.imag) < 1e-9 * abs(r) and r.real > B)
    ws = []
    for v in vs:
        # polish on p(w) = p with Newton steps in w
        w = v - C
        for _ in range(50):
            h = 1e-7 * w
            d = (p_w(w + h, t) - p_w(w - h, t)) / (2 * h)
            step = (p_w(w, t) - p) / d
            w -= step
            if abs(step) < 1e-15 * w:
                break
        ws.append(w)
    return ws


def residual(p, t):
    ws = roots(p, t)
    wl, wv = ws[0], ws[-1]
    area, _ = quad(lambda w: p_w(w, t), wl, wv, epsabs=0.0, epsrel=1e-13, limit=500)
    return area - p * (wv - wl)


def spinodal_pressures(t):
    """The local minimum and maximum of p(w) on the unstable branch: the zeros of dp/dw,
    bracketed on a logarithmic grid of volumes and refined by brentq."""
    def dpdw(w):
        h = 1e-7 * w
        return (p_w(w + h, t) - p_w(w - h, t)) / (2 * h)

    grid = numpy.geomspace(1.0001 * (B - C), 1e4 * B, 20000)
    d = [dpdw(w) for w in grid]
    zeros = [brentq(dpdw, grid[i], grid[i + 1], xtol=1e-18) for i in range(len(grid) - 1) if d[i] * d[i + 1] < 0]
    pmin, pmax = p_w(zeros[0], t), p_w(zeros[1], t)
    return max(pmin, 1.0), pmax


# quad reports roundoff near its 1e-13 request on the steep liquid side; the result is kept
warnings.filterwarnings("ignore", category=IntegrationWarning)

TEMPERATURES = [200.0, 230.0, 260.0, 290.0, 320.0, 345.0, 365.0, 372.0]

with open("tests/properties/two_phase/reference/pr_r134a_sat.txt", "w") as out:
    out.write("# T psat rho_vap rho_liq (tools/make_two_phase_sat_reference.py)\n")
    for t in TEMPERATURES:
        lo, hi = spinodal_pressures(t)
        eps = 1e-9 * (hi - lo)
        p = brentq(lambda x: residual(x, t), lo + eps, hi - eps, xtol=1e-12, rtol=1e-15, maxiter=500)
        ws = roots(p, t)
        out.write("%.17g %.17g %.17g %.17g\n" % (t, p, 1.0 / ws[-1], 1.0 / ws[0]))
