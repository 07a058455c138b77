#include "apps/marrowfen-cosim/cosim.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/instance/instance.h"
#include "interfaces/instance/model_descriptor.h"
#include "core/messages.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "tests/support/test_model/road_model.h"

namespace zyr::apps {
namespace {

const char kUsage[] =
    "usage: marrowfen-cosim [options]\n"
    "  --workdir DIR        directory with the model's run files (default: .)\n"
    "  --stop-time T        end of the run (default: the final time of the .sim file)\n"
    "  --comm-step H        communication step (default: the print interval)\n"
    "  --solver S           lsoda (variable step, default), rk (Runge-Kutta) or ab (Adams-Bashforth)\n"
    "  --order N            order of the fixed-step scheme, 1 to 4 (default 4)\n"
    "  --fixed-step H       step of the fixed-step scheme (default: the communication step)\n"
    "  --tolerance TOL      tolerance of the variable-step integrator (default: the .sim file's)\n"
    "  --max-step H         maximum step of the variable-step integrator (default: the .sim file's)\n"
    "  --input NAME=VALUE   a constant input (repeatable)\n"
    "  --output FILE.csv    the outputs at every communication point\n"
    "  --stats              print the run statistics at the end\n";

struct Settings {
    std::string workdir = ".";
    double stopTime = NAN;
    double commStep = NAN;
    std::string solver = "lsoda";
    int order = 4;
    double fixedStep = NAN;
    double tolerance = NAN;
    double maxStep = NAN;
    std::vector<std::pair<std::string, double>> inputs;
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
        if (a == "--workdir")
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
        } else if (a == "--output")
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

int Fail(const char* step, int code)
{
    std::fprintf(stderr, "marrowfen-cosim: %s failed (%d)\n", step, code);
    return 1;
}

}  // namespace

int RunMarrowfenCosim(int argc, char** argv)
{
    Settings settings;
    if (const int usage = Parse(argc, argv, &settings)) return usage;
    ZYRSetMessageSink(PrintingSink);
    ZYRSetModelDescriptor(&zyr::test::road::Descriptor());
    Instance instance;
    ZYRSystem*& s = instance.get();
    int r = ZYRInstantiate(&s);
    if (r != 0) return Fail("instantiation", r);
    ZYRSetInputDir(s, settings.workdir.c_str());
    ZYRSetOutputDir(s, settings.workdir.c_str());
    if ((r = ZYRSetup(s, 1)) != 0) return Fail("set-up", r);
    ZYRRunParams run{};
    ZYRGetRunParams(s, &run);
    ZYRIntegrationParams integration{};
    ZYRGetIntegrationParams(s, &integration);
    const double start = run.startTime;
    const double stop = std::isnan(settings.stopTime) ? run.finalTime : settings.stopTime;
    const double comm = std::isnan(settings.commStep) ? run.printInterval : settings.commStep;
    if (!(comm > 0)) {
        std::fprintf(stderr, "marrowfen-cosim: the communication step must be positive\n");
        return 2;
    }
    ZYRSetFinalTime(s, stop);
    if (settings.solver == "lsoda") {
        const SImOptions* o = s->options;
        const double tol = std::isnan(settings.tolerance) ? o->tolerance : settings.tolerance;
        const double hmax = std::isnan(settings.maxStep) ? o->maximumStep : settings.maxStep;
        r = ZYRSetVariableStepOptions(s, start, run.printInterval, hmax, tol, o->errorType, 2,
                                      o->outputAtDiscontinuities, 0, ZYR_RUNTYPE_DYNAMIC, 0);
    } else {
        const double h = std::isnan(settings.fixedStep) ? comm : settings.fixedStep;
        r = ZYRSetFixedStepOptions(s, start, 0, settings.solver == "ab" ? 1 : 0, settings.order, h, run.printInterval);
    }
    if (r != 0) return Fail("options", r);
    if ((r = ZYRInitialize(s)) != 0) return Fail("initialisation", r);

    const int nIn = s->inputCount;
    const int nOut = s->outputCount;
    const ZYRModelDescriptor* model = ZYRGetModelDescriptor();
    std::vector<double> in(static_cast<size_t>(nIn), 0.0), out(static_cast<size_t>(nOut), 0.0);
    for (const auto& [name, value] : settings.inputs) {
        int found = -1;
        for (int k = 0; k < nIn; ++k)
            if (model->inputPortNames[k] && name == model->inputPortNames[k]) found = k;
        if (found < 0) {
            std::fprintf(stderr, "marrowfen-cosim: the model has no input named %s\n", name.c_str());
            return 2;
        }
        in[static_cast<size_t>(found)] = value;
    }
    if ((r = ZYROutputsAtStart(s, in.data(), out.data())) != 0) return Fail("start", r);

    FILE* csv = nullptr;
    if (!settings.output.empty()) {
        csv = std::fopen(settings.output.c_str(), "w");
        if (!csv) {
            std::fprintf(stderr, "marrowfen-cosim: cannot write %s: %s\n", settings.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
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
    writeRow(start);
    int status = 0;
    for (long k = 1;; ++k) {
        double t = start + static_cast<double>(k) * comm;
        if (t > stop - 1e-12 * std::fmax(1.0, std::fabs(stop))) t = stop;
        if (!(t > start + static_cast<double>(k - 1) * comm) && k > 1) break;
        r = ZYRDoStep(s, 1, t, in.data(), out.data());
        if (r != 0) {
            status = Fail("step", r);
            break;
        }
        writeRow(t);
        if (t >= stop || ZYRGetState(s) != ZYR_STATE_RUNNING) break;
    }
    if (csv) std::fclose(csv);
    if (settings.stats) PrintRunStatistics(s);
    return status;
}

}  // namespace zyr::apps
