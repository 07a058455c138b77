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

// 0 on success, -3 when memory runs out (nothing is kept).
int CreateTimePolynomials(struct TimePolynomials** out, uint32_t count);
// Always 0.
int FreeTimePolynomials(struct TimePolynomials** polynomials);
// Always 0.
int SetTimePolynomialsOrigin(struct TimePolynomials* polynomials, double t0);
// Both: 0 on success, also for a null record (or an index past the end: ignored); -3 for a degree above 3.
int SetTimePolynomials(struct TimePolynomials* polynomials, const uint32_t* degrees, const double* const* coefficients);
int SetTimePolynomial(struct TimePolynomials* polynomials, uint32_t index, uint32_t degree, const double* coefficients);
// Always 0 (nothing is written for a null record).
int EvalTimePolynomials(const struct TimePolynomials* polynomials, double t, double* out);

// 0 on success, -3 when memory runs out (nothing is kept).
int CreateSampleHistory(SampleHistory** out, uint32_t count, int mode);
// Always 0.
int FreeSampleHistory(SampleHistory** history);
// 0 on success, -3 for a null history.
int PushSample(SampleHistory* history, double t, const double* values);
// Always 0 (nothing is done for a null or empty history).
int BuildExtrapolation(SampleHistory* history, const uint32_t* orders, double*** coefficients);

}  // extern "C"
