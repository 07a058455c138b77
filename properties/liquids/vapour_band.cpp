// The entropy, enthalpy and specific-heat terms of the vapour band of cavitation models 1 to 3,
// and the vapour's laws that continue them below the band.
#include <cmath>

#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/diesel.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"

namespace zyr::properties::liquids {

namespace {

// W = v_lv - v_l and its first two temperature derivatives at fixed p.
struct Excess {
    double W, WT, WTT;
};

// Models 2 and 3 weigh the specific volumes by the vapour fraction y (a mass fraction):
// W = y (v_v - v_l). The vapour's volume is proportional to T_K at fixed p (v_v,TT = 0).
Excess MassWeighted(double y, double yT, double yTT, double vv, double vvT, double vl, double vlT, double vlTT)
{
    return {y * (vv - vl), yT * (vv - vl) + y * (vvT - vlT), yTT * (vv - vl) + 2.0 * yT * (vvT - vlT) - y * vlTT};
}

// Model 1 weighs the densities by the vapour volume fraction fv (of p alone):
// v_lv = 1 / R with R = (1 - fv) rho_l + fv rho_v.
Excess VolumeWeighted(double fv, double rv, double TK, double vl, double vlT, double vlTT)
{
    const double rl = 1.0 / vl, rlT = -vlT * rl * rl, rlTT = -vlTT * rl * rl + 2.0 * vlT * vlT * rl * rl * rl;
    const double R = (1.0 - fv) * rl + fv * rv;
    const double RT = (1.0 - fv) * rlT - fv * rv / TK, RTT = (1.0 - fv) * rlTT + 2.0 * fv * rv / (TK * TK);
    return {1.0 / R - vl, -RT / (R * R) - vlT, -RTT / (R * R) + 2.0 * RT * RT / (R * R * R) - vlTT};
}

}  // namespace

BandIntegrals VapourBandIntegrals(thh_node* node, double p)
{
    th_fluid* f = node->fluid;
    BandIntegrals r{0.0, 0.0, 0.0};
    const bool diesel = f->cav_model == 1;
    if (!diesel) UpdateVapourPressures(node);
    const double ph = diesel ? f->pvaph : Pvaph(f), pl = diesel ? f->pvapl : Pvapl(f);
    if (!InVapourBand(f, p, ph, pl)) return r;
    const double T = *node->T, TK = T + kT0, n1 = f->gas_n_inv;
    // The vapour density at p (> 0 in the band) gives it at every p' as (p' / p)^(1/n).
    const double rv0 = diesel ? thh_vapour_density_diesel(node) : thh_vapour_density(node);
    const VapourPressureSlopes d = diesel ? VapourPressureSlopes{0.0, 0.0, 0.0, 0.0} : VapourPressureSlopesAt(node);
    const double D = ph - pl, DT = d.h1 - d.l1;
    thh_node s = *node;
    double q = p, t = T;
    s.p = &q;
    s.T = &t;
    // The integration runs in sigma = ln y (p' = pvapl + D e^sigma, dp' = (p' - pvapl) dsigma) from
    // the band's top (sigma = 0) down to p: the diesel law's 1 / ((1 - fv) rho_l + fv rho_v) turns
    // from the liquid's to the vapour's where 1 - fv ~ 126 y^5 meets rho_v / rho_l, smooth in ln y.
    auto integrand = [&](double sigma, double v[3]) {
        const double y = std::exp(sigma);
        q = pl + D * y;
        for (int& valid : s.valid) valid = 0;
        double vl, vlT, vlTT;
        LiquidVolumeSlopes(&s, &vl, &vlT, &vlTT);
        const double rv = rv0 * std::pow(q / p, n1);
        const double fv = S9(y), s1 = S9d(y), w = y * (1.0 - y);
        Excess e;
        if (diesel) {
            e = VolumeWeighted(fv, rv, TK, vl, vlT, vlTT);
        } else {
            // y(p', T) = (p' - pvapl(T)) / (pvaph(T) - pvapl(T)) under model 3.
            const double N = -((ph - q) * d.l1 + (q - pl) * d.h1), NT = -((ph - q) * d.l2 + (q - pl) * d.h2);
            const double yT = N / (D * D), yTT = NT / (D * D) - 2.0 * N * DT / (D * D * D);
            const double s2 = -2520.0 * w * w * w * (1.0 - 2.0 * y);
            const double vv = 1.0 / rv;
            e = MassWeighted(fv, s1 * yT, s2 * yT * yT + s1 * yTT, vv, vv / TK, vl, vlT, vlTT);
        }
        const double dq = D * y;
        v[0] = e.WT * dq;
        v[1] = (e.W - TK * e.WT) * dq;
        v[2] = e.WTT * dq;
    };
    double out[3] = {0.0, 0.0, 0.0};
    Integrate<3>(integrand, std::log((p - pl) / D), 0.0, 0.0, 0.2, out);
    // from pvaph down to p
    r.S = -out[0];
    r.H = -out[1];
    r.C = -out[2];
    return r;
}

VapourAnchor VapourAnchorAt(thh_node* node)
{
    th_fluid* f = node->fluid;
    const bool diesel = f->cav_model == 1;
    if (!diesel) UpdateVapourPressures(node);
    const double ph = diesel ? f->pvaph : Pvaph(f), pl = diesel ? f->pvapl : Pvapl(f);
    VapourAnchor a;
    a.p = pl + 1e-7 * (ph - pl);
    double q = a.p, t = *node->T;
    thh_node s = *node;
    s.p = &q;
    s.T = &t;
    for (int& valid : s.valid) valid = 0;
    double h_l, s_l, cp_l;
    {
        ModelOverride liquid(f, 0);
        if (Quiet()) {
            const double rho = LiquidDensityLaw(&s);
            if (!(rho > 0.0 && rho < INFINITY)) return {a.p, NAN, NAN, NAN, NAN};
        }
        h_l = thh_enthalpy(&s);
        s_l = thh_entropy(&s);
        cp_l = LiquidCpLaw(&s);
    }
    const BandIntegrals I = VapourBandIntegrals(&s, a.p);
    const double TK = t + kT0;
    a.s = s_l - I.S;
    a.h = h_l + I.H;
    a.cp = cp_l - TK * I.C;
    const double rv = diesel ? thh_vapour_density_diesel(&s) : thh_vapour_density(&s);
    a.c = std::pow(a.p, f->gas_n_inv) / (rv * TK);
    return a;
}

double VapourEntropy(thh_node* node)
{
    const VapourAnchor a = VapourAnchorAt(node);
    const double p = *node->p;
    // (at p_a itself the term is 0, also for a fluid without vapour, whose p_a is 0)
    if (p == a.p) return a.s;
    return a.s - a.c * (GasPressureFunction(node->fluid, p) - GasPressureFunction(node->fluid, a.p));
}

}  // namespace zyr::properties::liquids
