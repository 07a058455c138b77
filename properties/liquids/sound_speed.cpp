#include "properties/liquids/sound_speed.h"

#include <cmath>
#include <cstdio>

#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquids_impl.h"
#include "core/messages.h"
#include "core/run_flags.h"

using namespace zyr::properties::liquids;

namespace {

// K / rho at the pressure floor, where the gas and vapour phases (all that counts there) have
// K = n p and a density going as p^(1/n): the ratio goes as p^(1 - 1/n), to 0 for n > 1, to a
// constant for n = 1 (its value at any pressure of the band, 1 Pa here), without bound for n < 1.
double FloorBulkOverDensity(const thh_node* node)
{
    const double n = node->fluid->gas_n;
    if (n > 1.0) return 0.0;
    if (n < 1.0) return INFINITY;
    thh_node s = *node;
    double one = 1.0;
    s.p = &one;
    for (int& v : s.valid) v = 0;
    return thh_bulk_modulus(&s) / thh_density(&s);
}

// gamma with the isothermal modulus K: in equilibrium (the equilibrium expansion and specific
// heat), or frozen, where K is the frozen modulus and the expansion and specific heat are those of
// a fixed composition too (the equilibrium expansion beside the frozen modulus gave negative
// gammas in the vapour band).
double GammaFromBulk(thh_node* node, double K, bool frozen)
{
    th_fluid* f = node->fluid;
    double gamma;
    if (f->density_law >= 1 && f->cav_model == 0) {
        gamma = thh_tait_gamma(node);
    } else {
        const double cp = CpOf(node, frozen), alpha = ExpansionOf(node, frozen), rho = thh_density(node);
        // At the pressure floor K and rho are both 0 (0/0): their ratio's limit stands for it.
        const double KOverRho = K == 0.0 && rho == 0.0 ? FloorBulkOverDensity(node) : K / rho;
        gamma = cp / (cp - alpha * alpha * KOverRho * (*node->T + kT0));
    }
    if (Quiet()) return gamma;
    if (f->gamma_warned == 0 && isprintevaluation() && gamma > 0.0 && gamma < 1.0) {
        thh_warning(node,
                    "\nThe specific heat ratio gamma is between 0 and 1. It should be greater than one according to "
                    "the second principle of thermodynamics.\n");
        FPrintMessage(stderr, "This warning will not be displayed again\n");
        f->gamma_warned = 1;
    }
    if (PositivityFailed(gamma, &f->branch[THH_BRANCH_GAMMA]))
        thh_error(node,
                  "\nThe specific heat ratio gamma is negative; it should be greater than one according to the "
                  "second principle of thermodynamics.\n");
    return gamma;
}

}  // namespace

extern "C" {

double thh_gamma_from_bulk(thh_node* node, double* K) { return GammaFromBulk(node, *K, false); }

double thh_gamma(thh_node* node)
{
    if (ThhUserFnNode fn = node->fluid->user_fn_node[THH_NODE_GAMMA]) return fn(node);
    return GammaFromBulk(node, thh_bulk_modulus(node), true);
}

double thh_isentropic_bulk_modulus(thh_node* node)
{
    const th_fluid* f = node->fluid;
    if (ThhUserFnNode fn = f->user_fn_node[THH_NODE_ISENTROPIC_BULK]) return fn(node);
    double K = thh_bulk_modulus_eq(node);
    // Model 3's vapour pressures move with T while the spline's pressure axis is laid out at one
    // temperature: read across the moving band it gave wrong moduli, negative ones too, without
    // the positivity refusal. Model 3 computes gamma directly.
    if (f->aeration_mode == 2 || f->aeration_mode == 3 || (f->cav_model != 0 && *node->xt < 1e-7) ||
        f->gamma_spline == -1 || f->cav_model == 3)
        return thh_gamma_from_bulk(node, &K) * K;
    return thh_gamma_lookup(node) * K;
}

double thh_isentropic_bulk_modulus_frozen(thh_node* node)
{
    if (ThhUserFnNode fn = node->fluid->user_fn_node[THH_NODE_ISENTROPIC_BULK]) return fn(node);
    const double K = thh_bulk_modulus(node);
    return GammaFromBulk(node, K, true) * K;
}

double thh_sound_speed(thh_node* node)
{
    const th_fluid* f = node->fluid;
    const double Ks = thh_isentropic_bulk_modulus_frozen(node), rho = thh_density(node);
    // At the pressure floor Ks and rho are both 0 (0/0): c^2 = gamma K / rho has the limit of
    // K / rho there (0 for n > 1, a constant for n = 1) times the floor's gamma.
    if (Ks == 0.0 && rho == 0.0 && *node->p == 0.0 && !f->user_fn_node[THH_NODE_ISENTROPIC_BULK])
        return std::sqrt(GammaFromBulk(node, 0.0, true) * FloorBulkOverDensity(node));
    return std::sqrt(Ks / rho);
}

THH_PTI_ENTRY(tfgammapti_, thh_gamma)
THH_PTXI_ENTRY(tfgammaptxi_, thh_gamma)
THH_NODE_ENTRY(tfgammanode_, thh_gamma)
THH_PTI_ENTRY(tfbulkispti_, thh_isentropic_bulk_modulus)
THH_PTXI_ENTRY(tfbulkisptxi_, thh_isentropic_bulk_modulus)
THH_NODE_ENTRY(tfbulkisnode_, thh_isentropic_bulk_modulus)
THH_PTI_ENTRY(tfbulkisfrpti_, thh_isentropic_bulk_modulus_frozen)
THH_PTXI_ENTRY(tfbulkisfrptxi_, thh_isentropic_bulk_modulus_frozen)
THH_NODE_ENTRY(tfbulkisfrnode_, thh_isentropic_bulk_modulus_frozen)
THH_PTI_ENTRY(tfsoundpti_, thh_sound_speed)
THH_PTXI_ENTRY(tfsoundptxi_, thh_sound_speed)
THH_NODE_ENTRY(tfsoundnode_, thh_sound_speed)

}  // extern "C"
