// The Helmholtz model of a reference fluid: against the model of a fluid set up for the same
// code and against the ideal gas at low density, the corresponding-states kind with its ECS
// object, and the empty model of a code without a Helmholtz equation.
#include "properties/two_phase/tpf_helm_fluid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr int kN2 = 2;
constexpr int kR236ea = 16;

struct Released {
    void operator()(tpf_helm_fluid* h) const
    {
        tpf_helm_fluid_clear(h);
        std::free(h);
    }
};
using Model = std::unique_ptr<tpf_helm_fluid, Released>;

}  // namespace

// The reference model of nitrogen's default equation is the model that the fluid set-up builds
// for a nitrogen fluid of that code: the same constants and the same pressures, in the gas and
// in the liquid; at low density its pressure is the ideal gas's with nitrogen's molar mass
// (28.0134 g/mol) and the molar gas constant.
TEST(HelmholtzReferenceModel, NitrogenIsTheModelOfANitrogenFluid)
{
    zyr::test::CurrentSystem sys;
    Model h(tpf_helm_ref_model(35794, kN2));
    ASSERT_NE(h->coef, nullptr);
    EXPECT_EQ(h->res_kind, TPF_RES_REDUCED);
    EXPECT_EQ(h->ecs, nullptr);

    int entry = 0, idx = kN2;
    double fraction = 1.0;
    ASSERT_EQ(tpf_load_fluid(kN2, 35794, 1, &idx, &fraction, 1, 1, &entry), 0);
    auto* f = static_cast<tpf_helm_fluid*>(tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry)->helm_model);
    EXPECT_EQ(h->coef, f->coef);
    EXPECT_EQ(h->work->row, f->work->row);
    EXPECT_DOUBLE_EQ(h->r_gas, f->r_gas);
    EXPECT_DOUBLE_EQ(h->inv_rho_red, f->inv_rho_red);
    for (const auto& [rho, t] : {std::pair{1.0, 300.0}, std::pair{100.0, 200.0}, std::pair{750.0, 85.0}})
        EXPECT_DOUBLE_EQ(tpf_helm_p(h.get(), rho, t), tpf_helm_p(f, rho, t)) << rho << " " << t;

    // At 300 K and 0.01 kg/m3 the compressibility differs from 1 by about 1e-6.
    const double rho = 0.01, t = 300.0;
    EXPECT_NEAR(tpf_helm_p(h.get(), rho, t) / (rho * 8314.46 / 28.0134 * t), 1.0, 1e-4);
}

TEST(HelmholtzReferenceModel, CorrespondingStatesKindCarriesItsEcsObject)
{
    zyr::test::CurrentSystem sys;
    Model h(tpf_helm_ref_model(77777, kR236ea));
    ASSERT_NE(h->coef, nullptr);
    EXPECT_EQ(h->res_kind, TPF_RES_ECS);
    EXPECT_NE(h->ecs, nullptr);
}

TEST(HelmholtzReferenceModel, StaysEmptyWithoutAHelmholtzEquation)
{
    zyr::test::CurrentSystem sys;
    // Code 1 is nitrogen's MBWR equation; 21768 is a Helmholtz code that nitrogen does not list.
    for (int code : {1, 21768}) {
        Model h(tpf_helm_ref_model(code, kN2));
        EXPECT_EQ(h->coef, nullptr) << code;
        EXPECT_EQ(h->ecs, nullptr) << code;
    }
}
