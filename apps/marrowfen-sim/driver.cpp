// marrowfen-sim: command line, work directory, block parameters, inputs and outputs around
// one run of the S-function engine.
#include "apps/marrowfen-sim/driver.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/params/input_table.h"
#include "apps/marrowfen-sim/port_names.h"
#include "platform/mex/mex_host.h"
#include "platform/params/block_param.h"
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
    "                         (default: out/, a copy of the shipped data)\n"
    "  --block PATH           block library to load (default: the shipped block next to the driver)\n"
    "  --stop-time T          stop time (default 10)\n"
    "  --solver NAME          ode45 (default), ode23, ode1, ode2, ode3, ode4, ode5 or ode8\n"
    "  --fixed-step H         step of the fixed-step solvers (default: stop time / 50)\n"
    "  --reltol R             relative tolerance of ode45 and ode23 (default 1e-3)\n"
    "  --abstol A             absolute tolerance of ode45 and ode23 (default 1e-6)\n"
    "  --max-step H           largest step of ode45 and ode23 (default: stop time / 50)\n"
    "  --param TEXT           next block parameter, MATLAB-like: 3, [0 0.1], 'text', {'a','b'}\n"
    "  --input PORT=VALUE     constant value of an input port, by name or number (from 1)\n"
    "  --inputs FILE.csv      input time series: header time,<port>,... ; linear interpolation\n"
    "  --output FILE.csv      time and outputs at every major step\n"
    "  --output-interval H    write outputs (and take major steps) every H seconds instead\n"
    "  --verbose              show the MATLAB commands the block evaluates and run statistics\n"
    "  --help                 show this text\n"
    "\n"
    "The environment variable ZYR is set to the shipped data directory when it is unset.\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::optional<std::string> workdir;
    std::optional<std::string> block;
    platform::SolverSettings settings;
    std::vector<std::string> params;
    std::vector<std::string> inputs;  // PORT=VALUE
    std::optional<std::string> inputs_file;
    std::optional<std::string> output_file;
    bool verbose = false;
    bool help = false;
};

double ParseNumber(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || std::isnan(value)) {
        throw UsageError("option " + option + " needs a number, not '" + text + "'");
    }
    return value;
}

Options ParseCommandLine(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inline_value;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inline_value = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        const auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) throw UsageError("option " + arg + " needs a value");
            return argv[++i];
        };
        const auto flag = [&]() {
            if (inline_value) throw UsageError("option " + arg + " takes no value");
        };
        if (arg == "--help" || arg == "-h") {
            flag();
            options.help = true;
        } else if (arg == "--verbose") {
            flag();
            options.verbose = true;
        } else if (arg == "--workdir") {
            options.workdir = value();
        } else if (arg == "--block") {
            options.block = value();
        } else if (arg == "--stop-time") {
            options.settings.stop_time = ParseNumber(arg, value());
        } else if (arg == "--solver") {
            options.settings.solver = value();
        } else if (arg == "--fixed-step") {
            options.settings.fixed_step = ParseNumber(arg, value());
            if (!(options.settings.fixed_step > 0.0)) throw UsageError("--fixed-step must be above 0");
        } else if (arg == "--reltol") {
            options.settings.reltol = ParseNumber(arg, value());
        } else if (arg == "--abstol") {
            options.settings.abstol = ParseNumber(arg, value());
        } else if (arg == "--max-step") {
            options.settings.max_step = ParseNumber(arg, value());
            if (!(options.settings.max_step > 0.0)) throw UsageError("--max-step must be above 0");
        } else if (arg == "--output-interval") {
            options.settings.output_interval = ParseNumber(arg, value());
            if (!(options.settings.output_interval > 0.0)) throw UsageError("--output-interval must be above 0");
        } else if (arg == "--param") {
            options.params.push_back(value());
        } else if (arg == "--input") {
            options.inputs.push_back(value());
        } else if (arg == "--inputs") {
            options.inputs_file = value();
        } else if (arg == "--output") {
            options.output_file = value();
        } else {
            throw UsageError("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    const std::string problem = platform::ValidateSettings(options.settings);
    if (!problem.empty()) throw UsageError(problem);
    return options;
}

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

ArrayPtr ToArray(const BlockParam& param) {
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
fs::path ExecutableDirectory(const char* argv0) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) self = fs::absolute(argv0 == nullptr ? "." : argv0);
    return self.parent_path();
}

// Restores the working directory and the MATLAB command handler when the run ends.
class RunScope {
public:
    RunScope() : cwd_(fs::current_path()) {}
    ~RunScope() {
        mex::SetEvalStringHandler(nullptr);
        std::error_code ignored;
        fs::current_path(cwd_, ignored);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    fs::path cwd_;
};

// Where an input port's values come from.
struct InputSource {
    std::vector<double> constant;              // per element, when no column
    std::vector<std::optional<std::size_t>> column;  // per element: column of the table
};

// The port a name or 1-based number refers to, or -1.
int FindPort(const std::string& key, const std::map<int, std::string>& names, int count) {
    for (const auto& [port, name] : names) {
        if (name == key && port >= 1 && port <= count) return port - 1;
    }
    char* end = nullptr;
    const long number = std::strtol(key.c_str(), &end, 10);
    if (!key.empty() && end == key.c_str() + key.size() && number >= 1 && number <= count) {
        return static_cast<int>(number - 1);
    }
    return -1;
}

std::string KnownPorts(const std::map<int, std::string>& names, int count) {
    std::string text;
    for (int p = 1; p <= count; ++p) {
        if (!text.empty()) text += ", ";
        const auto it = names.find(p);
        text += std::to_string(p);
        if (it != names.end()) text += " (" + it->second + ")";
    }
    return text.empty() ? "none" : text;
}

class Run {
public:
    Run(const Options& options, std::optional<platform::InputTable> table) : options_(options), table_(std::move(table)) {}

    int Execute(const fs::path& block_path, std::ofstream* csv) {
        std::vector<ArrayPtr> owned;
        std::vector<const mxArray*> params;
        for (std::size_t i = 0; i < options_.params.size(); ++i) {
            try {
                owned.push_back(ToArray(platform::ParseBlockParam(options_.params[i])));
            } catch (const platform::BlockParamError& error) {
                throw UsageError("--param " + std::to_string(i + 1) + " '" + options_.params[i] + "': " + error.what());
            }
            params.push_back(owned.back().get());
        }
        mex::SetEvalStringHandler([this](const char* command) {
            commands_.emplace_back(command);
            if (options_.verbose) std::cout << "MATLAB> " << command << std::endl;
            return 0;
        });

        platform::BlockLibrary block(block_path.string());
        csv_ = csv;
        platform::EngineHooks hooks;
        hooks.after_start = [this](SimStruct& S) { ResolvePorts(S); };
        hooks.set_inputs = [this](double t, SimStruct& S) { SetInputs(t, S); };
        hooks.on_output = [this](const SimStruct& S) { WriteOutputs(S); };
        const platform::RunResult result = platform::RunSimulation(block, params, options_.settings, hooks);
        if (csv_ != nullptr) csv_->flush();
        if (!result.ok) {
            std::cerr << result.error;
            if (result.error.empty() || result.error.back() != '\n') std::cerr << '\n';
            return 1;
        }
        if (csv_ != nullptr && !*csv_) {
            std::cerr << "marrowfen-sim: writing the output file failed\n";
            return 1;
        }
        if (options_.verbose) {
            std::cout << "Simulation finished at t = " << result.end_time << ": " << result.stats.major_steps
                      << " major steps, " << result.stats.rejected_steps << " rejected steps, "
                      << result.stats.zero_crossings << " zero crossings, " << result.stats.solver_resets
                      << " solver resets, " << result.stats.method_calls << " method calls\n";
        }
        return 0;
    }

private:
    void ResolvePorts(SimStruct& S) {
        const PortNames names = ReadPortLabels(commands_);
        const int ports = ssGetNumInputPorts(&S);
        sources_.resize(static_cast<std::size_t>(ports));
        for (int p = 0; p < ports; ++p) {
            const auto width = static_cast<std::size_t>(ssGetInputPortWidth(&S, p));
            sources_[static_cast<std::size_t>(p)].constant.assign(width, 0.0);
            sources_[static_cast<std::size_t>(p)].column.assign(width, std::nullopt);
        }
        std::vector<bool> set(static_cast<std::size_t>(ports), false);
        for (const auto& assignment : options_.inputs) {
            const auto eq = assignment.find('=');
            if (eq == std::string::npos) throw std::runtime_error("--input '" + assignment + "' needs the form PORT=VALUE");
            const std::string key = assignment.substr(0, eq);
            const int port = FindPort(key, names.inputs, ports);
            if (port < 0) {
                throw std::runtime_error("--input: the block has no input port '" + key + "'; its input ports are " +
                                         KnownPorts(names.inputs, ports));
            }
            BlockParam value;
            try {
                value = platform::ParseBlockParam(assignment.substr(eq + 1));
            } catch (const platform::BlockParamError& error) {
                throw std::runtime_error("--input " + assignment + ": " + error.what());
            }
            auto& source = sources_[static_cast<std::size_t>(port)];
            const std::size_t width = source.constant.size();
            if (value.kind != BlockParam::Kind::Double || (value.reals.size() != 1 && value.reals.size() != width)) {
                throw std::runtime_error("--input " + assignment + ": input port " + key + " needs 1 or " +
                                         std::to_string(width) + " numbers");
            }
            for (std::size_t e = 0; e < width; ++e) source.constant[e] = value.reals[value.reals.size() == 1 ? 0 : e];
            set[static_cast<std::size_t>(port)] = true;
        }
        if (table_) {
            const auto& columns = table_->Columns();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // A column names a port ("SoC", "3") or one element of a wide port ("ball(2)").
                std::string key = columns[c];
                std::size_t element = 0;
                bool has_element = false;
                if (key.size() > 3 && key.back() == ')') {
                    const auto open = key.rfind('(');
                    if (open != std::string::npos) {
                        const std::string digits = key.substr(open + 1, key.size() - open - 2);
                        char* end = nullptr;
                        const long e = std::strtol(digits.c_str(), &end, 10);
                        if (!digits.empty() && end == digits.c_str() + digits.size() && e >= 1) {
                            element = static_cast<std::size_t>(e - 1);
                            has_element = true;
                            key.resize(open);
                        }
                    }
                }
                const int port = FindPort(key, names.inputs, ports);
                if (port < 0) {
                    throw std::runtime_error("--inputs: the block has no input port '" + columns[c] +
                                             "'; its input ports are " + KnownPorts(names.inputs, ports));
                }
                auto& source = sources_[static_cast<std::size_t>(port)];
                if (set[static_cast<std::size_t>(port)]) {
                    throw std::runtime_error("--inputs: input port '" + columns[c] + "' is also set by --input");
                }
                if (!has_element && source.column.size() != 1) {
                    throw std::runtime_error("--inputs: input port '" + columns[c] + "' has " +
                                             std::to_string(source.column.size()) +
                                             " elements; name its columns " + key + "(1), " + key + "(2), ...");
                }
                if (element >= source.column.size()) {
                    throw std::runtime_error("--inputs: column '" + columns[c] + "' is beyond the port's width");
                }
                if (source.column[element]) {
                    throw std::runtime_error("--inputs: column '" + columns[c] + "' repeats an input");
                }
                source.column[element] = c;
            }
        }
        if (csv_ != nullptr) WriteHeader(S, ReadPortLabels(commands_));
        SetInputs(ssGetT(&S), S);
    }

    void SetInputs(double t, SimStruct& S) {
        for (std::size_t p = 0; p < sources_.size(); ++p) {
            real_T* signal = S.inputPorts[p].signal;
            const InputSource& source = sources_[p];
            for (std::size_t e = 0; e < source.constant.size(); ++e) {
                signal[e] = source.column[e] ? table_->Value(*source.column[e], t) : source.constant[e];
            }
        }
    }

    void WriteHeader(const SimStruct& S, const PortNames& names) {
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

    void WriteOutputs(const SimStruct& S) {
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
    }

    const Options& options_;
    std::optional<platform::InputTable> table_;
    std::vector<std::string> commands_;
    std::vector<InputSource> sources_;
    std::ofstream* csv_ = nullptr;
};

// Fills the default work directory with the shipped data; files already there are
// replaced only by newer shipped ones.
void PrepareDefaultWorkdir(const fs::path& workdir, const fs::path& data) {
    fs::create_directories(workdir);
    if (fs::is_directory(data)) {
        fs::copy(data, workdir, fs::copy_options::recursive | fs::copy_options::update_existing);
    }
}

}  // namespace

int RunMarrowfenSim(int argc, char** argv) {
    Options options;
    try {
        options = ParseCommandLine(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "marrowfen-sim: " << error.what() << "\n" << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    RunScope scope;
    try {
        const fs::path data = ZYR_DATA_DIR;
        if (std::getenv("ZYR") == nullptr) setenv("ZYR", data.c_str(), 0);

        // Paths of the command line are relative to where the driver was started.
        const fs::path block_path = options.block ? fs::absolute(*options.block)
                                                  : ExecutableDirectory(argc > 0 ? argv[0] : nullptr) / ZYR_DEFAULT_BLOCK;
        std::optional<platform::InputTable> table;
        if (options.inputs_file) table = platform::InputTable::Read(fs::absolute(*options.inputs_file).string());
        fs::path workdir;
        if (options.workdir) {
            workdir = fs::absolute(*options.workdir);
            if (!fs::is_directory(workdir)) throw std::runtime_error("The work directory " + workdir.string() + " does not exist");
        } else {
            workdir = fs::absolute("out");
            PrepareDefaultWorkdir(workdir, data);
        }
        std::ofstream csv;
        if (options.output_file) {
            const fs::path output = fs::absolute(*options.output_file);
            csv.open(output, std::ios::binary | std::ios::trunc);
            if (!csv) throw std::runtime_error("Cannot write the output file " + output.string());
        }
        fs::current_path(workdir);

        Run run(options, std::move(table));
        try {
            return run.Execute(block_path, options.output_file ? &csv : nullptr);
        } catch (const UsageError& error) {
            std::cerr << "marrowfen-sim: " << error.what() << "\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << "marrowfen-sim: " << error.what() << "\n";
        return 2;
    }
}

}  // namespace zyr::apps
