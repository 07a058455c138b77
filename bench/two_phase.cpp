// Two-phase fluid library: the property calls the gas library makes per evaluation on a
// Peng-Robinson fluid (R134A) at changing states (the volume at (p, T), then the properties at that
// volume), the (p, h) flash from a warm cache, and the set-up of one Peng-Robinson fluid
// (critical-point refinement and 400 traced phase equilibria).
#include <benchmark/benchmark.h>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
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

// One state of a gas with two-phase properties as the gas library evaluates it: the volume at
// (p, T) without phase tracking, then h, s, cp and the two pressure derivatives at that volume.
// 64 (p, T) states across liquid, vapour and supercritical regions, visited in turn.
void BM_StateFromPressureAndTemperature(benchmark::State& state)
{
    BenchSystem b;
    int n = LoadR134a();
    double p[64], t[64];
    for (int i = 0; i < 64; ++i) {
        p[i] = 1e5 * (1.0 + 0.9 * i);
        t[i] = 230.0 + 3.0 * (i % 50);
    }
    int i = 0;
    for (auto _ : state) {
        int phase = -1, crossed = 0;
        double v = tpf_v_pt_(&p[i], &t[i], &phase, &crossed, &n);
        benchmark::DoNotOptimize(tpf_h_vt_(&v, &t[i], &n));
        benchmark::DoNotOptimize(tpf_s_vt_(&v, &t[i], &n));
        benchmark::DoNotOptimize(tpf_cp_vt_(&v, &t[i], &n));
        benchmark::DoNotOptimize(tpf_dpdv_vt_(&v, &t[i], &n));
        benchmark::DoNotOptimize(tpf_dpdt_vt_(&v, &t[i], &n));
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_StateFromPressureAndTemperature)->Name("tpf_v_pt_+h,s,cp,dpdv,dpdt");

// The (p, h) flash in discontinuity mode 0 from a warm cache: each request lies 200 J/kg from the
// previous one along an isobar (superheated vapour at 3 bar, then liquid at 20 bar).
void BM_FlashFromWarmCache(benchmark::State& state)
{
    BenchSystem b;
    int n = LoadR134a();
    const double p = state.range(0) == 0 ? 3e5 : 2e6, t0 = state.range(0) == 0 ? 300.0 : 280.0;
    int count = 0;
    double t = t0, v = tpf_v_pt1_(const_cast<double*>(&p), &t, &count, &n);
    const double h0 = tpf_h_vt_(&v, &t, &n);
    double h[64];
    for (int i = 0; i < 64; ++i) h[i] = h0 + 200.0 * (i < 32 ? i : 64 - i);
    double cache[4] = {0, 0, 0, 0}, pp = p, vo = 0, to = 0;
    tpf_flash_ph_(&pp, &h[0], &vo, &to, cache, &n);  // first call of the run: fills the cache
    b.system->firstCall = 0;
    int mode = 0;
    SetDisconModeAndState(&mode);
    int i = 1;
    for (auto _ : state) {
        tpf_flash_ph_(&pp, &h[i], &vo, &to, cache, &n);
        benchmark::DoNotOptimize(to);
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_FlashFromWarmCache)->Name("tpf_flash_ph_/vapour")->Arg(0);
BENCHMARK(BM_FlashFromWarmCache)->Name("tpf_flash_ph_/liquid")->Arg(1);

void BM_SetUpPengRobinsonFluid(benchmark::State& state)
{
    for (auto _ : state) {
        BenchSystem b;
        benchmark::DoNotOptimize(LoadR134a());
    }
}
BENCHMARK(BM_SetUpPengRobinsonFluid)->Unit(benchmark::kMillisecond);

// ---- Transport: viscosity and thermal conductivity -------------------------------------------
// tpf_mu_vt_ and tpf_lambda_vt_ of R134A (kind 1 with the crossover enhancement) and R32 (ECS on
// propane), at 64 changing states, and of R32 at one state (shape factors from the cache).

int LoadDefaultFluid(int index)
{
    int entry = 0, idx = index;
    double w = 1.0;
    tpf_load_fluid(index, tpf_default_eos(index), 1, &idx, &w, 1, 1, &entry);
    return entry;
}

// Liquid (1100 to 1300 kg/m3) and vapour (5 to 40 kg/m3) states between 240 K and 340 K.
struct TransportStates {
    double v[64], t[64];
    TransportStates()
    {
        for (int i = 0; i < 64; ++i) {
            const double rho = (i % 2 == 0) ? 1100.0 + 6.0 * (i % 32) : 5.0 + 1.1 * (i % 32);
            v[i] = 1.0 / rho;
            t[i] = 240.0 + 1.5 * i;
        }
    }
};

void BM_TransportPair(benchmark::State& state)
{
    BenchSystem b;
    int n = LoadDefaultFluid(static_cast<int>(state.range(0)));
    TransportStates s;
    const bool same_state = state.range(1) != 0;
    double unused = 0.0;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tpf_mu_vt_(&unused, &s.v[i], &s.t[i], &unused, &n));
        benchmark::DoNotOptimize(tpf_lambda_vt_(&unused, &s.v[i], &s.t[i], &unused, &n));
        if (!same_state) i = (i + 1) & 63;
    }
}
BENCHMARK(BM_TransportPair)->Name("transport_pair_R134A_kind1")->Args({12, 0});

template <double (*F)(double*, double*, double*, double*, int*)>
void BM_TransportOne(benchmark::State& state)
{
    BenchSystem b;
    int n = LoadDefaultFluid(static_cast<int>(state.range(0)));
    TransportStates s;
    double unused = 0.0;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(&unused, &s.v[i], &s.t[i], &unused, &n));
        i = (i + 1) & 63;
    }
}
BENCHMARK_TEMPLATE(BM_TransportOne, tpf_mu_vt_)->Name("tpf_mu_vt_R134A")->Arg(12);
BENCHMARK_TEMPLATE(BM_TransportOne, tpf_lambda_vt_)->Name("tpf_lambda_vt_R134A")->Arg(12);
BENCHMARK(BM_TransportPair)->Name("transport_pair_R32_ecs_new_state")->Args({9, 0});
BENCHMARK(BM_TransportPair)->Name("transport_pair_R32_ecs_same_state")->Args({9, 1});

// ---- end of transport ------------------------------------------------------------------------

}  // namespace

BENCHMARK_MAIN();
