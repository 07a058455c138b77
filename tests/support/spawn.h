// Starts a program from an argument vector (no shell) in a directory, with standard output
// and error captured in files of a scratch directory, and without ZYR in its environment (the
// programs under test set it themselves): Spawn waits for it, StartProgram leaves it running
// until FinishProgram.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/text_files.h"

extern char** environ;

namespace zyr::test {

struct Spawned {
    int status = -1;  // the exit status; -1 when the program did not start or did not exit
    int signal = 0;   // the signal that ended the program, or 0
    std::string out;
    std::string err;
};

// A program started in the background (StartProgram); FinishProgram waits for it.
struct Started {
    pid_t pid = -1;  // -1 when the program did not start
    std::filesystem::path out;
    std::filesystem::path err;
};

// Starts the program; its standard output and error go to <name>stdout.txt and
// <name>stderr.txt in the scratch directory (a name of its own for each program that runs
// while another does). A descriptor `output` of the test's (a pipe, a device) takes the place of
// the standard output file; kClosedOutput starts the program with its standard output closed.
// With `blocked` the program starts with the signals a test sends blocked (their actions the
// default ones), as a starter that must not lose one that comes before the program handles it.
inline constexpr int kClosedOutput = -2;
inline Started StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd, const std::filesystem::path& scratch,
                            const std::string& name = "", int output = -1, bool blocked = false)
{
    std::vector<std::string> storage = {program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    Started started;
    started.out = scratch / (name + "stdout.txt");
    started.err = scratch / (name + "stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0 || output == kClosedOutput) started.out.clear();
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else if (output == kClosedOutput) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ZYR=", 4) != 0) env.push_back(*e);
    env.push_back(nullptr);
    // The program starts with the default action of every signal a test sends and none blocked
    // (unless `blocked`), whatever the test runner ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, blocked ? &defaults : &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) started.pid = pid;
    return started;
}

inline Spawned FinishProgram(const Started& started)
{
    Spawned result;
    if (started.pid < 0) return result;
    int status = 0;
    while (waitpid(started.pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = ReadFileText(started.out);
    result.err = ReadFileText(started.err);
    return result;
}

inline Spawned Spawn(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const std::filesystem::path& scratch)
{
    return FinishProgram(StartProgram(program, args, cwd, scratch));
}

// FinishProgram for a program that might not end: when it is still running after `seconds` (a
// bound far above its time on a loaded machine, never a measure of speed), it is killed with
// SIGKILL and the result says so (signal SIGKILL, status -1).
inline Spawned FinishWithin(const Started& started, int seconds)
{
    if (started.pid < 0) return {};
    // Waits without reaping, so that FinishProgram collects the status as for any program.
    const auto exited = [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
               info.si_pid != 0;
    };
    const timespec pause{0, 10 * 1000 * 1000};
    for (long waited = 0; waited < seconds * 100L && !exited(); ++waited) nanosleep(&pause, nullptr);
    if (!exited()) kill(started.pid, SIGKILL);
    return FinishProgram(started);
}

// Spawn for a program that might not end, with the bound of FinishWithin.
inline Spawned SpawnWithin(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& cwd, const std::filesystem::path& scratch, int seconds)
{
    return FinishWithin(StartProgram(program, args, cwd, scratch), seconds);
}

}  // namespace zyr::test
