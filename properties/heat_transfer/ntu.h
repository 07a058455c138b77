// Effectiveness-NTU relations of two-stream heat exchangers. Arguments by address. Stream a and
// stream b each have an inlet temperature T and a capacity rate C [W/K].
#pragma once

extern "C" {

// Problem identifiers (first argument of thntuparam_ and thntueps_).
enum {
    NTU_BOTH_FINITE = 0,  // both streams of finite capacity
    NTU_A_UNBOUNDED = 1,  // stream a of unbounded capacity (phase change)
    NTU_B_UNBOUNDED = 2   // stream b of unbounded capacity
};

// Configuration identifiers (second argument of thntueps_).
enum {
    NTU_COUNTER_FLOW = 1,
    NTU_PARALLEL_FLOW = 2,
    NTU_CROSS_UNMIXED = 3,     // both streams unmixed
    NTU_CROSS_CMIN_MIXED = 4,  // Cmin stream mixed
    NTU_CROSS_CMAX_MIXED = 5,  // Cmax stream mixed
    NTU_SINGLE_STREAM = 6,     // 1 - exp(-NTU) for any Cr
    NTU_USER_NTU_CR = 11,      // user expression E(NTU, Cr)
    NTU_USER_X0_CR = 12,       // user expression E(x0, Cr)
    NTU_USER_X1_X2 = 21,       // user expression E(x1, x2)
    NTU_USER_HOT_SIDE = 22,    // temperature effectiveness of the hotter stream from E(x1, x2)
    NTU_USER_SIDE_A = 23,      // temperature effectiveness of stream a from E(x1, x2)
    NTU_USER_SIDE_B = 24       // temperature effectiveness of stream b from E(x1, x2)
};

// Minimum capacity rate, capacity ratio, NTU (only when the three resistances Ra, Rw, Rb are all
// given) and maximum heat flow. 1, or -1 for an unknown problem (after a message; nothing written).
int thntuparam_(int* problem, double* Ta, double* Ca, double* Ra, double* Tb, double* Cb, double* Rw, double* Rb,
                double* NTU, double* Cmin, double* Cr, double* qmax);
// Effectiveness of a configuration, times factor and clipped to [0, 1]. 1 when it lay in [0, 1],
// 2 when it was clipped (two messages when report is 1), -1 for an unknown configuration or a
// user expression that cannot be evaluated or an effectiveness that is not a number (effectiveness
// 0, after a message for the latter).
int thntueps_(int* problem, int* configuration, double* NTU, double* Cr, double* x1, double* Ta, double* Ca, double* x2,
              double* Tb, double* Cb, double* x0, double* factor, int* handle, int* report, double* eps);
// thntueps_ with factor 1 and no report: -1 when it returned -1, else 1.
int thntueps2_(int* problem, int* configuration, double* NTU, double* Cr, double* x1, double* Ta, double* Ca,
               double* x2, double* Tb, double* Cb, double* x0, int* handle, double* eps);
// Temperature effectiveness of each stream from the exchanger effectiveness; returns 1.
int thntusideeps_(double* Ca, double* Cb, double* eps, double* epsA, double* epsB);

}  // extern "C"
