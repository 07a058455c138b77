#!/usr/bin/python3
"""Saturation states of R22 (Helmholtz table row 24, Kamei et al. 1995) at temperatures near its
triple point, where the saturation pressure is a small fraction of rho_l R T: the Maxwell condition
of the equation solved with mpmath in 60-digit arithmetic from the coefficients in
data/two_phase/helmholtz.tsv, as tools/make_helmholtz_sat_reference.py does for propane and
R1234YF (which also needs python3-iapws for water; this script needs mpmath only).

Prints one line per state, pasted into tests/properties/two_phase/tpf_fluid_saturation_triple_test.cpp:
    T psat rho_vap rho_liq          (K, Pa, kg/m3)
Run from the repository root:
    /usr/bin/python3 tools/make_triple_sat_reference.py
"""
import os

import mpmath

mpmath.mp.dps = 60

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
ROW = 24
TEMPS = ["115.73", "119.837753", "130.0"]
RHO_LIQ_GUESS = 1700.0


def helmholtz_row(row):
    with open(os.path.join(ROOT, "data", "two_phase", "helmholtz.tsv")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            if int(cells[0]) == row:
                return [mpmath.mpf(c) for c in cells[4:]]
    raise SystemExit("no Helmholtz row %d" % row)


class Equation:
    """alpha_r = sum n tau^t delta^d exp(-delta^l) + sum n tau^t delta^d exp(-eta (delta - eps)^md
    - beta (tau - gam)^mt), in the row layout of data/two_phase/helmholtz.tsv."""

    def __init__(self, r):
        self.M, self.t_red, self.rho_red, self.R = r[4], r[8], r[9], r[10]
        npoly, ng = int(r[12]), int(r[13])
        n_all = npoly + ng
        n, t, d, l = (r[14 + k * n_all:14 + (k + 1) * n_all] for k in range(4))
        base = 14 + 4 * n_all
        self.poly = list(zip(n[:npoly], t[:npoly], d[:npoly], l[:npoly]))
        self.gauss = [(n[npoly + j], t[npoly + j], d[npoly + j], l[npoly + j], r[base + j], r[base + ng + j],
                       r[base + 2 * ng + j], r[base + 3 * ng + j], r[base + 4 * ng + j]) for j in range(ng)]

    def ar(self, delta, tau):
        a = ad = mpmath.mpf(0)
        for n, t, d, l in self.poly:
            if l:
                dl = delta ** l
                v = n * tau ** t * delta ** d * mpmath.exp(-dl)
                k = d - l * dl
            else:
                v = n * tau ** t * delta ** d
                k = d
            a += v
            ad += v * k
        for n, t, d, md, mt, eta, beta, gam, eps in self.gauss:
            v = n * tau ** t * delta ** d * mpmath.exp(-eta * (delta - eps) ** md - beta * (tau - gam) ** mt)
            a += v
            ad += v * (d - eta * md * (delta - eps) ** (md - 1) * delta)
        return a, ad

    def z(self, delta, tau):
        return 1 + self.ar(delta, tau)[1]

    def g(self, delta, tau):
        a, ad = self.ar(delta, tau)
        return a + ad + mpmath.log(delta)

    def maxwell(self, T):
        tau = self.t_red / T
        dl = mpmath.findroot(lambda x: self.z(x, tau), RHO_LIQ_GUESS / (self.rho_red * self.M))
        dv = mpmath.exp(self.g(dl, tau) - 1)
        dl, dv = mpmath.findroot(
            lambda x, y: (x * self.z(x, tau) - y * self.z(y, tau), self.g(x, tau) - self.g(y, tau)), (dl, dv))
        assert abs(dl * self.z(dl, tau) - dv * self.z(dv, tau)) < mpmath.mpf(10) ** -40 * dl
        p = dv * self.z(dv, tau) * self.rho_red * 1000 * self.R * T
        return p, dv * self.rho_red * self.M, dl * self.rho_red * self.M


def main():
    eq = Equation(helmholtz_row(ROW))
    for T in TEMPS:
        p, rv, rl = eq.maxwell(mpmath.mpf(T))
        print("%s %.12e %.12e %.12e" % (T, float(p), float(rv), float(rl)))


if __name__ == "__main__":
    main()
