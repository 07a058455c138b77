// Jacobian columns of the battery-pack model: the column road against whole-model evaluations.
//
// All at one mid-run operating point (the states after 130 s of the default scenario, the power
// cycle's clock and the inputs of 1800 s, and 5 s of steps there), with the base evaluation
// outside the timing:
// BM_ColumnSweep/family: ModelJacobianColumn for the states of a family (0 all 41, 1 the
// cell-local soc and deltaUdiff columns, 2 the thermal and the other local states 0..16 without
// 14, 3 the U columns and state 14), each from the base derivatives at lsoda's perturbation.
// BM_FullSweep/family: the same columns as flag-1 ModelEvaluate calls at the perturbed states.
// BM_SweepVsFull: both sweeps over all 41 states timed in one run; counter sweep_vs_full (goal at
// most 0.40).
// BM_JacobianFormation/road: the integrator's formation of its iteration matrix (copy of the base
// derivatives, perturbation, column, difference quotient scaled by -h l0 / r) through the columns
// (road 0) or whole-model evaluations (road 1, run-type bit 0x100).
// BM_CoSimulation/road: the pack's first 200 s through the co-simulation road, communication every
// second, under the runtime's variable-step integrator with either road for its Jacobians;
// counters: the matrices formed and the time per run. The difference of the two runs' times over
// the matrices formed is the integrator's own saving per formation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "bench/bench_system.h"
#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/instance.h"
#include "model/generated/battery_pack_model.h"
#include "model/jacobian_column_dispatch.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"

namespace {

namespace fs = std::filesystem;
constexpr int kStates = zyr::model::kStates;

// The model at the operating point, set up once for the program.
class Point {
public:
    Point()
    {
        char dir[] = "/tmp/pack_columns_XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("cannot create a temporary directory");
        path_ = dir;
        const fs::path data = fs::path(ZYR_SOURCE_DIR) / "data";
        for (const auto& entry : fs::directory_iterator(data))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), path_ / entry.path().filename());
        setenv("ZYR", data.c_str(), 1);
        fs::current_path(path_);
        SetMessageSink(zyr::bench::Silent);
        readScenario(data / "Marrowfen_ZYR2SL_.scenario.csv");
        ZYRSetModelDescriptor(&zyr::model::BatteryPackDescriptor());
        if (ZYRInstantiate(&s) != 0 || ZYRSetup(s, 0) != 0) throw std::runtime_error("the model cannot be set up");
        SetCurrentSystem(s);
        SetRunType(ZYR_RUN_DYNAMIC);
        if (ZYRReinitialize(s, 0) != 0) throw std::runtime_error("the model cannot be initialised");
        steps(0.0, 130.0);
        s->states[12] = 1800.0 - 120.0;  // the cycle's clock, which runs from 120 s
        steps(1800.0, 1805.0);
        t = 1805.0;
        evaluate(t, 1, s->states, f.data());
        base.assign(s->WorkingArea, s->WorkingArea + zyr::model::kWorkingVariables);
        // lsoda's perturbation with relative tolerance 1e-6, absolute 1e-8 and a step of 1 ms.
        const double u = std::numeric_limits<double>::epsilon() / 2;
        auto v = [&](int i) { return 1e-6 * std::fabs(s->states[i]) + 1e-8; };
        double m = 0;
        for (int i = 0; i < kStates; ++i) m = std::max(m, std::fabs(f[i]) * v(i));
        double r0 = 1000 * h * u * kStates * m;
        if (r0 == 0) r0 = 1;
        for (int k = 0; k < kStates; ++k) r[k] = std::max(std::sqrt(u) * std::fabs(s->states[k]), r0 / v(k));
    }

    void evaluate(double time, int flag, double* y, double* yp) { ZYREvaluate(s, time, y, yp, nullptr, &flag); }
    void restore() { std::memcpy(s->WorkingArea, base.data(), base.size() * sizeof(double)); }

    // One column by either road, into `column`.
    void column(int k, double* y, double* column, bool full)
    {
        std::memcpy(column, f.data(), sizeof(double) * kStates);
        const double yk = y[k];
        y[k] += r[k];
        if (full) {
            int flag = 1;
            zyr::model::ModelEvaluate(s, t, y, column, nullptr, &flag);
        } else {
            zyr::model::ModelJacobianColumn(s, t, y, column, nullptr, k);
        }
        y[k] = yk;
    }

    ZYRSystem* s = nullptr;
    double t = 0, h = 1e-3;
    std::vector<double> f = std::vector<double>(kStates), base, r = std::vector<double>(kStates);

private:
    void readScenario(const fs::path& file)
    {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::vector<double> row;
            std::stringstream cells(line);
            std::string cell;
            while (std::getline(cells, cell, ',')) row.push_back(std::stod(cell));
            if (row.size() == 11) rows_.push_back(row);
        }
    }
    void inputsAt(double time)
    {
        const std::vector<double>* row = &rows_.front();
        for (const auto& r : rows_)
            if (r[0] <= time) row = &r;
        for (int i = 0; i < 10; ++i) s->inputs[i] = (*row)[i + 1];
    }
    // Explicit Euler steps of 10 ms with a free evaluation at each.
    void steps(double from, double to)
    {
        std::vector<double> yp(kStates);
        const int n = static_cast<int>(std::lround((to - from) / 0.01));
        for (int k = 0; k <= n; ++k) {
            const double time = from + k * 0.01;
            inputsAt(time);
            evaluate(time, 0, s->states, yp.data());
            if (k == n) break;
            for (int i = 0; i < kStates; ++i) s->states[i] += 0.01 * yp[i];
        }
    }

    fs::path path_;
    std::vector<std::vector<double>> rows_;
};

Point& ThePoint()
{
    static Point point;
    return point;
}

std::vector<int> Family(int which)
{
    std::vector<int> out;
    for (int k = 0; k < kStates; ++k) {
        const bool cellLocal = k >= 17 && (k - 17) % 3 != 1;
        const bool network = k == 14 || (k >= 17 && (k - 17) % 3 == 1);
        const bool thermal = !cellLocal && !network;
        if (which == 0 || (which == 1 && cellLocal) || (which == 2 && thermal) || (which == 3 && network))
            out.push_back(k);
    }
    return out;
}

void Sweep(benchmark::State& state, bool full)
{
    Point& p = ThePoint();
    const std::vector<int> ks = Family(static_cast<int>(state.range(0)));
    std::vector<double> y(p.s->states, p.s->states + kStates), column(kStates);
    p.restore();
    for (auto _ : state) {
        for (int k : ks) p.column(k, y.data(), column.data(), full);
        benchmark::DoNotOptimize(column.data());
        // A whole evaluation rewrites the working area; the columns need the base one back.
        if (full) p.restore();
    }
    state.counters["columns"] = static_cast<double>(ks.size());
    p.restore();
}

void BM_ColumnSweep(benchmark::State& state) { Sweep(state, false); }
void BM_FullSweep(benchmark::State& state) { Sweep(state, true); }
BENCHMARK(BM_ColumnSweep)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullSweep)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_SweepVsFull(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Point& p = ThePoint();
    std::vector<double> y(p.s->states, p.s->states + kStates), column(kStates);
    double sweep = 0, full = 0;
    p.restore();
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int k = 0; k < kStates; ++k) p.column(k, y.data(), column.data(), false);
        const auto b = Clock::now();
        for (int k = 0; k < kStates; ++k) p.column(k, y.data(), column.data(), true);
        const auto c = Clock::now();
        p.restore();
        sweep += std::chrono::duration<double>(b - a).count();
        full += std::chrono::duration<double>(c - b).count();
        benchmark::DoNotOptimize(column.data());
    }
    state.counters["sweep_vs_full"] = sweep / full;
    state.counters["sweep_us"] = 1e6 * sweep / state.iterations();
    state.counters["full_us"] = 1e6 * full / state.iterations();
    p.restore();
}
BENCHMARK(BM_SweepVsFull)->Unit(benchmark::kMicrosecond);

void BM_JacobianFormation(benchmark::State& state)
{
    Point& p = ThePoint();
    const bool full = state.range(0) == 1;
    const double hl0 = p.h;  // h times the leading coefficient 1 of the first order
    std::vector<double> y(p.s->states, p.s->states + kStates), column(kStates), matrix(kStates * kStates);
    p.restore();
    for (auto _ : state) {
        for (int k = 0; k < kStates; ++k) {
            p.column(k, y.data(), column.data(), full);
            const double fac = -hl0 / p.r[k];
            for (int i = 0; i < kStates; ++i) matrix[i + k * kStates] = (column[i] - p.f[i]) * fac;
        }
        benchmark::DoNotOptimize(matrix.data());
        if (full) p.restore();
    }
    p.restore();
}
BENCHMARK(BM_JacobianFormation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CoSimulation(benchmark::State& state)
{
    ThePoint();  // the run files in the current directory, messages discarded
    const int runType = ZYR_RUN_DYNAMIC | (state.range(0) == 1 ? ZYR_RUN_FULL_MODEL_JACOBIAN : 0);
    const double start[10] = {-1, 1, -1, 1, -1, 1, 1, -1, 50, 50};
    int64_t jacobians = 0;
    for (auto _ : state) {
        ZYRSetModelDescriptor(&zyr::model::BatteryPackDescriptor());
        ZYRSystem* s = nullptr;
        double in[10], out[10];
        std::memcpy(in, start, sizeof in);
        if (ZYRInstantiate(&s) != 0 || ZYRSetup(s, 0) != 0 || ZYRSetResultsOutput(s, 0) != 0 ||
            ZYRSetVariableStepOptions(s, 0.0, 1.0, 1.0, 1e-6, 0, 2, 0, 0, runType, 0) != 0 ||
            zyr::apps::InitializeVariableStepRun(s) != 0 || ZYROutputsAtStart(s, in, out) != 0) {
            state.SkipWithError("the co-simulation cannot start");
            return;
        }
        for (int k = 1; k <= 200; ++k) {
            if (ZYRDoStep(s, 1, k, in, out) != 0) {
                state.SkipWithError("a step failed");
                break;
            }
        }
        jacobians = GetNumJacobianEvals(s);
        ZYRTerminate(s);
        ZYRFree(&s);
    }
    state.counters["jacobians"] = static_cast<double>(jacobians);
    SetCurrentSystem(ThePoint().s);
}
BENCHMARK(BM_CoSimulation)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
