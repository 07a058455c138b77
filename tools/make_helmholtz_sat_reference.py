#!/usr/bin/python3
"""Saturation states of Helmholtz-energy fluids: water from Debian's python3-iapws (IAPWS-95,
Wagner & Pruss 2002), propane and R1234YF at the lower end of their equations from the Maxwell
condition solved with mpmath from the equations' coefficients in data/two_phase/helmholtz.tsv.

Writes tests/properties/two_phase/reference/helmholtz_sat.txt, one line per state:
    fluid-index T psat rho_vap rho_liq          (K, Pa, kg/m3)
Water: IAPWS95(T=T, x=0) and x=1 of python3-iapws (its own phase-equilibrium solution, with the
non-analytic terms, which move the saturation pressure by less than 1e-7 below 640 K).
Propane (database row 50, Lemmon et al. 2009) and R1234YF (row 39, Lemmon & Akasaka 2022): the
residual Helmholtz energy alpha_r(delta, tau) = sum n tau^t delta^d exp(-delta^l)
+ sum n tau^t delta^d exp(-eta (delta - eps)^md - beta (tau - gam)^mt) is evaluated in 60-digit
arithmetic, and the two reduced densities solve
    delta_l (1 + delta_l ar_d(delta_l)) = delta_v (1 + delta_v ar_d(delta_v))       (equal p)
    ar(delta_l) + delta_l ar_d(delta_l) + ln delta_l = (the same at delta_v)       (equal g)
by mpmath.findroot (the vapour started from the ideal gas at the liquid's Gibbs energy).
Run from the repository root with the system interpreter:
    /usr/bin/python3 tools/make_helmholtz_sat_reference.py
"""
import os

import mpmath

mpmath.mp.dps = 60

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
WATER_T = [273.16, 273.5, 276.0, 280.0, 300.0, 350.0, 400.0, 450.0, 500.0, 550.0, 600.0, 620.0, 640.0]
# (database fluid index, Helmholtz table row, temperatures): the triple points of the database
# and a few kelvin above them.
MAXWELL = [(29, 50, [85.525, 91.212, 100.0]), (20, 39, [122.77, 126.53, 140.0])]


def helmholtz_row(row):
    path = os.path.join(ROOT, "data", "two_phase", "helmholtz.tsv")
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            if int(cells[0]) == row:
                return [mpmath.mpf(c) for c in cells[4:]]
    raise SystemExit("no Helmholtz row %d" % row)


class Equation:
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
        """alpha_r and delta * d alpha_r / d delta."""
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
        """Reduced Gibbs energy less its density-independent part."""
        a, ad = self.ar(delta, tau)
        return a + ad + mpmath.log(delta)

    def kg(self, delta):
        return delta * self.rho_red * self.M  # kg/m3 (rho_red mol/dm3, M g/mol)

    def maxwell(self, T, rho_liq_guess):
        tau = self.t_red / T
        # Liquid start: the root of p = 0 near the guessed density; vapour start: ideal gas with
        # the liquid's Gibbs energy.
        dl = mpmath.findroot(lambda x: self.z(x, tau), rho_liq_guess / (self.rho_red * self.M))
        dv = mpmath.exp(self.g(dl, tau) - 1)
        dl, dv = mpmath.findroot(
            lambda x, y: (x * self.z(x, tau) - y * self.z(y, tau), self.g(x, tau) - self.g(y, tau)), (dl, dv))
        p = dv * self.z(dv, tau) * self.rho_red * 1000 * self.R * T  # Pa
        assert abs(dl * self.z(dl, tau) - dv * self.z(dv, tau)) < mpmath.mpf(10) ** -40 * dl
        return p, self.kg(dv), self.kg(dl)


def main():
    # Imported here, so that the equation above serves scripts that need mpmath only.
    from iapws import IAPWS95

    out = os.path.join(ROOT, "tests", "properties", "two_phase", "reference", "helmholtz_sat.txt")
    rows = []
    for T in WATER_T:
        liq, vap = IAPWS95(T=T, x=0), IAPWS95(T=T, x=1)
        rows.append((5, T, liq.P * 1e6, vap.rho, liq.rho))
    guesses = {29: 730.0, 20: 1700.0}
    for index, row, temps in MAXWELL:
        eq = Equation(helmholtz_row(row))
        for T in temps:
            p, rv, rl = eq.maxwell(mpmath.mpf(T), guesses[index])
            rows.append((index, T, float(p), float(rv), float(rl)))
    with open(out, "w") as f:
        f.write("# Saturation states (tools/make_helmholtz_sat_reference.py): water from python3-iapws\n")
        f.write("# (IAPWS-95), propane and R1234YF from the Maxwell condition of their equations\n")
        f.write("# fluid-index T[K] psat[Pa] rho_vap rho_liq[kg/m3]\n")
        for r in rows:
            f.write("%d %r %.12e %.12e %.12e\n" % r)


if __name__ == "__main__":
    main()
