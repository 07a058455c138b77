// THTS1 port temperature check: stops the run when the port starts at or below absolute zero.
#include "core/messages.h"
#include "submodels/common/contract.h"
#include "submodels/thermal/network/th_network.h"
#include "submodels/thermal/network/th_network_impl.h"

namespace {

using zyr::submodels::thermal::kAbsoluteZero;

}  // namespace

extern "C" {

void thts1in_(int* n, double* t1)
{
    if (*t1 > kAbsoluteZero) return;
    FPrintMessage(stderr, "\ntemperature at port 1 below absolute zero !\n");
    zyr::submodels::FatalStop("THTS1", *n);
}

}  // extern "C"
