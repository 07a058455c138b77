// The battery-pack model: one evaluation, and the default hour through the block and the host's
// engine.
//
// BM_ModelEvaluate: one evaluation (flag 1) at the state after 60 s of the default scenario
// (reached in-process by explicit Euler steps of 10 ms); goal at most 10 us.
// BM_StageEvaluations: what the block's evaluation costs per integrator stage, where the host
// asks for the outputs and then the derivatives at one point: an evaluation and its answered
// repeat, at a time that moves by 1 ns per iteration (counter: answered calls per stage).
// BM_DefaultScenario: the shipped block (Marrowfen_ZYR2SL_.mexa64) simulates the hour of
// Marrowfen_ZYR2SL_.scenario.csv under ode45 with the driver's defaults and the results file off;
// counters: the real-time factor (goal at least 3,000), major and rejected steps, model
// evaluations (block methods that may evaluate the model: outputs, derivatives, zero crossings,
// also one by one) and located crossings. Its accuracy, against a converged run of the same hour
// (ode45 at relative tolerance 1e-8, absolute 1e-11), at the sample instants of the measurement
// chains (each whole second, where both runs take a major step just after the instant):
// cell_voltage_state_mV, the largest difference of a cell's voltage state (goal at most 0.5 mV),
// and cell_voltage_measured_mV, of a measured cell voltage (1 mV resolution; goal at most one
// step); compared_instants counts the instants compared.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/instance.h"
#include "model/evaluation_reuse.h"
#include "model/generated/battery_pack_model.h"
#include "platform/mex/matrix.h"
#include "platform/params/input_table.h"
#include "platform/simulink/block_library.h"
#include "platform/simulink/engine.h"
#include "core/messages.h"
#include "core/run_flags.h"

namespace {

namespace fs = std::filesystem;

// A copy of the shipped run files, the current directory while it lives.
class RunDir {
public:
    RunDir()
    {
        char dir[] = "/tmp/pack_bench_XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("cannot create a temporary directory");
        path_ = dir;
        const fs::path data = fs::path(ZYR_SOURCE_DIR) / "data";
        for (const auto& entry : fs::directory_iterator(data))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), path_ / entry.path().filename());
        setenv("ZYR", data.c_str(), 1);
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~RunDir()
    {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }

private:
    fs::path path_, previous_;
};

// The scenario, read as the driver reads an inputs file: its ten columns are the block's input
// ports in order; a step is two rows at one time.
struct Scenario {
    std::optional<zyr::platform::InputTable> table;
    std::vector<double> jumps;
    void At(double t, double* inputs, bool before_jump = false) const
    {
        for (std::size_t i = 0; i < 10; ++i) inputs[i] = before_jump ? table->ValueBefore(i, t) : table->Value(i, t);
    }
    // Drives the block's inputs as the driver does, the steps being the solvers' breakpoints.
    void Drive(zyr::platform::EngineHooks& hooks) const
    {
        const auto set = [this](double t, SimStruct& S, bool before_jump) {
            double inputs[10];
            At(t, inputs, before_jump);
            for (int i = 0; i < 10; ++i) S.inputPorts[i].signal[0] = inputs[i];
        };
        hooks.set_inputs = [set](double t, SimStruct& S) { set(t, S, false); };
        hooks.set_inputs_before = [set](double t, SimStruct& S) { set(t, S, true); };
        hooks.next_input_jump = [this](double t) {
            const auto next = std::upper_bound(jumps.begin(), jumps.end(), t);
            return next == jumps.end() ? std::numeric_limits<double>::infinity() : *next;
        };
    }
};

Scenario ReadScenario()
{
    std::ifstream in(fs::path(ZYR_SOURCE_DIR) / "data" / "Marrowfen_ZYR2SL_.scenario.csv");
    std::stringstream text;
    text << in.rdbuf();
    Scenario s;
    s.table = zyr::platform::InputTable::Parse(text.str(), "Marrowfen_ZYR2SL_.scenario.csv");
    if (s.table->Columns().size() != 10) throw std::runtime_error("the scenario needs ten input columns");
    s.jumps = s.table->Jumps();
    return s;
}

// Runs `timed` (the benchmark loop, given the system and a derivative vector) on an instance at
// the state after 60 s of the scenario.
template <class Timed>
void AtSixtySeconds(benchmark::State& state, Timed&& timed)
{
    RunDir dir;
    SetMessageSink(zyr::bench::Silent);
    const Scenario scenario = ReadScenario();
    ZYRSetModelDescriptor(&zyr::model::BatteryPackDescriptor());
    ZYRSystem* s = nullptr;
    if (ZYRInstantiate(&s) != 0 || ZYRSetup(s, 0) != 0) {
        state.SkipWithError("the model cannot be set up");
        return;
    }
    SetCurrentSystem(s);
    SetRunType(ZYR_RUN_DYNAMIC);
    if (ZYRReinitialize(s, 0) != 0) {
        state.SkipWithError("the model cannot be initialised");
        return;
    }
    std::vector<double> yp(zyr::model::kStates);
    const double h = 0.01;
    int flag = 0;
    for (int k = 0; k <= 6000; ++k) {
        const double t = k * h;
        scenario.At(t, s->inputs);
        flag = 0;  // free choice of branches at every step: the run's own sampling
        ZYREvaluate(s, t, s->states, yp.data(), nullptr, &flag);
        if (k == 6000) break;
        for (int i = 0; i < zyr::model::kStates; ++i) s->states[i] += h * yp[i];
    }
    timed(s, yp.data());
    ZYRTerminate(s);
    ZYRFree(&s);
}

void BM_ModelEvaluate(benchmark::State& state)
{
    AtSixtySeconds(state, [&](ZYRSystem* s, double* yp) {
        for (auto _ : state) {
            int flag = 1;
            zyr::model::ModelEvaluate(s, 60.0, s->states, yp, nullptr, &flag);
            benchmark::DoNotOptimize(yp);
        }
    });
}
BENCHMARK(BM_ModelEvaluate)->Unit(benchmark::kMicrosecond);

void BM_StageEvaluations(benchmark::State& state)
{
    AtSixtySeconds(state, [&](ZYRSystem* s, double* yp) {
        const int64_t answered = zyr::model::ReusedEvaluations();
        double t = 60.0;
        for (auto _ : state) {
            t += 1e-9;
            for (int call = 0; call < 2; ++call) {
                int flag = 1;
                zyr::model::ModelEvaluateReusing(s, t, s->states, yp, nullptr, &flag);
                benchmark::DoNotOptimize(yp);
            }
        }
        state.counters["answered_per_stage"] =
            static_cast<double>(zyr::model::ReusedEvaluations() - answered) / static_cast<double>(state.iterations());
    });
}
BENCHMARK(BM_StageEvaluations)->Unit(benchmark::kMicrosecond);

// The cell voltages (states and measured outputs) of the default hour at each whole second:
// from the first major step at or after it, no more than 1e-6 s later.
struct CellVoltages {
    std::map<long, std::vector<double>> states, measured;
};

// The block's state indexes of the eight cells' voltages, from the model's name table.
std::vector<int> CellVoltageStates()
{
    std::vector<int> states;
    for (int i = 0; i < zyr::model::kStates; ++i) {
        for (const VariableNameEntry& e : zyr::model::VariableNameTable) {
            if (e.slot == zyr::model::ModelIndexMaps[i] && std::string(e.typeName) == "ESSBATCA01" &&
                std::string(e.variableName) == "U")
                states.push_back(i);
        }
    }
    return states;
}

// Runs the hour once with the settings and records the cell voltages; empty after a failure.
CellVoltages RecordCellVoltages(const zyr::platform::BlockLibrary& block, const mxArray* results,
                                const zyr::platform::SolverSettings& settings, const Scenario& scenario)
{
    static const std::vector<int> cells = CellVoltageStates();
    CellVoltages recorded;
    zyr::platform::EngineHooks hooks;
    scenario.Drive(hooks);
    hooks.on_output = [&](const SimStruct& S) {
        const double t = S.t;
        const long k = std::lround(t);
        if (t < static_cast<double>(k) || t - static_cast<double>(k) > 1e-6 || recorded.states.count(k)) return;
        std::vector<double>& x = recorded.states[k];
        std::vector<double>& y = recorded.measured[k];
        for (int i : cells) x.push_back(S.contStates[i]);
        for (int port = 1; port <= 8; ++port) y.push_back(S.outputPorts[port].signal[0]);
    };
    if (!zyr::platform::RunSimulation(block, {results}, settings, hooks).ok) return {};
    return recorded;
}

// The largest difference between two recordings at the instants both have, and their count.
double LargestDifference(const std::map<long, std::vector<double>>& a, const std::map<long, std::vector<double>>& b,
                         long* compared)
{
    double largest = 0.0;
    *compared = 0;
    for (const auto& [k, values] : a) {
        const auto other = b.find(k);
        if (other == b.end() || other->second.size() != values.size()) continue;
        ++*compared;
        for (std::size_t i = 0; i < values.size(); ++i)
            largest = std::max(largest, std::fabs(values[i] - other->second[i]));
    }
    return largest;
}

void BM_DefaultScenario(benchmark::State& state)
{
    RunDir dir;
    const Scenario scenario = ReadScenario();
    zyr::platform::BlockLibrary block(ZYR_BATTERY_BLOCK);
    mxArray* results = mxCreateDoubleMatrix(1, 2, mxREAL);
    mxGetPr(results)[0] = 0.0;  // results file off
    mxGetPr(results)[1] = 1.0;
    zyr::platform::SolverSettings settings;
    settings.stop_time = 3600.0;
    zyr::platform::EngineHooks hooks;
    long evaluations = 0, outputs = 0, derivatives = 0, zeroCrossings = 0;
    scenario.Drive(hooks);
    hooks.before_call = [&](const zyr::platform::MethodCall& call, const SimStruct&) {
        outputs += call.method == ZYR_SFCN_OUTPUTS;
        derivatives += call.method == ZYR_SFCN_DERIVATIVES;
        zeroCrossings += call.method == ZYR_SFCN_ZERO_CROSSINGS;
    };
    zyr::platform::RunResult last;
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        last = zyr::platform::RunSimulation(block, {results}, settings, hooks);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        if (!last.ok) {
            state.SkipWithError(last.error.c_str());
            break;
        }
    }
    // Accuracy of the default run against the converged one (both untimed).
    zyr::platform::SolverSettings converged = settings;
    converged.reltol = 1e-8;
    converged.abstol = 1e-11;
    const CellVoltages run = RecordCellVoltages(block, results, settings, scenario);
    const CellVoltages reference = RecordCellVoltages(block, results, converged, scenario);
    mxDestroyArray(results);
    if (runs == 0 || !last.ok) return;
    if (run.states.empty() || reference.states.empty()) {
        state.SkipWithError("the accuracy runs failed");
        return;
    }
    long compared = 0, comparedMeasured = 0;
    state.counters["cell_voltage_state_mV"] = 1e3 * LargestDifference(run.states, reference.states, &compared);
    state.counters["cell_voltage_measured_mV"] =
        1e3 * LargestDifference(run.measured, reference.measured, &comparedMeasured);
    state.counters["compared_instants"] = static_cast<double>(std::min(compared, comparedMeasured));
    state.counters["realtime_factor"] = 3600.0 * runs / seconds;
    state.counters["major_steps"] = static_cast<double>(last.stats.major_steps);
    state.counters["rejected_steps"] = static_cast<double>(last.stats.rejected_steps);
    evaluations = outputs + derivatives + zeroCrossings;
    state.counters["evaluations"] = static_cast<double>(evaluations) / runs;
    state.counters["outputs_calls"] = static_cast<double>(outputs) / runs;
    state.counters["derivatives_calls"] = static_cast<double>(derivatives) / runs;
    state.counters["zero_crossing_calls"] = static_cast<double>(zeroCrossings) / runs;
    state.counters["crossings"] = static_cast<double>(last.stats.zero_crossings);
}
BENCHMARK(BM_DefaultScenario)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
