// SIGFXA01: N outputs, each an interpolated function of one input (or its first or second
// derivative) read from a column of a table file: a 1D table or an XY multi-column table.
//
// Integer parameters: 0 interpolation type (1 linear, 2 cubic, 3 stairs), 1 linear out-of-range
// mode, 2 discontinuity handling, 3 boundary conditions, 4 cubic out-of-range mode, 5..N+4 the
// column of each output, N+5 output value (1 value, 2 and 3 derivatives), N+6 out-of-range input
// action, N+7 stairs out-of-range mode, N+8 initialisation method. Real parameters: the two
// boundary values of the cubic spline. Integer stores: one interpolation handle per output.
#include <cstdio>
#include <cstdlib>

#include "numerics/interpolation/nd_spline.h"
#include "numerics/tables/table_readers.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {

constexpr const char* kType = "SIGFXA01";
constexpr int kXyTable = 9;

struct Options {
    int interpolation, linearMode, discontinuity, boundary, cubicMode, outputValue, inputAction, stairsMode, method;
    const int* columns;
};

Options Read(const int* ip, int N)
{
    return Options{ip[0], ip[1], ip[2], ip[3], ip[4], ip[N + 5], ip[N + 6], ip[N + 7], ip[N + 8], ip + 5};
}

// One interpolation object over (x, y); a handle, or -1 after the interpolation's message.
int Create(const Options& o, const double* realPar, int points, double* x, double* y)
{
    int dimension = 1, count = points, discontinuity = o.discontinuity - 1;
    double* axes[1] = {x};
    if (o.interpolation == 3) {
        int codes[2] = {o.stairsMode, o.stairsMode};
        return csplinitnd(&dimension, &count, axes, y, codes, &discontinuity);
    }
    if (o.interpolation == 1) {
        int codes[2] = {o.linearMode, o.linearMode};
        return lsplinitnd(&dimension, &count, axes, y, codes, &discontinuity);
    }
    int method = o.method;
    int codes[2] = {o.boundary, o.boundary};
    double bounds[2] = {realPar[0], realPar[1]};
    int modes[2] = {o.cubicMode, o.cubicMode};
    return zyrsplinitnd(&method, &dimension, &count, axes, y, codes, bounds, modes, &discontinuity);
}

}  // namespace

extern "C" {

void sigfxa01in_(int* n, int* outputs, double* realPar, int* intPar, char** textPar, int* intStore)
{
    zyr::submodels::Checks checks(kType, *n);
    const int N = *outputs;
    if (N < -4) {
        // The options after the columns sit at N + 5 .. N + 8 of the N + 9 integer parameters: below
        // -4 even the first five lie outside them, so nothing can be read.
        checks.Fatal("Size of integer store array must be positive.\n");
        checks.Finish();
    }
    const Options o = Read(intPar, N);
    const char* file = textPar[0] ? textPar[0] : "";

    if (o.interpolation == 1 && o.outputValue == 3)
        checks.Warn("\nSecond derivative is always zero with linear interpolation.\n");
    if (o.interpolation == 3 && (o.outputValue == 2 || o.outputValue == 3))
        checks.Warn("\nDerivatives are always zero with stairs interpolation.\n");

    // The columns are checked before they index the table.
    bool columnsValid = true;
    for (int k = 0; k < N; ++k)
        if (o.columns[k] < 1 || o.columns[k] > 1000) columnsValid = false;

    const int kind = rtablefiletype(file);
    const bool xy = kind == kXyTable;
    int rows = -1, columns = 0;
    double* data = nullptr;  // XY: column c (from 1) at (c - 1) * rows
    double* x = nullptr;
    double* y = nullptr;
    if (xy) {
        if (rtablexy(file, &rows, &columns, &data, ";", nullptr) <= 0 || !data) {
            rows = -1;
            checks.Raise(zyr::submodels::kFatal);
        }
        for (int k = 0; k < N && rows > 0; ++k) {
            if (o.columns[k] <= columns) continue;
            checks.Fatal("\nTrying to use column %d for u whereas the file\n", o.columns[k]);
            checks.Fatal("'%s' has only %d columns.\n", file, columns);
            checks.Fatal("Please check parameter 'column to use for u %d'.", k + 1);
        }
    } else {
        if (kind == -1) checks.Warn("\nUndetermined format in table '%s'.\nAssuming 1D table.\n", file);
        rtable1d(file, &rows, &x, &y);
        if (rows <= 0 || !x || !y) {
            rows = -1;
            checks.Raise(zyr::submodels::kFatal);
        }
        for (int k = 0; k < N && rows > 0; ++k) {
            if (o.columns[k] <= 2) continue;
            checks.Warn("\nTrying to use column %d for u whereas the file\n", o.columns[k]);
            checks.Warn("'%s' has only 2 columns.\n", file);
            checks.Warn("Please check parameter 'column to use for u %d'.", k + 1);
        }
    }

    if (!checks.fatal() && columnsValid && o.interpolation >= 1 && o.interpolation <= 3) {
        for (int k = 0; k < N; ++k) {
            const int handle = xy ? Create(o, realPar, rows, data, data + static_cast<size_t>(o.columns[k] - 1) * rows)
                                  : Create(o, realPar, rows, x, y);
            intStore[k] = handle;
            if (handle < 0) {
                if (xy) FPrintMessage(stderr, "Please check column %d of table '%s'.\n", o.columns[k], file);
                checks.Raise(zyr::submodels::kFatal);
                break;
            }
        }
    }
    free(data);
    free(x);
    free(y);

    checks.Range("interpolation type", o.interpolation, 1, 3);
    checks.Range("linear data out of range mode", o.linearMode, 1, 3);
    checks.Range("discontinuity handling", o.discontinuity, 1, 2);
    checks.Range("boundary conditions", o.boundary, 1, 3);
    checks.Range("cubic data out of range mode", o.cubicMode, 1, 2);
    for (int k = 0; k < N; ++k) {
        if (o.columns[k] < 1 || o.columns[k] > 1000)
            checks.Fatal("\ncolumn to use for u %d must be in range [1..1000].\n", k + 1);
    }
    checks.Range("output value", o.outputValue, 1, 3);
    checks.Range("out of range input action", o.inputAction, 1, 4);
    checks.Range("stairs data out of range mode", o.stairsMode, 1, 2);
    checks.Range("initialization method", o.method, 1, 4);
    if (N < -1) checks.Fatal("Size of integer store array must be positive.\n");
    checks.Finish();
}

void sigfxa01_(int* n, int* outputs, double* u, double* x, double*, int* intPar, char** textPar, int* intStore)
{
    const int N = *outputs;
    const int outputValue = intPar[N + 5], inputAction = intPar[N + 6];
    for (int k = 0; k < N; ++k) {
        int ok;
        if (outputValue == 1) {
            ok = spleval(&intStore[k], x, &u[k]);
        } else if (outputValue == 2) {
            int direction = 1;
            ok = splevald(&intStore[k], &direction, x, &u[k]);
        } else {
            int directions[2] = {1, 1};
            ok = splevald2(&intStore[k], directions, x, &u[k]);
        }
        if (!ok) {
            FPrintMessage(stderr, "Please check column %d of table '%s'.\n", intPar[5 + k],
                          textPar[0] ? textPar[0] : "");
            zyr::submodels::FatalStop(kType, *n);
        }
        if (inputAction > 1 && splextrapol(&intStore[k], x)) {
            FPrintMessage(stderr, "\nInput data (%g) is out of bounds in %s instance %d (t=%g).\n", *x, kType, *n,
                          GetEvalTime());
            if (inputAction == 3 || inputAction == 4) zyr::submodels::TerminateRun(inputAction == 3 ? 1 : 0);
        }
    }
}

}  // extern "C"
