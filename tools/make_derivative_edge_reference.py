#!/usr/bin/python3
"""Reference first and second derivatives of quotients, atan2, atan, asinh and acosh at arguments
whose squares leave the doubles, from their closed forms evaluated with mpmath at 60 digits
(and checked against mpmath's own numerical differentiation).

Writes tests/numerics/reference/derivative_edges.csv: text, k1, k2 (0 for a first
derivative), x, y, derivative, scale. The scale is the size of the terms the derivative is
made of (the derivative itself unless terms cancel), against which the test holds the error.
Points whose derivative or scale is beyond the normal doubles are left out. The test reads the
file, so CI needs no mpmath.

Usage: tools/make_derivative_edge_reference.py   (from the repository root)
"""
import os

import mpmath as mp

mp.mp.dps = 60
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "numerics", "reference", "derivative_edges.csv")


def quotient(x, y):
    """x / y: (k1, k2) -> (derivative, scale)."""
    return {
        (1, 0): (1 / y, abs(1 / y)),
        (2, 0): (-x / y**2, abs(x / y**2)),
        (1, 1): (mp.mpf(0), mp.mpf(0)),
        (1, 2): (-1 / y**2, abs(1 / y**2)),
        (2, 2): (2 * x / y**3, abs(2 * x / y**3)),
    }


def angle(a, b):
    """atan2(a, b) by a and by b, then the second derivatives."""
    r2 = a**2 + b**2
    return {
        (1, 0): (b / r2, abs(b / r2)),
        (2, 0): (-a / r2, abs(a / r2)),
        (1, 1): (-2 * a * b / r2**2, abs(2 * a * b / r2**2)),
        (1, 2): ((a**2 - b**2) / r2**2, 1 / r2),
        (2, 2): (2 * a * b / r2**2, abs(2 * a * b / r2**2)),
    }


def swap(table):
    """The table of f(y, x) from that of f(x, y)."""
    other = {1: 2, 2: 1, 0: 0}
    out = {}
    for (k1, k2), v in table.items():
        a, b = sorted((other[k1], other[k2]), key=lambda k: (k == 0, k))
        out[(a, b)] = v
    return out


def asinh(x, _):
    s = mp.sqrt(1 + x**2)
    return {(1, 0): (1 / s, 1 / s), (1, 1): (-x / s**3, abs(x / s**3))}


def atan(x, _):
    s = 1 + x**2
    return {(1, 0): (1 / s, 1 / s), (1, 1): (-2 * x / s**2, abs(2 * x / s**2))}


def acosh(x, _):
    s = mp.sqrt(x**2 - 1)
    return {(1, 0): (1 / s, 1 / s), (1, 1): (-x / s**3, abs(x / s**3))}


FUNCTIONS = {
    "x/y": (quotient, lambda x, y: x / y),
    "y/x": (lambda x, y: swap(quotient(y, x)), lambda x, y: y / x),
    "atan2(x,y)": (angle, mp.atan2),
    "atan2(y,x)": (lambda x, y: swap(angle(y, x)), lambda x, y: mp.atan2(y, x)),
    "asinh(x)": (asinh, lambda x, y: mp.asinh(x)),
    "atan(x)": (atan, lambda x, y: mp.atan(x)),
    "acosh(x)": (acosh, lambda x, y: mp.acosh(x)),
}
MAGNITUDES = ["1e-200", "1e-160", "1e-12", "1", "3.5", "1e12", "1e160", "1e200"]
SMALLEST, LARGEST = mp.mpf("1e-300"), mp.mpf("1e300")


def numerical(f, x, y, k1, k2):
    orders = [0, 0]
    orders[k1 - 1] += 1
    if k2:
        orders[k2 - 1] += 1
    return mp.diff(f, (x, y), tuple(orders))


def main():
    rows = []
    for text, (table, f) in FUNCTIONS.items():
        one_variable = "y" not in text
        for mx in MAGNITUDES:
            for my in (["1"] if one_variable else MAGNITUDES):
                for sx in (1, -1):
                    for sy in ((1,) if one_variable else (1, -1)):
                        x, y = sx * mp.mpf(mx), sy * mp.mpf(my)
                        if text == "acosh(x)" and x <= 1:
                            continue
                        for (k1, k2), (d, scale) in sorted(table(x, y).items()):
                            if scale != 0 and not (SMALLEST <= scale <= LARGEST):
                                continue
                            if d != 0 and not (SMALLEST <= abs(d) <= LARGEST):
                                continue
                            # The closed form against mpmath's differentiation, at moderate points.
                            if scale != 0 and max(abs(x), abs(y)) < 1e20 and min(abs(x), abs(y)) > 1e-20:
                                check = numerical(f, x, y, k1, k2)
                                assert abs(check - d) <= mp.mpf("1e-20") * (scale + abs(d)), (text, k1, k2, x, y)
                            rows.append(
                                f"{text},{k1},{k2},{mp.nstr(x, 17)},{mp.nstr(y, 17)},{mp.nstr(d, 20)},{mp.nstr(scale, 20)}"
                            )
    with open(OUT, "w") as out:
        out.write("text,k1,k2,x,y,derivative,scale\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
