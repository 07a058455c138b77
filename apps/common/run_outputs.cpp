// The work directory's lock, the output CSV and the results files of one run, for both programs.
#include "apps/common/run_outputs.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "apps/common/interrupt.h"
#include "platform/params/input_table.h"

namespace zyr::apps {

namespace fs = std::filesystem;

namespace {

// The files of the run in the work directory that an output must not name: the model's own
// files (its name, a dot, anything) and the run files of any model.
bool IsRunFileName(const std::string& name, const std::string& model_name)
{
    if (!model_name.empty() && name.rfind(model_name + ".", 0) == 0) return true;
    if (name == kRunJournalName) return true;
    static const char* const kExtensions[] = {".sim",   ".data",    ".gp",  ".lock",    ".ssf",   ".state", ".la",
                                              ".param", ".results", ".err", ".zyrperf", ".eigen", ".rld",   ".jac"};
    const std::string extension = fs::path(name).extension().string();
    for (const char* known : kExtensions) {
        if (extension == known) return true;
    }
    return false;
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

}  // namespace

std::string CommandText(const std::string& program, int argc, char** argv)
{
    std::string text = program;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        text += ' ';
        text += arg.empty() || arg.find_first_of(" \t'\"\\") != std::string::npos ? platform::QuoteField(arg) : arg;
    }
    return text;
}

fs::path GivenWorkdir(const std::string& given)
{
    fs::path workdir = fs::absolute(given).lexically_normal();
    if (!workdir.has_filename() && workdir.has_relative_path()) workdir = workdir.parent_path();
    std::error_code error;
    const fs::file_status status = fs::status(workdir, error);
    if (!fs::exists(status)) throw std::runtime_error("The work directory " + workdir.string() + " does not exist");
    if (!fs::is_directory(status))
        throw std::runtime_error("The work directory " + workdir.string() + " is not a directory");
    return workdir;
}

void PrepareDefaultWorkdir(const fs::path& workdir, const fs::path& data)
{
    if (fs::is_directory(data)) {
        fs::copy(data, workdir, fs::copy_options::recursive | fs::copy_options::skip_existing);
    }
}

void CheckOutputPath(const fs::path& output, const fs::path& workdir, const std::string& model_name,
                     const std::vector<fs::path>& inputs)
{
    const std::string shown = platform::QuoteField(output.string());
    if (SameFile(output.parent_path(), workdir) && IsRunFileName(output.filename().string(), model_name)) {
        throw std::runtime_error("--output " + shown +
                                 " names a file of the run in the work directory; choose another name");
    }
    for (const fs::path& input : inputs) {
        if (SameFile(output, input))
            throw std::runtime_error("--output " + shown + " names an input of the run; choose another name");
    }
}

DirectoryScope::~DirectoryScope()
{
    std::error_code ignored;
    fs::current_path(cwd_, ignored);
}

fs::path RunOutputs::Lock(const std::optional<fs::path>& workdir, const fs::path& data, int argc, char** argv)
{
    workdir_ = workdir ? *workdir : fs::absolute("out");
    if (!workdir) fs::create_directories(workdir_);
    journal_ = std::make_unique<RunJournal>(workdir_, program_, CommandText(program_, argc, argv), std::cerr);
    if (!workdir) PrepareDefaultWorkdir(workdir_, data);
    return workdir_;
}

void RunOutputs::OpenOutput(const fs::path& target)
{
    csv_ = std::make_unique<OutputFile>(target);
    journal_->NoteOutput(csv_->Target(), csv_->Temporary());
}

void RunOutputs::HoldResults()
{
    // Made only now: a guard puts back what it held and removes every other results file.
    results_ = std::make_unique<ResultsGuard>(workdir_, *journal_);
    results_->Hold();
}

int RunOutputs::Interrupted(int signal, const std::string& when)
{
    if (csv_) csv_->Discard();
    if (results_) results_->Restore();
    std::cerr << program_ << ": stopped by " << SignalName(signal) << when
              << "; the earlier output CSV and results files are as they were, this run's removed\n";
    return 128 + signal;
}

int RunOutputs::Commit()
{
    if (csv_) {
        const std::string problem = csv_->Close();
        if (!problem.empty()) {
            std::cerr << program_ << ": " << problem << "\n";
            return 1;
        }
    }
    // The last moment a signal stops the run; a later one finds the outputs replaced.
    if (PendingInterrupt() != 0) return Interrupted(PendingInterrupt(), " at the end of the run");
    journal_->NoteCommitting();
    if (csv_) {
        const std::string problem = csv_->Commit();
        if (!problem.empty()) {
            std::cerr << program_ << ": " << problem << "\n";
            return 1;
        }
    }
    if (results_) results_->Succeeded();
    if (PendingInterrupt() != 0) {
        std::cerr << program_ << ": " << SignalName(PendingInterrupt())
                  << " came after the run had finished; its outputs are complete\n";
    }
    return 0;
}

int RunOutputs::Finish(int status, int signal, double time)
{
    if (signal != 0) {
        char when[64];
        std::snprintf(when, sizeof when, " at t = %.17g", time);
        return Interrupted(signal, when);
    }
    if (status != 0) return status;
    return Commit();
}

}  // namespace zyr::apps
