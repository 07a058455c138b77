// The block library of the battery-pack model, Marrowfen_ZYR2SL_.mexa64: the generic block
// methods over the model's descriptor. It is the block that the driver simulates by default.
// (Listed among the block sources, this file stays out of the zyr_simulink library: only the
// block links it.)
#include "interfaces/instance/model_descriptor.h"
#include "interfaces/simulink/battery_pack_block_descriptor.h"

namespace {

// Binds the model when the library is loaded, before the host calls any method.
const bool kBound = [] {
    ZYRSetModelDescriptor(&zyr::simulink::BatteryPackBlockDescriptor());
    return true;
}();

}  // namespace
