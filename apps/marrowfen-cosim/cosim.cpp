#include "apps/marrowfen-cosim/cosim.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "core/messages.h"
#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/instance.h"
#include "interfaces/instance/model_descriptor.h"
#include "platform/params/input_table.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "tests/support/test_model/road_model.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: marrowfen-cosim [options]\n"
    "  --model M            pack (the shipped block's battery-pack model, default) or road (the road\n"
    "                       test model)\n"
    "  --workdir DIR        directory with the model's run files; receives the results file (default:\n"
    "                       out/; files of the shipped data that out/ lacks are copied into it, files\n"
    "                       already there are kept)\n"
    "  --stop-time T        end of the run (default: the final time of the .sim file)\n"
    "  --comm-step H        communication step (default: the print interval)\n"
    "  --solver S           lsoda (variable step, default), rk (Runge-Kutta) or ab (Adams-Bashforth)\n"
    "  --order N            order of the fixed-step scheme, 1 to 4 (default: the .sim file's)\n"
    "  --fixed-step H       step of the fixed-step scheme (default: the .sim file's, else the\n"
    "                       communication step)\n"
    "  --tolerance TOL      tolerance of the variable-step integrator (default: the .sim file's)\n"
    "  --max-step H         maximum step of the variable-step integrator (default: the .sim file's)\n"
    "  --input PORT=VALUE   a constant input, by port name or number from 1 (repeatable)\n"
    "  --inputs FILE.csv    input time series, as for marrowfen-sim: header time,<port>,... and rows\n"
    "                       interpolated linearly; each communication step holds the values of its\n"
    "                       start\n"
    "  --output FILE.csv    the outputs at every communication point\n"
    "  --stats              print the run statistics at the end\n"
    "\n"
    "Exit status: 0 the run ended, 1 it failed, 2 a usage error (also an input port the model does\n"
    "not have, a file that cannot be read or written).\n";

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
    std::vector<std::pair<std::string, double>> inputs;
    std::optional<std::string> inputsFile;
    std::string output;
    bool stats = false;
};

int PrintingSink(FILE* stream, const char* format, va_list args) { return vfprintf(stream, format, args); }

bool ParseDouble(const char* text, double* out)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseInt(const char* text, int* out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < 1 || v > 4) return false;
    *out = static_cast<int>(v);
    return true;
}

// 0 on success, 2 on a usage error (with the reason printed).
int Parse(int argc, char** argv, Settings* s)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--stats") {
            s->stats = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "marrowfen-cosim: %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--model") {
            s->model = v;
            ok = s->model == "pack" || s->model == "road";
        } else if (a == "--workdir")
            s->workdir = v;
        else if (a == "--stop-time")
            ok = ParseDouble(v, &s->stopTime);
        else if (a == "--comm-step")
            ok = ParseDouble(v, &s->commStep) && s->commStep > 0;
        else if (a == "--solver") {
            s->solver = v;
            ok = s->solver == "lsoda" || s->solver == "rk" || s->solver == "ab";
        } else if (a == "--order")
            ok = ParseInt(v, &s->order);
        else if (a == "--fixed-step")
            ok = ParseDouble(v, &s->fixedStep) && s->fixedStep > 0;
        else if (a == "--tolerance")
            ok = ParseDouble(v, &s->tolerance) && s->tolerance > 0;
        else if (a == "--max-step")
            ok = ParseDouble(v, &s->maxStep) && s->maxStep > 0;
        else if (a == "--input") {
            const char* eq = std::strchr(v, '=');
            double value = 0;
            ok = eq && eq != v && ParseDouble(eq + 1, &value);
            if (ok) s->inputs.emplace_back(std::string(v, eq), value);
        } else if (a == "--inputs")
            s->inputsFile = v;
        else if (a == "--output")
            s->output = v;
        else {
            std::fprintf(stderr, "marrowfen-cosim: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "marrowfen-cosim: invalid value '%s' for %s\n", v, a.c_str());
            return 2;
        }
    }
    return 0;
}

// The input port a name or a 1-based number refers to, or -1.
int FindPort(const std::string& key, const ZYRModelDescriptor* model, int count)
{
    for (int k = 0; k < count; ++k)
        if (model->inputPortNames[k] && key == model->inputPortNames[k]) return k;
    if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos) return -1;
    const long number = std::strtol(key.c_str(), nullptr, 10);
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
    for (const auto& [name, value] : settings.inputs) {
        const int port = FindPort(name, model, count);
        if (port < 0) {
            std::fprintf(stderr, "marrowfen-cosim: the model has no input %s; its inputs are %s\n",
                         platform::QuoteField(name).c_str(), PortList(model, count).c_str());
            return 2;
        }
        sources->constant[static_cast<size_t>(port)] = value;
        set[static_cast<size_t>(port)] = true;
    }
    if (!table) return 0;
    const auto& columns = table->Columns();
    for (size_t c = 0; c < columns.size(); ++c) {
        const int port = FindPort(columns[c], model, count);
        const std::string shown = platform::QuoteField(columns[c]);
        if (port < 0) {
            std::fprintf(stderr, "marrowfen-cosim: --inputs: the model has no input %s; its inputs are %s\n",
                         shown.c_str(), PortList(model, count).c_str());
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
    ~Instance()
    {
        if (!system_) return;
        ZYRTerminate(system_);
        ZYRFree(&system_);
    }
    ZYRSystem*& get() { return system_; }

private:
    ZYRSystem* system_ = nullptr;
};

// Restores the working directory when the run ends.
class DirectoryScope {
public:
    DirectoryScope() : cwd_(fs::current_path()) {}
    ~DirectoryScope()
    {
        std::error_code ignored;
        fs::current_path(cwd_, ignored);
    }
    DirectoryScope(const DirectoryScope&) = delete;
    DirectoryScope& operator=(const DirectoryScope&) = delete;

private:
    fs::path cwd_;
};

int Fail(const char* step, int code)
{
    std::fprintf(stderr, "marrowfen-cosim: %s failed (%d)\n", step, code);
    return 1;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

int Run(const Settings& settings, const platform::InputTable* table, const fs::path& workdir, const fs::path& output)
{
    std::unique_ptr<FILE, FileCloser> file;
    if (!output.empty()) {
        file.reset(std::fopen(output.c_str(), "w"));
        if (!file) {
            std::fprintf(stderr, "marrowfen-cosim: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
            return 2;
        }
    }
    FILE* csv = file.get();
    ZYRSetMessageSink(PrintingSink);
    ZYRSetModelDescriptor(settings.model == "road" ? &zyr::test::road::Descriptor()
                                                   : &zyr::model::BatteryPackDescriptor());
    const ZYRModelDescriptor* model = ZYRGetModelDescriptor();
    Instance instance;
    ZYRSystem*& s = instance.get();
    int r = ZYRInstantiate(&s);
    if (r != 0) return Fail("instantiation", r);
    const int nIn = s->inputCount;
    const int nOut = s->outputCount;
    InputSources sources;
    if (const int usage = ResolveInputs(settings, table, model, nIn, &sources)) return usage;

    ZYRSetInputDir(s, workdir.c_str());
    ZYRSetOutputDir(s, workdir.c_str());
    if ((r = ZYRSetup(s, 1)) != 0) return Fail("set-up", r);
    ZYRRunParams run{};
    ZYRGetRunParams(s, &run);
    const SImOptions* o = s->options;
    const double start = run.startTime;
    const double stop = std::isnan(settings.stopTime) ? run.finalTime : settings.stopTime;
    const double comm = std::isnan(settings.commStep) ? run.printInterval : settings.commStep;
    if (!(comm > 0)) {
        std::fprintf(stderr, "marrowfen-cosim: the communication step must be positive\n");
        return 2;
    }
    ZYRSetFinalTime(s, stop);
    if (settings.solver == "lsoda") {
        const double tol = std::isnan(settings.tolerance) ? o->tolerance : settings.tolerance;
        const double hmax = std::isnan(settings.maxStep) ? o->maximumStep : settings.maxStep;
        r = ZYRSetVariableStepOptions(s, start, run.printInterval, hmax, tol, o->errorType, 2,
                                      o->outputAtDiscontinuities, 0, ZYR_RUNTYPE_DYNAMIC, 0);
    } else {
        const double h = !std::isnan(settings.fixedStep) ? settings.fixedStep : o->fixedStep > 0 ? o->fixedStep : comm;
        const int order = settings.order > 0 ? settings.order : o->fixedStepOrder;
        r = ZYRSetFixedStepOptions(s, start, 0, settings.solver == "ab" ? 1 : 0, order, h, run.printInterval);
    }
    if (r != 0) return Fail("options", r);
    // ZYRInitialize serves fixed-step runs only: a variable-step run starts from its inner steps.
    r = settings.solver == "lsoda" ? InitializeVariableStepRun(s) : ZYRInitialize(s);
    if (r != 0) return Fail("initialisation", r);

    std::vector<double> in(static_cast<size_t>(nIn), 0.0), out(static_cast<size_t>(nOut), 0.0);
    sources.At(start, table, in.data());
    if ((r = ZYROutputsAtStart(s, in.data(), out.data())) != 0) return Fail("start", r);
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

    if (csv) {
        std::fputs("time", csv);
        for (int k = 0; k < nOut; ++k) std::fprintf(csv, ",%s", model->outputPortNames[k]);
        std::fputc('\n', csv);
    }
    auto writeRow = [&](double t) {
        if (!csv) return;
        std::fprintf(csv, "%.17g", t);
        for (double v : out) std::fprintf(csv, ",%.17g", v);
        std::fputc('\n', csv);
    };
    int status = 0;
    double previous = start;
    const bool started = !endedEarly(start, start);
    if (started) writeRow(start);
    for (long k = 1; started; ++k) {
        double t = start + static_cast<double>(k) * comm;
        if (t > stop - 1e-12 * std::fmax(1.0, std::fabs(stop))) t = stop;
        if (!(t > previous)) break;
        // The inputs of a step are those of its start, held until its end.
        sources.At(previous, table, in.data());
        r = ZYRDoStep(s, 1, t, in.data(), out.data());
        if (r != 0) {
            status = Fail("step", r);
            break;
        }
        if (endedEarly(previous, t)) break;
        writeRow(t);
        previous = t;
        if (t >= stop || ZYRGetState(s) != ZYR_STATE_RUNNING) break;
    }
    if (csv && std::fflush(csv) != 0 && status == 0) {
        std::fprintf(stderr, "marrowfen-cosim: writing %s failed\n", output.c_str());
        status = 1;
    }
    if (settings.stats) PrintRunStatistics(s);
    return status;
}

}  // namespace

int RunMarrowfenCosim(int argc, char** argv)
{
    Settings settings;
    if (const int usage = Parse(argc, argv, &settings)) return usage;
    std::optional<platform::InputTable> table;
    fs::path workdir;
    fs::path output;
    try {
        const fs::path data = ZYR_DATA_DIR;
        if (std::getenv("ZYR") == nullptr) setenv("ZYR", data.c_str(), 0);
        // Paths of the command line are relative to where the program was started.
        if (settings.inputsFile) table = platform::InputTable::Read(fs::absolute(*settings.inputsFile).string());
        if (!settings.output.empty()) output = fs::absolute(settings.output);
        if (settings.workdir) {
            workdir = fs::absolute(*settings.workdir);
            if (!fs::is_directory(workdir)) {
                std::fprintf(stderr, "marrowfen-cosim: the work directory %s does not exist\n", workdir.c_str());
                return 2;
            }
        } else {
            // As marrowfen-sim: out/ gets the shipped files it lacks and keeps the others.
            workdir = fs::absolute("out");
            fs::create_directories(workdir);
            if (fs::is_directory(data))
                fs::copy(data, workdir, fs::copy_options::recursive | fs::copy_options::skip_existing);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "marrowfen-cosim: %s\n", error.what());
        return 2;
    }
    // The model's parameter file names its tables relative to the work directory.
    DirectoryScope scope;
    std::error_code error;
    fs::current_path(workdir, error);
    if (error) {
        std::fprintf(stderr, "marrowfen-cosim: cannot enter %s: %s\n", workdir.c_str(), error.message().c_str());
        return 2;
    }
    return Run(settings, table ? &*table : nullptr, workdir, output);
}

}  // namespace zyr::apps
