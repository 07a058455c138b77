// The model parameter store: the run-time arrays of one model instance.
//
// ModelParams points to the model's constant description tables and owns what the generated
// code and the kernel fill at run time: working area, inputs, outputs, the real, integer and
// text parameters, the start values of states, fixed and constant variables, and the real,
// integer and pointer stores in which submodels keep their data between calls. Values are
// addressed by their index in the VariableTable.
#pragma once

#include "params/model_description.h"

extern "C" {

// Result codes of the store and of the parameter file.
enum ModelParamsResult {
    MODEL_PARAMS_OK = 0,
    MODEL_PARAMS_MISSING = -100,    // missing store or path, or a text copy that failed
    MODEL_PARAMS_BAD_INDEX = -101,  // index outside the table or entry of the wrong kind
    MODEL_PARAMS_NO_FILE = -102,    // the parameter file cannot be opened
    MODEL_PARAMS_SHORT = -103,      // the file has fewer lines than the table has entries, or more non-blank ones
    MODEL_PARAMS_BAD_VALUE = -104,  // a value cannot be evaluated
    MODEL_PARAMS_NO_MEMORY = -401,
};

// Read mark of an entry that the parameter file must leave unchanged.
enum { PARAM_READ_SKIP = 2 };

struct ZYRModelDescriptor;

typedef struct ModelParams {
    const ModelDescription* description;
    const VariableTableEntry* variableTable;
    const VariableNameEntry* variableNames;
    const int32_t* stateMap;
    const int32_t* fixedMap;
    double* WorkingArea;
    double* inputs;
    double* outputs;
    int* readMarks;
    double* RealParams;
    int* IntParams;
    char** TextParams;
    double* stateStartValues;
    double* fixedValues;
    double* constantValues;
    const char* const* instanceNames;
    double* RealStores;
    int* IntStores;
    void** PtrStores;
    double* ArrayInputBuffer;
    // The model-instance layer's descriptor of the model (tables and callbacks); not owned and
    // never read by the kernel.
    const struct ZYRModelDescriptor* model;
} ModelParams;

// MODEL_PARAMS_OK (0) on success; MODEL_PARAMS_NO_MEMORY when memory runs out or out/description is null.
int CreateModelParams(ModelParams** out, const ModelDescription* description, const VariableTableEntry* variableTable,
                      const VariableNameEntry* variableNames, const char* const* instanceNames, const int32_t* stateMap,
                      const int32_t* fixedMap);
// Always MODEL_PARAMS_OK (0).
int FreeModelParams(ModelParams** store);
// Each: MODEL_PARAMS_OK (0) on success, MODEL_PARAMS_MISSING for a null store or pointer.
int GetModelDescription(const ModelParams* store, const ModelDescription** out);
int GetVariableTable(const ModelParams* store, const VariableTableEntry** out);
int SetModelInputs(ModelParams* store, const double* values);
int GetModelOutputs(const ModelParams* store, double* out);
int ClearModelArrays(ModelParams* store);
int ClearModelParamWork(ModelParams* store);
int CopyParamInitialValues(ModelParams* store, double* states, double* fixedVariables);
// Each: MODEL_PARAMS_OK (0) on success, MODEL_PARAMS_BAD_INDEX for no such entry or one of the wrong kind.
int FindVariableBySlot(const ModelParams* store, int slot, int* index, int* kind);
int GetItemKind(const ModelParams* store, int index, int* kind);
int IsParamFlagged(const ModelParams* store, int index, int* flagged);
int SkipParamOnRead(ModelParams* store, int index);
int GetIntParam(const ModelParams* store, int index, int* value);
int SetIntParam(ModelParams* store, int index, int value);
int GetRealParam(const ModelParams* store, int index, double* value);
int SetRealParam(ModelParams* store, int index, double value);
int GetTextParam(const ModelParams* store, int index, char** value);
// The same; MODEL_PARAMS_MISSING when the copy cannot be made.
int SetTextParam(ModelParams* store, int index, const char* text);
// The variable's working-area slot, -1 when there is none.
int FindNamedVariable(const ModelParams* store, const char* typeName, int instance, const char* variableName);
// The same lookup in the current system's store; -1 when there is none or no such variable.
int FindModelVariable(const char* submodel, int instance, const char* variable);

// The number of variable-table entries (0 without a store or description).
int GetVariableCount(const ModelParams* store);

}  // extern "C"
