// Powers of the Helmholtz core's fast path: x^k by repeated squaring, and the powers of one base
// formed by the plan the coefficient object keeps for each exponent (tpf_helm_power).
#pragma once

#include <cmath>

#include "properties/two_phase/tpf_helmholtz.h"

namespace zyr::properties::two_phase {

inline double IntPow(double x, int k)
{
    double r = 1.0;
    while (k > 0) {
        if (k & 1) r *= x;
        x *= x;
        k >>= 1;
    }
    return r;
}

// Powers of one base by a plan: the eighth roots are formed by three square roots only when
// a plan asks for them, the logarithm only when a plan needs it.
struct PowerBase {
    double x;
    bool have_roots = false, have_log = false;
    double roots[8];
    double lnx = 0.0;

    explicit PowerBase(double base) : x(base) {}

    double Of(const tpf_helm_power& p, double exponent)
    {
        switch (p.kind) {
        case 0: return IntPow(x, p.k);
        case 1: {
            if (!have_roots) {
                const double r2 = std::sqrt(x), r4 = std::sqrt(r2), r8 = std::sqrt(r4);
                roots[0] = 1.0;
                roots[1] = r8;
                roots[2] = r4;
                roots[3] = r4 * r8;
                roots[4] = r2;
                roots[5] = r2 * r8;
                roots[6] = r2 * r4;
                roots[7] = r2 * roots[3];
                have_roots = true;
            }
            return IntPow(x, p.k >> 3) * roots[p.k & 7];
        }
        case 3: return 1.0;
        default:
            if (!have_log) {
                lnx = std::log(x);
                have_log = true;
            }
            return std::exp(exponent * lnx);
        }
    }
};

}  // namespace zyr::properties::two_phase
