// Fuzzes the slave protocol from both ends with the fuzzed bytes as what the other process
// sends over its pipe:
//   side 0  the master starting a slave program that sends the bytes (the four counts, the
//           confirmation), then its exchanges and its end of run;
//   side 1  the master's exchanges (inputs out, outputs and discontinuity flag in), then its end;
//   side 2  the same with step exchanges (a status word before each answer);
//   side 3  the slave's handshake (parameters in) and input blocks, answered with outputs.
// The first byte chooses the side (bits 0-1), whether the other process has closed its reading
// end (bit 2; for side 0, step exchanges instead) and the number of exchanges (bits 3-7); the
// second byte the counts of real and integer parameters, inputs and outputs (2 bits each); the
// rest is the byte stream. A stream that ends early or carries a wrong count or a stop status
// ends in its message and the run's fatal stop, exactly when the protocol says so; everything
// read is the bytes sent and everything written is the protocol's blocks. No read can block:
// the harness writes the whole stream and closes its end before the tested side reads.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "fuzz/process_system.h"
#include "fuzz/scratch_files.h"
#include "run/slaves.h"

namespace {

// A pipe's two ends, closed when the harness lets go of them.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) abort();
        read = ends[0];
        write = ends[1];
    }
    ~Pipe()
    {
        Close(read);
        Close(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    static void Close(int& fd)
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

void WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) abort();  // the reading end is open and the pipe holds the whole stream
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Everything written so far into a pipe whose writing end is closed.
std::vector<uint8_t> ReadAll(int fd)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < 0) abort();
    return bytes;
}

// The stream as the tested side should consume it.
struct Stream {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    size_t Left() const { return size - at; }
    // Takes n bytes into out, or all that is left (false) when fewer remain.
    bool Take(void* out, size_t n)
    {
        if (Left() < n) {
            at = size;
            return false;
        }
        if (n) memcpy(out, data + at, n);
        at += n;
        return true;
    }
};

template <class T>
void Append(std::vector<uint8_t>& bytes, const T* values, size_t count)
{
    const auto* p = reinterpret_cast<const uint8_t*>(values);
    bytes.insert(bytes.end(), p, p + sizeof(T) * count);
}

bool SameBytes(const void* a, const void* b, size_t n) { return n == 0 || memcmp(a, b, n) == 0; }

struct Counts {
    int reals, ints, inputs, outputs;
};

// Runs f and reports whether it stopped the run (and only with status 1).
template <class F>
bool Stops(F f)
{
    try {
        f();
    } catch (const zyr::runtime::SimulationExit& stop) {
        if (stop.status() != 1) abort();
        return true;
    }
    return false;
}

// A broken expectation names itself before the fuzzer records the input.
#define CHECK(condition)                                                                             \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "slave_protocol.cpp:%d: %s does not hold\n", __LINE__, #condition); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)

// The master's exchanges and end of run, read from pipes->masterRead (whose other end has sent
// the stream and is closed); inputs written to pipes->masterWrite. written collects what the
// master should have written. False when the run stopped (as the stream said it must).
bool MasterExchanges(SlavePipes* pipes, Stream& s, const Counts& c, int exchanges, bool step, bool writeFails,
                     std::vector<uint8_t>* written)
{
    const char* name = "pump";
    const int instance = 3;
    const size_t outBytes = sizeof(double) * static_cast<size_t>(c.outputs);
    std::vector<double> inputs(static_cast<size_t>(c.inputs) + 1), outputs(static_cast<size_t>(c.outputs) + 1);
    std::vector<uint8_t> expected(outBytes + sizeof(int32_t));
    for (int k = 0; k < exchanges; ++k) {
        for (int i = 0; i < c.inputs; ++i) inputs[static_cast<size_t>(i)] = k + 0.25 * i;
        const int discon = k % 4;
        const int32_t command = 1, d = discon;
        if (writeFails) {
            // The slave's reading end is gone: the first write fails with its message, not SIGPIPE.
            CHECK(Stops([&] {
                if (step)
                    WriteSlaveStepInputs(name, &instance, pipes, &c.inputs, inputs.data(), &discon);
                else
                    WriteSlaveInputs(name, &instance, pipes, &c.inputs, inputs.data(), &discon);
            }));
            return false;
        }
        if (step) {
            Append(*written, &command, 1);
            WriteSlaveStepInputs(name, &instance, pipes, &c.inputs, inputs.data(), &discon);
        } else {
            WriteSlaveInputs(name, &instance, pipes, &c.inputs, inputs.data(), &discon);
        }
        Append(*written, inputs.data(), static_cast<size_t>(c.inputs));
        Append(*written, &d, 1);
        bool answered = true;
        if (step) {
            int32_t status = 0;
            answered = s.Take(&status, sizeof status) && status != 0;
        }
        answered = answered && s.Take(expected.data(), expected.size());
        const bool stopped = Stops([&] {
            if (step)
                ReadSlaveStepOutputs(name, &instance, pipes, &c.outputs, outputs.data());
            else
                ReadSlaveOutputs(name, &instance, pipes, &c.outputs, outputs.data());
        });
        CHECK(stopped == !answered);
        if (stopped) return false;
        CHECK(SameBytes(outputs.data(), expected.data(), outBytes));
    }
    // The end of the run: a status word, and after status 1 the final outputs and the
    // termination word. Only a short final answer stops the run.
    int32_t status = 0;
    const bool hasStatus = s.Take(&status, sizeof status);
    const bool finalAnswer = hasStatus && status == 1;
    const bool complete = !finalAnswer || s.Take(expected.data(), expected.size());
    const bool stopped = Stops([&] { ProcessSlaveAtEnd(name, &instance, pipes, &c.outputs, outputs.data()); });
    CHECK(stopped == !complete);
    CHECK(pipes->masterWrite == -1 && pipes->masterRead == -1);
    if (finalAnswer && complete) CHECK(SameBytes(outputs.data(), expected.data(), outBytes));
    return !stopped;
}

void CloseMaster(SlavePipes* pipes)
{
    Pipe::Close(pipes->masterWrite);
    Pipe::Close(pipes->masterRead);
}

// Sides 1 and 2: the master's ends are pipes of this process.
void MasterSide(Stream& s, const Counts& c, int exchanges, bool step, bool peerClosed)
{
    Pipe fromSlave, toSlave;
    WriteAll(fromSlave.write, s.data, s.size);
    Pipe::Close(fromSlave.write);
    if (peerClosed) Pipe::Close(toSlave.read);
    SlavePipes pipes{SLAVE_CHILD_READ_FD, toSlave.write, fromSlave.read, SLAVE_CHILD_WRITE_FD};
    toSlave.write = fromSlave.read = -1;  // the master's now
    std::vector<uint8_t> written;
    MasterExchanges(&pipes, s, c, exchanges, step, peerClosed, &written);
    CloseMaster(&pipes);
    if (!peerClosed) CHECK(ReadAll(toSlave.read) == written);
}

// Side 0: a started slave program sends the stream.
void StartedSlave(Stream& s, const Counts& c, int exchanges, bool step)
{
    // The program is found as "<base>.slaves_dir/<name>_.exe".
    static const std::string base = [] {
        const std::string b = zyr::fuzz::ScratchPath("run");
        const std::string dir = b + ".slaves_dir";
        if (mkdir(dir.c_str(), 0700) != 0 || symlink(ZYR_FUZZ_SLAVE_FEEDER, (dir + "/feeder_.exe").c_str()) != 0)
            abort();
        return b;
    }();
    SetRunType(ZYR_RUN_DYNAMIC);  // a run that is not a batch run
    const zyr::fuzz::InputFile feed(s.data, s.size, "feed");
    if (setenv("ZYR_FUZZ_SLAVE_FEED", feed.c_str(), 1) != 0) abort();
    std::vector<double> reals(static_cast<size_t>(c.reals) + 1, 1.5);
    std::vector<int> ints(static_cast<size_t>(c.ints) + 1, 7);
    const int instance = 2;
    SlavePipes pipes{-1, -1, -1, -1};
    int32_t counts[4] = {0, 0, 0, 0};
    const int expected[4] = {c.reals, c.ints, c.inputs, c.outputs};
    bool accepted = s.Take(counts, sizeof counts);
    for (int i = 0; i < 4; ++i) accepted = accepted && counts[i] == expected[i];
    int32_t confirmation = 0;
    accepted = accepted && s.Take(&confirmation, sizeof confirmation);
    const bool stopped = Stops([&] {
        StartSlaveExecutable("pump", &instance, "feeder", &pipes, &c.reals, reals.data(), &c.ints, ints.data(),
                             &c.inputs, &c.outputs, base.c_str());
    });
    unsetenv("ZYR_FUZZ_SLAVE_FEED");
    CHECK(stopped == !accepted);
    if (!stopped) {
        std::vector<uint8_t> written;
        MasterExchanges(&pipes, s, c, exchanges, step, false, &written);
    }
    CloseMaster(&pipes);
    // The end of the run kills and reaps the slave program.
    CHECK(!Stops([] { ZyrcallAtEnd(0); }));
}

// Side 3: the slave reads the stream as what the master sends.
void SlaveSide(Stream& s, const Counts& c, int exchanges, bool peerClosed)
{
    Pipe fromMaster, toMaster;
    WriteAll(fromMaster.write, s.data, s.size);
    Pipe::Close(fromMaster.write);
    if (peerClosed) Pipe::Close(toMaster.read);
    int fds[2] = {fromMaster.read, toMaster.write};
    std::vector<double> reals(static_cast<size_t>(c.reals) + 1), inputs(static_cast<size_t>(c.inputs) + 1);
    std::vector<double> outputs(static_cast<size_t>(c.outputs) + 1);
    std::vector<int> ints(static_cast<size_t>(c.ints) + 1);
    std::vector<uint8_t> expected(sizeof(double) * static_cast<size_t>(std::max({c.reals, c.inputs})) +
                                  sizeof(int32_t) * static_cast<size_t>(c.ints) + sizeof(int32_t));
    std::vector<uint8_t> written;
    const int32_t one = 1;

    // Handshake: the four counts out, the parameters in, the confirmation out.
    const bool handshakeOk = !peerClosed && s.Take(expected.data(), sizeof(double) * static_cast<size_t>(c.reals)) &&
                             s.Take(expected.data() + sizeof(double) * static_cast<size_t>(c.reals),
                                    sizeof(int32_t) * static_cast<size_t>(c.ints));
    if (!peerClosed) {
        Append(written, &c.reals, 1);
        Append(written, &c.ints, 1);
        Append(written, &c.inputs, 1);
        Append(written, &c.outputs, 1);
    }
    const bool stopped =
        Stops([&] { SlaveHandshake(fds, &c.reals, reals.data(), &c.ints, ints.data(), &c.inputs, &c.outputs); });
    CHECK(stopped == !handshakeOk);
    if (!stopped) {
        CHECK(SameBytes(reals.data(), expected.data(), sizeof(double) * static_cast<size_t>(c.reals)));
        CHECK(SameBytes(ints.data(), expected.data() + sizeof(double) * static_cast<size_t>(c.reals),
                        sizeof(int32_t) * static_cast<size_t>(c.ints)));
        Append(written, &one, 1);
        const size_t inBytes = sizeof(double) * static_cast<size_t>(c.inputs);
        for (int k = 0; k < exchanges; ++k) {
            // Nothing left at the start of a block is the master's end of the run.
            const bool end = s.Left() == 0;
            int32_t d = 0;
            const bool block = !end && s.Take(expected.data(), inBytes) && s.Take(&d, sizeof d);
            int discon = 0;
            const bool readStopped = Stops([&] { SlaveReadInputs(&fds[0], &c.inputs, inputs.data(), &discon); });
            CHECK(readStopped == (!end && !block));
            if (readStopped) break;
            if (end) {
                CHECK(discon == SLAVE_END_OF_RUN);
                break;
            }
            CHECK(discon == d && SameBytes(inputs.data(), expected.data(), inBytes));
            const int noted = k & 1;
            SlaveNoteDiscontinuity(&noted);
            for (int i = 0; i < c.outputs; ++i) outputs[static_cast<size_t>(i)] = -k - 0.5 * i;
            SlaveWriteOutputs(&fds[1], &c.outputs, outputs.data());
            Append(written, outputs.data(), static_cast<size_t>(c.outputs));
            const int32_t flag = (d == 2 && noted) ? 1 : 0;
            Append(written, &flag, 1);
        }
    }
    SetSlaveMode(0);
    Pipe::Close(toMaster.write);
    if (!peerClosed) CHECK(ReadAll(toMaster.read) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The whole stream is written into a pipe before it is read: far below a pipe's capacity.
    if (size < 2 || size > 16384) return 0;
    SetCurrentSystem(zyr::fuzz::ProcessSystem());
    SetMessageSink(zyr::fuzz::DiscardMessage);
    const int side = data[0] & 3;
    const bool bit2 = (data[0] & 4) != 0;
    const int exchanges = data[0] >> 3;
    const Counts c{data[1] & 3, (data[1] >> 2) & 3, (data[1] >> 4) & 3, (data[1] >> 6) & 3};
    Stream s{data + 2, size - 2};
    switch (side) {
    case 0: StartedSlave(s, c, exchanges, bit2); break;
    case 1: MasterSide(s, c, exchanges, false, bit2); break;
    case 2: MasterSide(s, c, exchanges, true, bit2); break;
    default: SlaveSide(s, c, exchanges, bit2); break;
    }
    ZyrcallAtEnd(0);
    return 0;
}
