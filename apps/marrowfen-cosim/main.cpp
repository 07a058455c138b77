// marrowfen-cosim: a co-simulation host over the shipped model.
#include "apps/marrowfen-cosim/cosim.h"

int main(int argc, char** argv) { return zyr::apps::RunMarrowfenCosim(argc, argv); }
