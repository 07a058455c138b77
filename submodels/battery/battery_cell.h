// The battery cell ESSBATCA01: an open-circuit voltage source with optional hysteresis and
// entropic term, an ohmic resistance, an optional charge-transfer branch, an optional diffusion
// chain of RC cells and a first-order filter that makes the terminal voltage a state; heat flow,
// aging, operating limits and thermal runaway. A cell may stand for a group of identical cells
// (resizing): the equations hold for one reference cell and scale with resized / cell capacity.
//
// Every argument is an address. A variable or state that the model does not create is a null
// pointer; the cell never dereferences a null pointer (it computes into scratch cells instead),
// so a caller may pass null wherever it does not want the value. The slices: 66 real, 27 integer
// parameters, the text slice and the integer store, whose lengths depend on the diffusion options
// (CellSliceLengths). Positive current charges the cell.
#pragma once

extern "C" {

// The initialiser: parameter checks (every fault reported, then the fatal or warning lines),
// the cell's tables and expressions, and, when the run initialises its states, the initial
// terminal voltage. States in order: soc, U (written), filtered current, hysteresis state, the
// ten thermal-runaway states (positive advancement, negative insertion rate, metastable SEI
// fraction, SEI thickness coefficient, reduced-to-oxidized electrolyte ratio, gas released by
// the positive, negative, SEI and electrolyte reactions, gas vented), the vent state, sohc,
// sohr, capacity loss, resistance gain, the charge-transfer voltage, the first diffusion
// voltage, four energy states.
void essbatca01in_(int* n, double* realPar, int* intPar, char** textPar, int* intStore, double* soc, double* U,
                   double* filteredCurrent, double* hysteresis, double* alpha, double* insertion, double* seiFraction,
                   double* seiThickness, double* electrolyteRatio, double* gasPositive, double* gasNegative,
                   double* gasSei, double* gasElectrolyte, double* gasVented, double* ventState, double* sohc,
                   double* sohr, double* capacityLoss, double* resistanceGain, double* chargeTransferVoltage,
                   double* deltaUdiff, double* energy1, double* energy2, double* energy3, double* energy4);

// The calculation: 128 addresses (a state is followed by its derivative). Rdiff, Cdiff,
// deltaUdiff and its derivative address runs of n values (n = integer parameter 7).
void essbatca01_(int* n, double* V1, double* current, double* dh, double* portTemperature, double* soc, double* dsoc,
                 double* U, double* dU, double* I, double* Icellref, double* filteredCurrent, double* dFilteredCurrent,
                 double* Q, double* faradeff, double* hysteresis, double* dHysteresis, double* ocv, double* ocvc,
                 double* ocvd, double* ocveq, double* dUdT, double* Rohm, double* Rohmc, double* Rohmd, double* Rct,
                 double* Cct, double* dssr, double* dtc, double* rwlp, double* wlp, double* whp, double* Rdiff,
                 double* Cdiff, double* Phipos, double* Phineg, double* Phisei, double* Phie, double* Phivent,
                 double* Phiec, double* Itr, double* alpha, double* dAlpha, double* insertion, double* dInsertion,
                 double* seiFraction, double* dSeiFraction, double* seiThickness, double* dSeiThickness,
                 double* electrolyteRatio, double* dElectrolyteRatio, double* gasPositive, double* dGasPositive,
                 double* gasNegative, double* dGasNegative, double* gasSei, double* dGasSei, double* gasElectrolyte,
                 double* dGasElectrolyte, double* gasVented, double* dGasVented, double* P, double* ventState,
                 double* Pvent, double* Tvent, double* Vvent, double* M, double* fracQtr, double* sohc, double* dSohc,
                 double* sohr, double* dSohr, double* dsohcvar, double* dsohrvar, double* ratioQ, double* ratioRohm,
                 double* ratioRct, double* ratioRdiff, double* Bcal, double* zcal, double* Eacal, double* BcycA,
                 double* BcycSR, double* alphacycSR, double* betacycSR, double* zcycSR, double* dQlossvar,
                 double* drgainvar, double* capacityLoss, double* dCapacityLoss, double* resistanceGain,
                 double* dResistanceGain, double* deltaUhyst, double* deltaUohm, double* chargeTransferVoltage,
                 double* dChargeTransferVoltage, double* deltaUct2, double* deltaUdiff, double* dDeltaUdiff,
                 double* deltaUdifftotal, double* deltaUtotal, double* Phifaradeff, double* PhidUdT, double* Phihyst,
                 double* Phiohm, double* Phict, double* Phidiff, double* Phitr, double* imin, double* imax,
                 double* umin, double* umax, double* powerRSelec, double* powerCelec, double* energy1, double* dEnergy1,
                 double* energy2, double* dEnergy2, double* energy3, double* dEnergy3, double* energy4,
                 double* dEnergy4, double* realPar, int* intPar, char** textPar, int* intStore, int* flag, double* t);

}  // extern "C"

namespace zyr::submodels::battery {

// The slice lengths a cell's options ask for: the text slice (36, plus 2 n texts with diffusion
// modeling 2), the integer store (49 + 2 n) and the runs Rdiff, Cdiff, deltaUdiff (n when
// diffusion is modelled, else 0). A model refuses a parameter file whose options do not fit
// the slices it generated. All zero when n is outside 1..100000.
struct CellSliceLengths {
    int texts = 0;
    int intStore = 0;
    int diffusionRun = 0;
};
CellSliceLengths CellSlices(int diffusionModeling, int diffusionCount);

// Counts of the fixed slices.
constexpr int kCellRealParameters = 66;
constexpr int kCellIntParameters = 27;
constexpr int kCellMaxDiffusionCount = 100000;

}  // namespace zyr::submodels::battery
