#include "interfaces/instance/model_descriptor.h"

namespace {

const ZYRModelDescriptor* g_model = nullptr;

const int32_t* Section(const ZYRModelDescriptor* model, int (*offset)(const ModelDescription*))
{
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
