// The descriptor that the battery-pack block binds: the model's descriptor with the evaluation
// that answers a host's repeated call at one point (outputs, then derivatives of the same stage)
// from the first of them, and the column dispatcher.
#pragma once

#include "interfaces/instance/model_descriptor.h"

namespace zyr::simulink {

const ZYRModelDescriptor& BatteryPackBlockDescriptor();

}  // namespace zyr::simulink
