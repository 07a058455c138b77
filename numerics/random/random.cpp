// Random generators and the quantiser.
#include "numerics/random/random.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"

namespace {

RandStructure* g_generators = nullptr;
int g_generatorCount = 0;
RandStructure g_default = {0, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, {}, 1u};
int g_firstUse = 1;

// Every system that makes or seeds a generator holds the release: reset with the first system's
// end, the generators of another instance still running would be gone (its draws refused).
SharedAtEnd g_release = {ResetRandGenerators, 0};

// One step of the linear congruential generator; returns its draw value 0..32767.
int Step(RandStructure* g)
{
    g->state = g->state * 1103515245u + 12345u;  // modulo 2^32 by unsigned wrap-around
    return static_cast<int>((g->state >> 16) & 0x7fffu);
}

void Seed(RandStructure* g, int seed)
{
    // |seed| without overflow for INT_MIN
    g->state = seed < 0 ? 0u - static_cast<uint32_t>(seed) : static_cast<uint32_t>(seed);
    for (int i = 0; i < RAND_SHUFFLE_SIZE; ++i) g->table[i] = Step(g);
}

// The low 32 bits of an integer-valued double, as the signed int that holds them: the value
// itself for every level in the int range.
int LowBits(double n)
{
    const double low = std::fmod(n, 4294967296.0);  // exact, in (-2^32, 2^32)
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(low)));
}

}  // namespace

extern "C" {

double RandUniform(double a, double b, RandStructure* g)
{
    int j;
    do {
        j = static_cast<int>(Step(g) * 100.0 / 32767.0);
    } while (j > RAND_SHUFFLE_SIZE - 1);
    const double v = g->table[j];
    g->table[j] = Step(g);
    return a + (b - a) * v / 32767.0;
}

double RandGauss(double mean, double variance, RandStructure* g)
{
    if (g->spareFlag) {
        g->spareFlag = 0;
        g->currentDeviate = g->spareDeviate;
    } else {
        double u1, u2, s;
        do {
            u1 = 2.0 * RandUniform(0.0, 1.0, g) - 1.0;
            u2 = 2.0 * RandUniform(0.0, 1.0, g) - 1.0;
            s = u1 * u1 + u2 * u2;
        } while (s >= 1.0 || -2.0 * std::log(s) / s < 0.0);
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        g->spareDeviate = u1 * f;
        g->spareFlag = 1;
        g->currentDeviate = u2 * f;
    }
    return mean + std::sqrt(variance) * g->currentDeviate;
}

int InitRandStructure(int* seed, int* kind, double* a, double* b, double* mean, double* variance)
{
    if (*kind == RAND_KIND_GAUSS && *variance < 0.0) {
        FPrintMessage(stderr, "Gaussian distribution requires a positive variance.\n");
        return -1;
    }
    InstallSharedAtEnd(&g_release);
    auto* grown = static_cast<RandStructure*>(
        std::realloc(g_generators, sizeof(RandStructure) * static_cast<size_t>(g_generatorCount + 1)));
    if (!grown) FatalAllocError("InitRandStructure");
    g_generators = grown;
    RandStructure* g = &g_generators[g_generatorCount];
    *g = RandStructure{};
    g->spareFlag = 0;
    g->kind = *kind;
    if (*kind == RAND_KIND_GAUSS) {
        g->mean = *mean;
        g->variance = *variance;
    } else {
        g->a = *a;
        g->b = *b;
    }
    Seed(g, *seed);
    return g_generatorCount++;
}

int zyrrandeval(int* id, double* value)
{
    if (*id < 0 || *id >= g_generatorCount) {
        FPrintMessage(stderr, "Call to zyrrandeval with invalid id %d.\n", *id);
        return 0;
    }
    RandStructure* g = &g_generators[*id];
    *value = g->kind == RAND_KIND_UNIFORM ? RandUniform(g->a, g->b, g) : RandGauss(g->mean, g->variance, g);
    return 1;
}

void ResetRandGenerators(int, int)
{
    g_firstUse = 1;
    g_default.spareFlag = 0;
    g_default.state = 1u;
    std::free(g_generators);
    g_generators = nullptr;
    g_generatorCount = 0;
}

int SeedDefaultRand(int* seed)
{
    InstallSharedAtEnd(&g_release);
    if (!g_firstUse) return 0;
    g_firstUse = 0;
    Seed(&g_default, *seed);
    return static_cast<int>(g_default.state);
}

double DefaultRandUniform(double* a, double* b) { return RandUniform(*a, *b, &g_default); }

double DefaultRandGauss(double* mean, double* variance) { return RandGauss(*mean, *variance, &g_default); }

int GetRandGeneratorCount(void) { return g_generatorCount; }

double quantize(double* x, double* resolution, int* level)
{
    const double q = *resolution;
    // The level is computed and multiplied back in double: clamped to an int it gave 2.147 V for
    // 3.716 V at a resolution of 1e-9. A NaN (or a quotient beyond the doubles) passes through
    // and leaves the held level alone.
    // Rounded half away from zero without adding 0.5, whose sum rounds: 0.49999999999999994 + 0.5
    // is 1, and 2^52 + 1 + 0.5 is 2^52 + 2.
    const double m = std::round(std::fabs(*x) / q);
    if (!std::isfinite(m)) return *x;
    const double n = (*x < 0.0 && m != 0.0) ? -m : m;
    // The caller's store is one int, so it holds the level's low 32 bits, which are the level
    // itself within the int range. Past it, the held level is the one nearest the current level
    // with those bits: exact while the level moves by less than 2^31 under a lock, and any move
    // that is not a whole multiple of 2^32 is reported.
    const int bits = LowBits(n);
    if (GetDisconMode() == 0) {
        *level = bits;
        return n * q;
    }
    if (bits == *level) return n * q;
    const int changed = 1;
    FlagDiscon(&changed);
    const int32_t back = static_cast<int32_t>(static_cast<uint32_t>(*level) - static_cast<uint32_t>(bits));
    return (n + back) * q;
}

}  // extern "C"
