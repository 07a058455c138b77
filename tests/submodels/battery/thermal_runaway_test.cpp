#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "submodels/battery/storage/storage_library.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::SubmodelHarness;

constexpr const char* kType = "ESSBATCA01";
constexpr double kBoltzmann = 1.38064852e-23, kR = 8.314;

TEST(StorageThermalRunaway, FirstOrderPositiveDecompositionIsLogisticInTime)
{
    SubmodelHarness h;
    // A = 1e-2 1/s, Ea = 2e-20 J at 150 degC; heat 4e5 J/kg, 0.05 kg, 1e-3 mol/kg of gas.
    const double A = 1e-2, Ea = 2e-20, T = 150.0;
    const double k = A * std::exp(-Ea / (kBoltzmann * (T + 273.15)));
    double alpha = 0.04, dalpha = 0, heat = 0, gas = 0, temperature = T;
    const double alpha0 = alpha, tEnd = 4.0 / k;
    ASSERT_TRUE(h.integrate(
        {&alpha}, {&dalpha},
        [&](int flag) {
            return h.eval(flag, kType, [&](int*) {
                ESSPositiveDecomposition_(4e5, A, Ea, 1.0, 0.05, 1e-3, &alpha, &temperature, &dalpha, &heat, &gas);
            });
        },
        tEnd, 0.01 / k));
    const double expected = 1.0 / (1.0 + (1.0 - alpha0) / alpha0 * std::exp(-k * tEnd));
    EXPECT_NEAR(alpha, expected, 1e-9);
    EXPECT_NEAR(heat, dalpha * 4e5 * 0.05, 1e-12 * heat);
    EXPECT_NEAR(gas, dalpha * 0.05 * 1e-3, 1e-12 * gas);
    // No rate at either end of the advancement.
    for (double a : {0.0, 1.0}) {
        ESSPositiveDecomposition_(4e5, A, Ea, 1.0, 0.05, 1e-3, &a, &temperature, &dalpha, &heat, &gas);
        EXPECT_EQ(dalpha, 0.0);
        EXPECT_EQ(heat, 0.0);
    }
}

TEST(StorageThermalRunaway, OtherReactionsAndSelfDischarge)
{
    const double T = 100.0, TK = T + 273.15;
    double temperature = T;
    // Negative electrode: the SEI thickness slows the insertion loss.
    double x = 0.5, zsei = 0.2, dx = 0, dz = 0, heat = 0, gas = 0;
    ESSNegativeDecomposition_(1e6, 2.0, 1e-20, 1.0, 0.1, 2e-3, 0.1, &x, &zsei, &temperature, &dx, &dz, &heat, &gas);
    const double f = std::exp(-1e-20 / (kBoltzmann * TK) - 2.0);
    EXPECT_NEAR(dx, -2.0 * 0.5 * f, 1e-15);
    EXPECT_NEAR(dz, 2.0 * 0.5 * f, 1e-15);
    EXPECT_NEAR(heat, -1e6 * 0.1 * dx, 1e-12 * heat);
    EXPECT_NEAR(gas, -0.1 * 2e-3 * dx, 1e-12 * gas);
    // SEI of order 2 and electrolyte of order 0.5.
    double c = 0.3, dc = 0;
    ESSSEIStabilization_(2e5, 5.0, 1e-20, 2.0, 0.1, 1e-3, &c, &temperature, &dc, &heat, &gas);
    EXPECT_NEAR(dc, -5.0 * 0.09 * std::exp(-1e-20 / (kBoltzmann * TK)), 1e-15);
    double e = 0.25, de = 0;
    ESSElectrolyteDecomposition_(3e5, 4.0, 1e-20, 0.5, 0.2, 1e-3, &e, &temperature, &de, &heat, &gas);
    EXPECT_NEAR(de, -4.0 * 0.5 * std::exp(-1e-20 / (kBoltzmann * TK)), 1e-15);
    EXPECT_NEAR(heat, -3e5 * 0.2 * de, 1e-12 * heat);
    // A trial state just below 0 under a fractional order: no rate, no NaN.
    e = -1e-12;
    ESSElectrolyteDecomposition_(3e5, 4.0, 1e-20, 0.5, 0.2, 1e-3, &e, &temperature, &de, &heat, &gas);
    EXPECT_EQ(de, 0.0);
    // Self-discharge: a discharging current, its heat -Itr U.
    double capacity = 2.0, U = 3.7, Itr = 0, Phiec = 0;
    ESSSelfDischarge_(1e-8, 1e-20, &capacity, &temperature, &U, &Itr, &Phiec);
    EXPECT_NEAR(Itr, -1e-8 * std::exp(-1e-20 / (kBoltzmann * TK)) * 3.7 * 2.0 * 3600.0, 1e-20);
    EXPECT_EQ(Phiec, -Itr * U);
}

// A state outside its range: an integer order gives the rate law's own value there (a sign
// change beyond the end), an order that is not an integer gives no rate instead of a NaN.
// A = 1e10 1/s, Ea / kB = 5000 K, 150 degC.
TEST(StorageThermalRunaway, StatesOutsideTheirRangeAreClampedOnlyUnderAFractionalOrder)
{
    const double A = 1e10, Ea = 5000.0 * kBoltzmann;
    double temperature = 150.0;
    const double arrhenius = std::exp(-5000.0 / 423.15);
    struct Case {
        double alpha, order, expected;
    } positive[] = {
        {1.01, 1.0, A * 1.01 * -0.01 * arrhenius},               // -745.8
        {1.01, 2.0, A * 1.01 * 1.01 * 0.01 * 0.01 * arrhenius},  // 7.53
        {1.01, 1.5, 0.0},
        {-1e-9, 1.0, A * -1e-9 * (1.0 + 1e-9) * arrhenius},
        {-1e-9, 0.5, 0.0},
    };
    for (const Case& c : positive) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " order " << c.order);
        double alpha = c.alpha, dalpha = 1.0, heat = 1.0, gas = 1.0;
        ESSPositiveDecomposition_(4e5, A, Ea, c.order, 0.05, 1e-3, &alpha, &temperature, &dalpha, &heat, &gas);
        EXPECT_NEAR(dalpha, c.expected, 1e-12 * std::fabs(c.expected));
        EXPECT_NEAR(heat, c.expected * 4e5 * 0.05, 1e-12 * std::fabs(heat));
    }
    double alpha = 1.01, dalpha = 0, heat = 0, gas = 0;
    ESSPositiveDecomposition_(4e5, A, Ea, 1.0, 0.05, 1e-3, &alpha, &temperature, &dalpha, &heat, &gas);
    EXPECT_NEAR(dalpha, -745.8, 0.05);
    ESSPositiveDecomposition_(4e5, A, Ea, 2.0, 0.05, 1e-3, &alpha, &temperature, &dalpha, &heat, &gas);
    EXPECT_NEAR(dalpha, 7.53, 0.005);

    // The other reactions: x, c and e below 0 under integer and fractional orders.
    double x = -0.02, zsei = 0.0, dx = 0, dz = 0;
    ESSNegativeDecomposition_(1e6, A, Ea, 2.0, 0.1, 2e-3, 0.1, &x, &zsei, &temperature, &dx, &dz, &heat, &gas);
    EXPECT_NEAR(dx, -A * 0.0004 * arrhenius, 1e-12 * A * 0.0004 * arrhenius);
    ESSNegativeDecomposition_(1e6, A, Ea, 1.5, 0.1, 2e-3, 0.1, &x, &zsei, &temperature, &dx, &dz, &heat, &gas);
    EXPECT_EQ(dx, 0.0);
    double c = -0.1, dc = 0;
    ESSSEIStabilization_(2e5, A, Ea, 3.0, 0.1, 1e-3, &c, &temperature, &dc, &heat, &gas);
    EXPECT_NEAR(dc, A * 0.001 * arrhenius, 1e-12 * A * 0.001 * arrhenius);
    double e = -0.5, de = 0;
    ESSElectrolyteDecomposition_(3e5, A, Ea, 1.0, 0.2, 1e-3, &e, &temperature, &de, &heat, &gas);
    EXPECT_NEAR(de, A * 0.5 * arrhenius, 1e-12 * A * 0.5 * arrhenius);
}

// The vent of a cell of 1e-5 m3 headspace, 1e-5 m2 vent area, CO2-like gas (44 g/mol, 1.3).
struct Vent {
    double molar = 0.044, ambient = 1.0, gamma = 1.3, area = 1e-5, volume = 1e-5, initial = 1.0, burst = 5.0;
    double temperature = 120.0;
    double gas[4] = {0, 0, 0, 0};  // SEI, negative, positive, electrolyte
    double vented = 0.0;
    double rates[4] = {0, 0, 0, 0};
    double state = 0.0;
    int branch = 0;
    double P = 0, M = 0, Pvent = 0, Tvent = 0, Vvent = 0, ventRate = 0, Phivent = 0;
    int run()
    {
        return ESSVenting_(&molar, &ambient, &gamma, &area, &volume, &initial, &burst, &temperature, &gas[0], &gas[1],
                           &gas[2], &gas[3], &vented, &rates[0], &rates[1], &rates[2], &rates[3], &state, &branch, &P,
                           &M, &Pvent, &Tvent, &Vvent, &ventRate, &Phivent);
    }
};

TEST(StorageThermalRunaway, ClosedVentHeadspacePressure)
{
    SubmodelHarness h;
    Vent v;
    v.rates[2] = 1e-4;
    h.eval(0, kType, [&](int*) { v.run(); });
    const double TK = 393.15;
    EXPECT_EQ(v.P, 1.0);
    EXPECT_EQ(v.M, 0.0);
    EXPECT_EQ(v.Pvent, v.P);
    EXPECT_EQ(v.Tvent, TK);
    EXPECT_EQ(v.ventRate, 0.0);
    EXPECT_NEAR(v.Phivent, -kR * TK * 1e-4, 1e-12);
    // Released gas raises the pressure by n R T / V.
    v.gas[0] = 1e-3;
    v.gas[2] = 5e-4;
    h.eval(0, kType, [&](int*) { v.run(); });
    EXPECT_NEAR(v.P, 1.0 + 1.5e-3 * kR * TK / (1e-5 * 1e5), 1e-12);
    EXPECT_EQ(v.state, 0.0);
}

TEST(StorageThermalRunaway, VentOpensAtTheBurstPressureInAFreeEvaluationOnly)
{
    SubmodelHarness h;
    Vent v;
    v.gas[2] = 1e-2;  // about 33 bar in the headspace
    h.eval(2, kType, [&](int*) { v.run(); });
    EXPECT_EQ(v.state, 0.0);
    EXPECT_NE(h.lastCallState, DISCON_NONE);
    h.eval(0, kType, [&](int*) { v.run(); });
    EXPECT_EQ(v.state, 1.0);
    // Choked: Mach 1 at the vent, the critical pressure and temperature, the textbook flow.
    const double g = 1.3, TK = 393.15, P = v.P;
    EXPECT_EQ(v.M, 1.0);
    EXPECT_NEAR(v.Pvent, P * std::pow(2.0 / (g + 1.0), g / (g - 1.0)), 1e-12 * P);
    EXPECT_NEAR(v.Tvent, TK * 2.0 / (g + 1.0), 1e-12 * TK);
    const double choked =
        1e-5 * P * 1e5 * std::sqrt(g / (kR * TK * 0.044)) * std::pow(2.0 / (g + 1.0), (g + 1.0) / (2.0 * (g - 1.0)));
    EXPECT_NEAR(v.ventRate, choked, 1e-12 * choked);
    EXPECT_NEAR(v.Vvent, std::sqrt(g * kR * v.Tvent / 0.044), 1e-9);
    // Subsonic: the gas leaves at the ambient pressure; the vent stays open as the pressure drops.
    v.gas[2] = 1e-3;
    v.vented = 9.9e-4;
    h.eval(0, kType, [&](int*) { v.run(); });
    EXPECT_EQ(v.state, 1.0);
    EXPECT_GT(v.M, 0.0);
    EXPECT_LT(v.M, 1.0);
    EXPECT_NEAR(v.Pvent, 1.0, 1e-12);
    EXPECT_NEAR(v.Vvent, v.M * std::sqrt(g * kR * v.Tvent / 0.044), 1e-12);
}

// The headspace pressure and the vent flow against the ideal gas and the textbook nozzle flow
// (molar flow of an isentropic nozzle from the headspace at P0, T0, not the routine's Mach-number
// form): choked when the ambient is below the critical pressure, subsonic above it.
TEST(StorageThermalRunaway, VentFlowMatchesTheIdealGasAndTheNozzleFlow)
{
    SubmodelHarness h;
    const double g = 1.3, TK = 393.15, Mm = 0.044, A = 1e-5, Pa = 1e5;
    struct Case {
        const char* name;
        double released, vented, P;  // mol, mol, bar: 1 bar + n R T / V by hand
    } cases[] = {
        {"choked", 1e-2, 0.0, 1.0 + 1e-2 * 8.314 * 393.15 / (1e-5 * 1e5)},       // 33.686491 bar
        {"subsonic", 1e-3, 9.9e-4, 1.0 + 1e-5 * 8.314 * 393.15 / (1e-5 * 1e5)},  // 1.032686491 bar
    };
    EXPECT_NEAR(cases[0].P, 33.686491, 1e-12);
    EXPECT_NEAR(cases[1].P, 1.032686491, 1e-12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vent v;
        v.state = 1.0;
        v.gas[2] = c.released;
        v.vented = c.vented;
        h.eval(0, kType, [&](int*) { EXPECT_EQ(v.run(), 1); });
        EXPECT_NEAR(v.P, c.P, 1e-12 * c.P);
        const double P0 = c.P * 1e5, r = Pa / P0, critical = std::pow(2.0 / (g + 1.0), g / (g - 1.0));
        const double flow = r <= critical ? A * P0 * std::sqrt(g / (kR * TK * Mm)) *
                                                std::pow(2.0 / (g + 1.0), (g + 1.0) / (2.0 * (g - 1.0)))
                                          : A * P0 * std::sqrt(2.0 * g / ((g - 1.0) * kR * TK * Mm)) *
                                                std::sqrt(std::pow(r, 2.0 / g) - std::pow(r, (g + 1.0) / g));
        EXPECT_NEAR(v.ventRate, flow, 1e-11 * flow);
        EXPECT_NEAR(v.Phivent, -kR * TK * flow, 1e-11 * kR * TK * flow);
    }
}

// A headspace volume of 0 (0/0 without gas, inf with it), a NaN or an infinite input that the
// pressure, the nozzle relations or the flow divide by or take powers of is refused with its
// reason and 0: std::max passed a NaN pressure on, and NaN or infinite flows came back with 1.
TEST(StorageThermalRunaway, VentingRefusesInputsThatGiveNoFiniteAnswer)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char* name;
        void (*set)(Vent&, double nan, double inf);
        const char* reason;
    } cases[] = {
        {"volume 0, no gas", [](Vent& v, double, double) { v.volume = 0.0; }, "headspace volume"},
        {"volume 0 with gas", [](Vent& v, double, double) { v.volume = 0.0, v.gas[2] = 1e-3; }, "headspace volume"},
        {"volume NaN", [](Vent& v, double n, double) { v.volume = n; }, "headspace volume"},
        {"molar mass NaN", [](Vent& v, double n, double) { v.molar = n; }, "molar mass"},
        {"molar mass 0", [](Vent& v, double, double) { v.molar = 0.0; }, "molar mass"},
        {"gamma 1", [](Vent& v, double, double) { v.gamma = 1.0; }, "heat capacity ratio"},
        {"gamma NaN", [](Vent& v, double n, double) { v.gamma = n; }, "heat capacity ratio"},
        {"gamma inf", [](Vent& v, double, double i) { v.gamma = i; }, "heat capacity ratio"},
        {"ambient NaN", [](Vent& v, double n, double) { v.ambient = n; }, "ambient pressure"},
        {"ambient inf", [](Vent& v, double, double i) { v.ambient = i; }, "ambient pressure"},
        {"initial NaN", [](Vent& v, double n, double) { v.initial = n; }, "internal pressure"},
        {"initial inf", [](Vent& v, double, double i) { v.initial = i; }, "internal pressure"},
        {"burst NaN", [](Vent& v, double n, double) { v.burst = n; }, "burst pressure"},
        {"area inf", [](Vent& v, double, double i) { v.area = i; }, "vent area"},
        {"temperature NaN", [](Vent& v, double n, double) { v.temperature = n; }, "temperature"},
        {"temperature -273.15", [](Vent& v, double, double) { v.temperature = -273.15; }, "temperature"},
        {"temperature -300", [](Vent& v, double, double) { v.temperature = -300.0; }, "temperature"},
        {"gas NaN", [](Vent& v, double n, double) { v.gas[1] = n; }, "gas amount"},
        {"vented inf", [](Vent& v, double, double i) { v.vented = i; }, "gas amount"},
        {"rate NaN", [](Vent& v, double n, double) { v.rates[3] = n; }, "gas amount"},
        {"vent state NaN", [](Vent& v, double n, double) { v.state = n; }, "gas amount"},
        {"pressure overflows", [](Vent& v, double, double) { v.gas[0] = 1e306; }, "headspace pressure or vent flow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int flag : {0, 2}) {
            SCOPED_TRACE(flag);
            SubmodelHarness h;
            Vent v;
            c.set(v, nan, inf);
            int result = -1;
            h.eval(flag, kType, [&](int*) { result = v.run(); });
            EXPECT_EQ(result, 0);
            const std::string errors = h.errors();
            EXPECT_EQ(errors.rfind("\nthermal runaway venting: ", 0), 0u) << errors;
            EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        }
    }
}

}  // namespace
