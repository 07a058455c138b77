/*
 * Keeps one polynomial of degree at most 3 per item around an origin time, and a four-slot ring of
 * samples from which extrapolation polynomials are built in the same four-coefficient layout. The
 * create functions allocate every part and release partial work on failure; the free functions
 * accept null and clear the caller's pointer. PushSample advances the ring before storing, and
 * BuildExtrapolation reads the latest slot and the three before it. Evaluation sums each item's
 * terms in powers of t minus the origin.
 */
#include "run/time_polynomials.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/c_arrays.h"

namespace {

using zyr::runtime::AllocateZeroed;

// A null out also returns -3, the same code the setters give for a degree above 3.
constexpr int kOutOfMemory = -3;
constexpr int kBadDegree = -3;

double** NewCoefficientArrays(uint32_t count)
{
    // Asks for at least one slot so a zero count is never a zero-size request; that slot then
    // holds no coefficient array.
    auto** arrays = AllocateZeroed<double*>(count ? count : 1);
    if (!arrays) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // Always four doubles, c0..c3, whatever the degree, so a copy of degree + 1 values fits.
        arrays[i] = AllocateZeroed<double>(4);
        if (!arrays[i]) {
            for (uint32_t j = 0; j < i; ++j) free(arrays[j]);
            free(arrays);
            return nullptr;
        }
    }
    return arrays;
}

void FreeCoefficientArrays(double** arrays, uint32_t count)
{
    if (!arrays) return;
    for (uint32_t i = 0; i < count; ++i) free(arrays[i]);
    free(arrays);
}

}  // namespace

extern "C" {

// Every part is allocated; a failure releases what was made and returns -3.
int CreateTimePolynomials(TimePolynomials** out, uint32_t count)
{
    if (!out) return kOutOfMemory;
    auto* p = AllocateZeroed<TimePolynomials>(1);
    if (!p) return kOutOfMemory;
    p->count = count;
    p->degrees = AllocateZeroed<uint32_t>(count ? count : 1);
    p->coefficients = NewCoefficientArrays(count);
    // With count 0 no coefficient array is required, since freeing then touches no items.
    if (!p->degrees || (!p->coefficients && count > 0)) {
        // Freeing copes with the half-built record because every missing part is null.
        FreeTimePolynomials(&p);
        return kOutOfMemory;
    }
    *out = p;
    return 0;
}

int FreeTimePolynomials(TimePolynomials** polynomials)
{
    if (!polynomials || !*polynomials) return 0;
    TimePolynomials* p = *polynomials;
    FreeCoefficientArrays(p->coefficients, p->count);
    free(p->degrees);
    free(p);
    *polynomials = nullptr;
    return 0;
}

int SetTimePolynomialsOrigin(TimePolynomials* p, double t0)
{
    if (p) p->t0 = t0;
    return 0;
}

int SetTimePolynomials(TimePolynomials* p, const uint32_t* degrees, const double* const* coefficients)
{
    if (!p) return 0;
    for (uint32_t i = 0; i < p->count; ++i) {
        // The check runs item by item, so items before a bad degree are already written when -3
        // comes back.
        if (degrees[i] > 3) return kBadDegree;
        p->degrees[i] = degrees[i];
        // Coefficients above the degree keep older values but are never read, since evaluation
        // stops at the degree.
        memcpy(p->coefficients[i], coefficients[i], (degrees[i] + 1) * sizeof(double));
    }
    return 0;
}

int SetTimePolynomial(TimePolynomials* p, uint32_t index, uint32_t degree, const double* coefficients)
{
    if (!p || index >= p->count) return 0;
    if (degree > 3) return kBadDegree;
    p->degrees[index] = degree;
    memcpy(p->coefficients[index], coefficients, (degree + 1) * sizeof(double));
    return 0;
}

int EvalTimePolynomials(const TimePolynomials* p, double t, double* out)
{
    if (!p) return 0;
    double dt = t - p->t0;
    for (uint32_t i = 0; i < p->count; ++i) {
        double value = 0.0;
        for (uint32_t k = 0; k <= p->degrees[i]; ++k)
            value += p->coefficients[i][k] * std::pow(dt, static_cast<double>(k));
        out[i] = value;
    }
    return 0;
}

int CreateSampleHistory(SampleHistory** out, uint32_t count, int mode)
{
    if (!out) return kOutOfMemory;
    auto* h = AllocateZeroed<SampleHistory>(1);
    if (!h) return kOutOfMemory;
    h->count = count;
    h->mode = mode;
    h->latest = 3;  // the first sample goes into slot 0
    if (count > 0) {
        h->orders = AllocateZeroed<uint32_t>(count);
        h->coefficients = NewCoefficientArrays(count);
        bool failed = !h->orders || !h->coefficients;
        for (double*& samples : h->samples) {
            samples = AllocateZeroed<double>(count);
            failed = failed || !samples;
        }
        if (failed) {
            FreeSampleHistory(&h);
            return kOutOfMemory;
        }
    }
    *out = h;
    return 0;
}

int FreeSampleHistory(SampleHistory** history)
{
    if (!history || !*history) return 0;
    SampleHistory* h = *history;
    free(h->orders);
    FreeCoefficientArrays(h->coefficients, h->count);
    for (double* samples : h->samples) free(samples);
    free(h);
    *history = nullptr;
    return 0;
}

int PushSample(SampleHistory* h, double t, const double* values)
{
    if (!h) return -3;
    // Starting from 3 the first push lands in slot 0; the fifth overwrites slot 0, the oldest
    // sample.
    h->latest = (h->latest + 1) % 4;
    if (h->count > 0) memcpy(h->samples[h->latest], values, h->count * sizeof(double));
    h->times[h->latest] = t;
    if (h->stored < 4) ++h->stored;
    return 0;
}

// Extrapolation polynomials in powers of (t - tc), tc the latest sample time, through the last
// order + 1 samples (Newton's divided differences, re-expanded around tc). Order 3 gives the
// cubic through the four stored samples.
int BuildExtrapolation(SampleHistory* h, const uint32_t* orders, double*** coefficients)
{
    if (!h || h->count == 0) return 0;
    for (uint32_t i = 0; i < h->count; ++i) h->orders[i] = orders[i];
    if (h->stored > 0) {
        // p, q and r are the slots one, two and three pushes before c; for c = 1 they are 0, 3 and
        // 2.
        const int c = h->latest, p = (c + 3) % 4, q = (c + 2) % 4, r = (c + 1) % 4;
        const double tc = h->times[c], tp = h->times[p], tq = h->times[q], tr = h->times[r];
        // Samples at a time already sampled carry no slope: the order stops before the first
        // repeated time (a divided difference over it would be 0/0).
        uint32_t distinct = static_cast<uint32_t>(h->stored - 1);
        // Example: pushes at t = 0, 1, 1 give tc == tp, so every item falls to a constant.
        if (distinct >= 1 && tc == tp) distinct = 0;
        if (distinct >= 2 && (tq == tp || tq == tc)) distinct = 1;
        if (distinct >= 3 && (tr == tq || tr == tp || tr == tc)) distinct = 2;
        for (uint32_t i = 0; i < h->count; ++i) {
            // The requested order is capped at 3, then at the number of distinct earlier times.
            uint32_t order = orders[i] > 3 ? 3 : orders[i];
            if (order > distinct) order = distinct;
            const double yc = h->samples[c][i];
            double k[4] = {yc, 0.0, 0.0, 0.0};
            if (order >= 1) {
                const double yp = h->samples[p][i];
                double l = (yc - yp) / (tc - tp);
                k[1] = l;
                if (order >= 2) {
                    const double yq = h->samples[q][i];
                    double lp = (yp - yq) / (tp - tq);
                    double d = (l - lp) / (tc - tq);
                    k[2] = d;
                    // The Newton term d(t-tc)(t-tp) equals d(s^2 + (tc-tp)s). Example: y = t^2
                    // sampled at 0, 1, 2 gives l = 3, d = 1, k = {4, 4, 1}, which is (2 + s)^2.
                    k[1] = l + d * (tc - tp);
                    if (order == 3) {
                        // third divided difference e; the cubic term e (t-tc)(t-tp)(t-tq) in
                        // powers of s = t - tc adds e*a*b*s + e*(a+b)*s^2 + e*s^3 with
                        // a = tc - tp, b = tc - tq.
                        const double yr = h->samples[r][i];
                        double lq = (yq - yr) / (tq - tr);
                        double dp = (lp - lq) / (tp - tr);
                        double e = (d - dp) / (tc - tr);
                        double a = tc - tp, b = tc - tq;
                        k[1] += e * a * b;
                        k[2] += e * (a + b);
                        k[3] = e;
                    }
                }
                // Only with order 1 or more is the constant replaced by the previous sample; an
                // order-0 item keeps the latest value.
                if (h->mode == 1) k[0] = yp;
            }
            memcpy(h->coefficients[i], k, sizeof k);
        }
    }
    // Hands out the history's own arrays, overwritten by the next build; with no stored samples
    // they keep their earlier contents.
    if (coefficients) *coefficients = h->coefficients;
    return 0;
}

}  // extern "C"
