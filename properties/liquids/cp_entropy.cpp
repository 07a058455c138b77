#include "properties/liquids/cp_entropy.h"

#include <cmath>
#include <cstdio>

#include "properties/liquids/density.h"
#include "properties/liquids/diesel.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "core/messages.h"

using namespace zyr::properties::liquids;

namespace {

// Closed-form pressure integrals of the Tait specific volume v = (1 - C L) / rho0 between P1 and
// P2 at temperature T: of v, of dv/dT and of d2v/dT2. With u = 1 + (P - p_r) / B the
// antiderivative of L in P is F = B (u ln u - u); dF/dT = B' (ln u - u) and
// d2F/dT2 = B'' (ln u - u) + B'^2 (u - 1)^2 / (B u).
struct TaitIntegrals {
    double v, vT, vTT;
};

TaitIntegrals TaitPressureIntegrals(const th_fluid* f, double T, double P1, double P2)
{
    const double* c = f->tait_coef;
    const double rho_r = c[0], alpha = c[1], C = c[2], TK = T + kT0;
    double B = c[3], dB = 0.0, d2B = 0.0;
    if (f->density_law != 1) {
        B = c[3] + TK * (c[4] + TK * (c[5] + TK * c[6]));
        dB = c[4] + TK * (2.0 * c[5] + 3.0 * c[6] * TK);
        d2B = 2.0 * c[5] + 6.0 * c[6] * TK;
    }
    const double a = 1.0 - alpha * TK;
    const double m = 1.0 / (rho_r * a), dm = alpha / (rho_r * a * a), d2m = 2.0 * alpha * alpha / (rho_r * a * a * a);
    auto F = [&](double P, double& F0, double& F1, double& F2) {
        const double u = 1.0 + (P - f->poly_ref_p) / B, lu = std::log(u);
        F0 = B * (u * lu - u);
        F1 = dB * (lu - u);
        F2 = d2B * (lu - u) + dB * dB * (u - 1.0) * (u - 1.0) / (B * u);
    };
    double a0, a1, a2, b0, b1, b2;
    F(P1, a0, a1, a2);
    F(P2, b0, b1, b2);
    const double dP = P2 - P1, dF = b0 - a0, dF1 = b1 - a1, dF2 = b2 - a2;
    TaitIntegrals r;
    r.v = m * (dP - C * dF);
    r.vT = dm * (dP - C * dF) - m * C * dF1;
    r.vTT = d2m * (dP - C * dF) - 2.0 * dm * C * dF1 - m * C * dF2;
    return r;
}

// Specific heat of a Tait liquid at (cp_ref_p, T).
double TaitCpAtReference(thh_node* node, double T)
{
    double p = node->fluid->cp_ref_p, t = T;
    thh_node s = *node;
    s.p = &p;
    s.T = &t;
    for (int& v : s.valid) v = 0;
    return thh_tait_cp(&s);
}

constexpr double kCpPanel = 25.0;  // [K]
constexpr const char* kCpNotPositive = "\nspecific heat should be greater than zero.\n";

// Temperature part of the Tait enthalpy (entropy when divide is true) at cp_ref_p.
double TaitTemperaturePart(thh_node* node, bool divide)
{
    const th_fluid* f = node->fluid;
    const double T = *node->T, Tr = f->cp_ref_T;
    if (f->tait_cp_mode == 1) {
        const double c0 = f->c_coef[0], c1 = f->c_coef[1], c2 = f->c_coef[2];
        const double d = T - Tr;
        if (!divide) return d * (c0 + d * (c1 / 2.0 + d * c2 / 3.0));
        const double TK = T + kT0, TrK = Tr + kT0, lr = std::log(TK / TrK);
        return c0 * lr + c1 * (d - TrK * lr) + c2 * ((TK * TK - TrK * TrK) / 2.0 - 2.0 * TrK * d + TrK * TrK * lr);
    }
    // cp0 of the sound speed has no closed-form integral. Gauss-Legendre on panels of 25 K laid out
    // from cp_ref_T (they do not move with T, so h and s vary smoothly with it) makes h and s the
    // integrals of the cp this law returns to rounding: Simpson's rule on the three points cp_ref_T,
    // the middle and T was 3.7 % off cp in dh/dT 80 K away for an ordinary oil. Beyond 64 panels
    // (1600 K) the panels widen with the span, so that any T costs at most 64 of them.
    if (!std::isfinite(T)) return T - T;
    const double span = std::fabs(T - Tr), w = span <= 64.0 * kCpPanel ? kCpPanel : span / 64.0;
    const double dir = T >= Tr ? 1.0 : -1.0;
    auto g = [&](double t, double v[1]) { v[0] = TaitCpAtReference(node, t) / (divide ? t + kT0 : 1.0); };
    double out[1] = {0.0};
    for (int k = 0; k < 64 && k * w < span; ++k) {
        const double a = Tr + dir * k * w, b = k * w + w < span ? Tr + dir * (k * w + w) : T;
        const double lo = std::fmin(a, b), hi = std::fmax(a, b);
        Integrate<1>(g, lo, hi, hi, hi - lo, out);
    }
    return dir * out[0];
}

}  // namespace

namespace zyr::properties::liquids {

double GasPressureFunction(const th_fluid* f, double p)
{
    const double k = 1.0 - f->gas_n_inv;
    const double ref = GasReferencePressure(f);
    if (f->gas_n == 1.0) return std::log(p / ref);
    return (std::pow(p, k) - std::pow(ref, k)) / k;
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_tait_cp_pressure_term(thh_node* node)
{
    const th_fluid* f = node->fluid;
    const TaitIntegrals I = TaitPressureIntegrals(f, *node->T, f->cp_ref_p, *node->p);
    return -(*node->T + kT0) * I.vTT;
}

double thh_tait_cp(thh_node* node)
{
    th_fluid* f = node->fluid;
    const double dT = *node->T - f->cp_ref_T;
    const double poly = f->c_coef[0] + dT * (f->c_coef[1] + dT * f->c_coef[2]);
    double cp0 = poly;
    if (f->tait_cp_mode != 1) {
        double p = f->cp_ref_p;
        double* saved = node->p;
        node->p = &p;
        const double rho = thh_tait_density(node), drdT = thh_tait_drho_dT(node), drdp = thh_tait_drho_dp(node);
        node->p = saved;
        cp0 = (*node->T + kT0) * drdT * drdT / (rho * rho * (drdp - 1.0 / (poly * poly)));
    }
    if (f->tait_coef[1] == 0.0 && f->density_law < 2) return cp0;
    return cp0 + thh_tait_cp_pressure_term(node);
}

double thh_tait_gamma(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->tait_coef[1] == 0.0 && f->density_law < 2) return 1.0;
    const double rho = thh_tait_density(node), drdT = thh_tait_drho_dT(node), drdp = thh_tait_drho_dp(node);
    const double cp = thh_tait_cp(node);
    // The specific heat's refusal, as thh_cp makes it (a sound speed below the isothermal one).
    if (PositivityFailed(cp, &f->branch[THH_BRANCH_CP])) thh_error(node, kCpNotPositive);
    return 1.0 / (1.0 - (*node->T + kT0) * drdT * drdT / (cp * rho * rho * drdp));
}

double thh_tait_enthalpy(thh_node* node)
{
    const th_fluid* f = node->fluid;
    const TaitIntegrals I = TaitPressureIntegrals(f, *node->T, f->cp_ref_p, *node->p);
    return TaitTemperaturePart(node, false) + I.v - (*node->T + kT0) * I.vT;
}

double thh_tait_entropy(thh_node* node)
{
    const th_fluid* f = node->fluid;
    const TaitIntegrals I = TaitPressureIntegrals(f, *node->T, f->cp_ref_p, *node->p);
    return TaitTemperaturePart(node, true) - I.vT;
}

}  // extern "C"

namespace zyr::properties::liquids {

double MixtureCp(thh_node* node, double cp_l, bool frozen)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double xt = *node->xt, pvh = Pvaph(f), pvl = Pvapl(f), TK = *node->T + kT0;
    double cp;
    if (p >= pvh) {
        cp = xt * f->gas_cp + (1.0 - xt) * cp_l;
    } else if (p > pvl && !frozen) {
        // T (ds/dT)_p of the band's entropy: the liquid's, less T_K times the integral of W_TT.
        cp = xt * f->gas_cp + (1.0 - xt) * (cp_l - TK * VapourBandIntegrals(node, p).C);
    } else if (p > pvl) {
        // At a fixed composition each phase keeps its own specific heat.
        const double yv = thh_vapour_fraction(node);
        cp = xt * f->gas_cp + (1.0 - xt) * ((1.0 - yv) * cp_l + yv * VapourAnchorAt(node).cp);
    } else {
        // The vapour's cp = T (ds/dT)_p = (dh/dT)_p is the band's at its foot, at every pressure
        // (its volume is proportional to T_K at fixed p), not vap_cp: one Gibbs function over all
        // bands.
        cp = xt * f->gas_cp + (1.0 - xt) * VapourAnchorAt(node).cp;
    }
    // The released gas's share moves with pvaph(T) under model 3: its term of T (ds/dT)_p (none
    // at a fixed composition).
    if (f->cav_model == 3 && f->aeration_mode != 3 && !frozen) {
        const ReleaseIntegrals J = GasReleaseIntegrals(node, p);
        cp -= xt * GasVolumeFactor(f) * TK * (2.0 * J.IT + TK * J.ITT);
    }
    if (PositivityFailed(cp, &f->branch[THH_BRANCH_CP]) && f->cav_model != 3)
        thh_error(node, "\nspecific heat should be greater than zero\n");
    return cp;
}

double LiquidCpLaw(thh_node* node)
{
    const th_fluid* f = node->fluid;
    if (f->density_law > 0) return thh_tait_cp(node);
    const double* e = f->cp_coef;
    const double dT = *node->T - f->cp_ref_T, dp = *node->p - f->cp_ref_p;
    double cp_l = f->cp_ref + e[0] * dT + e[1] * dT * dT + dp * (e[2] + e[3] * dT);
    if (f->data_code != 2.0)
        cp_l += dp * dp * ((e[4] + e[5] * dT) + dp * ((e[6] + e[7] * dT) + dp * (e[8] + e[9] * dT)));
    return cp_l;
}

double CpOf(thh_node* node, bool frozen)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1) return thh_default_user_cp(node->p, node->T, &node->fluid_index);
    if (f->user_fn_node[THH_NODE_CP]) return f->user_fn_node[THH_NODE_CP](node);
    if (f->user_fn_pti[THH_PTI_CP]) return f->user_fn_pti[THH_PTI_CP](node->p, node->T, &node->fluid_index, nullptr);
    thh_check_limits(node);
    const double cp_l = LiquidCpLaw(node);
    // Both liquid laws: a Tait liquid given a sound speed below its isothermal one has cp < 0.
    if (PositivityFailed(cp_l, &f->branch[THH_BRANCH_CP])) thh_error(node, kCpNotPositive);
    switch (f->cav_model) {
    case 0: return cp_l;
    case 1: return DieselCp(node, cp_l, frozen);
    default: return MixtureCp(node, cp_l, frozen);
    }
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_mixture_cp(thh_node* node, double cp_l) { return MixtureCp(node, cp_l, false); }

double thh_cp(thh_node* node) { return CpOf(node, false); }

double tfcppti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_cp(&s);
}

double tfcppti2_(double* p, double* T, int* index) { return tfcppti_(p, T, index); }

double tfcpptix_(double* p, double* T, int* index, double* xt, double* xu)
{
    thh_node s;
    StateInitGas(&s, p, T, index, xt, xu);
    return thh_cp(&s);
}

double tfcpnode_(double* node) { return thh_cp(NodeFromNumber(node, "tfcpnode_")); }

double tfmixcppti_(double* p, double* T, int* index, double cp_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_mixture_cp(&s, cp_l);
}

double thh_vapour_entropy(thh_node* node)
{
    // The band's entropy at its foot continued with -(dv/dT)_p of the vapour's density law, not
    // vap_cp ln(T_K / T_ref) + s_ref, which stepped from the band's value at pvapl: one Gibbs
    // function over all bands.
    return VapourEntropy(node);
}

double thh_mixture_entropy(thh_node* node, double s_l)
{
    th_fluid* f = node->fluid;
    const double p = PressureFloor(node);
    UpdateVapourPressures(node);
    const double xt = *node->xt, TK = *node->T + kT0;
    const double Lt = std::log(TK / (f->ref_T + kT0));
    const double G = xt * (f->gas_cp * Lt + f->s_ref);
    // -(dv/dT)_p of the gas, v = T_K / (273.15 rho_gn) (p_atm / p)^(1/n), per unit of dPf/dp: the
    // factor is p_atm^(1/n) (p_atm alone holds only for n = 1).
    const double Rg = GasVolumeFactor(f);
    if (f->aeration_mode == 3) {
        const double yv = thh_vapour_fraction(node);
        // No vapour (yv = 0): its entropy is not evaluated; for a fluid without vapour
        // (vap_density_n = 0) it is not finite and 0 * inf made the entropy NaN.
        const double sv = yv > 0.0 ? thh_vapour_entropy(node) : 0.0;
        const double gas = G - GasPressureFunction(f, p) * *node->xu * Rg;
        if (InVapourBand(f, p, Pvaph(f), Pvapl(f))) return (1.0 - xt) * (s_l - VapourBandIntegrals(node, p).S) + gas;
        return (yv * sv + (1.0 - yv) * s_l) * (1.0 - xt) + gas;
    }
    // The gas term integrates the free gas's -(dv/dT)_p = -xt R_g d(T_K z)/dT_K p^(-1/n) over p
    // from the reference pressure, on every branch alike: (ds/dp)_T = -(dv/dT)_p holds in the
    // release band for any reference (-Pf xt z R_g differentiated z as well), and the entropy is
    // continuous at psat and pvaph.
    const ReleaseIntegrals J = GasReleaseIntegrals(node, p);
    const double gas = G - xt * Rg * (J.I + TK * J.IT);
    if (p >= Pvaph(f)) return (1.0 - xt) * s_l + gas;
    // The band continues the law of its top with (ds/dp)_T = -(dv/dT)_p of the band's density.
    if (p > Pvapl(f)) return (1.0 - xt) * (s_l - VapourBandIntegrals(node, p).S) + gas;
    return (1.0 - xt) * thh_vapour_entropy(node) + gas;
}

double tfmixentropypti_(double* p, double* T, int* index, double s_l)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_mixture_entropy(&s, s_l);
}

double thh_entropy(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1) return thh_default_user_entropy(node->p, node->T, &node->fluid_index);
    if (f->user_fn_node[THH_NODE_ENTROPY]) return f->user_fn_node[THH_NODE_ENTROPY](node);
    if (f->user_fn_pti[THH_PTI_ENTROPY])
        return f->user_fn_pti[THH_PTI_ENTROPY](node->p, node->T, &node->fluid_index, nullptr);
    double s_l;
    if (f->density_law == 0) {
        thh_check_limits(node);
        const double* e = f->cp_coef;
        const double* a = f->v_coef;
        const double TK = *node->T + kT0, Tr = f->s_poly_ref_T + kT0;
        const double dT = *node->T - f->s_poly_ref_T, dp = *node->p - f->s_poly_ref_p;
        double Sp = -(a[0] + 2.0 * a[1] * dT) * dp;
        // The reduced density has no a5 term (v = v_ref + a0 dT + a1 dT2 + dp (a2 + a3 dT + a4 dp)), so
        // -dv/dT integrates to no dp3 term either: the entropy keeps (ds/dp)_T = -(dv/dT)_p.
        if (f->data_code == 2.0)
            Sp += -a[3] * dp * dp / 2.0;
        else
            Sp += -(a[3] + 2.0 * a[7] * dT) * dp * dp / 2.0 - (a[5] + 2.0 * a[6] * dT) * dp * dp * dp / 3.0 -
                  (a[9] + 2.0 * a[10] * dT) * dp * dp * dp * dp / 4.0;
        s_l = (f->cp_ref - e[0] * Tr + e[1] * Tr * Tr) * std::log(TK / Tr) + dT * (e[0] - e[1] * Tr + e[1] * dT / 2.0) +
              Sp;
    } else {
        s_l = thh_tait_entropy(node);
    }
    const double s = s_l + f->s_offset;
    switch (f->cav_model) {
    case 0: return s;
    case 1: return thh_entropy_diesel(node, s);
    default: return thh_mixture_entropy(node, s);
    }
}

double tfentropypti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_entropy(&s);
}

double tfentropyptix_(double* p, double* T, int* index, double* xt, double* xu)
{
    thh_node s;
    StateInitGas(&s, p, T, index, xt, xu);
    return thh_entropy(&s);
}

double tfentropynode_(double* node) { return thh_entropy(NodeFromNumber(node, "tfentropynode_")); }

double thh_liquid_entropy(thh_node* node)
{
    ModelOverride hold(node->fluid, 0);
    return thh_entropy(node);
}

double thh_set_entropy_offset(int* index)
{
    th_fluid* f = CheckedFluid(index);
    f->s_offset = 0.0;
    double s0;
    {
        ModelOverride hold(f, 0);
        double p = GasReferencePressure(f), T = f->ref_T;
        s0 = tfentropypti_(&p, &T, index);
    }
    f->s_offset = f->s_ref - s0;
    return s0;
}

}  // extern "C"
