#include "properties/liquids/enthalpy.h"

#include <cmath>

#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/diesel.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"

using namespace zyr::properties::liquids;

namespace zyr::properties::liquids {

double LiquidVapourEnthalpy(thh_node* node, double p, double h_l)
{
    const th_fluid* f = node->fluid;
    const bool diesel = f->cav_model == 1;
    const double pvh = diesel ? f->pvaph : Pvaph(f), pvl = diesel ? f->pvapl : Pvapl(f);
    if (p >= pvh) return h_l;
    // The band continues the law of its top with (dh/dp)_T = v - T (dv/dT)_p of the band's density.
    if (p > pvl) return h_l + VapourBandIntegrals(node, p).H;
    return thh_vapour_enthalpy(node);
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_vapour_enthalpy(thh_node* node)
{
    // The band's enthalpy at its foot, at every pressure: the vapour's volume is proportional to
    // T_K at fixed p, so (dh/dp)_T = v - T (dv/dT)_p = 0. (Not h_ref + vap_cp (T - ref_T), which
    // stepped from the band's value at pvapl: one Gibbs function over all bands.)
    return VapourAnchorAt(node).h;
}

double thh_enthalpy_mix(thh_node* node, double h_l)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double xt = *node->xt;
    double hg = xt * thh_gas_enthalpy(node);
    // Under model 3 the released gas's share moves with pvaph(T): the enthalpy term that goes with
    // the entropy's, h = g + T s of the gas term xt R_g T_K I of the Gibbs energy.
    if (f->cav_model == 3 && f->aeration_mode != 3) {
        const double TK = *node->T + kT0;
        hg -= xt * GasVolumeFactor(f) * TK * TK * GasReleaseIntegrals(node, p).IT;
    }
    return (1.0 - xt) * LiquidVapourEnthalpy(node, p, h_l) + hg;
}

double thh_enthalpy(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1) return thh_default_user_enthalpy(node->p, node->T, &node->fluid_index);
    if (f->user_fn_node[THH_NODE_ENTHALPY]) return f->user_fn_node[THH_NODE_ENTHALPY](node);
    if (f->user_fn_pti[THH_PTI_ENTHALPY])
        return f->user_fn_pti[THH_PTI_ENTHALPY](node->p, node->T, &node->fluid_index, nullptr);
    if (node->valid[THH_VALID_ENTHALPY]) return node->cache[THH_CACHE_ENTHALPY];
    double h_l;
    if (f->density_law >= 1) {
        h_l = thh_tait_enthalpy(node) + f->h_offset;
    } else {
        thh_check_limits(node);
        const double* e = f->h_coef;
        const double dT = *node->T - f->s_poly_ref_T, dp = *node->p - f->s_poly_ref_p;
        // The reduced density's dp2 coefficient is a4 alone (no a5 dT): its dp3 enthalpy term is a4 / 3,
        // where the derived h_coef 9 = (a4 - a5 T0) / 3 would bring in a5 the density ignores.
        const double X = f->data_code == 2.0
                             ? e[5] + f->v_coef[4] / 3.0 * dp
                             : (e[5] + e[6] * dT + e[7] * dT * dT) + dp * ((e[9] + e[10] * dT + e[11] * dT * dT) +
                                                                           dp * (e[12] + e[13] * dT + e[14] * dT * dT));
        h_l = f->h_offset + dT * (e[0] + e[1] * dT + e[2] * dT * dT) +
              dp * ((e[3] + e[4] * dT + e[8] * dT * dT) + dp * X);
    }
    switch (f->cav_model) {
    case 0: return h_l;
    case 1: return thh_enthalpy_diesel(node, h_l);
    default: return thh_enthalpy_mix(node, h_l);
    }
}

double thh_enthalpy_liquid(thh_node* node)
{
    // The node's cached enthalpy is the mixture's (the refresh stores it with the fluid's own
    // cavitation model), so it is hidden while the liquid law is evaluated.
    class HiddenEnthalpy {
    public:
        explicit HiddenEnthalpy(thh_node* n) : n_(n), valid_(n->valid[THH_VALID_ENTHALPY])
        {
            n_->valid[THH_VALID_ENTHALPY] = 0;
        }
        ~HiddenEnthalpy() { n_->valid[THH_VALID_ENTHALPY] = valid_; }
        HiddenEnthalpy(const HiddenEnthalpy&) = delete;
        HiddenEnthalpy& operator=(const HiddenEnthalpy&) = delete;

    private:
        thh_node* n_;
        int valid_;
    } hidden(node);
    ModelOverride hold(node->fluid, 0);
    return thh_enthalpy(node);
}

double thh_set_enthalpy_offset(int* index)
{
    th_fluid* f = CheckedFluid(index);
    double h0;
    f->h_offset = 0.0;
    {
        ModelOverride hold(f, 0);
        double p = GasReferencePressure(f), T = f->ref_T;
        h0 = tfhpti_(&p, &T, index);
    }
    f->h_offset = f->h_ref - h0;
    return h0;
}

double thh_void_fraction(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_fn_node[THH_NODE_VOID]) return f->user_fn_node[THH_NODE_VOID](node);
    if (f->cav_model == 0) return 0.0;
    if (f->cav_model == 1) return thh_void_fraction_diesel(node);
    if (f->cav_model == 3) thh_update_vapour_pressures(node->T, &node->fluid_index);
    const double p = *node->p, xt = *node->xt;
    const double rho_l = thh_liquid_density(node);
    if (f->aeration_mode == 3) {
        const double fv = thh_vapour_fraction(node), xu = *node->xu;
        // Where there is no vapour (fv = 0) its density is not evaluated: a fluid without vapour has
        // none (0 or not finite), which would turn the vanishing vapour term into NaN.
        const double rho_v = fv > 0.0 ? WeightVapourDensity(node) : 1.0, rho_g = WeightGasDensity(node);
        return ((1.0 - xt) * fv / rho_v + xu / rho_g) / (xu / rho_g + ((1.0 - fv) / rho_l + fv / rho_v) * (1.0 - xt));
    }
    if (p >= thh_gas_saturation_pressure(node)) return 0.0;
    if (p >= Pvaph(f)) {
        const double g = xt * thh_gas_release_fraction(node) / thh_gas_density(node);
        return g / ((1.0 - xt) / rho_l + g);
    }
    if (p > Pvapl(f)) {
        const double fv = thh_vapour_fraction(node), rho_v = thh_vapour_density(node), rho_g = thh_gas_density(node);
        return ((1.0 - xt) * fv / rho_v + xt / rho_g) / (xt / rho_g + ((1.0 - fv) / rho_l + fv / rho_v) * (1.0 - xt));
    }
    return 1.0;
}

double thh_gas_density_rate(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->cav_model == 0 || f->aeration_mode == 1 || node->kind == THH_KIND_TEMPORARY) return 0.0;
    const double rho = thh_density(node);
    if (f->cav_model == 1) return -rho * thh_gas_density_rate_diesel(node);
    if (f->cav_model == 3) thh_update_vapour_pressures(node->T, &node->fluid_index);
    const double rho_l = thh_liquid_density(node);
    // A node registered without gas-fraction rate variables (null pointers) has rates of 0.
    const double dxt = node->dxtdt ? *node->dxtdt : 0.0;
    if (f->aeration_mode == 3) {
        const double fv = thh_vapour_fraction(node);
        const double dxu = node->dxudt ? *node->dxudt : 0.0;
        // Where there is no vapour (fv = 0) its density is not evaluated: a fluid without vapour has
        // none (0 or not finite), which would turn the vanishing vapour term into NaN.
        const double vap = fv > 0.0 ? fv / WeightVapourDensity(node) : 0.0;
        return -rho * (dxu / WeightGasDensity(node) - ((1.0 - fv) / rho_l + vap) * dxt);
    }
    const double p = *node->p, xt = *node->xt;
    if (p >= thh_gas_saturation_pressure(node)) return rho * dxt / rho_l;
    if (p >= Pvaph(f))
        return -rho * dxt *
               ((thh_gas_release_fraction(node) + xt * thh_gas_release_fraction_dxt(node)) / thh_gas_density(node) -
                1.0 / rho_l);
    if (p > Pvapl(f)) {
        const double fv = thh_vapour_fraction(node);
        return -rho * dxt * (1.0 / thh_gas_density(node) - (1.0 - fv) / rho_l - fv / thh_vapour_density(node));
    }
    return -rho * dxt * (1.0 / WeightGasDensity(node) - 1.0 / WeightVapourDensity(node));
}

double thh_gas_enthalpy_rate(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->cav_model == 0 || f->aeration_mode == 1 || node->kind == THH_KIND_TEMPORARY) return 0.0;
    if (f->cav_model == 1) return thh_gas_enthalpy_rate_diesel(node);
    const double hg = thh_gas_enthalpy(node);
    if (f->cav_model == 3) thh_update_vapour_pressures(node->T, &node->fluid_index);
    const double p = *node->p, dxt = node->dxtdt ? *node->dxtdt : 0.0;
    // The material the gas joins is the liquid and vapour of the enthalpy's own bands (the vapour
    // below pvapl and at it): Q = (dh/dxt)_(p,T) dxt/dt.
    const double hm = LiquidVapourEnthalpy(node, p, p > Pvapl(f) ? thh_enthalpy_liquid(node) : 0.0);
    double Q = hg - hm;
    // Under model 3 the released gas's enthalpy term -xt R_g T_K^2 I_T, whose I_T moves with xt
    // through psat in solubility mode 2.
    if (f->cav_model == 3 && f->aeration_mode != 3) {
        const ReleaseIntegrals J = GasReleaseIntegrals(node, p);
        const double TK = *node->T + kT0;
        Q -= GasVolumeFactor(f) * TK * TK * (J.IT + *node->xt * J.ITx);
    }
    return Q * dxt;
}

THH_PTI_ENTRY(tfhpti_, thh_enthalpy)
THH_PTI_ENTRY(tfhpti2_, thh_enthalpy)
THH_PTXI_ENTRY(tfhptxi_, thh_enthalpy)
THH_NODE_ENTRY(tfhnode_, thh_enthalpy)
THH_NODE_ENTRY(tfvoidnode_, thh_void_fraction)
THH_PTI_ENTRY(tfrhovappti_, thh_vapour_density)
THH_NODE_ENTRY(tfdrhogasnode_, thh_gas_density_rate)
THH_NODE_ENTRY(tfdhgasnode_, thh_gas_enthalpy_rate)

double tfhmixpti_(double* p, double* T, int* index, double h_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_enthalpy_mix(&s, h_l);
}

}  // extern "C"
