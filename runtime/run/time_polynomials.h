// Values that change with time between the communication points of a co-simulation:
// TimePolynomials holds one polynomial of degree at most 3 per item around a reference time;
// SampleHistory keeps the last four samples and builds extrapolation polynomials from them,
// with coefficients laid out as TimePolynomials stores them.
#pragma once

#include <cstdint>

extern "C" {

struct TimePolynomials {
    uint32_t count;
    double t0;
    uint32_t* degrees;      // 0..3 per item
    double** coefficients;  // 4 per item: c0..c3 of (t - t0)^k
};

typedef struct SampleHistory {
    uint32_t count;
    int latest;  // ring index of the latest sample, 0..3
    int stored;  // number of stored samples, 0..4
    int mode;    // 1: the constant term is the previous sample's value
    uint32_t* orders;
    double** coefficients;  // 4 per item
    double times[4];
    double* samples[4];  // count values each
} SampleHistory;

int CreateTimePolynomials(struct TimePolynomials** out, uint32_t count);
int FreeTimePolynomials(struct TimePolynomials** polynomials);
int SetTimePolynomialsOrigin(struct TimePolynomials* polynomials, double t0);
int SetTimePolynomials(struct TimePolynomials* polynomials, const uint32_t* degrees, const double* const* coefficients);
int SetTimePolynomial(struct TimePolynomials* polynomials, uint32_t index, uint32_t degree, const double* coefficients);
int EvalTimePolynomials(const struct TimePolynomials* polynomials, double t, double* out);

int CreateSampleHistory(SampleHistory** out, uint32_t count, int mode);
int FreeSampleHistory(SampleHistory** history);
int PushSample(SampleHistory* history, double t, const double* values);
int BuildExtrapolation(SampleHistory* history, const uint32_t* orders, double*** coefficients);

}  // extern "C"
