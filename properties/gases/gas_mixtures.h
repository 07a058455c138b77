// Gas mixtures: a pneumatic gas made of other pneumatic gases (its species) in given mass
// fractions. Registration and construction of the mixture record (composition, gas constant,
// intersected validity domains, pseudo-critical equation-of-state constants, merged specific-heat
// polynomials and transport breakpoints), fitted law records for mixtures with law-gas species,
// and the mixture viscosity (Wilke) and conductivity (Wassiljewa with Mason-Saxena coefficients).
// Statuses: 0 success, 1 success with a warning, 2 failure.
#pragma once

#include "properties/gases/gas_types.h"

extern "C" {

// Kind 3 registers a fixed-composition mixture (type 10), kind 4 a variable-composition one
// (type 11); any other kind is refused with status 2. A failed construction leaves the number
// free.
int sag_register_gas_mixture_(double* mass_fractions, int* species, int n, int kind, int number,
                              const char* description, int instance);
int BuildMixtureData(double* mass_fractions, int* species, int n, pn_gas* gas);
int BuildMixtureLawRecords(int* number);

int MixtureEosDomain(int* kind, double* Tmin, double* Tmax, int* number);
int MixtureCpDomain(double* Tmin, double* Tmax, int* number);
int MixtureViscosityDomain(double* Tmin, double* Tmax, int* number);
int MixtureConductivityDomain(double* Tmin, double* Tmax, int* number);

// The sorted union of {Tmin, Tmax} and the breakpoints within [Tmin, Tmax]; *list is a new array
// (free) of *count values.
void MergeBreakpoints(const int* counts, double* const* breakpoints, int n, double Tmin, double Tmax, int* count,
                      double** list);

double MixtureEosA(const double* mass_fractions, const int* species, int n);
double MixtureEosB(const double* mass_fractions, const int* species, int n);
double MixtureAcentricFactor(const double* mole_fractions, const int* species, int n);
double MixtureMixingScalar(const double* mole_fractions, const int* species, int n);
double PseudoCriticalTemperature(double a, double b, double r, int kind);
double PseudoCriticalPressure(double a, double b, double r, int kind);

double MixtureViscosity(double p, double T, double* fractions, int* species, int n, int mixture);
double MixtureConductivity(double p, double T, double* fractions, int* species, int n, int mixture);
double MixtureMTerm(double omega, int number);

MIXTURE_DATA* GetMixtureData(int number);
void FreeMixtureData(MIXTURE_DATA* data);

}  // extern "C"
