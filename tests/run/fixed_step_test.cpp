// Fixed-step schemes: measured convergence order on y' = lambda y, the self-starting order
// sequence of Adams-Bashforth, and the stage bookkeeping of Runge-Kutta.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/zyr_system.h"
#include "run/fixed_step.h"
#include "run/system_parts.h"
#include "tests/support/capture_sink.h"

namespace {

// Right-hand sides used by the tests, selected by a global (the evaluation slot is a plain
// function pointer).
enum class Rhs { Linear, Riccati, Cubic, Quartic, One };
Rhs g_rhs = Rhs::Linear;
double g_lambda = -1.0;
int g_evaluations = 0;
int g_intermediateSeen = 0;
std::vector<double> g_stageTimes;   // the time of every evaluation
std::vector<double> g_stageStates;  // and its state
std::vector<int> g_stageFlags;      // and its evaluation flag

double Cubic(double t) { return 1 + t + t * t + t * t * t; }

int Evaluate(ZYRSystem*, double t, double* y, double* ydot, void*, int* flag)
{
    ++g_evaluations;
    g_stageTimes.push_back(t);
    g_stageStates.push_back(y[0]);
    g_stageFlags.push_back(*flag);
    // A stage only evaluates, with the branches locked; a point a step reached or starts from is
    // evaluated free (its events taken), then locked for its derivative.
    if (isintermstep()) {
        ++g_intermediateSeen;
        EXPECT_EQ(*flag, 1);
    } else {
        EXPECT_TRUE(*flag == 0 || *flag == 1) << *flag;
    }
    switch (g_rhs) {
    case Rhs::Linear: ydot[0] = g_lambda * y[0]; break;
    case Rhs::Riccati: ydot[0] = -2 * t * y[0] * y[0]; break;  // y = 1 / (1 + t^2)
    case Rhs::Cubic: ydot[0] = Cubic(t); break;
    case Rhs::Quartic: ydot[0] = t * t * t * t; break;
    case Rhs::One: ydot[0] = 1.0; break;
    }
    return 0;
}

class FixedStepSystem {
public:
    FixedStepSystem()
    {
        zyr::runtime::InstallSystemParts();
        CreateSystem(&s_, 1, 0, 1, 0);
        s_->modelEvaluate = Evaluate;
        SetCurrentSystem(s_);
        InitFixedStepState(s_);
    }
    ~FixedStepSystem()
    {
        SetCurrentSystem(nullptr);
        DeleteSystem(&s_);
    }
    FixedStepSystem(const FixedStepSystem&) = delete;
    FixedStepSystem& operator=(const FixedStepSystem&) = delete;
    ZYRSystem* get() const { return s_; }

private:
    ZYRSystem* s_ = nullptr;
};

// Error at t = 1 of a Runge-Kutta run with N steps on y' = lambda y, y(0) = 1.
double RungeKuttaError(int order, int variant, int steps, Rhs rhs = Rhs::Linear)
{
    FixedStepSystem sys;
    SetRKVariant(variant);
    g_rhs = rhs;
    std::vector<double> k(static_cast<size_t>(order + 1), 0.0);
    double t = 0, y = 1, h = 1.0 / steps;
    int flag = 0;
    for (int i = 0; i < steps; ++i) {
        RungeKuttaStep(sys.get(), 1, order, &t, h, &y, k.data());
        Evaluate(sys.get(), t, &y, k.data(), nullptr, &flag);  // the caller refreshes block 0
    }
    EXPECT_NEAR(t, 1.0, 1e-12);
    return std::fabs(y - (rhs == Rhs::Linear ? std::exp(g_lambda) : 0.5));
}

// Error at t = 1 of an Adams-Bashforth run. With exact history the scheme starts at its full
// order from derivatives of the exact solution at t = 0, -h, -2h, -3h; otherwise it starts
// itself with orders 1, 2, 3.
double AdamsError(int order, int steps, bool exactHistory)
{
    FixedStepSystem sys;
    g_rhs = Rhs::Linear;
    const double h = 1.0 / steps;
    std::vector<double> k(4, 0.0);
    if (exactHistory) {
        for (int j = 0; j < 4; ++j) k[static_cast<size_t>(j)] = g_lambda * std::exp(g_lambda * (-j * h));
        sys.get()->fixedStep->stepCount = 4;  // history complete: the next step uses the full order
    }
    double t = 0, y = 1;
    int flag = 0;
    for (int i = 0; i < steps; ++i) {
        AdamsBashforthStep(sys.get(), 1, static_cast<unsigned>(order), &t, h, &y, k.data());
        Evaluate(sys.get(), t, &y, k.data(), nullptr, &flag);
    }
    EXPECT_NEAR(t, 1.0, 1e-12);
    return std::fabs(y - std::exp(g_lambda));
}

struct OrderCase {
    const char* scheme;
    int order;
    int variant;        // Runge-Kutta variant, or -1 for Adams-Bashforth
    bool exactHistory;  // Adams-Bashforth only
    double expected;    // convergence order
};

TEST(FixedStepSchemes, ConvergenceOrderOnLinearDecay)
{
    const OrderCase cases[] = {
        {"RK", 1, 0, false, 1},
        {"RK", 1, 1, false, 1},
        {"RK", 2, 0, false, 2},
        {"RK", 2, 1, false, 2},
        {"RK", 3, 0, false, 3},
        {"RK", 3, 1, false, 3},
        {"RK", 4, 0, false, 4},
        {"RK", 4, 1, false, 4},
        {"AB", 1, -1, true, 1},
        {"AB", 2, -1, true, 2},
        {"AB", 3, -1, true, 3},
        {"AB", 4, -1, true, 4},
        // Self-started: the Euler first step limits the global order to 2.
        {"AB", 1, -1, false, 1},
        {"AB", 2, -1, false, 2},
        {"AB", 3, -1, false, 2},
        {"AB", 4, -1, false, 2},
    };
    g_lambda = -1.0;
    printf("scheme order variant history  measured\n");
    for (const OrderCase& c : cases) {
        double e1, e2;
        if (c.variant >= 0) {
            e1 = RungeKuttaError(c.order, c.variant, 40);
            e2 = RungeKuttaError(c.order, c.variant, 80);
        } else {
            e1 = AdamsError(c.order, 40, c.exactHistory);
            e2 = AdamsError(c.order, 80, c.exactHistory);
        }
        const double measured = std::log2(e1 / e2);
        printf("%-6s %5d %7d %7s  %8.3f\n", c.scheme, c.order, c.variant, c.exactHistory ? "exact" : "self", measured);
        EXPECT_NEAR(measured, c.expected, 0.15) << c.scheme << " order " << c.order << " variant " << c.variant;
    }
}

// Order 0 takes the first-order step on both roads, with a derivative buffer of order + 1 = 1
// block: Euler's method, x(1) = 0.99^100 on x' = -x and y(1) = 1 on y' = 1 with h = 0.01.
TEST(FixedStepSchemes, OrderZeroTakesEulerSteps)
{
    struct Case {
        Rhs rhs;
        double y0;
        double expected;
    };
    const Case cases[] = {
        {Rhs::Linear, 1.0, std::pow(0.99, 100)},
        {Rhs::One, 0.0, 1.0},
    };
    g_lambda = -1.0;
    for (const bool adams : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(adams ? "Adams-Bashforth" : "Runge-Kutta");
            FixedStepSystem sys;
            g_rhs = c.rhs;
            std::vector<double> k(1, 0.0);
            double t = 0, y = c.y0;
            int flag = 0;
            for (int i = 0; i < 100; ++i) {
                if (adams)
                    AdamsBashforthStep(sys.get(), 1, 0u, &t, 0.01, &y, k.data());
                else
                    RungeKuttaStep(sys.get(), 1, 0, &t, 0.01, &y, k.data());
                Evaluate(sys.get(), t, &y, k.data(), nullptr, &flag);
            }
            EXPECT_NEAR(y, c.expected, 1e-13);
        }
    }
}

TEST(FixedStepSchemes, RungeKuttaOrderOnNonlinearProblem)
{
    // y' = -2 t y^2, y(0) = 1: a non-autonomous, nonlinear problem, where schemes that agree on
    // y' = lambda y differ; every variant keeps its order.
    for (int order = 1; order <= 4; ++order) {
        for (int variant = 0; variant <= 1; ++variant) {
            const double measured = std::log2(RungeKuttaError(order, variant, 40, Rhs::Riccati) /
                                              RungeKuttaError(order, variant, 80, Rhs::Riccati));
            EXPECT_NEAR(measured, order, 0.2) << "order " << order << " variant " << variant;
        }
    }
}

TEST(FixedStepSchemes, OrderFourVariantsAreSimpsonAndThreeEighths)
{
    // On y' = t^4 one step of length 1 is a quadrature: the classical scheme is Simpson's rule,
    // the default variant the three-eighths rule.
    for (int variant = 0; variant <= 1; ++variant) {
        FixedStepSystem sys;
        SetRKVariant(variant);
        g_rhs = Rhs::Quartic;
        std::vector<double> k(5, 0.0);
        double t = 0, y = 0;
        RungeKuttaStep(sys.get(), 1, 4, &t, 1.0, &y, k.data());
        const double expected = variant == 1 ? (4.0 / 16 + 1) / 6 : (3.0 / 81 + 3.0 * 16 / 81 + 1) / 8;
        EXPECT_NEAR(y, expected, 1e-15) << variant;
    }
}

TEST(FixedStepSchemes, AdamsBashforthStartsWithOrdersOneTwoThree)
{
    // With f(t) = 1 + t + t^2 + t^3 each step's increment shows the order used: Euler, then the
    // two-, three- and four-step formulas on the stored history (the last exact for a cubic).
    FixedStepSystem sys;
    g_rhs = Rhs::Cubic;
    const double h = 0.1;
    std::vector<double> k(4, 0.0);
    double t = 0, y = 0;
    int flag = 0;
    std::vector<double> increments;
    for (int i = 0; i < 6; ++i) {
        const double before = y;
        AdamsBashforthStep(sys.get(), 1, 4, &t, h, &y, k.data());
        increments.push_back(y - before);
        Evaluate(sys.get(), t, &y, k.data(), nullptr, &flag);
    }
    auto f = [&](int j) { return Cubic(j * h); };
    EXPECT_DOUBLE_EQ(increments[0], h * f(0));
    EXPECT_DOUBLE_EQ(increments[1], h * (1.5 * f(1) - 0.5 * f(0)));
    EXPECT_DOUBLE_EQ(increments[2], h * (23.0 / 12 * f(2) - 4.0 / 3 * f(1) + 5.0 / 12 * f(0)));
    for (int step = 3; step < 6; ++step) {
        // The four-step formula integrates a cubic exactly.
        auto F = [](double s) { return s + s * s / 2 + s * s * s / 3 + s * s * s * s / 4; };
        EXPECT_NEAR(increments[static_cast<size_t>(step)], F((step + 1) * h) - F(step * h), 1e-15) << step;
    }
    EXPECT_EQ(sys.get()->fixedStep->stepCount, 6);
}

TEST(FixedStepSchemes, RungeKuttaStageBookkeeping)
{
    FixedStepSystem sys;
    g_rhs = Rhs::One;
    std::vector<double> k(5, 0.0);
    double t = 0, y = 2;
    g_evaluations = 0;
    g_intermediateSeen = 0;
    RungeKuttaStep(sys.get(), 1, 1, &t, 0.25, &y, k.data());
    EXPECT_EQ(y, 2.25);  // order 1 with f = 1 advances by exactly h
    EXPECT_EQ(t, 0.25);
    EXPECT_EQ(g_evaluations, 2);  // the first step evaluates block 0 itself, free then locked
    EXPECT_EQ(isintermstep(), 0);

    g_evaluations = 0;
    RungeKuttaStep(sys.get(), 1, 4, &t, 0.25, &y, k.data());
    EXPECT_EQ(g_evaluations, 3);  // later steps: three stages, block 0 is the caller's
    EXPECT_EQ(g_intermediateSeen, 3);
    EXPECT_EQ(isintermstep(), 0);
    EXPECT_EQ(sys.get()->fixedStep->stepCount, 2);

    sys.get()->fixedStep->stepCount = 9999998;
    RungeKuttaStep(sys.get(), 1, 2, &t, 0.25, &y, k.data());
    EXPECT_EQ(sys.get()->fixedStep->stepCount, 10);
}

// The default third-order stages lie at t + h/3 and t + 2h/3, with the stage states y + (h/3) k0
// and y + (2h/3) k1: with h = 0.03 from t = 0 and f = 1, exactly 0.01 and 0.02 (the doubles
// nearest to them), in both the times and the states; the other variant's at h/2 and 3h/4.
TEST(FixedStepSchemes, ThirdOrderStagesAtTheThirdsOfTheStep)
{
    struct Case {
        int variant;
        double first, second;
    };
    const Case cases[] = {{0, 0.01, 0.02}, {1, 0.015, 0.0225}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        FixedStepSystem sys;
        SetRKVariant(c.variant);
        g_rhs = Rhs::One;
        std::vector<double> k(4, 0.0);
        double t = 0, y = 0;
        g_stageTimes.clear();
        g_stageStates.clear();
        g_stageFlags.clear();
        RungeKuttaStep(sys.get(), 1, 3, &t, 0.03, &y, k.data());
        // block 0 at the start (free, then locked), then the two stages (locked)
        ASSERT_EQ(g_stageTimes.size(), 4u);
        EXPECT_EQ(g_stageTimes[0], 0.0);
        EXPECT_EQ(g_stageTimes[1], 0.0);
        EXPECT_EQ(g_stageTimes[2], c.first);
        EXPECT_EQ(g_stageTimes[3], c.second);
        EXPECT_EQ(g_stageStates[2], c.first);
        EXPECT_EQ(g_stageStates[3], c.second);
        EXPECT_EQ(g_stageFlags, (std::vector<int>{0, 1, 1, 1}));
        EXPECT_EQ(t, 0.03);
    }
}

TEST(FixedStepSchemes, AdamsStepCountWraps)
{
    FixedStepSystem sys;
    g_rhs = Rhs::One;
    std::vector<double> k(4, 1.0);
    double t = 0, y = 0;
    sys.get()->fixedStep->stepCount = 9999998;
    AdamsBashforthStep(sys.get(), 1, 4, &t, 0.5, &y, k.data());
    EXPECT_EQ(sys.get()->fixedStep->stepCount, 10);
    EXPECT_DOUBLE_EQ(y, 0.5);  // the four-step weights sum to 1
}

TEST(FixedStepSchemes, StateRecordAndVariant)
{
    EXPECT_EQ(isintermstep(), 0);  // no current system
    EXPECT_EQ(GetRKVariant(), 0);
    FixedStepSystem sys;
    SetRKVariant(1);
    EXPECT_EQ(GetRKVariant(), 1);
    EXPECT_EQ(setintermstep(sys.get(), 1), 1);
    EXPECT_EQ(isintermstep(), 1);
    InitFixedStepState(sys.get());
    EXPECT_EQ(GetRKVariant(), 0);
    EXPECT_EQ(isintermstep(), 0);
    EXPECT_EQ(setintermstep(nullptr, 1), 0);
}

TEST(FixedStepSchemes, WarningText)
{
    zyr::test::ScopedCapture capture;
    FixedStepWarning(0.03, 0.1);
    EXPECT_EQ(capture.all(stdout),
              "\n\nFixed step integration:\n   The step size (0.03) is not an integer submultiple\n"
              "   of the communication interval (0.1).\n   Output will occur at the next integration step after\n"
              "   the communication time.\n\n");
}

}  // namespace
