// Dimensionless correlations of external convection: free and forced convection on a flat plate
// and around a horizontal cylinder, a power law with an expression floor, and the smooth maximum
// that joins two of them. Arguments by address; results through the last argument.
#pragma once

extern "C" {

// Free convection on a plate of inclination beta [rad] (0 and pi horizontal, pi/2 vertical). T1
// and T2 decide which face is heated (fluid first, wall second); Ra* = k^3 Ra is the Rayleigh
// number of the horizontal correlations where they are blended. An inclination outside [0, pi]
// stops the run (status 1).
void thcvplatefree_(double* Pr, double* Ra, double* beta, double* T1, double* T2, double* k, double* Nu);
// Forced convection along a plate: laminar below Re = 15131.7, turbulent from there on.
void thcvplateforced_(double* Pr, double* Re, double* Nu);
// Free convection around a horizontal cylinder.
void thcvcylfree_(double* Pr, double* Ra, double* Nu);
// Forced convection across a cylinder (five Reynolds ranges).
void thcvcylforced_(double* Pr, double* Re, double* Nu);
// Nu = smooth maximum of the floor expression (one variable, Re) and C Re^m Pr^n; j is the
// Colburn factor Nu / (Pr^(1/3) Re), 0 at Re = 0. cmn holds (C, m, n).
void thcvpower_(double* cmn, double* Pr, double* Re, int* handle, double* j, double* Nu);
// Smooth maximum of x1 and x2 of relative width w (first double of the record); the plain
// maximum when x1 <= 0, where the relative form has no meaning.
double thsmoothmax_(double* x1, double* x2, void* width);

}  // extern "C"

namespace zyr::properties {

// The free Nusselt number of thcvplatefree_ referred to the length that Ra is formed with: at
// an inclination strictly between 0 and pi the horizontal relations, formed at Ra* with the
// length k L, are scaled by 1/k before the blend, so that Nu lambda / L is continuous in the
// inclination and meets the horizontal plate's Nu lambda / (k L) at 0 and pi (where Ra is
// formed with k L).
double PlateFreeNusseltOverLength(double pr, double ra, double beta, double t1, double t2, double k);

}  // namespace zyr::properties
