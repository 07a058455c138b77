#!/usr/bin/python3
"""Reference values of the pressure term of the Tait liquid's specific heat.

Run offline with Debian's python3-scipy and python3-numpy:

    /usr/bin/python3 tools/make_tait_reference.py > tests/properties/liquids/reference/tait_cp_term.csv

The term is -T_K * integral from cp_ref_p to p of d2v/dT2 dp' for the Tait liquid
v = (1 - C ln(1 + (p - p_r) / B(T))) / (rho_r (1 - alpha T_K)), B = B0 + B1 T_K + B2 T_K^2 + B3 T_K^3.
d2v/dT2 is taken by Richardson-extrapolated central differences in extended precision and the
pressure integral by adaptive quadrature (scipy.integrate.quad); nothing of the closed form is used.
Columns: p [Pa], T [degC], term [J/(kg K)].
"""
import numpy as np
from scipy.integrate import quad

RHO_R, ALPHA, C = 1100.0, 6e-4, 0.0894
B = (6e8, -1.5e6, 1000.0, -1.0)
P_R, CP_REF_P = 1e5, 2e5


def v(p, tk):
    tk = np.longdouble(tk)
    b = B[0] + tk * (B[1] + tk * (B[2] + tk * B[3]))
    return (1 - C * np.log1p((np.longdouble(p) - P_R) / b)) / (RHO_R * (1 - ALPHA * tk))


def v_tt(p, tk):
    def d2(h):
        return (v(p, tk + h) - 2 * v(p, tk) + v(p, tk - h)) / (np.longdouble(h) * h)
    h = 0.05
    return float((16 * d2(h / 2) - d2(h)) / 15)


def main():
    print("# p_Pa,T_degC,term")
    for p, t in ((5e7, 40.0), (1e7, 0.0), (2e8, 90.0), (1e5, 25.0), (3e7, -20.0)):
        tk = t + 273.15
        integral, _ = quad(lambda q: v_tt(q, tk), CP_REF_P, p, epsabs=0, epsrel=1e-11, limit=200)
        print(f"{p:.1f},{t:.2f},{-tk * integral:.12g}")


if __name__ == "__main__":
    main()
