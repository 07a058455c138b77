// The pneumatic gas registry (slot "PN_Gas_Props" of the property registry): registration of gas
// records by positive gas number, checks and lookups by number, the pressure-ratio transition
// setting of the pneumatic flow submodels and the release at the end of the run.
#pragma once

#include "properties/gases/gas_types.h"

extern "C" {

// The slot number of "PN_Gas_Props"; the registry exists afterwards.
int InitGlobalPropsIfNecessary(void);
// Registers an empty record for `number` (>= 1) and returns it; a number below 1 or one already
// defined stops the run. `submodel` may be null ("undefined (obsolete submodel)"); an instance
// below 1 is stored as -1.
pn_gas* sag_register_blank_gas_(int number, const char* submodel, int instance, int gas_type);
// The record of a gas number (no check).
pn_gas* GetGasRecord(int* number);
int LowestGasNumber(void);
// Selector 1 writes r [J/(kg K)], 2 the molar mass [kg/mol], 3 the mixing scalar; 0 on success,
// 2 for any other selector (out untouched).
int GetGasConstant(int* selector, double* out, int* number);
// Stops the run unless the gas is defined; replaces -1 by the lowest gas number.
void CheckGas(int* number);
// 1 when the number is between 1 and the count and its record is in use, else 0.
int IsGasDefined(int* number);
// 2 for a user-defined gas, 1 for a real gas (cubic kind not 0), 0 for an ideal gas.
int GasCategory(int* number);
// 1 when the gas's cubic kind is 0, else 0.
int pnisideal_(int* number);
void RegisterUserGas(int number);
void MarkGasEos99(int number);
// 0 on the first setting in a run, 1 when it replaces an earlier one, 2 for a ratio <= 0 (refused).
int SetPressureRatioTransition(double* value);
double GetPressureRatioTransition(void);
double GetLogPressureRatioTransition(void);
void FreeGasRecord(pn_gas* gas);
// Releases the record of a gas number; the number can be registered again.
void FreeGasNumber(int* number);
// At-end release of the registry; `slot` is the address of the registry slot.
void FreeGlobalProps(int status, void* slot);

}  // extern "C"
