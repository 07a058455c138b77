/*
 * Builds, frees and refreshes the system record of a model instance from its parameter store.
 * CreateModelSystem sizes the record from the model description, allocates solver work for an
 * explicit or implicit model plus the input polynomials, and ties the store's working area, inputs
 * and outputs to the record only after all of that succeeded. DeleteModelSystem frees the store
 * and detaches those borrowed pointers before deleting the record. UpdateStatesFromModel copies
 * values the model wrote into the working area back into the states and fixed variables, marking
 * the record modified.
 */
#include "run/model_system.h"

#include <cstdlib>

#include "core/messages.h"
#include "core/result_codes.h"
#include "run/system_parts.h"
#include "run/time_polynomials.h"

extern "C" {

int CreateModelSystem(ZYRSystem** out, ModelParams* store, int n, int buildVersion)
{
    if (!out) return ZYR_SYSTEM_NO_MEMORY;
    *out = nullptr;
    if (!store || !store->description) return ZYR_SYSTEM_NO_MEMORY;
    const ModelDescription* d = store->description;
    const bool explicitModel = d->explicitModel != 0;
    int explicitStates = d->explicitStates;
    int unknowns = n;
    if (explicitModel) {
        // An explicit model that gives no explicit-state count takes all n unknowns as explicit
        // states; for example n = 4 with a count of 0 gives 4 unknowns.
        if (explicitStates == 0) explicitStates = n;
        unknowns = explicitStates;
    }
    // The solver's work array of so many unknowns cannot be indexed: refused before anything
    // is allocated.
    if (!SolverWorkFits(explicitModel ? 1 : 0, unknowns)) {
        FPrintMessage(stderr,
                      "\nA model of %d unknowns is refused: its solver work array cannot be indexed with an int.\n",
                      unknowns);
        return ZYR_SYSTEM_NO_MEMORY;
    }
    zyr::runtime::InstallSystemParts();
    ZYRSystem* s = nullptr;
    int result = CreateSystem(&s, explicitStates, d->workingVariables, unknowns, d->fixedVariables);
    if (result != 0) return result;
    if (explicitModel) {
        s->explicitSolverWork = static_cast<double*>(
            calloc(static_cast<size_t>(SolverWorkLength(1, unknowns > 0 ? unknowns : 1)), sizeof(double)));
        if (!s->explicitSolverWork) result = ZYR_SYSTEM_NO_MEMORY;
    } else {
        s->implicitSolverWork =
            static_cast<int*>(calloc(static_cast<size_t>(SolverWorkLength(0, unknowns)), sizeof(int)));
        if (!s->implicitSolverWork) result = ZYR_SYSTEM_NO_MEMORY;
    }
    const int polynomials =
        CreateTimePolynomials(&s->inputPolynomials, static_cast<uint32_t>(d->inputs > 0 ? d->inputs : 0));
    // Both allocations are attempted before either failure is handled, and their codes are OR-ed
    // into the one return value.
    if (result != 0 || polynomials != 0) {
        // The store stays with the caller.
        FreeTimePolynomials(&s->inputPolynomials);
        DeleteSystem(&s);
        return result | polynomials;
    }
    s->modelParams = store;
    s->WorkingArea = store->WorkingArea;
    s->inputCount = d->inputs;
    s->outputCount = d->outputs;
    s->inputs = store->inputs;
    s->outputs = store->outputs;
    s->buildVersion = buildVersion;
    *out = s;
    return 0;
}

int DeleteModelSystem(ZYRSystem** system)
{
    // A null pointer or a null record is accepted and returns 0 with nothing freed.
    if (!system || !*system) return 0;
    ZYRSystem* s = *system;
    FreeTimePolynomials(&s->inputPolynomials);
    FreeModelParams(&s->modelParams);
    // The working area, inputs and outputs belonged to the store.
    s->WorkingArea = nullptr;
    s->inputs = nullptr;
    s->outputs = nullptr;
    DeleteSystem(system);
    return 0;
}

int UpdateStatesFromModel(ZYRSystem* s, double* y, int bits)
{
    const ModelParams* store = s ? s->modelParams : nullptr;
    if (!store || !store->description || !s->WorkingArea) return 0;
    const ModelDescription* d = store->description;
    const int states = d->explicitStates + d->implicitStates;
    const double* w = s->WorkingArea;
    // A forced update copies every state and fixed variable and marks the record modified even
    // when no value differs; otherwise only the values that ValueChanged reports are written.
    if (s->forcedStateUpdate) {
        if (bits & 1) {
            for (int i = 0; i < states && y; ++i) y[i] = w[store->stateMap[i]];
            s->statesModified = 1;
        }
        if (bits & 2) {
            for (int j = 0; j < s->fixedCount && s->fixedVariables; ++j) s->fixedVariables[j] = w[store->fixedMap[j]];
            s->statesModified = 1;
        }
        return 0;
    }
    if ((bits & 1) && y) {
        for (int i = 0; i < states; ++i) {
            const double v = w[store->stateMap[i]];
            if (ValueChanged(y[i], v)) {
                y[i] = v;
                s->statesModified = 1;
            }
        }
    }
    if ((bits & 2) && s->fixedVariables) {
        for (int j = 0; j < s->fixedCount; ++j) {
            const double v = w[store->fixedMap[j]];
            if (ValueChanged(s->fixedVariables[j], v)) {
                s->fixedVariables[j] = v;
                s->statesModified = 1;
            }
        }
    }
    return 0;
}

}  // extern "C"
