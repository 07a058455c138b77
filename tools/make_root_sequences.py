#!/usr/bin/python3
"""Evaluation points of the bracketed root finder, from a transcription in plain Python.

Writes tests/numerics/solve/reference/root_sequences.txt: for each case one line
    case name  x_1 x_2 ... x_k
listing every abscissa at which the function is evaluated, in order (the two ends first,
as nlsolv looks at them before the search), then a line
    result name x ier
with the value returned.

Writes tests/numerics/solve/reference/root_counts.txt: for every bracket of root_brackets.txt
(tools/make_root_reference.py), searched from its midpoint with at most 4000 iterations,
    family parameter evaluations x ier
where evaluations counts every call of the function, the two ends included.

The search is written here from the algorithm's description, step by step, and not from the
C++ code: three modes, quadratic, then secant, then bisection, never going back; only the
1.001 rule changes the mode. A quadratic step that cannot be made is replaced by a secant step
for that iteration only, and a secant step that cannot be made by a bisection step. The
estimate that a parabola needs is evaluated first when its value is not known (after a secant
step it is the unevaluated midpoint of the new bracket) or when it is no longer strictly
inside the bracket (it is then replaced by the midpoint).

Python floats are IEEE doubles and every operation below is the one the C++ code performs in
the same order, so the points agree to the last bit on the same machine; the test still
compares them with a relative tolerance of 1e-13 in case a libm differs in exp.

Run: /usr/bin/python3 tools/make_root_sequences.py  (from the repository root)
"""
import math
import os

U = 2.0 ** -52


class Search:
    def __init__(self, f):
        self.f = f
        self.points = []

    def ev(self, x):
        self.points.append(x)
        return self.f(x)

    # replaces the end whose value has the sign of v; a zero goes with the upper end
    def shrink(self, p, v):
        if v != 0.0 and ((v < 0.0) == (self.c < 0.0)):
            self.a, self.c = p, v
        else:
            self.b, self.e = p, v

    def exact_zero(self):
        if self.c == 0.0:
            self.x = self.a
            return True
        if self.e == 0.0:
            self.x = self.b
            return True
        return self.g_known and self.g == 0.0

    def quadratic(self, m):
        a, b = self.a, self.b
        if not (a < self.x < b):
            self.x = 0.5 * (a + b)
            self.g_known = False
        if not self.g_known:
            self.g = self.ev(self.x)
            self.g_known = True
            if self.g == 0.0:
                return True
        x, c, g, e = self.x, self.c, self.g, self.e
        xa, ba, bx = x - a, b - a, b - x
        q = None
        if xa != 0.0 and ba != 0.0 and bx != 0.0:
            wa = c / (xa * ba)
            wx = -g / (xa * bx)
            wb = e / (ba * bx)
            A = wa + wx + wb
            B = -(b + x) * wa - (b + a) * wx - (a + x) * wb
            C = b * x * wa + b * a * wx + a * x * wb
            D = B * B - 4.0 * A * C
            if A != 0.0 and math.isfinite(A) and math.isfinite(D) and D >= 0.0:
                q = (-B + math.sqrt(D)) / (2.0 * A)
                if not (a <= q <= b):
                    q = (-B - math.sqrt(D)) / (2.0 * A)
                if not (a <= q <= b):
                    q = None
        if q is None:
            return self.secant(m)
        self.shrink(x, g)
        self.x = q
        self.g = self.ev(q)
        self.g_known = True
        if q == self.a or q == self.b:
            self.shrink(q, self.g)
            if self.exact_zero():
                return True
            return self.secant(m)
        if self.exact_zero():
            return True
        if (self.b - self.a) * 1.001 > m:
            self.shrink(q, self.g)
            self.mode = "secant"
        return False

    def secant(self, m):
        a, b, c, e = self.a, self.b, self.c, self.e
        try:
            t = a - c * (b - a) / (e - c)
        except ZeroDivisionError:
            t = math.nan
        if not math.isfinite(t) or t == a or t == b:
            return self.bisection()
        ft = self.ev(t)
        self.shrink(t, ft)
        self.x = 0.5 * (self.a + self.b)
        self.g_known = False
        if self.exact_zero():
            return True
        if (self.b - self.a) * 1.001 > m:
            self.mode = "bisection"
        return False

    def bisection(self):
        mid = 0.5 * (self.a + self.b)
        a0, b0 = self.a, self.b
        fm = self.ev(mid)
        self.shrink(mid, fm)
        if self.a == a0 and self.b == b0:
            self.x = mid
            return True
        # the estimate of a quadratic search stays where it was; elsewhere it is the midpoint
        if not (self.mode == "quadratic" and self.g_known and self.a < self.x < self.b):
            self.x, self.g, self.g_known = mid, fm, True
        return self.exact_zero()

    def run(self, a, b, c, e, x, iterations):
        self.a, self.b, self.c, self.e = a, b, c, e
        self.mode = "quadratic"
        if not (a < x < b):
            x = 0.5 * (a + b)
            if x == a or x == b:
                return x, True
        self.x = x
        self.g = self.ev(x)
        self.g_known = True
        if self.g == 0.0:
            return x, True
        m = b - a
        for _ in range(iterations):
            if self.mode == "quadratic":
                done = self.quadratic(m)
            elif self.mode == "secant":
                done = self.secant(m)
            else:
                done = self.bisection()
            if done:
                return self.x, True
            m = self.b - self.a
            if self.b - self.a <= 1000.0 * U * max(abs(self.a), abs(self.b)):
                return 0.5 * (self.a + self.b), True
        return self.x, False


def nlsolv(f, xl, x, xr, iterations):
    s = Search(f)
    fl = s.ev(xl)
    if fl == 0.0:
        return s.points, xl, 1
    fr = s.ev(xr)
    if fr == 0.0:
        return s.points, xr, 1
    a, b = xl, xr
    if a > b:
        a, b, fl, fr = b, a, fr, fl
    root, ok = s.run(a, b, fl, fr, x, iterations)
    return s.points, root, 1 if ok else 0


CASES = [
    # name, function, xl, guess, xr, iterations
    ("square", lambda x: x * x - 2.0, 0.0, 1.0, 2.0, 100),
    ("step", lambda x: -1.0 if x < 0.3 else 1.0, 0.0, 0.5, 1.0, 200),
    ("exponential", lambda x: math.exp(20.0 * x) - 100.0, 0.0, 0.5, 1.0, 200),
]


# the smooth functions of the bracket set, written with the same operations as the C++ test
SMOOTH = [
    lambda x: x * x - 2.0,
    lambda x: math.cos(x) - x,
    lambda x: math.exp(x) - 5.0,
    lambda x: x * x * x - 2.0 * x - 5.0,
    lambda x: math.atan(x - 0.3),
    lambda x: math.pow(x, 9) - 0.5,
    lambda x: math.log(x),
    lambda x: (x - 0.7) * (x - 0.7) * (x - 0.7),
    lambda x: math.tanh(20.0 * (x - 0.45)),
    lambda x: math.sin(x) - 0.5 * x,
    lambda x: x * math.exp(x) - 1.0,
    lambda x: 1e-3 * (x - 1e3) + 1e-9 * math.pow(x - 1e3, 3),
]


def bracket_function(family, q):
    if family == "pole":
        return lambda x: math.inf if x == q else 1.0 / (x - q)
    if family == "step":
        return lambda x: -1.0 if x < q else 1.0
    return SMOOTH[int(q)]


def write_counts(folder):
    lines = ["# family parameter evaluations x ier (tools/make_root_sequences.py, at most 4000 iterations)"]
    with open(os.path.join(folder, "root_brackets.txt")) as fh:
        for line in fh:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            family, q, a, b = fields[0], float(fields[1]), float(fields[2]), float(fields[3])
            points, root, ier = nlsolv(bracket_function(family, q), a, 0.5 * (a + b), b, 4000)
            lines.append("%s %.17g %d %.17g %d" % (family, q, len(points), root, ier))
    with open(os.path.join(folder, "root_counts.txt"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


def main():
    folder = os.path.join(os.path.dirname(__file__), "..", "tests", "numerics", "solve", "reference")
    write_counts(folder)
    out = os.path.join(folder, "root_sequences.txt")
    lines = ["# case name points... / result name x ier (tools/make_root_sequences.py)"]
    for name, f, xl, guess, xr, iterations in CASES:
        points, root, ier = nlsolv(f, xl, guess, xr, iterations)
        lines.append("case %s %s" % (name, " ".join("%.17g" % p for p in points)))
        lines.append("result %s %.17g %d" % (name, root, ier))
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
