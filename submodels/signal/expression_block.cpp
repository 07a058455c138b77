// FXY0: a function of two inputs x and y given as an expression text, or one of its two first
// partial derivatives.
#include <cstdio>

#include "numerics/expressions/expression_handles.h"
#include "core/messages.h"
#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {
constexpr const char* kType = "FXY0";
}

extern "C" {

void fxy0in_(int* n, int* intPar, char** textPar, int* intStore)
{
    zyr::submodels::Checks checks(kType, *n);
    char x[] = "x", y[] = "y";
    char* names[] = {x, y};
    const char* text = textPar[0] ? textPar[0] : "";
    // The text is interpreted with the two variable names x and y, in that order, and the
    // resulting handle is kept in integer store 0 for every later evaluation; a handle of -1 means
    // the text could not be interpreted.
    int handle = expinit(text, 2, names);
    intStore[0] = handle;
    if (handle == -1) {
        checks.Fatal("Cannot interpret expression '%s'\n", text);
    } else {
        // The discontinuity handling choice 1 or 2 is passed on shifted down to 0 or 1, and a zero
        // return makes the instance fatal.
        int discontinuity = intPar[1] - 1;
        if (exphandledisc(&handle, &discontinuity) == 0) checks.Raise(zyr::submodels::kFatal);
    }
    checks.Range("output value", intPar[0], 1, 3);
    checks.Range("discontinuity handling", intPar[1], 1, 2);
    checks.Finish();
}

void fxy0_(int* n, double* y, double* output, double* x, int* intPar, char** textPar, int* intStore)
{
    // Values are ordered x then y to match the names given at initialisation.
    double values[2] = {*x, *y};
    const int kind = intPar[0];
    int ok;
    if (kind == 1) {
        ok = expeval(&intStore[0], values, output);
    } else {
        // Output value 2 asks for the derivative by variable 1 and output value 3 by variable 2.
        int variable = kind - 1;
        ok = expevald(&intStore[0], &variable, values, output);
    }
    if (ok) return;
    // The quiet level decides what follows a failed evaluation: 2 stays silent, 1 prints the
    // message with a warning, 0 prints it and stops, and any other level prints the message only.
    const int level = expgetquieteval();
    if (level == 2) return;
    const char* text = textPar[0] ? textPar[0] : "";
    if (kind == 1)
        FPrintMessage(stderr, "Please check expression '%s'\n", text);
    else
        FPrintMessage(stderr, "Please check derivative of expression '%s'\n", text);
    if (level == 1)
        zyr::submodels::WarningLine(kType, *n);
    else if (level == 0)
        zyr::submodels::FatalStop(kType, *n);
}

}  // extern "C"
