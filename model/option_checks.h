// Checks of submodel options that need variables the battery-pack model does not pass. The
// model's initialisation runs them before any initialiser, so a refused option stops the run
// before anything is allocated or read through a null argument.
#pragma once

namespace zyr::model {

// Battery cell (ESSBATCA01) instance *n with its integer parameters from intPar. The model passes
// null for the hysteresis, charge-transfer capacitor, runaway and aging-law variables and gives
// the cell one diffusion state (one Rdiff/Cdiff pair, one derivative entry, a text slice of 38).
// Refused, each with its reason and the fatal lines naming the instance: hysteresis modeling 2,
// charge transfer modeling 3, thermal runaway modeling 2, aging modeling 3 or 4, diffusion
// modeling other than 2, and a number of diffusion lumped states other than 1.
void CheckCellOptions(int* n, int* intPar);

}  // namespace zyr::model
