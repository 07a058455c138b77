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
import sys

import mpmath

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_helmholtz_sat_reference import Equation, helmholtz_row  # noqa: E402  (the same equation)

mpmath.mp.dps = 60

ROW = 24
TEMPS = ["115.73", "119.837753", "130.0"]
RHO_LIQ_GUESS = 1700.0


def main():
    eq = Equation(helmholtz_row(ROW))
    for T in TEMPS:
        p, rv, rl = eq.maxwell(mpmath.mpf(T), RHO_LIQ_GUESS)
        print("%s %.12e %.12e %.12e" % (T, float(p), float(rv), float(rl)))


if __name__ == "__main__":
    main()
