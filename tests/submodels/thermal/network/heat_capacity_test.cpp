/*
 * Tests the THC000 heat-capacity submodel together with THSD00 solid definitions and THCD00
 * conduction. Each evaluation calls THSD00 first, then THCD00 where present, then copies the flow
 * into the capacities' first heat input with opposite signs before THC000 runs. The tests check
 * several behaviours: the exponential decay of the difference between two capacities, energy
 * conservation with polynomial and tabled specific heats, mass derived from volume on print
 * evaluations only, and the full set of initialiser messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"
#include "tests/submodels/support/harness.h"
#include "tests/submodels/thermal/network/network_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::Definition;
using zyr::test::FatalLines;
using zyr::test::RunSetup;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

// Exported as ZYR before a harness is made, in the tests that read predefined materials.
const std::string kData = std::string(ZYR_TEST_DIR) + "/../../data";

// A capacity: real (mass, volume, energy), integer (index, energy option, mass option).
struct Capacity {
    // 3 real parameters (mass, volume, energy) and 3 integer ones (index, energy option, mass
    // option).
    Slices s{3, 3, 0, 0, 1, 2};
    // T is the integrated state and dTdt its derivative. dh holds four heat inputs; the volume
    // test shows dh[0] + dh[3] reported as power. se is the energy output checked against THSD00.
    double T, dTdt = 0, dh[4] = {0, 0, 0, 0}, se = 0, power = 0, calcmass = 0, x = 0;
    // Mass option 1 by default; the volume test switches it to 2.
    Capacity(int index, double mass, double T0, int energyOption = 2, double energy = 0.0) : T(T0)
    {
        s.realPar = {mass, 0.0, energy};
        s.intPar = {index, energyOption, 1};
    }
    void init() { thc000in_(&instanceNumber, s.rp(), s.ip(), s.is(), s.ptrStore.data(), &T, nullptr, nullptr); }
    void calc()
    {
        thc000_(&instanceNumber, &T, &dTdt, &dh[0], &dh[1], &dh[2], &dh[3], &se, nullptr, nullptr, &power, nullptr,
                nullptr, &calcmass, &x, s.rp(), s.ip(), s.is(), s.ptrStore.data());
    }
    void end() { thc000end_(&instanceNumber, s.rp(), s.ip(), s.is(), s.ptrStore.data(), &T, nullptr, nullptr); }
    // Passed by pointer to every THC000 call; a second capacity must set its own number.
    int instanceNumber = 1;
};

TEST(ThermalNetwork, TwoCapacitiesAndAConductionDecayExponentially)
{
    SubmodelHarness h;
    // Index, material 1 and definition 1, then density, specific heat and conductivity overriding
    // the fixture defaults.
    Definition aluminium(1, 1, 1, 2700, 900, 200), steel(2, 1, 1, 7800, 450, 15);
    Capacity c1(1, 2.0, 80.0), c2(2, 5.0, 20.0);
    c2.instanceNumber = 2;
    // Slab conduction: 400 mm2, 5 mm, conductivity of material 1 at the mean temperature.
    Slices cd(13, 4, 0, 0, 0, 2);
    cd.realPar[0] = 400;
    cd.realPar[1] = 5;
    // Setting 2 (slab) with both material indices 1, so the conductivity is aluminium's 200.
    cd.intPar = {2, 1, 1, 1};
    ASSERT_TRUE(h.init([&] {
        aluminium.init(h);
        steel.init(h);
        c1.init();
        c2.init();
        thcd00in_(&h.instance, cd.rp(), cd.ip(), cd.ptrStore.data());
    }));
    double dh1 = 0, lambda = 0, l1 = 0, l2 = 0, mtot1 = 0, se1 = 0, mtot2 = 0, se2 = 0;
    auto evaluate = [&](int flag) {
        return h.evaluate(flag, [&] {
            h.call("THSD00", [&](int*) {
                thsd00_(&h.instance, &mtot1, &se1, aluminium.s.rp(), aluminium.s.ip(), aluminium.s.tp(),
                        aluminium.s.rs(), aluminium.s.is());
                thsd00_(&h.instance, &mtot2, &se2, steel.s.rp(), steel.s.ip(), steel.s.tp(), steel.s.rs(),
                        steel.s.is());
            });
            h.call("THCD00", [&](int*) {
                thcd00_(&h.instance, &dh1, &c1.T, &c2.T, &lambda, &l1, &l2, cd.rp(), cd.ip(), cd.ptrStore.data());
            });
            c1.dh[0] = dh1;
            c2.dh[0] = -dh1;
            h.call("THC000", [&](int*) {
                c1.calc();
                c2.calc();
            });
        });
    };
    // G = 400e-6 × 200 / 0.005 = 16 W/K, C1 = 1800 J/K, C2 = 2250 J/K. rate = 16 × (1/1800 +
    // 1/2250) = 0.016 1/s.
    const double G = 400e-6 * 200 / 0.005, C1 = 2.0 * 900, C2 = 5.0 * 450;
    const double rate = G * (1 / C1 + 1 / C2);
    // 20 s in steps of 0.05 s. The difference should fall from 60 K to 60 × e^−0.32 ≈ 43.6 K.
    ASSERT_TRUE(h.integrate({&c1.T, &c2.T}, {&c1.dTdt, &c2.dTdt}, evaluate, 20.0, 0.05));
    EXPECT_NEAR((c1.T - c2.T) / (60.0 * std::exp(-rate * 20.0)), 1.0, 1e-8);
    // Energy is conserved: the capacities' se sum stays at the parameters' sum (0 + 0).
    evaluate(0);
    // Tolerance 1e-6 × 1800 × 60 = 0.108 J.
    EXPECT_NEAR(c1.se + c2.se, 0.0, 1e-6 * C1 * 60);
    // THSD00's energy output for each definition must equal the se of the one capacity that uses
    // its index.
    EXPECT_EQ(se1, c1.se);
    EXPECT_EQ(se2, c2.se);
    EXPECT_EQ(c1.x, 1.0);
    EXPECT_EQ(h.errors(), "");
    h.end([&] {
        c1.end();
        c2.end();
        thcd00end_(&h.instance, cd.rp(), cd.ip(), cd.ptrStore.data());
    });
}

TEST(ThermalNetwork, TemperatureDependentCapacitiesKeepTheirEnergy)
{
    setenv("ZYR", kData.c_str(), 1);
    SubmodelHarness h;
    // Predefined copper (3) and AISI 304 (15): polynomial specific heats.
    Definition copper(1, 3, 1), stainless(2, 15, 1);
    // The energy parameters (1000 J and −500 J) are the energies reported at the starting
    // temperatures 250 and −30 degC.
    Capacity c1(1, 1.0, 250.0, 2, 1000.0), c2(2, 3.0, -30.0, 2, -500.0);
    ASSERT_TRUE(h.init([&] {
        copper.init(h);
        stainless.init(h);
        c1.init();
        c2.init();
    }));
    double mtot = 0, se1 = 0, se2 = 0;
    // A fixed 2 W/K link computed in the lambda, with no THCD00 instance.
    const double G = 2.0;
    auto evaluate = [&](int flag) {
        return h.evaluate(flag, [&] {
            h.call("THSD00", [&](int*) {
                thsd00_(&h.instance, &mtot, &se1, copper.s.rp(), copper.s.ip(), copper.s.tp(), copper.s.rs(),
                        copper.s.is());
                thsd00_(&h.instance, &mtot, &se2, stainless.s.rp(), stainless.s.ip(), stainless.s.tp(),
                        stainless.s.rs(), stainless.s.is());
            });
            c1.dh[0] = G * (c2.T - c1.T);
            c2.dh[0] = -c1.dh[0];
            h.call("THC000", [&](int*) {
                c1.calc();
                c2.calc();
            });
        });
    };
    evaluate(0);
    EXPECT_NEAR(c1.se, 1000.0, 1e-9);  // the energy parameter at the initial temperature
    EXPECT_NEAR(c2.se, -500.0, 1e-9);
    // 2000 s in 1 s steps, long enough to bring the two within 1 K.
    ASSERT_TRUE(h.integrate({&c1.T, &c2.T}, {&c1.dTdt, &c2.dTdt}, evaluate, 2000.0, 1.0));
    evaluate(0);
    EXPECT_LT(c1.T - c2.T, 1.0);
    // 1000 + (−500) = 500 J must survive the exchange. The tolerance is 1e-6 × 385 × 280 ≈ 0.108
    // J.
    EXPECT_NEAR(se1 + se2, 500.0, 1e-6 * 385 * 280);
    EXPECT_EQ(h.errors(), "");
    h.end([&] {
        c1.end();
        c2.end();
    });
}

// A capacity of a material whose specific heat is a linear table with a peak of 20 kJ/kg between
// 26 and 28 degC (the solid definition's texts, linear splines): its energy at every temperature
// from 20 to 35 degC is the heat it received from 25 degC, the mass times the integral of the
// table's broken line, within 1e-5 of the rise. Its enthalpy spline overshot at the kinks: 1649.5 J
// reported at 25.95 degC for 849.5 J received.
TEST(ThermalNetwork, ACapacityOfALinearTableMaterialHoldsTheHeatItReceived)
{
    zyr::test::TempDir dir("th_capacity");
    ASSERT_TRUE(dir.ok());
    const std::string cp = dir.file("cell_cp_peak.tab");
    {
        std::ofstream out(cp);
        // 1050 everywhere except a triangle rising to 21050 at 27 degC, which adds 0.5 × 2 × 20000
        // = 20000 J/kg between 26 and 28.
        out << "# Table format: 1D\n-40 1050\n26 1050\n27 21050\n28 1050\n120 1050\n";
    }
    setenv("ZYR", kData.c_str(), 1);
    SubmodelHarness h;
    Definition cell(1, 1, 3);
    cell.s.texts = {"", "2150", cp, "0.9", ""};
    const double mass = 0.85, T0 = 25.0;
    Capacity c(1, mass, T0);
    ASSERT_TRUE(h.init([&] {
        cell.init(h);
        c.init();
    }));
    ASSERT_EQ(h.errors(), "");
    // The heat from T0: the broken line's integral, trapezoids between the table's points.
    const double knots[5][2] = {{-40, 1050}, {26, 1050}, {27, 21050}, {28, 1050}, {120, 1050}};
    // Integrates the broken line from −40 to T by trapezoids, clipping the last segment at T. At T
    // = 26.5 this gives 66 × 1050 = 69300 plus 0.5 × 0.5 × (1050 + 11050) = 3025, so 72325.
    auto fromMinus40 = [&](double T) {
        double sum = 0.0;
        for (int i = 0; i + 1 < 5 && knots[i][0] < T; ++i) {
            const double r = std::min(T, knots[i + 1][0]);
            const double cr = knots[i][1] + (knots[i + 1][1] - knots[i][1]) * (r - knots[i][0]) / (knots[i + 1][0] - knots[i][0]);
            sum += 0.5 * (r - knots[i][0]) * (knots[i][1] + cr);
        }
        return sum;
    };
    // 0.85 × (15 × 1050 + 20000) = 30387.5 J, the scale the errors are divided by.
    const double whole = mass * (fromMinus40(35.0) - fromMinus40(20.0));
    double worst = 0.0, mtot = 0.0, total = 0.0;
    // 301 temperatures from 20 to 35 degC, set directly, with no integration between them.
    for (int i = 0; i <= 300; ++i) {
        c.T = 20.0 + 0.05 * i;
        ASSERT_GE(h.evaluate(0,
                             [&] {
                                 h.call("THSD00", [&](int*) {
                                     thsd00_(&h.instance, &mtot, &total, cell.s.rp(), cell.s.ip(), cell.s.tp(),
                                             cell.s.rs(), cell.s.is());
                                 });
                                 h.call("THC000", [&](int*) { c.calc(); });
                             }),
                  0)
            << h.errors();
        worst = std::max(worst, std::fabs(c.se - mass * (fromMinus40(c.T) - fromMinus40(T0))) / whole);
    }
    // Below 1e-5 of 30387.5 J, about 0.3 J at any temperature.
    EXPECT_LT(worst, 1e-5);
    EXPECT_EQ(h.errors(), "");
    h.end([&] { c.end(); });
}

TEST(ThermalNetwork, VolumeCapacityMassOnOutputEvaluations)
{
    SubmodelHarness h(RunSetup{ZYR_RUN_DYNAMIC, 0.0, 2});
    Definition aluminium(1, 1, 1, 2700, 900, 200);
    // Mass 0 and energy option 1. The volume below, with mass option 2, makes the mass 2700 × 1e-3
    // = 2.7 kg.
    Capacity c(1, 0.0, 25.0, 1);
    c.s.realPar[1] = 1e-3;
    c.s.intPar[2] = 2;
    ASSERT_TRUE(h.init([&] {
        aluminium.init(h);
        c.init();
    }));
    double mtot = 0, se = 0;
    c.dh[0] = 10.0;
    c.dh[3] = -4.0;
    auto evaluate = [&] {
        h.evaluate(0, [&] {
            thsd00_(&h.instance, &mtot, &se, aluminium.s.rp(), aluminium.s.ip(), aluminium.s.tp(), aluminium.s.rs(),
                    aluminium.s.is());
            c.calc();
        });
    };
    // −1 marks an untouched output. Without printing, calcmass keeps it and power stays 0.
    c.calcmass = -1;
    evaluate();
    EXPECT_EQ(c.calcmass, -1.0);
    EXPECT_EQ(c.power, 0.0);
    // With printing on, calcmass and power are written. Power is 10 − 4 = 6 W, and dTdt = 6 / (2.7
    // × 900) ≈ 0.00247 K/s.
    h.print = true;
    evaluate();
    EXPECT_NEAR(c.calcmass, 2.7, 1e-12);
    EXPECT_NEAR(mtot, 2.7, 1e-12);
    EXPECT_EQ(c.power, 6.0);
    EXPECT_NEAR(c.dTdt, 6.0 / (2.7 * 900), 1e-15);
    h.end([&] { c.end(); });
}

TEST(HeatCapacity, InitialiserReportsEveryFault)
{
    SubmodelHarness h;
    Definition aluminium(1, 1, 1);
    ASSERT_TRUE(h.init([&] { aluminium.init(h); }));  // a circuit with solids, but not index 5
    // Four faults at once: index 5 unset, mass −1, −300 degC below absolute zero, and energy
    // option 3 out of [1..2].
    Capacity c(5, -1.0, -300.0, 3);
    EXPECT_FALSE(h.init([&] { c.init(); }));
    EXPECT_EQ(h.errors(),
              "\nSolid with index 5 is not set."
              "\nmass of material must be > 0 \n"
              "\nmaterial temperature below absolute zero \n"
              "\nadding energy state variable must be in range [1..2].\n" +
                  FatalLines("THC000", 1));
    EXPECT_EQ(c.s.ptrStore[0], nullptr);
    // Termination after a refused init must run without anything to free.
    h.end([&] { c.end(); });  // nothing allocated, nothing freed
}

}  // namespace
