#include "properties/liquids/gas_release.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/fluid_accessors.h"
#include "properties/liquids/fluid_definition.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/transport.h"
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

// Under cavitation model 3 every reader of the vapour pressures brings them to its own
// temperature first: whatever temperature the record was last evaluated at, the gas release
// fraction of two nodes of the node table and its pressure derivative are those of the
// documented law at the node's temperature (by hand: pvaph = 0.5 exp(0.05 T) barA, psat 5 MPa,
// z = S9(y), dz/dp by central differences), and the vapour fractions and the mixture laws
// called with a given liquid value are the same as after an update at their own temperature.
// (Node A at 20 degC after node B at 40 degC read pvaph(40 degC) and gave dz/dp = 0.)
TEST_F(GasReleaseTest, VapourPressuresFollowTheTemperatureOfEveryReader)
{
    th_fluid* f = DefineFullPolynomial(4, 3);
    SetVapourLaws(4);
    int four = 4;
    const double psat = f->psat;
    auto zHand = [&](double p, double T) {
        const double pvh = 0.5e5 * std::exp(0.05 * T);
        if (p >= psat) return 0.0;
        if (p <= pvh) return 1.0;
        const double y = (p - pvh) / (psat - pvh);
        return std::pow(1.0 - y, 5) * (1.0 + 5.0 * y + 15.0 * y * y + 35.0 * y * y * y + 70.0 * y * y * y * y);
    };
    // Two nodes of the node table, A and B.
    InitGlobalThhNodesIfNecessary();
    for (int k = 0; k < 2; ++k) {
        thh_node* n = nullptr;
        int number = -1;
        tfcreatethhnode(&n, &number);
    }
    const double temperatures[] = {0.0, 20.0, 40.0, 60.0, 80.0};
    for (double TA : temperatures) {
        for (double TB : temperatures) {
            const double pvh = 0.5e5 * std::exp(0.05 * TA);
            for (double share : {0.02, 0.3, 0.7}) {
                double pA = pvh + share * (psat - pvh), tA = TA, pB = 1e6, tB = TB;
                SCOPED_TRACE("A " + std::to_string(TA) + " degC, " + std::to_string(pA) + " Pa after B " +
                             std::to_string(TB) + " degC");
                thh_state_init(thh_node_get(0), &pA, &tA, &four);
                thh_state_init(thh_node_get(1), &pB, &tB, &four);
                double a = 0.0, b = 1.0;
                tfgasfracnode_(&b);  // node B evaluated last
                const double z = tfgasfracnode_(&a);
                tfgasfracdpnode_(&b);
                const double dz = tfgasfracdpnode_(&a);
                EXPECT_NEAR(z, zHand(pA, TA), 1e-12);
                const double dzHand = Derivative([&](double x) { return zHand(x, TA); }, pA, 1e-4 * (psat - pvh));
                EXPECT_NEAR(dz, dzHand, 1e-9 / (psat - pvh));  // the slope is of order 1 / (psat - pvaph)
            }
        }
    }

    // The readers of a temporary state and the mixture laws of a given liquid value, in the
    // release band and the vapour band: evaluated after another temperature, the same value as
    // after an update at their own.
    struct Reader {
        const char* name;
        double (*call)(double* p, double* T, int* index);
    };
    const Reader readers[] = {
        {"yv", [](double* p, double* T, int* i) { return tfvapfracpti_(p, T, i); }},
        {"dyv/dp",
         [](double* p, double* T, int* i) {
             thh_node s;
             thh_state_init(&s, p, T, i);
             return thh_vapour_fraction_dp(&s);
         }},
        {"dyv/dT",
         [](double* p, double* T, int* i) {
             thh_node s;
             thh_state_init(&s, p, T, i);
             double c = 0.0;
             return thh_vapour_fraction_dT(&s, &c) + 1e-3 * c;
         }},
        {"z", [](double* p, double* T, int* i) { return tfgasfracpti_(p, T, i); }},
        {"rho mix", [](double* p, double* T, int* i) { return tfmixrhopti_(p, T, i, 990.0); }},
        {"cp mix", [](double* p, double* T, int* i) { return tfmixcppti_(p, T, i, 4100.0); }},
        {"s mix", [](double* p, double* T, int* i) { return tfmixentropypti_(p, T, i, 300.0); }},
        {"h mix", [](double* p, double* T, int* i) { return tfhmixpti_(p, T, i, 8e4); }},
        {"K mix", [](double* p, double* T, int* i) { return tfbulkmixpti_(p, T, i, 990.0, 2e9); }},
        {"alpha mix", [](double* p, double* T, int* i) { return tfalphamixpti_(p, T, i, 990.0, 3e-4); }},
        {"mu mix", [](double* p, double* T, int* i) { return tfmumixpti_(p, T, i, 990.0, 1e-3); }},
        {"lambda mix", [](double* p, double* T, int* i) { return tflambdamixpti_(p, T, i, 0.6); }},
    };
    for (const Reader& r : readers) {
        for (double T : temperatures) {
            const double pvh = 0.5e5 * std::exp(0.05 * T);
            for (double p : {pvh + 0.3 * (psat - pvh), 0.9 * pvh}) {
                SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(T) + " degC, " + std::to_string(p) + " Pa");
                double t = T, pp = p;
                thh_update_vapour_pressures(&t, &four);
                const double fresh = r.call(&pp, &t, &four);
                for (double other : temperatures) {
                    double o = other;
                    thh_update_vapour_pressures(&o, &four);
                    pp = p;
                    EXPECT_EQ(r.call(&pp, &t, &four), fresh) << "after " << other << " degC";
                }
            }
        }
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
    double p = 1e6, T = 20.0, r = 2.0;
    double out[10];
    thh_node s;
    thh_state_init(&s, &p, &T, &four);
    const int before = GetStepReductionCount();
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
