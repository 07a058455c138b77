// The S-function engine: start, major and minor steps, Runge-Kutta integration with
// error control and dense output, zero-crossing location and terminate.
#include "platform/simulink/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/mex/mex_host.h"
#include "platform/simulink/rk_tableaus.h"

namespace zyr::platform {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// An error the block reported through ssSetErrorStatus, or one the engine found.
class SimulationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

std::string Format(const char* format, double a, double b = 0.0)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

int Sign(double v) { return (v > 0.0) - (v < 0.0); }

class Simulation {
public:
    Simulation(const BlockLibrary& block, const std::vector<const mxArray*>& params, const SolverSettings& settings,
               const EngineHooks& hooks)
        : block_(block),
          params_(params),
          settings_(settings),
          hooks_(hooks),
          tableau_(*FindTableau(settings.solver)),
          S_(std::make_unique<SimStruct>())
    {}

    RunResult Run();

private:
    void Call(ZyrSFunctionMethod method);
    bool StageDerivatives();
    [[noreturn]] void NonFiniteDerivative(const std::string& advice = {});
    void Derivatives();
    void SetTime(double t);
    void SetStageTime(double t, bool before_jump);
    double NextJump(double t) const;
    void Start();
    void Allocate();
    void MajorStep(double t);
    bool TakeResetRequest();
    bool IsOutputTime(double t);
    double NextHitTime(double t) const;
    void RunFixedStep();
    void RunVariableStep();
    double InitialStep(double t, const double* x, const double* f) const;
    double ErrorNorm(double h, const double* x0, const double* x1) const;
    void DenseOutput(double t, double h, double tm, double* out) const;
    bool FindCrossing(const std::vector<double>& left, const std::vector<double>& right) const;
    double LocateCrossing(double t, double h, std::vector<double> zc_left, std::vector<double> zc_right);
    double PredictedCrossing(double ta, double tb) const;
    void NoteCrossing(double t_cross);
    double* Stage(int i) { return k_.data() + static_cast<std::size_t>(i) * n_; }
    const double* Stage(int i) const { return k_.data() + static_cast<std::size_t>(i) * n_; }

    const BlockLibrary& block_;
    const std::vector<const mxArray*>& params_;
    SolverSettings settings_;
    const EngineHooks& hooks_;
    const ButcherTableau& tableau_;
    std::unique_ptr<SimStruct> S_;
    ArrayPtr code_arg_;
    ArrayPtr simstruct_arg_;
    std::string path_;
    std::string model_name_;
    bool sized_ = false;
    RunStatistics stats_;

    // Arrays behind the SimStruct.
    std::vector<double> x_, dx_, disc_, zc_, rwork_;
    std::vector<int> iwork_, modes_;
    std::vector<void*> pwork_;
    std::vector<double> sample_times_, offset_times_;
    std::vector<std::vector<double>> inputs_, outputs_;
    std::vector<std::vector<const double*>> input_ptrs_;

    // Solver work.
    std::size_t n_ = 0;
    std::vector<double> k_, x0_, x1_, xs_;
    bool reset_requested_ = false;
    // Times of the last two located crossings (NaN until there are such), for the prediction of
    // crossings that recur with a period.
    double last_crossing_ = std::numeric_limits<double>::quiet_NaN();
    double crossing_period_ = std::numeric_limits<double>::quiet_NaN();
    long output_count_ = 0;
    long failed_call_ = 0;
    // The last derivative that was not finite: its state (from 0), time and method call.
    struct NonFinite {
        std::size_t state = 0;
        double t = 0.0;
        long call = 0;
    } non_finite_;
};

void Simulation::Call(ZyrSFunctionMethod method)
{
    if (hooks_.before_call) hooks_.before_call(MethodCall{method, S_->t, S_->majorTimeStep != 0}, *S_);
    const long number = ++stats_.method_calls;
    S_->errorStatus = nullptr;
    *mxGetPr(code_arg_.get()) = static_cast<double>(method);
    const mxArray* prhs[2] = {code_arg_.get(), simstruct_arg_.get()};
    try {
        block_.MexFunction()(0, nullptr, 2, prhs);
    } catch (...) {
        if (failed_call_ == 0) failed_call_ = number;
        throw;
    }
    if (S_->solverNeedsReset != 0) {
        reset_requested_ = true;
        S_->solverNeedsReset = 0;
    }
    if (S_->errorStatus != nullptr) {
        if (failed_call_ == 0) failed_call_ = number;
        throw SimulationError(S_->errorStatus);
    }
}

// mdlDerivatives at the current time and states; false when a derivative is not finite (the
// first such state is kept for the message).
bool Simulation::StageDerivatives()
{
    Call(ZYR_SFCN_DERIVATIVES);
    for (std::size_t e = 0; e < n_; ++e) {
        if (!std::isfinite(dx_[e])) {
            non_finite_ = NonFinite{e, S_->t, stats_.method_calls};
            return false;
        }
    }
    return true;
}

// Ends the run at the last derivative that was not finite, naming the call that gave it.
void Simulation::NonFiniteDerivative(const std::string& advice)
{
    if (failed_call_ == 0) failed_call_ = non_finite_.call;
    char text[160];
    std::snprintf(text, sizeof text, "' at time %.17g is not finite.", non_finite_.t);
    const char_T* const* names = ssGetContStateNames(S_.get());
    const char_T* name = names ? names[non_finite_.state] : nullptr;
    throw SimulationError("Derivative of state " + std::to_string(non_finite_.state + 1) +
                          (name && *name ? std::string(" (") + name + ")" : std::string()) + " of S-function '" +
                          model_name_ + text + advice);
}

// mdlDerivatives at a point the solver has accepted (the start, a major step after a reset or a
// crossing): derivatives that are not finite there end the run, since no step size avoids them.
void Simulation::Derivatives()
{
    if (!StageDerivatives()) NonFiniteDerivative();
}

void Simulation::SetTime(double t)
{
    S_->t = t;
    if (hooks_.set_inputs) hooks_.set_inputs(t, *S_);
}

// The time of a stage; a stage at the end of a step that ends on an input's jump sees the
// inputs from before it.
void Simulation::SetStageTime(double t, bool before_jump)
{
    if (!before_jump || !hooks_.set_inputs_before) {
        SetTime(t);
        return;
    }
    S_->t = t;
    hooks_.set_inputs_before(t, *S_);
}

// The first time after t at which an input jumps; infinity when none does.
double Simulation::NextJump(double t) const
{
    return hooks_.next_input_jump ? hooks_.next_input_jump(t) : std::numeric_limits<double>::infinity();
}

bool Simulation::TakeResetRequest()
{
    if (!reset_requested_) return false;
    reset_requested_ = false;
    ++stats_.solver_resets;
    return true;
}

RunResult Simulation::Run()
{
    RunResult result;
    try {
        Start();
        if (tableau_.bhat.empty()) {
            RunFixedStep();
        } else {
            RunVariableStep();
        }
        result.end_time = S_->t;
        S_->majorTimeStep = 1;
        Call(ZYR_SFCN_TERMINATE);
        result.ok = true;
    } catch (const std::exception& error) {
        result.error = error.what();
    } catch (...) {
        result.error = "S-function '" + model_name_ + "' ended a call with an unknown exception.";
    }
    if (!result.ok) {
        result.end_time = S_->t;
        if (sized_) {
            // Terminate after a failure so that the block releases what it holds.
            try {
                S_->majorTimeStep = 1;
                Call(ZYR_SFCN_TERMINATE);
            } catch (const std::exception& also) {
                result.error += "\n";
                result.error += also.what();
            } catch (...) {
                result.error += "\nS-function '" + model_name_ + "' ended mdlTerminate with an unknown exception.";
            }
        }
    }
    result.stats = stats_;
    result.failed_call = result.ok ? 0 : failed_call_;
    return result;
}

void Simulation::Start()
{
    code_arg_.reset(mxCreateDoubleScalar(0.0));
    simstruct_arg_.reset(mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL));
    if (!code_arg_ || !simstruct_arg_) throw std::bad_alloc();
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(S_.get()));
    std::memcpy(mxGetData(simstruct_arg_.get()), &address, sizeof address);

    model_name_ = block_.Name();
    path_ = "marrowfen_sim/" + model_name_;
    S_->path = path_.c_str();
    S_->modelName = model_name_.c_str();
    S_->numSFcnParamsGiven = static_cast<int_T>(params_.size());
    S_->numSFcnParams = S_->numSFcnParamsGiven;
    S_->sfcnParams = params_.data();
    S_->tStart = settings_.start_time;
    S_->tFinal = settings_.stop_time;
    S_->t = settings_.start_time;
    S_->majorTimeStep = 1;
    S_->variableStepSolver = tableau_.bhat.empty() ? 0 : 1;
    S_->solverName = tableau_.name.data();
    S_->fixedStepSize = tableau_.bhat.empty() ? settings_.fixed_step : 0.0;
    S_->simMode = SS_SIMMODE_NORMAL;

    Call(ZYR_SFCN_INITIALIZE_SIZES);
    if (S_->numSFcnParams != S_->numSFcnParamsGiven) {
        throw SimulationError("S-function '" + model_name_ + "' expects " + std::to_string(S_->numSFcnParams) +
                              " parameters, but " + std::to_string(S_->numSFcnParamsGiven) + " were given.");
    }
    Allocate();
    sized_ = true;
    if (hooks_.after_sizes) hooks_.after_sizes(*S_);

    Call(ZYR_SFCN_INITIALIZE_SAMPLE_TIMES);
    for (std::size_t i = 0; i < sample_times_.size(); ++i) {
        const double period = sample_times_[i];
        if ((period != CONTINUOUS_SAMPLE_TIME && period != INHERITED_SAMPLE_TIME) ||
            (offset_times_[i] != 0.0 && offset_times_[i] != FIXED_IN_MINOR_STEP_OFFSET)) {
            throw SimulationError("S-function '" + model_name_ +
                                  "' asks for a discrete sample time; this host runs continuous blocks only.");
        }
    }

    S_->firstInitCond = 1;
    SetTime(settings_.start_time);
    Call(ZYR_SFCN_INITIALIZE_CONDITIONS);
    S_->firstInitCond = 0;
    if (hooks_.after_start) hooks_.after_start(*S_);
}

void Simulation::Allocate()
{
    const auto count = [this](int_T value, const char* what) {
        if (value < 0) {
            throw SimulationError("S-function '" + model_name_ + "' declares a negative number of " + what + ".");
        }
        return static_cast<std::size_t>(value);
    };
    n_ = count(S_->numContStates, "continuous states");
    x_.assign(n_, 0.0);
    dx_.assign(n_, 0.0);
    disc_.assign(count(S_->numDiscStates, "discrete states"), 0.0);
    zc_.assign(count(S_->numNonsampledZCs, "zero crossings"), 0.0);
    rwork_.assign(count(S_->numRWork, "real work elements"), 0.0);
    iwork_.assign(count(S_->numIWork, "integer work elements"), 0);
    pwork_.assign(count(S_->numPWork, "pointer work elements"), nullptr);
    modes_.assign(count(S_->numModes, "modes"), 0);
    const std::size_t sample_count = std::max<std::size_t>(1, count(S_->numSampleTimes, "sample times"));
    sample_times_.assign(sample_count, CONTINUOUS_SAMPLE_TIME);
    offset_times_.assign(sample_count, 0.0);
    S_->contStates = x_.data();
    S_->dX = dx_.data();
    S_->discStates = disc_.data();
    S_->nonsampledZCs = zc_.data();
    S_->rwork = rwork_.data();
    S_->iwork = iwork_.data();
    S_->pwork = pwork_.data();
    S_->modes = modes_.data();
    S_->sampleTimes = sample_times_.data();
    S_->offsetTimes = offset_times_.data();

    inputs_.resize(static_cast<std::size_t>(S_->numInputPorts));
    input_ptrs_.resize(inputs_.size());
    for (int_T p = 0; p < S_->numInputPorts; ++p) {
        ZyrSSPort& port = S_->inputPorts[p];
        if (port.width < 1) {
            throw SimulationError("S-function '" + model_name_ + "': input port " + std::to_string(p + 1) +
                                  " has no fixed width; this host needs widths of at least 1.");
        }
        auto& values = inputs_[static_cast<std::size_t>(p)];
        auto& ptrs = input_ptrs_[static_cast<std::size_t>(p)];
        values.assign(static_cast<std::size_t>(port.width), 0.0);
        ptrs.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) ptrs[i] = &values[i];
        port.signal = values.data();
        port.signalPtrs = ptrs.data();
    }
    outputs_.resize(static_cast<std::size_t>(S_->numOutputPorts));
    for (int_T p = 0; p < S_->numOutputPorts; ++p) {
        ZyrSSPort& port = S_->outputPorts[p];
        if (port.width < 1) {
            throw SimulationError("S-function '" + model_name_ + "': output port " + std::to_string(p + 1) +
                                  " has no fixed width; this host needs widths of at least 1.");
        }
        outputs_[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(port.width), 0.0);
        port.signal = outputs_[static_cast<std::size_t>(p)].data();
    }

    const std::size_t stages = static_cast<std::size_t>(tableau_.stages);
    k_.assign(stages * n_, 0.0);
    x0_.assign(n_, 0.0);
    x1_.assign(n_, 0.0);
    xs_.assign(n_, 0.0);
}

// Output times are the start plus whole multiples of the output interval, and the stop
// time; without an interval every major step is an output time.
bool Simulation::IsOutputTime(double t)
{
    if (settings_.output_interval <= 0.0 || t >= settings_.stop_time) return true;
    const double next = settings_.start_time + static_cast<double>(output_count_) * settings_.output_interval;
    if (t < next - 1e-9 * settings_.output_interval) return false;
    while (settings_.start_time + static_cast<double>(output_count_) * settings_.output_interval <=
           t + 1e-9 * settings_.output_interval) {
        ++output_count_;
    }
    return true;
}

// The next time a variable-step solver must land on: the next output time, the next jump of
// an input or the stop time.
double Simulation::NextHitTime(double t) const
{
    double hit = std::min(settings_.stop_time, NextJump(t));
    if (settings_.output_interval > 0.0) {
        const double next = settings_.start_time + static_cast<double>(output_count_) * settings_.output_interval;
        if (next > t && next < hit) hit = next;
    }
    return hit;
}

void Simulation::MajorStep(double t)
{
    S_->majorTimeStep = 1;
    SetTime(t);
    Call(ZYR_SFCN_OUTPUTS);
    Call(ZYR_SFCN_UPDATE);
    ++stats_.major_steps;
    if (IsOutputTime(t) && hooks_.on_output) hooks_.on_output(*S_);
    S_->majorTimeStep = 0;
}

void Simulation::RunFixedStep()
{
    const double t0 = settings_.start_time;
    const double tf = settings_.stop_time;
    const double h = settings_.fixed_step > 0.0 ? settings_.fixed_step : (tf - t0) / 50.0;
    S_->fixedStepSize = h;
    // A fixed step cannot be retried smaller: derivatives that are not finite end the run, and
    // past the start, where a stage of a long step can leave the region the block is defined
    // in, the message names the step and how to choose a smaller one.
    char advice[200];
    std::snprintf(advice, sizeof advice,
                  " Solver %s takes fixed steps of %g%s; a smaller step (--fixed-step) may avoid this.",
                  tableau_.name.data(), h, settings_.fixed_step > 0.0 ? "" : " (stop time / 50)");
    const auto derivatives = [&](double t_point) {
        if (!StageDerivatives()) NonFiniteDerivative(t_point > t0 ? advice : "");
    };
    const int stages = tableau_.stages;
    double t = t0;
    for (long step = 1;; ++step) {
        MajorStep(t);
        TakeResetRequest();  // a fixed-step solver keeps no history across steps
        if (t >= tf) break;
        double t_next = t0 + static_cast<double>(step) * h;
        if (t_next > tf || tf - t_next < 1e-9 * h) t_next = tf;
        // A step that ends within rounding of an input's jump ends on it, so that no stage of
        // the step sees the value after the jump.
        const double jump = NextJump(t);
        if (std::fabs(t_next - jump) < 1e-9 * h && jump <= tf) t_next = jump;
        const bool ends_at_jump = t_next == jump;
        if (!(t_next > t)) throw SimulationError(Format("The fixed step %g cannot advance the time from %.17g.", h, t));
        const double hh = t_next - t;

        std::copy(x_.begin(), x_.end(), x0_.begin());
        SetTime(t);
        derivatives(t);
        std::copy(dx_.begin(), dx_.end(), Stage(0));
        for (int i = 1; i < stages; ++i) {
            for (std::size_t e = 0; e < n_; ++e) {
                double sum = 0.0;
                for (int j = 0; j < i; ++j) sum += tableau_.A(i, j) * Stage(j)[e];
                x_[e] = x0_[e] + hh * sum;
            }
            const double c = tableau_.c[static_cast<std::size_t>(i)];
            SetStageTime(c == 1.0 ? t_next : t + c * hh, c == 1.0 && ends_at_jump);
            Call(ZYR_SFCN_OUTPUTS);
            derivatives(S_->t);
            std::copy(dx_.begin(), dx_.end(), Stage(i));
        }
        for (std::size_t e = 0; e < n_; ++e) {
            double sum = 0.0;
            for (int j = 0; j < stages; ++j) sum += tableau_.b[static_cast<std::size_t>(j)] * Stage(j)[e];
            x_[e] = x0_[e] + hh * sum;
        }
        t = t_next;
    }
}

double Simulation::InitialStep(double t, const double* x, const double* f) const
{
    const double hmax =
        settings_.max_step > 0.0 ? settings_.max_step : (settings_.stop_time - settings_.start_time) / 50.0;
    double h = hmax;
    if (settings_.initial_step > 0.0) {
        h = std::min(settings_.initial_step, hmax);
    } else {
        double rate = 0.0;
        for (std::size_t e = 0; e < n_; ++e) {
            const double scale = std::max(settings_.abstol, settings_.reltol * std::fabs(x[e]));
            rate = std::max(rate, std::fabs(f[e]) / scale);
        }
        const double guess = 0.8 * std::pow(settings_.reltol, 1.0 / tableau_.order);
        if (rate * hmax > guess) h = guess / rate;
    }
    return std::max(h, 16.0 * kEps * std::max(1.0, std::fabs(t)));
}

// Largest ratio of the local error estimate to the allowed error max(abstol, reltol*|x|).
double Simulation::ErrorNorm(double h, const double* x0, const double* x1) const
{
    double norm = 0.0;
    for (std::size_t e = 0; e < n_; ++e) {
        double estimate = 0.0;
        for (int j = 0; j < tableau_.stages; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            estimate += (tableau_.b[jj] - tableau_.bhat[jj]) * Stage(j)[e];
        }
        estimate *= h;
        const double scale =
            std::max(settings_.abstol, settings_.reltol * std::max(std::fabs(x0[e]), std::fabs(x1[e])));
        const double ratio = std::fabs(estimate) / scale;
        if (!(ratio <= norm)) norm = ratio;  // keeps NaN
    }
    return norm;
}

// State at time tm inside the accepted step [t, t+h] from x0_ to x1_: the fourth-order
// continuous extension for Dormand-Prince, the cubic Hermite interpolant otherwise.
void Simulation::DenseOutput(double t, double h, double tm, double* out) const
{
    const double theta = (tm - t) / h;
    const double theta1 = 1.0 - theta;
    const int last = tableau_.stages - 1;
    if (tableau_.stages == 7) {
        using D = DormandPrinceDense;
        for (std::size_t e = 0; e < n_; ++e) {
            const double r1 = x0_[e];
            const double r2 = x1_[e] - x0_[e];
            const double r3 = h * Stage(0)[e] - r2;
            const double r4 = r2 - h * Stage(last)[e] - r3;
            const double r5 = h * (D::d1 * Stage(0)[e] + D::d3 * Stage(2)[e] + D::d4 * Stage(3)[e] +
                                   D::d5 * Stage(4)[e] + D::d6 * Stage(5)[e] + D::d7 * Stage(6)[e]);
            out[e] = r1 + theta * (r2 + theta1 * (r3 + theta * (r4 + theta1 * r5)));
        }
    } else {
        for (std::size_t e = 0; e < n_; ++e) {
            const double d = x1_[e] - x0_[e];
            out[e] = x0_[e] + theta * d +
                     theta * (theta - 1.0) *
                         ((1.0 - 2.0 * theta) * d + (theta - 1.0) * h * Stage(0)[e] + theta * h * Stage(last)[e]);
        }
    }
}

// A signal crosses when it leaves a non-zero sign.
bool Simulation::FindCrossing(const std::vector<double>& left, const std::vector<double>& right) const
{
    for (std::size_t i = 0; i < left.size(); ++i) {
        const int sl = Sign(left[i]);
        if (sl != 0 && Sign(right[i]) != sl) return true;
    }
    return false;
}

// Width below which a bracket of a crossing counts as located.
double LocateTolerance(double ta, double tb) { return 64.0 * kEps * std::max({1.0, std::fabs(ta), std::fabs(tb)}); }

// The crossing that continues the period of the last two located crossings and lies inside
// (ta, tb), or NaN. Crossings of sampled signals recur with their sample period; probing
// there first brackets such a crossing with two evaluations instead of a search over the step.
double Simulation::PredictedCrossing(double ta, double tb) const
{
    if (!(crossing_period_ > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double periods = std::ceil((ta - last_crossing_) / crossing_period_);
    const double predicted = last_crossing_ + std::max(1.0, periods) * crossing_period_;
    return predicted > ta && predicted < tb ? predicted : std::numeric_limits<double>::quiet_NaN();
}

void Simulation::NoteCrossing(double t_cross)
{
    crossing_period_ = t_cross - last_crossing_;  // NaN after the first crossing
    last_crossing_ = t_cross;
}

// Narrows [t, t+h] around the first sign change by the Illinois variant of regula falsi
// on the dense output (bisection when a side is kept twice or several signals cross),
// and returns the right end of the final bracket, where the sign has changed. When a
// crossing is predicted inside the step (PredictedCrossing), the first two trial times lie
// just before and just after it, a few location tolerances apart: they bracket a crossing that
// keeps its period, and narrow the bracket like any other trial when it does not.
double Simulation::LocateCrossing(double t, double h, std::vector<double> zc_left, std::vector<double> zc_right)
{
    double ta = t;
    double tb = t + h;
    std::vector<double> ga = zc_left;
    std::vector<double> gb = zc_right;
    int kept_left = 0;
    int kept_right = 0;
    const double predicted = PredictedCrossing(ta, tb);
    // The located times of the two crossings behind the period lie up to one tolerance after
    // their crossings, so the prediction may be off by two tolerances either way.
    const double margin = std::isnan(predicted) ? 0.0 : 4.0 * LocateTolerance(predicted, predicted);
    const double probes[2] = {predicted - margin, predicted + margin};
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double width = tb - ta;
        if (width <= LocateTolerance(ta, tb)) break;
        if (iteration < 2 && probes[iteration] > ta && probes[iteration] < tb) {
            const double tm = probes[iteration];
            DenseOutput(t, h, tm, x_.data());
            SetTime(tm);
            Call(ZYR_SFCN_OUTPUTS);
            Call(ZYR_SFCN_ZERO_CROSSINGS);
            if (FindCrossing(ga, zc_)) {
                tb = tm;
                gb = zc_;
            } else {
                ta = tm;
                ga = zc_;
            }
            kept_left = 0;
            kept_right = 0;
            continue;
        }
        // The signals that change sign in [ta, tb].
        std::size_t crossing = ga.size();
        int crossings = 0;
        for (std::size_t i = 0; i < ga.size(); ++i) {
            const int sl = Sign(ga[i]);
            if (sl != 0 && Sign(gb[i]) != sl) {
                if (crossings == 0) crossing = i;
                ++crossings;
            }
        }
        double tm = 0.5 * (ta + tb);
        const bool secant = crossings == 1 && kept_left < 2 && kept_right < 2;
        if (secant) {
            // Illinois: the value of an end kept in the previous iteration counts half.
            const double fa = ga[crossing] * (kept_left > 0 ? 0.5 : 1.0);
            const double fb = gb[crossing] * (kept_right > 0 ? 0.5 : 1.0);
            if (fb != fa) tm = tb - fb * width / (fb - fa);
            tm = std::clamp(tm, ta + 0.001 * width, tb - 0.001 * width);
        }
        DenseOutput(t, h, tm, x_.data());
        SetTime(tm);
        Call(ZYR_SFCN_OUTPUTS);
        Call(ZYR_SFCN_ZERO_CROSSINGS);
        const bool left_kept = FindCrossing(ga, zc_);
        if (left_kept) {
            tb = tm;
            gb = zc_;
        } else {
            ta = tm;
            ga = zc_;
        }
        if (!secant) {
            kept_left = 0;
            kept_right = 0;
        } else if (left_kept) {
            ++kept_left;
            kept_right = 0;
        } else {
            ++kept_right;
            kept_left = 0;
        }
    }
    return tb;
}

void Simulation::RunVariableStep()
{
    const double t0 = settings_.start_time;
    const double tf = settings_.stop_time;
    const double hmax = settings_.max_step > 0.0 ? settings_.max_step : (tf - t0) / 50.0;
    const int stages = tableau_.stages;
    const int last = stages - 1;
    const std::size_t nz = zc_.size();
    std::vector<double> zc_left(nz), zc_right(nz);
    const double exponent = -1.0 / tableau_.order;
    double err_previous = 1e-4;

    double t = t0;
    double h = 0.0;
    bool have_first_stage = false;
    bool need_initial_step = true;
    for (;;) {
        MajorStep(t);
        // A reset drops the derivative kept from the last stage; the step size carries over.
        if (TakeResetRequest()) have_first_stage = false;
        if (t >= tf) break;
        if (nz > 0) {
            SetTime(t);
            Call(ZYR_SFCN_ZERO_CROSSINGS);
            zc_left = zc_;
        }
        if (!have_first_stage) {
            SetTime(t);
            Derivatives();
            std::copy(dx_.begin(), dx_.end(), Stage(0));
        }
        std::copy(x_.begin(), x_.end(), x0_.begin());
        if (need_initial_step) {
            h = InitialStep(t, x0_.data(), Stage(0));
            need_initial_step = false;
        }

        // Attempt steps until one passes the error test.
        const double hit = NextHitTime(t);
        const double jump = NextJump(t);
        bool rejected = false;
        double hh = 0.0;
        double t_new = 0.0;
        double err = 0.0;
        for (;;) {
            // Land on the hit time, stretching the step a little (never beyond the maximum
            // step) or halving what remains rather than leaving a sliver.
            hh = std::min(h, hmax);
            t_new = t + hh;
            if (t_new >= hit || (hit - t_new < 0.1 * hh && hit - t <= hmax)) {
                t_new = hit;
                hh = hit - t;
            } else if (hit - t_new < 0.1 * hh) {
                hh = 0.5 * (hit - t);
                t_new = t + hh;
            }
            if (!(t_new > t)) {
                throw SimulationError(Format("The step size %g cannot advance the time from %.17g.", hh, t));
            }
            const bool ends_at_jump = t_new == jump;
            // A stage whose derivatives are not finite fails the step as an error test does:
            // a long trial step can carry the states where the block's equations have no
            // value (a stiff lag overshooting far), and a shorter one stays inside.
            bool finite = true;
            for (int i = 1; i < stages && finite; ++i) {
                for (std::size_t e = 0; e < n_; ++e) {
                    double sum = 0.0;
                    for (int j = 0; j < i; ++j) sum += tableau_.A(i, j) * Stage(j)[e];
                    x_[e] = x0_[e] + hh * sum;
                }
                const double c = tableau_.c[static_cast<std::size_t>(i)];
                SetStageTime(c == 1.0 ? t_new : t + c * hh, c == 1.0 && ends_at_jump);
                Call(ZYR_SFCN_OUTPUTS);
                finite = StageDerivatives();
                if (finite) std::copy(dx_.begin(), dx_.end(), Stage(i));
            }
            if (finite) {
                // Both variable-step pairs are first-same-as-last: their last stage is evaluated
                // at the new solution, which the dense output and the next step reuse.
                std::copy(x_.begin(), x_.end(), x1_.begin());
                err = ErrorNorm(hh, x0_.data(), x1_.data());
                if (err <= 1.0) break;
            } else {
                err = std::numeric_limits<double>::infinity();
            }
            ++stats_.rejected_steps;
            rejected = true;
            const double factor = std::isfinite(err) ? std::max(0.2, 0.9 * std::pow(err, exponent)) : 0.2;
            h = hh * factor;
            const double hmin = 16.0 * kEps * std::max(1.0, std::fabs(t));
            if (h < hmin) {
                // No step the engine can take stays where the derivatives are finite.
                if (!finite) NonFiniteDerivative();
                throw SimulationError(
                    Format("Integration step size fell below the minimum %g at time %.17g.", hmin, t));
            }
            std::copy(x0_.begin(), x0_.end(), x_.begin());
        }

        // Next step size; a step shortened to land on a hit time keeps the previous size.
        // Proportional-integral control (Gustafsson; the stabilised controller of DOPRI5):
        // the error of the previous accepted step damps the growth, which keeps a step size
        // limited by stability from swinging between acceptance and rejection.
        const double beta = 0.2 / tableau_.order;
        double growth = err > 0.0 ? 0.9 * std::pow(err, exponent + 0.75 * beta) * std::pow(err_previous, beta) : 5.0;
        err_previous = std::max(err, 1e-4);
        growth = std::min(growth, rejected ? 1.0 : 5.0);
        double h_next = std::max(hh * growth, hh < h ? h : 0.0);

        bool crossed = false;
        if (nz > 0) {
            SetStageTime(t_new, t_new == jump);
            Call(ZYR_SFCN_OUTPUTS);
            Call(ZYR_SFCN_ZERO_CROSSINGS);
            zc_right = zc_;
            if (FindCrossing(zc_left, zc_right)) {
                crossed = true;
                ++stats_.zero_crossings;
                const double t_cross = LocateCrossing(t, hh, zc_left, zc_right);
                NoteCrossing(t_cross);
                if (t_cross < t_new) {
                    DenseOutput(t, hh, t_cross, x1_.data());
                    t_new = t_cross;
                }
            }
        }
        std::copy(x1_.begin(), x1_.end(), x_.begin());
        t = t_new;
        if (crossed || t == jump) {
            // The solver restarts at the crossing or the input's jump as at a discontinuity:
            // the derivative is evaluated afresh there, and the step size the error control
            // proposed is tried first (a smaller one follows if the error test fails).
            have_first_stage = false;
        } else {
            std::copy(Stage(last), Stage(last) + n_, Stage(0));
            have_first_stage = tableau_.fsal;
        }
        h = h_next;
    }
}

}  // namespace

RunResult RunSimulation(const BlockLibrary& block, const std::vector<const mxArray*>& params,
                        const SolverSettings& settings, const EngineHooks& hooks)
{
    const std::string problem = ValidateSettings(settings);
    if (!problem.empty()) {
        RunResult result;
        result.error = problem;
        return result;
    }
    Simulation simulation(block, params, settings, hooks);
    return simulation.Run();
}

}  // namespace zyr::platform
