/*
 * Computes the gas release fraction, vapour fraction, gas and vapour densities of a liquid node
 * and their pressure, temperature and dissolved-gas derivatives. It also computes the integral of
 * the release fraction against the gas pressure function. Each node routine reads the fluid
 * through node->fluid. Under cavitation model 3 it first refreshes pvaph and pvapl from their
 * temperature laws. Between a lower and an upper pressure it then applies the smooth step S9 or S7
 * to the normalised pressure. User node functions, when set, replace the built-in formulas.
 * thh_set_pvap_laws_ compiles the vapour-pressure law texts into handles, and any failed
 * evaluation stops the run.
 */
#include "properties/liquids/gas_release.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "numerics/expressions/expression_handles.h"
#include "numerics/strfun/string_functions.h"
#include "properties/liquids/diesel.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "core/discontinuity.h"
#include "core/messages.h"

using namespace zyr::properties::liquids;

namespace {

// Henry's constant of solubility mode 2 [1/Pa]; 0 or less means nothing dissolves.
double HenryK(const th_fluid* f) { return f->bunsen * f->gas_density_n / (f->liq_density_n * kPatm); }

// First or second temperature derivative [barA/degC, barA/degC2] of a vapour-pressure law.
double LawDerivative(thh_node* node, int* handle, int order, const char* which)
{
    // Order 1 evaluates the first derivative in variable 1 with strevald; any other order
    // evaluates the second derivative with strevald2. Callers scale the barA result by kBar.
    double T = *node->T, d = 0.0;
    int ok = 0;
    if (order == 1) {
        int variable = 1;
        ok = strevald(handle, &variable, &T, &d);
    } else {
        int variables[2] = {1, 1};
        ok = strevald2(handle, variables, &T, &d);
    }
    // A derivative of a vapour-pressure law that fails stops the run instead of returning 0 or NaN.
    if (ok != 1 || !std::isfinite(d)) {
        const char* kind = order == 1 ? "derivative" : "second derivative";
        if (node->submodel[0])
            FPrintMessage(stderr,
                          "Error in submodel %s instance %d evaluating the %s saturated vapor pressure %s with "
                          "respect to temperature at %f [degC].\n",
                          node->submodel, node->instance, which, kind, T);
        else
            FPrintMessage(stderr,
                          "\nError in Thermal-Hydraulic Fluid %d evaluating the %s saturated vapor pressure %s with "
                          "respect to temperature at %f [degC].\n",
                          node->fluid_index, which, kind, T);
        ExitSimulation(1);
    }
    return d;
}

// The polytropic gas and vapour density laws of cavitation models 2 and 3 at (p, T [degC]).
double GasDensityLaw(const th_fluid* f, double p, double T)
{
    // Example: at p = kPatm and T = 0 degC the law gives gas_density_n; with n = 1, doubling p
    // doubles the density.
    return f->gas_density_n * (kT0 / (T + kT0)) * std::pow(p / kPatm, f->gas_n_inv);
}
// The reference density goes with the vapour pressure it was formed at (under model 3 that of
// 0 degC, not pvaph(T)), so the law stays the ideal gas at every temperature for n = 1.
double VapourDensityLaw(const th_fluid* f, double p, double T)
{
    return f->vap_density_n * (kT0 / (T + kT0)) * std::pow(p / VapourReferencePressure(f), f->gas_n_inv);
}

// The law text is copied into a writable buffer and compiled as a function of one variable "T" in
// degC with a result in barA. A negative handle signals failure to thh_set_pvap_laws_.
int MakeLaw(const char* text)
{
    std::string buffer(text);
    char token[] = "T";
    char* tokens[1] = {token};
    char unitValue[] = "barA", unitT[] = "degC";
    char* units[2] = {unitValue, unitT};
    int arguments = 1, count = 1, interpolation = 2, discontinuity = 0;
    int codes[2] = {1, 1}, modes[2] = {1, 1};
    double bounds[2] = {0.0, 0.0};
    return strinitu(buffer.data(), &arguments, tokens, &count, &interpolation, codes, modes, bounds, &discontinuity,
                    units);
}

}  // namespace

extern "C" {

// Outside solubility mode 2 the fixed psat is returned. In mode 2 the result is pvaph + xt / ((1 -
// xt) K), capped at kPsatCap. Example: pvaph 2000 Pa, xt 0.001 and K 1e-8 give about 2000 + 100100
// Pa.
double thh_gas_saturation_pressure(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->solubility_mode != 2) return f->psat;
    UpdateVapourPressures(node);
    const double K = HenryK(f), xt = *node->xt;
    // !(K > 0) also catches a NaN constant; xt at or above 1 would divide by zero or go negative,
    // so both cases give the cap.
    if (!(K > 0.0) || xt >= 1.0) return kPsatCap;
    return std::fmin(kPsatCap, Pvaph(f) + xt / ((1.0 - xt) * K));
}

double tfpsatnode_(double* node) { return thh_gas_saturation_pressure(NodeFromNumber(node, "tfpsatnode_")); }

// Returns 0 with no vapour and 1 at or below pvaph. At or above psat it returns 0. In between it
// returns S9(y) in solubility mode 1 and S7(y) otherwise. The cached value is tested only after
// the vapour pressures are refreshed. Example: pvaph 2000, psat 102000 and p 52000 give y = 0.5.
double thh_gas_release_fraction(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (NoVapour(f)) {
        ClearPvaph(f);
        return 0.0;
    }
    if (f->user_fn_node[THH_NODE_GAS_FRACTION]) return f->user_fn_node[THH_NODE_GAS_FRACTION](node);
    UpdateVapourPressures(node);
    const double psat = thh_gas_saturation_pressure(node);
    if (node->valid[THH_VALID_GAS_RELEASE]) return node->cache[THH_CACHE_GAS_RELEASE];
    const double p = *node->p, pvh = Pvaph(f);
    if (p >= psat) return 0.0;
    if (p <= pvh) return 1.0;
    const double y = (p - pvh) / (psat - pvh);
    return f->solubility_mode == 1 ? S9(y) : S7(y);
}

double tfgasfracnode_(double* node) { return thh_gas_release_fraction(NodeFromNumber(node, "tfgasfracnode_")); }

double tfgasfracpti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_gas_release_fraction(&s);
}

// By the chain rule the derivative is S'(y) / (psat - pvaph); it is 0 outside the band, and no
// cache is consulted.
double thh_gas_release_fraction_dp(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (NoVapour(f)) {
        ClearPvaph(f);
        return 0.0;
    }
    if (f->user_fn_node[THH_NODE_GAS_FRACTION_DP]) return f->user_fn_node[THH_NODE_GAS_FRACTION_DP](node);
    UpdateVapourPressures(node);
    const double psat = thh_gas_saturation_pressure(node);
    const double p = *node->p, pvh = Pvaph(f);
    if (p >= psat || p <= pvh) return 0.0;
    const double y = (p - pvh) / (psat - pvh);
    return (f->solubility_mode == 1 ? S9d(y) : S7d(y)) / (psat - pvh);
}

double tfgasfracdpnode_(double* node) { return thh_gas_release_fraction_dp(NodeFromNumber(node, "tfgasfracdpnode_")); }

// Nonzero only in mode 2 inside the band. Since psat - pvaph = xt / ((1 - xt) K), dpsat/dxt = 1 /
// (K (1 - xt)^2). When xt reaches F / (F + 1), psat hits its cap and stops depending on xt, so the
// result is 0.
double thh_gas_release_fraction_dxt(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->solubility_mode != 2) return 0.0;
    const double K = HenryK(f);
    if (!(K > 0.0)) return 0.0;
    UpdateVapourPressures(node);
    const double psat = thh_gas_saturation_pressure(node);
    const double p = *node->p, pvh = Pvaph(f), xt = *node->xt;
    if (p >= psat || p <= pvh || xt == 0.0) return 0.0;
    const double F = (kPsatCap - pvh) * K;
    if (xt >= F / (F + 1.0)) return 0.0;
    const double y = (p - pvh) / (psat - pvh);
    return S7d(y) * (-y / (psat - pvh)) / (K * (1.0 - xt) * (1.0 - xt));
}

// Returns 1 at or below pvapl, 0 at or above pvaph, and S9 of the normalised pressure between
// them. Example: pvapl 1000, pvaph 3000 and p 2000 give S9(0.5).
double thh_vapour_fraction(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (NoVapour(f)) {
        ClearVapourPressures(f);
        return 0.0;
    }
    if (f->user_fn_node[THH_NODE_VAPOUR_FRACTION]) return f->user_fn_node[THH_NODE_VAPOUR_FRACTION](node);
    UpdateVapourPressures(node);
    const double p = *node->p, pvh = f->pvaph, pvl = f->pvapl;
    if (p >= pvh) return 0.0;
    if (p <= pvl) return 1.0;
    return S9((p - pvl) / (pvh - pvl));
}

double tfvapfracpti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_vapour_fraction(&s);
}

double thh_vapour_fraction_dp(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (NoVapour(f)) {
        ClearVapourPressures(f);
        return 0.0;
    }
    if (f->user_fn_node[THH_NODE_VAPOUR_FRACTION_DP]) return f->user_fn_node[THH_NODE_VAPOUR_FRACTION_DP](node);
    UpdateVapourPressures(node);
    const double p = *node->p, pvh = f->pvaph, pvl = f->pvapl;
    if (p >= pvh || p <= pvl) return 0.0;
    return S9d((p - pvl) / (pvh - pvl)) / (pvh - pvl);
}

// Nonzero only under model 3 below the gas saturation pressure; kBar converts barA/degC to
// Pa/degC.
double thh_dpvaph_dT(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->cav_model != 3 || !(*node->p < thh_gas_saturation_pressure(node))) return 0.0;
    return kBar * LawDerivative(node, &f->pvaph_handle, 1, "high");
}

// With y = (p - pvl) / (pvh - pvl), dy/dT = -((p - pvl) c + (pvh - p) cl) / (pvh - pvl)^2.
// *dpvaph_dT is written on every path except the no-vapour return. It keeps c even when p <= pvapl
// returns 0.
double thh_vapour_fraction_dT(thh_node* node, double* dpvaph_dT)
{
    th_fluid* f = node->fluid;
    if (NoVapour(f)) {
        ClearVapourPressures(f);
        return 0.0;
    }
    UpdateVapourPressures(node);
    const double p = *node->p, pvh = f->pvaph, pvl = f->pvapl;
    if (f->cav_model != 3 || p >= pvh) {
        *dpvaph_dT = 0.0;
        return 0.0;
    }
    const double c = thh_dpvaph_dT(node);
    *dpvaph_dT = c;
    if (p <= pvl) return 0.0;
    const double cl = kBar * LawDerivative(node, &f->pvapl_handle, 1, "low");
    const double y = (p - pvl) / (pvh - pvl);
    return S9d(y) * (-((p - pvl) * c + (pvh - p) * cl) / ((pvh - pvl) * (pvh - pvl)));
}

// Returns at once while pvap_hold is raised. Otherwise it evaluates both laws at T in barA. Unless
// quiet, it checks 0 <= pvapl < pvaph <= psat. It then stores both pressures in Pa. It always
// returns 0.
int thh_update_vapour_pressures(double* T, int* caller_index)
{
    THH_Fluid* r = Registry();
    if (r && r->pvap_hold) return 0;
    // -1 is the lowest fluid and any other index outside the table is refused, as at the other
    // entry points; the table was indexed unchecked (a heap overflow). The caller's index stays.
    int resolved = *caller_index;
    int* index = &resolved;
    th_fluid* f = CheckedFluid(index);
    // Read again because CheckedFluid creates the registry when it was missing.
    r = Registry();
    double t = *T, ph = 0.0, pl = 0.0;
    // A vapour-pressure law that fails or gives no finite value stops the run instead of leaving
    // the vapour pressures at 0 or NaN.
    if (streval(&f->pvaph_handle, &t, &ph) != 1 || !std::isfinite(ph)) {
        FPrintMessage(stderr, "\nError in Thermal-Hydraulic Fluid %d evaluating the pvaph2T law at %g [degC].\n",
                      *index, t);
        ExitSimulation(1);
    }
    if (streval(&f->pvapl_handle, &t, &pl) != 1 || !std::isfinite(pl)) {
        FPrintMessage(stderr, "\nError in Thermal-Hydraulic Fluid %d evaluating the pvapl2T law at %g [degC].\n",
                      *index, t);
        ExitSimulation(1);
    }
    // Under quiet these checks are skipped but the values are still stored. Example: pl = ph =
    // 0.02 barA stops the run because ph <= pl.
    if (!r->quiet) {
        if (ph <= pl || pl < 0.0) {
            FPrintMessage(stderr, "Error in vapor pressure definition for fluid with thermal hydraulic index %d\n",
                          *index);
            FPrintMessage(stderr,
                          "Expressions or databases given for pvapl and pvaph should guarantee 0 <= pvapl <= pvaph "
                          "for every temperature reachable in the system\n");
            FPrintMessage(stderr, "Though, for T = %f degC, pvapl = %f barA and pvaph = %f barA.\n", t, pl, ph);
            FPrintMessage(stderr, "Terminating the program.\n");
            ExitSimulation(1);
        }
        if (ph > f->psat / kBar) {
            FPrintMessage(stderr,
                          "Error in vapor/saturation pressure definition for fluid with thermal hydraulic index %d\n",
                          *index);
            FPrintMessage(stderr,
                          "Expression or database given for pvaph should guarantee pvaph <= psat for every "
                          "temperature reachable in the system\n");
            FPrintMessage(stderr, "Though, for T = %f degC, pvaph (%f barA) is greater than psat (%f barA).\n", t, ph,
                          f->psat / kBar);
            FPrintMessage(stderr, "Terminating the program.\n");
            ExitSimulation(1);
        }
    }
    f->pvaph = ph * kBar;
    f->pvapl = pl * kBar;
    return 0;
}

// Both handles are stored even when negative. Either failure returns 2, after reporting each
// failed law. On success the laws are evaluated at 0 degC and vap_density_n is formed from that
// pvaph, the reference VapourDensityLaw relies on. While pvap_hold is raised, the previous pvaph
// is used.
int thh_set_pvap_laws_(const char* pvaph_text, const char* pvapl_text, int* index)
{
    th_fluid* f = CheckedFluid(index);
    if (thh_store_text(&f->pvaph2T, pvaph_text) != 0 || thh_store_text(&f->pvapl2T, pvapl_text) != 0)
        FatalAllocError("thh_set_pvap_laws_");
    f->pvaph_handle = MakeLaw(f->pvaph2T);
    f->pvapl_handle = MakeLaw(f->pvapl2T);
    if (f->pvaph_handle < 0) {
        FPrintMessage(stderr, "Error while loading pvaph2T string\n");
        if (f->pvapl_handle < 0) FPrintMessage(stderr, "Error while loading pvapl2T string\n");
        return 2;
    }
    if (f->pvapl_handle < 0) {
        FPrintMessage(stderr, "Error while loading pvapl2T string\n");
        return 2;
    }
    double T = 0.0;
    thh_update_vapour_pressures(&T, index);
    f->vap_density_n = f->pvaph * f->vap_molar_mass * 0.001 / kRT0;
    return 0;
}

double thh_gas_density(thh_node* node)
{
    if (node->valid[THH_VALID_GAS_DENSITY]) return node->cache[THH_CACHE_GAS_DENSITY];
    th_fluid* f = node->fluid;
    const double p = *node->p, T = *node->T;
    auto rho = [&] { return GasDensityLaw(f, p, T); };
    if (f->aeration_mode == 3) return rho();
    switch (f->cav_model) {
    case 0: return 1.0;
    case 1: return thh_air_density(node);
    default: return p > thh_gas_saturation_pressure(node) ? 1.0 : rho();
    }
}

double tfgasrhopti_(double* p, double* T, int* index)
{
    thh_node s;
    StateInit(&s, p, T, index);
    return thh_gas_density(&s);
}

// Follows the same pattern as the gas density, but with pvaph as the threshold and with the vapour
// pressures refreshed before the comparison.
double thh_vapour_density(thh_node* node)
{
    if (node->valid[THH_VALID_VAPOUR_DENSITY]) return node->cache[THH_CACHE_VAPOUR_DENSITY];
    th_fluid* f = node->fluid;
    UpdateVapourPressures(node);
    const double p = *node->p, T = *node->T;
    auto rhov = [&] { return VapourDensityLaw(f, p, T); };
    if (f->aeration_mode == 3) return rhov();
    switch (f->cav_model) {
    case 0: return 1.0;
    case 1: return thh_vapour_density_diesel(node);
    default: return p > Pvaph(f) ? 1.0 : rhov();
    }
}

double thh_gas_enthalpy(thh_node* node)
{
    th_fluid* f = node->fluid;
    return f->gas_cp * (*node->T - f->ref_T) + f->h_ref;
}

// Converts the gas mass fraction xt to a volume fraction at normal conditions. With xt equal to
// the xt_default formed at setup, this returns gas_content exactly.
double thh_gas_volume_fraction_n(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->aeration_mode == 1) return f->gas_content;
    if (f->cav_model == 0) return 0.0;
    if (f->cav_model == 1) return thh_air_volume_fraction_n(node);
    const double xt = *node->xt;
    return xt * f->liq_density_n / ((1.0 - xt) * f->gas_density_n + xt * f->liq_density_n);
}

// A user function is called with the node, the fluid, a and b; the built-in path ignores a and b.
// dyn_mode 2 evaluates the aeration expression when xu is at or below equilibrium and the
// dissolution expression otherwise, with inputs [p barA, psat barA, xu, xueq, T]. Otherwise the
// rate relaxes toward equilibrium with tau_aeration or tau_dissolution.
double thh_xu_rate(thh_node* node, double a, double b)
{
    th_fluid* f = node->fluid;
    if (f->user_fn_node[THH_NODE_XU_RATE])
        return reinterpret_cast<ThhUserFnXuRate>(reinterpret_cast<void (*)(void)>(f->user_fn_node[THH_NODE_XU_RATE]))(
            node, f, a, b);
    const double xueq = thh_node_xu_equilibrium(node);
    const double xu = *node->xu, xt = *node->xt, p = *node->p;
    const double d = xueq - xu;
    UpdateVapourPressures(node);
    if (f->dyn_mode == 2) {
        double values[5] = {p / kBar, thh_gas_saturation_pressure(node) / kBar, xu, xueq, *node->T};
        double rate = 0.0;
        int* handle = d >= 0.0 ? &f->aer_handle : &f->diss_handle;
        if (expeval(handle, values, &rate) != 1 || !std::isfinite(rate))
            LawEvaluationFailed(node, d >= 0.0 ? "aeration rate" : "dissolution rate", *node->T);
        return rate;
    }
    // Below pvaph, undissolved gas above L is driven back at rate factor 10000. Example: xt 0.6
    // and yv 0.5 give L 0.2; with xu 0.3, xt - xu = 0.3 > 0.2, so the rate is (0.6 - 0.2 - 0.3) ×
    // 10000 = 1000.
    if (p < Pvaph(f) && d != 0.0) {
        const double yv = thh_vapour_fraction(node);
        const double L = (1.0 - xt) * (1.0 - yv);
        if (xt - xu > L) return (xt - L - xu) * 10000.0;
    }
    if (d > 0.0) return d / f->tau_aeration;
    if (d < 0.0) return d / f->tau_dissolution;
    return 0.0;
}

double tfxuratenode_(double* node, double*, double* a, double* b)
{
    return thh_xu_rate(NodeFromNumber(node, "tfxuratenode_"), *a, *b);
}

void thh_aeration_parameters(thh_node* node, double* r, double* z, double* dzdp, double* yv, double* dyvdp,
                             double* liq_density_n, double* vap_density_n, double* o7, double* o8, double* o9,
                             double* o10)
{
    // The pressure is floored first, in the node's own variable. Without vapour every output
    // except r is zeroed. r is an input divisor for o7. Example: at p = kPatm and T = 0 degC, o8
    // equals gas_content.
    const double p = PressureFloor(node);
    th_fluid* f = node->fluid;
    double* out[10] = {z, dzdp, yv, dyvdp, liq_density_n, vap_density_n, o7, o8, o9, o10};
    if (NoVapour(f)) {
        for (double* o : out) *o = 0.0;
        return;
    }
    UpdateVapourPressures(node);
    const double TK = *node->T + kT0, c = f->gas_content;
    *z = thh_gas_release_fraction(node);
    *dzdp = thh_gas_release_fraction_dp(node);
    *yv = thh_vapour_fraction(node);
    *dyvdp = thh_vapour_fraction_dp(node);
    *liq_density_n = f->liq_density_n;
    *vap_density_n = f->vap_density_n;
    *o7 = f->liq_density_n * (1.0 - c) / *r;
    *o8 = std::pow(kPatm / p, f->gas_n_inv) * c * TK / kT0;
    *o9 = TK / kT0 * f->liq_density_n * (1.0 - c) / f->vap_density_n *
          std::pow(VapourReferencePressure(f) / p, f->gas_n_inv);
    *o10 = c * f->gas_density_n + (1.0 - c) * f->liq_density_n;
}

}  // extern "C"

namespace zyr::properties::liquids {

// Only model 3 has temperature-dependent vapour pressures. The callee copies the index, so
// node->fluid_index is never rewritten.
void UpdateVapourPressures(thh_node* node)
{
    if (node->fluid->cav_model == 3) thh_update_vapour_pressures(node->T, &node->fluid_index);
}

namespace {

// The smooth step of the gas release fraction and its first two derivatives.
void ReleaseStep(int mode, double y, double* S, double* S1, double* S2)
{
    // The second derivatives are written in s = y(1 - y). Both vanish at y = 0.5, where 1 - 2y =
    // 0.
    const double s = y * (1.0 - y), ds = 1.0 - 2.0 * y;
    if (mode == 1) {
        *S = S9(y);
        *S1 = S9d(y);
        *S2 = -2520.0 * s * s * s * ds;
    } else {
        *S = S7(y);
        *S1 = S7d(y);
        *S2 = (1176.0 * s * s - 228.0 * s) * ds;
    }
}

}  // namespace

// Integrates the release fraction z against the gas pressure function from the reference pressure
// to p. It returns I, dI/dT, d2I/dT2 and the cross derivative in xt. Below pvaph z is 1 and
// contributes a pressure-function difference. Above psat z is 0 and contributes nothing. The band
// in between is integrated numerically.
ReleaseIntegrals GasReleaseIntegrals(thh_node* node, double p)
{
    th_fluid* f = node->fluid;
    ReleaseIntegrals r{0.0, 0.0, 0.0, 0.0};
    const double ref = GasReferencePressure(f);  // as in the pressure function
    const double a = Pvaph(f), b = thh_gas_saturation_pressure(node);
    // The integral always runs from lo to hi and takes the sign afterwards. Example: ref 1e5 and p
    // 5e4 give lo 5e4, hi 1e5 and sign -1.
    const double lo = std::fmin(p, ref), hi = std::fmax(p, ref), sign = p >= ref ? 1.0 : -1.0;
    // z = 1 below pvaph
    if (lo < a) r.I += GasPressureFunction(f, std::fmin(hi, a)) - GasPressureFunction(f, lo);
    const double q0 = std::fmax(lo, a), q1 = std::fmin(hi, b);
    if (q1 > q0 && b > a) {
        const double D = b - a, c = a / D, k = 1.0 - f->gas_n_inv;
        // dy/dT and d2y/dT2 of y = (q - pvaph) / (psat - pvaph) through pvaph(T) (model 3): psat stays
        // put in solubility mode 1 and moves with pvaph in mode 2 (below its cap).
        double a1 = 0.0, a2 = 0.0;
        if (f->cav_model == 3 && !NoVapour(f)) {
            a1 = kBar * LawDerivative(node, &f->pvaph_handle, 1, "high");
            a2 = kBar * LawDerivative(node, &f->pvaph_handle, 2, "high");
        }
        // With psat fixed, dy/dpvaph = -(1 - y) / D. When psat moves with pvaph, D stays constant
        // and dy/dpvaph = -1 / D, which is why yT and yTT take two forms.
        const bool moves = f->solubility_mode == 2 && b < kPsatCap;
        const int mode = f->solubility_mode == 1 ? 1 : 2;
        // z = 1 + (S(y) - 1): the 1 integrates to the pressure function; the rest in the variable
        // s = ln(c + y), c = pvaph / (psat - pvaph), where dPf = D^k e^(k s) ds (q = D e^s) and the
        // integrand is smooth (S - 1 vanishes as y^4 at y = 0, below y = 1e-7 it is left out).
        r.I += GasPressureFunction(f, q1) - GasPressureFunction(f, q0);
        const double top = std::log1p(c), bottom = std::log(1e-7) + top;
        // Since c + y = q / D, s = ln(q / D). Example: pvaph 2000 and psat 102000 give D 1e5, c
        // 0.02, and q 52000 maps to ln 0.52.
        const double s0 = std::fmax(std::log(c + (q0 - a) / D), bottom), s1 = std::log(c + (q1 - a) / D);
        const double Dk = std::pow(D, k);
        // In solubility mode 2 psat - pvaph = xt / ((1 - xt) K): dy/dxt = -y D_xt / D, and
        // d(dy/dT)/dxt = a1 D_xt / D^2, so d(S' y_T)/dxt = a1 D_xt / D^2 (y S'' + S').
        auto integrand = [&](double sv, double v[4]) {
            // The clamp keeps rounding in exp from pushing y just outside [0, 1].
            const double e = std::exp(sv), y = std::fmin(std::fmax(e - c, 0.0), 1.0);
            double S, S1, S2;
            ReleaseStep(mode, y, &S, &S1, &S2);
            double yT, yTT;
            if (moves) {
                yT = -a1 / D;
                yTT = -a2 / D;
            } else {
                yT = -(1.0 - y) * a1 / D;
                yTT = -2.0 * (1.0 - y) * a1 * a1 / (D * D) - (1.0 - y) * a2 / D;
            }
            const double dPf = Dk * std::exp(k * sv);
            v[0] = (S - 1.0) * dPf;
            v[1] = S1 * yT * dPf;
            v[2] = (S2 * yT * yT + S1 * yTT) * dPf;
            v[3] = moves ? (y * S2 + S1) * dPf : 0.0;
        };
        double out[4] = {0.0, 0.0, 0.0, 0.0};
        // All four integrands share one quadrature over [s0, s1].
        if (s1 > s0) Integrate<4>(integrand, s0, s1, top, 0.35, out);
        r.I += out[0];
        r.IT += out[1];
        r.ITT += out[2];
        if (moves) {
            // Dx = dD/dxt = 1 / ((1 - xt)^2 K), the factor the comment above the lambda multiplies
            // by a1 / D^2.
            const double xt = *node->xt, Dx = 1.0 / ((1.0 - xt) * (1.0 - xt) * HenryK(f));
            r.ITx += a1 * Dx / (D * D) * out[3];
        }
    }
    r.I *= sign;
    r.IT *= sign;
    r.ITT *= sign;
    r.ITx *= sign;
    return r;
}

// All slopes are zero unless model 3 has vapour; otherwise they are the first and second
// temperature derivatives of both laws, converted to Pa.
VapourPressureSlopes VapourPressureSlopesAt(thh_node* node)
{
    th_fluid* f = node->fluid;
    VapourPressureSlopes d{0.0, 0.0, 0.0, 0.0};
    if (f->cav_model != 3 || NoVapour(f)) return d;
    d.h1 = kBar * LawDerivative(node, &f->pvaph_handle, 1, "high");
    d.h2 = kBar * LawDerivative(node, &f->pvaph_handle, 2, "high");
    d.l1 = kBar * LawDerivative(node, &f->pvapl_handle, 1, "low");
    d.l2 = kBar * LawDerivative(node, &f->pvapl_handle, 2, "low");
    return d;
}

// At non-positive pressure the law is evaluated at 1.0 instead of p, so the power never sees a
// non-positive base.
double WeightGasDensity(thh_node* node)
{
    if (*node->p > 0.0) return thh_gas_density(node);
    return GasDensityLaw(node->fluid, 1.0, *node->T);
}

double WeightVapourDensity(thh_node* node)
{
    if (*node->p > 0.0) return thh_vapour_density(node);
    th_fluid* f = node->fluid;
    // Vapour pressures are refreshed before the law, as thh_vapour_density does, and the law is
    // evaluated at 1.0 instead of a non-positive p.
    UpdateVapourPressures(node);
    return VapourDensityLaw(f, 1.0, *node->T);
}

}  // namespace zyr::properties::liquids
