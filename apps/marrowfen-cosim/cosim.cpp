#include "apps/marrowfen-cosim/cosim.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/input_file.h"
#include "apps/common/interrupt.h"
#include "apps/common/run_outputs.h"
#include "apps/common/variable_step_start.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/instance.h"
#include "interfaces/instance/model_descriptor.h"
#include "params/global_params_files.h"
#include "platform/params/input_table.h"
#include "platform/simulink/solver_settings.h"
#include "run/print_times.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "tests/support/test_model/road_model.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: marrowfen-cosim [options]\n"
    "Integrates a model with the runtime's own solvers, from communication point to point.\n"
    "\n"
    "  --model M            pack (the shipped block's battery-pack model, default) or road (the road\n"
    "                       test model)\n"
    "  --workdir DIR        directory with the model's run files; receives the results file (default:\n"
    "                       out/; files of the shipped data that out/ lacks are copied into it, files\n"
    "                       already there are kept)\n"
    "  --stop-time T        end of the run, after the start time (default: the final time of the\n"
    "                       .sim file)\n"
    "  --comm-step H        communication step (default: the print interval)\n"
    "  --solver S           lsoda (variable step, default), rk (Runge-Kutta) or ab (Adams-Bashforth)\n"
    "  --order N            order of the fixed-step solvers rk and ab, 1 to 4 (default: the .sim file's)\n"
    "  --fixed-step H       step of the fixed-step solvers rk and ab (default: the .sim file's, else\n"
    "                       the communication step); the communication step must be a whole number\n"
    "                       of fixed steps, as the model is advanced in whole fixed steps: otherwise\n"
    "                       the run is refused (2), naming the largest fixed step that fits\n"
    "  --tolerance TOL      tolerance of lsoda, from 2.23e-14 to below 1 (default: the .sim file's)\n"
    "  --max-step H         maximum step of lsoda (default: the .sim file's)\n"
    "  --input PORT=VALUE   a constant input, by port name or number from 1 (repeatable)\n"
    "  --inputs FILE.csv    input time series, as for marrowfen-sim: header time,<port>,... and rows\n"
    "                       interpolated linearly; each communication step holds the values of its\n"
    "                       start\n"
    "  --output FILE.csv    the outputs at every communication point; replaced only when the run\n"
    "                       succeeds (it may not name a file of the run)\n"
    "  --stats              print the run statistics at the end\n"
    "  --help               show this text\n"
    "\n"
    "A run of more than 1e8 communication steps or 1e9 fixed steps is refused. One run at a time\n"
    "in a work directory, of this program or marrowfen-sim: a second one is refused while the\n"
    "first goes on.\n"
    "\n"
    "Exit status: 0 the run ended; 1 it failed (also a state, derivative or output that is not\n"
    "finite); 2 a usage error (also an input port the model does not have, a file that cannot be\n"
    "read or written, a work directory in use by another run); after 1 and 2 the earlier output\n"
    "CSV and results files are kept as they were; 128 + N the run was stopped by signal N (130\n"
    "SIGINT, 143 SIGTERM, 129 SIGHUP, 141 SIGPIPE): the earlier output CSV and results files are\n"
    "put back.\n";

// The smallest tolerance of lsoda: just above 100 times the unit roundoff (2^-52), below which its
// first step finds that too much accuracy is requested and the run fails.
constexpr double kSmallestTolerance = 2.23e-14;

struct Settings {
    std::string model = "pack";
    std::optional<std::string> workdir;
    double stopTime = NAN;
    double commStep = NAN;
    std::string solver = "lsoda";
    int order = 0;
    double fixedStep = NAN;
    double tolerance = NAN;
    double maxStep = NAN;
    std::vector<InputAssignment> inputs;
    std::optional<std::string> inputsFile;
    std::string output;
    bool stats = false;
    bool help = false;
};

int PrintingSink(FILE* stream, const char* format, va_list args) { return vfprintf(stream, format, args); }

double ParsePositive(const std::string& option, const std::string& text)
{
    const double v = ReadNumber(option, text);
    if (!(v > 0)) throw UsageError(option + " must be above 0");
    return v;
}

int ParseOrder(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || v < 1 || v > 4)
        throw UsageError("option " + option + " needs an order from 1 to 4, not " + platform::QuoteField(text));
    return static_cast<int>(v);
}

// Throws UsageError for a wrong command line.
Settings Parse(int argc, char** argv)
{
    Settings s;
    CommandLine line(argc, argv);
    while (line.Next()) {
        const std::string& a = line.Name();
        const auto value = [&] { return line.Value(); };
        const auto flag = [&] { line.NoValue(); };
        if (a == "--help" || a == "-h") {
            flag();
            s.help = true;
        } else if (a == "--stats") {
            flag();
            s.stats = true;
        } else if (a == "--model") {
            s.model = value();
            if (s.model != "pack" && s.model != "road")
                throw UsageError("unknown model " + platform::QuoteField(s.model) + "; choose pack or road");
        } else if (a == "--workdir") {
            s.workdir = ReadPath(a, value());
        } else if (a == "--stop-time") {
            s.stopTime = ReadNumber(a, value());
        } else if (a == "--comm-step") {
            s.commStep = ParsePositive(a, value());
        } else if (a == "--solver") {
            s.solver = value();
            if (s.solver != "lsoda" && s.solver != "rk" && s.solver != "ab")
                throw UsageError("unknown solver " + platform::QuoteField(s.solver) + "; choose lsoda, rk or ab");
        } else if (a == "--order") {
            s.order = ParseOrder(a, value());
        } else if (a == "--fixed-step") {
            s.fixedStep = ParsePositive(a, value());
        } else if (a == "--tolerance") {
            s.tolerance = ReadNumber(a, value());
            if (!(s.tolerance > 0) || !(s.tolerance < 1)) throw UsageError("--tolerance must lie between 0 and 1");
            if (s.tolerance < kSmallestTolerance)
                throw UsageError("--tolerance " + ShortestNumberText(s.tolerance) + " is below " +
                                 ShortestNumberText(kSmallestTolerance) + ", the smallest the run takes");
        } else if (a == "--max-step") {
            s.maxStep = ParsePositive(a, value());
        } else if (a == "--input") {
            s.inputs.push_back(ReadInputAssignment(value()));
        } else if (a == "--inputs") {
            s.inputsFile = ReadPath(a, value());
        } else if (a == "--output") {
            s.output = ReadPath(a, value());
        } else {
            throw UsageError("unknown option " + platform::QuoteField(line.Raw()));
        }
    }
    // An option that the chosen solver does not use would be ignored: refuse it.
    if (s.solver == "lsoda") {
        const char* unused = !std::isnan(s.fixedStep) ? "--fixed-step" : s.order > 0 ? "--order" : nullptr;
        if (unused)
            throw UsageError(std::string(unused) +
                             " is for the fixed-step solvers (rk, ab); solver lsoda takes --tolerance and --max-step");
    } else {
        const char* unused = !std::isnan(s.tolerance) ? "--tolerance" : !std::isnan(s.maxStep) ? "--max-step" : nullptr;
        if (unused)
            throw UsageError(std::string(unused) + " is for the variable-step solver (lsoda); solver " + s.solver +
                             " takes --fixed-step and --order");
    }
    return s;
}

// The input port a name or a 1-based number refers to, or -1.
int FindPort(const std::string& key, const ZYRModelDescriptor* model, int count)
{
    for (int k = 0; k < count; ++k)
        if (model->inputPortNames[k] && key == model->inputPortNames[k]) return k;
    const long number = PortNumber(key);
    return number >= 1 && number <= count ? static_cast<int>(number - 1) : -1;
}

std::string PortList(const ZYRModelDescriptor* model, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) text += (k ? ", " : "") + std::string(model->inputPortNames[k]);
    return text.empty() ? "none" : text;
}

// Where each input comes from: a column of the inputs file, or a constant (0 unless set).
struct InputSources {
    std::vector<double> constant;
    std::vector<int> column;  // -1: the constant

    void At(double t, const platform::InputTable* table, double* values) const
    {
        for (size_t k = 0; k < constant.size(); ++k)
            values[k] = column[k] >= 0 ? table->Value(static_cast<size_t>(column[k]), t) : constant[k];
    }
};

// 0, or 2 with the reason printed.
int ResolveInputs(const Settings& settings, const platform::InputTable* table, const ZYRModelDescriptor* model,
                  int count, InputSources* sources)
{
    sources->constant.assign(static_cast<size_t>(count), 0.0);
    sources->column.assign(static_cast<size_t>(count), -1);
    std::vector<bool> set(static_cast<size_t>(count), false);
    for (const InputAssignment& input : settings.inputs) {
        const std::string& name = input.key;
        const int port = FindPort(name, model, count);
        if (port < 0) {
            std::fprintf(stderr, "marrowfen-cosim: the model has no input %s; its inputs are %s\n",
                         platform::QuoteField(name).c_str(), PortList(model, count).c_str());
            return 2;
        }
        // Every input of a model is one number.
        if (input.values.size() != 1) {
            std::fprintf(stderr, "marrowfen-cosim: --input %s: input %s needs 1 number\n",
                         platform::QuoteField(input.text).c_str(), platform::QuoteField(name).c_str());
            return 2;
        }
        if (set[static_cast<size_t>(port)]) {
            std::fprintf(stderr, "marrowfen-cosim: --input: input %s is already set\n",
                         platform::QuoteField(name).c_str());
            return 2;
        }
        sources->constant[static_cast<size_t>(port)] = input.values[0];
        set[static_cast<size_t>(port)] = true;
    }
    if (!table) return 0;
    const auto& columns = table->Columns();
    for (size_t c = 0; c < columns.size(); ++c) {
        // A column names an input, or its one element ("SoC(1)"), as for marrowfen-sim.
        const ColumnKey key = ReadColumnKey(columns[c]);
        const int port = FindPort(key.port, model, count);
        const std::string shown = platform::QuoteField(columns[c]);
        if (port < 0) {
            std::fprintf(stderr, "marrowfen-cosim: --inputs: the model has no input %s; its inputs are %s\n",
                         shown.c_str(), PortList(model, count).c_str());
            return 2;
        }
        if (key.element > 0) {
            std::fprintf(stderr, "marrowfen-cosim: --inputs: column %s is beyond the port's width of 1\n",
                         shown.c_str());
            return 2;
        }
        if (set[static_cast<size_t>(port)]) {
            std::fprintf(stderr, "marrowfen-cosim: --inputs: input %s is also set by --input or another column\n",
                         shown.c_str());
            return 2;
        }
        sources->column[static_cast<size_t>(port)] = static_cast<int>(c);
        set[static_cast<size_t>(port)] = true;
    }
    return 0;
}

class Instance {
public:
    ~Instance() { Terminate(); }
    ZYRSystem*& get() { return system_; }
    // Ends and frees the instance; the result of its end (0 also when there is none).
    int Terminate()
    {
        if (!system_) return 0;
        const int result = ZYRTerminate(system_);
        ZYRFree(&system_);
        return result;
    }

private:
    ZYRSystem* system_ = nullptr;
};

// Empty when the communication step `comm` is a whole number of fixed steps `h` (up to the
// rounding of decimal steps), else what is wrong and the largest fixed step up to `h` that fits.
std::string FixedStepFitProblem(double comm, double h)
{
    const double q = comm / h;
    const double whole = std::round(q);
    if (whole >= 1 && std::fabs(q - whole) <= 1e-6 * whole) return {};
    const double fit = comm / std::ceil(q / (1 + 1e-6));
    return "The communication step " + ShortestNumberText(comm) + " is not a whole number of fixed steps of " +
           ShortestNumberText(h) + "; the largest fixed step that fits it is " + ShortestNumberText(fit) + ".";
}

int Fail(const char* step, int code)
{
    std::fprintf(stderr, "marrowfen-cosim: %s failed (%d)\n", step, code);
    return 1;
}

// The name of state k: its working variable and, where the model names it, type, instance and
// variable.
std::string StateName(const ZYRModelDescriptor* model, int k)
{
    const std::string name = zyr::instance::StateName(model, k);
    return "state " + std::to_string(k + 1) + " (" + (name.empty() ? std::string() : name + ", ") +
           "working variable " + std::to_string(ModelStateMap(model)[k]) + ")";
}

// Empty when the states, their derivatives and the outputs are finite, else the first that is
// not (states first: the others follow from them).
std::string NonFinite(const ZYRSystem* s, const ZYRModelDescriptor* model, const std::vector<double>& out)
{
    const auto shown = [](double v) { return std::string(std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf"); };
    for (int k = 0; k < s->explicitStates; ++k) {
        if (!std::isfinite(s->states[k])) return StateName(model, k) + " is not finite (" + shown(s->states[k]) + ")";
    }
    for (int k = 0; k < s->explicitStates; ++k) {
        if (!std::isfinite(s->derivatives[k]))
            return "the derivative of " + StateName(model, k) + " is not finite (" + shown(s->derivatives[k]) + ")";
    }
    for (size_t k = 0; k < out.size(); ++k) {
        if (!std::isfinite(out[k]))
            return "output " + std::to_string(k + 1) + " (" + model->outputPortNames[k] + ") is not finite (" +
                   shown(out[k]) + ")";
    }
    return {};
}

// The fixed-step order as the .sim file of the work directory (the current one) gives it (its
// real 7, which the options hold truncated to an int: 1e300 as 2147483647), for a message; the
// truncated order when the file cannot be read again.
double GivenOrder(const fs::path& sim, int order)
{
    double reals[zyr::runtime::kRunParamReals];
    int integers[zyr::runtime::kRunParamIntegers];
    if (!zyr::runtime::ReadRunParamNumbers(sim.c_str(), reals, integers, nullptr)) return order;
    return reals[6];
}

// The solver roads, in the order of the columns of kSimSettings.
enum Road { kLsoda, kRk, kAb, kRoads };

Road RoadOf(const std::string& solver) { return solver == "lsoda" ? kLsoda : solver == "rk" ? kRk : kAb; }

// Empty when the .sim run-type word can be honoured by the solver, else what keeps it from that.
// The fixed-step solvers honour the held inputs (16) and lsoda also the stabilizing start (4);
// every road needs the dynamic run (8), since the program steps the model in time. A continuation
// (1) or a start from the final values of an earlier run (2) is refused: the earlier results
// files are held aside while the run goes on, so the run would start afresh and, continuing,
// replace the records of the run it continues.
std::string RunTypeProblem(int word, Road road)
{
    if (!(word & ZYR_RUNTYPE_DYNAMIC))
        return "must ask for a dynamic run (8, with or without the stabilizing start 4): the model is stepped in time";
    if (word & ZYR_RUNTYPE_CONTINUATION)
        return "asks for a continuation run (1), which marrowfen-cosim does not make: it would start afresh and "
               "replace the results of the run it continues";
    if (word & ZYR_RUNTYPE_USE_FINAL_VALUES)
        return "asks to start from the final values of an earlier run (2), which marrowfen-cosim does not read: it "
               "would start from the initial values";
    if ((word & ZYR_RUNTYPE_STABILIZING) && road != kLsoda)
        return "asks for a stabilizing start (4), which needs solver lsoda: the fixed-step solvers start from the "
               "initial values";
    return {};
}

// What a road does with one setting of the .sim file.
enum class SimUse {
    // Done as the setting asks; a value that the road cannot take is refused, naming it (by the
    // setting's check below, or beside its command-line option in Run for the reals).
    kHonoured,
    // A setting of the other solver family, which this road has its own for: lsoda has no fixed
    // step and order, rk and ab no maximum step, tolerance or error type (the file holds both).
    kOtherFamily,
    // A value other than 0 asks for what the road cannot do: refused, naming it, with the reason.
    kRefused,
    // Nothing in the runtime reads it: kept, alike on every road.
    kUnread,
};

// A value of the run-type word (integer 5) or the error type (integer 1) that the road cannot take.
std::string RunTypeCheck(const SImOptions& o, Road road) { return RunTypeProblem(o.runType, road); }
std::string ErrorTypeCheck(const SImOptions& o, Road)
{
    // lsoda takes the tolerances of its states from the error type; another type would leave
    // them unset.
    return o.errorType < 0 || o.errorType > 2 ? "must be 0 (mixed), 1 (relative) or 2 (absolute) for solver lsoda"
                                              : std::string();
}

struct SimSetting {
    const char* field;  // its place in the file: "real 4", "integer 3"
    const char* name;
    SimUse use[kRoads];  // lsoda, rk, ab
    // An integer's value in the options (null for the reals, whose values Run checks beside the
    // options that replace them).
    int (*value)(const SImOptions&);
    // Of a refused setting: why the road cannot do what it asks.
    const char* refusal;
    // Of an honoured integer: empty when the road can take its value, else why not.
    std::string (*check)(const SImOptions&, Road);
};

constexpr SimUse H = SimUse::kHonoured, O = SimUse::kOtherFamily, R = SimUse::kRefused, U = SimUse::kUnread;

// Every setting of the .sim file, in file order, and what each road does with it: no road can
// drop one by omission. Run refuses, before anything is written, a value that the chosen road
// cannot honour; the options that it then hands the road carry every setting of the file, so a
// road does what the file asks wherever it can. The README's table says the same.
const SimSetting kSimSettings[] = {
    {"real 1", "start time", {H, H, H}, nullptr, nullptr, nullptr},
    // The stop time unless --stop-time; an infinite one needs --stop-time.
    {"real 2", "final time", {H, H, H}, nullptr, nullptr, nullptr},
    // The interval of the records, and the communication step unless --comm-step.
    {"real 3", "print interval", {H, H, H}, nullptr, nullptr, nullptr},
    {"real 4", "maximum step", {H, O, O}, nullptr, nullptr, nullptr},
    {"real 5", "tolerance", {H, O, O}, nullptr, nullptr, nullptr},
    {"real 6", "fixed step", {O, H, H}, nullptr, nullptr, nullptr},
    {"real 7", "order", {O, H, H}, nullptr, nullptr, nullptr},
    {"real 8", "extra value", {U, U, U}, nullptr, nullptr, nullptr},
    {"integer 1", "error type", {H, O, O}, [](const SImOptions& o) { return o.errorType; }, nullptr, ErrorTypeCheck},
    // "Time = t" on standard output at every record unless 2 (quiet); lsoda also prints the
    // newest discontinuity message after each restart.
    {"integer 2", "monitor mode", {H, H, H}, [](const SImOptions& o) { return o.monitorMode; }, nullptr, nullptr},
    // lsoda locates every discontinuity and records it; the fixed-step solvers step over them
    // unseen (a switch of a branch between two steps is taken silently at the next one).
    {"integer 3",
     "output at discontinuities",
     {H, R, R},
     [](const SImOptions& o) { return o.outputAtDiscontinuities; },
     "needs solver lsoda: the fixed-step solvers do not locate the discontinuities, so they cannot record them",
     nullptr},
    {"integer 4", "run-parameter flag 8", {U, U, U}, [](const SImOptions& o) { return o.runParamFlag8; }, nullptr,
     nullptr},
    // The bits 1 to 16 as RunTypeProblem says; 256 (the full-model Jacobian) is lsoda's, the
    // fixed-step solvers form no Jacobian; 32 and 64 (fixed step, Runge-Kutta) are replaced by
    // --solver, which chooses the road.
    {"integer 5", "run-type word", {H, H, H}, [](const SImOptions& o) { return o.runType; }, nullptr, RunTypeCheck},
    // lsoda lowers its maximum step to the print interval; rk and ab refuse a longer fixed step
    // (in Run, which knows the step).
    {"integer 6", "maximum step within print interval", {H, H, H},
     [](const SImOptions& o) { return o.maxStepWithinPrintInterval; }, nullptr, nullptr},
    // Options of the stabilizing start, which lsoda makes and rk and ab refuse (integer 5).
    {"integer 7", "stabilizing options", {H, H, H}, [](const SImOptions& o) { return o.stabilizingOptions; },
     nullptr, nullptr},
    {"integer 8",
     "state-modification check",
     {H, R, R},
     [](const SImOptions& o) { return o.stateModificationCheck; },
     "needs solver lsoda: only its derivative evaluations check that the model leaves the states as they were",
     nullptr},
    // The model's evaluation reads them, whatever the solver.
    {"integer 9", "output options", {H, H, H}, [](const SImOptions& o) { return o.outputOptions; }, nullptr, nullptr},
    {"integer 10", "extra flag", {U, U, U}, [](const SImOptions& o) { return o.extraFlag; }, nullptr, nullptr},
};
static_assert(std::size(kSimSettings) == zyr::runtime::kRunParamReals + zyr::runtime::kRunParamIntegers,
              "every setting of the .sim file has its row");

// Empty when the road can honour every integer of the .sim file `sim`, else the refusal of the
// first that it cannot, naming the file, the field and the value.
std::string SimSettingProblem(const SImOptions& o, Road road, const std::string& sim)
{
    for (const SimSetting& setting : kSimSettings) {
        if (!setting.value) continue;
        std::string problem;
        if (setting.use[road] == SimUse::kRefused && setting.value(o) != 0)
            problem = setting.refusal;
        else if (setting.use[road] == SimUse::kHonoured && setting.check)
            problem = setting.check(o, road);
        if (!problem.empty())
            return "the " + std::string(setting.name) + " " + std::to_string(setting.value(o)) + " of " + sim + " (" +
                   setting.field + ") " + problem;
    }
    return {};
}

// How a run ended: its exit status, or the signal that stopped it at a communication time.
struct RunEnd {
    int status = 0;
    int signal = 0;
    double time = 0;
};

RunEnd Run(const Settings& settings, const platform::InputTable* table, const ZYRModelDescriptor* model,
           std::ostream* csv)
{
    RunEnd end;
    // A signal is acted on between instance calls: the instance is terminated and freed on the
    // way out, and the caller puts the files back.
    const auto stopped = [&](double t) {
        end.signal = PendingInterrupt();
        end.time = t;
        return end.signal != 0;
    };
    const auto failed = [&](int status) {
        end.status = status;
        return end;
    };
    ZYRSetMessageSink(PrintingSink);
    ZYRSetModelDescriptor(model);
    Instance instance;
    ZYRSystem*& s = instance.get();
    int r = ZYRInstantiate(&s);
    if (r != 0) return failed(Fail("instantiation", r));
    const int nIn = s->inputCount;
    const int nOut = s->outputCount;
    InputSources sources;
    if (const int usage = ResolveInputs(settings, table, model, nIn, &sources)) return failed(usage);

    // The run works in its work directory, the current directory by now, as marrowfen-sim's does:
    // the runtime reads a '\' of a directory as '/', which would take a name holding one elsewhere.
    ZYRSetInputDir(s, ".");
    ZYRSetOutputDir(s, ".");
    {
        // A signal also ends the reading of the model's files, however large they are: the
        // global-parameter readers stop on a forwarded interrupt (not on a stop request, which
        // waits for the next step).
        const InterruptForward reading(zyr::runtime::GlobalParamReadingInterrupt());
        r = ZYRSetup(s, 1);
    }
    // Nothing has started: the stop is reported at the time the run would have started from.
    if (stopped(s->options ? s->options->startTime : 0.0)) return end;
    if (r != 0) return failed(Fail("set-up", r));
    ZYRRunParams run{};
    ZYRGetRunParams(s, &run);
    const SImOptions* o = s->options;
    const double start = run.startTime;
    const double stop = std::isnan(settings.stopTime) ? run.finalTime : settings.stopTime;
    const double comm = std::isnan(settings.commStep) ? run.printInterval : settings.commStep;
    // The times and steps as the driver checks its own: a usage error when the command line gave
    // them, a run file that cannot be used when they are the .sim file's.
    const std::string sim = std::string(model->systemName) + ".sim";
    // Each integer of the .sim file means the same on every solver: one that the solver cannot
    // honour is refused, naming it, rather than dropped.
    if (const std::string problem = SimSettingProblem(*o, RoadOf(settings.solver), sim); !problem.empty()) {
        std::fprintf(stderr, "marrowfen-cosim: %s\n", problem.c_str());
        return failed(2);
    }
    // An infinite final time of the .sim file gives the run no end: the host must stop it.
    if (std::isinf(stop) && stop > 0) {
        std::fprintf(stderr, "marrowfen-cosim: the final time inf of %s (real 2) gives the run no end: give a stop "
                             "time (--stop-time)\n", sim.c_str());
        return failed(2);
    }
    if (!(stop > start)) {
        std::fprintf(stderr, "marrowfen-cosim: The stop time %s%s must be later than the start time %s (%s).\n",
                     ShortestNumberText(stop).c_str(), std::isnan(settings.stopTime) ? (" of " + sim).c_str() : "",
                     ShortestNumberText(start).c_str(), sim.c_str());
        return failed(std::isnan(settings.stopTime) ? 1 : 2);
    }
    // A .sim fixed step of 0 or below is one step per communication step: an infinite one (an
    // infinite print interval) is one step to the stop time, as an interval beyond it is.
    const double perCommStep = std::isinf(comm) ? stop - start : comm;
    const double h = !std::isnan(settings.fixedStep) ? settings.fixedStep
                     : o->fixedStep > 0              ? o->fixedStep
                                                     : perCommStep;
    // Both bounds are usage errors, as the driver's: a run the user would not wait for.
    const auto refused = [&](const char* what, double step, double limit, bool given) {
        const std::string problem = platform::CheckStepCount(what, step, start, stop, limit);
        if (problem.empty()) return false;
        std::fprintf(stderr, "marrowfen-cosim: %s%s\n", problem.c_str(), given ? "" : (" (" + sim + ")").c_str());
        end.status = 2;
        return true;
    };
    // A value of the .sim file that its option would refuse, refused as the option refuses it,
    // with the file's field ("real N", "integer N").
    const auto refusedField = [&](const char* what, const std::string& value, const std::string& field,
                                  const std::string& range) {
        std::fprintf(stderr, "marrowfen-cosim: the %s %s of %s (%s) must %s\n", what, value.c_str(), sim.c_str(),
                     field.c_str(), range.c_str());
        end.status = 2;
        return end;
    };
    const auto refusedValue = [&](const char* what, double value, int field, const std::string& range) {
        return refusedField(what, ShortestNumberText(value), "real " + std::to_string(field), range);
    };
    // A step that cannot advance the time, as --comm-step 0 is.
    if (!(comm > 0))
        return refusedValue("print interval", comm, 3, "be above 0 as the communication step (or give --comm-step)");
    if (refused("communication step", comm, platform::kMaxOutputTimes, !std::isnan(settings.commStep))) return end;
    // The print times of the .sim file's interval, counted to the stop time however large: the
    // runtime takes a final time of 1e30 or more for a run without end. A run file that cannot be
    // used, as the runtime refuses it below that.
    if (const std::string problem = zyr::runtime::PrintCountProblem(start, stop, run.printInterval); !problem.empty()) {
        std::fprintf(stderr, "marrowfen-cosim: %s (%s)\n", problem.c_str(), sim.c_str());
        return failed(1);
    }
    const double tol = std::isnan(settings.tolerance) ? o->tolerance : settings.tolerance;
    const double hmax = std::isnan(settings.maxStep) ? o->maximumStep : settings.maxStep;
    const int order = settings.order > 0 ? settings.order : o->fixedStepOrder;
    if (settings.solver == "lsoda") {
        if (!(tol > 0) || !(tol < 1)) return refusedValue("tolerance", tol, 5, "lie between 0 and 1");
        if (tol < kSmallestTolerance)
            return refusedValue("tolerance", tol, 5,
                                "be at least " + ShortestNumberText(kSmallestTolerance) + ", the smallest the run takes");
        if (refused("maximum step", hmax, platform::kMaxRunSteps, !std::isnan(settings.maxStep))) return end;
    } else {
        if (order < 1 || order > 4) return refusedValue("order", GivenOrder(fs::path(sim), order), 7, "be from 1 to 4");
        // An infinite step takes no step at all: the run would stand still at its start values.
        // One of -inf is refused as well: it is no step either (a finite one of 0 or below means
        // one step per communication step).
        if (!std::isfinite(h)) return refusedValue("fixed step", h, 6, "be a finite number");
        if (std::isnan(settings.fixedStep) && !std::isfinite(o->fixedStep))
            return refusedValue("fixed step", o->fixedStep, 6, "be a finite number");
        if (refused("fixed step", h, platform::kMaxRunSteps, !std::isnan(settings.fixedStep))) return end;
        // Integer 6 keeps every step within the print interval: lsoda lowers its maximum step to
        // it, a fixed step longer than it is refused. (A print interval that is not positive gives
        // way to the communication step, as below; a step of 0 or below is one step per
        // communication step.)
        const double within = run.printInterval > 0 ? run.printInterval : comm;
        const double taken = h > 0 ? h : comm;
        if (o->maxStepWithinPrintInterval && taken > within) {
            std::fprintf(stderr,
                         "marrowfen-cosim: the fixed step %s is longer than the print interval %s, within which the "
                         "maximum step within print interval (integer 6 = %d) of %s keeps every step\n",
                         ShortestNumberText(taken).c_str(), ShortestNumberText(within).c_str(),
                         o->maxStepWithinPrintInterval, sim.c_str());
            end.status = 2;
            return end;
        }
        // The interface advances a fixed-step run in whole steps and not at all by less than one,
        // so a communication step that is not a whole number of fixed steps would give rows that
        // hold the model at an earlier time than theirs, or steps other than the one asked for.
        // An infinite one (an infinite print interval) is one step to the stop time, as an
        // interval beyond the stop time is.
        if (const std::string problem = std::isinf(comm) ? std::string() : FixedStepFitProblem(comm, h);
            !problem.empty()) {
            const bool simComm = std::isnan(settings.commStep), simStep = std::isnan(settings.fixedStep);
            const char* from = simComm && simStep ? "both" : simComm ? "the communication step" : "the fixed step";
            std::fprintf(stderr, "marrowfen-cosim: %s%s\n", problem.c_str(),
                         simComm || simStep ? (" (" + std::string(from) + " of " + sim + ")").c_str() : "");
            end.status = 2;
            return end;
        }
    }
    // A print interval that is not positive (with --comm-step, which steps the run) turns the
    // results off, as the interface reads such an interval, alike for every solver: the
    // interface is given the communication step, negated, for its interval.
    double printInterval = run.printInterval;
    if (printInterval <= 0) {
        std::fprintf(stderr,
                     "marrowfen-cosim: the print interval %s of %s (real 3) turns the results off: this run writes no "
                     "results file (an earlier one, if any, is left as it was)\n",
                     ShortestNumberText(printInterval).c_str(), sim.c_str());
        printInterval = -comm;
    }
    ZYRSetFinalTime(s, stop);
    if (settings.solver == "lsoda") {
        // The integers of the file as they are, as the fixed-step roads keep them (kSimSettings).
        r = ZYRSetVariableStepOptions(s, start, printInterval, hmax, tol, o->errorType, o->monitorMode,
                                      o->outputAtDiscontinuities, o->runParamFlag8, o->runType,
                                      o->maxStepWithinPrintInterval);
    } else {
        r = ZYRSetFixedStepOptions(s, start, 0, settings.solver == "ab" ? 1 : 0, order, h, printInterval);
    }
    if (r != 0) return failed(Fail("options", r));
    if (stopped(start)) return end;
    // ZYRInitialize serves fixed-step runs only: a variable-step run starts from its inner steps.
    // It makes the run quiet whatever the file says: the file's monitor mode is put back, as
    // lsoda keeps it, before the first record.
    const int monitorMode = o->monitorMode;
    // A signal also stops the initialisation and the start (a stabilizing start searches a steady
    // state first) and the step under way: each may be long.
    const InterruptForward forward(&s->stopRequest);
    r = settings.solver == "lsoda" ? InitializeVariableStepRun(s) : ZYRInitialize(s);
    if (stopped(start)) return end;
    if (r != 0) return failed(Fail("initialisation", r));
    SetRunParamFlag(s->options, ZYR_RUN_FLAG_MONITOR, monitorMode != 2);

    std::vector<double> in(static_cast<size_t>(nIn), 0.0), out(static_cast<size_t>(nOut), 0.0);
    sources.At(start, table, in.data());
    r = ZYROutputsAtStart(s, in.data(), out.data());
    if (stopped(start)) return end;
    if (r != 0) return failed(Fail("start", r));
    // A run that the model ends normally (but early) has no outputs where it ended: the
    // evaluation stopped before them. The rows end at the last communication point reached.
    const auto endedEarly = [&](double from, double to) {
        if (ZYRGetState(s) != ZYR_STATE_ENDED_EARLY) return false;
        if (to > from)
            std::fprintf(stderr,
                         "marrowfen-cosim: the model terminated the run normally (but early) in the step "
                         "from t = %.17g to %.17g\n",
                         from, to);
        else
            std::fprintf(stderr,
                         "marrowfen-cosim: the model terminated the run normally (but early) at its start "
                         "(t = %.17g)\n",
                         from);
        return true;
    };

    // A value that is not finite ends the run: what follows from it would be wrong.
    const auto finite = [&](double t) {
        const std::string problem = NonFinite(s, model, out);
        if (problem.empty()) return true;
        std::fprintf(stderr, "marrowfen-cosim: %s at t = %.17g\n", problem.c_str(), t);
        end.status = 1;
        return false;
    };
    if (csv) {
        *csv << "time";
        for (int k = 0; k < nOut; ++k) *csv << ',' << model->outputPortNames[k];
        *csv << '\n';
    }
    // False when the CSV can no longer be written: the run ends (the caller says why).
    auto writeRow = [&](double t) {
        if (!csv) return true;
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", t);
        *csv << number;
        for (double v : out) {
            std::snprintf(number, sizeof number, "%.17g", v);
            *csv << ',' << number;
        }
        *csv << '\n';
        if (*csv) return true;
        end.status = 1;
        return false;
    };
    double previous = start;
    const bool started = !endedEarly(start, start);
    if (started && !finite(start)) return end;
    if (started && !writeRow(start)) return end;
    for (long k = 1; started; ++k) {
        double t = start + static_cast<double>(k) * comm;
        // A communication time that only rounding puts before the stop time is the stop time;
        // a fixed fraction of the stop time would swallow whole steps at large times.
        if (t > stop - zyr::runtime::TimeRoundingSlack(start, stop, comm)) t = stop;
        if (!(t > previous)) break;
        if (stopped(previous)) return end;
        // The inputs of a step are those of its start, held until its end.
        sources.At(previous, table, in.data());
        r = ZYRDoStep(s, 1, t, in.data(), out.data());
        if (stopped(previous)) return end;
        if (r != 0) {
            // The last line says which step failed, as the model's messages above it may not.
            std::fprintf(stderr, "marrowfen-cosim: the communication step from t = %.17g to %.17g failed (%d)\n",
                         previous, t, r);
            return failed(1);
        }
        if (endedEarly(previous, t)) break;
        if (!finite(t) || !writeRow(t)) return end;
        previous = t;
        if (t >= stop || ZYRGetState(s) != ZYR_STATE_RUNNING) break;
    }
    if (settings.stats) PrintRunStatistics(s);
    // The end closes the results file: a run whose results could not be closed has failed.
    if (end.status == 0 && end.signal == 0) {
        if ((r = instance.Terminate()) != 0) return failed(Fail("termination", r));
    }
    return end;
}

}  // namespace

int RunMarrowfenCosim(int argc, char** argv)
{
    // Signals are recorded from the first moment, before any file is touched; the program
    // stops where its files are in order.
    InterruptScope interrupts;
    Settings settings;
    try {
        settings = Parse(argc, argv);
    } catch (const UsageError& error) {
        return ReportUsageError("marrowfen-cosim", error);
    }
    if (settings.help) {
        std::cout << kUsage;
        return 0;
    }
    // The model's parameter file names its tables relative to the work directory.
    DirectoryScope scope;
    const ZYRModelDescriptor* model =
        settings.model == "road" ? &zyr::test::road::Descriptor() : &zyr::model::BatteryPackDescriptor();
    // Everything that can be checked is checked before an output is touched; a failure here is a
    // usage error and leaves the files as they were.
    std::optional<platform::InputTable> table;
    RunOutputs outputs("marrowfen-cosim");
    fs::path workdir;
    try {
        const fs::path data = ZYR_DATA_DIR;
        if (std::getenv("ZYR") == nullptr) setenv("ZYR", data.c_str(), 0);
        // Paths of the command line are relative to where the program was started.
        std::vector<fs::path> inputs;
        if (settings.inputsFile) {
            inputs.push_back(fs::absolute(*settings.inputsFile));
            table = ReadInputsFile(inputs.back().string());
        }
        std::optional<fs::path> given;
        if (settings.workdir) given = GivenWorkdir(*settings.workdir);
        // A pipe or a directory in place of a run file is refused before anything moves.
        CheckRunFiles(RunWorkdir(given), model->systemName);
        workdir = outputs.Lock(given, data, argc, argv);
        if (!settings.output.empty()) {
            const fs::path output = fs::absolute(settings.output);
            CheckOutputPath(output, workdir, model->systemName, inputs);
            outputs.OpenOutput(output);
        }
        outputs.HoldResults(model->systemName);
        fs::current_path(workdir);
    } catch (const InputInterrupted& stop) {
        // Nothing was touched yet; the wait for a named pipe's writer or the reading ended.
        return outputs.Interrupted(stop.Signal(), " while reading the inputs file");
    } catch (const std::exception& error) {
        std::cerr << "marrowfen-cosim: " << error.what() << "\n";
        return 2;
    }
    // After a signal the earlier outputs are put back; the exit status is 128 + signal.
    if (PendingInterrupt() != 0) return outputs.Interrupted(PendingInterrupt(), " before the run started");
    try {
        const RunEnd end = Run(settings, table ? &*table : nullptr, model, outputs.Csv());
        return outputs.Finish(end.status, end.signal, end.time);
    } catch (const std::exception& error) {
        std::cerr << "marrowfen-cosim: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace zyr::apps
