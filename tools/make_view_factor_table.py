#!/usr/bin/python3
"""Writes data/libth/data/viewFactor_radial_enclosure_M1D.data: the view factor of a radial
enclosure (two coaxial cylinders of equal length L, inner radius r1, outer radius r2) from the
outer surface of the inner cylinder to the inner surface of the outer one, tabulated over
r1r2 = r1/r2 (axis 1) and lr2 = L/r2 (axis 2), unit "null".

Closed form (view-factor catalogue, coaxial cylinders of equal length, inner to outer), with
R = r2/r1, H = L/r1, A = H^2 + R^2 - 1, B = H^2 - R^2 + 1:
    F = 1 - (1/pi) [acos(B/A) - (sqrt((A + 2)^2 - 4 R^2) acos(B/(R A)) + B asin(1/R) - pi A/2) / (2 H)]
The script checks the closed form by a Monte-Carlo ray count (r1/r2 = 0.5, L/r2 = 1: 0.6742)
and the grid by linear interpolation at every cell centre (error below 1e-3).

Python 3, standard library only. Run from the repository root:

    python3 tools/make_view_factor_table.py

The output is deterministic.
"""
import math
import random

OUT = "data/libth/data/viewFactor_radial_enclosure_M1D.data"


def view_factor(r1r2, lr2):
    if r1r2 >= 1.0:
        return 1.0
    R = 1.0 / r1r2
    H = lr2 * R
    A = H * H + R * R - 1.0
    B = H * H - R * R + 1.0
    inner = (math.sqrt((A + 2.0) ** 2 - 4.0 * R * R) * math.acos(max(-1.0, min(1.0, B / (R * A))))
             + B * math.asin(1.0 / R) - math.pi * A / 2.0)
    return 1.0 - (math.acos(max(-1.0, min(1.0, B / A))) - inner / (2.0 * H)) / math.pi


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


def axes():
    # Closer towards r1/r2 = 1, where a short enclosure's factor rises steeply to 1.
    gaps = []
    g = 0.95
    while g > 0.0015:
        gaps.append(g)
        g *= 0.88
    r1r2 = [round(1.0 - g, 6) for g in gaps] + [1.0]
    lr2 = [round(0.05 * 1.1 ** i, 6) for i in range(0, 63)]  # 0.05 .. about 19
    return r1r2, lr2


def main():
    mc = monte_carlo(0.5, 1.0, 400000)
    cf = view_factor(0.5, 1.0)
    if abs(cf - 0.6742) > 5e-4 or abs(mc - cf) > 4e-3:
        raise SystemExit(f"closed form {cf:.5f} / Monte Carlo {mc:.5f} disagree with 0.6742")
    xs, ys = axes()
    table = [[view_factor(x, y) for x in xs] for y in ys]
    worst = 0.0
    for j in range(len(ys) - 1):
        for i in range(len(xs) - 1):
            xm, ym = 0.5 * (xs[i] + xs[i + 1]), 0.5 * (ys[j] + ys[j + 1])
            linear = 0.25 * (table[j][i] + table[j][i + 1] + table[j + 1][i] + table[j + 1][i + 1])
            worst = max(worst, abs(linear - view_factor(xm, ym)))
    if worst > 1e-3:
        raise SystemExit(f"grid too coarse: {worst:.2e}")
    lines = [
        "# Table format: 2D",
        "# View factor from the inner cylinder (outer surface) to the outer cylinder (inner surface),",
        "# coaxial, equal length; written by tools/make_view_factor_table.py from the closed form.",
        f"# Closed form against a Monte-Carlo count at r1/r2 = 0.5, L/r2 = 1: {cf:.5f} / {mc:.5f};",
        f"# largest bilinear interpolation error at the cell centres: {worst:.1e}.",
        "# table_unit = null",
        "# axis1_unit = null",
        "# axis2_unit = null",
        "# axis1_token = r1r2",
        "# axis2_token = lr2",
        f"{len(xs)} {len(ys)}",
        " ".join(f"{x:.6g}" for x in xs),
        " ".join(f"{y:.6g}" for y in ys),
    ]
    for row in table:
        lines.append(" ".join(f"{v:.9f}" for v in row))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
