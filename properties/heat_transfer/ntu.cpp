// Effectiveness-NTU relations (closed forms for counter, parallel and cross flow; the unmixed
// cross-flow relation is the usual approximation in NTU^0.22 and NTU^0.78).
#include "properties/heat_transfer/ntu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "properties/heat_transfer/expression_call.h"
#include "core/discontinuity.h"
#include "core/messages.h"

namespace {

constexpr double kSmall = 1e-6;

// The smaller capacity rate of the two streams, NaN when either is NaN (std::min keeps its first
// argument against a NaN, so a NaN in the second stream vanished).
double SmallerCapacity(double a, double b) { return std::isnan(a) || std::isnan(b) ? a + b : std::min(a, b); }

// The user expression of two variables at (u, v); false when it cannot be evaluated. A failed
// evaluation makes thntueps_ return -1 with eps 0, instead of an effectiveness never computed.
bool UserValue(int handle, double u, double v, double* value)
{
    const double args[2] = {u, v};
    return zyr::properties::EvaluateObject(handle, args, 2, value) != 0;
}

// The exchanger effectiveness of a closed-form configuration.
double ClosedForm(int configuration, double ntu, double cr)
{
    if (configuration == NTU_SINGLE_STREAM || cr <= kSmall) return 1.0 - std::exp(-ntu);
    switch (configuration) {
    case NTU_COUNTER_FLOW:
        // An unbounded NTU is the limit 1, not inf/inf = NaN.
        if (std::fabs(cr - 1.0) <= kSmall) return std::isinf(ntu) ? 1.0 : ntu / (1.0 + ntu);
        // Above 1 the exponential grows: the same ratio over exp(-NTU (Cr - 1)) stays finite and
        // tends to 1/Cr, where the plain form overflowed to inf/inf.
        if (cr > 1.0) {
            const double e = std::exp(-ntu * (cr - 1.0));
            return (e - 1.0) / (e - cr);
        }
        return (1.0 - std::exp(-ntu * (1.0 - cr))) / (1.0 - cr * std::exp(-ntu * (1.0 - cr)));
    case NTU_PARALLEL_FLOW: return (1.0 - std::exp(-ntu * (1.0 + cr))) / (1.0 + cr);
    case NTU_CROSS_UNMIXED:
        return 1.0 - std::exp(std::pow(ntu, 0.22) / cr * (std::exp(-cr * std::pow(ntu, 0.78)) - 1.0));
    case NTU_CROSS_CMIN_MIXED: return 1.0 - std::exp(-(1.0 - std::exp(-cr * ntu)) / cr);
    default: return (1.0 - std::exp(-cr * (1.0 - std::exp(-ntu)))) / cr;  // NTU_CROSS_CMAX_MIXED
    }
}

}  // namespace

extern "C" {

int thntuparam_(int* problem, double* Ta, double* Ca, double* Ra, double* Tb, double* Cb, double* Rw, double* Rb,
                double* NTU, double* Cmin, double* Cr, double* qmax)
{
    double cmin, cr;
    switch (*problem) {
    case NTU_BOTH_FINITE: {
        cmin = SmallerCapacity(*Ca, *Cb);
        const double cmax = std::isnan(cmin) ? cmin : std::max(*Ca, *Cb);
        cr = cmax <= kSmall ? 1.0 : cmin / cmax;
        break;
    }
    case NTU_A_UNBOUNDED: cmin = *Cb, cr = 0.0; break;
    case NTU_B_UNBOUNDED: cmin = *Ca, cr = 0.0; break;
    default:
        FPrintMessage(
            stderr, "Unknown identifier for NTU problem. Please use of the predefined identifiers in NTU_public.h.\n");
        return -1;
    }
    *Cmin = cmin;
    *Cr = cr;
    if (Ra && Rw && Rb) *NTU = cmin <= kSmall ? 1e6 : 1.0 / (*Ra + *Rb + *Rw) / cmin;
    *qmax = (*Tb - *Ta) * cmin;
    return 1;
}

int thntueps_(int* problem, int* configuration, double* NTU, double* Cr, double* x1, double* Ta, double* Ca, double* x2,
              double* Tb, double* Cb, double* x0, double* factor, int* handle, int* report, double* eps)
{
    const int config = *configuration;
    double e = 0.0;
    if (*problem == NTU_A_UNBOUNDED || *problem == NTU_B_UNBOUNDED) {
        e = 1.0 - std::exp(-*NTU);
    } else if ((config >= NTU_COUNTER_FLOW && config <= NTU_SINGLE_STREAM)) {
        e = ClosedForm(config, *NTU, *Cr);
    } else if (config == NTU_USER_NTU_CR || config == NTU_USER_X0_CR || config == NTU_USER_X1_X2) {
        const double u = config == NTU_USER_NTU_CR ? *NTU : config == NTU_USER_X0_CR ? *x0 : *x1;
        const double v = config == NTU_USER_X1_X2 ? *x2 : *Cr;
        if (!UserValue(*handle, u, v, &e)) {
            *eps = 0.0;
            return -1;
        }
    } else if (config >= NTU_USER_HOT_SIDE && config <= NTU_USER_SIDE_B) {
        const double m = SmallerCapacity(*Ca, *Cb);
        if (m <= kSmall) {
            e = 1.0;
        } else {
            double value;
            if (!UserValue(*handle, *x1, *x2, &value)) {
                *eps = 0.0;
                return -1;
            }
            const double side = config == NTU_USER_SIDE_A   ? *Ca
                                : config == NTU_USER_SIDE_B ? *Cb
                                : *Ta >= *Tb                ? *Ca
                                                            : *Cb;
            e = value * side / m;
        }
    } else {
        *eps = 0.0;
        FPrintMessage(stderr, "Unknown identifier of efficiency expression (%d).\n", config);
        return -1;
    }
    e *= *factor;
    // A NaN passes the clamp: it is a failure, not an effectiveness.
    if (std::isnan(e)) {
        *eps = 0.0;
        FPrintMessage(stderr, "\nAt t=%g the thermal effectiveness cannot be computed (NTU = %g, Cr = %g).\n",
                      GetEvalTime(), *NTU, *Cr);
        return -1;
    }
    const double clipped = std::clamp(e, 0.0, 1.0);
    *eps = clipped;
    if (clipped == e) return 1;
    if (*report == 1) {
        FPrintMessage(stderr, "\nAt t=%g the thermal effectiveness value (%f) is not in range [0-1].\n", GetEvalTime(),
                      e);
        FPrintMessage(stderr, "\nThe thermal effectiveness is therefore saturated at %f.\n", clipped);
    }
    return 2;
}

int thntueps2_(int* problem, int* configuration, double* NTU, double* Cr, double* x1, double* Ta, double* Ca,
               double* x2, double* Tb, double* Cb, double* x0, int* handle, double* eps)
{
    double factor = 1.0;
    int report = 0;
    return thntueps_(problem, configuration, NTU, Cr, x1, Ta, Ca, x2, Tb, Cb, x0, &factor, handle, &report, eps) == -1
               ? -1
               : 1;
}

int thntusideeps_(double* Ca, double* Cb, double* eps, double* epsA, double* epsB)
{
    const double m = SmallerCapacity(*Ca, *Cb);
    if (std::isnan(m)) {
        *epsA = *epsB = m;
        return 1;
    }
    *epsA = *Ca == 0.0 ? *eps : *eps * m / *Ca;
    *epsB = *Cb == 0.0 ? *eps : *eps * m / *Cb;
    return 1;
}

}  // extern "C"
