// The constant description tables that a generated model hands to the kernel.
//
// A model describes itself with a record of counts (ModelDescription), one entry per value of
// its parameter file (VariableTable), the names of its working variables (VariableNameTable),
// the names of the instances that own parameters (InstanceNames), index maps that place states,
// fixed variables, inputs, outputs and constant variables in the working area
// (ModelIndexMaps) and the parameter-to-variable pairs mirrored into the working area
// (ParamVarPairs). The layouts and orders here are the contract that every model follows; the
// tables are read-only and live for the whole process.
#pragma once

#include <cstdint>

extern "C" {

// Twenty int32 fields, in this order.
typedef struct ModelDescription {
    int32_t explicitModel;  // 1: explicit states and derivative callback; 0: implicit model
    int32_t explicitStates;
    int32_t implicitStates;
    int32_t reserved;  // read by no routine
    int32_t fixedVariables;
    int32_t workingVariables;  // length of the working area
    int32_t variableTableEntries;
    int32_t realParameters;
    int32_t integerParameters;
    int32_t textParameters;
    int32_t stateStartValues;     // kind 4 entries
    int32_t fixedVariableValues;  // kind 5 entries
    int32_t constantVariables;    // kind 3 entries
    int32_t inputs;
    int32_t outputs;
    int32_t realStores;
    int32_t integerStores;
    int32_t pointerStores;
    int32_t arrayInputBufferLength;
    int32_t variableNameEntries;
} ModelDescription;

// Kinds of the variable-table entries and the array that holds each kind's value.
enum VariableKind {
    VARIABLE_INT_PARAM = 0,
    VARIABLE_REAL_PARAM = 1,
    VARIABLE_TEXT_PARAM = 2,
    VARIABLE_CONSTANT = 3,
    VARIABLE_STATE = 4,
    VARIABLE_FIXED = 5,
};

// Bit 0 of the flags: a tunable parameter, mirrored into the working area by the evaluation.
enum { VARIABLE_FLAG_MIRRORED = 1 };

// Six int32 fields per entry.
typedef struct VariableTableEntry {
    int32_t kind;
    int32_t reserved;  // 0 in every entry
    int32_t index;     // index within the array of its kind
    int32_t slot;      // working-area slot, -1 for the three parameter kinds
    int32_t owner;     // index into InstanceNames
    int32_t flags;
} VariableTableEntry;

typedef struct VariableNameEntry {
    int32_t slot;
    int32_t flag;
    int32_t length;    // consecutive slots named by the entry
    int32_t instance;  // 1-based instance number within its type
    const char* typeName;
    const char* variableName;
} VariableNameEntry;

typedef struct ParamVarPair {
    int32_t parameterIndex;
    int32_t slot;
} ParamVarPair;

// ModelIndexMaps is one int32 array of five sections, each starting at a multiple of 8
// entries: state slots, fixed-variable slots, input slots, output slots, constant-variable
// slots. These give the offset of each section from the counts of a description.
int ModelIndexMapStateOffset(const ModelDescription* d);
int ModelIndexMapFixedOffset(const ModelDescription* d);
int ModelIndexMapInputOffset(const ModelDescription* d);
int ModelIndexMapOutputOffset(const ModelDescription* d);
int ModelIndexMapConstantOffset(const ModelDescription* d);
int ModelIndexMapLength(const ModelDescription* d);

}  // extern "C"
