// Start-up spline builds of the liquid library: the specific-heat-ratio spline and the fluid
// isentropic-temperature spline of liquid water (fluid 203) and of a fluid with cavitation
// model 3 whose vapour pressures are expressions of temperature; the isentropic-temperature
// spline of a node of that fluid with transported gas; and the isentropic bulk modulus
// through the gamma spline against its direct computation. Goal: each build <= 0.5 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_system.h"
#include "interfaces/instance/instance_state.h"
#include "numerics/interpolation/nd_spline.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquid_water.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/sound_speed.h"
#include "properties/liquids/splines.h"
#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

constexpr int kModel3 = 4;

struct Setup {
    Setup()
    {
        system = zyr::bench::MakeBenchSystem(1, 1, 1, true);
        thh_define_fluid_from_data(thh_liquid_water_data, "water", THH_LIQUID_WATER_INDEX, 0);
        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
        d[59] = 1.0;  // 1 % gas
        thh_define_fluid_from_data(d.data(), "model 3", kModel3, 3);
        int index = kModel3;
        thh_set_pvap_laws_("0.03+0.0004*T*T", "0.02+0.0003*T*T", &index);
        th_fluid* f = thh_fluid_record(&index);
        f->psat = 5e6;
    }
    ZYRSystem* system = nullptr;
};

Setup& Once()
{
    static Setup setup;
    return setup;
}

template <int (*Build)(int*), int Index>
void BM_Build(benchmark::State& state)
{
    Once();
    int index = Index;
    for (auto _ : state) benchmark::DoNotOptimize(Build(&index));
}

BENCHMARK_TEMPLATE(BM_Build, tfcreate_gamma_spline_, THH_LIQUID_WATER_INDEX)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Build, tfcreate_isentropic_temp_spline_, THH_LIQUID_WATER_INDEX)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Build, tfcreate_gamma_spline_, kModel3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Build, tfcreate_isentropic_temp_spline_, kModel3)->Unit(benchmark::kMillisecond);

// The node spline of a model-3 node with transported gas (aeration mode 3): 40 pressures x 10 xt
// x 5 xu values, each integrated along its path from the node's starting state.
void BM_NodeSpline(benchmark::State& state)
{
    Once();
    int index = kModel3;
    th_fluid* f = thh_fluid_record(&index);
    const int mode = f->aeration_mode, inittemp = f->inittemp;
    f->aeration_mode = 3;
    f->inittemp = 2;
    double p = 3e6, T = 25.0, xt = 5e-4, xu = 1e-4;
    thh_node node;
    thh_state_init_gas(&node, &p, &T, &index, &xt, &xu);
    for (auto _ : state) {
        node.isentropic_spline = -1;
        benchmark::DoNotOptimize(tfcreate_isentropic_temp_node_(&node));
        if (node.isentropic_spline >= 0) splfree(&node.isentropic_spline);
    }
    f->aeration_mode = mode;
    f->inittemp = inittemp;
}
BENCHMARK(BM_NodeSpline)->Unit(benchmark::kMillisecond);

// Isentropic bulk modulus of the model-3 fluid at changing states, through its gamma spline
// (spline) or computed directly (no spline).
void BM_BulkIsentropic(benchmark::State& state)
{
    Once();
    int index = kModel3;
    th_fluid* f = thh_fluid_record(&index);
    f->aeration_mode = 1;
    tfcreate_gamma_spline_(&index);
    const int handle = f->gamma_spline;
    if (state.range(0) == 0) f->gamma_spline = -1;
    int k = 0;
    for (auto _ : state) {
        double p = 1e6 + 1e5 * (k & 63), T = 10.0 + (k & 31);
        benchmark::DoNotOptimize(tfbulkispti_(&p, &T, &index));
        ++k;
    }
    f->gamma_spline = handle;
}
BENCHMARK(BM_BulkIsentropic)->Arg(1)->Arg(0)->ArgName("spline");

// The cost of an ordinary read of an isentrope against that of one entropy evaluation, for liquid
// water (fluid 203) and the model-3 fluid: the entropy at changing liquid states; the fluid's
// isentrope (temperature mode 2's table) from one start to changing pressures; a node's isentrope
// at changing pressures. A read checks its answer with one entropy evaluation.
template <int Index>
void BM_Entropy(benchmark::State& state)
{
    Once();
    int index = Index, k = 0;
    for (auto _ : state) {
        double p = 2e5 + 1e5 * (k & 63), T = 20.0 + 0.01 * (k & 31);
        benchmark::DoNotOptimize(tfentropypti_(&p, &T, &index));
        ++k;
    }
}
BENCHMARK_TEMPLATE(BM_Entropy, THH_LIQUID_WATER_INDEX);
BENCHMARK_TEMPLATE(BM_Entropy, kModel3);

template <int Index>
void BM_FluidIsentropeRead(benchmark::State& state)
{
    Once();
    int index = Index, k = 0;
    tfcreate_isentropic_temp_spline_(&index);
    double p1 = 1e6, T1 = 20.0;
    for (auto _ : state) {
        double p = 1e6 + 1e5 * (k & 63);
        benchmark::DoNotOptimize(thh_isent_temp_lookup(&p, &p1, &T1, &index));
        ++k;
    }
}
BENCHMARK_TEMPLATE(BM_FluidIsentropeRead, THH_LIQUID_WATER_INDEX);
BENCHMARK_TEMPLATE(BM_FluidIsentropeRead, kModel3);

template <int Index>
void BM_NodeIsentropeRead(benchmark::State& state)
{
    Once();
    int index = Index, k = 0;
    th_fluid* f = thh_fluid_record(&index);
    const int inittemp = f->inittemp;
    f->inittemp = 2;
    double p = 2e5, T = 20.0;
    thh_node node;
    thh_state_init(&node, &p, &T, &index);
    node.isentropic_spline = -1;
    tfcreate_isentropic_temp_node_(&node);
    for (auto _ : state) {
        p = 2e5 + 1e5 * (k & 63);
        benchmark::DoNotOptimize(thh_isentropic_temperature(&node));
        ++k;
    }
    if (node.isentropic_spline >= 0) splfree(&node.isentropic_spline);
    f->inittemp = inittemp;
}
BENCHMARK_TEMPLATE(BM_NodeIsentropeRead, THH_LIQUID_WATER_INDEX);
BENCHMARK_TEMPLATE(BM_NodeIsentropeRead, kModel3);

}  // namespace

BENCHMARK_MAIN();
