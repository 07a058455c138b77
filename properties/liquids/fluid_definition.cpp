/*
 * Fills a fluid record that already exists, found through CheckedFluid or made by
 * thCreateFluidProp, with gas and vapour data, database properties, or user callbacks. The gas and
 * database definitions end with NormalConditions, so the normal-condition liquid density and
 * default gas fraction reflect the data just stored. The user-function definitions load
 * UserDefaults instead. RegisterThFluidBdProp_ moves the viscosity and conductivity polynomials
 * from the old reference point to the new one before it overwrites the reference fields, so it
 * needs those fields to still hold the previous point.
 */
#include "properties/liquids/fluid_definition.h"

#include <cmath>
#include <cstring>

#include "properties/liquids/density.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/settings.h"
#include "core/messages.h"

using namespace zyr::properties::liquids;

namespace {

// Liquid density and default gas fraction at normal conditions (101300 Pa, 0 degC), computed
// with the checks and the vapour-pressure updates held.
void NormalConditions(th_fluid* f, int index)
{
    // The flags are set to 0 afterwards, not to the values they held before the call.
    THH_Fluid* r = EnsureRegistry();
    r->quiet = 1;
    r->pvap_hold = 1;
    f->setup_flag = 1;
    double p = kPatm, T = 0.0;
    thh_node s;
    thh_state_init(&s, &p, &T, &index);
    // With cav_model 1, liq_density_n and xt_default are not assigned here and keep what they
    // held.
    if (f->cav_model == 1) {
        thh_density(&s);
    } else {
        f->liq_density_n = thh_liquid_density(&s);
        // Turns the gas volume fraction into a mass fraction: gas_content 0.01, gas 1.2 and liquid
        // 1000 kg/m3 give 0.012 / (990 + 0.012) ≈ 1.212e-5.
        f->xt_default = f->gas_density_n * f->gas_content /
                        ((1.0 - f->gas_content) * f->liq_density_n + f->gas_density_n * f->gas_content);
    }
    r->quiet = 0;
    r->pvap_hold = 0;
    f->setup_flag = 0;
}

// Coefficients of dT^i dp^j (i, j <= 3) of a two-variable polynomial and their moves.
struct Poly {
    // c[i][j] is the coefficient of dT^i dp^j; zero-initialised so that unlisted monomials are 0.
    double c[4][4] = {};
};

// The polynomial of the same values about a point shifted by (dT, dp).
Poly Shift(const Poly& in, double dT, double dp)
{
    // binom[i][a] is C(i, a).
    static const double binom[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    double powT[4] = {1.0, dT, dT * dT, dT * dT * dT}, powP[4] = {1.0, dp, dp * dp, dp * dp * dp};
    Poly out;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            double sum = 0.0;
            // Expands (x + dT)^i (y + dp)^j and collects the x^a y^b terms. For example, c[1][0] =
            // 2 shifted by dT = 3 gives out[0][0] = 6 and out[1][0] = 2. With degrees up to 3 in
            // each variable, the result is exact.
            for (int i = a; i < 4; ++i)
                for (int j = b; j < 4; ++j) sum += in.c[i][j] * binom[i][a] * powT[i - a] * binom[j][b] * powP[j - b];
            out.c[a][b] = sum;
        }
    return out;
}

// Monomials (power of dT, power of dp) of the viscosity coefficients mu_coef[0..14].
constexpr int kMuMonomial[15][2] = {{0, 1}, {1, 1}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}, {2, 1},
                                    {0, 3}, {1, 3}, {2, 3}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
// Coefficients kept when the shift is not full: the dp, dT and dT^2 terms. The others are written
// back as 0.
constexpr bool kMuReduced[15] = {true,  false, true,  true,  false, false, false, false,
                                 false, false, false, false, false, false, false};
// Monomials of the conductivity coefficients lambda_coef[0..10].
constexpr int kLambdaMonomial[11][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2},
                                        {2, 2}, {2, 1}, {0, 3}, {1, 3}, {2, 3}};
// The conductivity keeps only its dT and dT^2 terms when not full. No listed term has dT^3, so
// dropping the unlisted (3, j) cells loses nothing.
constexpr bool kLambdaReduced[11] = {true, true, false, false, false, false, false, false, false, false, false};

// Moves coefficients through Shift; returns the constant term at the new point.
template <int N>
double ShiftCoefficients(double* coef, const int (&monomial)[N][2], const bool (&reduced)[N], bool full, double dT,
                         double dp)
{
    Poly p;
    for (int k = 0; k < N; ++k)
        if (full || reduced[k]) p.c[monomial[k][0]][monomial[k][1]] = coef[k];
    const Poly q = Shift(p, dT, dp);
    for (int k = 0; k < N; ++k) coef[k] = (full || reduced[k]) ? q.c[monomial[k][0]][monomial[k][1]] : 0.0;
    return q.c[0][0];
}

// Defaults for a fluid defined by user functions. data_code 2.0 makes a later
// RegisterThFluidBdProp_ shift the polynomials in reduced mode.
void UserDefaults(th_fluid* f, int cav_model)
{
    f->cav_model = cav_model;
    f->thh_mode = 1;
    f->inittemp = 1;
    f->aeration_mode = 1;
    f->solubility_mode = 1;
    f->data_code = 2.0;
    f->tau_aeration = 0.001;
    f->tau_dissolution = 0.1;
    f->liq_density_n = 1000.0;
    f->xt_default = 0.00001;
    f->psat = 250000000.0;
    f->pvaph = 50000.0;
    f->pvapl = 40000.0;
    // All four pressure references start at 101300 Pa. poly_ref_T is not set here, only ref_T.
    f->poly_ref_p = f->s_poly_ref_p = f->cp_ref_p = f->ref_p = 101300.0;
    f->ref_T = 20.0;
    f->h_ref = 0.0;
    f->s_ref = 0.0;
    f->amb_temp = 20.0;
    f->T_min = 0.0;
    f->T_max = 100.0;
    f->p_max = 250000000.0;
    f->gas_cp = 1004.0;
    f->vap_cp = 1850.0;
    f->gas_lambda = 0.026;
    f->vap_lambda = 0.017;
    f->gas_density_n = 1.2;
    f->vap_density_n = 1.2;
    f->gas_n = 1.4;
    // The field is defined as 1 / gas_n: left at 0 it would make the gas and vapour densities
    // independent of pressure.
    f->gas_n_inv = 1.0 / 1.4;
    f->bunsen = 0.09;
}

}  // namespace

extern "C" {

int thh_define_fluid_gas(int* cav_model, double* gas_percent, double* gas_n, double* gas_viscosity, double* pvaph,
                         double* pvapl, double* vap_viscosity, double* vap_molar_mass, double* gas_density_n,
                         double* gas_cp, double* vap_cp, double* gas_lambda, double* vap_lambda, const char* pvaph2T,
                         const char* pvapl2T, int* aeration_mode, double* tau_aeration, double* tau_dissolution,
                         int* index)
{
    th_fluid* f = CheckedFluid(index);
    f->cav_model = *cav_model;
    // Gas content is a percentage. It is forced to 0 when cav_model is 0.
    f->gas_content = *cav_model != 0 ? 0.01 * *gas_percent : 0.0;
    f->gas_n = *gas_n;
    f->gas_n_inv = 1.0 / *gas_n;
    f->gas_viscosity = *gas_viscosity;
    f->pvaph = *pvaph;
    f->pvapl = *pvapl;
    f->vap_viscosity = *vap_viscosity;
    f->vap_molar_mass = *vap_molar_mass;
    f->gas_density_n = *gas_density_n;
    f->gas_cp = *gas_cp;
    f->vap_cp = *vap_cp;
    f->gas_lambda = *gas_lambda;
    f->vap_lambda = *vap_lambda;
    // Ideal-gas form from pvaph and the molar mass, with the 0.001 factor applied to the molar
    // mass.
    f->vap_density_n = f->pvaph * f->vap_molar_mass * 0.001 / kRT0;
    // Runs before the vapour-pressure laws and aeration are set, so it uses only the data stored
    // above.
    NormalConditions(f, *index);
    const int t = *cav_model == 3 ? thh_set_pvap_laws_(pvaph2T, pvapl2T, index) : 0;
    const int u = tfsetaerdyn(aeration_mode, tau_aeration, tau_dissolution, index);
    // The worse of the two results, on the 0, 1, 2 scale.
    return t > u ? t : u;
}

double thh_define_fluid_gas_fixed(int index, int cav_model, double amb_temp, double pvaph, double pvapl,
                                  double vap_molar_mass, double gas_viscosity, double vap_viscosity,
                                  double gas_content_percent, double gas_n, double gas_density_n)
{
    th_fluid* f = CheckedFluid(&index);
    f->pvapl = pvapl;
    f->vap_molar_mass = vap_molar_mass;
    f->gas_viscosity = gas_viscosity;
    f->pvaph = pvaph;
    f->vap_viscosity = vap_viscosity;
    // Unlike thh_define_fluid_gas, the gas content is taken even when cav_model is 0.
    f->gas_content = gas_content_percent / 100.0;
    f->cav_model = cav_model;
    f->amb_temp = amb_temp;
    f->gas_n = gas_n;
    f->gas_n_inv = 1.0 / gas_n;
    f->gas_density_n = gas_density_n;
    // data_code 20 selects the full polynomial shift in the shift functions below.
    f->data_code = 20.0;
    f->vap_density_n = pvaph * vap_molar_mass * 0.001 / kRT0;
    f->solubility_mode = 1;
    f->gas_cp = 1004.0;
    f->vap_cp = 1850.0;
    f->gas_lambda = 0.026;
    f->vap_lambda = 0.017;
    f->bunsen = 0.09;
    NormalConditions(f, index);
    return f->xt_default;
}

void thh_shift_viscosity_poly(int* index, double p_old, double T_old, double p_new, double T_new)
{
    th_fluid* f = CheckedFluid(index);
    // The constant term L moves into mu_ref. The polynomial is in log10, so the factor is 10^L: L
    // = 0.3 multiplies mu_ref by about 2.
    const double L =
        ShiftCoefficients(f->mu_coef, kMuMonomial, kMuReduced, f->data_code == 20.0, T_new - T_old, p_new - p_old);
    f->mu_ref *= std::pow(10.0, L);
}

void thh_shift_conductivity_poly(int* index, double p_old, double T_old, double p_new, double T_new)
{
    th_fluid* f = CheckedFluid(index);
    // The conductivity polynomial is linear in its constant, so the moved constant is added to
    // lambda_ref.
    f->lambda_ref += ShiftCoefficients(f->lambda_coef, kLambdaMonomial, kLambdaReduced, f->data_code == 20.0,
                                       T_new - T_old, p_new - p_old);
}

int RegisterThFluidBdProp_(int* index, const char* name, const double ref[6], const double tait[7], const double c[3],
                           int* tait_cp_mode, int* visc_kind, int* visc_law, const char* visc_text, int* cond_law,
                           const char* cond_text, int* density_law)
{
    th_fluid* f = CheckedFluid(index);
    // strncpy does not terminate a name of THH_NAME_LENGTH characters or more, hence the explicit
    // NUL.
    std::strncpy(f->name, name ? name : "", THH_NAME_LENGTH);
    f->name[THH_NAME_LENGTH] = '\0';
    f->density_law = *density_law;
    for (int k = 0; k < 7; ++k) f->tait_coef[k] = tait[k];
    f->c_coef[0] = c[0];
    f->c_coef[1] = c[1];
    // The shifts read poly_ref_p and poly_ref_T as the old point, so they must run before those
    // fields are overwritten below. For other data codes, the coefficients are taken as given.
    if (f->data_code == 20.0 || f->data_code == 2.0) {
        thh_shift_viscosity_poly(index, f->poly_ref_p, f->poly_ref_T, ref[0], ref[1]);
        thh_shift_conductivity_poly(index, f->poly_ref_p, f->poly_ref_T, ref[0], ref[1]);
    }
    // Every reference point moves to ref; enthalpy and entropy references and offsets restart at
    // 0.
    f->poly_ref_p = f->cp_ref_p = f->s_poly_ref_p = f->ref_p = ref[0];
    f->poly_ref_T = f->cp_ref_T = f->s_poly_ref_T = f->ref_T = ref[1];
    f->p_min = ref[2];
    f->p_max = ref[3];
    f->T_min = ref[4];
    f->T_max = ref[5];
    f->h_ref = f->s_ref = f->h_offset = f->s_offset = 0.0;
    // Density law 1 ignores c[2] and the given tait_cp_mode.
    if (*density_law == 1) {
        f->c_coef[2] = 0.0;
        f->tait_cp_mode = 1;
    } else {
        f->c_coef[2] = c[2];
        f->tait_cp_mode = *tait_cp_mode;
    }
    f->visc_kind = *visc_kind;
    f->visc_law = *visc_law;
    f->cond_law = *cond_law;
    int result = 0;
    if (f->visc_law == 2) {
        if (thh_store_text(&f->visc_text, visc_text ? visc_text : "") != 0) FatalAllocError("RegisterThFluidBdProp_");
        // The viscosity text is registered with cP for visc_kind 1 and cSt otherwise.
        const char* const units[3] = {f->visc_kind == 1 ? "cP" : "cSt", "degC", "barA"};
        f->visc_handle = thh_register_law_text(f->visc_text, units);
        // A text that fails to register gives result 2, but the record is still completed.
        if (f->visc_handle == -1) result = 2;
    }
    if (f->cond_law == 2) {
        if (thh_store_text(&f->cond_text, cond_text ? cond_text : "") != 0) FatalAllocError("RegisterThFluidBdProp_");
        const char* const units[3] = {"W/m/degC", "degC", "barA"};
        f->cond_handle = thh_register_law_text(f->cond_text, units);
        if (f->cond_handle == -1) result = 2;
    }
    // Runs after all the data is stored, so the normal-condition values use the new Tait and law
    // data.
    NormalConditions(f, *index);
    return result;
}

th_fluid** thh_define_user_fluid(int index, ThhUserFnPti density, ThhUserFnPti slot1, ThhUserFnPti slot2,
                                 ThhUserFnPti viscosity, ThhUserFnPti cp, ThhUserFnPti conductivity, ThhUserFnPti bulk,
                                 ThhUserFnPti expansion, ThhUserFnPti enthalpy)
{
    // The record is created here, not looked up, and the whole table is returned.
    th_fluid** table = thCreateFluidProp(index);
    th_fluid* f = table[index];
    f->user_mode = 2;
    const ThhUserFnPti fns[9] = {density, slot1, slot2, viscosity, cp, conductivity, bulk, expansion, enthalpy};
    for (int k = 0; k < 9; ++k) f->user_fn_pti[k] = fns[k];
    // Called after the callbacks are stored. It does not touch them.
    UserDefaults(f, 2);
    return table;
}

th_fluid** thh_define_user_fluid_short(int index, ThhUserFnPti density, ThhUserFnPti viscosity, ThhUserFnPti cp,
                                       ThhUserFnPti conductivity, ThhUserFnPti bulk, ThhUserFnPti expansion,
                                       ThhUserFnPti enthalpy)
{
    // Slots 1 and 2 are left null.
    return thh_define_user_fluid(index, density, nullptr, nullptr, viscosity, cp, conductivity, bulk, expansion,
                                 enthalpy);
}

th_fluid** thh_define_user_node_fluid(int index, ThhUserFnNode f0, ThhUserFnNode f1, ThhUserFnNode f2, ThhUserFnNode f3,
                                      ThhUserFnNode f4, ThhUserFnNode f5, ThhUserFnNode f6, ThhUserFnNode f7,
                                      ThhUserFnNode f8, ThhUserFnNode f9, ThhUserFnNode f10)
{
    th_fluid** table = thCreateFluidProp(index);
    th_fluid* f = table[index];
    f->user_mode = 3;
    const ThhUserFnNode fns[11] = {f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10};
    for (int k = 0; k < 11; ++k) f->user_fn_node[k] = fns[k];
    // Node-function fluids start with cav_model 0.
    UserDefaults(f, 0);
    return table;
}

}  // extern "C"
