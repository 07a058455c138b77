// The submodel routines that the generated model calls: initialisers, calculations (whole or
// split into the pieces that return one variable) and end routines of the signal, electrical and
// converter types, and the converter loss library.
//
// Every argument is an address, the instance number included; the lists follow the types'
// declared order (instance number; dimension constants; variables; parameter slices real,
// integer, text; store slices real, integer, pointer; the flag cell; the time). A variable or
// state that the model does not create is passed as a null pointer. No routine returns a status:
// a routine completes or ends the run through the exit trap; a split piece returns its variable.
#pragma once

extern "C" {

// --- Types whose equations the model computes inline: initialisers that do nothing ---------------
void eb3n03in_(int* n);
void eb3n02in_(int* n);
void eb3n01in_(int* n);
void eb4n01in_(int* n);
void jun3pin_(int* n);
void mul00in_(int* n);
void splt0in_(int* n);
void sgn10in_(int* n);
void thn02in_(int* n);
void emptysubin_(int* n);
void ebas03in_(int* n);
void ebzv01in_(int* n, double* V1);
void thhf0in_(int* n, double* dh1);
void thts0in_(int* n, double* realPar, double* dh1);
void rstatin_(int* n, double* realStore);
void ebzc01in_(int* n, double* I1);
void ebzc01_(int* n);

// --- Signal: constants, switches, sums, expressions and links -----------------------------------
void cons00in_(int* n, double* realPar, double* k0GEN);
void cons00_(int* n, double* out, double* k0GEN, double* realPar, int* flag);
void sw00in_(int* n, double* realPar, int* intStore, double* thold0GEN, double* vbelow0GEN, double* vabove0GEN);
void sw00_(int* n, double* out1, double* input, double* thold0GEN, double* vbelow0GEN, double* vabove0GEN,
           double* realPar, int* intStore, int* flag);
void gensum1in_(int* n, int* inputs, int* width, int* intPar, char** textPar, int* intStore);
void gensum1_(int* n, int* inputs, int* width, double* output, double* gathered, int* intPar, char** textPar,
              int* intStore);
void fxy0in_(int* n, int* intPar, char** textPar, int* intStore);
void fxy0_(int* n, double* y, double* output, double* x, int* intPar, char** textPar, int* intStore);
void sigtrans0in_(int* n, int* rows, int* columns, int* intPar);
void sigtrans0_(int* n, int* rows, int* columns, double* transout, double* input, int* intPar);
void sigrecei0in_(int* n, int* rows, int* columns, int* intPar);
void sigrecei0_(int* n, int* rows, int* columns, double* output, double* transout, int* intPar);

// --- Signal: table function and staged source ----------------------------------------------------
void sigfxa01in_(int* n, int* outputs, double* realPar, int* intPar, char** textPar, int* intStore);
void sigfxa01_(int* n, int* outputs, double* u, double* x, double* realPar, int* intPar, char** textPar, int* intStore);
void ud00in_(int* n, double* realPar, int* intPar, double* realStore, int* intStore);
void ud00_(int* n, double* output, double* realPar, int* intPar, double* realStore, int* intStore, int* flag,
           double* t);

// --- Signal: sampled, quantized, random and integrating blocks ----------------------------------
// Sample and hold: 1 when a sample was taken or the first sample time was set, else 0.
int samplehold_(double* input, double* period, double* offset, double* t, double* tnext, double* output);
double sampleholdval_(double* input, double* period, double* offset, double* t, double* tnext, double* output);
void zoh00in_(int* n, double* realPar, double* output);
void zoh00_(int* n, double* output, double* input, double* tnext, double* realPar, int* flag, double* t);
void quan0in_(int* n, double* realPar, int* intStore, double* resol0GEN);
void quan0_(int* n, double* output, double* input, double* resol0GEN, double* realPar, int* intStore, int* flag,
            double* t);
void sigrand0in_(int* n, double* realPar, int* intPar, double* realStore, int* intStore);
void sigrand0_(int* n, double* random, double* realPar, int* intPar, double* realStore, int* intStore, int* flag,
               double* t);
void rin00in_(int* n, double* realPar, int* intPar, double* realStore, int* intStore, double* output,
              double* outlim0GEN, double* triggerevent0GEN, double* resetValue0GEN, double* k0GEN, double* smax0GEN,
              double* smin0GEN);
void rin00_(int* n, double* output, double* derivative, double* trigger, double* input, double* outlim0GEN,
            double* triggerevent0GEN, double* resetValue0GEN, double* k0GEN, double* smax0GEN, double* smin0GEN,
            double* realPar, int* intPar, double* realStore, int* intStore, int* flag);

// --- Signal: run statistics ----------------------------------------------------------------------
void rstat_(int* n, double* cpu, double* wallTime, double* step, double* minh, double* maxh, double* minhprint,
            double* maxhprint, double* njacs, double* nfes, double* ndisc, double* nsteps, double* fetime,
            double* stime, double* nadams, double* nbdf, double* adams_1, double* bdf_1, double* realStore);

// --- Electrical: sensors, sources and power observer --------------------------------------------
void ebct10in_(int* n, double* realPar, int* intPar, double* realStore, double* U);
double ebct10_(int* n, double* current, double* voltage, double* I, double* realPar, int* intPar, double* realStore);
void ebvt01in_(int* n, double* realPar, int* intPar, double* I1, double* I3, double* I);
void ebvt01_(int* n, double* v1, double* vsig, double* v3, double* U, double* realPar, int* intPar);
void ebps03in_(int* n, double* realPar, int* intStore, double* I);
void ebps03_(int* n, double* v1, double* v2, double* demand, double* U, double* P, double* I, double* dI,
             double* realPar, int* intStore, int* flag);
void ebpot1in_(int* n, double* realPar, int* intPar, double* Enpos, double* Enneg, double* activity);
void ebpot1_(int* n, double* current, double* output, double* voltage, double* P, double* Ppos, double* Pneg,
             double* En, double* Enpos, double* dEnpos, double* Enneg, double* dEnneg, double* activity,
             double* dActivity, double* realPar, int* intPar);
double ebpot1out_(int* n, double* current, double* voltage, double* Enpos, double* Enneg, double* activity,
                  double* realPar, int* intPar, int* unused);
void ebas03_(int* n, double* v1, double* v2, double* demand, double* U, double* I);

// --- DC/DC converter ESCSDCDCI06 -----------------------------------------------------------------
void escsdcdci06in_(int* n, double* realPar, int* intPar, char** textPar, int* intStore, void* unused);
double escsdcdci06uout_(int* n, double* v5, double* v6, double* realPar, int* intPar, char** textPar, int* intStore,
                        int* flag);
double escsdcdci06uin_(int* n, double* v2, double* v3, double* realPar, int* intPar, char** textPar, int* intStore,
                       int* flag);
double escsdcdci06iout_(int* n, double* command, double* Uin, double* realPar, int* intPar, char** textPar,
                        int* intStore, int* flag);
double escsdcdci06ku_(int* n, double* Uin, double* Uout, double* realPar, int* intPar, char** textPar, int* intStore,
                      int* flag);
double escsdcdci06dh4_(int* n, double* temperature, double* Uin, double* Uout, double* Iout, double* Ku,
                       double* realPar, int* intPar, char** textPar, int* intStore, int* flag);
double escsdcdci06iin_(int* n, double* command, double* dh4, double* Uin, double* Uout, double* Iout, double* Ku,
                       double* realPar, int* intPar, char** textPar, int* intStore, int* flag);
void escsdcdci06activity_(int* n, double* command, double* v2, double* v3, double* dh4, double* v5, double* v6,
                          double* Uin, double* Iin, double* Uout, double* Iout, double* Ku, double* actRSlosses,
                          double* powerRSlosses, double* optional, double* optionalLosses, double* realPar, int* intPar,
                          char** textPar, int* intStore, int* flag);

// --- Converter loss library ---------------------------------------------------------------------
// Routines that can fail return 1 on success and 0 after printing the reason; none ends the run.
void escsflagdiscon_(void);
int escsinitrtable_(char* text, int* interpolation, int* linearMode, int* discontinuity, int* cubicMode, int* handle);
int escsinitvtable_(char* text, int* interpolation, int* linearMode, int* discontinuity, int* cubicMode, int* handle);
int escsinitetable_(char* text, int* interpolation, int* linearMode, int* discontinuity, int* cubicMode, int* handle);
int escsswitchenergy_(int* method, double* referenceEnergy, double* current, double* referenceCurrent, double* voltage,
                      double* referenceVoltage, double* temperature, int* handle, double* energy);
int escsconductionlosses_(double* vT0, double* rT, double* vD0, double* rD, double* peakCurrent, double* powerFactor,
                          double* modulationIndex, int* method, double* transistorLosses, double* diodeLosses);
int escsswitchinglosses_(double* referenceVoltage, double* referenceCurrent, double* factor3, double* factor4,
                         double* powerFactor, int* method, double* dcVoltage, double* rmsCurrent,
                         double* switchingLosses);
void escssvmsector_(double* x, double* y, double* firstDuty, double* secondDuty, int* sector);
double escswrapangle_(double* angle, double* offset, double* lower, double* upper);

// --- Inverter loss formulas (methods 1 to 6) ----------------------------------------------------
// Each returns 1 with its outputs set, or 0 with its outputs untouched: for another method, for an
// input that is not finite, or for losses that come out not finite (a zero reference). A power
// factor that is NaN or infinite is refused only under a current (a non-zero peak current for
// conduction by every method, a non-zero RMS current for switching by methods 4 to 6, the ones
// that use it); conduction without a current gives 0 W whatever the other inputs.
int escsconductionformulas_(double* vT0, double* rT, double* vD0, double* rD, double* peakCurrent, double* powerFactor,
                            double* modulationIndex, int* method, double* transistorLosses, double* diodeLosses);
int escsswitchingformulas_(double* referenceVoltage, double* referenceCurrent, double* factor3, double* factor4,
                           double* powerFactor, int* method, double* dcVoltage, double* rmsCurrent,
                           double* switchingLosses);

}  // extern "C"
