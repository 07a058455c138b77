#include "properties/two_phase/tpf_saturation.h"

#include <cmath>
#include <limits>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_glide.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_pr.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "core/messages.h"

namespace {

tpf_fluid* Fluid(const int* n, const char* entry) { return tpf_get_fluid_at(InitGlobalTPF_SYSTEM(), *n, entry); }

bool IsPr(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_PR && f->pr_model; }
bool IsMbwr(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_MBWR && f->mbwr_model; }
bool IsHelm(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_HELM && f->helm_model; }
bool IsMix(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_MIX && f->mix_model; }
const tpf_mbwr_model* Mb(const tpf_fluid* f) { return static_cast<const tpf_mbwr_model*>(f->mbwr_model); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The lowest temperature and pressure of the fluid's saturation curves (a mixture's t_min and
// the pressure there; -1 where not known: fluids without a back-end).
void CurveBottom(const tpf_fluid* f, double* t_low, double* p_low)
{
    *t_low = *p_low = -1.0;
    const tpf_satcurve* sc = nullptr;
    if (const tpf_satdata* sd = (IsHelm(f) || IsMix(f)) ? tpf_back_satdata(f) : nullptr) {
        *t_low = sd->t_low;
        *p_low = sd->p_low;
        return;
    }
    if (IsPr(f)) sc = f->pr_model->sat;
    if (IsMbwr(f)) sc = Mb(f)->sat;
    if (sc && sc->t_low > 0.0) {
        *t_low = sc->t_low;
        *p_low = sc->p_low;
    }
}

// True when the saturation queries have no answer at T (or at p): below the lowest point of the
// curves, where they would only be extrapolated (water at 250 K: 10.6 MPa), or at a value that
// is not positive and finite. Above the curves the back-ends answer with their top values.
bool NoSaturationAtT(const tpf_fluid* f, double t)
{
    double t_low = 0.0, p_low = 0.0;
    CurveBottom(f, &t_low, &p_low);
    return !(t > 0.0 && t >= t_low * (1.0 - 1e-9)) || std::isinf(t);
}

bool NoSaturationAtP(const tpf_fluid* f, double p)
{
    double t_low = 0.0, p_low = 0.0;
    CurveBottom(f, &t_low, &p_low);
    return !(p > 0.0 && p >= p_low * (1.0 - 1e-9)) || std::isinf(p);
}

void SetNaN(double* a, double* b, double* c) { *a = *b = *c = kNaN; }

// Reciprocal of a phase value; the -1 of the supercritical liquid slot stays -1.
double Invert(double x) { return x < 0.0 ? -1.0 : 1.0 / x; }

// Above the top of the curves the liquid slot holds -1, no density: the energies at T are then
// those of the critical-end state in the vapour slot, as at (p, x) above the critical pressure
// (taking u_res at -1 gave enthalpies of -3.9e6 J/kg for R134A at 380 K).
void CriticalEnd(double rho_v, double* rho_l)
{
    if (*rho_l < 0.0) *rho_l = rho_v;
}

// Saturation at p as phase volumes and Tsat; false (outputs 0) for a kind without a back-end.
// x chooses between bubble and dew for Helmholtz fluids with constituents and mixtures (NaN: the
// plain saturation query at p).
bool SatP(tpf_fluid* f, double p, double* v_v, double* v_l, double* tsat, double x = std::nan(""))
{
    if (IsPr(f)) {
        pr_sat_p(f->pr_model, p, v_v, v_l, tsat);
    } else if (IsMbwr(f)) {
        mbwr_sat_p(Mb(f), p, v_v, v_l, tsat);
    } else if (IsHelm(f) || IsMix(f)) {
        const tpf_satdata* sd = tpf_back_satdata(f);
        double rv = 0.0, rl = 0.0;
        if (IsHelm(f) && std::isnan(x))
            tpf_helm_sat_p(f, p, &rv, &rl, tsat);
        else if (IsHelm(f))
            tpf_helm_sat_prho_b(f, p, x, &rv, &rl, tsat);
        else if (std::isnan(x))
            tpf_sd_sat_p(sd, p, &rv, &rl, tsat);
        else
            tpf_sd_state_px(sd, p, x, &rv, &rl, tsat);
        *v_v = Invert(rv);
        *v_l = Invert(rl);
    } else {
        *v_v = *v_l = *tsat = 0.0;
        return false;
    }
    return true;
}

double Ures(const tpf_fluid* f, double rho, double t) { return tpf_back_ures(f, rho, t); }

// The volume of (p, x) as tpf_h_px_ chooses it, and the temperature belonging to it.
double VolumePx(tpf_fluid* f, double p, double x, double* t, double* v_l, double* v_v)
{
    double vv = 0.0, vl = 0.0;
    SatP(f, p, &vv, &vl, t, x);
    *v_l = vl;
    *v_v = vv;
    if (vl <= 0.0) return vv;
    if (x < 0.0) return vl;
    if (x > 1.0) return vv;
    return vl + x * (vv - vl);
}

// The relative distance from the saturation pressure within which a reference (T, p) is the
// saturated liquid.
constexpr double kReferenceBand = 1e-3;

// True when the reference (T, p) lies within kReferenceBand of the saturation pressure at T
// (the bubble pressure of a fluid with constituents), with the saturated liquid's density and
// that pressure.
bool ReferenceOnCurve(tpf_fluid* f, double* t, double* p, int* n, double* rho_l, double* psat)
{
    double rho_v = 0.0, x = 0.0;
    if (f->n_comp > 1 || IsMix(f))
        tpf_sat_tx_rho_(t, &x, &rho_v, rho_l, psat, n);
    else
        tpf_sat_t_rho_(t, &rho_v, rho_l, psat, n);
    return *rho_l > 0.0 && *psat > 0.0 && std::isfinite(*psat) && std::fabs(*p - *psat) <= kReferenceBand * *psat;
}

void SetOffsets(double* t, double* p, double* h, double* s, double h0, double s0, int mode, int* n, bool set_s)
{
    tpf_fluid* f = Fluid(n, "tpf_set_refstate_");
    f->u_offset = 0.0;
    if (set_s) f->s_offset = 0.0;
    if (!f->slot_p) {
        // Without an equation every state has v = 0 and NaN enthalpy: the offsets stay 0.
        FPrintMessage(stderr, "\nTwo-phase fluid %s has no equation of state: no reference state is set\n", f->name);
        return;
    }
    double u_off = 0.0, s_off = f->s_offset;
    if (mode == 2) {
        double rho_v = 0.0, rho_l = 0.0, psat = 0.0, x = 0.0;
        tpf_sat_tx_rho_(t, &x, &rho_v, &rho_l, &psat, n);
        if (std::isnan(rho_l)) {
            // Below the curves (or at no temperature at all) there is no saturated liquid.
            FPrintMessage(stderr,
                          "\nTwo-phase fluid %s: reference temperature %.2f K lies below the saturation curves;"
                          " the reference state is taken at (T, p) instead of the saturated liquid\n",
                          f->name, *t);
            mode = 1;
        } else if (rho_l > 0.0) {
            u_off = *h - tpf_h_rt_(&rho_l, t, n);
            if (set_s) s_off = *s - tpf_s_rt_(&rho_l, t, n);
        } else {
            // Above the top of the saturation curves there is no saturated liquid: the state at
            // (T, p) takes the given values instead.
            FPrintMessage(stderr,
                          "\nTwo-phase fluid %s: reference temperature %.2f K lies above the saturation curves;"
                          " the reference state is taken at (T, p) instead of the saturated liquid\n",
                          f->name, *t);
            mode = 1;
        }
    }
    if (mode == 1) {
        double rho_l = 0.0, psat = 0.0;
        if (ReferenceOnCurve(f, t, p, n, &rho_l, &psat)) {
            // A listed (T, p) that rounds the saturation pressure (cyclopentane at 20 degC:
            // 34640 Pa, 0.28 Pa below it) is meant as the liquid: read as the vapour beside
            // it, every absolute h and s of the fluid moved by the latent heat.
            FPrintMessage(stderr,
                          "\nTwo-phase fluid %s: reference pressure %.6g Pa lies within %g of the saturation pressure"
                          " %.6g Pa at %.2f K; the reference state is taken as the saturated liquid\n",
                          f->name, *p, kReferenceBand, psat, *t);
            u_off = *h - tpf_h_rt_(&rho_l, t, n);
            if (set_s) s_off = *s - tpf_s_rt_(&rho_l, t, n);
            mode = 0;
        }
    }
    if (mode == 1) {
        int phase = -1, crossed = 0;
        double v = tpf_v_pt_(p, t, &phase, &crossed, n);
        u_off = *h - tpf_h_vt_(&v, t, n);
        if (set_s) s_off = *s - tpf_s_vt_(&v, t, n);
    } else if (mode == 3) {
        double v = 1e20, t0 = 298.0;
        u_off = h0 - tpf_h_vt_(&v, &t0, n);
        if (set_s) s_off = s0 - tpf_s_vt_(&v, &t0, n);
    }
    f->u_offset = u_off;
    f->s_offset = s_off;
}

}  // namespace

extern "C" {

double tpf_sat_p_v_(double* p, double* v_v, double* v_l, double* tsat, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_sat_p_v_");
    if (NoSaturationAtP(f, *p)) {
        SetNaN(v_v, v_l, tsat);
        return kNaN;
    }
    return tpf_back_sat_p_v(f, *p, v_v, v_l, tsat);
}

double tpf_sat_p_rho_(double* p, double* rho_v, double* rho_l, double* tsat, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_sat_p_rho_");
    if (NoSaturationAtP(f, *p)) {
        SetNaN(rho_v, rho_l, tsat);
        return kNaN;
    }
    return tpf_back_sat_p_rho(f, *p, rho_v, rho_l, tsat);
}

void tpf_sat_tx_rho_(double* t, double* x, double* rho_v, double* rho_l, double* psat, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_sat_tx_rho_");
    // x only selects between bubble and dew: a single-constituent fluid ignores it, so a NaN x no
    // longer turns its answers into NaN.
    if (NoSaturationAtT(f, *t) || (f->n_comp > 1 && std::isnan(*x))) return SetNaN(rho_v, rho_l, psat);
    tpf_back_sat_tx_rho(f, *t, *x, rho_v, rho_l, psat);
}

void tpf_sat_t_rho_(double* t, double* rho_v, double* rho_l, double* psat, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_sat_t_rho_");
    if (NoSaturationAtT(f, *t)) return SetNaN(rho_v, rho_l, psat);
    tpf_back_sat_t_rho(f, *t, rho_v, rho_l, psat);
}

void tpf_sat_t_v_(double* t, double* v_v, double* v_l, double* psat, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_sat_t_v_");
    if (NoSaturationAtT(f, *t)) return SetNaN(v_v, v_l, psat);
    tpf_back_sat_t_v(f, *t, v_v, v_l, psat);
}

void tpf_x_prho(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* tsat, double* x)
{
    tpf_back_x_prho(f, p, rho, rho_v, rho_l, tsat, x);
}

void tpf_sat_ph(tpf_fluid* f, double p, double h, double* rho_v, double* rho_l, double* tsat)
{
    tpf_back_sat_ph(f, p, h, rho_v, rho_l, tsat);
}

int tpf_sat_vapour_floor(tpf_fluid* f, double p, double* v, double* t)
{
    if (!IsMix(f) || !NoSaturationAtP(f, p)) return 0;
    *v = *t = kNaN;
    if (!(p > 0.0) || std::isinf(p)) return 1;
    const tpf_satdata* sd = tpf_back_satdata(f);
    if (p >= tpf_sd_pv_t(sd, sd->t_low)) return 0;  // the dew point at p lies on the curves
    bool settled = false;
    double dpdv = 0.0;
    const double rho = tpf_back_density_at(f, p, sd->t_low, p / (f->r_specific * sd->t_low), &settled, nullptr, &dpdv);
    if (settled && dpdv < 0.0 && rho > 0.0 && std::isfinite(rho)) {
        *v = 1.0 / rho;
        *t = sd->t_low;
    }
    return 1;
}

int tpf_sat_none_at_t(const tpf_fluid* f, double t) { return NoSaturationAtT(f, t) ? 1 : 0; }

int tpf_sat_below_bottom(tpf_fluid* f, double p, double tsat)
{
    return IsMix(f) && NoSaturationAtP(f, p) && NoSaturationAtT(f, tsat);
}

int tpf_sat_ps(tpf_fluid* f, int* n, double p, double s, double* rho_v, double* rho_l, double* tsat)
{
    const tpf_satdata* sd = tpf_back_satdata(f);
    if (!sd || (f->n_comp <= 1 && !IsMix(f))) return 0;
    if (p >= sd->p_top) {
        *tsat = sd->t_top_p;
        *rho_v = sd->rho_top_p;
        *rho_l = -1.0;
        return 1;
    }
    auto entropy = [n](double rho, double t) { return tpf_s_rt_(&rho, &t, n); };
    // The phases of a blend have one saturation temperature only at its azeotrope: the state
    // just above the dew point, taken at one Tsat between bubble and dew, was read as two-phase.
    const double td = tpf_sd_tv_p(sd, p), rd = tpf_sd_rhov_p(sd, p);
    const double tb = tpf_sd_tl_p(sd, p), rb = tpf_sd_rhol_p(sd, p);
    if (s >= entropy(rd, td)) {
        *tsat = td;
        *rho_v = rd;
        *rho_l = tpf_sd_rhol_t(sd, td);
        return 1;
    }
    if (s <= entropy(rb, tb)) {
        *tsat = tb;
        *rho_v = tpf_sd_rhov_t(sd, tb);
        *rho_l = rb;
        return 1;
    }
    // Between them: the lever-rule entropy at the density of the two-phase line at (p, T) rises
    // from the bubble to the dew point.
    const double t = zyr::properties::two_phase::GlideTemperature(sd, p, s, tb, td, entropy);
    *tsat = t;
    *rho_v = tpf_sd_rhov_t(sd, t);
    *rho_l = tpf_sd_rhol_t(sd, t);
    return 1;
}

double tpf_v_px_(double* p, double* x, double* rho, double* tsat, int* flag, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_v_px_");
    *flag = 0;
    if (NoSaturationAtP(f, *p)) {
        *rho = *tsat = kNaN;
        return kNaN;
    }
    double vv = 0.0, vl = 0.0;
    // x chooses the state on a blend's glide, as at (p, x) for h: the plain saturation at p, at the
    // mean of bubble and dew temperature, gave R455A at 15 bar and x 0.05 a density 10 % off.
    if (!SatP(f, *p, &vv, &vl, tsat, *x)) {
        *rho = 0.0;
        return 0.0;
    }
    // Above the critical pressure there is no liquid volume to interpolate from: the state is
    // the back-end's critical-end volume at its temperature, as for the enthalpy at (p, x).
    const double v = vl > 0.0 ? vl + *x * (vv - vl) : vv;
    *rho = 1.0 / v;
    return v;
}

double tpf_h_tx_(double* t, double* x, double*, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_h_tx_");
    if (!tpf_back_has(f)) return 0.0;
    double rho_v = 0.0, rho_l = 0.0, psat = 0.0;
    tpf_sat_tx_rho_(t, x, &rho_v, &rho_l, &psat, n);
    CriticalEnd(rho_v, &rho_l);
    const double v_v = 1.0 / rho_v, v_l = Invert(rho_l);
    const double ul = Ures(f, rho_l, *t), uv = Ures(f, rho_v, *t);
    return psat * (v_l + *x * (v_v - v_l)) + ul + *x * (uv - ul) + tpf_back_u0(f, *t) + f->u_offset;
}

double tpf_u_pair_(double* t, double* rho1, double* rho2, double* u1, double* u2, int* n)
{
    const tpf_fluid* f = Fluid(n, "tpf_u_pair_");
    if (!tpf_back_has(f)) {
        *u1 = *u2 = 0.0;
        return 0.0;
    }
    const double u0 = tpf_back_u0(f, *t) + f->u_offset;
    *u1 = u0 + Ures(f, *rho1, *t);
    *u2 = u0 + Ures(f, *rho2, *t);
    return *u2;
}

double tpf_hsat_t_(double* t, double* x, double* h_v, double* h_l, int* n)
{
    double rho_v = 0.0, rho_l = 0.0, psat = 0.0, u_v = 0.0, u_l = 0.0;
    tpf_sat_tx_rho_(t, x, &rho_v, &rho_l, &psat, n);
    CriticalEnd(rho_v, &rho_l);
    if (rho_v == 0.0) {
        *h_v = *h_l = 0.0;
        return 0.0;
    }
    tpf_u_pair_(t, &rho_v, &rho_l, &u_v, &u_l, n);
    *h_v = psat / rho_v + u_v;
    *h_l = psat / rho_l + u_l;
    return *h_l;
}

double tpf_cp_pair_(double*, double* t, double* v1, double* v2, double* cp1, double* cp2, int* n)
{
    auto cp = [t, n](double* v) {
        const double dpdt = tpf_dpdt_vt_(v, t, n), dpdv = tpf_dpdv_vt_(v, t, n);
        const double cv = tpf_cv_vt_(v, t, n);
        // At dp/dv = 0 (the critical point, a spinodal) cp would be infinite or NaN: cv instead.
        return dpdv == 0.0 ? cv : cv - *t * dpdt * dpdt / dpdv;
    };
    *cp2 = cp(v2);
    *cp1 = cp(v1);
    return *cp1;
}

double tpf_h_px_(double* p, double* x, double* rho, double* tsat, double*, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_h_px_");
    if (!tpf_back_has(f)) {
        *rho = *tsat = 0.0;
        return 0.0;
    }
    if (NoSaturationAtP(f, *p)) {
        *rho = *tsat = kNaN;
        return kNaN;
    }
    double t = 0.0, vl = 0.0, vv = 0.0;
    double v = VolumePx(f, *p, *x, &t, &vl, &vv);
    *tsat = t;
    *rho = 1.0 / v;
    if (vl > 0.0 && *x >= 0.0 && *x <= 1.0) {
        const double ul = tpf_u_vt_(&vl, &t, n), uv = tpf_u_vt_(&vv, &t, n);
        return *p * v + ul + *x * (uv - ul);
    }
    return *p * v + tpf_u_vt_(&v, &t, n);
}

void tpf_vt_px_(double* p, double* x, double* v, double* tsat, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_vt_px_");
    if (!tpf_back_has(f)) {
        *v = *tsat = 0.0;
        return;
    }
    if (NoSaturationAtP(f, *p)) {
        *v = *tsat = kNaN;
        return;
    }
    double vl = 0.0, vv = 0.0;
    *v = VolumePx(f, *p, *x, tsat, &vl, &vv);
}

double tpf_ph_trho_(double* t, double* rho, double* p, double* h, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_ph_trho_");
    // A temperature or density that is no state (NaN, infinite, not positive) has no pressure: a NaN
    // density gave the saturation pressure beside a NaN h.
    if (!(*t > 0.0 && *rho > 0.0 && std::isfinite(*t) && std::isfinite(*rho))) {
        *p = *h = kNaN;
        return kNaN;
    }
    // Below a mixture's lowest temperature neither its curves nor its equation of state (whose own
    // pressure there lies in its unstable region) give a state: refused, as by the saturation
    // queries.
    if ((f->n_comp >= 2 || IsMix(f)) && tpf_back_has(f) && NoSaturationAtT(f, *t)) {
        *p = *h = kNaN;
        return kNaN;
    }
    double v = 1.0 / *rho, vv = 0.0, vl = 0.0, psat = 0.0, x = 0.0;
    if (IsPr(f)) {
        pr_sat_t_x(f->pr_model, *t, v, &vv, &vl, &psat, &x);
    } else if (IsMbwr(f)) {
        mbwr_sat_t_x(Mb(f), *t, v, &vv, &vl, &psat, &x);
    } else if (IsHelm(f) || IsMix(f)) {
        double rv = 0.0, rl = 0.0;
        if (IsHelm(f))
            tpf_helm_sat_t(f, *t, *rho, &rv, &rl, &psat);
        else
            tpf_sd_state_trho(tpf_back_satdata(f), *t, *rho, &rv, &rl, &psat);
        vv = Invert(rv);
        vl = Invert(rl);
        x = rv * (rl - *rho) / ((rl - rv) * *rho);
    } else {
        *p = *h = 0.0;
        return 0.0;
    }
    bool two_phase = false;
    // Deliberately the saturation pressure for every density inside the dome rather than the
    // equation's pressure within 0.01 of either end: there the equation's own pressure lies on its
    // unstable loop (water at 373.15 K, x 0.001: 9.2e18 Pa for 101418; a blend's near the ends of
    // its line, R407C at 200 K, x 0.001: 2.4e7 Pa for 17.6 kPa), so the state keeps the curves'
    // pressure and the lever rule's h, as the component does.
    const bool inside = x > 0.0 && x < 1.0;
    if (vl > 0.0) {
        if (inside) {
            *p = psat;
            two_phase = true;
        } else if (x <= 0.0) {
            const double pe = tpf_p_vt_(&v, t, n);
            *p = psat > pe ? psat : pe;
        } else if (x >= 1.0) {
            const double pe = tpf_p_vt_(&v, t, n);
            *p = psat < pe ? psat : pe;
        } else {
            *p = psat;
            two_phase = true;
        }
    } else {
        *p = tpf_p_vt_(&v, t, n);
    }
    if (two_phase) {
        const double ul = tpf_u_vt_(&vl, t, n), uv = tpf_u_vt_(&vv, t, n);
        *h = *p * v + ul + x * (uv - ul);
    } else {
        *h = tpf_u_vt_(&v, t, n) + *p * v;
    }
    return *h;
}

void tpf_set_refstate_(double* t, double* p, double* h, double* s, double* h0, double* s0, int* mode, int* n)
{
    SetOffsets(t, p, h, s, *h0, *s0, *mode, n, true);
}

void tpf_set_hsref_(double* t, double* p, double* h, double* s, int* mode, int* n)
{
    SetOffsets(t, p, h, s, 0.0, 0.0, *mode, n, true);
}

void tpf_set_href_(double* t, double* p, double* h, int* mode, int* n)
{
    double s = 0.0;
    SetOffsets(t, p, h, &s, 0.0, 0.0, *mode, n, false);
}

}  // extern "C"
