// Gases with the properties of a two-phase fluid (type 5) through the gas library: registration
// with its messages and constants, the properties against the two-phase entry points and against
// finite differences, a failed load that registers nothing, and two runs in one process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "properties/gases/gas_definitions.h"
#include "properties/gases/gas_properties.h"
#include "properties/gases/gas_registry.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/gases/gas_fixture.h"

namespace {

class TwoPhaseGasTest : public zyr::test::GasTest {
protected:
    // Gas 9 from database fluid 12 (R134A) with EoS code 5 (Peng-Robinson).
    int DefineR134a()
    {
        int fluid = -3;
        EXPECT_EQ(DefineTpfGas("R134A", 9, "PNGD005", 2, 12, 5, &fluid), 0);
        return fluid;
    }
};

// Liquid, vapour and supercritical states (p Pa, T K).
const double kStates[][2] = {{5e5, 250.0}, {1e5, 300.0}, {2e6, 300.0}, {6e6, 420.0}};

}  // namespace

TEST_F(TwoPhaseGasTest, RegistersTheGasWithItsFluidConstants)
{
    const int fluid = DefineR134a();
    EXPECT_EQ(fluid, 1);
    int nine = 9;
    ASSERT_EQ(IsGasDefined(&nine), 1);
    const pn_gas* g = Gas(9);
    const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), fluid);
    EXPECT_EQ(g->gas_type, PN_GAS_TPF);
    EXPECT_EQ(g->tpf_fluid, fluid);
    EXPECT_STREQ(g->name, "R134A");
    EXPECT_STREQ(g->submodel, "PNGD005");
    EXPECT_EQ(g->instance, 2);
    EXPECT_EQ(*g->r, f->r_specific);
    EXPECT_DOUBLE_EQ(*g->r, 8.314472 / 0.102032);  // the fluid's molar R over M
    EXPECT_DOUBLE_EQ(*g->molar_mass, 8.3145 / *g->r);
    EXPECT_EQ(g->eos_tmin, f->t_min);
    EXPECT_EQ(g->eos_tmax, f->t_max);
    EXPECT_EQ(g->cubic_kind, -1);
    EXPECT_EQ(GasCategory(&nine), 1);  // a real gas
    EXPECT_EQ(Out(), "\nEoS validity domain for PN (TPF properties) gas 9: [Tmin = 169.850 K ; Tmax = 455.000 K].\n");
    EXPECT_EQ(Err(), "");
    // The definition entry carries the gas number + 100 as its label.
    EXPECT_EQ(InitGlobalTPF_SYSTEM()->fpdefs[fluid].label, 109);
    // The default reference row (kind 2 at 0 degC): the saturated liquid at 273.15 K has
    // h = 200 kJ/kg and s = 1 kJ/(kg K).
    double t = 273.15, x = 0.0, rho_v = 0, rho_l = 0, psat = 0;
    int n = fluid;
    tpf_sat_tx_rho_(&t, &x, &rho_v, &rho_l, &psat, &n);
    EXPECT_NEAR(tpf_h_rt_(&rho_l, &t, &n), 2e5, 1e-12 * 2e5);
    EXPECT_NEAR(tpf_s_rt_(&rho_l, &t, &n), 1e3, 1e-12 * 1e3);
}

TEST_F(TwoPhaseGasTest, PropertiesAreThoseOfTheFluid)
{
    int n = DefineR134a(), gas = 9;
    for (const auto& st : kStates) {
        double p = st[0], T = st[1];
        int phase = -1, crossed = 0;
        double v = tpf_v_pt_(&p, &T, &phase, &crossed, &n);
        EXPECT_EQ(pnrho_(&p, &T, &gas), 1.0 / v);
        EXPECT_EQ(pnh_(&p, &T, &gas), tpf_h_vt_(&v, &T, &n));
        EXPECT_EQ(pns_(&p, &T, &gas), tpf_s_vt_(&v, &T, &n));
        EXPECT_EQ(pncp_(&p, &T, &gas), tpf_cp_vt_(&v, &T, &n));
        EXPECT_EQ(pncv_(&p, &T, &gas), tpf_cvcb_vt_(&v, &T, &n));
        // The derivatives against central differences of the gas's own density and enthalpy.
        const double dT = 1e-5 * T, dp = 1e-6 * p;
        double Tp = T + dT, Tm = T - dT, pp = p + dp, pm = p - dp;
        const double dvdt = (1.0 / pnrho_(&p, &Tp, &gas) - 1.0 / pnrho_(&p, &Tm, &gas)) / (2 * dT);
        const double dvdp = (1.0 / pnrho_(&pp, &T, &gas) - 1.0 / pnrho_(&pm, &T, &gas)) / (2 * dp);
        const double dhdp = (pnh_(&pp, &T, &gas) - pnh_(&pm, &T, &gas)) / (2 * dp);
        const double cp = (pnh_(&p, &Tp, &gas) - pnh_(&p, &Tm, &gas)) / (2 * dT);
        EXPECT_NEAR(pndvdt_(&p, &T, &gas), dvdt, 1e-6 * std::fabs(dvdt)) << p << " " << T;
        EXPECT_NEAR(pndvdp_(&p, &T, &gas), dvdp, 1e-6 * std::fabs(dvdp)) << p << " " << T;
        EXPECT_NEAR(pndpdt_(&p, &T, &gas), -dvdt / dvdp, 1e-5 * std::fabs(dvdt / dvdp));
        EXPECT_NEAR(pndhdp_(&p, &T, &gas), dhdp, 1e-5 * std::fabs(dhdp) + 1e-12);
        EXPECT_NEAR(pncp_(&p, &T, &gas), cp, 1e-6 * cp);
        EXPECT_NEAR(pngamma_(&p, &T, &gas), pncp_(&p, &T, &gas) / tpf_cvcb_vt_(&v, &T, &n), 1e-15);
    }
    // Viscosity and conductivity are the fluid's at the gas's density.
    double p = 1e5, T = 300.0, factor = 1.0;
    int phase = -1, crossed = 0;
    double v = tpf_v_pt_(&p, &T, &phase, &crossed, &n);
    const double mu = tpf_mu_vt_(&p, &v, &T, &factor, &n), lambda = tpf_lambda_vt_(&p, &v, &T, &factor, &n);
    EXPECT_GT(mu, 5e-6);
    EXPECT_LT(mu, 5e-5);
    EXPECT_EQ(pnmu_(&p, &T, &gas), mu);
    EXPECT_EQ(pnlam_(&p, &T, &gas), lambda);
}

TEST_F(TwoPhaseGasTest, FailedLoadRegistersNothing)
{
    struct Case {
        int database_code, eos_code;
        const char* message;
    };
    const Case cases[] = {{49, 5, "not a valid two-phase fluid index"},
                          {12, 77777, "EoS code 77777"},
                          {40, 0, "the two-phase fluid OH2 has no equation of state (EoS code 0)"}};
    int number = 9;
    for (const Case& c : cases) {
        ClearMessages();
        int fluid = -3;
        EXPECT_EQ(DefineTpfGas("bad", number, "PNGD005", 1, c.database_code, c.eos_code, &fluid), 2);
        EXPECT_EQ(IsGasDefined(&number), 0);
        EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
        EXPECT_EQ(Out(), "");
        ++number;
    }
    // A later definition works; the failed loads kept their fluid numbers.
    int fluid = 0, eleven = 11;
    EXPECT_EQ(DefineTpfGas("R134A", 11, "PNGD005", 1, 12, 5, &fluid), 0);
    EXPECT_EQ(fluid, 3);
    EXPECT_EQ(IsGasDefined(&eleven), 1);
}

TEST(TwoPhaseGasRuns, TwoRunsInOneProcessAnswerAlike)
{
    std::vector<double> runs[2];
    for (auto& values : runs) {
        zyr::test::CurrentSystem sys;
        zyr::test::ScopedCapture capture;
        int fluid = 0, gas = 9;
        ASSERT_EQ(DefineTpfGas("R134A", 9, "PNGD005", 1, 12, 5, &fluid), 0);
        for (const auto& st : kStates) {
            double p = st[0], T = st[1];
            values.insert(values.end(), {pnrho_(&p, &T, &gas), pnh_(&p, &T, &gas), pns_(&p, &T, &gas)});
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(TwoPhaseGasTest, GasOnAHelmholtzFluidMeetsTheIapws95Table)
{
    // Gas 9 from database fluid 5 (water) with EoS code 3 (its Helmholtz row).
    int fluid = -3, gas = 9;
    ASSERT_EQ(DefineTpfGas("WATER", gas, "PNGD005", 1, 5, 3, &fluid), 0);
    EXPECT_EQ(Err(), "");
    // IAPWS-95 (R6-95(2018)) Table 7: (T, rho, p) of two liquid states; the entropy difference
    // between them is 2.17384655 kJ/(kg K).
    struct Row {
        double t, rho, p;
    };
    const Row rows[] = {{300.0, 996.556, 0.0992418352e6}, {500.0, 838.025, 10.0003858e6}};
    for (const Row& r : rows) {
        double p = r.p, T = r.t;
        EXPECT_NEAR(pnrho_(&p, &T, &gas), r.rho, 1e-7 * r.rho) << T;
        int phase = -1, crossed = 0;
        double v = tpf_v_pt_(&p, &T, &phase, &crossed, &fluid);
        EXPECT_EQ(pnh_(&p, &T, &gas), tpf_h_vt_(&v, &T, &fluid));
        EXPECT_NEAR(tpf_p_vt_(&v, &T, &fluid), p, 1e-10 * p);
    }
    double p1 = rows[0].p, t1 = rows[0].t, p2 = rows[1].p, t2 = rows[1].t;
    EXPECT_NEAR(pns_(&p2, &t2, &gas) - pns_(&p1, &t1, &gas), 2173.84655, 1e-4);
    // A vapour state: the volume and enthalpy of the gas are those of the fluid at (p, T).
    double p = 1e5, T = 450.0;
    int phase = -1, crossed = 0;
    double v = tpf_v_pt_(&p, &T, &phase, &crossed, &fluid);
    EXPECT_EQ(pnrho_(&p, &T, &gas), 1.0 / v);
    EXPECT_LT(1.0 / v, 1.0);
    EXPECT_EQ(pnh_(&p, &T, &gas), tpf_h_vt_(&v, &T, &fluid));
}

// A type-5 gas of a blend at (p, T) inside its glide has the two-phase state's density, h and s:
// the lever rule over the phases of the (T, x) query at T, at the density of its two-phase line.
// It took the single-phase functions at that volume, where the equation's own pressure lies in
// its unstable region: R407C at 10 bar and 294.651 K gave h -561883 J/kg for 1559438.
// Quantities without a two-phase value there (cp, the derivatives) are NaN, not the unstable
// branch's.
TEST_F(TwoPhaseGasTest, ABlendInsideItsGlideHasTheTwoPhaseState)
{
    struct Case {
        const char* name;
        int code, eos, number;
        double p;
    };
    const Case cases[] = {{"R407C", 24, 6, 9, 1e6}, {"R407C", 24, 21768, 10, 1e6}, {"R455A", 802, 6, 11, 1.5e6}};
    for (const Case& c : cases) {
        int fluid = 0, gas = c.number;
        ASSERT_EQ(DefineTpfGas(c.name, c.number, "PNGD005", 1, c.code, c.eos, &fluid), 0);
        double p = c.p, x0 = 0.0, x1 = 1.0, v = 0.0, tb = 0.0, td = 0.0;
        tpf_vt_px_(&p, &x0, &v, &tb, &fluid);
        tpf_vt_px_(&p, &x1, &v, &td, &fluid);
        for (double share : {0.1, 0.5, 0.9}) {
            double T = tb + share * (td - tb), half = 0.5, rho_v = 0.0, rho_l = 0.0, psat = 0.0;
            SCOPED_TRACE(testing::Message() << c.name << " EoS " << c.eos << " at " << T << " K");
            tpf_sat_tx_rho_(&T, &half, &rho_v, &rho_l, &psat, &fluid);
            const double rho = pnrho_(&p, &T, &gas);
            ASSERT_TRUE(rho > rho_v && rho < rho_l);
            const double y = rho_v * (rho_l - rho) / ((rho_l - rho_v) * rho);
            const double u = y * tpf_u_rt_(&rho_v, &T, &fluid) + (1.0 - y) * tpf_u_rt_(&rho_l, &T, &fluid);
            const double s = y * tpf_s_rt_(&rho_v, &T, &fluid) + (1.0 - y) * tpf_s_rt_(&rho_l, &T, &fluid);
            const double h = p / rho + u;
            EXPECT_NEAR(pnh_(&p, &T, &gas), h, 1e-6 * std::fabs(h));
            EXPECT_NEAR(pns_(&p, &T, &gas), s, 1e-6 * std::fabs(s));
            EXPECT_TRUE(std::isnan(pncp_(&p, &T, &gas)));
            EXPECT_TRUE(std::isnan(pndvdp_(&p, &T, &gas)));
        }
        // Outside the glide the single-phase functions answer as before.
        for (double T : {tb - 20.0, td + 20.0}) {
            int phase = -1, crossed = 0;
            double vv = tpf_v_pt_(&p, &T, &phase, &crossed, &fluid);
            EXPECT_EQ(pnh_(&p, &T, &gas), tpf_h_vt_(&vv, &T, &fluid));
            EXPECT_EQ(pncp_(&p, &T, &gas), tpf_cp_vt_(&vv, &T, &fluid));
        }
    }
}
