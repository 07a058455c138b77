// The block library of the road test model: the generic block methods over the road model's
// descriptor. It stands in for the product block until the battery-pack model is built, and
// it is the block that the driver simulates by default.
#include "interfaces/instance/model_descriptor.h"
#include "tests/support/test_model/road_model.h"

namespace {

// Binds the model when the library is loaded, before the host calls any method.
const bool kBound = [] {
    ZYRSetModelDescriptor(&zyr::test::road::Descriptor());
    return true;
}();

}  // namespace
