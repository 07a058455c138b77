/*
 * Exposes node fields to other callers. The routines with a trailing underscore take a node number
 * as a double and resolve it through NodeFromNumber, which stops the run for a number outside the
 * table. The thh_node_ routines read a record the caller already holds. p, T, xt and xu are read
 * through the node's pointers, so they report the variables the node is bound to at the time of
 * the call.
 */
#include "properties/liquids/node_accessors.h"

#include <cstring>

#include "properties/liquids/liquids_impl.h"

using namespace zyr::properties::liquids;

extern "C" {

// last_p and last_T are the keys of the last cache refresh, not the current state; after an
// invalidation they hold the sentinel values -1 and -1000.
double tfnodelastp_(double* node) { return NodeFromNumber(node, "tfnodelastp_")->last_p; }
double tfnodelastt_(double* node) { return NodeFromNumber(node, "tfnodelastt_")->last_T; }
// Dereferences the node's xt pointer, so this reads the caller's variable in modes that bind one
// and the record's own copy otherwise.
double tfnodext_(double* node) { return *NodeFromNumber(node, "tfnodext_")->xt; }
double tfnodexu_(double* node) { return *NodeFromNumber(node, "tfnodexu_")->xu; }
thh_node* tfnodeaddress_(double* node) { return NodeFromNumber(node, "tfnodeaddress_"); }

double thh_node_p(const thh_node* node) { return *node->p; }
double thh_node_T(const thh_node* node) { return *node->T; }
double thh_node_xt(const thh_node* node) { return *node->xt; }
double thh_node_xu(const thh_node* node) { return *node->xu; }
th_fluid* thh_node_fluid(const thh_node* node) { return node->fluid; }
int thh_node_fluid_index(const thh_node* node) { return node->fluid_index; }
const char* thh_node_submodel(const thh_node* node) { return node->submodel; }
int thh_node_instance(const thh_node* node) { return node->instance; }
double thh_node_p0(const thh_node* node) { return node->p0; }
double thh_node_T0(const thh_node* node) { return node->T0; }

void thh_node_set_dpdt(thh_node* node, double value)
{
    // A null rate pointer drops the value; derivative pointers stay null from creation until
    // tfnodesetptrs_ sets them.
    if (node->dpdt) *node->dpdt = value;
}
void thh_node_set_dTdt(thh_node* node, double value)
{
    if (node->dTdt) *node->dTdt = value;
}
// A node registered without a rate variable (null pointer) has nowhere to hold the rate: the
// value is dropped instead of written through null.
void thh_node_set_dxtdt(thh_node* node, double value)
{
    if (node->dxtdt) *node->dxtdt = value;
}
void thh_node_set_dxudt(thh_node* node, double value)
{
    if (node->dxudt) *node->dxudt = value;
}

void* thh_read_pointer(void** address) { return *address; }
void thh_store_pointer(void** address, void* value) { *address = value; }
void* thh_pass_pointer(void* pointer) { return pointer; }

void thh_copy_name(char* destination, const char* source)
{
    // strncpy leaves the destination unterminated when the source has THH_NAME_LENGTH characters
    // or more, so the terminator is written explicitly.
    strncpy(destination, source, THH_NAME_LENGTH);
    destination[THH_NAME_LENGTH] = '\0';
}

}  // extern "C"
