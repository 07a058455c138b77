// Liquid-water properties as the moist-air library asks for them at every model evaluation:
// one (p, T, fluid index) call each of density, specific heat, enthalpy, viscosity and
// conductivity of fluid 203 at a changing state, and a node's cached density.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_system.h"
#include "interfaces/instance/instance_state.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquid_water.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/transport.h"
#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

struct Setup {
    Setup()
    {
        system = zyr::bench::MakeBenchSystem(1, 1, 1, true);
        thh_define_fluid_from_data(thh_liquid_water_data, "water", THH_LIQUID_WATER_INDEX, 0);
        InitGlobalThhNodesIfNecessary();
        thh_node* n = nullptr;
        tfcreatethhnode(&n, &node);
        n->fluid_index = THH_LIQUID_WATER_INDEX;
        n->fluid = thh_fluid_record(&n->fluid_index);
        n->p = &p;
        n->T = &T;
        n->kind = THH_KIND_VISCOUS;
        n->xt = &n->xt_own;
        n->xu = &n->xu_own;
        thh_node_refresh(n);
    }
    ZYRSystem* system = nullptr;
    int node = -1;
    double p = 2e5;
    double T = 25.0;
};

Setup& Once()
{
    static Setup setup;
    return setup;
}

// States cycle through 64 (p, T) pairs inside the fluid's limits.
template <double (*F)(double*, double*, int*)>
void BM_Pti(benchmark::State& state)
{
    Once();
    int index = THH_LIQUID_WATER_INDEX;
    unsigned k = 0;
    double sum = 0.0;
    for (auto _ : state) {
        double p = 1e5 + 3e5 * (k & 7);
        double T = 5.0 + 10.0 * ((k >> 3) & 7);
        sum += F(&p, &T, &index);
        ++k;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK_TEMPLATE(BM_Pti, tfrhopti_)->Name("tfrhopti_");
BENCHMARK_TEMPLATE(BM_Pti, tfcppti_)->Name("tfcppti_");
BENCHMARK_TEMPLATE(BM_Pti, tfhpti_)->Name("tfhpti_");
BENCHMARK_TEMPLATE(BM_Pti, tfmupti_)->Name("tfmupti_");
BENCHMARK_TEMPLATE(BM_Pti, tflambdapti_)->Name("tflambdapti_");

void BM_NodeCacheHit(benchmark::State& state)
{
    Setup& s = Once();
    double number = s.node;
    double sum = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        sum += tfrhonode_(&number);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_NodeCacheHit)->Name("tfrhonode_ (cache hit)");

}  // namespace

BENCHMARK_MAIN();
