// The thermal library's entries to the moist-air properties and convection correlations, and
// the process-wide gravity. Arguments by address.
#pragma once

extern "C" {

void th_matrans_(double* p, double* TC, double* w, double* mu, double* lambda);
// 1 when the saturation humidity ratio is regular, 0 when it was capped.
int th_mawsat_(double* p, double* T, double* ws);
// Humidity ratio from relative humidity, then the enthalpy at it (written and returned).
double th_mawrhh_(double* p, double* T, double* RH, double* w, double* h, int* capped);
double th_mamix_(double* p, double* m, double* h, double* w, int* n, double* total, double* TC, double* hOut,
                 double* wOut);
void th_marhw_(double* p, double* T, double* w, double* RH, double* excess);
void th_marhw2_(double* p, double* T, double* w, double* RH, double* excess, int* clip);
double th_math_(double* p, double* h, double* w, double* T);
double th_mah_(double* p, double* T, double* w);
void th_mawtwb_(double* p, double* T, double* Twb, double* w, int* warned);
double th_matwb_(double* p, double* T, double* w, double* Twb);
// As thmacond_, with the enthalpy per kg of moist air in and out.
void th_macond_(double* p, double* T, double* w, double* h, double* TOut, double* wOut);
void th_madtdt_(double* p, void* unused, double* wIn, double* hIn, double* T, double* w, double* h, double* mIn,
                double* Q, double* V, double* mV, double* dwdt, double* dTdt);
void th_machamber_(double* p, double* T, double* w, double* m, double* pIn, double* TIn, double* wIn, int* n,
                   double* mV, double* Q, double* V, double* condensation, double* condensateFlow, double* dpdt,
                   double* dTdt, double* dwdt);
void th_marhocp_(double* p, double* w, double* T, double* rho, double* beta, double* cp);
void th_cvplatefree_(double* Pr, double* Ra, double* beta, double* T1, double* T2, double* k, double* Nu);
void th_cvplateforced_(double* Pr, double* Re, double* Nu);
void th_cvcylfree_(double* Pr, double* Ra, double* Nu);
void th_cvcylforced_(double* Pr, double* Re, double* Nu);

// Gravity: g = 9.80665 m/s2 until set; the vectors follow g in mode 1, else their stored value.
double getgravity_(void);
void setgravity_(double* g);
void getgravityvector_(double v[3]);
void setgravityvector_(double v[3]);
void setgravityvectormode_(int* mode);
void getgravityvector2d_(double v[2]);
void setgravityvector2d_(double v[2]);
void setgravityvector2dmode_(int* mode);

}  // extern "C"
