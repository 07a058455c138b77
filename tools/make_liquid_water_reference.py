#!/usr/bin/python3
"""Reference states of liquid water for the thermal-hydraulic liquid tests.

Run offline with Debian's python3-iapws (IAPWS-95, R6-95(2018); viscosity by the IAPWS 2008
release, thermal conductivity by the IAPWS 2011 release, as python3-iapws implements them):

    /usr/bin/python3 tools/make_liquid_water_reference.py > tests/properties/liquids/reference/water_iapws.csv

Columns: pressure [Pa], temperature [degC], density [kg/m3], cp [J/(kg K)],
h(p, T) - h(p, 20 degC) [J/kg], s(p, T) - s(p, 20 degC) [J/(kg K)], viscosity [Pa s],
conductivity [W/(m K)]. Rows at 101325 Pa run from 0.01 to 99 degC; rows above 1 atm (up to
50 MPa) are for the density.
"""
from iapws import IAPWS95

P_ATM = 101325.0


def state(p, t):
    return IAPWS95(T=t + 273.15, P=p * 1e-6)


def main():
    print("# p_Pa,T_degC,rho,cp,dh,ds,mu,lambda")
    temperatures = [0.01] + [float(t) for t in range(1, 100, 2)] + [99.0]
    ref = state(P_ATM, 20.0)
    for t in temperatures:
        w = state(P_ATM, t)
        print(f"{P_ATM:.1f},{t:.2f},{w.rho:.10g},{w.cp * 1e3:.10g},{(w.h - ref.h) * 1e3:.10g},"
              f"{(w.s - ref.s) * 1e3:.10g},{w.mu:.10g},{w.k:.10g}")
    for p in (1e6, 5e6, 10e6, 20e6, 30e6, 40e6, 50e6):
        ref = state(p, 20.0)
        for t in (1.0, 10.0, 20.0, 40.0, 60.0, 80.0, 99.0):
            w = state(p, t)
            print(f"{p:.1f},{t:.2f},{w.rho:.10g},{w.cp * 1e3:.10g},{(w.h - ref.h) * 1e3:.10g},"
                  f"{(w.s - ref.s) * 1e3:.10g},{w.mu:.10g},{w.k:.10g}")


if __name__ == "__main__":
    main()
