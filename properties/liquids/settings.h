// Settings of a created thermal-hydraulic fluid: thermal-hydraulic mode and temperature
// initialisation, aeration/dissolution model, gas solubility, laws given as files or
// expressions, and the direct setters of the record's coefficients. Each returns 0 (done),
// 1 (done with a warning) or 2 (error, after its messages); a fluid index that is not defined and
// a failed allocation stop the run.
#pragma once

extern "C" {

int tfsetmode(int* index, int* mode);
int tfsetinittemp(int* index, int* value);
int thh_set_init_modes(double* amb_temp, int* mode, int* inittemp, int* index);

int tfsetaerdyn(int* mode, double* tau_aeration, double* tau_dissolution, int* index);
int tfsetdynaeradiss_(int* dyn_mode, const char* aeration_text, const char* dissolution_text, int* index);
int tfsetsolubility(int* mode, double* bunsen, int* index);
int thh_set_psat(double* psat, int* index);

// A string-function object of (T [degC], P [barA]) from a table file name or an expression;
// units: result, T, P. A table may hold T alone or T and P. The handle, or -1 after a message.
int thh_register_law_text(const char* text, const char* const units[3]);
int registerFilenameOrExpressionAsViscosity(int* kind, const char* text, int* index);
int registerThermalConductivityAsFilenameOrExpression(const char* text, int* index);

int thh_set_tait_law(double* a0, double* a1, double* a2, double* a3, double* a4, double* a5, double* a6, int* cp_mode,
                     double* c0, double* c1, double* c2, int* index);
// values[0] = mu_ref; values[1..4] -> mu_coef 2, 3, 0, 1; values[5..15] -> mu_coef 4..14.
int thh_set_viscosity_poly(const double values[16], int* index);
// values[0] = lambda_ref; lambda_coef[k] = values[k + 1] * values[0].
int thh_set_conductivity_poly(const double values[12], int* index);
int thh_set_gas_reference(double* p, double* T, double* h, double* s, int* index);
int thh_set_density_reference(double* p, double* T, int* index);
int thh_set_cp_reference(double* p, double* T, int* index);
int thh_set_limits(double* p_min, double* p_max, double* T_min, double* T_max, int* index);
// Walther law through (T1 [degC], nu1 [m2/s]) and (T2, nu2) with the shift a [cSt]; 2 after a
// message naming the fluid when the points do not define the law.
int thh_set_walther_viscosity(double* T1, double* nu1, double* T2, double* nu2, double* a, int* index);
int thh_set_name(const char* name, int* index);

}  // extern "C"
