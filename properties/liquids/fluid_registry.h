// The registry of thermal-hydraulic fluids (slot "THH_Fluid" of the property registry): creation
// and lookup of fluid indices, definition of a fluid from its 71-value characteristic data vector,
// the pressure and temperature limit check, the library's reporter and quiet flag, the default
// user hooks, the two per-fluid accumulators and the release at the end of the run.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

// The slot number of "THH_Fluid"; the registry exists afterwards.
int InitGlobalThhPropsIfNecessary(void);
// The at-end release of the registry (argument: the registry record).
void FreeGlobalThhProps(int status, void* record);
// Publishes the address of the fluid table in the slot "THH_RB_Props"; returns its slot number.
int InitGlobalRbThhPropsIfNecessary(th_fluid** table);

// Creates fluid `index` (>= 0) and returns the fluid table; a negative index or an index that is
// already defined stops the run.
th_fluid** thCreateFluidProp(int index);
th_fluid** thh_create_user_fluid(int index);
// The record of a created index, or null (no table, index out of the table, never created).
th_fluid* thh_fluid_record(int* index);
// Stops the run unless *index is defined; -1 is replaced by the lowest defined index.
void thh_check_fluid(int* index);
// 1 when the table exists, index <= highest_index and (index < 0 or the record is defined), else 0.
int thh_fluid_is_defined(int* index);
int thh_fluid_count(void);
// Stores a copy of text in *field (reusing the buffer when it is long enough); 0, or -1 when
// memory is short.
int thh_store_text(char** field, const char* text);

double thh_default_amb_temp(void);
double thh_default_xt(int* index);
int thh_get_aeration_mode(int* index);
double thh_enthalpy_offset(thh_node* node);
double tfenthalpyoffsetnode_(double* node);
double thh_isent_temp_lookup(double* p, double* p0, double* T0, int* index);
double thh_gamma_lookup(thh_node* node);

void thh_define_fluid_from_data(const double data[71], const char* name, int index, int cav_model);

// Nonzero when a limit was newly crossed; temperatures below -273.15 degC are raised in the
// caller's variable.
int thh_check_limits(thh_node* node);
int tfchecklimitspti_(double* p, double* T, int* index);
void thh_get_limit_flags(int* index, int out[4]);
int thh_limit_flags_raised(int* index, const int given[4]);

void thh_report(thh_node* node, int kind, const char* message);
void thh_error(thh_node* node, const char* message);
void thh_warning(thh_node* node, const char* message);
int thh_get_quiet(void);
void thh_set_quiet(int value);

// The default user hooks: 1.0 whatever the arguments.
double thh_default_user_density(double* p, double* T, int* index);
double thh_default_user_expansion(double* p, double* T, int* index);
double thh_default_user_viscosity(double* p, double* T, int* index);
double thh_default_user_conductivity(double* p, double* T, int* index);
double thh_default_user_cp(double* p, double* T, int* index);
double thh_default_user_enthalpy(double* p, double* T, int* index);
double thh_default_user_entropy(double* p, double* T, int* index);
double thh_default_user_fn(void);

// Accumulators: the register routines return the first-call flag.
int thh_register_accumulator_a(double* target, int* index);
int thh_register_accumulator_b(double* target, int* index);
void thh_add_accumulator_a(double* value, int* index);
void thh_add_accumulator_b(double* value, int* index);
// Adds 1000 x the node's first accumulated quantity to the fluid's accumulator a and its second
// to accumulator b, each when registered.
void thh_add_node_accumulators(thh_node* node, int* index);

}  // extern "C"
