// Heat and water exchanged by a moist-air stream with a cooled wall or coil: dry wall, wet wall
// with condensation (bypass-factor model with a saturated exit correction), optional fins.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "properties/liquids/enthalpy.h"
#include "properties/moist_air/moist_air_impl.h"
#include "properties/moist_air/wet_coil.h"
#include "core/messages.h"

using namespace zyr::properties::moist_air;

namespace {

constexpr int kNewtonSteps = 12;

double LiquidEnthalpyAbsolute(double p, double TC)
{
    int liquid = MOIST_AIR_LIQUID_FLUID;
    return tfhpti_(&p, &TC, &liquid);
}

// Enthalpy flow leaving with the air at (T, w) when the inflow m carries w_in, and the condensate
// at the wall enthalpy: h_in m - the exit term - the condensate term.
double HeatRemoval(double P, double m, double hIn, double wIn, double T, double w, double hlWall)
{
    double p = P, t = T, x = w;
    return hIn * m - (1.0 + x) * m / (1.0 + wIn) * thmah_(&p, &t, &x) - (wIn - x) * m / (1.0 + wIn) * hlWall;
}

}  // namespace

extern "C" {

void thmacoilexit_(double* p, double* m, double* TIn, double* wIn, double* TWall, double* TOut, double* wOut)
{
    EnsureInitialised();
    const double P = *p, M = *m, win = *wIn;
    // Without flow every exit state removes no heat: the residual and its slope are both 0 and the
    // Newton step was 0/0, a NaN that stopped the run in the liquid's checks. The exit is the
    // saturated state at the estimate's temperature.
    if (M == 0.0) {
        thmawsat_(p, TOut, wOut);
        return;
    }
    const double hIn = thmah_(p, TIn, wIn);
    const double hlWall = LiquidEnthalpy(P, *TWall - kKelvin);
    const double q0 = HeatRemoval(P, M, hIn, win, *TOut, *wOut, hlWall);
    double t = *TOut, w = *wOut;
    for (int i = 0; i < kNewtonSteps; ++i) {
        double dwsdT;
        thmawsat_(p, &t, &w);
        thmadwsatdt_(p, &t, &dwsdT);
        double rho, beta, cp;
        thmarhocp_(p, &w, &t, &rho, &beta, &cp);
        const double residual = q0 - HeatRemoval(P, M, hIn, win, t, w, hlWall);
        const double slope = -M / (1.0 + win) * ((1.0 + w) * cp + (VapourEnthalpy(P, t) + kL0 - hlWall) * dwsdT);
        const double step = residual / slope;
        t += step;
        if (std::fabs(step / t) < 1e-12) break;
    }
    *TOut = t;
    *wOut = w;
}

int thmacoil_(double* TIn, double* p, double* wIn, double* m, double* TWall, double* A, double* D, double* aFlow,
              double* Lf, double* finShare, double* hImposed, double* NuImposed, double* NuFloor, double* cmn,
              int* selector, int* kind, double* g, int* expressions, double* ReLam, double* ReTurb, double* multiplier,
              double* u, double* Re, double* Pr, double* Nu, double* j, double* hc, double* Q, double* hOut,
              double* wOut, double* wsWall, double* condensate, double* condensateFlow, double* finEfficiency,
              int* warned)
{
    EnsureInitialised();
    const double P = *p, M = *m, win = *wIn, tin = *TIn, tw = *TWall;
    double G = M / *aFlow, rho, cp, lambda, mu;
    thmaflowprops_(TIn, p, wIn, &G, D, &rho, &cp, &lambda, &mu, u, Re, Pr);
    const double hIn = thmah_(p, TIn, wIn);
    double ws;
    thmawsat_(p, TWall, &ws);
    *wsWall = ws;
    const double hWs = thmah_(p, TWall, &ws);
    // Reverse flow exchanges as no flow (Q is 0 below for m <= 0): with G and Re < 0 the power law
    // made Nu, j, h_c and the fin efficiency NaN. The signed u and Re stay in the outputs.
    const bool reverse = M < 0.0;
    double gNoFlow = 0.0, reNoFlow = 0.0;
    const int result = thcvexchcoef_(reverse ? &gNoFlow : &G, &lambda, &mu, &cp, D, hImposed, NuImposed, NuFloor, cmn,
                                     selector, kind, g, expressions, ReLam, ReTurb, multiplier,
                                     reverse ? &reNoFlow : Re, Pr, Nu, j, hc, warned);
    const double h = *hc;
    const bool wet = ws < win;
    double eta = 1.0;
    if (*Lf < 0.0) {
        *finEfficiency = 0.0;
    } else {
        // No exchange coefficient means no fin conduction to rate (N = 0, efficiency 1), also for
        // Lf = 0, where 0/0 made the fin efficiency, Q and h_out NaN.
        double N = h == 0.0 ? 0.0 : std::fabs(h / *Lf);
        if (wet) {
            double dwsdT;
            thmadwsatdt_(p, TWall, &dwsdT);
            N *= ((VapourEnthalpy(P, tw) + kL0) * dwsdT + DryCp(P, tw) + ws * VapourCp(P, tw)) / (1.0 + ws) / cp;
        }
        const double phi = std::sqrt(N);
        *finEfficiency = phi == 0.0 ? 1.0 : std::tanh(phi) / phi;
        eta = 1.0 - 0.01 * *finShare * (1.0 - *finEfficiency);
    }
    const double twC = tw - kKelvin;
    if (M <= 0.0) {
        *Q = 0.0;
        *condensate = 0.0;
        *condensateFlow = 0.0;
        double w = std::min(win, ws);
        *wOut = w;
        *hOut = thmah_(p, TWall, &w);
        return result;
    }
    if (!wet) {
        *wOut = win;
        *condensate = 0.0;
        *condensateFlow = 0.0;
        double q = eta * h * *A * (tin - tw);
        const double hw = thmah_(p, TWall, wIn);
        if (std::fabs(q) > std::fabs((hIn - hw) * M)) {
            q = (hIn - hw) * M;
            *hOut = hw;
        } else {
            *hOut = hIn - q / M;
        }
        *Q = q;
        return result;
    }
    const double U = eta * h * *A / (M * cp);
    const double hlWall = LiquidEnthalpy(P, twC);
    const double hLiquid = LiquidEnthalpyAbsolute(P, twC);
    if (U >= 1.0) {
        *hOut = hWs;
        *wOut = ws;
        const double W = M / (1.0 + win) * (win - ws);
        *condensate = W;
        *Q = hIn * M - M * (1.0 + ws) / (1.0 + win) * hWs - hlWall * W;
        *condensateFlow = hLiquid * W;
        return result;
    }
    double w = win + U * (ws - win);
    double tOut = tin + U * (tw - tin);
    double wsOut;
    thmawsat_(p, &tOut, &wsOut);
    if (w > wsOut) thmacoilexit_(p, m, TIn, wIn, TWall, &tOut, &w);
    *wOut = w;
    *hOut = thmah_(p, &tOut, &w);
    const double W = (win - w) * M / (1.0 + win);
    *condensate = W;
    *condensateFlow = hLiquid * W;
    *Q = hIn * M - M * (1.0 + w) / (1.0 + win) * *hOut - hlWall * W;
    return result;
}

int thmacoilg_(double* TIn, double* p, double* wIn, double* G, double* TWall, double* A, double* D, double* aFlow,
               double* Lf, double* finShare, double* multiplier, double* NuImposed, double* hImposed, int* selector,
               double* m, double* u, double* hc, double* Q, double* TOut, double* wOut, double* RHOut, double* wsWall,
               double* condensate, double* condensateFlow, double* finEfficiency, int* warned)
{
    // Selectors 0 to 4 and 7 read correlation coefficients, expressions and geometry that this
    // entry does not have (their handles would be evaluated unset): they stop the run. A selector
    // without a correlation computes nothing, and the coefficient already in h_c is used.
    const int sel = *selector;
    if ((sel >= 0 && sel <= 4) || sel == 7) {
        FPrintMessage(stderr,
                      "\nThe wet-coil exchange with an imposed coefficient takes selector 5 (imposed Nusselt number) "
                      "or 6 (imposed coefficient), not %d.\n",
                      *selector);
        ExitSimulation(1);
    }
    *m = *G * *aFlow;
    // the imposed selectors read no correlation data
    double floor = 0.0, cmn[3] = {0.0, 0.0, 0.0}, g[11] = {}, reLam = 0.0, reTurb = 0.0, Re, Pr, Nu, j, hOut;
    int kind[2] = {0, 0}, expressions[3] = {-1, -1, -1};
    const int result = thmacoil_(TIn, p, wIn, m, TWall, A, D, aFlow, Lf, finShare, hImposed, NuImposed, &floor, cmn,
                                 selector, kind, g, expressions, &reLam, &reTurb, multiplier, u, &Re, &Pr, &Nu, &j, hc,
                                 Q, &hOut, wOut, wsWall, condensate, condensateFlow, finEfficiency, warned);
    thmath_(p, &hOut, wOut, TOut);
    double excess;
    int clip = 0;
    thmarhw2_(p, TOut, wOut, RHOut, &excess, &clip);
    return result;
}

int thmacoilpow_(double* TIn, double* p, double* wIn, double* m, double* TWall, double* A, double* D, double* aFlow,
                 double* Lf, double* finShare, double* cmnf, double* u, double* Re, double* Pr, double* hc, double* Q,
                 double* hOut, double* wOut, double* wsWall, double* condensate, double* condensateFlow,
                 double* finEfficiency)
{
    double zero = 0.0, one = 1.0, g[11] = {}, Nu, j;
    int selector = 0, kind[2] = {0, 0}, expressions[3] = {-1, -1, -1}, warned = 0;
    return thmacoil_(TIn, p, wIn, m, TWall, A, D, aFlow, Lf, finShare, &zero, &zero, &cmnf[3], cmnf, &selector, kind, g,
                     expressions, &zero, &zero, &one, u, Re, Pr, &Nu, &j, hc, Q, hOut, wOut, wsWall, condensate,
                     condensateFlow, finEfficiency, &warned);
}

int thmacoilpowg_(double* TIn, double* p, double* wIn, double* G, double* TWall, double* A, double* D, double* aFlow,
                  double* Lf, double* finShare, double* cmnf, double* m, double* u, double* Re, double* Pr, double* hc,
                  double* Q, double* TOut, double* wOut, double* RHOut, double* wsWall, double* condensate,
                  double* condensateFlow, double* finEfficiency, int* status)
{
    *m = *G * *aFlow;
    double hOut;
    thmacoilpow_(TIn, p, wIn, m, TWall, A, D, aFlow, Lf, finShare, cmnf, u, Re, Pr, hc, Q, &hOut, wOut, wsWall,
                 condensate, condensateFlow, finEfficiency);
    thmath_(p, &hOut, wOut, TOut);
    double excess;
    int clip = 0;
    thmarhw2_(p, TOut, wOut, RHOut, &excess, &clip);
    if (*status < 0) *status = 0;
    return *status;
}

}  // extern "C"
