// Helpers shared by the files of the pneumatic gas library.
#pragma once

#include <cstddef>

#include "properties/gases/gas_types.h"

namespace zyr::properties::gases {

inline constexpr double kRgas = 8.3145;  // molar gas constant used throughout [J/(mol K)]

// Empties the gas's one-entry volume cache: whatever sets a constant of its equation of state
// calls it, so that a volume of the former constants is never returned for the same (p, T).
void ForgetCachedVolume(pn_gas* gas);
// Sets the specific gas constant r and the molar mass R / r (and forgets the cached volume).
void SetGasConstant(pn_gas* gas, double r);

// The registry of the current system, or null while it does not exist.
PN_Gas_Props* Props();

// The record of a gas number, checked on every call: a defined number passes with one
// comparison; anything else goes through CheckGas (-1 becomes the lowest gas, other numbers
// stop the run).
pn_gas* CheckedGas(int* number);

// calloc that stops the run through FatalAllocError naming `routine` when memory runs out.
void* CheckedCalloc(std::size_t count, std::size_t size, const char* routine);
void* CheckedRealloc(void* block, std::size_t size, const char* routine);

// "gas mixture" for types 10 and 11, "pneumatic gas" otherwise.
const char* GasKindText(int gas_type);

// Stops the run: the gas's type is none that the routine knows.
[[noreturn]] void UnknownGasType(const pn_gas* gas, const char* routine);
// A property of a type-5 gas from its two-phase fluid, at the fluid's volume at (p, T)
// (gas_two_phase.cpp).
enum class TpfQuantity { Density, Cp, Cv, Enthalpy, Entropy, Viscosity, Conductivity, DvDT, DvDp, DpDT, DhDp };
double TwoPhaseGasProperty(const pn_gas* gas, double* p, double* T, TpfQuantity quantity);

// True for a kind-0 gas without a condensate blended in: the ideal-gas shortcuts (cv = cp - r,
// n = 1 / gamma, c = sqrt(gamma r T)) hold for it alone. A condensate's volume and heat make the
// mixture's cv, exponents and sound speed those of the general road.
bool IdealGasShortcut(const pn_gas* gas);

// Evaluation of one NASA 9-coefficient set: cp/r, H/r, S/r.
double SetCp(const double* a, double T);
double SetH(const double* a, double T);
double SetS(const double* a, double T);
// The index of the set that holds T in a table of `count` sets (count - 1 bounds).
int FindSet(int count, const double* bounds, double T);
// The exponential transport fit of one set, before scaling: exp(min(A ln T + B/T + C/T^2 + D, 69)).
double FitExp(const double* s, double T);

}  // namespace zyr::properties::gases
