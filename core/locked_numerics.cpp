// The branch-keeping numeric routines: signed square root with a linear middle, the limiter
// and the periodic wrap. They read the discontinuity mode and report through FlagDiscon.
#include <cmath>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/zyr_system.h"

namespace {

void Report(bool changed)
{
    int flag = changed ? 1 : 0;
    FlagDiscon(&flag);
}

// The wrap loop of EvalMod takes one period per pass. When x lies many periods away, the count
// first jumps by the number of passes the loop would take (the passes while r > upper are
// ceil((r - upper) / d), so that an exact multiple lands on upper, which the loop keeps, and not
// on lower), and the passes are bounded, so that the routine ends also when a period is too
// small to change r.
void Wrap(double x, double lower, double upper, double d, double* periods, double* r)
{
    constexpr double kStepsBeforeJump = 16;
    if (*r > upper) {
        const double k = std::ceil((*r - upper) / d);
        if (k > kStepsBeforeJump) {
            *periods += k;
            *r = x - *periods * d;
        }
    } else if (*r < lower) {
        const double k = std::ceil((lower - *r) / d);
        if (k > kStepsBeforeJump) {
            *periods -= k;
            *r = x - *periods * d;
        }
    }
    for (int i = 0; i < 64 && *r > upper; ++i) {
        *periods += 1;
        *r -= d;
    }
    for (int i = 0; i < 64 && *r < lower; ++i) {
        *periods -= 1;
        *r += d;
    }
}

// EvalMod where upper - lower overflows: r = x - periods (upper - lower) is formed as
// (x - upper) + lower for one period down and (x - lower) + upper for one up, which stay finite
// (0 times an infinite width would give NaN). One period reaches any double from finite bounds;
// an infinite bound has no period to wrap by, and x stays as it is.
double ModOverWideBounds(double x, double lower, double upper, double* periods, const int* handled)
{
    if (std::isinf(lower) || std::isinf(upper)) return x;
    const bool locked = handled && *handled && GetDisconMode() != 0;
    if (isfirstcall()) *periods = 0.0;  // x / (upper - lower) truncates to 0
    if (!locked) *periods = x > upper ? 1.0 : (x < lower ? -1.0 : 0.0);
    double r = x;
    if (*periods == 1.0)
        r = (x - upper) + lower;
    else if (*periods == -1.0)
        r = (x - lower) + upper;
    else if (*periods != 0.0)
        r = *periods > 0 ? -HUGE_VAL : HUGE_VAL;  // more than one infinite period away
    if (r < lower || r > upper) Report(true);
    return r;
}

}  // namespace

extern "C" {

double EvalLsqrta(const double* xp, const double* xcritp, int* branch, const int* handled)
{
    double x = *xp, xcrit = *xcritp;
    if (!(xcrit > 0.0)) {  // a NaN band is none either
        FPrintMessage(stderr, "\nThe value of xcrit must be strictly positive\n");
        FPrintMessage(stderr, "xcrit = %g", xcrit);
        FPrintMessage(stderr, "\nTerminating program.\n");
        ExitSimulation(1);
    }
    if (handled && *handled && GetDisconMode() != 0) {
        if (*branch == 1) {
            Report(x < xcrit);
        } else if (*branch == -1) {
            Report(x >= -xcrit);
        } else {
            Report(x >= xcrit || x < -xcrit);
        }
    } else {
        *branch = x >= xcrit ? 1 : (x < -xcrit ? -1 : 0);
        Report(false);
    }
    if (*branch == 1) return std::sqrt(std::fabs(x));
    if (*branch == -1) return -std::sqrt(std::fabs(x));
    return x / std::sqrt(xcrit);
}

double EvalLsqrtaHandled(const double* x, const double* xcrit, int* branch)
{
    const int on = 1;
    return EvalLsqrta(x, xcrit, branch, &on);
}

double DisconLimit(const double* xp, const double* lowerp, const double* upperp, int* branch)
{
    double x = *xp, lower = *lowerp, upper = *upperp;
    if (GetDisconMode() != 0) {
        if (*branch == 1) {
            Report(x < upper);
            return upper;
        }
        if (*branch == -1) {
            Report(lower < x);
            return lower;
        }
        Report(upper <= x);
        Report(lower >= x);
        return x;
    }
    if (upper <= x) {
        *branch = 1;
        return upper;
    }
    if (x <= lower) {
        *branch = -1;
        return lower;
    }
    *branch = 0;
    return x;
}

double EvalMod(const double* xp, const double* offsetp, const double* lowerp, const double* upperp, double* periods,
               const int* handled)
{
    double lower = *lowerp, upper = *upperp;
    double d = upper - lower;
    if (d <= 0.0) return *xp;
    double shifted = *xp + *offsetp;
    if (std::isinf(d)) return ModOverWideBounds(shifted, lower, upper, periods, handled);
    if (isfirstcall()) *periods = std::trunc(shifted / d);
    double r = shifted - *periods * d;
    bool locked = handled && *handled && GetDisconMode() != 0;
    if (!locked) Wrap(shifted, lower, upper, d, periods, &r);
    if (r < lower || r > upper) Report(true);
    return r;
}

double EvalModHandled(const double* x, const double* offset, const double* lower, const double* upper, double* periods)
{
    const int on = 1;
    return EvalMod(x, offset, lower, upper, periods, &on);
}

}  // extern "C"
