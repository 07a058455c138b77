// The slave protocol: the slave side checked byte by byte by a master written here with plain
// read and write, and the runtime's master talking to the test slave program.
#include "run/slaves.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/file_names.h"
#include "core/registry.h"
#include "core/run_flags.h"
#include "run/cfd1d_coupling.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

// Passed to posix_spawn, so the spawned slave sees the ZYR_TEST_SLAVE_* variables that SlaveEnv
// sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;
using zyr::test::TempDir;

// Whether this process has no child left, running or unreaped.
bool NoChildLeft()
{
    // errno is reset first, so an ECHILD left by an earlier call cannot be mistaken for this one.
    // With WNOHANG, waitpid returns -1 with ECHILD only when there is no child to wait for.
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Lists the numbers of the descriptors open in this process, as found in /proc/self/fd, leaving
// out the directory stream's own descriptor. Lists taken before and after a test are compared to
// detect descriptors left open.
std::vector<int> OpenDescriptors()
{
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.' && atoi(e->d_name) != own) fds.push_back(atoi(e->d_name));
    closedir(dir);
    return fds;
}

// Environment settings of the test slave for one test.
class SlaveEnv {
public:
    // The test slave takes its behaviour from these variables. The mode chooses what it does. The
    // counts list the real-parameter, integer-parameter, input and output counts it reports, as
    // the WireCase values show. In step mode, stop names the step at which it stops. The
    // destructor removes all three so later tests start without them.
    SlaveEnv(const char* mode, const char* counts = "2,1,3,2", const char* stop = "0")
    {
        setenv("ZYR_TEST_SLAVE_MODE", mode, 1);
        setenv("ZYR_TEST_SLAVE_COUNTS", counts, 1);
        setenv("ZYR_TEST_SLAVE_STOP", stop, 1);
    }
    ~SlaveEnv()
    {
        unsetenv("ZYR_TEST_SLAVE_MODE");
        unsetenv("ZYR_TEST_SLAVE_COUNTS");
        unsetenv("ZYR_TEST_SLAVE_STOP");
    }
};

// ---- The slave side against a master of plain reads and writes ----------------------------

void RawWrite(int fd, const void* data, size_t n) { ASSERT_EQ(write(fd, data, n), static_cast<ssize_t>(n)); }

// Reads exactly sizeof(T) bytes, looping because a pipe read may return fewer. On end-of-file or
// error it records a failure and returns a value that was zeroed first and holds only the bytes
// read so far.
template <typename T>
T RawRead(int fd)
{
    T value{};
    size_t done = 0;
    auto* p = reinterpret_cast<unsigned char*>(&value);
    while (done < sizeof value) {
        const ssize_t n = read(fd, p + done, sizeof value - done);
        if (n <= 0) {
            ADD_FAILURE() << "short read";
            return value;
        }
        done += static_cast<size_t>(n);
    }
    return value;
}

// The spawned slave's pid and the two ends the test master keeps: toSlave feeds the child's
// descriptor 7, and fromSlave reads what the child writes on 8.
struct RawSlave {
    pid_t pid = -1;
    int toSlave = -1;
    int fromSlave = -1;
};

RawSlave StartRaw()
{
    int a[2], b[2];
    // Both pipes are made close-on-exec, so only the ends that the file actions duplicate onto 7
    // and 8 reach the child.
    EXPECT_EQ(pipe2(a, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(b, O_CLOEXEC), 0);
    // Out of the way of 7 and 8, where the child gets them.
    for (int* fd : {&a[0], &b[1]}) {
        // Gives the lowest free descriptor at 20 or above, and keeps close-on-exec on it.
        const int high = fcntl(*fd, F_DUPFD_CLOEXEC, 20);
        close(*fd);
        *fd = high;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, a[0], 7);
    posix_spawn_file_actions_adddup2(&actions, b[1], 8);
    std::string program = ZYR_TEST_SLAVE;
    // The child gets the mode word "base" and the descriptor numbers it should use, 7 for reading
    // and 8 for writing.
    char* argv[] = {program.data(), const_cast<char*>("base"), const_cast<char*>("7"), const_cast<char*>("8"), nullptr};
    RawSlave s;
    EXPECT_EQ(posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends. Then closing toSlave later gives the slave end-of-file,
    // and the slave's exit gives end-of-file on fromSlave.
    close(a[0]);
    close(b[1]);
    s.toSlave = a[1];
    s.fromSlave = b[0];
    return s;
}

// A counts string for the slave, with the real and integer parameter counts it is expected to
// report first.
struct WireCase {
    const char* counts;
    int nReal, nInt;
};

TEST(SlaveWire, HandshakeExchangesAndEndAsBytes)
{
    // The second case reports no parameters, so the master writes none before the confirmation.
    for (const WireCase& c : {WireCase{"2,1,3,2", 2, 1}, WireCase{"0,0,3,2", 0, 0}}) {
        SCOPED_TRACE(c.counts);
        SlaveEnv env("exchange", c.counts);
        RawSlave s = StartRaw();
        // The handshake starts with four int32 counts from the slave: reals, ints, inputs 3 and
        // outputs 2.
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), c.nReal);
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), c.nInt);
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), 3);
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), 2);
        double offset = 0;
        if (c.nReal > 0) {
            const double reals[2] = {1.5, 2.25};
            RawWrite(s.toSlave, reals, sizeof reals);
            // The offset is the sum of the parameters the slave adds to each output: 1.5 + 2.25 +
            // 10 = 13.75 here, and 0 in the case without parameters.
            offset += 3.75;
        }
        if (c.nInt > 0) {
            const int32_t ints[1] = {10};
            RawWrite(s.toSlave, ints, sizeof ints);
            offset += 10;
        }
        // With no parameters the confirmation follows the counts with nothing written.
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), 1);
        struct Step {
            double first;
            int32_t discon;
            int32_t flag;
        };
        // The flag is 1 only when the master's variable was 2 and the slave noted a discontinuity.
        for (const Step& st : {Step{1, 2, 0}, Step{200, 2, 1}, Step{200, 3, 0}, Step{200, 4, 0}}) {
            // A step block is 28 bytes with no padding: three doubles followed by the int32
            // discontinuity word, laid out with memcpy instead of a struct.
            unsigned char block[3 * 8 + 4];
            const double in[3] = {st.first, 2, 3};
            memcpy(block, in, sizeof in);
            memcpy(block + sizeof in, &st.discon, 4);
            RawWrite(s.toSlave, block, sizeof block);
            // The sum of the inputs is first + 2 + 3. For first = 1 with parameters, the outputs
            // are 6 + 13.75 = 19.75 and 12 + 13.75 = 25.75.
            const double sum = st.first + 5;
            EXPECT_DOUBLE_EQ(RawRead<double>(s.fromSlave), sum + offset);
            EXPECT_DOUBLE_EQ(RawRead<double>(s.fromSlave), 2 * sum + offset);
            EXPECT_EQ(RawRead<int32_t>(s.fromSlave), st.flag) << st.first << " " << st.discon;
        }
        // End of the run: the master closes its end; status, outputs, flag, termination word.
        close(s.toSlave);
        // After end-of-file on its input, the slave sends status 1, two outputs, flag 0 and
        // termination word 1.
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), 1);
        RawRead<double>(s.fromSlave);
        RawRead<double>(s.fromSlave);
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), 0);
        EXPECT_EQ(RawRead<int32_t>(s.fromSlave), 1);
        char extra;
        // A read of 0 bytes shows the slave wrote nothing more and closed its end.
        EXPECT_EQ(read(s.fromSlave, &extra, 1), 0);
        close(s.fromSlave);
        int status = 0;
        // The slave must exit by itself with status 0 after the termination word.
        ASSERT_EQ(waitpid(s.pid, &status, 0), s.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(SlaveWire, PartialBlockIsAReadFailure)
{
    SlaveEnv env("exchange", "0,0,3,2");
    RawSlave s = StartRaw();
    // The four counts and the confirmation. With counts 0,0 the master writes no parameters.
    for (int i = 0; i < 5; ++i) RawRead<int32_t>(s.fromSlave);
    const double half = 1.0;
    // Only 8 of the 28 bytes of a step block arrive before end-of-file.
    RawWrite(s.toSlave, &half, sizeof half);
    close(s.toSlave);
    char extra;
    EXPECT_EQ(read(s.fromSlave, &extra, 1), 0);  // no final answer
    close(s.fromSlave);
    int status = 0;
    ASSERT_EQ(waitpid(s.pid, &status, 0), s.pid);
    // The expected exit status is 11.
    EXPECT_EQ(WEXITSTATUS(status), 11);  // stopped with status 1
}

// The master's record is four ints in the order the child's and the master's ends pair up.
TEST(SlaveRecord, FourIntsInOrder)
{
    EXPECT_EQ(sizeof(SlavePipes), 4 * sizeof(int));
    EXPECT_EQ(offsetof(SlavePipes, slaveRead), 0 * sizeof(int));
    EXPECT_EQ(offsetof(SlavePipes, masterWrite), 1 * sizeof(int));
    EXPECT_EQ(offsetof(SlavePipes, masterRead), 2 * sizeof(int));
    EXPECT_EQ(offsetof(SlavePipes, slaveWrite), 3 * sizeof(int));
}

// ---- The runtime's master --------------------------------------------------------------------

class SlaveMaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp builds the layout the runtime looks for. The test slave is copied to
        // m.slaves_dir/pump_.exe beside the system path m_.exe, which has no batch suffix, and the
        // run type is dynamic.
        ASSERT_FALSE(dir_.path().empty());
        fs::create_directories(fs::path(dir_.path()) / "m.slaves_dir");
        fs::copy_file(ZYR_TEST_SLAVE, Exe(), fs::copy_options::overwrite_existing);
        SetSystemPath(sys_.get(), (fs::path(dir_.path()) / "m_.exe").c_str(), nullptr);
        SetRunType(ZYR_RUN_DYNAMIC);
    }
    fs::path Exe() const { return fs::path(dir_.path()) / "m.slaves_dir" / "pump_.exe"; }
    std::string Base() const { return (fs::path(dir_.path()) / "m").string(); }
    void Start(SlavePipes* p, int nReal = 2, int nInt = 1, int nIn = 3, int nOut = 2)
    {
        // Only the last component of "sub/dir/pump" counts. The executable used is Base() +
        // ".slaves_dir/pump_.exe", the file SetUp copied, as the mismatch messages show.
        StartSlaveExecutable("pump", &instance_, "sub/dir/pump", p, &nReal, reals_, &nInt, ints_, &nIn, &nOut,
                             Base().c_str());
    }
    void StartByFile(SlavePipes* p, const char* path)
    {
        int nReal = 2, nInt = 1, nIn = 3, nOut = 2;
        // The same counts as Start, but the executable is named by its full path and no base is
        // given.
        StartSlaveExecutableByFile("pump", &instance_, path, p, &nReal, reals_, &nInt, ints_, &nIn, &nOut);
    }

    TempDir dir_{"zyr_slaves"};
    CurrentSystem sys_;
    // Every message of the runtime names the slave as "pump instance 4".
    int instance_ = 4;
    double reals_[2] = {1.5, 2.25};
    int ints_[1] = {10};
    // The sum of the parameters 1.5 + 2.25 + 10 that the exchange-mode slave adds to each output.
    static constexpr double kOffset = 13.75;
};

TEST_F(SlaveMaster, RoundTripsByBothStartsLeaveNoDescriptorOrChild)
{
    for (bool byFile : {false, true}) {
        SCOPED_TRACE(byFile ? "by file" : "by name");
        ScopedCapture capture;
        SlaveEnv env("exchange");
        const std::vector<int> before = OpenDescriptors();
        SlavePipes p{};
        if (byFile) {
            StartByFile(&p, Exe().c_str());
            // The slave has read the pipe-number file in the run's input directory.
            EXPECT_TRUE(fs::exists(fs::path(dir_.path()) / "ZYRfileind"));
        } else {
            Start(&p);
        }
        // The record holds the child's descriptor numbers, 3 and 4. The start by file writes these
        // same numbers into the pipe-number file.
        EXPECT_EQ(p.slaveRead, 3);
        EXPECT_EQ(p.slaveWrite, 4);
        int* mode = nullptr;
        int* state = nullptr;
        // Reporting mode with no discontinuity pending makes the slave's flag visible in the state
        // word.
        GetDisconFlagPointers(&mode, &state);
        *mode = DISCON_MODE_REPORTING;
        *state = DISCON_NONE;
        int nIn = 3, nOut = 2;
        double out[2] = {0, 0};
        const double in[3] = {1, 2, 3};
        int discon = 2;
        ExchangeSlaveData("pump", &instance_, &p, &nIn, in, &nOut, out, &discon);
        // The inputs 1, 2 and 3 sum to 6, so the outputs are 6 and 12, each plus 13.75.
        EXPECT_DOUBLE_EQ(out[0], 6 + kOffset);
        EXPECT_DOUBLE_EQ(out[1], 12 + kOffset);
        EXPECT_EQ(*state, DISCON_NONE);
        const double jump[3] = {150, 0, 0};
        ExchangeSlaveData("pump", &instance_, &p, &nIn, jump, &nOut, out, &discon);
        // The inputs 150, 0 and 0 give a second output of 2 · 150 + 13.75. The slave flags this
        // jump.
        EXPECT_DOUBLE_EQ(out[1], 300 + kOffset);
        EXPECT_EQ(*state, DISCON_LOCATE);  // the slave's flag reached FlagDiscon
        ProcessSlaveAtEnd("pump", &instance_, &p, &nOut, out);
        EXPECT_DOUBLE_EQ(out[0], 150 + kOffset);  // the final answer: outputs at the last inputs
        EXPECT_EQ(capture.all(stderr), "");
        // ZyrcallAtEnd(0) runs the end actions the start registered. They remove the pipe-number
        // file, reap the slave and close the master's ends, so the descriptor list matches the one
        // taken before the start.
        ZyrcallAtEnd(0);
        EXPECT_FALSE(fs::exists(fs::path(dir_.path()) / "ZYRfileind"));
        EXPECT_TRUE(NoChildLeft());  // reaped
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

// The pipe-number file is written afresh at each start: a file left by a crashed run does not
// block the start, and a second slave started by file in the same run gets its own numbers. Every
// start registers the file's removal, the older entry StartSlave included.
TEST_F(SlaveMaster, StartsByFileReplaceAStaleOrEarlierPipeNumberFile)
{
    const fs::path numbers = fs::path(dir_.path()) / "ZYRfileind";
    std::ofstream(numbers) << "97\n98\n99\n";  // stale, and longer than what a start writes
    ScopedCapture capture;
    SlaveEnv env("exchange");
    const std::vector<int> before = OpenDescriptors();
    SlavePipes first{}, second{}, third{};
    // Two starts by file, then one start by name. Afterwards the file holds only "3\n4\n", so each
    // write replaced the longer stale text completely.
    StartByFile(&first, Exe().c_str());
    StartByFile(&second, Exe().c_str());
    int nReal = 2, nInt = 1, nIn = 3, nOut = 2;
    StartSlave("pump", &instance_, "pump", &third, &nReal, reals_, &nInt, ints_, &nIn, &nOut, Base().c_str());
    {
        std::ifstream in(numbers);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "3\n4\n");
    }
    int discon = 2;
    // Distinct inputs for each slave show that each record talks to its own child: the first
    // outputs are 6, 60 and 100, each plus kOffset.
    const double inputs[3][3] = {{1, 2, 3}, {10, 20, 30}, {100, 0, 0}};
    SlavePipes* slaves[3] = {&first, &second, &third};
    for (int i = 0; i < 3; ++i) {
        double out[2] = {0, 0};
        ExchangeSlaveData("pump", &instance_, slaves[i], &nIn, inputs[i], &nOut, out, &discon);
        EXPECT_DOUBLE_EQ(out[0], inputs[i][0] + inputs[i][1] + inputs[i][2] + kOffset) << "slave " << i;
    }
    for (SlavePipes* p : slaves) {
        double out[2];
        ProcessSlaveAtEnd("pump", &instance_, p, &nOut, out);
    }
    EXPECT_EQ(capture.all(stderr), "");
    ZyrcallAtEnd(0);
    // The removals registered by the starts run at the end, and the file is gone.
    EXPECT_FALSE(fs::exists(numbers));
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SlaveMaster, ChildGetsOnlyItsTwoEndsAndTheBatchArguments)
{
    int nIn = 3, nOut = 2;
    double out[2];
    const double in[3] = {0, 0, 0};
    int discon = 2;
    {
        // In "fds" mode, the slave's first output is the number of descriptors open in it. Five
        // means no other host descriptor reached the child.
        SlaveEnv env("fds");
        SlavePipes p{};
        Start(&p);
        ExchangeSlaveData("pump", &instance_, &p, &nIn, in, &nOut, out, &discon);
        EXPECT_EQ(out[0], 5);  // 0, 1, 2 and the two pipe ends
        ProcessSlaveAtEnd("pump", &instance_, &p, &nOut, out);
        ZyrcallAtEnd(0);
    }
    // In "args" mode, the first output is the slave's argc. The second is -1 when no "-batch"
    // argument was passed. A suffix of "7" adds two arguments, taking argc from 4 to 6, and makes
    // the second output 7.
    for (const char* suffix : {static_cast<const char*>(nullptr), "7"}) {
        SlaveEnv env("args");
        SetSystemPath(sys_.get(), (fs::path(dir_.path()) / "m_.exe").c_str(), suffix);
        SlavePipes p{};
        Start(&p);
        ExchangeSlaveData("pump", &instance_, &p, &nIn, in, &nOut, out, &discon);
        EXPECT_EQ(out[0], suffix ? 6 : 4);
        EXPECT_EQ(out[1], suffix ? 7 : -1);
        ProcessSlaveAtEnd("pump", &instance_, &p, &nOut, out);
        ZyrcallAtEnd(0);
    }
    // A batch run without a usable suffix is refused.
    SetSystemPath(sys_.get(), (fs::path(dir_.path()) / "m_.exe").c_str(), "");
    ScopedCapture capture;
    SlavePipes p{};
    // The refusal comes before anything is spawned, and the message is the only text on stderr.
    EXPECT_THROW(Start(&p), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Batch run has invalid extension. \n");
}

// A start by file in a batch run passes the path as the child's only argument, and like the
// start by name refuses a batch run without a usable suffix before it writes or starts anything.
TEST_F(SlaveMaster, StartByFileChecksTheBatchRunAndPassesOnlyThePath)
{
    int nIn = 3, nOut = 2;
    double out[2];
    const double in[3] = {0, 0, 0};
    int discon = 2;
    {
        SlaveEnv env("args");
        SetSystemPath(sys_.get(), (fs::path(dir_.path()) / "m_.exe").c_str(), "7");
        // Setting the suffix "7" makes this a batch run.
        ASSERT_EQ(isbatchrun(), 1);
        ScopedCapture capture;
        SlavePipes p{};
        StartByFile(&p, Exe().c_str());
        ExchangeSlaveData("pump", &instance_, &p, &nIn, in, &nOut, out, &discon);
        EXPECT_EQ(out[0], 1);   // argc: the path alone
        EXPECT_EQ(out[1], -1);  // no "-batch"
        ProcessSlaveAtEnd("pump", &instance_, &p, &nOut, out);
        ZyrcallAtEnd(0);
        EXPECT_TRUE(NoChildLeft());
    }
    SetSystemPath(sys_.get(), (fs::path(dir_.path()) / "m_.exe").c_str(), "");
    // An empty suffix still counts as a batch run, but it is not a usable one.
    ASSERT_EQ(isbatchrun(), 1);
    const std::vector<int> before = OpenDescriptors();
    ScopedCapture capture;
    SlavePipes p{};
    EXPECT_THROW(StartByFile(&p, Exe().c_str()), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "Batch run has invalid extension. \n");
    EXPECT_EQ(capture.all(stdout), "");  // no "Child is" line
    EXPECT_FALSE(fs::exists(fs::path(dir_.path()) / "ZYRfileind"));
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SlaveMaster, CountMismatchesNameBothNumbers)
{
    struct Case {
        const char* counts;
        const char* what;
        int slave, master;
    };
    // Each case changes one of the four counts the slave reports. The start compares them with the
    // master's 2, 1, 3 and 2 and stops on the first mismatch, naming the executable, the slave's
    // number and the master's number.
    for (const Case& c : {Case{"3,1,3,2", "real parameters", 3, 2}, Case{"2,0,3,2", "integer parameters", 0, 1},
                          Case{"2,1,4,2", "inputs", 4, 3}, Case{"2,1,3,1", "outputs", 1, 2}}) {
        SlaveEnv env("exchange", c.counts);
        ScopedCapture capture;
        SlavePipes p{};
        EXPECT_THROW(Start(&p), SimulationExit);
        const std::string expected = std::string("pump instance 4 number of ") + c.what + " is wrong\nFatal\n" +
                                     "Executable " + Exe().string() + " expects " + std::to_string(c.slave) +
                                     ".\npump instance 4 expects " + std::to_string(c.master) + "\n\n";
        // find is used instead of equality because other text may come before the message.
        EXPECT_NE(capture.all(stderr).find(expected), std::string::npos) << capture.all(stderr);
        ZyrcallAtEnd(1);  // kills and reaps the waiting slave
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST_F(SlaveMaster, StepFormAndEndAnswers)
{
    int nIn = 3, nOut = 2;
    double out[2];
    const double in[3] = {1, 1, 1};
    int discon = 2;
    {
        // Status 0 at the second step: message on both streams, stop.
        SlaveEnv env("step", "2,1,3,2", "2");
        ScopedCapture capture;
        SlavePipes p{};
        Start(&p);
        WriteSlaveStepInputs("pump", &instance_, &p, &nIn, in, &discon);
        ReadSlaveStepOutputs("pump", &instance_, &p, &nOut, out);
        // The step form splits a step into a write and a separate read. The inputs 1, 1 and 1 sum
        // to 3, so the first output is 3 + kOffset.
        EXPECT_DOUBLE_EQ(out[0], 3 + kOffset);
        WriteSlaveStepInputs("pump", &instance_, &p, &nIn, in, &discon);
        // At the second step the slave answers status 0, and the read stops the run.
        EXPECT_THROW(ReadSlaveStepOutputs("pump", &instance_, &p, &nOut, out), SimulationExit);
        const char* text = "Slave associated with pump instance 4 has stopped running.\n";
        EXPECT_NE(capture.all(stderr).find(text), std::string::npos);
        EXPECT_NE(capture.all(stdout).find(text), std::string::npos);
        ZyrcallAtEnd(1);
    }
    struct Case {
        const char* mode;
        const char* text;
        FILE* stream;
    };
    // ProcessSlaveAtEnd returns normally in both cases. A bad termination word is reported on
    // stdout. A slave that died is reported on stderr, with a warning about continuation.
    for (const Case& c :
         {Case{"badterm", "ProcessSlaveAtEnd: Slave did not terminate successfully.\n", stdout},
          Case{"die",
               "ProcessSlaveAtEnd: Slave associated with pump instance 4 has stopped running.\nA continuation run "
               "might not be possible.\n",
               stderr}}) {
        SlaveEnv env(c.mode);
        ScopedCapture capture;
        SlavePipes p{};
        Start(&p);
        ProcessSlaveAtEnd("pump", &instance_, &p, &nOut, out);
        EXPECT_NE(capture.all(c.stream).find(c.text), std::string::npos) << c.mode;
        ZyrcallAtEnd(0);
    }
}

TEST_F(SlaveMaster, DeadSlaveGivesMessagesNotHangOrSignal)
{
    SlaveEnv env("die");
    int nIn = 3, nOut = 2;
    double out[2];
    const double in[3] = {1, 1, 1};
    int discon = 2;
    {
        ScopedCapture capture;
        SlavePipes p{};
        Start(&p);
        // The slave's exit closes its writing end: end-of-file, not a blocked read.
        EXPECT_THROW(ReadSlaveOutputs("pump", &instance_, &p, &nOut, out), SimulationExit);
        EXPECT_NE(capture.all(stderr).find("pump instance 4 cannot read output from pipe\n"), std::string::npos);
        close(p.masterRead);
        close(p.masterWrite);
        ZyrcallAtEnd(1);
    }
    {
        // Writing to a slave that has exited fails with its message; SIGPIPE does not end the host.
        ScopedCapture capture;
        SlavePipes p{};
        Start(&p);
        siginfo_t info{};
        // WNOWAIT leaves the exited slave unreaped, so ZyrcallAtEnd can still reap it and
        // NoChildLeft then holds.
        ASSERT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOWAIT), 0);  // the slave, the only child, has exited
        EXPECT_THROW(WriteSlaveInputs("pump", &instance_, &p, &nIn, in, &discon), SimulationExit);
        EXPECT_NE(capture.all(stderr).find("pump instance 4 cannot write inputs to pipe\n"), std::string::npos);
        close(p.masterRead);
        close(p.masterWrite);
        ZyrcallAtEnd(1);
        EXPECT_TRUE(NoChildLeft());
    }
}

// The descriptor and stream-number pairs handed to the reader hook, in call order.
std::vector<std::pair<int, int>> g_handed;

// Registered as the reader hook under "Activate_Pipe_Reading_Thread". It stores the descriptors
// instead of reading them, so the test can read them afterwards.
void KeepReader(int fd, int stream) { g_handed.emplace_back(fd, stream); }

// Reads until end-of-file, then closes the descriptor.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

TEST_F(SlaveMaster, HostReceivesTheSlavesOwnOutput)
{
    SlaveEnv env("print");
    g_handed.clear();
    SetSystemItem(sys_.get(), "Activate_Pipe_Reading_Thread", 0, reinterpret_cast<void*>(&KeepReader));
    SlavePipes p{};
    Start(&p);
    int nOut = 2;
    double out[2];
    ProcessSlaveAtEnd("pump", &instance_, &p, &nOut, out);
    ZyrcallAtEnd(0);
    // The hook gets the slave's stderr pipe first (stream 2), then its stdout pipe (stream 1).
    // Each pipe yields the slave's whole text, since the slave has ended and closed them.
    ASSERT_EQ(g_handed.size(), 2u);
    EXPECT_EQ(g_handed[0].second, 2);
    EXPECT_EQ(g_handed[1].second, 1);
    EXPECT_EQ(ReadAll(g_handed[0].first), "slave complains\n");
    EXPECT_EQ(ReadAll(g_handed[1].first), "slave says hello\n");
}

TEST_F(SlaveMaster, StartFailures)
{
    ScopedCapture capture;
    SlavePipes p{};
    int nReal = 0, nInt = 0, nIn = 0, nOut = 0;
    EXPECT_THROW(StartSlaveExecutable("pump", &instance_, "nothere", &p, &nReal, nullptr, &nInt, nullptr, &nIn, &nOut,
                                      Base().c_str()),
                 SimulationExit);
    // The path in the message is built from Base(), the name "nothere" and the suffix "_.exe".
    EXPECT_EQ(capture.all(stderr), "\n\npump instance 4\nExecutable file " + Base() +
                                       ".slaves_dir/nothere_.exe does not exist.\nFatal.\n\n");
    capture.clear();
    // Dropping the execute permission makes the spawn fail. The descriptor comparison checks that
    // this failure leaves no pipe end open.
    fs::permissions(Exe(), fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<int> before = OpenDescriptors();
    EXPECT_THROW(Start(&p), SimulationExit);
    EXPECT_EQ(capture.all(stderr),
              "\n\npump instance 4\nSpecified file is not executable or has invalid executable-file format\nCan't "
              "start " +
                  Exe().string() + "\n\n");
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SlaveMaster, PipeNumberFileIsNotWrittenThroughALink)
{
    const fs::path target = fs::path(dir_.path()) / "target";
    std::ofstream(target) << "keep\n";
    fs::create_symlink(target, fs::path(dir_.path()) / "ZYRfileind");
    ScopedCapture capture;
    SlavePipes p{};
    // With a symbolic link in the place of the pipe-number file, the start fails and the link's
    // target keeps its text. The runtime does not write through the link.
    EXPECT_THROW(StartByFile(&p, Exe().c_str()), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "\n\npump instance 4\nCannot open file ZYRFileint.\nFatal.\n\n");
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "keep");
    EXPECT_TRUE(fs::is_symlink(fs::path(dir_.path()) / "ZYRfileind"));
}

TEST_F(SlaveMaster, RunExecutableWaitsAndRegistersNothing)
{
    ScopedCapture capture;
    // The registry's callback count is read before and after, and counts as zero when there is no
    // registry or callback list.
    const unsigned before = GetAtEndRegistry(sys_.get()) && GetAtEndRegistry(sys_.get())->callbacks
                                ? GetAtEndRegistry(sys_.get())->callbacks->count
                                : 0;
    const std::string made = (fs::path(dir_.path()) / "made").string();
    char* argv[] = {const_cast<char*>("touch"), const_cast<char*>(made.c_str()), nullptr};
    // RunExecutableInPath searches the path for "touch", waits for it to finish, and passes the
    // given argument vector.
    RunExecutableInPath("pump", &instance_, "touch", argv);
    EXPECT_TRUE(fs::exists(made));  // waited for, and given the argument vector
    const unsigned after = GetAtEndRegistry(sys_.get()) && GetAtEndRegistry(sys_.get())->callbacks
                               ? GetAtEndRegistry(sys_.get())->callbacks->count
                               : 0;
    EXPECT_EQ(after, before);
    // Without the search the file must exist; a bare name is not looked up.
    EXPECT_THROW(RunExecutableFile("pump", &instance_, "touch", nullptr), SimulationExit);
    EXPECT_NE(capture.all(stderr).find("File 'touch' does not exist or is not an executable.\nFatal.\n\n"),
              std::string::npos);
    capture.clear();
    // A name that the path search cannot find stops the run with its own message.
    EXPECT_THROW(RunExecutableInPath("pump", &instance_, "zyr-no-such-program", nullptr), SimulationExit);
    EXPECT_EQ(capture.all(stderr),
              "\n\npump instance 4\nFile or path is not found\nCan't start zyr-no-such-program\n\n");
}

// ---- The slave's reading of the pipe-number file ---------------------------------------------

// The file holds two numbers as "%d\n%d\n" reads them; only fewer than two fail. What they are
// (equal, standard streams, not open) is the master's business, and text after them is ignored.
// A number beyond the range of an int has no value and fails as well.
TEST(SlavePipeNumbers, TwoNumbersAreReadAsTheTextGivesThem)
{
    CurrentSystem sys;
    TempDir dir("zyr_pipenum");
    const fs::path previous = fs::current_path();
    // ReadPipeNumberFile reads ZYRfileind in the current directory, so the test moves into the
    // temporary directory and returns to the previous one at the end.
    fs::current_path(dir.path());
    struct Case {
        std::string text;
        bool ok;
        int first, second;
    };
    // The results follow "%d" parsing. Leading whitespace is skipped, and a sign is accepted only
    // when a digit follows. Parsing stops at the first non-digit, so "4x" gives 4, while "3\n-\n4"
    // fails at the '-'. The value 2147483648 is one beyond INT_MAX and fails.
    const std::vector<Case> cases = {
        {"3\n4\n", true, 3, 4},
        {"3 4", true, 3, 4},
        {"  7\t\n\n 12", true, 7, 12},
        {"3\n4\nextra", true, 3, 4},
        {"3\n4x\n", true, 3, 4},
        {"+3\n4", true, 3, 4},
        {"0\n1", true, 0, 1},
        {"5\n5", true, 5, 5},
        {"-3\n4\n", true, -3, 4},
        {"3\n999\n", true, 3, 999},
        {"2147483647\n-2147483648", true, INT_MAX, INT_MIN},
        {"3\n", false, 0, 0},
        {"", false, 0, 0},
        {"x\n3\n4", false, 0, 0},
        {"3\n-\n4", false, 0, 0},
        {"3\n99999999999999999999\n", false, 0, 0},
        {"2147483648\n4", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream("ZYRfileind", std::ios::trunc) << c.text;
        ScopedCapture capture;
        int fds[2] = {-100, -100};
        if (c.ok) {
            ReadPipeNumberFile(fds);
            EXPECT_EQ(fds[0], c.first);
            EXPECT_EQ(fds[1], c.second);
            EXPECT_EQ(capture.all(), "");
        } else {
            EXPECT_THROW(ReadPipeNumberFile(fds), SimulationExit);
            EXPECT_EQ(capture.all(stderr), "\n\nCannot read file numbers from ZYRfilind\nFatal\n\n");
        }
    }
    // With the file removed, the open itself fails, with a different message.
    fs::remove("ZYRfileind");
    {
        ScopedCapture capture;
        int fds[2];
        EXPECT_THROW(ReadPipeNumberFile(fds), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "\n\nCannot open file ZYRfilind\nFatal\n\n");
    }
    fs::current_path(previous);
}

// The slave's handshake within this process: the counts, the parameters, the confirmation and
// the slave mode.
TEST(SlaveSide, HandshakeEntersSlaveMode)
{
    CurrentSystem sys;
    int toSlave[2], fromSlave[2];
    ASSERT_EQ(pipe(toSlave), 0);
    ASSERT_EQ(pipe(fromSlave), 0);
    const double reals[2] = {4, 5};
    const int32_t ints[3] = {7, 8, 9};
    // The parameters are written into the pipe before the call, so the handshake, running in this
    // thread, can read them at once. The pipe buffer also holds the slave's replies until they are
    // read.
    RawWrite(toSlave[1], reals, sizeof reals);
    RawWrite(toSlave[1], ints, sizeof ints);
    int fds[2] = {toSlave[0], fromSlave[1]};
    int nReal = 2, nInt = 3, nIn = 1, nOut = 6;
    double gotReals[2] = {0, 0};
    int gotInts[3] = {0, 0, 0};
    // Slave mode is reset before and after, so other tests see it as 0.
    SetSlaveMode(0);
    SlaveHandshake(fds, &nReal, gotReals, &nInt, gotInts, &nIn, &nOut);
    EXPECT_EQ(IsSlaveMode(), 1);
    SetSlaveMode(0);
    // The handshake writes the counts 2, 3, 1 and 6, then the confirmation 1, and then enters
    // slave mode.
    for (int expected : {2, 3, 1, 6, 1}) EXPECT_EQ(RawRead<int32_t>(fromSlave[0]), expected);
    EXPECT_EQ(gotReals[1], 5);
    EXPECT_EQ(gotInts[2], 9);
    for (int fd : {toSlave[0], toSlave[1], fromSlave[0], fromSlave[1]}) close(fd);
}

}  // namespace
