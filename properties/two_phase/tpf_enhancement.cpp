/*
 * Computes the critical enhancement of the thermal conductivity. Enhancement rows of a static
 * table become parameter records that are cached in the global system. Mixtures get a freshly
 * allocated record, weighted by mole fraction from their constituents' records. The crossover form
 * and several fixed fluid forms then evaluate the enhancement from the fluid's property slots. The
 * crossover form reads dp/dv, cv and cp at the state, then dp/dv again at the record's reference
 * temperature; the state's terms come first so they can be reused from the equation's caches.
 */
#include "properties/two_phase/tpf_enhancement.h"

#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_system.h"
#include "core/messages.h"

namespace {

constexpr double kInvPi = 0.3183098861837907;
constexpr double kTwoOverPi = 0.6366197723675814;

// Turns dp/dv into dp/drho using v = 1/rho: dp/drho = -(dp/dv)/rho^2. Callers must keep rho > 0.
double DpDrho(tpf_fluid* f, double rho, double t) { return -f->slot_dpdv(f, rho, t) / (rho * rho); }

}  // namespace

extern "C" {

// A row that passes the zero checks is allocated once and kept in the system cache, so later calls
// return the same pointer. A rejected row is not cached, so it is checked again on every call.
tpf_enh_params* tpf_enh_params_get(int row)
{
    using zyr::properties::tables::kEnhancementTable;
    if (row < 0 || row >= TPF_ENHANCEMENT_ROWS) return nullptr;
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->enhancement_cache[row]) return static_cast<tpf_enh_params*>(sys->enhancement_cache[row]);
    const double* v = kEnhancementTable[row];
    // These three positions are divisors: v[1] of nu/gamma and v[4] of 1/Gamma.
    if (v[0] == 0.0 || v[1] == 0.0 || v[4] == 0.0) return nullptr;
    auto* p = static_cast<tpf_enh_params*>(std::malloc(sizeof(tpf_enh_params)));
    if (!p) FatalAllocError("tpf_enh_params_get");
    *p = {v[0], v[1], v[2], v[3], 1.0 / v[4], v[5], v[6], v[0] / v[1]};
    sys->enhancement_cache[row] = p;
    return p;
}

void tpf_enh_params_release(tpf_enh_params*) {}

tpf_enh_params* tpf_enh_params_mix(const tpf_fluid* f)
{
    // Null without constituents or without a mole-fraction array.
    if (f->n_comp < 1 || !f->x) return nullptr;
    double nu = 0.0, gamma = 0.0, r0 = 0.0, xi0 = 0.0, big_gamma = 0.0, qd = 0.0, t_ref = 0.0;
    for (int i = 0; i < f->n_comp; ++i) {
        const tpf_fluid* c = f->comp[i];
        const double x = f->x[i];
        // Only a constituent whose enhancement slot is the crossover form is read as holding a
        // tpf_enh_params record. Any other constituent falls back to the generic values.
        const auto* own = c->slot_enh == tpf_lambda_crit_os ? static_cast<const tpf_enh_params*>(c->enhancement) : nullptr;
        // Generic crossover values (Huber et al. 2003) for a constituent without a record.
        const tpf_enh_params p = own ? *own : tpf_enh_params{0.63, 1.239, 1.03, 1.94e-10, 1.0 / 0.0496,
                                                               2e9,  1.5 * c->t_crit, 0.63 / 1.239};
        nu += x * p.nu;
        gamma += x * p.gamma;
        r0 += x * p.r0;
        xi0 += x * p.xi0;
        // Gamma itself is weighted, then inverted. For example, two constituents at x = 0.5 with
        // Gamma 0.05 and 0.04 give Gamma 0.045 and inv_gamma about 22.2.
        big_gamma += x / p.inv_gamma;
        qd += x * p.qd;
        t_ref += x * p.t_ref;
    }
    auto* p = static_cast<tpf_enh_params*>(std::malloc(sizeof(tpf_enh_params)));
    if (!p) FatalAllocError("tpf_enh_params_mix");
    *p = {nu, gamma, r0, xi0, 1.0 / big_gamma, qd, t_ref, nu / gamma};
    return p;
}

double tpf_lambda_crit_os_with(tpf_fluid* f, const tpf_enh_params* p, double rho, double t, double mu)
{
    // No enhancement at rho <= 0 or mu <= 0, where the crossover form divides by them (inf, NaN).
    if (!p || !(rho > 0.0) || !(mu > 0.0) || !f->slot_dpdv || !f->slot_cv || !f->slot_cp) return 0.0;
    // The state (rho, T) first, whose terms the equation's caches usually hold from the
    // property calls that came before (the viscosity passed in evaluated it), then the
    // reference temperature.
    const double chi_t = -rho * rho / f->slot_dpdv(f, rho, t);
    const double cv_mass = f->slot_cv(f, rho, t);
    const double cp_mass = f->slot_cp(f, rho, t);
    const double chi_r = -rho * rho / f->slot_dpdv(f, rho, p->t_ref);
    // Susceptibility at T minus the susceptibility at T_ref scaled by T_ref/T.
    const double d_chi = chi_t - (p->t_ref / t) * chi_r;
    if (!(d_chi > 0.0)) return 0.0;  // also a failed evaluation (NaN)
    const double mkg = f->molar_mass_kg, rho_c = f->rho_crit;
    // kg/m3 divided by kg/mol gives mol/m3, and the 1000 turns that into mol/L. For example, 1000
    // kg/m3 at 0.018 kg/mol gives 55.6 mol/L.
    const double rho_m = rho / (1000.0 * mkg);
    // The heat capacities from the slots are multiplied by the molar mass in kg/mol to make them
    // molar.
    const double cv = cv_mass * mkg;
    const double cp = cp_mass * mkg;
    // Correlation length: xi0 times the reduced susceptibility difference over Gamma, raised to
    // nu/gamma.
    const double xi =
        p->xi0 * std::pow(f->p_crit * rho_m / (mkg * rho_c * rho_c) * d_chi * p->inv_gamma, p->nu_over_gamma);
    const double y = p->qd * xi;
    const double omega = kTwoOverPi * (((cp - cv) / cp) * std::atan(y) + (cv / cp) * y);
    const double ry = y * rho_c / rho_m;
    // The ratio ry uses the critical molar density over the state's molar density, so omega0 grows
    // as the state thins.
    const double omega0 = kTwoOverPi * (1.0 - std::exp(-1.0 / (1.0 / y + ry * ry / 3.0)));
    const double kb = 1.6605401866749387e-24 * f->r_molar;
    return 1000.0 * rho_m * cp * p->r0 * kb * t / (6.0 * mu * xi) * kInvPi * (omega - omega0);
}

double tpf_lambda_crit_os(tpf_fluid* f, double rho, double t, double mu)
{
    return tpf_lambda_crit_os_with(f, static_cast<const tpf_enh_params*>(f->enhancement), rho, t, mu);
}

double tpf_lambda_crit_ch4(tpf_fluid* f, double rho, double t, double mu)
{
    // No enhancement at rho <= 0 or mu <= 0, where the form divides by them (inf, NaN).
    if (!(rho > 0.0) || !(mu > 0.0) || !f->slot_dpdt || !f->slot_dpdv) return 0.0;
    constexpr double r = 8.31451;
    const double m = f->molar_mass, rho_m = rho / m;
    // Near zero molar density the reduced dp/dT factor is set to 1 instead of dividing by rho_m.
    const double x = std::fabs(rho_m) <= 1e-12 ? 1.0 : f->slot_dpdt(f, rho, t) * 0.001 / (r * rho_m);
    double kappa = 0.28631 * (rho_m / f->rho_crit) * (f->t_crit / t) / (DpDrho(f, rho, t) * m * 0.001 / (r * t));
    // A negative reduced compressibility (dp/drho < 0) is replaced by the fixed value 1e5.
    if (kappa < 0.0) kappa = 1e5;
    const double d_rho = (f->rho_crit - rho_m) / f->rho_crit;
    const double d_t = std::fabs(f->t_crit - t) / f->t_crit;
    const double tr = f->t_crit / t;
    return 0.001 * (91.855 / (1e6 * mu * tr * tr)) * x * x * std::pow(kappa, 0.4681) *
           std::exp(-(2.646 * std::sqrt(d_t) + 2.678 * d_rho * d_rho));
}

// The viscosity argument is unused; the form depends only on T and rho.
double tpf_lambda_crit_nh3(tpf_fluid* f, double rho, double t, double)
{
    const double v = std::fabs(t - 405.4) / 405.4;
    const double rho_m = rho / f->molar_mass;
    double g, c;
    double d = -1.0;
    // Inside the temperature band 404.4 to 406.5 K with rho_m outside [9.6, 18], d is fixed at
    // 0.002. Otherwise d = v. The negative sentinel survives only at t = 405.4 exactly with 9.6 <=
    // rho_m <= 18, and it selects g = 1e6, c = 1e4.
    if (t > 404.4 && t < 406.5 && (rho_m < 9.6 || rho_m > 18.0))
        d = 0.002;
    else if (v != 0.0)
        d = v;
    if (d < 0.0) {
        g = 1e6;
        c = 1e4;
    } else {
        const double e = 1e5 * (2.18 - 0.12 / std::exp(17.8 * v));
        const double r = e * e * 1.656792e-23 * t * t * 4.23e-9 / std::pow(d, 1.24);
        const double sv = std::sqrt(v);
        const double m = (1.0 + 1.429 * sv) * r;
        const double l = (1.0 + sv) * 1.34e-10 / std::pow(d, 0.63);
        const double ff = (1.6 * v + 2.6) * 1e-5 * 18.84954;
        const double h = m / (l * ff) * std::exp(-36.0 * v * v);
        const double cl = 16.5 * std::log(d) + 143.35;
        c = cl * cl;
        g = h * c;
    }
    // Below 0.6 of the critical molar density the result scales with (rho/141)^2 over a fixed
    // width. At higher densities it is a peak in rho - 225.6.
    if (rho_m / f->rho_crit < 0.6) {
        const double q = rho / 141.0;
        return g / (c + 84.6 * 84.6) * q * q;
    }
    const double dr = rho - 225.6;
    return g / (c + dr * dr);
}

double tpf_lambda_crit_he(tpf_fluid* f, double rho, double t, double mu)
{
    // No enhancement at rho <= 0 or mu <= 0, where the form divides by them (inf, NaN).
    if (t < 3.5 || t > 12.0 || !(rho > 0.0) || !(mu > 0.0) || !f->slot_dpdv || !f->slot_dpdt) return 0.0;
    const double m = f->molar_mass, rho_m = rho / m;
    double chi = 0.001 / (rho_m * m * 0.001 * DpDrho(f, rho, t));
    const double d_rho = std::fabs(rho - 69.158) / 69.158;
    const double d_t = std::fabs(t - 5.18992) / 5.18992;
    const double s = 25.0 * d_t * d_t + 16.0 * d_rho * d_rho;
    // Inside the ellipse s < 1 the scaling-law susceptibility is blended with the classical one,
    // weighted 1 - s. For example d_t = 0 and d_rho = 0.2 give s = 0.64, so chi_s has weight 0.36.
    if (s < 1.0) {
        // At 69.158 kg/m3 itself the scaling law is 0/0 (r infinite); B d_rho^3.304 varies there only
        // as d_rho^-1.6e-4, so the limit is taken at the nearest representable density, the value
        // its neighbours give, instead of skipping the blend (46 times below them).
        const double d_rho_s = d_rho > 0.0 ? d_rho : (std::nextafter(69.158, 100.0) - 69.158) / 69.158;
        const double r = std::pow(d_t / d_rho_s, 2.8137310073157007);
        const double q = (0.392 + r) / 0.392;
        const double q1 = std::pow(q, 0.7108);
        const double w = 1.0 + 0.27156 * q1;
        const double w1 = std::pow(w, 0.24521665728756317);
        const double b =
            4.304 * 2.8461 * q * w1 - (0.1743 * 1.9716502959183673 * q1 * w1 / w + 2.8461 * w1 / 0.392) * r / 0.3554;
        const double ratio = 69.158 / rho;
        const double chi_s = ratio * ratio / (b * std::pow(d_rho_s, 3.304)) / 227460.0;
        chi = chi_s * (1.0 - s) + chi * s;
    }
    // A negative or NaN susceptibility gives no enhancement rather than a NaN square root.
    if (!(chi >= 0.0)) return 0.0;
    const double dpdt = f->slot_dpdt(f, rho, t);
    return 1.2924514424609265e-16 * dpdt * dpdt * t * t * std::sqrt(chi) / (rho * mu) *
           std::exp(-18.66 * d_t * d_t - 4.25 * d_rho * d_rho * d_rho * d_rho);
}

// The viscosity is unused. The term peaks at 0.00486742 where d = 1 and a = 0, and falls off in
// both.
double tpf_lambda_crit_r123(tpf_fluid* f, double rho, double t, double)
{
    const double d = rho / (1000.0 * f->molar_mass_kg) / 3.596417;
    const double a = 456.831 / t - 1.0;
    return 0.00486742 * std::exp(-100.0 * a * a * a * a - 7.08535 * (d - 1.0) * (d - 1.0));
}

double tpf_lambda_crit_none(tpf_fluid*, double, double, double) { return 0.0; }

}  // extern "C"
