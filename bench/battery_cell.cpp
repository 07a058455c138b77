// Cost of one battery cell calculation (essbatca01_) with the pack model's options and argument
// list: a 33-point OCV table of soc, ohmic resistance and diffusion RC tables of (soc, Temp),
// static aging of the resistances, operating limits on (warn only), heat from the resistors.
// Beside it, the bare streval calls of the same string functions at the same points (OCV, R0,
// R1, C1 and the four limits), the floor of what the cell can cost. Printed after the run: both
// times per call and their ratio (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "bench/bench_times.h"
#include "numerics/strfun/string_functions.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "submodels/battery/battery_cell.h"

namespace {

const std::string kReference = std::string(ZYR_SOURCE_DIR) + "/tests/submodels/battery/reference/";

struct CellFixture {
    ZYRSystem* system = nullptr;
    std::vector<double> rp = std::vector<double>(66, 0.0);
    std::vector<int> ip = std::vector<int>(27, 1);
    std::vector<std::string> texts = std::vector<std::string>(38, "0");
    std::vector<char*> tp;
    std::vector<int> is = std::vector<int>(51, 0);
    double v[123] = {};
    bool present[123] = {};
    std::vector<double> inputs;
    int instance = 1, flag = 2;
    double t = 0.0;

    CellFixture()
    {
        system = zyr::bench::MakeBenchSystem(41, 1460, 84, true);
        SetRunType(ZYR_RUN_DYNAMIC);
        // The data set's options: diffusion 2 with one RC cell, heat from the resistors, static
        // aging of the resistances, limits checked (warn), other linear out-of-range mode 2.
        ip[6] = 2;
        ip[8] = 2;
        ip[10] = 2;
        ip[11] = 2;
        ip[17] = 2;
        ip[24] = 2;
        rp[1] = 50.0;
        rp[41] = 80.0;   // static resistance state of health
        rp[43] = 130.0;  // end-of-life ratios
        rp[44] = 130.0;
        rp[45] = 130.0;
        rp[55] = 0.2;
        rp[57] = 80.0;
        rp[58] = 1.0;
        rp[59] = 0.0, rp[60] = 100.0, rp[61] = -30.0, rp[62] = 60.0;
        rp[63] = 1e-6, rp[64] = 1.0;
        texts[1] = kReference + "cell_ocv.tab";
        texts[8] = kReference + "cell_r0.tab";
        texts[18] = kReference + "cell_r1.tab";
        texts[19] = kReference + "cell_c1.tab";
        texts[34] = "-150";
        texts[35] = "max(5,min(100,10*Temp))";
        texts[36] = "2.5";
        texts[37] = "4.2";
        for (std::string& s : texts) tp.push_back(s.data());
        tp.push_back(nullptr);
        // The pack model's binding: the positions it passes as null.
        for (bool& p : present) p = true;
        for (int p : {12, 13, 16, 17, 63, 95, 96}) present[p] = false;
        for (int p = 42; p <= 61; ++p) present[p] = false;
        for (int p = 69; p <= 72; ++p) present[p] = false;
        for (int p = 89; p <= 92; ++p) present[p] = false;
        for (int p = 115; p <= 122; ++p) present[p] = false;
        v[6] = 50.0;
        v[5] = 25.0;
        system->firstCall = 1;
        essbatca01in_(&instance, rp.data(), ip.data(), tp.data(), is.data(), &v[6], &v[8], nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, &v[98], nullptr, nullptr, nullptr, nullptr);
        system->firstCall = 0;
        for (int h : {12, 19, 27, 28, 31, 32, 33, 34})
            if (is[static_cast<size_t>(h)] < 0)
                std::fprintf(stderr, "battery cell tables not created (%s)\n", kReference.c_str());
        Bind();
        // A locked, reporting evaluation, as at the inner stages of a step.
        SetDisconModeAndState(&flag);
        for (int k = 0; k < 4096; ++k) inputs.push_back(std::sin(k * 0.01));
    }
    ~CellFixture()
    {
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system);
    }
    // The addresses the model passes, fixed once like the model's argument lists.
    double* a[123] = {};
    void Bind()
    {
        for (int k = 0; k < 123; ++k) a[k] = present[k] ? &v[k] : nullptr;
    }

    // The inputs of call k: soc 20..80 %, temperature 15..35 degC, current -50..50 A.
    void Set(size_t k)
    {
        const double a = inputs[k & 4095], b = inputs[(k + 1021) & 4095], c = inputs[(k + 2039) & 4095];
        v[6] = 50.0 + 30.0 * a;
        v[5] = 25.0 + 10.0 * b;
        v[3] = 50.0 * c;
    }

    void Call()
    {
        essbatca01_(&instance, a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15],
                    a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24], a[25], a[26], a[27], a[28], a[29],
                    a[30], a[31], a[32], a[33], a[34], a[35], a[36], a[37], a[38], a[39], a[40], a[41], a[42], a[43],
                    a[44], a[45], a[46], a[47], a[48], a[49], a[50], a[51], a[52], a[53], a[54], a[55], a[56], a[57],
                    a[58], a[59], a[60], a[61], a[62], a[63], a[64], a[65], a[66], a[67], a[68], a[69], a[70], a[71],
                    a[72], a[73], a[74], a[75], a[76], a[77], a[78], a[79], a[80], a[81], a[82], a[83], a[84], a[85],
                    a[86], a[87], a[88], a[89], a[90], a[91], a[92], a[93], a[94], a[95], a[96], a[97], a[98], a[99],
                    a[100], a[101], a[102], a[103], a[104], a[105], a[106], a[107], a[108], a[109], a[110], a[111],
                    a[112], a[113], a[114], a[115], a[116], a[117], a[118], a[119], a[120], a[121], a[122], rp.data(),
                    ip.data(), tp.data(), is.data(), &flag, &t);
    }
};

void BM_Cell(benchmark::State& state)
{
    CellFixture f;
    size_t k = 0;
    for (auto _ : state) {
        f.Set(k++);
        f.Call();
        benchmark::DoNotOptimize(f.v[7]);
        benchmark::DoNotOptimize(f.v[9]);
    }
}
BENCHMARK(BM_Cell);

// The eight string-function evaluations the cell makes, at the same points.
void BM_CellTables(benchmark::State& state)
{
    CellFixture f;
    // Handles: OCV 12, R0 19, R1 27, C1 28, limits: high current 31, low current 32, high
    // voltage 33, low voltage 34.
    int* s = f.is.data();
    int* handles[8] = {&s[12], &s[19], &s[27], &s[28], &s[31], &s[32], &s[33], &s[34]};
    size_t k = 0;
    for (auto _ : state) {
        f.Set(k++);
        double point[3] = {f.v[6], f.v[5], f.v[3]};
        double sum = 0.0;
        for (int* h : handles) {
            double value = 0.0;
            streval(h, point, &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CellTables);

}  // namespace

int main(int argc, char** argv)
{
    zyr::bench::TimesReporter reporter(zyr::bench::TimesReporter::Clock::Cpu, [](const zyr::bench::TimesReporter& r) {
        const double cell = r.Time("BM_Cell"), tables = r.Time("BM_CellTables");
        if (cell <= 0 || tables <= 0) return;
        std::fprintf(r.Out(), "\ncell %.1f ns, its table evaluations %.1f ns, ratio %.2f (goal <= 1.5)\n", cell, tables,
                    cell / tables);
    });
    return zyr::bench::RunBenchmarks(argc, argv, reporter, zyr::bench::InterleavedRepetitions(9));
}
