#!/usr/bin/python3
"""Reference values of the Peng-Robinson equation with volume translation for the R134A row
(M 102.032 g/mol, omega 0.32684, Tc 374.21 K, pc 4059.28 kPa, c 0.001032 dm3/mol).

Writes tests/properties/two_phase/reference/pr_r134a.txt, one line per state:
    rho T p dp/dv d2p/dv2 dp/dT u_res s_res a_res cv_res
p and its derivatives from the closed form of the equation; the residual parts by numerical
integration (scipy.integrate.quad) of the Maxwell relations over the physical volume w from w
to infinity:
    u_res  = -int (T dp/dT - p) dw,   s_res = -int (dp/dT - R/w) dw,
    a_res  =  int (p - R T/w) dw,     cv_res = -T int d2p/dT2 dw.
Run from the repository root with Debian's python3-scipy.
"""
import math

from scipy.integrate import quad

M, OMEGA, TC, PC, CT, RM = 102.032, 0.32684, 374.21, 4059.28, 0.001032, 8.314472
R = RM / (0.001 * M)
A = 0.45724 * R * R * TC * TC / (1000.0 * PC)
B = 0.0778 * R * TC / (1000.0 * PC)
C = CT / M
K = 0.37464 + 1.54226 * OMEGA - 0.26992 * OMEGA ** 2


def alpha(t):
    return (1.0 + K * (1.0 - math.sqrt(t / TC))) ** 2


def alpha_t(t, h=None):
    s = math.sqrt(t / TC)
    return -K * (1.0 + K * (1.0 - s)) / (TC * s)


def alpha_tt(t):
    return K * (1.0 + K) / (2.0 * math.sqrt(TC) * t ** 1.5)


def D(v):
    return v * v + 2.0 * B * v - B * B


def p_w(w, t):
    v = w + C
    return R * t / (v - B) - A * alpha(t) / D(v)


def dpdt_w(w, t):
    v = w + C
    return R / (v - B) - A * alpha_t(t) / D(v)


def d2pdt2_w(w, t):
    v = w + C
    return -A * alpha_tt(t) / D(v)


def dpdv_w(w, t):
    v = w + C
    return -R * t / (v - B) ** 2 + 2.0 * A * alpha(t) * (v + B) / D(v) ** 2


def d2pdv2_w(w, t):
    v = w + C
    return 2.0 * R * t / (v - B) ** 3 - 2.0 * A * alpha(t) * (3 * v * v + 6 * B * v + 5 * B * B) / D(v) ** 3


def integral(f, w):
    opts = dict(epsabs=0.0, epsrel=1e-13, limit=500)
    # split at a multiple of w so that quad sees the steep part and the tail separately
    a, _ = quad(f, w, 50.0 * w, **opts)
    b, _ = quad(f, 50.0 * w, math.inf, **opts)
    return a + b


STATES = [(1200.0, 300.0), (1400.0, 220.0), (30.0, 300.0), (2.0, 250.0), (500.0, 400.0), (100.0, 450.0)]

with open("tests/properties/two_phase/reference/pr_r134a.txt", "w") as out:
    out.write("# rho T p dpdv d2pdv2 dpdT u_res s_res a_res cv_res (tools/make_two_phase_reference.py)\n")
    for rho, t in STATES:
        w = 1.0 / rho
        u = -integral(lambda x: t * dpdt_w(x, t) - p_w(x, t), w)
        s = -integral(lambda x: dpdt_w(x, t) - R / x, w)
        a = integral(lambda x: p_w(x, t) - R * t / x, w)
        cv = -t * integral(lambda x: d2pdt2_w(x, t), w)
        vals = [rho, t, p_w(w, t), dpdv_w(w, t), d2pdv2_w(w, t), dpdt_w(w, t), u, s, a, cv]
        out.write(" ".join("%.17g" % v for v in vals) + "\n")
