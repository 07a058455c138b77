// Properties of type-5 gases: the two-phase fluid's specific volume at (p, T), without phase
// tracking, and the fluid's properties at that volume.
#include "properties/gases/gases_impl.h"

#include <limits>

#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"

namespace zyr::properties::gases {

namespace {

// The vapour mass fraction of the state of density rho at T where it lies between the saturated
// phases there (inside a blend's glide, where the volume at (p, T) is that of its two-phase line);
// -1 elsewhere, and for a fluid without constituents, whose volume at (p, T) is single-phase.
// rho_v and rho_l are the phases' densities.
double QualityInside(int fluid, double t, double rho, double* rho_v, double* rho_l)
{
    const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), fluid);
    if (!f || (f->n_comp < 2 && f->eos_kind != TPF_KIND_MIX)) return -1.0;
    double x_mid = 0.5, psat = 0.0;
    tpf_sat_tx_rho_(&t, &x_mid, rho_v, rho_l, &psat, &fluid);
    if (!(*rho_l > *rho_v && *rho_v > 0.0 && rho > *rho_v && rho < *rho_l)) return -1.0;
    return *rho_v * (*rho_l - rho) / ((*rho_l - *rho_v) * rho);
}

}  // namespace

double TwoPhaseGasProperty(const pn_gas* gas, double* p, double* T, TpfQuantity quantity)
{
    int fluid = gas->tpf_fluid, phase = -1, crossed = 0;
    double v = tpf_v_pt_(p, T, &phase, &crossed, &fluid);
    double rho = 1.0 / v, rho_v = 0.0, rho_l = 0.0;
    const double x = QualityInside(fluid, *T, rho, &rho_v, &rho_l);
    if (x >= 0.0) {
        // Inside a blend's glide the volume is the two-phase state's: its h and s follow from its
        // phases by the lever rule; the single-phase functions at that volume take the equation's
        // unstable region (R407C at 10 bar and 294.651 K: h -561883 J/kg where the equation's own
        // pressure is -4.3e7 Pa, for 1559438). Other quantities have no two-phase value here: NaN.
        switch (quantity) {
        case TpfQuantity::Density: return rho;
        case TpfQuantity::Enthalpy: {
            double pp = 0.0, h = 0.0;
            tpf_ph_trho_(T, &rho, &pp, &h, &fluid);
            return h;
        }
        case TpfQuantity::Entropy:
            return x * tpf_s_rt_(&rho_v, T, &fluid) + (1.0 - x) * tpf_s_rt_(&rho_l, T, &fluid);
        default: return std::numeric_limits<double>::quiet_NaN();
        }
    }
    switch (quantity) {
    case TpfQuantity::Density: return 1.0 / v;
    case TpfQuantity::Cp: return tpf_cp_vt_(&v, T, &fluid);
    case TpfQuantity::Cv: return tpf_cvcb_vt_(&v, T, &fluid);
    case TpfQuantity::Enthalpy: return tpf_h_vt_(&v, T, &fluid);
    case TpfQuantity::Entropy: return tpf_s_vt_(&v, T, &fluid);
    case TpfQuantity::Viscosity: {
        double factor = 1.0;
        return tpf_mu_vt_(p, &v, T, &factor, &fluid);
    }
    case TpfQuantity::Conductivity: {
        double factor = 1.0;
        return tpf_lambda_vt_(p, &v, T, &factor, &fluid);
    }
    case TpfQuantity::DpDT: return tpf_dpdt_vt_(&v, T, &fluid);
    case TpfQuantity::DvDp: return 1.0 / tpf_dpdv_vt_(&v, T, &fluid);
    case TpfQuantity::DvDT: return -tpf_dpdt_vt_(&v, T, &fluid) / tpf_dpdv_vt_(&v, T, &fluid);
    case TpfQuantity::DhDp: return v + *T * tpf_dpdt_vt_(&v, T, &fluid) / tpf_dpdv_vt_(&v, T, &fluid);
    }
    return 0.0;
}

}  // namespace zyr::properties::gases
