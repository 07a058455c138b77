// marrowfen-results: prints a results file as CSV.
#pragma once

namespace zyr::apps {

// Runs the reader with a command line (argv[0] is the program). Returns 0 when the CSV was
// written, 1 for a results file that cannot be read, 2 for a wrong command line.
int RunMarrowfenResults(int argc, char** argv);

// The end of the program: writes out what standard output still holds and closes it. Returns
// `status`, or 1 (with the reason on standard error) when that fails after a run that succeeded.
int FinishStandardOutput(int status);

}  // namespace zyr::apps
