// marrowfen-cosim: a small co-simulation host. It instantiates a model through the model-instance
// interface (the shipped block's battery-pack model, or the road test model), lets the runtime
// integrate it (variable step with LSODA, or the fixed-step Runge-Kutta and Adams-Bashforth
// schemes) from communication point to communication point, and writes the model's outputs at
// every point as CSV. It reads the work directory and the inputs CSV as marrowfen-sim does, so
// that the runtime's integration can be checked against the host's. Around the run it does what
// marrowfen-sim does, by the same code (apps/common): the work directory's lock and journal, the
// output CSV replaced only by a run that succeeds, the earlier results files put back after a
// failed, refused or stopped run, and signals acted on between steps.
#pragma once

namespace zyr::apps {

// The program: returns the exit status (0 success, 1 a failed run, 2 a usage error, 128 + N after
// signal N).
int RunMarrowfenCosim(int argc, char** argv);

}  // namespace zyr::apps
