// One- and two-argument string functions: an expression, or a table file read into a linear
// spline (one axis), a two-axis linear spline or a multiple spline (T1D).
#include <cstdio>
#include <cstdlib>

#include "numerics/expressions/expression_handles.h"
#include "numerics/interpolation/linear_spline.h"
#include "numerics/interpolation/multiple_spline.h"
#include "numerics/interpolation/spline2d.h"
#include "numerics/strfun/string_functions_impl.h"
#include "numerics/tables/table_readers.h"
#include "core/messages.h"
#include "core/zyr_system.h"

namespace {

enum { kOneAxis = 0, kTwoAxes = 1, kT1D = 8 };
const int kDiscontinuityOn = 1;

int Make(int handle, int kind, int arguments, int tableKind)
{
    return zyr::numerics::AllocateStringFunction(handle, kind, arguments, 1, tableKind, 1, nullptr, 0, true);
}

}  // namespace

namespace zyr::numerics {

double InterpretedValue(const ExpressStructure& e, double x, double y)
{
    switch (e.tableKind) {
    case kOneAxis: return getlspl_(&e.handle, &x, &kDiscontinuityOn);
    case kTwoAxes: return getlspl2_(&e.handle, &x, &y, &kDiscontinuityOn);
    default: return getmspl_(&e.handle, &x, &y, &kDiscontinuityOn);
    }
}

int InterpretedDerivative(const ExpressStructure& e, int k, double x, double y, double* derivative)
{
    if (e.tableKind == kOneAxis && k == 1)
        *derivative = getlspd_(&e.handle, &x, &kDiscontinuityOn);
    else if (e.tableKind == kTwoAxes && k == 1)
        *derivative = getlspdx_(&e.handle, &x, &y, &kDiscontinuityOn);
    else if (e.tableKind == kTwoAxes && k == 2)
        *derivative = getlsp2d_(&e.handle, &x, &y, &kDiscontinuityOn);
    else if (e.tableKind == kT1D && k == 1)
        *derivative = getmspdx_(&e.handle, &x, &y, &kDiscontinuityOn);
    else if (e.tableKind == kT1D && k == 2)
        *derivative = getmspdy_(&e.handle, &x, &y, &kDiscontinuityOn);
    else {
        *derivative = 0.0;
        return 0;
    }
    return 1;
}

void InterpretedFree(const ExpressStructure& e)
{
    // a two-axis linear spline has no release of its own: its table frees it at the end of the run
    if (e.tableKind == kOneAxis)
        freelsp(&e.handle);
    else if (e.tableKind == kT1D)
        msplfree_(&e.handle);
}

}  // namespace zyr::numerics

extern "C" {

int InterpretExpression(char* string, int arguments, char** tokens, int left, int right, int top, int bottom)
{
    if (arguments != 1 && arguments != 2) {
        FPrintMessage(stderr, "\nCall to InterpretExpression with invalid dimension %d", arguments);
        FPrintMessage(stderr, "\nThe dimension is limited to 1 or 2.\n");
        return -1;
    }
    const int index = expinitquiet(GetCurrentSystem(), string, arguments, tokens, 1);
    if (index >= 0) return Make(index, STRFUN_EXPRESSION, arguments, -1);
    if (index < -1) return -1;
    FPrintMessage(stdout, "\nInterpretExpression> Try to read the file %s\n", string);
    if (arguments == 1) {
        int n = 0;
        double *x = nullptr, *y = nullptr;
        rtable1d(string, &n, &x, &y);
        if (n <= 0) {
            std::free(x);
            std::free(y);
            FPrintMessage(stderr, "\nError in InterpretExpression: unable to read '%s' as 1D data file.\n", string);
            int shown = expinit(string, 1, tokens);  // prints why the text is no expression
            if (shown >= 0) expfree(&shown);
            FPrintMessage(stderr,
                          "\nError in InterpretExpression: unable to interpret the string %s as an expression and it "
                          "does not exist or has no read permission as a file.\n",
                          string);
            return -1;
        }
        FPrintMessage(stdout, "InterpretExpression> read %d value-pairs from 1D file %s\n", n, string);
        const int h = CreateLinearSplineSpace(&n, x, y, &left, &right);
        std::free(x);
        std::free(y);
        if (h < 0) {
            FPrintMessage(stderr, "\nError in InterpretExpression: unable to create 1D spline.\n");
            return -1;
        }
        return Make(h, STRFUN_TABLE, 1, kOneAxis);
    }
    const int kind = rtablefiletype(string);
    // A 3 at either end of y makes y cyclic whatever the format, as for strinitu's tables. Handed
    // over as given, the 2D spline would read it at the bottom only and the multiple spline at the
    // top only (top 3, bottom 1 on levels 0, 1, 3 of 0, 10, 0: 2D 0.5 at y = 3.5 for T1D's 5.5);
    // we make both ends cyclic.
    if (top == 3 || bottom == 3) top = bottom = 3;
    if (kind == -1 || kind == kTwoAxes) {
        int nx = 0, ny = 0;
        double *axes = nullptr, *ys = nullptr, *values = nullptr;
        rtable2d(string, &nx, &ny, &axes, &ys, &values);
        if (nx <= 0 || ny <= 0) {
            std::free(axes);
            std::free(ys);
            std::free(values);
            return -1;
        }
        FPrintMessage(stdout, "InterpretExpression> read %d x %d values from 2D file %s\n", nx, ny, string);
        // The top code governs y above the table and the bottom code y below it, as for a T1D
        // file: handed over by position they would act on the opposite sides.
        const int h = CreateLinearSplineSpace2d(&nx, &ny, axes, axes + nx, values, &left, &right, &bottom, &top);
        std::free(axes);
        std::free(ys);
        std::free(values);
        if (h < 0) {
            FPrintMessage(stderr, "\nError in InterpretExpression: unable to create 2D spline.\n");
            return -1;
        }
        return Make(h, STRFUN_TABLE, 2, kTwoAxes);
    }
    if (kind == kT1D) {
        int* points = nullptr;
        double *x = nullptr, *y = nullptr, *values = nullptr;
        int slices = rtablet1du(string, &points, &x, &y, &values, nullptr);
        int h = -1;
        if (slices > 0) {
            FPrintMessage(stdout, "InterpretExpression> read %d tables from multi 1D file %s\n", slices, string);
            const int code = 0, type = 0;
            const double slope = 0.0;
            h = CreateMultiSplineSpace(&slices, points, x, y, values, &top, &bottom, &code, &slope, &code, &slope,
                                       &left, &right, &type);
            if (h < 0) FPrintMessage(stderr, "\nError in InterpretExpression: unable to create multi 1D spline.\n");
        }
        std::free(points);
        std::free(x);
        std::free(y);
        std::free(values);
        return h < 0 ? -1 : Make(h, STRFUN_TABLE, 2, kT1D);
    }
    FPrintMessage(stderr, "\nError in InterpretExpression: unable to read '%s' as 2D data file.\n", string);
    int shown = expinit(string, 2, tokens);
    if (shown >= 0) expfree(&shown);
    FPrintMessage(stderr,
                  "\nError in InterpretExpression: unable to interpret the string %s as an expression or a filename.\n",
                  string);
    return -1;
}

double ComputeExpression(int handle, double x, double y)
{
    auto& table = zyr::numerics::ExpressTable();
    if (handle < 0 || handle >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "Call to ComputeExpression with an invalid index %d\n", handle);
        FPrintMessage(stderr, "No expression structure or spline has been created with this index\n");
        FPrintMessage(stderr, "Terminating program\n");
        ExitSimulation(1);
    }
    const ExpressStructure& e = table[static_cast<size_t>(handle)];
    if (e.kind == STRFUN_EXPRESSION) {
        double values[2] = {x, y};
        return EvaluateExpression(e.handle, values);
    }
    if (e.kind == STRFUN_TABLE && e.interpreted) return zyr::numerics::InterpretedValue(e, x, y);
    // A T1D object of strinit is a multiple spline too, evaluated at (x, y) like one made here.
    // Those of the other table kinds (1D to 8D, T3D) hold handles of N-dimensional or 3-D
    // multiple splines: read as linear or multiple splines they would give the values of some
    // other table, so they are refused as objects of an unknown type.
    if (e.kind == STRFUN_TABLE && e.tableKind == kT1D) return getmspl_(&e.handle, &x, &y, &kDiscontinuityOn);
    // A freed object (kind -1) is refused here as well.
    FPrintMessage(stderr, "Call to ComputeExpression with unknown object type (%d).\n", e.kind);
    ExitSimulation(1);
}

}  // extern "C"
