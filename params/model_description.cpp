/*
 * Computes where each of the five sections of a model's index map begins, using the counts in its
 * description. Each offset is the one before it plus the previous section's count rounded up to a
 * multiple of 8. The length adds the unrounded constant count to the last offset.
 */
#include "params/model_description.h"

namespace {

// Sections start at multiples of 8 entries.
int RoundUp8(int n) { return n <= 0 ? 0 : (n + 7) / 8 * 8; }

}  // namespace

extern "C" {

int ModelIndexMapStateOffset(const ModelDescription*) { return 0; }

// Example: 3 explicit and 2 implicit states put the fixed section at 8, and no states put it at 0.
int ModelIndexMapFixedOffset(const ModelDescription* d) { return RoundUp8(d->explicitStates + d->implicitStates); }

int ModelIndexMapInputOffset(const ModelDescription* d)
{
    return ModelIndexMapFixedOffset(d) + RoundUp8(d->fixedVariables);
}

int ModelIndexMapOutputOffset(const ModelDescription* d) { return ModelIndexMapInputOffset(d) + RoundUp8(d->inputs); }

int ModelIndexMapConstantOffset(const ModelDescription* d)
{
    return ModelIndexMapOutputOffset(d) + RoundUp8(d->outputs);
}

int ModelIndexMapLength(const ModelDescription* d) { return ModelIndexMapConstantOffset(d) + d->constantVariables; }

}  // extern "C"
