// A slave program for the tests of the slave protocol. Started with "<path> <base> <read fd>
// <write fd> [-batch <suffix>]" or, by the pipe-number file, with its path alone. What it does
// comes from the environment:
//   ZYR_TEST_SLAVE_COUNTS  "real,int,inputs,outputs" it announces (default "2,1,3,2")
//   ZYR_TEST_SLAVE_MODE    exchange (default), step, die, print, fds, args, badterm, linger
//   ZYR_TEST_SLAVE_STOP    in step mode, the exchange (1-based) answered with status 0
// Output j of an exchange is (j + 1) * (sum of inputs) + (sum of real and integer parameters);
// an input 0 above 100 is noted as a discontinuity of the slave.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/exit_trap.h"
#include "run/slaves.h"

namespace {

const char* Env(const char* name, const char* fallback)
{
    const char* v = getenv(name);
    return v ? v : fallback;
}

int OpenDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++count;
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

int Run(int argc, char** argv)
{
    int counts[4] = {2, 1, 3, 2};
    sscanf(Env("ZYR_TEST_SLAVE_COUNTS", "2,1,3,2"), "%d,%d,%d,%d", &counts[0], &counts[1], &counts[2], &counts[3]);
    const std::string mode = Env("ZYR_TEST_SLAVE_MODE", "exchange");
    const int stopAt = atoi(Env("ZYR_TEST_SLAVE_STOP", "0"));
    std::vector<double> reals(static_cast<size_t>(counts[0] > 0 ? counts[0] : 0) + 1);
    std::vector<int> ints(static_cast<size_t>(counts[1] > 0 ? counts[1] : 0) + 1);
    std::vector<double> in(static_cast<size_t>(counts[2] > 0 ? counts[2] : 0) + 1);
    std::vector<double> out(static_cast<size_t>(counts[3] > 0 ? counts[3] : 0) + 1);
    const int descriptorsAtStart = OpenDescriptors();
    int fds[2];
    if (argc >= 4) {
        fds[0] = atoi(argv[2]);
        fds[1] = atoi(argv[3]);
        SlaveHandshake(fds, &counts[0], reals.data(), &counts[1], ints.data(), &counts[2], &counts[3]);
    } else {
        SlaveConnect(fds, &counts[0], reals.data(), &counts[1], ints.data(), &counts[2], &counts[3]);
    }
    if (mode == "die") return 3;
    if (mode == "print") {
        printf("slave says hello\n");
        fflush(stdout);
        fprintf(stderr, "slave complains\n");
    }
    double offset = 0;
    for (int i = 0; i < counts[0]; ++i) offset += reals[static_cast<size_t>(i)];
    for (int i = 0; i < counts[1]; ++i) offset += ints[static_cast<size_t>(i)];
    const bool step = mode == "step";
    const int one = 1;
    for (int exchange = 1;; ++exchange) {
        int discon = 0;
        if (step) {
            int command = 0;
            ssize_t n = read(fds[0], &command, sizeof command);
            if (n == 0) discon = SLAVE_END_OF_RUN;
        }
        if (discon != SLAVE_END_OF_RUN) SlaveReadInputs(&fds[0], &counts[2], in.data(), &discon);
        const bool end = discon == SLAVE_END_OF_RUN;
        double sum = 0;
        for (int i = 0; i < counts[2]; ++i) sum += in[static_cast<size_t>(i)];
        for (int j = 0; j < counts[3]; ++j) out[static_cast<size_t>(j)] = (j + 1) * sum + offset;
        if (mode == "fds") out[0] = descriptorsAtStart;
        if (mode == "args") {
            out[0] = argc;
            if (counts[3] > 1) out[1] = argc >= 6 && strcmp(argv[4], "-batch") == 0 ? atof(argv[5]) : -1;
        }
        if (!end && counts[2] > 0 && in[0] > 100) SlaveNoteDiscontinuity(&one);
        if (step && exchange == stopAt) {
            const int zero = 0;
            WritePipeInts(&fds[1], &one, &zero);
            return 0;
        }
        if (step || end) WritePipeInts(&fds[1], &one, &one);
        SlaveWriteOutputs(&fds[1], &counts[3], out.data());
        if (end) {
            const int word = mode == "badterm" ? 0 : 1;
            WritePipeInts(&fds[1], &one, &word);
            if (mode == "linger") pause();
            return 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const zyr::runtime::SimulationExit& e) {
        return 10 + e.status();
    }
}
