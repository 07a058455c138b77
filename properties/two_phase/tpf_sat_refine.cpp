// The splines of a saturation curve (cubic, Akima's slopes) run over a grid that is widest at
// the lowest temperatures, where ln p is steepest: between the traced points the curve was up
// to 0.9 % off the equilibrium (propane at 85.9 K), a saturation temperature 0.02 K off. Each
// round solves the equilibrium at two inner points of every interval still to be checked,
// compares them with the splines through the present points, and inserts them where either is
// off; the intervals whose splines the new points change are checked in the next round.
#include "properties/two_phase/tpf_sat_refine.h"

#include <algorithm>
#include <cmath>

#include "numerics/interpolation/nd_spline.h"
#include "properties/two_phase/tpf_spline_values.h"

namespace zyr::properties {

namespace {

constexpr double kTolerance = 2e-5;  // relative, p and densities
constexpr double kToleranceT = 2e-6;  // relative, T of p
constexpr double kCriticalBand = 0.5;  // K below t_crit left as traced
constexpr double kNarrowest = 1e-4;    // K: an interval this narrow is not split
constexpr int kRounds = 60;
constexpr size_t kMostPoints = 6000;

// The six curve splines through the points, with the settings of the builders.
struct Splines {
    int h[6] = {-1, -1, -1, -1, -1, -1};  // p(T), rl(T), rv(T), T(p), rl(p), rv(p)
    explicit Splines(const SatColumns& c)
    {
        const int n = static_cast<int>(c.t.size());
        const std::vector<double>* xs[6] = {&c.t, &c.t, &c.t, &c.p, &c.p, &c.p};
        const std::vector<double>* ys[6] = {&c.p, &c.rl, &c.rv, &c.t, &c.rl, &c.rv};
        for (int k = 0; k < 6; ++k) {
            int method = 2, dimension = 1, points = n, discontinuity = 0;
            int codes[2] = {1, 1}, modes[2] = {1, 1};
            double ends[2] = {0.0, 0.0};
            double* axes[1] = {const_cast<double*>(xs[k]->data())};
            h[k] = zyrsplinitnd(&method, &dimension, &points, axes, const_cast<double*>(ys[k]->data()), codes, ends,
                                modes, &discontinuity);
        }
    }
    ~Splines()
    {
        for (int& k : h)
            if (k >= 0) splfree(&k);
    }
    Splines(const Splines&) = delete;
    Splines& operator=(const Splines&) = delete;
    bool Built() const { return std::all_of(h, h + 6, [](int k) { return k >= 0; }); }

    // True when the splines hold the equilibrium m within share times the tolerances.
    bool Hold(const SatPoint& m, double share = 1.0) const
    {
        using tpf::SplineValue;
        const double tol = share * kTolerance;
        auto off = [tol](double a, double b) { return !(std::fabs(a / b - 1.0) <= tol); };
        if (off(SplineValue(h[0], m.t), m.p) || off(SplineValue(h[1], m.t), m.rl) || off(SplineValue(h[2], m.t), m.rv))
            return false;
        if (!(std::fabs(SplineValue(h[3], m.p) - m.t) <= share * kToleranceT * m.t)) return false;
        return !off(SplineValue(h[4], m.p), m.rl) && !off(SplineValue(h[5], m.p), m.rv);
    }
};

// The curves at t estimated without a solve: ln p, ln rho_l and ln rho_v interpolated in T by the
// cubic through the four points around interval i (fourth order where the curves are smooth).
// An interval whose splines hold these estimates well within the tolerance needs no solve; one
// where they do not (a real miss, or curves too steep for the estimate near t_crit) is solved.
SatPoint Estimate(const std::vector<SatPoint>& q, size_t i, double t)
{
    const size_t first = i == 0 ? 0 : std::min(i - 1, q.size() - 4);
    double lp = 0.0, ll = 0.0, lv = 0.0;
    for (size_t a = first; a < first + 4; ++a) {
        double w = 1.0;
        for (size_t b = first; b < first + 4; ++b)
            if (b != a) w *= (t - q[b].t) / (q[a].t - q[b].t);
        lp += w * std::log(q[a].p);
        ll += w * std::log(q[a].rl);
        lv += w * std::log(q[a].rv);
    }
    return {t, std::exp(lp), std::exp(ll), std::exp(lv)};
}

}  // namespace

SatColumns TpfSatColumns(const std::vector<SatPoint>& points)
{
    SatColumns c;
    for (const SatPoint& q : points) {
        c.t.push_back(q.t);
        c.p.push_back(q.p);
        c.rl.push_back(q.rl);
        c.rv.push_back(q.rv);
    }
    return c;
}

std::vector<SatPoint> TpfSatRefine(std::vector<SatPoint> points, double t_crit, const SatSolve& solve)
{
    // check[i]: the interval between points i and i + 1 is still to be checked.
    std::vector<char> check(points.size() > 1 ? points.size() - 1 : 0, 1);
    for (int round = 0; round < kRounds && points.size() < kMostPoints; ++round) {
        const Splines s(TpfSatColumns(points));
        if (!s.Built()) break;
        const size_t intervals = points.size() - 1;
        // split[i]: 3 for an interval found off (its two solved points go in), 2 for its
        // neighbours (their midpoints), so that the widths change by 3/2 at most from one
        // interval to the next: Akima's slopes take the secants unweighted by width, and an
        // abrupt change of width is an error of its own beside the mended interval.
        std::vector<int> split(intervals, 0);
        std::vector<SatPoint> thirds(2 * intervals);
        for (size_t i = 0; i < intervals; ++i) {
            const SatPoint &hi = points[i], &lo = points[i + 1];
            const double t1 = hi.t - (hi.t - lo.t) / 3.0, t2 = hi.t - 2.0 * (hi.t - lo.t) / 3.0;
            if (!check[i] || !(t1 < t_crit - kCriticalBand) || !(hi.t - lo.t > kNarrowest)) continue;
            if (points.size() >= 4 && s.Hold(Estimate(points, i, t1), 0.1) && s.Hold(Estimate(points, i, t2), 0.1))
                continue;
            if (solve(t1, hi, lo, thirds[2 * i]) && solve(t2, thirds[2 * i], lo, thirds[2 * i + 1]) &&
                !(s.Hold(thirds[2 * i]) && s.Hold(thirds[2 * i + 1])))
                split[i] = 3;
        }
        for (size_t i = 0; i < intervals; ++i) {
            if (split[i] != 3) continue;
            for (size_t j : {i - 1, i + 1})
                if (j < intervals && split[j] == 0 && points[j].t - points[j + 1].t > kNarrowest &&
                    0.5 * (points[j].t + points[j + 1].t) < t_crit - kCriticalBand)
                    split[j] = 2;
        }
        std::vector<SatPoint> next;
        std::vector<size_t> inserted;  // indices in next
        next.reserve(2 * points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            next.push_back(points[i]);
            if (i == intervals || next.size() + 2 * (points.size() - i) >= kMostPoints) continue;
            if (split[i] == 3) {
                inserted.push_back(next.size());
                next.push_back(thirds[2 * i]);
                inserted.push_back(next.size());
                next.push_back(thirds[2 * i + 1]);
            } else if (split[i] == 2) {
                SatPoint m{};
                if (solve(0.5 * (points[i].t + points[i + 1].t), points[i], points[i + 1], m)) {
                    inserted.push_back(next.size());
                    next.push_back(m);
                }
            }
        }
        if (inserted.empty()) break;
        // The slopes of the curves' splines (Akima's) at a point come from the two secants on
        // either side: a new point changes the curves over the three intervals on each side of
        // it, which are checked again.
        check.assign(next.size() - 1, 0);
        for (size_t q : inserted)
            for (size_t j = q >= 3 ? q - 3 : 0; j <= q + 2 && j < check.size(); ++j) check[j] = 1;
        points.swap(next);
    }
    return points;
}

}  // namespace zyr::properties
