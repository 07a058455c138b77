// Moist-air volumes and wet-coil exchange: state derivatives of a moist-air volume with inflows
// and condensation, and the heat and water that a moist-air stream exchanges with a cooled wall
// or coil with optional fins, with the choice of its exchange coefficient. Arguments by address;
// p [Pa], T [K], w humidity ratio, h per kg of moist air.
#pragma once

extern "C" {

// A volume V with one inflow (m_in of state w_in, h_in), a vapour source m_v and heat Q: dw/dt and
// dT/dt. The second argument is not read.
void thmadtdt_(double* p, void* unused, double* wIn, double* hIn, double* T, double* w, double* h, double* mIn,
               double* Q, double* V, double* mV, double* dwdt, double* dTdt);
// A closed volume with n inflows: condensation rate, condensate enthalpy flow, dp/dt, dT/dt, dw/dt.
void thmachamber_(double* p, double* T, double* w, double* m, double* pIn, double* TIn, double* wIn, int* n, double* mV,
                  double* Q, double* V, double* condensation, double* condensateFlow, double* dpdt, double* dTdt,
                  double* dwdt);
// Saturated exit state with the heat removal of the estimate (TOut, wOut in and out); without
// flow, the saturated state at the estimate's temperature.
void thmacoilexit_(double* p, double* m, double* TIn, double* wIn, double* TWall, double* TOut, double* wOut);

// Exchange coefficient of a stream by selector: 0 power law with floor, 1 power law with an
// expression floor, 2 smooth maximum of two expressions of (Re, Pr), 3 Colburn factor of (Re, g1,
// g2), 4 fin-geometry correlations chosen by kind = (family, variant) (D and Re written back),
// 5 imposed Nu, 6 imposed h, 7 laminar and turbulent expressions of (Re, Pr, g1, g2) joined
// between ReLam and ReTurb. Negative values become 0 with a message once per *warned flag in
// print evaluations; returns 1 when a message was printed now (selector 3: whenever its j was
// negative), else 0. A selector above 7 writes nothing and returns 0.
int thcvexchcoef_(double* G, double* lambda, double* mu, double* cp, double* D, double* hImposed, double* NuImposed,
                  double* NuFloor, double* cmn, int* selector, int* kind, double* g, int* expressions, double* ReLam,
                  double* ReTurb, double* k, double* Re, double* Pr, double* Nu, double* j, double* hc, int* warned);

// Wet coil: heat flow Q from the air, exit enthalpy and humidity, saturation humidity at the wall,
// condensate flow and its enthalpy flow, fin efficiency (Lf < 0: no fins). Returns the indicator
// of thcvexchcoef_. A selector outside 0..7 computes no coefficient: the exchange uses the one
// already in *hc.
int thmacoil_(double* TIn, double* p, double* wIn, double* m, double* TWall, double* A, double* D, double* aFlow,
              double* Lf, double* finShare, double* hImposed, double* NuImposed, double* NuFloor, double* cmn,
              int* selector, int* kind, double* g, int* expressions, double* ReLam, double* ReTurb, double* multiplier,
              double* u, double* Re, double* Pr, double* Nu, double* j, double* hc, double* Q, double* hOut,
              double* wOut, double* wsWall, double* condensate, double* condensateFlow, double* finEfficiency,
              int* warned);
// m = G aFlow and thmacoil_ with an imposed coefficient (selector 5 imposed Nu, 6 imposed h; the
// correlation selectors 0 to 4 and 7 stop the run, this entry having no correlation data), then
// the exit temperature and relative humidity.
int thmacoilg_(double* TIn, double* p, double* wIn, double* G, double* TWall, double* A, double* D, double* aFlow,
               double* Lf, double* finShare, double* multiplier, double* NuImposed, double* hImposed, int* selector,
               double* m, double* u, double* hc, double* Q, double* TOut, double* wOut, double* RHOut, double* wsWall,
               double* condensate, double* condensateFlow, double* finEfficiency, int* warned);
// thmacoil_ with the power law: cmnf = (C, m, n, Nu floor).
int thmacoilpow_(double* TIn, double* p, double* wIn, double* m, double* TWall, double* A, double* D, double* aFlow,
                 double* Lf, double* finShare, double* cmnf, double* u, double* Re, double* Pr, double* hc, double* Q,
                 double* hOut, double* wOut, double* wsWall, double* condensate, double* condensateFlow,
                 double* finEfficiency);
// m = G aFlow, thmacoilpow_, exit temperature and relative humidity; *status is clipped to at
// least 0 and returned.
int thmacoilpowg_(double* TIn, double* p, double* wIn, double* G, double* TWall, double* A, double* D, double* aFlow,
                  double* Lf, double* finShare, double* cmnf, double* m, double* u, double* Re, double* Pr, double* hc,
                  double* Q, double* TOut, double* wOut, double* RHOut, double* wsWall, double* condensate,
                  double* condensateFlow, double* finEfficiency, int* status);

}  // extern "C"
