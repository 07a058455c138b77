// The descriptor of the battery-pack model: its tables and sequences (model/generated/) bound to
// the generic instance layer. The block binds it with ZYRSetModelDescriptor when it is loaded.
#pragma once

#include "interfaces/instance/model_descriptor.h"

namespace zyr::model {

const ZYRModelDescriptor& BatteryPackDescriptor();

}  // namespace zyr::model
