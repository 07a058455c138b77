// marrowfen-sim: command line, work directory, block parameters, inputs and outputs around
// one run of the S-function engine.
#include "apps/marrowfen-sim/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/input_file.h"
#include "apps/common/interrupt.h"
#include "apps/common/run_outputs.h"
#include "apps/marrowfen-sim/port_names.h"
#include "core/number_text.h"
#include "platform/mex/mex_host.h"
#include "platform/params/block_param.h"
#include "platform/params/input_table.h"
#include "platform/simulink/block_library.h"
#include "platform/simulink/engine.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;
using platform::BlockParam;

const char* const kUsage =
    "Usage: marrowfen-sim [options]\n"
    "Simulates an S-function block loaded from its shared library.\n"
    "\n"
    "  --workdir DIR          run directory with the model's input files; receives the outputs\n"
    "                         (default: out/; files of the shipped data that out/ lacks are\n"
    "                         copied into it, files already there are kept)\n"
    "  --block PATH           block library to load (default: the shipped block next to the driver)\n"
    "  --stop-time T          stop time (default 10)\n"
    "  --solver NAME          ode45 (default), ode23, ode1, ode2, ode3, ode4, ode5 or ode8\n"
    "  --fixed-step H         step of the fixed-step solvers ode1 to ode8 (default: stop time / 50)\n"
    "  --reltol R             relative tolerance of ode45 and ode23 (default 1e-5)\n"
    "  --abstol A             absolute tolerance of ode45 and ode23 (default 1e-6)\n"
    "  --max-step H           largest step of ode45 and ode23 (default: stop time / 50)\n"
    "  --param TEXT           next block parameter, MATLAB-like: 3, [0 0.1], 'text', {'a','b'}\n"
    "  --input PORT=VALUE     constant value of an input port, by name or number (from 1), or of\n"
    "                         one element of it, PORT(e), as the columns of --inputs name it\n"
    "  --inputs FILE.csv      input time series: header time,<port>,... ; linear interpolation\n"
    "  --output FILE.csv      time and outputs at every major step; replaced only when the run\n"
    "                         succeeds (it may not name a file of the run)\n"
    "  --output-interval H    write outputs (and take major steps) every H seconds instead\n"
    "                         (with ode1 to ode8 at the first step at or after each; at least the\n"
    "                         fixed step)\n"
    "  --verbose              show the MATLAB commands the block evaluates and run statistics\n"
    "  --help                 show this text\n"
    "\n"
    "A step must advance the time; a run of more than 1e9 steps or 1e8 output times is refused.\n"
    "When the block warned (its messages to its error stream go to standard output), standard\n"
    "error gets their count and the first of them.\n"
    "The environment variable ZYR is set to the shipped data directory when it is unset.\n"
    "\n"
    "One run at a time in a work directory: a second one is refused while the first goes on.\n"
    "\n"
    "Exit status: 0 the run ended normally (also a normal early end, whose message goes to\n"
    "standard error); 1 the run failed (the block's messages of the failing call and its error\n"
    "go to standard error, and the earlier output CSV and results files are kept as they were);\n"
    "2 a usage error: a wrong command line, block parameters the block refuses, a port the block\n"
    "does not have, a file that cannot be read or written, a work directory in use by another\n"
    "run; the earlier output CSV and results files are kept then too; 128 + N the run was\n"
    "stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP, 141 SIGPIPE): the earlier output\n"
    "CSV and results files are put back as they were.\n";


struct Options {
    std::optional<std::string> workdir;
    std::optional<std::string> block;
    platform::SolverSettings settings;
    bool tolerance_given = false;
    std::vector<std::string> params;
    std::vector<InputAssignment> inputs;
    std::optional<std::string> inputs_file;
    std::optional<std::string> output_file;
    bool verbose = false;
    bool help = false;
};

using platform::QuoteField;

Options ParseCommandLine(int argc, char** argv)
{
    Options options;
    CommandLine line(argc, argv);
    while (line.Next()) {
        const std::string& arg = line.Name();
        const auto value = [&] { return line.Value(); };
        const auto flag = [&] { line.NoValue(); };
        if (arg == "--help" || arg == "-h") {
            flag();
            options.help = true;
        } else if (arg == "--verbose") {
            flag();
            options.verbose = true;
        } else if (arg == "--workdir") {
            options.workdir = ReadPath(arg, value());
        } else if (arg == "--block") {
            options.block = ReadPath(arg, value());
        } else if (arg == "--stop-time") {
            options.settings.stop_time = ReadNumber(arg, value(), true);
        } else if (arg == "--solver") {
            options.settings.solver = value();
        } else if (arg == "--fixed-step") {
            options.settings.fixed_step = ReadNumber(arg, value());
            if (!(options.settings.fixed_step > 0.0)) throw UsageError("--fixed-step must be above 0");
        } else if (arg == "--reltol") {
            options.settings.reltol = ReadNumber(arg, value());
            options.tolerance_given = true;
        } else if (arg == "--abstol") {
            options.settings.abstol = ReadNumber(arg, value());
            options.tolerance_given = true;
        } else if (arg == "--max-step") {
            options.settings.max_step = ReadNumber(arg, value());
            if (!(options.settings.max_step > 0.0)) throw UsageError("--max-step must be above 0");
        } else if (arg == "--output-interval") {
            options.settings.output_interval = ReadNumber(arg, value());
            if (!(options.settings.output_interval > 0.0)) throw UsageError("--output-interval must be above 0");
        } else if (arg == "--param") {
            options.params.push_back(value());
        } else if (arg == "--input") {
            options.inputs.push_back(ReadInputAssignment(value()));
        } else if (arg == "--inputs") {
            options.inputs_file = ReadPath(arg, value());
        } else if (arg == "--output") {
            options.output_file = ReadPath(arg, value());
        } else {
            throw UsageError("unknown option " + QuoteField(line.Raw()));
        }
    }
    if (options.help) return options;
    const std::string problem = platform::ValidateSettings(options.settings);
    if (!problem.empty()) throw UsageError(problem);
    // A step option of the other kind of solver would be ignored: refuse it.
    const std::string& solver = options.settings.solver;
    if (platform::IsVariableStepSolver(solver)) {
        if (options.settings.fixed_step > 0.0) {
            throw UsageError("--fixed-step is for the fixed-step solvers (ode1 to ode8); solver " + solver +
                             " takes --max-step, --reltol and --abstol");
        }
    } else if (options.tolerance_given || options.settings.max_step > 0.0) {
        throw UsageError("--reltol, --abstol and --max-step are for the variable-step solvers (ode45, ode23); solver " +
                         solver + " takes --fixed-step");
    } else if (options.settings.output_interval > 0.0) {
        // A fixed-step run writes outputs at its steps only: an interval shorter than the step
        // would be ignored.
        const platform::SolverSettings& s = options.settings;
        const double step = s.fixed_step > 0.0 ? s.fixed_step : (s.stop_time - s.start_time) / 50.0;
        if (s.output_interval < step * (1.0 - 1e-9)) {
            // The numbers with the digits that tell them apart (0.09999999 beside 0.1).
            throw UsageError("--output-interval " + ShortestNumberText(s.output_interval) +
                             " is shorter than the fixed step " + ShortestNumberText(step) +
                             (s.fixed_step > 0.0 ? "" : " (stop time / 50)") + " of " + solver +
                             ", which writes outputs at its steps only; choose an interval of at least the step or "
                             "a shorter --fixed-step");
        }
    }
    for (std::size_t i = 0; i < options.params.size(); ++i) {
        const std::string shown = "--param " + std::to_string(i + 1) + " " + QuoteField(options.params[i]) + ": ";
        try {
            const BlockParam param = platform::ParseBlockParam(options.params[i], platform::NumberCheck::kRangeChecked);
            // Inf may be meant (a bound that is never reached); NaN is no value of a parameter.
            if (std::any_of(param.reals.begin(), param.reals.end(), [](double v) { return std::isnan(v); }))
                throw UsageError(shown + "NaN is not a value a parameter can take");
        } catch (const platform::BlockParamError& error) {
            throw UsageError(shown + error.what());
        }
    }
    return options;
}

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

ArrayPtr ToArray(const BlockParam& param)
{
    ArrayPtr array;
    if (param.kind == BlockParam::Kind::Double) {
        array.reset(mxCreateDoubleMatrix(param.rows, param.cols, mxREAL));
        if (array && !param.reals.empty()) std::copy(param.reals.begin(), param.reals.end(), mxGetPr(array.get()));
    } else {
        std::vector<const char*> rows;
        for (const auto& text : param.texts) rows.push_back(text.c_str());
        array.reset(mxCreateCharMatrixFromStrings(rows.size(), rows.data()));
    }
    if (!array) throw std::bad_alloc();
    return array;
}

// The driver's own directory, to find the shipped block next to it.
fs::path ExecutableDirectory(const char* argv0)
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) self = fs::absolute(argv0 == nullptr ? "." : argv0);
    return self.parent_path();
}

// Where an input port's values come from.
struct InputSource {
    std::vector<double> constant;                    // per element, when no column
    std::vector<std::optional<std::size_t>> column;  // per element: column of the table
};

std::string KnownPorts(const std::map<int, std::string>& names, int count, bool with_names)
{
    std::string text;
    for (int p = 1; p <= count; ++p) {
        if (!text.empty()) text += ", ";
        text += std::to_string(p);
        const auto it = names.find(p);
        if (with_names && it != names.end()) text += " (" + it->second + ")";
    }
    return text.empty() ? "none" : text;
}

// What the block printed during its last method calls, by call number.
class CallTexts {
public:
    void StartCall(long number)
    {
        texts_[number];
        while (texts_.size() > 3) texts_.erase(texts_.begin());
        current_ = number;
    }
    void Add(const std::string& text)
    {
        std::string& kept = texts_[current_];
        kept += text;
        // The end of a long text explains a failure; keep at most its last 64 KiB.
        constexpr std::size_t kKept = 64 * 1024;
        if (kept.size() > 2 * kKept) kept.erase(0, kept.size() - kKept);
    }
    // The last lines (at most `lines`) that call number printed, each ending in a newline.
    std::string LastLines(long number, std::size_t lines) const
    {
        const auto it = texts_.find(number);
        if (it == texts_.end() || it->second.empty()) return {};
        std::string text = it->second;
        if (text.back() != '\n') text += '\n';
        std::size_t start = text.size() - 1;  // at the last newline
        for (std::size_t found = 0; start > 0; --start) {
            if (text[start - 1] == '\n' && ++found == lines) break;
        }
        return text.substr(start);
    }

private:
    std::map<long, std::string> texts_;
    long current_ = 0;
};

// The block's warnings: the method calls in which it wrote to its error stream (which it
// prints on standard output among its other messages) or raised a MATLAB warning, and the text
// of the first. A failed call's messages explain its error and are not counted.
class BlockWarnings {
public:
    // A text of call number `call` at time t: one the block meant for its error stream
    // (printed on standard output), or a MATLAB warning (printed on standard error).
    void Note(long call, double t, const std::string& text, bool matlab_warning)
    {
        if (!matlab_warning) on_output_ = true;
        if (call != last_call_) {
            ++calls_;
            last_call_ = call;
            if (calls_ == 1) {
                first_call_ = call;
                first_time_ = t;
            }
        }
        constexpr std::size_t kKept = 4096;
        // A MATLAB warning is a message of its own: it ends the first one.
        if (call == first_call_ && !first_complete_ && first_text_.size() < kKept) first_text_ += text.substr(0, kKept);
        if (call == first_call_ && matlab_warning) first_complete_ = true;
    }

    // The count line (empty when the block gave no warning outside the failed call).
    std::string Summary(long failed_call) const
    {
        const long count = calls_ - (failed_call > 0 && failed_call == last_call_ ? 1 : 0);
        if (count <= 0) return {};
        char when[64];
        std::snprintf(when, sizeof when, "%.17g", first_time_);
        return "marrowfen-sim: the block warned in " + std::to_string(count) +
               (count == 1 ? " method call" : " method calls") +
               (on_output_ ? " (its messages went to standard output)" : "") + "; the first, at t = " + when + ": " +
               FirstMessage() + "\n";
    }

private:
    // The first message of the first warned call on one line: its lines that say something, up
    // to the first rule (a line of dashes or the like) that follows them, at most 300 characters.
    std::string FirstMessage() const
    {
        std::string message;
        std::size_t start = 0;
        while (start <= first_text_.size()) {
            std::size_t end = first_text_.find('\n', start);
            if (end == std::string::npos) end = first_text_.size();
            std::string line = first_text_.substr(start, end - start);
            start = end + 1;
            const bool says = std::any_of(line.begin(), line.end(),
                                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
            if (!says) {
                const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
                if (blank || message.empty()) continue;
                break;
            }
            const auto first = line.find_first_not_of(" \t\r");
            const auto last = line.find_last_not_of(" \t\r");
            if (!message.empty()) message += ' ';
            message += line.substr(first, last - first + 1);
        }
        constexpr std::size_t kShown = 300;
        if (message.size() > kShown) message = message.substr(0, kShown) + "...";
        return message;
    }

    long calls_ = 0;
    long last_call_ = -1;
    long first_call_ = -1;
    double first_time_ = 0.0;
    std::string first_text_;
    bool first_complete_ = false;
    bool on_output_ = false;
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Run {
public:
    Run(const Options& options, std::optional<platform::InputTable> table) : options_(options), table_(std::move(table))
    {}
    ~Run()
    {
        mex::SetPrintObserver(nullptr);
        mex::SetEvalStringHandler(nullptr);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The driver's exit status.
    ExitStatus Execute(const platform::BlockLibrary& block, std::ostream* csv)
    {
        std::vector<ArrayPtr> owned;
        std::vector<const mxArray*> params;
        for (const auto& text : options_.params) {
            owned.push_back(ToArray(platform::ParseBlockParam(text, platform::NumberCheck::kRangeChecked)));
            params.push_back(owned.back().get());
        }
        mex::SetEvalStringHandler([this](const char* command) {
            commands_.emplace_back(command);
            if (options_.verbose) std::cout << "MATLAB> " << command << std::endl;
            return 0;
        });
        mex::SetPrintObserver([this](const std::string& text, mex::PrintKind kind) {
            // A MATLAB warning went to standard error; the other texts to standard output.
            if (kind != mex::PrintKind::kWarning) texts_.Add(text);
            if (kind != mex::PrintKind::kOutput)
                warnings_.Note(calls_, call_time_, text, kind == mex::PrintKind::kWarning);
            // The runtime's note that the results file is full goes to standard output with the
            // block's other texts: the run still ends with 0, so it is repeated where errors go.
            if (kind == mex::PrintKind::kErrorText && !results_full_ &&
                text.find("The result file has reached the 2 Gigabytes limit") != std::string::npos)
                results_full_ = call_time_;
        });

        csv_ = csv;
        platform::EngineHooks hooks;
        hooks.before_call = [this](const platform::MethodCall& call, const SimStruct&) {
            // A signal stops the run before the next method call; the block is still terminated.
            if (call.method != ZYR_SFCN_TERMINATE && interrupt_ == 0 && PendingInterrupt() != 0) {
                interrupt_ = PendingInterrupt();
                interrupt_time_ = call.t;
                throw std::runtime_error("stopped by " + SignalName(interrupt_));
            }
            if (call.method == ZYR_SFCN_INITIALIZE_SIZES) sizes_call_ = calls_ + 1;
            texts_.StartCall(++calls_);
            call_time_ = call.t;
        };
        hooks.after_sizes = [this](SimStruct& S) { Checked([&] { CheckPortSizes(S); }); };
        hooks.after_start = [this](SimStruct& S) {
            Checked([&] {
                ResolvePorts(S);
                // Once the block has started, its results file is there when it writes one: one
                // over a read-only earlier file stops the run before it goes on.
                const std::string refusal = results_refusal_ ? results_refusal_() : std::string();
                if (!refusal.empty()) throw UsageError(refusal);
            });
        };
        hooks.set_inputs = [this](double t, SimStruct& S) { SetInputs(t, S); };
        if (table_) {
            // The inputs file's jumps are the solvers' breakpoints.
            jumps_ = table_->Jumps();
            hooks.next_input_jump = [this](double t) {
                const auto next = std::upper_bound(jumps_.begin(), jumps_.end(), t);
                return next == jumps_.end() ? std::numeric_limits<double>::infinity() : *next;
            };
            hooks.set_inputs_before = [this](double t, SimStruct& S) { SetInputs(t, S, true); };
        }
        hooks.on_output = [this](const SimStruct& S) { WriteOutputs(S); };
        const platform::RunResult result = platform::RunSimulation(block, params, options_.settings, hooks);
        // The count of the block's warnings ends the run's standard error, or comes before the
        // error of a run that did not finish.
        const std::string warnings = ResultsLimitLine() + warnings_.Summary(result.failed_call);
        const bool finished = result.ok || EndsWith(result.error, "terminated normally (but early)");
        if (!finished || interrupt_ != 0 || usage_error_) std::cerr << warnings;
        if (interrupt_ != 0) return kExitFailed;  // the caller reports it and puts the files back
        if (csv_failed_) return kExitFailed;      // the caller says why and puts the files back
        if (usage_error_) {
            std::cerr << "marrowfen-sim: " << *usage_error_ << "\n";
            return kExitUsageError;
        }
        if (!result.ok) {
            std::string error = result.error;
            if (error.empty() || error.back() != '\n') error += '\n';
            // A block that ends the run normally before the stop time raises this message.
            if (finished) {
                std::cerr << error << warnings;
                return Finished(result);
            }
            // The cause is among the block's last messages of the failing call, which went to
            // standard output: repeat them where the error goes.
            if (result.failed_call > 0) std::cerr << texts_.LastLines(result.failed_call, 40);
            std::cerr << error;
            // A block that refuses while it is sized, before anything started, refuses its
            // parameters (their number or form).
            if (result.failed_call > 0 && result.failed_call == sizes_call_) {
                std::string given;
                for (std::size_t i = 0; i < options_.params.size(); ++i)
                    given += (i == 0 ? "" : ", ") + std::to_string(i + 1) + " " + QuoteField(options_.params[i]);
                std::cerr << "marrowfen-sim: the block refused its parameters (its parameter N is the N-th --param"
                          << (given.empty() ? "" : ": " + given) << ")\n";
                return kExitUsageError;
            }
            return kExitFailed;
        }
        std::cerr << warnings;
        return Finished(result);
    }

    // What refuses the results the run writes (empty when nothing does), asked once the block
    // has started.
    void RefuseResultsBy(std::function<std::string()> refusal) { results_refusal_ = std::move(refusal); }

    // The signal that stopped the run (0 when none did) and the time of the method call it
    // stopped.
    int Interrupt() const { return interrupt_; }
    double InterruptTime() const { return interrupt_time_; }

private:
    // A line for standard error when the results file reached its size limit, else empty.
    std::string ResultsLimitLine() const
    {
        if (!results_full_) return {};
        char when[64];
        std::snprintf(when, sizeof when, "%.17g", *results_full_);
        return std::string("marrowfen-sim: The result file has reached the 2 Gigabytes limit at t = ") + when +
               ": later print times have no record (a longer print interval or a .ssf selection of fewer "
               "variables keeps a run within it)\n";
    }

    ExitStatus Finished(const platform::RunResult& result)
    {
        if (csv_ != nullptr) csv_->flush();
        // The caller says why the CSV could not be written.
        if (csv_ != nullptr && !*csv_) return kExitFailed;
        if (options_.verbose) {
            std::cout << "Simulation finished at t = " << result.end_time << ": " << result.stats.major_steps
                      << " major steps, " << result.stats.rejected_steps << " rejected steps, "
                      << result.stats.zero_crossings << " zero crossings, " << result.stats.solver_resets
                      << " solver resets, " << result.stats.method_calls << " method calls\n";
        }
        return kExitRan;
    }

    // Runs a check inside the engine; a usage error is kept for the exit status and ends the run.
    template <class F>
    void Checked(F check)
    {
        try {
            check();
        } catch (const UsageError& error) {
            usage_error_ = error.what();
            throw;
        }
    }

    // Ports given by number, and the widths of their values, as soon as the block is sized:
    // before it starts, so that such a mistake changes nothing.
    void CheckPortSizes(const SimStruct& S)
    {
        const int ports = ssGetNumInputPorts(&S);
        for (const auto& input : options_.inputs) {
            const ColumnKey key = ReadColumnKey(input.key);
            const long number = PortNumber(key.port);
            if (number < 0) continue;
            if (number < 1 || number > ports) {
                throw UsageError("--input: the block has no input port " + QuoteField(input.key) +
                                 "; its input ports are " + KnownPorts({}, ports, false));
            }
            CheckWidth(input, key, ssGetInputPortWidth(&S, static_cast<int>(number - 1)));
        }
        if (!table_) return;
        for (const auto& column : table_->Columns()) {
            const ColumnKey key = ReadColumnKey(column);
            const long number = PortNumber(key.port);
            if (number < 0) continue;
            if (number < 1 || number > ports) {
                throw UsageError("--inputs: the block has no input port " + QuoteField(column) +
                                 "; its input ports are " + KnownPorts({}, ports, false));
            }
        }
    }

    // The values of an --input for a port of `width` elements: one number or one per element;
    // one number for one element (`key` of the form PORT(e), as the columns of --inputs).
    static void CheckWidth(const InputAssignment& input, const ColumnKey& key, int width)
    {
        if (key.has_element) {
            if (key.element >= static_cast<std::size_t>(width)) {
                throw UsageError("--input " + QuoteField(input.text) + ": element " +
                                 std::to_string(key.element + 1) + " is beyond the width of " +
                                 std::to_string(width) + " of input port " + QuoteField(key.port));
            }
            if (input.values.size() != 1) {
                throw UsageError("--input " + QuoteField(input.text) + ": element " + std::to_string(key.element + 1) +
                                 " of input port " + QuoteField(key.port) + " needs 1 number");
            }
            return;
        }
        if (input.values.size() != 1 && input.values.size() != static_cast<std::size_t>(width)) {
            throw UsageError("--input " + QuoteField(input.text) + ": input port " + QuoteField(input.key) +
                             (width == 1 ? " needs 1 number" : " needs 1 or " + std::to_string(width) + " numbers"));
        }
    }

    // The port a name or 1-based number refers to, or -1.
    static int FindPort(const std::string& key, const std::map<int, std::string>& names, int count)
    {
        for (const auto& [port, name] : names) {
            if (name == key && port >= 1 && port <= count) return port - 1;
        }
        const long number = PortNumber(key);
        return number >= 1 && number <= count ? static_cast<int>(number - 1) : -1;
    }

    void ResolvePorts(SimStruct& S)
    {
        const PortNames names = ReadPortLabels(commands_);
        const int ports = ssGetNumInputPorts(&S);
        sources_.resize(static_cast<std::size_t>(ports));
        for (int p = 0; p < ports; ++p) {
            const auto width = static_cast<std::size_t>(ssGetInputPortWidth(&S, p));
            sources_[static_cast<std::size_t>(p)].constant.assign(width, 0.0);
            sources_[static_cast<std::size_t>(p)].column.assign(width, std::nullopt);
        }
        // The elements that --input set, per port.
        std::vector<std::vector<bool>> set(static_cast<std::size_t>(ports));
        for (int p = 0; p < ports; ++p) set[static_cast<std::size_t>(p)].assign(sources_[static_cast<std::size_t>(p)].constant.size(), false);
        for (const auto& input : options_.inputs) {
            // A port by its name or number, or one element of it (PORT(e), as a column of
            // --inputs names it).
            ColumnKey key{input.key};
            int port = FindPort(input.key, names.inputs, ports);
            if (port < 0) {
                key = ReadColumnKey(input.key);
                if (key.has_element) port = FindPort(key.port, names.inputs, ports);
            }
            if (port < 0) {
                throw UsageError("--input: the block has no input port " + QuoteField(input.key) +
                                 "; its input ports are " + KnownPorts(names.inputs, ports, true));
            }
            auto& source = sources_[static_cast<std::size_t>(port)];
            std::vector<bool>& given = set[static_cast<std::size_t>(port)];
            const std::size_t width = source.constant.size();
            CheckWidth(input, key, static_cast<int>(width));
            const std::size_t first = key.has_element ? key.element : 0;
            const std::size_t end = key.has_element ? key.element + 1 : width;
            if (std::find(given.begin() + static_cast<std::ptrdiff_t>(first),
                          given.begin() + static_cast<std::ptrdiff_t>(end), true) != given.begin() + static_cast<std::ptrdiff_t>(end)) {
                throw UsageError("--input " + QuoteField(input.text) + ": input port " + QuoteField(input.key) +
                                 " is already set");
            }
            for (std::size_t e = first; e < end; ++e) {
                source.constant[e] = input.values[input.values.size() == 1 ? 0 : e];
                given[e] = true;
            }
        }
        if (table_) {
            const auto& columns = table_->Columns();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const ColumnKey key = ReadColumnKey(columns[c]);
                const std::string shown = QuoteField(columns[c]);
                const int port = FindPort(key.port, names.inputs, ports);
                if (port < 0) {
                    throw UsageError("--inputs: the block has no input port " + shown + "; its input ports are " +
                                     KnownPorts(names.inputs, ports, true));
                }
                auto& source = sources_[static_cast<std::size_t>(port)];
                const std::vector<bool>& given = set[static_cast<std::size_t>(port)];
                const bool also_set = key.has_element ? key.element < given.size() && given[key.element]
                                                      : std::find(given.begin(), given.end(), true) != given.end();
                if (also_set) throw UsageError("--inputs: input port " + shown + " is also set by --input");
                if (!key.has_element && source.column.size() != 1) {
                    throw UsageError("--inputs: input port " + shown + " has " + std::to_string(source.column.size()) +
                                     " elements; name its columns " + QuoteField(key.port + "(1)") + ", " +
                                     QuoteField(key.port + "(2)") + ", ...");
                }
                if (key.element >= source.column.size()) {
                    throw UsageError("--inputs: column " + shown + " is beyond the port's width of " +
                                     std::to_string(source.column.size()));
                }
                if (source.column[key.element]) {
                    throw UsageError("--inputs: column " + shown + " repeats an input");
                }
                source.column[key.element] = c;
            }
        }
        if (csv_ != nullptr) WriteHeader(S, names);
        SetInputs(ssGetT(&S), S);
    }

    // The inputs at time t; before_jump: as the time rises to t (the values before a jump at t).
    void SetInputs(double t, SimStruct& S, bool before_jump = false)
    {
        for (std::size_t p = 0; p < sources_.size(); ++p) {
            real_T* signal = S.inputPorts[p].signal;
            const InputSource& source = sources_[p];
            for (std::size_t e = 0; e < source.constant.size(); ++e) {
                if (!source.column[e]) {
                    signal[e] = source.constant[e];
                } else {
                    signal[e] = before_jump ? table_->ValueBefore(*source.column[e], t)
                                            : table_->Value(*source.column[e], t);
                }
            }
        }
    }

    void WriteHeader(const SimStruct& S, const PortNames& names)
    {
        *csv_ << "time";
        for (int p = 0; p < ssGetNumOutputPorts(&S); ++p) {
            const auto it = names.outputs.find(p + 1);
            const std::string name = it != names.outputs.end() ? it->second : "y" + std::to_string(p + 1);
            const int width = ssGetOutputPortWidth(&S, p);
            for (int e = 0; e < width; ++e) {
                std::string column = width == 1 ? name : name + "(" + std::to_string(e + 1) + ")";
                // Quote names that would break the CSV.
                if (column.find_first_of(",\"\n") != std::string::npos) {
                    std::string quoted = "\"";
                    for (char ch : column) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                    column = quoted + "\"";
                }
                *csv_ << ',' << column;
            }
        }
        *csv_ << '\n';
    }

    void WriteOutputs(const SimStruct& S)
    {
        if (csv_ == nullptr) return;
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", ssGetT(&S));
        *csv_ << number;
        for (int p = 0; p < ssGetNumOutputPorts(&S); ++p) {
            const real_T* signal = ssGetOutputPortRealSignal(&S, p);
            for (int e = 0; e < ssGetOutputPortWidth(&S, p); ++e) {
                std::snprintf(number, sizeof number, "%.17g", signal[e]);
                *csv_ << ',' << number;
            }
        }
        *csv_ << '\n';
        // A CSV that can no longer be written ends the run: the rest would be lost.
        if (!*csv_) {
            csv_failed_ = true;
            throw std::runtime_error("the output CSV cannot be written");
        }
    }

    const Options& options_;
    std::optional<platform::InputTable> table_;
    std::vector<double> jumps_;
    std::vector<std::string> commands_;
    std::vector<InputSource> sources_;
    std::ostream* csv_ = nullptr;
    CallTexts texts_;
    BlockWarnings warnings_;
    double call_time_ = 0.0;
    long calls_ = 0;
    long sizes_call_ = 0;
    int interrupt_ = 0;
    double interrupt_time_ = 0.0;
    bool csv_failed_ = false;
    std::optional<std::string> usage_error_;
    std::function<std::string()> results_refusal_;
    std::optional<double> results_full_;
};

}  // namespace

int RunMarrowfenSim(int argc, char** argv)
{
    // Signals are recorded from the first moment, before any file is touched; the program
    // stops where its files are in order.
    InterruptScope interrupts;
    Options options;
    try {
        options = ParseCommandLine(argc, argv);
    } catch (const UsageError& error) {
        return ReportUsageError("marrowfen-sim", error);
    }
    if (options.help) {
        std::cout << kUsage;
        return kExitRan;
    }
    DirectoryScope scope;
    // Everything that can be checked is checked before the block starts or an output is
    // touched; a failure here is a usage error and leaves the files as they were. The objects
    // that put files back are destroyed in the reverse order: the guards before the lock.
    std::optional<platform::InputTable> table;
    std::optional<platform::BlockLibrary> block;
    RunOutputs outputs("marrowfen-sim");
    try {
        const fs::path data = ZYR_DATA_DIR;
        if (std::getenv("ZYR") == nullptr) setenv("ZYR", data.c_str(), 0);

        // Paths of the command line are relative to where the driver was started.
        const fs::path block_path = options.block
                                        ? fs::absolute(*options.block)
                                        : ExecutableDirectory(argc > 0 ? argv[0] : nullptr) / ZYR_DEFAULT_BLOCK;
        std::optional<fs::path> inputs_path;
        if (options.inputs_file) {
            inputs_path = fs::absolute(*options.inputs_file);
            table = ReadInputsFile(inputs_path->string());
        }
        std::optional<fs::path> given;
        if (options.workdir) given = GivenWorkdir(*options.workdir);
        block.emplace(block_path.string());
        // A pipe or a directory in place of a run file is refused before anything moves.
        CheckRunFiles(RunWorkdir(given), block->Name());
        const fs::path workdir = outputs.Lock(given, data, argc, argv);
        if (options.output_file) {
            const fs::path output = fs::absolute(*options.output_file);
            std::vector<fs::path> inputs = {block_path};
            if (inputs_path) inputs.push_back(*inputs_path);
            CheckOutputPath(output, workdir, block->Name(), inputs);
            outputs.OpenOutput(output);
        }
        outputs.HoldResults(block->Name());
        fs::current_path(workdir);
    } catch (const InputInterrupted& stop) {
        // Nothing was touched yet; the wait for a named pipe's writer or the reading ended.
        return outputs.Interrupted(stop.Signal(), " while reading the inputs file");
    } catch (const std::exception& error) {
        std::cerr << "marrowfen-sim: " << error.what() << "\n";
        return kExitUsageError;
    }

    // After a signal the earlier outputs are put back; the exit status is 128 + signal.
    if (PendingInterrupt() != 0) return outputs.Interrupted(PendingInterrupt(), " before the run started");
    try {
        Run run(options, std::move(table));
        run.RefuseResultsBy([&outputs] { return outputs.ResultsRefusal(); });
        const ExitStatus status = run.Execute(*block, outputs.Csv());
        return outputs.Finish(status, run.Interrupt(), run.InterruptTime());
    } catch (const std::exception& error) {
        std::cerr << "marrowfen-sim: " << error.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace zyr::apps
