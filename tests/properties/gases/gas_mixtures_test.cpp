/*
 * Tests gas-mixture registration through sag_register_gas_mixture_. The tests cover how weights
 * are normalised, how the species' validity domains and equations of state are intersected, which
 * mixture type the species kinds select, and how mixture properties compare with their species'
 * properties. Each test first defines its species (moist-air gases, SimpleGas table gases,
 * perfect, real or user gases) and then registers a mixture under a free number. It reads the
 * result back through Gas and GetMixtureData, looking records up after registration because they
 * can move. A return of 0 is a clean registration, 1 a registration with an error or warning
 * printed, and 2 a refusal that leaves the number undefined.
 */
#include "properties/gases/gas_mixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "properties/gases/gas_definitions.h"
#include "properties/gases/gas_laws.h"
#include "properties/gases/gas_properties.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquid_water.h"
#include "tests/properties/gases/gas_fixture.h"

namespace zyr::test {
namespace {

using GasMixtureTest = GasTest;
using zyr::properties::gases::kDryAirGas;
using zyr::properties::gases::kWaterVapourGas;

// An ideal table gas with a constant cp/r of 3.5 over [cp_lo, cp_hi], molar mass M, equation of
// state of the given kind over [eos_lo, eos_hi] and transport tables over [200, 2000] K.
pn_gas* SimpleGas(int n, double cp_lo, double cp_hi, int kind = 0, double eos_lo = 0, double eos_hi = 1e4,
                  double M = 0.02)
{
    pn_gas* g = sag_register_blank_gas_(n, "species", 1, PN_GAS_TABLE);
    // Entries 2 to 4 are the critical temperature, pressure and acentric factor that the
    // pseudo-critical test reads back (300 K, 5e6 Pa, 0.1). Entries 5 and 6 are the
    // equation-of-state domain, which is why a default mixture reports eos_tmin 0.
    const double eos[8] = {static_cast<double>(kind), M, 300, 5e6, 0.1, eos_lo, eos_hi, 0};
    // One set over [cp_lo, cp_hi] whose only nonzero coefficient, 3.5, gives the constant cp/r.
    // The domain tests vary only cp_lo and cp_hi.
    const double cp[] = {1, cp_lo, cp_hi, 0, 0, 3.5, 0, 0, 0, 0, 0, 0};
    // The same fit serves viscosity and conductivity, so the transport domain is always [200,
    // 2000] K and never limits a mixture of these gases.
    const double fit[] = {1, 200, 2000, 0.6, -30, -1400, 1.8};
    SetGasEosParameters(eos, g);
    SetCpTable(cp, 2, g);
    SetViscosityTable(fit, g);
    SetConductivityTable(fit, g);
    return g;
}

TEST_F(GasMixtureTest, FractionsAreNormalisedOrResetToTheFirstSpecies)
{
    DefineMoistAirGases();
    int species[2] = {kDryAirGas, kWaterVapourGas};
    double w[2] = {2.0, 2.0};
    // Weights 2 and 2 sum to 4 and are divided by it, giving 0.5 each. Kind 3 gives a fixed
    // composition.
    EXPECT_EQ(sag_register_gas_mixture_(w, species, 2, 3, 20, "PNMX01", 1), 0);
    const MIXTURE_DATA* m = GetMixtureData(20);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Gas(20)->gas_type, PN_GAS_MIXTURE_FIXED);
    EXPECT_STREQ(Gas(20)->name, "Mixture of 2 species");
    EXPECT_EQ(m->mass_fractions[0], 0.5);
    EXPECT_EQ(m->mass_fractions[1], 0.5);
    const double ra = *Gas(kDryAirGas)->r, rv = *Gas(kWaterVapourGas)->r;
    // The mixture gas constant is the mass-weighted sum of species r. Mole fractions follow as x_i
    // = w_i r_i / r, so x_0 = ra / (ra + rv), and the molar mass is 8.3145 / r.
    EXPECT_DOUBLE_EQ(*Gas(20)->r, 0.5 * (ra + rv));
    EXPECT_DOUBLE_EQ(m->mole_fractions[0], 0.5 * ra / (0.5 * (ra + rv)));
    EXPECT_DOUBLE_EQ(*Gas(20)->molar_mass, 8.3145 / (0.5 * (ra + rv)));
    EXPECT_EQ(m->liquid_phase, 0);
    EXPECT_EQ(m->condensing, -1);
    EXPECT_EQ(m->fluid, nullptr);  // fixed composition: no variable block

    double zero[2] = {0.0, 0.0};
    ClearMessages();
    // A zero sum is reported with status 1, not refused. The mixture is still built, with all
    // weight on the first species (index 201 here), and kind 4 makes it variable.
    EXPECT_EQ(sag_register_gas_mixture_(zero, species, 2, 4, 21, "PNMX01", 2), 1);
    EXPECT_NE(Err().find("\nSum of mass fractions of all 2 species is negative or null (0.000000 <= 0) which is not "
                         "allowed.\n"),
              std::string::npos);
    EXPECT_NE(Err().find("\nMass fraction of the first species (index 201) has been arbitrarily set to 1."),
              std::string::npos);
    const MIXTURE_DATA* v = GetMixtureData(21);
    EXPECT_EQ(v->mass_fractions[0], 1.0);
    EXPECT_EQ(v->mass_fractions[1], 0.0);
    // With weight 1 on dry air, the mixture r equals dry air's exactly, not merely to rounding.
    EXPECT_EQ(*Gas(21)->r, ra);
    // Variable composition: the block is prepared from the species.
    EXPECT_EQ(Gas(21)->gas_type, PN_GAS_MIXTURE_VARIABLE);
    ASSERT_NE(v->fluid, nullptr);
    EXPECT_EQ(v->fluid[1], -2);
    EXPECT_EQ(v->r[1], rv);
    EXPECT_EQ(v->M[0], *Gas(kDryAirGas)->molar_mass);
    EXPECT_EQ(v->var_a, -1);
    EXPECT_EQ(v->work[7][1], 0.0);
}

TEST_F(GasMixtureTest, IdealMixturePropertiesAreMassWeightedSpeciesProperties)
{
    DefineMoistAirGases();
    int species[2] = {kDryAirGas, kWaterVapourGas};
    double w[2] = {0.98, 0.02};
    ASSERT_EQ(sag_register_gas_mixture_(w, species, 2, 3, 30, "PNMX01", 1), 0);
    // The printed Cp, h and s domain and the mu domain are the intersections of the two species'
    // domains.
    EXPECT_NE(Out().find("\nValidity domain for Cp, h and s for mixture with index 30: [Tmin = 200.000 K ; Tmax = "
                         "6000.000 K]"),
              std::string::npos);
    EXPECT_NE(Out().find("\nValidity domain for mu for mixture with index 30: [Tmin = 373.200 K ; Tmax = 15000.000 K]"),
              std::string::npos);
    EXPECT_EQ(Out().find("equation of state for mixture"), std::string::npos);  // kind 0: no line
    EXPECT_EQ(Gas(30)->eos_tmin, 273.16);
    EXPECT_EQ(Gas(30)->eos_tmax, 1790.0);
    int mix = 30, a = kDryAirGas, v = kWaterVapourGas;
    // 999 and 1000 K lie on either side of the 1000 K breakpoint of the species' sets, and 250 and
    // 2500 K lie in the outer sets.
    for (double T : {250.0, 300.0, 999.0, 1000.0, 2500.0}) {
        double p = 101325.0;
        // Evaluates the same species property at the same p and T and weights it by the 0.98 /
        // 0.02 mass fractions.
        auto weighted = [&](double (*f)(double*, double*, int*)) {
            return 0.98 * f(&p, &T, &a) + 0.02 * f(&p, &T, &v);
        };
        EXPECT_LT(Rel(pncp_(&p, &T, &mix), weighted(pncp_)), 1e-12) << T;
        EXPECT_LT(Rel(pnh_(&p, &T, &mix), weighted(pnh_)), 1e-11) << T;
        EXPECT_LT(Rel(pns_(&p, &T, &mix), weighted(pns_)), 1e-11) << T;
        // Density is the ideal-gas law with the mixture's own r, so it agrees to rounding.
        EXPECT_LT(Rel(pnrho_(&p, &T, &mix), p / (*Gas(30)->r * T)), 1e-15) << T;
        // Wilke's rule, written out for two species.
        const double mu[2] = {pnmu_(&p, &T, &a), pnmu_(&p, &T, &v)};
        const double M[2] = {*Gas(a)->molar_mass, *Gas(v)->molar_mass};
        const double* x = GetMixtureData(30)->mole_fractions;
        // Wilke's interaction factor phi_ij, built from the viscosity ratio and the molar-mass
        // ratio of the two species.
        auto phi = [&](int i, int j) {
            const double t = 1.0 + std::sqrt(mu[i] / mu[j]) * std::pow(M[j] / M[i], 0.25);
            return t * t / std::sqrt(8.0 * (1.0 + M[i] / M[j]));
        };
        const double wilke = x[0] * mu[0] / (x[0] + x[1] * phi(0, 1)) + x[1] * mu[1] / (x[1] + x[0] * phi(1, 0));
        EXPECT_LT(Rel(pnmu_(&p, &T, &mix), wilke), 1e-13) << T;
        // Conductivity is only checked for a positive value here.
        EXPECT_GT(pnlam_(&p, &T, &mix), 0.0);
    }
}

// A species of no weight that has no specific-heat table (a gas with the properties of a
// two-phase fluid) takes no part in the mixture's specific heat: the mixture is dry air's.
TEST_F(GasMixtureTest, SpeciesOfNoWeightWithoutATableIsSkipped)
{
    DefineMoistAirGases();
    int fluid = -3;
    ASSERT_EQ(DefineTpfGas("R134A", 9, "PNGD005", 1, 12, 5, &fluid), 0) << Err();
    // Fewer than two cp entries means the two-phase species brings no specific-heat table.
    ASSERT_LT(Gas(9)->cp_count, 2);
    int species[2] = {kDryAirGas, 9};
    double w[2] = {1.0, 0.0};
    const int status = sag_register_gas_mixture_(w, species, 2, 3, 31, "PNMX01", 1);
    // Status 1 is accepted because registration may warn about this species.
    EXPECT_LE(status, 1) << Err();
    int mix = 31, a = kDryAirGas;
    for (double T : {250.0, 300.0, 1000.0}) {
        double p = 101325.0;
        // The mixture cp must equal dry air's, so the tableless species with weight 0 contributes
        // nothing.
        EXPECT_LT(Rel(pncp_(&p, &T, &mix), pncp_(&p, &T, &a)), 1e-12) << T;
        EXPECT_LT(Rel(pnh_(&p, &T, &mix), pnh_(&p, &T, &a)), 1e-11) << T;
    }
}

// A species count whose n x n pair tables an int cannot index is refused before anything is
// allocated (n * n overflowed).
TEST_F(GasMixtureTest, SpeciesCountBeyondThePairTablesIsRefused)
{
    DefineMoistAirGases();
    // 46341 * 46341 = 2147488281 exceeds the int maximum 2147483647, while 46340 * 46340 =
    // 2147395600 fits, hence the limit of 46340 in the message.
    const int n = 46341;
    std::vector<int> species(static_cast<size_t>(n), kDryAirGas);
    std::vector<double> w(static_cast<size_t>(n), 1.0);
    ClearMessages();
    EXPECT_EQ(sag_register_gas_mixture_(w.data(), species.data(), n, 3, 32, "PNMX01", 1), 2);
    EXPECT_NE(Err().find("\nThe mixture with index 32 has 46341 species; at most 46340 are allowed.\n"),
              std::string::npos)
        << Err();
}

TEST_F(GasMixtureTest, DomainsIntersectOrFail)
{
    // [200, 1000] and [300, 1200] intersect to [300, 1000]: the higher minimum and the lower
    // maximum.
    SimpleGas(1, 200, 1000);
    SimpleGas(2, 300, 1200);
    int sp[2] = {1, 2};
    double w[2] = {0.5, 0.5};
    EXPECT_EQ(sag_register_gas_mixture_(w, sp, 2, 3, 10, "PNMX01", 1), 0);
    EXPECT_NE(Out().find("\nValidity domain for Cp, h and s for mixture with index 10: [Tmin = 300.000 K ; Tmax = "
                         "1000.000 K]"),
              std::string::npos);

    // [200, 300] and [400, 500] do not overlap, because the higher minimum, 400, exceeds the lower
    // maximum, 300. Both values and their species appear in the error.
    SimpleGas(3, 200, 300);
    SimpleGas(4, 400, 500);
    int disjoint[2] = {3, 4};
    ClearMessages();
    EXPECT_EQ(sag_register_gas_mixture_(w, disjoint, 2, 3, 11, "PNMX01", 1), 2);
    EXPECT_NE(Err().find("\nThere is no intersection of validity domain for Cp, h and s: higher minimal temperature = "
                         "400.000 (in species #4), lower maximal temperature = 300.000 (in species #3).\n"),
              std::string::npos);
    int eleven = 11;
    EXPECT_EQ(IsGasDefined(&eleven), 0);  // the failed mixture is not left half-built

    // Different equations of state; a species of mass fraction 1e-16 is left out of the test.
    SimpleGas(5, 200, 1000, 4, 100, 900);
    int kinds[2] = {1, 5};
    ClearMessages();
    EXPECT_EQ(sag_register_gas_mixture_(w, kinds, 2, 3, 12, "PNMX01", 1), 2);
    EXPECT_NE(Err().find("\nAll species in the mixture should have the same equation of state, which is not the case "
                         "for species #2 with index 5.\n"),
              std::string::npos);
    double tiny[2] = {1.0, 1e-16};
    // The 1e-16 species is skipped in the equation-of-state check, so the mixture takes species
    // 1's kind and its default domain lower bound of 0.
    EXPECT_EQ(sag_register_gas_mixture_(tiny, kinds, 2, 3, 13, "PNMX01", 1), 0);
    EXPECT_EQ(Gas(13)->eos_tmin, 0.0);  // only the first species' domain
}

TEST_F(GasMixtureTest, BreakpointsMergeWithinTheDomain)
{
    double a[3] = {200, 1000, 6000}, b[3] = {300, 1000, 5000};
    double* arrays[3] = {a, b, a};
    int counts[3] = {3, 3, 0};
    int count = 0;
    double* list = nullptr;
    // Breakpoints outside [300, 5000] (200 and 6000) are dropped, the shared 1000 appears once,
    // and the bounds themselves are added. The third array counts 0 entries and adds nothing.
    MergeBreakpoints(counts, arrays, 3, 300, 5000, &count, &list);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0], 300.0);
    EXPECT_EQ(list[1], 1000.0);
    EXPECT_EQ(list[2], 5000.0);
    // The merged list is heap memory that the caller releases with free.
    std::free(list);
    // Unsorted input comes out sorted, and 700, above the upper bound 650, is dropped, giving 200,
    // 250, 450, 600, 650.
    double c[4] = {450, 250, 700, 600};
    double* one[1] = {c};
    int n4[1] = {4};
    MergeBreakpoints(n4, one, 1, 200, 650, &count, &list);
    const double expected[] = {200, 250, 450, 600, 650};
    ASSERT_EQ(count, 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(list[k], expected[k]);
    std::free(list);
}

TEST_F(GasMixtureTest, PseudoCriticalConstantsReturnTheSpeciesCriticalPoint)
{
    // Kinds 1 to 4 each get their own pair of identical species and their own mixture number, 100
    // + kind.
    for (int kind = 1; kind <= 4; ++kind) {
        const int n1 = 10 * kind, n2 = 10 * kind + 1;
        SimpleGas(n1, 200, 1000, kind, 100, 900, 0.04401);
        SimpleGas(n2, 200, 1000, kind, 100, 900, 0.04401);
        const pn_gas* g = Gas(n1);  // records move when the table grows: look it up afterwards
        const double a = g->eos_coef[0], b = g->eos_coef[1], r = *g->r;
        // The pseudo-critical functions invert the species' a and b coefficients back to the
        // critical point written by SimpleGas (300 K, 5e6 Pa).
        EXPECT_LT(Rel(PseudoCriticalTemperature(a, b, r, kind), 300.0), 1e-12) << kind;
        EXPECT_LT(Rel(PseudoCriticalPressure(a, b, r, kind), 5e6), 1e-12) << kind;
        int sp[2] = {n1, n2};
        double w[2] = {0.3, 0.7};
        // Because both species are identical, any weights must reproduce the species' a, b,
        // critical temperature and acentric factor.
        ASSERT_EQ(sag_register_gas_mixture_(w, sp, 2, 3, 100 + kind, "PNMX01", 1), 0);
        pn_gas* m = Gas(100 + kind);
        EXPECT_EQ(m->cubic_kind, kind);
        EXPECT_LT(Rel(m->eos_coef[3], 300.0), 1e-12) << kind;
        EXPECT_LT(Rel(m->eos_coef[0], a), 1e-12) << kind;
        EXPECT_LT(Rel(m->eos_coef[1], b), 1e-12) << kind;
        EXPECT_LT(Rel(m->acentric, 0.1), 1e-15) << kind;
        EXPECT_NE(Out().find("\nValidity domain for equation of state for mixture with index " +
                             std::to_string(100 + kind) + ": [Tmin = 100.000 K ; Tmax = 900.000 K]"),
                  std::string::npos);
        // The real-gas mixture evaluates like its species.
        double p = 2e6, T = 350.0;
        int mix = 100 + kind, s1 = n1;
        EXPECT_LT(Rel(pnrho_(&p, &T, &mix), pnrho_(&p, &T, &s1)), 1e-12) << kind;
        EXPECT_LT(Rel(pnh_(&p, &T, &mix), pnh_(&p, &T, &s1)), 1e-11) << kind;
    }
    // A kind outside 1 to 4 (0 or 7) yields 0 rather than a critical value.
    EXPECT_EQ(PseudoCriticalTemperature(1, 1, 1, 0), 0.0);
    EXPECT_EQ(PseudoCriticalPressure(1, 1, 1, 7), 0.0);
    const double w = 0.2;
    // Kind 101 gives no m term, while kinds 103 and 104 give quadratics in the acentric factor w.
    EXPECT_EQ(MixtureMTerm(w, 101), 0.0);
    EXPECT_DOUBLE_EQ(MixtureMTerm(w, 103), 0.48 + 1.574 * w - 0.176 * w * w);
    EXPECT_DOUBLE_EQ(MixtureMTerm(w, 104), 0.37464 + 1.54226 * w - 0.26992 * w * w);
}

TEST_F(GasMixtureTest, SpeciesKindsDecideTheMixtureType)
{
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "air", 1);
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "same", 2);
    DefinePerfectGas(5193.0, 3116.0, 2.0e-5, 0.15, "helium-like", 3);
    // Law-gas species: type 14 with fitted law records.
    int sp[2] = {1, 3};
    double w[2] = {0.8, 0.2};
    // Perfect gases are the obsolete definition, so registration warns with status 1 and builds a
    // law-record mixture.
    EXPECT_EQ(sag_register_gas_mixture_(w, sp, 2, 3, 10, "PNMX01", 4), 1);
    EXPECT_NE(Err().find("\nThe mixture with index 10 is built with an obsolete gas definition (gas index 1)."),
              std::string::npos);
    EXPECT_EQ(Gas(10)->gas_type, PN_GAS_MIXTURE_LAW_FIXED);
    EXPECT_EQ(Gas(10)->mu_count, 3);
    int ten = 10;
    for (double T : {150.0, 300.0, 900.0}) {
        double p = 1e5;
        const double* x = GetMixtureData(10)->mole_fractions;
        int s[2] = {1, 3};
        double xs[2] = {x[0], x[1]};
        // The mixture's transport must match MixtureViscosity and MixtureConductivity fed with the
        // mixture's own mole fractions.
        EXPECT_LT(Rel(pnmu_(&p, &T, &ten), MixtureViscosity(p, T, xs, s, 2, 10)), 1e-10) << T;
        EXPECT_LT(Rel(pnlam_(&p, &T, &ten), MixtureConductivity(p, T, xs, s, 2, 10)), 1e-10) << T;
        // The perfect-gas cp is constant, so the mixture cp is 0.8 * 1004.5 + 0.2 * 5193.0 =
        // 1842.2 at every temperature.
        EXPECT_LT(Rel(pncp_(&p, &T, &ten), 0.8 * 1004.5 + 0.2 * 5193.0), 1e-12) << T;
    }
    // Equal molar masses and viscosities: the mixture viscosity is that viscosity for any fractions.
    int same[2] = {1, 2};
    ASSERT_EQ(sag_register_gas_mixture_(w, same, 2, 3, 12, "PNMX01", 5), 1);
    for (double f : {0.1, 0.5, 0.93}) {
        double x[2] = {f, 1.0 - f};
        // With equal molar masses and viscosities, each Wilke-type factor is (1 + 1)^2 / sqrt(16)
        // = 1. The weighted sum then collapses to 1.8e-5 for every split.
        EXPECT_LT(Rel(MixtureViscosity(1e5, 300.0, x, same, 2, 12), 1.8e-5), 1e-14) << f;
    }

    // A user-defined species makes a simple-mixing mixture and stops the scan.
    DefineUserSpecies(4);
    int mixed[2] = {4, 1};
    ClearMessages();
    // The user species comes first and stops the scan, so species 1 is never checked and no
    // obsolete warning follows.
    EXPECT_EQ(sag_register_gas_mixture_(w, mixed, 2, 3, 11, "PNMX01", 4), 0);
    EXPECT_NE(Out().find("\nIn the mixture index 11, the species #1 with index 4 is a user defined gas. Simple mixing "
                         "rules will apply, whatever the setting for other species.\n"),
              std::string::npos);
    EXPECT_EQ(Err().find("obsolete"), std::string::npos);
    EXPECT_EQ(Gas(11)->gas_type, PN_GAS_MIXTURE_SIMPLE_FIXED);
    EXPECT_EQ(Gas(11)->cubic_kind, -1);
    int eleven = 11, one = 1;
    double p = 1e5, T = 300.0;
    // Simple mixing weights specific volume by mass. With the user gas density of 1, rho = 1 /
    // (0.8 / 1 + 0.2 / rho_air).
    EXPECT_LT(Rel(pnrho_(&p, &T, &eleven), 1.0 / (0.8 / 1.0 + 0.2 / pnrho_(&p, &T, &one))), 1e-14);
    EXPECT_LT(Rel(pncp_(&p, &T, &eleven), 0.8 * 1.0 + 0.2 * 1004.5), 1e-14);
    // dv/dp is mass-weighted as well, and the user gas contributes -1.
    EXPECT_LT(Rel(pndvdp_(&p, &T, &eleven), 0.8 * -1.0 + 0.2 * pndvdp_(&p, &T, &one)), 1e-14);
}

TEST_F(GasMixtureTest, MixturesAsSpeciesAndRefusedConstructions)
{
    DefineMoistAirGases();
    int species[2] = {kDryAirGas, kWaterVapourGas};
    double w[2] = {0.9, 0.1};
    ASSERT_EQ(sag_register_gas_mixture_(w, species, 2, 3, 40, "PNMX01", 1), 0);
    // Kind 4 makes number 41 a variable mixture for the refusal test below.
    ASSERT_EQ(sag_register_gas_mixture_(w, species, 2, 4, 41, "PNMX01", 2), 0);
    // A fixed mixture as species: warned and used.
    int fixed[2] = {40, kDryAirGas};
    ClearMessages();
    // A fixed mixture used as a species only warns, so registration still returns 0.
    EXPECT_EQ(sag_register_gas_mixture_(w, fixed, 2, 3, 42, "PNMX02", 3), 0);
    EXPECT_NE(Err().find("\nIn the mixture index 42, the species #1 with index 40 is a PN mixture.\n\nFor absolute "
                         "viscosity and thermal conductivity, this could lead to inaccurate results.\n\nWarning in "
                         "PNMX02 instance 3.\n"),
              std::string::npos);
    // A variable mixture as species: refused before the mixture is named.
    int variable[2] = {kDryAirGas, 41};
    ClearMessages();
    // A variable mixture used as a species is refused with status 2.
    EXPECT_EQ(sag_register_gas_mixture_(w, variable, 2, 3, 43, "PNMX02", 3), 2);
    EXPECT_NE(Err().find("\nIn the mixture index 43, the species #2 with index 41 is a GM mixture.\n\nThis is not "
                         "allowed.\n"),
              std::string::npos);
    // Kinds other than 3 and 4, and no species, register nothing.
    for (int kind : {0, 2, 5}) {
        ClearMessages();
        EXPECT_EQ(sag_register_gas_mixture_(w, species, 2, kind, 44, "PNMX02", 3), 2) << kind;
        EXPECT_NE(Err().find("is neither 3"), std::string::npos);
    }
    EXPECT_EQ(sag_register_gas_mixture_(w, species, 0, 3, 45, "PNMX02", 3), 2);
    for (int n : {43, 44, 45}) EXPECT_EQ(IsGasDefined(&n), 0) << n;
    // An undefined species stops the run for a variable composition ...
    int missing[2] = {kDryAirGas, 150};
    ClearMessages();
    // With kind 4 the undefined species is fatal and the run stops.
    EXPECT_EQ(StopStatus([&] { sag_register_gas_mixture_(w, missing, 2, 4, 46, "PNMX02", 3); }), 1);
    EXPECT_NE(Err().find("Gas with index 150 is not defined.\nFatal error while registering gas mixture with index "
                         "46.\n"),
              std::string::npos);
    // ... and refuses a fixed one with status 2, leaving its number free; a variable mixture among
    // the species is still found first.
    for (int slot : {0, 1}) {
        int undefined[2] = {kDryAirGas, kDryAirGas};
        undefined[slot] = 150;
        ClearMessages();
        int result = -1;
        // With kind 3 the call returns instead of stopping. It reports status 2 and prints only
        // the undefined-gas line.
        EXPECT_EQ(StopStatus([&] { result = sag_register_gas_mixture_(w, undefined, 2, 3, 47, "PNMX02", 3); }), -1);
        EXPECT_EQ(result, 2);
        EXPECT_EQ(Err(), "Gas with index 150 is not defined.\n");
        int number = 47;
        EXPECT_EQ(IsGasDefined(&number), 0);
    }
    int undefinedThenVariable[2] = {150, 41};
    ClearMessages();
    // The variable mixture in the second slot is reported even though the first slot is undefined.
    // Err holds only that message, with no undefined-gas line.
    EXPECT_EQ(sag_register_gas_mixture_(w, undefinedThenVariable, 2, 3, 48, "PNMX02", 3), 2);
    EXPECT_EQ(Err(),
              "\nIn the mixture index 48, the species #2 with index 41 is a GM mixture.\n\nThis is not allowed.\n");
    // A kind outside those MixtureMTerm accepts stops the run.
    EXPECT_EQ(StopStatus([] { MixtureMTerm(0.1, 40); }), 1);
}

// A law-record mixture of the dry-air table gas ([200, 1000, 6000] K) and a real gas of the law
// definition with NASA-7 sets over [200, 1000, 3500] K: over the whole declared range its cp is
// the mass-weighted cp of the species, each from its own record.
TEST_F(GasMixtureTest, LawRecordMixtureFollowsEachSpeciesOwnSets)
{
    DefineMoistAirGases();
    // test data in the layout of the law definition: (.., .., Tlow, Thigh, Tmid, 7 upper, 7 lower)
    const double nasa7[19] = {0,           0,           200,          3500,          1000,
                              3.85746029,  4.41437026e-3, -2.21481404e-6, 5.23490188e-10, -4.72084164e-14,
                              -48759.166,  2.27163806,  2.35677352,   8.98459677e-3, -7.12356269e-6,
                              2.45919022e-9, -1.43699548e-13, -48371.9697, 9.90105222};
    // Molar mass, critical temperature and pressure, acentric factor and the species' temperature
    // range.
    const double critical[6] = {0.04401, 304.13, 7.3773e6, 0.225, 200.0, 3500.0};
    double law[18] = {};
    law[2] = 300.0;
    law[5] = 1.5e-5;
    law[6] = 0.0166;
    law[7] = 200.0;
    law[8] = 3500.0;
    law[15] = 1.0;
    int kind = 0, co2 = 60;
    DefineRealGas("co2", critical, nasa7, law, &kind, &co2);
    int species[2] = {kDryAirGas, co2};
    double w[2] = {0.5, 0.5};
    // Status 1 is accepted because warnings may accompany a species of this definition.
    ASSERT_LE(sag_register_gas_mixture_(w, species, 2, 3, 61, "PNMX01", 1), 1);
    ASSERT_EQ(Gas(61)->gas_type, PN_GAS_MIXTURE_LAW_FIXED);
    int mix = 61, air = kDryAirGas;
    // The temperatures cross 1000 K, the breakpoint shared by both species, and reach 3400 K, just
    // inside the real gas's 3500 K limit.
    for (double T : {300.0, 800.0, 1200.0, 1800.0, 2500.0, 3400.0}) {
        double p = 1e5, t = T;
        const double expected = 0.5 * pncp_(&p, &t, &air) + 0.5 * pncp_(&p, &t, &co2);
        EXPECT_LT(Rel(pncp_(&p, &t, &mix), expected), 1e-9) << T;
    }
    double lo = 0, hi = 0, mid = 0;
    // The reported cp range is [200, 6000], the dry-air record's span rather than the 3500 K limit
    // of the second species.
    GetCpRange(&lo, &hi, &mid, &mix);
    EXPECT_EQ(lo, 200.0);
    EXPECT_EQ(hi, 6000.0);
}

TEST(GasMixtureRuns, ARefusedMixtureLeavesTheLowestGasAlone)
{
    ScopedCapture capture;
    // gases 5 and 6, a fixed mixture refused (undefined species) below, between or above them,
    // then gas 9: the lowest defined gas is still 5; one run per case
    for (int mixture : {2, 7, 12}) {
        // Each pass uses its own system, so the three refusals do not share defined gases.
        CurrentSystem run;
        SimpleGas(5, 200, 2000);
        SimpleGas(6, 200, 2000);
        int species[2] = {5, 150};
        double w[2] = {0.5, 0.5};
        // The undefined species 150 refuses the fixed mixture whether its number lies below,
        // between or above gases 5 and 6.
        EXPECT_EQ(sag_register_gas_mixture_(w, species, 2, 3, mixture, "PNMX01", 1), 2) << mixture;
        SimpleGas(9, 200, 2000);
        int lowest = -1;
        // CheckGas writes the lowest defined gas number, which must not be the refused mixture's
        // number.
        CheckGas(&lowest);
        EXPECT_EQ(lowest, 5) << mixture;
        // freeing the lowest gas hands the next one up
        int five = 5;
        // Once gas 5 is freed, the lowest defined gas becomes 6.
        FreeGasNumber(&five);
        lowest = -1;
        CheckGas(&lowest);
        EXPECT_EQ(lowest, 6) << mixture;
    }
}

TEST_F(GasMixtureTest, CondensateIsBlendedIntoTheGasPhase)
{
    DefineMoistAirGases();
    thh_define_fluid_from_data(thh_liquid_water_data, "water", THH_LIQUID_WATER_INDEX, 0);
    int species[2] = {kDryAirGas, kWaterVapourGas};
    double w[2] = {0.97, 0.03};
    // Kind 4 gives the variable composition that a condensate can attach to.
    ASSERT_EQ(sag_register_gas_mixture_(w, species, 2, 4, 50, "PNMX01", 1), 0);
    MIXTURE_DATA* m = GetMixtureData(50);
    int mix = 50;
    double p = 101325.0, T = 290.0;
    // Gas-phase density and cp are taken before the condensate is attached.
    const double rho_gas = pnrho_(&p, &T, &mix), cp_gas = pncp_(&p, &T, &mix);
    CondensedSecondSpecies condensate;
    condensate.Attach(m, THH_LIQUID_WATER_INDEX);
    double Tc = T - 273.15;
    int water = THH_LIQUID_WATER_INDEX;
    // The liquid functions take Celsius temperatures, and tfvpti_ supplies the liquid's specific
    // volume.
    const double vl = tfvpti_(&p, &Tc, &water);
    // The attached condensate holds 1 % of the mass. Specific volumes add by mass, as in 1 / (0.99
    // / rho_gas + 0.01 * vl), and cp blends by mass the same way.
    EXPECT_LT(Rel(pnrho_(&p, &T, &mix), 1.0 / (0.99 / rho_gas + 0.01 * vl)), 1e-14);
    EXPECT_LT(Rel(pncp_(&p, &T, &mix), 0.99 * cp_gas + 0.01 * tfcppti_(&p, &Tc, &water)), 1e-14);
    // A cached transport value at the same temperature is returned as it is.
    condensate.state.last_T = T;
    condensate.state.mu = 4.0;
    // Setting liquid_phase to 0 and last_T to this T makes pnmu_ return the stored 4.0 unchanged.
    m->liquid_phase = 0;
    EXPECT_EQ(pnmu_(&p, &T, &mix), 4.0);
    // Clears the mixture's state pointer before the local condensate goes out of scope.
    m->state = nullptr;
}

}  // namespace
}  // namespace zyr::test
