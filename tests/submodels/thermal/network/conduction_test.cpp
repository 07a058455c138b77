/*
 * Tests the THCD00 conduction submodel against closed-form conductances for each of its six
 * settings, with two constant materials registered first. Each case runs through the harness in a
 * fixed order: initialise, evaluate, then end. The end step must clear the stored pointer. A 25 K
 * difference between the ports must give the conductance times 25, and equal port temperatures
 * must give no flow. A second test feeds faulty parameter sets to the initialiser. It compares the
 * full message text, exit status 1 and the empty pointer slot of each refused instance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

// Used only in the cylindrical forms of settings 3 and 6 (2·pi·k·L over the log of a diameter
// ratio).
constexpr double kPi = 3.14159265358979323846;

// Two constant materials: index 1 conducts 200 W/m/K, index 2 15 W/m/K.
void DefineMaterials(SubmodelHarness& h)
{
    ASSERT_TRUE(h.run([] {
        // Both materials share density, specific heat and temperature range; only the conductivity
        // differs, so setting 5 and 6 results show which material sits at which port.
        double rho = 2700, cp = 900, k1 = 200, k2 = 15, tmin = -100, tmax = 500;
        int one = 1, two = 2;
        ASSERT_EQ(RegisterThSolidConstProps_(&rho, &cp, &k1, &tmin, &tmax, &one), 0);
        ASSERT_EQ(RegisterThSolidConstProps_(&rho, &cp, &k2, &tmin, &tmax, &two), 0);
    }));
}

// Real parameters in the user's units: surface [mm2], distance [mm], shape factor [m],
// conductance, resistance, length, inner and outer diameter [mm], distances 1 and 2 [mm],
// diameters 1, contact, 2 [mm].
Slices Conduction(int setting, int index, int index1, int index2)
{
    // 13 real and 4 integer parameters, filled by the two assignments below.
    Slices s(13, 4, 0, 0, 0, 2);
    // Slots in order: 0 surface, 1 distance, 2 shape factor, 3 conductance, 4 resistance, 5
    // length, 6 and 7 inner and outer diameter, 8 and 9 distances 1 and 2, 10 to 12 diameters 1,
    // contact, 2. The test overwrites single slots by these indices.
    const double values[13] = {400, 5, 0.3, 2500, 0.02, 150, 20, 30, 3, 4, 10, 16, 24};
    for (int i = 0; i < 13; ++i) s.realPar[static_cast<size_t>(i)] = values[i];
    s.intPar = {setting, index, index1, index2};
    return s;
}

TEST(Thcd00, HeatFlowOfEverySettingAgainstItsConductance)
{
    SubmodelHarness h;
    DefineMaterials(h);
    const double A = 400e-6, L = 0.15;
    const struct {
        int setting;
        // Example for setting 2: 400e-6 m2 × 200 / 0.005 m = 16 W/K, so dh1 must come out as 16 ×
        // 25 = 400 W.
        double conductance;  // W/K, from the closed forms in SI
    } cases[] = {
        {1, A * 2500},
        {2, A * 200 / 0.005},
        {3, 2 * kPi * 200 * L / std::log(30.0 / 20.0)},
        {4, 0.3 * 200},
        {5, 1 / (0.003 / (A * 200) + 0.004 / (A * 15) + 0.02)},
        {6, 1 / (std::log(16.0 / 10.0) / (2 * kPi * L * 200) + std::log(24.0 / 16.0) / (2 * kPi * L * 15) + 0.02)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Slices s = Conduction(c.setting, 1, 1, 2);
        ASSERT_TRUE(h.init([&] { thcd00in_(&h.instance, s.rp(), s.ip(), s.ptrStore.data()); }));
        // t2 − t1 = 25 K, and dh1 is expected positive, equal to the conductance times 25.
        double dh1 = 0, lambda = 0, lambda1 = 0, lambda2 = 0, t1 = 20.0, t2 = 45.0;
        EXPECT_EQ(h.eval(0, "THCD00",
                         [&](int*) {
                             thcd00_(&h.instance, &dh1, &t1, &t2, &lambda, &lambda1, &lambda2, s.rp(), s.ip(),
                                     s.ptrStore.data());
                         }),
                  0);
        // A ratio against 1 within 1e-12 makes the check relative, so it holds equally for the 16
        // W/K slab and the much smaller series cases.
        EXPECT_NEAR(dh1 / (c.conductance * 25.0), 1.0, 1e-12);
        // Equal port temperatures: no flow.
        t2 = t1;
        h.eval(0, "THCD00", [&](int*) {
            thcd00_(&h.instance, &dh1, &t1, &t2, &lambda, &lambda1, &lambda2, s.rp(), s.ip(), s.ptrStore.data());
        });
        // Exact zero, not near: no rounding residue is allowed when the difference vanishes.
        EXPECT_EQ(dh1, 0.0);
        ASSERT_TRUE(h.end([&] { thcd00end_(&h.instance, s.rp(), s.ip(), s.ptrStore.data()); }));
        // Termination must release what initialisation stored in the first pointer slot.
        EXPECT_EQ(s.ptrStore[0], nullptr);
    }
    // Setting 6 with the diameters decreasing from port 1 to port 2 gives the same resistances.
    Slices s = Conduction(6, 1, 1, 2);
    // Swapping diameters 1 and 2 (24 and 10) around the unchanged contact 16 puts material 1 in
    // the 16–24 shell and material 2 in the 10–16 shell.
    s.realPar[10] = 24;
    s.realPar[12] = 10;
    ASSERT_TRUE(h.init([&] { thcd00in_(&h.instance, s.rp(), s.ip(), s.ptrStore.data()); }));
    // Ports reversed as well: t2 − t1 = −25 K, so dh1 must be −25 × G.
    double dh1 = 0, lambda = 0, lambda1 = 0, lambda2 = 0, t1 = 45.0, t2 = 20.0;
    h.eval(0, "THCD00", [&](int*) {
        thcd00_(&h.instance, &dh1, &t1, &t2, &lambda, &lambda1, &lambda2, s.rp(), s.ip(), s.ptrStore.data());
    });
    const double G =
        1 / (std::log(24.0 / 16.0) / (2 * kPi * 0.15 * 200) + std::log(16.0 / 10.0) / (2 * kPi * 0.15 * 15) + 0.02);
    EXPECT_NEAR(dh1 / (-25.0 * G), 1.0, 1e-12);
    // lambda1 and lambda2 report the conductivities of the materials named by index1 and index2.
    EXPECT_EQ(lambda1, 200.0);
    EXPECT_EQ(lambda2, 15.0);
    h.end([&] { thcd00end_(&h.instance, s.rp(), s.ip(), s.ptrStore.data()); });
    EXPECT_EQ(h.errors(), "");
}

TEST(Thcd00, InitialiserMessages)
{
    SubmodelHarness h;
    DefineMaterials(h);
    const std::string monotonous =
        "\n diameter at temperature point for material at port 1, diameter at contact and diameter at temperature for "
        "material at port 2 must be monotonous (either diam1 < diamCt < diam2 or diam1 > diamCt > diam2).\n";
    struct Case {
        const char* name;
        int setting, index, index1, index2;
        // Index into the real parameters as laid out by Conduction, or −1 to keep them all.
        int slot;  // real parameter to change, -1 none
        double value;
        std::string message;
    };
    // Each case expects every fault of its parameter set in one message run. In the material case,
    // index 7 is unregistered and the surface is zero, so two lines come from a single call. The
    // inverted wall sets the outer diameter equal to the inner one (20), which is refused as well.
    const Case cases[] = {
        {"setting 1 ignores the indices but checks their range", 1, 0, 1, 100, -1, 0,
         "\nsolid type index must be in range [1..99].\n"
         "\nsolid type index for material at port 2 must be in range [1..99].\n"},
        {"diam1 equal to the contact diameter", 6, 1, 1, 2, 10, 16, monotonous},
        {"tube wall inverted", 3, 1, 1, 2, 7, 20,
         "\nexternal diameter (20.000000) must be > internal diameter (20.000000) \n"},
        {"material not set and no surface", 5, 1, 1, 7, 0, 0,
         "\nSolid with index 7 is not set.\ncontact surface must be strictly positive.\n"},
        {"setting out of range", 7, 1, 1, 1, -1, 0, "\nsetting must be in range [1..6].\n"},
        {"negative shape factor", 4, 1, 1, 1, 2, -1, "\nshape factor must be positive.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The harness is shared by all cases, so messages and exit status from the previous case
        // must be cleared first.
        h.clearMessages();
        h.exitStatus.reset();
        Slices s = Conduction(c.setting, c.index, c.index1, c.index2);
        if (c.slot >= 0) s.realPar[static_cast<size_t>(c.slot)] = c.value;
        EXPECT_FALSE(h.init([&] { thcd00in_(&h.instance, s.rp(), s.ip(), s.ptrStore.data()); }));
        EXPECT_EQ(h.exitStatus, 1);
        // The fatal lines for THCD00 follow the individual messages.
        EXPECT_EQ(h.errors(), c.message + FatalLines("THCD00", 1));
        EXPECT_EQ(s.ptrStore[0], nullptr);  // nothing allocated by a refused instance
    }
}

}  // namespace
