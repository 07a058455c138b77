// Thermal runaway of the battery cell: the decomposition reactions of the positive and negative
// electrodes, the SEI and the electrolyte (Arrhenius rates with the Boltzmann constant), the
// gas in the headspace with the vent and its compressible outflow, and the self-discharge.
#include <algorithm>
#include <cmath>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "submodels/battery/storage/storage_library.h"

namespace {

constexpr double kBoltzmann = 1.38064852e-23;  // J/K (CODATA 2014)
constexpr double kGasConstant = 8.314;         // J/(mol K)
constexpr double kPascalPerBar = 100000.0;

double Kelvin(const double* temperature) { return *temperature + 273.15; }

double Arrhenius(double activation, const double* temperature)
{
    return std::exp(-activation / (kBoltzmann * Kelvin(temperature)));
}

// A reaction's dependence on its state, state^order. A negative state (an integrator's trial
// value slightly outside the range) with an order that is not an integer has no real power: it
// gives no reaction rather than a NaN. With an integer order the power of a negative state is
// taken as it is.
double Power(double state, double order)
{
    if (state < 0.0 && order != std::trunc(order)) return 0.0;
    return std::pow(state, order);
}

// Prints the reason of a venting failure and gives the routine's failure code.
int Refuse(const char* reason)
{
    FPrintMessage(stderr, "\nthermal runaway venting: %s.\n", reason);
    return 0;
}

}  // namespace

extern "C" {

int ESSPositiveDecomposition_(double heat, double frequency, double activation, double order, double mass,
                              double gasYield, double* alpha, double* temperature, double* dAlpha, double* Phipos,
                              double* gasRate)
{
    *dAlpha = frequency * Power(*alpha, order) * Power(1.0 - *alpha, order) * Arrhenius(activation, temperature);
    *Phipos = *dAlpha * heat * mass;
    *gasRate = mass * *dAlpha * gasYield;
    return 1;
}

int ESSNegativeDecomposition_(double heat, double frequency, double activation, double order, double mass,
                              double gasYield, double z0, double* insertion, double* thickness, double* temperature,
                              double* dInsertion, double* dThickness, double* Phineg, double* gasRate)
{
    const double factor = std::exp(-activation / (kBoltzmann * Kelvin(temperature)) - *thickness / z0);
    *dInsertion = -frequency * Power(*insertion, order) * factor;
    *dThickness = frequency * *insertion * factor;
    *Phineg = -heat * mass * *dInsertion;
    *gasRate = -mass * gasYield * *dInsertion;
    return 1;
}

int ESSSEIStabilization_(double heat, double frequency, double activation, double order, double mass, double gasYield,
                         double* fraction, double* temperature, double* dFraction, double* Phisei, double* gasRate)
{
    *dFraction = -frequency * Power(*fraction, order) * Arrhenius(activation, temperature);
    *Phisei = -heat * mass * *dFraction;
    *gasRate = -mass * gasYield * *dFraction;
    return 1;
}

int ESSElectrolyteDecomposition_(double heat, double frequency, double activation, double order, double mass,
                                 double gasYield, double* ratio, double* temperature, double* dRatio, double* Phie,
                                 double* gasRate)
{
    *dRatio = -frequency * Power(*ratio, order) * Arrhenius(activation, temperature);
    *Phie = -heat * mass * *dRatio;
    *gasRate = -mass * gasYield * *dRatio;
    return 1;
}

int ESSVenting_(double* molarMass, double* ambientPressure, double* gamma, double* ventArea, double* volume,
                double* initialPressure, double* burstPressure, double* temperature, double* gasSei,
                double* gasNegative, double* gasPositive, double* gasElectrolyte, double* gasVented, double* rateSei,
                double* rateNegative, double* ratePositive, double* rateElectrolyte, double* ventState, int* branch,
                double* P, double* M, double* Pvent, double* Tvent, double* Vvent, double* ventRate, double* Phivent)
{
    // The pressure is clamped to the ambient by std::max, which passes a NaN on: a volume of 0 (no
    // headspace to hold the gas, 0/0 with no gas), a NaN or an infinite input is refused here with
    // its reason and 0, never handed on as a result.
    const double TK = Kelvin(temperature);
    const double g = *gamma;
    const double released = *gasSei + *gasNegative + *gasPositive + *gasElectrolyte;
    if (!(*volume > 0.0)) return Refuse("cell headspace volume must be strictly positive");
    if (!(*molarMass > 0.0)) return Refuse("formed gas molar mass must be strictly positive");
    if (!(g > 1.0 && std::isfinite(g))) return Refuse("formed gas heat capacity ratio must be greater than 1");
    if (!std::isfinite(*ambientPressure)) return Refuse("ambient pressure is not a finite number");
    if (!std::isfinite(*initialPressure)) return Refuse("internal pressure before gas release is not a finite number");
    if (std::isnan(*burstPressure)) return Refuse("vent burst pressure is not a number");
    if (!std::isfinite(*ventArea)) return Refuse("vent area is not a finite number");
    if (!(TK > 0.0 && std::isfinite(TK))) return Refuse("cell temperature must be higher than -273.15 degC");
    const double rates = *rateSei + *rateNegative + *ratePositive + *rateElectrolyte;
    if (!std::isfinite(released) || !std::isfinite(*gasVented) || !std::isfinite(rates) || !std::isfinite(*ventState))
        return Refuse("released or vented gas amount, gas release rate or vent state is not a finite number");
    *P = (released - *gasVented) * kGasConstant * TK / (*volume * kPascalPerBar) + *initialPressure;
    *P = std::max(*P, *ambientPressure);
    if (*P - *ambientPressure >= *burstPressure) {
        if (GetDisconMode() == 0)
            *ventState = 1.0;
        else if (*ventState != 1.0)
            ESSFlagDiscon_();
    }
    // Mach number of the isentropic expansion from the headspace to the ambient pressure, choked
    // at 1.
    double m = 0.0;
    if (*ventState != 0.0) {
        const double expansion = std::pow(*P / *ambientPressure, (g - 1.0) / g) - 1.0;
        m = *ventState * std::sqrt(std::max(expansion, 0.0) * 2.0 / (g - 1.0));
        if (std::isnan(m)) m = 0.0;  // a headspace and an ambient both at 0 bar: no flow
    }
    const double one = 1.0;
    *M = DisconMin(&m, &one, branch);
    const double f = 1.0 + 0.5 * (g - 1.0) * *M * *M;
    *Pvent = *P / std::pow(f, g / (g - 1.0));
    *Tvent = TK / f;
    // The gas speed at the vent: the Mach number times the speed of sound at the vent state, so
    // that a choked vent (M = 1) passes the textbook choked mass flow. (The square root of the
    // headspace sound speed times M, a form sometimes written for it, is not a speed: it would
    // give a flow that grows with the square root of M and no choked limit.)
    *Vvent = *M * std::sqrt(g * kGasConstant * *Tvent / *molarMass);
    const double flow = *Vvent * *Pvent * kPascalPerBar * *ventArea / (kGasConstant * *Tvent);
    *ventRate = flow + rates * *ventState;
    *Phivent = -kGasConstant * TK * (flow + rates * (1.0 - *ventState));
    // Finite inputs can still overflow (a gas amount near the largest double).
    for (double v : {*P, *M, *Pvent, *Tvent, *Vvent, *ventRate, *Phivent})
        if (!std::isfinite(v)) return Refuse("headspace pressure or vent flow is not a finite number");
    return 1;
}

int ESSSelfDischarge_(double frequency, double activation, double* capacity, double* temperature, double* U,
                      double* Itr, double* Phiec)
{
    *Itr = -frequency * Arrhenius(activation, temperature) * *U * *capacity * 3600.0;
    *Phiec = -*Itr * *U;
    return 1;
}

}  // extern "C"
