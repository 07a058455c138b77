// Materials whose properties are expressions of T or 1-D tables (linear or cubic splines), and the
// enthalpy law that the library derives from any specific-heat law.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "numerics/interpolation/nd_spline.h"
#include "numerics/tables/table_readers.h"
#include "core/messages.h"
#include "core/zyr_system.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/materials/th_materials_impl.h"

namespace {

using zyr::submodels::thermal::CheckDomain;
using zyr::submodels::thermal::ExpressionOfT;
using zyr::submodels::thermal::NewEntry;
using zyr::submodels::thermal::ReadPropertyTable;

struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};
using Array = std::unique_ptr<double, FreeDeleter>;

// Number of points of the specific-heat sampling of an expression law.
constexpr int kExpressionGrid = 10000;
// Parts into which the enthalpy grid of a cubic-spline specific heat cuts every interval of the
// grid of linear laws. Its enthalpy is quartic between the table's points, and the enthalpy's
// Hermite pieces through the grid depart from it by at most step^4 / 384 |d3cp/dT3|: cut in 8,
// by less than 1e-7 of a rise of a few kelvin inside a table of three points.
constexpr int kCubicParts = 8;
// Largest number of points a table's enthalpy grid adds on either side to reach the domain's ends.
constexpr int kExtensionPoints = 1000;

// A one-dimensional linear spline with the given out-of-range modes; -1 on failure.
int LinearSpline(int n, double* x, double* y, int lowMode, int highMode, int discontinuity)
{
    int dimension = 1, points = n;
    double* axes[1] = {x};
    int codes[2] = {lowMode, highMode};
    return lsplinitnd(&dimension, &points, axes, y, codes, &discontinuity);
}

// A one-dimensional cubic spline (coefficient method 1); -1 on failure.
int CubicSpline(int n, double* x, double* y, int lowCode, int highCode, double lowValue, double highValue, int lowMode,
                int highMode, int discontinuity)
{
    int method = 1, dimension = 1, points = n;
    double* axes[1] = {x};
    int codes[2] = {lowCode, highCode};
    double values[2] = {lowValue, highValue};
    int modes[2] = {lowMode, highMode};
    return zyrsplinitnd(&method, &dimension, &points, axes, y, codes, values, modes, &discontinuity);
}

// The temperature grid on which a spline or expression specific heat is integrated.
std::vector<double> EnthalpyGrid(int kind, const double* x, int count, double tmin, double tmax)
{
    std::vector<double> grid;
    if (kind == TH_LAW_EXPRESSION) {
        const double a = tmin - 0.1 * (tmax - tmin), b = tmax + 0.1 * (tmax - tmin);
        grid.reserve(kExpressionGrid);
        for (int i = 0; i < kExpressionGrid; ++i) grid.push_back(a + (b - a) * i / (kExpressionGrid - 1));
        return grid;
    }
    if (!x || count < 2) return grid;
    // A table written downwards gives the same grid as written upwards: the margins and the
    // extensions to the domain's ends are laid out along the rising axis.
    std::vector<double> rising(x, x + count);
    if (rising.back() < rising.front()) std::reverse(rising.begin(), rising.end());
    x = rising.data();
    const double D = x[count - 1] - x[0];
    // Where the validity domain reaches beyond the table's 20 % margins, the grid goes on to the
    // domain's ends in steps of at most 5 % of the table's width (at most kExtensionPoints a
    // side), so that the enthalpy is the integral of the specific heat's own extrapolation there
    // rather than a straight line from the last margin point. An end that is not finite adds
    // nothing.
    auto extension = [&](double from, double to) {
        std::vector<double> points;
        const double width = std::fabs(to - from);
        if (!std::isfinite(to) || !std::isfinite(width) || !(width > 0.0)) return points;
        const double steps = std::ceil(width / (0.05 * D));
        const int m = static_cast<int>(std::min(steps, static_cast<double>(kExtensionPoints)));
        for (int i = 1; i <= m; ++i) points.push_back(i == m ? to : from + (to - from) * (i / static_cast<double>(m)));
        return points;
    };
    const double lo = x[0] - 0.20 * D, hi = x[count - 1] + 0.20 * D;
    std::vector<double> below = tmin < lo ? extension(lo, tmin) : std::vector<double>();
    std::vector<double> above = tmax > hi ? extension(hi, tmax) : std::vector<double>();
    grid.reserve(static_cast<size_t>(5 * count + 4) + below.size() + above.size());
    grid.assign(below.rbegin(), below.rend());
    for (double f : {0.20, 0.15, 0.10, 0.05}) grid.push_back(x[0] - f * D);
    for (int j = 0; j + 1 < count; ++j)
        for (int i = 0; i < 5; ++i) grid.push_back(x[j] + (i / 5.0) * (x[j + 1] - x[j]));
    grid.push_back(x[count - 1]);
    for (double f : {0.05, 0.10, 0.15, 0.20}) grid.push_back(x[count - 1] + f * D);
    grid.insert(grid.end(), above.begin(), above.end());
    // A cyclic table repeats its points beyond its ends, and its pieces meet there too: the
    // repeated points within the grid are grid points as well (harmless for the other modes), as
    // many as the extensions may hold.
    const double first = grid.front(), last = grid.back();
    const size_t laid = grid.size(), most = laid + 2 * static_cast<size_t>(kExtensionPoints);
    for (int side : {-1, 1})
        for (double k = side; std::fabs(k) * D <= last - first && grid.size() < most; k += side)
            for (int j = 0; j < count && grid.size() < most; ++j) {
                const double t = x[j] + k * D;
                if (t > first && t < last) grid.push_back(t);
            }
    if (grid.size() > laid) {
        // A repeated point within 1e-9 of the table's width of a grid point is that point: kept
        // both, they would leave an interval too short to cut or integrate.
        std::sort(grid.begin(), grid.end());
        grid.erase(std::unique(grid.begin(), grid.end(), [&](double a, double b) { return b - a <= 1e-9 * D; }),
                   grid.end());
    }
    return grid;
}

// The specific heat at every grid point. Inside the validity domain the law must give a finite
// value. The points beyond it only carry the enthalpy's extrapolation: there a law that fails or
// is not finite (1000*sqrt(T) below 0 degC on a domain from 1 degC) holds the value of the
// nearest point towards the domain, from that point outwards, instead of refusing a material
// that is sound on its domain. Those probes are made quietly. False when a point inside fails.
bool SampleSpecificHeat(const ThPhaseLaws& laws, const std::vector<double>& grid, std::vector<double>* cp)
{
    const size_t n = grid.size();
    cp->assign(n, 0.0);
    std::vector<char> finite(n, 0);
    auto inside = [&](size_t i) { return grid[i] >= laws.tmin && grid[i] <= laws.tmax; };
    const bool expression = laws.kind[TH_SPECIFIC_HEAT] == TH_LAW_EXPRESSION;
    int quiet = expression ? expgetquieteval() : 0;
    for (size_t i = 0; i < n; ++i) {
        if (inside(i)) continue;
        if (expression) {
            int silent = 2;
            expsetquieteval(&silent);
        }
        finite[i] = zyr::submodels::thermal::LawValue(laws, TH_SPECIFIC_HEAT, grid[i], &(*cp)[i]) == 0 &&
                    std::isfinite((*cp)[i]);
        if (expression) expsetquieteval(&quiet);
    }
    size_t first = n, last = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!inside(i)) continue;
        if (zyr::submodels::thermal::LawValue(laws, TH_SPECIFIC_HEAT, grid[i], &(*cp)[i]) != 0 ||
            !std::isfinite((*cp)[i]))
            return false;
        finite[i] = 1;
        if (first == n) first = i;
        last = i;
    }
    if (first == n) return std::find(finite.begin(), finite.end(), 0) == finite.end();
    for (size_t i = last + 1; i < n; ++i)
        if (!finite[i] || !finite[i - 1]) {
            (*cp)[i] = (*cp)[i - 1];
            finite[i] = 0;
        }
    for (size_t i = first; i-- > 0;)
        if (!finite[i] || !finite[i + 1]) {
            (*cp)[i] = (*cp)[i + 1];
            finite[i] = 0;
        }
    return true;
}

// The cubic Hermite value at t of the pieces through (g, h) with slopes cp at the points, the end
// slope continued beyond the ends (as the enthalpy spline's linear extrapolation does).
double HermiteAt(const std::vector<double>& g, const std::vector<double>& h, const std::vector<double>& cp, double t)
{
    if (t <= g.front()) return h.front() + cp.front() * (t - g.front());
    if (t >= g.back()) return h.back() + cp.back() * (t - g.back());
    const size_t i = static_cast<size_t>(std::upper_bound(g.begin(), g.end(), t) - g.begin()) - 1;
    const size_t j = i + 1;
    const double w = g[j] - g[i], u = (t - g[i]) / w;
    const double h00 = (1.0 + 2.0 * u) * (1.0 - u) * (1.0 - u), h10 = u * (1.0 - u) * (1.0 - u);
    const double h01 = u * u * (3.0 - 2.0 * u), h11 = u * u * (u - 1.0);
    return h00 * h[i] + h10 * w * cp[i] + h01 * h[j] + h11 * w * cp[j];
}

// The enthalpy at the grid points, counted from 0 degC, and the specific heat there, its slope.
// Every point of a table law is a grid point (a cubic law's grid cuts every interval in
// kCubicParts), so that on every grid interval the specific heat is one polynomial piece of at
// most third degree: Simpson's rule integrates it exactly, and the cubic Hermite pieces through
// the enthalpies with cp as their slopes are the enthalpy itself for a linear law (quadratic
// pieces) and within step^4 / 384 |cp'''| of it for a cubic one. An expression is sampled on its
// fine grid the same way. Deliberately not the rule of a natural cubic spline through integrals
// of a linear sampling: at a kink of cp it overshoots between the points (1.6e-4 of the rise for
// (0, 800), (50, 1000), (100, 900); 1.9e-2 across a 2 K peak), so that a capacity's energy was
// not the heat it received. The samples beyond the domain hold as SampleSpecificHeat holds them.
bool IntegrateSpecificHeat(const ThPhaseLaws& laws, std::vector<double>* points, std::vector<double>* h,
                           std::vector<double>* slopes)
{
    if (laws.kind[TH_SPECIFIC_HEAT] == TH_LAW_CUBIC_SPLINE) {
        std::vector<double> grid;
        grid.reserve(static_cast<size_t>(kCubicParts) * points->size());
        for (size_t i = 0; i + 1 < points->size(); ++i) {
            const double a = (*points)[i], b = (*points)[i + 1];
            grid.push_back(a);
            for (int j = 1; j < kCubicParts; ++j) grid.push_back(a + (b - a) * (j / static_cast<double>(kCubicParts)));
        }
        grid.push_back(points->back());
        points->swap(grid);
    }
    const std::vector<double>& g = *points;
    const size_t n = g.size();
    std::vector<double> nodes(2 * n - 1);
    for (size_t i = 0; i < n; ++i) {
        nodes[2 * i] = g[i];
        if (i + 1 < n) nodes[2 * i + 1] = 0.5 * (g[i] + g[i + 1]);
    }
    std::vector<double> cp;
    if (!SampleSpecificHeat(laws, nodes, &cp)) return false;
    h->assign(n, 0.0);
    slopes->assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) (*slopes)[i] = cp[2 * i];
    for (size_t i = 0; i + 1 < n; ++i)
        (*h)[i + 1] = (*h)[i] + (g[i + 1] - g[i]) / 6.0 * (cp[2 * i] + 4.0 * cp[2 * i + 1] + cp[2 * i + 2]);
    // An integral that overflows is left to the enthalpy spline's creation to refuse.
    const double atZero = HermiteAt(g, *h, *slopes, 0.0);
    for (double& v : *h) v -= atZero;
    return true;
}

}  // namespace

namespace zyr::submodels::thermal {

bool ReadPropertyTable(const char* path, int property, bool convertUnits, int* n, double** x, double** y)
{
    *n = -1;
    *x = nullptr;
    *y = nullptr;
    if (!path) return false;  // no file named: refused like an empty name
    if (convertUnits) {
        std::string unit = thPropertyUnits[property], axis = "degC";
        char* units[2] = {unit.data(), axis.data()};
        rtable1du(path, n, x, y, units);
    } else {
        rtable1d(path, n, x, y);
    }
    if (*n < 1 || !*x || !*y) {
        std::free(*x);
        std::free(*y);
        *x = nullptr;
        *y = nullptr;
        return false;
    }
    return true;
}

int ExpressionOfT(const char* text)
{
    if (!text) return -1;
    std::string name = "T";
    char* names[1] = {name.data()};
    return expinitquiet(GetCurrentSystem(), text, 1, names, 1);
}

}  // namespace zyr::submodels::thermal

namespace {

// The enthalpy spline's handle as the phase's enthalpy law: status 0, or 2 after the message when
// the spline could not be made (handle -1).
int StoreEnthalpy(ThSolidProp* material, ThPhaseLaws& laws, int handle)
{
    if (handle < 0) {
        // One text for both phases: the liquid enthalpy is built by the same routine.
        FPrintMessage(stderr, "\nCannot create solid properties for %s of thermal material with solid type index %d\n",
                      thPropertyNames[TH_ENTHALPY], material->solidIndex);
        return 2;
    }
    laws.kind[TH_ENTHALPY] = TH_LAW_CUBIC_SPLINE;
    laws.handle[TH_ENTHALPY] = handle;
    return 0;
}

}  // namespace

extern "C" {

int thBuildEnthalpy(ThSolidProp* material, int phase, const double* abscissae, int count)
{
    ThPhaseLaws& laws = phase == 0 ? material->solid : material->liquid;
    const int k = laws.kind[TH_SPECIFIC_HEAT];
    if (k == TH_LAW_CONSTANT || k == TH_LAW_POLYNOMIAL) {
        // The integral of the specific-heat polynomial from its reference temperature (0 degC for
        // a constant): c1 * (d + c3 d^2 / 2 + c4 d^3 / 3).
        const double* cp = laws.c[TH_SPECIFIC_HEAT];
        double* h = laws.c[TH_ENTHALPY];
        laws.kind[TH_ENTHALPY] = TH_LAW_POLYNOMIAL;
        h[0] = cp[0];
        h[1] = cp[1];
        h[2] = 0.0;
        h[3] = 1.0;
        h[4] = cp[3] * 0.5;
        h[5] = cp[4] / 3.0;
        return 0;
    }
    std::vector<double> grid = EnthalpyGrid(k, abscissae, count, laws.tmin, laws.tmax);
    std::vector<double> h, slopes;
    if (grid.size() < 2 || !IntegrateSpecificHeat(laws, &grid, &h, &slopes)) {
        FPrintMessage(stderr, "\nCannot create properties for thermal material with solid type index %d\n",
                      material->solidIndex);
        return 2;
    }
    const int n = static_cast<int>(grid.size());
    return StoreEnthalpy(material, laws,
                         zyr::numerics::HermiteSplineOfSlopes(n, grid.data(), h.data(), slopes.data(), 1, 1));
}

int RegisterThSolidProps_(char* density, char* specificHeat, char* conductivity, int* splineType, int* linearMode,
                          int* cubicBoundary, int* cubicMode, double* start, double* end, double* tmin, double* tmax,
                          int* index)
{
    ThSolidProp* m = NewEntry(*index);
    if (!m) return -1;
    if (*splineType != 1 && *splineType != 2) {
        FPrintMessage(stderr, "\nWrong type of spline (%d).\n", *splineType);
        return -1;
    }
    const char* texts[3] = {density, specificHeat, conductivity};
    std::vector<double> cpAxis;
    for (int p = 0; p < 3; ++p) {
        const int expression = ExpressionOfT(texts[p]);
        if (expression >= 0) {
            m->solid.kind[p] = TH_LAW_EXPRESSION;
            m->solid.handle[p] = expression;
            continue;
        }
        int n = 0;
        double *xr = nullptr, *yr = nullptr;
        if (!ReadPropertyTable(texts[p], p, true, &n, &xr, &yr)) {
            FPrintMessage(stderr, "\nInvalid file \"%s\" for solid %s of thermal material with solid type index %d\n",
                          texts[p] ? texts[p] : "", thPropertyNames[p], *index);
            return -1;
        }
        Array x(xr), y(yr);
        int handle = -1;
        if (*splineType == 1) {
            m->solid.kind[p] = TH_LAW_LINEAR_SPLINE;
            handle = LinearSpline(n, x.get(), y.get(), *linearMode, *linearMode, 0);
        } else {
            m->solid.kind[p] = TH_LAW_CUBIC_SPLINE;
            handle = CubicSpline(n, x.get(), y.get(), *cubicBoundary, *cubicBoundary, start[p], end[p], *cubicMode,
                                 *cubicMode, 0);
        }
        if (handle < 0) {
            FPrintMessage(stderr,
                          "\nCannot create solid properties for %s of thermal material with solid type index %d\n",
                          thPropertyNames[p], *index);
            return -1;
        }
        m->solid.handle[p] = handle;
        if (p == TH_SPECIFIC_HEAT) cpAxis.assign(x.get(), x.get() + n);
    }
    if (CheckDomain(*tmin, *tmax, "solid") != 0) return -1;
    m->solid.tmin = *tmin;
    m->solid.tmax = *tmax;
    return thBuildEnthalpy(m, 0, cpAxis.data(), static_cast<int>(cpAxis.size())) == 0 ? 0 : -1;
}

int RegisterThSolidFileProps_(int splineChoice, int linearMode, int splineOption, int cubicBoundary, int cubicMode,
                              double startValue, double endValue, const char* densityFile, const char* specificHeatFile,
                              const char* conductivityFile, int index)
{
    ThSolidProp* m = NewEntry(index);
    if (!m) return -1;
    const char* files[3] = {densityFile, specificHeatFile, conductivityFile};
    Array x[3], y[3];
    int n[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p) {
        double *xr = nullptr, *yr = nullptr;
        if (!ReadPropertyTable(files[p], p, false, &n[p], &xr, &yr)) {
            FPrintMessage(stderr, "\nThe %s data file '%s' is not correctly defined.\n", thPropertyNames[p],
                          files[p] ? files[p] : "");
            return -1;
        }
        x[p].reset(xr);
        y[p].reset(yr);
    }
    if (splineChoice != 0 && splineChoice != 1) {
        FPrintMessage(stderr, "\n Choice of linear and cubic splines must be either 0 or 1.");
        return -1;
    }
    double tmin = 0.0, tmax = 0.0;
    for (int p = 0; p < 3; ++p) {
        int handle = -1;
        if (splineChoice == 0) {
            m->solid.kind[p] = TH_LAW_LINEAR_SPLINE;
            handle = LinearSpline(n[p], x[p].get(), y[p].get(), linearMode, linearMode, splineOption);
        } else {
            m->solid.kind[p] = TH_LAW_CUBIC_SPLINE;
            handle = CubicSpline(n[p], x[p].get(), y[p].get(), cubicBoundary, cubicBoundary, startValue, endValue,
                                 cubicMode, cubicMode, splineOption);
        }
        if (handle < 0) {
            FPrintMessage(stderr,
                          "\nCannot create solid properties for %s of thermal material with solid type index %d\n",
                          thPropertyNames[p], index);
            return -1;
        }
        m->solid.handle[p] = handle;
        // The domain runs from the largest first abscissa to the smallest last one: tables written
        // downwards leave it empty and are refused below.
        const double first = x[p].get()[0], last = x[p].get()[n[p] - 1];
        if (p == 0 || first > tmin) tmin = first;
        if (p == 0 || last < tmax) tmax = last;
    }
    if (!(tmax > tmin)) {
        FPrintMessage(stderr,
                      "\nMinimal temperature should be lower than maximal temperature for solid validity domain.\n");
        FPrintMessage(stderr, "\nCheck your data files.\n");
        return -1;
    }
    m->solid.tmin = tmin;
    m->solid.tmax = tmax;
    return thBuildEnthalpy(m, 0, x[TH_SPECIFIC_HEAT].get(), n[TH_SPECIFIC_HEAT]) == 0 ? 0 : -1;
}

}  // extern "C"
