// Reproducible random generators and the quantiser.
//
// Generators are addressed by integer ids into a process-wide table that grows by one record per
// generator; the reset registered in the at-end registry by the first generator of a run frees
// them all, so ids are valid within the run that created them. Draws come from a linear
// congruential generator (the one of the C standard's example rand) behind a shuffle table of 100
// entries, independent of the platform's random functions.
#pragma once

#include <cstdint>

extern "C" {

enum { RAND_SHUFFLE_SIZE = 100, RAND_KIND_UNIFORM = 1, RAND_KIND_GAUSS = 2 };

typedef struct RandStructure {
    int spareFlag;                    // 1 while a second Gaussian deviate is kept for the next draw
    int kind;                         // 1 uniform, 2 Gaussian
    double spareDeviate;              // the kept second deviate
    double currentDeviate;            // the deviate used by the last Gaussian draw
    double mean;                      // Gaussian mean (kind 2)
    double variance;                  // Gaussian variance (kind 2)
    double a;                         // uniform lower bound (kind 1)
    double b;                         // uniform upper bound (kind 1)
    double table[RAND_SHUFFLE_SIZE];  // draw values 0..32767 waiting to be handed out
    uint32_t state;                   // state of the linear congruential generator
} RandStructure;

// The new generator's id (>= 0), or -1 after a message for a negative Gaussian variance.
int InitRandStructure(int* seed, int* kind, double* a, double* b, double* mean, double* variance);
// 1 with *value drawn, 0 after a message for an unknown id.
int zyrrandeval(int* id, double* value);
double RandUniform(double a, double b, RandStructure* generator);
double RandGauss(double mean, double variance, RandStructure* generator);
void ResetRandGenerators(int status, int unused);

// The generator's new state, or 0 when the default generator was seeded before (nothing changes).
int SeedDefaultRand(int* seed);
double DefaultRandUniform(double* a, double* b);
double DefaultRandGauss(double* mean, double* variance);

// The number of generators in the table (0 after the reset).
int GetRandGeneratorCount(void);

double quantize(double* x, double* resolution, int* level);

}  // extern "C"
