// The process-wide linear-analysis specification and the pending perturbation of a control
// variable, shared by the perturbation blocks and the listed-time analysis of this folder.
#pragma once

#include <string>
#include <vector>

namespace zyr::linear_analysis {

// Which states are fixed, which working-area variables are the controls and observers of the
// linear model, and the listed analysis times. One record per process; it belongs to no system.
struct LASpecification {
    int active = 0;             // 1 while analysis at listed times is pending
    std::vector<double> times;  // listed analysis times, ascending, duplicates kept
    int position = 0;           // index of the next listed time
    double nextTime = 1e30;     // the listed time that LANextTime returns next
    int firstCall = 1;          // 1 until LANextTime has positioned itself in this run
    int stateCount = 0;         // number of states the analysis specification was made for
    int extraCount = 0;         // entries after the states that the free flags cover
    int fixedCount = 0;         // number of fixed states as listed
    // Fixed indices, ascending and without repeats. A state is free unless listed here; this
    // answers the free flag of any index without an array as long as the covered range.
    std::vector<int> fixedStates;
    std::vector<int> controls;   // working-area indices of the controls, in column order
    std::vector<int> observers;  // working-area indices of the observers, in row order
    std::string basePath;        // base path of the run that read the file
};

LASpecification& Specification();

// The control variable that the model perturbs from inside its evaluation (flag 5).
struct PendingPerturbation {
    int index = -1;
    double step = 0.0;
    double sign = 1.0;
};

PendingPerturbation& Pending();

// The control variable that the model perturbs from inside a residual evaluation (flag 5) for the
// implicit blocks. The block sets the sign before each evaluation (+1, then -1; 0 for a fixed
// control); the hook never changes it.
struct PendingImplicitPerturbation {
    int index = -1;
    double step = 0.0;
    double sign = 1.0;
};

PendingImplicitPerturbation& PendingImplicit();

}  // namespace zyr::linear_analysis
