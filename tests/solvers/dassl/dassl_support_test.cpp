// evalfunc, the residual evaluation of ddassl and the consistent start: straight through to the
// model, or, in the locked-state mode, on a copy of y and with a flag of its own that the
// caller's flag does not set and the model's answer does not leave.
#include <gtest/gtest.h>

#include <vector>

#include "core/run_flags.h"
#include "solvers/dassl/dassl.h"
#include "tests/solvers/dassl/dassl_harness.h"

namespace zyr::test {
namespace {

struct Seen {
    std::vector<int> flags;  // the flag of every evaluation, as passed in
    int answer = 0;          // what the model answers in the flag (0: leaves it)
};

DaeResidual Recording(Seen& seen)
{
    return [&seen](double, const double* y, const double* yp, double* d, int* flag) {
        seen.flags.push_back(*flag);
        d[0] = 1.0 - y[0] - yp[0];
        d[1] = 2.0 - y[1] - yp[1];
        if (seen.answer) *flag = seen.answer;
    };
}

// One evalfunc call at t = 0 with the caller's flag; returns the flag the model received.
int EvaluateWith(DasslHarness& h, Seen& seen, std::vector<double>& y, std::vector<double>& yp, int& flag)
{
    seen.flags.clear();
    double t = 0.0;
    double delta[2];
    evalfunc(h.system(), &t, y.data(), yp.data(), delta, &flag);
    EXPECT_EQ(seen.flags.size(), 1u);
    EXPECT_EQ(delta[0], 1.0 - y[0] - yp[0]);
    return seen.flags.empty() ? -1 : seen.flags[0];
}

TEST(EvalFunc, LockedStateModeEvaluatesWithAFlagOfItsOwn)
{
    for (int locked : {0, 1}) {
        SCOPED_TRACE(locked);
        Seen seen;
        DasslHarness h(2, Recording(seen));
        SetRunType(ZYR_RUN_DYNAMIC);
        // the first consistent start of the run records the mode
        std::vector<double> y{0.5, 1.5}, yp{0.0, 0.0};
        ASSERT_EQ(h.Start(2, y, yp, 0.0, 1.0, 0, {}, 1, locked), 0);
        EXPECT_NEAR(yp[0], 0.5, 1e-9);
        EXPECT_NEAR(yp[1], 0.5, 1e-9);
        // Caller's flag 1 or 2, then the model answering nothing, a discontinuity (3, 4), a time
        // event (6) or a smooth one (8): each call is evaluated with 0 in the locked mode, the
        // answer is not passed back and does not become the next call's flag.
        for (int answer : {0, 3, 4, 6, 8}) {
            for (int callerFlag : {1, 2}) {
                SCOPED_TRACE(testing::Message() << "answer " << answer << " caller " << callerFlag);
                seen.answer = answer;
                int flag = callerFlag;
                const int received = EvaluateWith(h, seen, y, yp, flag);
                if (locked) {
                    EXPECT_EQ(received, 0);
                    EXPECT_EQ(flag, callerFlag);
                } else {
                    EXPECT_EQ(received, callerFlag);
                    EXPECT_EQ(flag, answer ? answer : callerFlag);
                }
            }
        }
        // the re-initialising and linearisation flags go straight through in either mode
        seen.answer = 0;
        for (int callerFlag : {0, 5}) {
            int flag = callerFlag;
            EXPECT_EQ(EvaluateWith(h, seen, y, yp, flag), callerFlag);
        }
    }
}

}  // namespace
}  // namespace zyr::test
