// Cost of submodel calculations through the call frame of the model's evaluation (flag into the
// cell and the discontinuity record, the call, the result state, the discontinuity check): the
// threshold switch SW00, the quantizer QUAN0, the zero-order hold ZOH00 and the seven pieces of
// one DC/DC converter (losses from an efficiency), per call, on the common path of a locked and
// reporting evaluation where every held branch still holds; the frame alone for comparison; and
// the converter's losses piece on a losses table against a bare streval of the same table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "numerics/strfun/string_functions.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "submodels/submodels.h"

namespace {

// Sets up a dynamic run with firstCall cleared, so calls take the non-first path. It also holds a
// 4096-entry input ring. start, flag and seen persist across calls, because Frame hands them to
// CheckSubmodelDisconFlag by pointer.
struct Fixture {
    ZYRSystem* system = nullptr;
    std::vector<double> inputs;
    int start = 2, flag = 2, seen = 0;

    Fixture()
    {
        system = zyr::bench::MakeBenchSystem(41, 1460, 84, false);
        SetRunType(ZYR_RUN_DYNAMIC);
        system->firstCall = 0;
        // Inputs range from 0.1 to 1.9.
        for (int k = 0; k < 4096; ++k) inputs.push_back(1.0 + 0.9 * std::sin(k * 0.01));
    }
    ~Fixture()
    {
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system);
    }
    // The mask lets callers add offsets such as k + 13 without going out of bounds.
    double input(size_t k) const { return inputs[k & 4095]; }

    // The per-call handling of the model's evaluation around one calculation.
    template <class Call>
    void Frame(const char* type, int instance, int evaluationFlag, Call&& call)
    {
        // The cell starts as the evaluation flag, and start and flag are reset to it each call, so
        // no state carries over between frames. After the call, a cell of 2 or less is replaced by
        // the discontinuity state before the check.
        int submodel = evaluationFlag;
        start = evaluationFlag;
        flag = evaluationFlag;
        SetDisconModeAndState(&submodel);
        call(&submodel);
        if (submodel <= 2) submodel = GetDisconState();
        CheckSubmodelDisconFlag(system, &flag, &submodel, &start, type, instance, &seen);
    }
};

void PerCall(benchmark::State& state, int callsPerIteration)
{
    // kIsIterationInvariantRate multiplies the count by the iterations and divides by the time,
    // and kInvert turns that into seconds per call. With 7 calls per iteration, the figure is the
    // iteration time divided by 7.
    state.counters["per_call"] = benchmark::Counter(
        callsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FrameOnly(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        // The lambda only touches the cell, so this measures the frame cost without any submodel
        // work.
        f.Frame("SW00", 1, 2, [&](int* cell) { benchmark::DoNotOptimize(*cell); });
        benchmark::DoNotOptimize(f.flag);
    }
    PerCall(state, 1);
}
BENCHMARK(BM_FrameOnly);

void BM_SW00(benchmark::State& state)
{
    Fixture f;
    int n = 1, intStore[1] = {0};
    // rp repeats the threshold 5 and the outputs -1 and 2. Inputs of 0.1 to 1.9 never reach 5, so
    // the switch stays on one branch for every call.
    double rp[3] = {5.0, -1.0, 2.0}, thold = 5.0, below = -1.0, above = 2.0, out = 0.0;
    size_t k = 0;
    for (auto _ : state) {
        double in = f.input(k++);
        f.Frame("SW00", 1, 2, [&](int* cell) { sw00_(&n, &out, &in, &thold, &below, &above, rp, intStore, cell); });
        benchmark::DoNotOptimize(out);
    }
    PerCall(state, 1);
}
BENCHMARK(BM_SW00);

void BM_QUAN0(benchmark::State& state)
{
    Fixture f;
    int n = 1, intStore[1] = {0};
    double rp[1] = {10.0}, resol = 10.0, out = 0.0, t = 0.0;
    size_t k = 0;
    for (auto _ : state) {
        double in = f.input(k++);
        f.Frame("QUAN0", 1, 2, [&](int* cell) { quan0_(&n, &out, &in, &resol, rp, intStore, cell, &t); });
        benchmark::DoNotOptimize(out);
    }
    PerCall(state, 1);
}
BENCHMARK(BM_QUAN0);

void BM_ZOH00(benchmark::State& state)
{
    Fixture f;
    int n = 1;
    // The next sample time of 1e9 lies far beyond t = 0.5.
    double rp[2] = {0.1, 0.0}, out = 0.0, tnext = 1e9, t = 0.5;
    StartDisconStep(0.4);
    size_t k = 0;
    for (auto _ : state) {
        double in = f.input(k++);
        f.Frame("ZOH00", 1, 2, [&](int* cell) { zoh00_(&n, &out, &in, &tnext, rp, cell, &t); });
        benchmark::DoNotOptimize(out);
    }
    PerCall(state, 1);
}
BENCHMARK(BM_ZOH00);

// The seven pieces of one converter with losses from an efficiency, in the model's order.
void BM_ConverterEfficiency(benchmark::State& state)
{
    Fixture f;
    int n = 1, ip[5] = {1, 1, 1, 1, 1}, is[5] = {1, 0, 0, 0, 0};
    double rp[2] = {0.95, 1.0};
    char text[] = "";
    char* tp[1] = {text};
    double v2 = 0.0, v3 = 0.0, v5 = 0.0, v6 = 0.0, temperature = 25.0, command = 0.0;
    double Uout = 0, Uin = 0, Iout = 0, Ku = 0, dh4 = 0, Iin = 0, act = 0, power = 0;
    size_t k = 0;
    const char* type = "ESCSDCDCI06";
    for (auto _ : state) {
        // The offsets 7 and 13 take the three inputs from different points of the ring. v3 spans
        // 3.61 to 3.79, v5 spans 48.1 to 49.9, and command spans -0.8 to 2.8.
        v3 = 3.6 + 0.1 * f.input(k);
        v5 = 48.0 + f.input(k + 7);
        command = 2.0 * f.input(k + 13) - 1.0;
        ++k;
        f.Frame(type, n, 2, [&](int* c) { Uout = escsdcdci06uout_(&n, &v5, &v6, rp, ip, tp, is, c); });
        f.Frame(type, n, 2, [&](int* c) { Uin = escsdcdci06uin_(&n, &v2, &v3, rp, ip, tp, is, c); });
        // Iout, Ku, dh4, Iin and the activity piece read outputs of earlier frames in this
        // iteration. Reordering the frames would feed them values from the previous iteration.
        f.Frame(type, n, 2, [&](int* c) { Iout = escsdcdci06iout_(&n, &command, &Uin, rp, ip, tp, is, c); });
        f.Frame(type, n, 2, [&](int* c) { Ku = escsdcdci06ku_(&n, &Uin, &Uout, rp, ip, tp, is, c); });
        f.Frame(type, n, 2,
                [&](int* c) { dh4 = escsdcdci06dh4_(&n, &temperature, &Uin, &Uout, &Iout, &Ku, rp, ip, tp, is, c); });
        f.Frame(type, n, 2,
                [&](int* c) { Iin = escsdcdci06iin_(&n, &command, &dh4, &Uin, &Uout, &Iout, &Ku, rp, ip, tp, is, c); });
        f.Frame(type, n, 2, [&](int* c) {
            escsdcdci06activity_(&n, &command, &v2, &v3, &dh4, &v5, &v6, &Uin, &Iin, &Uout, &Iout, &Ku, &act, &power,
                                 nullptr, nullptr, rp, ip, tp, is, c);
        });
        benchmark::DoNotOptimize(Iin);
    }
    PerCall(state, 7);
}
BENCHMARK(BM_ConverterEfficiency);

// A losses table over output voltage and output current (the other arguments are unused axes).
struct TableFixture : Fixture {
    std::string dir;
    int ip[5] = {2, 1, 1, 1, 1}, is[5] = {1, -1, 0, 0, 0};
    double rp[2] = {0.0, 1.0};
    std::string path;
    char* tp[1] = {nullptr};

    TableFixture()
    {
        char pattern[] = "/tmp/zyr_bench_submodels_XXXXXX";
        dir = mkdtemp(pattern);
        path = dir + "/losses.data";
        std::ofstream t(path);
        t.precision(17);
        t << "# Table format: 2D\n# axis1_token = Uout\n# axis2_token = Iout\n41 21\n";
        // The Uout axis has 41 points from 40 to 60 in steps of 0.5, and the Iout axis has 21
        // points from -10 to 10.
        for (int i = 0; i <= 40; ++i) t << 40.0 + 0.5 * i << " ";
        t << "\n";
        for (int j = 0; j <= 20; ++j) t << -10.0 + j << " ";
        t << "\n";
        for (int j = 0; j <= 20; ++j)
            for (int i = 0; i <= 40; ++i) t << 2.0 + 0.01 * (40.0 + 0.5 * i) + 0.05 * (-10.0 + j) * (-10.0 + j) << " ";
        t.close();
        // tp points into path's buffer, so path must stay unchanged for as long as tp is used.
        tp[0] = path.data();
        int unused = 0;
        // One set-up call with these rp, ip, tp and is. BM_StrevalLossesTable then passes is[1] to
        // streval as the object.
        escsdcdci06in_(&unused, rp, ip, tp, is, nullptr);
    }
    ~TableFixture() { std::filesystem::remove_all(dir); }
};

void BM_ConverterLossesTable(benchmark::State& state)
{
    TableFixture f;
    int n = 1, cell = 2;
    double Uin = 12.0, Ku = 4.0, temperature = 25.0;
    size_t k = 0;
    for (auto _ : state) {
        // Uout spans 45.4 to 52.6 and Iout spans -3.6 to 3.6, both inside the table axes.
        double Uout = 45.0 + 4.0 * f.input(k), Iout = 4.0 * f.input(k + 11) - 4.0;
        ++k;
        // Called without Frame, with the cell fixed at 2, so only the losses piece is timed.
        double dh4 = escsdcdci06dh4_(&n, &temperature, &Uin, &Uout, &Iout, &Ku, f.rp, f.ip, f.tp, f.is, &cell);
        benchmark::DoNotOptimize(dh4);
    }
}
BENCHMARK(BM_ConverterLossesTable);

void BM_StrevalLossesTable(benchmark::State& state)
{
    TableFixture f;
    double Uin = 12.0, Ku = 4.0, temperature = 25.0;
    size_t k = 0;
    for (auto _ : state) {
        // The point lists the same five arguments, in the same order that dh4 receives them.
        double point[5] = {45.0 + 4.0 * f.input(k), 4.0 * f.input(k + 11) - 4.0, Uin, Ku, temperature};
        ++k;
        double value = 0.0;
        streval(&f.is[1], point, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_StrevalLossesTable);

}  // namespace

BENCHMARK_MAIN();
