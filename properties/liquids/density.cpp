/*
 * Computes liquid density from a specific-volume polynomial or a Tait law, then combines it with
 * gas and vapour according to the fluid's cavitation model. TaitAt gathers the Tait quantities
 * once per call, and the density, bulk modulus and derivative routines all build on it.
 * thh_density checks user laws first, then the node cache, then the liquid density, and finally
 * dispatches on cav_model. The pointer-argument entry routines fill a local node with StateInit
 * and call the node form.
 */
#include "properties/liquids/density.h"

#include <cmath>
#include <cstdio>

#include "properties/liquids/diesel.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "core/messages.h"

using namespace zyr::properties::liquids;

namespace {

// The Tait law at the node's state: B, dB/dT, d2B/dT2, rho0, L and l = 1 - C L.
struct Tait {
    // rho_r, alpha and C come from tait_coef[0..2]; TK is the Kelvin temperature and dp the
    // pressure above poly_ref_p; dB and d2B stay 0 under density_law 1.
    double rho_r, alpha, C, TK, dp, B, dB, d2B, rho0, L, l;
};

// rho = rho0 / (1 - C ln(1 + dp/B)). With dp = 0, L = 0 and l = 1, so the density is rho0. log1p
// keeps L accurate when dp is small against B.
Tait TaitAt(const thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double* c = f->tait_coef;
    Tait t{};
    t.rho_r = c[0];
    t.alpha = c[1];
    t.C = c[2];
    t.TK = *node->T + kT0;
    t.dp = *node->p - f->poly_ref_p;
    // Law 1 takes a constant B; the other laws use a cubic in TK, evaluated in Horner form
    // together with its first and second derivatives.
    if (f->density_law == 1) {
        t.B = c[3];
    } else {
        const double T = t.TK;
        t.B = c[3] + T * (c[4] + T * (c[5] + T * c[6]));
        t.dB = c[4] + T * (2.0 * c[5] + 3.0 * c[6] * T);
        t.d2B = 2.0 * c[5] + 6.0 * c[6] * T;
    }
    t.rho0 = t.rho_r * (1.0 - t.alpha * t.TK);
    t.L = std::log1p(t.dp / t.B);
    t.l = 1.0 - t.C * t.L;
    return t;
}

// Stops the run on a liquid density that is not positive (in every mode, also when quiet): a Tait
// density <= 0 or NaN would otherwise be divided by in every other property.
void LiquidDensityFailed(const thh_node* node)
{
    FPrintMessage(stderr, "\ndensity should be greater than zero.\n");
    if (node->submodel[0])
        FPrintMessage(stderr, "Error in submodel %s instance %d\n", node->submodel, node->instance);
    else
        FPrintMessage(stderr, "\nError in Thermal-Hydraulic Fluid %d\n", node->fluid_index);
    ExitSimulation(1);
}

// At the reference state dT = dp = 0 and the result is v_ref. Data code 2 uses a[0..4] only; the
// full form also adds dT^2 and dp^3 terms.
double SpecificVolumePolynomial(const thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double* a = f->v_coef;
    const double dT = *node->T - f->poly_ref_T, dp = *node->p - f->poly_ref_p;
    if (f->data_code == 2.0) return f->v_ref + a[0] * dT + a[1] * dT * dT + dp * (a[2] + a[3] * dT + a[4] * dp);
    return f->v_ref + a[0] * dT + a[1] * dT * dT + dp * (a[2] + a[3] * dT + a[7] * dT * dT) +
           dp * dp * (a[4] + a[5] * dT + a[6] * dT * dT) + dp * dp * dp * (a[8] + a[9] * dT + a[10] * dT * dT);
}

}  // namespace

namespace zyr::properties::liquids {

// In user mode the ModelOverride is held for the whole call. If none of the user laws is set, the
// result is 0. This path has no cache and no positivity check.
double LiquidDensityLaw(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode > 0) {
        ModelOverride hold(f, 0);
        if (f->user_mode == 1) return thh_default_user_density(node->p, node->T, &node->fluid_index);
        if (f->user_fn_node[THH_NODE_DENSITY]) return f->user_fn_node[THH_NODE_DENSITY](node);
        if (f->user_fn_pti[THH_PTI_DENSITY])
            return f->user_fn_pti[THH_PTI_DENSITY](node->p, node->T, &node->fluid_index, &f->cav_model);
        return 0.0;
    }
    // The Tait law skips the limit check that the polynomial path makes.
    if (f->density_law > 0) return thh_tait_density(node);
    thh_check_limits(node);
    return 1.0 / SpecificVolumePolynomial(node);
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_tait_density(thh_node* node)
{
    const Tait t = TaitAt(node);
    return t.rho0 / t.l;
}

double thh_tait_specific_volume(thh_node* node) { return 1.0 / thh_tait_density(node); }

// K = rho / (drho/dp), which reduces to (B + dp) l / C.
double thh_tait_bulk_modulus(thh_node* node)
{
    const Tait t = TaitAt(node);
    return (t.B + t.dp) * t.l / t.C;
}

// Since dl/dp = -C / (B + dp), drho/dp = rho0 C / ((B + dp) l^2).
double thh_tait_drho_dp(thh_node* node)
{
    const Tait t = TaitAt(node);
    return t.rho0 * t.C / ((t.B + t.dp) * t.l * t.l);
}

// This is the derivative of rho0 / l, with drho0/dT = -rho_r alpha and dL/dT = -dp dB / (B (B +
// dp)). Under law 1 dB is 0, so alpha = 0 makes both terms vanish.
double thh_tait_drho_dT(thh_node* node)
{
    const Tait t = TaitAt(node);
    if (t.alpha == 0.0 && node->fluid->density_law == 1) return 0.0;
    return (-t.rho_r * t.alpha - t.rho0 * t.C * t.dp * t.dB / (t.B * (t.B + t.dp) * t.l)) / t.l;
}

// Under law 1, l does not depend on T and rho0 is linear in TK, so the second derivative is
// exactly 0.
double thh_tait_d2rho_dT2(thh_node* node)
{
    if (node->fluid->density_law == 1) return 0.0;
    const Tait t = TaitAt(node);
    const double BB = t.B * (t.B + t.dp);
    const double g = -t.dp * t.dB / BB;  // dL/dT
    const double dg = -t.dp * (t.d2B / BB - t.dB * t.dB * (2.0 * t.B + t.dp) / (BB * BB));
    const double drho0 = -t.rho_r * t.alpha;
    const double l2 = t.l * t.l;
    // This is the second derivative of rho0 / l, using dl/dT = -C g and d2rho0/dT2 = 0.
    return 2.0 * drho0 * t.C * g / l2 + t.rho0 * t.C * dg / l2 + 2.0 * t.rho0 * t.C * t.C * g * g / (l2 * t.l);
}

double thh_tait_expansion(thh_node* node)
{
    const double alpha = node->fluid->tait_coef[1];
    if (alpha == 0.0 && node->fluid->density_law < 2) return alpha;
    return -thh_tait_drho_dT(node) / thh_tait_density(node);
}

// User modes bypass the cache and the check. The Tait path does not call thh_check_limits here;
// thh_density does that before calling in. PositivityFailed also receives the fluid's branch
// state.
double thh_liquid_density(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode > 0) return LiquidDensityLaw(node);
    if (node->valid[THH_VALID_LIQUID_DENSITY]) return node->cache[THH_CACHE_LIQUID_DENSITY];
    if (f->density_law > 0) {
        const double rho = thh_tait_density(node);
        if (PositivityFailed(rho, &f->branch[THH_BRANCH_LIQUID_DENSITY])) LiquidDensityFailed(node);
        return rho;
    }
    thh_check_limits(node);
    const double v = SpecificVolumePolynomial(node);
    if (PositivityFailed(v, &f->branch[THH_BRANCH_LIQUID_DENSITY])) LiquidDensityFailed(node);
    return 1.0 / v;
}

double tfliqrhopti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_liquid_density(&s);
}

// The pressure is floored and the vapour pressures are refreshed before any band is chosen. Above
// the gas saturation pressure, xt = 0.01 and rho_l = 850 give rho = 850 / 0.99 = 858.59. Lower
// bands add released gas, then vapour, and below Pvapl only gas and vapour remain.
double thh_mixture_density(thh_node* node, double rho_l)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double xt = *node->xt;
    double rho;
    if (f->aeration_mode == 3) {
        const double yv = thh_vapour_fraction(node);
        // Where there is no vapour (fv = 0) its density is not evaluated: a fluid without vapour has
        // none (0 or not finite), which would turn the vanishing vapour term into NaN.
        const double rho_v = yv > 0.0 ? thh_vapour_density(node) : 1.0;
        rho = 1.0 / ((yv / rho_v + (1.0 - yv) / rho_l) * (1.0 - xt) + PhaseShare(*node->xu, thh_gas_density(node)));
    } else if (p >= thh_gas_saturation_pressure(node)) {
        rho = rho_l / (1.0 - xt);
    } else if (p >= Pvaph(f)) {
        rho = 1.0 / ((1.0 - xt) / rho_l + PhaseShare(xt * thh_gas_release_fraction(node), thh_gas_density(node)));
    } else if (p > Pvapl(f)) {
        const double yv = thh_vapour_fraction(node);
        rho = 1.0 / (((1.0 - yv) / rho_l + yv / thh_vapour_density(node)) * (1.0 - xt) +
                     PhaseShare(xt, thh_gas_density(node)));
    } else {
        // At the pressure floor all phases present have a density of 0, and so has the mixture.
        rho = 1.0 / (PhaseShare(xt, thh_gas_density(node)) + PhaseShare(1.0 - xt, thh_vapour_density(node)));
    }
    // A failure here is reported through thh_error rather than LiquidDensityFailed.
    if (PositivityFailed(rho, &f->branch[THH_BRANCH_MIXTURE_DENSITY]))
        thh_error(node, "\ndensity should be greater than zero.\n");
    return rho;
}

double tfmixrhopti_(double* p, double* T, int* index, double rho_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_mixture_density(&s, rho_l);
}

// User laws come before the cache, so their results are never taken from it.
double thh_density(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1) return thh_default_user_density(node->p, node->T, &node->fluid_index);
    if (f->user_fn_node[THH_NODE_DENSITY]) return f->user_fn_node[THH_NODE_DENSITY](node);
    if (f->user_fn_pti[THH_PTI_DENSITY])
        return f->user_fn_pti[THH_PTI_DENSITY](node->p, node->T, &node->fluid_index, &f->cav_model);
    if (node->valid[THH_VALID_DENSITY]) return node->cache[THH_CACHE_DENSITY];
    // thh_liquid_density skips the limit check for Tait laws, so it is made here.
    if (f->density_law > 0) thh_check_limits(node);
    const double rho_l = thh_liquid_density(node);
    switch (f->cav_model) {
    case 0: return rho_l;
    case 1: return thh_density_diesel(node, rho_l);
    default: return thh_mixture_density(node, rho_l);
    }
}

double tfrhopti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_density(&s);
}

// The caller supplies the gas fractions xt and xu instead of the default state.
double tfrhoptix_(double* p, double* T, int* index, double* xt, double* xu)
{
    thh_node s;
    StateInitGas(&s, p, T, index, xt, xu);
    return thh_density(&s);
}

double tfrhonode_(double* node) { return thh_density(NodeFromNumber(node, "tfrhonode_")); }

double thh_specific_volume(thh_node* node) { return 1.0 / thh_density(node); }
double tfvpti_(double* p, double* T, int* index) { return 1.0 / tfrhopti_(p, T, index); }
double tfvptix_(double* p, double* T, int* index, double* xt, double* xu)
{
    return 1.0 / tfrhoptix_(p, T, index, xt, xu);
}
double tfvnode_(double* node) { return 1.0 / thh_density(NodeFromNumber(node, "tfvnode_")); }

// The state is atmospheric pressure at 20 degrees, and the full density includes the cavitation
// model.
double thh_density_standard(int* index)
{
    double p = kPatm, T = 20.0;
    return tfrhopti_(&p, &T, index);
}

// Only the Tait laws are accepted; the polynomial law stops the run.
double tfdvsdppti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    if (s.fluid->density_law == 0) {
        FPrintMessage(stderr, "tfdvsdppti_ supported only for TFFD4/TFFD04\n");
        ExitSimulation(1);
    }
    // The Tait liquid's dv/dp: its own density squared divides, not the mixture's with gas and vapour.
    const double rho = thh_tait_density(&s);
    return -thh_tait_drho_dp(&s) / (rho * rho);
}

double tfdvsdtpti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    if (s.fluid->density_law == 0) {
        FPrintMessage(stderr, "tfdvsdtpti_ supported only for TFFD4/TFFD04\n");
        ExitSimulation(1);
    }
    // The Tait liquid's dv/dT: its own density squared divides, not the mixture's with gas and vapour.
    const double rho = thh_tait_density(&s);
    return -thh_tait_drho_dT(&s) / (rho * rho);
}

}  // extern "C"
