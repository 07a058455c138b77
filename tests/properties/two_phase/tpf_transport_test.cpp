// Transport of the pure two-phase fluids: published check values of the viscosity and
// conductivity correlations, the fixed correlations against independent references (water
// against the IAPWS 2008/2011 formulations from python3-iapws, tools/
// make_water_transport_reference.py), surface tension, and the set-up's handling of fluids
// without transport data.
#include "properties/two_phase/tpf_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "properties/two_phase/tpf_conductivity.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_ecs_transport.h"
#include "properties/two_phase/tpf_fixed_transport.h"
#include "properties/two_phase/tpf_fluid.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr double kR = 8.314462618;

// A fluid object that carries only what the transport models read (molar mass, critical point)
// with its transport installed from the database block; for fluids whose equation of state is
// not needed by the property under test.
struct TransportFluid {
    tpf_fluid* f;
    TransportFluid(int index, double m, double tc = 0.0, double rhoc = 0.0, int cp0_row = -1)
    {
        f = tpf_fluid_new();
        tpf_fluid_name(index, f->name);
        f->db_index = index;
        f->molar_mass = m;
        f->molar_mass_kg = m / 1000.0;
        f->r_molar = kR;
        f->r_specific = kR / f->molar_mass_kg;
        f->t_crit = tc;
        f->rho_crit = rhoc;
        if (cp0_row >= 0) f->cp0 = tpf_cp0_get(cp0_row);
        tpf_transport_setup(f, index);
    }
    ~TransportFluid()
    {
        tpf_fluid_clear(f);
        std::free(f);
    }
    double Mu(double rho_molar, double t) const { return f->slot_visc(f, rho_molar * f->molar_mass, t, nullptr); }
    double Lambda(double rho_molar, double t) const
    {
        const double rho = rho_molar * f->molar_mass;
        const double mu = f->slot_visc ? f->slot_visc(f, rho, t, nullptr) : 0.0;
        const double enh = f->slot_enh ? f->slot_enh(f, rho, t, mu) : 0.0;
        return f->slot_cond(f, rho, t, enh);
    }
};

int LoadPr(int index)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, 5, 1, &idx, &fraction, 1, 1, &entry), 0);
    return entry;
}

struct Published {
    int index;
    double m;       // g/mol
    double t, rho;  // K, mol/L
    double value;   // micro-Pa s or mW/(m K)
    double tol;     // relative
    const char* source;
};

}  // namespace

TEST(TpfTransport, PublishedViscosities)
{
    zyr::test::CurrentSystem sys;
    const Published table[] = {
        {2, 28.01348, 100.0, 0.0, 6.90349, 1e-4, "N2 dilute"},
        {2, 28.01348, 300.0, 0.0, 17.8771, 1e-4, "N2 dilute"},
        {2, 28.01348, 100.0, 25.0, 79.7418, 1e-4, "N2"},
        {2, 28.01348, 200.0, 10.0, 21.0810, 1e-4, "N2"},
        {2, 28.01348, 300.0, 5.0, 20.7430, 1e-4, "N2"},
        {3, 31.9988, 100.0, 35.0, 172.136, 1e-4, "O2"},
        {39, 28.96546, 100.0, 28.0, 107.923, 1e-4, "air"},
        {11, 120.0214, 300.0, 10.5969998, 177.37, 2e-4, "R125"},
        {11, 120.0214, 400.0, 0.030631, 17.070, 2e-4, "R125"},
        {29, 44.09562, 280.0, 11.78, 117.4, 1e-3, "propane"},
        {7, 17.03052, 200.0, 42.7544, 507.28, 2e-4, "ammonia"},
        {7, 17.03052, 398.0, 21.0667, 43.95, 2e-4, "ammonia"},
        {34, 170.33484, 300.0, 4.4115, 1484.8, 2e-4, "n-dodecane"},
        {10, 152.931, 265.0, 1545.8 / 152.931, 627.1, 2e-4, "R123"},
        {10, 152.931, 415.0, 118.9 / 152.931, 15.82, 2e-4, "R123 (fixed dilute form)"},
        // Helium at 0.18 MPa in the gas: ideal-gas density (its Z - 1 is below 1e-3 there).
        {36, 4.002602, 50.0, 180.0 / (kR * 50.0), 6.376, 1e-2, "helium"},
        {36, 4.002602, 400.0, 180.0 / (kR * 400.0), 24.29, 1e-2, "helium"},
    };
    for (const Published& p : table) {
        TransportFluid fl(p.index, p.m);
        ASSERT_NE(fl.f->slot_visc, nullptr) << p.source;
        EXPECT_NEAR(fl.Mu(p.rho, p.t) * 1e6, p.value, p.tol * p.value) << p.source << " at " << p.t << " K";
    }
}

TEST(TpfTransport, PublishedConductivities)
{
    zyr::test::CurrentSystem sys;
    // Dilute values carry no critical enhancement; the dense R123 value lies where the fixed
    // R123 enhancement is negligible, and dodecane at 300 K lies far below its critical point.
    const Published table[] = {
        {2, 28.01348, 100.0, 0.0, 9.27749, 1e-4, "N2 dilute"},
        {2, 28.01348, 300.0, 0.0, 25.9361, 1e-4, "N2 dilute"},
        {3, 31.9988, 300.0, 0.0, 26.4403, 1e-4, "O2 dilute"},
        {10, 152.931, 180.0, 1739.0 / 152.931, 110.9, 1e-3, "R123"},
        {34, 170.33484, 300.0, 4.4115, 138.29, 1e-3, "n-dodecane"},
    };
    for (const Published& p : table) {
        TransportFluid fl(p.index, p.m);
        ASSERT_NE(fl.f->slot_cond, nullptr) << p.source;
        EXPECT_NEAR(fl.Lambda(p.rho, p.t) * 1e3, p.value, p.tol * p.value) << p.source << " at " << p.t << " K";
    }
}

TEST(TpfTransport, EntryPointsOfALoadedFluidUseItsTransportModels)
{
    zyr::test::CurrentSystem sys;
    int n = LoadPr(2);  // nitrogen: kind-1 viscosity and conductivity
    double unused = 0.0, t = 100.0, v = 1.0 / (25.0 * 28.01348);
    EXPECT_NEAR(tpf_mu_vt_(&unused, &v, &t, &unused, &n) * 1e6, 79.7418, 79.7418e-4);
    v = HUGE_VAL;
    t = 300.0;
    EXPECT_NEAR(tpf_lambda_vt_(&unused, &v, &t, &unused, &n) * 1e3, 25.9361, 25.9361e-4);
    EXPECT_NEAR(tpf_mu_vt_(&unused, &v, &t, &unused, &n) * 1e6, 17.8771, 17.8771e-4);
}

TEST(TpfTransport, WaterFormulationsAgainstTheCurrentReleases)
{
    zyr::test::CurrentSystem sys;
    int n = LoadPr(5);  // viscosity kind 4, conductivity kind 3: fixed forms, no EoS read
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/two_phase/reference/water_transport.txt");
    std::string line;
    double worst_mu = 0.0, worst_lambda = 0.0;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double t, rho, mu, lambda;
        std::string phase;
        s >> t >> rho >> mu >> lambda >> phase;
        double v = 1.0 / rho, unused = 0.0;
        const double dm = std::fabs(tpf_mu_vt_(&unused, &v, &t, &unused, &n) / mu - 1.0);
        const double dl = std::fabs(tpf_lambda_vt_(&unused, &v, &t, &unused, &n) / lambda - 1.0);
        EXPECT_LT(dm, 0.01) << "viscosity at " << t << " K, " << rho << " kg/m3";
        // The 1985 conductivity keeps within 1 % in the liquid below 560 K and in the vapour up
        // to 0.2 MPa; in the denser vapour (0.5 to 5 MPa) and the liquid near 580 K it lies up to
        // 2.8 % below the 2011 formulation.
        const bool close = (phase == "liquid" && t < 560.0) || (phase == "vapour" && rho < 1.2);
        EXPECT_LT(dl, close ? 0.01 : 0.03) << "conductivity at " << t << " K, " << rho << " kg/m3";
        worst_mu = std::max(worst_mu, dm);
        worst_lambda = std::max(worst_lambda, dl);
        ++rows;
    }
    EXPECT_EQ(rows, 41);
    std::printf("water 1985 forms vs IAPWS 2008/2011: max |dev| viscosity %.3g, conductivity %.3g\n", worst_mu,
                worst_lambda);
    // The check values of the current releases.
    double t = 298.15, v = 1.0 / 998.0, unused = 0.0;
    EXPECT_NEAR(tpf_mu_vt_(&unused, &v, &t, &unused, &n) * 1e6, 889.735, 0.01 * 889.735);
    EXPECT_NEAR(tpf_lambda_vt_(&unused, &v, &t, &unused, &n) * 1e3, 607.713, 0.01 * 607.713);
}

TEST(TpfTransport, SurfaceTension)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    double unused = 0.0;
    int water = LoadPr(5);
    // The water record is the two-term fit of the surface-tension collection; it keeps within
    // 0.5 % of the IAPWS release up to 200 degC and lies up to 1.0 % below it at 300 degC.
    for (double tc = 0.0; tc <= 300.0; tc += 25.0) {
        double t = tc + 273.15;
        const double x = 1.0 - t / 647.096;
        const double iapws = 235.8e-3 * std::pow(x, 1.256) * (1.0 - 0.625 * x);
        EXPECT_NEAR(tpf_sigma_t_(&unused, &t, &water), iapws, (tc <= 200.0 ? 0.005 : 0.011) * iapws) << tc << " degC";
    }
    // The R134A record in closed form, 0 at and above the critical temperature.
    int r134a = LoadPr(12);
    for (double t : {200.0, 300.0, 370.0}) {
        const double want = 0.05801 * std::pow(1.0 - t / 374.21, 1.241);
        EXPECT_NEAR(tpf_sigma_t_(&unused, &t, &r134a), want, 1e-14) << t;
    }
    for (double t : {374.21, 374.22}) EXPECT_EQ(tpf_sigma_t_(&unused, &t, &r134a), 0.0);
    // Air has no surface-tension record: 0 with one message naming the fluid.
    int air = LoadPr(39);
    const size_t before = capture.messages().size();
    double t = 80.0;
    EXPECT_EQ(tpf_sigma_t_(&unused, &t, &air), 0.0);
    EXPECT_EQ(tpf_sigma_t_(&unused, &t, &air), 0.0);
    ASSERT_EQ(capture.messages().size(), before + 1);
    EXPECT_NE(capture.messages().back().text.find("AIR"), std::string::npos);
    EXPECT_NE(capture.messages().back().text.find("surface tension"), std::string::npos);
}

TEST(TpfTransport, FluidsWithoutTransportDataAnswerZeroWithAMessage)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    // CO2 has neither model (kinds -1 and 0); methane has no viscosity (its conductivity row is
    // empty as well); the loaded fluid answers 0 and names itself, once per property.
    int co2 = LoadPr(4);
    double unused = 0.0, t = 300.0, v = 0.01;
    capture.clear();
    EXPECT_EQ(tpf_mu_vt_(&unused, &v, &t, &unused, &co2), 0.0);
    EXPECT_EQ(tpf_lambda_vt_(&unused, &v, &t, &unused, &co2), 0.0);
    EXPECT_EQ(tpf_mu_vt_(&unused, &v, &t, &unused, &co2), 0.0);
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_NE(capture.messages()[0].text.find("CO2"), std::string::npos);
    EXPECT_NE(capture.messages()[0].text.find("viscosity"), std::string::npos);
    EXPECT_NE(capture.messages()[1].text.find("thermal conductivity"), std::string::npos);

    // A -97 conductivity row (nitrogen's) with an ECS viscosity (R22's row, reference R134A)
    // would read the reference fluid's dilute gas: refused, the viscosity stays.
    capture.clear();
    {
        TransportFluid mixed(8, 86.468);
        tpf_transport_install(mixed.f, 5, 0, 1, 5, 1, 2);
        EXPECT_NE(mixed.f->slot_visc, nullptr);
        EXPECT_EQ(mixed.f->slot_cond, nullptr);
        ASSERT_FALSE(capture.messages().empty());
        EXPECT_NE(capture.messages().back().text.find("row 5"), std::string::npos);
        EXPECT_NE(capture.messages().back().text.find("R22"), std::string::npos);
    }

    // Null table rows give no model.
    EXPECT_EQ(tpf_visc_model_get(25), nullptr);
    EXPECT_EQ(tpf_cond_model_get(30), nullptr);
    EXPECT_EQ(tpf_visc_model_get(30), nullptr);
}

TEST(TpfTransport, EveryFluidWithTransportRowsAnswersFiniteAndPositive)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    // Fluids whose viscosity and conductivity need no equation of state of their own, over
    // their temperature range at a gas and a liquid-like density (mol/L).
    struct Case {
        int index;
        double m, t_lo, t_hi, rho_liq;
    };
    const Case cases[] = {
        {0, 2.01588, 14.0, 400.0, 35.0},    {1, 2.01588, 14.0, 1000.0, 35.0},   {2, 28.01348, 64.0, 1000.0, 28.0},
        {3, 31.9988, 55.0, 1000.0, 35.0},   {7, 17.03052, 196.0, 680.0, 40.0},  {10, 152.931, 166.0, 600.0, 11.0},
        {11, 120.0214, 173.0, 500.0, 13.0}, {12, 102.032, 170.0, 455.0, 15.0},  {15, 66.051, 160.0, 500.0, 18.0},
        {27, 28.05376, 110.0, 500.0, 22.0}, {29, 44.09562, 86.0, 600.0, 15.0},  {30, 58.1222, 135.0, 600.0, 12.0},
        {33, 114.229, 216.0, 600.0, 6.0},   {34, 170.33484, 264.0, 700.0, 4.4}, {35, 46.06844, 160.0, 600.0, 17.0},
        {36, 4.002602, 3.0, 1000.0, 35.0},  {39, 28.96546, 60.0, 1000.0, 30.0}, {40, 2.01594, 14.0, 400.0, 35.0},
        {41, 58.1222, 114.0, 600.0, 12.0},  {42, 32.04216, 176.0, 600.0, 27.0},
    };
    for (const Case& c : cases) {
        TransportFluid fl(c.index, c.m);
        for (int i = 0; i <= 10; ++i) {
            const double t = c.t_lo + (c.t_hi - c.t_lo) * i / 10.0;
            for (const double rho : {0.0, 0.01, c.rho_liq}) {
                if (fl.f->slot_visc) {
                    const double mu = fl.Mu(rho, t);
                    EXPECT_TRUE(std::isfinite(mu) && mu > 0.0) << fl.f->name << " mu at " << t << " K, " << rho;
                }
                if (fl.f->slot_cond) {
                    const double l = fl.Lambda(rho, t);
                    EXPECT_TRUE(std::isfinite(l) && l > 0.0) << fl.f->name << " lambda at " << t << " K, " << rho;
                }
            }
        }
    }
}

namespace {

int LoadDefault(int index)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, tpf_default_eos(index), 1, &idx, &fraction, 1, 1, &entry), 0);
    return entry;
}

}  // namespace

TEST(TpfTransport, PublishedValuesThroughTheEntryPointsWithTheReferenceEquations)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        int index;
        double t, rho;      // K, mol/L (0: dilute)
        double mu, lambda;  // micro-Pa s, mW/(m K); 0: not published
    };
    // Dense conductivities carry the crossover enhancement, evaluated with the fluid's own
    // equation of state (1e-3); viscosities 1e-4.
    const Case table[] = {
        {2, 100.0, 0.0, 6.90349, 9.27749},   {2, 300.0, 0.0, 17.8771, 25.9361}, {2, 100.0, 25.0, 79.7418, 103.834},
        {2, 200.0, 10.0, 21.0810, 36.0099},  {2, 300.0, 5.0, 20.7430, 0.0},     {3, 100.0, 35.0, 172.136, 146.044},
        {39, 100.0, 28.0, 107.923, 119.221},
    };
    for (const Case& c : table) {
        int n = LoadDefault(c.index);
        double m = 0.0, unused = 0.0, t = c.t;
        tpf_molar_mass_(&m, &n);
        double v = c.rho > 0.0 ? 1.0 / (c.rho * m) : HUGE_VAL;
        EXPECT_NEAR(tpf_mu_vt_(&unused, &v, &t, &unused, &n) * 1e6, c.mu, 1e-4 * c.mu) << c.index << " " << c.t;
        if (c.lambda > 0.0) {
            EXPECT_NEAR(tpf_lambda_vt_(&unused, &v, &t, &unused, &n) * 1e3, c.lambda,
                        (c.rho > 0.0 ? 1e-3 : 1e-4) * c.lambda)
                << c.index << " " << c.t;
        }
    }
    // Helium liquid at 3.6 K and 0.180 MPa: the density by bisection on the helium equation's
    // pressure over the compressed-liquid branch (120 to 160 kg/m3).
    int he = LoadDefault(36);
    double t = 3.6, unused = 0.0, lo = 120.0, hi = 160.0;
    for (int i = 0; i < 60; ++i) {
        double mid = 0.5 * (lo + hi);
        (tpf_p_rt_(&mid, &t, &he) < 180000.0 ? lo : hi) = mid;
    }
    double v = 2.0 / (lo + hi);
    EXPECT_NEAR(tpf_mu_vt_(&unused, &v, &t, &unused, &he) * 1e6, 3.745, 0.01 * 3.745);
}

// NOVEC7000 with its own equation: the viscosity by corresponding states on propane (Huber 2018,
// NISTIR 8209, Table 7) and the conductivity with its crossover enhancement (Perkins, Huber and
// Assael 2022, Table 3), both in the compressed liquid.
TEST(TpfTransport, PublishedValuesOfNovec7000)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = LoadDefault(44);
    const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    ASSERT_EQ(f->slot_visc, tpf_mu_ecs);
    ASSERT_NE(f->slot_cond, nullptr);
    double m = 0.0, unused = 0.0;
    tpf_molar_mass_(&m, &n);
    double t = 393.9, v = 1.0 / (5.48 * m);
    EXPECT_NEAR(tpf_mu_vt_(&unused, &v, &t, &unused, &n) * 1e6, 150.0694, 1e-5 * 150.0694);
    t = 273.0;
    v = 1.0 / 1475.0;
    EXPECT_NEAR(tpf_lambda_vt_(&unused, &v, &t, &unused, &n) * 1e3, 70.951, 1e-4 * 70.951);
}

TEST(TpfTransport, ConductivityOfKindOneAddsTheEnhancementInFull)
{
    zyr::test::CurrentSystem sys;
    int n = LoadDefault(2);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    const double rho = 11.18 * f->molar_mass, t = 127.0;  // near the critical point
    double r = rho, tt = t, e = 0.0;
    int flag = 2;
    const double mu = tpf_mu(f, &r, &tt, &e, &flag);
    const double enh = f->slot_enh(f, rho, t, mu);
    const double base = f->slot_cond(f, rho, t, 0.0);
    EXPECT_GT(enh, base);  // the enhancement dominates here
    EXPECT_DOUBLE_EQ(f->slot_cond(f, rho, t, enh), base + enh);
    double v = 1.0 / rho, unused = 0.0;
    EXPECT_DOUBLE_EQ(tpf_lambda_vt_(&unused, &v, &tt, &unused, &n), base + enh);
}

TEST(TpfTransport, EveryLoadedFluidWithTransportRowsAnswersFiniteAndPositive)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    // Every database fluid with its default equation: dilute gas, a gas at 0.1 MPa and the
    // saturated liquid, over its temperature range (the liquid up to 0.95 Tc).
    int checked = 0;
    for (int index = 0; index < TPF_FLUID_COUNT; ++index) {
        const int code = tpf_default_eos(index);
        if (code == 0 || code == 5) continue;  // no EoS, or a cubic without transport data
        int n = 0, idx = index;
        double fraction = 1.0;
        EXPECT_EQ(tpf_load_fluid(index, code, 1, &idx, &fraction, 1, 1, &n), 0) << index;
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        if (f->n_comp > 0 || (!f->slot_visc && !f->slot_cond)) continue;
        ++checked;
        // The validity range of the transport rows where they state one.
        double t_lo = f->t_min, t_hi = std::min(f->t_max, 1000.0);
        for (const double* lim :
             {f->slot_visc == tpf_mu_model ? static_cast<tpf_visc_model*>(f->visc)->limits : nullptr,
              f->slot_cond == tpf_lambda_model ? static_cast<tpf_cond_model*>(f->cond)->limits : nullptr})
            if (lim) {
                t_lo = std::max(t_lo, lim[0]);
                t_hi = std::min(t_hi, lim[1]);
            }
        // Below about 0.6 Tc some correlations leave their range (R1234YF's dilute-gas fit, the
        // close-packed density of a code-111 residual); those holds have tests of their own. The
        // rows carry the equation's limits, which reach lower than the correlations were fitted.
        t_lo = std::max(t_lo, 0.6 * f->t_crit);
        for (int i = 0; i <= 8; ++i) {
            double t = t_lo + (t_hi - t_lo) * i / 8.0, unused = 0.0;
            std::vector<double> densities = {0.0};
            const double gas = 1e5 / (f->r_specific * t);
            double rv = 0.0, rl = 0.0, ps = 0.0;
            if (t < 0.95 * f->t_crit && f->slot_sat_t) f->slot_sat_t(f, t, 1.0, &rv, &rl, &ps);
            if (t >= f->t_crit || (rv > 0.0 && gas < rv)) densities.push_back(gas);
            if (rl > 0.0) densities.push_back(rl);
            for (const double rho : densities) {
                double v = rho > 0.0 ? 1.0 / rho : HUGE_VAL;
                if (f->slot_visc) {
                    const double mu = tpf_mu_vt_(&unused, &v, &t, &unused, &n);
                    EXPECT_TRUE(std::isfinite(mu) && mu > 0.0) << f->name << " mu at " << t << " K, " << rho;
                }
                if (f->slot_cond) {
                    const double l = tpf_lambda_vt_(&unused, &v, &t, &unused, &n);
                    EXPECT_TRUE(std::isfinite(l) && l > 0.0) << f->name << " lambda at " << t << " K, " << rho;
                }
            }
        }
    }
    EXPECT_GE(checked, 30);
}

namespace {

// Liquid density (kg/m3) at (T, p) by bisection on the fluid's pressure between two densities
// that bracket it on the liquid branch.
double LiquidDensity(int n, double t, double p, double lo, double hi)
{
    for (int i = 0; i < 80; ++i) {
        double mid = 0.5 * (lo + hi);
        (tpf_p_rt_(&mid, &t, &n) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double SaturatedLiquid(int n, double t)
{
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    double rv = 0.0, rl = 0.0, ps = 0.0;
    f->slot_sat_t(f, t, 1.0, &rv, &rl, &ps);
    return rl;
}

double MuAt(int n, double rho, double t)
{
    double v = 1.0 / rho, unused = 0.0;
    return tpf_mu_vt_(&unused, &v, &t, &unused, &n);
}

}  // namespace

// Cold liquids whose (conformal) density reaches the close-packed density of a code-111
// viscosity residual, where the term S2 / (X - delta) diverges and changes sign: the viscosity
// stays positive and finite, and is held where the reduced density comes within 3 % of X.
TEST(TpfTransport, ViscosityOfColdLiquidsPastTheClosePackedDensityStaysPositive)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        int index;     // R152A 15, R236EA 16, R236FA 17, R245FA 18
        double t, p;   // K, Pa; p = 0: saturated liquid
    };
    const Case table[] = {{15, 200.0, 0.0}, {15, 210.0, 0.0}, {15, 215.0, 0.0}, {15, 220.0, 0.0},
                          {15, 210.6, 3.56e6}, {16, 170.0, 0.0}, {16, 175.0, 0.0}, {16, 180.0, 0.0},
                          {18, 181.0, 0.0}, {17, 190.6, 44e6}};
    for (const Case& c : table) {
        int n = LoadDefault(c.index);
        const double rl = SaturatedLiquid(n, c.t);
        ASSERT_GT(rl, 0.0) << c.index << " " << c.t;
        double rho = c.p > 0.0 ? LiquidDensity(n, c.t, c.p, rl, 1.3 * rl) : rl, t = c.t;
        if (c.p > 0.0) {
            EXPECT_NEAR(tpf_p_rt_(&rho, &t, &n), c.p, 1e-6 * c.p) << c.index;
        }
        const double mu = MuAt(n, rho, c.t);
        EXPECT_TRUE(std::isfinite(mu) && mu > 0.0) << c.index << " " << c.t << " K: " << mu;
        // Liquid refrigerants near their triple points: between 0.1 and 20 mPa s.
        EXPECT_GT(mu, 1e-4) << c.index << " " << c.t;
        EXPECT_LT(mu, 2e-2) << c.index << " " << c.t;
    }
}

// The residual of two rows near their pole against the correlations written out by hand:
// R152A (row 5, constant X = 2.91733) and R134A (row 1, X = 3.163695636 / (1 - 0.0890173375 Tr +
// 0.100035295 Tr^2), Tr = T / 374.21 K). Below 0.97 X the residual is the plain correlation;
// beyond it, its tangent there (value and analytic slope of the hand-written R152A residual; for
// R134A the slope of the library's own residual just below 0.97 X, second-order differences): it keeps rising with the
// density, where it was held at one value whatever the density (every compressed liquid there
// had one viscosity), and is finite and positive past the pole.
TEST(TpfTransport, CodeOneElevenResidualGoesOnAlongItsTangentNearItsPole)
{
    zyr::test::CurrentSystem sys;
    const tpf_visc_model* r152a = tpf_visc_model_get(5);
    ASSERT_NE(r152a, nullptr);
    ASSERT_EQ(r152a->virial_fn, nullptr);  // no virial term: the excess is the residual alone
    const double x152 = 2.91733, rho_red152 = 5.571536714610144;
    auto residual152 = [&](double d) {  // micro-Pa s
        return -3.772282824 * d + 26.47627488 * d * d - 15.78969 * d * d * d + 5.52346488 * d * d * d * d -
               20.87674344 / x152 + 20.87674344 / (x152 - d);
    };
    auto slope152 = [&](double d) {
        return -3.772282824 + 2.0 * 26.47627488 * d - 3.0 * 15.78969 * d * d + 4.0 * 5.52346488 * d * d * d +
               20.87674344 / ((x152 - d) * (x152 - d));
    };
    const double cap = 0.97 * x152;
    auto tangent152 = [&](double d) { return residual152(cap) + slope152(cap) * (d - cap); };
    EXPECT_GT(residual152(cap), 100.0);
    struct Case {
        double t, delta, expected;
    };
    const Case cases152[] = {
        {300.0, 2.0, residual152(2.0)},  // valid liquid: unchanged
        {240.0, 0.96 * x152, residual152(0.96 * x152)},
        {220.0, 0.975 * x152, tangent152(0.975 * x152)},  // just below the pole
        {210.0, 1.01 * x152, tangent152(1.01 * x152)},    // past the pole: finite, not negative
        {160.0, 1.10 * x152, tangent152(1.10 * x152)},
    };
    for (const Case& c : cases152)
        EXPECT_NEAR(tpf_visc_excess(r152a, c.t, c.delta * rho_red152) * 1e6, c.expected, 1e-6 * std::abs(c.expected))
            << c.t << " " << c.delta;

    // R134A: the tangent follows X(T); beyond 0.97 X the residual rises linearly with density.
    const tpf_visc_model* r134a = tpf_visc_model_get(1);
    ASSERT_NE(r134a, nullptr);
    for (const double t : {170.0, 200.0, 240.0}) {
        const double tr = t / 374.21;
        const double x = 3.163695636 / (1.0 - 0.0890173375 * tr + 0.100035295 * tr * tr);
        const double rho_edge = 0.97 * x * 5.017053;
        const double eta0 = tpf_visc_dilute(r134a, t), b = r134a->virial_fn(r134a, t);
        auto residual = [&](double rho) { return tpf_visc_excess(r134a, t, rho) - rho * eta0 * b; };
        const double at_edge = residual(rho_edge), e = 1e-4 * rho_edge;
        EXPECT_TRUE(std::isfinite(at_edge) && at_edge > 0.0) << t;
        const double slope = (3.0 * at_edge - 4.0 * residual(rho_edge - e) + residual(rho_edge - 2.0 * e)) / (2.0 * e);
        EXPECT_GT(slope, 0.0) << t;
        double previous = at_edge;
        for (const double k : {0.98, 0.99, 1.0, 1.005, 1.1}) {
            const double rho = k * x * 5.017053, got = residual(rho);
            EXPECT_NEAR(got, at_edge + slope * (rho - rho_edge), 1e-4 * got) << t << " " << k;
            EXPECT_GT(got, previous) << t << " " << k;
            previous = got;
        }
        // Below 0.97 X the excess is the correlation, lower.
        EXPECT_LT(tpf_visc_excess(r134a, t, 0.96 * x * 5.017053), tpf_visc_excess(r134a, t, rho_edge)) << t;
    }
}

// R1234YF's dilute-gas conductivity fit, -0.0102778 + 0.0291098 Tr + 0.000860643 Tr^2 W/(m K)
// with Tr = T / 367.85 K, is negative below its positive root; it is held at that root plus 5 %.
TEST(TpfTransport, DiluteConductivityFitIsHeldAboveItsZero)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = LoadDefault(20);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    ASSERT_EQ(f->slot_cond, tpf_lambda_model);
    const double a0 = -0.0102778, a1 = 0.0291098, a2 = 0.000860643;
    auto fit = [&](double t) {
        const double tr = t / 367.85;
        return a0 + a1 * tr + a2 * tr * tr;
    };
    const double root = 367.85 * (-a1 + std::sqrt(a1 * a1 - 4.0 * a2 * a0)) / (2.0 * a2);
    EXPECT_NEAR(root, 128.55, 0.01);
    const double hold = 1.05 * root;
    struct Case {
        double t, expected;
    };
    const Case table[] = {{121.6, fit(hold)}, {126.9, fit(hold)}, {root, fit(hold)},
                          {hold + 1.0, fit(hold + 1.0)}, {250.0, fit(250.0)}, {350.0, fit(350.0)}};
    for (const Case& c : table) {
        const double l = tpf_lambda_dilute(f, c.t);
        EXPECT_GT(l, 0.0) << c.t;
        EXPECT_NEAR(l, c.expected, 1e-6 * c.expected) << c.t;
    }
    // Through the entry point, the dilute gas at the row's lower limit.
    double t = 121.6, v = HUGE_VAL, unused = 0.0;
    const double l = tpf_lambda_vt_(&unused, &v, &t, &unused, &n);
    EXPECT_TRUE(std::isfinite(l) && l > 0.0) << l;
}
