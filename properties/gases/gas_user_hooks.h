// Default user hooks of the gas library: the properties of user-defined gases (type 4), each
// called with (p [Pa], T [K], gas number) by address; each default returns 1.0. (The flag hook
// tpfuserflag_ of the two-phase fluid entries lives with the two-phase library.)
#pragma once

extern "C" {

double pnuserrho_(double* p, double* T, int* gas);
double pnusermu_(double* p, double* T, int* gas);
double pnusercp_(double* p, double* T, int* gas);
double pnusercv_(double* p, double* T, int* gas);
double pnuserlam_(double* p, double* T, int* gas);
double pnuserh_(double* p, double* T, int* gas);
double pnusers_(double* p, double* T, int* gas);
// (drho/dp)_T, (drho/dT)_p and (dh/dp)_T.
double pnuserdvdp_(double* p, double* T, int* gas);
double pnuserdvdt_(double* p, double* T, int* gas);
double pnuserdhdp_(double* p, double* T, int* gas);
double pnuserhook_(double* p, double* T, int* gas);

}  // extern "C"
