// A hand-driven host for the block methods linked into the test: a SimStruct with its arrays,
// the road model bound as the block's model, a work directory holding the shipped run files
// (the process works in it while the harness lives), and the MATLAB commands the block sends.
// Each method is called directly, so tests can call them in orders the engine never uses.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "interfaces/instance/instance.h"
#include "interfaces/simulink/zyr_simulink_me.h"
#include "platform/mex/mex_host.h"
#include "platform/params/block_param.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_model/road_model.h"
#include "tests/support/text_files.h"

namespace zyr::test::block {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) { return ReadFileText(path); }

// A temporary directory with copies of the shipped run files of the road model.
class RunDir {
public:
    // Copies the four road-model run files from the source tree's data directory into the new
    // directory. fs::copy_file throws if a source file is missing, so a missing data file makes
    // the harness fail when it is built, before any block method is called.
    RunDir()
    {
        // Without a directory of its own the test must not run.
        if (!dir_.ok()) throw std::runtime_error("cannot create a temporary directory");
        for (const char* name : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
            fs::copy_file(fs::path(ZYR_SOURCE_DIR) / "data" / name, dir_ / name);
    }
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;
    const fs::path& path() const { return dir_.fsPath(); }
    fs::path operator/(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& text) const
    {
        // Opens in binary mode and truncates, so an existing run file is replaced byte for byte,
        // with no newline translation.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

private:
    TempDir dir_{"zyr-block"};
};

struct ArrayDeleter {
    // Frees an array through mxDestroyArray, so an ArrayPtr releases the parameter arrays that
    // MakeParam builds.
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// A block parameter from its MATLAB-like text ("[1 0.01]", "['ab';'cd']", "{'a','bc'}").
inline ArrayPtr MakeParam(const std::string& text)
{
    const platform::BlockParam p = platform::ParseBlockParam(text);
    // A numeric parameter becomes a real rows-by-cols matrix filled in the order the parser stores
    // its values. Any other kind becomes a char matrix with one row per text.
    // mxCreateCharMatrixFromStrings pads shorter rows with blanks to the longest.
    if (p.kind == platform::BlockParam::Kind::Double) {
        ArrayPtr a(mxCreateDoubleMatrix(p.rows, p.cols, mxREAL));
        std::copy(p.reals.begin(), p.reals.end(), mxGetPr(a.get()));
        return a;
    }
    std::vector<const char*> rows;
    for (const auto& t : p.texts) rows.push_back(t.c_str());
    return ArrayPtr(mxCreateCharMatrixFromStrings(rows.size(), rows.data()));
}

struct HarnessSettings {
    bool variableStep = true;
    const char* solver = "ode45";
    double fixedStep = 0.0;
    double tStart = 0.0;
    double tFinal = 1.0;
    std::string path = "model/road_model_";
};

class Harness {
public:
    // cwd_ is captured before the process moves into the run directory, so the destructor can go
    // back. The eval handler records each command and returns evalResult as it is when the command
    // arrives, so a test can change the result between calls.
    explicit Harness(const std::vector<std::string>& params = {}, HarnessSettings settings = {})
        : settings_(std::move(settings)), cwd_(fs::current_path())
    {
        ZYRSetModelDescriptor(&road::Descriptor());
        mex::SetFunctionName("road_model_");
        mex::ResetLocks();
        mex::SetEvalStringHandler([this](const char* command) {
            commands.emplace_back(command);
            return evalResult;
        });
        for (const auto& text : params) {
            owned_.push_back(MakeParam(text));
            params_.push_back(owned_.back().get());
        }
        fs::current_path(dir.path());
        S.path = settings_.path.c_str();
        S.modelName = "road_model_";
        S.numSFcnParamsGiven = static_cast<int_T>(params_.size());
        // Set only after the loop, because push_back may reallocate params_. S.path likewise
        // points into settings_, which lives as long as the harness.
        S.sfcnParams = params_.data();
        S.tStart = settings_.tStart;
        S.tFinal = settings_.tFinal;
        S.t = settings_.tStart;
        S.majorTimeStep = 1;
        S.variableStepSolver = settings_.variableStep ? 1 : 0;
        S.solverName = settings_.solver;
        S.fixedStepSize = settings_.fixedStep;
        S.simMode = SS_SIMMODE_NORMAL;
    }
    ~Harness()
    {
        // Terminates only a started block that no test has terminated. Errors are swallowed
        // because an exception leaving a destructor would end the process. The handler is cleared
        // because its lambda captures this, and the error_code overload keeps the directory change
        // from throwing.
        if (started_ && !terminated_) {
            try {
                mdlTerminate(&S);
            } catch (const std::exception&) {
            }
        }
        mex::SetEvalStringHandler(nullptr);
        std::error_code ignored;
        fs::current_path(cwd_, ignored);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // mdlInitializeSizes, the arrays behind the SimStruct, mdlInitializeSampleTimes.
    void Size()
    {
        // The sizes reported by mdlInitializeSizes decide every array. The arrays are reassigned
        // and S is repointed on each call, because assign may reallocate. Each port gets one
        // double.
        mdlInitializeSizes(&S);
        x.assign(static_cast<size_t>(S.numContStates), 0.0);
        dx.assign(x.size(), 0.0);
        zc.assign(static_cast<size_t>(S.numNonsampledZCs), 0.0);
        rwork.assign(static_cast<size_t>(S.numRWork), 0.0);
        iwork.assign(static_cast<size_t>(S.numIWork), 0);
        pwork.assign(static_cast<size_t>(S.numPWork), nullptr);
        // There is at least one slot, and each slot is preset to -5.0. A slot still holding -5.0
        // afterwards was not written by mdlInitializeSampleTimes.
        sampleTimes.assign(static_cast<size_t>(std::max(1, S.numSampleTimes)), -5.0);
        offsetTimes.assign(sampleTimes.size(), -5.0);
        inputs.assign(static_cast<size_t>(S.numInputPorts), 0.0);
        outputs.assign(static_cast<size_t>(S.numOutputPorts), 0.0);
        S.contStates = x.data();
        S.dX = dx.data();
        S.nonsampledZCs = zc.data();
        S.rwork = rwork.data();
        S.iwork = iwork.data();
        S.pwork = pwork.data();
        S.sampleTimes = sampleTimes.data();
        S.offsetTimes = offsetTimes.data();
        for (int p = 0; p < S.numInputPorts; ++p) S.inputPorts[p].signal = &inputs[static_cast<size_t>(p)];
        for (int p = 0; p < S.numOutputPorts; ++p) S.outputPorts[p].signal = &outputs[static_cast<size_t>(p)];
        mdlInitializeSampleTimes(&S);
    }

    // Sizes and the first initial-condition call.
    void Start()
    {
        Size();
        // Marked started before mdlInitializeConditions, so the destructor still calls
        // mdlTerminate if initialization throws. firstInitCond is 1 only for this one call.
        started_ = true;
        S.firstInitCond = 1;
        mdlInitializeConditions(&S);
        S.firstInitCond = 0;
    }

    void Outputs(double t, bool major)
    {
        S.t = t;
        S.majorTimeStep = major ? 1 : 0;
        // Task id 0. The time and the major-step flag are stored first because the block reads
        // them from S.
        mdlOutputs(&S, 0);
    }
    void Derivatives() { mdlDerivatives(&S); }
    void ZeroCrossings() { mdlZeroCrossings(&S); }
    void Terminate()
    {
        // Set before the call, so a throwing mdlTerminate is not run a second time by the
        // destructor.
        terminated_ = true;
        mdlTerminate(&S);
    }

    // Null until Size has pointed S.pwork at the harness's array.
    ZYRSystem* instance() const { return static_cast<ZYRSystem*>(S.pwork ? S.pwork[ZYR_PWORK_INSTANCE] : nullptr); }
    const SImOptions* record() const
    {
        return static_cast<const SImOptions*>(S.pwork ? S.pwork[ZYR_PWORK_RUN_PARAMS] : nullptr);
    }

    RunDir dir;
    SimStruct S{};
    std::vector<double> x, dx, zc, rwork, sampleTimes, offsetTimes, inputs, outputs;
    std::vector<int> iwork;
    std::vector<void*> pwork;
    std::vector<std::string> commands;
    int evalResult = 0;

private:
    HarnessSettings settings_;
    fs::path cwd_;
    std::vector<ArrayPtr> owned_;
    std::vector<const mxArray*> params_;
    bool started_ = false;
    bool terminated_ = false;
};

// The text of the MATLAB error a call raises, or "" when it raises none.
template <class Call>
std::string ErrorOf(Call&& call)
{
    try {
        // Only mex::MexError is caught. Any other exception passes through to the test.
        call();
    } catch (const mex::MexError& error) {
        return error.what();
    }
    return "";
}

}  // namespace zyr::test::block
