// Loading a large set of global parameters, each defined from the one before, as a run does:
// reading the XML file and evaluating every definition. Eight times the parameters must take
// about eight times as long (a scan of the names per lookup would make it 64 times); the ratio
// of the 64k load to the 8k load is printed after the table.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_system.h"
#include "bench/bench_times.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/global_params.h"
#include "params/global_params_read.h"

namespace {

namespace fs = std::filesystem;

// The XML file of n parameters, each defined from the one before; the first record carries an
// attribute of `attribute` bytes besides.
std::string ParameterDocument(int n, size_t attribute = 0)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE GP>\n<GLOBAL_PARAMS_LIST>\n";
    for (int i = 0; i < n; ++i) {
        const std::string value = i == 0 ? "1" : "Param_" + std::to_string(i - 1) + "+1";
        text += "<PARAMETER EVAL_ORDER=\"-1\"";
        if (i == 0 && attribute > 0) text += " NOTE=\"" + std::string(attribute, 'a') + "\"";
        text += "><TYPE>1</TYPE><VARNAME>Param_" + std::to_string(i) + "</VARNAME><VALUE>" + value +
                "</VALUE></PARAMETER>\n";
    }
    return text + "</GLOBAL_PARAMS_LIST>\n";
}

// A folder holding a parameter file, removed at the end.
struct ParameterFile {
    std::string dir;
    explicit ParameterFile(const std::string& text)
    {
        std::string pattern = (fs::temp_directory_path() / "zyr_bench_gp_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        std::ofstream(dir + "/Marrowfen_ZYR2SL_.zyrgp") << text;
    }
    ~ParameterFile()
    {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
};

// Ends an iteration's system outside the timing; false, with the error given, when the iteration
// did not do its work.
bool EndBenchSystem(benchmark::State& state, ZYRSystem* system, bool ok, const char* message, const char* failure)
{
    state.PauseTiming();
    ZyrcallAtEnd(0);
    FreeAtEndRegistry();
    SetCurrentSystem(nullptr);
    DeleteSystem(&system);
    state.ResumeTiming();
    if (!ok) state.SkipWithError(message[0] ? message : failure);
    return ok;
}

// Reads and evaluates the n parameters of the file, as a run does, once per iteration.
void LoadGlobalParams(benchmark::State& state, const ParameterFile& file, int n)
{
    if (file.dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ZYRSystem* system = zyr::bench::MakeBenchSystem(1, 1, 1, true);
        SetSystemName(system, "Marrowfen_ZYR2SL_", nullptr);
        SetInputDir(system, file.dir.c_str());
        char message[GP_MESSAGE_SIZE] = "";
        state.ResumeTiming();
        const bool ok = ZyrReadGPFile(system) == 0 && EvaluateGlobalParams(system, 1, message) == 0 &&
                        GetGlobalParamCount() == n;
        if (!EndBenchSystem(state, system, ok, message, "the parameters did not load")) return;
    }
}
void BM_LoadGlobalParams(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    LoadGlobalParams(state, ParameterFile(ParameterDocument(n)), n);
}
BENCHMARK(BM_LoadGlobalParams)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(3);

// A few parameters and one attribute of the given number of MiB, which the XML parser holds as
// one token across the chunks of the file: four times the attribute must take about four times
// as long (a token taken up again from its start with every chunk of one size would make it 16;
// caches that the larger file outgrows add somewhat to the ratio).
void BM_LoadLongAttribute(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    LoadGlobalParams(state, ParameterFile(ParameterDocument(4, bytes)), 4);
}
BENCHMARK(BM_LoadLongAttribute)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);

// Evaluating n text parameters, as a run does after reading them: plain texts ("file_i.tab", no
// reference) and chained ones (each "${X<i-1>}/d", so that the expansions together are of the
// order of n^2 characters). The time must grow with n for plain texts and with what the texts
// expand to for chained ones: a table of all earlier names built for every text would make plain
// texts quadratic and chained ones cubic. The ratios of 16000 to 1000 texts are printed after the
// table.
void BM_EvaluateTextParams(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool chained = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZYRSystem* system = zyr::bench::MakeBenchSystem(1, 1, 1, true);
        char message[GP_MESSAGE_SIZE] = "";
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            const std::string name = "X" + std::to_string(i);
            const std::string value = !chained ? "file_" + std::to_string(i) + ".tab"
                                      : i == 0 ? std::string("/data")
                                               : "${X" + std::to_string(i - 1) + "}/d";
            ok = DefineGlobalParam(system, name.c_str(), value.c_str(), 3, message) == 0;
        }
        state.ResumeTiming();
        ok = ok && EvaluateGlobalParams(system, 1, message) == 0;
        char* last = nullptr;
        const std::string lastName = "X" + std::to_string(n - 1);
        ok = ok && GetTextGlobalParam(lastName.c_str(), &last) == 1 &&
             strlen(last) == (chained ? 5 + 2 * static_cast<size_t>(n - 1) : lastName.size() + 8);
        if (!EndBenchSystem(state, system, ok, message, "the texts did not evaluate")) return;
    }
}
BENCHMARK(BM_EvaluateTextParams)
    ->ArgsProduct({{1000, 2000, 4000, 8000, 16000}, {0, 1}})
    ->ArgNames({"texts", "chained"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    zyr::bench::TimesReporter reporter(zyr::bench::TimesReporter::Clock::Cpu, [](const zyr::bench::TimesReporter& r) {
        for (const char* kind : {"0", "1"}) {
            const std::string prefix = std::string("BM_EvaluateTextParams/texts:");
            const std::string suffix = std::string("/chained:") + kind + "/iterations:1";
            const double few = r.Time(prefix + "1000" + suffix);
            const double many = r.Time(prefix + "16000" + suffix);
            if (few <= 0 || many <= 0) continue;
            std::fprintf(r.Out(), "16000 / 1000 %s texts: evaluation time ratio %.1f (%s)\n",
                         kind[0] == '0' ? "plain" : "chained", many / few,
                         kind[0] == '0' ? "linear 16, quadratic 256" : "linear in the expansions 256, cubic 4096");
        }
        const double small = r.Time("BM_LoadGlobalParams/8192/iterations:3");
        const double large = r.Time("BM_LoadGlobalParams/65536/iterations:3");
        if (small <= 0 || large <= 0) return;
        std::fprintf(r.Out(), "\n64k / 8k parameters: load time ratio %.1f (linear 8, quadratic 64)\n",
                     large / small);
        const double short_attribute = r.Time("BM_LoadLongAttribute/16/iterations:3");
        const double long_attribute = r.Time("BM_LoadLongAttribute/64/iterations:3");
        if (short_attribute <= 0 || long_attribute <= 0) return;
        std::fprintf(r.Out(), "64 / 16 MiB attribute: load time ratio %.1f (linear 4, quadratic 16)\n",
                     long_attribute / short_attribute);
    });
    return zyr::bench::RunBenchmarks(argc, argv, reporter);
}
