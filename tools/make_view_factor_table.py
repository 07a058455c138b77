#!/usr/bin/python3
"""Writes data/libth/data/viewFactor_radial_enclosure_M1D.data: the view factor of a radial
enclosure (two coaxial cylinders of equal length L, inner radius r1, outer radius r2) from the
outer surface of the inner cylinder to the inner surface of the outer one, tabulated over
r1r2 = r1/r2 (axis 1) and lr2 = L/r2 (axis 2), unit "null". The reader interpolates it
bilinearly, extrapolates linearly below the first point of either axis and beyond the last
r1r2, and holds the value beyond the last lr2.

Values. Closed form (view-factor catalogue, coaxial cylinders of equal length, inner to outer),
with R = r2/r1, H = L/r1, A = H^2 + R^2 - 1, B = H^2 - R^2 + 1:
    F = 1 - (1/pi) [acos(B/A) - (sqrt((A + 2)^2 - 4 R^2) acos(B/(R A)) + B asin(1/R) - pi A/2) / (2 H)]
and its limits on the edges of the table: r1r2 = 0 (a line source) gives F = (2/pi) atan(lr2);
r1r2 = 1 gives F = 1 for every length; lr2 = 0 gives F = 0 (the row lr2 = 0 is the limit
L -> 0 that the reader interpolates towards; the corner r1r2 = 1, lr2 = 0 is given 1, so that the
r1r2 = 1 column is 1 throughout). Two checks stop the script when they fail: a Monte-Carlo ray
count (r1/r2 = 0.5, L/r2 = 1: 0.6742), and a second formulation at points spread over the whole
table, near both ends of both axes:
    F = (2/pi) integral_0^(pi/2) cos(a) atan(L / s(a)) da,  s(a) = sqrt(r2^2 - r1^2 sin(a)^2) - r1 cos(a),
(a diffuse emitter on the inner cylinder; s is the horizontal run to the outer wall at azimuth a
from the normal, and the length integral is done in closed form), evaluated by adaptive Simpson.

Axes. Bilinear interpolation error is kept below TOL over the resolved domain
r1r2 in [0, 1 - GMIN], lr2 in [LMIN, LMAX]. Each axis is first laid out by marching: the step
is sqrt(8 MARCH TOL / c), c the largest second derivative of F along that axis across the other
one (central differences, sampled evenly in the logarithm of the gap 1 - r1r2 and of lr2), so
that each direction's own error is near MARCH x TOL. Every cell is then checked at 5 x 5
interior points against the closed form; a failing cell has its interval bisected (gap and
length geometrically) in the direction whose edge error dominates, until no cell fails. The
surface bends most near r1r2 = 1, lr2 = 0, where F depends on lr2 / (1 - r1r2) alone, so both
axes are about evenly spaced in the logarithm there. Axis values are rounded to five significant
digits (of the gap for r1r2) and the values computed at the rounded points.
Outside the resolved domain:
- lr2 > LMAX: the reader holds the last row; 1 - F falls as k/lr2 with k at most 2/pi
  (r1r2 = 0: F >= (2/pi) atan(lr2) everywhere), so the error stays below (2/pi)/LMAX (3.2e-4).
- lr2 < LMIN: interpolation towards the row lr2 = 0; within TOL where the gap 1 - r1r2 is large
  enough against LMIN (the script finds the smallest such gap and writes it in the header).
- 1 - GMIN < r1r2 < 1: interpolation towards the r1r2 = 1 column, not resolved.
With these settings: 104 x 139 points, about 160 KB, error at most 3.9e-4; the file is read
once per run in a few milliseconds.
The achieved figures are written in the header of the file and printed.

Python 3, standard library only. Run from the repository root (a few seconds):

    python3 tools/make_view_factor_table.py

The output is deterministic.
"""
import math
import random

OUT = "data/libth/data/viewFactor_radial_enclosure_M1D.data"

TOL = 4e-4     # bilinear interpolation error allowed inside the resolved domain
GMIN = 1e-4    # smallest resolved gap 1 - r1/r2
LMIN = 1e-4    # smallest resolved L/r2 (the row L/r2 = 0 comes before it)
LMAX = 2000.0  # last L/r2, held beyond by the reader
MARCH = 1.1    # first axes: each direction's own interpolation error near MARCH x TOL (the two
               # rarely peak in the same cell; the cells still above TOL are then bisected)


def view_factor(r1r2, lr2):
    """The closed form, with its limits on the edges of the table."""
    if lr2 <= 0.0:
        return 1.0 if r1r2 >= 1.0 else 0.0
    if r1r2 >= 1.0:
        return 1.0
    if r1r2 <= 0.0:
        return 2.0 / math.pi * math.atan(lr2)
    R = 1.0 / r1r2
    H = lr2 * R
    A = H * H + R * R - 1.0
    B = H * H - R * R + 1.0
    inner = (math.sqrt((A + 2.0) ** 2 - 4.0 * R * R) * math.acos(max(-1.0, min(1.0, B / (R * A))))
             + B * math.asin(1.0 / R) - math.pi * A / 2.0)
    return 1.0 - (math.acos(max(-1.0, min(1.0, B / A))) - inner / (2.0 * H)) / math.pi


def view_factor_by_azimuth(r1r2, lr2):
    """The second formulation: (2/pi) integral_0^(pi/2) cos(a) atan(L/s(a)) da (r2 = 1)."""
    r1, L = r1r2, lr2

    def f(a):
        s = math.sqrt(1.0 - (r1 * math.sin(a)) ** 2) - r1 * math.cos(a)
        return math.cos(a) * math.atan(L / s)

    def simpson(a, b, fa, fm, fb):
        return (b - a) / 6.0 * (fa + 4.0 * fm + fb)

    def adaptive(a, b, fa, fm, fb, whole, tol, depth):
        m = 0.5 * (a + b)
        lm, rm = 0.5 * (a + m), 0.5 * (m + b)
        flm, frm = f(lm), f(rm)
        left, right = simpson(a, m, fa, flm, fm), simpson(m, b, fm, frm, fb)
        if depth > 50 or abs(left + right - whole) <= 15.0 * tol:
            return left + right + (left + right - whole) / 15.0
        return (adaptive(a, m, fa, flm, fm, left, tol / 2.0, depth + 1)
                + adaptive(m, b, fm, frm, fb, right, tol / 2.0, depth + 1))

    a, b = 0.0, 0.5 * math.pi
    fa, fm, fb = f(a), f(0.5 * (a + b)), f(b)
    return 2.0 / math.pi * adaptive(a, b, fa, fm, fb, simpson(a, b, fa, fm, fb), 1e-12, 0)


def monte_carlo(r1r2, lr2, rays, seed=12345):
    """Diffuse rays from the inner cylinder (r1 = r1r2, r2 = 1, length lr2) that hit the outer one."""
    rng = random.Random(seed)
    r1, L = r1r2, lr2
    hits = 0
    for _ in range(rays):
        z0 = rng.random() * L
        # Cosine-weighted direction about the outward normal (local frame: n = x, t = y, axis = z).
        u, v = rng.random(), rng.random()
        sin_t = math.sqrt(u)
        cos_t = math.sqrt(1.0 - u)
        phi = 2.0 * math.pi * v
        dx, dy, dz = cos_t, sin_t * math.cos(phi), sin_t * math.sin(phi)
        # Start at (r1, 0); the ray meets x^2 + y^2 = 1 at s > 0.
        a = dx * dx + dy * dy
        b = 2.0 * r1 * dx
        c = r1 * r1 - 1.0
        s = (-b + math.sqrt(b * b - 4.0 * a * c)) / (2.0 * a)
        if 0.0 <= z0 + s * dz <= L:
            hits += 1
    return hits / rays


# Axis values are rounded to five significant digits (in the gap for r1r2) and the table is
# evaluated at the values as written, so that the file holds exactly what was checked.
def r1r2_text(gap):
    return f"{1.0 - float(f'{gap:.5g}'):.10g}"


def lr2_text(lr2):
    return f"{lr2:.5g}"


def gap_between(a, b):
    return r1r2_text(math.sqrt((1.0 - a) * (1.0 - b)))


def length_between(a, b):
    return lr2_text(math.sqrt(a * b))


def bilinear(v00, v10, v01, v11, a, b):
    return (1 - a) * (1 - b) * v00 + a * (1 - b) * v10 + (1 - a) * b * v01 + a * b * v11


def cell_error(xs, ys, values, i, j, fractions):
    x0, x1, y0, y1 = xs[i], xs[i + 1], ys[j], ys[j + 1]
    v00, v10, v01, v11 = values[j][i], values[j][i + 1], values[j + 1][i], values[j + 1][i + 1]
    worst = 0.0
    for a in fractions:
        for b in fractions:
            exact = view_factor(x0 + a * (x1 - x0), y0 + b * (y1 - y0))
            worst = max(worst, abs(bilinear(v00, v10, v01, v11, a, b) - exact))
    return worst


def curvature_r1r2(x, lengths):
    """Largest |d2F/dr1r2^2| at r1r2 = x over the given lengths (central differences, one-sided at 0)."""
    d = 1e-3 * min(1.0 - x, 0.05)
    if x < d:
        return max(abs(view_factor(x, y) - 2.0 * view_factor(x + d, y) + view_factor(x + 2.0 * d, y))
                   for y in lengths) / (d * d)
    return max(abs(view_factor(x - d, y) - 2.0 * view_factor(x, y) + view_factor(x + d, y)) for y in lengths) / (d * d)


def curvature_lr2(y, ratios):
    """Largest |d2F/dlr2^2| at lr2 = y over the given ratios (central differences)."""
    d = 1e-3 * y
    return max(abs(view_factor(x, y - d) - 2.0 * view_factor(x, y) + view_factor(x, y + d)) for x in ratios) / (d * d)


def march(lo, hi, curvature, text):
    """Axis values from lo to hi, each step h = sqrt(8 MARCH TOL / c) with c the curvature at both
    ends of the step: the linear interpolation error h^2 c / 8 stays near MARCH TOL."""
    nodes, x = [text(lo)], lo
    while True:
        h = math.sqrt(8.0 * MARCH * TOL / max(curvature(x), 1e-30))
        h = min(h, math.sqrt(8.0 * MARCH * TOL / max(curvature(min(x + h, hi)), 1e-30)))
        if x + h >= hi:
            nodes.append(text(hi))
            return nodes
        nodes.append(text(x + h))
        x = float(nodes[-1])


def build_axes():
    # The curvature along each axis, taken as its largest value across the other axis (sampled
    # evenly in the logarithm of the gap and of the length, and evenly in r1r2).
    samples = 120
    lengths = [LMIN * (LMAX / LMIN) ** (k / samples) for k in range(samples + 1)]
    ratios = sorted({1.0 - GMIN ** (k / samples) for k in range(samples + 1)} | {k / 40.0 for k in range(40)})
    xs_text = march(0.0, 1.0 - GMIN, lambda x: curvature_r1r2(x, lengths), lambda x: r1r2_text(1.0 - x)) + ["1"]
    ys_text = ["0"] + march(LMIN, LMAX, lambda y: curvature_lr2(y, ratios), lr2_text)
    # Resolved cells: r1r2 intervals 0 .. len - 3 (the last one reaches r1r2 = 1), lr2 intervals
    # 1 .. len - 2 (the first one starts at lr2 = 0). Cells that still fail are bisected.
    fractions = [k / 6.0 for k in range(1, 6)]
    while True:
        xs, ys = [float(t) for t in xs_text], [float(t) for t in ys_text]
        values = [[view_factor(x, y) for x in xs] for y in ys]
        split_x, split_y = set(), set()
        largest = 0.0
        for j in range(1, len(ys) - 1):
            for i in range(len(xs) - 2):
                worst = cell_error(xs, ys, values, i, j, fractions)
                largest = max(largest, worst)
                if worst <= TOL:
                    continue
                xm, ym = 0.5 * (xs[i] + xs[i + 1]), 0.5 * (ys[j] + ys[j + 1])
                ex = max(abs(0.5 * (values[j][i] + values[j][i + 1]) - view_factor(xm, ys[j])),
                         abs(0.5 * (values[j + 1][i] + values[j + 1][i + 1]) - view_factor(xm, ys[j + 1])))
                ey = max(abs(0.5 * (values[j][i] + values[j + 1][i]) - view_factor(xs[i], ym)),
                         abs(0.5 * (values[j][i + 1] + values[j + 1][i + 1]) - view_factor(xs[i + 1], ym)))
                if ex >= 0.5 * worst or ey < 0.5 * worst:
                    split_x.add(i)
                if ey >= 0.5 * worst or ex < 0.5 * worst:
                    split_y.add(j)
        if not split_x and not split_y:
            break
        for i in sorted(split_x, reverse=True):
            xs_text.insert(i + 1, gap_between(xs[i], xs[i + 1]))
        for j in sorted(split_y, reverse=True):
            ys_text.insert(j + 1, length_between(ys[j], ys[j + 1]))
        for axis in (xs_text, ys_text):
            numbers = [float(t) for t in axis]
            if any(b <= a for a, b in zip(numbers, numbers[1:])):
                raise SystemExit("axis values collide at five significant digits")
    return xs_text, ys_text, values, largest


def main():
    mc = monte_carlo(0.5, 1.0, 400000)
    cf = view_factor(0.5, 1.0)
    if abs(cf - 0.6742) > 5e-4 or abs(mc - cf) > 4e-3:
        raise SystemExit(f"closed form {cf:.5f} / Monte Carlo {mc:.5f} disagree with 0.6742")
    formulations = 0.0
    for x in (1e-3, 0.05, 0.3, 0.5, 0.8, 0.95, 0.99, 0.999, 1.0 - GMIN):
        for y in (LMIN, 1e-3, 0.01, 0.1, 1.0, 10.0, 100.0, LMAX):
            formulations = max(formulations, abs(view_factor(x, y) - view_factor_by_azimuth(x, y)))
    if formulations > 1e-8:
        raise SystemExit(f"the two formulations differ by {formulations:.1e}")

    xs_text, ys_text, values, worst = build_axes()
    xs = [float(t) for t in xs_text]
    hold = max(1.0 - view_factor(x, LMAX) for x in xs[:-1])
    # Smallest gap from which the interpolation towards the row L/r2 = 0 stays within TOL.
    band_gap = None
    for i in range(len(xs) - 1):
        x = xs[i]
        top = view_factor(x, LMIN)
        if max(abs(b * top - view_factor(x, b * LMIN)) for b in (0.1, 0.2, 0.3, 0.5, 0.7, 0.9)) > TOL:
            break
        band_gap = 1.0 - x

    lines = [
        "# Table format: 2D",
        "# View factor from the inner cylinder (outer surface) to the outer cylinder (inner surface),",
        "# coaxial, equal length; written by tools/make_view_factor_table.py from the closed form",
        "# (edges: r1r2 = 0 is (2/pi) atan(lr2), r1r2 = 1 is 1, lr2 = 0 is 0).",
        f"# Closed form against a Monte-Carlo count at r1/r2 = 0.5, L/r2 = 1: {cf:.5f} / {mc:.5f};",
        f"# against the azimuth-integral formulation: within {formulations:.1e}.",
        f"# Bilinear interpolation error at most {worst:.1e} for r1/r2 in [0, {1.0 - GMIN:g}] and",
        f"# L/r2 in [{LMIN:g}, {LMAX:g}]; beyond L/r2 = {LMAX:g} the held last row is within {hold:.1e};",
        f"# below L/r2 = {LMIN:g}, within {TOL:g} where 1 - r1/r2 >= {band_gap:.2g}.",
        "# table_unit = null",
        "# axis1_unit = null",
        "# axis2_unit = null",
        "# axis1_token = r1r2",
        "# axis2_token = lr2",
        f"{len(xs_text)} {len(ys_text)}",
        " ".join(xs_text),
        " ".join(ys_text),
    ]
    for row in values:
        lines.append(" ".join(f"{v:.8f}".rstrip("0").rstrip(".") for v in row))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(xs_text)} x {len(ys_text)} points; interpolation error {worst:.2e}; "
          f"held beyond L/r2 = {LMAX:g}: {hold:.2e}; below L/r2 = {LMIN:g}: gap >= {band_gap:.2g}; "
          f"two formulations within {formulations:.1e}")


if __name__ == "__main__":
    main()
