#!/usr/bin/python3
"""Saturation pressures of the Peng-Robinson equation near the lowest temperatures of two rows:
C3H8 (Tc 369.89 K, pc 4251.2 kPa, omega 0.1521) and R13B1 (Tc 340.15 K, pc 3970 kPa, omega 0.17).

Writes tests/properties/two_phase/reference/pr_low_t_psat.txt, one line per state:
    index T psat
At each T the pressure solves the equality of the phase fugacities in the closed form of the
cubic (volume translation leaves it unchanged):
    ln phi = Z - 1 - ln(Z - B) - A / (2 sqrt2 B) ln((Z + (1 + sqrt2) B) / (Z + (1 - sqrt2) B))
with Z the smallest and largest roots of Z^3 - (1 - B) Z^2 + (A - 3B^2 - 2B) Z - (AB - B^2 - B^3),
found by mpmath.polyroots at 60 digits, and the pressure by bisection on ln p. Pure python with
mpmath (Debian's python3-mpmath); run from the repository root.
"""
import mpmath as mp

mp.mp.dps = 60
R = mp.mpf("8.314472")
FLUIDS = {29: ("369.89", "4251.2", "0.1521"), 13: ("340.15", "3970.0", "0.17")}
STATES = [(29, "86.0"), (29, "90.0"), (29, "100.0"), (29, "120.0"), (13, "99.957"), (13, "110.0")]


def psat(index, t):
    tc, pc, om = (mp.mpf(v) for v in FLUIDS[index])
    pc *= 1000
    a = mp.mpf("0.45724") * R * R * tc * tc / pc
    b = mp.mpf("0.0778") * R * tc / pc
    k = mp.mpf("0.37464") + mp.mpf("1.54226") * om - mp.mpf("0.26992") * om * om
    al = (1 + k * (1 - mp.sqrt(t / tc))) ** 2
    s2 = mp.sqrt(2)

    def lnphi_gap(p):
        A = a * al * p / (R * t) ** 2
        B = b * p / (R * t)
        coefficients = [1, -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)]
        roots = mp.polyroots(coefficients, maxsteps=500, extraprec=200)
        real = sorted(mp.re(z) for z in roots if abs(mp.im(z)) < mp.mpf(10) ** -40 and mp.re(z) > B)
        if len(real) < 2:
            return None if real[0] < 0.3 else mp.mpf(1)
        def lnphi(z):
            return z - 1 - mp.log(z - B) - A / (2 * s2 * B) * mp.log((z + (1 + s2) * B) / (z + (1 - s2) * B))
        return lnphi(real[0]) - lnphi(real[-1])

    lo, hi = mp.mpf(10) ** -12, mp.mpf(10) ** 5
    # ln phi_liq - ln phi_vap falls through 0 at psat: positive below (the vapour is stable),
    # negative above; a single liquid-like root (None) lies above, a single vapour-like one below.
    for _ in range(400):
        mid = mp.sqrt(lo * hi)
        g = lnphi_gap(mid)
        if g is not None and g > 0:
            lo = mid
        else:
            hi = mid
        if hi / lo - 1 < mp.mpf(10) ** -30:
            break
    return mp.sqrt(lo * hi)


with open("tests/properties/two_phase/reference/pr_low_t_psat.txt", "w") as out:
    out.write("# index T psat (Pa): Peng-Robinson fugacity equality, tools/make_pr_low_t_psat_reference.py\n")
    for index, t in STATES:
        out.write("%d %s %s\n" % (index, t, mp.nstr(psat(index, mp.mpf(t)), 12)))
