#!/usr/bin/python3
"""Reference RC chains of the Warburg ladder, for the tests of ESSWarburgLadder_.

The chain is computed with Debian's python3-mpmath at 60 digits, following the ladder's defining
products literally: c = wlp / 11.6, d = 6.1 rwlp, r = (whp / c)^(1 / (n - 1)), x = sqrt(r);
capacitance i = 1 / (S_i d c) with S_i = sum_{j=0..i} (-1)^(n+i+1) x^j P(n, i, j), where
P(n, i, j) = num / den (times r^(k-1) when k = i - j > 1), m = n - 1 - i,
    num = prod_{q=1..m} (x - r^q) * [k >= 1] (x - r) prod_{t=0..k-2} (r^t x - 1),
    den = prod_{q=1..m} (r^q - 1) * [k >= 1] (r - 1)^k prod_{s=1..k-1} (1 + r + ... + r^s);
resistance i = 1 / (c r^i capacitance i). At 60 digits none of these products overflows or
loses its digits, so the chain is exact to double precision.

A pulsation ratio whp / c of exactly 1 makes every factor 0 / 0; its rows are the limit, taken
at whp / c = 1 + 1e-40 (the chain is smooth in the ratio, so that agrees with the limit to about
40 digits).

Run offline:

    /usr/bin/python3 tools/make_warburg_ladder_reference.py \\
        > tests/submodels/battery/reference/warburg_ladder.csv

Columns: n, wlp, rwlp, whp, i, R_i, C_i.
"""
import mpmath

mpmath.mp.dps = 60


def product_ratio(n, i, j, x, r):
    m, L, k = n - 1 - i, n - 1 - j, i - j
    num = mpmath.mpf(1)
    for q in range(m, 0, -1):
        num *= x - r**q
    den = mpmath.mpf(1)
    for q in range(m, 0, -1):
        den *= r**q - 1
    if k >= 1:
        num *= x - r
        for t in range(0, k - 1):
            num *= r**t * x - 1
        den *= (r - 1) ** k
        geometric, power = mpmath.mpf(1), mpmath.mpf(1)
        for s in range(1, k):
            power *= r
            geometric += power
            den *= geometric
    result = num / den
    if k > 1:
        result *= r ** (k - 1)
    return result


def ladder(n, wlp, rwlp, whp, ratio=None):
    c = mpmath.mpf(wlp) / mpmath.mpf("11.6")
    d = mpmath.mpf("6.1") * mpmath.mpf(rwlp)
    r = (ratio if ratio is not None else mpmath.mpf(whp) / c) ** (mpmath.mpf(1) / (n - 1))
    x = mpmath.sqrt(r)
    chain = []
    for i in range(n):
        S = sum((-1) ** (n + i + 1) * x**j * product_ratio(n, i, j, x, r) for j in range(i + 1))
        C = 1 / (S * d * c)
        chain.append((1 / (c * r**i * C), C))
    return chain


# (n, wlp, rwlp, whp): chains whose double-precision products overflow (n = 124 with a wide
# ratio, n = 176 with wlp = whp = 1), and chains at a pulsation ratio of exactly 1.
CASES = [
    (124, "0.01", "1", "100"),
    (176, "1", "1", "1"),
    (2, "11.6", "1", "1"),
    (4, "11.6", "2e-3", "1"),
]

print("# n,wlp,rwlp,whp,i,R,C")
for n, wlp, rwlp, whp in CASES:
    c = mpmath.mpf(wlp) / mpmath.mpf("11.6")
    exact_one = mpmath.mpf(whp) / c == 1
    chain = ladder(n, wlp, rwlp, whp, 1 + mpmath.mpf("1e-40") if exact_one else None)
    for i, (R, C) in enumerate(chain):
        print(f"{n},{wlp},{rwlp},{whp},{i},{mpmath.nstr(R, 17)},{mpmath.nstr(C, 17)}")
