#!/usr/bin/python3
"""Derives the closed forms of the inverter conduction losses for modulation methods 3 to 6,
checks them against numerical quadrature, and writes the generated table of the C++ code and
the reference data of the tests.

Run with Debian's python3-sympy and python3-scipy: /usr/bin/python3 tools/derive_inverter_losses.py

Waveforms. Phase a has the normalised reference v(theta) = m cos(theta) + v0(theta) and the duty
d = (1 + v)/2 of its upper switch; its current is I cos(theta - phi). While the current is
positive (theta in [phi - pi/2, phi + pi/2]) the transistor conducts for d and the diode for
1 - d. Over one fundamental period the per-device average losses are

    P_T = 1/(2 pi) Int d     (V_T0 i + r_T i^2) dtheta
    P_D = 1/(2 pi) Int (1-d) (V_D0 i + r_D i^2) dtheta,

so that with K_V = Int v cos(theta - phi) and K_R = Int v cos^2(theta - phi) over the window

    P_T = (V_T0 I (2 + K_V) + r_T I^2 (pi/2 + K_R)) / (4 pi)
    P_D = (V_D0 I (2 - K_V) + r_D I^2 (pi/2 - K_R)) / (4 pi).

The zero-sequence term v0 of each method:
    1: 0;  2: -(m/6) cos(3 theta);  3: -(max + min)/2 of the three references;
    4: phase a held at +1 for |theta| <= 30 deg and at -1 for |theta - 180 deg| <= 30 deg;
    5: the intervals of 4 shifted by +30 deg;
    6: phase a held at +1 for 30 <= |theta| <= 60 deg and at -1 for 30 <= |theta - 180 deg| <= 60 deg;
phases b and c (references m cos(theta -+ 120 deg)) follow by symmetry, and v0 = +-1 - (reference
of the held phase). On each 30-degree sector v0 has one analytic form, so for phi in each of the
six intervals [j pi/6, (j+1) pi/6] K_V and K_R are one closed form each:

    K(phi, m) = sum over b of (c0[b] + m c1[b]) * basis_b(phi),
    basis = 1, phi, cos phi, sin phi, cos 2phi, sin 2phi, cos 3phi, sin 3phi.

Outputs:
    submodels/converter/inverter_conduction_table.h   the coefficients (methods 3 to 6)
    tests/submodels/reference/inverter_conduction.csv P_T, P_D of methods 1 to 6 by quadrature
    tests/submodels/reference/inverter_switching.csv  factors of methods 4 to 6 by quadrature
"""
import math
import os

import numpy as np
import sympy as sp
from scipy.integrate import quad

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TABLE = os.path.join(ROOT, "submodels", "converter", "inverter_conduction_table.h")
REFERENCE = os.path.join(ROOT, "tests", "submodels", "reference")

th, ph, m, z = sp.symbols("theta phi m z")
C, S = sp.cos(th), sp.sin(th)
SQ3 = sp.sqrt(3)
# the three references, expanded in cos(theta) and sin(theta); offsets of their peaks
REF = {"a": m * C, "b": m * (-C / 2 + SQ3 / 2 * S), "c": m * (-C / 2 - SQ3 / 2 * S)}
OFFSET = {"a": 0.0, "b": 2 * math.pi / 3, "c": -2 * math.pi / 3}
METHODS = (3, 4, 5, 6)
BASIS = ("1", "phi", "cos(phi)", "sin(phi)", "cos(2 phi)", "sin(2 phi)", "cos(3 phi)", "sin(3 phi)")


def wrap(x):
    return (x + math.pi) % (2 * math.pi) - math.pi


def held_phase(method, t):
    """The phase held at a rail at angle t, and its rail (+1 or -1), for methods 4 to 6. On a
    sector boundary (within rounding) the first match is taken; the quadrature never needs it."""
    e = 1e-9
    found = []
    for p, o in OFFSET.items():
        if method == 4:
            plus = abs(wrap(t - o)) <= math.pi / 6 + e
            minus = abs(wrap(t - o - math.pi)) <= math.pi / 6 + e
        elif method == 5:
            plus = abs(wrap(t - o - math.pi / 6)) <= math.pi / 6 + e
            minus = abs(wrap(t - o - math.pi - math.pi / 6)) <= math.pi / 6 + e
        else:
            plus = math.pi / 6 - e <= abs(wrap(t - o)) <= math.pi / 3 + e
            minus = math.pi / 6 - e <= abs(wrap(t - o - math.pi)) <= math.pi / 3 + e
        if plus:
            found.append((p, 1))
        if minus:
            found.append((p, -1))
    assert found, (method, t)
    return found[0]


def held_phase_strict(method, t):
    """held_phase at a sector's midpoint, where exactly one phase is held."""
    found = held_phase(method, t)
    assert sum(1 for p in OFFSET if held_phase_at(method, t, p)) == 1, (method, t)
    return found


def held_phase_at(method, t, p):
    o = OFFSET[p]
    if method == 4:
        return abs(wrap(t - o)) <= math.pi / 6 or abs(wrap(t - o - math.pi)) <= math.pi / 6
    if method == 5:
        return abs(wrap(t - o - math.pi / 6)) <= math.pi / 6 or abs(wrap(t - o - 7 * math.pi / 6)) <= math.pi / 6
    return (math.pi / 6 <= abs(wrap(t - o)) <= math.pi / 3) or (math.pi / 6 <= abs(wrap(t - o - math.pi)) <= math.pi / 3)


def v_symbolic(method, k):
    """v(theta) of phase a on sector [k pi/6, (k+1) pi/6]."""
    mid = (k + 0.5) * math.pi / 6
    if method == 3:
        values = {p: math.cos(mid - o) for p, o in OFFSET.items()}
        high = max(values, key=values.get)
        low = min(values, key=values.get)
        v0 = -(REF[high] + REF[low]) / 2
    else:
        p, rail = held_phase_strict(method, mid)
        v0 = rail - REF[p]
    return sp.expand(REF["a"] + v0)


def v_numeric(method, mm, t):
    """v(theta) straight from the definitions, for the quadrature."""
    ra, rb, rc = (mm * math.cos(t - o) for o in (0.0, 2 * math.pi / 3, -2 * math.pi / 3))
    if method == 1:
        v0 = 0.0
    elif method == 2:
        v0 = -(mm / 6) * math.cos(3 * t)
    elif method == 3:
        v0 = -(max(ra, rb, rc) + min(ra, rb, rc)) / 2
    else:
        p, rail = held_phase(method, t)
        v0 = rail - {"a": ra, "b": rb, "c": rc}[p]
    return ra + v0


def to_basis(expr):
    """Coefficients of expr (linear in phi, trigonometric polynomial in phi) on BASIS."""
    cp, sn = sp.symbols("cp sn")
    expr = sp.expand(sp.expand(expr).subs({sp.cos(ph): cp, sp.sin(ph): sn}))
    linear = sp.expand(expr.coeff(ph, 1))
    rest = sp.expand(expr - linear * ph)
    assert not linear.has(ph) and not rest.has(ph), expr
    linear = sp.simplify(linear.subs({cp: sp.cos(ph), sn: sp.sin(ph)}))
    assert not linear.has(ph), linear
    rest = rest.subs({cp: (z + 1 / z) / 2, sn: (z - 1 / z) / (2 * sp.I)})
    poly = sp.Poly(sp.expand(rest * z ** 3), z)  # a Laurent polynomial of degree -3..3, shifted
    assert poly.degree() <= 6, poly
    c = {n: poly.coeff_monomial(z ** (n + 3)) for n in range(-3, 4)}
    out = [sp.simplify(c.get(0, 0)), linear]
    for n in (1, 2, 3):
        cp, cm = c.get(n, 0), c.get(-n, 0)
        out.append(sp.simplify(cp + cm))
        out.append(sp.simplify(sp.I * (cp - cm)))
    for v in out:
        assert sp.im(sp.N(v.subs(m, 0.7))) == 0, v
    return out


def derive():
    """coefficients[method][j][quantity][power][basis]"""
    window_cos = sp.cos(th) * sp.cos(ph) + sp.sin(th) * sp.sin(ph)
    table = {}
    for method in METHODS:
        forms = {}
        for k in range(-3, 9):
            v = v_symbolic(method, k)
            forms[k] = (sp.integrate(sp.expand(v * window_cos), th),
                        sp.integrate(sp.expand(v * window_cos ** 2), th))
        table[method] = []
        for j in range(6):
            lo, hi = ph - sp.pi / 2, ph + sp.pi / 2
            kv, kr = 0, 0
            for k in range(j - 3, j + 4):
                a = lo if k == j - 3 else k * sp.pi / 6
                b = hi if k == j + 3 else (k + 1) * sp.pi / 6
                fv, fr = forms[k]
                kv += fv.subs(th, b) - fv.subs(th, a)
                kr += fr.subs(th, b) - fr.subs(th, a)
            per_quantity = []
            for q in (kv, kr):
                q = sp.expand(sp.expand_trig(sp.expand(q)))
                per_quantity.append([to_basis(q.coeff(m, 0)), to_basis(q.coeff(m, 1))])
                assert sp.expand(q - q.coeff(m, 0) - m * q.coeff(m, 1)) == 0
            table[method].append(per_quantity)
    return table


def closed_form(table, method, mm, phi):
    j = min(5, int(phi / (math.pi / 6)))
    basis = [1.0, phi, math.cos(phi), math.sin(phi), math.cos(2 * phi), math.sin(2 * phi), math.cos(3 * phi),
             math.sin(3 * phi)]
    out = []
    for q in range(2):
        c0, c1 = table[method][j][q]
        out.append(sum((float(a) + mm * float(b)) * x for a, b, x in zip(c0, c1, basis)))
    return out


def quad_k(method, mm, phi):
    """K_V and K_R by quadrature over the window, split at every sector boundary."""
    lo, hi = phi - math.pi / 2, phi + math.pi / 2
    cuts = [lo] + [k * math.pi / 6 for k in range(-3, 10) if lo < k * math.pi / 6 < hi] + [hi]
    kv = kr = 0.0
    for a, b in zip(cuts[:-1], cuts[1:]):
        kv += quad(lambda t: v_numeric(method, mm, t) * math.cos(t - phi), a, b, epsabs=1e-15, epsrel=1e-13,
                   limit=200)[0]
        kr += quad(lambda t: v_numeric(method, mm, t) * math.cos(t - phi) ** 2, a, b, epsabs=1e-15, epsrel=1e-13,
                   limit=200)[0]
    return kv, kr


def losses(kv, kr, vt0, rt, vd0, rd, current):
    pt = (vt0 * current * (2 + kv) + rt * current ** 2 * (math.pi / 2 + kr)) / (4 * math.pi)
    pd = (vd0 * current * (2 - kv) + rd * current ** 2 * (math.pi / 2 - kr)) / (4 * math.pi)
    return pt, pd


def switching_factor(method, phi):
    """Integral of |cos(theta - phi)| over the angles where phase a switches, over the same
    integral without clamping (4)."""
    cuts = sorted(set([k * math.pi / 12 for k in range(25)] + [(phi + math.pi / 2) % (2 * math.pi),
                                                               (phi - math.pi / 2) % (2 * math.pi)]))
    total = 0.0
    for a, b in zip(cuts[:-1], cuts[1:]):
        mid = (a + b) / 2
        if method >= 4:
            p, _ = held_phase(method, mid)
            if p == "a":
                continue
        total += quad(lambda t: abs(math.cos(t - phi)), a, b, epsabs=1e-15, epsrel=1e-13)[0]
    return total / 4


def write_table(table):
    lines = [
        "// Generated by tools/derive_inverter_losses.py (sympy); do not edit.",
        "//",
        "// Closed forms of the conduction-loss integrals K_V (index 0) and K_R (index 1) of phase a",
        "// for modulation methods 3 to 6, one per interval [j pi/6, (j+1) pi/6] of phi:",
        "// K = sum over b of (c[0][b] + m c[1][b]) basis_b(phi), basis = 1, phi, cos phi, sin phi,",
        "// cos 2phi, sin 2phi, cos 3phi, sin 3phi.",
        "#pragma once",
        "",
        "namespace zyr::submodels::inverter {",
        "",
        "inline constexpr double kConductionForms[4][6][2][2][8] = {",
    ]
    for method in METHODS:
        lines.append("    {  // method %d" % method)
        for j in range(6):
            lines.append("        {  // phi in [%d pi/6, %d pi/6]" % (j, j + 1))
            for q in range(2):
                rows = []
                for power in range(2):
                    values = ", ".join("%.17g" % float(sp.N(c, 40)) for c in table[method][j][q][power])
                    rows.append("{" + values + "}")
                lines.append("            {" + ",\n             ".join(rows) + "},")
            lines.append("        },")
        lines.append("    },")
    lines += ["};", "", "}  // namespace zyr::submodels::inverter", ""]
    with open(TABLE, "w") as f:
        f.write("\n".join(lines))


def main():
    table = derive()
    for method in METHODS:
        for j in range(6):
            for q, name in enumerate(("K_V", "K_R")):
                for power in range(2):
                    text = ", ".join("%s: %s" % (b, c) for b, c in zip(BASIS, table[method][j][q][power]) if c != 0)
                    print("method %d, phi in [%d, %d] pi/6, %s, m^%d: %s" % (method, j, j + 1, name, power, text))
    write_table(table)

    # The closed forms against quadrature, on a grid finer than the test's.
    worst = 0.0
    for method in METHODS:
        for mm in np.linspace(0.0, 1.15, 8):
            for phi in np.linspace(0.0, math.pi, 37):
                exact = quad_k(method, mm, phi)
                form = closed_form(table, method, mm, phi)
                for e, f in zip(exact, form):
                    worst = max(worst, abs(e - f) / max(1.0, abs(e)))
    print("largest difference between closed forms and quadrature: %.3g" % worst)
    assert worst < 1e-12

    os.makedirs(REFERENCE, exist_ok=True)
    device = dict(vt0=1.1, rt=0.021, vd0=0.85, rd=0.017, current=140.0)
    with open(os.path.join(REFERENCE, "inverter_conduction.csv"), "w") as f:
        f.write("# generated by tools/derive_inverter_losses.py with scipy.integrate.quad\n")
        f.write("# vt0 %.17g rt %.17g vd0 %.17g rd %.17g current %.17g\n" % tuple(device.values()))
        f.write("# method, m, power factor, transistor losses, diode losses\n")
        grid_pf = sorted(set(np.linspace(-1.0, 1.0, 21).tolist() +
                             [math.cos(k * math.pi / 6) for k in range(7)]))
        for method in range(1, 7):
            for mm in (0.0, 0.3, 0.6, 0.9, 1.0, 1.15):
                for pf in grid_pf:
                    phi = math.acos(pf)
                    kv, kr = quad_k(method, mm, phi)
                    pt, pd = losses(kv, kr, **device)
                    f.write("%d,%.17g,%.17g,%.17g,%.17g\n" % (method, mm, pf, pt, pd))
    with open(os.path.join(REFERENCE, "inverter_switching.csv"), "w") as f:
        f.write("# generated by tools/derive_inverter_losses.py with scipy.integrate.quad\n")
        f.write("# method, power factor, switching losses over those of continuous switching\n")
        for method in (4, 5, 6):
            for pf in np.linspace(-1.0, 1.0, 41):
                f.write("%d,%.17g,%.17g\n" % (method, pf, switching_factor(method, math.acos(pf))))


if __name__ == "__main__":
    main()
