// The search at the start of a run (myaini: the stabilizing start's steady state, or consistent
// starting values) and what its result makes of the run, for every road that starts one: the
// variable-step drivers, the DAE drivers and the whole DAE integration.
#pragma once

#include <cstdint>

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

namespace zyr::runtime {

// The arguments of the search, as myaini takes them.
struct StartSearch {
    SparseMatrix* matrix = nullptr;
    int ne = 0;  // explicit states (the first ne unknowns)
    double t = 0.0;
    double* y = nullptr;
    double* yp = nullptr;
    int n = 0;
    double* rwork = nullptr;  // at least 40 doubles
    int* iwork = nullptr;     // at least n + 20 ints
    double uround = 0.0;
    double* rtol = nullptr;
    double* atol = nullptr;
    double span = 0.0;
    int64_t* accepted = nullptr;
    int* algebraic = nullptr;
    int* rejected = nullptr;
    int64_t* discontinuities = nullptr;
    int modeBits = 0;
    int lockedMode = 0;
    int firstRun = 0;  // a consistent start's first-run request (every stabilizing start searches)
};

// Runs the search (the caller suppresses the discontinuity messages around it) and acts on its
// result, which it leaves in *result when given. True when the run goes on; false when a stabilizing start found
// no steady state: the run fails there, with the message on the error stream, and the caller
// writes no record from the failed point. A consistent start's result is the caller's to weigh.
bool RunStartSearch(ZYRSystem* system, StartSearch& search, int* result = nullptr);

}  // namespace zyr::runtime
