// The block library of the battery-pack model, Marrowfen_ZYR2SL_.mexa64: the generic block
// methods over the model's descriptor. It is the block that the driver simulates by default.
// (The .cc suffix keeps this file out of the zyr_simulink library: only the block links it.)
#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/model_descriptor.h"
#include "model/evaluation_reuse.h"

namespace {

// The model's descriptor with the evaluation that answers the host's repeated calls at one
// point (outputs, then derivatives of the same stage) from the first of them.
const ZYRModelDescriptor& BlockDescriptor()
{
    static const ZYRModelDescriptor model = [] {
        ZYRModelDescriptor d = zyr::model::BatteryPackDescriptor();
        d.evaluate = zyr::model::ModelEvaluateReusing;
        d.jacobianColumn = zyr::model::ModelJacobianColumnReusing;
        return d;
    }();
    return model;
}

// Binds the model when the library is loaded, before the host calls any method.
const bool kBound = [] {
    ZYRSetModelDescriptor(&BlockDescriptor());
    return true;
}();

}  // namespace
