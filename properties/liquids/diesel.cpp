#include "properties/liquids/diesel.h"

#include <cmath>
#include <cstdio>

#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "core/discontinuity.h"
#include "core/messages.h"

using namespace zyr::properties::liquids;

namespace {

constexpr double kAirDensityN = 1.293;       // air density at normal conditions [kg/m3]
constexpr double kAirDensityNT = 353.18295;  // 1.293 x 273.15

double VapourReferenceT(const th_fluid* f)
{
    const double g = f->pvaph - kPatm;
    return kT0 + g * (1.41e-7 - 1.98e-16 * g);
}

// Liquid-vapour density and the vapour volume fraction at the node's pressure.
double LiquidVapourDensity(thh_node* node, double rho_l, double* fv_out)
{
    const th_fluid* f = node->fluid;
    const double p = *node->p;
    if (p >= f->pvaph) {
        *fv_out = 0.0;
        return rho_l;
    }
    if (p <= f->pvapl) {
        *fv_out = 1.0;
        return thh_vapour_density_diesel(node);
    }
    const double fv = thh_vapour_fraction(node);
    *fv_out = fv;
    return (1.0 - fv) * rho_l + fv * thh_vapour_density_diesel(node);
}

// Air volume fraction at the state from the liquid-vapour density.
double AirFraction(thh_node* node, double rho_lv, double* phi0_out)
{
    const th_fluid* f = node->fluid;
    const double phi0 = thh_air_volume_fraction_n(node);
    *phi0_out = phi0;
    if (!(phi0 > 0.0)) return 0.0;
    const double rho_a = thh_air_density(node);
    if (rho_a > 0.0) {
        const double b = kAirDensityN * phi0 / rho_a;
        const double fr = f->liq_density_n / rho_lv;
        return b / (fr * (1.0 - phi0) + b);
    }
    // At the pressure floor p = 0 the air density is 0, b and f are infinite and phi was 0/0. It
    // is its limit (b/f) / ((1 - phi0) + b/f), b/f = 1.293 phi0 rho_lv / (rho_a liq_density_n):
    // all air where liquid is left; in the vapour band rho_lv = rho_v and rho_a both go as p^(1/n),
    // so rho_v / rho_a is the ratio of the two laws' factors, whatever p.
    if (rho_lv > 0.0) return 1.0;
    const double ratio =
        f->vap_density_n * VapourReferenceT(f) / kAirDensityNT * std::pow(kPatm / f->pvaph, f->gas_n_inv);
    const double r = kAirDensityN * phi0 * ratio / f->liq_density_n;
    return r / ((1.0 - phi0) + r);
}

// The positivity check of the diesel laws: fatal in free mode whatever the quiet flag.
void Check(thh_node* node, double value, int branch, const char* head, const char* what)
{
    th_fluid* f = node->fluid;
    if (PositivityFailed(value, &f->branch[branch])) {
        FPrintMessage(stderr, head, node->fluid_index);
        FPrintMessage(stderr, "%s", what);
        ExitSimulation(1);
    }
}

double AirEntropy(thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double TK = *node->T + kT0, TrK = f->ref_T + kT0;
    return f->gas_cp * std::log(TK / TrK) + f->s_ref -
           std::pow(kPatm, f->gas_n_inv) * GasPressureFunction(f, *node->p) / kAirDensityNT;
}

double AirEnthalpy(const thh_node* node)
{
    const th_fluid* f = node->fluid;
    return f->h_ref + (*node->T - f->ref_T) * f->gas_cp;
}

double LiquidDensity(thh_node* node) { return thh_liquid_density(node); }

}  // namespace

namespace zyr::properties::liquids {

// frozen: the vapour keeps its mass fraction y_v (the law of fv(p) moves it with T through the
// phases' densities).
double DieselExpansion(thh_node* node, double rho_l, double alpha_l, bool frozen)
{
    PressureFloor(node);
    const double TK = *node->T + kT0;
    double fv;
    const double rho_lv = LiquidVapourDensity(node, rho_l, &fv);
    double a_lv;
    if (*node->p >= node->fluid->pvaph)
        a_lv = alpha_l;
    else if (*node->p <= node->fluid->pvapl)
        a_lv = 1.0 / TK;
    else if (!frozen)
        a_lv = (rho_l * (1.0 - fv) * alpha_l + thh_vapour_density_diesel(node) * fv / TK) / rho_lv;
    else {
        const double yv = thh_vapour_density_diesel(node) * fv / rho_lv;
        a_lv = ((1.0 - yv) * alpha_l / rho_l + yv / (thh_vapour_density_diesel(node) * TK)) * rho_lv;
    }
    double phi0;
    const double phi = AirFraction(node, rho_lv, &phi0);
    return phi0 > 0.0 ? (1.0 - phi) * a_lv + phi / TK : a_lv;
}

// frozen: each phase keeps its mass fraction and its own specific heat.
double DieselCp(thh_node* node, double cp_l, bool frozen)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node), xt = DieselAirMassFraction(node);
    double cp;
    if (p >= f->pvaph) {
        cp = (1.0 - xt) * cp_l + xt * f->gas_cp;
    } else if (p > f->pvapl && !frozen) {
        // T (ds/dT)_p of the band's entropy: the liquid's, less T_K times the integral of W_TT.
        cp = (1.0 - xt) * (cp_l - (*node->T + kT0) * VapourBandIntegrals(node, p).C) + xt * f->gas_cp;
    } else if (p > f->pvapl) {
        const double yv = thh_vapour_mass_fraction_diesel(node, LiquidDensity(node));
        cp = (1.0 - xt) * ((1.0 - yv) * cp_l + yv * VapourAnchorAt(node).cp) + xt * f->gas_cp;
    } else {
        // the band's cp at its foot, as for models 2 and 3
        cp = (1.0 - xt) * VapourAnchorAt(node).cp + xt * f->gas_cp;
    }
    Check(node, cp, THH_BRANCH_CP, "\nError in ThermoFluid %d\n", "\nspecific heat should be greater than zero\n");
    return cp;
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_vapour_density_diesel(thh_node* node)
{
    if (node->valid[THH_VALID_VAPOUR_DENSITY]) return node->cache[THH_CACHE_VAPOUR_DENSITY];
    const th_fluid* f = node->fluid;
    return f->vap_density_n * VapourReferenceT(f) / (*node->T + kT0) * std::pow(*node->p / f->pvaph, f->gas_n_inv);
}

double thh_air_density(thh_node* node)
{
    if (node->valid[THH_VALID_GAS_DENSITY]) return node->cache[THH_CACHE_GAS_DENSITY];
    return kAirDensityNT / (*node->T + kT0) * std::pow(*node->p / kPatm, node->fluid->gas_n_inv);
}

double thh_vapour_mass_fraction_diesel(thh_node* node, double rho_l)
{
    double fv;
    const double rho_lv = LiquidVapourDensity(node, rho_l, &fv);
    if (fv == 0.0) return 0.0;
    return thh_vapour_density_diesel(node) * fv / rho_lv;
}

void thh_vapour_fraction_terms_diesel(thh_node* node, double rho_l, double* dyv_dp, double* dyv_dT)
{
    const double fv = thh_vapour_fraction(node), rho_v = thh_vapour_density_diesel(node);
    const double rho_lv = (1.0 - fv) * rho_l + fv * rho_v;
    const double K = thh_bulk_modulus_liquid(node), a = thh_expansion_liquid(node);
    const double TK = *node->T + kT0, p = *node->p;
    const double q = rho_v * rho_l / (rho_lv * rho_lv);
    *dyv_dp = q * (thh_vapour_fraction_dp(node) + fv * (1.0 - fv) * (1.0 / (node->fluid->gas_n * p) - 1.0 / K));
    *dyv_dT = q * fv * (1.0 - fv) * (a - 1.0 / TK);
}

double thh_air_volume_fraction_n(thh_node* node)
{
    const th_fluid* f = node->fluid;
    if (f->aeration_mode == 1) return f->gas_content;
    const double xt = *node->xt;
    return xt * f->liq_density_n / ((1.0 - xt) * kAirDensityN + xt * f->liq_density_n);
}

double thh_vapour_entropy_diesel(thh_node* node)
{
    // The band's entropy at its foot continued with the vapour's density law, as for models 2
    // and 3 (not vap_cp ln(T_K / T_ref) + s_ref, which stepped at pvapl).
    return VapourEntropy(node);
}

double thh_density_diesel(thh_node* node, double rho_l)
{
    th_fluid* f = node->fluid;
    PressureFloor(node);
    double fv;
    const double rho_lv = LiquidVapourDensity(node, rho_l, &fv);
    if (f->setup_flag) {
        f->setup_flag = 0;
        f->liq_density_n = rho_lv;
        const double c = f->gas_content;
        f->xt_default = kAirDensityN * c / ((1.0 - c) * rho_lv + kAirDensityN * c);
    }
    double phi0;
    const double phi = AirFraction(node, rho_lv, &phi0);
    const double rho = phi0 > 0.0 ? (1.0 - phi) * rho_lv + phi * thh_air_density(node) : rho_lv;
    Check(node, rho, THH_BRANCH_MIXTURE_DENSITY, "\nError in thermal hydraulic fluid %d\n",
          "\ndensity should be greater than zero.\n");
    return rho;
}

double thh_viscosity_diesel(thh_node* node, double rho_l, double mu_l)
{
    th_fluid* f = node->fluid;
    PressureFloor(node);
    double fv;
    const double rho_lv = LiquidVapourDensity(node, rho_l, &fv);
    const double mu_lv = (1.0 - fv) * mu_l + fv * f->vap_viscosity;
    double phi0;
    const double phi = AirFraction(node, rho_lv, &phi0);
    const double mu = phi0 > 0.0 ? (1.0 - phi) * mu_lv + phi * f->gas_viscosity : mu_lv;
    Check(node, mu, THH_BRANCH_VISCOSITY, "\nError in thermal hydraulic fluid %d\n",
          "\nabsolute viscosity should be greater than zero.\n");
    return mu;
}

double thh_conductivity_diesel(thh_node* node, double lambda_l)
{
    th_fluid* f = node->fluid;
    PressureFloor(node);
    const double rho_l = LiquidDensity(node);  // at the floored pressure
    double fv;
    const double rho_lv = LiquidVapourDensity(node, rho_l, &fv);
    const double l_lv = (1.0 - fv) * lambda_l + fv * f->vap_lambda;
    double phi0;
    const double phi = AirFraction(node, rho_lv, &phi0);
    const double lambda = phi0 > 0.0 ? (1.0 - phi) * l_lv + phi * f->gas_lambda : l_lv;
    Check(node, lambda, THH_BRANCH_CONDUCTIVITY, "\nError in ThermoFluid %d\n",
          "\nthermal conductivity should be greater than zero");
    return lambda;
}

double thh_expansion_diesel(thh_node* node, double rho_l, double alpha_l)
{
    return DieselExpansion(node, rho_l, alpha_l, false);
}

double thh_bulk_modulus_diesel(thh_node* node, double rho_l, double K_l)
{
    const th_fluid* f = node->fluid;
    const double p = PressureFloor(node), m = DieselAirMassFraction(node), n = f->gas_n;
    const double rho_a = thh_air_density(node);
    double wv = 0.0, wl = 1.0, rho_v = 1.0;
    if (p <= f->pvapl) {
        wv = 1.0;
        wl = 0.0;
    } else if (p < f->pvaph) {
        wv = thh_vapour_mass_fraction_diesel(node, rho_l);
        wl = 1.0 - wv;
    }
    // At the pressure floor p = 0 the gas and vapour volumes are infinite and the formula is
    // inf/inf: its limit is n p = 0 when there is air or vapour, else the liquid's modulus.
    if (p == 0.0) return m > 0.0 || wv > 0.0 ? 0.0 : K_l;
    if (wv > 0.0) rho_v = thh_vapour_density_diesel(node);
    const double vl = wl > 0.0 ? wl / rho_l : 0.0;
    const double kl = wl > 0.0 ? wl / (K_l * rho_l) : 0.0;
    // With the air and vapour volume G (modulus n p), n p (G + L) / (G + n p Lk): at dilute pressures
    // G / (n p) overflowed (K was NaN at 1e-300 Pa for n p).
    const double G = PhaseShare(m, rho_a) + (1.0 - m) * PhaseShare(wv, rho_v);
    if (G == 0.0) return vl / kl;
    return n * p * (G + (1.0 - m) * vl) / (G + n * p * (1.0 - m) * kl);
}

double thh_bulk_modulus_release_diesel(thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double p = *node->p;
    if (!(p > f->pvapl && p < f->pvaph)) return 0.0;
    const double m = DieselAirMassFraction(node);
    const double rho_l = LiquidDensity(node), rho_v = thh_vapour_density_diesel(node);
    const double yv = thh_vapour_mass_fraction_diesel(node, rho_l);
    double dp = 0.0, dT = 0.0;
    thh_vapour_fraction_terms_diesel(node, rho_l, &dp, &dT);
    return (1.0 / rho_l - 1.0 / rho_v) * (1.0 - m) * dp /
           ((yv / rho_v + (1.0 - yv) / rho_l) * (1.0 - m) + m / thh_air_density(node));
}

double thh_cp_diesel(thh_node* node, double cp_l) { return DieselCp(node, cp_l, false); }

double thh_enthalpy_diesel(thh_node* node, double h_l)
{
    const double p = PressureFloor(node), m = DieselAirMassFraction(node);
    return (1.0 - m) * LiquidVapourEnthalpy(node, p, h_l) + m * AirEnthalpy(node);
}

double thh_entropy_diesel(thh_node* node, double s_l)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node), m = DieselAirMassFraction(node), sa = AirEntropy(node);
    if (p >= f->pvaph) return (1.0 - m) * s_l + m * sa;
    // The band continues the law of its top with (ds/dp)_T = -(dv/dT)_p of the band's density.
    if (p > f->pvapl) return (1.0 - m) * (s_l - VapourBandIntegrals(node, p).S) + m * sa;
    return (1.0 - m) * thh_vapour_entropy_diesel(node) + m * sa;
}

double thh_void_fraction_diesel(thh_node* node)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    if (p <= f->pvapl) return 1.0;
    const double rho_l = LiquidDensity(node);
    double fv;
    const double rho_lv = LiquidVapourDensity(node, rho_l, &fv);
    double phi0;
    const double phi = AirFraction(node, rho_lv, &phi0);
    if (p >= f->pvaph) return phi;
    return phi + (1.0 - phi) * fv;
}

double thh_gas_density_rate_diesel(thh_node* node)
{
    const th_fluid* f = node->fluid;
    // A node registered without a rate variable for xt (null pointer) has a rate of 0.
    const double p = *node->p, dxt = node->dxtdt ? *node->dxtdt : 0.0;
    // No gas transfer, no rate: at the pressure floor the specific volumes below are infinite
    // and 0 * inf made it NaN.
    if (dxt == 0.0) return 0.0;
    const double ra = 1.0 / thh_air_density(node);
    if (p >= f->pvaph) return dxt * (ra - 1.0 / LiquidDensity(node));
    if (p <= f->pvapl) return dxt * (ra - 1.0 / thh_vapour_density_diesel(node));
    const double rho_l = LiquidDensity(node), yv = thh_vapour_mass_fraction_diesel(node, rho_l);
    return dxt * (ra - (1.0 - yv) / rho_l - yv / thh_vapour_density_diesel(node));
}

double thh_gas_enthalpy_rate_diesel(thh_node* node)
{
    const th_fluid* f = node->fluid;
    // A node registered without a rate variable for xt (null pointer) has a rate of 0.
    const double p = *node->p, dxt = node->dxtdt ? *node->dxtdt : 0.0;
    // The material the gas joins is the liquid and vapour of the enthalpy's own bands:
    // Q = (dh/dxt)_(p,T) dxt/dt.
    const double hm = LiquidVapourEnthalpy(node, p, p > f->pvapl ? thh_enthalpy_liquid(node) : 0.0);
    return (AirEnthalpy(node) - hm) * dxt;
}

double thh_isentropic_release_diesel(thh_node* node)
{
    const double rho_l = LiquidDensity(node);
    double dp = 0.0, dT = 0.0;
    thh_vapour_fraction_terms_diesel(node, rho_l, &dp, &dT);
    return (thh_vapour_entropy_diesel(node) - thh_liquid_entropy(node)) * (1.0 - DieselAirMassFraction(node)) * dp;
}

void thh_cavitation_energy_terms_diesel(thh_node* node, double* out1, double* out2, double* out3)
{
    const th_fluid* f = node->fluid;
    const double p = *node->p;
    if (p <= f->pvapl || p >= f->pvaph) return;
    const double xt = DieselAirMassFraction(node), TK = *node->T + kT0;
    const double rho_l = LiquidDensity(node), rho_v = thh_vapour_density_diesel(node);
    const double yv = thh_vapour_mass_fraction_diesel(node, rho_l);
    double dp = 0.0, dT = 0.0;
    thh_vapour_fraction_terms_diesel(node, rho_l, &dp, &dT);
    const double D = (thh_vapour_enthalpy(node) - thh_enthalpy_liquid(node)) * (1.0 - xt);
    *out1 = TK * (1.0 - xt) * (1.0 - yv) * thh_expansion_liquid(node) / rho_l + xt / thh_air_density(node) +
            (1.0 - xt) * yv / rho_v;
    *out2 = D * dp;
    *out3 = D * dT;
}

#define THH_DIESEL_ENTRY1(name, law)                        \
    double name(double* p, double* T, int* index, double a) \
    {                                                       \
        thh_node s;                                         \
        StateInit(&s, p, T, index);                         \
        return law(&s, a);                                  \
    }
#define THH_DIESEL_ENTRY2(name, law)                                  \
    double name(double* p, double* T, int* index, double a, double b) \
    {                                                                 \
        thh_node s;                                                   \
        StateInit(&s, p, T, index);                                   \
        return law(&s, a, b);                                         \
    }
THH_DIESEL_ENTRY1(tfrhodieselpti_, thh_density_diesel)
THH_DIESEL_ENTRY2(tfbulkdieselpti_, thh_bulk_modulus_diesel)
THH_DIESEL_ENTRY2(tfmudieselpti_, thh_viscosity_diesel)
THH_DIESEL_ENTRY2(tfalphadieselpti_, thh_expansion_diesel)
THH_DIESEL_ENTRY1(tflambdadieselpti_, thh_conductivity_diesel)
THH_DIESEL_ENTRY1(tfcpdieselpti_, thh_cp_diesel)
THH_DIESEL_ENTRY1(tfhdieselpti_, thh_enthalpy_diesel)
THH_DIESEL_ENTRY1(tfsdieselpti_, thh_entropy_diesel)

}  // extern "C"
