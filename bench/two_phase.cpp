// Two-phase fluid library: the property calls the gas library makes per evaluation on a
// Peng-Robinson fluid (R134A) at changing states, and the set-up of one Peng-Robinson fluid
// (critical-point refinement and 400 traced phase equilibria).
#include <benchmark/benchmark.h>

#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_system.h"
#include "runtime/core/at_end.h"
#include "runtime/core/zyr_system.h"
#include "runtime/run/system_parts.h"

namespace {

struct BenchSystem {
    ZYRSystem* system = nullptr;
    BenchSystem()
    {
        zyr::runtime::InstallSystemParts();
        CreateSystem(&system, 3, 10, 3, 2);
        SetCurrentSystem(system);
    }
    ~BenchSystem()
    {
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system);
    }
};

int LoadR134a()
{
    int entry = 0, idx = 12;
    double w = 1.0;
    tpf_load_fluid(12, 5, 1, &idx, &w, 1, 1, &entry);
    return entry;
}

// 64 states across liquid, vapour and supercritical regions, visited in turn.
struct States {
    double v[64], t[64];
    States()
    {
        for (int i = 0; i < 64; ++i) {
            v[i] = 1.0 / (2.0 + 21.0 * i);
            t[i] = 230.0 + 3.0 * (i % 50);
        }
    }
};

template <double (*F)(double*, double*, int*)>
void BM_Property(benchmark::State& state)
{
    BenchSystem b;
    int n = LoadR134a();
    States s;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(&s.v[i], &s.t[i], &n));
        i = (i + 1) & 63;
    }
}
BENCHMARK_TEMPLATE(BM_Property, tpf_p_vt_)->Name("tpf_p_vt_");
BENCHMARK_TEMPLATE(BM_Property, tpf_h_vt_)->Name("tpf_h_vt_");
BENCHMARK_TEMPLATE(BM_Property, tpf_cp_vt_)->Name("tpf_cp_vt_");

void BM_SetUpPengRobinsonFluid(benchmark::State& state)
{
    for (auto _ : state) {
        BenchSystem b;
        benchmark::DoNotOptimize(LoadR134a());
    }
}
BENCHMARK(BM_SetUpPengRobinsonFluid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
