// Cost of a string-function evaluation (streval) against the bare call it wraps: a 1-D and a
// 2-D linear table and a 1-D cubic table (spleval on the spline behind the object), and an
// expression (expeval on the expression behind it). The arguments walk slowly through the
// table, as a simulation's inputs do between evaluations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "numerics/expressions/expression_handles.h"
#include "numerics/interpolation/nd_spline.h"
#include "numerics/strfun/string_functions.h"
#include "core/at_end.h"
#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

// Holds what every string-function benchmark shares: the bench system, a temporary directory with
// two table files, four object ids from strinitu (each -1 until made), and 4096 precomputed
// argument pairs that every run walks through.
struct Fixture {
    ZYRSystem* system = nullptr;
    std::string dir;
    int linear1d = -1, linear2d = -1, cubic1d = -1, expression = -1;
    std::vector<double> xs, ys;

    Fixture()
    {
        system = zyr::bench::MakeBenchSystem(41, 1460, 84, false);
        // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/zyr_bench_strfun_XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream one(dir + "/one.data");
        // Seventeen significant digits let each written double read back as the same value.
        one.precision(17);
        one << "# Table format: 1D\n# axis1_token = x\n";
        // The 1-D table has 101 rows: x from 0 to 10 in steps of 0.1, and sin(x).
        for (int i = 0; i <= 100; ++i) one << 0.1 * i << " " << std::sin(0.1 * i) << "\n";
        one.close();
        std::ofstream two(dir + "/two.data");
        two.precision(17);
        // The header declares the grid sizes 101 by 21. The x axis line, then the y axis line (0
        // to 2), then 21 rows of 101 values sin(x)*y follow, with y in the outer loop.
        two << "# Table format: 2D\n# axis1_token = x\n# axis2_token = y\n101 21\n";
        for (int i = 0; i <= 100; ++i) two << 0.1 * i << " ";
        two << "\n";
        for (int j = 0; j <= 20; ++j) two << 0.1 * j << " ";
        two << "\n";
        for (int j = 0; j <= 20; ++j)
            for (int i = 0; i <= 100; ++i) two << std::sin(0.1 * i) * 0.1 * j << " ";
        two.close();
        char x[] = "x", y[] = "y";
        // strinitu takes non-const char**, so the token names live in writable arrays.
        char* tokens[2] = {x, y};
        linear1d = Make(dir + "/one.data", tokens, 1, 2);
        // This reads the same file as linear1d, but with interpolation code 3 instead of 2.
        cubic1d = Make(dir + "/one.data", tokens, 1, 3);
        linear2d = Make(dir + "/two.data", tokens, 2, 2);
        expression = Make("sin(x)*y+x^2", tokens, 2, 2);
        // x stays in 0.1 to 9.9 and y in 0.1 to 1.9, inside both table ranges. Neighbouring x
        // values differ by at most about 0.005, well under one 0.1 table interval. 4096 is a power
        // of two, so the index can wrap with a mask.
        for (int k = 0; k < 4096; ++k) {
            xs.push_back(5.0 + 4.9 * std::sin(k * 0.001));
            ys.push_back(1.0 + 0.9 * std::cos(k * 0.0007));
        }
    }
    ~Fixture()
    {
        // Teardown runs the at-end callbacks, frees their registry and deletes the system, then
        // removes the table files.
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system);
        std::filesystem::remove_all(dir);
    }
    static int Make(std::string text, char** tokens, int count, int interpolation)
    {
        // strinitu takes every argument by pointer, so count is copied and the four-slot arrays
        // are filled with the same setting for each argument.
        int arguments = count, disc = 0;
        int codes[4] = {1, 1, 1, 1}, modes[4] = {2, 2, 2, 2};
        double values[4] = {0, 0, 0, 0};
        return strinitu(text.data(), &arguments, tokens, &count, &interpolation, codes, modes, values, &disc, nullptr);
    }
    // Gives the handle of the structure behind a string-function object, which spleval or expeval
    // take directly.
    int Inner(int object) const { return GetExpressStructure(object)->handle; }
};

Fixture& F()
{
    // A function-local static is built on first use by any benchmark and lives until program exit,
    // so the tables and objects are made once for all runs.
    static Fixture fixture;
    return fixture;
}

template <bool Bare>
void RunTable(benchmark::State& state, int object)
{
    Fixture& f = F();
    int handle = Bare ? f.Inner(object) : object;
    size_t k = 0;
    double args[2], value = 0.0;
    for (auto _ : state) {
        args[0] = f.xs[k];
        args[1] = f.ys[k];
        // Masking with 4095 is the same as k % 4096 and wraps the walk over the precomputed pairs.
        k = (k + 1) & 4095;
        if constexpr (Bare)
            spleval(&handle, args, &value);
        else
            streval(&handle, args, &value);
        // Keeps the result live so the call is not optimised away.
        benchmark::DoNotOptimize(value);
    }
}

void BM_Streval_Linear1D(benchmark::State& s) { RunTable<false>(s, F().linear1d); }
void BM_Spleval_Linear1D(benchmark::State& s) { RunTable<true>(s, F().linear1d); }
void BM_Streval_Linear2D(benchmark::State& s) { RunTable<false>(s, F().linear2d); }
void BM_Spleval_Linear2D(benchmark::State& s) { RunTable<true>(s, F().linear2d); }
void BM_Streval_Cubic1D(benchmark::State& s) { RunTable<false>(s, F().cubic1d); }
void BM_Spleval_Cubic1D(benchmark::State& s) { RunTable<true>(s, F().cubic1d); }

template <bool Bare>
void RunExpression(benchmark::State& state)
{
    Fixture& f = F();
    int handle = Bare ? f.Inner(f.expression) : f.expression;
    size_t k = 0;
    double args[2], value = 0.0;
    for (auto _ : state) {
        args[0] = f.xs[k];
        args[1] = f.ys[k];
        k = (k + 1) & 4095;
        if constexpr (Bare)
            expeval(&handle, args, &value);
        else
            streval(&handle, args, &value);
        benchmark::DoNotOptimize(value);
    }
}

void BM_Streval_Expression(benchmark::State& s) { RunExpression<false>(s); }
void BM_Expeval_Expression(benchmark::State& s) { RunExpression<true>(s); }

BENCHMARK(BM_Streval_Linear1D);
BENCHMARK(BM_Spleval_Linear1D);
BENCHMARK(BM_Streval_Linear2D);
BENCHMARK(BM_Spleval_Linear2D);
BENCHMARK(BM_Streval_Cubic1D);
BENCHMARK(BM_Spleval_Cubic1D);
BENCHMARK(BM_Streval_Expression);
BENCHMARK(BM_Expeval_Expression);

}  // namespace

BENCHMARK_MAIN();
