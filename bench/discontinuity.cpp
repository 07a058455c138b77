// Cost of the discontinuity check that runs after every submodel call of every evaluation, on
// the path where the submodel reports nothing, and of a locked branch choice.
#include <benchmark/benchmark.h>

#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

namespace {

struct BenchSystem {
    ZYRSystem* system = nullptr;
    BenchSystem()
    {
        zyr::runtime::InstallSystemParts();
        CreateSystem(&system, 41, 1460, 41, 84);
        SetCurrentSystem(system);
    }
    ~BenchSystem()
    {
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system);
    }
};

void BM_CheckSubmodelDisconFlag_NothingReported(benchmark::State& state)
{
    BenchSystem b;
    int start = 2, flag = 2, seen = 0;
    for (auto _ : state) {
        int submodel = 2;
        SetDisconModeAndState(&submodel);
        CheckSubmodelDisconFlag(b.system, &flag, &submodel, &start, "THC000", 1, &seen);
        benchmark::DoNotOptimize(flag);
    }
}
BENCHMARK(BM_CheckSubmodelDisconFlag_NothingReported);

void BM_DisconMin_Locked(benchmark::State& state)
{
    BenchSystem b;
    int mode = 2;
    SetDisconModeAndState(&mode);
    double x = 1.0, y = 2.0;
    int branch = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(DisconMin(&x, &y, &branch));
    }
}
BENCHMARK(BM_DisconMin_Locked);

}  // namespace

BENCHMARK_MAIN();
