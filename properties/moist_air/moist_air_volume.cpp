// State derivatives of a moist-air volume: one inflow with a vapour source, or a closed chamber
// with several inflows where vapour may condense.
#include <cmath>

#include "numerics/solve/root_finding.h"
#include "properties/moist_air/moist_air_impl.h"
#include "properties/moist_air/wet_coil.h"

using namespace zyr::properties::moist_air;

extern "C" {

void thmadtdt_(double* p, void*, double* wIn, double* hIn, double* T, double* w, double* h, double* mIn, double* Q,
               double* V, double* mV, double* dwdt, double* dTdt)
{
    EnsureInitialised();
    const double P = *p, t = *T, x = *w;
    double rho, beta, cp;
    thmarhocp_(p, w, T, &rho, &beta, &cp);
    const double M = *V * rho;
    // A volume that holds no air (V = 0) has no state to change: its derivatives are 0, as a
    // closed chamber's are, instead of flows divided by a mass of 0.
    if (M == 0.0) {
        *dwdt = 0.0;
        *dTdt = 0.0;
        return;
    }
    *dwdt = ((*wIn - x) * *mIn / (1.0 + *wIn) + *mV) * (1.0 + x) / M;
    const double l = VapourEnthalpy(P, t) + kL0;
    // dh/dT and dh/dw of thmah_ in every band, dry air below w = 0 included
    double dhdp, cStar, dhdw;
    thmadh_(p, T, w, &rho, &dhdp, &cStar, &dhdw);
    *dTdt = ((l - *h) * *mV + (*hIn - *h) * *mIn + *Q - dhdw * M * *dwdt) / (cStar * M);
}

void thmachamber_(double* p, double* T, double* w, double* m, double* pIn, double* TIn, double* wIn, int* n, double* mV,
                  double* Q, double* V, double* condensation, double* condensateFlow, double* dpdt, double* dTdt,
                  double* dwdt)
{
    EnsureInitialised();
    const double P = *p, t = *T, x = *w, vol = *V;
    double rho, beta, cp;
    thmarhocp_(p, w, T, &rho, &beta, &cp);
    const double h = thmah_(p, T, w);
    double rp, rT, rw, hp, hT, hw;
    thmadrho_(p, T, w, &rho, &rp, &rT, &rw);
    thmadh_(p, T, w, &rho, &hp, &hT, &hw);
    const double M = vol * rho;
    double F = *mV, W = *mV, dry = 0.0, E = 0.0;
    for (int i = 0; i < *n; ++i) {
        const double mi = m[i];
        F += mi;
        W += mi * wIn[i] / (1.0 + wIn[i]);
        dry += mi / (1.0 + wIn[i]);
        E += mi * thmah_(&pIn[i], &TIn[i], &wIn[i]);
    }
    E += *mV * (VapourEnthalpy(P, t) + kL0) - h * F;

    double ws;
    thmawsat_(p, T, &ws);
    if (x >= ws) {
        double dwsdp, dwsdT;
        thmadwsatdp_(p, T, &dwsdp);
        thmadwsatdt_(p, T, &dwsdT);
        const double hl = LiquidEnthalpy(P, t - kKelvin);
        // unknowns (dp/dt, dT/dt, dw/dt, c); the matrix by columns
        double a[16] = {vol * rp, hp * M - vol, dwsdp, 0.0,            // d/dt p
                        vol * rT, hT * M,       dwsdT, 0.0,            // d/dt T
                        vol * rw, hw * M,       -1.0,  M / (1.0 + x),  // d/dt w
                        1.0,      hl - h,       0.0,   1.0};           // condensation
        double b[4] = {F, *Q + E, 0.0, W - x * dry}, y[4];
        int size = 4;
        // A singular system (no volume, for instance) gives all four unknowns 0: the volume then
        // neither changes nor condenses, which is kept.
        if (matsol(&size, a, b, y) != 1) y[0] = y[1] = y[2] = y[3] = 0.0;
        if (y[3] >= 0.0) {
            *dpdt = y[0];
            *dTdt = y[1];
            *dwdt = y[2];
            *condensation = y[3];
            *condensateFlow = y[3] * hl;
            return;
        }
    }
    *condensation = 0.0;
    *condensateFlow = 0.0;
    // No volume: nothing changes, as in the saturated state above, instead of flows divided by 0.
    if (vol == 0.0 || M == 0.0) {
        *dwdt = *dTdt = *dpdt = 0.0;
        return;
    }
    const double dw = (W - dry * x) * (1.0 + x) / M;
    const double k = hp * M - vol;
    const double dT = (E + *Q - hw * M * dw - (F - vol * rw * dw) * k / (vol * rp)) / (M * hT - k * rT / rp);
    *dwdt = dw;
    *dTdt = dT;
    *dpdt = (F - vol * rT * dT - vol * rw * dw) / (vol * rp);
}

}  // extern "C"
