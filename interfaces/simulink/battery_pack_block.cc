// The block library of the battery-pack model, Marrowfen_ZYR2SL_.mexa64: the generic block
// methods over the model's descriptor. It is the block that the driver simulates by default.
// (The .cc suffix keeps this file out of the zyr_simulink library: only the block links it.)
#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/model_descriptor.h"

namespace {

// Binds the model when the library is loaded, before the host calls any method.
const bool kBound = [] {
    ZYRSetModelDescriptor(&zyr::model::BatteryPackDescriptor());
    return true;
}();

}  // namespace
