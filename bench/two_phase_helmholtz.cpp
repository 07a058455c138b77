// Two-phase fluids on their Helmholtz-energy equations: water (IAPWS-95) and R134A (code 3).
// The property calls of the gas library at a new state every call and repeated at one state
// (the core's caches), and the set-up of water with its traced saturation curves.
#include <benchmark/benchmark.h>

#include "bench/bench_system.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_system.h"
#include "core/at_end.h"

namespace {

// Creates a bench system on construction. On destruction it runs the at-end callbacks, frees their
// registry and deletes the system.
struct Run {
    ZYRSystem* system;
    Run() : system(zyr::bench::MakeBenchSystem(3, 10, 2, false)) {}
    ~Run()
    {
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system);
    }
};

int Load(int index)
{
    int entry = 0, idx = index;
    double w = 1.0;
    // Passes 3 as the equation code for both fluids, with weight 1 for the single component.
    tpf_load_fluid(index, 3, 1, &idx, &w, 1, 1, &entry);
    return entry;
}

// 64 single-phase states of each fluid: liquid, vapour and supercritical.
struct States {
    double v[64], t[64];
    explicit States(bool water)
    {
        for (int i = 0; i < 64; ++i) {
            // Even indices are liquid and odd ones vapour. For water, liquid density runs from 950
            // to 1012 at 300 to 362 K, and vapour from 0.6 to 6.8 at 453 to 639 K. For the other
            // fluid, liquid runs from 1250 to 1312 at 230 to 261 K, and vapour from 5.5 to 36.5 at
            // 322 to 446 K.
            const bool liquid = i % 2 == 0;
            if (water) {
                v[i] = liquid ? 1.0 / (950.0 + i) : 1.0 / (0.5 + 0.1 * i);
                t[i] = liquid ? 300.0 + i : 450.0 + 3.0 * i;
            } else {
                v[i] = liquid ? 1.0 / (1250.0 + i) : 1.0 / (5.0 + 0.5 * i);
                t[i] = liquid ? 230.0 + 0.5 * i : 320.0 + 2.0 * i;
            }
        }
    }
};

template <double (*F)(double*, double*, int*), int Index, bool Repeat>
void BM_Property(benchmark::State& state)
{
    Run run;
    int n = Load(Index);
    // Index 5 selects the water states, and any other index selects the second set.
    States s(Index == 5);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(&s.v[i], &s.t[i], &n));
        // With Repeat set, i stays 0, so every call sees the same state and the timing shows the
        // cached path.
        if (!Repeat) i = (i + 1) & 63;
    }
}

BENCHMARK_TEMPLATE(BM_Property, tpf_p_vt_, 5, false)->Name("water/tpf_p_vt_/new_state");
BENCHMARK_TEMPLATE(BM_Property, tpf_h_vt_, 5, false)->Name("water/tpf_h_vt_/new_state");
BENCHMARK_TEMPLATE(BM_Property, tpf_cp_vt_, 5, false)->Name("water/tpf_cp_vt_/new_state");
BENCHMARK_TEMPLATE(BM_Property, tpf_p_vt_, 5, true)->Name("water/tpf_p_vt_/repeat");
BENCHMARK_TEMPLATE(BM_Property, tpf_h_vt_, 5, true)->Name("water/tpf_h_vt_/repeat");
BENCHMARK_TEMPLATE(BM_Property, tpf_cp_vt_, 5, true)->Name("water/tpf_cp_vt_/repeat");
BENCHMARK_TEMPLATE(BM_Property, tpf_p_vt_, 12, false)->Name("r134a/tpf_p_vt_/new_state");
BENCHMARK_TEMPLATE(BM_Property, tpf_h_vt_, 12, false)->Name("r134a/tpf_h_vt_/new_state");
BENCHMARK_TEMPLATE(BM_Property, tpf_cp_vt_, 12, false)->Name("r134a/tpf_cp_vt_/new_state");
BENCHMARK_TEMPLATE(BM_Property, tpf_p_vt_, 12, true)->Name("r134a/tpf_p_vt_/repeat");
BENCHMARK_TEMPLATE(BM_Property, tpf_h_vt_, 12, true)->Name("r134a/tpf_h_vt_/repeat");
BENCHMARK_TEMPLATE(BM_Property, tpf_cp_vt_, 12, true)->Name("r134a/tpf_cp_vt_/repeat");

void BM_SetUpWater(benchmark::State& state)
{
    for (auto _ : state) {
        // Building Run inside the loop gives each load a fresh system. The system's creation and
        // teardown are timed along with the set-up.
        Run run;
        benchmark::DoNotOptimize(Load(5));
    }
}
BENCHMARK(BM_SetUpWater)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
