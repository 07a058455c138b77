#!/usr/bin/python3
"""Reference conversions of every unit of data/ZYR.units, computed with GNU units.

For each unit of the units file it asks GNU units (Debian's `units`) for the factor and the
offset that take a value in the unit to the base unit of its domain (the first unit after the
domain line): value_in_base = factor * value + offset. The result is written to
tests/numerics/reference/units_reference.csv, which the tests read, so CI needs no GNU units.

Usage: tools/make_units_reference.py   (from the repository root)
"""
import csv
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNITS_FILE = os.path.join(ROOT, "data", "ZYR.units")
OUT = os.path.join(ROOT, "tests", "numerics", "reference", "units_reference.csv")

# Our unit tokens in GNU units' spelling. A degree Celsius inside a compound unit is a
# temperature difference, hence the kelvin.
TOKENS = {
    "Ohm": "ohm", "mOhm": "milliohm", "kOhm": "kiloohm",
    "%": "percent", "null": "1",
    "Pa.s": "Pa s", "mPa.s": "mPa s", "cP": "centipoise", "cSt": "centistokes", "St": "stokes",
    "L": "liter", "mL": "milliliter", "barA": "bar", "mbar": "millibar",
    "Wh": "W hour", "kWh": "kW hour", "Ah": "A hour", "mAh": "mA hour",
    "h": "hour", "hr": "hour", "day": "day", "ms": "millisecond", "min": "minute",
    "rev": "revolution", "rad": "radian", "deg": "degree", "rpm": "rpm",
    "degC": "K", "C": "coulomb", "F": "farad", "mF": "millifarad", "uF": "microfarad",
    "um": "micrometer", "cd": "candela", "g": "gram", "mg": "milligram",
}
# Absolute temperature scales: GNU units' nonlinear temperature functions.
TEMPERATURES = {"degC": "tempC", "degF": "tempF"}


def gnu(expr):
    """Our unit text in GNU units' syntax, token by token."""
    out, token = [], ""
    for ch in expr.replace("**", "^") + "\0":
        if ch in "/*^\0":
            if token:
                out.append(TOKENS.get(token, token))
            token = ""
            if ch != "\0":
                out.append(ch)
        else:
            token += ch
    return "".join(out)


def run_units(have, want):
    result = subprocess.run(["units", "-t", "-o", "%.17g", have, want],
                            capture_output=True, text=True, check=True)
    return float(result.stdout.split()[0])


def main():
    rows = []
    base = None
    with open(UNITS_FILE) as f:
        expect_base = False
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                expect_base = True
                continue
            name = line.split(" ")[0]
            if expect_base:
                base = name
                expect_base = False
            if name in TEMPERATURES:
                fn = TEMPERATURES[name]
                offset = run_units(f"{fn}(0)", gnu(base))
                factor = run_units("1 " + name, gnu(base))  # GNU units' degC, degF: intervals
            else:
                factor = run_units("1 " + gnu(name), gnu(base))
                offset = 0.0
            rows.append((name, base, repr(factor), repr(offset)))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["unit", "base", "factor", "offset"])
        w.writerows(rows)
    print(f"{len(rows)} units written to {OUT}", file=sys.stderr)


if __name__ == "__main__":
    main()
