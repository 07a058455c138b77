#include "properties/gases/gas_properties.h"

#include <cmath>
#include <limits>

#include "properties/gases/cubic_eos.h"
#include "properties/gases/gas_laws.h"
#include "properties/gases/gas_mixtures.h"
#include "properties/gases/gas_user_hooks.h"
#include "properties/gases/gases_impl.h"
#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/transport.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"

namespace zyr::properties::gases {
namespace {

bool IsLawMixture(int t)
{
    return t == PN_GAS_MIXTURE_FIXED || t == PN_GAS_MIXTURE_VARIABLE || t == PN_GAS_MIXTURE_LAW_FIXED ||
           t == PN_GAS_MIXTURE_LAW_VARIABLE;
}

bool IsSimpleMixture(int t) { return t == PN_GAS_MIXTURE_SIMPLE_FIXED || t == PN_GAS_MIXTURE_SIMPLE_VARIABLE; }

MIXTURE_DATA* MixtureOf(const pn_gas* g, const char* routine)
{
    if (!g->mixture) {
        FPrintMessage(stderr, "\nError in %s: %s %d (%s) of gas type %d has no mixture data.\n", routine,
                      GasKindText(g->gas_type), g->number, g->name, g->gas_type);
        ExitSimulation(1);
    }
    return g->mixture;
}

// The condensate of a mixture when blending is active, else null.
struct Condensate {
    double x_g, x_l;
    int fluid;
};

bool BlendingActive(const pn_gas* g, Condensate* c)
{
    const MIXTURE_DATA* m = g->mixture;
    if (!m || m->liquid_phase != 1 || m->condensing < 0 || m->condensing >= m->count || !m->state) return false;
    const MIXTURE_STATE* s = m->state;
    if (!s->condensed || s->condensed[m->condensing] != 1) return false;
    c->x_g = s->x_g;
    c->x_l = s->x_l ? s->x_l[m->condensing] : 0.0;
    c->fluid = m->fluid ? m->fluid[m->condensing] : -1;
    return true;
}

enum class Blend { Density, Linear, Enthalpy, Entropy, DvDT, DvDp, DhDp, Cp, Mu, Lambda };

// Blends the gas-phase value X of a mixture with its condensate, when active.
double Blended(const pn_gas* g, double X, double* p, double* T, Blend kind)
{
    Condensate c{};
    if (!BlendingActive(g, &c)) return X;
    double Tc = *T - 273.15;
    const int k = g->mixture->condensing;
    switch (kind) {
    case Blend::Density: return 1.0 / (c.x_g / X + c.x_l * tfvpti_(p, &Tc, &c.fluid));
    case Blend::Cp: return c.x_g * X + c.x_l * tfcppti_(p, &Tc, &c.fluid);
    case Blend::Mu:
    case Blend::Lambda: {
        // The rule of blending the liquid's viscosity and conductivity by mass would make 1 % of
        // condensed water 46 % more viscous and 22 % more conducting; we take the droplets as the
        // dilute suspension they are (phi, their volume fraction, of order 1e-5).
        int self = g->number;
        const double phi = c.x_l * tfvpti_(p, &Tc, &c.fluid) * pnrho_(p, T, &self);
        return kind == Blend::Mu ? SuspensionViscosity(X, phi)
                                 : SuspensionConductivity(X, tflambdapti_(p, &Tc, &c.fluid), phi);
    }
    case Blend::Enthalpy: {
        const double ref = g->mixture->h_liquid_ref ? g->mixture->h_liquid_ref[k] : 0.0;
        return c.x_g * X + c.x_l * (tfhpti_(p, &Tc, &c.fluid) - ref);
    }
    case Blend::Entropy: {
        const double ref = g->mixture->s_liquid_ref ? g->mixture->s_liquid_ref[k] : 0.0;
        return c.x_g * X + c.x_l * (tfentropypti_(p, &Tc, &c.fluid) - ref);
    }
    case Blend::DvDT: return c.x_g * X + c.x_l * tfalphapti_(p, &Tc, &c.fluid) * tfvpti_(p, &Tc, &c.fluid);
    case Blend::DvDp: return c.x_g * X - c.x_l * tfvpti_(p, &Tc, &c.fluid) / tfbulkpti_(p, &Tc, &c.fluid);
    case Blend::DhDp: {
        const double vl = tfvpti_(p, &Tc, &c.fluid);
        return c.x_g * X + c.x_l * vl * (1.0 - tfalphapti_(p, &Tc, &c.fluid) * *T);
    }
    case Blend::Linear: break;
    }
    return X;
}

// Sum over the species of w_i f(p, T, species_i).
template <class F>
double SpeciesSum(const pn_gas* g, double* p, double* T, F&& f, const char* routine)
{
    const MIXTURE_DATA* m = MixtureOf(g, routine);
    double sum = 0.0;
    for (int i = 0; i < m->count; ++i) {
        // a species of no mass adds nothing, also where its value is infinite (its volume at 0 Pa)
        if (m->mass_fractions[i] == 0.0) continue;
        int s = m->species[i];
        sum += m->mass_fractions[i] * f(p, T, &s);
    }
    return sum;
}

// Cached or freshly mixed transport property of a mixture.
double MixedTransport(const pn_gas* g, double* p, double* T, bool viscosity, const char* routine)
{
    MIXTURE_DATA* m = MixtureOf(g, routine);
    const bool variable = g->gas_type == PN_GAS_MIXTURE_VARIABLE || g->gas_type == PN_GAS_MIXTURE_SIMPLE_VARIABLE;
    double* fractions = m->mole_fractions;
    if (variable && m->state) {
        if (std::fabs(m->state->last_T - *T) <= 1e-15) return viscosity ? m->state->mu : m->state->lambda;
        if (m->state->fractions) fractions = m->state->fractions;
    }
    return viscosity ? MixtureViscosity(*p, *T, fractions, m->species, m->count, g->number)
                     : MixtureConductivity(*p, *T, fractions, m->species, m->count, g->number);
}

double LawViscosity(const pn_gas* g, double T)
{
    const double* L = g->mu_law;
    const double dT = T - L[4];
    return L[0] * std::pow(10.0, L[1] + L[2] * dT + L[3] * dT * dT);
}

double LawConductivity(const pn_gas* g, double T)
{
    const double* L = g->lambda_law;
    if (g->lambda_bounds) {
        if (T < g->lambda_bounds[0]) T = g->lambda_bounds[0];
        if (T > g->lambda_bounds[1]) T = g->lambda_bounds[1];
    }
    const double dT = T - L[4];
    return L[0] * (L[1] + L[2] * dT + L[3] * dT * dT);
}

double TableViscosity(const pn_gas* g, double T)
{
    double out = 0.0;
    ViscosityFit(&T, g->mu_sets[FindSet(g->mu_count, g->mu_bounds, T)], &out);
    return out;
}

double TableConductivity(const pn_gas* g, double T)
{
    double out = 0.0;
    ConductivityFit(&T, g->lambda_sets[FindSet(g->lambda_count, g->lambda_bounds, T)], &out);
    return out;
}

// Specific volume for the derivative routines: the law density for the law mixtures, pnrho_
// otherwise.
double VolumeFor(pn_gas* g, double* p, double* T, int* gas)
{
    return IsLawMixture(g->gas_type) ? 1.0 / GasDensityLaw(p, T, g) : 1.0 / pnrho_(p, T, gas);
}

// The gas-type dispatch shared by the property routines. The pure gases and the law mixtures use
// the library's law, the user gases their hook, the two-phase gases the fluid library; the
// mixtures blend the gas-phase value with their condensate, the simple mixtures summing it over
// their species by mass.

// Specific heat, enthalpy and entropy: one law of (p, T, gas) for the pure gases and law mixtures.
template <class Law, class User, class Self>
double LawProperty(double* p, double* T, int* gas, Law law, User user, TpfQuantity quantity, Blend blend, Self self,
                   const char* routine)
{
    pn_gas* g = CheckedGas(gas);
    switch (g->gas_type) {
    case PN_GAS_TABLE:
    case PN_GAS_LAW:
    case PN_GAS_OWN_CP: return law(p, T, gas);
    case PN_GAS_USER: return user(p, T, gas);
    case PN_GAS_TPF: return TwoPhaseGasProperty(g, p, T, quantity);
    case PN_GAS_MIXTURE_FIXED:
    case PN_GAS_MIXTURE_VARIABLE:
    case PN_GAS_MIXTURE_LAW_FIXED:
    case PN_GAS_MIXTURE_LAW_VARIABLE: return Blended(g, law(p, T, gas), p, T, blend);
    case PN_GAS_MIXTURE_SIMPLE_FIXED:
    case PN_GAS_MIXTURE_SIMPLE_VARIABLE: return Blended(g, SpeciesSum(g, p, T, self, routine), p, T, blend);
    default: UnknownGasType(g, routine);
    }
}

// Viscosity and conductivity: the table fit, the law, or the mixing rule of the species.
template <class Table, class Law, class User>
double Transport(double* p, double* T, int* gas, bool viscosity, Table table, Law law, User user, TpfQuantity quantity,
                 Blend blend, const char* routine)
{
    pn_gas* g = CheckedGas(gas);
    switch (g->gas_type) {
    case PN_GAS_TABLE: return table(g, *T);
    case PN_GAS_LAW: return law(g, *T);
    case PN_GAS_USER: return user(p, T, gas);
    case PN_GAS_TPF: return TwoPhaseGasProperty(g, p, T, quantity);
    case PN_GAS_OWN_CP:
    case PN_GAS_MIXTURE_FIXED:
    case PN_GAS_MIXTURE_VARIABLE:
    case PN_GAS_MIXTURE_SIMPLE_FIXED:
    case PN_GAS_MIXTURE_SIMPLE_VARIABLE: return Blended(g, MixedTransport(g, p, T, viscosity, routine), p, T, blend);
    case PN_GAS_MIXTURE_LAW_FIXED:
    case PN_GAS_MIXTURE_LAW_VARIABLE: return Blended(g, law(g, *T), p, T, blend);
    default: UnknownGasType(g, routine);
    }
}

// dv/dT and dv/dp: the cubic equation's derivative at the gas's volume; a user gas gives the
// density's derivative.
template <class Eos, class User, class Self>
double VolumeDerivative(double* p, double* T, int* gas, Eos eos, User user, TpfQuantity quantity, Blend blend,
                        Self self, const char* routine)
{
    pn_gas* g = CheckedGas(gas);
    switch (g->gas_type) {
    case PN_GAS_TABLE:
    case PN_GAS_LAW:
    case PN_GAS_OWN_CP: {
        double v = VolumeFor(g, p, T, gas);
        return eos(&v, p, T, g);
    }
    case PN_GAS_USER: {
        const double v = VolumeFor(g, p, T, gas);
        return -user(p, T, gas) * v * v;
    }
    case PN_GAS_TPF: return TwoPhaseGasProperty(g, p, T, quantity);
    case PN_GAS_MIXTURE_FIXED:
    case PN_GAS_MIXTURE_VARIABLE:
    case PN_GAS_MIXTURE_LAW_FIXED:
    case PN_GAS_MIXTURE_LAW_VARIABLE: {
        double v = VolumeFor(g, p, T, gas);
        return Blended(g, eos(&v, p, T, g), p, T, blend);
    }
    case PN_GAS_MIXTURE_SIMPLE_FIXED:
    case PN_GAS_MIXTURE_SIMPLE_VARIABLE: return Blended(g, SpeciesSum(g, p, T, self, routine), p, T, blend);
    default: UnknownGasType(g, routine);
    }
}

// The gas is beyond the doubles at (p, T): its volume is infinite (at 0 Pa, or below about 1e-304
// Pa), where it is its ideal-gas limit and a condensate's volume is nothing beside it. Quantities
// formed as inf / inf or inf * 0 are taken from that limit there.
bool BeyondDoubles(double* p, double* T, int* gas) { return pnrho_(p, T, gas) == 0.0; }

// The share of the gas phase in the mass: x_g with a condensate blended in, else 1.
double GasShare(const pn_gas* g)
{
    Condensate c{};
    return BlendingActive(g, &c) ? c.x_g : 1.0;
}

// -p (dv/dp)_T / v at (p, T), formed without p dv/dp, which overflows in a dilute gas (1e-300 of
// the inlet pressure at the end of an expansion) while the quotient is 1 there.
double IsothermalExponent(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    const int t = g->gas_type;
    double v_gas = 0.0, n_gas = 0.0;  // the gas phase's volume and exponent
    if (t == PN_GAS_TABLE || t == PN_GAS_LAW || t == PN_GAS_OWN_CP || IsLawMixture(t)) {
        double v = VolumeFor(g, p, T, gas);
        v_gas = v;
        n_gas = CubicEosIsothermalExponent(&v, p, T, g);
    } else if (IsSimpleMixture(t)) {
        // -p sum(w_i dv_i/dp) / sum(w_i v_i) = sum(w_i v_i n_i) / sum(w_i v_i).
        v_gas = SpeciesSum(
            g, p, T, [](double* a, double* b, int* c) { return 1.0 / pnrho_(a, b, c); }, "pninvk_");
        n_gas = SpeciesSum(
                    g, p, T, [](double* a, double* b, int* c) { return IsothermalExponent(a, b, c) / pnrho_(a, b, c); },
                    "pninvk_") /
                v_gas;
    } else {
        return -*p * pndvdp_(p, T, gas) * pnrho_(p, T, gas);
    }
    if (std::isinf(v_gas)) return 1.0;  // the ideal-gas limit, condensate or not
    Condensate c{};
    if (!BlendingActive(g, &c)) return n_gas;
    // With its condensate v = x_g v_g + x_l v_l and -p dv/dp = x_g v_g n_g + x_l p v_l / K.
    double Tc = *T - 273.15;
    const double vl = tfvpti_(p, &Tc, &c.fluid);
    return (c.x_g * v_gas * n_gas + c.x_l * (*p / tfbulkpti_(p, &Tc, &c.fluid)) * vl) / (c.x_g * v_gas + c.x_l * vl);
}

// n = -p (dv/dp)_T / (v gamma) at (p, T).
double InverseExponent(double* p, double* T, int* gas)
{
    const double gamma = pngamma_(p, T, gas);
    return IsothermalExponent(p, T, gas) / gamma;
}

// -(dv/dT)_p / (dv/dp)_T with dv/dp = -v n / p: finite where dv/dp overflows in a dilute gas.
double DpDTFromVolume(double* p, double* T, int* gas)
{
    const double dpdt = *p * (pndvdt_(p, T, gas) * pnrho_(p, T, gas)) / IsothermalExponent(p, T, gas);
    // the ideal-gas limit p / T, where the expansion (dv/dT) / v would be inf * 0
    if (std::isnan(dpdt) && BeyondDoubles(p, T, gas)) return *p / *T;
    return dpdt;
}

void DomainWarning(PN_Gas_Props* props, const pn_gas* g, double T, double lo, double hi, const char* low_msg,
                   const char* high_msg)
{
    if (T < lo) {
        if (props->low_warnings <= 15) {
            FPrintMessage(stderr, low_msg, T, lo, GetEvalTime());
            FPrintMessage(stderr, "\nusing %s %d (%s).\n", GasKindText(g->gas_type), g->number, g->name);
            ++props->low_warnings;
        }
    } else if (T > hi) {
        if (props->high_warnings <= 15) {
            FPrintMessage(stderr, high_msg, T, hi, GetEvalTime());
            FPrintMessage(stderr, "\nusing %s %d (%s).\n", GasKindText(g->gas_type), g->number, g->name);
            ++props->high_warnings;
        }
    }
}

int TemperatureFromEnthalpy(double* p, double* h, int* gas, double* T, int* steps)
{
    double t = *T;
    int count = 0;
    for (;;) {
        const double step = (*h - pnh_(p, &t, gas)) / pncp_(p, &t, gas);
        t += step;
        ++count;
        if (std::fabs(step / t) < 1e-12 || count > 10) break;
    }
    *T = t;
    *steps = count;
    return count > 10 ? 1 : 0;
}

// The flow function of a pressure ratio through a restriction at inlet state (p, T) with
// density rho and mean polytropic exponent n: sqrt(|2/(1 - n) rho T / p (ratio^(2n) -
// ratio^(1+n))|).
double FlowFunctionCore(double ratio, double p, double T, double n, double rho)
{
    // ratio^n is taken out of the root: the powers underflow at small ratios (1e-250) where the
    // flow function (1e-180) does not.
    return std::pow(ratio, n) * std::sqrt(std::fabs(2.0 / (1.0 - n) * rho * T / p * (1.0 - std::pow(ratio, 1.0 - n))));
}

}  // namespace

bool IdealGasShortcut(const pn_gas* gas)
{
    Condensate c{};
    return gas->cubic_kind == 0 && !BlendingActive(gas, &c);
}

double SuspensionViscosity(double muGas, double phi) { return muGas * (1.0 + 2.5 * phi); }

double SuspensionConductivity(double kGas, double kLiquid, double phi)
{
    return kGas * (1.0 + 3.0 * phi * (kLiquid - kGas) / (kLiquid + 2.0 * kGas));
}

}  // namespace zyr::properties::gases

using namespace zyr::properties::gases;

extern "C" {

double pnrho_(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    switch (g->gas_type) {
    case PN_GAS_TABLE:
    case PN_GAS_LAW:
    case PN_GAS_OWN_CP: return GasDensityLaw(p, T, g);
    case PN_GAS_USER: return pnuserrho_(p, T, gas);
    case PN_GAS_TPF: return TwoPhaseGasProperty(g, p, T, TpfQuantity::Density);
    case PN_GAS_MIXTURE_FIXED:
    case PN_GAS_MIXTURE_VARIABLE:
    case PN_GAS_MIXTURE_LAW_FIXED:
    case PN_GAS_MIXTURE_LAW_VARIABLE: return Blended(g, GasDensityLaw(p, T, g), p, T, Blend::Density);
    case PN_GAS_MIXTURE_SIMPLE_FIXED:
    case PN_GAS_MIXTURE_SIMPLE_VARIABLE: {
        const double inv = SpeciesSum(
            g, p, T, [](double* a, double* b, int* c) { return 1.0 / pnrho_(a, b, c); }, "pnrho_");
        return Blended(g, 1.0 / inv, p, T, Blend::Density);
    }
    default: UnknownGasType(g, "pnrho_");
    }
}

double pncp_(double* p, double* T, int* gas)
{
    return LawProperty(p, T, gas, GasCpLaw, pnusercp_, TpfQuantity::Cp, Blend::Cp, pncp_, "pncp_");
}

double pnh_(double* p, double* T, int* gas)
{
    return LawProperty(p, T, gas, GasEnthalpyLaw, pnuserh_, TpfQuantity::Enthalpy, Blend::Enthalpy, pnh_, "pnh_");
}

double pns_(double* p, double* T, int* gas)
{
    return LawProperty(p, T, gas, GasEntropyLaw, pnusers_, TpfQuantity::Entropy, Blend::Entropy, pns_, "pns_");
}

double pnmu_(double* p, double* T, int* gas)
{
    return Transport(p, T, gas, true, TableViscosity, LawViscosity, pnusermu_, TpfQuantity::Viscosity, Blend::Mu,
                     "pnmu_");
}

double pnlam_(double* p, double* T, int* gas)
{
    return Transport(p, T, gas, false, TableConductivity, LawConductivity, pnuserlam_, TpfQuantity::Conductivity,
                     Blend::Lambda, "pnlam_");
}

double pndvdt_(double* p, double* T, int* gas)
{
    return VolumeDerivative(p, T, gas, CubicEosDvDT, pnuserdvdt_, TpfQuantity::DvDT, Blend::DvDT, pndvdt_, "pndvdt_");
}

double pndvdp_(double* p, double* T, int* gas)
{
    return VolumeDerivative(p, T, gas, CubicEosDvDp, pnuserdvdp_, TpfQuantity::DvDp, Blend::DvDp, pndvdp_, "pndvdp_");
}

double pndpdt_(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    switch (g->gas_type) {
    case PN_GAS_TABLE:
    case PN_GAS_LAW:
    case PN_GAS_OWN_CP:
    case PN_GAS_USER: {
        double v = VolumeFor(g, p, T, gas);
        return CubicEosDpDT(&v, p, T, g);
    }
    case PN_GAS_TPF: return TwoPhaseGasProperty(g, p, T, TpfQuantity::DpDT);
    case PN_GAS_MIXTURE_FIXED:
    case PN_GAS_MIXTURE_VARIABLE:
    case PN_GAS_MIXTURE_LAW_FIXED:
    case PN_GAS_MIXTURE_LAW_VARIABLE: {
        if (g->mixture && g->mixture->liquid_phase == 1) return DpDTFromVolume(p, T, gas);
        double v = VolumeFor(g, p, T, gas);
        return CubicEosDpDT(&v, p, T, g);
    }
    case PN_GAS_MIXTURE_SIMPLE_FIXED:
    case PN_GAS_MIXTURE_SIMPLE_VARIABLE: return DpDTFromVolume(p, T, gas);
    default: UnknownGasType(g, "pndpdt_");
    }
}

double pndhdp_(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    switch (g->gas_type) {
    case PN_GAS_TABLE:
    case PN_GAS_LAW:
    case PN_GAS_OWN_CP: {
        double v = VolumeFor(g, p, T, gas);
        return CubicEosDhDp(&v, p, T, g);
    }
    case PN_GAS_USER: return pnuserdhdp_(p, T, gas);
    case PN_GAS_TPF: return TwoPhaseGasProperty(g, p, T, TpfQuantity::DhDp);
    case PN_GAS_MIXTURE_FIXED:
    case PN_GAS_MIXTURE_VARIABLE:
    case PN_GAS_MIXTURE_LAW_FIXED:
    case PN_GAS_MIXTURE_LAW_VARIABLE: {
        // the gas phase's v - T (dv/dT)_p, without its condensate
        double v = VolumeFor(g, p, T, gas);
        return Blended(g, CubicEosDhDp(&v, p, T, g), p, T, Blend::DhDp);
    }
    case PN_GAS_MIXTURE_SIMPLE_FIXED:
    case PN_GAS_MIXTURE_SIMPLE_VARIABLE: return Blended(g, SpeciesSum(g, p, T, pndhdp_, "pndhdp_"), p, T, Blend::DhDp);
    default: UnknownGasType(g, "pndhdp_");
    }
}

double pncv_(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    if (g->gas_type == PN_GAS_USER) return pnusercv_(p, T, gas);
    if (g->gas_type == PN_GAS_TPF) return TwoPhaseGasProperty(g, p, T, TpfQuantity::Cv);
    const double cp = pncp_(p, T, gas);
    if (IdealGasShortcut(g)) return cp - *g->r;
    const double gap = *T * pndvdt_(p, T, gas) * pndpdt_(p, T, gas);
    // T (dv/dT)_p (dp/dT)_v is x_g r in the ideal-gas limit, where it would be inf * 0 (or inf)
    if (!std::isfinite(gap) && BeyondDoubles(p, T, gas)) return cp - GasShare(g) * *g->r;
    return cp - gap;
}

double pngamma_(double* p, double* T, int* gas) { return pncp_(p, T, gas) / pncv_(p, T, gas); }

double pninvk_(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    if (IdealGasShortcut(g)) return 1.0 / pngamma_(p, T, gas);
    return InverseExponent(p, T, gas);
}

double pncritratio_(double* p, double* T, int* gas)
{
    const double gamma = pngamma_(p, T, gas);
    return std::pow(2.0 / (gamma + 1.0), gamma / (gamma - 1.0));
}

double pnmeaninvk_(double* ratio, double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    const double gamma = pngamma_(p, T, gas);
    if (IdealGasShortcut(g)) return 1.0 / gamma;
    const double n_in = InverseExponent(p, T, gas);
    // At ratio 0 the outlet state is p = 0, T = 0 K, where the exponent is NaN; the inlet's stands
    // for the mean (the flow function is then 0, as for the ideal gas). So it does where the
    // outlet pressure is below the normal doubles, too small for its state to be formed.
    double p2 = *ratio * *p;
    if (*ratio == 0.0 || std::fabs(p2) < std::numeric_limits<double>::min()) return n_in;
    double T2 = *T * std::pow(*ratio, (gamma - 1.0) * *p / (gamma * *T * pndpdt_(p, T, gas)));
    const double n_out = InverseExponent(&p2, &T2, gas);
    return 0.5 * (n_in + n_out);
}

double pnflowfn_(double* ratio, double* p, double* T, int* gas)
{
    const double n = pnmeaninvk_(ratio, p, T, gas);
    const double rho = pnrho_(p, T, gas);
    return FlowFunctionCore(*ratio, *p, *T, n, rho);
}

double pnsound_(double* p, double* T, int* gas)
{
    CheckedGas(gas);
    double v = 1.0 / pnrho_(p, T, gas);
    return CubicEosSoundSpeed(&v, p, T, gas);
}

double pntisen_(double* p1, double* T, double* p2, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    const double gamma = pngamma_(p1, T, gas);
    double e = (gamma - 1.0) / gamma;
    if (!IdealGasShortcut(g)) e /= *T * pndpdt_(p1, T, gas) / *p1;
    return *T * std::pow(*p2 / *p1, e);
}

double pnnu_(double* p, double* T, int* gas) { return pnmu_(p, T, gas) / pnrho_(p, T, gas); }

double pnbeta_(double* p, double* T, int* gas)
{
    const double rho = pnrho_(p, T, gas);
    if (rho == 0.0) return 1.0 / *T;  // the ideal-gas limit, where it would be 0 * inf
    return rho * pndvdt_(p, T, gas);
}

double pnz_(double* p, double* T, int* gas)
{
    pn_gas* g = CheckedGas(gas);
    double v = 1.0 / pnrho_(p, T, gas);
    // p v / (r T) of the ideal-gas limit (x_g of it with a condensate), where it would be 0 * inf
    if (std::isinf(v)) return GasShare(g);
    return CubicEosCompressibility(&v, p, T, gas);
}

int pnth_(double* p, double* h, int* gas, double* T, int* steps)
{
    return TemperatureFromEnthalpy(p, h, gas, T, steps);
}

int pnth2_(double* p, double* h, int* gas, double* T, int* steps)
{
    return TemperatureFromEnthalpy(p, h, gas, T, steps);
}

void CheckGasValidity(double* p, double* T, int* gas)
{
    if (*T <= 0.0 || *p < 0.0) {
        if (!isfirstcall()) {
            RequestStepReduction();
            return;
        }
    }
    pn_gas* g = CheckedGas(gas);
    const int t = g->gas_type;
    if (t == PN_GAS_USER || t == PN_GAS_TPF || IsSimpleMixture(t)) return;
    if (!isprintevaluation()) return;
    PN_Gas_Props* props = Props();
    const double TT = *T;
    DomainWarning(props, g, TT, g->eos_tmin, g->eos_tmax,
                  "\nWarning: minimum temperature of validity domain for equation of state has been reached (T = "
                  "%.3fK < Tmin = %.3fK) at t = %f s",
                  "\nWarning: maximum temperature of validity domain for equation of state has been reached (T = "
                  "%.3fK > Tmax = %.3fK) at t = %f s");
    double lo = 0.0, hi = 0.0, mid = 0.0;
    GetCpRange(&lo, &hi, &mid, gas);
    DomainWarning(props, g, TT, lo, hi,
                  "\nWarning: minimum temperature of validity domain for Cp, h and s has been reached (T = %.3fK < "
                  "Tmin = %.3fK) at t = %f s",
                  "\nWarning: maximum temperature of validity domain for Cp, h and s has been reached (T = %.3fK > "
                  "Tmax = %.3fK) at t = %f s");
    if (g->cubic_kind != 0)
        DomainWarning(props, g, TT, g->eos_tmin, g->eos_tmax,
                      "\nWarning: minimum temperature of validity domain for Cp, h and s has been reached for "
                      "residual part that depends on the equation of state (T = %.3fK < Tmin = %.3fK) at t = %f s",
                      "\nWarning: maximum temperature of validity domain for Cp, h and s has been reached for "
                      "residual part that depends on the equation of state (T = %.3fK > Tmax = %.3fK) at t = %f s");
    if (g->mu_count >= 2)
        DomainWarning(props, g, TT, g->mu_bounds[0], g->mu_bounds[g->mu_count - 2],
                      "\nWarning: minimum temperature of validity domain for mu has been reached (T = %.3fK < Tmin "
                      "= %.3fK) at t = %f s",
                      "\nWarning: maximum temperature of validity domain for mu has been reached (T = %.3fK > Tmax "
                      "= %.3fK) at t = %f s");
    if (g->lambda_count >= 2)
        DomainWarning(props, g, TT, g->lambda_bounds[0], g->lambda_bounds[g->lambda_count - 2],
                      "\nWarning: minimum temperature of validity domain for lambda has been reached (T = %.3fK < "
                      "Tmin = %.3fK) at t= %f s",
                      "\nWarning: maximum temperature of validity domain for lambda has been reached (T = %.3fK > "
                      "Tmax = %.3fK) at t = %f s");
}

}  // extern "C"
