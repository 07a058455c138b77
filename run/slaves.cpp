// Slave executables over two pipes: the master's start, exchanges and end, the slave's
// handshake and transfers, and the running of other programs. Programs are started with
// posix_spawn from argument vectors; the child receives exactly the descriptors it needs.
#include "run/slaves.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/path_expansion.h"
#include "core/registry.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "run/cfd1d_coupling.h"

extern char** environ;

namespace {

constexpr const char* kPipeNumberFile = "ZYRfileind";
constexpr const char* kReaderHook = "Activate_Pipe_Reading_Thread";
// Descriptors moved out of the way of 0..4 before they are placed in the child.
constexpr int kHighDescriptor = 10;
// Bounded grace for a slave that has sent its termination word, before it is killed.
constexpr int kGraceSteps = 100;
constexpr long kGraceStepNs = 5'000'000L;

// Bytes of one block, grown only when a larger block is seen (one write or read per block).
thread_local std::vector<unsigned char> g_block;

unsigned char* Block(size_t bytes)
{
    if (g_block.size() < bytes) g_block.resize(bytes);
    return g_block.data();
}

// 1: all bytes read; 0: end-of-file before the first byte; -1: failure or end-of-file inside.
int ReadExact(int fd, void* buffer, size_t bytes)
{
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = read(fd, p + done, bytes - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            return done == 0 ? 0 : -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return 1;
}

// The number of bytes written (all of them on success). SIGPIPE is blocked around the write, so
// a write to a slave that has gone fails with EPIPE instead of ending the host.
size_t WriteExact(int fd, const void* buffer, size_t bytes)
{
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const auto* p = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    bool brokenPipe = false;
    while (done < bytes) {
        const ssize_t n = write(fd, p + done, bytes - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            brokenPipe = n < 0 && errno == EPIPE;
            break;
        }
    }
    if (brokenPipe && !sigismember(&old, SIGPIPE)) {
        // Take the signal this write raised before it is unblocked.
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return done;
}

void CloseIfOpen(int* fd)
{
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// A close-on-exec copy at or above kHighDescriptor; the original is closed. -1 on failure.
int MoveHigh(int fd)
{
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kHighDescriptor);
    close(fd);
    return moved;
}

[[noreturn]] void Stop(void) { ExitSimulation(1); }

void InstanceHeader(const char* name, const int* instance)
{
    FPrintMessage(stderr, "\n\n%s instance %d\n", name, *instance);
}

void StartErrorText(int error)
{
    switch (error) {
    case E2BIG: FPrintMessage(stderr, "Argument list exceeds 1024 bytes\n"); break;
    case EINVAL: FPrintMessage(stderr, "mode argument is invalid\n"); break;
    case ENOENT: FPrintMessage(stderr, "File or path is not found\n"); break;
    case ENOEXEC:
    case EACCES:
        FPrintMessage(stderr, "Specified file is not executable or has invalid executable-file format\n");
        break;
    case ENOMEM: FPrintMessage(stderr, "Not enough memory is available to execute new process\n"); break;
    default: break;
    }
}

// The started slaves of this process: the process, the master's reading end of its pipe (how
// the master's record names it; -1 once the exchange has ended) and whether it has sent its
// termination word.
struct ChildRecord {
    int pid;
    int masterRead;
    int ended;
};
std::vector<ChildRecord> g_children;

ChildRecord* FindChild(int pid)
{
    for (auto& c : g_children)
        if (c.pid == pid) return &c;
    return nullptr;
}

// The slave whose pipe the master reads through this descriptor: the latest started, since a
// closed descriptor's number may serve a later slave.
ChildRecord* FindChildByPipe(int masterRead)
{
    if (masterRead < 0) return nullptr;
    for (auto c = g_children.rbegin(); c != g_children.rend(); ++c)
        if (c->masterRead == masterRead) return &*c;
    return nullptr;
}

// The pipe-number file last written, removed at the end of the run.
std::string g_pipeNumberPath;

struct SpawnRequest {
    const char* program;            // what is executed
    std::vector<std::string> args;  // the argument vector
    const char* directory;          // working directory of the child, or null
    int childRead;                  // placed as descriptor 3, or -1
    int childWrite;                 // placed as descriptor 4, or -1
    int errWrite;                   // placed as descriptor 2, or -1
    int outWrite;                   // placed as descriptor 1, or -1
    bool search;                    // look the program up in the search path
};

// 0 with *pid, or the spawn's error number.
int SpawnChild(const SpawnRequest& r, pid_t* pid)
{
    std::vector<char*> argv;
    argv.reserve(r.args.size() + 1);
    for (const auto& a : r.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    if (r.childRead >= 0) rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions, r.childRead, SLAVE_CHILD_READ_FD);
    if (r.childWrite >= 0)
        rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions, r.childWrite, SLAVE_CHILD_WRITE_FD);
    if (r.errWrite >= 0) rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions, r.errWrite, 2);
    if (r.outWrite >= 0) rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions, r.outWrite, 1);
    const int firstClosed = r.childRead >= 0 ? SLAVE_CHILD_WRITE_FD + 1 : 3;
    rc = rc ? rc : posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
    if (r.directory) rc = rc ? rc : posix_spawn_file_actions_addchdir_np(&actions, r.directory);
    if (rc == 0) {
        rc = r.search ? posix_spawnp(pid, r.program, &actions, nullptr, argv.data(), environ)
                      : posix_spawn(pid, r.program, &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

std::string ExpandedPath(const char* path)
{
    char* expanded = nullptr;
    ExpandEnvInPath(path, &expanded);
    std::string result = expanded ? expanded : path;
    free(expanded);
    return result;
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

struct HandshakeArgs {
    const char* name;
    const int* instance;
    const char* shownPath;
    const int* nReal;
    const double* reals;
    const int* nInt;
    const int* ints;
    const int* nInputs;
    const int* nOutputs;
};

void MasterHandshake(const HandshakeArgs& a, SlavePipes* pipes)
{
    int32_t counts[4];
    if (ReadExact(pipes->masterRead, counts, sizeof counts) != 1) {
        FPrintMessage(stderr, "%s instance %d cannot read from pipe\nFatal\n\n", a.name, *a.instance);
        Stop();
    }
    const int expected[4] = {*a.nReal, *a.nInt, *a.nInputs, *a.nOutputs};
    const char* what[4] = {"real parameters", "integer parameters", "inputs", "outputs"};
    for (int i = 0; i < 4; ++i) {
        if (counts[i] == expected[i]) continue;
        FPrintMessage(stderr, "%s instance %d number of %s is wrong\nFatal\n", a.name, *a.instance, what[i]);
        FPrintMessage(stderr, "Executable %s expects %d.\n%s instance %d expects %d\n\n", a.shownPath,
                      static_cast<int>(counts[i]), a.name, *a.instance, expected[i]);
        Stop();
    }
    bool written = true;
    if (*a.nReal > 0) {
        const size_t bytes = sizeof(double) * static_cast<size_t>(*a.nReal);
        written = WriteExact(pipes->masterWrite, a.reals, bytes) == bytes;
    }
    if (written && *a.nInt > 0) {
        const size_t bytes = sizeof(int32_t) * static_cast<size_t>(*a.nInt);
        written = WriteExact(pipes->masterWrite, a.ints, bytes) == bytes;
    }
    if (!written) {
        FPrintMessage(stderr, "%s instance %d cannot write to pipe\nFatal\n\n", a.name, *a.instance);
        Stop();
    }
    int32_t confirmation = 0;
    if (ReadExact(pipes->masterRead, &confirmation, sizeof confirmation) != 1) {
        FPrintMessage(stderr, "%s instance %d cannot get confirmation from executable", a.name, *a.instance);
        FPrintMessage(stderr, "\nFatal\n\n");
        Stop();
    }
}

// Creates the two pipes, starts the child with its ends as 3 and 4 (and, when the host asks for
// them, its standard error and output on pipes handed to the host), and records the master's
// ends. Stops the run on failure.
void StartChild(const HandshakeArgs& a, const char* program, std::vector<std::string> args, const char* directory,
                bool byFile, SlavePipes* pipes)
{
    int pipeA[2] = {-1, -1};
    int pipeB[2] = {-1, -1};
    if (pipe2(pipeA, O_CLOEXEC) != 0 || pipe2(pipeB, O_CLOEXEC) != 0) {
        CloseIfOpen(&pipeA[0]);
        CloseIfOpen(&pipeA[1]);
        InstanceHeader(a.name, a.instance);
        FPrintMessage(stderr, "Can't establish pipe connection.\nFatal.\n\n");
        Stop();
    }
    int childRead = MoveHigh(pipeA[0]);
    int childWrite = MoveHigh(pipeB[1]);
    pipes->slaveRead = SLAVE_CHILD_READ_FD;
    pipes->masterWrite = pipeA[1];
    pipes->masterRead = pipeB[0];
    pipes->slaveWrite = SLAVE_CHILD_WRITE_FD;
    auto closeAll = [&]() {
        CloseIfOpen(&childRead);
        CloseIfOpen(&childWrite);
        CloseIfOpen(&pipes->masterWrite);
        CloseIfOpen(&pipes->masterRead);
    };
    if (childRead < 0 || childWrite < 0) {
        closeAll();
        InstanceHeader(a.name, a.instance);
        FPrintMessage(stderr, "Can't establish pipe connection.\nFatal.\n\n");
        Stop();
    }
    if (byFile) {
        std::string path =
            (directory && directory[0]) ? std::string(directory) + "/" + kPipeNumberFile : std::string(kPipeNumberFile);
        // Written afresh at every start: a file left by an earlier start or a crashed run is
        // replaced, but never written through a link.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        char text[32];
        const int length = snprintf(text, sizeof text, "%d\n%d\n", SLAVE_CHILD_READ_FD, SLAVE_CHILD_WRITE_FD);
        bool ok = fd >= 0 && WriteExact(fd, text, static_cast<size_t>(length)) == static_cast<size_t>(length);
        if (fd >= 0 && close(fd) != 0) ok = false;
        if (!ok) {
            if (fd >= 0) unlink(path.c_str());
            closeAll();
            InstanceHeader(a.name, a.instance);
            FPrintMessage(stderr, "Cannot open file ZYRFileint.\nFatal.\n\n");
            Stop();
        }
        g_pipeNumberPath = path;
    }

    // The slave's own standard error and output, for a host that reads them.
    int collect[2] = {-1, -1};  // writing ends for the child's stderr, stdout
    void* hook = GetSystemItem(GetCurrentSystem(), kReaderHook, 0);
    if (hook) {
        auto reader = reinterpret_cast<SlaveOutputReader>(hook);
        const int streams[2] = {2, 1};
        for (int i = 0; i < 2; ++i) {
            int ends[2];
            int moved = -1;
            if (pipe2(ends, O_CLOEXEC) == 0) {
                moved = MoveHigh(ends[1]);
                if (moved < 0) close(ends[0]);
            }
            if (moved < 0) {
                FPrintMessage(stderr, "Failed to create a pipe to collect %s from a slave subsystem.\n",
                              i == 0 ? "stderr" : "stdout");
                continue;
            }
            collect[i] = moved;
            reader(ends[0], streams[i]);
        }
    }

    SpawnRequest request{program, std::move(args), directory, childRead, childWrite, collect[0], collect[1], false};
    pid_t pid = -1;
    const int rc = SpawnChild(request, &pid);
    CloseIfOpen(&childRead);
    CloseIfOpen(&childWrite);
    CloseIfOpen(&collect[0]);
    CloseIfOpen(&collect[1]);
    if (rc != 0) {
        CloseIfOpen(&pipes->masterWrite);
        CloseIfOpen(&pipes->masterRead);
        InstanceHeader(a.name, a.instance);
        StartErrorText(rc);
        FPrintMessage(stderr, "Can't start %s\n\n", a.shownPath);
        if (byFile) RemovePipeNumberFile(0, 0);
        Stop();
    }
    g_children.push_back({pid, pipes->masterRead, 0});
    FPrintMessage(stdout, byFile ? "Child is %d\n" : "Child is %d.\n", static_cast<int>(pid));
    // Run last registered first: the file goes before the child is killed. Both starts register
    // both; the removal does nothing when this run wrote no pipe-number file.
    InstallAtEnd(KillChildProcess, pid);
    InstallAtEnd(RemovePipeNumberFile, 0);
    MasterHandshake(a, pipes);
}

// The run suffix of a batch run, null in any other run; a batch run without a usable suffix
// stops the run.
const char* BatchSuffix()
{
    if (!isbatchrun()) return nullptr;
    const char* suffix = GetRunSuffix();
    if (!suffix || !suffix[0]) {
        FPrintMessage(stderr, "Batch run has invalid extension. \n");
        Stop();
    }
    return suffix;
}

const char* AfterLastSlash(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Slave-side discontinuity states: received with the last inputs, and the slave's own.
int g_receivedState = 0;
int g_currentState = 0;

[[noreturn]] void TransferFailure(const char* text)
{
    FPrintMessage(stderr, "%s", text);
    Stop();
}

void ReadValues(int fd, void* values, size_t bytes, const char* failure)
{
    if (bytes > 0 && ReadExact(fd, values, bytes) != 1) TransferFailure(failure);
}

void WriteValues(int fd, const void* values, size_t bytes, const char* failure)
{
    if (bytes > 0 && WriteExact(fd, values, bytes) != bytes) TransferFailure(failure);
}

size_t Count(const int* count) { return *count > 0 ? static_cast<size_t>(*count) : 0; }

const char* const kReadReals = "\n\nCannot read real numbers from pipe.\nFatal.\n";
const char* const kWriteReals = "\n\nCannot write real numbers to pipe.\nFatal.\n";
const char* const kReadInts = "\n\nCannot read integer numbers from pipe.\nFatal.\n";
const char* const kWriteInts = "\n\nCannot write integer numbers to pipe.\nFatal.\n";

}  // namespace

extern "C" {

void StartSlaveExecutable(const char* name, const int* instance, const char* slavePath, SlavePipes* pipes,
                          const int* nReal, const double* reals, const int* nInt, const int* ints, const int* nInputs,
                          const int* nOutputs, const char* base)
{
    const std::string path = std::string(base) + ".slaves_dir/" + AfterLastSlash(slavePath) + "_.exe";
    if (access(path.c_str(), F_OK) != 0) {
        InstanceHeader(name, instance);
        FPrintMessage(stderr, "Executable file %s does not exist.\nFatal.\n\n", path.c_str());
        Stop();
    }
    std::vector<std::string> args = {path, base, std::to_string(SLAVE_CHILD_READ_FD),
                                     std::to_string(SLAVE_CHILD_WRITE_FD)};
    if (const char* suffix = BatchSuffix()) {
        args.emplace_back("-batch");
        args.emplace_back(suffix);
    }
    const HandshakeArgs a{name, instance, path.c_str(), nReal, reals, nInt, ints, nInputs, nOutputs};
    StartChild(a, path.c_str(), std::move(args), nullptr, false, pipes);
}

// The older name of StartSlaveExecutable, kept for slave-starting submodels that call it.
void StartSlave(const char* name, const int* instance, const char* slavePath, SlavePipes* pipes, const int* nReal,
                const double* reals, const int* nInt, const int* ints, const int* nInputs, const int* nOutputs,
                const char* base)
{
    StartSlaveExecutable(name, instance, slavePath, pipes, nReal, reals, nInt, ints, nInputs, nOutputs, base);
}

void StartSlaveExecutableByFile(const char* name, const int* instance, const char* path, SlavePipes* pipes,
                                const int* nReal, const double* reals, const int* nInt, const int* ints,
                                const int* nInputs, const int* nOutputs)
{
    const std::string program = AbsolutePath(ExpandedPath(path));
    if (access(program.c_str(), F_OK) != 0) {
        InstanceHeader(name, instance);
        FPrintMessage(stderr, "Executable file %s does not exist.\nFatal.\n\n", path);
        Stop();
    }
    // The child's only argument is its path, in a batch run too; the run must still be one that
    // a slave can serve.
    BatchSuffix();
    const char* dir = GetInputDir();
    const std::string directory = dir && dir[0] ? dir : ".";
    const HandshakeArgs a{name, instance, path, nReal, reals, nInt, ints, nInputs, nOutputs};
    StartChild(a, program.c_str(), {program}, directory.c_str(), true, pipes);
}

void WriteSlaveInputs(const char* name, const int* instance, SlavePipes* pipes, const int* nInputs,
                      const double* inputs, const int* discon)
{
    const size_t valueBytes = sizeof(double) * Count(nInputs);
    unsigned char* block = Block(valueBytes + sizeof(int32_t));
    if (valueBytes) memcpy(block, inputs, valueBytes);
    const int32_t d = *discon;
    memcpy(block + valueBytes, &d, sizeof d);
    const size_t written = WriteExact(pipes->masterWrite, block, valueBytes + sizeof d);
    if (written < valueBytes) {
        FPrintMessage(stderr, "%s instance %d cannot write inputs to pipe\n", name, *instance);
        Stop();
    }
    if (written < valueBytes + sizeof d) {
        FPrintMessage(stderr, "%s instance %d cannot write discontinuity variable to pipe\n", name, *instance);
        Stop();
    }
}

void WriteSlaveStepInputs(const char* name, const int* instance, SlavePipes* pipes, const int* nInputs,
                          const double* inputs, const int* discon)
{
    const size_t valueBytes = sizeof(double) * Count(nInputs);
    unsigned char* block = Block(sizeof(int32_t) + valueBytes + sizeof(int32_t));
    const int32_t command = 1;
    const int32_t d = *discon;
    memcpy(block, &command, sizeof command);
    if (valueBytes) memcpy(block + sizeof command, inputs, valueBytes);
    memcpy(block + sizeof command + valueBytes, &d, sizeof d);
    const size_t total = sizeof command + valueBytes + sizeof d;
    const size_t written = WriteExact(pipes->masterWrite, block, total);
    if (written < sizeof command + valueBytes) {
        FPrintMessage(stderr, "%s instance %d cannot write inputs to pipe\n", name, *instance);
        Stop();
    }
    if (written < total) {
        FPrintMessage(stderr, "%s instance %d cannot write discontinuity variable to pipe\n", name, *instance);
        Stop();
    }
}

void ReadSlaveOutputs(const char* name, const int* instance, SlavePipes* pipes, const int* nOutputs, double* outputs)
{
    const size_t valueBytes = sizeof(double) * Count(nOutputs);
    unsigned char* block = Block(valueBytes + sizeof(int32_t));
    if (ReadExact(pipes->masterRead, block, valueBytes + sizeof(int32_t)) != 1) {
        FPrintMessage(stderr, "%s instance %d cannot read output from pipe\n", name, *instance);
        Stop();
    }
    if (valueBytes) memcpy(outputs, block, valueBytes);
    int32_t flag = 0;
    memcpy(&flag, block + valueBytes, sizeof flag);
    const int changed = flag;
    FlagDiscon(&changed);
}

void ReadSlaveStepOutputs(const char* name, const int* instance, SlavePipes* pipes, const int* nOutputs,
                          double* outputs)
{
    int32_t status = 0;
    if (ReadExact(pipes->masterRead, &status, sizeof status) != 1) {
        FPrintMessage(stderr, "%s instance %d cannot read output from pipe\n", name, *instance);
        Stop();
    }
    if (status == 0) {
        FPrintMessage(stderr, "Slave associated with %s instance %d has stopped running.\n", name, *instance);
        FPrintMessage(stdout, "Slave associated with %s instance %d has stopped running.\n", name, *instance);
        Stop();
    }
    ReadSlaveOutputs(name, instance, pipes, nOutputs, outputs);
}

void ExchangeSlaveData(const char* name, const int* instance, SlavePipes* pipes, const int* nInputs,
                       const double* inputs, const int* nOutputs, double* outputs, const int* discon)
{
    WriteSlaveInputs(name, instance, pipes, nInputs, inputs, discon);
    ReadSlaveOutputs(name, instance, pipes, nOutputs, outputs);
}

void ProcessSlaveAtEnd(const char* name, const int* instance, SlavePipes* pipes, const int* nOutputs, double* outputs)
{
    // Closing the writing end tells the slave, waiting for its next block, that the run is over.
    CloseIfOpen(&pipes->masterWrite);
    ChildRecord* child = FindChildByPipe(pipes->masterRead);
    if (child) child->masterRead = -1;  // the descriptor is closed below
    const int pid = child ? child->pid : -1;
    struct CloseRead {
        SlavePipes* p;
        ~CloseRead() { CloseIfOpen(&p->masterRead); }
    } closeRead{pipes};
    int32_t status = 0;
    if (ReadExact(pipes->masterRead, &status, sizeof status) != 1) status = 0;
    if (status == 0) {
        FPrintMessage(stderr,
                      "ProcessSlaveAtEnd: Slave associated with %s instance %d has stopped running.\nA continuation "
                      "run might not be possible.\n",
                      name, *instance);
        return;
    }
    if (status != 1) return;
    ReadSlaveOutputs(name, instance, pipes, nOutputs, outputs);
    int32_t terminated = 0;
    if (ReadExact(pipes->masterRead, &terminated, sizeof terminated) == 1 && terminated == 0) {
        FPrintMessage(stdout, "ProcessSlaveAtEnd: Slave did not terminate successfully.\n");
        return;
    }
    if (ChildRecord* ended = FindChild(pid)) ended->ended = terminated != 0;
}

void RunExecutable(const char* name, const int* instance, const char* path, char* const* argv, const int* search)
{
    const std::string program = ExpandedPath(path);
    const bool inPath = search && *search;
    if (!inPath) {
        struct stat st;
        if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) {
            InstanceHeader(name, instance);
            FPrintMessage(stderr, "File '%s' does not exist or is not an executable.\nFatal.\n\n", program.c_str());
            Stop();
        }
    }
    std::vector<std::string> args;
    if (argv) {
        for (char* const* a = argv; *a; ++a) args.emplace_back(*a);
    } else {
        args.push_back(program);
    }
    SpawnRequest request{program.c_str(), std::move(args), nullptr, -1, -1, -1, -1, inPath};
    pid_t pid = -1;
    const int rc = SpawnChild(request, &pid);
    if (rc != 0) {
        InstanceHeader(name, instance);
        StartErrorText(rc);
        FPrintMessage(stderr, "Can't start %s\n\n", path);
        Stop();
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The program has been reaped: there is nothing left to kill at the end.
    FPrintMessage(stdout, "Child is %d\n", static_cast<int>(pid));
}

void RunExecutableInPath(const char* name, const int* instance, const char* path, char* const* argv)
{
    const int search = 1;
    RunExecutable(name, instance, path, argv, &search);
}

void RunExecutableFile(const char* name, const int* instance, const char* path, char* const* argv)
{
    const int search = 0;
    RunExecutable(name, instance, path, argv, &search);
}

void KillChildProcess(int /*status*/, int pid)
{
    ChildRecord* child = FindChild(pid);
    const bool ended = child && child->ended;
    if (child) g_children.erase(g_children.begin() + (child - g_children.data()));
    int status = 0;
    if (ended) {
        const timespec step{0, kGraceStepNs};
        for (int i = 0; i < kGraceSteps; ++i) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) return;
            if (r < 0 && errno != EINTR) break;
            nanosleep(&step, nullptr);
        }
    }
    if (kill(pid, SIGKILL) != 0) FPrintMessage(stderr, "Could not kill the child %d\n", pid);
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid) FPrintMessage(stderr, "CloseHandle failed\n");
}

void RemovePipeNumberFile(int /*status*/, int /*unused*/)
{
    if (g_pipeNumberPath.empty()) return;
    unlink(g_pipeNumberPath.c_str());
    g_pipeNumberPath.clear();
}

void ReadPipeNumberFile(int* fds)
{
    const int fd = open(kPipeNumberFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        FPrintMessage(stderr, "\n\nCannot open file ZYRfilind\n");
        FPrintMessage(stderr, "Fatal\n\n");
        Stop();
    }
    // Two numbers as "%d\n%d\n" reads them: blanks before each, an optional sign, digits; what
    // follows the second number does not matter. A number beyond the range of an int is no
    // number (it would have no defined value).
    long numbers[2] = {0, 0};
    int count = 0;
    for (; count < 2; ++count) {
        int c;
        while ((c = getc(f)) != EOF && isspace(c)) {
        }
        const bool negative = c == '-';
        if (c == '+' || c == '-') c = getc(f);
        if (c == EOF || !isdigit(c)) break;
        long value = 0;
        bool fits = true;
        for (; c != EOF && isdigit(c); c = getc(f)) {
            if (value > static_cast<long>(INT_MAX) + 1) {
                fits = false;  // digits beyond the range are read on, not added up
                continue;
            }
            value = value * 10 + (c - '0');
        }
        if (c != EOF) ungetc(c, f);
        if (negative) value = -value;
        if (!fits || value > INT_MAX || value < INT_MIN) break;
        numbers[count] = value;
    }
    fclose(f);
    if (count < 2) {
        FPrintMessage(stderr, "\n\nCannot read file numbers from ZYRfilind\n");
        FPrintMessage(stderr, "Fatal\n\n");
        Stop();
    }
    fds[0] = static_cast<int>(numbers[0]);
    fds[1] = static_cast<int>(numbers[1]);
}

void SlaveHandshake(int* fds, const int* nReal, double* reals, const int* nInt, int* ints, const int* nInputs,
                    const int* nOutputs)
{
    const int one = 1;
    WritePipeInts(&fds[1], &one, nReal);
    WritePipeInts(&fds[1], &one, nInt);
    WritePipeInts(&fds[1], &one, nInputs);
    WritePipeInts(&fds[1], &one, nOutputs);
    if (*nReal > 0) ReadPipeReals(&fds[0], nReal, reals);
    if (*nInt > 0) ReadPipeInts(&fds[0], nInt, ints);
    WritePipeInts(&fds[1], &one, &one);
    g_receivedState = 0;
    g_currentState = 0;
    SetSlaveMode(1);
}

void SlaveConnect(int* fds, const int* nReal, double* reals, const int* nInt, int* ints, const int* nInputs,
                  const int* nOutputs)
{
    ReadPipeNumberFile(fds);
    SlaveHandshake(fds, nReal, reals, nInt, ints, nInputs, nOutputs);
}

void SlaveReadInputs(const int* fd, const int* nInputs, double* inputs, int* discon)
{
    const size_t valueBytes = sizeof(double) * Count(nInputs);
    unsigned char* block = Block(valueBytes + sizeof(int32_t));
    const int r = ReadExact(*fd, block, valueBytes + sizeof(int32_t));
    if (r == 0) {
        *discon = SLAVE_END_OF_RUN;
        return;
    }
    if (r < 0) TransferFailure(kReadReals);
    if (valueBytes) memcpy(inputs, block, valueBytes);
    int32_t d = 0;
    memcpy(&d, block + valueBytes, sizeof d);
    *discon = d;
    g_receivedState = d;
    g_currentState = d;
}

void SlaveNoteDiscontinuity(const int* flag)
{
    if (g_receivedState == 2 && *flag) g_currentState = 3;
}

void SlaveWriteOutputs(const int* fd, const int* nOutputs, const double* outputs)
{
    const size_t valueBytes = sizeof(double) * Count(nOutputs);
    unsigned char* block = Block(valueBytes + sizeof(int32_t));
    if (valueBytes) memcpy(block, outputs, valueBytes);
    const int32_t flag = (g_receivedState == 2 && g_currentState == 3) ? 1 : 0;
    memcpy(block + valueBytes, &flag, sizeof flag);
    if (WriteExact(*fd, block, valueBytes + sizeof flag) != valueBytes + sizeof flag) TransferFailure(kWriteReals);
}

void ReadPipeReals(const int* fd, const int* count, double* values)
{
    ReadValues(*fd, values, sizeof(double) * Count(count), kReadReals);
}

void WritePipeReals(const int* fd, const int* count, const double* values)
{
    WriteValues(*fd, values, sizeof(double) * Count(count), kWriteReals);
}

void ReadPipeInts(const int* fd, const int* count, int* values)
{
    static_assert(sizeof(int) == sizeof(int32_t), "int32 wire values are ints");
    ReadValues(*fd, values, sizeof(int32_t) * Count(count), kReadInts);
}

void WritePipeInts(const int* fd, const int* count, const int* values)
{
    WriteValues(*fd, values, sizeof(int32_t) * Count(count), kWriteInts);
}

}  // extern "C"
