// Edge inputs a DAE integrator (DASSL or DASKR, through its test harness) handles alike: a t,
// tout or given first step that is not finite is refused before anything is evaluated, and an
// interval whose width overflows (up to the largest double) is integrated to its end.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/support/capture_sink.h"

namespace zyr::test {

// A t, tout or given first step that is not finite, on a first call or a continuation (after a
// call to 0.5): idid -33, info[0] -1, y and y' as they were and no residual evaluated. An
// infinite tout or first step used to step for ever, a NaN to fill y with NaN (or give -7).
// The harness takes (neq, residual); Call(y, yp, t, tout) returns idid; info[7] and rwork[2]
// are the first-step option and the first step.
template <class Harness>
void ExpectNonFiniteTimesAndFirstStepsRefused()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bool continuation;
        double t, tout, h0;  // h0 0: the solver's own first step
    };
    const Case cases[] = {
        {"tout +inf", false, 0.0, inf, 0.0},
        {"tout -inf", false, 0.0, -inf, 0.0},
        {"tout NaN", false, 0.0, nan, 0.0},
        {"t NaN", false, nan, 1.0, 0.0},
        {"t and tout +inf", false, inf, inf, 0.0},
        {"h0 +inf", false, 0.0, 1.0, inf},
        {"h0 NaN", false, 0.0, 1.0, nan},
        {"continued to tout +inf", true, 0.5, inf, 0.0},
        {"continued to tout NaN", true, 0.5, nan, 0.0},
        {"continued from t NaN", true, nan, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        bool forbidden = false;
        // y0' = -y0, y1' = -2 y1
        Harness h(2, [&forbidden](double, const double* y, const double* yp, double* d, int*) {
            if (forbidden) throw std::runtime_error("residual evaluated");
            d[0] = -y[0] - yp[0];
            d[1] = -2.0 * y[1] - yp[1];
        });
        std::vector<double> y{1.0, 1.0}, yp{-1.0, -2.0};
        double t = 0.0;
        if (c.continuation) {
            ASSERT_EQ(h.Call(y, yp, t, 0.5), 3);
            h.info[0] = 1;
        }
        if (c.h0 != 0.0) {
            h.info[7] = 1;
            h.rwork[2] = c.h0;
        }
        t = c.t;
        const std::vector<double> y0 = y, yp0 = yp;
        forbidden = true;
        EXPECT_NO_THROW(h.Call(y, yp, t, c.tout));
        EXPECT_EQ(h.idid, -33);
        EXPECT_EQ(h.info[0], -1);
        EXPECT_EQ(y, y0);
        EXPECT_EQ(yp, yp0);
    }
}

// y' = -1e-308 y from t0 to tout, y = exp(-1e-308 (tout - t0)). The width of [-1e308, 1e308]
// overflows: the first step is formed from the ends (it was infinite, and the call gave -7 or
// never returned). Steps are kept at most 1/16 of the largest double and ending at a finite
// time (a step to DBL_MAX overflowed to an infinite time: NaN states, -11, or no return).
template <class Harness>
void ExpectIntervalsReachingTheLargestDoubleIntegrated()
{
    struct Case {
        double t0, tout;
    };
    const Case cases[] = {{-1e308, 1e308}, {-1.7e308, 1.7e308}, {0.0, DBL_MAX}, {-DBL_MAX, DBL_MAX}, {1e300, DBL_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t0 << " to " << c.tout);
        long evaluations = 0;
        Harness h(1, [&evaluations](double, const double* y, const double* yp, double* d, int*) {
            if (++evaluations > 100000) throw std::runtime_error("the call does not end");
            d[0] = -1e-308 * y[0] - yp[0];
        });
        std::vector<double> y{1.0}, yp{-1e-308};
        double t = c.t0;
        EXPECT_NO_THROW(h.Call(y, yp, t, c.tout));
        EXPECT_EQ(h.idid, 3);
        EXPECT_EQ(t, c.tout);
        EXPECT_NEAR(y[0], std::exp(-(1e-308 * c.tout - 1e-308 * c.t0)), 1e-4);
    }
}

}  // namespace zyr::test
