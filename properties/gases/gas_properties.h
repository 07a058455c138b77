// Property functions of a gas given by its number, dispatched on the gas type: density,
// specific heats, enthalpy, entropy, transport properties, thermodynamic derivatives and the
// derived isentropic quantities, the temperature from enthalpy and the validity-domain warnings.
// Arguments (p [Pa], T [K], gas number) by address; -1 stands for the lowest defined gas. Every
// call checks the gas number (an undefined one stops the run).
#pragma once

extern "C" {

double pnrho_(double* p, double* T, int* gas);
double pncp_(double* p, double* T, int* gas);
double pnh_(double* p, double* T, int* gas);
double pns_(double* p, double* T, int* gas);
double pnmu_(double* p, double* T, int* gas);
double pnlam_(double* p, double* T, int* gas);

double pndvdt_(double* p, double* T, int* gas);
double pndvdp_(double* p, double* T, int* gas);
double pndpdt_(double* p, double* T, int* gas);
double pndhdp_(double* p, double* T, int* gas);

double pncv_(double* p, double* T, int* gas);
double pngamma_(double* p, double* T, int* gas);
double pninvk_(double* p, double* T, int* gas);
double pncritratio_(double* p, double* T, int* gas);
double pnmeaninvk_(double* ratio, double* p, double* T, int* gas);
double pnflowfn_(double* ratio, double* p, double* T, int* gas);
double pnsound_(double* p, double* T, int* gas);
double pntisen_(double* p1, double* T, double* p2, int* gas);
double pnnu_(double* p, double* T, int* gas);
double pnbeta_(double* p, double* T, int* gas);
double pnz_(double* p, double* T, int* gas);

// Temperature at which pnh_ equals h by Newton steps from *T; writes T and the step count;
// 1 when more than 10 steps were needed, else 0.
int pnth_(double* p, double* h, int* gas, double* T, int* steps);
int pnth2_(double* p, double* h, int* gas, double* T, int* steps);

// Validity-domain warnings (print evaluations only, at most 16 per direction per run).
void CheckGasValidity(double* p, double* T, int* gas);

}  // extern "C"

namespace zyr::properties::gases {

// A gas carrying a dilute suspension of liquid droplets of volume fraction phi: its viscosity
// raised by Einstein's factor 1 + 2.5 phi, its conductivity by Maxwell's 1 + 3 phi (k_l - k_g) /
// (k_l + 2 k_g), k_l the liquid's conductivity.
double SuspensionViscosity(double muGas, double phi);
double SuspensionConductivity(double kGas, double kLiquid, double phi);

}  // namespace zyr::properties::gases
