// Definitions of gases from the parameters of a gas-definition submodel or library: a table gas
// from NASA 9-coefficient and transport-fit tables, a perfect gas from constant cp and cv, a real
// gas with a cubic equation of state, a gas with quadratic specific heat and transport laws, a gas
// with the properties of a two-phase fluid; the replacement of the specific-heat table by NASA
// 7-coefficient polynomials, a user expression attached to a gas, and the freezing of a gas's
// laws at one state.
#pragma once

#include "properties/gases/gas_types.h"

extern "C" {

// Fills a record registered by sag_register_blank_gas_: eos is the 8-value equation-of-state
// record, cp/mu/lambda the table values of SetCpTable (quadratic extrapolation),
// SetViscosityTable and SetConductivityTable.
void DefineTableGas(const double* eos, const double* cp, const double* mu, const double* lambda, const char* name,
                    pn_gas* gas);
// Type-2 perfect gas; cp <= cv or mu <= 0 stops the run.
void DefinePerfectGas(double cp, double cv, double mu, double lambda, const char* name, int number);
void DefinePerfectGasRange(double cp, double cv, double mu, double lambda, double Tmin, double Tmax, int number);
// critical: M, Tc, pc, acentric factor, Tmin, Tmax; nasa7: [2] Tlow, [3] Thigh, [4] Tcommon,
// [5..11] upper range, [12..18] lower range; law: the transport law record.
void DefineRealGas(const char* name, const double* critical, const double* nasa7, const double* law, int* kind,
                   int* number);
// law: [2] Tref, [3] cp scale, [4] r, [5] mu0, [6] lambda0, [7] Tmin, [8] Tmax, [9..11] cp
// polynomial, [12..14] viscosity and [15..17] conductivity coefficients. r <= 0 or mu0 <= 0 stops
// the run.
void DefinePolynomialGas(const double* law, const char* name, int number);
// Type-5 gas from two-phase fluid database_code with EoS type code eos_code: loads the fluid
// (fluid number out), sets its definition entry (label number + 100) and reference state, then
// registers the gas with the fluid's r, molar mass and validity temperatures. 2 when the load
// or the definition entry fails (no gas registered) and for EoS code 0, which has no equation
// of state (refused with a message naming the fluid, nothing loaded), else the larger of their
// results.
int DefineTpfGas(const char* name, int number, const char* submodel, int instance, int database_code, int eos_code,
                 int* fluid_number);
void SetNasa7Cp(const double* nasa7, int number);
// 1 when the text was read as an expression in T or a 1-D table, 0 after a warning.
int ReadGasExpression(const char* text, int* number);
// 1 when an out-of-range message was printed, else 0.
int FreezeGasProperties(double p, double T, pn_gas* gas);

}  // extern "C"
