#include "properties/liquids/transport.h"

#include <cmath>

#include "numerics/strfun/string_functions.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/diesel.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"

using namespace zyr::properties::liquids;

namespace {

// Evaluates a viscosity or conductivity law object at (T [degC], p [barA]).
double EvalLaw(thh_node* node, int* handle, const char* law)
{
    double args[2] = {*node->T, *node->p / kBar}, v = 0.0;
    if (streval(handle, args, &v) != 1 || !std::isfinite(v)) LawEvaluationFailed(node, law, *node->T);
    return v;
}

double LiquidViscosity(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->visc_law == 3) {
        const double TK = *node->T + kT0;
        const double nu = std::pow(10.0, std::pow(10.0, f->walther_A) * std::pow(TK, -f->walther_B)) - f->walther_a;
        double p = kPatm;
        return 1e-6 * nu * tfliqrhopti_(&p, node->T, &node->fluid_index);
    }
    if (f->visc_law == 2) {
        const double v = EvalLaw(node, &f->visc_handle, "viscosity");
        // Kind 1 is a dynamic viscosity in cP, every other kind a kinematic one in cSt, the unit the
        // law was registered with (reading kind 0 as cP gave a wrong viscosity).
        if (f->visc_kind != 1) return v * thh_liquid_density(node) / 1e6;
        return v / 1000.0;
    }
    const double* m = f->mu_coef;
    const double dT = *node->T - f->poly_ref_T, dp = *node->p - f->poly_ref_p;
    double L;
    if (f->data_code == 2.0)
        L = m[2] * dT + m[3] * dT * dT + m[0] * dp;
    else
        L = dT * (m[2] + m[3] * dT + m[11] * dT * dT) +
            dp * (m[0] + m[1] * dT + m[7] * dT * dT + m[12] * dT * dT * dT) +
            dp * dp * (m[4] + m[5] * dT + m[6] * dT * dT + m[13] * dT * dT * dT) +
            dp * dp * dp * (m[8] + m[9] * dT + m[10] * dT * dT + m[14] * dT * dT * dT);
    return f->mu_ref * std::exp(L * std::log(10.0));
}

// The mixture value of a transport property below psat (every band with aeration mode 3): the
// phases' values weighted by their volumes, sum(y q / rho) / sum(y / rho), over the mass
// fractions y of liquid, vapour and free gas of the band.
double VolumeWeighted(thh_node* node, double p, double rho_l, double q_l, double q_v, double q_g)
{
    const th_fluid* f = node->fluid;
    const double xt = *node->xt;
    double yl, yv = 0.0, yg;
    if (f->aeration_mode == 3) {
        const double fv = thh_vapour_fraction(node);
        yl = (1.0 - xt) * (1.0 - fv);
        yv = (1.0 - xt) * fv;
        yg = *node->xu;
    } else if (p >= Pvaph(f)) {
        yl = 1.0 - xt;
        yg = xt * thh_gas_release_fraction(node);
    } else if (p > Pvapl(f)) {
        const double fv = thh_vapour_fraction(node);
        yl = (1.0 - xt) * (1.0 - fv);
        yv = (1.0 - xt) * fv;
        yg = xt;
    } else {
        yl = 0.0;
        yv = 1.0 - xt;
        yg = xt;
    }
    // At the pressure floor the gas and the vapour have no density while the liquid keeps its own
    // (a fluid without vapour meets the floor above pvaph): the liquid's weight vanishes against
    // theirs, which the weight densities taken at 1 Pa would not give.
    if (p == 0.0 && (yg > 0.0 || yv > 0.0)) yl = 0.0;
    // An absent phase (y = 0) is not evaluated: a fluid without vapour has no vapour density (0 or
    // not finite), which would turn the vanishing term into NaN.
    const double rho_g = yg > 0.0 ? WeightGasDensity(node) : 1.0;
    const double rho_v = yv > 0.0 ? WeightVapourDensity(node) : 1.0;
    const double num = yl * q_l / rho_l + yv * q_v / rho_v + yg * q_g / rho_g;
    const double den = yl / rho_l + yv / rho_v + yg / rho_g;
    return num / den;
}

}  // namespace

extern "C" {

double thh_viscosity_mix(thh_node* node, double rho_l, double mu_l)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double mu = p >= thh_gas_saturation_pressure(node) && f->aeration_mode != 3
                          ? mu_l
                          : VolumeWeighted(node, p, rho_l, mu_l, f->vap_viscosity, f->gas_viscosity);
    if (PositivityFailed(mu, &f->branch[THH_BRANCH_VISCOSITY]))
        thh_error(node, "\nabsolute viscosity should be greater than zero.\n");
    return mu;
}

double thh_viscosity(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1) return thh_default_user_viscosity(node->p, node->T, &node->fluid_index);
    if (f->user_fn_node[THH_NODE_VISCOSITY]) return f->user_fn_node[THH_NODE_VISCOSITY](node);
    if (f->user_fn_pti[THH_PTI_VISCOSITY])
        return f->user_fn_pti[THH_PTI_VISCOSITY](node->p, node->T, &node->fluid_index, &f->cav_model);
    if (node->valid[THH_VALID_VISCOSITY]) return node->cache[THH_CACHE_VISCOSITY];
    thh_check_limits(node);
    const double mu_l = LiquidViscosity(node);
    if (f->cav_model == 0) return mu_l;
    const double rho_l = thh_liquid_density(node);
    switch (f->cav_model) {
    case 1: return thh_viscosity_diesel(node, rho_l, mu_l);
    case 3: thh_update_vapour_pressures(node->T, &node->fluid_index); [[fallthrough]];
    default: return thh_viscosity_mix(node, rho_l, mu_l);
    }
}

double thh_kinematic_viscosity(thh_node* node)
{
    if (node->valid[THH_VALID_KINEMATIC_VISCOSITY]) return node->cache[THH_CACHE_KINEMATIC_VISCOSITY];
    return thh_viscosity(node) / thh_density(node);
}

double thh_conductivity_mix(thh_node* node, double lambda_l)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double lambda =
        p >= thh_gas_saturation_pressure(node) && f->aeration_mode != 3
            ? lambda_l
            : VolumeWeighted(node, p, thh_liquid_density(node) /* at the floored pressure */, lambda_l, f->vap_lambda,
                             f->gas_lambda);
    if (PositivityFailed(lambda, &f->branch[THH_BRANCH_CONDUCTIVITY]))
        thh_error(node, "\nThermal conductivity should be greater than zero");
    return lambda;
}

double thh_conductivity(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1) return thh_default_user_conductivity(node->p, node->T, &node->fluid_index);
    if (f->user_fn_node[THH_NODE_CONDUCTIVITY]) return f->user_fn_node[THH_NODE_CONDUCTIVITY](node);
    if (f->user_fn_pti[THH_PTI_CONDUCTIVITY])
        return f->user_fn_pti[THH_PTI_CONDUCTIVITY](node->p, node->T, &node->fluid_index, nullptr);
    thh_check_limits(node);
    double lambda_l;
    if (f->cond_law == 2) {
        lambda_l = EvalLaw(node, &f->cond_handle, "conductivity");
    } else {
        const double* l = f->lambda_coef;
        const double dT = *node->T - f->poly_ref_T, dp = *node->p - f->poly_ref_p;
        lambda_l = f->lambda_ref + dT * (l[0] + l[1] * dT);
        if (f->data_code != 2.0)
            lambda_l += dp * ((l[2] + l[3] * dT + l[7] * dT * dT) +
                              dp * ((l[4] + l[5] * dT + l[6] * dT * dT) + dp * (l[8] + l[9] * dT + l[10] * dT * dT)));
        if (PositivityFailed(lambda_l, &f->branch[THH_BRANCH_CONDUCTIVITY]))
            thh_error(node, "\nThermal conductivity should be greater than zero.\n");
    }
    switch (f->cav_model) {
    case 0: return lambda_l;
    case 1: return thh_conductivity_diesel(node, lambda_l);
    case 3: thh_update_vapour_pressures(node->T, &node->fluid_index); [[fallthrough]];
    default: return thh_conductivity_mix(node, lambda_l);
    }
}

double thh_thermal_diffusivity(thh_node* node) { return thh_conductivity(node) / (thh_density(node) * thh_cp(node)); }

THH_PTI_ENTRY(tfmupti_, thh_viscosity)
THH_PTXI_ENTRY(tfmuptxi_, thh_viscosity)
THH_NODE_ENTRY(tfmunode_, thh_viscosity)
THH_PTI_ENTRY(tfnupti_, thh_kinematic_viscosity)
THH_PTXI_ENTRY(tfnuptxi_, thh_kinematic_viscosity)
THH_NODE_ENTRY(tfnunode_, thh_kinematic_viscosity)
THH_PTI_ENTRY(tflambdapti_, thh_conductivity)
THH_PTI_ENTRY(tflambdapti2_, thh_conductivity)
THH_PTXI_ENTRY(tflambdaptxi_, thh_conductivity)
THH_NODE_ENTRY(tflambdanode_, thh_conductivity)
THH_PTI_ENTRY(tfdiffuspti_, thh_thermal_diffusivity)
THH_PTI_ENTRY(tfdiffuspti2_, thh_thermal_diffusivity)
THH_PTXI_ENTRY(tfdiffusptxi_, thh_thermal_diffusivity)
THH_NODE_ENTRY(tfdiffusnode_, thh_thermal_diffusivity)

double tfmumixpti_(double* p, double* T, int* index, double rho_l, double mu_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_viscosity_mix(&s, rho_l, mu_l);
}

double tfnustdi_(int* index)
{
    double p = kPatm, T = 20.0;
    return tfnupti_(&p, &T, index);
}

double tflambdamixpti_(double* p, double* T, int* index, double lambda_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_conductivity_mix(&s, lambda_l);
}

}  // extern "C"
