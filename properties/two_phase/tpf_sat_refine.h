// Refinement of a traced saturation curve: where the curves' splines through the traced points
// miss the phase equilibrium between two of them, the equilibria there become points of their
// own, until every interval holds the equilibrium at its two inner third points.
#pragma once

#include <functional>
#include <vector>

namespace zyr::properties {

// One traced point: temperature (K), pressure (Pa), liquid and vapour density (kg/m3).
struct SatPoint {
    double t, p, rl, rv;
};

// The phase equilibrium at t between two neighbouring points (hi at the higher temperature);
// false when the solve does not give one that lies between them.
using SatSolve = std::function<bool(double t, const SatPoint& hi, const SatPoint& lo, SatPoint& out)>;

// The points (decreasing temperature, the critical point first) with equilibria inserted at the
// third points of the intervals where the splines of the curves (p, rho_l and rho_v of T; T,
// rho_l and rho_v of p; the builders' settings) are off either solved point by more than 2e-6
// (T) or 2e-5 (the others) relative, and at the midpoints of their neighbours. Intervals that
// reach within 0.5 K of t_crit, where the densities have a vertical tangent, are left as
// traced; at most 6000 points.
std::vector<SatPoint> TpfSatRefine(std::vector<SatPoint> points, double t_crit, const SatSolve& solve);

// The columns of the points, for the spline builders.
struct SatColumns {
    std::vector<double> t, p, rl, rv;
};
SatColumns TpfSatColumns(const std::vector<SatPoint>& points);

}  // namespace zyr::properties
