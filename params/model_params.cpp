/*
 * Holds a model's parameter values and work arrays next to the description tables it was created
 * with, and gives checked access to them by variable-table index. CreateModelParams keeps pointers
 * to the caller's tables and allocates one zeroed array for each count in the description;
 * FreeModelParams releases them. The getters and setters look up a table entry, check its kind and
 * its index against the count for that kind, and then read or write the matching array.
 * CopyParamInitialValues copies the stored start values into the caller's state and fixed arrays
 * and the constants into the working area.
 */
#include "params/model_params.h"

#include <cstdlib>
#include <cstring>

#include "core/c_arrays.h"

namespace {

using zyr::runtime::ZeroElements;

// n zeroed elements into p (null for n <= 0); false only when an allocation failed.
template <class T>
bool Allocate(T*& p, int n)
{
    // A count of 0 or less gives null and still counts as success.
    p = zyr::runtime::AllocateZeroed<T>(n);
    return n <= 0 || p != nullptr;
}

void FreeArrays(ModelParams* s)
{
    // Each text parameter is an owned strdup copy made by SetTextParam and is freed before the
    // array that holds it.
    if (s->TextParams) {
        for (int i = 0; i < s->description->textParameters; ++i) free(s->TextParams[i]);
    }
    free(s->WorkingArea);
    free(s->inputs);
    free(s->outputs);
    free(s->readMarks);
    free(s->RealParams);
    free(s->IntParams);
    free(s->TextParams);
    free(s->stateStartValues);
    free(s->fixedValues);
    free(s->constantValues);
    free(s->RealStores);
    free(s->IntStores);
    free(s->PtrStores);
    free(s->ArrayInputBuffer);
}

// The entry at index, or null when the index lies outside the table.
const VariableTableEntry* Entry(const ModelParams* s, int index)
{
    // A store, description or table that is missing makes every index invalid.
    if (!s || !s->description || !s->variableTable) return nullptr;
    if (index < 0 || index >= s->description->variableTableEntries) return nullptr;
    return &s->variableTable[index];
}

// The element of the array of the entry's kind that holds a real value, or null.
double* RealSlot(const ModelParams* s, const VariableTableEntry* e)
{
    const ModelDescription* d = s->description;
    switch (e->kind) {
    // Each real-valued kind has its own array, and the index is checked against that kind's count.
    // The integer and text kinds give null.
    case VARIABLE_REAL_PARAM: return e->index >= 0 && e->index < d->realParameters ? &s->RealParams[e->index] : nullptr;
    case VARIABLE_CONSTANT:
        return e->index >= 0 && e->index < d->constantVariables ? &s->constantValues[e->index] : nullptr;
    case VARIABLE_STATE:
        return e->index >= 0 && e->index < d->stateStartValues ? &s->stateStartValues[e->index] : nullptr;
    case VARIABLE_FIXED:
        return e->index >= 0 && e->index < d->fixedVariableValues ? &s->fixedValues[e->index] : nullptr;
    default: return nullptr;
    }
}

}  // namespace

extern "C" {

int CreateModelParams(ModelParams** out, const ModelDescription* description, const VariableTableEntry* variableTable,
                      const VariableNameEntry* variableNames, const char* const* instanceNames, const int32_t* stateMap,
                      const int32_t* fixedMap)
{
    // A null out is reported as a memory error, like the other failures here.
    if (!out) return MODEL_PARAMS_NO_MEMORY;
    *out = nullptr;
    // calloc leaves every array pointer null, so FreeArrays can release a partly built store.
    auto* s = static_cast<ModelParams*>(calloc(1, sizeof(ModelParams)));
    if (!s) return MODEL_PARAMS_NO_MEMORY;
    if (!description) {
        free(s);
        return MODEL_PARAMS_NO_MEMORY;
    }
    s->description = description;
    s->variableTable = variableTable;
    s->variableNames = variableNames;
    s->instanceNames = instanceNames;
    s->stateMap = stateMap;
    s->fixedMap = fixedMap;
    const ModelDescription* d = description;
    // The chain stops at the first failed allocation, and the arrays after it stay null.
    bool ok = Allocate(s->WorkingArea, d->workingVariables) && Allocate(s->inputs, d->inputs) &&
              Allocate(s->outputs, d->outputs) && Allocate(s->readMarks, d->variableTableEntries) &&
              Allocate(s->RealParams, d->realParameters) && Allocate(s->IntParams, d->integerParameters) &&
              Allocate(s->TextParams, d->textParameters) && Allocate(s->stateStartValues, d->stateStartValues) &&
              Allocate(s->fixedValues, d->fixedVariableValues) && Allocate(s->constantValues, d->constantVariables) &&
              Allocate(s->RealStores, d->realStores) && Allocate(s->IntStores, d->integerStores) &&
              Allocate(s->PtrStores, d->pointerStores) && Allocate(s->ArrayInputBuffer, d->arrayInputBufferLength);
    if (!ok) {
        FreeArrays(s);
        free(s);
        return MODEL_PARAMS_NO_MEMORY;
    }
    *out = s;
    return MODEL_PARAMS_OK;
}

int FreeModelParams(ModelParams** store)
{
    // Freeing a null store, or a store that is already freed, succeeds and does nothing.
    if (!store || !*store) return MODEL_PARAMS_OK;
    FreeArrays(*store);
    free(*store);
    *store = nullptr;
    return MODEL_PARAMS_OK;
}

int GetModelDescription(const ModelParams* store, const ModelDescription** out)
{
    if (!store || !out) return MODEL_PARAMS_MISSING;
    *out = store->description;
    return MODEL_PARAMS_OK;
}

int GetVariableTable(const ModelParams* store, const VariableTableEntry** out)
{
    if (!store || !out) return MODEL_PARAMS_MISSING;
    *out = store->variableTable;
    return MODEL_PARAMS_OK;
}

int GetVariableCount(const ModelParams* store)
{
    return store && store->description ? store->description->variableTableEntries : 0;
}

int SetModelInputs(ModelParams* store, const double* values)
{
    if (!store || !values) return MODEL_PARAMS_MISSING;
    // values must hold description->inputs elements.
    zyr::runtime::CopyElements(store->inputs, values, store->description->inputs);
    return MODEL_PARAMS_OK;
}

int GetModelOutputs(const ModelParams* store, double* out)
{
    if (!store || !out) return MODEL_PARAMS_MISSING;
    zyr::runtime::CopyElements(out, store->outputs, store->description->outputs);
    return MODEL_PARAMS_OK;
}

int ClearModelArrays(ModelParams* store)
{
    if (!store) return MODEL_PARAMS_MISSING;
    ZeroElements(store->WorkingArea, store->description->workingVariables);
    ZeroElements(store->inputs, store->description->inputs);
    ZeroElements(store->outputs, store->description->outputs);
    return MODEL_PARAMS_OK;
}

int ClearModelParamWork(ModelParams* store)
{
    if (!store) return MODEL_PARAMS_MISSING;
    ZeroElements(store->RealStores, store->description->realStores);
    ZeroElements(store->IntStores, store->description->integerStores);
    ZeroElements(store->PtrStores, store->description->pointerStores);
    return MODEL_PARAMS_OK;
}

int CopyParamInitialValues(ModelParams* store, double* states, double* fixedVariables)
{
    if (!store) return MODEL_PARAMS_MISSING;
    // The working area, inputs and outputs are cleared before the constants are written.
    ClearModelArrays(store);
    const ModelDescription* d = store->description;
    for (int i = 0; i < d->variableTableEntries; ++i) {
        const VariableTableEntry& e = store->variableTable[i];
        switch (e.kind) {
        case VARIABLE_STATE:
            // The caller's arrays are indexed by the entry's index within its kind. A null array
            // is skipped.
            if (states) states[e.index] = store->stateStartValues[e.index];
            break;
        case VARIABLE_FIXED:
            if (fixedVariables) fixedVariables[e.index] = store->fixedValues[e.index];
            break;
        case VARIABLE_CONSTANT:
            // A constant whose slot lies outside the working area is not written.
            if (e.slot >= 0 && e.slot < d->workingVariables)
                store->WorkingArea[e.slot] = store->constantValues[e.index];
            break;
        default: break;
        }
    }
    return MODEL_PARAMS_OK;
}

int FindVariableBySlot(const ModelParams* store, int slot, int* index, int* kind)
{
    if (!store || !store->description) return MODEL_PARAMS_BAD_INDEX;
    // The first entry with that slot wins.
    for (int i = 0; i < store->description->variableTableEntries; ++i) {
        if (store->variableTable[i].slot == slot) {
            if (index) *index = i;
            if (kind) *kind = store->variableTable[i].kind;
            return MODEL_PARAMS_OK;
        }
    }
    return MODEL_PARAMS_BAD_INDEX;
}

int GetItemKind(const ModelParams* store, int index, int* kind)
{
    const VariableTableEntry* e = Entry(store, index);
    if (!e) return MODEL_PARAMS_BAD_INDEX;
    // Integer entries report 0 and text entries report 2. Every other kind reports 1.
    if (kind) *kind = e->kind == VARIABLE_INT_PARAM ? 0 : e->kind == VARIABLE_TEXT_PARAM ? 2 : 1;
    return MODEL_PARAMS_OK;
}

int IsParamFlagged(const ModelParams* store, int index, int* flagged)
{
    if (flagged) *flagged = 0;
    const VariableTableEntry* e = Entry(store, index);
    if (!e) return MODEL_PARAMS_BAD_INDEX;
    // Only bit 0 of the entry's flags is reported.
    if (flagged) *flagged = e->flags & VARIABLE_FLAG_MIRRORED;
    return MODEL_PARAMS_OK;
}

int SkipParamOnRead(ModelParams* store, int index)
{
    if (!Entry(store, index)) return MODEL_PARAMS_BAD_INDEX;
    // The mark is stored per table index in readMarks, which was allocated with one element per
    // table entry.
    store->readMarks[index] = PARAM_READ_SKIP;
    return MODEL_PARAMS_OK;
}

int GetIntParam(const ModelParams* store, int index, int* value)
{
    const VariableTableEntry* e = Entry(store, index);
    if (!e || e->kind != VARIABLE_INT_PARAM || e->index < 0 || e->index >= store->description->integerParameters)
        return MODEL_PARAMS_BAD_INDEX;
    if (value) *value = store->IntParams[e->index];
    return MODEL_PARAMS_OK;
}

int SetIntParam(ModelParams* store, int index, int value)
{
    const VariableTableEntry* e = Entry(store, index);
    if (!e || e->kind != VARIABLE_INT_PARAM || e->index < 0 || e->index >= store->description->integerParameters)
        return MODEL_PARAMS_BAD_INDEX;
    store->IntParams[e->index] = value;
    return MODEL_PARAMS_OK;
}

int GetRealParam(const ModelParams* store, int index, double* value)
{
    const VariableTableEntry* e = Entry(store, index);
    // The entry's kind selects the array, so the real parameters, constants, state start values
    // and fixed values are all reached here.
    double* slot = e ? RealSlot(store, e) : nullptr;
    if (!slot) return MODEL_PARAMS_BAD_INDEX;
    if (value) *value = *slot;
    return MODEL_PARAMS_OK;
}

int SetRealParam(ModelParams* store, int index, double value)
{
    const VariableTableEntry* e = Entry(store, index);
    double* slot = e ? RealSlot(store, e) : nullptr;
    if (!slot) return MODEL_PARAMS_BAD_INDEX;
    *slot = value;
    return MODEL_PARAMS_OK;
}

int GetTextParam(const ModelParams* store, int index, char** value)
{
    const VariableTableEntry* e = Entry(store, index);
    if (!e || e->kind != VARIABLE_TEXT_PARAM || e->index < 0 || e->index >= store->description->textParameters)
        return MODEL_PARAMS_BAD_INDEX;
    if (value) *value = store->TextParams[e->index];
    return MODEL_PARAMS_OK;
}

int SetTextParam(ModelParams* store, int index, const char* text)
{
    const VariableTableEntry* e = Entry(store, index);
    if (!e || e->kind != VARIABLE_TEXT_PARAM || e->index < 0 || e->index >= store->description->textParameters)
        return MODEL_PARAMS_BAD_INDEX;
    // The copy is made before the old text is freed, so a failed copy leaves the stored text in
    // place.
    char* copy = nullptr;
    if (text) {
        copy = strdup(text);
        // A failed copy is reported as MODEL_PARAMS_MISSING.
        if (!copy) return MODEL_PARAMS_MISSING;
    }
    free(store->TextParams[e->index]);
    store->TextParams[e->index] = copy;
    return MODEL_PARAMS_OK;
}

int FindNamedVariable(const ModelParams* store, const char* typeName, int instance, const char* variableName)
{
    if (!store || !store->description || !store->variableNames || !typeName || !variableName) return -1;
    for (int i = 0; i < store->description->variableNameEntries; ++i) {
        const VariableNameEntry& e = store->variableNames[i];
        // An entry with instance -1 never matches. The first match returns its slot, and no match
        // returns -1.
        if (e.instance == -1 || e.instance != instance) continue;
        if (e.typeName && e.variableName && strcmp(e.typeName, typeName) == 0 &&
            strcmp(e.variableName, variableName) == 0)
            return e.slot;
    }
    return -1;
}

}  // extern "C"
