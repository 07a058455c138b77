// Unit decoding and conversion: what a table reader pays per unit text, and the time a long
// unknown unit takes to fail (each piece of a token is decoded once, so this stays short).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_system.h"
#include "interfaces/instance/instance_state.h"
#include "numerics/units/units.h"
#include "core/at_end.h"
#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

// A current system and the shipped units file for the whole program.
struct Setup {
    Setup()
    {
        system = zyr::bench::MakeBenchSystem(1, 1, 1, true);
        setenv("ZYR", ZYR_SOURCE_DIR "/data", 1);
        GetUnitsDatabase();
    }
    ZYRSystem* system = nullptr;
};

Setup& Once()
{
    static Setup setup;
    return setup;
}

void BM_UnknownTokenFails(benchmark::State& state)
{
    Once();
    // made of letters that decode ("m" is a unit and a prefix) so that every cut is tried
    const std::string token = std::string(static_cast<size_t>(state.range(0)) - 1, 'm') + "q";
    for (auto _ : state) {
        double factor = 0;
        Unit* unit = nullptr;
        benchmark::DoNotOptimize(DecodeUnitToken(token.c_str(), &factor, &unit));
    }
    state.counters["pieces"] = static_cast<double>(zyr::numerics::LastUnitDecodeWork());
}
BENCHMARK(BM_UnknownTokenFails)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_ConversionOfUnits(benchmark::State& state)
{
    Once();
    for (auto _ : state) {
        double a = 0, b = 0;
        benchmark::DoNotOptimize(GetUnitConversion("degC", "K", &a, &b));
        benchmark::DoNotOptimize(GetUnitConversion("kW*h", "J", &a, &b));
        benchmark::DoNotOptimize(GetUnitConversion("W/m**2/degC", "W/m**2/K", &a, &b));
    }
}
BENCHMARK(BM_ConversionOfUnits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
