#!/usr/bin/python3
"""Wet-bulb temperatures of air at and above the boiling temperature at its pressure.

Plain python3, no packages. Solves the adiabatic-saturation equation of the ASHRAE Handbook -
Fundamentals (2017) ch. 1, eq. 35:
    W = ((2501 - 2.326 t*) Ws* - 1.006 (t - t*)) / (2501 + 1.86 t - 4.186 t*)
with Ws* = 0.621945 pws(t*) / (p - pws(t*)) and pws the IAPWS-IF97 region-4 saturation pressure,
by bisection between 0.01 degC and the IF97 boiling temperature at p. Prints p [Pa], T [K], w,
wet-bulb temperature [K] and the boiling temperature [K]; the values are quoted in
tests/properties/moist_air/psychrometrics_test.cpp.
"""
import math

N = [0.11670521452767e4, -0.72421316703206e6, -0.17073846940092e2, 0.12020824702470e5,
     -0.32325550322333e7, 0.14915108613530e2, -0.48232657361591e4, 0.40511340542057e6,
     -0.23855557567849, 0.65017534844798e3]


def psat(T):
    th = T + N[8] / (T - N[9])
    A = th * th + N[0] * th + N[1]
    B = N[2] * th * th + N[3] * th + N[4]
    C = N[5] * th * th + N[6] * th + N[7]
    return (2 * C / (-B + math.sqrt(B * B - 4 * A * C))) ** 4 * 1e6


def bisect(f, a, b):
    fa = f(a)
    for _ in range(200):
        m = 0.5 * (a + b)
        fm = f(m)
        if (fm < 0) == (fa < 0):
            a, fa = m, fm
        else:
            b = m
    return 0.5 * (a + b)


def main():
    print("# p_Pa,T_K,w,Twb_K,Tb_K")
    for p, t, w in ((101325.0, 110.0, 0.01), (101325.0, 150.0, 0.05), (80000.0, 100.0, 0.02),
                    (101325.0, 99.9743, 0.01)):
        def balance(ts):
            pws = psat(ts + 273.15)
            ws = 0.621945 * pws / (p - pws)
            return ((2501 - 2.326 * ts) * ws - 1.006 * (t - ts)) / (2501 + 1.86 * t - 4.186 * ts) - w

        tb = bisect(lambda T: psat(T) - p, 300.0, 450.0)
        ts = bisect(balance, 0.01, tb - 273.15 - 1e-6)
        print(f"{p:.1f},{t + 273.15:.4f},{w},{ts + 273.15:.7f},{tb:.4f}")


if __name__ == "__main__":
    main()
