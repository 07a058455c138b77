// Properties of type-5 gases: the two-phase fluid's specific volume at (p, T), without phase
// tracking, and the fluid's properties at that volume.
#include "properties/gases/gases_impl.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_solvers.h"

namespace zyr::properties::gases {

double TwoPhaseGasProperty(const pn_gas* gas, double* p, double* T, TpfQuantity quantity)
{
    int fluid = gas->tpf_fluid, phase = -1, crossed = 0;
    double v = tpf_v_pt_(p, T, &phase, &crossed, &fluid);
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
