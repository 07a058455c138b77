#include "properties/liquids/cp_entropy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/sound_speed.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using CpEntropyTest = LiquidTest;

struct LawCase {
    const char* name;
    int index;
    bool everywhere;  // dh/dT = cp holds at every pressure, not only the reference pressure
};

// Thermodynamic identities of the liquid laws (cavitation model 0): dh/dT = cp and ds/dT = cp/T
// at the reference pressure, dh/dp = v - T dv/dT and ds/dp = -dv/dT everywhere.
TEST_F(CpEntropyTest, EnthalpyAndEntropyAgreeWithCpAndTheDensity)
{
    DefineWater();
    DefineFullPolynomial(4, 0);
    DefineTait(5, 0);
    for (const LawCase& c : {LawCase{"water (reduced polynomials)", 203, false}, LawCase{"full polynomials", 4, false},
                             LawCase{"Tait, cp mode 1", 5, true}}) {
        int index = c.index;
        const th_fluid* f = Record(index);
        auto h = [&](double p, double T) { return tfhpti_(&p, &T, &index); };
        auto s = [&](double p, double T) { return tfentropypti_(&p, &T, &index); };
        auto v = [&](double p, double T) { return tfvpti_(&p, &T, &index); };
        auto cp = [&](double p, double T) { return tfcppti_(&p, &T, &index); };
        for (double T : {5.0, 20.0, 60.0, 95.0}) {
            std::vector<double> pressures = {f->cp_ref_p};
            if (c.everywhere) pressures.push_back(4e7);
            for (double p : pressures) {
                const double dhdT = Derivative([&](double x) { return h(p, x); }, T, 1e-2);
                const double dsdT = Derivative([&](double x) { return s(p, x); }, T, 1e-2);
                EXPECT_NEAR(dhdT / cp(p, T), 1.0, 1e-8) << c.name << " p " << p << " T " << T;
                EXPECT_NEAR(dsdT * (T + 273.15) / cp(p, T), 1.0, 1e-8) << c.name << " p " << p << " T " << T;
            }
            for (double p : {2e5, 1e7, 4e7}) {
                const double dhdp = Derivative([&](double x) { return h(x, T); }, p, 1e-3 * p);
                const double dsdp = Derivative([&](double x) { return s(x, T); }, p, 1e-3 * p);
                const double dvdT = Derivative([&](double x) { return v(p, x); }, T, 1e-2);
                const double expected = v(p, T) - (T + 273.15) * dvdT;
                EXPECT_NEAR(dhdp / expected, 1.0, 1e-7) << c.name << " p " << p << " T " << T;
                EXPECT_NEAR(dsdp, -dvdT, 1e-7 * std::fabs(dvdT) + 1e-14) << c.name << " p " << p << " T " << T;
            }
        }
    }
}

// The reduced (code 2) form: entropy and enthalpy follow the density it evaluates, which has no
// a5..a10 terms, whatever those coefficients hold: (ds/dp)_T = -(dv/dT)_p and
// (dh/dp)_T = v - T (dv/dT)_p by central differences of the library's own laws, over reference
// points other than water's, both signs of a5, temperatures 0 to 80 degC and pressures to 40 MPa.
// (With a5 = 1e-20 v_ref the entropy gave -5.2299e-7 for -5.1902e-7.)
TEST_F(CpEntropyTest, ReducedFormEntropyAndEnthalpyFollowItsDensity)
{
    struct Reference {
        double p, T;
    };
    int index = 30;
    for (const Reference ref : {Reference{1e5, 20.0}, Reference{5e6, 60.0}, Reference{2e5, 5.0}}) {
        for (double a5 : {1e-20, -3e-20}) {
            std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
            d[2] = ref.p;
            d[3] = ref.T;
            d[26] = a5;  // v_coef 5 (x v_ref); 6..10 below, all ignored by the reduced density
            for (int k = 27; k < 32; ++k) d[k] = 1e-24 * (k - 26);
            thh_define_fluid_from_data(d.data(), "reduced", ++index, 0);
            ASSERT_EQ(Record(index)->data_code, 2.0);
            auto h = [&](double p, double T) { return tfhpti_(&p, &T, &index); };
            auto s = [&](double p, double T) { return tfentropypti_(&p, &T, &index); };
            auto v = [&](double p, double T) { return tfvpti_(&p, &T, &index); };
            for (double T : {0.0, 25.0, 50.0, 80.0}) {
                for (double p : {1e5, 3e6, 1.5e7, 4e7}) {
                    SCOPED_TRACE("ref " + std::to_string(ref.p) + "/" + std::to_string(ref.T) + " a5 " +
                                 std::to_string(a5) + " T " + std::to_string(T) + " p " + std::to_string(p));
                    const double dsdp = Derivative([&](double x) { return s(x, T); }, p, 1e-3 * p);
                    const double dhdp = Derivative([&](double x) { return h(x, T); }, p, 1e-3 * p);
                    const double dvdT = Derivative([&](double x) { return v(p, x); }, T, 1e-2);
                    EXPECT_NEAR(dsdp, -dvdT, 1e-7 * std::fabs(dvdT));
                    const double expected = v(p, T) - (T + 273.15) * dvdT;
                    EXPECT_NEAR(dhdp, expected, 1e-7 * std::fabs(expected));
                }
            }
        }
    }
}

// The pressure term of the Tait specific heat against adaptive quadrature of -T d2v/dT2 (scipy).
TEST_F(CpEntropyTest, TaitPressureTermMatchesQuadrature)
{
    DefineTait(5, 0);
    int index = 5;
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/liquids/reference/tait_cp_term.csv");
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream row(line);
        double p, T, term;
        row >> p >> T >> term;
        thh_node s;
        thh_state_init(&s, &p, &T, &index);
        EXPECT_NEAR(thh_tait_cp_pressure_term(&s), term, 1e-6 * std::fabs(term) + 1e-9) << p << " " << T;
        ++rows;
    }
    EXPECT_EQ(rows, 5);
}

TEST_F(CpEntropyTest, OffsetsAnchorTheLiquidAtTheReferenceState)
{
    th_fluid* w = DefineWater();
    w->ref_p = 2e5;
    w->ref_T = 25.0;
    w->h_ref = 1000.0;
    w->s_ref = 3.0;
    int water = 203;
    thh_set_entropy_offset(&water);
    thh_set_enthalpy_offset(&water);
    double p = 2e5, T = 25.0;
    EXPECT_NEAR(tfentropypti_(&p, &T, &water), 3.0, 1e-12);
    EXPECT_NEAR(tfhpti_(&p, &T, &water), 1000.0, 1e-9);
}

// The mixture's gas and vapour entropies against their volumes: (ds/dp)_T = -(dv/dT)_p at fixed
// gas fractions, for the polytropic index of the data (1.4) and for n = 1.
TEST_F(CpEntropyTest, MixtureEntropyKeepsTheMaxwellRelation)
{
    struct Case {
        const char* what;
        int model, aeration;
        double p, xt;
    } cases[] = {
        {"liquid with free gas", 2, 3, 1e6, -1.0},
        {"vapour alone, constant vapour pressures", 2, 2, 2e4, 0.0},
        {"vapour alone, vapour pressures of T", 3, 2, 2e4, 0.0},
        {"vapour and gas", 2, 2, 2e4, 0.3},
    };
    int index = 10;
    for (const Case& c : cases) {
        for (double n : {1.4, 1.0}) {
            SCOPED_TRACE(std::string(c.what) + " n " + std::to_string(n));
            th_fluid* f = DefineFullPolynomial(++index, c.model);
            if (c.model == 3) SetVapourLaws(index);
            f->aeration_mode = c.aeration;
            f->gas_n = n;
            f->gas_n_inv = 1.0 / n;
            f->ref_p = 1e5;
            double xt = c.xt < 0.0 ? f->xt_default : c.xt, xu = xt;
            auto s = [&](double p, double T) { return tfentropyptix_(&p, &T, &index, &xt, &xu); };
            auto v = [&](double p, double T) { return 1.0 / tfrhoptix_(&p, &T, &index, &xt, &xu); };
            const double p = c.p, T = 20.0, hp = 1e-4 * p, hT = 1e-3;
            const double dsdp = Derivative([&](double x) { return s(x, T); }, p, hp);
            const double dvdT = Derivative([&](double x) { return v(p, x); }, T, hT);
            EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT));
        }
    }
}

// Cavitation model 3 (vapour pressures of temperature): the vapour's density law keeps its
// reference density at the vapour pressure it was formed at (that of 0 degC), so with n = 1 pure
// vapour is the ideal gas p M / (R T) at every temperature and with n = 1.4 the polytrope through
// (pvaph(0 degC), 0 degC); the entropy, enthalpy and specific heat built on it keep
// (ds/dp)_T = -(dv/dT)_p and cp = (dh/dT)_p = T (ds/dT)_p, by central differences of the
// library's own laws, below pvapl (pure vapour and vapour with gas, every aeration mode) and, for
// the vapour phase itself, between the vapour pressures. Temperatures 0 to 80 degC, two
// reference pressures. (Pure vapour at 0.4 pvaph(T) had 0.00181 kg/m3 at 20 degC for the ideal
// gas's 0.00690, and (ds/dp)_T of -36.13 for -R / (M p) = -0.4947.) The vapour's h, s and cp
// continue the band's from pvapl, so the liquid is the Tait law, whose own cp keeps
// cp = (dh/dT)_p = T (ds/dT)_p at every pressure (the full polynomials' only at cp_ref_p).
TEST_F(CpEntropyTest, ModelThreeVapourIsTheGasOfItsDensityLawAtEveryTemperature)
{
    const double R = 2271.1085977049997 / 273.15;  // the library's molar gas constant [J/(mol K)]
    int index = 50;
    for (double n : {1.0, 1.4}) {
        for (double refp : {1e5, 2.5e4}) {
            for (int aeration : {1, 2, 3}) {
                th_fluid* f = DefineTait(++index, 3);
                SetVapourLaws(index);
                f->aeration_mode = aeration;
                f->gas_n = n;
                f->gas_n_inv = 1.0 / n;
                f->ref_p = refp;
                f->ref_T = 10.0;
                const double M = f->vap_molar_mass * 1e-3;  // [kg/mol]
                for (double T : {0.0, 20.0, 40.0, 60.0, 80.0}) {
                    const double pvh = 0.5e5 * std::exp(0.05 * T), TK = T + 273.15;
                    for (double xt : {0.0, 0.3}) {
                        SCOPED_TRACE("n " + std::to_string(n) + " ref_p " + std::to_string(refp) + " aeration " +
                                     std::to_string(aeration) + " T " + std::to_string(T) + " xt " +
                                     std::to_string(xt));
                        double x = xt, u = xt;
                        auto rho = [&](double p, double t) { return tfrhoptix_(&p, &t, &index, &x, &u); };
                        auto s = [&](double p, double t) { return tfentropyptix_(&p, &t, &index, &x, &u); };
                        auto h = [&](double p, double t) { return tfhptxi_(&p, &t, &index, &x, &u); };
                        auto cp = [&](double p, double t) { return tfcpptix_(&p, &t, &index, &x, &u); };
                        const double p = 0.4 * pvh;  // below pvapl = 0.8 pvaph: vapour (and gas) only
                        if (xt == 0.0) {
                            const double ideal = 0.5e5 * M / (R * 273.15) * (273.15 / TK) *
                                                 std::pow(p / 0.5e5, 1.0 / n);  // p M / (R T) for n = 1
                            EXPECT_NEAR(rho(p, T), ideal, 1e-9 * ideal);
                            if (n == 1.0) {
                                const double dsdp = Derivative([&](double q) { return s(q, T); }, p, 1e-4 * p);
                                EXPECT_NEAR(dsdp, -R / (M * p), 1e-6 * R / (M * p));
                            }
                        }
                        const double dsdp = Derivative([&](double q) { return s(q, T); }, p, 1e-4 * p);
                        const double dvdT = Derivative([&](double t) { return 1.0 / rho(p, t); }, T, 1e-3);
                        EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT));
                        const double dhdT = Derivative([&](double t) { return h(p, t); }, T, 1e-3);
                        const double dsdT = Derivative([&](double t) { return s(p, t); }, T, 1e-3);
                        EXPECT_NEAR(cp(p, T), dhdT, 1e-6 * std::fabs(dhdT));
                        EXPECT_NEAR(cp(p, T), TK * dsdT, 1e-6 * std::fabs(dhdT));
                    }
                    // The vapour phase between the vapour pressures.
                    const double p = 0.9 * pvh;
                    auto phase = [&](double q, double t, double (*law)(thh_node*)) {
                        thh_node st;
                        thh_state_init(&st, &q, &t, &index);
                        return law(&st);
                    };
                    auto v = [&](double q, double t) { return 1.0 / phase(q, t, thh_vapour_density); };
                    auto sv = [&](double q, double t) { return phase(q, t, thh_vapour_entropy); };
                    auto hv = [&](double q, double t) { return phase(q, t, thh_vapour_enthalpy); };
                    const double dsdp = Derivative([&](double q) { return sv(q, T); }, p, 1e-4 * p);
                    const double dvdT = Derivative([&](double t) { return v(p, t); }, T, 1e-3);
                    EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT)) << "vapour phase, T " << T;
                    const double dhdp = Derivative([&](double q) { return hv(q, T); }, p, 1e-4 * p);
                    EXPECT_NEAR(dhdp, v(p, T) - TK * dvdT, 1e-6 * v(p, T)) << "vapour phase, T " << T;
                    const double dhdT = Derivative([&](double t) { return hv(p, t); }, T, 1e-3);
                    const double dsdT = Derivative([&](double t) { return sv(p, t); }, T, 1e-3);
                    EXPECT_NEAR(dhdT, TK * dsdT, 1e-6 * std::fabs(dhdT)) << "vapour phase, T " << T;
                }
            }
        }
    }
}

// The mixture with gas in every pressure band keeps (ds/dp)_T = -(dv/dT)_p and
// cp = (dh/dT)_p = T (ds/dT)_p at fixed xt (and xu), by central differences of the library's own
// laws: a Tait liquid under cavitation models 2 and 3, aeration modes 1 to 3, solubility modes
// 1 and 2, n = 1 and 1.4, reference pressures below, inside and above the release band, 0 to
// 80 degC; and the entropy is continuous at psat and pvaph. (In the release band the gas term
// -Pf xt z R_g differentiated z with Pf measured from ref_p: water, 2 % gas, n = 1.4, 30 degC gave
// -2.7285e-7 at 2.5 MPa for -2.9251e-7.)
TEST_F(CpEntropyTest, MixtureWithGasKeepsMaxwellAndCpInEveryBand)
{
    int index = 70;
    for (int model : {2, 3}) {
        for (int solubility : {1, 2}) {
            for (double n : {1.4, 1.0}) {
                for (double refp : {1e5, 2.5e6, 2e7}) {
                    for (int aeration : {1, 2, 3}) {
                        th_fluid* f = DefineTait(++index, model);
                        if (model == 3) SetVapourLaws(index);
                        f->aeration_mode = aeration;
                        f->solubility_mode = solubility;
                        f->bunsen = 0.02;
                        f->gas_n = n;
                        f->gas_n_inv = 1.0 / n;
                        f->ref_p = refp;
                        f->ref_T = 15.0;
                        const double xt = aeration == 1 ? f->xt_default : 0.01;
                        for (double T : {0.0, 30.0, 60.0, 80.0}) {
                            double x = xt, u = 0.4 * xt;
                            double* xu = aeration == 3 ? &u : nullptr;
                            double t = T;
                            thh_node st;
                            double probe = 1e5;
                            thh_state_init_gas(&st, &probe, &t, &index, &x, xu);
                            if (model == 3) thh_update_vapour_pressures(&t, &index);
                            const double pvh = f->pvaph, pvl = f->pvapl, psat = thh_gas_saturation_pressure(&st);
                            const double top = std::fmin(psat, 5e7);
                            std::vector<double> pressures = {pvh + 0.1 * (top - pvh), pvh + 0.5 * (top - pvh),
                                                             pvh + 0.9 * (top - pvh), 0.5 * pvl};
                            if (psat < 2e7) pressures.push_back(2e7);
                            auto rho = [&](double p, double tt) { return tfrhoptix_(&p, &tt, &index, &x, xu); };
                            auto s = [&](double p, double tt) { return tfentropyptix_(&p, &tt, &index, &x, xu); };
                            auto h = [&](double p, double tt) { return tfhptxi_(&p, &tt, &index, &x, xu); };
                            auto cp = [&](double p, double tt) { return tfcpptix_(&p, &tt, &index, &x, xu); };
                            for (double p : pressures) {
                                SCOPED_TRACE("model " + std::to_string(model) + " solubility " +
                                             std::to_string(solubility) + " n " + std::to_string(n) + " ref_p " +
                                             std::to_string(refp) + " aeration " + std::to_string(aeration) + " T " +
                                             std::to_string(T) + " p " + std::to_string(p));
                                const double hp = 1e-5 * p, hT = 1e-3;
                                const double dsdp = Derivative([&](double q) { return s(q, T); }, p, hp);
                                const double dvdT = Derivative([&](double q) { return 1.0 / rho(p, q); }, T, hT);
                                EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT) + 1e-15);
                                const double dhdT = Derivative([&](double q) { return h(p, q); }, T, hT);
                                const double dsdT = Derivative([&](double q) { return s(p, q); }, T, hT);
                                const double c = cp(p, T);
                                EXPECT_NEAR(c, dhdT, 1e-6 * std::fabs(c));
                                EXPECT_NEAR(c, (T + 273.15) * dsdT, 1e-6 * std::fabs(c));
                            }
                            // continuity at psat and pvaph
                            for (double edge : {psat, pvh}) {
                                if (edge >= 5e7 || aeration == 3) continue;
                                // no step beyond the slopes of the two sides
                                const double e = 1e-7 * edge;
                                const double below = s(edge - e, T), above = s(edge + e, T);
                                const double slopes = std::fabs(below - s(edge - 2.0 * e, T)) +
                                                      std::fabs(s(edge + 2.0 * e, T) - above);
                                EXPECT_NEAR(above, below, 2.0 * slopes + 1e-12 * std::fabs(below))
                                    << "T " << T << " at " << edge;
                            }
                        }
                    }
                }
            }
        }
    }
}

// The vapour band (pvapl < p < pvaph) keeps the relations of its density: (ds/dp)_T = -(dv/dT)_p,
// (dh/dp)_T = v - T (dv/dT)_p and cp = (dh/dT)_p = T (ds/dT)_p at fixed gas fractions, by central
// differences of the library's own laws: cavitation models 1 to 3, aeration modes 1 to 3, the
// reduced and full polynomials and the Tait law, n = 1.4 and 1, 5 to 60 degC, pressures across
// the band and on either side of it (cp against the differences only where the liquid's own cp
// law holds it). The entropy and enthalpy are continuous at pvaph. (Model 3
// with 2 % gas, 20 degC, 4000 Pa gave ds/dp = +0.034 for -(dv/dT)_p = -0.67; models 1 and 2 broke
// the relation too.)
TEST_F(CpEntropyTest, VapourBandKeepsTheRelationsOfItsDensity)
{
    struct Liquid {
        const char* name;
        int kind;  // 0 water (reduced polynomials), 1 full polynomials, 2 Tait
    };
    int index = 100;
    for (int model : {1, 2, 3}) {
        for (const Liquid liquid : {Liquid{"water", 0}, Liquid{"full", 1}, Liquid{"Tait", 2}}) {
            if (model == 1 && liquid.kind == 2) continue;
            for (int aeration : {1, 2, 3}) {
                for (double n : {1.4, 1.0}) {
                    th_fluid* f = DefineBandFluid(++index, model, liquid.kind);
                    f->aeration_mode = aeration;
                    f->gas_n = n;
                    f->gas_n_inv = 1.0 / n;
                    f->ref_p = 1e5;
                    f->ref_T = 15.0;
                    double x = aeration == 1 ? f->xt_default : 0.02, u = 0.4 * x;
                    double* xu = aeration == 3 ? &u : nullptr;
                    auto rho = [&](double p, double t) { return tfrhoptix_(&p, &t, &index, &x, xu); };
                    auto s = [&](double p, double t) { return tfentropyptix_(&p, &t, &index, &x, xu); };
                    auto h = [&](double p, double t) { return tfhptxi_(&p, &t, &index, &x, xu); };
                    auto cp = [&](double p, double t) { return tfcpptix_(&p, &t, &index, &x, xu); };
                    for (double T : {5.0, 20.0, 60.0}) {
                        double t = T;
                        if (model == 3) thh_update_vapour_pressures(&t, &index);
                        const double pvh = f->pvaph, pvl = f->pvapl, TK = T + 273.15;
                        for (double w : {-0.5, 0.03, 0.3, 0.6, 0.97, 1.5}) {
                            const double p = w < 0.0 ? 0.5 * pvl : pvl + w * (pvh - pvl);
                            SCOPED_TRACE("model " + std::to_string(model) + " " + liquid.name + " aeration " +
                                         std::to_string(aeration) + " n " + std::to_string(n) + " T " +
                                         std::to_string(T) + " p " + std::to_string(p));
                            const double hp = 1e-5 * p, hT = 1e-3;
                            const double v = 1.0 / rho(p, T);
                            const double dvdT = Derivative([&](double q) { return 1.0 / rho(p, q); }, T, hT);
                            const double dsdp = Derivative([&](double q) { return s(q, T); }, p, hp);
                            const double dhdp = Derivative([&](double q) { return h(q, T); }, p, hp);
                            // (plus the differences' rounding where the liquid's small dv/dT is all)
                            EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT) + 1e-8 * v);
                            EXPECT_NEAR(dhdp, v - TK * dvdT, 1e-6 * (v + TK * std::fabs(dvdT)));
                            const double dhdT = Derivative([&](double q) { return h(p, q); }, T, hT);
                            const double dsdT = Derivative([&](double q) { return s(p, q); }, T, hT);
                            EXPECT_NEAR(dhdT, TK * dsdT, 1e-6 * std::fabs(dhdT));
                            // The full polynomials' own cp agrees with their h and s only at the
                            // reference pressure; the others' everywhere.
                            if (liquid.kind == 1) continue;
                            const double c = cp(p, T);
                            EXPECT_NEAR(c, dhdT, 1e-6 * std::fabs(c));
                            EXPECT_NEAR(c, TK * dsdT, 1e-6 * std::fabs(c));
                        }
                        // continuity at the band's top, no step beyond the slopes of the two sides
                        for (auto law : {+[](double p, double t, int* i, double* a, double* b) { return tfentropyptix_(&p, &t, i, a, b); },
                                         +[](double p, double t, int* i, double* a, double* b) { return tfhptxi_(&p, &t, i, a, b); }}) {
                            const double e = 1e-7 * pvh;
                            const double below = law(pvh - e, T, &index, &x, xu), above = law(pvh + e, T, &index, &x, xu);
                            const double slopes = std::fabs(below - law(pvh - 2.0 * e, T, &index, &x, xu)) +
                                                  std::fabs(law(pvh + 2.0 * e, T, &index, &x, xu) - above);
                            EXPECT_NEAR(above, below, 2.0 * slopes + 1e-12 * std::fabs(below)) << "T " << T;
                        }
                    }
                }
            }
        }
    }
}

// One Gibbs function over the liquid, the vapour band and the vapour: h, s and the equilibrium cp
// are continuous at pvapl and pvaph (no step beyond the slopes of the two sides and the enthalpy
// of 1e-9 K), below pvapl (ds/dp)_T = -(dv/dT)_p, (dh/dp)_T = v - T (dv/dT)_p and
// cp = (dh/dT)_p = T (ds/dT)_p, and under model 3 (dh/dT)_p and T (ds/dT)_p across the moving
// pvapl(T) are cp; an isentrope crosses pvapl without a step in T. By central differences and
// bisection on the library's own laws: the shipped water data (vapour pressures 50 and 40 kPa;
// under model 3 the laws 0.02 and 0.01 e^(0.05 T) barA) with 0 and 2 % gas and a Tait liquid,
// cavitation models 1 to 3, aeration modes 1 to 3, 2 to 95 degC. (Water with model 1 at 20 degC
// stepped at pvapl from h 0 to -143.4 J/kg and s 41.51 to 1.14 J/(kg K), cp from 1850 to 4183, and
// the isentrope from 1e5 Pa and 20 degC from 19.92 to 13.49 degC; under model 3 h stepped from 0
// to 218570 J/kg and (dh/dT)_p across pvapl(T) was -1.3e8 J/(kg K).)
TEST_F(CpEntropyTest, VapourContinuesTheBandBelowPvapl)
{
    int index = 700;
    for (int model : {1, 2, 3}) {
        for (bool tait : {false, true}) {
            if (model == 1 && tait) continue;
            for (double gas : {0.0, 2.0}) {
                if (tait && gas == 0.0) continue;  // the Tait liquid carries 1 % gas
                for (int aeration : {1, 2, 3}) {
                    ++index;
                    th_fluid* f;
                    if (tait) {
                        f = DefineBandFluid(index, model, 2);
                        f->pvaph = 5e4;
                        f->pvapl = 4e4;
                    } else {
                        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
                        d[59] = gas;
                        thh_define_fluid_from_data(d.data(), "water", index, model);
                        f = Record(index);
                        f->psat = 5e6;
                        if (model == 3) {
                            ASSERT_EQ(thh_set_pvap_laws_("0.02*exp(0.05*T)", "0.01*exp(0.05*T)", &index), 0);
                        }
                    }
                    f->aeration_mode = aeration;
                    f->ref_p = 1e5;
                    f->ref_T = 20.0;
                    double x = aeration == 1 ? f->xt_default : 0.01 * gas, u = 0.4 * x;
                    double* xu = aeration == 3 ? &u : nullptr;
                    auto rho = [&](double p, double t) { return tfrhoptix_(&p, &t, &index, &x, xu); };
                    auto s = [&](double p, double t) { return tfentropyptix_(&p, &t, &index, &x, xu); };
                    auto h = [&](double p, double t) { return tfhptxi_(&p, &t, &index, &x, xu); };
                    auto cp = [&](double p, double t) { return tfcpptix_(&p, &t, &index, &x, xu); };
                    auto pvapl = [&](double t) {
                        double tt = t;
                        if (model == 3) thh_update_vapour_pressures(&tt, &index);
                        return f->pvapl;
                    };
                    const std::string fluid = std::string(tait ? "Tait" : "water") + " model " +
                                              std::to_string(model) + " gas " + std::to_string(gas) +
                                              " aeration " + std::to_string(aeration);
                    for (double T : {2.0, 20.0, 60.0, 95.0}) {
                        const double pvl = pvapl(T), pvh = f->pvaph, TK = T + 273.15;
                        SCOPED_TRACE(fluid + " T " + std::to_string(T));
                        const double c = cp(0.5 * pvl, T);
                        ASSERT_GT(c, 0.0);
                        // no step at the band's edges
                        using Law = std::function<double(double)>;
                        const Law laws[] = {[&](double p) { return h(p, T); }, [&](double p) { return s(p, T); },
                                            [&](double p) { return cp(p, T); }};
                        const double floors[] = {1e-9 * c, 1e-9 * c / TK, 1e-9 * c};
                        for (int k = 0; k < 3; ++k) {
                            for (double edge : {pvl, pvh}) {
                                const double e = 1e-7 * edge;
                                const double below = laws[k](edge - e), above = laws[k](edge + e);
                                const double slopes = std::fabs(below - laws[k](edge - 2.0 * e)) +
                                                      std::fabs(laws[k](edge + 2.0 * e) - above);
                                EXPECT_NEAR(above, below, 2.0 * slopes + floors[k])
                                    << "law " << k << " at " << (edge == pvl ? "pvapl" : "pvaph");
                            }
                        }
                        // the vapour's relations below the band
                        for (double p : {0.3 * pvl, 0.95 * pvl}) {
                            const double hp = 1e-5 * p, hT = 1e-3;
                            const double v = 1.0 / rho(p, T);
                            const double dvdT = Derivative([&](double q) { return 1.0 / rho(p, q); }, T, hT);
                            const double dsdp = Derivative([&](double q) { return s(q, T); }, p, hp);
                            const double dhdp = Derivative([&](double q) { return h(q, T); }, p, hp);
                            EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT)) << p;
                            EXPECT_NEAR(dhdp, v - TK * dvdT, 1e-6 * (v + TK * std::fabs(dvdT))) << p;
                            const double dhdT = Derivative([&](double q) { return h(p, q); }, T, hT);
                            const double dsdT = Derivative([&](double q) { return s(p, q); }, T, hT);
                            EXPECT_NEAR(cp(p, T), dhdT, 1e-6 * c) << p;
                            EXPECT_NEAR(cp(p, T), TK * dsdT, 1e-6 * c) << p;
                        }
                        // model 3: the band's foot moves with T through a fixed pressure
                        if (model == 3) {
                            const double hT = 1e-3;
                            const double dhdT = Derivative([&](double q) { return h(pvl, q); }, T, hT);
                            const double dsdT = Derivative([&](double q) { return s(pvl, q); }, T, hT);
                            EXPECT_NEAR(dhdT, cp(pvl, T), 1e-4 * c) << "across pvapl(T)";
                            EXPECT_NEAR(TK * dsdT, cp(pvl, T), 1e-4 * c) << "across pvapl(T)";
                        }
                    }
                    // The isentrope from 1e5 Pa and 20 degC crosses pvapl without a step: the
                    // temperature at pressure q with that entropy by bisection, and the crossing
                    // p* = pvapl(T(p*)) by bisection too.
                    const double s0 = s(1e5, 20.0);
                    auto isentrope = [&](double q) {
                        double lo = -40.0, hi = 40.0;
                        for (int k = 0; k < 200 && hi - lo > 1e-12; ++k) {
                            const double mid = 0.5 * (lo + hi);
                            (s(q, mid) < s0 ? lo : hi) = mid;
                        }
                        return 0.5 * (lo + hi);
                    };
                    double lo = 0.2 * pvapl(20.0), hi = 1e5;
                    for (int k = 0; k < 200 && hi - lo > 1e-9 * hi; ++k) {
                        const double mid = 0.5 * (lo + hi);
                        (mid < pvapl(isentrope(mid)) ? lo : hi) = mid;
                    }
                    const double pstar = 0.5 * (lo + hi), e = 1e-5 * pstar;
                    const double Tbelow = isentrope(pstar - e), Tabove = isentrope(pstar + e);
                    const double slope = std::fabs(isentrope(pstar + 3.0 * e) - Tabove) +
                                         std::fabs(Tbelow - isentrope(pstar - 3.0 * e));
                    EXPECT_NEAR(Tabove, Tbelow, slope + 1e-9) << fluid << ": isentrope at " << pstar;
                }
            }
        }
    }
}

// The vapour's laws need the liquid's density at the band's foot. A temperature where the liquid
// has none (a Tait liquid at 1500 degC, rho0 < 0), as a spline builder's quiet search may try,
// gives NaN for h, s and cp in a quiet evaluation instead of stopping the run (the vapour law
// there was finite before it followed the band); an evaluation that is not quiet stops; at an
// ordinary temperature a quiet evaluation gives the same values as one that is not.
TEST_F(CpEntropyTest, VapourWhereTheLiquidHasNoDensityIsNanWhenQuiet)
{
    int index = 800;
    DefineBandFluid(index, 3, 2);
    double p = 1000.0;  // below pvapl (2718 Pa at 20 degC)
    using Law = double (*)(double*, double*, int*);
    for (Law law : {Law{tfhpti_}, Law{tfentropypti_}, Law{tfcppti_}}) {
        double T = 20.0, hot = 1500.0;
        const double ordinary = law(&p, &T, &index);
        thh_set_quiet(1);
        ClearMessages();
        double value = 0.0;
        EXPECT_EQ(StopStatus([&] { value = law(&p, &hot, &index); }), -1);
        EXPECT_TRUE(std::isnan(value)) << value;
        EXPECT_EQ(law(&p, &T, &index), ordinary);
        thh_set_quiet(0);
        EXPECT_EQ(StopStatus([&] { law(&p, &hot, &index); }), 1);
    }
}

// A Tait liquid whose specific heat follows from its sound speed (cp mode 2) has enthalpy and
// entropy whose temperature parts integrate that cp: cp = (dh/dT)_p = T (ds/dT)_p by central
// differences of the library's own laws, from -40 to 180 degC (up to 160 K from cp_ref_T), at
// the reference pressure and above it, without cavitation and under model 2 above psat: an
// ordinary oil (867 kg/m3, bulk modulus 1.6 GPa at 20 degC falling to 1.0 GPa at 100 degC, sound
// speed 1440 - 3.8 dT + 0.003 dT^2 m/s) and the test Tait liquid with 2000 - 2 dT m/s. (Simpson's
// rule on three points gave dh/dT 3.7 % above cp at 100 degC and 27 % at 120 degC for the oil.)
TEST_F(CpEntropyTest, TaitSoundSpeedModeEnthalpyAndEntropyIntegrateCp)
{
    struct Liquid {
        const char* name;
        bool oil;
    };
    int index = 600;
    for (const Liquid liquid : {Liquid{"oil", true}, Liquid{"test Tait", false}}) {
        for (int model : {0, 2}) {
            th_fluid* f = DefineTait(++index, model);
            f->tait_cp_mode = 2;
            if (liquid.oil) {
                // B = C K linear in T_K through 1.6 GPa at 293.15 K and 1.0 GPa at 373.15 K; rho0 867
                // kg/m3 at 20 degC with alpha 7e-4.
                const double C = 0.0894, B20 = 1.6e9 * C, B100 = 1.0e9 * C, slope = (B100 - B20) / 80.0;
                const double tait[7] = {867.0 / (1.0 - 7e-4 * 293.15), 7e-4, C, B20 - slope * 293.15, slope, 0.0,
                                        0.0};
                for (int k = 0; k < 7; ++k) f->tait_coef[k] = tait[k];
                f->c_coef[0] = 1440.0;
                f->c_coef[1] = -3.8;
                f->c_coef[2] = 0.003;
            } else {
                f->c_coef[0] = 2000.0;
                f->c_coef[1] = -2.0;
                f->c_coef[2] = 0.0;
            }
            auto h = [&](double p, double T) { return tfhpti_(&p, &T, &index); };
            auto s = [&](double p, double T) { return tfentropypti_(&p, &T, &index); };
            auto cp = [&](double p, double T) { return tfcppti_(&p, &T, &index); };
            std::vector<double> pressures = {1e7, 4e7};
            if (model == 0) pressures.push_back(f->cp_ref_p);
            for (double p : pressures) {
                for (double T : {-40.0, -5.0, 20.0, 21.0, 45.0, 60.0, 100.0, 120.0, 150.0, 180.0}) {
                    SCOPED_TRACE(std::string(liquid.name) + " model " + std::to_string(model) + " p " +
                                 std::to_string(p) + " T " + std::to_string(T));
                    const double c = cp(p, T);
                    ASSERT_GT(c, 0.0);
                    const double dhdT = Derivative([&](double x) { return h(p, x); }, T, 1e-2);
                    const double dsdT = Derivative([&](double x) { return s(p, x); }, T, 1e-2);
                    EXPECT_NEAR(dhdT / c, 1.0, 1e-6);
                    EXPECT_NEAR(dsdT * (T + 273.15) / c, 1.0, 1e-6);
                }
            }
            EXPECT_TRUE(std::isnan(h(1e7, std::nan("")))) << "a temperature that is not a number";
            EXPECT_TRUE(std::isnan(s(1e7, std::nan(""))));
        }
    }
}

// A Tait liquid given a sound speed below its isothermal one (1500 - 2 dT m/s against
// sqrt(K / rho) = 1652 m/s at 20 degC) has cp < 0: every road to its specific heat refuses it, as
// the polynomial liquid and the mixture laws do (it gave cp -1998 J/(kg K) and gamma 0.825 with
// success), and a sound speed that is not a number alike; quiet evaluations return the value without a report,
// and a sound speed above the isothermal one is not refused.
TEST_F(CpEntropyTest, TaitSoundSpeedBelowTheIsothermalOneIsRefused)
{
    int index = 620;
    for (int model : {0, 2}) {
        for (double c0 : {1500.0, std::nan(""), 2000.0}) {
            th_fluid* f = DefineTait(++index, model);
            f->tait_cp_mode = 2;
            f->c_coef[0] = c0;
            f->c_coef[1] = -2.0;
            f->c_coef[2] = 0.0;
            double p = 1e7, T = 20.0;  // above psat: the liquid and its gas
            using Road = double (*)(double*, double*, int*);
            const Road roads[] = {tfcppti_, tfgammapti_, tfsoundpti_, tfbulkispti_, tfbulkisfrpti_};
            for (Road road : roads) {
                SCOPED_TRACE("model " + std::to_string(model) + " c0 " + std::to_string(c0));
                ClearMessages();
                double value = 0.0;
                const int status = StopStatus([&] { value = road(&p, &T, &index); });
                if (c0 == 2000.0) {
                    EXPECT_EQ(status, -1) << Err();
                    EXPECT_TRUE(std::isfinite(value) && value > 0.0);
                } else {
                    EXPECT_EQ(status, 1);
                    EXPECT_NE(Err().find("specific heat should be greater than zero"), std::string::npos) << Err();
                }
            }
            if (c0 == 1500.0) {
                thh_set_quiet(1);
                ClearMessages();
                EXPECT_LT(tfcppti_(&p, &T, &index), 0.0);
                EXPECT_EQ(Err(), "");
                thh_set_quiet(0);
            }
        }
    }
}

// A reference pressure left at 0 stands for normal pressure where the pressure function would
// take the logarithm of 0 (n = 1): the entropy is finite and equals that of ref_p = 101300 Pa.
TEST_F(CpEntropyTest, ReferencePressureLeftAtZero)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    f->gas_n = 1.0;
    f->gas_n_inv = 1.0;
    f->ref_p = 0.0;
    int four = 4;
    double p = 3e4, T = 20.0;
    const double s0 = tfentropypti_(&p, &T, &four);
    EXPECT_TRUE(std::isfinite(s0));
    f->ref_p = 101300.0;
    EXPECT_DOUBLE_EQ(tfentropypti_(&p, &T, &four), s0);
}

TEST_F(CpEntropyTest, MixtureAndReducedFormEdgeCases)
{
    th_fluid* w = DefineWater();
    int water = 203;
    double p = 3e7, T = 50.0;
    const double cp = tfcppti_(&p, &T, &water);
    for (int k = 4; k < 10; ++k) w->cp_coef[k] = 1.0;
    EXPECT_EQ(tfcppti_(&p, &T, &water), cp) << "reduced form ignores cp_coef 4 to 9";

    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    const double xt = f->xt_default;
    double above = 1e6, below = 3e4;
    EXPECT_DOUBLE_EQ(tfmixcppti_(&above, &T, &four, 4000.0), xt * f->gas_cp + (1.0 - xt) * 4000.0);
    // below the band the liquid's cp plays no part: the vapour's follows from the band's foot
    EXPECT_DOUBLE_EQ(tfmixcppti_(&below, &T, &four, 4000.0), tfmixcppti_(&below, &T, &four, 1234.0));
    EXPECT_DOUBLE_EQ(tfmixcppti_(&below, &T, &four, 4000.0), tfcppti_(&below, &T, &four));

    // A Tait liquid with alpha 0 and B constant has cp = c0 + c1 dT + c2 dT^2 at every pressure.
    th_fluid* t = DefineTait(5, 0);
    t->density_law = 1;
    t->tait_coef[1] = 0.0;
    int five = 5;
    for (double pp : {1e5, 1e8}) {
        double TT = 40.0;
        EXPECT_DOUBLE_EQ(tfcppti_(&pp, &TT, &five), 2000.0 + 3.0 * 20.0 + 0.01 * 400.0);
    }

    // With model 3 a negative mixture specific heat is returned without a report.
    th_fluid* m = DefineFullPolynomial(6, 3);
    SetVapourLaws(6);
    int six = 6;
    (void)m;
    ClearMessages();
    EXPECT_LT(tfmixcppti_(&above, &T, &six, -1e5), 0.0);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(StopStatus([&] { tfmixcppti_(&above, &T, &four, -1e5); }), 1);
    EXPECT_NE(Err().find("specific heat should be greater than zero"), std::string::npos);
}

}  // namespace
}  // namespace zyr::test
