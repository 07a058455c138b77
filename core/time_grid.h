// Print times on a grid origin + k interval, shared by the run drivers and the integrators that
// write print times inside a step.
#pragma once

namespace zyr::runtime {

// The print time after current on the grid origin + k interval: built by one product from the
// grid's origin, not by adding the interval again and again (which drifts: 0.1 added fifteen
// times is 1.5000000000000002). A current time off the grid (beyond a thousandth of the
// interval, as a time clamped to an end or an interval changed by the caller) starts a grid
// there: *origin becomes current.
double NextPrintTimeOnGrid(double* origin, double interval, double current);

// How far a print time may lie from a requested time tout and still be tout's own: the grid's
// print times are stretched by the communication interval's 10 epsilon per interval, and a
// host's tout and the grid round apart by a few spacings of doubles; never more than a thousandth
// of the interval, so that no print time is taken for a neighbour's. 0 for a print time that is
// not finite (an infinite interval places it at no time).
double PrintTimeSlack(double printTime, double origin, double tout, double interval);

}  // namespace zyr::runtime
