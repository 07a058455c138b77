// A first call of a DAE integrator (DASSL or DASKR, through its test harness) whose interval is
// too short to step: tout within the smallest step of t (2 ulp after 1), or tstop at t with tout
// beyond. The call returns at tout (idid 3) or tstop (idid 2) with y and y' as given and info[0]
// left at 0, after an earlier integration that left its history behind; the next call starts
// afresh from there: y' = -y from y = 100 gives 100 exp(-1) one unit later.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zyr::test {

struct ShortIntervalCase {
    const char* name;
    double tout;
    bool tstopAtT;
    int idid;
};

inline std::vector<ShortIntervalCase> ShortIntervalCases()
{
    return {{"tout 2 ulp after t", 1.0 + 2 * 0x1p-52, false, 3}, {"tstop at t", 2.0, true, 2}};
}

// The harness integrates y' = -y; Call(y, yp, t, tout) returns idid; info[3] and rwork[0] are the
// tstop option and tstop.
template <class Harness>
void ExpectShortIntervalReturnsTheStart(Harness& h, const ShortIntervalCase& c)
{
    h.SetTolerances(1e-8, 1e-8);
    std::vector<double> y{1.0}, yp{-1.0};
    double t = 0.0;
    ASSERT_EQ(h.Call(y, yp, t, 1.0), 3);
    h.info[0] = 0;
    h.info[3] = c.tstopAtT ? 1 : 0;
    h.rwork[0] = 1.0;
    y = {100.0};
    yp = {-100.0};
    t = 1.0;
    ASSERT_EQ(h.Call(y, yp, t, c.tout), c.idid);
    EXPECT_EQ(t, c.tstopAtT ? 1.0 : c.tout);
    EXPECT_EQ(y[0], 100.0);
    EXPECT_EQ(yp[0], -100.0);
    EXPECT_EQ(h.info[0], 0);
    h.info[3] = 0;
    const double from = t;
    ASSERT_EQ(h.Call(y, yp, t, from + 1.0), 3);
    EXPECT_NEAR(y[0], 100.0 * std::exp(-1.0), 1e-4);
}

}  // namespace zyr::test
