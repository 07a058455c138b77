// Signal blocks with simple equations: the constant source CONS00, the threshold switch SW00,
// the signed sum GENSUM1 and the transmitter and receiver pair SIGTRANS0 and SIGRECEI0.
#include <cstdio>

#include "core/messages.h"
#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {

using zyr::submodels::Checks;

// The below value may not exceed the above value (equal values give a constant output).
void CheckSwitchValues(int instance, double below, double above)
{
    // A NaN in either value makes the comparison false, so it passes this check.
    if (!(below > above)) return;
    Checks checks("SW00", instance);
    // The message is built from two Fatal calls on the same Checks, reported together by Finish.
    checks.Fatal("\nOutput value when input below threshold must be ");
    checks.Fatal("less than \noutput value when input above threshold\n");
    checks.Finish();
}

void CheckLinkLabels(const char* type, int instance, const int* intPar)
{
    Checks checks(type, instance);
    checks.Range("display label", intPar[0], 1, 27);
    checks.Range("display digit", intPar[1], 1, 11);
    checks.Finish();
}

void Copy(const int* rows, const int* columns, double* to, const double* from)
{
    // The count is formed in long so that the product of two large int sizes does not overflow
    // int, as 50000 by 50000 would.
    const long count = static_cast<long>(*rows) * static_cast<long>(*columns);
    for (long i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace

extern "C" {

void cons00in_(int*, double* realPar, double* k0GEN) { *k0GEN = realPar[0]; }

void cons00_(int*, double* out, double* k0GEN, double*, int*) { *out = *k0GEN; }

void sw00in_(int* n, double* realPar, int*, double* thold0GEN, double* vbelow0GEN, double* vabove0GEN)
{
    CheckSwitchValues(*n, realPar[1], realPar[2]);
    *thold0GEN = realPar[0];
    *vbelow0GEN = realPar[1];
    *vabove0GEN = realPar[2];
}

void sw00_(int* n, double* out1, double* input, double* thold0GEN, double* vbelow0GEN, double* vabove0GEN, double*,
           int* intStore, int* flag)
{
    // Equal input and threshold count as above.
    int& branch = intStore[0];  // 1 above (input >= threshold), 0 below
    // The branch is chosen only at evaluations with flag 0. Other evaluations keep it and report
    // whether the input has crossed the threshold, so the output holds its value until the next
    // flag 0 evaluation.
    if (*flag == 0) {
        CheckSwitchValues(*n, *vbelow0GEN, *vabove0GEN);
        branch = *input >= *thold0GEN ? 1 : 0;
    } else if (branch == 1) {
        zyr::submodels::ReportBranch(*input < *thold0GEN);
    } else {
        zyr::submodels::ReportBranch(*input >= *thold0GEN);
    }
    *out1 = branch == 1 ? *vabove0GEN : *vbelow0GEN;
}

void gensum1in_(int* n, int* inputs, int*, int* intPar, char** textPar, int* intStore)
{
    Checks checks("GENSUM1", *n);
    const char* signs = textPar[0] ? textPar[0] : "";
    int count = 0;
    // Characters other than '+' and '-' are skipped, and only the first *inputs signs are stored.
    // Extra signs are still counted so that the count check refuses them; "+ - +" with 3 inputs
    // stores 1, 0, 1.
    for (const char* c = signs; *c; ++c) {
        if (*c != '+' && *c != '-') continue;
        if (count < *inputs) intStore[count] = *c == '+' ? 1 : 0;
        ++count;
    }
    if (count != *inputs)
        checks.Fatal("\nFound %d sign characters in '%s' whereas %d were expected.\n", count, signs, *inputs);
    // The only accepted value is 1.
    checks.Range("sign for input ", intPar[0], 1, 1);
    if (*inputs < 0) checks.Fatal("Size of integer store array must be positive.\n");
    checks.Finish();
}

void gensum1_(int*, int* inputs, int* width, double* output, double* gathered, int*, char**, int* intStore)
{
    const int n = *inputs, m = *width;
    for (int j = 0; j < m; ++j) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            // The inputs lie one after another, each with m values; with m = 2, element 0 of input
            // 1 is at index 2.
            const double x = gathered[k * m + j];
            // A stored 1 adds the input, and any other value subtracts it.
            sum += intStore[k] == 1 ? x : -x;
        }
        output[j] = sum;
    }
}

void sigtrans0in_(int* n, int*, int*, int* intPar) { CheckLinkLabels("SIGTRANS0", *n, intPar); }

void sigtrans0_(int*, int* rows, int* columns, double* transout, double* input, int*)
{
    Copy(rows, columns, transout, input);
}

void sigrecei0in_(int* n, int*, int*, int* intPar) { CheckLinkLabels("SIGRECEI0", *n, intPar); }

void sigrecei0_(int*, int* rows, int* columns, double* output, double* transout, int*)
{
    Copy(rows, columns, output, transout);
}

}  // extern "C"
