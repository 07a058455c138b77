// Accessors of thermal-hydraulic nodes: by node number (the cache keys, the gas fractions, the
// record's address) and by record (the variables, fluid, submodel, starting state; setters that
// write through the derivative pointers), generic pointer helpers and the name copy.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

double tfnodelastp_(double* node);
double tfnodelastt_(double* node);
double tfnodext_(double* node);
double tfnodexu_(double* node);
thh_node* tfnodeaddress_(double* node);

double thh_node_p(const thh_node* node);
double thh_node_T(const thh_node* node);
double thh_node_xt(const thh_node* node);
double thh_node_xu(const thh_node* node);
th_fluid* thh_node_fluid(const thh_node* node);
int thh_node_fluid_index(const thh_node* node);
const char* thh_node_submodel(const thh_node* node);
int thh_node_instance(const thh_node* node);
double thh_node_p0(const thh_node* node);
double thh_node_T0(const thh_node* node);
// Write value through the node's derivative pointer; nothing when the pointer is not set.
void thh_node_set_dpdt(thh_node* node, double value);
void thh_node_set_dTdt(thh_node* node, double value);
void thh_node_set_dxtdt(thh_node* node, double value);
void thh_node_set_dxudt(thh_node* node, double value);

void* thh_read_pointer(void** address);
void thh_store_pointer(void** address, void* value);
void* thh_pass_pointer(void* pointer);
// Copies at most 256 characters and terminates the destination at position 256 (the
// destination holds 257 characters).
void thh_copy_name(char* destination, const char* source);

}  // extern "C"
