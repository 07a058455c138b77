// Nodes that thermal-hydraulic submodels register and update: the registration of a node pair
// (main node and its twin for Jacobian perturbations), the per-evaluation update, simple nodes
// by (p, T, fluid index), the temperature modes that replace a node's energy equation, the
// fluid's mode queries and the node accessors. Node numbers travel as double.
#pragma once

#include "properties/liquids/thh_types.h"

extern "C" {

// Registers a node pair for a submodel. *status: 0 fine, 1 warning, 2 error (the submodel must
// not use the node); a call with *status 2 does nothing. *node receives the main node's number.
// aeropt: the aeration mode the submodel was built for (-1: the fluid's); xuinit: 1 undissolved
// gas at equilibrium, 2 given by *xu. Unpropagated settings and an invalid aeration mode stop the
// run.
void tfregisternode2(double* p, double* T, double* xt, double* xu, int* index, int kind, double* node, int* aeropt,
                     int* xuinit, int* status, const char* name, int instance);
void tfregisternode_(double* p, double* T, double* xt, double* xu, int* index, int kind, double* node, int* aeropt,
                     int* xuinit, int* status);
// Per-evaluation update; returns the number of the node used (the twin while the kernel perturbs
// states for a Jacobian).
double tfnodeupdate_(double* p, double* T, double* xt, double* xu, double* node);
double tfnodeupdatemain_(double* p, double* T, double* xt, double* xu, double* node);
// At the first call of a run: a pair of simple nodes from (p, T, fluid index).
void tfnodecreate_(double* p, double* T, int* index);
// Simple node lookup (*in not -1) or creation (first call; *out receives the number), refresh,
// and the fluid's node-update hook (its result, else 0).
double tfnodeget_(double* p, double* T, int* index, double* in, double* out);
void tfnodesetptrs_(double* node, double* p, double* T, double* xt, double* xu, double* dpdt, double* dTdt,
                    double* dxtdt, double* dxudt);
void tfresetnodes_(int* index);
void tfreinitnodetemps_(void);
double tfxueqnode_(double* node);
int tffluidindexnode_(double* node);
int tfenablestate_(double* state);
int tfdisablestate_(double* state);

// Temperature modes (the fluid's thh_mode): 1 the caller's state, 2 isentropic, 3 and 5 the base
// temperature, 4 the base temperature with a quadratic pressure correction.
void thh_node_set_temperature(thh_node* node);
void thh_init_temperature(double* p, double* T, double* p0, double* T0, int* index);
void thh_node_reinit_temperature(thh_node* node);

// The fluid's thh_mode, inittemp and amb_temp; -1, -1 and 20 after a message for an index that
// has no fluid.
int tfgetmode(int* index);
int tfgetinittemp(int* index);
double tfgetambt(int* index);

}  // extern "C"
