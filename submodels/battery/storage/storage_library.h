// The electric storage library behind the battery cell: open-circuit voltage with hysteresis and
// entropic coefficient, faradic efficiency, ohmic and charge-transfer resistances. Options are
// passed by value, every other argument by address. Each routine returns 1 on success and 0
// after printing its reason; the calling cell adds the instance line and ends the run.
//
// Range rule of the evaluators: a value outside its valid range (a NaN counts as outside) first
// reports a discontinuity; in the free mode (GetDisconMode() == 0) the routine then prints its
// message and returns 0, in the locked modes it returns 1 with the value as computed.
#pragma once

extern "C" {

// FlagDiscon with the value 1.
void ESSFlagDiscon_(void);

// Faradic efficiency of (soc, Temp, I), a fraction in [0, 1]. Modeling 1: no efficiency object.
int ESSInitfaradeff_(int modeling, char* text, int interpolation, int linearMode, int discontinuity, int cubicMode,
                     int* handle);
int ESSfaradeff_(int transition, double* minimumCurrent, double* soc, double* temperature, double* current, int* handle,
                 int* branch, double* faradeff);

// Ohmic resistance of (soc, Temp, I): modeling 1 one value, 2 a charge and a discharge value.
int ESSInitOhmicResistance_(int modeling, char* ohmic, char* charge, char* discharge, int interpolation, int linearMode,
                            int discontinuity, int cubicMode, int* handle, int* chargeHandle, int* dischargeHandle);
int ESSOhmicResistance_(int modeling, int transition, double* minimumCurrent, double* soc, double* temperature,
                        double* current, int* handle, int* chargeHandle, int* dischargeHandle, int* branch,
                        double* Rohm, double* Rohmc, double* Rohmd);

// Charge-transfer resistance (modes 2, 3) and capacitance (mode 3) of (soc, Temp, I).
int ESSInitChargeTransfer2_(int modeling, char* resistance, char* capacitance, int interpolation, int linearMode,
                            int discontinuity, int cubicMode, int* resistanceHandle, int* capacitanceHandle);
int ESSChargeTransfer2_(int modeling, double* soc, double* temperature, double* current, int* resistanceHandle,
                        int* capacitanceHandle, double* Rct, double* Cct);

}  // extern "C"

namespace zyr::submodels::storage {

// A string-function object of the cell (blank boundary values) with one interpolation code, the
// linear out-of-range modes per axis end (2 per token), one cubic mode and the discontinuity
// handling option (1 or 2). The table dimension is decided by the file when it is -1; otherwise a
// file must have that dimension, and a file without a header is read with it. The handle, or -1.
int CreateCellFunction(char* text, int tokenCount, const char* const* tokens, const char* const* units,
                       int interpolation, const int* linearModes, int cubicMode, int discontinuity, int dimension = -1);

// The charge/discharge selection between a charge value c and a discharge value d.
double SelectBranch(int transition, double minimumCurrent, double current, int* branch, double c, double d);

// The range rule: false when the routine must fail (free mode, value still outside).
bool RangeRule(bool inside, const char* message);

}  // namespace zyr::submodels::storage

extern "C" {

// Open-circuit voltage. Hysteresis modeling 1: one curve (handle 12); 2: a charge and a
// discharge curve (13, 14) between which the hysteresis state x moves (0 discharge, 1 charge).
// Entropic modeling 1: none; 2: an entropic coefficient of soc (15); 3: the temperature
// derivative of OCV curves of (soc, Temp), from linear derivative splines (16, 17, 18, -1 when
// absent) or from the curves themselves. Handle cells in that order: 12, 13, 14, 15, 16, 17, 18.
int ESSInitOCV_(int hysteresis, int entropic, char* ocv, char* ocvCharge, char* ocvDischarge, char* entropicText,
                char* ocvT, char* ocvChargeT, char* ocvDischargeT, int interpolation, int linearMode, int socLinearMode,
                int discontinuity, int cubicMode, int* ocvHandle, int* chargeHandle, int* dischargeHandle,
                int* entropicHandle, int* ocvSpline, int* chargeSpline, int* dischargeSpline);

// A linear spline of dOCV/dTemp over the soc axis of a 2-D OCV table (soc, Temp in that order)
// and a temperature axis of 2 nT points: one point 1 % of the interval inside each end of every
// interval and one beyond each end of the axis. At least two temperatures are required.
int ESSInitdUdTFromOCV_(char* fileName, int* ocvHandle, char** tokens, int* tokenCount, int* discontinuity,
                        char** units, int* splineHandle);

int ESSOCV_(int hysteresis, int entropic, int transition, double* minimumCurrent, double* hysteresisWidth,
            double* referenceTemperature, double* soc, double* temperature, double* current, double* x,
            double* capacity, double* faradeff, int* ocvHandle, int* chargeHandle, int* dischargeHandle,
            int* entropicHandle, int* ocvSpline, int* chargeSpline, int* dischargeSpline, int* branch, double* dxdt,
            double* ocv, double* ocvc, double* ocvd, double* dUdT, double* ocveq);

}  // extern "C"

extern "C" {

// Diffusion branch: a chain of n RC cells. Modeling 2: one resistance and one capacitance
// function per cell; 3: a Warburg impedance from its imaginary part at the lowest pulsation and
// the lowest and highest pulsations; 4: the same from a steady-state resistance and a time
// coefficient. Counts and indices are passed by value like the options. Handle cells: 22 to 26,
// then the first resistance handle (27; resistance j at 27 + j) and the first capacitance handle
// (capacitance j at 27 + n + j). Modes 3 and 4 need n >= 2,
// which the ladder checks at each evaluation.
int ESSInitDiffusion3_(int modeling, int n, char* ssrText, char* timeText, char* imaginaryText, char* lowText,
                       char* highText, char** resistanceTexts, char** capacitanceTexts, int interpolation,
                       int linearMode, int discontinuity, int cubicMode, int* ssrHandle, int* timeHandle,
                       int* imaginaryHandle, int* lowHandle, int* highHandle, int* resistanceHandles,
                       int* capacitanceHandles);
int ESSDiffusion3_(int modeling, int n, double* soc, double* temperature, double* current, int* ssrHandle,
                   int* timeHandle, int* imaginaryHandle, int* lowHandle, int* highHandle, int* resistanceHandles,
                   int* capacitanceHandles, double* dssr, double* dtc, double* rwlp, double* wlp, double* whp,
                   double* Rdiff, double* Cdiff);
int ESSWarburgFromTimeConstant_(double* dssr, double* dtc, double* wlp, double* rwlp, double* whp);
// The n RC cells of the Warburg approximation: time constants 1 / (c r^i), c = wlp / 11.6,
// geometric from 11.6 / wlp down to 1 / whp, total resistance 6.1 rwlp.
int ESSWarburgLadder_(int n, double* wlp, double* rwlp, double* whp, double* Rdiff, double* Cdiff);
double ESSLadderCapacitance_(int n, int i, double* x, double* r, double* d, double* c);
double ESSLadderPole_(int n, int i, double* c, double* r);
double ESSLadderProductRatio_(int n, int i, int j, double* x, double* r);

// A lumped diffusion chain of `count` equal cells (count by value): capacitance a = (capa0 +
// K U) / count and resistance x = RTref (1 - gamma (T - Tref)) / count, written into every cell.
// Cell k drains u_k / x into cell k + 1 (the last cell out of the chain); cell 0 is charged by
// -I; the last cell also drains its voltage (the remaining voltage) through the closing
// resistance, in parallel with its own. Derivatives du_k/dt, the
// remaining voltage and the power sum(u_k^2 / x) + remaining^2 / closing. Range rule on a and x.
int ESSDiffusionLumpedRC_(double* capacitance0, double* capacitanceSlope, double* voltage, double* resistance0,
                          double* temperatureCoefficient, double* temperature, double* referenceTemperature, int count,
                          double* closingResistance, double* current, double* u, double* dudt, double* Rcells,
                          double* Ccells, double* remainingVoltage, double* power);
// Charge redistribution from the last diffusion cell (voltage u, capacitance C, derivative dudt)
// into two R-C branches of voltages v1, v2: capacitances CP + coeffCP U and resistances RP +
// coeffRP U (range rule on each, in the order CP1, CP2, RP1, RP2). The branch currents (u - v)/R
// leave the last cell (subtracted from dudt) and charge the branches: dv1, dv2 and the power
// dissipated in the two resistances.
int ESSChargeRedistribution_(double* CP1, double* coeffCP1, double* CP2, double* coeffCP2, double* RP1,
                             double* coeffRP1, double* RP2, double* coeffRP2, double* voltage, double* u,
                             double* capacitance, double* dudt, double* v1, double* v2, double* dv1, double* dv2,
                             double* power);

// Operating limits: current and voltage limits as functions of soc and/or Temp (the file decides
// the dimension); soc and temperature limits as values. Eight exceeded flags, in the order low
// soc, high soc, low temperature, high temperature, low current, high current, low voltage, high
// voltage, keep each excursion reported once. Result: 0 failure, 1 nothing newly exceeded, 2 a
// limit newly exceeded (free mode only; a locked evaluation reports a discontinuity instead).
int ESSInitOperatingLimits_(char* highCurrent, char* lowCurrent, char* highVoltage, char* lowVoltage, int interpolation,
                            int linearMode, int discontinuity, int cubicMode, int* highCurrentHandle,
                            int* lowCurrentHandle, int* highVoltageHandle, int* lowVoltageHandle);
int ESSOperatingLimits_(double* soc, double* temperature, double* current, double* voltage, double* lowSoc,
                        double* highSoc, double* lowTemperature, double* highTemperature, int* lowCurrentHandle,
                        int* highCurrentHandle, int* lowVoltageHandle, int* highVoltageHandle, int* lowSocFlag,
                        int* highSocFlag, int* lowTemperatureFlag, int* highTemperatureFlag, int* lowCurrentFlag,
                        int* highCurrentFlag, int* lowVoltageFlag, int* highVoltageFlag, double* imin, double* imax,
                        double* umin, double* umax);

// soc := charge 100 / capacity; depth of discharge := 100 - x, also returned.
double ESSSocDod_(double* capacity, double* charge, double* x, double* soc, double* dod);
// soc := 100 (voltage / maximum voltage)^2; 0 after a message when the maximum is 0.
int ESSSocFromVoltage_(double* voltage, double* maximumVoltage, double* soc);
// x := (c - b) / a; 0 when a is 0.
int ESSSolveLinear_(double* a, double* b, double* c, double* x);
// Maximum power of (soc, Temp, tpulse), a three-axis function.
int ESSInitMaxPower_(char* text, int interpolation, int discontinuity, int* handle);
int ESSMaxPower_(double* soc, double* temperature, double* pulseTime, int* handle, double* power);

}  // extern "C"

extern "C" {

// Aging ratios (aging modeling 2: fixed states of health; 3: states of health driven by aging
// rate tables in %/week). Handle cells 1 to 6: capacity ratio, ohmic, charge-transfer and
// diffusion resistance ratios, capacity and resistance aging rates.
// ESSAgingRatios_ takes a null ratioRct or ratioRdiff for a branch the cell does not model:
// that ratio is then neither computed nor checked.
int ESSInitAgingRatios_(int modeling, int influence, int capacityWithSoh, int resistanceWithSoh, char* capacityRatio,
                        char* ohmicRatio, char* chargeTransferRatio, char* diffusionRatio, char* capacityRate,
                        char* resistanceRate, int interpolation, int linearMode, int discontinuity, int cubicMode,
                        int* capacityRatioHandle, int* ohmicRatioHandle, int* chargeTransferRatioHandle,
                        int* diffusionRatioHandle, int* capacityRateHandle, int* resistanceRateHandle);
int ESSAgingRatios_(int modeling, int influence, int capacityWithSoh, int resistanceWithSoh, double* tau,
                    double* filteredCurrent, double* filteredCurrentDerivative, double* soc, double* current,
                    double* temperature, double* sohc, double* sohr, double* endCapacityRatio, double* endOhmicRatio,
                    double* endChargeTransferRatio, double* endDiffusionRatio, int* capacityRatioHandle,
                    int* ohmicRatioHandle, int* chargeTransferRatioHandle, int* diffusionRatioHandle,
                    int* capacityRateHandle, int* resistanceRateHandle, double* dsohc, double* dsohr, double* ratioQ,
                    double* ratioRohm, double* ratioRct, double* ratioRdiff, double* dsohcvar, double* dsohrvar);

// x^y for x >= 0, -((-x)^y) otherwise.
double ESSSignedPow_(double* x, double* y);

}  // extern "C"

extern "C" {

// Calendar and cycle aging laws (aging modeling 4). The side-reaction and resistance-aging
// options are passed by address. Handle cells: Bcal, Eacal, zcal, BcycA, then BcycSR,
// alphacycSR, betacycSR, zcycSR (created only with side reaction 2).
int ESSInitAgingLaws_(int* BcalHandle, char* BcalText, int* EacalHandle, char* EacalText, int* zcalHandle,
                      char* zcalText, int* BcycAHandle, char* BcycAText, int* sideReaction, int* BcycSRHandle,
                      char* BcycSRText, int* alphacycSRHandle, char* alphacycSRText, int* betacycSRHandle,
                      char* betacycSRText, int* zcycSRHandle, char* zcycSRText, int interpolation, int linearMode,
                      int discontinuity, int cubicMode);
// Derivatives of the capacity loss and (resistance aging 2) of the resistance gain [%/s] at
// capacity Q [Ah] from the calendar law loss = k_cal t^zcal and the cycle law loss = k_cyc
// (Ah)^z, written in terms of the loss; the cycle terms weigh in with the C-rate of a charge.
int ESSAgingLaws_(double* capacity, double* capacityLoss, double* dCapacityLoss, double* minimumCrate,
                  double* minimumLoss, double* current, double* filteredCurrent, double* dFilteredCurrent, double* tau,
                  double* temperature, double* soc, int* BcalHandle, double* Bcal, int* EacalHandle, double* Eacal,
                  int* zcalHandle, double* zcal, int* BcycAHandle, double* BcycA, double* cycleActivationEnergy,
                  double* cycleAcceleration, double* cycleExponent, int* sideReaction, int* BcycSRHandle,
                  double* BcycSR, int* alphacycSRHandle, double* alphacycSR, int* betacycSRHandle, double* betacycSR,
                  int* zcycSRHandle, double* zcycSR, int* resistanceAging, double* dResistanceGain,
                  double* calendarCoefficient, double* calendarExponent, double* cycleCoefficient,
                  double* cycleExponentR);

}  // extern "C"

extern "C" {

// Thermal runaway: Arrhenius decomposition reactions (Boltzmann constant), the headspace gas and
// the vent, and the self-discharge current. Every routine returns 1 but ESSVenting_, which
// returns 0 after printing its reason for an input it refuses. Reaction parameters by
// value, states, inputs and outputs by address; ESSVenting_ takes everything by address.
// Temperatures in degC, pressures in bar.
int ESSPositiveDecomposition_(double heat, double frequency, double activation, double order, double mass,
                              double gasYield, double* alpha, double* temperature, double* dAlpha, double* Phipos,
                              double* gasRate);
int ESSNegativeDecomposition_(double heat, double frequency, double activation, double order, double mass,
                              double gasYield, double z0, double* insertion, double* thickness, double* temperature,
                              double* dInsertion, double* dThickness, double* Phineg, double* gasRate);
int ESSSEIStabilization_(double heat, double frequency, double activation, double order, double mass, double gasYield,
                         double* fraction, double* temperature, double* dFraction, double* Phisei, double* gasRate);
int ESSElectrolyteDecomposition_(double heat, double frequency, double activation, double order, double mass,
                                 double gasYield, double* ratio, double* temperature, double* dRatio, double* Phie,
                                 double* gasRate);
// Headspace pressure, vent opening at the burst pressure (free mode only; a locked evaluation
// reports it), Mach number at the vent limited to 1 by DisconMin (branch cell), isentropic
// nozzle state and the vented molar flow. Refuses (0, with its reason) a headspace volume or
// molar mass that is not strictly positive, a heat capacity ratio that is not finite and above 1,
// an ambient pressure that is not finite, a temperature not above -273.15 degC, a
// NaN burst pressure, a NaN or infinite internal pressure, vent area, gas amount, rate or vent
// state, and inputs whose pressure or flow overflows: no NaN or infinite output comes with 1.
int ESSVenting_(double* molarMass, double* ambientPressure, double* gamma, double* ventArea, double* volume,
                double* initialPressure, double* burstPressure, double* temperature, double* gasSei,
                double* gasNegative, double* gasPositive, double* gasElectrolyte, double* gasVented, double* rateSei,
                double* rateNegative, double* ratePositive, double* rateElectrolyte, double* ventState, int* branch,
                double* P, double* M, double* Pvent, double* Tvent, double* Vvent, double* ventRate, double* Phivent);
int ESSSelfDischarge_(double frequency, double activation, double* capacity, double* temperature, double* U,
                      double* Itr, double* Phiec);

}  // extern "C"
