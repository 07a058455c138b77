// Benchmark programs that compare their own benchmarks with each other (ours against a peer, a
// call against its parts): a console reporter that keeps every benchmark's time per iteration and
// prints a summary after the usual table, and a main that can add default flags.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zyr::bench {

class TimesReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Real };
    using Summary = std::function<void(const TimesReporter&)>;

    TimesReporter(Clock clock, Summary summary) : clock_(clock), summary_(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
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
        ConsoleReporter::Finalize();
        if (summary_) summary_(*this);
    }

    // The time per iteration of a benchmark by its full name (arguments and "/real_time" included):
    // the median of its repetitions when it has some, else its fastest run; 0 when it did not run.
    double Time(const std::string& name) const
    {
        if (auto it = medians_.find(name); it != medians_.end()) return it->second;
        if (auto it = fastest_.find(name); it != fastest_.end()) return it->second;
        return 0.0;
    }

private:
    Clock clock_;
    Summary summary_;
    std::map<std::string, double> medians_, fastest_;
};

// Runs the program's benchmarks through the reporter. The default flags ("--name=value") are
// added unless the command line gives the same flag.
inline int RunBenchmarks(int argc, char** argv, TimesReporter& reporter, std::vector<std::string> defaults = {})
{
    std::vector<char*> args(argv, argv + argc);
    for (std::string& d : defaults) {
        const std::string flag = d.substr(0, d.find('='));
        bool given = false;
        for (int k = 1; k < argc; ++k) given = given || std::string(argv[k]).rfind(flag, 0) == 0;
        if (!given) args.insert(args.begin() + 1, d.data());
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
