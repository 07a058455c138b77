// Psychrometric and transport properties of environmental moist air: an ideal mixture of dry air
// (pneumatic gas 201) and water vapour (gas 202), with liquid water (thermal-hydraulic fluid 203)
// counted in once the vapour content exceeds saturation. Every argument is passed by address
// except the humidity ratio of thmatransgas_. p [Pa], T [K] unless a routine says degC, w humidity
// ratio [kg water / kg dry air], h per kg of moist air, RH in percent.
//
// The routines that need the library's constants set them up on their first call in a run (the
// gases and the liquid are defined then); thmapsat_, thmadpsat_, thmatransgas_ and thmamix_ do not
// by themselves.
#pragma once

extern "C" {

enum { MOIST_AIR_DRY_GAS = 201, MOIST_AIR_VAPOUR_GAS = 202, MOIST_AIR_LIQUID_FLUID = 203 };

// The per-system record in the property slot "TH_Air".
typedef struct TH_Air {
    int inverse_spline;         // spline handle of T = f(ps); negative when its creation failed
    int needs_init;             // 1 at creation, 0 once thmainit_ has run
    int saturation_expression;  // string-function handle of the saturation-pressure expression
} TH_Air;

// Creates the record (needs_init 1) in its slot and returns it. The record stays in its slot and
// valid after the run; every record made in the process is released when the process ends.
TH_Air* InitGlobalTHAir(void);
// At the end of a run: sets the record's needs_init back to 1, so that the next run defines the
// gases and the liquid again.
void ResetGlobalTHAir(int status, int unused);
// Defines the gases and the liquid, sets the constants, builds the saturation expression and the
// inverse saturation spline (a failure of either stops the run).
void thmainit_(void);

// Saturation pressure [Pa], written and returned.
double thmapsat_(double* T, double* ps);
// Writes dps/dT [Pa/K]; returns ps.
double thmadpsat_(double* T, double* dps);
// Saturation humidity ratio; returns 1 when p - ps <= 1e-9 (ws capped at eps ps 1e9), else 0.
int thmawsat_(double* p, double* T, double* ws);
void thmadwsatdp_(double* p, double* T, double* dws);
void thmadwsatdt_(double* p, double* T, double* dws);
// Temperature at which the saturation pressure equals pv; written and returned.
double thmatsat_(double* pv, double* T);
// Viscosity [Pa s] and conductivity [W/(m K)] of the gas phase at humidity ratio w.
void thmatransgas_(double* p, double* T, double w, double* mu, double* lambda);
// Moist-air viscosity and conductivity, temperature in degC.
void thmatrans_(double* p, double* TC, double* w, double* mu, double* lambda);
// Enthalpy [J/kg of moist air].
double thmah_(double* p, double* T, double* w);
// Partial derivatives of h; rho (the caller's density) is not needed: the liquid term uses the
// liquid's own volume.
void thmadh_(double* p, double* T, double* w, double* rho, double* dhdp, double* dhdT, double* dhdw);
// Density [kg/m3], isobaric expansion coefficient [1/K] and cp [J/(kg K)].
void thmarhocp_(double* p, double* w, double* T, double* rho, double* beta, double* cp);
void thmadrho_(double* p, double* T, double* w, double* rho, double* drhodp, double* drhodT, double* drhodw);
// Humidity ratio from relative humidity; capped is 1 when the vapour pressure reached p.
void thmawrh_(double* p, double* T, double* RH, double* w, int* capped);
// Relative humidity clipped to 100 and the excess water above saturation.
void thmarhw_(double* p, double* T, double* w, double* RH, double* excess);
// Relative humidity above 100 when supersaturated, unless clip is 1.
void thmarhw2_(double* p, double* T, double* w, double* RH, double* excess, int* clip);
// Temperature from enthalpy; written and returned.
double thmath_(double* p, double* h, double* w, double* T);
// Wet-bulb temperature; written and returned.
double thmatwb_(double* p, double* T, double* w, double* Twb);
// Humidity ratio from dry- and wet-bulb temperatures; a wet bulb above the boiling temperature is
// reset to it (warning while *warned is 0).
void thmawtwb_(double* p, double* T, double* Twb, double* w, int* warned);
// Adiabatic mixing of n >= 1 streams (flows m, enthalpies h, humidity ratios w): total flow, mixed
// temperature [degC] (also returned), enthalpy and humidity ratio. n < 1 stops the run.
double thmamix_(double* p, double* m, double* h, double* w, int* n, double* total, double* TC, double* hOut,
                double* wOut);
// Saturated state after condensation at constant enthalpy hd per kg of dry air.
void thmacond_(double* p, double* T, double* w, double* hd, double* TOut, double* wOut);
void thmaconst_(double* ha0, double* hv0, double* hl0, double* eps, double* p0, double* T0, double* L0, int* expression,
                int* dryGas, int* vapourGas, int* liquidFluid);
// Flow properties of a stream of mass flux G [kg/(m2 s)] in a duct of hydraulic diameter D [m];
// returns Pr.
double thmaflowprops_(double* T, double* p, double* w, double* G, double* D, double* rho, double* cp, double* lambda,
                      double* mu, double* u, double* Re, double* Pr);

}  // extern "C"
