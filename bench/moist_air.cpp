// The convective exchange of the battery pack's fins as every model evaluation makes it: THGCV2
// on a vertical plate 60 x 330 mm in moist air (1 atm, 50 %, 3 m/s) with the wall and air
// temperatures changing from call to call, and the four moist-air routines it calls.
#include <benchmark/benchmark.h>

#include "bench/bench_system.h"
#include "properties/moist_air/moist_air.h"
#include "core/run_flags.h"
#include "submodels/thermal/convection/th_convection.h"

namespace {

struct Setup {
    Setup()
    {
        system = zyr::bench::MakeBenchSystem(1, 1, 1, true);
        SetRunType(ZYR_RUN_DYNAMIC);
        double p = 101325.0, T = 300.0, w = 0.01;
        thmah_(&p, &T, &w);  // the library's set-up, once
    }
    ZYRSystem* system = nullptr;
};

Setup& Once()
{
    static Setup setup;
    return setup;
}

// Temperatures that change at every call, within 15 to 45 degC.
struct Sweep {
    double t = 0.0;
    double Next()
    {
        t += 0.37;
        if (t > 30.0) t -= 30.0;
        return 15.0 + t;
    }
};

void BM_thgcv2_moist_air(benchmark::State& state)
{
    Once();
    double rp[20] = {100,    50,    90,     60, 330, 10,  1.01325, 50,  1.2, 1005,
                     0.0185, 0.026, 0.0033, 12, 3,   1e3, 1e9,     1e3, 1e5, 1};
    int ip[2] = {1, 1}, is[5] = {0, 0, 0, 0, 0}, n = 1;
    double rs[4] = {0, 0, 0, 0};
    char* tp[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    thgcv2in_(&n, rp, ip, tp, rs, is);
    double dh1, Re, Pr, Gr, NuFree, NuForced, hconv;
    Sweep wall, air;
    air.t = 11.0;
    for (auto _ : state) {
        double tw = wall.Next(), tf = air.Next();
        thgcv2_(&n, &dh1, &tw, &tf, &Re, &Pr, &Gr, &NuFree, &NuForced, &hconv, rp, ip, tp, rs, is);
        benchmark::DoNotOptimize(dh1);
    }
}
BENCHMARK(BM_thgcv2_moist_air);

void BM_thmawrh(benchmark::State& state)
{
    Once();
    double p = 101325.0, RH = 50.0, w;
    int capped;
    Sweep s;
    for (auto _ : state) {
        double T = s.Next() + 273.15;
        thmawrh_(&p, &T, &RH, &w, &capped);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_thmawrh);

void BM_thmah(benchmark::State& state)
{
    Once();
    double p = 101325.0, w = 0.01;
    Sweep s;
    for (auto _ : state) {
        double T = s.Next() + 273.15;
        benchmark::DoNotOptimize(thmah_(&p, &T, &w));
    }
}
BENCHMARK(BM_thmah);

void BM_thmarhocp(benchmark::State& state)
{
    Once();
    double p = 101325.0, w = 0.01, rho, beta, cp;
    Sweep s;
    for (auto _ : state) {
        double T = s.Next() + 273.15;
        thmarhocp_(&p, &w, &T, &rho, &beta, &cp);
        benchmark::DoNotOptimize(cp);
    }
}
BENCHMARK(BM_thmarhocp);

void BM_thmatrans(benchmark::State& state)
{
    Once();
    double p = 101325.0, w = 0.01, mu, lambda;
    Sweep s;
    for (auto _ : state) {
        double TC = s.Next();
        thmatrans_(&p, &TC, &w, &mu, &lambda);
        benchmark::DoNotOptimize(lambda);
    }
}
BENCHMARK(BM_thmatrans);

}  // namespace

BENCHMARK_MAIN();
