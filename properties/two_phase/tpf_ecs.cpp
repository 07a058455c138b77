/*
 * Holds a one-row table of extended-corresponding-states coefficients and builds from a row a
 * coefficient object cached in the global system. From that object it evaluates the map from (rho,
 * T) to the reference fluid's reduced temperature and density, with first and second derivatives.
 * tpf_ecs_coef_get must run for a row before ecs_map_at or ecs_map can use its object, and ecs_map
 * only copies the struct result out through pointers.
 */
#include "properties/two_phase/tpf_ecs.h"

#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tpf_system.h"
#include "core/messages.h"

namespace {

// Columns 0-11 hold scalar fields, 12-20 the shape factors c0 .. c8, and 21-30 the further
// coefficients. Columns 31 and 32 are not read.
constexpr int kEcsWidth = 33;

// The ECS table: R236ea on the R134a reference equation. Limits, the three integers, the
// critical point, the molar mass, the position k of the density shape factor and the shape
// factors c0 .. c8; the ten further coefficients are not read by any operation and are kept 0.
const double kEcsTable[TPF_ECS_ROWS][kEcsWidth] = {
    {242.0,     500.0,    60000.0,
     10.465,    4.0,      12.0,
     3.0,       412.44,   3501.98,
     3.70302,   152.0384, 9.0,
     0.0,       0.907308, 1.129935,
     -0.027511, 0.0,      2.021890554811638e-05,
     1.333525,  0.005841, 6.415508345992224e-05,
     0.0,       0.0,      0.0,
     0.0,       0.0,      0.0,
     0.0,       0.0,      0.0,
     0.0,       0.0,      0.0},
};

}  // namespace

extern "C" {

tpf_ecs_coef* tpf_ecs_coef_get(int row, double rhored_ref, double tred_ref, double* M, double* tc, double* pc,
                               double* rhoc, double* t_min, double* t_max, double* p_max, double* rho_max)
{
    // A bad row is reported and null is returned before any output is written.
    if (row < 0 || row >= TPF_ECS_ROWS) {
        FPrintMessage(stderr, "\nECS table row %d is outside the table", row);
        return nullptr;
    }
    // Outputs are written on every call, cached or not, and p_max is scaled by 1000 from the table
    // value.
    const double* r = kEcsTable[row];
    *M = r[10];
    *tc = r[7];
    *pc = r[8];
    *rhoc = r[9];
    *t_min = r[0];
    *t_max = r[1];
    *p_max = r[2] * 1000.0;
    *rho_max = r[3];
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    // The cached object keeps the reducing values given when it was built. Later calls with a
    // different rhored_ref or tred_ref still get it.
    if (sys->ecs_cache[row]) return static_cast<tpf_ecs_coef*>(sys->ecs_cache[row]);
    auto* e = static_cast<tpf_ecs_coef*>(std::malloc(sizeof(tpf_ecs_coef)));
    // A failed allocation stops the run here, where it would otherwise crash writing through null.
    if (!e) FatalAllocError("tpf_ecs_coef_get");
    // Both arrays start at -1, so c[9] .. c[19] stay -1 after the nine shape factors are copied.
    for (double& v : e->c) v = -1.0;
    for (double& v : e->further) v = -1.0;
    sys->ecs_cache[row] = e;
    e->ival1 = static_cast<int>(r[4]);
    e->ival2 = static_cast<int>(r[5]);
    e->ival3 = static_cast<int>(r[6]);
    // ecs_map_at reads c[k-3] .. c[k-1], so k must lie in 3..20. The table row gives 9, which
    // selects c6, c7 and c8.
    e->k = static_cast<int>(r[11]);
    for (int i = 0; i < 9; ++i) e->c[i] = r[12 + i];
    for (int i = 0; i < 10; ++i) e->further[i] = r[21 + i];
    // Multiplying rho by q = 1/(rhored_ref M) turns a mass density into the reference's reduced
    // density.
    e->inv_rhored_mass = 1.0 / (rhored_ref * r[10]);
    e->tred_ref = tred_ref;
    return e;
}

double* InitGlobalTPFECS(void)
{
    auto* w = static_cast<double*>(std::malloc(10 * sizeof(double)));
    if (!w) FatalAllocError("InitGlobalTPFECS");
    for (int i = 0; i < 8; ++i) w[i] = 0.0;
    w[8] = w[9] = -1.0;
    return w;
}

tpf_ecs_map ecs_map_at(const tpf_ecs_coef* e, double rho, double t)
{
    const double* c = e->c;
    const int k = e->k;
    const double lnt = std::log(t);
    // tau0/tred_ref = g w, with w = 1/(c0 + c1 T) and g = c2 + c3 ln T + c4 T + c5 rho. delta0 = q
    // rho hk, with hk = c[k-3] + c[k-2] ln T + c[k-1] T. T must be positive for the logarithm.
    const double w = 1.0 / (c[0] + c[1] * t);
    const double g = c[2] + c[3] * lnt + c[4] * t + c[5] * rho;
    const double hk = c[k - 3] + c[k - 2] * lnt + c[k - 1] * t;
    // s is d(g w)/dT = w g' + g w', with g' = c3/T + c4 and w' = -c1 w^2. The second derivatives
    // differentiate s and hk again; for example, d2tau0/dTdrho = -tred_ref c1 c5 w^2.
    const double s = w * (c[4] + c[3] / t - c[1] * g * w);
    const double q = e->inv_rhored_mass;
    tpf_ecs_map m;
    m.tau0 = e->tred_ref * g * w;
    m.delta0 = q * rho * hk;
    m.dtau0_dT = e->tred_ref * s;
    m.ddelta0_dT = q * rho * (c[k - 2] / t + c[k - 1]);
    m.dtau0_drho = e->tred_ref * c[5] * w;
    m.ddelta0_drho = q * hk;
    m.d2tau0_dT2 = e->tred_ref * (-c[3] * w / (t * t) - 2.0 * c[1] * w * s);
    m.d2delta0_dT2 = -q * rho * c[k - 2] / (t * t);
    m.d2tau0_dTdrho = -e->tred_ref * c[1] * c[5] * w * w;
    m.d2delta0_dTdrho = q * (c[k - 2] / t + c[k - 1]);
    return m;
}

void ecs_map(const tpf_ecs_coef* e, double rho, double t, double* delta0, double* tau0, double* dtau0_dT,
             double* ddelta0_dT, double* dtau0_drho, double* ddelta0_drho, double* d2tau0_dT2, double* d2delta0_dT2,
             double* d2tau0_dTdrho, double* d2delta0_dTdrho)
{
    const tpf_ecs_map m = ecs_map_at(e, rho, t);
    *delta0 = m.delta0;
    *tau0 = m.tau0;
    *dtau0_dT = m.dtau0_dT;
    *ddelta0_dT = m.ddelta0_dT;
    *dtau0_drho = m.dtau0_drho;
    *ddelta0_drho = m.ddelta0_drho;
    *d2tau0_dT2 = m.d2tau0_dT2;
    *d2delta0_dT2 = m.d2delta0_dT2;
    *d2tau0_dTdrho = m.d2tau0_dTdrho;
    *d2delta0_dTdrho = m.d2delta0_dTdrho;
}

}  // extern "C"
