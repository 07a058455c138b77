// The driver of marrowfen-sim: command line, work directory, block parameters, inputs,
// output CSV, and one simulation through the S-function engine.
#pragma once

namespace zyr::apps {

// The exit statuses of marrowfen-sim (README, "Exit status").
enum ExitStatus : int {
    kExitRan = 0,         // the simulation finished, also a normal early end by the block
    kExitFailed = 1,      // the run failed; the block's error text is on standard error
    kExitUsageError = 2,  // a wrong command line, a request the block cannot meet, unusable files
};

// Runs the driver with a command line (argv[0] is the program) and returns its exit status: an
// ExitStatus, or 128 + the number of the signal (SIGINT, SIGTERM, SIGHUP) that stopped the run.
int RunMarrowfenSim(int argc, char** argv);

}  // namespace zyr::apps
