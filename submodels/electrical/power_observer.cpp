// EBPOT1: power and energy observer of an electrical line. Output computations 1 to 3 give the
// power or its positive or negative part, 4 to 6 energies integrated in the states Enpos and
// Enneg, 7 an activity integrated in its own state; each with an offset and a gain.
#include <cmath>
#include <cstdio>
#include <limits>

#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {

constexpr const char* kType = "EBPOT1";

struct Power {
    double P, Ppos, Pneg;
};

Power PowerOf(double voltage, double current, int signConvention)
{
    const double s = signConvention == 1 ? -1.0 : 1.0;
    Power p;
    p.P = (s * voltage) * current;
    p.Ppos = p.P >= 0.0 ? p.P : 0.0;
    p.Pneg = p.P >= 0.0 ? 0.0 : p.P;
    return p;
}

bool UsesEnergies(int computation) { return computation >= 4 && computation <= 6; }

}  // namespace

extern "C" {

void ebpot1in_(int* n, double* realPar, int* intPar, double* Enpos, double* Enneg, double* activity)
{
    zyr::submodels::Checks checks(kType, *n);
    const int computation = intPar[0];
    if (UsesEnergies(computation)) {
        // The states of an output computation must exist: the model passes null for states it
        // does not create, and the calculation would have nothing to integrate.
        if (!Enpos || !Enneg) {
            checks.Fatal("\noutput computation %d needs the energy states, which this model does not create.\n",
                         computation);
        } else {
            if (*Enpos < 0.0) checks.Fatal("\ninitial value of positive energy must be > 0\n");
            if (*Enneg > 0.0) checks.Fatal("\ninitial value of negative energy must be < 0\n");
        }
    }
    if (computation == 7) {
        if (realPar[5] < 0.0) checks.Fatal("\nactivity gain for signal output must be > 0\n");
        if (!activity)
            checks.Fatal("\noutput computation 7 needs the activity state, which this model does not create.\n");
        else if (*activity < 0.0)
            checks.Fatal("\ninitial value of activity must be > 0\n");
    }
    checks.Range("output computation", computation, 1, 7);
    checks.Range("sign convention: positive from", intPar[1], 1, 2);
    checks.Finish();
}

void ebpot1_(int*, double* current, double*, double* voltage, double* P, double* Ppos, double* Pneg, double* En,
             double* Enpos, double* dEnpos, double* Enneg, double* dEnneg, double*, double* dActivity, double*,
             int* intPar)
{
    const Power p = PowerOf(*voltage, *current, intPar[1]);
    *P = p.P;
    *Ppos = p.Ppos;
    *Pneg = p.Pneg;
    const int computation = intPar[0];
    if (UsesEnergies(computation)) {
        if (dEnpos) *dEnpos = p.Ppos;
        if (dEnneg) *dEnneg = p.Pneg;
        if (En && Enpos && Enneg) *En = *Enpos + *Enneg;
    } else if (computation == 7 && dActivity) {
        *dActivity = p.Ppos - p.Pneg;
    }
}

double ebpot1out_(int*, double* current, double* voltage, double* Enpos, double* Enneg, double* activity,
                  double* realPar, int* intPar, int*)
{
    const Power p = PowerOf(*voltage, *current, intPar[1]);
    // A state that the model does not create has no value; the initialiser refuses such runs.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const double enpos = Enpos ? *Enpos : none, enneg = Enneg ? *Enneg : none;
    switch (intPar[0]) {
    case 1: return (p.P - realPar[0]) * realPar[1];
    case 2: return (p.Ppos - realPar[0]) * realPar[1];
    case 3: return (p.Pneg - realPar[0]) * realPar[1];
    case 4: return (enpos + enneg - realPar[2]) * realPar[3];
    case 5: return (enpos - realPar[2]) * realPar[3];
    case 6: return (enneg - realPar[2]) * realPar[3];
    default: return realPar[5] * ((activity ? *activity : none) - realPar[4]);
    }
}

}  // extern "C"
