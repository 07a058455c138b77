// The node table (slot "THH_Nodes"), temporary node states on the caller's stack, the equilibrium
// undissolved gas fraction and the node cache refresh.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

typedef struct THH_Nodes {
    thh_node* nodes;
    int count;
} THH_Nodes;

// The slot number of "THH_Nodes"; the table exists afterwards.
int InitGlobalThhNodesIfNecessary(void);
void FreeGlobalThhNodes(int status, void* record);
// Appends one initialised node; *node and *index receive it. The table must exist.
void tfcreatethhnode(thh_node** node, int* index);
// The node of an index; an index outside the table stops the run with a message.
thh_node* thh_node_get(int index);
// Number of nodes in the table (0 when there is none).
int thh_node_count(void);
void thh_nodes_refresh_fluids(void);

// Temporary states: kind 2, instance -1, empty name, no spline, cache empty, keys invalid.
// thh_state_init takes xt = the fluid's xt_default and xu = the equilibrium value; the _gas form
// points xt and xu at the given variables when they are not null. The index is resolved (-1: the
// lowest fluid) and checked.
void thh_state_init(thh_node* state, double* p, double* T, int* index);
void thh_state_init_gas(thh_node* state, double* p, double* T, int* index, double* xt, double* xu);

double thh_node_xu_equilibrium(thh_node* state);
// Recomputes the cache when the keys of the node's aeration mode changed.
void thh_node_refresh(thh_node* state);

}  // extern "C"
