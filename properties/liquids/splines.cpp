#include "properties/liquids/splines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <vector>

#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "numerics/solve/root_finding.h"
#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/diesel.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/sound_speed.h"
#include "core/messages.h"

using namespace zyr::properties::liquids;

namespace {

// The shared isentropic search: a fluid, a pressure, optional gas fractions and the target
// entropy. Each residual builds a fresh state so that no cached value of another temperature or
// pressure is reused.
struct SearchState {
    int index = -1;
    double p = 0.0;
    double T = 0.0;
    double* xt = nullptr;
    double* xu = nullptr;
    double target = 0.0;
    // Gas fractions that the search owns, for builders that hold them fixed.
    double xtOwn = 0.0;
    double xuOwn = 0.0;
};
SearchState g_search;

// Work arrays live in vectors so that a fatal stop thrown from inside a table loop releases them.
std::vector<double> Allocate(size_t count, const char* routine)
{
    try {
        return std::vector<double>(count);
    } catch (const std::bad_alloc&) {
        FatalAllocError(routine);
    }
}

// Holds the registry's quiet flag at 1 and then sets it to `after`: the caller's value for the
// isentropic builders, 0 for the gamma builder.
class QuietScope {
public:
    QuietScope() : after_(thh_get_quiet()) { thh_set_quiet(1); }
    explicit QuietScope(int after) : after_(after) { thh_set_quiet(1); }
    ~QuietScope() { thh_set_quiet(after_); }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    int after_;
};

// Moves the estimate Te to the root of the residual r nearest Te where the entropy rises through
// the target (cp > 0), bracketed in steps of 1 K outwards from Te within 10 K: across a vapour
// band the entropy of one pressure need not rise over 10 K, so brackets of Te +- 5 and +- 10 K
// could hold no sign change or the step of a band edge instead of the isentrope. Where no root
// lies within 10 K, the rising root over the fluid's temperature range stands. False (Te
// unchanged) where neither search finds a root.
bool RisingRootNear(double* Te, RootFunction r)
{
    const double T0 = *Te;
    double below[11], above[11];  // residuals at Te - k and Te + k
    double t = T0;
    below[0] = above[0] = r(&t);
    auto rising = [](double fl, double fr) { return fl >= 0.0 && fr <= 0.0; };
    for (int k = 1; k <= 10; ++k) {
        t = T0 - k;
        below[k] = r(&t);
        t = T0 + k;
        above[k] = r(&t);
        double lo = 0.0, hi = 0.0, fl = 0.0, fr = 0.0;
        if (rising(below[k], below[k - 1])) {
            lo = T0 - k;
            hi = T0 - (k - 1);
            fl = below[k];
            fr = below[k - 1];
        } else if (rising(above[k - 1], above[k])) {
            lo = T0 + (k - 1);
            hi = T0 + k;
            fl = above[k - 1];
            fr = above[k];
        } else {
            continue;
        }
        double x = 0.5 * (lo + hi);
        int max = 1000, ier = 0;
        nlsolvb(&lo, &x, &hi, &fl, &fr, r, &max, &ier);
        if (ier == 1) *Te = x;
        return ier == 1;
    }
    // The estimates (a path integral at the start temperature) miss by more than 10 K where the
    // isentrope starts deep in the vapour below the band: a node started at 1000 Pa under model 1
    // kept 36.8 for 26.4 degC, one started at 1 Pa 3.4e5 degC. The liquid, the band and the vapour
    // share one Gibbs function, so the entropy rises with T and its root over the fluid's range is
    // the isentrope's. (A residual that is not a number brackets nothing.)
    const th_fluid* f = thh_fluid_record(&g_search.index);
    double lo = f->T_min + 0.01, hi = f->T_max - 0.01;
    double fl = r(&lo), fr = r(&hi);
    if (!(hi > lo) || !rising(fl, fr)) return false;
    double x = 0.5 * (lo + hi);
    int max = 1000, ier = 0;
    nlsolvb(&lo, &x, &hi, &fl, &fr, r, &max, &ier);
    if (ier == 1) *Te = x;
    return ier == 1;
}

// The isentrope's temperature at the search pressure, searched from the temperature T of a
// neighbouring point of it: the entropy rises with T (cp > 0), so the residual's sign at T tells
// the side of the root, and the bracket widens from T by `step`, doubled at each try, on that
// side (above absolute zero). Where no bracket is found or the search fails, T stands and *found
// (when given) is false.
double RootFromNeighbour(double T, double step, bool* found)
{
    if (found) *found = false;
    double a = T, fa = thh_entropy_residual(&a);
    if (fa == 0.0) {
        if (found) *found = true;
        return T;
    }
    if (!std::isfinite(fa)) return T;
    const double direction = fa < 0.0 ? -1.0 : 1.0;
    const double lowest = -kT0 + 1e-6;
    double h = std::fmax(std::fabs(step), 0.01);
    for (int k = 0; k < 64 && a > lowest; ++k, h *= 2.0) {
        double b = std::fmax(a + direction * h, lowest), fb = thh_entropy_residual(&b);
        if (!std::isfinite(fb)) return T;
        if ((fa < 0.0) != (fb < 0.0) || fb == 0.0) {
            double lo = std::fmin(a, b), hi = std::fmax(a, b), fl = lo == a ? fa : fb, fr = lo == a ? fb : fa;
            double x = 0.5 * (lo + hi);
            int max = 1000, ier = 0;
            nlsolvb(&lo, &x, &hi, &fl, &fr, thh_entropy_residual, &max, &ier);
            if (ier != 1) return T;
            if (found) *found = true;
            return x;
        }
        a = b;
        fa = fb;
    }
    return T;
}

// The isentrope's temperature at the search pressure from a close estimate Te: secant steps on
// the entropy residual from Te and Te + 0.01 K until a step is below 1e-7 K (two or three
// residuals where the estimate is within hundredths of a kelvin, against some ten of the
// bracketing search). Steps that grow beyond 1 K, or no such step within six, leave it to the
// bracketing search from the neighbour's temperature T with the first step `step`.
double RootNearEstimate(double Te, double T, double step)
{
    double a = Te, b = Te + 0.01;
    double fa = thh_entropy_residual(&a), fb = thh_entropy_residual(&b);
    for (int k = 0; k < 6 && std::isfinite(fa) && std::isfinite(fb) && fb != fa; ++k) {
        const double c = b - fb * (b - a) / (fb - fa);
        if (!std::isfinite(c) || std::fabs(c - b) > 1.0) break;
        if (std::fabs(c - b) < 1e-7) return c;
        a = b;
        fa = fb;
        b = c;
        fb = thh_entropy_residual(&b);
    }
    return RootFromNeighbour(T, step, nullptr);
}

// The node axis below the first point of its band axis (cavitation models), on the isentrope of
// the search state (its target and gas fractions), given the band axis `p` and its values `T`.
// Each step down takes the pressure ratio that moves the isentrope by about kLowStep K at the
// slope of the step before (at most kLowRatio); the steps end where the temperature is within
// kFloorGap K of the floor's, whose point (0 Pa) closes the axis: below the band T goes as
// T(0) + c p^(1 - 1/n) (vapour and gas volumes as p^(-1/n)), unbounded in slope at the floor.
// A pressure `through` between the floor and the first point is made a point of its own (a
// node's start below the band). Returns the points and values from the floor up.
constexpr double kLowStep = 1.0;
constexpr double kLowRatio = 2.5;
constexpr double kLowGrowth = 1.5;
constexpr double kFloorGap = 0.1;
constexpr int kMaxLowPoints = 80;
// The floor itself (0 Pa, where the properties ask the run for a smaller step) is read at a
// pressure whose isentrope equals the floor's to rounding.
constexpr double kFloorStandIn = 1e-30;

void LowAxis(const double* p, const double* T, double through, std::vector<double>* lowP, std::vector<double>* lowT)
{
    std::vector<double> down, values;
    bool floorFound = false;
    g_search.p = kFloorStandIn;
    const double Tfloor = RootFromNeighbour(T[0], 1.0, &floorFound);
    double pk = p[0], Tk = T[0];
    double last = p[1] > p[0] ? std::log(p[1] / p[0]) : std::log(kLowRatio);  // the last step in ln p
    double slope = (T[1] - T[0]) / last;                                         // K per unit ln p
    while (static_cast<int>(down.size()) < kMaxLowPoints && !(floorFound && std::fabs(Tk - Tfloor) <= kFloorGap)) {
        double lnr = std::fmin(std::log(kLowRatio), kLowGrowth * last);
        if (std::fabs(slope) * lnr > kLowStep) lnr = std::fmax(kLowStep / std::fabs(slope), 0.01);
        last = lnr;
        double pn = pk * std::exp(-lnr);
        if (pn < through && std::log(pk / through) > 1e-3) {
            pn = through;
            lnr = std::log(pk / through);
        }
        g_search.p = pn;
        const double Tn = RootNearEstimate(Tk - slope * lnr, Tk, slope * lnr);
        slope = (Tk - Tn) / lnr;
        down.push_back(pn);
        values.push_back(Tn);
        pk = pn;
        Tk = Tn;
    }
    lowP->assign(1, 0.0);
    lowT->assign(1, floorFound ? Tfloor : Tk);
    lowP->insert(lowP->end(), down.rbegin(), down.rend());
    lowT->insert(lowT->end(), values.rbegin(), values.rend());
}

// The isentrope's range of temperatures: up to the fluid's upper limit, and down to absolute zero
// (below the fluid's lower limit, which the properties only warn of, an isentrope through the
// vapour goes on cooling towards the pressure floor).
constexpr double kLowestIsentrope = -kT0 + 1e-6;
double HighestIsentrope(const th_fluid* f) { return f->T_max; }

// The root of the search state's entropy residual nearest `hint` over the isentrope's range: from
// the hint (inside the range) outwards, in steps doubling from 0.05 K, to the side the residual's
// sign gives (the entropy rises with T), then bracketed. False where the residual keeps its sign
// to the end of the range, *T then being that end (the limit the isentrope runs out at).
bool IsentropeRoot(double hint, double* T)
{
    const double lo = kLowestIsentrope, hi = HighestIsentrope(thh_fluid_record(&g_search.index));
    double a = std::isfinite(hint) ? std::clamp(hint, lo, hi) : 0.5 * (lo + hi);
    double fa = thh_entropy_residual(&a);
    if (!std::isfinite(fa)) {
        const th_fluid* f = thh_fluid_record(&g_search.index);
        a = 0.5 * (f->T_min + f->T_max);
        fa = thh_entropy_residual(&a);
    }
    *T = a;
    if (!std::isfinite(fa)) return false;
    if (fa == 0.0) return true;
    const bool up = fa > 0.0;  // the entropy lies below the target: the root is warmer
    const double end = up ? hi : lo;
    for (double h = 0.05;; h *= 2.0) {
        double b = up ? std::fmin(a + h, hi) : std::fmax(a - h, lo);
        double fb = thh_entropy_residual(&b);
        if (!std::isfinite(fb)) break;
        if (fb == 0.0) {
            *T = b;
            return true;
        }
        if ((fb > 0.0) != (fa > 0.0)) {
            double l = std::fmin(a, b), r = std::fmax(a, b), fl = l == a ? fa : fb, fr = l == a ? fb : fa;
            double x = 0.5 * (l + r);
            int max = 1000, ier = 0;
            nlsolvb(&l, &x, &r, &fl, &fr, thh_entropy_residual, &max, &ier);
            if (ier != 1) {
                // Bisection where the secant search gives up.
                l = std::fmin(a, b);
                r = std::fmax(a, b);
                fl = l == a ? fa : fb;
                for (int k = 0; k < 80 && r - l > 1e-9; ++k) {
                    double m = 0.5 * (l + r), fm = thh_entropy_residual(&m);
                    ((fm > 0.0) == (fl > 0.0) ? l : r) = m;
                }
                x = 0.5 * (l + r);
            }
            *T = x;
            return true;
        }
        if (b == end) break;
        a = b;
        fa = fb;
    }
    *T = end;
    return false;
}

// Moves the estimate Te onto the isentrope at the search pressure (see RisingRootNear); where
// that search finds no root, to the root nearest Te over the isentrope's range, and where there is
// none to the limit the isentrope runs out at: no table keeps an estimate off its isentrope (kept,
// they spoiled the cubic at pressures whose root is in range).
void IsentropicCorrection(double* Te)
{
    if (!RisingRootNear(Te, thh_entropy_residual)) IsentropeRoot(*Te, Te);
}

double EntropyAt(int index, double p, double T, double* xt, double* xu);

// Reads of the isentrope splines. Every value of an isentrope table is a root of the library's
// entropy at its point (the start's entropy), or the limit of the isentrope's range where none lies
// in it; between the points the cubic may still miss the root. So every read checks its answer with
// one entropy evaluation: the answer stands where it lies within the table's axes and its entropy
// within the tolerance of the start's, that is kIsentropeTolerance K at half the least slope ds/dT
// met at the table's points; otherwise the read solves the root directly (IsentropeRoot, from the
// answer outwards over the isentrope's range), and where no root lies in that range it refuses.
constexpr double kIsentropeTolerance = 0.05;  // K

// What the reads of one isentrope spline check against, by the spline's handle.
struct IsentropeTable {
    double entropyTolerance = 0.0;   // J/(kg K)
    double pLow = 0.0, pHigh = 0.0;  // span of the pressure axes
    double TLow = 0.0, THigh = 0.0;  // span of the start-temperature axis (the fluid's table)
    // Gas fractions of the table's entropy: the fluid's reference fractions; for a node those of a
    // one-point axis (NaN where the node's own are read).
    double xt = 0.0, xu = 0.0;
    double target = 0.0;  // the start's entropy (a node's table)
};
std::map<int, IsentropeTable> g_tables;

// The start entropy of the last read of a fluid's table (the reads of a run share their start).
struct StartEntropy {
    int handle = -1;
    double p = 0.0, T = 0.0, s = 0.0;
};
StartEntropy g_lastStart;

// Half the temperature tolerance times the least ds/dT (central differences of the library's
// entropy over 0.1 K) at the points (p[k], T[k]) with the gas fractions xt and xu; 0 where a slope
// is not positive (every read then solves its root).
double EntropyToleranceOver(int index, const double* p, const double* T, int n, double* xt, double* xu)
{
    double least = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) {
        const double slope =
            (EntropyAt(index, p[k], T[k] + 0.05, xt, xu) - EntropyAt(index, p[k], T[k] - 0.05, xt, xu)) / 0.1;
        if (!(slope > 0.0)) return 0.0;
        least = std::fmin(least, slope);
    }
    return std::isfinite(least) ? 0.5 * kIsentropeTolerance * least : 0.0;
}

// The pressure at which a read evaluates the entropy: the floor's stand-in at and below 0 Pa under
// the cavitation models (whose properties read the floor's state there).
// A pressure that is not a number stays one (the read then refuses it).
double EntropyPressure(const th_fluid* f, double p) { return f->cav_model != 0 && p <= 0.0 ? kFloorStandIn : p; }

// A read's evaluations: quiet, with the shared search state and model 3's vapour pressures as the
// caller had them afterwards (a read leaves no trace in the fluid).
class ReadScope {
public:
    explicit ReadScope(th_fluid* f) : f_(f), search_(g_search), pvaph_(f->pvaph), pvapl_(f->pvapl)
    {
        g_search = SearchState{};
    }
    ~ReadScope()
    {
        g_search = search_;
        f_->pvaph = pvaph_;
        f_->pvapl = pvapl_;
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    QuietScope quiet_;
    th_fluid* f_;
    SearchState search_;
    double pvaph_, pvapl_;
};

// The checked answer for the search state (see the rule above) given the spline's answer T: false
// where no root lies in the isentrope's range (*answer is then the limit), or where the pressure or
// the start's entropy is not finite (*answer is then NaN: the direct search would otherwise settle
// on a temperature of the fluid's range for a pressure that is not a number).
bool CheckedAnswer(double T, bool inAxes, double tolerance, double* answer, double hint = NAN)
{
    if (!std::isfinite(g_search.p) || !std::isfinite(g_search.target)) {
        *answer = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    if (inAxes && std::isfinite(T)) {
        double t = T;
        if (std::fabs(thh_entropy_residual(&t)) <= tolerance) {
            *answer = T;
            return true;
        }
    }
    return IsentropeRoot(std::isnan(hint) ? T : hint, answer);
}

// The refusal of an isentrope with no temperature in its range at pressure p (the limit stands
// when the library is quiet), or of a read whose pressure or start is not finite (limit NaN).
double RefuseIsentrope(thh_node* where, double p, double limit)
{
    char text[256];
    if (std::isnan(limit))
        snprintf(text, sizeof text, "\nThe isentrope is read at %g [barA] from a start or at a pressure that is not finite.\n",
                 p / kBar);
    else
        snprintf(text, sizeof text,
                 "\nNo temperature up to the fluid's limit (%g [degC]) lies on the isentrope at %g [barA].\n", limit,
                 p / kBar);
    thh_error(where, text);
    return limit;
}

// The read of fluid `index`'s isentrope table at p2 from (p1, T1) given the spline's answer T,
// checked (see the rule above): false where no root lies in the isentrope's range (*answer is
// then the limit). The direct road starts from `hint` where it is a number (a close neighbour's
// root), else from T.
bool FluidIsentropeRead(int index, double p2, double p1, double T1, double T, double* answer, double hint = NAN)
{
    th_fluid* f = thh_fluid_record(&index);
    const int handle = f->isent_temp_spline;
    *answer = T;
    const auto table = g_tables.find(handle);
    if (table == g_tables.end()) return true;
    const IsentropeTable& t = table->second;
    {
        ReadScope scope(f);
        double xt = t.xt, xu = t.xu;
        if (!(g_lastStart.handle == handle && g_lastStart.p == p1 && g_lastStart.T == T1)) {
            g_lastStart = StartEntropy{};
            g_lastStart.s = EntropyAt(index, EntropyPressure(f, p1), T1, &xt, &xu);
            g_lastStart.handle = handle;
            g_lastStart.p = p1;
            g_lastStart.T = T1;
        }
        g_search.index = index;
        g_search.xt = &xt;
        g_search.xu = &xu;
        g_search.target = g_lastStart.s;
        g_search.p = EntropyPressure(f, p2);
        const bool inAxes =
            p2 >= t.pLow && p2 <= t.pHigh && p1 >= t.pLow && p1 <= t.pHigh && T1 >= t.TLow && T1 <= t.THigh;
        return CheckedAnswer(T, inAxes, t.entropyTolerance, answer, hint);
    }
}

// The entropy residual at the top of model 3's vapour band, pvaph(T), for the search's target.
double BandTopResidual(double* T)
{
    double t = *T;
    thh_update_vapour_pressures(&t, &g_search.index);
    g_search.p = thh_fluid_record(&g_search.index)->pvaph;
    return thh_entropy_residual(T);
}

// The low vapour pressure that the pressure axes below pvaph are laid out from. A low vapour
// pressure of 0 (allowed) has no all-vapour band above 0 and would give axes of 0, infinite and
// NaN points: a hundredth of pvaph stands for it, so the axis still resolves the band below pvaph.
double AxisLowVapourPressure(const th_fluid* f) { return f->pvapl > 0.0 ? f->pvapl : 0.01 * f->pvaph; }

// Pressure axis of the gamma spline for the cavitation models (50 points).
void GammaPressureAxis(const th_fluid* f, double P, double* a)
{
    const double L = AxisLowVapourPressure(f), H = f->pvaph, S = f->psat;
    for (int k = 0; k < 3; ++k) a[k] = 0.1 * L + k * (0.9 * L) / 3.0;
    const double m = std::pow(H / L, 1.0 / 12.0);
    for (int k = 3; k < 15; ++k) a[k] = H - (std::pow(m, 15 - k) - 1.0) * L;
    // Without a gas-release band above pvaph (psat <= pvaph) the points that resolve it and its
    // mirror would all coincide (an axis refused); the axis runs on from pvaph to P instead.
    if (P <= S || !(S > H)) {
        const double r = std::pow(P / H, 1.0 / 34.0);
        for (int k = 15; k < 50; ++k) a[k] = H * std::pow(r, k - 15);
        return;
    }
    const double r = std::pow((H + S) / (2.0 * H), 0.1);
    for (int k = 15; k < 26; ++k) a[k] = H * std::pow(r, k - 15);
    const double M = a[25];
    for (int k = 26; k < 35; ++k) a[k] = 2.0 * M - a[50 - k];
    if (P >= 2.0 * S - a[29]) {
        a[35] = S;
        for (int k = 36; k < 40; ++k) a[k] = 2.0 * S - a[70 - k];
    } else {
        const double u = std::pow((P + S) / (2.0 * S), 0.2);
        for (int k = 35; k < 40; ++k) a[k] = S * std::pow(u, k - 35);
    }
    const double q = std::pow(P / a[39], 0.1);
    for (int k = 40; k < 50; ++k) a[k] = a[39] * std::pow(q, k - 39);
}

// alpha / (rho cp) of the fluid at (p, T) with the gas fractions at xt and xu.
double IsentropicSlope(int index, double p, double T, double* xt, double* xu)
{
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &index, xt, xu);
    return thh_expansion(&s) / (thh_density(&s) * thh_cp(&s));
}

// Entropy of the search state's fluid at (p, T) with the gas fractions at xt and xu.
double EntropyAt(int index, double p, double T, double* xt, double* xu)
{
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &index, xt, xu);
    return thh_entropy(&s);
}

// Phase-change entropy term of the node isentrope at pressure p and temperature T.
double PhaseChangeTerm(int index, double p, double T, double* xt, double* xu)
{
    th_fluid* f = thh_fluid_record(&index);
    if (f->cav_model <= 0 || !(p > f->pvapl) || !(p < f->psat)) return 0.0;
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &index, xt, xu);
    if (f->cav_model == 1) return thh_isentropic_release_diesel(&s);
    if (f->cav_model == 3) thh_update_vapour_pressures(&T, &index);
    const bool vapourBand = p > f->pvapl && p < f->pvaph;
    auto vapourTerm = [&]() {
        const double sv = thh_vapour_entropy(&s);
        double sl = 0.0;
        {
            ModelOverride liquidOnly(f, 0);
            thh_node l;
            thh_state_init_gas(&l, &p, &T, &index, xt, xu);
            sl = thh_entropy(&l);
        }
        return (sv - sl) * (1.0 - *xt) * thh_vapour_fraction_dp(&s);
    };
    if (f->aeration_mode == 3) return vapourBand ? vapourTerm() : 0.0;
    if (p >= f->pvaph) {
        const double n = f->gas_n, pr = f->poly_ref_p;
        const double G =
            n == 1.0 ? std::log(p / pr) : (std::pow(p, 1.0 - 1.0 / n) - std::pow(pr, 1.0 - 1.0 / n)) / (1.0 - 1.0 / n);
        return -(std::pow(kPatm, 1.0 / n) / (kT0 * f->gas_density_n)) * G * *xt * thh_gas_release_fraction_dp(&s);
    }
    return vapourBand ? vapourTerm() : 0.0;
}

// (alpha / rho - J) / cp at (p, T) with the given gas fractions.
double NodeIsentropicSlope(int index, double p, double T, double* xt, double* xu)
{
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &index, xt, xu);
    const double slope = thh_expansion(&s) / thh_density(&s);
    return (slope - PhaseChangeTerm(index, p, T, xt, xu)) / thh_cp(&s);
}

// Temperature at which the isentrope through the node's start state (pStart, TStart) meets the
// top of the vapour band of cavitation model 3, pvaph(T): the root of the entropy along pvaph(T)
// nearest the start temperature, which stands where there is none. (Fixed-point steps on the
// entropy root at pvaph of the last temperature settle at once for a start in the liquid, but
// took some twenty steps of 1 to 9 K from a start deep in the vapour.)
double BandEntryTemperature(thh_node* node, double pStart, double TStart)
{
    QuietScope quiet;
    g_search = SearchState{};
    g_search.index = node->fluid_index;
    g_search.xt = node->xt;
    g_search.xu = node->xu;
    g_search.target = EntropyAt(node->fluid_index, pStart, TStart, node->xt, node->xu);
    double Tb = TStart;
    RisingRootNear(&Tb, BandTopResidual);
    g_search = SearchState{};
    return Tb;
}

bool StrictlyIncreasing(const double* a, int n)
{
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(a[k]) || (k > 0 && !(a[k] > a[k - 1]))) return false;
    return true;
}

int NodeSplineFailure()
{
    FPrintMessage(stderr, "Error while creating spline for isentropic temperature\n");
    FPrintMessage(stderr, "Check pressure ranges.\n");
    return 2;
}

}  // namespace

namespace zyr::properties::liquids {

void CheckIsentropeStart(int index, double p, double T, double* xt, double* xu)
{
    thh_node s;
    if (xt)
        thh_state_init_gas(&s, &p, &T, &index, xt, xu);
    else
        thh_state_init(&s, &p, &T, &index);
    thh_cp(&s);
}

double CheckedFluidIsentrope(int index, double p2, double p1, double T1, double T)
{
    double answer = T;
    if (FluidIsentropeRead(index, p2, p1, T1, T, &answer)) return answer;
    // The refusal names the fluid alone (a state at a temperature that is not a number would
    // evaluate model 3's vapour-pressure laws there).
    thh_node where{};
    where.fluid_index = index;
    return RefuseIsentrope(&where, p2, answer);
}

}  // namespace zyr::properties::liquids

extern "C" {

double thh_entropy_residual(double* T)
{
    g_search.T = *T;
    thh_node s;
    if (g_search.xt)
        thh_state_init_gas(&s, &g_search.p, &g_search.T, &g_search.index, g_search.xt, g_search.xu);
    else
        thh_state_init(&s, &g_search.p, &g_search.T, &g_search.index);
    return g_search.target - thh_entropy(&s);
}

int tfcreate_gamma_spline_(int* index)
{
    th_fluid* f = CheckedFluid(index);
    if (f->aeration_mode == 2 || f->aeration_mode == 3) {
        f->gamma_spline = -1;
        return 0;
    }
    int handle = -1;
    {
        QuietScope quiet(0);
        f->gamma_spline = -1;
        const double P = f->p_max - 1.0, Tlo = f->T_min + 0.01, Thi = f->T_max - 0.01;
        std::vector<double> pAxis = Allocate(50, "tfcreate_gamma_spline_");
        std::vector<double> TAxis = Allocate(50, "tfcreate_gamma_spline_");
        std::vector<double> table = Allocate(2500, "tfcreate_gamma_spline_");
        if (f->cav_model == 0) {
            for (int k = 0; k < 50; ++k) pAxis[k] = 10000.0 + k * (P - 10000.0) / 49.0;
        } else {
            if (f->cav_model == 3) {
                double Tm = 0.5 * (Tlo + Thi);
                thh_update_vapour_pressures(&Tm, index);
            }
            GammaPressureAxis(f, P, pAxis.data());
        }
        for (int k = 0; k < 50; ++k) TAxis[k] = Tlo + k * (Thi - Tlo) / 49.0;
        double xt = f->xt_default, xu = 0.0;
        for (int j = 0; j < 50; ++j)
            for (int i = 0; i < 50; ++i) {
                thh_node s;
                thh_state_init_gas(&s, &pAxis[i], &TAxis[j], index, &xt, &xu);
                double K = thh_bulk_modulus_eq(&s);
                table[i + 50 * j] = thh_gamma_from_bulk(&s, &K);
            }
        // A table that holds a gamma below 1 (or not a number) holds states that the direct road
        // refuses: cp <= 0 there (gamma = cp / (cp - T alpha^2 K / rho) lies in (0, 1) just when
        // cp < 0) or cv <= 0. Read through the spline they passed without the refusal (a Tait
        // liquid with cp < 0: gamma 0.83 and Ks with success): such a fluid keeps no spline, and
        // every read computes gamma directly, with the refusals of the direct road. (Model 3 never
        // reads its spline.)
        if (f->cav_model != 3 && !std::all_of(table.begin(), table.end(), [](double g) { return g >= 1.0; }))
            return 0;
        int method = 2, dim = 2, points[2] = {50, 50}, codes[4] = {1, 1, 1, 1}, modes[4] = {1, 1, 1, 1}, disc = 0;
        double bounds[4] = {0.0, 0.0, 0.0, 0.0};
        double* axes[2] = {pAxis.data(), TAxis.data()};
        handle = zyrsplinitnd(&method, &dim, points, axes, table.data(), codes, bounds, modes, &disc);
    }
    if (handle < 0) {
        FPrintMessage(stderr, "Error while creating spline for specific heat ratio (gamma)\n");
        FPrintMessage(stderr, "Check pressure ranges.\n");
        return 2;
    }
    f->gamma_spline = handle;
    return 0;
}

int tfcreate_isentropic_temp_spline_(int* index)
{
    th_fluid* f = CheckedFluid(index);
    if (f->cav_model == 3) {
        double T0 = 0.0;
        thh_update_vapour_pressures(&T0, index);
    }
    const double P = f->p_max - 1.0, Tlo = f->T_min + 0.01, Thi = f->T_max - 0.01;
    double TAxis[20];
    for (int k = 0; k < 20; ++k) TAxis[k] = Tlo + k * (Thi - Tlo) / 19.0;
    // Deliberately above the band of every temperature the build visits (the table's and 10 K
    // beyond them, the reach of its root search) rather than above that of 0 degC: under model 3
    // the band rises with the temperature, and rows of starts in the vapour (from pvaph(0 degC) + 1
    // = 612 Pa with water) held estimates of thousands of degrees that the cubic spread over the
    // liquid. Pressures below the axis are read by the direct road.
    double pBand = f->pvaph;
    if (f->cav_model == 3 && Thi > Tlo) {
        for (int k = 0; k <= 21; ++k) {
            double t = Tlo - 10.0 + k * (Thi - Tlo + 20.0) / 21.0;
            thh_update_vapour_pressures(&t, index);
            pBand = std::fmax(pBand, f->pvaph);
        }
        double T0 = 0.0;
        thh_update_vapour_pressures(&T0, index);
    }
    const double p0 = pBand + 1.0, dp = (P - p0) / 19.0;
    // An empty or reversed pressure axis would divide by a zero step below.
    if (!(dp > 0.0) || !std::isfinite(dp) || !(Thi > Tlo)) {
        FPrintMessage(stderr,
                      "Error while creating spline for isentropic temperature for Thermal Hydraulic fluid "
                      "index %d\n",
                      *index);
        FPrintMessage(stderr, "Check pressure ranges.\n");
        return 2;
    }
    double pAxis[20];
    for (int i = 0; i < 20; ++i) pAxis[i] = p0 + i * dp;
    std::vector<double> table = Allocate(8000, "tfcreate_isentropic_temp_spline_");
    // Every point of the table keeps the gas fractions of the fluid at 101300 Pa and 0 degC: the
    // default total fraction and the undissolved fraction in equilibrium there. (Fractions
    // recomputed at each point would put all gas back in solution above the saturation pressure,
    // which a fluid transporting its free gas does not do along an isentrope.)
    g_search = SearchState{};
    g_search.index = *index;
    {
        double pRef = kPatm, TRef = 0.0;
        thh_node reference;
        thh_state_init(&reference, &pRef, &TRef, index);
        g_search.xtOwn = *reference.xt;
        g_search.xuOwn = *reference.xu;
    }
    double* xt = &g_search.xtOwn;
    double* xu = &g_search.xuOwn;
    {
        QuietScope quiet;
        g_search.xt = xt;
        g_search.xu = xu;
        for (int k = 0; k < 20; ++k)
            for (int j = 0; j < 20; ++j) {
                const double s1 = EntropyAt(*index, pAxis[j], TAxis[k], xt, xu);
                for (int i = 0; i < 20; ++i) {
                    const int n = static_cast<int>(std::floor(std::fabs(pAxis[i] - pAxis[j]) / dp + 1e-9));
                    const double h = (pAxis[i] - pAxis[j]) / (n + 1);
                    double I = 0.0;
                    for (int m = 0; m <= n + 1; ++m) {
                        const double w = (m == 0 || m == n + 1) ? 0.5 : 1.0;
                        I += w * IsentropicSlope(*index, pAxis[j] + m * h, TAxis[k], xt, xu);
                    }
                    I *= h;
                    // An estimate beyond the table's temperatures starts the search at their end:
                    // the search then visits no temperature more than its reach (10 K) beyond them,
                    // where the axis lies above the band.
                    double Te = std::clamp(std::exp(std::fmin(I, 100.0)) * (TAxis[k] + kT0) - kT0, Tlo, Thi);
                    if (i != j) {
                        g_search.p = pAxis[i];
                        g_search.target = s1;
                        IsentropicCorrection(&Te);
                    }
                    table[i + 20 * j + 400 * k] = Te;
                }
            }
    }
    int dim = 3, points[3] = {20, 20, 20}, codes[6] = {1, 1, 1, 1, 1, 1}, modes[6] = {1, 1, 1, 1, 1, 1}, disc = 0;
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double* axes[3] = {pAxis, pAxis, TAxis};
    const int handle = cubsplinitnd(&dim, points, axes, table.data(), codes, bounds, modes, &disc);
    if (handle < 0) {
        FPrintMessage(stderr,
                      "Error while creating spline for isentropic temperature for Thermal Hydraulic fluid "
                      "index %d\n",
                      *index);
        FPrintMessage(stderr, "Check pressure ranges.\n");
        return 2;
    }
    IsentropeTable checks;
    checks.pLow = pAxis[0];
    checks.pHigh = pAxis[19];
    checks.TLow = TAxis[0];
    checks.THigh = TAxis[19];
    checks.xt = *xt;
    checks.xu = *xu;
    {
        QuietScope quiet;
        std::vector<double> p(400), T(400);
        for (int i = 0; i < 20; ++i)
            for (int k = 0; k < 20; ++k) {
                p[static_cast<size_t>(i + 20 * k)] = pAxis[i];
                T[static_cast<size_t>(i + 20 * k)] = TAxis[k];
            }
        checks.entropyTolerance = EntropyToleranceOver(*index, p.data(), T.data(), 400, xt, xu);
    }
    g_tables[handle] = checks;
    if (g_lastStart.handle == handle) g_lastStart = StartEntropy{};
    f->isent_temp_spline = handle;
    return 0;
}

int tf_create_iso_patrho_(double* p0, double* T0, int* index)
{
    th_fluid* f = CheckedFluid(index);
    if (f->thh_mode == 1) {
        FPrintMessage(stderr, "\nImpossible to create a spline p = f(rho) in full energy balance mode");
        FPrintMessage(stderr, "\nError in thermal hydraulic fluid %d.\n", *index);
        ExitSimulation(1);
    }
    // The starting temperature: the caller's with the fluid's own initialisation (inittemp 2),
    // else the fluid's ambient one (at its reference pressure).
    double TStart = f->inittemp == 2 ? *T0 : f->amb_temp;
    if (f->cav_model == 3) thh_update_vapour_pressures(&TStart, index);
    // The isentrope through (p0, T0) (mode 2) needs a positive specific heat there.
    if (f->thh_mode == 2) CheckIsentropeStart(*index, *p0, *T0, nullptr, nullptr);
    const double ph = f->pvaph, ps = f->psat;
    const double U = ps > 5e8 ? ps + 100.0 : 5e8;
    std::vector<double> pressures = Allocate(5000, "tf_create_iso_patrho_");
    std::vector<double> densities = Allocate(5000, "tf_create_iso_patrho_");
    // Without a vapour pressure (pvaph = 0: no vapour, or a fluid whose first build cleared it)
    // there is no band below it, whose points were 0 / 0: those points are left out, and the band
    // up to psat starts from psat 1e-7 instead of from pvaph = 0.
    // With psat at or below pvaph that band is empty: its points run on geometrically to the top
    // of the axis instead, and the band above psat, which they cover, adds none of its own.
    const double base = ph > 0.0 ? ph : 1e-7 * ps;
    const double e = std::pow((ps > base ? ps : U) / base, 1.0 / 2000.0);
    const double kNoPoint = std::numeric_limits<double>::quiet_NaN();
    if (ph > 0.0) {
        const double c = ph <= 100.0 ? ph / 2.0 : 100.0;
        const double d = std::pow(ph / c, 1.0 / 1500.0);
        for (int k = 0; k < 1500; ++k) pressures[1499 - k] = ph - (std::pow(d, k + 1) - 1.0) * c;
    } else {
        std::fill(pressures.begin(), pressures.begin() + 1500, kNoPoint);
    }
    for (int k = 0; k < 2000; ++k) pressures[1500 + k] = base * std::pow(e, k);
    for (int k = 0; k < 1500; ++k) pressures[3500 + k] = ps + k * (U - ps) / 1500.0;
    // Under the cavitation models the isentrope's density falls on towards the floor below the
    // band, where the band's points, crowded at pvaph, lie some 200 Pa apart down to their lowest,
    // 100 Pa (the spline read 154.9 Pa back at the density of 151.4 Pa, and -53 Pa at that of
    // 1 Pa): points 3 % apart from 1 mPa up to pvaph join them.
    if (f->cav_model != 0 && ph > 0.0) {
        std::vector<double> merged(pressures.begin(), pressures.begin() + 1500);
        for (double q = 1e-3; q < ph; q *= 1.03) merged.push_back(q);
        std::sort(merged.begin(), merged.end());
        merged.insert(merged.end(), pressures.begin() + 1500, pressures.end());
        pressures.swap(merged);
        densities.resize(pressures.size());
    }
    int n = 0;
    double last = std::numeric_limits<double>::quiet_NaN();  // the temperature of the point before
    for (size_t k = 0; k < pressures.size(); ++k) {
        double p = pressures[k];
        // Points left out, and points not above the last one kept (the list ended at the first
        // such point: with psat = pvaph at pvaph, and the spline read 19896 Pa back at the density
        // of 1 MPa).
        if (!std::isfinite(p) || (n > 0 && !(p > pressures[n - 1]))) continue;
        // The isentrope runs through the caller's (p0, T0) whatever the fluid's starting point; it
        // ends the list where it has no temperature in the fluid's range.
        double T = TStart;
        if (f->thh_mode == 2) {
            double x[3] = {p, *p0, *T0}, read = 0.0;
            if (spleval(&f->isent_temp_spline, x, &read) != 1) read = thh_isent_temp_lookup(&p, p0, T0, index);
            if (!FluidIsentropeRead(*index, p, *p0, *T0, read, &T, last)) break;
            last = T;
        }
        thh_node s;
        thh_state_init(&s, &p, &T, index);
        const double rho = thh_density(&s);
        // A non-finite density ends the list too: it would break the monotonic axis of p = f(rho).
        if ((n > 0 && !(rho > densities[n - 1])) || rho > 10000.0 || !std::isfinite(rho)) break;
        pressures[n] = p;
        densities[n] = rho;
        ++n;
    }
    int type = 1, extrapolation = 1;
    double slope = 0.0;
    const int handle = splinit_(&n, densities.data(), pressures.data(), &type, &slope, &type, &slope, &extrapolation,
                                &extrapolation);
    if (handle < 0) {
        FPrintMessage(stderr, "\nError while creating spline rho = f(p)");
        FPrintMessage(stderr, "\nError in fluid instance %d.\n", *index);
        ExitSimulation(1);
    }
    return handle;
}

int tfcreate_isentropic_temp_node_(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_mode == 1 || f->user_mode == 2) return 0;
    if (f->user_mode == 3 && f->user_fn_node[THH_NODE_ISENTROPIC_TEMPERATURE]) return 0;
    int index = node->fluid_index;
    const int mode = f->aeration_mode;
    const int nxt = mode == 1 ? 1 : 10;
    const int nxu = mode == 3 ? 5 : 1;
    // The axis of the path integrals, and below it, under the cavitation models, the points that
    // carry the isentrope down to the pressure floor (LowAxis), laid out once the former are known.
    const int nBand = f->cav_model == 0 ? 20 : 40;
    int np = nBand;
    const char* const routine = "tfcreate_isentropic_temp_node_";
    std::vector<double> pAxisStore = Allocate(static_cast<size_t>(np), routine);
    std::vector<double> tableStore = Allocate(static_cast<size_t>(np * nxt * nxu), routine);
    std::vector<double> xtAxisStore = Allocate(static_cast<size_t>(nxt), routine);
    std::vector<double> xuAxisStore = Allocate(static_cast<size_t>(nxu), routine);
    double* pAxis = pAxisStore.data();
    double* table = tableStore.data();
    double* xtAxis = xtAxisStore.data();
    double* xuAxis = xuAxisStore.data();

    if (mode == 1) {
        xtAxis[0] = *node->xt;
        xuAxis[0] = 0.0;
    } else {
        for (int k = 0; k < nxt; ++k) xtAxis[k] = k / 9000.0;
        if (mode == 3) {
            // One xu axis for the whole table, spanning the xt axis: every value is integrated at
            // the xu that the lookup will use.
            for (int m = 0; m < nxu; ++m) xuAxis[m] = m * xtAxis[nxt - 1] / 4.0;
        } else {
            xuAxis[0] = *node->xu;
        }
    }
    double pStart = node->p0, TStart = *node->T;
    if (f->inittemp == 1) {
        pStart = GasReferencePressure(f);
        TStart = f->amb_temp;
    }
    double P = f->p_max - 1.0;
    if (f->cav_model == 0) {
        const double p0 = f->pvaph + 1.0;
        if (!(P > p0)) return NodeSplineFailure();
        for (int k = 0; k < np; ++k) pAxis[k] = p0 + k * (P - p0) / (np - 1);
    } else {
        if (f->cav_model == 3) {
            // The band moves with temperature: the axis resolves it at the vapour pressures of the
            // temperature the node's isentrope enters it at, not at those of the middle of the
            // range, which left the band of a node far from it below or above the crowded points.
            double Tb = BandEntryTemperature(node, pStart, TStart);
            thh_update_vapour_pressures(&Tb, &index);
        }
        // Without an all-vapour band (pvapl = 0) the band runs down to the floor: the axis resolves
        // its upper half and the low axis, laid out by the isentrope's slope, the rest (from a
        // hundredth of pvaph its first points lay 150 and 4500 Pa apart under pvaph 20 kPa, and
        // the spline read 4.23 for 2.18 degC at 2 kPa).
        const double H = f->pvaph, L = 0.75 * (f->pvapl > 0.0 ? AxisLowVapourPressure(f) : 0.5 * H);
        if (P <= H) P = H + 100.0;
        const double t = std::pow(H / L, 1.0 / 20.0), u = std::pow(P / H, 1.0 / 19.0);
        for (int k = 0; k < 20; ++k) pAxis[k] = H - (std::pow(t, 20 - k) - 1.0) * L;
        for (int k = 20; k < 40; ++k) pAxis[k] = H * std::pow(u, k - 20);
    }
    // A pressure axis that is not finite and strictly increasing (reversed or empty limits) would
    // build a spline on a degenerate axis: the builder refuses it.
    if (!StrictlyIncreasing(pAxis, np)) return NodeSplineFailure();
    // Every table value lies on the isentrope through the start state, which has none where its
    // specific heat is not positive: refused there as on every road to cp (the build went on
    // quietly and kept the path integrals' estimates).
    CheckIsentropeStart(index, pStart, TStart, node->xt, node->xu);

    // Under the cavitation models a start below the band axis keeps the axis's first point: the
    // low axis (LowAxis) carries the isentrope from it through the start down to the floor. (The
    // start put in that point's place left nothing between it and the band's second point, where
    // the spline swung: from 10 Pa under model 1 it read 116 for 10.5 degC at 11 kPa.)
    const bool startBelowBand = f->cav_model != 0 && pStart < pAxis[0];
    int s = np;
    if (pStart < P) {
        s = 0;
        while (s < np && pAxis[s] < pStart) ++s;
        if (s < np && !startBelowBand) pAxis[s] = pStart;
    }

    std::vector<double> path(static_cast<size_t>(np) + 1);
    {
        QuietScope quiet;
        g_search = SearchState{};
        g_search.index = index;
        for (int i = 0; i < np; ++i) {
            // The target is the entropy of the node's own start state (its xt and xu): every
            // table value, whatever its xt and xu, lies on the isentrope through that state.
            const double s1 = EntropyAt(index, pStart, TStart, node->xt, node->xu);
            // The path from the start pressure to point i through the axis points between them.
            int count = 0;
            double direction = 1.0;
            if (i < s) {
                for (int k = i; k < s; ++k) path[static_cast<size_t>(count++)] = pAxis[k];
                path[static_cast<size_t>(count++)] = pStart;
                direction = -1.0;
            } else {
                path[static_cast<size_t>(count++)] = pStart;
                for (int k = s; k <= i; ++k) path[static_cast<size_t>(count++)] = pAxis[k];
            }
            for (int j = 0; j < nxt; ++j)
                for (int m = 0; m < nxu; ++m) {
                    double xt = xtAxis[j], xu = xuAxis[m];
                    double I = 0.0;
                    for (int k = 0; k < count; ++k) {
                        const double left =
                            k > 0 ? path[static_cast<size_t>(k)] - path[static_cast<size_t>(k - 1)] : 0.0;
                        const double right =
                            k + 1 < count ? path[static_cast<size_t>(k + 1)] - path[static_cast<size_t>(k)] : 0.0;
                        const double w = 0.5 * (left + right);
                        if (w != 0.0)
                            I += w * NodeIsentropicSlope(index, path[static_cast<size_t>(k)], TStart, &xt, &xu);
                    }
                    I *= direction;
                    double Te = std::exp(std::fmin(I, 100.0)) * (TStart + kT0) - kT0;
                    // The temperature at point i with these gas fractions where the entropy is the
                    // node's; at the start pressure too, since the fractions may differ.
                    g_search.xt = &xt;
                    g_search.xu = &xu;
                    g_search.target = s1;
                    g_search.p = pAxis[i];
                    IsentropicCorrection(&Te);
                    g_search.xt = nullptr;
                    g_search.xu = nullptr;
                    table[i + np * j + np * nxt * m] = Te;
                }
        }
    }
    if (f->cav_model != 0 && pAxis[0] > 0.0) {
        // Below the band the isentrope goes on falling down to the floor (model 3's band falls
        // with the temperature): read by linear extrapolation below 0.75 pvapl it was 6 to 35 K
        // off at 0 Pa and 2 to 7 K at pressures the band reaches.
        std::vector<double> lowP, lowT;
        {
            QuietScope quiet;
            g_search = SearchState{};
            g_search.index = index;
            g_search.target = EntropyAt(index, pStart, TStart, node->xt, node->xu);
            double xt = xtAxis[0], xu = xuAxis[0];
            g_search.xt = &xt;
            g_search.xu = &xu;
            LowAxis(pAxis, table, startBelowBand ? pStart : 0.0, &lowP, &lowT);
            g_search.xt = nullptr;
            g_search.xu = nullptr;
        }
        const int nLow = static_cast<int>(lowP.size());
        const int n = nBand + nLow;
        std::vector<double> pWide = Allocate(static_cast<size_t>(n), routine);
        std::vector<double> tableWide = Allocate(static_cast<size_t>(n * nxt * nxu), routine);
        std::copy(lowP.begin(), lowP.end(), pWide.begin());
        std::copy(pAxisStore.begin(), pAxisStore.end(), pWide.begin() + nLow);
        for (int c = 0; c < nxt * nxu; ++c)
            std::copy(table + nBand * c, table + nBand * (c + 1), tableWide.begin() + n * c + nLow);
        std::copy(lowT.begin(), lowT.end(), tableWide.begin());
        // The other gas fractions on the same points, downwards from the first of the band's: each
        // search starts from the point above moved as the first gas fractions' isentrope moved.
        {
            QuietScope quiet;
            g_search = SearchState{};
            g_search.index = index;
            g_search.target = EntropyAt(index, pStart, TStart, node->xt, node->xu);
            for (int c = 1; c < nxt * nxu; ++c) {
                double xt = xtAxis[c % nxt], xu = xuAxis[c / nxt];
                g_search.xt = &xt;
                g_search.xu = &xu;
                double* column = tableWide.data() + n * c;
                const double* first = tableWide.data();
                for (int i = nLow - 1; i >= 0; --i) {
                    g_search.p = std::fmax(pWide[static_cast<size_t>(i)], kFloorStandIn);
                    column[i] = RootNearEstimate(column[i + 1] + first[i] - first[i + 1], column[i + 1],
                                                 column[i + 1] - column[i + 2]);
                }
            }
            g_search.xt = nullptr;
            g_search.xu = nullptr;
        }
        np = n;
        pAxisStore.swap(pWide);
        tableStore.swap(tableWide);
        pAxis = pAxisStore.data();
        table = tableStore.data();
    }
    int dim = 3, points[3] = {np, nxt, nxu}, codes[6] = {1, 1, 1, 1, 1, 1}, modes[6] = {1, 1, 1, 1, 1, 1}, disc = 0;
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double* axes[3] = {pAxis, xtAxis, xuAxis};
    const int handle = cubsplinitnd(&dim, points, axes, table, codes, bounds, modes, &disc);
    if (handle < 0) return NodeSplineFailure();
    IsentropeTable checks;
    checks.pLow = pAxis[0];
    checks.pHigh = pAxis[np - 1];
    checks.xt = nxt == 1 ? xtAxis[0] : std::numeric_limits<double>::quiet_NaN();
    checks.xu = nxu == 1 ? xuAxis[0] : std::numeric_limits<double>::quiet_NaN();
    {
        QuietScope quiet;
        checks.target = EntropyAt(index, pStart, TStart, node->xt, node->xu);
        double xt = xtAxis[0], xu = xuAxis[0];
        std::vector<double> p(pAxis, pAxis + np);
        for (double& q : p) q = EntropyPressure(f, q);
        checks.entropyTolerance = EntropyToleranceOver(index, p.data(), table, np, &xt, &xu);
    }
    g_tables[handle] = checks;
    node->isentropic_spline = handle;
    return 0;
}

double thh_isentropic_temperature(thh_node* node)
{
    th_fluid* f = node->fluid;
    if (f->user_fn_node[THH_NODE_ISENTROPIC_TEMPERATURE]) return f->user_fn_node[THH_NODE_ISENTROPIC_TEMPERATURE](node);
    if (node->isentropic_spline == -1) tfcreate_isentropic_temp_node_(node);
    // Below the floor the cavitation models' properties read the floor's state (and ask the run
    // for a smaller step): so does the isentrope, whose spline falls ever more steeply towards the
    // floor (extrapolated, it gave -2372 for -3.96 degC at -100 Pa).
    const double p = f->cav_model != 0 && *node->p < 0.0 ? 0.0 : *node->p;
    double x[3] = {p, *node->xt, *node->xu};
    double T = 0.0;
    // A failed lookup (no spline) stops the run rather than returning an unset temperature.
    if (spleval(&node->isentropic_spline, x, &T) != 1) {
        FPrintMessage(stderr, "\nNo isentropic temperature spline for a node of Thermal-Hydraulic Fluid %d.\n",
                      node->fluid_index);
        ExitSimulation(1);
    }
    const auto table = g_tables.find(node->isentropic_spline);
    if (table == g_tables.end()) return T;
    const IsentropeTable& t = table->second;
    double answer = T;
    bool found = true;
    {
        ReadScope scope(f);
        double xt = std::isnan(t.xt) ? *node->xt : t.xt, xu = std::isnan(t.xu) ? *node->xu : t.xu;
        g_search.index = node->fluid_index;
        g_search.xt = &xt;
        g_search.xu = &xu;
        g_search.target = t.target;
        g_search.p = EntropyPressure(f, p);
        found = CheckedAnswer(T, p >= t.pLow && p <= t.pHigh, t.entropyTolerance, &answer);
    }
    return found ? answer : RefuseIsentrope(node, p, answer);
}

}  // extern "C"
