// Component updates from a pressure or density that is no state: refused, with the invalid flag
// and a step-reduction request, whatever the way it is not a state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

tpf_component* At(int i) { return tpf_component_at(InitGlobalTPF_SYSTEM(), i); }

}  // namespace

// A NaN density passed the test "rho <= 0" and the update gave T and h NaN with status 0 and
// invalid 0. NaN and infinite inputs are refused as non-positive ones are: invalid 1, a
// step-reduction request, the stored state unchanged; the selection entry toggles its flag.
TEST(TpfComponentInput, NaNAndInfiniteInputsAreRefused)
{
    CurrentSystem sys;
    for (int code : {5, 3}) {  // R134A by Peng-Robinson and by its Helmholtz equation
        int n = 0, idx = 12;
        double w = 1.0;
        ASSERT_EQ(tpf_load_fluid(12, code, 1, &idx, &w, 1, 1, &n), 0);
        int i = tpf_cnum_(&n);
        double p = 3e5, rho = 12.0, t = 0, h = 0, x = 0, vv = 0, vl = 0, ts = 0;
        int status = 0;
        tpf_comp_state(&i, &p, &rho, &t, &h, &x, &vv, &vl, &ts, &status);
        ASSERT_TRUE(std::isfinite(t) && t > 0.0);
        const double t_good = t, h_good = h;
        const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
        const std::pair<double, double> bad[] = {{3e5, nan}, {nan, 12.0}, {3e5, inf}, {inf, 12.0}, {3e5, -1.0}};
        for (const auto& [pb, rb] : bad) {
            TestStepReductionRequest();  // clear
            double pp = pb, rr = rb;
            tpf_comp_state(&i, &pp, &rr, &t, &h, &x, &vv, &vl, &ts, &status);
            EXPECT_EQ(At(i)->invalid, 1) << code << " p " << pb << " rho " << rb;
            EXPECT_EQ(TestStepReductionRequest(), 1) << code << " p " << pb << " rho " << rb;
            EXPECT_EQ(t, t_good) << code << " p " << pb << " rho " << rb;
            EXPECT_EQ(h, h_good) << code << " p " << pb << " rho " << rb;
            // The selection entry marks the refused input by its toggle (0 to 1).
            At(i)->toggle = 0;
            int count = 1, codes[1] = {10};
            double t_sel = 0.0;
            void* dest[1] = {&t_sel};
            tpf_comp_state_sel(&i, &pp, &rr, &count, codes, dest);
            EXPECT_EQ(At(i)->toggle, 1) << code << " p " << pb << " rho " << rb;
            EXPECT_EQ(t_sel, t_good);
        }
        // A state again: accepted.
        tpf_comp_state(&i, &p, &rho, &t, &h, &x, &vv, &vl, &ts, &status);
        EXPECT_EQ(At(i)->invalid, 0);
        EXPECT_EQ(t, t_good);
    }
}
