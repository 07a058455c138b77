// Cubic real-gas equations of state per unit mass (kind 1 van der Waals, 2 Redlich-Kwong,
// 3 Soave-Redlich-Kwong, 4 Peng-Robinson; 0 the perfect gas): the closed-form volume solver with
// its one-entry cache per gas, the derivatives, the residual (departure) functions, the
// compressibility factor, the speed of sound, and the derivatives with respect to the constants
// a and b. p in Pa, T in K, v in m3/kg.
#pragma once

#include "properties/gases/gas_types.h"

extern "C" {

// Sets up the solver on the first call; returns the initialised flag as it was.
int CubicEosInit(void);
// From now on CubicEosVolume neither reads nor writes the gas's cache.
void CubicEosDisableCache(void);
// The largest real root of the cubic (kinds 1 to 4), +inf at 0 Pa and wherever r T / p overflows;
// another kind stops the run. At an infinite volume the routines below give the ideal-gas limit.
void CubicEosVolume(double* v, double* p, double* T, pn_gas* gas);

double CubicEosDvDp(double* v, double* p, double* T, pn_gas* gas);
// -p (dv/dp)_T / v, 1 for the perfect gas; finite in a dilute gas, where dv/dp overflows.
double CubicEosIsothermalExponent(double* v, double* p, double* T, pn_gas* gas);
double CubicEosDpDT(double* v, double* p, double* T, pn_gas* gas);
double CubicEosDvDT(double* v, double* p, double* T, pn_gas* gas);
double CubicEosResidualU(double* v, double* p, double* T, pn_gas* gas);
double CubicEosResidualH(double* v, double* p, double* T, pn_gas* gas);
double CubicEosResidualCp(double* v, double* p, double* T, pn_gas* gas);
double CubicEosResidualS(double* v, double* p, double* T, pn_gas* gas);
// (dh/dp)_T = v - T (dv/dT)_p, 0 for the perfect gas; finite in a dilute gas and at 0 Pa.
double CubicEosDhDp(double* v, double* p, double* T, pn_gas* gas);

double CubicEosCompressibility(double* v, double* p, double* T, int* gas);
double CubicEosSoundSpeed(double* v, double* p, double* T, int* gas);
double CubicEosDvDa(double* v, double* p, double* T, int* gas);
double CubicEosDvDb(double* v, double* p, double* T, int* gas);
double CubicEosDvDTFixedA(double* v, double* p, double* T, int* gas);
double CubicEosRepulsionTerm(double* v, double* p, double* T, int* gas);
double CubicEosDhDa(double* v, double* p, double* T, int* gas);
double CubicEosDhDb(double* v, double* p, double* T, int* gas);

}  // extern "C"
