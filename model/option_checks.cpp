/*
 * Tests the cell's integer options against what the battery-pack model can pass, and records each
 * refused option in one Checks object created for instance *n. Every test runs before Finish is
 * called, so one call can record several refused options.
 */
#include "model/option_checks.h"

#include "submodels/common/contract.h"

namespace zyr::model {

namespace {

// Positions in the cell's integer parameters.
enum CellOption {
    // Indices into intPar, so the caller's array must hold at least 11 entries (up to kAging =
    // 10).
    kHysteresis = 3,
    kChargeTransfer = 5,
    kDiffusion = 6,
    kDiffusionStates = 7,
    kRunaway = 9,
    kAging = 10,
};

}  // namespace

void CheckCellOptions(int* n, int* intPar)
{
    submodels::Checks checks("ESSBATCA01", *n);
    if (intPar[kHysteresis] == 2)
        checks.Fatal("\nhysteresis modeling 2 needs the hysteresis variables, which this model does not pass.\n");
    if (intPar[kChargeTransfer] == 3)
        checks.Fatal(
            "\ncharge transfer modeling 3 needs the charge-transfer state, which this model does not "
            "pass.\n");
    if (intPar[kRunaway] == 2)
        checks.Fatal("\nthermal runaway modeling 2 needs the runaway variables, which this model does not pass.\n");
    if (intPar[kAging] == 3 || intPar[kAging] == 4)
        checks.Fatal("\naging modeling %d needs the aging-law variables, which this model does not pass.\n",
                     intPar[kAging]);
    // The lumped-state count is tested only when diffusion modeling is 2, so diffusion yields at
    // most one message.
    if (intPar[kDiffusion] != 2)
        checks.Fatal(
            "\ndiffusion modeling %d does not fit this model, which carries one diffusion RC state "
            "(diffusion modeling 2).\n",
            intPar[kDiffusion]);
    else if (intPar[kDiffusionStates] != 1)
        checks.Fatal("\nnumber of diffusion lumped states %d does not fit this model, which carries 1.\n",
                     intPar[kDiffusionStates]);
    checks.Finish();
}

}  // namespace zyr::model
