#!/usr/bin/python3
"""Writes the predefined solid materials of the thermal library (data/libth/data/<name>.data)
from the handbook values of data/libth/source/thermal_materials.tsv, and the fit residuals to
data/libth/source/thermal_materials_fit.tsv.

Each material file is a 0D table of the 12 values of the polynomial law: reference temperature
[degC]; density, specific heat, conductivity at it; the validity domain [degC]; relative first-
and second-order coefficients of density, specific heat and conductivity. The law of a property
is v(T) = v_ref * (1 + a d + b d^2) with d = T - T_ref.

- reference temperature 300 K (26.85 degC), domain 200..600 K: over that range a quadratic
  follows the tabulated values (over 100..800 K it misses by up to 15 %);
- the 300 K value is kept; a and b are the least-squares fit of the tabulated points inside the
  domain (only a when one other point is tabulated, none when there is none);
- density: a = -3 x the cited linear expansion coefficient (0 when none is cited), b = 0.

Python 3, standard library only. Run from the repository root:

    python3 tools/make_thermal_materials.py

The output is deterministic: running it again over the same source changes no file.
"""
import csv
import os

SOURCE = "data/libth/source/thermal_materials.tsv"
FIT = "data/libth/source/thermal_materials_fit.tsv"
OUT = "data/libth/data"
T_REF_K = 300.0
DOMAIN_K = (200.0, 600.0)
KELVIN = 273.15
# Largest relative misfit accepted at a tabulated point inside the domain.
TOLERANCE = 0.03


def read_source(path):
    with open(path, newline="") as f:
        lines = [line for line in f if not line.startswith("#")]
    materials = {}
    for row in csv.DictReader(lines, delimiter="\t"):
        m = materials.setdefault(row["file"], {"name": row["material"], "rows": []})
        m["rows"].append(row)
    return materials


def fit(points, ref_value):
    """Least squares of v_ref (1 + a d + b d^2) through points (d, v), v_ref fixed."""
    if not points:
        return 0.0, 0.0
    if len(points) == 1:
        d, v = points[0]
        return (v / ref_value - 1.0) / d, 0.0
    s11 = sum(d * d for d, _ in points)
    s12 = sum(d ** 3 for d, _ in points)
    s22 = sum(d ** 4 for d, _ in points)
    r1 = sum(d * (v / ref_value - 1.0) for d, v in points)
    r2 = sum(d * d * (v / ref_value - 1.0) for d, v in points)
    det = s11 * s22 - s12 * s12
    return (r1 * s22 - r2 * s12) / det, (s11 * r2 - s12 * r1) / det


def law(ref_value, a, b, d):
    return ref_value * (1.0 + a * d + b * d * d)


def main():
    materials = read_source(SOURCE)
    os.makedirs(OUT, exist_ok=True)
    fit_rows = []
    for key in sorted(materials):
        m = materials[key]
        rows = m["rows"]

        def values(quantity):
            return [(float(r["T_K"]), float(r["value"]), r["note"]) for r in rows if r["quantity"] == quantity]

        rho = values("density")[0][1]
        alpha = values("linear_expansion")[0][1]
        coefficients = {"density": (-3.0 * alpha, 0.0)}
        refs = {"density": rho}
        for quantity in ("specific_heat", "conductivity"):
            pts = values(quantity)
            ref = [v for t, v, _ in pts if t == T_REF_K]
            if len(ref) != 1:
                raise SystemExit(f"{key}: no single {quantity} value at 300 K")
            refs[quantity] = ref[0]
            used = [(t - T_REF_K, v) for t, v, note in pts
                    if t != T_REF_K and DOMAIN_K[0] <= t <= DOMAIN_K[1] and not note.startswith("excluded")]
            a, b = fit(used, ref[0])
            coefficients[quantity] = (a, b)
            for t, v, note in pts:
                excluded = note.startswith("excluded")
                inside = DOMAIN_K[0] <= t <= DOMAIN_K[1]
                value = law(ref[0], a, b, t - T_REF_K)
                residual = value / v - 1.0
                if inside and not excluded and abs(residual) > TOLERANCE:
                    raise SystemExit(f"{key}: {quantity} misses {v} at {t} K by {residual:.3%}")
                fit_rows.append((key, quantity, t, v, value, residual,
                                 "excluded" if excluded else ("domain" if inside else "outside")))
        t_ref = T_REF_K - KELVIN
        lines = [
            "# Table format: 0D",
            f"# {m['name']}: 12-value solid definition, written by tools/make_thermal_materials.py",
            "# from data/libth/source/thermal_materials.tsv (sources and residuals there).",
            f"{t_ref:.2f}",
            f"{rho:.10g}",
            f"{refs['specific_heat']:.10g}",
            f"{refs['conductivity']:.10g}",
            f"{DOMAIN_K[0] - KELVIN:.2f}",
            f"{DOMAIN_K[1] - KELVIN:.2f}",
        ]
        for quantity in ("density", "specific_heat", "conductivity"):
            a, b = coefficients[quantity]
            lines += [f"{a:.10g}", f"{b:.10g}"]
        with open(os.path.join(OUT, key + ".data"), "w") as f:
            f.write("\n".join(lines) + "\n")
    with open(FIT, "w") as f:
        f.write("# Residuals of the 12-value laws of data/libth/data/*.data against the handbook values of\n")
        f.write("# thermal_materials.tsv, written by tools/make_thermal_materials.py. use: domain (inside\n")
        f.write("# 200..600 K, fitted), outside (shown only), excluded (left out, reason in the source).\n")
        f.write("file\tquantity\tT_K\ttable\tlaw\trelative_residual\tuse\n")
        for key, quantity, t, v, value, residual, use in fit_rows:
            f.write(f"{key}\t{quantity}\t{t:g}\t{v:g}\t{value:.6g}\t{residual:+.4f}\t{use}\n")


if __name__ == "__main__":
    main()
