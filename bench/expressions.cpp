// Expression evaluation as the model's evaluation runs it: a registered expression evaluated
// through its handle (expeval), side by side with muparser on the same expressions and values.
// Where the two languages spell something differently (ln for the natural logarithm, the
// ternary for a conditional) the muparser text says the same thing in its own words.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_times.h"
#include "interfaces/instance/instance_state.h"
#include "numerics/expressions/expression_handles.h"
#include "core/discontinuity.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

#ifdef ZYR_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

struct Case {
    const char* name;
    const char* ours;
    const char* muparser;
    std::vector<const char*> variables;
    std::vector<double> values;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"variable_1var", "x", "x", {"x"}, {1.3}},
        {"poly_1var", "3*x^3-2*x^2+x-7", "3*x^3-2*x^2+x-7", {"x"}, {1.3}},
        {"quadratic_4var", "a*x^2+b*x+c", "a*x^2+b*x+c", {"x", "a", "b", "c"}, {1.3, 0.5, -2, 4}},
        {"horner_1var", "((((0.5*x+1.5)*x-2)*x+3)*x-1)*x+7", "((((0.5*x+1.5)*x-2)*x+3)*x-1)*x+7", {"x"}, {0.7}},
        {"exp_log_pow_2var", "exp(-x/y)*log(y)+x^1.5", "exp(-x/y)*ln(y)+x^1.5", {"x", "y"}, {1.3, 2.2}},
        {"nusselt_3var", "0.023*x^0.8*y^0.4*z", "0.023*x^0.8*y^0.4*z", {"x", "y", "z"}, {12000, 4.3, 0.6}},
        {"min_max_3var", "max(x,min(y,z))", "max(x,min(y,z))", {"x", "y", "z"}, {1.3, 2.2, 0.4}},
        {"conditional_2var", "(x>y)*x+(x<=y)*y*y", "x>y ? x : y*y", {"x", "y"}, {1.3, 2.2}},
        {"damped_5var",
         "a*exp(-b*t)*sin(c*t+d)",
         "a*exp(-b*t)*sin(c*t+d)",
         {"t", "a", "b", "c", "d"},
         {0.8, 2, 0.3, 6.28, 0.1}},
        {"sqrt_abs_2var", "sqrt(abs(x-y))+x*y", "sqrt(abs(x-y))+x*y", {"x", "y"}, {1.3, 2.2}},
    };
    return cases;
}

// The first variable's value at iteration i: it changes from one evaluation to the next (so that
// nothing can be kept from the last one) without depending on the previous value, so that the
// time measured is that of the evaluation and not of a chain through the value.
double Varied(double x0, uint64_t i) { return x0 + static_cast<double>(i & 15) * 1e-12; }

ZYRSystem* System()
{
    static ZYRSystem* system = [] {
        ZYRSystem* s = nullptr;
        zyr::runtime::InstallSystemParts();
        CreateSystem(&s, 1, 1, 1, 1);
        s->exitCallback = ZYRErrorExit;
        SetCurrentSystem(s);
        return s;
    }();
    return system;
}

void BM_Zyr(benchmark::State& state, const Case& c)
{
    SetCurrentSystem(System());
    std::vector<std::string> names(c.variables.begin(), c.variables.end());
    std::vector<char*> pointers;
    for (std::string& n : names) pointers.push_back(n.data());
    int index = expinit(c.ours, static_cast<int>(pointers.size()), pointers.data());
    if (index < 0) {
        state.SkipWithError("expression not registered");
        return;
    }
    std::vector<double> values = c.values;
    double result = 0;
    // A free evaluation chooses the branches; the timed ones run locked and reporting, as in
    // the model's normal evaluations.
    int mode = DISCON_MODE_FREE;
    SetDisconModeAndState(&mode);
    expeval(&index, values.data(), &result);
    mode = DISCON_MODE_REPORTING;
    SetDisconModeAndState(&mode);
    const double x0 = values[0];
    uint64_t i = 0;
    for (auto _ : state) {
        values[0] = Varied(x0, i++);
        expeval(&index, values.data(), &result);
        benchmark::DoNotOptimize(result);
    }
    expfree(&index);
}

#ifdef ZYR_HAVE_MUPARSER
void BM_Muparser(benchmark::State& state, const Case& c)
{
    std::vector<double> values = c.values;
    mu::Parser parser;
    for (size_t i = 0; i < c.variables.size(); ++i) parser.DefineVar(c.variables[i], &values[i]);
    parser.SetExpr(c.muparser);
    double result = parser.Eval();
    const double x0 = values[0];
    uint64_t i = 0;
    for (auto _ : state) {
        values[0] = Varied(x0, i++);
        result = parser.Eval();
        benchmark::DoNotOptimize(result);
    }
}
#endif

const int kRegistered = [] {
    for (const Case& c : Cases()) {
        benchmark::RegisterBenchmark((std::string("zyr/") + c.name).c_str(), BM_Zyr, c);
#ifdef ZYR_HAVE_MUPARSER
        benchmark::RegisterBenchmark((std::string("muparser/") + c.name).c_str(), BM_Muparser, c);
#endif
    }
    return 0;
}();

}  // namespace

int main(int argc, char** argv)
{
    // The ratios ours / muparser of every case.
    zyr::bench::TimesReporter reporter(zyr::bench::TimesReporter::Clock::Cpu, [](const zyr::bench::TimesReporter& r) {
        std::fprintf(r.Out(), "\n%-20s %12s %12s %8s  (ns per evaluation)\n", "case", "zyr", "muparser", "ratio");
        for (const Case& c : Cases()) {
            const double ours = r.Time(std::string("zyr/") + c.name);
            const double peer = r.Time(std::string("muparser/") + c.name);
            if (ours <= 0 || peer <= 0) continue;
            std::fprintf(r.Out(), "%-20s %12.2f %12.2f %8.2f\n", c.name, ours, peer, ours / peer);
        }
    });
    return zyr::bench::RunBenchmarks(argc, argv, reporter, zyr::bench::InterleavedRepetitions(12));
}
