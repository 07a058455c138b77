// marrowfen-sim: simulates an S-function block loaded from its shared library.
#include "apps/marrowfen-sim/driver.h"

int main(int argc, char** argv) { return zyr::apps::RunMarrowfenSim(argc, argv); }
