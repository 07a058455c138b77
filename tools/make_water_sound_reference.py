#!/usr/bin/python3
"""Speed of sound of liquid water for the thermal-hydraulic liquid tests.

Run offline with Debian's python3-iapws (IAPWS-95, R6-95(2018)):

    /usr/bin/python3 tools/make_water_sound_reference.py > tests/properties/liquids/reference/water_sound_iapws.csv

Columns: pressure [Pa], temperature [degC], speed of sound [m/s], isentropic bulk modulus
rho * w^2 [Pa], cp / cv [-]. Pressures near the reference pressure of the fitted
compressibility of liquid water (1 atm and 1 MPa), 10 to 40 degC.
"""
from iapws import IAPWS95

P_ATM = 101325.0


def main():
    print("# p_Pa,T_degC,w,Ks,gamma")
    for p in (P_ATM, 1e6):
        for t in range(10, 41, 5):
            w = IAPWS95(T=t + 273.15, P=p * 1e-6)
            print(f"{p:.1f},{t:.2f},{w.w:.10g},{w.rho * w.w * w.w:.10g},{w.cp / w.cv:.10g}")


if __name__ == "__main__":
    main()
