// marrowfen-results: prints a results file as CSV.
#pragma once

namespace zyr::apps {

// Runs the reader with a command line (argv[0] is the program). Returns 0 when the CSV was
// written, 1 for a results file that cannot be read, 2 for a wrong command line.
int RunMarrowfenResults(int argc, char** argv);

}  // namespace zyr::apps
