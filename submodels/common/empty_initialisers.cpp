// Initialisers of the types whose equations the generated evaluation computes inline, and the
// zero-current port: they receive the instance number (and some an address of their own) and do
// nothing. The evaluation still runs its discontinuity check after ebzc01_.
#include "submodels/submodels.h"

extern "C" {

void eb3n03in_(int*) {}
void eb3n02in_(int*) {}
void eb3n01in_(int*) {}
void eb4n01in_(int*) {}
void jun3pin_(int*) {}
void mul00in_(int*) {}
void splt0in_(int*) {}
void sgn10in_(int*) {}
void thn02in_(int*) {}
void emptysubin_(int*) {}
void ebas03in_(int*) {}
void ebzv01in_(int*, double*) {}
void thhf0in_(int*, double*) {}
void thts0in_(int*, double*, double*) {}
void rstatin_(int*, double*) {}
void ebzc01in_(int*, double*) {}
void ebzc01_(int*) {}

}  // extern "C"
