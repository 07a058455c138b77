// The driver of marrowfen-sim: command line, work directory, block parameters, inputs,
// output CSV, and one simulation through the S-function engine.
#pragma once

namespace zyr::apps {

// Runs the driver with a command line (argv[0] is the program). Returns the exit status:
// 0 for a finished simulation, 1 for a failed run (the block's error text is on standard
// error), 2 for a wrong command line or unusable files.
int RunMarrowfenSim(int argc, char** argv);

}  // namespace zyr::apps
