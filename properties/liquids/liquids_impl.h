// Helpers shared by the files of the liquid library.
#pragma once

#include <cmath>

#include "properties/liquids/thh_types.h"
#include "core/zyr_system.h"

namespace zyr::properties::liquids {

inline constexpr double kPatm = 101300.0;
inline constexpr double kT0 = 273.15;
inline constexpr double kPsatCap = 1e10;
inline constexpr double kBar = 1e5;
inline constexpr double kRT0 = 2271.1085977049997;  // molar gas constant [J/(mol K)] x 273.15 K

// The registry of the current system, or null while it does not exist.
THH_Fluid* Registry();
// Cached slot number of "THH_Fluid" (looked up on demand).
int FluidSlot();
// The registry, created when missing.
THH_Fluid* EnsureRegistry();
bool Quiet();
bool PvapHold();

// Resolves index -1 and stops the run unless the index is defined (the messages of
// thh_check_fluid); returns the record.
th_fluid* CheckedFluid(int* index);

// A fluid whose (p, T) density function is set and whose data code is 2 has no vapour and no
// gas release: its vapour pressures read as 0 everywhere.
inline bool NoVapour(const th_fluid* f) { return f->user_fn_pti[THH_PTI_DENSITY] && f->data_code == 2.0; }
inline double Pvaph(const th_fluid* f) { return NoVapour(f) ? 0.0 : f->pvaph; }
inline double Pvapl(const th_fluid* f) { return NoVapour(f) ? 0.0 : f->pvapl; }
// The pressure at which vap_density_n is the vapour's density at 0 degC, the reference of the
// vapour density law: pvaph for constant vapour pressures; under cavitation model 3 the pvaph of
// 0 degC that vap_density_n was formed at (pvaph(0 degC) M / (R 273.15)), not the pvaph of the
// current temperature, so that with n = 1 the law is the ideal gas p M / (R T) at every T.
inline double VapourReferencePressure(const th_fluid* f)
{
    if (f->cav_model == 3 && f->vap_molar_mass > 0.0) return f->vap_density_n * kRT0 / (0.001 * f->vap_molar_mass);
    return Pvaph(f);
}
// The gas release and vapour fractions of such a fluid write those zeros into its record, so that
// every other reader of the record (accessors, bulk modulus, diesel laws) sees them too.
inline void ClearPvaph(th_fluid* f) { f->pvaph = 0.0; }
inline void ClearVapourPressures(th_fluid* f) { f->pvaph = f->pvapl = 0.0; }

// Smooth steps of the gas release and vapour fractions and their derivatives, y in [0, 1].
inline double S9(double y)
{
    double u = 1.0 - y;
    return u * u * u * u * u * (1.0 + y * (5.0 + y * (15.0 + y * (35.0 + 70.0 * y))));
}
inline double S9d(double y)
{
    double s = y * (1.0 - y);
    return -630.0 * s * s * s * s;
}
inline double S7(double y)
{
    double u = 1.0 - y;
    return u * u * u * (1.0 + y * (3.0 + y * (6.0 + y * (-28.0 + 56.0 * y))));
}
inline double S7d(double y)
{
    double s = y * (1.0 - y);
    return 2.0 * s * s * (196.0 * s - 57.0);
}

// Compares value with 0 through DisconMax on the branch flag; a value that is not finite counts
// as non-positive. True only in the free-branch mode, when the value set the branch flag to -1:
// in the locked modes the flag (perhaps left at -1 by an earlier quiet evaluation) stays as it
// is and a crossing is only reported to the discontinuity protocol.
bool PositivityFailed(double value, int* branch);

// Pressure floor of the mixture laws: a pressure <= 0 is set to 0 in the caller's variable and a
// panic step reduction is requested. Returns the pressure to use.
double PressureFloor(thh_node* node);

// The pressure of the fluid's reference state (ref_p). A fluid defined from characteristic data
// leaves it at 0 until the caller sets it, and no law has a finite reference state at 0 Pa (the
// entropy's logarithm, the diesel density, an isentrope started there): normal pressure stands for
// a reference that is not set, at every use of the reference state alike. NaN stays NaN.
inline double GasReferencePressure(const th_fluid* f)
{
    return f->ref_p > 0.0 || std::isnan(f->ref_p) ? f->ref_p : kPatm;
}

// The pressure function Pf of the gas and vapour entropies, (p^k - p_ref^k) / k with
// k = 1 - 1/n, ln(p / p_ref) for n = 1, from the reference pressure above. One function for the
// liquid and the diesel laws.
double GasPressureFunction(const th_fluid* f, double p);

// Under cavitation model 3 the vapour pressures are laws of temperature and the record holds those
// of the last temperature evaluated: every reader brings them to the node's temperature first.
void UpdateVapourPressures(thh_node* node);

// The gas term of the mixture's Gibbs energy in aeration modes 1 and 2: xt R_g T_K I with
// I(p, T) = the integral of z dPf from the reference pressure to p (z = 1 below pvaph, 0 above
// psat), so that its pressure derivative is the free gas's volume xt z / rho_g on every branch.
// I, and its first and second temperature derivatives through pvaph(T) under model 3 (0
// otherwise); the mixture entropy is -xt R_g (I + T_K I_T), the enthalpy -xt R_g T_K^2 I_T and
// the specific heat -xt R_g T_K (2 I_T + T_K I_TT).
// ITx is the derivative of IT with respect to xt through psat (solubility mode 2), for the
// enthalpy's (dh/dxt)_(p,T).
struct ReleaseIntegrals {
    double I, IT, ITT, ITx;
};
ReleaseIntegrals GasReleaseIntegrals(thh_node* node, double p);

// The vapour band (pvapl < p < pvaph) of cavitation models 1 to 3. Its density weighs liquid and
// vapour by a vapour fraction that moves with p (and with T under model 3, and through the
// phases' densities under model 1), so the phases' own entropies and enthalpies weighed by it
// break (ds/dp)_T = -(dv/dT)_p. The band's laws are those of the band's top continued with the
// density: per unit mass of liquid and vapour, with W = v_lv - v_l (the vapour's excess volume
// over the liquid at the band's composition), s_lv = s_l - S, h_lv = h_l + H, cp_lv = cp_l - T_K C,
// where S, H and C are the integrals of W_T, W - T_K W_T and W_TT from pvaph to p at fixed T.
// All three are 0 outside the band.
struct BandIntegrals {
    double S, H, C;
};
BandIntegrals VapourBandIntegrals(thh_node* node, double p);
inline bool InVapourBand(const th_fluid* f, double p, double pvh, double pvl)
{
    return f->cav_model != 0 && p > pvl && p < pvh;
}

// The vapour of cavitation models 1 to 3 (below the band, and as a phase of its own in it)
// continues the band's laws from the band's foot: one Gibbs function over the liquid, the band and
// the vapour, so that h, s and cp are continuous at pvapl (also where pvapl moves with T) and keep
// Maxwell's relations there. The anchor is the band's state at y = 1e-7 (p_a = pvapl + 1e-7
// (pvaph - pvapl)), where the band's volume is the vapour's to within 1 - fv ~ 126 y^5: its entropy
// s_a = s_l - S, enthalpy h_a = h_l + H and specific heat cp_a = cp_l - T_K C per unit mass of
// liquid and vapour, at the node's temperature. The vapour's volume is proportional to T_K at
// fixed p, (dv/dT)_p = c p^(-1/n), so its enthalpy is h_a at every pressure, its specific heat
// cp_a and its entropy s_a - c (Pf(p) - Pf(p_a)). The vapour's own cp (vap_cp) and the reference
// state's h_ref and s_ref no longer enter its laws: with the band's density and vapour-pressure
// laws they cannot all be kept, and they gave h and s a step at pvapl. Where the liquid has no
// density at the band's foot (a temperature far outside its laws, as a spline builder's quiet
// search may try) a quiet evaluation gets NaN for the vapour's laws instead of the density's stop.
struct VapourAnchor {
    double p, s, h, cp, c;
};
VapourAnchor VapourAnchorAt(thh_node* node);
// The vapour's entropy at the node's (p, T).
double VapourEntropy(thh_node* node);

// The liquid law's density at the node's state (user laws included), without the refusal of a
// value <= 0 and without the node's cache.
double LiquidDensityLaw(thh_node* node);

// The liquid law's specific heat at the node's state (Tait or polynomial), without the user
// hooks, the limit check and the refusal of a value <= 0.
double LiquidCpLaw(thh_node* node);

// The enthalpy of the liquid and vapour part (per unit of its mass) of cavitation models 1 to 3
// at pressure p, from the liquid's h_l: h_l above the band, h_l + H in it, the vapour's below.
double LiquidVapourEnthalpy(thh_node* node, double p, double h_l);

// The specific heat and expansion coefficient in equilibrium (frozen false: vapour formation and
// gas release follow T) or at a fixed composition of the phases (frozen true), which go with the
// frozen bulk modulus.
double CpOf(thh_node* node, bool frozen);
double MixtureCp(thh_node* node, double cp_l, bool frozen);
double DieselCp(thh_node* node, double cp_l, bool frozen);
double ExpansionOf(thh_node* node, bool frozen);
double ExpansionMix(thh_node* node, double rho_l, double alpha_l, bool frozen);
double DieselExpansion(thh_node* node, double rho_l, double alpha_l, bool frozen);

// Specific volume of the liquid law at the node's state and its first two temperature
// derivatives at fixed p (the laws the expansion coefficient uses).
void LiquidVolumeSlopes(thh_node* node, double* v, double* vT, double* vTT);

// The first and second temperature derivatives [Pa/K, Pa/K2] of the vapour-pressure laws of
// cavitation model 3 (0 under the other models).
struct VapourPressureSlopes {
    double h1, h2, l1, l2;
};
VapourPressureSlopes VapourPressureSlopesAt(thh_node* node);

// The air mass fraction behind the diesel density's air volume fraction: the fluid's default in
// aeration mode 1 (the density follows gas_content), the node's xt when it carries its own gas.
inline double DieselAirMassFraction(const thh_node* node)
{
    return node->fluid->aeration_mode == 1 ? node->fluid->xt_default : *node->xt;
}

// Gauss-Legendre integration (10 points a panel) over [s0, s1] of the N integrands f(s), on
// panels of width at most h laid out from the fixed end `top` downwards: the panels do not move
// with the limits, so the result varies smoothly with them. Adds to out.
template <int N, class F>
void Integrate(const F& f, double s0, double s1, double top, double h, double out[N])
{
    static const double x[5] = {0.1488743389816312, 0.4333953941292472, 0.6794095682990244, 0.8650633666889845,
                                0.9739065285171717};
    static const double w[5] = {0.2955242247147529, 0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                                0.0666713443086881};
    const int first = static_cast<int>(std::floor((top - s1) / h)), last = static_cast<int>(std::ceil((top - s0) / h));
    for (int j = first > 0 ? first : 0; j < last; ++j) {
        const double u1 = std::fmin(s1, top - j * h), u0 = std::fmax(s0, top - (j + 1) * h);
        if (!(u1 > u0)) continue;
        const double c = 0.5 * (u0 + u1), r = 0.5 * (u1 - u0);
        for (int i = 0; i < 5; ++i) {
            double a[N], b[N];
            f(c - r * x[i], a);
            f(c + r * x[i], b);
            for (int m = 0; m < N; ++m) out[m] += r * w[i] * (a[m] + b[m]);
        }
    }
}
// R_g of the gas phase, 1 / rho_g = T_K R_g p^(-1/n).
inline double GasVolumeFactor(const th_fluid* f) { return std::pow(kPatm, f->gas_n_inv) / (kT0 * f->gas_density_n); }

// The gas and vapour densities by which the mixture laws of cavitation models 2 and 3 weigh
// their phases. At the pressure floor (p <= 0) both are 0 and the laws met 0/0 (NaN); both go as
// p^(1/n), so only their ratio, the same at every pressure, is left in a law there: they are
// taken at 1 Pa, and the laws give their limits as p -> 0. Above the floor they are the densities.
double WeightGasDensity(thh_node* node);
double WeightVapourDensity(thh_node* node);

// The share x / d of a phase of mass fraction x in a mixture law (d its density, or density times
// modulus): 0 where the phase is absent (x = 0), also at the pressure floor, where the gas and
// vapour densities are 0 and x / d was 0/0 (NaN) for a fluid without gas or vapour.
inline double PhaseShare(double x, double d) { return x == 0.0 ? 0.0 : x / d; }

// Holds the fluid's cav_model at a value for the life of the object.
class ModelOverride {
public:
    ModelOverride(th_fluid* f, int model) : f_(f), saved_(f->cav_model) { f->cav_model = model; }
    ~ModelOverride() { f_->cav_model = saved_; }
    ModelOverride(const ModelOverride&) = delete;
    ModelOverride& operator=(const ModelOverride&) = delete;

private:
    th_fluid* f_;
    int saved_;
};

// The node of a node number given as a double; stops the run with a message naming the routine
// unless it is an integer index of the node table.
thh_node* NodeFromNumber(const double* number, const char* routine);

// Temporary states for the entry routines (index -1 resolved, index checked).
void StateInit(thh_node* s, double* p, double* T, int* index);
void StateInitGas(thh_node* s, double* p, double* T, int* index, double* xt, double* xu);

// The specific heat at the start state (p, T) of an isentrope, with its refusal where it is not
// positive: the entropy then does not rise with T and no isentrope runs through the state. xt and
// xu may be null (the fluid's own fractions).
void CheckIsentropeStart(int index, double p, double T, double* xt, double* xu);
// The temperature T read from fluid `index`'s isentrope table at p2 from (p1, T1), checked against
// the entropy of the start (splines.cpp): T where it holds, else the root solved directly; refused
// where the isentrope has no temperature in the fluid's range.
double CheckedFluidIsentrope(int index, double p2, double p1, double T1, double T);

// Stops the run after a failed string-function evaluation of a law.
[[noreturn]] void LawEvaluationFailed(const thh_node* node, const char* law, double T);

}  // namespace zyr::properties::liquids

// Entry routines by (p, T, index), with the gas fractions, and by node number; used inside
// extern "C" blocks of files that say `using namespace zyr::properties::liquids`.
#define THH_PTI_ENTRY(name, law)                  \
    double name(double* p, double* T, int* index) \
    {                                             \
        thh_node s;                               \
        StateInit(&s, p, T, index);               \
        return law(&s);                           \
    }
#define THH_PTXI_ENTRY(name, law)                                         \
    double name(double* p, double* T, int* index, double* xt, double* xu) \
    {                                                                     \
        thh_node s;                                                       \
        StateInitGas(&s, p, T, index, xt, xu);                            \
        return law(&s);                                                   \
    }
#define THH_NODE_ENTRY(name, law) \
    double name(double* node) { return law(NodeFromNumber(node, #name)); }
