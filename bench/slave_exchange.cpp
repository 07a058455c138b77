// The cost of one exchange with a slave program: ExchangeSlaveData with 10 inputs and 10 outputs
// (Slave/exchange) beside the same bytes sent and received with plain write and read over the
// same pipe pair, to the same slave process (Slave/raw_echo). Both round trips wait for the
// slave's answer, so they are measured in real time; the ratio exchange / raw is printed after
// the table.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_system.h"
#include "bench/bench_times.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "run/slaves.h"

namespace {

namespace fs = std::filesystem;

constexpr int kValues = 10;
const int kInstance = 1;

// One slave started by the runtime's master for the whole program, with no parameters and
// 10 inputs and 10 outputs.
struct Slave {
    std::string dir;
    SlavePipes pipes{};
    bool started = false;

    Slave()
    {
        ZYRSystem* system = zyr::bench::MakeBenchSystem(1, 1, 1, true);
#ifdef ZYR_TEST_SLAVE
        char pattern[] = "/tmp/zyr_bench_slaveXXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        const fs::path base = fs::path(dir) / "b";
        std::error_code ec;
        fs::create_directories(fs::path(dir) / "b.slaves_dir", ec);
        fs::copy_file(ZYR_TEST_SLAVE, fs::path(dir) / "b.slaves_dir" / "echo_.exe", ec);
        if (ec) return;
        SetSystemPath(system, (base.string() + "_.exe").c_str(), nullptr);
        SetRunType(ZYR_RUN_DYNAMIC);
        int* mode = nullptr;
        int* state = nullptr;
        GetDisconFlagPointers(&mode, &state);
        *mode = DISCON_MODE_FREE;
        setenv("ZYR_TEST_SLAVE_MODE", "exchange", 1);
        setenv("ZYR_TEST_SLAVE_COUNTS", "0,0,10,10", 1);
        const int none = 0, n = kValues;
        try {
            StartSlaveExecutable("echo", &kInstance, "echo", &pipes, &none, nullptr, &none, nullptr, &n, &n,
                                 base.string().c_str());
            started = true;
        } catch (...) {
        }
#else
        (void)system;
#endif
    }
    // Ends the slave (its final answer), reaps it and removes the directory.
    void Finish()
    {
        if (started) {
            started = false;
            double out[kValues];
            const int n = kValues;
            try {
                ProcessSlaveAtEnd("echo", &kInstance, &pipes, &n, out);
            } catch (...) {
            }
            ZyrcallAtEnd(0);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
        dir.clear();
    }
};

Slave& TheSlave()
{
    static Slave slave;
    return slave;
}

void Exchange(benchmark::State& state)
{
    Slave& s = TheSlave();
    if (!s.started) {
        state.SkipWithError("the test slave did not start");
        return;
    }
    double in[kValues], out[kValues];
    const int n = kValues, discon = 0;
    int k = 0;
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) in[i] = k + i;
        ExchangeSlaveData("echo", &kInstance, &s.pipes, &n, in, &n, out, &discon);
        benchmark::DoNotOptimize(out);
        ++k;
    }
    state.SetBytesProcessed(state.iterations() * 2 * (kValues * sizeof(double) + sizeof(int32_t)));
}
BENCHMARK(Exchange)->Name("Slave/exchange")->UseRealTime();

// The same block (10 doubles and the int32 discontinuity word each way) with one write and
// one read loop over the same descriptors.
void RawEcho(benchmark::State& state)
{
    Slave& s = TheSlave();
    if (!s.started) {
        state.SkipWithError("the test slave did not start");
        return;
    }
    constexpr size_t kBlock = kValues * sizeof(double) + sizeof(int32_t);
    unsigned char send[kBlock], receive[kBlock];
    std::memset(send, 0, sizeof send);
    int k = 0;
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) {
            const double v = k + i;
            std::memcpy(send + i * sizeof(double), &v, sizeof v);
        }
        if (write(s.pipes.masterWrite, send, kBlock) != static_cast<ssize_t>(kBlock)) {
            state.SkipWithError("write failed");
            break;
        }
        size_t got = 0;
        while (got < kBlock) {
            const ssize_t r = read(s.pipes.masterRead, receive + got, kBlock - got);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        if (got != kBlock) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(receive);
        ++k;
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(kBlock));
}
BENCHMARK(RawEcho)->Name("Slave/raw_echo")->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The ratio exchange / raw of the real times.
    zyr::bench::TimesReporter reporter(zyr::bench::TimesReporter::Clock::Real, [](const zyr::bench::TimesReporter& r) {
        const double ours = r.Time("Slave/exchange/real_time"), raw = r.Time("Slave/raw_echo/real_time");
        if (ours <= 0.0 || raw <= 0.0) return;
        std::fprintf(r.Out(), "\nRound trip exchange / raw (real time, this run): %.2f  (goal <= 1.5)\n", ours / raw);
    });
    const int status = zyr::bench::RunBenchmarks(argc, argv, reporter);
    TheSlave().Finish();
    return status;
}
