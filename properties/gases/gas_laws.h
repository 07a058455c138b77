// The property laws of the gases of the library's own kinds: piecewise NASA 9-coefficient
// specific-heat tables with their enthalpy and entropy integrals, continuity corrections and
// extrapolation sets; piecewise exponential viscosity and conductivity fits; the cubic
// equation-of-state constants; the ideal-gas density, cp, h and s with the real-gas residuals.
#pragma once

#include "properties/gases/gas_types.h"

extern "C" {

// rec: cubic kind, M [kg/mol], Tc [K], pc [Pa], acentric factor, Tmin [K], Tmax [K], mixing
// scalar. A molar mass <= 0 stops the run.
void SetGasEosParameters(const double rec[PN_EOS_RECORD_SIZE], pn_gas* gas);
// values: n, q0..qn, then n sets of 9. Extrapolation kind 0 constant, 1 linear, 2 quadratic,
// other: copies of the end sets. n < 1 stops the run.
void SetCpTable(const double* values, int extrapolation_kind, pn_gas* gas);
// values: n, q0..qn, then n sets of 4. n < 1 stops the run.
void SetViscosityTable(const double* values, pn_gas* gas);
void SetConductivityTable(const double* values, pn_gas* gas);

// Index of the specific-heat set of the gas that holds T; *set points at it.
int FindCpSet(double* T, double** set, int* gas);
// H/r, S/r and d(cp/r)/dT of one set.
void NasaEnthalpy(double* T, const double* set, double* out);
void NasaEntropy(double* T, const double* set, double* out);
void NasaCpSlope(double T, const double* set, double* out);
// Viscosity [Pa s] and conductivity [W/(m K)] of one fit set.
void ViscosityFit(double* T, const double* set, double* out);
void ConductivityFit(double* T, const double* set, double* out);

void ExtrapolateCpConstant(const double* source, double* T_bound, double* target);
void ExtrapolateCpLinear(const double* source, double* T_bound, double* target);
void ExtrapolateCpQuadratic(const double* source, double* T_bound, double* target);

double GasDensityLaw(double* p, double* T, pn_gas* gas);
double GasCpLaw(double* p, double* T, int* gas);
double GasEnthalpyLaw(double* p, double* T, int* gas);
double GasEntropyLaw(double* p, double* T, int* gas);

// Range of the specific-heat table: minimum, maximum and middle.
void GetCpRange(double* Tmin, double* Tmax, double* Tmid, int* gas);

}  // extern "C"
