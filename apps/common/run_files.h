// The files a run of marrowfen-sim or marrowfen-cosim changes, kept so that nothing is lost
// however the run ends.
//
// RunJournal is the work directory's lock: the file `.marrowfen-sim.run`, locked (flock) while
// a run of either program goes on, so that a second run in the same directory (of either
// program) is refused; the kernel releases the lock when its process ends in any way. The file
// also holds the run's journal: who runs, the temporary output file, the results files held
// aside, and whether the run has passed the point where its outputs replace the earlier ones. A
// run that ends (normally, by an error or by a signal it handles) puts its files in order and
// removes the lock file; a run killed outright leaves the journal, and the next run in the
// directory (of either program) reads it and finishes the work: it puts the earlier files back
// and removes the unfinished ones (or completes the replacement that had begun) and says what it
// did. The run's files are named in the journal relative to the work directory (those in it) and
// reached through a handle on the directory, so that a work directory renamed while a run goes
// on, or one whose path is near the system's limit, is put in order all the same. Earlier
// results that a run kept aside and could not remove when it ended are removed by the next run,
// once that run's process has ended.
//
// ResultsGuard holds the earlier results files of the work directory aside while the run goes
// on, noting each in the journal before it moves it. The results file that the run writes may be
// a symbolic link: the runtime writes through it, so the file it finally names is held aside
// beside itself and the link stays where it is. Results files the run does not write are moved
// aside as they are (a link as a link); anything else by a results name (a named pipe, a device)
// is never moved or removed.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zyr::apps {

// The name of the lock and journal file in a work directory (both programs take the same one).
inline constexpr const char* kRunJournalName = ".marrowfen-sim.run";

// Another run goes on in the work directory; the text names it.
class WorkdirBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RunJournal {
public:
    // Takes the lock of the work directory and writes the run's description (process, start
    // time, command) into the journal. Throws WorkdirBusy when another process holds the lock,
    // std::runtime_error when the file cannot be made or written (it is not left behind then).
    // Leftovers of a run that was killed, and earlier results kept aside by runs that have
    // ended, are put in order first; each step is reported on `report`, one line each, after the
    // name of the program.
    RunJournal(const std::filesystem::path& workdir, const std::string& program, const std::string& command,
               std::ostream& report);
    // Releases the lock and removes the file.
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // The output file's temporary file, written before the run starts (absolute paths; those in
    // the work directory are noted relative to it).
    void NoteOutput(const std::filesystem::path& target, const std::filesystem::path& temporary);
    // A results file written through a symbolic link: the link (its name in the work directory),
    // the file it finally names (relative to the work directory when the links are relative)
    // and the name that file is moved to while the run goes on (empty when there is none to
    // move).
    struct LinkedResults {
        std::filesystem::path link;
        std::filesystem::path target;
        std::filesystem::path kept;
    };
    // The results files about to be held aside (each name in the work directory and the name it
    // is moved to), and the one written through a link; noted even when there are none, since
    // from then on the results files the run finds unlisted are its own.
    void NoteHeld(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& held,
                  const std::vector<LinkedResults>& linked = {});
    // The run's outputs are complete and about to replace the earlier ones.
    void NoteCommitting();

    const std::filesystem::path& Path() const { return path_; }
    const std::filesystem::path& Workdir() const { return workdir_; }
    // The handle on the work directory, open while the journal lives.
    int Directory() const { return dir_; }

private:
    void Append(const std::string& text);
    // Closes the journal; with `remove` its file goes first.
    void Release(bool remove);

    std::filesystem::path workdir_;
    std::filesystem::path path_;
    int dir_ = -1;
    int fd_ = -1;
};

class ResultsGuard {
public:
    ResultsGuard(const std::filesystem::path& workdir, RunJournal& journal) : workdir_(workdir), journal_(journal) {}
    // Puts the earlier files back unless Succeeded was called.
    ~ResultsGuard() { Restore(); }
    ResultsGuard(const ResultsGuard&) = delete;
    ResultsGuard& operator=(const ResultsGuard&) = delete;

    // Moves the results files aside; `written` is the name of the one the run writes (through a
    // link when it is one). Throws (with every file back in place) when it cannot, and before
    // anything moves when the run's results file is, where its links lead, neither a regular
    // file nor absent, or a file of the work directory without a results name, when a results
    // file cannot be examined, or when the name a file would be kept under cannot be made (too
    // long).
    void Hold(const std::string& written = "");
    // When the run's earlier results file was one the user may not write (its owner made it
    // read-only) and the run has written one in its place: the refusal ("Cannot write NAME:
    // REASON"); else empty. A run that writes no results leaves such a file as it was.
    std::string ReadOnlyReplaced() const;
    // The run succeeded: an earlier file is dropped where the run wrote a new one, else put back.
    // Returns what could not be done (one text each; empty when all went well).
    std::vector<std::string> Succeeded();
    // The run failed or was stopped: what it wrote is removed and the earlier files are put back.
    // Returns what could not be done (one text each; empty when all went well).
    std::vector<std::string> Restore();

    static bool IsResultsName(const std::string& name);

private:
    // A path of the work directory as messages show it.
    std::filesystem::path Shown(const std::filesystem::path& path) const;
    // Notes when the user may not write the existing results file `file` (reached from `dir`),
    // named as `named`.
    void NoteReadOnly(int dir, const std::filesystem::path& file, const std::filesystem::path& named);

    std::filesystem::path workdir_;
    RunJournal& journal_;
    std::set<std::string> before_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept_;
    std::vector<RunJournal::LinkedResults> linked_;
    bool done_ = false;
    // The run's results file (or the file its link names) that was read-only to the user.
    struct ReadOnly {
        std::filesystem::path file;
        std::string refusal;
    };
    std::optional<ReadOnly> read_only_;
};

}  // namespace zyr::apps
