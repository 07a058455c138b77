// Records of the thermal-hydraulic liquid library: the fluid record th_fluid (one per fluid
// index), the registry THH_Fluid that holds them, and the node state thh_node on which every
// property law is written. Units: Pa absolute, degC, kg/m3, J/(kg K), Pa s, W/(m K).
#pragma once

extern "C" {

struct thh_node;
struct th_fluid;

// User function of (pressure, temperature, fluid index); the fourth argument is a pointer to
// the record's cav_model for the density, viscosity and bulk-modulus slots, null otherwise.
typedef double (*ThhUserFnPti)(double* p, double* T, int* index, int* cav_model);
// User function of a node state (slots 0 to 14, 18 and 19 of user_fn_node).
typedef double (*ThhUserFnNode)(struct thh_node* node);
// Slot 15 of user_fn_node: rate of the undissolved gas mass fraction.
typedef double (*ThhUserFnXuRate)(struct thh_node* node, struct th_fluid* fluid, double a, double b);
// Slot 16 of user_fn_node: release of a node's user_data at the end of the run.
typedef void (*ThhUserFnNodeRelease)(struct thh_node* node, struct thh_node* nodes);
// Called at the end of the run for a fluid with release_data: (pointer to the loop index, table).
typedef void (*ThhFluidReleaseFn)(int* index, struct th_fluid** fluids);

enum {
    THH_NAME_LENGTH = 256,
    THH_USER_FN_PTI_SLOTS = 10,
    THH_USER_FN_NODE_SLOTS = 39,
};

// Slots of user_fn_pti.
enum {
    THH_PTI_DENSITY = 0,
    THH_PTI_VISCOSITY = 3,
    THH_PTI_CP = 4,
    THH_PTI_CONDUCTIVITY = 5,
    THH_PTI_BULK = 6,
    THH_PTI_EXPANSION = 7,
    THH_PTI_ENTHALPY = 8,
    THH_PTI_ENTROPY = 9,
};

// Slots of user_fn_node.
enum {
    THH_NODE_DENSITY = 0,
    THH_NODE_VISCOSITY = 1,
    THH_NODE_CP = 2,
    THH_NODE_CONDUCTIVITY = 3,
    THH_NODE_BULK = 4,
    THH_NODE_EXPANSION = 5,
    THH_NODE_ENTHALPY = 6,
    THH_NODE_ENTROPY = 7,
    THH_NODE_ISENTROPIC_BULK = 8,
    THH_NODE_GAMMA = 9,
    THH_NODE_VOID = 10,
    THH_NODE_GAS_FRACTION = 11,
    THH_NODE_GAS_FRACTION_DP = 12,
    THH_NODE_VAPOUR_FRACTION = 13,
    THH_NODE_VAPOUR_FRACTION_DP = 14,
    THH_NODE_XU_RATE = 15,
    THH_NODE_RELEASE = 16,
    THH_NODE_XU_EQUILIBRIUM = 18,
    THH_NODE_ISENTROPIC_TEMPERATURE = 19,
    THH_NODE_UPDATE_HOOK = 23,
};

// Positivity branch flags of the record (branch[]).
enum {
    THH_BRANCH_LIQUID_DENSITY = 2,
    THH_BRANCH_MIXTURE_DENSITY = 3,
    THH_BRANCH_VISCOSITY = 4,
    THH_BRANCH_CP = 5,
    THH_BRANCH_CONDUCTIVITY = 6,
    THH_BRANCH_BULK = 7,
    THH_BRANCH_GAMMA = 8,
};

typedef struct th_fluid {
    char name[THH_NAME_LENGTH + 1];
    double amb_temp;
    double gas_content;
    double gas_n;
    double gas_n_inv;
    double gas_viscosity;
    double psat;
    double pvaph;
    double pvapl;
    double vap_viscosity;
    double vap_molar_mass;
    double gas_density_n;
    double vap_density_n;
    double liq_density_n;
    double data_code;
    double s_poly_ref_p;
    double s_poly_ref_T;
    double v_ref;
    double mu_ref;
    double cp_ref;
    double lambda_ref;
    double p_min;
    double p_max;
    double T_min;
    double T_max;
    double v_coef[11];
    double h_coef[15];
    double mu_coef[15];
    double cp_coef[10];
    double lambda_coef[11];
    int density_law;
    double tait_coef[7];
    double c_coef[3];
    int tait_cp_mode;
    int visc_kind;
    int visc_law;
    char* visc_text;
    int visc_handle;
    int cond_law;
    char* cond_text;
    int cond_handle;
    int gamma_spline;
    int defined;
    int user_mode;
    int warned[4];
    int branch[9];
    int setup_flag;
    char* pvaph2T;
    char* pvapl2T;
    int pvaph_handle;
    int pvapl_handle;
    ThhUserFnPti user_fn_pti[THH_USER_FN_PTI_SLOTS];
    int cav_model;
    int thh_mode;
    int inittemp;
    int isent_temp_spline;
    double gas_cp;
    double vap_cp;  // kept and transferred; no law reads it: the vapour's cp is the band's at pvapl
    double gas_lambda;
    double vap_lambda;
    double xt_default;
    double tau_aeration;
    double tau_dissolution;
    int aeration_mode;
    void* release_data;
    ThhFluidReleaseFn release_fn;
    ThhUserFnNode user_fn_node[THH_USER_FN_NODE_SLOTS];
    int gamma_warned;
    double poly_ref_p;
    double poly_ref_T;
    double cp_ref_p;
    double cp_ref_T;
    double ref_p;
    double ref_T;
    double h_ref;
    double s_ref;
    double h_offset;
    double s_offset;
    double walther_A;
    double walther_B;
    double walther_a;
    int solubility_mode;
    double bunsen;
    ThhUserFnNode user_fn_extra[2];
    int dyn_mode;
    char* aer_text;
    int aer_handle;
    char* diss_text;
    int diss_handle;
    double* acc_a;
    double* acc_b;
} th_fluid;

// The fluid table holds one pointer per index 0 .. highest_index (null where no fluid was ever
// created); each record is allocated once and keeps its address for the whole run, so node
// states and callers may hold record pointers across the creation of further fluids.
typedef struct THH_Fluid {
    th_fluid** fluids;
    int highest_index;
    int lowest_index;
    int fluid_count;
    int quiet;
    int pvap_hold;
    int transfer_written;  // 1 once this run has written its transfer file
} THH_Fluid;

// Validity flags of the node cache, in record order.
enum {
    THH_VALID_DENSITY = 0,
    THH_VALID_LIQUID_DENSITY,
    THH_VALID_GAS_DENSITY,
    THH_VALID_VAPOUR_DENSITY,
    THH_VALID_ENTHALPY,
    THH_VALID_VISCOSITY,
    THH_VALID_KINEMATIC_VISCOSITY,
    THH_VALID_GAS_RELEASE,
    THH_VALID_COUNT
};

// Cache entries, in record order.
enum {
    THH_CACHE_DENSITY = 0,
    THH_CACHE_LIQUID_DENSITY,
    THH_CACHE_GAS_DENSITY,
    THH_CACHE_VAPOUR_DENSITY,
    THH_CACHE_VISCOSITY,
    THH_CACHE_KINEMATIC_VISCOSITY,
    THH_CACHE_ENTHALPY,
    THH_CACHE_GAS_RELEASE,
    THH_CACHE_COUNT
};

enum { THH_SUBMODEL_NAME_LENGTH = 64, THH_KIND_TEMPORARY = 2, THH_KIND_VISCOUS = 3 };

typedef struct thh_node {
    void* user_data;
    double* p;
    double p0;
    double* T;
    double T0;
    double* xt;
    double xt_own;
    double* xu;
    double xu_own;
    double* dpdt;
    double* dTdt;
    double* dxtdt;
    double* dxudt;
    int isentropic_spline;
    int xu_init;
    th_fluid* fluid;
    int fluid_index;
    char submodel[THH_SUBMODEL_NAME_LENGTH];
    int instance;
    int kind;
    int valid[THH_VALID_COUNT];
    double last_p;
    double last_T;
    double last_xt;
    double last_xu;
    double cache[THH_CACHE_COUNT];
    // The node's two accumulated quantities, which thh_add_node_accumulators adds to its fluid's
    // accumulators. They start at 0 with the node; nothing in this model sets them.
    double accumulated_a;
    double accumulated_b;
    // The vapour fraction up to which a kind-1 node of aeration mode 3 has released the gas
    // dissolved in its liquid into the caller's xu (0 with the node; kept by the main node).
    double flashed_vapour_fraction;
} thh_node;

}  // extern "C"
