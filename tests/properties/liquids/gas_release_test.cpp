#include "properties/liquids/gas_release.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/fluid_accessors.h"
#include "properties/liquids/fluid_definition.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using namespace zyr::properties::liquids;
using GasReleaseTest = LiquidTest;

TEST(SmoothSteps, EndValuesAndSlopes)
{
    struct Step {
        const char* name;
        double (*s)(double);
        double (*d)(double);
    };
    for (const Step& st : {Step{"S9", S9, S9d}, Step{"S7", S7, S7d}}) {
        EXPECT_DOUBLE_EQ(st.s(0.0), 1.0) << st.name;
        EXPECT_DOUBLE_EQ(st.s(1.0), 0.0) << st.name;
        EXPECT_DOUBLE_EQ(st.d(0.0), 0.0) << st.name;
        EXPECT_DOUBLE_EQ(st.d(1.0), 0.0) << st.name;
        for (double y : {0.1, 0.37, 0.5, 0.81})
            EXPECT_NEAR(st.d(y), Derivative(st.s, y, 1e-4), 1e-9) << st.name << " y " << y;
    }
    EXPECT_DOUBLE_EQ(S7d(0.5), -1.0);
    EXPECT_DOUBLE_EQ(S9(0.5), 0.5);
}

TEST_F(GasReleaseTest, ReleaseFractionAndItsDerivatives)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double T = 20.0;
    struct Point {
        double p, z;
    };
    for (const Point& pt : {Point{5e4, 1.0}, Point{5e6, 0.0}, Point{2.525e6, 0.5}, Point{1e4, 1.0}}) {
        double p = pt.p;
        EXPECT_DOUBLE_EQ(tfgasfracpti_(&p, &T, &four), pt.z) << p;
    }
    auto z = [&](double p) { return tfgasfracpti_(&p, &T, &four); };
    auto yv = [&](double p) { return tfvapfracpti_(&p, &T, &four); };
    for (double p : {8e4, 1e6, 4e6}) {
        double pp = p;
        thh_node s;
        thh_state_init(&s, &pp, &T, &four);
        EXPECT_NEAR(thh_gas_release_fraction_dp(&s), Derivative(z, p, 10.0), 1e-12) << p;
    }
    for (double p : {4.1e4, 4.5e4, 4.9e4}) {
        double pp = p;
        thh_node s;
        thh_state_init(&s, &pp, &T, &four);
        EXPECT_NEAR(thh_vapour_fraction_dp(&s), Derivative(yv, p, 1.0), 1e-10) << p;
    }

    // Henry's law (solubility mode 2): dz/dxt.
    f->solubility_mode = 2;
    f->bunsen = 0.02;
    for (double xt : {1e-5, 1e-4, 5e-4}) {
        double p = 1.5e5;
        auto zx = [&](double x) {
            thh_node s;
            thh_state_init_gas(&s, &p, &T, &four, &x, nullptr);
            return thh_gas_release_fraction(&s);
        };
        double x = xt;
        thh_node s;
        thh_state_init_gas(&s, &p, &T, &four, &x, nullptr);
        EXPECT_NEAR(thh_gas_release_fraction_dxt(&s), Derivative(zx, xt, 1e-3 * xt),
                    1e-6 * std::fabs(Derivative(zx, xt, 1e-3 * xt)))
            << xt;
    }
    double one = 1.0, p = 1e6;
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &four, &one, nullptr);
    EXPECT_EQ(thh_gas_saturation_pressure(&s), 1e10);
    // A zero Bunsen coefficient dissolves nothing: psat at the cap and no xt dependence, also at xt = 0.
    f->bunsen = 0.0;
    double zero = 0.0;
    thh_state_init_gas(&s, &p, &T, &four, &zero, nullptr);
    EXPECT_EQ(thh_gas_saturation_pressure(&s), 1e10);
    EXPECT_EQ(thh_gas_release_fraction_dxt(&s), 0.0);
    EXPECT_FALSE(std::isnan(thh_gas_release_fraction(&s)));
}

TEST_F(GasReleaseTest, VapourPressureLawsOfTemperature)
{
    th_fluid* f = DefineFullPolynomial(4, 3);
    SetVapourLaws(4);
    int four = 4;
    // At 0 degC: pvaph 0.5 barA; vap_density_n follows it.
    EXPECT_DOUBLE_EQ(f->pvaph, 0.5e5);
    EXPECT_DOUBLE_EQ(f->vap_density_n, 0.5e5 * 200.0 * 0.001 / 2271.1085977049997);
    double T = 30.0;
    thh_update_vapour_pressures(&T, &four);
    const double pmid = 0.5 * (f->pvaph + f->pvapl);
    auto yvT = [&](double t) {
        double p = pmid;
        thh_update_vapour_pressures(&t, &four);
        return tfvapfracpti_(&p, &t, &four);
    };
    double p = pmid;
    thh_node s;
    thh_state_init(&s, &p, &T, &four);
    double c = 0.0;
    const double dyv = thh_vapour_fraction_dT(&s, &c);
    EXPECT_NEAR(c, 0.05 * 0.5e5 * std::exp(0.05 * T), 1e-6) << "dpvaph/dT";
    EXPECT_NEAR(thh_dpvaph_dT(&s), c, 1e-9);
    const double numeric = Derivative(yvT, T, 1e-3);
    thh_update_vapour_pressures(&T, &four);
    EXPECT_NEAR(dyv, numeric, 1e-7 * std::fabs(numeric));

    // Held vapour pressures keep their values whatever T is.
    Registry()->pvap_hold = 1;
    double hot = 80.0;
    const double held = f->pvaph;
    thh_update_vapour_pressures(&hot, &four);
    EXPECT_EQ(f->pvaph, held);
    Registry()->pvap_hold = 0;

    // -1 is the lowest fluid (4 here); an index outside the table or undefined is refused
    int lowest = -1;
    thh_update_vapour_pressures(&hot, &lowest);
    EXPECT_EQ(lowest, -1);
    EXPECT_DOUBLE_EQ(f->pvaph, 0.5e5 * std::exp(0.05 * hot));
    for (int bad : {-2, 3, 5, 1000}) {
        ClearMessages();
        int index = bad;
        EXPECT_EQ(StopStatus([&] { thh_update_vapour_pressures(&T, &index); }), 1) << bad;
        EXPECT_NE(Err().find("not set"), std::string::npos) << bad << ": " << Err();
    }
}

TEST_F(GasReleaseTest, ImplausibleAndBrokenLaws)
{
    DefineFullPolynomial(4, 3);
    int four = 4;
    EXPECT_EQ(StopStatus([&] { thh_set_pvap_laws_("0.5*T", "0.5*T", &four); }), 1);
    EXPECT_NE(Err().find("Error in vapor pressure definition for fluid with thermal hydraulic index 4"),
              std::string::npos);
    ClearMessages();
    EXPECT_EQ(thh_set_pvap_laws_("(((", "0.4", &four), 2);
    EXPECT_NE(Err().find("Error while loading pvaph2T string"), std::string::npos);
    // A law that cannot be evaluated at T stops the run naming law, temperature and fluid.
    ASSERT_EQ(thh_set_pvap_laws_("0.5+sqrt(T)", "0.4+sqrt(T)", &four), 0);
    ClearMessages();
    double p = 1e6, T = -4.0;
    const int status = StopStatus([&] { tfrhopti_(&p, &T, &four); });
    EXPECT_EQ(status, 1) << Err();
    EXPECT_NE(Err().find("Thermal-Hydraulic Fluid 4"), std::string::npos) << Err();
    EXPECT_NE(Err().find("-4"), std::string::npos) << Err();
}

double UserDensity(double*, double*, int*, int*) { return 900.0; }

// A fluid whose density comes from a (p, T) function and whose data code is 2 has no gas release
// and no vapour: the first fraction asked writes zero vapour pressures into its record, where
// the accessors and every other reader see them.
TEST_F(GasReleaseTest, UserDensityFluidClearsItsVapourPressures)
{
    struct Case {
        const char* name;
        std::function<double(thh_node*)> call;
        double pvapl;  // afterwards; pvaph is 0 after every one
    };
    const std::vector<Case> cases = {
        {"z", thh_gas_release_fraction, 4e4},
        {"dz/dp", thh_gas_release_fraction_dp, 4e4},
        {"yv", thh_vapour_fraction, 0.0},
        {"dyv/dp", thh_vapour_fraction_dp, 0.0},
        {"dyv/dT",
         [](thh_node* s) {
             double c = -1.0;
             return thh_vapour_fraction_dT(s, &c);
         },
         0.0},
        // the band pvaph <= p < psat of the expansion coefficient, which also asks dyv/dT
        {"alpha", [](thh_node* s) { return thh_expansion_mix(s, 900.0, 7e-4) - 7e-4; }, 0.0},
    };
    {
        // The entry routines in the order of a run: z first, then yv.
        const int fluid = 9;
        int index = fluid;
        th_fluid* u = thh_define_user_fluid(fluid, UserDensity, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr)[fluid];
        double p = 4.5e4, T = 20.0;
        EXPECT_EQ(tfgasfracpti_(&p, &T, &index), 0.0);
        EXPECT_EQ(th_fluid_get_pvaph(u), 0.0);
        EXPECT_EQ(th_fluid_get_pvapl(u), 4e4);
        EXPECT_EQ(tfvapfracpti_(&p, &T, &index), 0.0);
        EXPECT_EQ(th_fluid_get_pvaph(u), 0.0);
        EXPECT_EQ(th_fluid_get_pvapl(u), 0.0);
        // Above the (zero) vapour pressure there is no vapour.
        EXPECT_EQ(tfrhovappti_(&p, &T, &index), 1.0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSystem run;
        const int index = 9;
        th_fluid* f = thh_define_user_fluid(index, UserDensity, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr)[index];
        ASSERT_EQ(f->data_code, 2.0);
        ASSERT_EQ(th_fluid_get_pvaph(f), 5e4);
        ASSERT_EQ(th_fluid_get_pvapl(f), 4e4);
        // A state built by hand, so that nothing but the call reads the fractions.
        double p = 1e6, T = 20.0, xt = 0.01, xu = 0.0;
        thh_node s{};
        s.p = &p;
        s.T = &T;
        s.xt = &xt;
        s.xu = &xu;
        s.fluid = f;
        s.fluid_index = index;
        s.kind = THH_KIND_TEMPORARY;
        s.isentropic_spline = -1;
        EXPECT_EQ(c.call(&s), 0.0);
        EXPECT_EQ(th_fluid_get_pvaph(f), 0.0);
        EXPECT_EQ(th_fluid_get_pvapl(f), c.pvapl);
    }
}

TEST_F(GasReleaseTest, UndissolvedGasRate)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    f->aeration_mode = 3;
    f->tau_aeration = 2.0;
    f->tau_dissolution = 8.0;
    int four = 4;
    double p = 1e6, T = 20.0, xt = 0.02;
    for (double xu : {0.001, 0.019}) {
        thh_node s;
        thh_state_init_gas(&s, &p, &T, &four, &xt, &xu);
        const double xueq = thh_node_xu_equilibrium(&s);
        const double tau = xu < xueq ? 2.0 : 8.0;
        EXPECT_DOUBLE_EQ(thh_xu_rate(&s, 0.0, 0.0), (xueq - xu) / tau) << xu;
    }
}

TEST_F(GasReleaseTest, AerationQuery)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double p = -1.0, T = 20.0, r = 2.0;
    double out[10];
    thh_node s;
    thh_state_init(&s, &p, &T, &four);
    const int before = GetStepReductionCount();
    p = 1e6;
    thh_aeration_parameters(&s, &r, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8],
                            &out[9]);
    EXPECT_EQ(GetStepReductionCount(), before);
    EXPECT_DOUBLE_EQ(out[0], tfgasfracpti_(&p, &T, &four));
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[4], f->liq_density_n);
    EXPECT_DOUBLE_EQ(out[6], f->liq_density_n * 0.99 / 2.0);
    EXPECT_DOUBLE_EQ(out[9], 0.01 * f->gas_density_n + 0.99 * f->liq_density_n);
    // A pressure <= 0 is raised to 0 in the caller's variable with a step reduction.
    p = -5.0;
    thh_aeration_parameters(&s, &r, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8],
                            &out[9]);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(GetStepReductionCount(), before + 1);
    EXPECT_EQ(out[2], 1.0) << "all vapour at p = 0";
    // No vapour and no gas release for a user-density fluid of data code 2: all outputs 0.
    f->data_code = 2.0;
    f->user_fn_pti[THH_PTI_DENSITY] = UserDensity;
    p = 1e6;
    thh_aeration_parameters(&s, &r, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8],
                            &out[9]);
    for (double v : out) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace zyr::test
