// The thermal library's entries that differ from the moist-air routines they forward to: the
// inverted saturation flag, humidity with its enthalpy, and condensation with the enthalpy per kg
// of moist air.
#include <gtest/gtest.h>

#include "properties/moist_air/moist_air.h"
#include "submodels/thermal/convection/th_fluid_access.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::SubmodelHarness;

TEST(ThFluidAccess, EntriesThatChangeTheirRoutine)
{
    SubmodelHarness h;
    ASSERT_TRUE(h.run([] {
        double p = 101325.0, T = 300.0, ws;
        EXPECT_EQ(th_mawsat_(&p, &T, &ws), 1);  // regular
        double boiling = 101325.0, T2 = 373.2;
        EXPECT_EQ(th_mawsat_(&boiling, &T2, &ws), 0);  // capped at the boiling point

        double RH = 40.0, w = -1.0, hm = -1.0;
        int capped = -1;
        const double r = th_mawrhh_(&p, &T, &RH, &w, &hm, &capped);
        double w2;
        int c2;
        thmawrh_(&p, &T, &RH, &w2, &c2);
        EXPECT_EQ(w, w2);
        EXPECT_EQ(capped, 0);
        EXPECT_EQ(hm, thmah_(&p, &T, &w));
        EXPECT_EQ(r, hm);

        // supersaturated air condensing at constant enthalpy: per kg of moist air in and out
        thmawsat_(&p, &T, &ws);
        double x = 1.5 * ws, hIn = thmah_(&p, &T, &x) + 2000.0, hd = hIn * (1.0 + x), Tout, wout, Tref, wref;
        double hMoist = hIn;
        th_macond_(&p, &T, &x, &hMoist, &Tout, &wout);
        thmacond_(&p, &T, &x, &hd, &Tref, &wref);
        EXPECT_EQ(Tout, Tref);
        EXPECT_EQ(wout, wref);
        EXPECT_DOUBLE_EQ(hMoist, hIn * (1.0 + x) / (1.0 + wout));
    }));
}

}  // namespace
