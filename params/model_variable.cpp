// Lookup of a model variable's working-area slot by submodel, instance and variable name.
#include "core/zyr_system.h"
#include "params/model_params.h"

extern "C" int FindModelVariable(const char* submodel, int instance, const char* variable)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->modelParams) return -1;
    return FindNamedVariable(s->modelParams, submodel, instance, variable);
}
