// The battery cell's terminal voltage U: the open-circuit voltage less the ohmic, hysteresis,
// charge-transfer and diffusion voltages, filtered by a first-order lag that makes U a state
// (a time constant, or a capacitance that the difference between the input current and the
// internal current charges); and the initial value of U when the run initialises its states.
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "submodels/battery/battery_cell_impl.h"
#include "submodels/battery/storage/storage_library.h"
#include "submodels/common/contract.h"

namespace zyr::submodels::battery {

void InitialTerminalVoltage(int instance, const double* rp, const Options& o, int* s, int nd, double* soc,
                            const double* hysteresis, const double* chargeTransferVoltage, const double* deltaUdiff,
                            double* U)
{
    if (!initnec()) return;
    if (o[kVoltageInit] == kVoltageFromParameter) {
        *U = rp[rInitialVoltage];
        return;
    }
    // The OCV at the initial soc, 25 degC, no current and the initial hysteresis state.
    double temperature = 25.0, current = 0.0, capacity = rp[rCapacity], efficiency = 1.0,
           x = hysteresis ? *hysteresis : 0.0;
    double minimumCurrent = rp[rMinimumCurrent], width = rp[rHysteresisWidth], reference = rp[rReferenceTemperature];
    double dxdt = 0, ocv = 0, ocvc = 0, ocvd = 0, dUdT = 0, ocveq = 0;
    int branch = 0;
    if (!ESSOCV_(o[kHysteresis], o[kEntropic], o[kTransition], &minimumCurrent, &width, &reference, soc, &temperature,
                 &current, &x, &capacity, &efficiency, &s[sOcv], &s[sOcv + 1], &s[sOcv + 2], &s[sOcv + 3], &s[sOcv + 4],
                 &s[sOcv + 5], &s[sOcv + 6], &branch, &dxdt, &ocv, &ocvc, &ocvd, &dUdT, &ocveq)) {
        FPrintMessage(stderr, "Error in %s instance %d in initialization of input voltage\n", kType, instance);
        zyr::submodels::TerminateRun(1);
    }
    double u = ocv;
    if (o[kChargeTransfer] == kChargeTransferRC && chargeTransferVoltage) u -= *chargeTransferVoltage;
    if (o.diffusion() && deltaUdiff)
        for (int j = 0; j < nd; ++j) u -= deltaUdiff[j];
    *U = u;
}

CellVoltages TerminalVoltage(const Options& o, const double* rp, Scratch<128>& z, int ct, int nd, double ratio,
                             double rOhm, double rCt, const double* Iref, const double* ocvOut, const double* ocveqOut,
                             const double* du, double* U, double* dU, double* chargeTransferVoltage, double* deltaUhyst,
                             double* deltaUohm, double* deltaUct2, double* deltaUdifftotal, double* deltaUtotal)
{
    // The first evaluation of a run that initialises its states.
    const double uct = ct == kChargeTransferRC ? *z(chargeTransferVoltage) : 0.0;
    double sumDiff = 0.0;
    for (int j = 0; j < nd; ++j) sumDiff += du[j];
    if (o[kVoltageInit] == kVoltageFromOcv && isfirstcall() && initnec()) *U = *ocvOut - uct - sumDiff;

    // Voltage drops and the internal current.
    const double hyst = o[kHysteresis] == kHysteresisChargeDischarge ? *ocveqOut - *ocvOut : 0.0;
    double uCt2 = uct;
    const double resistance = rOhm + (ct == kChargeTransferResistance ? rCt : 0.0);
    double i = 0.0, filterCurrent = 0.0;
    if (o[kFiltering] == kFilterTimeConstant) {
        i = *Iref * ratio;
    } else {
        i = (*U + uCt2 + sumDiff - *ocvOut) / resistance;
        filterCurrent = *Iref * ratio - i;
    }
    const double uOhm = -rOhm * i;
    if (ct == kChargeTransferResistance) uCt2 = -rCt * i;
    const double uTotal = uOhm + hyst + uCt2 + sumDiff;
    *z(deltaUhyst) = hyst;
    *z(deltaUohm) = uOhm;
    *z(deltaUct2) = uCt2;
    *z(deltaUdifftotal) = sumDiff;
    *z(deltaUtotal) = uTotal;

    // The first-order filter.
    if (o[kFiltering] == kFilterTimeConstant)
        *dU = (*ocveqOut - uTotal - *U) / rp[rVoltageTau];
    else
        *dU = filterCurrent / (rp[rFilterCapacitance] * ratio);
    return {uct, sumDiff, hyst, uCt2, uOhm, i};
}

}  // namespace zyr::submodels::battery
