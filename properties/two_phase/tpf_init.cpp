#include "properties/two_phase/tpf_init.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_ecs_transport.h"
#include "properties/two_phase/tpf_fluid.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_system.h"
#include "core/messages.h"

namespace {

bool IsMark(double v) { return static_cast<int>(v) == TPF_DEFAULT_MARK; }

const tpf_satcurve* CurveOf(const tpf_fluid* f)
{
    if (f->eos_kind == TPF_KIND_PR && f->pr_model) return f->pr_model->sat;
    if (f->eos_kind == TPF_KIND_MBWR && f->mbwr_model) return static_cast<const tpf_mbwr_model*>(f->mbwr_model)->sat;
    return nullptr;
}

// The saturation temperature at p, the slope of the vapour pressure there and the top pressure
// of the fluid's saturation record; false for a fluid without one. The record of a Helmholtz
// fluid or a mixture answers on its dew line.
struct SatRecord {
    const tpf_satcurve* sc = nullptr;
    const tpf_satdata* sd = nullptr;

    explicit SatRecord(const tpf_fluid* f) : sc(CurveOf(f))
    {
        if (f->eos_kind == TPF_KIND_HELM && f->helm_model) sd = static_cast<const tpf_helm_fluid*>(f->helm_model)->sat;
        if (f->eos_kind == TPF_KIND_MIX && f->mix_model) sd = static_cast<const tpf_mix_model*>(f->mix_model)->satdata;
    }
    bool present() const { return sc || sd; }
    double tsat(double p) const { return sc ? tpf_sc_tsat(sc, p) : tpf_sd_tv_p(sd, p); }
    double dpsat_dt(double t) const { return sc ? tpf_sc_dpsat_dt(sc, t) : tpf_sd_dpv_dt(sd, t); }
    double p_top() const { return sc ? sc->p_crit : sd->p_top; }
    double t_top() const { return sc ? sc->t_crit : sd->t_top_p; }
};

}  // namespace

extern "C" {

int tpf_fluid_init(tpf_fluid* f, int a, int b, int n, const int* indices, const double* fractions)
{
    f->db_index = a;
    if (n < 1 || n > TPF_MAX_CONSTITUENTS) {
        FPrintMessage(stderr, "\nTwo-phase fluid %d: %d constituents (1 to %d allowed)", a, n, TPF_MAX_CONSTITUENTS);
        FPrintMessage(stderr, "\nTwo-phase fluid initialization failure");
        return 2;
    }
    int status = 0;
    if (n > 1) {
        f->x = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
        if (!f->x) FatalAllocError("tpf_fluid_init");
        f->n_comp = n;
        for (int i = 0; i < n; ++i) {
            f->comp[i] = tpf_fluid_new();
            f->comp[i]->db_index = indices[i];
        }
        for (int i = 0; i < n; ++i) {
            if (indices[i] < 0 || indices[i] >= TPF_FLUID_COUNT) {
                FPrintMessage(stderr, "\nfluid database index is not a valid two-phase fluid index");
                status = 2;
            } else {
                status = std::max(status, tpf_eos_setup(f->comp[i], indices[i], tpf_default_eos(indices[i])));
            }
            if (status == 2) {
                FPrintMessage(stderr, "\nTwo-phase fluid initialization failure");
                return 2;
            }
            tpf_fluid_name(indices[i], f->comp[i]->name);
        }
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += fractions[i] / f->comp[i]->molar_mass;
        for (int i = 0; i < n; ++i) f->x[i] = fractions[i] / f->comp[i]->molar_mass / sum;
        // Fractions that are negative or sum to 0 give NaN mole fractions (and NaN transport);
        // the mixture set-up refuses them with its own message.
        bool usable = true;
        for (int i = 0; i < n; ++i) usable = usable && f->x[i] >= 0.0 && f->x[i] <= 1.0;
        if (!usable && b != 6) {
            FPrintMessage(stderr, "\nTwo-phase fluid %d: mass fractions must be non-negative with a positive sum", a);
            FPrintMessage(stderr, "\nTwo-phase fluid initialization failure");
            return 2;
        }
    }
    if (a == TPF_USER_MIXTURE)
        tpf_mix_name(n, fractions, indices, f->name);
    else
        tpf_fluid_name(a, f->name);
    int own = 0;
    if (b == 6) {
        own = tpf_mix_setup(f);
    } else if (a >= 0 && a < TPF_FLUID_COUNT) {
        own = tpf_eos_setup(f, a, b);
        if (own == 0) own = tpf_refuse_incomplete(f, a, b);
    } else {
        FPrintMessage(stderr, "\nfluid database index is not a valid two-phase fluid index");
        own = 2;
    }
    return std::max(status, own);
}

void tpf_mix_limits(tpf_fluid* f)
{
    for (int i = 0; i < f->n_comp; ++i) {
        const tpf_fluid* c = f->comp[i];
        if (i == 0) {
            f->t_min = c->t_min;
            f->t_max = c->t_max;
            f->p_max = c->p_max;
            continue;
        }
        f->t_min = std::max(f->t_min, c->t_min);
        f->t_max = std::min(f->t_max, c->t_max);
        f->p_max = std::min(f->p_max, c->p_max);
    }
    // The density bound from the molar composition: each constituent's bound relative to its
    // reducing density, weighted by its mole fraction, at the mixture's reducing density (a pure
    // composition gives that constituent's own bound). The least of the constituents' mass
    // densities lay below the mixture's own saturated liquid inside its range (R455A: CO2's
    // 1237.4 kg/m3, its liquid 1258.3 at 230 K), whose liquid states every solver then refused.
    f->rho_max = tpf_mix_rho_max_estimate(f, f->x);
    // The mixture's own ECS transport record takes the limits as its validity range.
    if (auto* e = static_cast<tpf_ecs_transport*>(f->ecs_transport)) {
        e->p_max = f->p_max;
        e->t_min = f->t_min;
        e->t_max = f->t_max;
        e->rho_max = f->rho_max;
    }
}

void tpf_tp_defaults(tpf_fluid* f)
{
    const SatRecord sc(f);
    const bool mixture = f->eos_kind == TPF_KIND_MIX;
    if (sc.present()) {
        if (mixture || IsMark(f->tp_p2)) {
            const double ps = 100.0 * f->p_crit;
            const double ts = sc.tsat(ps);
            const double g = 0.001 * sc.dpsat_dt(ts);
            const double sigma = f->sigma || mixture ? tpf_sigma(f, ts) : 0.0;
            f->tp_p1 = 20000.0;
            // Without a surface tension at T_s the correlation has no value: the parameters
            // keep the values of the fluids that quote them.
            f->tp_p2 = sigma > 0.0 && g > 0.0 ? 3580.0 * std::pow(g / (1000.0 * sigma), 0.6) : 3500.0;
        }
        if (mixture || IsMark(f->tp_p3)) f->tp_p3 = 0.435 * std::pow(f->molar_mass / 2.01594, 0.27);
        if (mixture || IsMark(f->tp_p4)) f->tp_p4 = 0.789 * std::pow(f->molar_mass / 2.01594, 0.11);
    }
    double tb = 0.0;
    if (sc.present()) tb = sc.p_top() >= 101325.0 ? sc.tsat(101325.0) : sc.t_top();
    if (sc.present() && (tb > 180.0 || f->db_index == 28)) {
        f->tp_c1a = 0.8, f->tp_c1b = 0.1, f->tp_c1c = 0.76;
        f->tp_c2a = 0.8, f->tp_c2b = 0.13, f->tp_c2c = 0.66;
    } else {
        f->tp_c1a = 0.7, f->tp_c1b = 0.13, f->tp_c1c = 0.48;
        f->tp_c2a = 0.7, f->tp_c2b = 0.18, f->tp_c2c = 0.38;
    }
}

int setPropsTPF_(int* fluid, int* id, double* value)
{
    tpf_fluid* f = tpf_get_fluid_at(InitGlobalTPF_SYSTEM(), *fluid, "setPropsTPF_");
    if (*id == 27) {
        f->elem27 = *value;
        return 0;
    }
    if (*id == 45) {
        f->elem45 = *value;
        return 0;
    }
    FPrintMessage(stderr, "\nInvalid element id = %d when calling setPropsTPF_", *id);
    return 2;
}

}  // extern "C"
