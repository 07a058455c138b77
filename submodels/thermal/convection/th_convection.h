// Convective exchange between a solid wall (port 1) and a fluid: THGCV2 (fluid at port 2) and
// THGCV0 (fluid at a fixed temperature), by plate, cylinder, imposed coefficient or user Nusselt
// correlations, with moist-air or given fluid properties. Every argument is an address;
// temperatures in degC, heat flows in W.
#pragma once

extern "C" {

// Real parameters: THGCV2 20, THGCV0 21 (the fluid temperature inserted at position 7); converted
// in place to SI by the initialiser. Integer parameters: calculation type (1 plate, 2 cylinder,
// 3 imposed coefficient, 4 user correlations), fluid properties (1 moist air, 2 given). Texts: the
// four Nusselt expressions of type 4. Real store: [0] area [m2], [1] characteristic length [m],
// [3] horizontal-plate length over plate length; THGCV0 [4] humidity ratio. Integer store: [0..3]
// expression handles; THGCV2 [4] the once-only flag of its saturation warning.
void thgcv2in_(int* n, double* realPar, int* intPar, char** textPar, double* realStore, int* intStore);
void thgcv2_(int* n, double* dh1, double* t1, double* t2, double* Re, double* Pr, double* Gr, double* NuFree,
             double* NuForced, double* hconv, double* realPar, int* intPar, char** textPar, double* realStore,
             int* intStore);
void thgcv0in_(int* n, double* realPar, int* intPar, char** textPar, double* realStore, int* intStore);
void thgcv0_(int* n, double* dh1, double* t1, double* Re, double* Pr, double* Gr, double* NuFree, double* NuForced,
             double* hconv, double* realPar, int* intPar, char** textPar, double* realStore, int* intStore);

}  // extern "C"
