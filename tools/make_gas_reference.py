#!/usr/bin/python3
"""Reference values for the pneumatic gas library tests.

Writes under tests/properties/gases/reference/:
- air_lemmon.txt: dry air of Lemmon et al. (2000) with the transport correlations of Lemmon and
  Jacobsen (2004), from python3-iapws (iapws.humidAir.Air): rows 'T cp0' (ideal-gas cp, J/(kg K))
  at 200..800 K; rows 'T mu lambda' (Pa s, W/(m K)) at 101325 Pa, 250..350 K; one row 'w' the
  speed of sound at 300 K and 101325 Pa (m/s). Sections start with a '# section' line.
- vapour_iapws95.txt: rows 'T cp0' of IAPWS-95 ideal-gas water vapour (iapws.IAPWS95), 273.16..1000 K;
  then rows 'T mu lambda' of the IAPWS 2008 viscosity and 2011 conductivity formulations at
  1 kPa, 400..1000 K.
- cubic_volumes.txt: rows 'kind a b m Tc r p T v series' with v the largest real root of the
  cubic equation of state p = r T / (v - b) - A(T) / D(v), found by mpmath.polyroots at 50 digits
  from the polynomial (v - b) D(v) p - r T D(v) + A(T) (v - b) expanded here; series is 1 when
  the closed-form solver's small-ratio series branch applies at that point.
- cubic_volumes_wide.txt: rows 'kind a b m Tc r p T v' from 1e-300 to 1e9 Pa, where polyroots does
  not converge: v by Newton's method at 50 digits from above every root (on the same polynomial),
  checked to be the largest real root by deflating it and solving the remaining quadratic.
- cubic_departures.txt: rows 'kind a b m Tc r p T v u_res h_res s_res cp_res' with the residual
  functions from scipy.integrate.quad over density of the departure integrals
  u - u_ig = int_inf^v (T dp/dT - p) dv, s - s_ig = int_inf^v (dp/dT - r/v) dv + r ln Z,
  cv - cv_ig = int_inf^v T d2p/dT2 dv, cp - cp_ig = cv_res - T (dp/dT)^2 / (dp/dv) - r,
  with A'(T) and A''(T) taken by mpmath.diff.
Run from the repository root with Debian's python3-scipy, python3-mpmath and python3-iapws;
name files on the command line to write only those (cubic_volumes_wide.txt needs python3-mpmath
alone).
"""
import math
import os
import warnings

import sys

import mpmath as mp

warnings.filterwarnings("ignore")
mp.mp.dps = 50
OUT = "tests/properties/gases/reference"
SQ2 = mp.sqrt(2)


def air_file():
    from iapws.humidAir import Air
    lines = ["# dry air, Lemmon et al. (2000) and Lemmon-Jacobsen (2004), python3-iapws",
             "# section cp0: T [K] cp0 [J/(kg K)]"]
    for T in range(200, 801, 25):
        a = Air(T=T, P=0.001)
        lines.append("%.2f %.10g" % (T, a.cp0 * 1000.0))
    lines.append("# section transport at 101325 Pa: T [K] mu [Pa s] lambda [W/(m K)]")
    for T in range(250, 351, 10):
        a = Air(T=T, P=0.101325)
        lines.append("%.2f %.10g %.10g" % (T, a.mu, a.k))
    lines.append("# section sound speed at 300 K, 101325 Pa [m/s]")
    lines.append("%.10g" % Air(T=300.0, P=0.101325).w)
    return lines


def vapour_file():
    from iapws import IAPWS95
    lines = ["# IAPWS-95 ideal-gas cp of water vapour, python3-iapws: T [K] cp0 [J/(kg K)]"]
    Ts = [273.16] + list(range(300, 1001, 25))
    for T in Ts:
        w = IAPWS95(T=T, P=0.0005)
        lines.append("%.2f %.10g" % (T, w.cp0 * 1000.0))
    lines.append("# section transport at 1 kPa (IAPWS 2008 viscosity, IAPWS 2011 conductivity): T mu lambda")
    for T in range(400, 1001, 50):
        w = IAPWS95(T=T, P=0.001)
        lines.append("%.2f %.10g %.10g" % (T, w.mu, w.k))
    return lines


def attraction(kind, a, m, Tc, T):
    T = mp.mpf(T)
    if kind == 1:
        return mp.mpf(a)
    if kind == 2:
        return a / mp.sqrt(T)
    t = 1 + m * (1 - mp.sqrt(T / Tc))
    return a * t * t


def dpoly(kind, b):
    """Coefficients (highest first) of D(v)."""
    if kind == 1:
        return [1, 0, 0]
    if kind in (2, 3):
        return [1, b, 0]
    return [1, 2 * b, -b * b]


def polymul(p, q):
    out = [mp.mpf(0)] * (len(p) + len(q) - 1)
    for i, x in enumerate(p):
        for j, y in enumerate(q):
            out[i + j] += x * y
    return out


def polyadd(p, q):
    n = max(len(p), len(q))
    p = [mp.mpf(0)] * (n - len(p)) + list(p)
    q = [mp.mpf(0)] * (n - len(q)) + list(q)
    return [x + y for x, y in zip(p, q)]


def volume_polynomial(kind, a, b, m, Tc, r, p, T):
    """(v - b) D(v) p - r T D(v) + A(T) (v - b), highest power first."""
    a, b, m, Tc, r, p, T = (mp.mpf(x) for x in (a, b, m, Tc, r, p, T))
    A = attraction(kind, a, m, Tc, T)
    D = [mp.mpf(x) for x in dpoly(kind, b)]
    vb = [mp.mpf(1), -b]
    poly = polyadd(polymul([p], polymul(vb, D)), polymul([-r * T], D))
    return polyadd(poly, polymul([A], vb))


def largest_root_newton(kind, a, b, m, Tc, r, p, T):
    """Newton's method from above every root of the monic cubic; asserts that no root is larger."""
    poly = volume_polynomial(kind, a, b, m, Tc, r, p, T)
    c = [x / poly[0] for x in poly]
    v = 1 + abs(c[1]) + abs(c[2]) + abs(c[3])  # Cauchy's bound
    if v > 1e30:
        v = mp.mpf(r) * T / p * 2 + 10 * abs(mp.mpf(b))  # above r T / p + b, tighter at low p
    for _ in range(5000):
        step = (((v + c[1]) * v + c[2]) * v + c[3]) / ((3 * v + 2 * c[1]) * v + c[2])
        v -= step
        if abs(step) <= abs(v) * mp.mpf(10) ** -45:
            break
    q1 = c[1] + v
    q0 = c[2] + v * q1
    disc = q1 * q1 - 4 * q0
    assert disc < 0 or (-q1 + mp.sqrt(disc)) / 2 <= v * (1 + mp.mpf(10) ** -30)
    return v


def cubic_wide_volume_file():
    lines = ["# kind a b m Tc r p T v (v: largest real root, Newton at 50 digits, checked by deflation)"]
    pressures = [1e-300, 1e-200, 1e-100, 1e-50, 1e-20, 1e-10, 1e-3, 1.0, 1e3, 1e5, 1e6, 1e7, 1e8, 1e9]
    for kind in (1, 2, 3, 4):
        a, b, m = constants(kind)
        for T in (150.0, 304.13, 1000.0):
            for p in pressures:
                v = largest_root_newton(kind, a, b, m, TC, R, p, T)
                lines.append("%d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %s" %
                             (kind, a, b, m, TC, R, p, T, mp.nstr(v, 20)))
    return lines


def largest_root(kind, a, b, m, Tc, r, p, T):
    poly = volume_polynomial(kind, a, b, m, Tc, r, p, T)
    roots = mp.polyroots(poly, maxsteps=400, extraprec=400)
    real = [x.real for x in roots if abs(x.imag) <= mp.mpf(10) ** -30 * max(1, abs(x))]
    return max(real)


def series_flag(kind, a, b, m, Tc, r, p, T):
    """1 when |R| < 9.481481481481483e-06 in the depressed cubic (the solver's series branch)."""
    A = float(attraction(kind, a, m, Tc, T))
    rTp = r * T / p
    if kind == 1:
        c2, c1, c0 = -(b + rTp), a / p, -a * b / p
    elif kind in (2, 3):
        c2, c1, c0 = -rTp, A / p - b * (rTp + b), -A * b / p
    else:
        c2, c1, c0 = b - rTp, (A - 3 * p * b * b - 2 * b * r * T) / p, b ** 3 + b * b * rTp - A * b / p
    P = c1 - c2 * c2 / 3
    Q = 2 * c2 ** 3 / 27 - c2 * c1 / 3 + c0
    D = Q * Q + 4 * P ** 3 / 27
    return 1 if D >= 0 and Q != 0 and abs((4 * P ** 3 / 27) / (Q * Q)) < 9.481481481481483e-06 else 0


# Carbon dioxide-like constants: M, Tc, pc, omega.
M, TC, PC, OMEGA = 0.04401, 304.13, 7.3773e6, 0.225
R = 8.3145 / M


def constants(kind):
    r = R
    if kind == 1:
        return 27 * r * r * TC * TC / (64 * PC), r * TC / (8 * PC), 0.0
    if kind == 2:
        return 0.42748024 * r * r * TC ** 2.5 / PC, 0.08664035 * r * TC / PC, 0.0
    if kind == 3:
        return 0.42748024 * r * r * TC * TC / PC, 0.08664035 * r * TC / PC, 0.48 + 1.574 * OMEGA - 0.176 * OMEGA ** 2
    return 0.457235583 * r * r * TC * TC / PC, 0.07779607 * r * TC / PC, 0.37464 + 1.54226 * OMEGA - 0.26992 * OMEGA ** 2


def p_zero_P(kind, a, b, m, T):
    """A pressure at which P of the depressed cubic vanishes (the series region), or None."""
    def P_of(p):
        A = float(attraction(kind, a, m, TC, T))
        rTp = R * T / p
        if kind == 1:
            c2, c1 = -(b + rTp), a / p
        elif kind in (2, 3):
            c2, c1 = -rTp, A / p - b * (rTp + b)
        else:
            c2, c1 = b - rTp, (A - 3 * p * b * b - 2 * b * R * T) / p
        return c1 - c2 * c2 / 3
    ps = [10 ** (4 + 0.05 * k) for k in range(120)]
    for lo, hi in zip(ps, ps[1:]):
        if P_of(lo) * P_of(hi) < 0:
            return float(mp.findroot(lambda x: P_of(float(x)), (lo, hi), solver="bisect"))
    return None


def cubic_volume_file():
    lines = ["# kind a b m Tc r p T v series (v: largest real root, mpmath.polyroots, 50 digits)"]
    temps = [0.55, 0.7, 0.85, 0.95, 0.99, 1.0, 1.01, 1.1, 1.5, 2.5, 5.0, 12.0]
    pressures = [1e3, 1e4, 1e5, 5e5, 2e6, 5e6, 7e6, 7.3773e6, 1e7, 3e7, 1e8, 5e8]
    for kind in (1, 2, 3, 4):
        a, b, m = constants(kind)
        rows = [(p, f * TC) for f in temps for p in pressures]
        for f in (1.5, 2.5, 5.0, 12.0):
            p0 = p_zero_P(kind, a, b, m, f * TC)
            if p0:
                rows += [(p0, f * TC), (p0 * (1 + 1e-5), f * TC), (p0 * (1 - 1e-5), f * TC)]
        if kind == 1:
            rows.append((PC, TC))  # the van der Waals critical point, a triple root
        for p, T in rows:
            v = largest_root(kind, a, b, m, TC, R, p, T)
            lines.append("%d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %s %d" %
                         (kind, a, b, m, TC, R, p, T, mp.nstr(v, 20), series_flag(kind, a, b, m, TC, R, p, T)))
    return lines


def departures(kind, a, b, m, p, T, v):
    A = lambda t: attraction(kind, a, m, TC, t)
    A0 = float(A(T))
    A1 = float(mp.diff(A, T))
    A2 = float(mp.diff(A, T, 2))
    D = lambda x: float(sum(c * x ** (2 - i) for i, c in enumerate(dpoly(kind, b))))
    dD = lambda x: 2 * x if kind == 1 else (2 * x + b if kind in (2, 3) else 2 * (x + b))
    pres = lambda x: R * T / (x - b) - A0 / D(x)
    pT = lambda x: R / (x - b) - A1 / D(x)
    pTT = lambda x: -A2 / D(x)
    pv = lambda x: -R * T / (x - b) ** 2 + A0 * dD(x) / D(x) ** 2
    rho = 1.0 / v

    from scipy.integrate import quad

    def over_density(f):
        # int_inf^v f(x) dx = -int_0^rho f(1/s) / s^2 ds
        val, _ = quad(lambda s: f(1.0 / s) / (s * s) if s > 0 else 0.0, 0.0, rho, epsabs=0, epsrel=1e-13, limit=200)
        return -val

    u = over_density(lambda x: T * pT(x) - pres(x))
    s = over_density(lambda x: pT(x) - R / x) + R * math.log(p * v / (R * T))
    cv = over_density(lambda x: T * pTT(x))
    cp = cv - T * pT(v) ** 2 / pv(v) - R
    h = u + p * v - R * T
    return u, h, s, cp


def cubic_departure_file():
    lines = ["# kind a b m Tc r p T v u_res h_res s_res cp_res (scipy.integrate.quad of the departure integrals)"]
    for kind in (1, 2, 3, 4):
        a, b, m = constants(kind)
        for p, T in [(1e5, 300.0), (5e6, 320.0), (2e7, 400.0), (5e6, 250.0), (1e6, 600.0), (5e7, 900.0)]:
            v = float(largest_root(kind, a, b, m, TC, R, p, T))
            u, h, s, cp = departures(kind, a, b, m, p, T, v)
            lines.append("%d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.15g %.15g %.15g %.15g" %
                         (kind, a, b, m, TC, R, p, T, v, u, h, s, cp))
    return lines


def write(name, lines):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(lines) + "\n")


FILES = {
    "air_lemmon.txt": air_file,
    "vapour_iapws95.txt": vapour_file,
    "cubic_volumes.txt": cubic_volume_file,
    "cubic_volumes_wide.txt": cubic_wide_volume_file,
    "cubic_departures.txt": cubic_departure_file,
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name in sys.argv[1:] or FILES:
        write(name, FILES[name]())
