/*
 * Builds a copy of the battery-pack descriptor on the first call. Only its evaluate slot is
 * replaced, by the reusing evaluation.
 */
#include "interfaces/simulink/battery_pack_block_descriptor.h"

#include "interfaces/instance/battery_pack_descriptor.h"
#include "model/evaluation_reuse.h"

namespace zyr::simulink {

const ZYRModelDescriptor& BatteryPackBlockDescriptor()
{
    static const ZYRModelDescriptor model = [] {
        ZYRModelDescriptor d = zyr::model::BatteryPackDescriptor();
        d.evaluate = zyr::model::ModelEvaluateReusing;
        return d;
    }();
    return model;
}

}  // namespace zyr::simulink
