// Thermal network submodels called by the generated model: conduction between two ports.
// Every argument is an address; temperatures in degC, heat flows in W.
#pragma once

extern "C" {

// THCD00: real parameters (13, converted in place to SI by the initialiser), integer parameters
// (setting, solid type index, index of the material at port 1, at port 2), pointer store (two
// blocks: three phase regions, three geometry factors).
void thcd00in_(int* n, double* realPar, int* intPar, void** ptrStore);
void thcd00_(int* n, double* dh1, double* t1, double* t2, double* lambda, double* lambda1, double* lambda2,
             double* realPar, int* intPar, void** ptrStore);
void thcd00end_(int* n, double* realPar, int* intPar, void** ptrStore);

}  // extern "C"
