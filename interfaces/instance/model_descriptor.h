// The model descriptor: everything the generic model-instance layer needs to know about one
// generated model: its name, sizes and version, its description tables and its callbacks.
//
// The instance entries are written once over this record; a model supplies one constant
// descriptor (the battery-pack model its own, tests small models of the same shape) and binds
// it with ZYRSetModelDescriptor before the first instantiation, or instantiates with
// ZYRInstantiateModel directly.
#pragma once

#include <cstdint>
#include <string>

#include "core/zyr_system.h"
#include "params/model_description.h"

extern "C" {

typedef void (*ModelSequenceFunc)(ZYRSystem* system, double* y);
typedef void (*ModelEndFunc)(ZYRSystem* system);
typedef void (*ModelHookFunc)(ZYRSystem* system);

typedef struct ZYRModelDescriptor {
    const char* systemName;   // default system name of an instance
    int unknowns;             // n handed to the system record
    int buildVersion;         // runtime build version
    const char* versionText;  // printed in the version line
    const char* buildLabel;   // printed in the version line and returned by ZYRGetBuildLabel
    int fourthSize;           // the fourth count of ZYRGetSizes

    const ModelDescription* description;
    const VariableTableEntry* variableTable;
    const VariableNameEntry* variableNames;
    const char* const* instanceNames;
    const int32_t* indexMaps;           // ModelIndexMaps, sections as laid out by the description
    const ParamVarPair* paramVarPairs;  // real pairs first, then integer pairs
    int realPairCount;
    int intPairCount;
    const char* const* inputPortNames;  // each followed by two null pointers
    const char* const* outputPortNames;

    DerivFunc evaluate;               // model evaluation (the system's DerivFunc slot)
    JacColumnFunc jacobianColumn;     // may be null
    ModelSequenceFunc initialize;     // the model's initialisation sequence
    ModelEndFunc terminate;           // the model's end sequence
    ModelSequenceFunc preInitialize;  // may be null
    ModelHookFunc beforeParams;       // run before the parameters are loaded; may be null
} ZYRModelDescriptor;

// The descriptor that ZYRInstantiate and the model-fact entries use.
void ZYRSetModelDescriptor(const ZYRModelDescriptor* model);
const ZYRModelDescriptor* ZYRGetModelDescriptor(void);

// Section pointers of a descriptor's index maps.
const int32_t* ModelStateMap(const ZYRModelDescriptor* model);
const int32_t* ModelFixedMap(const ZYRModelDescriptor* model);
const int32_t* ModelInputMap(const ZYRModelDescriptor* model);
const int32_t* ModelOutputMap(const ZYRModelDescriptor* model);
const int32_t* ModelConstantMap(const ZYRModelDescriptor* model);

}  // extern "C"

namespace zyr::instance {

// The name of state k (from 0) of a model, as its name table gives the working variable behind
// it: "<type> <instance> <variable>" ("THC000 2 t1"); empty when no entry names that variable.
std::string StateName(const ZYRModelDescriptor* model, int k);

}  // namespace zyr::instance
