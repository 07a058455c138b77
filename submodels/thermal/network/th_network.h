// Thermal network submodels called by the generated model: solid definition, heat capacity,
// conduction between two ports, port temperature check.
// Every argument is an address; temperatures in degC, heat flows in W.
#pragma once

extern "C" {

// THSD00: real parameters (11), integer parameters (7), text parameters (5), real store (the
// total mass), integer store (not used).
void thsd00in_(int* n, double* realPar, int* intPar, char** textPar, double* realStore, int* intStore);
void thsd00_(int* n, double* mtot, double* se, double* realPar, int* intPar, char** textPar, double* realStore,
             int* intStore);

// THC000: real parameters (mass, volume, energy at the initial temperature), integer parameters
// (solid type index, energy option, mass or volume), pointer store (two blocks: the phase region;
// the mass and the energy offset). The initialiser and the end routine take two trailing nulls.
void thc000in_(int* n, double* realPar, int* intPar, int* intStore, void** ptrStore, double* T, void* unused1,
               void* unused2);
void thc000_(int* n, double* T, double* dTdt, double* dh1, double* dh2, double* dh3, double* dh4, double* se,
             int* absEnabled, double* absOutput, double* powerCmass, int* netEnabled, double* netOutput,
             double* calcmass, double* x, double* realPar, int* intPar, int* intStore, void** ptrStore);
void thc000end_(int* n, double* realPar, int* intPar, int* intStore, void** ptrStore, double* T, void* unused1,
                void* unused2);

// THTS1: stops the run when the port temperature is at or below absolute zero.
void thts1in_(int* n, double* t1);

// THCD00: real parameters (13, converted in place to SI by the initialiser), integer parameters
// (setting, solid type index, index of the material at port 1, at port 2), pointer store (two
// blocks: three phase regions, three geometry factors).
void thcd00in_(int* n, double* realPar, int* intPar, void** ptrStore);
void thcd00_(int* n, double* dh1, double* t1, double* t2, double* lambda, double* lambda1, double* lambda2,
             double* realPar, int* intPar, void** ptrStore);
void thcd00end_(int* n, double* realPar, int* intPar, void** ptrStore);

}  // extern "C"
