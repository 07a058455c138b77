#!/usr/bin/python3
"""Reference brackets for the bracketed root finder, made with Debian's python3-scipy.

Writes tests/numerics/solve/reference/root_brackets.txt: one bracket per line,
    family parameter a b root brentq_iterations brentq_calls
for a fixed set of functions that the C++ test rebuilds from (family, parameter):
    pole   f(x) = 1/(x - p)           on [0, 1]   (a sign change at the pole p, no root)
    step   f(x) = -1 (x < s), 1 (x >= s) on [0, 1]   (a sign change at s)
    smooth one of the functions below, parameter = its index
brentq runs with the root finder's own stopping rule: width <= 1000 u max(|a|, |b|), u the
machine epsilon (2^-52), i.e. rtol = 1000 u and a negligible xtol.

Run: /usr/bin/python3 tools/make_root_reference.py  (from the repository root)
"""
import math
import os

import numpy as np
from scipy.optimize import brentq

U = 2.0 ** -52
RTOL = 1000.0 * U

# index: (function, a, b); the C++ test holds the same list in the same order
SMOOTH = [
    (lambda x: x * x - 2.0, 0.0, 2.0),
    (lambda x: math.cos(x) - x, 0.0, 1.0),
    (lambda x: math.exp(x) - 5.0, 0.0, 3.0),
    (lambda x: x ** 3 - 2.0 * x - 5.0, 2.0, 3.0),
    (lambda x: math.atan(x - 0.3), -1.0, 2.0),
    (lambda x: x ** 9 - 0.5, 0.0, 1.0),
    (lambda x: math.log(x), 0.1, 10.0),
    (lambda x: (x - 0.7) ** 3, 0.0, 1.0),
    (lambda x: math.tanh(20.0 * (x - 0.45)), 0.0, 1.0),
    (lambda x: math.sin(x) - 0.5 * x, 1.0, 3.0),
    (lambda x: x * math.exp(x) - 1.0, -1.0, 1.0),
    (lambda x: 1e-3 * (x - 1e3) + 1e-9 * (x - 1e3) ** 3, 0.0, 3000.0),
]


def pole_parameters():
    rng = np.random.RandomState(20261214)
    return [float(p) for p in rng.uniform(0.001, 0.999, 200)]


def step_parameters():
    rng = np.random.RandomState(7)
    return [float(s) for s in rng.uniform(0.01, 0.99, 50)]


def run(f, a, b):
    root, r = brentq(f, a, b, xtol=1e-300, rtol=RTOL, maxiter=500, full_output=True)
    return root, r.iterations, r.function_calls


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "tests", "numerics", "solve", "reference",
                       "root_brackets.txt")
    lines = ["# family parameter a b root brentq_iterations brentq_calls (tools/make_root_reference.py)"]
    for p in pole_parameters():
        root, it, calls = run(lambda x, p=p: 1.0 / (x - p) if x != p else math.inf, 0.0, 1.0)
        lines.append("pole %.17g 0 1 %.17g %d %d" % (p, root, it, calls))
    for s in step_parameters():
        root, it, calls = run(lambda x, s=s: -1.0 if x < s else 1.0, 0.0, 1.0)
        lines.append("step %.17g 0 1 %.17g %d %d" % (s, root, it, calls))
    for i, (f, a, b) in enumerate(SMOOTH):
        root, it, calls = run(f, a, b)
        lines.append("smooth %d %.17g %.17g %.17g %d %d" % (i, a, b, root, it, calls))
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
