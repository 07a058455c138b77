// What marrowfen-sim and marrowfen-cosim do alike around one run in a work directory: the work
// directory and the command line as the lock names them, the checks of an output path, and
// RunOutputs, which takes the work directory's lock, writes the output CSV beside its target,
// holds the earlier results files aside, and at the end either puts everything back (a failed,
// refused or interrupted run) or lets the run's outputs replace the earlier ones.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apps/common/output_file.h"
#include "apps/common/run_files.h"

namespace zyr::apps {

// The command line as the journal shows it to a run that finds the directory in use: the
// program's name, then each argument (quoted where it holds blanks or quotes).
std::string CommandText(const std::string& program, int argc, char** argv);

// A --workdir of the command line, absolute (relative to where the program started); throws
// std::runtime_error when it is missing or not a directory.
std::filesystem::path GivenWorkdir(const std::string& given);

// The work directory of a run: `workdir` (as GivenWorkdir returned it), or without it out/ of
// the current directory.
std::filesystem::path RunWorkdir(const std::optional<std::filesystem::path>& workdir);

// Refuses (std::runtime_error, naming the file and why) a fixed-name run file of the model
// `model_name` in the work directory (its .sim, .data, .lock, .ssf and .state files and its
// global-parameter files) that is there, where its links lead, but is not a regular file within
// the bound of run files: a directory, a named pipe (whose reading would wait for a writer), a
// device, a file larger than 256 MiB. A missing file is left to the run, which says what it
// lacks.
void CheckRunFiles(const std::filesystem::path& workdir, const std::string& model_name);

// Fills the default work directory with the shipped data: only files it lacks are copied, so
// that files the user changed there are kept. Each is copied to a temporary file and renamed
// when complete, so that a copy that fails (a full disk) leaves no cut file; the temporary files
// of an earlier copy that was stopped are removed. Throws std::runtime_error when a copy fails.
void PrepareDefaultWorkdir(const std::filesystem::path& workdir, const std::filesystem::path& data);

// Refuses (std::runtime_error, naming the file) an output path that is, where its links lead, a
// file the run reads or writes: a run file of the work directory (the model's own files,
// `model_name` followed by a dot, the run files of any model, the units file), one of `inputs`,
// a file that the model's parameter files name (tables, material files), or the product data
// that the runtime reads from $ZYR (the units file, material data).
void CheckOutputPath(const std::filesystem::path& output, const std::filesystem::path& workdir,
                     const std::string& model_name, const std::vector<std::filesystem::path>& inputs);

// Restores the program's working directory when it ends (a run works in its work directory).
class DirectoryScope {
public:
    DirectoryScope() : cwd_(std::filesystem::current_path()) {}
    ~DirectoryScope();
    DirectoryScope(const DirectoryScope&) = delete;
    DirectoryScope& operator=(const DirectoryScope&) = delete;

private:
    std::filesystem::path cwd_;
};

class RunOutputs {
public:
    // `program` starts every message ("marrowfen-sim", "marrowfen-cosim").
    explicit RunOutputs(std::string program) : program_(std::move(program)) {}
    // Puts the earlier files back unless Commit succeeded, then releases the lock.
    ~RunOutputs() = default;
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Takes the lock of the work directory (RunJournal: the leftovers of a killed run are put
    // in order first and reported on standard error), with the command line `argv` as the journal
    // names it, and returns the directory: `workdir` (as GivenWorkdir returned it), or without it
    // out/ of the current directory, made when missing and, once locked, given the files of the
    // shipped `data` that it lacks (PrepareDefaultWorkdir). Throws WorkdirBusy when another run
    // holds the lock, std::runtime_error when the lock file cannot be made (a read-only directory).
    std::filesystem::path Lock(const std::optional<std::filesystem::path>& workdir, const std::filesystem::path& data,
                               int argc, char** argv);
    // Opens the output CSV (OutputFile: a temporary file beside `target`, noted in the journal,
    // or `target` itself when it is not a regular file); throws std::runtime_error when it
    // cannot. After Lock.
    void OpenOutput(const std::filesystem::path& target);
    // Holds the results files of the work directory aside (ResultsGuard), the model `model_name`'s
    // own through its link when it is one; throws std::runtime_error (with every file back) when
    // it cannot. After Lock.
    void HoldResults(const std::string& model_name);

    // The output CSV's stream, or null without --output.
    std::ostream* Csv() { return csv_ ? &csv_->Stream() : nullptr; }
    // The refusal of the results file the run has written over a read-only earlier one, else
    // empty (see ResultsGuard::ReadOnlyReplaced).
    std::string ResultsRefusal() const;

    // After a signal: the run's outputs are removed and the earlier ones put back, standard error
    // says so, or names what could not be put back (`when`: " at t = ...", " before the run
    // started"); returns 128 + signal.
    int Interrupted(int signal, const std::string& when);
    // After a run that succeeded: the output CSV replaces its target and the run's results files
    // the earlier ones (an earlier file that cannot be removed is named on standard error; the
    // status stays 0). Returns 0; 1 when the CSV cannot be written (the earlier files are kept);
    // 128 + N when signal N came before the outputs were replaced (Interrupted).
    int Commit();
    // The end of a run: Interrupted (" at t = `time`") when signal `signal` stopped it, else a
    // failed run's `status` (the earlier files are put back as the object ends; a CSV that could
    // not be written is named), else Commit.
    int Finish(int status, int signal, double time);

private:
    std::string program_;
    std::filesystem::path workdir_;
    // Destroyed in the reverse order: the guards put files back before the lock ends.
    std::unique_ptr<RunJournal> journal_;
    std::unique_ptr<OutputFile> csv_;
    std::unique_ptr<ResultsGuard> results_;
};

}  // namespace zyr::apps
