// Fuzzes the linear-analysis specification reader: whatever the file holds, an accepted
// specification stays within the system's states and working variables, its times come out
// in order, and a Jacobian file can be written from it; a refused one leaves it empty.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_files.h"
#include "interfaces/instance/instance_state.h"
#include "linear_analysis/ala.h"
#include "linear_analysis/jacobian_file.h"
#include "linear_analysis/la_listed_times.h"
#include "linear_analysis/la_specification_impl.h"
#include "linear_analysis/perturbation.h"
#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/file_names.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

namespace {

constexpr int kStates = 4;
constexpr int kWorking = 20;

// x' = -x + W[x index], with W[4 + i] = x[i] computed by the model.
int Model(ZYRSystem* s, double, double* y, double* ydot, void*, int* flag)
{
    for (int i = 0; i < kStates; ++i) {
        s->WorkingArea[4 + i] = y[i];
        if (*flag == 5) ApplyLAPerturbation(s, flag);
        ydot[i] = -y[i] + s->WorkingArea[i];
    }
    return 0;
}

ZYRSystem* System(const std::string& dir)
{
    static ZYRSystem* system = [&] {
        zyr::runtime::InstallSystemParts();
        ZYRSystem* s = InstantiateSystem(kStates, kWorking, kStates, 0);
        s->exitCallback = ZYRErrorExit;
        s->modelEvaluate = Model;
        SetInputDir(s, dir.c_str());
        SetOutputDir(s, dir.c_str());
        SetSystemName(s, "fz", nullptr);
        BuildFileNames(s);
        return s;
    }();
    return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The run directory of the fuzzed system is the process's private folder.
    const std::string& dir = zyr::fuzz::ScratchDir();
    const std::string path = dir + "/fz.la";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);

    ZYRSystem* system = System(dir);
    SetCurrentSystem(system);
    LASetParam(1, 0, 0.5);
    try {
        ReadLAFile(path.c_str(), kStates, kWorking, 0.0);
        const auto& s = zyr::linear_analysis::Specification();
        for (int v : s.controls)
            if (v < 0 || v >= kWorking) abort();
        for (int v : s.observers)
            if (v < 0 || v >= kWorking) abort();
        for (int v : s.fixedStates)
            if (v < 0 || v >= kStates + s.extraCount) abort();
        for (size_t i = 1; i < s.times.size(); ++i)
            if (s.times[i] < s.times[i - 1]) abort();
        if (ALA_IsActive() == 0 && !(s.controls.empty() && s.observers.empty() && s.fixedStates.empty())) abort();
        double previous = -INFINITY;
        for (int k = 0; k < 8 && LAIsActive(); ++k) {
            const double t = LANextTime(1e6);
            if (t < 1e30) {
                if (t < previous) abort();
                previous = t;
                double y[kStates] = {0.5, -1.0, 2.0, 0.0};
                WriteJacobianFile(system, kStates, t, y);
            }
        }
    } catch (const zyr::runtime::SimulationExit&) {
        abort();  // nothing in reading a specification stops the run
    }
    ZyrcallAtEnd(0);
    zyr::fuzz::EmptyScratchDir();  // the analysis file and the Jacobian files written from it
    return 0;
}
