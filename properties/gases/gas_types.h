// Records of the pneumatic gas library: the gas record pn_gas (one per positive gas number), the
// registry PN_Gas_Props that holds them (slot "PN_Gas_Props" of the property registry), and the
// mixture record MIXTURE_DATA hung on a mixture gas. Units: Pa, K, kg/m3, J/(kg K), Pa s, W/(m K).
#pragma once

extern "C" {

enum {
    PN_NAME_LENGTH = 513,      // name: up to 512 characters
    PN_SUBMODEL_LENGTH = 515,  // defining submodel: up to 514 characters
    PN_CP_SET_SIZE = 9,        // a1..a7, b1, b2
    PN_FIT_SET_SIZE = 4,       // A, B, C, D
    PN_LAW_SIZE = 5,           // c0, c1, c2, c3, Tref
    PN_EOS_RECORD_SIZE = 8,    // kind, M, Tc, pc, acentric factor, Tmin, Tmax, mixing scalar
};

// Gas types (pn_gas::gas_type).
enum {
    PN_GAS_FREE = 0,
    PN_GAS_TABLE = 1,
    PN_GAS_LAW = 2,
    PN_GAS_OWN_CP = 3,
    PN_GAS_USER = 4,
    PN_GAS_TPF = 5,
    PN_GAS_MIXTURE_FIXED = 10,
    PN_GAS_MIXTURE_VARIABLE = 11,
    PN_GAS_MIXTURE_SIMPLE_FIXED = 12,
    PN_GAS_MIXTURE_SIMPLE_VARIABLE = 13,
    PN_GAS_MIXTURE_LAW_FIXED = 14,
    PN_GAS_MIXTURE_LAW_VARIABLE = 15,
};

// One piecewise table with its owned storage: `count` sets, `count` - 1 bounds.
typedef struct pn_table {
    int count;
    int allocated;  // number of sets allocated in `sets`
    double* bounds;
    double** sets;
} pn_table;

// The state of a variable-composition mixture's composition, filled by the code that manages
// the composition at run time; the evaluation reads it (no caller of this system sets one).
typedef struct MIXTURE_STATE {
    double last_T;      // temperature of the last evaluation of the cached transport values
    double mu;          // viscosity cached at last_T
    double lambda;      // conductivity cached at last_T
    double x_g;         // gas mass fraction
    double* x_l;        // liquid mass fraction per species
    int* condensed;     // 1 when the species is present as liquid
    double* fractions;  // mole fractions of the current composition
} MIXTURE_STATE;

typedef struct MIXTURE_DATA {
    int count;
    int* species;
    double* F;  // count x count, row i column j: 1 / sqrt(8 (1 + M_i / M_j))
    double* G;  // count x count: (M_i / M_j)^0.25
    double* mole_fractions;
    double* mass_fractions;
    // Variable-composition block (type 11 only; empty for type 10).
    int var_a;  // two markers prepared for the composition manager, -1
    int var_b;
    int liquid_phase;      // 1 when one species may be present as liquid
    int* fluid;            // thermal-hydraulic fluid number per species
    int condensing;        // index of the species that can condense, -1 when none
    double* r;             // specific gas constant per species
    double* M;             // molar mass per species
    double* h_liquid_ref;  // reference liquid enthalpy per species (condensate blending)
    double* s_liquid_ref;  // reference liquid entropy per species (condensate blending)
    MIXTURE_STATE* state;
    double* work[8];  // eight per-species arrays, zeroed
} MIXTURE_DATA;

typedef struct pn_gas {
    char name[PN_NAME_LENGTH];
    char submodel[PN_SUBMODEL_LENGTH];
    int instance;
    int gas_type;
    int number;
    double* molar_mass;
    double* r;
    double eos_tmin;
    double eos_tmax;
    double* eos_coef;  // a, b, m, Tc
    int cp_count;
    double* cp_bounds;
    double** cp_sets;
    int lambda_count;
    double* lambda_bounds;
    double** lambda_sets;
    double* lambda_law;
    int mu_count;
    double* mu_bounds;
    double** mu_sets;
    double* mu_law;
    double mixing_scalar;
    int user_expression;
    int cubic_kind;
    int tpf_fluid;
    double acentric;
    double solver_last_p;
    double solver_last_T;
    double solver_last_v;
    MIXTURE_DATA* mixture;
    // Owned storage.
    double* own_constants;   // r, M
    double* own_eos;         // 4 doubles
    double* own_lambda_law;  // 5 doubles
    double* own_mu_law;      // 5 doubles
    pn_table own_cp;
    pn_table own_mu;
    pn_table own_lambda;
} pn_gas;

typedef struct PN_Gas_Props {
    pn_gas* gases;
    int gas_count;
    int low_warnings;
    int high_warnings;
    int lowest_gas;
    double pratio_transition;
    double log_pratio_transition;
    int pratio_default;
} PN_Gas_Props;

}  // extern "C"
