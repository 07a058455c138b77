// N-dimensional splines by handle: tables over up to eight axes interpolated by constant steps,
// multilinearly or by a tensor-product cubic, with derivatives, integrals of one-axis tables,
// extrapolation and interval locking under the discontinuity protocol.
//
// Handles index a process-wide table of records that grows by one record at a time; a freed
// record's slot is handed out again by the next creation. The table is emptied at the end of
// the run through the at-end registry. Every routine takes its arguments by address.
//
// Tables are stored with the first axis varying fastest and every axis strictly increasing (a
// decreasing axis is reversed with its data). Axes with at most one point take no part in the
// interpolation: they are moved behind the active axes, and the coordinates, derivative
// directions and derivative results of those axes are ignored or zero.
#pragma once

extern "C" {

enum { ND_SPLINE_MAX_DIMENSION = 8, ND_SPLINE_MAX_CUBIC_DIMENSION = 5 };
enum { ND_SPLINE_CONSTANT = 0, ND_SPLINE_LINEAR = 1, ND_SPLINE_CUBIC = 2 };

// Creators: a handle >= 0, or -1 after a message on the error stream.
int csplinitnd(int* dimension, int* points, double** axes, double* values, int* codes, int* discontinuity);
int lsplinitnd(int* dimension, int* points, double** axes, double* values, int* codes, int* discontinuity);
int zyrsplinitnd(int* method, int* dimension, int* points, double** axes, double* values, int* codes,
                 double* boundaryValues, int* extrapolationModes, int* discontinuity);
int cubsplinitnd(int* dimension, int* points, double** axes, double* values, int* codes, double* boundaryValues,
                 int* extrapolationModes, int* discontinuity);

// Maintenance: 1 on success, 0 after a message.
int splfree(int* handle);
int splreorder(int* handle, int* order);
int splsetpt(int* handle, int* index, double* value);
int splxtime(int* handle, int* axis, int* flag);
void FreeAllNdSplines(int status, int unused);

// Evaluation: 1 when the result was written, 0 after a message. Coordinates are given in the
// caller's axis order; directions are caller axis numbers from 1.
int spleval(int* handle, double* x, double* value);
int splevalv(int* handle, ...);
int splevald(int* handle, int* direction, double* x, double* derivative);
int splevalvd(int* handle, int* direction, ...);
int splevalalld(int* handle, double* x, double* gradient);
int splevalvalld(int* handle, ...);
int splevald2(int* handle, int* directions, double* x, double* derivative);
int splevalvd2(int* handle, int* directions, ...);
// The upper triangle of the second-derivative matrix, packed row by row: d(d+1)/2 entries.
int splevalalld2(int* handle, double* x, double* packed);
int splevalvalld2(int* handle, ...);
int splevali(int* handle, double* x, double* integral);
int splextrapol(int* handle, double* x);

// The number of records in the table (live and free), for tests and diagnostics.
int GetNdSplineCount(void);

}  // extern "C"

namespace zyr::numerics {

// zyrsplinitnd, with the slope at every knot of a one-axis table given (null: the method's).
int CreateCubic(int* method, int* dimension, int* points, double** axes, double* values, int* codes,
                double* boundaryValues, int* extrapolationModes, int* discontinuity, const double* givenSlopes);

// A one-axis cubic spline handle whose pieces are the cubic Hermite interpolants of the values y
// and slopes at the strictly increasing knots x (so exact for any function that is a cubic
// between knots), with extrapolation modes as zyrsplinitnd's (1 linear, 2 cubic); -1 after a
// message.
int HermiteSplineOfSlopes(int n, double* x, double* y, const double* slopes, int lowMode, int highMode);

}  // namespace zyr::numerics
