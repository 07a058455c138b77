// The thermal library's entries to the moist-air library and the convection correlations, and
// the gravity values shared by every caller of the process.
#include "submodels/thermal/convection/th_fluid_access.h"

#include "properties/heat_transfer/correlations.h"
#include "properties/moist_air/moist_air.h"
#include "properties/moist_air/wet_coil.h"

namespace {

constexpr double kStandardGravity = 9.80665;

// The scalar gravity shared by every caller in the process; setgravity_ replaces it, and both
// getters in mode 1 derive their vectors from it.
double g_gravity = kStandardGravity;
double g_vector[3] = {0.0, 0.0, -kStandardGravity};
// Mode 1 makes getgravityvector_ build the vector from the scalar; any other value returns
// g_vector as last stored.
int g_vectorMode = 1;
double g_vector2d[2] = {0.0, -kStandardGravity};
int g_vector2dMode = 1;

}  // namespace

extern "C" {

void th_matrans_(double* p, double* TC, double* w, double* mu, double* lambda) { thmatrans_(p, TC, w, mu, lambda); }

// The status is inverted: 1 from thmawsat_ becomes 0 here, and any other result becomes 1.
int th_mawsat_(double* p, double* T, double* ws) { return thmawsat_(p, T, ws) == 1 ? 0 : 1; }

// The humidity ratio w comes from RH first, then the enthalpy from T and that w; the enthalpy is
// both stored in *h and returned.
double th_mawrhh_(double* p, double* T, double* RH, double* w, double* h, int* capped)
{
    thmawrh_(p, T, RH, w, capped);
    return *h = thmah_(p, T, w);
}

double th_mamix_(double* p, double* m, double* h, double* w, int* n, double* total, double* TC, double* hOut,
                 double* wOut)
{
    return thmamix_(p, m, h, w, n, total, TC, hOut, wOut);
}

void th_marhw_(double* p, double* T, double* w, double* RH, double* excess) { thmarhw_(p, T, w, RH, excess); }

void th_marhw2_(double* p, double* T, double* w, double* RH, double* excess, int* clip)
{
    thmarhw2_(p, T, w, RH, excess, clip);
}

double th_math_(double* p, double* h, double* w, double* T) { return thmath_(p, h, w, T); }

double th_mah_(double* p, double* T, double* w) { return thmah_(p, T, w); }

void th_mawtwb_(double* p, double* T, double* Twb, double* w, int* warned) { thmawtwb_(p, T, Twb, w, warned); }

double th_matwb_(double* p, double* T, double* w, double* Twb) { return thmatwb_(p, T, w, Twb); }

void th_macond_(double* p, double* T, double* w, double* h, double* TOut, double* wOut)
{
    // The enthalpy is scaled by (1 + w) going in and divided by (1 + wOut) coming out, so *h keeps
    // its basis under the new humidity ratio. For example, h = 50 and w = 0.01 give hd = 50.5;
    // with wOut = 0.008, *h becomes 50.5 / 1.008 ≈ 50.10.
    double hd = *h * (1.0 + *w);
    thmacond_(p, T, w, &hd, TOut, wOut);
    *h = hd / (1.0 + *wOut);
}

void th_madtdt_(double* p, void* unused, double* wIn, double* hIn, double* T, double* w, double* h, double* mIn,
                double* Q, double* V, double* mV, double* dwdt, double* dTdt)
{
    thmadtdt_(p, unused, wIn, hIn, T, w, h, mIn, Q, V, mV, dwdt, dTdt);
}

void th_machamber_(double* p, double* T, double* w, double* m, double* pIn, double* TIn, double* wIn, int* n,
                   double* mV, double* Q, double* V, double* condensation, double* condensateFlow, double* dpdt,
                   double* dTdt, double* dwdt)
{
    thmachamber_(p, T, w, m, pIn, TIn, wIn, n, mV, Q, V, condensation, condensateFlow, dpdt, dTdt, dwdt);
}

void th_marhocp_(double* p, double* w, double* T, double* rho, double* beta, double* cp)
{
    thmarhocp_(p, w, T, rho, beta, cp);
}

void th_cvplatefree_(double* Pr, double* Ra, double* beta, double* T1, double* T2, double* k, double* Nu)
{
    thcvplatefree_(Pr, Ra, beta, T1, T2, k, Nu);
}

void th_cvplateforced_(double* Pr, double* Re, double* Nu) { thcvplateforced_(Pr, Re, Nu); }

void th_cvcylfree_(double* Pr, double* Ra, double* Nu) { thcvcylfree_(Pr, Ra, Nu); }

void th_cvcylforced_(double* Pr, double* Re, double* Nu) { thcvcylforced_(Pr, Re, Nu); }

double getgravity_(void) { return g_gravity; }

void setgravity_(double* g) { g_gravity = *g; }

// In mode 1 the vector is (0, 0, -g_gravity), so setgravity_ with 9.81 yields (0, 0, -9.81);
// otherwise the three stored components are copied.
void getgravityvector_(double v[3])
{
    if (g_vectorMode == 1) {
        v[0] = 0.0, v[1] = 0.0, v[2] = -g_gravity;
    } else {
        for (int i = 0; i < 3; ++i) v[i] = g_vector[i];
    }
}

// The stored vector is only returned once setgravityvectormode_ sets a mode other than 1; this
// call leaves the mode unchanged.
void setgravityvector_(double v[3])
{
    for (int i = 0; i < 3; ++i) g_vector[i] = v[i];
}

void setgravityvectormode_(int* mode) { g_vectorMode = *mode; }

// This is the two-dimensional counterpart: in mode 1 it gives (0, -g_gravity), otherwise
// g_vector2d as stored.
void getgravityvector2d_(double v[2])
{
    if (g_vector2dMode == 1) {
        v[0] = 0.0, v[1] = -g_gravity;
    } else {
        v[0] = g_vector2d[0], v[1] = g_vector2d[1];
    }
}

void setgravityvector2d_(double v[2]) { g_vector2d[0] = v[0], g_vector2d[1] = v[1]; }

void setgravityvector2dmode_(int* mode) { g_vector2dMode = *mode; }

}  // extern "C"
