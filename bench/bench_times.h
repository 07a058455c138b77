// Benchmark programs that compare their own benchmarks with each other (ours against a peer, a
// call against its parts): a reporter that keeps every benchmark's time per iteration and prints
// a summary after the usual output, and a main that can add default flags.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace zyr::bench {

// Keeps every benchmark's time per iteration and prints a summary after the runs, while the
// runs themselves are shown by the reporter of the format asked for (--benchmark_format=console,
// json or csv; console by default). The summary goes to standard output under the console format
// and to standard error under the others, so that a JSON or CSV output stays parseable.
class TimesReporter : public benchmark::BenchmarkReporter {
public:
    enum class Clock { Cpu, Real };
    using Summary = std::function<void(const TimesReporter&)>;

    TimesReporter(Clock clock, Summary summary) : clock_(clock), summary_(std::move(summary)) {}

    // Chooses the reporter that shows the runs; false for an unknown format.
    bool SetFormat(const std::string& format)
    {
        if (format == "console") {
            display_ = std::make_unique<benchmark::ConsoleReporter>();
        } else if (format == "json") {
            display_ = std::make_unique<benchmark::JSONReporter>();
        } else if (format == "csv") {
            // Deprecated by the library but still what its own --benchmark_format=csv gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            display_ = std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
        } else {
            return false;
        }
        console_ = format == "console";
        return true;
    }

    bool ReportContext(const Context& context) override { return Display().ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        Display().ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double t = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") medians_[name] = t;
                continue;
            }
            auto it = fastest_.find(name);
            if (it == fastest_.end() || t < it->second) fastest_[name] = t;
        }
    }

    void Finalize() override
    {
        Display().Finalize();
        std::fflush(stdout);
        if (summary_) summary_(*this);
    }

    // Where the summary is printed.
    std::FILE* Out() const { return console_ ? stdout : stderr; }

    // The time per iteration of a benchmark by its full name (arguments and "/real_time" included):
    // the median of its repetitions when it has some, else its fastest run; 0 when it did not run.
    double Time(const std::string& name) const
    {
        if (auto it = medians_.find(name); it != medians_.end()) return it->second;
        if (auto it = fastest_.find(name); it != fastest_.end()) return it->second;
        return 0.0;
    }

private:
    benchmark::BenchmarkReporter& Display()
    {
        if (!display_) SetFormat("console");
        return *display_;
    }

    Clock clock_;
    Summary summary_;
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    bool console_ = true;
    std::map<std::string, double> medians_, fastest_;
};

// Runs the program's benchmarks through the reporter, in the format the command line asks for.
// The default flags ("--name=value") are added unless the command line gives the same flag.
inline int RunBenchmarks(int argc, char** argv, TimesReporter& reporter, std::vector<std::string> defaults = {})
{
    std::vector<char*> args(argv, argv + argc);
    for (std::string& d : defaults) {
        const std::string flag = d.substr(0, d.find('='));
        bool given = false;
        for (int k = 1; k < argc; ++k) given = given || std::string(argv[k]).rfind(flag, 0) == 0;
        if (!given) args.insert(args.begin() + 1, d.data());
    }
    std::string format = "console";
    const std::string formatFlag = "--benchmark_format=";
    for (size_t k = 1; k < args.size(); ++k) {
        const std::string arg = args[k];
        if (arg.rfind(formatFlag, 0) == 0) format = arg.substr(formatFlag.size());
    }
    if (!reporter.SetFormat(format)) {
        std::fprintf(stderr, "Unknown format '%s': choose console, json or csv.\n", format.c_str());
        return 1;
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Repetitions of every benchmark interleaved at random, so that the load of the machine weighs on
// the compared benchmarks alike, and only their aggregates shown.
inline std::vector<std::string> InterleavedRepetitions(int repetitions)
{
    return {"--benchmark_repetitions=" + std::to_string(repetitions), "--benchmark_enable_random_interleaving=true",
            "--benchmark_min_time=0.05", "--benchmark_display_aggregates_only=true"};
}

}  // namespace zyr::bench
