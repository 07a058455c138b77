#include "submodels/battery/battery_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/discontinuity.h"
#include "core/run_flags.h"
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

// Filtering capacitance: the internal current is the voltage over the resistance, the rest of
// the terminal current charges the capacitance.
TEST(BatteryCell, FilteringCapacitance)
{
    SubmodelHarness h;
    ModelCell cell;
    cell.option(19) = 2;
    cell.real(56) = 50.0;
    ASSERT_TRUE(h.init([&] { cell.init(h); }));
    h.system()->firstCall = 0;
    cell.v[pU] = 3.71;
    cell.v[pCurrent] = 0.5;
    ASSERT_EQ(cell.eval(h, 0), 0);
    const double i = 0.01 / ModelCell::kRohm;  // 1 A into the cell's OCV
    EXPECT_NEAR(cell.v[pDU], (0.5 - i) / 50.0, 1e-14);
    EXPECT_NEAR(cell.v[pDsoc], i * 100.0 / 2.0 / 3600.0, 1e-15);
    EXPECT_NEAR(cell.ddu[0], -i / ModelCell::kC1, 1e-15);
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
    // The note at a value <= 0 keeps the interval of the parameter's definition; the stop at >= 1
    // (fracQtr divides by 1 - the value) names the interval that is accepted.
    const std::string advancementNote =
        "positive electrode decomposition reaction advancement before thermal runaway must be in ]0, 1].\n";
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
          advancementNote, "vent state must be 0 or 1.\n"},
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

TEST(BatteryCell, HysteresisStateWhileCharging)
{
    SubmodelHarness h;
    ModelCell cell;
    cell.allPresent();
    cell.option(3) = 2;
    cell.real(2) = 10.0;  // hysteresis width, % of soc
    cell.text(tOcvCharge) = "3.3 + 0.01*soc";
    cell.text(tOcvDischarge) = "3.1 + 0.01*soc";
    cell.v[pHysteresis] = 0.0;
    ASSERT_TRUE(h.init([&] { cell.init(h); }));
    EXPECT_NEAR(cell.v[pU], 3.6, 1e-12);  // on the discharge curve
    cell.v[pCurrent] = 2.0;
    const std::vector<double*> states = {&cell.v[pSoc], &cell.v[pU], &cell.du[0], &cell.v[pHysteresis]};
    const std::vector<double*> derivatives = {&cell.v[pDsoc], &cell.v[pDU], &cell.ddu[0], &cell.v[pDHysteresis]};
    // One width of soc at 2 A on 2 Ah: 10 % in 360 s, K = 3 / 360 s.
    const double K = 3.0 / 360.0;
    for (double tEnd : {120.0, 360.0}) {
        ASSERT_TRUE(h.integrate(
            states, derivatives, [&](int flag) { return cell.eval(h, flag); }, tEnd, 0.25));
        EXPECT_NEAR(cell.v[pHysteresis], 1.0 - std::exp(-K * tEnd), 1e-9) << tEnd;
    }
    EXPECT_NEAR(cell.v[pHysteresis], 1.0 - std::exp(-3.0), 1e-9);
    // The hysteresis drop: the equilibrium OCV (mid-curve) less the weighted one.
    const double ocvd = 3.1 + 0.01 * cell.v[pSoc], ocvc = ocvd + 0.2;
    EXPECT_NEAR(cell.v[pOcv], ocvd + cell.v[pHysteresis] * 0.2, 1e-9);
    EXPECT_NEAR(cell.v[pDeltaUhyst], 0.5 * (ocvc + ocvd) - cell.v[pOcv], 1e-9);
}

TEST(BatteryCell, ResizingScalesTheCircuit)
{
    SubmodelHarness h;
    ModelCell cell;
    cell.option(0) = 2;
    cell.real(54) = 4.0;  // twice the cell capacity
    ASSERT_TRUE(h.init([&] { cell.init(h); }));
    cell.v[pCurrent] = 2.0;
    ASSERT_EQ(cell.eval(h, 0), 0);
    EXPECT_EQ(cell.v[pIcellref], 1.0);
    EXPECT_EQ(cell.v[pQ], 4.0);
    EXPECT_NEAR(cell.v[pRohm], 0.005, 1e-15);
    EXPECT_NEAR(cell.Rdiff[0], 0.01, 1e-15);
    EXPECT_NEAR(cell.Cdiff[0], 3000.0, 1e-12);
    EXPECT_NEAR(cell.v[pDeltaUohm], -0.01, 1e-15);  // 2 A through 5 mOhm
    EXPECT_NEAR(cell.v[pDsoc], 100.0 * 2.0 / 4.0 / 3600.0, 1e-15);
}

TEST(BatteryCell, DiffusionHeatFromTheDropOrFromTheResistorAgreeAtSteadyState)
{
    for (int heat : {1, 2}) {
        SCOPED_TRACE(heat);
        SubmodelHarness h;
        ModelCell cell;
        cell.option(8) = heat;
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        cell.v[pCurrent] = -3.0;
        cell.du[0] = 3.0 * ModelCell::kR1;  // the steady RC voltage -i R1
        ASSERT_EQ(cell.eval(h, 0), 0);
        EXPECT_NEAR(cell.ddu[0], 0.0, 1e-15);
        EXPECT_NEAR(cell.v[pPhidiff], 9.0 * ModelCell::kR1, 1e-14);
        EXPECT_NEAR(cell.v[pDh], 9.0 * (ModelCell::kR1 + ModelCell::kRohm), 1e-14);
    }
}

// A resistance or capacitance below its admissible minimum (or zero, which the library's range
// rule reports first): a free evaluation stops with the reason; a locked one reports a
// discontinuity and divides by the minimum; a column evaluation goes on silently. No derivative
// is ever infinite or NaN.
TEST(BatteryCell, MinimumAdmissibleValuesInFreeLockedAndColumnEvaluations)
{
    struct Case {
        const char* name;
        int text;
        const char* value;
        std::string message;
    } cases[] = {
        {"ohmic resistance", tRohm, "1e-7 + 0*soc*Temp*I",
         "ohmic resistance is less than minimum admissible resistance.\n"},
        {"diffusion capacitance", tDiffusionFirst + 1, "1e-4 + 0*soc*Temp*I",
         "diffusion capacitance 0 is less than minimum admissible capacitance.\n"},
        {"zero diffusion resistance", tDiffusionFirst, "0*soc*Temp*I",
         "\ndiffusion resistance 0 must be strictly positive.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int flag : {0, 1, 2}) {
            SCOPED_TRACE(flag);
            SubmodelHarness h;
            ModelCell cell;
            cell.text(c.text) = c.value;
            ASSERT_TRUE(h.init([&] { cell.init(h); }));
            h.system()->firstCall = 0;
            cell.v[pCurrent] = 2.0;
            cell.v[pU] = 3.7;
            cell.du[0] = -0.01;
            const int result = cell.eval(h, flag);
            if (flag == 0) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(h.exitStatus, 1);
                EXPECT_EQ(h.errors(),
                          c.message + "Error in ESSBATCA01 instance 1 at time = 0 s\nTerminating the program.\n");
                continue;
            }
            ASSERT_GE(result, 0) << h.errors();
            EXPECT_TRUE(h.errors().empty()) << h.errors();
            if (flag == 2) {
                EXPECT_NE(h.lastCallState, DISCON_NONE);
            }
            for (double d : {cell.v[pDsoc], cell.v[pDU], cell.ddu[0], cell.v[pDh]}) EXPECT_TRUE(std::isfinite(d)) << d;
            const double R1 = std::max(cell.Rdiff[0], 1e-6), C1 = std::max(cell.Cdiff[0], 1e-3);
            EXPECT_NEAR(cell.ddu[0], (-2.0 + 0.01 / R1) / C1, 1e-9 * std::fabs((-2.0 + 0.01 / R1) / C1));
            // Rohm divides nothing under the time-constant filter: its drop uses the value itself.
            EXPECT_NEAR(cell.v[pDeltaUohm], -2.0 * cell.v[pRohm], 1e-15);
        }
    }
}

// A locked evaluation goes on with an out-of-range resistance where nothing divides by it (the
// ohmic and the resistance-only charge-transfer resistance under the time-constant filter): the
// drops and heats follow the value as computed, with the discontinuity reported.
TEST(BatteryCell, LockedEvaluationKeepsANegativeResistanceThatDividesNothing)
{
    struct Case {
        const char* name;
        double rohm, rct;  // Ohm; rct 0: no charge transfer
    } cases[] = {
        {"negative ohmic resistance", -0.005, 0.0},
        {"negative charge-transfer resistance", 0.01, -0.003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int flag : {1, 2}) {
            SCOPED_TRACE(flag);
            SubmodelHarness h;
            ModelCell cell;
            cell.text(tRohm) = std::to_string(c.rohm) + " + 0*soc*Temp*I";
            if (c.rct != 0.0) {
                cell.option(5) = 2;  // charge transfer: a resistance only
                cell.text(tRct) = std::to_string(c.rct) + " + 0*soc*Temp*I";
            }
            ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
            h.system()->firstCall = 0;
            cell.v[pCurrent] = 2.0;
            cell.v[pU] = 3.7;
            const int result = cell.eval(h, flag);
            ASSERT_GE(result, 0) << h.errors();
            if (flag == 2) {
                EXPECT_EQ(result, 3);
            }
            // Drops -R i and Joule heats R i^2 at i = 2 A, with the resistances as given.
            EXPECT_NEAR(cell.v[pDeltaUohm], -2.0 * c.rohm, 1e-15);
            EXPECT_NEAR(cell.v[pPhiohm], 4.0 * c.rohm, 1e-15);
            EXPECT_NEAR(cell.v[pDeltaUct2], -2.0 * c.rct, 1e-15);
            EXPECT_NEAR(cell.v[pPhict], 4.0 * c.rct, 1e-15);
            EXPECT_NEAR(cell.v[pDU], (3.2 + 0.01 * 50.0 - (-2.0 * c.rohm - 2.0 * c.rct + cell.du[0]) - 3.7) / 10.0,
                        1e-14);
        }
    }
}

TEST(BatteryCell, OperatingLimitReportedOncePerExcursion)
{
    for (int check : {2, 3}) {
        SCOPED_TRACE(check);
        SubmodelHarness h;
        ModelCell cell;
        cell.option(17) = check;
        const int k = cell.k();
        cell.text(k + 14) = "-100 + 0*soc*Temp";
        cell.text(k + 15) = "100 + 0*soc*Temp";
        cell.text(k + 16) = "2.5 + 0*soc*Temp";
        cell.text(k + 17) = "4.2 + 0*soc*Temp";
        cell.v[pSoc] = 3.0;
        ASSERT_TRUE(h.init([&] { cell.init(h); }));
        h.time = 12.5;
        const int result = cell.eval(h, 0);
        const std::string first = "\nlow state of charge limit was exceeded\n";
        const std::string tail = "in ESSBATCA01 instance 1 at time = 12.5 s\n-----------------------\n";
        if (check == 3) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(h.exitStatus, 0);
            EXPECT_TRUE(EndsWith(h.errors(), tail + "Stop the simulation.\n")) << h.errors();
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(Contains(h.errors(), first)) << h.errors();
        EXPECT_TRUE(EndsWith(h.errors(), tail)) << h.errors();
        EXPECT_EQ(cell.v[pImin], -100.0);
        h.clearMessages();
        h.time = 13.0;
        cell.v[pSoc] = 2.0;
        ASSERT_EQ(cell.eval(h, 0), 0);
        EXPECT_TRUE(h.errors().empty()) << h.errors();
    }
}

// An exceeded operating limit is reported before a value below its minimum admissible value
// stops the run: soc 50 below the low limit 60 and Rohm 10 mOhm below the minimum 1 Ohm.
TEST(BatteryCell, OperatingLimitsComeBeforeTheMinimumAdmissibleStop)
{
    const std::string block =
        "\n-----------------------\n\nlow state of charge limit was exceeded\n"
        "in ESSBATCA01 instance 1 at time = 4 s\n-----------------------\n";
    struct Case {
        int check;
        int status;
        std::string errors;
    } cases[] = {
        {3, 0, block + "Stop the simulation.\n"},
        {2, 1,
         block + "ohmic resistance is less than minimum admissible resistance.\n"
                 "Error in ESSBATCA01 instance 1 at time = 4 s\nTerminating the program.\n"},
        {1, 1,
         "ohmic resistance is less than minimum admissible resistance.\n"
         "Error in ESSBATCA01 instance 1 at time = 4 s\nTerminating the program.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        SubmodelHarness h;
        ModelCell cell;
        cell.option(17) = c.check;
        cell.real(59) = 60.0;  // low soc limit
        cell.real(63) = 1.0;   // minimum admissible resistance
        const int k = cell.k();
        cell.text(k + 14) = "-100 + 0*soc*Temp";
        cell.text(k + 15) = "100 + 0*soc*Temp";
        cell.text(k + 16) = "2.5 + 0*soc*Temp";
        cell.text(k + 17) = "4.2 + 0*soc*Temp";
        cell.v[pU] = 3.7;
        ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
        h.system()->firstCall = 0;
        h.time = 4.0;
        EXPECT_EQ(cell.eval(h, 0), -1);
        EXPECT_EQ(h.exitStatus, c.status);
        EXPECT_EQ(h.errors(), c.errors);
    }
}

TEST(BatteryCell, SliceLengthsFollowTheDiffusionOptions)
{
    using zyr::submodels::battery::CellSlices;
    struct Case {
        int modeling, n, texts, store, run;
    } cases[] = {{1, 1, 36, 51, 0}, {2, 1, 38, 51, 1}, {2, 3, 42, 55, 3},   {3, 8, 36, 65, 8},
                 {4, 2, 36, 53, 2}, {2, 0, 0, 0, 0},   {2, 100001, 0, 0, 0}};
    for (const Case& c : cases) {
        const auto lengths = CellSlices(c.modeling, c.n);
        EXPECT_EQ(lengths.texts, c.texts) << c.modeling << " " << c.n;
        EXPECT_EQ(lengths.intStore, c.store) << c.modeling << " " << c.n;
        EXPECT_EQ(lengths.diffusionRun, c.run) << c.modeling << " " << c.n;
    }
    // Three RC cells from tables with limits: the limit tables are the last four texts.
    SubmodelHarness h;
    ModelCell cell;
    cell.resize(2, 3);
    ASSERT_EQ(cell.slices.texts.size(), 42u);
    for (int j = 0; j < 3; ++j) {
        cell.text(tDiffusionFirst + j) = "0.01 + 0*soc*Temp*I";
        cell.text(tDiffusionFirst + 3 + j) = std::to_string(100 * (j + 1)) + " + 0*soc*Temp*I";
    }
    cell.option(17) = 2;
    cell.text(38) = "-100 + 0*soc*Temp";
    cell.text(39) = "100 + 0*soc*Temp";
    cell.text(40) = "2.5 + 0*soc*Temp";
    cell.text(41) = "4.2 + 0*soc*Temp";
    ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
    ASSERT_EQ(cell.eval(h, 0), 0);
    EXPECT_EQ(cell.Cdiff[2], 300.0);
    EXPECT_EQ(cell.v[pImin + 3], 4.2);  // umax
    EXPECT_TRUE(h.errors().empty()) << h.errors();
}

TEST(BatteryCell, PowersAndEnergyStates)
{
    RunSetup setup;
    setup.outputOptions = 2;
    SubmodelHarness h(setup);
    ModelCell cell;
    cell.allPresent();
    ASSERT_TRUE(h.init([&] { cell.init(h); }));
    h.print = true;
    cell.v[pCurrent] = 2.0;
    ASSERT_EQ(cell.eval(h, 0), 0);
    const double pR = cell.v[pDh] - cell.v[pPhidUdT] - cell.v[pPhitr];
    EXPECT_GT(pR, 0.0);
    EXPECT_EQ(cell.v[pPowerRSelec], pR);
    EXPECT_EQ(cell.v[pPowerCelec], 2.0 * cell.v[pU] - cell.v[pDh]);
    EXPECT_EQ(cell.v[pDEnergy1], pR);
    EXPECT_EQ(cell.v[pDEnergy2], cell.v[pPowerCelec]);
    EXPECT_EQ(cell.v[120], std::fabs(pR));
}

// The reversible (entropic) heat of the cell: I·T·dU/dT with the absolute temperature, here
// 2 A · 298.15 K · 0.4 mV/K = 0.23852 W while charging and its negative while discharging, at a
// port temperature of 25 degC.
TEST(BatteryCell, ReversibleHeatUsesTheAbsoluteTemperature)
{
    for (double current : {2.0, -2.0}) {
        SCOPED_TRACE(current);
        SubmodelHarness h;
        ModelCell cell;
        cell.allPresent();
        cell.option(2) = 2;  // entropic coefficient from its own expression of soc
        cell.text(tEntropic) = "4e-4 + 0*soc";
        cell.real(3) = 25.0;  // the OCV's reference temperature
        ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
        cell.v[pTemperature] = 25.0;
        cell.v[pCurrent] = current;
        ASSERT_EQ(cell.eval(h, 0), 0) << h.errors();
        EXPECT_DOUBLE_EQ(cell.v[pDUdT], 4e-4);
        EXPECT_EQ(cell.v[pFaradeff], 1.0);
        EXPECT_NEAR(cell.v[pPhidUdT], current * 298.15 * 4e-4, 1e-12);
    }
}

// A cell with thermal runaway, admissible reaction, gas and vent parameters and initial states.
void SetUpRunaway(ModelCell& cell)
{
    cell.allPresent();
    cell.option(9) = 2;
    cell.text(tRohm) = "0.01 + 1e-4*Temp + 0*soc*I";
    double* rp = cell.slices.rp();
    for (int i = 4; i <= 7; ++i) rp[i] = 1e5;                    // reaction heats
    for (int i = 8; i <= 12; ++i) rp[i] = 1e-3;                  // frequency factors
    for (int i = 13; i <= 17; ++i) rp[i] = 1e-20;                // activation energies
    for (int i = 18; i <= 21; ++i) rp[i] = 1.0;                  // orders
    rp[22] = rp[23] = rp[25] = 0.05;                             // masses
    rp[24] = 0.1;                                                // reference SEI thickness
    for (int i = 26; i <= 29; ++i) rp[i] = 1e-3;                 // gas yields
    rp[30] = 1.0, rp[31] = 1.0, rp[32] = 5.0;                    // pressures
    rp[33] = 1e-5, rp[34] = 1e-5, rp[35] = 0.044, rp[36] = 1.3;  // headspace, vent, gas
    rp[37] = 0.5, rp[38] = 0.2;                                  // residual fraction, advancement before
    rp[57] = 80.0;
    cell.v[pAlpha] = 0.3;
    cell.v[44] = 0.5, cell.v[46] = 0.4, cell.v[48] = 0.1, cell.v[50] = 0.6;
}

// Thermal runaway in the cell: the reactions and the limits see the port temperature, the tables
// the temperature clipped at the maximum for extrapolation; the decomposed fraction lowers the
// capacity and the self-discharge adds to the reference-cell current.
TEST(BatteryCell, ThermalRunawayUsesThePortTemperatureAndTheTablesTheClippedOne)
{
    constexpr double kB = 1.38064852e-23;
    SubmodelHarness h;
    ModelCell cell;
    SetUpRunaway(cell);
    ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
    EXPECT_TRUE(h.errors().empty()) << h.errors();
    cell.v[pTemperature] = 100.0;
    cell.v[pCurrent] = 1.0;
    ASSERT_EQ(cell.eval(h, 0), 0) << h.errors();
    EXPECT_NEAR(cell.v[pRohm], 0.018, 1e-15);  // the table at 80 degC
    const double arrhenius = std::exp(-1e-20 / (kB * 373.15));
    EXPECT_NEAR(cell.v[pDAlpha], 1e-3 * 0.3 * 0.7 * arrhenius, 1e-18);
    EXPECT_NEAR(cell.v[pPhipos], cell.v[pDAlpha] * 1e5 * 0.05, 1e-15);
    const double frac = 0.5 + 0.5 * (1.0 - 0.1 / 0.8);
    EXPECT_NEAR(cell.v[pFracQtr], frac, 1e-15);
    EXPECT_NEAR(cell.v[pQ], 2.0 * frac, 1e-15);
    const double Itr = -1e-3 * arrhenius * cell.v[pU] * 2.0 * frac * 3600.0;
    EXPECT_NEAR(cell.v[pItr], Itr, 1e-12 * std::fabs(Itr));
    EXPECT_NEAR(cell.v[pIcellref], 1.0 + Itr, 1e-12);
    EXPECT_NEAR(cell.v[pPhitr],
                cell.v[pPhipos] + cell.v[36] + cell.v[37] + cell.v[38] + cell.v[pPhivent] + cell.v[pPhiec], 1e-12);
    EXPECT_EQ(cell.v[pVentState], 0.0);
    EXPECT_EQ(cell.v[pP], 1.0);
    // The PhidUdT term and the tables use 80 degC; dh adds the reactions.
    EXPECT_NEAR(cell.v[pDh], cell.v[pPhitr] + cell.v[pPhiohm] + cell.v[pPhidiff], 1e-12);
}

// A vented gas amount that is not a number (a state gone wrong) stops the evaluation with the
// vent's reason and the instance line in every mode: the NaN pressure passed the clamp to the
// ambient and the vent flow and the heat came back as a result.
TEST(BatteryCell, ThermalRunawayVentingStopsOnANaNGasState)
{
    for (int flag : {0, 1, 2}) {
        SCOPED_TRACE(flag);
        SubmodelHarness h;
        ModelCell cell;
        SetUpRunaway(cell);
        ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
        h.system()->firstCall = 0;
        cell.v[pTemperature] = 100.0;
        cell.v[pCurrent] = 1.0;
        cell.v[pGasVented] = std::nan("");
        EXPECT_EQ(cell.eval(h, flag), -1) << "dGasVented " << cell.v[pDGasVented];
        EXPECT_EQ(h.errors(),
                  "\nthermal runaway venting: released or vented gas amount, gas release rate or vent state is not a "
                  "finite number.\nError in ESSBATCA01 instance 1 at time = 0 s\nTerminating the program.\n");
    }
}

TEST(BatteryCell, StaticAgingScalesCapacityAndResistances)
{
    SubmodelHarness h;
    ModelCell cell;
    cell.option(10) = 2;
    cell.option(11) = 3;
    cell.real(40) = 50.0, cell.real(41) = 50.0;  // states of health
    cell.real(42) = 80.0, cell.real(43) = 200.0, cell.real(45) = 300.0;
    ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
    cell.v[pCurrent] = 1.0;
    ASSERT_EQ(cell.eval(h, 0), 0) << h.errors();
    EXPECT_NEAR(cell.v[pRatioQ], 90.0, 1e-12);
    EXPECT_NEAR(cell.v[pQ], 1.8, 1e-12);
    EXPECT_NEAR(cell.v[pRohm], 0.015, 1e-15);
    EXPECT_NEAR(cell.Rdiff[0], 0.04, 1e-15);
    EXPECT_NEAR(cell.Cdiff[0], 750.0, 1e-12);
    EXPECT_NEAR(cell.v[pDsoc], 100.0 / 1.8 / 3600.0, 1e-15);
}

// A resistance ratio scales only its own branch: a ratio of 0 for a branch the cell does not
// model (reached at a state of health of 0 with an end-of-life ratio of 0, or read from a ratio
// table) leaves the run going; the same ratio for a modelled branch still stops it.
TEST(BatteryCell, ResistanceRatioOfABranchTheCellDoesNotModel)
{
    struct Case {
        const char* name;
        int resistanceWithSoh;  // 1 linear from the end-of-life ratios, 2 ratio tables
        bool diffusion;         // one RC cell, or no diffusion branch
        const char* zeroRatio;  // the range message when the zero ratio's branch is modelled
    } cases[] = {
        {"linear, no charge transfer", 1, true, nullptr},
        {"table, no charge transfer", 2, true, nullptr},
        {"linear, no charge transfer, no diffusion", 1, false, nullptr},
        {"table, no charge transfer, no diffusion", 2, false, nullptr},
        {"table, zero ratio of the modelled diffusion", 2, true,
         "\ndiffusion resistance ratio must be strictly positive.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        ModelCell cell;
        if (!c.diffusion) cell.resize(1, 1);
        cell.option(10) = 2;  // static states of health
        cell.option(11) = 2;  // resistances only
        cell.option(13) = c.resistanceWithSoh;
        cell.real(41) = 0.0;  // SOHr 0 %: each ratio is its end-of-life value
        cell.real(43) = 200.0, cell.real(44) = 0.0, cell.real(45) = c.diffusion ? 300.0 : 0.0;
        const int k = cell.k();
        cell.text(k + 1) = "200";
        cell.text(k + 2) = "0";
        cell.text(k + 3) = c.zeroRatio ? "0" : c.diffusion ? "300" : "0";
        ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
        h.system()->firstCall = 0;
        cell.v[pCurrent] = 1.0;
        cell.v[pU] = 3.7;
        const int result = cell.eval(h, 0);
        if (c.zeroRatio) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(h.exitStatus, 1);
            EXPECT_TRUE(Contains(h.errors(), c.zeroRatio)) << h.errors();
            continue;
        }
        ASSERT_EQ(result, 0) << h.errors();
        EXPECT_TRUE(h.errors().empty()) << h.errors();
        EXPECT_NEAR(cell.v[pRohm], 0.02, 1e-15);  // 10 mOhm at 200 %
        if (c.diffusion) {
            EXPECT_NEAR(cell.Rdiff[0], 0.06, 1e-15);  // 20 mOhm and 1500 F at 300 %
            EXPECT_NEAR(cell.Cdiff[0], 500.0, 1e-9);
        }
        EXPECT_EQ(cell.v[pRatioRohm], 200.0);
        EXPECT_EQ(cell.v[pRatioRohm + 1], 100.0);  // the unmodelled charge transfer keeps 100 %
        EXPECT_TRUE(std::isfinite(cell.v[pDU]) && std::isfinite(cell.v[pDsoc]));
    }
}

// Faults that would divide by zero or by NaN: a locked evaluation reports them and every
// derivative stays finite; a free one stops with the reason.
TEST(BatteryCell, NoNaNReachesADerivative)
{
    struct Case {
        const char* name;
        void (*set)(CellUnderTest&);
        std::string message;
    } cases[] = {
        {"zero ohmic resistance", [](CellUnderTest& c) { c.text(tRohm) = "0*soc*Temp*I"; },
         "\nohmic resistance must be strictly positive.\n"},
        {"zero diffusion capacitance", [](CellUnderTest& c) { c.text(tDiffusionFirst + 1) = "0*soc*Temp*I"; },
         "\ndiffusion capacitance 0 must be strictly positive.\n"},
        {"whole capacity lost",
         [](CellUnderTest& c) {
             c.allPresent();
             c.option(10) = 4;
             for (int i = 46; i <= 49; ++i) c.real(i) = 1.0;
             c.real(65) = 0.01;
             const int k = c.k();
             c.text(k + 6) = "1 + 0*I";
             c.text(k + 7) = "1e-3 + 0*soc";
             c.text(k + 8) = "1000 + 0*soc";
             c.text(k + 9) = "0.5 + 0*soc";
             c.v[pCapacityLoss] = 100.0;
         },
         "\ncapacity of the cell must be strictly positive.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int flag : {0, 1, 2}) {
            SCOPED_TRACE(flag);
            SubmodelHarness h;
            ModelCell cell;
            c.set(cell);
            ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
            h.system()->firstCall = 0;
            cell.v[pCurrent] = 2.0;
            cell.v[pU] = 3.7;
            const int result = cell.eval(h, flag);
            if (flag == 0) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(h.errors(),
                          c.message + "Error in ESSBATCA01 instance 1 at time = 0 s\nTerminating the program.\n");
                continue;
            }
            ASSERT_GE(result, 0) << h.errors();
            for (double d : {cell.v[pDsoc], cell.v[pDU], cell.ddu[0], cell.v[pDh], cell.v[pDCapacityLoss]})
                EXPECT_TRUE(std::isfinite(d)) << d;
        }
    }
}

// Charge and discharge ohmic resistances with the sharp transition: the branch follows the
// current in free evaluations, is held (and the change reported) in locked ones, and the flag
// cell is neither read nor written.
TEST(BatteryCell, ChargeDischargeBranchFreeLockedAndColumn)
{
    SubmodelHarness h;
    ModelCell cell;
    cell.option(4) = 2;
    cell.text(tRohmCharge) = "0.002 + 0*soc*Temp*I";
    cell.text(tRohmDischarge) = "0.003 + 0*soc*Temp*I";
    ASSERT_TRUE(h.init([&] { cell.init(h); }));
    cell.v[pCurrent] = 1.0;
    ASSERT_EQ(cell.eval(h, 0), 0);
    EXPECT_EQ(cell.v[pRohm], 0.002);
    EXPECT_EQ(cell.v[pRohmc], 0.002);
    EXPECT_EQ(cell.v[pRohmd], 0.003);
    cell.v[pCurrent] = -1.0;
    cell.eval(h, 2);  // locked and reporting: held, the change reported
    EXPECT_EQ(cell.v[pRohm], 0.002);
    EXPECT_NE(h.lastCallState, DISCON_NONE);
    cell.eval(h, 1);  // a column evaluation: held
    EXPECT_EQ(cell.v[pRohm], 0.002);
    ASSERT_EQ(cell.eval(h, 0), 0);
    EXPECT_EQ(cell.v[pRohm], 0.003);
    // A flag cell holding 1 while the kernel evaluates freely: the kernel's mode decides.
    cell.v[pCurrent] = 1.0;
    int zero = 0;
    SetDisconModeAndState(&zero);
    int one = 1;
    ASSERT_TRUE(h.run([&] { cell.calc(h, &one); }));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(cell.v[pRohm], 0.002);
}

TEST(BatteryCell, TableThatCannotBeCreatedStopsTheInitialiser)
{
    SubmodelHarness h;
    ModelCell cell;
    cell.text(tOcv) = "3.2 +* soc";
    EXPECT_FALSE(h.init([&] { cell.init(h); }));
    EXPECT_EQ(h.exitStatus, 1);
    EXPECT_TRUE(EndsWith(h.errors(),
                         "\nError in strinitu initialization of open circuit voltage filename or expression.\n"
                         "Error in ESSBATCA01 instance 1.\nTerminating the program.\n"))
        << h.errors();
}

// The pack model's argument list (its null positions) under options that use the states and
// variables it does not create: the cell computes into scratch cells and never dereferences a
// null pointer. Refusing such options is the model's business; the cell must only survive them.
TEST(BatteryCell, ModelArgumentListUnderOptionsItDoesNotDeclare)
{
    struct Case {
        const char* name;
        void (*set)(CellUnderTest&);
    } cases[] = {
        {"hysteresis",
         [](CellUnderTest& c) {
             c.option(3) = 2;
             c.real(2) = 10.0;
             c.text(tOcvCharge) = "3.3 + 0.01*soc";
             c.text(tOcvDischarge) = "3.1 + 0.01*soc";
         }},
        {"charge transfer with its voltage",
         [](CellUnderTest& c) {
             c.option(5) = 3;
             c.text(tRct) = "0.005 + 0*soc*Temp*I";
             c.text(tCct) = "800 + 0*soc*Temp*I";
         }},
        {"aging rates with a filtered current",
         [](CellUnderTest& c) {
             c.option(10) = 3;
             c.option(11) = 3;
             c.option(14) = 2;
             c.real(39) = 100.0;
             c.real(42) = 80.0;
             c.real(43) = c.real(44) = c.real(45) = 150.0;
             c.text(c.k() + 4) = "1 + 0*soc*I*Temp*sohc";
             c.text(c.k() + 5) = "2 + 0*soc*I*Temp*sohr";
         }},
        {"aging laws with resistance gain",
         [](CellUnderTest& c) {
             c.option(10) = 4;
             c.option(15) = 2;
             for (int i = 46; i <= 53; ++i) c.real(i) = 1.0;
             c.real(65) = 0.01;
             const int k = c.k();
             c.text(k + 6) = "1 + 0*I";
             c.text(k + 7) = "1e-3 + 0*soc";
             c.text(k + 8) = "1000 + 0*soc";
             c.text(k + 9) = "0.5 + 0*soc";
         }},
        {"thermal runaway",
         [](CellUnderTest& c) {
             c.option(9) = 2;
             for (int i = 4; i <= 38; ++i) c.real(i) = 0.5;
             c.real(36) = 1.4;
         }},
        {"filtering capacitance",
         [](CellUnderTest& c) {
             c.option(19) = 2;
             c.real(56) = 100.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        ModelCell cell;
        c.set(cell);
        cell.modelBinding();
        ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
        cell.v[pCurrent] = 2.0;
        for (int flag : {0, 1, 2, 0}) {
            ASSERT_GE(cell.eval(h, flag), 0) << h.errors();
            for (double d : {cell.v[pDsoc], cell.v[pDU], cell.ddu[0], cell.v[pDh]}) EXPECT_TRUE(std::isfinite(d)) << d;
        }
    }
}

// A Warburg chain from a steady-state resistance and a time coefficient: its resistances add up
// to the steady-state resistance, so the steady drop of the chain is -I dssr; the same for a long
// chain of 60 cells, whose time constants spread geometrically from 11.6 / wlp to 1 / whp. A
// chain of one cell initialises and stops the run at its first evaluation, with the time.
TEST(BatteryCell, WarburgChainFromTheSteadyStateResistance)
{
    for (int n : {5, 60}) {
        SCOPED_TRACE(n);
        SubmodelHarness h;
        ModelCell cell;
        cell.resize(4, n);
        cell.text(tSsr) = "0.01 + 0*soc*Temp*I";
        cell.text(tTimeCoefficient) = "100 + 0*soc*Temp*I";
        ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
        cell.v[pCurrent] = -4.0;
        ASSERT_EQ(cell.eval(h, 0), 0) << h.errors();
        double sum = 0.0;
        // wlp = 100 / dtc = 1 rad/s and whp = 1 rad/s: c = 1 / 11.6, r = 11.6^(1 / (n - 1)).
        const double r = std::pow(11.6, 1.0 / (n - 1));
        for (int j = 0; j < n; ++j) {
            EXPECT_TRUE(std::isfinite(cell.Rdiff[j]) && cell.Rdiff[j] > 0.0) << j << " " << cell.Rdiff[j];
            EXPECT_TRUE(std::isfinite(cell.Cdiff[j]) && cell.Cdiff[j] > 0.0) << j << " " << cell.Cdiff[j];
            EXPECT_NEAR(cell.Rdiff[j] * cell.Cdiff[j], 11.6 / std::pow(r, j), 1e-9 * 11.6) << j;
            sum += cell.Rdiff[j];
        }
        EXPECT_NEAR(sum, 0.01, 1e-9);
        for (int j = 0; j < n; ++j) cell.du[j] = 4.0 * cell.Rdiff[j];
        ASSERT_EQ(cell.eval(h, 0), 0);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(cell.ddu[j], 0.0, 1e-12) << j;
        EXPECT_NEAR(cell.v[pDeltaUdifftotal], 4.0 * 0.01, 1e-11);
        EXPECT_NEAR(cell.v[pPhidiff], 16.0 * 0.01, 1e-10);  // from the drop: -sum * i
    }

    SubmodelHarness h2;
    ModelCell single;
    single.resize(4, 1);
    single.text(tSsr) = "0.01 + 0*soc*Temp*I";
    single.text(tTimeCoefficient) = "100 + 0*soc*Temp*I";
    ASSERT_TRUE(h2.init([&] { single.init(h2); })) << h2.errors();
    h2.time = 2.5;
    EXPECT_LT(single.eval(h2, 0), 0);
    EXPECT_NE(h2.errors().find("number of diffusion lumped states must greater than 1.\n"
                               "Error in ESSBATCA01 instance 1 at time = 2.5 s\n"),
              std::string::npos)
        << h2.errors();
}

// Calendar aging through the cell at rest: loss = k_cal (t + t0)^zcal, the capacity falls with it,
// and each law parameter comes from its own text.
TEST(BatteryCell, CalendarAgingAtRest)
{
    SubmodelHarness h;
    ModelCell cell;
    cell.allPresent();
    cell.option(10) = 4;
    cell.real(46) = 1.0, cell.real(47) = 2000.0, cell.real(48) = 10.0, cell.real(49) = 0.8;
    cell.real(65) = 0.01;
    const int k = cell.k();
    cell.text(k + 6) = "3 + 0*I";       // BcycA
    cell.text(k + 7) = "0.5 + 0*soc";   // Bcal
    cell.text(k + 8) = "1000 + 0*soc";  // Eacal
    cell.text(k + 9) = "0.6 + 0*soc";   // zcal
    cell.v[pCapacityLoss] = 1.0;
    ASSERT_TRUE(h.init([&] { cell.init(h); })) << h.errors();
    const std::vector<double*> states = {&cell.v[pSoc], &cell.v[pU], &cell.du[0], &cell.v[pCapacityLoss]};
    const std::vector<double*> derivatives = {&cell.v[pDsoc], &cell.v[pDU], &cell.ddu[0], &cell.v[pDCapacityLoss]};
    ASSERT_TRUE(h.integrate(
        states, derivatives, [&](int flag) { return cell.eval(h, flag); }, 3000.0, 1.0));
    const double kcal = 0.5 * std::exp(-1000.0 / (8.314 * 298.15));
    const double t0 = std::pow(1.0 / kcal, 1.0 / 0.6);
    const double expected = kcal * std::pow(3000.0 + t0, 0.6);
    EXPECT_NEAR(cell.v[pCapacityLoss], expected, 1e-8 * expected);
    ASSERT_EQ(cell.eval(h, 0), 0);
    EXPECT_NEAR(cell.v[pQ], 2.0 * (1.0 - cell.v[pCapacityLoss] / 100.0), 1e-15);
    EXPECT_EQ(cell.v[pDQlossvar], cell.v[pDCapacityLoss]);
    EXPECT_EQ(cell.v[79], 0.5);     // Bcal
    EXPECT_EQ(cell.v[80], 0.6);     // zcal
    EXPECT_EQ(cell.v[81], 1000.0);  // Eacal
    EXPECT_EQ(cell.v[82], 3.0);     // BcycA
}

}  // namespace
