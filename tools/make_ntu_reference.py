#!/usr/bin/python3
"""Effectiveness of parallel-flow and counter-flow exchangers by integrating the two-stream
equations, for the NTU tests.

Run offline with Debian's python3-scipy:

    /usr/bin/python3 tools/make_ntu_reference.py > tests/properties/heat_transfer/reference/ntu_two_stream.csv

Along the dimensionless length x in [0, 1], with the hot stream of capacity Cmin entering at
x = 0 at temperature 1 and the cold stream (capacity Cmin/Cr) entering at 0:
    dTh/dx = -NTU (Th - Tc)
    dTc/dx = +/- Cr NTU (Th - Tc)   (+ parallel flow, cold entering at x = 0;
                                     - counter flow, cold entering at x = 1)
The effectiveness is 1 - Th(1). Counter flow is a two-point problem; the solution is linear in
the unknown Tc(0), so two integrations from x = 0 give it exactly.
Columns: configuration (1 counter, 2 parallel), NTU, Cr, effectiveness.
"""
from scipy.integrate import solve_ivp

RTOL = 1e-12
ATOL = 1e-14


def integrate(ntu, cr, sign, tc0):
    def rhs(_x, y):
        d = y[0] - y[1]
        return [-ntu * d, sign * cr * ntu * d]

    sol = solve_ivp(rhs, (0.0, 1.0), [1.0, tc0], method="DOP853", rtol=RTOL, atol=ATOL)
    return sol.y[0][-1], sol.y[1][-1]


def parallel(ntu, cr):
    th1, _ = integrate(ntu, cr, +1.0, 0.0)
    return 1.0 - th1


def counter(ntu, cr):
    # Tc(1) = 0 fixes Tc(0): Tc(1) is affine in Tc(0)
    _, a = integrate(ntu, cr, -1.0, 0.0)
    _, b = integrate(ntu, cr, -1.0, 1.0)
    tc0 = -a / (b - a)
    th1, _ = integrate(ntu, cr, -1.0, tc0)
    return 1.0 - th1


def main():
    print("# configuration,NTU,Cr,effectiveness")
    for ntu in (0.1, 0.5, 1.0, 2.0, 5.0):
        for cr in (0.0, 0.25, 0.5, 0.75, 0.999, 1.0):
            print(f"1,{ntu:.6g},{cr:.6g},{counter(ntu, cr):.15g}")
            print(f"2,{ntu:.6g},{cr:.6g},{parallel(ntu, cr):.15g}")


if __name__ == "__main__":
    main()
