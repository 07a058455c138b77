#include "submodels/battery/battery_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/run_flags.h"
#include "tests/submodels/battery/cell_fixture.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::CellUnderTest;
using zyr::test::FatalLines;
using zyr::test::RunSetup;
using zyr::test::SubmodelHarness;
using zyr::test::WarningLines;
using namespace zyr::test;  // positions and texts

constexpr const char* kType = "ESSBATCA01";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The pack model's cell: OCV 3.2 V + 10 mV per % of soc, Rohm 10 mOhm, one RC cell of 20 mOhm
// and 1500 F, filter time constant 10 s, capacity 2 Ah.
struct ModelCell : CellUnderTest {
    static constexpr double kA = 3.2, kB = 0.01, kRohm = 0.01, kR1 = 0.02, kC1 = 1500.0;
    ModelCell()
    {
        text(tOcv) = "3.2 + 0.01*soc";
        text(tRohm) = "0.01 + 0*soc*Temp*I";
        text(tDiffusionFirst) = "0.02 + 0*soc*Temp*I";
        text(tDiffusionFirst + 1) = "1500 + 0*soc*Temp*I";
        v[pSoc] = 50.0;
        v[pTemperature] = 25.0;
    }
};

// The closed-form state of the model cell during one phase of constant current I from s = 0:
// soc linear, the RC voltage relaxing towards -I R1, and U the response of the first-order filter
// to the input a + b s + g exp(-s / tau1).
struct Phase {
    double soc0, du0, U0, I;
    double soc(double s) const { return soc0 + 100.0 * I / (3600.0 * 2.0) * s; }
    double du(double s) const
    {
        const double inf = -I * ModelCell::kR1;
        return inf + (du0 - inf) * std::exp(-s / (ModelCell::kR1 * ModelCell::kC1));
    }
    double U(double s) const
    {
        const double tau = 10.0, tau1 = ModelCell::kR1 * ModelCell::kC1;
        const double inf = -I * ModelCell::kR1;
        const double a = ModelCell::kA + ModelCell::kB * soc0 + ModelCell::kRohm * I - inf;
        const double b = ModelCell::kB * 100.0 * I / 7200.0;
        const double g = -(du0 - inf);
        const double gp = g / (1.0 - tau / tau1);
        const double K = U0 - (a - b * tau) - gp;
        return a + b * (s - tau) + gp * std::exp(-s / tau1) + K * std::exp(-s / tau);
    }
};

TEST(BatteryCell, ChargeRestAndDischargeFollowTheClosedForm)
{
    SubmodelHarness h;
    ModelCell cell;
    ASSERT_TRUE(h.init([&] { cell.init(h); }));
    // The initial terminal voltage: the OCV at the initial soc less the RC voltage (0 here).
    EXPECT_NEAR(cell.v[pU], 3.7, 1e-12);
    const std::vector<double*> states = {&cell.v[pSoc], &cell.v[pU], &cell.du[0]};
    const std::vector<double*> derivatives = {&cell.v[pDsoc], &cell.v[pDU], &cell.ddu[0]};
    auto evaluateAt = [&](int flag) { return cell.eval(h, flag); };
    struct Step {
        double current, duration;
    } steps[] = {{2.0, 900.0}, {0.0, 300.0}, {-3.0, 600.0}};
    double t0 = 0.0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.current);
        Phase phase{cell.v[pSoc], cell.du[0], cell.v[pU], step.current};
        cell.v[pCurrent] = step.current;
        ASSERT_TRUE(h.integrate(states, derivatives, evaluateAt, t0 + step.duration, 0.25));
        t0 += step.duration;
        EXPECT_NEAR(cell.v[pSoc], phase.soc(step.duration), 1e-6 * phase.soc(step.duration));
        EXPECT_NEAR(cell.du[0], phase.du(step.duration), 1e-6 * std::fabs(phase.du(step.duration)) + 1e-12);
        EXPECT_NEAR(cell.v[pU], phase.U(step.duration), 1e-6 * phase.U(step.duration));
    }
    EXPECT_TRUE(h.errors().empty()) << h.errors();
}

TEST(BatteryCell, EdgeCasesOfOneEvaluation)
{
    // Zero current: no soc change, no drop, the filter pulls U to the OCV, no heat.
    {
        SubmodelHarness h;
        ModelCell cell;
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        cell.v[pU] = 3.65;
        h.system()->firstCall = 0;
        ASSERT_EQ(cell.eval(h, 0), 0);
        EXPECT_EQ(cell.v[pDsoc], 0.0);
        EXPECT_EQ(cell.v[pDeltaUtotal], 0.0);
        EXPECT_NEAR(cell.v[pDU], (3.7 - 3.65) / 10.0, 1e-15);
        EXPECT_EQ(cell.v[pDh], 0.0);
    }
    // Charging at 1 A through 10 mOhm: a drop of -10 mV, 10 mW of heat, U settles 10 mV above.
    {
        SubmodelHarness h;
        ModelCell cell;
        cell.text(tDiffusionFirst) = "1e-3 + 0*soc*Temp*I";
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        cell.v[pCurrent] = 1.0;
        h.system()->firstCall = 0;
        cell.v[pU] = 3.71;
        ASSERT_EQ(cell.eval(h, 0), 0);
        EXPECT_NEAR(cell.v[pDeltaUohm], -0.01, 1e-15);
        EXPECT_NEAR(cell.v[pPhiohm], 0.01, 1e-15);
        EXPECT_NEAR(cell.v[pDU], 0.0, 1e-15);  // 3.7 + 0.01 is the resting point
        EXPECT_NEAR(cell.v[pDsoc], 100.0 / 2.0 / 3600.0, 1e-15);
    }
}

TEST(BatteryCell, InitialTerminalVoltageAndContinuationRun)
{
    // From the OCV at 25 degC less the initial diffusion voltage.
    {
        SubmodelHarness h;
        ModelCell cell;
        cell.v[pSoc] = 20.0;
        cell.du[0] = -0.015;
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        EXPECT_NEAR(cell.v[pU], 3.4 + 0.015, 1e-12);
    }
    // From real parameter 0.
    {
        SubmodelHarness h;
        ModelCell cell;
        cell.option(21) = 2;
        cell.real(0) = 3.55;
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        EXPECT_EQ(cell.v[pU], 3.55);
    }
    // A continuation run keeps the stored voltage, in the initialiser and at the first evaluation.
    {
        RunSetup setup;
        setup.runType = ZYR_RUN_DYNAMIC | ZYR_RUN_CONTINUATION;
        SubmodelHarness h(setup);
        ModelCell cell;
        cell.v[pU] = 3.9;
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        EXPECT_EQ(cell.v[pU], 3.9);
        ASSERT_EQ(cell.eval(h, 0), 0);
        EXPECT_EQ(cell.v[pU], 3.9);
    }
    // A fresh run: the first evaluation sets U from the OCV at the port temperature and current.
    {
        SubmodelHarness h;
        ModelCell cell;
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        cell.v[pU] = 0.0;
        cell.du[0] = 0.01;
        ASSERT_EQ(cell.eval(h, 0), 0);
        EXPECT_NEAR(cell.v[pU], 3.7 - 0.01, 1e-12);
        cell.v[pU] = 1.0;
        ASSERT_EQ(cell.eval(h, 0), 0);  // not the first evaluation any more
        EXPECT_EQ(cell.v[pU], 1.0);
    }
}

// The initialiser's checks: every fault of a run reported, then the fatal or the warning lines;
// notes alone leave the run going.
TEST(BatteryCell, InitialiserMessages)
{
    struct Case {
        const char* name;
        void (*set)(CellUnderTest&);
        std::vector<std::string> messages;
        int severity;  // 0 none, 1 warning, 2 fatal
    };
    const std::string advancementText =
        "positive electrode decomposition reaction advancement before thermal runaway must be in ]0, 1[.\n";
    // Thermal runaway with admissible values: every runaway case starts from it.
    static auto runaway = [](CellUnderTest& c) {
        c.option(9) = 2;
        for (int i = 4; i <= 38; ++i) c.real(i) = 0.5;
        c.real(36) = 1.4;
        c.present[pAlpha] = c.present[pVentState] = true;
        for (int p = 42; p <= 61; p += 2) c.present[p] = true;
        c.v[pAlpha] = 0.1;
        c.v[48] = 0.1;  // SEI thickness coefficient
    };
    const Case cases[] = {
        {"capacity and hysteresis width",
         [](CellUnderTest& c) {
             c.option(3) = 2;
             c.real(1) = 0.0;
         },
         {"cell capacity must be strictly positive\n",
          "state of charge variation for full charge/discharge open circuit voltage transition (hysteresis width) "
          "must be strictly positive\n"},
         2},
        {"end-of-life ohmic ratio below 100",
         [](CellUnderTest& c) {
             c.option(10) = 2;
             c.option(11) = 3;
             c.real(40) = c.real(41) = 90.0;
             c.real(42) = 80.0;
             c.real(43) = 80.0;
             c.real(45) = 150.0;
         },
         {"end of life ohmic resistance ratio should be greater than 100\n"},
         1},
        {"resistance aging with side reaction",
         [](CellUnderTest& c) {
             c.option(10) = 4;
             c.option(15) = 2;
             c.option(16) = 2;
             for (int i = 46; i <= 53; ++i) c.real(i) = 1.0;
             c.real(65) = 0.01;
         },
         {"resistance aging modeling and cycle aging side reaction can't be activated simultaneously\n"},
         2},
        {"aging laws without a minimum capacity loss",
         [](CellUnderTest& c) {
             c.option(10) = 4;
             for (int i = 46; i <= 49; ++i) c.real(i) = 1.0;
         },
         {"minimum capacity loss for aging calculation must be strictly positive\n"},
         2},
        {"runaway notes only",
         [](CellUnderTest& c) {
             runaway(c);
             c.real(8) = -1.0;
             c.real(32) = -1.0;
             c.real(38) = 0.0;
             c.v[63] = 0.5;
         },
         {"positive decomposition - frequency factor must be positive.\n", "vent burst pressure must be positive.\n",
          advancementText, "vent state must be 0 or 1.\n"},
         0},
        {"runaway parameters that divide",
         [](CellUnderTest& c) {
             runaway(c);
             c.real(24) = 0.0;
             c.real(33) = 0.0;
             c.real(35) = -1.0;
             c.real(36) = 1.0;
             c.real(38) = 1.0;
         },
         {"reference SEI thickness coefficient must be strictly positive.\n",
          "cell headspace volume must be strictly positive.\n", "formed gas molar mass must be strictly positive.\n",
          "formed gas heat capacity ratio must be greater than 1.\n", advancementText},
         2},
        {"advancement just below 1",
         [](CellUnderTest& c) {
             runaway(c);
             c.real(38) = 0.999;
         },
         {},
         0},
        {"option ranges and limits",
         [](CellUnderTest& c) {
             c.option(17) = 2;
             c.real(60) = c.real(59);
             c.option(8) = 3;
             c.option(26) = 0;
         },
         {"high state of charge limit must be higher than low state of charge limit\n",
          "\nheat flow calculation must be in range [1..2].\n",
          "\ncubic data out of range mode must be in range [1..2].\n"},
         2},
        {"diffusion count out of range",
         [](CellUnderTest& c) { c.option(7) = 0; },
         {"\nnumber of diffusion lumped states must be in range [1..100000].\n"},
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SubmodelHarness h;
        ModelCell cell;
        k.set(cell);
        const bool returned = h.init([&] { cell.init(h); });
        const std::string errors = h.errors();
        size_t at = 0;
        for (const std::string& m : k.messages) {
            const size_t found = errors.find(m, at);
            EXPECT_NE(found, std::string::npos) << m << " in\n" << errors;
            if (found != std::string::npos) at = found + m.size();
        }
        if (k.severity == 2) {
            EXPECT_FALSE(returned);
            EXPECT_EQ(h.exitStatus, 1);
            EXPECT_TRUE(EndsWith(errors, FatalLines(kType, 1))) << errors;
        } else {
            EXPECT_TRUE(returned) << errors;
            EXPECT_EQ(Contains(errors, WarningLines(kType, 1)), k.severity == 1) << errors;
            if (k.messages.empty()) {
                EXPECT_TRUE(errors.empty()) << errors;
            }
        }
    }
}

}  // namespace
