// Two-phase mixtures: the set-up of R410A built as a mixture of its constituents (spinodals,
// phase envelope, saturation splines) and the property calls p, h, viscosity and thermal
// conductivity at changing states.
#include <benchmark/benchmark.h>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_system.h"
#include "core/at_end.h"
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

int LoadR410aMixture()
{
    int count = 0, idx[5], entry = 0;
    double w[5];
    tpf_predefined_mixture(25, &count, idx, w);
    tpf_load_fluid(25, 6, count, idx, w, 1, 1, &entry);
    return entry;
}

void BM_SetUpR410aMixture(benchmark::State& state)
{
    for (auto _ : state) {
        BenchSystem b;
        benchmark::DoNotOptimize(LoadR410aMixture());
    }
}
BENCHMARK(BM_SetUpR410aMixture)->Unit(benchmark::kMillisecond);

// 64 states across liquid, vapour and supercritical regions, visited in turn.
template <double (*F)(double*, double*, int*)>
void BM_Property(benchmark::State& state)
{
    BenchSystem b;
    int n = LoadR410aMixture();
    double v[64], t[64];
    for (int i = 0; i < 64; ++i) {
        v[i] = 1.0 / (2.0 + 17.0 * i);
        t[i] = 240.0 + 3.0 * (i % 50);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(&v[i], &t[i], &n));
        i = (i + 1) & 63;
    }
}
BENCHMARK_TEMPLATE(BM_Property, tpf_p_vt_)->Name("R410A mixture tpf_p_vt_");
BENCHMARK_TEMPLATE(BM_Property, tpf_h_vt_)->Name("R410A mixture tpf_h_vt_");

// The transport entries at 64 single-phase states (the gas library asks them after the state's
// volume from tpf_v_pt_): compressed liquid and vapour along the saturation curves, gas, and
// supercritical states, visited in turn.
template <double (*F)(double*, double*, double*, double*, int*)>
void BM_Transport(benchmark::State& state)
{
    BenchSystem b;
    int n = LoadR410aMixture();
    const tpf_satdata* sd =
        static_cast<const tpf_mix_model*>(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n)->mix_model)->satdata;
    double v[64], t[64], unused = 0.0;
    for (int i = 0; i < 16; ++i) {
        const double ts = 220.0 + 8.0 * i;
        t[4 * i] = t[4 * i + 1] = ts;
        v[4 * i] = 1.0 / (1.03 * tpf_sd_rhol_t(sd, ts));
        v[4 * i + 1] = 1.0 / (0.7 * tpf_sd_rhov_t(sd, ts));
        t[4 * i + 2] = t[4 * i + 3] = 350.0 + 6.0 * i;
        v[4 * i + 2] = 1.0 / (10.0 + 60.0 * i);
        v[4 * i + 3] = 1.0 / (1.5 * tpf_sd_rhov_t(sd, ts) + 20.0);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(&unused, &v[i], &t[i], &unused, &n));
        i = (i + 1) & 63;
    }
}
BENCHMARK_TEMPLATE(BM_Transport, tpf_mu_vt_)->Name("R410A mixture tpf_mu_vt_");
BENCHMARK_TEMPLATE(BM_Transport, tpf_lambda_vt_)->Name("R410A mixture tpf_lambda_vt_");

double FourAtOneState(double*, double* v, double* t, double*, int* n)
{
    double u = 0.0;
    return tpf_p_vt_(v, t, n) + tpf_h_vt_(v, t, n) + tpf_mu_vt_(&u, v, t, &u, n) + tpf_lambda_vt_(&u, v, t, &u, n);
}
// p, h, viscosity and conductivity asked in turn at each of the transport states.
BENCHMARK_TEMPLATE(BM_Transport, FourAtOneState)->Name("R410A mixture p, h, mu, lambda at one state");

}  // namespace

BENCHMARK_MAIN();
