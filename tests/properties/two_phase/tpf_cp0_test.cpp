// The ideal-gas part against a published closed form and against quadrature of cv0.
#include "properties/two_phase/tpf_cp0.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

namespace {

tpf_fluid FluidWith(tpf_cp0* c, double molar_mass)
{
    tpf_fluid f{};
    f.cp0 = c;
    f.molar_mass = molar_mass;
    f.molar_mass_kg = molar_mass / 1000.0;
    f.r_specific = 8.314472 / f.molar_mass_kg;
    f.rho_crit = 10.0;
    return f;
}

// Composite 10-point Gauss-Legendre quadrature.
template <class F>
double Integrate(F f, double a, double b, int panels = 200)
{
    static const double x[5] = {0.1488743389816312, 0.4333953941292472, 0.6794095682990244, 0.8650633666889845,
                                0.9739065285171717};
    static const double w[5] = {0.2955242247147529, 0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                                0.0666713443086881};
    const double h = (b - a) / panels;
    double sum = 0.0;
    for (int p = 0; p < panels; ++p) {
        const double m = a + (p + 0.5) * h, r = 0.5 * h;
        for (int i = 0; i < 5; ++i) sum += w[i] * r * (f(m - r * x[i]) + f(m + r * x[i]));
    }
    return sum;
}

}  // namespace

TEST(IdealGasPart, R134aHeatCapacityOfThePublishedEquation)
{
    zyr::test::CurrentSystem sys;
    // cp0/R = 1 - 1.629789 + 7.292937 tau^-0.5 + 5.154411 tau^-0.75, tau = 374.18 K / T,
    // R = 8.314471 J/(mol K) (Tillner-Roth & Baehr 1994).
    tpf_fluid f = FluidWith(tpf_cp0_get(4), 102.032);
    const double tau = 374.18 / 300.0;
    const double r = 8.314471 / 0.102032;  // the gas constant of the equation
    const double cp = r * (1 - 1.629789 + 7.292937 * std::pow(tau, -0.5) + 5.154411 * std::pow(tau, -0.75));
    // (the last coefficient is quoted to 7 digits; the row holds 5.154410625)
    EXPECT_NEAR(tpf_cv0(&f, 300.0) + f.r_specific, cp, 5e-8 * cp);
    EXPECT_NEAR(tpf_cv0(&f, 300.0) + f.r_specific, 836.6967, 1e-4);
    EXPECT_EQ(tpf_cp0_get(4), f.cp0);  // shared through the cache
}

TEST(IdealGasPart, EnergyAndEntropyAreIntegralsOfCv0ForEveryRow)
{
    zyr::test::CurrentSystem sys;
    int checked = 0;
    for (int row = 0; row < TPF_CP0_ROWS; ++row) {
        tpf_cp0* c = tpf_cp0_get(row);
        ASSERT_NE(c, nullptr);
        if (c->kind == 0) continue;
        tpf_fluid f = FluidWith(c, 30.0);
        const double t_red = c->kind == 2 ? c->t_red : 300.0;
        const double t1 = 0.6 * t_red, t2 = 1.8 * t_red, rho = 3.0;
        const double du = Integrate([&](double t) { return tpf_cv0(&f, t); }, t1, t2);
        const double ds = Integrate([&](double t) { return tpf_cv0(&f, t) / t; }, t1, t2);
        EXPECT_NEAR(tpf_u0(&f, t2) - tpf_u0(&f, t1), du, 1e-10 * std::fabs(du)) << "cp0 row " << row;
        EXPECT_NEAR(tpf_s0(&f, rho, t2) - tpf_s0(&f, rho, t1), ds, 1e-10 * std::fabs(ds)) << "cp0 row " << row;
        ++checked;
    }
    EXPECT_GT(checked, 55);
}

TEST(IdealGasPart, PlaceholderRowAndMixtureWeighting)
{
    zyr::test::CurrentSystem sys;
    tpf_cp0* placeholder = tpf_cp0_get(41);
    ASSERT_EQ(zyr::properties::tables::kCp0Table[41][0], -1.0);
    EXPECT_EQ(placeholder->kind, 0);
    tpf_fluid f = FluidWith(placeholder, 20.0);
    EXPECT_EQ(tpf_cv0(&f, 300.0), 0.0);
    EXPECT_EQ(tpf_s0(&f, 1.0, 300.0), 0.0);
    EXPECT_DOUBLE_EQ(tpf_u0(&f, 300.0), -f.r_specific * 300.0);

    tpf_fluid a = FluidWith(tpf_cp0_get(4), 102.032), b = FluidWith(tpf_cp0_get(0), 2.01588);
    double x[2] = {0.25, 0.75};
    tpf_fluid m{};
    m.n_comp = 2;
    m.comp[0] = &a;
    m.comp[1] = &b;
    m.x = x;
    m.molar_mass_kg = 0.25 * a.molar_mass_kg + 0.75 * b.molar_mass_kg;
    m.r_specific = 8.314472 / m.molar_mass_kg;
    // Molar cv0 of the mixture = the mole-fraction-weighted molar cv0 of the constituents.
    const double molar = 0.25 * tpf_cv0(&a, 280.0) * a.molar_mass_kg + 0.75 * tpf_cv0(&b, 280.0) * b.molar_mass_kg;
    EXPECT_NEAR(tpf_cv0_mix(&m, 280.0) * m.molar_mass_kg, molar, 1e-12 * molar);
    const double s = 0.25 * tpf_s0(&a, 4.0, 280.0) * a.molar_mass_kg + 0.75 * tpf_s0(&b, 4.0, 280.0) * b.molar_mass_kg;
    EXPECT_NEAR(tpf_s0_mix(&m, 280.0, 4.0) * m.molar_mass_kg, s, 1e-12 * std::fabs(s));
}

// A kind-2 row reduces the density by the reducing density of the fluid's Helmholtz object, not
// by the fluid's critical density: water's GERG-2008 ideal part (cp0 row 7) on a Helmholtz object
// with the published GERG-2008 reducing density of water, 17.873716090 mol/dm3, for a fluid whose
// critical density is IAPWS-95's (322 kg/m3, 17.8737280 mol/dm3). s0 at 500 K and 5 kg/m3 by hand
// from the published ideal part (Kunz and Wagner 2012, water): with tau = 647.096 / T and
// delta = rho / (18.01528 x 17.873716090), alpha0 = k [ln delta + 8.20352069 - 11.996306443 tau
// + 3.00392 ln tau + 0.01059 ln sinh(0.415386589 tau) - 0.98763 ln cosh(1.763895929 tau)
// + 3.06904 ln sinh(3.874803739 tau)], k = 1.00000457, and s0 = R_s (tau dalpha0/dtau -
// alpha0) = -0.290636467 R_s. Reduced by the critical density instead, s0 would be higher by
// k R_s ln(rho_red / rho_crit), 3.1e-4 J/(kg K).
TEST(IdealGasPart, KindTwoRowReducesByTheHelmholtzReducingDensity)
{
    zyr::test::CurrentSystem sys;
    const double molar = 18.01528, rho_red = 17.873716090;
    tpf_fluid f = FluidWith(tpf_cp0_get(7), molar);
    ASSERT_EQ(f.cp0->kind, 2);
    f.rho_crit = 322.0 / 18.015268;
    tpf_helm_fluid h{};
    h.inv_rho_red = 1.0 / (molar * rho_red);
    f.helm_model = &h;
    const double t = 500.0, rho = 5.0, k = 1.00000457;
    const double tau = 647.096 / t, delta = rho / (molar * 17.873716090);
    const double alpha0 = k * (std::log(delta) + 8.20352069 - 11.996306443 * tau + 3.00392 * std::log(tau) +
                               0.01059 * std::log(std::sinh(0.415386589 * tau)) -
                               0.98763 * std::log(std::cosh(1.763895929 * tau)) +
                               3.06904 * std::log(std::sinh(3.874803739 * tau)));
    const double tau_alpha0_tau =
        k * (-11.996306443 * tau + 3.00392 + 0.01059 * 0.415386589 * tau / std::tanh(0.415386589 * tau) -
             0.98763 * 1.763895929 * tau * std::tanh(1.763895929 * tau) +
             3.06904 * 3.874803739 * tau / std::tanh(3.874803739 * tau));
    EXPECT_NEAR(tau_alpha0_tau - alpha0, -0.290636467, 1e-9);
    const double s0 = f.r_specific * (tau_alpha0_tau - alpha0);
    EXPECT_NEAR(tpf_s0(&f, rho, t), s0, 1e-9 * std::fabs(s0));
    // The difference the reducing density makes is far above that tolerance.
    const double by_critical = k * f.r_specific * std::log(rho_red / f.rho_crit);
    EXPECT_GT(std::fabs(by_critical), 1000.0 * 1e-9 * std::fabs(s0));
}

// The MBWR ideal-gas heat capacities hold the 1/T term of their published correlations (a power
// term of exponent -1). cp0/R at 300 K of the MBWR codes against the values of the published
// correlations (Younglove 1982, Younglove and Ely 1987, McCarty and Jacobsen 1981); without the
// 1/T term methane gives 8.72. Each also lies within 1 % of the same fluid's reference
// equation (code 3) at 300 K and 500 K.
TEST(IdealGasPart, MbwrRowsKeepTheirInverseTemperatureTerm)
{
    zyr::test::CurrentSystem sys;
    const struct {
        int index;
        const char* name;
        double cp0_over_r;
    } cases[] = {
        {2, "N2", 3.5006}, {3, "O2", 3.5343}, {28, "CH4", 4.3031}, {47, "C2H6", 6.3378}, {29, "C3H8", 8.9171},
        {27, "C2H4", 5.1795},
    };
    auto load = [](int index, int code) {
        int idx = index, number = 0;
        double fraction = 1.0;
        EXPECT_EQ(tpf_load_fluid(index, code, 1, &idx, &fraction, 1, 1, &number), 0) << index << " code " << code;
        return tpf_get_fluid(InitGlobalTPF_SYSTEM(), number);
    };
    auto ratio = [](const tpf_fluid* f, double t) { return (tpf_cv0(f, t) + f->r_specific) / f->r_specific; };
    for (const auto& c : cases) {
        const tpf_fluid* mbwr = load(c.index, 1);
        const tpf_fluid* helm = load(c.index, 3);
        ASSERT_NE(mbwr, nullptr) << c.name;
        ASSERT_NE(helm, nullptr) << c.name;
        EXPECT_NEAR(ratio(mbwr, 300.0), c.cp0_over_r, 1e-4) << c.name;
        for (double t : {300.0, 500.0})
            EXPECT_NEAR(ratio(mbwr, t), ratio(helm, t), 0.01 * ratio(helm, t)) << c.name << " at " << t << " K";
    }
}
