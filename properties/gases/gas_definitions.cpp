/*
 * Fills the record of one gas from each kind of input data: a perfect gas with constant cp, a
 * cubic real gas with NASA-7 cp, a gas with a quadratic cp, a gas of the two-phase fluid database,
 * or a table gas whose record the caller supplies. Each Define routine except DefineTableGas first
 * registers a blank record with sag_register_blank_gas_, then sets its name, equation-of-state
 * record, cp table and transport tables and laws through the shared setters. FreezeGasProperties
 * later replaces a gas's tables with constants taken at one operating point.
 */
#include "properties/gases/gas_definitions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "numerics/strfun/string_functions.h"
#include "properties/gases/gas_laws.h"
#include "properties/gases/gas_properties.h"
#include "properties/gases/gas_registry.h"
#include "properties/gases/gases_impl.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "core/messages.h"

namespace zyr::properties::gases {
namespace {

// snprintf truncates a long name to the buffer and always ends it with a terminator; a null name
// gives an empty one.
void CopyName(pn_gas* gas, const char* name) { std::snprintf(gas->name, sizeof gas->name, "%s", name ? name : ""); }

// Prints the gas number and the reason, then ends the simulation, so a caller never goes on with
// the bad value.
[[noreturn]] void BadData(int number, const char* what)
{
    FPrintMessage(stderr, "\nError in pneumatic data of gas %d.\n", number);
    FPrintMessage(stderr, "%s", what);
    ExitSimulation(1);
}

void CheckViscosity(int number, double mu)
{
    if (mu <= 0.0) BadData(number, "\nAbsolute viscosity should be greater than zero.");
}

// r = cp - cv <= 0 (or NaN) made cp/r, the molar mass and the density negative or infinite:
// refused.
void CheckGasConstant(int number, double r)
{
    // Written as !(r > 0) so that NaN is refused too, which a test of r <= 0 would let through.
    if (!(r > 0.0)) {
        char text[160];
        std::snprintf(text, sizeof text, "\nGas constant should be greater than zero (%g J/kg/K).", r);
        BadData(number, text);
    }
}

// One transport range [lo, hi] with a zero fit set.
void ZeroTransportTables(pn_gas* gas, double lo, double hi)
{
    // Layout: the count of ranges (1), the bounds lo and hi, then the fit coefficients; elements
    // not listed in the initialiser are zero, so the fit stays all zero whatever PN_FIT_SET_SIZE
    // is.
    const double values[1 + 2 + PN_FIT_SET_SIZE] = {1, lo, hi, 0, 0, 0, 0};
    SetViscosityTable(values, gas);
    SetConductivityTable(values, gas);
}

void SetLaw(double* law, double c0, double c1, double c2, double c3, double Tref)
{
    law[0] = c0;
    law[1] = c1;
    law[2] = c2;
    law[3] = c3;
    law[4] = Tref;
}

// The header is 2 sets and three bounds taken from s[2], s[4], s[3]; each set starts with two zero
// coefficients, followed by the seven NASA coefficients, with the upper set from s[5..11] and the
// lower from s[12..18].
void Nasa7Table(pn_gas* gas, const double* s)
{
    double values[1 + 3 + 2 * PN_CP_SET_SIZE] = {2, s[2], s[4], s[3]};
    double* lower = values + 4;
    double* upper = values + 4 + PN_CP_SET_SIZE;
    lower[0] = lower[1] = upper[0] = upper[1] = 0.0;
    for (int k = 0; k < 7; ++k) {
        lower[2 + k] = s[12 + k];
        upper[2 + k] = s[5 + k];
    }
    SetCpTable(values, 1, gas);
}

}  // namespace
}  // namespace zyr::properties::gases

using namespace zyr::properties::gases;

extern "C" {

void DefineTableGas(const double* eos, const double* cp, const double* mu, const double* lambda, const char* name,
                    pn_gas* gas)
{
    CopyName(gas, name);
    SetGasEosParameters(eos, gas);
    SetCpTable(cp, 2, gas);
    SetViscosityTable(mu, gas);
    SetConductivityTable(lambda, gas);
}

void DefinePerfectGas(double cp, double cv, double mu, double lambda, const char* name, int number)
{
    // The record is registered before anything is checked, so a refused gas constant stops the run
    // with the record already in the registry.
    pn_gas* gas = sag_register_blank_gas_(number, nullptr, -1, PN_GAS_LAW);
    CopyName(gas, name);
    const double r = cp - cv;
    CheckGasConstant(number, r);
    // Both sets hold c = cp / r as their constant term and nothing else, e.g. cp = 1005, cv = 718
    // gives r = 287 and c ≈ 3.502 on either side of the middle bound.
    const double c = cp / r;
    const double values[1 + 3 + 2 * PN_CP_SET_SIZE] = {2, 100, 10, 1000, 0, 0, c, 0, 0, 0, 0,
                                                       0, 0,   0,  0,    c, 0, 0, 0, 0, 0, 0};
    SetCpTable(values, 0, gas);
    SetGasConstant(gas, r);
    CheckViscosity(number, mu);
    ZeroTransportTables(gas, 100.0, 1000.0);
    SetLaw(gas->mu_law, mu, 0, 0, 0, 300);
    SetLaw(gas->lambda_law, lambda, 1, 0, 0, 300);
    gas->cubic_kind = 0;
    gas->user_expression = -1;
    gas->eos_tmin = 100.0;
    gas->eos_tmax = 1000.0;
    gas->acentric = 0.0;
}

void DefinePerfectGasRange(double cp, double cv, double mu, double lambda, double Tmin, double Tmax, int number)
{
    char name[64];
    std::snprintf(name, sizeof name, "gas with index = %d", number);
    DefinePerfectGas(cp, cv, mu, lambda, name, number);
    // Looked up again by number because DefinePerfectGas returns nothing; the record is the one it
    // has just filled.
    pn_gas* gas = GetGasRecord(&number);
    gas->eos_tmin = Tmin;
    gas->eos_tmax = Tmax;
    // The range is the first and the last bound, as GetCpRange reads it (the perfect gas has the
    // same set on both sides of its middle bound, which stays as it was).
    gas->cp_bounds[0] = Tmin;
    gas->cp_bounds[gas->cp_count - 2] = Tmax;
}

void DefineRealGas(const char* name, const double* critical, const double* nasa7, const double* law, int* kind,
                   int* number)
{
    pn_gas* gas = sag_register_blank_gas_(*number, nullptr, -1, PN_GAS_LAW);
    CopyName(gas, name);
    // The kind comes first, then the six critical constants, in the order SetGasEosParameters
    // reads them.
    const double rec[PN_EOS_RECORD_SIZE] = {
        static_cast<double>(*kind), critical[0], critical[1], critical[2], critical[3], critical[4], critical[5],
        999999999999999.0};
    SetGasEosParameters(rec, gas);
    // Printed after SetGasEosParameters, so it shows eos_tmin and eos_tmax as that call leaves
    // them.
    FPrintMessage(stdout, "\nEoS validity domain for real gas %d: [Tmin = %.3f K ; Tmax = %.3f K]\n", *number,
                  gas->eos_tmin, gas->eos_tmax);
    Nasa7Table(gas, nasa7);
    ZeroTransportTables(gas, law[7], law[8]);
    SetLaw(gas->mu_law, law[5], law[12], law[13], law[14], law[2]);
    SetLaw(gas->lambda_law, law[6], law[15], law[16], law[17], law[2]);
    gas->user_expression = -1;
}

void DefinePolynomialGas(const double* L, const char* name, int number)
{
    pn_gas* gas = sag_register_blank_gas_(number, nullptr, -1, PN_GAS_LAW);
    CopyName(gas, name);
    const double r = L[4];
    CheckGasConstant(number, r);
    SetGasConstant(gas, r);
    gas->mu_law[0] = L[5];
    gas->lambda_law[0] = L[6];
    CheckViscosity(number, L[5]);
    ZeroTransportTables(gas, L[7], L[8]);
    SetLaw(gas->mu_law, L[5], L[12], L[13], L[14], L[2]);
    SetLaw(gas->lambda_law, L[6], L[15], L[16], L[17], L[2]);
    // cp = s (f + g (T - Tref) + h (T - Tref)^2), expanded into powers of T: a3, a4 and a5 are its
    // constant, linear and square coefficients over r.
    const double Tref = L[2], s = L[3], f = L[9], g = L[10], h = L[11];
    const double a3 = s * (f - g * Tref + h * Tref * Tref) / r;
    const double a4 = s * (g - 2.0 * h * Tref) / r;
    const double a5 = s * h / r;
    // The enthalpy constant chosen so that h / r = a3 T + a4 T^2 / 2 + a5 T^3 / 3 + b1 equals s f
    // Tref / r at T = Tref.
    const double b1 = s * f * Tref / r - a3 * Tref - a4 * Tref * Tref / 2.0 - a5 * Tref * Tref * Tref / 3.0;
    // The same set is used in both ranges, so the middle bound 10 changes nothing.
    const double values[1 + 3 + 2 * PN_CP_SET_SIZE] = {2,  L[7], 10, L[8], 0,  0,  a3, a4, a5, 0,  0,
                                                       b1, 0,    0,  0,    a3, a4, a5, 0,  0,  b1, 0};
    SetCpTable(values, 1, gas);
    gas->cubic_kind = 0;
    gas->user_expression = -1;
    gas->eos_tmin = 0.0;
    gas->eos_tmax = 1e15;
    gas->acentric = 0.0;
}

int DefineTpfGas(const char* name, int number, const char* submodel, int instance, int database_code, int eos_code,
                 int* fluid_number)
{
    TPF_system* tpf = InitGlobalTPF_SYSTEM();
    if (eos_code == 0) {
        // EoS code 0 has no equation of state: such a gas would have no pressure, energies or
        // reference state, so it is refused before anything is loaded.
        char fluid_name[TPF_NAME_LENGTH];
        tpf_fluid_name(database_code, fluid_name);
        FPrintMessage(stderr,
                      "\nGas %d: the two-phase fluid %s has no equation of state (EoS code 0); it cannot be used "
                      "as a gas.\n",
                      number, fluid_name);
        // Returns before any fluid is loaded or any gas is registered, so no record exists for
        // this number.
        return 2;
    }
    // Starts as the single fluid with fraction 1; tpf_predefined_mixture may replace it with the
    // constituents of a predefined mixture.
    int count = 1, codes[TPF_MAX_CONSTITUENTS] = {database_code};
    double fractions[TPF_MAX_CONSTITUENTS] = {1.0};
    tpf_predefined_mixture(database_code, &count, codes, fractions);
    int status = tpf_load_fluid(database_code, eos_code, count, codes, fractions, number, instance, fluid_number);
    double reg_b = 0.0, reg_a = 273.15;
    int state = 1, option = 1, mode = 1;
    // The larger status wins, so a failure from either call is kept.
    status = std::max(status, tpf_set_fpdef(fluid_number, &reg_b, &reg_a, &state, &option, &mode));
    // A fluid that failed to load has no equation to take a reference state from.
    if (status == 2) return 2;
    int kind = 2;
    double t = 0.0, p = 1e5, h = 2e5, s = 1e3, zero = 0.0;
    tpf_reference_state(database_code, eos_code, &kind, &t, &p, &h, &s);
    // The reference temperature is shifted by 273.15 before it is passed to tpf_set_refstate_.
    t += 273.15;
    tpf_set_refstate_(&t, &p, &h, &s, &zero, &zero, &kind, fluid_number);
    // Registered only after the fluid is loaded, so its gas constant and temperature bounds can be
    // copied from the fluid.
    pn_gas* gas = sag_register_blank_gas_(number, submodel, instance, PN_GAS_TPF);
    CopyName(gas, name);
    gas->mixing_scalar = 0.0;
    gas->acentric = 0.0;
    gas->tpf_fluid = *fluid_number;
    const tpf_fluid* fluid = tpf_get_fluid(tpf, *fluid_number);
    SetGasConstant(gas, fluid->r_specific);
    gas->eos_tmin = fluid->t_min;
    gas->eos_tmax = fluid->t_max;
    FPrintMessage(stdout, "\nEoS validity domain for PN (TPF properties) gas %d: [Tmin = %.3f K ; Tmax = %.3f K].\n",
                  number, fluid->t_min, fluid->t_max);
    return status;
}

void SetNasa7Cp(const double* nasa7, int number)
{
    pn_gas* gas = CheckedGas(&number);
    Nasa7Table(gas, nasa7);
    gas->acentric = 0.0;
}

int ReadGasExpression(const char* text, int* number)
{
    pn_gas* gas = CheckedGas(number);
    // Copied because InterpretExpression takes a modifiable string; a null text becomes empty.
    std::string copy = text ? text : "";
    char token[] = "T";
    char* tokens[] = {token};
    const int handle = InterpretExpression(copy.data(), 1, tokens, 1, 1, 1, 1);
    // Stored even on failure: -1 is the same value the Define routines set for a gas with no
    // expression.
    gas->user_expression = handle;
    if (handle == -1) {
        FPrintMessage(stderr, "\nWarning: Did not manage to read file %s.\n", copy.c_str());
        return 0;
    }
    return 1;
}

int FreezeGasProperties(double p, double T, pn_gas* gas)
{
    int number = gas->number;
    int printed = 0;
    // All of cp, h at 298.15 K, mu and lambda are taken before the tables below are replaced,
    // since they are computed from the tables being overwritten.
    const double cp = pncp_(&p, &T, &number);
    double lo = 0.0, hi = 0.0, mid = 0.0;
    GetCpRange(&lo, &hi, &mid, &number);
    if (T < lo || T > hi) {
        FPrintMessage(stderr,
                      "\nOperating temperature (%.4f K) is outside the validity domain for cp [Tmin = %.3f K ; Tmax = "
                      "%.3f K],\n",
                      T, lo, hi);
        FPrintMessage(stderr, "\nresulting constant specific heat (cp = %.4f J/kg/K) might be irrelevant.\n", cp);
        printed = 1;
    }
    double Tref = 298.15;
    const double h0 = pnh_(&p, &Tref, &number);
    const double mu = pnmu_(&p, &T, &number);
    // The count check keeps mu_bounds[count - 2], the upper bound, from being read before the
    // start of the array when there is no range.
    if (gas->mu_count >= 2 && (T < gas->mu_bounds[0] || T > gas->mu_bounds[gas->mu_count - 2])) {
        FPrintMessage(stderr,
                      "\nOperating temperature (%.4f K) is outside the validity domain for mu [Tmin = %.3f K ; Tmax = "
                      "%.3f K],\n",
                      T, gas->mu_bounds[0], gas->mu_bounds[gas->mu_count - 2]);
        FPrintMessage(stderr, "\nresulting constant absolute viscosity (mu = %.4e Pa.s) might be irrelevant.\n", mu);
        printed = 1;
    }
    const double lambda = pnlam_(&p, &T, &number);
    if (gas->lambda_count >= 2 && (T < gas->lambda_bounds[0] || T > gas->lambda_bounds[gas->lambda_count - 2])) {
        FPrintMessage(stderr,
                      "\nOperating temperature (%.4f K) is outside the validity domain for lam [Tmin = %.3f K ; Tmax "
                      "= %.3f K],\n",
                      T, gas->lambda_bounds[0], gas->lambda_bounds[gas->lambda_count - 2]);
        FPrintMessage(stderr, "\nresulting constant thermal conductivity (lam = %.4f W/m/K) might be irrelevant.\n",
                      lambda);
        printed = 1;
    }
    const double r = *gas->r;
    // Kind 0 (the perfect gas) with kRgas / r in the second slot; the mixing scalar is kept.
    const double rec[PN_EOS_RECORD_SIZE] = {0, kRgas / r, 0, 0, 0, 0, 1e15, gas->mixing_scalar};
    SetGasEosParameters(rec, gas);
    const double c = cp / r;
    // One range [0, 1e15] with constant cp / r and enthalpy constant h0 / r - c 298.15, so that h
    // at 298.15 K stays h0.
    const double cp_values[1 + 2 + PN_CP_SET_SIZE] = {1, 0, 1e15, 0, 0, c, 0, 0, 0, 0, h0 / r - c * 298.15, 0};
    SetCpTable(cp_values, 0, gas);
    // Each transport table keeps only the logarithm of the scaled frozen value as its last
    // coefficient.
    const double mu_values[1 + 2 + PN_FIT_SET_SIZE] = {1, 0, 1e15, 0, 0, 0, std::log(1e7 * mu)};
    const double lam_values[1 + 2 + PN_FIT_SET_SIZE] = {1, 0, 1e15, 0, 0, 0, std::log(1e4 * lambda)};
    SetViscosityTable(mu_values, gas);
    SetConductivityTable(lam_values, gas);
    // 1 when any of the three out-of-range warnings was printed, else 0.
    return printed;
}

}  // extern "C"
