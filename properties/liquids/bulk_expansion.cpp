#include "properties/liquids/bulk_expansion.h"

#include <cmath>

#include "properties/liquids/density.h"
#include "properties/liquids/diesel.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"

using namespace zyr::properties::liquids;

namespace {

// dv/dp and dv/dT of the specific-volume polynomial.
double PolyDvDp(const thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double* a = f->v_coef;
    const double dT = *node->T - f->poly_ref_T, dp = *node->p - f->poly_ref_p;
    if (f->data_code == 2.0) return a[2] + a[3] * dT + 2.0 * a[4] * dp;
    return a[2] + a[3] * dT + a[7] * dT * dT + 2.0 * dp * (a[4] + a[5] * dT + a[6] * dT * dT) +
           3.0 * dp * dp * (a[8] + a[9] * dT + a[10] * dT * dT);
}

double PolyDvDT(const thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double* a = f->v_coef;
    const double dT = *node->T - f->poly_ref_T, dp = *node->p - f->poly_ref_p;
    if (f->data_code == 2.0) return a[0] + 2.0 * a[1] * dT + a[3] * dp;
    return a[0] + 2.0 * a[1] * dT +
           dp * (a[3] + 2.0 * a[7] * dT + dp * (a[5] + 2.0 * a[6] * dT + dp * (a[9] + 2.0 * a[10] * dT)));
}

double PolyD2vDT2(const thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double* a = f->v_coef;
    if (f->data_code == 2.0) return 2.0 * a[1];
    const double dp = *node->p - f->poly_ref_p;
    return 2.0 * (a[1] + dp * (a[7] + dp * (a[6] + dp * a[10])));
}

}  // namespace

namespace zyr::properties::liquids {

void LiquidVolumeSlopes(thh_node* node, double* v, double* vT, double* vTT)
{
    const th_fluid* f = node->fluid;
    const double rho = thh_liquid_density(node);
    *v = 1.0 / rho;
    if (f->density_law >= 1) {
        // The Tait law's own derivatives, scaled to the density the mixture weighs (as its
        // expansion coefficient is): v_T = alpha v, v_TT = v (2 alpha^2 - rho_TT / rho).
        const double rt = thh_tait_density(node), a = thh_tait_expansion(node);
        *vT = a * *v;
        *vTT = *v * (2.0 * a * a - thh_tait_d2rho_dT2(node) / rt);
    } else {
        *vT = PolyDvDT(node);
        *vTT = PolyD2vDT2(node);
    }
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_bulk_modulus_mix(thh_node* node, double rho_l, double K_l)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double xt = *node->xt, Kg = f->gas_n * p;
    // K = sum(y_i / rho_i) / sum(y_i / (rho_i K_i)) with the gas and vapour volumes G (modulus n p)
    // and the liquid's L (volume) and Lk (volume over modulus), formed as n p (L + G) / (G + n p Lk):
    // at dilute pressures G / (n p) overflowed (K was 0 or NaN at 1e-300 Pa for n p).
    auto mix = [&](double G, double L, double Lk) { return G == 0.0 ? L / Lk : Kg * (L + G) / (G + Kg * Lk); };
    if (f->aeration_mode == 3) {
        const double fv = thh_vapour_fraction(node);
        // Where there is no vapour (fv = 0) its density is not evaluated: a fluid without vapour has
        // none (0 or not finite), which would turn the vanishing vapour term into NaN.
        const double rho_v = fv > 0.0 ? WeightVapourDensity(node) : 1.0, rho_g = WeightGasDensity(node);
        const double L = (1.0 - xt) * (1.0 - fv) / rho_l;
        return mix((1.0 - xt) * PhaseShare(fv, rho_v) + PhaseShare(*node->xu, rho_g), L, L / K_l);
    }
    if (p >= thh_gas_saturation_pressure(node)) return K_l;
    if (p >= Pvaph(f)) {
        // A fluid without vapour (pvaph = 0) meets the floor here: the released gas has no
        // density and the formula is inf/inf; its limit is the gas's n p = 0.
        if (p == 0.0) return xt * thh_gas_release_fraction(node) > 0.0 ? 0.0 : K_l;
        const double L = (1.0 - xt) / rho_l;
        return mix(PhaseShare(xt * thh_gas_release_fraction(node), thh_gas_density(node)), L, L / K_l);
    }
    if (p > Pvapl(f)) {
        const double fv = thh_vapour_fraction(node);
        const double rho_g = thh_gas_density(node), rho_v = thh_vapour_density(node);
        const double L = (1.0 - fv) * (1.0 - xt) / rho_l;
        return mix(PhaseShare(xt, rho_g) + (1.0 - xt) * PhaseShare(fv, rho_v), L, L / K_l);
    }
    return Kg;
}

double thh_bulk_modulus(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_fn_node[THH_NODE_BULK]) return f->user_fn_node[THH_NODE_BULK](node);
    if (f->user_fn_pti[THH_PTI_BULK])
        return f->user_fn_pti[THH_PTI_BULK](node->p, node->T, &node->fluid_index, &f->cav_model);
    thh_check_limits(node);
    double rho_l = 0.0, K_l;
    if (f->density_law >= 1) {
        K_l = thh_tait_bulk_modulus(node);
        if (f->cav_model != 0) rho_l = thh_liquid_density(node);
    } else {
        rho_l = thh_liquid_density(node);
        K_l = -1.0 / (rho_l * PolyDvDp(node));
    }
    if (PositivityFailed(K_l, &f->branch[THH_BRANCH_BULK]))
        thh_error(node, "\nBulk modulus should be greater than zero.\n");
    switch (f->cav_model) {
    case 0: return K_l;
    case 1: return thh_bulk_modulus_diesel(node, rho_l, K_l);
    default: return thh_bulk_modulus_mix(node, rho_l, K_l);
    }
}

double thh_bulk_modulus_eq(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_fn_node[THH_NODE_BULK]) return f->user_fn_node[THH_NODE_BULK](node);
    if (f->user_fn_pti[THH_PTI_BULK])
        return f->user_fn_pti[THH_PTI_BULK](node->p, node->T, &node->fluid_index, &f->cav_model);
    const double K = thh_bulk_modulus(node);
    if (f->user_mode == 1 || f->user_fn_pti[THH_PTI_DENSITY] || f->cav_model == 0) return K;
    // At the pressure floor a modulus of 0 stays 0 (1 / (1/K + E) with 1/K infinite): the release
    // term divides by a gas density of 0 there.
    if (K == 0.0 && *node->p == 0.0) return 0.0;
    if (f->cav_model == 1) return 1.0 / (1.0 / K + thh_bulk_modulus_release_diesel(node));
    if (f->cav_model == 3) thh_update_vapour_pressures(node->T, &node->fluid_index);
    const double p = *node->p, xt = *node->xt;
    const double rho_l = thh_liquid_density(node);
    double E = 0.0;
    if (f->aeration_mode == 3) {
        const double dfv = thh_vapour_fraction_dp(node);
        // The release term only where dfv/dp != 0: elsewhere it is 0, and a vapour density of 0 (no
        // vapour) made 0 * inf = NaN.
        if (dfv != 0.0) {
            const double fv = thh_vapour_fraction(node), rho_v = thh_vapour_density(node);
            E = -(1.0 - xt) * dfv * (1.0 / rho_v - 1.0 / rho_l) /
                (((1.0 - fv) / rho_l + fv / rho_v) * (1.0 - xt) + *node->xu / thh_gas_density(node));
        }
    } else if (p < thh_gas_saturation_pressure(node) && p >= Pvaph(f)) {
        const double rho_g = thh_gas_density(node);
        E = -PhaseShare(xt * thh_gas_release_fraction_dp(node), rho_g) /
            (PhaseShare(xt * thh_gas_release_fraction(node), rho_g) + (1.0 - xt) / rho_l);
    } else if (p < Pvaph(f) && p > Pvapl(f)) {
        const double fv = thh_vapour_fraction(node), rho_v = thh_vapour_density(node);
        E = -(1.0 - xt) * thh_vapour_fraction_dp(node) * (1.0 / rho_v - 1.0 / rho_l) /
            (((1.0 - fv) / rho_l + fv / rho_v) * (1.0 - xt) + xt / thh_gas_density(node));
    }
    return 1.0 / (1.0 / K + E);
}

double thh_bulk_modulus_liquid(thh_node* node)
{
    ModelOverride hold(node->fluid, 0);
    return thh_bulk_modulus(node);
}

}  // extern "C"

namespace zyr::properties::liquids {

// frozen: the phases keep their mass fractions (no vapour formation or gas release with T).
double ExpansionMix(thh_node* node, double rho_l, double alpha_l, bool frozen)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double xt = *node->xt, d = 1.0 / (*node->T + kT0);
    double c = 0.0;
    const double dfvdT = frozen ? 0.0 : thh_vapour_fraction_dT(node, &c);
    // The vapour's own expansion is that of its density law, 1/T_K: the law's reference density
    // goes with the vapour pressure it was formed at, not with pvaph(T) (whose dpvaph/dT term
    // made the vapour a different gas at every temperature).
    const double alpha_v = d;
    if (f->aeration_mode == 3) {
        const double fv = thh_vapour_fraction(node);
        // Without vapour (fv = 0 and dfv/dT = 0) the vapour terms vanish and its density is not
        // evaluated: a fluid without vapour has none (0 for pvaph = 0), and 0 * (p/0)^(1/n) made
        // alpha NaN.
        const bool vapour = fv != 0.0 || dfvdT != 0.0;
        const double rho_v = vapour ? WeightVapourDensity(node) : 1.0;
        const double rho_g = WeightGasDensity(node), xu = *node->xu;
        return ((1.0 - xt) *
                    (alpha_l * (1.0 - fv) / rho_l + alpha_v * fv / rho_v + dfvdT * (1.0 / rho_v - 1.0 / rho_l)) +
                d * xu / rho_g) /
               ((1.0 - xt) * ((1.0 - fv) / rho_l + fv / rho_v) + xu / rho_g);
    }
    const double psat = thh_gas_saturation_pressure(node);
    if (p >= psat) return alpha_l;
    const double pvh = Pvaph(f);
    if (p >= pvh) {
        const double fg = thh_gas_release_fraction(node), rho_g = thh_gas_density(node);
        double o = 0.0;
        if (NoVapour(f)) {
            ClearPvaph(f);
        } else if (f->cav_model == 3 && p > pvh && !frozen) {
            const double D = psat - pvh, w = (p - pvh) / D, s = w * (1.0 - w);
            const double G = f->solubility_mode == 1 ? -630.0 * s * s * s * s : 2.0 * s * s * (196.0 * s - 57.0);
            o = thh_dpvaph_dT(node) * (p - psat) / (D * D) * G;
        }
        // A fluid without vapour meets the floor here (pvaph = 0): the released gas has no
        // density and the formula is inf/inf; its limit leaves the gas alone, (o + d fg) / fg.
        if (p == 0.0 && xt * fg > 0.0) return (o + d * fg) / fg;
        return (alpha_l * (1.0 - xt) / rho_l + PhaseShare((o + d * fg) * xt, rho_g)) /
               ((1.0 - xt) / rho_l + PhaseShare(xt * fg, rho_g));
    }
    const double rho_g = WeightGasDensity(node), rho_v = WeightVapourDensity(node);
    if (p > Pvapl(f)) {
        const double fv = thh_vapour_fraction(node);
        return ((alpha_l * (1.0 - fv) - dfvdT) * (1.0 - xt) / rho_l + d * xt / rho_g +
                (alpha_v * fv + dfvdT) * (1.0 - xt) / rho_v) /
               (xt / rho_g + (1.0 - fv) * (1.0 - xt) / rho_l + (1.0 - xt) * fv / rho_v);
    }
    return (d * xt / rho_g + alpha_v * (1.0 - xt) / rho_v) / ((1.0 - xt) / rho_v + xt / rho_g);
}

double ExpansionOf(thh_node* node, bool frozen)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1) return thh_default_user_expansion(node->p, node->T, &node->fluid_index);
    if (f->user_fn_node[THH_NODE_EXPANSION]) return f->user_fn_node[THH_NODE_EXPANSION](node);
    if (f->user_fn_pti[THH_PTI_EXPANSION])
        return f->user_fn_pti[THH_PTI_EXPANSION](node->p, node->T, &node->fluid_index, nullptr);
    thh_check_limits(node);
    double rho_l = 0.0, alpha_l;
    if (f->density_law >= 1) {
        alpha_l = thh_tait_expansion(node);
        if (f->cav_model != 0) rho_l = thh_liquid_density(node);
    } else {
        rho_l = thh_liquid_density(node);
        alpha_l = rho_l * PolyDvDT(node);
    }
    switch (f->cav_model) {
    case 0: return alpha_l;
    case 1: return DieselExpansion(node, rho_l, alpha_l, frozen);
    default: return ExpansionMix(node, rho_l, alpha_l, frozen);
    }
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_expansion_mix(thh_node* node, double rho_l, double alpha_l)
{
    return ExpansionMix(node, rho_l, alpha_l, false);
}

double thh_expansion(thh_node* node) { return ExpansionOf(node, false); }

double thh_expansion_liquid(thh_node* node)
{
    ModelOverride hold(node->fluid, 0);
    return thh_expansion(node);
}

THH_PTI_ENTRY(tfbulkpti_, thh_bulk_modulus_eq)
THH_PTXI_ENTRY(tfbulkptxi_, thh_bulk_modulus_eq)
THH_NODE_ENTRY(tfbulknode_, thh_bulk_modulus_eq)
THH_PTI_ENTRY(tfbulkfrpti_, thh_bulk_modulus)
THH_PTXI_ENTRY(tfbulkfrptxi_, thh_bulk_modulus)
THH_NODE_ENTRY(tfbulkfrnode_, thh_bulk_modulus)
THH_PTI_ENTRY(tfbulkliqpti_, thh_bulk_modulus_liquid)
THH_PTI_ENTRY(tfalphapti_, thh_expansion)
THH_PTI_ENTRY(tfalphapti2_, thh_expansion)
THH_PTXI_ENTRY(tfalphaptxi_, thh_expansion)
THH_NODE_ENTRY(tfalphanode_, thh_expansion)

double tfbulkliqstdi_(int* index)
{
    double p = kPatm, T = 20.0;
    return tfbulkliqpti_(&p, &T, index);
}

double tfbulkmixpti_(double* p, double* T, int* index, double rho_l, double K_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_bulk_modulus_mix(&s, rho_l, K_l);
}

double tfalphamixpti_(double* p, double* T, int* index, double rho_l, double alpha_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_expansion_mix(&s, rho_l, alpha_l);
}

}  // extern "C"
