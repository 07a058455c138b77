// marrowfen-results: prints the records of a results file as CSV.
#include "apps/marrowfen-results/results_csv.h"

int main(int argc, char** argv) { return zyr::apps::FinishStandardOutput(zyr::apps::RunMarrowfenResults(argc, argv)); }
