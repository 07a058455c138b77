// Edge inputs a DAE integrator (DASSL or DASKR, through its test harness) handles alike: a t,
// tout or given first step that is not finite is refused before anything is evaluated, and an
// interval whose width overflows (up to the largest double) is integrated to its end.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <initializer_list>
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

// The index-1 DAE y0' = -y0, 0 = y0 + y1 + y4 - c, 0 = y2 + y1, 0 = y3 + y1, y4' = y0 from
// (c, 0, 0, 0, 0) to t = 1, RTOL 1e-6 and ATOL 1e-8 to 1e-12 (in the units of c: c = 1, -1, 1e-6
// and -1e6), with the conservation row written as y0 + y1 + y4 - c and as (y1 + y4) + (y0 - c).
// The published increment of y1 at 0 is sqrt(uround) ATOL (1.5e-18 at ATOL 1e-10), lost beside
// the c of the conservation row but exact in the rows y2 + y1 and y3 + y1: the matrix came out
// singular (columns y1, y2, y3 dependent) while the true one is regular, and the run stopped with
// IDID -8 at t = 0 (or later for the second form, once y4 holds the increment's place). The
// closed form is y = c (e^-t, 0, 0, 0, 1 - e^-t). `run` makes a harness for one road with the
// residual, sets the tolerances, calls it once from t = 0 to 1 and returns IDID.
using LostIncrementResidual = std::function<void(double t, const double* y, const double* yp, double* d, int* flag)>;
using LostIncrementRun = std::function<int(const LostIncrementResidual& residual, double atol, std::vector<double>& y,
                                           std::vector<double>& yp, double& t)>;

inline void ExpectLostIncrementSolved(const LostIncrementRun& run)
{
    for (const double c : {1.0, -1.0, 1e-6, -1e6})
        for (const bool grouped : {false, true})
            for (const double relativeAtol : {1e-8, 1e-9, 1e-10, 1e-11, 1e-12}) {
                // ATOL in the units of c
                const double atol = relativeAtol * std::fabs(c);
                SCOPED_TRACE(testing::Message()
                             << "c " << c << (grouped ? ", (y1 + y4) + (y0 - c)" : "") << ", atol " << atol);
                auto residual = [c, grouped](double, const double* y, const double* yp, double* d, int*) {
                    d[0] = yp[0] + y[0];
                    d[1] = grouped ? (y[1] + y[4]) + (y[0] - c) : y[0] + y[1] + y[4] - c;
                    d[2] = y[2] + y[1];
                    d[3] = y[3] + y[1];
                    d[4] = yp[4] - y[0];
                };
                std::vector<double> y{c, 0.0, 0.0, 0.0, 0.0}, yp{-c, 0.0, 0.0, 0.0, c};
                double t = 0.0;
                const int idid = run(residual, atol, y, yp, t);
                EXPECT_TRUE(idid == 2 || idid == 3) << idid << " at t " << t;
                EXPECT_EQ(t, 1.0);
                const double e1 = std::exp(-1.0);
                const double want[5] = {c * e1, 0.0, 0.0, 0.0, c * (1.0 - e1)};
                for (int i = 0; i < 5; ++i)
                    EXPECT_NEAR(y[static_cast<size_t>(i)], want[i], 1e-5 * std::fabs(c)) << "y" << i;
            }
}

// The DAE of ExpectLostIncrementSolved (c = 1) with a decaying y5' = -5 y5 from 1 and an
// algebraic y6 = sqrt(y5), to t = 10 at RTOL 1e-6 and ATOL 1e-8 to 1e-12. y5 decays within its
// weight of 0 (and below sqrt(uround) ATOL, from t near 8), where a difference step signed like
// h y5' (the refit's error-weight step, the central differences' 1e-8 and up) took it below 0:
// the column of y6 was NaN and the run stopped near t = 4 (IDID -7 or -8). The closed form is
// y0 = e^-t, y5 = e^-5t and y6 = e^-2.5t, each within a few of its weights (ATOL there).
inline void ExpectDecayedRootSolved(const LostIncrementRun& run,
                                    std::initializer_list<double> atols = {1e-8, 1e-9, 1e-10, 1e-11, 1e-12})
{
    for (const double atol : atols) {
        SCOPED_TRACE(testing::Message() << "atol " << atol);
        auto residual = [](double, const double* y, const double* yp, double* d, int*) {
            d[0] = yp[0] + y[0];
            d[1] = y[0] + y[1] + y[4] - 1.0;
            d[2] = y[2] + y[1];
            d[3] = y[3] + y[1];
            d[4] = yp[4] - y[0];
            d[5] = yp[5] + 5.0 * y[5];
            d[6] = y[6] - std::sqrt(y[5]);
        };
        std::vector<double> y{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0}, yp{-1.0, 0.0, 0.0, 0.0, 1.0, -5.0, -2.5};
        double t = 0.0;
        const int idid = run(residual, atol, y, yp, t);
        EXPECT_TRUE(idid == 2 || idid == 3) << idid << " at t " << t << ", y0 " << y[0];
        EXPECT_EQ(t, 10.0);
        EXPECT_NEAR(y[0], std::exp(-10.0), 1e-4 * std::exp(-10.0) + 10.0 * atol);
        EXPECT_NEAR(y[4], 1.0 - std::exp(-10.0), 1e-5);
        EXPECT_NEAR(y[5], std::exp(-50.0), 10.0 * atol);
        EXPECT_NEAR(y[6], std::exp(-25.0), 10.0 * atol);
    }
}

}  // namespace zyr::test
