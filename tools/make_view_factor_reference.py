#!/usr/bin/python3
"""Reference view factors of the radial enclosure, for the tests of thviewfactorradial_.

Two coaxial cylinders of equal length L, inner radius r1, outer radius r2 = 1: the view factor
from the outer surface of the inner cylinder to the inner surface of the outer one. Computed
with Debian's python3-mpmath (30 digits) from a formulation of its own, not from the closed form
that tools/make_view_factor_table.py tabulates:

A point on the inner cylinder at height z emits diffusely. A ray leaving at azimuth a from the
surface normal (measured in the horizontal plane) and at polar angle t from the axis runs
horizontally s(a) = sqrt(1 - r1^2 sin(a)^2) - r1 cos(a) to the outer wall, rising s(a) cot(t)
on the way; it hits the wall when 0 <= z + s(a) cot(t) <= L. The diffuse weight is
cos(a) sin(t)^2 da dt / pi. With u = cot(t), the weight of the polar angles between two values
of u is G(u2) - G(u1), G(u) = (u / (1 + u^2) + atan(u)) / 2; averaging over z in [0, L] gives
integral_0^w G = w atan(w) / 2, whence
    F = (2 / pi) integral_0^(pi/2) cos(a) atan(L / s(a)) da.
As checks, every case is also evaluated by the catalogue closed form at 30 digits (the largest
difference is written in the header), and a few by a Monte-Carlo ray count.

Run offline:

    /usr/bin/python3 tools/make_view_factor_reference.py \\
        > tests/submodels/thermal/enclosure/reference/view_factor_radial.csv

Columns: r1/r2, L/r2, F. Rows: a grid over r1/r2 in [0.01, 0.999] (denser towards 1) and
L/r2 in [0.001, 100] (log-spaced), extended to L/r2 = 1e-5 and 1e6 on either side, plus a line
source (r1/r2 = 0) and a few single cases.
"""
import math
import random

import mpmath as mp

mp.mp.dps = 30


def by_azimuth(r1r2, lr2):
    r1, L = mp.mpf(r1r2), mp.mpf(lr2)

    def integrand(a):
        s = mp.sqrt(1 - (r1 * mp.sin(a)) ** 2) - r1 * mp.cos(a)
        return mp.cos(a) * mp.atan(L / s)

    # The integrand peaks at a = 0 when the gap is small against the length; split there.
    return 2 / mp.pi * mp.quad(integrand, [0, mp.mpf("0.01"), mp.mpf("0.1"), mp.pi / 4, mp.pi / 2])


def closed_form(r1r2, lr2):
    R = 1 / mp.mpf(r1r2)
    H = mp.mpf(lr2) * R
    A = H * H + R * R - 1
    B = H * H - R * R + 1
    inner = mp.sqrt((A + 2) ** 2 - 4 * R * R) * mp.acos(B / (R * A)) + B * mp.asin(1 / R) - mp.pi * A / 2
    return 1 - (mp.acos(B / A) - inner / (2 * H)) / mp.pi


def monte_carlo(r1r2, lr2, rays, seed):
    rng = random.Random(seed)
    r1, L = float(r1r2), float(lr2)
    hits = 0
    for _ in range(rays):
        z = rng.random() * L
        u, v = rng.random(), rng.random()
        sin_n, cos_n = u ** 0.5, (1.0 - u) ** 0.5  # cosine-weighted about the normal (x)
        phi = 2.0 * math.pi * v
        dx, dy, dz = cos_n, sin_n * math.cos(phi), sin_n * math.sin(phi)
        a = dx * dx + dy * dy
        b = 2.0 * r1 * dx
        c = r1 * r1 - 1.0
        s = (-b + (b * b - 4.0 * a * c) ** 0.5) / (2.0 * a)
        if 0.0 <= z + s * dz <= L:
            hits += 1
    return hits / rays


def cases():
    gaps = ["0.99", "0.95", "0.9", "0.83", "0.7", "0.5", "0.37", "0.25", "0.15", "0.1", "0.063", "0.04",
            "0.025", "0.016", "0.01", "0.0063", "0.004", "0.0025", "0.0016", "0.001"]
    lengths = ["0.00001", "0.0001", "0.001", "0.0016", "0.0025", "0.004", "0.0063", "0.01", "0.016",
               "0.025", "0.04", "0.063", "0.1", "0.16", "0.25", "0.4", "0.63", "1", "1.6", "2.5", "4",
               "6.3", "10", "16", "25", "40", "63", "100", "400", "2000", "10000", "1000000"]
    rows = [(str(1 - mp.mpf(g)), l) for g in gaps for l in lengths]
    rows += [("0", l) for l in ("0.0001", "0.001", "0.1", "1", "10", "100", "2000", "10000")]
    rows += [("0.5", "30"),
             ("0.13", "0.37"), ("0.61", "0.083"), ("0.77", "7.3"), ("0.985", "0.6"), ("0.999", "18.4")]
    return rows


def main():
    rows = []
    differs = mp.mpf(0)
    for x, y in cases():
        f = by_azimuth(x, y)
        # A line source (r1/r2 = 0) has no closed form of its own: the limit (2/pi) atan(L/r2).
        other = closed_form(x, y) if mp.mpf(x) > 0 else 2 / mp.pi * mp.atan(mp.mpf(y))
        differs = max(differs, abs(f - other))
        rows.append((x, y, f))
    checks = []
    for k, (x, y) in enumerate([("0.5", "1"), ("0.99", "0.01"), ("0.9", "0.01"), ("0.05", "3")]):
        checks.append((x, y, monte_carlo(x, y, 200000, 1000 + k), float(by_azimuth(x, y))))
    print("# Radial enclosure view factor, inner to outer cylinder: tools/make_view_factor_reference.py")
    print("# (mpmath, azimuth-integral formulation); against the closed form at 30 digits: within "
          + mp.nstr(differs, 2) + ".")
    print("# Monte-Carlo ray counts (200000 rays): "
          + "; ".join(f"({x}, {y}) {mc:.4f} for {f:.4f}" for x, y, mc, f in checks) + ".")
    print("r1r2,lr2,F")
    for x, y, f in rows:
        print(f"{mp.nstr(mp.mpf(x), 10)},{y},{mp.nstr(f, 15)}")


if __name__ == "__main__":
    main()
