// The system record of a model instance, built from its model parameter store.
#pragma once

#include "core/zyr_system.h"
#include "params/model_params.h"

extern "C" {

// Builds the system of a model instance; 0 on success, ZYR_SYSTEM_NO_MEMORY when memory runs out (-3 when only the
// input polynomials cannot be allocated); after a failure the store stays with the caller.
int CreateModelSystem(ZYRSystem** out, ModelParams* store, int n, int buildVersion);
// Frees the model parameter store and the record; sets *system to null. Always 0.
int DeleteModelSystem(ZYRSystem** system);
// Copies states (bit 1) and fixed variables (bit 2) that the model changed in the working area
// back into y and the fixed-variable vector. Always 0.
int UpdateStatesFromModel(ZYRSystem* system, double* y, int bits);

}  // extern "C"
