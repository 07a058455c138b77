// A harness that calls submodel routines the way the generated model does.
//
// It owns a current system set up as for a run (run type, start time, optional outputs, fixed-
// step method; the first-call flag set during initialisation and the first evaluation only),
// the slices of one instance (parameters, stores, text parameters), an instance number, a flag
// cell and a time. init() runs an initialiser under the exit trap; evaluate() runs one model
// evaluation whose calls get the per-call handling of the model's evaluation frame (flag into
// the cell and the discontinuity record, the call, the result state, CheckSubmodelDisconFlag);
// integrate() advances states with a fixed-step Runge-Kutta scheme that evaluates freely at step
// starts and locked at its inner stages, stops at scheduled time events and shortens a step
// whose stages report a discontinuity. Messages, the exit status, result states and event times
// are kept for the test to check.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/instance/instance_state.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "run/sim_options.h"
#include "run/system_parts.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {

struct RunSetup {
    unsigned runType = ZYR_RUN_DYNAMIC;  // SetRunType bits
    double startTime = 0.0;
    int outputOptions = 0;    // 1 activity, 2 power, 4 extra
    int fixedStepMethod = 0;  // 0: a variable-step run
    double maximumStep = 1e30;
};

// The slices of one instance, sized per type.
struct Slices {
    std::vector<double> realPar;
    std::vector<int> intPar;
    std::vector<std::string> texts;
    std::vector<double> realStore;
    std::vector<int> intStore;
    std::vector<void*> ptrStore;

    Slices(int reals = 0, int ints = 0, int textCount = 0, int realStores = 0, int intStores = 0, int ptrStores = 0)
        : realPar(static_cast<size_t>(reals)),
          intPar(static_cast<size_t>(ints)),
          texts(static_cast<size_t>(textCount)),
          realStore(static_cast<size_t>(realStores)),
          intStore(static_cast<size_t>(intStores)),
          ptrStore(static_cast<size_t>(ptrStores))
    {}
    double* rp() { return realPar.data(); }
    int* ip() { return intPar.data(); }
    double* rs() { return realStore.data(); }
    int* is() { return intStore.data(); }
    // The text slice: pointers to the texts, valid until the texts change.
    char** tp()
    {
        textPointers.clear();
        for (std::string& t : texts) textPointers.push_back(t.data());
        textPointers.push_back(nullptr);
        return textPointers.data();
    }

private:
    std::vector<char*> textPointers;
};

class SubmodelHarness {
public:
    explicit SubmodelHarness(const RunSetup& setup = RunSetup{})
    {
        zyr::runtime::InstallSystemParts();
        if (CreateSystem(&system_, 0, 0, 0, 0) != 0) return;
        system_->exitCallback = ZYRErrorExit;
        SetCurrentSystem(system_);
        SetRunType(setup.runType);
        system_->options->startTime = setup.startTime;
        system_->options->outputOptions = setup.outputOptions;
        system_->options->maximumStep = setup.maximumStep;
        SetFixedStepMethod(setup.fixedStepMethod);
        time = setup.startTime;
        SetEvalTime(time);
        StartDisconStep(time);
    }
    ~SubmodelHarness()
    {
        SetCurrentSystem(system_);
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system_);
        SetCurrentSystem(nullptr);
    }
    SubmodelHarness(const SubmodelHarness&) = delete;
    SubmodelHarness& operator=(const SubmodelHarness&) = delete;

    ZYRSystem* system() const { return system_; }

    // The instance number cell, the flag cell and the time, passed by address.
    int instance = 1;
    int flagCell = 0;
    double time = 0.0;
    // Print evaluations: the evaluations run with the print flag set.
    bool print = false;

    // Runs a call under the exit trap (an initialiser, an end routine, a library routine). True
    // when it returned; false when it ended the run, with the status in exitStatus.
    bool run(const std::function<void()>& call)
    {
        SetCurrentSystem(system_);
        try {
            call();
            return true;
        } catch (const zyr::runtime::SimulationExit& e) {
            exitStatus = e.status();
            return false;
        }
    }
    bool init(const std::function<void()>& call) { return run(call); }
    bool end(const std::function<void()>& call) { return run(call); }
    // Initialisation again: the first-call flag is set until the end of the next evaluation.
    void reinitialise() { system_->firstCall = 1; }

    // One model evaluation at `time` with evaluation flag `flag`: body() makes the calls, each
    // through call(). Returns the merged evaluation flag (2 nothing, 3 discontinuity, 6 time
    // event); the first-call flag is cleared at its end. A stop leaves exitStatus set and
    // returns -1.
    int evaluate(int flag, const std::function<void()>& body)
    {
        SetCurrentSystem(system_);
        evaluationFlag_ = flag;
        startFlag_ = flag;
        submodelFlag_ = flag;
        reductionSeen_ = 0;
        SetEvalTime(time);
        if (print) SetPrintEvaluation(system_);
        bool completed = run(body);
        ClearPrintEvaluation(system_);
        if (!completed) return -1;
        system_->firstCall = 0;
        lastResult = evaluationFlag_;
        return evaluationFlag_;
    }

    // One call of a calculation inside evaluate(), with the model's per-call handling. The call
    // gets the flag cell (flagCell mirrors it) and reads the instance number from `instance`.
    void call(const char* type, const std::function<void(int* flag)>& routine)
    {
        SetDisconModeAndState(&submodelFlag_);
        flagCell = submodelFlag_;
        routine(&submodelFlag_);
        if (submodelFlag_ <= 2) submodelFlag_ = GetDisconState();
        lastCallState = submodelFlag_;
        CheckSubmodelDisconFlag(system_, &evaluationFlag_, &submodelFlag_, &startFlag_, type, instance,
                                &reductionSeen_);
    }

    // An evaluation of one call.
    int eval(int flag, const char* type, const std::function<void(int* flag)>& routine)
    {
        return evaluate(flag, [&] { call(type, routine); });
    }

    // Fixed-step integration (classical Runge-Kutta) of the states whose values live at
    // `states` and whose derivatives the evaluation writes at `derivatives`, from `time` to
    // tEnd with steps of at most h. evaluateAt(flag) makes one evaluation at `time` (through
    // evaluate()) and returns its merged flag. Each step starts with a free evaluation (flag 0);
    // its inner stages run locked and reporting (flag 2): a time event inside the step cuts the
    // step at the event (recorded in events), a discontinuity halves the step until it is below
    // h * 1e-9 (recorded in discontinuities). Returns false when the run stopped.
    bool integrate(const std::vector<double*>& states, const std::vector<double*>& derivatives,
                   const std::function<int(int flag)>& evaluateAt, double tEnd, double h)
    {
        const size_t n = states.size();
        std::vector<double> y0(n), k1(n), k2(n), k3(n), k4(n);
        while (time < tEnd) {
            const double t = time;
            StartDisconStep(t);
            if (evaluateAt(0) < 0) return false;
            for (size_t i = 0; i < n; ++i) {
                y0[i] = *states[i];
                k1[i] = *derivatives[i];
            }
            double step = std::min(h, tEnd - t);
            for (;;) {
                auto stage = [&](double c, const std::vector<double>& k, std::vector<double>& out) {
                    time = t + c * step;
                    for (size_t i = 0; i < n; ++i) *states[i] = y0[i] + c * step * k[i];
                    const int r = evaluateAt(2);
                    for (size_t i = 0; i < n; ++i) out[i] = *derivatives[i];
                    return r;
                };
                int r = stage(0.5, k1, k2);
                if (r == DISCON_NONE) r = stage(0.5, k2, k3);
                if (r == DISCON_NONE) r = stage(1.0, k3, k4);
                if (r < 0) return false;
                if (r == DISCON_TIME_EVENT) {
                    const double te = GetTimeDiscon();
                    if (te < t + step) {
                        step = te - t;
                        continue;
                    }
                    events.push_back(te);
                } else if (r == DISCON_LOCATE || r == DISCON_AT_POINT) {
                    if (step > h * 1e-9) {
                        step *= 0.5;
                        continue;
                    }
                    discontinuities.push_back(t + step);
                }
                break;
            }
            for (size_t i = 0; i < n; ++i) *states[i] = y0[i] + step / 6.0 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
            time = t + step;
            ++steps;
        }
        return true;
    }

    std::string errors() const { return capture_.all(stderr); }
    std::string notes() const { return capture_.all(stdout); }
    void clearMessages() { capture_.clear(); }

    std::optional<int> exitStatus;
    int lastResult = 0;     // merged flag of the last evaluation
    int lastCallState = 0;  // the cell after the last call, before CheckSubmodelDisconFlag
    std::vector<double> events;
    std::vector<double> discontinuities;
    int steps = 0;

private:
    ScopedCapture capture_;
    ZYRSystem* system_ = nullptr;
    int evaluationFlag_ = 0;
    int startFlag_ = 0;
    int submodelFlag_ = 0;
    int reductionSeen_ = 0;
};

// The closing lines of a fatal stop of an initialiser or a calculation.
inline std::string FatalLines(const std::string& type, int instance)
{
    return "\nFatal error in " + type + " instance " + std::to_string(instance) + ".\nTerminating the program.\n";
}

inline std::string WarningLines(const std::string& type, int instance)
{
    return "\nWarning in " + type + " instance " + std::to_string(instance) + ".\n";
}

}  // namespace zyr::test
