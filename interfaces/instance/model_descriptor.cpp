/*
 * Holds one process-wide descriptor pointer, set by ZYRSetModelDescriptor and read by
 * ZYRGetModelDescriptor, and finds the sections of a descriptor's index maps by adding an offset
 * that its description gives. StateName maps a state index through the state section to a
 * working-variable slot, then searches the name table for the entry covering that slot.
 */
#include "interfaces/instance/model_descriptor.h"

#include <algorithm>

namespace {

const ZYRModelDescriptor* g_model = nullptr;

const int32_t* Section(const ZYRModelDescriptor* model, int (*offset)(const ModelDescription*))
{
    // A descriptor without index maps or a description gives null for every section.
    if (!model || !model->indexMaps || !model->description) return nullptr;
    return model->indexMaps + offset(model->description);
}

}  // namespace

extern "C" {

void ZYRSetModelDescriptor(const ZYRModelDescriptor* model) { g_model = model; }

const ZYRModelDescriptor* ZYRGetModelDescriptor(void) { return g_model; }

const int32_t* ModelStateMap(const ZYRModelDescriptor* m) { return Section(m, ModelIndexMapStateOffset); }
const int32_t* ModelFixedMap(const ZYRModelDescriptor* m) { return Section(m, ModelIndexMapFixedOffset); }
const int32_t* ModelInputMap(const ZYRModelDescriptor* m) { return Section(m, ModelIndexMapInputOffset); }
const int32_t* ModelOutputMap(const ZYRModelDescriptor* m) { return Section(m, ModelIndexMapOutputOffset); }
const int32_t* ModelConstantMap(const ZYRModelDescriptor* m) { return Section(m, ModelIndexMapConstantOffset); }

}  // extern "C"

namespace zyr::instance {

std::string StateName(const ZYRModelDescriptor* model, int k)
{
    const int32_t* states = ModelStateMap(model);
    // k counts the explicit states and then the implicit ones.
    if (!states || !model->variableNames || k < 0 ||
        k >= model->description->explicitStates + model->description->implicitStates)
        return {};
    const int slot = states[k];
    const ModelDescription* d = model->description;
    for (int i = 0; i < d->variableNameEntries; ++i) {
        const VariableNameEntry& e = model->variableNames[i];
        // An entry covers slots slot to slot+length-1, and always at least its own slot (slot 10,
        // length 4 covers 10 to 13); the first entry that covers the slot wins.
        if (slot >= e.slot && slot < e.slot + std::max(e.length, 1) && e.typeName && e.variableName)
            return std::string(e.typeName) + " " + std::to_string(e.instance) + " " + e.variableName;
    }
    return {};
}

}  // namespace zyr::instance
