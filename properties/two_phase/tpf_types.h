// The records of the two-phase fluid library: the library record TPF_system with its
// definition entries, the fluid object, the saturation records, the Peng-Robinson objects and
// the ideal-gas heat-capacity object. Field names and order are those every part of the
// library relies on.
#pragma once

extern "C" {

enum {
    TPF_FLUID_COUNT = 49,
    TPF_MAX_CONSTITUENTS = 5,
    TPF_NAME_LENGTH = 512,
    TPF_CP0_ROWS = 81,
    TPF_PR_ROWS = 23,
    TPF_MBWR_ROWS = 24,
    TPF_HELM_ROWS = 69,
    TPF_ECS_ROWS = 1,
    TPF_DEPARTURE_ROWS = 23,
    TPF_VISC_ROWS = 30,
    TPF_ECS_TRANSPORT_ROWS = 31,
    TPF_SIGMA_ROWS = 63,
    TPF_COND_ROWS = 37,
    TPF_ENHANCEMENT_ROWS = 53,
};

// EoS kinds of a fluid object.
enum { TPF_KIND_NONE = 0, TPF_KIND_MBWR = 1, TPF_KIND_HELM = 3, TPF_KIND_PR = 5, TPF_KIND_MIX = 6 };

// Results of initialisation and definition operations.
enum { TPF_OK = 0, TPF_FAILED = 2 };

// Database marker of a parameter whose default is computed.
#define TPF_DEFAULT_MARK (-123456789)

typedef struct tpf_fpdef {
    int instance;
    int label;
    double reg_a;
    double reg_b;
    double p_init;
    double rho_init;
    double volume;
    double mass;
    int user_flag;
    int has_state;
    int option;
} tpf_fpdef;

// The state of one control volume of a two-phase flow submodel, kept from (p, rho). Doubles
// start at -1000 unless noted; the spare fields are read by no operation.
typedef struct tpf_component {
    double t;  // K
    double v;  // m3/kg
    double p;  // Pa
    double rho;
    double rho_v, rho_l;  // saturated densities at p
    double cp;            // two-phase: x cp_v + (1 - x) cp_l
    double cp_l, cp_v;
    double dpdt_v, dpdv_v, dpdt_l, dpdv_l;
    double mu, mu_key_t, mu_key_rho;
    double mu2_b, mu2_a, mu2_key_t, mu2_key_rho_a, mu2_key_rho_b;
    double lambda, lambda_key_t, lambda_key_rho;
    double lambda2_b, lambda2_a, lambda2_key_t, lambda2_key_rho_a, lambda2_key_rho_b;
    double dpdt, dpdv;  // two-phase pure fluid: dp_sat/dT and 0
    double dudv;
    double cv;
    double cv_v, cv_l;
    double tsat;
    double dpsat_dt;  // -1 for fluids with constituents
    double spare_d1[2];
    double v_v, v_l;
    double spare_d2[2];
    double u_v, u_l;
    double x;      // vapour mass fraction; start -1
    double alpha;  // vapour volume fraction; start -1
    double h;
    double t_guess;
    double t_start;
    double phase_volume, volume;  // start 0
    double isen_t;
    double spare_d3;
    double isen_rho;
    double spare_d4[6];
    double gas_share;
    double spare_d5[2];  // start -1
    int spare_i1;
    int from_state, from_mass;
    int t_given;
    int spare_i2;
    int liquid_side, vapour_side;
    int fluid_no;
    int phase;   // -1 at start; 0 liquid, 1 two-phase, 2 vapour, 3 supercritical
    int status;  // 2 = fatal
    int reported;
    int invalid;
    int toggle;
    int perturbed;
    int spare_i3, spare_i4;  // 0, -1000
    struct tpf_fluid* fluid;
} tpf_component;

typedef struct tpf_satcurve {
    double t_crit;    // K
    double p_crit;    // Pa
    double rho_crit;  // kg/m3
    // The lowest point of the curves (K, Pa); -10 until they are built.
    double t_low, p_low;
    int sp_tsat_p;
    int sp_psat_t;
    int sp_rhol_p;
    int sp_rhov_p;
    int sp_rhol_t;
    int sp_rhov_t;
} tpf_satcurve;

typedef struct tpf_satdata {
    double t_crit, p_crit, rho_crit;
    double t_top, p_top_t, rho_top_t;
    double t_top_p, p_top, rho_top_p;
    // The lowest temperature of the temperature-based curves and the lowest pressure of the
    // pressure-based ones (K, Pa); -1 until they are built (a mixture's: its t_min and the higher of
    // its bubble and dew pressures there).
    double t_low, p_low;
    int sp_tl_p;
    int sp_tv_p;
    int sp_rhol_p;
    int sp_rhov_p;
    int sp_pv_t;
    int sp_pl_t;
    int sp_rhol_t;
    int sp_rhov_t;
    int sp_slope_t;
    int sp_icpt_t;
} tpf_satdata;

typedef struct tpf_pr_coef {
    double M;  // g/mol
    double R;  // J/(kg K)
    double a;
    double b;
    double c;  // volume translation, m3/kg
    double kappa;
    double inv_tc;
} tpf_pr_coef;

typedef struct tpf_pr_model {
    tpf_pr_coef* coef;  // shared, owned by the pr cache
    tpf_satcurve* sat;  // owned
} tpf_pr_model;

enum { TPF_CP0_TERMS = 42 };

typedef struct tpf_cp0 {
    int kind;
    double t_red;
    double r_cp;
    int n_log, n_pow, n_pe, n_cosh, n_sinh;
    double c_log[TPF_CP0_TERMS], c_pow[TPF_CP0_TERMS], c_pe[TPF_CP0_TERMS], c_cosh[TPF_CP0_TERMS],
        c_sinh[TPF_CP0_TERMS];
    double t_log[TPF_CP0_TERMS], t_pow[TPF_CP0_TERMS], theta_pe[TPF_CP0_TERMS], q_cosh[TPF_CP0_TERMS],
        q_sinh[TPF_CP0_TERMS];
    double kept_values[4];
} tpf_cp0;

typedef struct tpf_sigma_coef {
    double tc;
    int n;
    const double* pairs;  // n pairs (sigma_i, exponent_i)
} tpf_sigma_coef;

struct tpf_fluid;
typedef double (*tpf_slot_fn)(struct tpf_fluid* fluid, double rho, double t);
typedef double (*tpf_visc_fn)(struct tpf_fluid* fluid, double rho, double t, double* weight);
typedef double (*tpf_cond_fn)(struct tpf_fluid* fluid, double rho, double t, double enhancement);
typedef double (*tpf_enh_fn)(struct tpf_fluid* fluid, double rho, double t, double mu);
// Saturation at T for a state of density rho: writes the vapour and liquid densities and the
// saturation pressure, returns the vapour density.
typedef double (*tpf_sat_t_fn)(struct tpf_fluid* fluid, double t, double rho, double* rho_v, double* rho_l,
                               double* psat);

typedef struct tpf_fluid {
    char name[TPF_NAME_LENGTH];
    int db_index;
    int eos_kind;
    double u_offset;
    double s_offset;
    double molar_mass_kg;
    double molar_mass;
    double r_molar;
    double r_specific;
    double omega;
    double aux1, aux2;
    double elem27;
    double elem45;
    double p_max;
    double t_min, t_max;
    double rho_max;
    double t_crit;
    double p_crit;    // kPa
    double rho_crit;  // mol/dm3
    double p_triple;
    double t_triple;
    double rho_triple;
    int n_comp;
    struct tpf_fluid* comp[TPF_MAX_CONSTITUENTS];
    double* x;
    int cond_kind, visc_kind;
    void* mix_model;
    tpf_pr_model* pr_model;
    void* mbwr_model;
    void* helm_model;
    tpf_cp0* cp0;
    void* cond;
    void* enhancement;
    void* visc;
    void* ecs_transport;
    const tpf_sigma_coef* sigma;
    void* mix_work;
    double tp_p1, tp_p2, tp_p3;
    double tp_c1a, tp_c1b, tp_c1c;
    double tp_p4;
    double tp_c2a, tp_c2b, tp_c2c;
    tpf_slot_fn slot_p;
    tpf_slot_fn slot_dpdv;
    tpf_slot_fn slot_dpdt;
    tpf_slot_fn slot_dudv;
    tpf_slot_fn slot_cvs;
    tpf_slot_fn slot_cv;
    tpf_slot_fn slot_cp;
    tpf_visc_fn slot_visc;
    tpf_cond_fn slot_cond;
    tpf_enh_fn slot_enh;
    tpf_sat_t_fn slot_sat_t;
    // Below visc_edge_t (K; 0: none) the saturated liquid passes the hold of its viscosity
    // correlation: a held state there has visc_edge_mu (Pa s) exp(visc_edge_b (1/T - 1/visc_edge_t))
    // times its compression's share at the edge, where the saturated liquid is visc_edge_rho (kg/m3).
    double visc_edge_t, visc_edge_mu, visc_edge_b, visc_edge_rho;
} tpf_fluid;

typedef struct TPF_system {
    int checks_off;
    int use_fpdef_state;
    int branch_mode;
    tpf_fpdef* fpdefs;
    struct tpf_component* components;
    int fpdef_count;
    int component_count;
    int current_component;
    tpf_fluid** fluids;
    int fluid_count;
    tpf_cp0* cp0_cache[TPF_CP0_ROWS];
    tpf_pr_coef* pr_cache[TPF_PR_ROWS];
    void* mbwr_cache[TPF_MBWR_ROWS];
    void* helm_cache[TPF_HELM_ROWS];
    void* ecs_cache[TPF_ECS_ROWS];
    void* departure_cache[TPF_DEPARTURE_ROWS];
    void* visc_cache[TPF_VISC_ROWS];
    void* ecs_transport_cache[TPF_ECS_TRANSPORT_ROWS];
    tpf_sigma_coef* sigma_cache[TPF_SIGMA_ROWS];
    void* cond_cache[TPF_COND_ROWS];
    void* enhancement_cache[TPF_ENHANCEMENT_ROWS];
} TPF_system;

}  // extern "C"
