#!/usr/bin/python3
"""Reference data of water saturation, humid air and dry air for the moist-air tests.

Run offline with Debian's python3-iapws and python3-scipy:

    /usr/bin/python3 tools/make_moist_air_reference.py tests/properties/moist_air/reference

Writes into the given folder:
- saturation_if97.csv: T [degC], saturation pressure [Pa] of IAPWS-IF97 (region 4), 0 to 100 degC.
- humid_air_g810.csv: p [Pa], T [K], humidity ratio w [kg/kg dry air], density [kg/m3] and
  isobaric heat capacity [J/(kg K)] of humid air by IAPWS G8-10 (Herrmann et al.), 0 to 40 degC,
  relative humidities 0 to 90 % (by the IF97 saturation pressure, mole-fraction definition).
- dry_air_lemmon.csv: T [K], cp [J/(kg K)], viscosity [Pa s], conductivity [W/(m K)] of dry air
  at 101325 Pa (Lemmon et al. 2000 equation of state, Lemmon and Jacobsen 2004 transport); the
  transport columns are empty outside 250-350 K.
- wet_bulb_ashrae.csv: p [Pa], T [K], w, wet-bulb temperature [K] solving the adiabatic-saturation
  equation of the ASHRAE Handbook - Fundamentals (2017) ch. 1, eq. 35:
      W = ((2501 - 2.326 t*) Ws* - 1.006 (t - t*)) / (2501 + 1.86 t - 4.186 t*)
  with Ws* = 0.621945 pws(t*) / (p - pws(t*)) and pws from IAPWS-IF97.
"""
import math
import os
import sys

from iapws.humidAir import Air, HumidAir
from iapws.iapws97 import _PSat_T
from scipy.optimize import brentq

P_ATM = 101325.0


def psat(T):
    return _PSat_T(T) * 1e6


def saturation(out):
    out.write("# T_degC,ps_Pa\n")
    for t in range(0, 101, 5):
        T = t + 273.15 if t > 0 else 273.16
        out.write(f"{T - 273.15:.2f},{psat(T):.10g}\n")


def humid_air(out):
    out.write("# p_Pa,T_K,w,rho,cp\n")
    for p in (P_ATM, 2e5):
        for t in (0.5, 10, 20, 30, 40):
            T = t + 273.15
            for rh in (0.0, 0.3, 0.6, 0.9):
                pv = rh * psat(T)
                xw = pv / p
                w = 0.621945 * pv / (p - pv)
                W = w / (1.0 + w)
                if W == 0.0:
                    a = Air(T=T, P=p * 1e-6)
                    rho, cp = a.rho, a.cp
                else:
                    h = HumidAir(T=T, P=p * 1e-6, W=W)
                    rho, cp = h.rho, h.cp
                out.write(f"{p:.1f},{T:.2f},{w:.10g},{rho:.10g},{cp * 1e3:.10g}\n")


def dry_air(out):
    out.write("# T_K,cp,mu,lambda\n")
    for T in range(200, 801, 50):
        a = Air(T=float(T), P=P_ATM * 1e-6)
        if 250 <= T <= 350:
            out.write(f"{T:.1f},{a.cp * 1e3:.10g},{a.mu:.10g},{a.k:.10g}\n")
        else:
            out.write(f"{T:.1f},{a.cp * 1e3:.10g},,\n")
    for T in (260.0, 280.0, 290.0, 310.0, 320.0, 340.0):
        a = Air(T=T, P=P_ATM * 1e-6)
        out.write(f"{T:.1f},{a.cp * 1e3:.10g},{a.mu:.10g},{a.k:.10g}\n")


def wet_bulb(out):
    out.write("# p_Pa,T_K,w,Twb_K\n")
    for p in (P_ATM, 80000.0):
        for t in (10.0, 20.0, 35.0, 50.0):
            for rh in (0.2, 0.5, 0.8):
                pv = rh * psat(t + 273.15)
                w = 0.621945 * pv / (p - pv)

                def balance(ts):
                    pws = psat(ts + 273.15)
                    ws = 0.621945 * pws / (p - pws)
                    return ((2501 - 2.326 * ts) * ws - 1.006 * (t - ts)) / (2501 + 1.86 * t - 4.186 * ts) - w

                ts = brentq(balance, 0.01, t, xtol=1e-12)
                out.write(f"{p:.1f},{t + 273.15:.2f},{w:.12g},{ts + 273.15:.10g}\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, fn in (("saturation_if97.csv", saturation), ("humid_air_g810.csv", humid_air),
                     ("dry_air_lemmon.csv", dry_air), ("wet_bulb_ashrae.csv", wet_bulb)):
        with open(os.path.join(folder, name), "w") as out:
            fn(out)


if __name__ == "__main__":
    main()
