// A work directory for the tests of the lock, the signals and the kept outputs of the two
// programs that run in one (marrowfen-sim on the road block, marrowfen-cosim on the road model):
// the road model's run files and the outputs of a finished run (run.csv and road_model_.results),
// runs long enough to be stopped, and a wait for the moment a running program has held the
// earlier results file aside and written part of its own outputs; the checks of a program's CSV
// written through links, into a named pipe and into devices, and of a run whose standard output
// lost its reader. The test program defines ZYR_DRIVER and ZYR_ROAD_BLOCK.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace zyr::test {

// The files of a directory (not its subdirectories) and their bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFileText(entry.path());
    return files;
}

// The name of the first file in dir whose name starts with prefix, or "".
inline std::string FileStartingWith(const std::filesystem::path& dir, const std::string& prefix)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) return name;
    }
    return {};
}

// A program that runs in a work directory: its name (the start of its messages) and its path.
struct WorkProgram {
    std::string name;
    std::string path;
};

inline WorkProgram Driver() { return {"marrowfen-sim", ZYR_DRIVER}; }

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// What a running program writes into the named pipe `fifo` until it ends; *ended gets how it
// ended. The pipe is opened for reading without waiting for a writer, after the program started
// (which waits for its reader), and read while the program goes on. The bound only ends a program
// that went wrong.
inline std::string ReadPipeUntilEnd(const std::filesystem::path& fifo, const Started& run, Spawned* ended)
{
    std::string text;
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    };
    const auto exited = [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
    };
    for (int i = 0; fd >= 0 && i < 12000 && !exited(); ++i) {
        pollfd ready{fd, POLLIN, 0};
        poll(&ready, 1, 10);
        drain();
    }
    *ended = FinishWithin(run, 60);
    drain();
    if (fd >= 0) close(fd);
    return text;
}

// `program` with `args` in `cwd`, its standard output and error in files of `scratch`; as an
// unprivileged user (nobody) when the test runs as root, to whom every file is writable.
inline Spawned SpawnAsUser(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& cwd, const std::filesystem::path& scratch)
{
    std::vector<std::string> storage = {program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::filesystem::path out = scratch / "user-stdout.txt";
    const std::filesystem::path err = scratch / "user-stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Spawned result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFileText(out);
    result.err = ReadFileText(err);
    return result;
}

// The work directory "work" of `dir` with the road model's run files, and the scratch folder
// "spawn" beside it, both (and `dir`) open to the unprivileged user; returns the work directory.
inline std::filesystem::path UserRoadWorkdir(const TempDir& dir)
{
    const std::filesystem::path work = dir.fsPath() / "work";
    const std::filesystem::path scratch = dir.fsPath() / "spawn";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(scratch);
    for (const char* name : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
        std::filesystem::copy_file(std::filesystem::path(ZYR_SOURCE_DIR) / "data" / name, work / name);
    for (const std::filesystem::path& folder : {dir.fsPath(), work, scratch}) std::filesystem::permissions(folder, std::filesystem::perms::all);
    return work;
}

// A run (of `program`) with the CSV `csv` in `scratch`, in the work directory `work`, whose earlier
// results file `results` is read-only (`readOnly`) to its user: a run that writes its results is
// refused with 2 naming the file, its CSV not written; one with the results off ends normally
// with its CSV. Either way the work directory stays as it was (`before`), the file keeps its mode,
// and no temporary file is left; the CSV goes after the check.
inline void CheckReadOnlyResultsKept(const Spawned& run, const std::string& program, bool writesResults,
                                     const std::filesystem::path& work, const std::filesystem::path& results,
                                     const std::map<std::string, std::string>& before, std::filesystem::perms readOnly,
                                     const std::filesystem::path& csv, const std::filesystem::path& scratch)
{
    namespace fs = std::filesystem;
    if (writesResults) {
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(run.err.ends_with(program + ": Cannot write " + results.string() + ": Permission denied\n"))
            << run.err;
        EXPECT_FALSE(fs::exists(csv));
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_regular_file(csv));
    }
    EXPECT_TRUE(Snapshot(work) == before);
    EXPECT_EQ(fs::status(results).permissions(), readOnly);
    for (const auto& entry : fs::directory_iterator(scratch))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    fs::remove(csv);
}

class RoadWork : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        work_ = dir_.fsPath() / "work";
        scratch_ = dir_.fsPath() / "spawn";
        std::filesystem::create_directory(work_);
        std::filesystem::create_directory(scratch_);
        for (const char* name : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
            std::filesystem::copy_file(std::filesystem::path(ZYR_SOURCE_DIR) / "data" / name, work_ / name);
        const Spawned earlier = Spawn(
            ZYR_DRIVER, {"--block", ZYR_ROAD_BLOCK, "--workdir", work_.string(), "--stop-time", "1", "--output", Csv()},
            dir_.fsPath(), scratch_);
        ASSERT_EQ(earlier.status, 0) << earlier.err;
        before_ = Snapshot(work_);
        ASSERT_EQ(before_.count("run.csv"), 1u);
        ASSERT_EQ(before_.count("road_model_.results"), 1u);
    }

    std::string Csv() const { return (work_ / "run.csv").string(); }

    // A short run of the program in the work directory (to the stop time 1 unless `options` set
    // another), with run.csv as its output; it waits for the program.
    Spawned RunShort(const WorkProgram& program, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args = ModelOptions(program);
        const std::vector<std::string> common = {"--workdir", work_.string(), "--stop-time", "1", "--output", Csv()};
        args.insert(args.end(), common.begin(), common.end());
        args.insert(args.end(), options.begin(), options.end());
        return Spawn(program.path, args, dir_.fsPath(), scratch_);
    }

    // A run of 10^7 steps or more (minutes) that a test stops: outputs every simulated second
    // (the driver; every 0.01 s for marrowfen-cosim), results every 10 s (the driver; every 0.1 s
    // for marrowfen-cosim, the .sim file's print interval).
    Started StartLongRun(const WorkProgram& program = Driver(), const std::string& name = "", int output = -1,
                         bool blocked = false)
    {
        std::vector<std::string> args = ModelOptions(program);
        const std::vector<std::string> common = {"--workdir", work_.string(), "--stop-time", "1e5", "--output", Csv()};
        args.insert(args.end(), common.begin(), common.end());
        const std::vector<std::string> steps =
            program.name == "marrowfen-sim"
                ? std::vector<std::string>{"--max-step", "1e-3", "--param", "[1 10]", "--output-interval", "1"}
                : std::vector<std::string>{"--comm-step", "0.01"};
        args.insert(args.end(), steps.begin(), steps.end());
        return StartProgram(program.path, args, dir_.fsPath(), scratch_, name, output, blocked);
    }

    // Waits until the running program has written to the temporary file of its output CSV: it
    // has then held the earlier results file aside (as `kept`, by default beside the results file
    // in the work directory; nothing is awaited for an empty path) and has partial outputs of its
    // own. The bound only ends a run that went wrong.
    ::testing::AssertionResult PartialOutputsWritten(pid_t pid, std::optional<std::filesystem::path> kept = {})
    {
        if (!kept) kept = work_ / ("road_model_.results.kept-" + std::to_string(pid));
        for (int i = 0; i < 30000; ++i) {
            const std::string temporary = FileStartingWith(work_, ".run.csv.tmp-");
            std::error_code error;
            if (!temporary.empty() && std::filesystem::file_size(work_ / temporary, error) > 0 && !error &&
                (kept->empty() || std::filesystem::exists(*kept)) &&
                std::filesystem::exists(work_ / "road_model_.results")) {
                return ::testing::AssertionSuccess();
            }
            usleep(10000);
        }
        return ::testing::AssertionFailure() << "the run wrote no output; files: " << Snapshot(work_).size();
    }

    // SIGINT, SIGTERM, SIGHUP and SIGPIPE (which a pipe sends when its reader went away) stop a
    // running program with 128 + the signal: the model is terminated, the earlier output CSV and
    // results file are back byte for byte, and no partial CSV, kept file or lock remains.
    void CheckSignalsPutTheEarlierOutputsBack(const WorkProgram& program)
    {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            SCOPED_TRACE(signal);
            const Started run = StartLongRun(program);
            ASSERT_GT(run.pid, 0);
            const bool written = PartialOutputsWritten(run.pid);
            kill(run.pid, written ? signal : SIGKILL);
            const Spawned ended = FinishProgram(run);
            ASSERT_TRUE(written);
            EXPECT_EQ(ended.status, 128 + signal) << ended.err;
            const std::string name = signal == SIGINT    ? "SIGINT"
                                     : signal == SIGTERM ? "SIGTERM"
                                     : signal == SIGHUP  ? "SIGHUP"
                                                         : "SIGPIPE";
            EXPECT_EQ(ended.err.rfind(program.name + ": stopped by " + name + " at t = ", 0), 0u) << ended.err;
            EXPECT_TRUE(ended.err.ends_with(
                "; the earlier output CSV and results files are as they were, this run's removed\n"))
                << ended.err;
            EXPECT_NE(ended.out.find("Quarnwell Velkor model: simulation terminated."), std::string::npos);
            EXPECT_TRUE(Snapshot(work_) == before_);
        }
    }

    // A SIGINT that comes at any moment of the program's start, from at once to 200 ms after it,
    // stops the run: the earlier output CSV and results file stay byte for byte as they were and
    // nothing of the run is left. Started with SIGINT at its default action, the program ends
    // with 130, or by the signal itself when it came before the program's own handling (a shell
    // reports that as 130 as well; nothing is touched by then). Started with SIGINT blocked, as a
    // starter that must not lose one does it, the program takes a signal that came before its
    // handling as soon as it handles it, and ends with 130. The delays only vary the moment.
    void CheckSignalAtStartStopsTheRun(const WorkProgram& program)
    {
        for (const bool blocked : {false, true}) {
            for (const int delay : {0, 1, 5, 20, 50, 200}) {
                SCOPED_TRACE(std::string(blocked ? "blocked" : "default") + " action, SIGINT after " +
                             std::to_string(delay) + " ms");
                const Started run = StartLongRun(program, "", -1, blocked);
                ASSERT_GT(run.pid, 0);
                usleep(static_cast<useconds_t>(delay) * 1000);
                kill(run.pid, SIGINT);
                const Spawned ended = FinishWithin(run, 60);
                if (blocked)
                    EXPECT_EQ(ended.status, 128 + SIGINT) << ended.err;
                else
                    EXPECT_TRUE(ended.status == 128 + SIGINT || ended.signal == SIGINT)
                        << ended.status << " " << ended.signal << " " << ended.err;
                EXPECT_TRUE(Snapshot(work_) == before_);
            }
        }
    }

    // A second run (of `second`) in the directory where a run of `first` goes on is refused with 2
    // and names the running one (process, start, command); it changes nothing of the first run's
    // files, and the first goes on and ends as it would (here by SIGTERM, which puts the earlier
    // outputs back).
    void CheckSecondRunIsRefused(const WorkProgram& first, const WorkProgram& second)
    {
        const Started running = StartLongRun(first, "first-");
        ASSERT_GT(running.pid, 0);
        const bool written = PartialOutputsWritten(running.pid);
        // Held still, so that its files can be compared before and after the second run.
        kill(running.pid, written ? SIGSTOP : SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(running.pid, &status, WUNTRACED), running.pid);
        ASSERT_TRUE(written);
        ASSERT_TRUE(WIFSTOPPED(status));
        const auto during = Snapshot(work_);

        const Spawned refused = RunShort(second);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err.rfind(second.name + ": the work directory " + work_.string() +
                                        " is in use by the run of process " + std::to_string(running.pid) +
                                        ", started ",
                                    0),
                  0u)
            << refused.err;
        std::string command = first.name;
        for (const std::string& option : ModelOptions(first)) command += " " + option;
        EXPECT_NE(refused.err.find("(" + command + " --workdir " + work_.string() + " --stop-time 1e5 "),
                  std::string::npos)
            << refused.err;
        EXPECT_TRUE(refused.err.ends_with("; wait for it to end or choose another work directory (--workdir)\n"));
        EXPECT_TRUE(Snapshot(work_) == during);

        kill(running.pid, SIGCONT);
        kill(running.pid, SIGTERM);
        const Spawned ended = FinishProgram(running);
        EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
        EXPECT_TRUE(Snapshot(work_) == before_);
    }

    // A run of `killed` killed outright leaves its lock file (with the journal), the earlier
    // results file held aside, its partial results and the temporary CSV; the next run (of
    // `next`) finds the lock free, puts the earlier files back, removes the rest and names each.
    // It then fails in the model (u1 = -2), so what is left is the earlier outputs.
    void CheckKilledRunIsPutInOrder(const WorkProgram& killed, const WorkProgram& next)
    {
        const Started run = StartLongRun(killed);
        ASSERT_GT(run.pid, 0);
        const bool written = PartialOutputsWritten(run.pid);
        kill(run.pid, SIGKILL);
        const Spawned ended = FinishProgram(run);
        ASSERT_TRUE(written);
        ASSERT_EQ(ended.signal, SIGKILL);
        const std::string temporary = FileStartingWith(work_, ".run.csv.tmp-");
        ASSERT_FALSE(temporary.empty());
        EXPECT_TRUE(std::filesystem::exists(work_ / ".marrowfen-sim.run"));
        EXPECT_TRUE(std::filesystem::exists(work_ / ("road_model_.results.kept-" + std::to_string(run.pid))));
        EXPECT_FALSE(Snapshot(work_) == before_);

        const Spawned after = RunShort(next, {"--input", "u1=-2"});
        EXPECT_EQ(after.status, 1) << after.err;
        const std::string results = (work_ / "road_model_.results").string();
        EXPECT_EQ(after.err.rfind(next.name + ": the run of process " + std::to_string(run.pid) + ", started ", 0), 0u)
            << after.err;
        EXPECT_NE(after.err.find(" (" + killed.name + " "), std::string::npos) << after.err;
        EXPECT_NE(after.err.find(" in " + work_.string() + " ended without putting its files in order:\n" +
                                 next.name + ":   removed the unfinished output " + (work_ / temporary).string() +
                                 "\n"),
                  std::string::npos)
            << after.err;
        EXPECT_NE(after.err.find(next.name + ":   removed the unfinished results file " + results + "\n" + next.name +
                                 ":   put back the earlier results file " + results + "\n"),
                  std::string::npos)
            << after.err;
        EXPECT_TRUE(Snapshot(work_) == before_);
    }

    // A run of `killed` whose --output is a named pipe without a reader waits for one; killed
    // then outright, it has moved no results file,
    // so the next run (of `next`) leaves every results file of the work directory as it was: it
    // fails in the model (u1 = -2), and the earlier outputs, a second model's results file among
    // them, are there byte for byte.
    void CheckKilledWhileWaitingForItsOutputPipe(const WorkProgram& killed, const WorkProgram& next)
    {
        WriteText(work_ / "Marrowfen_ZYR2SL_.results", "earlier results of another model\n");
        const auto before = Snapshot(work_);
        const std::filesystem::path fifo = scratch_ / "pipe.csv";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> args = ModelOptions(killed);
        const std::vector<std::string> common = {"--workdir", work_.string(), "--stop-time", "1", "--output",
                                                 fifo.string()};
        args.insert(args.end(), common.begin(), common.end());
        const Started run = StartProgram(killed.path, args, dir_.fsPath(), scratch_, "waiting-");
        ASSERT_GT(run.pid, 0);
        // The run has taken the lock and written who it is; then it waits for the pipe's reader.
        bool locked = false;
        for (int i = 0; i < 6000 && !locked; ++i) {
            const std::string journal = ReadFileText(work_ / ".marrowfen-sim.run");
            locked = journal.find("\ncommand ") != std::string::npos && journal.ends_with("\n");
            if (!locked) usleep(10000);
        }
        kill(run.pid, SIGKILL);
        const Spawned ended = FinishProgram(run);
        ASSERT_TRUE(locked);
        ASSERT_EQ(ended.signal, SIGKILL) << ended.err;
        EXPECT_TRUE(std::filesystem::exists(work_ / ".marrowfen-sim.run"));

        const Spawned after = RunShort(next, {"--input", "u1=-2"});
        EXPECT_EQ(after.status, 1) << after.err;
        EXPECT_EQ(after.err.rfind(next.name + ": the run of process " + std::to_string(run.pid) + ", started ", 0), 0u)
            << after.err;
        EXPECT_EQ(after.err.find("removed the unfinished results file"), std::string::npos) << after.err;
        EXPECT_TRUE(Snapshot(work_) == before);
        struct stat info {};
        EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
        std::filesystem::remove(fifo);
    }

    // SIGPIPE, which a reader of standard output that went away sends (`... | head -1`), stops a
    // running program as the other signals do: 141, the earlier output CSV and results file back
    // byte for byte, no kept file, temporary file or lock left. Without its handler the program
    // would die at its first write with its files half moved. (The program must write to
    // standard output while it runs: marrowfen-sim reports the print times there.)
    void CheckBrokenPipeStopsTheRun(const WorkProgram& program)
    {
        // The runtime reports each print time on standard output (monitor mode 0), so the run
        // writes to the pipe while it goes on.
        WriteText(work_ / "road_model_.sim", "0 1 0.1 0.1 1e-6 0.01 4 0\n0 0 0 0 104 0 0 0 0 0\n");
        const auto before = Snapshot(work_);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        close(ends[0]);  // the reader has gone
        const Started run = StartLongRun(program, "", ends[1]);
        close(ends[1]);
        ASSERT_GT(run.pid, 0);
        const Spawned ended = FinishWithin(run, 120);
        EXPECT_EQ(ended.signal, 0);
        EXPECT_EQ(ended.status, 128 + SIGPIPE) << ended.err;
        EXPECT_EQ(ended.err.rfind(program.name + ": stopped by SIGPIPE at ", 0), 0u) << ended.err;
        EXPECT_TRUE(Snapshot(work_) == before);
    }

    // `program` with `args` writes its CSV (`--output`) to what it names: through a symbolic
    // link and a chain of two (the links stay, the file they name gets the CSV and keeps its
    // permissions), into a named pipe whose reader comes after the program started (the reader
    // gets the CSV, the pipe stays a pipe), and into a device through the test's own link
    // (/dev/null: status 0; /dev/full: status 1 with the cause; both stay character devices). The
    // CSV is each time the one the program writes to a plain file, and no temporary file stays.
    void CheckOutputTargets(const std::string& program, const std::vector<std::string>& args)
    {
        namespace fs = std::filesystem;
        const fs::path place = dir_.fsPath() / "targets";
        fs::create_directories(place / "elsewhere");
        const auto with_output = [&](const fs::path& output) {
            std::vector<std::string> all = args;
            all.insert(all.end(), {"--output", output.string()});
            return all;
        };
        const Spawned reference = Spawn(program, with_output(place / "plain.csv"), dir_.fsPath(), scratch_);
        ASSERT_EQ(reference.status, 0) << reference.err;
        const std::string csv = ReadFileText(place / "plain.csv");
        ASSERT_EQ(csv.rfind("time", 0), 0u) << csv.substr(0, 200);

        const fs::path real = place / "elsewhere" / "real.csv";
        fs::create_symlink("elsewhere/real.csv", place / "link.csv");
        fs::create_symlink("link.csv", place / "chain.csv");
        for (const char* link : {"link.csv", "chain.csv"}) {
            SCOPED_TRACE(link);
            WriteText(real, "earlier\n");
            fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            const Spawned run = Spawn(program, with_output(place / link), dir_.fsPath(), scratch_);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::is_symlink(place / link));
            EXPECT_EQ(ReadFileText(real), csv);
            EXPECT_EQ(fs::status(real).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        EXPECT_EQ(fs::read_symlink(place / "link.csv"), "elsewhere/real.csv");
        EXPECT_EQ(fs::read_symlink(place / "chain.csv"), "link.csv");

        const fs::path pipe = place / "pipe.csv";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const Started writer = StartProgram(program, with_output(pipe), dir_.fsPath(), scratch_);
        ASSERT_GT(writer.pid, 0);
        Spawned written;
        const std::string read = ReadPipeUntilEnd(pipe, writer, &written);
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(read, csv);
        struct stat info {};
        EXPECT_TRUE(lstat(pipe.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));

        struct Device {
            const char* path;
            int status;
            const char* message;
        };
        for (const Device& device : {Device{"/dev/null", 0, ""}, Device{"/dev/full", 1, "No space left on device"}}) {
            SCOPED_TRACE(device.path);
            struct stat before {};
            ASSERT_EQ(stat(device.path, &before), 0);
            ASSERT_TRUE(S_ISCHR(before.st_mode));
            const fs::path link = place / (fs::path(device.path).filename().string() + ".csv");
            fs::create_symlink(device.path, link);
            const Spawned run = Spawn(program, with_output(link), dir_.fsPath(), scratch_);
            EXPECT_EQ(run.status, device.status) << run.err;
            EXPECT_NE(run.err.find(device.message), std::string::npos) << run.err;
            struct stat after {};
            EXPECT_TRUE(stat(device.path, &after) == 0 && S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev);
            EXPECT_EQ(fs::read_symlink(link), device.path);
        }
        for (const fs::path& folder : {place, place / "elsewhere", work_}) {
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }

    // The run's results file is a symbolic link (relative, to a folder outside the work
    // directory): `program` writes through it. Each time the link stays a link with the same
    // text and nothing is left beside the file it names; the file (present with earlier bytes,
    // or absent: a dangling link) gets a good run's results, keeps its earlier state after runs
    // with `ends` (options and the status they end with: refused or failed), after SIGTERM and
    // after SIGKILL once the next run (of `next`) has put the killed run's files in order.
    void CheckResultsWrittenThroughLink(const WorkProgram& program, const WorkProgram& next,
                                        const std::vector<std::pair<std::vector<std::string>, int>>& ends)
    {
        namespace fs = std::filesystem;
        const fs::path results = work_ / "road_model_.results";
        const Spawned plain = RunShort(program);
        ASSERT_EQ(plain.status, 0) << plain.err;
        const std::string reference = ReadFileText(results);
        const fs::path elsewhere = dir_.fsPath() / "elsewhere";
        const fs::path real = elsewhere / "real.results";
        fs::create_directory(elsewhere);
        fs::remove(results);
        fs::create_symlink("../elsewhere/real.results", results);
        const auto check = [&](const std::optional<std::string>& expected) {
            EXPECT_TRUE(fs::is_symlink(results));
            std::error_code error;
            EXPECT_EQ(fs::read_symlink(results, error), "../elsewhere/real.results") << error.message();
            struct stat info {};
            if (expected) {
                EXPECT_TRUE(lstat(real.c_str(), &info) == 0 && S_ISREG(info.st_mode));
                EXPECT_TRUE(ReadFileText(real) == *expected) << ReadFileText(real).size() << " bytes";
            } else {
                EXPECT_FALSE(fs::exists(real));
            }
            for (const fs::path& folder : {elsewhere, work_}) {
                for (const auto& entry : fs::directory_iterator(folder)) {
                    const std::string name = entry.path().filename().string();
                    EXPECT_TRUE(name.find(".kept-") == std::string::npos && name.find(".tmp-") == std::string::npos &&
                                name != ".marrowfen-sim.run")
                        << entry.path();
                }
            }
        };
        for (const std::optional<std::string>& earlier :
             {std::optional<std::string>("earlier results\n"), std::optional<std::string>()}) {
            SCOPED_TRACE(earlier ? "a file with earlier bytes" : "a dangling link");
            const auto reset = [&] {
                fs::remove(real);
                if (earlier) WriteText(real, *earlier);
            };
            reset();
            const Spawned good = RunShort(program);
            EXPECT_EQ(good.status, 0) << good.err;
            check(reference);
            // Without the link no later step can show anything.
            ASSERT_TRUE(fs::is_symlink(results));

            reset();
            for (const auto& [options, status] : ends) {
                SCOPED_TRACE(options.back());
                const Spawned ended = RunShort(program, options);
                EXPECT_EQ(ended.status, status) << ended.err;
                check(earlier);
            }

            const std::string kept = earlier ? real.string() + ".kept-" : std::string();
            const Started stopped = StartLongRun(program);
            ASSERT_GT(stopped.pid, 0);
            bool written = PartialOutputsWritten(stopped.pid, kept.empty() ? kept : kept + std::to_string(stopped.pid));
            kill(stopped.pid, written ? SIGTERM : SIGKILL);
            const Spawned ended = FinishProgram(stopped);
            ASSERT_TRUE(written);
            EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
            check(earlier);

            const Started killed = StartLongRun(program);
            ASSERT_GT(killed.pid, 0);
            written = PartialOutputsWritten(killed.pid, kept.empty() ? kept : kept + std::to_string(killed.pid));
            kill(killed.pid, SIGKILL);
            EXPECT_EQ(FinishProgram(killed).signal, SIGKILL);
            ASSERT_TRUE(written);
            EXPECT_TRUE(fs::is_symlink(results));
            EXPECT_TRUE(fs::exists(real));
            const Spawned after = RunShort(next, {"--input", "u1=-2"});
            EXPECT_EQ(after.status, 1) << after.err;
            EXPECT_NE(
                after.err.find("removed the unfinished results file " + (work_ / "../elsewhere/real.results").string()),
                std::string::npos)
                << after.err;
            check(earlier);
        }
    }

    // A results file that is not a regular file where its links lead cannot be written in place
    // and kept: a run of `program` is refused with 2 naming it, before anything changes (a named
    // pipe, a link to one, a link to a device, a link to the model's parameter file). Results
    // files the run does not write (a named pipe, a dangling link) stay as they are through a
    // good and a failed run.
    void CheckResultsFilesThatAreNoRegularFile(const WorkProgram& program)
    {
        namespace fs = std::filesystem;
        const fs::path results = work_ / "road_model_.results";
        const fs::path place = dir_.fsPath() / "places";
        fs::create_directory(place);
        ASSERT_EQ(mkfifo((place / "pipe").c_str(), 0600), 0);
        struct Case {
            const char* what;
            std::function<void()> make;
        };
        const Case cases[] = {
            {"a named pipe", [&] { ASSERT_EQ(mkfifo(results.c_str(), 0600), 0); }},
            {"a link to a named pipe", [&] { fs::create_symlink(place / "pipe", results); }},
            {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", results); }},
            {"a link to the model's parameter file", [&] { fs::create_symlink("road_model_.data", results); }},
        };
        fs::rename(results, place / "earlier.results");
        // A results file of another model, which a refused run must leave as it is.
        WriteText(work_ / "companion.results", "companion\n");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            c.make();
            const auto before = Snapshot(work_);
            const Spawned run = RunShort(program);
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_EQ(run.err.rfind(program.name + ": The results file " + results.string(), 0), 0u) << run.err;
            EXPECT_TRUE(Snapshot(work_) == before);
            fs::remove(results);
        }
        struct stat device {};
        EXPECT_TRUE(stat("/dev/null", &device) == 0 && S_ISCHR(device.st_mode));
        struct stat pipe {};
        EXPECT_TRUE(lstat((place / "pipe").c_str(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));

        fs::rename(place / "earlier.results", results);
        ASSERT_EQ(mkfifo((work_ / "other.results").c_str(), 0600), 0);
        fs::create_symlink(place / "gone", work_ / "gone.results");
        for (const std::string input : {"u1=-2", "u1=0"}) {
            SCOPED_TRACE(input);
            const Spawned run = RunShort(program, {"--input", input});
            EXPECT_EQ(run.status, input == "u1=0" ? 0 : 1) << run.err;
            struct stat other {};
            EXPECT_TRUE(lstat((work_ / "other.results").c_str(), &other) == 0 && S_ISFIFO(other.st_mode));
            EXPECT_TRUE(fs::is_symlink(work_ / "gone.results"));
            EXPECT_FALSE(fs::exists(place / "gone"));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(results)));
        }
    }

    TempDir dir_;
    std::filesystem::path work_;
    std::filesystem::path scratch_;
    std::map<std::string, std::string> before_;

    // The options that choose the road model.
    static std::vector<std::string> ModelOptions(const WorkProgram& program)
    {
        if (program.name == "marrowfen-sim") return {"--block", ZYR_ROAD_BLOCK};
        return {"--model", "road"};
    }
};

}  // namespace zyr::test
